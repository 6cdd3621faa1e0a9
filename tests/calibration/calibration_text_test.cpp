// The text form of a calibration ("V3.0CCalibrator ..."): every family written and read back with
// and without HPC correction and index bounds, the head's rounding, the older heads, the exact
// error texts, what the reader tolerates (labels, trailing copies) and what it refuses at once
// (cut or unreadable values).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_bounds_checker.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_hpc.h"
#include "calibration-core/src/serialization/calibration_text_reader.h"
#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"
#include "calibration-core/src/serialization/transformator_text_writer.h"
#include "calibration-core/src/transformation/boundscheckers/calibration_transformator_bounds_checkers.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/calibration_transformator_ondrexa.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2.h"
#include "calibration-core/src/transformation/calibration_transformator_tof2_cubic.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibration-core/src/transformation/ftms/calibration_transformator_ftms04.h"
#include "calibration-core/src/transformation/ftms/calibration_transformator_ftms15.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "calibration-core/src/utilities/calibration_utilities.h"
#include "tests/support/stub_transformator.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;
namespace C = qorv::calibration::Constants;

namespace {

// The function-local static builds the factory on first use and keeps it until the program ends,
// so the returned reference stays valid and the helpers and tests share one instance.
const ICalibrationTransformatorFactoryPtr& Factory() {
    static const ICalibrationTransformatorFactoryPtr factory = CreateCalibrationTransformatorFactory();
    return factory;
}

// Returns the outermost layer the text describes, which may be a bounds checker or an HPC
// decorator instead of the family class; tests that need the family go through Innermost.
// Exceptions pass straight through, and the refusal tests rely on that.
ICalibrationTransformatorPtr Read(const std::string& text) {
    return DeserializeCalibrationText(text, *Factory());
}

// Starts from an empty string that the serializer fills through its reference parameter. When the
// serializer throws, nothing is returned and the caller sees the exception.
std::string Write(const ICalibrationTransformatorPtr& transformator) {
    std::string text;
    SerializeTransformatorTemplate(transformator, text);
    return text;
}

// The family transformator under any decorators.
ICalibrationTransformatorPtr Innermost(ICalibrationTransformatorPtr t) {
    // Each round peels one decorator and the loop ends when the cast yields null. A bounds checker
    // around an HPC layer takes two rounds, a bare family transformator none, and a null argument
    // comes back as null.
    while (const auto decorator = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(t)) {
        t = decorator->GetDecoratedTransformator();
    }
    return t;
}

template <class Exception>
std::string MessageOf(const std::function<void()>& call) {
    // Handlers are tried in order, so the expected type (or one derived from it) gives its plain
    // message. Another standard exception gives a text starting with "other exception: ", which
    // makes a comparison with the expected message fail and shows what was thrown instead.
    try {
        call();
    } catch (const Exception& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + typeid(e).name() + ": " + e.what();
    }
    // A call that does not throw also returns a text, so the caller's EXPECT_EQ fails with a
    // readable reason instead of passing unnoticed.
    return "no exception";
}

// Values that need all 17 significant digits, so a rounded constant shows.
constexpr double kThird = 1.0 / 3.0;
constexpr double kSeventh = 1.0 / 7.0;

// Both arguments are fractions without an exact binary form (1/7 and 0.8333...), so a digit lost
// in the text would change the axis read back.
ICalibrationConstantsPhysicalPtr TofAxis() {
    return C::CreateCalibrationConstantsPhysicalTOF(kSeventh, 0.5 + kThird);
}

// Sets the axis through setters after creation: 1000 points, a low frequency of about 33333.33 and
// a width of about 50000.14. The two frequencies again need full precision to survive the text.
ICalibrationConstantsPhysicalPtr FtmsAxis() {
    auto physical = C::CreateCalibrationConstantsPhysicalFTMS();
    physical->SetSize(1000);
    physical->SetFreqLow(1.0e5 * kThird);
    physical->SetFreqWidth(5.0e4 + kSeventh);
    return physical;
}

// Builds new constants and a new transformator on each call, so a test may set an index offset,
// even NaN, without touching the calibration of another case.
ICalibrationTransformatorPtr LinearCalibration(double c0, double c1) {
    auto functional = C::CreateCalibrationConstantsFunctionalLinear();
    functional->SetC0(c0);
    functional->SetC1(c1);
    return Factory()->createTransformator(functional, C::CreateCalibrationConstantsPhysicalLinear());
}

// One row of the round-trip table. It holds a builder instead of a finished object because the
// test changes the index offset and wraps the result, so each layer combination needs its own
// instance. The type_info reference cannot dangle, since typeid objects live until the program
// ends.
struct FamilyCase {
    const char* name;
    std::function<ICalibrationTransformatorPtr()> build;
    const std::type_info& family;
};

// Built once; the rows hold only lambdas, so no calibration exists until build() is called. The
// order matters: later tests take rows 0 and 1 by index, so new families belong at the end.
const std::vector<FamilyCase>& Families() {
    static const std::vector<FamilyCase> cases{
        {"TOF linear",
         [] {
             // The third constant is 0 here and 1e-7/7 in the next row, and the expected class
             // changes from linear to quadratic with it. The same factory call serves both.
             return Factory()->createTransformator(
                 C::CreateCalibrationConstantsFunctionalTOF1(0.1, 2000 * kThird, 0.0, 3), TofAxis());
         },
         typeid(CalibrationTransformatorTOFLinear)},
        {"TOF quadratic",
         [] {
             return Factory()->createTransformator(
                 C::CreateCalibrationConstantsFunctionalTOF1(0.1, 2000 * kThird, 1e-7 * kSeventh), TofAxis());
         },
         typeid(CalibrationTransformatorTOFQuadratic)},
        {"TOF2 linear",
         [] {
             // With the last three constants at 0 the linear class is expected. The next two rows
             // first make the third constant nonzero, for the quadratic class, and then the fourth
             // and fifth as well, for the cubic class.
             return Factory()->createTransformator(
                 C::CreateCalibrationConstantsFunctionalTOF2(0.1, 2000 * kThird, 0.0, 0.0, 0.0), TofAxis());
         },
         typeid(CalibrationTransformatorTOF2Linear)},
        {"TOF2 quadratic",
         [] {
             return Factory()->createTransformator(
                 C::CreateCalibrationConstantsFunctionalTOF2(0.1, 2000 * kThird, 1e-7 * kSeventh, 0.0, 0.0),
                 TofAxis());
         },
         typeid(CalibrationTransformatorTOF2Quadratic)},
        {"TOF2 cubic",
         [] {
             return Factory()->createTransformator(
                 C::CreateCalibrationConstantsFunctionalTOF2(0.1, 2000 * kThird, 1e-7 * kSeventh,
                                                             1e-12 * kThird, 0.25),
                 TofAxis());
         },
         typeid(CalibrationTransformatorTOF2Cubic)},
        {"TOF2 temperature compensated",
         [] {
             // Expects the same class as the plain quadratic row, so the type check alone cannot
             // tell whether the compensation survived. The equality, text and strategy comparisons
             // in the test have to show that.
             return Factory()->createTransformator(
                 C::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(
                     0.1, 2000 * kThird, 1e-7 * kSeventh, 0.0, 0.0, {20.5 + kThird, 21.25},
                     {1.5, -0.75 * kSeventh}, 1),
                 TofAxis());
         },
         typeid(CalibrationTransformatorTOF2Quadratic)},
        {"Ondrexa linear",
         [] {
             // As with TOF, a third constant of 0 goes with the linear class, and the 1e-6/7 in
             // the next row with the quadratic one.
             return Factory()->createTransformator(
                 C::CreateCalibrationConstantsFunctionalOndrexa(10 * kThird, 0.5, 0.0),
                 C::CreateCalibrationConstantsPhysicalOndrexa(10.0, 2 * kThird));
         },
         typeid(CalibrationTransformatorOndrexaLinear)},
        {"Ondrexa quadratic",
         [] {
             return Factory()->createTransformator(
                 C::CreateCalibrationConstantsFunctionalOndrexa(10 * kThird, 0.5, 1e-6 * kSeventh),
                 C::CreateCalibrationConstantsPhysicalOndrexa(10.0, 2 * kThird));
         },
         typeid(CalibrationTransformatorOndrexaQuadratic)},
        {"Linear", [] { return LinearCalibration(100 * kThird, 0.5 + kSeventh); },
         typeid(CalibrationTransformatorLinear)},
        {"FTMS04",
         [] {
             return Factory()->createTransformator(
                 C::CreateCalibrationConstantsFunctionalFTMS04(12.5 * kThird, 1.0e8 * kSeventh), FtmsAxis());
         },
         typeid(CalibrationTransformatorFTMS04)},
        {"FTMS15 mode 1",
         [] {
             // The last argument is the mode. Modes 1 and 5 expect the same class and share their
             // other constants, so a mode lost on the way would pass the type check and has to
             // show in the equality or text comparison.
             return Factory()->createTransformator(C::CreateCalibrationConstantsFunctionalFTMS1356(
                                                       0.5 * kThird, 3 * kSeventh, 1.0e8 * kThird, 1),
                                                   FtmsAxis());
         },
         typeid(CalibrationTransformatorFTMS15)},
        {"FTMS15 mode 5",
         [] {
             return Factory()->createTransformator(C::CreateCalibrationConstantsFunctionalFTMS1356(
                                                       0.5 * kThird, 3 * kSeventh, 1.0e8 * kThird, 5),
                                                   FtmsAxis());
         },
         typeid(CalibrationTransformatorFTMS15)},
    };
    return cases;
}

// The layers a stored calibration may carry around its family transformator.
enum class Layers { None, Hpc, HpcAndBounds };

// Wraps from the inside out: family, then HPC, then bounds. With Layers::None the argument itself
// is returned, not a copy.
ICalibrationTransformatorPtr Layered(ICalibrationTransformatorPtr t, Layers layers) {
    if (layers == Layers::None) {
        return t;
    }
    // The cast is needed because SetUse belongs to the HPC interface. The polynomial mixes
    // fractions that need full precision with round numbers such as 1.5 and 100.
    const auto hpc =
        std::dynamic_pointer_cast<ICalibrationTransformatorHPC>(CreateCalibrationTransformatorHPC(
            t, CreateCalibrationPolynomialHPC({0.5 * kThird, 1e-6 * kSeventh, 1e-9}, 1.5, 2.5, 100.0,
                                              1000.0 + kThird)));
    // Switched off on purpose: the correction must come back present but unused. The labelled
    // section in ToleratesWhatTheReaderNeverLooksAt covers the opposite case, with the flag at 1.
    hpc->SetUse(false);
    if (layers == Layers::Hpc) {
        return hpc;
    }
    // The bounds are whole numbers, so the rounding in the head leaves them as they are and the
    // test can compare them exactly.
    return std::make_shared<CalibrationTransformatorIndexBoundsChecker>(hpc, 10.0, 2000.0);
}

// A version-3 head with strategy `strategy` and no HPC correction before `family`.
std::string V3Text(int strategy, const std::string& family, const std::string& kind = "1") {
    // After the strategy and the kind come offset 0, bounds flag 0 and the two 32-bit limits as
    // unused bounds. Nothing is put between kNoHpcSection and the family, so the section constant
    // has to bring its own separating blanks.
    return "V3.0CCalibrator " + std::to_string(strategy) + " " + kind + " 0 0 -2147483648 2147483647 " +
           kNoHpcSection + family;
}

// Holds a single copy of the section, which is enough for the reader. The trailing blank lets a
// test append further text without joining it to the -1.
const std::string kTofSection = "V3.0CTOFCalibrationConstants 0.5 2 0.25 1000 0 -1 ";

}  // namespace

