// The user-run fault table's rows of KLO analyses: damaged blocks, sessions, summaries and
// texts, and the side files beside them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/app/klo_test_analyses.h"
#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/app/user_run_support.h"
#include "tests/support/klo_analysis_builder.h"
#include "tests/support/voxen_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

/// The 32-bit word at `at` of a built KLO file.
uint32_t WordAt(const TarnexImage& image, std::size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, image.bytes.data() + at, sizeof value);
    return value;
}

/// The first block of session 1 of type `type` whose key `key` (1-5) holds `value` (any for key
/// 0), with its index (also its directory entry's).
std::pair<std::size_t, TarnexBlockInfo> FindKloBlock(const TarnexImage& image, uint32_t type, int key,
                                                     uint32_t value) {
    const auto& blocks = image.sessions.at(0).blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (WordAt(image, blocks[i].offset + 12) == type &&
            (key == 0 || WordAt(image, blocks[i].offset + 24 + 4 * key) == value))
            return std::make_pair(i, blocks[i]);
    }
    throw std::runtime_error("no such block");
}

/// What the mzXML output of the bundled KLO sample shows of its spectra, and the texts the
/// warnings about its damaged blocks share.
struct KloSampleTexts {
    /// The scan at `position` up to its lowest m/z: `known` (its time, then its polarity and
    /// precursor where they are known; without a time, the attributes after it), then `peaks`
    /// (its peak count and lowest m/z).
    static std::string Scan(int position, const std::string& known, const std::string& peaks) {
        const bool timed = known.rfind("PT", 0) == 0;
        return "<scan num=\"" + std::to_string(position) + "\" centroided=\"1\" " +
               (timed ? "retentionTime=\"" : "") + known + "\" peaksCount=\"" + peaks;
    }
    /// The line data of spectrum `number` in the block with id `id`, as a warning names them.
    std::string Line(uint32_t number, uint32_t id) const {
        return "line data " + keys + std::to_string(number) + ", 2000, 7) of spectrum " +
               std::to_string(number) + " (id " + std::to_string(id) + ")";
    }

    // Spectra 1-3 with what their summaries hold, and their peaks.
    std::string scan1 = "PT1.00000000S\" polarity=\"+\" msLevel=\"1";
    std::string peaks1 = "2\" lowMz=\"150.50000000\"";
    std::string scan2 = "PT2.00000000S\" polarity=\"-\" msLevel=\"2\" collisionEnergy=\"35";
    std::string peaks2 = "2\" lowMz=\"250.50000000\"";
    std::string scan3 = "PT3.00000000S\" polarity=\"-\" msLevel=\"2\" collisionEnergy=\"20";
    std::string peaks3 = "1\" lowMz=\"350.12500000\"";
    // From their own blocks alone where the summaries' layout is not known: no time (withheld, not
    // 0 s) or polarity; their line data name no precursor.
    std::string unknown2 = "msLevel=\"1\" collisionEnergy=\"35";
    std::string unknown3 = "msLevel=\"1\" collisionEnergy=\"20";
    /// How a data block is named, up to its key 3.
    std::string keys = "(block type 0x13B, keys 101, 202, ";
    /// Ends the warning that spectra are written without their summaries, in a layout whose
    /// summaries hold the precursor list: line data without one leave the MS level unknown.
    std::string alone =
        " own data blocks alone, without the retention time, polarity and scan mode the summaries hold, "
        "and with the MS level and precursor m/z their line data hold (where they hold none, the MS level "
        "is not known and is not written)";
    /// The same where the summaries' layout is not known: the line data say the precursor list.
    std::string aloneInNoLayout =
        " own data blocks alone, without the retention time, polarity and scan mode the summaries hold, "
        "and with the MS level and precursor m/z their line data hold (MS level 1 where they hold none)";
    /// Spectrum `number` left out of `format` for its unknown MS level.
    static std::string NoLevel(int number, const std::string& format) {
        return "spectrum " + std::to_string(number) + " skipped: its MS level is not known, and " + format +
               " cannot write a spectrum without one";
    }
};

