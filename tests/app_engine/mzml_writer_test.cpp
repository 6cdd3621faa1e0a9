// The mzML writer, run through the main export on fake analyses: the document frame, the
// spectra with their precursors, the binary arrays read back as a reader would (base64, zlib,
// little-endian), the schema, and the serial and parallel encodings.

#include "app/mzml/mzml_writer.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/automation/lmv_exporter.h"
#include "app/cli/run_lumivane.h"
#include "app/engine/export_job.h"
#include "app/engine/output_file.h"
#include "app/engine/scan_info.h"
#include "app/mzml/mzml_binary_arrays.h"
#include "app/mzml/mzml_encoding_pool.h"
#include "app/mzml/mzml_spectrum.h"
#include "app/mzml/obo_reader.h"
#include "app/mzml/vocabularies.h"
#include "foundation/gvl/src/generic/binary_buffer.h"
#include "tests/app_engine/engine_test_support.h"
#include "tests/support/validators.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;
using QORV::LMV::CExportJob;
using QORV::LMV::MzMlCompression;
using QORV::LMV::MzMlPipelineStatistics;
using QORV::LMV::MzMlWriterOptions;
using QORV::LMV::MZXMLException;

const char kPsiMs[] = "/usr/share/openms/CV/psi-ms.obo";
const char kUnits[] = "/usr/share/openms/CV/unit.obo";

// Both files are required together, because the fixture writes either this pair or the pair of
// test fixtures into the hive, never a mixture.
bool HaveDebianOntologies() { return fs::exists(kPsiMs) && fs::exists(kUnits); }

// The paths are inserted without escaping, so they must contain no backslash or quote. Both values
// are written in every case; a path to a file that doesn't exist is how a test provokes the load
// failure.
std::string MachineHive(const std::string& msPath, const std::string& uoPath) {
    return "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n"
           "\"MS\"=\"" +
           msPath + "\"\r\n\"UO\"=\"" + uoPath + "\"\r\n";
}

std::string DecodeBase64(const std::string& text) {
    std::string bytes;
    // Passing true pumps the whole text through the filters inside the constructor, so the bytes
    // are complete on return. The source owns the decoder and the decoder owns the sink, hence the
    // bare new. The sink writes into the string by reference, so the string must be declared
    // first.
    CryptoPP::StringSource source(text, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
    return bytes;
}

/// Inflates one zlib stream with zlib itself; fails the test on anything but a clean end.
std::string Inflate(const std::string& stream) {
    z_stream z;
    // Zeroing the structure selects zlib's default allocators and gives inflateInit the empty
    // input it may look at.
    std::memset(&z, 0, sizeof z);
    EXPECT_EQ(inflateInit(&z), Z_OK);
    // The cast removes const for zlib's pointer type; inflate reads the input and doesn't write to
    // it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    char buffer[16384];
    int status = Z_OK;
    // Each pass fills at most 16384 bytes and appends what was produced: 24000 bytes take two
    // passes, 16384 and then 7616. The loop ends at the end of the stream or at an error.
    // Truncated or empty input ends in an error status, so callers must not pass the empty text of
    // an empty array.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    // Input left over after a clean end would mean that something was appended to the stream.
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream";
    inflateEnd(&z);
    return out;
}

/// Little-endian floats or doubles back to doubles.
std::vector<double> Unpack(const std::string& bytes, bool wide) {
    std::vector<double> values;
    const std::size_t width = wide ? 8 : 4;
    EXPECT_EQ(bytes.size() % width, 0u);
    // An incomplete value at the end is not read; the size check above has already failed the test
    // in that case.
    for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
        uint64_t bits = 0;
        // The value is built by shifting, so the result doesn't depend on the byte order of the
        // machine running the test. The bytes 00 00 C8 42 become 0x42C80000, which is 100.0 as a
        // float. The cast to unsigned char keeps bytes above 0x7F from being sign-extended.
        for (std::size_t k = 0; k < width; ++k)
            bits |= uint64_t{static_cast<unsigned char>(bytes[at + k])} << (8 * k);
        if (wide) {
            double value;
            std::memcpy(&value, &bits, sizeof value);
            values.push_back(value);
        } else {
            const uint32_t narrow = static_cast<uint32_t>(bits);
            float value;
            // Copying the bits is the defined way to view an integer as a floating-point value; a
            // pointer cast would break the aliasing rules.
            std::memcpy(&value, &narrow, sizeof value);
            values.push_back(static_cast<double>(value));
        }
    }
    return values;
}

/// The texts between `open` and `close`, in order.
std::vector<std::string> Between(const std::string& text, const std::string& open, const std::string& close) {
    std::vector<std::string> found;
    // The search resumes at the closing text, so the pieces never overlap. An opening without a
    // closing text ends the search, and the pieces found so far are returned.
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        at += open.size();
        const std::size_t end = text.find(close, at);
        if (end == std::string::npos) break;
        found.push_back(text.substr(at, end - at));
        at = end;
    }
    return found;
}

/// The value of attribute `name` in the first tag of `text` that holds it; nullopt without.
std::optional<std::string> Attribute(const std::string& text, const std::string& name) {
    // The space in front keeps a name from matching the tail of a longer one: "id" isn't found
    // inside "xid". The 3 in the offset below stands for that space, the equals sign and the
    // opening quote. An attribute at the very start of the text has no space before it and is not
    // found.
    const std::size_t at = text.find(" " + name + "=\"");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t start = at + name.size() + 3;
    return text.substr(start, text.find('"', start) - start);
}

/// The cvParam line of `accession` in `text`; empty when none.
std::string CvParam(const std::string& text, const std::string& accession) {
    // The search is case-sensitive, so unitAccession doesn't match, and it stops at the first hit.
    // From there the line steps back to the opening bracket and forward past "/>" to return the
    // whole element.
    const std::size_t at = text.find("accession=\"" + accession + "\"");
    if (at == std::string::npos) return std::string();
    const std::size_t start = text.rfind('<', at);
    return text.substr(start, text.find("/>", at) + 2 - start);
}

int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

/// The document without what depends on the clock or the compressor.
std::string WithoutClockAndBinaries(const std::string& text, bool binaries) {
    // The time in this parameter changes from run to run, so it is replaced by a fixed T. Both
    // sides of a comparison must go through this function with the same flag.
    std::string out = std::regex_replace(
        text, std::regex("(accession=\"MS:1000747\" name=\"[^\"]*\" value=\")[0-9T:-]+\""), "$1T\"");
    // Two compressors give different texts and so different lengths, which is why both are blanked
    // together. Without this flag the comparison includes every encoded byte.
    if (binaries) {
        out = std::regex_replace(out, std::regex("<binary>[^<]*</binary>"), "<binary/>");
        out = std::regex_replace(out, std::regex("encodedLength=\"[0-9]+\""), "encodedLength=\"\"");
    }
    return out;
}

