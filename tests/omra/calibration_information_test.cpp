/*
 * Checks calibration information records in memory and in their binary form. Helper functions
 * build the expected bytes piece by piece, nested as in the format: a map holds keys and common
 * forms, and a common form holds a base form followed by optional arrays. Writing tests compare
 * the output with these bytes, and reading tests feed in intact or damaged ones. Filled records
 * also go through writing and reading under both size widths and are compared item by item. The
 * transformator and the attached object are held by pointer and are not part of the stream.
 */
#include "omra/src/omrageneric/calibration_information.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "omra/src/omradef/read_interfaces.h"
#include "tests/support/byte_builder.h"
#include "tests/support/omra_records.h"
#include "tests/support/stub_transformator.h"

using namespace QORV::OMRA;
using lumivane::test::ByteBuilder;
using lumivane::test::StubTransformator;
using lumivane::test::ToHex;
using QORV::GVL::GENERIC::BinaryBase;
using QORV::GVL::GENERIC::CGuid;
using QORV::GVL::GENERIC::CGvlSuppException;
using QORV::GVL::GENERIC::CMagicNumber;
using QORV::GVL::GENERIC::IHeapBinary;
using QORV::GVL::GENERIC::OHeapBinary;

namespace {

// The tags are hashes of these names, so the strings belong to the stored format: changing one
// letter here or in the implementation changes the bytes.
constexpr uint32_t kCommonMagic = CMagicNumber::ComputeHash("CalibrationInformationCommonImpl");
constexpr uint32_t kBaseMagic = CMagicNumber::ComputeHash("CalibrationInformationBaseImpl");
constexpr uint32_t kOptional = CMagicNumber::ComputeHash("Optional");
constexpr uint32_t kText = CMagicNumber::ComputeHash("CString-ASCII");
constexpr uint32_t kKeyMagic = CMagicNumber::ComputeHash("SpectrumTypeKey");
constexpr uint32_t kMap = 0xBFA00004;

// The stored length counts the terminating zero, so an empty text has length 1 and "ab" has length
// 3.
ByteBuilder& EmptyText(ByteBuilder& b) { return b.U32(kText).U32(1).U8(0); }
// An unset item still takes five bytes, the tag and a 0. A set one has a 1 there, followed by the
// value.
ByteBuilder& Absent(ByteBuilder& b) { return b.U32(kOptional).U8(0); }

// The base form of a fresh information.
ByteBuilder& FreshBaseForm(ByteBuilder& b) {
    // The order is fixed: magic, version 1.0, three texts, two integers, two texts, three optional
    // reals, three texts, two GUIDs and four optional key items. Moving a line here shifts
    // everything after it.
    b.U32(kBaseMagic).U16(1).U16(0);
    for (int i = 0; i < 3; ++i) EmptyText(b);
    b.I32(0).I32(0);
    for (int i = 0; i < 2; ++i) EmptyText(b);
    for (int i = 0; i < 3; ++i) Absent(b);
    for (int i = 0; i < 3; ++i) EmptyText(b);
    // Two nil GUIDs of 16 bytes each.
    b.Fill(32);
    for (int i = 0; i < 4; ++i) Absent(b);
    return b;
}

ByteBuilder& FreshCommonForm(ByteBuilder& b) {
    b.U32(kCommonMagic).U16(1).U16(0);
    FreshBaseForm(b);
    // Seven optional arrays follow the base form: real arrays 1 to 3, the text array, then real
    // arrays 4 to 6.
    for (int i = 0; i < 7; ++i) Absent(b);
    return b;
}

// Takes 24 bytes: 4 for the magic, 4 for the version and 16 for the four fields. The test with a
// changed version counts on this size to find its byte.
ByteBuilder& KeyForm(ByteBuilder& b, const SpectrumTypeKey& k) {
    return b.U32(kKeyMagic)
        .U16(1)
        .U16(0)
        .I32(k.polarity)
        .I32(k.acquisitionMode)
        .I32(k.scanMode)
        .I32(k.msmsLevel);
}

// Adds two pointers that the stream does not carry, so a round trip can show that they are missing
// afterwards. Separate calls give separate objects with equal stored items, which lets a test
// compare against a new one.
std::shared_ptr<ICalibrationInformationCommon> MakeFilled() {
    auto info = lumivane::test::MakeFilledCalibrationInformation();
    info->SetCalibrationTransformator(std::make_shared<StubTransformator>(2.0, 1.0));
    info->SetAttachedObject(std::make_shared<int>(5));
    return info;
}

// Compares what the stream carries. The transformator and the attached object are left out,
// because they are expected to differ after reading.
void ExpectSameStoredItems(const ICalibrationInformationCommon& a, const ICalibrationInformationCommon& b) {
    EXPECT_EQ(a.GetTextItem1(), b.GetTextItem1());
    EXPECT_EQ(a.GetTextItem2(), b.GetTextItem2());
    EXPECT_EQ(a.GetTextItem3(), b.GetTextItem3());
    EXPECT_EQ(a.GetIntegerItem1(), b.GetIntegerItem1());
    EXPECT_EQ(a.GetIntegerItem2(), b.GetIntegerItem2());
    EXPECT_EQ(a.GetTextItem4(), b.GetTextItem4());
    EXPECT_EQ(a.GetTextItem5(), b.GetTextItem5());
    EXPECT_EQ(a.HasRealItem1(), b.HasRealItem1());
    EXPECT_EQ(a.GetRealItem1(), b.GetRealItem1());
    EXPECT_EQ(a.HasRealItem2(), b.HasRealItem2());
    EXPECT_EQ(a.HasRealItem3(), b.HasRealItem3());
    EXPECT_EQ(a.GetRealItem3(), b.GetRealItem3());
    EXPECT_EQ(a.GetTextItem6(), b.GetTextItem6());
    EXPECT_EQ(a.GetTextItem7(), b.GetTextItem7());
    EXPECT_EQ(a.GetTextItem8(), b.GetTextItem8());
    EXPECT_EQ(a.GetGuidItem1(), b.GetGuidItem1());
    EXPECT_EQ(a.GetGuidItem2(), b.GetGuidItem2());
    EXPECT_EQ(a.HasPolarity(), b.HasPolarity());
    EXPECT_EQ(a.HasAcquisitionMode(), b.HasAcquisitionMode());
    EXPECT_EQ(a.HasScanMode(), b.HasScanMode());
    EXPECT_EQ(a.HasMSMSLevel(), b.HasMSMSLevel());
    EXPECT_EQ(a.GetSpectrumTypeKey(), b.GetSpectrumTypeKey());
    EXPECT_EQ(a.HasRealArray1(), b.HasRealArray1());
    EXPECT_EQ(a.GetRealArray1(), b.GetRealArray1());
    EXPECT_EQ(a.HasRealArray2(), b.HasRealArray2());
    EXPECT_EQ(a.HasRealArray3(), b.HasRealArray3());
    EXPECT_EQ(a.HasTextArray(), b.HasTextArray());
    EXPECT_EQ(a.GetTextArray(), b.GetTextArray());
    EXPECT_EQ(a.HasRealArray4(), b.HasRealArray4());
    EXPECT_EQ(a.HasRealArray5(), b.HasRealArray5());
    EXPECT_EQ(a.HasRealArray6(), b.HasRealArray6());
    EXPECT_EQ(a.GetRealArray6(), b.GetRealArray6());
}

// Exceptions that are not a std::runtime_error pass through and fail the test. If nothing is
// thrown, the returned text matches no expected message.
std::string RuntimeErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no runtime_error>";
}

}  // namespace

