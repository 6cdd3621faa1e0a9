// The mzData writer, run through the main export on fake analyses. What it writes is read back
// as users' tools read it: the arrays decoded (base64, big-endian, 32 or 64 bit) and the file
// validated against the mzData 1.05 schema with xmllint when that is installed.

#include "app/writers/mzdata_writer.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/automation/lmv_exporter.h"
#include "app/cli/run_lumivane.h"
#include "app/engine/export_job.h"
#include "foundation/gvl/src/generic/registry_helper.h"
#include "platform/files/file_io.h"
#include "tests/app_engine/engine_test_support.h"
#include "tests/support/validators.h"

// Each test describes a fake analysis in memory, exports it to a real file and compares the text
// of that file with what the description implies. The fixture holds the analysis, the log and an
// optional replacement writer; a test fills these, and the export registers the analysis in the
// fake catalogue before the job opens it, so changes must come before the export call. Helper
// functions then cut single spectra and arrays out of the document by plain text search, which
// ties them to its exact line breaks and attribute order. Whole-document comparisons replace the
// completion time first, as it differs on each run.
extern char** environ;

namespace lumivane {
namespace test {
namespace {

using QORV::GVL::GENERIC::CRegistryHelper;
using QORV::LMV::CExportJob;

// Links the parameter definition set up in the fixture to the value a spectrum carries. Both sides
// must use the same number, or the writer has no collision energy to find.
const int32_t kCollisionEnergyId = 5;

/// Line data at m/z c0, c0 + 1, ... with the given intensities.
FakeSpectrumDescription Lines(double c0, std::vector<double> intensities,
                              std::vector<double> precursors = {}) {
    // A line's m/z is c0 plus its index, so c0 = 100 with three intensities gives lines at 100,
    // 101 and 102. With no precursors the spectrum is exported as MS level 1, with one as level 2.
    FakeSpectrumDescription spectrum;
    spectrum.c0 = c0;
    for (std::size_t i = 0; i < intensities.size(); ++i)
        spectrum.lineIndices.push_back(static_cast<double>(i));
    // Moved after the loop, which still needs the size of the vector.
    spectrum.lineIntensities = std::move(intensities);
    spectrum.precursors = std::move(precursors);
    // Seconds: the export shows these 90.0 as 1.5 minutes. Polarity 0 comes out as "+" and scan
    // mode 0 as MSScan; tests that need something else overwrite the fields afterwards.
    spectrum.retentionTime = 90.0;
    spectrum.polarity = 0;
    spectrum.scanMode = 0;
    return spectrum;
}

/// The values of a base64 array of big-endian IEEE numbers of `precision` bits.
std::vector<double> DecodeBigEndian(const std::string& text, int precision) {
    std::string bytes;
    // The source pumps the whole text through during construction, so `bytes` is complete after
    // this statement. The decoder and the sink are owned by the object they are attached to and
    // need no delete.
    CryptoPP::StringSource source(text, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
    const std::size_t width = precision == 64 ? 8 : 4;
    // A length that is not a multiple of the width is reported here; the loop below then drops the
    // incomplete tail instead of reading past the end.
    EXPECT_EQ(bytes.size() % width, 0u);
    std::vector<double> values;
    for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
        // Shifting in the most significant byte first gives the same number on a host of either
        // byte order. For example, the bytes 42 C8 80 00 become 0x42C88000, which is 100.25 as a
        // 32-bit float.
        uint64_t bits = 0;
        for (std::size_t k = 0; k < width; ++k)
            bits = (bits << 8) | static_cast<unsigned char>(bytes[at + k]);
        if (width == 8) {
            double value;
            std::memcpy(&value, &bits, sizeof value);
            values.push_back(value);
        } else {
            // Narrowed before the copy, since the first four bytes of a 64-bit integer are its low
            // half on little-endian hosts but not on big-endian ones.
            const uint32_t narrowBits = static_cast<uint32_t>(bits);
            float value;
            std::memcpy(&value, &narrowBits, sizeof value);
            values.push_back(static_cast<double>(value));
        }
    }
    return values;
}

/// The text from `begin` up to and including `end`; empty when either is missing.
std::string Cut(const std::string& text, const std::string& begin, const std::string& end) {
    const std::size_t from = text.find(begin);
    if (from == std::string::npos) return std::string();
    // The search for the end starts at the match itself, so the result stops at the first end mark
    // after it and does not run into a later block.
    const std::size_t to = text.find(end, from);
    return to == std::string::npos ? std::string() : text.substr(from, to + end.size() - from);
}

// The closing quote in the start mark keeps id 2 from matching 20 or 21. An empty result means
// that the document has no spectrum with this id, which the tests also use as a check.
std::string SpectrumBlock(const std::string& document, int id) {
    return Cut(document, "<spectrum id=\"" + std::to_string(id) + "\">", "</spectrum>\r\n");
}

/// The base64 text of the spectrum's m/z ("mzArrayBinary") or intensity ("intenArrayBinary")
/// array, and its data attributes.
struct ArrayText {
    std::string attributes;
    std::string base64;
};

// Relies on the data element following the array's opening tag after exactly one CRLF. If the
// array is missing, both fields stay empty.
ArrayText FindArray(const std::string& block, const std::string& array) {
    const std::string data = Cut(block, "<" + array + ">\r\n<data ", "</data>");
    ArrayText found;
    // Length of the text before the attributes, for mzArrayBinary 1 + 13 + 9 = 23. If Cut returned
    // an empty string, this start lies past its end; find then returns npos and the function
    // leaves early.
    const std::size_t start = std::strlen("<") + array.size() + std::strlen(">\r\n<data ");
    const std::size_t close = data.find('>', start);
    if (close == std::string::npos) return found;
    found.attributes = data.substr(start, close - start);
    // Takes what lies between the '>' of the opening tag and the closing tag, whose length is
    // subtracted together with everything up to and including that '>'.
    found.base64 = data.substr(close + 1, data.size() - close - 1 - std::strlen("</data>"));
    return found;
}

class MzData : public EngineFixture {
protected:
    // The values set here reappear as fixed text in Header: S1, Ann Lee, "Acq 1.2", ESI and TOF. A
    // change on one side needs the same change on the other.
    MzData() {
        // In POSIX notation the sign counts hours west of Greenwich, so "LMV-3" is three hours
        // east, UTC+3. WithoutCompletionTime expects the resulting "+03:00".
        m_environment.SetTimeZone("LMV-3");
        analysis.metaInfo = FakeMetaInfoDescription();
        analysis.metaInfo->sampleName = "S1";
        analysis.metaInfo->operatorName = "Ann Lee";
        analysis.metaInfo->acquisitionSoftware = "Acq";
        analysis.metaInfo->acquisitionSoftwareVersion = "1.2";
        analysis.metaInfo->instrumentKind = QORV::OMRA::READ::InstrumentKind{1, 0.0f};
        analysis.metaInfo->ionSourceType = 1;
        analysis.metaInfo->parameterDefinitions = {{"Collision_Energy_Act", kCollisionEnergyId}};
        analysis.quickInfo = FakeQuickInfoDescription();
    }

