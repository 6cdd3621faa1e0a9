// Hands the process's serialization factory and its transformator factory to the data-access core
// while the program loads, so that readers of stored calibrations find them there. The library is
// linked whole for this unit. This is the one place that registers them; the automation server's
// start-up calls the same function and finds them in place.

#include <exception>
#include <memory>

#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace qorv {
namespace calibration {

bool RegisterCalibrationFactories() {
    static const bool attempted = [] {
        // A failure here must not stop the program from loading; a reader that needs a factory
        // later gets the registry's own error that none is registered.
        try {
            const auto serialization =
                std::make_shared<Transformation::CalibrationTransformatorFactorySerialization>();
            QORV::OMRA::RegisterTransformatorSerializationFactory(serialization);
            QORV::OMRA::RegisterCompatibilityTransformatorSerializationFactory(
                serialization->GetTransformatorFactory());
        } catch (const std::exception&) {
        }
        return true;
    }();
    try {
        return attempted && QORV::OMRA::GetTransformatorSerializationFactory() &&
               QORV::OMRA::GetCompatibilityTransformatorSerializationFactory();
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

[[maybe_unused]] const bool kCalibrationFactoriesRegistered = RegisterCalibrationFactories();

}  // namespace
}  // namespace calibration
}  // namespace qorv
