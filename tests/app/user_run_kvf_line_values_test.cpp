// The user-run fault table's rows of KVF line-data values: a calibration that gives line peaks no
// m/z, every peak or some of them; and the line summaries a writer may set to what it will (the
// highest intensity, the intensity sum, the position range), which are no check on the peaks:
// every layout of them converts with nothing said, the peaks as stored.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/kvf_conversion_support.h"
#include "tests/app/user_run_support.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/kvf_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

// Three MS1 spectra with line data at m/z 102, 105.5 and 350.5 (positions 4, 11 and 501 through
// 100 + 0.5 x), the first with the intensities 700, 1500 and 80 (sum 2280).
KvfAnalysisDescription LineValueAnalysis() {
    KvfAnalysisDescription d;
    d.calibrationBlob = LinearCalibrationBlob(100.0, 0.5);
    d.sampleName = "Sample";
    for (uint32_t s = 0; s < 3; ++s) {
        KvfSpectrumDescription spectrum;
        spectrum.retentionTicks = 10000u * (s + 1);
        spectrum.lines =
            KvfLinesDescription{1, {4.0, 11.0, 501.0}, {700.0 * (s + 1), 1500.0 * (s + 1), 80.0}};
        d.spectra.push_back(spectrum);
    }
    return d;
}

// Where intensity `peak` of spectrum `s`'s line record (layout 1, three peaks) lies.
uint64_t IntensityAt(const KvfAnalysisImage& image, std::size_t s, std::size_t peak) {
    return image.spectra.at(s).line + 52 + 40 + 3 * 4 + 4 * peak;
}

// The quick-information entry of spectrum `s` (60 bytes each: no precursors, no blobs).
uint64_t QuickInfoEntryAt(const KvfAnalysisImage& image, std::size_t s) {
    return image.quickInfoList + 20 + 60 * s;
}

