// The JCAMP-DX and CSV writers, run through the main export on fake analyses.

#include <gtest/gtest.h>

#include <algorithm>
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
#include "app/engine/output_file.h"
#include "app/engine/writer_table.h"
#include "app/writers/jcamp_dx_writer.h"
#include "tests/app_engine/engine_test_support.h"
#include "tests/support/stub_transformator.h"

namespace lumivane {
namespace test {
namespace {

using QORV::LMV::CExportJob;
using QORV::LMV::MZXMLException;
using QORV::LMV::ScopedWriter;

/// A line spectrum with m/z = c0 + index for the indices 0 .. n-1.
FakeSpectrumDescription LineSpectrum(double c0, std::vector<double> intensities,
                                     std::optional<double> retentionTime) {
    FakeSpectrumDescription spectrum;
    spectrum.c0 = c0;
    for (std::size_t i = 0; i < intensities.size(); ++i)
        spectrum.lineIndices.push_back(static_cast<double>(i));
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
            if (index > 10.0) throw std::runtime_error("index outside the calibration");
            masses.push_back(index);
        }
    }
};

/// A decimal comma in the C++ global locale, for the scope.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

class ScopedCommaLocale {
public:
    ScopedCommaLocale()
        : m_previous(std::locale::global(std::locale(std::locale::classic(), new CommaDecimal))) {}
    ~ScopedCommaLocale() { std::locale::global(m_previous); }

private:
    std::locale m_previous;
};

class TextWriters : public EngineFixture {
protected:
    TextWriters() : m_jcamp(3, [](CExportJob& job) { QORV::LMV::WriteJcampDx(job); }) {
        analysis.metaInfo = FakeMetaInfoDescription();
        analysis.quickInfo = FakeQuickInfoDescription();
    }

    void SetSpectra(std::vector<FakeSpectrumDescription> spectra) {
        analysis.quickInfo->dataFlags.assign(spectra.size(), 3);
        analysis.spectra = std::move(spectra);
    }

    /// Exports the analysis folder; the exception's id, or 0 when it succeeded.
    int32_t Export(int32_t format, const std::string& output = std::string()) {
        FakeCatalogue::Add(AnalysisFile(), analysis);
        CExportJob job(AnalysisFile().string(), format, log, false);
        job.SetSpectrumMode(false);
        try {
            job.Export(output, format);
            return 0;
        } catch (const MZXMLException& e) {
            return e.GetErrorId();
        }
    }

    std::string ReadOutput(const std::string& name) const { return ReadWholeFile(AnalysisFolder() / name); }

    FakeAnalysisDescription analysis;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();

private:
    ScopedWriter m_jcamp;
};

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
    // The second spectrum has no line data; the last no retention time.
    FakeSpectrumDescription noLines = LineSpectrum(0.0, {}, 2.0);
    noLines.lineIntensities.reset();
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
        "##VAR_DIM= , , 3\r\n"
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
    EXPECT_EQ(ReadOutput("Zürich 1.dx"), expected);
}

TEST_F(TextWriters, JcampDxTitleFallsBackToCommentThenAnalysisName) {
    struct Case {
        std::string sampleName;
        std::string comment;
        std::string title;
    };
    const std::vector<Case> cases = {{"S1", "C", "S1"}, {"", "C", "C"}, {"", "", "analysis.kvf"}};
    SetSpectra({LineSpectrum(100.0, {1.0}, 1.0)});
    for (const Case& c : cases) {
        analysis.metaInfo->sampleName = c.sampleName;
        analysis.metaInfo->sampleComment = c.comment;
        ASSERT_EQ(Export(3, (Root() / "out.dx").string()), 0);
        const std::string text = ReadWholeFile(Root() / "out.dx");
        EXPECT_EQ(text.substr(0, text.find("\r\n")), "##TITLE= " + c.title);
    }
}

TEST_F(TextWriters, JcampDxWithoutSpectraEndsAfterTheHeader) {
    FakeCatalogue::Add(AnalysisFile(), analysis);
    CExportJob job(AnalysisFile().string(), 3, log, false);
    QORV::LMV::COutputFile& file = QORV::LMV::GetOutputFile();
    file.Open((Root() / "empty.dx").string());
    QORV::LMV::WriteJcampDx(job);
    file.Commit();
    const std::string text = ReadWholeFile(Root() / "empty.dx");
    EXPECT_NE(text.find("##SPECTROMETER/DATA SYSTEM= \r\n##END=\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("NTUPLES= MASS"), std::string::npos);
}

// Recalibration asks Calibrator.ami with the spectra's analysis indices, also when filtering
// removed one before them, and the document says that it recalibrated.
TEST_F(TextWriters, RecalibrationAsksWithAnalysisIndices) {
    std::shared_ptr<FakeCalibratorReader> reader;
    ScopedCalibratorReaderFactory factory([&reader] {
        return reader = std::make_shared<FakeCalibratorReader>(true, MakeLinearTransformator(500.0, 1.0));
    });
    SetSpectra(
        {LineSpectrum(100.0, {1.0}, 1.0), LineSpectrum(100.0, {2.0}, 2.0), LineSpectrum(100.0, {3.0}, 3.0)});
    analysis.quickInfo->conditionValues = {0.0, 0.5, 0.0};
    for (const int32_t format : {3}) {
        ASSERT_EQ(Export(format, (Root() / "r").string()), 0);
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->requests.size(), 2u) << format;
        EXPECT_EQ(reader->requests[0].first, 0u);
        EXPECT_EQ(reader->requests[1].first, 2u);
    }
    const std::string text = ReadWholeFile(Root() / "r.dx");
    EXPECT_NE(text.find("\r\n##DATA PROCESSING= RECALIBRATION,  , \r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n500.000000,3.000000;\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace test
}  // namespace lumivane
