// The measurement-mode key: its field order, validity on both of its interfaces, its one-line
// text and independent clones.

#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

using namespace qorv::calibration;
using qorv::calibration::Transformation::MeasurementModeInfo;
using qorv::nrxlegacy::IRefCalibKey;

namespace {

// The order here is polarity first, while the MeasurementModeInfo constructor takes the
// acquisition mode first. Keep the two apart when adding rows.
struct Fields {
    std::uint8_t polarity;
    std::uint8_t acquisitionMode;
    std::uint8_t scanMode;
    std::uint8_t msmsLevel;
};

// Taking the interface lets the same check serve a key held by value and a clone reached through a
// pointer.
void ExpectFields(const IMeasurementModeInfo& key, const Fields& expected) {
    EXPECT_EQ(key.GetPolarity(), expected.polarity);
    EXPECT_EQ(key.GetAcquisitionMode(), expected.acquisitionMode);
    EXPECT_EQ(key.GetScanMode(), expected.scanMode);
    EXPECT_EQ(key.GetMSMSLevel(), expected.msmsLevel);
}

// The fields go in through the named setters, so the table below does not depend on the argument
// order of the constructor.
MeasurementModeInfo WithFields(const Fields& fields) {
    MeasurementModeInfo key;
    key.SetPolarity(fields.polarity);
    key.SetAcquisitionMode(fields.acquisitionMode);
    key.SetScanMode(fields.scanMode);
    key.SetMSMSLevel(fields.msmsLevel);
    return key;
}

// The value 255 marks a field as unset: in any one of the four fields it makes the key invalid.
// Other codes without a name, such as polarity 7, keep the key valid and print as "? (7)", while
// 255 prints as a bare "?". The level has no names and prints as a number even at 255.
TEST(MeasurementModeInfo, PrintsAndValidatesEveryCode) {
    struct Case {
        Fields fields;
        bool valid;
        const char* text;  // after the leading tab, before the newline
    };
    const Case cases[] = {
        {{0, 0, 0, 0},
         true,
         "MeasurementModeInfo[ Polarity = +, AcquisitionMode = ? (0), ScanMode = MS, MSMSLevel = 0] "},
        {{255, 255, 255, 255},
         false,
         "MeasurementModeInfo[ Polarity = ?, AcquisitionMode = ?, ScanMode = ?, MSMSLevel = 255] "},
        {{1, 2, 3, 0},
         true,
         "MeasurementModeInfo[ Polarity = -, AcquisitionMode = TOF reflector, ScanMode = MSMS-HiRes, "
         "MSMSLevel = 0] "},
        {{0, 1, 1, 2},
         true,
         "MeasurementModeInfo[ Polarity = +, AcquisitionMode = TOF linear, ScanMode = MS-HiRes, MSMSLevel = "
         "2] "},
        {{7, 3, 4, 254},
         true,
         "MeasurementModeInfo[ Polarity = ? (7), AcquisitionMode = ? (3), ScanMode = ? (4), MSMSLevel = "
         "254] "},
        {{0, 1, 2, 255},
         false,
         "MeasurementModeInfo[ Polarity = +, AcquisitionMode = TOF linear, ScanMode = MSMS, MSMSLevel = "
         "255] "},
        {{255, 1, 2, 1},
         false,
         "MeasurementModeInfo[ Polarity = ?, AcquisitionMode = TOF linear, ScanMode = MSMS, MSMSLevel = 1] "},
        {{0, 255, 2, 1},
         false,
         "MeasurementModeInfo[ Polarity = +, AcquisitionMode = ?, ScanMode = MSMS, MSMSLevel = 1] "},
        {{0, 1, 255, 1},
         false,
         "MeasurementModeInfo[ Polarity = +, AcquisitionMode = TOF linear, ScanMode = ?, MSMSLevel = 1] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MeasurementModeInfo key = WithFields(c.fields);
        ExpectFields(key, c.fields);
        // The key inherits IsValid from two interfaces. Each cast calls it through one of them,
        // and both must give the same answer.
        EXPECT_EQ(static_cast<const IMeasurementModeInfo&>(key).IsValid(), c.valid);
        EXPECT_EQ(static_cast<const IRefCalibKey&>(key).IsValid(), c.valid);
        EXPECT_EQ(key.ToString(), "\t" + std::string(c.text) + "\n");
    }
}

TEST(MeasurementModeInfo, DefaultKeyIsAllZeroAndValid) {
    const MeasurementModeInfo key;
    ExpectFields(key, {0, 0, 0, 0});
    EXPECT_TRUE(key.IsValid());
}

TEST(MeasurementModeInfo, ConstructorTakesAcquisitionModeFirst) {
    // The arguments 2, 1, 3, 0 become acquisition mode 2, polarity 1, scan mode 3 and level 0.
    // Distinct values for the first three make a swap visible.
    const MeasurementModeInfo key(2, 1, 3, 0);
    ExpectFields(key, {1, 2, 3, 0});
    const IRefCalibKey& legacy = key;
    EXPECT_EQ(legacy.GetPolarity(), 1);
    EXPECT_EQ(legacy.GetAcquisitionMode(), 2);
    EXPECT_EQ(legacy.GetScanMode(), 3);
    EXPECT_EQ(legacy.GetMSMSLevel(), 0);
}

// One override in a derived class has to replace the function of both interfaces; otherwise the
// legacy side would still report the default key as valid.
TEST(MeasurementModeInfo, DerivedValidityAnswersForTheLegacyInterfaceToo) {
    class NeverValid : public MeasurementModeInfo {
    public:
        bool IsValid() const override { return false; }
    };
    const NeverValid key;
    EXPECT_FALSE(static_cast<const IRefCalibKey&>(key).IsValid());
}

TEST(MeasurementModeInfo, CloneIsIndependentOfItsSource) {
    const IMeasurementModeInfoPtr source = std::make_shared<MeasurementModeInfo>(2, 1, 3, 4);
    const IMeasurementModeInfoPtr copy = CloneShared(source);
    // This compares addresses, not contents. It is an assertion because the remaining checks mean
    // nothing if both pointers lead to the same key.
    ASSERT_NE(copy, source);
    ExpectFields(*copy, {1, 2, 3, 4});
    // A clone obtained through one interface still has the full type, so the cast across to the
    // legacy interface succeeds.
    EXPECT_NE(std::dynamic_pointer_cast<IRefCalibKey>(copy), nullptr);

    copy->SetPolarity(0);
    copy->SetAcquisitionMode(1);
    copy->SetScanMode(0);
    // Setting the level to 255 makes the copy invalid, while the source keeps level 4 and stays
    // valid.
    copy->SetMSMSLevel(255);
    ExpectFields(*source, {1, 2, 3, 4});
    EXPECT_TRUE(source->IsValid());
    EXPECT_FALSE(copy->IsValid());
}

}  // namespace
