/*
 * Translates the container's numeric codes for scan data and for line types into the element types
 * reported to callers. The two mappings are independent, stateless switches that differ in how
 * they treat a code they do not list: one throws, the other answers Unknown.
 */
#include "backends/kvf/frontend/kvf_data_type_maps.h"

#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// Scan-data codes of the container beyond those it names itself.
constexpr int32_t kScanDataInt64 = 4096;
constexpr int32_t kScanDataInt32 = 65536;
// Line types with their own element type.
constexpr int32_t kLineTypeReal32 = 16;
constexpr int32_t kLineTypeReal64 = 256;

}  // namespace

DataElementType ScanDataTypeToElementType(int32_t scanDataCode) {
    switch (scanDataCode) {
        case kScanDataUInt32:
            return DataElementType::UInt32;
        case kScanDataReal32:
            return DataElementType::Real32;
        case kScanDataReal64:
            return DataElementType::Real64;
        case kScanDataInt64:
            return DataElementType::Int64;
        case kScanDataInt32:
            return DataElementType::Int32;
        default:
            // No fallback type is returned, so a caller cannot go on to interpret scan data with a
            // guessed element type.
            throw COMRAContentException(OmraError::UnexpectedScanDataType, __FILE__, __LINE__,
                                        "Unexpected scan data type");
    }
}

// Codes that are valid only for scans are not accepted here: 65536 gives Unknown, not Int32.
DataElementType LineTypeToElementType(int32_t lineType) {
    switch (lineType) {
        case kLineTypeReal32:
            return DataElementType::Real32;
        case kLineTypeReal64:
            return DataElementType::Real64;
        default:
            return DataElementType::Unknown;
    }
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
