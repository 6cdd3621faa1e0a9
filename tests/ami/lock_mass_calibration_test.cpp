// The lock-mass records of Calibrator.ami: the manager, its entries, the method parameters and
// their reference mass list (with the string forms every record shares).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "calibrator-ami-reader/src/lib/ac_exception.h"
#include "calibrator-ami-reader/src/lib/lock_mass_calibration_mgr.h"
#include "calibrator-ami-reader/src/lib/reference_mass_list.h"
#include "tests/ami/ami_test_helpers.h"
#include "tests/support/ami_builder.h"

namespace {

using lumivane::test::AmiBuilder;
using lumivane::test::LoggedBy;
using lumivane::test::ReadRecord;
using lumivane::test::StreamFailureCode;
using lumivane::test::ThrownText;
using qorv::binaryio::IBinaryBase;
using qorv::io::CACException;
using qorv::io::CLockMassCalibrationMgr;
using qorv::io::CQBMethodMSLockMassRecalibrationParams;
using qorv::io::CReferenceMassList;
using ::testing::HasSubstr;
namespace stream_error = qorv::binaryio::stream_error;

// Passes on the result of ReadRecord, which the tests hold to 0 for a record that is complete and
// well formed. Refusals leave through it as exceptions, so the tests of bad input ignore the
// result.
uint64_t ReadManager(const std::vector<uint8_t>& bytes, CLockMassCalibrationMgr& manager) {
    return ReadRecord(bytes, [&](IBinaryBase& in) { manager.ExtractFromBlob(in); });
}

// Each entry opens with its own version and a U32 that says whether a calibration follows. All of
// these flags are 0 here, so the four entries differ only in whether a second U32 for the status
// comes after, and a misread length in one entry would shift the start of the next.
TEST(LockMassCalibrationMgr, ReadsEntriesOfEveryVersionWithoutCalibration) {
    // 1.0 and 1.1 carry has-status as well; 1.3 ends after has-calibration.
    const auto bytes = AmiBuilder()
                           .Head("CLockMassCalibrationMgr", 1, 0)
                           .Bool(false)
                           .ArrayHeader(4)
                           .Head("CLockMassCalibrationMgr::CCalibrationData", 1, 0)
                           .U32(0)
                           .U32(0)
                           .Head("CLockMassCalibrationMgr::CCalibrationData", 1, 1)
                           .U32(0)
                           .U32(0)
                           .Head("CLockMassCalibrationMgr::CCalibrationData", 1, 2)
                           .U32(0)
                           .U32(0)
                           .Head("CLockMassCalibrationMgr::CCalibrationData", 1, 3)
                           .U32(0)
                           .Take();
    // The same manager serves both reads below, so the second one starts from an object that
    // already holds four entries.
    CLockMassCalibrationMgr manager;
    std::string log;
    log = LoggedBy([&] { EXPECT_EQ(ReadManager(bytes, manager), 0u); });
    // HasCalibrations goes by the number of entries and not by what they hold: it is true here
    // although each of the four entries is without a calibration.
    EXPECT_TRUE(manager.HasCalibrations());
    EXPECT_EQ(manager.GetCalibrationCount(), 4u);
    EXPECT_FALSE(manager.GetParameters());
    EXPECT_TRUE(manager.GetCalibrationStatus().empty());
    // Callers have to tell two outcomes apart: an index in range whose entry has no calibration
    // gives null, while an index equal to the count, here 4, throws.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(manager.GetCalibrationPtr(i), nullptr);
    EXPECT_EQ(ThrownText<std::out_of_range>([&] { manager.GetCalibrationPtr(4); }),
              "Spectrum number out of range.");
    EXPECT_THAT(log, HasSubstr("qorv.io.amiReader.lockMassCalibrationMgr:  version = 1.0\n"));
    EXPECT_THAT(log, HasSubstr("qorv.io.amiReader.lockMassCalibrationMgr:  read 4 lock-mass calibrators.\n"));

    // An empty manager of version 1.0 ends after its array; a new read replaces the entries.
    EXPECT_EQ(ReadManager(AmiBuilder().EmptyLockMassManager().Take(), manager), 0u);
    // Had the first read's four entries survived, this would still be true and index 0 would give
    // null instead of throwing.
    EXPECT_FALSE(manager.HasCalibrations());
    EXPECT_EQ(ThrownText<std::out_of_range>([&] { manager.GetCalibrationPtr(0); }),
              "Spectrum number out of range.");
}

// In version 1.1 a CCalibrationStati record follows the entry array, even when both are empty. A
// manager of version 1.0 stops after the array, so the reader has to choose by version whether to
// go on.
TEST(LockMassCalibrationMgr, VersionOnePointOneCarriesTheStatusList) {
    const auto bytes = AmiBuilder()
                           .Head("CLockMassCalibrationMgr", 1, 1)
                           .Bool(false)
                           .ArrayHeader(0)
                           .Head("CCalibrationStati", 0, 1)
                           .ArrayHeader(0)
                           .Take();
    CLockMassCalibrationMgr manager;
    EXPECT_EQ(ReadManager(bytes, manager), 0u);
}

TEST(LockMassCalibrationMgr, RefusesUnknownVersionsAndTheOldestEntryForm) {
    // The texts are compared whole, which is how the cases are told apart: the refusal of the
    // parameters has a full stop after "format", that of the manager and of its entry has none.
    // The fourth case is an entry of version 1.0 with its calibration flag at 1; the same version
    // with the flag at 0 is accepted in the first test.
    const struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {AmiBuilder().Head("CLockMassCalibrationMgr", 1, 2).Bool(false).ArrayHeader(0).Take(),
         "CACException Wrong file format  0"},
        {AmiBuilder()
             .Head("CLockMassCalibrationMgr", 1, 0)
             .Bool(false)
             .ArrayHeader(1)
             .Head("CLockMassCalibrationMgr::CCalibrationData", 1, 4)
             .U32(0)
             .Take(),
         "CACException Wrong file format  0"},
        {AmiBuilder()
             .Head("CLockMassCalibrationMgr", 1, 0)
             .Bool(true)
             .Head("CQBMethodMSLockMassRecalibrationParams", 1, 1)
             .Take(),
         "CACException Wrong file format.  0"},
        {AmiBuilder()
             .Head("CLockMassCalibrationMgr", 1, 0)
             .Bool(false)
             .ArrayHeader(1)
             .Head("CLockMassCalibrationMgr::CCalibrationData", 1, 0)
             .U32(1)
             .StdString("V3.0CCalibrator")
             .U32(0)
             .Take(),
         "Untested code path."},
        // The status record behind an entry is read: one of version 1.0 ends in its refusal.
        {AmiBuilder()
             .Head("CLockMassCalibrationMgr", 1, 0)
             .Bool(false)
             .ArrayHeader(1)
             .Head("CLockMassCalibrationMgr::CCalibrationData", 1, 2)
             .U32(0)
             .U32(1)
             .Head("CCalibrationStatus", 1, 0)
             .U32(0)
             .StdString("")
             .StdString("")
             .U32Array({})
             .Take(),
         "Untested code path."},
    };
    // All refusals are asked for as std::runtime_error, including those whose text begins with
    // CACException. Each case gets a new manager, so nothing left by a read that broke off can
    // influence the next one.
    for (const Case& c : cases) {
        CLockMassCalibrationMgr manager;
        EXPECT_EQ(ThrownText<std::runtime_error>([&] { ReadManager(c.bytes, manager); }), c.text);
    }
}