    // Sets the spectra together with the data flags derived from them, so that the two agree. The
    // flags must be computed first, because the move empties the argument. Other quickInfo fields
    // keep their values.
    void SetSpectra(std::vector<FakeSpectrumDescription> spectra) {
        analysis.quickInfo->dataFlags = DataFlagsOf(spectra);
        analysis.spectra = std::move(spectra);
    }

    // Writes an export option to the options key in the registry, from where the export takes it.
    // Call it before exporting.
    static void SetOption(const char* name, uint32_t value) {
        CRegistryHelper::SetDWORDValue(1, QORV::LMV::GetOptionsKeyPath(), name, value);
    }

    /// Exports the analysis to out.mzData in the test folder and returns the document.
    std::string Export(bool profile = false) {
        ExportOnly(profile);
        return ReadWholeFile(Output());
    }

    // Registers the current state of `analysis` again on each call, so a test can change it and
    // export repeatedly; each run uses the same output path. Use this instead of Export when the
    // test reads the file itself.
    void ExportOnly(bool profile = false) {
        FakeCatalogue::Add(AnalysisFile(), analysis);
        // While `writer` is empty, format 1 selects the mzData writer; a function placed there
        // runs in its stead.
        CExportJob job(AnalysisFile().string(), SettingsFor(1, writer), log);
        job.SetSpectrumMode(profile);
        job.Export(Output().string());
    }

    std::filesystem::path Output() const { return Root() / "out.mzData"; }

