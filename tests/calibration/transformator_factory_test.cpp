// The transformator factory: the family from the constants' types, the variant
// from their coefficients, the refusals, the forms that take plain numbers, and
// the factory registered at load.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms04.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms1356.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ftms.h"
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
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "calibration-core/src/transformation/psd/calibration_transformator_psd.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm1.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm2.h"
#include "omra/src/omrageneric/factory_registry.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;
namespace C = qorv::calibration::Constants;

namespace {

// c0 and c1 stay fixed, so c2 alone decides between the linear and the quadratic variant.
ICalibrationConstantsFunctionalPtr Tof1(double c2) {
    return C::CreateCalibrationConstantsFunctionalTOF1(0.0, 1000.0, c2);
}
// The three free coefficients decide the variant: a non-zero c3 or c4 leads to the cubic one, c2
// by itself to the quadratic one.
ICalibrationConstantsFunctionalPtr Tof2(double c2, double c3, double c4) {
    return C::CreateCalibrationConstantsFunctionalTOF2(0.0, 1000.0, c2, c3, c4);
}
// With c2 = 0 the mass is 10 + c1 * raw, so Trap(1.0, 0.0) turns raw 10 into mass 20.
ICalibrationConstantsFunctionalPtr Trap(double c1, double c2) {
    return C::CreateCalibrationConstantsFunctionalOndrexa(10.0, c1, c2);
}
ICalibrationConstantsPhysicalPtr TofAxis() { return C::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0); }
// On this axis index 0 lies at raw 10 / 2 = 5, which the conversion test below relies on.
ICalibrationConstantsPhysicalPtr TrapAxis() {
    return C::CreateCalibrationConstantsPhysicalOndrexa(10.0, 2.0);
}

// Physical constants of no family, without the linear axis view.
class BarePhysical : public virtual ICalibrationConstantsPhysical {
public:
    // The class has no state, so a new object is a full clone, the two adjusting methods have
    // nothing to do, and IsEqual can simply answer false. The tests need it just as an axis that
    // must be refused.
    ICloneablePtr Clone() const override { return std::make_shared<BarePhysical>(); }
    bool IsEqual(ICalibrationConstantsPhysicalPtr) const override { return false; }
    void AdjustPhysicalConstants(double, double) override {}
    void AssimilateIndexOffset(double) override {}
    std::string ToString() const override { return "bare"; }
};

// Compares the exact runtime type, where a dynamic cast would also accept a derived class. The
// null check comes first because an empty pointer must not be dereferenced; an empty result counts
// as a mismatch.
template <class Expected>
bool Is(const ICalibrationTransformatorPtr& t) {
    return t && typeid(*t) == typeid(Expected);
}

// The wanted type must be caught before std::exception, or the general handler would take it too.
// A different standard exception returns its type and text, so the comparison fails with a useful
// message instead of ending the test. Types derived from the wanted one also count as a match.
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

// Expected when the functional constants are of a known family but the axis does not suit them.
const std::string kTypesDiffer =
    "CalibrationTransformatorFactory::createTransformator: invalid calibration "
    "constants: types differ";
// Expected when the functional constants name no family at all, here a null pointer.
const std::string kTypeUnknown =
    "CalibrationTransformatorFactory::createTransformator: invalid "
    "transformator: type unknown";
// Expected when the inner transformator is fine but the polynomial, or the lack of one, selects no
// decorator.
const std::string kDecoratedTypeUnknown =
    "CalibrationTransformatorFactory::createDecoratedTransformator: invalid "
    "transformator: type unknown";

}  // namespace

// TOF and TOF2 compare with exact zero, so even c2 = 1e-300 makes TOF quadratic. Ondrexa has a
// tolerance: c2 of plus or minus 1e-9 still counts as linear, 2e-9 does not. A negative c1 forces
// its quadratic variant even with c2 = 0.
TEST(TransformatorFactory, ChoosesFamilyAndVariantFromTheConstants) {
    // The NaN row guards the direction of the comparison. NaN fails every ordered comparison, so a
    // check for "small enough" sends it to the quadratic variant, while a check for "too large"
    // would let it through as linear.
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
        // Uses EXPECT rather than ASSERT so that the remaining rows still run. The message guards
        // against an empty pointer, since typeid needs an object to look at.
        EXPECT_TRUE(row.expected(t)) << row.name << ": " << (t ? typeid(*t).name() : "empty");
        // Whatever family is chosen, the result must also offer TransformatorFunctionalDegree. An
        // empty t gives a null pointer here and fails this check as well.
        const auto decorated = t ? std::dynamic_pointer_cast<TransformatorFunctionalDegree>(t) : nullptr;
        EXPECT_TRUE(decorated) << row.name;
    }
}

