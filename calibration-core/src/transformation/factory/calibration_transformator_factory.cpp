#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "calibration-core/src/constants/calibration_constants_creation.h"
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
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/calibration_transformator_ondrexa.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2_cubic.h"
#include "calibration-core/src/transformation/ftms/calibration_transformator_ftms04.h"
#include "calibration-core/src/transformation/ftms/calibration_transformator_ftms15.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "calibration-core/src/transformation/temperaturecompensation/calibration_temperature_compensator.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

const char* const kQualifiedName = "qorv::calibration::Transformation::CalibrationTransformatorFactory::";

[[noreturn]] void Refuse(const std::string& text) { QORV_THROW_WITH_TRACE(std::invalid_argument(text)); }

// The routes whose transformators or constants are built by later work.
[[noreturn]] void NotAvailableYet(const char* operation) {
    QORV_THROW_WITH_TRACE(std::logic_error(std::string("CalibrationTransformatorFactory::") + operation +
                                           ": not available yet"));
}

// The functional constants as the family's interface, or the refusal naming it.
template <class Functional>
std::shared_ptr<Functional> RequireFunctional(const ICalibrationConstantsFunctionalPtr& functional,
                                              const char* operation, const char* interfaceName) {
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
    if (!std::dynamic_pointer_cast<Physical>(physical)) {
        Refuse(std::string(kQualifiedName) + operation + ": physConsts is not of type " + interfaceName);
    }
}

}  // namespace

