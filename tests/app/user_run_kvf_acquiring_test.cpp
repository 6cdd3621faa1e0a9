// A KVF analysis copied while its writer writes it: every state the project's KVF writer leaves
// the analysis folder in, after each of its writes and while one is under way, converts with every
// spectrum the copy holds written under its own number, told once as still being acquired, with
// nothing lost and no total claimed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_platform_hooks.h"
#include "backends/kvf/frontend/kvf_read_acq_data.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omradef/read_interfaces.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/app/user_run_support.h"
#include "tests/support/kvf_writer_states.h"
#include "tests/support/sanitized_build.h"

namespace lumivane {
namespace test {
namespace {

// An MS1 and an MS2 with profile and lines, an MS1 with a profile only, an MS2 with lines only:
// every kind of data a spectrum holds, each registered in the index by its own entries. From the
// second spectrum on, the copies hold a profile behind the first, which a profile export asks for.
std::vector<WrittenKvfSpectrum> FourSpectra() {
    const std::vector<float> profile{1.0f, 2.0f, 3.0f, 5.0f};
    const std::pair<std::vector<double>, std::vector<double>> ms1Lines{{10.0, 20.0}, {50.0, 70.0}};
    const std::pair<std::vector<double>, std::vector<double>> ms2Lines{{30.0, 40.0}, {5.0, 33.0}};
    return {{1.0, {}, profile, ms1Lines},
            {2.0, {105.0}, std::vector<float>{7.0f, 9.0f}, ms2Lines},
            {3.0, {}, std::vector<float>{4.0f, 6.0f}, std::nullopt},
            {4.0, {110.0}, std::nullopt, ms2Lines}};
}

// The folder after each write of the writer, and how many spectra it had taken whole by then.
struct RecordedStates {
    std::vector<KvfFolderState> states;
    std::vector<std::size_t> held;  ///< per state
};

RecordedStates RecordWriter(const fs::path& folder, const std::vector<WrittenKvfSpectrum>& spectra) {
    fs::create_directories(folder);
    auto recorder = std::make_shared<KvfWriterStateRecorder>(folder);
    RecordedStates run;
    std::vector<std::size_t> taken;  // states recorded when each spectrum was taken whole
    {
        QORV::OMRA::KVF::ScopedKvfPlatformHooks scope(recorder);
        WriteWithKvfWriter(folder, spectra, {},
                           [&](std::size_t) { taken.push_back(recorder->states.size()); });
    }
    run.states = std::move(recorder->states);
    for (std::size_t i = 0; i < run.states.size(); ++i) {
        std::size_t held = 0;
        while (held < taken.size() && taken[held] <= i + 1) ++held;
        run.held.push_back(held);
    }
    return run;
}

// The folder once the writer has taken the last of the spectra whole.
KvfFolderState BehindLastSpectrum(const RecordedStates& run) {
    std::size_t last = 0;
    while (run.held.at(last) < run.held.back()) ++last;
    return run.states.at(last);
}

std::string Held(std::size_t n) {
    return "the analysis is still being acquired and holds " + std::to_string(n) +
           (n == 1 ? " spectrum so far" : " spectra so far");
}

// What a side file its writer has not closed yet says once analysis.kvf is finished.
constexpr const char* kNotClosed = ": the analysis is finished, but its writer has not closed this file";

// Whether the writer has finished analysis.kvf in `state`: its directory names its spectrum table.
bool FinishedIn(const KvfFolderState& state) {
    const auto analysis = state.find("analysis.kvf");
    uint64_t table = 0;
    if (analysis != state.end() && analysis->second.size() >= 36)
        std::memcpy(&table, analysis->second.data() + 28, sizeof table);
    return table != 0;
}

// The side files of `state` that lack their file-end record.
std::size_t SideFilesNotClosed(const KvfFolderState& state) {
    std::size_t open = 0;
    for (const char* name : {"analysis.kvf_idx", "analysis.kvf_xtr"}) {
        const std::vector<uint8_t>& bytes = state.at(name);
        uint32_t type = 0;
        if (bytes.size() >= 12) std::memcpy(&type, bytes.data() + bytes.size() - 8, sizeof type);
        open += type == 0xbfa05003u ? 0 : 1;
    }
    return open;
}

// What a list of spectra delivers, spectrum by spectrum: its time, profile and line peaks.
std::vector<std::string> Delivered(const QORV::OMRA::READ::IAcquiredData& data) {
    std::vector<std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum>> spectra;
    (void)data.GetSpectra(spectra);
    std::vector<std::string> delivered;
    for (const auto& spectrum : spectra) {
        double seconds = -1.0;
        (void)spectrum->GetParameter()->GetTimeStamp(seconds);
        std::string text = "at " + std::to_string(seconds);
        std::vector<double> values;
        if (const auto raw = spectrum->GetRawData()) {
            raw->GetMasses(values);
            for (double v : values) text += " p" + std::to_string(v);
            raw->GetIntensities(values);
            for (double v : values) text += " i" + std::to_string(v);
        }
        if (const auto lines = spectrum->GetReducedData()) {
            lines->GetMasses(values);
            for (double v : values) text += " l" + std::to_string(v);
            lines->GetIntensities(values);
            for (double v : values) text += " j" + std::to_string(v);
        }
        delivered.push_back(text);
    }
    return delivered;
}

// The CSV files in `folder` with their bytes, those of the first `upTo` spectra (the 0-based
// position in the name's "_NNNNN_").
std::map<std::string, std::string> CsvFiles(const fs::path& folder, std::size_t upTo = SIZE_MAX) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".csv") continue;
        const std::string name = entry.path().filename().string();
        const std::size_t mark = name.rfind('_');
        const std::size_t open = mark == std::string::npos ? mark : name.rfind('_', mark - 1);
        if (open == std::string::npos || std::stoul(name.substr(open + 1, mark - open - 1)) >= upTo) continue;
        files[name] = ReadBytes(entry.path());
    }
    return files;
}

class KvfWriterStates : public UserRun {};

// The states are shared out among a few tests, every fourth state to each, so that each stays
// short where conversions are slow (a sanitizer build).
constexpr std::size_t kStateShares = 4;

class KvfWriterStateShare : public UserRun, public ::testing::WithParamInterface<std::size_t> {};

// The copy after each write, converted: to mzXML (line spectra) and to CSV (profile spectra). The
// spectra it holds are written as the finished analysis writes them, each under its own number.
TEST_P(KvfWriterStateShare, EveryCopyConvertsTheSpectraItHoldsUnderTheirOwnNumbers) {
    const RecordedStates run = RecordWriter(Root() / "writing", FourSpectra());
    ASSERT_GT(run.states.size(), 40u);
    ASSERT_EQ(run.held.back(), 4u);
    const fs::path finishedFolder = Root() / "finished.d";
    WriteKvfFolderState(run.states.back(), finishedFolder);
    ASSERT_EQ(Run({"convert", finishedFolder.string()}).exitCode, 0);
    ASSERT_EQ(Run({"convert", "-f", "CSV", "--profile", finishedFolder.string()}).exitCode, 0);
    const std::string finishedSha1 = Sha1Hex(ReadBytes(finishedFolder / "analysis.kvf"));
    const MzXmlDocument finished = ReadCheckedMzXml(finishedFolder / "Sample.mzXML", finishedSha1);
    ASSERT_EQ(finished.scans.size(), 3u);
    const std::vector<std::string> neverSaid = {
        "lost",      "cannot be known", "spectra written", "spectrum written",
        "cut short", "damaged",         "announces",       "skipped"};
    for (std::size_t i = GetParam(); i + 1 < run.states.size(); i += kStateShares) {
        const KvfFolderState& state = run.states[i];
        const std::size_t held = run.held[i];
        const fs::path folder = Root() / ("state-" + std::to_string(i) + ".d");
        WriteKvfFolderState(state, folder);
        SCOPED_TRACE(folder.filename().string() + " holds " + std::to_string(held));
        const ProgramRun mzxml = Run({"convert", folder.string()});
        if (held == 0) {
            EXPECT_EQ(mzxml.exitCode, 1) << mzxml.err;
            if (state.count("analysis.kvf_idx") != 0) {
                EXPECT_NE(mzxml.err.find("the analysis is still being acquired and holds no spectrum yet"),
                          std::string::npos)
                    << mzxml.err;
            }
            EXPECT_FALSE(fs::exists(folder / "Sample.mzXML"));
            continue;
        }
        EXPECT_EQ(mzxml.exitCode, 0) << mzxml.err;
        if (FinishedIn(state)) {
            // Finished, its side files not closed yet: each is told as such.
            EXPECT_EQ(mzxml.err.find("being acquired"), std::string::npos) << mzxml.err;
            std::size_t notClosed = 0;
            for (std::size_t at = mzxml.err.find(kNotClosed); at != std::string::npos;
                 at = mzxml.err.find(kNotClosed, at + 1))
                ++notClosed;
            EXPECT_EQ(notClosed, SideFilesNotClosed(state)) << mzxml.err;
        } else {
            const std::size_t told = mzxml.err.find(Held(held));
            EXPECT_NE(told, std::string::npos) << mzxml.err;
            EXPECT_EQ(mzxml.err.find("being acquired", told + Held(held).size()), std::string::npos)
                << mzxml.err;
        }
        for (const std::string& word : neverSaid)
            EXPECT_EQ(mzxml.err.find(word), std::string::npos) << mzxml.err;
        // The line spectra among those held, under the numbers and with the values the finished
        // analysis writes them with (where an MS2 nests depends on the spectra behind it).
        const MzXmlDocument written =
            ReadCheckedMzXml(folder / "Sample.mzXML", Sha1Hex(ReadBytes(folder / "analysis.kvf")));
        const std::size_t lineSpectra = held < 3 ? held : held == 3 ? 2 : 3;
        ASSERT_EQ(written.scans.size(), lineSpectra);
        for (const MzXmlScan& scan : written.scans) {
            const MzXmlScan& whole = finished.Scan(scan.num);
            EXPECT_EQ(scan.attributes, whole.attributes) << scan.num;
            EXPECT_EQ(scan.precursorMz, whole.precursorMz) << scan.num;
            EXPECT_EQ(scan.peaks, whole.peaks) << scan.num;
        }
        // The profile spectra among those held: the finished analysis's CSV files of their
        // positions, byte for byte.
        const ProgramRun csv = Run({"convert", "-f", "CSV", "--profile", folder.string()});
        EXPECT_EQ(csv.exitCode, 0) << csv.err;
        for (const std::string& word : neverSaid) EXPECT_EQ(csv.err.find(word), std::string::npos) << csv.err;
        EXPECT_EQ(CsvFiles(folder), CsvFiles(finishedFolder, held));
    }
    // The analysis finished and closed says nothing.
    const fs::path last = Root() / "closed.d";
    WriteKvfFolderState(run.states.back(), last);
    const ProgramRun closed = Run({"convert", last.string()});
    EXPECT_EQ(closed.exitCode, 0);
    EXPECT_EQ(closed.err, "");
}

INSTANTIATE_TEST_SUITE_P(EveryFourthState, KvfWriterStateShare,
                         ::testing::Range(std::size_t{0}, kStateShares));

