// The user-run fault table's rows of KVF analyses: damaged frames, records, lists, texts and
// side files; and the layouts of its lists that convert with nothing said.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/guid.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "omra/src/omrageneric/calibration_information.h"
#include "tests/app/klo_test_analyses.h"
#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/app/user_run_support.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/klo_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

// The analysis the KVF record rows damage: three spectra with profile and line data, the two
// last with a precursor and a collision energy (typed and legacy), an index and a table.
KvfAnalysisDescription RecordRowAnalysis() {
    KvfAnalysisDescription d;
    d.calibrationBlob = LinearCalibrationBlob(100.0, 0.5);
    d.sampleName = "Sample One";
    d.operatorName = "Ann Smith";
    d.withIndex = true;
    d.withTable = true;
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
            spectrum.collisionEnergyForm =
                s == 1 ? KvfCollisionEnergyForm::kTyped : KvfCollisionEnergyForm::kLegacy;
            spectrum.collisionEnergy = s == 1 ? 35.0 : 20.0;
        }
        d.spectra.push_back(spectrum);
    }
    return d;
}

/// The first sub-record of `type` in the region of spectrum `s`'s condition in `image`; 0, and a
/// failure, when it holds none.
uint64_t ConditionSubRecord(const KvfAnalysisImage& image, std::size_t s, uint16_t type) {
    const uint64_t condition = image.spectra.at(s).condition;
    uint32_t size = 0;
    std::memcpy(&size, image.analysis.data() + condition, 4);
    for (uint64_t at = condition + 40; at + 8 <= condition + size;) {
        uint32_t length = 0;
        uint16_t found = 0;
        std::memcpy(&length, image.analysis.data() + at, 4);
        std::memcpy(&found, image.analysis.data() + at + 4, 2);
        if (found == type) return at;
        if (length < 8) break;
        at += length;
    }
    ADD_FAILURE() << "no record " << type << " in spectrum " << s + 1;
    return 0;
}

/// The size word of the sub-record at `at`.
uint32_t SubRecordSize(const KvfAnalysisImage& image, uint64_t at) {
    uint32_t length = 0;
    std::memcpy(&length, image.analysis.data() + at, 4);
    return length;
}

