// The block writers of the KVF container: the write visitor over a file and over a caller's
// device, the size visitor, scan compression, and the external write and size handlers. Expected
// images are built from the block layouts; written blocks are read back by the readers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_analysis_condition.h"
#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_external_handlers.h"
#include "backends/kvf/container/kvf_instrument_info.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_segment_condition.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "backends/kvf/container/kvf_write_visitors.h"
#include "backends/kvf/factory/kvf_object_factory.h"
#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/kvf/kvf_bytes_object.h"
#include "tests/kvf/kvf_spectrum_test_support.h"
#include "tests/support/byte_builder.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using CONTAINER::CFileAccessLOWSTDIO;
using KVF::WRITE::DETAIL::WriteDeviceAdapter;
using lumivane::test::ByteBuilder;
using lumivane::test::BytesObject;
using lumivane::test::MakeLinearTransformator;
using lumivane::test::RecordFiles;
using lumivane::test::Thrown;
using lumivane::test::ToHex;
using lumivane::test::WrittenBytes;
using lumivane::test::ZlibCompressorFolder;
using QORV::GVL::GENERIC::CGuid;

// A device in memory; with `failAt` set, that write (counted from 0) answers false.
class MemoryDevice : public WriteDeviceAdapter {
public:
    // The default of -1 never equals the write counter, which starts at 0, so a device built
    // without an argument accepts each write.
    explicit MemoryDevice(int failAt = -1) : m_failAt(failAt) {}
    bool Write(const void* data, uint32_t n) override {
        // The counter advances before the refusal, so a refused write is counted too, and none of
        // its bytes are kept.
        if (m_writes++ == m_failAt) return false;
        const auto* first = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + n);
        return true;
    }
    int Writes() const { return m_writes; }
    // Holds what was accepted so far, in the order of the writes.
    std::vector<uint8_t> bytes;

private:
    int m_failAt;
    int m_writes = 0;
};

