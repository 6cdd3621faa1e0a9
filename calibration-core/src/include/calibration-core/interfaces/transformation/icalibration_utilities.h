#pragma once
// Calibration utilities: operations on the decorator chain of a transformator. The chain of t is t
// itself and, as long as the current element is a decorator, the element it decorates.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_hpc.h"

namespace qorv {
namespace calibration {

class ICalibrationUtilities;
using ICalibrationUtilitiesPtr = std::shared_ptr<ICalibrationUtilities>;

class ICalibrationUtilities : public virtual ICloneable {
public:
    /// The last element of the chain (t itself when t is no decorator).
    virtual ICalibrationTransformatorPtr GetUndecoratedTransformator(
        ICalibrationTransformatorPtr t) const = 0;
    /// Whether the chain of t, t included, holds an HPC transformator.
    virtual bool HasHPCTransformator(ICalibrationTransformatorConstPtr t) const = 0;
    /// The first HPC transformator of the chain, t included, or an empty pointer.
    virtual ICalibrationTransformatorHPCPtr GetHPCTransformator(ICalibrationTransformatorPtr t) const = 0;
    /// The same over a constant chain.
    virtual ICalibrationTransformatorHPCConstPtr GetHPCTransformator(
        ICalibrationTransformatorConstPtr t) const = 0;

protected:
    ICalibrationUtilities() = default;
    ICalibrationUtilities(const ICalibrationUtilities&) = default;
    ICalibrationUtilities& operator=(const ICalibrationUtilities&) = default;
};

}  // namespace calibration
}  // namespace qorv
