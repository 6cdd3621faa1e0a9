// The raw and index bounds checkers over a TOF transformator with raw = sqrt(m) and index = raw:
// which results and arguments they clamp, equality, text forms and the empty index checker.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/boundscheckers/calibration_transformator_bounds_checkers.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"
#include "tests/support/stub_transformator.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;

namespace {

// raw = sqrt(m), index = raw: mass 625 has raw 25 and index 25.
ICalibrationTransformatorPtr SquareRootTof() {
    // Each call builds a new transformator, so tests that compare two results of this helper
    // compare constants, not pointers.
    return std::make_shared<CalibrationTransformatorTOFLinear>(
        Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 1e12, 0.0),
        Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0));
}

// The bounds are raw values. Since raw = sqrt(m), bounds 10 and 20 correspond to masses 100 and
// 400.
std::shared_ptr<CalibrationTransformatorRawBoundsChecker> RawChecker(double lower, double upper) {
    return std::make_shared<CalibrationTransformatorRawBoundsChecker>(SquareRootTof(), lower, upper);
}

// The bounds are fractional indices and need not be whole numbers; the tests below use this to
// tell truncation from rounding.
std::shared_ptr<CalibrationTransformatorIndexBoundsChecker> IndexChecker(double lower, double upper) {
    return std::make_shared<CalibrationTransformatorIndexBoundsChecker>(SquareRootTof(), lower, upper);
}

}  // namespace

// Raw values are limited on both sides of a conversion. Mass 625 gives raw 25, which is cut to 20;
// raw 5 as an argument is first raised to 10 and so gives mass 100. NaN passes through the clamp
// instead of turning into a bound.
TEST(RawBoundsChecker, ClampsRawResultsAndRawArguments) {
    const auto checker = RawChecker(10.0, 20.0);
    EXPECT_DOUBLE_EQ(checker->MassToRaw(625.0), 20.0);
    EXPECT_DOUBLE_EQ(checker->MassToRaw(25.0), 10.0);
    EXPECT_DOUBLE_EQ(checker->MassToRaw(225.0), 15.0);
    EXPECT_DOUBLE_EQ(checker->RawToMass(5.0), 100.0);
    EXPECT_DOUBLE_EQ(checker->IndexToRaw(30), 20.0);
    EXPECT_DOUBLE_EQ(checker->DIndexToRaw(2.5), 10.0);
    EXPECT_TRUE(std::isnan(checker->MassToRaw(std::numeric_limits<double>::quiet_NaN())));

    std::vector<double> raws;
    checker->MassToRaw({1.0, 625.0}, raws);
    EXPECT_EQ(raws, (std::vector<double>{10.0, 20.0}));
    // The filled vector is passed again on purpose: two elements afterwards show that the output
    // is replaced, not appended to.
    checker->DIndexToRaw({1.0, 30.0}, raws);
    EXPECT_EQ(raws, (std::vector<double>{10.0, 20.0}));
    std::vector<int> indices;
    std::vector<double> fromIndices;
    checker->IndexToRaw(std::vector<int>{1, 30}, fromIndices);
    EXPECT_EQ(fromIndices, (std::vector<double>{10.0, 20.0}));

    // Index results and masses from indices are not limited.
    EXPECT_DOUBLE_EQ(checker->MassToDIndex(625.0), 25.0);
    // Raw 30 lies above the upper bound 20, yet the mass is 30 * 30 = 900 and not 400, so no
    // clamped raw value enters this conversion.
    EXPECT_DOUBLE_EQ(checker->IndexToMass(30), 900.0);
}

TEST(RawBoundsChecker, ScalarAndVectorRawToIndexAgree) {
    // The scalar forms clamp their argument as the vector forms do: raw 5 converts as raw 10.
    const auto checker = RawChecker(10.0, 20.0);
    std::vector<int> indices;
    checker->RawToIndex(std::vector<double>{5.0, 25.0}, indices);
    EXPECT_EQ(indices, (std::vector<int>{10, 20}));
    EXPECT_EQ(checker->RawToIndex(5.0), 10);
    EXPECT_EQ(checker->RawToIndex(25.0), 20);

    std::vector<double> dindices;
    checker->RawToDIndex(std::vector<double>{5.0, 25.0}, dindices);
    EXPECT_EQ(dindices, (std::vector<double>{10.0, 20.0}));
    EXPECT_DOUBLE_EQ(checker->RawToDIndex(5.0), 10.0);
    EXPECT_DOUBLE_EQ(checker->RawToDIndex(25.0), 20.0);
}