TEST(CalibrationText, EveryFamilyReadsBackWithItsConstantsLayersAndRoundedOffset) {
    for (const FamilyCase& family : Families()) {
        for (const Layers layers : {Layers::None, Layers::Hpc, Layers::HpcAndBounds}) {
            SCOPED_TRACE(std::string(family.name) + ", layers " + std::to_string(static_cast<int>(layers)));
            const ICalibrationTransformatorPtr original = Layered(family.build(), layers);
            // The offset is set on the outermost layer and 2.5 is written as 3. The copy's offset
            // thus differs from the 2.5 set here, and the equality check below has to accept that.
            original->SetIndexOffset(2.5);
            const std::string text = Write(original);

            const ICalibrationTransformatorPtr read = Read(text);
            // An assertion, not an expectation, because the following lines dereference the
            // result. A failure leaves the whole test, including the remaining families.
            ASSERT_TRUE(read);
            const ICalibrationTransformatorPtr inner = Innermost(read);
            // typeid on the dereferenced pointer gives the exact dynamic class, so a class derived
            // from the expected one would fail too.
            EXPECT_EQ(typeid(*inner), family.family);
            // 18 significant digits give every double back: equal constants, and the same text again.
            EXPECT_TRUE(read->IsEqual(original));
            // The text can match although the offset was rounded: 2.5 is written as 3, read as 3.0
            // and written as 3 again.
            EXPECT_EQ(Write(read), text);
            EXPECT_EQ(read->GetIndexOffset(), 3.0);
            EXPECT_EQ(read->GetCalibrationStrategy(), original->GetCalibrationStrategy());

            const auto bounds = std::dynamic_pointer_cast<ICalibrationTransformatorIndexBoundsChecker>(read);
            // Checks both directions: the bounds must come back when they were there, and no
            // checker may appear for the other two layer choices.
            EXPECT_EQ(bounds != nullptr, layers == Layers::HpcAndBounds);
            if (bounds) {
                EXPECT_EQ(bounds->GetLowerBound(), 10.0);
                EXPECT_EQ(bounds->GetUpperBound(), 2000.0);
            }
            // The lookup must also find the HPC layer when it lies beneath a bounds checker, as in
            // the HpcAndBounds case.
            const auto hpc = Utilities::CreateCalibrationUtilities()->GetHPCTransformator(read);
            EXPECT_EQ(hpc != nullptr, layers != Layers::None);
            if (hpc) {
                EXPECT_FALSE(hpc->GetUse());
            }
        }
    }
}

