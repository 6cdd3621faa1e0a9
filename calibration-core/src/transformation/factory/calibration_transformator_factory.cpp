/*
 * Chooses the transformator class that fits a set of calibration constants and builds it. On the
 * general path the runtime type of the functional constants names the family, the physical
 * constants must belong to the same family, and the family's own method then picks the class from
 * the coefficients or, for FTMS, from the calibration mode. The overloads that take plain numbers
 * build the constants first; the PSD, Vorm and HPC ones also build a polynomial and wrap it around
 * a TOF transformator. Unfit constants and unsupported modes raise exceptions, which nothing here
 * catches. No method reads or changes a member of the factory, so calls do not depend on each
 * other.
 */
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/constants/calibration_constants_functional_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms04.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms1356.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ondrexa.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof2.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ftms.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ondrexa.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_tof.h"
#include "calibration-core/src/legacycalibration/calib_polynomial.h"
#include "calibration-core/src/transformation/calibration_polynomial_simple.h"
#include "calibration-core/src/transformation/calibration_polynomial_vorm1.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/calibration_transformator_ondrexa.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2_cubic.h"
#include "calibration-core/src/transformation/ftms/calibration_transformator_ftms04.h"
#include "calibration-core/src/transformation/ftms/calibration_transformator_ftms15.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "calibration-core/src/transformation/psd/calibration_polynomial_psd_fast.h"
#include "calibration-core/src/transformation/psd/calibration_transformator_psd.h"
#include "calibration-core/src/transformation/temperaturecompensation/calibration_temperature_compensator.h"
#include "calibration-core/src/transformation/vorm/calibration_polynomial_vorm2.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm1.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm2.h"
#include "calibration-core/src/utilities/calibration_utilities.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

// Prefix of the messages that are put together at run time. It is a plain pointer, so one side of
// the first `+` has to be a std::string.
const char* const kQualifiedName = "qorv::calibration::Transformation::CalibrationTransformatorFactory::";

// Being [[noreturn]], it may stand as the last statement of a function that returns a value, as in
// createDecoratedTransformator, and may end a switch case without a break.
[[noreturn]] void Refuse(const std::string& text) { QORV_THROW_WITH_TRACE(std::invalid_argument(text)); }

// The functional constants as the family's interface, or the refusal naming it.
template <class Functional>
std::shared_ptr<Functional> RequireFunctional(const ICalibrationConstantsFunctionalPtr& functional,
                                              const char* operation, const char* interfaceName) {
    // The cast result shares ownership with `functional`, so it stays valid after the caller has
    // moved `functional` on. A null pointer fails the cast too and gets the same refusal as
    // constants of a wrong type.
    auto family = std::dynamic_pointer_cast<Functional>(functional);
    if (!family) {
        Refuse(std::string(kQualifiedName) + operation + ": funcConsts is not of type " + interfaceName);
    }
    return family;
}

// The physical constants must belong to the family too: a transformator built
// without them could not convert anything.
template <class Physical>
void RequirePhysical(const ICalibrationConstantsPhysicalPtr& physical, const char* operation,
                     const char* interfaceName) {
    // Only the type matters here, so the cast result is dropped and the caller keeps passing on
    // its own pointer. Null physical constants are refused as well.
    if (!std::dynamic_pointer_cast<Physical>(physical)) {
        Refuse(std::string(kQualifiedName) + operation + ": physConsts is not of type " + interfaceName);
    }
}

// The TOF transformator of the constants' degree: linear without a quadratic term.
ICalibrationTransformatorPtr TofOfItsDegree(const ICalibrationConstantsFunctionalTOF1& tof,
                                            ICalibrationConstantsFunctionalPtr functional,
                                            ICalibrationConstantsPhysicalPtr physical) {
    // The comparison is exact: 0.0 and -0.0 give the linear class, while a c2 as small as 1e-30,
    // or a NaN, gives the quadratic one. `tof` must refer to the object that `functional` holds,
    // and c2 is read before that pointer is moved away.
    if (tof.GetC2() == 0.0) {
        return std::make_shared<CalibrationTransformatorTOFLinear>(std::move(functional),
                                                                   std::move(physical));
    }
    return std::make_shared<CalibrationTransformatorTOFQuadratic>(std::move(functional), std::move(physical));
}

}  // namespace

