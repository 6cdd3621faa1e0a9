/*
 * Pins the stored bytes, lookups and failure behaviour of the int32, double and vector-of-double
 * parameter collections, along with the fixed initialization tables and the peak attribute
 * lookups. Layout tests spell out the expected bytes by hand, so a mistake shared by writer and
 * reader cannot cancel itself out. Store and ReadInto carry collections to bytes and back. Most
 * failure tests drive Deserialize directly, because they must look at the stream and the old pairs
 * afterwards.
 */
#include "omra/src/omrageneric/parameter_value_collection.h"

#include <gtest/gtest.h>

#include <boost/numeric/conversion/converter_policies.hpp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrageneric/parameter_descriptors.h"
#include "tests/support/byte_builder.h"
#include "tests/support/unsized_stream.h"

using namespace QORV::OMRA;
using lumivane::test::ByteBuilder;
using lumivane::test::ToHex;
using lumivane::test::UnsizedStream;
using QORV::GVL::GENERIC::BinaryBase;
using QORV::GVL::GENERIC::CGuid;
using QORV::GVL::GENERIC::CGvlSuppException;
using QORV::GVL::GENERIC::CMagicNumber;
using QORV::GVL::GENERIC::IBinaryBase;
using QORV::GVL::GENERIC::IHeapBinary;
using QORV::GVL::GENERIC::OHeapBinary;

namespace {

constexpr uint32_t kArray = 0xBFA00001;
// A store opens with the hash of its family name, so these strings must match the ones the
// collections use, letter for letter.
constexpr uint32_t kInt32Magic = CMagicNumber::ComputeHash("ParameterValueCollectionExInt32");
constexpr uint32_t kReal64Magic = CMagicNumber::ComputeHash("ParameterValueCollectionExReal64");
constexpr uint32_t kVecReal64Magic = CMagicNumber::ComputeHash("ParameterValueCollectionExVecReal64");
constexpr int32_t kTagged = BinaryBase::StorageAlignment32 | BinaryBase::TupleTagged;

using IntCollection = ParameterValueCollectionEx<int32_t>;
using DoubleCollection = ParameterValueCollectionEx<double>;
using VectorCollection = ParameterValueCollectionEx<std::vector<double>>;

// The flags set the width of the counts, so bytes written here must be read back with the same
// flags.
template <class Collection>
std::vector<uint8_t> Store(const Collection& collection, int32_t flags = BinaryBase::StorageAlignment32) {
    OHeapBinary out;
    out.FormatFlags = flags;
    collection.Serialize(out);
    EXPECT_EQ(flags, out.FormatFlags) << "flags restored after writing";
    return out.GetBytes();
}

// Suits only input that is consumed to its last byte. A version 0 store, where reading stops after
// the header, would fail the end-of-stream check.
template <class Collection>
void ReadInto(Collection& collection, const std::vector<uint8_t>& bytes,
              int32_t flags = BinaryBase::StorageAlignment32) {
    IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.FormatFlags = flags;
    collection.Deserialize(in);
    EXPECT_TRUE(in.doIsEOF());
    EXPECT_EQ(flags, in.FormatFlags) << "flags restored after reading";
}

// Exceptions of other types pass through and fail the calling test. If nothing is thrown, the
// failure is recorded here and -1 comes back, which matches none of the expected codes.
long GvlCodeOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const CGvlSuppException& e) {
        return e.Code();
    }
    ADD_FAILURE() << "no GVL exception";
    return -1;
}

TEST(ParameterValueCollection, TypeGuidsNameTheThreeClasses) {
    EXPECT_EQ("2A1B7298-02B6-4384-BC47-912342E9A59E", IntCollection::GetTypeGuidString());
    EXPECT_EQ("F5CA6623-AB07-4F35-9C53-0461C9140534", DoubleCollection::GetTypeGuidString());
    EXPECT_EQ("EC8600F5-471D-4233-A9D7-38EE94935E86", VectorCollection::GetTypeGuidString());
    EXPECT_EQ(CGuid("2A1B7298-02B6-4384-BC47-912342E9A59E"), IntCollection().GetTypeGuid());
    const VectorCollection vectors;
    const ISerializableData& data = vectors;
    EXPECT_EQ(CGuid("EC8600F5-471D-4233-A9D7-38EE94935E86"), data.GetTypeGuid());
}

