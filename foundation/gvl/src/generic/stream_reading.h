#pragma once
// Reading steps shared by the two input-stream libraries (the GVL streams and binaryio). They are
// templates over the stream type, which needs doRead, doRequire and FormatFlags; every failure
// comes from the stream itself (or from Boost's positive_overflow for a size no 32-bit count can
// hold), so each library keeps its own error type while the bounds logic exists once.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace QORV {
namespace GVL {
namespace GENERIC {
namespace reading {

/// Throws boost::numeric::positive_overflow, for a stored size or count no 32-bit count can hold.
/// Out of line, so that the readers do not all parse Boost's conversion headers for one throw.
[[noreturn]] void ThrowStoredSizeOverflow();

/// The FormatFlags bit that stores lengths and counts in 8 bytes (StorageAlignment64).
constexpr int32_t kStorageAlignment64 = 0x2;
/// The largest piece handed to one doRead (its count is 32-bit).
constexpr uint64_t kMaxPieceBytes = 0x40000000u;
/// Bytes fetched per piece from a stream that cannot tell what remains.
constexpr uint32_t kUncheckedPieceBytes = 65536u;

/// True for streams that refuse a stored size themselves (a member doRefuseStoredSize(size)).
template <class In, class = void>
struct RefusesStoredSize : std::false_type {};
template <class In>
struct RefusesStoredSize<In, std::void_t<decltype(std::declval<In&>().doRefuseStoredSize(uint64_t{}))>>
    : std::true_type {};

/// Refuses `size`, a stored size or count no 32-bit count can hold: through the stream's own
/// doRefuseStoredSize when it has one (a stream that knows where it reads can say so), else, and
/// should that return, as boost::numeric::positive_overflow.
template <class In>
[[noreturn]] void RefuseStoredSize(In& in, uint64_t size) {
    if constexpr (RefusesStoredSize<In>::value) in.doRefuseStoredSize(size);
    ThrowStoredSizeOverflow();
}

template <class T>
constexpr bool kIsPlainNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

/// One value of `sizeof(T)` bytes, copied in host (little-endian) order.
template <class In, class T>
inline void ReadValue(In& in, T& value) {
    uint8_t bytes[sizeof(T)];
    in.doRead(bytes, sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
}

/// `count` bytes with doRead calls of at most kMaxPieceBytes each.
template <class In>
void ReadPieces(In& in, uint8_t* destination, uint64_t count) {
    while (count > 0) {
        const uint32_t n = static_cast<uint32_t>(count < kMaxPieceBytes ? count : kMaxPieceBytes);
        in.doRead(destination, n);
        destination += n;
        count -= n;
    }
}

/// Replaces `target` with `count` elements (bytes or plain numbers) read as one block. When the
/// stream can tell what remains, a count beyond it fails before anything is allocated; when it
/// cannot, the elements are fetched in pieces of kUncheckedPieceBytes, so the memory used
/// follows the bytes that actually arrive. `target` is replaced only on success.
template <class In, class Container>
void ReadCountedInto(In& in, uint32_t count, Container& target) {
    using Element = typename Container::value_type;
    static_assert(std::is_trivially_copyable_v<Element>, "ReadCountedInto moves plain values only");
    Container values;
    if (in.doRequire(uint64_t{count} * sizeof(Element))) {
        values.resize(count);
        ReadPieces(in, reinterpret_cast<uint8_t*>(values.data()), uint64_t{count} * sizeof(Element));
    } else {
        constexpr uint32_t piece = kUncheckedPieceBytes / sizeof(Element);
        for (uint32_t done = 0; done < count;) {
            const uint32_t n = count - done < piece ? count - done : piece;
            values.resize(std::size_t{done} + n);
            ReadPieces(in, reinterpret_cast<uint8_t*>(values.data() + done), uint64_t{n} * sizeof(Element));
            done += n;
        }
    }
    target.swap(values);
}

/// A size field: 4 bytes, or 8 when the stream's FormatFlags has StorageAlignment64; an 8-byte
/// size with a nonzero high word throws boost::numeric::positive_overflow.
template <class In>
uint32_t ReadStoredLength(In& in) {
    if ((in.FormatFlags & kStorageAlignment64) != 0) {
        uint64_t size = 0;
        ReadValue(in, size);
        if ((size >> 32) != 0) RefuseStoredSize(in, size);
        return static_cast<uint32_t>(size);
    }
    uint32_t size = 0;
    ReadValue(in, size);
    return size;
}

/// A count: as ReadStoredLength, and a value negative as a signed 32-bit number throws
/// positive_overflow as well.
template <class In>
uint32_t ReadStoredCount(In& in) {
    const uint32_t count = ReadStoredLength(in);
    if (count > 0x7FFFFFFFu) RefuseStoredSize(in, count);
    return count;
}

/// Reads either stored string form into `text`, which receives its new contents only once the
/// whole form was read:
///   "CString-ASCII"    magic, size = characters + 1, the characters, a terminator (skipped
///                      unchecked);
///   "std_string_ascii" magic, 4-byte size = characters, the characters.
/// `Failures` supplies the library's errors, each of which must throw: ZeroLength() for a
/// "CString-ASCII" size of 0, WideStdString() for "std_string_ascii" on a stream with 8-byte
/// sizes, WrongMagic(found) for any other magic.
template <class Failures, class In>
void ReadStringForm(In& in, std::string& text, uint32_t cStringAsciiMagic, uint32_t stdStringAsciiMagic) {
    uint32_t magic = 0;
    ReadValue(in, magic);
    std::string characters;
    if (magic == cStringAsciiMagic) {
        const uint32_t length = ReadStoredLength(in);
        if (length == 0) Failures::ZeroLength();
        in.doRequire(length);  // the characters and the terminator
        ReadCountedInto(in, length - 1, characters);
        uint8_t terminator = 0;
        ReadValue(in, terminator);  // not checked: the characters are taken as stored
    } else if (magic == stdStringAsciiMagic) {
        if ((in.FormatFlags & kStorageAlignment64) != 0) Failures::WideStdString();
        uint32_t length = 0;
        ReadValue(in, length);
        ReadCountedInto(in, length, characters);
    } else {
        Failures::WrongMagic(magic);
    }
    text.swap(characters);
}

}  // namespace reading
}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
