// Opening a Tarnex container read-only: the file header, the session walk over healthy and
// damaged sessions, the directory rebuild, the file checksum, closing and reopening.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backends/klo/tarnex/tarnex.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "tests/klo/recording_proxy.h"
#include "tests/klo/tarnex_test_support.h"
#include "tests/support/tarnex_builder.h"
#include "tests/support/temp_folder.h"

using namespace Tarnex;
using lumivane::test::Bytes;
using lumivane::test::KpsOutcomeOf;
using lumivane::test::PatchU32At;
using lumivane::test::ReadBytes;
using lumivane::test::ReadEveryBlock;
using lumivane::test::RecordingProxy;
using lumivane::test::TarnexBlock;
using lumivane::test::TarnexBuilder;
using lumivane::test::TarnexImage;
using lumivane::test::TempFolder;
using lumivane::test::U32At;
using lumivane::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMisc = lumivane::test::kTarnexMisc;

// Makes a block of the given payload and type; keys, flags and reserve keep their defaults, and
// the keys default to null.
TarnexBlock Block(const std::string& payload, uint32_t type = kMisc) {
    TarnexBlock block;
    block.type = type;
    block.payload = Bytes(payload);
    return block;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// Tries the lengths at which opening changes its result. The file header takes 18 bytes and the
// file checksum 16, so an empty container has 34. Below 18 bytes, or with a bad header, the
// constructor throws; from 18 to 33 it gives a container without sessions whose checksum is not
// valid.
TEST(TarnexOpen, FileHeaderAndShortFiles) {
    TempFolder folder;
    const TarnexImage empty = TarnexBuilder().Build();
    std::vector<uint8_t> wrongMagic;
    {
        TarnexBuilder b;
        b.HeaderMagic("Tarnex1.2");
        wrongMagic = b.Build().bytes;
    }
    std::vector<uint8_t> reserved;
    {
        TarnexBuilder b;
        b.ReservedWord(1);
        reserved = b.Build().bytes;
    }
    std::vector<uint8_t> sevenIds = empty.bytes;
    // The next block id is the word at offset 10. The file stays valid with it changed, because
    // the file checksum is made from the sessions' checksums and not from the file header.
    PatchU32At(sevenIds, 10, 7);

    // Valid opens with a matching file checksum, WalkFails opens but finds neither a session nor a
    // checksum, and Rejected throws from the constructor.
    enum Outcome { Valid, WalkFails, Rejected };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        Outcome outcome;
    } cases[] = {
        {"34 bytes: empty container", empty.bytes, Valid},
        {"next id taken from the header", sevenIds, Valid},
        {"18 bytes", empty.Truncated(18), WalkFails},
        {"25 bytes", empty.Truncated(25), WalkFails},
        {"33 bytes", empty.Truncated(33), WalkFails},
        {"17 bytes", empty.Truncated(17), Rejected},
        {"no bytes", {}, Rejected},
        {"wrong magic", wrongMagic, Rejected},
        {"reserved word 1", reserved, Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteBytes(folder.Path() / "analysis.klo", c.bytes);
        RecordingProxy proxy;
        if (c.outcome == Rejected) {
            const auto outcome = KpsOutcomeOf([&] { CTarnex container(path, true); });
            EXPECT_EQ(outcome.code, KpsError::FileHeaderInvalid);
            EXPECT_NE(outcome.message.find("m1: " + Quoted(path)), std::string::npos) << outcome.message;
            // An object whose constructor throws gets no destructor call, so the handle must be
            // given back before the exception leaves. The count is that of the whole process and
            // would show a leak.
            EXPECT_EQ(CTarnex::OpenHandleCount(), 0);
            continue;
        }
        CTarnex container(path, true);
        EXPECT_TRUE(container.Sessions().empty());
        EXPECT_TRUE(container.IsReadOnly());
        EXPECT_TRUE(container.IsHandleOpen());
        EXPECT_EQ(container.IsChecksumValid(), c.outcome == Valid);
        EXPECT_EQ(container.NextBlockId(), c.bytes == sevenIds ? 7u : 1u);
        if (c.outcome == WalkFails) {
            // The position stays at its unknown value because the walk never got as far as a file
            // checksum.
            EXPECT_EQ(container.ChecksumPosition(), CTarnex::kUnknownPosition);
            // The walk failed on the first session header, so the file checksum was not tested.
            EXPECT_FALSE(proxy.ReportedError("Checksum mismatch"));
        }
    }
}

// Opens one file whose three sessions carry directory versions 2.1, 3.0 and 5.7, and compares what
// the container holds with the builder's record: positions, ids, sizes, checksums, the two indexes
// and at last the payloads.
TEST(TarnexOpen, ReadsSessionsOfBothDirectoryLayoutsAndVerifiesTheFile) {
    TempFolder folder;
    TarnexBuilder b;
    TarnexBlock keyed = Block("keyed");
    // The last key has the real value 0xFFFFFFFF, the number a wildcard also carries as its value.
    // Only the key bits tell the two apart, so they must stay free of a wildcard mark here.
    keyed.keys = {1u, std::nullopt, 3u, std::nullopt, 0xFFFFFFFFu};
    keyed.flags = kHiddenBlockFlag;
    TarnexBlock spare = Block("spare");
    spare.reserve = 7;
    b.Session().ListDirectory().Block(keyed).Block(spare);
    b.Session().SessionType(9).Block(Block("flat"));
    b.Session().FlatDirectoryVersion(5, 7).Block(Block("other version"));
    const TarnexImage image = b.Build();
    fs::create_directories(folder.Path() / "sub");
    WriteBytes(folder.Path() / "sub" / "analysis.klo", image.bytes);

    RecordingProxy proxy;
    // The doubled slash and the backslash are turned into single slashes before the file is
    // opened; the container then reports the plain path.
    CTarnex container(folder.Path().string() + "//sub\\analysis.klo", true);
    EXPECT_EQ(container.Path(), (folder.Path() / "sub" / "analysis.klo").string());
    EXPECT_TRUE(container.IsChecksumValid());
    EXPECT_TRUE(proxy.errors.empty()) << proxy.errors.front();
    EXPECT_EQ(container.NextBlockId(), image.nextId);
    EXPECT_EQ(container.FileLength(), image.bytes.size());
    ASSERT_EQ(container.Sessions().size(), 3u);
    for (std::size_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        const auto& expected = image.sessions[s];
        // A cast to a reference throws if the session is of another type, so a wrong type fails
        // the test here instead of giving a null pointer to the lines below.
        auto& session = dynamic_cast<COldSession&>(*container.Sessions()[s]);
        EXPECT_EQ(session.Start(), expected.start);
        EXPECT_EQ(session.Length(), expected.length);
        EXPECT_TRUE(session.IsVerified());
        EXPECT_FALSE(session.IsRebuilt());
        EXPECT_EQ(session.ChecksumPosition(), expected.checksumOffset);
        EXPECT_EQ(session.Checksum().GetBytes(),
                  std::vector<uint8_t>(expected.checksum.begin(), expected.checksum.end()));
        const CDirectory& directory = session.Directory();
        // Only the first session asked for a list. The third reads as flat although its version
        // 5.7 is not the usual 3.0.
        EXPECT_EQ(directory.IsListLayout(), s == 0);
        EXPECT_EQ(directory.DirectoryBlockId(), expected.directoryId);
        EXPECT_EQ(directory.DirectoryBlockPosition(), expected.directoryOffset);
        // The planned size is that of the whole directory payload, the spare spaces included, and
        // not just that of the entries.
        EXPECT_EQ(directory.PlannedSize(), expected.directoryPayloadSize);
        ASSERT_EQ(directory.Entries().size(), expected.blocks.size());
        for (std::size_t n = 0; n < expected.blocks.size(); ++n) {
            EXPECT_EQ(directory.Entries()[n].id, expected.blocks[n].id);
            EXPECT_EQ(directory.Entries()[n].position, expected.blocks[n].offset);
            // An index is the entry's place in the directory, which follows the order of the
            // blocks in the session.
            EXPECT_EQ(directory.IndexOfId(expected.blocks[n].id), static_cast<int32_t>(n));
        }
    }
    EXPECT_EQ(container.Sessions()[1]->SessionType(), 9u);

    // The first session's entries keep flags, keys and capacity, and are indexed by type and keys.
    const CDirectory& first = container.Sessions()[0]->Directory();
    const DirEntry& entry = first.Entries()[0];
    EXPECT_EQ(entry.flags, kHiddenBlockFlag);
    EXPECT_EQ(entry.keys.bits, 0x0Au);  // keys 2 and 4 null
    EXPECT_EQ(entry.keys.values, (std::array<uint32_t, 5>{1, 0, 3, 0, 0xFFFFFFFFu}));
    EXPECT_EQ(first.Entries()[1].capacity, 5u + 7u);
    // Both blocks have the same type, so only the keys can tell them apart: the keyed entry is at
    // index 0, and the one with five null keys at index 1.
    EXPECT_EQ(first.IndexOfKey(DirectorySearchKey{kMisc, entry.keys}), 0);
    EXPECT_EQ(first.IndexOfKey(DirectorySearchKey{kMisc, KeySet::AllNull()}), 1);
    // Entries of one type form a chain by index: the list gives its first and last entry, and each
    // link leads to the next. Here the chain runs 0, 1 and ends with -1.
    EXPECT_EQ(first.TypeList(kMisc).first, 0);
    EXPECT_EQ(first.TypeList(kMisc).last, 1);
    EXPECT_EQ(first.NextLink(0), 1);
    EXPECT_EQ(first.NextLink(1), -1);
    // A type without an entry has -1 as its first index, so a caller must test for it before using
    // the index on the entries.
    EXPECT_EQ(first.TypeList(lumivane::test::kTarnexComment).first, -1);

    EXPECT_EQ(ReadEveryBlock(container),
              (std::vector<std::string>{"keyed", "spare", "flat", "other version"}));
}

// Each path must fail with its own code and leave no handle open. A missing file gives PathMissing
// only when it has to exist; otherwise the error of the platform comes through.
TEST(TarnexOpen, PathsThatAreNoContainerFile) {
    TempFolder folder;
    const std::string missing = (folder.Path() / "analysis.klo").string();
    const std::string fifo = (folder.Path() / "pipe.klo").string();
    // Opening a FIFO for reading waits by default until somebody opens it for writing. Nobody does
    // here, so a plain blocking open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        const char* what;
        std::string path;
        bool mustExist;
        uint32_t code;
        std::string text;
    } cases[] = {
        {"a folder", folder.Path().string(), true, KpsError::PathIsFolder, Quoted(folder.Path().string())},
        {"missing, must exist", missing, true, KpsError::PathMissing, Quoted(missing + " should exist!")},
        {"missing, may be created", missing, false, KpsError::PlatformFileError, "No such file"},
        {"a FIFO is never waited on", fifo, true, KpsError::PlatformFileError, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = KpsOutcomeOf([&] { CTarnex container(c.path, c.mustExist); });
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_NE(outcome.message.find(c.text), std::string::npos) << outcome.message;
        EXPECT_EQ(CTarnex::OpenHandleCount(), 0);
    }
    // A read-only open creates nothing.
    EXPECT_FALSE(fs::exists(missing));
}

// A writer that died leaves the length and the directory offset in its session header at 0. The
// blocks are then found by scanning, and the session is added in memory only: the file on disk
// must not change.
TEST(TarnexOpen, KilledWritersLastSessionIsRebuiltAndAddedUnrepaired) {
    TempFolder folder;
    TarnexBuilder b;
    b.Session().Block(Block("first"));
    // The compressed block is stored with another size than its 3000 bytes, so the scan must step
    // by the stored size in the block header to find the block after it.
    TarnexBlock packed = Block(std::string(3000, 'z'));
    packed.compress = true;
    TarnexBlock keyed = Block("keyed", 0x13C);
    keyed.keys = {4u, 5u, std::nullopt, std::nullopt, std::nullopt};
    keyed.reserve = 11;
    b.Session().Block(Block("a")).Block(packed).Block(keyed).Killed();
    const TarnexImage image = b.Build();
    const fs::path file = folder.Path() / "analysis.klo";
    WriteBytes(file, image.bytes);
    // Taken before the open and compared at the end. The container lives in the inner scope, so
    // whatever its destructor might write would show in the comparison too.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    {
        RecordingProxy proxy;
        CTarnex container(file.string(), true);
        ASSERT_EQ(container.Sessions().size(), 2u);
        auto& killed = dynamic_cast<COldSession&>(*container.Sessions()[1]);
        const auto& expected = image.sessions[1];
        // With a length of 0 in the header, the session is taken to reach to the end of the file.
        EXPECT_EQ(killed.Length(), image.bytes.size() - expected.start);
        EXPECT_TRUE(killed.IsRebuilt());
        EXPECT_TRUE(killed.IsVerified());
        ASSERT_EQ(killed.Directory().Entries().size(), 3u);
        // The scan finds the blocks in file order, so the rebuilt entries stand in the order in
        // which the writer added them.
        for (std::size_t n = 0; n < 3; ++n) {
            const DirEntry& entry = killed.Directory().Entries()[n];
            EXPECT_EQ(entry.id, expected.blocks[n].id);
            EXPECT_EQ(entry.position, expected.blocks[n].offset);
        }
        const DirEntry& third = killed.Directory().Entries()[2];
        EXPECT_EQ(third.type, 0x13Cu);
        // Keys 2, 3 and 4 are null: 0x04 + 0x08 + 0x10 = 0x1C. The rebuild takes keys and reserve
        // from the block's own header, since there is no directory to give them.
        EXPECT_EQ(third.keys.bits, 0x1Cu);
        EXPECT_EQ(third.capacity, expected.blocks[2].storedSize + 11u);
        // The session checksum is recomputed from the blocks' stored checksums.
        std::vector<std::array<uint8_t, 16>> sums;
        for (const auto& block : expected.blocks) sums.push_back(block.checksum);
        const Digest recomputed = SessionChecksum(sums);
        EXPECT_EQ(killed.Checksum().GetBytes(), std::vector<uint8_t>(recomputed.begin(), recomputed.end()));

        EXPECT_TRUE(proxy.ReportedError("Session @" + std::to_string(expected.start) + " in file " +
                                        file.string() + " has directory_offset==0!"));
        EXPECT_TRUE(proxy.ReportedError("the tarnex in " + file.string() +
                                        " is marked read-only. Saving or changing data is not allowed!"));
        // A session rebuilt to its end is reported as lacking a directory and as read-only, but
        // not as corrupted; that word belongs to a scan that stopped early.
        EXPECT_FALSE(proxy.ReportedError("corrupted"));
        EXPECT_TRUE(container.IsReadOnly());
        // The file ends inside the killed session, so there is no file checksum to match.
        EXPECT_FALSE(container.IsChecksumValid());
        EXPECT_EQ(ReadEveryBlock(container),
                  (std::vector<std::string>{"first", "a", std::string(3000, 'z'), "keyed"}));
    }
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // The bytes alone would not show a rewrite with equal content, so the modification time is
    // compared as well, down to the nanosecond.
    EXPECT_EQ(ReadBytes(file), image.bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The scan tests each block's checksum and stops at the first that does not match. The block
// "after" is whole but lies behind the bad one, so it is not listed either.
TEST(TarnexOpen, BadBlockChecksumEndsTheRebuildAndKeepsTheBlocksBeforeIt) {
    TempFolder folder;
    TarnexBuilder b;
    TarnexBlock bad = Block("bad");
    bad.badChecksum = true;
    b.Session().Block(Block("good")).Block(bad).Block(Block("after")).Killed();
    const TarnexImage image = b.Build();
    const std::string path = WriteBytes(folder.Path() / "analysis.klo", image.bytes);

    RecordingProxy proxy;
    CTarnex container(path, true);
    ASSERT_EQ(container.Sessions().size(), 1u);
    auto& session = dynamic_cast<COldSession&>(*container.Sessions()[0]);
    // A scan that stops before the end of the session leaves it neither rebuilt nor verified,
    // though the entry it found stays usable.
    EXPECT_FALSE(session.IsRebuilt());
    EXPECT_FALSE(session.IsVerified());
    ASSERT_EQ(session.Directory().Entries().size(), 1u);
    EXPECT_TRUE(
        proxy.ReportedError("This thing is corrupted!  Have you killed the Holdwarden?!? Session length is " +
                            std::to_string(image.bytes.size() - 18) + "."));
    EXPECT_TRUE(proxy.ReportedError("the tarnex in " + path + " is corrupted!"));
    EXPECT_FALSE(container.IsChecksumValid());
    EXPECT_EQ(ReadEveryBlock(container), std::vector<std::string>{"good"});
}

TEST(TarnexOpen, LengthDisagreeingWithTheDirectoryIsReportedAndTheBlocksStayReadable) {
    TempFolder folder;
    TarnexBuilder b;
    // The header gives a length four bytes greater than the one that follows from the directory.
    // The message names the header's value as what it should be and the directory's as what it is.
    b.Session().Block(Block("one")).Block(Block("two")).LengthDelta(4);
    const TarnexImage image = b.Build();
    const std::string path = WriteBytes(folder.Path() / "analysis.klo", image.bytes);

    RecordingProxy proxy;
    CTarnex container(path, true);
    ASSERT_EQ(container.Sessions().size(), 1u);
    auto& session = dynamic_cast<COldSession&>(*container.Sessions()[0]);
    const auto& expected = image.sessions[0];
    EXPECT_TRUE(proxy.ReportedError("CTarnex::COldSession::COldSession(): Len wrong! Should be " +
                                    std::to_string(expected.length + 4) +
                                    " but is: " + std::to_string(expected.length) + "!"));
    EXPECT_FALSE(session.IsVerified());
    // The checksum position stays 0 for a session whose length is in doubt, yet the stored
    // checksum itself is still read, as the next check shows.
    EXPECT_EQ(session.ChecksumPosition(), 0u);
    EXPECT_EQ(session.Checksum().GetBytes(),
              std::vector<uint8_t>(expected.checksum.begin(), expected.checksum.end()));
    EXPECT_FALSE(container.IsChecksumValid());
    EXPECT_EQ(ReadEveryBlock(container), (std::vector<std::string>{"one", "two"}));
}

TEST(TarnexOpen, NonzeroTerminatorIsReportedAndTheNextSessionStillRead) {
    TempFolder folder;
    TarnexBuilder b;
    // The four bytes behind a session should be 0. The walk reports the 7 but goes on with the
    // session after it, so both payloads can be read; the file checksum is neither tested nor
    // valid.
    b.Session().Block(Block("one")).Terminator(7);
    b.Session().Block(Block("two"));
    const TarnexImage image = b.Build();
    const std::string path = WriteBytes(folder.Path() / "analysis.klo", image.bytes);

    RecordingProxy proxy;
    CTarnex container(path, true);
    EXPECT_TRUE(proxy.ReportedError("CTarnex::ReadSessions(): Pointer to next session @ " +
                                    std::to_string(image.sessions[0].terminatorOffset) + "is not 0!"));
    EXPECT_EQ(container.Sessions().size(), 2u);
    EXPECT_FALSE(container.IsChecksumValid());
    EXPECT_FALSE(proxy.ReportedError("Checksum mismatch"));
    EXPECT_EQ(ReadEveryBlock(container), (std::vector<std::string>{"one", "two"}));
}

TEST(TarnexOpen, TwoDamagedSessionsEndTheWalkAtOnce) {
    // Two sessions whose writers died but whose lengths were filled in, each followed by its
    // terminator: both are rebuilt from their blocks.
    auto killedSession = [](const std::string& payload) {
        TarnexBuilder b;
        b.Session().Block(Block(payload)).Killed();
        std::vector<uint8_t> bytes = b.Build().bytes;
        PatchU32At(bytes, 18 + 4, static_cast<uint32_t>(bytes.size() - 18));
        return bytes;
    };
    std::vector<uint8_t> bytes = killedSession("one");
    bytes.insert(bytes.end(), 4, 0);
    const std::vector<uint8_t> second = killedSession("two");
    // Taken before the second session is appended: it is the offset at which that session will
    // start.
    const std::size_t secondStart = bytes.size();
    // The second image brings its own file header of 18 bytes, which must not be repeated in the
    // middle of the file.
    bytes.insert(bytes.end(), second.begin() + 18, second.end());
    PatchU32At(bytes, secondStart + 4, static_cast<uint32_t>(second.size() - 18));
    bytes.insert(bytes.end(), 4 + 16, 0);  // terminator and a file checksum

    TempFolder folder;
    const std::string path = WriteBytes(folder.Path() / "analysis.klo", bytes);
    RecordingProxy proxy;
    CTarnex container(path, true);
    EXPECT_TRUE(proxy.ReportedError("tarnex in " + path + " contains more than one damaged sessions!"));
    // One damaged session would be kept. The second one makes the container give up the first as
    // well, so it holds no session at all.
    EXPECT_TRUE(container.Sessions().empty());
    EXPECT_FALSE(container.IsChecksumValid());
}

TEST(TarnexOpen, ForeignSessionMagicEndsTheWalkAndKeepsTheSessionsBefore) {
    TempFolder folder;
    TarnexBuilder b;
    b.Session().Block(Block("one"));
    b.Session().Block(Block("two")).Magic(0x12345678);
    const TarnexImage image = b.Build();
    const std::string path = WriteBytes(folder.Path() / "analysis.klo", image.bytes);

    RecordingProxy proxy;
    CTarnex container(path, true);
    // The message gives the value found and the one expected, both in hexadecimal. Without the
    // right magic the length behind it means nothing, so the walk cannot step over the session and
    // ends there.
    EXPECT_TRUE(proxy.ReportedError("Session: Magic mismatch @ " + std::to_string(image.sessions[1].start) +
                                    " is: 0x12345678 but should be: 0xee000bfa"));
    EXPECT_EQ(container.Sessions().size(), 1u);
    EXPECT_FALSE(container.IsChecksumValid());
    EXPECT_EQ(ReadEveryBlock(container), std::vector<std::string>{"one"});
}

TEST(TarnexOpen, UnreadableDirectoryIsRebuiltFromTheBlocks) {
    TempFolder folder;
    TarnexBuilder b;
    // A million flat entries of 44 bytes would need 44 million bytes, far more than the payload
    // has, so reading the directory fails on the count and the blocks are scanned instead.
    b.Session().Block(Block("one")).Block(Block("two")).DirectoryCount(1000000);
    const TarnexImage image = b.Build();
    const std::string path = WriteBytes(folder.Path() / "analysis.klo", image.bytes);

    RecordingProxy proxy;
    CTarnex container(path, true);
    EXPECT_TRUE(proxy.ReportedError("CTarnex::CDirectory::ReadFrom() Directory read error ("));
    EXPECT_TRUE(proxy.ReportedError("has bad directory data! I'm trying to rebuild the list of contents."));
    ASSERT_EQ(container.Sessions().size(), 1u);
    // The scan stops at the directory block, 16 bytes before the session's end: not rebuilt,
    // but the blocks it found stay readable.
    EXPECT_EQ(container.Sessions()[0]->Directory().Entries().size(), 2u);
    EXPECT_TRUE(proxy.ReportedError("is corrupted!"));
    EXPECT_FALSE(container.IsChecksumValid());
    // Both blocks lie before the directory, so the scan has them before it meets the damaged part.
    EXPECT_EQ(ReadEveryBlock(container), (std::vector<std::string>{"one", "two"}));
}

// Type 0x13E, or 318, is one past the last named type 0x13D. Entries are indexed by type, and a
// type outside that index makes the whole open fail, whether it comes from a directory or from a
// scan of the blocks.
TEST(TarnexOpen, BlockTypeBeyondTheIndexedTypesFailsTheOpen) {
    TempFolder folder;
    const struct {
        const char* what;
        bool killed;
        std::string words;  ///< beside the block's offset
    } cases[] = {{"in a directory", false, "an entry names block type 318"},
                 {"found by the rebuild", true, "block type 318 lies beyond the types a Tarnex file holds"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TarnexBuilder b;
        auto& session = b.Session().Block(Block("fine")).Block(Block("odd", 0x13E));
        // Killing the session takes its directory away, so the same odd type is found by the scan
        // and gives the other message.
        if (c.killed) session.Killed();
        const TarnexImage image = b.Build();
        const std::string path = WriteBytes(folder.Path() / "analysis.klo", image.bytes);
        const auto outcome = KpsOutcomeOf([&] { CTarnex container(path, true); });
        EXPECT_EQ(outcome.code, KpsError::PlatformFileError);
        EXPECT_NE(outcome.message.find(c.words), std::string::npos) << outcome.message;
        // The message must name the odd block by its offset in hexadecimal, so that it can be
        // found in the file.
        EXPECT_NE(outcome.message.find(qorv::sys::formatHex(image.sessions[0].blocks[1].offset)),
                  std::string::npos)
            << outcome.message;
        // The text must hold no class name, unlike the messages that go to the proxy.
        EXPECT_EQ(outcome.message.find("CTarnex"), std::string::npos) << outcome.message;
        EXPECT_EQ(CTarnex::OpenHandleCount(), 0);
    }
}

// A closed container remembers the state of its file and compares it before it opens the handle
// again. This goes through an unchanged file, a change while the handle is open, a change while it
// is closed, and a removed file.
TEST(TarnexOpen, ClosedHandleReopensForAnUnchangedFileAndRefusesAChangedOne) {
    TempFolder folder;
    TarnexBuilder b;
    b.Session().Block(Block("one"));
    const TarnexImage image = b.Build();
    const fs::path file = folder.Path() / "analysis.klo";
    WriteBytes(file, image.bytes);
    const uint32_t id = image.sessions[0].blocks[0].id;

    RecordingProxy proxy;
    CTarnex container(file.string(), true);
    const int open = CTarnex::OpenHandleCount();
    container.CloseFile();
    EXPECT_FALSE(container.IsHandleOpen());
    EXPECT_EQ(CTarnex::OpenHandleCount(), open - 1);
    // Reading opens the handle again by itself; the caller does not have to.
    EXPECT_EQ(container.ReadDataBlock(id).GetBytes(), Bytes("one"));
    EXPECT_TRUE(container.IsHandleOpen());

    // While the handle is open, changes are the container's own.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_FALSE(container.WasChangedWithoutUs());

    container.CloseFile();
    // The change now falls between closing and reading. Moving the time by whole seconds makes it
    // visible on file systems with coarse time stamps too.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    // The positions in memory belong to the file as it was, so the read throws instead of fetching
    // bytes from places that may hold something else by now.
    const auto outcome = KpsOutcomeOf([&] { container.ReadDataBlock(id); });
    EXPECT_EQ(outcome.code, KpsError::FileChangedBehindContainer);
    EXPECT_NE(outcome.message.find(Quoted(file.string())), std::string::npos);
    EXPECT_TRUE(proxy.ReportedError("CTarnex::WasChangedWithoutUs: File " + file.string() +
                                    " was changed. Should be: valid"));
    // The failed read must not leave a handle open on the changed file.
    EXPECT_FALSE(container.IsHandleOpen());

    fs::remove(file);
    // A file that is gone counts as changed. It is told as a notice and not as an error, and the
    // call returns true instead of throwing.
    EXPECT_TRUE(container.WasChangedWithoutUs());
    ASSERT_EQ(proxy.notices.size(), 1u);
    EXPECT_EQ(proxy.notices[0], "CTarnex::WasChangedWithoutUs: " + file.string() +
                                    " does not exist - clearing cache-entry - returning true");
}

TEST(TarnexOpen, RefusesAFileOfFourGibibytes) {
    TempFolder folder;
    const fs::path file = folder.Path() / "analysis.klo";
    WriteBytes(file, TarnexBuilder().Build().bytes);
    std::error_code error;
    // 1 << 32 is 4294967296, the first size that no longer fits the 32-bit positions of a
    // directory entry. A sparse file takes hardly any disk space; where the file system refuses
    // it, the test is skipped.
    fs::resize_file(file, uint64_t{1} << 32, error);  // sparse
    if (error) GTEST_SKIP() << "no sparse file of 4 GiB here: " << error.message();
    const auto outcome = KpsOutcomeOf([&] { CTarnex container(file.string(), true); });
    EXPECT_EQ(outcome.code, KpsError::PlatformFileError);
    EXPECT_NE(outcome.message.find("4294967296 bytes"), std::string::npos) << outcome.message;
    EXPECT_EQ(CTarnex::OpenHandleCount(), 0);
}

// Walking the sessions a second and third time must start from nothing. If the digests of an
// earlier walk stayed in the running MD5, the file checksum would no longer match, and the session
// count would grow beyond 2.
TEST(TarnexOpen, RereadingTheSessionsKeepsTheFileChecksumWhole) {
    TempFolder folder;
    TarnexBuilder b;
    b.Session().Block(Block("one"));
    b.Session().Block(Block("two"));
    const std::string path = WriteBytes(folder.Path() / "analysis.klo", b.Build().bytes);

    CTarnex container(path, true);
    ASSERT_TRUE(container.IsChecksumValid());
    EXPECT_TRUE(container.ReReadSessions());
    container.Refresh();
    EXPECT_EQ(container.Sessions().size(), 2u);
    // The file MD5 covers each session once, as on disk.
    EXPECT_TRUE(container.CheckChecksum());
    EXPECT_EQ(ReadEveryBlock(container), (std::vector<std::string>{"one", "two"}));
}

// Where the session walk stops short of the file checksum, and why: what lies behind the stop
// is not held, and the file checksum is not tested. A walk that reaches the checksum, or a dead
// writer's last session rebuilt to the end of the file, stops nowhere.
TEST(TarnexOpen, WalkStopSaysWhereAndWhy) {
    using Reason = CTarnex::WalkStop::Reason;
    TarnexBuilder three;
    three.Session().Block(Block("one")).Block(Block("one more"));
    three.Session().Block(Block("two")).Block(Block("two more"));
    three.Session().Block(Block("three"));
    const TarnexImage image = three.Build();
    const auto& s1 = image.sessions[0];
    const auto& s2 = image.sessions[1];
    // Twenty bytes into a block header of 48, so not even the header of the second block is whole.
    const uint32_t cutInBlock = s2.blocks[1].offset + 20;
    std::vector<uint8_t> lengthLow = image.bytes;
    // The length is the second word of the session header. Flipping its lowest bit moves the
    // session's end by a single byte, so the next header is looked for in the wrong place.
    PatchU32At(lengthLow, s1.start + 4, s1.length ^ 1u);
    std::vector<uint8_t> lengthHigh = image.bytes;
    // Bit 28 adds 268435456 bytes, which puts the end of the session far behind the end of the
    // file.
    PatchU32At(lengthHigh, s1.start + 4, s1.length ^ 0x10000000u);
    std::vector<uint8_t> magic = image.bytes;
    // Flipping bit 8 turns 0xEE000BFA into 0xEE000AFA, the value the stop must report.
    PatchU32At(magic, s2.start, 0xEE000BFAu ^ 0x100u);
    // Session 2 without its directory offset, its second block's stored size reaching past the
    // file: the scan of its blocks stops there, the block before it kept; its header's length
    // still leads to session 3.
    std::vector<uint8_t> sizePastFile = image.bytes;
    // The third word of a session header is the directory offset. At 0 it sends the reader to scan
    // the blocks, where the damaged size set next comes into play.
    PatchU32At(sizePastFile, s2.start + 8, 0);
    PatchU32At(sizePastFile, s2.blocks[1].offset + 4, 0x00FFFFFFu);
    std::vector<uint8_t> killedCut;
    uint64_t killedCutBlock = 0;
    std::vector<uint8_t> killedWhole;
    uint32_t killedStart = 0;
    // A last session without directory whose header gives its length, the file checksum made from
    // its blocks: nothing in it is open for writing.
    std::vector<uint8_t> withoutDirectory;
    // A session still open for writing whose second block's magic is damaged: nothing is cut.
    std::vector<uint8_t> killedMagic;
    uint32_t damagedMagic = 0;
    // The same session whole, 100 bytes 0xFF behind its last block: no block begins there.
    std::vector<uint8_t> killedGarbage;
    {
        TarnexBuilder b;
        b.Session().Block(Block("one"));
        b.Session().Block(Block("two")).Block(Block("two more")).Killed();
        const TarnexImage killed = b.Build();
        killedWhole = killed.bytes;
        killedStart = killed.sessions[1].start;
        killedCutBlock = killed.sessions[1].blocks[1].offset;
        // Fifty bytes of the block are left: its header of 48 and two bytes of the payload. The
        // stop reports this 50 as its value.
        killedCut = killed.Truncated(killedCutBlock + 50);
        killedMagic = killed.bytes;
        damagedMagic = U32At(killedMagic, killed.sessions[1].blocks[1].offset) ^ 0x40000u;
        PatchU32At(killedMagic, killed.sessions[1].blocks[1].offset, damagedMagic);
        killedGarbage = killed.bytes;
        killedGarbage.insert(killedGarbage.end(), 100, 0xFF);
        withoutDirectory = killed.bytes;
        // With its length given, the session counts as finished although it has no directory. This
        // is what separates it from a session still being written, where both words are 0.
        PatchU32At(withoutDirectory, killedStart + 4,
                   static_cast<uint32_t>(killed.bytes.size() - killedStart));
        std::vector<std::array<uint8_t, 16>> sums;
        for (const auto& block : killed.sessions[1].blocks) sums.push_back(block.checksum);
        // The killed session has no checksum of its own in the file, so the expected one is worked
        // out from its blocks, just as the rebuild does it.
        const Digest second = SessionChecksum(sums);
        // The session function serves for the file as well, since both levels hash a row of
        // digests. What follows in the file is four zero bytes as terminator and then this digest.
        const Digest file = SessionChecksum({killed.sessions[0].checksum, second});
        withoutDirectory.insert(withoutDirectory.end(), 4, 0);
        withoutDirectory.insert(withoutDirectory.end(), file.begin(), file.end());
    }
    // Session 3 read as the file ends behind its session checksum, one word of its header 0: it
    // is no session a writer holds open, which needs both.
    const auto& s3 = image.sessions[2];
    // The cut leaves session 3 whole but removes the terminator and the file checksum behind it.
    std::vector<uint8_t> offsetZeroCut = image.Truncated(s3.start + s3.length);
    // With the length still given, session 3 is read by scanning its blocks, and the walk goes on
    // to look for a fourth session exactly where the file ends.
    PatchU32At(offsetZeroCut, s3.start + 8, 0);
    std::vector<uint8_t> lengthZeroCut = image.Truncated(s3.start + s3.length);
    // Without a length the walk cannot tell where session 3 ends, and the directory offset that is
    // still there speaks against an open writer. The session is dropped, and the stop lies at its
    // start.
    PatchU32At(lengthZeroCut, s3.start + 4, 0);

    // Sessions count from 1. What value and end hold depends on the reason: a wrong magic is
    // reported as value with end 0, a wrong length as value with the true end of the session, and
    // a file that ends too early as end with value 0.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        Reason reason;
        uint32_t session;
        uint64_t start;
        uint64_t value;
        uint64_t end;
        std::vector<std::string> blocks;  ///< what the sessions held still give
    } cases[] = {
        {"whole", image.bytes, Reason::None, 0, 0, 0, 0, {"one", "one more", "two", "two more", "three"}},
        {"cut 20 bytes into a block of session 2",
         image.Truncated(cutInBlock),
         Reason::FileEnds,
         2,
         s2.start,
         0,
         cutInBlock,
         {"one", "one more", "two"}},
        {"cut in the header of session 2",
         image.Truncated(s2.start + 10),
         Reason::FileEnds,
         2,
         s2.start,
         0,
         s2.start + 10,
         {"one", "one more"}},
        {"cut 16 bytes into the header of session 2",
         image.Truncated(s2.start + 16),
         Reason::FileEnds,
         2,
         s2.start,
         0,
         s2.start + 16,
         {"one", "one more"}},
        // As the writer leaves the file once it closed session 1, before the file checksum.
        {"cut behind the terminator of session 1",
         image.Truncated(s2.start),
         Reason::BeingWritten,
         1,
         s1.start,
         0,
         s2.start,
         {"one", "one more"}},
        {"magic of session 2 flipped",
         magic,
         Reason::HeaderMagic,
         2,
         s2.start,
         0xEE000AFAu,
         0,
         {"one", "one more"}},
        {"length of session 1 one byte longer",
         lengthLow,
         Reason::HeaderLength,
         1,
         s1.start,
         s1.length ^ 1u,
         s1.start + s1.length,
         {"one", "one more"}},
        {"length of session 1 beyond the file",
         lengthHigh,
         Reason::HeaderLength,
         1,
         s1.start,
         s1.length ^ 0x10000000u,
         s1.start + s1.length,
         {"one", "one more"}},
        // A session still open for writing (or left so by a writer that died), read between two of
        // its blocks: no file checksum follows it yet.
        {"a session still being written, its blocks whole",
         killedWhole,
         Reason::BeingWritten,
         2,
         killedStart,
         0,
         killedWhole.size(),
         {"one", "two", "two more"}},
        // The blocks before the damage are kept: nothing lies behind a session reaching to the
        // end of the file.
        {"a damaged block magic in a session still being written",
         killedMagic,
         Reason::BlockHeader,
         2,
         killedStart,
         damagedMagic,
         0,
         {"one", "two"}},
        {"bytes no block begins with behind the last block of a session still being written",
         killedGarbage,
         Reason::BlockHeader,
         2,
         killedStart,
         0xFFFFFFFFu,
         0,
         {"one", "two", "two more"}},
        {"a last session without directory, its length given",
         withoutDirectory,
         Reason::None,
         0,
         0,
         0,
         0,
         {"one", "two", "two more"}},
        {"directory offset of session 3 alone 0, the file ending behind its checksum",
         offsetZeroCut,
         Reason::FileEnds,
         4,
         s3.start + s3.length,
         0,
         s3.start + s3.length,
         {"one", "one more", "two", "two more", "three"}},
        {"length of session 3 alone 0, the file ending behind its checksum",
         lengthZeroCut,
         Reason::ZeroLength,
         3,
         s3.start,
         0,
         0,
         {"one", "one more", "two", "two more"}},
        {"a block of session 2 reaching past the file, its directory unread",
         sizePastFile,
         Reason::BlocksDamaged,
         2,
         s2.start,
         0,
         s2.blocks[1].offset,
         {"one", "one more", "two", "three"}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteBytes(folder.Path() / "analysis.klo", c.bytes);
        RecordingProxy proxy;
        CTarnex container(path, true);
        const CTarnex::WalkStop& stop = container.SessionWalkStop();
        EXPECT_EQ(stop.reason, c.reason);
        // Without a stop only the reason is compared. The walk then reached the file checksum,
        // which must hold.
        if (c.reason != Reason::None) {
            EXPECT_EQ(stop.session, c.session);
            EXPECT_EQ(stop.start, c.start);
            EXPECT_EQ(stop.value, c.value);
            EXPECT_EQ(stop.end, c.end);
            EXPECT_FALSE(container.IsChecksumValid());
            EXPECT_FALSE(proxy.ReportedError("Checksum mismatch"));
        } else {
            EXPECT_TRUE(container.IsChecksumValid());
        }
        // Damage further on must not cost the blocks before it: the list holds what can still be
        // read, in file order.
        EXPECT_EQ(ReadEveryBlock(container), c.blocks);
        // A walk again finds the same.
        container.Refresh();
        EXPECT_EQ(container.SessionWalkStop().reason, c.reason);
    }
    // A session still open for writing that the file ends inside a block of: that block is still
    // being written, the blocks before it whole.
    const std::string path = WriteBytes(folder.Path() / "killed.klo", killedCut);
    CTarnex container(path, true);
    EXPECT_EQ(container.SessionWalkStop().reason, Reason::BeingWritten);
    EXPECT_EQ(container.SessionWalkStop().session, 2u);
    // Block and end both give the start of the unfinished block: whole data reaches that far, and
    // the 50 bytes behind it are what the writer had got to.
    EXPECT_EQ(container.SessionWalkStop().block, killedCutBlock);
    EXPECT_EQ(container.SessionWalkStop().end, killedCutBlock);
    EXPECT_EQ(container.SessionWalkStop().value, 50u);
    EXPECT_EQ(ReadEveryBlock(container), (std::vector<std::string>{"one", "two"}));
}

// Bytes a copy tool or file system appended behind the file checksum begin no session: the
// file checksum, which matches the sessions walked, is taken where it stands and the bytes are
// kept as not read. A file checksum that does not match gives no such reading: the walk stops
// there as at any damaged session header.
TEST(TarnexOpen, BytesBehindAMatchingFileChecksumAreNotRead) {
    using Reason = CTarnex::WalkStop::Reason;
    TarnexBuilder b;
    b.Session().Block(Block("one"));
    b.Session().Block(Block("two"));
    const TarnexImage image = b.Build();
    // The 28 bytes of a real session header, right magic included. Even these must not start
    // another session once the file checksum has matched.
    std::vector<uint8_t> sessionHeader(image.bytes.begin() + image.sessions[1].start,
                                       image.bytes.begin() + image.sessions[1].start + 28);
    std::vector<uint8_t> random(1000);
    // A fixed formula instead of a random source, so that each run sees the same bytes: 7, 138,
    // then 269 cut to 13, and so on.
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>(i * 131 + 7);
    const struct {
        const char* what;
        std::vector<uint8_t> appended;
        bool checksumDamaged;
    } cases[] = {
        {"one zero byte", std::vector<uint8_t>(1, 0), false},
        {"12 zero bytes, too few for a session header", std::vector<uint8_t>(12, 0), false},
        {"4096 zero bytes", std::vector<uint8_t>(4096, 0), false},
        {"1000 random bytes", random, false},
        {"a copy of a session header", sessionHeader, false},
        {"4096 zero bytes behind a damaged file checksum", std::vector<uint8_t>(4096, 0), true},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = image.bytes;
        // One flipped bit is enough for the checksum not to match the sessions. The appended bytes
        // alone must then not be taken for harmless trailing bytes.
        if (c.checksumDamaged) bytes[image.fileChecksumOffset + 5] ^= 0x20;
        bytes.insert(bytes.end(), c.appended.begin(), c.appended.end());
        const std::string path = WriteBytes(folder.Path() / "analysis.klo", bytes);
        RecordingProxy proxy;
        CTarnex container(path, true);
        EXPECT_EQ(ReadEveryBlock(container), (std::vector<std::string>{"one", "two"}));
        // The second round looks at the same container after a refresh, so the trailing length
        // must be set anew and not added to the earlier one.
        for (int walk = 0; walk < 2; ++walk) {
            const CTarnex::ChecksumDamage::TrailingBytes& trailing = container.FoundChecksumDamage().trailing;
            if (c.checksumDamaged) {
                // The bytes behind the last terminator are then read as a session header, and
                // their first word is no session magic.
                EXPECT_EQ(container.SessionWalkStop().reason, Reason::HeaderMagic);
                EXPECT_EQ(trailing.length, 0u);
            } else {
                EXPECT_EQ(container.SessionWalkStop().reason, Reason::None);
                EXPECT_TRUE(container.IsChecksumValid());
                EXPECT_EQ(container.ChecksumPosition(), image.fileChecksumOffset);
                // Both the place of the checksum and the number of bytes behind it are kept: for
                // one appended zero byte the length is 1, for the zero block 4096.
                EXPECT_EQ(trailing.checksum, image.fileChecksumOffset);
                EXPECT_EQ(trailing.length, c.appended.size());
            }
            // A walk again finds the same.
            container.Refresh();
        }
    }
}

// A single flipped bit in the header of a directory block can be put right in memory when the
// block's own checksum confirms the result. With a second damage in the payload no such proof
// exists, and the outcome depends on which header field was hit.
TEST(TarnexOpen, DamagedDirectoryHeaderIsMendedOnlyWhereItsChecksumConfirms) {
    using Reason = CTarnex::WalkStop::Reason;
    using Kind = CTarnex::BlockDamage::Kind;
    TarnexBuilder three;
    three.Session().Block(Block("one")).Block(Block("one more"));
    three.Session().Block(Block("two")).Block(Block("two more"));
    three.Session().Block(Block("three"));
    const TarnexImage image = three.Build();
    const auto& s2 = image.sessions[1];
    const uint32_t directory = s2.directoryOffset;
    // Bit `bit` of the byte at `at` flipped, and with `spare` one bit of the directory's spare
    // spaces too: a second damage no mend of the header can make match the checksum.
    const auto flipped = [&](uint32_t at, uint8_t bit, bool spare) {
        std::vector<uint8_t> bytes = image.bytes;
        bytes[at] ^= bit;
        // The last payload byte is a space, so 0x20 becomes 0x21. The entries are untouched and
        // still readable; only the checksum of the directory block is off.
        if (spare) bytes[directory + 48 + s2.directoryPayloadSize - 1] ^= 0x01;
        return bytes;
    };
    const std::vector<std::string> all = {"one", "one more", "two", "two more", "three"};

    // Magic, stored size and reserve are each damaged alone, and the first two once more together
    // with the payload. The raw magic 0xdada0bfa and the compressed 0xdadb0bfa differ in bit 16,
    // which is the lowest bit of the third byte in the file.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* told;  ///< in the mended header's reason; empty: nothing is mended
        Reason reason;
        std::vector<std::string> blocks;
        bool directoryEnd;  ///< the directory block's end is told, not the header's length
    } cases[] = {
        {"a bit of the magic", flipped(directory, 0x01, false), "magic 0xdada0bfb instead of 0xdada0bfa",
         Reason::None, all, false},
        {"the bit a compressed magic differs in", flipped(directory + 2, 0x01, false),
         "magic 0xdadb0bfa instead of 0xdada0bfa", Reason::None, all, false},
        {"a bit of the stored size", flipped(directory + 4, 0x08, false), "where its session header gives it",
         Reason::None, all, false},
        {"a bit of the reserve", flipped(directory + 8, 0x01, false), "reserve of 0x0", Reason::None, all,
         false},
        {"a bit of the magic and one of the payload",
         flipped(directory, 0x01, true),
         "",
         Reason::BlockHeader,
         {"one", "one more"},
         false},
        {"a bit of the stored size and one of the payload", flipped(directory + 4, 0x08, true), "",
         Reason::None, all, true},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteBytes(folder.Path() / "analysis.klo", c.bytes);
        RecordingProxy proxy;
        CTarnex container(path, true);
        const CTarnex::WalkStop& stop = container.SessionWalkStop();
        EXPECT_EQ(stop.reason, c.reason);
        const std::vector<CTarnex::BlockDamage> damage = container.TakeBlockDamage();
        // An empty text stands for a case where nothing is mended. The two cases of that kind are
        // told apart by the stop reason and by directoryEnd.
        if (*c.told != '\0') {
            // Mended as the checksum confirms: told once, and the file checksum still holds.
            ASSERT_EQ(damage.size(), 1u);
            EXPECT_EQ(damage[0].kind, Kind::MendedHeader);
            EXPECT_EQ(damage[0].start, directory);
            EXPECT_NE(damage[0].reason.find(c.told), std::string::npos) << damage[0].reason;
            // File and session checksums are made from the data blocks' digests, without the
            // directory. Once the header is mended and the walk gets through, the file checksum
            // matches again.
            EXPECT_TRUE(container.IsChecksumValid());
        } else if (c.reason == Reason::BlockHeader) {
            // The walk stops at the directory, and nothing of the session is told besides.
            EXPECT_EQ(stop.session, 2u);
            EXPECT_EQ(stop.block, directory);
            EXPECT_TRUE(stop.directory);
            // The value is the magic as it stands in the file, not the mended reading that could
            // not be confirmed.
            EXPECT_EQ(stop.value, 0xDADA0BFBu);
            EXPECT_TRUE(damage.empty());
        }
        // A stored size no reading confirms: the header's length leads on to session 3, so the
        // directory block's end is what is damaged, and the walk goes on.
        const auto& ends = container.FoundChecksumDamage().directoryEnds;
        ASSERT_EQ(ends.size(), c.directoryEnd ? 1u : 0u);
        if (c.directoryEnd) {
            EXPECT_EQ(ends[0].session, 2u);
            // The position is the session's end by its own header, which is where the walk goes
            // on.
            EXPECT_EQ(ends[0].position, s2.start + s2.length);
            const uint32_t stored = lumivane::test::U32At(image.bytes, directory + 4);
            // The session's length as the damaged size would have it. Two flat entries and the
            // spare make 12 + 88 + 5000 = 5100 stored bytes; clearing bit 3 leaves 5092, so the
            // value is eight less than the header's length.
            EXPECT_EQ(ends[0].value, s2.length - stored + (stored ^ 0x08u));
            EXPECT_FALSE(container.IsChecksumValid());
        }
        // In the case of the wrong end the payloads of all three sessions can still be read
        // although the file checksum is not valid. Where the walk stopped at the directory,
        // session 2 and those behind it are missing.
        EXPECT_EQ(ReadEveryBlock(container), c.blocks);
    }
}
