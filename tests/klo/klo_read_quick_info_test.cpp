// The quick information of KLO analyses written by the KLO analysis builder: the columns and
// their availability per summary layout, the codes, the enhanced MS/MS records of
// extension.kvf and their match to the spectra, and the rebuild on Refresh.

#include "backends/klo/frontend/klo_read_quick_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "backends/klo/frontend/klo_opener.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/enhanced_msms_data.h"
#include "tests/klo/tarnex_test_support.h"
#include "tests/support/klo_analysis_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using QORV::OMRA::COMRAInvalidIndexException;
using QORV::OMRA::EnhancedMSMSData;
using QORV::OMRA::EnhancedMSMSDataNode;
using QORV::OMRA::KLO::CKloReadQuickInfo;
using QORV::OMRA::KLO::KloPolarityCode;
using QORV::OMRA::KLO::KloScanModeCode;
using QORV::OMRA::KLO::MatchMsmsRecords;
using QORV::OMRA::KLO::OpenKloAnalysis;
using QORV::OMRA::READ::IQuickInfo;
using namespace lumivane::test;
namespace fs = std::filesystem;

// Copies the floats' object representation in host byte order, four bytes per value, which is the
// form the description's byte fields take here.
std::vector<uint8_t> FloatBytes(const std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    // The data pointer of an empty vector may be null, and memcpy does not allow a null pointer
    // even for a length of zero.
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Derives the time stamp, the ticks and the auxiliary value from the number, so the tests can
// predict columns: spectrum 2 gets 2000, 2000 and 72. The remaining values are the same for every
// spectrum. Without codes the code bytes stay empty, which the availability test relies on.
KloSpectrumDescription Spectrum(uint32_t number, std::vector<float> codes = {}) {
    KloSpectrumDescription s;
    s.number = number;
    s.timeStamp = 1000 * number;
    s.ticks = 1000 * number;
    s.value1 = 1.5f;
    s.low = 100.0f;
    s.high = 2000.0f;
    s.value6 = 6.0f;
    s.value7 = 7.0f;
    s.auxiliary = 70 + number;
    s.codeBytes = FloatBytes(codes);
    return s;
}

/// The serialized bytes of an enhanced MS/MS record with scalar `value`, first pair (value, 1),
/// second pair (value, 2) and one node whose second value is `value` + 100.
std::vector<uint8_t> MsmsRecord(int32_t value) {
    EnhancedMSMSData data;
    data.SetValue(value);
    data.SetFirstPair({value, 1});
    data.SetSecondPair({value, 2});
    EnhancedMSMSDataNode node;
    node.value1 = value;
    node.array1 = {1.5f};
    // The offset of 100 keeps this value apart from the scalar and from value1, so a getter that
    // returned the wrong field would show: record 20 holds 120 here.
    node.value2 = value + 100;
    node.value3 = 3;
    data.SetNodes({node});
    data.SetPairList({{value, value}});
    QORV::GVL::GENERIC::OHeapBinary out;
    data.Serialize(out);
    return out.GetBytes();
}

// GoogleTest builds a new fixture object per test, so the temporary folder and the run counter
// start afresh each time. A test writes an analysis with Write or FourSpectra, adds an extension
// file if it needs one, and then opens the folder.
class KloReadQuickInfo : public ::testing::Test {
protected:
    void SetUp() override { QORV::OMRA::RegisterKloOpener(); }

    fs::path Write(const KloAnalysisDescription& d) {
        // The counter gives every analysis of a test its own folder, run0.d, run1.d and so on, so
        // that loops and tests with several analyses do not write over earlier ones.
        const fs::path folder = m_temp.Path() / ("run" + std::to_string(m_count++) + ".d");
        WriteKloAnalysis(BuildKloAnalysis(d), folder);
        return folder;
    }

    /// The analysis with spectra numbered 1 to 4.
    fs::path FourSpectra() {
        KloAnalysisDescription d;
        for (uint32_t n = 1; n <= 4; ++n) d.spectra.push_back(Spectrum(n));
        return Write(d);
    }

    std::shared_ptr<const QORV::OMRA::READ::IAcquiredData> Open(const fs::path& folder) {
        return OpenKloAnalysis(folder.string());
    }

    TempFolder m_temp;
    int m_count = 0;
};

// 0x0376E6E7 is the published check value of CRC-32/MPEG-2 for these nine digits. The helper has
// to be right because a test below uses it to recompute a frame checksum after changing the frame.
TEST(KloFrameCrc, IsCrc32Mpeg2) {
    const std::string check = "123456789";
    EXPECT_EQ(KloFrameCrc(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x0376E6E7u);
}

// A column answers 2 when the layout holds it and 0 when it does not; 1 is the answer for kinds of
// data a KLO analysis does not keep. The three answers are distinct, so comparing them as plain
// true or false would lose a difference.
TEST_F(KloReadQuickInfo, AvailabilityFollowsTheSummaryLayout) {
    struct Case {
        uint32_t layout;
        int32_t ranges, values6, values7, precursors, auxiliary;
    };
    // The columns after the layout follow the member order of Case: ranges, values6, values7,
    // precursors, auxiliary. Layout 1 has none of them, layouts 3 and 4 lack just the auxiliary
    // value, and layout 5 has all five.
    for (const Case& c : {Case{kKloLayout1, 0, 0, 0, 0, 0}, Case{kKloLayout3, 2, 2, 2, 2, 0},
                          Case{kKloLayout4, 2, 2, 2, 2, 0}, Case{kKloLayout5, 2, 2, 2, 2, 2}}) {
        KloAnalysisDescription d;
        d.layout = c.layout;
        d.spectra = {Spectrum(1), Spectrum(2)};
        const auto analysis = Open(Write(d));
        const std::shared_ptr<const IQuickInfo> info = analysis->GetQuickInfo();
        ASSERT_TRUE(info);
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(info->GetCount(), 2u);
        EXPECT_EQ(info->HasTimes(), 2);
        EXPECT_EQ(info->HasIntensitySums(), 2);
        EXPECT_EQ(info->HasPositionRanges(), c.ranges);
        EXPECT_EQ(info->HasMzRanges(), c.ranges);
        EXPECT_EQ(info->HasHighestIntensities(), c.values6);
        EXPECT_EQ(info->HasFirstLineValues(), c.values7);
        EXPECT_EQ(info->HasPrecursorLists(), c.precursors);
        EXPECT_EQ(info->HasArrayCounts(), c.precursors);
        EXPECT_EQ(info->HasSpectrumNumbers(), c.auxiliary);
        // No spectrum codes stored.
        EXPECT_EQ(info->HasPolarities(), 0);
        EXPECT_EQ(info->HasScanModes(), 0);
        EXPECT_EQ(info->HasConditionValues(), 0);
        // Not kept by KLO analyses.
        EXPECT_EQ(info->HasDataFlags(), 1);
        EXPECT_EQ(info->HasTransformators(), 1);
        EXPECT_EQ(info->HasParameter(1), 1);
        EXPECT_EQ(info->Load(), 0);

        std::vector<double> times, sums;
        info->GetRetentionTimes(times);
        info->GetIntensitySums(sums);
        // 1.5 is exact in binary, so the stored float widens to the same double and an exact
        // comparison holds.
        EXPECT_EQ(sums, (std::vector<double>{1.5, 1.5}));
        ASSERT_EQ(times.size(), 2u);
        EXPECT_LT(times[0], times[1]);
        // The vector starts with a marker value so that a getter which clears or fills its output
        // for an unkept column would be noticed.
        std::vector<int32_t> flags{9};
        info->GetDataFlags(flags);
        EXPECT_EQ(flags, std::vector<int32_t>{9});
    }
}

// Polarity, scan mode and condition value come from positions 2, 3 and 4 of a spectrum's codes.
// Spectrum 2 holds 1.6, 3.4 and 1.0 there: 1.6 rounds to 2, which is no known polarity, so 255;
// 3.4 rounds to scan mode 3; the condition value is passed on as 1.0.
TEST_F(KloReadQuickInfo, ColumnsComeFromTheSpectrumList) {
    KloAnalysisDescription d;
    d.spectra = {Spectrum(1, {0, 0, 0.6f, 1.0f, 0.0f}), Spectrum(2, {0, 0, 1.6f, 3.4f, 1.0f}),
                 Spectrum(3, {0, 0, -0.4f, 4.0f, 0.0f}), Spectrum(4, {0, 0})};
    d.spectra[1].precursorBytes = FloatBytes({500.5f, 250.25f});
    d.spectra[2].precursorBytes = FloatBytes({400.0f});
    // The analysis pointer is a temporary that is released at the end of this statement, so the
    // quick info has to stay usable without the caller holding the analysis.
    const auto info = Open(Write(d))->GetQuickInfo();

    std::vector<int32_t> polarities, modes, levels, auxiliary;
    info->GetPolarities(polarities);
    info->GetScanModes(modes);
    info->GetArrayCounts(levels);
    info->GetSpectrumNumbers(auxiliary);
    // Spectrum 4 stores two codes, too few to reach these positions. It gets 255 for polarity and
    // scan mode and 0.0 as condition value, while the columns as a whole still count as available.
    EXPECT_EQ(polarities, (std::vector<int32_t>{1, 255, 0, 255}));
    EXPECT_EQ(modes, (std::vector<int32_t>{1, 3, 255, 255}));
    // The value is one more than the number of precursors: two precursors give 3 for spectrum 2,
    // one gives 2 for spectrum 3, and none gives 1.
    EXPECT_EQ(levels, (std::vector<int32_t>{1, 3, 2, 1}));
    // These are the stored auxiliary values, 70 plus the number, and not the spectrum numbers 1 to
    // 4 themselves.
    EXPECT_EQ(auxiliary, (std::vector<int32_t>{71, 72, 73, 74}));
    EXPECT_EQ(info->HasPolarities(), 2);
    EXPECT_EQ(info->HasScanModes(), 2);
    EXPECT_EQ(info->HasConditionValues(), 2);

    std::vector<double> conditions, values6, values7;
    info->GetConditionValues(conditions);
    info->GetHighestIntensities(values6);
    info->GetFirstLineValues(values7);
    EXPECT_EQ(conditions, (std::vector<double>{0.0, 1.0, 0.0, 0.0}));
    EXPECT_EQ(values6, std::vector<double>(4, 6.0));
    EXPECT_EQ(values7, std::vector<double>(4, 7.0));
    std::vector<std::vector<double>> precursors;
    info->GetPrecursorLists(precursors);
    ASSERT_EQ(precursors.size(), 4u);
    EXPECT_EQ(precursors[1], (std::vector<double>{500.5, 250.25}));
    std::vector<std::pair<double, double>> ranges;
    info->GetMzRanges(ranges);
    EXPECT_EQ(ranges, (std::vector<std::pair<double, double>>(4, {100.0, 2000.0})));
}

TEST_F(KloReadQuickInfo, MatchesEnhancedMsmsRecordsBySpectrumNumber) {
    // Stored in file order 4 before 2: matched all the same.
    for (const bool reversed : {false, true}) {
        const fs::path folder = FourSpectra();
        std::vector<KloExtensionBlock> blocks{{2, MsmsRecord(20)}, {4, MsmsRecord(40)}};
        if (reversed) std::swap(blocks[0], blocks[1]);
        // This block carries the number of an existing spectrum, yet spectrum 3 must stay at -1
        // because the type identifier has to match as well as the number.
        blocks.push_back({3, {1, 2, 3}, "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"});  // another type
        WriteKloExtension(blocks, folder);

        const auto analysis = Open(folder);
        const auto info = std::dynamic_pointer_cast<const CKloReadQuickInfo>(analysis->GetQuickInfo());
        ASSERT_TRUE(info);
        SCOPED_TRACE(reversed);
        // An entry is the position of the spectrum's record among the matching records ordered by
        // number, or -1 without one. Record 2 is therefore 0 and record 4 is 1, even when the file
        // holds them the other way round.
        EXPECT_EQ(info->MsmsIndex(), (std::vector<int32_t>{-1, 0, -1, 1}));
        EXPECT_EQ(info->HasEnhancedMSMSData(), 2);

        int32_t value = 0;
        std::pair<int32_t, int32_t> second{0, 0}, first{0, 0};
        // The second pair comes before the first in the argument list. The last argument is a
        // zero-based spectrum index, so 3 means spectrum 4, whose record was made with 40. The
        // result is 2 when a record was found and 0 when not.
        EXPECT_EQ(info->GetEnhancedMSMSHead(value, second, first, 3), 2);
        EXPECT_EQ(value, 40);
        EXPECT_EQ(second, std::make_pair(40, 2));
        EXPECT_EQ(first, std::make_pair(40, 1));
        EXPECT_EQ(info->GetEnhancedMSMSHead(value, second, first, 0), 0);
        EXPECT_EQ(value, 40);  // untouched

        std::vector<int32_t> codes, values1, values3;
        EXPECT_EQ(info->GetActivationCodes(codes, 1), 2);
        // Activation codes are taken from the nodes' value2, hence 20 + 100 for the single node of
        // spectrum 2's record.
        EXPECT_EQ(codes, std::vector<int32_t>{120});
        EXPECT_EQ(info->GetEnhancedMSMSValues1(values1, 1), 2);
        EXPECT_EQ(values1, std::vector<int32_t>{20});
        EXPECT_EQ(info->GetEnhancedMSMSValues3(values3, 3), 2);
        EXPECT_EQ(values3, std::vector<int32_t>{3});
        std::vector<std::vector<float>> arrays;
        EXPECT_EQ(info->GetEnhancedMSMSArrays1(arrays, 1), 2);
        EXPECT_EQ(arrays, std::vector<std::vector<float>>{{1.5f}});
        std::vector<std::pair<int32_t, int32_t>> pairs;
        EXPECT_EQ(info->GetEnhancedMSMSPairs(pairs, 3), 2);
        EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{40, 40}}));
        EXPECT_EQ(info->GetEnhancedMSMSArrays2(arrays, 2), 0);
    }
}

