// The mzXML writer, run through the main export (and directly for jobs the main export would
// not hand it), every document read back as a reader would: its index offsets must point at
// the scans, its SHA-1 must match the bytes before it, its peaks must decode to the source
// points, and it must pass the mzXML 2.1 schema when xmllint is installed.

#include "app/writers/mzxml_writer.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/automation/lmv_exporter.h"
#include "app/cli/run_lumivane.h"
#include "app/engine/export_job.h"
#include "app/engine/main_export.h"
#include "app/engine/output_file.h"
#include "app/engine/output_utilities.h"
#include "foundation/gvl/src/generic/registry_helper.h"
#include "platform/markup/markup_document.h"
#include "tests/app_engine/engine_test_support.h"
#include "tests/support/spectrum_records.h"
#include "tests/support/validators.h"

namespace lumivane {
namespace test {
namespace {

using QORV::LMV::CExportJob;
using QORV::LMV::MZXMLException;

const char kCorruptHistory[] = "ERROR: MS(n) history corrupt. Conversion continued...";

using Attributes = std::map<std::string, std::string>;

struct ParsedScan {
    Attributes attributes;
    /// The num of the enclosing scan; 0 on the top level.
    int32_t parent = 0;
    std::optional<std::string> precursorMz;
    std::string precursorIntensity;
    Attributes peaksAttributes;
    std::string peaks;
    std::string startLine;
    std::string peaksLine;

    int32_t Num() const { return std::stoi(attributes.at("num")); }
    bool Has(const std::string& name) const { return attributes.count(name) != 0; }
};

struct ParsedDocument {
    std::string text;
    std::vector<std::string> lines;
    std::vector<ParsedScan> scans;
    std::vector<std::pair<int32_t, int64_t>> offsets;
    int64_t indexOffset = -1;

