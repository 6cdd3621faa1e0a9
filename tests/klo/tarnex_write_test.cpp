// Writing Tarnex containers: the read-only default refuses every write, the writer's files equal
// the test builder's byte for byte, creating an empty container, repairing a session a dead
// writer left, block ids and summaries kept current while writing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backends/klo/tarnex/tarnex.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "tests/klo/recording_proxy.h"
#include "tests/klo/staged_tarnex_hooks.h"
#include "tests/klo/tarnex_test_support.h"
#include "tests/support/tarnex_builder.h"
#include "tests/support/tarnex_writer_states.h"
#include "tests/support/temp_folder.h"

using namespace Tarnex;
using lumivane::test::Bytes;
using lumivane::test::KpsOutcomeOf;
using lumivane::test::ReadBytes;
using lumivane::test::ReadEveryBlock;
using lumivane::test::RecordingProxy;
using lumivane::test::ScopedStagedTarnexHooks;
using lumivane::test::TarnexBlock;
using lumivane::test::TarnexBuilder;
using lumivane::test::TarnexImage;
using lumivane::test::TempFolder;
using lumivane::test::U32At;
using lumivane::test::WriteBytes;
using QORV::GVL::GENERIC::CBinary;
namespace fs = std::filesystem;

namespace {

// Builder blocks carry their type as a plain number. Add casts it to eDataBlockType on the way to
// the writer, so both sides store the same value.
constexpr uint32_t kMisc = lumivane::test::kTarnexMisc;

// Wraps test bytes in the binary type the writer takes. An empty vector skips doWrite, because its
// data() may be null, and yields an empty payload.
CBinary Payload(const std::vector<uint8_t>& bytes) {
    CBinary payload;
    if (!bytes.empty()) payload.doWrite(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return payload;
}

/// The keys of a builder block as the container takes them.
KeyArray KeysOf(const TarnexBlock& block) {
    // A key the builder block leaves out keeps the value that KeyArray{} gives it. Only keys that
    // are set go through CKey::Value.
    KeyArray keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Going through CKey::Value makes even 0xFFFFFFFF an ordinary key value here, which the
        // byte comparison below relies on for its fifth key.
        if (block.keys[i]) keys[i] = CKey::Value(*block.keys[i]);
    }
    return keys;
}

/// Adds `block` through the writer.
uint32_t Add(CTarnex& container, const TarnexBlock& block) {
    // block.compress is not passed on. The builder is told whether to compress, while the writer
    // settles it from the payload alone, so a test that compares files must set the flag to match.
    return container.AddDataBlockDirect(static_cast<eDataBlockType>(block.type), block.flags, KeysOf(block),
                                        Payload(block.payload), block.reserve);
}

/// Opens `path` read-only and expects a valid checksum and every block readable.
void ExpectHealthy(const std::string& path) {
    // A second, read-only container reads the file from disk, so nothing the writer held in memory
    // can make the check pass. Call it only once the writer has closed its session.
    CTarnex container(path, true);
    EXPECT_TRUE(container.IsChecksumValid());
    for (const auto& session : container.Sessions()) {
        // EXPECT_NO_THROW lets the loop go on after a failure, so one run names the id of each
        // unreadable block.
        for (const DirEntry& entry : session->Directory().Entries())
            EXPECT_NO_THROW(container.ReadDataBlock(entry.id)) << entry.id;
    }
}

/// Bytes that zlib cannot make smaller.
std::vector<uint8_t> Incompressible(uint32_t seed, std::size_t size) {
    std::vector<uint8_t> bytes(size);
    // The multiplication spreads neighbouring seeds over distant starting states, and the + 1
    // keeps seed 0 from starting at zero. Unsigned arithmetic wraps, so the same seed and size
    // give the same bytes on any platform, and tests call this again to get the expected payload.
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes) {
        // A linear congruential step modulo 2^32. For seed 0 the state goes from 1 to 1015568748.
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods, which zlib could exploit. For seed 0 the first byte is 1015568748 >> 24 = 60.
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// Gives each test its own folder, a proxy that records reported errors and notices, and staged
// hooks whose free space and clock a test can set. Members are destroyed in reverse order, so the
// hooks go first and the folder last, after the containers local to the test body are gone.
class TarnexWrite : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (folder.Path() / name).string(); }

    TempFolder folder;
    RecordingProxy proxy;
    ScopedStagedTarnexHooks staged;
};

}  // namespace