TEST(CalibrationInformationTest, FreshInformationHasNothingSetAndTheDefaultKey) {
    const auto info = CreateCalibrationInformationCommon();
    EXPECT_FALSE(info->HasCalibrationTransformator());
    EXPECT_FALSE(info->HasAttachedObject());
    EXPECT_FALSE(info->HasRealItem1() || info->HasRealItem2() || info->HasRealItem3());
    EXPECT_FALSE(info->HasPolarity() || info->HasScanMode() || info->HasAcquisitionMode() ||
                 info->HasMSMSLevel());
    EXPECT_FALSE(info->HasRealArray1() || info->HasTextArray() || info->HasRealArray6());
    EXPECT_EQ(info->GetIntegerItem1(), 0);
    EXPECT_TRUE(info->GetGuidItem1().IsNil());
    EXPECT_EQ(info->GetSpectrumTypeKey(), SpectrumTypeKey());
}

TEST(CalibrationInformationTest, SpectrumTypeKeyMapsWildcardsToUnsetItems) {
    const auto info = CreateCalibrationInformationCommon();
    // 254 as acquisition mode leaves that item unset, while 1, 2 and 3 are stored. Asking for the
    // key turns the unset item back into 254, so the key survives unchanged.
    info->SetSpectrumTypeKey(SpectrumTypeKey(1, 254, 2, 3));
    EXPECT_TRUE(info->HasPolarity());
    EXPECT_FALSE(info->HasAcquisitionMode());
    EXPECT_TRUE(info->HasScanMode());
    EXPECT_EQ(info->GetScanMode(), 2);
    EXPECT_EQ(info->GetMSMSLevel(), 3);
    EXPECT_EQ(info->GetSpectrumTypeKey(), SpectrumTypeKey(1, 254, 2, 3));

    // Items that are set replace the caller's fields, and the unset acquisition mode leaves the
    // caller's 9 alone: (255, 9, 255, -1) becomes (1, 9, 2, 3).
    SpectrumTypeKey callers(255, 9, 255, -1);
    CopyCalibrationInformationValues(*info, callers);
    EXPECT_EQ(callers, SpectrumTypeKey(1, 9, 2, 3));

    // Assigning the default key must also clear items set earlier, not merely skip them.
    info->SetSpectrumTypeKey(SpectrumTypeKey());
    EXPECT_FALSE(info->HasPolarity() || info->HasScanMode() || info->HasAcquisitionMode() ||
                 info->HasMSMSLevel());
    EXPECT_EQ(info->GetSpectrumTypeKey(), SpectrumTypeKey());
}

