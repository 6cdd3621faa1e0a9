// The user-run fault table's rows of opening a KVF analysis: an analysis.kvf or side file cut
// short, and the time-stamp base and retention times a damaged word would put beyond reason.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/app/user_run_support.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/kvf_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

// Three spectra with profile and line data at 1, 2 and 3 s (base 100 us, 10000 ticks apart), the
// two last with a precursor.
KvfAnalysisDescription ThreeSpectra() {
    KvfAnalysisDescription d;
    d.calibrationBlob = LinearCalibrationBlob(100.0, 0.5);
    d.sampleName = "Sample One";
    for (uint32_t s = 0; s < 3; ++s) {
        KvfSpectrumDescription spectrum;
        spectrum.retentionTicks = 10000u * (s + 1);
        spectrum.profile = KvfProfileDescription{9, {}, {}};
        for (uint32_t i = 0; i < 40; ++i) spectrum.profile->values.push_back(1.0 + i + 100.0 * s);
        KvfLinesDescription lines{1, {}, {}};
        for (uint32_t i = 0; i < 11; ++i) {
            lines.positions.push_back(4.0 + 3.0 * i);
            lines.intensities.push_back(10.0 + i + 100.0 * s);
        }
        spectrum.lines = lines;
        if (s != 0) {
            spectrum.msLevel = 2;
            spectrum.precursors = {s == 1 ? 500.25f : 300.5f};
        }
        d.spectra.push_back(spectrum);
    }
    return d;
}

// An analysis being acquired: analysis.kvf holds no spectrum table or quick-information list of
// its own, the index and analysis.kvf_xtr list the spectra; the spectrum conditions record the
// kinds of data written, as a writer stamps them.
KvfAnalysisDescription Acquiring(KvfAnalysisDescription d) {
    d.conditionDataKinds = true;
    d.withIndex = true;
    d.withTable = true;
    d.withSpectrumTable = false;
    d.withQuickInfoList = false;
    return d;
}

// A finished analysis with both side files beside its own lists, as an acquisition leaves it.
KvfAnalysisDescription Finished(KvfAnalysisDescription d) {
    d.withIndex = true;
    d.withTable = true;
    return d;
}