class KvfUserFaultFamily : public UserFaults,
                           public ::testing::WithParamInterface<FaultFamily<KvfUserFaultFamily>> {
public:
    // A KVF analysis of 200 spectra whose index side file is damaged: a whole frame whose CRC
    // differs is skipped, a cut is told where the file ends, and an index that lists no spectrum
    // fails naming it. Each converts what the index lists, and says how many spectra are lost.
    std::vector<FaultCase> KvfFrameDamageCases() {
        KvfAnalysisDescription d = RepeatedSmallAnalysis(200);
        d.withIndex = true;
        // Without a spectrum table of its own, the index is all that lists the spectra.
        d.withSpectrumTable = false;
        const KvfAnalysisImage image = BuildKvfAnalysis(d);
        // Where the entry frame of `type` for spectrum `number` starts: each frame is 48 bytes, its
        // payload {u16 type, 6 bytes, u32 spectrum number, ...} 12 bytes in.
        const auto entryFrame = [&](uint16_t type, uint32_t number) -> uint64_t {
            for (uint64_t at = image.firstIndexEntry; at + 48 <= image.index.size(); at += 48) {
                const uint8_t* payload = image.index.data() + at + 12;
                uint32_t spectrum = 0;
                std::memcpy(&spectrum, payload + 8, sizeof spectrum);
                if ((payload[0] | payload[1] << 8) == type && spectrum == number) return at;
            }
            ADD_FAILURE() << "no entry " << type << " for spectrum " << number;
            return 0;
        };
        const auto damaged = [&](const std::string& name,
                                 const std::function<void(std::vector<uint8_t>&)>& damage) {
            KvfAnalysisImage copy = image;
            damage(copy.index);
            return WriteKvf(name, copy);
        };
        const uint64_t condition101 = entryFrame(0x2002, 101);
        const uint64_t line101 = entryFrame(0x1002, 101);
        const uint64_t half = image.index.size() / 2;
        const uint64_t halfFrame = image.firstIndexEntry + (half - image.firstIndexEntry) / 48 * 48;
        const uint64_t condition1 = entryFrame(0x2002, 1);

        const fs::path conditionFlipped = damaged(
            "kvf-idx-condition-bit.d", [&](std::vector<uint8_t>& i) { i[condition101 + 12 + 16] ^= 0x01; });
        const fs::path lineFlipped =
            damaged("kvf-idx-line-bit.d", [&](std::vector<uint8_t>& i) { i[line101 + 12 + 16] ^= 0x01; });
        const fs::path cutInHalf =
            damaged("kvf-idx-half.d", [&](std::vector<uint8_t>& i) { i.resize(half); });
        const fs::path cutBeforeSpectra =
            damaged("kvf-idx-no-spectra.d", [&](std::vector<uint8_t>& i) { i.resize(condition1 + 20); });

        const auto warned = [](const fs::path& folder, const std::string& warning, uint32_t scans) {
            FaultCase c;
            c.name = folder.filename().string();
            c.folder = folder;
            c.exitCode = 0;
            c.err = {"lumivane: " + folder.string() + ": warning: " + warning};
            c.log = {"Lumivane Message: WARNING: " + warning};
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"" + std::to_string(scans) + "\""}};
            return c;
        };
        const std::string crc = ": CRC mismatch: 0x";
        // The entries behind it name their spectra: spectrum 101 alone is lost, in its place.
        FaultCase conditionRow = warned(
            conditionFlipped, "analysis.kvf_idx: index entry frame at " + hex(condition101) + crc, 199);
        conditionRow.err.push_back("; one entry skipped, 1 of 200 spectra lost: spectrum 101\n");
        conditionRow.err.push_back("warning: 199 of 200 spectra written\n");
        FaultCase lineRow =
            warned(lineFlipped, "analysis.kvf_idx: index entry frame at " + hex(line101) + crc, 199);
        lineRow.err.push_back("; one entry skipped, the index still lists all 200 spectra\n");
        lineRow.err.push_back("warning: spectrum 101 announces line data but has none; it is left out\n");
        lineRow.err.push_back("warning: 199 of 200 spectra written\n");
        // Each spectrum has three entries, its condition first: the one whose condition was read
        // last is listed, and without its line entry left out of the line export.
        const uint64_t entriesBefore = (halfFrame - condition1) / 48;
        const auto listed = static_cast<uint32_t>((entriesBefore + 2) / 3);
        FaultCase halfRow =
            warned(cutInHalf,
                   "analysis.kvf_idx: cut short at " + hex(half) + ", inside the index entry frame at " +
                       hex(halfFrame) + "; the entries behind it are not read, " +
                       std::to_string(200 - listed) + " of 200 spectra lost",
                   listed - (entriesBefore % 3 != 0 ? 1 : 0));

        const std::string noSpectra = "analysis.kvf_idx: cut short at " + hex(condition1 + 20) +
                                      ", inside the index entry frame at " + hex(condition1) +
                                      "; the index lists no spectrum";
        FaultCase noSpectraRow;
        noSpectraRow.name = "an index cut before its first spectrum";
        noSpectraRow.folder = cutBeforeSpectra;
        noSpectraRow.err = {"lumivane: " + cutBeforeSpectra.string() + ": " + noSpectra + " (error 133)\n"};
        noSpectraRow.log = {"Error ID:  133", "Reason: " + (cutBeforeSpectra / "analysis.kvf_idx").string() +
                                                  ": " + noSpectra.substr(18)};
        return {conditionRow, lineRow, halfRow, noSpectraRow};
    }

    // A damaged index beside a finished analysis.kvf: what the index cannot list is taken from
    // the analysis's own spectrum table, so every spectrum is written as without the index, and
    // the warning says how many were taken. A repair copy that cannot be made is told and changes
    // nothing. Damage told once with its count and with what it costs: an analysis.kvf cut short,
    // an index frame whose length is damaged, a quick-information row whose loss the list makes
    // good, an extension.kvf block whose MS/MS spectra lose their records; and failures that say
    // what is missing instead of "analysis has no spectra".
    std::vector<FaultCase> KvfIndexCases() {
        // The scans of an mzXML output: what the conversion wrote of the spectra, without the
        // input's path.
        const auto scansOf = [](const fs::path& output) {
            const std::string text = ReadBytes(output);
            const std::size_t from = text.find("<scan ");
            const std::size_t to = text.find("</msRun>");
            return from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
        };
        // The mzXML scans of `image` converted whole and without its side files.
        const auto cleanScans = [&](const std::string& name, KvfAnalysisImage image) {
            image.index.clear();
            image.table.clear();
            const fs::path folder = WriteKvf(name, image);
            const ProgramRun run = Run({"convert", folder.string()});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            const std::string scans = scansOf(folder / "Sample.mzXML");
            fs::remove_all(folder);
            return scans;
        };
        const auto converted = [](const fs::path& folder, const std::vector<std::string>& warnings,
                                  uint32_t scans, const std::string& written) {
            FaultCase c;
            c.name = folder.filename().string();
            c.folder = folder;
            c.exitCode = 0;
            // The first text begins a warning; the rest are parts of the warnings told.
            for (std::size_t i = 0; i < warnings.size(); ++i) {
                c.err.push_back(i == 0 ? "lumivane: " + folder.string() + ": warning: " + warnings[i]
                                       : warnings[i]);
                if (i == 0) {
                    const std::string& w = warnings[i];
                    c.log.push_back("Lumivane Message: WARNING: " +
                                    w.substr(0, w.size() - (w.back() == '\n')));
                }
            }
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"" + std::to_string(scans) + "\""}};
            if (!written.empty()) c.writtenHolds.push_back({"Sample.mzXML", written});
            return c;
        };
        // Where the index frame of `type` for spectrum `number` starts (frames of 48 bytes, the
        // payload {u16 type, 6 bytes, u32 spectrum number, ...} 12 bytes in).
        const auto entryFrame = [](const KvfAnalysisImage& image, uint16_t type,
                                   uint32_t number) -> uint64_t {
            for (uint64_t at = image.firstIndexEntry; at + 48 <= image.index.size(); at += 48) {
                const uint8_t* payload = image.index.data() + at + 12;
                uint32_t spectrum = 0;
                std::memcpy(&spectrum, payload + 8, sizeof spectrum);
                if ((payload[0] | payload[1] << 8) == type && spectrum == number) return at;
            }
            ADD_FAILURE() << "no entry " << type << " for spectrum " << number;
            return 0;
        };
        std::vector<FaultCase> rows;

        // 200 spectra with an index and a quick-information table beside analysis.kvf.
        KvfAnalysisDescription d200 = RepeatedSmallAnalysis(200);
        d200.withIndex = true;
        d200.withTable = true;
        const KvfAnalysisImage image200 = BuildKvfAnalysis(d200);
        const std::string scans200 = cleanScans("kvf-index-clean.d", image200);
        const std::string taken = " spectra taken from analysis.kvf's spectrum table, none lost\n";
        {
            KvfAnalysisImage image = image200;
            const uint64_t condition101 = entryFrame(image, 0x2002, 101);
            image.index[condition101 + 12 + 16] ^= 0x01;
            rows.push_back(converted(
                WriteKvf("kvf-index-bit.d", image),
                {"analysis.kvf_idx: index entry frame at " + hex(condition101) + ": CRC mismatch: 0x",
                 "; one entry skipped; 1 of 200" + taken},
                200, scans200));
        }
        {
            KvfAnalysisImage image = image200;
            const uint64_t half = image.index.size() / 2;
            const uint64_t frame = image.firstIndexEntry + (half - image.firstIndexEntry) / 48 * 48;
            image.index.resize(half);
            FaultCase row = converted(
                WriteKvf("kvf-index-half.d", image),
                {"analysis.kvf_idx: cut short at " + hex(half) + ", inside the index entry frame at " +
                 hex(frame) + "; the entries behind it are not read; "},
                200, scans200);
            row.err.push_back(" of 200" + taken);
            rows.push_back(row);
        }
        {
            // The index frame of spectrum 101's condition with a damaged length: one that ends
            // where a later frame ends, and one past the end of the whole file. Each is one entry.
            for (const auto& [name, length] : {std::pair<std::string, uint32_t>{"kvf-index-length.d", 48 * 3},
                                               {"kvf-index-length-past.d", 0x30000}}) {
                KvfAnalysisImage image = image200;
                const uint64_t condition101 = entryFrame(image, 0x2002, 101);
                PatchU32(image.index, condition101 + 8, length);
                FaultCase row =
                    converted(WriteKvf(name, image),
                              {"analysis.kvf_idx: index entry frame at " + hex(condition101) + ": length " +
                               hex(length) + " where each has 0x30; one entry skipped; 1 of 200" + taken},
                              200, scans200);
                row.notInErr = {"cut short"};
                rows.push_back(row);
            }
        }
        {
            // analysis.kvf cut at 30 %: the index names records beyond its end, told once.
            KvfAnalysisImage image = image200;
            image.analysis.resize(image.analysis.size() * 3 / 10);
            // Spectrum 81's condition is the record the cut goes through: spectra 1 to 80 are written.
            FaultCase row =
                converted(WriteKvf("kvf-analysis-cut.d", image),
                          {"analysis.kvf: cut short at " + hex(image.analysis.size()) +
                               ": 359 entries of analysis.kvf_idx name records beyond its end and are "
                               "skipped, and the spectrum condition of spectrum 81 at ",
                           " reaches past it and is left out, 120 of 200 spectra lost: spectra 81 to 200\n"},
                          80, std::string());
            row.err.push_back("warning: 80 of 200 spectra written\n");
            row.notInErr = {"payload refused", "announces"};
            rows.push_back(row);
        }

        {
            // analysis.kvf cut inside its spectrum table, written last: the side files list every
            // spectrum, so none is lost, but the copy was interrupted and is told so.
            KvfAnalysisImage image = image200;
            image.analysis.resize(image.analysis.size() - 8);
            FaultCase row = converted(WriteKvf("kvf-analysis-own-lists-cut.d", image),
                                      {"analysis.kvf: cut short at " + hex(image.analysis.size()) +
                                           ", inside its spectrum table at ",
                                       "; the side files list its spectra\n"},
                                      200, scans200);
            rows.push_back(row);
        }
        {
            // The same cut 5 bytes into the head of its quick-information list.
            KvfAnalysisImage image = image200;
            image.analysis.resize(image.quickInfoList + 5);
            FaultCase row = converted(WriteKvf("kvf-analysis-own-list-head-cut.d", image),
                                      {"analysis.kvf: cut short at " + hex(image.analysis.size()) +
                                       ", before its spectrum table at " + hex(image200.spectrumTable) +
                                       "; the side files list its spectra\n"},
                                      200, scans200);
            rows.push_back(row);
        }

        // 3 spectra whose index is cut inside its last frame: the same spectra whether or not the
        // repair copy can be made.
        KvfAnalysisDescription d3 = SmallAnalysis();
        d3.withIndex = true;
        KvfAnalysisImage image3 = BuildKvfAnalysis(d3);
        const std::string scans3 = cleanScans("kvf-index3-clean.d", image3);
        image3.index.resize(image3.index.size() - 12 - 20);
        const uint64_t lastFrame = image3.index.size() + 20 - 48;
        const std::string cut3 =
            "analysis.kvf_idx: cut short at " + hex(image3.index.size()) +
            ", inside the index entry frame at " + hex(lastFrame) +
            "; the entries behind it are not read; 1 of 3 spectra taken from analysis.kvf's "
            "spectrum table, none lost\n";
        rows.push_back(converted(WriteKvf("kvf-index-cut3.d", image3), {cut3}, 3, scans3));
        {
            const fs::path folder = WriteKvf("kvf-index-cut3-notmp.d", image3);
            // Standard error names the folder inside the input by its path in it, the log whole.
            const std::string noCopy =
                "analysis.kvf_idx: lacks its file-end record and no repair copy can be made "
                "(cannot create ";
            const std::string read = ": No such file or directory); it is read as it stands";
            FaultCase row = converted(
                folder,
                {noCopy + "no-tmp" + read + "\n", "lumivane: " + folder.string() + ": warning: " + cut3}, 3,
                scans3);
            row.log = {"Lumivane Message: WARNING: " + noCopy + (folder / "no-tmp").string() + read,
                       "Lumivane Message: WARNING: " + cut3.substr(0, cut3.size() - 1)};
            row.environment = {{"TMPDIR", (folder / "no-tmp").string()}};
            rows.push_back(row);
        }

        {
            // A damaged quick-information row: analysis.kvf's own list has every row.
            KvfAnalysisImage image = image200;
            uint64_t row = 196;
            for (int k = 0; k < 100; ++k) {
                uint32_t length = 0;
                std::memcpy(&length, image.table.data() + row + 8, 4);
                row += length;
            }
            image.table[row + 12 + 20] ^= 0x01;
            FaultCase c = converted(
                WriteKvf("kvf-xtr-row.d", image),
                {"analysis.kvf_xtr: table row frame at " + hex(row) + ": CRC mismatch: 0x"}, 200, scans200);
            c.err.push_back(
                "; the rows behind it are not read; analysis.kvf's own quick-information list is read "
                "instead, nothing lost\n");
            rows.push_back(c);
        }
        {
            // Without a quick-information list or analysis.kvf_xtr, the spectra the index lists are
            // read by their spectrum conditions.
            KvfAnalysisDescription d = SmallAnalysis();
            d.withIndex = true;
            d.withQuickInfoList = false;
            FaultCase c = converted(WriteKvf("kvf-index-no-quick.d", BuildKvfAnalysis(d)),
                                    {"analysis.kvf_xtr: not found; the spectra the index lists are read by "
                                     "their spectrum conditions"},
                                    3, {});
            c.notInErr = {"lost", "spectra written"};
            rows.push_back(c);
        }
        {
            // A KLO analysis (MS1, then two MS/MS spectra of it) whose enhanced MS/MS records lie in
            // extension.kvf: a block skipped names the spectrum it costs, damage that ends the scan
            // every spectrum behind it.
            const std::vector<uint8_t> extension = KloMsmsExtension();
            // The blocks' frames follow the two header frames.
            uint32_t first = 0;
            std::memcpy(&first, extension.data() + 152 + 8, 4);
            const uint64_t block2 = 152 + first;
            const std::string frame = "extension.kvf: anonymous data block frame at " + hex(block2);
            for (const bool ends : {false, true}) {
                const fs::path folder = Root() / (ends ? "klo-ext-stop.d" : "klo-ext-block.d");
                WriteKloAnalysis(BuildKloAnalysis(KloConversionAnalysis()), folder);
                std::vector<uint8_t> bytes = extension;
                bytes[block2 + 12 + 40] ^= 0x10;      // its data: the CRC differs
                if (ends) bytes[block2 + 4] ^= 0x10;  // its start record: no frame bounds it
                std::ofstream(folder / "extension.kvf", std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<std::streamsize>(bytes.size()));
                const std::string others = " (the other formats do not use MS/MS records)\n";
                std::vector<std::string> warning = {
                    frame + ": CRC mismatch: 0x",
                    "; the block is skipped: in mzML and mzData, spectrum 2 loses its precursor "
                    "reference and intensity" +
                        others};
                if (ends)
                    warning = {frame +
                               ": no frame start record; the blocks behind it are not read: in mzML and "
                               "mzData, spectra 2 and 3 lose their precursor references and intensities" +
                               others};
                FaultCase row = converted(folder, warning, 3, std::string());
                row.options = {"--line"};
                rows.push_back(row);
            }
            // The MS1 spectrum's block skipped: the two MS/MS spectra's records name it as their
            // parent, and mzData writes their precursors without it.
            const fs::path folder = Root() / "klo-ext-parent.d";
            WriteKloAnalysis(BuildKloAnalysis(KloConversionAnalysis()), folder);
            std::vector<uint8_t> bytes = extension;
            bytes[152 + 12 + 40] ^= 0x10;
            std::ofstream(folder / "extension.kvf", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            FaultCase row =
                converted(folder,
                          {"extension.kvf: anonymous data block frame at " + hex(152) + ": CRC mismatch: 0x",
                           "; the block is skipped: in mzML and mzData, spectra 2 and 3 lose their precursor "
                           "references and "
                           "intensities (the other formats do not use MS/MS records)\n"},
                          3, std::string());
            row.options = {"-f", "mzData"};
            row.written = {"Sample.mzData"};
            row.writtenHolds = {{"Sample.mzData", "<precursor msLevel=\"1\" spectrumRef=\"0\">"}};
            rows.push_back(row);
        }
        {
            // The spectrum table's count of conditions one below, or one above, what the offsets
            // of its lists leave room for: the count is mended from them, and no spectrum is lost.
            for (const uint32_t count : {2u, 4u}) {
                KvfAnalysisImage image = BuildKvfAnalysis(SmallAnalysis());
                PatchU32(image.analysis, image.spectrumTable + 16, count);
                uint32_t size = 0, list = 0;
                std::memcpy(&size, image.analysis.data() + image.spectrumTable, 4);
                std::memcpy(&list, image.analysis.data() + image.spectrumTable + 20, 4);
                FaultCase row = converted(
                    WriteKvf(count == 2 ? "kvf-table-count-short.d" : "kvf-table-count.d", image),
                    {"analysis.kvf: spectrum table at " + hex(image.spectrumTable) +
                     ": its spectrum-condition list at " + hex(image.spectrumTable + list) + " counts " +
                     std::to_string(count) + " entries, but the offsets of its lists and its size " +
                     hex(size) + " leave room for 3 entries; the 3 entries are read\n"},
                    3, std::string());
                row.notInErr = {"lost", "spectra written"};
                rows.push_back(row);
            }
            // Its size one entry short of its lists, which its counts lay out exactly up to the
            // file's end (the table is the last record): the size is the damaged word, every list
            // is read whole and the line export keeps its total.
            {
                KvfAnalysisImage image = BuildKvfAnalysis(SmallAnalysis());
                uint32_t size = 0;
                std::memcpy(&size, image.analysis.data() + image.spectrumTable, 4);
                EXPECT_EQ(image.spectrumTable + size, image.analysis.size());
                PatchU32(image.analysis, image.spectrumTable, size - 12);
                FaultCase row = converted(
                    WriteKvf("kvf-table-size-short.d", image),
                    {"analysis.kvf: spectrum table at " + hex(image.spectrumTable) + ": its size " +
                     hex(size - 12) +
                     " contradicts its lists, which are laid out as written by their counts up to the "
                     "file's end at " +
                     hex(image.analysis.size()) + "; it is read as " + hex(size) + " bytes long\n"},
                    3, std::string());
                row.notInErr = {"lost", "spectra written", "leave room"};
                rows.push_back(row);
            }
            // Its line-record list's count one above that room: the count or the size is damaged,
            // and nothing tells which, so which spectra held lines cannot be known and a line
            // export claims no total; a profile export is not concerned.
            KvfAnalysisImage image = BuildKvfAnalysis(SmallAnalysis());
            uint32_t size = 0, count = 0, list = 0;
            std::memcpy(&size, image.analysis.data() + image.spectrumTable, 4);
            std::memcpy(&count, image.analysis.data() + image.spectrumTable + 8 + 3 * 8, 4);
            std::memcpy(&list, image.analysis.data() + image.spectrumTable + 8 + 3 * 8 + 4, 4);
            PatchU32(image.analysis, image.spectrumTable + 8 + 3 * 8, count + 1);
            const fs::path folder = WriteKvf("kvf-table-line-count.d", image);
            const std::string told =
                "analysis.kvf: spectrum table at " + hex(image.spectrumTable) + ": its line-record list at " +
                hex(image.spectrumTable + list) + " counts " + std::to_string(count + 1) +
                " entries, but the offsets of its lists and its size " + hex(size) + " leave room for " +
                std::to_string(count) + " entries; the " + std::to_string(count) + " entries are read\n";
            FaultCase row = converted(folder, {told}, 3, std::string());
            row.err.push_back("warning: 3 spectra written; how many the analysis holds cannot be known\n");
            rows.push_back(row);
            FaultCase profile = converted(folder, {told}, 3, std::string());
            profile.name += "-profile";
            profile.options = {"--profile"};
            profile.notInErr = {"spectra written"};
            rows.push_back(profile);
        }
        return rows;
    }

    // Failures whose reason named the wrong file, or a function in place of a reason: damage in
    // extension.kvf beside a KLO analysis names extension.kvf; an extension.kvf that cannot be
    // opened says what the system said; an index whose header does not fit its analysis (another
    // format version, another container's GUID) is not read, analysis.kvf's own tables are, and
    // the warning says why; an analysis.kvf that is a FIFO says so, without waiting on it.
    std::vector<FaultCase> KvfReasonCases() {
        std::vector<FaultCase> rows;
        const auto failed = [](const std::string& name, const fs::path& folder, const std::string& reason,
                               int code) {
            FaultCase row;
            row.name = name;
            row.folder = folder;
            row.err = {"lumivane: " + folder.string() + ": " + reason + " (error " + std::to_string(code) +
                       ")\n"};
            row.log = {"Error ID:  " + std::to_string(code) + "\r\n"};
            return row;
        };
        const auto writeBytes = [](const fs::path& file, const std::vector<uint8_t>& bytes) {
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        };
        // A KLO analysis with an extension.kvf of no blocks: header frames at 0 and 0x34, the
        // file-end record at 0x98.
        const auto kloWith = [&](const std::string& name, const std::vector<uint8_t>& extension) {
            const fs::path folder = Root() / name;
            WriteKloAnalysis(BuildKloAnalysis(KloConversionAnalysis()), folder);
            writeBytes(folder / "extension.kvf", extension);
            return folder;
        };
        const std::vector<uint8_t> extension = KloExtensionImage({});
        {
            std::vector<uint8_t> bytes = extension;
            bytes[bytes.size() - 12 + 6] ^= 0x40;  // the tag 0xBFA0 becomes 0xBFE0
            // A file-end check that fails is a warning: every block before it was read.
            FaultCase row;
            row.name = "an extension.kvf whose file-end tag is damaged";
            row.folder = kloWith("klo-ext-end-tag.d", bytes);
            row.options = {"--line"};
            row.exitCode = 0;
            const std::string warning =
                "extension.kvf: file-end record at 0x98: tag 0xbfe0 instead of 0xbfa0; it is read as the "
                "file's end";
            row.err = {"lumivane: " + row.folder.string() + ": warning: " + warning + "\n"};
            row.log = {"Lumivane Message: WARNING: " + warning + "\r\n"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            row.notInErr = {"analysis.klo", "resource type", "error"};
            rows.push_back(row);
        }
        // Root reads whatever the permissions say.
        if (::geteuid() != 0) {
            FaultCase row = failed(
                "an extension.kvf without read permission", kloWith("klo-ext-perm.d", extension),
                "opening extension.kvf for reading failed (file: extension.kvf): Permission denied", 98);
            row.options = {"--line"};
            row.unreadable = "extension.kvf";
            rows.push_back(row);
        }

        // Three spectra with an index beside analysis.kvf.
        KvfAnalysisDescription indexed = SmallAnalysis();
        indexed.withIndex = true;
        const std::string fromTable =
            "; the index is not read: all 3 spectra are taken from analysis.kvf's own spectrum table";
        const auto converted = [&](const std::string& name, const fs::path& folder,
                                   const std::string& warning) {
            FaultCase row;
            row.name = name;
            row.folder = folder;
            row.exitCode = 0;
            row.err = {"lumivane: " + folder.string() + ": warning: " + warning + fromTable + "\n"};
            row.log = {"Lumivane Message: WARNING: " + warning + fromTable + "\r\n"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            row.notInErr = {"expected version", "guid mismatch"};
            return row;
        };
        {
            // Version word 0xBFA00006 in the header frame, its CRC made to match.
            KvfAnalysisImage image = BuildKvfAnalysis(indexed);
            std::vector<uint8_t> payload(image.index.begin() + 12, image.index.begin() + 40);
            PatchU32(payload, 8, 0xBFA00006u);
            const std::vector<uint8_t> frame = KvfFrame(payload);
            std::copy(frame.begin(), frame.end(), image.index.begin());
            rows.push_back(converted(
                "an index of another format version", WriteKvf("kvf-idx-version.d", image),
                "analysis.kvf_idx: side-file header frame at 0x0: version 0xbfa00006 instead of 0xbfa00005"));
        }
        const std::array<uint8_t, 16> otherGuid{{9}};
        const std::string guids = "analysis.kvf_idx: library header frame at 0x34: container GUID " +
                                  QORV::GVL::GENERIC::CGuid::FromBytes(otherGuid.data()).ToString() +
                                  " instead of analysis.kvf's " +
                                  QORV::GVL::GENERIC::CGuid::FromBytes(indexed.guid.data()).ToString();
        {
            KvfAnalysisDescription d = indexed;
            d.indexGuid = otherGuid;
            rows.push_back(converted("an index of another container",
                                     WriteKvf("kvf-idx-guid.d", BuildKvfAnalysis(d)), guids));
        }
        {
            // Without a spectrum table only the index could list the spectra.
            KvfAnalysisDescription d = indexed;
            d.indexGuid = otherGuid;
            d.withSpectrumTable = false;
            FaultCase row =
                failed("an index of another container, and no spectrum table",
                       WriteKvf("kvf-idx-guid-no-table.d", BuildKvfAnalysis(d)),
                       guids + "; analysis.kvf has no spectrum table of its own to read in its place", 131);
            row.notInErr = {"guid mismatch"};
            rows.push_back(row);
        }
        // An analysis.kvf_xtr copied from another analysis, whose spectrum 2 has another precursor:
        // named once by its GUID and not read. A finished analysis reads its own quick-information
        // list in its place; one copied while acquired keeps none, and the spectra its index lists
        // are read by their conditions, as with its own table. Only an index listing no spectrum
        // leaves nothing to read.
        {
            KvfAnalysisDescription other = indexed;
            other.guid = otherGuid;
            other.withTable = true;
            other.spectra[1].precursors = {600.5f};
            const std::vector<uint8_t> foreignTable = BuildKvfAnalysis(other).table;
            const std::string tableGuids =
                "analysis.kvf_xtr: library header frame at 0x34: container GUID " +
                QORV::GVL::GENERIC::CGuid::FromBytes(otherGuid.data()).ToString() +
                " instead of analysis.kvf's " +
                QORV::GVL::GENERIC::CGuid::FromBytes(indexed.guid.data()).ToString();
            KvfAnalysisDescription d = indexed;
            d.withTable = true;
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            image.table = foreignTable;
            FaultCase row;
            row.name = "an analysis.kvf_xtr of another container";
            row.folder = WriteKvf("kvf-xtr-guid.d", image);
            row.exitCode = 0;
            const std::string warning =
                tableGuids +
                "; the table is not read; analysis.kvf's own quick-information list is "
                "read instead, nothing lost";
            row.err = {"lumivane: " + row.folder.string() + ": warning: " + warning + "\n"};
            row.log = {"Lumivane Message: WARNING: " + warning + "\r\n"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                {"Sample.mzXML", ">500.25000000</precursorMz>"}};
            row.notInErr = {"contradicts", "600.5", "spectra written"};
            rows.push_back(row);

            d.withSpectrumTable = false;
            d.withQuickInfoList = false;
            image = BuildKvfAnalysis(d);
            image.table = foreignTable;
            row.name = "an analysis.kvf_xtr of another container, and no quick-information list";
            row.folder = WriteKvf("kvf-xtr-guid-acquiring.d", image);
            const std::string byConditions =
                tableGuids +
                "; the table is not read; the spectra the index lists are read by their "
                "spectrum conditions";
            row.err = {"lumivane: " + row.folder.string() + ": warning: " + byConditions + "\n"};
            row.log = {"Lumivane Message: WARNING: " + byConditions + "\r\n"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                {"Sample.mzXML", ">500.25000000</precursorMz>"}};
            row.notInErr = {"contradicts", "600.5", "spectra written"};
            rows.push_back(row);
            // Without a spectrum in the index, nothing can be read without the table.
            d.indexSpectra = std::vector<uint32_t>();
            image = BuildKvfAnalysis(d);
            image.table = foreignTable;
            row = failed(
                "an analysis.kvf_xtr of another container, no quick-information list, and an index listing "
                "no spectrum",
                WriteKvf("kvf-xtr-guid-acquiring-no-spectrum.d", image),
                tableGuids + "; analysis.kvf has no quick-information list of its own to read in its place",
                131);
            rows.push_back(row);

            // Its own analysis.kvf_xtr, finished and being acquired: read with nothing said.
            for (const bool finished : {true, false}) {
                KvfAnalysisDescription own = indexed;
                own.withTable = true;
                own.withSpectrumTable = finished;
                own.withQuickInfoList = finished;
                FaultCase silent;
                silent.name =
                    finished ? "an analysis.kvf_xtr of its own" : "an analysis.kvf_xtr of its own, acquired";
                silent.folder =
                    WriteKvf(finished ? "kvf-xtr-own.d" : "kvf-xtr-own-acquiring.d", BuildKvfAnalysis(own));
                silent.exitCode = 0;
                silent.written = {"Sample.mzXML"};
                silent.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
                silent.notInErr = {"warning", "error"};
                rows.push_back(silent);
            }
        }

        // analysis.kvf a FIFO, the input given as its folder and as the file itself. No writer
        // ever opens it: a conversion that opened it would wait for one.
        const fs::path fifo = Root() / "kvf-fifo.d";
        fs::create_directories(fifo);
        EXPECT_EQ(::mkfifo((fifo / "analysis.kvf").c_str(), 0644), 0) << std::strerror(errno);
        FaultCase folderRow =
            failed("an analysis.kvf that is a FIFO", fifo, "analysis.kvf: no regular file (a FIFO)", 124);
        folderRow.notInErr = {"CheckForReading"};
        rows.push_back(folderRow);
        FaultCase fileRow = folderRow;
        fileRow.name = "an analysis.kvf that is a FIFO, typed as the file";
        fileRow.input = fifo / "analysis.kvf";
        fileRow.err = {"lumivane: " + fileRow.input.string() +
                       ": analysis.kvf: no regular file (a FIFO) (error 124)\n"};
        fileRow.notInErr = {"IAcquiredData"};
        rows.push_back(fileRow);
        return rows;
    }

    // Records of analysis.kvf that contradict themselves (one flipped bit each, in an analysis of
    // three spectra with its side files): what the record's own fields support is read, or the
    // record is left out, and either is told.
    std::vector<FaultCase> KvfRecordCases() {
        const KvfAnalysisImage clean = BuildKvfAnalysis(RecordRowAnalysis());
        // What an mzXML output says of the analysis and its spectra, without the input's path,
        // its checksum and the output's own.
        const auto contentOf = [](const fs::path& file) {
            const std::string text = ReadBytes(file);
            const std::size_t from = text.find("<msInstrument>");
            const std::size_t to = text.find("</msRun>");
            return from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
        };
        const auto scansOf = [](const std::string& content) {
            const std::size_t from = content.find("<scan ");
            return from == std::string::npos ? content : content.substr(from);
        };
        const auto convertedClean = [&](const std::string& name, const std::vector<std::string>& options) {
            const fs::path folder = WriteKvf(name, clean);
            std::vector<std::string> args = {"convert"};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(folder.string());
            const ProgramRun run = Run(args);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const std::string content = contentOf(folder / "Sample One.mzXML");
            fs::remove_all(folder);
            return content;
        };
        const std::string lineContent = convertedClean("kvf-record-clean.d", {});
        const std::string profileContent = convertedClean("kvf-record-clean-profile.d", {"--profile"});
        EXPECT_NE(lineContent.find("<operator first=\"Ann\" last=\"Smith\"/>"), std::string::npos)
            << lineContent;
        EXPECT_NE(lineContent.find("collisionEnergy=\"35\""), std::string::npos) << lineContent;
        EXPECT_NE(lineContent.find("collisionEnergy=\"20\""), std::string::npos) << lineContent;
        EXPECT_NE(lineContent.find(">500.25000000</precursorMz>"), std::string::npos) << lineContent;

        // The sub-record of `type` in the region of the condition at `condition`.
        const auto subRecord = [&clean](uint64_t condition, uint16_t type) -> uint64_t {
            uint32_t size = 0, region = 0;
            std::memcpy(&size, clean.analysis.data() + condition, 4);
            std::memcpy(&region, clean.analysis.data() + condition + 8, 4);
            for (uint64_t at = condition + region; at + 8 <= condition + size;) {
                uint32_t length = 0;
                uint16_t found = 0;
                std::memcpy(&length, clean.analysis.data() + at, 4);
                std::memcpy(&found, clean.analysis.data() + at + 4, 2);
                if (found == type) return at;
                if (length < 8) break;
                at += length;
            }
            ADD_FAILURE() << "no record " << type << " in the condition at " << condition;
            return 0;
        };
        std::vector<FaultCase> rows;
        // One row: `bit` of the byte at `at` flipped; each text of `warnings` on standard error, the
        // first of them also in the log; the output holds each of `holds`.
        // `first` to `last` (inclusive) zeroed in place of a bit flipped when `last` is given;
        // without the side files while `ownListsOnly` holds, so analysis.kvf's own lists are read.
        bool ownListsOnly = false;
        const auto row = [&](const std::string& name, uint64_t at, uint8_t bit,
                             const std::vector<std::string>& options,
                             const std::vector<std::string>& warnings, const std::vector<std::string>& holds,
                             const std::string& output = "Sample One.mzXML", uint64_t zeroedTo = 0) {
            KvfAnalysisImage image = clean;
            if (ownListsOnly) {
                image.index.clear();
                image.table.clear();
            }
            if (zeroedTo != 0)
                std::fill(image.analysis.begin() + static_cast<std::ptrdiff_t>(at),
                          image.analysis.begin() + static_cast<std::ptrdiff_t>(zeroedTo) + 1, uint8_t{0});
            else
                image.analysis[at] ^= bit;
            rows.push_back(KvfWarnedRow(name, image, options, warnings, holds, output));
        };
        const std::string kvf = "analysis.kvf: ";
        const KvfSpectrumOffsets& second = clean.spectra[1];

        // Type words: the record is read as the kind its size and layout are exactly, and the
        // output is the undamaged analysis's.
        row("kvf-record-description-type.d", clean.description + 4, 0x01, {},
            {kvf + "analysis description at " + hex(clean.description) +
             ": its type word 0xbfa03002 contradicts its size and layout, which are an analysis "
             "description's; it is read as one"},
            {lineContent});
        row("kvf-record-definitions-type.d", clean.definitions + 4, 0x10, {},
            {kvf + "parameter-definition table at " + hex(clean.definitions) +
             ": its type word 0xbfa03012 contradicts its size and layout, which are a parameter-definition "
             "table's; it is read as one"},
            {lineContent});
        const uint64_t valueTable = subRecord(second.condition, 0x0012);
        row("kvf-record-value-table-type.d", valueTable + 4, 0x01, {},
            {kvf + "double value table of spectrum 2 at " + hex(valueTable) +
             ": its type word 0xbfa00013 contradicts its size and layout, which are a double value table's; "
             "it is read as one"},
            {lineContent});
        const uint64_t precursors = subRecord(second.condition, 0x0005);
        row("kvf-record-precursor-type.d", precursors + 4, 0x04, {},
            {kvf + "precursor list of spectrum 2 at " + hex(precursors) +
             ": its type word 0xbfa00001 contradicts its size and layout, which are a precursor list's; "
             "it is read as one"},
            {lineContent});

        // Spectrum 3's calibration intercept 100 -> -100: its profile's first point has no m/z,
        // so no point of it is written at an m/z of its own; its profile data are lost.
        {
            const uint64_t calibration = subRecord(clean.spectra[2].condition, 0x0006);
            const double intercept = 100.0;
            uint8_t pattern[sizeof intercept];
            std::memcpy(pattern, &intercept, sizeof pattern);
            const auto from = clean.analysis.begin() + static_cast<std::ptrdiff_t>(calibration);
            const auto found = std::search(from, from + 40, pattern, pattern + sizeof pattern);
            EXPECT_NE(found, from + 40);
            row("kvf-record-calibration-profile-without-mz.d",
                static_cast<uint64_t>(found - clean.analysis.begin()) + 7, 0x80, {"--profile"},
                {kvf + "calibration block of spectrum 3 at " + hex(calibration) +
                     ": its 20 calibration bytes give profile point 1 of 40 the m/z -100, which no m/z can "
                     "be, and nothing else in analysis.kvf gives the points theirs; the spectrum's m/z "
                     "values "
                     "cannot be computed and its profile data are lost",
                 "2 of 3 spectra written"},
                {"<scan num=\"2\""});
        }

        // Offsets past their record: the text is not read, and none runs into the next.
        const uint64_t sampleNameOffset = clean.description + 8 + 4 * 8;
        uint32_t sampleNameAt = 0;
        std::memcpy(&sampleNameAt, clean.analysis.data() + sampleNameOffset, 4);
        uint32_t descriptionSize = 0;
        std::memcpy(&descriptionSize, clean.analysis.data() + clean.description, 4);
        row("kvf-record-description-text.d", sampleNameOffset + 1, 0x01, {},
            {kvf + "analysis description at " + hex(clean.description) + ": the offset " +
             hex(sampleNameAt + 0x100) + " of its sample name lies past its end at " + hex(descriptionSize) +
             "; the sample name is not read, and the acquisition software version before it ends at its "
             "first zero byte"},
            {"<software type=\"acquisition\" name=\"AcquisitionControl\" version=\"4.1\"/>",
             scansOf(lineContent)},
            "Analysis.mzXML");
        const uint64_t firstEntry = clean.definitions + 12;
        row("kvf-record-definition-text.d", firstEntry + 8, 0x40, {},
            {kvf + "parameter-definition table at " + hex(clean.definitions) + ": entry 1 (parameter 7) at " +
             hex(firstEntry) +
             ": the offset 0x54 of its name lies past its end at 0x29; the entry is left out: parameter 7 is "
             "not defined, and its values are not written"},
            {"msLevel=\"2\" peaksCount=\"11\""});

        // Zeroed offsets and texts: what the record still holds is told, never a name changed
        // without a word.
        uint32_t metaSize = 0;
        uint16_t metaNameLength = 0;
        std::memcpy(&metaSize, clean.analysis.data() + clean.metaHead, 4);
        std::memcpy(&metaNameLength, clean.analysis.data() + clean.metaHead + 24, 2);
        row("kvf-record-meta-region.d", clean.metaHead + 16, 0, {},
            {kvf + "analysis meta info at " + hex(clean.metaHead) +
             ": its region offset 0 contradicts its size " + hex(metaSize) + ", which holds " +
             hex(metaSize - 60 - metaNameLength) +
             " bytes behind its fixed part and name; its region is not read; no analysis description is "
             "read: "
             "the instrument name, operator, acquisition software, ion source, sample name and comment are "
             "not "
             "written; no parameter-definition table is read: parameters stored through it (such as the "
             "collision energy) are not written"},
            {"msLevel=\"2\" peaksCount=\"11\""}, "Analysis.mzXML", clean.metaHead + 19);
        row("kvf-record-description-offsets.d", clean.description + 8, 0, {},
            {kvf + "analysis description at " + hex(clean.description) +
             ": its bytes from 0x40 to its end at " + hex(descriptionSize) +
             " hold text, but none of its text offsets names any; no text is read"},
            {scansOf(lineContent)}, "Analysis.mzXML", clean.description + 47);
        // The head of the sample name zeroed: the characters behind the zeros are no text of
        // their own. (All of it zeroed is an empty text stored as its zero bytes, which a writer
        // may leave.)
        uint32_t sampleCommentAt = 0;
        std::memcpy(&sampleCommentAt, clean.analysis.data() + clean.description + 8 + 4 * 9, 4);
        row("kvf-record-sample-name-zeroed.d", clean.description + sampleNameAt, 0, {},
            {kvf + "analysis description at " + hex(clean.description) + ": its sample name at " +
             hex(sampleNameAt) + " holds a zero byte at " + hex(sampleNameAt) + " before its end at " +
             hex(sampleCommentAt) + "; it is read up to that zero byte"},
            {"<operator first=\"Ann\" last=\"Smith\"/>", scansOf(lineContent)}, "Analysis.mzXML",
            clean.description + sampleNameAt + 3);

        // A value table whose entry count was zeroed: its layout no longer fills its size, which
        // is told with what is read.
        uint32_t valueTableSize = 0;
        std::memcpy(&valueTableSize, clean.analysis.data() + valueTable, 4);
        row("kvf-record-value-table-count.d", valueTable + 12, 0, {},
            {kvf + "double value table of spectrum 2 at " + hex(valueTable) +
             ": its counts and offsets do not lay out its size " + hex(valueTableSize) +
             " as a double value table's are written; it is read as they stand"},
            {"msLevel=\"2\" peaksCount=\"11\""}, "Sample One.mzXML", valueTable + 13);
        // A spectrum-condition key its place mends, and data flags that leave out a record the
        // analysis lists: the spectra are read as the undamaged analysis's.
        uint32_t conditionList = 0;
        std::memcpy(&conditionList, clean.analysis.data() + clean.spectrumTable + 8 + 8 + 4, 4);
        const uint64_t secondKey = clean.spectrumTable + conditionList + 12;
        ownListsOnly = true;
        row("kvf-record-condition-key.d", secondKey, 0x02, {},
            {kvf + "spectrum table at " + hex(clean.spectrumTable) +
             ": entry 2 of its spectrum-condition list at " + hex(clean.spectrumTable + conditionList) +
             " has key 0, while the other entries hold the keys of their places; its place gives spectrum 2, "
             "and it is read as spectrum 2"},
            {scansOf(lineContent)});
        uint16_t firstQuickEntry = 0, quickEntryLength = 0;
        std::memcpy(&firstQuickEntry, clean.analysis.data() + clean.quickInfoList + 8, 2);
        std::memcpy(&quickEntryLength, clean.analysis.data() + clean.quickInfoList + firstQuickEntry, 2);
        const uint64_t secondFlags = clean.quickInfoList + firstQuickEntry + quickEntryLength + 24;
        const uint32_t flagsLeft = clean.analysis[secondFlags] & ~2u;
        row("kvf-record-data-flags.d", secondFlags, 0x02, {},
            {kvf + "the data flags " + hex(flagsLeft) + " of spectrum 2 leave out the line record at " +
             hex(second.line) + " listed for it; it is read"},
            {scansOf(lineContent)});
        ownListsOnly = false;

        // A column offset that alone breaks the layout the others and the size give: the column is
        // read where they put it, and the spectrum is written whole.
        const uint64_t block = second.line + 52;
        row("kvf-record-line-column.d", block + 8, 0x04, {},
            {kvf + "line record of spectrum 2 at " + hex(second.line) +
             ": the offset 0x50 of its intensity column contradicts its size 0xb4 and its other columns of "
             "11 "
             "peaks, which put it at 0x54; it is read from there"},
            {lineContent});
        // A zero run over the peak count and the column offsets: the peaks the size still holds
        // have no count to be read by, and the spectrum is counted lost.
        row("kvf-record-line-zeroed.d", block, 0, {},
            {kvf + "line record of spectrum 2 at " + hex(second.line) +
                 ": its peak count 0 contradicts its size 0xb4, which holds 0x58 bytes behind its column "
                 "header; the line record is left out",
             "2 of 3 spectra written"},
            {"scanCount=\"2\""}, "Sample One.mzXML", block + 27);
        // The column offsets zeroed under a count: peaks without positions cannot be read.
        row("kvf-record-line-no-columns.d", block + 4, 0, {},
            {kvf + "line record of spectrum 2 at " + hex(second.line) +
                 ": its peak count 11 contradicts its column offsets, which give it no position column; the "
                 "line record is left out",
             "2 of 3 spectra written"},
            {"scanCount=\"2\""}, "Sample One.mzXML", block + 27);

        // A size that contradicts the count: the count's points end where the line record begins,
        // so the count holds and no byte behind the record is read.
        row("kvf-record-profile-size.d", second.scan + 1, 0x04, {"--profile"},
            {kvf + "profile record of spectrum 2 at " + hex(second.scan) +
             ": its size 0x4cc contradicts its point count 40, whose 0xcc bytes end where the record that "
             "follows begins; the 40 points are read"},
            {profileContent});
        // Counts that contradict the size: what the size holds is read.
        row("kvf-record-profile-count.d", second.scan + 24, 0x08, {"--profile"},
            {kvf + "profile record of spectrum 2 at " + hex(second.scan) +
             ": its point count 32 contradicts its size 0xcc, which holds 40 points; the 40 points its size "
             "holds are read"},
            {profileContent});
        row("kvf-record-line-count.d", block, 0x02, {},
            {kvf + "line record of spectrum 2 at " + hex(second.line) +
             ": its peak count 9 contradicts its size 0xb4 and its column offsets, which are those of 11 "
             "peaks; the 11 peaks are read"},
            {lineContent});

        // One bit turns spectrum 1's first stored intensity (1.0) into infinity, another sets the
        // top bit of its raw count: the point is left out of the peaks and the count out of the
        // mzData document, told with the base peak and total ion current they leave unknown.
        {
            const KvfSpectrumOffsets& first = clean.spectra[0];
            KvfAnalysisImage image = clean;
            image.analysis[first.scan + 44 + 3] ^= 0x40;
            image.analysis[first.scan + 28 + 3] ^= 0x80;
            rows.push_back(KvfWarnedRow(
                "kvf-record-intensity-infinity.d", image, {"--profile", "-f", "mzData"},
                {"spectrum 1: 1 of its 40 intensities is not a finite number (infinity, at m/z "
                 "100.00000000); its "
                 "acquisition count 2147483688 is beyond a 32-bit integer; the point, the base peak, the "
                 "total ion "
                 "current and the acquisition count are left out"},
                {"<spectrumInstrument msLevel=\"1\" mzRangeStart=\"100.50000000\""}, "Sample One.mzData"));
        }
        // One bit of spectrum 2's calibration makes the m/z of its only peak infinity: the point is
        // left out, and with it the spectrum, which is counted as not written and has no file.
        {
            KvfAnalysisImage image = BuildKvfAnalysis(ValueTableAnalysis({16, 0x00, false}));
            const uint64_t calibration = ConditionSubRecord(image, 1, 0x06);
            const uint64_t calibrationEnd = calibration + SubRecordSize(image, calibration);
            image.analysis.at(calibrationEnd - 1) ^= 0x40;
            FaultCase c = KvfWarnedRow("kvf-record-mz-infinity-csv.d", image, {"-f", "CSV"},
                                       {"spectrum 2: 1 of its 1 m/z values is not a finite number (infinity, "
                                        "at point 1); the point is left out; the spectrum is not written",
                                        "2 of 3 spectra written"},
                                       {"102.000000,50.000000"}, "Sample_00000_1.20.csv");
            c.written = {"Sample_00000_1.20.csv", "Sample_00002_1.40.csv"};
            rows.push_back(c);
        }
        // One spectrum's records cost that spectrum, or the values they hold, told and counted:
        // a value table whose entry offset leads past it is left out with its values (spectrum 2's
        // collision energy); a sub-record whose size runs past its condition leaves what lies
        // from there unread (here the calibration: the spectrum is lost); a line record of another
        // spectrum's number is left out; one whose layout code names no layout is read as the
        // layout its size and column offsets are.
        uint32_t valueTableEntries = 0;
        std::memcpy(&valueTableEntries, clean.analysis.data() + valueTable + 8, 4);
        row("kvf-record-value-table-entry.d", valueTable + 8, 0x04, {},
            {kvf + "double value table of spectrum 2 at " + hex(valueTable) +
             ": its counts and offsets lead past its end (0x8 bytes needed, " +
             hex(valueTableSize - (valueTableEntries ^ 0x04u)) + " left at " +
             hex(valueTable + (valueTableEntries ^ 0x04u)) +
             "); it is left out: the values it holds are not written"},
            {"msLevel=\"2\" peaksCount=\"11\""});
        const uint64_t calibration = subRecord(second.condition, 0x0006);
        uint32_t calibrationSize = 0, conditionSize = 0;
        std::memcpy(&calibrationSize, clean.analysis.data() + calibration, 4);
        std::memcpy(&conditionSize, clean.analysis.data() + second.condition, 4);
        // The calibration block's size past the condition's end: the sub-records behind it begin
        // where its own size says and run to the profile record, so its size is the damaged word.
        row("kvf-record-sub-record-size.d", calibration + 1, 0x01, {},
            {kvf + "spectrum condition of spectrum 2 at " + hex(second.condition) + ": its sub-record at " +
             hex(calibration) + " of size " + hex(calibrationSize ^ 0x100u) +
             " contradicts the sub-records behind it, which begin at " + hex(calibration + calibrationSize) +
             " and run up to the record at " + hex(second.condition + conditionSize) + "; it is read as " +
             hex(calibrationSize) + " bytes long"},
            {"scanCount=\"3\""});
        row("kvf-record-line-number.d", second.line + 12, 0x01, {},
            {kvf + "line record of spectrum 2 at " + hex(second.line) +
                 ": its spectrum number 3 is not its spectrum condition's 2; the line record is left out",
             "2 of 3 spectra written"},
            {"scanCount=\"2\""});
        row("kvf-record-line-layout.d", second.line + 20, 0x04, {},
            {kvf + "line record of spectrum 2 at " + hex(second.line) +
             ": its layout code 5 contradicts its size 0xb4 and its column offsets, which are those of "
             "layout 1 "
             "(a 40-byte column header and 4-byte columns); it is read as layout 1"},
            {lineContent});
        // A condition size that ends inside its last sub-record, whose sub-records run on to the
        // profile record behind it: the size is the damaged word, and the last table is read.
        row("kvf-record-condition-size.d", second.condition, 0x10, {},
            {kvf + "spectrum condition of spectrum 2 at " + hex(second.condition) + ": its size " +
             hex(conditionSize ^ 0x10u) +
             " contradicts its sub-records, which run from behind its head up to "
             "the record at " +
             hex(second.condition + conditionSize) + "; it is read as " + hex(conditionSize) + " bytes long"},
            {"scanCount=\"3\"", "msLevel=\"2\" collisionEnergy=\"35\" peaksCount=\"11\""});
        // A key of the line-record list that names another spectrum, in a list holding every
        // spectrum's: its place gives its number, and the parents' line data give the precursor
        // intensities as before.
        ownListsOnly = true;
        uint32_t lineList = 0;
        std::memcpy(&lineList, clean.analysis.data() + clean.spectrumTable + 8 + 8 * 3 + 4, 4);
        row("kvf-record-line-key.d", clean.spectrumTable + lineList + 12, 0x04, {"--profile"},
            {kvf + "spectrum table at " + hex(clean.spectrumTable) + ": entry 2 of its line-record list at " +
             hex(clean.spectrumTable + lineList) +
             " has key 6, while the other entries hold the keys of their places; its place gives spectrum 2, "
             "and its line record is read as spectrum 2's"},
            {scansOf(profileContent)});
        ownListsOnly = false;
        // One bit of spectrum 3's calibration block's type word: its blob is read as a calibration
        // whose pieces end where its size does, which no other record's layout gives, so it is
        // read as the calibration block it is, and spectrum 3 is written.
        const uint64_t thirdCalibration = subRecord(clean.spectra[2].condition, 0x0006);
        row("kvf-record-calibration-type.d", thirdCalibration + 4, 0x01, {},
            {kvf + "calibration block of spectrum 3 at " + hex(thirdCalibration) +
             ": its type word 0xbfa00007 contradicts its size and layout, which are a calibration block's; "
             "it is read as one"},
            {scansOf(lineContent)});
        return rows;
    }

    // Texts of analysis.kvf that run together, definitions of a type no value is read by, an index
    // whose header frame is damaged and a cut calib.bin: each is told with its file, record, field
    // and offset, and what the record's bytes bear out is read.
    std::vector<FaultCase> KvfTextAndSideFileCases() {
        const KvfAnalysisImage clean = BuildKvfAnalysis(RecordRowAnalysis());
        const auto u32At = [&clean](uint64_t at) {
            uint32_t value = 0;
            std::memcpy(&value, clean.analysis.data() + at, 4);
            return value;
        };
        std::vector<FaultCase> rows;
        // `bit` of the byte at `at` flipped: exit 0, `warning` on standard error and in the log,
        // the output named `output` holding each of `holds`.
        const auto row = [&](const std::string& name, uint64_t at, uint8_t bit, const std::string& warning,
                             const std::vector<std::string>& holds,
                             const std::string& output = "Sample One.mzXML") {
            KvfAnalysisImage image = clean;
            image.analysis[at] ^= bit;
            rows.push_back(KvfWarnedRow(name, image, {}, {"analysis.kvf: " + warning}, holds, output));
        };
        const std::string description = "analysis description at " + hex(clean.description) + ": ";
        const auto textAt = [&](std::size_t text) { return u32At(clean.description + 8 + 4 * text); };
        const auto runTogether = [&](std::size_t text, uint8_t bit, const std::string& name,
                                     const std::string& before) {
            const uint32_t stored = textAt(text) ^ bit;
            return description + "the offset " + hex(stored) + " of its " + name +
                   " does not begin right after the zero byte that ends its " + before + " at " +
                   hex(textAt(text)) + "; its texts are zero-ended and follow one another, and the " + name +
                   " is read from " + hex(textAt(text));
        };
        // The sample name one byte off, either way: the output keeps its name.
        row("kvf-text-sample-name.d", clean.description + 8 + 4 * 8, 0x01,
            runTogether(8, 0x01, "sample name", "acquisition software version"), {"scanCount=\"3\""});
        // The comment four bytes off: the sample name keeps its end.
        row("kvf-text-sample-comment.d", clean.description + 8 + 4 * 9, 0x04,
            runTogether(9, 0x04, "sample comment", "sample name"), {"scanCount=\"3\""});
        // The software name one byte off: the operator keeps its end.
        row("kvf-text-software-name.d", clean.description + 8 + 4 * 3, 0x01,
            runTogether(3, 0x01, "acquisition software name", "operator"),
            {"<operator first=\"Ann\" last=\"Smith\"/>", "name=\"AcquisitionControl\""});

        // A definition's name one byte in: the collision energy is still written.
        const uint64_t firstEntry = clean.definitions + 12;
        const std::string entry = "parameter-definition table at " + hex(clean.definitions) +
                                  ": entry 1 (parameter 7) at " + hex(firstEntry) + ": ";
        row("kvf-text-definition-name.d", firstEntry + 8, 0x01,
            entry +
                "the offset 0x15 of its name does not begin right after its 20-byte header at 0x14; its "
                "texts are "
                "zero-ended and follow one another, and the name is read from 0x14",
            {"collisionEnergy=\"35\"", "collisionEnergy=\"20\""});
        // Its data type 10 -> 138: the collision energy cannot be written, and that is said.
        row("kvf-text-definition-type.d", firstEntry + 4, 0x80,
            entry +
                "its data type 138 is none of 5 (int32), 10 (double) and 11 (string); the entry is left out: "
                "parameter 7 is not defined, and its values are not written",
            {"scanCount=\"3\""});

        // An index whose header frame holds a table's record, its CRC matching: the index is not
        // read, at once, and the spectra come from analysis.kvf's own table.
        {
            KvfAnalysisImage image = clean;
            std::vector<uint8_t> payload(image.index.begin() + 12, image.index.begin() + 40);
            payload[4] = 0x03;
            const std::vector<uint8_t> frame = KvfFrame(payload);
            std::copy(frame.begin(), frame.end(), image.index.begin());
            const std::string warning =
                "analysis.kvf_idx: side-file header frame at 0x0: payload refused: record 0xbfa07003 instead "
                "of "
                "0xbfa07001; the index is not read: all 3 spectra are taken from analysis.kvf's own spectrum "
                "table";
            FaultCase c = KvfWarnedRow("kvf-text-index-header.d", image, {}, {warning}, {"scanCount=\"3\""},
                                       "Sample One.mzXML");
            c.notInErr = {"expected resource type", "error 164"};
            rows.push_back(c);
        }

        // The index's head frame start record reads as a file-end record: the finished index is
        // damaged there, not waited for, and analysis.kvf's own table lists the spectra.
        {
            KvfAnalysisImage image = clean;
            const uint64_t head = clean.firstIndexEntry - 42;
            image.index[head + 4] ^= 0x02;
            const std::string warning = "analysis.kvf_idx: index head frame at " + hex(head) +
                                        ": no frame start record; the entries behind it are not read; 3 of 3 "
                                        "spectra taken from analysis.kvf's spectrum table, none lost";
            FaultCase c = KvfWarnedRow("kvf-text-index-head.d", image, {}, {warning}, {"scanCount=\"3\""},
                                       "Sample One.mzXML");
            c.notInErr = {"could not open analysis meta info"};
            rows.push_back(c);
        }

        // calib.bin cut inside its second entry: what is cut, where, and what it costs.
        {
            using QORV::OMRA::CalibrationInformationMap;
            using QORV::OMRA::SpectrumTypeKey;
            const auto bytesOf = [](const CalibrationInformationMap& map) {
                QORV::GVL::GENERIC::OHeapBinary out;
                QORV::OMRA::WriteCalibrationInformationMap(out, map);
                return out.GetBytes();
            };
            CalibrationInformationMap map;
            map.emplace(SpectrumTypeKey(1, 0, 0, 0), QORV::OMRA::CreateCalibrationInformationCommon());
            const uint64_t second = bytesOf(map).size();
            map.emplace(SpectrumTypeKey(2, 0, 0, 0), QORV::OMRA::CreateCalibrationInformationCommon());
            std::vector<uint8_t> calib = bytesOf(map);
            calib.resize(second + (calib.size() - second) / 2);
            FaultCase c;
            c.name = "kvf-text-calib-cut.d";
            c.folder = WriteKvf(c.name, clean);
            std::ofstream(c.folder / "calib.bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(calib.data()),
                       static_cast<std::streamsize>(calib.size()));
            const std::string reason =
                "could not read existing calibration information file: entry 2 of 2 (spectrum type and "
                "calibration "
                "information) at " +
                hex(second) + " runs past the end of the file at " + hex(calib.size()) +
                ": the file is cut short, or a size or count in it is damaged; without its calibration "
                "information "
                "the analysis is not converted";
            c.err = {failure(c.folder, reason + " (file: calib.bin)", 98)};
            c.log = {"Error ID:  98", reason};
            c.notInErr = {"iostream error", "hit EOF"};
            rows.push_back(c);
        }

        // The index head frame's length runs past the end of a finished index: its length is
        // damaged, not cut by a writer, and analysis.kvf's own table lists the spectra at once.
        {
            KvfAnalysisImage image = clean;
            const uint64_t head = clean.firstIndexEntry - 42;
            image.index[head + 11] ^= 0x10;
            const std::string warning =
                "analysis.kvf_idx: index head frame at " + hex(head) +
                ": length 0x1000002a where it has 0x2a; the entries behind it are not "
                "read; 3 of 3 spectra taken from analysis.kvf's spectrum table, none lost";
            FaultCase c = KvfWarnedRow("kvf-text-index-head-length.d", image, {}, {warning},
                                       {"scanCount=\"3\""}, "Sample One.mzXML");
            c.notInErr = {"could not open analysis meta info", "cut short"};
            rows.push_back(c);
        }

        // The quick-information table's header frame fails its CRC in a finished analysis: the
        // table is not read, and analysis.kvf's own list has every row.
        {
            KvfAnalysisImage image = clean;
            image.table[12 + 8] ^= 0x01;
            const std::string warning =
                "analysis.kvf_xtr: side-file header frame at 0x0: CRC mismatch: 0x8faabb42 stored, "
                "0xbba83494 "
                "computed; the table is not read; analysis.kvf's own quick-information list is read instead, "
                "nothing lost";
            FaultCase c = KvfWarnedRow("kvf-text-table-header.d", image, {}, {warning}, {"scanCount=\"3\""},
                                       "Sample One.mzXML");
            c.notInErr = {"error 164"};
            rows.push_back(c);
        }

        // Its head frame fails its CRC: no row is read, and that is said with what stands in.
        {
            KvfAnalysisImage image = clean;
            image.table[152 + 12 + 8] ^= 0x01;
            FaultCase c = KvfWarnedRow("kvf-text-table-head.d", image, {},
                                       {"analysis.kvf_xtr: table head frame at 0x98: CRC mismatch: 0x"},
                                       {"scanCount=\"3\""}, "Sample One.mzXML");
            c.err = {c.err.front().substr(0, c.err.front().size() - 1),
                     "; the rows behind it are not read; analysis.kvf's own quick-information list is read "
                     "instead, nothing lost\n"};
            rows.push_back(c);
        }
        return rows;
    }

    // A spectrum-condition key that repeats another's (keys 1, 2, 2) is mended by its place, as a
    // key outside the numbers is: the spectra are read as the undamaged analysis's.
    std::vector<FaultCase> KvfRepeatedConditionKeyCases() {
        KvfAnalysisImage image = BuildKvfAnalysis(RecordRowAnalysis());
        // Without the side files, analysis.kvf's own spectrum table lists the spectra.
        image.index.clear();
        image.table.clear();
        const fs::path cleanFolder = WriteKvf("kvf-repeated-key-clean.d", image);
        const ProgramRun clean = Run({"convert", cleanFolder.string()});
        EXPECT_EQ(clean.exitCode, 0) << clean.err;
        EXPECT_EQ(clean.err, "");
        const std::string converted = ReadBytes(cleanFolder / "Sample One.mzXML");
        const std::size_t scansFrom = converted.find("<scan ");
        const std::string scans = converted.substr(scansFrom, converted.find("</msRun>") - scansFrom);
        fs::remove_all(cleanFolder);

        uint32_t conditionList = 0;
        std::memcpy(&conditionList, image.analysis.data() + image.spectrumTable + 8 + 8 + 4, 4);
        const uint64_t listAt = image.spectrumTable + conditionList;
        image.analysis[listAt + 2 * 12] ^= 0x01;  // key 3 -> 2
        return {KvfWarnedRow("kvf-repeated-condition-key.d", image, {},
                             {"analysis.kvf: spectrum table at " + hex(image.spectrumTable) +
                              ": entry 3 of its spectrum-condition list at " + hex(listAt) +
                              " has key 2, while the other entries hold the keys of their places; its place "
                              "gives spectrum 3, and it is read as spectrum 3"},
                             {scans}, "Sample One.mzXML")};
    }

    std::vector<FaultCase> KvfSpectrumRecordCases() {
        std::vector<FaultCase> rows;
        // Spectrum 2's calibration bytes name a kind of calibration there is none of: its m/z
        // values cannot be computed, so its peaks are lost and counted, not written as a CSV file
        // that holds only its header line.
        {
            KvfAnalysisImage image = BuildKvfAnalysis(SmallAnalysis());
            const uint64_t condition = image.spectra[1].condition;
            uint64_t block = condition + 40;
            while (block + 8 <= image.analysis.size() &&
                   !(image.analysis[block + 4] == 0x06 && image.analysis[block + 5] == 0x00 &&
                     image.analysis[block + 6] == 0xa0 && image.analysis[block + 7] == 0xbf))
                ++block;
            uint32_t size = 0;
            std::memcpy(&size, image.analysis.data() + block, 4);
            image.analysis[block + 12 + 1] ^= 0x04;
            FaultCase c;
            c.name = "kvf-calibration-kind.d";
            c.folder = WriteKvf(c.name, image);
            c.options = {"-f", "CSV"};
            c.exitCode = 0;
            const std::string warning = "analysis.kvf: calibration block of spectrum 2 at " + hex(block) +
                                        ": its " + std::to_string(size - 12) +
                                        " calibration bytes hold no calibration that can be read; the "
                                        "spectrum's m/z values cannot be computed and its line data are lost";
            c.err = {"lumivane: " + c.folder.string() + ": warning: " + warning + "\n",
                     "warning: 2 of 3 spectra written\n"};
            c.log = {"Lumivane Message: WARNING: " + warning};
            // Spectrum 2 is written nowhere; spectrum 3 keeps its place.
            c.written = {"Sample_00000_1.20.csv", "Sample_00002_1.40.csv"};
            rows.push_back(c);
        }
        // An analysis being acquired (no lists in analysis.kvf: the index and analysis.kvf_xtr list
        // the spectra) whose index entry of spectrum 3's condition fails its CRC: spectrum 3 is
        // counted lost, and the index is not said to list every spectrum.
        {
            KvfAnalysisDescription d = SmallAnalysis();
            d.withIndex = true;
            d.withTable = true;
            d.withSpectrumTable = false;
            d.withQuickInfoList = false;
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            uint64_t frame = 0;
            for (uint64_t at = image.firstIndexEntry; at + 48 <= image.index.size(); at += 48) {
                const uint8_t* payload = image.index.data() + at + 12;
                if (payload[0] == 0x02 && payload[1] == 0x20 && payload[8] == 3) frame = at;
            }
            image.index[frame + 12 + 20] ^= 0x01;
            FaultCase c;
            c.name = "kvf-acquiring-condition-entry.d";
            c.folder = WriteKvf(c.name, image);
            c.exitCode = 0;
            const std::string warning =
                "analysis.kvf_idx: index entry frame at " + hex(frame) + ": CRC mismatch: 0x";
            c.err = {"lumivane: " + c.folder.string() + ": warning: " + warning,
                     "; one entry skipped, 1 of 3 spectra lost: spectrum 3\n",
                     "warning: 2 of 3 spectra written\n"};
            c.log = {"Lumivane Message: WARNING: " + warning};
            c.notInErr = {"still lists all"};
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}};
            rows.push_back(c);
        }
        return rows;
    }

    // A line record without its position column, a quick-information entry whose length leads
    // past the next one, a spectrum table whose condition count falls short of its entries, and a
    // calib.bin whose first tag is damaged: each told in words, what it damages costed and counted.
    std::vector<FaultCase> KvfListAndRecordCases() {
        KvfAnalysisImage clean = BuildKvfAnalysis(RecordRowAnalysis());
        // analysis.kvf's own lists: no index, no analysis.kvf_xtr.
        clean.index.clear();
        clean.table.clear();
        const auto u16At = [&clean](uint64_t at) {
            uint16_t value = 0;
            std::memcpy(&value, clean.analysis.data() + at, 2);
            return value;
        };
        const auto u32At = [&clean](uint64_t at) {
            uint32_t value = 0;
            std::memcpy(&value, clean.analysis.data() + at, 4);
            return value;
        };
        const auto scansOf = [](const fs::path& file) {
            const std::string text = ReadBytes(file);
            const std::size_t from = text.find("<scan ");
            const std::size_t to = text.find("</msRun>");
            return from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
        };
        std::string scans;
        {
            const fs::path folder = WriteKvf("kvf-list-clean.d", clean);
            const ProgramRun run = Run({"convert", folder.string()});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            scans = scansOf(folder / "Sample One.mzXML");
            fs::remove_all(folder);
        }
        EXPECT_NE(scans.find(">500.25000000</precursorMz>"), std::string::npos) << scans;
        std::vector<FaultCase> rows;
        const std::string kvf = "analysis.kvf: ";

        // Spectrum 3's position column offset zeroed, its intensity column still where it was:
        // the peaks have no positions, so the line record is left out, told and counted.
        {
            KvfAnalysisImage image = clean;
            const uint64_t block = clean.spectra[2].line + 52;
            PatchU32(image.analysis, block + 4, 0);
            rows.push_back(KvfWarnedRow("kvf-list-line-position.d", image, {},
                                        {kvf + "line record of spectrum 3 at " + hex(clean.spectra[2].line) +
                                             ": its peak count 11 contradicts its column offsets, which give "
                                             "it no position column; the line record is left out",
                                         "2 of 3 spectra written"},
                                        {"scanCount=\"2\""}, "Sample One.mzXML"));
        }
        // The length of spectrum 2's quick-information entry two bytes too long: the entries behind
        // it are found where they begin, and every spectrum is written as in the undamaged analysis.
        {
            KvfAnalysisImage image = clean;
            const uint64_t first = clean.quickInfoList + u16At(clean.quickInfoList + 8);
            const uint64_t second = first + u16At(first);
            const uint16_t length = u16At(second);
            image.analysis[second] ^= 0x02;
            rows.push_back(KvfWarnedRow(
                "kvf-list-entry-length.d", image, {},
                {kvf + "quick-information entry of spectrum 2 at " + hex(second) + ": its length " +
                 hex(length ^ 0x02u) + " contradicts the entries behind it, which begin at " +
                 hex(second + length) + "; it is read as " + hex(length) + " bytes long"},
                {scans}, "Sample One.mzXML"));
        }
        // The sign of spectrum 2's quick-information condition value turned: a value above 0
        // leaves the spectrum out, its spectrum condition's -1 does not, and nothing tells which
        // copy is damaged: the spectrum is neither left out unsaid nor written.
        {
            KvfAnalysisImage image = clean;
            const uint64_t first = clean.quickInfoList + u16At(clean.quickInfoList + 8);
            const uint64_t second = first + u16At(first);
            image.analysis[second + 52 + 3] ^= 0x80;
            rows.push_back(KvfWarnedRow("kvf-list-condition-value.d", image, {},
                                        {kvf + "the condition value 1 of spectrum 2 in its quick information "
                                               "contradicts its spectrum condition's -1; by the one it is "
                                               "written, by the other left out: it is not written",
                                         "2 of 3 spectra written"},
                                        {"scanCount=\"2\""}, "Sample One.mzXML"));
        }
        // The same on the other side: spectrum 3 is left out by its value 0.5, and the sign of its
        // spectrum condition's copy turned does not add it.
        {
            KvfAnalysisDescription d = RecordRowAnalysis();
            d.withIndex = false;
            d.withTable = false;
            d.spectra[2].conditionValue = 0.5f;
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            image.analysis[image.spectra[2].condition + 36 + 3] ^= 0x80;
            rows.push_back(
                KvfWarnedRow("kvf-list-condition-own-value.d", image, {},
                             {kvf + "the condition value 0.5 of spectrum 3 in its quick information "
                                    "contradicts its spectrum condition's -0.5; by the one it is "
                                    "written, by the other left out: it is not written",
                              "2 of 3 spectra written"},
                             {"scanCount=\"2\""}, "Sample One.mzXML"));
        }
        // One bit of the length of spectrum 1's quick-information entry, the entries holding the
        // calibration's bytes as 40-byte blobs: every entry is weighed as the one in doubt, and
        // only entry 1's read as long as the place of entry 2 says lays the entries out to the
        // list's end; the damaged length is named, the spectra written as undamaged.
        {
            KvfAnalysisDescription d = RecordRowAnalysis();
            d.withIndex = false;
            d.withTable = false;
            for (KvfSpectrumDescription& spectrum : d.spectra) {
                spectrum.quickInfoBlob.assign(d.calibrationBlob.begin() + 4, d.calibrationBlob.end());
                spectrum.quickInfoBlob.resize(40);
            }
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            const uint64_t first = image.quickInfoList + 20;
            uint16_t length = 0;
            std::memcpy(&length, image.analysis.data() + first, 2);
            EXPECT_EQ(length, 0x64);
            image.analysis[first] ^= 0x08;
            rows.push_back(KvfWarnedRow(
                "kvf-list-first-entry-length.d", image, {},
                {kvf + "quick-information entry of spectrum 1 at " + hex(first) + ": its length " +
                 hex(length ^ 0x08u) + " contradicts the entries behind it, which begin at " +
                 hex(first + length) + "; it is read as " + hex(length) + " bytes long"},
                {scans}, "Sample One.mzXML"));
        }
        // The list's first-entry offset one bit off: the entries are read from behind its head, and
        // the retention times are the undamaged ones.
        {
            KvfAnalysisImage image = clean;
            const uint64_t list = clean.quickInfoList;
            image.analysis[list + 8] ^= 0x01;
            rows.push_back(KvfWarnedRow("kvf-list-first-entry-offset.d", image, {},
                                        {kvf + "quick-information list at " + hex(list) +
                                         ": its first-entry offset 0x15 does not lead to its entries, which "
                                         "fill its size " +
                                         hex(u32At(list)) +
                                         " from right behind its 20-byte head; they are read "
                                         "from there"},
                                        {scans}, "Sample One.mzXML"));
        }
        // The time-stamp base damaged in one copy: the list's gives the times, unless it puts a
        // spectrum beyond a day and the meta information's does not.
        {
            KvfAnalysisImage image = clean;
            image.analysis[clean.metaHead + 32 + 2] ^= 0x40;  // 100 -> 4194404
            rows.push_back(
                KvfWarnedRow("kvf-list-meta-base.d", image, {},
                             {kvf + "quick-information list at " + hex(clean.quickInfoList) +
                              ": its time-stamp base 100 contradicts the analysis meta information's "
                              "4194404; its times are taken with its own"},
                             {scans}, "Sample One.mzXML"));
        }
        {
            KvfAnalysisImage image = clean;
            image.analysis[clean.quickInfoList + 12 + 3] ^= 0x40;  // 100 -> 1073741924
            rows.push_back(KvfWarnedRow("kvf-list-own-base.d", image, {},
                                        {kvf + "quick-information list at " + hex(clean.quickInfoList) +
                                         ": its time-stamp base 1073741924 contradicts the analysis meta "
                                         "information's 100; by its own "
                                         "the latest spectrum would be taken at 32212257.72 s, beyond a day; "
                                         "its times are taken with "
                                         "the meta information's"},
                                        {scans}, "Sample One.mzXML"));
        }
        // An analysis being acquired (no lists in analysis.kvf): the meta information keeps the
        // only copy of the time-stamp base, and a high bit of it puts every spectrum beyond a day:
        // the times are withheld, not written.
        {
            KvfAnalysisDescription d = RecordRowAnalysis();
            d.withSpectrumTable = false;
            d.withQuickInfoList = false;
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            image.analysis[image.metaHead + 32 + 3] ^= 0x40;  // 100 -> 1073741924
            rows.push_back(
                KvfWarnedRow("kvf-acquiring-meta-base.d", image, {},
                             {kvf + "the analysis meta information's time-stamp base 1073741924, "
                                    "of which the analysis keeps no other copy, puts spectrum 1 at "
                                    "10737419.24 s, beyond a day: the base is damaged, and the "
                                    "retention times of spectra 1 to 3 are withheld"},
                             {"<scan num=\"1\" centroided=\"1\" polarity=\"+\" msLevel=\"1\"",
                              "<scan num=\"3\" centroided=\"1\" polarity=\"+\" msLevel=\"2\""},
                             "Sample One.mzXML"));
        }
        // Spectrum 2's quick-information time stamp one bit beyond a day (bit 56), and its
        // condition's copy one whose product with the base wraps to 2.000084 s, between its
        // neighbours: a wrapped product is no time, and the condition's copy is not taken; with
        // neither copy a time within reason, scan 2 is written without one.
        {
            KvfAnalysisImage image = clean;
            const uint64_t first = clean.quickInfoList + u16At(clean.quickInfoList + 8);
            const uint64_t second = first + u16At(first);
            image.analysis[second + 8 + 7] ^= 0x01;
            const uint64_t wrapping = 184467440737115517u;  // x 100 = 2^64 + 2000084
            std::memcpy(image.analysis.data() + image.spectra[1].condition + 24, &wrapping, sizeof wrapping);
            FaultCase c = KvfWarnedRow(
                "kvf-list-condition-time-wraps.d", image, {},
                {kvf + "the time stamp 72057594037947936 ticks of spectrum 2 in its "
                       "quick information contradicts its spectrum condition's "
                       "184467440737115517 ticks; its time 7205759403794.794 s lies beyond a day, and the "
                       "condition's wraps past 64 bits: the retention time of spectrum 2 is withheld"},
                {"<scan num=\"2\" centroided=\"1\" polarity="}, "Sample One.mzXML");
            c.notInErr = {"PT7205759403794"};
            rows.push_back(c);
        }
        // The spectrum table's count of conditions 3 -> 2 while its lists' offsets leave room for
        // three: the three are read, and no spectrum is lost.
        {
            KvfAnalysisImage image = clean;
            const uint64_t count = clean.spectrumTable + 8 + 8;
            PatchU32(image.analysis, count, 2);
            rows.push_back(KvfWarnedRow(
                "kvf-list-table-count.d", image, {},
                {kvf + "spectrum table at " + hex(clean.spectrumTable) + ": its spectrum-condition list at " +
                 hex(clean.spectrumTable + u32At(count + 4)) +
                 " counts 2 entries, but the offsets of its lists and its size " +
                 hex(u32At(clean.spectrumTable)) + " leave room for 3 entries; the 3 entries are read"},
                {scans}, "Sample One.mzXML"));
        }
        // The spectrum table's line-record list without its offset, its count kept: its entries lie
        // behind the profile-record list up to the table's end, and every line spectrum is read.
        {
            KvfAnalysisImage image = clean;
            const uint64_t table = clean.spectrumTable;
            const uint64_t lineList = table + 8 + 8 * 3;
            PatchU32(image.analysis, lineList + 4, 0);
            rows.push_back(KvfWarnedRow(
                "kvf-list-line-list-offset.d", image, {},
                {kvf + "spectrum table at " + hex(table) +
                 ": its line-record list counts 3 entries but has no offset, and the 3 entries behind its "
                 "profile-record list fill the room up to " +
                 hex(u32At(table)) + "; they are read as its entries at " + hex(table + u32At(lineList + 4))},
                {scans}, "Sample One.mzXML"));
        }
        // calib.bin whose first tag (the map's) has one bit changed: where, what it reads, what it
        // should be and what that costs, in words.
        {
            using QORV::OMRA::CalibrationInformationMap;
            using QORV::OMRA::SpectrumTypeKey;
            CalibrationInformationMap map;
            map.emplace(SpectrumTypeKey(1, 0, 0, 0), QORV::OMRA::CreateCalibrationInformationCommon());
            QORV::GVL::GENERIC::OHeapBinary out;
            QORV::OMRA::WriteCalibrationInformationMap(out, map);
            std::vector<uint8_t> calib = out.GetBytes();
            calib.at(0) ^= 0x01;
            FaultCase c;
            c.name = "kvf-list-calib-tag.d";
            c.folder = WriteKvf(c.name, clean);
            std::ofstream(c.folder / "calib.bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(calib.data()),
                       static_cast<std::streamsize>(calib.size()));
            const std::string reason =
                "could not read existing calibration information file: the header of its entries at 0x0: the "
                "tag at 0x0 reads 0xbfa00005 where the map of calibration information begins with the tag "
                "0xbfa00004; none of its entries can be read; without its calibration information the "
                "analysis "
                "is not converted";
            c.err = {failure(c.folder, reason + " (file: calib.bin)", 98)};
            c.log = {"Error ID:  98", reason};
            c.notInErr = {"CMagicNumber", "CBinaryReader", "CMap"};
            rows.push_back(c);
            // Its count's top bit set: a count no file of this kind holds, said with its place.
            calib.at(0) ^= 0x01;
            calib.at(7) ^= 0x80;
            c.name = "kvf-list-calib-count.d";
            c.folder = WriteKvf(c.name, clean);
            std::ofstream(c.folder / "calib.bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(calib.data()),
                       static_cast<std::streamsize>(calib.size()));
            const std::string count =
                "could not read existing calibration information file: the header of its entries at 0x0: the "
                "size or count at 0x4 reads 2147483649, more than any count of this file can be; it is "
                "damaged; "
                "without its calibration information the analysis is not converted";
            c.err = {failure(c.folder, count + " (file: calib.bin)", 98)};
            c.log = {"Error ID:  98", count};
            c.notInErr = {"numeric conversion", "overflow"};
            rows.push_back(c);
        }
        // The offset of the segment condition in the spectrum table with its top bit set: no
        // place of the file, said as such, with what it costs.
        {
            KvfAnalysisImage image = clean;
            const uint64_t entry = clean.spectrumTable + u32At(clean.spectrumTable + 12);
            image.analysis[entry + 4 + 7] ^= 0x80;
            FaultCase c;
            c.name = "kvf-list-segment-offset.d";
            c.folder = WriteKvf(c.name, image);
            const std::string reason =
                "analysis.kvf: segment condition 1 at " + hex((uint64_t{1} << 63) | u32At(entry + 4)) +
                ", as the spectrum table lists it: the offset lies past the end of "
                "analysis.kvf at " +
                hex(clean.analysis.size()) + "; the segment's parameters cannot be read";
            c.err = {failure(c.folder, reason, 100)};
            c.log = {"Error ID:  100", reason};
            c.notInErr = {"seeking failed", "(file: )"};
            rows.push_back(c);
        }
        return rows;
    }

    // The collision energy's definition says its values are texts or int32 while spectrum 2 holds
    // it in a double table and spectrum 3 in a legacy value table: told once for each kind of
    // table, with what is read and what is not written.
    std::vector<FaultCase> KvfDefinitionTypeCases() {
        const KvfAnalysisImage clean = BuildKvfAnalysis(RecordRowAnalysis());
        const auto subRecord = [&clean](std::size_t s, uint16_t type) {
            return ConditionSubRecord(clean, s, type);
        };
        const uint64_t entry = clean.definitions + 12;  // the collision energy's definition
        const std::string where = "analysis.kvf: parameter-definition table at " + hex(clean.definitions) +
                                  ": entry 1 (parameter 7) at " + hex(entry) + ": its data type ";
        const std::string doubles =
            "contradicts the double value table of spectrum 2 at " + hex(subRecord(1, 0x0012)) +
            ", which holds a double for it; the table's values are read as it holds them";
        const std::string legacy =
            "contradicts the legacy value table of spectrum 3 at " + hex(subRecord(2, 0x0001));
        const std::string notWritten =
            ": parameter 7 (Collision_Energy_Act) is not written for spectrum 3 or any "
            "spectrum whose legacy value table holds it";
        std::vector<FaultCase> rows;
        const auto row = [&](const std::string& name, uint8_t dataType, const std::string& format,
                             const std::string& type, const std::string& legacyText,
                             const std::vector<std::string>& holds) {
            KvfAnalysisImage image = clean;
            image.analysis.at(entry + 4) = dataType;
            FaultCase c =
                KvfWarnedRow(name, image, {"-f", format},
                             {where + type + " " + doubles, where + type + " " + legacy + legacyText}, holds,
                             "Sample One." + format);
            c.ontologies = format == "mzML";
            rows.push_back(c);
        };
        // Spectrum 2's collision energy is written, spectrum 3's is not.
        row("kvf-definition-type-string.d", 11, "mzData", "11 (string)",
            ", which holds a number for it; no legacy value table's value of it is read" + notWritten,
            {"name=\"Collision Energy\" value=\"35\"", "<activation>\r\n</activation>"});
        row("kvf-definition-type-int.d", 5, "mzML", "5 (int32)",
            ", whose value for it is no int32 (its last four bytes are not zero); legacy values of it are "
            "read "
            "as int32 from their first four bytes, not as doubles" +
                notWritten,
            {"name=\"collision energy\" value=\"35.000000\"",
             "<activation>\r\n<cvParam cvRef=\"MS\" accession=\"MS:1000044\""});
        // One bit of the double table's type word makes it a legacy string table, whose layout it
        // fits only with room to spare: it is exactly a double table, as the definition of the
        // collision energy is, and is read as one.
        {
            const uint64_t table = subRecord(1, 0x0012);
            KvfAnalysisImage image = clean;
            image.analysis.at(table + 4) ^= 0x10;
            rows.push_back(KvfWarnedRow("kvf-definition-type-table.d", image, {},
                                        {"analysis.kvf: double value table of spectrum 2 at " + hex(table) +
                                         ": its type word 0xbfa00002 contradicts its size and layout, which "
                                         "are a double value table's, "
                                         "as the definitions of its parameters are; it is read as one"},
                                        {"collisionEnergy=\"35\"", "collisionEnergy=\"20\""},
                                        "Sample One.mzXML"));
        }
        // One bit of spectrum 2's legacy string table's entry offset lays its entry out two bytes
        // on, as a text of the collision energy's parameter: its double table still holds the
        // value, which is written, so the warning does not say it is not.
        {
            KvfAnalysisImage image = BuildKvfAnalysis(ValueTableAnalysis({16, 0x00, false}));
            const uint64_t table = ConditionSubRecord(image, 1, 0x02);
            image.analysis.at(table + 8) ^= 0x02;
            const uint64_t definitions = image.definitions;
            rows.push_back(KvfWarnedRow(
                "kvf-definition-type-text-beside-double.d", image, {},
                {"analysis.kvf: legacy string table of spectrum 2 at " + hex(table) +
                     ": its counts and offsets do not lay out its size 0x20 as a legacy string table's are "
                     "written; it is read as they stand",
                 "analysis.kvf: parameter-definition table at " + hex(definitions) +
                     ": entry 1 (parameter 7) at " + hex(definitions + 12) +
                     ": its data type 10 (double) contradicts the legacy string table of "
                     "spectrum 2 at " +
                     hex(table) +
                     ", which holds a text for it; the table's texts are read as texts, not as doubles"},
                {"collisionEnergy=\"35\""}, "Sample.mzXML"));
        }
        // One bit of the id of spectrum 2's collision energy in its double table: no definition
        // holds the id, so its value is no parameter's; told with what is not written.
        {
            const uint64_t table = subRecord(1, 0x0012);
            uint32_t first = 0;
            std::memcpy(&first, clean.analysis.data() + table + 8, 4);
            KvfAnalysisImage image = clean;
            image.analysis.at(table + first + 2) ^= 0x01;
            rows.push_back(KvfWarnedRow("kvf-definition-undefined-id.d", image, {},
                                        {"analysis.kvf: double value table of spectrum 2 at " + hex(table) +
                                         ": its entry at " + hex(table + first) +
                                         " is for parameter 6, which no parameter definition defines; its "
                                         "value 35 is not written"},
                                        {"collisionEnergy=\"20\""}, "Sample One.mzXML"));
        }
        return rows;
    }
};

