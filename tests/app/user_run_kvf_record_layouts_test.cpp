// KVF spectrum records as users meet them: layouts a writer may leave (a second value table of a
// kind ahead of another kind's, a line record without peaks written as its column header alone,
// also as the last record of an analysis being acquired), each converting as the plain layout
// does with nothing said; and a record's layout word that the record's other words contradict,
// read as those words lay it out and told.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "tests/app/kvf_conversion_support.h"
#include "tests/app/user_run_support.h"
#include "tests/kvf/kvf_table_bytes.h"
#include "tests/support/calibration_blobs.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;

/// Id of an integer parameter the second integer table holds (int32 in the definitions).
constexpr uint16_t kSecondIntId = 103;

// Three spectra: an MS1 at 1.5 s, MS2 spectra at 2.0 s (precursor 111.125, collision energy 25) and
// 2.5 s (115.375, 35), each with a 40-point Real32 profile; line records of layout 1, spectrum
// 2's of layout 2 with 3 peaks (m/z 385, 670 and 242.75, intensities 570, 1140 and 285.5).
KvfAnalysisDescription LayoutAnalysis() {
    KvfAnalysisDescription d;
    d.calibrationBlob = LinearCalibrationBlob(100.0, 0.5);
    d.sampleName = "Sample One";
    d.operatorName = "Ann Smith";
    d.definitions = {{8, "Int_Parameter", 5, 0}, {kSecondIntId, "Other_Int", 5, 0}};
    for (uint32_t s = 0; s < 3; ++s) {
        KvfSpectrumDescription spectrum;
        spectrum.retentionTicks = 15000u + 5000u * s;
        spectrum.profile = KvfProfileDescription{9, {}, {}};
        for (uint32_t i = 0; i < 40; ++i) spectrum.profile->values.push_back(1.0 + i + 100.0 * s);
        spectrum.lines = KvfLinesDescription{1, {4.0, 10.0, 17.0, 30.0}, {10.0 + s, 20.0, 30.0, 40.0}};
        if (s != 0) {
            spectrum.msLevel = 2;
            spectrum.precursors = {s == 1 ? 111.125f : 115.375f};
            spectrum.collisionEnergyForm = KvfCollisionEnergyForm::kTyped;
            spectrum.collisionEnergy = s == 1 ? 25.0 : 35.0;
        }
        d.spectra.push_back(spectrum);
    }
    d.spectra[1].lines = KvfLinesDescription{2, {570.0, 1140.0, 285.5}, {570.0, 1140.0, 285.5}};
    return d;
}

// The line record without peaks that this program's KVF writer writes (the column header of a
// double layout alone, count 0, no column offsets) as the writer of a spectrum whose columns
// differed in length leaves it: its column offsets as its object held them, its size counting
// the bytes of the columns it did not write.
std::vector<uint8_t> EmptyLineRecordWithHeldOffsets(uint32_t spectrumNumber,
                                                    const std::vector<uint32_t>& offsets,
                                                    uint32_t columnBytes) {
    using namespace QORV::OMRA::KVF;
    struct VectorSink final : CByteSink {
        std::vector<uint8_t> bytes;
        void Write(const void* data, uint32_t n) override {
            const auto* from = static_cast<const uint8_t*>(data);
            if (from != nullptr) bytes.insert(bytes.end(), from, from + n);
        }
    } sink;
    CLineSpectrumImpl line(kLineTypeDouble, nullptr);
    line.SetNumbers(spectrumNumber, spectrumNumber);
    line.CompleteSummaries();
    line.Write(sink);
    EXPECT_EQ(sink.bytes.size(), 96u);  // the record header and the column header alone
    PatchU32(sink.bytes, 0, static_cast<uint32_t>(sink.bytes.size()) + columnBytes);
    for (std::size_t k = 0; k < offsets.size(); ++k) PatchU32(sink.bytes, 52 + 4 + 4 * k, offsets[k]);
    return sink.bytes;
}

// `image` with spectrum `s`'s line record replaced by `record`, which has its length.
KvfAnalysisImage WithLineRecord(KvfAnalysisImage image, std::size_t s, const std::vector<uint8_t>& record) {
    const uint64_t at = image.spectra.at(s).line;
    uint32_t written = 0;
    std::memcpy(&written, image.analysis.data() + at, 4);
    EXPECT_EQ(written, record.size());
    std::copy(record.begin(), record.end(), image.analysis.begin() + static_cast<std::ptrdiff_t>(at));
    return image;
}