ICloneablePtr CalibrationTransformatorFactory::Clone() const {
    return std::make_shared<CalibrationTransformatorFactory>(*this);
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createDecoratedTransformator(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical,
    ICalibrationPolynomialPtr polynomial) const {
    return createDecoratedTransformator(createTransformator(std::move(functional), std::move(physical)),
                                        std::move(polynomial));
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createDecoratedTransformator(
    ICalibrationTransformatorPtr transformator, ICalibrationPolynomialPtr polynomial) const {
    if (auto hpc = std::dynamic_pointer_cast<ICalibrationPolynomialHPC>(polynomial)) {
        return CreateCalibrationTransformatorHPC(std::move(transformator), std::move(hpc));
    }
    // The PSD decorator joins here with its polynomial; no other type has one.
    Refuse(
        "CalibrationTransformatorFactory::createDecoratedTransformator: "
        "invalid transformator: type unknown");
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformator(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const {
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
    Refuse(
        "CalibrationTransformatorFactory::createTransformator: invalid "
        "transformator: type unknown");
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorTof(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const {
    const auto tof = RequireFunctional<ICalibrationConstantsFunctionalTOF1>(
        functional, "createTransformatorTof", "ICalibrationConstantsFunctionalTOF1");
    RequirePhysical<ICalibrationConstantsPhysicalTOF>(physical, "createTransformatorTof",
                                                      "ICalibrationConstantsPhysicalTOF");
    if (tof->GetC2() == 0.0) {
        return std::make_shared<CalibrationTransformatorTOFLinear>(std::move(functional),
                                                                   std::move(physical));
    }
    return std::make_shared<CalibrationTransformatorTOFQuadratic>(std::move(functional), std::move(physical));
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
        return std::make_shared<CalibrationTransformatorTOF2Cubic>(std::move(functional),
                                                                   std::move(physical));
    }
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
        return CreateCalibrationTransformatorOndrexaLinear(std::move(functional), std::move(physical));
    }
    return CreateCalibrationTransformatorOndrexaQuadratic(std::move(functional), std::move(physical));
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorLinear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const {
    RequireFunctional<ICalibrationConstantsFunctionalLinear>(functional, "createTransformatorLinear",
                                                             "ICalibrationConstantsFunctionalLinear");
    RequirePhysical<ICalibrationConstantsPhysicalLinear>(physical, "createTransformatorLinear",
                                                         "ICalibrationConstantsPhysicalLinear");
    return CreateCalibrationTransformatorLinear(std::move(functional), std::move(physical));
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorIcr(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) const {
    const auto ftms = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalFTMS>(functional);
    if (!ftms) {
        Refuse(std::string(kQualifiedName) +
               "createTransformatorIcr: expected ICalibrationConstantsFunctionalFTMS");
    }
    const std::int32_t mode = ftms->GetCalibMode();
    // Compared unsigned, so that negative modes are out of range too.
    if (static_cast<std::uint32_t>(mode) > 6u) {
        QORV_THROW_WITH_TRACE(std::runtime_error(
            "CalibrationTransformatorFactory::createTransformatorIcr: unknown ftms mode. Expected 0..6, but "
            "CalibMode = " +
            std::to_string(mode)));
    }
    switch (mode) {
        case 0:
        case 4:
            // Constants whose kind does not match their mode are refused rather than dropped: the
            // transformator could not convert without them.
            RequireFunctional<ICalibrationConstantsFunctionalFTMS04>(functional, "createTransformatorIcr",
                                                                     "ICalibrationConstantsFunctionalFTMS04");
            RequirePhysical<ICalibrationConstantsPhysicalFTMS>(physical, "createTransformatorIcr",
                                                               "ICalibrationConstantsPhysicalFTMS");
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
            Refuse(
                "CalibrationTransformatorFactory::createTransformatorIcr: mode 3 and 6 not supported [QX]");
    }
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorTrap(double, double) const {
    NotAvailableYet("createTransformatorTrap");
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorLinear(double,
                                                                                        double) const {
    NotAvailableYet("createTransformatorLinear");
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorIcr(
    std::int32_t, std::int32_t, std::int32_t, bool, double, double, double, double, double) const {
    NotAvailableYet("createTransformatorIcr");
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorTof(double, double, double,
                                                                                     double, double) const {
    NotAvailableYet("createTransformatorTof");
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorPsd(
    double, double, double, double, double, double, double, double, double, std::int32_t, std::int32_t,
    const std::vector<double>&, const std::vector<double>&) const {
    NotAvailableYet("createTransformatorPsd");
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorVorm(
    double, double, double, double, double, double, double, const std::vector<double>&, double, double,
    double, std::int32_t, std::int32_t) const {
    NotAvailableYet("createTransformatorVorm");
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorVorm2(
    double, double, double, double, double, const std::vector<nrxlegacy::CCalibPolynomial>&,
    const nrxlegacy::CCalibPolynomial&, const std::vector<double>&, std::int32_t, double, double,
    std::int32_t, std::int32_t) const {
    NotAvailableYet("createTransformatorVorm2");
}

ICalibrationTransformatorPtr CalibrationTransformatorFactory::createTransformatorVormHpc(
    double, double, double, double, double, double, double, const std::vector<double>&, double, double,
    double, std::int32_t, std::int32_t, const std::vector<double>&, double, double, double, double,
    bool) const {
    NotAvailableYet("createTransformatorVormHpc");
}

ICalibrationConstantsFunctionalPtr CalibrationTransformatorFactory::createConstantsFunctionalIcr(
    std::int32_t, std::int32_t, std::int32_t, bool, double, double, double) const {
    NotAvailableYet("createConstantsFunctionalIcr");
}

}  // namespace Transformation

ICalibrationTransformatorFactoryPtr CreateCalibrationTransformatorFactory() {
    return std::make_shared<Transformation::CalibrationTransformatorFactory>();
}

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

ICalibrationConstantsFunctionalTOF1Ptr CreateFunctionalConstantsTOF1(double c0, double c1, double c2) {
    return Constants::CreateCalibrationConstantsFunctionalTOF1(c0, c1, c2);
}

ICalibrationTemperatureCompensatorPtr CreateCalibrationTemperatureCompensator() {
    return std::make_shared<TemperatureCompensation::CalibrationTemperatureCompensator>();
}

}  // namespace calibration
}  // namespace qorv
