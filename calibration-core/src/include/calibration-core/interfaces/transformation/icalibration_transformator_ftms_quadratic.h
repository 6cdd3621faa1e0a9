#pragma once
// The FTMS transformator of the quadratic frequency law, with a flag of its own that no conversion
// reads.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_ftms.h"

namespace qorv {
namespace calibration {

class ICalibrationTransformatorFTMSQuadratic;
using ICalibrationTransformatorFTMSQuadraticPtr = std::shared_ptr<ICalibrationTransformatorFTMSQuadratic>;

class ICalibrationTransformatorFTMSQuadratic : public virtual ICalibrationTransformatorFTMS {
public:
    ~ICalibrationTransformatorFTMSQuadratic() override = default;
    virtual bool GetFlipped() const = 0;
    /// Stores the flag; nothing else changes.
    virtual void SetFlipped(const bool& flipped) = 0;

protected:
    ICalibrationTransformatorFTMSQuadratic() = default;
    ICalibrationTransformatorFTMSQuadratic(const ICalibrationTransformatorFTMSQuadratic&) = default;
    ICalibrationTransformatorFTMSQuadratic& operator=(const ICalibrationTransformatorFTMSQuadratic&) =
        default;
};

}  // namespace calibration
}  // namespace qorv
