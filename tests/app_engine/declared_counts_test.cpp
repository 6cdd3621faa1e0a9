// What the documents declare about their spectra equals what they hold, in every format: the
// main export runs the built-in writers on fake analyses in which spectra lack data of the
// exported kind or are left out, and on analyses with nothing of that kind at all.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/export_job.h"
#include "app/mzml/mzml_writer.h"
#include "app/writers/csv_writer.h"
#include "app/writers/jcamp_dx_writer.h"
#include "app/writers/mzdata_writer.h"
#include "app/writers/mzxml_writer.h"
#include "tests/app_engine/engine_test_support.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;
using QORV::LMV::CExportJob;
using QORV::LMV::MZXMLException;

const char kPsiMs[] = "/usr/share/openms/CV/psi-ms.obo";
const char kUnits[] = "/usr/share/openms/CV/unit.obo";

FakeSpectrumDescription LineSpectrum(std::vector<double> intensities, double retentionTime) {
    FakeSpectrumDescription spectrum;
    spectrum.c0 = 100.0;
    for (std::size_t i = 0; i < intensities.size(); ++i)
        spectrum.lineIndices.push_back(static_cast<double>(i));
    spectrum.lineIntensities = std::move(intensities);
    spectrum.retentionTime = retentionTime;
    spectrum.polarity = 0;
    return spectrum;
}

int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

class DeclaredCounts : public EngineFixture {
protected:
    DeclaredCounts() {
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

    /// Exports the analysis as line spectra to `output` (the output path given to the job); the
    /// exception's id, or 0 when it succeeded.
    int32_t Export(int32_t format, const fs::path& output, bool profile = false) {
        FakeCatalogue::Add(AnalysisFile(), analysis);
        CExportJob job(AnalysisFile().string(), SettingsFor(format), log);
        job.SetSpectrumMode(profile);
        try {
            job.Export(output.string());
            return 0;
        } catch (const MZXMLException& e) {
            return e.GetErrorId();
        }
    }

    std::vector<std::string> FilesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        return names;
    }

    FakeAnalysisDescription analysis;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
};

