// Every written spectrum keeps its own number whatever is missing before it (lost whole to
// damage, left out, without data of the exported kind): mzXML num, mzML id, mzData id. The mzXML
// scan order of reordered MS(n) histories puts no spectrum under another's number, and a scan
// nests only in a scan of a lower MS level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/export_job.h"
#include "app/engine/output_utilities.h"
#include "tests/app_engine/engine_test_support.h"
#include "tests/support/validators.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;
using QORV::LMV::CExportJob;
using QORV::LMV::MZXMLException;

const char kPsiMs[] = "/usr/share/openms/CV/psi-ms.obo";
const char kUnits[] = "/usr/share/openms/CV/unit.obo";

/// A spectrum with profile and line data, m/z = 100 + index.
FakeSpectrumDescription Spectrum(std::optional<double> retentionTime, std::vector<double> precursors = {}) {
    FakeSpectrumDescription spectrum;
    spectrum.c0 = 100.0;
    spectrum.lineIndices = {0.0, 1.0};
    spectrum.lineIntensities = std::vector<double>{3.0, 4.0};
    spectrum.profile = std::vector<double>{1.0, 2.0, 1.0};
    spectrum.retentionTime = retentionTime;
    spectrum.precursors = std::move(precursors);
    spectrum.polarity = 0;
    return spectrum;
}

FakeSpectrumDescription Lost(std::vector<double> precursors = {}) {
    FakeSpectrumDescription spectrum = Spectrum(std::nullopt, std::move(precursors));
    spectrum.lost = true;
    return spectrum;
}

FakeSpectrumDescription LevelWithheld(FakeSpectrumDescription spectrum) {
    spectrum.precursorsWithheld = true;
    return spectrum;
}

FakeSpectrumDescription WithoutLines(FakeSpectrumDescription spectrum) {
    spectrum.lineIntensities.reset();
    return spectrum;
}

/// The spectrum with lines of intensity `first` and `second` at m/z c0 and c0 + 1.
FakeSpectrumDescription WithLines(FakeSpectrumDescription spectrum, double first, double second) {
    spectrum.lineIntensities = std::vector<double>{first, second};
    return spectrum;
}

/// The spectrum with neither profile nor line data: its data flags are 0.
FakeSpectrumDescription WithoutData(FakeSpectrumDescription spectrum) {
    spectrum.profile.reset();
    spectrum.lineIntensities.reset();
    return spectrum;
}

FakeSpectrumDescription TimeWithheld(std::vector<double> precursors) {
    FakeSpectrumDescription spectrum = Spectrum(std::nullopt, std::move(precursors));
    spectrum.retentionTimeWithheld = true;
    return spectrum;
}

