#pragma once
// The binaryio input streams: the read-only counterpart of the GVL streams, with the same
// operations and the same stored forms, and failures thrown as BinaryFailure (stream_error.h).
//
// binaryio is a thin layer over the GVL reading core: its heap reader is the GVL bounded cursor
// (byte_cursor.h) and its typed, bulk and framing reads are the GVL reading steps
// (stream_reading.h), so the bounds checks exist once; only the classes and the failures are
// binaryio's own.
//
// The abstract input stream is the GVL one (binary_stream.h of the GVL) with binaryio's failures,
// so every stream object carries the one GVL FormatFlags word; bit StorageAlignment64 stores
// lengths and counts in 8 bytes. Values are little-endian, which is also the host's order: they
// are copied as they are.
//
// Typical use, a record read from a memory image:
//
//     IHeapBinary in(image.data(), size);
//     in >> kRecordMagic;                       // MagicNumber, code 3 on a mismatch
//     VersionNumber version;
//     in >> version;                            // or: in >> expected(VersionNumber(1, 0));
//     uint32_t count = 0;
//     std::string name;
//     std::vector<double> values;
//     in >> count >> name >> values;            // code 2 when the image ends early

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/stream_reading.h"

namespace qorv {
namespace binaryio {

/// The format-flags word every stream object carries: the GVL one, so a binaryio stream is a GVL
/// stream with one FormatFlags word.
using BinaryBase = QORV::GVL::GENERIC::BinaryBase;

/// Origins of doSetReadPos. Any other value leaves a heap stream where it is.
namespace origin {
enum type : int32_t { begin = 0, current = 1, end = 2 };
}  // namespace origin

/// Count value of doSkip that means "skip to the end".
using QORV::GVL::GENERIC::kSkipToEnd;

/// Abstract input stream: the GVL input stream (doRead, doReadSome, doSkip, doIsEOF,
/// doGetRemaining), whose read failures are BinaryFailure. A stream of its own (a pipe, a file)
/// implements the four operations, throws BinaryFailure when doRead cannot deliver (and then has
/// consumed nothing), and overrides doGetRemaining when it knows what remains, so that lengths
/// and counts read from the data are refused before they allocate.
class IBinaryBase : public QORV::GVL::GENERIC::IBinaryBase {
public:
    ~IBinaryBase() override = default;

    /// Throws BinaryFailure code 2, before anything is consumed, when fewer than `count` bytes
    /// remain; true when enough remain, false when the stream cannot tell (the later read then
    /// fails instead). Readers call it before a length or count taken from the data allocates
    /// or loops.
    bool doRequire(uint64_t count) override;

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

namespace reading = QORV::GVL::GENERIC::reading;

template <class T>
inline IBinaryBase& readValue(IBinaryBase& in, T& value) {
    reading::ReadValue(in, value);
    return in;
}

using reading::kIsPlainNumber;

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

/// Replaces `target` with `count` bytes read from `in` (only on success). A count beyond what
/// the stream holds fails (through doRequire) before anything is allocated; from a stream that
/// cannot tell what remains the bytes are fetched in 64 KiB pieces, so the memory used follows
/// the bytes that actually arrive.
inline void readByteString(IBinaryBase& in, uint32_t count, std::string& target) {
    detail::reading::ReadCountedInto(in, count, target);
}

/// Replaces `target` with `count` numbers read from `in` as one block of bytes, checked and
/// fetched like readByteString.
template <class T>
void readVector(IBinaryBase& in, uint32_t count, std::vector<T>& target) {
    static_assert(detail::kIsPlainNumber<T>, "readVector moves plain numbers only");
    detail::reading::ReadCountedInto(in, count, target);
}

}  // namespace binaryio
}  // namespace qorv
