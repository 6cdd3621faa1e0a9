#pragma once
// Abstract byte streams of the GVL base library and their typed little-endian operators.
//
// Every stream object derives (virtually) from BinaryBase and so carries exactly one
// FormatFlags word, which record serializers read and change while they work. Input streams
// implement IBinaryBase (IRanAccessBinary when they can be positioned), output streams
// OBinaryBase (ORanAccessBinary). The free operators >> and << move one value each through
// doRead / doWrite; ReadArray, WriteArray and ReadVector move whole arrays of numbers with one
// call on the stream.
//
// The stored byte order is little-endian, which is also the host's: values are copied as they
// are, without swapping.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/gvl/src/generic/stream_reading.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The GVL binary streams copy values in host order and need a little-endian host"
#endif

/// The format-flags word every stream object carries.
class BinaryBase {
public:
    /// Bits of FormatFlags.
    enum : int32_t {
        StorageAlignment32 = 0x1,  ///< lengths and counts stored in 4 bytes (the default)
        StorageAlignment64 = 0x2,  ///< lengths and counts stored in 8 bytes
        TupleTagged = 0x4,         ///< each pair of a pair array preceded by the "Tuple_2" magic
        TupleUntagged = 0x8,       ///< set whenever TupleTagged is cleared; never tested
        OptionalTagged = 0x10,     ///< each optional value preceded by the "Optional" magic
    };

    BinaryBase() = default;
    /// A copy starts with the default word: flags belong to one stream's current record.
    BinaryBase(const BinaryBase&) noexcept {}
    /// Assignment carries the word over.
    BinaryBase& operator=(const BinaryBase& other) noexcept {
        FormatFlags = other.FormatFlags;
        return *this;
    }
    ~BinaryBase() = default;

    /// True when lengths and counts are stored in 8 bytes.
    bool HasStorageAlignment64() const noexcept { return (FormatFlags & StorageAlignment64) != 0; }

    int32_t FormatFlags = StorageAlignment32;
};

/// Origins of doSetReadPos / doSetWritePos. Any other value leaves a heap stream where it is.
enum SeekOrigin : int32_t { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

/// Count value of doSkip that means "skip to the end".
constexpr uint32_t kSkipToEnd = 0xFFFFFFFFu;

/// Abstract input stream.
class IBinaryBase : public virtual BinaryBase {
public:
    /// Reads exactly `count` bytes or fails.
    virtual void doRead(uint8_t* destination, uint32_t count) = 0;
    /// Reads up to `count` bytes; fewer than asked means the end was reached.
    [[nodiscard]] virtual uint32_t doReadSome(uint8_t* destination, uint32_t count) = 0;
    /// Skips `count` bytes; kSkipToEnd skips to the end.
    virtual void doSkip(uint32_t count) = 0;
    /// True when no byte is left.
    virtual bool doIsEOF() = 0;
    virtual ~IBinaryBase() = default;

