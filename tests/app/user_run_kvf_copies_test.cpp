// The user-run fault table's rows of the words a KVF analysis keeps twice: a spectrum condition's
// number, polarity, time, precursor list and calibration against their quick-information copies,
// and the quick-information list's entry lengths against its count and the entries' layout.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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

/// The line position of an m/z under the Linear calibration 100 / 0.5.
double PositionOf(double mz) { return (mz - 100.0) / 0.5; }

/// Three cycles of an MS1 and two MS2 spectra of 500.25 and 500.75, 0.1 s apart; each MS1 with
/// lines at m/z 445.25, 500.1234, 500.2345, 500.25, 500.75 and 600.5 (intensities 15, 25, 35, 70,
/// 40 and 55), so that a precursor's intensity names the m/z its parent's line was taken at.
/// Without side files analysis.kvf's own quick-information list keeps the copies of the
/// conditions' precursor lists; with them, analysis.kvf_xtr's rows do.
KvfAnalysisDescription ThreeCycles(bool sideFiles = false) {
    KvfAnalysisDescription d = SmallAnalysis();
    KvfSpectrumDescription ms1 = d.spectra[0];
    ms1.lines = KvfLinesDescription{1,
                                    {PositionOf(445.25), PositionOf(500.1234), PositionOf(500.2345),
                                     PositionOf(500.25), PositionOf(500.75), PositionOf(600.5)},
                                    {15.0, 25.0, 35.0, 70.0, 40.0, 55.0}};
    const KvfSpectrumDescription ms2 = d.spectra[1];
    d.spectra.clear();
    for (uint32_t s = 0; s < 9; ++s) {
        KvfSpectrumDescription spectrum = s % 3 == 0 ? ms1 : ms2;
        spectrum.retentionTicks = 1000u * (s + 1);
        if (s % 3 == 2) spectrum.precursors = {500.75f};
        d.spectra.push_back(spectrum);
    }
    d.withIndex = sideFiles;
    d.withTable = sideFiles;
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

/// The first sub-record of `type` in the region of spectrum `s`'s condition.
uint64_t ConditionSubRecord(const KvfAnalysisImage& image, std::size_t s, uint16_t type) {
    const uint64_t condition = image.spectra.at(s).condition;
    uint32_t size = 0;
    std::memcpy(&size, image.analysis.data() + condition, 4);
    for (uint64_t at = condition + 40; at + 8 <= condition + size;) {
        uint32_t length = 0;
        std::memcpy(&length, image.analysis.data() + at, 4);
        if (U16At(image, at + 4) == type) return at;
        if (length < 8) break;
        at += length;
    }
    ADD_FAILURE() << "no record " << type << " in spectrum " << s + 1;
    return 0;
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

    // One entry length or one word of the head of the quick-information list damaged: the
    // entries laid out as written decide where each begins, never the lengths alone, and the
    // damaged word is named.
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
        // The list's size 0x148 -> 0x48, or its type word 0xbfa00008 -> 0xbf800008: its three
        // entries laid out as written run to the spectrum table behind it (and fill its size).
        {
            const uint64_t head = clean.quickInfoList;
            uint32_t size = 0;
            std::memcpy(&size, clean.analysis.data() + head, 4);
            EXPECT_EQ(clean.spectrumTable, head + size);
            KvfAnalysisImage image = clean;
            image.analysis[head + 1] ^= 0x01;
            rows.push_back(KvfWarnedRow(
                "kvf-copies-list-size.d", image, {},
                {kvf + "quick-information list at " + hex(head) + ": its size " + hex(size ^ 0x100u) +
                 " contradicts its 3 entries, which are laid out as written up to the "
                 "spectrum table at " +
                 hex(head + size) + "; it is read as " + hex(size) + " bytes long"},
                {scans}, "Sample.mzXML"));
            image = clean;
            image.analysis[head + 6] ^= 0x20;
            rows.push_back(
                KvfWarnedRow("kvf-copies-list-type.d", image, {},
                             {kvf + "quick-information list at " + hex(head) +
                              ": its type word 0xbf800008 is not a quick-information list's, but the "
                              "directory names it one "
                              "and its 3 entries are laid out as a list's are written up to its size " +
                              hex(size) + "; it is read as one"},
                             {scans}, "Sample.mzXML"));
        }
        return rows;
    }

    // One word of spectrum 2's condition or of its quick-information copy damaged: the copy
    // settles what it can, the contradiction is told with both values, and what is taken is
    // what every reading of the condition gives.
    std::vector<FaultCase> ConditionCopyCases() {
        std::vector<FaultCase> rows;
        const std::string kvf = "analysis.kvf: ";
        const KvfAnalysisImage clean = CopiesImage();
        const std::string scans = CleanScans("kvf-copies-clean.d", clean);
        EXPECT_NE(scans.find(">111.12500000</precursorMz>"), std::string::npos) << scans;
        const uint64_t condition = clean.spectra[1].condition;
        const uint64_t list = ConditionSubRecord(clean, 1, 0x0005);
        const auto damaged =
            [&](const std::string& name, const std::function<void(KvfAnalysisImage&)>& damage,
                const std::vector<std::string>& warnings, const std::vector<std::string>& holds) {
                KvfAnalysisImage image = clean;
                damage(image);
                rows.push_back(KvfWarnedRow(name, image, {}, warnings, holds, "Sample.mzXML"));
                rows.back().notInErr = {"spectra written"};
            };
        // The precursor list's count 1 -> 0, or its value offset 16 -> 0: its size holds one
        // value, which its quick information's copy confirms; spectrum 2 stays an MS2 of 111.125.
        const std::string byItsSize = kvf + "precursor list of spectrum 2 at " + hex(list) +
                                      ": its counts and offsets do not lay out its size 0x14 as a precursor "
                                      "list's are written; its size and its quick information's copy agree "
                                      "on 1 value, 111.125: it is read";
        damaged("kvf-copies-precursor-count.d", [&](KvfAnalysisImage& i) { i.analysis[list + 12] = 0; },
                {byItsSize}, {scans});
        damaged("kvf-copies-precursor-offset.d",
                [&](KvfAnalysisImage& i) { PatchU32(i.analysis, list + 8, 0); }, {byItsSize}, {scans});
        // The precursor list's count 1 -> 3, or its value offset 16 -> 0x30: its values would lie
        // past its end, and its size agrees with the other word on one value behind its header;
        // spectrum 2 is not lost.
        damaged("kvf-copies-precursor-count-past.d", [&](KvfAnalysisImage& i) { i.analysis[list + 12] = 3; },
                {kvf + "precursor list of spectrum 2 at " + hex(list) +
                 ": its count 3 contradicts its value offset 0x10 and its size 0x14, which hold 1 value; it "
                 "is read"},
                {scans});
        damaged(
            "kvf-copies-precursor-offset-past.d", [&](KvfAnalysisImage& i) { i.analysis[list + 8] = 0x30; },
            {kvf + "precursor list of spectrum 2 at " + hex(list) +
             ": its value offset 0x30 contradicts its count 1 and its size 0x14, which put its 1 value right "
             "behind its header; it is read"},
            {scans});
        // One word of the condition's head against its sub-records, which run from behind its head
        // to its profile record: its size 0x7c -> 0x5c (which ends neatly before its last table,
        // the collision energy's) or -> 0x107c (past the file), its type word, its region offset.
        {
            const uint64_t profile = clean.spectra[1].scan;
            const std::string at = kvf + "spectrum condition of spectrum 2 at " + hex(condition) + ": ";
            damaged(
                "kvf-copies-condition-size-short.d",
                [&](KvfAnalysisImage& i) { i.analysis[condition] ^= 0x20; },
                {at +
                 "its size 0x5c contradicts its sub-records, which run from behind its head up to the record "
                 "at " +
                 hex(profile) + "; it is read as 0x7c bytes long"},
                {scans});
            damaged("kvf-copies-condition-size-long.d",
                    [&](KvfAnalysisImage& i) { i.analysis[condition + 1] ^= 0x10; },
                    {at +
                     "its size 0x107c contradicts its sub-records, which run from behind its head up to the "
                     "record at " +
                     hex(profile) + "; it is read as 0x7c bytes long"},
                    {scans});
            damaged(
                "kvf-copies-condition-type.d",
                [&](KvfAnalysisImage& i) { i.analysis[condition + 5] ^= 0x01; },
                {at +
                 "its type word 0xbfa02102 is not a spectrum condition's, but the spectrum table lists it as "
                 "one and its sub-records, which run from behind its head up to the record at " +
                 hex(profile) + ", fill its size; it is read as one"},
                {scans});
            damaged(
                "kvf-copies-condition-region.d",
                [&](KvfAnalysisImage& i) { i.analysis[condition + 8] ^= 0x01; },
                {at +
                 "its region offset 0x29 contradicts its sub-records, which run from behind its head up to "
                 "the record at " +
                 hex(profile) + "; they are read from there"},
                {scans});
        }
        // A sub-record's size in the condition: the calibration block's 0x20 -> 0x60 (the precursor
        // list and the double table behind it are laid out as written from 0x20 on), and the
        // last table's 0x20 -> 0x24 (past the condition, which the profile record follows).
        {
            const uint64_t calibration = ConditionSubRecord(clean, 1, 0x0006);
            const uint64_t table = ConditionSubRecord(clean, 1, 0x0012);
            const std::string at = kvf + "spectrum condition of spectrum 2 at " + hex(condition) + ": ";
            damaged("kvf-copies-calibration-size.d",
                    [&](KvfAnalysisImage& i) { i.analysis[calibration] ^= 0x40; },
                    {at + "its sub-record at " + hex(calibration) +
                     " of size 0x60 contradicts the sub-records behind it, which begin at " +
                     hex(calibration + 0x20) + " and run up to the record at " + hex(clean.spectra[1].scan) +
                     "; it is read as 0x20 bytes long"},
                    {scans});
            damaged("kvf-copies-table-size.d", [&](KvfAnalysisImage& i) { i.analysis[table] ^= 0x04; },
                    {at + "its sub-record at " + hex(table) + " of size 0x24 contradicts the record at " +
                     hex(clean.spectra[1].scan) + ", which follows it; it is read as 0x20 bytes long"},
                    {scans});
        }
        // The condition's polarity code 0 -> 2 (or 4): no polarity, the copy's "+" is taken and
        // written, also when the condition is read again for the export.
        for (const uint8_t code : {2, 4}) {
            damaged("kvf-copies-polarity-" + std::to_string(code) + ".d",
                    [&](KvfAnalysisImage& i) { i.analysis[condition + 32] = code; },
                    {kvf +
                     "the polarity code 0 of spectrum 2 in its quick information contradicts its spectrum "
                     "condition's " +
                     std::to_string(code) +
                     "; the condition's names no polarity, the quick information's is taken"},
                    {scans});
        }
        // The condition's own number 2 -> 0 or 2 -> 3: its place in the spectrum table, its quick
        // information and its profile and line records say 2.
        for (const uint32_t number : {0u, 3u}) {
            damaged("kvf-copies-number-" + std::to_string(number) + ".d",
                    [&](KvfAnalysisImage& i) { PatchU32(i.analysis, condition + 16, number); },
                    {kvf + "spectrum condition of spectrum 2 at " + hex(condition) +
                     ": its spectrum number " + std::to_string(number) +
                     " contradicts the 2 that 4 words give it (its place in the spectrum table, its quick "
                     "information's copy, the numbers its data records keep); it is read as 2"},
                    {scans});
        }
        // The entry's blob offset set onto its array offset (0x40 -> 0x3c): the count and the
        // array offset agree on the precursor, and spectrum 3 stays beside spectrum 2, not inside
        // it (its precursor intensity -1.0).
        {
            const uint64_t entry = EntryAt(clean, 1);
            damaged("kvf-copies-blob-offset.d",
                    [&](KvfAnalysisImage& i) { PatchU16(i.analysis, entry + 4, 0x3c); },
                    {kvf + "quick-information entry of spectrum 2 at " + hex(entry) +
                     ": its blob offset 0x3c contradicts its array offset 0x3c and its precursor count 1, "
                     "which put "
                     "1 value there; it is read, its blob behind it"},
                    {scans});
        }
        // The sign of the precursor m/z in the condition: no m/z, the copy's is taken; in the copy:
        // the condition's is kept; both told.
        damaged("kvf-copies-precursor-sign.d",
                [&](KvfAnalysisImage& i) { i.analysis[list + 16 + 3] ^= 0x80; },
                {kvf +
                 "the precursor m/z 111.125 of spectrum 2 in its quick information contradicts its spectrum "
                 "condition's -111.125; the condition's is no m/z, the quick information's is taken"},
                {scans});
        damaged("kvf-copies-copy-sign.d",
                [&](KvfAnalysisImage& i) { i.analysis[EntryAt(clean, 1) + 60 + 3] ^= 0x80; },
                {kvf +
                 "the precursor m/z -111.125 of spectrum 2 in its quick information contradicts its spectrum "
                 "condition's 111.125; the condition's is kept"},
                {scans});
        // One bit of the condition's calibration constant 100 (-> 68): the two copies tie, the
        // condition's gives the m/z values, and the contradiction is told.
        {
            const uint64_t constant = ConditionSubRecord(clean, 1, 0x0006) + 12 + 4;
            damaged("kvf-copies-calibration.d",
                    [&](KvfAnalysisImage& i) { i.analysis[constant + 6] ^= 0x08; },
                    {kvf +
                     "the calibration constant 100 (byte 0x4 of the stored calibration) of spectrum 2 in its "
                     "quick information contradicts its spectrum condition's 68; the condition's is kept"},
                    {"lowMz=\"70.00000000\""});
        }
        // The sign bit of that constant (-> -100): by the condition's the first point has no m/z,
        // by the copy's it has; the copy's is taken and scan 2 keeps its m/z values.
        {
            const uint64_t constant = ConditionSubRecord(clean, 1, 0x0006) + 12 + 4;
            damaged(
                "kvf-copies-calibration-sign.d",
                [&](KvfAnalysisImage& i) { i.analysis[constant + 7] ^= 0x80; },
                {kvf +
                 "the calibration constant 100 (byte 0x4 of the stored calibration) of spectrum 2 in its "
                 "quick information contradicts its spectrum condition's -100; by the condition's the first "
                 "point is at m/z -100, which no m/z can be; the quick information's is taken"},
                {scans});
        }
        // The sign bit in both copies: they agree on a value no m/z can be, which is withheld (the
        // writer then leaves the precursor out and says so), never written.
        {
            KvfAnalysisImage image = clean;
            image.analysis[list + 16 + 3] ^= 0x80;
            image.analysis[EntryAt(clean, 1) + 60 + 3] ^= 0x80;
            rows.push_back(KvfWarnedRow(
                "kvf-copies-precursor-sign-both.d", image, {},
                {kvf + "the precursor m/z -111.125 of spectrum 2, in its spectrum condition and its quick "
                       "information alike, is no m/z; it is withheld",
                 "spectrum 2: its precursor m/z NaN is not a finite number; the precursor is left out"},
                {"<scan num=\"2\" centroided=\"1\" retentionTime=\"PT2.00000000S\" polarity=\"+\" "
                 "msLevel=\"2\""},
                "Sample.mzXML"));
            rows.back().notInErr = {"precursorMz", "-111.125000"};
        }
        // A quick information that keeps no precursor lists at all, and spectrum 2's precursor m/z
        // -111.125 (the sign bit of 111.125): no copy settles it, and it is withheld, never
        // written; spectrum 3's 115.375 is written.
        {
            KvfAnalysisDescription d = CopiesAnalysis();
            for (KvfSpectrumDescription& spectrum : d.spectra) spectrum.precursors.clear();
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            image.index.clear();
            image.table.clear();
            const auto precursor = [&](std::size_t s, float mz) {
                uint32_t bits = 0;
                std::memcpy(&bits, &mz, sizeof bits);
                PatchU32(image.analysis, ConditionSubRecord(image, s, 0x0005) + 16, bits);
            };
            precursor(1, -111.125f);
            precursor(2, 115.375f);
            rows.push_back(KvfWarnedRow(
                "kvf-copies-precursor-sign-no-copy.d", image, {},
                {kvf +
                     "the precursor m/z -111.125 of spectrum 2 in its spectrum condition, of which its quick "
                     "information keeps no copy, is no m/z; it is withheld",
                 "spectrum 2: its precursor m/z NaN is not a finite number; the precursor is left out"},
                {"<scan num=\"2\" centroided=\"1\" retentionTime=\"PT2.00000000S\" polarity=\"+\" "
                 "msLevel=\"2\"",
                 ">115.37500000</precursorMz>"},
                "Sample.mzXML"));
        }
        // Spectrum 3 an MS3 of 111.125 and 115.375, nested in spectrum 2, an MS1 closing the
        // history: one bit of a precursor m/z in the quick information of either (111.125 ->
        // 111.125008) leaves spectrum 3 in its place: the condition's list is kept, and the
        // histories are built from the lists kept. By the quick information's copy spectrum 3 has
        // no parent: the two copies do not lead it to the same one, so it nests in no scan and its
        // precursor intensity is -1.0, while spectrum 2, led to its MS1 by both, nests as before.
        {
            KvfAnalysisDescription d = CopiesAnalysis();
            d.spectra[2].msLevel = 3;
            d.spectra[2].precursors = {111.125f, 115.375f};
            d.spectra.push_back(d.spectra[0]);
            d.spectra.back().retentionTicks = 30000;
            KvfAnalysisImage ms3 = BuildKvfAnalysis(d);
            ms3.index.clear();
            ms3.table.clear();
            const std::string nested = CleanScans("kvf-copies-ms3-clean.d", ms3);
            EXPECT_NE(nested.find("<precursorMz precursorIntensity=\"114\">115.37500000"), std::string::npos)
                << nested;
            const std::vector<std::string> apart = {"</peaks>\r\n<scan num=\"2\" ",
                                                    "<precursorMz precursorIntensity=\"13\">111.12500000",
                                                    "</peaks>\r\n</scan>\r\n</scan>\r\n<scan num=\"3\" ",
                                                    "<precursorMz precursorIntensity=\"-1.0\">115.37500000"};
            for (const std::size_t s : {std::size_t{1}, std::size_t{2}}) {
                KvfAnalysisImage image = ms3;
                image.analysis[EntryAt(ms3, s) + 60] ^= 0x01;
                rows.push_back(KvfWarnedRow(
                    "kvf-copies-ms3-copy-bit-" + std::to_string(s + 1) + ".d", image, {},
                    {kvf + "the precursor m/z 111.12500762939453 of spectrum " + std::to_string(s + 1) +
                     " in its quick information contradicts its spectrum condition's 111.125; neither is "
                     "confirmed, the condition's is kept"},
                    apart, "Sample.mzXML"));
                rows.back().notInErr = {"spectra written"};
            }
            // The same bit in the condition's copy: no list of another spectrum decides; the
            // condition's is written, and by it spectrum 3 has no parent (its precursor intensity
            // -1.0).
            for (const std::size_t s : {std::size_t{1}, std::size_t{2}}) {
                KvfAnalysisImage image = ms3;
                image.analysis[ConditionSubRecord(ms3, s, 0x0005) + 16] ^= 0x01;
                std::vector<std::string> holds = {"<precursorMz precursorIntensity=\"-1.0\">115.37500000"};
                if (s == 1) holds.push_back(">111.12500763</precursorMz>");
                rows.push_back(KvfWarnedRow(
                    "kvf-copies-ms3-condition-bit-" + std::to_string(s + 1) + ".d", image, {},
                    {kvf + "the precursor m/z 111.125 of spectrum " + std::to_string(s + 1) +
                     " in its quick information contradicts its spectrum condition's 111.12500762939453; "
                     "neither is confirmed, the condition's is kept"},
                    holds, "Sample.mzXML"));
                rows.back().notInErr = {"spectra written"};
            }
        }
        // A precursor m/z of 3.3e-37, written as 0.00000000: no m/z either.
        damaged("kvf-copies-precursor-tiny.d",
                [&](KvfAnalysisImage& i) { i.analysis[list + 16 + 3] ^= 0x40; },
                {kvf +
                 "the precursor m/z 111.125 of spectrum 2 in its quick information contradicts its spectrum "
                 "condition's 3.2656702433781675e-37; the condition's is no m/z, the quick information's is "
                 "taken"},
                {scans});
        return rows;
    }

    // The three spectra with the quick-information list copied to the file's end, the directory
    // naming the copy: the spectrum table ends where the list begins, the list at the file's end.
    // The size of either, damaged so that it cannot be read as it stands (below its head, or past
    // the file), is given by its own counts laid out as written up to that boundary: told with
    // both sizes, and every spectrum converted as before.
    std::vector<FaultCase> LastRecordSizeCases() {
        std::vector<FaultCase> rows;
        KvfAnalysisImage clean = CopiesImage();
        uint32_t listSize = 0, tableSize = 0;
        std::memcpy(&listSize, clean.analysis.data() + clean.quickInfoList, 4);
        std::memcpy(&tableSize, clean.analysis.data() + clean.spectrumTable, 4);
        EXPECT_EQ(clean.spectrumTable + tableSize, clean.analysis.size());
        const uint64_t list = clean.analysis.size();
        const auto from = clean.analysis.begin() + static_cast<std::ptrdiff_t>(clean.quickInfoList);
        const std::vector<uint8_t> record(from, from + listSize);
        clean.analysis.insert(clean.analysis.end(), record.begin(), record.end());
        PatchU64(clean.analysis, 20, list);
        clean.quickInfoList = list;
        const uint64_t end = clean.analysis.size();
        const std::string scans = CleanScans("kvf-copies-list-last-clean.d", clean);
        EXPECT_NE(scans.find("<scan num=\"3\""), std::string::npos) << scans;
        const std::string kvf = "analysis.kvf: ";
        const auto listRow = [&](uint32_t size, const std::string& name) {
            KvfAnalysisImage image = clean;
            PatchU32(image.analysis, list, size);
            rows.push_back(
                KvfWarnedRow(name + hex(size) + ".d", image, {},
                             {kvf + "quick-information list at " + hex(list) + ": its size " + hex(size) +
                              " contradicts its 3 entries, which are laid out as written up to "
                              "the file's end at " +
                              hex(end) + "; it is read as " + hex(listSize) + " bytes long"},
                             {scans}, "Sample.mzXML"));
        };
        const auto tableRow = [&](uint32_t size, const std::string& name) {
            KvfAnalysisImage image = clean;
            PatchU32(image.analysis, clean.spectrumTable, size);
            rows.push_back(KvfWarnedRow(
                name + hex(size) + ".d", image, {},
                {kvf + "spectrum table at " + hex(clean.spectrumTable) + ": its size " + hex(size) +
                 " contradicts its lists, which are laid out as written by their counts up to the "
                 "quick-information list at " +
                 hex(list) + "; it is read as " + hex(tableSize) + " bytes long"},
                {scans}, "Sample.mzXML"));
        };
        for (const uint32_t size : {0u, 1u, 0x7fffffffu, 0xffffffffu, 0xf0000000u}) {
            listRow(size, "kvf-copies-list-last-size-");
            tableRow(size, "kvf-copies-table-size-");
        }
        // Sizes that can be read as they stand but end short of, or past, the boundary their own
        // counts reach exactly: no record as written ends short of its own entries or overlaps the
        // record behind it, so the size is the damaged word.
        for (const uint32_t size : {listSize - 1, listSize / 2})
            listRow(size, "kvf-copies-list-last-readable-size-");
        for (const uint32_t size : {tableSize - 12, tableSize + 12})
            tableRow(size, "kvf-copies-table-readable-size-");
        return rows;
    }
};

