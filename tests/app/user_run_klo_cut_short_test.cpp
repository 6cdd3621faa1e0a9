// The user-run fault table's rows of KLO files cut short, as an interrupted copy leaves them: the
// spectra whose blocks lie wholly before the cut are written, the cut is told once, the rest are
// counted lost.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/klo_test_analyses.h"
#include "tests/app/user_run_support.h"
#include "tests/support/klo_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

/// An analysis of `count` spectra in turns of one MS1 and two MS2 spectra (the three of the small
/// conversion analysis, numbered on), one a second apart, each with a profile of 300 points: the
/// data blocks fill most of the file, as in an instrument's.
KloAnalysisDescription KloManySpectra(uint32_t count) {
    KloAnalysisDescription d = KloConversionAnalysis();
    const std::vector<KloSpectrumDescription> models = d.spectra;
    d.spectra.clear();
    for (uint32_t n = 1; n <= count; ++n) {
        KloSpectrumDescription s = models[(n - 1) % models.size()];
        s.number = n;
        s.ticks = uint64_t{n} * 15625;
        s.timeStamp = static_cast<uint32_t>(s.ticks);
        s.value1 = 100.0f * static_cast<float>(n);
        s.auxiliary = n;
        KloProfilePayloadDescription profile;
        profile.first = 1000 + static_cast<int32_t>(n);
        profile.last = profile.first + 299;
        for (int32_t i = 0; i < 300; ++i) profile.words.push_back((i * 37 + static_cast<int32_t>(n)) % 1000);
        s.blocks.profilePayload = KloProfilePayload(profile);
        d.spectra.push_back(std::move(s));
    }
    return d;
}

/// The end (behind its checksum) of block `index` of session 1.
uint32_t BlockEnd(const TarnexImage& image, std::size_t index) {
    const TarnexBlockInfo& block = image.sessions.at(0).blocks.at(index);
    return block.offset + 48 + block.storedSize + 16;
}

class KloCutShortFamily : public UserFaults,
                          public ::testing::WithParamInterface<FaultFamily<KloCutShortFamily>> {
public:
    // The 300-spectrum file cut as a copy interrupted leaves it: 1,000 bytes short (inside its
    // directory, behind every data block), at 90 % and at 50 % of its length. Each spectrum
    // whose line block lies wholly before the cut is written with its own number; the cut is told
    // once, with the spectra it costs, and the rest are counted lost.
    std::vector<FaultCase> KloCutShortCases() {
        const TarnexImage image = BuildKloAnalysis(KloManySpectra(300));
        // The spectra's data blocks follow the other blocks, a line block then a profile block
        // each: the first line block is the 2 × 300th block from the end of the session.
        const std::size_t firstLine = image.sessions.at(0).blocks.size() - 600;
        const auto cut = [&](const std::string& name, uint32_t size) {
            TarnexImage shortened = image;
            shortened.bytes.resize(size);
            return WriteKlo(name, shortened);
        };
        const uint32_t size = static_cast<uint32_t>(image.bytes.size());
        std::vector<FaultCase> rows;
        {
            // The directory is cut: every data block is found by its own header.
            FaultCase c = WarnedRow(
                "a KLO file of 300 spectra cut 1,000 bytes short", cut("klo-cut-1000.d", size - 1000),
                {"-f", "mzXML"},
                {"analysis.klo: cut short: the file ends at " + hex(size - 1000) +
                 " in session 1 at 0x12; the spectra it lists have all their data in what can be read, but "
                 "spectra listed only past there cannot be known, and the file checksum cannot be tested"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"300\""},
                              {"Sample.mzXML", "<scan num=\"300\" centroided=\"1\" retentionTime=\"PT300."}};
            c.notInErr = {"spectra written", "error"};
            rows.push_back(c);
        }
        for (const auto& [percent, profile] :
             {std::pair{90u, false}, std::pair{50u, false}, std::pair{50u, true}}) {
            const uint32_t end = static_cast<uint32_t>(uint64_t{size} * percent / 100);
            // The last spectrum whose line block lies wholly before the cut; its profile block is
            // cut in these files.
            uint32_t whole = 0;
            while (whole < 300 && BlockEnd(image, firstLine + 2 * whole) <= end) ++whole;
            EXPECT_GT(BlockEnd(image, firstLine + 2 * whole - 1), end);
            // A profile export loses that spectrum too.
            const uint32_t written = profile ? whole - 1 : whole;
            std::vector<std::string> options = {"-f", "mzXML"};
            if (profile) options.push_back("--profile");
            FaultCase c = WarnedRow(
                "a KLO file of 300 spectra cut at " + std::to_string(percent) + " %" +
                    (profile ? ", profile data" : ""),
                cut("klo-cut-" + std::to_string(percent) + (profile ? "-profile.d" : ".d"), end), options,
                {"analysis.klo: cut short: the file ends at " + hex(end) + " in session 1 at 0x12; spectra " +
                     std::to_string(whole + 1) + "-300 are lost (" + std::to_string(300 - whole) +
                     " of 300); spectrum " + std::to_string(whole) +
                     " has no profile data in what can be read, and the file checksum cannot be tested",
                 std::to_string(written) + " of 300 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"" + std::to_string(written) + "\""},
                              {"Sample.mzXML", "<scan num=\"" + std::to_string(written) + "\" centroided=\"" +
                                                   (profile ? "0" : "1") + "\" retentionTime=\"PT" +
                                                   std::to_string(written) + ".00000000S\""}};
            rows.push_back(c);
        }
        // The bundled sample cut inside its directory (4,403 bytes: behind the data blocks) and
        // inside its session checksum (8,766 bytes): every spectrum is written.
        for (const uint32_t end : {4403u, 8766u}) {
            const fs::path folder = Root() / ("klo-sample-cut-" + std::to_string(end) + ".d");
            fs::create_directories(folder);
            std::string bytes = ReadBytes(fs::path(LMV_KLO_SAMPLE_ANALYSIS) / "analysis.klo");
            bytes.resize(end);
            std::ofstream(folder / "analysis.klo", std::ios::binary) << bytes;
            FaultCase c = WarnedRow(
                "the bundled KLO sample cut to " + std::to_string(end) + " bytes", folder, {"--line"},
                {"analysis.klo: cut short: the file ends at " + hex(end) +
                 " in session 1 at 0x12; the spectra it lists have all their data in what can be read, but "
                 "spectra listed only past there cannot be known, and the file checksum cannot be tested"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            c.notInErr = {"spectra written"};
            rows.push_back(c);
        }
        return rows;
    }
};

TEST_P(KloCutShortFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using CutShortFamily = FaultFamily<KloCutShortFamily>;

INSTANTIATE_TEST_SUITE_P(Table, KloCutShortFamily,
                         ::testing::Values(CutShortFamily{"KloCutShort",
                                                          &KloCutShortFamily::KloCutShortCases}),
                         FaultFamilyName<KloCutShortFamily>);

// Writes the 300-spectrum analysis for damage sweeps run by hand (disabled): LMV_SWEEP_FIXTURES
// names the folder to write it into, as klo-300-spectra.
TEST(KloCutShortFixtures, DISABLED_WritesManySpectra) {
    const char* folder = std::getenv("LMV_SWEEP_FIXTURES");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "LMV_SWEEP_FIXTURES names no folder";
    WriteKloAnalysis(BuildKloAnalysis(KloManySpectra(300)), fs::path(folder) / "klo-300-spectra");
}

}  // namespace
}  // namespace test
}  // namespace lumivane