// The copy while a write is under way: the file written holds only part of the bytes the write
// appends (one byte, a start record and a byte of the next, half, all but one). The reader
// delivers the spectra the writer had taken whole before the write, with the data the finished
// analysis delivers, told once as being acquired, nothing lost, no total claimed.
TEST_F(KvfWriterStates, EveryWriteCaughtUnderWayHoldsTheSpectraTakenBefore) {
    ASSERT_TRUE(QORV::OMRA::RegisterKvfOpeners());
    const RecordedStates run = RecordWriter(Root() / "writing", FourSpectra());
    const fs::path finishedFolder = Root() / "finished.d";
    WriteKvfFolderState(run.states.back(), finishedFolder);
    const auto finished = QORV::OMRA::READ::IAcquiredData::Open((finishedFolder / "analysis.kvf").string());
    ASSERT_NE(finished, nullptr);
    const std::vector<std::string> all = Delivered(*finished);
    ASSERT_EQ(all.size(), 4u);
    std::size_t caught = 0;
    for (std::size_t i = 1; i < run.states.size(); ++i) {
        const KvfFolderState& before = run.states[i - 1];
        std::size_t added = 0;
        for (const auto& [name, bytes] : run.states[i]) {
            const auto was = before.find(name);
            added = std::max(added, bytes.size() - (was == before.end() ? 0 : was->second.size()));
        }
        const std::vector<KvfFolderState> underWay =
            WritesInProgress(before, run.states[i], {1, 11, 13, added / 2, added - 1});
        for (std::size_t k = 0; k < underWay.size(); ++k) {
            const std::size_t held = run.held[i - 1];
            const fs::path folder = Root() / ("write-" + std::to_string(i) + "-" + std::to_string(k) + ".d");
            WriteKvfFolderState(underWay[k], folder);
            SCOPED_TRACE(folder.filename().string() + " holds " + std::to_string(held));
            ++caught;
            std::vector<std::string> told;
            const QORV::OMRA::CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
            std::vector<std::string> delivered;
            bool refused = false;
            try {
                const auto data = QORV::OMRA::READ::IAcquiredData::Open((folder / "analysis.kvf").string());
                delivered = Delivered(*data);
            } catch (const QORV::OMRA::COMRABaseException& e) {
                refused = true;
                if (held != 0) ADD_FAILURE() << e.what();
            }
            EXPECT_EQ(sink.SpectraLost(), 0u);
            EXPECT_FALSE(sink.SpectraCountUnknown());
            if (held == 0) {
                EXPECT_TRUE(refused || delivered.empty());
                continue;
            }
            EXPECT_EQ(delivered,
                      std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(held)));
            if (FinishedIn(underWay[k])) {
                // Finished, its side files not closed yet: each is told as such.
                ASSERT_EQ(told.size(), SideFilesNotClosed(underWay[k]));
                for (const std::string& text : told)
                    EXPECT_NE(text.find(kNotClosed), std::string::npos) << text;
                continue;
            }
            ASSERT_EQ(told.size(), 1u) << (told.empty() ? std::string() : told[0]);
            EXPECT_NE(told[0].find(Held(held)), std::string::npos) << told[0];
        }
    }
    EXPECT_GT(caught, 150u);
}

// An analysis copied while it was acquired: analysis.kvf names no quick-information list and no
// spectrum table, the index and analysis.kvf_xtr list the spectra, and each spectrum condition
// records the kinds of data written (`dataKinds`), as a writer stamps them.
KvfAnalysisDescription AcquiredCopy(KvfAnalysisDescription d, bool dataKinds = true) {
    d.withIndex = true;
    d.withTable = true;
    d.withSpectrumTable = false;
    d.withQuickInfoList = false;
    d.conditionDataKinds = dataKinds;
    return d;
}

// The analysis.kvf_xtr of another analysis (another container GUID, other times).
std::vector<uint8_t> ForeignTable(KvfAnalysisDescription d) {
    d.guid = {{9}};
    for (KvfSpectrumDescription& spectrum : d.spectra) spectrum.retentionTicks += 50;
    return BuildKvfAnalysis(d).table;
}

// Where the index frame of `type` for spectrum `number` (from 1) begins.
uint64_t IndexFrame(const KvfAnalysisImage& image, uint16_t type, uint32_t number) {
    const uint64_t at = KvfIndexFrameOf(image, type, number);
    if (at == 0) ADD_FAILURE() << "no index entry of type " << type << " for spectrum " << number;
    return at;
}

// What a conversion of an analysis folder gives: its exit code and standard error with the
// folder's name left out, and the files it wrote with their bytes.
struct Converted {
    int exitCode = -1;
    std::string err;
    std::map<std::string, std::string> files;
};

class KvfByConditions : public UserFaults {
protected:
    // Each conversion in a folder whose path is as long as every other's, so that outputs compare
    // with the folder's name and the file checksum left out.
    Converted Convert(const std::string& name, const KvfAnalysisImage& image,
                      const std::vector<std::string>& options, bool emptyTable = false) {
        char leaf[16];
        std::snprintf(leaf, sizeof leaf, "c%04u.d", m_conversions++);
        const fs::path folder = Root() / leaf;
        SCOPED_TRACE(name + " in " + folder.string());
        fs::create_directories(folder);
        WriteKvfAnalysis(image, folder);
        if (emptyTable) std::ofstream(folder / "analysis.kvf_xtr", std::ios::binary);
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(folder.string());
        const ProgramRun run = m_addressSpaceKiB == 0 ? Run(args) : RunWithAddressSpaceLimit(args);
        Converted converted;
        converted.exitCode = run.exitCode;
        converted.err = WithoutFolder(run.err, folder);
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".mzXML" && entry.path().extension() != ".csv") continue;
            std::string bytes = WithoutFolder(ReadBytes(entry.path()), folder);
            const std::size_t sha1 = bytes.find("<sha1>");
            if (sha1 != std::string::npos) bytes.erase(sha1, bytes.find("</sha1>", sha1) - sha1);
            converted.files[entry.path().filename().string()] = bytes;
        }
        return converted;
    }

    // The address space of each conversion, in KiB (`ulimit -v`), so that an allocation a damaged
    // word asks for fails within it; 0 leaves it. A sanitized build, whose runtime reserves more
    // address space than any such limit, runs without it.
    uint64_t m_addressSpaceKiB = 0;

private:
    ProgramRun RunWithAddressSpaceLimit(const std::vector<std::string>& args) const {
        if (kSanitizedBuild) return Run(args);
        std::vector<std::string> wrapped = {
            "-c", "ulimit -v " + std::to_string(m_addressSpaceKiB) + " && exec \"$0\" \"$@\"",
            LumivaneExecutable().string()};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return RunProgramWith("/bin/sh", wrapped, Scratch(), std::string(), fs::path());
    }

    static std::string WithoutFolder(std::string text, const fs::path& folder) {
        for (std::size_t at = text.find(folder.string()); at != std::string::npos;
             at = text.find(folder.string()))
            text.replace(at, folder.string().size(), "F");
        return text;
    }

    unsigned m_conversions = 0;
};

// Lines of `err` that name analysis.kvf_xtr.
std::size_t TableLines(const std::string& err) {
    std::size_t lines = 0;
    for (std::size_t at = err.find("analysis.kvf_xtr"); at != std::string::npos;
         at = err.find("analysis.kvf_xtr", err.find('\n', at)))
        ++lines;
    return lines;
}

// A copy without a quick-information list of its own whose analysis.kvf_xtr lacks rows of
// spectra the index lists (cut at half, missing, empty, one bit in its header frame, behind the
// index's last spectrum): every spectrum the index lists is written as with the whole table, the
// table told once, nothing lost.
TEST_F(KvfByConditions, EverySpectrumTheIndexListsIsWrittenAsWithItsWholeTable) {
    const KvfAnalysisImage whole = BuildKvfAnalysis(AcquiredCopy(RepeatedSmallAnalysis(25)));
    // The writer's state behind the last spectrum's index entries, its side files not closed.
    KvfAnalysisDescription open = AcquiredCopy(RepeatedSmallAnalysis(25));
    open.indexFileEnd = false;
    open.tableFileEnd = false;
    const KvfAnalysisImage writing = BuildKvfAnalysis(open);
    open.tableRows = 24;
    const KvfAnalysisImage rowBehind = BuildKvfAnalysis(open);
    struct Case {
        const char* name;
        KvfAnalysisImage image;
        const KvfAnalysisImage* reference;
        std::string told;
        bool emptyTable = false;
    };
    KvfAnalysisImage half = whole;
    half.table.resize(half.table.size() / 2);
    KvfAnalysisImage missing = whole;
    missing.table.clear();
    KvfAnalysisImage headerBit = whole;
    headerBit.table[0x40] ^= 0x40;
    const std::string byConditions = "; the spectra the index lists are read by their spectrum conditions";
    const std::vector<Case> cases = {
        {"half", half, &whole, "; the rows behind it are not read, "},
        {"missing", missing, &whole, "analysis.kvf_xtr: not found" + byConditions},
        {"empty", missing, &whole,
         "analysis.kvf_xtr: ends at 0x0 without its file-end record" +
             std::string("; the table is not read") + byConditions,
         true},
        {"header-bit", headerBit, &whole, "analysis.kvf_xtr: library header frame at 0x34: CRC mismatch"},
        {"row-behind", rowBehind, &writing,
         "24 rows read; spectrum 25, which the index lists, is read by its spectrum condition"},
    };
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-f", "mzXML"}, std::vector<std::string>{"-f", "CSV", "--profile"}}) {
        const Converted reference = Convert("whole", whole, options);
        const Converted writer = Convert("writing", writing, options);
        ASSERT_EQ(reference.exitCode, 0) << reference.err;
        EXPECT_EQ(reference.err, "");
        ASSERT_FALSE(reference.files.empty());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + options.back());
            const Converted converted = Convert(c.name, c.image, options, c.emptyTable);
            EXPECT_EQ(converted.exitCode, 0) << converted.err;
            EXPECT_EQ(converted.files, (c.reference == &whole ? reference : writer).files);
            EXPECT_NE(converted.err.find(c.told), std::string::npos) << converted.err;
            EXPECT_EQ(TableLines(converted.err), 1u) << converted.err;
            for (const char* word : {"lost", "spectra written", "cannot be known"})
                EXPECT_EQ(converted.err.find(word), std::string::npos) << converted.err;
        }
    }
}

// The same copies beside the analysis.kvf_xtr of another analysis, read by their conditions: an
// index entry whose frame is damaged costs its spectrum alone, which keeps its number and is
// counted, as with the copy's own table; bytes behind the index's file-end record cost nothing.
TEST_F(KvfByConditions, ADamagedIndexEntryCostsItsSpectrumAlone) {
    struct Case {
        const char* name;
        bool dataKinds;  ///< the conditions record the kinds of data written
        std::function<void(KvfAnalysisImage&)> damage;
        std::string told;
        std::string count;  ///< the closing count line; empty: none
    };
    const auto lineFrame = [](const KvfAnalysisImage& image) { return IndexFrame(image, 0x1002, 2); };
    const std::vector<Case> cases = {
        // One bit of the length word: the frame's payload still holds under its CRC and names the
        // line record of spectrum 2.
        {"length-bit", false, [&](KvfAnalysisImage& i) { i.index[lineFrame(i) + 11] ^= 0x80; },
         "length 0x80000030 where each has 0x30; one entry skipped", "24 of 25 spectra written"},
        // The payload damaged too: spectrum 2's condition says its writer wrote line data.
        {"length-and-payload-bits", true,
         [&](KvfAnalysisImage& i) {
             i.index[lineFrame(i) + 11] ^= 0x80;
             i.index[lineFrame(i) + 12 + 16] ^= 0x01;
         },
         "one entry skipped", "24 of 25 spectra written"},
        // analysis.kvf cut inside the line record of spectrum 20, the last record it holds.
        {"cut-in-line-record", false,
         [&](KvfAnalysisImage& i) { i.analysis.resize(i.spectra.at(19).line + 60); },
         "the line record of spectrum 20", "19 of 25 spectra written"},
        {"bytes-behind-file-end", false,
         [&](KvfAnalysisImage& i) { i.index.insert(i.index.end(), 40, 0x5a); },
         "analysis.kvf_idx: 40 bytes follow its file-end record", ""},
    };
    for (const Case& c : cases) {
        const KvfAnalysisDescription d = AcquiredCopy(RepeatedSmallAnalysis(25), c.dataKinds);
        KvfAnalysisImage own = BuildKvfAnalysis(d);
        c.damage(own);
        KvfAnalysisImage foreign = own;
        foreign.table = ForeignTable(d);
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"-f", "mzXML"}, std::vector<std::string>{"-f", "CSV"}}) {
            SCOPED_TRACE(std::string(c.name) + " " + options.back());
            const Converted withOwn = Convert(std::string(c.name) + "-own", own, options);
            const Converted converted = Convert(c.name, foreign, options);
            EXPECT_EQ(converted.exitCode, 0) << converted.err;
            EXPECT_EQ(converted.files, withOwn.files);
            EXPECT_NE(converted.err.find(c.told), std::string::npos) << converted.err;
            if (c.count.empty()) {
                for (const char* word : {"lost", "spectra written", "cannot be known"})
                    EXPECT_EQ(converted.err.find(word), std::string::npos) << converted.err;
            } else {
                EXPECT_NE(converted.err.find("warning: " + c.count + "\n"), std::string::npos)
                    << converted.err;
                EXPECT_NE(withOwn.err.find("warning: " + c.count + "\n"), std::string::npos) << withOwn.err;
            }
        }
        // Spectrum 2 keeps its place: the scans and files behind it keep their numbers.
        if (std::string(c.name).rfind("length", 0) == 0) {
            const Converted csv = Convert(std::string(c.name) + "-numbers", foreign, {"-f", "CSV"});
            EXPECT_EQ(csv.files.count("Sample_00001_0.20.csv"), 0u);
            EXPECT_EQ(csv.files.count("Sample_00002_0.30.csv"), 1u);
            EXPECT_EQ(csv.files.size(), 24u);
        }
    }
}