void PatchF32(std::vector<uint8_t>& bytes, uint64_t at, float value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

const std::vector<std::string> kWritten = {"Sample_00000_1.00.csv", "Sample_00001_2.00.csv",
                                           "Sample_00002_3.00.csv"};

class KvfLineValueFaults : public UserFaults,
                           public ::testing::WithParamInterface<FaultFamily<KvfLineValueFaults>> {
public:
    FaultCase CsvRow(const std::string& name, const KvfAnalysisImage& image,
                     const std::vector<std::string>& warnings, const std::vector<std::string>& holds,
                     const std::string& output) const {
        FaultCase c = KvfWarnedRow(name, image, {"-f", "CSV"}, warnings, holds, output);
        c.written = {kWritten.begin(), kWritten.end()};
        return c;
    }

    /// `image` converted to CSV with nothing said, `output` holding `holds`.
    FaultCase SilentRow(const std::string& name, const KvfAnalysisImage& image, const std::string& holds,
                        const std::string& output = "Sample_00000_1.00.csv") const {
        FaultCase c = CsvRow(name, image, {}, {holds}, output);
        c.notInErr = {"lumivane", "Lumivane", "warning"};
        return c;
    }

    // Intensities above the highest intensity their record keeps, whose sum its summaries
    // contradict too: a writer may set both to what it will, and the peaks are read as stored.
    std::vector<FaultCase> IntensityCases() {
        const KvfAnalysisImage clean = BuildKvfAnalysis(LineValueAnalysis());
        std::vector<FaultCase> rows;
        // Spectrum 1's first intensity 3006477107200 (one exponent bit from 700), its record head
        // and its quick information keeping the highest intensity 1500 and the sum 2280.
        {
            KvfAnalysisImage image = clean;
            PatchF32(image.analysis, QuickInfoEntryAt(image, 0) + 40, 1500.0f);
            PatchF32(image.analysis, QuickInfoEntryAt(image, 0) + 44, 2280.0f);
            image.analysis.at(IntensityAt(image, 0, 0) + 3) ^= 0x10;
            rows.push_back(SilentRow(
                "kvf-line-intensity-above-summaries.d", image,
                "102.000000,3006477107200.000000\r\n105.500000,1500.000000\r\n350.500000,80.000000\r\n"));
        }
        // Two intensities of spectrum 1 above the highest intensity its head keeps.
        {
            KvfAnalysisImage image = clean;
            image.analysis.at(IntensityAt(image, 0, 0) + 3) ^= 0x10;
            image.analysis.at(IntensityAt(image, 0, 2) + 3) ^= 0x20;
            rows.push_back(
                SilentRow("kvf-line-intensities-above-summaries.d", image,
                          "\"M/Z\", \"Intensity\"\r\n102.000000,3006477107200.000000\r\n"
                          "105.500000,1500.000000\r\n350.500000,1475739525896764129280.000000\r\n"));
        }
        return rows;
    }

    // An analysis written by this project's own KVF writer whose line summaries it set through
    // the write interface, below the intensities, or as zeros: every peak is written as stored.
    std::vector<FaultCase> WriterSetCases() {
        std::vector<FaultCase> rows;
        const auto written = [&](const std::string& name, const std::vector<std::string>& options,
                                 const std::string& output, const std::vector<std::string>& holds) {
            FaultCase c;
            c.name = name;
            c.options = options;
            c.folder = Root() / name;
            WriteSetLineSummariesAnalysis(c.folder);
            c.exitCode = 0;
            c.notInErr = {"lumivane", "Lumivane", "warning"};
            c.written = {output};
            for (const std::string& text : holds) c.writtenHolds.push_back({output, text});
            return c;
        };
        FaultCase csv =
            written("kvf-line-writer-set-summaries.d", {"-f", "CSV"}, kWritten[1],
                    {"\"M/Z\", \"Intensity\"\r\n102.000000,570.000000\r\n105.500000,1140.000000\r\n"
                     "350.500000,285.500000\r\n"});
        csv.written = {kWritten.begin(), kWritten.end()};
        csv.writtenHolds.push_back(
            {kWritten[2], "102.000000,2100.000000\r\n105.500000,4500.000000\r\n350.500000,80.000000\r\n"});
        rows.push_back(csv);
        rows.push_back(written("kvf-line-writer-set-summaries-mzxml.d", {"-f", "mzXML"}, "Sample.mzXML",
                               {"<scan num=\"2\" centroided=\"1\" retentionTime=\"PT2.00000000S\" "
                                "polarity=\"+\" msLevel=\"1\" peaksCount=\"3\"",
                                "<scan num=\"3\" centroided=\"1\" retentionTime=\"PT3.00000000S\" "
                                "polarity=\"+\" msLevel=\"1\" peaksCount=\"3\""}));
        return rows;
    }

    std::vector<FaultCase> CalibrationCases() {
        // Spectrum 1's calibration constants zeroed: every line peak at m/z 0, which no m/z can be,
        // at positions its record's position range confirms; its line data are lost, told and
        // counted, and the others written.
        KvfAnalysisImage image = BuildKvfAnalysis(LineValueAnalysis());
        const uint64_t condition = image.spectra[0].condition;
        double intercept = 100.0;
        uint8_t pattern[8];
        std::memcpy(pattern, &intercept, sizeof pattern);
        const auto begin = image.analysis.begin() + static_cast<std::ptrdiff_t>(condition);
        const auto found =
            std::search(begin, image.analysis.begin() + static_cast<std::ptrdiff_t>(image.spectra[0].line),
                        pattern, pattern + 8);
        EXPECT_NE(found, image.analysis.end());
        std::fill(found, found + 16, uint8_t{0});
        // The calibration sub-record: the one of type 6 behind the condition's 40-byte head.
        uint64_t calibration = condition + 40;
        for (;;) {
            uint32_t size = 0;
            uint16_t type = 0;
            std::memcpy(&size, image.analysis.data() + calibration, 4);
            std::memcpy(&type, image.analysis.data() + calibration + 4, 2);
            if (type == 6 || size < 8) break;
            calibration += size;
        }
        FaultCase c =
            CsvRow("kvf-line-calibration-zeroed.d", image,
                   {"analysis.kvf: calibration block of spectrum 1 at " + hex(calibration) +
                        ": its 20 calibration bytes give the line peak at position 4 (peak 1 of 3) the "
                        "m/z 0, which no m/z can be, and nothing else in analysis.kvf gives the peaks "
                        "theirs; the spectrum's m/z values cannot be computed and its line data are lost",
                    "2 of 3 spectra written"},
                   {"102.000000,1400.000000"}, "Sample_00001_2.00.csv");
        c.written = {kWritten[1], kWritten[2]};
        std::vector<FaultCase> rows{c};
        // One peak whose position its calibration gives no m/z costs that peak alone, whatever
        // position range the record keeps: the last peak's sign bit (501 -> -501, m/z -150.5), a
        // middle peak (11 -> -1000, m/z -400). The others are written as stored.
        const KvfAnalysisImage clean = BuildKvfAnalysis(LineValueAnalysis());
        const uint64_t line = clean.spectra[0].line;
        const uint64_t positions = line + 52 + 40;
        {
            KvfAnalysisImage flipped = clean;
            flipped.analysis.at(positions + 4 * 2 + 3) ^= 0x80;
            FaultCase sign =
                KvfWarnedRow("kvf-line-position-sign.d", flipped, {"-f", "mzXML"},
                             {"analysis.kvf: line record of spectrum 1 at " + hex(line) +
                              ": its calibration gives peak 3 of 3, at position -501, the m/z -150.5, "
                              "which no m/z can be; the peak is not read"},
                             {"<scan num=\"1\" centroided=\"1\" retentionTime=\"PT1.00000000S\" "
                              "polarity=\"+\" msLevel=\"1\" peaksCount=\"2\""},
                             "Sample.mzXML");
            sign.notInErr = {"spectra written"};
            rows.push_back(sign);
        }
        {
            KvfAnalysisImage flipped = clean;
            PatchF32(flipped.analysis, positions + 4, -1000.0f);
            rows.push_back(
                CsvRow("kvf-line-position-middle.d", flipped,
                       {"analysis.kvf: line record of spectrum 1 at " + hex(line) +
                        ": its calibration gives peak 2 of 3, at position -1000, the m/z -400, which no m/z "
                        "can be; the peak is not read"},
                       {"\"M/Z\", \"Intensity\"\r\n102.000000,700.000000\r\n350.500000,80.000000\r\n"},
                       "Sample_00000_1.00.csv"));
        }
        return rows;
    }

    // A line peak this project's KVF writer stored where the calibration gives it no m/z
    // (positions -250, 17.5 and 24.25: m/z -25, 108.75 and 112.125), the position range left to
    // the writer or set to 17.5 to 24.25: that peak alone is not read, told; the others are
    // written at their own positions, and no spectrum is lost.
    std::vector<FaultCase> PeakWithoutMzCases() {
        std::vector<FaultCase> rows;
        const std::string told =
            ": its calibration gives peak 1 of 3, at position -250, the m/z -25, which no m/z can be; the "
            "peak is not read";
        for (const bool rangeSet : {false, true}) {
            for (const bool csv : {true, false}) {
                std::vector<WrittenKvfSpectrum> spectra(3);
                for (std::size_t s = 0; s < spectra.size(); ++s) {
                    spectra[s].seconds = 1.0 + static_cast<double>(s);
                    spectra[s].lines = {{4.0, 11.0, 501.0}, {700.0, 1500.0, 80.0}};
                }
                spectra[1].lines = {{-250.0, 17.5, 24.25}, {300.0, 600.0, 900.0}};

                FaultCase c;
                c.name = std::string("kvf-line-writer-peak-without-mz") + (rangeSet ? "-range" : "") +
                         (csv ? "-csv.d" : ".d");
                c.options = {"-f", csv ? "CSV" : "mzXML"};
                c.folder = Root() / c.name;
                WriteWithKvfWriter(c.folder, spectra,
                                   rangeSet
                                       ? std::map<std::size_t, std::pair<double, double>>{{1, {17.5, 24.25}}}
                                       : std::map<std::size_t, std::pair<double, double>>{});
                c.exitCode = 0;
                c.err = {told + "\n"};
                c.log = {told + "\r\n"};
                c.notInErr = {"spectra written", "lost", "position range"};
                if (csv) {
                    c.written = {kWritten.begin(), kWritten.end()};
                    c.writtenHolds = {
                        {kWritten[1],
                         "\"M/Z\", \"Intensity\"\r\n108.750000,600.000000\r\n112.125000,900.000000\r\n"},
                        {kWritten[2],
                         "102.000000,700.000000\r\n105.500000,1500.000000\r\n350.500000,80.000000"}};
                } else {
                    c.written = {"Sample.mzXML"};
                    c.writtenHolds = {{"Sample.mzXML",
                                       "<scan num=\"2\" centroided=\"1\" retentionTime=\"PT2.00000000S\" "
                                       "polarity=\"+\" msLevel=\"1\" peaksCount=\"2\""},
                                      {"Sample.mzXML", "scanCount=\"3\""}};
                }
                rows.push_back(c);
            }
        }
        return rows;
    }

    std::vector<FaultCase> ValidLayoutCases() {
        std::vector<FaultCase> rows;
        const auto silent = [&](const std::string& name, const KvfAnalysisImage& image) {
            FaultCase c = CsvRow(name, image, {}, {"102.000000,700.000000\r\n105.500000,1500.000000\r\n"},
                                 "Sample_00000_1.00.csv");
            c.notInErr = {"warning"};
            rows.push_back(c);
        };
        // The quick information leaves the line summaries unset (-1), as the record head keeps them.
        const KvfAnalysisImage clean = BuildKvfAnalysis(LineValueAnalysis());
        silent("kvf-line-summaries-unset.d", clean);
        // The quick information's highest intensity is the largest, its sum the sum; and a head
        // that leaves its own unset.
        KvfAnalysisImage set = clean;
        for (std::size_t s = 0; s < 3; ++s) {
            PatchF32(set.analysis, QuickInfoEntryAt(set, s) + 40, 1500.0f * static_cast<float>(s + 1));
            PatchF32(set.analysis, QuickInfoEntryAt(set, s) + 44,
                     700.0f * static_cast<float>(s + 1) + 1500.0f * static_cast<float>(s + 1) + 80.0f);
        }
        silent("kvf-line-summaries-set.d", set);
        KvfAnalysisImage headUnset = set;
        PatchF32(headUnset.analysis, headUnset.spectra[0].line + 44, -1.0f);
        PatchF32(headUnset.analysis, headUnset.spectra[0].line + 48, -1.0f);
        silent("kvf-line-summaries-head-unset.d", headUnset);
        // A highest intensity set below the largest on purpose, the sum confirming the intensities.
        KvfAnalysisImage explicitRange = clean;
        PatchF32(explicitRange.analysis, explicitRange.spectra[0].line + 44, 1000.0f);
        silent("kvf-line-explicit-range.d", explicitRange);
        return rows;
    }
};

TEST_P(KvfLineValueFaults, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using LineValueFamily = FaultFamily<KvfLineValueFaults>;

INSTANTIATE_TEST_SUITE_P(
    Table, KvfLineValueFaults,
    ::testing::Values(LineValueFamily{"Intensity", &KvfLineValueFaults::IntensityCases},
                      LineValueFamily{"WriterSet", &KvfLineValueFaults::WriterSetCases},
                      LineValueFamily{"Calibration", &KvfLineValueFaults::CalibrationCases},
                      LineValueFamily{"PeakWithoutMz", &KvfLineValueFaults::PeakWithoutMzCases},
                      LineValueFamily{"ValidLayout", &KvfLineValueFaults::ValidLayoutCases}),
    FaultFamilyName<KvfLineValueFaults>);

// Writes the analysis whose line summaries the writer set, for damage sweeps run by hand.
// Disabled: run it with LMV_SWEEP_FIXTURES naming the folder to write into.
TEST(KvfLineValueFixtures, DISABLED_WritesSweepFixtures) {
    const char* target = std::getenv("LMV_SWEEP_FIXTURES");
    ASSERT_NE(target, nullptr);
    const fs::path folder = fs::path(target) / "kvf-line-writer-set-summaries.d";
    fs::remove_all(folder);
    WriteSetLineSummariesAnalysis(folder);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
