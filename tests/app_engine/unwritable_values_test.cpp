// Values an output cannot hold as they are, in every format: a value that is no finite number or
// that the format's schema refuses is told and left out of what the format constrains; a value
// the back end withholds is left out, not written as zero. The XML outputs pass their schemas.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/engine/export_job.h"
#include "tests/app_engine/engine_test_support.h"
#include "tests/support/validators.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;
using QORV::LMV::CExportJob;
using QORV::LMV::MZXMLException;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// A profile spectrum whose points lie at m/z c0, c0 + 1, ...
FakeSpectrumDescription Profile(double c0, std::vector<double> intensities, std::optional<double> seconds,
                                std::vector<double> precursors = {}) {
    FakeSpectrumDescription spectrum;
    spectrum.c0 = c0;
    spectrum.profile = std::move(intensities);
    spectrum.retentionTime = seconds;
    spectrum.precursors = std::move(precursors);
    spectrum.polarity = 0;
    return spectrum;
}

/// One format's conversion: the output (for CSV the file of `file`), the warnings its writer
/// gives, what the output holds and what it does not, and the schema it passes.
struct FormatCase {
    int32_t format = 0;
    std::string output;
    std::vector<std::string> warnings;
    std::vector<std::pair<std::string, std::string>> holds;  ///< file, text
    std::vector<std::pair<std::string, std::string>> lacks;  ///< file, text
    const char* schema = nullptr;
};

class UnwritableValues : public EngineFixture {
protected:
    UnwritableValues() {
        analysis.metaInfo = FakeMetaInfoDescription();
        analysis.metaInfo->sampleName = "S1";
        analysis.metaInfo->parameterDefinitions = {{"Collision_Energy_Act", 7}};
        analysis.quickInfo = FakeQuickInfoDescription();
        // The mzML writer takes its vocabularies from the ontologies the registry names.
        CreateFile(Root() / "registry" / "HKEY_LOCAL_MACHINE.reg",
                   std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n"
                               "\"MS\"=\"") +
                       kDebianPsiMs + "\"\r\n\"UO\"=\"" + kDebianUnits + "\"\r\n");
    }

    void SetSpectra(std::vector<FakeSpectrumDescription> spectra) {
        analysis.quickInfo->dataFlags = DataFlagsOf(spectra);
        analysis.spectra = std::move(spectra);
    }

    /// Converts the profile spectra into `format` at Root()/out; the exception's id, or 0.
    int32_t Export(int32_t format) {
        FakeCatalogue::Add(AnalysisFile(), analysis);
        log = std::make_shared<RecordingLog>();
        CExportJob job(AnalysisFile().string(), SettingsFor(format), log);
        job.SetSpectrumMode(true);
        try {
            job.Export((Root() / "out").string());
            return 0;
        } catch (const MZXMLException& e) {
            return e.GetErrorId();
        }
    }

    /// The warnings the conversion logged, without their mark.
    std::vector<std::string> Warnings() const {
        std::vector<std::string> warnings;
        for (const auto& line : log->lines) {
            if (line.second.rfind("WARNING: ", 0) == 0) warnings.push_back(line.second.substr(9));
        }
        return warnings;
    }

    void Check(const FormatCase& c) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        if (c.format == 2 && !ValidatorsAvailable({kDebianPsiMs, kDebianUnits})) return;
        ASSERT_EQ(Export(c.format), 0);
        EXPECT_EQ(Warnings(), c.warnings);
        for (const auto& [file, text] : c.holds)
            EXPECT_NE(ReadWholeFile(Root() / file).find(text), std::string::npos)
                << file << " lacks " << text;
        for (const auto& [file, text] : c.lacks)
            EXPECT_EQ(ReadWholeFile(Root() / file).find(text), std::string::npos)
                << file << " holds " << text;
        // No field of the output is a number's text for infinity or NaN.
        const std::regex noNumber("(^|[\">,;= ])-?(inf|nan)([\"<,;\r]|$)");
        EXPECT_FALSE(std::regex_search(ReadWholeFile(Root() / c.output), noNumber)) << c.output;
        if (c.schema && ValidatorsAvailable({kXmllint, c.schema})) {
            const std::string command = std::string(kXmllint) + " --noout --nonet --schema " + c.schema +
                                        " '" + (Root() / c.output).string() + "' 2>/dev/null";
            EXPECT_EQ(std::system(command.c_str()), 0) << c.output << " fails its schema";
        }
    }

    FakeAnalysisDescription analysis;
    std::shared_ptr<RecordingLog> log;
};