TEST_P(KvfUserFaultFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using KvfFamily = FaultFamily<KvfUserFaultFamily>;

INSTANTIATE_TEST_SUITE_P(
    Table, KvfUserFaultFamily,
    ::testing::Values(KvfFamily{"KvfFrameDamage", &KvfUserFaultFamily::KvfFrameDamageCases},
                      KvfFamily{"KvfIndex", &KvfUserFaultFamily::KvfIndexCases},
                      KvfFamily{"KvfReason", &KvfUserFaultFamily::KvfReasonCases},
                      KvfFamily{"KvfRecord", &KvfUserFaultFamily::KvfRecordCases},
                      KvfFamily{"KvfTextAndSideFile", &KvfUserFaultFamily::KvfTextAndSideFileCases},
                      KvfFamily{"KvfSpectrumRecord", &KvfUserFaultFamily::KvfSpectrumRecordCases},
                      KvfFamily{"KvfRepeatedConditionKey", &KvfUserFaultFamily::KvfRepeatedConditionKeyCases},
                      KvfFamily{"KvfListAndRecord", &KvfUserFaultFamily::KvfListAndRecordCases},
                      KvfFamily{"KvfDefinitionType", &KvfUserFaultFamily::KvfDefinitionTypeCases}),
    FaultFamilyName<KvfUserFaultFamily>);

// Layouts of analysis.kvf's own lists and line records that a writer may leave: each converts
// with nothing said and the scans the canonical layout gives.
TEST_F(UserFaults, KvfListLayoutsThePartsAllowConvertSilently) {
    KvfAnalysisImage canonical = BuildKvfAnalysis(RecordRowAnalysis());
    canonical.index.clear();
    canonical.table.clear();
    const auto u16At = [](const KvfAnalysisImage& image, uint64_t at) {
        uint16_t value = 0;
        std::memcpy(&value, image.analysis.data() + at, 2);
        return value;
    };
    const auto u32At = [](const KvfAnalysisImage& image, uint64_t at) {
        uint32_t value = 0;
        std::memcpy(&value, image.analysis.data() + at, 4);
        return value;
    };
    // The scans of the conversion of `image` as folder `name`, which must say nothing.
    const auto scansOf = [&](const std::string& name, const KvfAnalysisImage& image) {
        const fs::path folder = WriteKvf(name, image);
        const ProgramRun run = Run({"convert", folder.string()});
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_EQ(run.err, "") << name;
        const std::string text = ReadBytes(folder / "Sample One.mzXML");
        const std::size_t from = text.find("<scan ");
        const std::size_t to = text.find("</msRun>");
        return from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
    };
    const std::string expected = scansOf("kvf-layout-canonical.d", canonical);
    ASSERT_NE(expected.find("scan num=\"3\""), std::string::npos) << expected;

    // The entries of the quick-information list rebuilt by `entry` (given the entry's bytes and
    // its place), appended to analysis.kvf and named by the directory in place of the old list.
    const auto withEntries =
        [&](const std::function<std::vector<uint8_t>(std::vector<uint8_t>, std::size_t)>& entry) {
            KvfAnalysisImage image = canonical;
            const uint64_t list = canonical.quickInfoList;
            const uint32_t count = u32At(canonical, list + 16);
            std::vector<uint8_t> record(canonical.analysis.begin() + static_cast<std::ptrdiff_t>(list),
                                        canonical.analysis.begin() + static_cast<std::ptrdiff_t>(list + 20));
            uint64_t at = list + u16At(canonical, list + 8);
            for (std::size_t i = 0; i < count; ++i) {
                const uint16_t length = u16At(canonical, at);
                const std::vector<uint8_t> bytes =
                    entry(std::vector<uint8_t>(
                              canonical.analysis.begin() + static_cast<std::ptrdiff_t>(at),
                              canonical.analysis.begin() + static_cast<std::ptrdiff_t>(at + length)),
                          i);
                record.insert(record.end(), bytes.begin(), bytes.end());
                at += length;
            }
            PatchU32(record, 0, static_cast<uint32_t>(record.size()));
            PatchU64(image.analysis, 20, image.analysis.size());
            image.analysis.insert(image.analysis.end(), record.begin(), record.end());
            return image;
        };

    struct Layout {
        const char* name;
        KvfAnalysisImage image;
    };
    std::vector<Layout> layouts;
    // Reserved words of the entries set: readers ignore them.
    layouts.push_back({"kvf-layout-entry-reserved.d", withEntries([](std::vector<uint8_t> e, std::size_t) {
                           PatchU16(e, 6, 0xffff);
                           return e;
                       })});
    // Entries with a blob (the stored calibration's bytes behind its head, after the precursors,
    // as the writer of the maker's software leaves them), with room of a different length
    // behind them in each entry.
    const std::vector<uint8_t> calibration = RecordRowAnalysis().calibrationBlob;
    layouts.push_back({"kvf-layout-entry-blob.d", withEntries([&](std::vector<uint8_t> e, std::size_t i) {
                           const uint16_t length = static_cast<uint16_t>(e.size());
                           e.insert(e.end(), calibration.begin() + 4, calibration.end());
                           e.insert(e.end(), 8 + 4 * i, static_cast<uint8_t>(0xa0 + i));
                           PatchU16(e, 0, static_cast<uint16_t>(e.size()));
                           PatchU16(e, 4, length);
                           return e;
                       })});
    // Entries without a blob whose length leaves 4 zero bytes behind their values: spare room,
    // never a value.
    layouts.push_back({"kvf-layout-entry-spare.d", withEntries([](std::vector<uint8_t> e, std::size_t) {
                           e.insert(e.end(), 4, 0);
                           PatchU16(e, 0, static_cast<uint16_t>(e.size()));
                           return e;
                       })});
    // The spectrum table's reserved bytes set and a count in its reserved list, which readers
    // ignore.
    {
        KvfAnalysisImage image = canonical;
        PatchU32(image.analysis, canonical.spectrumTable + 8 + 8 * 4, 7);
        PatchU64(image.analysis, canonical.spectrumTable + 56, 0x0102030405060708u);
        layouts.push_back({"kvf-layout-table-reserved.d", image});
    }
    // The spectrum table's profile and line lists in the other order: the offsets say where each is.
    {
        KvfAnalysisImage image = canonical;
        const uint64_t table = canonical.spectrumTable;
        const uint32_t scanCount = u32At(canonical, table + 8 + 8 * 2);
        const uint32_t scanAt = u32At(canonical, table + 8 + 8 * 2 + 4);
        const uint32_t lineCount = u32At(canonical, table + 8 + 8 * 3);
        const uint32_t lineAt = u32At(canonical, table + 8 + 8 * 3 + 4);
        ASSERT_EQ(lineAt, scanAt + 12 * scanCount);
        const auto bytesOf = [&](uint32_t at, uint32_t n) {
            return std::vector<uint8_t>(
                canonical.analysis.begin() + static_cast<std::ptrdiff_t>(table + at),
                canonical.analysis.begin() + static_cast<std::ptrdiff_t>(table + at + 12 * n));
        };
        std::vector<uint8_t> swapped = bytesOf(lineAt, lineCount);
        const std::vector<uint8_t> scans = bytesOf(scanAt, scanCount);
        swapped.insert(swapped.end(), scans.begin(), scans.end());
        std::copy(swapped.begin(), swapped.end(),
                  image.analysis.begin() + static_cast<std::ptrdiff_t>(table + scanAt));
        PatchU32(image.analysis, table + 8 + 8 * 3 + 4, scanAt);
        PatchU32(image.analysis, table + 8 + 8 * 2 + 4, scanAt + 12 * lineCount);
        layouts.push_back({"kvf-layout-table-order.d", image});
    }
    for (const Layout& layout : layouts)
        EXPECT_EQ(scansOf(layout.name, layout.image), expected) << layout.name;

    // A spectrum whose line record holds no peaks (count 0, no columns): written without peaks,
    // nothing said.
    KvfAnalysisDescription empty = RecordRowAnalysis();
    empty.withIndex = false;
    empty.withTable = false;
    empty.spectra[1].lines = KvfLinesDescription{2, {}, {}};
    const std::string emptyScans = scansOf("kvf-layout-no-peaks.d", BuildKvfAnalysis(empty));
    EXPECT_NE(emptyScans.find("peaksCount=\"0\""), std::string::npos) << emptyScans;
    // The same record as a writer leaves it whose peak columns differed in length: the column
    // header alone, no column offsets, while its size still counts the columns it did not write.
    KvfAnalysisImage uneven = BuildKvfAnalysis(empty);
    const uint64_t line = uneven.spectra[1].line;
    PatchU32(uneven.analysis, line, u32At(uneven, line) + 88);
    PatchU32(uneven.analysis, line + 52 + 4, 0);
    PatchU32(uneven.analysis, line + 52 + 8, 0);
    EXPECT_EQ(scansOf("kvf-layout-no-peaks-uneven.d", uneven), emptyScans);

    // An analysis still being acquired whose index entries of the records of the whole analysis
    // (meta information, instrument information, analysis condition, segments) carry a spectrum
    // number above what the file can hold, which readers ignore: converted as with 0 there.
    KvfAnalysisDescription acquiring = RecordRowAnalysis();
    acquiring.instrumentIdentifier = "Instrument 7";
    acquiring.analysisConditionValue = 5;
    acquiring.withSpectrumTable = false;
    acquiring.withQuickInfoList = false;
    acquiring.withMetaOffset = false;
    const std::string numberless = scansOf("kvf-layout-index-number-0.d", BuildKvfAnalysis(acquiring));
    ASSERT_NE(numberless.find("scan num=\"3\""), std::string::npos) << numberless;
    acquiring.indexNumberOfWholeRecords = 0xfffffff0u;
    EXPECT_EQ(scansOf("kvf-layout-index-number.d", BuildKvfAnalysis(acquiring)), numberless);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