// A copy taken while its writer is behind its 25th spectrum, beside the analysis.kvf_xtr of another
// analysis, its spectrum conditions without the kinds of data written: every bit of an index entry
// frame that lets the frame be skipped (its start or end record's type, its payload, its CRC)
// costs the entry's spectrum alone, which keeps its number and is told and counted in every
// export, as beside the copy's own table. An entry that names nothing leaves its spectrum the data
// records analysis.kvf holds behind its condition.
TEST_F(KvfByConditions, EveryBitOfAnEntryFrameCostsItsSpectrumAlone) {
    struct Case {
        const char* name;
        uint16_t type;    ///< the entry damaged: its record's type
        uint32_t number;  ///< and spectrum
        uint32_t at;      ///< the byte of its frame
        uint8_t mask;
        std::vector<std::string> options;
        std::string told;
    };
    const std::vector<std::string> line = {"-f", "mzXML"};
    const std::vector<std::string> profile = {"-f", "CSV", "--profile"};
    const std::vector<Case> cases = {
        {"payload-bit", 0x1002, 2, 12 + 3, 0x04, line, "spectrum 2 announces line data but has none"},
        {"payload-bit-mzml", 0x1002, 2, 12 + 3, 0x04, {"-f", "mzML"}, "spectrum 2 announces line data"},
        {"payload-bit-csv", 0x1002, 2, 12 + 3, 0x04, {"-f", "CSV"}, "spectrum 2 announces line data"},
        {"start-record-type-bit", 0x1002, 2, 5, 0x02, line, "spectrum 2 announces line data but has none"},
        {"end-record-type-bit", 0x1002, 2, 36 + 5, 0x01, line, "spectrum 2 announces line data but has none"},
        {"crc-bit", 0x1002, 2, 44, 0x80, line, "spectrum 2 announces line data but has none"},
        {"profile-entry-bit", 0x1001, 2, 12 + 3, 0x04, profile,
         "spectrum 2 announces profile data but has none"},
        {"first-profile-entry-bit", 0x1001, 1, 12 + 2, 0x04, profile,
         "spectrum 1 announces profile data but has none"},
        {"sixth-line-entry-bit", 0x1002, 6, 12 + 3, 0x01, line,
         "spectrum 6 announces line data but has none"},
        {"last-line-entry-bit", 0x1002, 25, 12 + 3, 0x80, line,
         "spectrum 25 announces line data but has none"},
        // The index's last frame, whole: its length word, or its end record's type turned into
        // the file-end record's.
        {"last-length-bit", 0x1002, 25, 11, 0x80, line, "spectrum 25 announces line data but has none"},
        {"last-end-record-type-bit", 0x1002, 25, 36 + 4, 0x01, line,
         "spectrum 25 announces line data but has none"},
    };
    WriteOntologyHive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvfAnalysisDescription d = AcquiredCopy(RepeatedSmallAnalysis(25), false);
        d.indexFileEnd = false;
        d.tableFileEnd = false;
        KvfAnalysisImage own = BuildKvfAnalysis(d);
        own.index[IndexFrame(own, c.type, c.number) + c.at] ^= c.mask;
        KvfAnalysisImage foreign = own;
        foreign.table = ForeignTable(d);
        const Converted withOwn = Convert(std::string(c.name) + "-own", own, c.options);
        const Converted converted = Convert(c.name, foreign, c.options);
        EXPECT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(converted.files, withOwn.files);
        for (const Converted* run : {&converted, &withOwn}) {
            EXPECT_NE(run->err.find(c.told), std::string::npos) << run->err;
            EXPECT_NE(run->err.find("warning: 24 of 25 spectra written\n"), std::string::npos) << run->err;
            // The copy holds nothing of a 26th spectrum.
            EXPECT_EQ(run->err.find("not written yet"), std::string::npos) << run->err;
        }
    }
}

// 25 spectra in cycles of an MS1 and four MS2, one bit of the condition entry frame of spectrum 6
// (the MS1 of the second cycle): the entries behind it name their spectra, so spectrum 6 alone is
// lost, told and counted; the spectra behind it keep their numbers, its MS2 stand at the top level
// and the next cycle nests as undamaged. A copy behind its last spectrum beside its own table and
// another analysis's, and a closed index.
TEST_F(KvfByConditions, ADamagedConditionEntryCostsItsSpectrumAloneInItsPlace) {
    struct Case {
        const char* name;
        uint32_t at;  ///< the byte of the frame
        bool foreignTable;
        bool closed;
    };
    const std::vector<Case> cases = {
        {"payload-bit", 12 + 16, false, false},
        {"payload-bit-foreign-table", 12 + 16, true, false},
        {"crc-bit", 44, false, false},
        {"crc-bit-foreign-table", 44, true, false},
        {"closed-index-payload-bit", 12 + 16, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvfAnalysisDescription d = AcquiredCopy(CycledAnalysis(25));
        d.indexFileEnd = c.closed;
        d.tableFileEnd = c.closed;
        KvfAnalysisImage image = BuildKvfAnalysis(d);
        image.index[IndexFrame(image, 0x2002, 6) + c.at] ^= 0x01;
        if (c.foreignTable) image.table = ForeignTable(d);
        const Converted converted = Convert(c.name, image, {"-f", "mzXML"});
        EXPECT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_NE(converted.err.find("one entry skipped, 1 of 25 spectra lost: spectrum 6\n"),
                  std::string::npos)
            << converted.err;
        EXPECT_NE(converted.err.find("warning: 24 of 25 spectra written\n"), std::string::npos)
            << converted.err;
        EXPECT_EQ(converted.files.size(), 1u);
        const std::string mzxml = converted.files.empty() ? std::string() : converted.files.begin()->second;
        EXPECT_EQ(mzxml.find("<scan num=\"6\""), std::string::npos);
        // Scan 7 follows the close of scan 5 and of its parent 1, at the top level; scan 12 nests
        // in scan 11.
        const std::size_t five = mzxml.find("<scan num=\"5\"");
        const std::size_t seven = mzxml.find("<scan num=\"7\"");
        const std::size_t eleven = mzxml.find("<scan num=\"11\"");
        const std::size_t twelve = mzxml.find("<scan num=\"12\"");
        if (twelve == std::string::npos || seven == std::string::npos || five > seven) {
            ADD_FAILURE() << "scans 5, 7 or 12 missing or out of order";
            continue;
        }
        const std::string between = mzxml.substr(five, seven - five);
        EXPECT_EQ(between.find("</scan>", between.find("</scan>") + 1), between.rfind("</scan>"));
        EXPECT_NE(between.rfind("</scan>"), between.find("</scan>"));
        EXPECT_LT(mzxml.find("precursorIntensity=\"-1.0\"", seven), mzxml.find("</scan>", seven));
        EXPECT_EQ(mzxml.find("</scan>", eleven), mzxml.find("</scan>", twelve));
        EXPECT_NE(mzxml.find("<scan num=\"25\""), std::string::npos);
    }
}

// The spectrum-number word of a spectrum's condition entry, its CRC whole, set to what no file
// holds: 0, which names no spectrum, or a number beyond the spectra analysis.kvf and the index can
// hold, also on the entry of the last spectrum where analysis.kvf is cut before that spectrum's
// condition record. The entry is damage, told, and costs what the entry stands for alone: the
// spectrum is lost in its place (the entries of its data name it), and the copy converts as where
// the frame fails its CRC, or where the entry names its own spectrum beyond the cut. No total is
// taken from the word, and nothing is sized by it: the conversions run in 1 GiB of address space,
// where 0xf0000000 spectra would ask for 16 GiB.
TEST_F(KvfByConditions, ASpectrumNumberNoFileHoldsCostsItsSpectrumAlone) {
    m_addressSpaceKiB = 1024 * 1024;
    KvfAnalysisDescription d = AcquiredCopy(RepeatedSmallAnalysis(25));
    d.indexFileEnd = false;
    d.tableFileEnd = false;
    KvfAnalysisImage whole = BuildKvfAnalysis(d);
    whole.table.clear();  // no analysis.kvf_xtr: the index alone lists the spectra
    const std::vector<std::string> mzxml = {"-f", "mzXML"};
    struct Place {
        const char* name;
        uint32_t spectrum;
        bool cut;  ///< analysis.kvf cut before the spectrum's condition record
    };
    for (const Place& place : {Place{"in-place", 12, false}, Place{"beyond-the-cut", 25, true}}) {
        KvfAnalysisImage copy = whole;
        if (place.cut) copy.analysis.resize(copy.spectra.at(place.spectrum - 1).condition);
        const uint64_t frame = IndexFrame(copy, 0x2002, place.spectrum);
        // What the copy converts to where the entry costs its spectrum: its frame failing its CRC,
        // or beyond the cut the copy as it stands.
        KvfAnalysisImage reference = copy;
        if (!place.cut) reference.index[frame + 44] ^= 0x01;
        const Converted expected = Convert(std::string(place.name) + "-reference", reference, mzxml);
        const std::string lost =
            "; one entry skipped, 1 of 25 spectra lost: spectrum " + std::to_string(place.spectrum) + "\n";
        for (const uint32_t number : {0u, 1000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xF0000000u}) {
            SCOPED_TRACE(std::string(place.name) + " " + std::to_string(number));
            KvfAnalysisImage image = copy;
            std::vector<uint8_t> payload(image.index.begin() + static_cast<long>(frame) + 12,
                                         image.index.begin() + static_cast<long>(frame) + 36);
            PatchU32(payload, 8, number);
            const std::vector<uint8_t> entry = KvfFrame(payload);
            std::copy(entry.begin(), entry.end(), image.index.begin() + static_cast<long>(frame));
            const Converted converted = Convert(place.name, image, mzxml);
            EXPECT_EQ(converted.exitCode, 0) << converted.err;
            const std::string refused = number == 0 ? "index entry of a spectrum's record names spectrum 0"
                                                    : "index entry beyond analysis.kvf";
            EXPECT_NE(converted.err.find("analysis.kvf_idx: index entry frame at " + hex(frame) +
                                         ": payload refused: " + refused + lost),
                      std::string::npos)
                << converted.err;
            EXPECT_NE(converted.err.find("warning: 24 of 25 spectra written\n"), std::string::npos)
                << converted.err;
            EXPECT_EQ(converted.err.find("bad_alloc"), std::string::npos) << converted.err;
            EXPECT_TRUE(converted.files == expected.files)
                << "the files differ from those of " << place.name << "-reference";
        }
    }
}

// The `<scan num="k"` element of an mzXML document up to its first "</scan>" or nested scan; empty
// where there is none.
std::string ScanOf(const std::string& mzxml, uint32_t number) {
    const std::size_t at = mzxml.find("<scan num=\"" + std::to_string(number) + "\"");
    if (at == std::string::npos) return std::string();
    const std::size_t end = std::min(mzxml.find("</scan>", at), mzxml.find("<scan ", at + 1));
    return mzxml.substr(at, end - at);
}

// Sets the spectrum-number word of the index entry frame at `frame` to `number`, its CRC whole.
void NameSpectrumInEntry(KvfAnalysisImage& image, uint64_t frame, uint32_t number) {
    std::vector<uint8_t> payload(image.index.begin() + static_cast<long>(frame) + 12,
                                 image.index.begin() + static_cast<long>(frame) + 36);
    PatchU32(payload, 8, number);
    const std::vector<uint8_t> entry = KvfFrame(payload);
    std::copy(entry.begin(), entry.end(), image.index.begin() + static_cast<long>(frame));
}

// A copy cut before the condition record of its last spectrum, without analysis.kvf_xtr, one more
// spectrum's condition entry damaged (its number 0 or one no file holds, its CRC whole, or its
// frame's length): the last spectrum is lost with the cut, behind the others, and the damaged
// entry's spectrum in its place, even the first; every other spectrum is written under its own
// number with its own values.
TEST_F(KvfByConditions, ADamagedEntryOfACopyCutShortCostsItsSpectrumInItsPlace) {
    KvfAnalysisDescription d = AcquiredCopy(RepeatedSmallAnalysis(25));
    d.indexFileEnd = false;
    d.tableFileEnd = false;
    KvfAnalysisImage cut = BuildKvfAnalysis(d);
    cut.table.clear();
    cut.analysis.resize(cut.spectra.at(24).condition);
    const std::vector<std::string> mzxml = {"-f", "mzXML"};
    const Converted copy = Convert("cut", cut, mzxml);
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    ASSERT_EQ(copy.files.size(), 1u);
    struct Case {
        const char* name;
        std::function<void(KvfAnalysisImage&, uint64_t)> damage;  ///< of the frame at the offset
    };
    const std::vector<Case> cases = {
        {"number-0", [](KvfAnalysisImage& i, uint64_t frame) { NameSpectrumInEntry(i, frame, 0); }},
        {"number-beyond",
         [](KvfAnalysisImage& i, uint64_t frame) { NameSpectrumInEntry(i, frame, 0x7FFFFFFF); }},
        {"frame-length",
         [](KvfAnalysisImage& i, uint64_t frame) { PatchU32(i.index, frame + 8, 0x7FFFFFFF); }},
    };
    for (const uint32_t spectrum : {1u, 12u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " of spectrum " + std::to_string(spectrum));
            KvfAnalysisImage image = cut;
            c.damage(image, IndexFrame(image, 0x2002, spectrum));
            const Converted converted = Convert(c.name, image, mzxml);
            EXPECT_EQ(converted.exitCode, 0) << converted.err;
            EXPECT_NE(converted.err.find("one entry skipped, 2 of 25 spectra lost: spectrum " +
                                         std::to_string(spectrum) + ", spectrum 25\n"),
                      std::string::npos)
                << converted.err;
            EXPECT_NE(converted.err.find("warning: 23 of 25 spectra written\n"), std::string::npos)
                << converted.err;
            ASSERT_EQ(converted.files.size(), 1u);
            const std::string& written = converted.files.begin()->second;
            const std::string& own = copy.files.begin()->second;
            EXPECT_EQ(ScanOf(written, spectrum), "");
            // Scans 2 and 3 are MS2 of scan 1: without it they are written without their parent's
            // values, the others as they are.
            for (uint32_t number = 1; number <= 24; ++number) {
                if (number == spectrum) continue;
                if (spectrum == 1 && number <= 3)
                    EXPECT_NE(ScanOf(written, number), "") << number;
                else
                    EXPECT_EQ(ScanOf(written, number), ScanOf(own, number)) << number;
            }
        }
    }
}