// One flipped bit makes a stored intensity infinity; a raw count has its top bit set; a collision
// energy and a precursor m/z are no numbers. Each output tells each spectrum's values and holds
// none of them: the point is left out of the peaks (JCAMP-DX marks its value missing), and no base
// peak, total, count, energy or precursor value that is no number or that the schema refuses is
// written.
TEST_F(UnwritableValues, ValuesThatAreNoNumberAreToldAndLeftOut) {
    FakeSpectrumDescription first = Profile(100.0, {5.0, kInfinity, 7.0}, 1.5);
    first.lineIntensities = std::vector<double>{5.0, kInfinity, 7.0};
    first.lineIndices = {0.0, 1.0, 2.0};
    first.rawCount = 2147483650u;
    // Beyond a 32-bit float, as the documents write their peaks by default.
    FakeSpectrumDescription second = Profile(200.0, {1.0, 2.0, 1e39}, 2.5, {101.0});
    second.parameterValues = {{7, kInfinity}};
    SetSpectra({first, second, Profile(300.0, {3.0, 4.0}, 3.5, {kNaN})});

    const std::string peaks1 =
        "spectrum 1: 1 of its 3 intensities is not a finite number (infinity, at m/z 101.00000000)";
    const std::string leftOut1 = "the point, the base peak and the total ion current are left out";
    const std::string energy2 =
        "spectrum 2: 1 of its 3 intensities is no number a 32-bit float holds (1e+39, at m/z 202.00000000); "
        "its "
        "collision energy infinity is not a finite number";
    const std::string leftOut2 =
        "the point, the base peak, the total ion current and the collision energy are left out";
    const std::string precursor3 = "spectrum 3: its precursor m/z NaN is not a finite number; ";
    const std::vector<FormatCase> cases = {
        {0,
         "out.mzXML",
         {peaks1 + "; " + leftOut1,
          energy2 +
              "; the intensity its parent's line data give at its precursor m/z 101.00000000 is not a "
              "finite number (infinity); " +
              leftOut2 +
              "; the precursor intensity is written as -1.0, as "
              "for a precursor without parent data",
          precursor3 + "the precursor is left out"},
         {{"out.mzXML", "msLevel=\"1\" peaksCount=\"2\" lowMz=\"100.00000000\" highMz=\"102.00000000\">"},
          {"out.mzXML", "<precursorMz precursorIntensity=\"-1.0\">101.00000000</precursorMz>"}},
         {{"out.mzXML", "collisionEnergy"}},
         kMzXmlSchema},
        {1,
         "out.mzData",
         {peaks1 + "; its acquisition count 2147483650 is beyond a 32-bit integer; the point, the base peak, "
                   "the total ion "
                   "current and the acquisition count are left out",
          energy2 + "; " + leftOut2, precursor3 + "the precursor m/z is left out"},
         {{"out.mzData",
           "<spectrumSettings>\r\n<spectrumInstrument msLevel=\"1\" mzRangeStart=\"100.00000000\" "
           "mzRangeStop=\"102.00000000\">"},
          {"out.mzData", "name=\"TimeInMinutes\" value=\"0.025\"/>\r\n</spectrumInstrument>"},
          {"out.mzData", "length=\"2\""}},
         {{"out.mzData", "2147483650"}, {"out.mzData", "Collision Energy"}},
         kMzDataSchema},
        {2,
         "out.mzML",
         {peaks1 + "; " + leftOut1, energy2 + "; " + leftOut2, precursor3 + "the selected ion is left out"},
         {{"out.mzML", "id=\"scan=1\" defaultArrayLength=\"2\">"},
          {"out.mzML",
           "name=\"profile spectrum\"/>\r\n<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" "
           "value=\"1\"/>\r\n<cvParam cvRef=\"MS\" accession=\"MS:1000527\""},
          {"out.mzML", "<precursor>\r\n<activation>"}},
         {{"out.mzML", "MS:1000045"}},
         kMzMlSchema},
        {3,
         "out.dx",
         {peaks1 + "; such a value is written as ?"},
         {{"out.dx",
           "##NPOINTS= 3\r\n##DATA TABLE= (XY..XY), PEAKS\r\n100.000000,5.000000;101.000000,?;"
           "102.000000,7.000000;\r\n"}},
         {},
         nullptr},
        {4,
         "out_00000_1.50.csv",
         {peaks1 + "; the point is left out"},
         {{"out_00000_1.50.csv", "\r\n100.000000,5.000000\r\n102.000000,7.000000\r\n"}},
         {},
         nullptr},
    };
    for (const FormatCase& c : cases) Check(c);
}

