#pragma once
// The PSD transformator: a decorator whose inner transformator gives apparent masses, which its PSD
// polynomial maps to masses. Raw and index conversions pass through; masses leaving the inner
// transformator are corrected, masses entering it are inverted first. The operations are declared
// in their slot order.

#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_psd.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_decorator.h"

namespace qorv {
namespace calibration {

class ICalibrationTransformatorPSD;
using ICalibrationTransformatorPSDPtr = std::shared_ptr<ICalibrationTransformatorPSD>;
using ICalibrationTransformatorPSDConstPtr = std::shared_ptr<const ICalibrationTransformatorPSD>;

class ICalibrationTransformatorPSD : public virtual ICalibrationTransformator,
                                     public virtual ICalibrationTransformatorDecorator {
public:
    /// The polynomial itself (shared, not copied).
    virtual ICalibrationPolynomialPSDPtr GetPolynomial() const = 0;
    /// Stores the polynomial as given (shared, not copied) and derives the coefficients, the
    /// apparent-mass range and its end slopes from it. An empty pointer raises
    /// std::invalid_argument.
    virtual void SetPolynomial(ICalibrationPolynomialPSDPtr polynomial) = 0;
    /// The polynomial's mode.
    virtual int GetPSDMode() const = 0;
    virtual double ApparentMassToMass(double apparentMass) const = 0;
    virtual double MassToApparentMass(double mass) const = 0;
    virtual void ApparentMassesToMasses(const std::vector<double>& apparentMasses,
                                        std::vector<double>& masses) const = 0;
    virtual void MassesToApparentMasses(const std::vector<double>& masses,
                                        std::vector<double>& apparentMasses) const = 0;

    ~ICalibrationTransformatorPSD() override = default;

protected:
    ICalibrationTransformatorPSD() = default;
    ICalibrationTransformatorPSD(const ICalibrationTransformatorPSD&) = default;
    ICalibrationTransformatorPSD& operator=(const ICalibrationTransformatorPSD&) = default;
};

}  // namespace calibration
}  // namespace qorv