[[maybe_unused]] uint16_t U16At(const std::vector<uint8_t>& bytes, uint64_t at) {
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

[[maybe_unused]] uint32_t U32At(const std::vector<uint8_t>& bytes, uint64_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Where each checksummed frame of a side file begins, the file-end record left out: the frames
// lie back to back from the file's start, each start record {12, identifier, length}.
std::vector<uint64_t> FrameStarts(const std::vector<uint8_t>& file) {
    std::vector<uint64_t> starts;
    for (uint64_t at = 0; at + 12 <= file.size() && U32At(file, at + 4) == 0xBFA05001u;) {
        starts.push_back(at);
        at += U32At(file, at + 8);
    }
    return starts;
}

// The frame of `starts` in which a cut at `end` lies.
std::size_t FrameAt(const std::vector<uint64_t>& starts, uint64_t end) {
    std::size_t frame = 0;
    while (frame + 1 < starts.size() && starts[frame + 1] < end) ++frame;
    return frame;
}

// Side-file frames in front of the first index entry or table row: the side-file header, the
// library header and the index or table head.
constexpr std::size_t kHeadFrames = 3;

class KvfOpenFaultFamily : public UserFaults,
                           public ::testing::WithParamInterface<FaultFamily<KvfOpenFaultFamily>> {
public:
    /// A failure of the conversion of `folder`: `reason` (after the file the failure names) on
    /// standard error and in the log, nothing written.
    static FaultCase FailedRow(const std::string& name, const fs::path& folder, const std::string& file,
                               const std::string& reason, int code) {
        FaultCase c;
        c.name = name;
        c.folder = folder;
        c.err = {failure(folder, file + ": " + reason, code)};
        c.log = {"Error ID:  " + std::to_string(code), "Reason: " + (folder / file).string() + ": " + reason};
        return c;
    }

    // Files cut short, as an interrupted copy leaves them: what is cut is named with where the
    // file ends, and a count of rows or spectra claims no more than the files still show.
    std::vector<FaultCase> KvfCutFileCases() {
        std::vector<FaultCase> rows;
        // Without analysis.kvf_idx the spectrum table is the only list of the records: a file
        // that ends inside it is refused, and the reason is the cut.
        {
            KvfAnalysisImage image = BuildKvfAnalysis(ThreeSpectra());
            EXPECT_TRUE(image.index.empty() && image.table.empty());
            const uint64_t end = image.analysis.size() - 16;
            EXPECT_TRUE(image.spectrumTable < end);
            image.analysis.resize(end);
            rows.push_back(FailedRow(
                "kvf-cut-in-table.d", WriteKvf("kvf-cut-in-table.d", image), "analysis.kvf",
                "cut short at " + hex(end) + ", inside its spectrum table at " + hex(image.spectrumTable) +
                    "; without analysis.kvf_idx its spectra cannot be found",
                100));
        }
        // The same file cut further in front: where it ends is named with the record it ends
        // in or before, as far as what is left shows the cut.
        {
            const KvfAnalysisImage image = BuildKvfAnalysis(ThreeSpectra());
            const std::string lost = "; without analysis.kvf_idx its spectra cannot be found";
            const std::string none = "; none of its records can be found";
            struct Cut {
                const char* name;
                uint64_t end;
                std::string reason;
            };
            const uint64_t table = image.spectrumTable;
            const std::vector<Cut> cuts = {
                {"kvf-cut-in-directory.d", 5, "cut short at 0x5, inside its directory at 0x0" + none},
                {"kvf-cut-behind-directory.d", 0x26, "cut short at 0x26, behind its directory" + none},
                {"kvf-cut-in-library-header.d", 0x40,
                 "cut short at 0x40, inside its library header at 0x24" + none},
                {"kvf-cut-before-table.d", image.metaHead + 100,
                 "cut short at " + hex(image.metaHead + 100) + ", before its spectrum table at " +
                     hex(table) + lost},
                {"kvf-cut-at-table.d", table,
                 "cut short at " + hex(table) + ", where its spectrum table should begin" + lost},
            };
            for (const Cut& cut : cuts) {
                KvfAnalysisImage copy = image;
                copy.analysis.resize(cut.end);
                rows.push_back(
                    FailedRow(cut.name, WriteKvf(cut.name, copy), "analysis.kvf", cut.reason, 100));
            }
        }
        // An analysis being acquired whose three files are each cut. Where the table holds rows
        // beyond the spectra the index lists, the index was cut short: the rows of
        // analysis.kvf_xtr read are told without a total, which neither the cut table nor the cut
        // index can give. Where the table ends first, analysis.kvf still holds the records of
        // spectra behind the index's last, more than one: no writer leaves that, and the index was
        // cut short too. The spectra the index lists behind the table's rows are read by their
        // spectrum conditions; spectrum 261, whose line entry the cut took, is counted without it.
        for (const uint64_t tablePercent : {89, 80}) {
            KvfAnalysisImage image = BuildKvfAnalysis(Acquiring(RepeatedSmallAnalysis(300)));
            image.analysis.resize(image.analysis.size() * 9 / 10);
            const uint64_t indexEnd = image.index.size() * 87 / 100;
            const uint64_t tableEnd = image.table.size() * tablePercent / 100;
            const std::vector<uint64_t> entries = FrameStarts(image.index);
            const std::vector<uint64_t> tableRows = FrameStarts(image.table);
            image.index.resize(indexEnd);
            image.table.resize(tableEnd);
            const std::size_t row = FrameAt(tableRows, tableEnd);
            const std::string read = std::to_string(row - kHeadFrames);
            const std::string name = "kvf-acquiring-cut-three-" + std::to_string(tablePercent) + ".d";
            const std::string tableCut = "analysis.kvf_xtr: cut short at " + hex(tableEnd) +
                                         ", inside the table row frame at " + hex(tableRows[row]) +
                                         "; the rows behind it are not read, " + read + " rows read";
            const std::string entry = hex(entries[FrameAt(entries, indexEnd)]);
            if (tablePercent == 89) {
                FaultCase c = WarnedRow(name, WriteKvf(name, image), {}, {tableCut});
                c.err.push_back("lumivane: " + c.folder.string() +
                                ": warning: analysis.kvf_idx: cut short at " + hex(indexEnd) +
                                ", inside the index entry frame at " + entry +
                                "; the entries behind it are not read");
                c.notInErr = {"being acquired"};
                c.written = {"Sample.mzXML"};
                rows.push_back(c);
                continue;
            }
            FaultCase c = WarnedRow(
                name, WriteKvf(name, image), {},
                {"analysis.kvf_idx: cut short at " + hex(indexEnd) + ", inside the index entry frame at " +
                     entry +
                     " (analysis.kvf holds records of more spectra behind the last record it lists); the "
                     "entries behind it are not read, the index lists 261 spectra; spectra listed only past "
                     "there are lost, their number cannot be known",
                 tableCut + "; spectra " + std::to_string(row - kHeadFrames + 1) +
                     " to 261, which the index lists, are read by their spectrum conditions",
                 "spectrum 261 announces line data but has none; it is left out",
                 "260 spectra written; how many the analysis holds cannot be known"});
            c.notInErr = {"being acquired"};
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"260\""}};
            rows.push_back(c);
        }
        // A finished analysis copied while it was acquired, its three files each cut at 90 %: the
        // quick-information list at the end of analysis.kvf is cut away, so the rows of
        // analysis.kvf_xtr read are what is left of the quick information; the spectrum the index
        // lists behind them is read by its spectrum condition (its line entry is cut away with the
        // index's end), and with no whole list left, how many the analysis holds cannot be known.
        {
            KvfAnalysisImage image = BuildKvfAnalysis(Finished(RepeatedSmallAnalysis(250)));
            const std::vector<uint64_t> tableRows = FrameStarts(image.table);
            const std::vector<uint64_t> entries = FrameStarts(image.index);
            image.analysis.resize(image.analysis.size() * 9 / 10);
            const uint64_t indexEnd = image.index.size() * 9 / 10;
            image.index.resize(indexEnd);
            const uint64_t tableEnd = image.table.size() * 9 / 10;
            image.table.resize(tableEnd);
            // The cut lies inside the list, which the spectrum table follows.
            EXPECT_LT(image.quickInfoList, image.analysis.size());
            EXPECT_LT(image.analysis.size(), image.spectrumTable);
            const std::size_t row = FrameAt(tableRows, tableEnd);
            const std::string read = std::to_string(row - kHeadFrames);
            EXPECT_EQ(read, "224");
            FaultCase c = WarnedRow(
                "kvf-finished-cut-three.d", WriteKvf("kvf-finished-cut-three.d", image), {},
                {"analysis.kvf_idx: cut short at " + hex(indexEnd) + ", inside the index entry frame at " +
                     hex(entries[FrameAt(entries, indexEnd)]) +
                     "; the entries behind it are not read, the index lists 225 spectra; spectra listed only "
                     "past there are lost, their number cannot be known",
                 "analysis.kvf_xtr: cut short at " + hex(tableEnd) + ", inside the table row frame at " +
                     hex(tableRows[row]) +
                     "; the rows behind it are not read, 224 rows read; spectrum 225, which the index lists, "
                     "is read by its spectrum condition",
                 "224 spectra written; how many the analysis holds cannot be known"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"224\""}, {"Sample.mzXML", "<scan num=\"224\""}};
            c.notInErr = {"reading incomplete", " of 225"};
            rows.push_back(c);
        }
        // A finished analysis whose analysis.kvf_xtr is cut inside its second row, its index whole,
        // and analysis.kvf cut where its spectrum table begins: its quick-information list ends at
        // the file's end and is whole, and is read in place of the cut table, nothing lost. Cut one
        // byte further in front, the list is cut away: the table's one row read is what is left of
        // the quick information, and the two spectra the index lists behind it are read by their
        // spectrum conditions.
        for (const uint64_t short_ : {0, 1}) {
            KvfAnalysisImage image = BuildKvfAnalysis(Finished(ThreeSpectra()));
            const std::vector<uint64_t> tableRows = FrameStarts(image.table);
            const uint64_t tableEnd = tableRows.at(kHeadFrames + 1) + 30;
            image.table.resize(tableEnd);
            image.analysis.resize(image.spectrumTable - short_);
            const std::string name =
                short_ == 0 ? "kvf-finished-cut-at-list-end.d" : "kvf-finished-cut-in-list.d";
            const std::string cut = "analysis.kvf_xtr: cut short at " + hex(tableEnd) +
                                    ", inside the table row frame at " + hex(tableRows[kHeadFrames + 1]) +
                                    "; the rows behind it are not read";
            FaultCase c =
                short_ == 0
                    ? WarnedRow(
                          name, WriteKvf(name, image), {},
                          {cut + "; analysis.kvf's own quick-information list is read instead, nothing lost"})
                    : WarnedRow(
                          name, WriteKvf(name, image), {},
                          {cut + ", 1 row read; spectra 2 to 3, which the index lists, are read by their "
                                 "spectrum conditions"});
            c.written = {"Sample One.mzXML"};
            c.writtenHolds = {{"Sample One.mzXML", "scanCount=\"3\""}};
            c.notInErr = {"spectra written"};
            if (short_ != 0) c.notInErr.push_back("lost");
            rows.push_back(c);
        }
        // analysis.kvf_xtr cut inside its second row, or inside its library header frame, the index
        // whole: the cut table is named, and the spectra the index lists without a row are read by
        // their spectrum conditions, each under its own number.
        {
            KvfAnalysisImage image = BuildKvfAnalysis(Acquiring(ThreeSpectra()));
            const std::vector<uint64_t> tableRows = FrameStarts(image.table);
            const uint64_t end = tableRows.at(kHeadFrames + 1) + 30;
            image.table.resize(end);
            FaultCase c =
                WarnedRow("kvf-acquiring-xtr-cut.d", WriteKvf("kvf-acquiring-xtr-cut.d", image), {},
                          {"analysis.kvf_xtr: cut short at " + hex(end) + ", inside the table row frame at " +
                           hex(tableRows[kHeadFrames + 1]) +
                           "; the rows behind it are not read, 1 row read; spectra 2 to 3, which the index "
                           "lists, are read by their spectrum conditions"});
            c.written = {"Sample One.mzXML"};
            c.writtenHolds = {{"Sample One.mzXML", "scanCount=\"3\""},
                              {"Sample One.mzXML", "<scan num=\"3\" centroided=\"1\" retentionTime=\"PT3."}};
            c.notInErr = {"lost", "spectra written"};
            rows.push_back(c);
        }
        {
            KvfAnalysisImage image = BuildKvfAnalysis(Acquiring(ThreeSpectra()));
            const uint64_t library = FrameStarts(image.table).at(1);
            image.table.resize(library + 12);
            FaultCase c = WarnedRow("kvf-acquiring-xtr-cut-header.d",
                                    WriteKvf("kvf-acquiring-xtr-cut-header.d", image), {},
                                    {"analysis.kvf_xtr: cut short at " + hex(library + 12) +
                                     ", inside the library header frame at " + hex(library) +
                                     "; the table is not read; the spectra the index lists are read by their "
                                     "spectrum conditions"});
            c.written = {"Sample One.mzXML"};
            c.writtenHolds = {{"Sample One.mzXML", "scanCount=\"3\""}};
            c.notInErr = {"lost", "spectra written"};
            rows.push_back(c);
        }
        // analysis.kvf_xtr of a finished analysis cut inside its head frame: told, and
        // analysis.kvf's own quick-information list read in its place.
        {
            KvfAnalysisDescription d = ThreeSpectra();
            d.withIndex = true;
            d.withTable = true;
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            const uint64_t head = FrameStarts(image.table).at(kHeadFrames - 1);
            image.table.resize(head + 20);
            FaultCase c =
                WarnedRow("kvf-finished-xtr-cut-head.d", WriteKvf("kvf-finished-xtr-cut-head.d", image), {},
                          {"analysis.kvf_xtr: cut short at " + hex(head + 20) +
                           ", inside the table head frame at " + hex(head) +
                           "; the rows behind it are not read; analysis.kvf's own quick-information "
                           "list is read instead, nothing lost"});
            c.written = {"Sample One.mzXML"};
            c.writtenHolds = {{"Sample One.mzXML", "scanCount=\"3\""}};
            rows.push_back(c);
        }
        // analysis.kvf_idx cut inside its head frame, in front of every entry: the cut index is
        // named. Being acquired, analysis.kvf lists nothing itself: no spectrum can be found.
        // Finished, its spectrum table gives every spectrum.
        for (const bool finished : {false, true}) {
            KvfAnalysisDescription d = ThreeSpectra();
            d = finished ? d : Acquiring(d);
            d.withIndex = true;
            d.withTable = true;
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            const uint64_t head = FrameStarts(image.index).at(kHeadFrames - 1);
            const uint64_t end = head + 20;
            image.index.resize(end);
            const std::string name =
                finished ? "kvf-finished-idx-cut-head.d" : "kvf-acquiring-idx-cut-head.d";
            const std::string cut =
                "cut short at " + hex(end) + ", inside the index head frame at " + hex(head);
            if (!finished) {
                rows.push_back(FailedRow(name, WriteKvf(name, image), "analysis.kvf_idx",
                                         cut + "; the index lists no spectrum", 133));
                continue;
            }
            FaultCase c = WarnedRow(name, WriteKvf(name, image), {},
                                    {"analysis.kvf_idx: " + cut +
                                     "; the entries behind it are not read; 3 of 3 spectra taken from "
                                     "analysis.kvf's spectrum table, none lost"});
            c.written = {"Sample One.mzXML"};
            c.writtenHolds = {{"Sample One.mzXML", "scanCount=\"3\""}};
            rows.push_back(c);
        }
        // The index ending where its head frame would begin: the head is waited for as an
        // acquisition would write it, and then the index is named, not the meta information;
        // a finished analysis.kvf lists its spectra itself.
        for (const bool finished : {false, true}) {
            KvfAnalysisDescription d = ThreeSpectra();
            d = finished ? d : Acquiring(d);
            d.withIndex = true;
            d.withTable = true;
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            const uint64_t head = FrameStarts(image.index).at(kHeadFrames - 1);
            image.index.resize(head);
            const std::string name = finished ? "kvf-finished-idx-no-head.d" : "kvf-acquiring-idx-no-head.d";
            const std::string ends = "ends at " + hex(head) + " without its file-end record";
            if (!finished) {
                rows.push_back(FailedRow(name, WriteKvf(name, image), "analysis.kvf_idx",
                                         ends + "; the index lists no analysis meta information", 144));
                continue;
            }
            FaultCase c = WarnedRow(name, WriteKvf(name, image), {},
                                    {"analysis.kvf_idx: " + ends +
                                     "; the entries behind it are not read; 3 of 3 spectra taken from "
                                     "analysis.kvf's spectrum table, none lost"});
            c.written = {"Sample One.mzXML"};
            c.writtenHolds = {{"Sample One.mzXML", "scanCount=\"3\""}};
            rows.push_back(c);
        }
        return rows;
    }

    // The time-stamp base and the retention times: a base is judged by what a damaged base does
    // to every time, a base of 0 gives no time, and a time neither of whose copies is within
    // reason is withheld.
    std::vector<FaultCase> KvfTimeCases() {
        std::vector<FaultCase> rows;
        const std::string kvf = "analysis.kvf: ";
        const auto silentRow = [&](const std::string& name, const KvfAnalysisImage& image,
                                   const std::vector<std::string>& holds) {
            FaultCase c;
            c.name = name;
            c.folder = WriteKvf(name, image);
            c.exitCode = 0;
            c.notInErr = {"warning"};
            c.written = {"Sample One.mzXML"};
            for (const std::string& text : holds) c.writtenHolds.push_back({"Sample One.mzXML", text});
            return c;
        };
        const auto timeOf = [](uint32_t scan, const std::string& seconds) {
            return "<scan num=\"" + std::to_string(scan) + "\" centroided=\"1\" retentionTime=\"PT" +
                   seconds + "S\"";
        };
        // An acquisition longer than a day, read while it is acquired: the meta information keeps
        // the only copy of the base, and its last spectrum at 90000 s is no sign of damage.
        {
            KvfAnalysisDescription d = Acquiring(ThreeSpectra());
            d.spectra[0].retentionTicks = 15000;
            d.spectra[1].retentionTicks = 20000;
            d.spectra[2].retentionTicks = 900000000;
            rows.push_back(
                silentRow("kvf-acquiring-longer-than-a-day.d", BuildKvfAnalysis(d),
                          {timeOf(1, "1.50000000"), timeOf(2, "2.00000000"), timeOf(3, "90000.00000000")}));
        }
        // One bit of that lone base (bit 22) puts the third spectrum beyond a day and the first
        // at 11.65 hours: a damaged base would put every spectrum beyond a day; as an acquisition
        // longer than a day, the times are the ones the base gives, none withheld.
        {
            KvfAnalysisImage image = BuildKvfAnalysis(Acquiring(ThreeSpectra()));
            image.analysis[image.metaHead + 32 + 2] ^= 0x40;  // 100 -> 4194404
            rows.push_back(silentRow(
                "kvf-acquiring-base-bit-22.d", image,
                {timeOf(1, "41944.04000000"), timeOf(2, "83888.08000000"), timeOf(3, "125832.12000000")}));
        }
        // One bit of a lone base of an acquisition of 20 days (bit 30) whose products wrap: the
        // last spectrum's at 1073.58 s, before those in front of it, whose time stamps are
        // earlier: the base is damaged, and every time it gives is withheld.
        {
            KvfAnalysisDescription d = Acquiring(ThreeSpectra());
            d.spectra[2].retentionTicks = (uint64_t{1} << 34) - 1599;  // x (100 + 2^30) = 2^64 + 1073581924
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            image.analysis[image.metaHead + 32 + 3] ^= 0x40;  // 100 -> 1073741924
            FaultCase c = KvfWarnedRow(
                "kvf-acquiring-base-wraps.d", image, {},
                {kvf + "the analysis meta information's time-stamp base 1073741924, of which "
                       "the analysis keeps no other copy, puts spectrum 3 at 1073.581924 s, "
                       "before the spectrum in front of it, whose time stamp is not later: "
                       "the base is damaged, and the retention times of spectra 1 to 3 are "
                       "withheld"},
                {"<scan num=\"1\" centroided=\"1\" polarity=", "<scan num=\"3\" centroided=\"1\" polarity="},
                "Sample One.mzXML");
            rows.push_back(c);
        }
        // The quick-information list's copy of the base set to 0: a base of 0 gives no time, so
        // the meta information's is taken, told, and every time is the undamaged one.
        {
            KvfAnalysisImage image = BuildKvfAnalysis(ThreeSpectra());
            PatchU32(image.analysis, image.quickInfoList + 12, 0);
            rows.push_back(
                KvfWarnedRow("kvf-list-base-0.d", image, {},
                             {kvf + "quick-information list at " + hex(image.quickInfoList) +
                              ": its time-stamp base 0 contradicts the analysis meta information's "
                              "100; a base of 0 gives no time: its times are taken with the meta "
                              "information's"},
                             {timeOf(1, "1.00000000"), timeOf(2, "2.00000000"), timeOf(3, "3.00000000")},
                             "Sample One.mzXML"));
        }
        // The same on the other side, a finished analysis read through analysis.kvf_xtr: the meta
        // information's base 0 gives no time, the list's copy is taken.
        {
            KvfAnalysisDescription d = ThreeSpectra();
            d.withIndex = true;
            d.withTable = true;
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            PatchU32(image.analysis, image.metaHead + 32, 0);
            rows.push_back(
                KvfWarnedRow("kvf-meta-base-0.d", image, {},
                             {kvf + "the time-stamp base 0 of the analysis meta information contradicts "
                                    "the quick-information list's 100; a base of 0 gives no time: the "
                                    "times of analysis.kvf_xtr are taken with the list's"},
                             {timeOf(1, "1.00000000"), timeOf(2, "2.00000000"), timeOf(3, "3.00000000")},
                             "Sample One.mzXML"));
        }
        // Spectrum 2's quick-information time one bit off (20000 -> 3616 ticks, 0.3616 s): earlier
        // than spectrum 1's, it is in doubt, and its condition's 2 s, in order, is taken.
        {
            KvfAnalysisImage image = BuildKvfAnalysis(ThreeSpectra());
            const uint64_t first = image.quickInfoList + U16At(image.analysis, image.quickInfoList + 8);
            const uint64_t second = first + U16At(image.analysis, first);
            image.analysis[second + 8 + 1] ^= 0x40;
            rows.push_back(
                KvfWarnedRow("kvf-list-time-before-the-one-before.d", image, {},
                             {kvf + "the time stamp 3616 ticks of spectrum 2 in its quick information "
                                    "contradicts its spectrum condition's 20000 ticks; its time 0.3616 s "
                                    "lies out of the order of the spectra, the condition's 2 s is taken"},
                             {timeOf(1, "1.00000000"), timeOf(2, "2.00000000"), timeOf(3, "3.00000000")},
                             "Sample One.mzXML"));
        }
        return rows;
    }
};