// Tries the writing calls on a container opened without write access, then on one opened for
// writing over a write-protected file. Both must fail with the same code, and the file must keep
// its exact bytes.
TEST_F(TarnexWrite, ReadOnlyOpensRefuseEveryWriteAndLeaveTheFileAlone) {
    const TarnexImage image = TarnexBuilder().Session().Block({kMisc, 0, {}, Bytes("abc")}).Close().Build();
    const std::string path = WriteBytes(folder.Path() / "a.klo", image.bytes);

    // The default open (every conversion) reads only.
    CTarnex* product = CTarnex::GetTarnex(path, true);
    EXPECT_EQ(KpsOutcomeOf([&] {
                  product->AddDataBlockDirect(DATABLOCK_MISC, 0, KeyArray{}, Payload(Bytes("x")), 0);
              }).code,
              0xC4000061u);
    EXPECT_EQ(KpsOutcomeOf([&] { product->OpenWriteSession(0); }).code, 0xC4000061u);
    EXPECT_EQ(KpsOutcomeOf([&] { product->GetNewID(); }).code, 0xC4000061u);
    // The bytes are compared only after the release, so a write made while letting go of the
    // container would show as well.
    CTarnex::ReleaseTarnex(product, true, false);
    EXPECT_EQ(ReadBytes(path), image.bytes);

    // A writable open of a file its owner may not write reads only, also for root.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    {
        // Asking for ReadWrite does not throw here. The container falls back to reading, and the
        // refusal comes with the first write.
        CTarnex container(path, true, TarnexAccess::ReadWrite);
        EXPECT_TRUE(container.IsReadOnly());
        EXPECT_EQ(KpsOutcomeOf([&] {
                      container.AddDataBlockDirect(DATABLOCK_MISC, 0, KeyArray{}, Payload(Bytes("x")), 0);
                  }).code,
                  0xC4000061u);
    }
    fs::permissions(path, fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(path), image.bytes);
}

// The first writer stays alive while the second is constructed, so the two opens compete for the
// same file. The second constructor must throw instead of falling back to reading.
TEST_F(TarnexWrite, AFileAnotherWriterHoldsIsRefused) {
    const std::string path = WriteBytes(folder.Path() / "a.klo", TarnexBuilder().Build().bytes);
    CTarnex first(path, true, TarnexAccess::ReadWrite);
    EXPECT_FALSE(first.IsReadOnly());
    const auto outcome = KpsOutcomeOf([&] { CTarnex second(path, true, TarnexAccess::ReadWrite); });
    EXPECT_EQ(outcome.code, 0xC400005Fu);
    // Opening a missing file for reading raises the same code 0xC400005F, so only the message
    // shows that the lock was the cause.
    EXPECT_NE(outcome.message.find("lock"), std::string::npos) << outcome.message;
}

// Builds each case twice, once with the builder and once through the writer, and compares the
// files. This pins the whole layout at once: ids, keys, reserve, compression, directories and
// checksums.
TEST_F(TarnexWrite, WrittenFilesEqualTheBuildersByteForByte) {
    std::vector<uint8_t> compressible(3000);
    // Seven letters repeated over 3000 bytes, which zlib shrinks well.
    for (std::size_t i = 0; i < compressible.size(); ++i) compressible[i] = static_cast<uint8_t>('a' + i % 7);

    struct Case {
        const char* name;
        // Each inner vector becomes one builder session. The writer gets the same blocks as one
        // flat run, with no hint where a session ends.
        std::vector<std::vector<TarnexBlock>> sessions;  // the builder's sessions
    };
    // Mixes set and missing keys, flags and a reserve of 12 bytes. The 40 payload bytes do not
    // shrink, so the writer has to store them raw.
    TarnexBlock raw{
        kMisc, 0x10, {1u, std::nullopt, 7u, std::nullopt, 0xFFFFFFFFu}, Incompressible(1, 40), 12};
    // The last field tells the builder to compress. The writer must come to the same choice by
    // itself for the files to match.
    TarnexBlock packed{0x13B, 0, {5u, 6u, 7u, 8u, 9u}, compressible, 0, true};
    std::vector<TarnexBlock> full;
    // With 2000 blocks the first session is full. The writer must close it unasked and put block
    // 2001 into a second session, as the builder's second vector does.
    for (uint32_t i = 0; i < 2000; ++i) full.push_back({kMisc, 0, {i}, Incompressible(i, 8)});
    const std::vector<Case> cases = {
        {"raw and compressed blocks with keys", {{raw, packed}}},
        {"2000 blocks close a session", {full, {{kMisc, 0, {}, Incompressible(9, 8)}}}},
    };
    for (const Case& c : cases) {
        TarnexBuilder builder;
        for (const auto& blocks : c.sessions) {
            auto& session = builder.Session();
            for (const TarnexBlock& block : blocks) session.Block(block);
        }
        const TarnexImage image = builder.Build();

        const std::string path = PathOf(std::string(c.name) + ".klo");
        {
            // The inner scope ends the writer before the file is read. Its destructor closes the
            // session still open, since nothing here calls CloseWriteSession.
            CTarnex writer(path, false, TarnexAccess::ReadWrite);
            for (const auto& blocks : c.sessions) {
                for (const TarnexBlock& block : blocks) Add(writer, block);
            }
        }
        EXPECT_EQ(ReadBytes(path), image.bytes) << c.name;
        ExpectHealthy(path);
    }
}

// Opens and closes a write session without adding a block. The session must then hold one block of
// the free type with flags 3 and four zero bytes, so its directory is not empty.
TEST_F(TarnexWrite, ASessionClosedWithoutBlocksHoldsTheFiller) {
    const TarnexImage image =
        TarnexBuilder().Session().Block({lumivane::test::kTarnexFree, 3, {}, {0, 0, 0, 0}}).Close().Build();
    const std::string path = PathOf("filler.klo");
    {
        CTarnex writer(path, false, TarnexAccess::ReadWrite);
        writer.OpenWriteSession(0);
        writer.CloseWriteSession();
        // Closing leaves the container without a current write session. A later block has to open
        // a new one.
        EXPECT_EQ(writer.WriteSession(), nullptr);
    }
    EXPECT_EQ(ReadBytes(path), image.bytes);
    ExpectHealthy(path);
}

