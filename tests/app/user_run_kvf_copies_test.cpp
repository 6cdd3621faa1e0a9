// The user-run fault table's rows of the words a KVF analysis keeps twice: a spectrum condition's
// number, polarity, time, precursor list and calibration against their quick-information copies,
// and the quick-information list's entry lengths against its count and the entries' layout.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/user_run_support.h"
#include "tests/support/calibration_blobs.h"

namespace lumivane {
namespace test {
namespace {

/// Three spectra with profile and line data and no side files: an MS1 at 1.5 s, an MS2 of 111.125
/// at `secondTicks` (2.0 s unless given) with collision energy 25 (typed), an MS2 of 115.375 at
/// 2.5 s with collision energy 35 (legacy); the quick-information entries hold the calibration's
/// bytes as 40-byte blobs, as the maker's writer leaves them.
KvfAnalysisDescription CopiesAnalysis(uint64_t secondTicks = 20000) {
    KvfAnalysisDescription d;
    d.calibrationBlob = LinearCalibrationBlob(100.0, 0.5);
    d.timeStampBase = 100;
    d.sampleName = "Sample";
    d.operatorName = "Ann Smith";
    const uint64_t ticks[] = {15000, secondTicks, std::max<uint64_t>(25000, secondTicks + 5000)};
    for (uint32_t s = 0; s < 3; ++s) {
        KvfSpectrumDescription spectrum;
        spectrum.retentionTicks = ticks[s];
        spectrum.profile = KvfProfileDescription{9, {}, {}};
        for (uint32_t i = 0; i < 40; ++i) spectrum.profile->values.push_back(1.0 + i + 100.0 * s);
        KvfLinesDescription lines{1, {}, {}};
        for (uint32_t i = 0; i < 5; ++i) {
            lines.positions.push_back(4.0 + 6.0 * i);
            lines.intensities.push_back(10.0 + i + 100.0 * s);
        }
        spectrum.lines = lines;
        if (s != 0) {
            spectrum.msLevel = 2;
            spectrum.precursors = {s == 1 ? 111.125f : 115.375f};
            spectrum.collisionEnergyForm =
                s == 1 ? KvfCollisionEnergyForm::kTyped : KvfCollisionEnergyForm::kLegacy;
            spectrum.collisionEnergy = s == 1 ? 25.0 : 35.0;
        }
        spectrum.quickInfoBlob.assign(d.calibrationBlob.begin() + 4, d.calibrationBlob.end());
        spectrum.quickInfoBlob.resize(40);
        d.spectra.push_back(spectrum);
    }
    return d;
}

KvfAnalysisImage CopiesImage(uint64_t secondTicks = 20000) {
    KvfAnalysisImage image = BuildKvfAnalysis(CopiesAnalysis(secondTicks));
    image.index.clear();
    image.table.clear();
    return image;
}

uint16_t U16At(const KvfAnalysisImage& image, uint64_t at) {
    uint16_t value = 0;
    std::memcpy(&value, image.analysis.data() + at, 2);
    return value;
}

/// Where the quick-information entry of spectrum `s` (0-based) begins.
uint64_t EntryAt(const KvfAnalysisImage& image, std::size_t s) {
    uint64_t at = image.quickInfoList + U16At(image, image.quickInfoList + 8);
    for (std::size_t i = 0; i < s; ++i) at += U16At(image, at);
    return at;
}

/// The scans of an mzXML output.
std::string ScansOf(const fs::path& output) {
    const std::string text = ReadBytes(output);
    const std::size_t from = text.find("<scan ");
    const std::size_t to = text.find("</msRun>");
    return from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
}

class KvfCopyFaultFamily : public UserFaults,
                           public ::testing::WithParamInterface<FaultFamily<KvfCopyFaultFamily>> {
public:
    /// The scans of `image` converted undamaged (nothing said).
    std::string CleanScans(const std::string& name, const KvfAnalysisImage& image) {
        const fs::path folder = WriteKvf(name, image);
        const ProgramRun run = Run({"convert", folder.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string scans = ScansOf(folder / "Sample.mzXML");
        fs::remove_all(folder);
        return scans;
    }

    // One entry length of the quick-information list damaged: the entries laid out as written
    // decide where each begins, never the lengths alone, and the damaged length is named.
    std::vector<FaultCase> EntryLengthCases() {
        std::vector<FaultCase> rows;
        const std::string kvf = "analysis.kvf: ";
        // Entry 1's length 100 -> 108 where spectrum 2's time stamp is 65632 ticks: read by the
        // lengths alone, a phantom entry 8 bytes into entry 2 (its length the time stamp's low
        // word, 96) leads to entry 3 and the list's end with the count.
        {
            const KvfAnalysisImage clean = CopiesImage(65632);
            const std::string scans = CleanScans("kvf-copies-65632-clean.d", clean);
            KvfAnalysisImage image = clean;
            const uint64_t first = EntryAt(clean, 0);
            EXPECT_EQ(U16At(clean, first), 100);
            image.analysis[first] ^= 0x08;
            rows.push_back(KvfWarnedRow("kvf-copies-entry-length-walks.d", image, {},
                                        {kvf + "quick-information entry of spectrum 1 at " + hex(first) +
                                         ": its length 0x6c contradicts the entries behind it, which begin "
                                         "at " +
                                         hex(first + 100) + "; it is read as 0x64 bytes long"},
                                        {scans}, "Sample.mzXML"));
            rows.back().notInErr = {"spectra written"};
        }
        const KvfAnalysisImage clean = CopiesImage();
        const std::string scans = CleanScans("kvf-copies-clean.d", clean);
        // Entry 2's length 0x68 -> 0xd0: it swallows entry 3, and the entries' lengths fill the
        // list with 2; but the count and the spectrum table say 3, and entry 2 laid out at 0x68
        // is followed by an entry that runs to the list's end: the length is the damaged word.
        {
            KvfAnalysisImage image = clean;
            const uint64_t second = EntryAt(clean, 1);
            EXPECT_EQ(U16At(clean, second), 0x68);
            PatchU16(image.analysis, second, 0xd0);
            rows.push_back(KvfWarnedRow("kvf-copies-entry-length-swallows.d", image, {},
                                        {kvf + "quick-information entry of spectrum 2 at " + hex(second) +
                                         ": its length 0xd0 contradicts the entries behind it, which begin "
                                         "at " +
                                         hex(second + 0x68) + "; it is read as 0x68 bytes long"},
                                        {scans}, "Sample.mzXML"));
        }
        // Entries without a blob: entry 1's length 60 -> 124 leads by the lengths alone to entry 3
        // and the list's end; an entry without a blob is as long as its fixed part and array.
        {
            KvfAnalysisDescription d = CopiesAnalysis();
            for (KvfSpectrumDescription& spectrum : d.spectra) spectrum.quickInfoBlob.clear();
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            image.index.clear();
            image.table.clear();
            const uint64_t first = EntryAt(image, 0);
            EXPECT_EQ(U16At(image, first), 60);
            EXPECT_EQ(EntryAt(image, 2), first + 124);
            image.analysis[first] ^= 0x40;
            rows.push_back(KvfWarnedRow("kvf-copies-entry-length-no-blob.d", image, {},
                                        {kvf + "quick-information entry of spectrum 1 at " + hex(first) +
                                         ": its length 0x7c contradicts the entries behind it, which begin "
                                         "at " +
                                         hex(first + 60) + "; it is read as 0x3c bytes long"},
                                        {scans}, "Sample.mzXML"));
        }
        return rows;
    }
};

TEST_P(KvfCopyFaultFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using KvfCopyFamily = FaultFamily<KvfCopyFaultFamily>;

INSTANTIATE_TEST_SUITE_P(Table, KvfCopyFaultFamily,
                         ::testing::Values(KvfCopyFamily{"EntryLength",
                                                         &KvfCopyFaultFamily::EntryLengthCases}),
                         FaultFamilyName<KvfCopyFaultFamily>);

// Writes the analyses of this table's rows, undamaged, for damage sweeps run by hand. Disabled:
// run it with LMV_SWEEP_FIXTURES naming the folder to write into.
TEST(KvfCopiesFixtures, DISABLED_WritesSweepFixtures) {
    const char* target = std::getenv("LMV_SWEEP_FIXTURES");
    ASSERT_NE(target, nullptr);
    const fs::path root(target);
    const auto write = [&](const std::string& name, const KvfAnalysisImage& image) {
        fs::remove_all(root / name);
        fs::create_directories(root / name);
        WriteKvfAnalysis(image, root / name);
    };
    write("kvf-copies.d", CopiesImage());
    write("kvf-copies-65632.d", CopiesImage(65632));
    KvfAnalysisDescription d = CopiesAnalysis();
    for (KvfSpectrumDescription& spectrum : d.spectra) spectrum.quickInfoBlob.clear();
    KvfAnalysisImage image = BuildKvfAnalysis(d);
    image.index.clear();
    image.table.clear();
    write("kvf-copies-no-blobs.d", image);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
