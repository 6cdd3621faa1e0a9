// The text sections of the decorating calibrations (PSD, Vorm, Vorm2) and of the simple
// polynomial: written by the transformators and read back, the older versions of each section,
// and the exact texts of the refusals.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_tof.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_psd.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm1.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm2.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_psd.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_vorm.h"
#include "calibration-core/src/legacycalibration/calib_polynomial.h"
#include "calibration-core/src/serialization/calibration_text_reader.h"
#include "calibration-core/src/serialization/calibration_text_tokens.h"
#include "calibration-core/src/serialization/decorator_text_readers.h"
#include "calibration-core/src/serialization/polynomial_text.h"
#include "calibration-core/src/serialization/transformator_text_writer.h"
#include "calibration-core/src/transformation/calibration_polynomial_simple.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm1.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm2.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;

namespace {

// Created on the first call and shared by the tests of this program from then on; the
// function-local static also avoids any dependence on the order in which globals are initialized.
const ICalibrationTransformatorFactoryPtr& Factory() {
    static const ICalibrationTransformatorFactoryPtr factory = CreateCalibrationTransformatorFactory();
    return factory;
}

// Gives the complete calibration text, header included, which is what ReadText takes. ReadSection
// below starts at a section's own prefix instead.
std::string Write(const ICalibrationTransformatorPtr& transformator) {
    std::string text;
    SerializeTransformatorTemplate(transformator, text);
    return text;
}

ICalibrationTransformatorPtr ReadText(const std::string& text) {
    return DeserializeCalibrationText(text, *Factory());
}

using SectionReader = ICalibrationTransformatorPtr (*)(std::istringstream&,
                                                       const ICalibrationTransformatorFactory&);

// Calls one section reader directly, without the dispatch of the complete text, so that a refusal
// carries that reader's own message. The stream is a named variable because the readers take it by
// non-const reference.
ICalibrationTransformatorPtr ReadSection(SectionReader reader, const std::string& section) {
    std::istringstream in = OpenCalibrationText(section);
    return reader(in, *Factory());
}

// Turns the outcome of a call into a string, so that one EXPECT_EQ checks both the exception type
// and its message. Another std::exception or a normal return gives a string that no expected
// message equals. The requested type is caught first, since std::exception would also match it.
template <class Exception>
std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.what();
    } catch (const std::exception& e) {
        // The reference is polymorphic, so typeid names the type really thrown; the spelling of
        // that name depends on the compiler.
        return std::string("other exception: ") + typeid(e).name() + ": " + e.what();
    }
    return "no exception";
}

// The TOF section the PSD and Vorm sections embed: time delay 0 or 10, time base 1, c0 = 0,
// c1 = 1e12, c2 = 0, calibration mode -1.
const std::string kTof0 = "V3.0CTOFCalibrationConstants 0 1 0 1000000000000 0 -1 ";
// Its time delay of 10 equals the correction time token in VormValues, so the two agree in the
// Vorm sections built from it.
const std::string kTof10 = "V3.0CTOFCalibrationConstants 10 1 0 1000000000000 0 -1 ";

// ---------------------------------------------------------------------------------------------
// PSD

const std::string kPsdContext = "CalibrationTransformatorFactorySerialization::DeserializeFromStringPSD: ";

// Tokens 1 to 13 of a PSD section with the fast polynomial P(x) = 4 + 4 sqrt(x) + 3 x over the
// indices 10 to 100.
std::string PsdBody(const std::string& version, int type = 2) {
    // After the type come the full reference voltage 1, the segment voltage 0.1, the parent mass
    // 400, the calibration mass 100 and the range 10 to 100. The lists are the polynomial, an
    // empty one, the SPC coefficients 1 2 3 and the OCP coefficients 300 30 3. Type 2 is the fast
    // polynomial; 1 and the unknown values 0 and 3 are used for refusals. The text ends in a blank
    // so that a version's tail can be appended directly.
    return "V" + version + "CPSDCalibrationConstants " + kTof0 + std::to_string(type) +
           " 1 0.1 400 100 10 100 V1.0VectorDouble 3 4 4 3 V1.0VectorDouble 0 V1.0VectorDouble 3 1 2 3 "
           "V1.0VectorDouble 3 300 30 3 ";
}