TEST(TransformatorFactory, BuiltTransformatorsConvertWithTheGivenConstants) {
    const auto factory = CreateCalibrationTransformatorFactory();
    // Worked through: index 0 gives raw 10 / 2 = 5, and raw 5 gives mass 10 + 2 * 5 = 20. These
    // numbers are exact in binary, so plain equality is enough.
    const auto trap = factory->createTransformator(
        C::CreateCalibrationConstantsFunctionalOndrexa(10.0, 2.0, 0.0), TrapAxis());
    EXPECT_EQ(trap->IndexToRaw(0), 5.0);
    EXPECT_EQ(trap->RawToMass(5.0), 20.0);
    const auto tof = factory->createTransformator(Tof1(0.0), TofAxis());
    // Built from its own constants, not those of the factory's result, so IsEqual has to compare
    // values. Same class and same numbers must give the same mass to the last bit.
    const auto direct = std::make_shared<CalibrationTransformatorTOFLinear>(Tof1(0.0), TofAxis());
    EXPECT_EQ(tof->IndexToMass(1234), direct->IndexToMass(1234));
    EXPECT_TRUE(tof->IsEqual(direct));
}

// The functional constants pick the family, then the axis has to fit it. That is why a null
// functional pointer is reported as an unknown type even though its axis is valid.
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
        // MessageOf checks the exception type along with the text, so a change from
        // std::invalid_argument to another type fails here too.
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
    // The direct forms report the fully qualified method name, unlike the shorter prefix in
    // kTypesDiffer and kTypeUnknown.
    const std::string head = "qorv::calibration::Transformation::CalibrationTransformatorFactory::";
    // The rows spoil one argument at a time, so the message shows which one was checked. TOF1
    // constants are refused by the TOF2 form although both use the same axis type, and a null axis
    // is reported as one of the wrong type. The lambdas refer to the local factory and must run
    // within this test.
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
             // The functional constants are right here, so the refusal comes from the axis. What
             // counts is the linear view, which BarePhysical lacks; a TOF axis has it and is
             // accepted by the Linear family above.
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
    // A single coefficient of 0.5 gives a constant correction, and the wide limits keep the tested
    // mass of 20 well inside the polynomial's range.
    const auto hpcPolynomial = CreateCalibrationPolynomialHPC({0.5}, 0.0, 0.0, -1e6, 1e6);
    const auto hpc = std::dynamic_pointer_cast<ICalibrationTransformatorHPC>(
        factory.createDecoratedTransformator(Trap(1.0, 0.0), TrapAxis(), hpcPolynomial));
    ASSERT_TRUE(hpc);
    // The inner transformator is chosen by the same rule as without a polynomial: c1 = 1 and c2 =
    // 0 give the linear Ondrexa variant.
    EXPECT_TRUE(Is<CalibrationTransformatorOndrexaLinear>(hpc->GetDecoratedTransformator()));
    EXPECT_TRUE(hpc->GetPolynomial()->IsEqual(hpcPolynomial));
    // Worked through: raw 10 gives the inner mass 10 + 1 * 10 = 20, and the decorator subtracts
    // 0.5 to reach 19.5.
    EXPECT_DOUBLE_EQ(hpc->RawToMass(10.0), hpc->GetDecoratedTransformator()->RawToMass(10.0) - 0.5);

    // Polynomials without a decorator of their own, and no polynomial at all.
    for (const ICalibrationPolynomialPtr& polynomial :
         {ICalibrationPolynomialPtr(), ICalibrationPolynomialPtr(CreateCalibrationPolynomialVorm1()),
          ICalibrationPolynomialPtr(CreateCalibrationPolynomialSimple())}) {
        // The constants are valid, so building the inner transformator succeeds and the refusal
        // comes from the wrapping step. A null polynomial gets the same text as one of an
        // unsuitable type.
        EXPECT_EQ(MessageOf<std::invalid_argument>(
                      [&] { factory.createDecoratedTransformator(Trap(1.0, 0.0), TrapAxis(), polynomial); }),
                  kDecoratedTypeUnknown);
        // This overload receives a finished transformator and goes straight to the wrapping step,
        // which must refuse with the same text.
        EXPECT_EQ(MessageOf<std::invalid_argument>([&] {
                      factory.createDecoratedTransformator(MakeDefaultLinearTransformator(), polynomial);
                  }),
                  kDecoratedTypeUnknown);
    }
}

