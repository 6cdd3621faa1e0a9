/*
 * Pins the stored bytes of the EnhancedMSMS node, tree and flat records and the way older forms of
 * them are read. Images are built by hand with a byte builder or come from serialising sample
 * records, and then pass through Deserialize on heap streams. The stream's FormatFlags are shared
 * state that governs size width and pair tags: reading has to put them back, also after a failure,
 * whereas writing the tree leaves the untagged setting behind. The failure tests check the error
 * code and, where the target was filled beforehand, that it kept its content.
 */
#include "omra/src/omrageneric/enhanced_msms_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/support/byte_builder.h"
#include "tests/support/omra_records.h"
#include "tests/support/record_streams.h"

using namespace QORV::OMRA;
using lumivane::test::ByteBuilder;
using lumivane::test::MakeMsmsNode;
using lumivane::test::MakeMsmsTree;
using lumivane::test::ToHex;
using QORV::GVL::GENERIC::BinaryBase;
using QORV::GVL::GENERIC::CGuid;
using QORV::GVL::GENERIC::CGvlSuppException;
namespace GvlError = QORV::GVL::GENERIC::GvlError;
using QORV::GVL::GENERIC::CMagicNumber;
using QORV::GVL::GENERIC::IHeapBinary;
using QORV::GVL::GENERIC::OHeapBinary;

namespace {

// Mark written ahead of the count of an array in these images, for outer and inner arrays alike.
constexpr uint32_t kArray = 0xBFA00001;
constexpr uint32_t kNodeMagic = CMagicNumber::ComputeHash("EnhancedMSMSDataNode");
// The tree hashes a shorter text than its class name. The text determines the stored magic, so
// changing it would make existing data unreadable.
constexpr uint32_t kTreeMagic = CMagicNumber::ComputeHash("EnhancedMSMS");
constexpr uint32_t kFlatMagic = CMagicNumber::ComputeHash("EnhancedMSMSDataEx");

// A node in its stored form; `doubles` gives the first form, whose arrays hold doubles.
ByteBuilder& AppendNode(ByteBuilder& b, uint16_t minor, bool doubles, int32_t value,
                        const std::vector<double>& array) {
    // The minor version and the element width are independent arguments, so the caller has to pair
    // minor 0 with doubles and minor 1 with floats; otherwise the reader takes the wrong number of
    // bytes per element.
    b.U32(kNodeMagic).U16(1).U16(minor);
    for (int group = 0; group < 3; ++group) {
        // A value of 10 gives groups 10, 11 and 12. The first group alone carries elements; the
        // other two announce a count of 0 and write nothing more.
        b.I32(value + group).U32(kArray).U32(group == 0 ? static_cast<uint32_t>(array.size()) : 0);
        if (group != 0) continue;
        for (double v : array) {
            if (doubles) {
                b.F64(v);
            } else {
                b.F32(static_cast<float>(v));
            }
        }
    }
    return b;
}

// Reads one record and requires that it used up the whole image, which exposes a wrong count or
// element width even where the fields happen to agree. When Deserialize throws, the checks after
// it are skipped and the exception reaches the caller, as the GvlCodeOf tests need.
template <class Record>
Record ReadBack(const std::vector<uint8_t>& bytes, int32_t flags = BinaryBase::StorageAlignment32) {
    IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.FormatFlags = flags;
    Record record;
    record.Deserialize(in);
    EXPECT_TRUE(in.doIsEOF());
    EXPECT_EQ(in.FormatFlags, flags) << "flags restored";
    return record;
}

// Runs the body and hands back the code of the GVL exception it raises. Another exception type
// passes through and fails the test. ADD_FAILURE is used because FAIL returns without a value and
// does not compile in a function that returns one.
long GvlCodeOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const CGvlSuppException& e) {
        return e.Code();
    }
    ADD_FAILURE() << "no GVL exception";
    return -1;
}

}  // namespace

