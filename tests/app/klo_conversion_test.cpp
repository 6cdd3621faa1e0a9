// KLO analyses converted as a user converts them: the built `lumivane convert` run on a copy of
// the analysis folder (or on its analysis.klo), the mzXML and mzML read back and checked value by
// value, the input compared byte for byte afterwards, and damaged analyses failing with their
// reason in the conversion log.

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/binary_buffer.h"
#include "tests/app/klo_test_analyses.h"
#include "tests/app/kvf_conversion_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;
using Peaks = std::vector<std::pair<double, double>>;

// Runs the built converter on synthetic KLO analyses and compares what it leaves on disk with
// values held here. The fixture makes a temporary registry and an analysis folder; a test installs
// an analysis description there, runs the program and reads back the output, the log or both. The
// small analysis has three spectra whose expected peaks are kept in two tables indexed by spectrum
// number minus one. Damaged analyses are checked through the log, and alternative storage layouts
// by comparing their outputs with those of the canonical layout. The fixture must exist before the
// program is started, because it sets the registry variable and writes the hive.
const char kLogName[] = "Lumivane.log";
// Both vocabulary paths go into the registry hive that the fixture writes, as the values MS and UO
// under the CV key.
const char kPsiMs[] = "/usr/share/openms/CV/psi-ms.obo";
const char kUnits[] = "/usr/share/openms/CV/unit.obo";

// The `true` makes the source pump the whole text inside its constructor, so `bytes` is complete
// before the return. The source owns the decoder and the decoder owns the sink, so neither `new`
// needs a delete. Characters outside the Base64 alphabet, such as line breaks, are skipped.
std::string DecodeBase64(const std::string& text) {
    std::string bytes;
    CryptoPP::StringSource source(text, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
    return bytes;
}

/// A temporary root holding the registry stand-in's hives and the analysis folder run1.d.
class KloConversion : public ::testing::Test {
protected:
    // Creates the registry folder first, since an output stream does not create missing parent
    // folders. The analysis folder is not created here; tests do that through Install or by hand.
    KloConversion() {
        fs::create_directories(Registry());
        m_environment.Set("LUMIVANE_REGISTRY", Registry().string());
        // The stream is a temporary that closes at the end of this statement, so the hive is on
        // disk before a test starts the program. Binary mode keeps the \r\n line ends exactly as
        // written.
        std::ofstream(Registry() / "HKEY_LOCAL_MACHINE.reg", std::ios::binary)
            << "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n"
               "\"MS\"=\""
            << kPsiMs << "\"\r\n\"UO\"=\"" << kUnits << "\"\r\n";
    }

    fs::path Registry() const { return m_root.Path() / "registry"; }
    fs::path Analysis() const { return m_root.Path() / "run1.d"; }
    fs::path Container() const { return Analysis() / "analysis.klo"; }
    const fs::path& Root() const { return m_root.Path(); }

    // Adds an analysis to run1.d without removing what is there. A test that installs a second one
    // deletes the folder first.
    void Install(const KloAnalysisDescription& d) const { WriteKloAnalysis(BuildKloAnalysis(d), Analysis()); }

    /// `lumivane convert -f <format> --log-level 2 --profile|--line <target>`; afterwards the
    /// folder must hold its files unchanged plus at most the log and `output`.
    ProgramRun Convert(const std::string& format, bool profile, const std::string& output,
                       bool onContainer = false) const {
        // The snapshot has to precede the run, since it is the reference for the unchanged input.
        // In tests that convert repeatedly it also holds the earlier log and output; both names
        // are exempted from the comparison below.
        const FolderContent before = ReadFolder(Analysis());
        const ProgramRun run =
            RunProgram(LumivaneExecutable(),
                       {"convert", "-f", format, "--log-level", "2", profile ? "--profile" : "--line",
                        (onContainer ? Container() : Analysis()).string()},
                       Root());
        // A non-fatal check, so the caller still gets the run and can report its exit code and
        // streams.
        EXPECT_TRUE(FolderKeptExceptFor(before, Analysis(), {kLogName, output}));
        return run;
    }

private:
    // Declared before the environment, so the folder is built first and destroyed last, and the
    // variable's holder goes before the path it names.
    TempFolder m_root;
    ScopedEnvironment m_environment;
};

void ExpectSucceeded(const ProgramRun& run) {
    EXPECT_EQ(run.exitCode, 0) << "stdout: " << run.out << "\nstderr: " << run.err;
}

// Compares m/z within 1e-5, and intensities to within four units in the last place. The size
// assertion returns from this helper alone, which protects the indexing below, while the calling
// test carries on. An empty expectation passes only for an empty peak list.
void ExpectPeaks(const std::vector<std::pair<double, double>>& peaks, const Peaks& expected,
                 const std::string& where) {
    ASSERT_EQ(peaks.size(), expected.size()) << where;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(peaks[i].first, expected[i].first, 1e-5) << where << " peak " << i;
        EXPECT_DOUBLE_EQ(peaks[i].second, expected[i].second) << where << " peak " << i;
    }
}