TEST(CalibrationText, HeadRoundsOffsetAndBoundsAndSaturatesBeyondThirtyTwoBits) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::int32_t written;
    };
    // The expected values match adding 0.5 and then cutting toward zero, not rounding to nearest:
    // 2.5 gives 3.0 and thus 3, while -0.7 gives -0.2 and thus 0, and -1.6 gives -1.1 and thus -1.
    // Beyond the 32-bit range, infinities included, the nearest limit is written. The lower limit
    // is spelled as a subtraction because 2147483648 does not fit a 32-bit int.
    for (const Case c : {Case{2.4, 2}, Case{2.5, 3}, Case{-0.7, 0}, Case{-1.6, -1}, Case{3e9, 2147483647},
                         Case{-3e9, -2147483647 - 1}, Case{inf, 2147483647}, Case{-inf, -2147483647 - 1}}) {
        SCOPED_TRACE(c.value);
        const auto linear = LinearCalibration(100.0, 0.5);
        linear->SetIndexOffset(c.value);
        // The offset was set on the inner transformator, yet the head is written from the checker,
        // so the checker must pass the offset through. Using the same value for both bounds tests
        // three head fields at once.
        const auto checker =
            std::make_shared<CalibrationTransformatorIndexBoundsChecker>(linear, c.value, c.value);
        const std::string number = std::to_string(c.written);
        // rfind with start position 0 can only match at the very beginning, which makes this a
        // prefix test. For 2.5 the head must start with "V3.0CCalibrator 4 1 3 1 3 3 ", where the
        // 1 between the threes is the bounds flag.
        EXPECT_EQ(
            Write(checker).rfind("V3.0CCalibrator 4 1 " + number + " 1 " + number + " " + number + " ", 0),
            0u);

        const auto read = Read(Write(checker));
        // A double holds each 32-bit integer exactly, so the comparison needs no tolerance even at
        // the limits.
        EXPECT_EQ(read->GetIndexOffset(), static_cast<double>(c.written));
        const auto bounds = std::dynamic_pointer_cast<ICalibrationTransformatorIndexBoundsChecker>(read);
        ASSERT_TRUE(bounds);
        EXPECT_EQ(bounds->GetLowerBound(), static_cast<double>(c.written));
        EXPECT_EQ(bounds->GetUpperBound(), static_cast<double>(c.written));
    }

    const auto linear = LinearCalibration(100.0, 0.5);
    // Unlike infinity, NaN has no nearest limit to fall back on, so writing must fail. The second
    // half repeats this with a valid offset and lower bound and NaN only in the upper bound.
    linear->SetIndexOffset(std::nan(""));
    EXPECT_THROW(Write(linear), std::invalid_argument);
    const auto checker = std::make_shared<CalibrationTransformatorIndexBoundsChecker>(
        LinearCalibration(100.0, 0.5), 0.0, std::nan(""));
    EXPECT_THROW(Write(checker), std::invalid_argument);
}

