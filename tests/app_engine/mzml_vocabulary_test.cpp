// The mzML vocabularies: locating the ontology files through the registry stand-in, setting up
// PSI-MS and the Unit Ontology, the parameter element writers and the term maps.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/engine/conversion_context.h"
#include "app/engine/conversion_log.h"
#include "app/engine/export_job.h"
#include "app/engine/output_file.h"
#include "app/mzml/cv_params.h"
#include "app/mzml/maker_terms.h"
#include "app/mzml/term_maps.h"
#include "app/mzml/vocabularies.h"
#include "tests/app_engine/engine_test_support.h"
#include "tests/support/validators.h"

namespace {

namespace fs = std::filesystem;
using QORV::LMV::COboReader;
using QORV::LMV::MZXMLException;

// The build passes the folder in as a macro, so the fixture path doesn't depend on where the test
// binary is started. File names are appended with a leading slash.
const std::string kFixtures = LMV_TEST_OBO_DIR;

/// A machine hive whose ontology key holds the given values (none when empty).
std::string MachineHive(const std::string& msPath, const std::string& uoPath) {
    std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n";
    // An empty path drops the value altogether instead of writing an empty string, which lets a
    // test tell a value that isn't there from one that points nowhere. The path goes in unescaped;
    // the .reg format wants backslashes and quotes in a string doubled or escaped, so callers must
    // pass paths without them.
    if (!msPath.empty()) text += "\"MS\"=\"" + msPath + "\"\r\n";
    if (!uoPath.empty()) text += "\"UO\"=\"" + uoPath + "\"\r\n";
    return text;
}

/// The engine fixture's temporary registry, with a recording log.
class MzMlVocabulary : public lumivane::test::EngineFixture {
protected:
    // Google Test builds a new fixture object for each test, so recorded lines don't carry over
    // between tests. A test that loads more than once has to clear them itself.
    MzMlVocabulary() : m_log(std::make_shared<lumivane::test::RecordingLog>()) {}
    void WriteMachineHive(const std::string& text) {
        // The failure test calls this once per case, so each call must replace the hive written
        // before it, not add to it. The text has to be in place before the vocabularies are
        // loaded.
        CreateFile(Registry() / "HKEY_LOCAL_MACHINE.reg", text);
    }
    fs::path Registry() const { return Root() / "registry"; }