TEST(TransformatorFactory, NumberFormsBuildTheirFamilies) {
    const CalibrationTransformatorFactory factory;
    const std::vector<double> none;

    // Both numbers describe the axis; the form supplies the functional constants itself, and they
    // must lead to the linear variant.
    const auto trap = factory.createTransformatorTrap(0.0, 5.0);
    ASSERT_TRUE(Is<CalibrationTransformatorOndrexaLinear>(trap));
    // The transformator hands out its constants through the general interface, so a cast is needed
    // to read the family's own values. It yields null for another family, hence the assertion
    // before use.
    const auto trapAxis =
        std::dynamic_pointer_cast<ICalibrationConstantsPhysicalOndrexa>(trap->GetPhysicalConstants());
    ASSERT_TRUE(trapAxis);
    EXPECT_EQ(trapAxis->GetBeginRawMass(), 0.0);
    EXPECT_EQ(trapAxis->GetMeasurementsPerRawMass(), 5.0);

    // Here the two numbers are functional coefficients, not axis values as in the trap form above:
    // 3 comes back as c0 and 2 as c1.
    const auto linear = factory.createTransformatorLinear(3.0, 2.0);
    ASSERT_TRUE(Is<CalibrationTransformatorLinear>(linear));
    const auto linearConstants =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalLinear>(linear->GetFunctionalConstants());
    ASSERT_TRUE(linearConstants);
    EXPECT_EQ(linearConstants->GetC0(), 3.0);
    EXPECT_EQ(linearConstants->GetC1(), 2.0);

    // The last number is c2 and selects the variant by the same zero test as createTransformator:
    // 0.0 gives the linear one, 0.5 below the quadratic one.
    EXPECT_TRUE(
        Is<CalibrationTransformatorTOFLinear>(factory.createTransformatorTof(0.0, 1.0, 0.0, 1000.0, 0.0)));
    const auto quadratic = factory.createTransformatorTof(2.0, 1.0, 0.0, 1000.0, 0.5);
    ASSERT_TRUE(Is<CalibrationTransformatorTOFQuadratic>(quadratic));
    EXPECT_EQ(std::dynamic_pointer_cast<ICalibrationConstantsPhysicalTOF>(quadratic->GetPhysicalConstants())
                  ->GetTimeDelay(),
              2.0);

    // The PSD form: the inner TOF transformator by c2, the fast polynomial from the numbers.
    const std::vector<double> spc{1.0, 0.5};
    const std::vector<double> ocp{0.0, 1.0};
    // Running both values of c2 shows that the PSD form picks its inner TOF variant by the same
    // rule instead of fixing one.
    for (const double c2 : {0.0, 0.5}) {
        const auto psd =
            std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(factory.createTransformatorPsd(
                0.0, 1.0, 0.0, 1000.0, c2, 1.0, 1.0, 1000.0, 1000.0, 0, 2, spc, ocp));
        ASSERT_TRUE(psd);
        if (c2 == 0.0) {
            EXPECT_TRUE(Is<CalibrationTransformatorTOFLinear>(psd->GetDecoratedTransformator()));
        } else {
            EXPECT_TRUE(Is<CalibrationTransformatorTOFQuadratic>(psd->GetDecoratedTransformator()));
        }
        // Goes sideways from the decorator interface to the PSD interface of the same object,
        // which a dynamic cast can do and a static one cannot.
        const auto polynomial = std::dynamic_pointer_cast<ICalibrationTransformatorPSD>(psd)->GetPolynomial();
        // The range end goes in as the whole number 2 and comes back as a double.
        EXPECT_EQ(polynomial->GetArgRangeMax(), 2.0);
        EXPECT_EQ(polynomial->GetParentMass(), 1000.0);
    }
}