TEST(CalibrationText, WritesTheFixedTextWithoutHpcByteForByte) {
    // Pins the blanks as well as the values: the doubled blanks around the HPC section and at the
    // end belong to the format. The family section appears twice, and without a checker the bounds
    // are the 32-bit limits behind a flag of 0.
    EXPECT_EQ(
        Write(LinearCalibration(100.0, 0.5)),
        "V3.0CCalibrator 4 1 0 0 -2147483648 2147483647  V1.0CHPCData  Order 0 vCoeff V1.0VectorDouble 0  "
        "c2 0 c0 0 minMass 0 maxMass 0 bUse 0 endCHPCData V3.0CLinearCalibrationConstants 100 0.5 -1 "
        "V3.0CLinearCalibrationConstants 100 0.5 -1  ");
}

TEST(CalibrationText, ReadsOlderHeads) {
    // Version 2: offset and bounds, no HPC section.
    const auto v2 = Read("V2.0CCalibrator 1 1 5 0 0 0 " + kTofSection);
    EXPECT_EQ(typeid(*v2), typeid(CalibrationTransformatorTOFLinear));
    // The 5 is the third number of the head, followed by the bounds flag and the two bounds, all
    // 0.
    EXPECT_EQ(v2->GetIndexOffset(), 5.0);

    // Version 1: neither; the offset becomes 0 whatever the section holds. Kind 100 is accepted.
    const auto v1 = Read("V1.0CCalibrator 1 100 " + kTofSection);
    EXPECT_EQ(typeid(*v1), typeid(CalibrationTransformatorTOFLinear));
    EXPECT_EQ(v1->GetIndexOffset(), 0.0);
    // Kind 109 is accepted with a version 3 head as well, whereas kind 2 is refused in
    // ReportsEachRefusalWithItsText.
    EXPECT_EQ(Read(V3Text(1, kTofSection, "109"))->GetCalibrationStrategy(), 1);
}

