#include "app/engine/scan_info.h"

#include <gtest/gtest.h>

#include "tests/app_engine/engine_test_support.h"

namespace lumivane {
namespace test {
namespace {

using Polarity = qorv::io::CalibratorAmiReader::EPolarity;

TEST(GetCalibratorPolarity, PositiveOnlyForCodeZero) {
    const std::pair<std::optional<int32_t>, Polarity> cases[] = {{0, Polarity::ePositive},
                                                                 {1, Polarity::eNegative},
                                                                 {255, Polarity::eNegative},
                                                                 {std::nullopt, Polarity::eNegative}};
    for (const auto& [code, polarity] : cases) {
        FakeSpectrumDescription spectrum;
        spectrum.polarity = code;
        EXPECT_EQ(QORV::LMV::GetCalibratorPolarity(MakeFakeParameter(spectrum)), polarity);
    }
}

TEST(GetRecalibrationCalibrator, StoredCalibrationUnlessTheReaderSuppliesOne) {
    FakeSpectrumDescription spectrum;
    spectrum.polarity = 255;
    const auto parameter = MakeFakeParameter(spectrum);
    QORV::OMRA::READ::CalibrationTransformatorPtr stored;
    parameter->GetCalibrationTransformator(stored);

    QORV::LMV::ExportJobData job;
    job.spectrumNumbers = {4, 9};
    EXPECT_EQ(QORV::LMV::GetRecalibrationCalibrator(job, 1, parameter), stored);  // no reader

    auto closed = std::make_shared<FakeCalibratorReader>(false);
    job.calibratorReader = closed;
    EXPECT_EQ(QORV::LMV::GetRecalibrationCalibrator(job, 1, parameter), stored);
    EXPECT_TRUE(closed->requests.empty());

    auto offersNothing = std::make_shared<FakeCalibratorReader>(true);
    offersNothing->open("Calibrator.ami");
    job.calibratorReader = offersNothing;
    EXPECT_EQ(QORV::LMV::GetRecalibrationCalibrator(job, 1, parameter), stored);

    const auto recalibration = MakeLinearTransformator(1.0, 1.0);
    auto supplies = std::make_shared<FakeCalibratorReader>(true, recalibration);
    supplies->open("Calibrator.ami");
    job.calibratorReader = supplies;
    EXPECT_EQ(QORV::LMV::GetRecalibrationCalibrator(job, 1, parameter), recalibration);
    // Asked with the spectrum's index in the analysis, and an unknown polarity as negative.
    EXPECT_EQ(supplies->requests, (std::vector<std::pair<uint32_t, Polarity>>{{9, Polarity::eNegative}}));
    EXPECT_THROW(QORV::LMV::GetRecalibrationCalibrator(job, 2, parameter), std::out_of_range);
}

TEST(ScanInfo, DefaultsForWhatTheSpectrumDoesNotDeliver) {
    QORV::LMV::ScanInfo info;
    FakeSpectrumDescription spectrum;
    QORV::LMV::ReadScanParameters(*MakeFakeParameter(spectrum), info);
    EXPECT_EQ(info.retentionTime, 0.0);
    EXPECT_EQ(info.polarity, 255);
    EXPECT_EQ(info.msLevel, 1);
    spectrum.retentionTime = 61.25;
    spectrum.polarity = 1;
    spectrum.precursors = {800.0, 400.0};
    QORV::LMV::ReadScanParameters(*MakeFakeParameter(spectrum), info);
    EXPECT_EQ(info.retentionTime, 61.25);
    EXPECT_EQ(info.polarity, 1);
    EXPECT_EQ(info.msLevel, 3);
    EXPECT_EQ(info.precursorMasses, (std::vector<double>{800.0, 400.0}));
}

}  // namespace
}  // namespace test
}  // namespace lumivane
