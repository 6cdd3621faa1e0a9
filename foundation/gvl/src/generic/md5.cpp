#include "foundation/gvl/src/generic/md5.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/files/file_io.h"

// MD5 is used here as a checksum and identifier, never for security. The compression function is
// our own: the KLO reader hashes every block it reads, and this one runs about 15 % faster than
// Crypto++'s (bench_tarnex_block_hash compares them); the digests are the same bytes.

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "MD5 words are loaded as little-endian");

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {

/// Bytes read from a file per call.
constexpr std::size_t kFilePieceBytes = 64 * 1024;
/// Bytes of one MD5 block.
constexpr std::size_t kBlockBytes = 64;

inline uint32_t RotateLeft(uint32_t x, int count) { return (x << count) | (x >> (32 - count)); }

// The four rounds of RFC 1321. F and G are written so that each step's longest dependency on the
// previous step's result is short (F as d ^ (b & (c ^ d)); G's two terms added separately).
#define LMV_MD5_F(a, b, c, d, x, s, t)    \
    a += (d ^ (b & (c ^ d))) + (x) + (t); \
    a = RotateLeft(a, s) + b;
#define LMV_MD5_G(a, b, c, d, x, s, t) \
    a += (x) + (t);                    \
    a += (~d & c);                     \
    a += (d & b);                      \
    a = RotateLeft(a, s) + b;
#define LMV_MD5_H(a, b, c, d, x, s, t) \
    a += (b ^ c ^ d) + (x) + (t);      \
    a = RotateLeft(a, s) + b;
#define LMV_MD5_I(a, b, c, d, x, s, t) \
    a += (c ^ (b | ~d)) + (x) + (t);   \
    a = RotateLeft(a, s) + b;

/// Runs the compression function over `count` 64-byte blocks at `data`.
void Compress(uint32_t state[4], const uint8_t* data, std::size_t count) {
    uint32_t a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3];
    for (std::size_t n = 0; n < count; ++n, data += kBlockBytes) {
        uint32_t x[16];
        std::memcpy(x, data, kBlockBytes);
        uint32_t a = a0, b = b0, c = c0, d = d0;
        LMV_MD5_F(a, b, c, d, x[0], 7, 0xd76aa478)
        LMV_MD5_F(d, a, b, c, x[1], 12, 0xe8c7b756)
        LMV_MD5_F(c, d, a, b, x[2], 17, 0x242070db)
        LMV_MD5_F(b, c, d, a, x[3], 22, 0xc1bdceee)
        LMV_MD5_F(a, b, c, d, x[4], 7, 0xf57c0faf)
        LMV_MD5_F(d, a, b, c, x[5], 12, 0x4787c62a)
        LMV_MD5_F(c, d, a, b, x[6], 17, 0xa8304613)
        LMV_MD5_F(b, c, d, a, x[7], 22, 0xfd469501)
        LMV_MD5_F(a, b, c, d, x[8], 7, 0x698098d8)
        LMV_MD5_F(d, a, b, c, x[9], 12, 0x8b44f7af)
        LMV_MD5_F(c, d, a, b, x[10], 17, 0xffff5bb1)
        LMV_MD5_F(b, c, d, a, x[11], 22, 0x895cd7be)
        LMV_MD5_F(a, b, c, d, x[12], 7, 0x6b901122)
        LMV_MD5_F(d, a, b, c, x[13], 12, 0xfd987193)
        LMV_MD5_F(c, d, a, b, x[14], 17, 0xa679438e)
        LMV_MD5_F(b, c, d, a, x[15], 22, 0x49b40821)
        LMV_MD5_G(a, b, c, d, x[1], 5, 0xf61e2562)
        LMV_MD5_G(d, a, b, c, x[6], 9, 0xc040b340)
        LMV_MD5_G(c, d, a, b, x[11], 14, 0x265e5a51)
        LMV_MD5_G(b, c, d, a, x[0], 20, 0xe9b6c7aa)
        LMV_MD5_G(a, b, c, d, x[5], 5, 0xd62f105d)
        LMV_MD5_G(d, a, b, c, x[10], 9, 0x02441453)
        LMV_MD5_G(c, d, a, b, x[15], 14, 0xd8a1e681)
        LMV_MD5_G(b, c, d, a, x[4], 20, 0xe7d3fbc8)
        LMV_MD5_G(a, b, c, d, x[9], 5, 0x21e1cde6)
        LMV_MD5_G(d, a, b, c, x[14], 9, 0xc33707d6)
        LMV_MD5_G(c, d, a, b, x[3], 14, 0xf4d50d87)
        LMV_MD5_G(b, c, d, a, x[8], 20, 0x455a14ed)
        LMV_MD5_G(a, b, c, d, x[13], 5, 0xa9e3e905)
        LMV_MD5_G(d, a, b, c, x[2], 9, 0xfcefa3f8)
        LMV_MD5_G(c, d, a, b, x[7], 14, 0x676f02d9)
        LMV_MD5_G(b, c, d, a, x[12], 20, 0x8d2a4c8a)
        LMV_MD5_H(a, b, c, d, x[5], 4, 0xfffa3942)
        LMV_MD5_H(d, a, b, c, x[8], 11, 0x8771f681)
        LMV_MD5_H(c, d, a, b, x[11], 16, 0x6d9d6122)
        LMV_MD5_H(b, c, d, a, x[14], 23, 0xfde5380c)
        LMV_MD5_H(a, b, c, d, x[1], 4, 0xa4beea44)
        LMV_MD5_H(d, a, b, c, x[4], 11, 0x4bdecfa9)
        LMV_MD5_H(c, d, a, b, x[7], 16, 0xf6bb4b60)
        LMV_MD5_H(b, c, d, a, x[10], 23, 0xbebfbc70)
        LMV_MD5_H(a, b, c, d, x[13], 4, 0x289b7ec6)
        LMV_MD5_H(d, a, b, c, x[0], 11, 0xeaa127fa)
        LMV_MD5_H(c, d, a, b, x[3], 16, 0xd4ef3085)
        LMV_MD5_H(b, c, d, a, x[6], 23, 0x04881d05)
        LMV_MD5_H(a, b, c, d, x[9], 4, 0xd9d4d039)
        LMV_MD5_H(d, a, b, c, x[12], 11, 0xe6db99e5)
        LMV_MD5_H(c, d, a, b, x[15], 16, 0x1fa27cf8)
        LMV_MD5_H(b, c, d, a, x[2], 23, 0xc4ac5665)
        LMV_MD5_I(a, b, c, d, x[0], 6, 0xf4292244)
        LMV_MD5_I(d, a, b, c, x[7], 10, 0x432aff97)
        LMV_MD5_I(c, d, a, b, x[14], 15, 0xab9423a7)
        LMV_MD5_I(b, c, d, a, x[5], 21, 0xfc93a039)
        LMV_MD5_I(a, b, c, d, x[12], 6, 0x655b59c3)
        LMV_MD5_I(d, a, b, c, x[3], 10, 0x8f0ccc92)
        LMV_MD5_I(c, d, a, b, x[10], 15, 0xffeff47d)
        LMV_MD5_I(b, c, d, a, x[1], 21, 0x85845dd1)
        LMV_MD5_I(a, b, c, d, x[8], 6, 0x6fa87e4f)
        LMV_MD5_I(d, a, b, c, x[15], 10, 0xfe2ce6e0)
        LMV_MD5_I(c, d, a, b, x[6], 15, 0xa3014314)
        LMV_MD5_I(b, c, d, a, x[13], 21, 0x4e0811a1)
        LMV_MD5_I(a, b, c, d, x[4], 6, 0xf7537e82)
        LMV_MD5_I(d, a, b, c, x[11], 10, 0xbd3af235)
        LMV_MD5_I(c, d, a, b, x[2], 15, 0x2ad7d2bb)
        LMV_MD5_I(b, c, d, a, x[9], 21, 0xeb86d391)
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    state[0] = a0;
    state[1] = b0;
    state[2] = c0;
    state[3] = d0;
}

#undef LMV_MD5_F
#undef LMV_MD5_G
#undef LMV_MD5_H
#undef LMV_MD5_I

}  // namespace

