// The Calibrator.ami file: its header, the blob length, the organizer record with its calibrator
// managers, and what a reader keeps between two opens.

#include "calibrator-ami-reader/src/lib/calibrator_ami_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calibrator-ami-reader/src/lib/ac_exception.h"
#include "foundation/binaryio/src/lib/stream_error.h"
#include "tests/ami/ami_test_helpers.h"
#include "tests/support/ami_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/truncated_prefix.h"

namespace {

using lumivane::test::AmiBuilder;
using lumivane::test::AmiFile;
using lumivane::test::ForEachTruncatedPrefix;
using lumivane::test::LoggedBy;
using lumivane::test::StreamFailureCode;
using lumivane::test::TempFolder;
using lumivane::test::ThrownText;
using lumivane::test::WriteCalibratorAmi;
using qorv::io::CACException;
using qorv::io::CalibratorAmiReader;
using ::testing::HasSubstr;
namespace stream_error = qorv::binaryio::stream_error;

/// The smallest complete organizer: version 1.2, no reference calibrators, an empty lock-mass
/// manager, use-lock-mass true.
std::vector<uint8_t> MinimalOrganizer() {
    // The reference flag comes first, then the lock-mass manager, and the use-lock-mass flag is
    // the final byte. A test below counts on that: dropping the last byte takes away just this
    // flag.
    return AmiBuilder()
        .Head("CDataFileCalibrationOrganizer", 1, 2)
        .Bool(false)
        .EmptyLockMassManager()
        .Bool(true)
        .Take();
}

/// Lock-mass manager 1.0 with `count` entries of version 1.3 without calibration.
AmiBuilder& LockMassManagerWithEmptyEntries(AmiBuilder& blob, uint32_t count) {
    blob.Head("CLockMassCalibrationMgr", 1, 0).Bool(false).ArrayHeader(count);
    // An entry is a head and a zero with no blob after it, so it counts as an entry without
    // holding a calibration.
    for (uint32_t i = 0; i < count; ++i) blob.Head("CLockMassCalibrationMgr::CCalibrationData", 1, 3).U32(0);
    // The builder goes back to the caller, who still has to append the use-lock-mass flag.
    return blob;
}

TEST(CalibratorAmiReader, MissingPathsAndFoldersLeaveTheReaderClosedWithAnInfoLine) {
    TempFolder folder;
    // Quotes and an ampersand in the folder name show how the logged path is escaped: each of
    // these characters gets an ampersand in front, so a "b" & c is logged as a &"b&" && c.
    const std::string missing = (folder.Path() / "a \"b\" & c" / "Calibrator.ami").string();
    struct Case {
        std::string path;
        std::string line;
    } cases[] = {
        {missing, "[INFO ] qorv.io.amiReader: Specified AMI file '\"" + folder.Path().string() +
                      "/a &\"b&\" && c/Calibrator.ami\"' doesn't exist.\n"},
        {folder.Path().string(), "[INFO ] qorv.io.amiReader: '\"" + folder.Path().string() +
                                     "\"' is not a regular file (expecting name of Calibrator.ami).\n"},
    };
    for (const Case& c : cases) {
        CalibratorAmiReader reader;
        // Starts as true so that a false afterwards can only come from open.
        bool opened = true;
        const std::string log = LoggedBy([&] { opened = reader.open(c.path); });
        EXPECT_FALSE(opened) << c.path;
        EXPECT_FALSE(reader.isOpen());
        EXPECT_THAT(log, HasSubstr(c.line));
    }
}

TEST(CalibratorAmiReader, ReadsAVersionTwoFileAndIgnoresBytesAfterTheRecord) {
    TempFolder folder;
    std::vector<uint8_t> blob = MinimalOrganizer();
    // The four bytes are added before AmiFile wraps the blob, so they lie behind a complete
    // organizer inside it; the reader has to stop after the record and must not demand that the
    // blob is used up.
    blob.insert(blob.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    CalibratorAmiReader reader;
    const std::string log =
        LoggedBy([&] { EXPECT_TRUE(reader.open(WriteCalibratorAmi(folder.Path(), AmiFile(blob)))); });
    EXPECT_TRUE(reader.isOpen());
    EXPECT_TRUE(reader.GetOrganizer().UseLockMass());
    EXPECT_FALSE(reader.GetOrganizer().GetReferenceCalibrators());
    // The compensator is there even for a file without reference calibrators, while the reference
    // list is null.
    EXPECT_NE(reader.GetOrganizer().GetTemperatureCompensator(), nullptr);
    EXPECT_THAT(log, HasSubstr("[DEBUG] qorv.io.amiReader: AMI file version = 2\n"));
    EXPECT_THAT(log, HasSubstr("qorv.io.amiReader.dataFileCalibrationOrganizer: version = 1.2, flag = 0\n"));
}

TEST(CalibratorAmiReader, FileVersionsOtherThanTwo) {
    TempFolder folder;
    CalibratorAmiReader reader;
    // Version 3: refused without reading a length (there is none).
    EXPECT_FALSE(
        reader.open(WriteCalibratorAmi(folder.Path(), lumivane::test::ByteBuilder().U32(3).U32(0).Take())));
    // Version 3 is answered with false and no exception, whereas version 1 below throws; callers
    // have to handle both.
    EXPECT_FALSE(reader.isOpen());
    // Version 1: refused before its length is read.
    const auto path = WriteCalibratorAmi(folder.Path(), lumivane::test::ByteBuilder().U32(1).U32(0).Take());
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { reader.open(path); }), "Untested code path.");
    // The throwing path must leave the reader closed as well, so that isOpen gives the right
    // answer after a caught exception.
    EXPECT_FALSE(reader.isOpen());
}

