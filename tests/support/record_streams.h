#pragma once
// Feeds a stored record to its reader through each kind of GVL input stream, and every proper
// prefix of it too:
//
//   ExpectEveryTruncatedPrefixFails(bytes, BinaryBase::StorageAlignment64,
//                                   [](IBinaryBase& in) { Record().Deserialize(in); },
//                                   {StreamKind::Heap, StreamKind::File});
//
// Each prefix must fail with the stream's end-of-data failure: never a crash, never a silent
// success, never another error.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "tests/support/truncated_prefix.h"

namespace lumivane {
namespace test {

enum class StreamKind {
    Heap,     ///< IHeapBinary over the bytes
    Unsized,  ///< UnsizedStream: cannot tell what remains, like a pipe
    File,     ///< IFileBinary over a file holding the bytes
    History,  ///< IHistoryBinary keeping what it reads from an IHeapBinary
};

const char* NameOf(StreamKind kind);

/// An input stream of `kind` over its own copy of `bytes`, with `flags` as its FormatFlags. The
/// file kind writes the bytes to `scratchFile` first (replacing it).
class StreamOver {
public:
    StreamOver(StreamKind kind, std::vector<uint8_t> bytes, int32_t flags,
               const std::filesystem::path& scratchFile = {});
    StreamOver(const StreamOver&) = delete;
    StreamOver& operator=(const StreamOver&) = delete;
    ~StreamOver();

    QORV::GVL::GENERIC::IBinaryBase& In() noexcept { return *m_stream; }

private:
    std::vector<uint8_t> m_bytes;
    std::unique_ptr<QORV::GVL::GENERIC::IBinaryBase> m_source;  // what a history stream reads
    std::unique_ptr<QORV::GVL::GENERIC::IBinaryBase> m_stream;
};

/// Success when `read` fails with the end-of-data failure of a `kind` stream.
::testing::AssertionResult FailsAtEndOfData(StreamKind kind, const std::function<void()>& read);

/// Every proper prefix of `whole` (with `flags`) read through each stream of `kinds` fails at
/// the end of data.
void ExpectEveryTruncatedPrefixFails(const std::vector<uint8_t>& whole, int32_t flags,
                                     const std::function<void(QORV::GVL::GENERIC::IBinaryBase&)>& read,
                                     std::initializer_list<StreamKind> kinds = {StreamKind::Heap});

}  // namespace test
}  // namespace lumivane