    /// (num, parent num) of every scan in document order.
    std::vector<std::pair<int32_t, int32_t>> Nesting() const {
        std::vector<std::pair<int32_t, int32_t>> nesting;
        for (const ParsedScan& scan : scans) nesting.emplace_back(scan.Num(), scan.parent);
        return nesting;
    }
    std::vector<std::string> RetentionTimes() const {
        std::vector<std::string> times;
        for (const ParsedScan& scan : scans) times.push_back(scan.attributes.at("retentionTime"));
        return times;
    }
};

Attributes ParseAttributes(const std::string& tag) {
    Attributes attributes;
    static const std::regex attribute(R"re(([A-Za-z:]+)="([^"]*)")re");
    for (std::sregex_iterator it(tag.begin(), tag.end(), attribute), end; it != end; ++it) {
        attributes[(*it)[1]] = (*it)[2];
    }
    return attributes;
}

/// The text between the first '>' and the following "</".
std::string Content(const std::string& line) {
    const std::size_t start = line.find('>') + 1;
    return line.substr(start, line.find("</", start) - start);
}

std::string Sha1Hex(const std::string& bytes) {
    CryptoPP::SHA1 hash;
    unsigned char digest[CryptoPP::SHA1::DIGESTSIZE];
    hash.CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    return QORV::LMV::Sha1ToHex(digest);
}

/// Parses the writer's one-element-per-line form and checks what a reader of indexed mzXML
/// relies on: CR LF lines, balanced scans, offsets at the scans, the index offset at the index,
/// and the SHA-1 of everything up to and including <sha1>.
ParsedDocument ParseAndCheck(const std::string& text) {
    ParsedDocument doc;
    doc.text = text;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "last line without CR LF";
        if (end == std::string::npos) break;
        doc.lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    std::vector<int32_t> open;
    for (const std::string& line : doc.lines) {
        EXPECT_EQ(line.find('\n'), std::string::npos);
        if (line.rfind("<scan ", 0) == 0) {
            ParsedScan scan;
            scan.startLine = line;
            scan.attributes = ParseAttributes(line);
            scan.parent = open.empty() ? 0 : open.back();
            open.push_back(scan.Num());
            doc.scans.push_back(scan);
        } else if (line == "</scan>") {
            EXPECT_FALSE(open.empty()) << "more end tags than start tags";
            if (!open.empty()) open.pop_back();
        } else if (line.rfind("<precursorMz ", 0) == 0) {
            doc.scans.back().precursorMz = Content(line);
            doc.scans.back().precursorIntensity = ParseAttributes(line)["precursorIntensity"];
        } else if (line.rfind("<peaks ", 0) == 0) {
            doc.scans.back().peaksLine = line;
            doc.scans.back().peaksAttributes = ParseAttributes(line.substr(0, line.find('>')));
            doc.scans.back().peaks = Content(line);
        } else if (line.rfind("<offset ", 0) == 0) {
            doc.offsets.emplace_back(std::stoi(ParseAttributes(line)["id"]), std::stoll(Content(line)));
        } else if (line.rfind("<indexOffset>", 0) == 0) {
            doc.indexOffset = std::stoll(Content(line));
        }
    }
    EXPECT_TRUE(open.empty()) << "scans left open";

    // Every scan has its index entry, in document order, pointing at its start tag.
    EXPECT_EQ(doc.offsets.size(), doc.scans.size());
    for (std::size_t i = 0; i < doc.offsets.size() && i < doc.scans.size(); ++i) {
        const auto& [id, offset] = doc.offsets[i];
        EXPECT_EQ(id, doc.scans[i].Num());
        const std::string tag = "<scan num=\"" + std::to_string(id) + "\"";
        EXPECT_EQ(text.compare(static_cast<std::size_t>(offset), tag.size(), tag), 0)
            << "offset of scan " << id;
    }
    const std::string index = "<index name=\"scan\">\r\n";
    EXPECT_GE(doc.indexOffset, 0);
    EXPECT_EQ(text.compare(static_cast<std::size_t>(doc.indexOffset), index.size(), index), 0);

    const std::size_t sha1 = text.find("<sha1>");
    EXPECT_NE(sha1, std::string::npos);
    if (sha1 != std::string::npos) {
        const std::size_t digits = sha1 + 6;
        EXPECT_EQ(text.substr(digits, 40), Sha1Hex(text.substr(0, digits)));
        EXPECT_EQ(text.substr(digits + 40), "</sha1>\r\n</mzXML>\r\n");
    }
    EXPECT_EQ(MzXmlNestingFault(text), "");
    return doc;
}

/// Whether xmllint and the schema are there; when not, the test is marked skipped, or failed
/// where validators are required.
bool SchemaCheckAvailable() { return ValidatorsAvailable({kXmllint, kMzXmlSchema}); }

/// xmllint's verdict on the file against the mzXML 2.1 schema; its messages on failure.
::testing::AssertionResult PassesSchema(const std::filesystem::path& file) {
    const std::string messages = file.string() + ".xmllint";
    const std::string command = std::string(kXmllint) + " --noout --nonet --schema " + kMzXmlSchema + " '" +
                                file.string() + "' 2>'" + messages + "'";
    if (std::system(command.c_str()) == 0) return ::testing::AssertionSuccess();
    std::ifstream in(messages);
    std::stringstream text;
    text << in.rdbuf();
    return ::testing::AssertionFailure() << text.str();
}

/// The peak pairs of a base64 text, big-endian floats or doubles.
std::vector<double> DecodePeaks(const std::string& base64, int precision) {
    std::string bytes;
    CryptoPP::StringSource source(base64, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
    const std::size_t width = precision == 64 ? 8 : 4;
    EXPECT_EQ(bytes.size() % (2 * width), 0u);
    std::vector<double> values;
    for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
        uint64_t bits = 0;
        for (std::size_t k = 0; k < width; ++k) bits = bits << 8 | static_cast<unsigned char>(bytes[at + k]);
        if (width == 8) {
            double value;
            std::memcpy(&value, &bits, sizeof value);
            values.push_back(value);
        } else {
            const auto narrow = static_cast<uint32_t>(bits);
            float value;
            std::memcpy(&value, &narrow, sizeof value);
            values.push_back(static_cast<double>(value));
        }
    }
    return values;
}

/// A line spectrum with m/z = c0 + index for the indices 0 .. n-1.
FakeSpectrumDescription Lines(std::vector<double> intensities, std::optional<double> retentionTime,
                              std::vector<double> precursors = {}, double c0 = 100.0) {
    FakeSpectrumDescription spectrum;
    spectrum.c0 = c0;
    for (std::size_t i = 0; i < intensities.size(); ++i)
        spectrum.lineIndices.push_back(static_cast<double>(i));
    spectrum.lineIntensities = std::move(intensities);
    spectrum.retentionTime = retentionTime;
    spectrum.precursors = std::move(precursors);
    return spectrum;
}

/// A spectrum with profile data only.
FakeSpectrumDescription WithoutLines(std::vector<double> precursors = {}) {
    FakeSpectrumDescription spectrum = Lines({}, 9.0, std::move(precursors));
    spectrum.lineIntensities.reset();
    spectrum.profile = std::vector<double>{1.0};
    return spectrum;
}

class MzXmlWriter : public EngineFixture {
protected:
    MzXmlWriter() {
        analysis.metaInfo = FakeMetaInfoDescription();
        analysis.quickInfo = FakeQuickInfoDescription();
        CreateFile(AnalysisFile(), "abc");
    }

    void SetSpectra(std::vector<FakeSpectrumDescription> spectra) {
        analysis.quickInfo->dataFlags = DataFlagsOf(spectra);
        analysis.spectra = std::move(spectra);
    }

    /// Precursor lists in the quick information, taken from the spectra's own.
    void ListPrecursorsInQuickInfo() {
        analysis.quickInfo->precursorLists.clear();
        for (const FakeSpectrumDescription& spectrum : analysis.spectra) {
            analysis.quickInfo->precursorLists.push_back(spectrum.precursors);
        }
    }

    /// Exports line spectra (or profile ones) to Output(); the exception's id, or 0.
    int32_t Export(bool profile = false) {
        FakeCatalogue::Add(AnalysisFile(), analysis);
        CExportJob job(AnalysisFile().string(), SettingsFor(0), log);
        job.SetSpectrumMode(profile);
        try {
            job.Export(Output().string());
            return 0;
        } catch (const MZXMLException& e) {
            return e.GetErrorId();
        }
    }

    /// The job the main export would hand the writer, without its filtering.
    QORV::LMV::ExportJobData JobWithoutFilter() const {
        QORV::LMV::ExportJobData job;
        job.analysis = MakeFakeAcquiredData(analysis);
        job.records = RecordsOf(*job.analysis);
        // The quick information's lists as they are, also when they are shorter.
        const auto& precursors = analysis.quickInfo->precursorLists;
        const auto& conditions = analysis.quickInfo->conditionValues;
        for (std::size_t i = 0; i < job.records.size(); ++i) {
            job.records[i].hasPrecursors = i < precursors.size();
            if (job.records[i].hasPrecursors) job.records[i].precursors = precursors[i];
            job.records[i].conditionValue = i < conditions.size() ? conditions[i] : 0.0;
        }
        job.fullPath = AnalysisFile().string();
        job.inputSha1 = std::string(40, '0');
        return job;
    }

    void WriteDirectly(const QORV::LMV::ExportJobData& job) {
        QORV::LMV::ConversionContext context(log);
        QORV::LMV::COutputFile& file = context.Output();
        file.Open(Output().string(), true);
        QORV::LMV::WriteLine(file, QORV::LMV::kXmlDeclaration);
        QORV::LMV::WriteMzXml(context, job, false);
        file.Commit();
    }

    std::filesystem::path Output() const { return Root() / "out.mzXML"; }

    /// The output, read back and checked; validated against the schema when xmllint is there
    /// and the document has a scan (the schema wants at least one).
    ParsedDocument Document() const {
        ParsedDocument doc = ParseAndCheck(ReadWholeFile(Output()));
        if (!doc.scans.empty() && SchemaCheckAvailable()) {
            EXPECT_TRUE(PassesSchema(Output()));
        }
        return doc;
    }

    std::vector<std::string> LoggedWithKind(int32_t kind) const {
        std::vector<std::string> lines;
        for (const auto& [lineKind, text] : log->lines) {
            if (lineKind == kind) lines.push_back(text);
        }
        return lines;
    }

    static void SetOption(const char* name, uint32_t value) {
        QORV::GVL::GENERIC::CRegistryHelper::SetDWORDValue(1, QORV::LMV::GetOptionsKeyPath(), name, value);
    }

    FakeAnalysisDescription analysis;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
};

TEST_F(MzXmlWriter, PassesTheSchema) {
    if (!SchemaCheckAvailable()) return;
    SetSpectra({Lines({5.0, 7.0}, 1.0), Lines({1.0}, 2.0, {100.5})});
    ASSERT_EQ(Export(), 0);
    EXPECT_TRUE(PassesSchema(Output()));
    // The check itself refuses a document that breaks the schema.
    CreateFile(Root() / "bad.mzXML",
               "<?xml version=\"1.0\"?>\r\n<mzXML xmlns=\"http://sashimi.sourceforge.net/schema_revision/"
               "mzXML_2.1\"><msRun/></mzXML>\r\n");
    EXPECT_FALSE(PassesSchema(Root() / "bad.mzXML"));
}

// The run header, an MS1 scan with its two MS2 scans nested inside (their precursor intensity
// read from the MS1 scan's line data), the index and the checksum, as a reader finds them.
TEST_F(MzXmlWriter, DocumentReadsBackWithIndexAndChecksum) {
    analysis.metaInfo->operatorName = "Ann Lee";
    analysis.metaInfo->acquisitionSoftware = "acq & co";
    analysis.metaInfo->acquisitionSoftwareVersion = "1.2";
    analysis.metaInfo->instrumentKind = QORV::OMRA::READ::InstrumentKind{1, 0.0f};
    analysis.metaInfo->ionSourceType = 1;
    FakeSpectrumDescription ms1 = Lines({5.0, 7.0, 9.0}, 1.5);
    ms1.polarity = 0;
    FakeSpectrumDescription first = Lines({1.0, 2.0}, 2.0, {101.2}, 300.0);
    first.polarity = 1;
    SetSpectra({ms1, first, Lines({3.0}, 3.0, {102.0}, 400.0)});
    ASSERT_EQ(Export(), 0);
    const ParsedDocument doc = Document();

    const std::string header =
        std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n") +
        "<mzXML xmlns=\"http://sashimi.sourceforge.net/schema_revision/mzXML_2.1\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://sashimi.sourceforge.net/schema_revision/mzXML_2.1 "
        "http://sashimi.sourceforge.net/schema_revision/mzXML_2.1/mzXML_idx_2.1.xsd\">\r\n"
        "<msRun scanCount=\"3\">\r\n"
        "<parentFile fileName=\"file://" +
        QORV::LMV::PathToFileUri(AnalysisFile().string()) +
        "\" fileType=\"RAWData\" fileSha1=\"a9993e364706816aba3e25717850c26c9cd0d89d\"/>\r\n"
        "<msInstrument>\r\n"
        "<msManufacturer category=\"msManufacturer\" value=\"Keltra Quorvinis\"/>\r\n"
        "<msModel category=\"msModel\" value=\"\"/>\r\n"
        "<msIonisation category=\"msIonisation\" value=\"ESI\"/>\r\n"
        "<msMassAnalyzer category=\"msMassAnalyzer\" value=\"TOF\"/>\r\n"
        "<msDetector category=\"msDetector\" value=\"MS:1000253\"/>\r\n"
        "<software type=\"acquisition\" name=\"acq &amp; co\" version=\"1.2\"/>\r\n"
        "<operator first=\"Ann\" last=\"Lee\"/>\r\n"
        "</msInstrument>\r\n"
        "<dataProcessing centroided=\"1\">\r\n"
        "<software type=\"conversion\" name=\"Lumivane\" version=\"4.0.0.8\"/>\r\n"
        "</dataProcessing>\r\n";
    EXPECT_EQ(doc.text.substr(0, header.size()), header);
    EXPECT_EQ(doc.offsets.front().second, static_cast<int64_t>(header.size()));

    EXPECT_EQ(doc.Nesting(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 1}, {3, 1}}));
    EXPECT_EQ(doc.scans[0].startLine,
              "<scan num=\"1\" centroided=\"1\" retentionTime=\"PT1.50000000S\" polarity=\"+\" msLevel=\"1\" "
              "peaksCount=\"3\" lowMz=\"100.00000000\" highMz=\"102.00000000\" basePeakMz=\"102.00000000\" "
              "basePeakIntensity=\"9.00000000\" totIonCurrent=\"21.00000000\">");
    EXPECT_FALSE(doc.scans[0].precursorMz);
    EXPECT_EQ(doc.scans[1].attributes.at("polarity"), "-");
    EXPECT_EQ(doc.scans[1].attributes.at("msLevel"), "2");
    EXPECT_EQ(doc.scans[1].precursorMz, "101.20000000");
    EXPECT_EQ(doc.scans[1].precursorIntensity, "7");
    EXPECT_EQ(doc.scans[2].precursorMz, "102.00000000");
    EXPECT_EQ(doc.scans[2].precursorIntensity, "9");
    EXPECT_EQ(doc.scans[1].peaksAttributes,
              (Attributes{{"precision", "32"}, {"byteOrder", "network"}, {"pairOrder", "m/z-int"}}));
    EXPECT_EQ(DecodePeaks(doc.scans[1].peaks, 32), (std::vector<double>{300.0, 1.0, 301.0, 2.0}));
    // The last MS2 scan and its MS1 scan close before the run, the index follows it.
    const std::string tail = "</peaks>\r\n</scan>\r\n</scan>\r\n</msRun>\r\n<index name=\"scan\">\r\n";
    EXPECT_EQ(
        doc.text.compare(static_cast<std::size_t>(doc.indexOffset) + 21 - tail.size(), tail.size(), tail), 0);
}

TEST_F(MzXmlWriter, NoScanGivesAnEmptyIndexThatIndexOffsetFinds) {
    // No spectrum has line data: the main export refuses that, the writer on its own still
    // writes a document that holds and declares no scan.
    SetSpectra({WithoutLines(), WithoutLines()});
    WriteDirectly(JobWithoutFilter());
    const ParsedDocument doc = Document();
    EXPECT_TRUE(doc.scans.empty());
    EXPECT_NE(doc.text.find("<msRun scanCount=\"0\">\r\n"), std::string::npos);
    const std::string rest = doc.text.substr(static_cast<std::size_t>(doc.indexOffset));
    EXPECT_EQ(rest.substr(0, rest.find("<sha1>")), "<index name=\"scan\">\r\n</index>\r\n<indexOffset>" +
                                                       std::to_string(doc.indexOffset) +
                                                       "</indexOffset>\r\n");
    EXPECT_NE(doc.text.find("</dataProcessing>\r\n</msRun>\r\n<index"), std::string::npos);
}

// Without quick information the spectra keep acquisition order on their MS levels, and the run
// counts the scans written: not the one without data of the exported kind, whose number stays
// unused.
TEST_F(MzXmlWriter, WithoutQuickInformationScanCountCountsTheScansWritten) {
    analysis.quickInfo.reset();
    FakeSpectrumDescription profile;
    profile.profile = std::vector<double>{1.0, 2.0};
    profile.retentionTime = 1.0;
    FakeSpectrumDescription child = profile;
    child.precursors = {100.0};
    FakeSpectrumDescription noProfile = child;
    noProfile.profile.reset();
    analysis.spectra = {profile, child, noProfile, child};
    ASSERT_EQ(Export(true), 0);
    const ParsedDocument doc = Document();
    EXPECT_NE(doc.text.find("<msRun scanCount=\"3\">"), std::string::npos);
    EXPECT_EQ(doc.Nesting(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 1}, {4, 1}}));
}

// Scan order and nesting for precursor lists in the quick information.
TEST_F(MzXmlWriter, OrdersAndNestsMsnHistories) {
    struct Case {
        const char* name;
        std::vector<FakeSpectrumDescription> spectra;
        std::vector<std::pair<int32_t, int32_t>> nesting;
        std::vector<std::string> retentionTimes;
        std::vector<std::string> precursors;
        bool corrupt;
    };
    const auto at = [](double seconds) { return "PT" + QORV::LMV::FormatFixed(seconds) + "S"; };
    const std::vector<Case> cases = {
        {"one history spans the analysis: side by side in acquisition order",
         {Lines({1.0}, 1.0), Lines({1.0}, 3.0, {100.0}), Lines({1.0}, 2.0, {100.0})},
         {{1, 0}, {2, 0}, {3, 0}},
         {at(1.0), at(3.0), at(2.0)},
         {"", "100.00000000", "100.00000000"},
         false},
        {"a falling precursor count starts a history of its own",
         {Lines({1.0}, 1.0), Lines({1.0}, 2.0, {100.0}), Lines({1.0}, 3.0, {100.0, 50.0}),
          Lines({1.0}, 4.0, {100.0})},
         {{1, 0}, {2, 1}, {3, 2}, {4, 1}},
         {at(1.0), at(2.0), at(3.0), at(4.0)},
         {"", "100.00000000", "50.00000000", "100.00000000"},
         true},
        {"siblings by retention time, then by precursor m/z",
         {Lines({1.0}, 1.0), Lines({1.0}, 3.0, {500.0}), Lines({1.0}, 2.0, {600.0}), Lines({1.0}, 4.0),
          Lines({1.0}, 5.0, {600.0}), Lines({1.0}, 5.0, {500.0})},
         {{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 4}, {6, 4}},
         {at(1.0), at(2.0), at(3.0), at(4.0), at(5.0), at(5.0)},
         {"", "600.00000000", "500.00000000", "", "500.00000000", "600.00000000"},
         false},
        {"an MS3 follows its own MS2",
         {Lines({1.0}, 1.0), Lines({1.0}, 2.0, {100.0}), Lines({1.0}, 3.0, {101.0}),
          Lines({1.0}, 4.0, {101.0, 60.0}), Lines({1.0}, 5.0, {100.0, 70.0}), Lines({1.0}, 6.0)},
         {{1, 0}, {2, 1}, {3, 2}, {4, 1}, {5, 4}, {6, 0}},
         {at(1.0), at(2.0), at(5.0), at(3.0), at(4.0), at(6.0)},
         {"", "100.00000000", "70.00000000", "101.00000000", "60.00000000", ""},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->lines.clear();
        SetSpectra(c.spectra);
        ListPrecursorsInQuickInfo();
        ASSERT_EQ(Export(), 0);
        const ParsedDocument doc = Document();
        EXPECT_EQ(doc.Nesting(), c.nesting);
        EXPECT_EQ(doc.RetentionTimes(), c.retentionTimes);
        std::vector<std::string> precursors;
        for (const ParsedScan& scan : doc.scans) precursors.push_back(scan.precursorMz.value_or(""));
        EXPECT_EQ(precursors, c.precursors);
        const std::vector<std::string> messages = LoggedWithKind(0);
        EXPECT_EQ(std::count(messages.begin(), messages.end(), kCorruptHistory), c.corrupt ? 1 : 0);
    }
    // The last case: each MS3 takes its precursor intensity from its own MS2's line data.
    const ParsedDocument doc = Document();
    EXPECT_EQ(doc.scans[2].attributes.at("msLevel"), "3");
    EXPECT_EQ(doc.scans[2].precursorIntensity, "1");
    // A scan on the top level has no parent to take the intensity from.
    SetSpectra({Lines({1.0}, 1.0), Lines({1.0}, 2.0, {100.0})});
    ListPrecursorsInQuickInfo();
    ASSERT_EQ(Export(), 0);
    EXPECT_EQ(Document().scans[1].precursorIntensity, "-1.0");
}

// A spectrum whose quick-info value is above 0 inside a reordered history is not written, and
// the run does not count it; the main export never passes one, so the job is built here.
TEST_F(MzXmlWriter, SpectrumWithConditionValueIsLeftOutOfAReorderedHistory) {
    SetSpectra({Lines({1.0}, 1.0), Lines({1.0}, 2.0, {100.0}), Lines({1.0}, 3.0, {100.0}), Lines({1.0}, 4.0),
                Lines({1.0}, 5.0, {100.0})});
    ListPrecursorsInQuickInfo();
    analysis.quickInfo->conditionValues = {0.0, 0.5, 0.0, 0.0, 0.0};
    WriteDirectly(JobWithoutFilter());
    const ParsedDocument doc = Document();
    EXPECT_NE(doc.text.find("<msRun scanCount=\"4\">"), std::string::npos);
    EXPECT_EQ(doc.Nesting(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 1}, {3, 0}, {4, 3}}));
    EXPECT_EQ(doc.scans[1].attributes.at("retentionTime"), "PT3.00000000S");
}

