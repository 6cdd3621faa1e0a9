#pragma once
// The transformators of the tandem-TOF technique (Vorm1, Vorm2): an underlying index/raw
// transformator and a calibration polynomial that maps a corrected flight time to a mass. The
// operations are declared in their slot order after those of ICalibrationTransformator.

#include <memory>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace qorv {
namespace calibration {

class ICalibrationTransformatorVorm;
using ICalibrationTransformatorVormPtr = std::shared_ptr<ICalibrationTransformatorVorm>;
using ICalibrationTransformatorVormConstPtr = std::shared_ptr<const ICalibrationTransformatorVorm>;

class ICalibrationTransformatorVorm : public virtual ICalibrationTransformator {
public:
    /// The held polynomial itself (shared, not cloned).
    virtual ICalibrationPolynomialVormPtr GetPolynomial() const = 0;
    /// Stores a prepared clone of the polynomial and rebuilds the conversion functions.
    virtual void SetPolynomial(const ICalibrationPolynomialVormPtr& polynomial) = 0;
    /// The parent mass of the spectrum and its reference (correction) time.
    virtual void setCurrentParentMass(double parentMass, double referenceTime) = 0;
    virtual double getCurrentParentMass() const = 0;
    virtual double getCurrentReferenceTime() const = 0;
    virtual void setInterpolationMode(int mode) = 0;
    virtual int getInterpolationMode() const = 0;

    ~ICalibrationTransformatorVorm() override = default;

protected:
    ICalibrationTransformatorVorm() = default;
    ICalibrationTransformatorVorm(const ICalibrationTransformatorVorm&) = default;
    ICalibrationTransformatorVorm& operator=(const ICalibrationTransformatorVorm&) = default;
};

}  // namespace calibration
}  // namespace qorv
