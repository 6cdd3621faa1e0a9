#pragma once
// Calibration polynomials: small value objects that carry the coefficients of a polynomial with
// the parent mass it belongs to and the range of its argument. Transformators that correct or
// replace the plain raw-to-mass formula (HPC, PSD, Vorm1, Vorm2) hold one and build their own
// function from its coefficients; nothing evaluates a polynomial through these interfaces.
//
// Every polynomial is owned by a shared pointer from its creation on (Clone and the creation
// functions hand them out so), which lets an operation reach a shared pointer to the object
// itself. Getters return copies; no accessor checks its argument.

#include <memory>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"

namespace qorv {
namespace calibration {

class ICalibrationPolynomial;
using ICalibrationPolynomialPtr = std::shared_ptr<ICalibrationPolynomial>;
using ICalibrationPolynomialConstPtr = std::shared_ptr<const ICalibrationPolynomial>;

class ICalibrationPolynomial : public virtual ICloneable,
                               public std::enable_shared_from_this<ICalibrationPolynomial> {
public:
    virtual double GetParentMass() const = 0;
    virtual void SetParentMass(const double& mass) = 0;
    virtual double GetArgRangeMin() const = 0;
    virtual void SetArgRangeMin(const double& value) = 0;
    virtual double GetArgRangeMax() const = 0;
    virtual void SetArgRangeMax(const double& value) = 0;
    /// True when `other` is a polynomial of a comparable kind with equal values: doubles within the
    /// constants' relative tolerance, coefficients, integers and flags exactly. Each class says
    /// what it compares; an empty pointer is never equal.
    virtual bool IsEqual(ICalibrationPolynomialPtr other) const = 0;
    /// A copy of the coefficients, x^i at index i.
    virtual std::vector<double> GetCoefficients() const = 0;
    /// A multi-line text for logs and diagnostics.
    virtual std::string ToString() const = 0;

    ~ICalibrationPolynomial() override = default;

protected:
    ICalibrationPolynomial() = default;
    ICalibrationPolynomial(const ICalibrationPolynomial&) = default;
    ICalibrationPolynomial& operator=(const ICalibrationPolynomial&) = default;
};

}  // namespace calibration
}  // namespace qorv
