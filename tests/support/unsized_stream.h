#pragma once
// An input stream that cannot tell how many bytes remain (like a pipe), for testing that
// readers do not trust a stored count before the bytes arrive:
//
//   UnsizedStream in(bytes);       // GVL stream; a short read raises GVL code 21
//   reader(in);
//   EXPECT_LE(in.LargestRequest(), 65536u);
//
// BasicUnsizedStream takes the stream interface and the end-of-data failure as parameters, so
// a library with its own stream interface of the same shape names its own alias.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/gvl_exception.h"

namespace lumivane {
namespace test {

/// `Input` is the library's abstract input stream; `EndOfData()` throws its end-of-data failure.
template <class Input, class EndOfData>
class BasicUnsizedStream : public Input {
public:
    explicit BasicUnsizedStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    /// Reads exactly `count` bytes; when fewer remain it fails and consumes nothing.
    void doRead(uint8_t* destination, uint32_t count) override {
        m_largestRequest = std::max(m_largestRequest, count);
        if (count > m_bytes.size() - m_position) EndOfData()();
        doReadSome(destination, count);
    }
    uint32_t doReadSome(uint8_t* destination, uint32_t count) override {
        const uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(count, m_bytes.size() - m_position));
        if (n != 0) std::memcpy(destination, m_bytes.data() + m_position, n);
        m_position += n;
        return n;
    }
    void doSkip(uint32_t count) override {
        m_position += std::min<std::size_t>(count, m_bytes.size() - m_position);
    }
    bool doIsEOF() override { return m_position == m_bytes.size(); }
    // doGetRemaining keeps the interface's answer: unknown.

    /// The largest count one doRead was asked for.
    uint32_t LargestRequest() const noexcept { return m_largestRequest; }

private:
    std::vector<uint8_t> m_bytes;
    std::size_t m_position = 0;
    uint32_t m_largestRequest = 0;
};

struct GvlEndOfData {
    [[noreturn]] void operator()() const { throw QORV::GVL::GENERIC::CGvlSuppException(21); }
};

/// The GVL stream that cannot tell what remains.
using UnsizedStream = BasicUnsizedStream<QORV::GVL::GENERIC::IBinaryBase, GvlEndOfData>;

}  // namespace test
}  // namespace lumivane
