// The shared decorator base of the wrapping transformators: what each wrapper leaves to it (the
// inner raw <-> index relation, the constants) comes from the inner transformator unchanged, what
// it replaces (the masses) does not, a missing inner transformator is reported with each wrapper's
// own text, and only the chain decorators offer the decorator interface.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/boundscheckers/calibration_transformator_bounds_checkers.h"
#include "calibration-core/src/transformation/calibration_polynomial_vorm1.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "calibration-core/src/transformation/psd/calibration_polynomial_psd_fast.h"
#include "calibration-core/src/transformation/psd/calibration_transformator_psd.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm1.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;

namespace {

// raw = index + 10, mass = (raw * 1e-6)^2 * 1e12 = raw^2.
ICalibrationTransformatorPtr Tof() {
    // The axis step is 1 and c2 is 0, so the expected values can be worked out by hand: index 20
    // gives raw 30 and mass 900, index 100 gives raw 110 and mass 12100.
    return std::make_shared<CalibrationTransformatorTOFLinear>(
        Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 1e12, 0.0),
        Constants::CreateCalibrationConstantsPhysicalTOF(10.0, 1.0));
}

// Returns the concrete type, because the text tests call SetDecoratedTransformator on it. Tof()
// builds a new inner transformator per call, so a test can alter or remove it without touching
// another wrapper.
std::shared_ptr<CalibrationTransformatorPSD> Psd() {
    const auto polynomial = std::make_shared<CalibrationPolynomialPSDFAST>(
        std::vector<double>{1.0, 2.0, 3.0}, std::vector<double>{300.0, 30.0, 3.0}, 1.0, 0.1, 400.0, 100.0,
        10.0, 100.0);
    return std::make_shared<CalibrationTransformatorPSD>(Tof(), polynomial);
}

// The inner mass at index 20 is 900, between the 100 and 1000 given here, so the mass comparison
// at that index falls where the polynomial applies.
std::shared_ptr<CalibrationTransformatorHPC> Hpc() {
    return std::make_shared<CalibrationTransformatorHPC>(
        Tof(), CreateCalibrationPolynomialHPC({0.0, 1e-6}, 1.5, 2.5, 100.0, 1000.0));
}

// This constructor takes the polynomial first and the inner transformator second, the reverse of
// PSD and HPC. The indices used by the tests end at 1990, well within 0 to 5500.
std::shared_ptr<CalibrationTransformatorVorm1> Vorm1() {
    auto p = std::make_shared<CalibrationPolynomialVorm1>();
    p->SetVormCoefficients({0.0, 0.0, 0.0, 0.0, 1e-4});
    p->SetCalibrationParentMass(2000.0);
    p->SetCalibTimeRangeMin(1000.0);
    p->SetCalibTimeRangeMax(5500.0);
    p->SetParentMass(2000.0);
    p->SetVormTime(7.5);
    p->SetCorrectionTime(10.0);
    p->SetIndexRangeMin(0);
    p->SetIndexRangeMax(5500);
    p->SetIgnoreIndexBounds(true);
    return std::make_shared<CalibrationTransformatorVorm1>(p, Tof());
}

// Holds a maker rather than a finished object, so a test case builds its own wrapper when it runs.
// ACloneConvertsAloneAndAlike changes its wrapper, and a shared instance would carry that change
// into other tests.
struct Wrapper {
    const char* name;
    std::function<ICalibrationTransformatorPtr()> make;
};

// GoogleTest appends this string to the test name, so the names in the list must be unique and
// free of spaces and punctuation.
std::string NameOf(const testing::TestParamInfo<Wrapper>& info) { return info.param.name; }
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Wrapper. Without it a failure would print the parameter as raw bytes.
void PrintTo(const Wrapper& wrapper, std::ostream* os) { *os << wrapper.name; }

class DecoratorBase : public testing::TestWithParam<Wrapper> {};

// Catches types derived from std::logic_error too, such as std::invalid_argument. Other exceptions
// pass through and fail the test. The fallback text makes a call that throws nothing show up as a
// readable mismatch.
std::string LogicErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "no std::logic_error";
}

}  // namespace