TEST_P(KvfCopyFaultFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using KvfCopyFamily = FaultFamily<KvfCopyFaultFamily>;

INSTANTIATE_TEST_SUITE_P(
    Table, KvfCopyFaultFamily,
    ::testing::Values(KvfCopyFamily{"EntryLength", &KvfCopyFaultFamily::EntryLengthCases},
                      KvfCopyFamily{"ConditionCopy", &KvfCopyFaultFamily::ConditionCopyCases},
                      KvfCopyFamily{"LastRecordSize", &KvfCopyFaultFamily::LastRecordSizeCases}),
    FaultFamilyName<KvfCopyFaultFamily>);

// A precursor m/z that a spectrum's condition and its quick information give as two m/z values:
// neither copy is confirmed, and no count of the lists of other spectra decides between them.
// The condition's is written, and the contradiction is told once.
class KvfPrecursorCopies : public UserFaults {
public:
    /// One precursor m/z set in one copy of a spectrum's list (0-based spectrum).
    struct Patch {
        std::size_t spectrum;
        bool condition;  ///< the condition's copy; else the quick information's
        float mz;
    };
    struct Row {
        std::string name;
        std::vector<Patch> patches;
        std::vector<std::string> told;  ///< each exactly once on standard error
        /// By scan number, a text its own scan element holds.
        std::vector<std::pair<int, std::string>> scanHolds;
    };

    static void Apply(KvfAnalysisImage& image, const Patch& patch) {
        const uint64_t at = patch.condition ? ConditionSubRecord(image, patch.spectrum, 0x0005) + 16
                                            : EntryAt(image, patch.spectrum) + 60;
        uint32_t bits = 0;
        std::memcpy(&bits, &patch.mz, sizeof bits);
        PatchU32(image.analysis, at, bits);
    }

    /// The text of scan `num` up to the next scan element that opens or closes.
    static std::string ScanText(const std::string& scans, int num) {
        const std::size_t from = scans.find("<scan num=\"" + std::to_string(num) + "\"");
        if (from == std::string::npos) return std::string();
        const std::size_t to = std::min(scans.find("<scan ", from + 1), scans.find("</scan>", from));
        return scans.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }

    static std::string Told(std::size_t spectrum, const std::string& copy, const std::string& own) {
        return "analysis.kvf: the precursor m/z " + copy + " of spectrum " + std::to_string(spectrum) +
               " in its quick information contradicts its spectrum condition's " + own +
               "; neither is confirmed, the condition's is kept";
    }

    static std::size_t Occurrences(const std::string& text, const std::string& word) {
        std::size_t n = 0;
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
        return n;
    }
};

TEST_F(KvfPrecursorCopies, TheConditionsValueIsWrittenAndNoOtherSpectrumDecides) {
    const KvfAnalysisImage clean = BuildKvfAnalysis(ThreeCycles());
    const fs::path cleanFolder = WriteKvf("three-cycles-clean.d", clean);
    const ProgramRun cleanRun = Run({"convert", cleanFolder.string()});
    ASSERT_EQ(cleanRun.exitCode, 0) << cleanRun.err;
    const std::string cleanScans = ScansOf(cleanFolder / "Sample.mzXML");
    const std::vector<Row> rows = {
        // Spectrum 5's copy 500.25 -> 500.75 (one bit), as three other spectra list it: both lead
        // it to its MS1, and it is written as undamaged.
        {"copy-bit", {{4, false, 500.75f}}, {Told(5, "500.75", "500.25")}, {}},
        // The same bit in the condition: its 500.75 is written, nested in its MS1 with the
        // MS1's line at 500.75.
        {"condition-bit",
         {{4, true, 500.75f}},
         {Told(5, "500.25", "500.75")},
         {{5, "<precursorMz precursorIntensity=\"40\">500.75000000</precursorMz>"}}},
        // Two conditions against one copy shared by both, 500.0: each condition's is written.
        {"two-conditions-one-copy",
         {{1, true, 500.1234f}, {1, false, 500.0f}, {4, true, 500.2345f}, {4, false, 500.0f}},
         {Told(2, "500", "500.1234130859375"), Told(5, "500", "500.2344970703125")},
         {{2, "<precursorMz precursorIntensity=\"25\">500.12341309</precursorMz>"},
          {5, "<precursorMz precursorIntensity=\"35\">500.23449707</precursorMz>"}}},
        // 445.25 against 600.5, which both copies of two MS2 spectra of another cycle list.
        {"two-others-list-the-copy",
         {{1, true, 445.25f},
          {1, false, 600.5f},
          {4, true, 600.5f},
          {4, false, 600.5f},
          {5, true, 600.5f},
          {5, false, 600.5f}},
         {Told(2, "600.5", "445.25")},
         {{2, "<precursorMz precursorIntensity=\"15\">445.25000000</precursorMz>"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KvfAnalysisImage image = clean;
        for (const Patch& patch : row.patches) Apply(image, patch);
        const fs::path folder = WriteKvf("three-cycles-" + row.name + ".d", image);
        const ProgramRun run = Run({"convert", folder.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const std::string& text : row.told) EXPECT_EQ(Occurrences(run.err, text), 1u) << run.err;
        const std::string scans = ScansOf(folder / "Sample.mzXML");
        if (row.scanHolds.empty()) {
            EXPECT_EQ(scans, cleanScans);
        }
        for (const auto& [num, text] : row.scanHolds)
            EXPECT_NE(ScanText(scans, num).find(text), std::string::npos) << num << ": " << text << "\n"
                                                                          << scans;
    }
}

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
    write("kvf-copies-three-cycles.d", BuildKvfAnalysis(ThreeCycles()));
    write("kvf-copies-three-cycles-side-files.d", BuildKvfAnalysis(ThreeCycles(true)));
}

}  // namespace
}  // namespace test
}  // namespace lumivane
