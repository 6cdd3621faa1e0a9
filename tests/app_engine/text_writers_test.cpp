// The JCAMP-DX and CSV writers, run through the main export on fake analyses.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/automation/lmv_exporter.h"
#include "app/cli/run_lumivane.h"
#include "app/engine/export_job.h"
#include "app/engine/interruption.h"
#include "app/engine/output_file.h"
#include "app/writers/csv_writer.h"
#include "app/writers/jcamp_dx_writer.h"
#include "tests/app_engine/engine_test_support.h"
#include "tests/support/stub_transformator.h"

namespace lumivane {
namespace test {
namespace {

using QORV::LMV::CExportJob;
using QORV::LMV::MZXMLException;

// Runs conversions on fake analyses and compares the files that come out, mostly byte for byte,
// with text built in the test. A test fills the fixture's analysis description, derives its data
// flags with SetSpectra and then calls Export, which registers the description and runs a job;
// format 3 gives one .dx document, format 4 one .csv file per spectrum. The log is shared by the
// exports of one test, so its lines add up. The global locale, the calibrator factory and a
// pending interruption outlive a single call, so the tests that set them also bound them.
const char kCsvHeader[] = "\"M/Z\", \"Intensity\"\r\n";

/// A line spectrum with m/z = c0 + index for the indices 0 .. n-1.
FakeSpectrumDescription LineSpectrum(double c0, std::vector<double> intensities,
                                     std::optional<double> retentionTime) {
    FakeSpectrumDescription spectrum;
    spectrum.c0 = c0;
    for (std::size_t i = 0; i < intensities.size(); ++i)
        spectrum.lineIndices.push_back(static_cast<double>(i));
    // The loop above needs the size, so the move has to come last. An empty vector still counts as
    // line data that is present but has no points; a test that wants no line data at all must
    // reset lineIntensities afterwards.
    spectrum.lineIntensities = std::move(intensities);
    spectrum.retentionTime = retentionTime;
    return spectrum;
}

/// A recalibration that converts indices up to 10 and fails beyond.
class FailsBeyondTen : public StubTransformator {
public:
    using StubTransformator::DIndexToMass;
    void DIndexToMass(const std::vector<double>& indices, std::vector<double>& masses) const override {
        masses.clear();
        for (const double index : indices) {
            // The limit itself still converts: 10.0 becomes mass 10.0, while 50.0 throws. Masses
            // converted before the failing index stay in the output vector.
            if (index > 10.0) throw std::runtime_error("index outside the calibration");
            masses.push_back(index);
        }
    }
};

/// Every file of the folder, by name.
std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no defined order, so the names are sorted to be
    // comparable with a fixed list. Expected lists must be in byte order too: capitals before
    // small letters, and '.' before '_'.
    std::sort(names.begin(), names.end());
    return names;
}

/// A decimal comma in the C++ global locale, for the scope.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

class ScopedCommaLocale {
public:
    // std::locale::global returns the locale it replaces, so one expression both installs the
    // comma and remembers what to restore. The new locale owns the facet and deletes it, hence the
    // plain new without a matching delete.
    ScopedCommaLocale()
        : m_previous(std::locale::global(std::locale(std::locale::classic(), new CommaDecimal))) {}
    ~ScopedCommaLocale() { std::locale::global(m_previous); }

private:
    std::locale m_previous;
};

class TextWriters : public EngineFixture {
protected:
    // Fills both optional descriptions up front, so that tests can write through analysis.metaInfo
    // and analysis.quickInfo without checking them first.
    TextWriters() {
        analysis.metaInfo = FakeMetaInfoDescription();
        analysis.quickInfo = FakeQuickInfoDescription();
    }

    void SetSpectra(std::vector<FakeSpectrumDescription> spectra) {
        // The flags are computed from the argument before it is moved away. A test that wants
        // flags which disagree with the data must change them after this call, since it overwrites
        // them.
        analysis.quickInfo->dataFlags = DataFlagsOf(spectra);
        analysis.spectra = std::move(spectra);
    }

