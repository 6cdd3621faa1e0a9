// The reference calibrator records of Calibrator.ami with stored calibrations:
// the list's clean-up, the entry and reference transformator forms, and a
// second open of the reader.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibrator-ami-reader/src/lib/ac_exception.h"
#include "calibrator-ami-reader/src/lib/calibrator_ami_reader.h"
#include "calibrator-ami-reader/src/lib/lock_mass_calibration_mgr.h"
#include "calibrator-ami-reader/src/lib/reference_calibrators.h"
#include "tests/ami/ami_test_helpers.h"
#include "tests/support/ami_builder.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/temp_folder.h"

namespace {

using lumivane::test::AmiBuilder;
using lumivane::test::AmiFile;
using lumivane::test::LoggedBy;
using lumivane::test::ReadRecord;
using lumivane::test::StandardLinearCalibrationBlob;
using lumivane::test::TempFolder;
using lumivane::test::ThrownText;
using lumivane::test::WriteCalibratorAmi;
using qorv::binaryio::IBinaryBase;
using qorv::io::CLockMassCalibrationMgr;
using qorv::io::CReferenceCalibrators;
using ::testing::HasSubstr;

// Exceptions from the extraction pass through, which the refusal tests rely on; for a complete
// record the result is expected to be 0.
uint64_t ReadList(const std::vector<uint8_t>& bytes, CReferenceCalibrators& list) {
    return ReadRecord(bytes, [&](IBinaryBase& in) { list.ExtractFromBlob(in); });
}

/// An entry of version 0.3 whose reference record is given whole.
AmiBuilder& Entry(AmiBuilder& b, int32_t polarity, const std::vector<uint8_t>& reference) {
    // The MSMS type is fixed at 0. The reference bytes go in unchecked, so a test can place a
    // record here that the reader skips or refuses.
    return b.Head("ReferenceCalibrator", 0, 3).I32(polarity).I32(0).Append(reference);
}

// The polarities are stored as 0, 2 and 1. The clean-up removes the entry with 2, although its
// calibration is readable, and keeps the others in their order.
TEST(StoredCalibrations, CleanUpDropsEntriesWithoutPolarity) {
    const auto blob = StandardLinearCalibrationBlob();
    AmiBuilder b;
    b.Head("CReferenceCalibrators", 0, 1)
        .ArrayHeader(3)
        .ReferenceEntry(0, 0, blob)
        .ReferenceEntry(2, 0, blob);
    b.ReferenceEntry(1, 4, blob);
    CReferenceCalibrators list;
    std::string log;
    // The log is taken around the read alone, so the lines checked below all stem from this list.
    log = LoggedBy([&] { EXPECT_EQ(ReadList(b.Get(), list), 0u); });  // no status list in 0.1
    ASSERT_EQ(list.GetEntries().size(), 2u);
    EXPECT_EQ(list.GetEntries()[0].GetPolarity(), 0);
    EXPECT_EQ(list.GetEntries()[1].GetPolarity(), 1);
    // The last entry is the only one with an MSMS type other than 0, so the 4 confirms that it
    // moved up to index 1 with its own data.
    EXPECT_EQ(list.GetEntries()[1].GetMSMSType(), 4);
    ASSERT_TRUE(list.GetEntries()[1].GetTransformator());
    EXPECT_EQ(list.GetEntries()[1].GetTransformator()->IndexToMass(10), 105.0);
    EXPECT_THAT(log, HasSubstr("qorv.io.amiReader.referenceCalibrators: version = 0.1\n"));
    // This count is logged before the clean-up and is therefore 3, the number in the array header;
    // the later line gives the 2 that remain.
    EXPECT_THAT(log, HasSubstr("qorv.io.amiReader.referenceCalibrators: read 3 "
                               "reference calibrators.\n"));
    EXPECT_THAT(log, HasSubstr("qorv.io.amiReader.referenceCalibrators: after "
                               "cleanup: 2 reference calibrators.\n"));
    EXPECT_THAT(log, HasSubstr("qorv.io.amiReader.referenceCalibrator:  polarity "
                               "= 1, msmstype = 4\n"));
}

TEST(StoredCalibrations, UnreadableCalibrationsAreDroppedAndTheStatusListFollows) {
    AmiBuilder b;
    // The header counts all four entries although only one ends up in the list, because the count
    // describes what is stored and not what is usable.
    b.Head("CReferenceCalibrators", 0, 2).ArrayHeader(4);
    // A reference record of version 2.0 is left unread: the next entry follows at
    // once.
    Entry(b, 0, AmiBuilder().Head("ReferenceCalibrator", 2, 0).Take());
    // The only usable entry comes straight after a reference record that is left unread, so it can
    // be found only if that record took up no more than its head.
    b.ReferenceEntry(1, 0, StandardLinearCalibrationBlob());
    // A blob that cannot be read, and a reference record of version 0.0, which
    // holds nothing.
    b.ReferenceEntry(0, 0, {0x02, 0x10});
    Entry(b, 0, AmiBuilder().Head("ReferenceCalibrator", 0, 0).Take());
    // The status list follows the fourth entry. It can be read only if each dropped entry consumed
    // exactly its own bytes; one byte too many or too few would make this head unreadable.
    b.Head("CCalibrationStati", 0, 1).ArrayHeader(0);
    CReferenceCalibrators list;
    EXPECT_EQ(ReadList(b.Get(), list), 0u);
    ASSERT_EQ(list.GetEntries().size(), 1u);
    EXPECT_EQ(list.GetEntries()[0].GetPolarity(), 1);
    EXPECT_TRUE(list.GetCalibrationStatus().empty());
}

TEST(StoredCalibrations, RefusesUnknownVersionsAndOldEntryForms) {
    // Version 0.3 would carry a status list after the array. It is left out, as the read is
    // expected to throw while still inside the single entry.
    const auto listOf = [](const std::vector<uint8_t>& entry) {
        return AmiBuilder().Head("CReferenceCalibrators", 0, 3).ArrayHeader(1).Append(entry).Take();
    };
    // The entry around the reference is of a supported version, so a refusal must come from the
    // reference record itself.
    const auto entryWith = [](const std::vector<uint8_t>& reference) {
        return AmiBuilder().Head("ReferenceCalibrator", 0, 3).I32(0).I32(0).Append(reference).Take();
    };
    // The version counts at three levels: list, entry and reference. Entries of version 0.1 (a
    // string) and 0.2 (a byte array) are refused, as are references of 0.1 and 0.3. Contrast the
    // test above, where references of 0.0 and 2.0 only lose their entry.
    const struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {AmiBuilder().Head("CReferenceCalibrators", 0, 4).ArrayHeader(0).Take(),
         "CACException Wrong file format  0"},
        {listOf(
             AmiBuilder().Head("ReferenceCalibrator", 1, 0).I32(0).I32(0).ReferenceTransformator({}).Take()),
         "CACException Wrong file format: unsupported version.  0"},
        {listOf(AmiBuilder().Head("ReferenceCalibrator", 0, 1).I32(0).I32(0).StdString("x").Take()),
         "Untested code path."},
        {listOf(AmiBuilder().Head("ReferenceCalibrator", 0, 2).I32(0).I32(0).ByteArray({}).Take()),
         "Untested code path."},
        {listOf(entryWith(AmiBuilder().Head("ReferenceCalibrator", 0, 1).Take())), "Untested code path."},
        {listOf(entryWith(AmiBuilder().Head("ReferenceCalibrator", 0, 3).Take())), "Shouldn't happen."},
    };
    for (const Case& c : cases) {
        CReferenceCalibrators list;
        EXPECT_EQ(ThrownText<std::runtime_error>([&] { ReadList(c.bytes, list); }), c.text);
    }
}