// Copies of 250 spectra whose files were cut: a finished analysis's three files, or the two side
// files of one copied while it was acquired, each cut at 10, 50, 90 and 99 %. The spectra before
// the cut are written, and the conversion says how many; it claims how many the analysis holds
// only where a list is left whole to give it (analysis.kvf's own quick-information list, which
// ends where the spectrum table begins). Side files of an analysis not finished that end inside a
// frame are what its writer leaves during a write only where analysis.kvf holds the records of at
// most one spectrum behind them; here it holds all 250, and the copy was cut short.
class KvfCutCopyCounts : public UserRun {};

TEST_F(KvfCutCopyCounts, NoTotalWhereNoWholeListGivesIt) {
    const std::regex unknown(R"((\d+) spectra written; how many the analysis holds cannot be known)");
    const std::regex total(R"((\d+) of (\d+) spectra written)");
    const std::regex scanCount(R"re(scanCount="(\d+)")re");
    for (const bool finished : {true, false}) {
        const KvfAnalysisImage whole = BuildKvfAnalysis(finished ? Finished(RepeatedSmallAnalysis(250))
                                                                 : Acquiring(RepeatedSmallAnalysis(250)));
        for (const uint64_t percent : {10, 50, 90, 99}) {
            KvfAnalysisImage image = whole;
            if (finished) image.analysis.resize(image.analysis.size() * percent / 100);
            image.index.resize(image.index.size() * percent / 100);
            image.table.resize(image.table.size() * percent / 100);
            const fs::path folder =
                Root() / ((finished ? "finished-" : "acquiring-") + std::to_string(percent) + ".d");
            fs::create_directories(folder);
            WriteKvfAnalysis(image, folder);
            const ProgramRun run = Run({"convert", folder.string()});
            SCOPED_TRACE(folder.filename().string() + "\n" + run.err);
            EXPECT_EQ(run.exitCode, 0);
            const bool ownListWhole = finished && image.spectrumTable <= image.analysis.size();
            std::smatch said;
            EXPECT_EQ(std::regex_search(run.err, said, total), ownListWhole);
            if (ownListWhole) {
                EXPECT_EQ(said[2].str(), "250");
            } else {
                ASSERT_TRUE(std::regex_search(run.err, said, unknown));
                EXPECT_EQ(run.err.find("being acquired"), std::string::npos);
            }
            const std::string written = ReadBytes(folder / "Sample.mzXML");
            std::smatch count;
            ASSERT_TRUE(std::regex_search(written, count, scanCount));
            EXPECT_EQ(said[1].str(), count[1].str());
            EXPECT_GT(std::stoi(count[1].str()), 0);
            EXPECT_LT(std::stoi(count[1].str()), 250);
        }
    }
}

