// Hands the process's transformator factory to the data-access core while the
// program loads, so that readers of stored calibrations find it there. The
// library is linked whole for this unit.

#include <exception>

#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace qorv {
namespace calibration {
namespace {

// A failure here must not stop the program from loading; a reader that needs
// the factory later gets the registry's own error that none is registered.
bool RegisterTransformatorFactories() {
    try {
        QORV::OMRA::RegisterCompatibilityTransformatorSerializationFactory(
            CreateCalibrationTransformatorFactory());
    } catch (const std::exception&) {
    }
    return true;
}

[[maybe_unused]] const bool kTransformatorFactoriesRegistered = RegisterTransformatorFactories();

}  // namespace
}  // namespace calibration
}  // namespace qorv