// Null when the transformator is no PSD one or holds another polynomial. The tests assert the
// pointer before they use it.
ICalibrationPolynomialPSDFASTPtr FastPolynomialOf(const ICalibrationTransformatorPtr& t) {
    const auto psd = std::dynamic_pointer_cast<ICalibrationTransformatorPSD>(t);
    return psd ? std::dynamic_pointer_cast<ICalibrationPolynomialPSDFAST>(psd->GetPolynomial()) : nullptr;
}

TEST(PsdTextSection, WrittenAndReadBackWithListsAsTheir16DigitTextGivesThem) {
    // 0.1 + 0.2 needs 17 significant digits: the lists keep 16 and give 0.3 back.
    const double seventeen = 0.1 + 0.2;
    const auto written =
        Factory()->createTransformatorPsd(0.0, 1.0, 0.0, 1e12, 0.0, 1.0, 0.1, 400.0, 100.0, 10, 100,
                                          {1.0, 2.0, seventeen}, {300.0, 30.0, seventeen});
    const std::string text = Write(written);
    // rfind with start position 0 can match only at the very beginning, so the result 0 means the
    // text starts with this header.
    ASSERT_EQ(text.rfind("V3.0CCalibrator 6 1 0 0 ", 0), 0u) << text;

    const auto read = ReadText(text);
    const auto polynomial = FastPolynomialOf(read);
    ASSERT_TRUE(polynomial) << text;
    // The third value was written as 0.30000000000000004 and comes back as 0.3. The comparison is
    // exact, so writing the lists with more digits would break it.
    EXPECT_EQ(polynomial->GetSPCCoefficients(), (std::vector<double>{1.0, 2.0, 0.3}));
    EXPECT_EQ(polynomial->GetOCPCoefficients(), (std::vector<double>{300.0, 30.0, 0.3}));
    // Secures the premise of the two list checks: if both were the same double, they would show
    // nothing about the number of digits.
    EXPECT_NE(seventeen, 0.3);
    EXPECT_EQ(polynomial->GetURefFull(), 1.0);
    EXPECT_EQ(polynomial->GetUSegment(), 0.1);
    EXPECT_EQ(polynomial->GetParentMass(), 400.0);
    EXPECT_EQ(polynomial->GetCalibrationMass(), 100.0);
    EXPECT_EQ(polynomial->GetArgRangeMin(), 10.0);
    EXPECT_EQ(polynomial->GetArgRangeMax(), 100.0);
    EXPECT_TRUE(read->GetPhysicalConstants()->IsEqual(written->GetPhysicalConstants()));
    EXPECT_TRUE(read->GetFunctionalConstants()->IsEqual(written->GetFunctionalConstants()));

    // Only the first copy of the section is read: what follows it may be anything.
    const std::string firstCopy =
        text.substr(0, text.find("V3.0CPSDCalibrationConstants", text.find("V3.0CPSD") + 1));
    // The inner search finds the first copy and its + 1 moves the outer search past it, so
    // firstCopy ends right before the second. The garbage stands where that copy began.
    const auto polynomialOfFirst = FastPolynomialOf(ReadText(firstCopy + "garbage"));
    ASSERT_TRUE(polynomialOfFirst);
    EXPECT_EQ(polynomialOfFirst->GetSPCCoefficients(), polynomial->GetSPCCoefficients());
}