TEST_P(KvfOpenFaultFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using KvfOpenFamily = FaultFamily<KvfOpenFaultFamily>;

INSTANTIATE_TEST_SUITE_P(Table, KvfOpenFaultFamily,
                         ::testing::Values(KvfOpenFamily{"KvfCutFile", &KvfOpenFaultFamily::KvfCutFileCases},
                                           KvfOpenFamily{"KvfTime", &KvfOpenFaultFamily::KvfTimeCases}),
                         FaultFamilyName<KvfOpenFaultFamily>);

// Writes the analyses of the cut copies above, undamaged, for damage sweeps run by hand over their
// side files. Disabled: run it with LMV_SWEEP_FIXTURES naming the folder to write into.
TEST(KvfCutCopyFixtures, DISABLED_WritesSweepFixtures) {
    const char* target = std::getenv("LMV_SWEEP_FIXTURES");
    if (target == nullptr || *target == '\0') GTEST_SKIP() << "LMV_SWEEP_FIXTURES names no folder";
    const fs::path root(target);
    const auto write = [&](const std::string& name, const KvfAnalysisDescription& d) {
        fs::remove_all(root / name);
        fs::create_directories(root / name);
        WriteKvfAnalysis(BuildKvfAnalysis(d), root / name);
    };
    write("kvf-finished-side-files-250.d", Finished(RepeatedSmallAnalysis(250)));
    write("kvf-acquiring-250.d", Acquiring(RepeatedSmallAnalysis(250)));
    write("kvf-finished-side-files-3.d", Finished(ThreeSpectra()));
    write("kvf-acquiring-3.d", Acquiring(ThreeSpectra()));
}

}  // namespace
}  // namespace test
}  // namespace lumivane