TEST(ParameterValueCollection, FamilyMagicNamesAreRegisteredAtLoad) {
    for (const char* name : {"ParameterValueCollectionExInt32", "ParameterValueCollectionExReal64",
                             "ParameterValueCollectionExString", "ParameterValueCollectionExVecInt32",
                             "ParameterValueCollectionExVecReal64", "ParameterValueCollectionExVecString"}) {
        EXPECT_EQ(name, CMagicNumber::NameOf(CMagicNumber::ComputeHash(name)));
    }
}

TEST(ParameterValueCollection, EmptyIntCollectionIsSixteenBytes) {
    // Hash, two 16-bit version numbers, array tag and count add up to 4 + 2 + 2 + 4 + 4 = 16
    // bytes. With 64-bit counts just the last field grows, giving 20.
    const auto expected = ByteBuilder().U32(kInt32Magic).U16(1).U16(0).U32(kArray).U32(0).Take();
    EXPECT_EQ(ToHex(expected), ToHex(Store(IntCollection())));
    // 8-byte counts under StorageAlignment64.
    const auto wide = ByteBuilder().U32(kInt32Magic).U16(1).U16(0).U32(kArray).U64(0).Take();
    EXPECT_EQ(ToHex(wide), ToHex(Store(IntCollection(), BinaryBase::StorageAlignment64)));
}

TEST(ParameterValueCollection, PairsAreWrittenUntaggedInOrder) {
    // Both stores ask for tuple tags, yet the bytes go straight from the count to the first
    // identifier. Two int pairs take 16 + 2 * 8 = 32 bytes; the double pair takes 16 + 4 + 8 = 28,
    // with no padding before the double.
    IntCollection ints;
    ints.push_back({7, -1});
    ints.push_back({3, 255});
    EXPECT_EQ(ToHex(ByteBuilder()
                        .U32(kInt32Magic)
                        .U16(1)
                        .U16(0)
                        .U32(kArray)
                        .U32(2)
                        .I32(7)
                        .I32(-1)
                        .I32(3)
                        .I32(255)
                        .Take()),
              ToHex(Store(ints, kTagged)));

    DoubleCollection doubles;
    doubles.push_back({1, 0.5});
    EXPECT_EQ(ToHex(ByteBuilder().U32(kReal64Magic).U16(1).U16(0).U32(kArray).U32(1).I32(1).F64(0.5).Take()),
              ToHex(Store(doubles, kTagged)));
}

TEST(ParameterValueCollection, VectorCollectionRoundTripsInBothCountWidths) {
    // Identifier 4 appears twice and 9 holds an empty vector, so merging duplicates or dropping
    // empty entries would fail. The entries take 36, 12 and 20 bytes after the 16-byte header.
    VectorCollection vectors;
    vectors.push_back({4, {1.5, -2.25, 1e300}});
    vectors.push_back({9, {}});
    vectors.push_back({4, {0.125}});

    // clang-format off
    const auto expected = ByteBuilder()
                              .U32(kVecReal64Magic).U16(1).U16(0).U32(kArray).U32(3)
                              .I32(4).U32(kArray).U32(3).F64(1.5).F64(-2.25).F64(1e300)
                              .I32(9).U32(kArray).U32(0)
                              .I32(4).U32(kArray).U32(1).F64(0.125)
                              .Take();
    // clang-format on
    const auto bytes = Store(vectors);
    EXPECT_EQ(ToHex(expected), ToHex(bytes));

    for (int32_t flags :
         {int32_t{BinaryBase::StorageAlignment32}, int32_t{BinaryBase::StorageAlignment64}, kTagged}) {
        SCOPED_TRACE(flags);
        VectorCollection back;
        // A pair already in the target shows that reading replaces the contents; appending would
        // leave four pairs instead of three.
        back.push_back({1, {1.0}});
        ReadInto(back, Store(vectors, flags), flags);
        EXPECT_EQ(static_cast<const VectorCollection::PairVector&>(vectors),
                  static_cast<const VectorCollection::PairVector&>(back));
    }
}