// An index entry, its CRC whole, that names spectrum 1 where its writer wrote it for spectrum 12's
// condition or line record: two entries list a record of that kind for spectrum 1, and the record
// that keeps the number 1 in its own words is spectrum 1's. The other entry is damage, told with
// its offset and skipped, never taken for the spectrum its record names: spectrum 12 is lost in its
// place, or lacks the line data it announces. Where both records keep the number 1 nothing settles
// which is spectrum 1's: both entries are skipped, and spectra 1 and 12 are lost in their places.
// A finished analysis takes what the index loses from its own spectrum table. Spectrum 1 is never
// written with another spectrum's values.
TEST_F(KvfByConditions, AnEntryNamingAnotherSpectrumIsSettledByTheRecordsOwnNumbers) {
    KvfAnalysisDescription acquiring = AcquiredCopy(RepeatedSmallAnalysis(25));
    acquiring.indexFileEnd = false;
    acquiring.tableFileEnd = false;
    KvfAnalysisDescription finished = RepeatedSmallAnalysis(25);
    finished.withIndex = true;
    finished.withTable = true;
    struct Copy {
        const char* name;
        KvfAnalysisImage image;
        uint32_t written;  ///< of 25, where one entry is settled and spectrum 12 lost
    };
    std::vector<Copy> copies = {{"acquiring", BuildKvfAnalysis(acquiring), 24},
                                {"acquiring-cut", BuildKvfAnalysis(acquiring), 23},
                                {"finished", BuildKvfAnalysis(finished), 25}};
    copies[1].image.table.clear();
    copies[1].image.analysis.resize(copies[1].image.spectra.at(24).condition);
    struct Case {
        const char* name;
        uint16_t type;     ///< of the entry of spectrum 12 that names spectrum 1
        bool bothOwn;      ///< spectrum 12's condition record keeps the number 1 too
        std::string told;  ///< in the acquiring copy, with "F" for the frame and "R" for the record
        std::string lost;  ///< as the acquiring copy tells it
    };
    const std::vector<Case> cases = {
        {"condition", 0x2002, false,
         "analysis.kvf_idx: index entry frame at F: it lists the spectrum condition at R as spectrum "
         "1's, but that record keeps spectrum number 12; the entry at ",
         ", 1 of 25 spectra lost: spectrum 12\n"},
        {"line", 0x1002, false,
         "analysis.kvf_idx: index entry frame at F: it lists the line record at R as spectrum 1's, but "
         "that record keeps spectrum number 12; the entry at ",
         "warning: spectrum 12 announces line data but has none; it is left out\n"},
        {"condition-both-own", 0x2002, true, "analysis.kvf_idx: index entry frame at F: it and the entry at ",
         "2 of 25 spectra lost: spectrum 1, spectrum 12"},
    };
    const std::vector<std::string> mzxml = {"-f", "mzXML"};
    for (const Copy& copy : copies) {
        const Converted own = Convert(copy.name, copy.image, mzxml);
        ASSERT_EQ(own.exitCode, 0) << own.err;
        ASSERT_EQ(own.files.size(), 1u);
        const std::string& ownScans = own.files.begin()->second;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(copy.name) + " " + c.name);
            KvfAnalysisImage image = copy.image;
            const uint64_t frame = IndexFrame(image, c.type, 12);
            const uint64_t record =
                c.type == 0x2002 ? image.spectra.at(11).condition : image.spectra.at(11).line;
            NameSpectrumInEntry(image, frame, 1);
            if (c.bothOwn) PatchU32(image.analysis, record + 16, 1);
            const Converted converted = Convert(c.name, image, mzxml);
            EXPECT_EQ(converted.exitCode, 0) << converted.err;
            std::string told = c.told;
            told.replace(told.find('F'), 1, hex(frame));
            if (told.find(" R ") != std::string::npos)
                told.replace(told.find(" R "), 3, " " + hex(record) + " ");
            EXPECT_NE(converted.err.find(told), std::string::npos) << converted.err;
            const uint32_t written = copy.written - (c.bothOwn && copy.written != 25 ? 1 : 0);
            EXPECT_NE(converted.err.find(written == 25 ? "spectrum table, none lost\n"
                                                       : "warning: " + std::to_string(written) +
                                                             " of 25 spectra written\n"),
                      std::string::npos)
                << converted.err;
            if (std::string(copy.name) == "acquiring") {
                EXPECT_NE(converted.err.find(c.lost), std::string::npos) << converted.err;
            }
            ASSERT_EQ(converted.files.size(), 1u);
            const std::string& scans = converted.files.begin()->second;
            // Spectrum 1 is its own, or lost; the spectra around spectrum 12 keep their own.
            EXPECT_EQ(ScanOf(scans, 1), c.bothOwn && written != 25 ? "" : ScanOf(ownScans, 1));
            for (const uint32_t number : {4u, 11u, 13u, 24u})
                EXPECT_EQ(ScanOf(scans, number), ScanOf(ownScans, number)) << number;
            // Spectrum 12 is its own where the spectrum table gives its record, else lost.
            EXPECT_EQ(ScanOf(scans, 12), written == 25 ? ScanOf(ownScans, 12) : "");
        }
    }
}

// An index entry of a spectrum's condition at offset 0, its CRC whole: analysis.kvf's directory
// lies there, and the entry is damage that costs its spectrum alone, in its place or, the last
// spectrum's, at the end; the copy converts as where the entry's frame fails its CRC.
TEST_F(KvfByConditions, AConditionEntryAtOffsetZeroCostsItsSpectrumAlone) {
    KvfAnalysisDescription d = AcquiredCopy(RepeatedSmallAnalysis(25));
    d.indexFileEnd = false;
    d.tableFileEnd = false;
    const KvfAnalysisImage copy = BuildKvfAnalysis(d);
    const std::vector<std::string> mzxml = {"-f", "mzXML"};
    for (const uint32_t spectrum : {1u, 12u, 25u}) {
        SCOPED_TRACE(spectrum);
        const uint64_t frame = IndexFrame(copy, 0x2002, spectrum);
        KvfAnalysisImage reference = copy;
        reference.index[frame + 44] ^= 0x01;
        const Converted expected = Convert("reference", reference, mzxml);
        KvfAnalysisImage image = copy;
        std::vector<uint8_t> payload(image.index.begin() + static_cast<long>(frame) + 12,
                                     image.index.begin() + static_cast<long>(frame) + 36);
        PatchU64(payload, 16, 0);
        const std::vector<uint8_t> entry = KvfFrame(payload);
        std::copy(entry.begin(), entry.end(), image.index.begin() + static_cast<long>(frame));
        const Converted converted = Convert("offset-0", image, mzxml);
        EXPECT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_NE(converted.err.find("analysis.kvf_idx: index entry frame at " + hex(frame) +
                                     ": payload refused: index entry of a spectrum's record at offset 0, "
                                     "analysis.kvf's directory; one entry skipped, 1 of 25 spectra lost: "
                                     "spectrum " +
                                     std::to_string(spectrum) + "\n"),
                  std::string::npos)
            << converted.err;
        EXPECT_NE(converted.err.find("warning: 24 of 25 spectra written\n"), std::string::npos)
            << converted.err;
        EXPECT_TRUE(converted.files == expected.files) << "the files differ from the reference's";
    }
}

// An mzXML document without the checksum its parent file's element gives.
std::string WithoutFileSha1(std::string mzxml) {
    const std::size_t at = mzxml.find("fileSha1=\"");
    if (at != std::string::npos) mzxml.erase(at, mzxml.find('"', at + 10) - at);
    return mzxml;
}

// Inserts `frame` (a whole index entry frame) into the image's index at `at`.
void InsertIntoIndex(KvfAnalysisImage& image, uint64_t at, const std::vector<uint8_t>& frame) {
    image.index.insert(image.index.begin() + static_cast<long>(at), frame.begin(), frame.end());
}

