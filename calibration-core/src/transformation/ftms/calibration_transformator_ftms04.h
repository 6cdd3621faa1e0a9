#pragma once
// The FTMS transformator of calibration modes 0 and 4: the frequency is linear in the reciprocal
// of the mass, f = freqHigh / m - beta (c1 = freq high, c0 = -beta of the FTMS04 constants).

#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms04.h"
#include "calibration-core/src/transformation/ftms/ftms_transformator.h"
#include "calibration-core/src/transformation/policies/raw_mass_policies.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class CalibrationTransformatorFTMS04 final
    : public FTMSTransformator<CalibrationTransformatorFTMS04, RMReciprocal<RMLinear<NoSquareRoot>>,
                               ICalibrationConstantsFunctionalFTMS04> {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorFTMS04";

    /// FTMS physical constants with fewer than two points raise std::invalid_argument.
    CalibrationTransformatorFTMS04(ICalibrationConstantsFunctionalPtr functional,
                                   ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorFTMS04(const CalibrationTransformatorFTMS04& other);
    CalibrationTransformatorFTMS04& operator=(const CalibrationTransformatorFTMS04&) = delete;

    /// The 56-byte FTMS block; functional constants other than FTMS04 raise std::runtime_error.
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    /// Twice the prefix, a blank, the functional and the physical constants' texts; then a blank.
    void SerializeDataToString(std::string& text) const override;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