TEST(CalibrationText, ToleratesWhatTheReaderNeverLooksAt) {
    const auto plain = Read(V3Text(1, kTofSection));
    // A bounds flag other than 1 makes no checker, whatever the bounds.
    for (const char* flag : {"0", "2"}) {
        // The bounds 5 and 7 would be usable, so only the flag can be the reason that no checker
        // appears.
        const auto read =
            Read("V3.0CCalibrator 1 1 0 " + std::string(flag) + " 5 7 " + kNoHpcSection + kTofSection);
        EXPECT_FALSE(std::dynamic_pointer_cast<ICalibrationTransformatorIndexBoundsChecker>(read)) << flag;
    }
    // Order 0 means no correction even with coefficients; the labels are not checked.
    const std::string orderZero =
        " V1.0CHPCData Order 0 vCoeff V1.0VectorDouble 2 0.5 1e-6 c2 2.5 c0 1.5 minMass 100 maxMass 1000 "
        "bUse 1 "
        "endCHPCData ";
    // Holds the values of a complete HPC section under made-up labels, so the reader must go by
    // position: order 2, two coefficients, then 2.5, 1.5, 100, 1000 and the use flag. The
    // section's prefix and suffix stay correct because those are checked.
    const std::string otherLabels =
        " V1.0CHPCData a 2 b V1.0VectorDouble 2 0.5 1e-6 c 2.5 d 1.5 e 100 f 1000 g 1 endCHPCData ";
    const std::string head = "V3.0CCalibrator 1 1 0 0 -2147483648 2147483647 ";
    // The section holds two coefficients and a use flag of 1, so the order of 0 alone has to
    // suppress the correction.
    EXPECT_FALSE(
        Utilities::CreateCalibrationUtilities()->GetHPCTransformator(Read(head + orderZero + kTofSection)));
    const auto labelled = Read(head + otherLabels + kTofSection);
    const auto hpc = Utilities::CreateCalibrationUtilities()->GetHPCTransformator(labelled);
    ASSERT_TRUE(hpc);
    EXPECT_TRUE(hpc->GetUse());
    EXPECT_EQ(hpc->GetPolynomial()->GetCoefficients(), (std::vector<double>{0.5, 1e-6}));
    // 1.5 is the second value after the coefficients, since c2 comes before c0 in the text.
    // Reading the two in the wrong order would give 2.5 here.
    EXPECT_EQ(hpc->GetPolynomial()->GetC0(), 1.5);
    EXPECT_EQ(hpc->GetPolynomial()->GetMaxMass(), 1000.0);

    // Whatever follows the first copy of a section is never read, nor is the line after it.
    EXPECT_TRUE(Read(V3Text(1, kTofSection + "garbage 1 2 x"))->IsEqual(plain));
    // The two texts differ in prefix version, in the last number (7 against -1) and in the line
    // after the section, and must still give equal calibrations. The Ondrexa pair below does the
    // same with 99 against -1.
    EXPECT_TRUE(Read(V3Text(4, "V1.0CLinearCalibrationConstants 100 0.5 7\n???"))
                    ->IsEqual(Read(V3Text(4, "V2.0CLinearCalibrationConstants 100 0.5 -1"))));
    EXPECT_TRUE(Read(V3Text(2, "V3.0COndrexaCalibrationConstants 3 0.5 0 10 2 99 "))
                    ->IsEqual(Read(V3Text(2, "V1.0COndrexaCalibrationConstants 3 0.5 0 10 2 -1 "))));
}

TEST(CalibrationText, RefusesACutOrUnreadableText) {
    // Every cut inside the head, the HPC section or the TOF section fails: no calibration is built
    // from what remains.
    const std::string text = V3Text(1, kTofSection);
    // The bound leaves out the cut that would only drop the final blank, because the text before
    // it is still complete. The longest cut tried ends just before the -1, so even that last
    // number is required.
    for (std::size_t length = 0; length + 1 < text.size(); ++length) {
        // Cuts only directly after a token, once per run of blanks. A cut inside a number could
        // leave a shorter number that still reads, such as 100 from 1000. At length 0 the first
        // character is 'V', so the condition is decided before text[length - 1] is evaluated.
        if (text[length] != ' ' || text[length - 1] == ' ') {
            continue;
        }
        EXPECT_THROW(Read(text.substr(0, length)), std::runtime_error) << text.substr(0, length);
    }
    // An unreadable number is an error naming the value, never a zero kept.
    EXPECT_EQ(
        MessageOf<std::runtime_error>(
            [] { Read(V3Text(1, "V3.0CTOFCalibrationConstants 0.5 2 0.25 1e3x 0 -1")); }),
        "DeserializeFromStringTOF: the calibration text holds '1e3x' where a value for c1 was expected.");
    EXPECT_EQ(MessageOf<std::runtime_error>([] { Read("V3.0CCalibrator one 1 " + kTofSection); }),
              "qorv::calibration::Transformation::CalibrationTransformatorFactorySerialization::"
              "DeserializeFromString: "
              "the calibration text holds 'one' where a value for the calibration strategy was expected.");
    // The last number must be a whole one: -1.5 is refused, although other integers such as 7 or
    // 99 are accepted there. The next line cuts a TOF2 section after four values.
    EXPECT_THROW(Read(V3Text(1, "V3.0CTOFCalibrationConstants 0.5 2 0.25 1000 0 -1.5")), std::runtime_error);
    EXPECT_THROW(Read(V3Text(12, "V1.0CTOF2CalibrationConstants 0.5 2 0.25 1000")), std::runtime_error);
}