    // Shared because the loader receives the same pointer; the test then reads what was recorded
    // through its own copy.
    std::shared_ptr<lumivane::test::RecordingLog> m_log;
};

// The fixture behind the MS value calls itself QX, which shows that id, version and full name are
// taken from the file, while the URIs come from constants. The unit vocabulary's version is the
// exception: it stays 1.20 whatever the file states.
TEST_F(MzMlVocabulary, SetsUpBothVocabulariesFromTheRegistry) {
    WriteMachineHive(MachineHive(kFixtures + "/edge_cases.obo", kFixtures + "/units.obo"));
    // Google Test allows one stdout capture at a time, so every CaptureStdout must be ended by
    // GetCapturedStdout before another starts. The empty result proves that loading prints
    // nothing.
    testing::internal::CaptureStdout();
    const QORV::LMV::MzMlVocabularies vocabularies = QORV::LMV::LoadMzMlVocabularies(m_log);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ(vocabularies.psiMs.id, "QX");
    EXPECT_EQ(vocabularies.psiMs.version, "7.7-fixture");
    EXPECT_EQ(vocabularies.psiMs.fullName, "Quixote Root Vocabulary");
    EXPECT_EQ(vocabularies.psiMs.uri, QORV::LMV::kPsiMsUri);
    EXPECT_EQ(vocabularies.units.id, "UO");
    EXPECT_EQ(vocabularies.units.version, "1.20");  // the file says 9.9
    EXPECT_EQ(vocabularies.units.fullName, "fixture measure root");
    EXPECT_EQ(vocabularies.units.uri, QORV::LMV::kUnitUri);
    EXPECT_EQ(vocabularies.units.FindTerm("UO:0000031"), "fixture minute");
    EXPECT_TRUE(m_log->lines.empty());
}

// With neither value in the key, the loader falls back to the bare names psi-ms.obo and unit.obo,
// resolved against the current folder. The fixtures are therefore copied under exactly those
// names.
TEST_F(MzMlVocabulary, WithoutRegistryValuesReadsTheCurrentFolder) {
    WriteMachineHive(MachineHive("", ""));
    const fs::path work = Root() / "work";
    fs::create_directories(work);
    // Both copies are made before the current folder changes, so a relative fixture path would
    // still resolve here.
    fs::copy_file(kFixtures + "/edge_cases.obo", work / "psi-ms.obo");
    fs::copy_file(kFixtures + "/units.obo", work / "unit.obo");
    // The current folder belongs to the whole process, so it is remembered here and put back after
    // the load; otherwise later tests would run inside this test's temporary folder.
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    testing::internal::CaptureStdout();
    QORV::LMV::MzMlVocabularies vocabularies;
    // EXPECT_NO_THROW catches an exception and lets the test go on, so the folder is restored even
    // when loading fails. The result is declared outside the macro because the checks further down
    // need it.
    EXPECT_NO_THROW(vocabularies = QORV::LMV::LoadMzMlVocabularies(m_log));
    // The missing values are reported to the conversion log, never on standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    fs::current_path(previous);
    // Each recorded line is a pair of level and text. Joining the texts with a newline after each
    // lets the searches below pin a message to the start of a line and a value name to its end.
    std::string printed;
    for (const auto& line : m_log->lines) printed += line.second + "\n";

    EXPECT_EQ(vocabularies.psiMs.path, "psi-ms.obo");
    EXPECT_EQ(vocabularies.psiMs.fullName, "Quixote Root Vocabulary");
    EXPECT_EQ(vocabularies.units.path, "unit.obo");
    EXPECT_EQ(vocabularies.units.fullName, "fixture measure root");
    const std::string key = "SOFTWARE\\Keltra Quorvine\\Lumivane\\CV\\";
    // Searching backwards from position 0 can match at position 0 alone, so this is a starts-with
    // test. The second message is found by the newline before it, which proves that MS and UO are
    // reported separately.
    EXPECT_EQ(printed.rfind("  Error Reading Registry Settings: ", 0), 0u) << printed;
    EXPECT_NE(printed.find(key + "MS\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\n  Error Reading Registry Settings: "), std::string::npos) << printed;
    EXPECT_NE(printed.find(key + "UO\n"), std::string::npos) << printed;
}

TEST_F(MzMlVocabulary, MissingOrUnreadableFileFailsWithTen) {
    // The folder "gone" is never created, so neither the file nor its parent exists.
    const std::string missing = (Root() / "gone" / "psi-ms.obo").string();
    const std::string fifo = (Root() / "fifo.obo").string();
    // A FIFO exists but is no regular file, and opening one for reading blocks until a writer
    // appears. A loader that opened the path without checking its type first would hang here
    // instead of failing. Mode 0600 gives the owner access, so permissions are not what makes the
    // file unreadable.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string msPath;
        std::string uoPath;
        std::string failingPath;
        std::string logLine;
    };
    // The second case gives a good MS path and a bad UO path, so it reaches the unit file after
    // the first vocabulary has loaded. The first and third fail on the MS path, although their
    // unit file is good.
    const Case cases[] = {
        {missing, kFixtures + "/units.obo", missing, "ERROR: ontology file not found: " + missing},
        {kFixtures + "/edge_cases.obo", missing, missing, "ERROR: ontology file not found: " + missing},
        {fifo, kFixtures + "/units.obo", fifo, "ERROR: ontology file not readable: " + fifo},
    };
    for (const Case& c : cases) {
        WriteMachineHive(MachineHive(c.msPath, c.uoPath));
        // The log object is shared by all cases, and each case expects exactly one line.
        m_log->lines.clear();
        // A try block is used instead of EXPECT_THROW because the exception's id, path and reason
        // are all inspected. If nothing is thrown, ADD_FAILURE records it and control still goes
        // on to the log checks; an exception of another type leaves the test and fails it.
        try {
            (void)QORV::LMV::LoadMzMlVocabularies(m_log);
            ADD_FAILURE() << "no exception for " << c.failingPath;
        } catch (const MZXMLException& e) {
            EXPECT_EQ(e.GetErrorId(), QORV::LMV::kOntologyFileMissing);
            // The exception carries the bare path in what() and the readable sentence in
            // GetReason(); the log line is that sentence with "ERROR: " in front.
            EXPECT_EQ(std::string(e.what()), c.failingPath);
            // The reason a user reads is the error line's text.
            EXPECT_EQ("ERROR: " + e.GetReason(), m_log->lines.at(0).second);
        }
        // This has to be an ASSERT, since the next two lines index the first entry.
        ASSERT_EQ(m_log->lines.size(), 1u);
        EXPECT_EQ(m_log->lines[0].first, QORV::LMV::kLogError);
        // Compared as a prefix, so the line may go on after the path, for instance with a reason.
        EXPECT_EQ(m_log->lines[0].second.rfind(c.logLine, 0), 0u) << m_log->lines[0].second;
    }
}