    /// Exports the analysis folder; the exception's id, or 0 when it succeeded.
    int32_t Export(int32_t format, const std::string& output = std::string()) {
        // The description is registered again on each call, so a test may edit it between two
        // exports and the second one sees the change.
        FakeCatalogue::Add(AnalysisFile(), analysis);
        CExportJob job(AnalysisFile().string(), SettingsFor(format), log);
        job.SetSpectrumMode(false);
        try {
            job.Export(output);
            return 0;
        } catch (const MZXMLException& e) {
            // Only an MZXMLException becomes an id. Another exception, such as the runtime_error
            // of FailsBeyondTen, passes through and fails the test, so a test that expects one has
            // to run the job itself.
            return e.GetErrorId();
        }
    }

    // Looks in the analysis folder, which is where an export with an empty output path puts its
    // files.
    std::string ReadOutput(const std::string& name) const { return ReadWholeFile(AnalysisFolder() / name); }

    FakeAnalysisDescription analysis;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
};

// Only a full date and time is rewritten: dashes become slashes and the T a space. A positive
// offset is set off by a space, a negative one follows the seconds directly. A bare date or an
// empty string comes back unchanged.
TEST(JcampDx, LongDate) {
    EXPECT_EQ(QORV::LMV::FormatJcampLongDate("2019-03-04T12:34:56+01:00"), "2019/03/04 12:34:56 +01:00");
    EXPECT_EQ(QORV::LMV::FormatJcampLongDate("2019-03-04T12:34:56-05:00"), "2019/03/04 12:34:56-05:00");
    EXPECT_EQ(QORV::LMV::FormatJcampLongDate("2019-03-04"), "2019-03-04");
    EXPECT_EQ(QORV::LMV::FormatJcampLongDate(""), "");
}

TEST_F(TextWriters, JcampDxDocument) {
    analysis.metaInfo->sampleName = "Zürich 1";
    analysis.metaInfo->sampleComment = "C";
    analysis.metaInfo->operatorName = "Ann Lee";
    analysis.metaInfo->acquisitionDateTime = "2019-03-04T12:34:56+01:00";
    // The second spectrum has no line data (it gets no page, and VAR_DIM does not count it);
    // the last no retention time.
    FakeSpectrumDescription noLines = LineSpectrum(0.0, {}, 2.0);
    // LineSpectrum leaves an empty but present array, which would get a page with NPOINTS 0. The
    // reset turns it into missing line data, and the profile gives the spectrum other data
    // instead.
    noLines.lineIntensities.reset();
    noLines.profile = std::vector<double>{1.0};
    // Two of the three spectra are written, hence the 2 in VAR_DIM. FIRST and LAST are the times
    // of the first and last page, not the smallest and largest: the last page has no retention
    // time, counts as 0, and so LAST is 0.000000 after a FIRST of 1.500000.
    SetSpectra({LineSpectrum(100.0, {25.5, 0.0}, 1.5), noLines, LineSpectrum(200.0, {7.0}, std::nullopt)});
    ASSERT_EQ(Export(3), 0);
    const std::string expected =
        "##TITLE= Zürich 1\r\n"
        "##JCAMP-DX= 6.00\r\n"
        "##DATA TYPE= MASS SPECTRUM\r\n"
        "##DATA CLASS= NTUPLES\r\n"
        "##ORIGIN= Ann Lee\r\n"
        "##OWNER= \r\n"
        "##LONGDATE= 2019/03/04 12:34:56 +01:00\r\n"
        "##SOURCE REFERENCE= " +
        AnalysisFile().string() +
        "\r\n"
        "##SAMPLE DESCRIPTION= C\r\n"
        "##SPECTROMETER/DATA SYSTEM= \r\n"
        "##NTUPLES= MASS SPECTRUM\r\n"
        "##VAR_NAME= MASS, INTENSITY, RETENTION TIME\r\n"
        "##SYMBOL= X, Y, T\r\n"
        "##VAR_TYPE= INDEPENDENT, DEPENDENT, INDEPENDENT\r\n"
        "##VAR_FORM= AFFN, AFFN, AFFN\r\n"
        "##VAR_DIM= , , 2\r\n"
        "##UNITS= M/Z, RELATIVE ABUNDANCE, SECONDS\r\n"
        "##FIRST= 1.500000\r\n"
        "##LAST= 0.000000\r\n"
        "##PAGE= T= 1.500000\r\n"
        "##NPOINTS= 2\r\n"
        "##DATA TABLE= (XY..XY), PEAKS\r\n"
        "100.000000,25.500000;101.000000,0.000000;\r\n"
        "##PAGE= T= 0.000000\r\n"
        "##NPOINTS= 1\r\n"
        "##DATA TABLE= (XY..XY), PEAKS\r\n"
        "200.000000,7.000000;\r\n"
        "##END NTUPLES= MASS SPECTRUM\r\n"
        "##END=\r\n";
    // The output path was empty, so the file lies beside the analysis and takes its name from the
    // sample name, here with a non-ASCII letter that must survive in the file name as well as in
    // the title.
    EXPECT_EQ(ReadOutput("Zürich 1.dx"), expected);
}

// The time range is that of the spectra written: a first and a last spectrum that deliver no
// line data, though the analysis's flags announce it, give no time.
TEST_F(TextWriters, JcampDxRangeIsThatOfTheSpectraWritten) {
    const auto withoutLines = [](double seconds) {
        FakeSpectrumDescription spectrum = LineSpectrum(0.0, {}, seconds);
        spectrum.lineIntensities.reset();
        spectrum.profile = std::vector<double>{1.0};
        return spectrum;
    };
    // Times are 1.5, 2.0, 3.0 and 4.5 with lines only in the middle two, so the expected range is
    // 2.0 to 3.0 and the dimension 2. Taking the range from the whole list would give 1.5 and 4.5.
    SetSpectra({withoutLines(1.5), LineSpectrum(100.0, {1.0}, 2.0), LineSpectrum(100.0, {2.0}, 3.0),
                withoutLines(4.5)});
    // Sets the bit that announces line data on all four spectra. It must follow SetSpectra, which
    // derives the flags from the real data, and it makes the writer find out from the spectra
    // themselves that two have none.
    for (int32_t& flags : analysis.quickInfo->dataFlags) flags |= 2;
    ASSERT_EQ(Export(3, (Root() / "range.dx").string()), 0);
    const std::string text = ReadWholeFile(Root() / "range.dx");
    EXPECT_NE(text.find("\r\n##VAR_DIM= , , 2\r\n##UNITS= M/Z, RELATIVE ABUNDANCE, SECONDS\r\n"
                        "##FIRST= 2.000000\r\n##LAST= 3.000000\r\n"),
              std::string::npos)
        << text;
}

TEST_F(TextWriters, JcampDxTitleFallsBackToCommentThenAnalysisName) {
    struct Case {
        std::string sampleName;
        std::string comment;
        std::string title;
    };
    // The cases go down the order of preference: the sample name wins over the comment, the
    // comment over the file name of the analysis. An empty string counts as not given.
    const std::vector<Case> cases = {{"S1", "C", "S1"}, {"", "C", "C"}, {"", "", "analysis.kvf"}};
    SetSpectra({LineSpectrum(100.0, {1.0}, 1.0)});
    for (const Case& c : cases) {
        analysis.metaInfo->sampleName = c.sampleName;
        analysis.metaInfo->sampleComment = c.comment;
        ASSERT_EQ(Export(3, (Root() / "out.dx").string()), 0);
        const std::string text = ReadWholeFile(Root() / "out.dx");
        // The title is the first line of the document, so the text up to the first CRLF is
        // compared whole; a title with something appended would fail.
        EXPECT_EQ(text.substr(0, text.find("\r\n")), "##TITLE= " + c.title);
    }
}

// Calls the writer directly, because the main export wants line data to exist and would not get
// this far. The caller then has to do what the export otherwise does: open the context's output
// before the writer runs and commit it before the file is read.
TEST_F(TextWriters, JcampDxWithoutSpectraEndsAfterTheHeader) {
    FakeCatalogue::Add(AnalysisFile(), analysis);
    CExportJob job(AnalysisFile().string(), SettingsFor(3), log);
    QORV::LMV::COutputFile& file = job.GetContext().Output();
    file.Open((Root() / "empty.dx").string());
    QORV::LMV::WriteJcampDx(job.GetContext(), job);
    file.Commit();
    const std::string text = ReadWholeFile(Root() / "empty.dx");
    // The end mark follows the last header line directly, which shows that the whole NTUPLES block
    // is dropped and not written with a dimension of 0.
    EXPECT_NE(text.find("##SPECTROMETER/DATA SYSTEM= \r\n##END=\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("NTUPLES= MASS"), std::string::npos);
}

// Recalibration asks Calibrator.ami with the spectra's analysis indices, also when filtering
// removed one before them, and the document says that it recalibrated.
TEST_F(TextWriters, RecalibrationAsksWithAnalysisIndices) {
    std::shared_ptr<FakeCalibratorReader> reader;
    ScopedCalibratorReaderFactory factory([&reader] {
        // Each call of the factory replaces the reader held by the test, so the requests checked
        // below belong to the latest export alone. The test's own pointer keeps the reader alive
        // after the job is gone.
        return reader = std::make_shared<FakeCalibratorReader>(true, MakeLinearTransformator(500.0, 1.0));
    });
    SetSpectra(
        {LineSpectrum(100.0, {1.0}, 1.0), LineSpectrum(100.0, {2.0}, 2.0), LineSpectrum(100.0, {3.0}, 3.0)});
    // The 0.5 sets the middle spectrum apart, and filtering removes it. Analysis indices 0 and 2
    // remain.
    analysis.quickInfo->conditionValues = {0.0, 0.5, 0.0};
    for (const int32_t format : {3, 4}) {
        ASSERT_EQ(Export(format, (Root() / "r").string()), 0);
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->requests.size(), 2u) << format;
        EXPECT_EQ(reader->requests[0].first, 0u);
        // The second spectrum written is the third of the analysis. Asking with its position after
        // filtering would give 1 and fetch the calibration of the removed spectrum.
        EXPECT_EQ(reader->requests[1].first, 2u);
    }
    const std::string text = ReadWholeFile(Root() / "r.dx");
    EXPECT_NE(text.find("\r\n##DATA PROCESSING= RECALIBRATION,  , \r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n500.000000,3.000000;\r\n"), std::string::npos) << text;
    // File names count the spectra written, so this one is 00001 although the calibrator was asked
    // for index 2. The mass 500 instead of 100 shows that the recalibration was used in place of
    // the spectrum's own.
    EXPECT_EQ(ReadWholeFile(Root() / "r_00001_3.00.csv"),
              std::string(kCsvHeader) + "500.000000,3.000000\r\n");
}

// Both writers export the same points: every point in order, zero intensities kept, arrays of
// different length cut to the shorter one, no points for empty data, and no JCAMP-DX page (nor
// VAR_DIM entry) for a spectrum without line data; a decimal comma in the global locale changes
// nothing.
TEST_F(TextWriters, BothWritersExportTheSamePoints) {
    struct Case {
        const char* name;
        FakeSpectrumDescription spectrum;
        std::vector<std::string> points;
        bool page = true;
    };
    FakeSpectrumDescription shortMasses = LineSpectrum(100.0, {1.0, 2.0, 3.0}, 1.0);
    // The override replaces the masses computed from the indices, which is how the two arrays get
    // different lengths: three intensities against two masses leave two points.
    shortMasses.massesOverride = std::vector<double>{100.0, 101.0};
    FakeSpectrumDescription longMasses = LineSpectrum(100.0, {4.0}, 1.0);
    longMasses.massesOverride = std::vector<double>{100.0, 101.0};
    FakeSpectrumDescription noLines = LineSpectrum(100.0, {}, 1.0);
    noLines.lineIntensities.reset();
    noLines.profile = std::vector<double>{1.0};
    const std::vector<Case> cases = {
        {"zero intensity kept",
         LineSpectrum(100.0, {25.5, 0.0}, 1.0),
         {"100.000000,25.500000", "101.000000,0.000000"}},
        {"negative and large", LineSpectrum(-0.25, {1e6}, 1.0), {"-0.250000,1000000.000000"}},
        {"masses shorter", shortMasses, {"100.000000,1.000000", "101.000000,2.000000"}},
        {"intensities shorter", longMasses, {"100.000000,4.000000"}},
        {"empty intensities", LineSpectrum(100.0, {}, 1.0), {}},
        {"no line data", noLines, {}, false},
    };
    // Stays in force for all exports of the loop, so a number formatted through the global locale
    // would show up as 100,000000 and break the comparison.
    ScopedCommaLocale comma;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A first spectrum with data, as the main export wants line data to exist.
        SetSpectra({LineSpectrum(1.0, {1.0}, 0.5), c.spectrum});
        ASSERT_EQ(Export(3, (Root() / "p").string()), 0);
        ASSERT_EQ(Export(4, (Root() / "p").string()), 0);
        std::string table;
        std::string csv = kCsvHeader;
        for (const std::string& point : c.points) {
            // The same point text serves both formats: JCAMP-DX puts a semicolon after each point
            // and keeps them on one line, CSV gives each its own line. Without points the table is
            // an empty line and the CSV file just its header.
            table += point + ";";
            csv += point + "\r\n";
        }
        const std::string jcamp = ReadWholeFile(Root() / "p.dx");
        if (!c.page) {
            EXPECT_EQ(jcamp.find("##PAGE= T= 1.000000"), std::string::npos);
            // Only the leading spectrum at 0.5 is counted, so the dimension drops from 2 to 1.
            EXPECT_NE(jcamp.find("##VAR_DIM= , , 1\r\n"), std::string::npos);
        } else {
            EXPECT_NE(jcamp.find("##VAR_DIM= , , 2\r\n"), std::string::npos);
            EXPECT_NE(jcamp.find("##PAGE= T= 1.000000\r\n##NPOINTS= " + std::to_string(c.points.size()) +
                                 "\r\n##DATA TABLE= (XY..XY), PEAKS\r\n" + table + "\r\n##END NTUPLES"),
                      std::string::npos)
                << jcamp;
        }
        // Checked for the case without a page too: the CSV writer still makes a file for a
        // spectrum without line data, holding only the header.
        EXPECT_EQ(ReadWholeFile(Root() / "p_00001_1.00.csv"), csv);
    }
}

// Pages and files longer than the sink's write size hold exactly what printf("%f") writes, also
// for ties, carries, negative zero and values beyond the integer path; the JCAMP-DX pages follow
// each other without a byte lost where the buffer was written out.
TEST_F(TextWriters, LongPagesAndFilesMatchPrintf) {
    std::vector<double> masses;
    std::vector<double> intensities;
    for (int i = 0; i < 6000; ++i) {
        // The step is 1/128, exact in binary, with seven decimals. Odd i therefore end in a 5 just
        // past the six printed digits, a true tie: rounding half to even turns 100.0078125 into
        // 100.007812 but 100.0234375 into 100.023438.
        masses.push_back(100.0 + 0.0078125 * i);
        // Each seventh value lies next to a rounding boundary where a carry can run through all
        // the nines into the integer part. The others are multiples of 0.25 up to 24999.75; the
        // product stays below 48 million, well within an int.
        intensities.push_back(i % 7 == 0 ? 9.9999995 + i : 0.25 * ((i * 7919) % 100000));
    }
    masses[1] = -0.0;
    // Rounds to zero but keeps its sign, so printf writes -0.000000, as it does for the negative
    // zero before it.
    masses[2] = -1e-9;
    intensities[3] = 2.5e13;
    intensities[4] = 1e300;
    FakeSpectrumDescription first = LineSpectrum(0.0, intensities, 1.5);
    first.massesOverride = masses;
    FakeSpectrumDescription second = LineSpectrum(0.0, intensities, 2.0);
    second.massesOverride = masses;
    SetSpectra({first, second});
    ASSERT_EQ(Export(3, (Root() / "p").string()), 0);
    ASSERT_EQ(Export(4, (Root() / "p").string()), 0);
    std::string table;
    std::string csv = kCsvHeader;
    // A double printed with %f takes at most 317 characters: a sign, 309 digits, the point and six
    // decimals. Two of them, the comma and the closing null need 636, so nothing is cut off.
    char point[700];
    for (std::size_t i = 0; i < masses.size(); ++i) {
        std::snprintf(point, sizeof point, "%f,%f", masses[i], intensities[i]);
        table += std::string(point) + ";";
        csv += std::string(point) + "\r\n";
    }
    const std::string pages =
        "##PAGE= T= 1.500000\r\n##NPOINTS= 6000\r\n##DATA TABLE= (XY..XY), PEAKS\r\n" + table +
        "\r\n##PAGE= T= 2.000000\r\n##NPOINTS= 6000\r\n##DATA TABLE= (XY..XY), PEAKS\r\n" + table +
        "\r\n##END NTUPLES= MASS SPECTRUM\r\n##END=\r\n";
    const std::string jcamp = ReadWholeFile(Root() / "p.dx");
    // Must come before the comparison: the start offset is an unsigned difference and would wrap
    // around if the document were shorter than the pages. Only the tail is compared, as the header
    // is covered by JcampDxDocument.
    ASSERT_GT(jcamp.size(), pages.size());
    EXPECT_TRUE(jcamp.compare(jcamp.size() - pages.size(), pages.size(), pages) == 0);
    EXPECT_EQ(ReadWholeFile(Root() / "p_00000_1.50.csv"), csv);
    EXPECT_EQ(ReadWholeFile(Root() / "p_00001_2.00.csv"), csv);
}

// Finite values whose sums are beyond a double (two intensities of 1.7e308) are looked at point by
// point and, all finite, written as printf writes them, every point kept and nothing told; the
// spectrum before them is written as usual.
TEST_F(TextWriters, FiniteValuesWhoseSumsAreBeyondADoubleAreWrittenWithoutAWord) {
    // The largest double is about 1.797e308, so the first two values add up to infinity although
    // each is finite. A check on the sum alone would wrongly report them. The negative zero must
    // keep its sign.
    const std::vector<double> intensities = {1.7e308, 1.7e308, -0.0};
    SetSpectra({LineSpectrum(1.0, {1.0}, 0.5), LineSpectrum(100.0, intensities, 1.0)});
    ASSERT_EQ(Export(3, (Root() / "p").string()), 0);
    ASSERT_EQ(Export(4, (Root() / "p").string()), 0);
    std::string table;
    std::string csv = kCsvHeader;
    char point[700];
    for (std::size_t i = 0; i < intensities.size(); ++i) {
        std::snprintf(point, sizeof point, "%f,%f", 100.0 + static_cast<double>(i), intensities[i]);
        table += std::string(point) + ";";
        csv += std::string(point) + "\r\n";
    }
    EXPECT_NE(ReadWholeFile(Root() / "p.dx")
                  .find("##NPOINTS= 3\r\n##DATA TABLE= (XY..XY), PEAKS\r\n" + table + "\r\n##END NTUPLES"),
              std::string::npos);
    EXPECT_EQ(ReadWholeFile(Root() / "p_00000_0.50.csv"), std::string(kCsvHeader) + "1.000000,1.000000\r\n");
    EXPECT_EQ(ReadWholeFile(Root() / "p_00001_1.00.csv"), csv);
    // The log has collected the lines of both exports, so this covers the two writers at once.
    for (const auto& line : log->lines)
        EXPECT_EQ(line.second.find("WARNING"), std::string::npos) << line.second;
}

TEST(Csv, FileNames) {
    struct Case {
        std::size_t position;
        bool hasRetentionTime;
        double retentionTime;
        const char* expected;
    };
    // The position is padded to at least five digits, and 100000 keeps its six. The time is
    // rounded to two decimals, 12.3456 to 12.35. The flag decides whether a time appears, not its
    // value: 0.0 gives _0.00 when set and no suffix when not.
    const std::vector<Case> cases = {
        {0, true, 1.5, "/x/a_00000_1.50.csv"},      {1, true, 3.25, "/x/a_00001_3.25.csv"},
        {0, true, 12.3456, "/x/a_00000_12.35.csv"}, {7, false, 0.0, "/x/a_00007.csv"},
        {7, true, 0.0, "/x/a_00007_0.00.csv"},      {100000, true, 1.0, "/x/a_100000_1.00.csv"},
    };
    ScopedCommaLocale comma;
    for (const Case& c : cases) {
        EXPECT_EQ(QORV::LMV::MakeCsvFileName("/x/a", c.position, c.hasRetentionTime, c.retentionTime),
                  c.expected);
    }
}

TEST_F(TextWriters, CsvWritesOneFilePerSpectrumWithoutLogLines) {
    FakeSpectrumDescription noLines = LineSpectrum(0.0, {}, std::nullopt);
    noLines.lineIntensities.reset();
    noLines.profile = std::vector<double>{1.0};
    SetSpectra({LineSpectrum(100.0, {25.5, 0.0}, 1.5), LineSpectrum(200.0, {1.0}, 3.25), noLines});
    // The folder has to exist beforehand; the CSV writer does not create it, as
    // CsvMissingFolderFailsWithId2 shows.
    std::filesystem::create_directories(Root() / "x");
    ASSERT_EQ(Export(4, (Root() / "x" / "a").string()), 0);
    EXPECT_EQ(FileNames(Root() / "x"),
              (std::vector<std::string>{"a_00000_1.50.csv", "a_00001_3.25.csv", "a_00002.csv"}));
    EXPECT_EQ(ReadWholeFile(Root() / "x" / "a_00000_1.50.csv"),
              std::string(kCsvHeader) + "100.000000,25.500000\r\n101.000000,0.000000\r\n");
    EXPECT_EQ(ReadWholeFile(Root() / "x" / "a_00002.csv"), kCsvHeader);
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(TextWriters, CsvWithEmptyOutputPathWritesBesideTheAnalysis) {
    SetSpectra({LineSpectrum(100.0, {1.0}, 1.5)});
    ASSERT_EQ(Export(4), 0);
    // Without a sample name the files are called Analysis; with one they take it. The second
    // export leaves the files of the first in place, so both are looked for in one listing.
    analysis.metaInfo->sampleName = "S1";
    ASSERT_EQ(Export(4), 0);
    const std::vector<std::string> files = FileNames(AnalysisFolder());
    EXPECT_NE(std::find(files.begin(), files.end(), "Analysis_00000_1.50.csv"), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "S1_00000_1.50.csv"), files.end());
}

TEST_F(TextWriters, CsvMissingFolderFailsWithId2) {
    SetSpectra({LineSpectrum(100.0, {1.0}, 1.5)});
    const std::string base = (Root() / "missing" / "a").string();
    EXPECT_EQ(Export(4, base), 2);
    ASSERT_FALSE(log->lines.empty());
    EXPECT_EQ(log->lines.back().first, 1);
    // The message names the full path of the spectrum's file, with position and time, not the base
    // path that was passed in.
    EXPECT_EQ(log->lines.back().second, "ERROR: could not open output file " + base + "_00000_1.50.csv");
}

// A CSV conversion that fails or is interrupted leaves none of its files: not the one being
// written, nor those written before it, nor a temporary file.
TEST_F(TextWriters, CsvFailureOrInterruptionLeavesNoFile) {
    ScopedCalibratorReaderFactory factory(
        [] { return std::make_shared<FakeCalibratorReader>(true, std::make_shared<FailsBeyondTen>()); });
    FakeSpectrumDescription outside = LineSpectrum(0.0, {2.0}, 2.5);
    // One index beyond the limit of FailsBeyondTen. The first spectrum converts and the second
    // throws, so the failure comes when there is already something to remove.
    outside.lineIndices = {50.0};
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "interrupted" : "failed");
        SetSpectra({LineSpectrum(0.0, {1.0}, 1.5), interrupted ? LineSpectrum(0.0, {1.0}, 2.5) : outside});
        std::filesystem::remove_all(Root() / "x");
        std::filesystem::create_directories(Root() / "x");
        FakeCatalogue::Add(AnalysisFile(), analysis);
        // The request is pending before the job starts and stays so until it is cleared; the job
        // has to notice it by itself.
        if (interrupted) QORV::LMV::RequestInterruption(SIGTERM);
        CExportJob job(AnalysisFile().string(), SettingsFor(4), log);
        try {
            job.Export((Root() / "x" / "a").string());
            ADD_FAILURE() << "the export succeeded";
        } catch (const MZXMLException& e) {
            // The two ways out are told apart by exception type: an interruption arrives as an
            // MZXMLException with its own id, the calibration failure as the plain runtime_error
            // that was thrown. The fixture's Export would let the latter escape, so the job is run
            // here.
            EXPECT_TRUE(interrupted);
            EXPECT_EQ(e.GetErrorId(), QORV::LMV::kConversionInterrupted);
            EXPECT_STREQ(e.what(), "conversion interrupted");
        } catch (const std::exception&) {
            EXPECT_FALSE(interrupted);
        }
        // Runs after both cases, outside the try block, since a request left pending would
        // interrupt the conversions of later tests.
        QORV::LMV::ClearInterruption();
        EXPECT_EQ(FileNames(Root() / "x"), std::vector<std::string>{});
    }
}

