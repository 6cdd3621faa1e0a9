#pragma once
// The calibration utilities: stateless operations on the decorator chains of transformators.

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_utilities.h"

namespace qorv {
namespace calibration {
namespace Utilities {

class CalibrationUtilities : public virtual ICalibrationUtilities {
public:
    CalibrationUtilities() = default;
    CalibrationUtilities(const CalibrationUtilities&) = default;
    CalibrationUtilities& operator=(const CalibrationUtilities&) = default;

    ICloneablePtr Clone() const override;

    ICalibrationTransformatorPtr GetUndecoratedTransformator(ICalibrationTransformatorPtr t) const override;
    bool HasHPCTransformator(ICalibrationTransformatorConstPtr t) const override;
    ICalibrationTransformatorHPCPtr GetHPCTransformator(ICalibrationTransformatorPtr t) const override;
    ICalibrationTransformatorHPCConstPtr GetHPCTransformator(
        ICalibrationTransformatorConstPtr t) const override;
};

/// A new calibration-utilities object.
ICalibrationUtilitiesPtr CreateCalibrationUtilities();

}  // namespace Utilities
}  // namespace calibration
}  // namespace qorv