TEST_F(MzMlVocabulary, ReadsDebianOntologiesThroughTheBuildHive) {
    // Returning is enough, because the helper has by then marked the test as skipped, or as failed
    // where validators are required.
    if (!lumivane::test::ValidatorsAvailable({lumivane::test::kDebianPsiMs, LMV_BUILD_MACHINE_HIVE})) return;
    // copy_file refuses to overwrite an existing target, so this test must not write a machine
    // hive of its own first.
    fs::copy_file(LMV_BUILD_MACHINE_HIVE, Registry() / "HKEY_LOCAL_MACHINE.reg");
    testing::internal::CaptureStdout();
    const QORV::LMV::MzMlVocabularies vocabularies = QORV::LMV::LoadMzMlVocabularies(m_log);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const COboReader& ms = vocabularies.psiMs;
    const COboReader& uo = vocabularies.units;
    EXPECT_EQ(ms.id, "MS");
    // This pins the version stated in the installed ontology; installing a newer one means
    // changing the expected text.
    EXPECT_EQ(ms.version, "4.1.28");
    EXPECT_FALSE(ms.fullName.empty());
    EXPECT_FALSE(ms.FindTerm("MS:1000514").empty());
    EXPECT_EQ(uo.id, "UO");
    EXPECT_EQ(uo.version, "1.20");
    EXPECT_FALSE(uo.fullName.empty());  // "id: UO:0000000" ends with two tabs in unit.obo
    EXPECT_EQ(uo.FindTerm("UO:0000031"), "minute");

    // Every accession the maps and the maker terms give names a term of this ontology.
    using namespace QORV::LMV;
    // "other" is in neither map, so these two entries cover the fallback accessions. The loops
    // below add the texts and codes that have a mapping of their own, with code 0 as the
    // activation fallback.
    std::vector<std::string> accessions = {MakerTerms::kGenericInstrumentModel,
                                           MakerTerms::kAcquisitionSoftware,
                                           MakerTerms::kNativeIdFormatKvf,
                                           MakerTerms::kNativeIdFormatKlo,
                                           MakerTerms::kNativeIdFormatVoxen,
                                           MapIonSourceType("other"),
                                           MapAnalyzerType("other")};
    for (const char* text : {"ESI", "APCI", "APPI", "AP MALDI", "MALDI"})
        accessions.push_back(MapIonSourceType(text));
    for (const char* text : {"TOF", "Quadrupole TOF", "FT-ICR", "Quadrupole Ion Trap"}) {
        accessions.push_back(MapAnalyzerType(text));
    }
    for (uint32_t code : {0u, 1u, 2u, 64u, 128u, 256u}) accessions.push_back(MapActivationType(code));
    for (const std::string& accession : accessions) EXPECT_FALSE(ms.FindTerm(accession).empty()) << accession;
}

using ParameterElements = lumivane::test::EngineFixture;