TEST(LockMassCalibrationMgr, RefusesAnEntryCountBeyondTheBlob) {
    // The header announces three entries but only two follow, each complete with its version and a
    // calibration flag of 0. The read therefore succeeds twice and runs off the end at the head of
    // the third entry.
    const auto bytes = AmiBuilder()
                           .Head("CLockMassCalibrationMgr", 1, 0)
                           .Bool(false)
                           .ArrayHeader(3)
                           .Head("CLockMassCalibrationMgr::CCalibrationData", 1, 3)
                           .U32(0)
                           .Head("CLockMassCalibrationMgr::CCalibrationData", 1, 3)
                           .U32(0)
                           .Take();
    CLockMassCalibrationMgr manager;
    // The failure has to arrive as a stream error with this code, not as a shorter list: a count
    // that the data cannot fill is never cut down to the entries present.
    EXPECT_EQ(StreamFailureCode([&] { ReadManager(bytes, manager); }), stream_error::out_of_bounds);
}

// One list record is placed in parameter records of four versions, which differ only in what
// follows the list. The last part repeats version 0.1 inside a manager.
TEST(LockMassParameters, ReadsEveryVersionWithItsReferenceMassList) {
    // Both string forms are mixed on purpose: "APCI" and "first" are in one, "list" and "second"
    // in the other. The reader has to decide for each string by its tag and cannot settle on one
    // form per record. Entries of list version 0.1 are name, mass and value, with no comment.
    const auto massList01 = AmiBuilder()
                                .Head("CReferenceMassList", 0, 1)
                                .CString("APCI")
                                .StdString("list")
                                .U32(2)
                                .CString("first")
                                .F64(121.0509)
                                .I32(1)
                                .StdString("second")
                                .F64(922.0098)
                                .I32(-2)
                                .Take();
    struct Case {
        uint16_t major, minor;
        // Version 0.1 ends with the list, 0.2 adds a flag, 0.3 adds a double and a U32 after that
        // flag, and 1.0 has the double and the U32 without the flag. Reading 1.0 with the layout
        // of 0.3 would take the first byte of the double for the flag.
        std::vector<uint8_t> tail;  // what follows the list
        // 100.0 is expected where the version stores no second double (0.1 and 0.2); otherwise it
        // is the stored one, 42.5 or 7.25.
        double secondDouble;
    } cases[] = {
        {0, 1, {}, 100.0},
        {0, 2, AmiBuilder().Bool(true).Take(), 100.0},
        {0, 3, AmiBuilder().Bool(false).F64(42.5).U32(9).Take(), 42.5},
        {1, 0, AmiBuilder().F64(7.25).U32(9).Take(), 7.25},
    };
    for (const Case& c : cases) {
        const auto bytes = AmiBuilder()
                               .Head("CQBMethodMSLockMassRecalibrationParams", c.major, c.minor)
                               .F64(0.25)
                               .Append(massList01)
                               .Append(c.tail)
                               .Take();
        CQBMethodMSLockMassRecalibrationParams parameters;
        // The minor version alone is enough to name a failing case, since the four cases have the
        // minors 1, 2, 3 and 0.
        EXPECT_EQ(ReadRecord(bytes, [&](IBinaryBase& in) { parameters.ExtractFromBlob(in); }), 0u) << c.minor;
        EXPECT_EQ(parameters.GetFirstDouble(), 0.25);
        EXPECT_EQ(parameters.GetSecondDouble(), c.secondDouble);
        // Versions 0.3 and 1.0 store a 9 as their last U32, yet GetValue gives 0 for all four
        // versions: the stored number does not come out through this getter.
        EXPECT_EQ(parameters.GetValue(), 0);
        // The record holds a single list, but both getters have to show it, so the same checks run
        // on each.
        for (const CReferenceMassList* list : {&parameters.GetFirstList(), &parameters.GetSecondList()}) {
            EXPECT_EQ(list->GetSetFlag(), 1);
            EXPECT_EQ(list->GetFirstText(), "APCI");
            EXPECT_EQ(list->GetSecondText(), "list");
            // This has to be an ASSERT, because the lines after it index into the entries and a
            // shorter list would be read out of bounds.
            ASSERT_EQ(list->GetEntries().size(), 2u);
            EXPECT_EQ(list->GetEntries()[0].name, "first");
            EXPECT_EQ(list->GetEntries()[0].mass, 121.0509);
            EXPECT_EQ(list->GetEntries()[1].value, -2);
            EXPECT_EQ(list->GetEntries()[1].comment, "");
        }
    }

    // In a manager the parameters are kept.
    const auto manager = AmiBuilder()
                             .Head("CLockMassCalibrationMgr", 1, 0)
                             .Bool(true)
                             .Head("CQBMethodMSLockMassRecalibrationParams", 0, 1)
                             .F64(0.5)
                             .Append(massList01)
                             .ArrayHeader(0)
                             .Take();
    // The manager's flag is true here, so the parameters record stands between that flag and the
    // entry array. Being of version 0.1 it has no tail, and the array header comes directly after
    // the mass list.
    CLockMassCalibrationMgr lockMass;
    EXPECT_EQ(ReadManager(manager, lockMass), 0u);
    // Parameters exist only when the flag announced them; the first test gets none from a false
    // flag. The check must stop the test, as the next line dereferences the result.
    ASSERT_TRUE(lockMass.GetParameters());
    EXPECT_EQ(lockMass.GetParameters()->GetFirstDouble(), 0.5);
}

