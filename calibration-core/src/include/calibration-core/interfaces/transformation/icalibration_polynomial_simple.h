#pragma once
// A plain coefficient polynomial (the prototype, global and result polynomials of the Vorm2
// calibration), and the base of the tandem-TOF polynomials.

#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial.h"

namespace qorv {
namespace calibration {

class ICalibrationPolynomialSimple;
using ICalibrationPolynomialSimplePtr = std::shared_ptr<ICalibrationPolynomialSimple>;
using ICalibrationPolynomialSimpleConstPtr = std::shared_ptr<const ICalibrationPolynomialSimple>;

class ICalibrationPolynomialSimple : public virtual ICalibrationPolynomial {
public:
    /// Replaces the coefficient vector (for a tandem-TOF polynomial: the prepared coefficients).
    virtual void SetCoefficients(const std::vector<double>& coefficients) = 0;

protected:
    ICalibrationPolynomialSimple() = default;
    ICalibrationPolynomialSimple(const ICalibrationPolynomialSimple&) = default;
    ICalibrationPolynomialSimple& operator=(const ICalibrationPolynomialSimple&) = default;
};

}  // namespace calibration
}  // namespace qorv
