// The FTMS04 transformator: the frequency axis with its clamped indices, the reciprocal formula,
// the modes carried into the physical constants, the texts, the legacy block and the factory.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/constants/ftms/calibration_constants_functional_ftms04.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibration-core/src/transformation/ftms/calibration_transformator_ftms04.h"
#include "tests/support/byte_builder.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;
using lumivane::test::ByteBuilder;

namespace {

// Checks the FTMS04 conversions between point index, frequency and mass with one fixed pair of
// constants. The helpers build physical constants (the axis) and functional constants (the mass
// law) and join them in a transformator. An index becomes a frequency by index * step + start, and
// a frequency becomes a mass by 1e8 / (raw + 12.5). Clamping belongs to the index side, so raw
// values pass unlimited. Later tests cover constants that are copied or refused, then the text,
// the byte block and the choice by mode.
constexpr double kBeta = 12.5;
constexpr double kFreqHigh = 1.0e8;

// The default band runs from 100000 to 150000. With 1000 points and a division by N - 1,
// neighbouring points lie about 50.05 apart.
ICalibrationConstantsPhysicalFTMSPtr Physical(int size = 1000, double freqLow = 100000.0,
                                              double freqWidth = 50000.0) {
    auto physical = Constants::CreateCalibrationConstantsPhysicalFTMS();
    physical->SetSize(size);
    physical->SetFreqLow(freqLow);
    physical->SetFreqWidth(freqWidth);
    return physical;
}

ICalibrationConstantsFunctionalFTMS04Ptr Functional(int mode = 0) {
    auto functional = Constants::CreateCalibrationConstantsFunctionalFTMS04(kBeta, kFreqHigh);
    functional->SetCalibMode(mode);
    return functional;
}

std::shared_ptr<CalibrationTransformatorFTMS04> Make(int mode = 0, int size = 1000) {
    return std::make_shared<CalibrationTransformatorFTMS04>(Functional(mode), Physical(size));
}

// Catches only the named type: another exception passes through and fails the test, and a call
// that does not throw yields a marker text without the expected message.
template <class Exception>
std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.what();
    }
    return "<no exception>";
}

}  // namespace

TEST(FTMS04Transformator, AxisFollowsTheCalibrationMode) {
    // Modes 0 divide the band by N - 1, mode 4 by N; the axis starts at the high end.
    for (const auto& [mode, step] : {std::pair<int, double>{0, -50000.0 / 1023.0}, {4, -50000.0 / 1024.0}}) {
        // With 1024 points the step is about -48.876 for mode 0 and exactly -48.828125 for mode 4,
        // so index 1 lies at about 149951.124 or at 149951.171875.
        const auto t = Make(mode, 1024);
        EXPECT_EQ(t->IndexToRaw(0), 150000.0);
        EXPECT_EQ(t->IndexToRaw(1), step + 150000.0) << mode;
        EXPECT_EQ(t->GetCalibrationStrategy(), 3);
    }
}

TEST(FTMS04Transformator, ReciprocalFormulaWithoutGuards) {
    const auto t = Make();
    const double mass = 500.0;
    EXPECT_DOUBLE_EQ(t->MassToRaw(mass), kFreqHigh / mass - kBeta);
    EXPECT_DOUBLE_EQ(t->RawToMass(t->MassToRaw(mass)), mass);
    // Mass 0 divides by zero, and -kBeta makes raw + beta zero. Both give an infinity by
    // floating-point rules instead of an exception.
    EXPECT_TRUE(std::isinf(t->MassToRaw(0.0)));
    EXPECT_TRUE(std::isinf(t->RawToMass(-kBeta)));
    // Raw conversions are not clamped, index conversions are.
    EXPECT_DOUBLE_EQ(t->MassToRaw(1.0), kFreqHigh - kBeta);
    // Mass 1 gives raw 99999987.5, far above the axis start, so its index is negative until the
    // clamp raises it to 0. Mass 1e9 gives raw -12.4, about index 2997, which is lowered to 999.
    EXPECT_EQ(t->MassToIndex(1.0), 0);
    EXPECT_EQ(t->MassToIndex(1.0e9), 999);
    EXPECT_EQ(t->MassToDIndex(1.0e9), 999.0);
}

