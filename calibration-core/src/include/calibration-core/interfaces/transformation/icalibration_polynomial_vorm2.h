#pragma once
// The polynomial of the Vorm2 transformator: prototype polynomials (each determined at its own
// parent mass), a global mass-correction polynomial and the constant term as a polynomial in the
// square root of the parent mass. PrepareForParentMass (of ICalibrationPolynomialVorm) derives from
// them the Vorm2 polynomial and the scaled global polynomial for the measured parent mass. The
// operations are declared in their slot order; none of the setters prepares.

#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_simple.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm.h"

namespace qorv {
namespace calibration {

class ICalibrationPolynomialVorm2;
using ICalibrationPolynomialVorm2Ptr = std::shared_ptr<ICalibrationPolynomialVorm2>;

class ICalibrationPolynomialVorm2 : public virtual ICalibrationPolynomialVorm {
public:
    /// The prototypes, shared (not cloned).
    virtual const std::vector<ICalibrationPolynomialSimplePtr>& GetParentPolynomials() const = 0;
    virtual void SetParentPolynomials(const std::vector<ICalibrationPolynomialSimplePtr>& polynomials) = 0;
    /// The unscaled global polynomial, shared (not cloned).
    virtual ICalibrationPolynomialSimplePtr GetGlobalPolynomial() const = 0;
    virtual void SetGlobalPolynomial(const ICalibrationPolynomialSimplePtr polynomial) = 0;
    virtual int GetInterpolationMode() const = 0;
    virtual void SetInterpolationMode(const int& mode) = 0;
    virtual double GetMeasuredParentMass() const = 0;
    virtual void SetMeasuredParentMass(const double& mass) = 0;
    /// The prepared polynomial: argument the square root of a fragment mass, value the corrected
    /// flight time. Shared, not cloned.
    virtual ICalibrationPolynomialSimplePtr GetVorm2Polynomial() const = 0;
    /// The global polynomial scaled to the measured parent mass. Shared, not cloned.
    virtual ICalibrationPolynomialSimplePtr GetMeasuredGlobalPolynomial() const = 0;
    virtual std::vector<double> GetVC0Coefficients() const = 0;
    virtual void SetVC0Coefficients(const std::vector<double>& coefficients) = 0;

    ~ICalibrationPolynomialVorm2() override = default;

protected:
    ICalibrationPolynomialVorm2() = default;
    ICalibrationPolynomialVorm2(const ICalibrationPolynomialVorm2&) = default;
    ICalibrationPolynomialVorm2& operator=(const ICalibrationPolynomialVorm2&) = default;
};

}  // namespace calibration
}  // namespace qorv