class KvfRecordLayouts : public UserFaults {
protected:
    struct Conversion {
        ProgramRun run;
        std::string scans;  ///< the mzXML's scans, from the first to the end of the run
    };

    /// `image` written as the folder `name` and converted to mzXML with `options`.
    Conversion Convert(const std::string& name, const KvfAnalysisImage& image,
                       const std::vector<std::string>& options = {}) const {
        const fs::path folder = WriteKvf(name, image);
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(folder.string());
        Conversion c;
        c.run = Run(args);
        const std::string text = ReadBytes(folder / "Sample One.mzXML");
        const std::size_t from = text.find("<scan ");
        const std::size_t to = text.find("</msRun>");
        c.scans = from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
        return c;
    }
};

// A layout the records allow, and the plain form it converts as.
struct LayoutRow {
    std::string name;
    KvfAnalysisImage image;
    KvfAnalysisImage plain;
    std::vector<std::string> holds;  ///< in the plain form's scans
};

// The layouts of the silent rows.
std::vector<LayoutRow> LayoutRows() {
    using Row = LayoutRow;
    std::vector<Row> rows;

    // A typed integer table, a second integer table whose one entry has 4 spare bytes (a double
    // entry's length), then the double table with the collision energy, in both MS2 spectra: the
    // second integer table is not read, and the double table behind it is.
    {
        KvfAnalysisDescription second = LayoutAnalysis();
        KvfAnalysisDescription plain = second;
        for (std::size_t s = 1; s < 3; ++s) {
            for (KvfAnalysisDescription* d : {&second, &plain}) {
                KvfSpectrumDescription& spectrum = d->spectra[s];
                spectrum.collisionEnergyForm = KvfCollisionEnergyForm::kNone;
                spectrum.conditionRecords = {VarTabBytes(0x0011).Int(8, 0, {1750}).Take()};
                if (d == &second)
                    spectrum.conditionRecords.push_back(
                        VarTabBytes(0x0011).Int(kSecondIntId, 0, {1234}).Spare(4).Take());
                spectrum.conditionRecords.push_back(
                    VarTabBytes(0x0012).Double(kKvfCollisionEnergyId, 0, {spectrum.collisionEnergy}).Take());
            }
        }
        rows.push_back({"kvf-layout-second-int-table.d",
                        BuildKvfAnalysis(second),
                        BuildKvfAnalysis(plain),
                        {"collisionEnergy=\"25\"", "collisionEnergy=\"35\""}});
    }

    // Spectrum 2 without peaks: the column header alone, its column offsets as the writer's object
    // held them (columns of 4, 4 and 3 values, or of 4 and 4 values whose offsets divide the
    // counted size evenly), its size counting the columns not written.
    KvfAnalysisDescription empty = LayoutAnalysis();
    empty.spectra[1].lines = KvfLinesDescription{2, {}, {}};
    const KvfAnalysisImage emptyImage = BuildKvfAnalysis(empty);
    rows.push_back({"kvf-layout-empty-line-held-offsets.d",
                    WithLineRecord(emptyImage, 1, EmptyLineRecordWithHeldOffsets(2, {44, 76, 108}, 88)),
                    emptyImage,
                    {"peaksCount=\"0\"", "scan num=\"3\""}});
    rows.push_back({"kvf-layout-empty-line-even-offsets.d",
                    WithLineRecord(emptyImage, 1, EmptyLineRecordWithHeldOffsets(2, {44, 76}, 64)),
                    emptyImage,
                    {"peaksCount=\"0\"", "scan num=\"3\""}});

    // The same record as the last one of an analysis being acquired: analysis.kvf ends at its
    // column header.
    {
        KvfAnalysisDescription acquiring = LayoutAnalysis();
        acquiring.withIndex = true;
        acquiring.withTable = true;
        acquiring.withSpectrumTable = false;
        acquiring.withQuickInfoList = false;
        acquiring.spectra[2].lines = KvfLinesDescription{2, {}, {}};
        const KvfAnalysisImage plain = BuildKvfAnalysis(acquiring);
        EXPECT_EQ(plain.spectra[2].line + 96, plain.analysis.size());
        rows.push_back({"kvf-layout-acquired-empty-line.d",
                        WithLineRecord(plain, 2, EmptyLineRecordWithHeldOffsets(3, {44, 76, 108}, 88)),
                        plain,
                        {"peaksCount=\"0\"", "scan num=\"3\""}});
    }

    return rows;
}

