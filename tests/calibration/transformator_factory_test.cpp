// The transformator factory: the family from the constants' types, the variant
// from their coefficients, the refusals, the routes not built yet, and the
// factory registered at load.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/legacycalibration/calib_polynomial.h"
#include "calibration-core/src/transformation/calibration_polynomial_simple.h"
#include "calibration-core/src/transformation/calibration_polynomial_vorm1.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/calibration_transformator_ondrexa.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2_cubic.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "omra/src/omrageneric/factory_registry.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;
namespace C = qorv::calibration::Constants;

namespace {

ICalibrationConstantsFunctionalPtr Tof1(double c2) {
    return C::CreateCalibrationConstantsFunctionalTOF1(0.0, 1000.0, c2);
}
ICalibrationConstantsFunctionalPtr Tof2(double c2, double c3, double c4) {
    return C::CreateCalibrationConstantsFunctionalTOF2(0.0, 1000.0, c2, c3, c4);
}
ICalibrationConstantsFunctionalPtr Trap(double c1, double c2) {
    return C::CreateCalibrationConstantsFunctionalOndrexa(10.0, c1, c2);
}
ICalibrationConstantsPhysicalPtr TofAxis() { return C::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0); }
ICalibrationConstantsPhysicalPtr TrapAxis() {
    return C::CreateCalibrationConstantsPhysicalOndrexa(10.0, 2.0);
}

// Physical constants of no family, without the linear axis view.
class BarePhysical : public virtual ICalibrationConstantsPhysical {
public:
    ICloneablePtr Clone() const override { return std::make_shared<BarePhysical>(); }
    bool IsEqual(ICalibrationConstantsPhysicalPtr) const override { return false; }
    void AdjustPhysicalConstants(double, double) override {}
    void AssimilateIndexOffset(double) override {}
    std::string ToString() const override { return "bare"; }
};

template <class Expected>
bool Is(const ICalibrationTransformatorPtr& t) {
    return t && typeid(*t) == typeid(Expected);
}

template <class Exception>
std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + typeid(e).name() + ": " + e.what();
    }
    return "no exception";
}

const std::string kTypesDiffer =
    "CalibrationTransformatorFactory::createTransformator: invalid calibration "
    "constants: types differ";
const std::string kTypeUnknown =
    "CalibrationTransformatorFactory::createTransformator: invalid "
    "transformator: type unknown";
const std::string kDecoratedTypeUnknown =
    "CalibrationTransformatorFactory::createDecoratedTransformator: invalid "
    "transformator: type unknown";

}  // namespace

TEST(TransformatorFactory, ChoosesFamilyAndVariantFromTheConstants) {
    const struct {
        const char* name;
        ICalibrationConstantsFunctionalPtr functional;
        ICalibrationConstantsPhysicalPtr physical;
        std::function<bool(const ICalibrationTransformatorPtr&)> expected;
    } rows[] = {
        {"TOF c2 = 0", Tof1(0.0), TofAxis(), Is<CalibrationTransformatorTOFLinear>},
        {"TOF c2 = 1e-300", Tof1(1e-300), TofAxis(), Is<CalibrationTransformatorTOFQuadratic>},
        {"TOF2 all 0", Tof2(0.0, 0.0, 0.0), TofAxis(), Is<CalibrationTransformatorTOF2Linear>},
        {"TOF2 c2 alone", Tof2(1e-6, 0.0, 0.0), TofAxis(), Is<CalibrationTransformatorTOF2Quadratic>},
        {"TOF2 c3 alone", Tof2(0.0, 1e-9, 0.0), TofAxis(), Is<CalibrationTransformatorTOF2Cubic>},
        {"TOF2 c4 alone", Tof2(0.0, 0.0, 0.5), TofAxis(), Is<CalibrationTransformatorTOF2Cubic>},
        {"Ondrexa c2 = 1e-9", Trap(1.0, 1e-9), TrapAxis(), Is<CalibrationTransformatorOndrexaLinear>},
        {"Ondrexa c2 = -1e-9", Trap(1.0, -1e-9), TrapAxis(), Is<CalibrationTransformatorOndrexaLinear>},
        {"Ondrexa c2 = 2e-9", Trap(1.0, 2e-9), TrapAxis(), Is<CalibrationTransformatorOndrexaQuadratic>},
        {"Ondrexa c1 < 0", Trap(-1.0, 0.0), TrapAxis(), Is<CalibrationTransformatorOndrexaQuadratic>},
        {"Ondrexa NaN", Trap(1.0, std::nan("")), TrapAxis(), Is<CalibrationTransformatorOndrexaQuadratic>},
        {"Linear", C::CreateCalibrationConstantsFunctionalLinear(),
         C::CreateCalibrationConstantsPhysicalLinear(), Is<CalibrationTransformatorLinear>},
        // The Linear family's axis is any physical constants with the linear
        // view.
        {"Linear on a TOF axis", C::CreateCalibrationConstantsFunctionalLinear(), TofAxis(),
         Is<CalibrationTransformatorLinear>},
    };
    const auto factory = CreateCalibrationTransformatorFactory();
    for (const auto& row : rows) {
        const auto t = factory->createTransformator(row.functional, row.physical);
        EXPECT_TRUE(row.expected(t)) << row.name << ": " << (t ? typeid(*t).name() : "empty");
        const auto decorated = t ? std::dynamic_pointer_cast<TransformatorFunctionalDegree>(t) : nullptr;
        EXPECT_TRUE(decorated) << row.name;
    }
}