TEST_F(ParameterElements, WriteAttributesInOrderAlsoWhenEmpty) {
    // The remark line gives this vocabulary its id, QX, which appears as cvRef. The unit text
    // below has no such line, so its id is set by hand.
    const COboReader ms = COboReader::FromText(
        "remark: namespace: QX\n[Term]\nid: QX:1\nname: a <b> & \"c\"\n[Term]\nid: QX:2\nname: plain\n");
    COboReader units = COboReader::FromText("[Term]\nid: UO:0000031\nname: fixture minute\n");
    units.id = "UO";
    // A default-constructed reader has an empty id and no terms, so it shows that cvRef, name and
    // the unit attributes are still written when there is nothing to put in them.
    const COboReader empty;

    const fs::path output = Root() / "params.mzML";
    QORV::LMV::ConversionContext context;
    context.Output().Open(output.string());
    QORV::LMV::CXmlStreamWriter markup(context.Output());
    QORV::LMV::WriteCvParam(markup, ms, "QX:1");
    QORV::LMV::WriteCvParamValue(markup, ms, "QX:2", "");
    QORV::LMV::WriteCvParamValueUnit(markup, ms, units, "QX:2", "UO:0000031", "1.5");
    QORV::LMV::WriteCvParamValueUnit(markup, empty, empty, "QX:2", "UO:0000031", "");
    // An accession the vocabulary doesn't know still produces an element, with an empty name; it
    // is neither dropped nor treated as an error.
    QORV::LMV::WriteCvParam(markup, ms, "QX:404");
    QORV::LMV::WriteUserParam(markup, "key<1>", "");
    // The markup writer may still hold text, so it is flushed before the output is committed, and
    // the file is read back only after that.
    markup.Flush();
    context.Output().Commit();
    EXPECT_EQ(ReadWholeFile(output),
              "<cvParam cvRef=\"QX\" accession=\"QX:1\" name=\"a &lt;b&gt; &amp; &quot;c&quot;\"/>\r\n"
              "<cvParam cvRef=\"QX\" accession=\"QX:2\" name=\"plain\" value=\"\"/>\r\n"
              "<cvParam cvRef=\"QX\" accession=\"QX:2\" name=\"plain\" value=\"1.5\" unitCvRef=\"UO\" "
              "unitAccession=\"UO:0000031\" unitName=\"fixture minute\"/>\r\n"
              "<cvParam cvRef=\"\" accession=\"QX:2\" name=\"\" value=\"\" unitCvRef=\"\" "
              "unitAccession=\"UO:0000031\" unitName=\"\"/>\r\n"
              "<cvParam cvRef=\"QX\" accession=\"QX:404\" name=\"\"/>\r\n"
              "<userParam name=\"key&lt;1&gt;\" value=\"\"/>\r\n");
}

TEST(TermMaps, MapTextsAndCodesExactly) {
    using QORV::LMV::MapActivationType;
    using QORV::LMV::MapAnalyzerType;
    using QORV::LMV::MapIonSourceType;
    // Matching is exact: a change of case, as in "esi", or a trailing space, as in "ESI ", is
    // enough to end up at the fallback MS:1000008.
    const std::pair<const char*, const char*> sources[] = {
        {"ESI", "MS:1000073"},   {"APCI", "MS:1000070"}, {"APPI", "MS:1000382"}, {"AP MALDI", "MS:1000239"},
        {"MALDI", "MS:1000075"}, {"esi", "MS:1000008"},  {"", "MS:1000008"},     {"ESI ", "MS:1000008"},
    };
    for (const auto& [text, accession] : sources) EXPECT_EQ(MapIonSourceType(text), accession) << text;
    const std::pair<const char*, const char*> analyzers[] = {
        {"TOF", "MS:1000084"},    {"Quadrupole TOF", "MS:1000081"},
        {"FT-ICR", "MS:1000079"}, {"Quadrupole Ion Trap", "MS:1000264"},
        {"tof", "MS:1000443"},    {"", "MS:1000443"},
    };
    for (const auto& [text, accession] : analyzers) EXPECT_EQ(MapAnalyzerType(text), accession) << text;
    // Codes are compared as whole numbers, not as sets of bits: 3 is 1 and 2 combined, yet it
    // yields the fallback MS:1000044 and neither of their accessions.
    const std::pair<uint32_t, const char*> activations[] = {
        {1, "MS:1000433"},   {2, "MS:1000598"}, {64, "MS:1000282"}, {128, "MS:1000250"},
        {256, "MS:1000262"}, {0, "MS:1000044"}, {16, "MS:1000044"}, {3, "MS:1000044"},
    };
    for (const auto& [code, accession] : activations) EXPECT_EQ(MapActivationType(code), accession) << code;
}

