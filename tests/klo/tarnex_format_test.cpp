/*
 * Checks the layout code of a Tarnex container on bytes in memory: the name hash, the block type
 * names, the key sets, both directory layouts and the checksums of block, session and file. A
 * builder makes an image together with a record of where its parts lie, and the tests cut a
 * directory payload or a block header out of the image by that record. What the format functions
 * make of those bytes is compared with what went into the builder, or with bytes the test wrote
 * itself. The tests share constants and helpers but no changing state, so their order does not
 * matter.
 */
#include "backends/klo/tarnex/tarnex_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/md5.h"
#include "tests/support/byte_builder.h"
#include "tests/support/tarnex_builder.h"
#include "tests/support/truncated_prefix.h"

using namespace Tarnex;
using lumivane::test::ByteBuilder;
using lumivane::test::Bytes;
using lumivane::test::TarnexBlock;
using lumivane::test::TarnexBuilder;
using lumivane::test::TarnexImage;
using lumivane::test::ToHex;
using QORV::GVL::GENERIC::CBinary;
using QORV::GVL::GENERIC::CGvlSuppException;
using QORV::GVL::GENERIC::CReadPastEndError;

namespace {

const std::array<std::optional<uint32_t>, 5> kNoKeys{};
const std::array<std::optional<uint32_t>, 5> kAllKeys{11u, 22u, 33u, 44u, 55u};
// An empty optional is a null key. Keys 1 and 3 are null here, which gives the null bits 0x0A,
// while key 2 is present with value 0: a reader that took 0 for "no key" would fail on it.
const std::array<std::optional<uint32_t>, 5> kSomeKeys{7u, std::nullopt, 0u, std::nullopt, 9u};

/// The directory payload of session `session` of a built image.
CBinary DirectoryPayloadOf(const TarnexImage& image, std::size_t session = 0) {
    const auto& info = image.sessions.at(session);
    // The recorded offset is that of the block's header, so the payload begins one header size
    // later. The recorded payload size takes in the spare spaces behind the entries, which callers
    // cut off where they would hide an error.
    const auto begin = image.bytes.begin() + info.directoryOffset + kDataBlockHeaderSize;
    return CBinary(std::string(begin, begin + info.directoryPayloadSize));
}

/// One session of three blocks (no keys, all keys, some keys), with a list or flat directory.
TarnexImage ThreeBlockImage(bool list, uint16_t major = 3, uint16_t minor = 0) {
    TarnexBuilder b;
    auto& session = b.Session();
    if (list) {
        session.ListDirectory();
    } else {
        session.FlatDirectoryVersion(major, minor);
    }
    // The fields run type, flags, keys, payload and reserve. The reserve of 12 on the second block
    // shows up as capacity 7 + 12 = 19 in its directory entry.
    session.Block({lumivane::test::kTarnexMisc, 0, kNoKeys, Bytes("abc"), 0, false})
        .Block({DATABLOCK_DS_ANALYSIS, 0x08000000u, kAllKeys, Bytes("payload"), 12, false})
        .Block({DATABLOCK_COMMENT, 5, kSomeKeys, {}, 0, false});
    return b.Build();
}

std::vector<uint8_t> ToVector(const CBinary& buffer) { return buffer.GetBytes(); }

}  // namespace

// ---- fixed values --------------------------------------------------------------------------

TEST(TarnexFormat, NameHashMagics) {
    // The upper twelve bits are 0xBFA in each of these results; the empty name leaves the other
    // twenty bits 0.
    const std::pair<const char*, uint32_t> cases[] = {
        {"", 0xBFA00000u},
        {"abc", 0xBFA02463u},
        {"CTarnex::CDirectory", 0xBFAF7F93u},
    };
    for (const auto& [name, magic] : cases) {
        EXPECT_EQ(QORV::GVL::GENERIC::CMagicNumber::ComputeHash(name), magic) << '"' << name << '"';
    }
    // The directory magic is the hash of the name "CTarnex::CDirectory", so the constant must stay
    // equal to the last case above.
    EXPECT_EQ(kDirectoryMagic, 0xBFAF7F93u);
}

