// Reference calibrators stored in the calibration text form (reference transformator records of
// version 0.2): the undefined family that the text reader refuses, and temperature-compensated
// TOF2 references that older lists store without their compensation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibrator-ami-reader/src/lib/reference_calibrators.h"
#include "tests/ami/ami_test_helpers.h"
#include "tests/support/ami_builder.h"

namespace {

using lumivane::test::AmiBuilder;
using lumivane::test::LoggedBy;
using lumivane::test::ReadRecord;
using lumivane::test::ThrownText;
using qorv::binaryio::IBinaryBase;
using qorv::calibration::ICalibrationTransformatorPtr;
using qorv::io::CReferenceCalibrators;
using ::testing::HasSubstr;
namespace C = qorv::calibration::Constants;

// Uses the library's own serializer, so the texts fed to the reader are in the form the library
// writes and need not be spelled out by hand.
std::string TextOf(const ICalibrationTransformatorPtr& transformator) {
    std::string text;
    qorv::calibration::CreateCalibrationTransformatorFactorySerialization()->SerializeToString(transformator,
                                                                                               text);
    return text;
}

/// A temperature-compensated TOF2 calibration (strategy 13) measured at `temperatures`.
ICalibrationTransformatorPtr CompensatedTof2(const std::vector<double>& temperatures) {
    // The second vector needs one value per temperature, hence its size is taken from
    // `temperatures`. The number of temperatures is what the refusal test below varies.
    return qorv::calibration::CreateCalibrationTransformatorFactory()->createTransformator(
        C::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(
            0.1, 2000.0, 0.0, 0.0, 0.25, temperatures, std::vector<double>(temperatures.size(), 1.5), 1),
        C::CreateCalibrationConstantsPhysicalTOF(0.125, 0.5));
}

/// A list of the given version with one text entry per (polarity, text), and the status list the
/// version carries.
std::vector<uint8_t> TextList(uint16_t minor, const std::vector<std::pair<int32_t, std::string>>& entries) {
    AmiBuilder b;
    // The array count comes from the entries themselves, so these lists are always consistent; a
    // wrong count would shift everything that follows.
    b.Head("CReferenceCalibrators", 0, minor).ArrayHeader(static_cast<uint32_t>(entries.size()));
    for (const auto& [polarity, text] : entries) {
        b.Head("ReferenceCalibrator", 0, 3).I32(polarity).I32(0).ReferenceTransformatorText(text);
    }
    // The status list belongs to the record from version 0.2 on. Writing it for 0.1 would add
    // bytes that the version does not have, and leaving it out for 0.2 or 0.3 would end the data
    // too early.
    if (minor >= 2) b.Head("CCalibrationStati", 0, 1).ArrayHeader(0);
    return b.Take();
}

uint64_t ReadList(const std::vector<uint8_t>& bytes, CReferenceCalibrators& list) {
    return ReadRecord(bytes, [&](IBinaryBase& in) { list.ExtractFromBlob(in); });
}

// One entry that the text reader refuses must not cost the rest of the list. Polarity 0 has a text
// of the undefined strategy 5, polarity 1 a usable linear calibration, and the read as a whole
// still succeeds.
TEST(ReferenceTexts, AnUndefinedFamilyIsDroppedWithADebugLine) {
    const auto linear =
        qorv::calibration::CreateCalibrationTransformatorFactory()->createTransformatorLinear(100.0, 0.5);
    CReferenceCalibrators list;
    std::string log;
    log = LoggedBy([&] {
        EXPECT_EQ(ReadList(TextList(2, {{0, "V1.0CCalibrator 5 1"}, {1, TextOf(linear)}}), list), 0u);
    });
    ASSERT_EQ(list.GetEntries().size(), 1u);
    // The entries have different polarities, so the 1 shows which of them survived.
    EXPECT_EQ(list.GetEntries()[0].GetPolarity(), 1);
    ASSERT_TRUE(list.GetEntries()[0].GetTransformator());
    // Reading builds a new object from the text, so the comparison is by content and not by
    // pointer.
    EXPECT_TRUE(list.GetEntries()[0].GetTransformator()->IsEqual(linear));
    // The dropped entry leaves its trace only in the log, at DEBUG level. The text contains the
    // message of the calibration library's exception, so a changed wording there breaks this check
    // too.
    EXPECT_THAT(log,
                HasSubstr("[DEBUG] qorv.io.amiReader.deserializeReferenceCalibrator: Failed to deserialize "
                          "reference transformator. calibration-core exception: Calibration "
                          "deserialization failed: unknown calibration strategy: 5 - assuming this is "
                          "because we were trying to deserialize an undefined (5) transformator which is "
                          "not needed anyway.\n"));
}

// Two conditions have to meet for a refusal: a list version below 0.3 and a calibration with a
// single temperature. Unlike the undefined family above, such an entry is not dropped but ends the
// whole read.
TEST(ReferenceTexts, SingleTemperatureTofTwoReferencesAreRefusedBeforeListVersionZeroPointThree) {
    // The last two cases each lift one condition: two temperatures pass in version 0.2, and a
    // single one passes in version 0.3.
    const struct Case {
        uint16_t minor;
        std::vector<double> temperatures;
        bool refused;
    } cases[] = {
        {2, {20.5}, true},
        {1, {20.5}, true},
        {2, {20.5, 21.25}, false},
        {3, {20.5}, false},
    };
    for (const Case& c : cases) {
        const auto bytes = TextList(c.minor, {{0, TextOf(CompensatedTof2(c.temperatures))}});
        CReferenceCalibrators list;
        if (c.refused) {
            EXPECT_EQ(ThrownText<std::runtime_error>([&] { ReadList(bytes, list); }),
                      "CReferenceCalibrators::ExtractFromBlob: this AMI contains problematic information.");
        } else {
            EXPECT_EQ(ReadList(bytes, list), 0u) << c.minor;
            ASSERT_EQ(list.GetEntries().size(), 1u);
            // Strategy 13 shows that the accepted entry is still the temperature-compensated
            // calibration that was written, and not a plain TOF2 one.
            EXPECT_EQ(list.GetEntries()[0].GetTransformator()->GetCalibrationStrategy(), 13);
        }
    }
}

}  // namespace