/// xmllint against the mzML 1.1 schema; an empty text when valid, or when xmllint or the schema
/// is missing (the test is then marked skipped, or failed where validators are required).
std::string SchemaErrors(const fs::path& file) {
    if (!ValidatorsAvailable({kXmllint, kMzMlSchema})) return std::string();
    // The quotes protect a path containing spaces. Standard error is merged in because popen reads
    // standard output alone, and xmllint reports its findings on standard error.
    const std::string command =
        std::string(kXmllint) + " --noout --nonet --schema " + kMzMlSchema + " '" + file.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "cannot run xmllint";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // A zero status means the document is valid, and the text is dropped because xmllint prints a
    // message on success too. Reading to the end first keeps the child from blocking on a full
    // pipe.
    return ::pclose(pipe) == 0 ? std::string() : output;
}

// Line i gets index i, so with the default slope its m/z is c0 + i: starting at 499 with three
// intensities gives 499, 500 and 501. The retention time of 90 seconds is exported as 1.5 minutes.
FakeSpectrumDescription LineSpectrum(double c0, std::vector<double> intensities,
                                     std::vector<double> precursors = {}) {
    FakeSpectrumDescription spectrum;
    spectrum.c0 = c0;
    for (std::size_t i = 0; i < intensities.size(); ++i)
        spectrum.lineIndices.push_back(static_cast<double>(i));
    // The move comes after the loop, which still needs the vector's size.
    spectrum.lineIntensities = std::move(intensities);
    spectrum.precursors = std::move(precursors);
    spectrum.retentionTime = 90.0;
    spectrum.polarity = 0;
    return spectrum;
}

// Zero workers means that arrays are encoded on the calling thread. A lookahead of 0 leaves the
// window to the writer, which then allows about two tasks for each worker.
MzMlWriterOptions Options(MzMlCompression compression, unsigned workers, std::size_t lookahead = 0) {
    MzMlWriterOptions options;
    options.compression = compression;
    options.workerThreads = workers;
    options.lookahead = lookahead;
    return options;
}

// The serial zlib run is the yardstick that the parallel runs are compared with.
const MzMlWriterOptions kReference = Options(MzMlCompression::Zlib9, 0);

// A test fills the analysis description, calls SetSpectra, then Export, and reads the document
// back with Output. Registry values are read during the export, so they must be written before it.
class MzMlWriter : public EngineFixture {
protected:
    MzMlWriter() {
        // Without the installed ontologies the small fixtures take their place, so tests that look
        // at structure and values still run. A test may overwrite this hive before it exports.
        if (HaveDebianOntologies()) {
            WriteMachineHive(MachineHive(kPsiMs, kUnits));
        } else {
            const std::string fixtures = LMV_TEST_OBO_DIR;
            WriteMachineHive(MachineHive(fixtures + "/edge_cases.obo", fixtures + "/units.obo"));
        }
        analysis.metaInfo = FakeMetaInfoDescription();
        // The command-line test finds its document under this sample name, as S1.mzML.
        analysis.metaInfo->sampleName = "S1";
        analysis.metaInfo->acquisitionDateTime = "2019-03-04T12:34:56+01:00";
        analysis.quickInfo = FakeQuickInfoDescription();
    }

    void WriteMachineHive(const std::string& text) {
        CreateFile(Root() / "registry" / "HKEY_LOCAL_MACHINE.reg", text);
    }
    void SetPrecision64(bool on) {
        // Seven zeros and the digit make the eight hexadecimal digits of a dword. The setting goes
        // into the user hive, so the ontology paths in the machine hive stay as they are.
        CreateFile(Root() / "registry" / "HKEY_CURRENT_USER.reg",
                   std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_CURRENT_USER\\SOFTWARE\\Keltra Quorvine\\Lumivane]\r\n"
                               "\"ExportPrecision64Bit\"=dword:0000000") +
                       (on ? "1" : "0") + "\r\n");
    }

    void SetSpectra(std::vector<FakeSpectrumDescription> spectra) {
        // The flags are derived from the spectra and must be taken before the vector is moved
        // away. The other quick-information fields are left alone.
        analysis.quickInfo->dataFlags = DataFlagsOf(spectra);
        analysis.spectra = std::move(spectra);
    }

    /// Exports to `name` in the temporary folder; the exception's id, or 0.
    int32_t Export(const MzMlWriterOptions& options, const std::string& name = "out.mzML",
                   bool profile = false) {
        // The description is registered again on each call, so changes made between two exports
        // take effect.
        FakeCatalogue::Add(AnalysisFile(), analysis);
        // The options are captured by value, so the writer function doesn't depend on the caller's
        // object.
        const auto writer = [options](QORV::LMV::ConversionContext& context, const CExportJob& job) {
            QORV::LMV::WriteMzMl(context, job, options);
        };
        // Every export gets a log of its own. A test that compares two runs must copy the lines of
        // the first before it starts the second.
        log = std::make_shared<RecordingLog>();
        CExportJob job(AnalysisFile().string(), SettingsFor(2, writer), log);
        job.SetSpectrumMode(profile);
        // Only the exporter's own exception type becomes a number; anything else leaves the
        // function and fails the test. A result of 0 therefore means that Export returned
        // normally.
        try {
            job.Export((Root() / name).string());
            return 0;
        } catch (const MZXMLException& e) {
            return e.GetErrorId();
        }
    }

    std::string Output(const std::string& name = "out.mzML") const { return ReadWholeFile(Root() / name); }

    /// Each spectrum element of the document.
    static std::vector<std::string> Spectra(const std::string& document) {
        // The trailing space keeps spectrumList out. It is cut off with the opening text, so
        // Attribute can't see the first attribute of a piece unless a space is put back in front.
        return Between(document, "<spectrum ", "</spectrum>");
    }

    FakeAnalysisDescription analysis;
    std::shared_ptr<RecordingLog> log;
};

