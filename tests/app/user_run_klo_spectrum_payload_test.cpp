// The user-run fault table's rows of damaged KLO spectrum blocks: a header whose flags or
// key-presence word differ from its directory entry's, which the block checksum confirms, is read
// as the entry gives it; a profile that fails its checksum is read as stored unless its head does
// not fill its payload, gives points no m/z can be or one point more than a million times every
// other, where it is lost; lines that fail their checksum are read as stored but for those no line
// can be.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/app/klo_test_analyses.h"
#include "tests/app/user_run_support.h"
#include "tests/support/klo_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

/// The small conversion analysis, spectrum 2 with a zero-suppressed profile of ten points from
/// index 2500 (250 m/z) holding 3, 4 and 5 at its fifth to seventh points.
KloAnalysisDescription WithZeroSuppressedProfile() {
    KloAnalysisDescription d = KloConversionAnalysis();
    KloProfilePayloadDescription profile;
    profile.zeroSuppressed = true;
    profile.first = 2500;
    profile.last = 2509;
    profile.words = {-2504, 3, 4, 5};
    d.spectra.at(1).blocks.profilePayload = KloProfilePayload(profile);
    return d;
}

/// The small conversion analysis, spectrum 1 with a zero-suppressed profile of 21 points from
/// index 250 at 10 points per m/z (25 to 27 m/z), holding 30, 60 and 90 at 25.5 to 25.7 m/z and 40
/// at 26.5 m/z, while its summary gives the mass range 100 to 2000: an intact block may hold points
/// outside the range its summary names.
KloAnalysisDescription WithProfileBelowItsRange() {
    KloAnalysisDescription d = KloConversionAnalysis();
    d.spectra.at(0).high = 2000.0f;
    KloProfilePayloadDescription profile;
    profile.zeroSuppressed = true;
    profile.first = 250;
    profile.last = 270;
    profile.words = {-255, 30, 60, 90, -265, 40};
    d.spectra.at(0).blocks.profilePayload = KloProfilePayload(profile);
    return d;
}

/// The small conversion analysis, spectrum 2 with a plain profile of ten points from index 1024
/// (102.4 m/z) holding 1 to 10.
KloAnalysisDescription WithPlainProfileAt1024() {
    KloAnalysisDescription d = KloConversionAnalysis();
    KloProfilePayloadDescription profile;
    profile.first = 1024;
    profile.last = 1033;
    profile.words = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    d.spectra.at(1).blocks.profilePayload = KloProfilePayload(profile);
    return d;
}

/// The block of session 1 that holds data of `kind` of spectrum `number`.
TarnexBlockInfo DataBlockOf(const TarnexImage& image, uint32_t number, uint32_t kind) {
    for (const TarnexBlockInfo& block : image.sessions.at(0).blocks) {
        const auto word = [&](uint32_t at) {
            uint32_t value = 0;
            for (int i = 3; i >= 0; --i) value = value << 8 | image.bytes.at(block.offset + at + i);
            return value;
        };
        if (word(12) == kKloAnalysisData && word(36) == number && word(40) == kind) return block;
    }
    throw std::runtime_error("no such data block");
}

