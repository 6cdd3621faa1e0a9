// A KVF analysis converted to mzXML through the command line, with and without a Calibrator.ami
// beside it: the exported m/z follow the recalibration the file gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/run_lumivane.h"
#include "tests/app/kvf_conversion_support.h"
#include "tests/support/ami_builder.h"
#include "tests/support/byte_builder.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/kvf_analysis_builder.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace lumivane {
namespace test {
namespace {

/// The m/z of every peak of every scan, in document order, from a checked mzXML document.
std::vector<std::vector<double>> ScanMasses(const MzXmlDocument& doc) {
    std::vector<std::vector<double>> scans;
    for (const MzXmlScan& scan : doc.scans) {
        std::vector<double> masses;
        for (const auto& peak : scan.peaks) masses.push_back(peak.first);
        scans.push_back(masses);
    }
    return scans;
}

class KvfRecalibration : public ::testing::Test {
protected:
    KvfRecalibration() {
        m_environment.Set("LUMIVANE_REGISTRY", (m_folder.Path() / "registry").string());
        std::filesystem::create_directories(m_folder.Path() / "registry");
        std::filesystem::create_directories(Analysis());
        std::filesystem::create_directories(Output());

        // Four line spectra of both polarities carrying the standard fixture calibration (their
        // line positions are fractional indices); spectrum 1's condition value keeps it out of
        // the export, so the exported scans are spectra 0, 2 and 3 of the analysis.
        KvfAnalysisDescription description;
        description.calibrationBlob = StandardLinearCalibrationBlob();
        for (const uint8_t polarity : {0, 1, 1, 0}) {
            KvfSpectrumDescription spectrum;
            spectrum.polarity = polarity;
            spectrum.lines = KvfLinesDescription{1, kIndices, {10.0, 20.0, 30.0}};
            description.spectra.push_back(spectrum);
        }
        description.spectra[1].conditionValue = 1.0f;
        WriteKvfAnalysis(BuildKvfAnalysis(description), Analysis());
    }

    std::filesystem::path Analysis() const { return m_folder.Path() / "run1.d"; }
    std::filesystem::path Output() const { return m_folder.Path() / "out"; }

    /// Converts the analysis to mzXML (line spectra, or profile spectra on request) and answers
    /// each scan's m/z.
    std::vector<std::vector<double>> ConvertedMasses(bool profile = false) {
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        const std::filesystem::path target = Output() / "run1.mzXML";
        std::vector<std::string> args{"convert", "-f", "mzXML", "-o", target.string(), Analysis().string()};
        if (profile) args.insert(args.begin() + 1, "--profile");
        EXPECT_EQ(QORV::LMV::RunLumivane(args, in, out, err), 0)
            << err.str() << ReadBytes(Analysis() / "Lumivane.log");
        return ScanMasses(ReadCheckedMzXml(target, Sha1Hex(ReadBytes(Analysis() / "analysis.kvf"))));
    }

    /// `c0` + 0.5 index for each of `indices` (the lines' positions by default).
    static std::vector<double> Expected(double c0, const std::vector<double>& indices = kIndices) {
        std::vector<double> masses;
        for (const double index : indices) masses.push_back(c0 + 0.5 * index);
        return masses;
    }

