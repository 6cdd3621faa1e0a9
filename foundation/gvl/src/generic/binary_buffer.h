#pragma once
// CBinary: the growable byte buffer passed around by the GVL library and its users (container
// blocks, binary arrays on their way to base64, digests, byte blocks inside records). It is an
// OHeapBinary, so it is written through the output stream operators and read back through
// CBinaryReader; it compresses into and decompresses from another buffer as one zlib stream
// (zlib header, deflate data, Adler-32 trailer), and travels on a stream as a length-prefixed
// block:
//
//   length   4 bytes, or 8 when the stream's FormatFlags has StorageAlignment64
//   bytes    length bytes
//
// The block has no magic and no version: the record that holds it frames it.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/heap_binary.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

class CBinary : public OHeapBinary {
public:
    /// Empty, write position 0, FormatFlags 1.
    CBinary() = default;
    /// Copies the bytes and the write position; FormatFlags starts at 1.
    explicit CBinary(const OHeapBinary& other) : BinaryBase(), OHeapBinary(other) {}
    CBinary(const CBinary& other) : BinaryBase(), OHeapBinary(other) {}
    CBinary(CBinary&& other) noexcept : BinaryBase(), OHeapBinary(std::move(other)) {}
    /// The bytes of `bytes`, write position at the end.
    explicit CBinary(const std::string& bytes);
    /// Copies FormatFlags, the bytes and the write position.
    CBinary& operator=(const CBinary& other) {
        OHeapBinary::operator=(other);
        return *this;
    }
    CBinary& operator=(CBinary&& other) noexcept {
        OHeapBinary::operator=(std::move(other));
        return *this;
    }
    ~CBinary() override;

    /// Replaces `target` (the stand-in of an MFC byte array) with a copy of all bytes.
    void CopyToByteArray(std::vector<uint8_t>& target) const;

    /// Deflates the whole buffer at zlib `level` (0 to 9, or -1 for zlib's default) into
    /// `target` as one zlib stream; on success `target` holds the stream with its write position
    /// at the end and keeps its own FormatFlags.
    ///
    /// CHECK THE RESULT: false (an empty buffer, an invalid level, a zlib failure) leaves in
    /// `target` an exact copy of this buffer, FormatFlags included, i.e. the UNCOMPRESSED bytes.
    /// A caller that must not store uncompressed data as if it were compressed has to test the
    /// result; a caller that may store either form can use `target` both ways.
    ///
    /// `target` may be this buffer. Throws only on memory exhaustion (std::bad_alloc) or when
    /// the result would not fit a buffer (std::length_error, 4 GiB or more).
    [[nodiscard]] bool Compress(CBinary& target, int level) const;

    /// Inflates the whole buffer, which must hold one zlib stream (not raw deflate, not gzip),
    /// into `target`; true only when the stream ended properly (bytes after its end are
    /// ignored). On success `target` holds the inflated bytes with its write position at the
    /// end and keeps its own FormatFlags.
    ///
    /// CHECK THE RESULT: false (an empty buffer, bytes that are not a zlib stream, a stream cut
    /// short or damaged) leaves in `target` an exact copy of this buffer, FormatFlags included,
    /// i.e. the still COMPRESSED input, never a partial result.
    ///
    /// `target` may be this buffer. Throws only on memory exhaustion (std::bad_alloc) or when
    /// the result would not fit a buffer (std::length_error, 4 GiB or more).
    [[nodiscard]] bool Uncompress(CBinary& target) const;

    /// What a bounded inflate did.
    enum class InflateResult {
        Inflated,     ///< one whole zlib stream, at most the allowed bytes: `target` holds them
        NotInflated,  ///< empty input, not a zlib stream, a stream cut short or damaged
        TooLarge,     ///< the stream inflates to more than the allowed bytes
    };

    /// Inflates the zlib stream held in `size` bytes at `data` into `target`, producing at most
    /// `maxBytes` bytes: for data from a file, whose stream may claim any size. Output stops
    /// once it passes the limit, so no more than `maxBytes` plus one 100000-byte chunk is ever
    /// held. Bytes after the end of the stream are ignored. On success `target` holds the
    /// inflated bytes with its write position at the end and keeps its FormatFlags; on failure
    /// `target` is left as it was (never a copy of the compressed input). `data` may point into
    /// `target`. Throws only on memory exhaustion.
    [[nodiscard]] static InflateResult UncompressAtMost(const void* data, uint32_t size, uint32_t maxBytes,
                                                        CBinary& target);
    /// UncompressAtMost over the whole buffer.
    [[nodiscard]] InflateResult UncompressAtMost(CBinary& target, uint32_t maxBytes) const;

private:
    /// Puts `bytes` into this buffer with the write position at its end; FormatFlags stay.
    void Adopt(std::vector<uint8_t>& bytes) noexcept;

    friend IBinaryBase& operator>>(IBinaryBase& in, CBinary& buffer);
};

/// Writes the length-prefixed block: the size field, then the bytes when there are any.
OBinaryBase& operator<<(OBinaryBase& out, const CBinary& buffer);
/// Reads a length-prefixed block into `buffer` (write position at its end, FormatFlags kept).
/// The length is checked against what the stream holds before anything is allocated (the
/// stream's read error otherwise); an 8-byte length with a nonzero high word throws
/// boost::numeric::positive_overflow. `buffer` is replaced only once all bytes were read.
IBinaryBase& operator>>(IBinaryBase& in, CBinary& buffer);

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