// Copies the factory itself; the transformators it has built are not involved.
ICloneablePtr CalibrationTransformatorFactory::Clone() const {
    return std::make_shared<CalibrationTransformatorFactory>(*this);
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createDecoratedTransformator(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical,
    ICalibrationPolynomialPtr polynomial) const {
    // The inner transformator is built first, so constants that do not fit are reported before a
    // polynomial of the wrong type is.
    return createDecoratedTransformator(createTransformator(std::move(functional), std::move(physical)),
                                        std::move(polynomial));
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createDecoratedTransformator(
    ICalibrationTransformatorPtr transformator, ICalibrationPolynomialPtr polynomial) const {
    // The decorator follows from the runtime type of the polynomial, with HPC tested before PSD. A
    // null polynomial matches neither and ends in the refusal below. The transformator is handed
    // on without a test of its own.
    if (auto hpc = std::dynamic_pointer_cast<ICalibrationPolynomialHPC>(polynomial)) {
        return CreateCalibrationTransformatorHPC(std::move(transformator), std::move(hpc));
    }
    if (auto psd = std::dynamic_pointer_cast<ICalibrationPolynomialPSD>(polynomial)) {
        return CreateCalibrationTransformatorPSD(std::move(transformator), std::move(psd));
    }
    // No other polynomial type has a decorator.
    Refuse(
        "CalibrationTransformatorFactory::createDecoratedTransformator: "
        "invalid transformator: type unknown");
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformator(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const {
    // Shared by the five family branches for physical constants that are null or of another
    // family. It leaves by an exception, so the statement after a failed test is not reached.
    const auto typesDiffer = [] {
        Refuse(
            "CalibrationTransformatorFactory::createTransformator: invalid "
            "calibration constants: types differ");
    };
    // TOF2 before TOF1: the order decides for constants that offer both views.
    if (std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF2>(functional)) {
        if (!std::dynamic_pointer_cast<ICalibrationConstantsPhysicalTOF>(physical)) typesDiffer();
        return createTransformatorTof2(std::move(functional), std::move(physical));
    }
    if (std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF1>(functional)) {
        if (!std::dynamic_pointer_cast<ICalibrationConstantsPhysicalTOF>(physical)) typesDiffer();
        return createTransformatorTof(std::move(functional), std::move(physical));
    }
    // The test is for the common FTMS interface only. Whether the constants are of the FTMS04 or
    // the FTMS1356 kind is settled in createTransformatorIcr, where the mode is known.
    if (std::dynamic_pointer_cast<ICalibrationConstantsFunctionalFTMS>(functional)) {
        if (!std::dynamic_pointer_cast<ICalibrationConstantsPhysicalFTMS>(physical)) typesDiffer();
        return createTransformatorIcr(std::move(functional), std::move(physical));
    }
    if (std::dynamic_pointer_cast<ICalibrationConstantsFunctionalOndrexa>(functional)) {
        if (!std::dynamic_pointer_cast<ICalibrationConstantsPhysicalOndrexa>(physical)) typesDiffer();
        return createTransformatorTrap(std::move(functional), std::move(physical));
    }
    if (std::dynamic_pointer_cast<ICalibrationConstantsFunctionalLinear>(functional)) {
        if (!std::dynamic_pointer_cast<ICalibrationConstantsPhysicalLinear>(physical)) typesDiffer();
        return createTransformatorLinear(std::move(functional), std::move(physical));
    }
    // Reached by functional constants of none of the five families and by a null pointer, since
    // each cast of null yields null.
    Refuse(
        "CalibrationTransformatorFactory::createTransformator: invalid "
        "transformator: type unknown");
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorTof(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const {
    // The method can also be called directly, without the dispatch in createTransformator, so it
    // checks both sets of constants again. Its message names the interface that was expected.
    const auto tof = RequireFunctional<ICalibrationConstantsFunctionalTOF1>(
        functional, "createTransformatorTof", "ICalibrationConstantsFunctionalTOF1");
    RequirePhysical<ICalibrationConstantsPhysicalTOF>(physical, "createTransformatorTof",
                                                      "ICalibrationConstantsPhysicalTOF");
    // `tof` is a pointer of its own, so dereferencing it in the same call that moves `functional`
    // is sound in whatever order the arguments are evaluated.
    return TofOfItsDegree(*tof, std::move(functional), std::move(physical));
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorTof2(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const {
    const auto tof2 = RequireFunctional<ICalibrationConstantsFunctionalTOF2>(
        functional, "createTransformatorTof2", "ICalibrationConstantsFunctionalTOF2");
    RequirePhysical<ICalibrationConstantsPhysicalTOF>(physical, "createTransformatorTof2",
                                                      "ICalibrationConstantsPhysicalTOF");
    // Exact comparisons: any coefficient that is not 0 (a NaN included) selects
    // the richer formula.
    if (!(tof2->GetShift() == 0.0) || !(tof2->GetC3() == 0.0)) {
        // A shift or a c3 is enough, whatever c2 is: shift 0, c2 0 and c3 1e-20 still select the
        // cubic class. This test has to come before the one on c2, or constants with both c2 and
        // c3 would get the quadratic class and lose their cubic term.
        return std::make_shared<CalibrationTransformatorTOF2Cubic>(std::move(functional),
                                                                   std::move(physical));
    }
    // Here shift and c3 are known to be 0, so c2 alone decides: c2 = 3 gives the quadratic class,
    // c2 = 0 falls through to the linear one.
    if (!(tof2->GetC2() == 0.0)) {
        return std::make_shared<CalibrationTransformatorTOF2Quadratic>(std::move(functional),
                                                                       std::move(physical));
    }
    return std::make_shared<CalibrationTransformatorTOF2Linear>(std::move(functional), std::move(physical));
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorTrap(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const {
    const auto trap = RequireFunctional<ICalibrationConstantsFunctionalOndrexa>(
        functional, "createTransformatorTrap", "ICalibrationConstantsFunctionalOndrexa");
    RequirePhysical<ICalibrationConstantsPhysicalOndrexa>(physical, "createTransformatorTrap",
                                                          "ICalibrationConstantsPhysicalOndrexa");
    // The quadratic term counts only beyond 1e-9 of the linear one; a NaN fails
    // the test.
    if (trap->GetLinearCoefficient() * 1e-9 >= std::abs(trap->GetQuadraticCoefficient())) {
        // With c1 = 2 the limit is 2e-9, so c2 = 1e-9 counts as linear and c2 = 1e-8 as quadratic.
        // When both are 0 the test holds and the result is linear. A negative c1 makes the left
        // side negative, so the quadratic class is taken even for c2 = 0.
        return CreateCalibrationTransformatorOndrexaLinear(std::move(functional), std::move(physical));
    }
    return CreateCalibrationTransformatorOndrexaQuadratic(std::move(functional), std::move(physical));
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorLinear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const {
    // Called for its check alone; the linear family has one class, so no coefficient has to be
    // read.
    RequireFunctional<ICalibrationConstantsFunctionalLinear>(functional, "createTransformatorLinear",
                                                             "ICalibrationConstantsFunctionalLinear");
    RequirePhysical<ICalibrationConstantsPhysicalLinear>(physical, "createTransformatorLinear",
                                                         "ICalibrationConstantsPhysicalLinear");
    return CreateCalibrationTransformatorLinear(std::move(functional), std::move(physical));
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorIcr(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const {
    // Cast by hand instead of through RequireFunctional, which gives this refusal a wording of its
    // own. The pointer is needed only to read the mode.
    const auto ftms = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalFTMS>(functional);
    if (!ftms) {
        Refuse(std::string(kQualifiedName) +
               "createTransformatorIcr: expected ICalibrationConstantsFunctionalFTMS");
    }
    // The mode comes from the functional constants. The mode that the physical constants carry is
    // not compared with it.
    const std::int32_t mode = ftms->GetCalibMode();
    // Compared unsigned, so that negative modes are out of range too.
    if (static_cast<std::uint32_t>(mode) > 6u) {
        // A mode of -1 becomes 4294967295 when compared unsigned and lands here just like 7. The
        // message prints the signed value. This is a std::runtime_error, while the known but
        // unsupported modes 2, 3 and 6 below raise std::invalid_argument, so callers can tell the
        // two apart.
        QORV_THROW_WITH_TRACE(std::runtime_error(
            "CalibrationTransformatorFactory::createTransformatorIcr: unknown ftms mode. Expected 0..6, but "
            "CalibMode = " +
            std::to_string(mode)));
    }
    // Modes 0 and 4 share the FTMS04 class, 1 and 5 the FTMS15 class. The remaining modes within
    // the range are refused, so each case either returns or throws and control cannot leave the
    // switch at its end.
    switch (mode) {
        case 0:
        case 4:
            // Constants whose kind does not match their mode are refused rather than dropped: the
            // transformator could not convert without them.
            RequireFunctional<ICalibrationConstantsFunctionalFTMS04>(functional, "createTransformatorIcr",
                                                                     "ICalibrationConstantsFunctionalFTMS04");
            RequirePhysical<ICalibrationConstantsPhysicalFTMS>(physical, "createTransformatorIcr",
                                                               "ICalibrationConstantsPhysicalFTMS");
            // The free creation functions hand their arguments straight to the constructor, so the
            // two checks above are the only type checks on this path.
            return CreateCalibrationTransformatorFTMS04(std::move(functional), std::move(physical));
        case 1:
        case 5:
            RequireFunctional<ICalibrationConstantsFunctionalFTMS1356>(
                functional, "createTransformatorIcr", "ICalibrationConstantsFunctionalFTMS1356");
            RequirePhysical<ICalibrationConstantsPhysicalFTMS>(physical, "createTransformatorIcr",
                                                               "ICalibrationConstantsPhysicalFTMS");
            return CreateCalibrationTransformatorFTMS15(std::move(functional), std::move(physical));
        case 2:
            Refuse("CalibrationTransformatorFactory::createTransformatorIcr: mode 2 not supported [QX]");
        default:
            // Only 3 and 6 can arrive here, because the range test has removed everything outside
            // 0..6 and the other modes have cases of their own.
            Refuse(
                "CalibrationTransformatorFactory::createTransformatorIcr: mode 3 and 6 not supported [QX]");
    }
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorTrap(double first,
                                                                                      double second) const {
    // c1 * 1e-9 >= |c2| always holds here: the result is the linear ion-trap transformator.
    return createTransformatorTrap(Constants::CreateCalibrationConstantsFunctionalOndrexa(0.0, 1.0, 0.0),
                                   Constants::CreateCalibrationConstantsPhysicalOndrexa(first, second));
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorLinear(double c0,
                                                                                        double c1) const {
    // Both sets of constants are made here and belong to the linear family, so the class is built
    // directly without the type checks of the general overload.
    return std::make_shared<CalibrationTransformatorLinear>(
        std::make_shared<Constants::CalibrationConstantsFunctionalLinear>(c0, c1),
        Constants::CreateCalibrationConstantsPhysicalLinear());
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorIcr(
    std::int32_t size, std::int32_t calibMode, std::int32_t ftmsRawMode, bool flag, double freqLow,
    double freqWidth, double x1, double x2, double x3) const {
    // This call judges the mode first. Mode 7 or -1 fails here with the message of
    // createConstantsFunctionalIcr, and so does mode 2. Modes 3 and 6 still get functional
    // constants and are refused only by the createTransformatorIcr call at the end.
    auto functional = createConstantsFunctionalIcr(size, calibMode, ftmsRawMode, flag, x1, x2, x3);
    const auto physical = Constants::CreateCalibrationConstantsPhysicalFTMS();
    physical->SetFreqLow(freqLow);
    physical->SetFreqWidth(freqWidth);
    physical->SetSize(size);
    // Calibration mode and raw mode are stored in the physical constants as well as the functional
    // ones. Both copies are filled from the same arguments and have to be changed together.
    physical->SetCalibMode(calibMode);
    physical->SetFtmsRawMode(ftmsRawMode);
    return createTransformatorIcr(std::move(functional), physical);
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorTof(double t1, double t2,
                                                                                     double c0, double c1,
                                                                                     double c2) const {
    // The constants made here are of the family already: the checks of the general path, two
    // cross casts for every spectrum a reader calibrates, are left out.
    auto functional = Constants::CreateCalibrationConstantsFunctionalTOF1(c0, c1, c2);
    // The reference is taken before the call because the order in which arguments are evaluated is
    // not fixed: `*functional` written beside `std::move(functional)` could dereference a pointer
    // that is already empty. The object lives on in the parameter of TofOfItsDegree, which reads
    // c2 before passing it further.
    const ICalibrationConstantsFunctionalTOF1& tof = *functional;
    return TofOfItsDegree(tof, std::move(functional),
                          Constants::CreateCalibrationConstantsPhysicalTOF(t1, t2));
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorPsd(
    double t1, double t2, double c0, double c1, double c2, double uRefFull, double uSegment,
    double parentMass, double calibrationMass, std::int32_t minArg, std::int32_t maxArg,
    const std::vector<double>& spcCoefficients, const std::vector<double>& ocpCoefficients) const {
    // The PSD transformator wraps a TOF transformator, which is linear or quadratic depending on
    // c2 as usual.
    auto inner = createTransformatorTof(t1, t2, c0, c1, c2);
    // Only the fast PSD polynomial is built here. The two argument bounds arrive as 32-bit
    // integers, which a double holds exactly, so the widening loses nothing.
    auto polynomial = std::make_shared<CalibrationPolynomialPSDFAST>(
        spcCoefficients, ocpCoefficients, uRefFull, uSegment, parentMass, calibrationMass,
        static_cast<double>(minArg), static_cast<double>(maxArg));
    return std::make_shared<CalibrationTransformatorPSD>(std::move(inner), std::move(polynomial));
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorVorm(
    double t1, double t2, double c0, double c1, double c2, double parentMass, double vormTime,
    const std::vector<double>& vormCoefficients, double calibrationParentMass, double timeMin, double timeMax,
    std::int32_t indexMin, std::int32_t indexMax) const {
    // Builds the TOF transformator first and then wraps it. The five leading arguments go to it
    // alone, the rest describes the polynomial.
    auto inner = createTransformatorTof(t1, t2, c0, c1, c2);
    const auto polynomial = CreateCalibrationPolynomialVorm1();
    if (!polynomial) {
        QORV_THROW_WITH_TRACE(std::runtime_error(
            "CalibrationTransformatorFactory::createTransformatorVorm: can't create vormPolynomial"));
    }
    polynomial->SetVormCoefficients(vormCoefficients);
    // The one pair timeMin and timeMax sets two ranges, the argument range here and the
    // calibration time range below. A change to one of them probably concerns both.
    polynomial->SetArgRangeMin(timeMin);
    polynomial->SetArgRangeMax(timeMax);
    polynomial->SetCalibrationParentMass(calibrationParentMass);
    polynomial->SetParentMass(parentMass);
    polynomial->SetVormTime(vormTime);
    // The correction time starts equal to the Vorm time, as it does in createTransformatorVorm2.
    polynomial->SetCorrectionTime(vormTime);
    polynomial->SetCalibTimeRangeMin(timeMin);
    polynomial->SetCalibTimeRangeMax(timeMax);
    polynomial->SetIndexRangeMin(indexMin);
    polynomial->SetIndexRangeMax(indexMax);
    // The index bounds count even when both are 0. createTransformatorVorm2 differs: there a pair
    // of zeros switches the bounds off.
    polynomial->SetIgnoreIndexBounds(false);
    return CreateCalibrationTransformatorVorm1(polynomial, inner);
}

namespace {
ICalibrationPolynomialSimplePtr SimpleOf(const nrxlegacy::CCalibPolynomial& record) {
    // Turns one legacy record into a simple polynomial, taking over its coefficients, its parent
    // mass and its argument range. It serves both the prototype records and the global one of a
    // Vorm2 calibration.
    return CreateCalibrationPolynomialSimple(record.GetCoefficients(), record.GetParentMass(),
                                             record.GetArgRangeMin(), record.GetArgRangeMax());
}
}  // namespace

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorVorm2(
    double t1, double t2, double c0, double c1, double c2,
    const std::vector<nrxlegacy::CCalibPolynomial>& parentPolynomials,
    const nrxlegacy::CCalibPolynomial& globalPolynomial, const std::vector<double>& vc0Coefficients,
    std::int32_t interpolationMode, double measuredParentMass, double vormTime, std::int32_t indexMin,
    std::int32_t indexMax) const {
    auto inner = createTransformatorTof(t1, t2, c0, c1, c2);
    const auto polynomial = CreateCalibrationPolynomialVorm2();
    if (!polynomial) {
        QORV_THROW_WITH_TRACE(std::runtime_error(
            "CalibrationTransformatorFactory::createTransformatorVorm2: can't create vorm2Polynomial"));
    }
    polynomial->SetVormTime(vormTime);
    polynomial->SetCorrectionTime(vormTime);
    polynomial->SetIndexRangeMin(indexMin);
    polynomial->SetIndexRangeMax(indexMax);
    // A pair of zeros stands for no bounds: 0 and 0 give true, while 0 and 5000 give false and
    // keep the range in force. One bound other than 0 is enough for that.
    polynomial->SetIgnoreIndexBounds(indexMin == 0 && indexMax == 0);
    std::vector<ICalibrationPolynomialSimplePtr> prototypes;
    prototypes.reserve(parentPolynomials.size());
    // The prototypes keep the order of the records, and an empty list gives an empty list of
    // prototypes.
    for (const auto& record : parentPolynomials) {
        prototypes.push_back(SimpleOf(record));
    }
    polynomial->SetParentPolynomials(prototypes);
    // The global record is converted in any case, even when there are no prototypes.
    polynomial->SetGlobalPolynomial(SimpleOf(globalPolynomial));
    polynomial->SetInterpolationMode(interpolationMode);
    polynomial->SetMeasuredParentMass(measuredParentMass);
    polynomial->SetVC0Coefficients(vc0Coefficients);
    return CreateCalibrationTransformatorVorm2(polynomial, inner);
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorVormHpc(
    double t1, double t2, double c0, double c1, double c2, double parentMass, double vormTime,
    const std::vector<double>& vormCoefficients, double calibrationParentMass, double timeMin, double timeMax,
    std::int32_t indexMin, std::int32_t indexMax, const std::vector<double>& hpcCoefficients, double hpcC0,
    double hpcC2, double minMass, double maxMass, bool use) const {
    // Builds the complete Vorm transformator, TOF part included, so that the HPC correction
    // becomes the outer layer when one has to be added below.
    auto vorm = createTransformatorVorm(t1, t2, c0, c1, c2, parentMass, vormTime, vormCoefficients,
                                        calibrationParentMass, timeMin, timeMax, indexMin, indexMax);
    auto polynomial = CreateCalibrationPolynomialHPC(hpcCoefficients, hpcC0, hpcC2, minMass, maxMass);
    const Utilities::CalibrationUtilities utilities;
    // The lookup has to come before `vorm` is moved into a new decorator. If it finds an HPC
    // transformator, that one gets the new polynomial, so no second HPC layer is stacked on top.
    ICalibrationTransformatorHPCPtr hpc = utilities.GetHPCTransformator(vorm);
    if (hpc) {
        hpc->SetPolynomial(std::move(polynomial));
    } else {
        // The creation function's result is cast to the HPC interface because SetUse is called
        // through it below.
        hpc = std::dynamic_pointer_cast<ICalibrationTransformatorHPC>(
            CreateCalibrationTransformatorHPC(std::move(vorm), std::move(polynomial)));
    }
    // Set after both branches, so that the flag also applies to an HPC transformator that was
    // found and not newly made.
    hpc->SetUse(use);
    return hpc;
}

// The first parameter, the size, has no name because the functional constants do not hold it;
// createTransformatorIcr stores it in the physical ones.
ICalibrationConstantsFunctionalPtr CalibrationTransformatorFactory::createConstantsFunctionalIcr(
    std::int32_t, std::int32_t mode, std::int32_t ftmsRawMode, bool flag, double x1, double x2,
    double x3) const {
    // Compared unsigned, so that negative modes are out of range too.
    if (static_cast<std::uint32_t>(mode) > 6u) {
        QORV_THROW_WITH_TRACE(std::runtime_error("unknown icr mode in serialization"));
    }
    // The base interface lets both kinds share the two setters at the end. Each case that does not
    // throw assigns it, so it is not null there.
    std::shared_ptr<ICalibrationConstantsFunctionalFTMS> functional;
    switch (mode) {
        case 0:
        case 4:
            // Only x2 and x3 enter the FTMS04 constants; for modes 0 and 4 the values of x1 and
            // `flag` have no effect.
            functional = Constants::CreateCalibrationConstantsFunctionalFTMS04(x2, x3);
            break;
        case 2:
            Refuse(
                "CalibrationTransformatorFactory::createConstantsFunctionalIcr: mode 2 not supported [QX]");
        // Takes modes 1, 3, 5 and 6, the ones the FTMS1356 kind is named after. The quadratic flag
        // exists only on this interface, so it is set before the pointer is stored as the common
        // base.
        default: {
            const auto ftms1356 = Constants::CreateCalibrationConstantsFunctionalFTMS1356(x1, x2, x3, mode);
            ftms1356->SetQuadraticFlag(flag);
            functional = ftms1356;
            break;
        }
    }
    // Needed above all for FTMS04, whose creation call does not receive the mode: without it mode
    // 4 could not be told from mode 0. createTransformatorIcr later reads the mode back through
    // GetCalibMode to choose the class.
    functional->SetCalibMode(mode);
    functional->SetFtmsRawMode(ftmsRawMode);
    return functional;
}

}  // namespace Transformation

// Each call makes a new factory, so callers do not share one through this function.
ICalibrationTransformatorFactoryPtr CreateCalibrationTransformatorFactory() {
    return std::make_shared<Transformation::CalibrationTransformatorFactory>();
}

// This and the creation functions after it choose nothing and check no types. A caller that has
// not come through the factory must itself supply constants of the right family and degree.
ICalibrationTransformatorPtr CreateCalibrationTransformatorOndrexaLinear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) {
    return std::make_shared<Transformation::CalibrationTransformatorOndrexaLinear>(std::move(functional),
                                                                                   std::move(physical));
}

ICalibrationTransformatorPtr CreateCalibrationTransformatorOndrexaQuadratic(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) {
    return std::make_shared<Transformation::CalibrationTransformatorOndrexaQuadratic>(std::move(functional),
                                                                                      std::move(physical));
}

ICalibrationTransformatorPtr CreateCalibrationTransformatorFTMS04(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) {
    return std::make_shared<Transformation::CalibrationTransformatorFTMS04>(std::move(functional),
                                                                            std::move(physical));
}

ICalibrationTransformatorPtr CreateCalibrationTransformatorFTMS15(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) {
    return std::make_shared<Transformation::CalibrationTransformatorFTMS15>(std::move(functional),
                                                                            std::move(physical));
}

ICalibrationTransformatorPtr CreateCalibrationTransformatorLinear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) {
    return std::make_shared<Transformation::CalibrationTransformatorLinear>(std::move(functional),
                                                                            std::move(physical));
}

// The transformator comes first and the polynomial second. CCOConversionUtil has a function of the
// same name that takes them the other way round.
ICalibrationTransformatorPtr CreateCalibrationTransformatorPSD(ICalibrationTransformatorPtr transformator,
                                                               ICalibrationPolynomialPSDPtr polynomial) {
    return std::make_shared<Transformation::CalibrationTransformatorPSD>(std::move(transformator),
                                                                         std::move(polynomial));
}

ICalibrationConstantsFunctionalTOF1Ptr CreateFunctionalConstantsTOF1(double c0, double c1, double c2) {
    return Constants::CreateCalibrationConstantsFunctionalTOF1(c0, c1, c2);
}

ICalibrationTemperatureCompensatorPtr CreateCalibrationTemperatureCompensator() {
    return std::make_shared<TemperatureCompensation::CalibrationTemperatureCompensator>();
}

}  // namespace calibration
}  // namespace qorv
