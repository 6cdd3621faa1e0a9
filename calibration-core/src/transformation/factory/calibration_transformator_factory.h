#pragma once
// The transformator factory and the creator functions of the calibration
// objects it builds.
//
// The forms taking plain numbers build the constants and polynomials and go
// through the constants forms; createDecoratedTransformator knows the HPC and
// PSD polynomials.

#include <cstdint>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_psd.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_temperature_compensator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// Stateless: every operation is a pure function of its arguments. The
/// constants it is given go unchanged to the transformator's constructor, which
/// takes its own copies.
class CalibrationTransformatorFactory : public virtual ICalibrationTransformatorFactory {
public:
    CalibrationTransformatorFactory() = default;
    CalibrationTransformatorFactory(const CalibrationTransformatorFactory&) = default;
    CalibrationTransformatorFactory& operator=(const CalibrationTransformatorFactory&) = default;

    ICloneablePtr Clone() const override;

    ICalibrationTransformatorPtr createDecoratedTransformator(
        ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical,
        ICalibrationPolynomialPtr polynomial) const override;
    ICalibrationTransformatorPtr createTransformator(
        ICalibrationConstantsFunctionalPtr functional,
        ICalibrationConstantsPhysicalPtr physical) const override;
    ICalibrationTransformatorPtr createTransformatorTrap(double first, double second) const override;
    ICalibrationTransformatorPtr createTransformatorLinear(double c0, double c1) const override;
    ICalibrationTransformatorPtr createTransformatorIcr(std::int32_t size, std::int32_t calibMode,
                                                        std::int32_t ftmsRawMode, bool flag, double freqLow,
                                                        double freqWidth, double x1, double x2,
                                                        double x3) const override;
    /// TOF linear when c2 is exactly 0, else TOF quadratic. Functional constants
    /// other than TOF1 or physical ones other than TOF raise
    /// std::invalid_argument.
    ICalibrationTransformatorPtr createTransformatorTof(
        ICalibrationConstantsFunctionalPtr functional,
        ICalibrationConstantsPhysicalPtr physical) const override;
    ICalibrationTransformatorPtr createTransformatorTof(double t1, double t2, double c0, double c1,
                                                        double c2) const override;
    /// TOF2 cubic when the mass shift c4 or c3 is not 0 (a NaN is not 0), else
    /// quadratic when c2 is not 0, else linear. Functional constants other than
    /// TOF2 or physical ones other than TOF raise std::invalid_argument.
    ICalibrationTransformatorPtr createTransformatorTof2(
        ICalibrationConstantsFunctionalPtr functional,
        ICalibrationConstantsPhysicalPtr physical) const override;
    ICalibrationTransformatorPtr createTransformatorPsd(
        double t1, double t2, double c0, double c1, double c2, double uRefFull, double uSegment,
        double parentMass, double calibrationMass, std::int32_t minArg, std::int32_t maxArg,
        const std::vector<double>& spcCoefficients,
        const std::vector<double>& ocpCoefficients) const override;
    ICalibrationTransformatorPtr createTransformatorVorm(double t1, double t2, double c0, double c1,
                                                         double c2, double parentMass, double vormTime,
                                                         const std::vector<double>& vormCoefficients,
                                                         double calibrationParentMass, double timeMin,
                                                         double timeMax, std::int32_t lowerIndexBound,
                                                         std::int32_t upperIndexBound) const override;
    ICalibrationTransformatorPtr createTransformatorVorm2(
        double t1, double t2, double c0, double c1, double c2,
        const std::vector<nrxlegacy::CCalibPolynomial>& parentPolynomials,
        const nrxlegacy::CCalibPolynomial& globalPolynomial, const std::vector<double>& vc0Coefficients,
        std::int32_t interpolationMode, double measuredParentMass, double vormTime,
        std::int32_t lowerIndexBound, std::int32_t upperIndexBound) const override;
    ICalibrationTransformatorPtr createTransformatorVormHpc(
        double t1, double t2, double c0, double c1, double c2, double parentMass, double vormTime,
        const std::vector<double>& vormCoefficients, double calibrationParentMass, double timeMin,
        double timeMax, std::int32_t lowerIndexBound, std::int32_t upperIndexBound,
        const std::vector<double>& hpcCoefficients, double hpcC0, double hpcC2, double minMass,
        double maxMass, bool use) const override;

    /// Ondrexa linear when c1 * 1e-9 >= |c2|, else quadratic (a NaN and a
    /// negative c1 included). Functional constants other than Ondrexa or physical
    /// ones other than Ondrexa raise std::invalid_argument.
    ICalibrationTransformatorPtr createTransformatorTrap(ICalibrationConstantsFunctionalPtr functional,
                                                         ICalibrationConstantsPhysicalPtr physical) const;
    /// Functional constants other than Linear or physical ones without the linear
    /// axis view raise std::invalid_argument.
    ICalibrationTransformatorPtr createTransformatorLinear(ICalibrationConstantsFunctionalPtr functional,
                                                           ICalibrationConstantsPhysicalPtr physical) const;
    /// FTMS04 for calibration modes 0 and 4, FTMS15 for 1 and 5. Functional constants other than FTMS,
    /// or constants whose kind does not match the mode, and modes 2, 3 and 6 raise
    /// std::invalid_argument; a mode outside 0..6 std::runtime_error.
    ICalibrationTransformatorPtr createTransformatorIcr(ICalibrationConstantsFunctionalPtr functional,
                                                        ICalibrationConstantsPhysicalPtr physical) const;
    /// The decorator that the polynomial's type calls for around the
    /// transformator; an empty polynomial or one of another type raises
    /// std::invalid_argument.
    ICalibrationTransformatorPtr createDecoratedTransformator(ICalibrationTransformatorPtr transformator,
                                                              ICalibrationPolynomialPtr polynomial) const;
    ICalibrationConstantsFunctionalPtr createConstantsFunctionalIcr(std::int32_t unused, std::int32_t mode,
                                                                    std::int32_t ftmsRawMode, bool flag,
                                                                    double x1, double x2, double x3) const;
};

}  // namespace Transformation

/// A new transformator factory.
ICalibrationTransformatorFactoryPtr CreateCalibrationTransformatorFactory();
ICalibrationTransformatorPtr CreateCalibrationTransformatorOndrexaLinear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical);
ICalibrationTransformatorPtr CreateCalibrationTransformatorOndrexaQuadratic(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical);
ICalibrationTransformatorPtr CreateCalibrationTransformatorLinear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical);
/// FTMS physical constants with fewer than two points raise std::invalid_argument.
ICalibrationTransformatorPtr CreateCalibrationTransformatorFTMS04(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical);
ICalibrationTransformatorPtr CreateCalibrationTransformatorFTMS15(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical);
/// A PSD transformator decorating `transformator` with `polynomial`, both shared with the caller; an
/// empty transformator or polynomial raises std::invalid_argument.
ICalibrationTransformatorPtr CreateCalibrationTransformatorPSD(ICalibrationTransformatorPtr transformator,
                                                               ICalibrationPolynomialPSDPtr polynomial);
/// TOF functional constants (calibration mode -1).
ICalibrationConstantsFunctionalTOF1Ptr CreateFunctionalConstantsTOF1(double c0, double c1, double c2);
/// A new, empty temperature compensator.
ICalibrationTemperatureCompensatorPtr CreateCalibrationTemperatureCompensator();

}  // namespace calibration
}  // namespace qorv
