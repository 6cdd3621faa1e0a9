#pragma once
// The common interface of the tandem-TOF polynomials (Vorm1, Vorm2): the polynomial maps a
// corrected flight time t (raw value minus the correction time) to a fragment mass, and is
// calibrated at one parent mass; PrepareForParentMass derives the coefficients for the parent
// mass of the spectrum at hand.

#include <cstdint>
#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_simple.h"

namespace qorv {
namespace calibration {

class ICalibrationPolynomialVorm;
using ICalibrationPolynomialVormPtr = std::shared_ptr<ICalibrationPolynomialVorm>;
using ICalibrationPolynomialVormConstPtr = std::shared_ptr<const ICalibrationPolynomialVorm>;

class ICalibrationPolynomialVorm : public virtual ICalibrationPolynomialSimple {
public:
    /// First and last data-point index covered by the calibration.
    virtual std::int32_t GetIndexRangeMin() const = 0;
    virtual void SetIndexRangeMin(const int& index) = 0;
    virtual std::int32_t GetIndexRangeMax() const = 0;
    virtual void SetIndexRangeMax(const int& index) = 0;
    /// When true, conversions may leave the calibrated index range.
    virtual bool GetIgnoreIndexBounds() const = 0;
    virtual void SetIgnoreIndexBounds(const bool& ignore) = 0;
    /// The time subtracted from a raw value before the polynomial is applied.
    virtual double GetCorrectionTime() const = 0;
    virtual void SetCorrectionTime(const double& time) = 0;
    /// A second time of the calibration, carried but used by no conversion.
    virtual double GetVormTime() const = 0;
    virtual void SetVormTime(const double& time) = 0;
    /// Derives the coefficients for the current parent mass. No setter runs it: the owner calls it
    /// after the values are in place.
    virtual void PrepareForParentMass() = 0;

protected:
    ICalibrationPolynomialVorm() = default;
    ICalibrationPolynomialVorm(const ICalibrationPolynomialVorm&) = default;
    ICalibrationPolynomialVorm& operator=(const ICalibrationPolynomialVorm&) = default;
};

}  // namespace calibration
}  // namespace qorv