// Exact equality on doubles is intended: a forwarded call gives the same bits as the inner one,
// while a wrapper that recomputed the relation might differ in the last digit.
TEST_P(DecoratorBase, RawAndIndexConversionsAndConstantsAreTheInnerOnes) {
    const auto wrapper = GetParam().make();
    const auto inner = Tof();
    // Raw and index values match by position through raw = index + 10, for instance 30.5 and 20.5.
    // The fractions exercise the double forms and the conversion of a raw value to a whole index.
    const std::vector<double> raws{10.0, 30.5, 110.0, 2000.25};
    const std::vector<double> indices{0.0, 20.5, 100.0, 1990.25};
    const std::vector<int> whole{0, 20, 100, 1990};
    for (std::size_t i = 0; i < raws.size(); ++i) {
        EXPECT_EQ(wrapper->RawToDIndex(raws[i]), inner->RawToDIndex(raws[i]));
        EXPECT_EQ(wrapper->RawToIndex(raws[i]), inner->RawToIndex(raws[i]));
        EXPECT_EQ(wrapper->DIndexToRaw(indices[i]), inner->DIndexToRaw(indices[i]));
        EXPECT_EQ(wrapper->IndexToRaw(whole[i]), inner->IndexToRaw(whole[i]));
    }
    // The vector forms are separate overloads, so they are compared on their own; a wrapper could
    // forward the scalar call and still differ here.
    std::vector<double> own;
    std::vector<double> theirs;
    wrapper->IndexToRaw(whole, own);
    inner->IndexToRaw(whole, theirs);
    EXPECT_EQ(own, theirs);
    std::vector<int> ownIndices;
    std::vector<int> theirIndices;
    wrapper->RawToIndex(raws, ownIndices);
    inner->RawToIndex(raws, theirIndices);
    EXPECT_EQ(ownIndices, theirIndices);
    EXPECT_EQ(wrapper->GetIndexOffset(), inner->GetIndexOffset());
    // The wrapper's inner transformator and this one come from two Tof() calls, so the constants
    // are compared by value, not by pointer.
    EXPECT_TRUE(wrapper->GetPhysicalConstants()->IsEqual(inner->GetPhysicalConstants()));

    // The masses are the wrapper's own, in every form alike.
    EXPECT_NE(wrapper->DIndexToMass(20.0), inner->DIndexToMass(20.0));
    // The range form includes its end index: 98 to 101 must yield four masses, in index order and
    // identical to the single conversions.
    std::vector<double> masses;
    wrapper->IndexToMass(98, 101, masses);
    ASSERT_EQ(masses.size(), 4U);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(masses[static_cast<std::size_t>(i)], wrapper->IndexToMass(98 + i));
    }
    // A tolerance is used here because going to mass and back involves rounding, unlike the
    // forwarded calls above.
    EXPECT_NEAR(wrapper->MassToDIndex(wrapper->DIndexToMass(100.0)), 100.0, 1e-6);
}

TEST_P(DecoratorBase, ACloneConvertsAloneAndAlike) {
    auto wrapper = GetParam().make();
    // The cast leads from the clone's general type back to the transformator interface. It gives
    // null if the type does not fit, so the assertion must come before the first use.
    const auto clone = std::dynamic_pointer_cast<ICalibrationTransformator>(wrapper->Clone());
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->IsEqual(wrapper));
    const double before = clone->IndexToMass(200);
    EXPECT_EQ(before, wrapper->IndexToMass(200));
    // The new offset has to change the wrapper's mass but leave the clone's alone. A clone that
    // shared its inner transformator or physical constants with the source would move along with
    // it.
    wrapper->SetIndexOffset(3.0);
    EXPECT_EQ(clone->IndexToMass(200), before);
    EXPECT_NE(wrapper->IndexToMass(200), before);
}

// The bounds checker wraps a PSD transformator, so its calls pass through two layers before they
// reach the TOF one. Its limits of 0 and 1e9 enclose the raw values used, the largest being
// 2000.25, so the check does not interfere.
INSTANTIATE_TEST_SUITE_P(
    Wrappers, DecoratorBase,
    testing::Values(Wrapper{"PSD", [] { return Psd(); }}, Wrapper{"HPC", [] { return Hpc(); }},
                    Wrapper{"Vorm1", [] { return Vorm1(); }},
                    Wrapper{"RawBoundsChecker",
                            [] {
                                return std::make_shared<CalibrationTransformatorRawBoundsChecker>(Psd(), 0.0,
                                                                                                  1e9);
                            }}),
    NameOf);

// The texts are compared in full. PSD puts the called method into its message, while HPC gives one
// text for both calls, so the shared base cannot use a single wording.
TEST(DecoratorBaseTexts, AMissingInnerTransformatorIsNamedAsEachWrapperAlwaysNamedIt) {
    const auto psd = Psd();
    psd->SetDecoratedTransformator(nullptr);
    EXPECT_EQ(LogicErrorOf([&] { psd->RawToIndex(1.0); }),
              "CalibrationTransformatorPSD::RawToIndex: no decorated transformator is set.");
    EXPECT_EQ(LogicErrorOf([&] { psd->MassToRaw(1.0); }),
              "CalibrationTransformatorPSD::MassToRaw: no decorated transformator is set.");

    const auto hpc = Hpc();
    hpc->SetDecoratedTransformator(nullptr);
    EXPECT_EQ(LogicErrorOf([&] { hpc->RawToIndex(1.0); }),
              "CalibrationTransformatorHPC: no decorated transformator is set.");
    EXPECT_EQ(LogicErrorOf([&] { hpc->GetDecoratedCalibMode(); }),
              "CalibrationTransformatorHPC: no decorated transformator is set.");
}

// The pointers are first reduced to the plain interface, so the dynamic cast asks the question as
// a caller does who does not know the concrete class.
TEST(DecoratorBaseTexts, OnlyTheChainDecoratorsOfferTheDecoratorInterface) {
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(
        std::static_pointer_cast<ICalibrationTransformator>(Psd())));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(
        std::static_pointer_cast<ICalibrationTransformator>(Hpc())));
    // A Vorm transformator holds its TOF transformator but is no decorator: the chain walkers and
    // the blob writer must not step past it.
    EXPECT_FALSE(std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(
        std::static_pointer_cast<ICalibrationTransformator>(Vorm1())));
}