// Version 3.0 ends with the body, while 2.0 and 1.0 need a tail, each of its own form. The tail
// must be readable, but its values do not show in the polynomial.
TEST(PsdTextSection, OlderVersionsAndTheirTails) {
    // The message for a tail that breaks off or holds an unreadable value. In version 1.0 it
    // applies once the first tail value has been read.
    const std::string cutInt = kPsdContext +
                               "Invalid calibration string, ignoring. Was data written with newer software? "
                               "Expected an int value here...";
    // The message for a version 1.0 section with no tail at all: the body alone gives this one,
    // while the body plus "9" already gives cutInt.
    const std::string extension =
        kPsdContext +
        "Unexpected calibration extension block, ignoring. Was data written with newer software?";
    struct Case {
        std::string section;
        std::string error;  // empty: accepted
    };
    // A 2.0 tail is an integer, a list, two reals, a flag and an integer: "0", the list {5}, 0.5,
    // 0.25, 1, 7. With 2 in place of the flag it is refused. A 1.0 tail is the three numbers "9 0
    // 7". The 2.0 section of type 1 carries a complete tail, so that its refusal can come only
    // from the type.
    const std::vector<Case> cases = {
        {PsdBody("3.0"), ""},
        {PsdBody("2.0") + "0 V1.0VectorDouble 1 5 0.5 0.25 1 7", ""},
        {PsdBody("2.0"), cutInt},
        {PsdBody("2.0") + "0 V1.0VectorDouble 0 0.5 0.25", cutInt},
        {PsdBody("2.0") + "0 V1.0VectorDouble 0 0.5 0.25 2 7", cutInt},
        {PsdBody("1.0") + "9 0 7", ""},
        {PsdBody("1.0"), extension},
        {PsdBody("1.0") + "9", cutInt},
        {PsdBody("3.0", 1), kPsdContext + "psd classic mode is no longer supported."},
        {PsdBody("2.0", 1) + "0 V1.0VectorDouble 0 0 0 0 0",
         kPsdContext + "psd classic mode is no longer supported."},
        {PsdBody("3.0", 3), kPsdContext + "Invalid calibration serialization: Unknown psd type."},
        {PsdBody("3.0", 0), kPsdContext + "Invalid calibration serialization: Unknown psd type."},
    };
    for (const Case& c : cases) {
        if (c.error.empty()) {
            const auto polynomial = FastPolynomialOf(ReadSection(DeserializeFromStringPSD, c.section));
            ASSERT_TRUE(polynomial) << c.section;
            // The same values are expected whichever version was read, since the tails above
            // differ and the body does not.
            EXPECT_EQ(polynomial->GetSPCCoefficients(), (std::vector<double>{1.0, 2.0, 3.0})) << c.section;
            EXPECT_EQ(polynomial->GetCalibrationMass(), 100.0) << c.section;
        } else {
            // Type and tail refusals are invalid_argument, unlike an unreadable value in the body,
            // which the next test expects as runtime_error.
            EXPECT_EQ(
                MessageOf<std::invalid_argument>([&] { ReadSection(DeserializeFromStringPSD, c.section); }),
                c.error)
                << c.section;
        }
    }
}

TEST(PsdTextSection, UnreadableValueOfTheBodyIsAnErrorAtOnce) {
    std::string body = PsdBody("3.0");
    // The blanks on both sides make the search hit the whole word and keep the token count as it
    // was. "4x0" starts with a digit, so a reader that stops at the first bad character would take
    // it for 4.
    body.replace(body.find(" 400 "), 5, " 4x0 ");
    // The message names the token found and the value expected there, so it depends on the order
    // in which the body is read: parent mass is the fourth value behind the TOF section.
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { ReadSection(DeserializeFromStringPSD, body); }),
              kPsdContext.substr(0, kPsdContext.size() - 2) +
                  ": the calibration text holds '4x0' where a value for the parent mass was expected.");
}

// ---------------------------------------------------------------------------------------------
// Vorm

const std::string kVormContext =
    "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeFromStringVorm: ";
// Shared by the Vorm and Vorm2 refusals; the readers put their own context in front, and the Vorm
// prefix refusal adds details behind it.
const std::string kNewer = "Invalid calibration string, ignoring. Was data written with newer software?";

// Tokens 3 to 17 after the TOF section, the flag (token 6) given separately.
std::string VormValues(const std::string& flag) {
    // The flag must bring its own trailing blank, "1 ", and is empty for the versions without one.
    // Behind it stand the calibration times 1000 to 5500, the Vorm time 7.5, the correction time
    // 10 and two parent masses of 2000. Then come the five coefficients and an empty list. The
    // last token, 3, is the calibration mode, which one test cuts off by its length.
    return "0 0 5500 " + flag +
           "1000 5500 7.5 10 2000 2000 V1.0VectorDouble 5 0 0 0 0 0.0001 V1.0VectorDouble 0 0 0 3 ";
}

// Null for another transformator or for a Vorm2 polynomial, which is how the tests tell the two
// Vorm kinds apart.
ICalibrationPolynomialVorm1Ptr Vorm1PolynomialOf(const ICalibrationTransformatorPtr& t) {
    const auto vorm = std::dynamic_pointer_cast<ICalibrationTransformatorVorm>(t);
    return vorm ? std::dynamic_pointer_cast<ICalibrationPolynomialVorm1>(vorm->GetPolynomial()) : nullptr;
}

