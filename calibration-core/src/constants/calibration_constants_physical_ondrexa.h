#pragma once
// Physical constants of the Ondrexa family: a raw-mass axis sampled at a fixed number of measurements
// per raw-mass unit, starting at a begin raw mass (the raw mass of index 0 times that rate).

#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ondrexa.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

namespace qorv {
namespace calibration {
namespace Constants {

class CalibrationConstantsPhysicalOndrexa : public virtual ICalibrationConstantsPhysicalOndrexa,
                                            public virtual ICalibrationConstantsPhysicalLinear,
                                            public virtual ICalibrationSerializationConstants,
                                            public virtual ICalibrationDeserializationConstants {
public:
    /// Begin raw mass 0, one measurement per raw mass.
    CalibrationConstantsPhysicalOndrexa() = default;
    CalibrationConstantsPhysicalOndrexa(double beginRawMass, double measurementsPerRawMass);
    CalibrationConstantsPhysicalOndrexa(const CalibrationConstantsPhysicalOndrexa&) = default;

    ICloneablePtr Clone() const override;

    double GetBeginRawMass() const override;
    void SetBeginRawMass(const double& value) override;
    double GetMeasurementsPerRawMass() const override;
    void SetMeasurementsPerRawMass(const double& value) override;

    /// Raw mass of index 0: begin raw mass / measurements per raw mass.
    double GetA0() const override;
    /// Raw-mass step per index: 1 / measurements per raw mass.
    double GetA1() const override;

    /// Compares measurements per raw mass, then begin raw mass, with the tolerance through the
    /// Ondrexa physical interface.
    bool IsEqual(ICalibrationConstantsPhysicalPtr other) const override;
    /// Moves the begin raw mass so that the raw mass of index 0 becomes (about) `first`; the second
    /// value is not used and the rate is unchanged.
    void AdjustPhysicalConstants(double first, double second) override;
    /// begin raw mass = begin raw mass + indexOffset.
    void AssimilateIndexOffset(double indexOffset) override;
    std::string ToString() const override;

    /// Appends begin raw mass and measurements per raw mass.
    void Serialize(std::string& text) const override;
    /// Reads begin raw mass and measurements per raw mass.
    std::string Deserialize(std::string text) override;

private:
    double m_beginRawMass = 0.0;
    double m_measurementsPerRawMass = 1.0;
};

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