TEST(TransformatorFactory, IcrNumberForms) {
    const CalibrationTransformatorFactory factory;
    // The text names createConstantsFunctionalIcr although createTransformatorIcr was called: the
    // functional constants are built by that helper, and its refusal reaches the caller unchanged.
    EXPECT_EQ(MessageOf<std::invalid_argument>(
                  [&] { factory.createTransformatorIcr(1, 2, 0, false, 1.0, 1.0, 0.0, 1.0, 1.0); }),
              "CalibrationTransformatorFactory::createConstantsFunctionalIcr: mode 2 not supported [QX]");
    // Mode 3 is turned down by createTransformatorIcr itself, as the method name in the text
    // shows. Mode 6 shares this message.
    EXPECT_EQ(MessageOf<std::invalid_argument>(
                  [&] { factory.createTransformatorIcr(1024, 3, 0, false, 1.0, 1.0, 1.0, 1.0, 1.0); }),
              "CalibrationTransformatorFactory::createTransformatorIcr: mode 3 and 6 not supported [QX]");
    // Values outside the known modes, above or below, raise std::runtime_error instead of
    // std::invalid_argument. Callers that catch by type have to expect both.
    for (const int mode : {9, -1}) {
        EXPECT_EQ(MessageOf<std::runtime_error>(
                      [&] { factory.createTransformatorIcr(1, mode, 0, false, 1.0, 1.0, 1.0, 1.0, 1.0); }),
                  "unknown icr mode in serialization");
    }

    // Mode 0: x1 and the flag are ignored; the axis takes frequencies, size and both modes.
    const auto ftms04 = factory.createTransformatorIcr(4096, 0, 2, true, 100.0, 50.0, 7.0, 1e8, 1e6);
    const auto c04 =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalFTMS04>(ftms04->GetFunctionalConstants());
    ASSERT_TRUE(c04);
    // Of the three trailing numbers 7, 1e8 and 1e6, mode 0 takes the second as beta and the third
    // as the upper frequency.
    EXPECT_EQ(c04->GetBeta(), 1e8);
    EXPECT_EQ(c04->GetFreqHigh(), 1e6);
    EXPECT_EQ(c04->GetCalibMode(), 0);
    EXPECT_EQ(c04->GetFtmsRawMode(), 2);
    // The same call also builds the axis. The mode and the raw mode are stored in both sets of
    // constants, so they are checked on both sides.
    const auto axis =
        std::dynamic_pointer_cast<ICalibrationConstantsPhysicalFTMS>(ftms04->GetPhysicalConstants());
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->GetFreqLow(), 100.0);
    EXPECT_EQ(axis->GetFreqWidth(), 50.0);
    EXPECT_EQ(axis->GetSize(), 4096);
    EXPECT_EQ(axis->GetCalibMode(), 0);
    EXPECT_EQ(axis->GetFtmsRawMode(), 2);
    // The first number, the flag and x1 (99 instead of 7) all differ from the call above, yet the
    // constants must be equal. This proves that mode 0 leaves them out.
    EXPECT_EQ(factory.createConstantsFunctionalIcr(0, 0, 2, false, 99.0, 1e8, 1e6)->IsEqual(c04), true);

    // Mode 5 uses all three numbers and the flag.
    const auto c5 = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalFTMS1356>(
        factory.createConstantsFunctionalIcr(0, 5, 1, true, 7.0, 1e8, 1e6));
    ASSERT_TRUE(c5);
    // The 7 that mode 0 dropped is alpha here, so the same position in the argument list matters
    // or not depending on the mode.
    EXPECT_EQ(c5->GetAlpha(), 7.0);
    EXPECT_EQ(c5->GetBeta(), 1e8);
    EXPECT_EQ(c5->GetFreqHigh(), 1e6);
    EXPECT_TRUE(c5->GetQuadraticFlag());
    EXPECT_EQ(c5->GetCalibMode(), 5);
    EXPECT_EQ(c5->GetFtmsRawMode(), 1);
}

