#pragma once
// TOF calibration utilities: the c1 <-> a1 conversion of the TOF constants and the main constants
// of a TOF1 or TOF2 transformator, read and written through the transformator.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace qorv {
namespace calibration {

class ICalibrationTOFUtilities;
using ICalibrationTOFUtilitiesPtr = std::shared_ptr<ICalibrationTOFUtilities>;

class ICalibrationTOFUtilities : public virtual ICloneable {
public:
    /// 1e12 / x: the formula's linear coefficient a1 of a constant c1 (and back, see below).
    virtual double ConvertA1ToC1(double x) const = 0;
    /// 1e12 / x; the conversion is its own inverse.
    virtual double ConvertC1ToA1(double x) const = 0;

    /// c0 to c3 and the shift (dm) of the TOF2 constants of `transformer`. std::invalid_argument when
    /// it holds no TOF2 functional constants (or is empty).
    virtual void GetMainCalibConstants(ICalibrationTransformatorPtr transformer, double& c0, double& c1,
                                       double& c2, double& c3, double& dm) const = 0;
    /// c0, c1, c2 of the TOF1 constants of `transformer`. std::invalid_argument when it holds no TOF1
    /// functional constants (or is empty).
    virtual void GetMainCalibConstants(ICalibrationTransformatorPtr transformer, double& c0, double& c1,
                                       double& c2) const = 0;
    /// Sets c0 to c3 and the shift of the TOF2 constants and hands the changed constants back to
    /// `transformer`; std::invalid_argument as the get form, and then nothing changes.
    virtual void SetMainCalibConstants(ICalibrationTransformatorPtr transformer, double c0, double c1,
                                       double c2, double c3, double dm) const = 0;
    /// Sets c0, c1, c2 of the TOF1 constants and hands them back to `transformer`;
    /// std::invalid_argument as the get form, and then nothing changes.
    virtual void SetMainCalibConstants(ICalibrationTransformatorPtr transformer, double c0, double c1,
                                       double c2) const = 0;

protected:
    ICalibrationTOFUtilities() = default;
    ICalibrationTOFUtilities(const ICalibrationTOFUtilities&) = default;
    ICalibrationTOFUtilities& operator=(const ICalibrationTOFUtilities&) = default;
};

}  // namespace calibration
}  // namespace qorv