// analysis.kvf with its spectrum table written before its quick-information list, and bytes a copy
// tool appended behind the last record.
void TableBeforeListAndBytesBehind(KvfAnalysisImage& image) {
    std::vector<uint8_t>& file = image.analysis;
    const auto list = static_cast<long>(image.quickInfoList);
    const auto table = static_cast<long>(image.spectrumTable);
    ASSERT_LT(list, table);
    const std::vector<uint8_t> listBytes(file.begin() + list, file.begin() + table);
    const std::vector<uint8_t> tableBytes(file.begin() + table, file.end());
    file.resize(static_cast<std::size_t>(list));
    file.insert(file.end(), tableBytes.begin(), tableBytes.end());
    file.insert(file.end(), listBytes.begin(), listBytes.end());
    PatchU64(file, 20, image.quickInfoList + tableBytes.size());
    PatchU64(file, 28, image.quickInfoList);
    file.insert(file.end(), 100, 0);
}

// Layouts a writer or a copy tool may leave, which none of the rules on the index entries, the side
// files' ends and analysis.kvf's own lists may take for damage: each converts silently with every
// spectrum, as the analysis laid out plainly does. Finished with its side files, without them,
// without lists of its own beside side files its writer closed, and in the writer's state between
// two spectra (which says only that it is still being acquired).
TEST_F(KvfByConditions, ValidLayoutsConvertSilentlyWithEverySpectrum) {
    KvfAnalysisDescription sideFiles = RepeatedSmallAnalysis(12);
    sideFiles.withIndex = true;
    sideFiles.withTable = true;
    KvfAnalysisDescription acquiring = AcquiredCopy(RepeatedSmallAnalysis(12));
    acquiring.indexFileEnd = false;
    acquiring.tableFileEnd = false;
    const std::vector<std::pair<std::string, KvfAnalysisDescription>> copies = {
        {"side-files", sideFiles},
        {"own-lists", RepeatedSmallAnalysis(12)},
        {"without-lists", AcquiredCopy(RepeatedSmallAnalysis(12))},
        {"acquiring", acquiring}};
    struct Case {
        const char* name;
        std::function<void(KvfAnalysisDescription&)> describe;
        std::function<void(KvfAnalysisImage&)> change;
        bool entries;  ///< a case of the index entries: for copies with an index
    };
    const std::vector<Case> cases = {
        {"descending-entries",
         [](KvfAnalysisDescription& d) {
             std::vector<uint32_t> order;
             for (uint32_t s = 12; s-- > 0;) order.push_back(s);
             d.indexSpectra = order;
         },
         [](KvfAnalysisImage&) {}, true},
        {"identical-entries", [](KvfAnalysisDescription&) {},
         [](KvfAnalysisImage& i) {
             for (const uint16_t type : {0x2002, 0x1002}) {
                 const uint64_t frame = IndexFrame(i, type, 5);
                 const std::vector<uint8_t> copy(i.index.begin() + static_cast<long>(frame),
                                                 i.index.begin() + static_cast<long>(frame) + 48);
                 InsertIntoIndex(i, frame + 48, copy);
             }
         },
         true},
        {"unread-type-at-offset-0", [](KvfAnalysisDescription&) {},
         [](KvfAnalysisImage& i) {
             InsertIntoIndex(i, IndexFrame(i, 0x2002, 3), KvfFrame(KvfIndexEntry(0x4002, 3, 0, 0)));
         },
         true},
        {"table-before-list-bytes-behind", [](KvfAnalysisDescription&) {}, TableBeforeListAndBytesBehind,
         false},
    };
    const std::vector<std::string> mzxml = {"-f", "mzXML"};
    for (const auto& [copyName, description] : copies) {
        const KvfAnalysisImage plainImage = BuildKvfAnalysis(description);
        const Converted plain = Convert(copyName, plainImage, mzxml);
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        ASSERT_EQ(plain.files.size(), 1u);
        const std::size_t warning = plain.err.find("warning: ");
        if (description.indexFileEnd)
            EXPECT_EQ(warning, std::string::npos) << plain.err;
        else
            EXPECT_EQ(plain.err.substr(warning), "warning: analysis.kvf_idx: ends at " +
                                                     hex(plainImage.index.size()) +
                                                     " without its file-end record: " + Held(12) + "\n")
                << plain.err;
        EXPECT_NE(plain.files.begin()->second.find("scanCount=\"12\""), std::string::npos);
        for (const Case& c : cases) {
            if (c.entries ? !description.withIndex : !description.withSpectrumTable) continue;
            SCOPED_TRACE(copyName + " " + c.name);
            KvfAnalysisDescription d = description;
            c.describe(d);
            KvfAnalysisImage image = BuildKvfAnalysis(d);
            c.change(image);
            const Converted converted = Convert(c.name, image, mzxml);
            EXPECT_EQ(converted.exitCode, 0) << converted.err;
            // An index that ends where its writer has got to is told with its own end.
            std::string expected = plain.err;
            const std::string end = "ends at " + hex(plainImage.index.size()) + " ";
            if (const std::size_t at = expected.find(end); at != std::string::npos)
                expected.replace(at, end.size(), "ends at " + hex(image.index.size()) + " ");
            EXPECT_EQ(converted.err, expected);
            ASSERT_EQ(converted.files.size(), 1u);
            // The same scans; analysis.kvf's own checksum is another where its bytes are.
            EXPECT_TRUE(WithoutFileSha1(converted.files.begin()->second) ==
                        WithoutFileSha1(plain.files.begin()->second));
        }
    }
}

// analysis.kvf_xtr closed by its writer, which closes it once every spectrum is written, beside
// an index that ends inside the entries of the last spectrum (its condition's, or its line
// entry): the index was cut short, and the spectrum it loses is counted, not taken for one not
// written yet.
TEST_F(KvfByConditions, AnIndexCutBesideAClosedTableIsCutShort) {
    const KvfAnalysisImage whole = BuildKvfAnalysis(AcquiredCopy(SmallAnalysis()));
    for (const uint16_t type : {uint16_t{0x2002}, uint16_t{0x1002}}) {
        KvfAnalysisImage image = whole;
        image.index.resize(IndexFrame(whole, type, 3) + 20);
        const Converted converted = Convert(type == 0x2002 ? "condition" : "line", image, {"-f", "mzXML"});
        SCOPED_TRACE(converted.err);
        EXPECT_EQ(converted.exitCode, 0);
        EXPECT_NE(converted.err.find("analysis.kvf_idx: cut short at "), std::string::npos);
        EXPECT_EQ(converted.err.find("being acquired"), std::string::npos);
        EXPECT_NE(converted.err.find("warning: 2 of 3 spectra written\n"), std::string::npos);
    }
}