// The two-argument forms write only to the destination, while the one-argument forms overwrite the
// caller's vector with the results. Both clamp first: raws 5, 15 and 25 become 10, 15 and 20,
// hence masses 100, 225 and 400.
TEST(RawBoundsChecker, InPlaceClampsTheCallersVectorSourceToDestinationDoesNot) {
    const auto checker = RawChecker(10.0, 20.0);
    const std::vector<double> source{5.0, 15.0, 25.0};
    std::vector<double> masses;
    checker->RawToMass(source, masses);
    EXPECT_EQ(source, (std::vector<double>{5.0, 15.0, 25.0}));
    EXPECT_EQ(masses, (std::vector<double>{100.0, 225.0, 400.0}));

    std::vector<double> inPlace = source;
    checker->RawToMass(inPlace);
    EXPECT_EQ(inPlace, masses);

    std::vector<double> dInPlace = source;
    // Index equals raw here, so the result shows the clamped raws themselves.
    checker->RawToDIndex(dInPlace);
    EXPECT_EQ(dInPlace, (std::vector<double>{10.0, 15.0, 20.0}));
}

// With lower 30 above upper 20 the upper bound wins, as when the lower limit is applied first and
// the upper last: raw 10 goes to 30 and then 20, raw 25 likewise, and raw 50 goes straight to 20.
// Swapping the two steps would give 30.
TEST(RawBoundsChecker, CrossedBoundsSendEveryValueToTheUpperBound) {
    const auto checker = RawChecker(30.0, 20.0);
    EXPECT_DOUBLE_EQ(checker->MassToRaw(100.0), 20.0);
    EXPECT_DOUBLE_EQ(checker->MassToRaw(625.0), 20.0);
    EXPECT_DOUBLE_EQ(checker->MassToRaw(2500.0), 20.0);
    EXPECT_DOUBLE_EQ(checker->RawToMass(50.0), 400.0);
}

// Only results that are indices are limited. Integer results are truncated: mass 1 has index 1, is
// raised to the lower bound 2.7 and comes out as 2, while the fractional forms return 2.7 itself.
TEST(IndexBoundsChecker, ClampsIndexResultsOnly) {
    const auto checker = IndexChecker(2.7, 9.2);
    std::vector<int> indices;
    checker->MassToIndex({100.0, 1.0, 25.0}, indices);
    EXPECT_EQ(indices, (std::vector<int>{9, 2, 5}));
    checker->RawToIndex(std::vector<double>{12.0, 1.0}, indices);
    EXPECT_EQ(indices, (std::vector<int>{9, 2}));
    EXPECT_EQ(checker->RawToIndex(12.0), 9);

    std::vector<double> dindices;
    checker->MassToDIndex({100.0, 1.0, 25.0}, dindices);
    EXPECT_EQ(dindices, (std::vector<double>{9.2, 2.7, 5.0}));
    std::vector<double> inPlace{100.0, 1.0};
    checker->MassToDIndex(inPlace);
    EXPECT_EQ(inPlace, (std::vector<double>{9.2, 2.7}));
    EXPECT_DOUBLE_EQ(checker->MassToDIndex(1.0), 2.7);
    EXPECT_DOUBLE_EQ(checker->RawToDIndex(1.0), 2.7);
    checker->RawToDIndex(std::vector<double>{12.0}, dindices);
    EXPECT_EQ(dindices, (std::vector<double>{9.2}));

    // Fractional index 9.9 clamps to 9.2, which rounds to 9.
    EXPECT_EQ(checker->MassToIndex(9.9 * 9.9), 9);
    EXPECT_EQ(checker->MassToIndex(16.0), 4);

    // Arguments pass unchanged: masses and raws of indices outside the bounds.
    EXPECT_DOUBLE_EQ(checker->IndexToMass(100), 10000.0);
    // Index 0.5 is below the lower bound 2.7 but is used as given: raw 0.5, mass 0.25.
    EXPECT_DOUBLE_EQ(checker->DIndexToMass(0.5), 0.25);
    EXPECT_DOUBLE_EQ(checker->IndexToRaw(100), 100.0);
    EXPECT_DOUBLE_EQ(checker->MassToRaw(10000.0), 100.0);
}