// Expected line peaks by spectrum number minus one: spectrum 3 is entry 2, the single peak at
// 350.125.
const std::vector<Peaks> kLines{
    {{150.5, 20.0}, {300.25, 40.0}}, {{250.5, 11.0}, {499.75, 12.0}}, {{350.125, 13.0}}};
// Expected profiles, indexed like the lines. The empty middle entry keeps spectrum 3 at index 2
// although spectrum 2 has no profile. With first point 1000, the five points give 1000 / 10 =
// 100.0 up to 1004 / 10 = 100.4.
const std::vector<Peaks> kProfiles{{{100.0, 5.0}, {100.1, 6.0}, {100.2, 7.0}, {100.3, 8.0}, {100.4, 9.0}},
                                   {},
                                   {{200.0, 3.0}, {200.1, 4.0}, {200.2, 5.0}}};

// Line m/z are the stored positions, profile m/z (first point + k) / 10, intensities as stored;
// the summary gives levels, precursors, times and polarities (code 0 "+", 1 "-"), the line data
// the collision energy. A profile export leaves out the MS2 without a profile.
TEST_F(KloConversion, ConvertsToMzXmlInBothModesFromTheFolderAndTheContainer) {
    Install(KloConversionAnalysis());
    // One checksum serves all four runs, because Convert checks after each that the container is
    // unchanged.
    const std::string sha1 = Sha1Hex(ReadBytes(Container()));
    // The four runs share this output path, so each document has to be read and checked before the
    // next run replaces it.
    const fs::path output = Analysis() / "Sample.mzXML";
    for (const bool onContainer : {false, true}) {
        for (const bool profile : {false, true}) {
            SCOPED_TRACE(std::string(profile ? "profile" : "line") +
                         (onContainer ? ", analysis.klo" : ", folder"));
            ExpectSucceeded(Convert("mzXML", profile, "Sample.mzXML", onContainer));
            ASSERT_TRUE(fs::exists(output));
            const MzXmlDocument doc = ReadCheckedMzXml(output, sha1);
            // Scans keep their spectrum's number instead of being renumbered: the profile export
            // holds scans 1 and 3, with a gap where spectrum 2 has no profile.
            const std::vector<int32_t> nums =
                profile ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{1, 2, 3};
            ASSERT_EQ(doc.scans.size(), nums.size());
            EXPECT_EQ(doc.scanCount, static_cast<int32_t>(nums.size()));
            // The flag must follow the requested mode: line spectra are declared centroided,
            // profiles are not.
            EXPECT_EQ(doc.centroided, profile ? "0" : "1");
            EXPECT_NE(doc.text.find("<operator first=\"Ann\" last=\"Smith\"/>"), std::string::npos);
            EXPECT_NE(doc.text.find("<software type=\"acquisition\" name=\"Acquire\" version=\"4.2\"/>"),
                      std::string::npos);
            for (const int32_t num : nums) {
                const MzXmlScan& scan = doc.Scan(num);
                // Indexes the expectation tables by number, not by position in the document. In
                // profile mode scan 3 is the second scan, yet its peaks are entry 2.
                const auto at = static_cast<std::size_t>(num - 1);
                ExpectPeaks(scan.peaks, (profile ? kProfiles : kLines)[at], "scan " + std::to_string(num));
                // The small analysis puts spectrum n at n seconds, so scan 3 must read
                // PT3.00000000S.
                EXPECT_EQ(scan.Attribute("retentionTime"), "PT" + std::to_string(num) + ".00000000S");
                EXPECT_EQ(scan.Attribute("msLevel"), num == 1 ? "1" : "2");
                EXPECT_EQ(scan.Attribute("polarity"), num == 1 ? "+" : "-");
            }
            // Scan 1 is the MS1 spectrum, so both the precursor and the collision energy must be
            // absent, not merely empty or zero.
            EXPECT_FALSE(doc.Scan(1).precursorMz);
            EXPECT_FALSE(doc.Scan(1).Has("collisionEnergy"));
            // The fallback to an empty string turns a missing precursor into a failed comparison
            // instead of an access to an empty optional.
            EXPECT_EQ(doc.Scan(3).precursorMz.value_or(""), "600.75000000");
            EXPECT_EQ(doc.Scan(3).Attribute("collisionEnergy"), "20");
            // Scan 2 can be looked up in line mode alone; the profile document does not contain
            // it.
            if (!profile) {
                EXPECT_EQ(doc.Scan(2).precursorMz.value_or(""), "500.50000000");
                EXPECT_EQ(doc.Scan(2).Attribute("collisionEnergy"), "35");
            }
            // Schema validation is an extra check that is skipped where the schema is unavailable;
            // the value checks above do not depend on it.
            if (MzXmlSchemaAvailable()) {
                EXPECT_TRUE(PassesMzXmlSchema(output, Root()));
            }
        }
    }
}

