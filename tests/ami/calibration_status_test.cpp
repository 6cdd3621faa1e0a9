// The calibration status records of Calibrator.ami: kept as read, never interpreted.

#include "calibrator-ami-reader/src/lib/calibration_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ami/ami_test_helpers.h"
#include "tests/support/ami_builder.h"

namespace {

using lumivane::test::AmiBuilder;
using lumivane::test::LoggedBy;
using lumivane::test::ReadRecord;
using lumivane::test::StreamFailureCode;
using lumivane::test::ThrownText;
using qorv::binaryio::IBinaryBase;
using qorv::io::CCalibrationContainer;
using qorv::io::CCalibrationStatus;
using ::testing::HasSubstr;
namespace stream_error = qorv::binaryio::stream_error;

// Builds status records of several versions field by field and checks what extraction keeps, how
// many bytes it leaves and how it fails. CalibrationData appends one nested calibration to the
// caller's builder, Status assembles a record around two of them, and the container test puts
// whole records into a list. Field order and version conditions in both builders must match the
// reader, since one wrong field shifts all bytes after it. In CalibrationData the major version
// counts too: 0.2 writes its pair as doubles, while 1.0 writes floats despite minor 0 and adds two
// closing doubles.
AmiBuilder& CalibrationData(AmiBuilder& b, uint16_t minor, uint16_t major = 0) {
    b.Head("CalibrationData", major, minor);
    for (int i = 0; i < 4; ++i) b.DoubleArray({1.0 + i});
    if (major == 0 && minor < 3) {
        b.DoubleArray({0.5, 1.5});
    } else {
        b.F32Array({0.5f, 1.5f});
    }
    b.DoubleArray({9.0}).F64(3.5);
    if (major >= 1) b.F64(4.5).F64(5.5);
    return b;
}

/// A status record of version 1.1 to 1.3; calibrations are empty byte arrays, references are
/// records of a version that is left unread.
std::vector<uint8_t> Status(uint16_t minor,
                            std::vector<uint8_t> timeStamp = AmiBuilder().TimeStamp().Take()) {
    AmiBuilder b;
    b.Head("CCalibrationStatus", 1, minor).U32(17).CString("desc").StdString("spectrum").U32Array({4, 5});
    // The array header announces two calibration data records, so exactly two CalibrationData
    // calls must follow; versions 0.2 and 1.0 cover the double and the float form.
    b.ByteArray({}).ByteArray({}).U32(8).StdString("result").ArrayHeader(2);
    CalibrationData(b, 2);
    CalibrationData(b, 0, 1);
    // A caller can pass a stamp that is refused here, which makes the reader fail in the middle of
    // an otherwise valid record.
    b.Append(timeStamp);
    if (minor >= 2) b.TimeStamp(2021);
    b.I32(1).I32(3);
    b.Head("CalibrationQualityCheck", 0, 2).ByteArray({}).DoubleArray({1}).DoubleArray({2}).F64(6.0);
    for (int i = 0; i < 4; ++i) b.DoubleArray({});
    // Both references are bare heads without a body, so the reader must go on right after each
    // head; in 1.3 the two strings come next.
    b.Head("ReferenceCalibrator", 2, 0).Head("ReferenceCalibrator", 0, 0);
    if (minor == 3) b.CString("scan=1").StdString("TIC");
    return b.Take();
}

TEST(CalibrationStatus, ReadsVersionsOnePointOneToOnePointThree) {
    for (uint16_t minor : {1, 2, 3}) {
        CCalibrationStatus status;
        std::string log;
        log = LoggedBy([&] {
            // Zero bytes left shows that the fields of each version were consumed: 1.1 lacks the
            // second time stamp and the strings, 1.2 has the stamp, 1.3 has both.
            EXPECT_EQ(ReadRecord(Status(minor), [&](IBinaryBase& in) { status.ExtractFromBlob(in); }), 0u)
                << minor;
        });
        EXPECT_EQ(status.statusValue, 17u);
        EXPECT_EQ(status.description, "desc");
        EXPECT_EQ(status.spectrumDescription, "spectrum");
        EXPECT_EQ(status.spectrumValues, (std::vector<uint32_t>{4, 5}));
        EXPECT_EQ(status.resultText, "result");
        ASSERT_EQ(status.calibrationData.size(), 2u);
        // Version 0.2 stores this pair as doubles but the record keeps floats; 0.5 and 1.5 are
        // exact in both types, so they can be compared for equality.
        EXPECT_EQ(status.calibrationData[0].floats, (std::vector<float>{0.5f, 1.5f}));
        // Version 0.2 ends before the two extra doubles, so this field stays at zero.
        EXPECT_EQ(status.calibrationData[0].second, 0.0);
        EXPECT_EQ(status.calibrationData[1].floats, (std::vector<float>{0.5f, 1.5f}));
        EXPECT_EQ(status.calibrationData[1].lists[3], (std::vector<double>{4.0}));
        EXPECT_EQ(status.calibrationData[1].third, 5.5);
        EXPECT_EQ(status.polarity, 1);
        EXPECT_EQ(status.msmsType, 3);
        EXPECT_EQ(status.qualityCheck.value, 6.0);
        EXPECT_FALSE(status.firstReference);
        EXPECT_EQ(status.spectrumId, minor == 3 ? "scan=1" : "");
        EXPECT_THAT(log,
                    HasSubstr("qorv.io.amiReader.calibrationStatus: version = 1." + std::to_string(minor)));
        EXPECT_THAT(log, HasSubstr(" polarity = 1, msmstype = 3\n"));
    }
    EXPECT_EQ(CCalibrationStatus().polarity, -1);
}

TEST(CalibrationStatus, RefusesOlderVersionsTimeStampsAndQualityChecks) {
    // Up to 1.0 the record ends in "Untested code path." after its spectrum description and array.
    const auto old =
        AmiBuilder().Head("CCalibrationStatus", 1, 0).U32(0).StdString("").StdString("").U32Array({}).Take();
    const auto older = AmiBuilder().Head("CCalibrationStatus", 0, 2).StdString("").U32Array({}).Take();
    for (const auto& bytes : {old, older}) {
        CCalibrationStatus status;
        EXPECT_EQ(ThrownText<std::runtime_error>(
                      [&] { ReadRecord(bytes, [&](IBinaryBase& in) { status.ExtractFromBlob(in); }); }),
                  "Untested code path.");
    }
    // Only the head is written, so the version has to be refused before a field is read; otherwise
    // the stream would run out first.
    const auto unknown = AmiBuilder().Head("CCalibrationStatus", 1, 4).Take();
    CCalibrationStatus status;
    EXPECT_EQ(ThrownText<std::runtime_error>(
                  [&] { ReadRecord(unknown, [&](IBinaryBase& in) { status.ExtractFromBlob(in); }); }),
              "CACException Wrong file format  0");

    // A time stamp whose inner date has version 1.1.
    auto badStamp = AmiBuilder()
                        .Head("CDateTimeTZI", 1, 0)
                        .Head("CDateTime", 1, 1)
                        .Append(std::vector<uint8_t>(11))
                        .Take();
    // This refusal comes from the stream library with its own code, not as the reader's
    // wrong-format exception.
    EXPECT_EQ(StreamFailureCode([&] {
                  ReadRecord(Status(1, badStamp), [&](IBinaryBase& in) { status.ExtractFromBlob(in); });
              }),
              stream_error::unexpected_version);
}

TEST(CalibrationStatus, TheContainerReplacesTheListOnlyWhenReadWhole) {
    std::vector<CCalibrationStatus> stati(1);
    stati[0].description = "previous";
    const auto list = AmiBuilder()
                          .Head("CCalibrationStati", 0, 1)
                          .ArrayHeader(2)
                          .Append(Status(3))
                          .Append(Status(1))
                          .Take();
    EXPECT_EQ(ReadRecord(list, [&](IBinaryBase& in) { CCalibrationContainer::ExtractFromBlob(in, stati); }),
              0u);
    // The list held one element before, so a size of two shows that the read replaces and does not
    // append.
    ASSERT_EQ(stati.size(), 2u);
    EXPECT_EQ(stati[0].chromatogramId, "TIC");

    // The missing byte belongs to the second record, so the first has already been read when the
    // failure comes.
    const auto cut = std::vector<uint8_t>(list.begin(), list.end() - 1);
    EXPECT_EQ(StreamFailureCode([&] {
                  ReadRecord(cut,
                             [&](IBinaryBase& in) { CCalibrationContainer::ExtractFromBlob(in, stati); });
              }),
              stream_error::out_of_bounds);
    EXPECT_EQ(stati.size(), 2u);
    // A count of zero leaves nothing else to object to, so version 0.2 alone causes the refusal.
    const auto wrong = AmiBuilder().Head("CCalibrationStati", 0, 2).ArrayHeader(0).Take();
    EXPECT_EQ(ThrownText<std::runtime_error>([&] {
                  ReadRecord(wrong,
                             [&](IBinaryBase& in) { CCalibrationContainer::ExtractFromBlob(in, stati); });
              }),
              "CACException Wrong file format  0");
}

}  // namespace
