/*
 * Feeds hand-built byte sequences to the binary input streams and checks the decoded values, the
 * read position and the failures. A small holder keeps the bytes alive beneath a heap stream, and
 * a helper turns a thrown failure into plain fields that can be compared. The tests build up from
 * error codes and raw reads to framed data, where a magic number is followed by a stored length of
 * four or eight bytes, depending on the stream's format flags, and then by the content. Streams
 * that cannot tell how much is left show that a huge stored length does not cause a huge read. The
 * last test cuts valid input short and expects the same failure code for each cut.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/exception/get_error_info.hpp>
#include <boost/numeric/conversion/converter_policies.hpp>
#include <boost/throw_exception.hpp>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/binaryio/src/lib/binary_stream.h"
#include "foundation/binaryio/src/lib/heap_binary.h"
#include "foundation/binaryio/src/lib/magic_number.h"
#include "foundation/binaryio/src/lib/record_framing.h"
#include "foundation/binaryio/src/lib/stream_error.h"
#include "foundation/binaryio/src/lib/version_number.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "tests/support/byte_builder.h"
#include "tests/support/truncated_prefix.h"
#include "tests/support/unsized_stream.h"

using namespace qorv::binaryio;
using lumivane::test::ByteBuilder;

namespace {

// Computed by the compiler from the name, so the test data follows the library's hash.
constexpr uint32_t kCStringAscii = MagicNumber::computeHash("CString-ASCII");
constexpr uint32_t kStdStringAscii = MagicNumber::computeHash("std_string_ascii");
// Written as a number because it is not compared with a hash of its name; the name table test
// below ties it to "CArray".
constexpr uint32_t kCArray = 0xBFA00001u;

/// A heap reader over bytes the test keeps alive.
struct Reader {
    // The stream is built from the member bytes, not from the parameter, which has been moved from
    // by then. It points into that vector, so bytes must not be resized or replaced afterwards.
    explicit Reader(std::vector<uint8_t> b) : bytes(std::move(b)), in(bytes.data(), uint32_t(bytes.size())) {}
    // Has to be declared before in: members are initialised in the order of their declaration, and
    // the stream needs the vector's address and size.
    std::vector<uint8_t> bytes;
    IHeapBinary in;
};

/// What a failure of `action` carried; code -1000 when it threw no BinaryFailure.
struct Caught {
    // Lies outside the range of the stream error codes, so an action that did not throw cannot be
    // mistaken for one that failed.
    int code = -1000;
    std::string what;
    bool hasCategory = false;
    bool hasLocation = false;
};

// Other exceptions pass through, such as the numeric overflow of Boost, which the tests expect
// with EXPECT_THROW instead.
template <class F>
Caught FailureOf(F&& action) {
    Caught caught;
    try {
        action();
    } catch (const BinaryFailure& e) {
        caught.code = e.code().value();
        caught.what = e.what();
        // Compares addresses, because the category is a single shared instance.
        caught.hasCategory = &e.code().category() == &stream_error_category::instance();
        // The location is attached when the failure is thrown, through a boost::exception part of
        // the object. The cast gives null if there is no such part.
        const auto* info = dynamic_cast<const boost::exception*>(&e);
        caught.hasLocation = info != nullptr && boost::get_error_info<boost::throw_file>(*info) != nullptr &&
                             boost::get_error_info<boost::throw_line>(*info) != nullptr &&
                             boost::get_error_info<boost::throw_function>(*info) != nullptr;
    }
    return caught;
}

/// An input stream that cannot tell how much is left (like a pipe); remembers the largest read.
struct BinaryioEndOfData {
    // Uses end_of_stream, a different code from the out_of_bounds of the heap reader, so the tests
    // can tell whether a failure came from a check made in advance or from running out of data.
    [[noreturn]] void operator()() const { throw BinaryFailure("short", stream_error::end_of_stream); }
};
using UnsizedStream = lumivane::test::BasicUnsizedStream<IBinaryBase, BinaryioEndOfData>;

// ---- failure category ------------------------------------------------------------------------

TEST(BinaryioFailure, CategoryNamesAndTexts) {
    const stream_error_category& category = stream_error_category::instance();
    EXPECT_STREQ(category.name(), "binary io stream");
    // The index is the error code, so the order of the texts matters: texts[3] belongs to an
    // unexpected magic number.
    const char* texts[] = {"Success",
                           "Unspecified stream error",
                           "Binary position out of bounds",
                           "Unexpected magic number",
                           "Empty version number",
                           "Unexpected version number",
                           "End of stream",
                           "Invalid operation"};
    for (int code = 0; code < 8; ++code) EXPECT_EQ(category.message(code), texts[code]) << code;
    // The codes on both sides of the table, 8 and -1, must give the fallback text instead of
    // reading outside it.
    EXPECT_EQ(category.message(8), "Unknown stream error");
    EXPECT_EQ(category.message(-1), "Unknown stream error");

    // The enumerator converts to an error_code by itself and brings the right category along.
    const boost::system::error_code code = stream_error::unexpected_magic;
    EXPECT_EQ(&code.category(), &category);
    EXPECT_EQ(code.value(), 3);
}

TEST(BinaryioFailure, WhatJoinsMessageAndCategoryText) {
    const BinaryFailure positioned(std::string("Read position"), stream_error::out_of_bounds);
    EXPECT_STREQ(positioned.what(), "Read position: Binary position out of bounds");
    const BinaryFailure plain("something");
    // A failure built without a code gets 1, the unspecified error.
    EXPECT_EQ(plain.code().value(), 1);
    EXPECT_STREQ(plain.what(), "something: Unspecified stream error");
    // Callers that catch only the standard type must still see the joined text.
    const std::runtime_error& asStandard = plain;
    EXPECT_STREQ(asStandard.what(), "something: Unspecified stream error");
}

// ---- heap reader -------------------------------------------------------------------------------

TEST(BinaryioHeapReader, ReadsTypedValuesLittleEndian) {
    // The first line holds 14 bytes for the six small integers: AB, FE, then 02 01 for 0x0102, FE
    // FF for -2, 04 03 02 01 for 0x01020304 and four FF for -1. Together with three 8-byte values
    // and two bools this makes 40 bytes.
    Reader r(ByteBuilder()
                 .Hex("AB FE 02 01 FE FF 04 03 02 01 FF FF FF FF")
                 .U64(0x0102030405060708ull)
                 .I64(-3)
                 .F64(-2.5)
                 .Hex("07 00")
                 .Take());
    uint8_t u8 = 0;
    int8_t i8 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    int64_t i64 = 0;
    double d = 0;
    // Each starts with the opposite of the expected result, so a read that stored nothing would be
    // noticed. The byte for yes is 07, which shows that true does not have to be stored as 1.
    bool yes = false, no = true;
    r.in >> u8 >> i8 >> u16 >> i16 >> u32 >> i32 >> u64 >> i64 >> d >> yes >> no;
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u16, 0x0102);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(i32, -1);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(i64, -3);
    EXPECT_EQ(d, -2.5);
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    // All 40 bytes are used up, so no type was read with a wrong width.
    EXPECT_TRUE(r.in.doIsEOF());
}

TEST(BinaryioHeapReader, ReadingPastTheEndGivesCodeTwoAndStays) {
    Reader r({1, 2, 3});
    uint32_t value = 0;
    // Four bytes are asked for and three are there. The check comes before the read, so the
    // position stays at 0 and the bytes can still be read in smaller pieces.
    const Caught caught = FailureOf([&] { r.in >> value; });
    EXPECT_EQ(caught.code, stream_error::out_of_bounds);
    EXPECT_TRUE(caught.hasCategory);
    EXPECT_TRUE(caught.hasLocation);
    EXPECT_EQ(caught.what,
              "Trying to read 4 bytes from buffer of size 3 at offset 0: Binary position out of bounds");
    EXPECT_EQ(r.in.doGetReadPos(), 0u);

    // Moves to offset 2, so the next failure shows that the message reports the current offset and
    // not the start.
    uint16_t first = 0;
    r.in >> first;
    EXPECT_EQ(FailureOf([&] { r.in >> value; }).what,
              "Trying to read 4 bytes from buffer of size 3 at offset 2: Binary position out of bounds");
    EXPECT_EQ(r.in.doGetReadPos(), 2u);

    // A null pointer counts as an empty buffer whatever size is given with it, so the 5 is
    // ignored.
    IHeapBinary empty(nullptr, 5);
    EXPECT_EQ(empty.doGetSize(), 0u);
    EXPECT_TRUE(empty.doIsEOF());
    EXPECT_EQ(FailureOf([&] { empty >> first; }).code, stream_error::out_of_bounds);
}

// A binaryio stream that tells what remains and leaves doRequire to the interface.
struct TellingStream : UnsizedStream {
    using UnsizedStream::UnsizedStream;
    // A fixed answer that does not follow the read position, enough to test the inherited
    // doRequire(): 3 bytes pass and 4 fail.
    std::optional<uint64_t> doGetRemaining() override { return 3; }
};

// The binaryio input stream is the GVL one: code written against the GVL interface reads a
// binaryio stream, shares its one FormatFlags word, and gets binaryio's failures.
TEST(BinaryioStreams, AreGvlInputStreamsWithBinaryioFailures) {
    Reader r(ByteBuilder().U64(2).U16(7).Take());
    QORV::GVL::GENERIC::IBinaryBase& gvl = r.in;
    // The flags are set through the GVL reference and used through the binaryio one, which works
    // only if both see the same word.
    gvl.FormatFlags = BinaryBase::StorageAlignment64;
    // Reading four bytes would give 2 as well, since the value is little-endian, but it would
    // leave four zero bytes. The next read would then give 0, 0 instead of 7, 0.
    EXPECT_EQ(readStoredLength(r.in), 2u);  // the 8-byte width set through the GVL side
    std::vector<uint8_t> bytes;
    QORV::GVL::GENERIC::ReadByteVector(gvl, 2, bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 0}));
    EXPECT_EQ(FailureOf([&] { QORV::GVL::GENERIC::ReadByteVector(gvl, 1, bytes); }).code,
              stream_error::out_of_bounds);

    TellingStream telling({1, 2, 3});
    QORV::GVL::GENERIC::IBinaryBase& other = telling;
    EXPECT_TRUE(other.doRequire(3));
    // The request comes through the GVL interface, yet the failure is the binaryio one that
    // FailureOf() catches.
    EXPECT_EQ(FailureOf([&] { other.doRequire(4); }).code, stream_error::out_of_bounds);
}

TEST(BinaryioHeapReader, PositioningSkippingAndPartialReads) {
    Reader r(std::vector<uint8_t>(10, 0x11));
    const struct {
        origin::type from;
        // For origin::end the offset counts backwards from the end: with ten bytes, 3 gives
        // position 7, while 11 falls before the start and -1 behind the end. For origin::current
        // it is added: from 6, -4 gives 2 and -7 fails.
        int64_t offset;
        uint64_t start;
        // The end itself, position 10, is a valid target. An unknown origin, the value 5 in the
        // last case, leaves the position at 4 without a failure.
        int64_t expected;  // -1: "Read position"
    } cases[] = {
        {origin::end, 0, 0, 10},
        {origin::end, 3, 0, 7},
        {origin::end, 11, 4, -1},
        {origin::end, -1, 4, -1},
        {origin::begin, 10, 4, 10},
        {origin::begin, -1, 4, -1},
        {origin::current, 1, 10, -1},
        {origin::current, -4, 6, 2},
        {origin::current, -7, 6, -1},
        {origin::begin, 11, 4, -1},
        {static_cast<origin::type>(5), 3, 4, 4},
    };
    for (const auto& c : cases) {
        // Each case starts from its own position, so the order of the cases has no influence.
        r.in.doSetReadPos(origin::begin, static_cast<int64_t>(c.start));
        if (c.expected < 0) {
            const Caught caught = FailureOf([&] { r.in.doSetReadPos(c.from, c.offset); });
            EXPECT_EQ(caught.code, stream_error::out_of_bounds) << c.from << " " << c.offset;
            EXPECT_EQ(caught.what, "Read position: Binary position out of bounds");
            // A refused move must leave the reader where it was.
            EXPECT_EQ(r.in.doGetReadPos(), c.start);
        } else {
            r.in.doSetReadPos(c.from, c.offset);
            EXPECT_EQ(r.in.doGetReadPos(), static_cast<uint64_t>(c.expected)) << c.from << " " << c.offset;
        }
    }

    Reader three({1, 2, 3});
    EXPECT_EQ(FailureOf([&] { three.in.doSetReadPos(origin::end, 4); }).code, stream_error::out_of_bounds);

    r.in.doSetReadPos(origin::begin, 3);
    r.in.doSkip(kSkipToEnd);
    // Skipping is lenient where positioning is strict: from 3, a skip of 20 stops at the end, 10,
    // and does not throw.
    EXPECT_EQ(r.in.doGetReadPos(), 10u);
    r.in.doSetReadPos(origin::begin, 3);
    r.in.doSkip(20);
    EXPECT_EQ(r.in.doGetReadPos(), 10u);

    r.in.doSetReadPos(origin::begin, 7);
    uint8_t buffer[8] = {};
    // A partial read gives the number of bytes it got. From position 7 of 10 that is 3 of the 8
    // requested, and at the end it is 0, without a failure.
    EXPECT_EQ(r.in.doReadSome(buffer, 8), 3u);
    EXPECT_EQ(r.in.doReadSome(buffer, 8), 0u);
    EXPECT_TRUE(r.in.doIsEOF());
}

// ---- magic numbers -----------------------------------------------------------------------------

TEST(BinaryioMagicNumber, SameNameGivesTheSameMagicInBothLibraries) {
    for (const char* name : {"", "abc", "CString-ASCII", "std_string_ascii", "CDateTimeTZI", "Tuple_2"}) {
        // Both sides are built unregistered, so calculating the number leaves no entry in the name
        // tables.
        EXPECT_EQ(
            MagicNumber(name, MagicNumber::unregistered).value(),
            QORV::GVL::GENERIC::CMagicNumber(name, QORV::GVL::GENERIC::CMagicNumber::Unregistered).GetValue())
            << name;
    }
    // Pins one hash to a fixed value at compile time. Comparing the two libraries alone would not
    // notice a change made to both.
    static_assert(MagicNumber::computeHash("abc") == 0xBFA02463u);
    EXPECT_EQ(MagicNumber("BinaryioTestRecord").value(),
              QORV::GVL::GENERIC::CMagicNumber::ComputeHash("BinaryioTestRecord"));
}

TEST(BinaryioMagicNumber, KeepsItsOwnNameTable) {
    EXPECT_EQ(MagicNumber::nameOf(kCArray), "CArray");
    EXPECT_EQ(MagicNumber::nameOf(kCStringAscii), "CString-ASCII");
    // Registered in the GVL table only, so this library must not know the name although the two
    // calculate the same numbers.
    const QORV::GVL::GENERIC::CMagicNumber gvlOnly("BinaryioTestOnlyInGvl");
    EXPECT_EQ(MagicNumber::nameOf(gvlOnly.GetValue()), "<unknown number>");
    // Has a value like any other magic number, but its name cannot be looked up from that value.
    const MagicNumber unregistered("BinaryioTestUnregistered", MagicNumber::unregistered);
    EXPECT_EQ(MagicNumber::nameOf(unregistered.value()), "<unknown number>");
}

TEST(BinaryioMagicNumber, MismatchGivesCodeThreeNamingBothSides) {
    // Created registered, so the messages below can show its name.
    const MagicNumber expected("BinaryioTestMagic");
    // Two wrong numbers in a row, one without a known name and one with. A mismatch consumes its
    // four bytes, so the second attempt reads the second number.
    Reader r(ByteBuilder().U32(0x12345678).U32(kCArray).Take());
    const Caught unknown = FailureOf([&] { r.in >> expected; });
    EXPECT_EQ(unknown.code, stream_error::unexpected_magic);
    EXPECT_TRUE(unknown.hasLocation);
    char text[160];
    // In the format, %x prints the hexadecimal digits and the second x is a literal letter, which
    // matches the "12345678x" style of the message.
    std::snprintf(
        text, sizeof text,
        "Found 12345678x (<unknown number>) but expected %xx (BinaryioTestMagic): Unexpected magic number",
        expected.value());
    EXPECT_EQ(unknown.what, text);

    const Caught named = FailureOf([&] { r.in >> expected; });
    std::snprintf(text, sizeof text,
                  "Found bfa00001x (CArray) but expected %xx (BinaryioTestMagic): Unexpected magic number",
                  expected.value());
    EXPECT_EQ(named.what, text);

    Reader good(ByteBuilder().U32(expected.value()).Take());
    good.in >> expected;
    EXPECT_TRUE(good.in.doIsEOF());
}

TEST(BinaryioMagicNumber, ReadFromAdoptsOnceThenDemandsTheSameValue) {
    Reader r(ByteBuilder().U32(0xCAFEF00D).U32(0xCAFEF00D).U32(1).Take());
    // Starts without a value and takes over the first number it reads. From then on it behaves
    // like an expected magic: the equal second number passes and the 1 fails.
    MagicNumber magic;
    EXPECT_FALSE(magic.isSet());
    magic.readFrom(r.in);
    EXPECT_EQ(magic.value(), 0xCAFEF00Du);
    magic.readFrom(r.in);
    EXPECT_EQ(FailureOf([&] { magic.readFrom(r.in); }).code, stream_error::unexpected_magic);
}

// ---- version numbers ---------------------------------------------------------------------------

TEST(BinaryioVersionNumber, ExpectedVersionIsChecked) {
    // A version is stored as two 16-bit parts, major first, so 01 00 00 00 is V1.0 and takes four
    // bytes.
    Reader same(ByteBuilder().Hex("01 00 00 00").Take());
    same.in >> expected(VersionNumber(1, 0));
    EXPECT_EQ(same.in.doGetReadPos(), 4u);

    // Same major part with minor 2. The comparison is exact, so a newer minor version is refused
    // as well.
    Reader newer(ByteBuilder().Hex("01 00 02 00").Take());
    const Caught mismatch = FailureOf([&] { newer.in >> expected(VersionNumber(1, 0)); });
    EXPECT_EQ(mismatch.code, stream_error::unexpected_version);
    EXPECT_TRUE(mismatch.hasLocation);
    EXPECT_EQ(mismatch.what, "Found V1.2 but expecting V1.0: Unexpected version number");

    // Values above 32767 and above 255 show that the parts are printed as unsigned numbers of full
    // width.
    Reader big(ByteBuilder().U16(65535).U16(300).Take());
    EXPECT_EQ(FailureOf([&] { big.in >> expected(VersionNumber(2, 1)); }).what,
              "Found V65535.300 but expecting V2.1: Unexpected version number");

    Reader untouched(ByteBuilder().Hex("01 00 00 00").Take());
    // An empty expected version is refused before the stream is touched, so the position stays at
    // 0 although a valid version is waiting there.
    const Caught empty = FailureOf([&] { untouched.in >> expected(VersionNumber()); });
    EXPECT_EQ(empty.code, stream_error::empty_version);
    EXPECT_EQ(empty.what, "Invalid empty version: Empty version number");
    EXPECT_EQ(untouched.in.doGetReadPos(), 0u);

    // Three of the four bytes are present. The major part alone must not be consumed, so that a
    // failed read leaves the position at the start.
    Reader shortVersion(ByteBuilder().Hex("01 00 02").Take());
    EXPECT_EQ(FailureOf([&] { shortVersion.in >> expected(VersionNumber(1, 2)); }).code,
              stream_error::out_of_bounds);
    EXPECT_EQ(shortVersion.in.doGetReadPos(), 0u);
}

TEST(BinaryioVersionNumber, ReadingNeverComparesAndMakesTheVersionValid) {
    // 03 00 0E 00 is version 3.14, since 0E is 14. The two bytes left over make the second read
    // fail, which must change neither the version already held nor the position.
    Reader r(ByteBuilder().Hex("03 00 0E 00 01 00").Take());
    VersionNumber version;
    r.in >> version;
    EXPECT_TRUE(version.isValid());
    EXPECT_EQ(version, VersionNumber(3, 14));
    EXPECT_EQ(version.toString(), "3.14");
    EXPECT_EQ(FailureOf([&] { r.in >> version; }).code, stream_error::out_of_bounds);
    EXPECT_EQ(version, VersionNumber(3, 14));
    EXPECT_EQ(r.in.doGetReadPos(), 4u);
}

TEST(BinaryioVersionNumber, OrderingEqualityAndText) {
    const VersionNumber empty;
    // An empty version sorts below every valid one, even 0.0, and equals only another empty one.
    EXPECT_TRUE(empty < VersionNumber(0, 0));
    EXPECT_FALSE(VersionNumber(0, 0) < empty);
    EXPECT_FALSE(empty < VersionNumber());
    EXPECT_TRUE(empty == VersionNumber());
    EXPECT_FALSE(empty == VersionNumber(0, 0));
    // The major part decides first, so even the largest minor part does not lift 1.65535 above
    // 2.0.
    EXPECT_TRUE(VersionNumber(1, 65535) < VersionNumber(2, 0));
    EXPECT_TRUE(VersionNumber(2, 1) < VersionNumber(2, 2));
    EXPECT_FALSE(VersionNumber(2, 2) < VersionNumber(2, 2));
    // Read as signed 16-bit numbers, 40000 would be negative and the order would turn round.
    EXPECT_TRUE(VersionNumber(1, 0) < VersionNumber(40000, 0));  // unsigned parts
    EXPECT_EQ(empty.toString(), "");
    EXPECT_EQ(VersionNumber(0, 0).toString(), "0.0");
}

// ---- strings -----------------------------------------------------------------------------------

TEST(BinaryioStrings, ReadsBothForms) {
    // The two forms count differently: the length of the CString form includes the closing zero
    // byte, so "ab" has length 3, while the std form stores 2. An empty string is therefore stored
    // as length 1 with a zero byte in the first form and as length 0 in the second.
    Reader r(ByteBuilder()
                 .U32(kCStringAscii)
                 .U32(3)
                 .CStr("ab")
                 .U32(kStdStringAscii)
                 .U32(2)
                 .Chars("cd")
                 .U32(kCStringAscii)
                 .U32(1)
                 .U8(0)
                 .U32(kStdStringAscii)
                 .U32(0)
                 .Take());
    // The last two start with text, so reading an empty string has to clear them.
    std::string a, b, c = "x", d = "y";
    r.in >> a >> b >> c >> d;
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(b, "cd");
    EXPECT_EQ(c, "");
    EXPECT_EQ(d, "");
    EXPECT_TRUE(r.in.doIsEOF());

    // The flag widens only the length to eight bytes; the magic number stays at four. The final
    // byte is 7F instead of zero and is still dropped, so the reader removes the last byte without
    // checking it.
    Reader wide(ByteBuilder().U32(kCStringAscii).U64(3).Chars("ab").U8(0x7F).Take());
    wide.in.FormatFlags = BinaryBase::StorageAlignment64;
    wide.in >> a;
    EXPECT_EQ(a, "ab");
    EXPECT_TRUE(wide.in.doIsEOF());
}

// Each case has to fail with its own code and leave the target untouched, which means that the
// text is replaced only after the whole string has been read.
TEST(BinaryioStrings, RejectsBadFormsAndKeepsTheOldText) {
    const uint32_t other = MagicNumber::computeHash("SomethingElse");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Selects 8-byte lengths. The std form does not support them and fails with the
        // unspecified code.
        bool wide;
        int code;
        std::string text;  // the expected what() when not empty
    };
    // In the case with the length beyond the stream, four bytes of magic, four of length and "ab"
    // with its zero byte give the size 11 and the offset 8 in the message. Length zero is an error
    // in the CString form because the closing byte has to be counted.
    const Case cases[] = {
        {"wrong magic", ByteBuilder().U32(other).U32(1).U8(0).Take(), false, stream_error::unexpected_magic,
         ""},
        {"std form with 8-byte sizes", ByteBuilder().U32(kStdStringAscii).U32(0).Take(), true,
         stream_error::unspecified, "Incompatible container size alignment: Unspecified stream error"},
        {"length beyond the stream", ByteBuilder().U32(kCStringAscii).U32(0xFFFFFFFF).CStr("ab").Take(),
         false, stream_error::out_of_bounds,
         "Trying to read 4294967295 bytes from buffer of size 11 at offset 8: Binary position out of bounds"},
        {"terminator missing", ByteBuilder().U32(kCStringAscii).U32(3).Chars("ab").Take(), false,
         stream_error::out_of_bounds, ""},
        {"std length beyond the stream",
         ByteBuilder().U32(kStdStringAscii).U32(0x7FFFFFFF).Chars("ab").Take(), false,
         stream_error::out_of_bounds, ""},
        {"length zero", ByteBuilder().U32(kCStringAscii).U32(0).Take(), false, stream_error::out_of_bounds,
         ""},
        {"magic cut short", ByteBuilder().Hex("01 02").Take(), false, stream_error::out_of_bounds, ""},
    };
    for (const Case& c : cases) {
        Reader r(c.bytes);
        if (c.wide) r.in.FormatFlags = BinaryBase::StorageAlignment64;
        std::string text = "old";
        const Caught caught = FailureOf([&] { r.in >> text; });
        EXPECT_EQ(caught.code, c.code) << c.what;
        // An empty expected text means that only the code is checked.
        if (!c.text.empty()) {
            EXPECT_EQ(caught.what, c.text) << c.what;
        }
        EXPECT_EQ(text, "old") << c.what;
    }

    const uint32_t cstring = kCStringAscii;
    char expectedText[160];
    std::snprintf(expectedText, sizeof expectedText,
                  "Found %xx (<unknown number>) but expected %xx (CString-ASCII): Unexpected magic number",
                  other, cstring);
    Reader wrong(ByteBuilder().U32(other).Take());
    std::string text;
    EXPECT_EQ(FailureOf([&] { wrong.in >> text; }).what, expectedText);

    // The lower half of this 8-byte length is 3, which would fit the data exactly. Cutting the
    // value down to 32 bits would read "ab" without complaint, so the test demands an overflow
    // error instead.
    Reader overflow(ByteBuilder().U32(kCStringAscii).U64(0x0000000100000003ull).CStr("ab").Take());
    overflow.in.FormatFlags = BinaryBase::StorageAlignment64;
    EXPECT_THROW(overflow.in >> text, boost::numeric::positive_overflow);
}

TEST(BinaryioStrings, AHugeLengthOnAStreamThatCannotTellFailsOnTheBytesThatArrive) {
    // Claims 2147483647 bytes and delivers three. The stream cannot report what remains, so the
    // length cannot be refused in advance.
    UnsizedStream in(ByteBuilder().U32(kStdStringAscii).U32(0x7FFFFFFF).Chars("abc").Take());
    std::string text = "old";
    EXPECT_EQ(FailureOf([&] { in >> text; }).code, stream_error::end_of_stream);
    // The string is read in pieces of at most 64 KiB, so the request does not grow with the
    // claimed length.
    EXPECT_LE(in.LargestRequest(), 65536u);
    EXPECT_EQ(text, "old");
}

// ---- arrays ------------------------------------------------------------------------------------

TEST(BinaryioArrays, ReadsNumberArrays) {
    // Each array is a magic number, a count of elements rather than bytes, and then the elements.
    Reader r(ByteBuilder()
                 .U32(kCArray)
                 .U32(3)
                 .F64(1.5)
                 .F64(-2.0)
                 .F64(1e300)
                 .U32(kCArray)
                 .U32(2)
                 .Hex("0A 0B")
                 .U32(kCArray)
                 .U32(2)
                 .I32(-7)
                 .I32(9)
                 .U32(kCArray)
                 .U32(0)
                 .Take());
    std::vector<double> doubles;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ints;
    // Starts with two elements, so an array with count zero has to empty the vector and not just
    // leave it alone.
    std::vector<uint32_t> none{1, 2};
    r.in >> doubles >> bytes >> ints >> none;
    EXPECT_EQ(doubles, (std::vector<double>{1.5, -2.0, 1e300}));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0A, 0x0B}));
    EXPECT_EQ(ints, (std::vector<int32_t>{-7, 9}));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(r.in.doIsEOF());

    // As with strings, the flag widens the count to eight bytes and leaves the magic and the
    // elements as they are.
    Reader wide(ByteBuilder().U32(kCArray).U64(1).I32(5).Take());
    wide.in.FormatFlags = BinaryBase::StorageAlignment64;
    wide.in >> ints;
    EXPECT_EQ(ints, std::vector<int32_t>{5});
}

TEST(BinaryioArrays, ChecksMagicAndCountBeforeAllocating) {
    std::vector<double> values{42.0};
    // The count is zero, so the magic number alone can cause the failure.
    Reader wrongMagic(ByteBuilder().U32(0xBFA00004u).U32(0).Take());
    EXPECT_EQ(FailureOf([&] { wrongMagic.in >> values; }).code, stream_error::unexpected_magic);

    // 0x10000000 doubles would be 2 GiB: refused from the count before anything is allocated.
    Reader huge(ByteBuilder().U32(kCArray).U32(0x10000000).F64(1.0).Take());
    // 0x10000000 times 8 bytes is 2147483648. The buffer holds 16 bytes, and the header has
    // already moved the position to 8.
    EXPECT_EQ(
        FailureOf([&] { huge.in >> values; }).what,
        "Trying to read 2147483648 bytes from buffer of size 16 at offset 8: Binary position out of bounds");

    // 0x80000000 is one more than the largest signed 32-bit number. It fails in the numeric
    // conversion, before the remaining size is considered, so the exception is the one from Boost.
    Reader negative(ByteBuilder().U32(kCArray).U32(0x80000000u).Take());
    EXPECT_THROW(negative.in >> values, boost::numeric::positive_overflow);
    // Three failed reads have passed and the vector still holds its first content.
    EXPECT_EQ(values, std::vector<double>{42.0});

    // Arrays of records: the header checks the smallest record size.
    const MagicNumber& array = arrayMagic();
    // 20 bytes follow the header. Three records of at least 8 bytes need 24 and are refused; with
    // at least 6 bytes they need 18 and fit.
    Reader records(ByteBuilder().U32(kCArray).U32(3).Fill(20).Take());
    EXPECT_EQ(FailureOf([&] { readCollectionHeader(records.in, array, 8); }).code,
              stream_error::out_of_bounds);
    // The count is to be read again, so the position goes back to the start of the header.
    records.in.doSetReadPos(origin::begin, 0);
    EXPECT_EQ(readCollectionHeader(records.in, array, 6), 3u);

    UnsizedStream pipe(ByteBuilder().U32(kCArray).U32(0x7FFFFFFF).F64(1.0).Take());
    // Without a known size the count cannot be refused, so the read goes on in limited pieces
    // until the single double has been used up.
    EXPECT_EQ(FailureOf([&] { pipe >> values; }).code, stream_error::end_of_stream);
    EXPECT_LE(pipe.LargestRequest(), 65536u);
}

// ---- truncated input -------------------------------------------------------------------------

TEST(BinaryioTruncated, EveryTruncatedPrefixFailsWithOutOfBounds) {
    // One kind of stored value with a complete encoding and the function that reads it. The wide
    // flag has to match the way the bytes were built.
    struct Form {
        const char* name;
        bool wide;
        std::vector<uint8_t> bytes;
        std::function<void(IBinaryBase&)> read;
    };
    const auto readString = [](IBinaryBase& in) {
        std::string text;
        in >> text;
    };
    const std::vector<Form> forms = {
        {"magic", false, ByteBuilder().U32(kCArray).Take(), [](IBinaryBase& in) { in >> arrayMagic(); }},
        {"version", false, ByteBuilder().U16(1).U16(2).Take(),
         [](IBinaryBase& in) {
             VersionNumber version;
             in >> version;
         }},
        {"expected version", false, ByteBuilder().U16(1).U16(2).Take(),
         [](IBinaryBase& in) { in >> expected(VersionNumber(1, 2)); }},
        {"CString-ASCII", false, ByteBuilder().U32(kCStringAscii).U32(3).CStr("ab").Take(), readString},
        {"CString-ASCII wide", true, ByteBuilder().U32(kCStringAscii).U64(3).CStr("ab").Take(), readString},
        {"std_string_ascii", false, ByteBuilder().U32(kStdStringAscii).U32(2).Chars("ab").Take(), readString},
        {"CArray", false, ByteBuilder().U32(kCArray).U32(2).F64(1.0).F64(2.0).Take(),
         [](IBinaryBase& in) {
             std::vector<double> values;
             in >> values;
         }},
        {"CArray wide", true, ByteBuilder().U32(kCArray).U64(2).U32(7).U32(8).Take(),
         [](IBinaryBase& in) {
             std::vector<uint32_t> values;
             in >> values;
         }},
    };
    for (const Form& form : forms) {
        Reader whole(form.bytes);
        if (form.wide) whole.in.FormatFlags = BinaryBase::StorageAlignment64;
        // The whole form is read first and must end exactly at the last byte. If bytes were left
        // over, a cut within them would not make the read fail and the check below would mean
        // nothing.
        form.read(whole.in);
        EXPECT_TRUE(whole.in.doIsEOF()) << form.name;
        lumivane::test::ForEachTruncatedPrefix(form.bytes, [&](std::vector<uint8_t> prefix) {
            // Taken before the move on the next line, which leaves prefix without its content; the
            // failure message needs the length.
            const std::size_t length = prefix.size();
            Reader cut(std::move(prefix));
            if (form.wide) cut.in.FormatFlags = BinaryBase::StorageAlignment64;
            // The code is the same wherever the cut falls. The CArray form has 24 bytes; cut to
            // 20, its header is intact but only 12 of the 16 content bytes remain, and cut to 2
            // even the magic number is incomplete.
            EXPECT_EQ(FailureOf([&] { form.read(cut.in); }).code, stream_error::out_of_bounds)
                << form.name << " cut to " << length;
        });
    }
}

}  // namespace
