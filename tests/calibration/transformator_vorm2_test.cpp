// The Vorm2 transformator over a TOF transformator: raw = g(sqrt|f(m)|) + correction time, its
// inversion from per-thread start values, the global polynomial's rules, its block and its texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"
#include "calibration-core/src/transformation/calibration_polynomial_simple.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"
#include "calibration-core/src/transformation/vorm/calibration_polynomial_vorm2.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm2.h"
#include "tests/support/byte_builder.h"
#include "tests/support/stub_transformator.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;
using lumivane::test::ByteBuilder;
using lumivane::test::ToHex;

namespace {

// The TOF axis: raw = index + 10. Two prototypes at parent masses 1000 and 3000 give flight time
// g(w) = 1000 w + c w^2 over w = sqrt(mass) in [1, 60] (c = 0 at 1000, 0.5 at 3000); the correction
// time is 10, the measured parent mass 2000. There interpolation mode 0 blends the first prototype
// with the second scaled to 2000 (c = 0.5 * sqrt(3/2)) half and half.
constexpr double kCorrection = 10.0;
// With these coefficients f(m) = m, which the enable rule tested below treats as a disabled global
// polynomial, so tests that keep this default exercise g alone.
const std::vector<double> kIdentity{0.0, 1.0};

ICalibrationTransformatorPtr Tof(double delay = 10.0) {
    return std::make_shared<CalibrationTransformatorTOFLinear>(
        Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 1e12, 0.0),
        Constants::CreateCalibrationConstantsPhysicalTOF(delay, 1.0));
}

// Builds the polynomial shared by these tests. The values in global are the coefficients of f,
// constant term first, and globalMax is the upper mass of the range over which f is scanned for
// the search width. vc0 stays empty unless a test needs a second, different conversion or values
// to serialize.
std::shared_ptr<CalibrationPolynomialVorm2> Polynomial(const std::vector<double>& global = kIdentity,
                                                       const std::vector<double>& vc0 = {},
                                                       double globalMax = 3000.0) {
    auto p = std::make_shared<CalibrationPolynomialVorm2>();
    p->SetParentPolynomials({std::make_shared<CalibrationPolynomialSimple>(
                                 std::vector<double>{0.0, 1000.0, 0.0}, 1000.0, 1.0, 60.0),
                             std::make_shared<CalibrationPolynomialSimple>(
                                 std::vector<double>{0.0, 1000.0, 0.5}, 3000.0, 1.0, 60.0)});
    // The parent mass given here equals the measured one set below, so f applies with its
    // coefficients as written.
    p->SetGlobalPolynomial(std::make_shared<CalibrationPolynomialSimple>(global, 2000.0, 0.0, globalMax));
    p->SetVC0Coefficients(vc0);
    p->SetMeasuredParentMass(2000.0);
    p->SetCorrectionTime(kCorrection);
    p->SetVormTime(kCorrection);
    // The index range is 0 to 0 with the ignore flag set, yet conversions at indices such as 100
    // to 900 must still work. The block and text tests expect these three settings as 0, 0 and 1.
    p->SetIndexRangeMin(0);
    p->SetIndexRangeMax(0);
    p->SetIgnoreIndexBounds(true);
    return p;
}

std::shared_ptr<CalibrationTransformatorVorm2> Vorm2(const std::vector<double>& global = kIdentity) {
    return std::make_shared<CalibrationTransformatorVorm2>(Polynomial(global), Tof());
}

// Runs f and returns the text of the std::exception it throws, so one string comparison checks
// both that an error occurs and which one.
template <class F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    // Reached only when f returns normally. The text differs from each expected message, so a
    // missing error fails the comparison.
    return "no exception";
}

// A raw axis without the serialization interface. The transformator can be built on it, but its
// text form must be refused. Clone is overridden so that a copy keeps this type.
class BareAxis : public lumivane::test::StubTransformator {
public:
    ICloneablePtr Clone() const override { return std::make_shared<BareAxis>(*this); }
};