// The checksum needs an output file that hashes what it writes; the main export opens the mzXML
// file so, and any other file is refused rather than given a wrong digest.
TEST_F(MzXmlWriter, UnhashedOutputFileIsRefused) {
    SetSpectra({Lines({1.0}, 1.0)});
    QORV::LMV::ConversionContext context(log);
    QORV::LMV::COutputFile& file = context.Output();
    file.Open(Output().string());
    EXPECT_THROW(QORV::LMV::WriteMzXml(context, JobWithoutFilter(), false), std::logic_error);
    file.Discard();
}

// What the scan element says of its spectrum: zero intensities leave the peak data but count in
// the ranges, base peak and total; polarity, collision energy and gaps in the numbers.
TEST_F(MzXmlWriter, ScanAttributes) {
    analysis.metaInfo->parameterDefinitions = {{"Collision_Energy_Act", 7}};
    FakeSpectrumDescription zeros = Lines({0.0, 4.0, 0.0, 1.0, 2.0, 3.0, 9.0, 5.0, 6.0, 0.0}, 1.0);
    zeros.polarity = 255;
    zeros.parameterValues = {{3, 80.0}, {7, 35.9}};
    FakeSpectrumDescription empty = Lines({}, std::nullopt);
    empty.parameterValues = {{7, 0.0}};
    FakeSpectrumDescription other = Lines({2.0}, 3.0);
    other.parameterValues = {{8, 12.0}};
    SetSpectra({zeros, empty, WithoutLines(), other});
    ASSERT_EQ(Export(), 0);
    const ParsedDocument doc = Document();
    ASSERT_EQ(doc.scans.size(), 3u);
    EXPECT_EQ(doc.Nesting(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 0}, {4, 0}}));

    EXPECT_EQ(doc.scans[0].attributes, (Attributes{{"num", "1"},
                                                   {"centroided", "1"},
                                                   {"retentionTime", "PT1.00000000S"},
                                                   {"msLevel", "1"},
                                                   {"collisionEnergy", "35"},
                                                   {"peaksCount", "7"},
                                                   {"lowMz", "100.00000000"},
                                                   {"highMz", "109.00000000"},
                                                   {"basePeakMz", "106.00000000"},
                                                   {"basePeakIntensity", "9.00000000"},
                                                   {"totIonCurrent", "30.00000000"}}));
    EXPECT_EQ(DecodePeaks(doc.scans[0].peaks, 32),
              (std::vector<double>{101, 4, 103, 1, 104, 2, 105, 3, 106, 9, 107, 5, 108, 6}));

    EXPECT_EQ(
        doc.scans[1].startLine,
        "<scan num=\"2\" centroided=\"1\" retentionTime=\"PT0.00000000S\" msLevel=\"1\" peaksCount=\"0\">");
    EXPECT_EQ(doc.scans[1].peaksLine,
              "<peaks precision=\"32\" byteOrder=\"network\" pairOrder=\"m/z-int\"></peaks>");
    EXPECT_FALSE(doc.scans[2].Has("collisionEnergy"));
}