TEST(CalibrationInformationTest, HoldsTransformatorAndAttachedObjectByPointer) {
    const auto info = CreateCalibrationInformationCommon();
    const auto transformator = std::make_shared<StubTransformator>(2.0, 1.0);
    info->SetCalibrationTransformator(transformator);
    EXPECT_TRUE(info->HasCalibrationTransformator());
    EXPECT_EQ(info->GetCalibrationTransformator(), transformator);
    // The stub made with 2.0 and 1.0 gives 2 * 3 + 1 = 7, so the call reaches the object that was
    // set.
    EXPECT_EQ(info->GetCalibrationTransformator()->RawToMass(3.0), 7.0);
    EXPECT_FALSE(info->GetCalibrationTransformator()->GetFunctionalConstants());
}

TEST(CalibrationInformationTest, FreshCommonInformationSerializesToItsGoldenBytes) {
    OHeapBinary out;
    WriteCalibrationInformationBase(out, CreateCalibrationInformationCommon());
    ByteBuilder expected;
    FreshCommonForm(expected);
    EXPECT_EQ(ToHex(out.GetBytes()), ToHex(expected.Get()));
    // The test sets no flags itself, so OptionalTagged was switched on by the writing and stays on
    // in the caller's stream.
    EXPECT_EQ(out.FormatFlags, BinaryBase::StorageAlignment32 | BinaryBase::OptionalTagged);
}

TEST(CalibrationInformationTest, SetValuesAndArraysAppearInTheirPlaces) {
    const auto info = CreateCalibrationInformationCommon();
    // The items set lie in the middle or at the end of their groups: the second of three reals,
    // the last of four key items, and the fourth and sixth of seven arrays. A swapped order would
    // therefore change the bytes.
    info->SetRealItem2(0.5);
    info->SetMSMSLevel(2);
    info->SetTextArray({"ab"});
    info->SetRealArray5({4.0});
    OHeapBinary out;
    WriteCalibrationInformationBase(out, info);

    ByteBuilder b;
    b.U32(kCommonMagic).U16(1).U16(0).U32(kBaseMagic).U16(1).U16(0);
    for (int i = 0; i < 3; ++i) EmptyText(b);
    b.I32(0).I32(0);
    for (int i = 0; i < 2; ++i) EmptyText(b);
    Absent(b).U32(kOptional).U8(1).F64(0.5);
    Absent(b);
    for (int i = 0; i < 3; ++i) EmptyText(b);
    b.Fill(32);
    for (int i = 0; i < 3; ++i) Absent(b);
    b.U32(kOptional).U8(1).I32(2);
    for (int i = 0; i < 3; ++i) Absent(b);
    // A set array is the optional tag, a 1, the array tag, the element count and then the
    // elements, here one text of length 3 including its zero.
    b.U32(kOptional).U8(1).U32(0xBFA00001).U32(1).U32(kText).U32(3).CStr("ab");
    Absent(b);
    b.U32(kOptional).U8(1).U32(0xBFA00001).U32(1).F64(4.0);
    Absent(b);
    EXPECT_EQ(ToHex(out.GetBytes()), ToHex(b.Get()));
}

