// The user-run rows of the numbers and the nesting the writers give: a profile mzXML of the
// bundled sample nests no MS1 scan in another; a spectrum that writes nothing in an export (no
// data of the exported kind) still ends the scans before it, and a scan whose parent writes
// nothing stands at the top level; a spectrum lost whole moves no other spectrum's number in any
// format.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/app/klo_test_analyses.h"
#include "tests/app/kvf_conversion_support.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/app/user_run_support.h"
#include "tests/support/kvf_analysis_builder.h"
#include "tests/support/msn_cycle_analyses.h"
#include "tests/support/validators.h"

namespace lumivane {
namespace test {
namespace {

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The line-data block of spectrum `number` in session 1.
TarnexBlockInfo LineBlockOf(const TarnexImage& image, uint32_t number) {
    for (const TarnexBlockInfo& block : image.sessions.at(0).blocks) {
        const auto word = [&](uint32_t at) {
            uint32_t value = 0;
            for (int i = 3; i >= 0; --i) value = value << 8 | image.bytes.at(block.offset + at + i);
            return value;
        };
        if (word(12) == kKloAnalysisData && word(36) == number && word(40) == 2000) return block;
    }
    throw std::runtime_error("no line-data block");
}

/// An MS(n) history of KloMsnAnalysis: its precursor lists and the nesting (num, num of the
/// enclosing scan or 0) every scan must have.
struct MsnShape {
    const char* name;
    std::vector<std::vector<float>> precursors;
    std::vector<std::pair<int, int>> nesting;
};

/// Each scan's num and MS level, in the order written.
std::vector<std::pair<int, int>> ScanLevels(const std::string& text) {
    std::vector<std::pair<int, int>> levels;
    static const std::regex tag(R"re(<scan num="(\d+)"[^>]* msLevel="(\d+)")re");
    for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it)
        levels.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return levels;
}

/// The precursor intensity of spectrum `child` of a KloMsnAnalysis nested in `parent` (0: none):
/// the parent's line nearest to the child's precursor.
std::string ExpectedIntensity(const MsnShape& shape, int child, int parent) {
    if (parent == 0) return "-1.0";
    const float precursor = shape.precursors.at(static_cast<std::size_t>(child - 1)).back();
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", precursor < 450.0f ? 10.0 * parent : 100.0 * parent + 0.25);
    return text;
}

// Every MS(n) history shape, undamaged, in line and profile exports: nothing said, each scan nested
// in its own parent's scan (a first history that spans the analysis stands side by side), its
// precursor intensity that parent's line, and the document valid.
TEST_F(UserFaults, MsnHistoriesNestEachScanInItsOwnParent) {
    const std::vector<MsnShape> shapes = {
        {"MS1, MS2, MS3", {{}, {445.12f}, {445.12f, 600.0f}}, {{1, 0}, {2, 0}, {3, 0}}},
        {"MS1, MS2, MS3, MS1", {{}, {445.12f}, {445.12f, 600.0f}, {}}, {{1, 0}, {2, 1}, {3, 2}, {4, 0}}},
        {"MS1, two MS2, an MS3 of the second, MS1",
         {{}, {445.12f}, {500.0f}, {500.0f, 600.0f}, {}},
         {{1, 0}, {2, 1}, {3, 1}, {4, 3}, {5, 0}}},
        {"two cycles of MS1 and two MS2",
         {{}, {445.12f}, {500.0f}, {}, {445.12f}, {500.0f}},
         {{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 4}, {6, 4}}},
        {"MS1, MS2, MS3, MS2, MS3, MS1",
         {{}, {445.12f}, {445.12f, 600.0f}, {500.0f}, {500.0f, 600.0f}, {}},
         {{1, 0}, {2, 1}, {3, 2}, {4, 1}, {5, 4}, {6, 0}}},
    };
    const bool validate = ValidatorsAvailable({kXmllint, kMzXmlSchema});
    for (const MsnShape& shape : shapes) {
        for (const char* mode : {"--line", "--profile"}) {
            SCOPED_TRACE(std::string(shape.name) + " " + mode);
            const fs::path folder = Root() / "msn.d";
            fs::remove_all(folder);
            WriteKloAnalysis(BuildKloAnalysis(KloMsnAnalysis(shape.precursors)), folder);
            const ProgramRun run = Run({"convert", mode, "-f", "mzXML", folder.string()});
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.err, "");
            const std::string text = ReadText(folder / "Sample.mzXML");
            EXPECT_EQ(MzXmlScanNesting(text), shape.nesting);
            std::map<int, std::string> intensities;
            for (const auto& [num, parent] : shape.nesting) {
                if (!shape.precursors.at(static_cast<std::size_t>(num - 1)).empty())
                    intensities[num] = ExpectedIntensity(shape, num, parent);
            }
            EXPECT_EQ(MzXmlPrecursorIntensities(text), intensities);
            if (validate) {
                EXPECT_TRUE(PassesMzXmlSchema(folder / "Sample.mzXML", Scratch()));
            }
        }
    }
}

// A valid analysis whose spectrum has no line-data block (an answer, not an error; the spectrum is
// named as skipped in a line export): the spectrum keeps its place in its MS(n) history, written
// or not. An MS1 without lines begins its history, so its MS2 scans are no scans of the MS1 before
// it: they stand at the top level with -1.0, while every other history nests as it does when
// nothing is missing.
TEST_F(UserFaults, MsnHistoryKeepsTheSpectrumWithoutLineData) {
    struct Row {
        MsnShape shape;
        std::vector<std::size_t> withoutLines;  ///< 1-based
    };
    const std::vector<std::vector<float>> threeCycles = {{}, {445.12f}, {500.0f}, {520.0f}, {560.0f},
                                                         {}, {445.12f}, {500.0f}, {520.0f}, {560.0f},
                                                         {}, {445.12f}, {500.0f}, {520.0f}, {560.0f}};
    const std::vector<Row> rows = {
        {{"three cycles of an MS1 and four MS2, the third MS1 without lines",
          threeCycles,
          {{1, 0},
           {2, 1},
           {3, 1},
           {4, 1},
           {5, 1},
           {6, 0},
           {7, 6},
           {8, 6},
           {9, 6},
           {10, 6},
           {12, 0},
           {13, 0},
           {14, 0},
           {15, 0}}},
         {11}},
        {{"two cycles of an MS1 and four MS2, the second MS1 without lines",
          std::vector<std::vector<float>>(threeCycles.begin(), threeCycles.begin() + 10),
          {{1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {7, 0}, {8, 0}, {9, 0}, {10, 0}}},
         {6}},
        {{"an MS1, two MS2, an MS3 of the second, the closing MS1 without lines",
          {{}, {445.12f}, {500.0f}, {500.0f, 600.0f}, {}},
          {{1, 0}, {2, 1}, {3, 1}, {4, 3}}},
         {5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape.name);
        KloAnalysisDescription description = KloMsnAnalysis(row.shape.precursors);
        for (const std::size_t number : row.withoutLines)
            description.spectra.at(number - 1).blocks.linePayload.reset();
        const fs::path folder = Root() / "msn-without-lines.d";
        fs::remove_all(folder);
        WriteKloAnalysis(BuildKloAnalysis(description), folder);
        const ProgramRun run = Run({"convert", "-f", "mzXML", folder.string()});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err.find("lost"), std::string::npos) << run.err;
        const std::string text = ReadText(folder / "Sample.mzXML");
        EXPECT_EQ(MzXmlScanNesting(text), row.shape.nesting);
        std::map<int, std::string> intensities;
        for (const auto& [num, parent] : row.shape.nesting) {
            if (!row.shape.precursors.at(static_cast<std::size_t>(num - 1)).empty())
                intensities[num] = ExpectedIntensity(row.shape, num, parent);
        }
        EXPECT_EQ(MzXmlPrecursorIntensities(text), intensities);
    }
}

// `image` written as the analysis folder `folder`, in place of whatever stood there.
fs::path WriteKvfFolder(const KvfAnalysisImage& image, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteKvfAnalysis(image, folder);
    return folder;
}

/// num to the retention time in whole seconds of every scan of an mzXML document.
std::map<int, int> ScanSeconds(const std::string& text) {
    std::map<int, int> seconds;
    static const std::regex tag(R"re(<scan num="(\d+)"[^>]* retentionTime="PT(\d+)\.)re");
    for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it)
        seconds[std::stoi((*it)[1])] = std::stoi((*it)[2]);
    return seconds;
}

// MS1; MS2 a of 445.12; its MS3; MS2 b of 500; its MS3; MS1, valid files whose MS2 a is not
// written in a line export (no data at all, profile data only, no line block): the MS3 of a
// stands at the top level with -1.0 and goes first in its history, so that it closes no scan MS2
// b nests in: MS2 b nests in the MS1 with the MS1's line at 500, its MS3 in it.
TEST_F(UserFaults, ScanWhoseParentIsNotWrittenClosesNoOtherScan) {
    const std::vector<std::vector<float>> shape = {{},       {445.12f},        {445.12f, 600.0f},
                                                   {500.0f}, {500.0f, 600.0f}, {}};
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> write;
        /// The num of spectra 1, 3, 4, 5 and 6.
        std::vector<int> nums;
    };
    const std::vector<Row> rows = {
        {"KVF, MS2 a without any data",
         [&](const fs::path& folder) {
             KvfAnalysisDescription d = KvfMsnAnalysis(shape);
             d.spectra[1].profile.reset();
             d.spectra[1].lines.reset();
             WriteKvfAnalysis(BuildKvfAnalysis(d), folder);
         },
         {2, 1, 3, 4, 5}},
        // The two copies of MS2 a's precursor list disagree (its condition's m/z one bit off): by
        // either copy the MS3 of a has no parent written, and goes first.
        {"KVF, MS2 a without any data, its copies disagreeing",
         [&](const fs::path& folder) {
             KvfAnalysisDescription d = KvfMsnAnalysis(shape);
             d.spectra[1].profile.reset();
             d.spectra[1].lines.reset();
             KvfAnalysisImage image = BuildKvfAnalysis(d);
             const auto u32At = [&](uint64_t at) {
                 uint32_t value = 0;
                 std::memcpy(&value, image.analysis.data() + at, 4);
                 return value;
             };
             const uint64_t condition = image.spectra[1].condition;
             uint64_t at = condition + 40;
             while (image.analysis.at(at + 4) != 0x05) at += u32At(at);
             image.analysis.at(at + 16 + 2) ^= 0x02;  // 445.12 -> 445.12 + 2^-8
             WriteKvfAnalysis(image, folder);
         },
         {2, 1, 3, 4, 5}},
        {"KVF, MS2 a of profile data only",
         [&](const fs::path& folder) {
             KvfAnalysisDescription d = KvfMsnAnalysis(shape);
             d.spectra[1].lines.reset();
             WriteKvfAnalysis(BuildKvfAnalysis(d), folder);
         },
         {2, 1, 4, 5, 6}},
        {"KLO, MS2 a without a line block",
         [&](const fs::path& folder) {
             KloAnalysisDescription d = KloMsnAnalysis(shape);
             d.spectra[1].blocks.linePayload.reset();
             WriteKloAnalysis(BuildKloAnalysis(d), folder);
         },
         {2, 1, 4, 5, 6}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = Root() / "parent-not-written.d";
        fs::remove_all(folder);
        fs::create_directories(folder);
        row.write(folder);
        const ProgramRun run = Run({"convert", "-f", "mzXML", folder.string()});
        EXPECT_EQ(run.exitCode, 0);
        const std::string text = ReadText(folder / "Sample.mzXML");
        const int ms1 = row.nums[0], ms3a = row.nums[1], ms2b = row.nums[2], ms3b = row.nums[3],
                  last = row.nums[4];
        EXPECT_EQ(ScanSeconds(text),
                  (std::map<int, int>{{ms1, 1}, {ms3a, 3}, {ms2b, 4}, {ms3b, 5}, {last, 6}}));
        EXPECT_EQ(MzXmlScanNesting(text), (std::vector<std::pair<int, int>>{
                                              {ms3a, 0}, {ms1, 0}, {ms2b, ms1}, {ms3b, ms2b}, {last, 0}}));
        EXPECT_EQ(MzXmlPrecursorIntensities(text),
                  (std::map<int, std::string>{{ms3a, "-1.0"}, {ms2b, "100.25"}, {ms3b, "400.25"}}));
    }
}

// Cycles of the same shape (MS1; MS2 a holding no lines; MS3 of a; MS2 b; MS3 of b): the count
// falling at each MS2 b ends a history there, so the MS2 b of a cycle nests in the MS1 of the
// history before its own. The MS3 of a goes first in its own history in every cycle, and every
// other scan keeps the parent it has in its cycle.
TEST_F(UserFaults, EveryCycleMovesItsOwnScanWhoseParentIsNotWritten) {
    constexpr int kCycles = 4;
    for (const bool klo : {false, true}) {
        SCOPED_TRACE(klo ? "KLO, MS2 a without a line block" : "KVF, MS2 a without any data");
        const fs::path folder = Root() / (klo ? "cycles" : "cycles.d");
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (klo) {
            WriteKloAnalysis(BuildKloAnalysis(KloMsnCycles(5 * kCycles, true)), folder);
        } else {
            WriteKvfAnalysis(BuildKvfAnalysis(KvfMsnCycles(5 * kCycles, true)), folder);
        }
        const ProgramRun run =
            Run({"convert", "-f", "mzXML", "-o", (Root() / "cycles.mzXML").string(), folder.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string text = ReadText(Root() / "cycles.mzXML");
        // The MS2 a keeps its num, unwritten.
        const int perCycle = 5;
        std::map<int, int> seconds;
        std::vector<std::pair<int, int>> nesting;
        for (int c = 0; c < kCycles; ++c) {
            const int ms3a = perCycle * c + 1, ms1 = ms3a + 1, ms2b = perCycle * c + perCycle - 1,
                      ms3b = ms2b + 1;
            seconds.insert({{ms3a, 5 * c + 3}, {ms1, 5 * c + 1}, {ms2b, 5 * c + 4}, {ms3b, 5 * c + 5}});
            nesting.insert(nesting.end(), {{ms3a, 0}, {ms1, 0}, {ms2b, ms1}, {ms3b, ms2b}});
        }
        EXPECT_EQ(ScanSeconds(text), seconds);
        EXPECT_EQ(MzXmlScanNesting(text), nesting);
    }
}

// Two scans of one MS1's cycle whose parents are not written, the second in a history of its own
// (the count falls at each MS2): MS1; MS2 a not written; MS3 of a; MS2 b; MS3 of b; MS2 e not
// written; MS3 of e; MS2 g; MS3 of g; MS1. Each stands at the top level with -1.0 before the MS1, so
// that it closes no scan of the cycle: MS2 b and MS2 g nest in the MS1 with its line, each MS3 in
// its MS2. A profile export of a KLO analysis writes MS2 a and e from their profile blocks, and
// every scan nests in its parent. And a profile export whose MS2 a has lines but no profile: the
// MS3 of a moved out of its history before the MS1 keeps its parent's line.
TEST_F(UserFaults, EveryScanWhoseParentIsNotWrittenClosesNoScanOfItsCycle) {
    const std::vector<std::vector<float>> shape = {
        {},       {101.0f},          {101.0f, 104.0f}, {102.0f},        {102.0f, 108.5f},
        {103.0f}, {103.0f, 109.25f}, {104.0f},         {104.0f, 99.5f}, {}};
    const std::vector<std::vector<float>> later = {
        {}, {102.0f}, {102.0f, 60.0f}, {101.0f}, {101.0f, 50.0f}, {103.0f}, {103.0f, 70.0f}, {}};
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> write;
        bool profile;
        /// Per scan in document order: its num, the spectrum it holds, the num it nests in, and its
        /// precursor intensity ("" for an MS1).
        std::vector<std::tuple<int, int, int, std::string>> scans;
    };
    const auto kvf = [](const std::vector<std::vector<float>>& lists, std::vector<std::size_t> withoutData,
                        std::vector<std::size_t> linesOnly) {
        return [=](const fs::path& folder) {
            KvfAnalysisDescription d = KvfMsnAnalysis(lists);
            for (const std::size_t s : withoutData) {
                d.spectra.at(s - 1).profile.reset();
                d.spectra.at(s - 1).lines.reset();
            }
            for (const std::size_t s : linesOnly) d.spectra.at(s - 1).profile.reset();
            WriteKvfAnalysis(BuildKvfAnalysis(d), folder);
        };
    };
    const auto klo = [&](const fs::path& folder) {
        KloAnalysisDescription d = KloMsnAnalysis(shape);
        d.spectra.at(1).blocks.linePayload.reset();
        d.spectra.at(5).blocks.linePayload.reset();
        WriteKloAnalysis(BuildKloAnalysis(d), folder);
    };
    const std::vector<std::tuple<int, int, int, std::string>> kvfScans = {
        {1, 3, 0, "-1.0"}, {2, 7, 0, "-1.0"}, {3, 1, 0, ""},   {4, 4, 3, "10"},
        {5, 5, 4, "40"},   {6, 8, 3, "10"},   {7, 9, 6, "80"}, {8, 10, 0, ""}};
    const std::vector<Row> rows = {
        {"KVF, MS2 a and e without any data, line export", kvf(shape, {2, 6}, {}), false, kvfScans},
        {"KVF, MS2 a and e without any data, profile export", kvf(shape, {2, 6}, {}), true, kvfScans},
        {"KLO, MS2 a and e without a line block, line export",
         klo,
         false,
         {{1, 3, 0, "-1.0"},
          {2, 7, 0, "-1.0"},
          {3, 1, 0, ""},
          {5, 4, 3, "10"},
          {6, 5, 5, "40"},
          {8, 8, 3, "10"},
          {9, 9, 8, "80"},
          {10, 10, 0, ""}}},
        {"KLO, MS2 a and e without a line block, profile export",
         klo,
         true,
         {{1, 1, 0, ""},
          {2, 2, 1, "10"},
          {3, 3, 2, "-1.0"},
          {4, 4, 1, "10"},
          {5, 5, 4, "40"},
          {6, 6, 1, "10"},
          {7, 7, 6, "-1.0"},
          {8, 8, 1, "10"},
          {9, 9, 8, "80"},
          {10, 10, 0, ""}}},
        {"KVF, the second MS2 of lines only, profile export",
         kvf(later, {}, {4}),
         true,
         {{1, 5, 0, "40"},
          {2, 1, 0, ""},
          {3, 2, 2, "10"},
          {4, 3, 3, "20"},
          {6, 6, 2, "10"},
          {7, 7, 6, "60"},
          {8, 8, 0, ""}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = Root() / "cycle.d";
        fs::remove_all(folder);
        fs::create_directories(folder);
        row.write(folder);
        std::vector<std::string> args = {"convert", "-f", "mzXML", "-o", (Root() / "cycle.mzXML").string()};
        if (row.profile) args.push_back("--profile");
        args.push_back(folder.string());
        const ProgramRun run = Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string text = ReadText(Root() / "cycle.mzXML");
        std::map<int, int> seconds;
        std::vector<std::pair<int, int>> nesting;
        std::map<int, std::string> intensities;
        for (const auto& [num, spectrum, parent, intensity] : row.scans) {
            seconds[num] = spectrum;
            nesting.emplace_back(num, parent);
            if (!intensity.empty()) intensities[num] = intensity;
        }
        EXPECT_EQ(ScanSeconds(text), seconds);
        EXPECT_EQ(MzXmlScanNesting(text), nesting);
        EXPECT_EQ(MzXmlPrecursorIntensities(text), intensities);
    }
}

// A valid profile export: MS1; MS2 a of lines only; MS3 of a; MS2 b; MS1. The MS3 of a has no
// written parent, and the MS2 b nests in the MS1 before it, so the MS3 goes first in its history.
// Its precursor intensity is still its own parent's line at its precursor m/z, taken from MS2 a's
// line data as for every precursor; the MS2 b's is the MS1's.
TEST_F(UserFaults, AScanMovedFirstKeepsItsParentsLineInAProfileExport) {
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> write;
        std::map<int, std::string> intensities;
    };
    const std::vector<Row> rows = {
        {"KVF, written by this project's writer",
         [](const fs::path& folder) { WriteWithKvfWriter(folder, KvfMs3AfterLineOnlyMs2BeforeMs2()); },
         {{1, "33"}, {4, "70"}}},
        {"KLO, MS2 a without a profile block",
         [](const fs::path& folder) {
             KloAnalysisDescription d = KloMsnAnalysis({{}, {445.12f}, {445.12f, 600.0f}, {500.0f}, {}});
             d.spectra[1].blocks.profilePayload.reset();
             WriteKloAnalysis(BuildKloAnalysis(d), folder);
         },
         {{1, "200.25"}, {4, "100.25"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = Root() / "moved-first-profile.d";
        fs::remove_all(folder);
        fs::create_directories(folder);
        row.write(folder);
        const ProgramRun run = Run({"convert", "-f", "mzXML", "--profile", "-o",
                                    (Root() / "moved.mzXML").string(), folder.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string text = ReadText(Root() / "moved.mzXML");
        EXPECT_EQ(ScanSeconds(text), (std::map<int, int>{{1, 3}, {2, 1}, {4, 4}, {5, 5}}));
        EXPECT_EQ(MzXmlScanNesting(text), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {4, 2}, {5, 0}}));
        EXPECT_EQ(MzXmlPrecursorIntensities(text), row.intensities);
    }
}

// The same KVF analysis (MS2 a without any data), one spectrum's line record damaged so that its
// line data are lost: whether the MS3 of a goes first is decided on the analysis as listed, so
// every other spectrum keeps the num it has undamaged (MS3 a 1, MS1 2, MS2 b 3, MS3 b 4, MS1 5),
// and a scan whose parent is lost stands at the top level with -1.0.
TEST_F(UserFaults, ASpectrumLostToDamageMovesNoOrphanOfItsHistory) {
    const std::vector<std::vector<float>> shape = {{},       {445.12f},        {445.12f, 600.0f},
                                                   {500.0f}, {500.0f, 600.0f}, {}};
    struct Row {
        uint32_t lost;  ///< the 0-based spectrum whose line record is damaged
        std::vector<std::pair<int, int>> nesting;
        std::map<int, std::string> intensities;
    };
    const std::vector<Row> rows = {
        {0, {{1, 0}, {3, 0}, {4, 3}, {5, 0}}, {{1, "-1.0"}, {3, "-1.0"}, {4, "400.25"}}},
        {2, {{2, 0}, {3, 2}, {4, 3}, {5, 0}}, {{3, "100.25"}, {4, "400.25"}}},
        {3, {{1, 0}, {2, 0}, {4, 0}, {5, 0}}, {{1, "-1.0"}, {4, "-1.0"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("spectrum " + std::to_string(row.lost + 1));
        KvfAnalysisDescription d = KvfMsnAnalysis(shape);
        d.spectra[1].profile.reset();
        d.spectra[1].lines.reset();
        KvfAnalysisImage image = BuildKvfAnalysis(d);
        image.analysis.at(image.spectra.at(row.lost).line + 4) ^= 0x02;  // its type word
        const fs::path folder = WriteKvfFolder(image, Root() / "orphan-lost.d");
        const ProgramRun run = Run({"convert", "-f", "mzXML", folder.string()});
        const std::string text = ReadText(folder / "Sample.mzXML");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.err.find("4 of 5 spectra written"), std::string::npos) << run.err;
        EXPECT_EQ(MzXmlScanNesting(text), row.nesting);
        EXPECT_EQ(MzXmlPrecursorIntensities(text), row.intensities);
    }
}

// MS1; MS2 of 445.12; its MS3; MS2 of 500; its MS3; MS1 in KVF, one bit of the size of a
// condition's precursor list (the last record of the condition) so that it is left out: the list
// gives the spectrum's MS level, so the spectrum is lost, not written as an MS1 by the condition's
// missing list, and every other scan keeps its number, its nesting and its parent's intensity.
TEST_F(UserFaults, APrecursorListLeftOutLosesItsSpectrumAlone) {
    const std::vector<std::vector<float>> shape = {{},       {445.12f},        {445.12f, 600.0f},
                                                   {500.0f}, {500.0f, 600.0f}, {}};
    struct Row {
        uint32_t damaged;  ///< the 0-based spectrum whose precursor list is left out
        std::vector<std::pair<int, int>> nesting;
        std::map<int, std::string> intensities;
    };
    const std::vector<Row> rows = {
        {2, {{1, 0}, {2, 1}, {4, 1}, {5, 4}, {6, 0}}, {{2, "10"}, {4, "100.25"}, {5, "400.25"}}},
        {4, {{1, 0}, {2, 1}, {3, 2}, {4, 1}, {6, 0}}, {{2, "10"}, {3, "200.25"}, {4, "100.25"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("spectrum " + std::to_string(row.damaged + 1));
        KvfAnalysisImage image = BuildKvfAnalysis(KvfMsnAnalysis(shape));
        const uint64_t condition = image.spectra.at(row.damaged).condition;
        uint64_t list = condition + 40;
        const auto u32At = [&](uint64_t at) {
            uint32_t value = 0;
            std::memcpy(&value, image.analysis.data() + at, 4);
            return value;
        };
        while (image.analysis.at(list + 4) != 0x05) list += u32At(list);
        ASSERT_EQ(list + u32At(list), condition + u32At(condition)) << "the list is the condition's last";
        image.analysis.at(list) ^= 0x10;
        const fs::path folder = WriteKvfFolder(image, Root() / "precursor-list-left-out.d");
        const ProgramRun run = Run({"convert", "-f", "mzXML", folder.string()});
        const std::string text = ReadText(folder / "Sample.mzXML");
        EXPECT_EQ(run.exitCode, 0);
        std::ostringstream at;
        at << std::hex << list;
        EXPECT_NE(run.err.find("its precursor list at 0x" + at.str() +
                               " is left out, and with it its MS level; the spectrum is lost"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("5 of 6 spectra written"), std::string::npos) << run.err;
        EXPECT_EQ(MzXmlScanNesting(text), row.nesting);
        EXPECT_EQ(MzXmlPrecursorIntensities(text), row.intensities);
    }
}

// A KLO analysis read while its writer still writes its first cycle: the spectra the summaries
// list whose blocks are not there yet keep their places too, so the MS1 after the cycle ends its
// history and the cycle's MS2 scans nest in its MS1 with that spectrum's intensities.
TEST_F(UserFaults, MsnHistoryOfAnAnalysisStillBeingWritten) {
    const std::vector<std::vector<float>> precursors = {{}, {445.12f}, {500.0f}, {520.0f}, {560.0f},
                                                        {}, {445.12f}, {500.0f}, {520.0f}, {560.0f},
                                                        {}, {445.12f}, {500.0f}, {520.0f}, {560.0f}};
    const MsnShape shape{"behind spectrum 5", precursors, {{1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}};
    const TarnexImage image = BuildKloAnalysis(KloMsnAnalysis(precursors));
    // Each spectrum's line and profile blocks come last, in spectrum order.
    const fs::path folder =
        WriteKloWhileWritten(image, Root() / "klo-msn-open.d", image.sessions.at(0).blocks.size() - 2 * 10);
    const ProgramRun run = Run({"convert", "-f", "mzXML", folder.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.err.find("spectra 6-15 are not written yet"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("lost"), std::string::npos) << run.err;
    const std::string text = ReadText(folder / "Sample.mzXML");
    EXPECT_EQ(MzXmlScanNesting(text), shape.nesting);
    std::map<int, std::string> intensities;
    for (int num = 2; num <= 5; ++num) intensities[num] = ExpectedIntensity(shape, num, 1);
    EXPECT_EQ(MzXmlPrecursorIntensities(text), intensities);
}

// One bit of a spectrum's line block loses its line data: a scan still nests only in its own
// parent's scan, and takes its precursor intensity from that parent's lines; a scan whose parent is
// lost stands at the top level with -1.0, and every other keeps its number.
TEST_F(UserFaults, MsnHistoryAfterLostLineDataNestsOnlyInOwnParents) {
    struct Row {
        MsnShape shape;
        uint32_t lost;  ///< the spectrum whose line data are lost
        std::map<int, std::string> intensities;
    };
    const std::vector<Row> rows = {
        // The MS1 keeps its place: the history spans the analysis, as it does undamaged.
        {{"the MS1 of an MS2 and its MS3", {{}, {445.12f}, {445.12f, 600.0f}}, {{2, 0}, {3, 0}}},
         1,
         {{2, "-1.0"}, {3, "-1.0"}}},
        {{"the MS1 of an MS2 and an MS3 of no MS2", {{}, {445.12f}, {512.3f, 600.0f}}, {{2, 0}, {3, 0}}},
         1,
         {{2, "-1.0"}, {3, "-1.0"}}},
        {{"the second MS1 of two cycles", {{}, {445.12f}, {}, {445.12f}}, {{1, 0}, {2, 1}, {4, 0}}},
         3,
         {{2, "10"}, {4, "-1.0"}}},
        {{"the closing MS1", {{}, {445.12f}, {445.12f, 600.0f}, {}}, {{1, 0}, {2, 1}, {3, 2}}},
         4,
         {{2, "10"}, {3, "200.25"}}},
        {{"the second MS2 of an MS1, before its MS3",
          {{}, {445.12f}, {500.0f}, {500.0f, 600.0f}, {}},
          {{1, 0}, {2, 1}, {4, 0}, {5, 0}}},
         3,
         {{2, "10"}, {4, "-1.0"}}},
        {{"the MS2 of an MS3", {{}, {445.12f}, {445.12f, 600.0f}, {}}, {{1, 0}, {3, 0}, {4, 0}}},
         2,
         {{3, "-1.0"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape.name);
        TarnexImage image = BuildKloAnalysis(KloMsnAnalysis(row.shape.precursors));
        // Bit 0 of the offset of the block's item area.
        image.bytes.at(LineBlockOf(image, row.lost).offset + 48 + 8) ^= 0x01;
        const fs::path folder = Root() / "msn-lost.d";
        fs::remove_all(folder);
        WriteKloAnalysis(image, folder);
        const ProgramRun run = Run({"convert", "-f", "mzXML", folder.string()});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.err.find("the line data of spectrum " + std::to_string(row.lost) + " are lost"),
                  std::string::npos)
            << run.err;
        const std::size_t count = row.shape.precursors.size();
        EXPECT_NE(
            run.err.find(std::to_string(count - 1) + " of " + std::to_string(count) + " spectra written"),
            std::string::npos)
            << run.err;
        const std::string text = ReadText(folder / "Sample.mzXML");
        EXPECT_EQ(MzXmlScanNesting(text), row.shape.nesting);
        EXPECT_EQ(MzXmlPrecursorIntensities(text), row.intensities);
        // Every num holds the spectrum it holds undamaged.
        for (const auto& [num, level] : ScanLevels(text))
            EXPECT_EQ(static_cast<std::size_t>(level),
                      row.shape.precursors.at(static_cast<std::size_t>(num - 1)).size() + 1)
                << "scan " << num;
    }
}

// A spectrum the reader lists but loses whole, while the analysis's quick information still holds
// its row, keeps its place in its MS(n) history as one without data does: the spectra before it
// keep the nesting and the precursor intensities the whole analysis gives them, whatever loses it
// (analysis.kvf cut inside its records, an index read up to a damaged entry, an index or a spectrum
// table that lists fewer spectra than the quick information, a spectrum without data whose
// condition cannot be read).
TEST_F(UserFaults, ASpectrumLostWholeKeepsItsPlaceInItsHistory) {
    struct Row {
        const char* name;
        KvfAnalysisImage image;
        std::string lost;  ///< what the reader says of the spectra lost
        /// The closing count ("KIND" the kind exported), whose total leaves out the spectrum lost
        /// without data.
        std::string written;
        std::vector<std::pair<int, int>> nesting;
        std::map<int, std::string> intensities;
    };
    // MS1, MS2 of 500.25, MS3 without data, MS4, MS1; with both side files.
    KvfAnalysisDescription ms4 = Ms4HistoryAnalysis();
    ms4.withIndex = true;
    ms4.withTable = true;
    KvfAnalysisImage cut = BuildKvfAnalysis(ms4);
    cut.analysis.resize(cut.spectra.at(2).condition + 20);
    // 25 spectra in cycles of an MS1 and four MS2, copied while acquired: the index and its own
    // analysis.kvf_xtr list the spectra.
    KvfAnalysisDescription cycles = CycledAnalysis(25);
    cycles.withIndex = true;
    cycles.withTable = true;
    cycles.withSpectrumTable = false;
    cycles.withQuickInfoList = false;
    cycles.conditionDataKinds = true;
    KvfAnalysisImage stopped = BuildKvfAnalysis(cycles);
    const uint64_t profileEntry = KvfIndexFrameOf(stopped, 0x1001, 3);
    ASSERT_NE(profileEntry, 0u);
    // Two frames damaged one behind the other: the reading of the entries stops there.
    std::fill_n(stopped.index.begin() + static_cast<std::ptrdiff_t>(profileEntry), 0x30 + 12, 0);
    cycles.indexSpectra = std::vector<uint32_t>{0, 1};
    const KvfAnalysisImage shortIndex = BuildKvfAnalysis(cycles);
    // The finished analysis without side files, its spectrum table replaced by one of spectra 1
    // and 2.
    ms4.withIndex = false;
    ms4.withTable = false;
    KvfAnalysisImage shortTable = BuildKvfAnalysis(ms4);
    // The MS3 without data listed at offset 0 by the spectrum table: the MS4 stands at the top
    // level, as in the whole analysis, not in the MS2.
    KvfAnalysisImage noCondition = BuildKvfAnalysis(ms4);
    uint32_t conditionList = 0;  // the relative offset of the table's list of conditions
    std::memcpy(&conditionList, noCondition.analysis.data() + noCondition.spectrumTable + 8 + 8 + 4,
                sizeof conditionList);
    PatchU64(noCondition.analysis, noCondition.spectrumTable + conditionList + 12 * 2 + 4, 0);
    ms4.spectra.resize(2);
    const KvfAnalysisImage two = BuildKvfAnalysis(ms4);
    uint32_t tableSize = 0;
    std::memcpy(&tableSize, two.analysis.data() + two.spectrumTable, sizeof tableSize);
    PatchU64(shortTable.analysis, 28, shortTable.analysis.size());
    shortTable.analysis.insert(
        shortTable.analysis.end(), two.analysis.begin() + static_cast<std::ptrdiff_t>(two.spectrumTable),
        two.analysis.begin() + static_cast<std::ptrdiff_t>(two.spectrumTable + tableSize));
    const std::vector<std::pair<int, int>> ms2InMs1 = {{1, 0}, {2, 1}};
    const std::string fiveListed = "2 of 4 spectra written (of the 5 spectra listed, 1 holds no KIND data)";
    const std::vector<Row> rows = {
        {"analysis.kvf cut inside spectrum 3's condition",
         cut,
         "3 of 5 spectra lost: spectra 3 to 5",
         fiveListed,
         ms2InMs1,
         {{2, "70"}}},
        {"spectrum 3's profile entry and the start record behind it zeroed",
         stopped,
         "22 of 25 spectra lost: spectra 4 to 25",
         "2 of 25 spectra written",
         ms2InMs1,
         {{2, "1000"}}},
        {"an index of spectra 1 and 2",
         shortIndex,
         "spectra 3 to 25 are lost (23 of 25)",
         "2 of 25 spectra written",
         ms2InMs1,
         {{2, "1000"}}},
        {"a spectrum table of spectra 1 and 2",
         shortTable,
         "its spectrum table lists 2 spectra, its quick-information list 5: 3 of 5 spectra lost",
         fiveListed,
         ms2InMs1,
         {{2, "70"}}},
        {"the spectrum table's offset of the MS3's condition 0",
         noCondition,
         "",
         "",
         {{1, 0}, {2, 1}, {3, 0}, {4, 0}},
         {{2, "70"}, {3, "-1.0"}}},
    };
    for (const Row& row : rows) {
        for (const char* mode : {"--line", "--profile"}) {
            SCOPED_TRACE(std::string(row.name) + " " + mode);
            const fs::path folder = Root() / "lost-whole.d";
            fs::remove_all(folder);
            WriteKvf("lost-whole.d", row.image);
            const ProgramRun run = Run({"convert", mode, "-f", "mzXML", folder.string()});
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_NE(run.err.find(row.lost), std::string::npos) << run.err;
            std::string written = row.written;
            if (const std::size_t kind = written.find("KIND"); kind != std::string::npos)
                written.replace(kind, 4, mode == std::string("--line") ? "line" : "profile");
            EXPECT_EQ(run.err.find("spectra written") != std::string::npos, !written.empty()) << run.err;
            if (!written.empty()) {
                EXPECT_NE(run.err.find(written + "\n"), std::string::npos) << run.err;
            }
            const std::string text = ReadText(folder / "Sample.mzXML");
            EXPECT_EQ(MzXmlScanNesting(text), row.nesting);
            EXPECT_EQ(MzXmlPrecursorIntensities(text), row.intensities);
        }
    }
}

/// Where each summary item of the collection block of session 1 begins.
std::vector<uint32_t> SummaryItems(const TarnexImage& image) {
    const auto word = [&](uint32_t at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | image.bytes.at(at + static_cast<uint32_t>(i));
        return value;
    };
    for (const TarnexBlockInfo& block : image.sessions.at(0).blocks) {
        if (word(block.offset + 12) != kKloSummaryCollection) continue;
        std::vector<uint32_t> items;
        for (uint32_t at = block.offset + 52, i = 0; i < word(block.offset + 48); ++i, at += 4 + word(at))
            items.push_back(at + 4);
        return items;
    }
    throw std::runtime_error("no summary collection");
}

// One bit of a spectrum's summary item, in summaries that then fail their checksum: the spectrum
// is passed over (its MS level is not known, or the precursor list they give it is no list), and
// that changes nothing for the others. A history after it that reaches the end is the first one
// and spans the analysis; one before it does not, and nests; a written parent after it gives its
// child its lines. A list refused for a value keeps the MS level its length gives, where no other
// length fits the item: it cuts the history as in the whole file, and is no parent.
TEST_F(UserFaults, MsnHistoryAroundADamagedSummaryKeepsEveryNumber) {
    struct Row {
        const char* name;
        std::vector<std::vector<float>> shape;
        /// The item (0-based), the byte in it and the bit flipped.
        std::size_t item;
        uint32_t at;
        uint8_t bit;
        const char* told;
        std::vector<std::pair<int, int>> levels;
        std::vector<std::pair<int, int>> nesting;
        std::map<int, std::string> intensities;
        /// A second bit flipped: the item, the byte and the bit.
        std::optional<std::tuple<std::size_t, uint32_t, uint8_t>> also = std::nullopt;
    };
    const std::vector<std::vector<float>> ms3OfNoMs2 = {{}, {445.12f}, {512.3f, 600.0f}};
    const std::vector<std::vector<float>> cycle = {{}, {445.12f}, {445.12f, 600.0f}, {}};
    const std::vector<std::vector<float>> twoCycles = {{}, {445.12f}, {}, {445.12f}, {}};
    const std::vector<std::vector<float>> twoMs3Cycles = {{},       {455.12f},        {455.12f, 327.25f},
                                                          {301.5f}, {301.5f, 150.5f}, {}};
    const std::vector<Row> rows = {
        {"spectrum 1's number",
         ms3OfNoMs2,
         0,
         8,
         0x01,
         "block checksum does not match",
         {{2, 2}, {3, 3}},
         {{2, 0}, {3, 0}},
         {{2, "-1.0"}, {3, "-1.0"}}},
        // The precursor list's length 0 read as 16 takes the codes' length and three codes: a list
        // no m/z can be, refused as one that cannot be read.
        {"spectrum 1's precursor list length",
         ms3OfNoMs2,
         0,
         44,
         0x10,
         "which no m/z can be; spectrum 1 is not written",
         {{2, 2}, {3, 3}},
         {{2, 0}, {3, 0}},
         {{2, "-1.0"}, {3, "-1.0"}}},
        {"the closing MS1's number",
         cycle,
         3,
         8,
         0x10,
         "spectrum 4 skipped: its MS level is not known",
         {{1, 1}, {2, 2}, {3, 3}},
         {{1, 0}, {2, 1}, {3, 2}},
         {{2, "10"}, {3, "200.25"}}},
        {"the first MS1's number",
         cycle,
         0,
         8,
         0x10,
         "spectrum 1 skipped: its MS level is not known",
         {{2, 2}, {3, 3}, {4, 1}},
         {{2, 0}, {3, 2}, {4, 0}},
         {{2, "-1.0"}, {3, "200.25"}}},
        // The second MS1 passed over: the history of the first still does not span the analysis,
        // so its MS2 scans keep their nesting; those after the spectrum passed over may be its
        // own, so they nest in no scan and take no MS1's line.
        {"the second MS1's number",
         {{}, {445.12f}, {500.0f}, {}, {445.12f}, {500.0f}},
         3,
         8,
         0x10,
         "spectrum 4 skipped: its MS level is not known",
         {{1, 1}, {2, 2}, {3, 2}, {5, 2}, {6, 2}},
         {{1, 0}, {2, 1}, {3, 1}, {5, 0}, {6, 0}},
         {{2, "10"}, {3, "100.25"}, {5, "-1.0"}, {6, "-1.0"}}},
        // Two spectra passed over, the summaries naming one twice (spectrum 3 named 2, or 2 named
        // 3): one of those summaries is an MS1's, so the second may have been an MS1 spectrum
        // after the first, and the MS2 after them nests in no scan and takes no MS1's line.
        {"spectrum 3's number named 2",
         twoCycles,
         2,
         8,
         0x01,
         "spectrum 3 skipped: its MS level is not known",
         {{1, 1}, {4, 2}, {5, 1}},
         {{1, 0}, {4, 0}, {5, 0}},
         {{4, "-1.0"}}},
        {"spectrum 2's number named 3",
         twoCycles,
         1,
         8,
         0x01,
         "spectrum 2 skipped: its MS level is not known",
         {{1, 1}, {4, 2}, {5, 1}},
         {{1, 0}, {4, 0}, {5, 0}},
         {{4, "-1.0"}}},
        // Two spectra passed over in an MS3 cycle, the summaries naming one twice: each summary
        // that may be either one's is an MS2's or an MS3's, so neither began a cycle, and the MS2
        // after them nests in the MS1 with its line as in the whole file.
        {"an MS3 cycle's spectrum 2's number named 3",
         twoMs3Cycles,
         1,
         8,
         0x01,
         "spectrum 2 skipped: its MS level is not known",
         {{1, 1}, {4, 2}, {5, 3}, {6, 1}},
         {{1, 0}, {4, 1}, {5, 4}, {6, 0}},
         {{4, "10"}, {5, "40"}}},
        {"an MS3 cycle's spectrum 3's number named 2",
         twoMs3Cycles,
         2,
         8,
         0x01,
         "spectrum 3 skipped: its MS level is not known",
         {{1, 1}, {4, 2}, {5, 3}, {6, 1}},
         {{1, 0}, {4, 1}, {5, 4}, {6, 0}},
         {{4, "10"}, {5, "40"}}},
        // A summary that does not fit its layout may be either one's too, and gives no level.
        {"an MS3 cycle's spectrum 2's number named 3 and an MS3's summary not fitting",
         twoMs3Cycles,
         1,
         8,
         0x01,
         "summary 5 does not fit",
         {{1, 1}, {4, 2}, {6, 1}},
         {{1, 0}, {4, 0}, {6, 0}},
         {{4, "-1.0"}},
         std::make_tuple(std::size_t{4}, uint32_t{44}, uint8_t{0x01})},
        // A precursor list refused for its first value (455.12 read as 1.3e-36) is still read with
        // its length: spectrum 3 is an MS3 spectrum, not written. The MS2 after it ends the history
        // as in the whole file and nests in the MS1 with its line; its MS3 nests in it.
        {"an MS3's first precursor value",
         twoMs3Cycles,
         2,
         51,
         0x40,
         "which no m/z can be; spectrum 3 is not written",
         {{1, 1}, {2, 2}, {4, 2}, {5, 3}, {6, 1}},
         {{1, 0}, {2, 1}, {4, 1}, {5, 4}, {6, 0}},
         {{2, "100.25"}, {4, "10"}, {5, "40"}}},
        // The first MS2 refused for its value, with its length: the first of the run whose list
        // fits is the MS3's parent, and that one's list is not known, so the MS3 nests in no scan.
        {"the first of two MS2's precursor value",
         {{}, {445.12f}, {500.0f}, {500.0f, 600.0f}, {}},
         1,
         51,
         0x40,
         "which no m/z can be; spectrum 2 is not written",
         {{1, 1}, {3, 2}, {4, 3}, {5, 1}},
         {{1, 0}, {3, 1}, {4, 0}, {5, 0}},
         {{3, "100.25"}, {4, "-1.0"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KloAnalysisDescription d = KloMsnAnalysis(row.shape);
        // Four spectrum codes, so that an item whose precursor list takes them still fits its layout.
        const float codes[] = {0.0f, 0.0f, 1.0f, 0.0f};
        d.spectra.at(0).codeBytes.assign(reinterpret_cast<const uint8_t*>(codes),
                                         reinterpret_cast<const uint8_t*>(codes) + sizeof codes);
        TarnexImage image = BuildKloAnalysis(d);
        image.bytes.at(SummaryItems(image).at(row.item) + row.at) ^= row.bit;
        if (row.also) {
            const auto [item, at, bit] = *row.also;
            image.bytes.at(SummaryItems(image).at(item) + at) ^= bit;
        }
        const fs::path folder = Root() / "msn-summary.d";
        fs::remove_all(folder);
        WriteKloAnalysis(image, folder);
        const ProgramRun run = Run({"convert", "-f", "mzXML", folder.string()});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.err.find(row.told), std::string::npos) << run.err;
        const std::string text = ReadText(folder / "Sample.mzXML");
        EXPECT_EQ(ScanLevels(text), row.levels);
        EXPECT_EQ(MzXmlScanNesting(text), row.nesting);
        EXPECT_EQ(MzXmlPrecursorIntensities(text), row.intensities);
    }
}

TEST_F(UserFaults, ExportKeepsEverySpectrumsNumberAndNestsByMsLevel) {
    std::vector<FaultCase> rows;
    {
        // Two cycles of an MS1 spectrum and an MS2 spectrum without profile data: the two MS1
        // scans are siblings, the first closed before the second opens.
        FaultCase c;
        c.name = "the bundled sample to profile mzXML";
        c.options = {"--profile", "-f", "mzXML"};
        c.folder = Root() / "profile-mzxml.d";
        WriteSample(c.folder);
        c.exitCode = 0;
        c.notInErr = {"warning"};
        c.written = {"Sample.mzXML"};
        c.writtenHolds = {{"Sample.mzXML", "</peaks>\r\n</scan>\r\n<scan num=\"3\" "},
                          {"Sample.mzXML", "<msRun scanCount=\"2\">"}};
        rows.push_back(c);
    }
    // Analyses of this project's KVF writer whose spectra write nothing in one export: every entry
    // ends the scans its MS level ends, and a scan whose parent writes nothing stands at the top
    // level.
    const auto written = [&](const std::string& name, const std::vector<std::string>& options,
                             const std::vector<WrittenKvfSpectrum>& spectra,
                             const std::vector<std::string>& holds) {
        FaultCase c;
        c.name = name;
        c.options = options;
        c.folder = Root() / name;
        WriteWithKvfWriter(c.folder, spectra);
        c.exitCode = 0;
        c.notInErr = {"warning"};
        c.written = {"Sample.mzXML"};
        for (const std::string& text : holds) c.writtenHolds.push_back({"Sample.mzXML", text});
        return c;
    };
    rows.push_back(written(
        "line-ms1-profile-only.d", {"--line", "-f", "mzXML"}, KvfMs1ProfileOnlyCycles(),
        {"<msRun scanCount=\"5\">", "</peaks>\r\n<scan num=\"2\" ", "</peaks>\r\n</scan>\r\n<scan num=\"3\" ",
         "</peaks>\r\n</scan>\r\n</scan>\r\n<scan num=\"5\" ", "</peaks>\r\n</scan>\r\n<scan num=\"6\" ",
         "</peaks>\r\n</scan>\r\n</msRun>"}));
    // An MS3 spectrum of an MS2 spectrum with line data only, in a profile export: the MS3 scan
    // stands at the top level, scan 1 closed before it; its precursor intensity is its own
    // parent's, taken from that parent's line data as for every precursor (m/z 120: 33).
    rows.push_back(written("profile-ms3-of-line-only.d", {"--profile", "-f", "mzXML"}, KvfMs3OfLineOnlyMs2(),
                           {"<msRun scanCount=\"4\">", "</peaks>\r\n<scan num=\"2\" ",
                            "</peaks>\r\n</scan>\r\n</scan>\r\n<scan num=\"4\" ", "msLevel=\"3\"",
                            "<precursorMz precursorIntensity=\"33", "</peaks>\r\n</scan>\r\n<scan num=\"5\" ",
                            "</peaks>\r\n</scan>\r\n</msRun>"}));
    // Spectra without any data (data flags 0; their conditions and quick-information rows are in
    // the file) leave the document, not their histories: an MS3 is no scan of the MS1 whose MS2 has
    // no data, and the MS2 scans of an MS1 without data none of the MS1 before; both stand at the
    // top level with -1.0.
    const auto withoutData = [&](const std::string& name, const std::vector<std::size_t>& empty,
                                 const std::vector<std::string>& holds) {
        const KvfAnalysisDescription small = SmallAnalysis();
        KvfAnalysisDescription d = small;
        KvfSpectrumDescription ms3 = small.spectra[1];
        ms3.msLevel = 3;
        ms3.precursors = {500.25f, 505.0f};
        d.spectra =
            name == "line-ms2-without-data.d"
                ? std::vector<KvfSpectrumDescription>{small.spectra[0], small.spectra[1], ms3,
                                                      small.spectra[0]}
                : std::vector<KvfSpectrumDescription>{small.spectra[0], small.spectra[1], small.spectra[0],
                                                      small.spectra[1], small.spectra[2], small.spectra[0]};
        for (std::size_t s = 0; s < d.spectra.size(); ++s) d.spectra[s].retentionTicks = 12000 + 1000 * s;
        for (const std::size_t s : empty) {
            d.spectra[s].profile.reset();
            d.spectra[s].lines.reset();
        }
        FaultCase c;
        c.name = name;
        c.options = {"--line", "-f", "mzXML"};
        c.folder = WriteKvf(name, BuildKvfAnalysis(d));
        c.exitCode = 0;
        c.notInErr = {"warning"};
        c.written = {"Sample.mzXML"};
        for (const std::string& text : holds) c.writtenHolds.push_back({"Sample.mzXML", text});
        return c;
    };
    rows.push_back(
        withoutData("line-ms2-without-data.d", {1},
                    {"<msRun scanCount=\"3\">", "</peaks>\r\n</scan>\r\n<scan num=\"2\" ", "msLevel=\"3\"",
                     "<precursorMz precursorIntensity=\"-1.0\"", "</peaks>\r\n</scan>\r\n<scan num=\"3\" ",
                     "</peaks>\r\n</scan>\r\n</msRun>"}));
    rows.push_back(withoutData(
        "line-ms1-without-data.d", {2},
        {"<msRun scanCount=\"5\">", "</peaks>\r\n<scan num=\"2\" ", "<precursorMz precursorIntensity=\"70\"",
         "</peaks>\r\n</scan>\r\n</scan>\r\n<scan num=\"3\" ", "</peaks>\r\n</scan>\r\n<scan num=\"4\" ",
         "</peaks>\r\n</scan>\r\n<scan num=\"5\" ", "</peaks>\r\n</scan>\r\n</msRun>"}));
    {
        // KLO: spectrum 2 an MS1 without a profile block, spectrum 3 an MS2 of it with one.
        FaultCase c;
        c.name = "a KLO MS1 without profile data before an MS2 with some, profile mzXML";
        c.options = {"--profile", "-f", "mzXML"};
        c.folder = Root() / "klo-ms1-without-profile.d";
        WriteKloAnalysis(BuildKloAnalysis(KloMs1WithoutProfileBeforeMs2()), c.folder);
        c.exitCode = 0;
        c.notInErr = {"warning"};
        c.written = {"Sample.mzXML"};
        c.writtenHolds = {{"Sample.mzXML", "</peaks>\r\n</scan>\r\n<scan num=\"3\" "},
                          {"Sample.mzXML", "</peaks>\r\n</scan>\r\n</msRun>"}};
        rows.push_back(c);
    }
    // One bit of the first spectrum's calibration leaves it no m/z values, and so loses its line
    // data: every other spectrum keeps its own number.
    KvfAnalysisImage image = BuildKvfAnalysis(BundledSampleAnalysis());
    image.analysis.at(0x1b9) ^= 0x01;
    const auto lostFirst = [&](const std::string& name, const std::string& format, const std::string& output,
                               const std::vector<std::string>& holds) {
        FaultCase c;
        c.name = name;
        c.options = {"-f", format};
        c.folder = WriteKvf(name, image);
        c.exitCode = 0;
        c.err = {warning(c.folder, "3 of 4 spectra written")};
        c.written = {output};
        c.ontologies = format == "mzML";
        for (const std::string& text : holds) c.writtenHolds.push_back({output, text});
        return c;
    };
    rows.push_back(lostFirst("first-lost-mzml.d", "mzML", "Sample.mzML",
                             {"<spectrumList count=\"3\"", "<spectrum index=\"0\" id=\"scan=2\"",
                              "<spectrum index=\"1\" id=\"scan=3\"", "<spectrum index=\"2\" id=\"scan=4\""}));
    rows.push_back(lostFirst("first-lost-mzdata.d", "mzData", "Sample.mzData",
                             {"<spectrum id=\"2\">", "<spectrum id=\"3\">", "<spectrum id=\"4\">"}));
    rows.push_back(lostFirst("first-lost-mzxml.d", "mzXML", "Sample.mzXML",
                             {"<scan num=\"2\" ", "<scan num=\"3\" ", "<scan num=\"4\" "}));
    {
        // An analysis of 250 spectra written by this project's KVF writer, analysis.kvf cut at half
        // its length: the spectra before the cut have a file each; those counted as not written
        // have none.
        std::vector<WrittenKvfSpectrum> spectra;
        for (uint32_t s = 0; s < 250; ++s) {
            const std::vector<double> precursors =
                s % 5 == 0 ? std::vector<double>{} : std::vector<double>{105.0};
            spectra.push_back(
                {0.5 * (s + 1), precursors, std::vector<float>{1.0f, 2.0f, 3.0f},
                 std::make_pair(std::vector<double>{10.0, 20.0}, std::vector<double>{50.0, 70.0})});
        }
        FaultCase c;
        c.name = "analysis.kvf of 250 spectra cut at half its length, CSV";
        c.options = {"-f", "CSV"};
        c.folder = Root() / "kvf-cut-half-csv.d";
        WriteWithKvfWriter(c.folder, spectra);
        fs::resize_file(c.folder / "analysis.kvf", fs::file_size(c.folder / "analysis.kvf") / 2);
        c.exitCode = 0;
        c.err = {warning(c.folder, "spectrum 183 announces line data but has none; it is left out"),
                 warning(c.folder, "182 of 250 spectra written")};
        for (uint32_t s = 0; s < 182; ++s) {
            char name[64];
            std::snprintf(name, sizeof name, "Sample_%05u_%.2f.csv", s, 0.5 * (s + 1));
            c.written.insert(name);
        }
        rows.push_back(c);
    }
    for (const FaultCase& c : rows) CheckFault(c);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