// The masses reach both ends of the prototypes' range, w = 1 at mass 1 and w = 60 at mass 3600,
// and go past it with mass 9000, where w is about 94.9. The tolerance is relative, since the
// masses span four orders of magnitude.
TEST(Vorm2Transformator, RoundTripsWithTheGlobalPolynomialDisabled) {
    const auto t = Vorm2();
    EXPECT_EQ(t->GetCalibrationStrategy(), 10);
    EXPECT_EQ(t->GetLegacyCalibrationType(), 8);
    EXPECT_EQ(t->GlobalSearchWidth(), 0.0);
    // For mass 400, w is 20. The linear part gives 20000, the blended c = (0 + 0.5 * sqrt(1.5)) /
    // 2, about 0.306, adds about 122.47, and the correction time adds 10, so raw is about
    // 20132.47.
    EXPECT_NEAR(t->MassToRaw(400.0), 1000.0 * 20.0 + 0.25 * std::sqrt(1.5) * 400.0 + kCorrection, 1e-9);
    for (const double mass : {1.0, 50.0, 400.0, 1999.0, 2000.0, 3600.0, 9000.0}) {
        EXPECT_NEAR(t->RawToMass(t->MassToRaw(mass)), mass, mass * 1e-9) << mass;
        EXPECT_NEAR(t->DIndexToMass(t->MassToDIndex(mass)), mass, mass * 1e-9) << mass;
    }
}

// MassToRaw applies f before g, so a raw value leads back to f(m) first. Mode 0 stops there, while
// mode 1 also inverts f. For mass 1500, f is 1500.65: mode 0 returns 1500.65 and mode 1 returns
// 1500.
TEST(Vorm2Transformator, CalibModeDecidesWhetherTheGlobalPolynomialIsInverted) {
    // f(m) = 0.5 + 1.0001 m at the global polynomial's own parent mass, which is the measured one.
    const auto t = Vorm2({0.5, 1.0001});
    // The width is four times the largest |f(m) - m| found in the scan. The deviation 0.5 + 0.0001
    // m grows with m, and the last mass that counts is 2990, 10 below the range's end: 4 * 0.799 =
    // 3.196.
    EXPECT_NEAR(t->GlobalSearchWidth(), 4 * (0.5 + 0.0001 * 2990.0), 1e-9);
    for (const double mass : {100.0, 1500.0, 2900.0}) {
        const double raw = t->MassToRaw(mass);
        EXPECT_NEAR(t->RawToMass(raw), 0.5 + 1.0001 * mass, mass * 1e-9) << mass;
        t->SetCalibMode(1);
        EXPECT_NEAR(t->RawToMass(raw), mass, mass * 1e-9) << mass;
        // The next mass expects f(m) from its first RawToMass again, so the mode has to go back to
        // 0.
        t->SetCalibMode(0);
    }
}

TEST(Vorm2Transformator, FailedInversionsThrowAloneAndInABatch) {
    const auto t = Vorm2();
    // g(0) is about -0.6 (the tangent below the range): raw -1000 has no w >= 0.
    EXPECT_EQ(MessageOf([&] { t->RawToMass(-1000.0); }), "Vorm2 RawToMass: unable to invert polynomial.");
    std::vector<double> raws(300, 30000.0);
    // One value without a solution fails the whole batch, and the batch reports its own general
    // message instead of the scalar one.
    raws[150] = -1000.0;
    EXPECT_EQ(MessageOf([&] { t->RawToMass(raws); }),
              "Transformation failed, most likely due to bad calibration constants.");

    // f(m) = 2 m scanned up to 100 only: the window of 4 * 90 around 2 m misses m = 10000.
    const auto doubled =
        std::make_shared<CalibrationTransformatorVorm2>(Polynomial({0.0, 2.0}, {}, 100.0), Tof());
    // Mode 1 is needed here, because f is not inverted in mode 0 and its search window would never
    // come into play.
    doubled->SetCalibMode(1);
    // The inversion of g recovers f(10000) = 20000. A window of 360 around that value ends far
    // above the wanted 10000, so the search for m has to fail.
    const double raw = doubled->MassToRaw(10000.0);
    EXPECT_EQ(MessageOf([&] { doubled->RawToMass(raw); }),
              "Vorm2 RawToMass: unable to invert global polynomial.");
    // Mass 50 shows that the same transformator works when the window suffices: f(50) = 100, and
    // the solution lies only 50 away from it.
    EXPECT_NEAR(doubled->RawToMass(doubled->MassToRaw(50.0)), 50.0, 1e-7);
}

