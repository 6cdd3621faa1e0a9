#pragma once
// The temperature compensator: adapts a temperature-compensated reference calibration (TOF or
// TOF2) to the temperatures at which a spectrum was measured.

#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_temperature_compensator.h"

namespace qorv {
namespace calibration {
namespace TemperatureCompensation {

class CalibrationTemperatureCompensator final : public ICalibrationTemperatureCompensator {
public:
    CalibrationTemperatureCompensator() = default;
    CalibrationTemperatureCompensator(const CalibrationTemperatureCompensator&) = default;
    CalibrationTemperatureCompensator& operator=(const CalibrationTemperatureCompensator&) = delete;

    /// Copies the vectors and shares the reference transformator and mode info.
    ICloneablePtr Clone() const override;

    ICalibrationTransformatorPtr GetReferenceCalibrator() const override { return m_referenceCalibrator; }
    void SetReferenceCalibrator(ICalibrationTransformatorPtr reference) override {
        m_referenceCalibrator = std::move(reference);
    }
    std::vector<double> GetReferenceTemperatures() const override { return m_referenceTemperatures; }
    void SetReferenceTemperatures(const std::vector<double>& temperatures) override {
        m_referenceTemperatures = temperatures;
    }
    std::vector<double> GetTemperatureFactors() const override { return m_temperatureFactors; }
    void SetTemperatureFactors(const std::vector<double>& factors) override {
        m_temperatureFactors = factors;
    }
    IMeasurementModeInfoPtr GetReferenceMeasurementModeInfo() const override {
        return m_referenceMeasurementModeInfo;
    }
    void SetReferenceMeasurementModeInfo(IMeasurementModeInfoPtr info) override {
        m_referenceMeasurementModeInfo = std::move(info);
    }

    /// A calibrator without temperature-compensated constants gets a plain deep copy of the
    /// reference. A compensated calibrator against a reference whose constants are not
    /// compensated raises std::logic_error.
    ICalibrationTransformatorPtr Compensate(ICalibrationTransformatorPtr calibrator) const override;
    void InitializeFromReference(ICalibrationTransformatorPtr reference) override;

private:
    ICalibrationTransformatorPtr m_referenceCalibrator;
    std::vector<double> m_referenceTemperatures;
    std::vector<double> m_temperatureFactors;
    IMeasurementModeInfoPtr m_referenceMeasurementModeInfo;
};

}  // namespace TemperatureCompensation
}  // namespace calibration
}  // namespace qorv