// A copy of an analysis being acquired, taken behind its 25th spectrum with its side files not
// closed. A writer appends a spectrum's records, its row, then its index entries, and only the
// frames at a side file's end can be the ones it is writing: what it can leave is told as being
// acquired, with the spectra the copy holds and the one not written yet named; an index cut while
// analysis.kvf holds the records of more spectra is a copy cut short, counted as its lists give;
// a damaged frame with whole frames behind it, or in the header frames, costs its entry alone.
TEST_F(KvfByConditions, AStateIsAWritersStateOnlyWhereAWriterCanLeaveIt) {
    enum class Table { kOwn, kForeign, kNone };
    struct Case {
        const char* name;
        Table table;
        bool dataKinds;  ///< the conditions record the kinds of data written
        std::function<void(KvfAnalysisImage&)> damage;
        std::vector<std::string> told;
        std::string count;  ///< the closing count line; empty: none
        std::size_t scans;
        std::optional<uint32_t> tableRows = std::nullopt;  ///< the rows of its own table; unset: all
    };
    const auto frame = [](const KvfAnalysisImage& i, uint16_t type, uint32_t number) {
        return IndexFrame(i, type, number);
    };
    const std::string cutShort =
        " (analysis.kvf holds records of more spectra behind the last record it lists)";
    const std::string entriesRead = "; the index head frame behind it reads, and the entries are read";
    const auto zeroLineEntryOf2 = [&](KvfAnalysisImage& i) {
        const uint32_t at = frame(i, 0x1002, 2);
        std::fill(i.index.begin() + at, i.index.begin() + at + 0x30, uint8_t{0});
    };
    const std::vector<std::string> lineEntryOf2Skipped = {
        "no frame start record; one entry skipped", Held(25), "spectrum 2 announces line data but has none"};
    const std::vector<Case> cases = {
        {"index-cut-in-spectrum-8",
         Table::kNone,
         true,
         [&](KvfAnalysisImage& i) { i.index.resize(frame(i, 0x1002, 8) + 20); },
         {cutShort, "the index lists 8 spectra; spectra listed only past there are lost",
          "spectrum 8 announces line data but has none"},
         "7 spectra written; how many the analysis holds cannot be known",
         7},
        {"writer-inside-spectrum-2",
         Table::kForeign,
         false,
         [&](KvfAnalysisImage& i) {
             i.index.resize(frame(i, 0x1001, 2));
             i.analysis.resize(i.spectra.at(2).condition);
         },
         {Held(1) + "; spectrum 2 is not written yet"},
         "",
         1},
        {"writer-between-spectra-2-and-3",
         Table::kOwn,
         true,
         [&](KvfAnalysisImage& i) {
             i.index.resize(frame(i, 0x2002, 3));
             i.analysis.resize(i.spectra.at(3).condition);
         },
         {Held(2) + "; spectrum 3 is not written yet"},
         "",
         2,
         3},
        // The row of spectrum 3 beside its records cut: no writer writes a row before its
        // spectrum's records are whole.
        {"row-of-spectrum-3-beside-its-records-cut",
         Table::kOwn,
         true,
         [&](KvfAnalysisImage& i) {
             i.index.resize(frame(i, 0x2002, 3));
             i.analysis.resize(i.spectra.at(2).line + 20);
         },
         {"analysis.kvf: cut short at ", "without the whole records of spectrum 3",
          ", 1 of 3 spectra lost: spectrum 3\n", Held(3) + "\n"},
         "2 of 3 spectra written",
         2,
         3},
        {"length-bit-of-an-entry",
         Table::kOwn,
         true,
         [&](KvfAnalysisImage& i) { i.index[frame(i, 0x1002, 2) + 11] ^= 0x80; },
         {"length 0x80000030 where each has 0x30; one entry skipped", Held(25),
          "spectrum 2 announces line data but has none"},
         "24 of 25 spectra written",
         24},
        {"type-bit-of-an-entry",
         Table::kOwn,
         true,
         [&](KvfAnalysisImage& i) { i.index[frame(i, 0x1002, 2) + 5] ^= 0x02; },
         {"no frame start record; one entry skipped", Held(25),
          "spectrum 2 announces line data but has none"},
         "24 of 25 spectra written",
         24},
        // A frame lost whole, or its start record alone, with whole frames behind it: the writer
        // went on past it, and it costs its entry alone, whichever table stands beside it.
        {"entry-frame-zeroed-whole", Table::kOwn, true, zeroLineEntryOf2, lineEntryOf2Skipped,
         "24 of 25 spectra written", 24},
        {"entry-frame-zeroed-whole-beside-another-table", Table::kForeign, true, zeroLineEntryOf2,
         lineEntryOf2Skipped, "24 of 25 spectra written", 24},
        {"condition-entry-start-record-zeroed",
         Table::kOwn,
         true,
         [&](KvfAnalysisImage& i) {
             const uint32_t at = frame(i, 0x2002, 10);
             std::fill(i.index.begin() + at, i.index.begin() + at + 12, uint8_t{0});
         },
         {"no frame start record; one entry skipped, 1 of 25 spectra lost: spectrum 10\n", Held(25)},
         "24 of 25 spectra written",
         24},
        {"crc-bit-of-a-condition-entry",
         Table::kOwn,
         true,
         [&](KvfAnalysisImage& i) { i.index[frame(i, 0x2002, 10) + 44] ^= 0x08; },
         {"CRC mismatch", "1 of 25 spectra lost: spectrum 10\n", Held(25)},
         "24 of 25 spectra written",
         24},
        {"library-header-bit",
         Table::kForeign,
         true,
         [](KvfAnalysisImage& i) { i.index[0x4f] ^= 0x80; },
         {"library header frame at 0x34: CRC mismatch", entriesRead, Held(25)},
         "",
         25},
        {"container-guid-bit",
         Table::kNone,
         true,
         [](KvfAnalysisImage& i) { i.index[0x34 + 12 + 59] ^= 0x10; },
         {"library header frame at 0x34: CRC mismatch", entriesRead, Held(25)},
         "",
         25},
        {"side-file-header-bit",
         Table::kOwn,
         true,
         [](KvfAnalysisImage& i) { i.index[0x10] ^= 0x01; },
         {"side-file header frame at 0x0: CRC mismatch", entriesRead, Held(25)},
         "",
         25},
        {"header-length-bit",
         Table::kOwn,
         true,
         [](KvfAnalysisImage& i) { i.index[10] ^= 0x10; },
         {"side-file header frame at 0x0: length 0x100034 where it has 0x34", entriesRead, Held(25)},
         "",
         25},
        {"index-head-bit",
         Table::kOwn,
         true,
         [](KvfAnalysisImage& i) { i.index[0x98 + 20] ^= 0x01; },
         {"index head frame at 0x98: CRC mismatch", "; the entries behind it are read", Held(25)},
         "",
         25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvfAnalysisDescription d = AcquiredCopy(RepeatedSmallAnalysis(25), c.dataKinds);
        d.indexFileEnd = false;
        d.tableFileEnd = false;
        d.tableRows = c.tableRows;
        KvfAnalysisImage image = BuildKvfAnalysis(d);
        c.damage(image);
        if (c.table == Table::kForeign) image.table = ForeignTable(d);
        if (c.table == Table::kNone) image.table.clear();
        const Converted converted = Convert(c.name, image, {"-f", "mzXML"});
        EXPECT_EQ(converted.exitCode, 0) << converted.err;
        for (const std::string& told : c.told)
            EXPECT_NE(converted.err.find(told), std::string::npos) << told << "\n" << converted.err;
        // Told once, and only where it is a writer's state.
        const bool writer = std::any_of(c.told.begin(), c.told.end(), [](const std::string& told) {
            return told.find("being acquired") != std::string::npos;
        });
        const std::size_t acquiring = converted.err.find("being acquired");
        EXPECT_EQ(acquiring != std::string::npos, writer) << converted.err;
        if (acquiring != std::string::npos) {
            EXPECT_EQ(converted.err.find("being acquired", acquiring + 1), std::string::npos)
                << converted.err;
        }
        const std::string count =
            c.count.empty() ? std::string("spectra written") : "warning: " + c.count + "\n";
        EXPECT_EQ(converted.err.find(count) != std::string::npos, !c.count.empty()) << converted.err;
        const auto mzxml = converted.files.find("Sample.mzXML");
        EXPECT_TRUE(mzxml != converted.files.end() &&
                    mzxml->second.find("scanCount=\"" + std::to_string(c.scans) + "\"") != std::string::npos);
    }
}

// A writer creates the index, its header frames and its head frame before it appends any record
// behind analysis.kvf's fixed head: an index cut there, or before its first entries, beside the
// records of 25 spectra was cut short, and is refused as such, never as an analysis that holds no
// spectrum yet.
TEST_F(KvfByConditions, AnIndexCutBeforeItsEntriesBesideRecordsIsCutShort) {
    struct Case {
        const char* name;
        std::size_t cut;
        bool ownTable;
        std::string told;
    };
    const std::string headerFrames =
        " (analysis.kvf holds records a writer appends only once the index's header frames are whole)";
    const std::string moreSpectra =
        " (analysis.kvf holds records of more spectra behind the last record it lists)";
    const std::vector<Case> cases = {
        {"between-header-frames", 0x34, false, "ends at 0x34 without its file-end record" + headerFrames},
        {"in-side-file-header", 12, true,
         "cut short at 0xc, inside the side-file header frame at 0x0" + headerFrames},
        {"in-library-header", 100, false,
         "cut short at 0x64, inside the library header frame at 0x34" + headerFrames},
        {"in-head-frame", 0x99, false,
         "cut short at 0x99, inside the index head frame at 0x98" + moreSpectra},
        {"in-first-entry", 0xc8, false,
         "cut short at 0xc8, inside the index entry frame at 0xc2" + moreSpectra},
    };
    KvfAnalysisDescription d = AcquiredCopy(RepeatedSmallAnalysis(25));
    d.indexFileEnd = false;
    d.tableFileEnd = false;
    const KvfAnalysisImage whole = BuildKvfAnalysis(d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvfAnalysisImage image = whole;
        image.index.resize(c.cut);
        if (!c.ownTable) image.table.clear();
        const Converted converted = Convert(c.name, image, {"-f", "mzXML"});
        EXPECT_NE(converted.exitCode, 0);
        EXPECT_NE(converted.err.find("analysis.kvf_idx: " + c.told), std::string::npos) << converted.err;
        EXPECT_EQ(converted.err.find("being acquired"), std::string::npos) << converted.err;
    }
}

// A copy of an analysis being acquired whose index entry for the meta information is damaged: the
// directory of analysis.kvf names the meta information too, so the entry costs nothing.
TEST_F(KvfByConditions, ADamagedMetaInformationEntryCostsNothingTheDirectoryNames) {
    KvfAnalysisDescription d = AcquiredCopy(RepeatedSmallAnalysis(25));
    d.indexFileEnd = false;
    d.tableFileEnd = false;
    KvfAnalysisImage image = BuildKvfAnalysis(d);
    image.index.at(image.firstIndexEntry + 14) ^= 0x01;  // inside the frame's payload
    const Converted converted = Convert("meta-entry", image, {"-f", "mzXML"});
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_NE(converted.err.find("analysis.kvf_idx: index entry frame at " + hex(image.firstIndexEntry) +
                                 ": CRC mismatch"),
              std::string::npos)
        << converted.err;
    ASSERT_EQ(converted.files.count("Sample.mzXML"), 1u);
    EXPECT_NE(converted.files.at("Sample.mzXML").find("scanCount=\"25\""), std::string::npos);
    EXPECT_EQ(converted.err.find("spectra written"), std::string::npos) << converted.err;
}

// A copy of an analysis being acquired whose analysis.kvf is cut inside a spectrum's condition or
// data, its index and table whole: the index lists the records behind the cut, so the spectra from
// there on are lost to the cut, however few spectra the cut file could hold; the index and the
// table are told as the writer's state, and name no spectrum not written yet.
TEST_F(KvfByConditions, ACopyCutInsideItsRecordsNamesNoSpectrumNotWrittenYet) {
    KvfAnalysisDescription d = AcquiredCopy(RepeatedSmallAnalysis(25));
    d.indexFileEnd = false;
    d.tableFileEnd = false;
    const KvfAnalysisImage whole = BuildKvfAnalysis(d);
    struct Case {
        std::size_t spectrum;  ///< 0-based: the spectrum the cut goes through
        bool inCondition;
    };
    for (const Case c : {Case{7, true}, Case{7, false}, Case{1, true}}) {
        const std::string name =
            "cut-" + std::to_string(c.spectrum + 1) + (c.inCondition ? "-condition" : "-line");
        SCOPED_TRACE(name);
        KvfAnalysisImage image = whole;
        const KvfSpectrumOffsets& cut = image.spectra.at(c.spectrum);
        image.analysis.resize((c.inCondition ? cut.condition : cut.line) + 12);
        const Converted converted = Convert(name, image, {"-f", "mzXML"});
        EXPECT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_NE(converted.err.find("holds 25 spectra so far"), std::string::npos) << converted.err;
        for (const char* text : {"not written yet", "behind it are not read"})
            EXPECT_EQ(converted.err.find(text), std::string::npos) << converted.err;
        EXPECT_NE(converted.err.find(std::to_string(c.spectrum) + " of 25 spectra written"),
                  std::string::npos)
            << converted.err;
    }
}

// A copy taken file by file in name order while its writer went on: analysis.kvf first, holding
// the records of spectra 1 to k, then the index with the entries of spectra 1 to k + d, then
// analysis.kvf_xtr with the rows up to the index's last spectrum or one ahead. A writer appends a
// spectrum's records before its row and its entries, so where analysis.kvf lies behind the index
// the spectrum of the row ahead is lost like those behind analysis.kvf's end, and counted in the
// total the rows give. Where analysis.kvf holds every record the index lists (d = 0), the row ahead
// is the spectrum its writer has not written yet only where analysis.kvf holds that spectrum's
// records whole behind them; without them, or with them cut, that spectrum is lost too.
TEST_F(KvfByConditions, ACopyTakenInNameOrderLosesTheSpectrumOfTheRowAhead) {
    // Where analysis.kvf ends about the records of spectrum k + 1.
    enum class End { kBefore, kInCondition, kInProfile, kInLines, kBehind, kBeforeLines };
    struct Case {
        uint32_t spectra;  ///< in the analysis
        uint32_t held;     ///< k: the spectra written
        uint32_t ahead;    ///< d: the spectra the index lists behind them
        bool rowAhead;     ///< analysis.kvf_xtr holds the row of the spectrum after the index's last
        End end;
        std::string told;
        std::string count;  ///< the closing count line of the line export; empty: none
    };
    const std::string lost6 = ", 1 of 6 spectra lost: spectrum 6\n";
    const std::vector<Case> cases = {
        // The writer's own states: behind spectrum 5's entries, inside spectrum 6's records, and
        // with the row of spectrum 6 behind its records.
        {12, 5, 0, false, End::kBefore, Held(5) + "\n", ""},
        {12, 5, 0, false, End::kInProfile, Held(5) + "; spectrum 6 is not written yet\n", ""},
        {12, 5, 0, true, End::kBehind, Held(5) + "; spectrum 6 is not written yet\n", ""},
        // The row of spectrum 6 beside analysis.kvf without its records whole.
        {12, 5, 0, true, End::kBefore, lost6, "5 of 6 spectra written"},
        {12, 5, 0, true, End::kInCondition, lost6, "5 of 6 spectra written"},
        {12, 5, 0, true, End::kInProfile, lost6, "5 of 6 spectra written"},
        {12, 5, 0, true, End::kInLines, lost6, "5 of 6 spectra written"},
        // Its condition and profile whole, without the lines its row announces.
        {12, 5, 0, true, End::kBeforeLines, lost6, "5 of 6 spectra written"},
        {12, 5, 1, false, End::kBefore, lost6, "5 of 6 spectra written"},
        {12, 5, 1, true, End::kBefore, ", 2 of 7 spectra lost: spectra 6 to 7\n", "5 of 7 spectra written"},
        {12, 5, 4, false, End::kBefore, ", 4 of 9 spectra lost: spectra 6 to 9\n", "5 of 9 spectra written"},
        {12, 5, 4, true, End::kBefore, ", 5 of 10 spectra lost: spectra 6 to 10\n",
         "5 of 10 spectra written"},
        {12, 1, 10, true, End::kBefore, ", 11 of 12 spectra lost: spectra 2 to 12\n",
         "1 of 12 spectra written"},
        // The end of analysis.kvf cuts the last record the index lists: spectrum 6 is written
        // without its lines, and the spectrum of the row ahead is lost.
        {12, 5, 1, true, End::kInLines, "reaches past it and is left out, 1 of 7 spectra lost: spectrum 7\n",
         "5 of 7 spectra written"},
        // As it was met: the records of spectra 1 to 125, the entries of 1 to 129, rows 1 to 130.
        {130, 125, 4, true, End::kBefore, ", 5 of 130 spectra lost: spectra 126 to 130\n",
         "125 of 130 spectra written"},
    };
    const char* const endNames[] = {"",        "-cut-in-condition", "-cut-in-profile", "-cut-in-lines",
                                    "-behind", "-cut-before-lines"};
    for (const Case& c : cases) {
        const std::string name = "k" + std::to_string(c.held) + "-d" + std::to_string(c.ahead) +
                                 (c.rowAhead ? "-row-ahead" : "") + endNames[static_cast<int>(c.end)];
        SCOPED_TRACE(name);
        KvfAnalysisDescription d = AcquiredCopy(RepeatedSmallAnalysis(c.spectra));
        d.indexFileEnd = false;
        d.tableFileEnd = false;
        const uint32_t listed = c.held + c.ahead;
        d.tableRows = listed + (c.rowAhead ? 1 : 0);
        KvfAnalysisImage image = BuildKvfAnalysis(d);
        if (listed < c.spectra) image.index.resize(IndexFrame(image, 0x2002, listed + 1));
        const KvfSpectrumOffsets& next = image.spectra.at(c.held);
        ASSERT_NE(next.scan, 0u);
        ASSERT_NE(next.line, 0u);
        const uint64_t ends[] = {next.condition,
                                 next.condition + 20,
                                 next.scan + 20,
                                 next.line + 20,
                                 image.spectra.at(c.held + 1).condition,
                                 next.line};
        image.analysis.resize(ends[static_cast<int>(c.end)]);
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"-f", "mzXML"}, std::vector<std::string>{"-f", "CSV"}}) {
            SCOPED_TRACE(options.back());
            const Converted converted = Convert(name, image, options);
            EXPECT_EQ(converted.exitCode, 0) << converted.err;
            EXPECT_NE(converted.err.find(c.told), std::string::npos) << converted.err;
            if (c.count.empty()) {
                for (const char* word : {"lost", "spectra written", "cannot be known"})
                    EXPECT_EQ(converted.err.find(word), std::string::npos) << converted.err;
            } else {
                // The side files end where the writer had got to, every spectrum of their rows
                // counted; nothing the copy lost is taken for a spectrum not written yet.
                EXPECT_NE(converted.err.find(Held(*d.tableRows) + "\n"), std::string::npos) << converted.err;
                EXPECT_NE(converted.err.find("warning: " + c.count + "\n"), std::string::npos)
                    << converted.err;
                EXPECT_EQ(converted.err.find("not written yet"), std::string::npos) << converted.err;
            }
            EXPECT_EQ(converted.files.size(), options.back() == "CSV" ? std::size_t{c.held} : 1u);
        }
    }
}

