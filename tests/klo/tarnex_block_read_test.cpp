// Reading blocks of an open Tarnex container: both forms of the session read, the read by id,
// checksum tests, inflating, and damaged images that must fail cleanly.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/klo/tarnex/tarnex.h"
#include "tests/klo/recording_proxy.h"
#include "tests/klo/tarnex_test_support.h"
#include "tests/support/tarnex_builder.h"
#include "tests/support/temp_folder.h"

using namespace Tarnex;
using lumivane::test::Bytes;
using lumivane::test::KpsOutcomeOf;
using lumivane::test::PatchU32At;
using lumivane::test::RecordingProxy;
using lumivane::test::TarnexBlock;
using lumivane::test::TarnexBuilder;
using lumivane::test::TarnexImage;
using lumivane::test::TempFolder;
using lumivane::test::WriteBytes;
using QORV::GVL::GENERIC::CBinary;

namespace {

constexpr uint32_t kMisc = lumivane::test::kTarnexMisc;

TarnexBlock Block(const std::string& payload) {
    TarnexBlock block;
    block.payload = Bytes(payload);
    return block;
}

std::string Text(const CBinary& buffer) {
    return std::string(buffer.GetBytes().begin(), buffer.GetBytes().end());
}

/// Two sessions: a raw keyed block with a reserve and a compressed one, then a collection-like
/// block and a plain one.
TarnexImage TwoSessionImage() {
    TarnexBuilder b;
    TarnexBlock keyed = Block("raw payload");
    keyed.type = 0x106;
    keyed.flags = 0x11;
    keyed.keys = {7u, std::nullopt, 9u, std::nullopt, std::nullopt};
    keyed.reserve = 20;
    TarnexBlock packed = Block(std::string(5000, 'q') + "end");
    packed.compress = true;
    b.Session().Block(keyed).Block(packed);
    b.Session().ListDirectory().Block(Block(std::string("\x02\0\0\0abcdef", 10))).Block(Block("tail"));
    return b.Build();
}

}  // namespace

TEST(TarnexBlockRead, RawAndCompressedPayloadsWithTheirHeaderFields) {
    TempFolder folder;
    const TarnexImage image = TwoSessionImage();
    ASSERT_TRUE(image.sessions[0].blocks[1].compressed);
    CTarnex container(WriteBytes(folder.Path() / "analysis.klo", image.bytes), true);

    eDataBlockType type = DATABLOCK_NONE;
    uint32_t flags = 0;
    KeyArray keys{};
    CBinary payload;
    bool checksumOk = false;
    container.ReadDataBlockDirect(image.sessions[0].blocks[0].id, type, flags, keys, payload, &checksumOk);
    EXPECT_EQ(type, DATABLOCK_DS_ANALYSIS);
    EXPECT_EQ(flags, 0x11u);
    EXPECT_FALSE(keys[0].isNull);
    EXPECT_EQ(keys[0].value, 7u);
    EXPECT_TRUE(keys[1].isNull);
    EXPECT_EQ(keys[2].value, 9u);
    EXPECT_TRUE(keys[4].isNull);
    EXPECT_EQ(Text(payload), "raw payload");
    EXPECT_EQ(payload.GetWritePos(), payload.GetSize());
    EXPECT_TRUE(checksumOk);

    checksumOk = false;
    container.ReadDataBlockDirect(image.sessions[0].blocks[1].id, type, flags, keys, payload, &checksumOk);
    EXPECT_EQ(Text(payload), std::string(5000, 'q') + "end");
    EXPECT_TRUE(checksumOk);

    // The session read walks from block to block: position moves behind checksum and reserve.
    CSession& session = *container.Sessions()[0];
    uint64_t position = image.sessions[0].blocks[0].offset;
    uint32_t id = 0;
    uint32_t capacity = 0;
    CBinary checksum;
    session.ReadDataBlockDirect(position, type, id, flags, keys, payload, checksum, nullptr, &capacity);
    EXPECT_EQ(id, image.sessions[0].blocks[0].id);
    EXPECT_EQ(capacity, 11u + 20u);
    EXPECT_EQ(checksum.GetBytes(), std::vector<uint8_t>(image.sessions[0].blocks[0].checksum.begin(),
                                                        image.sessions[0].blocks[0].checksum.end()));
    EXPECT_EQ(position, image.sessions[0].blocks[1].offset);
    session.ReadDataBlockDirect(position, type, id, flags, keys, payload, checksum, nullptr, &capacity);
    EXPECT_EQ(position, image.sessions[0].directoryOffset);
    session.ReadDataBlockDirect(position, type, id, flags, keys, payload, checksum);
    EXPECT_EQ(type, DATABLOCK_CONTENTS);
    EXPECT_EQ(position, image.sessions[0].checksumOffset);
}