// Covers creation with enough space, creation one byte short of the limit, and a read-only open of
// a missing path.
TEST_F(TarnexWrite, CreatesAnEmptyContainerOnlyWithEnoughFreeSpace) {
    const std::string path = PathOf("new.klo");
    {
        CTarnex created(path, false, TarnexAccess::ReadWrite);
        EXPECT_TRUE(created.IsChecksumValid());
    }
    // The empty container is the 18-byte file header followed by a 16-byte checksum.
    EXPECT_EQ(ReadBytes(path), TarnexBuilder().Build().bytes);  // 34 bytes
    ExpectHealthy(path);

    const std::string tight = PathOf("tight.klo");
    // One byte below the 150000 that the message must name, so the test fails if the limit is
    // lowered or compared the wrong way at its edge.
    staged.hooks->freeBytes = 149999;
    const auto outcome = KpsOutcomeOf([&] { CTarnex refused(tight, false, TarnexAccess::ReadWrite); });
    EXPECT_EQ(outcome.code, 0xC400007Eu);
    EXPECT_NE(outcome.message.find("150000"), std::string::npos) << outcome.message;
    // The space check has to come before the file is created, or a refused open would leave a stub
    // behind.
    EXPECT_FALSE(fs::exists(tight));

    // Reading creates nothing.
    EXPECT_EQ(KpsOutcomeOf([&] { CTarnex missing(tight, false); }).code, 0xC400005Fu);
    EXPECT_FALSE(fs::exists(tight));
}

// The existing session offers 100 free bytes, and the new payload needs only 10. The writer
// reports that it could not change the free block and appends a second session instead, so no data
// is lost.
TEST_F(TarnexWrite, AFittingFreeBlockIsReportedAndTheBlockAppended) {
    const TarnexImage image = TarnexBuilder()
                                  .Session()
                                  .Block({lumivane::test::kTarnexFree, 0, {}, std::vector<uint8_t>(100, 0)})
                                  .Close()
                                  .Build();
    const std::string path = WriteBytes(folder.Path() / "free.klo", image.bytes);
    uint32_t id = 0;
    {
        CTarnex writer(path, true, TarnexAccess::ReadWrite);
        id = writer.AddDataBlockDirect(DATABLOCK_MISC, 0, KeyArray{}, Payload(Incompressible(3, 10)), 0);
    }
    EXPECT_TRUE(proxy.ReportedError("Changing freeblock failed!"));
    CTarnex reader(path, true);
    EXPECT_TRUE(reader.IsChecksumValid());
    ASSERT_EQ(reader.Sessions().size(), 2u);
    // Index 0 of the second directory shows that the block went into the appended session and not
    // into the free space of the first.
    EXPECT_EQ(reader.Sessions()[1]->Directory().IndexOfId(id), 0);
    EXPECT_EQ(reader.ReadDataBlock(id).GetBytes(), Incompressible(3, 10));
}

// The word at offset 10 of the file header is the next id to hand out. It is read from disk while
// the writer is still open, so an id kept only in memory or in a buffer would fail here.
TEST_F(TarnexWrite, EveryNewIdIsPersistedAtOnce) {
    const std::string path = PathOf("ids.klo");
    CTarnex writer(path, false, TarnexAccess::ReadWrite);
    EXPECT_EQ(writer.GetNewID(), 1u);
    EXPECT_EQ(U32At(ReadBytes(path), 10), 2u);
    EXPECT_EQ(writer.GetNewID(), 2u);
    EXPECT_EQ(U32At(ReadBytes(path), 10), 3u);
}

// Any() is a search pattern and not a storable key, so the add must throw before it touches the
// file.
TEST_F(TarnexWrite, AWildcardKeyIsRefusedBeforeAnythingIsWritten) {
    const std::string path = PathOf("wild.klo");
    CTarnex writer(path, false, TarnexAccess::ReadWrite);
    // Taken after the container was created, so the comparison covers the refused call alone. An
    // id drawn before the key check would change the header and show up here.
    const std::vector<uint8_t> before = ReadBytes(path);
    KeyArray keys{};
    keys[1] = CKey::Any();
    EXPECT_EQ(KpsOutcomeOf([&] {
                  writer.AddDataBlockDirect(DATABLOCK_MISC, 0, keys, Payload(Bytes("x")), 0);
              }).code,
              0xC4000033u);
    EXPECT_EQ(ReadBytes(path), before);
}

