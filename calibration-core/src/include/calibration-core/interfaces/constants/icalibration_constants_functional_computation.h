#pragma once
// The coefficients a transformator's formula policy reads, by role.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"

namespace qorv {
namespace calibration {

class ICalibrationConstantsFunctionalComputationLinear : public virtual ICloneable {
public:
    /// Constant (offset) term.
    virtual double GetConstantCoefficient() const = 0;
    virtual void SetConstantCoefficient(const double& value) = 0;
    /// First-order term, in the unit the formula policy works in.
    virtual double GetLinearCoefficient() const = 0;
    virtual void SetLinearCoefficient(const double& value) = 0;
};
using ICalibrationConstantsFunctionalComputationLinearPtr =
    std::shared_ptr<ICalibrationConstantsFunctionalComputationLinear>;

class ICalibrationConstantsFunctionalComputationQuadratic
    : public virtual ICalibrationConstantsFunctionalComputationLinear {
public:
    virtual double GetQuadraticCoefficient() const = 0;
    virtual void SetQuadraticCoefficient(const double& value) = 0;
    virtual bool GetQuadraticFlag() const = 0;
    /// A value derived from the linear coefficient (its square, or 1e12 / c1^2 for the TOF families).
    virtual double GetSquaredCoefficient() const = 0;
};
using ICalibrationConstantsFunctionalComputationQuadraticPtr =
    std::shared_ptr<ICalibrationConstantsFunctionalComputationQuadratic>;

class ICalibrationConstantsFunctionalComputationCubic
    : public virtual ICalibrationConstantsFunctionalComputationQuadratic {
public:
    virtual double GetCubicCoefficient() const = 0;
    virtual void SetCubicCoefficient(const double& value) = 0;
};
using ICalibrationConstantsFunctionalComputationCubicPtr =
    std::shared_ptr<ICalibrationConstantsFunctionalComputationCubic>;

class ICalibrationConstantsFunctionalComputationShift : public virtual ICloneable {
public:
    /// Mass shift of the formula.
    virtual double GetShift() const = 0;
    virtual void SetShift(const double& value) = 0;
};
using ICalibrationConstantsFunctionalComputationShiftPtr =
    std::shared_ptr<ICalibrationConstantsFunctionalComputationShift>;

}  // namespace calibration
}  // namespace qorv
