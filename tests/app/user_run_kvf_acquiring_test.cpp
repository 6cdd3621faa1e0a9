// A KVF analysis copied while its writer writes it: every state the project's KVF writer leaves
// the analysis folder in, after each of its writes and while one is under way, converts with every
// spectrum the copy holds written under its own number, told once as still being acquired, with
// nothing lost and no total claimed.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_platform_hooks.h"
#include "backends/kvf/frontend/kvf_read_acq_data.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omradef/read_interfaces.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/app/user_run_support.h"
#include "tests/support/kvf_writer_states.h"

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

std::string Held(std::size_t n) {
    return "the analysis is still being acquired and holds " + std::to_string(n) +
           (n == 1 ? " spectrum so far" : " spectra so far");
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

// The copy after each write, converted: to mzXML (line spectra) and to CSV (profile spectra). The
// spectra it holds are written as the finished analysis writes them, each under its own number.
TEST_F(KvfWriterStates, EveryCopyConvertsTheSpectraItHoldsUnderTheirOwnNumbers) {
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
    for (std::size_t i = 0; i + 1 < run.states.size(); ++i) {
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
        const std::size_t told = mzxml.err.find(Held(held));
        EXPECT_NE(told, std::string::npos) << mzxml.err;
        EXPECT_EQ(mzxml.err.find("being acquired", told + Held(held).size()), std::string::npos) << mzxml.err;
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
            ASSERT_EQ(told.size(), 1u) << (told.empty() ? std::string() : told[0]);
            EXPECT_NE(told[0].find(Held(held)), std::string::npos) << told[0];
        }
    }
    EXPECT_GT(caught, 150u);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