TEST(VormTextSection, WrittenByThisSystemReadsBackEqual) {
    const auto written = Factory()->createTransformatorVorm(
        10.0, 1.0, 0.0, 1e12, 0.0, 1800.0, 7.5, {0.0, 0.0, 0.0, 0.0, 1e-4}, 2000.0, 1000.0, 5500.0, 3, 5500);
    // Set after creation because the factory call has no argument for it; the 3 in that call is
    // the lower index bound.
    written->SetCalibMode(3);
    const std::string text = Write(written);
    const auto read = ReadText(text);
    ASSERT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorVorm1>(read)) << text;
    // Compared in both directions, since IsEqual is a method of the left object and need not be
    // symmetric by itself.
    EXPECT_TRUE(read->IsEqual(written)) << text;
    EXPECT_TRUE(written->IsEqual(read)) << text;
    EXPECT_EQ(read->GetCalibMode(), 3) << text;
    const auto polynomial = Vorm1PolynomialOf(read);
    EXPECT_EQ(polynomial->GetIndexRangeMin(), 3);
    EXPECT_EQ(polynomial->GetIndexRangeMax(), 5500);
    EXPECT_EQ(polynomial->GetParentMass(), 1800.0);
    // The factory call takes no correction time, so the expected value is taken from the written
    // polynomial instead of a literal.
    EXPECT_EQ(polynomial->GetCorrectionTime(), Vorm1PolynomialOf(written)->GetCorrectionTime());
    // Exact equality on purpose: it holds only if the numbers that enter the conversion survive
    // the text without rounding.
    EXPECT_EQ(read->MassToRaw(900.0), written->MassToRaw(900.0));
}

TEST(VormTextSection, VersionsAndTheirTails) {
    // Once the calibration mode has been read, a bad or missing tail is reported with iDummy;
    // failures before that point carry calibMode instead.
    const std::string iDummy = kVormContext + "While reading iDummy: " + kNewer;
    // The tail of versions 2.0 and 2.1: an integer, a list, two reals, a flag and an integer.
    // Version 1.0 has four lists and three numbers instead, so this tail is refused there at its
    // first token, where a list should start.
    const std::string tail20 = "4 V1.0VectorDouble 1 2 0.5 0.25 1 7";
    const std::string tail10 =
        "V1.0VectorDouble 0 V1.0VectorDouble 1 1 V1.0VectorDouble 0 V1.0VectorDouble 0 4 0 7";
    struct Case {
        std::string section;
        bool ignore;
        std::string error;  // empty: accepted
    };
    // The flag is present from version 2.1 on, the tail up to 2.1. Version 2.1 therefore needs
    // both, 3.0 just the flag, and 2.0 and 1.0 just their tails. Moving a section to another
    // version means changing both parts with it.
    const std::vector<Case> cases = {
        {"V3.0CVORMCalibrationConstants " + kTof10 + VormValues("1 "), true, ""},
        {"V2.1CVORMCalibrationConstants " + kTof10 + VormValues("1 ") + tail20, true, ""},
        {"V2.1CVORMCalibrationConstants " + kTof10 + VormValues("1 "), true, iDummy},
        // Version 2.0 has no flag: the first real follows the index range directly.
        {"V2.0CVORMCalibrationConstants " + kTof10 + VormValues("") + tail20, false, ""},
        {"V2.0CVORMCalibrationConstants " + kTof10 + VormValues("") + "4 V1.0VectorDouble 0 0.5", false,
         iDummy},
        {"V1.0CVORMCalibrationConstants " + kTof10 + VormValues("") + tail10, false, ""},
        {"V1.0CVORMCalibrationConstants " + kTof10 + VormValues("") + tail20, false, iDummy},
        // A flag where version 2.0 has the first real shifts every value: the text runs out.
        {"V2.0CVORMCalibrationConstants " + kTof10 + VormValues("1 "), false,
         kVormContext + "While reading calibMode: " + kNewer},
    };
    for (const Case& c : cases) {
        if (!c.error.empty()) {
            // The Vorm reader refuses with runtime_error, while the PSD reader uses
            // invalid_argument for its tails.
            EXPECT_EQ(
                MessageOf<std::runtime_error>([&] { ReadSection(DeserializeFromStringVorm, c.section); }),
                c.error)
                << c.section;
            continue;
        }
        const auto t = ReadSection(DeserializeFromStringVorm, c.section);
        const auto polynomial = Vorm1PolynomialOf(t);
        ASSERT_TRUE(polynomial) << c.section;
        // True where the section carries the flag 1; a version without a flag gives false.
        EXPECT_EQ(polynomial->GetIgnoreIndexBounds(), c.ignore) << c.section;
        // The 3 is the section's last value before a tail; the embedded TOF section states -1,
        // which must not end up here.
        EXPECT_EQ(t->GetCalibMode(), 3) << c.section;
        EXPECT_EQ(polynomial->GetIndexRangeMax(), 5500) << c.section;
        EXPECT_EQ(polynomial->GetCalibTimeRangeMin(), 1000.0) << c.section;
        EXPECT_EQ(polynomial->GetCalibTimeRangeMax(), 5500.0) << c.section;
        EXPECT_EQ(polynomial->GetVormTime(), 7.5) << c.section;
        EXPECT_EQ(polynomial->GetCorrectionTime(), 10.0) << c.section;
        EXPECT_EQ(polynomial->GetCalibrationParentMass(), 2000.0) << c.section;
        EXPECT_EQ(polynomial->GetParentMass(), 2000.0) << c.section;
        EXPECT_EQ(polynomial->GetVormCoefficients(), (std::vector<double>{0.0, 0.0, 0.0, 0.0, 1e-4}))
            << c.section;
    }
}