    /// Runs xmllint --noout --nonet --schema over the file (no shell); its exit code and its
    /// messages.
    static std::pair<int, std::string> RunXmllint(const std::filesystem::path& file) {
        const std::filesystem::path messages = file.string() + ".xmllint";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 2 is standard error, where xmllint prints its messages. O_TRUNC drops the
        // messages of an earlier run on the same file.
        posix_spawn_file_actions_addopen(&actions, 2, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args = {kXmllint,   "--noout",     "--nonet",
                                         "--schema", kMzDataSchema, file.string()};
        // The pointers refer into the strings of `args`, so that vector must stay unchanged until
        // the spawn has returned. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        // posix_spawn returns the error number itself instead of setting errno, hence strerror on
        // the result. It does not search PATH, so kXmllint must be a path to the program.
        const int spawned = posix_spawn(&child, kXmllint, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return {-1, std::strerror(spawned)};
        int status = 0;
        ::waitpid(child, &status, 0);
        // An exit code of -1 stands for a child that did not end normally, such as one killed by a
        // signal, and above for one that could not be started. Neither can be mistaken for the 0
        // of a valid file.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(messages)};
    }

    /// The file passes the mzData 1.05 schema; without xmllint or the schema the test is marked
    /// skipped, or failed where validators are required.
    static void ExpectSchemaValid(const std::filesystem::path& file) {
        if (!ValidatorsAvailable({kXmllint, kMzDataSchema})) return;
        const std::pair<int, std::string> run = RunXmllint(file);
        EXPECT_EQ(run.first, 0) << run.second << ReadWholeFile(file);
    }

    // Description that the next export registers. The constructor fills metaInfo and quickInfo, so
    // tests may dereference both without a check.
    FakeAnalysisDescription analysis;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    /// Empty: the mzData writer.
    QORV::LMV::WriterOverride writer;

    ScopedEnvironment m_environment;
};

/// The document's completionTime replaced by "T", after checking its form.
std::string WithoutCompletionTime(const std::string& document) {
    // Requires milliseconds and the offset of the fixture's time zone. A time in another form
    // fails the check and stays in the text, so a later comparison with Header fails as well.
    static const std::regex time(R"(completionTime="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+03:00")");
    EXPECT_TRUE(std::regex_search(document, time)) << document.substr(0, 2000);
    return std::regex_replace(document, time, "completionTime=\"T\"");
}

// Expected text from the XML declaration to the end of the description, with "T" as completion
// time. The arguments are inserted as they are: folderUri must end with a slash and need no
// escaping, and the other two must be empty or whole elements that end with CRLF.
std::string Header(const std::string& folderUri, const std::string& sampleDescription,
                   const std::string& processing) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
           "<mzData xsi:noNamespaceSchemaLocation=\"http://psidev.sourceforge.net/ms/xml/mzdata/mzdata.xsd\" "
           "version=\"1.05\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "accessionNumber=\"1\">\r\n"
           "<cvLookup cvLabel=\"PSI\" fullName=\"The PSI Ontology\" version=\"1.4.0\" "
           "address=\"http://psidev.sourceforge.net/ontology/\"/>\r\n"
           "<description>\r\n<admin>\r\n<sampleName>S1</sampleName>\r\n" +
           sampleDescription +
           "<sourceFile>\r\n<nameOfFile>analysis.kvf</nameOfFile>\r\n"
           "<pathToFile>file://" +
           folderUri +
           "</pathToFile>\r\n<fileType>Acq 1.2</fileType>\r\n</sourceFile>\r\n"
           "<contact>\r\n<name>Ann Lee</name>\r\n<institution/>\r\n</contact>\r\n</admin>\r\n"
           "<instrument>\r\n<instrumentName/>\r\n<source>\r\n"
           "<cvParam cvLabel=\"PSI\" accession=\"PSI:1000008\" name=\"IonizationType\" value=\"ESI\"/>\r\n"
           "</source>\r\n<analyzerList count=\"1\">\r\n<analyzer>\r\n"
           "<cvParam cvLabel=\"PSI\" accession=\"PSI:1000010\" name=\"AnalyzerType\" value=\"TOF\"/>\r\n"
           "</analyzer>\r\n</analyzerList>\r\n<detector>\r\n"
           "<cvParam cvLabel=\"PSI\" accession=\"PSI:1000026\" name=\"DetectorType\" "
           "value=\"MS:1000253\"/>\r\n"
           "</detector>\r\n</instrument>\r\n"
           "<dataProcessing>\r\n<software completionTime=\"T\">\r\n<name>Lumivane</name>\r\n"
           "<version>4.0.0.8</version>\r\n</software>\r\n<processingMethod>\r\n" +
           processing + "</processingMethod>\r\n</dataProcessing>\r\n</description>\r\n";
}

// The processing term of a line export; a profile export has ContinuumMassSpectrum in its place.
const char kCentroid[] =
    "<cvParam cvLabel=\"PSI\" accession=\"PSI:1000035\" name=\"PeakProcessing\" "
    "value=\"CentroidMassSpectrum\"/>\r\n";

// The whole document of a line export: header, an MS1 and an MS2 that names it.
TEST_F(MzData, LineDocument) {
    // An empty comment leaves the sampleDescription element out altogether, while "C & D" shows
    // that the text is escaped as an attribute value.
    struct Case {
        std::string comment;
        std::string sampleDescription;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"C & D",
         "<sampleDescription>\r\n<userParam name=\"sampleDescription\" value=\"C &amp; D\"/>\r\n"
         "</sampleDescription>\r\n"}};
    // The precursor at 100.0 is a line of the first spectrum but not its base peak, which is
    // 101.0. The expected text therefore has spectrumRef "0" and no precursorIntensity.
    FakeSpectrumDescription ms2 = Lines(200.0, {3.0});
    ms2.precursors = {100.0};
    ms2.polarity = 1;
    ms2.scanMode = 2;
    // The expected text has 25 for this value: the fraction is cut off, not rounded to 26.
    ms2.parameterValues = {{kCollisionEnergyId, 25.7}};
    // The zero at m/z 100 leaves the arrays, yet the range still starts at 100. The first array
    // holds 42 CA 00 00 42 CC 00 00, which is 101 and 102. The total ion current is 0 + 8 + 2.5 =
    // 10.5.
    SetSpectra({Lines(100.0, {0.0, 8.0, 2.5}), ms2});
    const std::string folderUri = AnalysisFolder().string() + "/";
    // Header inserts the path without escaping it, so a test folder with other characters stops
    // the test here with a clear message instead of a mismatch in the long comparison.
    ASSERT_TRUE(std::regex_match(folderUri, std::regex("[A-Za-z0-9/._-]+"))) << folderUri;
    for (const Case& c : cases) {
        analysis.metaInfo->sampleComment = c.comment;
        const std::string expected =
            Header(folderUri, c.sampleDescription, kCentroid) +
            "<spectrumList count=\"2\">\r\n"
            "<spectrum id=\"1\">\r\n<spectrumDesc>\r\n<spectrumSettings>\r\n"
            "<acqSpecification spectrumType=\"discrete\" methodOfCombination=\"sum\" count=\"1\">\r\n"
            "<acquisition acqNumber=\"1\"/>\r\n</acqSpecification>\r\n"
            "<spectrumInstrument msLevel=\"1\" mzRangeStart=\"100.00000000\" "
            "mzRangeStop=\"102.00000000\">\r\n"
            "<cvParam cvLabel=\"PSI\" accession=\"PSI:1000037\" name=\"Polarity\" value=\"+\"/>\r\n"
            "<cvParam cvLabel=\"PSI\" accession=\"PSI:1000036\" name=\"ScanMode\" value=\"MSScan\"/>\r\n"
            "<cvParam cvLabel=\"PSI\" accession=\"PSI:1000038\" name=\"TimeInMinutes\" value=\"1.5\"/>\r\n"
            "<userParam name=\"basePeakMz\" value=\"101.00000000\"/>\r\n"
            "<userParam name=\"basePeakIntensity\" value=\"8.00000000\"/>\r\n"
            "<userParam name=\"totIonCurrent\" value=\"10.50000000\"/>\r\n"
            "</spectrumInstrument>\r\n</spectrumSettings>\r\n</spectrumDesc>\r\n"
            "<mzArrayBinary>\r\n<data precision=\"32\" endian=\"big\" length=\"2\">QsoAAELMAAA=</data>\r\n"
            "</mzArrayBinary>\r\n"
            "<intenArrayBinary>\r\n<data precision=\"32\" endian=\"big\" length=\"2\">QQAAAEAgAAA=</data>\r\n"
            "</intenArrayBinary>\r\n</spectrum>\r\n"
            "<spectrum id=\"2\">\r\n<spectrumDesc>\r\n<spectrumSettings>\r\n"
            "<acqSpecification spectrumType=\"discrete\" methodOfCombination=\"sum\" count=\"1\">\r\n"
            "<acquisition acqNumber=\"1\"/>\r\n</acqSpecification>\r\n"
            "<spectrumInstrument msLevel=\"2\" mzRangeStart=\"200.00000000\" "
            "mzRangeStop=\"200.00000000\">\r\n"
            "<cvParam cvLabel=\"PSI\" accession=\"PSI:1000037\" name=\"Polarity\" value=\"-\"/>\r\n"
            "<cvParam cvLabel=\"PSI\" accession=\"PSI:1000036\" name=\"ScanMode\" value=\"MSMSScan\"/>\r\n"
            "<cvParam cvLabel=\"PSI\" accession=\"PSI:1000038\" name=\"TimeInMinutes\" value=\"1.5\"/>\r\n"
            "<userParam name=\"basePeakMz\" value=\"200.00000000\"/>\r\n"
            "<userParam name=\"basePeakIntensity\" value=\"3.00000000\"/>\r\n"
            "<userParam name=\"totIonCurrent\" value=\"3.00000000\"/>\r\n"
            "</spectrumInstrument>\r\n</spectrumSettings>\r\n"
            "<precursorList count=\"1\">\r\n<precursor msLevel=\"1\" spectrumRef=\"0\">\r\n<ionSelection>\r\n"
            "<cvParam cvLabel=\"PSI\" accession=\"PSI:1000040\" name=\"m/z\" value=\"100.000000\"/>\r\n"
            "</ionSelection>\r\n<activation>\r\n"
            "<cvParam cvLabel=\"PSI\" accession=\"PSI:1000045\" name=\"Collision Energy\" value=\"25\"/>\r\n"
            "</activation>\r\n</precursor>\r\n</precursorList>\r\n</spectrumDesc>\r\n"
            "<mzArrayBinary>\r\n<data precision=\"32\" endian=\"big\" length=\"1\">Q0gAAA==</data>\r\n"
            "</mzArrayBinary>\r\n"
            "<intenArrayBinary>\r\n<data precision=\"32\" endian=\"big\" length=\"1\">QEAAAA==</data>\r\n"
            "</intenArrayBinary>\r\n</spectrum>\r\n"
            "</spectrumList>\r\n</mzData>\r\n";
        EXPECT_EQ(WithoutCompletionTime(Export()), expected);
        ExpectSchemaValid(Output());
    }
}

// A precursor names the latest spectrum written before it whose base peak has its m/z as
// FormatFixed text, and takes its intensity from that spectrum's line data.
TEST_F(MzData, PrecursorNamesTheSpectrumWithThatBasePeak) {
    struct Case {
        double precursor;
        std::string precursorLines;
    };
    const std::string ionSelection =
        "<ionSelection>\r\n<cvParam cvLabel=\"PSI\" accession=\"PSI:1000040\" name=\"m/z\" "
        "value=\"500.123457\"/>\r\n";
    // Both values print as 500.123457 with the six decimals of the m/z term, but differ in the
    // eighth decimal, as 500.12345678 and 500.12345679. The first equals the base peak and finds
    // intensity 9; the second matches nothing, so the comparison must use more digits than the
    // term shows.
    const std::vector<Case> cases = {
        {500.12345678, "<precursor msLevel=\"1\" spectrumRef=\"1\">\r\n" + ionSelection +
                           "<userParam name=\"precursorIntensity\" value=\"9\"/>\r\n</ionSelection>\r\n"},
        {500.12345679,
         "<precursor msLevel=\"1\" spectrumRef=\"0\">\r\n" + ionSelection + "</ionSelection>\r\n"}};
    for (const Case& c : cases) {
        SetSpectra({Lines(500.12345678, {9.0, 4.0}), Lines(300.0, {1.0}, {c.precursor})});
        const std::string document = Export();
        EXPECT_NE(SpectrumBlock(document, 2).find(c.precursorLines + "<activation>\r\n</activation>\r\n"),
                  std::string::npos)
            << document;
    }
}

// An MS2 whose own base peak is its precursor names the MS1 before it, not itself; a later MS2
// names the latest spectrum with that base peak.
TEST_F(MzData, PrecursorNeverNamesItsOwnSpectrum) {
    // All three spectra share the base peak 500.0 and differ in its intensity of 9, 4 and 2. The 4
    // expected for the third spectrum thus proves that the value comes from the second one.
    SetSpectra({Lines(500.0, {9.0}), Lines(500.0, {4.0}, {500.0}), Lines(500.0, {2.0}, {500.0})});
    const std::string document = Export();
    EXPECT_NE(SpectrumBlock(document, 2).find("<precursor msLevel=\"1\" spectrumRef=\"1\">"),
              std::string::npos);
    EXPECT_NE(SpectrumBlock(document, 3).find("<precursor msLevel=\"1\" spectrumRef=\"2\">"),
              std::string::npos);
    EXPECT_NE(SpectrumBlock(document, 3).find("name=\"precursorIntensity\" value=\"4\""), std::string::npos);
    ExpectSchemaValid(Output());
}

// Spectrum numbers and references beyond 32,767 stay positive and name the right spectrum.
TEST_F(MzData, ReferencesBeyondSixteenBits) {
    // The first 32,769 spectra have base peak 100, number 32,770 has 500, and the one added after
    // it selects 500 as its precursor. In a signed 16-bit number the reference 32,770 would turn
    // into -32,766.
    std::vector<FakeSpectrumDescription> spectra(32770, Lines(100.0, {1.0}));
    spectra.back() = Lines(500.0, {2.0});
    spectra.push_back(Lines(300.0, {1.0}, {500.0}));
    SetSpectra(std::move(spectra));
    ExportOnly();
    std::string document;
    // A false result means success here. The limit of 64 << 20 bytes, 64 MiB, leaves room for the
    // large document.
    ASSERT_FALSE(platform::ReadFile(Output().string(), 64 << 20, document));
    const std::string last = SpectrumBlock(document, 32771);
    EXPECT_NE(last.find("<precursor msLevel=\"1\" spectrumRef=\"32770\">"), std::string::npos) << last;
}

// Enhanced MS/MS: the immediate precursor first, each naming its parent, then the parent's
// parent; a parent key of -1 or 0, or one no spectrum of the group has, names nothing.
TEST_F(MzData, EnhancedPrecursorsClimbTheParentChain) {
    using Key = std::pair<int32_t, int32_t>;
    // Runs in place of the standard writer: it copies the job's data, turns the enhanced mode on,
    // gives the records their keys and passes the copy to the mzData writer. The job itself stays
    // unchanged.
    writer = [](QORV::LMV::ConversionContext& context, const CExportJob& job) {
        QORV::LMV::ExportJobData altered = job;
        altered.useEnhancedMSMS = true;
        const int32_t groups[] = {7, 7, 7, 7, 7, 7, 8};
        const Key own[] = {Key(10, 1), Key(20, 1), Key(30, 1), Key(40, 1),
                           Key(50, 1), Key(60, 1), Key(20, 1)};
        // Spectrum 3 has parent (20, 1), which is spectrum 2, whose parent (10, 1) is spectrum 1.
        // Spectra 4 and 5 have -1 and 0 in the first half of the key, and 6 asks for (99, 1),
        // which no record has. Spectrum 7 asks for the existing key (10, 1), but from group 8.
        const Key parents[] = {Key(-1, -1), Key(10, 1), Key(20, 1), Key(-1, 9),
                               Key(0, 9),   Key(99, 1), Key(10, 1)};
        // Stops the loop from indexing past the end. A failure leaves only this function, so the
        // test goes on and its later checks fail too.
        ASSERT_EQ(altered.records.size(), 7u);
        for (std::size_t i = 0; i < 7; ++i) {
            // The field names do not show their roles: enhancedScalar is the group, enhancedSecond
            // the record's own key and enhancedFirst the key of its parent.
            altered.records[i].enhancedScalar = groups[i];
            altered.records[i].enhancedSecond = own[i];
            altered.records[i].enhancedFirst = parents[i];
        }
        QORV::LMV::CMzDataWriter(context, altered, job.keepZeroIntensities).WriteDocument();
    };
    // Precursors 100 and 200 are also the base peaks of spectra 1 and 2. The references of 0
    // expected for spectra 4 to 7 thus show that this mode does not fall back to matching base
    // peaks.
    SetSpectra({Lines(100.0, {5.0}), Lines(200.0, {6.0}, {100.0}), Lines(300.0, {1.0}, {100.0, 200.0}),
                Lines(300.0, {1.0}, {100.0, 200.0}), Lines(300.0, {1.0}, {100.0, 200.0}),
                Lines(300.0, {1.0}, {100.0, 200.0}), Lines(300.0, {1.0}, {100.0, 200.0})});
    const std::string document = Export();
    // Returns one text per precursor in document order: MS level, reference and m/z, then " I" if
    // an intensity follows. "2 2 200.000000 I" is a level 2 precursor that names spectrum 2.
    const auto precursors = [&](int id) {
        std::vector<std::string> found;
        const std::string block = SpectrumBlock(document, id);
        // The raw string needs the delimiter "re" because the pattern contains a parenthesis
        // followed by a quote, which would end a plain one. The iterator refers to both the block
        // and the expression, so both are named variables that outlive the loop.
        const std::regex precursor(
            R"re(<precursor msLevel="(\d+)" spectrumRef="(\d+)">\r\n<ionSelection>\r\n)re"
            R"re(<cvParam [^>]*value="([0-9.]+)"/>\r\n(<userParam name="precursorIntensity")?)re");
        for (auto it = std::sregex_iterator(block.begin(), block.end(), precursor);
             it != std::sregex_iterator(); ++it) {
            found.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() +
                            ((*it)[4].matched ? " I" : ""));
        }
        return found;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(precursors(2), (Texts{"1 1 100.000000 I"}));
    EXPECT_EQ(precursors(3), (Texts{"2 2 200.000000 I", "1 1 100.000000 I"}));
    for (const int id : {4, 5, 6})
        EXPECT_EQ(precursors(id), (Texts{"2 0 200.000000", "1 0 100.000000"})) << id;
    // Another group: the same parent key names nothing.
    EXPECT_EQ(precursors(7), (Texts{"2 0 200.000000", "1 0 100.000000"}));
    ExpectSchemaValid(Output());
}

// Zero intensities leave both arrays and their length, while the m/z range, the base peak and
// the acquisition count of a profile spectrum cover every point; the arrays decode back.
TEST_F(MzData, ProfileArraysDecodeWithoutZeroIntensities) {
    FakeSpectrumDescription spectrum = Lines(0.0, {});
    // Without this the spectrum would still have line data, though empty; now the profile is all
    // it has.
    spectrum.lineIntensities.reset();
    spectrum.profile = std::vector<double>{0.0, 5.0, 0.0, 7.25, 0.0};
    spectrum.c0 = 100.0;
    // Point i lies at 100 + 0.25 * i. The five points span 100 to 101, and the two above zero, at
    // indices 1 and 3, lie at 100.25 and 100.75. These numbers are exact in 32 bits as well, so
    // both precisions can be compared for equality.
    spectrum.c1 = 0.25;
    SetSpectra({spectrum});
    for (const int precision : {32, 64}) {
        SetOption("ExportPrecision64Bit", precision == 64 ? 1 : 0);
        const std::string document = Export(true);
        const std::string block = SpectrumBlock(document, 1);
        EXPECT_NE(
            block.find(
                "<acqSpecification spectrumType=\"continuous\" methodOfCombination=\"sum\" count=\"5\">"),
            std::string::npos)
            << block;
        EXPECT_NE(block.find("<spectrumInstrument msLevel=\"1\" mzRangeStart=\"100.00000000\" "
                             "mzRangeStop=\"101.00000000\">"),
                  std::string::npos)
            << block;
        EXPECT_NE(block.find("<userParam name=\"basePeakMz\" value=\"100.75000000\"/>"), std::string::npos);
        EXPECT_NE(document.find("value=\"ContinuumMassSpectrum\""), std::string::npos);
        const std::string attributes =
            "precision=\"" + std::to_string(precision) + "\" endian=\"big\" length=\"2\"";
        const ArrayText masses = FindArray(block, "mzArrayBinary");
        const ArrayText intensities = FindArray(block, "intenArrayBinary");
        EXPECT_EQ(masses.attributes, attributes);
        EXPECT_EQ(intensities.attributes, attributes);
        EXPECT_EQ(DecodeBigEndian(masses.base64, precision), (std::vector<double>{100.25, 100.75}));
        EXPECT_EQ(DecodeBigEndian(intensities.base64, precision), (std::vector<double>{5.0, 7.25}));
        ExpectSchemaValid(Output());
    }
}

// A spectrum without data of the requested kind leaves its number unused; the list count is
// that of the spectra written. Without retention time or polarity: "0" minutes and no Polarity
// term.
TEST_F(MzData, SpectrumWithoutDataLeavesAGapInIds) {
    FakeSpectrumDescription empty = Lines(100.0, {});
    // Has just a profile, while this export asks for lines, so the writer finds nothing for it.
    empty.lineIntensities.reset();
    empty.profile = std::vector<double>{1.0};
    FakeSpectrumDescription bare = Lines(300.0, {2.0});
    bare.retentionTime.reset();
    bare.polarity = 255;
    SetSpectra({Lines(100.0, {1.0}), empty, bare});
    const std::string document = Export();
    EXPECT_NE(document.find("<spectrumList count=\"2\">"), std::string::npos);
    EXPECT_FALSE(SpectrumBlock(document, 1).empty());
    EXPECT_TRUE(SpectrumBlock(document, 2).empty());
    const std::string third = SpectrumBlock(document, 3);
    EXPECT_NE(third.find("name=\"TimeInMinutes\" value=\"0\""), std::string::npos) << third;
    EXPECT_EQ(third.find("Polarity"), std::string::npos);
    ExpectSchemaValid(Output());
}

// With recalibration the m/z values come from the calibrator Calibrator.ami supplies for each
// spectrum's index in the analysis; one software block, and recalibrationTime records it.
TEST_F(MzData, RecalibratedDocumentHasOneSoftwareBlock) {
    // Maps index i to 1000 + 2 * i. Two lines then span 1000 to 1002, whereas the spectrum's own
    // c0 would give 100 to 101.
    auto reader = std::make_shared<FakeCalibratorReader>(true, MakeLinearTransformator(1000.0, 2.0));
    ScopedCalibratorReaderFactory factory([reader] { return reader; });
    SetSpectra({Lines(100.0, {1.0}), Lines(100.0, {1.0, 2.0}), Lines(100.0, {3.0})});
    // A spectrum left out this way takes no number, unlike one without data: the second spectrum
    // of the analysis becomes id 1. Its two lines tell it from the other two, which have one each.
    analysis.quickInfo->conditionValues = {1.0, 0.0, 0.0};  // the first is left out
    const std::string document = WithoutCompletionTime(Export());
    const std::string processing =
        std::string(kCentroid) + "<userParam name=\"recalibrationTime\" value=\"\"/>\r\n";
    EXPECT_EQ(document.substr(0, document.find("<spectrumList")),
              Header(AnalysisFolder().string() + "/", "", processing));
    // Two requests, with the zero-based indices 1 and 2: the calibrator is asked by position in
    // the analysis, not by exported number, and not at all for the spectrum left out.
    ASSERT_EQ(reader->requests.size(), 2u);
    EXPECT_EQ(reader->requests[0].first, 1u);
    EXPECT_EQ(reader->requests[1].first, 2u);
    EXPECT_NE(SpectrumBlock(document, 1).find("mzRangeStart=\"1000.00000000\" mzRangeStop=\"1002.00000000\""),
              std::string::npos);
    ExpectSchemaValid(Output());
}

// The exporter writes the conversion log; the command line converts to a valid file whose
// arrays read back.
TEST_F(MzData, ExporterAndCommandLineConvert) {
    // The precursor 101.0 is the base peak of the first spectrum, at 100 + 1 with intensity 2, so
    // the second spectrum refers to "1".
    SetSpectra({Lines(100.0, {1.0, 2.0}), Lines(300.0, {4.0}, {101.0})});
    // Registered by hand, as this test does not go through ExportOnly. Both the exporter and the
    // command line below read this entry.
    FakeCatalogue::Add(AnalysisFile(), analysis);
    QORV::LMV::CLMVExporter exporter;
    exporter.SetTargetFormat(1);
    // With an empty output argument the file goes to the analysis folder and is named after the
    // sample, S1.mzData; the log is written beside it.
    ASSERT_EQ(exporter.ConvertAndLog(AnalysisFolder().string(), "", 2), 1);
    EXPECT_EQ(ReadWholeFile(AnalysisFolder() / "Lumivane.log"),
              "Lumivane 4.0.0.8\r\nlog level: errors and messages\r\n\r\n"
              "Lumivane Message: Opening analysis " +
                  AnalysisFile().string() +
                  "...\r\n"
                  "Lumivane Message:  Analysis opened successfully.\r\n"
                  "Lumivane Message:  Exporting line spectra.\r\n"
                  "Lumivane Message: Writing header data...\r\n"
                  "Lumivane Message: Converting 2 spectra to mzData...\r\n"
                  "Lumivane Message:  Spectrum 1 - 2\r\n"
                  "Lumivane Message: ...finished conversion.\r\n");
    EXPECT_NE(SpectrumBlock(ReadWholeFile(AnalysisFolder() / "S1.mzData"), 2).find("spectrumRef=\"1\""),
              std::string::npos);

    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    // Given without an extension; the result is expected at cli.mzData.
    const std::filesystem::path output = Root() / "cli";
    ASSERT_EQ(
        QORV::LMV::RunLumivane({"convert", "-f", "mzData", "-o", output.string(), AnalysisFolder().string()},
                               in, out, err),
        0)
        << err.str();
    const std::filesystem::path file = Root() / "cli.mzData";
    const std::string first = SpectrumBlock(ReadWholeFile(file), 1);
    EXPECT_EQ(DecodeBigEndian(FindArray(first, "mzArrayBinary").base64, 32),
              (std::vector<double>{100.0, 101.0}));
    EXPECT_EQ(DecodeBigEndian(FindArray(first, "intenArrayBinary").base64, 32),
              (std::vector<double>{1.0, 2.0}));
    ExpectSchemaValid(file);
}

// Codes other than 0 and 1 give an empty sign, here 255 and -1. The export of a spectrum with code
// 255 has no Polarity term.
TEST(MzDataPolarity, SignOfCode) {
    EXPECT_EQ(QORV::LMV::GetPolaritySign(0), "+");
    EXPECT_EQ(QORV::LMV::GetPolaritySign(1), "-");
    EXPECT_EQ(QORV::LMV::GetPolaritySign(255), "");
    EXPECT_EQ(QORV::LMV::GetPolaritySign(-1), "");
}

}  // namespace
}  // namespace test
}  // namespace lumivane