TEST(TransformatorFactory, VormNumberForms) {
    const CalibrationTransformatorFactory factory;
    const std::vector<double> none;
    // The last number is the upper end of the polynomial's argument range; it is read back as 60
    // from the converted parent polynomial below.
    const qorv::nrxlegacy::CCalibPolynomial prototype({0.0, 1000.0}, 2000.0, 1.0, 60.0);
    const qorv::nrxlegacy::CCalibPolynomial global({0.0, 1.0}, 2000.0, 0.0, 3000.0);

    // Meant for Vorm transformators: the result of the first cast is used at once, so the argument
    // has to offer the Vorm interface. The second cast gives null if the polynomial is not a Vorm2
    // one.
    const auto polynomialOf = [](const ICalibrationTransformatorPtr& t) {
        return std::dynamic_pointer_cast<ICalibrationPolynomialVorm2>(
            std::dynamic_pointer_cast<ICalibrationTransformatorVorm>(t)->GetPolynomial());
    };
    // The last two arguments are the index range. In the Vorm2 form 0 and 0 mean that there is no
    // range, so the polynomial is told to ignore the index bounds.
    const auto unbounded = factory.createTransformatorVorm2(
        10.0, 1.0, 0.0, 1000.0, 0.0, {prototype, prototype}, global, {5.0}, 3, 2000.0, 10.0, 0, 0);
    ASSERT_TRUE(Is<CalibrationTransformatorVorm2>(unbounded));
    const auto p = polynomialOf(unbounded);
    EXPECT_TRUE(p->GetIgnoreIndexBounds());
    // The size is asserted first because the next check reads element 1.
    ASSERT_EQ(p->GetParentPolynomials().size(), 2u);
    // The legacy polynomials are converted, not just counted: the second one must still carry its
    // range end of 60.
    EXPECT_EQ(p->GetParentPolynomials()[1]->GetArgRangeMax(), 60.0);
    EXPECT_EQ(p->GetGlobalPolynomial()->GetCoefficients(), global.GetCoefficients());
    EXPECT_EQ(p->GetVC0Coefficients(), std::vector<double>{5.0});
    EXPECT_EQ(p->GetInterpolationMode(), 3);
    EXPECT_EQ(p->GetCorrectionTime(), 10.0);
    // Goes from mass 400 to raw and back. The tolerance allows for rounding in the two corrected
    // conversions.
    EXPECT_NEAR(unbounded->RawToMass(unbounded->MassToRaw(400.0)), 400.0, 1e-6);

    // A range of 0 to 10 is a real one, so the bounds stay in force and the upper end is kept.
    const auto bounded = factory.createTransformatorVorm2(10.0, 1.0, 0.0, 1000.0, 0.0, {prototype}, global,
                                                          none, 0, 2000.0, 10.0, 0, 10);
    EXPECT_FALSE(polynomialOf(bounded)->GetIgnoreIndexBounds());
    EXPECT_EQ(polynomialOf(bounded)->GetIndexRangeMax(), 10);

    // An empty list of parent polynomials is accepted and stays empty; it is not treated as an
    // error.
    const auto empty = factory.createTransformatorVorm2(10.0, 1.0, 0.0, 1000.0, 0.0, {}, global, none, 0,
                                                        2000.0, 10.0, 0, 0);
    EXPECT_TRUE(polynomialOf(empty)->GetParentPolynomials().empty());

    const std::vector<double> vorm{0.0, 0.0, 0.0, 0.0, 1e-4};
    // The range is again 0 and 0, but unlike the Vorm2 form this one keeps the bounds in force.
    // The two forms must not be merged on this point.
    const auto vorm1 = factory.createTransformatorVorm(10.0, 1.0, 0.0, 1e12, 0.0, 2000.0, 10.0, vorm, 2000.0,
                                                       1000.0, 5500.0, 0, 0);
    ASSERT_TRUE(Is<CalibrationTransformatorVorm1>(vorm1));
    const auto v1 = std::dynamic_pointer_cast<ICalibrationPolynomialVorm1>(
        std::dynamic_pointer_cast<ICalibrationTransformatorVorm>(vorm1)->GetPolynomial());
    EXPECT_FALSE(v1->GetIgnoreIndexBounds());
    EXPECT_EQ(v1->GetCalibTimeRangeMax(), 5500.0);
    EXPECT_EQ(v1->GetVormCoefficients(), vorm);

    // The flag does not decide whether the decorator is built. With false the HPC layer is still
    // there, holding its polynomial and the inner Vorm1 transformator, and merely records that it
    // is not to be used.
    for (const bool use : {true, false}) {
        const auto hpc =
            factory.createTransformatorVormHpc(10.0, 1.0, 0.0, 1e12, 0.0, 2000.0, 10.0, vorm, 2000.0, 1000.0,
                                               5500.0, 0, 5500, {0.0, 1e-6}, 0.0, 0.0, 100.0, 3000.0, use);
        const auto decorator = std::dynamic_pointer_cast<ICalibrationTransformatorHPC>(hpc);
        ASSERT_TRUE(decorator);
        EXPECT_EQ(decorator->GetUse(), use);
        EXPECT_TRUE(Is<CalibrationTransformatorVorm1>(decorator->GetDecoratedTransformator()));
        EXPECT_EQ(decorator->GetPolynomial()->GetMaxMass(), 3000.0);
    }
}

