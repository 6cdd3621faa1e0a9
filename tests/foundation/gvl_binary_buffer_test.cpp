/*
 * Tests CBinary as a zlib compressor, as a growing buffer with a write position and format flags,
 * and as a length-prefixed block in a stream. Compression is compared with zlib's own one-shot
 * calls, so the output must be a standard stream and not merely one that CBinary can read back.
 * Much of the rest pins down what a target holds after a failure: Compress and Uncompress leave a
 * copy of their input, while UncompressAtMost and a failed block read leave the old contents.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <boost/numeric/conversion/converter_policies.hpp>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "tests/support/byte_builder.h"

using namespace QORV::GVL::GENERIC;
using lumivane::test::ByteBuilder;
using lumivane::test::ToHex;

namespace {

// Runs the action and returns the code of the CGvlSuppException it throws. -1000 means that
// nothing was thrown, so a test expecting an error code fails on a plain comparison. Other
// exception types pass through.
template <class F>
long GvlCodeOf(F&& action) {
    try {
        action();
    } catch (const CGvlSuppException& e) {
        return e.Code();
    }
    return -1000;
}

// Writing the bytes leaves the write position at their end, as the size checks below expect. An
// empty vector is skipped because its data() may be null.
CBinary BufferOf(const std::vector<uint8_t>& bytes) {
    CBinary buffer;
    if (!bytes.empty()) buffer.doWrite(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return buffer;
}

// The seed is fixed and the standard defines the output of mt19937, so each run sees the same
// bytes.
std::vector<uint8_t> RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 engine(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(engine());
    return bytes;
}

/// The zlib stream zlib's own one-shot call makes of `bytes` at `level`.
std::vector<uint8_t> ZlibCompress2(const std::vector<uint8_t>& bytes, int level) {
    // size goes in as the room available and comes back as the length used. compressBound gives
    // the worst case, so the call cannot run out of space, and the surplus is cut off afterwards.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), level), Z_OK);
    out.resize(size);
    return out;
}

/// Expects `target` to be the exact copy of `input` that a failed Compress/Uncompress leaves.
void ExpectInputCopy(const CBinary& target, const CBinary& input) {
    EXPECT_EQ(ToHex(target.GetBytes()), ToHex(input.GetBytes()));
    EXPECT_EQ(target.GetWritePos(), input.GetWritePos());
    EXPECT_EQ(target.FormatFlags, input.FormatFlags);
}

// ---- compression -----------------------------------------------------------------------------

TEST(CBinaryCompression, OneMegabyteOfZerosRoundTripsAndShrinks) {
    const CBinary zeros = BufferOf(std::vector<uint8_t>(1 << 20, 0));
    CBinary packed;
    ASSERT_TRUE(zeros.Compress(packed, 9));
    // Deflate shrinks by at most about 1032 to 1, which puts a megabyte of zeros near 1000 bytes;
    // 5000 leaves ample room.
    EXPECT_LT(packed.GetSize(), 5000u);
    EXPECT_EQ(packed.GetWritePos(), packed.GetSize());

    CBinary unpacked;
    ASSERT_TRUE(packed.Uncompress(unpacked));
    EXPECT_TRUE(unpacked == zeros);
    EXPECT_EQ(unpacked.GetWritePos(), 1u << 20);
}

TEST(CBinaryCompression, WritesTheStandardZlibStreamAcrossManyChunks) {
    // Random bytes do not compress: both directions pass several 100000-byte chunks.
    const std::vector<uint8_t> bytes = RandomBytes(350000, 7);
    for (int level : {1, 9}) {
        CBinary packed;
        ASSERT_TRUE(BufferOf(bytes).Compress(packed, level));
        // Equal bytes, not just equal contents after inflating: feeding the data in chunks must
        // not add flushes or change the stream in any other way.
        EXPECT_EQ(packed.GetBytes(), ZlibCompress2(bytes, level)) << "level " << level;

        // zlib inflates the stream here without CBinary's help, so a matching pair of mistakes in
        // Compress and Uncompress cannot cancel out.
        std::vector<uint8_t> inflated(bytes.size());
        uLongf size = static_cast<uLongf>(inflated.size());
        ASSERT_EQ(uncompress(inflated.data(), &size, packed.GetBytes().data(), packed.GetSize()), Z_OK);
        EXPECT_EQ(inflated, bytes);

        CBinary unpacked;
        ASSERT_TRUE(packed.Uncompress(unpacked));
        EXPECT_EQ(unpacked.GetBytes(), bytes);
    }
}

TEST(CBinaryCompression, SuccessReplacesTheTargetAndKeepsItsFlags) {
    const CBinary input(std::string("spectrum spectrum spectrum spectrum"));
    CBinary target(std::string("old contents"));
    // On success only the contents and the write position change; the target keeps its own flags.
    // On failure it takes those of the input, as ExpectInputCopy checks.
    target.FormatFlags = BinaryBase::StorageAlignment64;

    ASSERT_TRUE(input.Compress(target, 9));
    EXPECT_EQ(target.FormatFlags, BinaryBase::StorageAlignment64);
    EXPECT_EQ(target.GetWritePos(), target.GetSize());
    EXPECT_EQ(target.GetBytes(), ZlibCompress2(input.GetBytes(), 9));

    CBinary back;
    // 0x10 differs from the flag that the compressed buffer carries, so flags copied over from the
    // source would be noticed.
    back.FormatFlags = 0x10;
    ASSERT_TRUE(target.Uncompress(back));
    EXPECT_TRUE(back == input);
    EXPECT_EQ(back.FormatFlags, 0x10);
}

TEST(CBinaryCompression, EmptyInputGivesFalseAndAnEmptyTarget) {
    const CBinary empty;
    CBinary target(std::string("junk"));
    target.FormatFlags = BinaryBase::StorageAlignment64;
    EXPECT_FALSE(empty.Compress(target, 9));
    ExpectInputCopy(target, empty);

    target = CBinary(std::string("junk"));
    EXPECT_FALSE(empty.Uncompress(target));
    ExpectInputCopy(target, empty);
}

TEST(CBinaryCompression, UnusableInputLeavesAnExactCopyOfIt) {
    const std::vector<uint8_t> text(5000, 'a');
    // Random bytes hardly compress, so this stream spans several chunks. The damaged versions
    // therefore fail after output has already been produced, and that output must not stay in the
    // target.
    const std::vector<uint8_t> stream = ZlibCompress2(RandomBytes(250000, 3), 6);
    std::vector<uint8_t> corrupt = stream;
    // Whether the flipped byte breaks the coding or only changes the data, the checksum at the end
    // no longer matches.
    corrupt[corrupt.size() / 2] ^= 0xFF;
    std::vector<uint8_t> badAdler = stream;
    // Changes the last byte of the Adler-32 trailer: all the data inflates correctly and only the
    // final comparison fails.
    badAdler.back() ^= 0x01;

    // A raw deflate stream (no zlib header) and a gzip stream of the same text.
    auto deflateWithWindowBits = [&](int windowBits) {
        z_stream zs{};
        EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // deflateBound covers the worst case for these settings, so one deflate call with Z_FINISH
        // can reach Z_STREAM_END.
        std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(text.size())));
        zs.next_in = const_cast<Bytef*>(text.data());
        zs.avail_in = static_cast<uInt>(text.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        out.resize(zs.total_out);
        deflateEnd(&zs);
        return out;
    };

    // The cuts move towards the end on purpose. Without the four trailer bytes all the data is
    // there but unconfirmed, and even one missing byte must count as a failure.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"not a zlib stream", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"header only", {stream.begin(), stream.begin() + 2}},
        {"cut in the middle", {stream.begin(), stream.begin() + stream.size() / 2}},
        {"cut before the trailer", {stream.begin(), stream.end() - 4}},
        {"cut one byte short", {stream.begin(), stream.end() - 1}},
        {"damaged data", corrupt},
        {"wrong checksum", badAdler},
        {"raw deflate", deflateWithWindowBits(-15)},
        {"gzip", deflateWithWindowBits(15 + 16)},
    };
    for (const auto& c : cases) {
        CBinary input = BufferOf(c.bytes);
        // Flags and a write position away from their usual values: had the target merely been
        // refilled with the same bytes, its position would stand at the end and not at 1.
        input.FormatFlags = BinaryBase::StorageAlignment64;
        input.doSetWritePos(SeekBegin, 1);
        CBinary target(std::string("previous"));
        EXPECT_FALSE(input.Uncompress(target)) << c.what;
        ExpectInputCopy(target, input);
    }
}

TEST(CBinaryCompression, InvalidLevelLeavesAnExactCopyOfTheInput) {
    const CBinary input(std::string("abcabcabc"));
    // zlib takes levels from -1 to 9, so -2 and 10 lie just outside. Z_DEFAULT_COMPRESSION is -1
    // and must still be accepted, which the last check confirms.
    for (int level : {10, -2, 100}) {
        CBinary target(std::string("previous"));
        EXPECT_FALSE(input.Compress(target, level)) << level;
        ExpectInputCopy(target, input);
    }
    CBinary target;
    EXPECT_TRUE(input.Compress(target, Z_DEFAULT_COMPRESSION));
}

TEST(CBinaryCompression, WorksInPlace) {
    const std::vector<uint8_t> bytes(200000, 0x42);
    // Source and target are one object, so the input has to stay readable until the result is
    // complete. Clearing the target first would destroy it.
    CBinary buffer = BufferOf(bytes);
    ASSERT_TRUE(buffer.Compress(buffer, 9));
    EXPECT_LT(buffer.GetSize(), 1000u);
    ASSERT_TRUE(buffer.Uncompress(buffer));
    EXPECT_EQ(buffer.GetBytes(), bytes);

    // A failure in place leaves the input untouched.
    EXPECT_FALSE(buffer.Uncompress(buffer));
    // The buffer holds plain 0x42 bytes by now. A zlib header needs 8 in the low half of its first
    // byte, so this is refused at once and the contents must survive.
    EXPECT_EQ(buffer.GetBytes(), bytes);
}

TEST(CBinaryCompression, BoundedInflateStopsAtItsLimitAndLeavesTheTargetOnFailure) {
    const std::vector<uint8_t> bytes = RandomBytes(300000, 7);
    const std::vector<uint8_t> stream = ZlibCompress2(bytes, 1);
    // Fifty megabytes of zeros pack into some 50 KB, so the size of the input gives no warning.
    // The limit has to be enforced while inflating.
    const std::vector<uint8_t> bomb = ZlibCompress2(std::vector<uint8_t>(50u << 20, 0), 9);
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    // The limit is inclusive: 300000 bytes pass with a limit of 300000 and are TooLarge with
    // 299999. A cut stream counts as NotInflated even though its output would fit.
    const struct {
        const char* what;
        std::vector<uint8_t> input;
        uint32_t limit;
        CBinary::InflateResult result;
    } cases[] = {
        {"exactly at the limit", stream, size, CBinary::InflateResult::Inflated},
        {"one byte over", stream, size - 1, CBinary::InflateResult::TooLarge},
        {"50 MiB of zeros against 1 MiB", bomb, 1u << 20, CBinary::InflateResult::TooLarge},
        {"cut short", {stream.begin(), stream.end() - 5}, size, CBinary::InflateResult::NotInflated},
        {"not a stream", {'a', 'b', 'c', 'd'}, size, CBinary::InflateResult::NotInflated},
        {"empty", {}, size, CBinary::InflateResult::NotInflated},
    };
    for (const auto& c : cases) {
        CBinary target(std::string("previous"));
        const CBinary::InflateResult result = BufferOf(c.input).UncompressAtMost(target, c.limit);
        EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.result)) << c.what;
        if (c.result == CBinary::InflateResult::Inflated) {
            EXPECT_EQ(target.GetBytes(), bytes) << c.what;
            EXPECT_EQ(target.GetWritePos(), size) << c.what;
        } else {
            // Unlike Uncompress, the bounded call does not copy its input into the target on
            // failure; the old contents stay.
            EXPECT_EQ(target.GetBytes(), CBinary(std::string("previous")).GetBytes()) << c.what;
        }
    }
}

TEST(CBinaryCompression, BoundedInflateReadsFromBytesInsideItsTarget) {
    const std::vector<uint8_t> bytes(100000, 0x42);
    CBinary buffer = BufferOf(ZlibCompress2(bytes, 6));
    // The input pointer leads into the buffer that also receives the result. Growing or clearing
    // that buffer before the inflate is finished would pull the input away.
    ASSERT_EQ(CBinary::UncompressAtMost(buffer.GetData(), buffer.GetSize(), 100000, buffer),
              CBinary::InflateResult::Inflated);
    EXPECT_EQ(buffer.GetBytes(), bytes);
}

// ---- the buffer --------------------------------------------------------------------------------

TEST(CBinary, ConstructionCopyAndAssignment) {
    // The explicit length keeps the zero byte in the middle; built from the bare literal, the
    // string would end after "a".
    const CBinary fromText(std::string("a\0b", 3));
    EXPECT_EQ(ToHex(fromText.GetBytes()), "61 00 62");
    EXPECT_EQ(fromText.GetWritePos(), 3u);

    CBinary source(std::string("xyz"));
    // The position is moved off the end so that a copy which worked it out from the size would
    // give 3 instead of 1.
    source.doSetWritePos(SeekBegin, 1);
    source.FormatFlags = BinaryBase::StorageAlignment64;

    const CBinary copied(source);
    EXPECT_TRUE(copied == source);
    EXPECT_EQ(copied.GetWritePos(), 1u);
    EXPECT_EQ(copied.FormatFlags, 1);

    // The cast selects construction from the base class, which must carry over the position and
    // flags just as the copy constructor does.
    const CBinary fromHeap(static_cast<const OHeapBinary&>(source));
    EXPECT_EQ(fromHeap.GetWritePos(), 1u);
    EXPECT_EQ(fromHeap.FormatFlags, 1);

    CBinary assigned;
    assigned = source;
    EXPECT_TRUE(assigned == source);
    EXPECT_EQ(assigned.GetWritePos(), 1u);
    EXPECT_EQ(assigned.FormatFlags, BinaryBase::StorageAlignment64);

    // The array starts longer than the source, so the copy must also shrink it: five elements
    // become three, and an empty buffer leaves none.
    std::vector<uint8_t> array{9, 9, 9, 9, 9};
    source.CopyToByteArray(array);
    EXPECT_EQ(ToHex(array), "78 79 7A");
    CBinary().CopyToByteArray(array);
    EXPECT_TRUE(array.empty());

    // An empty buffer has no bytes to point at, and GetData throws instead of returning null.
    EXPECT_EQ(GvlCodeOf([] { CBinary().GetData(); }), GvlError::BinaryDataInaccessible);
}

TEST(CBinary, ReadsBackThroughCBinaryReader) {
    CBinary buffer;
    buffer << uint32_t{0x01020304} << 2.5 << true;
    CBinaryReader in(buffer);
    uint32_t u = 0;
    double d = 0;
    bool b = false;
    in >> u >> d >> b;
    EXPECT_EQ(u, 0x01020304u);
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(b);
    // The end is reached only if each read takes exactly the width that its write used.
    EXPECT_TRUE(in.doIsEOF());

    const CBinary empty;
    // Building a reader over an empty buffer is allowed; the error comes with the first read.
    CBinaryReader emptyReader(empty);
    EXPECT_EQ(GvlCodeOf([&] { emptyReader >> u; }), GvlError::NullPointer);
}

// ---- the length-prefixed block -----------------------------------------------------------------

TEST(CBinaryBlock, WritesLengthThenBytes) {
    const CBinary buffer = BufferOf({0x0A, 0x0B, 0x0C});
    OHeapBinary out;
    out << buffer;
    EXPECT_EQ(ToHex(out.GetBytes()), "03 00 00 00 0A 0B 0C");

    OHeapBinary wide;
    // The flags of the stream, not those of the buffer being written, set the width of the length:
    // 4 bytes by default, 8 with StorageAlignment64. An empty buffer writes its zero length and
    // nothing else.
    wide.FormatFlags = BinaryBase::StorageAlignment64;
    wide << buffer << CBinary();
    EXPECT_EQ(ToHex(wide.GetBytes()), "03 00 00 00 00 00 00 00 0A 0B 0C 00 00 00 00 00 00 00 00");
}

TEST(CBinaryBlock, RoundTripsInBothWidths) {
    const CBinary buffer = BufferOf({0x0A, 0x0B, 0x0C});
    for (int32_t flags : {int32_t{BinaryBase::StorageAlignment32}, int32_t{BinaryBase::StorageAlignment64}}) {
        OHeapBinary out;
        out.FormatFlags = flags;
        out << buffer << CBinary() << buffer;

        IHeapBinary in(out);
        // The width is not recorded in the stream, so the reader must be given the writer's flags.
        // Read with a 4-byte length, the wide form would yield 00 00 00 from the upper half of the
        // length as data.
        in.FormatFlags = flags;
        // The junk shows that a block of length 0 empties its target rather than leaving it alone.
        CBinary first, empty(std::string("junk")), last;
        last.FormatFlags = 0x10;
        in >> first >> empty >> last;
        EXPECT_TRUE(first == buffer);
        EXPECT_EQ(first.GetWritePos(), 3u);
        EXPECT_EQ(empty.GetSize(), 0u);
        EXPECT_EQ(empty.GetWritePos(), 0u);
        EXPECT_TRUE(last == buffer);
        EXPECT_EQ(last.FormatFlags, 0x10);
        EXPECT_TRUE(in.doIsEOF());
    }
}

TEST(CBinaryBlock, RejectsAWideLengthAboveThirtyTwoBitsWithoutReadingTheBytes) {
    // The low 32 bits of this length are 3, and exactly three bytes follow, so a silent cut to 32
    // bits would pass for a valid block.
    const auto bytes = ByteBuilder().U64(0x0000000100000003ull).Hex("0A 0B 0C").Take();
    IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.FormatFlags = BinaryBase::StorageAlignment64;
    CBinary target(std::string("keep"));
    EXPECT_THROW(in >> target, boost::numeric::positive_overflow);
    // Only the 8-byte length has been consumed, and the target keeps "keep".
    EXPECT_EQ(in.doGetReadPos(), 8u);
    EXPECT_EQ(ToHex(target.GetBytes()), "6B 65 65 70");
}

TEST(CBinaryBlock, RejectsALengthBeyondTheStreamBeforeAllocating) {
    // 4 is one more than the three bytes present. With 0xFFFFFFFF, adding the length to position 4
    // in 32 bits would wrap to 3 and seem to lie inside the stream, so the check must not rely on
    // that sum.
    for (uint32_t length : {4u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const auto bytes = ByteBuilder().U32(length).Hex("0A 0B 0C").Take();
        IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        CBinary target(std::string("keep"));
        EXPECT_EQ(GvlCodeOf([&] { in >> target; }), GvlError::ReadOutOfBounds) << length;
        EXPECT_EQ(in.doGetReadPos(), 4u);
        EXPECT_EQ(ToHex(target.GetBytes()), "6B 65 65 70");
    }
}

TEST(CBinaryBlock, WritingABufferIntoItselfAppendsItsOldContents) {
    CBinary buffer = BufferOf({0x0A, 0x0B});
    // The length and contents must be those from before the write. Taken after the 4-byte prefix
    // was added, the length would be 6 instead of 2, and growing the buffer may move the bytes
    // being copied.
    buffer << buffer;
    EXPECT_EQ(ToHex(buffer.GetBytes()), "0A 0B 02 00 00 00 0A 0B");
}

}  // namespace
