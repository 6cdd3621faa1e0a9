// KLO spectra over analyses written by the KLO analysis builder: profile and line decoding,
// parameter values, precursors, codes, the part lifetimes and damaged payloads.

#include "backends/klo/frontend/klo_read_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/klo/frontend/klo_opener.h"
#include "backends/klo/frontend/klo_read_analysis.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/support/byte_builder.h"
#include "tests/support/klo_analysis_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using QORV::OMRA::COMRABaseException;
using QORV::OMRA::COMRAContentException;
using QORV::OMRA::KLO::CKloReadAnalysis;
using QORV::OMRA::KLO::CKloReadSpectrum;
using QORV::OMRA::KLO::CKloReadSpectrumImpl;
using QORV::OMRA::KLO::OpenKloAnalysis;
using QORV::OMRA::KLO::ParameterKindMap;
using namespace lumivane::test;
namespace READ = QORV::OMRA::READ;
namespace fs = std::filesystem;

using Analysis = std::shared_ptr<const READ::IAcquiredData>;
using Spectrum = std::shared_ptr<const READ::IMSSpectrum>;
using Impl = std::shared_ptr<const CKloReadSpectrumImpl>;

/// What an action raised: the data-access code and message, std::length_error, or nothing.
struct Outcome {
    // Stays -1 when no data-access exception was raised, so a check against a positive code such
    // as 100 also fails when the action simply succeeds.
    int32_t code = -1;
    std::string message;
    bool lengthError = false;
    /// Whether the text (what()) names `block`.
    bool Names(const std::string& block) const { return message.find(block) != std::string::npos; }
};

// Runs the action and turns the two expected exception kinds into a value the tests can compare.
// An exception of another type is not caught here and reaches GoogleTest, which reports the test
// as failed.
Outcome OutcomeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const COMRABaseException& e) {
        return {e.GetErrorCode(), e.what(), false};
    } catch (const std::length_error&) {
        // The code stays -1 here, the same as for success, so a test that expects a refused count
        // has to look at lengthError and not at the code.
        return {-1, "", true};
    }
    return {};
}

// Builds a spectrum with fixed summary values. A payload left as nullopt means the block is not
// stored, which the reader answers with a null part; a vector of bytes is stored as given, even if
// it is no valid payload.
KloSpectrumDescription SpectrumWith(uint32_t number, std::optional<std::vector<uint8_t>> lines,
                                    std::optional<std::vector<uint8_t>> profile = std::nullopt) {
    KloSpectrumDescription s;
    s.number = number;
    s.ticks = 15625;
    s.timeStamp = 15625;
    // The range 100 to 200 matters to LinesKeepTheirRawPositionsAsMasses: with a constant of 4 the
    // reader's position range becomes 400 to 800.
    s.low = 100.0f;
    s.high = 200.0f;
    s.blocks.linePayload = std::move(lines);
    s.blocks.profilePayload = std::move(profile);
    return s;
}

// Packs floats one behind the other in the form the summary fields precursorBytes and codeBytes
// take.
std::vector<uint8_t> Floats(const std::vector<float>& values) {
    ByteBuilder out;
    for (float value : values) out.F32(value);
    return out.Take();
}

// Both indices are inclusive, so 100 and 109 describe ten points. Nothing checks that the words
// fit the range, because several tests need profiles whose words and range disagree.
KloProfilePayloadDescription Profile(int32_t first, int32_t last, std::vector<int32_t> words,
                                     bool zeroSuppressed = false) {
    KloProfilePayloadDescription p;
    p.first = first;
    p.last = last;
    p.words = std::move(words);
    p.zeroSuppressed = zeroSuppressed;
    return p;
}

// The pairs are position and intensity. The items land in the item area, which the payload places
// between its head and its lines, as the image in BuilderPayloadsMatchHandWrittenImages shows.
KloLinePayloadDescription Lines(std::vector<std::pair<float, float>> lines,
                                std::vector<std::vector<uint8_t>> items = {}) {
    KloLinePayloadDescription l;
    l.lines = std::move(lines);
    l.items = std::move(items);
    return l;
}

// Gives an independent reference for profile masses: index k becomes (first + k) / pointsPerMass,
// so Trap(100.0, 10.0) maps index 4 to 10.4.
std::shared_ptr<qorv::calibration::ICalibrationTransformator> Trap(double first, double pointsPerMass) {
    return QORV::OMRA::GetCompatibilityTransformatorSerializationFactory()->createTransformatorTrap(
        first, pointsPerMass);
}

// Fixture that writes described analyses to a temporary folder and reads them back through the
// real opener. Tests work either on the public spectrum with its parts or, through ImplOf,
// directly on the implementation, whose load states and columns the parts do not show.
class KloReadSpectrum : public ::testing::Test {
protected:
    // Runs before each test, so the registration is repeated when several tests share one process.
    void SetUp() override { QORV::OMRA::RegisterKloOpener(); }

    // The counter gives each analysis its own folder (run0.d, run1.d and so on), so a test that
    // writes several does not overwrite one that is still open.
    fs::path Write(const KloAnalysisDescription& d) {
        const fs::path folder = m_temp.Path() / ("run" + std::to_string(m_count++) + ".d");
        WriteKloAnalysis(BuildKloAnalysis(d), folder);
        return folder;
    }

    Analysis Open(const KloAnalysisDescription& d) { return OpenKloAnalysis(Write(d).string()); }

    /// An analysis of the one spectrum `s`.
    Analysis OpenOne(const KloSpectrumDescription& s, uint32_t layout = kKloLayout5) {
        // The spectrum ends up at list position 0. Error texts are expected to call it "spectrum
        // 1" whatever its stored number is: tests that store 3 or 8 still look for 1.
        KloAnalysisDescription d;
        d.layout = layout;
        d.spectra = {s};
        return Open(d);
    }

    // The status that GetSpectra returns is dropped here; SpectraAreCreatedWithoutReading checks
    // it.
    static std::vector<Spectrum> Spectra(const Analysis& analysis) {
        std::vector<Spectrum> spectra;
        analysis->GetSpectra(spectra);
        return spectra;
    }

    /// An implementation over list position `position` of the analysis, with `kinds`.
    static Impl ImplOf(const Analysis& analysis, int32_t position, ParameterKindMap kinds = {}) {
        // The implementation needs the container and the spectrum list, which the general
        // interface does not offer, so the analysis must be a KLO one. Callers often pass a
        // temporary analysis, so the implementation has to work from these two after the analysis
        // handle is gone.
        const auto reader = std::dynamic_pointer_cast<const CKloReadAnalysis>(analysis);
        // The kinds go into a map of their own, apart from the analysis's KindMap. A test can thus
        // choose which parameter ids are known without storing definitions in the file.
        auto impl = std::make_shared<const CKloReadSpectrumImpl>(
            reader->Container(), reader->SpectrumList(), position, std::make_shared<ParameterKindMap>(kinds),
            nullptr, false);
        // Can only happen after construction, since the shared pointer handed over does not exist
        // before make_shared returns.
        std::const_pointer_cast<CKloReadSpectrumImpl>(impl)->SetSelfReference(impl);
        return impl;
    }

    TempFolder m_temp;
    // Number of the next run folder; it advances with each Write.
    int m_count = 0;
};