// Where an inversion stops depends slightly on its start value, and a batch reaches an element
// from another start than a single call does. Results are therefore compared with a relative
// tolerance of 1e-9, not for equality.
TEST(Vorm2Transformator, BatchesMatchSerialConversionWithinTheInversionTolerance) {
    const auto t = Vorm2();
    const auto other =
        std::make_shared<CalibrationTransformatorVorm2>(Polynomial({0.0, 1.0}, {3.0}), Tof(25.0));
    std::vector<double> raws;
    // The raw values run from 2000 to about 58489, which corresponds to w from about 2 to 57 and
    // so stays inside the prototypes' range.
    for (int i = 0; i < 5000; ++i) raws.push_back(2000.0 + 11.3 * i);

    std::vector<double> batch;
    t->RawToMass(raws, batch);
    std::vector<double> inPlace = raws;
    t->RawToMass(inPlace);  // one vector as source and destination
    ASSERT_EQ(batch.size(), raws.size());
    for (std::size_t i = 0; i < raws.size(); ++i) {
        // Two transformators alternately on this thread: neither sees the other's start value.
        const double serial = t->RawToMass(raws[i]);
        // The second transformator has different VC0 values, so a start value taken over from the
        // first would belong to another curve. Its result is checked by converting it back to raw,
        // as there is no batch to compare with.
        const double otherSerial = other->RawToMass(raws[i] + 15.0);
        EXPECT_NEAR(batch[i], serial, serial * 1e-9) << i;
        EXPECT_NEAR(inPlace[i], serial, serial * 1e-9) << i;
        EXPECT_NEAR(other->MassToRaw(otherSerial), raws[i] + 15.0, 1e-5) << i;
    }

    std::vector<double> range;
    // Both ends are included, which gives 900 - 100 + 1 = 801 values with index i at position i -
    // 100. These indices lie below the calibrated range: index 900 is raw 910, a flight time of
    // 900, while g(1) is about 1000.3.
    t->IndexToMass(100, 900, range);
    ASSERT_EQ(range.size(), 801u);
    for (int i = 100; i <= 900; ++i) {
        EXPECT_NEAR(range[static_cast<std::size_t>(i - 100)], t->IndexToMass(i), 1e-9 * t->IndexToMass(i))
            << i;
    }
}

// The mass ranges are offered only while f is the identity. Otherwise the query throws, and a
// search width greater than zero is required for inverting f.
TEST(Vorm2Transformator, GlobalPolynomialEnableRuleAndMassRanges) {
    struct Case {
        std::vector<double> global;
        bool enabled;
    };
    // The comparison with the identity is exact. A trailing zero coefficient keeps f disabled, but
    // a constant of 1e-300 enables it, although adding that to a mass such as 10 does not change
    // the double.
    for (const Case& c : {Case{{0.0, 1.0}, false}, Case{{0.0, 1.0, 0.0}, false}, Case{{0.0, 1.0000001}, true},
                          Case{{1e-300, 1.0}, true}}) {
        const auto t = Vorm2(c.global);
        EXPECT_EQ(t->globalPolynomialEnabled(), c.enabled) << c.global.size();
        if (c.enabled) {
            EXPECT_EQ(MessageOf([&] { t->monotonicMassRange(100.0); }),
                      "Vorm2: monotonicMassRange() available only for disabled global polynomial.");
            EXPECT_GT(t->GlobalSearchWidth(), 0.0);
        } else {
            EXPECT_EQ(t->monotonicMassRange(100.0),
                      std::make_pair(0.0, std::numeric_limits<double>::infinity()));
            EXPECT_EQ(t->usableMassRange(100.0, 1.0), t->monotonicMassRange(100.0));
            EXPECT_EQ(MessageOf([&] { t->monotonicMassRange(-1.0); }), "m0 argument out of expected range.");
            EXPECT_EQ(t->GlobalSearchWidth(), 0.0);
        }
    }
    // A single coefficient has no linear term and is refused while the objects are being built,
    // not at the first conversion.
    EXPECT_EQ(MessageOf([] { Vorm2({1.0}); }), "Bad global-poly coefficients.");
}