TEST(CalibrationText, ReportsEachRefusalWithItsText) {
    // Head and body are kept apart so that a case can spoil just the prefix or the suffix of the
    // HPC section, with the rest of the text well formed.
    const std::string hpcHead = "V3.0CCalibrator 1 1 0 0 -2147483648 2147483647 ";
    const std::string hpcBody = " Order 0 vCoeff V1.0VectorDouble 0 c2 0 c0 0 minMass 0 maxMass 0 bUse 0 ";
    // The flag selects the expected exception type. std::invalid_argument and std::runtime_error
    // are not derived from one another, so a handler for one does not catch the other.
    struct Case {
        std::string text;
        bool invalidArgument;
        std::string message;
    };
    // Messages are compared in full, so their uneven details count too, such as the doubled blank
    // after "or" in the FTMS text or a quote opened and not closed. Changing a message in the
    // reader means changing it here.
    const std::vector<Case> cases{
        {"V4.0CCalibrator 1 1 " + kTofSection, false,
         "qorv::calibration::Transformation::CalibrationTransformatorFactorySerialization::"
         "GetStringVersionNumberOfStringPrefix: Version id not supported."},
        {V3Text(1, kTofSection, "2"), false,
         "qorv::calibration::Transformation::CalibrationTransformatorFactorySerialization::"
         "DeserializeFromString: "
         "Error in serialization string."},
        {V3Text(9, kTofSection), false,
         "Calibration deserialization failed: unknown calibration strategy: 9"},
        {V3Text(11, kTofSection), false,
         "Calibration deserialization failed: unknown calibration strategy: 11"},
        {hpcHead + "V1.1CHPCData" + hpcBody + "endCHPCData " + kTofSection, false,
         "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeFromStringHPC: Hpc "
         "Deserialization failed: wrong version number. Should be 'V1.0CHPCData', but is V1.1CHPCData"},
        {hpcHead + "V1.0CHPCData" + hpcBody + "end " + kTofSection, false,
         "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeFromStringHPC: Hpc "
         "Deserialization failed: suffix ID. Expected 'endCHPCData', but read 'end'."},
        {V3Text(1, "V4.0CTOFCalibrationConstants 0.5 2 0.25 1000 0 -1"), false,
         "CalibrationTransformatorFactorySerialization::DeserializeFromStringTOF: Calibration "
         "deserialization "
         "failed: invalid calibration constants prefix string. Expected one of "
         "'V1.0CTOFCalibrationConstants', "
         "'V2.0CTOFCalibrationConstants', 'V3.0CTOFCalibrationConstants', but read "
         "'V4.0CTOFCalibrationConstants'."},
        {V3Text(2, "V3.0CTrapCalibrationConstants 3 0.5 0 10 2"), false,
         "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeFromStringOndrexa: "
         "Calibration deserialization failed: invalid calibration constants prefix string. Expected one of "
         "'V1.0COndrexaCalibrationConstants','V2.0COndrexaCalibrationConstants','V3."
         "0COndrexaCalibrationConstants', "
         "but read 'V3.0CTrapCalibrationConstants'."},
        {V3Text(4, "V3.0CTOFCalibrationConstants 100 0.5"), false,
         "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeFromStringLinear: "
         "Calibration "
         "deserialization failed: invalid calibration constants prefix string: Expected one of "
         "'V1.0CLinearCalibrationConstants', 'V2.0CLinearCalibrationConstants', "
         "'V3.0CLinearCalibrationConstants', "
         "but read 'V3.0CTOFCalibrationConstants'."},
        {V3Text(3, "V3.1CICRCalibrationConstants 0 1 2 0 1000 0 0 1 2"), true,
         "CalibrationTransformatorFactorySerialization::DeserializeFromStringFTMS: Calibration "
         "deserialization "
         "failed: invalid calibration constants prefix string. Expected 'V1.0CICRCalibrationConstants', "
         "'V2.0CICRCalibrationConstants', or  'V3.0CICRCalibrationConstants', but found "
         "'V3.1CICRCalibrationConstants'."},
        {V3Text(12, "V3.0CTOF2CalibrationConstants 0.5 2 0.1 1000 0 0 0 -1"), true,
         "CalibrationTransformatorFactorySerialization::DeserializeFromStringTOF2: Calibration "
         "deserialization "
         "failed: invalid calibration constants prefix string (expected 'V1.0CTOF2CalibrationConstants', but "
         "read "
         "V3.0CTOF2CalibrationConstants)"},
        {V3Text(13, "V1.0CTOF2CalibrationConstants 0.5 2 0.1 1000 0 0 0 -1"), true,
         "CalibrationTransformatorFactorySerialization::DeserializeFromStringTOF2TempComp: Calibration "
         "deserialization failed: invalid calibration constants prefix string (expected "
         "'V1.0CTOF2TemperatureCompensatedCalibrationConstants', but read V1.0CTOF2CalibrationConstants)"},
        {V3Text(13,
                "V1.0CTOF2TemperatureCompensatedCalibrationConstants V2.0CTOF2CalibrationConstants 0.5 2"),
         true,
         "CalibrationTransformatorFactorySerialization::DeserializeFromStringTOF2TempComp: Calibration "
         "deserialization failed: invalid calibration constants prefix string (expected "
         "'V1.0CTOF2CalibrationConstants', but read V2.0CTOF2CalibrationConstants)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.invalidArgument) {
            // Checks type and text together: with the wrong type MessageOf returns its "other
            // exception: " text, which cannot equal the expected message.
            EXPECT_EQ(MessageOf<std::invalid_argument>([&] { Read(c.text); }), c.message);
        } else {
            EXPECT_EQ(MessageOf<std::runtime_error>([&] { Read(c.text); }), c.message);
        }
    }
}