TEST(CalibrationInformationTest, RoundTripKeepsEveryStoredItemUnderBothSizeWidths) {
    for (const int32_t flags : {BinaryBase::StorageAlignment32, BinaryBase::StorageAlignment64}) {
        const auto original = MakeFilled();
        OHeapBinary out;
        // The width has to be chosen before writing, and the reader below must be given the same
        // one, because it decides how many bytes a count takes.
        out.FormatFlags = flags;
        WriteCalibrationInformationBase(out, original);

        IHeapBinary in(out);
        in.FormatFlags = flags;
        const auto read = ReadCalibrationInformation(in);
        // Reaching the end shows that reading consumed exactly what was written, with no field
        // skipped or left over.
        EXPECT_TRUE(in.doIsEOF()) << flags;
        EXPECT_EQ(in.FormatFlags, flags | BinaryBase::OptionalTagged);

        const auto common = std::dynamic_pointer_cast<ICalibrationInformationCommon>(read);
        // The reader returns a pointer to the general type, so the cast shows that the object was
        // created as the common kind.
        ASSERT_TRUE(common) << "read as the common kind";
        ExpectSameStoredItems(*original, *common);
        EXPECT_FALSE(common->HasCalibrationTransformator());
        EXPECT_FALSE(common->HasAttachedObject());
    }
}

TEST(CalibrationInformationTest, BaseKindReadsBackAsBaseKind) {
    CalibrationInformationBaseImpl base;
    base.SetTextItem8("x");
    base.SetRealItem2(2.0);
    OHeapBinary out;
    base.Serialize(out);
    ByteBuilder start;
    start.U32(kBaseMagic).U16(1).U16(0);
    // Ensures that the eight bytes compared next exist: four of magic and two each for the major
    // and minor version.
    ASSERT_GE(out.GetSize(), start.Size());
    EXPECT_EQ(ToHex(out.GetBytes().data(), 8), ToHex(start.Get()));

    IHeapBinary in(out);
    const auto read = ReadCalibrationInformation(in);
    EXPECT_TRUE(in.doIsEOF());
    // The leading magic chooses the class: a record starting with the base magic must not come
    // back as the common kind, which would claim arrays that were never stored.
    EXPECT_FALSE(std::dynamic_pointer_cast<ICalibrationInformationCommon>(read));
    EXPECT_EQ(read->GetTextItem8(), "x");
    EXPECT_EQ(read->GetRealItem2(), 2.0);
}

TEST(CalibrationInformationTest, MapRoundTripsInKeyOrderUnderBothSizeWidths) {
    for (const int32_t flags : {BinaryBase::StorageAlignment32, BinaryBase::StorageAlignment64}) {
        CalibrationInformationMap map;
        const SpectrumTypeKey general(254, 254, 254, 0);
        const SpectrumTypeKey specific(0, 1, 2, 3);
        // The general key is inserted first but must be written second, so the order in the stream
        // comes from the ordering of the keys, not from the insertion.
        map[general] = CreateCalibrationInformationCommon();
        map[specific] = MakeFilled();
        OHeapBinary out;
        out.FormatFlags = flags;
        WriteCalibrationInformationMap(out, map);

        // The map tag, the count, then the more specific key first.
        ByteBuilder head;
        head.U32(kMap);
        // The entry count follows the chosen width: the 2 takes eight bytes under
        // StorageAlignment64 and four otherwise.
        if (flags == BinaryBase::StorageAlignment64) {
            head.U64(2);
        } else {
            head.U32(2);
        }
        KeyForm(head, specific);
        ASSERT_GE(out.GetSize(), head.Size());
        EXPECT_EQ(ToHex(out.GetBytes().data(), head.Size()), ToHex(head.Get()));

        IHeapBinary in(out);
        in.FormatFlags = flags;
        const CalibrationInformationMap read = ReadCalibrationInformationMap(in);
        EXPECT_TRUE(in.doIsEOF());
        ASSERT_EQ(read.size(), 2u);
        const auto filled = std::dynamic_pointer_cast<ICalibrationInformationCommon>(read.at(specific));
        ASSERT_TRUE(filled);
        ExpectSameStoredItems(*MakeFilled(), *filled);
        // This information was stored with no key items set, and its key must read as 254, 254,
        // 254, 0, equal to the key it is filed under.
        EXPECT_EQ(read.at(general)->GetSpectrumTypeKey(), general);
    }
}

TEST(CalibrationInformationTest, MapWithRepeatedKeyFails) {
    ByteBuilder b;
    // The count of 2 is right and both entries are complete, so the repeated key is the one thing
    // to object to. Reading must fail rather than let one entry replace the other.
    b.U32(kMap).U32(2);
    KeyForm(b, SpectrumTypeKey(0, 1, 2, 3));
    FreshCommonForm(b);
    KeyForm(b, SpectrumTypeKey(0, 1, 2, 3));
    FreshCommonForm(b);
    const auto bytes = b.Take();
    IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(RuntimeErrorOf([&] { ReadCalibrationInformationMap(in); }),
              "Could not read calibration information - entry double");
}

