#pragma once
// Functional constants of the two-coefficient FTMS formula (icr modes 0 and 4): beta and freq high,
// the icr mode and a copy of the physical constants' raw mode.
//
// The coefficients live in the linear holder with beta stored negated (c0 = -beta, c1 = freq high), so
// the computation interface answers -beta as the constant term and the beta of a default object is
// negative zero.

#include <string>

#include "calibration-core/src/constants/linear_functional_constants.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms04.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

class CalibrationConstantsFunctionalFTMS04 : public virtual ICalibrationConstantsFunctionalFTMS04,
                                             public virtual ICalibrationSerializationConstants,
                                             public virtual ICalibrationDeserializationConstants,
                                             public virtual LinearFunctionalConstants {
public:
    /// Beta -0 (c0 = 0), freq high 1, icr mode 0, raw mode 0.
    CalibrationConstantsFunctionalFTMS04();
    /// Icr mode 0, raw mode 0.
    CalibrationConstantsFunctionalFTMS04(double beta, double freqHigh);
    /// Stores the icr mode without checking it; raw mode 0.
    CalibrationConstantsFunctionalFTMS04(double beta, double freqHigh, int calibMode);
    CalibrationConstantsFunctionalFTMS04(const CalibrationConstantsFunctionalFTMS04&) = default;

    ICloneablePtr Clone() const override;

    /// -c0.
    double GetBeta() const override;
    /// c0 = -value.
    void SetBeta(const double& value) override;
    double GetFreqHigh() const override;
    void SetFreqHigh(const double& value) override;

    int GetFtmsRawMode() const override;
    void SetFtmsRawMode(const int& mode) override;
    /// false.
    bool IsAlternateLegacyType() const override;

    int GetCalibMode() const override;
    /// Accepts the icr modes 0 and 4; any other raises std::invalid_argument and changes nothing.
    void SetCalibMode(const int& mode) override;
    /// Compares beta and freq high with the tolerance, then icr mode and raw mode exactly, through
    /// the FTMS04 interface.
    bool IsEqual(ICalibrationConstantsFunctionalPtr other) const override;
    CalibrationStrategy GetCalibrationStrategy() const override;
    /// Sets the raw mode to 0 (the physical constants fold the offset in); the offset is not used.
    void AssimilateIndexOffset(double indexOffset) override;
    std::string ToString() const override;

    /// Appends 0 (in the place of alpha), beta, freq high and 0 (in the place of the flag).
    void Serialize(std::string& text) const override;
    /// Reads the four functional values, then takes the icr mode and raw mode from the physical
    /// values that follow on the same line (through SetCalibMode, with its check), and returns the
    /// rest of the line from just after the functional values.
    std::string Deserialize(std::string text) override;

private:
    int m_calibMode = 0;
    int m_ftmsRawMode = 0;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