// The quick information made from the conditions is what the writer puts in a row: the kinds of
// data each spectrum holds (a profile-only spectrum is no line spectrum with its lines lost), its
// condition value (above 0 the spectrum is left out), and no precursor m/z that no m/z can be.
TEST_F(KvfByConditions, TheQuickInformationOfTheConditionsIsTheWritersRow) {
    KvfAnalysisDescription d = SmallAnalysis();
    d.spectra.at(1).precursors = {-122.33f};
    KvfSpectrumDescription profileOnly = d.spectra.at(0);
    profileOnly.retentionTicks = 14500;
    profileOnly.lines.reset();
    KvfSpectrumDescription leftOut = d.spectra.at(0);
    leftOut.retentionTicks = 15000;
    leftOut.conditionValue = 0.5f;
    d.spectra = {d.spectra.at(0), d.spectra.at(1), profileOnly, leftOut};
    d = AcquiredCopy(d, false);
    KvfAnalysisImage image = BuildKvfAnalysis(d);
    image.table = ForeignTable(d);
    const Converted converted = Convert("conditions", image, {"-f", "mzXML"});
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    ASSERT_EQ(converted.files.count("Sample.mzXML"), 1u);
    const std::string& mzxml = converted.files.at("Sample.mzXML");
    EXPECT_NE(mzxml.find("scanCount=\"2\""), std::string::npos);
    EXPECT_EQ(mzxml.find("-122.33"), std::string::npos);
    EXPECT_NE(converted.err.find("the precursor m/z -122.33"), std::string::npos) << converted.err;
    for (const char* word : {"spectra written", "announces", "lost"})
        EXPECT_EQ(converted.err.find(word), std::string::npos) << converted.err;
}

// A copy taken behind the writer's last spectrum whose last index entry (the line entry of
// spectrum 4) is damaged: the entry is skipped and told, and the spectrum keeps its place and is
// counted without the line data its row announces; it is not taken for one not written yet.
TEST_F(KvfWriterStates, ADamagedEntryOfTheLastSpectrumIsNoEntryNotWrittenYet) {
    KvfFolderState state = BehindLastSpectrum(RecordWriter(Root() / "writing", FourSpectra()));
    std::vector<uint8_t>& index = state.at("analysis.kvf_idx");
    index[index.size() - 48 + 12 + 16] ^= 0x01;  // the offset word of the last entry's payload
    const fs::path folder = Root() / "damaged.d";
    WriteKvfFolderState(state, folder);
    const ProgramRun mzxml = Run({"convert", folder.string()});
    EXPECT_EQ(mzxml.exitCode, 0) << mzxml.err;
    EXPECT_NE(mzxml.err.find("CRC mismatch"), std::string::npos) << mzxml.err;
    EXPECT_NE(mzxml.err.find(Held(4)), std::string::npos) << mzxml.err;
    EXPECT_NE(mzxml.err.find("spectrum 4 announces line data but has none"), std::string::npos) << mzxml.err;
    EXPECT_NE(mzxml.err.find("warning: 2 of 3 spectra written\n"), std::string::npos) << mzxml.err;
}

// A copy taken while the writer appends the records of spectrum 4, the whole last index frame (the
// profile entry of spectrum 3) damaged: the frame is an entry its writer wrote, for the record right
// behind the last one listed, so the copy is still the writer's state; the entry costs only what
// it lists, beside the copy's own table and another analysis's.
TEST_F(KvfWriterStates, ADamagedLastEntryBeforeTheNextSpectrumsRecordsIsTheWritersState) {
    const RecordedStates run = RecordWriter(Root() / "writing", FourSpectra());
    // The last state in which the index lists spectra 1 to 3 alone while analysis.kvf holds more.
    std::size_t first = 0;
    while (run.held.at(first) < 3) ++first;
    std::size_t within = 0;
    for (std::size_t i = first; i < run.states.size() && run.held[i] == 3; ++i) {
        if (run.states[i].at("analysis.kvf_idx") == run.states[first].at("analysis.kvf_idx") &&
            run.states[i].at("analysis.kvf").size() > run.states[first].at("analysis.kvf").size())
            within = i;
    }
    ASSERT_NE(within, 0u);
    struct Case {
        const char* name;
        std::size_t at;  ///< the byte of the last frame
        bool foreignTable;
    };
    const std::vector<Case> cases = {
        {"crc-bit", 44, false}, {"start-type-bit", 6, false}, {"crc-bit-foreign-table", 44, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvfFolderState state = run.states.at(within);
        std::vector<uint8_t>& index = state.at("analysis.kvf_idx");
        index[index.size() - 48 + c.at] ^= 0x01;
        if (c.foreignTable) state["analysis.kvf_xtr"] = ForeignTable(AcquiredCopy(RepeatedSmallAnalysis(4)));
        const fs::path folder = Root() / (std::string(c.name) + ".d");
        WriteKvfFolderState(state, folder);
        const ProgramRun converted = Run({"convert", folder.string()});
        EXPECT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_NE(converted.err.find("one entry skipped"), std::string::npos) << converted.err;
        EXPECT_NE(converted.err.find(Held(3) + "; spectrum 4 is not written yet"), std::string::npos)
            << converted.err;
        for (const char* word : {"cut short", "cannot be known", "lost"})
            EXPECT_EQ(converted.err.find(word), std::string::npos) << converted.err;
    }
}

// A copy taken behind the writer's last spectrum that loses spectra 3 and 4 whole: each export
// counts those the analysis's lists give data of the kind exported (spectrum 3 holds a profile
// only, spectrum 4 lines only): its own analysis.kvf_xtr rows, or beside another analysis's table
// the index entries, read to the index's end. Spectrum 3 lost alone in its place, by its condition
// entry, counts in the profile export only.
TEST_F(KvfWriterStates, ASpectrumLostWholeCountsInTheExportsOfItsKinds) {
    const KvfFolderState behind = BehindLastSpectrum(RecordWriter(Root() / "writing", FourSpectra()));
    const std::vector<uint8_t>& index = behind.at("analysis.kvf_idx");
    const auto word = [&](std::size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, index.data() + at, sizeof value);
        return value;
    };
    // The index entry of a spectrum's condition.
    const auto conditionFrame = [&](uint32_t number) {
        for (std::size_t at = 0; at + 48 <= index.size(); ++at) {
            if (word(at) == 12 && word(at + 4) == 0xbfa05001u && word(at + 8) == 0x30 &&
                (word(at + 12) & 0xffffu) == 0x2002 && word(at + 20) == number)
                return at;
        }
        return std::size_t{0};
    };
    const std::size_t frame = conditionFrame(3);
    const std::size_t fourth = conditionFrame(4);
    ASSERT_NE(frame, 0u);
    ASSERT_NE(fourth, 0u);
    const uint32_t condition = word(frame + 12 + 16);
    struct Case {
        const char* name;
        std::function<void(KvfFolderState&)> damage;
        std::string lost;
        std::string lineCount;  ///< the closing count line of the line export; empty: none
        std::string profileCount;
    };
    const std::string bothLost = "2 of 4 spectra lost: spectra 3 to 4";
    // The total leaves out the spectrum lost that holds no data of the kind exported.
    const auto writtenOf = [](const std::string& kind) {
        return "warning: 2 of 3 spectra written (of the 4 spectra listed, 1 holds no " + kind + " data)\n";
    };
    const std::vector<Case> cases = {
        {"entry-bits",
         [&](KvfFolderState& s) {
             s.at("analysis.kvf_idx")[frame + 12 + 16] ^= 0x01;
             s.at("analysis.kvf_idx")[fourth + 12 + 16] ^= 0x01;
         },
         bothLost, writtenOf("line"), writtenOf("profile")},
        {"foreign-table-cut-in-condition",
         [&](KvfFolderState& s) {
             s["analysis.kvf_xtr"] = ForeignTable(AcquiredCopy(RepeatedSmallAnalysis(4)));
             s.at("analysis.kvf").resize(condition + 20);
         },
         bothLost, writtenOf("line"), writtenOf("profile")},
        {"entry-bit-of-spectrum-3",
         [&](KvfFolderState& s) { s.at("analysis.kvf_idx")[frame + 12 + 16] ^= 0x01; },
         "1 of 4 spectra lost: spectrum 3", "", "warning: 2 of 3 spectra written\n"},
    };
    for (const Case& c : cases) {
        KvfFolderState state = behind;
        c.damage(state);
        const fs::path folder = Root() / (std::string(c.name) + ".d");
        WriteKvfFolderState(state, folder);
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"-f", "mzXML"}, std::vector<std::string>{"-f", "CSV", "--profile"}}) {
            std::vector<std::string> args = {"convert"};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(folder.string());
            const ProgramRun converted = Run(args);
            SCOPED_TRACE(std::string(c.name) + " " + options.back());
            EXPECT_EQ(converted.exitCode, 0) << converted.err;
            EXPECT_NE(converted.err.find(c.lost), std::string::npos) << converted.err;
            const std::string& count = options.back() == "--profile" ? c.profileCount : c.lineCount;
            if (count.empty())
                EXPECT_EQ(converted.err.find("spectra written"), std::string::npos) << converted.err;
            else
                EXPECT_NE(converted.err.find(count), std::string::npos) << converted.err;
        }
    }
}

