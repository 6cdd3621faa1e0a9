/*
 * Checks how spectrum extension records are parsed, looked up and written, by comparing them with
 * byte images built by hand. The builders lay down a 28-byte fixed part followed by entries of a
 * 24-byte head plus payload, and the tests either load such an image or compare it with what the
 * writer produced. Loading and writing both go through files owned by the fixture. The later tests
 * cover the refusals: duplicate types, payloads too long for the length field, and damaged
 * records, where the reported offset matters as well as the code.
 */
#include "backends/kvf/container/kvf_extension_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrageneric/parameter_value_collection.h"
#include "tests/kvf/kvf_bytes_object.h"
#include "tests/kvf/kvf_spectrum_test_support.h"
#include "tests/support/byte_builder.h"
#include "tests/support/content_errors.h"
#include "tests/support/truncated_prefix.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using CONTAINER::CFileAccessLOWSTDIO;
using lumivane::test::ByteBuilder;
using lumivane::test::BytesObject;
using lumivane::test::ForEachTruncatedPrefix;
using lumivane::test::kNoOffset;
using lumivane::test::RecordFiles;
using lumivane::test::Thrown;
using lumivane::test::ThrowsContentError;
using lumivane::test::ToHex;
using lumivane::test::WrittenBytes;
using QORV::GVL::GENERIC::CGuid;