// Asks for one summary three times: before an add, after a successful add and after a failed one.
// The first call fills the cache, and later adds must keep it in step with what is really in the
// file.
TEST_F(TarnexWrite, SummaryRecordsJoinTheCachedSummaryOnlyOnceWritten) {
    const uint32_t summaryType = DATABLOCK_ANALYSIS_DATA_SUMMARY;
    const TarnexImage image =
        TarnexBuilder().Session().Block({summaryType, 0, {1u, 2u, 3u, 4u, 5u}, Bytes("one")}).Close().Build();
    const std::string path = WriteBytes(folder.Path() / "summary.klo", image.bytes);
    CTarnex writer(path, true, TarnexAccess::ReadWrite);
    // The third key is null in the search, which matches blocks whatever their key 3 is. It
    // therefore finds the block with key 3 = 3 and later the one with key 3 = 9.
    KeyArray keys = {CKey::Value(1), CKey::Value(2), CKey::Null(), CKey::Value(4), CKey::Value(5)};
    const CTarnex::CSearchOptions search(DATABLOCK_ANALYSIS_DATA_SUMMARY, keys);
    auto summaryOf = [&] {
        QORV::GVL::GENERIC::OHeapBinary out;
        bool built = false;
        writer.GetSummary(search, out, built);
        const std::vector<uint8_t>& bytes = out.GetBytes();
        // The summary frame is a 4-byte tag, a 4-byte count and the records, so the count is read
        // at offset 4 and the records start at 8. The string copies them before out is destroyed.
        return std::make_pair(U32At(bytes, 4), std::string(bytes.begin() + 8, bytes.end()));
    };
    EXPECT_EQ(summaryOf(), std::make_pair(1u, std::string("one")));

    // The search was built while this key was still null. Only the blocks added from here on carry
    // the 9.
    keys[2] = CKey::Value(9);
    writer.AddDataBlockDirect(DATABLOCK_ANALYSIS_DATA_SUMMARY, 0, keys, Payload(Bytes("two")), 0);
    EXPECT_EQ(summaryOf(), std::make_pair(2u, std::string("onetwo")));

    // Makes the next write fail for lack of space. Had the records joined the cache before the
    // write, the summary below would count 3 and end in "three".
    staged.hooks->freeBytes = 0;
    EXPECT_EQ(KpsOutcomeOf([&] {
                  writer.AddDataBlockDirect(DATABLOCK_ANALYSIS_DATA_SUMMARY, 0, keys, Payload(Bytes("three")),
                                            0);
              }).code,
              0xC400007Eu);
    EXPECT_EQ(summaryOf(), std::make_pair(2u, std::string("onetwo")));
}

// Opening through GetTarnex repairs the second session, which has two blocks but no directory. The
// test then checks the notice, the rebuilt session, the old block ids and the comment block that
// records the repair.
TEST_F(TarnexWrite, ASessionADeadWriterLeftIsRepairedAndStamped) {
    const TarnexBlock first{kMisc, 0, {1u}, Bytes("first")};
    const TarnexBlock second{kMisc, 0, {2u}, Bytes("second")};
    const TarnexBlock third{kMisc, 0, {3u}, Bytes("third")};
    const TarnexImage image = TarnexBuilder()
                                  .Session()
                                  .Block(first)
                                  .Close()
                                  .Session()
                                  .Block(second)
                                  .Block(third)
                                  .Killed()
                                  .Close()
                                  .Build();
    const std::string path = WriteBytes(folder.Path() / "killed.klo", image.bytes);
    // Fixes the clock, because the stamp's text contains the time of the repair and is compared in
    // full.
    staged.hooks->now = 1797242400;  // 2026-12-14 10:00:00 UTC

    CTarnex* repaired = CTarnex::GetTarnex(path, true, TarnexAccess::ReadWrite);
    EXPECT_TRUE(repaired->IsChecksumValid());
    CTarnex::ReleaseTarnex(repaired, true, false);
    // Exactly one notice is expected, so a repair that ran twice would fail here.
    ASSERT_EQ(proxy.notices.size(), 1u);
    EXPECT_EQ(proxy.notices[0], "auto-repair of tarnex in " + path + " succeeded!");

    CTarnex reader(path, true);
    EXPECT_TRUE(reader.IsChecksumValid());
    // The third session is new: the repair appends it to hold the stamp, beside the two that were
    // there.
    ASSERT_EQ(reader.Sessions().size(), 3u);
    // The repaired session keeps its blocks in place; its checksum covers them.
    const auto& blocks = image.sessions[1].blocks;
    EXPECT_EQ(reader.Sessions()[1]->Start(), image.sessions[1].start);
    EXPECT_EQ(reader.Sessions()[1]->Directory().Entries().size(), 2u);
    // The session checksum is computed over the checksums of its blocks in file order, not over
    // their payloads.
    const Digest expected = SessionChecksum({blocks[0].checksum, blocks[1].checksum});
    EXPECT_EQ(reader.Sessions()[1]->Checksum().GetBytes(),
              std::vector<uint8_t>(expected.begin(), expected.end()));
    const std::vector<std::pair<TarnexBlock, uint32_t>> written = {
        {first, image.sessions[0].blocks[0].id}, {second, blocks[0].id}, {third, blocks[1].id}};
    // Ids taken from the image before the repair must still find the same payloads, since callers
    // may have kept them.
    for (const auto& [block, id] : written)
        EXPECT_EQ(reader.ReadDataBlock(id).GetBytes(), block.payload) << id;

    std::vector<uint32_t> comments;
    reader.FindIDsOf(CTarnex::CSearchOptions(DATABLOCK_COMMENT, KeyArray{}), comments);
    ASSERT_EQ(comments.size(), 1u);
    const CBinary stamp = reader.ReadDataBlock(comments[0]);
    QORV::GVL::GENERIC::IHeapBinary in(stamp);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "auto-repaired on Monday, 2026-12-14  10:00:00 UTC");
}

