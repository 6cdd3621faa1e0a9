// The Vorm1 transformator over a TOF transformator: conversions through its polynomial, the search
// window of the inversion, its errors, its legacy block and its text.

#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/exception/info.hpp>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_polynomial_vorm1.h"
#include "calibration-core/src/transformation/calibration_transformator_tof.h"
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"
#include "calibration-core/src/transformation/vorm/calibration_polynomial_vorm2.h"
#include "calibration-core/src/transformation/vorm/calibration_transformator_vorm1.h"
#include "foundation/diagnostics/throw_with_trace.h"
#include "tests/support/byte_builder.h"
#include "tests/support/stub_transformator.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;
using lumivane::test::ByteBuilder;
using lumivane::test::ToHex;

namespace {

// The TOF axis: raw = index + 10 (ns). The correction time is 10 as well, so the corrected time t
// of index i is i. The polynomial m(t) = 1e-4 * t^2, written in sqrt(t) (coefficient of sqrt(t)^4),
// covers masses 100 to 3025 over its calibrated time range 1000 to 5500 and is continued by its
// tangent outside; the calibrated index range 0 to 5500 gives the search window [-1, 5501].
constexpr double kDelay = 10.0;
constexpr double kCorrection = 10.0;
const std::vector<double> kVormCoefficients{0.0, 0.0, 0.0, 0.0, 1e-4};

ICalibrationTransformatorPtr Tof(double delay = kDelay) {
    return std::make_shared<CalibrationTransformatorTOFLinear>(
        Constants::CreateCalibrationConstantsFunctionalTOF1(0.0, 1e12, 0.0),
        Constants::CreateCalibrationConstantsPhysicalTOF(delay, 1.0));
}

std::shared_ptr<CalibrationPolynomialVorm1> Polynomial(bool ignoreIndexBounds = false,
                                                       const std::vector<double>& vorm = kVormCoefficients,
                                                       double parentMass = 2000.0) {
    auto p = std::make_shared<CalibrationPolynomialVorm1>();
    p->SetVormCoefficients(vorm);
    p->SetCalibrationParentMass(2000.0);
    p->SetCalibTimeRangeMin(1000.0);
    p->SetCalibTimeRangeMax(5500.0);
    p->SetParentMass(parentMass);
    p->SetVormTime(7.5);
    p->SetCorrectionTime(kCorrection);
    p->SetIndexRangeMin(0);
    p->SetIndexRangeMax(5500);
    p->SetIgnoreIndexBounds(ignoreIndexBounds);
    return p;
}

std::shared_ptr<CalibrationTransformatorVorm1> Vorm1(bool ignoreIndexBounds = false) {
    return std::make_shared<CalibrationTransformatorVorm1>(Polynomial(ignoreIndexBounds), Tof());
}

double MassOfTime(double t) { return 1e-4 * t * t; }

// A transformator with an index axis (raw = index) but no serialization interface.
class BareAxis : public lumivane::test::StubTransformator {
public:
    ICloneablePtr Clone() const override { return std::make_shared<BareAxis>(*this); }
    using StubTransformator::IndexToRaw;
    double IndexToRaw(int index) const override { return index; }
};

TEST(Vorm1Transformator, ConvertsThroughThePreparedPolynomial) {
    const auto t = Vorm1();
    EXPECT_EQ(t->GetCalibrationStrategy(), 7);
    EXPECT_EQ(t->GetLegacyCalibrationType(), 7);
    EXPECT_EQ(t->GetMeasurementModeInfo(), nullptr);
    EXPECT_NEAR(t->RawToMass(2010.0), 400.0, 400.0 * 1e-12);
    EXPECT_NEAR(t->DIndexToMass(3000.0), MassOfTime(3000.0), 1e-9);
    EXPECT_NEAR(t->MassToRaw(400.0), 2010.0, 1e-6);
    // Outside the calibrated time range the tangent continues the polynomial.
    EXPECT_NEAR(t->RawToMass(5510.0 + 100.0), 3025.0 + 100.0 * 1.1, 1e-8);

    for (const double mass : {100.0, 150.0, 400.0, 1000.0, 2500.0, 3000.0}) {
        EXPECT_NEAR(t->RawToMass(t->MassToRaw(mass)), mass, std::abs(mass) * 1e-10) << mass;
        EXPECT_NEAR(t->DIndexToMass(t->MassToDIndex(mass)), mass, std::abs(mass) * 1e-10) << mass;
    }

    // A parent mass four times the calibration's: coefficient i scales by 4^(1 - i/4), so the
    // sqrt(t)^2 term doubles.
    const CalibrationTransformatorVorm1 scaled(Polynomial(false, {0.0, 0.0, 1.0}, 8000.0), Tof());
    EXPECT_NEAR(scaled.RawToMass(kCorrection + 1500.0), 2.0 * 1500.0, 1e-9);
}

TEST(Vorm1Transformator, VectorFormsGiveTheScalarResults) {
    const auto t = Vorm1();
    std::vector<double> indices;
    for (int i = 0; i < 300; ++i) indices.push_back(-3.25 + 17.5 * i);

    std::vector<double> masses;
    t->DIndexToMass(indices, masses);
    std::vector<double> inPlace = indices;
    t->DIndexToMass(inPlace);
    ASSERT_EQ(masses.size(), indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        EXPECT_EQ(masses[i], t->DIndexToMass(indices[i])) << i;
        EXPECT_EQ(inPlace[i], masses[i]) << i;
    }

    std::vector<double> range;
    t->IndexToMass(-20, 400, range);
    ASSERT_EQ(range.size(), 421u);
    for (int i = -20; i <= 400; ++i) {
        EXPECT_EQ(range[static_cast<std::size_t>(i + 20)], t->IndexToMass(i)) << i;
    }
    EXPECT_THROW(t->IndexToMass(5, 4, range), std::invalid_argument);

    std::vector<double> targets;
    for (int i = 0; i < 250; ++i) targets.push_back(120.0 + 11.0 * i);
    std::vector<double> raws;
    t->MassToRaw(targets, raws);
    std::vector<int> rounded;
    t->MassToIndex(targets, rounded);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(raws[i], t->MassToRaw(targets[i])) << i;
        EXPECT_EQ(rounded[i], t->MassToIndex(targets[i])) << i;
    }
}