TEST(ParameterValueCollection, FindGivesTheFirstOfDuplicateIdentifiers) {
    DoubleCollection doubles;
    doubles.push_back({5, 1.0});
    doubles.push_back({6, 2.0});
    doubles.push_back({5, 3.0});
    DoubleCollection back;
    ReadInto(back, Store(doubles));
    ASSERT_EQ(3u, back.size());

    // A miss must leave the output alone, so it is preset to a value no pair holds. Callers can
    // rely on this to supply a default.
    double value = -1.0;
    EXPECT_TRUE(back.Find(5, value));
    EXPECT_EQ(1.0, value);
    EXPECT_TRUE(Find(back, 6, value));
    EXPECT_EQ(2.0, value);
    value = -1.0;
    EXPECT_FALSE(back.Find(8, value));
    EXPECT_EQ(-1.0, value);

    VectorCollection vectors;
    vectors.push_back({2, {1.0, 2.0}});
    // The old 9.0 has to stay after a miss and vanish after a hit: the found vector replaces the
    // contents.
    std::vector<double> found{9.0};
    EXPECT_FALSE(Find(vectors, 3, found));
    EXPECT_EQ(std::vector<double>{9.0}, found);
    EXPECT_TRUE(vectors.Find(2, found));
    EXPECT_EQ((std::vector<double>{1.0, 2.0}), found);
}

TEST(ParameterValueCollection, VersionBelowOneLeavesTheCollectionAndReadsOnlyTheHeader) {
    IntCollection ints;
    ints.push_back({1, 11});
    // The first version number, 0, ends the read at byte 8, after 4 bytes of hash and 2 + 2 of
    // version. Tag, count and pair {2, 22} stay unread and the old pair remains. No exception is
    // raised, so a normal return does not prove that data was loaded.
    const auto bytes = ByteBuilder().U32(kInt32Magic).U16(0).U16(9).U32(kArray).U32(1).I32(2).I32(22).Take();
    IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.FormatFlags = kTagged;
    ints.Deserialize(in);
    EXPECT_EQ(8u, in.doGetReadPos());
    EXPECT_EQ(kTagged, in.FormatFlags);
    EXPECT_EQ((IntCollection::PairVector{{1, 11}}), static_cast<const IntCollection::PairVector&>(ints));
}

TEST(ParameterValueCollection, NewerVersionIsReadInTheCurrentLayout) {
    IntCollection ints;
    ints.push_back({1, 11});
    // Version 1.1 is read just like 1.0, and the end-of-stream check in ReadInto shows that no
    // extra fields are expected for the higher second number.
    ReadInto(
        ints,
        ByteBuilder().U32(kInt32Magic).U16(1).U16(1).U32(kArray).U32(2).I32(2).I32(22).I32(3).I32(33).Take());
    EXPECT_EQ((IntCollection::PairVector{{2, 22}, {3, 33}}),
              static_cast<const IntCollection::PairVector&>(ints));
}