// The block's stored checksum does not match, so its session cannot be rebuilt from it. The repair
// must give up without writing part of its work.
TEST_F(TarnexWrite, ARepairThatCannotRebuildLeavesTheFileAlone) {
    TarnexBlock damaged{kMisc, 0, {2u}, Bytes("second")};
    damaged.badChecksum = true;
    const TarnexImage image = TarnexBuilder()
                                  .Session()
                                  .Block({kMisc, 0, {1u}, Bytes("first")})
                                  .Close()
                                  .Session()
                                  .Block(damaged)
                                  .Killed()
                                  .Close()
                                  .Build();
    const std::string path = WriteBytes(folder.Path() / "corrupt.klo", image.bytes);
    {
        // The plain constructor leaves the file as it is and opens it for reading. The repair is
        // the separate ReopenAfterRepair step, which reports failure by returning false.
        CTarnex container(path, true, TarnexAccess::ReadWrite);
        EXPECT_TRUE(container.IsReadOnly());
        EXPECT_FALSE(container.ReopenAfterRepair());
    }
    EXPECT_EQ(ReadBytes(path), image.bytes);
}

// Releasing a cached container with its handle closed must finish the write session, so that
// others can read a complete file while the object lives on.
TEST_F(TarnexWrite, ClosingTheHandleClosesTheWriteSession) {
    const std::string path = PathOf("cached.klo");
    CTarnex* writer = CTarnex::GetTarnex(path, false, TarnexAccess::ReadWrite);
    const uint32_t id = writer->AddDataBlockDirect(DATABLOCK_MISC, 0, KeyArray{}, Payload(Bytes("kept")), 0);
    ASSERT_NE(writer->WriteSession(), nullptr);
    CTarnex::ReleaseTarnex(writer, false, true);  // stays cached, its handle closed
    // The pointer may still be used after the release because the container stays in the cache.
    // With the cache flag the other way round, this line must not touch it.
    EXPECT_EQ(writer->WriteSession(), nullptr);
    {
        CTarnex reader(path, true);
        EXPECT_TRUE(reader.IsChecksumValid());
        EXPECT_EQ(reader.ReadDataBlock(id).GetBytes(), Bytes("kept"));
    }
    // The next block reopens the handle and appends a session of its own.
    writer = CTarnex::GetTarnex(path, true, TarnexAccess::ReadWrite);
    writer->AddDataBlockDirect(DATABLOCK_MISC, 0, KeyArray{}, Payload(Bytes("more")), 0);
    CTarnex::ReleaseTarnex(writer, true, false);
    CTarnex reader(path, true);
    EXPECT_TRUE(reader.IsChecksumValid());
    // One session from before the handle was closed and one from after. A closed session is not
    // reopened for more blocks.
    EXPECT_EQ(reader.Sessions().size(), 2u);
}

// The same container object is used throughout, so write access has to be tested again at the time
// of a write and not just once on opening.
TEST_F(TarnexWrite, WritesResumeOnceTheFileMayBeWritten) {
    const std::string path = WriteBytes(folder.Path() / "locked.klo", TarnexBuilder().Build().bytes);
    fs::permissions(path, fs::perms::owner_read);
    CTarnex writer(path, true, TarnexAccess::ReadWrite);
    EXPECT_EQ(KpsOutcomeOf([&] { writer.GetNewID(); }).code, 0xC4000061u);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    // The id is 1, so the refused call above used none up.
    EXPECT_EQ(writer.GetNewID(), 1u);
    EXPECT_FALSE(writer.IsReadOnly());
    EXPECT_EQ(U32At(ReadBytes(path), 10), 2u);
}

TEST_F(TarnexWrite, ADamagedSessionWithSessionsBehindItIsNotRepaired) {
    // A session without directory whose blocks end exactly where its header says, followed by a
    // healthy session: repairing it would write its directory over the session behind it. Both
    // images put their second session at the same offset, so they are spliced there.
    const TarnexImage behind = TarnexBuilder()
                                   .Session()
                                   .Block({kMisc, 0, {}, {}})
                                   .Close()
                                   .Session()
                                   .Block({kMisc, 0, {7u}, Bytes("behind")})
                                   .Close()
                                   .Build();
    // The length counts the whole session with its header, so the second session starts at 18 +
    // length.
    const uint32_t length = behind.sessions[0].length;
    const TarnexImage killed = TarnexBuilder()
                                   .Session()
                                   .Block({kMisc, 0, {}, Incompressible(5, length - 28 - 64)})
                                   .Killed()
                                   .Close()
                                   .Build();
    // The splice is valid only if the killed image stops exactly where the second session of the
    // other image begins.
    ASSERT_EQ(killed.bytes.size(), 18u + length);
    std::vector<uint8_t> bytes = killed.bytes;
    // Writes the length into the session header, which starts at 18 and keeps it 4 bytes in. The
    // walk can then find the session behind this one although the directory is missing.
    lumivane::test::PatchU32At(bytes, 18 + 4, length);
    bytes.insert(bytes.end(), behind.bytes.begin() + 18 + length, behind.bytes.end());
    const std::string path = WriteBytes(folder.Path() / "middle.klo", bytes);
    {
        CTarnex container(path, true, TarnexAccess::ReadWrite);
        EXPECT_FALSE(container.ReopenAfterRepair());
        // The damaged session must not hide the healthy one: the block behind it can still be read
        // after the refused repair.
        EXPECT_EQ(container.ReadDataBlock(behind.sessions[1].blocks[0].id).GetBytes(), Bytes("behind"));
    }
    EXPECT_TRUE(proxy.ReportedError("is followed by other sessions and is not repaired!"));
    EXPECT_EQ(ReadBytes(path), bytes);
}

