// The test container builder against images worked out by hand, and its damage switches.

#include "tests/support/tarnex_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/binary_buffer.h"
#include "tests/support/byte_builder.h"

using lumivane::test::Bytes;
using lumivane::test::TarnexBlock;
using lumivane::test::TarnexBuilder;
using lumivane::test::TarnexImage;
using lumivane::test::ToHex;

namespace {

// Reads four bytes in host order, so the expected values presume a little-endian machine. Calling
// at() on the last byte makes a read past the end throw std::out_of_range, and stepping back 3
// then gives the first byte. The memcpy allows unaligned offsets such as 113 + 4.
uint32_t U32At(const std::vector<uint8_t>& bytes, std::size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, &bytes.at(offset + 3) - 3, sizeof value);
    return value;
}

// Iterator arithmetic is not bounds-checked, so offset + count must not exceed bytes.size().
std::string HexAt(const std::vector<uint8_t>& bytes, std::size_t offset, std::size_t count) {
    return ToHex(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(offset + count)));
}

/// One session with one raw DATABLOCK_MISC block "abc" and a flat directory.
TarnexImage OneBlockImage(TarnexBuilder& b) {
    // The fifth value is the reserve after the block and the sixth requests compression. A
    // seventh, used further down, damages the block's checksum. The session is left open for Build
    // to finish.
    b.Session().Block({lumivane::test::kTarnexMisc, 0, {}, Bytes("abc"), 0, false});
    return b.Build();
}

}  // namespace

TEST(TarnexBuilder, EmptyContainerIsTheHeaderAndTheDigestOfNoInput) {
    const TarnexImage image = TarnexBuilder().Build();
    // The 18 header bytes are the NUL-terminated text (10), the next id, here 1 (4), and the
    // reserved word (4). The MD5 of empty input follows.
    EXPECT_EQ(ToHex(image.bytes),
              "54 61 72 6E 65 78 31 2E 31 00 01 00 00 00 00 00 00 00 "
              "D4 1D 8C D9 8F 00 B2 04 E9 80 09 98 EC F8 42 7E");
    EXPECT_EQ(image.fileChecksumOffset, 18u);
}

TEST(TarnexBuilder, OneBlockSessionMatchesTheHandComputedImage) {
    TarnexBuilder b;
    const TarnexImage image = OneBlockImage(b);
    // Stops the test on a wrong size, because the unchecked reads below rely on these offsets.
    ASSERT_EQ(image.bytes.size(), 5269u);
    // The block takes id 1 and the directory id 2, which leaves 3.
    EXPECT_EQ(U32At(image.bytes, 10), 3u);  // next id
    EXPECT_EQ(U32At(image.bytes, 18), 0xEE000BFAu);
    EXPECT_EQ(U32At(image.bytes, 22), 5231u);       // session length
    // The file stores this offset relative to the session start at 18, while the image's
    // directoryOffset below is absolute.
    EXPECT_EQ(U32At(image.bytes, 26), 113u - 18u);  // directory offset in the session

    const auto& session = image.sessions.at(0);
    EXPECT_EQ(session.directoryOffset, 113u);
    EXPECT_EQ(session.directoryId, 2u);
    EXPECT_EQ(session.length, 5231u);
    // The block: header, "abc", its checksum.
    EXPECT_EQ(HexAt(image.bytes, 46, 8), "FA 0B DA DA 03 00 00 00");
    // The session header fills 18 to 45 and the block header 46 to 93, so the data starts at 94
    // and its checksum at 97. The directory follows at 97 + 16 = 113.
    EXPECT_EQ(HexAt(image.bytes, 46 + 48, 3), "61 62 63");
    EXPECT_EQ(HexAt(image.bytes, 97, 16), "15 50 C8 82 17 EB 12 36 B0 55 92 CE F3 88 AD 34");
    // The directory block: id 2, flags 3, 12 + 44 bytes of directory and 5000 spaces.
    EXPECT_EQ(U32At(image.bytes, 113 + 4), 56u + 5000u);
    EXPECT_EQ(U32At(image.bytes, 113 + 16), 2u);
    EXPECT_EQ(U32At(image.bytes, 113 + 20), 3u);
    EXPECT_EQ(HexAt(image.bytes, 113 + 48, 12), "93 7F AF BF 03 00 00 00 01 00 00 00");
    EXPECT_EQ(image.bytes[113 + 48 + 56], 0x20);
    // The session length leaves out the terminator: 18 + 5231 = 5249.
    EXPECT_EQ(U32At(image.bytes, 5249), 0u);  // terminator
    EXPECT_EQ(HexAt(image.bytes, 5253, 16), "19 BE 07 A8 2C 50 62 55 A1 02 4F AD 44 00 2F E7");
}

