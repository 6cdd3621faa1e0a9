#pragma once
// Physical constants of the FTMS family: the frequency axis of a spectrum, frequency = a0 + a1 * index.
//
// The class stores the acquisition's description of the axis (lowest frequency, frequency width,
// number of points, icr mode, raw mode) and derives a0 and a1 from it by the icr mode: index 0 lies at
// the high end of the range and the frequency falls with the index; in modes 0, 1 and 3 the last
// index lands on the low end, in modes 4, 5 and 6 one step above it; mode 2 is the identity axis.

#include <cstdint>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ftms.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

class CalibrationConstantsPhysicalFTMS : public virtual ICalibrationConstantsPhysicalFTMS,
                                         public virtual ICalibrationConstantsPhysicalLinear,
                                         public virtual ICalibrationSerializationConstants,
                                         public virtual ICalibrationDeserializationConstants {
public:
    /// Smallest number of points SetSize and Deserialize accept: fewer give no frequency step.
    static constexpr int kMinimumSize = 2;

    /// Every value 0.
    CalibrationConstantsPhysicalFTMS() = default;
    CalibrationConstantsPhysicalFTMS(const CalibrationConstantsPhysicalFTMS&) = default;

    ICloneablePtr Clone() const override;

    int GetCalibMode() const override;
    void SetCalibMode(const int& mode) override;
    int GetFtmsRawMode() const override;
    void SetFtmsRawMode(const int& mode) override;
    double GetFreqLow() const override;
    void SetFreqLow(const double& value) override;
    double GetFreqWidth() const override;
    void SetFreqWidth(const double& value) override;
    int GetSize() const override;
    /// Raises std::invalid_argument for fewer than two points (the frequency step would divide by
    /// zero or be meaningless); the object is then unchanged.
    void SetSize(const int& size) override;

    /// Frequency of index 0: freq width + freq low (freq low left out in raw mode 1); 0 in mode 2.
    /// Raises std::invalid_argument for an icr mode outside 0 to 6.
    double GetA0() const override;
    /// Frequency step per index: -freq width / (size - 1) in modes 0, 1, 3, -freq width / size in
    /// modes 4, 5, 6, 1 in mode 2. Raises std::invalid_argument for an icr mode outside 0 to 6.
    double GetA1() const override;

    /// Compares freq low and freq width with the tolerance, then size, icr mode and raw mode
    /// exactly, through the FTMS physical interface.
    bool IsEqual(ICalibrationConstantsPhysicalPtr other) const override;
    /// freq low = the smaller of the two values (a NaN `first` is stored).
    void AdjustPhysicalConstants(double first, double second) override;
    /// Folds the index offset into freq low so that the old index `indexOffset` becomes index 0,
    /// and sets the raw mode to 0 (mode 2: only drops the unapplied freq low). Raises
    /// std::invalid_argument for an icr mode outside 0 to 6, leaving the object unchanged.
    void AssimilateIndexOffset(double indexOffset) override;
    /// Raises the GetA1 error for an icr mode outside 0 to 6.
    std::string ToString() const override;

    /// Appends size, icr mode, raw mode, freq low and freq width.
    void Serialize(std::string& text) const override;
    /// Reads size, icr mode, raw mode (integers), freq low and freq width, and stores them once all
    /// five are read. A size SetSize refuses raises its error with the object unchanged.
    std::string Deserialize(std::string text) override;

private:
    /// Freq low as the axis applies it: 0 in raw mode 1.
    double AppliedFreqLow() const;
    /// Whether the icr mode is one of 0 to 6.
    bool HasKnownMode() const;

    std::int32_t m_calibMode = 0;
    std::int32_t m_ftmsRawMode = 0;
    double m_freqLow = 0.0;
    double m_freqWidth = 0.0;
    std::int32_t m_size = 0;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