// The spectrum whose condition value (spectrum code 4) is above 0 is left out.
TEST_F(KloConversion, LeavesOutTheSpectrumWithAConditionValue) {
    Install(KloConversionAnalysis(true));
    ExpectSucceeded(Convert("mzXML", false, "Sample.mzXML"));
    const MzXmlDocument doc = ReadCheckedMzXml(Analysis() / "Sample.mzXML", Sha1Hex(ReadBytes(Container())));
    ASSERT_EQ(doc.scans.size(), 3u);
    // The count alone would not show which spectrum was dropped. The retention time does: none of
    // the three remaining scans may be the one at 4 seconds.
    for (const MzXmlScan& scan : doc.scans) EXPECT_NE(scan.Attribute("retentionTime"), "PT4.00000000S");
}

/// The binary arrays of the mzML spectra, decoded: per spectrum (m/z, intensities).
struct MzMlSpectrum {
    std::string msLevel;
    // In document order; the mzML test reads entry 0 as m/z and entry 1 as intensities.
    std::vector<std::vector<double>> arrays;
};

// Reads packed 64-bit or 32-bit floats and widens the latter to double. The loop stops before an
// incomplete tail: 20 bytes read as 64-bit give two values and leave 4 bytes unread. mzML stores
// little-endian numbers and the bytes are copied as they are, so this relies on a little-endian
// host.
std::vector<double> Unpack(const std::string& bytes, bool wide) {
    std::vector<double> values;
    const std::size_t width = wide ? 8 : 4;
    for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
        if (wide) {
            double value;
            // Copying avoids a misaligned read, as the string's bytes need not be aligned for a
            // double.
            std::memcpy(&value, bytes.data() + at, sizeof value);
            values.push_back(value);
        } else {
            float value;
            std::memcpy(&value, bytes.data() + at, sizeof value);
            values.push_back(static_cast<double>(value));
        }
    }
    return values;
}