TEST(VormTextSection, EveryValueUpToTheCalibrationModeFailsWithItsMessage) {
    const std::string calibMode = kVormContext + "While reading calibMode: " + kNewer;
    // The text ends in "3 ", so dropping two characters removes exactly the calibration mode.
    // Cutting at "0.0001" leaves four values in a list that states five.
    const std::string full = "V3.0CVORMCalibrationConstants " + kTof10 + VormValues("1 ");
    // Cut before the calibration mode, before the Vorm coefficients' last value, and an
    // unreadable real and flag.
    for (const std::string& section :
         {full.substr(0, full.size() - 2), full.substr(0, full.find("0.0001")),
          "V3.0CVORMCalibrationConstants " + kTof10 + "0 0 5500 1 1000 5500 7,5 10 2000 2000",
          "V3.0CVORMCalibrationConstants " + kTof10 + "0 0 5500 2 1000 5500 7.5 10 2000 2000"}) {
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { ReadSection(DeserializeFromStringVorm, section); }),
                  calibMode)
            << section;
    }
}

// ---------------------------------------------------------------------------------------------
// Vorm2

const std::string kVorm2Failure =
    "CalibrationTransformatorFactorySerialization::DeserializeFromStringVorm2: " + kNewer;
// The polynomial reader raises this as invalid_argument, and it passes through the Vorm2 reader
// unchanged, whose own refusals are runtime_error.
const std::string kPolynomialFailure =
    "DeserializePolynomialSimple: Invalid polynomial string:  was data written with a newer software?";
// No coefficients, then zeros for parent mass and range. Vorm2Section puts two of these between
// the measured values and the index range.
const std::string kEmptyPolynomial = "V1.0CCalibPolynomial V1.0VectorDouble 0 0 0 0 ";

// A Vorm2 section by hand: the TOF part's mode token, the parent polynomials (count and texts) and
// the tokens from the index range on given separately.
std::string Vorm2Section(const std::string& mode, const std::string& parents,
                         const std::string& end = "0 0 1 1 1 2") {
    // The global polynomial has the coefficients 0 and 1, mass 2000 and range 0 to 3000, followed
    // by the VC0 list {5}. Of "0 9 10 10 2000", 0 is the interpolation mode, 10 and 10 are the
    // Vorm and correction times and 2000 is the measured parent mass. In `end` the third token is
    // the flag and the last the calibration mode. `mode` gets its blank here, while `parents` must
    // end in one.
    return "V1.0CVorm2CalibrationConstants V3.0CTOFCalibrationConstants 10 1 0 1000 0 " + mode + " " +
           parents +
           "V1.0CCalibPolynomial V1.0VectorDouble 2 0 1 2000 0 3000 V1.0VectorDouble 1 5 0 9 10 10 2000 " +
           kEmptyPolynomial + kEmptyPolynomial + end;
}

// The leading 2 is the count and is exactly one character, which the refusal test relies on to
// state another count. The two polynomials, of mass 1000 and 3000, share the range 1 to 60 and
// differ in the last coefficient.
const std::string kTwoParents =
    "2 V1.0CCalibPolynomial V1.0VectorDouble 3 0 1000 0 1000 1 60 "
    "V1.0CCalibPolynomial V1.0VectorDouble 3 0 1000 0.5 3000 1 60 ";