TEST(FTMS04Transformator, IndicesAreClampedToTheAcquiredPoints) {
    const auto t = Make();
    EXPECT_EQ(t->IndexToMass(1000), t->IndexToMass(999));
    EXPECT_EQ(t->IndexToMass(5000), t->IndexToMass(999));
    EXPECT_EQ(t->IndexToMass(-3), t->IndexToMass(0));
    // The fractional clamp acts from N upward: 1000.0 falls back to 999.0, while 999.5 passes and
    // keeps its own mass.
    EXPECT_EQ(t->DIndexToMass(1000.0), t->DIndexToMass(999.0));
    EXPECT_NE(t->DIndexToMass(999.5), t->DIndexToMass(999.0));
    EXPECT_EQ(t->DIndexToRaw(999.5), 999.5 * (-50000.0 / 999.0) + 150000.0);
    // Rounding is half up; a fractional index in [N - 0.5, N) must not round to N, one past the end.
    const auto rawAt = [&](double index) { return t->DIndexToRaw(index); };
    EXPECT_EQ(t->RawToIndex(rawAt(2.5)), 3);
    EXPECT_EQ(t->RawToIndex(rawAt(2.4999)), 2);
    // Half-up rounding turns both values into 1000. They pass the fractional clamp, so the limit
    // has to hold after rounding as well.
    for (const double index : {999.5, 999.9}) {
        EXPECT_EQ(t->RawToIndex(rawAt(index)), 999) << index;
        EXPECT_EQ(t->MassToIndex(t->DIndexToMass(index)), 999) << index;
    }
    std::vector<double> raws = {rawAt(999.9), rawAt(-4.0), rawAt(10.0)};
    for (int i = 0; i < 200; ++i) {
        // The indices run from -100 to 1094, so the vector form meets both clamps and the range
        // between them.
        raws.push_back(rawAt(i * 6.0 - 100.0));
    }
    std::vector<int> indices;
    t->RawToIndex(raws, indices);
    for (std::size_t i = 0; i < raws.size(); ++i) {
        ASSERT_EQ(indices[i], t->RawToIndex(raws[i])) << i;
        EXPECT_GE(indices[i], 0);
        EXPECT_LE(indices[i], 999);
    }
}

TEST(FTMS04Transformator, WithoutPhysicalConstantsOnlyTheLowerClampActs) {
    // Null physical constants leave no axis and no size: a raw value equals its index and nothing
    // limits it from above.
    const CalibrationTransformatorFTMS04 t(Functional(), nullptr);
    EXPECT_EQ(t.IndexToRaw(-3), t.IndexToRaw(0));
    EXPECT_EQ(t.IndexToRaw(5000), 5000.0);
    EXPECT_EQ(t.RawToIndex(1.0e6), 1000000);
}

TEST(FTMS04Transformator, PhysicalConstantsTakeTheFunctionalModes) {
    auto physical = Physical();
    physical->SetCalibMode(5);
    physical->SetFtmsRawMode(1);
    const auto t = std::make_shared<CalibrationTransformatorFTMS04>(Functional(0), physical);
    const auto held = std::dynamic_pointer_cast<ICalibrationConstantsPhysicalFTMS>(t->GetPhysicalConstants());
    EXPECT_EQ(held->GetCalibMode(), 0);
    EXPECT_EQ(held->GetFtmsRawMode(), 0);
    EXPECT_EQ(physical->GetCalibMode(), 5);  // the caller's constants are untouched
    EXPECT_EQ(t->IndexToRaw(0), 150000.0);
    EXPECT_EQ(t->IndexToRaw(1), -50000.0 / 999.0 + 150000.0);

    // The raw mode set on the transformator reaches the axis only when constants are set again.
    t->SetFTMSRawMode(1);
    EXPECT_EQ(t->GetFTMSRawMode(), 1);
    EXPECT_EQ(t->IndexToRaw(0), 150000.0);
    // Setting constants again rebuilds the axis in raw mode 1. Index 0 then lies at 50000, the
    // width of the band alone, without the low frequency of 100000.
    t->SetPhysicalConstants(Physical());
    EXPECT_EQ(t->IndexToRaw(0), 50000.0);
}

