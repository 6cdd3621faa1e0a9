#pragma once
// The polynomial of the Vorm1 transformator: the calibration polynomial ("Vorm coefficients",
// valid at the calibration parent mass) and the prepared polynomial (the coefficients of the
// simple interface, valid at the parent mass, written by PrepareForParentMass). The argument
// range of the root interface and the calibrated time range are the same two values.

#include <cstdint>
#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm.h"

namespace qorv {
namespace calibration {

class ICalibrationPolynomialVorm1;
using ICalibrationPolynomialVorm1Ptr = std::shared_ptr<ICalibrationPolynomialVorm1>;
using ICalibrationPolynomialVorm1ConstPtr = std::shared_ptr<const ICalibrationPolynomialVorm1>;

class ICalibrationPolynomialVorm1 : public virtual ICalibrationPolynomialVorm {
public:
    /// The number of prepared coefficients.
    virtual std::uint32_t GetCoefficientCount() const = 0;
    virtual std::vector<double> GetVormCoefficients() const = 0;
    virtual void SetVormCoefficients(const std::vector<double>& coefficients) = 0;
    virtual double GetCalibrationParentMass() const = 0;
    virtual void SetCalibrationParentMass(const double& mass) = 0;
    virtual double GetCalibTimeRangeMin() const = 0;
    virtual void SetCalibTimeRangeMin(const double& time) = 0;
    virtual double GetCalibTimeRangeMax() const = 0;
    virtual void SetCalibTimeRangeMax(const double& time) = 0;

protected:
    ICalibrationPolynomialVorm1() = default;
    ICalibrationPolynomialVorm1(const ICalibrationPolynomialVorm1&) = default;
    ICalibrationPolynomialVorm1& operator=(const ICalibrationPolynomialVorm1&) = default;
};

}  // namespace calibration
}  // namespace qorv
