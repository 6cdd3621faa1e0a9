// Every spectrum an analysis holds is reachable by some export: an export is refused only when no
// spectrum holds data of its kind, wherever the spectra that hold it stand, and a spectrum
// without data of the exported kind is passed over by every format, the others written under
// their own numbers as the analysis whose spectra all hold that kind writes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/app/klo_test_analyses.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/app/user_run_support.h"

namespace lumivane {
namespace test {
namespace {

class ReachableSpectra : public UserFaults {
protected:
    /// Converts `folder` with `options`; the run must succeed.
    ProgramRun Convert(const fs::path& folder, std::vector<std::string> options) {
        options.insert(options.begin(), "convert");
        options.push_back(folder.string());
        const ProgramRun run = Run(options);
        EXPECT_EQ(run.exitCode, 0) << folder << "\n" << run.err;
        return run;
    }

    /// The mzXML scans of `file` by num.
    static std::map<int32_t, MzXmlScan> Scans(const fs::path& folder, const fs::path& file) {
        std::map<int32_t, MzXmlScan> scans;
        for (const MzXmlScan& scan :
             ReadCheckedMzXml(file, Sha1Hex(ReadBytes(folder / "analysis.kvf"))).scans)
            scans[scan.num] = scan;
        return scans;
    }
};

/// The files `folder` holds besides the analysis and the log, with their bytes: the CSV files.
std::map<std::string, std::string> WrittenFiles(const fs::path& folder, const std::string& extension) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension)
            files[entry.path().filename().string()] = ReadBytes(entry.path());
    }
    return files;
}

/// The parts of `text` from each `open` up to the next `close` after it; for "##" the next
/// labelled line that is no line of the page's own header.
std::vector<std::string> Parts(const std::string& text, const std::string& open, const std::string& close) {
    std::vector<std::string> parts;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        std::size_t end = text.find(close, at + open.size());
        if (close == "##") {
            // A page: its T, NPOINTS and DATA TABLE lines and the points after them.
            end = text.find("\n##", text.find("##DATA TABLE=", at));
            end = end == std::string::npos ? end : end + 1;
        }
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    }
    return parts;
}

// Seven spectra, three cycles of an MS1 and two MS2 and a last MS1, the first MS1 with a profile
// only: a line export of any format writes the six others as the analysis whose first spectrum
// holds lines writes them, under their own numbers; the first is passed over unsaid.
TEST_F(ReachableSpectra, AFirstSpectrumWithoutLinesLeavesTheOthersToEveryLineExport) {
    const KvfAnalysisDescription small = SmallAnalysis();
    KvfAnalysisDescription whole = small;
    whole.spectra = {small.spectra[0], small.spectra[1], small.spectra[2], small.spectra[0],
                     small.spectra[1], small.spectra[2], small.spectra[0]};
    for (std::size_t s = 0; s < whole.spectra.size(); ++s) whole.spectra[s].retentionTicks = 12000 + 1000 * s;
    KvfAnalysisDescription firstProfileOnly = whole;
    firstProfileOnly.spectra[0].lines.reset();
    const fs::path wholeFolder = Root() / "whole.d";
    const fs::path folder = Root() / "first-profile-only.d";
    WriteSample(wholeFolder, whole);
    WriteSample(folder, firstProfileOnly);
    WriteOntologyHive();

    for (const std::string format : {"mzXML", "mzML", "mzData", "jcamp", "CSV"}) {
        SCOPED_TRACE(format);
        const fs::path out = Root() / ("out-" + format);
        const fs::path wholeOut = Root() / ("whole-out-" + format);
        fs::create_directories(out);
        fs::create_directories(wholeOut);
        Convert(wholeFolder, {"-f", format, "-o", wholeOut.string()});
        const ProgramRun run = Convert(folder, {"-f", format, "-o", out.string()});
        EXPECT_EQ(run.err, "");
        if (format == "mzXML") {
            std::map<int32_t, MzXmlScan> expected = Scans(wholeFolder, wholeOut / "Sample.mzXML");
            expected.erase(1);
            const std::map<int32_t, MzXmlScan> scans = Scans(folder, out / "Sample.mzXML");
            ASSERT_EQ(scans.size(), expected.size());
            for (const auto& [num, scan] : expected) {
                const MzXmlScan& got = scans.at(num);
                EXPECT_EQ(got.attributes, scan.attributes) << num;
                EXPECT_EQ(got.precursorMz, scan.precursorMz) << num;
                EXPECT_EQ(got.peaks, scan.peaks) << num;
                // The MS2 scans of the first MS1 stand at the top level: it has no lines.
                EXPECT_EQ(got.parentNum, scan.parentNum == 1 ? 0 : scan.parentNum) << num;
                EXPECT_EQ(got.precursorIntensity, scan.parentNum == 1 ? "-1.0" : scan.precursorIntensity)
                    << num;
            }
        } else if (format == "mzML") {
            const MzMlDocument expected = ReadMzMl(wholeOut / "Sample.mzML");
            const MzMlDocument written = ReadMzMl(out / "Sample.mzML");
            ASSERT_EQ(written.spectra.size(), 6u);
            for (std::size_t k = 0; k < written.spectra.size(); ++k) {
                EXPECT_EQ(written.spectra[k].id, expected.spectra[k + 1].id);
                EXPECT_EQ(written.spectra[k].mz, expected.spectra[k + 1].mz);
                EXPECT_EQ(written.spectra[k].intensities, expected.spectra[k + 1].intensities);
            }
        } else if (format == "CSV") {
            // A spectrum without the exported kind of data has a file of the header line alone.
            std::map<std::string, std::string> expected = WrittenFiles(wholeOut, ".csv");
            ASSERT_EQ(expected.size(), 7u);
            expected.begin()->second = "\"M/Z\", \"Intensity\"\r\n";
            EXPECT_EQ(WrittenFiles(out, ".csv"), expected);
        } else {
            // Each spectrum's element or page, as the whole analysis writes it but the first.
            const std::string name = format == "jcamp" ? "Sample.dx" : "Sample.mzData";
            const auto parts = [&](const fs::path& file) {
                return format == "jcamp" ? Parts(ReadBytes(file), "##PAGE=", "##")
                                         : Parts(ReadBytes(file), "<spectrum id=", "</spectrum>");
            };
            std::vector<std::string> expected = parts(wholeOut / name);
            ASSERT_EQ(expected.size(), 7u);
            expected.erase(expected.begin());
            if (format == "mzData") {
                // The first MS2 spectra name no spectrum as their precursor's and take no
                // intensity from one: their MS1 has no lines.
                for (std::size_t k : {0, 1}) {
                    std::string& part = expected[k];
                    const std::string ref = "spectrumRef=\"1\"";
                    const std::string intensity = "<userParam name=\"precursorIntensity\" value=\"70\"/>\r\n";
                    ASSERT_NE(part.find(ref), std::string::npos);
                    ASSERT_NE(part.find(intensity), std::string::npos);
                    part.replace(part.find(ref), ref.size(), "spectrumRef=\"0\"");
                    part.erase(part.find(intensity), intensity.size());
                }
            }
            EXPECT_EQ(parts(out / name), expected);
        }
    }
}