// An arbitrary type identifier for the extension entries. The tests need just a fixed value whose
// bytes they can look for in the written block.
const CGuid kEntryType("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

// The kinds whose size the size visitor predicts.
template <class Object>
constexpr bool kSized =
    !std::is_same_v<Object, CAnalysisConditionImpl> && !std::is_same_v<Object, CInstrumentInfoImpl>;

class BlockWritingTest : public ::testing::Test {
protected:
    // Writes `object` into a file and into a device; both must receive the same bytes, and the
    // size visitor must predict their number.
    template <class Object>
    std::vector<uint8_t> Written(Object& object, std::shared_ptr<ICompressor> compressor = nullptr) {
        // The first of two complete writes of the same object. Because both results are compared,
        // a write must leave the object in a state from which it can be written again with the
        // same outcome, which matters most for scans that are compressed on the way out.
        const auto fromFile = WrittenBytes(m_files, [&](CFileAccessLOWSTDIO& file) {
            CWriteVisitor<CFileAccessLOWSTDIO> writer(file, compressor);
            object.Accept(writer);
        });
        MemoryDevice device;
        // The same writer template is instantiated for a device adapter instead of a file, so both
        // output paths are held to one layout.
        CWriteVisitor<WriteDeviceAdapter> writer(device, compressor);
        object.Accept(writer);
        EXPECT_EQ(ToHex(device.bytes), ToHex(fromFile));
        // Decided at compile time by the object's type: analysis conditions and instrument
        // information are left out of the size prediction.
        if constexpr (kSized<Object>) {
            CSizeVisitor sizes;
            object.Accept(sizes);
            // The size visitor is given no compressor, so its number can be held against the block
            // only when the block was written uncompressed. With a compressor the visitor still
            // runs over the object, but its result is not compared.
            if (!compressor) {
                EXPECT_EQ(sizes.GetSize(), fromFile.size());
            }
        }
        return fromFile;
    }

    RecordFiles m_files;
};

// ---------------------------------------------------------------------------------------------
// Head images

// The meta information: name "run 7", a description with texts 0, 1 and 6, two definitions and
// one calibration record, laid out by hand.
std::vector<uint8_t> MetaInfoImage() {
    // The first word is the size of the whole block, 275 bytes. The words 60 and 66 are offsets:
    // the head takes 60 bytes, the name follows it, and the description starts behind the name's 6
    // bytes. The 9 at offset 20 is where the external handler test finds the analysis value.
    ByteBuilder b;
    b.U32(275).U32(0xBFA03001).U32(0xBFA00005).U32(60).U32(66).U32(9).U16(6).U16(0);
    b.I32(4).U32(1000).U64(77).I32(-5).U8(5).U8(3).I16(2024).I16(60).U16(250).U8(8).U8(7).U8(6).U8(0);
    // Five characters and the terminator make 6 bytes, which moves the next block from 60 to 66.
    b.CStr("run 7");
    // Description: 64-byte head, texts at 64, 74 and 80.
    b.U32(85).U32(0xBFA03003).U32(64).U32(74).U32(0).U32(0).U32(0).U32(0).U32(80).U32(0).U32(0).U32(0);
    b.U16(3).U8(2).U8(0).U16(7).U16(8).F32(1.5f).U8(1).Fill(3);
    // The offsets in the description head count from the start of the description. The texts take
    // 10, 6 and 5 bytes with their terminators, so they begin at 64, 74 and 80 and end at 85, the
    // size of this part. A text slot with offset 0 has no text.
    b.CStr("/data/a.d").CStr("TOF-1").CStr("S-42");
    // Definition list: "Gain" with unit "V", "Temp" in group "env".
    b.U32(68).U32(0xBFA03002).U16(12).U16(2);
    // Offsets inside a definition count from the start of that definition. Its fixed part is 20
    // bytes, so "Gain" sits at 20 and "V" at 25, and the size is 20 + 5 + 2 = 27. The unit uses
    // the last of the six offset slots.
    b.U16(27).U16(100).U8(5).U8(1).U8(0).U8(0).U16(20).U16(0).U16(0).U16(0).U16(0).U16(25).CStr("Gain").CStr(
        "V");
    // Here the second slot is used, for the group text at 25, and the size is 20 + 5 + 4 = 29.
    // Together with the 12-byte list head the two definitions give the 68 bytes stated above.
    b.U16(29).U16(101).U8(10).U8(0).U8(1).U8(0).U16(20).U16(25).U16(0).U16(0).U16(0).U16(0).CStr("Temp").CStr(
        "env");
    // One anonymous data block: key 1, a type GUID, three bytes of data.
    b.U32(39).U32(0xBFA04002).U32(36).U32(1);
    // These 16 bytes complete, with the words around them, a 36-byte head. The three data bytes
    // behind it make the 39 of the size word.
    b.Bytes({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    b.U32(0).Bytes({7, 8, 9});
    // One reference calibration block.
    b.U32(17).U32(0xBFA00006).U16(16).U16(0).Bytes({1, 2, 3, 4, 5});
    // The parts add up to the size in the first word: 66 + 85 + 68 + 39 + 17 = 275. Whoever
    // changes a text has to adjust the offsets behind it, the size of its own part and this total.
    return b.Take();
}

// Gives ten consecutive values. Starting points ten apart give columns that share no value, so a
// column stored in the wrong place shows up in the comparison.
std::vector<float> Column(float first) {
    std::vector<float> values;
    for (int i = 0; i < 10; ++i) values.push_back(first + static_cast<float>(i));
    return values;
}

// Each case writes an object through both output paths and compares the result with an image put
// together by hand. The objects are written without a set visitor, so numbers and summaries stay
// as the object holds them.
TEST_F(BlockWritingTest, BlocksAreWrittenInTheirLayouts) {
    // A 10-peak layout-1 line: six float columns behind a 40-byte layout head.
    ByteBuilder line;
    // The size is 332 bytes: a 52-byte record head, a 40-byte layout head and six columns of ten
    // 4-byte floats. The third word, 52, is the offset of the layout part, and the sixth word
    // names the layout, 1 in this case.
    line.U32(52 + 40 + 240).U32(0xBFA01002).U32(52).U32(0).U32(0).U32(1).U32(0).U32(255);
    // The five summaries stay at -1 because the writer itself does not derive them. That is the
    // work of the set visitor, which does not run here.
    line.F32(-1.0f).F32(-1.0f).F32(-1.0f).F32(-1.0f).F32(-1.0f);
    // The peak count comes first, then six column offsets counted from the start of the layout
    // part. Column k lies at 40 + 40 * k, so the last one starts at 240 and ends at 280.
    line.U32(10).U32(40).U32(80).U32(120).U32(160).U32(200).U32(240).U64(0).F32(-1.0f);
    for (int k = 0; k < 6; ++k)
        for (const float value : Column(10.0f * static_cast<float>(k))) line.F32(value);

    // The write step is stored as a function and not as finished bytes, so it runs inside the
    // loop, where a failed check in the helper is reported under the name of its case.
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> write;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"empty analysis condition",
         [&] {
             CAnalysisConditionImpl condition;
             // The helper takes the object by non-const reference, because accepting a visitor may
             // change it, so a named local is needed here.
             return Written(condition);
         },
         ByteBuilder().U32(20).U32(0xBFA02003).Fill(12).Take()},
        {"empty instrument information",
         [&] {
             CInstrumentInfoImpl info;
             return Written(info);
         },
         ByteBuilder().U32(40).U32(0xBFA00024).Fill(32).Take()},
        {"typed string entry with one empty text",
         [&] {
             CAnalysisConditionImpl condition;
             // One text of length zero is the smallest vector that is not empty. The block is the
             // 20-byte condition head plus a 25-byte table, made of a 16-byte table head and a
             // 9-byte entry for id 7. The word with the value 20 in the condition head points to
             // the table; in the empty condition above it stays 0.
             condition.AddParameterValues(StringVectorValues{{7, {""}}});
             return Written(condition);
         },
         ByteBuilder()
             .U32(45)
             .U32(0xBFA02003)
             .U32(20)
             .Fill(8)
             .U32(25)
             .U32(0xBFA00013)
             .U32(16)
             .U16(1)
             .U8(11)
             .U8(0)
             .U16(9)
             .U16(7)
             .U16(1)
             .U8(1)
             .U8(0)
             .U8(0)
             .Take()},
        {"10-peak line in layout 1",
         [&] {
             // The six setters are called in the order in which the columns appear in the image,
             // with starting values 0, 10, 20 and so on up to 50.
             CLineSpectrumImpl spectrum(kLineTypeFloat, nullptr);
             spectrum.SetPositions(Column(0.0f));
             spectrum.SetIntensities(Column(10.0f));
             spectrum.SetWidths(Column(20.0f));
             spectrum.SetPeakValues3(Column(30.0f));
             spectrum.SetPeakValues4(Column(40.0f));
             spectrum.SetPeakValues5(Column(50.0f));
             return Written(spectrum);
         },
         line.Take()},
        {"line without a layout part",
         [&] {
             CLineSpectrumImpl spectrum;
             // The loaded record has 4 as its sixth word, the one that names the layout, and an
             // offset of 0, meaning there is no layout part. The written record has 255 in that
             // place, while the other words come through unchanged.
             spectrum.Load(ByteBuilder().U32(52).U32(0xBFA01002).U32(0).U32(2).U32(3).U32(4).Fill(28).Take());
             return Written(spectrum);
         },
         ByteBuilder().U32(52).U32(0xBFA01002).U32(0).U32(2).U32(3).U32(255).Fill(28).Take()},
        {"spectrum condition with time stamp, codes, precursors and calibration",
         [&] {
             CSpectrumConditionImpl condition;
             // Eight different bytes make a swapped half or a wrong byte order visible in the
             // image.
             condition.SetTimeStamp(0x0102030405060708ULL);
             condition.SetPolarity(1);
             condition.SetAcquisitionMode(2);
             condition.SetScanMode(3);
             condition.SetConditionValue(0.5f);
             condition.SetPrecursorValues({500.25f, 250.5f});
             // Setting a null transformator still produces a calibration block, one that consists
             // of nothing but its 12-byte head. The whole record is 40 + 12 + 24 = 76 bytes, with
             // the calibration ahead of the precursors although it was set after them.
             condition.SetCalibrationTransformator(nullptr);
             return Written(condition);
         },
         ByteBuilder()
             .U32(76)
             .U32(0xBFA02002)
             .U32(40)
             .Fill(12)
             .U64(0x0102030405060708ULL)
             .U8(1)
             .U8(2)
             .U8(3)
             .U8(0)
             .F32(0.5f)
             .U32(12)
             .U32(0xBFA00006)
             .U16(16)
             .U16(0)
             .U32(24)
             .U32(0xBFA00005)
             .U32(16)
             .U32(2)
             .F32(500.25f)
             .F32(250.5f)
             .Take()},
        {"meta information with description, definitions, an anonymous block and a calibration",
         [&] {
             CAnalysisMetaInfoImpl metaInfo;
             // The object is filled from the image and then written, so this case holds the writer
             // to keeping what it read, including the anonymous block and the calibration record.
             metaInfo.Load(MetaInfoImage());
             return Written(metaInfo);
         },
         MetaInfoImage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing hex text instead of vectors gives a readable difference when an image does not
        // match.
        EXPECT_EQ(ToHex(c.write()), ToHex(c.expected));
    }
}

// ---------------------------------------------------------------------------------------------
// Read back

template <class Reader>
void LoadInto(Reader& reader, const std::vector<uint8_t>& bytes) {
    reader.Load(bytes);
}

// The collection type has to be named by the caller, since it selects the overload of
// GetParameterValues; the object type is deduced.
template <class Values, class Object>
Values Get(const Object& object) {
    Values values;
    object.GetParameterValues(values);
    return values;
}

// The same for values stored under a spectrum type. Asking with a key must not bring in the values
// stored without one.
template <class Values, class Object>
Values GetKeyed(const Object& object, const SpectrumTypeKey& key) {
    Values values;
    object.GetParameterValues(key, values);
    return values;
}

// Maps parameter ids to type codes. Ids 1 and 2 are the int and the double parameter of the next
// test, and the map is handed to the segment and spectrum readers there.
const auto kDefinitionTypes = std::make_shared<const DefinitionTypes>(DefinitionTypes{{1, 5}, {2, 10}});

// Fills each kind of condition, writes it and loads the bytes into a fresh object. Whole
// collections are compared, so an extra value or one of the wrong kind fails as well as a lost
// one. The ids differ between the kinds, which makes a mix-up visible.
TEST_F(BlockWritingTest, ConditionsReadBackTheValuesSet) {
    const IntValues ints = {{1, 42}};
    const DoubleValues doubles = {{2, 2.5}};
    const StringValues strings = {{3, "text"}, {4, ""}};
    // The empty vector under id 6 must come back as an entry without elements and must not be
    // dropped. The same goes for the empty string above and the empty text between "a" and "bc"
    // below.
    const IntVectorValues intVectors = {{5, {1, -2, 3}}, {6, {}}};
    const DoubleVectorValues doubleVectors = {{7, {0.25, 1e300}}};
    const StringVectorValues stringVectors = {{8, {"a", "", "bc"}}};

    CAnalysisConditionImpl analysis;
    analysis.AddParameterValues(ints);
    analysis.AddParameterValues(doubles);
    analysis.AddParameterValues(strings);
    analysis.AddParameterValues(intVectors);
    analysis.AddParameterValues(stringVectors);
    CAnalysisConditionImpl analysisRead;
    analysisRead.Load(Written(analysis));
    EXPECT_EQ(Get<IntValues>(analysisRead), ints);
    EXPECT_EQ(Get<DoubleValues>(analysisRead), doubles);
    EXPECT_EQ(Get<StringValues>(analysisRead), strings);
    EXPECT_EQ(Get<IntVectorValues>(analysisRead), intVectors);
    EXPECT_EQ(Get<StringVectorValues>(analysisRead), stringVectors);

    // Unkeyed legacy and typed tables, and keyed tables of two spectrum types.
    const SpectrumTypeKey positive(1, 2, 3, 2);
    const SpectrumTypeKey negative(0, 2, 254, 0);
    CSegmentConditionImpl segment;
    segment.SetAnalysisValue(9);
    // Set as a zero-based index and read back as a number counted from one: 2 becomes 3.
    segment.SetSegmentIndex(2);
    segment.AddParameterValues(ints);
    segment.AddParameterValues(strings);
    segment.AddParameterValues(doubleVectors);
    segment.AddParameterValues(positive, doubles);
    segment.AddParameterValues(positive, stringVectors);
    // The same strings are also stored without a key, under the same ids. Both copies must survive
    // side by side.
    segment.AddParameterValues(negative, strings);
    segment.AddParameterValues(negative, intVectors);
    // The reader gets the definition types in its constructor, so they are there before Load runs.
    CSegmentConditionImpl segmentRead(kDefinitionTypes);
    segmentRead.Load(Written(segment));
    EXPECT_EQ(segmentRead.GetAnalysisValue(), 9u);
    EXPECT_EQ(segmentRead.GetSegmentNumber(), 3u);
    EXPECT_EQ(Get<IntValues>(segmentRead), ints);
    EXPECT_EQ(Get<StringValues>(segmentRead), strings);
    EXPECT_EQ(Get<DoubleVectorValues>(segmentRead), doubleVectors);
    EXPECT_EQ(GetKeyed<DoubleValues>(segmentRead, positive), doubles);
    EXPECT_EQ(GetKeyed<StringVectorValues>(segmentRead, positive), stringVectors);
    EXPECT_EQ(GetKeyed<StringValues>(segmentRead, negative), strings);
    EXPECT_EQ(GetKeyed<IntVectorValues>(segmentRead, negative), intVectors);
    std::vector<SpectrumTypeKey> keys;
    segmentRead.GetSpectrumTypeKeys(keys);
    // The values stored without a key do not count as a spectrum type; just the two keys used
    // above are listed.
    EXPECT_EQ(keys.size(), 2u);

    CSpectrumConditionImpl spectrum;
    spectrum.SetSegmentIndex(1);
    // Index 6 is read back as spectrum number 7, just as segment index 1 becomes 2.
    spectrum.SetSpectrumIndex(6);
    spectrum.SetWriterValue(3);
    spectrum.SetTimeStamp(123456789);
    spectrum.SetPolarity(0);
    spectrum.SetScanMode(4);
    spectrum.SetConditionValue(7.5f);
    spectrum.SetPrecursorValues({321.5f});
    spectrum.SetCalibrationTransformator(MakeLinearTransformator());
    spectrum.AddParameterValues(doubles);
    spectrum.AddParameterValues(strings);
    spectrum.AddParameterValues(intVectors);
    spectrum.AddParameterValues(doubleVectors);
    spectrum.AddParameterValues(stringVectors);
    CSpectrumConditionImpl spectrumRead(kDefinitionTypes);
    spectrumRead.Load(Written(spectrum));
    EXPECT_EQ(spectrumRead.GetSegmentNumber(), 2u);
    EXPECT_EQ(spectrumRead.GetSpectrumNumber(), 7u);
    EXPECT_EQ(spectrumRead.GetWriterValue(), 3u);
    EXPECT_EQ(spectrumRead.GetTimeStamp(), 123456789u);
    EXPECT_EQ(spectrumRead.GetPolarity(), 0);
    // The acquisition mode was not set above, and an unset code reads as 255. Polarity was set to
    // 0, which has to remain different from unset.
    EXPECT_EQ(spectrumRead.GetAcquisitionMode(), 255);
    EXPECT_EQ(spectrumRead.GetScanMode(), 4);
    EXPECT_EQ(spectrumRead.GetConditionValue(), 7.5f);
    // No level is set on the object; the level of 2 is read from a spectrum that has one precursor
    // value.
    EXPECT_EQ(spectrumRead.GetMSLevel(), 2);
    // The next line dereferences the block, so the test has to stop here if there is none.
    ASSERT_TRUE(spectrumRead.GetCalibrationBlock());
    EXPECT_EQ(spectrumRead.GetCalibrationBlock()->blob, spectrum.GetCalibrationBlock()->blob);
    // The blob comparison covers the stored bytes; this covers the step after it, in which the
    // reader makes a usable transformator from them.
    EXPECT_TRUE(spectrumRead.GetCalibrationTransformator());
    EXPECT_EQ(Get<DoubleValues>(spectrumRead), doubles);
    EXPECT_EQ(Get<StringValues>(spectrumRead), strings);
    EXPECT_EQ(Get<IntVectorValues>(spectrumRead), intVectors);
    EXPECT_EQ(Get<DoubleVectorValues>(spectrumRead), doubleVectors);
    EXPECT_EQ(Get<StringVectorValues>(spectrumRead), stringVectors);
}

TEST_F(BlockWritingTest, AnalysisPartsReadBackTheValuesSet) {
    CInstrumentInfoImpl info;
    info.SetFirstText("first");
    info.SetThirdText("ID-3");
    info.SetFirstNumber(-7);
    info.SetSecondNumber(12);
    CInstrumentInfoImpl infoRead;
    infoRead.Load(Written(info));
    std::string text;
    infoRead.GetFirstText(text);
    EXPECT_EQ(text, "first");
    infoRead.GetSecondText(text);
    // The variable still holds "first" from the call before, so an empty result shows that the
    // getter overwrites its argument even for a text that was never set.
    EXPECT_EQ(text, "");
    infoRead.GetThirdText(text);
    EXPECT_EQ(text, "ID-3");
    int32_t number = 0;
    infoRead.GetFirstNumber(number);
    EXPECT_EQ(number, -7);
    infoRead.GetSecondNumber(number);
    EXPECT_EQ(number, 12);

    // The block list of a read record survives a second write unchanged.
    ByteBuilder withBlocks;
    // The size is the 40-byte head, 3 bytes for "ab" and its terminator, and two blocks of 26 and
    // 24 bytes, 93 in all. The text starts at 40 and the block list at 43.
    withBlocks.U32(40 + 3 + 26 + 24).U32(0xBFA00024).I32(1).I32(2);
    withBlocks.U32(40).U32(0).U32(0).U32(43).U16(3).U16(0).U16(0).U16(2).CStr("ab");
    // Each block begins with its size and the 24 of its head length. The second block has both
    // equal to 24 and so carries no data, the smallest block that can occur in this list.
    withBlocks.U16(26).U16(24).Fill(20, 0x11).Bytes({9, 8}).U16(24).U16(24).Fill(20, 0x22);
    CInstrumentInfoImpl loaded;
    loaded.Load(withBlocks.Get());
    EXPECT_EQ(ToHex(Written(loaded)), ToHex(withBlocks.Get()));

    // The 1000 is the time base of the analysis. It takes part in the last check of this test,
    // where 99 ticks become 99 * 1000 = 99000 microseconds.
    CAnalysisMetaInfoImpl metaInfo(1000);
    metaInfo.SetMetaInfoName("analysis");
    metaInfo.SetInstrumentName("TOF");
    metaInfo.SetOperator("op");
    metaInfo.SetText9("comment");
    metaInfo.SetDescriptionCode(4);
    metaInfo.SetIonSourceType(3);
    metaInfo.SetInstrumentTypeRecord({5, 6, 2.5f, 1});
    metaInfo.SetHeadNumber(11);
    metaInfo.SetSecondHeadNumber(12);
    metaInfo.SetTickCount(99);
    metaInfo.SetAcquisitionDateTime("2024-03-05T06:07:08Z");
    CAnalysisMetaInfoImpl metaRead;
    metaRead.Load(Written(metaInfo));
    // Comparing the raw header covers fields that get no check of their own below. The original is
    // looked at after it has been written, so sizes and offsets have to agree too.
    EXPECT_EQ(std::memcmp(&metaRead.GetHeader(), &metaInfo.GetHeader(), sizeof(KvfMetaInfoHeader)), 0);
    metaRead.GetMetaInfoName(text);
    EXPECT_EQ(text, "analysis");
    metaRead.GetInstrumentName(text);
    EXPECT_EQ(text, "TOF");
    metaRead.GetOperator(text);
    EXPECT_EQ(text, "op");
    metaRead.GetText9(text);
    EXPECT_EQ(text, "comment");
    metaRead.GetAcquisitionMethod(text);
    // A text that was not set reads back as empty, although the variable held "comment" just
    // before.
    EXPECT_EQ(text, "");
    EXPECT_EQ(metaRead.GetDescriptionCode(), 4);
    EXPECT_EQ(metaRead.GetIonSourceType(), 3);
    InstrumentTypeRecord instrument;
    metaRead.GetInstrumentTypeRecord(instrument);
    EXPECT_EQ(instrument.typeCode, 5);
    EXPECT_EQ(instrument.subCode, 6);
    EXPECT_EQ(instrument.value, 2.5f);
    EXPECT_EQ(instrument.flag, 1u);
    EXPECT_EQ(metaRead.GetTickCountInMicroseconds(), 99000u);
}

// ---------------------------------------------------------------------------------------------
// Scans and compression

// A compressor that supports one type; it may throw instead of compressing.
class FakeCompressor : public ICompressor {
public:
    FakeCompressor(DataElementType supported, bool throws) : m_supported(supported), m_throws(throws) {}
    void GetGuid(std::string& guid) const override { guid = "fake"; }
    void GetDescription(std::string& description) const override { description = "fake"; }
    // The answer decides whether the writer compresses at all: for another element type the scan
    // goes out uncompressed.
    bool Supports(DataElementType type) override { return type == m_supported; }
    // The five overloads all lead to Pack, so the result does not depend on the element type or on
    // the values.
    bool Compress(const double* v, uint32_t n, const uint8_t*& b, uint32_t& c) override {
        return Pack(v, n, b, c);
    }
    bool Compress(const float* v, uint32_t n, const uint8_t*& b, uint32_t& c) override {
        return Pack(v, n, b, c);
    }
    bool Compress(const int64_t* v, uint32_t n, const uint8_t*& b, uint32_t& c) override {
        return Pack(v, n, b, c);
    }
    bool Compress(const uint32_t* v, uint32_t n, const uint8_t*& b, uint32_t& c) override {
        return Pack(v, n, b, c);
    }
    bool Compress(const int32_t* v, uint32_t n, const uint8_t*& b, uint32_t& c) override {
        return Pack(v, n, b, c);
    }
    // Nothing that this class has packed can be unpacked again, so the tests compare its output as
    // bytes and do not read the scan back.
    bool Decompress(const std::vector<uint8_t>&, std::vector<double>&) override { return false; }
    bool Decompress(const std::vector<uint8_t>&, std::vector<float>&) override { return false; }
    bool Decompress(const std::vector<uint8_t>&, std::vector<int64_t>&) override { return false; }
    bool Decompress(const std::vector<uint8_t>&, std::vector<uint32_t>&) override { return false; }
    bool Decompress(const std::vector<uint8_t>&, std::vector<int32_t>&) override { return false; }

private:
    // Hands out a pointer to a member of the compressor and not a copy, so the bytes stay valid as
    // long as the compressor lives and the caller must not free them.
    template <class T>
    bool Pack(const T*, uint32_t, const uint8_t*& bytes, uint32_t& count) {
        // Throws before either output is assigned, so the writer has no packed bytes to fall back
        // on.
        if (m_throws)
            throw COMRACompressionException(1793, __FILE__, __LINE__, "Compress / Decompress", "fake");
        bytes = m_packed;
        count = sizeof m_packed;
        return true;
    }
    DataElementType m_supported;
    bool m_throws;
    uint8_t m_packed[3] = {7, 7, 7};
};

// Checks the compressed block itself, that a reader with the same compressor gets the values back,
// and that compression was a passing state of the object being written.
TEST_F(BlockWritingTest, ScanIsCompressedWithThePluginAndLeftUncompressed) {
    ZlibCompressorFolder plugins;
    const auto compressor = plugins.Compressor();
    ASSERT_TRUE(compressor);
    const std::vector<float> values = {1.5f, 2.5f, 1e6f, 0.0f, 3.25f, 3.25f, 3.25f, 3.25f};
    CScanSpectrumImpl scan;
    scan.SetIntensities(values);
    scan.SetNumbers(4, 2);

    // The helper writes the scan twice with this compressor. The second write matches the first
    // only if the object returned to its uncompressed state in between.
    const auto written = Written(scan, compressor);
    // The head of a scan block is 44 bytes; the reads below at offsets 20 to 27 need at least that
    // much.
    ASSERT_GE(written.size(), 44u);
    EXPECT_EQ(written[20], 2);
    EXPECT_EQ(written[21], 1);
    // The element type of the values, 9 for float, is kept in this byte while the block is
    // compressed. The same 9 is back in elementType once the write is over.
    EXPECT_EQ(written[22], 9);
    uint32_t size = 0;
    uint32_t packed = 0;
    std::memcpy(&size, written.data(), 4);
    std::memcpy(&packed, written.data() + 24, 4);
    EXPECT_EQ(size, written.size());
    // In a compressed block the count at offset 24 is the number of packed bytes, everything
    // behind the 44-byte head, and not the number of intensities.
    EXPECT_EQ(packed, written.size() - 44);

    CScanSpectrumImpl read;
    CFileAccessLOWSTDIO file;
    m_files.Open(written, file);
    // The reader needs the compressor as well, since the block holds nothing but the packed form
    // of the values.
    read.Load(file, compressor.get());
    std::vector<float> readValues;
    read.GetIntensities(readValues);
    EXPECT_EQ(readValues, values);

    // Afterwards the object holds its own values again, uncompressed.
    EXPECT_EQ(scan.GetFixedPart().elementType, 9);
    EXPECT_EQ(scan.GetFixedPart().compressedElementType, kScanNoType);
    EXPECT_EQ(scan.GetFixedPart().count, values.size());
    // Written without a compressor, the same object gives 44 + 8 * 4 = 76 bytes.
    EXPECT_EQ(Written(scan).size(), 44 + values.size() * sizeof(float));
}

TEST_F(BlockWritingTest, ScanOfAnUnsupportedTypeIsWrittenRawAndAThrowingCompressorLeavesItUncompressed) {
    const std::vector<double> values = {1.0, 2.0};
    CScanSpectrumImpl scan;
    scan.SetIntensities(values);
    // The reference for the rest of the test: the uncompressed block of two doubles, which each
    // later attempt must leave reproducible.
    const auto raw = Written(scan);

    // This compressor takes floats only, while the scan holds doubles, so the writer must go on
    // uncompressed and not report an error.
    const auto refusing = std::make_shared<FakeCompressor>(DataElementType::Real32, false);
    EXPECT_EQ(ToHex(Written(scan, refusing)), ToHex(raw));

    const auto throwing = std::make_shared<FakeCompressor>(DataElementType::Real64, true);
    MemoryDevice device;
    CWriteVisitor<WriteDeviceAdapter> writer(device, throwing);
    EXPECT_THROW(scan.Accept(writer), COMRACompressionException);
    // The exception passes through the writer, and the device has received nothing: compression
    // comes before the first write, so a failure leaves no partial block behind.
    EXPECT_TRUE(device.bytes.empty());
    // The object must be restored on the error path too, so it still shows the type code for
    // doubles and can be written again right away.
    EXPECT_EQ(scan.GetFixedPart().elementType, 10);
    EXPECT_EQ(ToHex(Written(scan)), ToHex(raw));

    const auto packing = std::make_shared<FakeCompressor>(DataElementType::Real64, false);
    const auto packed = Written(scan, packing);
    // The compressed image is the raw head with bytes 20 to 27 replaced by the type bytes and the
    // packed count of 3. The first 20 bytes and the 16 from offset 28 are taken over from the raw
    // block, and the size becomes 44 + 3 = 47.
    EXPECT_EQ(ToHex(packed), ToHex(ByteBuilder()
                                       .Bytes(raw.data(), 20)
                                       .U8(2)
                                       .U8(1)
                                       .U8(10)
                                       .U8(0)
                                       .U32(3)
                                       .Bytes(raw.data() + 28, 16)
                                       .Bytes({7, 7, 7})
                                       .PatchU32(0, 47)
                                       .Get()));
    EXPECT_EQ(ToHex(Written(scan)), ToHex(raw));
}

// ---------------------------------------------------------------------------------------------
// Refusals

TEST_F(BlockWritingTest, BlocksThatCannotBeWrittenWholeAreRefusedBeforeAnyByte) {
    // Three positions against one intensity: the columns of a line have to be of equal length.
    CLineSpectrumImpl uneven(kLineTypeDouble, nullptr);
    uneven.SetPositions(std::vector<double>{1.0, 2.0, 3.0});
    uneven.SetIntensities(std::vector<double>{1.0});

    CSegmentConditionImpl oversized;
    // 70000 characters exceed 65535, the largest value of a 16-bit size.
    oversized.AddParameterValues(StringValues{{1, std::string(70000, 'x')}});

    CSpectrumConditionImpl manyPrecursors;
    // 256 is the first count that no longer fits into one byte, whose largest value is 255.
    manyPrecursors.SetPrecursorValues(std::vector<float>(256, 1.0f));

    struct Case {
        const char* name;
        // Taking the visitor by its base class lets the same step run with the size visitor and
        // with the write visitor.
        std::function<void(CVisitor&)> accept;
    };
    const Case cases[] = {
        {"line columns of different lengths", [&](CVisitor& v) { uneven.Accept(v); }},
        {"a text too long for its 16-bit size", [&](CVisitor& v) { oversized.Accept(v); }},
        {"more precursors than the count byte holds", [&](CVisitor& v) { manyPrecursors.Accept(v); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSizeVisitor sizes;
        // The size visitor refuses the same objects with the same error, so a caller who asks for
        // the size first learns of the problem before opening any output.
        EXPECT_EQ(Thrown<COMRAContentException>([&] { c.accept(sizes); }).GetErrorCode(),
                  OmraError::WritingIncomplete);
        MemoryDevice device;
        CWriteVisitor<WriteDeviceAdapter> writer(device);
        EXPECT_EQ(Thrown<COMRAContentException>([&] { c.accept(writer); }).GetErrorCode(),
                  OmraError::WritingIncomplete);
        // The device also counts refused writes, so 0 means that the writer did not even try.
        EXPECT_EQ(device.Writes(), 0);
    }
}

TEST_F(BlockWritingTest, DeviceAnsweringFalseIsWritingIncomplete) {
    CAnalysisConditionImpl condition;
    condition.AddParameterValues(IntValues{{1, 2}});
    // Fails on the very first write and on the fourth, in the middle of a block, so both an
    // untouched and a partly filled device are covered.
    for (const int failAt : {0, 3}) {
        SCOPED_TRACE(failAt);
        MemoryDevice device(failAt);
        CWriteVisitor<WriteDeviceAdapter> writer(device);
        const auto e = Thrown<COMRAContentException>([&] { condition.Accept(writer); });
        EXPECT_EQ(e.GetErrorCode(), OmraError::WritingIncomplete);
        EXPECT_STREQ(e.what(), "writing incomplete");
        // The writer stops at the first refusal: one call for failAt 0, four calls for failAt 3.
        EXPECT_EQ(device.Writes(), failAt + 1);
    }
}

// ---------------------------------------------------------------------------------------------
// External handlers

class ExternalHandlerTest : public BlockWritingTest {
protected:
    // Declared ahead of the two handlers because their initializers call it, and members are
    // initialized in the order of declaration. For the same reason it is destroyed after them.
    std::shared_ptr<IKVFObjectFactory> m_factory = CreateKvfObjectFactory(kKvfFactoryInProcess);
    // The factory returns a plain pointer, and the fixture takes ownership of it.
    std::unique_ptr<KVF::WRITE::CExternalWriteHandler> m_writer{m_factory->CreateExternalWriteHandler()};
    std::unique_ptr<KVF::WRITE::CExternalSizeHandler> m_sizes{m_factory->CreateExternalSizeHandler()};
};

// Returns 0 when the block is too short for the offset, so a truncated block fails its comparison
// and nothing is read past the end.
uint32_t U32At(const std::vector<uint8_t>& bytes, std::size_t offset) {
    uint32_t value = 0;
    if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Each write call is made once without a device and once without an object. Both must return
// quietly, without an exception and without output.
TEST_F(ExternalHandlerTest, NothingHappensWithoutDeviceOrObject) {
    ASSERT_TRUE(m_writer);
    ASSERT_TRUE(m_sizes);
    MemoryDevice device;
    CAnalysisMetaInfoImpl metaInfo;
    CSegmentConditionImpl segment;
    CSpectrumConditionImpl condition;
    CScanSpectrumImpl scan;
    CLineSpectrumImpl line(kLineTypeFloat, nullptr);
    CExtensionDataImpl extension;
    m_writer->WriteMetaInfo(nullptr, &metaInfo, "x", 1);
    m_writer->WriteMetaInfo(&device, nullptr, "x", 1);
    m_writer->WriteSegmentCondition(nullptr, &segment, 1, 0);
    m_writer->WriteSegmentCondition(&device, nullptr, 1, 0);
    m_writer->WriteSpectrumCondition(nullptr, &condition, 0, 0, 0);
    m_writer->WriteSpectrumCondition(&device, nullptr, 0, 0, 0);
    m_writer->WriteScanSpectrum(nullptr, &scan, 0, 0);
    m_writer->WriteScanSpectrum(&device, nullptr, 0, 0);
    m_writer->WriteLineSpectrum(nullptr, &line, 0, 0);
    m_writer->WriteLineSpectrum(&device, nullptr, 0, 0);
    // The explicit form builds a record of its own, so the null checks have to hold on that path
    // as well.
    for (const bool explicitBlock : {false, true}) {
        m_writer->WriteExtension(nullptr, &extension, 0, 0, explicitBlock);
        m_writer->WriteExtension(&device, nullptr, 0, 0, explicitBlock);
    }
    EXPECT_EQ(device.Writes(), 0);
    // A call without a device must not number the object either: index 0 would have been stored as
    // 1.
    EXPECT_EQ(condition.GetSpectrumNumber(), 0u);

    EXPECT_EQ(m_sizes->GetMetaInfoSize(nullptr), 0u);
    EXPECT_EQ(m_sizes->GetSegmentConditionSize(nullptr), 0u);
    EXPECT_EQ(m_sizes->GetSpectrumConditionSize(nullptr), 0u);
    EXPECT_EQ(m_sizes->GetScanSpectrumSize(nullptr), 0u);
    EXPECT_EQ(m_sizes->GetLineSpectrumSize(nullptr), 0u);
    EXPECT_EQ(m_sizes->GetExtensionSize(nullptr), 0u);
    // The condition decides: without it the size is 0 even though a scan and a line are given.
    EXPECT_EQ(m_sizes->GetQuickInfoSize(nullptr, &scan, &line), 0u);
}

// The handlers number the object they are given and then write it. Indexes are passed zero-based
// and stored plus one, while analysis values and writer values are stored as passed.
TEST_F(ExternalHandlerTest, NumbersAreStampedCountedFromOneAndSizesMatch) {
    struct Case {
        const char* name;
        std::function<void(MemoryDevice&)> write;
        std::function<uint32_t()> size;
        std::vector<std::pair<std::size_t, uint32_t>> fields;  // offset, stored value
    };
    CAnalysisMetaInfoImpl metaInfo;
    CSegmentConditionImpl segment;
    CSpectrumConditionImpl condition;
    CScanSpectrumImpl scan;
    scan.SetIntensities(std::vector<int32_t>{1, 2, 3});
    CLineSpectrumImpl line(kLineTypeDouble, nullptr);
    line.SetPositions(std::vector<double>{1.0, 2.0});
    CExtensionDataImpl extension;
    extension.AddExtension(BytesObject(kEntryType, {1, 2, 3}));
    const Case cases[] = {
        {"meta information",
         [&](MemoryDevice& d) { m_writer->WriteMetaInfo(&d, &metaInfo, "/a.d", 17); },
         [&] { return m_sizes->GetMetaInfoSize(&metaInfo); },
         {{20, 17}}},
        {"segment condition",
         [&](MemoryDevice& d) { m_writer->WriteSegmentCondition(&d, &segment, 5, 3); },
         [&] { return m_sizes->GetSegmentConditionSize(&segment); },
         {{12, 5}, {16, 4}}},
        {"spectrum condition",
         [&](MemoryDevice& d) { m_writer->WriteSpectrumCondition(&d, &condition, 2, 9, 3); },
         [&] { return m_sizes->GetSpectrumConditionSize(&condition); },
         {{12, 3}, {16, 10}, {20, 3}}},
        {"scan",
         [&](MemoryDevice& d) { m_writer->WriteScanSpectrum(&d, &scan, 9, 4); },
         [&] { return m_sizes->GetScanSpectrumSize(&scan); },
         {{12, 10}, {16, 5}}},
        {"line",
         [&](MemoryDevice& d) { m_writer->WriteLineSpectrum(&d, &line, 9, 6); },
         [&] { return m_sizes->GetLineSpectrumSize(&line); },
         {{12, 10}, {16, 7}}},
        {"extension",
         [&](MemoryDevice& d) { m_writer->WriteExtension(&d, &extension, 9, 2, false); },
         [&] { return m_sizes->GetExtensionSize(&extension); },
         {{12, 0x2002}, {16, 10}, {20, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDevice device;
        c.write(device);
        // The size is asked for after the write, and it has to match the number of bytes that
        // reached the device.
        EXPECT_EQ(c.size(), device.bytes.size());
        // Each of these blocks begins with its own total size, so this one check serves every
        // case.
        EXPECT_EQ(U32At(device.bytes, 0), device.bytes.size());
        for (const auto& [offset, value] : c.fields) EXPECT_EQ(U32At(device.bytes, offset), value) << offset;
    }
    EXPECT_EQ(metaInfo.GetAnalysisLabel(), "/a.d");
}

// With the explicit flag the handler copies the entries into a new record and numbers that one.
// Without the flag, as in the test above, it is the caller's record that is written.
TEST_F(ExternalHandlerTest, ExplicitExtensionIsANewRecordOfTheSpectrum) {
    CExtensionDataImpl extension;
    extension.AddExtension(BytesObject(kEntryType, {4, 5}));
    // These numbers differ from those passed to the handler, so the image shows which of the two
    // sets was written.
    extension.SetNumbers(0x1111, 77, 88);
    MemoryDevice device;
    m_writer->WriteExtension(&device, &extension, 6, 1, true);
    const auto guid = kEntryType.ToBytes();
    ByteBuilder expected;
    // The size is a 28-byte head plus one 26-byte entry. Spectrum index 6 becomes 7, extension
    // index 1 becomes 2, and the last word counts the entries.
    expected.U32(28 + 26).U32(0xBFA04004).U16(28).U16(0).U32(0x2002).U32(7).U32(2).U32(1);
    // The entry has a 24-byte head, which includes the 16 bytes of the type identifier, followed
    // by its two data bytes.
    expected.U16(26).U16(24).U32(0).Bytes(guid.data(), guid.size()).Bytes({4, 5});
    EXPECT_EQ(ToHex(device.bytes), ToHex(expected.Get()));
    // The caller's record keeps its own numbers.
    EXPECT_EQ(extension.GetFixedPart().spectrumNumber, 77u);

    // Another library's extension contributes no entries.
    class ForeignExtension : public KVF::WRITE::IExtension {
    public:
        void Reset() override {}
        void AddExtension(const ISerializableData&) override {}
        void AddExtension2(const ISerializableData&) override {}
        // Accepting does nothing, so no visitor ever learns of any content in such an extension.
        void Accept(CVisitor&) override {}
    } foreign;
    MemoryDevice foreignDevice;
    m_writer->WriteExtension(&foreignDevice, &foreign, 0, 0, true);
    // What remains is the bare 28-byte head with an entry count of 0, still numbered as the first
    // extension of the first spectrum.
    EXPECT_EQ(
        ToHex(foreignDevice.bytes),
        ToHex(ByteBuilder().U32(28).U32(0xBFA04004).U16(28).U16(0).U32(0x2002).U32(1).U32(1).U32(0).Get()));
    // The size handler has no explicit form. Here the extension is asked to accept a visitor,
    // which has no effect, so the size is 0 although the explicit write gives 28 bytes.
    EXPECT_EQ(m_sizes->GetExtensionSize(&foreign), 0u);
}

TEST_F(ExternalHandlerTest, QuickInfoSizeCountsTheEntryAndItsValues) {
    CSpectrumConditionImpl condition;
    // A condition alone is enough; scan and line may be null. The 60 bytes are the fixed part of
    // an entry.
    EXPECT_EQ(m_sizes->GetQuickInfoSize(&condition, nullptr, nullptr), 60u);
    condition.SetPrecursorValues({1.0f, 2.0f, 3.0f});
    CScanSpectrumImpl scan;
    CLineSpectrumImpl line(kLineTypeFloat, nullptr);
    line.SetIntensities(std::vector<float>{1.0f});
    // Three precursors add 3 * 4 bytes, giving 60 + 12 = 72. Scan and line add nothing, because
    // their summaries go into fields the fixed part already has.
    EXPECT_EQ(m_sizes->GetQuickInfoSize(&condition, &scan, &line), 72u);
}

}  // namespace
