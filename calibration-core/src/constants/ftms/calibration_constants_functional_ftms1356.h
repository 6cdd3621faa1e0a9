#pragma once
// Functional constants of the quadratic FTMS formula (icr modes 1, 3, 5 and 6): alpha, beta and freq
// high in the quadratic holder (c2 = alpha, c0 = beta, c1 = freq high), the quadratic flag, the icr
// mode and a copy of the physical constants' raw mode.

#include <string>

#include "calibration-core/src/constants/quadratic_functional_constants.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms1356.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

class CalibrationConstantsFunctionalFTMS1356 : public virtual ICalibrationConstantsFunctionalFTMS1356,
                                               public virtual ICalibrationSerializationConstants,
                                               public virtual ICalibrationDeserializationConstants,
                                               public virtual QuadraticFunctionalConstants {
public:
    /// Alpha 0, beta 0, freq high 1, flag false, icr mode 1, raw mode 0.
    CalibrationConstantsFunctionalFTMS1356();
    /// Accepts the icr modes 1, 3, 5 and 6 (any other raises std::invalid_argument); the flag is set
    /// exactly for modes 3 and 6; raw mode 0.
    CalibrationConstantsFunctionalFTMS1356(double alpha, double beta, double freqHigh, int calibMode);
    CalibrationConstantsFunctionalFTMS1356(const CalibrationConstantsFunctionalFTMS1356&) = default;

    ICloneablePtr Clone() const override;

    double GetAlpha() const override;
    void SetAlpha(const double& value) override;
    double GetBeta() const override;
    void SetBeta(const double& value) override;
    double GetFreqHigh() const override;
    void SetFreqHigh(const double& value) override;
    /// Declared here so that the interface's operation and the holder's setter are one.
    void SetQuadraticFlag(bool flag) override;

    int GetFtmsRawMode() const override;
    void SetFtmsRawMode(const int& mode) override;
    /// false.
    bool IsAlternateLegacyType() const override;

    int GetCalibMode() const override;
    /// Accepts the icr modes 1, 3, 5 and 6; any other raises std::invalid_argument and changes
    /// nothing. The flag is not changed.
    void SetCalibMode(const int& mode) override;
    /// Compares alpha, beta and freq high with the tolerance, then raw mode, icr mode and the
    /// quadratic flag exactly, through the FTMS1356 interface.
    bool IsEqual(ICalibrationConstantsFunctionalPtr other) const override;
    CalibrationStrategy GetCalibrationStrategy() const override;
    /// Sets the raw mode to 0 (the physical constants fold the offset in); the offset is not used.
    void AssimilateIndexOffset(double indexOffset) override;
    std::string ToString() const override;

    /// Appends alpha, beta, freq high (18 significant digits) and the flag as 1 or 0.
    void Serialize(std::string& text) const override;
    /// Reads alpha, beta, freq high and the flag (1: set), then takes the icr mode and raw mode from
    /// the physical values that follow on the same line (through SetCalibMode, with its check), and
    /// returns the rest of the line from just after the functional values.
    std::string Deserialize(std::string text) override;

private:
    int m_calibMode = 1;
    int m_ftmsRawMode = 0;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
