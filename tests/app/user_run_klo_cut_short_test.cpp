// The user-run fault table's rows of KLO files cut short, as an interrupted copy leaves them: the
// spectra whose blocks lie wholly before the cut are written, the cut is told once, the rest are
// counted lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/klo_test_analyses.h"
#include "tests/app/user_run_support.h"
#include "tests/support/klo_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

/// An analysis of `count` spectra in turns of one MS1 and `msms` MS2 spectra (the three of the
/// small conversion analysis, numbered on), one a second apart. Each MS1, and each MS2 with
/// `msmsProfiles`, has a profile of 300 points: the data blocks fill most of the file, as in an
/// instrument's.
KloAnalysisDescription KloSpectraRun(uint32_t count, uint32_t msms, bool msmsProfiles) {
    KloAnalysisDescription d = KloConversionAnalysis();
    const std::vector<KloSpectrumDescription> models = d.spectra;
    d.spectra.clear();
    for (uint32_t n = 1; n <= count; ++n) {
        const uint32_t turn = (n - 1) % (msms + 1);
        KloSpectrumDescription s = models[turn == 0 ? 0 : 1 + (turn - 1) % 2];
        s.number = n;
        s.ticks = uint64_t{n} * 15625;
        s.timeStamp = static_cast<uint32_t>(s.ticks);
        s.value1 = 100.0f * static_cast<float>(n);
        s.auxiliary = n;
        s.blocks.profilePayload.reset();
        if (turn == 0 || msmsProfiles) {
            KloProfilePayloadDescription profile;
            profile.first = 1000 + static_cast<int32_t>(n);
            profile.last = profile.first + 299;
            for (int32_t i = 0; i < 300; ++i)
                profile.words.push_back((i * 37 + static_cast<int32_t>(n)) % 1000);
            s.blocks.profilePayload = KloProfilePayload(profile);
        }
        d.spectra.push_back(std::move(s));
    }
    return d;
}

/// `count` spectra in turns of one MS1 and two MS2 spectra, each with a profile.
KloAnalysisDescription KloManySpectra(uint32_t count) { return KloSpectraRun(count, 2, true); }

/// The 300 spectra of an MS/MS run, one MS1 and four MS2 spectra a turn, only the MS1 spectra
/// with a profile; the summaries written behind the data blocks when `summariesLast`.
KloAnalysisDescription KloMsmsRun(bool summariesLast) {
    KloAnalysisDescription d = KloSpectraRun(300, 4, false);
    d.summariesLast = summariesLast;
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
            // A profile export lacks that spectrum's profile too. The summaries list every spectrum
            // and the line data each held; which held a profile nothing in the file says, so a
            // profile export claims no total.
            const uint32_t written = profile ? whole - 1 : whole;
            std::vector<std::string> options = {"-f", "mzXML"};
            if (profile) options.push_back("--profile");
            FaultCase c = WarnedRow(
                "a KLO file of 300 spectra cut at " + std::to_string(percent) + " %" +
                    (profile ? ", profile data" : ""),
                cut("klo-cut-" + std::to_string(percent) + (profile ? "-profile.d" : ".d"), end), options,
                {"analysis.klo: cut short: the file ends at " + hex(end) + " in session 1 at 0x12; spectra " +
                     std::to_string(whole + 1) + "-300 are lost (" + std::to_string(300 - whole) +
                     " of the 300 spectra listed), and the file checksum cannot be tested",
                 std::to_string(written) +
                     (profile ? " spectra written; how many the analysis holds cannot be known"
                              : " of 300 spectra written")});
            c.notInErr = {"no profile data", profile ? " of 300 spectra written" : "cannot be known"};
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"" + std::to_string(written) + "\""},
                              {"Sample.mzXML", "<scan num=\"" + std::to_string(written) + "\" centroided=\"" +
                                                   (profile ? "0" : "1") + "\" retentionTime=\"PT" +
                                                   std::to_string(written) + ".00000000S\""}};
            rows.push_back(c);
        }
        // The bundled sample cut inside its directory (4,403 bytes: behind the data blocks) and
        // inside its session checksum (8,766 bytes): every spectrum is written. Spectrum 2 holds
        // no profile, and whether it held one past the cut nothing says: only the line data are
        // said to be whole.
        for (const uint32_t end : {4403u, 8766u}) {
            const fs::path folder = Root() / ("klo-sample-cut-" + std::to_string(end) + ".d");
            fs::create_directories(folder);
            std::string bytes = ReadBytes(fs::path(LMV_KLO_SAMPLE_ANALYSIS) / "analysis.klo");
            bytes.resize(end);
            std::ofstream(folder / "analysis.klo", std::ios::binary) << bytes;
            FaultCase c = WarnedRow(
                "the bundled KLO sample cut to " + std::to_string(end) + " bytes", folder, {"--line"},
                {"analysis.klo: cut short: the file ends at " + hex(end) +
                 " in session 1 at 0x12; the spectra it lists have their line data in what can be read, but "
                 "spectra listed only past there cannot be known, and the file checksum cannot be tested"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            c.notInErr = {"spectra written"};
            rows.push_back(c);
        }
        return rows;
    }
};

/// The 32-bit word at `at` of a built KLO file.
uint32_t WordAt(const TarnexImage& image, std::size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, image.bytes.data() + at, sizeof value);
    return value;
}