TEST(TarnexFormat, TypeNamesCoverTheSixtyFourValuesAndPrintGapsAsUnknown) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x13D, "DATABLOCK_ANALYSIS_DATA_SUMMARY_COLLECTION"},
        {0x109, "DATABLOCK_DS_ANALYSIS_EXTENSION"},
        {0xFFFFFFFFu, "DATABLOCK_NONE"},
        {1, "DATABLOCK_CONTENTS"},
        {0x30, "DATABLOCK_RESULTFILE"},
        {0x12A, "UNKNOWN (298)"},
        {6, "UNKNOWN (6)"},
        {0, "UNKNOWN (0)"},
        {0x13E, "UNKNOWN (318)"},
    };
    for (const auto& [type, name] : cases) EXPECT_EQ(GetDataBlockTypeName(type), name) << type;
    EXPECT_EQ(GetDataBlockTypeName(DATABLOCK_DS_REGISTRATION), "DATABLOCK_DS_REGISTRATION");

    // DATABLOCK_NONE is 0xFFFFFFFF and lies outside the loop below, so it is counted first: 63
    // names in the loop and this one make 64. Calling rfind with position 0 tests for a prefix.
    int named = GetDataBlockTypeName(DATABLOCK_NONE).rfind("DATABLOCK_", 0) == 0 ? 1 : 0;
    // Runs to 0x200, well past the last name at 0x13D, so that a name added beyond the indexed
    // range would be caught.
    for (uint32_t type = 0; type <= 0x200; ++type) {
        const std::string text = GetDataBlockTypeName(type);
        if (text.rfind("DATABLOCK_", 0) == 0) {
            ++named;
            EXPECT_LE(type, kMaxIndexedBlockType) << text;
        } else {
            EXPECT_EQ(text, "UNKNOWN (" + std::to_string(type) + ")");
        }
    }
    EXPECT_EQ(named, 64);
}

TEST(TarnexFormat, KeySetKeepsNullWildcardAndValueKeys) {
    const KeyArray keys = {CKey::Value(7), CKey::Null(), CKey::Any(), CKey::Value(0), CKey::Null()};
    const KeySet set = KeySet::From(keys);
    // Null keys set bits 0 to 4 and wildcards bits 8 to 12. Keys 1 and 4 are null, 0x02 + 0x10 =
    // 0x12; key 2 is a wildcard, 1 << (8 + 2) = 0x400.
    EXPECT_EQ(set.bits, 0x0012u | 0x0400u);
    EXPECT_EQ(set.values, (std::array<uint32_t, 5>{7, 0, 0xFFFFFFFFu, 0, 0}));
    EXPECT_TRUE(set.HasWildcard());
    // A wildcard counts as present: keys 0, 2 and 3 are not null, which gives 0x01 + 0x04 + 0x08 =
    // 0x0D.
    EXPECT_EQ(set.PresenceBits(), 0x0Du);
    for (int i = 0; i < kKeyCount; ++i) {
        const CKey key = set.Key(i);
        EXPECT_EQ(key.isNull, keys[static_cast<std::size_t>(i)].isNull) << i;
        EXPECT_EQ(key.isAny, keys[static_cast<std::size_t>(i)].isAny) << i;
        EXPECT_EQ(key.value, keys[static_cast<std::size_t>(i)].value) << i;
    }
    EXPECT_FALSE(KeySet::AllNull().HasWildcard());
    EXPECT_EQ(KeySet::AllNull().PresenceBits(), 0u);
}

// ---- directory payload ---------------------------------------------------------------------

TEST(TarnexDirectory, ListEntriesTakeTwentyFiveToFortyFiveBytes) {
    const TarnexImage image = ThreeBlockImage(true);
    const CBinary payload = DirectoryPayloadOf(image);
    // magic, version, tag, count; entries of 25 (no key), 45 (all keys) and 37 (three keys) bytes
    EXPECT_EQ(payload.GetSize(), 16u + 25u + 45u + 37u + 5000u);

    const DirectoryContents contents = ReadDirectoryPayload(payload);
    EXPECT_TRUE(contents.listLayout);
    ASSERT_EQ(contents.entries.size(), 3u);
    const auto& blocks = image.sessions[0].blocks;
    const DirEntry& all = contents.entries[1];
    EXPECT_EQ(all.type, static_cast<uint32_t>(DATABLOCK_DS_ANALYSIS));
    EXPECT_EQ(all.position, blocks[1].offset);
    EXPECT_EQ(all.id, 2u);
    EXPECT_EQ(all.flags, 0x08000000u);
    // The bits mark null keys, not present ones, so an entry with all five keys has none set.
    EXPECT_EQ(all.keys.bits, 0u);
    EXPECT_EQ(all.keys.values, (std::array<uint32_t, 5>{11, 22, 33, 44, 55}));
    EXPECT_EQ(all.capacity, 7u + 12u);
    EXPECT_EQ(contents.entries[0].keys, KeySet::AllNull());
    EXPECT_EQ(contents.entries[2].keys.bits, 0x0Au);
    EXPECT_EQ(contents.entries[2].keys.values, (std::array<uint32_t, 5>{7, 0, 0, 0, 9}));
}