std::string Word(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

class KloSpectrumPayloadFamily : public UserFaults,
                                 public ::testing::WithParamInterface<FaultFamily<KloSpectrumPayloadFamily>> {
public:
    // Each bit of the header's flags and of the key-presence bits that name no key: the checksum,
    // recomputed with the directory entry's word, confirms it; the profile is read, the header
    // told.
    std::vector<FaultCase> KloProfileHeaderWordCases() {
        const TarnexImage image = BuildKloAnalysis(WithZeroSuppressedProfile());
        const TarnexBlockInfo block = DataBlockOf(image, 2, kKloProfileDataKind);
        const uint32_t flags = image.bytes.at(block.offset + 20) | image.bytes.at(block.offset + 21) << 8 |
                               image.bytes.at(block.offset + 22) << 16 |
                               static_cast<uint32_t>(image.bytes.at(block.offset + 23)) << 24;
        const uint32_t presence = 0x1F;  // every key of an analysis-data block has a value
        std::vector<FaultCase> rows;
        for (const bool flagsWord : {true, false}) {
            for (uint32_t bit = flagsWord ? 0 : 5; bit < 32; ++bit) {
                const uint32_t stored = (flagsWord ? flags : presence) ^ (1u << bit);
                const std::string word = flagsWord ? "flags" : "key-presence word";
                FaultCase c = WarnedRow(
                    "bit " + std::to_string(bit) + " of the " + word + " of spectrum 2's KLO profile block",
                    WriteKlo("klo-profile-" + std::string(flagsWord ? "flags-" : "presence-") +
                                 std::to_string(bit) + ".d",
                             image,
                             {{block.offset + (flagsWord ? 20 : 24) + bit / 8, uint8_t(1u << (bit % 8))}}),
                    {"--profile"},
                    {"analysis.klo: profile data (block type 0x13B, keys 101, 202, 2, 2010, 7) of spectrum 2 "
                     "(id " +
                     std::to_string(block.id) + ") in session 1 at " + hex(block.offset) +
                     ": block header damaged: " + word + " " + Word(stored) +
                     ", where its directory entry names " + Word(flagsWord ? flags : presence) +
                     "; its checksum confirms the entry's; its data are read"});
                c.written = {"Sample.mzXML"};
                c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                                  {"Sample.mzXML",
                                   "msLevel=\"2\" collisionEnergy=\"35\" peaksCount=\"3\" "
                                   "lowMz=\"250.00000000\" highMz=\"250.90000000\" "
                                   "basePeakMz=\"250.60000000\" basePeakIntensity=\"5.00000000\" "
                                   "totIonCurrent=\"12.00000000\""}};
                c.notInErr = {"are lost", "spectra written", "used as stored"};
                rows.push_back(c);
            }
        }
        return rows;
    }

    // One bit of the profile's payload, in a block that then fails its checksum: the points as
    // stored, the damage told; where its head does not fill the payload, or one point is more than
    // a million times every other, lost.
    std::vector<FaultCase> KloProfilePayloadCases() {
        const TarnexImage image = BuildKloAnalysis(WithZeroSuppressedProfile());
        const TarnexBlockInfo block = DataBlockOf(image, 2, kKloProfileDataKind);
        const std::string scan2 =
            "msLevel=\"2\" collisionEnergy=\"35\" peaksCount=\"3\" lowMz=\"250.00000000\" ";
        std::vector<FaultCase> rows;
        {
            // The intensity 4 (the second word behind the jump) becomes 6.
            FaultCase c = WarnedRow(
                "one bit of an intensity in spectrum 2's KLO profile block",
                WriteKlo("klo-profile-payload-intensity.d", image, {{block.offset + 48 + 96 + 8, 0x02}}),
                {"--profile"},
                {"analysis.klo: profile data (block type 0x13B, keys 101, 202, 2, 2010, 7) of spectrum 2 "
                 "at " +
                 hex(block.offset) + ": block checksum does not match; its data are used as stored"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {
                {"Sample.mzXML", "scanCount=\"3\""},
                {"Sample.mzXML", scan2 + "highMz=\"250.90000000\" basePeakMz=\"250.50000000\" "
                                         "basePeakIntensity=\"6.00000000\" totIonCurrent=\"14.00000000\""}};
            c.notInErr = {"are lost", "spectra written"};
            rows.push_back(c);
        }
        {
            // Its first index 2500 becomes 2496 (bit 2): its points from 249.6 m/z; read as
            // stored, told.
            FaultCase c = WarnedRow(
                "one bit of the first index of spectrum 2's KLO profile block",
                WriteKlo("klo-profile-payload-first.d", image, {{block.offset + 48 + 80, 0x04}}),
                {"--profile"},
                {"analysis.klo: profile data (block type 0x13B, keys 101, 202, 2, 2010, 7) of spectrum 2 "
                 "at " +
                 hex(block.offset) + ": block checksum does not match; its data are used as stored"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""}};
            c.notInErr = {"are lost", "spectra written"};
            rows.push_back(c);
        }
        {
            // Bit 10 of its first and of its last index: the points 0 to 9, at m/z 0 to 0.9, which no
            // m/z can be from 0 on: lost.
            const TarnexImage plain = BuildKloAnalysis(WithPlainProfileAt1024());
            const TarnexBlockInfo at1024 = DataBlockOf(plain, 2, kKloProfileDataKind);
            FaultCase c = WarnedRow(
                "bit 10 of the first and the last index of spectrum 2's KLO profile block",
                WriteKlo("klo-profile-payload-at-0.d", plain,
                         {{at1024.offset + 48 + 81, 0x04}, {at1024.offset + 48 + 85, 0x04}}),
                {"--profile"},
                {"analysis.klo: profile-data block of spectrum 2 at " + hex(at1024.offset) +
                     " does not match its checksum and its head gives its points the m/z 0 to 0.9, which no "
                     "m/z can be: the profile data of spectrum 2 are lost",
                 "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}};
            c.notInErr = {"used as stored"};
            rows.push_back(c);
        }
        {
            // Its length word 0x70 becomes 0x74, which its stored size (the directory entry's
            // room) contradicts: lost.
            FaultCase c = WarnedRow(
                "one bit of the length word of spectrum 2's KLO profile block",
                WriteKlo("klo-profile-payload-length.d", image, {{block.offset + 48, 0x04}}), {"--profile"},
                {"analysis.klo: profile-data block of spectrum 2 at " + hex(block.offset) +
                     " does not match its checksum and its length word 0x74 is not its 0x70 payload bytes: "
                     "the "
                     "profile data of spectrum 2 are lost",
                 "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.notInErr = {"used as stored"};
            rows.push_back(c);
        }
        {
            // Its intensity 4 gains bit 27: 134217732, more than a million times any other of its
            // points, which contradict it: lost.
            FaultCase c = WarnedRow(
                "bit 27 of an intensity in spectrum 2's KLO profile block",
                WriteKlo("klo-profile-payload-outlier.d", image, {{block.offset + 48 + 96 + 11, 0x08}}),
                {"--profile"},
                {"analysis.klo: profile-data block of spectrum 2 at " + hex(block.offset) +
                     " does not match its checksum and its point at m/z 250.5 holds the intensity "
                     "1.34218e+08, "
                     "more than a million times that of any other of its points: the profile data of "
                     "spectrum 2 "
                     "are lost",
                 "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.notInErr = {"used as stored"};
            rows.push_back(c);
        }
        {
            // Its points per m/z 10 become 138 (bit 7): 18.1 m/z, below the mass range of 100 to
            // 1000 its summary gives, as an intact block's points may lie: read as stored, told.
            FaultCase c = WarnedRow(
                "one bit of the points per m/z of spectrum 2's KLO profile block",
                WriteKlo("klo-profile-payload-constant.d", image, {{block.offset + 48 + 72, 0x80}}),
                {"--profile"},
                {"analysis.klo: profile data (block type 0x13B, keys 101, 202, 2, 2010, 7) of spectrum 2 "
                 "at " +
                 hex(block.offset) + ": block checksum does not match; its data are used as stored"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                              {"Sample.mzXML",
                               "msLevel=\"2\" collisionEnergy=\"35\" peaksCount=\"3\" "
                               "lowMz=\"18.11594203\" highMz=\"18.18115942\""}};
            c.notInErr = {"are lost", "spectra written"};
            rows.push_back(c);
        }
        // The intensity 4 gains bit 22 or bit 23: 4194308 is 838,862 times the largest other
        // point's 5, within a million times every other: read as stored, told; 8388612 is beyond
        // it, which the other points contradict: lost.
        {
            FaultCase c = WarnedRow(
                "bit 22 of an intensity in spectrum 2's KLO profile block",
                WriteKlo("klo-profile-payload-within-million.d", image,
                         {{block.offset + 48 + 96 + 10, 0x40}}),
                {"--profile"},
                {"analysis.klo: profile data (block type 0x13B, keys 101, 202, 2, 2010, 7) of spectrum 2 "
                 "at " +
                 hex(block.offset) + ": block checksum does not match; its data are used as stored"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                              {"Sample.mzXML", scan2 + "highMz=\"250.90000000\" basePeakMz=\"250.50000000\" "
                                                       "basePeakIntensity=\"4194308.00000000\""}};
            c.notInErr = {"are lost", "spectra written"};
            rows.push_back(c);
        }
        {
            FaultCase c = WarnedRow(
                "bit 23 of an intensity in spectrum 2's KLO profile block",
                WriteKlo("klo-profile-payload-beyond-million.d", image,
                         {{block.offset + 48 + 96 + 10, 0x80}}),
                {"--profile"},
                {"analysis.klo: profile-data block of spectrum 2 at " + hex(block.offset) +
                     " does not match its checksum and its point at m/z 250.5 holds the intensity "
                     "8.38861e+06, more than a million times that of any other of its points: the profile "
                     "data of spectrum 2 are lost",
                 "2 of 3 spectra written"});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}};
            c.notInErr = {"used as stored"};
            rows.push_back(c);
        }
        return rows;
    }

    // Spectrum 1's profile at 25 to 27 m/z under a summary range of 100 to 2000: undamaged, read
    // with nothing said; one bit of its payload fails its checksum, and the points are read as
    // stored and told, the range its summary gives no evidence against them.
    std::vector<FaultCase> KloProfileBelowItsRangeCases() {
        const TarnexImage image = BuildKloAnalysis(WithProfileBelowItsRange());
        const TarnexBlockInfo block = DataBlockOf(image, 1, kKloProfileDataKind);
        const std::string scan1 =
            "msLevel=\"1\" peaksCount=\"4\" lowMz=\"25.00000000\" highMz=\"27.00000000\" ";
        const std::string asStored =
            "analysis.klo: profile data (block type 0x13B, keys 101, 202, 1, 2010, 7) of spectrum 1 at " +
            hex(block.offset) + ": block checksum does not match; its data are used as stored";
        std::vector<FaultCase> rows;
        {
            FaultCase c;
            c.name = "a KLO profile whose points lie below its summary's mass range";
            c.options = {"--profile"};
            c.folder = WriteKlo("klo-profile-below-range.d", image);
            c.exitCode = 0;
            c.notInErr = {": warning: ", "spectra written"};
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""},
                              {"Sample.mzXML", scan1 + "basePeakMz=\"25.70000000\" "
                                                       "basePeakIntensity=\"90.00000000\" "
                                                       "totIonCurrent=\"220.00000000\""}};
            rows.push_back(c);
        }
        for (const auto& [name, at, bit, values] :
             {// A byte of the head no field holds: the points are the undamaged ones.
              std::tuple{"one bit of the head", 12u, uint8_t{0x10},
                         "basePeakMz=\"25.70000000\" basePeakIntensity=\"90.00000000\" "
                         "totIonCurrent=\"220.00000000\""},
              // The intensity 90 becomes 26.
              std::tuple{"one bit of an intensity", 96u + 12u, uint8_t{0x40},
                         "basePeakMz=\"25.60000000\" basePeakIntensity=\"60.00000000\" "
                         "totIonCurrent=\"156.00000000\""}}) {
            FaultCase c = WarnedRow(std::string(name) + " of a KLO profile below its summary's mass range",
                                    WriteKlo("klo-profile-below-range-" + std::to_string(at) + ".d", image,
                                             {{block.offset + 48 + at, bit}}),
                                    {"--profile"}, {asStored});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"2\""}, {"Sample.mzXML", scan1 + values}};
            c.notInErr = {"are lost", "spectra written"};
            rows.push_back(c);
        }
        return rows;
    }

    // One bit of a line of spectrum 2 (250.5 m/z, 11; 499.75 m/z, 12), in a block that then fails
    // its checksum: a line whose m/z no m/z can be, or whose intensity is more than a million
    // times every other line's, is withheld and told; the other lines are written as stored.
    std::vector<FaultCase> KloLinePayloadCases() {
        const TarnexImage image = BuildKloAnalysis(KloConversionAnalysis());
        const TarnexBlockInfo block = DataBlockOf(image, 2, kKloLineDataKind);
        // The lines are the last 16 bytes of the payload: {m/z, intensity} floats each.
        const uint32_t lines = block.offset + 48 + block.storedSize - 16;
        const std::string stored =
            "analysis.klo: line data (block type 0x13B, keys 101, 202, 2, 2000, 7) of "
            "spectrum 2 at " +
            hex(block.offset) + ": block checksum does not match; its data are used as stored";
        const std::string withheld =
            "analysis.klo: line-data block of spectrum 2 at " + hex(block.offset) +
            " does not match its checksum and gives a line an m/z or intensity no line "
            "can have, or an intensity more than a million times that of any other line ";
        std::vector<FaultCase> rows;
        for (const auto& [name, at, bit, told] :
             {std::tuple{"the sign bit of a line's m/z", 3u, uint8_t{0x80},
                         "(at m/z -250.5): it is not written"},
              std::tuple{"bit 29 of a line's intensity", 7u, uint8_t{0x20},
                         "(at m/z 250.5): it is not written"}}) {
            FaultCase c = WarnedRow(
                std::string(name) + " in spectrum 2's KLO line block",
                WriteKlo("klo-line-payload-" + std::to_string(at) + ".d", image, {{lines + at, bit}}),
                {"-f", "mzXML"}, {stored, withheld + told});
            c.written = {"Sample.mzXML"};
            c.writtenHolds = {{"Sample.mzXML", "scanCount=\"3\""},
                              {"Sample.mzXML",
                               "msLevel=\"2\" collisionEnergy=\"35\" peaksCount=\"1\" "
                               "lowMz=\"499.75000000\""}};
            c.notInErr = {"are lost", "spectra written"};
            rows.push_back(c);
        }
        return rows;
    }
};

TEST_P(KloSpectrumPayloadFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using SpectrumPayloadFamily = FaultFamily<KloSpectrumPayloadFamily>;

INSTANTIATE_TEST_SUITE_P(
    Table, KloSpectrumPayloadFamily,
    ::testing::Values(
        SpectrumPayloadFamily{"KloProfileHeaderWord", &KloSpectrumPayloadFamily::KloProfileHeaderWordCases},
        SpectrumPayloadFamily{"KloProfilePayload", &KloSpectrumPayloadFamily::KloProfilePayloadCases},
        SpectrumPayloadFamily{"KloProfileBelowItsRange",
                              &KloSpectrumPayloadFamily::KloProfileBelowItsRangeCases},
        SpectrumPayloadFamily{"KloLinePayload", &KloSpectrumPayloadFamily::KloLinePayloadCases}),
    FaultFamilyName<KloSpectrumPayloadFamily>);

// Writes the analyses for damage sweeps run by hand (disabled): LMV_SWEEP_FIXTURES names the folder
// to write them into, as klo-zero-suppressed-profile and klo-profile-below-range.
TEST(KloProfileDamageFixtures, DISABLED_WritesZeroSuppressedProfile) {
    const char* folder = std::getenv("LMV_SWEEP_FIXTURES");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "LMV_SWEEP_FIXTURES names no folder";
    WriteKloAnalysis(BuildKloAnalysis(WithZeroSuppressedProfile()),
                     fs::path(folder) / "klo-zero-suppressed-profile");
    WriteKloAnalysis(BuildKloAnalysis(WithProfileBelowItsRange()),
                     fs::path(folder) / "klo-profile-below-range");
}

}  // namespace
}  // namespace test
}  // namespace lumivane