TEST(FTMS04Transformator, RefusedPhysicalConstantsChangeNothing) {
    const auto t = Make();
    const double before = t->IndexToRaw(7);
    // Default FTMS physical constants have no points: no axis step can be computed.
    EXPECT_THROW(t->SetPhysicalConstants(Constants::CreateCalibrationConstantsPhysicalFTMS()),
                 std::invalid_argument);
    EXPECT_THROW(t->SetPhysicalConstants(Constants::CreateCalibrationConstantsPhysicalLinear()),
                 std::invalid_argument);
    EXPECT_THROW(t->SetFunctionalConstants(Constants::CreateCalibrationConstantsFunctionalLinear()),
                 std::invalid_argument);
    // A null pointer is neither an error nor a reset here: the constants already held stay. In the
    // constructor, null physical constants are accepted and give an axis without a size.
    t->SetPhysicalConstants(nullptr);
    t->SetFunctionalConstants(nullptr);
    EXPECT_EQ(t->IndexToRaw(7), before);
    EXPECT_EQ(t->IndexToMass(1000), t->IndexToMass(999));
    EXPECT_EQ(
        std::dynamic_pointer_cast<ICalibrationConstantsPhysicalFTMS>(t->GetPhysicalConstants())->GetSize(),
        1000);
    EXPECT_THROW(
        CalibrationTransformatorFTMS04(Functional(), Constants::CreateCalibrationConstantsPhysicalFTMS()),
        std::invalid_argument);

    // The index checker alone names the physical constants it needs.
    FTMSIndexChecker checker;
    EXPECT_THROW(checker.UpdatePhysicalConstants(Constants::CreateCalibrationConstantsPhysicalLinear()),
                 std::logic_error);
    EXPECT_TRUE(std::isinf(checker.GetSize()));
}

// Assimilating folds the offset into the constants: offset and raw mode end at 0, from either
// starting mode, and an index still yields the same mass up to rounding.
TEST(FTMS04Transformator, AssimilateIndexOffsetKeepsEveryMass) {
    for (const int rawMode : {0, 1}) {
        auto functional = Functional();
        functional->SetFtmsRawMode(rawMode);
        const auto t = std::make_shared<CalibrationTransformatorFTMS04>(functional, Physical());
        t->SetIndexOffset(3.0);
        std::vector<double> masses;
        // The masses must be read before the offset is assimilated. Index 995 leaves room for an
        // offset of 3 below the last point, 999, so the upper clamp cannot hide a difference.
        for (const int index : {0, 10, 500, 995}) {
            masses.push_back(t->IndexToMass(index));
        }
        t->AssimilateIndexOffset();
        EXPECT_EQ(t->GetIndexOffset(), 0.0);
        EXPECT_EQ(t->GetFTMSRawMode(), 0);
        std::size_t i = 0;
        for (const int index : {0, 10, 500, 995}) {
            EXPECT_NEAR(t->IndexToMass(index), masses[i], masses[i] * 1e-12) << rawMode << " " << index;
            ++i;
        }
    }
}

TEST(FTMS04Transformator, CloneEqualityAndPrintedForm) {
    const auto t = Make();
    t->SetIndexOffset(2.0);
    const auto clone = std::dynamic_pointer_cast<CalibrationTransformatorFTMS04>(t->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetIndexOffset(), 2.0);
    EXPECT_EQ(clone->IndexToMass(12), t->IndexToMass(12));
    // The clone took the offset along but can change it alone. Equality ignores the offset, as 0
    // against 2 still counts as equal, whereas another calibration mode does not.
    clone->SetIndexOffset(0.0);
    EXPECT_TRUE(clone->IsEqual(t));
    EXPECT_FALSE(Make(4)->IsEqual(t));
    const std::string text = t->ToString();
    EXPECT_EQ(text.rfind("CalibrationTransformatorFTMS04[ V3.0CICRCalibrationConstants\n", 0), 0u);
    EXPECT_NE(text.find("CalibrationConstantsPhysicalFTMS"), std::string::npos);
    EXPECT_NE(text.find("\tIndex offset[2] \n"), std::string::npos);
}

