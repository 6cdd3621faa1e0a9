#pragma once
// The HPC mass correction laid over another transformator: every mass that crosses the interface
// is a corrected ("precise") mass. Masses from the inner transformator are corrected on the way
// out; masses handed in are turned back into uncorrected masses before the inner one sees them.
// Raw values and indices pass unchanged.

#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_hpc.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_decorator.h"

namespace qorv {
namespace calibration {

class ICalibrationTransformatorHPC;
using ICalibrationTransformatorHPCPtr = std::shared_ptr<ICalibrationTransformatorHPC>;
using ICalibrationTransformatorHPCConstPtr = std::shared_ptr<const ICalibrationTransformatorHPC>;

class ICalibrationTransformatorHPC : public virtual ICalibrationTransformator,
                                     public virtual ICalibrationTransformatorDecorator {
public:
    /// A clone of the installed polynomial.
    virtual ICalibrationPolynomialHPCPtr GetPolynomial() const = 0;
    /// Installs a clone of `polynomial` (which must not be empty) and rebuilds the correction; a
    /// polynomial without coefficients leaves the previous correction in force.
    virtual void SetPolynomial(ICalibrationPolynomialHPCPtr polynomial) = 0;
    /// The correction is applied only while the flag is true.
    virtual bool GetUse() const = 0;
    virtual void SetUse(const bool& use) = 0;
    /// The smallest half-width, in mass units, of the window in which a mass is inverted.
    virtual double GetSearchWidth() const = 0;
    virtual void SetSearchWidth(const double& width) = 0;
    /// The uncorrected mass of a precise mass.
    virtual double PreciseMassToMass(double preciseMass) const = 0;
    /// The precise mass of an uncorrected mass; std::logic_error when the correction cannot be
    /// inverted around it.
    virtual double MassToPreciseMass(double mass) const = 0;
    /// Element by element; `source` and `destination` may be the same vector.
    virtual void PreciseMassesToMasses(const std::vector<double>& source,
                                       std::vector<double>& destination) const = 0;
    virtual void MassesToPreciseMasses(const std::vector<double>& source,
                                       std::vector<double>& destination) const = 0;

protected:
    ICalibrationTransformatorHPC() = default;
    ICalibrationTransformatorHPC(const ICalibrationTransformatorHPC&) = default;
    ICalibrationTransformatorHPC& operator=(const ICalibrationTransformatorHPC&) = default;
};

}  // namespace calibration
}  // namespace qorv