TEST(TarnexDirectory, EveryVersionButTwoOneReadsFlatAndBothLayoutsDecodeEqual) {
    const DirectoryContents list = ReadDirectoryPayload(DirectoryPayloadOf(ThreeBlockImage(true)));
    // Versions above, at and below 3.0. The version alone picks the layout, and only 2.1 means a
    // list.
    const std::pair<uint16_t, uint16_t> versions[] = {{3, 0}, {4, 7}, {2, 0}, {1, 1}};
    for (const auto& [major, minor] : versions) {
        const CBinary payload = DirectoryPayloadOf(ThreeBlockImage(false, major, minor));
        EXPECT_EQ(payload.GetSize(), 12u + 3u * kFlatEntrySize + 5000u);
        const DirectoryContents flat = ReadDirectoryPayload(payload);
        EXPECT_FALSE(flat.listLayout) << major << "." << minor;
        // The entries can be compared whole, positions included, because the blocks stand before
        // the directory and its layout does not move them.
        EXPECT_EQ(flat.entries, list.entries) << major << "." << minor;
    }
}

TEST(TarnexDirectory, WrittenPayloadsEqualTheBuildersBytes) {
    for (const bool list : {false, true}) {
        const CBinary built = DirectoryPayloadOf(ThreeBlockImage(list));
        const DirectoryContents contents = ReadDirectoryPayload(built);
        const CBinary written = WriteDirectoryPayload(contents.entries, list);
        EXPECT_EQ(ToHex(ToVector(written)), ToHex(ToVector(built))) << (list ? "list" : "flat");
    }
}

TEST(TarnexDirectory, SpareIsFiveThousandBelowTenThousandBytesElseHalf) {
    // The cases sit around the limit. Halving 10000 gives the same 5000 as the fixed spare, 10001
    // / 2 rounds down to 5000, and 30001 / 2 to 15000.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 5000}, {9999, 5000}, {10000, 5000}, {10001, 5000}, {30001, 15000}};
    for (const auto& [size, spare] : cases) EXPECT_EQ(DirectorySpare(size), spare) << size;

    // 228 flat entries serialise to 12 + 228 * 44 = 10044 bytes: half of that follows.
    const std::vector<DirEntry> entries(228);
    const CBinary payload = WriteDirectoryPayload(entries, false);
    EXPECT_EQ(payload.GetSize(), 10044u + 5022u);
    EXPECT_EQ(payload.GetBytes().back(), 0x20);
}