ICalibrationPolynomialVorm2Ptr Vorm2PolynomialOf(const ICalibrationTransformatorPtr& t) {
    const auto vorm = std::dynamic_pointer_cast<ICalibrationTransformatorVorm>(t);
    return vorm ? std::dynamic_pointer_cast<ICalibrationPolynomialVorm2>(vorm->GetPolynomial()) : nullptr;
}

TEST(Vorm2TextSection, WrittenAndReadBackEqual) {
    // These three polynomials hold the same numbers as the hand-written section below, so both
    // tests describe one calibration, once from objects and once from text.
    const qorv::nrxlegacy::CCalibPolynomial low({0.0, 1000.0, 0.0}, 1000.0, 1.0, 60.0);
    const qorv::nrxlegacy::CCalibPolynomial high({0.0, 1000.0, 0.5}, 3000.0, 1.0, 60.0);
    const qorv::nrxlegacy::CCalibPolynomial global({0.0, 1.0}, 2000.0, 0.0, 3000.0);
    // An upper index bound of 0 together with the lower bound 0 means no bounds, and the
    // polynomial then ignores them; with 5000 they apply. Both forms have to survive the text.
    for (const int upper : {0, 5000}) {
        const auto written = Factory()->createTransformatorVorm2(10.0, 1.0, 0.0, 1000.0, 0.0, {low, high},
                                                                 global, {5.0}, 0, 2000.0, 10.0, 0, upper);
        written->SetCalibMode(0);
        const std::string text = Write(written);
        const auto read = ReadText(text);
        ASSERT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorVorm2>(read)) << text;
        EXPECT_TRUE(read->IsEqual(written)) << text;
        EXPECT_EQ(read->GetCalibMode(), 0);
        const auto polynomial = Vorm2PolynomialOf(read);
        EXPECT_EQ(polynomial->GetParentPolynomials().size(), 2u);
        EXPECT_EQ(polynomial->GetIndexRangeMax(), upper);
        EXPECT_EQ(polynomial->GetIgnoreIndexBounds(), upper == 0);
        EXPECT_EQ(polynomial->GetVC0Coefficients(), std::vector<double>{5.0});
        // One direction uses the written object and the other the one read, so a difference
        // between them would show. The tolerance is there because a mass need not come back bit
        // for bit after two conversions.
        EXPECT_NEAR(read->RawToMass(written->MassToRaw(400.0)), 400.0, 1e-6);
        // The text written from what was read is the text read.
        EXPECT_EQ(Write(read), text);
    }
}

