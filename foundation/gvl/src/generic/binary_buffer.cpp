#include "foundation/gvl/src/generic/binary_buffer.h"

#include <zlib.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "foundation/gvl/src/generic/record_framing.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {

/// zlib is offered at most this much output room per call.
constexpr uint32_t kChunkBytes = 100000;
/// A buffer's size is a 32-bit number.
constexpr uint64_t kMaxBufferBytes = 0xFFFFFFFFu;

/// Collects what a zlib stream produces, one chunk of room at a time: Offer points the stream at
/// the free room of the current chunk (a fresh one when it is full), Take keeps what the stream
/// wrote there. The chunks are neither zero-filled nor moved while they fill; Finish copies them
/// once into a vector of the exact size.
class ChunkedOutput {
public:
    explicit ChunkedOutput(z_stream& stream) noexcept : m_stream(stream) {}

    void Offer() {
        if (m_chunks.empty() || m_filled == kChunkBytes) {
            m_chunks.emplace_back(new uint8_t[kChunkBytes]);  // left uninitialised: zlib fills it
            m_filled = 0;
        }
        m_stream.next_out = m_chunks.back().get() + m_filled;
        m_stream.avail_out = kChunkBytes - m_filled;
        m_offered = m_stream.avail_out;
    }

    void Take() {
        const uint32_t produced = m_offered - m_stream.avail_out;
        m_filled += produced;
        m_total += produced;
        m_offered = 0;
        if (m_total > kMaxBufferBytes) throw std::length_error("CBinary: a buffer cannot hold 4 GiB or more");
    }

    std::vector<uint8_t> Finish() const {
        std::vector<uint8_t> bytes;
        bytes.reserve(static_cast<std::size_t>(m_total));
        for (std::size_t i = 0; i < m_chunks.size(); ++i) {
            const uint8_t* chunk = m_chunks[i].get();
            bytes.insert(bytes.end(), chunk, chunk + (i + 1 < m_chunks.size() ? kChunkBytes : m_filled));
        }
        return bytes;
    }

    /// Bytes produced so far.
    uint64_t Total() const noexcept { return m_total; }

private:
    z_stream& m_stream;
    std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
    uint32_t m_filled = 0;   // bytes used in the last chunk
    uint32_t m_offered = 0;  // room handed to the stream by the last Offer
    uint64_t m_total = 0;
};

/// Ends a zlib stream however the call is left (the allocation of the next chunk may throw).
template <int (*End)(z_streamp)>
class StreamEnd {
public:
    explicit StreamEnd(z_stream& stream) noexcept : m_stream(stream) {}
    ~StreamEnd() { End(&m_stream); }
    StreamEnd(const StreamEnd&) = delete;
    StreamEnd& operator=(const StreamEnd&) = delete;

private:
    z_stream& m_stream;
};

/// Deflates all of `input` (not empty) into `output`; false when zlib refuses the level or fails.
bool Deflate(const std::vector<uint8_t>& input, int level, std::vector<uint8_t>& output) {
    // zlib's default allocator; zlib never writes its input.
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());  // a buffer holds less than 4 GiB
    if (deflateInit(&stream, level) != Z_OK) return false;
    const StreamEnd<deflateEnd> end(stream);
    ChunkedOutput out(stream);

    int result = Z_OK;
    while (stream.avail_in > 0) {
        out.Offer();
        result = deflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK) break;
        out.Take();
    }
    if (result == Z_OK) {
        do {
            out.Offer();
            result = deflate(&stream, Z_FINISH);
            if (result == Z_OK || result == Z_STREAM_END) out.Take();
        } while (result == Z_OK);
    }
    if (result != Z_STREAM_END) return false;
    output = out.Finish();
    return true;
}

/// Inflates one zlib stream of `size` bytes (not 0) at `input` into `output`, giving up once
/// more than `limit` bytes came out; Inflated only when the stream ended properly.
CBinary::InflateResult Inflate(const uint8_t* input, uint32_t size, uint64_t limit,
                               std::vector<uint8_t>& output) {
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(input);  // zlib never writes its input
    stream.avail_in = size;
    if (inflateInit(&stream) != Z_OK) return CBinary::InflateResult::NotInflated;
    const StreamEnd<inflateEnd> end(stream);
    ChunkedOutput out(stream);

    int result = Z_OK;
    do {
        out.Offer();
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_OK || result == Z_STREAM_END) out.Take();
        if (out.Total() > limit) return CBinary::InflateResult::TooLarge;
    } while (result == Z_OK);  // a stream cut short ends with Z_BUF_ERROR once input runs out
    if (result != Z_STREAM_END) return CBinary::InflateResult::NotInflated;
    output = out.Finish();
    return CBinary::InflateResult::Inflated;
}

}  // namespace

CBinary::CBinary(const std::string& bytes) {
    detail::WriteBytes(*this, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

CBinary::~CBinary() = default;

void CBinary::CopyToByteArray(std::vector<uint8_t>& target) const {
    target.assign(m_bytes.begin(), m_bytes.end());
}

void CBinary::Adopt(std::vector<uint8_t>& bytes) noexcept {
    m_bytes.swap(bytes);
    m_writePos = static_cast<uint32_t>(m_bytes.size());
}

bool CBinary::Compress(CBinary& target, int level) const {
    // The result is built aside and put into the target only at the end, so that the target
    // may be this buffer and a failure can still copy the input.
    std::vector<uint8_t> result;
    if (!m_bytes.empty() && Deflate(m_bytes, level, result)) {
        target.Adopt(result);
        return true;
    }
    target = *this;
    return false;
}

bool CBinary::Uncompress(CBinary& target) const {
    std::vector<uint8_t> result;
    // Beyond kMaxBufferBytes the chunked output throws std::length_error before the limit test.
    if (!m_bytes.empty() &&
        Inflate(m_bytes.data(), GetSize(), kMaxBufferBytes, result) == InflateResult::Inflated) {
        target.Adopt(result);
        return true;
    }
    target = *this;
    return false;
}

CBinary::InflateResult CBinary::UncompressAtMost(const void* data, uint32_t size, uint32_t maxBytes,
                                                 CBinary& target) {
    if (data == nullptr || size == 0) return InflateResult::NotInflated;
    std::vector<uint8_t> result;
    const InflateResult outcome = Inflate(static_cast<const uint8_t*>(data), size, maxBytes, result);
    if (outcome == InflateResult::Inflated) target.Adopt(result);
    return outcome;
}

CBinary::InflateResult CBinary::UncompressAtMost(CBinary& target, uint32_t maxBytes) const {
    return UncompressAtMost(m_bytes.empty() ? nullptr : m_bytes.data(), GetSize(), maxBytes, target);
}

OBinaryBase& operator<<(OBinaryBase& out, const CBinary& buffer) {
    const uint32_t size = buffer.GetSize();
    if (static_cast<const OBinaryBase*>(&buffer) == &out) {
        // Writing a buffer into itself: the bytes move while they are appended.
        const CBinary copy(buffer);
        return out << copy;
    }
    WriteStoredSize(out, size);
    if (size != 0) detail::WriteBytes(out, buffer.GetBytes().data(), size);
    return out;
}

IBinaryBase& operator>>(IBinaryBase& in, CBinary& buffer) {
    const uint32_t length = ReadStoredLength(in);
    std::vector<uint8_t> bytes;
    ReadByteVector(in, length, bytes);  // checks the length against what the stream holds
    buffer.Adopt(bytes);
    return in;
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
