/*
 * Checks the CMD5 class by feeding it known bytes and comparing the digest, turned into lower-case
 * hex, with fixed strings or with a second one-shot hash of the same bytes. Input reaches the
 * context as text pieces, as CBinary buffers or from a file on disk, and each route must give what
 * the concatenated bytes would give. GetDigest() without arguments ends a sequence, so the tests
 * call Reset() before they check a new one, while the overload that fills an array can be called
 * in the middle. The file tests rely on POSIX and Linux paths and on a temporary folder.
 */
#include "foundation/gvl/src/generic/md5.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/binary_buffer.h"
#include "tests/support/scoped_environment.h"

using namespace QORV::GVL::GENERIC;
using lumivane::test::TempFolder;

namespace {

// Writes the high four bits first, so the byte 0xd4 becomes "d4". The lower-case digits matter
// because results are compared as text with lower-case constants.
std::string Hex(const uint8_t* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string Hex(const CBinary& buffer) { return Hex(buffer.GetBytes().data(), buffer.GetSize()); }

// The length is narrowed to 32 bits, so a single call must stay below 4 GiB; the longest text
// hashed here is about 200 KB.
void Add(CMD5& md5, const std::string& text) { md5.Update(text.data(), static_cast<uint32_t>(text.size())); }

std::string DigestOf(const std::string& text) {
    CMD5 md5;
    Add(md5, text);
    return Hex(md5.GetDigest());
}

// Takes the context as const and uses the overload that fills an array, so the caller can go on
// adding bytes afterwards.
std::string PeekDigest(const CMD5& md5) {
    uint8_t digest[CMD5::kDigestSize];
    md5.GetDigest(digest);
    return Hex(digest, sizeof digest);
}

const char kEmpty[] = "d41d8cd98f00b204e9800998ecf8427e";
const char kAbc[] = "900150983cd24fb0d6963f7d28e17f72";

}  // namespace

TEST(Md5Test, GivesTheRfc1321TestValues) {
    const struct {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", kEmpty},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", kAbc},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(DigestOf(c.input), c.digest) << '"' << c.input << '"';
}

TEST(Md5Test, PiecesGiveTheDigestOfTheWholeSequence) {
    CMD5 md5;
    Add(md5, "a");
    Add(md5, "bc");
    EXPECT_EQ(Hex(md5.GetDigest()), kAbc);

    // One million 'a' in pieces of 1000 that straddle the 64-byte blocks, with empty updates
    // in between.
    md5.Reset();
    // 1000 is 15 * 64 + 40, so each piece moves the position within a block by 40 bytes: 40, 16,
    // 56, 32, 8, 48, 24, 0, then round again.
    const std::string piece(1000, 'a');
    for (int i = 0; i < 1000; ++i) {
        Add(md5, piece);
        // Zero bytes must change nothing, whether the pointer is null or valid.
        md5.Update(nullptr, 0);
        md5.Update(piece.data(), 0);
    }
    EXPECT_EQ(Hex(md5.GetDigest()), "7707d6ae4e027c70eea2a935c2296f21");
}

// Lengths around the padding's one- and two-block ends, and a long sequence added in uneven
// pieces (the bytes (i * 131 + 7) mod 256; digests from another MD5 implementation).
TEST(Md5Test, PaddingEndsAndUnevenPiecesGiveTheDigestOfTheWhole) {
    std::string bytes(100003, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 255);
    // MD5 padding needs at least 9 bytes: one 0x80 byte and an 8-byte length. 55 + 9 = 64 still
    // fits one block while 56 spills into a second; 119 and 120 do the same one block later.
    const std::vector<std::pair<std::size_t, const char*>> prefixes = {
        {55, "852e13533f66e414bbbbb3348de4f81f"},  {56, "98e8cb3457434649644b5fe9f4e5e4fa"},
        {63, "c9803ddca3b148d91d5f214be64197d4"},  {64, "bc00c8534af1e5aef0ede584d8ad5bc3"},
        {65, "4e114d3e0baf5ace365e0552a3273291"},  {119, "e0c0cb3cbc027ba4d5a6c983754f2dc1"},
        {120, "3d7a96a57e721a4e2c2cbe55937e10e2"}, {128, "154b8c17cfb174384edd9557e3e64e2b"},
    };
    for (const auto& [length, digest] : prefixes)
        EXPECT_EQ(DigestOf(bytes.substr(0, length)), digest) << length;

    // 63 and 65 shift the block position by one byte per call in opposite directions, 64 stays
    // aligned, 4099 mixes whole blocks with 3 left over, and the last size adds everything at
    // once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                              std::size_t{4099}, bytes.size()}) {
        CMD5 md5;
        // substr() cuts the last piece short: with 64-byte pieces it holds 35 bytes, as 100003 =
        // 1562 * 64 + 35.
        for (std::size_t at = 0; at < bytes.size(); at += piece) Add(md5, bytes.substr(at, piece));
        EXPECT_EQ(Hex(md5.GetDigest()), "e08fa261bdb503671aee7116fde5741f") << piece;
    }
}