TEST(CalibrationText, FtmsModeChoosesTheFormulaOrFails) {
    // alpha, beta, freq high, flag; points, mode, raw mode, freq low, freq width.
    const auto ftms = [](int mode) {
        // The mode is the sixth number of the section. Everything else stays fixed, so differences
        // between the cases below come from the mode alone.
        return V3Text(
            3, "V3.0CICRCalibrationConstants 0.5 3 1e8 0 1000 " + std::to_string(mode) + " 0 1e5 5e4 ");
    };
    EXPECT_EQ(typeid(*Read(ftms(4))), typeid(CalibrationTransformatorFTMS04));
    // Mode 0 leads to the same class as mode 4, while mode 5 leads to the FTMS15 class.
    EXPECT_EQ(typeid(*Read(ftms(0))), typeid(CalibrationTransformatorFTMS04));
    EXPECT_EQ(typeid(*Read(ftms(5))), typeid(CalibrationTransformatorFTMS15));
    const std::string prefix = "CalibrationTransformatorFactorySerialization::DeserializeFromStringFTMS: ";
    // Modes 2, 3 and 6 are recognised but refused with their own messages, 3 and 6 sharing one.
    // Modes 7 and -1 get the "unknown" message with the number in it.
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Read(ftms(2)); }), prefix + "mode 2 not supported.");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Read(ftms(3)); }), prefix + "mode 3 or 6 not supported.");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Read(ftms(6)); }), prefix + "mode 3 or 6 not supported.");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Read(ftms(7)); }),
              prefix + "unknown FTMS operation mode: 7");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Read(ftms(-1)); }),
              prefix + "unknown FTMS operation mode: -1");
}

TEST(CalibrationText, TemperatureCompensatedTofTwoIsWrittenWithBothPrefixes) {
    const auto tof2 =
        Factory()->createTransformator(C::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(
                                           0.1, 2000.0, 0.0, 0.0, 0.25, {20.5}, {1.5}, 1),
                                       TofAxis());
    // Makes sure the factory really built the compensated strategy; otherwise the search for its
    // prefix would fail for a misleading reason.
    ASSERT_EQ(tof2->GetCalibrationStrategy(), 13);
    const std::string text = Write(tof2);
    // The compensated prefix must be followed directly by the plain TOF2 prefix. The reader checks
    // both, as the two strategy 13 cases in ReportsEachRefusalWithItsText show.
    EXPECT_NE(
        text.find(
            "endCHPCData V1.0CTOF2TemperatureCompensatedCalibrationConstants V1.0CTOF2CalibrationConstants "),
        std::string::npos)
        << text;
    EXPECT_TRUE(Read(text)->IsEqual(tof2));
}

TEST(CalibrationText, RefusesToWriteTemperatureCompensatedTof) {
    const auto tof =
        Factory()->createTransformator(C::CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(
                                           0.1, 2000.0, 0.0, {20.5}, {1.5}, 1),
                                       TofAxis());
    // Strategy 9 is refused in both directions: the reader reports it as unknown, and the writer
    // must not produce a text that could not be read back.
    ASSERT_EQ(tof->GetCalibrationStrategy(), 9);
    std::string text = "untouched";
    EXPECT_THROW(SerializeTransformatorTemplate(tof, text), std::invalid_argument);
    // The writer has to refuse before it changes the output string, so a caller keeps its previous
    // content after the exception.
    EXPECT_EQ(text, "untouched");
    const auto serialization = std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(tof);
    ASSERT_TRUE(serialization);
    // Calls the transformator's own method, so the refusal is tested without the template function
    // in between.
    EXPECT_THROW(serialization->SerializeToString(text), std::invalid_argument);
}

