// The parts of KVF segments and spectra through the data-access read interfaces, over container
// objects held in memory.

#include "backends/kvf/frontend/kvf_read_spectrum_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "omra/src/omrabase/omra_exception.h"
#include "tests/kvf/kvf_test_errors.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::ContentErrorCode;

// Without precursors the setter is not called, so the condition keeps the state of a new one
// instead of being handed an empty list.
std::shared_ptr<CSpectrumConditionImpl> Condition(uint8_t polarity, uint8_t acquisitionMode, uint8_t scanMode,
                                                  const std::vector<float>& precursors = {}) {
    auto condition = std::make_shared<CSpectrumConditionImpl>();
    condition->SetPolarity(polarity);
    condition->SetAcquisitionMode(acquisitionMode);
    condition->SetScanMode(scanMode);
    if (!precursors.empty()) condition->SetPrecursorValues(precursors);
    return condition;
}

// Positions are the index plus 0.5, which a double holds exactly, so they can be compared with
// plain equality.
std::shared_ptr<CLineSpectrumImpl> Lines(int32_t lineType, const std::vector<double>& intensities) {
    auto line = std::make_shared<CLineSpectrumImpl>(lineType, nullptr);
    std::vector<double> positions(intensities.size());
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<double>(i) + 0.5;
    line->SetPositions(positions);
    line->SetIntensities(intensities);
    return line;
}

// Type and values are asked for separately: GetDataType throws for signed 32-bit integers, yet
// GetIntensities on the same object still delivers them.
TEST(KvfReadSpectrumTest, Int32ScanHasNoElementTypeButDeliversItsValues) {
    auto scan = std::make_shared<CScanSpectrumImpl>();
    scan->SetIntensities(std::vector<int32_t>{-5, 7});
    const CKVFReadSpectrumRawData raw(scan, nullptr);
    try {
        raw.GetDataType();
        FAIL() << "no exception";
    } catch (const COMRAContentException& error) {
        EXPECT_EQ(error.GetErrorCode(), 257);
        EXPECT_STREQ(error.what(), "Unexpected scan data type");
    }
    std::vector<int32_t> values;
    raw.GetIntensities(values);
    EXPECT_EQ(values, (std::vector<int32_t>{-5, 7}));
}

TEST(KvfReadSpectrumTest, LineIntensitiesAsIntegersTruncateSaturateAndTurnNaNIntoZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CKVFReadSpectrumLineData lines(Lines(256, {7.9, -3.5, 5e9, -5e9, nan}), nullptr);
    EXPECT_EQ(lines.GetDataType(), DataElementType::Real64);

    // The stale 99 shows that the output is replaced, not appended to.
    std::vector<uint32_t> unsignedValues{99};
    lines.GetIntensities(unsignedValues);
    // Fractions are cut towards zero and values out of range take the nearer end: 7.9 gives 7,
    // -3.5 and -5e9 give 0, 5e9 gives 4294967295.
    EXPECT_EQ(unsignedValues, (std::vector<uint32_t>{7, 0, 4294967295u, 0, 0}));

    std::vector<int32_t> signedValues;
    lines.GetIntensities(signedValues);
    // The minimum is written as a difference because the literal 2147483648 does not fit a 32-bit
    // int.
    EXPECT_EQ(signedValues, (std::vector<int32_t>{7, -3, 2147483647, -2147483647 - 1, 0}));

    std::vector<float> floats;
    lines.GetIntensities(floats);
    ASSERT_EQ(floats.size(), 5u);
    EXPECT_EQ(floats[0], 7.9f);
    // NaN is unequal to itself, so the float list cannot be compared as a whole like the integer
    // lists.
    EXPECT_TRUE(std::isnan(floats[4]));
}

TEST(KvfReadSpectrumTest, LineTypeWithoutElementTypeReports255) {
    const CKVFReadSpectrumLineData lines(Lines(4096, {1.0}), nullptr);
    // A line type without an element type is answered with Unknown, where the raw data of the
    // first test throws.
    EXPECT_EQ(lines.GetDataType(), DataElementType::Unknown);
}