// Converting an infinite or NaN double to int is undefined in C++, so such bounds need handling
// before any integer clamp. Infinite bounds leave the index as it is.
TEST(IndexBoundsChecker, InfiniteAndNaNBoundsClampIntegersSafely) {
    const double inf = std::numeric_limits<double>::infinity();
    const auto open = IndexChecker(-inf, inf);
    EXPECT_EQ(open->MassToIndex(10000.0), 100);
    std::vector<int> indices;
    open->RawToIndex(std::vector<double>{7.0}, indices);
    EXPECT_EQ(indices, (std::vector<int>{7}));
    // A NaN bound sets no limit, and the other bound still holds: index 1 stays 1 and index 7 is
    // cut to 4.
    const auto nan = IndexChecker(std::numeric_limits<double>::quiet_NaN(), 4.0);
    EXPECT_EQ(nan->RawToIndex(1.0), 1);
    EXPECT_EQ(nan->RawToIndex(7.0), 4);
}

TEST(IndexBoundsChecker, MassWidthToIndexWidthIsNeverZeroOrNegative) {
    struct Case {
        double lower, upper, mass, width;
    };
    // [3.1, 3.6] truncates to one index (equal masses at both ends); [3.9, 4.5] lies less than one
    // index apart and a wide window would give a negative width.
    for (const Case& c : {Case{3.1, 3.6, 10.0, 2.0}, Case{3.9, 4.5, 12.0, 10.0}}) {
        // The wide-window result checked further down uses the index span less one, 20 - 2 - 1 =
        // 17, over the mass range 400 - 4 = 396. For bounds 3.9 and 4.5 that span would be 0.6 - 1
        // = -0.4, and for 3.1 and 3.6 both ends truncate to index 3, mass 9, leaving a mass range
        // of zero to divide by. In both cases the width is 1 instead.
        const auto checker = IndexChecker(c.lower, c.upper);
        const double width = checker->MassWidthToIndexWidth(c.mass, c.width);
        EXPECT_TRUE(std::isfinite(width)) << c.lower;
        EXPECT_EQ(width, 1.0) << c.lower;
    }
    // Inside the bounds' mass range the widths come from the clamped fractional indices.
    const auto checker = IndexChecker(2.0, 20.0);
    // The window is centred on the mass: 100 with width 44 runs from 78 to 122, whose indices,
    // about 8.83 and 11.05, both lie within the bounds.
    EXPECT_DOUBLE_EQ(checker->MassWidthToIndexWidth(100.0, 44.0), std::sqrt(122.0) - std::sqrt(78.0));
    // A window starting below the range is moved to its start (mass 4).
    EXPECT_DOUBLE_EQ(checker->MassWidthToIndexWidth(3.0, 5.0), 3.0 - 2.0);
    // Wider than the range: the index span spread over the mass range.
    EXPECT_DOUBLE_EQ(checker->MassWidthToIndexWidth(100.0, 1000.0), 17.0 * 1000.0 / 396.0);
    // The opposite direction is centred too: mass 100 has index 10, so width 2 spans indices 9 to
    // 11 and masses 81 to 121.
    EXPECT_DOUBLE_EQ(checker->IndexWidthToMassWidth(100.0, 2.0), 121.0 - 81.0);
}

TEST(BoundsCheckers, EqualityNeedsTheSameKindTheSameTransformatorAndBounds) {
    const auto raw = RawChecker(2.0, 9.0);
    const auto index = IndexChecker(2.0, 9.0);
    // Equality is checked from both sides, since each checker class has to reject the other kind
    // even when bounds and transformator match.
    EXPECT_FALSE(raw->IsEqual(index));
    EXPECT_FALSE(index->IsEqual(raw));
    // The other checker wraps a separately built transformator, so equality rests on values.
    EXPECT_TRUE(raw->IsEqual(RawChecker(2.0, 9.0)));
    EXPECT_TRUE(index->IsEqual(IndexChecker(2.0, 9.0)));
    EXPECT_FALSE(raw->IsEqual(RawChecker(2.0, 9.5)));
    EXPECT_FALSE(index->IsEqual(IndexChecker(2.5, 9.0)));
    EXPECT_FALSE(raw->IsEqual(SquareRootTof()));
    // Same kind and same bounds; only the first functional constant of the wrapped transformator
    // differs.
    const auto other = std::make_shared<CalibrationTransformatorRawBoundsChecker>(
        std::make_shared<CalibrationTransformatorTOFLinear>(
            Constants::CreateCalibrationConstantsFunctionalTOF1(1.0, 1e12, 0.0),
            Constants::CreateCalibrationConstantsPhysicalTOF(0.0, 1.0)),
        2.0, 9.0);
    EXPECT_FALSE(raw->IsEqual(other));
    const auto nan = RawChecker(std::numeric_limits<double>::quiet_NaN(), 9.0);
    // NaN compares unequal to itself, so a checker with a NaN bound is not equal even to itself.
    // Code that looks up a checker by equality cannot find such a one.
    EXPECT_FALSE(nan->IsEqual(nan));
}

