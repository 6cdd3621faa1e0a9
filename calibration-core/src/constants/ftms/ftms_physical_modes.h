#pragma once
// The FTMS functional constants take their icr mode and raw mode from the physical values that
// follow their own on the calibration text's line.

#include <string>
#include <string_view>

namespace qorv {
namespace calibration {
namespace Constants {

struct FtmsModes {
    int calibMode;
    int ftmsRawMode;
};

/// Reads the first three integers of an FTMS physical constants text (number of points, icr mode,
/// raw mode) and returns the two modes; the number of points is read but not used. A missing or
/// unreadable integer raises std::runtime_error starting with `context`.
FtmsModes ReadModesOfPhysicalText(std::string_view physicalText, std::string context);

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
