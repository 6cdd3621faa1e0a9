#pragma once
// The binaryio input streams: the read-only counterpart of the GVL streams, with the same
// operations and the same stored forms, and failures thrown as BinaryFailure.
//
// Every stream object derives (virtually) from BinaryBase and carries one FormatFlags word; bit
// StorageAlignment64 stores lengths and counts in 8 bytes. Values are little-endian, which is
// also the host's order: they are copied as they are.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace qorv {
namespace binaryio {

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The binaryio streams copy values in host order and need a little-endian host"
#endif

/// The format-flags word every stream object carries.
class BinaryBase {
public:
    /// Bits of FormatFlags (the meanings of the GVL streams).
    enum : int32_t {
        StorageAlignment32 = 0x1,  ///< lengths and counts stored in 4 bytes (the default)
        StorageAlignment64 = 0x2,  ///< lengths and counts stored in 8 bytes
        TupleTagged = 0x4,
        TupleUntagged = 0x8,
        OptionalTagged = 0x10,
    };

    /// True when lengths and counts are stored in 8 bytes.
    bool hasStorageAlignment64() const noexcept { return (FormatFlags & StorageAlignment64) != 0; }

    int32_t FormatFlags = StorageAlignment32;
};

/// Origins of doSetReadPos. Any other value leaves a heap stream where it is.
namespace origin {
enum type : int32_t { begin = 0, current = 1, end = 2 };
}  // namespace origin

/// Count value of doSkip that means "skip to the end".
constexpr uint32_t kSkipToEnd = 0xFFFFFFFFu;

/// Abstract input stream.
class IBinaryBase : public virtual BinaryBase {
public:
    /// Reads exactly `count` bytes or fails (and then has consumed nothing).
    virtual void doRead(uint8_t* destination, uint32_t count) = 0;
    /// Reads up to `count` bytes; fewer than asked means the end was reached.
    virtual uint32_t doReadSome(uint8_t* destination, uint32_t count) = 0;
    /// Skips `count` bytes; kSkipToEnd skips to the end.
    virtual void doSkip(uint32_t count) = 0;
    /// True when no byte is left.
    virtual bool doIsEOF() = 0;
    virtual ~IBinaryBase() = default;

    /// The number of bytes that can still be read, when the stream can tell; empty otherwise.
    virtual std::optional<uint64_t> doGetRemaining();
    /// Throws this stream's read failure, before anything is consumed, when fewer than `count`
    /// bytes remain; true when enough remain, false when the stream cannot tell (the later read
    /// then fails instead). Readers call it before a length or count taken from the data
    /// allocates or loops.
    virtual bool doRequire(uint64_t count);

protected:
    IBinaryBase() = default;
    IBinaryBase(const IBinaryBase&) = default;
    IBinaryBase& operator=(const IBinaryBase&) = default;
};

/// Abstract input stream with a position and a size.
class IRanAccessBinary : public IBinaryBase {
public:
    virtual uint64_t doGetReadPos() = 0;
    virtual void doSetReadPos(origin::type from, int64_t offset) = 0;
    virtual uint64_t doGetSize() = 0;

protected:
    IRanAccessBinary() = default;
    IRanAccessBinary(const IRanAccessBinary&) = default;
    IRanAccessBinary& operator=(const IRanAccessBinary&) = default;
};

// ---- typed reads -----------------------------------------------------------------------------

namespace detail {

template <class T>
inline IBinaryBase& readValue(IBinaryBase& in, T& value) {
    uint8_t bytes[sizeof(T)];
    in.doRead(bytes, sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return in;
}

template <class T>
constexpr bool kIsPlainNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

/// Reads `count` bytes with doRead calls of at most 1 GiB each.
void readBytes(IBinaryBase& in, uint8_t* destination, uint64_t count);

/// Bytes fetched per piece from a stream that cannot tell what remains.
constexpr uint32_t kUncheckedPieceBytes = 65536u;

}  // namespace detail

inline IBinaryBase& operator>>(IBinaryBase& in, uint8_t& v) { return detail::readValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, int8_t& v) { return detail::readValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, uint16_t& v) { return detail::readValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, int16_t& v) { return detail::readValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, uint32_t& v) { return detail::readValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, int32_t& v) { return detail::readValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, uint64_t& v) { return detail::readValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, int64_t& v) { return detail::readValue(in, v); }
inline IBinaryBase& operator>>(IBinaryBase& in, double& v) { return detail::readValue(in, v); }
/// One byte; any nonzero byte reads as true.
inline IBinaryBase& operator>>(IBinaryBase& in, bool& v) {
    uint8_t byte = 0;
    in.doRead(&byte, 1);
    v = byte != 0;
    return in;
}

// ---- runs of bytes and numbers -----------------------------------------------------------------

/// Replaces `target` with `count` bytes read from `in`. A count beyond what the stream holds
/// fails before anything is allocated; from a stream that cannot tell what remains the bytes are
/// fetched piecewise, so the memory used follows the bytes that actually arrive.
void readByteString(IBinaryBase& in, uint32_t count, std::string& target);

/// Replaces `target` with `count` numbers read from `in` as one block of bytes, checked and
/// fetched like readByteString.
template <class T>
void readVector(IBinaryBase& in, uint32_t count, std::vector<T>& target) {
    static_assert(detail::kIsPlainNumber<T>, "readVector moves plain numbers only");
    std::vector<T> values;
    if (in.doRequire(uint64_t{count} * sizeof(T))) {
        values.resize(count);
        detail::readBytes(in, reinterpret_cast<uint8_t*>(values.data()), uint64_t{count} * sizeof(T));
    } else {
        constexpr uint32_t piece = detail::kUncheckedPieceBytes / sizeof(T);
        for (uint32_t done = 0; done < count;) {
            const uint32_t n = count - done < piece ? count - done : piece;
            values.resize(std::size_t{done} + n);
            detail::readBytes(in, reinterpret_cast<uint8_t*>(values.data() + done), uint64_t{n} * sizeof(T));
            done += n;
        }
    }
    target.swap(values);
}

}  // namespace binaryio
}  // namespace qorv