TEST(EnhancedMSMSDataTest, TypeGuidsComeFromTheirTexts) {
    EXPECT_EQ(EnhancedMSMSData().GetTypeGuid(), CGuid("BF94F629-5E79-482A-B9A4-0EE3D67D71AC"));
    EXPECT_EQ(EnhancedMSMSDataEx().GetTypeGuid(), CGuid("7F5B1FE6-8386-46A9-AF97-EB79CA9CC248"));
    EXPECT_EQ(EnhancedMSMSData::GetTypeGuidString(), "BF94F629-5E79-482A-B9A4-0EE3D67D71AC");
    EXPECT_EQ(EnhancedMSMSDataEx::GetTypeGuidString(), "7F5B1FE6-8386-46A9-AF97-EB79CA9CC248");
}

TEST(EnhancedMSMSDataTest, NodeWritesVersion11FloatsAndReadsBack) {
    OHeapBinary out;
    // The sample node for 10 holds 10, 11 and 12 with arrays of two, zero and one element. Its
    // floats are exact in binary, so rounding cannot disturb the byte comparison.
    MakeMsmsNode(10).Serialize(out);
    // clang-format off
    const auto expected = ByteBuilder()
                              .U32(kNodeMagic).U16(1).U16(1)
                              .I32(10).U32(kArray).U32(2).F32(1.5f).F32(2.5f)
                              .I32(11).U32(kArray).U32(0)
                              .I32(12).U32(kArray).U32(1).F32(-0.25f)
                              .Take();
    // clang-format on
    EXPECT_EQ(ToHex(out.GetBytes()), ToHex(expected));
    EXPECT_EQ(ReadBack<EnhancedMSMSDataNode>(out.GetBytes()), MakeMsmsNode(10));
}

TEST(EnhancedMSMSDataTest, LegacyNodeVersion10DoublesBecomeFloats) {
    ByteBuilder b;
    // Minor 0 together with eight-byte elements is the older form; the reader has to choose the
    // element width by the version it has just read.
    const auto bytes = AppendNode(b, 0, true, 4, {0.1, 1e300, -2.0}).Take();
    const EnhancedMSMSDataNode node = ReadBack<EnhancedMSMSDataNode>(bytes);
    EXPECT_EQ(node.value1, 4);
    EXPECT_EQ(node.value2, 5);
    EXPECT_EQ(node.value3, 6);
    ASSERT_EQ(node.array1.size(), 3u);
    EXPECT_EQ(node.array1[0], 0.1f);
    // 1e300 lies far above the largest float, about 3.4e38. The reader does not refuse it but
    // narrows it, so the expectation uses the same cast.
    EXPECT_EQ(node.array1[1], static_cast<float>(1e300));
    EXPECT_EQ(node.array1[2], -2.0f);
    EXPECT_TRUE(node.array2.empty());
}

TEST(EnhancedMSMSDataTest, NodeOfUnknownVersionRaisesVersionException304) {
    // Minor 2 is the first number after the newest known one, and 7 lies further off; neither may
    // be read as if it were 1.1.
    for (const uint16_t minor : {uint16_t{2}, uint16_t{7}}) {
        ByteBuilder b;
        const auto bytes = AppendNode(b, minor, false, 1, {}).Take();
        IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Filled beforehand with values that differ from the image, so that a partly applied read
        // would show in the comparison at the end.
        EnhancedMSMSDataNode node = MakeMsmsNode(3);
        try {
            node.Deserialize(in);
            FAIL() << "no exception";
        } catch (const COMRAVersionException& e) {
            EXPECT_EQ(e.GetErrorCode(), OmraError::UnsupportedVersion);
            EXPECT_EQ(e.GetMessage(), "EnhancedMSMSDataNode::Deserialize");
            // The exception carries the major and minor numbers that were found in the stream.
            EXPECT_EQ(e.GetFirstVersion(), 1);
            EXPECT_EQ(e.GetSecondVersion(), minor);
        }
        EXPECT_EQ(node, MakeMsmsNode(3)) << "node unchanged";
    }
}

