// Calibration blobs: the header, the information and temperature blocks around each family's
// block, both written forms, and reading them back.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms1356.h"
#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"
#include "tests/support/byte_builder.h"
#include "tests/support/calibration_blobs.h"

namespace {

namespace C = qorv::calibration::Constants;
using qorv::calibration::ICalibrationTransformatorPtr;
using qorv::calibration::Transformation::CalibrationTransformatorFactorySerialization;
using qorv::calibration::Transformation::MeasurementModeInfo;
using Blob = std::vector<unsigned char>;
using lumivane::test::ByteBuilder;
using lumivane::test::CalibrationBlobBuilder;
using lumivane::test::ToHex;

const CalibrationTransformatorFactorySerialization& Serializer() {
    static const CalibrationTransformatorFactorySerialization factory;
    return factory;
}

const qorv::calibration::ICalibrationTransformatorFactory& Builder() {
    return *Serializer().GetTransformatorFactory();
}

Blob Plain(const ICalibrationTransformatorPtr& t) {
    Blob blob;
    Serializer().SerializeToBlob(t, blob);
    return blob;
}

Blob Reference(const ICalibrationTransformatorPtr& t, uint8_t polarity = 1, uint8_t acquisition = 2,
               uint8_t scan = 4, uint8_t msms = 3) {
    Blob blob;
    Serializer().SerializeToBlob(t, blob, polarity, acquisition, scan, msms);
    return blob;
}

template <class E>
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.what();
    }
    return "no exception";
}

// The families, built from their plain numbers.
ICalibrationTransformatorPtr Tof() { return Builder().createTransformatorTof(2.5, 0.5, 0.1, 1e4, 0.0); }
ICalibrationTransformatorPtr TofCompensated(const std::vector<double>& temperatures,
                                            const std::vector<double>& factors, int mode) {
    return Builder().createTransformator(C::CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(
                                             0.1, 1e4, 0.0, temperatures, factors, mode),
                                         C::CreateCalibrationConstantsPhysicalTOF(2.5, 0.5));
}
ICalibrationTransformatorPtr Tof2() {
    return Builder().createTransformator(C::CreateCalibrationConstantsFunctionalTOF2(0.1, 1e4, 2.0, 0.0, 0.0),
                                         C::CreateCalibrationConstantsPhysicalTOF(2.5, 0.5));
}
ICalibrationTransformatorPtr Tof2Compensated(const std::vector<double>& temperatures,
                                             const std::vector<double>& factors, int mode) {
    return Builder().createTransformator(C::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(
                                             0.1, 1e4, 2.0, 0.0, 0.0, temperatures, factors, mode),
                                         C::CreateCalibrationConstantsPhysicalTOF(2.5, 0.5));
}
ICalibrationTransformatorPtr Hpc(const ICalibrationTransformatorPtr& inner) {
    return qorv::calibration::CreateCalibrationTransformatorHPC(
        inner, qorv::calibration::CreateCalibrationPolynomialHPC({0.5, -1e-6}, 1.5, 2.5, 100.0, 1000.0));
}

TEST(CalibrationBlobWriter, LinearCalibrationGivesTheStandardFixture) {
    EXPECT_EQ(ToHex(Plain(Builder().createTransformatorLinear(100.0, 0.5))),
              ToHex(lumivane::test::StandardLinearCalibrationBlob()));
}

TEST(CalibrationBlobWriter, EmptyTransformatorIsFourFFBytesInBothForms) {
    Blob blob{1, 2, 3};
    Serializer().SerializeToBlob(nullptr, blob);
    EXPECT_EQ(blob, Blob(4, 0xFF));
    Serializer().SerializeToBlob(nullptr, blob, 0, 0, 0, 0);
    EXPECT_EQ(blob, Blob(4, 0xFF));
}

TEST(CalibrationBlobWriter, PlainFormRefusesAReferenceCalibration) {
    const auto tof = Tof();
    tof->SetMeasurementModeInfo(std::make_shared<MeasurementModeInfo>());
    Blob blob{1, 2, 3};
    EXPECT_EQ(MessageOf<std::logic_error>([&] { Serializer().SerializeToBlob(tof, blob); }),
              "invalid serialization: a reference transformator is serialized as a normal one");
    EXPECT_TRUE(blob.empty());
}

TEST(CalibrationBlobWriter, FtmsWithItsFlagIsAnnouncedAsFtms) {
    const auto ftms = Builder().createTransformatorIcr(4096, 1, 0, true, 100.0, 50.0, 0.5, 1e8, 1e6);
    const Blob blob = Plain(ftms);
    ASSERT_EQ(blob.size(), 4u + 56u + 24u);
    EXPECT_EQ(ToHex(Blob(blob.begin(), blob.begin() + 4)), "01 01 00 00");
    EXPECT_EQ(blob[4 + 28], 1);  // the flag stays in the block
}