// Matching on local-name() makes the queries independent of any namespace prefix. A file that does
// not parse is reported but not fatal: pugixml's empty handles then give a declared count of -1
// and no spectra, which the caller's checks reject.
std::vector<MzMlSpectrum> ReadMzMlSpectra(const fs::path& file, int32_t& declaredCount) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(file.c_str());
    EXPECT_TRUE(parsed) << parsed.description();
    const pugi::xpath_node list = doc.select_node("//*[local-name()='spectrumList']");
    declaredCount = list.node().attribute("count").as_int(-1);
    std::vector<MzMlSpectrum> spectra;
    for (const pugi::xpath_node& node : doc.select_nodes("//*[local-name()='spectrum']")) {
        MzMlSpectrum spectrum;
        // Looks only at cvParam elements directly under the spectrum. If the level is missing, the
        // empty handle yields an empty string, so a comparison with a level fails without a crash.
        const pugi::xpath_node level =
            node.node().select_node("*[local-name()='cvParam'][@accession='MS:1000511']");
        spectrum.msLevel = level.node().attribute("value").value();
        for (const pugi::xpath_node& array :
             node.node().select_nodes(".//*[local-name()='binaryDataArray']")) {
            // An array not marked as 64-bit is read as 32-bit, so this term decides the element
            // width for Unpack.
            const bool wide = array.node().select_node("*[local-name()='cvParam'][@accession='MS:1000523']");
            const bool compressed =
                array.node().select_node("*[local-name()='cvParam'][@accession='MS:1000574']");
            // mzML compresses an array before encoding it, so it is undone in reverse: Base64
            // first, then decompression, then splitting into numbers.
            std::string bytes = DecodeBase64(array.node().child_value("binary"));
            if (compressed) {
                const QORV::GVL::GENERIC::CBinary packed(bytes);
                QORV::GVL::GENERIC::CBinary plain;
                EXPECT_TRUE(packed.Uncompress(plain));
                bytes.assign(plain.GetBytes().begin(), plain.GetBytes().end());
            }
            spectrum.arrays.push_back(Unpack(bytes, wide));
        }
        spectra.push_back(spectrum);
    }
    return spectra;
}

// The line export from the folder, the profile export from analysis.klo.
TEST_F(KloConversion, ConvertsToMzMlInBothModes) {
    Install(KloConversionAnalysis());
    const fs::path output = Analysis() / "Sample.mzML";
    for (const bool profile : {false, true}) {
        SCOPED_TRACE(profile ? "profile" : "line");
        // The mode is passed twice: as the export mode and as the choice of target, which pairs
        // lines with the folder and profiles with the container.
        ExpectSucceeded(Convert("mzML", profile, "Sample.mzML", profile));
        ASSERT_TRUE(fs::exists(output));
        int32_t count = -1;
        const std::vector<MzMlSpectrum> spectra = ReadMzMlSpectra(output, count);
        // Spectrum 2 has no profile, so the profile export has two spectra. The declared list
        // count must agree with the number actually present.
        ASSERT_EQ(spectra.size(), profile ? 2u : 3u);
        EXPECT_EQ(count, static_cast<int32_t>(spectra.size()));
        // The last spectrum is spectrum 3 in both modes, so the expectation is entry 2 even when
        // just two spectra were written.
        const MzMlSpectrum& last = spectra.back();
        EXPECT_EQ(last.msLevel, "2");
        ASSERT_EQ(last.arrays.size(), 2u);
        const Peaks& expected = (profile ? kProfiles : kLines)[2];
        ASSERT_EQ(last.arrays[0].size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(last.arrays[0][i], expected[i].first, 1e-5);
            EXPECT_DOUBLE_EQ(last.arrays[1][i], expected[i].second);
        }
        if (MzMlSchemaAvailable()) {
            EXPECT_TRUE(PassesMzMlSchema(output, Root()));
        }
    }
}

/// The small analysis with one spectrum's line or profile payload replaced.
KloAnalysisDescription WithPayload(bool profile, const std::vector<uint8_t>& payload) {
    // Only spectrum 1 gets the new payload; the rest of the analysis stays valid, so the failure
    // can be attributed to that block.
    KloAnalysisDescription d = KloConversionAnalysis();
    if (profile) {
        d.spectra[0].blocks.profilePayload = payload;
    } else {
        d.spectra[0].blocks.linePayload = payload;
    }
    return d;
}

// Overwrites four bytes in little-endian order: 0x12345678 is stored as 78 56 34 12. The checked
// access throws if the range leaves the image.
void PatchU32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k)
        bytes.at(at + static_cast<std::size_t>(k)) = static_cast<uint8_t>(value >> (8 * k));
}