TEST(CalibratorAmiReader, ShortFilesAndBlobsFailWithTheStreamReadFailure) {
    TempFolder folder;
    const std::vector<uint8_t> whole = AmiFile(MinimalOrganizer());
    // Inside the header words, inside the length, inside the blob: nothing is taken from
    // missing bytes.
    ForEachTruncatedPrefix(whole, [&](const std::vector<uint8_t>& prefix) {
        CalibratorAmiReader reader;
        const auto path = WriteCalibratorAmi(folder.Path(), prefix);
        EXPECT_EQ(StreamFailureCode([&] { reader.open(path); }), stream_error::out_of_bounds)
            << prefix.size();
        EXPECT_FALSE(reader.isOpen());
    });

    std::vector<uint8_t> record = MinimalOrganizer();
    // Without its last byte the record lacks the use-lock-mass flag, so even a reader that cut the
    // announced length down to the bytes present would run out.
    record.pop_back();
    std::vector<uint8_t> hugeLength = AmiFile(record);
    // Bytes 8 to 11 hold the blob length, after the header words; setting all four to 0xFF gives
    // 4294967295 whatever the byte order.
    hugeLength[8] = hugeLength[9] = hugeLength[10] = hugeLength[11] = 0xFF;
    // A blob of length zero is the other extreme: header and length are complete, but there is no
    // byte for the organizer's head.
    const std::vector<uint8_t> cases[] = {AmiFile({}), hugeLength};
    for (const std::vector<uint8_t>& file : cases) {
        CalibratorAmiReader reader;
        const auto path = WriteCalibratorAmi(folder.Path(), file);
        EXPECT_EQ(StreamFailureCode([&] { reader.open(path); }), stream_error::out_of_bounds);
        EXPECT_FALSE(reader.isOpen());
    }
}

TEST(CalibratorAmiReader, OrganizerVersionsAndCalibratorManagers) {
    // The number in front selects the manager kind: 0 is followed by a single manager, 1 by a
    // multi manager.
    const auto single =
        AmiBuilder().U32(0).Head("CSingleCalibratorManager", 1, 1).ByteArray({1, 2, 3}).Take();
    // The multi manager writes its count before the arrays; the empty second array still has to be
    // consumed as an element.
    const auto multi =
        AmiBuilder().U32(1).Head("CMultiCalibratorManager", 0, 5).U32(2).ByteArray({1}).ByteArray({}).Take();
    // An unknown kind has no body, so only its four bytes may be consumed. In the 1.1 case the
    // next byte is 5, which is read as the use-lock-mass flag and, being nonzero, gives true.
    const auto otherKind = AmiBuilder().U32(7).Take();
    struct Case {
        const char* name;
        uint16_t minor;
        std::vector<uint8_t> manager;  // empty: has-calibrator-manager false
        std::vector<uint8_t> flag;     // the use-lock-mass byte, when the version has one
        bool useLockMass;
    } cases[] = {
        {"1.0 without manager", 0, {}, {}, false},
        {"1.0 with a single manager", 0, single, {}, false},
        {"1.1 with a multi manager", 1, multi, {1}, true},
        {"1.1 with manager kind 7: the next byte is the flag", 1, otherKind, {5}, true},
        {"1.1 without manager", 1, {}, {0}, false},
        {"1.2: no manager field", 2, {}, {1}, true},
    };
    for (const Case& c : cases) {
        AmiBuilder blob;
        blob.Head("CDataFileCalibrationOrganizer", 1, c.minor).Bool(false).EmptyLockMassManager();
        // The has-manager flag exists only up to 1.1 and is derived from the bytes: an empty
        // vector writes false and appends nothing. Writing it for 1.2 as well would put a zero
        // where the use-lock-mass flag is read.
        if (c.minor <= 1) blob.Bool(!c.manager.empty()).Append(c.manager);
        blob.Append(c.flag);
        TempFolder folder;
        CalibratorAmiReader reader;
        EXPECT_TRUE(reader.open(WriteCalibratorAmi(folder.Path(), AmiFile(blob.Get())).string())) << c.name;
        EXPECT_TRUE(reader.isOpen()) << c.name;
        // Version 1.0 stores no flag, and the expected answer is then false, with or without a
        // manager.
        EXPECT_EQ(reader.GetOrganizer().UseLockMass(), c.useLockMass) << c.name;
    }
}