TEST(TarnexBlockRead, FlippedPayloadByteDeliversThePayloadAndIsKeptAsDamage) {
    TempFolder folder;
    TarnexImage image = TwoSessionImage();
    const auto& block = image.sessions[1].blocks[0];
    image.bytes[block.offset + 48 + 4] ^= 0x20;  // "abcdef" -> "Abcdef"
    const std::string path = WriteBytes(folder.Path() / "analysis.klo", image.bytes);
    RecordingProxy proxy;
    CTarnex container(path, true);
    // Opening reads the directories, not the payloads.
    ASSERT_TRUE(container.IsChecksumValid());

    eDataBlockType type = DATABLOCK_NONE;
    uint32_t flags = 0;
    KeyArray keys{};
    CBinary payload;
    // Every read checks, whether or not its caller asks: the mismatch is kept once for the
    // container's reader, and reported by each read.
    container.ReadDataBlockDirect(block.id, type, flags, keys, payload);
    EXPECT_EQ(Text(payload), std::string("\x02\0\0\0Abcdef", 10));
    EXPECT_EQ(proxy.errors.size(), 3u);
    const std::vector<CTarnex::BlockDamage> damage = container.TakeBlockDamage();
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].kind, CTarnex::BlockDamage::Kind::Checksum);
    EXPECT_EQ(damage[0].start, block.offset);
    EXPECT_EQ(damage[0].sessionStart, image.sessions[1].start);
    EXPECT_EQ(damage[0].header.id, block.id);
    proxy.errors.clear();

    bool checksumOk = true;
    container.ReadDataBlockDirect(block.id, type, flags, keys, payload, &checksumOk);
    EXPECT_FALSE(checksumOk);
    EXPECT_EQ(Text(payload), std::string("\x02\0\0\0Abcdef", 10));
    EXPECT_TRUE(container.TakeBlockDamage().empty()) << "kept once";
    ASSERT_EQ(proxy.errors.size(), 3u);
    EXPECT_EQ(proxy.errors[0],
              "CTarnex::CSession::ReadDataBlockDirect(): Checksum mismatch for block starting at " +
                  std::to_string(block.offset) + " having type DATABLOCK_MISC in Tarnex " + path);
    EXPECT_EQ(proxy.errors[1].rfind("Read Checksum:     ", 0), 0u);
    EXPECT_EQ(proxy.errors[1].size(), std::string("Read Checksum:    ").size() + 48);
    EXPECT_EQ(proxy.errors[2].rfind("Calc'ed Checksum:  ", 0), 0u);

    // The collection form reports with the first four digest bytes only.
    proxy.errors.clear();
    uint64_t position = block.offset;
    uint32_t id = 0;
    CBinary rest;
    CBinary checksum;
    container.Sessions()[1]->ReadDataBlockDirect(position, type, id, flags, keys, 4, payload, rest, checksum,
                                                 &checksumOk);
    EXPECT_FALSE(checksumOk);
    ASSERT_EQ(proxy.errors.size(), 3u);
    EXPECT_EQ(proxy.errors[0],
              "CTarnex::CSession::ReadDataBlockDirect(2): Checksum mismatch for block starting at " +
                  std::to_string(block.offset) + " having type DATABLOCK_MISC");
    char expected[64];
    std::snprintf(expected, sizeof expected, "Read Checksum:     %08x %08x %08x %08x", block.checksum[0],
                  block.checksum[1], block.checksum[2], block.checksum[3]);
    EXPECT_EQ(proxy.errors[1], expected);
}

