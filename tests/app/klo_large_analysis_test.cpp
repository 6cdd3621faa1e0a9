// Writes a large KLO analysis for timing a whole conversion against an older build. Not part of
// the suite (disabled); run it on purpose:
//
//   LMV_LARGE_KLO_FOLDER=/tmp/large.d build/tests/test_app --gtest_also_run_disabled_tests
//       --gtest_filter='KloLargeAnalysis.*'
//
// 3,000 spectra, each with 1,000 lines and a zero-suppressed 20,000-point profile, the data
// blocks stored raw: about 50 MB. The bytes are the same on every run.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/klo_test_analyses.h"
#include "tests/support/klo_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

constexpr uint32_t kSpectra = 3000;
constexpr int32_t kProfilePoints = 20000;
constexpr int32_t kLines = 1000;

TEST(KloLargeAnalysis, DISABLED_WritesTimingAnalysis) {
    const char* folder = std::getenv("LMV_LARGE_KLO_FOLDER");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "LMV_LARGE_KLO_FOLDER names no folder";

    KloAnalysisDescription d = KloConversionAnalysis();
    const KloSpectrumDescription model = d.spectra.front();
    d.spectra.clear();
    uint32_t noise = 12345;
    auto next = [&noise] {
        noise = noise * 1103515245u + 12345u;
        return noise >> 16;
    };
    for (uint32_t n = 1; n <= kSpectra; ++n) {
        KloSpectrumDescription s = model;
        s.number = n;
        s.ticks = uint64_t{n} * 15625;
        s.timeStamp = static_cast<uint32_t>(s.ticks);
        s.auxiliary = n;

        // Zero-suppressed, as instruments store profiles: a peak of three points every 40 points.
        KloProfilePayloadDescription profile;
        profile.zeroSuppressed = true;
        profile.constant = 10;
        profile.first = 1000;
        profile.last = profile.first + kProfilePoints - 1;
        for (int32_t at = profile.first; at <= profile.last; at += 40) {
            profile.words.push_back(-at);
            for (int k = 0; k < 3; ++k) profile.words.push_back(static_cast<int32_t>(next() & 0xFFFF));
        }
        KloLinePayloadDescription lines;
        lines.constant = 1.0f;
        for (int32_t i = 0; i < kLines; ++i)
            lines.lines.emplace_back(
                100.25f + static_cast<float>(i) * 1.5f + static_cast<float>(next() & 0xFF) / 512.0f,
                static_cast<float>(next() & 0xFFFF));
        s.blocks.profilePayload = KloProfilePayload(profile);
        s.blocks.linePayload = KloLinePayload(lines);
        d.spectra.push_back(std::move(s));
    }
    const TarnexImage image = BuildKloAnalysis(d);
    std::filesystem::create_directories(folder);
    WriteKloAnalysis(image, folder);
    std::cout << "wrote " << image.bytes.size() << " bytes to " << folder << "\n";
}

}  // namespace
}  // namespace test
}  // namespace lumivane