// Every damaged analysis ends the conversion with exit code 1, no output, the log named on
// standard error and the reason in the log: its error line with the data-access code, then the
// detail.
TEST_F(KloConversion, DamagedAnalysesFailWithTheirReasonInTheLog) {
    struct Case {
        const char* name;
        // A function, so each image is built when its case runs. The lambdas capture the
        // descriptions by reference, which is fine because those outlive the loop.
        std::function<std::vector<uint8_t>()> image;
        // The number that the log's error line must end with.
        int32_t code;
        const char* detail;  ///< part of the log's reason line
        bool profile = false;
    };
    const auto build = [](const KloAnalysisDescription& d) { return BuildKloAnalysis(d).bytes; };
    const KloAnalysisDescription good = KloConversionAnalysis();
    // Stores one line but declares 1000, so the reader runs out of payload.
    KloLinePayloadDescription linesPast;
    linesPast.lines = {{150.5f, 20.0f}};
    linesPast.count = 1000;
    // The block covers points 1000 to 1004. In this zero-suppressed form a negative word is a
    // jump: -1006 goes to point 1006, two past the last one.
    KloProfilePayloadDescription jumpPast;
    jumpPast.zeroSuppressed = true;
    jumpPast.first = 1000;
    jumpPast.last = 1004;
    jumpPast.words = {5, -1006};
    // Two words for two points, so the constant of 0 is the one thing wrong with this block.
    KloProfilePayloadDescription noConstant;
    noConstant.constant = 0;
    noConstant.first = 1000;
    noConstant.last = 1001;
    noConstant.words = {5, 6};
    // The details contain numbers that follow from the images. Truncated to 17 bytes, the file has
    // 0x11 left where the 18-byte header needs 0x12.
    const std::vector<Case> cases = {
        {"file header magic",
         [&] {
             std::vector<uint8_t> bytes = build(good);
             // Flipping all bits guarantees a different first byte whatever the builder wrote.
             bytes[0] ^= 0xFF;
             return bytes;
         },
         133, "analysis.klo: not a Tarnex container"},
        {"file shorter than 18 bytes", [&] { return BuildKloAnalysis(good).Truncated(17); }, 133,
         "0x12 bytes needed, 0x11 left"},
        {"the only session cut inside a data block",
         [&] {
             const TarnexImage image = BuildKloAnalysis(good);
             // Payload starts 48 bytes into a block, so the cut leaves 12 payload bytes. With the
             // only session incomplete, the analysis record cannot be found, and the reason names
             // the cut as well.
             return image.Truncated(image.sessions.at(0).blocks.at(0).offset + 60);
         },
         6,
         "analysis record (block type 0x106): not found; the container is damaged: cut short: the file ends "
         "at "},
        {"no analysis record",
         [&] {
             KloAnalysisDescription d = good;
             d.analysisRecords = 0;
             return build(d);
         },
         6, "analysis.klo: analysis record (block type 0x106): not found"},
        {"analysis record with a wrong magic",
         [&] {
             KloAnalysisDescription d = good;
             // Puts the bytes of a user record where the analysis record belongs, so the reader
             // meets a different tag from the one it expects.
             d.analysisBytes = Serialize(KloUserRecord{});
             return build(d);
         },
         7, "damaged: the analysis record begins here with the tag 0xbfad25a2, but 0xbfaf7dba is stored"},
        {"empty variable table",
         [&] {
             KloAnalysisDescription d = good;
             d.emptyVarTab = true;
             return build(d);
         },
         144, "variable table (block type 0x13B, keys 101, 202, 0, 1010, 7) at 0x"},
        {"summary count past its bytes",
         [&] {
             KloAnalysisDescription d = good;
             // The detail shows the arithmetic: 1000 entries of 4 bytes need 4000 bytes, 0xfa0,
             // while 0xf8, or 248, remain.
             d.collectionCount = 1000;
             return build(d);
         },
         100, "collection at 0x8: reading incomplete: 0xfa0 bytes needed, 0xf8 left"},
        {"unknown summary layout",
         [&] {
             KloAnalysisDescription d = good;
             d.layout = 0xBFA00006u;
             return build(d);
         },
         304, "unknown spectrum summary layout 0xBFA00006"},
        {"a block's stored size past the file",
         [&] {
             const TarnexImage image = BuildKloAnalysis(good);
             std::vector<uint8_t> bytes = image.bytes;
             const uint32_t block = image.sessions.at(0).blocks.at(0).offset;
             // A size equal to the whole file must overrun its end, because the block starts
             // behind the file header.
             PatchU32(bytes, block + 4, static_cast<uint32_t>(bytes.size()));
             // A payload byte too: no checksum confirms the size the directory entry gives.
             bytes.at(block + 48) ^= 0x01;
             return bytes;
         },
         6, "block header damaged: stored size"},
        {"a line count past its payload",
         [&] { return build(WithPayload(false, KloLinePayload(linesPast))); }, 100,
         "line-data block of spectrum 1"},
        {"a zero-suppressed jump past the last point",
         [&] { return build(WithPayload(true, KloProfilePayload(jumpPast))); }, 100,
         "jump to point 1006 outside 1000 to 1004", true},
        {"a profile constant 0", [&] { return build(WithPayload(true, KloProfilePayload(noConstant))); }, 66,
         "profile calibration constant 0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty folder, so that neither the log nor a file of the
        // previous case can satisfy the checks.
        fs::remove_all(Analysis());
        fs::create_directories(Analysis());
        const std::vector<uint8_t> bytes = c.image();
        // The temporary stream is closed at the end of this statement, before Convert takes its
        // snapshot and starts the program.
        std::ofstream(Container(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

        const ProgramRun run = Convert("mzXML", c.profile, "Sample.mzXML");
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(kLogName), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(Analysis() / "Sample.mzXML"));
        const std::vector<std::string> log = ReadLines(Analysis() / kLogName);
        // Finds the first error line that carries an ID; other error lines without one are passed
        // over.
        const auto error = std::find_if(log.begin(), log.end(), [](const std::string& line) {
            return line.rfind("Lumivane Error: ", 0) == 0 && line.find("Error ID:  ") != std::string::npos;
        });
        // Must be fatal, since the iterator is dereferenced below.
        ASSERT_NE(error, log.end()) << run.err;
        const std::string id = "Error ID:  " + std::to_string(c.code);
        // Compares the end of the line, so code 6 does not match a line ending in 66. The
        // subtraction cannot wrap: a matching line holds the prefix and the ID label, which
        // together are longer than the expected text.
        EXPECT_EQ(error->substr(error->size() - id.size()), id) << *error;
        // The reason is expected on the very next line, so the error line must not be the log's
        // last one.
        ASSERT_NE(error + 1, log.end());
        EXPECT_EQ((error + 1)->rfind("Lumivane Error: Reason: ", 0), 0u) << *(error + 1);
        EXPECT_NE((error + 1)->find(c.detail), std::string::npos) << *(error + 1);
    }
}

// The bundled KLO sample is what the KLO analysis builder makes of KloBundledSampleAnalysis;
// LMV_WRITE_BUNDLED_SAMPLE=1 rewrites it after a change of either.
TEST(KloBundledSample, IsTheBuildersSampleAnalysis) {
    const TarnexImage image = BuildKloAnalysis(KloBundledSampleAnalysis());
    const fs::path folder(LMV_KLO_SAMPLE_ANALYSIS);
    // Only the exact value 1 rewrites the sample. The rewrite comes before the comparison, which
    // then reads the new file; with the variable unset, a difference between builder and sample
    // fails the test.
    if (const char* write = std::getenv("LMV_WRITE_BUNDLED_SAMPLE");
        write != nullptr && std::string(write) == "1") {
        WriteKloAnalysis(image, folder);
    }
    EXPECT_EQ(ReadBytes(folder / "analysis.klo"), std::string(image.bytes.begin(), image.bytes.end()));
}

// `make run SAMPLE_ANALYSIS=samples/klo-sample.d` converts a copy of the sample as this does.
TEST_F(KloConversion, BundledSampleConverts) {
    fs::create_directories(Analysis());
    // Working on a copy keeps the log and the output out of the sample folder. The folder is
    // created first because copy_file does not create parents.
    fs::copy_file(fs::path(LMV_KLO_SAMPLE_ANALYSIS) / "analysis.klo", Container());
    ExpectSucceeded(Convert("mzXML", false, "Sample.mzXML"));
    const MzXmlDocument doc = ReadCheckedMzXml(Analysis() / "Sample.mzXML", Sha1Hex(ReadBytes(Container())));
    EXPECT_EQ(doc.scans.size(), 3u);
    ExpectPeaks(doc.Scan(2).peaks, kLines[1], "scan 2");
}

/// `d` with a profile for spectrum 2 too, as KloWithEveryProfile has it.
KloAnalysisDescription WithEveryProfile(KloAnalysisDescription d) {
    // Replaces the payload of the second spectrum by position, whatever number it has in the file.
    // Without it, a renumbered analysis could not match the canonical profile export, which has a
    // profile for each spectrum.
    d.spectra.at(1).blocks.profilePayload = KloWithEveryProfile().spectra.at(1).blocks.profilePayload;
    return d;
}

/// The files of `folder` with the lines that name the input or its checksum dropped (mzXML's
/// parentFile and document sha1, mzML's SHA-1 of the source, file checksum and completion time):
/// what a conversion writes about the analysis.
FolderContent OutputsWithoutInputNames(const fs::path& folder) {
    FolderContent content = ReadFolder(folder);
    // Binds by reference, so assigning `text` below changes the returned map. Layouts differ in
    // their container bytes and thus in their checksums; without this filter equal outputs would
    // compare as different. Whole lines are dropped, and each kept line gets a newline, so a
    // missing final newline goes unnoticed.
    for (auto& [name, text] : content) {
        std::istringstream in(text);
        std::string kept;
        for (std::string line; std::getline(in, line);)
            if (line.find("parentFile") == std::string::npos && line.find("<sha1>") == std::string::npos &&
                line.find("SHA-1") == std::string::npos && line.find("fileChecksum") == std::string::npos &&
                line.find("completion time") == std::string::npos)
                kept += line + "\n";
        text = kept;
    }
    return content;
}

// Layouts a writer may choose for the same analysis: where its blocks lie (one session or
// several, the data behind the records, profiles apart from the lines), how its summaries are
// stored (one collection, single blocks over two sessions, the older quick blocks), the older
// data blocks, compressed payloads, list-layout directories, spare room behind every block, a
// session type other than 0, and spectra numbered from 0 or from 7 in the file. Each converts
// with nothing said, to the bytes the canonical layout gives, in both modes and to CSV.
/// A layout a writer may choose for the small analysis with every profile.
struct KloWriterLayout {
    // Also the source of the test's name, so two layouts must still differ once everything but
    // letters and digits is removed.
    const char* name;
    KloAnalysisDescription description;
};

// Called at test registration for the count and the names, and again in each test. The order must
// be the same each time, because a test receives just an index.
std::vector<KloWriterLayout> KloWriterLayouts() {
    // Sessions are counted from 0 here but from 1 in the names: (1, 1, 1) puts all the data into
    // the second session, behind the records in the first.
    const auto inSessions = [](std::size_t line1, std::size_t line2, std::size_t line3) {
        KloAnalysisDescription d = KloWithEveryProfile();
        d.spectra[0].blocks.session = line1;
        d.spectra[1].blocks.session = line2;
        d.spectra[2].blocks.session = line3;
        return d;
    };
    std::vector<KloWriterLayout> layouts;
    layouts.push_back({"spectra numbered from 0", WithEveryProfile(KloNumberedFrom(0))});
    layouts.push_back({"spectra numbered from 7", WithEveryProfile(KloNumberedFrom(7))});
    layouts.push_back({"every spectrum in a session of its own", inSessions(0, 1, 2)});
    layouts.push_back({"the data behind the records, in session 2", inSessions(1, 1, 1)});
    {
        KloAnalysisDescription d = KloWithEveryProfile();
        // Moves the profiles alone; the lines stay in the session they had.
        for (KloSpectrumDescription& spectrum : d.spectra) spectrum.blocks.profileSession = 1;
        layouts.push_back({"the profiles in a session after the lines", d});
    }
    {
        KloAnalysisDescription d = KloWithEveryProfile();
        d.summaryForm = KloSummaryForm::SingleBlocks;
        // Index of the first summary to go into the second session: with three spectra, 1 moves
        // the last two and 2 moves the last one.
        d.secondSessionFrom = 1;
        layouts.push_back({"single summary blocks, the last two in session 2", d});
        // Starting again from the base description keeps the previous layout's settings out of the
        // next one.
        d = KloWithEveryProfile();
        d.summaryForm = KloSummaryForm::OldQuick;
        layouts.push_back({"the older quick summary blocks", d});
        d = KloWithEveryProfile();
        for (KloSpectrumDescription& spectrum : d.spectra) spectrum.blocks.oldBlocks = true;
        layouts.push_back({"the older line and scan blocks", d});
        d = KloWithEveryProfile();
        for (KloSpectrumDescription& spectrum : d.spectra) spectrum.blocks.compress = true;
        d.spectra[2].blocks.session = 1;
        layouts.push_back({"compressed data blocks over two sessions", d});
        d = inSessions(0, 1, 1);
        d.listDirectories = true;
        layouts.push_back({"list-layout directories", d});
        d = inSessions(0, 0, 1);
        d.reserve = 40;
        layouts.push_back({"spare room behind every block", d});
        d = KloWithEveryProfile();
        d.sessionType = 3;
        layouts.push_back({"a session type other than 0", d});
        d = WithEveryProfile(KloNumberedFrom(0));
        d.summaryForm = KloSummaryForm::SingleBlocks;
        d.spectra[1].blocks.session = 1;
        d.spectra[2].blocks.session = 1;
        d.secondSessionFrom = 2;
        layouts.push_back({"numbered from 0, single summaries and data over two sessions", d});
    }
    return layouts;
}

/// One test per layout, so that each stays short under the sanitizers.
class KloWriterLayoutConversion : public KloConversion, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(KloWriterLayoutConversion, ConvertsAsTheCanonicalLayoutWithNothingSaid) {
    // Every output of the analysis now installed, written to out/<mode>.
    const auto convertAll = [&](const std::string& label) {
        FolderContent outputs;
        const struct {
            const char* format;
            const char* mode;
        } runs[] = {{"mzXML", "--line"}, {"mzXML", "--profile"}, {"csv", "--line"}, {"mzML", "--line"}};
        for (const auto& run : runs) {
            SCOPED_TRACE(label + ": " + run.format + " " + run.mode);
            const fs::path out = Root() / "out" / (std::string(run.format) + run.mode);
            // The same output folder serves the canonical and the alternative pass. Clearing it
            // stops a canonical file from standing in for one the second pass failed to write.
            fs::remove_all(out);
            fs::create_directories(out);
            // Output goes outside the analysis folder, so the comparison covers what the
            // conversion wrote and not the differing containers.
            const ProgramRun conversion = RunProgram(
                LumivaneExecutable(),
                {"convert", "-f", run.format, run.mode, "-o", out.string(), Analysis().string()}, Root());
            EXPECT_EQ(conversion.exitCode, 0) << conversion.err;
            // An exit code of 0 is not enough: a warning about an unusual layout on standard error
            // fails the test too.
            EXPECT_EQ(conversion.err, "");
            // The format and mode prefix, such as mzXML--line/, keeps the two mzXML runs apart
            // when they write the same file name.
            for (auto& [name, text] : OutputsWithoutInputNames(out))
                outputs[std::string(run.format) + run.mode + "/" + name] = text;
        }
        return outputs;
    };
    Install(KloWithEveryProfile());
    const FolderContent canonical = convertAll("canonical");
    // Two mzXML files, one mzML and three CSV files make six. Fixing the number prevents two empty
    // results from passing as equal.
    ASSERT_EQ(canonical.size(), 6u);  // two mzXML, one mzML, a CSV file per spectrum
    const KloWriterLayout layout = KloWriterLayouts().at(GetParam());
    // Nothing of the canonical analysis may remain when the alternative one is installed.
    fs::remove_all(Analysis());
    Install(layout.description);
    const FolderContent outputs = convertAll(layout.name);
    // Equal sizes rule out extra outputs, and the loop below rules out missing or differing ones.
    ASSERT_EQ(outputs.size(), canonical.size()) << layout.name;
    for (const auto& [name, text] : canonical)
        EXPECT_TRUE(outputs.count(name) != 0 && outputs.at(name) == text) << layout.name << ": " << name;
}

// The parameters are the indexes from 0 up to one less than the number of layouts, so a new layout
// gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(EveryLayoutAWriterMayChoose, KloWriterLayoutConversion,
                         ::testing::Range(std::size_t{0}, KloWriterLayouts().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& layoutInfo) {
                             std::string name;
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "spectra numbered from 0" becomes spectranumberedfrom0. The cast
                             // is needed because isalnum is undefined for negative values.
                             for (const char c : std::string(KloWriterLayouts().at(layoutInfo.param).name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
}  // namespace test
}  // namespace lumivane