// A reader that opens the file while the writer works finds it as the writer left it between two
// of its writes: every such state is a session still being written, its finished blocks readable,
// what is not written yet not there, nothing cut or damaged. Zero bytes reserved ahead (by the
// writer or the file system) may follow any of them: behind an open session's finished parts, a
// block half written or a closed session, they are no block and no session.
TEST(TarnexWriterStates, EveryStateBetweenTwoWritesIsASessionBeingWritten) {
    using Reason = CTarnex::WalkStop::Reason;
    const auto Block = [](const std::string& payload) {
        TarnexBlock block;
        block.type = kMisc;
        block.payload = Bytes(payload);
        return block;
    };
    TempFolder folder;
    const fs::path path = folder.Path() / "writing.klo";
    // Keeps a copy of the file after each write the container makes, so states[i] is what a reader
    // could find at that moment.
    auto recorder = std::make_shared<lumivane::test::WriterStateRecorder>();
    TarnexBlock reserved = Block("reserved");
    reserved.reserve = 10;
    const std::vector<TarnexBlock> blocks = {Block("one"), reserved, Block("x"), Block("two"),
                                             Block(std::string(600, 'z'))};
    // The files that are whole: the empty container, the first session closed, the end.
    std::set<std::size_t> wholeStates = {1};
    {
        // Declared before the writer and so destroyed after it. The writes made while the writer
        // closes are recorded too.
        ScopedTarnexHooks scope(recorder);
        CTarnex writer(path.string(), false, TarnexAccess::ReadWrite);
        for (std::size_t n = 0; n < blocks.size(); ++n) {
            Add(writer, blocks[n]);
            // Two sessions: the first closed behind the second block.
            if (n == 1) {
                writer.CloseWriteSession();
                wholeStates.insert(recorder->states.size() - 1);
            }
        }
    }
    // Runs after the writer's scope has ended, so the last state is the finished file with both
    // sessions closed.
    wholeStates.insert(recorder->states.size() - 1);
    // The first state is the file header alone, before the empty container's checksum: no session
    // is there to read yet.
    ASSERT_GT(recorder->states.size(), 30u);
    EXPECT_EQ(recorder->states.front().size(), 18u);
    std::vector<std::string> all;
    for (const TarnexBlock& block : blocks) all.emplace_back(block.payload.begin(), block.payload.end());
    std::size_t readBefore = 0;
    std::set<std::string> seen;
    for (std::size_t i = 1; i < recorder->states.size(); ++i) {
        const std::vector<uint8_t>& bytes = recorder->states[i];
        // A new block id rewrites the file header of a whole file first: still whole.
        const std::vector<uint8_t>& before = recorder->states[i - 1];
        // Only the first 18 bytes may differ from a whole state before it. The sizes are compared
        // first, as std::equal would otherwise read past the shorter vector.
        if (wholeStates.count(i - 1) != 0 && before.size() == bytes.size() &&
            std::equal(bytes.begin() + 18, bytes.end(), before.begin() + 18))
            wholeStates.insert(i);
        const bool whole = wholeStates.count(i) != 0;
        // 1 zero byte falls in a terminator's place, 20 in the file checksum's.
        for (const std::size_t zeros :
             {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{100}, std::size_t{4096}}) {
            SCOPED_TRACE("state " + std::to_string(i) + " of " + std::to_string(bytes.size()) + " bytes, " +
                         std::to_string(zeros) + " zero bytes behind");
            std::vector<uint8_t> file = bytes;
            file.insert(file.end(), zeros, 0);
            const std::string read = WriteBytes(folder.Path() / "analysis.klo", file);
            // A fresh proxy for each pass, so an error reported for one state cannot count against
            // the next.
            RecordingProxy proxy;
            CTarnex container(read, true);
            const CTarnex::WalkStop& stop = container.SessionWalkStop();
            const std::vector<std::string> payloads = ReadEveryBlock(container);
            if (whole) {
                // A whole file, padded or not.
                EXPECT_EQ(stop.reason, Reason::None);
                // Padding moves the end of the file away from its checksum, so validity is
                // expected only without zeros. The walk itself must accept both.
                if (zeros == 0) {
                    EXPECT_TRUE(container.IsChecksumValid());
                }
                continue;
            }
            ASSERT_EQ(stop.reason, Reason::BeingWritten);
            // Both words stay zero in the session header until the writer closes the session. A
            // non-zero one therefore marks a closed session whose file is not finished yet.
            const bool openHeader = U32At(bytes, stop.start + 4) == 0 && U32At(bytes, stop.start + 8) == 0;
            EXPECT_EQ(stop.session, stop.start == 18 ? 1u : 2u);
            // end is where the finished parts stop, and value counts the bytes behind it. Together
            // they must account for the whole file, padding included.
            EXPECT_EQ(stop.end + stop.value, file.size());
            if (stop.block != 0) {
                // Zeros taken as reserved space can be at most those added here. More would mean
                // that bytes of the block itself were counted as padding.
                EXPECT_LE(stop.reserved, zeros);
            }
            EXPECT_FALSE(container.IsChecksumValid());
            EXPECT_FALSE(proxy.ReportedError("corrupted"));
            EXPECT_FALSE(container.FoundChecksumDamage().Any());
            EXPECT_TRUE(container.TakeBlockDamage().empty());
            // The blocks written so far, in order, and never fewer than before.
            ASSERT_LE(payloads.size(), all.size());
            // What can be read must be the first blocks in writing order, with none skipped or
            // altered.
            EXPECT_EQ(payloads, std::vector<std::string>(all.begin(), all.begin() + payloads.size()));
            EXPECT_GE(payloads.size(), readBefore);
            // Only the unpadded pass moves the mark. The padded passes of the same state are held
            // to it as well.
            if (zeros == 0) readBefore = payloads.size();
            // A half-written block is tested first, since its session header is open too and would
            // otherwise be filed under the open sessions.
            seen.insert(std::string(stop.block != 0               ? "a block half written"
                                    : !openHeader                 ? "a closed session"
                                    : stop.end == stop.start + 28 ? "an open header alone"
                                                                  : "an open session") +
                        (zeros != 0 ? ", zeros behind" : ""));
        }
    }
    // Requires each kind of state to have occurred, with and without zeros, so the loop cannot
    // pass by never meeting one of them.
    EXPECT_EQ(seen, (std::set<std::string>{"a block half written", "a block half written, zeros behind",
                                           "a closed session", "a closed session, zeros behind",
                                           "an open header alone", "an open header alone, zeros behind",
                                           "an open session", "an open session, zeros behind"}));
}