// Pins the builder to byte images written out by hand. The other tests feed builder output to the
// reader, so without this check a layout mistake shared by builder and reader would cancel out
// unnoticed.
TEST_F(KloReadSpectrum, BuilderPayloadsMatchHandWrittenImages) {
    KloLinePayloadDescription lines = Lines({{150.5f, 20.0f}}, {KloPrecursorFixedItem(500.5f, 0, 0, 0)});
    lines.constant = 2.0f;
    // The first word is the item's length with its own head: four 16-bit words and four floats
    // make 8 + 16 = 24 bytes. The second word is the item id 10, and 0xBFA0 marks the fixed form
    // with four values.
    const std::vector<uint8_t> item =
        ByteBuilder().U16(24).U16(10).U16(0).U16(0xBFA0).F32(500.5f).F32(0).F32(0).F32(0).Take();
    // The head adds up to 72 bytes: 8 + 4 + 20 + 4 + 20 + 4 + 8 + 4. The item area therefore
    // starts at 72, and with its 24 bytes the first line lies at 96. The constant is the last
    // float of the head, at byte 68.
    const std::vector<uint8_t> lineImage = ByteBuilder()
                                               .Fill(8)
                                               .U32(72)  // item area offset
                                               .Fill(20)
                                               .U32(24)  // item area length
                                               .Fill(20)
                                               .I32(1)  // lines
                                               .Fill(8)
                                               .F32(2.0f)
                                               .Bytes(item)
                                               .F32(150.5f)
                                               .F32(20.0f)
                                               .Take();
    // Compared as hex text so that a mismatch prints both images in readable form.
    EXPECT_EQ(ToHex(KloLinePayload(lines)), ToHex(lineImage));

    // The negative word is a jump, not an intensity. It is stored like the other words and gets
    // its meaning only from the zero-suppressed flag.
    KloProfilePayloadDescription profile = Profile(100, 109, {5, -104, 7}, true);
    profile.extension = {0xAA, 0xBB, 0xCC, 0xDD};
    // The head takes 96 bytes, with the extension length at byte 48, the constant at 72 and the
    // first and last index at 80 and 84. Four extension bytes and three words follow, which gives
    // the 112 in the length word.
    const std::vector<uint8_t> profileImage = ByteBuilder()
                                                  .U32(112)  // payload length
                                                  .U32(0x80030001)
                                                  .Fill(40)
                                                  .U32(4)  // extension length
                                                  .Fill(20)
                                                  .I32(10)  // points per m/z
                                                  .Fill(4)
                                                  .I32(100)
                                                  .I32(109)
                                                  .Fill(8)
                                                  .Hex("AA BB CC DD")
                                                  .I32(5)
                                                  .I32(-104)
                                                  .I32(7)
                                                  .Take();
    EXPECT_EQ(ToHex(KloProfilePayload(profile)), ToHex(profileImage));
}

// In a zero-suppressed profile a positive word is stored at the current point and moves on by one,
// while a negative word -n moves to point n. Points that no word reaches stay 0, yet they still
// get a mass, so both columns have the length of the grid and not of the word list.
TEST_F(KloReadSpectrum, ZeroSuppressedProfilesFillTheGridWithMassesForEveryPoint) {
    struct Case {
        const char* name;
        std::vector<int32_t> words;
        std::vector<double> intensities;
    };
    // Over points 100 to 109, {5, -104, 7} puts 5 at 100, jumps to 104 and puts 7 there. In {1, 2,
    // 3, -101, 9} the jump goes back and 9 replaces the 2 at point 101. Jumping to 110, one past
    // the end, is allowed as long as no word follows.
    const std::vector<Case> cases = {
        {"jump", {5, -104, 7}, {5, 0, 0, 0, 7, 0, 0, 0, 0, 0}},
        {"all positive", {1, 2, 3}, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0}},
        {"backward jump fills nothing", {1, 2, 3, -101}, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0}},
        {"backward jump then a word", {1, 2, 3, -101, 9}, {1, 9, 3, 0, 0, 0, 0, 0, 0, 0}},
        {"jump to one past the last point", {-110}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"every point", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    const auto reference = Trap(100.0, 10.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KloProfilePayloadDescription profile = Profile(100, 109, c.words, true);
        // Eight extension bytes lie between the head and the words. A reader that did not skip
        // them would take them for the first two words and shift the result.
        profile.extension = {1, 2, 3, 4, 5, 6, 7, 8};
        const Analysis analysis = OpenOne(SpectrumWith(3, std::nullopt, KloProfilePayload(profile)));
        // The spectrum is a temporary that dies at the end of this statement, so the part has to
        // keep its data alive on its own.
        const auto raw = Spectra(analysis).at(0)->GetRawData();
        ASSERT_NE(raw, nullptr);
        std::vector<double> intensities;
        std::vector<double> masses;
        raw->GetIntensities(intensities);
        raw->GetMasses(masses);
        EXPECT_EQ(intensities, c.intensities);
        // Ten masses are expected even where three words were stored, and the loop below indexes
        // up to 9, hence the fatal assertion.
        ASSERT_EQ(masses.size(), 10u);
        for (int k = 0; k < 10; ++k) {
            // The mass is the point index divided by the constant of 10 points per m/z, so k = 4
            // means point 104 and mass 10.4.
            EXPECT_DOUBLE_EQ(masses[k], (100.0 + k) / 10.0) << k;
            // The range conversion gives the scalar form's values.
            EXPECT_EQ(masses[k], reference->IndexToMass(k)) << k;
        }
    }
}