TEST(CalibrationBlobWriter, FtmsModesWithoutAReaderAreRefused) {
    auto physical = C::CreateCalibrationConstantsPhysicalFTMS();
    physical->SetSize(1000);
    physical->SetFreqLow(100000.0);
    physical->SetFreqWidth(50000.0);
    for (const int mode : {3, 6}) {
        const auto ftms = qorv::calibration::CreateCalibrationTransformatorFTMS15(
            C::CreateCalibrationConstantsFunctionalFTMS1356(0.5, 1e8, 1e6, mode), physical);
        Blob blob;
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { Serializer().SerializeToBlob(ftms, blob); }),
                  "MapCCO2KVF: CalibMode 3 and 6 not implemented [QX].")
            << mode;
    }
}

TEST(CalibrationBlobWriter, Tof2ReferenceListsFollowTheFixedPart) {
    struct Case {
        std::vector<double> temperatures;
        uint32_t temperatureOffset;
        uint32_t factorOffset;
    };
    const std::vector<double> factors = {1.0, 1.5, 2.0};
    for (const Case& c : {Case{{20.0, 21.0}, 80, 96}, Case{{}, 0, 80}}) {
        const Blob blob = Reference(Tof2Compensated(c.temperatures, factors, 1));
        const std::size_t lists = 8 * (c.temperatures.size() + factors.size());
        ASSERT_EQ(blob.size(), 4u + 80u + lists + 24u);
        EXPECT_EQ(ToHex(Blob(blob.begin(), blob.begin() + 4)), "0C 00 00 00");
        EXPECT_EQ(ToHex(Blob(blob.begin() + 4 + 68, blob.begin() + 4 + 80)),
                  ToHex(ByteBuilder()
                            .U32(c.temperatureOffset)
                            .U32(c.factorOffset)
                            .U16(static_cast<uint16_t>(c.temperatures.size()))
                            .U16(3)
                            .Take()));
    }
}

TEST(CalibrationBlobWriter, TemperatureListOfACompensatedTofFollowsTheInformationBlock) {
    const std::vector<double> temperatures = {20.0, 21.0, 22.5};
    const Blob plain = Plain(TofCompensated(temperatures, {}, 2));
    const Blob expectedTail =
        CalibrationBlobBuilder(0).InformationBlock(-1, 0).TemperatureBlock(2, temperatures).Take();
    ASSERT_EQ(plain.size(), 4u + 52u + expectedTail.size() - 4u);
    EXPECT_EQ(ToHex(Blob(plain.begin(), plain.begin() + 4)), "03 00 00 00");
    EXPECT_EQ(ToHex(Blob(plain.begin() + 56, plain.end())),
              ToHex(Blob(expectedTail.begin() + 4, expectedTail.end())));

    // The reference form carries both lists (the main block holds the first of each).
    const std::vector<double> factors = {1.0, 1.1};
    const Blob reference = Reference(TofCompensated(temperatures, factors, 3));
    const Blob referenceTail = CalibrationBlobBuilder(0)
                                   .InformationBlock(-1, -1)
                                   .ReferenceTemperatureBlock(3, temperatures, factors)
                                   .Take();
    ASSERT_EQ(reference.size(), 4u + 64u + referenceTail.size() - 4u);
    EXPECT_EQ(ToHex(Blob(reference.begin(), reference.begin() + 4)), "02 00 00 00");
    EXPECT_EQ(ToHex(Blob(reference.begin() + 68, reference.end())),
              ToHex(Blob(referenceTail.begin() + 4, referenceTail.end())));

    // One temperature and one factor fit the main block: no temperature block.
    EXPECT_EQ(Plain(TofCompensated({20.0}, {}, 2)).size(), 4u + 52u + 24u);
    EXPECT_EQ(Reference(TofCompensated({20.0}, {1.0}, 3)).size(), 4u + 64u + 24u);
}

TEST(CalibrationBlobWriter, ReferenceFormKeysTofFamiliesBelowTheirDecorators) {
    for (const auto& t : {Tof(), Tof2(), Hpc(Tof()), Hpc(Tof2())}) {
        const Blob blob = Reference(t, 1, 2, 4, 3);
        const bool tof2 = blob[0] == 11;
        EXPECT_TRUE(blob[0] == 4 || tof2) << ToHex(blob);
        const std::size_t key = 4 + (tof2 ? 56 : 40);
        // polarity, acquisition mode, MS/MS level, scan mode
        EXPECT_EQ(ToHex(Blob(blob.begin() + key, blob.begin() + key + 4)), "01 02 03 04");
        // The original keeps no key.
        EXPECT_EQ(t->GetMeasurementModeInfo(), nullptr);
    }
}

}  // namespace
