/*
 * Turns an array of doubles into base64 text in three steps: PackLittleEndian lays the values out
 * in m_packed, one of two compressors writes a zlib stream to m_compressed, and AppendBase64 adds
 * it to the caller's text. Encode drives the steps and picks the compressor from the mode and the
 * array kind. Buffers and compressor states are kept from one array to the next, so an encoder can
 * serve only one call at a time.
 */
#include "app/mzml/mzml_binary_arrays.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "app/engine/base64.h"
#include "app/engine/export_job.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

constexpr int kZlibLevel = 9;
constexpr int kLibdeflateLevel = 12;
constexpr int kIntensityLevel = 10;

int DefaultLevel(MzMlCompression compression) {
    switch (compression) {
        case MzMlCompression::Zlib9:
            return kZlibLevel;
        case MzMlCompression::Libdeflate12:
            return kLibdeflateLevel;
        case MzMlCompression::ByArrayKind:
            return kIntensityLevel;
    }
    // Reached only by a value outside the enumerators.
    return kLibdeflateLevel;
}

template <typename Value, typename Bits>
void PackAs(const std::vector<double>& values, unsigned char* out) {
    static_assert(sizeof(Value) == sizeof(Bits), "value and bit pattern differ in width");
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count; ++i) {
        // With Value = float this rounds: 500.123456789 becomes about 500.12344.
        const Value value = static_cast<Value>(values[i]);
        Bits bits;
        // The bits are copied into an integer so that a byte swap never passes through a
        // floating-point value.
        std::memcpy(&bits, &value, sizeof bits);
        if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
            if constexpr (sizeof(Bits) == 4) {
                bits = __builtin_bswap32(bits);
            } else {
                bits = __builtin_bswap64(bits);
            }
        }
        // memcpy because `out` may have any alignment: the caller's vector can already hold an odd
        // number of bytes.
        std::memcpy(out + i * sizeof bits, &bits, sizeof bits);
    }
}

[[noreturn]] void FailCompression(const std::string& reason) {
    throw MZXMLException(kArrayCompressionFailed, "could not compress a binary data array: " + reason);
}

}  // namespace

void PackLittleEndian(const std::vector<double>& values, bool wide, std::vector<unsigned char>& bytes) {
    // Bytes already present stay in front: with 3 there, two wide values grow the vector to 19 and
    // start at offset 3.
    const std::size_t start = bytes.size();
    const std::size_t width = wide ? 8 : 4;
    bytes.resize(start + width * values.size());
    if (values.empty()) return;
    if (wide) {
        PackAs<double, uint64_t>(values, bytes.data() + start);
    } else {
        PackAs<float, uint32_t>(values, bytes.data() + start);
    }
}

CMzMlArrayEncoder::CMzMlArrayEncoder(MzMlCompression compression, int level)
    : m_compression(compression), m_level(level >= 0 ? level : DefaultLevel(compression)) {
    // A level libdeflate refuses leaves a null pointer here; CompressWithLibdeflate reports it at
    // the first array instead of the constructor.
    if (m_compression != MzMlCompression::Zlib9) m_compressor = libdeflate_alloc_compressor(m_level);
}

CMzMlArrayEncoder::~CMzMlArrayEncoder() {
    if (m_compressor) libdeflate_free_compressor(m_compressor);
    if (m_zlib) {
        // deflateEnd frees only zlib's inner state; the z_stream itself was allocated here and is
        // deleted separately.
        deflateEnd(m_zlib);
        delete m_zlib;
    }
}

void CMzMlArrayEncoder::CompressWithZlib(const unsigned char* data, std::size_t size, int level) {
    const auto fail = [&] {
        FailCompression("zlib level " + qorv::sys::formatInteger(level) + " on " +
                        qorv::sys::formatInteger(size) + " bytes");
    };
    // One stream call takes at most 4 GiB; a packed array is far below.
    if (size > 0xFFFFFFFFu) fail();
    // deflateInit's stream (window 32 KiB, memory level 8, default strategy): the same stream
    // the GVL buffer's Compress writes, set up once and reset for each array.
    if (m_zlib && m_zlibLevel != level) {
        deflateEnd(m_zlib);
        delete m_zlib;
        // Cleared so that, if the set-up below throws, the destructor does not free the old stream
        // a second time.
        m_zlib = nullptr;
    }
    if (!m_zlib) {
        // make_unique zeroes the structure, which makes deflateInit use zlib's default allocator.
        // The member takes ownership only after success, so the destructor never ends a stream
        // that was not set up.
        auto stream = std::make_unique<z_stream>();
        if (deflateInit(stream.get(), level) != Z_OK) fail();
        m_zlib = stream.release();
        m_zlibLevel = level;
    } else if (deflateReset(m_zlib) != Z_OK) {
        fail();
    }
    m_zlib->next_in = const_cast<Bytef*>(data);  // zlib never writes its input
    m_zlib->avail_in = static_cast<uInt>(size);
    m_compressed.resize(deflateBound(m_zlib, static_cast<uLong>(size)));
    m_zlib->next_out = m_compressed.data();
    m_zlib->avail_out = static_cast<uInt>(m_compressed.size());
    // The bound holds the whole stream, so one call finishes it.
    if (deflate(m_zlib, Z_FINISH) != Z_STREAM_END) fail();
    // avail_out is the unused rest: a bound of 1000 bytes with 400 left gives a stream of 600.
    m_compressed.resize(m_compressed.size() - m_zlib->avail_out);
}

void CMzMlArrayEncoder::CompressWithLibdeflate(const unsigned char* data, std::size_t size) {
    if (!m_compressor) FailCompression("libdeflate refuses level " + qorv::sys::formatInteger(m_level));
    m_compressed.resize(libdeflate_zlib_compress_bound(m_compressor, size));
    const std::size_t written =
        libdeflate_zlib_compress(m_compressor, data, size, m_compressed.data(), m_compressed.size());
    // Zero is libdeflate's only sign of failure; it gives no error code.
    if (written == 0) {
        FailCompression("libdeflate level " + qorv::sys::formatInteger(m_level) + " on " +
                        qorv::sys::formatInteger(size) + " bytes");
    }
    m_compressed.resize(written);
}

void CMzMlArrayEncoder::Encode(MzMlArrayKind kind, const std::vector<double>& values, bool wide,
                               std::string& text) {
    // Cleared before anything can return or throw, so an empty or failed array never leaves the
    // previous array's text behind.
    text.clear();
    if (values.empty()) return;
    // PackLittleEndian appends, so without this the previous array's bytes would be compressed
    // again in front of the new ones.
    m_packed.clear();
    PackLittleEndian(values, wide, m_packed);
    switch (m_compression) {
        case MzMlCompression::Zlib9:
            CompressWithZlib(m_packed.data(), m_packed.size(), m_level);
            break;
        case MzMlCompression::Libdeflate12:
            CompressWithLibdeflate(m_packed.data(), m_packed.size());
            break;
        case MzMlCompression::ByArrayKind:
            if (kind == MzMlArrayKind::Masses) {
                // The fixed level is passed because m_level belongs to the intensities in this
                // mode.
                CompressWithZlib(m_packed.data(), m_packed.size(), kZlibLevel);
            } else {
                CompressWithLibdeflate(m_packed.data(), m_packed.size());
            }
            break;
    }
    AppendBase64(text, m_compressed.data(), m_compressed.size());
}

}  // namespace LMV
}  // namespace QORV