class KloUserFaultFamily : public UserFaults,
                           public ::testing::WithParamInterface<FaultFamily<KloUserFaultFamily>> {
public:
    // Damaged KLO analysis blocks and KVF side files.
    std::vector<FaultCase> KloAndKvfSideFileCases() {
        const fs::path klo = fs::path(LMV_KLO_SAMPLE_ANALYSIS) / "analysis.klo";
        const fs::path kvf = fs::path(LMV_SAMPLE_ANALYSIS) / "analysis.kvf";
        // `analysis` copied into a folder of its own, with `sideFile` holding `bytes` beside it.
        const auto folderWith = [&](const std::string& name, const fs::path& analysis,
                                    const std::string& sideFile, const std::string& bytes) {
            const fs::path folder = Root() / name;
            fs::create_directories(folder);
            fs::copy_file(analysis, folder / analysis.filename());
            if (!sideFile.empty()) std::ofstream(folder / sideFile, std::ios::binary) << bytes;
            return folder;
        };
        std::string garbage(320, '\0');
        for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + 11);
        const std::vector<uint8_t> extension = KloExtensionImage({});
        const std::string headerFrame(extension.begin(), extension.begin() + 52);
        KvfAnalysisDescription indexed = BundledSampleAnalysis();
        indexed.withIndex = true;
        const KvfAnalysisImage image = BuildKvfAnalysis(indexed);
        const fs::path indexFolder = Root() / "kvf-index-cut.d";
        fs::create_directories(indexFolder);
        WriteKvfAnalysis(image, indexFolder);
        std::ofstream(indexFolder / "analysis.kvf_idx", std::ios::binary)
            << std::string(image.index.begin(), image.index.begin() + 100);

        // The analysis record's first key, 101, changed to 100 in the bundled KLO sample.
        const fs::path keyFolder = folderWith("klo-key.d", klo, "", "");
        std::string changed = ReadBytes(keyFolder / "analysis.klo");
        changed[0x66] = static_cast<char>(changed[0x66] ^ 0x01);
        std::ofstream(keyFolder / "analysis.klo", std::ios::binary) << changed;

        const std::string noStart = "extension.kvf: side-file header frame at 0x0: no frame start record";
        return {
            {"a changed byte in the KLO analysis record",
             {"--line"},
             keyFolder,
             {},
             1,
             {"analysis.klo: analysis record (block type 0x106, keys 101, 202, -, -, -) at 0x2e: block "
              "checksum does not match: no variable table (block type 0x13B, keys 100, 202, 0, 1010, 7) "
              "for the keys it holds (error 144)"},
             {"Error ID:  144",
              "analysis record (block type 0x106, keys 101, 202, -, -, -) at 0x2e: block "
              "checksum does not match"},
             {}},
            {"an empty extension.kvf beside a KLO analysis",
             {"--line"},
             folderWith("klo-ext-empty.d", klo, "extension.kvf", ""),
             {},
             1,
             {"extension.kvf: side-file header frame at 0x0: reading incomplete: 0xc bytes needed, 0x0 left "
              "(error 164)"},
             {"Error ID:  164", "extension.kvf: side-file header frame at 0x0: reading incomplete"},
             {}},
            {"an extension.kvf holding its header frame only",
             {"--line"},
             folderWith("klo-ext-header.d", klo, "extension.kvf", headerFrame),
             {},
             1,
             {"extension.kvf: library header frame at 0x34: reading incomplete: 0xc bytes needed, 0x0 left "
              "(error 164)"},
             {"Error ID:  164", "extension.kvf: library header frame at 0x34: reading incomplete"},
             {}},
            {"an extension.kvf of 320 bytes of garbage beside a KLO analysis",
             {"--line"},
             folderWith("klo-ext-garbage.d", klo, "extension.kvf", garbage),
             {},
             1,
             {noStart + " (error 164)"},
             {"Error ID:  164", noStart},
             {}},
            // The KVF reader takes nothing from extension.kvf.
            {"an extension.kvf of 320 bytes of garbage beside a KVF analysis",
             {},
             folderWith("kvf-ext-garbage.d", kvf, "extension.kvf", garbage),
             {},
             0,
             {},
             {},
             {"Sample.mzXML"}},
            // No writer holds it: it is damaged, not waited for, and analysis.kvf lists its spectra.
            {"an analysis.kvf_idx cut inside its library-header frame",
             {},
             indexFolder,
             {},
             0,
             {"warning: analysis.kvf_idx: cut short at 0x64, inside the library header frame at 0x34; the "
              "index "
              "is not read: all 4 spectra are taken from analysis.kvf's own spectrum table\n"},
             {"WARNING: analysis.kvf_idx: cut short at 0x64, inside the library header frame at 0x34"},
             {"Sample.mzXML"}},
        };
    }

    // KLO files whose sessions cannot all be walked to the file checksum: cut inside a later
    // session, a flipped bit in a session header's length or magic, a single session cut short.
    // The warning says where the walk stopped and why, and which spectra lost their data by it;
    // no file or scan is written for those. An analysis left without any spectrum fails with the
    // cut as its reason, whichever kind of data is asked for.
    std::vector<FaultCase> KloSessionCases() {
        // The bundled sample with the data of the spectra from `firstMoved` on in session 2, or,
        // with `third`, spectrum 2 in session 2 and spectrum 3 in session 3.
        const auto spread = [](std::size_t firstMoved, bool third) {
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            for (std::size_t i = firstMoved; i < d.spectra.size(); ++i)
                d.spectra[i].blocks.session = third ? i : 1;
            return BuildKloAnalysis(d);
        };
        const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
            const fs::path folder = Root() / name;
            TarnexImage image;
            image.bytes = bytes;
            WriteKloAnalysis(image, folder);
            return folder;
        };
        const auto patched = [](std::vector<uint8_t> bytes, std::size_t at, uint8_t bit) {
            bytes[at] ^= bit;
            return bytes;
        };
        const std::string checksumUntested = ", and the file checksum cannot be tested";
        std::vector<FaultCase> rows;

        // Two sessions: records, summaries and spectrum 1 in the first, spectra 2 and 3 in the
        // second, cut 20 bytes into its second block: spectrum 2, whose block lies before the
        // cut, is written.
        const TarnexImage two = spread(1, false);
        const uint32_t cut = two.sessions.at(1).blocks.at(1).offset + 20;
        const std::string cutWarning = "analysis.klo: cut short: the file ends at " + hex(cut) +
                                       " in session 2 at " + hex(two.sessions.at(1).start) +
                                       "; spectrum 3 is lost (1 of the 3 spectra listed)" + checksumUntested;
        for (const char* format : {"mzXML", "csv"}) {
            FaultCase row;
            row.name = std::string("a KLO file cut inside its second session, to ") + format;
            row.options = {"-f", format};
            row.folder = write(std::string("klo-cut-session-") + format + ".d", two.Truncated(cut));
            row.exitCode = 0;
            row.err = {warning(row.folder, cutWarning), warning(row.folder, "2 of 3 spectra written")};
            row.log = {"Lumivane Message: WARNING: ", cutWarning};
            if (std::string(format) == "csv") {
                row.written = {"Sample_00000_1.00.csv", "Sample_00001_2.00.csv"};
            } else {
                row.written = {"Sample.mzXML"};
                row.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}};
            }
            rows.push_back(row);
        }

        // Three sessions, one spectrum's data in each of sessions 2 and 3.
        const TarnexImage three = spread(1, true);
        const auto& first = three.sessions.at(0);
        const auto& second = three.sessions.at(1);
        const std::string lengthWarning =
            "analysis.klo: session 1 at " + hex(first.start) + ": session header damaged: length " +
            hex(first.length ^ 0x4u) + ", but its directory and checksum end it after " + hex(first.length) +
            " bytes; the sessions behind it cannot be read; spectra 2-3 are lost (2 of the 3 spectra "
            "listed)" +
            checksumUntested;
        const std::string magicWarning =
            "analysis.klo: session 2 at " + hex(second.start) +
            ": session header damaged: magic 0xee000bf2 instead of 0xee000bfa; the "
            "sessions from there on cannot be read; spectra 2-3 are lost (2 of the 3 spectra listed)" +
            checksumUntested;
        for (const auto& [name, folder, text] :
             {std::tuple{"a flipped bit in the length of the first of three KLO sessions",
                         write("klo-session-length.d", patched(three.bytes, first.start + 4, 0x4)),
                         lengthWarning},
              std::tuple{"a flipped bit in the magic of the second of three KLO sessions",
                         write("klo-session-magic.d", patched(three.bytes, second.start, 0x08)),
                         magicWarning}}) {
            FaultCase row;
            row.name = name;
            row.options = {"-f", "csv"};
            row.folder = folder;
            row.exitCode = 0;
            row.err = {warning(folder, text), warning(folder, "1 of 3 spectra written")};
            row.log = {"Lumivane Message: WARNING: ", text};
            row.written = {"Sample_00000_1.00.csv"};
            rows.push_back(row);
        }

        // Records in session 1, the data of every spectrum in session 2, cut inside its first
        // block: nothing is left to convert, line or profile data alike.
        const TarnexImage allData = spread(0, false);
        const uint32_t allCut = allData.sessions.at(1).blocks.at(0).offset + 20;
        const std::string allLost = "analysis.klo: cut short: the file ends at " + hex(allCut) +
                                    " in session 2 at " + hex(allData.sessions.at(1).start) +
                                    "; the data of all 3 spectra are lost";
        for (const char* mode : {"--line", "--profile"}) {
            FaultCase row;
            row.name = std::string("a KLO file cut where all its spectrum data lie, ") + mode;
            row.options = {mode};
            row.folder = write(std::string("klo-cut-all-data") + mode + ".d", allData.Truncated(allCut));
            row.err = {failure(row.folder, allLost, 100)};
            row.notInErr = {"Try to export", "warning"};
            row.log = {"Error ID:  100", "Reason: ", allLost};
            rows.push_back(row);
        }

        // A single session cut short before its variable table: the failure names where the
        // file ends.
        {
            FaultCase row;
            row.name = "a single-session KLO file cut to 300 bytes";
            row.folder = write("klo-cut-300.d", BuildKloAnalysis(KloBundledSampleAnalysis()).Truncated(300));
            const std::string reason =
                "analysis.klo: variable table (block type 0x13B, keys 101, 202, 0, 1010, 0): not found; the "
                "container is damaged: cut short: the file ends at 0x12c in session 1 at 0x12";
            row.err = {failure(row.folder, reason, 144)};
            row.log = {"Error ID:  144", reason};
            rows.push_back(row);
        }

        // The word behind the only session turned from 0 to 1: every block is read as its own
        // checksum allows, but the file checksum is no longer tested, and that is said.
        {
            const TarnexImage one = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexSessionInfo& only = one.sessions.at(0);
            FaultCase row =
                WarnedRow("a KLO session terminator that is not 0",
                          WriteKlo("klo-terminator.d", one, {{only.terminatorOffset, 0x01}}), {"-f", "mzXML"},
                          {"analysis.klo: session 1 at " + hex(only.start) + ": the word behind it at " +
                           hex(only.terminatorOffset) +
                           " is 0x00000001 instead of 0; the file checksum is not tested"});
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            row.notInErr = {"spectra written"};
            rows.push_back(row);

            // The header's directory offset pointing 1 byte into the directory block: what lies
            // there is no block, and the session's blocks are found by their own headers.
            const uint32_t stored = only.directoryOffset - only.start;
            FaultCase offset = WarnedRow(
                "a KLO session header whose directory offset misses its directory",
                WriteKlo("klo-directory-offset.d", one, {{only.start + 8, 0x01}}), {"-f", "mzXML"},
                {"analysis.klo: session 1 at " + hex(only.start) +
                 ": session header damaged: directory offset " + hex(stored ^ 0x1u) +
                 ", where its directory is not; the session's blocks are found by their own headers, and the "
                 "file checksum is not tested"});
            offset.written = {"Sample.mzXML"};
            offset.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            offset.notInErr = {"block checksum", "spectra written"};
            rows.push_back(offset);
        }

        // One bit of the magic of session 2's directory block, where every spectrum's data lie:
        // the session header gives the block its place and room, and the checksum confirms the
        // raw magic, so the directory is read and every spectrum written.
        {
            const TarnexSessionInfo& dataSession = allData.sessions.at(1);
            const uint32_t at = dataSession.directoryOffset;
            FaultCase row = WarnedRow(
                "a flipped bit in the magic of the directory block of the session holding the KLO data",
                WriteKlo("klo-directory-magic.d", allData, {{at, 0x01}}), {"-f", "mzXML"},
                {"analysis.klo: directory (block type 0x1) of session 2 (id " +
                 std::to_string(dataSession.directoryId) + ") at " + hex(at) +
                 ": block header damaged: magic 0xdada0bfb instead of 0xdada0bfa, as its checksum confirms; "
                 "its "
                 "data are read"});
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            row.notInErr = {"cannot be read", "used as stored", "spectra written"};
            rows.push_back(row);
        }

        // One bit of the stored size of session 2's directory block (of three sessions): the
        // checksum confirms the size the session header's room gives; nothing is lost, and no
        // session header is blamed.
        {
            const uint32_t at = second.directoryOffset;
            const uint32_t stored = WordAt(three, at + 4);
            FaultCase row = WarnedRow(
                "a flipped bit in the stored size of the directory block of the second of three KLO sessions",
                WriteKlo("klo-directory-size.d", three, {{at + 4, 0x08}}), {"-f", "mzXML"},
                {"analysis.klo: directory (block type 0x1) of session 2 (id " +
                 std::to_string(second.directoryId) + ") at " + hex(at) +
                 ": block header damaged: stored size " + hex(stored ^ 0x08u) +
                 " and reserve 0x0, where its session header gives it " + hex(stored) +
                 " bytes; its checksum confirms a stored size of " + hex(stored) +
                 " and a reserve of 0x0; its data are read"});
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            row.notInErr = {"cannot be read", "session header damaged", "spectra written"};
            rows.push_back(row);
        }
        return rows;
    }

    // Damage a KLO conversion goes on past: a flipped bit in the payload of a spectrum's line
    // data (150.5 becomes 150.5625), in the session checksum and in the file checksum of the
    // bundled sample. The output is written as the bytes stand, and the warning names the block,
    // its spectrum and offset, or the checksum and its offset.
    std::vector<FaultCase> KloChecksumCases() {
        const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
        uint32_t lineBlock = 0;
        for (const TarnexBlockInfo& block : image.sessions.at(0).blocks) {
            // Type at 12, key 3 (the spectrum) at 36, key 4 (the data kind) at 40 of the header.
            if (WordAt(image, block.offset + 12) == kKloAnalysisData &&
                WordAt(image, block.offset + 36) == 1 && WordAt(image, block.offset + 40) == kKloLineDataKind)
                lineBlock = block.offset;
        }
        // The sample with one bit flipped at `at`, in a folder of its own.
        const auto flipped = [&](const std::string& name, uint32_t at, uint8_t bit) {
            return WriteKlo(name, image, {{at, bit}});
        };
        const uint32_t sessionStart = image.sessions.at(0).start;
        const std::string lineWarning =
            "analysis.klo: line data (block type 0x13B, keys 101, 202, 1, 2000, 7) of spectrum 1 at " +
            hex(lineBlock) + ": block checksum does not match; its data are used as stored";
        const std::string sessionWarning = "analysis.klo: session at " + hex(sessionStart) +
                                           ": session checksum does not match its blocks; the analysis is "
                                           "read as stored";
        const std::string fileWarning = "analysis.klo: file checksum at " + hex(image.fileChecksumOffset) +
                                        ": does not match the sessions; the analysis is read as stored";
        // The first line's m/z follows the block header and the 72-byte head of the line data.
        const fs::path line = flipped("klo-line-flip.d", lineBlock + 48 + 72 + 1, 0x10);
        return {
            {"a flipped bit in a KLO line-data block, to CSV",
             {"-f", "csv"},
             line,
             {},
             0,
             {"line-flip.d: warning: " + lineWarning + "\n"},
             {"Lumivane Message: WARNING: ", lineWarning},
             {"Sample_00000_1.00.csv", "Sample_00001_2.00.csv", "Sample_00002_3.00.csv"}},
            {"a flipped bit in a KLO line-data block, to mzXML",
             {"-f", "mzXML"},
             flipped("klo-line-flip-mzxml.d", lineBlock + 48 + 72 + 1, 0x10),
             {},
             0,
             {"line-flip-mzxml.d: warning: " + lineWarning + "\n"},
             {"Lumivane Message: WARNING: ", lineWarning},
             {"Sample.mzXML"}},
            {"a flipped bit in a KLO session checksum",
             {},
             flipped("klo-session-flip.d", image.sessions.at(0).checksumOffset, 0x01),
             {},
             0,
             {"session-flip.d: warning: " + sessionWarning + "\n"},
             {"Lumivane Message: WARNING: ", sessionWarning},
             {"Sample.mzXML"}},
            {"a flipped bit in a KLO file checksum",
             {},
             flipped("klo-file-flip.d", image.fileChecksumOffset, 0x01),
             {},
             0,
             {"file-flip.d: warning: " + fileWarning + "\n"},
             {"Lumivane Message: WARNING: ", fileWarning},
             {"Sample.mzXML"}},
        };
    }

    // Damage in the KLO blocks the reader uses to find and describe spectra, and in a block it
    // cannot read: every block is checked against its checksum where it is read, a mismatch told
    // with what the block holds and its offset; a directory entry leads only to a block whose
    // header names it, or to the block found by walking the session, never to another spectrum's.
    std::vector<FaultCase> KloBlockCases() {
        const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
        const TarnexSessionInfo& session = image.sessions.at(0);
        // The flat directory: magic, version, count, then 44-byte entries (type, position, id,
        // flags, null bits, five key values, capacity).
        const uint32_t directory = session.directoryOffset + 48;
        const auto entry = [&](std::size_t index) {
            return directory + 12 + 44 * static_cast<uint32_t>(index);
        };
        const auto flipped = [&](const std::string& name, uint32_t at, uint8_t bit) {
            return WriteKlo(name, image, {{at, bit}});
        };
        const auto warned = [](const std::string& name, const fs::path& folder,
                               const std::vector<std::string>& warnings) {
            FaultCase row;
            row.name = name;
            row.folder = folder;
            row.exitCode = 0;
            row.log.push_back("Lumivane Message: WARNING: ");
            for (const std::string& warning : warnings) {
                row.err.push_back("warning: " + warning + "\n");
                row.log.push_back(warning);
            }
            row.written = {"Sample.mzXML"};
            return row;
        };
        const std::string keys = "keys 101, 202, ";
        const std::string directoryWarning =
            "analysis.klo: directory (block type 0x1) of session 1 at " + hex(session.directoryOffset) +
            ": block checksum does not match; the session's blocks are found "
            "by their own headers";
        std::vector<FaultCase> rows;

        const auto [summaryIndex, summary] = FindKloBlock(image, kKloSummaryCollection, 0, 0);
        static_cast<void>(summaryIndex);
        // The collection: its count, then each item as a byte block; value 1 of spectrum 1 at 4.
        rows.push_back(warned("a flipped bit in the KLO summary collection",
                              flipped("klo-summary-flip.d", summary.offset + 48 + 12, 0x01),
                              {"analysis.klo: spectrum summaries (block type 0x13D, " + keys +
                               "-, 2000, 7) of spectra 1-3 at " + hex(summary.offset) +
                               ": block checksum does not match; its data are used as stored"}));

        {
            // Only the magic is damaged: the sizes agree with the directory entry, and the checksum
            // confirms the magic it had, so the records are read and no spectrum loses them.
            FaultCase row = warned("a KLO summary collection whose header magic is damaged",
                                   flipped("klo-summary-magic.d", summary.offset, 0x01),
                                   {"analysis.klo: spectrum summaries (block type 0x13D, " + keys +
                                    "-, 2000, 7) of spectra 1-3 (id " + std::to_string(summary.id) +
                                    ") in session 1 at " + hex(summary.offset) +
                                    ": block header damaged: magic 0xdada0bfb instead of 0xdada0bfa, as its "
                                    "checksum confirms; its data are read"});
            row.notInErr = {"no spectrum summary names", "left out"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                {"Sample.mzXML", "PT2.00000000S\" polarity=\"-\" msLevel=\"2\""}};
            rows.push_back(row);
        }

        const auto [moduleIndex, module] = FindKloBlock(image, kKloModuleRecord, 0, 0);
        static_cast<void>(moduleIndex);
        rows.push_back(warned(
            "a flipped bit in the KLO module record", flipped("klo-module-flip.d", module.offset + 48, 0x01),
            {"analysis.klo: module record (block type 0x121, keys 303, 404, 7, 1000, 1) at " +
             hex(module.offset) + ": block checksum does not match; its data are used as stored"}));

        const auto [line2Index, line2] = FindKloBlock(image, kKloAnalysisData, 3, 2);
        const auto [line3Index, line3] = FindKloBlock(image, kKloAnalysisData, 3, 3);
        static_cast<void>(line3Index);
        const std::string line2Name = "line data (block type 0x13B, " + keys + "2, 2000, 7) of spectrum 2";
        const std::string line3Name = "line data (block type 0x13B, " + keys + "3, 2000, 7) of spectrum 3";
        // Key 3 of spectrum 2's entry names spectrum 3: the entry would lead spectrum 3 to
        // spectrum 2's peaks, and spectrum 2 nowhere.
        FaultCase keyRow = warned(
            "a flipped bit in key 3 of a KLO directory entry",
            flipped("klo-entry-key.d", entry(line2Index) + 28, 0x01),
            {directoryWarning, "analysis.klo: the directory of session 1 names " + line3Name + " (id " +
                                   std::to_string(line2.id) + ") at " + hex(line2.offset) +
                                   ", but the block's header there names " + line2Name + " (id " +
                                   std::to_string(line2.id) + "); the block is read as its header names it"});
        keyRow.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
        rows.push_back(keyRow);
        FaultCase idRow = warned(
            "a flipped bit in the id of a KLO directory entry",
            flipped("klo-entry-id.d", entry(line2Index) + 8, 0x01),
            {directoryWarning, "analysis.klo: the directory of session 1 names " + line2Name + " (id " +
                                   std::to_string(line2.id ^ 1) + ") at " + hex(line2.offset) +
                                   ", but the block's header there names " + line2Name + " (id " +
                                   std::to_string(line2.id) + "); the block is read as its header names it"});
        idRow.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
        rows.push_back(idRow);
        {
            // A count that lost its high bit lists only the first entries.
            TarnexImage damaged = image;
            const uint32_t count = WordAt(image, directory + 8);
            uint32_t high = 1;
            while ((high << 1) <= count) high <<= 1;
            const uint32_t cut = count ^ high;
            std::memcpy(damaged.bytes.data() + directory + 8, &cut, sizeof cut);
            FaultCase row = warned("a KLO directory whose count is damaged",
                                   WriteKlo("klo-directory-count.d", damaged), {directoryWarning});
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            rows.push_back(row);
        }
        {
            // A block header naming spectrum 3 where spectrum 2's line data lie, its checksum damaged
            // too (so that it does not confirm the entry's key): spectrum 2's entry leads to no
            // block that names it, and spectrum 3 keeps its own.
            FaultCase row =
                warned("a flipped bit in key 3 of a KLO block header",
                       WriteKlo("klo-header-key.d", image,
                                {{line2.offset + 36, 0x01}, {line2.offset + 48 + line2.storedSize, 0x01}}),
                       {"analysis.klo: the directory of session 1 leads " + line2Name + " (id " +
                        std::to_string(line2.id) + ") to " + hex(line2.offset) +
                        ", but the block there names " + line3Name + " (id " + std::to_string(line2.id) +
                        "); no block of the session names it: the line data of spectrum 2 are lost"});
            row.err.push_back("warning: 2 of 3 spectra written\n");
            rows.push_back(row);
        }
        const auto [line1Index, line1] = FindKloBlock(image, kKloAnalysisData, 3, 1);
        static_cast<void>(line1Index);
        const std::string line1Name = "line data (block type 0x13B, " + keys + "1, 2000, 7) of spectrum 1";
        {
            // Its checksum damaged too: it confirms no magic.
            FaultCase row =
                warned("a KLO block header whose magic is damaged",
                       WriteKlo("klo-header-magic.d", image,
                                {{line1.offset, 0x01}, {line1.offset + 48 + line1.storedSize, 0x01}}),
                       {"analysis.klo: " + line1Name + " (id " + std::to_string(line1.id) +
                            ") in session 1 at " + hex(line1.offset) +
                            ": block header damaged: magic 0xdada0bfb instead of 0xdada0bfa; the "
                            "line data of spectrum 1 are lost",
                        "2 of 3 spectra written"});
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}};
            rows.push_back(row);
        }
        {
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.spectra.at(0).blocks.compress = true;
            const TarnexImage packed = BuildKloAnalysis(d);
            const auto [index, block] = FindKloBlock(packed, kKloAnalysisData, 3, 1);
            static_cast<void>(index);
            if (!block.compressed) throw std::runtime_error("the line data are not stored compressed");
            TarnexImage damaged = packed;
            damaged.bytes[block.offset + 48] ^= 0x01;  // the zlib stream's first byte
            FaultCase row =
                warned("a flipped bit in a compressed KLO block", WriteKlo("klo-packed-flip.d", damaged),
                       {"analysis.klo: " + line1Name + " (id " + std::to_string(block.id) +
                            ") in session 1 at " + hex(block.offset) + ": block payload damaged: the " +
                            std::to_string(block.storedSize) + " bytes stored at " + hex(block.offset + 48) +
                            " are not a zlib stream; the line data of spectrum 1 are lost",
                        "2 of 3 spectra written"});
            rows.push_back(row);
        }
        return rows;
    }

    // Texts of KLO and Voxen analyses stored in Windows-1252 keep their characters, in the
    // outputs and in the names made from them, as UTF-8 texts do.
    std::vector<FaultCase> KloAndVoxenTextCases() {
        // "Échantillon é", "Opérateur", "Acquière" and "Piège_1" in Windows-1252, or as given.
        const auto kloWith = [&](const std::string& name, const std::string& sample, const std::string& user,
                                 const std::string& software) {
            KloAnalysisDescription d = KloConversionAnalysis();
            d.sample->sampleName = sample;
            d.users.front().userName = user;
            d.registration->text1 = software;
            d.instrument->text2 = "Pi\xE8ge_1";
            const fs::path folder = Root() / name;
            WriteKloAnalysis(BuildKloAnalysis(d), folder);
            return folder;
        };
        const std::string sample1252 =
            "\xC9"
            "chantillon \xE9";
        const std::string sampleUtf8 =
            "\xC3\x89"
            "chantillon \xC3\xA9";
        const std::string sampleXml = "&#201;chantillon &#233;";
        const auto klo = [&](const std::string& name, const std::string& format,
                             const std::set<std::string>& written,
                             const std::vector<std::pair<std::string, std::string>>& holds) {
            FaultCase row;
            row.name = name;
            row.options = {"--line", "-f", format};
            row.folder = kloWith(name, sample1252, "Op\xE9rateur", "Acqui\xE8re");
            row.exitCode = 0;
            row.written = written;
            row.writtenHolds = holds;
            row.ontologies = format == "mzML";
            return row;
        };
        std::vector<FaultCase> rows = {
            klo("klo-1252-mzml", "mzML", {sampleUtf8 + ".mzML"},
                {{sampleUtf8 + ".mzML", "name=\"" + sampleXml + "\""},
                 {sampleUtf8 + ".mzML", "Op&#233;rateur"},
                 {sampleUtf8 + ".mzML", "Acqui&#232;re"},
                 {sampleUtf8 + ".mzML", "Pi&#232;ge"}}),
            klo("klo-1252-mzxml", "mzXML", {sampleUtf8 + ".mzXML"},
                {{sampleUtf8 + ".mzXML", "last=\"Op&#233;rateur\""},
                 {sampleUtf8 + ".mzXML", "Acqui&#232;re"}}),
            klo("klo-1252-mzdata", "mzData", {sampleUtf8 + ".mzData"},
                {{sampleUtf8 + ".mzData", "<sampleName>" + sampleXml + "</sampleName>"},
                 {sampleUtf8 + ".mzData", "Op&#233;rateur"}}),
            klo("klo-1252-csv", "csv",
                {sampleUtf8 + "_00000_1.00.csv", sampleUtf8 + "_00001_2.00.csv",
                 sampleUtf8 + "_00002_3.00.csv"},
                {}),
        };
        // The same texts stored as UTF-8 are taken as they are.
        FaultCase utf8;
        utf8.name = "KLO texts in UTF-8";
        utf8.options = {"--line", "-f", "mzData"};
        utf8.folder = kloWith("klo-utf8", sampleUtf8, "Op\xC3\xA9rateur", "Acqui\xC3\xA8re");
        utf8.exitCode = 0;
        utf8.written = {sampleUtf8 + ".mzData"};
        utf8.writtenHolds = {{sampleUtf8 + ".mzData", "<sampleName>" + sampleXml + "</sampleName>"},
                             {sampleUtf8 + ".mzData", "Op&#233;rateur"}};
        rows.push_back(utf8);

        // The bundled Voxen sample whose ACQUS files name the operator "Opérateur Ann" in
        // Windows-1252.
        const auto voxen = [&](const std::string& name, const std::string& format, const std::string& output,
                               const std::string& holds) {
            const fs::path folder = Root() / name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            for (const char* spectrum : {"0_A1/1/1SRef/ACQUS", "0_A1/1/2SLin/ACQUS"}) {
                std::string text = ReadBytes(folder / spectrum);
                text.replace(text.find("<Ann Smith>"), 11, "<Op\xE9rateur Ann>");
                std::ofstream(folder / spectrum, std::ios::binary | std::ios::trunc) << text;
            }
            FaultCase row;
            row.name = name;
            row.options = {"--profile", "-f", format};
            row.folder = folder;
            row.exitCode = 0;
            row.written = {output};
            row.writtenHolds = {{output, holds}};
            return row;
        };
        rows.push_back(voxen("voxen-1252-mzdata", "mzData", "Analysis.mzData", "Op&#233;rateur Ann"));
        rows.push_back(voxen("voxen-1252-mzxml", "mzXML", "Analysis.mzXML", "first=\"Op&#233;rateur\""));
        rows.push_back(voxen("voxen-1252-jcamp", "jcamp", "Analysis.dx", "##ORIGIN= Op\xC3\xA9rateur Ann"));
        return rows;
    }

    // Spectra lost to a damaged or cut KLO file are lost for the kind of data exported: one that
    // keeps that kind is written, one that lost data its summary announces (line data) is counted
    // (`N of M spectra written`) and reaches no writer (no CSV file of its header line alone, no
    // JCAMP-DX time); nothing is told whole that is not. Profile data no word of the file announces:
    // a spectrum that lacks them where the file stops is written without them (a CSV file of its
    // header line alone), a profile export claims no total, and one that finds no profile at all
    // is refused with the hint to export lines. A directory entry beyond the types a directory
    // holds is told in words.
    std::vector<FaultCase> KloLossCases() {
        const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
            TarnexImage image;
            image.bytes = bytes;
            WriteKloAnalysis(image, Root() / name);
            return Root() / name;
        };
        const auto flipped = [](std::vector<uint8_t> bytes, std::size_t at, uint8_t bit) {
            bytes[at] ^= bit;
            return bytes;
        };
        // The bundled sample with a profile for every spectrum; the profiles of the spectra from
        // `movedFrom` on in session 2.
        const auto analysis = [](std::size_t movedFrom) {
            KloAnalysisDescription d = KloWithEveryProfile();
            for (std::size_t i = movedFrom; i < d.spectra.size(); ++i) d.spectra[i].blocks.profileSession = 1;
            return BuildKloAnalysis(d);
        };
        // Session 1's line-data block of spectrum `number`: the first block with that key 3.
        const auto lineBlock = [](const TarnexImage& image, uint32_t number) {
            for (const TarnexBlockInfo& block : image.sessions.at(0).blocks) {
                uint32_t type = 0;
                uint32_t key3 = 0;
                uint32_t key4 = 0;
                std::memcpy(&type, image.bytes.data() + block.offset + 12, 4);
                std::memcpy(&key3, image.bytes.data() + block.offset + 36, 4);
                std::memcpy(&key4, image.bytes.data() + block.offset + 40, 4);
                if (type == kKloAnalysisData && key3 == number && key4 == kKloLineDataKind) return block;
            }
            throw std::runtime_error("no line block");
        };
        const std::string untested = ", and the file checksum cannot be tested";
        std::vector<FaultCase> rows;

        // Lines and profiles 1-2 in session 1, profile 3 in session 2: the magic of session 2
        // damaged, or the file cut inside it.
        const TarnexImage third = analysis(2);
        const auto& second = third.sessions.at(1);
        const std::string magicStop = "analysis.klo: session 2 at " + hex(second.start) +
                                      ": session header damaged: magic 0xee000bf2 instead of 0xee000bfa; "
                                      "the sessions from there on cannot be read; the spectra it lists "
                                      "have their line data in what can be read, but spectra listed only "
                                      "past there cannot be known" +
                                      untested;
        const std::string uncounted = "2 spectra written; how many the analysis holds cannot be known";
        const std::vector<uint8_t> magic = flipped(third.bytes, second.start, 0x08);
        {
            FaultCase row;
            row.name = "a KLO file whose session 2 holds profile 3, its magic damaged, profiles to CSV";
            row.options = {"--profile", "-f", "csv"};
            row.folder = write("klo-loss-magic-csv.d", magic);
            row.exitCode = 0;
            row.err = {warning(row.folder, magicStop), warning(row.folder, uncounted)};
            row.notInErr = {"no spectrum it lists is lost", " of 3 spectra"};
            row.log = {"Lumivane Message: WARNING: ", magicStop, "WARNING: " + uncounted};
            row.written = {"Sample_00000_1.00.csv", "Sample_00001_2.00.csv", "Sample_00002_3.00.csv"};
            rows.push_back(row);
        }
        {
            FaultCase row;
            row.name = "a KLO file whose session 2 holds profile 3, its magic damaged, lines";
            row.options = {"--line"};
            row.folder = write("klo-loss-magic-lines.d", magic);
            row.exitCode = 0;
            row.err = {warning(row.folder, magicStop)};
            row.log = {"Lumivane Message: WARNING: ", magicStop};
            row.notInErr = {"spectra written", "is lost"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            rows.push_back(row);
        }
        {
            const uint32_t cut = second.blocks.at(0).offset + 20;
            const std::string cutStop = "analysis.klo: cut short: the file ends at " + hex(cut) +
                                        " in session 2 at " + hex(second.start) +
                                        "; the spectra it lists have their line data in what can be read, "
                                        "but spectra listed only past there cannot be known" +
                                        untested;
            FaultCase row;
            row.name = "a KLO file cut inside session 2, which holds profile 3, profiles";
            row.options = {"--profile"};
            row.folder = write("klo-loss-cut.d", third.Truncated(cut));
            row.exitCode = 0;
            row.err = {warning(row.folder, cutStop), warning(row.folder, uncounted)};
            row.log = {"Lumivane Message: WARNING: ", cutStop, "WARNING: " + uncounted};
            row.notInErr = {" of 3 spectra"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}};
            rows.push_back(row);
        }
        {
            // Every profile in session 2: nothing in what can be read holds a profile, and nothing
            // says that a spectrum held one.
            const TarnexImage all = analysis(0);
            const uint32_t cut = all.sessions.at(1).blocks.at(0).offset + 20;
            const std::string stop = "analysis.klo: cut short: the file ends at " + hex(cut) +
                                     " in session 2 at " + hex(all.sessions.at(1).start) +
                                     "; the spectra it lists have their line data in what can be read, but "
                                     "spectra listed only past there cannot be known" +
                                     untested;
            const std::string reason =
                "No further profile spectra found. Try to export line spectra instead, use \"-raw 0\".";
            FaultCase row;
            row.name = "a KLO file cut where every profile lies, profiles";
            row.options = {"--profile"};
            row.folder = write("klo-loss-all-profiles.d", all.Truncated(cut));
            row.err = {warning(row.folder, stop), failure(row.folder, reason, 8)};
            row.notInErr = {"are lost"};
            row.log = {"Error ID:  8", stop, reason};
            rows.push_back(row);
        }

        // A line block's header names another spectrum, and its checksum, damaged too, does not
        // confirm the entry's: the line data its entry names are lost.
        const TarnexImage whole = analysis(3);
        const auto renamed = [&](const TarnexBlockInfo& block, uint8_t bit) {
            std::vector<uint8_t> bytes = flipped(whole.bytes, block.offset + 36, bit);
            bytes[block.offset + 48 + block.storedSize] ^= 0x01;
            return bytes;
        };
        const auto named = [&](uint32_t number, uint32_t id) {
            return "line data (block type 0x13B, keys 101, 202, " + std::to_string(number) +
                   ", 2000, 7) of spectrum " + std::to_string(number) + " (id " + std::to_string(id) + ")";
        };
        const auto headerDamage = [&](uint32_t number, uint32_t other) {
            const TarnexBlockInfo block = lineBlock(whole, number);
            return "analysis.klo: the directory of session 1 leads " + named(number, block.id) + " to " +
                   hex(block.offset) + ", but the block there names " + named(other, block.id) +
                   "; no block of the session names it: the line data of spectrum " + std::to_string(number) +
                   " are lost";
        };
        {
            // In a profile export the spectrum is written from its profile.
            const TarnexBlockInfo line1 = lineBlock(whole, 1);
            FaultCase row;
            row.name = "a KLO line block whose header names another spectrum, profiles";
            row.options = {"--profile"};
            row.folder = write("klo-loss-line-header-profiles.d", renamed(line1, 0x02));
            row.exitCode = 0;
            row.err = {warning(row.folder, headerDamage(1, 3))};
            row.log = {"Lumivane Message: WARNING: ", headerDamage(1, 3)};
            row.notInErr = {"spectra written", "is lost"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            rows.push_back(row);
        }
        const TarnexBlockInfo line3 = lineBlock(whole, 3);
        const std::vector<uint8_t> namesTwo = renamed(line3, 0x01);
        for (const auto& [format, written] :
             {std::pair<std::string, std::set<std::string>>{
                  "csv", {"Sample_00000_1.00.csv", "Sample_00001_2.00.csv"}},
              std::pair<std::string, std::set<std::string>>{"jcamp", {"Sample.dx"}}}) {
            FaultCase row;
            row.name = "a KLO line block whose header names another spectrum, lines to " + format;
            row.options = {"--line", "-f", format};
            row.folder = write("klo-loss-line-header-" + format + ".d", namesTwo);
            row.exitCode = 0;
            row.err = {warning(row.folder, headerDamage(3, 2)),
                       warning(row.folder, "2 of 3 spectra written")};
            row.log = {"Lumivane Message: WARNING: ", headerDamage(3, 2), "WARNING: 2 of 3 spectra written"};
            row.written = written;
            if (format == "jcamp")
                row.writtenHolds = {{"Sample.dx", "##VAR_DIM= , , 2\r\n"},
                                    {"Sample.dx", "##LAST= 2.000000\r\n"}};
            rows.push_back(row);
        }

        {
            // A directory whose count is one above its entries reads an entry from its spare
            // spaces (type 0x20202020); the blocks' own headers stand for it.
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.firstDirectoryCount =
                static_cast<uint32_t>(BuildKloAnalysis(d).sessions.at(0).blocks.size() + 1);
            const TarnexImage image = BuildKloAnalysis(d);
            const std::string text = "analysis.klo: directory (block type 0x1) of session 1 at " +
                                     hex(image.sessions.at(0).directoryOffset) +
                                     ": an entry names block type 538976288, beyond the types a directory "
                                     "holds; the session's blocks are found by their own headers";
            FaultCase row;
            row.name = "a KLO directory whose count is one above its entries";
            row.folder = write("klo-directory-count-above.d", image.bytes);
            row.exitCode = 0;
            row.err = {warning(row.folder, text)};
            row.notInErr = {"CTarnex", "::", "indexed types"};
            row.log = {"Lumivane Message: WARNING: ", text};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            rows.push_back(row);
        }
        return rows;
    }

    // Damage that could put one spectrum's values or peaks under another's number: summaries that
    // name a spectrum twice, a number no data block carries, or fewer spectra than there are; a
    // summary layout the items contradict; block headers standing in for a damaged directory; a
    // directory whose entries share an id. Each spectrum is written from its own data block with
    // what can be trusted, or told lost and counted; its scan shows its own peaks.
    std::vector<FaultCase> KloSummaryCases() {
        const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
        const TarnexSessionInfo& session = image.sessions.at(0);
        const auto row = [](const std::string& name, const fs::path& folder, const char* format,
                            const std::vector<std::string>& warnings) {
            return WarnedRow(name, folder, {"-f", format}, warnings);
        };
        const KloSampleTexts klo;
        std::vector<FaultCase> rows;

        // The collection's payload: the count, then each item as a byte block (length, bytes), the
        // spectrum number at 8 of an item.
        const TarnexBlockInfo collection = FindKloBlock(image, kKloSummaryCollection, 0, 0).second;
        const uint32_t count = collection.offset + 48;
        std::vector<uint32_t> items;
        for (uint32_t at = count + 4, i = 0; i < WordAt(image, count); ++i, at += 4 + WordAt(image, at))
            items.push_back(at + 4);
        const auto summaryWarning = [&](const std::string& spectra) {
            return "analysis.klo: spectrum summaries (block type 0x13D, keys 101, 202, -, 2000, 7) of " +
                   spectra + " at " + hex(collection.offset) +
                   ": block checksum does not match; its data are used as stored";
        };
        {
            // Spectrum 2's number becomes 3.
            FaultCase c =
                row("a flipped bit turning spectrum 2's number into 3 in the KLO summaries",
                    WriteKlo("klo-summary-number.d", image, {{items.at(1) + 8, 0x01}}), "csv",
                    {summaryWarning("spectra 1-3"),
                     "analysis.klo: the spectrum summaries name spectrum 3 twice; no spectrum summary names "
                     "spectrum 2, whose data blocks are there; spectra 2-3 are written from their" +
                         klo.alone});
            c.written = {"Sample_00000_1.00.csv", "Sample_00001.csv", "Sample_00002.csv"};
            c.writtenHolds = {{"Sample_00000_1.00.csv", "150.500000,20.000000"},
                              {"Sample_00001.csv", "499.750000,12.000000"},
                              {"Sample_00002.csv", "350.125000,13.000000"}};
            c.notInErr = {"spectra written"};
            rows.push_back(c);
        }
        {
            // The count says 1 of 3.
            FaultCase c =
                row("a flipped bit turning the KLO summaries' count 3 into 1",
                    WriteKlo("klo-summary-count.d", image, {{count, 0x02}}), "mzXML",
                    {summaryWarning("spectrum 1"),
                     "analysis.klo: no spectrum summary names spectra 2-3, whose data blocks are there; "
                     "spectra 2-3 are written from their" +
                         klo.alone,
                     klo.NoLevel(2, "mzXML"), klo.NoLevel(3, "mzXML"), "1 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"1\""},
                              {"Sample.mzXML", klo.Scan(1, klo.scan1, klo.peaks1)}};
            rows.push_back(c);
        }
        {
            // Spectrum 1's number becomes 32769.
            FaultCase c =
                row("a flipped bit turning spectrum 1's number into 32769 in the KLO summaries",
                    WriteKlo("klo-summary-32769.d", image, {{items.at(0) + 9, 0x80}}), "csv",
                    {summaryWarning("spectra 1-3"),
                     "analysis.klo: the spectrum summaries name spectrum 32769, which no data block "
                     "carries; no spectrum summary names spectrum 1, whose data blocks are there; "
                     "spectrum 1 is written from its" +
                         klo.alone});
            c.written = {"Sample_00000.csv", "Sample_00001_2.00.csv", "Sample_00002_3.00.csv"};
            c.writtenHolds = {{"Sample_00000.csv", "300.250000,40.000000"},
                              {"Sample_00001_2.00.csv", "499.750000,12.000000"},
                              {"Sample_00002_3.00.csv", "350.125000,13.000000"}};
            c.notInErr = {"spectra written"};
            rows.push_back(c);
        }
        {
            // The global data's layout word 0xBFA00005 becomes 0xBFA00001 (items of 76 and more
            // bytes read as the 8 of the first layout would number the spectra 0, 1, 2), or a
            // layout this reader does not know.
            const TarnexBlockInfo global =
                FindKloBlock(image, kKloAnalysisData, 4, kKloGlobalDataKind).second;
            for (const auto& [name, bit, told] :
                 {std::tuple{
                      "1", uint8_t{0x04},
                      "the spectrum summaries do not fit the summary layout 0xBFA00001 of the global data "
                      "(summaries 1-3)"},
                  std::tuple{"7", uint8_t{0x02},
                             "the global data name an unknown summary layout 0xBFA00007"}}) {
                FaultCase c =
                    row(std::string("a flipped bit turning the KLO summary layout 5 into ") + name,
                        WriteKlo(std::string("klo-summary-layout-") + name + ".d", image,
                                 {{global.offset + 48, bit}}),
                        "mzXML",
                        {"analysis.klo: global data " + klo.keys + "0, 1000, 7) at " + hex(global.offset) +
                             ": block checksum does not match; its data are used as stored",
                         "analysis.klo: " + std::string(told) + "; spectra 1-3 are written from their" +
                             klo.aloneInNoLayout});
                c.written = {"Sample.mzXML"};
                c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                  {"Sample.mzXML", klo.Scan(2, klo.unknown2, klo.peaks2)},
                                  {"Sample.mzXML", klo.Scan(3, klo.unknown3, klo.peaks3)}};
                c.notInErr = {"spectra written"};
                rows.push_back(c);
            }
        }

        // A directory that fails its checksum (a bit of its spare room) is replaced by the blocks'
        // headers; a second bit in a line block's key 3 makes two headers name one spectrum. The
        // header that matches its checksum is taken; the other spectrum is lost.
        const auto [line2Index, line2] = FindKloBlock(image, kKloAnalysisData, 3, 2);
        const auto [line3Index, line3] = FindKloBlock(image, kKloAnalysisData, 3, 3);
        const uint32_t spare = session.directoryOffset + 48 + session.directoryPayloadSize - 1;
        const std::string directoryWarning =
            "analysis.klo: directory (block type 0x1) of session 1 at " + hex(session.directoryOffset) +
            ": block checksum does not match; the session's blocks are found "
            "by their own headers";
        const auto lostWarning = [&](uint32_t lost, uint32_t named, const TarnexBlockInfo& block) {
            return "analysis.klo: the directory of session 1 leads " + klo.Line(lost, block.id) + " to " +
                   hex(block.offset) + ", but the block there names " + klo.Line(named, block.id) +
                   "; no block of the session names it: the line data of spectrum " + std::to_string(lost) +
                   " are lost";
        };
        {
            FaultCase c = row(
                "a damaged KLO directory and spectrum 3's line block naming spectrum 2",
                WriteKlo(
                    "klo-headers-3-as-2.d", image,
                    {{spare, 0x01}, {line3.offset + 36, 0x01}, {line3.offset + 48 + line3.storedSize, 0x01}}),
                "mzXML", {directoryWarning, lostWarning(3, 2, line3), "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)}};
            rows.push_back(c);
        }
        {
            FaultCase c = row(
                "a damaged KLO directory and spectrum 2's line block naming spectrum 3",
                WriteKlo(
                    "klo-headers-2-as-3.d", image,
                    {{spare, 0x01}, {line2.offset + 36, 0x01}, {line2.offset + 48 + line2.storedSize, 0x01}}),
                "mzXML", {directoryWarning, lostWarning(2, 3, line2), "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            rows.push_back(c);
        }
        {
            // The lost spectrum keeps its place in a CSV set too: spectrum 3 keeps its own name.
            FaultCase c = row(
                "a damaged KLO directory and spectrum 2's line block naming spectrum 3, CSV",
                WriteKlo(
                    "klo-headers-2-as-3-csv.d", image,
                    {{spare, 0x01}, {line2.offset + 36, 0x01}, {line2.offset + 48 + line2.storedSize, 0x01}}),
                "csv", {directoryWarning, lostWarning(2, 3, line2), "2 of 3 spectra written"});
            c.written = {"Sample_00000_1.00.csv", "Sample_00002_3.00.csv"};
            c.writtenHolds = {{"Sample_00002_3.00.csv", "\r\n350.125000,"}};
            rows.push_back(c);
        }
        {
            // Spectrum 2's entry holds the id of spectrum 3's block, and spectrum 1's profile block
            // header a damaged magic: the session cannot be walked, so the stored entries stand, and
            // the search for spectrum 2's line data leads to spectrum 3's block.
            const TarnexBlockInfo profile1 =
                FindKloBlock(image, kKloAnalysisData, 4, kKloProfileDataKind).second;
            TarnexImage damaged = image;
            const uint32_t entryId =
                session.directoryOffset + 48 + 12 + 44 * static_cast<uint32_t>(line2Index) + 8;
            std::memcpy(damaged.bytes.data() + entryId, &line3.id, sizeof line3.id);
            damaged.bytes.at(profile1.offset) ^= 0x01;
            const fs::path folder = Root() / "klo-duplicate-id.d";
            WriteKloAnalysis(damaged, folder);
            FaultCase c = row(
                "a KLO directory whose entries of spectra 2 and 3 share an id, in a session that "
                "cannot be walked",
                folder, "mzXML",
                {"analysis.klo: directory (block type 0x1) of session 1 at " + hex(session.directoryOffset) +
                     ": block checksum does not match; its entries are used as stored, each checked "
                     "against its block",
                 "analysis.klo: the directory of session 1 leads " + klo.Line(2, line3.id) + " to " +
                     hex(line3.offset) + ", but the block there names " + klo.Line(3, line3.id) +
                     "; no block of the session names it: the line data of spectrum 2 are lost",
                 "2 of 3 spectra written"});
            c.options.push_back("--line");
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            rows.push_back(c);
        }
        static_cast<void>(line3Index);
        {
            // The high word of spectrum 1's 64-bit time stamp gains a bit: 274,878.9 s, more than a
            // day beyond the times beside it. Withheld and told; the other values stand.
            FaultCase c =
                row("a flipped bit in spectrum 1's time stamp in the KLO summaries",
                    WriteKlo("klo-summary-time.d", image, {{items.at(0) + 36, 0x01}}), "mzXML",
                    {summaryWarning("spectra 1-3"),
                     "analysis.klo: the spectrum summaries, which do not match their checksum, give "
                     "spectrum 1 the retention time 274878.9069 s, more than a day beyond the times "
                     "of the spectra beside it; spectrum 1 is written without it"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                              {"Sample.mzXML", klo.Scan(1, "polarity=\"+\" msLevel=\"1", klo.peaks1)},
                              {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            c.notInErr = {"spectra written"};
            rows.push_back(c);
        }
        {
            // Compressed summaries, one bit of the collection's magic flipped: bit 0 leaves it
            // nearest the compressed magic, bits 16 and 24 as near the raw one. The checksum says
            // which it was: every spectrum keeps its time, polarity and MS level.
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.compressSummaries = true;
            for (KloSpectrumDescription& s : d.spectra) s.blocks.compress = true;
            const TarnexImage compressed = BuildKloAnalysis(d);
            const TarnexBlockInfo packed = FindKloBlock(compressed, kKloSummaryCollection, 0, 0).second;
            for (const auto& [bit, magic] :
                 {std::pair{0, "0xdbdb0bfb"}, std::pair{16, "0xdbda0bfa"}, std::pair{24, "0xdadb0bfa"}}) {
                FaultCase c = row(
                    "bit " + std::to_string(bit) + " of the magic of compressed KLO summaries",
                    WriteKlo("klo-compressed-summary-magic-" + std::to_string(bit) + ".d", compressed,
                             {{packed.offset + static_cast<uint32_t>(bit / 8), uint8_t(1u << (bit % 8))}}),
                    "mzXML",
                    {"analysis.klo: spectrum summaries (block type 0x13D, keys 101, 202, -, 2000, 7) of "
                     "spectra "
                     "1-3 (id " +
                     std::to_string(packed.id) + ") in session 1 at " + hex(packed.offset) +
                     ": block header damaged: magic " + magic +
                     " instead of 0xdbdb0bfa, as its checksum confirms; its data are read"});
                c.written = {"Sample.mzXML"};
                c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                  {"Sample.mzXML", klo.Scan(1, klo.scan1, klo.peaks1)},
                                  {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)},
                                  {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
                c.notInErr = {"used as stored", "own data blocks", "spectra written"};
                rows.push_back(c);
            }
        }
        {
            // The summaries' count 3 becomes 1, and spectrum 2's line data name its precursor:
            // written from its own blocks, spectrum 2 keeps the MS level its line data vouch for.
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            KloLinePayloadDescription lines;
            lines.constant = 1.0f;
            lines.lines = {{250.5f, 11.0f}, {499.75f, 12.0f}};
            lines.items = {KloValuesItem({{kKloCollisionEnergyId, KloFloatBits(35.0f)}}),
                           KloPrecursorListItem({500.5f})};
            d.spectra.at(1).blocks.linePayload = KloLinePayload(lines);
            const TarnexImage named = BuildKloAnalysis(d);
            const TarnexBlockInfo summaries = FindKloBlock(named, kKloSummaryCollection, 0, 0).second;
            FaultCase c =
                row("a flipped bit turning the KLO summaries' count 3 into 1, spectrum 2's line "
                    "data naming its precursor",
                    WriteKlo("klo-summary-count-line-precursor.d", named, {{summaries.offset + 48, 0x02}}),
                    "mzXML",
                    {"analysis.klo: no spectrum summary names spectra 2-3, whose data blocks are there; "
                     "spectra 2-3 are written from their" +
                         klo.alone,
                     klo.NoLevel(3, "mzXML"), "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {
                {"Sample.mzXML", "scanCount=\"2\""},
                {"Sample.mzXML", klo.Scan(2, "msLevel=\"2\" collisionEnergy=\"35", klo.peaks2)},
                {"Sample.mzXML", "<precursorMz precursorIntensity=\"-1.0\">500.50000000</precursorMz>"}};
            rows.push_back(c);
        }
        {
            // Summaries stored one block each: one bit of spectrum 1's record length costs spectrum
            // 1's summary alone (its MS level too: mzXML leaves it out); spectra 2 and 3 keep their
            // times, polarities, MS levels and scan numbers.
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.summaryForm = KloSummaryForm::SingleBlocks;
            const TarnexImage single = BuildKloAnalysis(d);
            const TarnexBlockInfo first = FindKloBlock(single, kKloSummary, 3, 0).second;
            FaultCase c =
                row("a flipped bit in the record length of spectrum 1's single KLO summary block",
                    WriteKlo("klo-single-summary-length.d", single, {{first.offset + 48, 0x04}}), "mzXML",
                    {"analysis.klo: the spectrum summary block at " + hex(first.offset) +
                         ", which does not match its checksum, holds no whole summary (the length 0x48 in "
                         "0x50 bytes); it is left out",
                     "analysis.klo: no spectrum summary names spectrum 1, whose data blocks are there; "
                     "spectrum 1 is written from its" +
                         klo.alone,
                     klo.NoLevel(1, "mzXML"), "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            rows.push_back(c);
        }
        {
            // Summaries stored one block each, spectrum 2's damaged: its line data hold no
            // precursor list, so nothing gives its MS level. mzML writes it as a mass spectrum
            // without one; mzData and mzXML, which cannot, leave it out and count it, and
            // spectra 1 and 3 keep their numbers and levels.
            KloAnalysisDescription d = KloConversionAnalysis();
            d.summaryForm = KloSummaryForm::SingleBlocks;
            const TarnexImage two = BuildKloAnalysis(d);
            const TarnexBlockInfo second = FindKloBlock(two, kKloSummary, 3, 1).second;
            const std::string massSpectrum =
                "\">\r\n<cvParam cvRef=\"MS\" accession=\"MS:1000294\" name=\"mass spectrum\"/>\r\n";
            for (const std::string format : {"mzML", "mzData", "mzXML"}) {
                const std::string output = "Sample." + format;
                const bool mzMl = format == "mzML";
                std::vector<std::string> told = {
                    "analysis.klo: the spectrum summary block at " + hex(second.offset) +
                        ", which does not match its checksum, holds no whole summary (the length 0x54 in "
                        "0x54 "
                        "bytes); it is left out",
                    "analysis.klo: no spectrum summary names spectrum 2, whose data blocks are there; "
                    "spectrum 2 is written from its" +
                        klo.alone};
                if (!mzMl) told.insert(told.end(), {klo.NoLevel(2, format), "2 of 3 spectra written"});
                FaultCase c = row(
                    "a flipped bit in the record length of spectrum 2's single KLO summary block, " + format,
                    WriteKlo("klo-single-summaries-no-level-" + format + ".d", two,
                             {{second.offset + 48, 0x04}}),
                    format.c_str(), told);
                c.ontologies = mzMl;
                c.written = {output};
                if (mzMl) {
                    c.writtenHolds = {{output,
                                       "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" "
                                       "value=\"1\"/>"},
                                      {output, "id=\"scan=2\" defaultArrayLength=\"2" + massSpectrum},
                                      {output,
                                       "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" "
                                       "value=\"2\"/>"}};
                    c.notInErr = {"spectra written", "skipped", "used as stored"};
                } else if (format == "mzData") {
                    c.writtenHolds = {{output, "<spectrumList count=\"2\">"},
                                      {output, "<spectrum id=\"1\">"},
                                      {output, "<spectrum id=\"3\">"}};
                    c.notInErr = {"used as stored"};
                } else {
                    c.writtenHolds = {{output, "scanCount=\"2\""},
                                      {output, klo.Scan(1, klo.scan1, klo.peaks1)}};
                    c.notInErr = {"used as stored"};
                }
                rows.push_back(c);
            }
        }
        {
            // The compressed collection of every summary damaged: no spectrum's MS level is known,
            // so mzXML can write none, and the refusal says why (not "no line spectra found").
            KloAnalysisDescription d = KloConversionAnalysis();
            for (KloSpectrumDescription& s : d.spectra) s.blocks.compress = true;
            d.compressSummaries = true;
            const TarnexImage packed = BuildKloAnalysis(d);
            const TarnexBlockInfo packedSummaries = FindKloBlock(packed, kKloSummaryCollection, 0, 0).second;
            const std::string reason =
                "No spectrum can be written to mzXML: the MS level of each of its spectra is not known, and "
                "mzXML requires one. mzML, CSV and JCAMP-DX write them.";
            FaultCase c;
            c.name = "every KLO summary lost in a damaged compressed collection, mzXML";
            c.options = {"-f", "mzXML"};
            c.folder = WriteKlo("klo-no-level-at-all.d", packed, {{packedSummaries.offset + 0x56, 0x01}});
            c.err = {warning(c.folder, klo.NoLevel(3, "mzXML")),
                     "lumivane: " + c.folder.string() + ": " + reason + " (error 8)\n"};
            c.notInErr = {"No line spectra found"};
            c.log = {"Error ID:  8", reason};
            rows.push_back(c);
        }
        return rows;
    }

    // Blocks of a KLO file found where their directory does not lead: a spectrum's intact block in
    // a later session against a damaged header in session 1 naming it, blocks a directory does not
    // list, and single summary blocks that fail their checksum or cannot be read at all. Each
    // spectrum is written from its own block or told lost and counted; never under another's
    // number.
    std::vector<FaultCase> KloSessionBlockCases() {
        const auto row = [](const std::string& name, const fs::path& folder, const std::string& format,
                            const std::vector<std::string>& warnings) {
            return WarnedRow(name, folder, {"-f", format}, warnings);
        };
        const KloSampleTexts klo;
        const auto directoryOf = [](const TarnexImage& image, std::size_t session) {
            return "analysis.klo: directory (block type 0x1) of session " + std::to_string(session + 1) +
                   " at " + hex(image.sessions.at(session).directoryOffset);
        };
        std::vector<FaultCase> rows;

        // Spectrum 3's blocks in a later session; session 1's directory fails its checksum (a bit
        // of its spare room) and spectrum 1's line header names spectrum 3. Spectrum 3 is read
        // from its own block; spectrum 1's line data are lost.
        for (const std::size_t later : {std::size_t{1}, std::size_t{2}}) {
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.spectra.at(2).blocks.session = later;
            if (later == 2) d.spectra.at(1).blocks.session = 1;
            const TarnexImage image = BuildKloAnalysis(d);
            const TarnexSessionInfo& first = image.sessions.at(0);
            const TarnexBlockInfo line1 = FindKloBlock(image, kKloAnalysisData, 3, 1).second;
            const std::vector<std::pair<uint32_t, uint8_t>> flips = {
                {first.directoryOffset + 48 + first.directoryPayloadSize - 1, 0x01},
                {line1.offset + 36, 0x02}};
            const std::vector<std::string> told = {
                directoryOf(image, 0) +
                    ": block checksum does not match; the session's blocks are found by "
                    "their own headers",
                "analysis.klo: the directory of session 1 leads " + klo.Line(1, line1.id) + " to " +
                    hex(line1.offset) + ", but the block there names " + klo.Line(3, line1.id) +
                    "; no block of the session names it: the line data of spectrum 1 are lost",
                "2 of 3 spectra written"};
            const std::string where = " in session " + std::to_string(later + 1);
            FaultCase c =
                row("a damaged KLO header in session 1 naming spectrum 3, whose own block is" + where,
                    WriteKlo("klo-later-session-" + std::to_string(later + 1) + ".d", image, flips), "mzXML",
                    told);
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            rows.push_back(c);
            if (later == 2) continue;
            FaultCase csv = row(
                "a damaged KLO header in session 1 naming spectrum 3, whose own block is" + where + ", CSV",
                WriteKlo("klo-later-session-csv.d", image, flips), "csv", told);
            csv.written = {"Sample_00001_2.00.csv", "Sample_00002_3.00.csv"};
            csv.writtenHolds = {{"Sample_00002_3.00.csv", "\r\n350.125000,13.000000"}};
            rows.push_back(csv);
        }

        // A directory listing the first blocks of its session only, its checksum matching: the
        // others are found by their headers; where they cannot be walked, what they held is lost.
        {
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            const TarnexImage whole = BuildKloAnalysis(d);
            const auto total = static_cast<uint32_t>(whole.sessions.at(0).blocks.size());
            d.firstDirectoryCount = total - 3;
            const TarnexImage image = BuildKloAnalysis(d);
            FaultCase c = row(
                "a KLO directory that lists all but the last three blocks of its session",
                WriteKlo("klo-directory-lists-fewer.d", image, {}), "mzXML",
                {directoryOf(image, 0) + ": it lists " + std::to_string(total - 3) + " of the session's " +
                 std::to_string(total) + " blocks; the other 3 are found by their own headers"});
            c.notInErr = {"has no line data", "spectra written", "lost"};
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                              {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            rows.push_back(c);

            // The second block it does not list (spectrum 3's line data) has a damaged magic: the
            // walk stops there.
            const TarnexBlockInfo stop = image.sessions.at(0).blocks.at(total - 2);
            FaultCase lost =
                row("a KLO directory that lists all but the last three blocks, the second of them damaged",
                    WriteKlo("klo-directory-lists-fewer-damaged.d", image, {{stop.offset, 0x01}}), "mzXML",
                    {directoryOf(image, 0) + ": it lists " + std::to_string(total - 3) +
                         " blocks, fewer than the session holds; 1 more is found by its own header; the "
                         "session's block headers cannot be walked past " +
                         hex(stop.offset) + ": blocks behind it that it does not list are lost",
                     "2 of 3 spectra written"});
            lost.notInErr = {"has no line data"};
            lost.written = {"Sample.mzXML"};
            lost.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                                 {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)}};
            rows.push_back(lost);
        }

        // Single summary blocks, new and old kind: spectrum 2's number turned into 3 (its block
        // then fails its checksum), or its block header damaged. Spectrum 2 is written from its
        // own data blocks, never with spectrum 3's peaks.
        for (const KloSummaryForm form : {KloSummaryForm::SingleBlocks, KloSummaryForm::OldQuick}) {
            const bool single = form == KloSummaryForm::SingleBlocks;
            const std::string kind = single ? "single" : "old single";
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.summaryForm = form;
            const TarnexImage image = BuildKloAnalysis(d);
            std::vector<TarnexBlockInfo> summaries;
            for (const TarnexBlockInfo& block : image.sessions.at(0).blocks)
                if (WordAt(image, block.offset + 12) == (single ? kKloSummary : kKloOldLineQuick))
                    summaries.push_back(block);
            const TarnexBlockInfo second = summaries.at(1);
            const std::string summary = single
                                            ? "spectrum summary (block type 0x13C, keys 101, 202, 1, 2000, 7)"
                                            : "spectrum summary (block type 0x20, keys 7, -, -, -, -)";
            FaultCase number =
                row("a flipped bit turning spectrum 2's number into 3 in " + kind + " KLO summary blocks",
                    WriteKlo("klo-" + std::string(single ? "single" : "old") + "-summary-number.d", image,
                             {{second.offset + 48 + 4 + 8, 0x01}}),
                    "mzXML",
                    {"analysis.klo: " + summary + " at " + hex(second.offset) +
                         ": block checksum does not match; its data are used as stored",
                     "analysis.klo: the spectrum summaries name spectrum 3 twice; no spectrum summary names "
                     "spectrum 2, whose data blocks are there; spectra 2-3 are written from their" +
                         klo.alone,
                     klo.NoLevel(2, "mzXML"), klo.NoLevel(3, "mzXML"), "1 of 3 spectra written"});
            number.written = {"Sample.mzXML"};
            number.writtenHolds = {{"Sample.mzXML", "scanCount=\"1\""},
                                   {"Sample.mzXML", klo.Scan(1, klo.scan1, klo.peaks1)}};
            rows.push_back(number);

            FaultCase header = row(
                "a damaged header of spectrum 2's block in " + kind + " KLO summary blocks",
                WriteKlo("klo-" + std::string(single ? "single" : "old") + "-summary-header.d", image,
                         {{second.offset, 0x01}}),
                "mzXML",
                {"analysis.klo: " + summary + " (id " + std::to_string(second.id) + ") in session 1 at " +
                 hex(second.offset) +
                 ": block header damaged: magic 0xdada0bfb instead of 0xdada0bfa, as its checksum confirms; "
                 "its data are read"});
            header.written = {"Sample.mzXML"};
            header.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                   {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)},
                                   {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            header.notInErr = {"spectra written", "(error", "left out", "no spectrum summary names"};
            rows.push_back(header);
            if (single) continue;

            // The old single summaries share their type and klo.keys: where the header of spectrum 1's
            // block names another type (its checksum damaged too, so that it does not confirm the
            // entry's), spectrum 3's block, which its own entry lists, must not stand for it.
            const TarnexBlockInfo first = summaries.at(0);
            FaultCase type =
                row("a damaged type in the header of spectrum 1's block in old single KLO summary blocks",
                    WriteKlo("klo-old-summary-type.d", image,
                             {{first.offset + 12, 0x40}, {first.offset + 48 + first.storedSize, 0x01}}),
                    "mzXML",
                    {"analysis.klo: the directory of session 1 leads " + summary + " (id " +
                         std::to_string(first.id) + ") to " + hex(first.offset) +
                         ", but the block there names block (block type 0x60, keys 7, "
                         "-, -, -, -) (id " +
                         std::to_string(first.id) + "); no block of the session names it",
                     "analysis.klo: " + summary + " (id " + std::to_string(first.id) + ") in session 1 at " +
                         hex(first.offset) +
                         ": no block of the session answers to its directory entry; the spectrum summary it "
                         "holds "
                         "is left out",
                     "analysis.klo: no spectrum summary names spectrum 1, whose data blocks are there; "
                     "spectrum 1 "
                     "is written from its" +
                         klo.alone,
                     klo.NoLevel(1, "mzXML"), "2 of 3 spectra written"});
            type.written = {"Sample.mzXML"};
            type.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                                 {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            rows.push_back(type);
        }
        return rows;
    }

    // A KLO spectrum that is not written keeps its place, whichever damage costs it: its data
    // behind a session that cannot be read, a summary number that names no spectrum beside a
    // stopped walk, a summary layout the items contradict beside a stopped walk, a condition value
    // from summaries that fail their checksum. It is named and counted, the spectra after it keep
    // their scan numbers and CSV names, and no count exceeds the spectra the analysis lists.
    std::vector<FaultCase> KloPlaceCases() {
        // The sample with the blocks of spectrum `moved` (1-based) in a second session, whose magic
        // is damaged so that the walk stops there, and the bits `flips` (offset, mask) flipped.
        const auto stopped = [&](uint32_t moved) {
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.spectra.at(moved - 1).blocks.session = 1;
            return BuildKloAnalysis(d);
        };
        const auto magicStop = [](const TarnexImage& image, const std::string& lost) {
            return "analysis.klo: session 2 at " + hex(image.sessions.at(1).start) +
                   ": session header damaged: magic 0xee000bf2 instead of 0xee000bfa; the sessions from "
                   "there on cannot be read; " +
                   lost + ", and the file checksum cannot be tested";
        };
        const auto scanOf = [](int num, const std::string& time) {
            return "<scan num=\"" + std::to_string(num) + "\" centroided=\"1\" retentionTime=\"PT" + time +
                   "S\"";
        };
        const KloSampleTexts klo;
        std::vector<FaultCase> rows;

        // Spectrum 2's only block in a session that cannot be read.
        const TarnexImage second = stopped(2);
        const uint32_t magic = second.sessions.at(1).start;
        for (const char* format : {"mzXML", "csv"}) {
            FaultCase c = WarnedRow(
                std::string("a KLO spectrum whose only block lies behind a damaged session, ") + format,
                WriteKlo(std::string("klo-place-lost-") + format + ".d", second, {{magic, 0x08}}),
                {"-f", format},
                {magicStop(second, "spectrum 2 is lost (1 of the 3 spectra listed)"),
                 "2 of 3 spectra written"});
            c.notInErr = {"no spectrum"};
            if (std::string(format) == "csv") {
                c.written = {"Sample_00000_1.00.csv", "Sample_00002_3.00.csv"};
                c.writtenHolds = {{"Sample_00002_3.00.csv", "\r\n350.125000,"}};
            } else {
                c.written = {"Sample.mzXML"};
                c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                                  {"Sample.mzXML", scanOf(3, "3.00000000")}};
            }
            rows.push_back(c);
        }

        // Spectrum 3 behind the stop, and spectrum 2's summary number 2 turned into 6: 6 is no
        // spectrum, so it is not counted among the lost; spectrum 2 is read from its blocks, whose
        // line data do not give its MS level: mzXML leaves it out, and counts it.
        const TarnexImage third = stopped(3);
        const TarnexBlockInfo collection = FindKloBlock(third, kKloSummaryCollection, 0, 0).second;
        const uint32_t count = collection.offset + 48;
        std::vector<uint32_t> items;
        for (uint32_t at = count + 4, i = 0; i < WordAt(third, count); ++i, at += 4 + WordAt(third, at))
            items.push_back(at + 4);
        const std::string summaryWarning =
            "analysis.klo: spectrum summaries (block type 0x13D, keys 101, 202, -, 2000, 7) of spectra 1-3 "
            "at " +
            hex(collection.offset) + ": block checksum does not match; its data are used as stored";
        {
            FaultCase c = WarnedRow(
                "a KLO summary number 2 turned into 6 and spectrum 3 behind a damaged session",
                WriteKlo("klo-place-number-6.d", third,
                         {{items.at(1) + 8, 0x04}, {third.sessions.at(1).start, 0x08}}),
                {"-f", "mzXML"},
                {summaryWarning,
                 "analysis.klo: the spectrum summaries name spectrum 6, which no data block carries; no "
                 "spectrum "
                 "summary names spectrum 2, whose data blocks are there; spectrum 2 is written from its" +
                     klo.alone,
                 magicStop(third, "spectrum 3 is lost (1 of the 3 spectra listed)"), klo.NoLevel(2, "mzXML"),
                 "1 of 3 spectra written"});
            c.notInErr = {"spectrum 6 is", "spectra 6", "of 4"};
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"1\""}};
            rows.push_back(c);
        }
        {
            // The layout word 5 turned into 1: the summaries are not read, and spectrum 3, which
            // only its summary named, is counted lost.
            const TarnexBlockInfo global =
                FindKloBlock(third, kKloAnalysisData, 4, kKloGlobalDataKind).second;
            FaultCase c = WarnedRow(
                "a KLO summary layout 5 turned into 1 and spectrum 3 behind a damaged session",
                WriteKlo("klo-place-layout.d", third,
                         {{global.offset + 48, 0x04}, {third.sessions.at(1).start, 0x08}}),
                {"-f", "mzXML"},
                {"analysis.klo: global data (block type 0x13B, keys 101, 202, 0, 1000, 7) at " +
                     hex(global.offset) + ": block checksum does not match; its data are used as stored",
                 "analysis.klo: the spectrum summaries do not fit the summary layout 0xBFA00001 of the "
                 "global "
                 "data (summaries 1-3); spectra 1-2 are written from their" +
                     klo.aloneInNoLayout,
                 magicStop(third, "the spectrum of 1 summary is lost (1 of the 3 spectra listed)"),
                 "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}};
            rows.push_back(c);
        }

        // A bit of spectrum 1's condition value in summaries that then fail their checksum: the
        // spectrum is named and counted, and spectra 2 and 3 keep their places.
        const TarnexImage sample = BuildKloAnalysis(KloBundledSampleAnalysis());
        const TarnexBlockInfo sampleCollection = FindKloBlock(sample, kKloSummaryCollection, 0, 0).second;
        const uint32_t first = sampleCollection.offset + 48 + 4 + 4;
        // The item's byte blocks end with the codes, then the auxiliary number: code 4 is the
        // 8 bytes before the item's end.
        const uint32_t condition = first + WordAt(sample, first - 4) - 8;
        for (const char* format : {"mzXML", "csv"}) {
            FaultCase c = WarnedRow(
                std::string("a flipped bit of spectrum 1's condition value in the KLO summaries, ") + format,
                WriteKlo(std::string("klo-place-condition-") + format + ".d", sample,
                         {{condition + 1, 0x01}}),
                {"-f", format},
                {"analysis.klo: spectrum summaries (block type 0x13D, keys 101, 202, -, 2000, 7) of spectra "
                 "1-3 "
                 "at " +
                     hex(sampleCollection.offset) +
                     ": block checksum does not match; its data are used as stored",
                 "analysis.klo: the spectrum summaries, which do not match their checksum, give spectrum 1 "
                 "the "
                 "condition value 3.58732e-43, by which a spectrum is left out; spectrum 1 is not written",
                 "2 of 3 spectra written"});
            if (std::string(format) == "csv") {
                c.written = {"Sample_00001_2.00.csv", "Sample_00002_3.00.csv"};
            } else {
                c.written = {"Sample.mzXML"};
                c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                                  {"Sample.mzXML", scanOf(2, "2.00000000")},
                                  {"Sample.mzXML", scanOf(3, "3.00000000")}};
            }
            rows.push_back(c);
        }
        return rows;
    }

    std::vector<FaultCase> KloEmptiedSpectrumCases() {
        std::vector<FaultCase> rows;

        // The line count of spectrum 2's block zeroed: the block fails its checksum, and its
        // lines no longer reach the end of its payload.
        {
            TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexBlockInfo* line = nullptr;
            for (const TarnexBlockInfo& block : image.sessions.at(0).blocks)
                if (WordAt(image, block.offset + 12) == kKloAnalysisData &&
                    WordAt(image, block.offset + 36) == 2 &&
                    WordAt(image, block.offset + 40) == kKloLineDataKind)
                    line = &block;
            if (line == nullptr) throw std::runtime_error("no line block of spectrum 2");
            const std::size_t payload = line->offset + 48;
            const uint32_t area = WordAt(image, payload + 8) + WordAt(image, payload + 32);
            std::memset(image.bytes.data() + payload + 56, 0, 4);
            const std::string lost = "analysis.klo: line-data block of spectrum 2 at " + hex(line->offset) +
                                     " does not match its checksum and its 0 lines end at " + hex(area) +
                                     " of its " + hex(line->storedSize) +
                                     " payload bytes: the line data of spectrum 2 are lost";
            FaultCase row;
            row.name = "a KLO line-data block whose line count is zeroed, to CSV";
            row.options = {"-f", "csv"};
            row.folder = WriteKlo("klo-emptied-count.d", image);
            row.exitCode = 0;
            row.err = {warning(row.folder, lost), warning(row.folder, "2 of 3 spectra written")};
            row.log = {"Lumivane Message: WARNING: ", lost, "WARNING: 2 of 3 spectra written"};
            row.written = {"Sample_00000_1.00.csv", "Sample_00002_3.00.csv"};
            rows.push_back(row);
        }

        // Spectra 2 and 3's profiles in session 2, the file cut inside it: spectrum 1's profile
        // is still written; nothing says that spectra 2 and 3 held one, so no total is claimed.
        {
            KloAnalysisDescription d = KloWithEveryProfile();
            for (std::size_t i = 1; i < d.spectra.size(); ++i) d.spectra[i].blocks.profileSession = 1;
            const TarnexImage image = BuildKloAnalysis(d);
            const auto& second = image.sessions.at(1);
            const uint32_t cut = second.blocks.at(0).offset + 20;
            const std::string stop = "analysis.klo: cut short: the file ends at " + hex(cut) +
                                     " in session 2 at " + hex(second.start) +
                                     "; the spectra it lists have their line data in what can be read, but "
                                     "spectra listed only past there cannot be known, and the file checksum "
                                     "cannot be tested";
            const std::string uncounted = "1 spectrum written; how many the analysis holds cannot be known";
            TarnexImage cutImage;
            cutImage.bytes = image.Truncated(cut);
            FaultCase row;
            row.name = "a KLO file cut inside session 2, which holds profiles 2 and 3, profiles";
            row.options = {"--profile"};
            row.folder = WriteKlo("klo-emptied-profiles-cut.d", cutImage);
            row.exitCode = 0;
            row.err = {warning(row.folder, stop), warning(row.folder, uncounted)};
            row.log = {"Lumivane Message: WARNING: ", stop, "WARNING: " + uncounted};
            row.notInErr = {"No further profile spectra", " of 3 spectra"};
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"1\""}};
            rows.push_back(row);
        }
        return rows;
    }

    // A damaged KLO block header costs what it damages: a line block whose magic is damaged
    // costs that spectrum's lines, counted and named, and the others are written; a spectrum lost
    // in an analysis that numbers its spectra from 0 is named by the scan number its output would
    // have carried; a damaged record the analysis is opened with is said in words, with where it
    // lies and that the analysis cannot be read without it.
    // Spectra named in the summaries' statements by the number their output carries, in an
    // analysis whose spectra the file numbers from 0.
    std::vector<FaultCase> KloSummaryPlaceCases() {
        const KloSampleTexts klo;
        std::vector<FaultCase> rows;
        const TarnexImage image = BuildKloAnalysis(KloNumberedFrom(0));
        const TarnexBlockInfo collection = FindKloBlock(image, kKloSummaryCollection, 0, 0).second;
        const uint32_t count = collection.offset + 48;
        std::vector<uint32_t> items;
        for (uint32_t at = count + 4, i = 0; i < WordAt(image, count); ++i, at += 4 + WordAt(image, at))
            items.push_back(at + 4);
        // The number of the spectrum keyed 1 (scan 2) becomes 0, which the spectrum keyed 0
        // (scan 1) has: scans 1 and 2 are written from their own data blocks.
        FaultCase c = WarnedRow(
            "a flipped bit turning the second spectrum's number into the first's in the KLO summaries, "
            "in an analysis numbered from 0",
            WriteKlo("klo-numbered-from-0-summary.d", image, {{items.at(1) + 8, 0x01}}), {"-f", "mzXML"},
            {"analysis.klo: spectrum summaries (block type 0x13D, keys 101, 202, -, 2000, 7) of spectra 1-3 "
             "at " +
                 hex(collection.offset) + ": block checksum does not match; its data are used as stored",
             "analysis.klo: the spectrum summaries name spectrum 1 twice; no spectrum summary names spectrum "
             "2, whose data blocks are there; spectra 1-2 are written from their" +
                 klo.alone,
             klo.NoLevel(1, "mzXML"), klo.NoLevel(2, "mzXML"), "1 of 3 spectra written"});
        c.written = {"Sample.mzXML"};
        c.writtenHolds = {{"Sample.mzXML", "scanCount=\"1\""},
                          {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
        c.notInErr = {"spectrum 0", "spectra 0"};
        rows.push_back(c);
        return rows;
    }

    std::vector<FaultCase> KloHeaderDamageCases() {
        const KloSampleTexts klo;
        std::vector<FaultCase> rows;
        {
            const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexBlockInfo line2 = FindKloBlock(image, kKloAnalysisData, 3, 2).second;
            FaultCase c = WarnedRow(
                "a damaged magic in the header of spectrum 2's KLO line block, its checksum damaged too",
                WriteKlo("klo-line-magic.d", image,
                         {{line2.offset, 0x01}, {line2.offset + 48 + line2.storedSize, 0x01}}),
                {"-f", "mzXML"},
                {"analysis.klo: " + klo.Line(2, line2.id) + " in session 1 at " + hex(line2.offset) +
                     ": block header damaged: magic 0xdada0bfb instead of 0xdada0bfa; the line data of "
                     "spectrum 2 are lost",
                 "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(1, klo.scan1, klo.peaks1)},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            c.notInErr = {"(code", "(error"};
            rows.push_back(c);
        }
        {
            // One bit of the stored size or of the reserve of spectrum 2's line block: the header
            // contradicts the room its directory entry gives it, and the checksum, recomputed with
            // the size that room leaves, confirms the payload. Read, and the header told.
            const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexBlockInfo line2 = FindKloBlock(image, kKloAnalysisData, 3, 2).second;
            for (const auto& [name, at, bit, size, reserve] :
                 {std::tuple{"stored size", 4u, uint8_t{0x40}, line2.storedSize ^ 0x40u, 0u},
                  std::tuple{"reserve", 8u, uint8_t{0x01}, line2.storedSize, 1u}}) {
                char sizes[200];
                std::snprintf(sizes, sizeof sizes,
                              "stored size 0x%x and reserve 0x%x, where its directory entry gives it 0x%x "
                              "bytes; its checksum confirms a stored size of 0x%x and a reserve of 0x0",
                              size, reserve, line2.storedSize, line2.storedSize);
                FaultCase c = WarnedRow(
                    std::string("one bit of the ") + name + " in the header of spectrum 2's KLO line block",
                    WriteKlo(std::string("klo-line-") + (at == 4 ? "size" : "reserve") + ".d", image,
                             {{line2.offset + at, bit}}),
                    {"-f", "mzXML"},
                    {"analysis.klo: " + klo.Line(2, line2.id) + " in session 1 at " + hex(line2.offset) +
                     ": block header damaged: " + sizes + "; its data are read"});
                c.written = {"Sample.mzXML"};
                c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                  {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)}};
                c.notInErr = {"are lost", "spectra written"};
                rows.push_back(c);
            }

            // The summary collection's count raised past its records: the records it holds are
            // read, held against the data blocks.
            const TarnexBlockInfo collection = FindKloBlock(image, kKloSummaryCollection, 0, 0).second;
            FaultCase count = WarnedRow(
                "a KLO summary collection whose count is more than its records",
                WriteKlo("klo-collection-count.d", image, {{collection.offset + 48 + 1, 0x01}}),
                {"-f", "mzXML"},
                {"analysis.klo: spectrum summaries (block type 0x13D, keys 101, 202, -, 2000, 7) of spectra "
                 "1-3 at " +
                     hex(collection.offset) + ": block checksum does not match; its data are used as stored",
                 "analysis.klo: spectrum summaries (block type 0x13C, keys 101, 202, -, 2000, 7) collection: "
                 "the count 259 is more than the 3 spectrum summaries it holds; those are read"});
            count.written = {"Sample.mzXML"};
            count.writtenHolds = {{"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)}};
            rows.push_back(count);
        }
        {
            // Numbered 0, 1, 2 in the file: the spectrum keyed 1 is scan 2. Its line block's
            // header names the number 3, which no spectrum has, and its checksum, damaged too,
            // does not confirm the entry's.
            const TarnexImage image = BuildKloAnalysis(KloNumberedFrom(0));
            const TarnexBlockInfo line = FindKloBlock(image, kKloAnalysisData, 3, 1).second;
            FaultCase c =
                WarnedRow("a KLO line block header naming another spectrum, in an analysis numbered from 0",
                          WriteKlo("klo-numbered-from-0.d", image,
                                   {{line.offset + 36, 0x02}, {line.offset + 48 + line.storedSize, 0x01}}),
                          {"-f", "mzXML"},
                          {"analysis.klo: the directory of session 1 leads line data " + klo.keys +
                               "1, 2000, 7) of spectrum 2 (id " + std::to_string(line.id) + ") to " +
                               hex(line.offset) + ", but the block there names line data " + klo.keys +
                               "3, 2000, 7) (id " + std::to_string(line.id) +
                               "); no block of the session names it: the line data of spectrum 2 are lost",
                           "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(1, klo.scan1, klo.peaks1)},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            c.notInErr = {"of spectrum 1 are lost", "of spectrum 3"};
            rows.push_back(c);
        }
        {
            // The tag of the acquisition date zeroed: the date's version is read from the bytes
            // behind it.
            const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexBlockInfo record = FindKloBlock(image, kKloAnalysisRecord, 0, 0).second;
            const uint32_t date = record.offset + 48 + 0x59;
            TarnexImage damaged = image;
            std::fill(damaged.bytes.begin() + date, damaged.bytes.begin() + date + 4, uint8_t{0});
            FaultCase c;
            c.name = "a zeroed date in the KLO analysis record";
            c.folder = WriteKlo("klo-zeroed-date.d", damaged);
            const std::string name = "analysis record (block type 0x106, keys 101, 202, -, -, -)";
            c.err = {warning(c.folder, "analysis.klo: " + name + " at " + hex(record.offset) +
                                           ": block checksum does not match; its data are used as stored"),
                     failure(c.folder,
                             "analysis.klo: " + name + " at " + hex(date + 4) +
                                 ": damaged: the version stored here is 0.0, where it must be 1.0: the "
                                 "analysis cannot be read without it",
                             6)};
            c.notInErr = {"CVersion", "CBinaryReader", "CDateTime"};
            rows.push_back(c);
        }
        {
            // Session 1's directory block id changed into the id of spectrum 1's line block in
            // session 2: the block is found in the session whose directory lists it.
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            for (KloSpectrumDescription& s : d.spectra) s.blocks.session = 1;
            TarnexImage image = BuildKloAnalysis(d);
            const TarnexSessionInfo& first = image.sessions.at(0);
            const uint32_t line1 = image.sessions.at(1).blocks.at(0).id;
            std::memcpy(image.bytes.data() + first.directoryOffset + 16, &line1, sizeof line1);
            FaultCase c = WarnedRow(
                "a KLO directory block id changed into the id of spectrum 1's line block in session 2",
                WriteKlo("klo-directory-id.d", image), {"-f", "mzXML"},
                {"analysis.klo: directory (block type 0x1) of session 1 at " + hex(first.directoryOffset) +
                 ": block checksum does not match; the session's blocks are found by their own headers"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                              {"Sample.mzXML", klo.Scan(1, klo.scan1, klo.peaks1)}};
            c.notInErr = {"are lost", "spectra written"};
            rows.push_back(c);
        }
        {
            // The item-area offset of spectrum 2's line data, whose block then fails its checksum,
            // leads past the payload: that spectrum's lines are lost, the others written.
            const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexBlockInfo line2 = FindKloBlock(image, kKloAnalysisData, 3, 2).second;
            FaultCase c = WarnedRow(
                "a KLO line-data head whose block fails its checksum leading past the payload",
                WriteKlo("klo-line-head.d", image, {{line2.offset + 48 + 8, 0x80}}), {"-f", "mzXML"},
                {"analysis.klo: line-data block of spectrum 2 at " + hex(line2.offset) +
                     " does not match its checksum and its head does not fit it (0xc8 bytes into its "
                     "payload: reading incomplete: 0x14 bytes needed, 0x0 left): the line data of "
                     "spectrum 2 are lost",
                 "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", klo.Scan(3, klo.scan3, klo.peaks3)}};
            rows.push_back(c);

            // The last point index of the analysis's only profile, zero-suppressed, raised past
            // what can be stored: the damage is the reason nothing is written, not a hint.
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            d.spectra.at(0).blocks.profilePayload.reset();
            KloProfilePayloadDescription profile;
            profile.zeroSuppressed = true;
            profile.first = 2000;
            profile.last = 2002;
            profile.words = {3, 4, 5};
            d.spectra.at(2).blocks.profilePayload = KloProfilePayload(profile);
            const TarnexImage onlyProfile = BuildKloAnalysis(d);
            const TarnexBlockInfo profile3 =
                FindKloBlock(onlyProfile, kKloAnalysisData, 4, kKloProfileDataKind).second;
            FaultCase only;
            only.name = "the only KLO profile, its last index raised past a storable count";
            only.options = {"--profile"};
            only.folder =
                WriteKlo("klo-only-profile.d", onlyProfile, {{profile3.offset + 48 + 84 + 3, 0x01}});
            only.err = {"analysis.klo: profile-data block of spectrum 3 at " + hex(profile3.offset) +
                        " does not match its checksum and its head does not fit it (zero-suppressed point "
                        "count: 16777219 is not a storable count); the profile data of its only spectrum are "
                        "lost (error 100)"};
            only.notInErr = {"No further profile spectra", "used as stored"};
            rows.push_back(only);
        }
        {
            // Numbered 0, 1, 2 in the file, the directory entry of the spectrum keyed 1 (scan 2)
            // naming key 0: both spectra are named as the outputs number them.
            const TarnexImage image = BuildKloAnalysis(KloNumberedFrom(0));
            const TarnexSessionInfo& session = image.sessions.at(0);
            const auto [index, line] = FindKloBlock(image, kKloAnalysisData, 3, 1);
            const uint32_t key3 = session.directoryOffset + 48 + 12 + 44 * static_cast<uint32_t>(index) + 28;
            FaultCase c =
                WarnedRow("a KLO directory entry naming another spectrum, in an analysis numbered from 0",
                          WriteKlo("klo-numbered-from-0-entry.d", image, {{key3, 0x01}}), {"-f", "mzXML"},
                          {"analysis.klo: the directory of session 1 names line data " + klo.keys +
                           "0, 2000, 7) of spectrum 1 (id " + std::to_string(line.id) + ") at " +
                           hex(line.offset) + ", but the block's header there names line data " + klo.keys +
                           "1, 2000, 7) of spectrum 2 (id " + std::to_string(line.id) +
                           "); the block is read as its header names it"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                              {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)}};
            c.notInErr = {"spectrum 0"};
            rows.push_back(c);
        }
        {
            // The count of spectrum 2's parameter values raised past its item, in a line block
            // that then fails its checksum: its lines are written, its values withheld.
            const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexBlockInfo line2 = FindKloBlock(image, kKloAnalysisData, 3, 2).second;
            FaultCase c = WarnedRow(
                "the parameter-value count of a KLO line block that fails its checksum",
                WriteKlo("klo-line-values.d", image, {{line2.offset + 48 + 0x50, 0x80}}), {"-f", "mzXML"},
                {"analysis.klo: line-data block of spectrum 2 at " + hex(line2.offset) +
                 " does not match its checksum and its parameter values do not fit it (0x54 bytes into its "
                 "payload: reading incomplete: 0x408 bytes needed, 0x8 left): the parameter values of "
                 "spectrum 2 are not written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {
                {"Sample.mzXML", "scanCount=\"3\""},
                {"Sample.mzXML", klo.Scan(2, "PT2.00000000S\" polarity=\"-\" msLevel=\"2", klo.peaks2)}};
            c.notInErr = {"(error", "spectra written"};
            rows.push_back(c);
        }
        {
            // Spectrum 1's profile block: one bit of its header's type, which its checksum,
            // recomputed with its directory entry's type, confirms; or one bit of its points per
            // m/z (10), in a block that then fails its checksum: 8 puts the points at 125 m/z,
            // inside the mass range its summary gives (100 to 1000), 11 at 90.9 m/z, below it, as
            // an intact block's points may lie: both read as stored, told.
            const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexBlockInfo profile1 =
                FindKloBlock(image, kKloAnalysisData, 4, kKloProfileDataKind).second;
            const std::string profile = "analysis.klo: profile data " + klo.keys +
                                        "1, 2010, 7) of spectrum 1 (id " + std::to_string(profile1.id) +
                                        ") in session 1 at " + hex(profile1.offset) + ": ";
            FaultCase type = WarnedRow(
                "a damaged type in the header of a KLO profile block",
                WriteKlo("klo-profile-type.d", image, {{profile1.offset + 12, 0x01}}), {"--profile"},
                {profile + "block header damaged: type 0x13A, where its directory entry names 0x13B; its "
                           "checksum confirms the entry's; its data are read"});
            type.written = {"Sample.mzXML"};
            type.writtenHolds = {{"Sample.mzXML", "<scan num=\"1\""}};
            type.notInErr = {"are lost", "spectra written"};
            rows.push_back(type);

            FaultCase constant = WarnedRow(
                "the points per m/z of a KLO profile block that fails its checksum, inside its summary's "
                "range",
                WriteKlo("klo-profile-constant.d", image, {{profile1.offset + 48 + 72, 0x02}}), {"--profile"},
                {"analysis.klo: profile data " + klo.keys + "1, 2010, 7) of spectrum 1 at " +
                 hex(profile1.offset) + ": block checksum does not match; its data are used as stored"});
            constant.written = {"Sample.mzXML"};
            constant.writtenHolds = {
                {"Sample.mzXML",
                 "<scan num=\"1\" centroided=\"0\" retentionTime=\"PT1.00000000S\" "
                 "polarity=\"+\" msLevel=\"1\" peaksCount=\"5\" lowMz=\"125.00000000\""}};
            constant.notInErr = {"are lost", "spectra written"};
            rows.push_back(constant);

            FaultCase outside = WarnedRow(
                "the points per m/z of a KLO profile block that fails its checksum, outside its summary's "
                "range",
                WriteKlo("klo-profile-constant-outside.d", image, {{profile1.offset + 48 + 72, 0x01}}),
                {"--profile"},
                {"analysis.klo: profile data " + klo.keys + "1, 2010, 7) of spectrum 1 at " +
                 hex(profile1.offset) + ": block checksum does not match; its data are used as stored"});
            outside.written = {"Sample.mzXML"};
            outside.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                                    {"Sample.mzXML",
                                     "<scan num=\"1\" centroided=\"0\" retentionTime=\"PT1.00000000S\" "
                                     "polarity=\"+\" msLevel=\"1\" peaksCount=\"5\" lowMz=\"90.90909091\""}};
            outside.notInErr = {"are lost", "spectra written"};
            rows.push_back(outside);
        }
        {
            // One bit of the magic of spectrum 2's line block, which its checksum, recomputed with
            // the raw magic, confirms: read, the header told.
            const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
            const TarnexBlockInfo line2 = FindKloBlock(image, kKloAnalysisData, 3, 2).second;
            FaultCase c = WarnedRow(
                "a damaged magic in the header of spectrum 2's KLO line block",
                WriteKlo("klo-line-magic-mended.d", image, {{line2.offset + 3, 0x01}}), {"-f", "mzXML"},
                {"analysis.klo: " + klo.Line(2, line2.id) + " in session 1 at " + hex(line2.offset) +
                 ": block header damaged: magic 0xdbda0bfa instead of 0xdada0bfa, as its checksum confirms; "
                 "its "
                 "data are read"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                              {"Sample.mzXML", klo.Scan(2, klo.scan2, klo.peaks2)}};
            c.notInErr = {"are lost", "spectra written"};
            rows.push_back(c);
        }
        {
            // Line spectra alone, spectrum 3's blocks behind a session whose magic is damaged:
            // no spectrum is said to lack a profile it never had.
            KloAnalysisDescription d = KloBundledSampleAnalysis();
            for (KloSpectrumDescription& s : d.spectra) s.blocks.profilePayload.reset();
            d.spectra.at(2).blocks.session = 1;
            const TarnexImage image = BuildKloAnalysis(d);
            FaultCase c = WarnedRow(
                "a KLO analysis of line spectra alone whose walk stops at session 2",
                WriteKlo("klo-lines-alone-stopped.d", image, {{image.sessions.at(1).start, 0x08}}),
                {"-f", "mzXML"},
                {"analysis.klo: session 2 at " + hex(image.sessions.at(1).start) +
                     ": session header damaged: magic 0xee000bf2 instead of 0xee000bfa; the sessions from "
                     "there on cannot be read; spectrum 3 is lost (1 of the 3 spectra listed), and the file "
                     "checksum cannot be "
                     "tested",
                 "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.notInErr = {"profile"};
            rows.push_back(c);
        }
        return rows;
    }
};

TEST_P(KloUserFaultFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using KloFamily = FaultFamily<KloUserFaultFamily>;

INSTANTIATE_TEST_SUITE_P(
    Table, KloUserFaultFamily,
    ::testing::Values(KloFamily{"KloAndKvfSideFile", &KloUserFaultFamily::KloAndKvfSideFileCases},
                      KloFamily{"KloChecksum", &KloUserFaultFamily::KloChecksumCases},
                      KloFamily{"KloSession", &KloUserFaultFamily::KloSessionCases},
                      KloFamily{"KloBlock", &KloUserFaultFamily::KloBlockCases},
                      KloFamily{"KloAndVoxenText", &KloUserFaultFamily::KloAndVoxenTextCases},
                      KloFamily{"KloLoss", &KloUserFaultFamily::KloLossCases},
                      KloFamily{"KloSummary", &KloUserFaultFamily::KloSummaryCases},
                      KloFamily{"KloPlace", &KloUserFaultFamily::KloPlaceCases},
                      KloFamily{"KloSessionBlock", &KloUserFaultFamily::KloSessionBlockCases},
                      KloFamily{"KloEmptiedSpectrum", &KloUserFaultFamily::KloEmptiedSpectrumCases},
                      KloFamily{"KloHeaderDamage", &KloUserFaultFamily::KloHeaderDamageCases},
                      KloFamily{"KloSummaryPlace", &KloUserFaultFamily::KloSummaryPlaceCases}),
    FaultFamilyName<KloUserFaultFamily>);

}  // namespace
}  // namespace test
}  // namespace lumivane
