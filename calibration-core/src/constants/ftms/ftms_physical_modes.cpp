/*
 * Picks the icr mode and raw mode out of a physical constants text by position, without building a
 * physical constants object.
 */
#include "calibration-core/src/constants/ftms/ftms_physical_modes.h"

#include <utility>

#include "calibration-core/src/constants/constants_text.h"

namespace qorv {
namespace calibration {
namespace Constants {

FtmsModes ReadModesOfPhysicalText(std::string_view physicalText, std::string context) {
    ConstantsTextReader reader(physicalText, std::move(context));
    // Read only to move the reader past the first integer to the modes.
    reader.ReadInteger("the number of points");
    FtmsModes modes{};
    modes.calibMode = reader.ReadInteger("the icr mode");
    modes.ftmsRawMode = reader.ReadInteger("the ftms raw mode");
    return modes;
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