TEST(TransformatorFactory, BuiltTransformatorsConvertWithTheGivenConstants) {
    const auto factory = CreateCalibrationTransformatorFactory();
    const auto trap = factory->createTransformator(
        C::CreateCalibrationConstantsFunctionalOndrexa(10.0, 2.0, 0.0), TrapAxis());
    EXPECT_EQ(trap->IndexToRaw(0), 5.0);
    EXPECT_EQ(trap->RawToMass(5.0), 20.0);
    const auto tof = factory->createTransformator(Tof1(0.0), TofAxis());
    const auto direct = std::make_shared<CalibrationTransformatorTOFLinear>(Tof1(0.0), TofAxis());
    EXPECT_EQ(tof->IndexToMass(1234), direct->IndexToMass(1234));
    EXPECT_TRUE(tof->IsEqual(direct));
}

TEST(TransformatorFactory, RefusesMismatchedAndUnknownConstants) {
    const auto factory = CreateCalibrationTransformatorFactory();
    const auto ftms = C::CreateCalibrationConstantsFunctionalFTMS04(1.0, 2.0);
    const struct {
        const char* name;
        ICalibrationConstantsFunctionalPtr functional;
        ICalibrationConstantsPhysicalPtr physical;
        std::string message;
    } rows[] = {
        {"TOF1 on an ion-trap axis", Tof1(0.0), TrapAxis(), kTypesDiffer},
        {"TOF2 on an ion-trap axis", Tof2(0.0, 0.0, 0.0), TrapAxis(), kTypesDiffer},
        {"Ondrexa on a TOF axis", Trap(1.0, 0.0), TofAxis(), kTypesDiffer},
        {"FTMS on a TOF axis", ftms, TofAxis(), kTypesDiffer},
        {"Linear on a bare axis", C::CreateCalibrationConstantsFunctionalLinear(),
         std::make_shared<BarePhysical>(), kTypesDiffer},
        {"no functional constants", nullptr, TofAxis(), kTypeUnknown},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MessageOf<std::invalid_argument>(
                      [&] { factory->createTransformator(row.functional, row.physical); }),
                  row.message)
            << row.name;
        // The three-argument decorated form builds through createTransformator
        // first.
        EXPECT_EQ(MessageOf<std::invalid_argument>(
                      [&] { factory->createDecoratedTransformator(row.functional, row.physical, nullptr); }),
                  row.message)
            << row.name;
    }
}