// Codes are rounded half up; anything outside the known codes, far-off and undefined values
// included, is 255.
TEST(KloSpectrumCodes, RoundHalfUpAndMapTheRestTo255) {
    struct Case {
        double code;
        int32_t polarity, scanMode;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected values fit adding 0.5 and cutting off towards zero: -0.6 becomes -0.1 and then
    // 0, where a floor would give -1, while -1.6 becomes -1.1, then -1, and so 255. Polarity knows
    // 0 and 1, scan mode 0 to 3, so 3.5 is already out as 4. Converting 1e30 or NaN to an integer
    // is undefined in C++, so such values need a range check before any conversion.
    for (const Case& c : {Case{0.6, 1, 1}, Case{1.6, 255, 2}, Case{-0.4, 0, 0}, Case{-0.6, 0, 0},
                          Case{-1.6, 255, 255}, Case{3.4, 255, 3}, Case{3.5, 255, 255}, Case{1e30, 255, 255},
                          Case{-1e30, 255, 255}, Case{nan, 255, 255}}) {
        EXPECT_EQ(KloPolarityCode(c.code), c.polarity) << c.code;
        EXPECT_EQ(KloScanModeCode(c.code), c.scanMode) << c.code;
    }
}

// The first list holds the spectrum numbers in list order, the second the record keys in ascending
// order. The results are those of one forward pass through both.
TEST(KloMsmsMatch, KeysOutOfStepWithTheNumbersLeaveLaterSpectraUnmatched) {
    EXPECT_EQ(MatchMsmsRecords({1, 2, 3, 4}, {2, 4}), (std::vector<int32_t>{-1, 0, -1, 1}));
    // Spectrum 3 comes by while key 2 is still waiting, so it gets -1. Spectrum 2 then takes key 2
    // at position 0, and key 3 finds no partner in the remaining spectrum 4.
    EXPECT_EQ(MatchMsmsRecords({1, 3, 2, 4}, {2, 3}), (std::vector<int32_t>{-1, -1, 0, -1}));
    // Without keys the result still has one -1 per spectrum. The quick info's own index is empty
    // instead when no record exists, as a test below checks.
    EXPECT_EQ(MatchMsmsRecords({1, 2}, {}), (std::vector<int32_t>{-1, -1}));
}

// With four spectra the valid indices are 0 to 3. The head getter throws for index 4, whereas the
// activation code getter returns 0 and leaves its output as it was, so callers cannot expect the
// same reaction from both.
TEST_F(KloReadQuickInfo, IndexChecksOfTheMsmsOperations) {
    const fs::path folder = FourSpectra();
    WriteKloExtension({{4, MsmsRecord(40)}}, folder, "Extension.KVF");  // found without regard to case
    const auto info = Open(folder)->GetQuickInfo();
    ASSERT_EQ(info->HasEnhancedMSMSData(), 2);

    int32_t value = 0;
    std::pair<int32_t, int32_t> second, first;
    try {
        info->GetEnhancedMSMSHead(value, second, first, 4);
        FAIL() << "no exception";
    } catch (const COMRAInvalidIndexException& e) {
        EXPECT_EQ(e.GetErrorCode(), 32);
        EXPECT_EQ(e.GetMessage(), "invalid quick info index : 4 , maximum number of entries : 4");
    }
    std::vector<int32_t> codes{5};
    EXPECT_EQ(info->GetActivationCodes(codes, 4), 0);
    EXPECT_EQ(info->GetActivationCodes(codes, 1000), 0);
    EXPECT_EQ(codes, std::vector<int32_t>{5});
}

// Covers three ways to have no records: no extension file, a file whose one block is of another
// type, and a file without blocks. All three must look the same to the caller.
TEST_F(KloReadQuickInfo, NoEnhancedMsmsDataWithoutRecords) {
    const fs::path none = FourSpectra();
    const fs::path otherType = FourSpectra();
    WriteKloExtension({{2, {1, 2}, "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}}, otherType);
    const fs::path empty = FourSpectra();
    WriteKloExtension({}, empty);
    for (const fs::path& folder : {none, otherType, empty}) {
        const auto info = std::dynamic_pointer_cast<const CKloReadQuickInfo>(Open(folder)->GetQuickInfo());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->HasEnhancedMSMSData(), 0) << folder;
        EXPECT_TRUE(info->MsmsIndex().empty()) << folder;
        // The index 0 used below is valid, so the call returns 0 without throwing, and the 7 shows
        // that the output was not written.
        int32_t value = 7;
        std::pair<int32_t, int32_t> second, first;
        EXPECT_EQ(info->GetEnhancedMSMSHead(value, second, first, 0), 0);
        EXPECT_EQ(value, 7);
    }
}

TEST_F(KloReadQuickInfo, IsBuiltOnceAndRebuiltOnRefresh) {
    KloAnalysisDescription d;
    d.summaryForm = KloSummaryForm::SingleBlocks;
    d.spectra = {Spectrum(1), Spectrum(2)};
    const fs::path folder = Write(d);
    const auto analysis = Open(folder);
    const auto before = analysis->GetQuickInfo();
    // Compares the pointers, not the contents: a second call has to hand out the same object.
    EXPECT_EQ(analysis->GetQuickInfo(), before);

    KloAnalysisDescription grown = d;
    grown.spectra.push_back(Spectrum(3));
    grown.secondSessionFrom = 2;
    // Replaces the file in place while the analysis is open; the new spectrum becomes visible
    // through Refresh.
    WriteBytes(folder / "analysis.klo", BuildKloAnalysis(grown).bytes);
    EXPECT_EQ(analysis->Refresh(), 2);

    const auto after = analysis->GetQuickInfo();
    // Because `before` is still held, its memory cannot be reused for the new object, so differing
    // pointers really mean a rebuild.
    ASSERT_NE(after, before);
    std::vector<double> times;
    after->GetRetentionTimes(times);
    EXPECT_EQ(times.size(), 3u);
    // The old object keeps its columns but counts the shared, reloaded list.
    before->GetRetentionTimes(times);
    EXPECT_EQ(times.size(), 2u);
    EXPECT_EQ(before->GetCount(), 3u);
}

// A damaged block of extension.kvf costs the MS/MS spectra whose enhanced record it held, in the
// formats that use the records: the warning names those that lie between the blocks read around it
// and are left without one. A block skipped names its own spectrum; damage that ends the scan
// names every one behind it, and without any record left the writers link precursors by base peak.
TEST_F(KloReadQuickInfo, DamagedExtensionBlockNamesTheSpectraItCosts) {
    KloAnalysisDescription d;
    for (uint32_t n = 1; n <= 5; ++n) d.spectra.push_back(Spectrum(n));
    // These are zero-based positions, so spectra 2, 3 and 5 have a precursor, the same three that
    // get a record below. Spectra 1 and 4 have neither and must not appear in a warning.
    for (const std::size_t i : {1u, 2u, 4u}) d.spectra[i].precursorBytes = FloatBytes({500.5f});
    const std::vector<uint8_t> clean =
        KloExtensionImage({{2, MsmsRecord(20)}, {3, MsmsRecord(30)}, {5, MsmsRecord(50)}});
    // The frames of the blocks follow the two header frames.
    std::vector<uint64_t> frames;
    // A frame stores its whole length as 32 bits at offset 8, so adding it leads to the next
    // frame. The bound keeps that read inside the image, and a length of 0 has to end the loop
    // because `at` would no longer advance.
    for (uint64_t at = 152; at + 12 <= clean.size();) {
        uint32_t length = 0;
        std::memcpy(&length, clean.data() + at + 8, 4);
        if (length == 0) break;
        frames.push_back(at);
        at += length;
    }
    ASSERT_EQ(frames.size(), 3u);  // the file-end record holds 0 where a frame holds its length
    struct Case {
        const char* name;
        uint64_t flip;              ///< the byte flipped
        std::vector<int32_t> msms;  ///< the record each spectrum gets (none read: empty)
        std::string ends;
    };
    const std::vector<Case> cases = {
        {"the data of spectrum 3's block",
         frames[1] + 12 + 40,
         {-1, 0, -1, -1, 1},
         "; the block is skipped: in mzML and mzData, spectrum 3 loses its precursor reference and intensity "
         "(the other formats do not use MS/MS records)"},
        {"the start record of spectrum 2's block, its CRC differing too",
         frames[0] + 4,
         {},
         "; the blocks behind it are not read: no MS/MS record is read, so mzML and mzData link the "
         "precursors of spectra 2, 3 and 5 to earlier spectra by base peak (the other formats do not use "
         "MS/MS records)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = Write(d);
        std::vector<uint8_t> bytes = clean;
        bytes[c.flip] ^= 0x10;
        // The second case needs two changes, one in the start record and one in the data, so that
        // the checksum cannot vouch for the frame either.
        if (c.flip == frames[0] + 4) bytes[frames[0] + 12 + 40] ^= 0x10;
        WriteBytes(folder / "extension.kvf", bytes);
        std::vector<std::string> told;
        // The sink has to exist while the quick info is built, since the warning is raised then.
        // The lambda refers to `told`, which is declared first and so outlives the sink.
        const QORV::OMRA::CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
        const auto info = std::dynamic_pointer_cast<const CKloReadQuickInfo>(Open(folder)->GetQuickInfo());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->MsmsIndex(), c.msms);
        ASSERT_EQ(told.size(), 1u);
        // Searching backwards from position 0 can match just at the start, which makes this a
        // prefix test.
        EXPECT_EQ(told[0].rfind("extension.kvf: anonymous data block frame at 0x", 0), 0u) << told[0];
        // A suffix test: the last occurrence of the ending must start exactly its own length
        // before the end. The minimum keeps the unsigned subtraction from wrapping when the
        // message is shorter than the ending; the left side is then 0 and the search finds
        // nothing, so the check fails as intended.
        EXPECT_EQ(told[0].size() - std::min(told[0].size(), c.ends.size()), told[0].rfind(c.ends)) << told[0];
    }
}

// Damage to the head of the file is handled unlike damage to a block: it raises an exception where
// a block leads to a warning.
TEST_F(KloReadQuickInfo, DamagedExtensionFailsThroughTheDataAccessExceptions) {
    const fs::path folder = FourSpectra();
    std::vector<uint8_t> bytes = KloExtensionImage({{2, MsmsRecord(20)}});
    bytes[20] ^= 0xFF;  // the side-file head's version word, its frame's checksum kept right
    // The checksum covers the 28 bytes from offset 12, which include the changed byte 20, and is
    // stored at offset 48. Without renewing it, the frame would fail on its checksum before the
    // version word mattered.
    const uint32_t crc = KloFrameCrc(bytes.data() + 12, 28);
    std::memcpy(bytes.data() + 48, &crc, 4);
    WriteBytes(folder / "extension.kvf", bytes);
    // Opening stands outside the try block, so it has to succeed despite the damage; the extension
    // file's error appears when the quick info is asked for.
    const auto analysis = Open(folder);
    try {
        analysis->GetQuickInfo();
        FAIL() << "no exception";
    } catch (const QORV::OMRA::COMRABaseException& e) {
        EXPECT_EQ(e.GetErrorCode(), 304);
    }
}

}  // namespace