TEST(CalibrationText, HpcWithOneOrNoCoefficientsReadsBack) {
    for (const std::vector<double>& coefficients : {std::vector<double>{0.25}, std::vector<double>{}}) {
        SCOPED_TRACE(coefficients.size());
        const auto hpc = CreateCalibrationTransformatorHPC(
            LinearCalibration(100.0, 0.5),
            CreateCalibrationPolynomialHPC(coefficients, 1.5, 2.5, 100.0, 1000.0));
        const std::string text = Write(hpc);
        const auto read = Utilities::CreateCalibrationUtilities()->GetHPCTransformator(Read(text));
        // Even an empty polynomial must come back as an HPC layer. That differs from a calibration
        // without correction, which is written with order 0.
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->GetPolynomial()->GetCoefficients(), coefficients);
        EXPECT_EQ(read->GetPolynomial()->GetMinMass(), 100.0);
        EXPECT_EQ(Write(Read(text)), text);
    }
    // One coefficient is order 1, none is order 4294967295 (the count minus one, unsigned).
    const auto one = CreateCalibrationTransformatorHPC(
        LinearCalibration(100.0, 0.5), CreateCalibrationPolynomialHPC({0.25}, 1.5, 2.5, 100.0, 1000.0));
    // Count minus one would give 0 for a single coefficient, and the reader takes order 0 as no
    // correction. The order of 1 is what keeps this layer when it is read back.
    EXPECT_NE(Write(one).find(" Order 1 vCoeff V1.0VectorDouble 1 0.25 "), std::string::npos);
    const auto none = CreateCalibrationTransformatorHPC(
        LinearCalibration(100.0, 0.5), CreateCalibrationPolynomialHPC({}, 1.5, 2.5, 100.0, 1000.0));
    // 0 - 1 wraps around in 32 unsigned bits to 4294967295. Since that is not 0, the reader still
    // builds the correction, with an empty coefficient list.
    EXPECT_NE(Write(none).find(" Order 4294967295 vCoeff V1.0VectorDouble 0 "), std::string::npos);
}

namespace {

// A decimal comma and digit grouping, as a German locale would have them.
class CommaNumbers : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds the character with value 3, not the digit '3', and means groups of three. A
    // stream using this facet would write 2000 as "2.000" and 1.5 as "1,5".
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(CalibrationText, IgnoresTheGlobalLocale) {
    // Row 1 is the quadratic TOF case with both layers, so the text contains fractions and also
    // numbers of four or more digits. That exercises the decimal comma as well as the grouping.
    // The expected text is written before the locale changes.
    const auto original = Layered(Families()[1].build(), Layers::HpcAndBounds);
    const std::string expected = Write(original);
    // The locale takes ownership of the facet, so the bare new needs no delete. global() returns
    // the previous locale, which must be kept for restoring.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    std::string written;
    ICalibrationTransformatorPtr read;
    try {
        written = Write(original);
        read = Read(written);
    } catch (...) {
        // The global locale belongs to the whole process. Without this restore, an exception here
        // would leave the comma locale in place for the tests that run afterwards.
        std::locale::global(previous);
        throw;
    }
    std::locale::global(previous);
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(read->IsEqual(original));
}

TEST(CalibrationText, SerializationFactoryWritesAndReadsTheTextForm) {
    // The cast to the concrete class gives access to the methods used below, including the prefix
    // check and the legacy view.
    const auto factory = std::dynamic_pointer_cast<CalibrationTransformatorFactorySerialization>(
        CreateCalibrationTransformatorFactorySerialization());
    ASSERT_TRUE(factory);
    const auto original = Layered(Families()[0].build(), Layers::HpcAndBounds);
    std::string text;
    factory->SerializeToString(original, text);
    // The factory method and the template function must agree byte for byte, so texts from either
    // can be mixed freely.
    EXPECT_EQ(text, Write(original));
    const auto read = factory->DeserializeFromString(text);
    EXPECT_TRUE(read->IsEqual(original));
    EXPECT_EQ(factory->GetStringVersionNumberOfStringPrefix("V2.0CCalibrator"), 2);
    // The prefix must match exactly: a single trailing blank is enough for a refusal.
    EXPECT_THROW(factory->GetStringVersionNumberOfStringPrefix("V2.0CCalibrator "), std::runtime_error);

    // The legacy view of a family calibration writes the same text again and keeps its
    // calibration alive.
    const std::string plain = Write(Families()[0].build());
    // The test keeps no pointer to the calibration parsed from the text, so the view itself has to
    // own it until SerializeString is called.
    const auto view = factory->CreateCalibSerializationFromString(plain);
    ASSERT_TRUE(view);
    std::string again;
    view->SerializeString(again);
    EXPECT_EQ(again, plain);

    EXPECT_EQ(
        MessageOf<std::invalid_argument>(
            [&] { factory->SerializeToString(std::make_shared<lumivane::test::StubTransformator>(), text); }),
        "qorv::calibration::Transformation::CalibrationTransformatorFactorySerialization::SerializeToString("
        "ICalibrationTransformatorPtr transformer, std::string& str): transformer is not of type "
        "ICalibrationSerializationTransformators");
}
