/*
 * Fits a stored reference calibration to the temperatures of another calibrator. Compensate clones
 * the reference, gives the clone that calibrator's physical constants and measured temperatures,
 * and lets the clone's functional constants adapt against the stored temperatures and factors. A
 * reference has to be stored first, through InitializeFromReference or the setter, because
 * Compensate returns an empty pointer without one.
 */
#include "calibration-core/src/transformation/temperaturecompensation/calibration_temperature_compensator.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace TemperatureCompensation {

namespace {

ICalibrationConstantsFunctionalTemperatureCompensationPtr CompensatedConstants(
    const ICalibrationTransformator& transformator) {
    return std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(
        transformator.GetFunctionalConstants());
}

}  // namespace

ICloneablePtr CalibrationTemperatureCompensator::Clone() const {
    return std::make_shared<CalibrationTemperatureCompensator>(*this);
}

void CalibrationTemperatureCompensator::InitializeFromReference(ICalibrationTransformatorPtr reference) {
    if (!reference) {
        return;
    }
    const auto compensated = CompensatedConstants(*reference);
    // The clone keeps later changes to the caller's object out of the stored reference.
    // Temperatures and factors set earlier stay in place when this reference has no compensated
    // constants.
    SetReferenceCalibrator(CloneShared(reference));
    if (compensated) {
        m_referenceTemperatures = compensated->GetTemperatures();
        m_temperatureFactors = compensated->GetCorrectionFactors();
    }
    m_referenceMeasurementModeInfo = reference->GetMeasurementModeInfo();
}

ICalibrationTransformatorPtr CalibrationTemperatureCompensator::Compensate(
    ICalibrationTransformatorPtr calibrator) const {
    if (!calibrator || !m_referenceCalibrator) {
        return nullptr;
    }
    const auto calibratorConstants = CompensatedConstants(*calibrator);
    if (!calibratorConstants) {
        return CloneShared(m_referenceCalibrator);
    }
    const std::vector<double> measured = calibratorConstants->GetTemperatures();

    auto adapted = CloneShared(m_referenceCalibrator);
    adapted->SetPhysicalConstants(calibrator->GetPhysicalConstants());
    const auto adaptedConstants = CompensatedConstants(*adapted);
    const auto referenceConstants = CompensatedConstants(*m_referenceCalibrator);
    if (!adaptedConstants || !referenceConstants) {
        QORV_THROW_WITH_TRACE(std::logic_error(
            "CalibrationTemperatureCompensator::Compensate: the reference calibrator's functional constants "
            "are not temperature-compensated."));
    }
    adaptedConstants->SetTemperatures(measured);
    adaptedConstants->AdaptToReference(referenceConstants, m_referenceTemperatures, m_temperatureFactors);
    // Transformators built on the Transformator template hand out clones of their constants, so
    // the adapted values take effect only once stored back, which also rebuilds the conversion
    // caches.
    adapted->SetFunctionalConstants(adaptedConstants);
    // Drops the key cloned from the reference; a compensated TOF result then has legacy type 3
    // instead of 2.
    adapted->SetMeasurementModeInfo(nullptr);
    return adapted;
}

}  // namespace TemperatureCompensation
}  // namespace calibration
}  // namespace qorv