// A 255 in polarity, acquisition mode or scan mode gives 0, while the 254 rows throw code 25; the
// key is filled in either case. Its last part is 0 without precursors, 2 for one and 3 for two.
TEST(KvfReadSpectrumTest, SpectrumKeyIsWrittenBeforeItIsChecked) {
    const struct {
        uint8_t polarity, acquisitionMode, scanMode;
        std::vector<float> precursors;
        SpectrumTypeKey key;
        int32_t result;  // -1: throws code 25
    } rows[] = {
        {0, 2, 1, {400.5f, 200.25f}, {0, 2, 1, 3}, 2},
        {0, 2, 255, {}, {0, 2, 255, 0}, 0},
        {255, 2, 1, {}, {255, 2, 1, 0}, 0},
        {1, 255, 0, {500.0f}, {1, 255, 0, 2}, 0},
        {0, 254, 1, {}, {0, 254, 1, 0}, -1},
        {254, 0, 0, {}, {254, 0, 0, 0}, -1},
    };
    for (const auto& row : rows) {
        const CKVFReadSpectrumParameter parameter(
            Condition(row.polarity, row.acquisitionMode, row.scanMode, row.precursors), {}, nullptr, false);
        // No row expects a nine, so a part left unwritten shows up, also after a throw.
        SpectrumTypeKey key(9, 9, 9, 9);
        if (row.result < 0) {
            EXPECT_EQ(ContentErrorCode([&] { (void)parameter.GetSpectrumKey(key); }), 25);
        } else {
            EXPECT_EQ(parameter.GetSpectrumKey(key), row.result);
        }
        // Compared after both branches, so the throwing rows are covered too. The casts to int
        // make the bytes print as numbers, not characters.
        EXPECT_EQ(key, row.key) << int(row.polarity) << " " << int(row.acquisitionMode) << " "
                                << int(row.scanMode);
    }
}

TEST(KvfReadSpectrumTest, ParameterCodesPrecursorsAndTimeStamp) {
    // The time stamp comes as a value and a flag that it is present; the default pair used further
    // down has none.
    const CKVFReadSpectrumParameter withTime(Condition(1, 255, 2, {512.25f}), {1.5, true}, nullptr, false);
    int32_t code = -7;
    EXPECT_EQ(withTime.GetPolarity(code), 2);
    EXPECT_EQ(code, 1);
    // The return value tells whether the code is known (2) or not (0), but 255 is still written to
    // the output.
    EXPECT_EQ(withTime.GetAcquisitionMode(code), 0);
    EXPECT_EQ(code, 255);
    std::vector<double> masses{1.0, 2.0};
    EXPECT_EQ(withTime.GetPrecursorMasses(masses), 2);
    EXPECT_EQ(masses, (std::vector<double>{512.25}));
    double seconds = -1.0;
    EXPECT_EQ(withTime.GetTimeStamp(seconds), 2);
    EXPECT_EQ(seconds, 1.5);
    EXPECT_EQ(withTime.QueryCondition(0), 0);
    EXPECT_EQ(withTime.QueryIndexedValue1(0, 0), 0);

    const CKVFReadSpectrumParameter withoutTime(Condition(0, 0, 0), {}, nullptr, false);
    // Reset so that an output left untouched can be told from one written: a missing time stamp
    // keeps -1.0, whereas missing precursors empty the list.
    seconds = -1.0;
    EXPECT_EQ(withoutTime.GetTimeStamp(seconds), 0);
    EXPECT_EQ(seconds, -1.0);
    EXPECT_EQ(withoutTime.GetPrecursorMasses(masses), 0);
    EXPECT_TRUE(masses.empty());
}

// The refusal comes from the constructors, so no wrapper exists around a null object. A segment
// reports 145, the three spectrum parts 137.
TEST(KvfReadSpectrumTest, WrappersRefuseEmptyContainerObjects) {
    EXPECT_EQ(ContentErrorCode([] { CKvfReadSegment segment(nullptr); }), 145);
    EXPECT_EQ(ContentErrorCode([] { CKVFReadSpectrumParameter parameter(nullptr, {}, nullptr, false); }),
              137);
    EXPECT_EQ(ContentErrorCode([] { CKVFReadSpectrumRawData raw(nullptr, nullptr); }), 137);
    EXPECT_EQ(ContentErrorCode([] { CKVFReadSpectrumLineData lines(nullptr, nullptr); }), 137);
}

}  // namespace