TEST(Vorm1Transformator, NegativeIndicesKeepTheirOwnValue) {
    const auto t = Vorm1();
    // The index itself is converted, not the index rounded half up.
    EXPECT_EQ(t->IndexToMass(-1), t->DIndexToMass(-1.0));
    EXPECT_NE(t->IndexToMass(-1), t->DIndexToMass(0.0));
    // A mass at fractional index -0.7 rounds to index 0 (-0.7 + 0.5 truncated).
    const double mass = t->DIndexToMass(-0.7);
    EXPECT_NEAR(t->MassToDIndex(mass), -0.7, 1e-9);
    EXPECT_EQ(t->MassToIndex(mass), 0);
}

TEST(Vorm1Transformator, IgnoringIndexBoundsWidensTheSearchForThatCallOnly) {
    // 4000 lies beyond the window's upper end 5501 (t = 5500 + 975 / 1.1).
    const double beyond = 4000.0;
    EXPECT_THROW(Vorm1(false)->MassToRaw(beyond), std::runtime_error);

    const auto t = Vorm1(true);
    const auto window = t->SearchWindow();
    const double raw = t->MassToRaw(beyond);
    EXPECT_NEAR(raw, kCorrection + 5500.0 + 975.0 / 1.1, 1e-6);
    EXPECT_NEAR(t->RawToMass(raw), beyond, beyond * 1e-10);
    EXPECT_EQ(t->SearchWindow(), window);

    // A batch large enough for a team gives the serial results, whatever ran before.
    std::vector<double> masses;
    for (int i = 0; i < 1000; ++i) masses.push_back(3100.0 + 7.0 * i);
    std::vector<double> serial;
    for (const double m : masses) serial.push_back(t->MassToRaw(m));
    std::vector<double> batch;
    t->MassToRaw(masses, batch);
    EXPECT_EQ(batch, serial);
}