    /// The number of bytes that can still be read, when the stream can tell (nothing else
    /// changes); empty when it cannot.
    virtual std::optional<uint64_t> doGetRemaining();
    /// Raises this stream's read error, before anything is consumed, when fewer than `count`
    /// bytes remain, and returns true when enough remain. Returns false when the stream cannot
    /// tell: the later read then fails instead. Readers call this before a length or count
    /// taken from the data allocates or loops.
    virtual bool doRequire(uint64_t count);
    /// Refuses a stored size or count of `size` that no 32-bit count can hold, before anything
    /// is read for it. The default throws boost::numeric::positive_overflow; a stream that knows
    /// which record it reads throws its own error naming it.
    [[noreturn]] virtual void doRefuseStoredSize(uint64_t size);

protected:
    IBinaryBase() = default;
    IBinaryBase(const IBinaryBase&) = default;
    IBinaryBase& operator=(const IBinaryBase&) = default;
};

/// Abstract input stream with a position and a size.
class IRanAccessBinary : public IBinaryBase {
public:
    virtual uint64_t doGetReadPos() = 0;
    virtual void doSetReadPos(int32_t origin, int64_t offset) = 0;
    virtual uint64_t doGetSize() = 0;

protected:
    IRanAccessBinary() = default;
    IRanAccessBinary(const IRanAccessBinary&) = default;
    IRanAccessBinary& operator=(const IRanAccessBinary&) = default;
};

/// Abstract output stream.
class OBinaryBase : public virtual BinaryBase {
public:
    /// Writes `count` bytes.
    virtual void doWrite(const uint8_t* source, uint32_t count) = 0;
    virtual ~OBinaryBase() = default;

protected:
    OBinaryBase() = default;
    OBinaryBase(const OBinaryBase&) = default;
    OBinaryBase& operator=(const OBinaryBase&) = default;
};

/// Abstract output stream with a position and a size.
class ORanAccessBinary : public OBinaryBase {
public:
    virtual uint64_t doGetWritePos() = 0;
    virtual void doSetWritePos(int32_t origin, int64_t offset) = 0;
    virtual uint64_t doGetSize() = 0;

protected:
    ORanAccessBinary() = default;
    ORanAccessBinary(const ORanAccessBinary&) = default;
    ORanAccessBinary& operator=(const ORanAccessBinary&) = default;
};

// ---- typed operators -----------------------------------------------------------------------

namespace detail {

template <class T>
inline IBinaryBase& ReadValue(IBinaryBase& in, T& value) {
    reading::ReadValue(in, value);
    return in;
}

template <class T>
inline OBinaryBase& WriteValue(OBinaryBase& out, const T& value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.doWrite(bytes, sizeof(T));
    return out;
}

}  // namespace detail

inline IBinaryBase& operator>>(IBinaryBase& in, uint8_t& v) { return detail::ReadValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, char& v) { return detail::ReadValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, uint16_t& v) { return detail::ReadValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, int16_t& v) { return detail::ReadValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, uint32_t& v) { return detail::ReadValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, int32_t& v) { return detail::ReadValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, uint64_t& v) { return detail::ReadValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, int64_t& v) { return detail::ReadValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, float& v) { return detail::ReadValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, double& v) { return detail::ReadValue(in, v); }
/// Any nonzero byte reads as true.
inline IBinaryBase& operator>>(IBinaryBase& in, bool& v) {
    uint8_t byte = 0;
    in.doRead(&byte, 1);
    v = byte != 0;
    return in;
}

inline OBinaryBase& operator<<(OBinaryBase& out, uint8_t v) { return detail::WriteValue(out, v); }
inline OBinaryBase& operator<<(OBinaryBase& out, char v) { return detail::WriteValue(out, v); }
inline OBinaryBase& operator<<(OBinaryBase& out, uint16_t v) { return detail::WriteValue(out, v); }
inline OBinaryBase& operator<<(OBinaryBase& out, int16_t v) { return detail::WriteValue(out, v); }
inline OBinaryBase& operator<<(OBinaryBase& out, uint32_t v) { return detail::WriteValue(out, v); }
inline OBinaryBase& operator<<(OBinaryBase& out, int32_t v) { return detail::WriteValue(out, v); }
inline OBinaryBase& operator<<(OBinaryBase& out, uint64_t v) { return detail::WriteValue(out, v); }
inline OBinaryBase& operator<<(OBinaryBase& out, int64_t v) { return detail::WriteValue(out, v); }
inline OBinaryBase& operator<<(OBinaryBase& out, float v) { return detail::WriteValue(out, v); }
inline OBinaryBase& operator<<(OBinaryBase& out, double v) { return detail::WriteValue(out, v); }
/// Stored as one byte, 0 or 1. Only a real bool matches: a pointer is not silently written as a
/// flag (a C string goes to the string form of record_framing.h).
template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
inline OBinaryBase& operator<<(OBinaryBase& out, B v) {
    const uint8_t byte = v ? 1 : 0;
    out.doWrite(&byte, 1);
    return out;
}

// ---- arrays of numbers ---------------------------------------------------------------------

namespace detail {

using reading::kIsPlainNumber;

/// The largest piece handed to one doRead / doWrite (their counts are 32-bit).
constexpr uint64_t kMaxPieceBytes = reading::kMaxPieceBytes;

void ReadBytes(IBinaryBase& in, uint8_t* destination, uint64_t count);
void WriteBytes(OBinaryBase& out, const uint8_t* source, uint64_t count);

}  // namespace detail

/// Reads `count` numbers into `destination` as one block of bytes (no per-element call).
template <class T>
void ReadArray(IBinaryBase& in, T* destination, uint32_t count) {
    static_assert(detail::kIsPlainNumber<T>, "ReadArray moves plain numbers only");
    detail::ReadBytes(in, reinterpret_cast<uint8_t*>(destination), uint64_t{count} * sizeof(T));
}

/// Writes `count` numbers from `source` as one block of bytes.
template <class T>
void WriteArray(OBinaryBase& out, const T* source, uint32_t count) {
    static_assert(detail::kIsPlainNumber<T>, "WriteArray moves plain numbers only");
    detail::WriteBytes(out, reinterpret_cast<const uint8_t*>(source), uint64_t{count} * sizeof(T));
}

/// Fills `target` with `count` bytes read from `in` (`target` is replaced only on success).
/// A count larger than what the stream holds raises the stream's read error before anything
/// is allocated; on a stream that cannot tell what remains the bytes are fetched piecewise, so
/// the memory used follows the bytes that actually arrive.
void ReadByteString(IBinaryBase& in, uint32_t count, std::string& target);
void ReadByteVector(IBinaryBase& in, uint32_t count, std::vector<uint8_t>& target);

/// Replaces `target` with `count` numbers read from `in`, checked and fetched like
/// ReadByteString.
template <class T>
void ReadVector(IBinaryBase& in, uint32_t count, std::vector<T>& target) {
    static_assert(detail::kIsPlainNumber<T>, "ReadVector moves plain numbers only");
    reading::ReadCountedInto(in, count, target);
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