TEST(TarnexBlockRead, CollectionFormSplitsThePayloadBehindItsPrefix) {
    TempFolder folder;
    TarnexBuilder b;
    TarnexBlock packed = Block(std::string("\x03\0\0\0", 4) + std::string(4000, 'r'));
    packed.compress = true;
    b.Session().Block(Block(std::string("\x02\0\0\0abcdef", 10))).Block(Block("abc")).Block(packed);
    const TarnexImage image = b.Build();
    CTarnex container(WriteBytes(folder.Path() / "analysis.klo", image.bytes), true);
    CSession& session = *container.Sessions()[0];

    eDataBlockType type = DATABLOCK_NONE;
    uint32_t id = 0;
    uint32_t flags = 0;
    KeyArray keys{};
    CBinary prefix;
    CBinary rest;
    CBinary checksum;
    uint64_t position = image.sessions[0].blocks[0].offset;
    session.ReadDataBlockDirect(position, type, id, flags, keys, 4, prefix, rest, checksum);
    EXPECT_EQ(Text(prefix), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(Text(rest), "abcdef");
    EXPECT_EQ(position, image.sessions[0].blocks[1].offset);

    const auto outcome = KpsOutcomeOf(
        [&] { session.ReadDataBlockDirect(position, type, id, flags, keys, 4, prefix, rest, checksum); });
    EXPECT_EQ(outcome.code, KpsError::CollectionShorterThanCount);
    EXPECT_NE(outcome.message.find("m1: 'CSession:ReadDataBlockDirect'"), std::string::npos)
        << outcome.message;

    position = image.sessions[0].blocks[2].offset;
    session.ReadDataBlockDirect(position, type, id, flags, keys, 4, prefix, rest, checksum);
    EXPECT_EQ(Text(prefix), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(Text(rest), std::string(4000, 'r'));
}

TEST(TarnexBlockRead, IdsAreFoundInTheirSessionAndUnknownIdsAreRefused) {
    TempFolder folder;
    const TarnexImage image = TwoSessionImage();
    CTarnex container(WriteBytes(folder.Path() / "analysis.klo", image.bytes), true);

    uint64_t position = 0;
    DataBlockHeader header{};
    CSession& second = container.FindSessionFor(image.sessions[1].blocks[1].id, position, &header);
    EXPECT_EQ(&second, container.Sessions()[1].get());
    EXPECT_EQ(position, image.sessions[1].blocks[1].offset);
    EXPECT_EQ(header.id, image.sessions[1].blocks[1].id);
    EXPECT_EQ(Text(container.ReadDataBlock(image.sessions[1].blocks[1].id)), "tail");

    // The directory block is found through its session, though it is no entry.
    EXPECT_TRUE(second.FindID(image.sessions[1].directoryId, &position));
    EXPECT_EQ(position, image.sessions[1].directoryOffset);
    EXPECT_FALSE(second.FindID(image.sessions[0].blocks[0].id));

    for (uint32_t unknown : {0u, image.nextId, 0xFFFFFFFFu}) {
        EXPECT_EQ(KpsOutcomeOf([&] { container.ReadDataBlock(unknown); }).code, KpsError::BlockNotFound)
            << unknown;
    }
}

// A directory entry leads to a block only when the block's header names the entry's type, id
// and keys, or when the block's checksum, recomputed with the entry's, confirms them (the header
// alone is damaged). Without that, a header naming another id but the entry's type and keys is
// the block the entry names (found by walking the session's blocks); one naming other keys is no
// block of the entry, and when no block of the session names them the read fails. All are kept
// as damage.
TEST(TarnexBlockRead, HeaderNamingAnotherBlockThanItsEntryIsFoundByWalkingOrRefused) {
    TempFolder folder;
    TarnexImage image = TwoSessionImage();
    const auto& block = image.sessions[0].blocks[0];
    PatchU32At(image.bytes, block.offset + 16, 4242);
    const std::string path = WriteBytes(folder.Path() / "analysis.klo", image.bytes);
    {
        CTarnex container(path, true);
        EXPECT_EQ(Text(container.ReadDataBlock(block.id)), "raw payload");
        const std::vector<CTarnex::BlockDamage> damage = container.TakeBlockDamage();
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_EQ(damage[0].kind, CTarnex::BlockDamage::Kind::MendedHeader);
        EXPECT_EQ(damage[0].reason, "block header damaged: id 4242, where its directory entry names " +
                                        std::to_string(block.id) + "; its checksum confirms the entry's");
    }
    // Its checksum damaged too: it confirms neither naming.
    image.bytes[block.offset + 48 + block.storedSize] ^= 0x01;
    WriteBytes(folder.Path() / "analysis.klo", image.bytes);
    {
        RecordingProxy proxy;
        CTarnex container(path, true);
        EXPECT_EQ(Text(container.ReadDataBlock(block.id)), "raw payload");
        std::vector<CTarnex::BlockDamage> damage = container.TakeBlockDamage();
        ASSERT_EQ(damage.size(), 2u);
        EXPECT_EQ(damage[0].kind, CTarnex::BlockDamage::Kind::EntryDisagrees);
        EXPECT_EQ(damage[0].start, block.offset);
        EXPECT_EQ(damage[0].entry.id, block.id);
        EXPECT_EQ(damage[0].header.id, 4242u);
        EXPECT_EQ(damage[0].foundAt, block.offset);
        EXPECT_EQ(damage[1].kind, CTarnex::BlockDamage::Kind::Checksum);

        uint64_t position = 0;
        DataBlockHeader header{};
        const auto byFind = KpsOutcomeOf([&] { container.FindSessionFor(block.id, position, &header); });
        EXPECT_EQ(byFind.code, KpsError::BlockHeaderUnreadable);
        EXPECT_NE(byFind.message.find("uniqueID mismatch"), std::string::npos);
    }

    PatchU32At(image.bytes, block.offset + 24, 0x1F);  // every key present: key 2 names 0
    WriteBytes(folder.Path() / "analysis.klo", image.bytes);
    RecordingProxy proxy;
    CTarnex container(path, true);
    const auto byRead = KpsOutcomeOf([&] { container.ReadDataBlock(block.id); });
    EXPECT_EQ(byRead.code, KpsError::BlockHeaderUnreadable);
    EXPECT_NE(byRead.message.find("m1: 'uniqueID mismatch', m2: '" + path + "'"), std::string::npos)
        << byRead.message;
    EXPECT_TRUE(proxy.ReportedError(
        "CTarnex::CSession::FindID: Read header's id mismatches what the directory says!"));
    const std::vector<CTarnex::BlockDamage> damage = container.TakeBlockDamage();
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].kind, CTarnex::BlockDamage::Kind::EntryDisagrees);
    EXPECT_EQ(damage[0].foundAt, 0u);
}