// Beside another analysis's table, the index entry of the last spectrum's condition damaged while
// its line entry behind it reads: the line entry names spectrum 4, which is lost and counted, not
// taken for one not written yet.
TEST_F(KvfWriterStates, ALastSpectrumNamedByItsDataEntryIsCountedLost) {
    KvfFolderState state = BehindLastSpectrum(RecordWriter(Root() / "writing", FourSpectra()));
    state["analysis.kvf_xtr"] = ForeignTable(AcquiredCopy(RepeatedSmallAnalysis(4)));
    std::vector<uint8_t>& index = state.at("analysis.kvf_idx");
    std::size_t frame = 0;  // the index entry of spectrum 4's condition
    for (std::size_t at = 0; at + 48 <= index.size() && frame == 0; ++at) {
        uint32_t words[6] = {};
        std::memcpy(words, index.data() + at, sizeof words);
        if (words[0] == 12 && words[1] == 0xbfa05001u && words[2] == 0x30 && (words[3] & 0xffffu) == 0x2002 &&
            words[5] == 4)
            frame = at;
    }
    ASSERT_NE(frame, 0u);
    index[frame + 12] ^= 0x01;  // its type word: the CRC no longer holds
    const fs::path folder = Root() / "named.d";
    WriteKvfFolderState(state, folder);
    const ProgramRun converted = Run({"convert", folder.string()});
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_NE(converted.err.find("1 of 4 spectra lost: spectrum 4"), std::string::npos) << converted.err;
    EXPECT_NE(converted.err.find(
                  "warning: 2 of 3 spectra written (of the 4 spectra listed, 1 holds no line data)\n"),
              std::string::npos)
        << converted.err;
}

// A copy taken behind the writer's second spectrum, the first with a profile only, the second with
// lines only: its profile export writes the first spectrum as the finished analysis writes it,
// told as being acquired, in mzXML and CSV.
TEST_F(KvfWriterStates, AProfileOfTheFirstSpectrumAloneIsExported) {
    const std::vector<WrittenKvfSpectrum> spectra = {
        {1.0, {}, std::vector<float>{1.0f, 2.0f, 3.0f}, std::nullopt},
        {2.0,
         {105.0},
         std::nullopt,
         std::make_pair(std::vector<double>{30.0, 40.0}, std::vector<double>{5.0, 33.0})}};
    const RecordedStates run = RecordWriter(Root() / "writing", spectra);
    const fs::path finished = Root() / "finished.d";
    const fs::path copy = Root() / "copy.d";
    WriteKvfFolderState(run.states.back(), finished);
    WriteKvfFolderState(BehindLastSpectrum(run), copy);
    for (const fs::path& folder : {finished, copy}) {
        const ProgramRun mzxml = Run({"convert", "--profile", folder.string()});
        ASSERT_EQ(mzxml.exitCode, 0) << mzxml.err;
        const ProgramRun csv = Run({"convert", "-f", "CSV", "--profile", folder.string()});
        ASSERT_EQ(csv.exitCode, 0) << csv.err;
        // The copy is told as being acquired, and nothing else is said.
        for (const ProgramRun& converted : {mzxml, csv}) {
            if (folder == finished) {
                EXPECT_EQ(converted.err, "");
                continue;
            }
            EXPECT_NE(converted.err.find(Held(2)), std::string::npos) << converted.err;
            EXPECT_EQ(std::count(converted.err.begin(), converted.err.end(), '\n'), 1) << converted.err;
        }
    }
    const MzXmlDocument whole =
        ReadCheckedMzXml(finished / "Sample.mzXML", Sha1Hex(ReadBytes(finished / "analysis.kvf")));
    const MzXmlDocument written =
        ReadCheckedMzXml(copy / "Sample.mzXML", Sha1Hex(ReadBytes(copy / "analysis.kvf")));
    ASSERT_EQ(written.scans.size(), 1u);
    ASSERT_EQ(whole.scans.size(), 1u);
    EXPECT_EQ(written.scans[0].num, 1);
    EXPECT_EQ(written.scans[0].attributes, whole.scans[0].attributes);
    EXPECT_EQ(written.scans[0].peaks, whole.scans[0].peaks);
    EXPECT_EQ(CsvFiles(copy), CsvFiles(finished));
    EXPECT_EQ(CsvFiles(copy).size(), 2u);
}

// Writes, for damage sweeps run by hand, the copy the project's KVF writer leaves behind its last
// spectrum (its side files not closed, analysis.kvf not finished), the same beside the
// analysis.kvf_xtr of another analysis, and the finished analysis whose writer has not closed its
// side files yet. Disabled: run it with LMV_SWEEP_FIXTURES naming the folder to write into.
TEST_F(KvfWriterStates, DISABLED_WritesSweepFixtures) {
    const char* target = std::getenv("LMV_SWEEP_FIXTURES");
    if (target == nullptr || *target == '\0') GTEST_SKIP() << "LMV_SWEEP_FIXTURES names no folder";
    const fs::path root(target);
    const RecordedStates run = RecordWriter(Root() / "writing", FourSpectra());
    std::size_t acquiring = 0;
    while (acquiring + 1 < run.states.size() && run.held[acquiring + 1] < 4) ++acquiring;
    ++acquiring;  // the state in which the writer has taken the last spectrum whole
    const auto write = [&](const std::string& name, const KvfFolderState& state) {
        fs::remove_all(root / name);
        WriteKvfFolderState(state, root / name);
    };
    write("kvf-writer-acquiring.d", run.states.at(acquiring));
    KvfFolderState foreign = run.states.at(acquiring);
    foreign["analysis.kvf_xtr"] = ForeignTable(AcquiredCopy(RepeatedSmallAnalysis(4)));
    write("kvf-writer-acquiring-foreign-xtr.d", foreign);
    // Finished, both side files still open: the state before the table's file-end record.
    write("kvf-writer-finished-open.d", run.states.at(run.states.size() - 3));
    // Built copies behind their last spectrum, side files not closed: 25 and 250 spectra beside
    // their own table, beside another analysis's table, and without one.
    for (const uint32_t count : {25u, 250u}) {
        KvfAnalysisDescription d = AcquiredCopy(RepeatedSmallAnalysis(count));
        d.instrumentIdentifier = "Instrument";
        d.analysisConditionValue = 1;
        d.indexFileEnd = false;
        d.tableFileEnd = false;
        const KvfAnalysisImage image = BuildKvfAnalysis(d);
        const std::string name = "kvf-acquiring-" + std::to_string(count);
        const auto place = [&](const KvfAnalysisImage& copy, const std::string& leaf) {
            fs::remove_all(root / leaf);
            fs::create_directories(root / leaf);
            WriteKvfAnalysis(copy, root / leaf);
        };
        place(image, name + ".d");
        KvfAnalysisImage beside = image;
        beside.table = ForeignTable(d);
        place(beside, name + "-foreign-xtr.d");
        // The conditions without the kinds of data written.
        d.conditionDataKinds = false;
        KvfAnalysisImage withoutKinds = BuildKvfAnalysis(d);
        withoutKinds.table = ForeignTable(d);
        place(withoutKinds, name + "-foreign-xtr-no-kinds.d");
        KvfAnalysisImage without = image;
        without.table.clear();
        place(without, name + "-no-xtr.d");
    }
    // 25 spectra in cycles of an MS1 with a profile and lines and four MS2 with lines only, behind
    // the last spectrum, side files not closed: beside its own table, another analysis's table
    // (its conditions with and without the kinds of data written), and without one.
    {
        KvfAnalysisDescription d = AcquiredCopy(CycledAnalysis(25));
        for (KvfSpectrumDescription& spectrum : d.spectra)
            if (spectrum.msLevel > 1) spectrum.profile.reset();
        d.instrumentIdentifier = "Instrument";
        d.analysisConditionValue = 1;
        d.indexFileEnd = false;
        d.tableFileEnd = false;
        const auto place = [&](KvfAnalysisImage copy, const std::string& leaf, bool otherTable,
                               bool noTable) {
            if (otherTable) copy.table = ForeignTable(d);
            if (noTable) copy.table.clear();
            fs::remove_all(root / leaf);
            fs::create_directories(root / leaf);
            WriteKvfAnalysis(copy, root / leaf);
        };
        const KvfAnalysisImage image = BuildKvfAnalysis(d);
        place(image, "kvf-acquiring-cycles-25.d", false, false);
        place(image, "kvf-acquiring-cycles-25-foreign-xtr.d", true, false);
        place(image, "kvf-acquiring-cycles-25-no-xtr.d", false, true);
        d.conditionDataKinds = false;
        place(BuildKvfAnalysis(d), "kvf-acquiring-cycles-25-foreign-xtr-no-kinds.d", true, false);
    }
}

// Writes, for the oracle of spectra of mixed kinds run by hand, every state the project's KVF
// writer leaves while it writes analyses whose spectra hold a profile only or lines only, after
// each write and while one is under way, with the finished analysis of the spectra each holds:
//   <root>/<list>/state-<i>-held-<k>.d, under-<i>-<j>-held-<k>.d, first-<k>.d
// (k spectra taken whole), and <root>/<list>/kinds: a line per spectrum, "P" for a profile, "L" for
// lines, "PL" for both. Disabled: run it with LMV_WRITER_STATES naming the folder to write into.
TEST_F(KvfWriterStates, DISABLED_WritesMixedKindStates) {
    const char* target = std::getenv("LMV_WRITER_STATES");
    if (target == nullptr || *target == '\0') GTEST_SKIP() << "LMV_WRITER_STATES names no folder";
    const fs::path root(target);
    const std::vector<float> profile{1.0f, 2.0f, 3.0f};
    const std::pair<std::vector<double>, std::vector<double>> ms2Lines{{30.0, 40.0}, {5.0, 33.0}};
    const std::vector<std::pair<std::string, std::vector<WrittenKvfSpectrum>>> lists = {
        {"four-spectra", FourSpectra()},
        {"profile-then-lines", {{1.0, {}, profile, std::nullopt}, {2.0, {105.0}, std::nullopt, ms2Lines}}},
        {"ms1-profile-msn-lines",
         {{1.0, {}, profile, std::nullopt},
          {2.0, {105.0}, std::nullopt, ms2Lines},
          {3.0, {105.0, 115.0}, std::nullopt, ms2Lines},
          {4.0, {110.0}, profile, ms2Lines},
          {5.0, {110.0, 120.0}, profile, ms2Lines},
          {6.0, {}, profile, std::nullopt}}},
        {"ms1-profile-only-cycles", KvfMs1ProfileOnlyCycles()},
        {"ms3-of-line-only-ms2", KvfMs3OfLineOnlyMs2()},
    };
    for (const auto& [name, spectra] : lists) {
        const fs::path folder = root / name;
        fs::remove_all(folder);
        const RecordedStates run = RecordWriter(Root() / name, spectra);
        for (std::size_t i = 0; i < run.states.size(); ++i) {
            const std::string held = "-held-" + std::to_string(run.held[i]) + ".d";
            WriteKvfFolderState(run.states[i], folder / ("state-" + std::to_string(i) + held));
            if (i == 0) continue;
            std::size_t added = 0;
            for (const auto& [file, bytes] : run.states[i]) {
                const auto was = run.states[i - 1].find(file);
                added =
                    std::max(added, bytes.size() - (was == run.states[i - 1].end() ? 0 : was->second.size()));
            }
            const std::vector<KvfFolderState> underWay =
                WritesInProgress(run.states[i - 1], run.states[i], {1, 11, 13, added / 2, added - 1});
            for (std::size_t j = 0; j < underWay.size(); ++j) {
                WriteKvfFolderState(
                    underWay[j], folder / ("under-" + std::to_string(i) + "-" + std::to_string(j) + "-held-" +
                                           std::to_string(run.held[i - 1]) + ".d"));
            }
        }
        std::ofstream kinds(folder / "kinds");
        for (const WrittenKvfSpectrum& spectrum : spectra)
            kinds << (spectrum.profile ? "P" : "") << (spectrum.lines ? "L" : "") << "\n";
        for (std::size_t k = 1; k <= spectra.size(); ++k) {
            WriteWithKvfWriter(
                folder / ("first-" + std::to_string(k) + ".d"),
                std::vector<WrittenKvfSpectrum>(spectra.begin(), spectra.begin() + static_cast<long>(k)));
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace lumivane
