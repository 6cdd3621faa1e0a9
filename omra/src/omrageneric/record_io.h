#pragma once
// Helpers shared by the stored records of the data-access core (enhanced MS/MS data,
// calibration information): "CArray" forms of numbers, the write-side count check, and the
// guard that gives a stream its FormatFlags back when a reader is done.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_framing.h"

namespace QORV {
namespace OMRA {
namespace detail {

/// Restores a stream's FormatFlags word when it goes out of scope, also when a read throws.
/// Declare it before a history stream over the same source: the history stream writes its own
/// flags into the source when it is destroyed, and the guard then puts the saved word back.
class FormatFlagsGuard {
public:
    explicit FormatFlagsGuard(GVL::GENERIC::BinaryBase& stream) noexcept
        : m_stream(stream), m_saved(stream.FormatFlags) {}
    FormatFlagsGuard(const FormatFlagsGuard&) = delete;
    FormatFlagsGuard& operator=(const FormatFlagsGuard&) = delete;
    ~FormatFlagsGuard() { m_stream.FormatFlags = m_saved; }

private:
    GVL::GENERIC::BinaryBase& m_stream;
    int32_t m_saved;
};

/// Clears TupleTagged and sets TupleUntagged: the pairs of these records carry no tag.
inline void ClearTupleTagging(GVL::GENERIC::BinaryBase& stream) noexcept {
    stream.FormatFlags = (stream.FormatFlags & ~GVL::GENERIC::BinaryBase::TupleTagged) |
                         GVL::GENERIC::BinaryBase::TupleUntagged;
}

/// A collection size to be written; more than a signed 32-bit count holds throws
/// std::length_error (a reader would refuse it).
uint32_t CountToWrite(std::size_t size);

/// Room reserved ahead for a collection read from a stream: at most this many elements, the
/// rest grows with the elements that actually arrive.
constexpr uint32_t kMaxReservedElements = 4096;

template <class T>
void ReserveForRead(std::vector<T>& values, uint32_t count) {
    values.reserve(std::min(count, kMaxReservedElements));
}

/// "CArray", the count, then the numbers as one block.
template <class T>
void WriteNumberArray(GVL::GENERIC::OBinaryBase& out, const std::vector<T>& values) {
    const uint32_t count = CountToWrite(values.size());
    GVL::GENERIC::WriteCollectionHeader(out, GVL::GENERIC::CArrayMagic(), count);
    GVL::GENERIC::WriteArray(out, values.data(), count);
}

/// Reads "CArray" (GVL code 25 otherwise), the count (checked against the bytes left before
/// anything is allocated) and the numbers, stored as `Stored` and converted to `T`.
template <class T, class Stored = T>
std::vector<T> ReadNumberArray(GVL::GENERIC::IBinaryBase& in) {
    const uint32_t count =
        GVL::GENERIC::ReadCollectionHeader(in, GVL::GENERIC::CArrayMagic(), sizeof(Stored));
    std::vector<Stored> stored;
    GVL::GENERIC::ReadVector(in, count, stored);
    if constexpr (std::is_same_v<T, Stored>) {
        return stored;
    } else {
        return std::vector<T>(stored.begin(), stored.end());
    }
}

}  // namespace detail
}  // namespace OMRA
}  // namespace QORV