TEST(BoundsCheckers, WrapDeepCopiesAndCloneIndependently) {
    const auto tof = SquareRootTof();
    const auto checker = std::make_shared<CalibrationTransformatorRawBoundsChecker>(tof, 0.0, 1e9);
    // The checker has its own copy from construction on. If it shared this transformator, the new
    // delay of 5 would make raw 25 convert to index 20.
    tof->SetPhysicalConstants(Constants::CreateCalibrationConstantsPhysicalTOF(5.0, 1.0));
    EXPECT_DOUBLE_EQ(checker->RawToDIndex(25.0), 25.0);

    const auto clone = std::dynamic_pointer_cast<CalibrationTransformatorRawBoundsChecker>(checker->Clone());
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->IsEqual(checker));
    EXPECT_NE(clone->GetDecoratedTransformator(), checker->GetDecoratedTransformator());
    // Both the bound and the wrapped constants of the original change, to show that the clone
    // shares neither. The getter hands out the checker's own transformator, so changes made
    // through it take effect in the checker.
    checker->SetLowerBound(30.0);
    checker->GetDecoratedTransformator()->SetPhysicalConstants(
        Constants::CreateCalibrationConstantsPhysicalTOF(5.0, 1.0));
    EXPECT_DOUBLE_EQ(clone->GetLowerBound(), 0.0);
    EXPECT_DOUBLE_EQ(clone->RawToDIndex(25.0), 25.0);
    // Both changes are needed for this value: the new bound alone would give 30, the new delay
    // alone 20.
    EXPECT_DOUBLE_EQ(checker->RawToDIndex(25.0), 25.0);  // raw 30 at delay 5

    EXPECT_THROW(CalibrationTransformatorIndexBoundsChecker(nullptr, 0.0, 1.0), std::invalid_argument);
}

// A raw checker around an index checker around the TOF transformator: the outermost object must
// answer for the innermost, so the mode, the index offset and the functional constants are all
// read through two decorators.
TEST(BoundsCheckers, ForwardAccessAndTheCalibrationModeDownTheChain) {
    const auto inner = IndexChecker(0.0, 100.0);
    const auto outer = std::make_shared<CalibrationTransformatorRawBoundsChecker>(inner, 0.0, 50.0);
    EXPECT_EQ(outer->GetCalibrationStrategy(), 1);
    EXPECT_EQ(outer->GetDecoratedCalibMode(), SquareRootTof()->GetCalibMode());
    outer->SetIndexOffset(2.0);
    EXPECT_DOUBLE_EQ(outer->GetIndexOffset(), 2.0);
    EXPECT_TRUE(outer->GetFunctionalConstants()->IsEqual(SquareRootTof()->GetFunctionalConstants()));
    // This call is not answered through the chain; it throws.
    EXPECT_THROW(outer->usableMassRange(100.0, 0.1), std::runtime_error);
}

TEST(BoundsCheckers, ToStringHoldsHeadInnerTextAndBounds) {
    const auto checker = RawChecker(10.0, 20.5);
    const std::string text = checker->ToString();
    const std::string head = "CalibrationTransformatorRawBoundsChecker[ V3.0CTOFCalibrationConstants\n";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind(head, 0), 0u);
    EXPECT_EQ(text, head + SquareRootTof()->ToString() + "raw bounds: [10,20.5]\n] \n");
    EXPECT_EQ(IndexChecker(2.7, 9.2)->ToString().rfind("CalibrationTransformatorIndexBoundsChecker[ ", 0),
              0u);
}