// A retention time the back end withholds is left out, told by the back end alone: no attribute,
// parameter or file-name part, and "?" (a missing value) in JCAMP-DX, while the spectrum beside it
// keeps its time.
TEST_F(UnwritableValues, AWithheldRetentionTimeIsLeftOutNotWrittenAsZero) {
    FakeSpectrumDescription withheld = Profile(200.0, {1.0, 2.0}, std::nullopt);
    withheld.retentionTimeWithheld = true;
    SetSpectra({Profile(100.0, {5.0, 7.0}, 1.5), withheld});
    const std::vector<FormatCase> cases = {
        {0,
         "out.mzXML",
         {},
         {{"out.mzXML", "<scan num=\"1\" centroided=\"0\" retentionTime=\"PT1.50000000S\" polarity"},
          {"out.mzXML", "<scan num=\"2\" centroided=\"0\" polarity=\"+\" msLevel=\"1\""}},
         {{"out.mzXML", "PT0"}},
         kMzXmlSchema},
        {1,
         "out.mzData",
         {},
         {{"out.mzData", "name=\"TimeInMinutes\" value=\"0.025\""}},
         {{"out.mzData", "value=\"0\""}},
         kMzDataSchema},
        {2, "out.mzML", {}, {{"out.mzML", "value=\"0.025\""}}, {{"out.mzML", "value=\"0\""}}, kMzMlSchema},
        {3,
         "out.dx",
         {},
         {{"out.dx", "##FIRST= 1.500000\r\n##LAST= ?\r\n##PAGE= T= 1.500000\r\n"},
          {"out.dx", "##PAGE= T= ?\r\n"}},
         {},
         nullptr},
        {4,
         "out_00001.csv",
         {},
         {{"out_00000_1.50.csv", "100.000000,5.000000"}, {"out_00001.csv", "200.000000"}},
         {},
         nullptr},
    };
    for (const FormatCase& c : cases) Check(c);
}

// A collision energy beyond a 32-bit integer is written as it is truncated, not as another value;
// one that is no 64-bit integer is told and left out.
TEST_F(UnwritableValues, ACollisionEnergyIsWrittenAsStoredOrLeftOut) {
    FakeSpectrumDescription large = Profile(100.0, {5.0, 7.0}, 1.5, {101.0});
    large.parameterValues = {{7, 3000000000.75}};
    FakeSpectrumDescription huge = Profile(200.0, {1.0, 2.0}, 2.5, {201.0});
    huge.parameterValues = {{7, 1e20}};
    SetSpectra({large, huge});
    Check(
        {0,
         "out.mzXML",
         {"spectrum 2: its collision energy 100000000000000000000 is beyond a 64-bit integer; the collision "
          "energy is left out"},
         {{"out.mzXML", "msLevel=\"2\" collisionEnergy=\"3000000000\" peaksCount=\"2\""}},
         {{"out.mzXML", "2147483647"}},
         kMzXmlSchema});
}

}  // namespace
}  // namespace test
}  // namespace lumivane