TEST(EnhancedMSMSDataTest, TreeWritesWithoutPairTagsWhateverTheStreamSays) {
    EnhancedMSMSData data;
    data.SetValue(2);
    data.SetPairList({{5, 6}});
    OHeapBinary out;
    // Asks for tagged pairs on purpose. The writer overrides this: the pair 5, 6 appears as two
    // bare integers, and the stream is left set to untagged. The four -1 values in the expected
    // bytes are the two pairs that were not set.
    out.FormatFlags = BinaryBase::StorageAlignment32 | BinaryBase::TupleTagged;
    data.Serialize(out);
    EXPECT_EQ(out.FormatFlags, BinaryBase::StorageAlignment32 | BinaryBase::TupleUntagged);
    // clang-format off
    const auto expected = ByteBuilder()
                              .U32(kTreeMagic).U16(1).U16(1)
                              .I32(2).I32(-1).I32(-1).I32(-1).I32(-1)
                              .U32(kArray).U32(0)
                              .U32(kArray).U32(1).I32(5).I32(6)
                              .Take();
    // clang-format on
    EXPECT_EQ(ToHex(out.GetBytes()), ToHex(expected));
}

TEST(EnhancedMSMSDataTest, TreeRoundTripsUnderBothSizeWidthsAndRestoresFlags) {
    for (const int32_t flags :
         std::initializer_list<int32_t>{BinaryBase::StorageAlignment32, BinaryBase::StorageAlignment64,
                                        BinaryBase::StorageAlignment32 | BinaryBase::TupleTagged}) {
        OHeapBinary out;
        out.FormatFlags = flags;
        MakeMsmsTree().Serialize(out);
        // The reader gets the flags the writer was given, because the width of the sizes depends
        // on them. In the third case they ask for tags that the written bytes do not have, so the
        // reader must switch to untagged itself and then restore the caller's setting.
        const EnhancedMSMSData read = ReadBack<EnhancedMSMSData>(out.GetBytes(), flags);
        EXPECT_EQ(read.GetValue(), 7);
        EXPECT_EQ(read.GetFirstPair(), EnhancedMSMSPair(1, 2));
        EXPECT_EQ(read.GetSecondPair(), EnhancedMSMSPair(3, 4));
        EXPECT_EQ(read.GetNodes(), MakeMsmsTree().GetNodes());
        EXPECT_EQ(read.GetPairList(), MakeMsmsTree().GetPairList());
    }
}

TEST(EnhancedMSMSDataTest, BareNodeArrayReadsAsRecordWithDefaultScalars) {
    ByteBuilder b;
    // The image starts with the array mark where the tree magic would stand, and the reader has to
    // tell the two forms apart by that first word.
    b.U32(kArray).U32(2);
    AppendNode(b, 1, false, 10, {1.5});
    // This node uses the older double form while the one before it uses floats, so the version has
    // to be evaluated per node and not once for the whole array.
    AppendNode(b, 0, true, 20, {2.5});
    const EnhancedMSMSData read = ReadBack<EnhancedMSMSData>(b.Take());
    // The bare form stores no scalars or pairs, so these keep the -1 of a new record.
    EXPECT_EQ(read.GetValue(), -1);
    EXPECT_EQ(read.GetFirstPair(), EnhancedMSMSPair(-1, -1));
    EXPECT_EQ(read.GetSecondPair(), EnhancedMSMSPair(-1, -1));
    EXPECT_TRUE(read.GetPairList().empty());
    ASSERT_EQ(read.GetNodes().size(), 2u);
    EXPECT_EQ(read.GetNodes()[0].value1, 10);
    EXPECT_EQ(read.GetNodes()[1].value1, 20);
    EXPECT_EQ(read.GetNodes()[1].array1, std::vector<float>{2.5f});
}