// The flags and key-presence word of a block header are kept in its directory entry too: a
// header whose checksum, recomputed with the entry's, confirms them is read with them and told;
// where the payload is damaged as well, nothing confirms the entry's and the block fails its
// checksum as stored.
TEST(TarnexBlockRead, HeaderFlagsOrPresenceWordTheChecksumConfirmsFromItsEntryAreMended) {
    TempFolder folder;
    const TarnexImage image = TwoSessionImage();
    const auto& block = image.sessions[0].blocks[0];
    const struct {
        uint32_t at;
        uint8_t bit;
        const char* reason;
    } cases[] = {
        {20, 0x10, "block header damaged: flags 0x00000001, where its directory entry names 0x00000011"},
        {27, 0x08,
         "block header damaged: key-presence word 0x08000005, where its directory entry names "
         "0x00000005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<uint8_t> bytes = image.bytes;
        bytes[block.offset + c.at] ^= c.bit;
        const std::string path = WriteBytes(folder.Path() / "analysis.klo", bytes);
        {
            CTarnex container(path, true);
            eDataBlockType type = DATABLOCK_NONE;
            uint32_t flags = 1;
            KeyArray keys{};
            CBinary payload;
            bool checksumOk = false;
            container.ReadDataBlockDirect(block.id, type, flags, keys, payload, &checksumOk);
            EXPECT_TRUE(checksumOk);
            EXPECT_EQ(flags, 0x11u);
            EXPECT_EQ(Text(payload), "raw payload");
            const std::vector<CTarnex::BlockDamage> damage = container.TakeBlockDamage();
            ASSERT_EQ(damage.size(), 1u);
            EXPECT_EQ(damage[0].kind, CTarnex::BlockDamage::Kind::MendedHeader);
            EXPECT_EQ(damage[0].reason, std::string(c.reason) + "; its checksum confirms the entry's");
        }
        bytes[block.offset + 48] ^= 0x01;
        WriteBytes(folder.Path() / "analysis.klo", bytes);
        RecordingProxy proxy;
        CTarnex container(path, true);
        static_cast<void>(container.ReadDataBlock(block.id));
        const std::vector<CTarnex::BlockDamage> damage = container.TakeBlockDamage();
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_EQ(damage[0].kind, CTarnex::BlockDamage::Kind::Checksum);
    }
}

TEST(TarnexBlockRead, StoredBytesThatDoNotInflateAreAFailedRead) {
    TempFolder folder;
    TarnexImage image = TwoSessionImage();
    // The raw block marked as compressed: "raw payload" is no zlib stream.
    const auto& raw = image.sessions[0].blocks[0];
    PatchU32At(image.bytes, raw.offset, kCompressedBlockMagic);
    // The compressed block with its stream damaged in the middle.
    const auto& packed = image.sessions[0].blocks[1];
    image.bytes[packed.offset + 48 + packed.storedSize / 2] ^= 0xFF;
    CTarnex container(WriteBytes(folder.Path() / "analysis.klo", image.bytes), true);

    for (uint32_t id : {raw.id, packed.id}) {
        const auto outcome = KpsOutcomeOf([&] { container.ReadDataBlock(id); });
        EXPECT_EQ(outcome.code, KpsError::BlockPayloadUnreadable) << id;
        EXPECT_NE(outcome.message.find("inflate error"), std::string::npos) << outcome.message;
    }
}

TEST(TarnexBlockRead, StoredSizesPastTheFileFailBeforeAnythingIsAllocated) {
    TempFolder folder;
    const TarnexImage image = TwoSessionImage();
    const auto& block = image.sessions[0].blocks[0];
    const uint64_t left = image.bytes.size() - (block.offset + 48);
    for (uint32_t stored :
         {static_cast<uint32_t>(left - 15), static_cast<uint32_t>(image.bytes.size()), 0xFFFFFFF0u}) {
        SCOPED_TRACE(stored);
        std::vector<uint8_t> bytes = image.bytes;
        PatchU32At(bytes, block.offset + 4, stored);
        // A payload byte too, so that no checksum confirms the size the directory entry gives.
        bytes[block.offset + 48] ^= 0x01;
        CTarnex container(WriteBytes(folder.Path() / "analysis.klo", bytes), true);
        const auto outcome = KpsOutcomeOf([&] { container.ReadDataBlock(block.id); });
        EXPECT_EQ(outcome.code, KpsError::BlockPayloadUnreadable);
        char detail[96];
        std::snprintf(detail, sizeof detail, "block payload at 0x%x: 0x%llx bytes needed, 0x%llx left",
                      block.offset + 48, static_cast<unsigned long long>(stored) + 16,
                      static_cast<unsigned long long>(left));
        EXPECT_NE(outcome.message.find(detail), std::string::npos) << outcome.message;
    }
}

// A block read that the file ends inside fails with the container's usual codes and texts, and
// is told from a damaged block by its type alone: a header cut short (0xC400003C), stored bytes
// and checksum cut short (0xC400003D). Bytes without a block magic are no such failure.
TEST(TarnexBlockRead, AReadTheFileEndsInsideIsToldByItsType) {
    TarnexBuilder b;
    b.Session().Block(Block(std::string(100, 'w'))).Block(Block(std::string(200, 'c'))).Killed();
    const TarnexImage image = b.Build();
    const auto& blocks = image.sessions[0].blocks;
    const std::size_t end = blocks[1].offset + 48 + 100;
    TempFolder folder;
    RecordingProxy proxy;
    const std::string path = WriteBytes(folder.Path() / "analysis.klo", image.Truncated(end));
    CTarnex container(path, true);
    CSession& session = *container.Sessions().at(0);
    const struct {
        const char* what;
        uint64_t position;
        uint32_t code;
        bool fileEnds;
    } cases[] = {
        {"stored bytes cut short", blocks[1].offset, 0xC400003Du, true},
        {"header cut short", end - 20, 0xC400003Cu, true},
        {"no block magic", blocks[0].offset + 48, 0xC400003Cu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t position = c.position;
        eDataBlockType type = DATABLOCK_NONE;
        uint32_t id = 0;
        uint32_t flags = 0;
        KeyArray keys{};
        CBinary payload;
        CBinary checksum;
        try {
            session.ReadDataBlockDirect(position, type, id, flags, keys, payload, checksum);
            ADD_FAILURE() << "read";
        } catch (const CKPSException& e) {
            EXPECT_EQ(e.Code(), c.code);
            EXPECT_EQ(dynamic_cast<const CKPSFileEndsException*>(&e) != nullptr, c.fileEnds);
            EXPECT_EQ(e.Texts().m1, c.fileEnds ? "read error" : "magic mismatch");
        }
    }
}

TEST(TarnexBlockRead, DamagedImagesFailCleanlyWhereverTheyAreCut) {
    // Cuts at every boundary of every block, directory, checksum and terminator, one byte
    // either side, and stored sizes patched past the file: each image either fails to open with
    // a CKPSException or opens (a cut one with a failed walk), and every block it lists reads or
    // fails with a CKPSException.
    TarnexBuilder b;
    TarnexBlock packed = Block(std::string(3000, 'p'));
    packed.compress = true;
    TarnexBlock spare = Block("spare");
    spare.reserve = 9;
    b.Session().Block(Block("one")).Block(packed);
    b.Session().ListDirectory().Block(spare).Block(Block("two"));
    b.Session().Block(Block("killed")).Block(packed).Killed();
    const TarnexImage image = b.Build();

    struct Damaged {
        std::vector<uint8_t> bytes;
        bool cut;
        /// Cut before the dead writer's blocks: the walk stops short (a cut among those blocks
        /// may be where the writer died).
        bool walkStops = false;
    };
    std::vector<Damaged> images;
    std::vector<std::size_t> cuts;
    for (const auto& session : image.sessions) {
        cuts.push_back(session.start);
        cuts.push_back(session.start + 28);
        for (const auto& block : session.blocks) {
            cuts.push_back(block.offset);
            cuts.push_back(block.offset + 48);
            cuts.push_back(block.offset + 48 + block.storedSize);
        }
        if (session.directoryOffset != 0) {
            cuts.push_back(session.directoryOffset);
            cuts.push_back(session.directoryOffset + 48);
            cuts.push_back(session.checksumOffset);
            cuts.push_back(session.terminatorOffset);
        }
    }
    for (std::size_t cut : cuts) {
        for (std::size_t length : {cut - 1, cut, cut + 1})
            images.push_back({image.Truncated(length), true, length <= image.sessions.back().start + 28});
    }
    for (const auto& session : image.sessions) {
        for (const auto& block : session.blocks) {
            for (uint32_t stored : {static_cast<uint32_t>(image.bytes.size()), 0xFFFFFFFFu}) {
                std::vector<uint8_t> bytes = image.bytes;
                PatchU32At(bytes, block.offset + 4, stored);
                images.push_back({bytes, false, false});
            }
        }
        if (session.directoryOffset != 0) {
            std::vector<uint8_t> bytes = image.bytes;
            PatchU32At(bytes, session.directoryOffset + 4, 0xFFFFFFFFu);
            images.push_back({bytes, false, false});
        }
    }

    TempFolder folder;
    RecordingProxy proxy;
    std::size_t opened = 0;
    for (std::size_t n = 0; n < images.size(); ++n) {
        SCOPED_TRACE("image " + std::to_string(n) + " of " + std::to_string(images[n].bytes.size()) +
                     " bytes");
        const std::string path = WriteBytes(folder.Path() / "analysis.klo", images[n].bytes);
        std::unique_ptr<CTarnex> container;
        const auto outcome = KpsOutcomeOf([&] { container = std::make_unique<CTarnex>(path, true); });
        if (!container) {
            EXPECT_NE(outcome.code, 0u);
            continue;
        }
        ++opened;
        // A cut file never matches its checksum; a patched size shows only when its block is read.
        if (images[n].cut) {
            EXPECT_FALSE(container->IsChecksumValid());
            if (images[n].walkStops) {
                EXPECT_NE(container->SessionWalkStop().reason, CTarnex::WalkStop::Reason::None);
            }
        }
        for (const auto& session : container->Sessions()) {
            for (const DirEntry& entry : session->Directory().Entries()) {
                KpsOutcomeOf([&] {
                    eDataBlockType type = DATABLOCK_NONE;
                    uint32_t flags = 0;
                    KeyArray keys{};
                    CBinary payload;
                    bool checksumOk = false;
                    container->ReadDataBlockDirect(entry.id, type, flags, keys, payload, &checksumOk);
                });
            }
        }
    }
    EXPECT_GT(opened, images.size() / 2);
    EXPECT_EQ(CTarnex::OpenHandleCount(), 0);
}

TEST(TarnexBlockRead, RecordViewRefusalsBecomeUnreadablePayloads) {
    const uint8_t bytes[8] = {};
    const QORV::GVL::GENERIC::RecordView view(bytes, sizeof bytes, "block header", ThrowTarnexRecordFault,
                                              0x40);
    const auto outcome = KpsOutcomeOf([&] { view.Load<uint32_t>(6); });
    EXPECT_EQ(outcome.code, KpsError::BlockPayloadUnreadable);
    EXPECT_NE(
        outcome.message.find("'reading incomplete', m2: 'block header at 0x46: 0x4 bytes needed, 0x2 left'"),
        std::string::npos)
        << outcome.message;
}

// The kept block digests hold only while the bytes under them stand: walking the sessions again
// and writing forget them, so that a block changed since is checked anew, both ways.
TEST(TarnexBlockRead, KeptDigestsAreForgottenByAWalkAndByAWrite) {
    TempFolder folder;
    const TarnexImage image = TwoSessionImage();
    const auto& block = image.sessions[1].blocks[1];  // "tail"
    const std::string path = WriteBytes(folder.Path() / "analysis.klo", image.bytes);
    RecordingProxy proxy;
    CTarnex container(path, true, TarnexAccess::ReadWrite);
    const auto matches = [&] {
        eDataBlockType type = DATABLOCK_NONE;
        uint32_t flags = 0;
        KeyArray keys{};
        CBinary payload;
        bool checksumOk = false;
        container.ReadDataBlockDirect(block.id, type, flags, keys, payload, &checksumOk);
        return checksumOk;
    };
    ASSERT_TRUE(matches());

    // Changed under the open handle: the digest kept from the first read still answers.
    {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(block.offset) + 48);
        file.put('T');
    }
    EXPECT_TRUE(matches());
    container.Refresh();
    EXPECT_FALSE(matches()) << "a walk forgets the digests";

    // Written back through the container: the digest of the changed bytes is forgotten too.
    uint64_t position = block.offset + 48;
    ASSERT_TRUE(container.WriteData(position, "t", 1));
    EXPECT_TRUE(matches()) << "a write forgets the digests";
}

// The rules of the damage kept for the reader, each checked on its own: kept once per block and
// kind, a block left out or mended told in place of its checksum, forgetting, and holding back.
TEST(TarnexBlockDamageLog, KeepsEachDamageOnceAndToldAsWhatBecameOfTheBlock) {
    using Kind = CTarnex::BlockDamage::Kind;
    const auto damage = [](Kind kind, uint64_t start, uint64_t session = 0x12) {
        CTarnex::BlockDamage one;
        one.kind = kind;
        one.start = start;
        one.sessionStart = session;
        return one;
    };
    const auto kinds = [](const std::vector<CTarnex::BlockDamage>& taken) {
        std::vector<std::pair<Kind, uint64_t>> seen;
        for (const CTarnex::BlockDamage& one : taken) seen.emplace_back(one.kind, one.start);
        return seen;
    };
    using Seen = std::vector<std::pair<Kind, uint64_t>>;

    CTarnex::BlockDamageLog log;
    log.Note(damage(Kind::Checksum, 0x100));
    log.Note(damage(Kind::Checksum, 0x100));
    log.Note(damage(Kind::Checksum, 0x200));
    EXPECT_EQ(kinds(log.Take()), (Seen{{Kind::Checksum, 0x100}, {Kind::Checksum, 0x200}}));
    log.Note(damage(Kind::Checksum, 0x100));
    EXPECT_TRUE(log.Take().empty()) << "kept once, taken or not";

    // A block left out replaces its checksum damage not yet taken, and keeps it from coming back.
    log.Note(damage(Kind::Checksum, 0x300));
    log.Note(damage(Kind::UnreadableData, 0x300));
    log.Note(damage(Kind::Checksum, 0x300));
    EXPECT_EQ(kinds(log.Take()), (Seen{{Kind::UnreadableData, 0x300}}));
    for (Kind kind :
         {Kind::UnreadableSummary, Kind::UnreadableData, Kind::DamagedSummaryHeader, Kind::MendedHeader})
        EXPECT_TRUE(CTarnex::BlockDamageLog::SupersedesChecksum(kind));
    for (Kind kind : {Kind::Checksum, Kind::EntryDisagrees, Kind::ImpossibleEntry, Kind::UnlistedBlocks})
        EXPECT_FALSE(CTarnex::BlockDamageLog::SupersedesChecksum(kind));

    // Forgetting the checksum drops only that; forgetting all lets the next read note it again.
    log.Note(damage(Kind::Checksum, 0x400));
    log.Note(damage(Kind::EntryDisagrees, 0x400));
    log.ForgetChecksumAt(0x400);
    EXPECT_EQ(kinds(log.Take()), (Seen{{Kind::EntryDisagrees, 0x400}}));
    log.ForgetAllAt(0x400);
    log.Note(damage(Kind::Checksum, 0x400));
    EXPECT_EQ(kinds(log.Take()), (Seen{{Kind::Checksum, 0x400}}));

    // A session not held drops what its blocks noted; damage held back comes first.
    log.Note(damage(Kind::Checksum, 0x500, 0x12));
    log.Note(damage(Kind::Checksum, 0x600, 0x800));
    log.ForgetSession(0x800);
    log.Hold({damage(Kind::MendedHeader, 0x700)});
    EXPECT_EQ(kinds(log.Take()), (Seen{{Kind::MendedHeader, 0x700}, {Kind::Checksum, 0x500}}));
}