// Whatever the levels, never more end tags than start tags, and no scan left open: also when
// the child a scan was left open for has no data.
TEST_F(MzXmlWriter, ScansAreBalancedWhateverTheLevels) {
    struct Case {
        const char* name;
        std::vector<FakeSpectrumDescription> spectra;
        std::vector<std::pair<int32_t, int32_t>> nesting;
    };
    const std::vector<Case> cases = {
        {"an MS3 without open parents", {Lines({1.0}, 1.0, {100.0, 50.0})}, {{1, 0}}},
        {"an MS3 after an MS1",
         {Lines({1.0}, 1.0), Lines({1.0}, 2.0, {100.0, 50.0}), Lines({1.0}, 3.0)},
         {{1, 0}, {2, 1}, {3, 0}}},
        {"a child without data at the end", {Lines({1.0}, 1.0), WithoutLines({100.0})}, {{1, 0}}},
        {"a child without data before an MS1",
         {Lines({1.0}, 1.0), WithoutLines({100.0}), Lines({1.0}, 3.0)},
         {{1, 0}, {3, 0}}},
        {"MS2 before any MS1", {Lines({1.0}, 1.0, {100.0}), Lines({1.0}, 2.0)}, {{1, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSpectra(c.spectra);
        ASSERT_EQ(Export(), 0);
        const ParsedDocument doc = Document();
        EXPECT_EQ(doc.Nesting(), c.nesting);
        lumivane::platform::CMarkupSTL markup;
        EXPECT_TRUE(markup.SetDoc(doc.text));
    }
    EXPECT_EQ(Document().scans[0].precursorIntensity, "-1.0");
}

// Recalibration asks Calibrator.ami with the spectra's analysis indices, also after filtering
// removed one before them, once per spectrum; the precursor m/z is recalibrated only when both
// options are on, with the calibrator the spectrum reader was given.
TEST_F(MzXmlWriter, RecalibrationAsksWithAnalysisIndices) {
    std::shared_ptr<FakeCalibratorReader> reader;
    ScopedCalibratorReaderFactory factory([&reader] {
        return reader = std::make_shared<FakeCalibratorReader>(true, MakeLinearTransformator(500.0, 1.0));
    });
    SetSpectra({Lines({1.0, 2.0}, 1.0), Lines({1.0}, 2.0, {150.0}), Lines({3.0}, 3.0, {150.0})});
    analysis.quickInfo->conditionValues = {0.0, 0.5, 0.0};
    struct Case {
        uint32_t recalibratePrecursor;
        std::vector<uint32_t> requests;
        const char* precursorMz;
    };
    for (const Case& c : {Case{1, {0, 2}, "550.00000000"}, Case{0, {0, 2}, "150.00000000"}}) {
        SetOption("UseRecalibratedPrecursor", c.recalibratePrecursor);
        ASSERT_EQ(Export(), 0);
        ASSERT_TRUE(reader);
        std::vector<uint32_t> requested;
        for (const auto& request : reader->requests) requested.push_back(request.first);
        EXPECT_EQ(requested, c.requests);
        const ParsedDocument doc = Document();
        ASSERT_EQ(doc.scans.size(), 2u);
        EXPECT_EQ(doc.scans[1].precursorMz, c.precursorMz);
        EXPECT_EQ(DecodePeaks(doc.scans[0].peaks, 32), (std::vector<double>{500.0, 1.0, 501.0, 2.0}));
        EXPECT_NE(doc.text.find("<dataProcessing>\r\n<software type=\"processing\" name=\"Lumivane\" "
                                "version=\"4.0.0.8\"/>\r\n</dataProcessing>\r\n"),
                  std::string::npos);
    }
    SetOption("UseRecalibratedSpectra", 0);
    ASSERT_EQ(Export(), 0);
    const ParsedDocument doc = Document();
    EXPECT_EQ(DecodePeaks(doc.scans[0].peaks, 32), (std::vector<double>{100.0, 1.0, 101.0, 2.0}));
    EXPECT_EQ(doc.scans[1].precursorMz, "150.00000000");
    EXPECT_EQ(doc.text.find("<dataProcessing>"), std::string::npos);
}

// The precision option: 64-bit pairs carry the doubles exactly, 32-bit ones as floats.
TEST_F(MzXmlWriter, PrecisionFromTheRegistry) {
    FakeSpectrumDescription profile;
    profile.profile = std::vector<double>{0.1, 2.5, 1e-3};
    profile.c0 = 100.1;
    profile.c1 = 0.3;
    profile.retentionTime = 1.0;
    SetSpectra({profile, profile});
    for (const uint32_t wide : {1u, 0u}) {
        SetOption("ExportPrecision64Bit", wide);
        ASSERT_EQ(Export(true), 0);
        const ParsedDocument doc = Document();
        const int precision = wide ? 64 : 32;
        const ParsedScan& scan = doc.scans[0];
        EXPECT_EQ(scan.peaksAttributes.at("precision"), std::to_string(precision));
        EXPECT_EQ(scan.attributes.at("centroided"), "0");
        EXPECT_NE(doc.text.find("<dataProcessing centroided=\"0\">"), std::string::npos);
        // 3 pairs of 16 (or 8) bytes in base64.
        EXPECT_EQ(scan.peaks.size(), wide ? 64u : 32u);
        std::vector<double> expected;
        for (int i = 0; i < 3; ++i) {
            const double mass = 100.1 + 0.3 * i;
            const double intensity = (*profile.profile)[static_cast<std::size_t>(i)];
            expected.push_back(wide ? mass : static_cast<double>(static_cast<float>(mass)));
            expected.push_back(wide ? intensity : static_cast<double>(static_cast<float>(intensity)));
        }
        EXPECT_EQ(DecodePeaks(scan.peaks, precision), expected);
    }
}

TEST_F(MzXmlWriter, ProgressLinesFor250Spectra) {
    SetSpectra(std::vector<FakeSpectrumDescription>(250, Lines({1.0}, 1.0)));
    ASSERT_EQ(Export(), 0);
    std::vector<std::string> progress;
    for (const std::string& line : LoggedWithKind(0)) {
        if (line.rfind(" Spectrum ", 0) == 0) progress.push_back(line);
    }
    EXPECT_EQ(progress,
              (std::vector<std::string>{" Spectrum 1 - 100", " Spectrum 101 - 200", " Spectrum 201 - 250"}));
    EXPECT_EQ(Document().scans.size(), 250u);
}

// The exporter writes the exact log lines of an mzXML conversion; the corrupt-history message
// is a message, so log level 1 leaves it out. The command line converts to the same document.
TEST_F(MzXmlWriter, ExporterAndCommandLineConvert) {
    analysis.metaInfo->sampleName = "S1";
    SetSpectra({Lines({1.0}, 1.0), Lines({1.0}, 2.0, {100.0}), Lines({1.0}, 3.0, {100.0, 50.0}),
                Lines({1.0}, 4.0, {100.0})});
    ListPrecursorsInQuickInfo();
    FakeCatalogue::Add(AnalysisFile(), analysis);
    QORV::LMV::CLMVExporter exporter;
    exporter.SetTargetFormat(0);
    ASSERT_EQ(exporter.ConvertAndLog(AnalysisFolder().string(), "", 2), 1);
    const std::string messages =
        "Lumivane 4.0.0.8\r\n"
        "log level: errors and messages\r\n"
        "\r\n"
        "Lumivane Message: Opening analysis " +
        AnalysisFile().string() +
        "...\r\n"
        "Lumivane Message:  Analysis opened successfully.\r\n"
        "Lumivane Message:  Exporting line spectra.\r\n"
        "Lumivane Message:  Calculating hash of input file: analysis.kvf\r\n"
        "Lumivane Message: Writing header data...\r\n"
        "Lumivane Message: ERROR: MS(n) history corrupt. Conversion continued...\r\n"
        "Lumivane Message: Converting 4 spectra to mzXML...\r\n"
        "Lumivane Message:  Spectrum 1 - 4\r\n"
        "Lumivane Message: Writing mzXML index...\r\n"
        "Lumivane Message: Writing mzXML file sha1...\r\n"
        "Lumivane Message: ...finished conversion.\r\n";
    EXPECT_EQ(ReadWholeFile(AnalysisFolder() / "Lumivane.log"), messages);
    const std::string converted = ReadWholeFile(AnalysisFolder() / "S1.mzXML");
    ParseAndCheck(converted);

    ASSERT_EQ(exporter.ConvertAndLog(AnalysisFolder().string(), "", 1), 1);
    EXPECT_EQ(ReadWholeFile(AnalysisFolder() / "Lumivane.log"),
              "Lumivane 4.0.0.8\r\nlog level: errors only\r\n\r\n");

    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(
        QORV::LMV::RunLumivane({"convert", "-f", "mzXML", "-o", Output().string(), AnalysisFolder().string()},
                               in, out, err),
        0)
        << err.str();
    const ParsedDocument doc = Document();
    EXPECT_EQ(doc.text, converted);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