TEST(EnhancedMSMSDataTest, TreeRejectsForeignMagicWrongVersionAndTruncation) {
    // The flat record's magic shares the version 1.1 with the tree, so the magic alone has to
    // cause the refusal.
    const auto foreign = ByteBuilder().U32(kFlatMagic).U16(1).U16(1).Take();
    EXPECT_EQ(GvlCodeOf([&] { ReadBack<EnhancedMSMSData>(foreign); }), GvlError::WrongMagicNumber);

    // Version 1.0 is refused for the tree, although nodes and the flat record accept their own
    // 1.0.
    const auto version10 = ByteBuilder().U32(kTreeMagic).U16(1).U16(0).Take();
    EXPECT_EQ(GvlCodeOf([&] { ReadBack<EnhancedMSMSData>(version10); }), GvlError::WrongVersionNumber);

    OHeapBinary out;
    MakeMsmsTree().Serialize(out);
    std::vector<uint8_t> truncated = out.GetBytes();
    // Taking off three bytes cuts into the last four-byte field. The read therefore fails after
    // the fields before it have been taken from the stream, which is when a half-filled record
    // would show.
    truncated.resize(truncated.size() - 3);
    IHeapBinary in(truncated.data(), static_cast<uint32_t>(truncated.size()));
    in.FormatFlags = BinaryBase::StorageAlignment32 | BinaryBase::TupleTagged;
    EnhancedMSMSData data = MakeMsmsTree();
    // Differs from the 7 stored in the image, so overwriting the value before the whole read has
    // succeeded would be noticed.
    data.SetValue(99);
    EXPECT_EQ(GvlCodeOf([&] { data.Deserialize(in); }), GvlError::ReadOutOfBounds);
    EXPECT_EQ(data.GetValue(), 99) << "record unchanged";
    EXPECT_EQ(in.FormatFlags, BinaryBase::StorageAlignment32 | BinaryBase::TupleTagged) << "flags restored";
}

TEST(EnhancedMSMSDataTest, CountsBeyondTheBytesLeftFailBeforeAllocating) {
    // Node count, float count, array-of-arrays count and pair count, each far beyond the stream.
    std::vector<std::vector<uint8_t>> images;
    // Announces 2147483647 nodes with no byte behind the count.
    images.push_back(ByteBuilder().U32(kArray).U32(0x7FFFFFFF).Take());
    {
        ByteBuilder b;
        // 0x7FFFFFF0 floats would take almost 8 GiB, so reserving memory by the count before
        // comparing it with the bytes left would be costly or fail outright.
        b.U32(kNodeMagic).U16(1).U16(1).I32(0).U32(kArray).U32(0x7FFFFFF0);
        images.push_back(b.Take());
    }
    // clang-format off
    images.push_back(ByteBuilder()
                         .U32(kFlatMagic).U16(1).U16(1).I32(0).I32(0).I32(0).I32(0).I32(0)
                         .U32(kArray).U32(0)
                         .U32(kArray).U32(0x40000000)
                         .Take());
    // 0x20000000 pairs of eight bytes make exactly 2^32 bytes. In 32-bit arithmetic that product
    // wraps to 0 and would seem to fit, so the bound has to be worked out in a wider type or by
    // division.
    images.push_back(ByteBuilder()
                         .U32(kTreeMagic).U16(1).U16(1).I32(0).I32(0).I32(0).I32(0).I32(0)
                         .U32(kArray).U32(0)
                         .U32(kArray).U32(0x20000000)
                         .Take());
    // clang-format on
    EXPECT_EQ(GvlCodeOf([&] { ReadBack<EnhancedMSMSData>(images[0]); }), GvlError::ReadOutOfBounds);
    EXPECT_EQ(GvlCodeOf([&] { ReadBack<EnhancedMSMSDataNode>(images[1]); }), GvlError::ReadOutOfBounds);
    // An inner array needs at least its mark and count, eight bytes, so 0x40000000 of them need
    // 2^33 bytes, which also wraps to 0 in 32 bits.
    EXPECT_EQ(GvlCodeOf([&] { ReadBack<EnhancedMSMSDataEx>(images[2]); }), GvlError::ReadOutOfBounds);
    EXPECT_EQ(GvlCodeOf([&] { ReadBack<EnhancedMSMSData>(images[3]); }), GvlError::ReadOutOfBounds);
}

