#pragma once
// The element types that the data-access read interfaces report for KVF profile and line data.

#include <cstdint>

#include "omra/src/omradef/data_element_type.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// The element type of a scan's data code: 1 UInt32, 16 Real32, 256 Real64, 4096 Int64,
/// 65536 Int32. Any other code throws COMRAContentException 257 "Unexpected scan data type".
DataElementType ScanDataTypeToElementType(int32_t scanDataCode);
/// The element type of a line type: 16 Real32, 256 Real64, anything else Unknown (255).
DataElementType LineTypeToElementType(int32_t lineType);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
