/*
 * Presents a byte vector as one of four GVL input streams and checks that a reader run on it stops
 * at the end of the data. ExpectEveryTruncatedPrefixFails drives the rest: for each kind and
 * prefix it builds a fresh StreamOver and passes the read to FailsAtEndOfData, which turns the
 * exception, or its absence, into a gtest result. The file kind goes through one scratch file that
 * is rewritten for each prefix.
 */
#include "tests/support/record_streams.h"

#include <exception>
#include <fstream>
#include <ios>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

#include "foundation/gvl/src/generic/file_binary.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/history_binary.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unsized_stream.h"

namespace lumivane {
namespace test {

using QORV::GVL::GENERIC::CGvlSuppException;
using QORV::GVL::GENERIC::IFileBinary;
using QORV::GVL::GENERIC::IHeapBinary;
using QORV::GVL::GENERIC::IHistoryBinary;

// Without a default branch the compiler can warn about an enumerator that has no name here; the
// last return serves values outside the enum.
const char* NameOf(StreamKind kind) {
    switch (kind) {
        case StreamKind::Heap:
            return "Heap";
        case StreamKind::Unsized:
            return "Unsized";
        case StreamKind::File:
            return "File";
        case StreamKind::History:
            return "History";
    }
    return "Unknown";
}

// The streams are built over m_bytes, not over the parameter, which is moved from by then. Members
// are destroyed in reverse order of declaration, so m_stream goes first, then m_source, then the
// bytes beneath them.
StreamOver::StreamOver(StreamKind kind, std::vector<uint8_t> bytes, int32_t flags,
                       const std::filesystem::path& scratchFile)
    : m_bytes(std::move(bytes)) {
    const auto heap = [this] {
        return std::make_unique<IHeapBinary>(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
    };
    switch (kind) {
        case StreamKind::Heap:
            m_stream = heap();
            break;
        case StreamKind::Unsized:
            m_stream = std::make_unique<UnsizedStream>(m_bytes);
            break;
        case StreamKind::File: {
            std::ofstream out(scratchFile, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(m_bytes.data()),
                      static_cast<std::streamsize>(m_bytes.size()));
            // Closing flushes what is still buffered, so the check below also sees a write that
            // fails only then, and the reader opens a complete file.
            out.close();
            if (!out) throw std::runtime_error("cannot write the scratch file " + scratchFile.string());
            m_stream = std::make_unique<IFileBinary>(scratchFile.string(), IFileBinary::ReadBinary);
            break;
        }
        case StreamKind::History:
            // The source must exist before the history stream, which is built on a reference to
            // it, and m_source keeps it alive.
            m_source = heap();
            m_stream = std::make_unique<IHistoryBinary>(*m_source, true);
            break;
    }
    // Only the stream that In() returns gets the flags here; the source under a history stream is
    // not given them.
    m_stream->FormatFlags = flags;
}

StreamOver::~StreamOver() = default;

::testing::AssertionResult FailsAtEndOfData(StreamKind kind, const std::function<void()>& read) {
    // An exception that does not derive from std::exception matches no handler and leaves this
    // function.
    try {
        read();
    } catch (const QORV::GVL::GENERIC::CReadPastEndError&) {
        // Memory, history and file streams all raise this family for the end of their data.
        return ::testing::AssertionSuccess();
    } catch (const CGvlSuppException& e) {
        // The test's unsized stream raises the plain GVL failure with the same code.
        if (kind == StreamKind::Unsized && e.Code() == QORV::GVL::GENERIC::GvlError::ReadOutOfBounds) {
            return ::testing::AssertionSuccess();
        }
        // Also reached when a kind other than Unsized raises the plain failure with
        // ReadOutOfBounds: for those the code alone does not count as the end of data.
        return ::testing::AssertionFailure() << "GVL code " << e.Code() << ": " << e.what();
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << typeid(e).name() << ": " << e.what();
    }
    return ::testing::AssertionFailure() << "the read succeeded";
}

void ExpectEveryTruncatedPrefixFails(const std::vector<uint8_t>& whole, int32_t flags,
                                     const std::function<void(QORV::GVL::GENERIC::IBinaryBase&)>& read,
                                     std::initializer_list<StreamKind> kinds) {
    // An empty record has no proper prefix, so the loops would pass without having checked
    // anything.
    ASSERT_FALSE(whole.empty());
    std::unique_ptr<TempFolder> folder;
    for (const StreamKind kind : kinds) {
        // Created at the first file kind only, so that runs without one touch no disk, and kept
        // until the function returns.
        if (kind == StreamKind::File && !folder) folder = std::make_unique<TempFolder>();
        const std::filesystem::path scratch =
            folder ? folder->Path() / "record.bin" : std::filesystem::path();
        ForEachTruncatedPrefix(whole, [&](std::vector<uint8_t> prefix) {
            // Taken before the prefix is moved away, as the failure message needs it afterwards.
            const std::size_t length = prefix.size();
            StreamOver stream(kind, std::move(prefix), flags, scratch);
            // EXPECT rather than ASSERT, so one failing prefix does not hide the others.
            EXPECT_TRUE(FailsAtEndOfData(kind, [&] { read(stream.In()); }))
                << "a prefix of " << length << " of " << whole.size() << " bytes through the " << NameOf(kind)
                << " stream";
        });
    }
}

}  // namespace test
}  // namespace lumivane