// Layouts the records allow: each converts with nothing said and the scans of its plain form.
TEST_F(KvfRecordLayouts, LayoutsAWriterMayLeaveConvertAsTheirPlainFormsSilently) {
    for (const LayoutRow& row : LayoutRows()) {
        SCOPED_TRACE(row.name);
        const Conversion plain = Convert(row.name + "-plain", row.plain);
        ASSERT_EQ(plain.run.exitCode, 0) << plain.run.err;
        ASSERT_EQ(plain.run.err, "");
        for (const std::string& text : row.holds)
            EXPECT_NE(plain.scans.find(text), std::string::npos) << text;
        const Conversion converted = Convert(row.name, row.image);
        EXPECT_EQ(converted.run.exitCode, 0) << converted.run.err;
        EXPECT_EQ(converted.run.err, "");
        EXPECT_EQ(converted.scans, plain.scans);
    }
}

// One word of a spectrum record's layout turned, which the record's other words contradict: the
// record is read as they lay it out, told, and the spectrum is written as undamaged.
TEST_F(KvfRecordLayouts, ALayoutWordTheRecordsOtherWordsContradictIsToldAndReadAsTheyLayItOut) {
    const KvfAnalysisImage clean = BuildKvfAnalysis(LayoutAnalysis());
    const KvfSpectrumOffsets& second = clean.spectra[1];
    struct Row {
        std::string name;
        uint64_t at;
        uint8_t value;  ///< the byte written there
        std::vector<std::string> options;
        std::string told;
    };
    const std::string kvf = "analysis.kvf: ";
    const std::vector<Row> rows = {
        // The layout code 2 turned into 3: the size and the column offsets (44, layout 2's column
        // header) are layout 2's, and its double columns are read.
        {"kvf-layout-line-code.d",
         second.line + 20,
         3,
         {},
         kvf + "line record of spectrum 2 at " + hex(second.line) +
             ": its layout code 3 contradicts its size 0x90 and its column offsets, which are those of "
             "layout 2 "
             "(a 44-byte column header and 8-byte columns); it is read as layout 2"},
        // The size 0x90 turned into 0x80: the peak count and the column offsets lay out columns
        // that end where the record that follows begins.
        {"kvf-layout-line-size.d",
         second.line,
         0x80,
         {},
         kvf + "line record of spectrum 2 at " + hex(second.line) +
             ": its size 0x80 contradicts its peak count 3 and its column offsets, whose columns end where "
             "the "
             "record that follows begins, at 0x90; the 3 peaks are read"},
        // The element type 9 (32-bit reals) turned into 10 (64-bit reals): the element size,
        // the count and the size agree on 40 points of 4 bytes, and the next record begins there.
        {"kvf-layout-profile-type.d",
         second.scan + 20,
         10,
         {"--profile"},
         kvf + "profile record of spectrum 2 at " + hex(second.scan) +
             ": its element type 10 (64-bit reals) contradicts its element size 4, its point count 40 and "
             "its "
             "size 0xcc, which agree on 40 points of 4 bytes ending where the record that follows begins; "
             "the "
             "40 points are read as 32-bit reals"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Conversion plain = Convert(row.name + "-plain", clean, row.options);
        ASSERT_EQ(plain.run.exitCode, 0) << plain.run.err;
        KvfAnalysisImage image = clean;
        image.analysis.at(row.at) = row.value;
        const Conversion converted = Convert(row.name, image, row.options);
        EXPECT_EQ(converted.run.exitCode, 0) << converted.run.err;
        EXPECT_EQ(converted.run.err, warning(Root() / row.name, row.told));
        EXPECT_EQ(converted.scans, plain.scans);
    }
}

// Writes the analyses of these rows, for damage sweeps run by hand. Disabled: run it with
// LMV_SWEEP_FIXTURES naming the folder to write into (each analysis folder below it is replaced):
//
//   LMV_SWEEP_FIXTURES=/tmp/fixtures build/tests/test_app --gtest_also_run_disabled_tests
//       --gtest_filter=KvfRecordLayoutFixtures.*
TEST(KvfRecordLayoutFixtures, DISABLED_WritesSweepFixtures) {
    const char* target = std::getenv("LMV_SWEEP_FIXTURES");
    ASSERT_NE(target, nullptr) << "LMV_SWEEP_FIXTURES names the folder to write the analyses into";
    const auto write = [&](const std::string& name, const KvfAnalysisImage& image) {
        const fs::path folder = fs::path(target) / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteKvfAnalysis(image, folder);
    };
    write("kvf-layout-records.d", BuildKvfAnalysis(LayoutAnalysis()));
    for (const LayoutRow& row : LayoutRows()) write(row.name, row.image);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