const CGuid kFirstType("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
// Given in upper case, while the duplicate message expected below prints it in lower case, so that
// text comes from the GUID's value and not from this spelling.
const CGuid kSecondType("FEDCBA98-7654-4321-8FED-CBA987654321");

std::vector<uint8_t> GuidBytes(const CGuid& guid) {
    const auto bytes = guid.ToBytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Appends one entry: total length, head length 24, four zero bytes, the 16-byte GUID, then the
// payload. The length counts the head too, so three payload bytes give 27. The cast would wrap for
// payloads above 65511 bytes.
ByteBuilder& Entry(ByteBuilder& bytes, const CGuid& type, const std::vector<uint8_t>& payload) {
    return bytes.U16(static_cast<uint16_t>(24 + payload.size()))
        .U16(24)
        .U32(0)
        .Bytes(GuidBytes(type))
        .Bytes(payload);
}

// Spectrum 6, extension 2, owned by a spectrum condition.
ByteBuilder Head(uint32_t size, uint32_t count) {
    // The fields add up to 28 bytes. Size lies at offset 0, type at 4, the start of the first
    // entry at 8 and the entry count at 24; the damage cases below patch these offsets.
    return std::move(
        ByteBuilder().U32(size).U32(0xBFA04004).U16(28).U16(0).U32(0x2002).U32(6).U32(2).U32(count));
}

std::vector<uint8_t> TwoEntryRecord() {
    // 28 + 27 + 26 = 81 bytes, with the entry count 2.
    ByteBuilder bytes = Head(28 + 24 + 3 + 24 + 2, 2);
    Entry(bytes, kFirstType, {1, 2, 3});
    Entry(bytes, kSecondType, {4, 5});
    return bytes.Take();
}

class ExtensionDataTest : public ::testing::Test {
protected:
    // The file object ends with this call, so lookups made afterwards have to work from what the
    // extension took in while loading.
    void Load(CExtensionDataImpl& extension, const std::vector<uint8_t>& bytes) {
        CFileAccessLOWSTDIO file;
        m_files.Open(bytes, file);
        extension.Load(file);
    }

    RecordFiles m_files;
};

TEST_F(ExtensionDataTest, LooksUpAndDeserializesOnlyTheEntryOfTheType) {
    CExtensionDataImpl extension;
    Load(extension, TwoEntryRecord());
    EXPECT_TRUE(extension.HasExtension(kFirstType));
    EXPECT_TRUE(extension.HasExtension(kSecondType));
    EXPECT_FALSE(extension.HasExtension(CGuid()));
    // The target starts with other bytes of another length, so leftovers would show in the
    // comparison.
    BytesObject second(kSecondType, {9, 9, 9});
    ASSERT_TRUE(extension.GetExtension(kSecondType, second));
    EXPECT_EQ(second.Bytes(), (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(second.Reads(), 1);
    BytesObject absent(kFirstType, {7});
    EXPECT_FALSE(extension.GetExtension(CGuid("11111111-2222-3333-4444-555555555555"), absent));
    // A failed lookup must not touch the target: no read is counted and its old byte stays.
    EXPECT_EQ(absent.Reads(), 0);
    EXPECT_EQ(absent.Bytes(), std::vector<uint8_t>{7});
    EXPECT_EQ(extension.GetFixedPart().spectrumNumber, 6u);
    EXPECT_EQ(extension.GetFixedPart().extensionNumber, 2u);
}

TEST_F(ExtensionDataTest, WrittenRecordEqualsItsLayoutAndReadsBack) {
    CExtensionDataImpl empty;
    const auto none = WrittenBytes(m_files, [&](CFileAccessLOWSTDIO& file) { empty.Write(file); });
    // Without entries the record is just the fixed part: 4 + 4 + 2 bytes of size, type and entry
    // start, then 18 filler bytes.
    EXPECT_EQ(ToHex(none), ToHex(ByteBuilder().U32(28).U32(0xBFA04004).U16(28).Fill(18).Take()));
    CExtensionDataImpl reread;
    Load(reread, none);
    EXPECT_FALSE(reread.HasExtension(kFirstType));

    CExtensionDataImpl writer;
    writer.SetNumbers(0x2002, 6, 2);
    // The object is a temporary, so its bytes have to be serialized during this call; nothing may
    // refer to it later.
    writer.AddExtension(BytesObject(kFirstType, {1, 2, 3}));
    writer.AddExtension(BytesObject(kSecondType, {4, 5}));
    // The size is already right before anything is written: 81 bytes.
    EXPECT_EQ(writer.GetRecordSize(), TwoEntryRecord().size());
    const auto written = WrittenBytes(m_files, [&](CFileAccessLOWSTDIO& file) { writer.Write(file); });
    EXPECT_EQ(ToHex(written), ToHex(TwoEntryRecord()));

    // An object of the data-access library, through the record and back.
    ParameterValueCollectionEx<double> values;
    // 2.5 is exact in binary, so the equality check at the end needs no tolerance.
    values.emplace_back(17, 2.5);
    CExtensionDataImpl withValues;
    withValues.AddExtension(values);
    const auto stored = WrittenBytes(m_files, [&](CFileAccessLOWSTDIO& file) { withValues.Write(file); });
    CExtensionDataImpl reader;
    Load(reader, stored);
    ParameterValueCollectionEx<double> read;
    ASSERT_TRUE(reader.GetExtension(values.GetTypeGuid(), read));
    double value = 0.0;
    ASSERT_TRUE(read.Find(17, value));
    EXPECT_EQ(value, 2.5);
}

// An entry of length 24 is valid and counts as found. The target is still deserialized once, from
// a binary with nothing remaining, which clears its two old bytes.
TEST_F(ExtensionDataTest, EmptyPayloadGivesAnEmptyBinary) {
    ByteBuilder bytes = Head(28 + 24, 1);
    Entry(bytes, kFirstType, {});
    CExtensionDataImpl extension;
    Load(extension, bytes.Take());
    BytesObject target(kFirstType, {1, 2});
    ASSERT_TRUE(extension.GetExtension(kFirstType, target));
    EXPECT_TRUE(target.Bytes().empty());
    EXPECT_EQ(target.Reads(), 1);
}

TEST_F(ExtensionDataTest, DuplicateTypesAreRefusedPerList) {
    CExtensionDataImpl extension;
    extension.AddExtension(BytesObject(kSecondType, {1}));
    const auto e =
        Thrown<COMRAContentException>([&] { extension.AddExtension(BytesObject(kSecondType, {2})); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::DuplicateExtension);
    EXPECT_STREQ(e.what(), "an extension with the guid fedcba98-7654-4321-8fed-cba987654321 already exists");
    // The refused add leaves the list as it was.
    EXPECT_EQ(extension.GetEntries().size(), 1u);
    // The same type is accepted here because each list checks duplicates only against its own
    // entries.
    extension.AddExtension2(BytesObject(kSecondType, {2}));
    EXPECT_EQ(extension.GetSecondaryEntries().size(), 1u);
    EXPECT_EQ(Thrown<COMRAContentException>([&] {
                  extension.AddExtension2(BytesObject(kSecondType, {3}));
              }).GetErrorCode(),
              OmraError::DuplicateExtension);

    // One reset empties both lists.
    extension.Reset();
    EXPECT_TRUE(extension.GetEntries().empty());
    EXPECT_TRUE(extension.GetSecondaryEntries().empty());
}

TEST_F(ExtensionDataTest, PayloadsBeyondTheSixteenBitLengthAreRefused) {
    CExtensionDataImpl extension;
    extension.AddExtension(BytesObject(kFirstType, std::vector<uint8_t>(65511, 1)));  // length 65535
    EXPECT_EQ(extension.GetEntries().front().payload.size(), 65511u);
    // One byte more makes 24 + 65512 = 65536, which no longer fits in 16 bits and would wrap to 0.
    // The add itself has to refuse it, before an entry is stored.
    const auto e = Thrown<COMRAContentException>(
        [&] { extension.AddExtension2(BytesObject(kFirstType, std::vector<uint8_t>(65512, 1))); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::WritingIncomplete);
    EXPECT_TRUE(extension.GetSecondaryEntries().empty());
    const auto written = WrittenBytes(m_files, [&](CFileAccessLOWSTDIO& file) { extension.Write(file); });
    ASSERT_EQ(written.size(), 28u + 65535u);
    // Little-endian length 65535 followed by head length 24, so the largest entry is stored
    // without wrapping.
    EXPECT_EQ(ToHex(written.data() + 28, 4), "FF FF 18 00");
}

TEST_F(ExtensionDataTest, DamagedRecordsFailWithReadingIncomplete) {
    // The record lies at 0 in its file; its entries start behind the 28-byte fixed part.
    constexpr uint64_t kEntries = 28;
    const std::vector<uint8_t> whole = TwoEntryRecord();
    // A cut record fails on its head, its fixed part or its declared size, all read at 0.
    ForEachTruncatedPrefix(whole, [&](const std::vector<uint8_t>& prefix) {
        CExtensionDataImpl extension;
        EXPECT_THAT([&] { Load(extension, prefix); }, ThrowsContentError(OmraError::ReadingIncomplete, 0))
            << prefix.size();
    });
    // Works on a fresh copy of the whole record each time, so every case carries just one damage.
    // It overwrites four bytes, so a patch at offset 8 replaces the entry start and the 16-bit
    // field after it.
    const auto patched = [&whole](std::size_t offset, uint32_t value) {
        return ByteBuilder().Bytes(whole).PatchU32(offset, value).Take();
    };
    // The first entry's length and head length as one word.
    const auto firstEntry = [](uint16_t length) { return (24u << 16) | length; };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t code;
        uint64_t offset;  // where the failing read starts; kNoOffset for a wrong type
    };
    // The entries occupy bytes 28 to 80. A first length of 60 would end at 88, past the record's
    // 81 bytes, and a count of 3 finds no room after the second entry. Both are reported at 28,
    // where the entries start, not at the entry that fails.
    const Case cases[] = {
        {"entry length 0", patched(28, firstEntry(0)), OmraError::ReadingIncomplete, kEntries},
        {"entry length below its head", patched(28, firstEntry(10)), OmraError::ReadingIncomplete, kEntries},
        {"entry past the record", patched(28, firstEntry(60)), OmraError::ReadingIncomplete, kEntries},
        {"count beyond the record", patched(24, 3), OmraError::ReadingIncomplete, kEntries},
        {"huge count", patched(24, 0xFFFFFFFFu), OmraError::ReadingIncomplete, kEntries},
        {"first entry past the record", patched(8, 0xFF), OmraError::ReadingIncomplete, 0xFF},
        {"size below the fixed part", patched(0, 20), OmraError::ReadingIncomplete, 0},
        {"wrong type", patched(4, 0xBFA02002), OmraError::WrongResourceType, kNoOffset},
    };
    for (const Case& c : cases) {
        CExtensionDataImpl extension;
        EXPECT_THAT([&] { Load(extension, c.bytes); }, ThrowsContentError(c.code, c.offset)) << c.name;
    }
}

}  // namespace