TEST(Vorm2TextSection, HandWrittenSections) {
    // The TOF part's mode "3.9" is truncated to 3; the section's own mode (last token) is set on the result.
    const auto t = ReadSection(DeserializeFromStringVorm2, Vorm2Section("3.9", kTwoParents));
    const auto polynomial = Vorm2PolynomialOf(t);
    ASSERT_TRUE(polynomial);
    EXPECT_EQ(t->GetCalibMode(), 2);
    EXPECT_EQ(t->GetFunctionalConstants()->GetCalibMode(), 3);
    // The interface returned by GetPhysicalConstants is general; time delay and time base are
    // reached through the TOF one.
    const auto physical =
        std::dynamic_pointer_cast<ICalibrationConstantsPhysicalTOF>(t->GetPhysicalConstants());
    ASSERT_TRUE(physical);
    EXPECT_EQ(physical->GetTimeDelay(), 10.0);
    EXPECT_EQ(physical->GetTimeBase(), 1.0);
    EXPECT_EQ(polynomial->GetParentPolynomials().size(), 2u);
    // The second polynomial of the text must be the second in the list: mass 3000 at index 1 shows
    // that the order is kept.
    EXPECT_EQ(polynomial->GetParentPolynomials()[1]->GetParentMass(), 3000.0);
    EXPECT_EQ(polynomial->GetParentPolynomials()[1]->GetCoefficients(),
              (std::vector<double>{0.0, 1000.0, 0.5}));
    EXPECT_EQ(polynomial->GetGlobalPolynomial()->GetCoefficients(), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(polynomial->GetVC0Coefficients(), std::vector<double>{5.0});
    EXPECT_EQ(polynomial->GetInterpolationMode(), 0);
    EXPECT_EQ(polynomial->GetVormTime(), 10.0);
    EXPECT_EQ(polynomial->GetCorrectionTime(), 10.0);
    EXPECT_EQ(polynomial->GetMeasuredParentMass(), 2000.0);
    EXPECT_EQ(polynomial->GetIndexRangeMin(), 0);
    EXPECT_TRUE(polynomial->GetIgnoreIndexBounds());

    // n = 0: no parent polynomial, the global polynomial follows the count directly.
    const auto none = ReadSection(DeserializeFromStringVorm2, Vorm2Section("0", "0 "));
    ASSERT_TRUE(Vorm2PolynomialOf(none));
    EXPECT_TRUE(Vorm2PolynomialOf(none)->GetParentPolynomials().empty());
    // Mass 2000 belongs to the global polynomial, so it was not taken for a parent one although it
    // directly follows the count.
    EXPECT_EQ(Vorm2PolynomialOf(none)->GetGlobalPolynomial()->GetParentMass(), 2000.0);
}

TEST(Vorm2TextSection, Refusals) {
    // The TOF part of a Vorm2 section has a reader of its own with its own message; the PSD and
    // Vorm sections are refused by DeserializeFromStringTOF instead.
    const std::string tofPrefix =
        "CalibrationTransformatorFactorySerialization::DeserializeFromStringTOFModifiedStream: Calibration "
        "deserialization failed: invalid calibration constants prefix string";
    std::string wrongTof = Vorm2Section("0", kTwoParents);
    wrongTof.replace(wrongTof.find("V3.0CTOF"), 4, "V4.0");
    std::string badParent = Vorm2Section("0", kTwoParents);
    // The first match is the mass of the first parent polynomial, with its range 1 60 behind it.
    // Its four characters become "1e3x", a number with a letter attached, which must be refused as
    // a whole.
    badParent.replace(badParent.find("1000 1 60"), 4, "1e3x");
    const std::string full = Vorm2Section("0", kTwoParents);
    struct Case {
        std::string section;
        std::string error;
        // Selects the exception type expected: true for an error raised by the polynomial reader,
        // false for one from the Vorm2 or TOF reader.
        bool invalidArgument;
    };
    // With the count 3 the global polynomial becomes the third parent, and the VC0 list then
    // stands where a polynomial should start, hence the polynomial message. A negative count is
    // refused by the Vorm2 reader itself. Dropping two characters from the full text removes the
    // blank and the final mode. The last case puts 2 where the flag belongs.
    const std::vector<Case> cases = {
        {"V1.1CVorm2CalibrationConstants" + full.substr(full.find(' ')), kVorm2Failure, false},
        {wrongTof, tofPrefix, false},
        {Vorm2Section("x", kTwoParents), kVorm2Failure, false},
        {Vorm2Section("0", "-1 "), kVorm2Failure, false},
        // More parent polynomials stated than the text holds: the global polynomial is read as one.
        {Vorm2Section("0", "3" + kTwoParents.substr(1)), kPolynomialFailure, true},
        {badParent, kPolynomialFailure, true},
        {full.substr(0, full.size() - 2), kVorm2Failure, false},
        {Vorm2Section("0", kTwoParents, "0 0 2 1 1 2"), kVorm2Failure, false},
    };
    for (const Case& c : cases) {
        // Captures the case by reference and is called within the same iteration. Just one branch
        // of the conditional below runs, so the section is read once.
        const auto call = [&] { ReadSection(DeserializeFromStringVorm2, c.section); };
        EXPECT_EQ(
            c.invalidArgument ? MessageOf<std::invalid_argument>(call) : MessageOf<std::runtime_error>(call),
            c.error)
            << c.section;
    }
}

// ---------------------------------------------------------------------------------------------
// Simple polynomial

TEST(SimplePolynomialText, ReadsExactlyItsValuesAndStopsBehindThem) {
    // The word behind the last value shows where reading stops. A Vorm2 section holds several
    // polynomials in a row, so a reader that took more than its own values would break the next
    // one.
    std::istringstream in = OpenCalibrationText("V1.0CCalibPolynomial V1.0VectorDouble 2 1 0.5 0 1 2 next");
    const auto polynomial = DeserializePolynomialSimple(in);
    ASSERT_TRUE(polynomial);
    EXPECT_EQ(polynomial->GetCoefficients(), (std::vector<double>{1.0, 0.5}));
    EXPECT_EQ(polynomial->GetParentMass(), 0.0);
    EXPECT_EQ(polynomial->GetArgRangeMin(), 1.0);
    EXPECT_EQ(polynomial->GetArgRangeMax(), 2.0);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "next");

    // What the writer writes reads back exactly.
    const auto source = CreateCalibrationPolynomialSimple({0.1, 1.0 / 3.0}, 1234.5678, -1e-7, 1e300);
    std::ostringstream out;
    SerializePolynomialSimple(source, out);
    std::istringstream back = OpenCalibrationText(out.str());
    const auto read = DeserializePolynomialSimple(back);
    EXPECT_EQ(read->GetCoefficients(), source->GetCoefficients());
    EXPECT_EQ(read->GetParentMass(), 1234.5678);
    EXPECT_EQ(read->GetArgRangeMin(), -1e-7);
    EXPECT_EQ(read->GetArgRangeMax(), 1e300);
}