TEST(TarnexBuilder, CompressesOnlyWhenNotLargerAndFillsReserveWithSpaces) {
    TarnexBuilder b;
    // A thousand equal bytes shrink when deflated, but three bytes would grow, so the second block
    // must stay raw despite its request.
    b.Session()
        .Block({lumivane::test::kTarnexMisc, 0, {}, std::vector<uint8_t>(1000, 'a'), 6, true})
        .Block({lumivane::test::kTarnexMisc, 0, {}, Bytes("abc"), 0, true});
    const TarnexImage image = b.Build();
    const auto& zipped = image.sessions[0].blocks[0];
    EXPECT_TRUE(zipped.compressed);
    EXPECT_EQ(U32At(image.bytes, zipped.offset), 0xDBDB0BFAu);
    const auto stored = image.bytes.begin() + zipped.offset + 48;
    // Takes only storedSize bytes, since the checksum and the reserve follow the deflated data.
    const QORV::GVL::GENERIC::CBinary deflated(std::string(stored, stored + zipped.storedSize));
    QORV::GVL::GENERIC::CBinary inflated;
    ASSERT_TRUE(deflated.Uncompress(inflated));
    EXPECT_EQ(inflated.GetBytes(), std::vector<uint8_t>(1000, 'a'));
    // The reserve lies past the 48-byte block header, the stored data and the 16-byte checksum: 48
    // + 16 = 64.
    EXPECT_EQ(HexAt(image.bytes, zipped.offset + 64 + zipped.storedSize, 6), "20 20 20 20 20 20");

    const auto& small = image.sessions[0].blocks[1];
    EXPECT_FALSE(small.compressed);
    EXPECT_EQ(U32At(image.bytes, small.offset), 0xDADA0BFAu);
    EXPECT_EQ(small.storedSize, 3u);
}

TEST(TarnexBuilder, DamageSwitchesChangeOnlyWhatTheySay) {
    TarnexBuilder plainBuilder;
    const TarnexImage plain = OneBlockImage(plainBuilder);

    TarnexBuilder headerBuilder;
    headerBuilder.HeaderMagic("Tarnex1.2").ReservedWord(9);
    const TarnexImage header = OneBlockImage(headerBuilder);
    EXPECT_EQ(HexAt(header.bytes, 0, 10), "54 61 72 6E 65 78 31 2E 32 00");
    EXPECT_EQ(U32At(header.bytes, 14), 9u);

    TarnexBuilder sessionBuilder;
    sessionBuilder.Session()
        .Magic(0xEE000BFBu)
        .LengthDelta(-4)
        .Terminator(1)
        .DirectoryCount(1000)
        .Block({lumivane::test::kTarnexMisc, 0, {}, Bytes("abc"), 0, false, true});
    const TarnexImage session = sessionBuilder.Build();
    // Equal sizes show that the switches alter values without moving anything, so the plain
    // image's offsets still apply.
    ASSERT_EQ(session.bytes.size(), plain.bytes.size());
    EXPECT_EQ(U32At(session.bytes, 18), 0xEE000BFBu);
    EXPECT_EQ(U32At(session.bytes, 22), 5231u - 4u);
    EXPECT_EQ(U32At(session.bytes, 5249), 1u);
    EXPECT_EQ(U32At(session.bytes, 113 + 48 + 8), 1000u);
    // Only the first checksum byte is inverted, 0x15 to 0xEA. The cast is needed because ~
    // promotes its operand to int.
    EXPECT_EQ(session.bytes[97], static_cast<uint8_t>(~plain.bytes[97]));
    EXPECT_EQ(HexAt(session.bytes, 98, 15), HexAt(plain.bytes, 98, 15));

    TarnexBuilder killedBuilder;
    killedBuilder.Session().Block({lumivane::test::kTarnexMisc, 0, {}, Bytes("abc"), 0, false}).Close();
    killedBuilder.Session().Killed().Block({lumivane::test::kTarnexMisc, 0, {}, Bytes("de"), 0, false});
    const TarnexImage killed = killedBuilder.Build();
    // The plain image is 5269 bytes long, so its checksum, and thus the killed session, starts at
    // 5253.
    const uint32_t start = plain.fileChecksumOffset;  // the killed session overwrote the checksum
    ASSERT_EQ(killed.sessions.size(), 2u);
    EXPECT_EQ(killed.sessions[1].start, start);
    // A killed session ends right after its block's checksum, with no directory, terminator or
    // file checksum: 28 + 48 + 2 + 16 = 94 bytes.
    EXPECT_EQ(killed.bytes.size(), start + 28u + 48u + 2u + 16u);
    EXPECT_EQ(U32At(killed.bytes, start + 4), 0u);
    EXPECT_EQ(U32At(killed.bytes, start + 8), 0u);
    // Ids 1 and 2 went to the first session and 3 to the killed block. No directory was written to
    // use up another.
    EXPECT_EQ(U32At(killed.bytes, 10), 4u);
    EXPECT_EQ(killed.fileChecksumOffset, 0u);
    EXPECT_EQ(HexAt(killed.bytes, 14, start - 14),
              HexAt(plain.bytes, 14, start - 14));  // all but the next id

    TarnexBuilder misuse;
    // These calls sit outside EXPECT_THROW, so the builder has to accept them and report the bad
    // sequence only in Build.
    misuse.Session().Killed().Close().Session();
    EXPECT_THROW(misuse.Build(), std::logic_error);
}