TEST(ParameterValueCollection, DamagedStoresFailAndKeepTheOldPairsAndFlags) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t flags;
        long gvlCode;  // 0: a numeric overflow is expected instead
    };
    // Code 25 goes with a wrong hash or tag, code 21 with running out of bytes. The truncated pair
    // fails after one complete pair, since a count of 2 needs four numbers and three are there. In
    // the last case the count is 2^32 + 1 = 4294967297, too large for 32 bits; keeping just its
    // low word would read one pair without complaint.
    const std::vector<Case> cases = {
        {"other type's magic", ByteBuilder().U32(kReal64Magic).U16(1).U16(0).U32(kArray).U32(0).Take(),
         kTagged, 25},
        {"wrong array tag", ByteBuilder().U32(kInt32Magic).U16(1).U16(0).U32(0xBFA00004).U32(0).Take(),
         kTagged, 25},
        {"truncated pair",
         ByteBuilder().U32(kInt32Magic).U16(1).U16(0).U32(kArray).U32(2).I32(1).I32(2).I32(3).Take(), kTagged,
         21},
        {"count beyond the bytes",
         ByteBuilder().U32(kInt32Magic).U16(1).U16(0).U32(kArray).U32(0x7FFFFFFF).I32(1).I32(2).Take(),
         kTagged, 21},
        {"truncated header", ByteBuilder().U32(kInt32Magic).U16(1).Take(), kTagged, 21},
        {"64-bit count with a high word",
         ByteBuilder().U32(kInt32Magic).U16(1).U16(0).U32(kArray).U32(1).U32(1).I32(1).I32(2).Take(),
         BinaryBase::StorageAlignment64 | BinaryBase::TupleTagged, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntCollection ints;
        // The old pair is the witness: a reader that cleared or filled the collection while still
        // reading would lose it when the exception strikes.
        ints.push_back({1, 11});
        IHeapBinary in(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        in.FormatFlags = c.flags;
        if (c.gvlCode != 0) {
            EXPECT_EQ(c.gvlCode, GvlCodeOf([&] { ints.Deserialize(in); }));
        } else {
            EXPECT_THROW(ints.Deserialize(in), boost::numeric::positive_overflow);
        }
        EXPECT_EQ(c.flags, in.FormatFlags);
        EXPECT_EQ((IntCollection::PairVector{{1, 11}}), static_cast<const IntCollection::PairVector&>(ints));
    }
}

// A damaged count on a stream that cannot tell how many bytes remain must not reserve room for
// all the entries it announces.
TEST(ParameterValueCollection, HugeCountOnAnUnsizedStreamFailsAtTheMissingBytes) {
    // The outer and the nested count both claim 0x7FFFFFFF entries, but a single double follows.
    // Reserving for the nested vector alone would ask for 2147483647 * 8 bytes, about 16 GiB;
    // instead the read has to fail at the second double.
    VectorCollection vectors;
    UnsizedStream in(ByteBuilder()
                         .U32(kVecReal64Magic)
                         .U16(1)
                         .U16(0)
                         .U32(kArray)
                         .U32(0x7FFFFFFF)
                         .I32(1)
                         .U32(kArray)
                         .U32(0x7FFFFFFF)
                         .F64(1.0)
                         .Take());
    EXPECT_EQ(21, GvlCodeOf([&] { vectors.Deserialize(in); }));
    EXPECT_TRUE(vectors.empty());
}

TEST(InitializationValues, TablesGiveTheirFixedEntries) {
    const std::vector<int32_t> ints{0, 0, 0, 0, 255, 255, 255, -1};
    for (uint32_t i = 0; i < ints.size(); ++i) {
        EXPECT_EQ(ints[i], GetInt32InitializationValue(i)) << i;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(-1.0f, GetReal32InitializationValue(i));
    }
    EXPECT_EQ(std::make_pair(-1.0f, -1.0f), GetReal32PairInitializationValue(0));
    EXPECT_TRUE(GetVectorInitializationValue(0).empty());
    // Handed out by reference to one fixed entry.
    EXPECT_EQ(&GetInt32InitializationValue(7), &GetInt32InitializationValue(7));
}

TEST(InitializationValues, IndexOutsideATableRaisesCode32WithIndexAndSize) {
    struct Case {
        std::function<void()> lookup;
        std::string message;
    };
    // Indexes are expected as signed numbers, so 0xFFFFFFFF appears as -1. Index 8, 4 and 1 each
    // equal the size of their table, which catches a bound check that is off by one.
    const std::string prefix = "invalid index for initialization value: ";
    const std::vector<Case> cases = {
        {[] { GetInt32InitializationValue(8); }, prefix + "8 , maximum number of entries : 8"},
        {[] { GetInt32InitializationValue(0xFFFFFFFFu); }, prefix + "-1 , maximum number of entries : 8"},
        {[] { GetReal32InitializationValue(4); }, prefix + "4 , maximum number of entries : 4"},
        {[] { GetReal32PairInitializationValue(1); }, prefix + "1 , maximum number of entries : 1"},
        {[] { GetReal32PairInitializationValue(-1); }, prefix + "-1 , maximum number of entries : 1"},
        {[] { GetVectorInitializationValue(2); }, prefix + "2 , maximum number of entries : 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.lookup();
            ADD_FAILURE() << "no exception";
        } catch (const COMRAInvalidIndexException& e) {
            EXPECT_EQ(32, e.GetErrorCode());
            EXPECT_EQ(c.message, e.GetMessage());
            // The same file and line are expected whichever table was asked, so they count as
            // fixed output and must not shift when the lookup code is edited.
            EXPECT_EQ("omradef/parameterdescriptors", e.GetSourceFile());
            EXPECT_EQ(24, e.GetSourceLine());
        }
    }
}

TEST(PeakAttributes, NamesInByteOrderAndZeroForAnAbsentName) {
    std::vector<std::string> names{"stale"};
    GetAttributeNames(PeakAttributes{}, names);
    EXPECT_TRUE(names.empty());

    // Byte order puts capitals first: Z is 0x5A and a is 0x61, so Zeta comes before area.
    const PeakAttributes peak{{"mass", 1234.5}, {"Zeta", 1.0}, {"area", 7.0}};
    GetAttributeNames(peak, names);
    EXPECT_EQ((std::vector<std::string>{"Zeta", "area", "mass"}), names);
    EXPECT_EQ(1234.5, GetAttributeValue(peak, "mass"));
    EXPECT_EQ(0.0, GetAttributeValue(peak, "s2n"));
}

}  // namespace