TEST(EnhancedMSMSDataTest, FlatFormSpreadsNodesOverParallelVectors) {
    // Node i of the tree becomes element i of six vectors: the nodes 10, 11, 12 and 20, 21, 22
    // give 10, 20 in the first value vector, 11, 21 in the second and 12, 22 in the third.
    const EnhancedMSMSDataEx flat(MakeMsmsTree());
    EXPECT_EQ(flat.GetValue(), 7);
    EXPECT_EQ(flat.GetFirstPair(), EnhancedMSMSPair(1, 2));
    EXPECT_EQ(flat.GetSecondPair(), EnhancedMSMSPair(3, 4));
    EXPECT_EQ(flat.GetNodeValues1(), (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(flat.GetNodeValues2(), (std::vector<int32_t>{11, 21}));
    EXPECT_EQ(flat.GetNodeValues3(), (std::vector<int32_t>{12, 22}));
    EXPECT_EQ(flat.GetNodeArrays1(), (std::vector<std::vector<float>>{{1.5f, 2.5f}, {1.5f, 2.5f}}));
    // Empty arrays keep their place as empty elements; leaving them out would shift the index that
    // ties the vectors to one node.
    EXPECT_EQ(flat.GetNodeArrays2(), (std::vector<std::vector<float>>{{}, {}}));
    EXPECT_EQ(flat.GetNodeArrays3(), (std::vector<std::vector<float>>{{-0.25f}, {-0.25f}}));
    EXPECT_EQ(flat.GetPairList(), MakeMsmsTree().GetPairList());

    const EnhancedMSMSDataEx fresh;
    EXPECT_EQ(fresh.GetValue(), -1);
    EXPECT_EQ(fresh.GetFirstPair(), EnhancedMSMSPair(-1, -1));
    EXPECT_TRUE(fresh.GetNodeValues1().empty());
}

TEST(EnhancedMSMSDataTest, FlatFormWritesItsLayoutAndRoundTrips) {
    // The vectors get different lengths on purpose: the third values stay empty while the first
    // hold one entry. Serialize writes a separate count for each vector and does not require them
    // to match. In the stored order, values and arrays alternate by group and the pair list comes
    // last.
    EnhancedMSMSDataEx flat;
    flat.SetValue(1);
    flat.SetFirstPair({2, 3});
    flat.SetSecondPair({4, 5});
    flat.SetNodeValues1({6});
    flat.SetNodeArrays1({{0.5f}});
    flat.SetNodeValues2({128});
    flat.SetPairList({{8, 9}});
    OHeapBinary out;
    out.FormatFlags = BinaryBase::StorageAlignment32 | BinaryBase::TupleTagged;
    flat.Serialize(out);
    // clang-format off
    const auto expected = ByteBuilder()
                              .U32(kFlatMagic).U16(1).U16(1)
                              .I32(1).I32(2).I32(3).I32(4).I32(5)
                              .U32(kArray).U32(1).I32(6)
                              .U32(kArray).U32(1).U32(kArray).U32(1).F32(0.5f)
                              .U32(kArray).U32(1).I32(128)
                              .U32(kArray).U32(0)
                              .U32(kArray).U32(0)
                              .U32(kArray).U32(0)
                              .U32(kArray).U32(1).I32(8).I32(9)
                              .Take();
    // clang-format on
    EXPECT_EQ(ToHex(out.GetBytes()), ToHex(expected));

    for (const int32_t flags : std::initializer_list<int32_t>{
             BinaryBase::StorageAlignment32 | BinaryBase::TupleTagged, BinaryBase::StorageAlignment64}) {
        OHeapBinary again;
        again.FormatFlags = flags;
        // Without setters, the content comes from the tree conversion, so two nodes and filled
        // third arrays are covered as well. The flags run through tagged pairs and through the
        // 64-bit size width.
        EnhancedMSMSDataEx(MakeMsmsTree()).Serialize(again);
        const EnhancedMSMSDataEx read = ReadBack<EnhancedMSMSDataEx>(again.GetBytes(), flags);
        const EnhancedMSMSDataEx original(MakeMsmsTree());
        EXPECT_EQ(read.GetValue(), original.GetValue());
        EXPECT_EQ(read.GetSecondPair(), original.GetSecondPair());
        EXPECT_EQ(read.GetNodeValues2(), original.GetNodeValues2());
        EXPECT_EQ(read.GetNodeArrays1(), original.GetNodeArrays1());
        EXPECT_EQ(read.GetNodeArrays3(), original.GetNodeArrays3());
        EXPECT_EQ(read.GetPairList(), original.GetPairList());
    }
}

TEST(EnhancedMSMSDataTest, FlatFormVersionDecidesLayoutAndActivationCodes) {
    // Builds the same body under a chosen version, so a difference between the results can come
    // only from the version. The second value vector holds 5, 6, 7 and 128; the other vectors are
    // empty.
    const auto image = [](uint16_t major, uint16_t minor) {
        // clang-format off
        return ByteBuilder()
            .U32(kFlatMagic).U16(major).U16(minor)
            .I32(1).I32(2).I32(3).I32(4).I32(5)
            .U32(kArray).U32(0)
            .U32(kArray).U32(0)
            .U32(kArray).U32(4).I32(5).I32(6).I32(7).I32(128)
            .U32(kArray).U32(0)
            .U32(kArray).U32(0)
            .U32(kArray).U32(0)
            .U32(kArray).U32(0)
            .Take();
        // clang-format on
    };
    // Version 1.0 has its codes translated while reading: 5 becomes 128 and 6 becomes 256, while 7
    // and 128 stay as they are.
    EXPECT_EQ(ReadBack<EnhancedMSMSDataEx>(image(1, 0)).GetNodeValues2(),
              (std::vector<int32_t>{128, 256, 7, 128}));
    // From 1.1 on the stored codes are taken unchanged; translating them again would corrupt
    // current data.
    EXPECT_EQ(ReadBack<EnhancedMSMSDataEx>(image(1, 1)).GetNodeValues2(),
              (std::vector<int32_t>{5, 6, 7, 128}));

    // Below 1.0 only magic and version are consumed and the record stays as it was.
    const auto old = ByteBuilder().U32(kFlatMagic).U16(0).U16(5).I32(1).Take();
    IHeapBinary in(old.data(), static_cast<uint32_t>(old.size()));
    EnhancedMSMSDataEx flat;
    flat.SetValue(42);
    flat.Deserialize(in);
    EXPECT_EQ(flat.GetValue(), 42);
    // Four bytes of magic and two for each version number make 8. The integer behind them stays
    // unread, and the early return raises nothing.
    EXPECT_EQ(in.doGetReadPos(), 8u);
}

TEST(EnhancedMSMSDataTest, ReadSerializableDataLetsTheRecordReadItself) {
    OHeapBinary out;
    EnhancedMSMSDataEx(MakeMsmsTree()).Serialize(out);
    IHeapBinary in(out);
    EnhancedMSMSDataEx read;
    // Going through the base reference shows that the helper needs no knowledge of the concrete
    // record. It returns the stream it was given, so calls can be chained.
    ISerializableData& record = read;
    EXPECT_EQ(&ReadSerializableData(in, record), &in);
    EXPECT_EQ(read.GetNodeValues1(), (std::vector<int32_t>{10, 20}));
}

// The written records are rows of the record reader table; the bare node array is a form only
// older writers produced.
TEST(EnhancedMSMSDataTest, EveryTruncatedPrefixOfTheBareNodeArrayFails) {
    using lumivane::test::StreamKind;
    ByteBuilder bare;
    bare.U32(kArray).U32(1);
    // One old-form node with two doubles makes an image of 68 bytes: 8 for the array head, 8 for
    // magic and version, 36 for three value, mark and count groups, and 16 for the doubles. The
    // cuts thus fall inside each kind of field.
    AppendNode(bare, 0, true, 5, {1.0, 2.0});
    lumivane::test::ExpectEveryTruncatedPrefixFails(
        bare.Take(), BinaryBase::StorageAlignment32,
        [](QORV::GVL::GENERIC::IBinaryBase& in) { EnhancedMSMSData().Deserialize(in); },
        {StreamKind::Heap, StreamKind::Unsized, StreamKind::File, StreamKind::History});
}