// Direct calls check both constants: a transformator without its family's axis
// could not convert.
TEST(TransformatorFactory, DirectFormsRefuseConstantsOfAnotherFamily) {
    const CalibrationTransformatorFactory factory;
    const std::string head = "qorv::calibration::Transformation::CalibrationTransformatorFactory::";
    const struct {
        std::function<void()> call;
        std::string message;
    } rows[] = {
        {[&] { factory.createTransformatorTof(Trap(1.0, 0.0), TofAxis()); },
         head + "createTransformatorTof: funcConsts is not of type "
                "ICalibrationConstantsFunctionalTOF1"},
        {[&] { factory.createTransformatorTof(Tof1(0.0), TrapAxis()); },
         head + "createTransformatorTof: physConsts is not of type "
                "ICalibrationConstantsPhysicalTOF"},
        {[&] { factory.createTransformatorTof2(Tof1(0.0), TofAxis()); },
         head + "createTransformatorTof2: funcConsts is not of type "
                "ICalibrationConstantsFunctionalTOF2"},
        {[&] { factory.createTransformatorTof2(Tof2(0.0, 0.0, 0.0), nullptr); },
         head + "createTransformatorTof2: physConsts is not of type "
                "ICalibrationConstantsPhysicalTOF"},
        {[&] { factory.createTransformatorTrap(Tof1(0.0), TrapAxis()); },
         head + "createTransformatorTrap: funcConsts is not of type "
                "ICalibrationConstantsFunctionalOndrexa"},
        {[&] { factory.createTransformatorTrap(Trap(1.0, 0.0), TofAxis()); },
         head + "createTransformatorTrap: physConsts is not of type "
                "ICalibrationConstantsPhysicalOndrexa"},
        {[&] { factory.createTransformatorLinear(Trap(1.0, 0.0), TrapAxis()); },
         head + "createTransformatorLinear: funcConsts is not of type "
                "ICalibrationConstantsFunctionalLinear"},
        {[&] {
             factory.createTransformatorLinear(C::CreateCalibrationConstantsFunctionalLinear(),
                                               std::make_shared<BarePhysical>());
         },
         head + "createTransformatorLinear: physConsts is not of type "
                "ICalibrationConstantsPhysicalLinear"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MessageOf<std::invalid_argument>(row.call), row.message);
    }
}

TEST(TransformatorFactory, DecoratedFormWrapsByThePolynomialsType) {
    const CalibrationTransformatorFactory factory;
    const auto hpcPolynomial = CreateCalibrationPolynomialHPC({0.5}, 0.0, 0.0, -1e6, 1e6);
    const auto hpc = std::dynamic_pointer_cast<ICalibrationTransformatorHPC>(
        factory.createDecoratedTransformator(Trap(1.0, 0.0), TrapAxis(), hpcPolynomial));
    ASSERT_TRUE(hpc);
    EXPECT_TRUE(Is<CalibrationTransformatorOndrexaLinear>(hpc->GetDecoratedTransformator()));
    EXPECT_TRUE(hpc->GetPolynomial()->IsEqual(hpcPolynomial));
    EXPECT_DOUBLE_EQ(hpc->RawToMass(10.0), hpc->GetDecoratedTransformator()->RawToMass(10.0) - 0.5);

    // Polynomials without a decorator of their own, and no polynomial at all.
    for (const ICalibrationPolynomialPtr& polynomial :
         {ICalibrationPolynomialPtr(), ICalibrationPolynomialPtr(CreateCalibrationPolynomialVorm1()),
          ICalibrationPolynomialPtr(CreateCalibrationPolynomialSimple())}) {
        EXPECT_EQ(MessageOf<std::invalid_argument>(
                      [&] { factory.createDecoratedTransformator(Trap(1.0, 0.0), TrapAxis(), polynomial); }),
                  kDecoratedTypeUnknown);
        EXPECT_EQ(MessageOf<std::invalid_argument>([&] {
                      factory.createDecoratedTransformator(MakeDefaultLinearTransformator(), polynomial);
                  }),
                  kDecoratedTypeUnknown);
    }
}