/// The running MD5 state: chaining words, the count of bytes added and the bytes of the block
/// not yet compressed.
class CMD5::Context {
public:
    Context() { Restart(); }

    void Restart() {
        state[0] = 0x67452301u;
        state[1] = 0xefcdab89u;
        state[2] = 0x98badcfeu;
        state[3] = 0x10325476u;
        length = 0;
    }

    void Update(const uint8_t* data, std::size_t count) {
        std::size_t buffered = static_cast<std::size_t>(length % kBlockBytes);
        length += count;
        if (buffered != 0) {
            const std::size_t take = std::min(count, kBlockBytes - buffered);
            std::memcpy(pending + buffered, data, take);
            data += take;
            count -= take;
            buffered += take;
            if (buffered < kBlockBytes) return;
            Compress(state, pending, 1);
        }
        const std::size_t blocks = count / kBlockBytes;
        Compress(state, data, blocks);
        data += blocks * kBlockBytes;
        count -= blocks * kBlockBytes;
        if (count != 0) std::memcpy(pending, data, count);
    }

    /// Pads, compresses the last block(s), writes the digest and starts again (as Crypto++'s
    /// Final did).
    void Final(uint8_t digest[kDigestSize]) {
        const uint64_t bits = length * 8;
        const std::size_t buffered = static_cast<std::size_t>(length % kBlockBytes);
        uint8_t tail[2 * kBlockBytes] = {};
        std::memcpy(tail, pending, buffered);
        tail[buffered] = 0x80;
        const std::size_t blocks = buffered < kBlockBytes - 8 ? 1 : 2;
        std::memcpy(tail + blocks * kBlockBytes - 8, &bits, sizeof bits);
        Compress(state, tail, blocks);
        std::memcpy(digest, state, kDigestSize);
        Restart();
    }