    static inline const std::vector<double> kIndices{2.0, 10.0, 41.5};
    /// The indices of the three profile points every spectrum carries.
    static inline const std::vector<double> kProfileIndices{0.0, 1.0, 2.0};

private:
    TempFolder m_folder;
    ScopedEnvironment m_environment;
};

TEST_F(KvfRecalibration, CalibratorFileMovesTheStoredCalibration) {
    // Without the file: the stored calibration, m/z 100 + 0.5 index.
    const auto stored = ConvertedMasses();
    ASSERT_EQ(stored.size(), 3u);
    for (const auto& masses : stored) EXPECT_EQ(masses, Expected(100.0));

    // With the standard file: the references of both polarities give 101 + 0.5 index.
    WriteCalibratorAmi(Analysis(), StandardCalibratorAmi());
    const auto recalibrated = ConvertedMasses();
    ASSERT_EQ(recalibrated.size(), 3u);
    for (const auto& masses : recalibrated) EXPECT_EQ(masses, Expected(101.0));

    // Profile spectra are recalibrated alike, point by point.
    const auto profiles = ConvertedMasses(true);
    ASSERT_EQ(profiles.size(), 3u);
    for (const auto& masses : profiles) EXPECT_EQ(masses, Expected(101.0, kProfileIndices));
}

TEST_F(KvfRecalibration, LockMassCalibrationsFollowTheSpectrumsNumberInTheAnalysis) {
    // Each exported scan gets the entry of its number in the analysis, not of its place among the
    // exported scans.
    WriteCalibratorAmi(Analysis(), LockMassCalibratorAmi(4));
    const auto scans = ConvertedMasses();
    const uint32_t analysisNumbers[] = {0, 2, 3};
    ASSERT_EQ(scans.size(), 3u);
    for (std::size_t scan = 0; scan < scans.size(); ++scan) {
        SCOPED_TRACE(scan);
        const std::vector<double> expected = Expected(LockMassC0(analysisNumbers[scan]));
        ASSERT_EQ(scans[scan].size(), expected.size());
        // 32-bit m/z: as near as a float holds them.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(scans[scan][i], static_cast<double>(static_cast<float>(expected[i])));
        }
    }
}

// A Vorm calibration (TOF axis raw = index, m = 1e-4 t^2 over the corrected time t, parent mass
// as calibrated) that ignores its index bounds, with a correction time of 1e17: its search window
// lies about 1e17 below the times that reach any mass, so carrying a precursor m/z through it
// must widen the window far.
std::vector<uint8_t> FarVormCalibrationBlob() {
    ByteBuilder block;
    block.F64(0.0).F64(1.0).F64(0.0).F64(1.0).F64(0.0);     // time delay, time base, c0 to c2
    block.F64(2000.0).F64(1000.0).F64(5500.0).F64(2000.0);  // parent masses and time range
    block.F64(7.5).F64(1e17);                               // Vorm and correction time
    block.I32(0).I32(5500).U8(1).U8(0).U32(104).U16(5);     // index range, ignore flag, list
    for (const double c : {0.0, 0.0, 0.0, 0.0, 1e-4}) block.F64(c);
    return CalibrationBlobBuilder(7).Block(block.Take()).InformationBlock(0, 0).Take();
}

TEST_F(KvfRecalibration, PrecursorThroughAFarVormSearchWindowConverts) {
    KvfAnalysisDescription description;
    description.calibrationBlob = FarVormCalibrationBlob();
    KvfSpectrumDescription spectrum;
    spectrum.polarity = 1;
    spectrum.msLevel = 2;
    spectrum.precursors = {500.25f};
    // Peaks where the calibration gives them an m/z: float64 positions 2000, 2240 and 2496 past
    // the correction time (1e17 holds them to 16), at m/z 400, 501.76 and 622.9.
    spectrum.lines =
        KvfLinesDescription{2, {1e17 + 2000.0, 1e17 + 2240.0, 1e17 + 2496.0}, {10.0, 20.0, 30.0}};
    description.spectra.push_back(spectrum);
    WriteKvfAnalysis(BuildKvfAnalysis(description), Analysis());
    WriteCalibratorAmi(Analysis(), StandardCalibratorAmi());

    const std::filesystem::path target = Output() / "run1.mzXML";
    const ProgramRun run =
        RunProgram(LumivaneExecutable(),
                   {"convert", "-f", "mzXML", "-o", target.string(), Analysis().string()}, Output());
    ASSERT_EQ(run.exitCode, 0) << run.err << ReadBytes(Analysis() / "Lumivane.log");
    const MzXmlDocument doc = ReadCheckedMzXml(target, Sha1Hex(ReadBytes(Analysis() / "analysis.kvf")));
    ASSERT_EQ(doc.scans.size(), 1u);
    EXPECT_EQ(doc.scans[0].peaks.size(), kIndices.size());
    // The file's Linear references cannot be fitted to a Vorm calibration, so the spectrum keeps
    // its own, and the precursor goes to its index and back through it: the precursor's flight time
    // 1e17 + sqrt(500.25 / 1e-4) = 1e17 + 2236.65 is held as the nearest double, 1e17 + 2240, which
    // comes back as 1e-4 * 2240^2.
    ASSERT_EQ(1e17 + std::sqrt(500.25 / 1e-4), 1e17 + 2240.0);
    ASSERT_TRUE(doc.scans[0].precursorMz);
    EXPECT_NEAR(std::stod(*doc.scans[0].precursorMz), 1e-4 * 2240.0 * 2240.0, 1e-8);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