// The counterpart of the previous test: a word that would write or jump outside the grid makes the
// whole load fail with code 100 instead of giving a partly filled profile.
TEST_F(KloReadSpectrum, ZeroSuppressedWordsLeavingTheGridFailTheLoad) {
    struct Case {
        const char* name;
        std::vector<int32_t> words;
    };
    // For points 100 to 109 the valid jump targets are 100 to 110. -99 and -111 miss that range by
    // one on either side. -2^31 needs its own case because its negation does not fit into 32 bits.
    // The last two cases write at point 110, once by counting up to it and once by jumping there.
    const std::vector<Case> cases = {
        {"-2^31", {1, std::numeric_limits<int32_t>::min()}},
        {"target below the first point", {1, -99}},
        {"target beyond one past the last point", {-111}},
        {"a word behind the last point", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"a word after jumping past the last point", {-110, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Analysis analysis =
            OpenOne(SpectrumWith(3, std::nullopt, KloProfilePayload(Profile(100, 109, c.words, true))));
        // One spectrum object is kept for both requests, so the second one shows what the first
        // failure left behind.
        const Spectrum spectrum = Spectra(analysis).at(0);
        const Outcome first = OutcomeOf([&] { spectrum->GetRawData(); });
        EXPECT_EQ(first.code, 100);
        // The stored number is 3, but the text is expected to name spectrum 1, the place in the
        // list counted from one.
        EXPECT_TRUE(first.Names("profile-data block of spectrum 1")) << first.message;
        // The state stayed 0: the next request reads and fails again.
        EXPECT_EQ(OutcomeOf([&] { spectrum->GetRawData(); }).code, 100);
    }
}

// Plain profiles store one word for each point, and the count is last - first + 1. The blocks walk
// through a count of one, a count of zero, an index range that does not start at 0, and counts
// that are refused.
TEST_F(KloReadSpectrum, PlainProfilesAndTheirPointCounts) {
    // One point at index 0.
    {
        const Analysis analysis =
            OpenOne(SpectrumWith(1, std::nullopt, KloProfilePayload(Profile(0, 0, {42}))));
        const auto raw = Spectra(analysis).at(0)->GetRawData();
        ASSERT_NE(raw, nullptr);
        std::vector<double> values;
        raw->GetIntensities(values);
        // Index 0 divided by the constant gives mass 0.0, so a point at m/z zero is delivered like
        // the others.
        EXPECT_EQ(values, std::vector<double>{42.0});
        raw->GetMasses(values);
        EXPECT_EQ(values, std::vector<double>{0.0});
    }
    // The last index one below the first: no points, but the profile is loaded.
    {
        // 4 - 5 + 1 is 0: an empty profile and not a damaged one.
        const Analysis analysis =
            OpenOne(SpectrumWith(1, std::nullopt, KloProfilePayload(Profile(5, 4, {}))));
        const Impl impl = ImplOf(analysis, 0);
        impl->LoadSpectrumData(true);
        // State 2 means loaded, as opposed to 0 for not read yet. Without that difference an empty
        // profile would look like one still to be read.
        EXPECT_EQ(impl->ProfileState(), 2);
        EXPECT_TRUE(impl->ProfileMasses().empty());
        EXPECT_TRUE(impl->ProfileIntensities().empty());
        // A stored block without points still gives a part; a null part is the answer for a
        // spectrum that has no profile block.
        EXPECT_NE(Spectra(analysis).at(0)->GetRawData(), nullptr);
    }
    // Indices start at the first point index.
    {
        // The indices are the stored ones, 250 to 252, and do not restart at 0.
        const Analysis analysis =
            OpenOne(SpectrumWith(1, std::nullopt, KloProfilePayload(Profile(250, 252, {7, 8, 9}))));
        std::vector<double> indices;
        Spectra(analysis).at(0)->GetRawData()->GetIndices(indices);
        EXPECT_EQ(indices, (std::vector<double>{250.0, 251.0, 252.0}));
    }
    // Counts that cannot be stored fail before anything is stored, and the next request tries
    // again.
    struct Case {
        const char* name;
        KloProfilePayloadDescription profile;
    };
    // The counts are -1, 0x20000000, 2^32 and 16 Mi + 1. The third would wrap to 0 in 32-bit
    // arithmetic and pass for an empty profile, so the count has to be formed in a wider type. The
    // last limit applies to zero-suppressed data, where a single word can stand for a huge grid
    // and the payload size says nothing about the memory needed.
    const std::vector<Case> cases = {
        {"last two below first", Profile(5, 3, {})},
        {"above 0x1FFFFFFF", Profile(0, 0x1FFFFFFF, {})},
        {"widest int range",
         Profile(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), {})},
        {"zero-suppressed above 16 Mi points", Profile(0, 16 * 1024 * 1024, {1}, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Analysis analysis = OpenOne(SpectrumWith(1, std::nullopt, KloProfilePayload(c.profile)));
        const Impl impl = ImplOf(analysis, 0);
        // A refused count surfaces as std::length_error and not as code 100, which stands for a
        // payload that does not hold what its head promises.
        EXPECT_TRUE(OutcomeOf([&] { impl->LoadSpectrumData(true); }).lengthError);
        EXPECT_EQ(impl->ProfileState(), 0);
        EXPECT_TRUE(impl->ProfileIntensities().empty());
        // The same exception has to come through the public spectrum unchanged.
        EXPECT_TRUE(OutcomeOf([&] { Spectra(analysis).at(0)->GetRawData(); }).lengthError);
    }
}

// Masses are the index divided by the constant, so a constant of 0 leaves no usable calibration.
// The request fails with code 66 although the words themselves can be read.
TEST_F(KloReadSpectrum, ProfileConstantZeroIsNoCalibration) {
    KloProfilePayloadDescription profile = Profile(0, 2, {1, 2, 3});
    profile.constant = 0;
    const Analysis analysis = OpenOne(SpectrumWith(1, std::nullopt, KloProfilePayload(profile)));
    EXPECT_EQ(OutcomeOf([&] { Spectra(analysis).at(0)->GetRawData(); }).code, 66);
}

// Line positions are already m/z values and pass through unchanged. The constant serves the
// transformator, which turns m/z into fractional indices.
TEST_F(KloReadSpectrum, LinesKeepTheirRawPositionsAsMasses) {
    KloLinePayloadDescription lines = Lines({{150.25f, 20.0f}, {175.5f, 5.0f}, {190.0f, 11.0f}});
    // Differs from 1 on purpose: if the reader scaled the positions by the constant, 150.25 would
    // come back as another value.
    lines.constant = 4.0f;
    const Analysis analysis = OpenOne(SpectrumWith(1, KloLinePayload(lines)));
    const Spectrum spectrum = Spectra(analysis).at(0);
    const auto reduced = spectrum->GetReducedData();
    ASSERT_NE(reduced, nullptr);
    std::vector<double> values;
    reduced->GetMasses(values);
    EXPECT_EQ(values, (std::vector<double>{150.25, 175.5, 190.0}));
    reduced->GetIntensities(values);
    EXPECT_EQ(values, (std::vector<double>{20.0, 5.0, 11.0}));
    // Lines have no point indices. The vector still holds the intensities from the call above, so
    // finding it empty shows that the call clears it.
    reduced->GetIndices(values);
    EXPECT_TRUE(values.empty());
    double low = -1.0;
    double high = -1.0;
    // The two values are the lowest and the highest intensity of the lines, 5 and 20, and not a
    // range of m/z.
    reduced->GetMassRange(low, high);
    EXPECT_EQ(low, 5.0);
    EXPECT_EQ(high, 20.0);
    // The summary's mass range (100, 200) as fractional indices: m/z times the constant.
    EXPECT_EQ(reduced->GetPositionRange(low, high), 0);
    // 100 times 4 and 200 times 4. The range comes from the summary's low and high, not from the
    // outermost lines at 150.25 and 190.
    EXPECT_DOUBLE_EQ(low, 400.0);
    EXPECT_DOUBLE_EQ(high, 800.0);

    // The transformator is the lines' own, shared, not a copy.
    READ::CalibrationTransformatorPtr first;
    READ::CalibrationTransformatorPtr second;
    EXPECT_EQ(spectrum->GetParameter()->GetCalibrationTransformator(first), 2);
    EXPECT_EQ(spectrum->GetParameter()->GetCalibrationTransformator(second), 2);
    // Compares the pointers, so two equal but separate transformators would not pass.
    EXPECT_EQ(first, second);
    // 150 times the constant 4 gives index 600.
    EXPECT_DOUBLE_EQ(first->MassToDIndex(150.0), 600.0);
}

// Zero lines is a valid, loaded result with a transformator of its own. A negative count is
// refused with std::length_error and leaves the state at 0, so a later request tries again.
TEST_F(KloReadSpectrum, LineCountsZeroAndNegative) {
    KloLinePayloadDescription none = Lines({});
    // The analysis is a temporary and is released before the load, which the implementation has to
    // survive.
    const Impl empty = ImplOf(OpenOne(SpectrumWith(1, KloLinePayload(none))), 0);
    empty->LoadSpectrumData(false);
    EXPECT_EQ(empty->LineState(), 2);
    EXPECT_TRUE(empty->LineMasses().empty());
    READ::CalibrationTransformatorPtr transformator;
    EXPECT_EQ(empty->GetCalibrationTransformator(transformator), 2);

    KloLinePayloadDescription negative = Lines({{1.0f, 2.0f}});
    // Replaces the count in the head while one real line stays in the payload, so the failure
    // comes from the count and not from the payload's length.
    negative.count = -1;
    const Impl failed = ImplOf(OpenOne(SpectrumWith(1, KloLinePayload(negative))), 0);
    EXPECT_TRUE(OutcomeOf([&] { failed->LoadSpectrumData(false); }).lengthError);
    EXPECT_EQ(failed->LineState(), 0);
    EXPECT_TRUE(failed->LineMasses().empty());
    // The transformator built before the count was checked stays.
    transformator.reset();
    // The pointer was reset just before, so finding it set afterwards proves that this
    // implementation supplied it and not the earlier one.
    EXPECT_EQ(failed->GetCalibrationTransformator(transformator), 2);
    EXPECT_NE(transformator, nullptr);
}

// Precursor masses have two sources. When the summary has no list, as in layout 2, item 10 of the
// line block is decoded; from layout 3 on the summary's list decides and the line block stays
// unread.
TEST_F(KloReadSpectrum, PrecursorsFromItem10OrFromTheSummary) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> items;
        std::vector<double> masses;
    };
    // The fixed form ends at its first 0.0, so {500.5, 0, 700, 0} gives 500.5 alone and a leading
    // 0.0 gives nothing. The list form has a count and keeps zeros inside it. A count of zero or
    // below means no masses and not a failure, and an unknown form word such as 0xBFA2 is passed
    // over in the same way.
    const std::vector<Case> cases = {
        {"fixed form stops at 0.0", {KloPrecursorFixedItem(500.5f, 0.0f, 700.0f, 0.0f)}, {500.5}},
        {"fixed form with four values",
         {KloPrecursorFixedItem(1.5f, 2.5f, 3.5f, 4.5f)},
         {1.5, 2.5, 3.5, 4.5}},
        {"fixed form starting with 0.0", {KloPrecursorFixedItem(0.0f, 600.0f, 0.0f, 0.0f)}, {}},
        {"list form", {KloPrecursorListItem({300.25f, 400.5f, 0.0f})}, {300.25, 400.5, 0.0}},
        {"list form with count 0", {KloPrecursorListItem({}, 0)}, {}},
        {"list form with a negative count", {KloPrecursorListItem({}, -3)}, {}},
        {"another form", {KloItem(10, ByteBuilder().U16(0).U16(0xBFA2).F32(9.0f).Fill(12).Take())}, {}},
        {"behind another item",
         {KloValuesItem({{11, KloFloatBits(2.0f)}}), KloPrecursorListItem({8.0f})},
         {8.0}},
        {"no item 10", {KloValuesItem({})}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Layout 2 does not store a precursor list in the summary.
        const Analysis analysis = OpenOne(SpectrumWith(4, KloLinePayload(Lines({}, c.items))), kKloLayout2);
        // Starts with a value that no case expects, so a list that should come back empty has to
        // be cleared by the call.
        std::vector<double> masses = {-1.0};
        // The status is 2 when there are masses and 0 when there are none.
        EXPECT_EQ(Spectra(analysis).at(0)->GetParameter()->GetPrecursorMasses(masses),
                  c.masses.empty() ? 0 : 2);
        EXPECT_EQ(masses, c.masses);
    }

    // From layout 3 on the summary's list is taken, even an empty one, without reading the lines.
    for (const std::vector<float>& stored : {std::vector<float>{}, std::vector<float>{612.5f}}) {
        // Three bytes cannot hold the 72-byte line head, so an attempt to read the lines would
        // throw and fail the test.
        KloSpectrumDescription s = SpectrumWith(4, std::vector<uint8_t>{1, 2, 3});  // unreadable lines
        s.precursorBytes = Floats(stored);
        const Analysis analysis = OpenOne(s, kKloLayout3);
        const Impl impl = ImplOf(analysis, 0);
        std::vector<double> masses = {-1.0};
        EXPECT_EQ(impl->GetDoubleList(masses), stored.empty() ? 0 : 2);
        EXPECT_EQ(masses, std::vector<double>(stored.begin(), stored.end()));
        // State 0 confirms that the line block was not touched, even for the empty summary list.
        EXPECT_EQ(impl->LineState(), 0);
    }
}

// The third float of the codes gives the polarity and the fourth the scan mode; the first two have
// no influence here. 255 is the answer for a code that is absent or not accepted.
TEST_F(KloReadSpectrum, PolarityAndScanModeCodesFromTheSummary) {
    struct Case {
        std::vector<float> codes;
        int32_t polarity;
        int32_t scanMode;
    };
    // The first case ends before the third float, so both codes are absent. Polarity 0.7 gives 0
    // and 1.5 gives 1, while scan mode 2.6 gives 3, so one conversion cannot be assumed for both.
    // 2.0 is no polarity and 4.0 no scan mode. NaN and 3e9 have no int32 value and must be caught
    // before a cast, whose result would be undefined.
    const std::vector<Case> cases = {
        {{9.0f, 9.0f}, 255, 255},
        {{0.0f, 0.0f, 1.0f}, 1, 255},
        {{0.0f, 0.0f, 0.7f}, 0, 255},
        {{0.0f, 0.0f, -0.5f, 2.6f}, 0, 3},
        {{0.0f, 0.0f, 2.0f, 4.0f}, 255, 255},
        {{0.0f, 0.0f, 1.5f, 0.2f}, 1, 0},
        {{0.0f, 0.0f, std::nanf(""), -1.6f}, 255, 255},
        {{0.0f, 0.0f, 3e9f, 3e9f}, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.codes));
        KloSpectrumDescription s = SpectrumWith(1, std::nullopt);
        s.codeBytes = Floats(c.codes);
        const auto parameter = Spectra(OpenOne(s)).at(0)->GetParameter();
        int32_t polarity = -1;
        int32_t scanMode = -1;
        // Both getters write 255 into the output even when they return 0, so a caller has to look
        // at the status to tell an unknown code from a real one.
        EXPECT_EQ(parameter->GetPolarity(polarity), c.polarity == 255 ? 0 : 2);
        EXPECT_EQ(parameter->GetScanMode(scanMode), c.scanMode == 255 ? 0 : 2);
        EXPECT_EQ(polarity, c.polarity);
        EXPECT_EQ(scanMode, c.scanMode);
    }
}

// Pins answers that do not depend on the stored peaks, together with what happens to the output
// argument: some calls overwrite it, some clear it and some leave it alone. The start values are
// chosen so that these three can be told apart.
TEST_F(KloReadSpectrum, FixedAnswersOfTheParts) {
    KloSpectrumDescription s =
        SpectrumWith(1, KloLinePayload(Lines({{10.0f, 1.0f}})), KloProfilePayload(Profile(0, 1, {3, 4})));
    // With zero ticks the time stamp is reported as not present: status 0 and a value of 0.0.
    s.ticks = 0;
    const Spectrum spectrum = Spectra(OpenOne(s)).at(0);
    int32_t index = -7;
    // The answer is the return value; the argument keeps its -7.
    EXPECT_EQ(spectrum->GetIndex(index), 1);
    EXPECT_EQ(index, -7);

    const auto parameter = spectrum->GetParameter();
    double seconds = -1.0;
    EXPECT_EQ(parameter->GetTimeStamp(seconds), 0);
    EXPECT_EQ(seconds, 0.0);
    int32_t code = 0;
    EXPECT_EQ(parameter->GetAcquisitionMode(code), 0);
    EXPECT_EQ(code, 255);
    QORV::OMRA::SpectrumTypeKey key;
    EXPECT_EQ(parameter->GetSpectrumKey(key), 0);
    EXPECT_EQ(key, QORV::OMRA::SpectrumTypeKey(255, 255, 255, -1));
    EXPECT_EQ(parameter->QueryCondition(1), 0);
    EXPECT_EQ(parameter->QueryIndexedValue1(1, 2), 0);
    EXPECT_EQ(parameter->QueryIndexedValue2(1, 2), 0);
    EXPECT_EQ(parameter->QueryIndexedValue3(1, 2), 0);
    std::vector<std::pair<int32_t, std::string>> texts = {{1, "kept"}};
    // The text overload leaves the caller's vector alone, unlike the double overload, which
    // empties it when there are no values.
    EXPECT_EQ(parameter->GetParameterValues(texts), 0);
    EXPECT_EQ(texts.size(), 1u);

    const auto raw = spectrum->GetRawData();
    EXPECT_EQ(raw->GetDataType(), QORV::OMRA::DataElementType::Int32);
    uint32_t count = 99;
    // Status 0 goes with an untouched count, so a caller must not use the count without checking
    // the status.
    EXPECT_EQ(raw->GetRawCount(count), 0);
    EXPECT_EQ(count, 99u);
    std::vector<uint32_t> unsignedValues = {1};
    // The part delivers no unsigned intensities although the data type is Int32; it empties the
    // vector and does not convert.
    raw->GetIntensities(unsignedValues);
    EXPECT_TRUE(unsignedValues.empty());
    double low = 0.0;
    double high = 0.0;
    // As for lines, the range covers the intensities, here 3 and 4.
    raw->GetMassRange(low, high);
    EXPECT_EQ(low, 3.0);
    EXPECT_EQ(high, 4.0);

    const auto reduced = spectrum->GetReducedData();
    EXPECT_EQ(reduced->GetDataType(), QORV::OMRA::DataElementType::Int32);
    EXPECT_EQ(reduced->GetLineCode(code), 0);
    EXPECT_EQ(code, 255);
    // Refilled before the following calls, because an emptied vector would hide whether the next
    // call clears it too.
    std::vector<double> column = {1.0};
    EXPECT_EQ(reduced->GetPeakWidths(column), 0);
    EXPECT_TRUE(column.empty());
    column = {1.0};
    EXPECT_EQ(reduced->GetPeakValues3(column), 0);
    EXPECT_TRUE(column.empty());
    column = {1.0};
    EXPECT_EQ(reduced->GetPeakValues4(column), 0);
    column = {1.0};
    EXPECT_EQ(reduced->GetPeakValues5(column), 0);
    EXPECT_TRUE(column.empty());
}

// Intensities are stored as floats. The float overload passes them on as they are, NaN included,
// and the integer overload has to bring them into the int32 range itself, since casting a float
// beyond that range is undefined in C++.
TEST_F(KloReadSpectrum, IntensitiesAsFloatAndSaturatingInt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Spectrum spectrum =
        Spectra(OpenOne(SpectrumWith(
                    1, KloLinePayload(
                           Lines({{1.0f, 3e9f}, {2.0f, -2.9f}, {3.0f, nan}, {4.0f, -3e9f}, {5.0f, 7.75f}})))))
            .at(0);
    const auto reduced = spectrum->GetReducedData();
    std::vector<int32_t> ints;
    reduced->GetIntensities(ints);
    // 3e9 and -3e9 stop at the int32 limits, NaN becomes 0, and fractions are cut towards zero:
    // -2.9 gives -2 and 7.75 gives 7.
    EXPECT_EQ(ints, (std::vector<int32_t>{2147483647, -2, 0, std::numeric_limits<int32_t>::min(), 7}));
    std::vector<float> floats;
    reduced->GetIntensities(floats);
    ASSERT_EQ(floats.size(), 5u);
    EXPECT_EQ(floats[0], 3e9f);
    EXPECT_TRUE(std::isnan(floats[2]));
    EXPECT_EQ(floats[4], 7.75f);
}

// A stored value is a bare 32-bit word next to an id. The kind map decides whether the word is
// read as a float or as an integer, and which of the two result lists it joins.
TEST_F(KloReadSpectrum, ParameterValuesSplitByTheKindMap) {
    // Id 11 occurs twice to show that repeated ids stay in stored order and are not merged. Id 99
    // has no kind and drops out of both lists. The precursor item in front checks that the search
    // goes past items of another id.
    const std::vector<uint8_t> lines = KloLinePayload(Lines(
        {}, {KloPrecursorListItem({1.0f}),
             KloValuesItem({{11, KloFloatBits(35.5f)}, {12, 7u}, {99, 1u}, {11, KloFloatBits(-1.0f)}})}));
    const Analysis analysis = OpenOne(SpectrumWith(1, lines));
    const Impl impl =
        ImplOf(analysis, 0, {{11, QORV::OMRA::KLO::kDoubleParameter}, {12, QORV::OMRA::KLO::kIntParameter}});
    CKloReadSpectrumImpl::DoubleValues doubles;
    CKloReadSpectrumImpl::IntValues ints;
    EXPECT_EQ(impl->GetParameterValues(doubles), 2);
    EXPECT_EQ(impl->GetParameterValues(ints), 2);
    EXPECT_EQ(doubles, (CKloReadSpectrumImpl::DoubleValues{{11, 35.5}, {11, -1.0}}));
    EXPECT_EQ(ints, (CKloReadSpectrumImpl::IntValues{{12, 7}}));

    // Without kinds nothing is kept; without line data there are no values.
    const Impl unknown = ImplOf(analysis, 0);
    // The vector still holds the two values from before, so this also checks that a call without a
    // result clears it.
    EXPECT_EQ(unknown->GetParameterValues(doubles), 0);
    EXPECT_TRUE(doubles.empty());
    const Impl noLines =
        ImplOf(OpenOne(SpectrumWith(1, std::nullopt)), 0, {{11, QORV::OMRA::KLO::kDoubleParameter}});
    EXPECT_EQ(noLines->GetParameterValues(doubles), 0);
    // Asking for values triggered the load, which found no line block. That has its own state,
    // different from both unread and loaded, and there is no transformator in this case.
    EXPECT_EQ(noLines->LineState(), QORV::OMRA::KLO::kNeverStored);
    READ::CalibrationTransformatorPtr transformator;
    EXPECT_EQ(noLines->GetCalibrationTransformator(transformator), 0);
}

// The same split as in the test above, with the kinds now taken from the definitions stored in the
// analysis and the public parameter part in place of the implementation.
TEST_F(KloReadSpectrum, SpectraSplitValuesByTheAnalysisDefinitions) {
    KloAnalysisDescription d;
    KloVarTabEntryRecord energy;
    energy.id = 21;
    energy.kind = 1;  // double
    energy.text0 = "Collision Energy";
    KloVarTabEntryRecord charge;
    charge.id = 22;
    charge.kind = 2;  // int
    charge.text0 = "Charge";
    d.varTab.entries = {energy, charge};
    d.spectra = {SpectrumWith(
        1, KloLinePayload(Lines({}, {KloValuesItem({{21, KloFloatBits(27.5f)}, {22, 3u}, {23, 9u}})})))};
    const auto reader = std::dynamic_pointer_cast<const CKloReadAnalysis>(Open(d));
    // Opening leaves the map empty. It is filled by the time the spectra are listed and a
    // parameter part is taken, so code that reads the map right after opening sees no kinds.
    EXPECT_TRUE(reader->KindMap()->empty());
    const auto parameter = Spectra(reader).at(0)->GetParameter();
    EXPECT_EQ(reader->KindMap()->size(), 2u);
    CKloReadSpectrumImpl::DoubleValues doubles;
    CKloReadSpectrumImpl::IntValues ints;
    EXPECT_EQ(parameter->GetParameterValues(doubles), 2);
    EXPECT_EQ(parameter->GetParameterValues(ints), 2);
    // Id 23 has a value but no definition, so it appears in neither list.
    EXPECT_EQ(doubles, (CKloReadSpectrumImpl::DoubleValues{{21, 27.5}}));
    EXPECT_EQ(ints, (CKloReadSpectrumImpl::IntValues{{22, 3}}));
}

// Old and newer block forms, with and without compression, have to give the same values. The 1000
// equal points offer compression something to shrink.
TEST_F(KloReadSpectrum, OldAndCompressedBlocksReadTheSame) {
    for (bool oldBlocks : {false, true}) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(std::to_string(oldBlocks) + std::to_string(compress));
            KloSpectrumDescription s =
                SpectrumWith(6, KloLinePayload(Lines({{120.0f, 3.0f}})),
                             KloProfilePayload(Profile(10, 1009, std::vector<int32_t>(1000, 5))));
            s.blocks.oldBlocks = oldBlocks;
            s.blocks.compress = compress;
            KloAnalysisDescription d;
            // A spectrum without blocks comes first, so the second one gets its data only if
            // blocks are matched to their own spectrum and not taken in file order.
            d.spectra = {SpectrumWith(2, std::nullopt), s};
            const std::vector<Spectrum> spectra = Spectra(Open(d));
            ASSERT_EQ(spectra.size(), 2u);
            // A block that was not stored gives a null part and no exception.
            EXPECT_EQ(spectra[0]->GetRawData(), nullptr);
            EXPECT_EQ(spectra[0]->GetReducedData(), nullptr);
            std::vector<double> values;
            spectra[1]->GetRawData()->GetIntensities(values);
            EXPECT_EQ(values, std::vector<double>(1000, 5.0));
            spectra[1]->GetReducedData()->GetMasses(values);
            EXPECT_EQ(values, std::vector<double>{120.0});
        }
    }
}