TEST(ReferenceMassList, DefaultsAndVersionOneComments) {
    // These are the values of a list that was never read, the ones a reader of the getters sees
    // before any extraction.
    const CReferenceMassList fresh;
    EXPECT_EQ(fresh.GetFirstText(), "ESI");
    EXPECT_EQ(fresh.GetSecondText(), "<not set>");
    EXPECT_EQ(fresh.GetSetFlag(), 0);

    // In version 1.0 each entry has a fourth field, the comment, after its value. As in the 0.1
    // list, the string forms are mixed, this time with an empty string in each form.
    const auto bytes = AmiBuilder()
                           .Head("CReferenceMassList", 1, 0)
                           .StdString("")
                           .CString("")
                           .U32(1)
                           .StdString("lock")
                           .F64(556.2771)
                           .I32(3)
                           .CString("comment")
                           .Take();
    CReferenceMassList list;
    EXPECT_EQ(ReadRecord(bytes, [&](IBinaryBase& in) { list.ExtractFromBlob(in); }), 0u);
    // An empty stored text counts as a value: it replaces the defaults "ESI" and "<not set>" and
    // does not leave them standing.
    EXPECT_EQ(list.GetFirstText(), "");
    EXPECT_EQ(list.GetSecondText(), "");
    ASSERT_EQ(list.GetEntries().size(), 1u);
    EXPECT_EQ(list.GetEntries()[0].comment, "comment");
    // The flag is no sign that entries are present: this list has one entry and the flag is 0,
    // while the 0.1 list with the texts "APCI" and "list" gives 1.
    EXPECT_EQ(list.GetSetFlag(), 0);
}