// A new parent mass changes the blend of the prototypes, and the reference time takes the place of
// the 10 that was added to the flight time. Both must act on the next conversion and be visible in
// the polynomial returned.
TEST(Vorm2Transformator, ParentMassReferenceTimeAndInterpolationMode) {
    const auto t = Vorm2();
    t->setCurrentParentMass(3000.0, 12.0);
    EXPECT_EQ(t->getCurrentParentMass(), 3000.0);
    EXPECT_EQ(t->getCurrentReferenceTime(), 12.0);
    const auto polynomial = std::dynamic_pointer_cast<ICalibrationPolynomialVorm2>(t->GetPolynomial());
    EXPECT_EQ(polynomial->GetVormTime(), 12.0);
    EXPECT_EQ(polynomial->GetParentMass(), 3000.0);
    // At the second prototype's mass: g(w) = 1000 w + 0.5 w^2.
    EXPECT_NEAR(t->MassToRaw(400.0), 20000.0 + 200.0 + 12.0, 1e-9);

    // Going back to the initial parent mass and time leaves the interpolation mode as the only
    // difference from the first test, where mass 400 gave about 20132.47. Here it gives 20010,
    // without a quadratic part.
    t->setCurrentParentMass(2000.0, 10.0);
    t->setInterpolationMode(3);  // no blending: the nearest (first) prototype alone
    EXPECT_EQ(t->getInterpolationMode(), 3);
    EXPECT_NEAR(t->MassToRaw(400.0), 20000.0 + kCorrection, 1e-9);
}