TEST(FTMS04Transformator, DataTextHoldsTwoCopies) {
    const auto t = Make(4);
    std::string text;
    t->SerializeDataToString(text);
    // The first 0 sits where the FTMS15 text carries its quadratic coefficient; 1000 and 4 are
    // size and mode. Each copy ends in a space and one more follows.
    const std::string copy = "V3.0CICRCalibrationConstants 0 12.5 100000000 0 1000 4 0 100000 50000 ";
    EXPECT_EQ(text, copy + copy + " ");
    EXPECT_EQ(t->GetSerializationPrefix(), "V3.0CICRCalibrationConstants");
}

TEST(FTMS04Transformator, LegacyBlockIsAppended) {
    const auto t = Make(4);
    EXPECT_EQ(t->GetLegacyCalibrationType(), 257);
    std::vector<unsigned char> blob = {0xAA};
    t->SerializeToBlob(blob);
    // The byte already present stays in front. The mode comes first, unlike in the text, and the
    // block takes 4 + 3 * 8 + 3 * 4 + 2 * 8 = 56 bytes.
    const auto expected = ByteBuilder()
                              .U8(0xAA)
                              .I32(4)
                              .F64(0.0)
                              .F64(kBeta)
                              .F64(kFreqHigh)
                              .I32(0)
                              .I32(1000)
                              .I32(0)
                              .F64(100000.0)
                              .F64(50000.0)
                              .Take();
    EXPECT_EQ(blob, expected);
    EXPECT_EQ(blob.size(), 57u);
}

TEST(FTMS04Transformator, FactoryChoosesByMode) {
    const auto factory = CreateCalibrationTransformatorFactory();
    const auto t = factory->createTransformator(Functional(4), Physical());
    ASSERT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorFTMS04>(t));
    EXPECT_EQ(t->GetCalibMode(), 4);
    EXPECT_EQ(
        std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(t)->GetLegacyCalibrationType(),
        257);
    EXPECT_THROW(
        factory->createTransformator(Functional(0), Constants::CreateCalibrationConstantsPhysicalFTMS()),
        std::invalid_argument);

    // Returns a callable so that the exception arises inside MessageOf or EXPECT_THROW. The mode
    // is captured by value because the parameter is gone by the time the inner lambda runs.
    const auto withMode = [&](int mode) {
        return [&factory, mode] {
            factory->createTransformator(
                std::make_shared<Constants::CalibrationConstantsFunctionalFTMS04>(kBeta, kFreqHigh, mode),
                Physical());
        };
    };
    EXPECT_NE(MessageOf<std::invalid_argument>(withMode(2))
                  .find("CalibrationTransformatorFactory::createTransformatorIcr: mode 2 not supported [QX]"),
              std::string::npos);
    for (const int mode : {3, 6}) {
        EXPECT_NE(MessageOf<std::invalid_argument>(withMode(mode))
                      .find("CalibrationTransformatorFactory::createTransformatorIcr: mode 3 and 6 not "
                            "supported [QX]"),
                  std::string::npos);
    }
    // Both values lie just outside 0 to 6. They raise a runtime_error, which a handler for the
    // invalid_argument of known but unsupported modes does not catch.
    for (const int mode : {7, -1}) {
        EXPECT_NE(
            MessageOf<std::runtime_error>(withMode(mode))
                .find("CalibrationTransformatorFactory::createTransformatorIcr: unknown ftms mode. Expected "
                      "0..6, but CalibMode = " +
                      std::to_string(mode)),
            std::string::npos);
    }
    // Mode 1 with FTMS04 constants: the kind does not match the mode.
    EXPECT_THROW(withMode(1)(), std::invalid_argument);
}