TEST(CalibratorAmiReader, RefusesUnknownOrganizerAndManagerVersions) {
    const std::string wrongFormat = "CACException Wrong file format  0";
    const std::vector<uint8_t> blobs[] = {
        AmiBuilder()
            .Head("CDataFileCalibrationOrganizer", 1, 3)
            .Bool(false)
            .EmptyLockMassManager()
            .Bool(true)
            .Take(),
        AmiBuilder()
            .Head("CDataFileCalibrationOrganizer", 1, 1)
            .Bool(false)
            .EmptyLockMassManager()
            .Bool(true)
            .U32(0)
            .Head("CSingleCalibratorManager", 1, 2)
            .ByteArray({})
            .Bool(true)
            .Take(),
        AmiBuilder()
            .Head("CDataFileCalibrationOrganizer", 1, 0)
            .Bool(false)
            .EmptyLockMassManager()
            .Bool(true)
            .U32(1)
            .Head("CMultiCalibratorManager", 2, 0)
            .U32(0)
            .Take(),
    };
    // The three blobs carry organizer 1.3, single manager 1.2 and multi manager 2.0. In each, one
    // version is unknown to the reader, and the same text is expected whichever record it belongs
    // to.
    for (const std::vector<uint8_t>& blob : blobs) {
        TempFolder folder;
        CalibratorAmiReader reader;
        const auto path = WriteCalibratorAmi(folder.Path(), AmiFile(blob));
        EXPECT_EQ(ThrownText<CACException>([&] { reader.open(path); }), wrongFormat);
        EXPECT_FALSE(reader.isOpen());
    }
}

TEST(CalibratorAmiReader, RefusesCountsBeyondTheBlobBeforeLooping) {
    // A multi manager announcing 2^32 - 1 byte arrays in a few bytes.
    const auto blob = AmiBuilder()
                          .Head("CDataFileCalibrationOrganizer", 1, 0)
                          .Bool(false)
                          .EmptyLockMassManager()
                          .Bool(true)
                          .U32(1)
                          .Head("CMultiCalibratorManager", 1, 0)
                          .U32(0xFFFFFFFF)
                          .ByteArray({})
                          .Take();
    TempFolder folder;
    CalibratorAmiReader reader;
    const auto path = WriteCalibratorAmi(folder.Path(), AmiFile(blob));
    // The file itself is whole, so the failure comes from the count. Reserving room for 4294967295
    // arrays before comparing the count with the blob would ask for gigabytes of memory.
    EXPECT_EQ(StreamFailureCode([&] { reader.open(path); }), stream_error::out_of_bounds);
}

TEST(CalibratorAmiReader, ASecondOpenForgetsWhatTheFirstFileGave) {
    // Both files have to exist side by side, because the first is opened again after the second.
    TempFolder first;
    TempFolder second;
    AmiBuilder withData;
    withData.Head("CDataFileCalibrationOrganizer", 1, 2).Bool(false);
    LockMassManagerWithEmptyEntries(withData, 3).Bool(true);
    const auto firstPath = WriteCalibratorAmi(first.Path(), AmiFile(withData.Get()));
    // Version 1.0 has no use-lock-mass flag of its own.
    const auto secondPath =
        WriteCalibratorAmi(second.Path(), AmiFile(AmiBuilder()
                                                      .Head("CDataFileCalibrationOrganizer", 1, 0)
                                                      .Bool(false)
                                                      .EmptyLockMassManager()
                                                      .Bool(false)
                                                      .Take()));

    CalibratorAmiReader reader;
    ASSERT_TRUE(reader.open(firstPath.string()));
    EXPECT_TRUE(reader.GetOrganizer().UseLockMass());
    EXPECT_EQ(reader.GetOrganizer().GetLockMassCalibrationMgr().GetCalibrationCount(), 3u);

    ASSERT_TRUE(reader.open(secondPath.string()));
    // Version 1.0 has no flag to read, so a true left over from the first file would show here.
    EXPECT_FALSE(reader.GetOrganizer().UseLockMass());
    EXPECT_FALSE(reader.GetOrganizer().GetLockMassCalibrationMgr().HasCalibrations());

    // Loads data again so that the failed open that follows has something to clear.
    ASSERT_TRUE(reader.open(firstPath.string()));
    EXPECT_FALSE(reader.open((second.Path() / "missing.ami").string()));
    EXPECT_FALSE(reader.isOpen());
    // The organizer still answers after a failed open, with the values of an empty one.
    EXPECT_FALSE(reader.GetOrganizer().UseLockMass());
    EXPECT_FALSE(reader.GetOrganizer().GetLockMassCalibrationMgr().HasCalibrations());
}

}  // namespace