TEST(Vorm1Transformator, WideningReachesFarWindowsOrRefusesThem) {
    // Correction times far from the flight times put the window far below or above the times that
    // reach the mass; the widening brings them within reach in a bounded number of steps, or the
    // mass is refused with the conversion error. Mass 400 lies at corrected time 2000.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Row {
        const char* name;
        double correction;
        int indexRangeMin;
        bool converts;
    } rows[] = {
        {"1e9", 1e9, 0, true},
        {"1e17", 1e17, 0, true},
        {"-1e17", -1e17, 0, true},
        {"1e30, beyond the widening", 1e30, 0, false},
        {"infinite", inf, 0, false},
        {"NaN", nan, 0, false},
        // The window [5509, 5501] has no positive width.
        {"reversed index range", kCorrection, 5510, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto polynomial = Polynomial(true);
        polynomial->SetCorrectionTime(row.correction);
        polynomial->SetIndexRangeMin(row.indexRangeMin);
        const CalibrationTransformatorVorm1 t(polynomial, Tof());
        if (row.converts) {
            const double raw = t.MassToRaw(400.0);
            EXPECT_NEAR(raw - row.correction, 2000.0, 1e-4);
            EXPECT_NEAR(t.RawToMass(raw), 400.0, 1e-4);
        } else {
            try {
                t.MassToRaw(400.0);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("cannot be converted"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(Vorm1Transformator, AMassOutOfReachFailsAloneAndInABatch) {
    for (const bool ignore : {false, true}) {
        const auto t = Vorm1(ignore);
        // The tangent below the range reaches -100.2 at t = -1, the window's lower end, and the
        // downward widening stops at 0.
        try {
            t->MassToRaw(-1000.0);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("MassToRaw"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("-1000"), std::string::npos) << e.what();
        }
        std::vector<double> masses(200, 500.0);
        masses[123] = -1000.0;
        std::vector<double> raws;
        EXPECT_THROW(t->MassToRaw(masses, raws), std::runtime_error);
        EXPECT_THROW(t->MassToDIndex(masses), std::runtime_error);
        std::vector<double> few{500.0, -1000.0};
        EXPECT_THROW(t->MassToRaw(few), std::runtime_error);
    }
}

TEST(Vorm1Transformator, ChangesOfTheAxisMoveTheSearchWindow) {
    struct Case {
        const char* name;
        std::function<void(CalibrationTransformatorVorm1&)> change;
        std::pair<double, double> window;
    };
    const Case cases[] = {
        {"none", [](CalibrationTransformatorVorm1&) {}, {-1.0, 5501.0}},
        {"SetIndexOffset", [](CalibrationTransformatorVorm1& t) { t.SetIndexOffset(5.0); }, {4.0, 5506.0}},
        {"AssimilateIndexOffset",
         [](CalibrationTransformatorVorm1& t) {
             t.SetIndexOffset(5.0);
             t.AssimilateIndexOffset();
         },
         {4.0, 5506.0}},
        {"SetPhysicalConstants",
         [](CalibrationTransformatorVorm1& t) {
             t.SetPhysicalConstants(Constants::CreateCalibrationConstantsPhysicalTOF(20.0, 1.0));
         },
         {9.0, 5511.0}},
    };
    for (const auto& c : cases) {
        const auto t = Vorm1();
        c.change(*t);
        EXPECT_EQ(t->SearchWindow(), c.window) << c.name;
    }

    // t = 5503 lies outside the first window and inside the moved one.
    const double mass = 3025.0 + 3.0 * 1.1;
    const auto t = Vorm1();
    EXPECT_THROW(t->MassToRaw(mass), std::runtime_error);
    t->SetIndexOffset(5.0);
    EXPECT_NEAR(t->MassToRaw(mass), kCorrection + 5503.0, 1e-6);
    EXPECT_EQ(t->GetIndexOffset(), 5.0);
}

TEST(Vorm1Transformator, RefusedOperations) {
    const auto t = Vorm1();
    const std::vector<std::function<void()>> notImplemented{
        [&] { t->setCurrentParentMass(500.0, 1.0); }, [&] { t->getCurrentParentMass(); },
        [&] { t->getCurrentReferenceTime(); },        [&] { t->setInterpolationMode(10); },
        [&] { t->getInterpolationMode(); },
    };
    for (std::size_t i = 0; i < notImplemented.size(); ++i) {
        try {
            notImplemented[i]();
            ADD_FAILURE() << i;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Not implemented yet.") << i;
            const auto* info = dynamic_cast<const boost::exception*>(&e);
            ASSERT_NE(info, nullptr) << i;
            EXPECT_NE(boost::get_error_info<boost::throw_function>(*info), nullptr) << i;
            EXPECT_NE(boost::get_error_info<boost::throw_line>(*info), nullptr) << i;
            EXPECT_EQ(boost::get_error_info<qorv::diag::StackTraceInfo>(*info), nullptr) << i;
        }
    }
    try {
        t->SetMeasurementModeInfo(std::make_shared<MeasurementModeInfo>());
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "CalibrationTransformatorVorm::SetMeasurementModeInfo: VORM transformator does not have "
                     "measurement modes.");
        EXPECT_NE(boost::get_error_info<qorv::diag::StackTraceInfo>(dynamic_cast<const boost::exception&>(e)),
                  nullptr);
    }
    EXPECT_THROW(t->monotonicMassRange(500.0), std::runtime_error);

    // Calibration modes are only stored.
    t->SetCalibMode(3);
    EXPECT_EQ(t->GetCalibMode(), 3);
}

TEST(Vorm1Transformator, SetPolynomialAcceptsOnlyAVorm1Polynomial) {
    const auto t = Vorm1();
    const double before = t->RawToMass(3010.0);
    EXPECT_THROW(t->SetPolynomial(nullptr), std::invalid_argument);
    EXPECT_THROW(t->SetPolynomial(std::make_shared<CalibrationPolynomialVorm2>()), std::invalid_argument);
    EXPECT_EQ(t->RawToMass(3010.0), before);
    EXPECT_THROW(CalibrationTransformatorVorm1(Polynomial(), nullptr), std::invalid_argument);

    // The held polynomial is a prepared clone: changing the source changes nothing.
    auto source = Polynomial();
    t->SetPolynomial(source);
    source->SetCorrectionTime(0.0);
    EXPECT_EQ(t->GetPolynomial()->GetCorrectionTime(), kCorrection);
    EXPECT_EQ(t->GetPolynomial()->GetCoefficients(), kVormCoefficients);
}

TEST(Vorm1Transformator, ClonesConvertAlikeAndCompareEqual) {
    const auto t = Vorm1();
    const auto copy = std::dynamic_pointer_cast<CalibrationTransformatorVorm1>(t->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->RawToMass(3010.0), t->RawToMass(3010.0));
    EXPECT_EQ(copy->MassToRaw(700.0), t->MassToRaw(700.0));
    EXPECT_EQ(copy->GetPolynomial()->GetCoefficients(), t->GetPolynomial()->GetCoefficients());
    EXPECT_TRUE(t->IsEqual(copy));

    // Functional constants and calibration mode do not count; physical constants and the
    // polynomial do.
    copy->SetCalibMode(4);
    EXPECT_TRUE(t->IsEqual(copy));
    const auto moved = std::make_shared<CalibrationTransformatorVorm1>(Polynomial(), Tof(11.0));
    EXPECT_FALSE(t->IsEqual(moved));
    const auto otherPolynomial = std::make_shared<CalibrationTransformatorVorm1>(Polynomial(true), Tof());
    EXPECT_FALSE(t->IsEqual(otherPolynomial));
    EXPECT_FALSE(t->IsEqual(Tof()));
    EXPECT_FALSE(t->IsEqual(nullptr));
}

TEST(Vorm1Transformator, WritesTheVormBlock) {
    const auto t = CreateCalibrationTransformatorVorm1(Polynomial(true), Tof(12.5));
    std::vector<unsigned char> blob{0xAA};
    std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(t)->SerializeToBlob(blob);

    ByteBuilder expected;
    expected.U8(0xAA);
    expected.F64(12.5).F64(1.0).F64(0.0).F64(1.0).F64(0.0);  // TOF part: c0, c1, c2 as 0, 1, 0
    expected.F64(2000.0).F64(1000.0).F64(5500.0).F64(2000.0).F64(7.5).F64(kCorrection);
    expected.I32(0).I32(5500).U8(1).U8(0).U32(104).U16(5);
    for (const double c : kVormCoefficients) expected.F64(c);
    EXPECT_EQ(ToHex(blob), ToHex(expected.Get()));
    EXPECT_EQ(blob.size(), 1u + 104u + 5u * 8u);
}

TEST(Vorm1Transformator, TextForms) {
    const auto t = Vorm1(true);
    t->SetCalibMode(4);
    std::string data = "x";
    t->SerializeDataToString(data);
    // The TOF part, then the polynomial's values in the order a version-3.0 Vorm section holds
    // them: 0, index range, ignore flag, time range, Vorm time, correction time, calibration parent
    // mass, parent mass, Vorm coefficients, an empty list, 0, 0 and the calibration mode.
    EXPECT_EQ(data,
              "xV3.0CVORMCalibrationConstants V3.0CTOFCalibrationConstants 10 1 0 1000000000000 0 -1 "
              "0 0 5500 1 1000 5500 7.5 10 2000 2000 V1.0VectorDouble 5 0 0 0 0 "
              "0.000100000000000000005 V1.0VectorDouble 0 0 0 4 ");

    std::string text;
    t->SerializeToString(text);
    EXPECT_EQ(text.rfind("V3.0CCalibrator 7 1 0 0 ", 0), 0u) << text;
    EXPECT_NE(text.find(data.substr(1)), std::string::npos) << text;

    const std::string printed = t->ToString();
    EXPECT_EQ(printed.rfind("CalibrationTransformatorVorm1[ V3.0CVORMCalibrationConstants\n\t", 0), 0u)
        << printed;
    EXPECT_NE(printed.find("CalibrationPolynomialVorm1[ "), std::string::npos) << printed;
    EXPECT_EQ(printed.substr(printed.size() - 3), "] \n");

    const CalibrationTransformatorVorm1 bare(Polynomial(), std::make_shared<BareAxis>());
    std::string untouched = "keep";
    EXPECT_THROW(bare.SerializeDataToString(untouched), std::invalid_argument);
    EXPECT_EQ(untouched, "keep");
}

}  // namespace
