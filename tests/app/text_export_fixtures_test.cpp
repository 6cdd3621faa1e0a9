// Writes three realistic analyses for measuring the cost of a whole profile export (instructions
// counted against an older build): not part of the suite (disabled); run it on purpose:
//
//   LMV_TEXT_EXPORT_FIXTURES=/tmp/fixtures build/tests/test_app --gtest_also_run_disabled_tests
//       --gtest_filter='TextExportFixtures.*'
//
// Below the folder (each analysis replaced):
// - klo-1000.d: 1,000 KLO spectra, each with 1,000 lines and a zero-suppressed 20,000-point
//   profile (a peak of three points every 40 points), the data blocks stored raw;
// - kvf-1000.d: 1,000 KVF spectra, alternately MS1 and MS2 with a precursor, each with a
//   2,000-point Real32 profile and 200 lines, with the index and table side files;
// - voxen-20000: 200 Voxen TOF MS1 folders (0_A<n>/1/1SRef) of 20,000 points, ACQUS of 240
//   entries and PROCS of 175 as acquisitions write them.
// The bytes are the same on every run.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/klo_test_analyses.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/klo_analysis_builder.h"
#include "tests/support/kvf_analysis_builder.h"
#include "tests/support/voxen_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;

/// A fixed pseudo-random sequence of 16-bit values.
class Noise {
public:
    uint32_t Next() {
        m_state = m_state * 1103515245u + 12345u;
        return m_state >> 16;
    }

private:
    uint32_t m_state = 12345;
};

KloAnalysisDescription KloProfileAnalysis(uint32_t spectra, int32_t profilePoints, int32_t lineCount) {
    KloAnalysisDescription d = KloConversionAnalysis();
    const KloSpectrumDescription model = d.spectra.front();
    d.spectra.clear();
    Noise noise;
    for (uint32_t n = 1; n <= spectra; ++n) {
        KloSpectrumDescription s = model;
        s.number = n;
        s.ticks = uint64_t{n} * 15625;
        s.timeStamp = static_cast<uint32_t>(s.ticks);
        s.auxiliary = n;
        KloProfilePayloadDescription profile;
        profile.zeroSuppressed = true;
        profile.constant = 10;
        profile.first = 1000;
        profile.last = profile.first + profilePoints - 1;
        for (int32_t at = profile.first; at <= profile.last; at += 40) {
            profile.words.push_back(-at);
            for (int k = 0; k < 3; ++k) profile.words.push_back(static_cast<int32_t>(noise.Next() & 0xFFFF));
        }
        KloLinePayloadDescription lines;
        lines.constant = 1.0f;
        for (int32_t i = 0; i < lineCount; ++i)
            lines.lines.emplace_back(
                100.25f + static_cast<float>(i) * 1.5f + static_cast<float>(noise.Next() & 0xFF) / 512.0f,
                static_cast<float>(noise.Next() & 0xFFFF));
        s.blocks.profilePayload = KloProfilePayload(profile);
        s.blocks.linePayload = KloLinePayload(lines);
        d.spectra.push_back(std::move(s));
    }
    return d;
}

KvfAnalysisDescription KvfProfileAnalysis(int spectra, std::size_t profilePoints, int lineCount) {
    KvfAnalysisDescription d;
    d.calibrationBlob = StandardLinearCalibrationBlob();
    d.withIndex = true;
    d.withTable = true;
    Noise noise;
    for (int s = 0; s < spectra; ++s) {
        KvfSpectrumDescription spectrum;
        spectrum.retentionTicks = static_cast<uint64_t>(s + 1) * 10;
        spectrum.msLevel = s % 2 == 0 ? 1 : 2;
        if (spectrum.msLevel == 2) spectrum.precursors = {500.25f};
        std::vector<double> profile(profilePoints);
        for (double& value : profile) value = static_cast<double>(noise.Next()) * 0.25;
        spectrum.profile = KvfProfileDescription{9, profile, {}};
        KvfLinesDescription lines;
        lines.layout = 1;
        for (int i = 0; i < lineCount; ++i) {
            lines.positions.push_back(static_cast<double>(i) * 2.0 + 0.25);
            lines.intensities.push_back(static_cast<double>(noise.Next() & 0xFFF) + 1.0);
        }
        spectrum.lines = lines;
        d.spectra.push_back(std::move(spectrum));
    }
    return d;
}

std::vector<VoxenAnalysisSpectrum> VoxenProfileTree(int spectra, std::size_t points) {
    std::vector<VoxenAnalysisSpectrum> tree;
    Noise noise;
    for (int s = 0; s < spectra; ++s) {
        VoxenAnalysisSpectrum spectrum;
        spectrum.relativePath = "0_A" + std::to_string(s + 1) + "/1/1SRef";
        spectrum.options.fid.resize(points);
        for (int32_t& value : spectrum.options.fid) value = static_cast<int32_t>(noise.Next() & 0x3FFF);
        spectrum.options.nc = 1;
        spectrum.options.polari = "1";
        spectrum.options.acqusEntries = 240;
        spectrum.options.procsEntries = 175;
        tree.push_back(std::move(spectrum));
    }
    return tree;
}

TEST(TextExportFixtures, DISABLED_WritesProfileAnalyses) {
    const char* target = std::getenv("LMV_TEXT_EXPORT_FIXTURES");
    if (target == nullptr || *target == '\0') GTEST_SKIP() << "LMV_TEXT_EXPORT_FIXTURES names no folder";
    const fs::path root(target);
    const auto fresh = [&root](const std::string& name) {
        const fs::path folder = root / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder;
    };
    WriteKloAnalysis(BuildKloAnalysis(KloProfileAnalysis(1000, 20000, 1000)), fresh("klo-1000.d"));
    WriteKvfAnalysis(BuildKvfAnalysis(KvfProfileAnalysis(1000, 2000, 200)), fresh("kvf-1000.d"));
    WriteVoxenAnalysis(fresh("voxen-20000"), VoxenProfileTree(200, 20000));
}

}  // namespace
}  // namespace test
}  // namespace lumivane