// The reader keeps its organizer between calls of open, so the second file has to clear what the
// first one left. Two folders keep the files apart.
TEST(StoredCalibrations, ASecondOpenWithoutReferencesKeepsNone) {
    TempFolder first;
    TempFolder second;
    AmiBuilder withReferences;
    // The first flag announces the reference list, which stands before the lock-mass manager. In
    // the second file the flag is false and the manager follows at once.
    withReferences.Head("CDataFileCalibrationOrganizer", 1, 2).Bool(true);
    withReferences.Head("CReferenceCalibrators", 0, 1)
        .ArrayHeader(1)
        .ReferenceEntry(0, 0, StandardLinearCalibrationBlob());
    withReferences.EmptyLockMassManager().Bool(false);
    const auto without = AmiBuilder()
                             .Head("CDataFileCalibrationOrganizer", 1, 2)
                             .Bool(false)
                             .EmptyLockMassManager()
                             .Bool(false)
                             .Take();

    qorv::io::CalibratorAmiReader reader;
    ASSERT_TRUE(reader.open(WriteCalibratorAmi(first.Path(), AmiFile(withReferences.Get())).string()));
    // An ASSERT, since the next line dereferences the pointer; it also makes sure there is
    // something for the second open to remove.
    ASSERT_TRUE(reader.GetOrganizer().GetReferenceCalibrators());
    EXPECT_FALSE(reader.GetOrganizer().GetReferenceCalibrators()->IsEmpty());
    ASSERT_TRUE(reader.open(WriteCalibratorAmi(second.Path(), AmiFile(without)).string()));
    // Absence is shown by a null pointer and not by an empty list, so callers must test the
    // pointer before they use it.
    EXPECT_FALSE(reader.GetOrganizer().GetReferenceCalibrators());
}