// The lower-case source text and the empty analyzer text take their maps' fallbacks, while the
// detector accession and the description pass through unchanged.
TEST(TermMaps, DescribesTheJobsInstrument) {
    QORV::LMV::ExportJobData job;
    job.instrumentModel = "any model";
    job.instrumentIdentifier = "1234.000000";
    job.ionSourceType = "esi";
    job.analyzerType = "";
    job.detectorAccession = "MS:1000114";
    job.instrumentType = "a description";
    const QORV::LMV::MzMlInstrumentDescription description = QORV::LMV::MapIonisationSource(job);
    EXPECT_EQ(description.modelAccession, "");  // the maker's model table is empty
    EXPECT_EQ(description.sourceAccession, "MS:1000008");
    EXPECT_EQ(description.analyzerAccession, "MS:1000443");
    EXPECT_EQ(description.detectorAccession, "MS:1000114");
    EXPECT_EQ(description.description, "a description");
    // This function takes the identifier before the model name, whereas MapModelName below takes
    // the model first. Both are plain texts, so the compiler won't notice a swap.
    EXPECT_EQ(QORV::LMV::MapInstrumentModel("1234.000000", "any model"), "");
}

TEST(TermMaps, ModelTableRowsAndInstrumentCodes) {
    using QORV::LMV::MakerTerms::InstrumentCodeRow;
    using QORV::LMV::MakerTerms::ModelNameRow;
    using QORV::LMV::MakerTerms::ModelRowKind;
    // The first row with the name wins, so the second "Alpha" is never reached. ByInstrument rows
    // carry no accession because the code table decides for them.
    const ModelNameRow names[] = {
        {"Alpha", ModelRowKind::Accession, "T:1"},      {"Blank", ModelRowKind::Accession, ""},
        {"Gamma", ModelRowKind::ByInstrument, nullptr}, {"Gamma Plus", ModelRowKind::ByInstrument, nullptr},
        {"Alpha", ModelRowKind::Accession, "T:never"},
    };
    // A code row holds the code, its accession, and optionally a model name with an accession of
    // its own. For code 12, "Gamma Plus" gets T:12+ and "Gamma" gets T:12.
    const InstrumentCodeRow codes[] = {
        {"12", "T:12", "Gamma Plus", "T:12+"},
        {"7", "T:7", nullptr, nullptr},
        {"12", "T:never", nullptr, nullptr},
    };
    // The lengths 5 and 3 are given by hand and must follow any change to the two arrays.
    const QORV::LMV::MakerTerms::ModelTable table{names, 5, codes, 3, "T:default"};
    struct Case {
        const char* model;
        const char* identifier;
        const char* accession;
    };
    // The identifier is cut at its decimal point and then compared whole: "7.5" becomes "7" and
    // finds T:7, "70" finds nothing, and ".12" leaves an empty text. The last two yield T:default,
    // which applies to ByInstrument models only; an unknown model such as "alpha" yields an empty
    // text.
    const Case cases[] = {
        {"Alpha", "12", "T:1"},         {"Blank", "12", ""},           {"alpha", "12", ""},
        {"Gamma", "12.000000", "T:12"}, {"Gamma Plus", "12", "T:12+"}, {"Gamma", "7", "T:7"},
        {"Gamma", "7.5", "T:7"},        {"Gamma", "70", "T:default"},  {"Gamma", "", "T:default"},
        {"Gamma", ".12", "T:default"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QORV::LMV::MapModelName(table, c.model, c.identifier), c.accession)
            << c.model << " " << c.identifier;
    }
}

}  // namespace