// Every array decodes to its source values in both widths; encodedLength is the text's length;
// an empty spectrum has empty arrays; every accession names a term of the real ontologies and
// the document passes the mzML 1.1 schema. Both compressors, serial and parallel.
TEST_F(MzMlWriter, ArraysDecodeToTheSourceAndTheDocumentPassesTheSchema) {
    FakeSpectrumDescription empty = LineSpectrum(100.0, {});
    // The three spectra cover zeros and a wide range of intensities, no points at all, and an m/z
    // with more digits than a float holds. The last one is what makes the two widths give
    // different expected values.
    SetSpectra({LineSpectrum(100.0, {3.0, 0.0, 1e6, 0.125}), empty,
                LineSpectrum(1234.56789012345, {7.0, 8.5}, {1234.56789012345})});
    struct Case {
        const char* name;
        MzMlWriterOptions options;
        bool wide;
    };
    const Case cases[] = {{"zlib serial 32", kReference, false},
                          {"libdeflate parallel 32", Options(MzMlCompression::Libdeflate12, 2), false},
                          {"zlib serial 64", kReference, true},
                          {"libdeflate parallel 64", Options(MzMlCompression::Libdeflate12, 3, 1), true},
                          {"by kind serial 32", Options(MzMlCompression::ByArrayKind, 0), false},
                          {"by kind parallel 64", Options(MzMlCompression::ByArrayKind, 2), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The width comes from the registry and not from the writer options, so it has to be set
        // before each export.
        SetPrecision64(c.wide);
        ASSERT_EQ(Export(c.options), 0);
        const std::string document = Output();
        EXPECT_EQ(SchemaErrors(Root() / "out.mzML"), "");
        const std::vector<std::string> spectra = Spectra(document);
        ASSERT_EQ(spectra.size(), 3u);
        for (std::size_t s = 0; s < spectra.size(); ++s) {
            const FakeSpectrumDescription& source = analysis.spectra[s];
            // The closing bracket in the opening text keeps binaryDataArray from matching.
            const std::vector<std::string> texts = Between(spectra[s], "<binary>", "</binary>");
            const std::vector<std::string> arrays =
                Between(spectra[s], "<binaryDataArray ", "</binaryDataArray>");
            ASSERT_EQ(texts.size(), 2u);
            ASSERT_EQ(arrays.size(), 2u);
            EXPECT_NE(CvParam(spectra[s], c.wide ? "MS:1000523" : "MS:1000521"), "");
            // Both arrays must follow a fixed order, m/z first and intensity second, since the
            // checks below rely on the position. The first accession is the zlib compression term.
            EXPECT_NE(CvParam(arrays[0], "MS:1000574"), "");
            EXPECT_NE(CvParam(arrays[0], "MS:1000514"), "");
            EXPECT_NE(CvParam(arrays[1], "MS:1000515"), "");
            for (std::size_t a = 0; a < 2; ++a) {
                // Between has cut off the space before the first attribute, so one is put back for
                // Attribute to find it.
                EXPECT_EQ(Attribute(" " + arrays[a], "encodedLength"), std::to_string(texts[a].size()));
            }
            const std::size_t points = source.lineIntensities->size();
            EXPECT_EQ(Attribute(spectra[s], "defaultArrayLength"), std::to_string(points));
            // An empty array is written as empty text, not as a compressed stream of nothing, so
            // there is nothing to inflate. Parameters such as the base peak and the highest m/z
            // have no value here and must be absent.
            if (points == 0) {
                EXPECT_EQ(texts[0], "");
                EXPECT_EQ(texts[1], "");
                EXPECT_EQ(CvParam(spectra[s], "MS:1000504"), "");
                EXPECT_EQ(CvParam(spectra[s], "MS:1000527"), "");
                continue;
            }
            std::vector<double> masses;
            std::vector<double> intensities = *source.lineIntensities;
            for (std::size_t i = 0; i < points; ++i) {
                // The expected m/z is computed in double precision and narrowed at the end, as a
                // 32-bit export would store it. The comparison with the decoded values can then be
                // exact, without a tolerance.
                masses.push_back(source.c0 + source.c1 * source.lineIndices[i]);
                if (!c.wide) {
                    masses.back() = static_cast<double>(static_cast<float>(masses.back()));
                    intensities[i] = static_cast<double>(static_cast<float>(intensities[i]));
                }
            }
            const std::string massBytes = Inflate(DecodeBase64(texts[0]));
            EXPECT_EQ(Unpack(massBytes, c.wide), masses);
            EXPECT_EQ(Unpack(Inflate(DecodeBase64(texts[1])), c.wide), intensities);
            if (s == 0 && !c.wide) {
                // 100.0 as a little-endian float.
                EXPECT_EQ(massBytes.substr(0, 4), std::string("\x00\x00\xC8\x42", 4));
            }
        }
        if (ValidatorsAvailable({kPsiMs, kUnits})) {
            const QORV::LMV::COboReader psiMs(kPsiMs);
            const QORV::LMV::COboReader units(kUnits);
            std::set<std::string> accessions;
            for (const std::string& name : {std::string("accession"), std::string("unitAccession")}) {
                // The leading space keeps the pattern for accession from matching other attribute
                // names; unit accessions are gathered by the second name. The set reduces repeated
                // terms to one lookup each.
                const std::regex pattern(" " + name + "=\"([^\"]*)\"");
                for (auto it = std::sregex_iterator(document.begin(), document.end(), pattern);
                     it != std::sregex_iterator(); ++it) {
                    accessions.insert((*it)[1]);
                }
            }
            for (const std::string& accession : accessions) {
                // The prefix decides where to look: terms starting with "UO:" belong to the unit
                // ontology, the others to PSI-MS.
                const QORV::LMV::COboReader& vocabulary = accession.rfind("UO:", 0) == 0 ? units : psiMs;
                EXPECT_NE(vocabulary.FindTerm(accession), "") << accession;
            }
            EXPECT_NE(document.find("<cv id=\"UO\" fullName=\"unit\" version=\"1.20\" URI=\"" +
                                    std::string(QORV::LMV::kUnitUri) + "\"/>"),
                      std::string::npos);
        }
    }
}

// The frame follows the job: contents, software and processing methods for profile without
// and centroid with recalibration, the contact, and the run's start time.
TEST_F(MzMlWriter, FrameFollowsTheJob) {
    struct Case {
        const char* name;
        bool profile;
        bool recalibrate;
        std::string operatorName;
        std::string dateTime;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    // The number of processing steps follows the job: one for profile, two for centroid, three
    // when recalibration is added, with the export step last. An empty operator gives no contact,
    // and a single word is written with a space in front. A time that isn't in xs:dateTime form is
    // left out, which keeps the document valid.
    const std::vector<Case> cases = {
        {"profile without recalibration",
         true,
         false,
         "",
         "",
         {"<softwareList count=\"2\">", "<processingMethod order=\"1\" softwareRef=\"exportSoftware\">",
          "accession=\"MS:1000128\"", "<run id=\"run\" defaultInstrumentConfigurationRef=\"instrument\">"},
         {"<contact>", "recalibrationSoftware", "<processingMethod order=\"2\"", "startTimeStamp",
          "accession=\"MS:1000035\""}},
        {"centroid with recalibration",
         false,
         true,
         "Lee",
         "2019-03-04T12:34:56+01:00",
         {"<softwareList count=\"3\">",
          "<software id=\"recalibrationSoftware\" version=\"Lumivane\">\r\n</software>",
          "<processingMethod order=\"1\" softwareRef=\"instrumentSoftware\">",
          "<processingMethod order=\"2\" softwareRef=\"recalibrationSoftware\">",
          "<processingMethod order=\"3\" softwareRef=\"exportSoftware\">", "value=\" Lee\"",
          "accession=\"MS:1000127\"", "startTimeStamp=\"2019-03-04T12:34:56+01:00\""},
         {"<processingMethod order=\"4\""}},
        {"two-word operator, unreadable time",
         false,
         false,
         "Ann Lee",
         "04.03.2019 12:34",
         {"<contact>", "value=\"Ann Lee\"", "<processingMethod order=\"2\" softwareRef=\"exportSoftware\">"},
         {"startTimeStamp", "recalibrationSoftware"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<FakeCalibratorReader> reader;
        // The factory is created inside the loop so that each case supplies its own recalibration
        // flag. The lambda holds references, so the reader variable must be declared before the
        // factory and outlive it.
        ScopedCalibratorReaderFactory factory([&reader, &c] {
            return reader = std::make_shared<FakeCalibratorReader>(c.recalibrate,
                                                                   MakeLinearTransformator(500.0, 1.0));
        });
        analysis.metaInfo->operatorName = c.operatorName;
        analysis.metaInfo->acquisitionDateTime = c.dateTime;
        // The spectrum has both line data and a profile, so the same description serves the
        // profile and the centroid cases.
        FakeSpectrumDescription spectrum = LineSpectrum(100.0, {5.0, 6.0});
        spectrum.profile = std::vector<double>{1.0, 2.0, 3.0};
        SetSpectra({spectrum, spectrum});
        ASSERT_EQ(Export(kReference, "out.mzML", c.profile), 0);
        const std::string document = Output();
        for (const std::string& text : c.expected) EXPECT_NE(document.find(text), std::string::npos) << text;
        for (const std::string& text : c.absent) EXPECT_EQ(document.find(text), std::string::npos) << text;
        EXPECT_EQ(SchemaErrors(Root() / "out.mzML"), "");
        if (c.recalibrate) {
            // The recalibrated m/z values are exported: 500 + index.
            EXPECT_NE(CvParam(Spectra(document)[0], "MS:1000528").find("value=\"500.00000000\""),
                      std::string::npos);
        }
    }
}

// Summary parameters and precursors: polarity 255 writes none; activation code 16 without
// precursors gives MS level 2 and a precursor without reference; the base-peak map refers to the
// spectrum that stored the text and takes the intensity from its line data; a precursor equal to
// the spectrum's own base peak does not refer to the spectrum itself; a miss refers to nothing.
TEST_F(MzMlWriter, SummaryParametersAndBasePeakReferences) {
    FakeSpectrumDescription ms1 = LineSpectrum(499.0, {1.0, 9.0, 2.0});  // base peak 500.0
    ms1.polarity.reset();
    FakeSpectrumDescription hit = LineSpectrum(200.0, {4.0}, {500.0});
    hit.parameterValues = {{77, 35.5}};
    FakeSpectrumDescription self = LineSpectrum(700.0, {4.0}, {700.0});
    FakeSpectrumDescription miss = LineSpectrum(200.0, {4.0}, {600.0});
    FakeSpectrumDescription activated = LineSpectrum(300.0, {1.0});
    SetSpectra({ms1, hit, self, miss, activated});
    // The definition ties the parameter's name to id 77, under which the second spectrum stores
    // 35.5. The two numbers must agree for the collision energy to appear.
    analysis.metaInfo->parameterDefinitions = {{"Collision_Energy_Act", 77}};
    // There is one list for each spectrum, and its last code counts: {5, 1} gives code 1 and thus
    // MS:1000433, while {2, 16} gives 16. Empty lists lead to the fallback activation term.
    analysis.quickInfo->activationCodes = {{}, {5, 1}, {}, {}, {2, 16}};
    ASSERT_EQ(Export(kReference), 0);
    const std::vector<std::string> spectra = Spectra(Output());
    ASSERT_EQ(spectra.size(), 5u);
    EXPECT_EQ(SchemaErrors(Root() / "out.mzML"), "");

    EXPECT_EQ(CvParam(spectra[0], "MS:1000130"), "");
    EXPECT_EQ(CvParam(spectra[0], "MS:1000129"), "");
    EXPECT_NE(CvParam(spectra[1], "MS:1000130"), "");
    // The total is the sum 1 + 9 + 2. The values below follow from the lines at 499, 500 and 501,
    // with the largest intensity in the middle.
    EXPECT_EQ(Attribute(CvParam(spectra[0], "MS:1000285"), "value"), "12.00000000");
    EXPECT_EQ(Attribute(CvParam(spectra[0], "MS:1000504"), "value"), "500.00000000");
    EXPECT_EQ(Attribute(CvParam(spectra[0], "MS:1000505"), "value"), "9.00000000");
    EXPECT_EQ(Attribute(CvParam(spectra[0], "MS:1000527"), "value"), "501.00000000");
    EXPECT_EQ(Attribute(CvParam(spectra[0], "MS:1000528"), "value"), "499.00000000");
    EXPECT_EQ(Attribute(CvParam(spectra[0], "MS:1000016"), "value"), "1.5");
    EXPECT_EQ(Attribute(CvParam(spectra[0], "MS:1000016"), "unitAccession"), "UO:0000031");
    EXPECT_EQ(spectra[0].find("<precursorList"), std::string::npos);

    // The hit: the first spectrum by its id, its intensity at 500, the collision energy and CID.
    EXPECT_NE(spectra[1].find("<precursor spectrumRef=\"scan=1\">"), std::string::npos) << spectra[1];
    EXPECT_EQ(Attribute(CvParam(spectra[1], "MS:1000744"), "value"), "500.00000000");
    // Only the beginning is compared, so the number of decimals is left open. An absent attribute
    // becomes an empty text, which doesn't start with 9 and so fails the check.
    EXPECT_EQ(Attribute(CvParam(spectra[1], "MS:1000042"), "value").value_or("").rfind("9", 0), 0u);
    EXPECT_EQ(Attribute(CvParam(spectra[1], "MS:1000042"), "unitAccession"), "MS:1000131");
    EXPECT_EQ(Attribute(CvParam(spectra[1], "MS:1000045"), "value"), "35.500000");
    EXPECT_NE(CvParam(spectra[1], "MS:1000433"), "");
    EXPECT_EQ(Attribute(CvParam(spectra[1], "MS:1000511"), "value"), "2");

    for (const std::size_t s : {std::size_t{2}, std::size_t{3}}) {
        EXPECT_NE(spectra[s].find("<precursor>"), std::string::npos) << spectra[s];
        EXPECT_EQ(spectra[s].find("spectrumRef"), std::string::npos) << spectra[s];
        EXPECT_EQ(CvParam(spectra[s], "MS:1000042"), "");
        EXPECT_NE(CvParam(spectra[s], "MS:1000044"), "");
        EXPECT_EQ(CvParam(spectra[s], "MS:1000045"), "");
    }

    EXPECT_EQ(Attribute(CvParam(spectra[4], "MS:1000511"), "value"), "2");
    EXPECT_NE(CvParam(spectra[4], "MS:1000580"), "");
    // The activation follows directly on the opening precursor tag, which shows that no reference
    // and no selected ion were written between them.
    EXPECT_NE(spectra[4].find("<precursorList count=\"1\">\r\n<precursor>\r\n<activation>\r\n"),
              std::string::npos)
        << spectra[4];
    EXPECT_EQ(spectra[4].find("<selectedIon"), std::string::npos);
}

// A spectrum's activation code is the last code of its own quick-information entry, also when
// filtering removed a spectrum before it.
TEST_F(MzMlWriter, ActivationCodesFollowTheAnalysisIndex) {
    SetSpectra({LineSpectrum(100.0, {1.0}, {90.0}), LineSpectrum(200.0, {1.0}, {90.0}),
                LineSpectrum(300.0, {1.0}, {90.0})});
    // The condition value 0.5 makes the filter drop the middle spectrum. The second one written is
    // therefore the third of the analysis and must use {7, 64}, giving MS:1000282; taking the
    // entry by output position would give code 2 and MS:1000598. The scan id, by contrast, counts
    // written spectra.
    analysis.quickInfo->conditionValues = {0.0, 0.5, 0.0};
    analysis.quickInfo->activationCodes = {{1}, {2}, {7, 64}};
    ASSERT_EQ(Export(kReference), 0);
    const std::vector<std::string> spectra = Spectra(Output());
    ASSERT_EQ(spectra.size(), 2u);
    EXPECT_NE(CvParam(spectra[0], "MS:1000433"), "");
    EXPECT_NE(CvParam(spectra[1], "MS:1000282"), "") << spectra[1];
    EXPECT_EQ(CvParam(spectra[1], "MS:1000598"), "");
    EXPECT_EQ(Attribute(spectra[1], "id"), "scan=2");
}

// Enhanced MS/MS: the first precursor is the immediate one and refers to the parent, the
// second to the grandparent, which may be the first spectrum of the list.
TEST_F(MzMlWriter, EnhancedMsMsRefersToParentThenGrandparent) {
    SetSpectra({LineSpectrum(100.0, {1.0}), LineSpectrum(400.0, {2.0, 50.0}, {401.0}),
                LineSpectrum(150.0, {3.0}, {101.0, 401.0})});
    analysis.quickInfo->enhancedMSMS = true;
    // In each entry the first pair names the parent and the second the spectrum itself, so the
    // third points to {2, 1} and that one to {1, 1}. The pair of -1 marks a spectrum without a
    // parent.
    analysis.quickInfo->enhancedHeads = {{7, {-1, -1}, {1, 1}}, {7, {1, 1}, {2, 1}}, {7, {2, 1}, {3, 1}}};
    ASSERT_EQ(Export(kReference), 0);
    const std::vector<std::string> spectra = Spectra(Output());
    ASSERT_EQ(spectra.size(), 3u);
    EXPECT_EQ(SchemaErrors(Root() / "out.mzML"), "");
    // The opening text also matches precursorList, so the first piece begins inside the list tag
    // and still contains the whole first precursor. The count stays at two, because the search
    // resumes behind that precursor.
    const std::vector<std::string> precursors = Between(spectra[2], "<precursor", "</precursor>");
    ASSERT_EQ(precursors.size(), 2u);
    EXPECT_EQ(Attribute(precursors[0], "spectrumRef"), "scan=2");
    EXPECT_EQ(Attribute(CvParam(precursors[0], "MS:1000744"), "value"), "401.00000000");
    // The intensity comes from the parent's line at 401, the second line of a spectrum starting at
    // 400. The source lists the precursors as 101 and 401, but the document gives the immediate
    // one first.
    EXPECT_EQ(Attribute(CvParam(precursors[0], "MS:1000042"), "value").value_or("").rfind("50", 0), 0u);
    EXPECT_EQ(Attribute(precursors[1], "spectrumRef"), "scan=1");
    EXPECT_EQ(Attribute(CvParam(precursors[1], "MS:1000744"), "value"), "101.00000000");
    EXPECT_EQ(Attribute(spectra[1], "id"), "scan=2");
    EXPECT_EQ(Attribute(Between(spectra[1], "<precursor", "</precursor>").at(0), "spectrumRef"), "scan=1");
}

// References to spectra beyond 32,767 and 65,535 name those spectra: the state is set up as
// after 70,000 written spectra, and one more spectrum is written with a base-peak hit at
// position 39,999 and an enhanced parent at position 65,540.
TEST_F(MzMlWriter, ReferencesReachBeyondSixteenBits) {
    using namespace QORV::LMV;
    FakeAnalysisDescription source;
    source.spectra = {LineSpectrum(499.0, {1.0, 9.0, 2.0})};
    std::vector<std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum>> fakeSpectra;
    const auto fake = MakeFakeAcquiredData(source);
    fake->GetSpectra(fakeSpectra);
    ASSERT_EQ(fakeSpectra.size(), 1u);

    const std::size_t count = 70001;
    QORV::LMV::ConversionContext context;
    MzMlWriterState& state = context.MzMl();
    // All 70001 positions exist, but just the two that are referred to hold a spectrum. An index
    // cut to sixteen bits would miss them: 65540 would become 4, and 39999 as a signed value would
    // become -25537.
    state.spectra.resize(count);
    state.spectra[39999] = fakeSpectra[0];
    state.spectra[65540] = fakeSpectra[0];
    state.writtenNumbers.assign(count, 0);
    state.writtenNumbers[39999] = 40000;
    state.writtenNumbers[65540] = 65541;
    // The entry holds the written number first and the zero-based list position second. The key is
    // the m/z text with eight decimals, so it must match the way the precursor 500.0 is formatted.
    state.basePeaks["500.00000000"] = MzMlBasePeakEntry{40000, 39999};

    ExportJobData job;
    job.dataFormatId = 16;
    job.records.resize(count);
    for (SpectrumRecord& entry : job.records) {
        entry.enhancedScalar = 1;
        entry.hasPrecursors = true;
    }
    // The parent is found by equal pairs: the second pair of the record at 65540 matches the first
    // pair of the record being written. The other records keep their default pairs.
    job.records[65540].enhancedSecond = {9, 9};
    job.records[70000].enhancedFirst = {9, 9};

    ScanInfo record;
    record.spectrumNumber = 70001;
    record.listPosition = 70000;
    record.msLevel = 2;
    record.precursorMasses = {500.0};
    // The record's single line lies at 1.0, so its own base peak can't be mistaken for the stored
    // one at 500.
    record.masses = {1.0};
    record.intensities = {1.0};
    COutputFile& file = context.Output();
    QORV::LMV::CXmlStreamWriter markup(file);
    const COboReader vocabulary;
    // The first pass resolves the reference through the base-peak map, the second through the
    // enhanced pairs. Both use the same state and output object, so each pass must commit before
    // the next opens the file.
    for (const bool enhanced : {false, true}) {
        job.useEnhancedMSMS = enhanced;
        file.Open((Root() / "one.mzML").string());
        WriteMzMlSpectrumElement(context, markup, vocabulary, vocabulary, record, job, "", "");
        markup.Flush();
        file.Commit();
        const std::string element = ReadWholeFile(Root() / "one.mzML");
        EXPECT_NE(element.find(enhanced ? "<precursor spectrumRef=\"scan=65541\">"
                                        : "<precursor spectrumRef=\"scan=40000\">"),
                  std::string::npos)
            << element;
        EXPECT_EQ(Attribute(CvParam(element, "MS:1000042"), "value").value_or("").rfind("9", 0), 0u)
            << element;
    }
}

// The parallel pipeline writes the serial document: byte for byte with the same compressor,
// apart from the binary texts with the other; the log is the same line for line.
TEST_F(MzMlWriter, ParallelDocumentsEqualTheSerialOne) {
    std::vector<FakeSpectrumDescription> spectra;
    for (int i = 0; i < 12; ++i) {
        FakeSpectrumDescription spectrum;
        spectrum.c0 = 50.0 + i;
        spectrum.c1 = 0.001;
        // The profiles grow from 1000 to 2067 points, so the encoding tasks take different times
        // and may finish out of order. The document must still list them in order.
        spectrum.profile = std::vector<double>(1000 + 97 * i);
        for (std::size_t k = 0; k < spectrum.profile->size(); ++k)
            (*spectrum.profile)[k] = static_cast<double>((k * 7 + i) % 5);
        spectrum.retentionTime = 10.0 * i;
        if (i % 3 != 0) spectrum.precursors = {50.0 + i - 1};
        spectra.push_back(std::move(spectrum));
    }
    SetSpectra(std::move(spectra));
    ASSERT_EQ(Export(kReference, "serial.mzML", true), 0);
    // This is a copy, because the next export replaces the log object.
    const std::vector<std::pair<int32_t, std::string>> serialLog = log->lines;
    const std::string serial = WithoutClockAndBinaries(Output("serial.mzML"), false);
    ASSERT_EQ(Export(Options(MzMlCompression::Zlib9, 3, 2), "zlib.mzML", true), 0);
    EXPECT_EQ(WithoutClockAndBinaries(Output("zlib.mzML"), false), serial);
    EXPECT_EQ(log->lines, serialLog);
    MzMlWriterOptions byteBound = Options(MzMlCompression::Zlib9, 3, 8);
    byteBound.lookaheadBytes = 1;  // one spectrum read ahead at most
    ASSERT_EQ(Export(byteBound, "bound.mzML", true), 0);
    EXPECT_EQ(WithoutClockAndBinaries(Output("bound.mzML"), false), serial);
    ASSERT_EQ(Export(Options(MzMlCompression::Libdeflate12, 4), "deflate.mzML", true), 0);
    EXPECT_EQ(WithoutClockAndBinaries(Output("deflate.mzML"), true), WithoutClockAndBinaries(serial, true));
    // This proves that the two compressors do produce different texts, so the comparison above
    // needs its blanked binaries.
    EXPECT_NE(WithoutClockAndBinaries(Output("deflate.mzML"), false), serial);
    EXPECT_EQ(log->lines, serialLog);
    // The conversion's compressors: the same bytes on the calling thread and on any number of
    // workers, so the processors a conversion finds do not change its output.
    ASSERT_EQ(Export(Options(MzMlCompression::ByArrayKind, 0), "kinds0.mzML", true), 0);
    const std::string byKind = WithoutClockAndBinaries(Output("kinds0.mzML"), false);
    for (const unsigned workers : {1u, 5u}) {
        const std::string name = "kinds" + std::to_string(workers) + ".mzML";
        ASSERT_EQ(Export(Options(MzMlCompression::ByArrayKind, workers), name, true), 0);
        EXPECT_EQ(WithoutClockAndBinaries(Output(name), false), byKind) << workers << " workers";
    }
}

// A conversion starts a worker for every processor its affinity mask allows, whatever the load
// of the moment; the mask is narrowed on the calling thread, which the count is taken for.
TEST(MzMlEncodingWorkers, OneForEachProcessorTheProcessMayUse) {
    cpu_set_t original;
    CPU_ZERO(&original);
    // Process id 0 stands for the calling thread.
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &original)) allowed.push_back(cpu);
    }
    ASSERT_FALSE(allowed.empty());
    // The destructor puts the original mask back even when an ASSERT returns early; otherwise
    // later tests in this process would keep the narrowed mask.
    struct Restore {
        cpu_set_t mask;
        ~Restore() { ::sched_setaffinity(0, sizeof mask, &mask); }
    } restore{original};
    EXPECT_EQ(QORV::LMV::GetDefaultEncodingWorkers(), allowed.size());
    // On a machine with a single allowed processor both counts are 1, so the test still holds
    // there.
    for (const std::size_t count : {std::size_t{1}, std::min<std::size_t>(3, allowed.size())}) {
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        // Processor numbers are taken from the allowed list, because they needn't start at 0 or be
        // consecutive, and a mask with processors outside the allowed set could be refused.
        for (std::size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &narrowed);
        ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        EXPECT_EQ(QORV::LMV::GetDefaultEncodingWorkers(), count);
        EXPECT_EQ(QORV::LMV::GetDefaultMzMlWriterOptions().workerThreads, count);
    }
}

// In a profile export four spectra in five (the MS/MS line spectra) have no profile; the window
// counts encoding tasks, so the workers still get twice their number of tasks ahead, where a
// window of spectra held about two. The document is the serial one.
TEST_F(MzMlWriter, ReadAheadCountsEncodingTasksNotSpectra) {
    std::vector<FakeSpectrumDescription> spectra;
    for (int i = 0; i < 100; ++i) {
        FakeSpectrumDescription spectrum = LineSpectrum(100.0 + i, {1.0, 2.0}, {100.0 + i - 1});
        // Every fifth spectrum, starting with the first, has a profile and no precursor. In
        // profile mode the four after it produce no encoding work.
        if (i % 5 == 0) {
            spectrum.precursors.clear();
            spectrum.profile = std::vector<double>(500, 1.0 + i);
            spectrum.c1 = 0.01;
        }
        spectra.push_back(std::move(spectrum));
    }
    SetSpectra(std::move(spectra));
    ASSERT_EQ(Export(kReference, "serial.mzML", true), 0);
    MzMlPipelineStatistics statistics;
    MzMlWriterOptions options = Options(MzMlCompression::Zlib9, 4);
    options.statistics = &statistics;
    ASSERT_EQ(Export(options, "parallel.mzML", true), 0);
    EXPECT_EQ(WithoutClockAndBinaries(Output("parallel.mzML"), false),
              WithoutClockAndBinaries(Output("serial.mzML"), false));
    // Four workers allow eight pending tasks, and the peak may exceed that by one. The eighth
    // profile belongs to spectrum index 35, so holding eight tasks means holding at least 36
    // spectra, the number expected below.
    EXPECT_GE(statistics.peakPendingTasks, 8u);
    EXPECT_LE(statistics.peakPendingTasks, 9u);
    EXPECT_GE(statistics.peakPendingSpectra, 36u);
    // The count of spectra still bounds the window.
    options.lookaheadSpectra = 10;
    ASSERT_EQ(Export(options, "bounded.mzML", true), 0);
    EXPECT_LE(statistics.peakPendingSpectra, 11u);
    EXPECT_LE(statistics.peakPendingTasks, 3u);
}

// A failure at spectrum k is raised after the spectra before it, with the serial log: arrays
// of different length (id 5), a recalibration that fails, and a compressor that fails (id 11,
// never the raw bytes under the zlib term). No output file is left.
TEST_F(MzMlWriter, FailuresInAParallelRunMatchTheSerialRun) {
    std::vector<FakeSpectrumDescription> spectra;
    for (int i = 0; i < 10; ++i) spectra.push_back(LineSpectrum(100.0 + i, {1.0, 2.0}));
    // One m/z value against two intensities makes the seventh spectrum inconsistent, with six good
    // ones before it.
    spectra[6].massesOverride = std::vector<double>{1.0};
    SetSpectra(spectra);
    ASSERT_EQ(Export(kReference), QORV::LMV::kSpectrumCorrupted);
    const std::vector<std::pair<int32_t, std::string>> serialLog = log->lines;
    ASSERT_FALSE(serialLog.empty());
    EXPECT_EQ(serialLog.back(),
              std::make_pair(int32_t{QORV::LMV::kLogError}, std::string(" Spectrum corrupted")));
    // A window of eight lets the reader reach the bad spectrum while earlier ones are still being
    // encoded. The error must nevertheless wait for them, or the log would differ from the serial
    // one.
    for (const unsigned workers : {1u, 3u}) {
        ASSERT_EQ(Export(Options(MzMlCompression::Libdeflate12, workers, 8)), QORV::LMV::kSpectrumCorrupted);
        EXPECT_EQ(log->lines, serialLog);
    }
    EXPECT_FALSE(fs::exists(Root() / "out.mzML"));

    SetSpectra({LineSpectrum(100.0, {1.0, 2.0})});
    for (MzMlWriterOptions options :
         {Options(MzMlCompression::Zlib9, 0), Options(MzMlCompression::Libdeflate12, 2)}) {
        // zlib's levels end at 9 and libdeflate's at 12, so 13 is out of range for either.
        options.compressionLevel = 13;  // refused by both compressors
        ASSERT_EQ(Export(options), QORV::LMV::kArrayCompressionFailed);
        ASSERT_FALSE(log->lines.empty());
        EXPECT_EQ(log->lines.back().second.rfind("ERROR: could not compress a binary data array", 0), 0u)
            << log->lines.back().second;
        EXPECT_FALSE(fs::exists(Root() / "out.mzML"));
    }
}

TEST_F(MzMlWriter, MissingOntologyFailsWithTenAndLeavesNoFile) {
    // This replaces the hive from the constructor. The spectrum itself is valid, so the ontology
    // is the one thing that can fail.
    WriteMachineHive(MachineHive((Root() / "none.obo").string(), (Root() / "none2.obo").string()));
    SetSpectra({LineSpectrum(100.0, {1.0})});
    EXPECT_EQ(Export(kReference), QORV::LMV::kOntologyFileMissing);
    EXPECT_FALSE(fs::exists(Root() / "out.mzML"));
}

// By array kind: m/z values get zlib 9's stream byte for byte, intensities libdeflate 10's;
// both inflate to the packed values.
TEST(MzMlArrayEncoder, ByArrayKindUsesZlibForMassesAndLibdeflateTenForIntensities) {
    using QORV::LMV::CMzMlArrayEncoder;
    using QORV::LMV::MzMlArrayKind;
    std::vector<double> masses;
    std::vector<double> intensities;
    for (int i = 0; i < 3000; ++i) {
        masses.push_back(100.0 + 0.05 * i);
        intensities.push_back(static_cast<double>((i * 7919) % 13));
    }
    // The encoders are kept across both widths, so their reuse is tested too. The third is given
    // level 10 explicitly in place of the 12 its mode is named after.
    CMzMlArrayEncoder byKind(MzMlCompression::ByArrayKind);
    CMzMlArrayEncoder zlib(MzMlCompression::Zlib9);
    CMzMlArrayEncoder deflate10(MzMlCompression::Libdeflate12, 10);
    for (const bool wide : {false, true}) {
        std::string text;
        std::string expected;
        // Both result strings are reused for every call, so Encode has to replace its output, not
        // append to it.
        byKind.Encode(MzMlArrayKind::Masses, masses, wide, text);
        zlib.Encode(MzMlArrayKind::Masses, masses, wide, expected);
        EXPECT_EQ(text, expected);
        byKind.Encode(MzMlArrayKind::Intensities, intensities, wide, text);
        deflate10.Encode(MzMlArrayKind::Intensities, intensities, wide, expected);
        EXPECT_EQ(text, expected);
        std::vector<double> narrowed = intensities;
        if (!wide) {
            for (double& value : narrowed) value = static_cast<double>(static_cast<float>(value));
        }
        EXPECT_EQ(Unpack(Inflate(DecodeBase64(text)), wide), narrowed);
    }
}

// The zlib streams, deflated by the encoder's reused stream, are the GVL buffer's Compress output
// byte for byte: for arrays of several sizes one after another and after a change of level.
TEST(MzMlArrayEncoder, ZlibStreamsEqualTheBufferCompressionAcrossArraysAndLevels) {
    using QORV::LMV::CMzMlArrayEncoder;
    using QORV::LMV::MzMlArrayKind;
    const auto reference = [](const std::vector<double>& values, int level) {
        std::vector<unsigned char> packed;
        QORV::LMV::PackLittleEndian(values, false, packed);
        // The string is built from a pair of iterators, so zero bytes inside the packed floats
        // don't cut it short.
        const QORV::GVL::GENERIC::CBinary source(std::string(packed.begin(), packed.end()));
        QORV::GVL::GENERIC::CBinary target;
        EXPECT_TRUE(source.Compress(target, level));
        std::vector<unsigned char> bytes;
        target.CopyToByteArray(bytes);
        return std::string(bytes.begin(), bytes.end());
    };
    for (const int level : {9, 1}) {
        CMzMlArrayEncoder encoder(MzMlCompression::Zlib9, level);
        // The sizes go up and then down: five points right after 70000 would reveal anything the
        // reused stream kept from the large array. At four bytes each, 70000 values make 280000
        // bytes, far beyond deflate's 32 KB window.
        for (const std::size_t points :
             {std::size_t{1}, std::size_t{3000}, std::size_t{70000}, std::size_t{5}}) {
            std::vector<double> values;
            for (std::size_t i = 0; i < points; ++i) {
                const double root = 7.0 + 0.0003 * static_cast<double>(i);
                values.push_back(i % 3 == 0 ? root * root : static_cast<double>((i * 7919) % 101));
            }
            std::string text;
            encoder.Encode(MzMlArrayKind::Masses, values, false, text);
            EXPECT_EQ(DecodeBase64(text), reference(values, level)) << points << " points at level " << level;
        }
    }
    // One encoder switching levels keeps each level's stream.
    CMzMlArrayEncoder byKind(MzMlCompression::ByArrayKind);
    const std::vector<double> values{100.0, 100.5, 101.0, 101.5, 102.0};
    std::string text;
    // The result of this call is overwritten and never checked. It is here so that the encoder has
    // handled the other kind, with its other compressor, before the m/z array is encoded.
    byKind.Encode(MzMlArrayKind::Intensities, values, false, text);
    byKind.Encode(MzMlArrayKind::Masses, values, false, text);
    EXPECT_EQ(DecodeBase64(text), reference(values, 9));
}

TEST(MzMlDateTime, AcceptsOnlyXsDateTime) {
    // The accepted texts sit on the limits: an offset of 14 hours, 29 February in a leap year,
    // 24:00:00 as the end of a day, and a negative year.
    for (const char* text : {"2019-03-04T12:34:56", "2019-03-04T12:34:56Z", "2019-03-04T12:34:56.125+14:00",
                             "2020-02-29T00:00:00-05:30", "2019-12-31T24:00:00", "-0044-03-15T12:00:00"}) {
        EXPECT_TRUE(QORV::LMV::IsXsDateTime(text)) << text;
    }
    // These go just past the limits: 24:00:01, an offset of 15 hours, 29 February 2019 and the
    // year 0000. A fraction point without digits and text after the zone are refused as well.
    for (const char* text :
         {"", "2019-03-04", "2019-03-04 12:34:56", "2019-02-29T00:00:00", "2019-13-01T00:00:00",
          "2019-03-04T12:60:00", "2019-03-04T24:00:01", "2019-03-04T12:34:56+15:00", "0000-01-01T00:00:00",
          "2019-03-04T12:34:56.", "2019-03-04T12:34:56Zx"}) {
        EXPECT_FALSE(QORV::LMV::IsXsDateTime(text)) << text;
    }
}

// `lumivane convert -f mzML` through the exporter: the exact log and a file that passes the
// schema and decodes back to its arrays.
TEST_F(MzMlWriter, ConvertsThroughTheCommandLine) {
    FakeSpectrumDescription spectrum = LineSpectrum(100.0, {1.0, 2.0});
    SetSpectra({spectrum, spectrum});
    // The analysis is registered directly, because this test runs the command line and doesn't go
    // through the fixture's Export.
    FakeCatalogue::Add(AnalysisFile(), analysis);
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(
        QORV::LMV::RunLumivane(
            {"convert", "-f", "mzML", "--line", "--log-level", "2", AnalysisFolder().string()}, in, out, err),
        0)
        << err.str();
    const fs::path file = AnalysisFolder() / "S1.mzML";
    EXPECT_EQ(SchemaErrors(file), "");
    const std::vector<std::string> texts = Between(ReadWholeFile(file), "<binary>", "</binary>");
    // Two spectra with two arrays each give four texts, so index 2 is the m/z array of the second
    // spectrum. No precision setting is written here, and the values are read as 32-bit floats.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(Unpack(Inflate(DecodeBase64(texts[2])), false), (std::vector<double>{100.0, 101.0}));
    const std::string input = AnalysisFile().string();
    // The whole log is compared, so any change to a message, its spacing or its order fails here.
    // The input path is the one part that varies between runs.
    EXPECT_EQ(ReadWholeFile(AnalysisFolder() / "Lumivane.log"),
              "Lumivane 4.0.0.8\r\nlog level: errors and messages\r\n\r\n"
              "Lumivane Message: Opening analysis " +
                  input +
                  "...\r\n"
                  "Lumivane Message:  Analysis opened successfully.\r\n"
                  "Lumivane Message:  Exporting line spectra.\r\n"
                  "Lumivane Message:  Calculating hash of input file: analysis.kvf\r\n"
                  "Lumivane Message: Writing header data...\r\n"
                  "Lumivane Message: Converting 2 spectra to mzML...\r\n"
                  "Lumivane Message:  Spectrum 1 - 2\r\n"
                  "Lumivane Message: ...finished conversion.\r\n");
}

}  // namespace
}  // namespace test
}  // namespace lumivane