// A reader that reads while a block is written sees any first part of it: the file ends, or
// zero bytes reserved ahead follow, at any byte of its header, payload or checksum. Each is the
// block still being written, the blocks before it whole, nothing cut or damaged; the whole block
// is read.
TEST(TarnexWriterStates, EveryByteOfABlockBeingWrittenIsASessionBeingWritten) {
    using Reason = CTarnex::WalkStop::Reason;
    TempFolder folder;
    for (const bool compressed : {false, true}) {
        TarnexBlock first;
        first.type = kMisc;
        first.payload = Bytes("first");
        TarnexBlock last;
        last.type = kMisc;
        last.keys[0] = 7u;
        // zlib stores the repeated bytes smaller, not the others.
        last.payload = compressed ? std::vector<uint8_t>(900, 'z') : Incompressible(5, 300);
        auto recorder = std::make_shared<lumivane::test::WriterStateRecorder>();
        // Counts the states up to the end of the second Add, before the writer's destructor adds
        // those of closing the session.
        std::size_t lastWritten = 0;
        {
            ScopedTarnexHooks scope(recorder);
            const fs::path writing = folder.Path() / (compressed ? "compressed.klo" : "raw.klo");
            CTarnex writer(writing.string(), false, TarnexAccess::ReadWrite);
            Add(writer, first);
            Add(writer, last);
            lastWritten = recorder->states.size();
        }
        // The state behind the last block's checksum, before the writer closed the session.
        const std::vector<uint8_t> open = recorder->states.at(lastWritten - 1);
        // File header, session header, then the first block with its 48-byte header, 5 payload
        // bytes and 16-byte checksum: 18 + 28 + 48 + 5 + 16 = 115.
        const std::size_t lastStart = 18 + 28 + 48 + first.payload.size() + 16;
        // The size as stored in the file, which for the compressed block is smaller than the 900
        // payload bytes. The block's end has to be computed from it.
        const uint32_t stored = U32At(open, lastStart + 4);
        // The magic differs between compressed and raw blocks, so this confirms that the two
        // rounds really test both forms.
        EXPECT_EQ(U32At(open, lastStart), compressed ? 0xDBDB0BFAu : 0xDADA0BFAu);
        const std::size_t lastSize = 48 + stored + 16;
        ASSERT_EQ(open.size(), lastStart + lastSize);
        // Both ends are included: 0 leaves nothing of the block and lastSize leaves all of it. The
        // raw block has 48 + 300 + 16 = 364 bytes, which gives 365 cuts.
        for (std::size_t cut = 0; cut <= lastSize; ++cut) {
            for (const std::size_t zeros : {std::size_t{0}, std::size_t{4096}}) {
                SCOPED_TRACE(std::string(compressed ? "compressed, " : "") + "cut " + std::to_string(cut) +
                             " bytes into the block, " + std::to_string(zeros) + " zero bytes behind");
                std::vector<uint8_t> file(open.begin(),
                                          open.begin() + static_cast<std::ptrdiff_t>(lastStart + cut));
                file.insert(file.end(), zeros, 0);
                const std::string read = WriteBytes(folder.Path() / "analysis.klo", file);
                RecordingProxy proxy;
                CTarnex container(read, true);
                const CTarnex::WalkStop& stop = container.SessionWalkStop();
                ASSERT_EQ(stop.reason, Reason::BeingWritten);
                const bool partly = cut != 0 && cut != lastSize;
                // stop.block is the offset of the unfinished block. Zero can mean none because the
                // file header occupies that offset.
                EXPECT_EQ(stop.block, partly ? lastStart : 0u);
                EXPECT_EQ(stop.end, cut == lastSize ? open.size() : lastStart);
                EXPECT_EQ(stop.end + stop.value, file.size());
                EXPECT_EQ(ReadEveryBlock(container).size(), cut == lastSize ? 2u : 1u);
                EXPECT_FALSE(proxy.ReportedError("corrupted"));
                EXPECT_TRUE(container.TakeBlockDamage().empty());
            }
        }
    }
}