TEST(SimplePolynomialText, RefusesAnotherVersionAndUnreadableValues) {
    // Another version, an empty text, a missing upper bound, and a list that states three values:
    // it takes 1, 0.5 and 0, so 1 and 2 become mass and lower bound and the upper bound is
    // missing. The last text has a word in place of a number. The same message is expected for all
    // five.
    for (const std::string text : {"V2.0CCalibPolynomial V1.0VectorDouble 2 1 0.5 0 1 2", "",
                                   "V1.0CCalibPolynomial V1.0VectorDouble 2 1 0.5 0 1",
                                   "V1.0CCalibPolynomial V1.0VectorDouble 3 1 0.5 0 1 2",
                                   "V1.0CCalibPolynomial V1.0VectorDouble 2 1 0.5 0 one 2"}) {
        std::istringstream in = OpenCalibrationText(text);
        EXPECT_EQ(MessageOf<std::invalid_argument>([&] { DeserializePolynomialSimple(in); }),
                  kPolynomialFailure)
            << text;
    }
}

// ---------------------------------------------------------------------------------------------
// Prefixes

TEST(DecoratorTextSections, EachPrefixMismatchWithItsText) {
    // The PSD message quotes the prefix it found, so the expected text depends on the input given
    // below, unlike the Vorm one, which lists just the accepted versions.
    const std::string psd =
        kPsdContext +
        "Calibration deserialization failed: invalid calibration constants prefix string: "
        "Expected 'V1.0CPSDCalibrationConstants', 'V2.0CPSDCalibrationConstants', or "
        "'V3.0CPSDCalibrationConstants', but found V3.1CPSDCalibrationConstants' instead.";
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] {
                  // The first 28 characters of the body are its prefix
                  // "V3.0CPSDCalibrationConstants". What remains starts with a blank and is valid,
                  // so the version is the single thing to refuse.
                  ReadSection(DeserializeFromStringPSD,
                              "V3.1CPSDCalibrationConstants" + PsdBody("3.0").substr(28));
              }),
              psd);
    const std::string vorm = kVormContext + kNewer +
                             " Details: Version ID was not one of 'V1.0CVORMCalibrationConstants', "
                             "'V2.0CVORMCalibrationConstants', 'V2.1CVORMCalibrationConstants', "
                             "'V3.0CVORMCalibrationConstants'. ";
    EXPECT_EQ(MessageOf<std::runtime_error>([&] {
                  ReadSection(DeserializeFromStringVorm,
                              "V2.2CVORMCalibrationConstants " + kTof10 + VormValues("1 "));
              }),
              vorm);
    // The prefix differs from the accepted one in upper and lower case, VORM2 instead of Vorm2, so
    // the comparison must be case-sensitive. Nothing follows it, yet the message is the same as
    // for the other Vorm2 refusals.
    EXPECT_EQ(MessageOf<std::runtime_error>(
                  [&] { ReadSection(DeserializeFromStringVorm2, "V1.0CVORM2CalibrationConstants"); }),
              kVorm2Failure);
    // The embedded TOF sections of PSD and Vorm are read by the TOF reader, with its own refusal.
    std::string psdWrongTof = PsdBody("3.0");
    // Changes just the version of the embedded section; the PSD prefix in front stays valid, so
    // the reader gets as far as the TOF part.
    psdWrongTof.replace(psdWrongTof.find("V3.0CTOF"), 4, "V4.0");
    // Searches for a part of the message, because the reader puts text around it that this test
    // does not fix. A wrong exception type or no exception gives a string without this part, and
    // the search then returns npos.
    EXPECT_NE(
        MessageOf<std::runtime_error>([&] { ReadSection(DeserializeFromStringPSD, psdWrongTof); })
            .find(
                "DeserializeFromStringTOF: Calibration deserialization failed: invalid calibration constants "
                "prefix string. Expected one of"),
        std::string::npos);
}

}  // namespace