// The loaded data live as long as some part of the spectrum is held. The file is changed between
// requests, so the intensity that comes back tells whether the block was read again: 1111 from
// memory, 2222 from the file.
TEST_F(KloReadSpectrum, PartsKeepTheirDataAndReleasedPartsReadAgain) {
    KloAnalysisDescription d;
    d.spectra = {SpectrumWith(1, KloLinePayload(Lines({{100.0f, 1111.0f}})))};
    const fs::path folder = Write(d);
    Analysis analysis = OpenKloAnalysis(folder.string());
    const Spectrum spectrum = Spectra(analysis).at(0);
    analysis.reset();  // the spectrum holds what it needs

    // Loads the lines and holds them; the expectation of 1111 below depends on this part staying
    // alive.
    auto reduced = spectrum->GetReducedData();
    // The same analysis with another intensity, written over the file in place: same layout.
    d.spectra[0].blocks.linePayload = KloLinePayload(Lines({{100.0f, 2222.0f}}));
    const TarnexImage changed = BuildKloAnalysis(d);
    {
        // Opening for reading and writing without truncation changes the bytes inside the existing
        // file, so a reader that has it open meets the new content.
        std::fstream file(folder / "analysis.klo", std::ios::in | std::ios::out | std::ios::binary);
        file.write(reinterpret_cast<const char*>(changed.bytes.data()),
                   static_cast<std::streamsize>(changed.bytes.size()));
    }
    std::vector<double> values;
    // A part held keeps the loaded data; so does a part asked for while another is held.
    spectrum->GetReducedData()->GetIntensities(values);
    EXPECT_EQ(values, std::vector<double>{1111.0});
    // The unnamed part from the previous request is already gone, so this releases the last
    // holder.
    reduced.reset();
    // Every part released: the block is read again.
    spectrum->GetReducedData()->GetIntensities(values);
    EXPECT_EQ(values, std::vector<double>{2222.0});
}