// An analysis of this project's KVF writer whose MS1 spectra hold a profile only and whose first
// MS(n) history holds lines only: its line export writes the spectra with lines under their own
// numbers. A closed KLO analysis whose only profile is its first spectrum's: its profile export
// writes that spectrum.
TEST_F(ReachableSpectra, EveryKindASpectrumHoldsIsExported) {
    const std::vector<float> profile{1.0f, 2.0f, 3.0f};
    const std::pair<std::vector<double>, std::vector<double>> lines{{30.0, 40.0}, {5.0, 33.0}};
    // MS1 profile only; MS2 of 105 and MS3 of 105 > 115 lines only; MS2 of 110 and MS3 of
    // 110 > 120 with both; MS1 profile only.
    const fs::path writer = Root() / "writer.d";
    WriteWithKvfWriter(writer, {{1.0, {}, profile, std::nullopt},
                                {2.0, {105.0}, std::nullopt, lines},
                                {3.0, {105.0, 115.0}, std::nullopt, lines},
                                {4.0, {110.0}, profile, lines},
                                {5.0, {110.0, 120.0}, profile, lines},
                                {6.0, {}, profile, std::nullopt}});
    KloAnalysisDescription klo = KloConversionAnalysis();
    klo.spectra.at(2).blocks.profilePayload.reset();
    const fs::path kloFolder = Root() / "klo-first-profile-only";
    WriteKloAnalysis(BuildKloAnalysis(klo), kloFolder);
    struct Case {
        fs::path folder;
        std::string mode;
        std::vector<int32_t> nums;
    };
    const std::vector<Case> cases = {
        {writer, "--line", {2, 3, 4, 5}},
        {kloFolder, "--profile", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.filename().string() + " " + c.mode);
        const fs::path out = Root() / ("out-" + c.folder.filename().string() + c.mode);
        fs::create_directories(out);
        const ProgramRun run = Convert(c.folder, {"-f", "mzXML", c.mode, "-o", out.string()});
        EXPECT_EQ(run.err, "");
        std::vector<int32_t> nums;
        const fs::path analysisFile = c.folder / (c.folder == kloFolder ? "analysis.klo" : "analysis.kvf");
        for (const MzXmlScan& scan :
             ReadCheckedMzXml(out / "Sample.mzXML", Sha1Hex(ReadBytes(analysisFile))).scans)
            nums.push_back(scan.num);
        EXPECT_EQ(nums, c.nums);
    }
}

}  // namespace
}  // namespace test
}  // namespace lumivane