TEST(Vorm2Transformator, RefusedAndPassedOperations) {
    const auto t = Vorm2();
    EXPECT_EQ(MessageOf([&] { t->SetFunctionalConstants(nullptr); }),
              "The Vorm2 transformator has no dedicated functional-constants object.");
    EXPECT_EQ(MessageOf([&] { t->SetMeasurementModeInfo(std::make_shared<MeasurementModeInfo>()); }),
              "Vorm2 transformator does not have measurement modes.");
    EXPECT_EQ(t->GetMeasurementModeInfo(), nullptr);
    EXPECT_NE(t->GetFunctionalConstants(), nullptr);
    EXPECT_THROW(t->SetPolynomial(nullptr), std::invalid_argument);
    EXPECT_THROW(CalibrationTransformatorVorm2(Polynomial(), nullptr), std::invalid_argument);

    // Clone returns the general cloneable pointer, so the concrete type has to be recovered before
    // converting with the copy.
    const auto copy = std::dynamic_pointer_cast<CalibrationTransformatorVorm2>(t->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(t->IsEqual(copy));
    // Equality can be demanded here because MassToRaw only evaluates f and g forward and needs no
    // start value.
    EXPECT_EQ(copy->MassToRaw(700.0), t->MassToRaw(700.0));
    // Equality covers the axis and the polynomial: a TOF delay of 11 instead of 10 is enough to
    // differ, and so is another f.
    EXPECT_FALSE(t->IsEqual(std::make_shared<CalibrationTransformatorVorm2>(Polynomial(), Tof(11.0))));
    EXPECT_FALSE(t->IsEqual(Vorm2({0.0, 1.5})));
}

TEST(Vorm2Transformator, WritesTheVorm2Block) {
    const auto t = CreateCalibrationTransformatorVorm2(Polynomial({0.0, 1.0}, {3.0, 0.25}), Tof(12.5));
    t->SetCalibMode(2);
    // The byte already in the blob must survive, as the block is appended. The offsets inside the
    // block count from the block's own start, not from the start of the blob.
    std::vector<unsigned char> blob{0xAA};
    std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(t)->SerializeToBlob(blob);

    ByteBuilder expected;
    expected.U8(0xAA);
    expected.F64(12.5).F64(1.0).F64(0.0).F64(1.0).F64(0.0);
    expected.F64(2000.0).F64(kCorrection).F64(kCorrection);
    expected.I32(0).I32(2).I32(0).I32(0).U8(1).U8(0).U8(0).U8(0);
    // The two counts are followed by the offsets of the global polynomial, the prototypes and the
    // VC0 values. The fixed part takes 100 bytes, the global polynomial 32 + 2 * 8 = 48 and each
    // prototype 32 + 3 * 8 = 56, which puts the offsets at 100, 148 and 260.
    expected.U16(2).U16(2).U32(100).U32(100 + 48).U32(100 + 48 + 56 + 56);
    // Each polynomial record starts with 32 bytes: parent mass, range, two 16-bit fields, the
    // second being the coefficient count, and the offset 32 at which its coefficients begin.
    expected.F64(2000.0).F64(0.0).F64(3000.0).U16(0).U16(2).U32(32).F64(0.0).F64(1.0);
    expected.F64(1000.0).F64(1.0).F64(60.0).U16(0).U16(3).U32(32).F64(0.0).F64(1000.0).F64(0.0);
    expected.F64(3000.0).F64(1.0).F64(60.0).U16(0).U16(3).U32(32).F64(0.0).F64(1000.0).F64(0.5);
    expected.F64(3.0).F64(0.25);
    EXPECT_EQ(ToHex(blob), ToHex(expected.Get()));

    // No prototypes and no VC0 values: 100 + 32 + 8n bytes, offsets 92 and 96 zero.
    qorv::nrxlegacy::CALIBRATION::VORM2CalibrationBlock bare;
    bare.globalPolynomial.coefficients = {0.0, 1.0, 0.0};
    const auto bytes = bare.ToBytes();
    ASSERT_EQ(bytes.size(), 100u + 32u + 24u);
    for (std::size_t at : {84u, 86u, 92u, 96u}) EXPECT_EQ(bytes[at] | bytes[at + 1], 0) << at;
    // The global polynomial is present even in this block and directly follows the fixed part, so
    // the low byte of its offset stays 100.
    EXPECT_EQ(bytes[88], 100);
}

TEST(Vorm2Transformator, TextForms) {
    const auto t = Vorm2();
    t->SetCalibMode(0);
    std::string data = "x";
    t->SerializeDataToString(data);
    const std::string section = data.substr(1);
    const std::string head =
        "V1.0CVorm2CalibrationConstants V3.0CTOFCalibrationConstants 10 1 0 1000000000000 0 -1 2 ";
    ASSERT_EQ(section.rfind(head, 0), 0u) << section;
    // The section twice, each copy ending with index range, ignore flag, 1, 1 and calibration mode.
    const std::size_t second = section.find(head, 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(section.substr(0, second), section.substr(second));
    const std::string tail = " 0 0 1 1 1 0 ";
    // The first copy ends where the second begins, so its tail is found by counting back from
    // there.
    EXPECT_EQ(section.substr(second - tail.size(), tail.size()), tail);

    std::string text;
    t->SerializeToString(text);
    EXPECT_EQ(text.rfind("V3.0CCalibrator 10 ", 0), 0u) << text;
    EXPECT_NE(text.find(section), std::string::npos);

    const std::string printed = t->ToString();
    EXPECT_EQ(printed.rfind("CalibrationTransformatorVorm2[ V1.0CVorm2CalibrationConstants\n\t", 0), 0u)
        << printed;
    EXPECT_EQ(printed.substr(printed.size() - 2), "]\n");

    const CalibrationTransformatorVorm2 bare(Polynomial(), std::make_shared<BareAxis>());
    std::string untouched = "keep";
    EXPECT_EQ(MessageOf([&] { bare.SerializeDataToString(untouched); }),
              "CalibrationTransformatorVorm2::DumpData: the transformator is not serializable");
    // The refusal has to come before anything is appended to the caller's string.
    EXPECT_EQ(untouched, "keep");
}

}  // namespace
