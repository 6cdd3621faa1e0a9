/*
 * Checks the framing around stored data: magic numbers, version numbers, string lengths and
 * collection counts. Bytes are built by hand or written with OHeapBinary, then read back while
 * value, error and position are compared. The width of lengths and counts is not recorded in the
 * data but follows from FormatFlags, so reader and writer need the same flags. Several cases
 * announce more than the stream holds and expect the target to keep its old content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/numeric/conversion/converter_policies.hpp>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/history_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "foundation/gvl/src/generic/version_number.h"
#include "tests/support/byte_builder.h"
#include "tests/support/unsized_stream.h"

using namespace QORV::GVL::GENERIC;
using lumivane::test::ByteBuilder;
using lumivane::test::ToHex;
using lumivane::test::UnsizedStream;

namespace {

// Worked out at compile time and used below to lay out string headers by hand. Reading a
// std::string accepts both forms, though only the first has a registered name.
constexpr uint32_t kCStringAscii = CMagicNumber::ComputeHash("CString-ASCII");
constexpr uint32_t kStdStringAscii = CMagicNumber::ComputeHash("std_string_ascii");

// Yields the code of the GVL exception raised by the action, or -1000 when there is none; other
// exception types pass through to the test.
template <class F>
long GvlCodeOf(F&& action) {
    try {
        action();
    } catch (const CGvlSuppException& e) {
        return e.Code();
    }
    return -1000;
}

// Returns a copy of the exception so that code and text can both be examined. If none was raised,
// it records a failure and returns an exception with code 0; FAIL would not compile here, as it
// returns without a value.
template <class F>
CGvlSuppException GvlErrorOf(F&& action) {
    try {
        action();
    } catch (const CGvlSuppException& e) {
        return e;
    }
    ADD_FAILURE() << "no GVL exception";
    return CGvlSuppException(0);
}

// ---- magic numbers ---------------------------------------------------------------------------

TEST(GvlMagicNumber, NameHashFollowsTheRotateXorRule) {
    // Checked during compilation, so a changed hash stops the build. Such hashes are written in
    // front of stored strings, and a different result would make existing data unreadable.
    static_assert(CMagicNumber::ComputeHash("") == 0xBFA00000u);
    static_assert(CMagicNumber::ComputeHash("abc") == 0xBFA02463u);
    EXPECT_EQ(CMagicNumber::ComputeHash(nullptr), 0xBFA00000u);
    // Bytes count as unsigned, and the rotation carries the top bit round within 16 bits.
    EXPECT_EQ(CMagicNumber::ComputeHash("\xFF"), 0xBFA01FE1u);
    EXPECT_EQ(CMagicNumber::ComputeHash("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"), 0xBFA54AB9u);
}

TEST(GvlMagicNumber, FixedCollectionNamesAreRegisteredAtLoad) {
    EXPECT_EQ(CMagicNumber::NameOf(0xBFA00001u), "CArray");
    EXPECT_EQ(CMagicNumber::NameOf(0xBFA00003u), "CStringArray");
    EXPECT_EQ(CMagicNumber::NameOf(0xBFA00004u), "CMap");
    EXPECT_EQ(CMagicNumber::NameOf(kCStringAscii), "CString-ASCII");
    EXPECT_EQ(CMagicNumber::NameOf(kStdStringAscii), "<unknown number>");
    EXPECT_EQ(CArrayMagic().GetValue(), 0xBFA00001u);
    EXPECT_EQ(CStringArrayMagic().GetValue(), 0xBFA00003u);
    EXPECT_EQ(CMapMagic().GetValue(), 0xBFA00004u);
}

TEST(GvlMagicNumber, MismatchNamesTheFoundAndTheExpectedValue) {
    const CMagicNumber expected("GvlTestRecordX");
    EXPECT_EQ(expected.GetName(), "GvlTestRecordX");
    const auto bytes = ByteBuilder().U32(0x12345678).Take();
    IHeapBinary in(bytes.data(), 4);
    // expected is const, so the operator can only compare with it and cannot adopt the 0x12345678
    // it finds.
    const CGvlSuppException e = GvlErrorOf([&] { in >> expected; });
    EXPECT_EQ(e.Code(), GvlError::WrongMagicNumber);
    char text[160];
    std::snprintf(text, sizeof text,
                  "Reading wrong CMagicNumber from CBinaryReader (Found 0x12345678 (<unknown number>) but "
                  "expected 0x%x (GvlTestRecordX))",
                  expected.GetValue());
    EXPECT_EQ(e.Message(), text);
}

TEST(GvlMagicNumber, RegisteringAgainReplacesTheName) {
    const CMagicNumber first(0xBFA0FFF1u, "Old");
    const CMagicNumber second(0xBFA0FFF1u, "New");
    // Names are kept per number, not per object, so first now reports the name that came with
    // second. Tests that register names therefore need numbers of their own.
    EXPECT_EQ(first.GetName(), "New");
    const CMagicNumber unregistered("GvlNeverRegistered", CMagicNumber::Unregistered);
    EXPECT_EQ(unregistered.GetName(), "<unknown number>");
}

TEST(GvlMagicNumber, ReadFromAdoptsOnceThenDemandsTheSameValue) {
    const auto bytes = ByteBuilder().U32(0xBFA01234).U32(0xBFA01234).U32(0xBFA09999).Take();
    IHeapBinary in(bytes.data(), 12);
    CMagicNumber magic;
    EXPECT_FALSE(magic.IsSet());
    // An unset number takes the first value it reads and from then on acts like a fixed one: the
    // second 0xBFA01234 passes, 0xBFA09999 is refused and does not replace it.
    magic.ReadFrom(in);
    EXPECT_EQ(magic.GetValue(), 0xBFA01234u);
    magic.ReadFrom(in);
    EXPECT_EQ(GvlCodeOf([&] { magic.ReadFrom(in); }), GvlError::WrongMagicNumber);
    EXPECT_EQ(magic.GetValue(), 0xBFA01234u);
}

TEST(GvlMagicNumber, ConcurrentRegistrationsAndLookupsAreSafe) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                const std::string name = "GvlThread" + std::to_string(t) + "_" + std::to_string(i);
                // Thread 0 uses the offsets 0 to 199 and thread 3 the offsets 3000 to 3199. The
                // ranges do not overlap, so each lookup must return the name its own thread has
                // just stored, whatever the others do.
                const CMagicNumber magic(0xC0000000u + static_cast<uint32_t>(t * 1000 + i), name.c_str());
                EXPECT_EQ(magic.GetName(), name);
            }
        });
    }
    // Destroying a std::thread that is still joinable ends the program, so the threads are joined
    // before the vector goes.
    for (std::thread& thread : threads) thread.join();
}

// ---- version numbers -------------------------------------------------------------------------

TEST(GvlVersionNumber, ReadingIntoAnUnsetVersionAdoptsThenChecks) {
    // Each version is stored as major, then minor. The unset object adopts 1.2, then refuses 1.3
    // and stays at 1.2. AsLong puts the major number in the upper 16 bits, giving 0x00010002.
    const auto bytes = ByteBuilder().U16(1).U16(2).U16(1).U16(3).Take();
    IHeapBinary in(bytes.data(), 8);
    CVersionNumber version;
    in >> version;
    EXPECT_EQ(version.GetMajorNumber(), 1);
    EXPECT_EQ(version.GetMinorNumber(), 2);
    const CGvlSuppException e = GvlErrorOf([&] { in >> version; });
    EXPECT_EQ(e.Code(), GvlError::WrongVersionNumber);
    EXPECT_EQ(e.Message(), "Reading wrong CVersionNumber from CBinaryReader (Found V1.3 but expecting V1.2)");
    EXPECT_EQ(version.AsLong(), 0x00010002u);
}

TEST(GvlVersionNumber, ExpectedVersionChecksAndAnUnsetExpectationReadsNothing) {
    const auto bytes = ByteBuilder().U16(2).U16(0).U16(2).U16(0).Take();
    IHeapBinary in(bytes.data(), 8);
    in >> CVersionNumber(2, 0);
    EXPECT_EQ(GvlCodeOf([&] { in >> CVersionNumber(1, 0); }), GvlError::WrongVersionNumber);
    in.doSetReadPos(SeekBegin, 0);
    // A const version cannot adopt what it reads, and an unset one has nothing to compare with, so
    // the operator refuses before touching the stream and the position stays 0.
    const CVersionNumber unset;
    EXPECT_EQ(GvlCodeOf([&] { in >> unset; }), GvlError::VersionWriteUninitialised);
    EXPECT_EQ(in.doGetReadPos(), 0u);
}

TEST(GvlVersionNumber, ComparesUnsignedAndRefusesUnsetVersions) {
    const CVersionNumber unset;
    // As 32-bit numbers 2.0 is 0x00020000 and 1.65535 is 0x0001FFFF, so the major number decides.
    // A major number of 0x8000 sets the top bit and would turn negative in a signed comparison.
    EXPECT_TRUE(CVersionNumber(2, 0) > CVersionNumber(1, 65535));
    EXPECT_FALSE(CVersionNumber(1, 65535) > CVersionNumber(2, 0));
    EXPECT_TRUE(CVersionNumber(0x8000, 0) > CVersionNumber(0x7FFF, 1));
    EXPECT_TRUE(CVersionNumber(1, 2) == CVersionNumber(1, 2));
    // The code tells which operation met the unset version: the > operator reports the one AsLong
    // uses, while ==, the major and minor getters and writing have their own.
    EXPECT_EQ(GvlCodeOf([&] { (void)(CVersionNumber(1, 0) > unset); }), GvlError::VersionAsLongUninitialised);
    EXPECT_EQ(GvlCodeOf([&] { (void)(unset == CVersionNumber(1, 0)); }),
              GvlError::VersionCompareUninitialised);
    EXPECT_EQ(GvlCodeOf([&] { unset.AsLong(); }), GvlError::VersionAsLongUninitialised);
    EXPECT_EQ(GvlCodeOf([&] { unset.GetMajorNumber(); }), GvlError::VersionMajorUninitialised);
    EXPECT_EQ(GvlCodeOf([&] { unset.GetMinorNumber(); }), GvlError::VersionMinorUninitialised);
    OHeapBinary out;
    EXPECT_EQ(GvlCodeOf([&] { out << unset; }), GvlError::VersionWriteUninitialised);
    out << CVersionNumber(1, 2);
    EXPECT_EQ(ToHex(out.GetBytes()), "01 00 02 00");
}

// ---- strings ---------------------------------------------------------------------------------

TEST(GvlStrings, CStringAsciiFormInFourAndEightByteSizes) {
    // The length counts the terminating zero, so "ab" is stored with 3. Only the length field
    // widens from 4 to 8 bytes while the magic stays at 4, giving 11 and 15 bytes.
    OHeapBinary narrow;
    narrow << std::string("ab");
    EXPECT_EQ(ToHex(narrow.GetBytes()),
              ToHex(ByteBuilder().U32(kCStringAscii).Hex("03 00 00 00 61 62 00").Take()));

    OHeapBinary wide;
    wide.FormatFlags = BinaryBase::StorageAlignment64;
    wide << "ab";
    EXPECT_EQ(ToHex(wide.GetBytes()),
              ToHex(ByteBuilder().U32(kCStringAscii).Hex("03 00 00 00 00 00 00 00 61 62 00").Take()));

    for (OHeapBinary* written : {&narrow, &wide}) {
        IHeapBinary in(*written);
        // The width cannot be recognised from the bytes. With 4-byte sizes the reader would take
        // the zero upper half of the wide length for characters.
        in.FormatFlags = written->FormatFlags;
        std::string text = "old";
        in >> text;
        EXPECT_EQ(text, "ab");
        EXPECT_TRUE(in.doIsEOF());
    }
}

TEST(GvlStrings, StdStringAsciiFormIsReadWithFourByteSizesOnly) {
    // In this form the length is 2 for "ab", because no terminator is stored or counted.
    const auto bytes = ByteBuilder().U32(kStdStringAscii).U32(2).Chars("ab").Take();
    IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "ab");

    IHeapBinary wide(bytes.data(), static_cast<uint32_t>(bytes.size()));
    wide.FormatFlags = BinaryBase::StorageAlignment64;
    text = "kept";
    EXPECT_EQ(GvlCodeOf([&] { wide >> text; }), GvlError::InvalidStorageAlignment);
    EXPECT_EQ(wide.doGetReadPos(), 4u);  // nothing read after the magic
    EXPECT_EQ(text, "kept");
}

TEST(GvlStrings, CStringReaderEndsTheTextAtItsFirstNul) {
    // The four stored bytes are a, zero, b, zero. ReadCString consumes all of them but cuts the
    // text at the first zero, while the std::string operator drops only the last one and returns 3
    // characters.
    const auto bytes = ByteBuilder().U32(kCStringAscii).U32(4).Hex("61 00 62 00").Take();
    IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::string text;
    ReadCString(in, text);
    EXPECT_EQ(text, "a");
    EXPECT_TRUE(in.doIsEOF());

    // The std::string reader keeps the characters as stored.
    in.doSetReadPos(SeekBegin, 0);
    in >> text;
    EXPECT_EQ(text, std::string("a\0b", 3));
}

TEST(GvlStrings, OtherMagicRaisesCode25AgainstCStringAscii) {
    const auto bytes = ByteBuilder().U32(0xBFA00001).U32(0).Take();
    IHeapBinary in(bytes.data(), 8);
    std::string text;
    const CGvlSuppException e = GvlErrorOf([&] { in >> text; });
    EXPECT_EQ(e.Code(), GvlError::WrongMagicNumber);
    EXPECT_NE(e.Message().find("(CArray) but expected"), std::string::npos);
    EXPECT_NE(e.Message().find("(CString-ASCII)"), std::string::npos);
    in.doSetReadPos(SeekBegin, 0);
    EXPECT_EQ(GvlCodeOf([&] { ReadCString(in, text); }), GvlError::WrongMagicNumber);
}

TEST(GvlStrings, BadLengthsFailBeforeAnythingIsAllocated) {
    // A length far beyond the stream: refused with the read error, nothing consumed after it.
    const auto huge = ByteBuilder().U32(kCStringAscii).U32(0x7FFFFFF0).Chars("ab").U8(0).Take();
    IHeapBinary in(huge.data(), static_cast<uint32_t>(huge.size()));
    std::string text = "kept";
    const CGvlSuppException e = GvlErrorOf([&] { in >> text; });
    EXPECT_EQ(e.Code(), GvlError::ReadOutOfBounds);
    EXPECT_EQ(in.doGetReadPos(), 8u);
    EXPECT_EQ(text, "kept");
    in.doSetReadPos(SeekBegin, 0);
    EXPECT_EQ(GvlCodeOf([&] { ReadCString(in, text); }), GvlError::ReadOutOfBounds);

    // The same through a history stream and through a stream that cannot tell its size: the
    // reader never asks for more than one bounded piece.
    IHeapBinary source(huge.data(), static_cast<uint32_t>(huge.size()));
    IHistoryBinary history(source, true);
    EXPECT_EQ(GvlCodeOf([&] { history >> text; }), GvlError::ReadOutOfBounds);
    UnsizedStream unsized(huge);
    EXPECT_EQ(GvlCodeOf([&] { unsized >> text; }), GvlError::ReadOutOfBounds);
    EXPECT_LE(unsized.LargestRequest(), 65536u);

    // A "CString-ASCII" length of 0 has no room for the terminator.
    const auto zero = ByteBuilder().U32(kCStringAscii).U32(0).Take();
    IHeapBinary zeroIn(zero.data(), 8);
    EXPECT_EQ(GvlCodeOf([&] { zeroIn >> text; }), GvlError::ReadOutOfBounds);
    EXPECT_EQ(text, "kept");
}

TEST(GvlStrings, EightByteSizeWithAHighWordOverflows) {
    // The low half of 0x100000003 is 3, just the number of bytes that follow. Cutting the length
    // to 32 bits would read "ab" without complaint, so the conversion has to throw.
    const auto bytes = ByteBuilder().U32(kCStringAscii).U64(0x100000003ull).Chars("ab").U8(0).Take();
    IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.FormatFlags = BinaryBase::StorageAlignment64;
    std::string text;
    EXPECT_THROW(in >> text, boost::numeric::positive_overflow);
    EXPECT_EQ(in.doGetReadPos(), 12u);
    in.doSetReadPos(SeekBegin, 0);
    EXPECT_THROW(ReadCString(in, text), boost::numeric::positive_overflow);

    // The CString reader also refuses a length that is negative as a 32-bit number.
    const auto negative = ByteBuilder().U32(kCStringAscii).U32(0x80000000u).Take();
    IHeapBinary negativeIn(negative.data(), 8);
    EXPECT_THROW(ReadCString(negativeIn, text), boost::numeric::positive_overflow);
}

// ---- collections -----------------------------------------------------------------------------

TEST(GvlCollections, StringArrayRoundTripsInBothSizeWidths) {
    const std::vector<std::string> texts = {"", "ab", "xyz"};
    for (int32_t flags : {int32_t{BinaryBase::StorageAlignment32}, int32_t{BinaryBase::StorageAlignment64}}) {
        OHeapBinary out;
        out.FormatFlags = flags;
        out << texts;
        const uint32_t sizeWidth = flags == BinaryBase::StorageAlignment64 ? 8 : 4;
        // Magic and count, a header for each of the three texts, then 1 + 3 + 4 characters with
        // terminators: 4 + 4 + 24 + 8 = 40 bytes in the narrow form, 4 + 8 + 36 + 8 = 56 in the
        // wide one.
        EXPECT_EQ(out.GetSize(), 4 + sizeWidth + 3 * (4 + sizeWidth) + (1 + 3 + 4));
        EXPECT_EQ(ToHex(out.GetBytes().data(), 4), "03 00 A0 BF");

        IHeapBinary in(out);
        in.FormatFlags = flags;
        std::vector<std::string> back = {"old"};
        in >> back;
        EXPECT_EQ(back, texts);
        EXPECT_TRUE(in.doIsEOF());
    }
}

TEST(GvlCollections, CountsAreCheckedBeforeTheArrayIsSized) {
    // 1000000 texts announced, 12 bytes present.
    const auto many = ByteBuilder().U32(0xBFA00003).U32(1000000).U32(kCStringAscii).U32(1).U8(0).Take();
    IHeapBinary in(many.data(), static_cast<uint32_t>(many.size()));
    std::vector<std::string> texts = {"kept"};
    EXPECT_EQ(GvlCodeOf([&] { in >> texts; }), GvlError::ReadOutOfBounds);
    EXPECT_EQ(texts, std::vector<std::string>{"kept"});

    // As a signed 32-bit number 0xFFFFFFFF is -1, which is refused as an overflow and not as a
    // short stream.
    const auto negative = ByteBuilder().U32(0xBFA00003).U32(0xFFFFFFFF).Take();
    IHeapBinary negativeIn(negative.data(), 8);
    EXPECT_THROW(negativeIn >> texts, boost::numeric::positive_overflow);

    // The low half of this count is 0, so a truncating conversion would pass it off as an empty
    // array.
    const auto high = ByteBuilder().U32(0xBFA00001).U64(0x100000000ull).Take();
    IHeapBinary highIn(high.data(), 12);
    highIn.FormatFlags = BinaryBase::StorageAlignment64;
    EXPECT_THROW(ReadCollectionHeader(highIn, CArrayMagic()), boost::numeric::positive_overflow);

    const auto wrong = ByteBuilder().U32(0xBFA00004).U32(0).Take();
    IHeapBinary wrongIn(wrong.data(), 8);
    EXPECT_EQ(GvlCodeOf([&] { wrongIn >> texts; }), GvlError::WrongMagicNumber);
}

TEST(GvlCollections, ArrayOfNumbersChecksItsBytesAgainstTheStream) {
    const auto bytes = ByteBuilder().U32(0xBFA00001).U32(3).F32(1.0f).F32(2.0f).F32(3.0f).Take();
    IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The element size lets the header check cover the whole payload: 3 floats need 12 bytes and
    // 12 are left. With sizeof(double) the same count would need 24, so the later call is refused
    // before an array is made.
    const uint32_t count = ReadCollectionHeader(in, CArrayMagic(), sizeof(float));
    std::vector<float> values;
    ReadVector(in, count, values);
    EXPECT_EQ(values, (std::vector<float>{1.0f, 2.0f, 3.0f}));

    in.doSetReadPos(SeekBegin, 0);
    EXPECT_EQ(GvlCodeOf([&] { ReadCollectionHeader(in, CArrayMagic(), sizeof(double)); }),
              GvlError::ReadOutOfBounds);
}

}  // namespace
