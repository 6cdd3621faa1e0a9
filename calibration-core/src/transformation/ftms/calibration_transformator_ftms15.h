#pragma once
// The FTMS transformator of calibration modes 1 and 5: the frequency is quadratic in the
// reciprocal of the mass, f = alpha / m^2 + freqHigh / m + beta; the inverse takes the continued
// root, which fails only when alpha is 0 and freq high is not positive.

#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms1356.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_ftms_quadratic.h"
#include "calibration-core/src/transformation/ftms/ftms_transformator.h"
#include "calibration-core/src/transformation/policies/raw_mass_policies.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class CalibrationTransformatorFTMS15 final
    : public virtual ICalibrationTransformatorFTMSQuadratic,
      public FTMSTransformator<CalibrationTransformatorFTMS15, RMReciprocal<RMQuadraticTilt>,
                               ICalibrationConstantsFunctionalFTMS1356> {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorFTMS15";

    /// FTMS physical constants with fewer than two points raise std::invalid_argument.
    CalibrationTransformatorFTMS15(ICalibrationConstantsFunctionalPtr functional,
                                   ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key; the flag starts
    /// false.
    CalibrationTransformatorFTMS15(const CalibrationTransformatorFTMS15& other);
    CalibrationTransformatorFTMS15& operator=(const CalibrationTransformatorFTMS15&) = delete;

    /// Takes part in no conversion, comparison, copy or text.
    bool GetFlipped() const override { return m_flipped.value; }
    void SetFlipped(const bool& flipped) override { m_flipped.value = flipped; }

    /// The 56-byte FTMS block.
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    /// Twice the prefix and the nine ICR values (the modes from the functional constants); then a
    /// blank.
    void SerializeDataToString(std::string& text) const override;

private:
    /// A flag that a copy does not take over: it starts false in every new object.
    struct FreshFlag {
        FreshFlag() = default;
        FreshFlag(const FreshFlag&) noexcept {}
        FreshFlag& operator=(const FreshFlag&) = delete;
        bool value = false;
    };

    FreshFlag m_flipped;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