// mzXML scanCount, the mzData and mzML list counts and JCAMP-DX's VAR_DIM count the scans,
// spectra and pages written; mzML indices run without gaps. CSV writes one file per spectrum
// that takes part, with or without data.
TEST_F(DeclaredCounts, EqualWhatIsWrittenInEveryFormat) {
    FakeSpectrumDescription noLines = LineSpectrum({}, 2.0);
    noLines.lineIntensities.reset();
    noLines.profile = std::vector<double>{1.0};
    struct Case {
        const char* name;
        std::vector<FakeSpectrumDescription> spectra;
        bool flagsFromAnalysis;
        std::vector<double> conditionValues;
        int written;
        int csvFiles;
        /// The flags the analysis delivers in place of the spectra's own (when not empty).
        std::vector<int32_t> announced = {};
    };
    const std::vector<Case> cases = {
        {"every spectrum",
         {LineSpectrum({1.0}, 1.0), LineSpectrum({2.0}, 2.0), LineSpectrum({3.0}, 3.0)},
         true,
         {},
         3,
         3},
        {"one without line data, as its flags say",
         {LineSpectrum({1.0}, 1.0), noLines, LineSpectrum({3.0}, 3.0)},
         true,
         {},
         2,
         3},
        {"one without line data, the analysis without flags",
         {LineSpectrum({1.0}, 1.0), noLines, LineSpectrum({3.0}, 3.0)},
         false,
         {},
         2,
         3},
        {"one left out by its condition value",
         {LineSpectrum({1.0}, 1.0), LineSpectrum({2.0}, 2.0), LineSpectrum({3.0}, 3.0)},
         true,
         {0.0, 0.5, 0.0},
         2,
         2},
        {"one with line data but no points",
         {LineSpectrum({1.0}, 1.0), LineSpectrum({}, 2.0), LineSpectrum({3.0}, 3.0)},
         true,
         {},
         3,
         3},
        // The analysis contradicts itself: the spectrum is left out, as if its flags said so, and
        // counted as not written: no CSV file for it.
        {"one without the line data its flags announce",
         {LineSpectrum({1.0}, 1.0), noLines, LineSpectrum({3.0}, 3.0)},
         true,
         {},
         2,
         2,
         {3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        analysis.spectra = c.spectra;
        analysis.quickInfo->dataFlags = c.flagsFromAnalysis ? DataFlagsOf(c.spectra) : std::vector<int32_t>{};
        if (!c.announced.empty()) analysis.quickInfo->dataFlags = c.announced;
        analysis.quickInfo->conditionValues = c.conditionValues;
        const fs::path folder = Root() / "out";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string n = std::to_string(c.written);

        ASSERT_EQ(Export(0, folder / "a.mzXML"), 0);
        const std::string mzXml = ReadWholeFile(folder / "a.mzXML");
        EXPECT_NE(mzXml.find("<msRun scanCount=\"" + n + "\">"), std::string::npos);
        EXPECT_EQ(Count(mzXml, "<scan num="), c.written);

        ASSERT_EQ(Export(1, folder / "a.mzData"), 0);
        const std::string mzData = ReadWholeFile(folder / "a.mzData");
        EXPECT_NE(mzData.find("<spectrumList count=\"" + n + "\">"), std::string::npos);
        EXPECT_EQ(Count(mzData, "<spectrum id="), c.written);

        ASSERT_EQ(Export(2, folder / "a.mzML"), 0);
        const std::string mzMl = ReadWholeFile(folder / "a.mzML");
        EXPECT_NE(mzMl.find("<spectrumList count=\"" + n + "\""), std::string::npos);
        EXPECT_EQ(Count(mzMl, "<spectrum index="), c.written);
        EXPECT_NE(mzMl.find("<spectrum index=\"" + std::to_string(c.written - 1) + "\""), std::string::npos);

        ASSERT_EQ(Export(3, folder / "a.dx"), 0);
        const std::string dx = ReadWholeFile(folder / "a.dx");
        EXPECT_NE(dx.find("##VAR_DIM= , , " + n + "\r\n"), std::string::npos);
        EXPECT_EQ(Count(dx, "##PAGE="), c.written);

        fs::create_directories(folder / "csv");
        ASSERT_EQ(Export(4, folder / "csv" / "a"), 0);
        EXPECT_EQ(static_cast<int>(FilesIn(folder / "csv").size()), c.csvFiles);
    }
}

// No spectrum with data of the requested kind: refused in every format with the kind's message,
// no output left. Line data exported from spectra that have none (the first one's flags are not
// known); profile data of a single spectrum that has lines only.
TEST_F(DeclaredCounts, NothingOfTheRequestedKindIsRefused) {
    FakeSpectrumDescription profileOnly;
    profileOnly.profile = std::vector<double>{1.0, 2.0};
    struct Case {
        const char* name;
        std::vector<FakeSpectrumDescription> spectra;
        bool profile;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"line export without lines",
         {profileOnly, profileOnly},
         false,
         " No line spectra found. Try to export profile spectra instead, use \"-raw 1\"."},
        {"profile export of one line spectrum",
         {LineSpectrum({1.0}, 1.0)},
         true,
         " No further profile spectra found. Try to export line spectra instead, use \"-raw 0\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        analysis.spectra = c.spectra;
        analysis.quickInfo->dataFlags.clear();
        for (int32_t format = 0; format <= 4; ++format) {
            SCOPED_TRACE(format);
            const fs::path folder = Root() / "refused";
            fs::remove_all(folder);
            fs::create_directories(folder);
            log = std::make_shared<RecordingLog>();
            EXPECT_EQ(Export(format, folder / "a", c.profile), 8);
            EXPECT_TRUE(FilesIn(folder).empty());
            ASSERT_FALSE(log->lines.empty());
            EXPECT_EQ(log->lines.back().second, c.message);
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace lumivane