// Damage stays damage where the words that are there show it: a whole checksum that does not
// match its block, a part of one that does not begin the block's, a magic that no block has,
// or bytes behind what the writer could have written yet.
TEST(TarnexWriterStates, DamageBehindAnOpenSessionIsNotABlockBeingWritten) {
    using Reason = CTarnex::WalkStop::Reason;
    TempFolder folder;
    TarnexBlock first;
    first.type = kMisc;
    first.payload = Bytes("first");
    TarnexBlock last;
    last.type = kMisc;
    last.payload = Incompressible(9, 200);
    auto recorder = std::make_shared<lumivane::test::WriterStateRecorder>();
    std::size_t lastWritten = 0;
    {
        ScopedTarnexHooks scope(recorder);
        CTarnex writer((folder.Path() / "writing.klo").string(), false, TarnexAccess::ReadWrite);
        Add(writer, first);
        Add(writer, last);
        lastWritten = recorder->states.size();
    }
    // The state behind the last block's checksum, before the writer closed the session.
    const std::vector<uint8_t> open = recorder->states.at(lastWritten - 1);
    const std::size_t lastStart = 18 + 28 + 48 + first.payload.size() + 16;
    const std::size_t checksumAt = lastStart + 48 + 200;
    ASSERT_EQ(open.size(), checksumAt + 16);
    // These helpers take the bytes by value, so each case starts from an unchanged copy of the
    // open state and calls can be nested.
    const auto withZeros = [](std::vector<uint8_t> bytes, std::size_t zeros) {
        bytes.insert(bytes.end(), zeros, 0);
        return bytes;
    };
    // Flips one bit, which changes any byte and turns a zero byte into 0x10. at() throws if a case
    // names an offset outside its image.
    const auto flipped = [](std::vector<uint8_t> bytes, std::size_t at) {
        bytes.at(at) ^= 0x10;
        return bytes;
    };
    const auto zeroed = [](std::vector<uint8_t> bytes, std::size_t from, std::size_t to) {
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                  bytes.begin() + static_cast<std::ptrdiff_t>(to), 0);
        return bytes;
    };
    // Ends after 8 of the 16 checksum bytes, as if the writer had been caught in the middle of
    // that write.
    const std::vector<uint8_t> halfChecksum(open.begin(),
                                            open.begin() + static_cast<std::ptrdiff_t>(checksumAt + 8));
    // Here the last block starts at 115, its payload at 163, its checksum at 363, and it ends at
    // 379. The first case flips byte 215, inside the payload. Cutting at lastStart + 68 keeps the
    // block header and 20 payload bytes, and the last case then sets byte 879, which lies 500
    // behind the end the block header announces. The same broken checksum start gives FileEnds
    // where the file stops and BlocksDamaged where zeros follow.
    const struct {
        const char* what;
        Reason reason;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a payload byte flipped in the whole last block", Reason::BlocksDamaged,
         flipped(open, lastStart + 100)},
        {"the same, zero bytes behind", Reason::BlocksDamaged,
         withZeros(flipped(open, lastStart + 100), 4096)},
        {"a checksum byte flipped, zero bytes behind", Reason::BlocksDamaged,
         withZeros(flipped(open, checksumAt + 3), 4096)},
        {"a checksum of zero bytes with a byte behind it", Reason::BlocksDamaged,
         flipped(zeroed(withZeros(open, 100), checksumAt, checksumAt + 16), checksumAt + 16 + 50)},
        {"half a checksum with a byte flipped", Reason::FileEnds, flipped(halfChecksum, checksumAt + 2)},
        {"half a checksum of another payload, zero bytes behind", Reason::BlocksDamaged,
         withZeros(flipped(halfChecksum, lastStart + 60), 4096)},
        {"a magic no block has in the block being written", Reason::BlockHeader,
         withZeros(flipped(std::vector<uint8_t>(open.begin(),
                                                open.begin() + static_cast<std::ptrdiff_t>(lastStart + 68)),
                           lastStart + 1),
                   4096)},
        {"a byte in the zero bytes behind the last whole block", Reason::BlockHeader,
         flipped(withZeros(std::vector<uint8_t>(open.begin(),
                                                open.begin() + static_cast<std::ptrdiff_t>(lastStart)),
                           4096),
                 lastStart + 3000)},
        {"a byte behind the end of the block being written", Reason::BlocksDamaged,
         flipped(withZeros(std::vector<uint8_t>(open.begin(),
                                                open.begin() + static_cast<std::ptrdiff_t>(lastStart + 68)),
                           4096),
                 checksumAt + 16 + 500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string read = WriteBytes(folder.Path() / "analysis.klo", c.bytes);
        RecordingProxy proxy;
        CTarnex container(read, true);
        // Each expected reason differs from BeingWritten, which is what the same images give
        // without the changed byte.
        EXPECT_EQ(container.SessionWalkStop().reason, c.reason);
    }
}