uint64_t ReadManager(const std::vector<uint8_t>& bytes, CLockMassCalibrationMgr& manager) {
    return ReadRecord(bytes, [&](IBinaryBase& in) { manager.ExtractFromBlob(in); });
}

TEST(StoredCalibrations, LockMassEntriesOfEachStoredForm) {
    const auto blob = lumivane::test::StandardLinearCalibrationBlob();
    const std::vector<uint8_t> broken{0x02, 0x10};
    CLockMassCalibrationMgr manager;
    AmiBuilder good;
    good.Head("CLockMassCalibrationMgr", 1, 0).Bool(false).ArrayHeader(3);
    // Version 1.1 holds the bare blob, and the closing 0 says that no status follows.
    good.Head("CLockMassCalibrationMgr::CCalibrationData", 1, 1).U32(1).ByteArray(blob).U32(0);
    good.Head("CLockMassCalibrationMgr::CCalibrationData", 1, 2).U32(1).BlobTransformator(broken).U32(0);
    // Version 1.3 has no status flag, so nothing may be written after the blob.
    good.Head("CLockMassCalibrationMgr::CCalibrationData", 1, 3).U32(1).BlobTransformator(blob);
    EXPECT_EQ(ReadManager(good.Get(), manager), 0u);
    ASSERT_NE(manager.GetCalibrationPtr(0), nullptr);
    EXPECT_EQ(manager.GetCalibrationPtr(0)->IndexToMass(10), 105.0);
    // The unreadable entry stays in the list as null and is not removed, unlike in the reference
    // list. The third calibration therefore keeps its index 2.
    EXPECT_EQ(manager.GetCalibrationPtr(1), nullptr);
    ASSERT_NE(manager.GetCalibrationPtr(2), nullptr);
    EXPECT_EQ(manager.GetCalibrationPtr(2)->IndexToMass(10), 105.0);

    // Version 1.1 reads its blob directly: a blob that cannot be read ends the
    // read.
    const auto failing = AmiBuilder()
                             .Head("CLockMassCalibrationMgr", 1, 0)
                             .Bool(false)
                             .ArrayHeader(1)
                             .Head("CLockMassCalibrationMgr::CCalibrationData", 1, 1)
                             .U32(1)
                             .ByteArray(broken)
                             .U32(0)
                             .Take();
    // Only the fact of an exception is checked, not its type or text. The bytes are the same two
    // that version 1.2 turned into a null entry above.
    EXPECT_THROW(ReadManager(failing, manager), std::exception);
}

}  // namespace
