#include "calibration-core/src/utilities/calibration_utilities.h"

#include <memory>
#include <utility>

#include "calibration-core/src/utilities/decorator_chain.h"

namespace qorv {
namespace calibration {
namespace Utilities {

ICloneablePtr CalibrationUtilities::Clone() const { return std::make_shared<CalibrationUtilities>(*this); }

ICalibrationTransformatorPtr CalibrationUtilities::GetUndecoratedTransformator(
    ICalibrationTransformatorPtr t) const {
    auto decorator = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(t);
    while (decorator) {
        t = decorator->GetDecoratedTransformator();
        decorator = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(t);
    }
    return t;
}

bool CalibrationUtilities::HasHPCTransformator(ICalibrationTransformatorConstPtr t) const {
    return FindInDecoratorChain<const ICalibrationTransformatorHPC>(t) != nullptr;
}

ICalibrationTransformatorHPCPtr CalibrationUtilities::GetHPCTransformator(
    ICalibrationTransformatorPtr t) const {
    return FindInDecoratorChain<ICalibrationTransformatorHPC>(t);
}

ICalibrationTransformatorHPCConstPtr CalibrationUtilities::GetHPCTransformator(
    ICalibrationTransformatorConstPtr t) const {
    return FindInDecoratorChain<const ICalibrationTransformatorHPC>(t);
}

ICalibrationUtilitiesPtr CreateCalibrationUtilities() { return std::make_shared<CalibrationUtilities>(); }

}  // namespace Utilities
}  // namespace calibration
}  // namespace qorv