/// The bytes of `folder`/analysis.klo; the folder is removed.
std::vector<uint8_t> TakeKloBytes(const fs::path& folder) {
    const std::string text = ReadBytes(folder / "analysis.klo");
    fs::remove_all(folder);
    return std::vector<uint8_t>(text.begin(), text.end());
}

/// The 32-bit word at `at` of a file's bytes.
uint32_t U32Of(const std::vector<uint8_t>& bytes, std::size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

/// The spectra of session 1 whose line block, and those whose profile block, lie wholly before
/// `end`.
std::pair<std::set<uint32_t>, std::set<uint32_t>> WholeDataBefore(const TarnexImage& image, uint32_t end) {
    std::pair<std::set<uint32_t>, std::set<uint32_t>> whole;
    for (const TarnexBlockInfo& block : image.sessions.at(0).blocks) {
        // Type at 12, key 3 (the spectrum) at 36 and key 4 (the data kind) at 40 of the header.
        if (WordAt(image, block.offset + 12) != kKloAnalysisData ||
            block.offset + 48 + block.storedSize + 16 > end)
            continue;
        const uint32_t kind = WordAt(image, block.offset + 40);
        if (kind == kKloLineDataKind) whole.first.insert(WordAt(image, block.offset + 36));
        if (kind == kKloProfileDataKind) whole.second.insert(WordAt(image, block.offset + 36));
    }
    return whole;
}

class KloWrittenOrCopiedFamily : public UserFaults,
                                 public ::testing::WithParamInterface<FaultFamily<KloWrittenOrCopiedFamily>> {
public:
    /// A conversion that says nothing and writes `output` holding each of `holds`.
    static FaultCase SilentRow(const std::string& name, const fs::path& folder,
                               const std::vector<std::string>& options, const std::string& output,
                               const std::vector<std::string>& holds) {
        FaultCase c;
        c.name = name;
        c.options = options;
        c.folder = folder;
        c.exitCode = 0;
        c.notInErr = {"lumivane"};
        c.written = {output};
        for (const std::string& text : holds) c.writtenHolds.push_back({output, text});
        return c;
    }

    // The small analysis as a reader finds it while the project's Tarnex writer still has its one
    // session open: the blocks whole, no directory, no checksums. Read behind spectrum 2's line
    // block, spectrum 3 is not written yet and is counted; read behind every block, nothing is
    // missing; once the writer closed the session, the file converts silently.
    std::vector<FaultCase> KloOpenSessionCases() {
        const TarnexImage image = BuildKloAnalysis(KloConversionAnalysis());
        const std::size_t blocks = image.sessions.at(0).blocks.size();
        std::vector<FaultCase> rows;
        // Spectrum 3's line and profile blocks are the last two.
        const fs::path partly = WriteKloWhileWritten(image, Root() / "klo-open-behind-2.d", blocks - 2);
        const uint64_t partlyEnd = fs::file_size(partly / "analysis.klo");
        const std::string open = "analysis.klo: session 1 at 0x12 is still being written: the file ends at ";
        const std::string noChecksum = " behind its last whole block, and no file checksum follows yet";
        for (const bool mzml : {false, true}) {
            const std::string output = mzml ? "Sample.mzML" : "Sample.mzXML";
            FaultCase c = WarnedRow(
                std::string(
                    "a KLO analysis read while its session is open, behind spectrum 2's line block, to ") +
                    (mzml ? "mzML" : "mzXML"),
                mzml ? WriteKloWhileWritten(image, Root() / "klo-open-behind-2-mzml.d", blocks - 2) : partly,
                {"-f", mzml ? "mzML" : "mzXML"},
                {open + hex(partlyEnd) + noChecksum +
                     "; spectrum 3 is not written yet (1 of the 3 spectra listed)",
                 "2 of 3 spectra written"});
            c.ontologies = mzml;
            c.written = {output};
            c.writtenHolds = {{output, mzml ? "<spectrumList count=\"2\"" : "scanCount=\"2\""}};
            c.notInErr = {"file checksum at", "cut short", "no profile data", "lost"};
            rows.push_back(c);
        }
        for (const bool csv : {false, true}) {
            // Profiles: spectrum 2 holds none, and nothing says which spectra will. The count of
            // spectra not written yet is of the spectra listed; the profiles written claim no total.
            FaultCase c = WarnedRow(
                std::string("a KLO analysis read while its session is open, behind spectrum 2's line block, "
                            "profiles to ") +
                    (csv ? "CSV" : "mzXML"),
                WriteKloWhileWritten(
                    image, Root() / (csv ? "klo-open-behind-2-csv.d" : "klo-open-behind-2-p.d"), blocks - 2),
                {"--profile", "-f", csv ? "csv" : "mzXML"},
                {open + hex(partlyEnd) + noChecksum +
                     "; spectrum 3 is not written yet (1 of the 3 spectra listed)",
                 "1 spectrum written; how many the analysis holds cannot be known"});
            c.written = csv ? std::set<std::string>{"Sample_00000_1.00.csv", "Sample_00001_2.00.csv"}
                            : std::set<std::string>{"Sample.mzXML"};
            if (!csv) c.writtenHolds = {{"Sample.mzXML", "scanCount=\"1\""}};
            c.notInErr = {"(1 of 3)", " of 3 spectra written", "lost", "cut short"};
            rows.push_back(c);
        }
        {
            const fs::path whole = WriteKloWhileWritten(image, Root() / "klo-open-whole.d", blocks);
            FaultCase c =
                WarnedRow("a KLO analysis read while its session is open, behind its last block", whole,
                          {"-f", "mzXML"}, {open + hex(fs::file_size(whole / "analysis.klo")) + noChecksum});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            c.notInErr = {"file checksum at", "spectra written", "not written yet"};
            rows.push_back(c);
        }
        rows.push_back(SilentRow("the same KLO analysis once the writer closed its session",
                                 WriteKloThroughWriter(image, Root() / "klo-writer-closed.d"),
                                 {"-f", "mzXML"}, "Sample.mzXML", {"scanCount=\"3\""}));
        {
            // Read behind spectrum 1's line block, profiles: spectra 2 and 3 are not written yet and
            // spectrum 1's profile is not there; nothing is lost, and no profile can be written.
            const fs::path behind1 = WriteKloWhileWritten(image, Root() / "klo-open-behind-1.d", blocks - 4);
            FaultCase c;
            c.name =
                "a KLO analysis read while its session is open, behind spectrum 1's line block, profiles";
            c.options = {"--profile"};
            c.folder = behind1;
            c.err = {warning(behind1, open + hex(fs::file_size(behind1 / "analysis.klo")) + noChecksum +
                                          "; spectra 2-3 are not written yet (2 of the 3 spectra listed)"),
                     failure(behind1,
                             "No further profile spectra found. Try to export line spectra instead, use "
                             "\"-raw 0\".",
                             8)};
            c.notInErr = {"lost", "cut short"};
            rows.push_back(c);
        }
        {
            // Read behind its first two blocks: the variable table is not written yet.
            const fs::path early = WriteKloWhileWritten(image, Root() / "klo-open-behind-records.d", 2);
            FaultCase c;
            c.name = "a KLO analysis read while its session is open, before its variable table";
            c.options = {"--line"};
            c.folder = early;
            c.err = {
                failure(early,
                        "analysis.klo: variable table (block type 0x13B, keys 101, 202, 0, 1010, 7): not "
                        "found; " +
                            open.substr(std::string("analysis.klo: ").size()) +
                            hex(fs::file_size(early / "analysis.klo")) + noChecksum,
                        144)};
            c.notInErr = {"damaged", "cut short"};
            rows.push_back(c);
        }
        for (FaultCase& c : KloWriterStateCases(image)) rows.push_back(c);
        return rows;
    }

    // The small analysis as the project's Tarnex writer leaves it between two of its writes, where
    // no block boundary of an open session is: its first or second session holding its header
    // alone, its session's directory and checksum written but the header not yet filled in, zero
    // bytes reserved ahead of the next block. Each is a session still being written: nothing is
    // cut, damaged or lost, and the spectra whose blocks are not there are not written yet.
    std::vector<FaultCase> KloWriterStateCases(const TarnexImage& image) {
        const std::size_t blocks = image.sessions.at(0).blocks.size();
        // The writer closes its first session before spectrum 2's line block and spectrum 3's
        // line and profile blocks.
        const KloWriterStates twoSessions = RecordKloWriterStates(image, Root() / "klo-states-2", blocks - 3);
        const KloWriterStates oneSession = RecordKloWriterStates(image, Root() / "klo-states-1");
        const std::string noChecksum = ", and no file checksum follows yet";
        const std::vector<std::string> neverSaid = {"cut short", "lost", "damaged", "file checksum at",
                                                    "cannot be known"};
        std::vector<FaultCase> rows;
        int n = 0;
        const auto row = [&](const std::string& name, const std::vector<uint8_t>& bytes,
                             const std::vector<std::string>& warnings, const std::string& scans) {
            TarnexImage state;
            state.bytes = bytes;
            // The words of the session, then what the reader adds of the spectra, in the same line.
            FaultCase c = WarnedRow(name, WriteKlo("klo-writer-state-" + std::to_string(n++) + ".d", state),
                                    {"-f", "mzXML"}, {});
            for (const std::string& text : warnings) {
                c.err.push_back(text);
                // The log names the file by its whole path, and keeps what follows on the line.
                std::string logged = text.substr(text.find(": ") + 2);
                if (logged.back() == '\n') logged.pop_back();
                c.log.push_back(logged);
            }
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", scans}};
            c.notInErr = neverSaid;
            rows.push_back(c);
        };
        const std::vector<uint8_t>& opened = twoSessions.states.at(twoSessions.opened);
        const uint32_t start = static_cast<uint32_t>(opened.size() - 28);
        {
            row("a KLO analysis whose writer has just opened its second session", opened,
                {"warning: analysis.klo: session 2 at " + hex(start) +
                     " is still being written: the file ends at " + hex(opened.size()) +
                     " behind its last whole block" + noChecksum +
                     "; spectra 2-3 are not written yet (2 of the 3 spectra listed)",
                 "warning: 1 of 3 spectra written\n"},
                "scanCount=\"1\"");
        }
        {
            const std::vector<uint8_t>& closing = oneSession.states.at(oneSession.closing);
            row("a KLO analysis whose writer has written its session's directory and checksum, not yet its "
                "header",
                closing,
                {"warning: analysis.klo: session 1 at 0x12 is still being written: the file ends at " +
                 hex(closing.size()) + " behind its last whole block" + noChecksum + "\n"},
                "scanCount=\"3\"");
        }
        for (const std::size_t zeros : {std::size_t{100}, std::size_t{4096}}) {
            // Read behind spectrum 2's line block (its header, payload and checksum written), space
            // reserved behind it.
            const std::vector<uint8_t>& open = twoSessions.states.at(twoSessions.opened + 3);
            std::vector<uint8_t> padded = open;
            padded.insert(padded.end(), zeros, 0);
            row("a KLO analysis whose open session is followed by " + std::to_string(zeros) + " zero bytes",
                padded,
                {"warning: analysis.klo: session 2 at " + hex(start) +
                     " is still being written: its last whole block ends at " + hex(open.size()) + ", the " +
                     std::to_string(zeros) +
                     " zero bytes behind it are space reserved for what is still to be written" + noChecksum +
                     "; spectrum 3 is not written yet (1 of the 3 spectra listed)",
                 "warning: 2 of 3 spectra written\n"},
                "scanCount=\"2\"");
        }
        {
            // The first session's header alone: nothing of the analysis is written yet.
            const auto first =
                std::find_if(oneSession.states.begin(), oneSession.states.end(),
                             [](const std::vector<uint8_t>& bytes) { return bytes.size() == 46; });
            EXPECT_NE(first, oneSession.states.end());
            TarnexImage state;
            state.bytes = *first;
            FaultCase c;
            c.name = "a KLO analysis whose writer has just opened its first session";
            c.options = {"-f", "mzXML"};
            c.folder = WriteKlo("klo-writer-state-first.d", state);
            c.err = {
                "session 1 at 0x12 is still being written: the file ends at 0x2e behind its last whole "
                "block" +
                noChecksum};
            c.notInErr = {"cut short"};
            rows.push_back(c);
        }
        return rows;
    }

    // The state of an open session a reader finds while a block is written: the file ends inside
    // the block's header or payload, or zero bytes reserved ahead follow its first part; and a
    // closed session with zero bytes behind it. Each is a session still being written: nothing is
    // cut, damaged or lost, the spectra whose blocks are whole are written under their own
    // numbers, and those whose blocks are not are not written yet.
    std::vector<FaultCase> KloBlockBeingWrittenCases() {
        const auto bytesOf = [](const fs::path& folder) { return TakeKloBytes(folder); };
        const std::string noChecksum = ", and no file checksum follows yet";
        std::vector<FaultCase> rows;
        int n = 0;
        const auto row = [&](const std::string& name, std::vector<uint8_t> bytes, const std::string& state,
                             const std::string& notWritten, const std::string& count, uint32_t scans) {
            TarnexImage image;
            image.bytes = std::move(bytes);
            std::vector<std::string> warnings = {
                "analysis.klo: session 1 at 0x12 is still being written: " + state + noChecksum + notWritten};
            if (!count.empty()) warnings.push_back(count);
            FaultCase c =
                WarnedRow(name, WriteKlo("klo-block-being-written-" + std::to_string(n++) + ".d", image),
                          {"-f", "mzXML"}, warnings);
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"" + std::to_string(scans) + "\""},
                              {"Sample.mzXML", "<scan num=\"" + std::to_string(scans) +
                                                   "\" centroided=\"1\" retentionTime=\"PT" +
                                                   std::to_string(scans) + ".00000000S\""}};
            c.notInErr = {"cut short",        "lost",           "damaged", "does not match",
                          "file checksum at", "cannot be known"};
            if (count.empty()) c.notInErr.push_back("spectra written");
            rows.push_back(c);
        };
        {
            // Ten spectra, the summaries written first: the file ends 1 or 20 bytes into spectrum 3's
            // line block, or in the middle of its payload.
            const TarnexImage image = BuildKloAnalysis(KloSpectraRun(10, 4, false));
            // The data blocks follow the others: spectrum 1's line and profile blocks, then spectrum
            // 2's and 3's line blocks.
            const std::size_t third = image.sessions.at(0).blocks.size() - 12 + 3;
            const std::vector<uint8_t> before = bytesOf(WriteKloWhileWritten(image, Root() / "w1", third));
            const std::vector<uint8_t> behind =
                bytesOf(WriteKloWhileWritten(image, Root() / "w2", third + 1));
            const std::size_t start = before.size();
            const std::size_t payload = U32Of(behind, start + 4);
            for (const std::size_t into : {std::size_t{1}, std::size_t{20}, 48 + payload / 2}) {
                row("ten KLO spectra read while spectrum 3's line block is written, the file ending " +
                        std::to_string(into) + " bytes into it",
                    std::vector<uint8_t>(behind.begin(),
                                         behind.begin() + static_cast<std::ptrdiff_t>(start + into)),
                    "the file ends " + std::to_string(into) + (into == 1 ? " byte" : " bytes") +
                        " into the block at " + hex(start) + ", whose writing is not finished",
                    "; spectra 3-10 are not written yet (8 of the 10 spectra listed)",
                    "2 of 10 spectra written", 2);
            }
        }
        const TarnexImage image = BuildKloAnalysis(KloConversionAnalysis());
        const std::size_t blocks = image.sessions.at(0).blocks.size();
        {
            // The small analysis: spectrum 3's line block header, alone or with 20 payload bytes,
            // then 4,096 zero bytes reserved ahead.
            const std::vector<uint8_t> before =
                bytesOf(WriteKloWhileWritten(image, Root() / "w3", blocks - 2));
            const std::vector<uint8_t> behind =
                bytesOf(WriteKloWhileWritten(image, Root() / "w4", blocks - 1));
            const std::size_t start = before.size();
            const std::size_t end = start + 48 + U32Of(behind, start + 4) + 16;
            for (const std::size_t written : {std::size_t{48}, std::size_t{68}}) {
                std::vector<uint8_t> bytes(behind.begin(),
                                           behind.begin() + static_cast<std::ptrdiff_t>(start + written));
                bytes.insert(bytes.end(), 4096, 0);
                row("a KLO analysis read while spectrum 3's line block is written, " +
                        std::to_string(written) + " bytes of it followed by 4096 zero bytes",
                    bytes,
                    "the block at " + hex(start) + " is not finished, the " +
                        std::to_string(bytes.size() - end) +
                        " zero bytes behind it are space reserved for what is still to be written",
                    "; spectrum 3 is not written yet (1 of the 3 spectra listed)", "2 of 3 spectra written",
                    2);
            }
        }
        {
            // The small analysis, its session closed, with no terminator or with it, and 4,096 zero
            // bytes behind: nothing is missing.
            const KloWriterStates states = RecordKloWriterStates(image, Root() / "w5");
            for (const std::size_t behind : {std::size_t{1}, std::size_t{2}}) {
                std::vector<uint8_t> bytes = states.states.at(states.closing + behind);
                const std::size_t end = bytes.size() - (behind == 2 ? 4 : 0);
                bytes.insert(bytes.end(), 4096, 0);
                row(std::string("a KLO analysis whose writer closed its session, ") +
                        (behind == 2 ? "its terminator written, " : "") + "followed by 4096 zero bytes",
                    bytes,
                    "its last whole block ends at " + hex(end) + ", the " +
                        std::to_string(bytes.size() - end) +
                        " zero bytes behind it are space reserved for what is still to be written",
                    "", "", 3);
            }
        }
        return rows;
    }

    // Ten spectra read while their session is open, the file ending behind spectrum 2's line block
    // (undamaged: spectra 3-10 are not written yet), damaged in its last blocks or behind them.
    // The blocks before the damage are read, the damage is told, and the spectra whose blocks lie
    // at or behind it are counted lost: no writer leaves these states.
    std::vector<FaultCase> KloOpenSessionDamagedCases() {
        const TarnexImage image = BuildKloAnalysis(KloSpectraRun(10, 4, false));
        // The data blocks follow the others: spectrum 1's line and profile blocks, then spectrum
        // 2's line block, the last one written here.
        const std::size_t third = image.sessions.at(0).blocks.size() - 12 + 3;
        const std::vector<uint8_t> open = TakeKloBytes(WriteKloWhileWritten(image, Root() / "d3", third));
        const std::size_t lineStart =
            TakeKloBytes(WriteKloWhileWritten(image, Root() / "d2", third - 1)).size();
        const std::size_t profileStart =
            TakeKloBytes(WriteKloWhileWritten(image, Root() / "d1", third - 2)).size();
        const auto flipped = [&](std::size_t at, uint8_t mask) {
            std::vector<uint8_t> bytes = open;
            bytes.at(at) ^= mask;
            return bytes;
        };
        const auto followedBy = [&](std::vector<uint8_t> tail) {
            std::vector<uint8_t> bytes = open;
            bytes.insert(bytes.end(), tail.begin(), tail.end());
            return bytes;
        };
        std::vector<uint8_t> foreignKeys = {0xFA, 0x0B, 0xDA, 0xDA};
        foreignKeys.resize(100, 0xFF);
        const std::string lost2 = "; spectra 2-10 are lost (9 of the 10 spectra listed)";
        const std::string lost3 = "; spectra 3-10 are lost (8 of the 10 spectra listed)";
        const std::string behind = "; the blocks from there on cannot be read";
        const auto sizes = [&](std::size_t start, uint32_t stored) {
            return "the block at " + hex(start) + ": block header damaged: stored size " + hex(stored) +
                   " and reserve 0x0 reach past the end of the file, while its checksum shows the block "
                   "whole "
                   "within it" +
                   behind + lost2;
        };
        const struct {
            std::string name;
            std::vector<uint8_t> bytes;
            std::string stop;  ///< after "session 1 at 0x12: "
            bool profile;
            uint32_t scans;
        } cases[] = {
            {"one bit of the magic of the last whole block", flipped(lineStart + 1, 0x80),
             "the block at " + hex(lineStart) + ": block header damaged: magic " +
                 hex(U32Of(open, lineStart) ^ 0x8000u) + ", which no block has" + behind + lost2,
             false, 1},
            {"the same, profiles", flipped(lineStart + 1, 0x80),
             "the block at " + hex(lineStart) + ": block header damaged: magic " +
                 hex(U32Of(open, lineStart) ^ 0x8000u) + ", which no block has" + behind + lost2,
             true, 1},
            {"100 bytes 0xFF behind the last whole block", followedBy(std::vector<uint8_t>(100, 0xFF)),
             "the block at " + hex(open.size()) +
                 ": block header damaged: magic 0xffffffff, which no block has" + behind + lost3,
             false, 2},
            {"one bit of the payload of the last whole block", flipped(lineStart + 60, 0x10),
             "the block at " + hex(lineStart) + ": block checksum does not match" + behind + lost2, false, 1},
            {"a high bit of the stored size of the last whole block", flipped(lineStart + 7, 0x80),
             sizes(lineStart, U32Of(open, lineStart + 4) ^ 0x80000000u), false, 1},
            {"a bit of the stored size of the block before it", flipped(profileStart + 6, 0x01),
             sizes(profileStart, U32Of(open, profileStart + 4) ^ 0x10000u), false, 1},
            // A block magic followed by keys no writer stores (presence bits beyond the five keys).
            {"a block magic and 96 bytes 0xFF behind the last whole block", followedBy(foreignKeys), "",
             false, 2},
        };
        std::vector<FaultCase> rows;
        int n = 0;
        for (const auto& c : cases) {
            TarnexImage damaged;
            damaged.bytes = c.bytes;
            std::vector<std::string> options = {"-f", "mzXML"};
            if (c.profile) options.push_back("--profile");
            const std::string stop = c.stop.empty()
                                         ? "analysis.klo: cut short: the file ends at " +
                                               hex(c.bytes.size()) + " in session 1 at 0x12" + lost3
                                         : "analysis.klo: session 1 at 0x12: " + c.stop;
            FaultCase row =
                WarnedRow("ten KLO spectra read while their session is open, " + c.name,
                          WriteKlo("klo-open-damaged-" + std::to_string(n++) + ".d", damaged), options,
                          {stop + ", and the file checksum cannot be tested",
                           c.profile ? "1 spectrum written; how many the analysis holds cannot be known"
                                     : std::to_string(c.scans) + " of 10 spectra written"});
            row.written = {"Sample.mzXML"};
            row.writtenHolds = {{"Sample.mzXML", "scanCount=\"" + std::to_string(c.scans) + "\""}};
            row.notInErr = {"not written yet", "still being written", "used as stored"};
            rows.push_back(row);
        }
        return rows;
    }

    // Ten spectra, a profile for the MS1 spectra 1 and 6 alone, the summaries written first, as a
    // reader finds them while the writer's session is open with every block whole, and as a copy
    // of the finished file that lacks its last 16 bytes (the file checksum) leaves them: nothing
    // says that any spectrum held a profile it lacks, so none is counted lost, each keeps its CSV
    // file (the header line alone for a spectrum without a profile), and no total is claimed.
    std::vector<FaultCase> KloProfileNeverHeldCases() {
        const TarnexImage image = BuildKloAnalysis(KloSpectraRun(10, 4, false));
        std::set<std::string> files;
        for (int n = 1; n <= 10; ++n) {
            char name[40];
            std::snprintf(name, sizeof name, "Sample_%05d_%d.00.csv", n - 1, n);
            files.insert(name);
        }
        const std::string count = "2 spectra written; how many the analysis holds cannot be known";
        std::vector<FaultCase> rows;
        {
            const fs::path whole = WriteKloWhileWritten(image, Root() / "klo-ten-open-whole.d",
                                                        image.sessions.at(0).blocks.size());
            FaultCase c = WarnedRow(
                "ten KLO spectra read while their session is open, every block whole, profiles to CSV", whole,
                {"--profile", "-f", "csv"},
                {"analysis.klo: session 1 at 0x12 is still being written: the file ends at " +
                     hex(fs::file_size(whole / "analysis.klo")) +
                     " behind its last whole block, and no file checksum follows yet",
                 count});
            c.written = files;
            c.notInErr = {"no profile data", " of ", "lost"};
            rows.push_back(c);
        }
        {
            TarnexImage cut = image;
            cut.bytes.resize(image.bytes.size() - 16);
            FaultCase c = WarnedRow(
                "ten KLO spectra in a copy without the file checksum, profiles to CSV",
                WriteKlo("klo-ten-short-16.d", cut), {"--profile", "-f", "csv"},
                {"analysis.klo: session 1 at 0x12 is still being written: the file ends at " +
                     hex(cut.bytes.size()) + " behind its last whole block, and no file checksum follows yet",
                 count});
            c.written = files;
            c.notInErr = {"no profile data", " of ", "lost"};
            rows.push_back(c);
        }
        return rows;
    }

    // The MS/MS run (300 spectra, a profile for each MS1 only) with bytes appended behind its
    // file checksum, as copy tools and file systems leave them: told once as not read, every
    // spectrum written, nothing counted lost in line or profile exports. Unpadded, it converts
    // silently.
    std::vector<FaultCase> KloPaddedCases() {
        const TarnexImage image = BuildKloAnalysis(KloMsmsRun(false));
        const std::size_t size = image.bytes.size();
        std::vector<uint8_t> random(1000);
        for (std::size_t i = 0; i < random.size(); ++i)
            random[i] = static_cast<uint8_t>((i * 7919 + 13) >> 3);
        struct Padding {
            std::string name;
            std::vector<uint8_t> bytes;
        };
        std::vector<Padding> paddings = {{"4,096 zero bytes", std::vector<uint8_t>(4096, 0)},
                                         {"1,000 random bytes", random}};
        // Zeros up to the next multiple of 512 (the image is not one).
        EXPECT_NE(size % 512, 0u);
        paddings.push_back({"zeros up to a multiple of 512", std::vector<uint8_t>(512 - size % 512, 0)});
        std::vector<FaultCase> rows;
        int n = 0;
        for (const Padding& padding : paddings) {
            for (const bool profile : {false, true}) {
                TarnexImage padded = image;
                padded.bytes.insert(padded.bytes.end(), padding.bytes.begin(), padding.bytes.end());
                std::vector<std::string> options = {"-f", "mzXML"};
                if (profile) options.push_back("--profile");
                FaultCase c = WarnedRow(
                    "a KLO file with " + padding.name + " appended" + (profile ? ", profile data" : ""),
                    WriteKlo("klo-padded-" + std::to_string(n++) + ".d", padded), options,
                    {"analysis.klo: " + std::to_string(padding.bytes.size()) +
                     " bytes behind the file checksum at " + hex(image.fileChecksumOffset) +
                     " begin no session; they are not read, and the sessions before them are whole"});
                c.written = {"Sample.mzXML"};
                c.writtenHolds = {{"Sample.mzXML", profile ? "scanCount=\"60\"" : "scanCount=\"300\""}};
                c.notInErr = {"spectra written", "session header damaged", "cannot be read", "lost"};
                rows.push_back(c);
            }
        }
        rows.push_back(SilentRow("the MS/MS run unpadded, profile data", WriteKlo("klo-msms-run.d", image),
                                 {"-f", "mzXML", "--profile"}, "Sample.mzXML", {"scanCount=\"60\""}));
        return rows;
    }

    // The MS/MS run written by a writer that writes the summary collection once it knows every
    // spectrum, behind the data blocks, cut short at 10, 50 and 80 %: the spectra whose line
    // blocks lie before the cut are written from their own blocks, and the spectra behind the
    // cut are told lost without a total, in line and profile exports alike. Uncut, it converts
    // silently.
    std::vector<FaultCase> KloSummariesLastCases() {
        const TarnexImage image = BuildKloAnalysis(KloMsmsRun(true));
        const uint32_t size = static_cast<uint32_t>(image.bytes.size());
        std::vector<FaultCase> rows;
        // The summary collection, the last block before the directory.
        const TarnexBlockInfo& collection = image.sessions.at(0).blocks.back();
        EXPECT_EQ(WordAt(image, collection.offset + 12), kKloSummaryCollection);
        for (const uint32_t percent : {10u, 50u, 80u}) {
            const uint32_t end = static_cast<uint32_t>(uint64_t{size} * percent / 100);
            // The collection is not whole before the cut.
            EXPECT_LT(end, collection.offset + 48 + collection.storedSize + 16);
            const auto [lines, profiles] = WholeDataBefore(image, end);
            const auto whole = static_cast<uint32_t>(lines.size());
            EXPECT_EQ(*lines.rbegin(), whole);
            TarnexImage cut = image;
            cut.bytes.resize(end);
            const std::string own = "analysis.klo: no spectrum summary names spectra 1-" +
                                    std::to_string(whole) + ", whose data blocks are there; spectra 1-" +
                                    std::to_string(whole) +
                                    " are written from their own data blocks alone, without the retention "
                                    "time, polarity and scan "
                                    "mode the summaries hold, and with the MS level and precursor m/z their "
                                    "line data hold (where "
                                    "they hold none, the MS level is not known and is not written)";
            for (const bool profile : {false, true}) {
                std::vector<std::string> options = {"-f", "mzML"};
                if (profile) options.push_back("--profile");
                const uint32_t written = profile ? static_cast<uint32_t>(profiles.size()) : whole;
                FaultCase c =
                    WarnedRow("a KLO file of 300 spectra, its summaries written last, cut at " +
                                  std::to_string(percent) + " %" + (profile ? ", profile data" : ""),
                              WriteKlo("klo-summaries-last-" + std::to_string(percent) +
                                           (profile ? "-profile.d" : ".d"),
                                       cut),
                              options,
                              {own,
                               "analysis.klo: cut short: the file ends at " + hex(end) +
                                   " in session 1 at 0x12; "
                                   "spectra whose data lay past there are lost, their number cannot be "
                                   "known, and the file "
                                   "checksum cannot be tested",
                               std::to_string(written) +
                                   " spectra written; how many the analysis holds cannot be known"});
                c.ontologies = true;
                c.written = {"Sample.mzML"};
                c.writtenHolds = {{"Sample.mzML", "<spectrumList count=\"" + std::to_string(written) + "\""}};
                c.notInErr = {" of " + std::to_string(whole) + " spectra", " of 300 spectra",
                              "no profile data"};
                rows.push_back(c);
            }
        }
        FaultCase whole = SilentRow("the MS/MS run with its summaries written last, profile data",
                                    WriteKlo("klo-summaries-last.d", image), {"-f", "mzML", "--profile"},
                                    "Sample.mzML", {"<spectrumList count=\"60\""});
        whole.ontologies = true;
        rows.push_back(whole);
        return rows;
    }
};

TEST_P(KloWrittenOrCopiedFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using WrittenOrCopiedFamily = FaultFamily<KloWrittenOrCopiedFamily>;

INSTANTIATE_TEST_SUITE_P(
    Table, KloWrittenOrCopiedFamily,
    ::testing::Values(
        WrittenOrCopiedFamily{"KloOpenSession", &KloWrittenOrCopiedFamily::KloOpenSessionCases},
        WrittenOrCopiedFamily{"KloBlockBeingWritten", &KloWrittenOrCopiedFamily::KloBlockBeingWrittenCases},
        WrittenOrCopiedFamily{"KloOpenSessionDamaged", &KloWrittenOrCopiedFamily::KloOpenSessionDamagedCases},
        WrittenOrCopiedFamily{"KloProfileNeverHeld", &KloWrittenOrCopiedFamily::KloProfileNeverHeldCases},
        WrittenOrCopiedFamily{"KloPadded", &KloWrittenOrCopiedFamily::KloPaddedCases},
        WrittenOrCopiedFamily{"KloSummariesLast", &KloWrittenOrCopiedFamily::KloSummariesLastCases}),
    FaultFamilyName<KloWrittenOrCopiedFamily>);

TEST_P(KloCutShortFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using CutShortFamily = FaultFamily<KloCutShortFamily>;

INSTANTIATE_TEST_SUITE_P(Table, KloCutShortFamily,
                         ::testing::Values(CutShortFamily{"KloCutShort",
                                                          &KloCutShortFamily::KloCutShortCases}),
                         FaultFamilyName<KloCutShortFamily>);

// Writes analyses for damage sweeps run by hand (disabled): LMV_SWEEP_FIXTURES names the folder
// to write them into: the 300-spectrum analysis (klo-300-spectra), the MS/MS run with its
// summaries written last (klo-summaries-last) or first (klo-msms-run), the same run padded behind
// its file checksum (klo-padded), the small analysis read while its session is open, behind
// spectrum 2's line block (klo-open-session) or spectrum 1's (klo-open-behind-1), ten spectra with
// a profile for spectra 1 and 6 alone (klo-ten), read while their session is open with every block
// whole (klo-ten-open-whole) or copied without the file checksum (klo-ten-short-16), and the small
// analysis and the ten spectra read while their session is open behind each of its blocks
// (klo-open-small-N, klo-open-ten-N: N blocks written), the ten spectra read so behind spectrum 2's
// line block with 4,096 zero bytes behind (klo-open-ten-zeros), and both once the writer closed
// their session (klo-writer-closed-small, klo-writer-closed-ten).
TEST(KloCutShortFixtures, DISABLED_WritesManySpectra) {
    const char* folder = std::getenv("LMV_SWEEP_FIXTURES");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "LMV_SWEEP_FIXTURES names no folder";
    const fs::path root(folder);
    WriteKloAnalysis(BuildKloAnalysis(KloManySpectra(300)), root / "klo-300-spectra");
    WriteKloAnalysis(BuildKloAnalysis(KloMsmsRun(true)), root / "klo-summaries-last");
    TarnexImage padded = BuildKloAnalysis(KloMsmsRun(false));
    padded.bytes.resize((padded.bytes.size() + 4096 + 1000 + 511) / 512 * 512, 0);
    WriteKloAnalysis(padded, root / "klo-padded");
    const TarnexImage small = BuildKloAnalysis(KloConversionAnalysis());
    WriteKloWhileWritten(small, root / "klo-open-session", small.sessions.at(0).blocks.size() - 2);
    WriteKloWhileWritten(small, root / "klo-open-behind-1", small.sessions.at(0).blocks.size() - 4);
    WriteKloAnalysis(BuildKloAnalysis(KloMsmsRun(false)), root / "klo-msms-run");
    const TarnexImage ten = BuildKloAnalysis(KloSpectraRun(10, 4, false));
    WriteKloWhileWritten(ten, root / "klo-ten-open-whole", ten.sessions.at(0).blocks.size());
    TarnexImage tenShort = ten;
    tenShort.bytes.resize(ten.bytes.size() - 16);
    WriteKloAnalysis(tenShort, root / "klo-ten-short-16");
    WriteKloAnalysis(ten, root / "klo-ten");
    // Read while the session is open, behind each block in turn (0: before the first).
    for (const auto& [name, image] : {std::pair{"klo-open-small-", small}, std::pair{"klo-open-ten-", ten}})
        for (std::size_t blocks = 0; blocks <= image.sessions.at(0).blocks.size(); ++blocks)
            WriteKloWhileWritten(image, root / (name + std::to_string(blocks)), blocks);
    {
        const std::size_t third = ten.sessions.at(0).blocks.size() - 12 + 3;
        const fs::path zeros = WriteKloWhileWritten(ten, root / "klo-open-ten-zeros", third);
        std::ofstream(zeros / "analysis.klo", std::ios::binary | std::ios::app) << std::string(4096, '\0');
    }
    WriteKloThroughWriter(small, root / "klo-writer-closed-small");
    WriteKloThroughWriter(ten, root / "klo-writer-closed-ten");
}

}  // namespace
}  // namespace test
}  // namespace lumivane