TEST(TarnexDirectory, CountPastThePayloadFailsBeforeAnythingIsAllocated) {
    for (const bool list : {false, true}) {
        // The payload holds one entry. A count of 4 is just too large, while the other two would
        // wrap if multiplied by the entry size in 32 bits.
        for (const uint32_t count : {4u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            TarnexBuilder b;
            auto& session = b.Session();
            if (list) session.ListDirectory();
            // Without the spare spaces, the payload would end right after the entries.
            session.Block({lumivane::test::kTarnexMisc, 0, kNoKeys, Bytes("abc"), 0, false})
                .DirectoryCount(count);
            const TarnexImage image = b.Build();
            CBinary payload = DirectoryPayloadOf(image);
            // With the spare left on, the three missing entries would be read out of its spaces.
            // The huge counts run past the end even with it.
            if (count == 4u) payload.Resize(payload.GetSize() - 5000u);
            EXPECT_THROW(ReadDirectoryPayload(payload), CReadPastEndError) << list << " " << count;
        }
    }
}

TEST(TarnexDirectory, CutOrForeignPayloadsFailWithTheStreamsErrors) {
    for (const bool list : {false, true}) {
        const DirectoryContents contents = ReadDirectoryPayload(DirectoryPayloadOf(ThreeBlockImage(list)));
        CBinary whole = WriteDirectoryPayload(contents.entries, list);
        // A prefix that ends within the spare still holds every entry, so the spare goes first;
        // after that each cut takes away bytes the reader needs.
        whole.Resize(whole.GetSize() - 5000u);
        lumivane::test::ForEachTruncatedPrefix(whole.GetBytes(), [&](const std::vector<uint8_t>& prefix) {
            const CBinary cut(std::string(prefix.begin(), prefix.end()));
            EXPECT_THROW(ReadDirectoryPayload(cut), CReadPastEndError) << prefix.size();
        });
    }
    // Little-endian 0xBFAF7F94, one above the directory magic. The explicit length keeps the zero
    // bytes in the string, and 12 bytes make a full flat header, so the magic and not the length
    // is what fails.
    const CBinary foreign(std::string("\x94\x7F\xAF\xBF\x03\x00\x00\x00\x00\x00\x00\x00", 12));
    try {
        ReadDirectoryPayload(foreign);
        FAIL() << "a wrong magic was read";
    } catch (const CGvlSuppException& e) {
        EXPECT_EQ(e.Code(), 25);
    }
}

TEST(TarnexDirectory, StoredEntriesNeverHoldWildcardsAndWildcardsAreNotWritten) {
    // A flat entry whose key word has wildcard bits and a value under a null key.
    ByteBuilder bytes;
    bytes.U32(kDirectoryMagic).U16(3).U16(0).U32(1);
    // Eleven words: type, position, id, flags, key word, five key values and capacity. The key
    // word 0x0301 marks key 0 null and keys 0 and 1 as wildcards. No spare follows, and the reader
    // does not ask for one.
    bytes.U32(3).U32(46).U32(1).U32(0).U32(0x0101u | 0x0200u).U32(5).U32(6).U32(7).U32(8).U32(9).U32(3);
    const std::vector<uint8_t> image = bytes.Take();
    const DirectoryContents contents = ReadDirectoryPayload(CBinary(std::string(image.begin(), image.end())));
    ASSERT_EQ(contents.entries.size(), 1u);
    // Only the null bit is left of 0x0301, and the 5 stored under the null key becomes 0, so that
    // equal keys compare equal whatever the file held there.
    EXPECT_EQ(contents.entries[0].keys.bits, 0x01u);
    EXPECT_EQ(contents.entries[0].keys.values, (std::array<uint32_t, 5>{0, 6, 7, 8, 9}));

    DirEntry wild;
    wild.keys = KeySet::From({CKey::Any(), CKey::Null(), CKey::Null(), CKey::Null(), CKey::Null()});
    for (const bool list : {false, true}) {
        EXPECT_THROW(WriteDirectoryPayload({wild}, list), std::invalid_argument);
    }
}

// ---- checksums -----------------------------------------------------------------------------

TEST(TarnexChecksums, AnEmptyBlockCarriesTheDigestOfItsHeader) {
    TarnexBuilder b;
    b.Session().Block({lumivane::test::kTarnexFree, 3, kNoKeys, {}, 4, false});
    const TarnexImage image = b.Build();
    const auto& block = image.sessions[0].blocks[0];
    EXPECT_EQ(block.storedSize, 0u);

    DataBlockHeader header{};
    // Copied rather than cast, since a block may begin at an offset the header type is not aligned
    // for.
    std::memcpy(&header, &image.bytes[block.offset], sizeof header);
    EXPECT_EQ(header.magic, kRawBlockMagic);
    EXPECT_EQ(header.reserveSize, 4u);
    QORV::GVL::GENERIC::CMD5 md5;
    // The digest covers the header alone: the four reserve bytes behind it are not hashed. A null
    // data pointer is therefore accepted together with size 0.
    md5.Update(&image.bytes[block.offset], kDataBlockHeaderSize);
    Digest headerOnly{};
    md5.GetDigest(headerOnly.data());
    EXPECT_EQ(BlockChecksum(header, nullptr, 0), headerOnly);
    EXPECT_EQ(BlockChecksum(header, nullptr, 0), block.checksum);
}

TEST(TarnexChecksums, SessionAndFileChecksumsHashTheDigestsBelow) {
    TarnexBuilder b;
    b.Session()
        .Block({lumivane::test::kTarnexMisc, 0, kNoKeys, Bytes("abc"), 0, false})
        .Block({DATABLOCK_DS_SAMPLE, 0, kSomeKeys, std::vector<uint8_t>(300, 'x'), 0, true})
        .Close()
        .Session()
        .ListDirectory()
        .Block({DATABLOCK_COMMENT, 0, kAllKeys, Bytes("second"), 8, false});
    const TarnexImage image = b.Build();

    std::vector<Digest> sessionChecksums;
    for (const auto& session : image.sessions) {
        std::vector<Digest> blockChecksums;
        for (const auto& block : session.blocks) {
            DataBlockHeader header{};
            std::memcpy(&header, &image.bytes[block.offset], sizeof header);
            // The data is hashed as it is stored, for the stored size only, so a reserve such as
            // the 8 bytes of the last block stays out of the digest.
            EXPECT_EQ(
                BlockChecksum(header, &image.bytes[block.offset + kDataBlockHeaderSize], header.storedSize),
                block.checksum);
            blockChecksums.push_back(block.checksum);
        }
        // A session's checksum is made from the digests of its data blocks in file order. The
        // directory block is not among them, so damage to it leaves this value as it was.
        EXPECT_EQ(SessionChecksum(blockChecksums), session.checksum);
        sessionChecksums.push_back(session.checksum);
    }
    EXPECT_EQ(FileChecksum(sessionChecksums), image.fileChecksum);

    const Digest none = FileChecksum({});
    // With no sessions nothing is hashed, which gives the well-known MD5 of empty input.
    EXPECT_EQ(ToHex(none.data(), none.size()), "D4 1D 8C D9 8F 00 B2 04 E9 80 09 98 EC F8 42 7E");
}