TEST(TransformatorFactory, CloneAndCreators) {
    const auto factory = CreateCalibrationTransformatorFactory();
    const auto copy = std::dynamic_pointer_cast<ICalibrationTransformatorFactory>(factory->Clone());
    ASSERT_TRUE(copy);
    // Compares the pointers, so a Clone that returned the factory itself would fail.
    EXPECT_NE(copy, factory);
    EXPECT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorFactory>(copy));
    // The copy has to work as a factory too: c2 = 1 is far above the 1e-9 tolerance, so it must
    // pick the quadratic variant.
    EXPECT_TRUE(
        Is<CalibrationTransformatorOndrexaQuadratic>(copy->createTransformator(Trap(1.0, 1.0), TrapAxis())));

    const auto tof = CreateFunctionalConstantsTOF1(1.0, 2.0, 3.0);
    EXPECT_EQ(tof->GetC0(), 1.0);
    EXPECT_EQ(tof->GetC1(), 2.0);
    EXPECT_EQ(tof->GetC2(), 3.0);
    // No mode is passed in, and the constants report -1 for it.
    EXPECT_EQ(tof->GetCalibMode(), -1);
    // The named creators build what their name says and do not look at the coefficients. c2 = 0.5
    // still gives the linear class here and c2 = 0 the quadratic one below, the opposite of what
    // createTransformator would choose.
    EXPECT_TRUE(Is<CalibrationTransformatorOndrexaLinear>(
        CreateCalibrationTransformatorOndrexaLinear(Trap(1.0, 0.5), TrapAxis())));
    EXPECT_TRUE(Is<CalibrationTransformatorOndrexaQuadratic>(
        CreateCalibrationTransformatorOndrexaQuadratic(Trap(1.0, 0.0), TrapAxis())));
    EXPECT_TRUE(Is<CalibrationTransformatorLinear>(CreateCalibrationTransformatorLinear(
        C::CreateCalibrationConstantsFunctionalLinear(), C::CreateCalibrationConstantsPhysicalLinear())));
}

// Nothing in this test registers a factory. It passes only if the registration ran while the
// program was loading, so it also notices when the linker drops the code that does it.
TEST(TransformatorFactory, RegisteredAtLoadWithTheDataAccessCore) {
    const auto factory = QORV::OMRA::GetCompatibilityTransformatorSerializationFactory();
    ASSERT_TRUE(factory);
    // An object of some other factory class in the registry would not be enough; it must be the
    // one tested above.
    EXPECT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorFactory>(factory));
    // Same numbers as in the direct test: raw 5 gives 10 + 2 * 5 = 20, so the registered factory
    // has to choose and convert alike.
    const auto trap = factory->createTransformator(
        C::CreateCalibrationConstantsFunctionalOndrexa(10.0, 2.0, 0.0), TrapAxis());
    EXPECT_TRUE(Is<CalibrationTransformatorOndrexaLinear>(trap));
    EXPECT_EQ(trap->RawToMass(5.0), 20.0);
    // c4 is the only non-zero coefficient among the three, which is enough to select the cubic
    // variant.
    EXPECT_TRUE(
        Is<CalibrationTransformatorTOF2Cubic>(factory->createTransformator(Tof2(0.0, 0.0, 1.0), TofAxis())));
}