TEST(TransformatorFactory, RoutesNotBuiltYetSaySo) {
    const CalibrationTransformatorFactory factory;
    const std::vector<double> none;
    const qorv::nrxlegacy::CCalibPolynomial polynomial({1.0, 2.0}, 500.0, 0.0, 10.0);
    EXPECT_EQ(polynomial.GetCoefficients().size(), 2u);
    const struct {
        const char* operation;
        std::function<void()> call;
    } rows[] = {
        {"createTransformatorTrap", [&] { factory.createTransformatorTrap(0.0, 5.0); }},
        {"createTransformatorLinear", [&] { factory.createTransformatorLinear(0.0, 1.0); }},
        {"createTransformatorIcr",
         [&] { factory.createTransformatorIcr(1, 0, 0, false, 1.0, 1.0, 0.0, 1.0, 1.0); }},
        {"createTransformatorTof", [&] { factory.createTransformatorTof(0.0, 1.0, 0.0, 1000.0, 0.0); }},
        {"createTransformatorPsd",
         [&] {
             factory.createTransformatorPsd(0.0, 1.0, 0.0, 1000.0, 0.0, 1.0, 1.0, 1.0, 1.0, 0, 1, none, none);
         }},
        {"createTransformatorVorm",
         [&] {
             factory.createTransformatorVorm(0.0, 1.0, 0.0, 1000.0, 0.0, 1.0, 1.0, none, 1.0, 0.0, 1.0, 0, 1);
         }},
        {"createTransformatorVorm2",
         [&] {
             factory.createTransformatorVorm2(0.0, 1.0, 0.0, 1000.0, 0.0, {polynomial}, polynomial, none, 0,
                                              1.0, 1.0, 0, 0);
         }},
        {"createTransformatorVormHpc",
         [&] {
             factory.createTransformatorVormHpc(0.0, 1.0, 0.0, 1000.0, 0.0, 1.0, 1.0, none, 1.0, 0.0, 1.0, 0,
                                                1, none, 0.0, 0.0, 0.0, 1.0, true);
         }},
        {"createConstantsFunctionalIcr",
         [&] { factory.createConstantsFunctionalIcr(0, 0, 0, false, 0.0, 1.0, 1.0); }},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MessageOf<std::logic_error>(row.call),
                  std::string("CalibrationTransformatorFactory::") + row.operation + ": not available yet");
    }
}

TEST(TransformatorFactory, CloneAndCreators) {
    const auto factory = CreateCalibrationTransformatorFactory();
    const auto copy = std::dynamic_pointer_cast<ICalibrationTransformatorFactory>(factory->Clone());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, factory);
    EXPECT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorFactory>(copy));
    EXPECT_TRUE(
        Is<CalibrationTransformatorOndrexaQuadratic>(copy->createTransformator(Trap(1.0, 1.0), TrapAxis())));

    const auto tof = CreateFunctionalConstantsTOF1(1.0, 2.0, 3.0);
    EXPECT_EQ(tof->GetC0(), 1.0);
    EXPECT_EQ(tof->GetC1(), 2.0);
    EXPECT_EQ(tof->GetC2(), 3.0);
    EXPECT_EQ(tof->GetCalibMode(), -1);
    EXPECT_TRUE(Is<CalibrationTransformatorOndrexaLinear>(
        CreateCalibrationTransformatorOndrexaLinear(Trap(1.0, 0.5), TrapAxis())));
    EXPECT_TRUE(Is<CalibrationTransformatorOndrexaQuadratic>(
        CreateCalibrationTransformatorOndrexaQuadratic(Trap(1.0, 0.0), TrapAxis())));
    EXPECT_TRUE(Is<CalibrationTransformatorLinear>(CreateCalibrationTransformatorLinear(
        C::CreateCalibrationConstantsFunctionalLinear(), C::CreateCalibrationConstantsPhysicalLinear())));
}

TEST(TransformatorFactory, RegisteredAtLoadWithTheDataAccessCore) {
    const auto factory = QORV::OMRA::GetCompatibilityTransformatorSerializationFactory();
    ASSERT_TRUE(factory);
    EXPECT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorFactory>(factory));
    const auto trap = factory->createTransformator(
        C::CreateCalibrationConstantsFunctionalOndrexa(10.0, 2.0, 0.0), TrapAxis());
    EXPECT_TRUE(Is<CalibrationTransformatorOndrexaLinear>(trap));
    EXPECT_EQ(trap->RawToMass(5.0), 20.0);
    EXPECT_TRUE(
        Is<CalibrationTransformatorTOF2Cubic>(factory->createTransformator(Tof2(0.0, 0.0, 1.0), TofAxis())));
}
