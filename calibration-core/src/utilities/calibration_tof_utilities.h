/*
 * Declares the object that reads and writes the main constants of TOF transformators and converts
 * between reciprocal forms of a constant. The three-value overloads work on TOF1 constants and the
 * five-value ones on TOF2 constants.
 */
#pragma once
// The TOF calibration utilities: a stateless object behind ICalibrationTOFUtilities.

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_tof_utilities.h"

namespace qorv {
namespace calibration {
namespace Utilities {

class CalibrationTOFUtilities : public virtual ICalibrationTOFUtilities {
public:
    CalibrationTOFUtilities() = default;
    CalibrationTOFUtilities(const CalibrationTOFUtilities&) = default;
    CalibrationTOFUtilities& operator=(const CalibrationTOFUtilities&) = default;

    // Returns an independent object made with the copy constructor.
    ICloneablePtr Clone() const override;

    double ConvertA1ToC1(double x) const override;
    double ConvertC1ToA1(double x) const override;
    // Outputs are assigned only on success; constants of another family raise
    // std::invalid_argument.
    void GetMainCalibConstants(ICalibrationTransformatorPtr transformer, double& c0, double& c1, double& c2,
                               double& c3, double& dm) const override;
    void GetMainCalibConstants(ICalibrationTransformatorPtr transformer, double& c0, double& c1,
                               double& c2) const override;
    // Const because the change lands in the transformer passed in, not in this object.
    void SetMainCalibConstants(ICalibrationTransformatorPtr transformer, double c0, double c1, double c2,
                               double c3, double dm) const override;
    void SetMainCalibConstants(ICalibrationTransformatorPtr transformer, double c0, double c1,
                               double c2) const override;
};

/// A new TOF calibration-utilities object.
ICalibrationTOFUtilitiesPtr CreateCalibrationTOFUtilities();

}  // namespace Utilities
}  // namespace calibration
}  // namespace qorv