TEST(Md5Test, DigestIntoBytesLeavesTheContextRunning) {
    CMD5 md5;
    Add(md5, "a");
    EXPECT_EQ(PeekDigest(md5), DigestOf("a"));
    // A second look must give the same digest; if the first had left its padding in the context,
    // this one would differ.
    EXPECT_EQ(PeekDigest(md5), DigestOf("a"));
    Add(md5, "bc");
    EXPECT_EQ(Hex(md5.GetDigest()), kAbc);
}

TEST(Md5Test, ResetAfterTheDigestStartsAgain) {
    CMD5 md5;
    Add(md5, "abc");
    EXPECT_EQ(Hex(md5.GetDigest()), kAbc);
    md5.Reset();
    Add(md5, "abc");
    EXPECT_EQ(Hex(md5.GetDigest()), kAbc);

    // Reset part way drops what was added.
    Add(md5, "xyz");
    // These bytes were added after GetDigest() with no Reset() between, so this call has to clear
    // both the old state and the new bytes.
    md5.Reset();
    EXPECT_EQ(Hex(md5.GetDigest()), kEmpty);
}

TEST(Md5Test, HashesBuffers) {
    CMD5 md5;
    md5.Update(CBinary());
    EXPECT_EQ(Hex(md5.GetDigest()), kEmpty);
    md5.Reset();
    md5.Update(CBinary(std::string("abc")));
    EXPECT_EQ(Hex(md5.GetDigest()), kAbc);
}

TEST(Md5Test, VerifyComparesAllSixteenBytes) {
    CMD5 md5;
    Add(md5, "abc");
    uint8_t digest[CMD5::kDigestSize];
    // The array overload keeps the context usable, so Verify() below still sees "abc".
    md5.GetDigest(digest);
    const std::string exact(reinterpret_cast<const char*>(digest), sizeof digest);

    EXPECT_TRUE(md5.Verify(CBinary(exact)));

    // The 17-byte case starts with the right 16 bytes, so comparing only a prefix would accept it.
    // The last case flips one bit of the final byte, 0x72 to 0x73, which a comparison that stops
    // early would miss.
    const struct {
        const char* what;
        std::string expected;
    } wrong[] = {
        {"15 bytes", exact.substr(0, 15)},
        {"17 bytes", exact + '\0'},
        {"empty", std::string()},
        {"last byte differs", exact.substr(0, 15) + static_cast<char>(digest[15] ^ 1)},
    };
    for (const auto& w : wrong) {
        md5.Reset();
        Add(md5, "abc");
        EXPECT_FALSE(md5.Verify(CBinary(w.expected))) << w.what;
    }
}

TEST(Md5Test, HashesAWholeFile) {
    TempFolder folder;
    // More than one read piece, and not a multiple of the block size.
    std::string content;
    // The i / 251 term shifts the pattern slowly, so it does not simply repeat every 256 bytes and
    // a piece read twice or out of order would show.
    for (int i = 0; i < 200003; ++i) content += static_cast<char>(i * 7 + i / 251);
    const std::string path = (folder.Path() / "data.bin").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path, std::ios::binary) << content;

    CMD5 md5;
    // Six bytes already in the context put the file's data off the block boundary and show that
    // the file is added to the sequence rather than starting a new one.
    Add(md5, "prefix");
    ASSERT_TRUE(md5.UpdateFromFile(path));
    EXPECT_EQ(Hex(md5.GetDigest()), DigestOf("prefix" + content));

    const std::string empty = (folder.Path() / "empty.bin").string();
    std::ofstream(empty, std::ios::binary).flush();
    md5.Reset();
    EXPECT_TRUE(md5.UpdateFromFile(empty));
    EXPECT_EQ(Hex(md5.GetDigest()), kEmpty);
}

TEST(Md5Test, FileThatCannotBeOpenedAddsNothing) {
    TempFolder folder;
    CMD5 md5;
    Add(md5, "ab");
    EXPECT_FALSE(md5.UpdateFromFile((folder.Path() / "missing.bin").string()));
    EXPECT_FALSE(md5.UpdateFromFile(folder.Path().string()));
    // Refused at once: a FIFO without a writer would hold the open forever, and /dev/zero has
    // no end. This test hanging is the failure.
    const std::string fifo = (folder.Path() / "pipe.bin").string();
    // Asserted, because without the FIFO the next check would pass merely for a missing path.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(md5.UpdateFromFile(fifo));
    EXPECT_FALSE(md5.UpdateFromFile("/dev/zero"));
    // Completes "abc"; the digest matches only if none of the refused paths left bytes in the
    // context.
    Add(md5, "c");
    EXPECT_EQ(Hex(md5.GetDigest()), kAbc);
}

TEST(Md5Test, FileWhoseReadFailsIsAFailureAndAddsNothing) {
    // Reading the process's own memory file at offset 0 (never mapped) fails with EIO.
    CMD5 md5;
    Add(md5, "ab");
    // Linux lets a process open this path, so the failure comes from the read, not from the open
    // as with a missing file.
    EXPECT_FALSE(md5.UpdateFromFile("/proc/self/mem"));
    Add(md5, "c");
    EXPECT_EQ(Hex(md5.GetDigest()), kAbc);
}
