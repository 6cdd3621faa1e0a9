#pragma once
// The polynomial of the HPC mass correction: the correction delta(m) = sum coefficients[k] * m^k
// inside [minMass, maxMass], with two constants (c0, c2) that travel with it but take no part in
// the correction. The order is not stored: it is the number of coefficients minus one.

#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial.h"

namespace qorv {
namespace calibration {

class ICalibrationPolynomialHPC;
using ICalibrationPolynomialHPCPtr = std::shared_ptr<ICalibrationPolynomialHPC>;
using ICalibrationPolynomialHPCConstPtr = std::shared_ptr<const ICalibrationPolynomialHPC>;

class ICalibrationPolynomialHPC : public virtual ICalibrationPolynomial {
public:
    /// The coefficient count minus one; -1 without coefficients.
    virtual int GetOrder() const = 0;
    virtual double GetC0() const = 0;
    virtual void SetC0(const double& value) = 0;
    virtual double GetC2() const = 0;
    virtual void SetC2(const double& value) = 0;
    virtual double GetMinMass() const = 0;
    virtual void SetMinMass(const double& mass) = 0;
    virtual double GetMaxMass() const = 0;
    virtual void SetMaxMass(const double& mass) = 0;
    /// Replaces the whole coefficient vector, and so the order.
    virtual void SetCoefficients(const std::vector<double>& coefficients) = 0;

protected:
    ICalibrationPolynomialHPC() = default;
    ICalibrationPolynomialHPC(const ICalibrationPolynomialHPC&) = default;
    ICalibrationPolynomialHPC& operator=(const ICalibrationPolynomialHPC&) = default;
};

}  // namespace calibration
}  // namespace qorv