TEST(BoundsCheckers, TextFormsCarryIndexBoundsInTheHead) {
    std::string inner;
    std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(SquareRootTof())
        ->SerializeToString(inner);
    // The head's form without bounds: a 0 followed by the lowest and highest 32-bit integers.
    const std::string noBounds = "0 -2147483648 2147483647 ";
    const auto at = inner.find(noBounds);
    // Without a match the replace calls below would throw on the position, so the test stops here.
    ASSERT_NE(at, std::string::npos);

    std::string text;
    IndexChecker(2.7, 9.2)->SerializeToString(text);
    std::string expected = inner;
    // The leading 0 becomes 1 and the bounds are rounded to whole numbers: 2.7 is written as 3,
    // although conversions truncate it to 2.
    expected.replace(at, noBounds.size(), "1 3 9 ");
    EXPECT_EQ(text, expected);

    const double inf = std::numeric_limits<double>::infinity();
    // Bounds beyond the 32-bit range are written as the nearest limit; NaN cannot be written.
    IndexChecker(-inf, 1e10)->SerializeToString(text);
    expected = inner;
    // The leading 1 stays even though both limits equal those of the form without bounds.
    expected.replace(at, noBounds.size(), "1 -2147483648 2147483647 ");
    EXPECT_EQ(text, expected);
    EXPECT_THROW(IndexChecker(0.0, std::numeric_limits<double>::quiet_NaN())->SerializeToString(text),
                 std::invalid_argument);

    // The raw checker writes no bounds: its data part is the complete inner text.
    RawChecker(10.0, 20.0)->SerializeToString(text);
    EXPECT_EQ(text.rfind(inner.substr(0, at + noBounds.size()), 0), 0u);
    // The last occurrence of the inner text starts exactly its own length before the end, so
    // nothing follows it.
    EXPECT_EQ(text.size() - inner.size(), text.rfind(inner));

    const auto checker = RawChecker(10.0, 20.0);
    EXPECT_EQ(checker->GetSerializationPrefix(), "V3.0CTOFCalibrationConstants");
    EXPECT_EQ(checker->GetLegacyCalibrationType(),
              std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(SquareRootTof())
                  ->GetLegacyCalibrationType());
}

// Construction accepts a transformator that cannot be serialized; the error comes only when a text
// form, prefix or blob is requested.
TEST(BoundsCheckers, SerializationNeedsTheInnerSerializationInterface) {
    const auto checker = std::make_shared<CalibrationTransformatorIndexBoundsChecker>(
        std::make_shared<lumivane::test::StubTransformator>(), 0.0, 1.0);
    std::string text;
    EXPECT_THROW(checker->SerializeDataToString(text), std::invalid_argument);
    EXPECT_THROW(checker->GetSerializationPrefix(), std::invalid_argument);
    std::vector<unsigned char> blob;
    EXPECT_THROW(checker->SerializeToBlob(blob), std::invalid_argument);
}

// A default-constructed checker has no transformator and both bounds at 0. Conversions and the
// calibration mode throw std::logic_error, while cloning and ToString still work, the latter with
// an empty inner part.
TEST(IndexBoundsChecker, WithoutATransformatorConversionsFailClearly) {
    const auto empty = std::make_shared<CalibrationTransformatorIndexBoundsChecker>();
    EXPECT_EQ(empty->GetLowerBound(), 0.0);
    EXPECT_FALSE(empty->GetDecoratedTransformator());
    // The exception is caught by hand because its message, which names the class and the method,
    // is checked as well.
    try {
        empty->MassToRaw(1.0);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "CalibrationTransformatorIndexBoundsChecker::MassToRaw: no decorated transformator is set.");
    }
    EXPECT_THROW(empty->MassToIndex(1.0), std::logic_error);
    EXPECT_THROW(empty->GetCalibMode(), std::logic_error);
    EXPECT_TRUE(empty->Clone());
    EXPECT_EQ(empty->ToString(), "CalibrationTransformatorIndexBoundsChecker[ \nindex bounds: [0,0]\n] \n");

    // Setting a transformator afterwards makes the object usable: mass 400 has index 20, which the
    // new upper bound cuts to 9.
    empty->SetDecoratedTransformator(SquareRootTof());
    empty->SetUpperBound(9.0);
    EXPECT_EQ(empty->MassToIndex(400.0), 9);
}
