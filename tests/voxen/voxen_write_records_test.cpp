/*
 * Tests the records that carry a spectrum's parameters, its data description and its peak list to
 * the writer. Most of the cases concern the parameter record, which keeps parsed numbers and texts
 * beside raw strings and looks a key up in the parsed form first. The look-ups return a bool and
 * write their output argument only on success, so the tests preload that argument and check that
 * it survives a failure.
 */
#include "backends/voxen/writer/voxen_write_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace QORV::OMRA::VOXEN;

namespace {

CVoxenWriteSpectrumParameter Parameter() {
    return CVoxenWriteSpectrumParameter("/data/run", kVoxenSpectrumAcquired, nullptr);
}

}  // namespace

TEST(VoxenWriteSpectrumParameter, StartsWithoutCalibrationOrIdentity) {
    const CVoxenWriteSpectrumParameter parameter = Parameter();
    EXPECT_TRUE(parameter.GetSpectrumGuid().IsNil());
    EXPECT_EQ(parameter.GetAnalysisFolder(), "/data/run");
    EXPECT_EQ(parameter.GetSpectrumFolder(), "");
    EXPECT_EQ(parameter.GetCalibrationStrategy(), 5);
    // Both sets of constants start at -1.0 in each place, so a reader must not take zero as the
    // sign of a missing calibration.
    EXPECT_EQ(parameter.GetLinearConstants(), (CVoxenWriteSpectrumParameter::LinearConstants{-1.0, -1.0}));
    EXPECT_EQ(parameter.GetTofConstants(),
              (CVoxenWriteSpectrumParameter::TofConstants{-1.0, -1.0, -1.0, -1.0, -1.0}));
}

TEST(VoxenWriteSpectrumParameter, FindsNumbersAndTextsBeforeTheirRawForms) {
    CVoxenWriteSpectrumParameter parameter = Parameter();
    // The two forms disagree on purpose: 2.0 must win over the raw " 1". AQOP_m has a raw form
    // alone, which is parsed to 1 despite the blank and the newline.
    parameter.Numbers()["DataTyp"] = 2.0;
    parameter.RawTexts()["DataTyp"] = " 1";
    parameter.RawTexts()["AQOP_m"] = " 1\n";
    parameter.RawTexts()["SEGNO"] = " none";
    parameter.Texts()["Acquver"] = "OMRA7";
    parameter.RawTexts()["Acquver"] = " <old>";
    parameter.RawTexts()["SMPNAM"] = " <S1> \n";

    double number = 0.0;
    EXPECT_TRUE(parameter.FindNumber("DataTyp", number));
    EXPECT_EQ(number, 2.0);
    EXPECT_TRUE(parameter.FindNumber("AQOP_m", number));
    EXPECT_EQ(number, 1.0);
    // A raw text that is no number (" none") and an absent key must both leave this 7 in place.
    number = 7.0;
    EXPECT_FALSE(parameter.FindNumber("SEGNO", number));
    EXPECT_FALSE(parameter.FindNumber("missing", number));
    EXPECT_EQ(number, 7.0);

    std::string text;
    EXPECT_TRUE(parameter.FindText("Acquver", text));
    EXPECT_EQ(text, "OMRA7");
    EXPECT_TRUE(parameter.FindText("SMPNAM", text));
    // The raw " <S1> \n" loses its angle brackets and the white space around them.
    EXPECT_EQ(text, "S1");
    EXPECT_FALSE(parameter.FindText("missing", text));
    EXPECT_EQ(text, "S1");
}

TEST(VoxenWriteSpectrumParameter, FindIntegerRefusesNumbersAnIntCannotHold) {
    CVoxenWriteSpectrumParameter parameter = Parameter();
    // Fractions are cut towards zero, so 1.9 gives 1 and -1.9 gives -1. NaN, infinity and 3e9,
    // which is above the 32-bit maximum of 2147483647, must be refused before the cast, since
    // converting such a double to int is undefined in C++.
    parameter.Numbers()["a"] = 1.9;
    parameter.Numbers()["b"] = -1.9;
    parameter.Numbers()["nan"] = std::nan("");
    parameter.Numbers()["big"] = 3e9;
    parameter.Numbers()["inf"] = -std::numeric_limits<double>::infinity();
    int value = 42;
    EXPECT_TRUE(parameter.FindInteger("a", value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(parameter.FindInteger("b", value));
    EXPECT_EQ(value, -1);
    for (const char* key : {"nan", "big", "inf", "missing"}) {
        value = 42;
        EXPECT_FALSE(parameter.FindInteger(key, value)) << key;
        EXPECT_EQ(value, 42) << key;
    }
}

TEST(VoxenWriteSpectrumData, RangeIsReportedOnlyOnceSet) {
    CVoxenWriteSpectrumData data(kVoxenStorageIntegers, "/data/run");
    std::int32_t minimum = 5;
    std::int32_t maximum = 6;
    // Until SetRange is called the record has no range to give, and the caller's 5 stays as it
    // was.
    EXPECT_FALSE(data.GetRange(minimum, maximum));
    EXPECT_EQ(minimum, 5);
    data.SetRange(-3, 9);
    EXPECT_TRUE(data.GetRange(minimum, maximum));
    EXPECT_EQ(minimum, -3);
    EXPECT_EQ(maximum, 9);
    EXPECT_EQ(data.GetStorageType(), kVoxenStorageIntegers);
    EXPECT_EQ(data.GetPath(), "/data/run");
}

TEST(VoxenWritePeakList, HoldsANewDocument) {
    const CVoxenWritePeakList peakList;
    // Must be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(peakList.GetPeakList(), nullptr);
    EXPECT_EQ(peakList.GetPeakList()->GetOpenMode(), QORV::OMRA::CXMLPeakList::kNewDocument);
}
