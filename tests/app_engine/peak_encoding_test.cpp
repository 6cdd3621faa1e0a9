/*
 * Checks the way from a spectrum's arrays to the text of its peaks, and the lookups made in those
 * arrays. The encoding tests go through Encode, which turns a fake spectrum description into a job
 * with one record, fills a ScanInfo from it, checks the array lengths and only then encodes. The
 * lookup tests call their functions directly on literal arrays. Expected texts come either from
 * Crypto++, which the first test compares with the engine's own Base64 encoder, or from literals.
 */
#include "app/engine/peak_encoding.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/engine/base64.h"
#include "app/engine/export_job.h"
#include "app/engine/output_utilities.h"
#include "app/engine/scan_info.h"
#include "tests/app_engine/engine_test_support.h"
#include "tests/support/spectrum_records.h"

namespace lumivane {
namespace test {
namespace {

using QORV::LMV::MZXMLException;

std::string CryptoppBase64(const std::string& bytes) {
    std::string text;
    // The source pumps all bytes through while it is constructed, so `text` is complete once it
    // exists. Each filter owns the one attached to it, hence the bare new. The false given to the
    // encoder turns off its line breaks.
    CryptoPP::StringSource source(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size(), true,
                                  new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
    return text;
}

TEST(Base64, SameBytesAsCryptopp) {
    std::string bytes;
    // The lengths pass through every remainder of a division by 3, so texts with no, one and two
    // padding characters occur, and the empty input as well.
    for (std::size_t length = 0; length <= 100; ++length) {
        EXPECT_EQ(QORV::LMV::EncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                  CryptoppBase64(bytes))
            << length;
        // Appended after the comparison, so that `bytes` holds exactly `length` bytes when it is
        // encoded. The values start 7, 158, 53 and do not repeat, because 151 is odd.
        bytes += static_cast<char>((length * 151 + 7) & 0xFF);
    }
}

/// Reads the spectrum through the spectrum reader (a profile export; recalibrated on request by a
/// Calibrator.ami stand-in that supplies `transformator`) and encodes its peaks with the given
/// precision, as the mzData and mzML writers do.
struct Encoded {
    std::string pairs, masses, intensities;
    // The arrays as read, before zero intensities are dropped for the texts.
    std::vector<double> massList, intensityList;
    int32_t peakCount = -1;
};

Encoded Encode(const FakeSpectrumDescription& spectrum, bool wide, bool keepZeros = false,
               bool recalibrate = false,
               const qorv::calibration::ICalibrationTransformatorPtr& transformator = {},
               const QORV::LMV::ILogMessagePtr& log = nullptr) {
    const QORV::LMV::ConversionContext context(log, wide);
    FakeAnalysisDescription description;
    description.spectra = {spectrum};
    QORV::LMV::ExportJobData job;
    job.analysis = MakeFakeAcquiredData(description);
    job.records = RecordsOf(*job.analysis);
    job.exportProfile = true;
    job.useRecalibratedSpectra = recalibrate;
    // Without a transformator the job gets no reader at all, so `recalibrate` alone leaves the m/z
    // values of the data in place.
    if (transformator) {
        auto reader = std::make_shared<FakeCalibratorReader>(true, transformator);
        // A reader that is not open is not asked for a transformator.
        reader->open("Calibrator.ami");
        job.calibratorReader = reader;
    }
    QORV::LMV::ScanInfo info;
    QORV::LMV::FillScanInfo(job, 0, info);
    // Throws when the arrays differ in length, before the encoders see them; the length mismatch
    // test relies on this call.
    QORV::LMV::CheckArrayLengths(context, info);
    Encoded e;
    e.massList = info.masses;
    e.intensityList = info.intensities;
    e.peakCount = QORV::LMV::EncodePeakTexts(context, info.masses, info.intensities, keepZeros, e.pairs,
                                             e.masses, e.intensities);
    // The pairs-only encoder gives the same pairs and count.
    std::string pairs;
    EXPECT_EQ(QORV::LMV::EncodePeakPairText(context, info.masses, info.intensities, keepZeros, pairs),
              e.peakCount);
    EXPECT_EQ(pairs, e.pairs);
    return e;
}

// Takes int, since a byte such as 0xC8 does not fit a signed char and would be a narrowing error
// inside the braces.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}

FakeSpectrumDescription OnePeak() {
    // m/z 100.0 at index 0, intensity 2.0.
    FakeSpectrumDescription spectrum;
    spectrum.profile = std::vector<double>{2.0};
    spectrum.c0 = 100.0;
    return spectrum;
}

TEST(PeakEncoding, NetworkOrderFloatsAndDoubles) {
    const Encoded narrow = Encode(OnePeak(), false);
    // 100.0 as a float is 42 C8 00 00 and 2.0 is 40 00 00 00, most significant byte first; the
    // text encodes these eight bytes in one run, mass before intensity.
    EXPECT_EQ(narrow.pairs, "QsgAAEAAAAA=");
    EXPECT_EQ(narrow.masses, CryptoppBase64(Bytes({0x42, 0xC8, 0, 0})));
    EXPECT_EQ(narrow.intensities, CryptoppBase64(Bytes({0x40, 0, 0, 0})));
    EXPECT_EQ(narrow.peakCount, 1);

    const Encoded wide = Encode(OnePeak(), true);
    EXPECT_EQ(wide.pairs, CryptoppBase64(Bytes({0x40, 0x59, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(wide.masses, CryptoppBase64(Bytes({0x40, 0x59, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(wide.peakCount, 1);
}

TEST(PeakEncoding, ZeroIntensitiesAreSkippedUnlessKept) {
    FakeSpectrumDescription spectrum = OnePeak();
    spectrum.profile = std::vector<double>{0.0, 2.0, 0.0};
    spectrum.c0 = 99.0;  // the peak of intensity 2.0 sits at m/z 100.0
    const Encoded skipped = Encode(spectrum, false);
    EXPECT_EQ(skipped.pairs, "QsgAAEAAAAA=");
    EXPECT_EQ(skipped.peakCount, 1);
    EXPECT_EQ(skipped.massList, (std::vector<double>{99.0, 100.0, 101.0}));  // the lists keep every point
    EXPECT_EQ(skipped.intensityList, (std::vector<double>{0.0, 2.0, 0.0}));
    EXPECT_EQ(Encode(spectrum, false, true).peakCount, 3);

    spectrum.profile = std::vector<double>{0.0, 0.0};
    // With every intensity zero nothing is left to encode, which gives empty texts and a count of
    // 0 rather than an error.
    const Encoded none = Encode(spectrum, true);
    EXPECT_EQ(none.peakCount, 0);
    EXPECT_EQ(none.pairs + none.masses + none.intensities, "");
}

TEST(PeakEncoding, LengthMismatchIsACorruptedSpectrum) {
    auto log = std::make_shared<RecordingLog>();
    FakeSpectrumDescription spectrum = OnePeak();
    // Two masses stand against the single intensity of the profile.
    spectrum.massesOverride = std::vector<double>{100.0, 101.0};
    try {
        Encode(spectrum, false, false, false, {}, log);
        FAIL() << "no exception";
    } catch (const MZXMLException& e) {
        EXPECT_EQ(e.GetErrorId(), 5);
        EXPECT_STREQ(e.what(), "vecMZ.size() != vecIntensities.size()");
    }
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0], std::make_pair(int32_t{1}, std::string(" Spectrum corrupted")));
}

TEST(PeakEncoding, RecalibratesFromTheFractionalIndices) {
    FakeSpectrumDescription spectrum = OnePeak();
    spectrum.profile = std::vector<double>{1.0, 2.0};
    // Maps an index i to 10 + 2i, so the indices 0 and 1 become 10.0 and 12.0, whatever c0 says.
    const auto doubled = MakeLinearTransformator(10.0, 2.0);
    EXPECT_EQ(Encode(spectrum, false, false, true, doubled).massList, (std::vector<double>{10.0, 12.0}));
    // Without a transformator, or for data without indices, the back end's m/z values stay.
    EXPECT_EQ(Encode(spectrum, false, false, true, nullptr).massList, (std::vector<double>{100.0, 101.0}));
    spectrum.withoutIndices = true;
    EXPECT_EQ(Encode(spectrum, false, false, true, doubled).massList, (std::vector<double>{100.0, 101.0}));
}

TEST(ReadDataArrays, EmptyIntensitiesGiveNoRecalibratedMasses) {
    FakeSpectrumDescription spectrum;
    spectrum.profile = std::vector<double>{};
    // Both arrays start with a value, so the checks below show that old contents are cleared and
    // not merely left empty.
    std::vector<double> masses{1.0};
    std::vector<double> intensities{1.0};
    EXPECT_TRUE(QORV::LMV::ReadDataArrays(*MakeFakeProfileData(spectrum), true,
                                          MakeLinearTransformator(0.0, 1.0), masses, intensities));
    EXPECT_TRUE(masses.empty());
    EXPECT_TRUE(intensities.empty());
}

TEST(FindBasePeak, FirstHighestIntensity) {
    std::string mass = "untouched";
    std::string intensity = "untouched";
    QORV::LMV::FindBasePeak(mass, intensity, {}, {1.0});
    EXPECT_EQ(mass + intensity, "untoucheduntouched");
    // The highest intensity, 5.0, occurs at 200.0 and again at 300.0; the search must not move on
    // to an equal value.
    QORV::LMV::FindBasePeak(mass, intensity, {100.0, 200.0, 300.0}, {1.0, 5.0, 5.0});
    EXPECT_EQ(mass, "200.00000000");
    EXPECT_EQ(intensity, "5.00000000");
}

TEST(FormatNearestValue, IntensityAtTheNearestMass) {
    const std::vector<double> masses{100.0, 200.0, 300.0};
    const std::vector<double> intensities{0.1, 2.5, 3.0};
    // Masses outside the list take the nearest end: 50.0 reads the value at 100.0, and 1000.0 the
    // one at 300.0. The text has up to 17 significant digits without trailing zeros, so 0.1 shows
    // its binary rounding while 3.0 becomes "3".
    const std::pair<double, std::string> cases[] = {
        {150.0, "0.10000000000000001"},  // a tie goes to the lower m/z
        {151.0, "2.5"},
        {50.0, "0.10000000000000001"},
        {1000.0, "3"},
        {300.0, "3"},
    };
    for (const auto& [mass, expected] : cases) {
        std::string text;
        QORV::LMV::FormatNearestValue(text, mass, masses, intensities);
        EXPECT_EQ(text, expected) << mass;
    }
    std::string text;
    // "-1.0" is the answer when there is nothing to look up: with empty arrays and, below, with
    // arrays of different length.
    QORV::LMV::FormatNearestValue(text, 150.0, {}, {});
    EXPECT_EQ(text, "-1.0");
    QORV::LMV::FormatNearestValue(text, 150.0, {100.0}, intensities);
    EXPECT_EQ(text, "-1.0");
}

// What is left of a parent's line data around its base peak answers every lookup of an m/z with
// the base peak's text as the whole does, and holds only a few points; data whose order the
// lookup cannot rely on stays whole.
TEST(NarrowParentLines, AnswersEveryLookupOfTheBasePeakText) {
    // Holds the hard cases: two masses that differ only in the eighth decimal, and 400.0 twice.
    const std::vector<double> sparse{100.0, 200.0, 300.00000001, 300.00000002, 400.0, 400.0, 500.0};
    for (const double around :
         {50.0, 100.0, 150.0, 250.0, 300.0, 300.000000015, 400.0, 450.0, 500.0, 600.0}) {
        QORV::LMV::ParentLines lines;
        lines.masses = sparse;
        // Each point gets an intensity of its own, 1 to 7, so that a lookup landing on the wrong
        // point shows, even between the two at 400.0.
        for (std::size_t i = 0; i < sparse.size(); ++i)
            lines.intensities.push_back(static_cast<double>(i + 1));
        // Copied first, because narrowing shortens `lines` in place.
        const QORV::LMV::ParentLines whole = lines;
        QORV::LMV::NarrowParentLines(lines, around);
        EXPECT_LE(lines.masses.size(), 5u) << around;
        EXPECT_EQ(lines.masses.size(), lines.intensities.size());
        const std::string text = QORV::LMV::FormatFixed(around);
        // A text with eight decimals stands for masses up to 5e-9 from it, so steps of 1e-9 up to
        // 2e-8 on either side reach past both ends of that range. Masses that print differently
        // are skipped, as narrowed data need not answer for them.
        for (int step = -20; step <= 20; ++step) {
            const double mass = around + step * 1e-9;
            if (QORV::LMV::FormatFixed(mass) != text) continue;
            std::string expected;
            std::string narrowed;
            QORV::LMV::FormatNearestValue(expected, mass, whole.masses, whole.intensities);
            QORV::LMV::FormatNearestParentValue(narrowed, mass, lines);
            EXPECT_EQ(narrowed, expected) << around << " " << mass;
        }
    }
    // Unsorted masses, a NaN that has no place in any order, and two masses against three
    // intensities: nothing may be removed from these.
    const std::vector<std::vector<double>> keptWhole = {
        {300.0, 100.0, 200.0}, {100.0, std::nan(""), 300.0}, {100.0, 200.0}};
    for (const std::vector<double>& masses : keptWhole) {
        QORV::LMV::ParentLines lines;
        lines.masses = masses;
        lines.intensities = {1.0, 2.0, 3.0};
        QORV::LMV::NarrowParentLines(lines, 300.0);
        EXPECT_EQ(lines.masses.size(), masses.size());
        EXPECT_EQ(lines.intensities.size(), 3u);
    }
}

TEST(GetScanModeName, NamesOfTheCodes) {
    // A code without a name gives "Unknown", while a spectrum that delivers no scan mode gives an
    // empty name, as does a null parameter.
    const std::pair<std::optional<int32_t>, std::string> cases[] = {
        {0, "MSScan"},      {1, "HiResMSScan"},  {2, "MSMSScan"}, {3, "HiResMSMSScan"},
        {4, "CIDMSMSScan"}, {254, "Indepedent"}, {5, "Unknown"},  {std::nullopt, ""},
    };
    for (const auto& [code, name] : cases) {
        FakeSpectrumDescription spectrum;
        spectrum.scanMode = code;
        EXPECT_EQ(QORV::LMV::GetScanModeName(MakeFakeParameter(spectrum)), name);
    }
    EXPECT_EQ(QORV::LMV::GetScanModeName(nullptr), "");
}

}  // namespace
}  // namespace test
}  // namespace lumivane