TEST(ReferenceMassList, StringFormsAndBadCounts) {
    // Puts raw bytes where the first text belongs and keeps the rest of the record well formed.
    // With the default count of 0 nothing follows, so a failure can only come from the given text
    // or from a raised count.
    const auto listWith = [](const std::vector<uint8_t>& text, uint32_t count = 0) {
        return AmiBuilder().Head("CReferenceMassList", 0, 1).Append(text).StdString("").U32(count).Take();
    };
    CReferenceMassList list;
    const auto read = [&](const std::vector<uint8_t>& bytes) {
        ReadRecord(bytes, [&](IBinaryBase& in) { list.ExtractFromBlob(in); });
    };
    // First form with length 0 (no room for its terminator), a tag of neither form, a count of
    // entries beyond the blob, an unknown version.
    const auto zeroLength = AmiBuilder().Tag("CString-ASCII").U32(0).Take();
    const auto otherTag = AmiBuilder().Tag("CString-UTF16").U32(0).Take();
    EXPECT_EQ(StreamFailureCode([&] { read(listWith(zeroLength)); }), stream_error::out_of_bounds);
    // An unknown tag has a failure code of its own, so it can be told from data that ends too
    // early. The message names CString-ASCII as the expected tag, although a second form is
    // accepted as well.
    EXPECT_EQ(StreamFailureCode([&] { read(listWith(otherTag)); }), stream_error::unexpected_magic);
    EXPECT_THAT(ThrownText<std::exception>([&] { read(listWith(otherTag)); }), HasSubstr("(CString-ASCII)"));
    // The first text is valid here, so the read gets as far as the count. 0x10000000 is
    // 268,435,456 entries with no bytes behind them; this has to end as a stream error and not as
    // a failed allocation.
    EXPECT_EQ(StreamFailureCode([&] { read(listWith(AmiBuilder().StdString("").Take(), 0x10000000)); }),
              stream_error::out_of_bounds);
    // The record stops right after its head. That the refusal of the version appears, and not an
    // out-of-bounds error, shows that the version is checked before any field is read.
    EXPECT_EQ(ThrownText<CACException>([&] { read(AmiBuilder().Head("CReferenceMassList", 0, 2).Take()); }),
              "CACException Wrong file format  0");
}

}  // namespace