// Listing spectra and taking their parameter part must not touch the data blocks. One-byte
// payloads make this visible, because reading them fails with code 100.
TEST_F(KloReadSpectrum, SpectraAreCreatedWithoutReading) {
    KloAnalysisDescription d;
    d.spectra = {SpectrumWith(1, std::vector<uint8_t>{1}, std::vector<uint8_t>{2}),
                 SpectrumWith(2, KloLinePayload(Lines({{5.0f, 6.0f}})))};
    const Analysis analysis = Open(d);
    // Starts with a null entry, and the size of 2 below shows that GetSpectra replaces the
    // contents instead of appending.
    std::vector<Spectrum> spectra = {nullptr};
    EXPECT_EQ(analysis->GetSpectra(spectra), 256);
    ASSERT_EQ(spectra.size(), 2u);
    // Damaged blocks fail only when asked for, and only their own parts.
    EXPECT_NE(spectra[0]->GetParameter(), nullptr);
    EXPECT_EQ(OutcomeOf([&] { spectra[0]->GetReducedData(); }).code, 100);
    EXPECT_EQ(OutcomeOf([&] { spectra[0]->GetRawData(); }).code, 100);
    EXPECT_NE(spectra[1]->GetReducedData(), nullptr);
}

// Checks when an unusable argument is noticed. A missing list is refused with code 136 by the
// implementation's constructor, and a position outside the list gives code 32 once a value is
// asked for.
TEST_F(KloReadSpectrum, EmptyListAndPositionsOutsideTheListAreRefused) {
    const Outcome outcome =
        OutcomeOf([] { CKloReadSpectrumImpl impl(nullptr, nullptr, 0, nullptr, nullptr, false); });
    EXPECT_EQ(outcome.code, 136);
    // The outer spectrum can be built from nulls without an error. The refusal comes with the
    // first request for a part.
    const Spectrum spectrum = std::make_shared<CKloReadSpectrum>(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(OutcomeOf([&] { spectrum->GetParameter(); }).code, 136);

    // A position the (reloaded) list no longer holds is an invalid index, not a read past the list.
    const auto reader =
        std::dynamic_pointer_cast<const CKloReadAnalysis>(OpenOne(SpectrumWith(1, std::nullopt)));
    // The list holds one entry, so 1 is the first position past its end and -1 lies before its
    // start.
    for (int32_t position : {1, -1}) {
        const Spectrum outside = std::make_shared<CKloReadSpectrum>(
            reader->Container(), reader->SpectrumList(), position, reader->KindMap());
        // Taking the part succeeds even for a position outside the list; the check happens when
        // the part looks up its entry.
        const auto parameter = outside->GetParameter();
        double seconds = 0.0;
        EXPECT_EQ(OutcomeOf([&] { parameter->GetTimeStamp(seconds); }).code, 32);
        EXPECT_EQ(OutcomeOf([&] { outside->GetReducedData(); }).code, 32);
    }
}

// In each case a length, count or offset promises more than the payload holds. The load has to end
// with code 100 and name the block and its spectrum, without reading beyond the bytes that are
// there.
TEST_F(KloReadSpectrum, DamagedPayloadsFailCleanly) {
    const auto lineBytes = [](KloLinePayloadDescription l) { return KloLinePayload(l); };
    const auto profileBytes = [](KloProfilePayloadDescription p) { return KloProfilePayload(p); };
    KloLinePayloadDescription areaOutside = Lines({{1.0f, 2.0f}}, {KloPrecursorListItem({1.0f})});
    areaOutside.itemAreaOffset = 1000;
    KloLinePayloadDescription areaTooLong = Lines({}, {KloPrecursorListItem({1.0f})});
    areaTooLong.itemAreaLength = 400;
    KloLinePayloadDescription linesPast = Lines({{1.0f, 2.0f}});
    linesPast.count = 3;
    KloProfilePayloadDescription extensionPast = Profile(0, 0, {1});
    // Two extension bytes are really stored. Byte 48 is the low byte of the extension length, so
    // the patch below raises the length from 2 to 240, far past the end of the payload.
    extensionPast.extension = {1, 2};
    std::vector<uint8_t> extensionPastBytes = KloProfilePayload(extensionPast);
    extensionPastBytes[48] = 0xF0;  // extension length 0xF0
    KloProfilePayloadDescription lengthBeyond = Profile(0, 9, {1, 2}, true);
    // Zero-suppressed data may end before the grid is full, so an oversized length word can be cut
    // to the payload here. Plain data with too few words is a failure instead, as one of the cases
    // shows.
    lengthBeyond.lengthWord = 0xFFFFFFF0;  // honoured only up to the payload's end

    struct Case {
        const char* name;
        std::vector<uint8_t> lines;
        std::vector<uint8_t> profile;
        std::function<void(const Spectrum&)> ask;
        const char* kind;
    };
    const auto askLines = [](const Spectrum& s) { s->GetReducedData(); };
    const auto askProfile = [](const Spectrum& s) { s->GetRawData(); };
    // The faults inside items show when the items are decoded, which the request for precursor
    // masses does.
    const auto askPrecursors = [](const Spectrum& s) {
        std::vector<double> masses;
        s->GetParameter()->GetPrecursorMasses(masses);
    };
    // The sizes sit just outside what is allowed: 60 bytes for the 72-byte line head and 95 for
    // the 96-byte profile head. One item claims 200 bytes where 16 exist, a list claims three
    // values and holds one, the fixed form has one float in place of four, and a plain profile has
    // three words for ten points.
    const std::vector<Case> cases = {
        {"line head cut short", std::vector<uint8_t>(60), {}, askLines, "line-data block of spectrum 1"},
        {"item area outside the payload",
         lineBytes(areaOutside),
         {},
         askLines,
         "line-data block of spectrum 1"},
        {"item area longer than the payload",
         lineBytes(areaTooLong),
         {},
         askLines,
         "line-data block of spectrum 1"},
        {"lines past the payload", lineBytes(linesPast), {}, askLines, "line-data block of spectrum 1"},
        {"item running past the item area",
         lineBytes(Lines({}, {ByteBuilder().U16(200).U16(10).U16(0).U16(0xBFA1).Fill(8).Take()})),
         {},
         askPrecursors,
         "line-data block of spectrum 1"},
        {"item 10 list count beyond the item",
         lineBytes(Lines({}, {KloPrecursorListItem({1.0f}, 3)})),
         {},
         askPrecursors,
         "line-data block of spectrum 1"},
        {"item 10 fixed form cut short",
         lineBytes(Lines({}, {KloItem(10, ByteBuilder().U16(0).U16(0xBFA0).F32(1.0f).Take())})),
         {},
         askPrecursors,
         "line-data block of spectrum 1"},
        {"profile head cut short",
         {},
         std::vector<uint8_t>(95),
         askProfile,
         "profile-data block of spectrum 1"},
        {"extension past the payload",
         {},
         extensionPastBytes,
         askProfile,
         "profile-data block of spectrum 1"},
        {"plain data shorter than its points",
         {},
         profileBytes(Profile(0, 9, {1, 2, 3})),
         askProfile,
         "profile-data block of spectrum 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KloSpectrumDescription s = SpectrumWith(8, std::nullopt);
        // An empty vector in the table means that the case does not use this block, so the block
        // is left out and not stored with zero bytes.
        if (!c.lines.empty()) s.blocks.linePayload = c.lines;
        if (!c.profile.empty()) s.blocks.profilePayload = c.profile;
        // Layout 2 matters for the precursor cases: with a list in the summary, the damaged item
        // 10 would not be looked at and nothing would fail.
        const Spectrum spectrum = Spectra(OpenOne(s, kKloLayout2)).at(0);
        const Outcome outcome = OutcomeOf([&] { c.ask(spectrum); });
        EXPECT_EQ(outcome.code, 100);
        EXPECT_TRUE(outcome.Names(c.kind)) << outcome.message;
    }

    // The stored length word beyond the payload: the words the payload holds are read.
    const Spectrum spectrum =
        Spectra(OpenOne(SpectrumWith(8, std::nullopt, profileBytes(lengthBeyond)))).at(0);
    std::vector<double> values;
    spectrum->GetRawData()->GetIntensities(values);
    // The two words present fill points 0 and 1, and the other eight points stay 0.
    EXPECT_EQ(values, (std::vector<double>{1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The item states five values and carries one. The load reports the line block with code 100, and
// the caller's vector stays empty instead of receiving the one value that was there.
TEST_F(KloReadSpectrum, ItemEightCountBeyondItsItemFails) {
    const std::vector<uint8_t> lines = KloLinePayload(Lines({}, {KloValuesItem({{11, 1u}}, 5)}));
    const Impl impl = ImplOf(OpenOne(SpectrumWith(8, lines)), 0, {{11, QORV::OMRA::KLO::kIntParameter}});
    CKloReadSpectrumImpl::IntValues ints;
    const Outcome outcome = OutcomeOf([&] { impl->GetParameterValues(ints); });
    EXPECT_EQ(outcome.code, 100);
    EXPECT_TRUE(outcome.Names("line-data block of spectrum 1")) << outcome.message;
    EXPECT_TRUE(ints.empty());
}

/// The 32-bit word at `at` of `image`.
uint32_t WordAt(const TarnexImage& image, std::size_t at) {
    // Copied byte by byte because the offset need not be aligned for a 32-bit read. The value
    // comes out in the byte order of the machine running the test.
    uint32_t value = 0;
    std::memcpy(&value, image.bytes.data() + at, sizeof value);
    return value;
}

/// The header offset of the analysis-data block of `kind` (2000 lines, 2010 profile) of spectrum
/// `number` in `image`.
uint32_t SpectrumBlockOffset(const TarnexImage& image, uint32_t number, uint32_t kind) {
    const auto word = [&image](std::size_t at) { return WordAt(image, at); };
    // Searches the first session alone, which is where the analyses built here keep their blocks.
    // Type, number and kind must match together, since a spectrum can have both a line and a
    // profile block.
    for (const TarnexBlockInfo& block : image.sessions.at(0).blocks) {
        // Type at 12, key 3 at 36, key 4 at 40 of the block header.
        if (word(block.offset + 12) == kKloAnalysisData && word(block.offset + 36) == number &&
            word(block.offset + 40) == kind)
            return block.offset;
    }
    // This marks the test as failed but does not stop it, so the caller goes on with offset 0.
    ADD_FAILURE() << "no block of kind " << kind << " for spectrum " << number;
    return 0;
}

// Lower-case digits behind 0x and no padding, the form in which the damage reports print offsets.
std::string Hex(uint64_t offset) {
    std::ostringstream text;
    text << "0x" << std::hex << offset;
    return text.str();
}

// A flipped bit in a spectrum's line and profile payloads: the lines and points the damaged bytes
// hold are delivered (nothing in the file contradicts the profile's head), and each block is told
// once however often it is read, naming the file, the block, its spectrum and its offset.
TEST_F(KloReadSpectrum, BlockThatDoesNotMatchItsChecksumIsDeliveredAndToldOnce) {
    // Builds the analysis twice: first with the values that get damaged, then with the values the
    // damaged bytes stand for. The second serves as the expected reading.
    const auto analysisOf = [](float firstMass, int32_t firstPoint) {
        KloAnalysisDescription d;
        d.spectra = {SpectrumWith(1, KloLinePayload(Lines({{firstMass, 20.0f}, {300.25f, 40.0f}})),
                                  KloProfilePayload(Profile(1000, 1002, {firstPoint, 6, 7}))),
                     SpectrumWith(2, KloLinePayload(Lines({{250.5f, 11.0f}})))};
        return d;
    };
    TarnexImage image = BuildKloAnalysis(analysisOf(150.5f, 5));
    // The offsets point at the 48-byte block headers, so a payload byte lies 48 further on. They
    // are needed again below, as the reports quote them.
    const uint32_t lineBlock = SpectrumBlockOffset(image, 1, kKloLineDataKind);
    const uint32_t profileBlock = SpectrumBlockOffset(image, 1, kKloProfileDataKind);
    // 150.5f is 0x43168000: bit 4 of its second byte makes 150.5625f. The lines follow the
    // 72-byte head, the profile points the 96-byte head.
    image.bytes[lineBlock + 48 + 72 + 1] ^= 0x10;
    // Flips the lowest bit of the first point, which turns 5 into 4.
    image.bytes[profileBlock + 48 + 96] ^= 0x01;
    const fs::path folder = m_temp.Path() / "flipped.d";
    WriteKloAnalysis(image, folder);
    const std::string container = (folder / "analysis.klo").string();

    // Declared before the sink, which writes into it, and therefore still alive when the sink is
    // destroyed.
    std::vector<std::string> reports;
    // Has to exist before the analysis is opened, so that reports made while opening are collected
    // too.
    const QORV::OMRA::CDamageReportSink sink(
        [&reports](const std::string& text) { reports.push_back(text); });
    const Analysis analysis = OpenKloAnalysis(folder.string());
    // Opening alone tells nothing about the two blocks; their checksums show up when the blocks
    // are read. The streamed front() is evaluated only if the expectation fails, when the vector
    // is not empty.
    EXPECT_TRUE(reports.empty()) << reports.front();

    // Read as a conversion reads: each block twice, through fresh spectra.
    for (int pass = 0; pass < 2; ++pass) {
        // Position 1 has an intact line block and must add no report.
        for (int32_t position : {0, 1}) ImplOf(analysis, position)->LoadSpectrumData(false);
        ImplOf(analysis, 0)->LoadSpectrumData(true);
    }
    const Impl damaged = ImplOf(analysis, 0);
    damaged->LoadSpectrumData(false);
    damaged->LoadSpectrumData(true);
    // A separate, undamaged analysis holding 150.5625 and 4. Its spectra are read in the same way,
    // so the masses and intensities can be compared directly.
    const Impl stored = ImplOf(Open(analysisOf(150.5625f, 4)), 0);
    stored->LoadSpectrumData(false);
    stored->LoadSpectrumData(true);
    // Without this, two empty results would also count as equal.
    ASSERT_EQ(damaged->LineMasses().size(), 2u);
    EXPECT_EQ(damaged->LineMasses(), stored->LineMasses());
    ASSERT_EQ(damaged->ProfileState(), QORV::OMRA::KLO::kLoaded);
    EXPECT_EQ(damaged->ProfileMasses(), stored->ProfileMasses());
    EXPECT_EQ(damaged->ProfileIntensities(), stored->ProfileIntensities());

    // Both blocks were read three times, yet two reports are expected, the line block first
    // because it was loaded first. The vectors are compared whole, so an extra or repeated report
    // fails as well.
    EXPECT_EQ(
        reports,
        (std::vector<std::string>{
            container + ": line data (block type 0x13B, keys 101, 202, 1, 2000, 7) of spectrum 1 at " +
                Hex(lineBlock) + ": block checksum does not match; its data are used as stored",
            container + ": profile data (block type 0x13B, keys 101, 202, 1, 2010, 7) of spectrum 1 at " +
                Hex(profileBlock) + ": block checksum does not match; its data are used as stored"}));
}

// A block whose header names another spectrum than the directory entry that leads to it is never
// read as that entry's spectrum: spectrum 2's entry leads to a header naming spectrum 3, no block
// names spectrum 2, so spectrum 2 has no line data, told lost with their kind once (a line export
// counts the spectrum, a profile export does not); spectrum 3 keeps its own block.
TEST_F(KloReadSpectrum, EntryWhoseBlockNamesAnotherSpectrumLosesItsLineDataOnce) {
    KloAnalysisDescription d;
    d.spectra = {SpectrumWith(1, KloLinePayload(Lines({{150.5f, 20.0f}}))),
                 SpectrumWith(2, KloLinePayload(Lines({{250.5f, 11.0f}}))),
                 SpectrumWith(3, KloLinePayload(Lines({{350.5f, 13.0f}, {360.5f, 14.0f}})))};
    TarnexImage image = BuildKloAnalysis(d);
    // The word at byte 4 of a block header gives the length of the data behind the 48-byte header.
    // The block's checksum follows those data, which is how the second change below finds it.
    const uint32_t second = SpectrumBlockOffset(image, 2, kKloLineDataKind);
    const uint32_t third = SpectrumBlockOffset(image, 3, kKloLineDataKind);
    image.bytes[second + 36] ^= 0x01;  // key 3 of its header: 2 -> 3
    // Its checksum damaged too, so that it does not confirm the entry's key 3.
    image.bytes[second + 48 + WordAt(image, second + 4)] ^= 0x01;
    const fs::path folder = m_temp.Path() / "renamed.d";
    WriteKloAnalysis(image, folder);

    std::vector<std::string> reports;
    QORV::OMRA::CDamageReportSink sink([&reports](const std::string& text) { reports.push_back(text); });
    const Analysis analysis = OpenKloAnalysis(folder.string());
    // Two passes over the three spectra, so a loss that was told again on each reading would show
    // up in the number of reports.
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t position : {0, 1, 2}) ImplOf(analysis, position)->LoadSpectrumData(false);
    const Impl lost = ImplOf(analysis, 1);
    lost->LoadSpectrumData(false);
    // kNoBlock says that the directory promised line data which could not be found. It is a
    // different state from kNeverStored, where no such block was recorded.
    EXPECT_EQ(lost->LineState(), QORV::OMRA::KLO::kNoBlock);
    const Impl kept = ImplOf(analysis, 2);
    kept->LoadSpectrumData(false);
    // Two lines show that spectrum 3 got its own block; the renamed one holds a single line.
    EXPECT_EQ(kept->LineMasses().size(), 2u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("leads line data (block type 0x13B, keys 101, 202, 2, 2000, 7) of spectrum 2"),
              std::string::npos)
        << reports[0];
    EXPECT_NE(reports[0].find("to " + Hex(second) +
                              ", but the block there names line data (block type 0x13B, "
                              "keys 101, 202, 3, 2000, 7) of spectrum 3"),
              std::string::npos)
        << reports[0];
    EXPECT_NE(reports[0].find("no block of the session names it: the line data of spectrum 2 are lost"),
              std::string::npos);
    // The counters follow the kind of data. One line block is lost, no profile is, and the
    // spectrum itself still counts as present because its entry in the list can be read.
    EXPECT_EQ(sink.DataLost(QORV::OMRA::SpectrumDataKind::Line), 1u);
    EXPECT_EQ(sink.DataLost(QORV::OMRA::SpectrumDataKind::Profile), 0u);
    EXPECT_EQ(sink.SpectraLost(), 0u);
    // Confirms that the lookup found two different blocks. Had both searches failed, both offsets
    // would be 0 and equal.
    EXPECT_NE(third, second);
}

// A session checksum or the file checksum that does not match is told once when the analysis
// opens, however many readers share the container; the analysis reads as stored.
TEST_F(KloReadSpectrum, SessionOrFileChecksumThatDoesNotMatchIsToldOnce) {
    KloAnalysisDescription d;
    d.spectra = {SpectrumWith(1, KloLinePayload(Lines({{150.5f, 20.0f}})))};
    // Kept unchanged and copied for each case, so the two flips do not add up and the expected
    // offsets stay valid.
    const TarnexImage clean = BuildKloAnalysis(d);
    const TarnexSessionInfo& session = clean.sessions.at(0);
    struct Case {
        const char* name;
        uint32_t flipAt;
        std::string told;
    };
    // The flipped byte belongs to the stored checksum itself and not to the data it covers, which
    // is why the intensity can still be expected as written.
    const std::vector<Case> cases = {
        {"session checksum", session.checksumOffset,
         ": session at " + Hex(session.start) +
             ": session checksum does not match its blocks; the analysis is read as stored"},
        {"file checksum", clean.fileChecksumOffset,
         ": file checksum at " + Hex(clean.fileChecksumOffset) +
             ": does not match the sessions; the analysis is read as stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarnexImage image = clean;
        image.bytes[c.flipAt] ^= 0x01;
        const fs::path folder = m_temp.Path() / (std::string(c.name) + ".d");
        WriteKloAnalysis(image, folder);
        std::vector<std::string> reports;
        const QORV::OMRA::CDamageReportSink sink(
            [&reports](const std::string& text) { reports.push_back(text); });
        const Analysis first = OpenKloAnalysis(folder.string());
        // The first analysis is still open at this point. A second opening must not repeat the
        // report, and reading through it must give the stored intensity.
        const Analysis second = OpenKloAnalysis(folder.string());
        std::vector<double> intensities;
        Spectra(second).at(0)->GetReducedData()->GetIntensities(intensities);
        EXPECT_EQ(intensities, (std::vector<double>{20.0}));
        EXPECT_EQ(reports, (std::vector<std::string>{(folder / "analysis.klo").string() + c.told}));
    }
}

}  // namespace