/// The values of `attribute` of every `element` start tag of `text`, in order.
std::vector<std::string> AttributeValues(const std::string& text, const std::string& element,
                                         const std::string& attribute) {
    std::vector<std::string> values;
    const std::regex tag("<" + element + " [^>]*\\b" + attribute + "=\"([^\"]*)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it)
        values.push_back((*it)[1]);
    return values;
}

/// num to the retention time of every scan of an mzXML document ("" where it has none).
std::map<int, std::string> RetentionTimes(const std::string& text) {
    std::map<int, std::string> times;
    static const std::regex tag(R"re(<scan num="(\d+)"([^>]*)>)re");
    static const std::regex time(R"re( retentionTime="([^"]*)")re");
    for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it) {
        const std::string attributes = (*it)[2];
        std::smatch found;
        times[std::stoi((*it)[1])] = std::regex_search(attributes, found, time) ? found[1].str() : "";
    }
    return times;
}

class ExportNumbers : public EngineFixture {
protected:
    ExportNumbers() {
        const bool debian = fs::exists(kPsiMs) && fs::exists(kUnits);
        const std::string fixtures = LMV_TEST_OBO_DIR;
        const std::string ms = debian ? kPsiMs : fixtures + "/edge_cases.obo";
        const std::string uo = debian ? kUnits : fixtures + "/units.obo";
        CreateFile(Root() / "registry" / "HKEY_LOCAL_MACHINE.reg",
                   "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n"
                   "\"MS\"=\"" +
                       ms + "\"\r\n\"UO\"=\"" + uo + "\"\r\n");
        analysis.metaInfo = FakeMetaInfoDescription();
        analysis.quickInfo = FakeQuickInfoDescription();
    }

    void SetSpectra(std::vector<FakeSpectrumDescription> spectra) {
        analysis.quickInfo->dataFlags = DataFlagsOf(spectra);
        analysis.spectra = std::move(spectra);
    }

    /// Exports the analysis to `name` in format `format` (automation code) and returns the
    /// document; fails the test when the export fails.
    std::string Export(int32_t format, const std::string& name, bool profile = false) {
        FakeCatalogue::Add(AnalysisFile(), analysis);
        CExportJob job(AnalysisFile().string(), SettingsFor(format), log);
        job.SetSpectrumMode(profile);
        try {
            job.Export((Root() / name).string());
        } catch (const MZXMLException& e) {
            ADD_FAILURE() << "export failed: " << e.what();
            return std::string();
        }
        return ReadWholeFile(Root() / name);
    }

    FakeAnalysisDescription analysis;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
};

// A spectrum lost whole to damage keeps the numbers of the spectra after it in every format:
// mzML names each spectrum by its own number, while its index runs over the spectra written.
TEST_F(ExportNumbers, ASpectrumLostWholeMovesNoOtherNumber) {
    struct Case {
        const char* name;
        std::vector<FakeSpectrumDescription> spectra;
        std::vector<std::string> numbers;
    };
    const std::vector<Case> cases = {
        {"the first spectrum lost",
         {Lost(), Spectrum(2.0), Spectrum(3.0, {100.0}), Spectrum(4.0)},
         {"2", "3", "4"}},
        {"a spectrum in the middle lost",
         {Spectrum(1.0), Lost({100.0}), Spectrum(3.0), Spectrum(4.0, {101.0})},
         {"1", "3", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSpectra(c.spectra);
        const std::string mzMl = Export(2, "out.mzML");
        std::vector<std::string> ids;
        for (const std::string& number : c.numbers) ids.push_back("scan=" + number);
        EXPECT_EQ(AttributeValues(mzMl, "spectrum", "id"), ids);
        EXPECT_EQ(AttributeValues(mzMl, "spectrum", "index"), (std::vector<std::string>{"0", "1", "2"}));
        EXPECT_EQ(AttributeValues(mzMl, "spectrumList", "count"), (std::vector<std::string>{"3"}));
        EXPECT_EQ(AttributeValues(Export(1, "out.mzData"), "spectrum", "id"), c.numbers);
        EXPECT_EQ(AttributeValues(Export(0, "out.mzXML"), "scan", "num"), c.numbers);
    }
}

// Reordered MS(n) histories (the quick information lists every spectrum's precursors, and the
// first history does not span the analysis): every spectrum whose precursor list the analysis
// gives takes its place in its history, written or not (no data of the exported kind, no data at
// all, data lost): it ends the history before it, begins its own and is its children's parent, so
// that every num holds the spectrum it holds when nothing is missing. A scan nests only in its own
// parent's scan, of a lower MS level, and its precursor intensity is that parent's line at the
// nearest m/z; a scan whose parent is not written stands at the top level with -1.0. Only a
// spectrum whose MS level is withheld is passed over, and where it may be the parent the scan
// stands at the top level with -1.0.
TEST_F(ExportNumbers, MzXmlScanOrderPutsNoSpectrumUnderAnothersNumber) {
    struct Case {
        const char* name;
        std::vector<FakeSpectrumDescription> spectra;
        /// The quick information's precursor lists where they are not the spectra's own.
        std::vector<std::vector<double>> listed;
        std::vector<std::pair<int, int>> nesting;
        /// num to precursorIntensity, where the case checks them.
        std::map<int, std::string> intensities = {};
        /// The quick information's data flags where they are not those of the spectra.
        std::vector<int32_t> flags = {};
        /// The spectrum (1-based) each num holds, where that is not the num itself.
        std::map<int, int> holds = {};
    };
    const std::vector<Case> cases = {
        {"an MS2 lost whole among its siblings",
         {Spectrum(1.0), Spectrum(2.0, {100.0}), Lost({100.0}), Spectrum(4.0, {100.0}), Spectrum(5.0),
          Spectrum(6.0, {100.0})},
         {},
         {{1, 0}, {2, 1}, {4, 1}, {5, 0}, {6, 5}}},
        {"an MS1 lost whole before its MS2s, the time of the second withheld",
         {Lost(), Spectrum(2.0, {100.0}), TimeWithheld({100.0}), Spectrum(4.0), Spectrum(5.0, {100.0})},
         {},
         {{2, 0}, {3, 0}, {4, 0}, {5, 4}}},
        // The analysis's list makes spectrum 1 an MS5 spectrum: its history is its own, and the next
        // one starts at an MS2.
        {"a left-out MS1 whose listed precursors end its history at once",
         {Lost(), Spectrum(2.0, {100.0}), TimeWithheld({100.0}), Spectrum(4.0), Spectrum(5.0, {100.0})},
         {{1e-44, 0.0, 0.0, 1.0}, {100.0}, {100.0}, {}, {100.0}},
         {{2, 0}, {3, 0}, {4, 0}, {5, 4}}},
        {"an MS1 left out for its unknown MS level, the time of the second MS2 withheld",
         {LevelWithheld(Spectrum(1.0)), Spectrum(2.0, {100.0}), TimeWithheld({100.0}), Spectrum(4.0),
          Spectrum(5.0, {100.0})},
         {{}, {100.0}, {100.0}, {}, {100.0}},
         {{2, 0}, {3, 0}, {4, 0}, {5, 4}}},
        {"an MS2 without line data between two MS1s",
         {Spectrum(1.0), WithoutLines(Spectrum(2.0, {100.0})), Spectrum(3.0), Spectrum(4.0, {100.0}),
          Spectrum(5.0)},
         {},
         {{1, 0}, {3, 0}, {4, 3}, {5, 0}}},
        // A spectrum that writes nothing still ends the scans its level ends: the MS2 scans of an
        // MS1 without line data are not those of the MS1 before it, and stand at the top level.
        {"an MS1 without line data between two histories",
         {Spectrum(1.0), Spectrum(2.0, {100.0}), Spectrum(3.0, {101.0}), WithoutLines(Spectrum(4.0)),
          Spectrum(5.0, {100.0}), Spectrum(6.0, {101.0})},
         {},
         {{1, 0}, {2, 1}, {3, 1}, {5, 0}, {6, 0}}},
        {"an MS3 of an MS2 without line data",
         {Spectrum(1.0), Spectrum(2.0, {100.0}), WithoutLines(Spectrum(3.0, {101.0})),
          Spectrum(4.0, {101.0, 120.0}), Spectrum(5.0)},
         {},
         {{1, 0}, {2, 1}, {4, 0}, {5, 0}},
         {{2, "3"}, {4, "-1.0"}}},
        {"an MS3 and its MS2 after a lost MS1",
         {Lost(), Spectrum(2.0, {445.12}), Spectrum(3.0, {445.12, 600.0})},
         {{1e-44, 0.0, 0.0, 1.0}, {445.12}, {445.12, 600.0}},
         {{2, 0}, {3, 2}}},
        // The MS1's data are lost, its listed precursors whole: it begins the history, which
        // spans the analysis, as it does when nothing is lost.
        {"an MS3 and its MS2 after an MS1 whose data are lost",
         {Lost(), WithLines(Spectrum(2.0, {445.12}), 7.0, 8.0), Spectrum(3.0, {445.12, 100.0})},
         {{}, {445.12}, {445.12, 100.0}},
         {{2, 0}, {3, 0}},
         {{2, "-1.0"}, {3, "-1.0"}}},
        {"an MS3 whose precursors match no MS2, after an MS1 whose data are lost",
         {Lost(), Spectrum(2.0, {445.12}), Spectrum(3.0, {512.3, 600.0})},
         {},
         {{2, 0}, {3, 0}}},
        // The analysis lists the spectrum whose data are lost as the first MS2 of 445.12: the MS3
        // follows it, as it does when nothing is lost, and stands at the top level.
        {"a spectrum whose data are lost listed as the MS3's parent",
         {Lost({445.12}), Spectrum(2.0, {445.12}), Spectrum(3.0, {445.12, 600.0}), Spectrum(4.0),
          Spectrum(5.0, {445.12})},
         {{445.12}, {445.12}, {445.12, 600.0}, {}, {445.12}},
         {{2, 0}, {3, 0}, {4, 0}, {5, 4}},
         {{2, "-1.0"}},
         {},
         {{2, 3}, {3, 2}}},
        {"a spectrum of withheld MS level listed as the MS3's parent, acquired after the MS2",
         {LevelWithheld(Spectrum(10.0, {445.12})), Spectrum(2.0, {445.12}), Spectrum(3.0, {445.12, 600.0}),
          Spectrum(4.0), Spectrum(5.0, {445.12})},
         {{445.12}, {445.12}, {445.12, 600.0}, {}, {445.12}},
         {{2, 0}, {3, 2}, {4, 0}, {5, 4}}},
        // The MS1 whose data are lost begins a history: its MS2 is no scan of the MS1 before it.
        {"an MS1 whose data are lost inside a cycle",
         {Spectrum(1.0), Spectrum(2.0, {100.0}), Lost(), Spectrum(4.0, {101.0}), Spectrum(5.0, {101.0, 50.0}),
          Spectrum(6.0)},
         {},
         {{1, 0}, {2, 1}, {4, 0}, {5, 4}, {6, 0}},
         {{2, "3"}, {4, "-1.0"}, {5, "3"}}},
        {"the closing MS1 whose data are lost",
         {Spectrum(1.0), Spectrum(2.0, {100.0}), Spectrum(3.0, {100.0, 101.0}), Lost()},
         {},
         {{1, 0}, {2, 1}, {3, 2}},
         {{2, "3"}, {3, "4"}}},
        // A lost parent writes nothing: the MS3 is no scan of the MS1, nor takes its lines.
        {"an MS3 whose MS2 is lost",
         {Spectrum(1.0), Lost({100.0}), Spectrum(3.0, {100.0, 101.0}), Spectrum(4.0)},
         {},
         {{1, 0}, {3, 0}, {4, 0}},
         {{3, "-1.0"}}},
        // The MS3's own MS2 is lost: the other MS2 is not its parent.
        {"an MS3 whose MS2 is lost after another MS2",
         {Spectrum(1.0), WithLines(Spectrum(2.0, {100.0}), 7.0, 8.0), Lost({101.0}),
          Spectrum(4.0, {101.0, 100.0}), Spectrum(5.0)},
         {},
         {{1, 0}, {2, 1}, {4, 0}, {5, 0}},
         {{2, "3"}, {4, "-1.0"}}},
        // A spectrum that no writer writes is sorted among its siblings by its time like any other.
        {"an MS2 that announces line data it has not",
         {Spectrum(1.0), WithoutLines(Spectrum(9.0, {100.0})), Spectrum(3.0, {100.0}), Spectrum(4.0)},
         {},
         {{1, 0}, {2, 1}, {4, 0}},
         {},
         {3, 3, 3, 3},
         {{2, 3}, {3, 2}}},
        {"an MS2 of withheld MS level without line data",
         {Spectrum(1.0), WithoutLines(LevelWithheld(Spectrum(9.0, {100.0}))), Spectrum(3.0, {100.0}),
          Spectrum(4.0)},
         {{}, {100.0}, {100.0}, {}},
         {{1, 0}, {3, 1}, {4, 0}}},
        // Spectra whose flags announce no data leave the document, not their histories: an MS3
        // is no scan of the MS1 whose MS2 has no data, and the MS2 of an MS1 without data none of
        // the MS1 before.
        {"an MS2 without any data between an MS1 and its MS3",
         {Spectrum(1.0), WithoutData(Spectrum(2.0, {100.0})), Spectrum(3.0, {100.0, 101.0}), Spectrum(4.0)},
         {},
         {{1, 0}, {2, 0}, {3, 0}},
         {{2, "-1.0"}},
         {},
         {{2, 3}, {3, 4}}},
        // An MS3 whose MS2 has no data would close the scan the other MS2 nests in: it goes first
        // in its history, at the top level.
        {"an MS2 without any data beside a sibling with an MS3",
         {WithLines(Spectrum(1.0), 7.0, 8.0), WithoutData(Spectrum(2.0, {100.0})),
          Spectrum(3.0, {100.0, 101.0}), WithLines(Spectrum(4.0, {102.0}), 5.0, 6.0),
          Spectrum(5.0, {102.0, 103.0}), Spectrum(6.0)},
         {},
         {{1, 0}, {2, 0}, {3, 2}, {4, 3}, {5, 0}},
         {{1, "-1.0"}, {3, "8"}, {4, "6"}},
         {},
         {{1, 3}, {2, 1}, {3, 4}, {4, 5}, {5, 6}}},
        // In one history, each MS3 whose MS2 has no data goes first in it, the later one before
        // the earlier.
        {"MS2 spectra, every other one without any data, then an MS3 of each",
         {WithLines(Spectrum(1.0), 7.0, 8.0), WithoutData(Spectrum(2.0, {100.0})), Spectrum(3.0, {100.25}),
          WithoutData(Spectrum(4.0, {100.5})), Spectrum(5.0, {100.75}), Spectrum(6.0, {100.0, 101.0}),
          Spectrum(7.0, {100.25, 101.0}), Spectrum(8.0, {100.5, 101.0}), Spectrum(9.0, {100.75, 101.0}),
          Spectrum(10.0)},
         {},
         {{1, 0}, {2, 0}, {3, 0}, {4, 3}, {5, 4}, {6, 3}, {7, 6}, {8, 0}},
         {{1, "-1.0"}, {2, "-1.0"}, {4, "7"}, {5, "4"}, {6, "8"}, {7, "4"}},
         {},
         {{1, 8}, {2, 6}, {3, 1}, {4, 3}, {5, 7}, {6, 5}, {7, 9}, {8, 10}}},
        // An MS4 whose MS3 has no data would close the MS1 the later MS2 nests in, while the MS2
        // it follows holds a written MS3 before it: it goes first in its history.
        {"an MS4 whose MS3 has no data, after that MS3's sibling and before another MS2",
         {WithLines(Spectrum(1.0), 7.0, 8.0), Spectrum(2.0, {100.0}), Spectrum(3.0, {100.0, 101.0}),
          WithoutData(Spectrum(4.0, {100.0, 102.0})), Spectrum(5.0, {100.0, 102.0, 103.0}),
          Spectrum(6.0, {104.0}), Spectrum(7.0)},
         {},
         {{1, 0}, {2, 0}, {3, 2}, {4, 3}, {5, 2}, {6, 0}},
         {{1, "-1.0"}, {3, "7"}, {4, "4"}, {5, "8"}},
         {},
         {{1, 5}, {2, 1}, {3, 2}, {4, 3}, {5, 6}, {6, 7}}},
        // An MS3 not written itself closes no scan: it keeps its place, and every spectrum its
        // number.
        {"an MS3 and its MS2 without line data beside a sibling",
         {Spectrum(1.0), WithoutLines(Spectrum(2.0, {100.0})), WithoutLines(Spectrum(3.0, {100.0, 101.0})),
          Spectrum(4.0, {101.0}), Spectrum(5.0)},
         {},
         {{1, 0}, {4, 1}, {5, 0}},
         {{4, "4"}}},
        // A spectrum lost to damage moves no other: the MS3 keeps its number at the top level,
        // and the other MS2, whose MS1 scan it closes, stands at the top level with that MS1's
        // line.
        {"an MS2 lost whole beside a sibling with an MS3",
         {WithLines(Spectrum(1.0), 7.0, 8.0), Lost({100.0}), Spectrum(3.0, {100.0, 101.0}),
          WithLines(Spectrum(4.0, {102.0}), 5.0, 6.0), Spectrum(5.0, {102.0, 103.0}), Spectrum(6.0)},
         {},
         {{1, 0}, {3, 0}, {4, 0}, {5, 4}, {6, 0}},
         {{3, "-1.0"}, {4, "8"}, {5, "6"}}},
        // The MS2's parent is the MS1 without data, not the MS1 before it.
        {"an MS1 without any data between an MS1 and an MS2 with its MS3",
         {Spectrum(1.0), WithoutData(Spectrum(2.0)), Spectrum(3.0, {100.0}), Spectrum(4.0, {100.0, 101.0})},
         {},
         {{1, 0}, {2, 0}, {3, 2}},
         {{2, "-1.0"}, {3, "4"}},
         {},
         {{2, 3}, {3, 4}}},
        {"an MS1 without any data between two cycles",
         {Spectrum(1.0), Spectrum(2.0, {100.0}), WithoutData(Spectrum(3.0)), Spectrum(4.0, {100.0}),
          Spectrum(5.0, {101.0}), Spectrum(6.0)},
         {},
         {{1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}},
         {{2, "3"}, {3, "-1.0"}, {4, "-1.0"}},
         {},
         {{3, 4}, {4, 5}, {5, 6}}},
        // The first MS1 has no data: its MS2 stands at the top level, and the MS3 takes its
        // intensity from the MS2, an MS1 having been met.
        {"an MS1 without any data before its MS2 and MS3",
         {WithoutData(Spectrum(1.0)), Spectrum(2.0, {100.0}), Spectrum(3.0, {100.0, 101.0}), Spectrum(4.0)},
         {},
         {{1, 0}, {2, 1}, {3, 0}},
         {{1, "-1.0"}, {2, "4"}},
         {},
         {{1, 2}, {2, 3}, {3, 4}}},
        // A spectrum passed over for its withheld MS level changes nothing for the others: the
        // history after it is the first one, and spans the analysis.
        {"an MS2 and an MS3 after an MS1 of withheld MS level",
         {LevelWithheld(Spectrum(1.0)), Spectrum(2.0, {445.12}), Spectrum(3.0, {512.3, 600.0})},
         {{}, {445.12}, {512.3, 600.0}},
         {{2, 0}, {3, 0}}},
        // An MS4 whose MS3 was never acquired nests in its MS2 whatever its sibling lost.
        {"an MS4 of an MS2 whose sibling's data are lost",
         {Spectrum(1.0), Lost({500.0}), WithLines(Spectrum(3.0, {445.12}), 7.0, 8.5),
          Spectrum(4.0, {445.12, 600.0, 700.0}), Spectrum(5.0)},
         {},
         {{1, 0}, {3, 1}, {4, 3}, {5, 0}},
         {{3, "4"}, {4, "8.5"}}},
        {"an MS4 of an MS2 after a sibling of withheld MS level",
         {Spectrum(1.0), LevelWithheld(Spectrum(2.0, {500.0})), WithLines(Spectrum(3.0, {445.12}), 7.0, 8.5),
          Spectrum(4.0, {445.12, 600.0, 700.0}), Spectrum(5.0)},
         {},
         {{1, 0}, {3, 1}, {4, 3}, {5, 0}},
         {{3, "4"}, {4, "8.5"}}},
        // An MS3 whose precursors match no MS2 has no parent: it goes first in its history, at the
        // top level, in the first history as in a later one.
        {"an MS3 of no MS2 in the first history",
         {Spectrum(1.0), Spectrum(2.0, {445.12}), Spectrum(3.0, {512.3, 600.0}), Spectrum(4.0)},
         {},
         {{1, 0}, {2, 0}, {3, 2}, {4, 0}},
         {{1, "-1.0"}, {3, "4"}},
         {},
         {{1, 3}, {2, 1}, {3, 2}}},
        {"an MS3 of no MS2 in a later history",
         {Spectrum(1.0), Spectrum(2.0, {100.0}), Spectrum(3.0), Spectrum(4.0, {445.12}),
          Spectrum(5.0, {512.3, 600.0}), Spectrum(6.0)},
         {},
         {{1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 4}, {6, 0}},
         {{2, "3"}, {3, "-1.0"}, {5, "4"}},
         {},
         {{3, 5}, {4, 3}, {5, 4}}},
        // Until a spectrum listed as an MS1 is met, no precursor takes a parent's intensity; one
        // passed over may have been an MS1, so a written parent after it gives its child its lines.
        {"an MS2 of withheld MS level before the first MS1",
         {WithoutLines(LevelWithheld(Spectrum(1.0, {100.0}))), Spectrum(2.0, {100.0}),
          Spectrum(3.0, {100.0, 101.0}), Spectrum(4.0)},
         {},
         {{2, 0}, {3, 2}, {4, 0}},
         {{2, "-1.0"}, {3, "4"}},
         {3, 3, 3, 3}},
        {"an MS2 and its MS3 after an MS1 of withheld MS level",
         {LevelWithheld(Spectrum(1.0)), WithLines(Spectrum(2.0, {100.0}), 7.0, 8.5),
          Spectrum(3.0, {100.0, 101.0}), Spectrum(4.0)},
         {},
         {{2, 0}, {3, 2}, {4, 0}},
         {{2, "-1.0"}, {3, "8.5"}}},
        // The MS2 passed over may be the MS3's own parent: the MS3 nests in no scan of the MS1.
        {"an MS3 after an MS2 of withheld MS level",
         {Spectrum(1.0), LevelWithheld(Spectrum(2.0, {100.0})), Spectrum(3.0, {100.0, 101.0}), Spectrum(4.0)},
         {},
         {{1, 0}, {3, 0}, {4, 0}},
         {{3, "-1.0"}}},
        // A spectrum passed over after a history still stands after it: the history does not span
        // the analysis, and nests.
        {"an MS1 of withheld MS level after an MS2 and its MS3",
         {Spectrum(1.0), WithLines(Spectrum(2.0, {100.0}), 7.0, 8.5), Spectrum(3.0, {100.0, 101.0}),
          LevelWithheld(Spectrum(4.0))},
         {},
         {{1, 0}, {2, 1}, {3, 2}},
         {{2, "3"}, {3, "8.5"}}},
        // The analysis lists spectrum 2 as an MS2 spectrum of spectrum 1, its own parameters as an
        // MS1 spectrum: no MS1 scan nests in another.
        {"an MS1 listed as an MS2",
         {Spectrum(1.0), Spectrum(2.0), Spectrum(3.0)},
         {{}, {100.0}, {}},
         {{1, 0}, {2, 0}, {3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSpectra(c.spectra);
        if (!c.flags.empty()) analysis.quickInfo->dataFlags = c.flags;
        analysis.quickInfo->precursorLists = c.listed;
        if (c.listed.empty()) {
            for (const FakeSpectrumDescription& spectrum : c.spectra)
                analysis.quickInfo->precursorLists.push_back(spectrum.precursors);
        }
        const std::string text = Export(0, "out.mzXML");
        EXPECT_EQ(MzXmlScanNesting(text), c.nesting);
        EXPECT_EQ(MzXmlNestingFault(text), "");
        // Each scan holds its own spectrum: the time of the spectrum its num names.
        for (const auto& [num, time] : RetentionTimes(text)) {
            const auto held = c.holds.find(num);
            const int spectrum = held == c.holds.end() ? num : held->second;
            const std::optional<double>& own =
                c.spectra.at(static_cast<std::size_t>(spectrum - 1)).retentionTime;
            EXPECT_EQ(time, own ? "PT" + QORV::LMV::FormatFixed(*own) + "S" : "") << "scan " << num;
        }
        const std::map<int, std::string> intensities = MzXmlPrecursorIntensities(text);
        for (const auto& [num, intensity] : c.intensities) {
            const auto found = intensities.find(num);
            EXPECT_EQ(found == intensities.end() ? "none" : found->second, intensity) << "scan " << num;
        }
    }
}

// Valid MS(n) histories in which MS/MS spectra hold no data at all (data flags 0): cycles of an MS1
// and three or four MS2 spectra, each with its chain of MS3 and MS4 spectra, where one, two or three
// chains at any place of the cycle lack a spectrum's data, the cycle once and twice, in line and
// profile exports. Every written scan whose parent is written nests in it with the parent's line; a
// scan whose parent is not written stands at the top level with -1.0, and closes no scan another
// one nests in.
TEST_F(ExportNumbers, ScansWhoseParentsAreNotWrittenCloseNoScanOfTheirCycle) {
    // Per chain: its MS levels below the MS1, and which of them (0 the MS2) hold no data.
    struct Chain {
        int depth;
        std::vector<int> withoutData;
    };
    const std::vector<Chain> lacking = {{2, {0}}, {3, {0}}, {3, {1}}};
    const std::vector<Chain> whole = {{2, {}}, {3, {}}, {1, {}}};
    std::size_t shapes = 0;
    for (const std::size_t length : {std::size_t{3}, std::size_t{4}}) {
        for (unsigned mask = 1; mask < (1u << length); ++mask) {
            std::vector<std::size_t> places;
            for (std::size_t c = 0; c < length; ++c) {
                if ((mask >> c & 1u) != 0) places.push_back(c);
            }
            std::size_t kinds = 1;
            for (std::size_t i = 0; i < places.size(); ++i) kinds *= lacking.size();
            for (std::size_t kind = 0; kind < kinds; ++kind, ++shapes) {
                std::vector<Chain> cycle(length, whole[shapes % whole.size()]);
                for (std::size_t i = 0, k = kind; i < places.size(); ++i, k /= lacking.size())
                    cycle[places[i]] = lacking[k % lacking.size()];
                for (const int cycles : {1, 2}) {
                    // The spectra: precursor lists and whether each holds data.
                    std::vector<std::vector<double>> lists;
                    std::vector<bool> held;
                    for (int c = 0; c < cycles; ++c) {
                        lists.emplace_back();
                        held.push_back(true);
                        for (const Chain& chain : cycle) {
                            std::vector<double> list = {100.0 + 0.001 * static_cast<double>(lists.size())};
                            for (int level = 0; level < chain.depth; ++level) {
                                if (level > 0) list.push_back(100.1 + 0.1 * level);
                                lists.push_back(list);
                                held.push_back(std::find(chain.withoutData.begin(), chain.withoutData.end(),
                                                         level) == chain.withoutData.end());
                            }
                        }
                    }
                    lists.emplace_back();
                    held.push_back(true);
                    std::vector<FakeSpectrumDescription> spectra;
                    for (std::size_t i = 0; i < lists.size(); ++i) {
                        const double s = static_cast<double>(i + 1);
                        FakeSpectrumDescription spectrum =
                            WithLines(Spectrum(s, lists[i]), 10.0 * s, 10.0 * s + 5.0);
                        spectra.push_back(held[i] ? spectrum : WithoutData(spectrum));
                    }
                    SetSpectra(spectra);
                    analysis.quickInfo->precursorLists = lists;
                    for (const bool profile : {false, true}) {
                        SCOPED_TRACE("shape " + std::to_string(shapes) + ", " + std::to_string(cycles) +
                                     (profile ? " cycles, profile" : " cycles, lines"));
                        const std::string text = Export(0, "out.mzXML", profile);
                        ASSERT_EQ(MzXmlNestingFault(text), "");
                        // The spectrum each num holds, by its retention time.
                        std::map<int, int> spectrumOf;
                        std::map<int, int> numOf;
                        for (const auto& [num, time] : RetentionTimes(text)) {
                            const int spectrum = static_cast<int>(std::lround(std::stod(time.substr(2))));
                            spectrumOf[num] = spectrum;
                            numOf[spectrum] = num;
                        }
                        std::map<int, int> nestedIn;
                        for (const auto& [num, parent] : MzXmlScanNesting(text)) nestedIn[num] = parent;
                        const std::map<int, std::string> intensities = MzXmlPrecursorIntensities(text);
                        for (std::size_t i = 0; i < lists.size(); ++i) {
                            const int spectrum = static_cast<int>(i + 1);
                            ASSERT_EQ(numOf.count(spectrum), held[i] ? 1u : 0u) << "spectrum " << spectrum;
                            if (!held[i]) continue;
                            const int num = numOf[spectrum];
                            if (lists[i].empty()) {
                                EXPECT_EQ(nestedIn[num], 0) << "spectrum " << spectrum;
                                continue;
                            }
                            std::size_t parent = i;
                            while (lists[--parent] !=
                                   std::vector<double>(lists[i].begin(), lists[i].end() - 1)) {
                            }
                            const int parentNum = held[parent] ? numOf[static_cast<int>(parent + 1)] : 0;
                            EXPECT_EQ(nestedIn[num], parentNum) << "spectrum " << spectrum;
                            const auto found = intensities.find(num);
                            EXPECT_EQ(found == intensities.end() ? "none" : found->second,
                                      held[parent] ? std::to_string(10 * (parent + 1)) : "-1.0")
                                << "spectrum " << spectrum;
                        }
                    }
                }
            }
        }
    }
}

// Where a spectrum's two stored copies of its precursor list disagree (the quick information
// delivers one, and the other as disputed), neither is confirmed: the spectrum nests under a
// parent, and a spectrum under it, only where both copies lead to the same one; otherwise it
// stands at the top level with -1.0. The delivered copy places it; no count of other spectra
// decides.
TEST_F(ExportNumbers, MzXmlNestsOnlyWhereBothCopiesOfAPrecursorListAgree) {
    struct Case {
        const char* name;
        std::vector<FakeSpectrumDescription> spectra;
        std::map<uint32_t, std::vector<double>> disputed;
        std::vector<std::pair<int, int>> nesting;
        std::map<int, std::string> intensities;
    };
    const auto cycle = [](double t) {
        return std::vector<FakeSpectrumDescription>{Spectrum(t), Spectrum(t + 1.0, {100.0}),
                                                    Spectrum(t + 2.0, {101.0})};
    };
    std::vector<FakeSpectrumDescription> cycles;
    for (const double t : {1.0, 4.0, 7.0}) {
        const std::vector<FakeSpectrumDescription> one = cycle(t);
        cycles.insert(cycles.end(), one.begin(), one.end());
    }
    const std::vector<Case> cases = {
        // Both copies lead spectrum 5 to its MS1: written as with one copy.
        {"an MS2 whose copies name the two targets of its cycle",
         cycles,
         {{4, {101.0}}},
         {{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 4}, {6, 4}, {7, 0}, {8, 7}, {9, 7}},
         {{2, "3"}, {3, "4"}, {5, "3"}, {6, "4"}, {8, "3"}, {9, "4"}}},
        {"an MS3 of an MS2 whose other copy is no prefix of its list",
         {Spectrum(1.0), Spectrum(2.0, {100.0}), Spectrum(3.0, {100.0, 101.0}), Spectrum(4.0)},
         {{1, {101.0}}},
         {{1, 0}, {2, 1}, {3, 0}, {4, 0}},
         {{2, "3"}, {3, "-1.0"}}},
        {"an MS3 whose MS2's sibling's other copy names its MS2's precursor",
         {Spectrum(1.0), Spectrum(2.0, {100.0}), Spectrum(3.0, {101.0}), Spectrum(4.0, {101.0, 100.0}),
          Spectrum(5.0)},
         {{1, {101.0}}},
         {{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 0}},
         {{2, "3"}, {3, "4"}, {4, "-1.0"}}},
        // By the delivered copy the MS3 has no parent, by the other it has the MS2: it keeps the
        // place the other gives it, nesting in neither.
        {"an MS3 whose MS2's delivered copy is no prefix of its list",
         {Spectrum(1.0), Spectrum(2.0, {101.0}), Spectrum(3.0, {100.0, 50.0}), Spectrum(4.0)},
         {{1, {100.0}}},
         {{1, 0}, {2, 1}, {3, 0}, {4, 0}},
         {{2, "4"}, {3, "-1.0"}}},
        // The copies give two MS levels: the MS2 nests in no place, nor its MS3 in it.
        {"an MS2 whose other copy is an MS3's",
         {Spectrum(1.0), Spectrum(2.0, {100.0}), Spectrum(3.0, {100.0, 101.0}), Spectrum(4.0)},
         {{1, {100.0, 101.0}}},
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}},
         {{2, "-1.0"}, {3, "-1.0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSpectra(c.spectra);
        analysis.quickInfo->precursorLists.clear();
        for (const FakeSpectrumDescription& spectrum : c.spectra)
            analysis.quickInfo->precursorLists.push_back(spectrum.precursors);
        analysis.quickInfo->disputedPrecursorLists = c.disputed;
        const std::string text = Export(0, "out.mzXML");
        EXPECT_EQ(MzXmlScanNesting(text), c.nesting);
        EXPECT_EQ(MzXmlNestingFault(text), "");
        EXPECT_EQ(MzXmlPrecursorIntensities(text), c.intensities);
        // The delivered copy is the one written.
        for (const auto& [position, other] : c.disputed) {
            const std::vector<double>& own = c.spectra.at(position).precursors;
            EXPECT_NE(text.find(">" + QORV::LMV::FormatFixed(own.back()) + "</precursorMz>"),
                      std::string::npos);
        }
    }
}

// Without the quick information's precursor lists the spectra keep acquisition order and a scan's
// parent is the nearest spectrum before it of a lower MS level: a spectrum the format leaves out for
// its unknown MS level is no parent, nor the first MS1 spectrum.
TEST_F(ExportNumbers, MzXmlAcquisitionOrderPassesOverSpectraLeftOut) {
    struct Case {
        const char* name;
        std::vector<FakeSpectrumDescription> spectra;
        std::vector<std::pair<int, int>> nesting;
        std::map<int, std::string> intensities;
    };
    const std::vector<Case> cases = {
        {"a spectrum left out between an MS1 and its MS2",
         {WithLines(Spectrum(1.0), 7.0, 8.0), LevelWithheld(Spectrum(2.0)), Spectrum(3.0, {100.0})},
         {{1, 0}, {3, 1}},
         {{3, "7"}}},
        // The spectrum left out may have been an MS1: a written parent gives its child its lines.
        {"a spectrum left out before an MS2 and its MS3",
         {LevelWithheld(Spectrum(1.0)), WithLines(Spectrum(2.0, {100.0}), 7.0, 8.0),
          Spectrum(3.0, {100.0, 100.0})},
         {{2, 0}, {3, 2}},
         {{2, "-1.0"}, {3, "7"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSpectra(c.spectra);
        analysis.quickInfo->precursorLists.clear();
        const std::string text = Export(0, "out.mzXML");
        EXPECT_EQ(MzXmlScanNesting(text), c.nesting);
        EXPECT_EQ(MzXmlNestingFault(text), "");
        EXPECT_EQ(MzXmlPrecursorIntensities(text), c.intensities);
    }
}

// The check every test's mzXML goes through: a scan may nest only in a scan of a lower MS level,
// and the end tags match the start tags.
TEST(MzXmlNestingCheck, FindsWhatEveryReaderMisreads) {
    const auto scan = [](int num, int level) {
        return "<scan num=\"" + std::to_string(num) + "\" msLevel=\"" + std::to_string(level) + "\">\r\n";
    };
    const std::string end = "</scan>\r\n";
    struct Case {
        const char* name;
        std::string text;
        bool sound;
    };
    const std::vector<Case> cases = {
        {"siblings", scan(1, 1) + end + scan(2, 1) + end, true},
        {"MS2 and MS3 inside their parents", scan(1, 1) + scan(2, 2) + scan(3, 3) + end + end + end, true},
        {"an MS2 beside an MS1 with a count attribute around",
         "<msRun scanCount=\"2\">\r\n" + scan(1, 2) + end + scan(2, 1) + end + "<index name=\"scan\">\r\n",
         true},
        {"an MS1 inside an MS1", scan(1, 1) + scan(3, 1) + end + end, false},
        {"an MS2 inside an MS3", scan(1, 3) + scan(2, 2) + end + end, false},
        {"an end tag too many", scan(1, 1) + end + end, false},
        {"a scan left open", scan(1, 1) + scan(2, 2) + end, false},
    };
    for (const Case& c : cases) EXPECT_EQ(MzXmlNestingFault(c.text).empty(), c.sound) << c.name;
}

}  // namespace
}  // namespace test
}  // namespace lumivane
