#pragma once
// The factory that builds calibration transformators: from functional and
// physical constants (the family found from their dynamic types, the variant
// from the coefficients), around a calibration polynomial (a decorator chosen
// by the polynomial's type), or from the plain numbers of older stored records.
// The operations are declared in their slot order; all are const, and a factory
// has no state, so one factory may build on several threads at once.
//
// The data-access core only stores and hands out this factory; the operations
// are declared here so that its users need nothing of the calibration library
// but the interface.

#include <cstdint>
#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"
#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace qorv {
namespace nrxlegacy {
class CCalibPolynomial;
}  // namespace nrxlegacy

namespace calibration {

class ICalibrationPolynomial;
using ICalibrationPolynomialPtr = std::shared_ptr<ICalibrationPolynomial>;

class ICalibrationTransformatorFactory;
using ICalibrationTransformatorFactoryPtr = std::shared_ptr<ICalibrationTransformatorFactory>;

class ICalibrationTransformatorFactory : public virtual ICloneable {
public:
    /// createTransformator (functional, physical) wrapped in the decorator the
    /// polynomial's type calls for.
    virtual ICalibrationTransformatorPtr createDecoratedTransformator(
        ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical,
        ICalibrationPolynomialPtr polynomial) const = 0;
    /// The transformator of the constants' family (TOF2, TOF1, FTMS, Ondrexa,
    /// Linear, tested in this order); std::invalid_argument for mismatched or
    /// unknown constants.
    virtual ICalibrationTransformatorPtr createTransformator(
        ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const = 0;
    /// Ion trap from its physical constants (first, second), with c0 = 0 and c1
    /// = 1.
    virtual ICalibrationTransformatorPtr createTransformatorTrap(double first, double second) const = 0;
    virtual ICalibrationTransformatorPtr createTransformatorLinear(double c0, double c1) const = 0;
    virtual ICalibrationTransformatorPtr createTransformatorIcr(std::int32_t size, std::int32_t calibMode,
                                                                std::int32_t ftmsRawMode, bool flag,
                                                                double freqLow, double freqWidth, double x1,
                                                                double x2, double x3) const = 0;
    virtual ICalibrationTransformatorPtr createTransformatorTof(
        ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const = 0;
    /// The TOF numbers: t1, t2 for the physical constants, c0, c1, c2 for the
    /// functional ones.
    virtual ICalibrationTransformatorPtr createTransformatorTof(double t1, double t2, double c0, double c1,
                                                                double c2) const = 0;
    virtual ICalibrationTransformatorPtr createTransformatorTof2(
        ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const = 0;
    virtual ICalibrationTransformatorPtr createTransformatorPsd(
        double t1, double t2, double c0, double c1, double c2, double uRefFull, double uSegment,
        double parentMass, double calibrationMass, std::int32_t minArg, std::int32_t maxArg,
        const std::vector<double>& spcCoefficients, const std::vector<double>& ocpCoefficients) const = 0;
    virtual ICalibrationTransformatorPtr createTransformatorVorm(
        double t1, double t2, double c0, double c1, double c2, double parentMass, double vormTime,
        const std::vector<double>& vormCoefficients, double calibrationParentMass, double timeMin,
        double timeMax, std::int32_t lowerIndexBound, std::int32_t upperIndexBound) const = 0;
    virtual ICalibrationTransformatorPtr createTransformatorVorm2(
        double t1, double t2, double c0, double c1, double c2,
        const std::vector<nrxlegacy::CCalibPolynomial>& parentPolynomials,
        const nrxlegacy::CCalibPolynomial& globalPolynomial, const std::vector<double>& vc0Coefficients,
        std::int32_t interpolationMode, double measuredParentMass, double vormTime,
        std::int32_t lowerIndexBound, std::int32_t upperIndexBound) const = 0;
    virtual ICalibrationTransformatorPtr createTransformatorVormHpc(
        double t1, double t2, double c0, double c1, double c2, double parentMass, double vormTime,
        const std::vector<double>& vormCoefficients, double calibrationParentMass, double timeMin,
        double timeMax, std::int32_t lowerIndexBound, std::int32_t upperIndexBound,
        const std::vector<double>& hpcCoefficients, double hpcC0, double hpcC2, double minMass,
        double maxMass, bool use) const = 0;

    ~ICalibrationTransformatorFactory() override = default;

protected:
    ICalibrationTransformatorFactory() = default;
    ICalibrationTransformatorFactory(const ICalibrationTransformatorFactory&) = default;
    ICalibrationTransformatorFactory& operator=(const ICalibrationTransformatorFactory&) = default;
};

}  // namespace calibration
}  // namespace qorv