TEST(CalibrationInformationTest, ForeignLeadingMagicFails) {
    // The key magic is a valid tag of the format but not one of an information record. The 64
    // bytes after it keep a short stream from being the cause of the failure.
    const auto bytes = ByteBuilder().U32(kKeyMagic).U16(1).U16(0).Fill(64).Take();
    IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(RuntimeErrorOf([&] { ReadCalibrationInformation(in); }),
              "Unsupported calibration information type for deserializati");
}

TEST(CalibrationInformationTest, WritingWithoutOurImplementationFails) {
    OHeapBinary out;
    EXPECT_EQ(RuntimeErrorOf([&] { WriteCalibrationInformationBase(out, nullptr); }),
              "Unsupported implementation");
    // The size of 0 shows that the check comes before the first byte is written, so a refused call
    // leaves no partial record in the stream.
    EXPECT_EQ(out.GetSize(), 0u);
}

TEST(CalibrationInformationTest, DamagedRecordsFailWithTheStreamErrors) {
    // Returns the code of the stream error, or -1 if the whole map could be read. Exceptions of
    // another type are not caught, so they fail the test instead of passing for a code.
    const auto gvlCode = [](const std::vector<uint8_t>& bytes) -> long {
        IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        try {
            ReadCalibrationInformationMap(in);
        } catch (const CGvlSuppException& e) {
            return e.Code();
        }
        return -1;
    };
    // An entry count far beyond the bytes left fails before anything is read or allocated.
    EXPECT_EQ(gvlCode(ByteBuilder().U32(kMap).U32(0x7FFFFFFF).Fill(40).Take()), 21);
    // A wrong map tag.
    EXPECT_EQ(gvlCode(ByteBuilder().U32(0xBFA00001).U32(0).Take()), 25);

    ByteBuilder version;
    version.U32(kMap).U32(1);
    KeyForm(version, SpectrumTypeKey());
    FreshCommonForm(version);
    auto badVersion = version.Take();
    // The offset is 8 bytes of map tag and count, 24 of the key form, then 4 of magic and 2 of
    // major version, which makes 38.
    badVersion[8 + 24 + 6] = 1;  // the common form's minor version: 1.1
    EXPECT_EQ(gvlCode(badVersion), 32);

    // An array count beyond the bytes left.
    ByteBuilder arrays;
    arrays.U32(kMap).U32(1);
    KeyForm(arrays, SpectrumTypeKey());
    arrays.U32(kCommonMagic).U16(1).U16(0);
    FreshBaseForm(arrays);
    // The first array claims 0x10000000 doubles, which would take 2 GiB, while the stream holds a
    // single one.
    arrays.U32(kOptional).U8(1).U32(0xBFA00001).U32(0x10000000).F64(1.0);
    EXPECT_EQ(gvlCode(arrays.Take()), 21);

    // A truncated record.
    ByteBuilder truncated;
    truncated.U32(kMap).U32(1);
    KeyForm(truncated, SpectrumTypeKey());
    FreshCommonForm(truncated);
    auto cut = truncated.Take();
    // The byte removed is the 0 of the seventh absent array, so the reader runs out of data at the
    // very last field of an otherwise valid record.
    cut.pop_back();
    EXPECT_EQ(gvlCode(cut), 21);
}

TEST(CalibrationInformationTest, DeserializeReplacesStoredItemsAndKeepsPointers) {
    OHeapBinary out;
    WriteCalibrationInformationBase(out, MakeFilled());
    CalibrationInformationCommonImpl target;
    // Set beforehand because the filled record has no such array: reading must clear the item, not
    // merely overwrite those that are present.
    target.SetRealArray2({9.0});
    const auto transformator = std::make_shared<StubTransformator>();
    target.SetCalibrationTransformator(transformator);
    IHeapBinary in(out);
    target.Deserialize(in);
    EXPECT_FALSE(target.HasRealArray2()) << "absent in the stream, so unset";
    // The empty text in the middle must keep its place, so that the number of entries stays at
    // three.
    EXPECT_EQ(target.GetTextArray(), (std::vector<std::string>{"a", "", "bc"}));
    // The record was written from an object with a transformator of its own. The target must keep
    // the one it had, since the stream has nothing to replace it with.
    EXPECT_EQ(target.GetCalibrationTransformator(), transformator);
}