    uint32_t state[4];
    uint64_t length;
    uint8_t pending[kBlockBytes];
};

CMD5::CMD5() : m_context(std::make_unique<Context>()) {}

CMD5::~CMD5() = default;

void CMD5::Reset() { m_context->Restart(); }

void CMD5::Update(const void* data, uint32_t count) {
    if (count == 0 || data == nullptr) return;
    m_context->Update(static_cast<const uint8_t*>(data), count);
}

void CMD5::Update(const CBinary& buffer) {
    // GetData raises on an empty buffer, so it is asked only when there are bytes.
    if (buffer.GetSize() == 0) return;
    Update(buffer.GetData(), buffer.GetSize());
}

bool CMD5::UpdateFromFile(const std::string& path) {
    // Regular files only, opened without waiting: a FIFO would otherwise block the open until
    // a writer appeared.
    lumivane::platform::FileDescriptor file;
    if (lumivane::platform::OpenFile(path, lumivane::platform::OpenOptions(), file)) return false;

    // The bytes go into a copy of the running state, which replaces it only once the whole
    // file was read: a read error must not leave a digest of part of the file behind.
    Context hash(*m_context);
    std::vector<uint8_t> piece(kFilePieceBytes);
    for (;;) {
        std::size_t got = 0;
        if (lumivane::platform::ReadSome(file, piece.data(), piece.size(), got)) return false;
        if (got == 0) break;
        hash.Update(piece.data(), got);
    }
    *m_context = hash;
    return true;
}

CBinary CMD5::GetDigest() {
    uint8_t digest[kDigestSize];
    m_context->Final(digest);
    CBinary result;
    result.doWrite(digest, kDigestSize);
    return result;
}

void CMD5::GetDigest(uint8_t digest[kDigestSize]) const {
    Context copy(*m_context);
    copy.Final(digest);
}

bool CMD5::Verify(const CBinary& expected) {
    const CBinary digest = GetDigest();
    return expected.GetSize() == kDigestSize &&
           std::memcmp(expected.GetData(), digest.GetData(), kDigestSize) == 0;
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
