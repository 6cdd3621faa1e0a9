#pragma once
// Element types of stored spectrum arrays, shared by the read interfaces and the compressors.

#include <cstdint>

namespace QORV {
namespace OMRA {

enum class DataElementType : int32_t {
    Int32 = 5,
    UInt32 = 6,
    Int64 = 7,
    Real32 = 9,
    Real64 = 10,
    Unknown = 255,
};

}  // namespace OMRA
}  // namespace QORV