// Within a multiple conversion no output replaces another: a name written already becomes the
// analysis folder's name, then gets a number; the log says which file was written instead.
TEST_F(TextWriters, MultipleConversionGivesClashingOutputsNamesOfTheirOwn) {
    analysis.metaInfo->sampleName = "S1";
    SetSpectra({LineSpectrum(100.0, {1.0}, 1.5)});
    // All four share the sample name and three the folder name, so both fallbacks are needed: one
    // a.d becomes S1, b.d becomes b, another a.d becomes a, and the last finds S1 and a taken and
    // becomes S1_2.
    const std::vector<std::filesystem::path> folders = {Root() / "in" / "a.d", Root() / "in" / "b.d",
                                                        Root() / "in" / "x" / "a.d",
                                                        Root() / "in" / "y" / "a.d"};
    for (const std::filesystem::path& folder : folders) {
        std::filesystem::create_directories(folder);
        CreateFile(folder / "analysis.kvf");
        FakeCatalogue::Add(folder / "analysis.kvf", analysis);
    }
    struct Case {
        int32_t format;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {3, {"S1.dx", "S1_2.dx", "a.dx", "b.dx"}},
        {4, {"S1_00000_1.50.csv", "S1_2_00000_1.50.csv", "a_00000_1.50.csv", "b_00000_1.50.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::filesystem::path out = Root() / ("out" + std::to_string(c.format));
        std::filesystem::create_directories(out);
        QORV::LMV::CLMVExporter exporter;
        exporter.SetTargetFormat(c.format);
        // The 1 reports success and is not a count, as four analyses are converted.
        EXPECT_EQ(exporter.ConvertMultipleAndLog((Root() / "in").string(), out.string(), 2), 1);
        EXPECT_EQ(FileNames(out), c.files);
        const std::string logText = ReadWholeFile(Root() / "in" / "Lumivane.log");
        EXPECT_NE(logText.find("was written by this run already; writing " + (out / "a").string()),
                  std::string::npos)
            << logText;
    }
    // A later run may replace what an earlier one wrote.
    QORV::LMV::CLMVExporter exporter;
    exporter.SetTargetFormat(3);
    EXPECT_EQ(exporter.ConvertAndLog(folders[0].string(), (Root() / "out3").string(), 2), 1);
    // The same analysis is written again as S1.dx. Still four files means that it replaced the old
    // one; had names been remembered across runs, a fifth would have appeared.
    EXPECT_EQ(FileNames(Root() / "out3").size(), 4u);
}

// The exporter and the command line convert with the real writers; what they write reads back
// to the source arrays.
TEST_F(TextWriters, ExporterAndCommandLineConvert) {
    analysis.metaInfo->sampleName = "S1";
    SetSpectra({LineSpectrum(100.0, {25.5, 0.0}, 1.5), LineSpectrum(300.0, {1.0, 2.0, 3.0}, 3.25)});
    FakeCatalogue::Add(AnalysisFile(), analysis);
    QORV::LMV::CLMVExporter exporter;
    exporter.SetTargetFormat(3);
    EXPECT_EQ(exporter.ConvertAndLog(AnalysisFolder().string(), "", 2), 1);
    exporter.SetTargetFormat(4);
    // Removes the log of the JCAMP-DX run, so that the checks below see only what the CSV run
    // wrote.
    std::filesystem::remove(AnalysisFolder() / "Lumivane.log");
    EXPECT_EQ(exporter.ConvertAndLog(AnalysisFolder().string(), "", 2), 1);
    const std::string csvLog = ReadOutput("Lumivane.log");
    EXPECT_EQ(csvLog.find("Writing header data"), std::string::npos) << csvLog;
    EXPECT_EQ(csvLog.find("ERROR"), std::string::npos) << csvLog;
    const std::string jcamp = ReadOutput("S1.dx");
    EXPECT_NE(jcamp.find("\r\n100.000000,25.500000;101.000000,0.000000;\r\n"), std::string::npos);
    EXPECT_NE(jcamp.find("\r\n300.000000,1.000000;301.000000,2.000000;302.000000,3.000000;\r\n"),
              std::string::npos);
    EXPECT_EQ(
        ReadOutput("S1_00001_3.25.csv"),
        std::string(kCsvHeader) + "300.000000,1.000000\r\n301.000000,2.000000\r\n302.000000,3.000000\r\n");

    for (const char* format : {"jcamp", "csv"}) {
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        const std::string output = (Root() / "cli").string();
        EXPECT_EQ(QORV::LMV::RunLumivane({"convert", "-f", format, "-o", output, AnalysisFolder().string()},
                                         in, out, err),
                  0)
            << err.str();
    }
    // The command line must give the same bytes as the exporter. This works although the output
    // names differ, because the document names the analysis as its source and not the file it is
    // written to.
    EXPECT_EQ(ReadWholeFile(Root() / "cli.dx"), jcamp);
    EXPECT_EQ(ReadWholeFile(Root() / "cli_00000_1.50.csv"), ReadOutput("S1_00000_1.50.csv"));
}

}  // namespace
}  // namespace test
}  // namespace lumivane
