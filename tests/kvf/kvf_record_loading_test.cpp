// Records read whole from the file (their declared size checked against what the file holds),
// the region walk shared by the file and the in-memory forms, and every record's Accept.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_analysis_condition.h"
#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_instrument_info.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_parameter_definitions.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_segment_condition.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "backends/kvf/container/kvf_visitor.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "tests/kvf/kvf_meta_info_bytes.h"
#include "tests/kvf/kvf_table_bytes.h"
#include "tests/kvf/kvf_test_errors.h"
#include "tests/kvf/kvf_test_files.h"
#include "tests/support/content_errors.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::ByteBuilder;
using lumivane::test::ConditionRecord;
using lumivane::test::ContentErrorCode;
using lumivane::test::kNoOffset;
using lumivane::test::RecordFiles;
using lumivane::test::Thrown;
using lumivane::test::ThrowsContentError;
using lumivane::test::VarTabBytes;

// Keeps one file open at a time for the tests that read records. The tests replace its content
// through Open as often as they need.
class KvfRecordLoadingTest : public ::testing::Test {
protected:
    // Opens a file holding `bytes`, positioned at `position`.
    void Open(const std::vector<uint8_t>& bytes, uint64_t position = 0) {
        // Closed first because a test may call Open repeatedly, for example once per row of a
        // table.
        m_file.Close();
        m_files.Open(bytes, m_file);
        m_file.Seek(position);
    }

    // Members are destroyed in reverse order, so the open file goes before the set of files it was
    // opened from.
    RecordFiles m_files;
    CFileAccessLOWSTDIO m_file;
};

// A 48-byte record: 8 bytes of head, two numbers, four text offsets and four text lengths make 40
// bytes, and the text follows. Only the third text is present, at offset 40 with length 8: four
// characters and four zero bytes. Tests below patch byte 0 (size) and byte 4 (type), so this
// layout must stay.
std::vector<uint8_t> InstrumentInfoRecord() {
    ByteBuilder b;
    b.U32(48).U16(RT_INSTRUMENT_INFO).U16(kKvfTag).I32(1).I32(2);
    b.U32(0).U32(0).U32(40).U32(0).U16(0).U16(0).U16(8).U16(0);
    return b.Chars("ID-1").Fill(4, 0).Take();
}

// A 36-byte record with one 24-byte entry behind the 12-byte start. The entry's text offset 20
// counts from the entry, not from the record: 12 + 20 = 32, where the four bytes of "abc" and its
// zero begin.
std::vector<uint8_t> DefinitionRecord() {
    ByteBuilder b;
    b.U32(36).U16(RT_PARAMETER_DEFINITIONS).U16(kKvfTag).U16(12).U16(1);
    b.U16(24).U16(4).U8(5).U8(1).U8(0).U8(0).U16(20).Fill(10, 0).CStr("abc");
    return b.Take();
}

// Loads six kinds of record from one file without seeking in between. Each Load has to stop
// exactly behind its record, since the next one starts reading there.
TEST_F(KvfRecordLoadingTest, RecordsAreReadWholeOneAfterAnother) {
    const auto info = InstrumentInfoRecord();
    const auto definitions = DefinitionRecord();
    const auto analysis = ConditionRecord(RT_ANALYSIS_CONDITION,
                                          {VarTabBytes(RT_TYPED_VAR_TAB_DOUBLE).Double(7, 0, {2.5}).Take()});
    const auto segment =
        ConditionRecord(RT_SEGMENT_CONDITION, {VarTabBytes(RT_VAR_TAB_VALUES).LegacyInt(4, 9).Take()});
    lumivane::test::MetaHead metaHead;
    metaHead.timeStampBase = 4;
    const auto meta = lumivane::test::MetaInfoRecord(metaHead, "run", {DefinitionRecord()});
    lumivane::test::SpectrumHead spectrumHead;
    spectrumHead.timeStamp = 6;
    const auto spectrum = lumivane::test::SpectrumConditionRecord(
        spectrumHead, {VarTabBytes(RT_VAR_TAB_VALUES).LegacyInt(4, 11).Take()});
    ByteBuilder file;
    // Three foreign bytes come first so that a loader counting from the file's start instead of
    // the current position would fail.
    file.Fill(3, 0xEE)
        .Bytes(info)
        .Bytes(definitions)
        .Bytes(analysis)
        .Bytes(segment)
        .Bytes(meta)
        .Bytes(spectrum);
    // Foreign bytes behind the last record too, so the final position check can tell the record's
    // end from the file's end.
    file.Fill(2, 0xEE);
    Open(file.Take(), 3);

    CInstrumentInfoImpl instrument;
    instrument.Load(m_file);
    std::string text;
    instrument.GetThirdText(text);
    // The stored length is 8, but the zero bytes that pad the text are not part of what is
    // returned.
    EXPECT_EQ(text, "ID-1");
    EXPECT_EQ(m_file.Tell(), 3 + info.size());

    CParameterDefinitionTable table;
    table.Load(m_file);
    CAnalysisConditionImpl condition;
    condition.Load(m_file);
    DoubleValues doubles;
    condition.GetParameterValues(doubles);
    EXPECT_EQ(doubles, (DoubleValues{{7, 2.5}}));

    // The segment's values are read with the definition types of the table, so the table has to be
    // loaded before this object is made.
    CSegmentConditionImpl segmentCondition(table.GetSortedDefinitionTypes());
    segmentCondition.Load(m_file);
    IntValues ints;
    segmentCondition.GetParameterValues(ints);
    EXPECT_EQ(ints, (IntValues{{4, 9}}));
    EXPECT_EQ(m_file.Tell(), 3 + info.size() + definitions.size() + analysis.size() + segment.size());

    CAnalysisMetaInfoImpl metaInfo;
    metaInfo.Load(m_file);
    std::string name;
    metaInfo.GetMetaInfoName(name);
    EXPECT_EQ(name, "run");
    // Both arguments come from the meta information, which therefore has to be loaded first: the
    // definition types for the values and the time base for the stamp.
    CSpectrumConditionImpl spectrumCondition(metaInfo.GetSortedDefinitionTypes(),
                                             static_cast<int32_t>(metaInfo.GetTimeStampBase()));
    spectrumCondition.Load(m_file);
    // The stored stamp is multiplied by the base: 6 * 4 = 24.
    EXPECT_EQ(spectrumCondition.GetTimeStampInMicroseconds(), 24u);
    spectrumCondition.GetParameterValues(ints);
    EXPECT_EQ(ints, (IntValues{{4, 11}}));
    EXPECT_EQ(m_file.Tell(), 3 + info.size() + definitions.size() + analysis.size() + segment.size() +
                                 meta.size() + spectrum.size());
}

TEST_F(KvfRecordLoadingTest, DeclaredSizeIsCheckedAgainstTheFileBeforeReading) {
    // Each record lies at 0 in its file, and every refusal names that start.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t code;
        uint64_t offset;  // where the failing read starts; kNoOffset for a wrong type
    };
    const auto info = InstrumentInfoRecord();
    auto sizeAtLimit = info;
    // The size is stored low byte first, so these four bytes declare 0xFFFFFFF0.
    sizeAtLimit[0] = 0xF0;
    sizeAtLimit[1] = 0xFF;
    sizeAtLimit[2] = 0xFF;
    sizeAtLimit[3] = 0xFF;  // about 4 GiB: refused before anything is allocated
    auto oneShort = info;
    // The record still declares 48 bytes, but the file holds 47.
    oneShort.resize(oneShort.size() - 1);
    auto belowHead = info;
    // A size of 4 does not even cover the 8-byte head that states it.
    belowHead[0] = 4;
    auto wrongType = info;
    // Byte 4 is the low byte of the type, right behind the four size bytes. The size stays valid,
    // so the type alone is at fault.
    wrongType[4] = 0x25;
    const std::vector<Case> cases = {
        {"size near 4 GiB", sizeAtLimit, OmraError::ReadingIncomplete, 0},
        {"file one byte short", oneShort, OmraError::ReadingIncomplete, 0},
        {"size below the head", belowHead, OmraError::ReadingIncomplete, 0},
        {"head cut", {info.begin(), info.begin() + 6}, OmraError::ReadingIncomplete, 0},
        {"wrong type", wrongType, OmraError::WrongResourceType, kNoOffset},
    };
    // Three ways to read a record have to refuse alike: the free function, the positional reader
    // and a record's own Load. The file is opened anew for each, so none starts where the one
    // before stopped.
    for (const auto& c : cases) {
        Open(c.bytes);
        EXPECT_THAT([&] { ReadWholeRecord(m_file, RT_INSTRUMENT_INFO); },
                    ThrowsContentError(c.code, c.offset))
            << c.name;
        Open(c.bytes);
        CPositionalRecordReader reader(m_file);
        EXPECT_THAT([&] { reader.ReadWholeRecord(0, RT_INSTRUMENT_INFO); },
                    ThrowsContentError(c.code, c.offset))
            << c.name << ", positional";
        Open(c.bytes);
        EXPECT_THAT(
            [&] {
                CInstrumentInfoImpl instrument;
                instrument.Load(m_file);
            },
            ThrowsContentError(c.code, c.offset))
            << c.name;
    }
    // A fixed part longer than the head: the file must hold it before its type is looked at, the
    // declared size must cover it, and a wrong type is reported where it ends.
    auto belowFixed = info;
    // 20 bytes cover the 8-byte head but not a fixed part of 40. The same bytes are therefore
    // accepted just below and refused in the first row of the next table.
    belowFixed[0] = 20;
    Open(belowFixed);
    EXPECT_EQ(ReadWholeRecord(m_file, RT_INSTRUMENT_INFO).size(), 20u);  // only the head is fixed
    auto cutWrongType = wrongType;
    // The 30 bytes left include the wrong type but not the whole fixed part of 40. The missing
    // bytes win, so the error is the incomplete read and not the type.
    cutWrongType.resize(30);
    const std::vector<Case> fixedCases = {
        {"size below the fixed part", belowFixed, OmraError::ReadingIncomplete, 0},
        {"fixed part cut, wrong type", cutWrongType, OmraError::ReadingIncomplete, 0},
        {"wrong type", wrongType, OmraError::WrongResourceType, kNoOffset},
    };
    for (const auto& c : fixedCases) {
        Open(c.bytes);
        EXPECT_THAT([&] { ReadWholeRecord(m_file, RT_INSTRUMENT_INFO, 40); },
                    ThrowsContentError(c.code, c.offset))
            << c.name;
        // No new Open is needed here: this reader is given the offset 0 and does not depend on
        // where the call above left the file.
        CPositionalRecordReader reader(m_file);
        EXPECT_THAT([&] { reader.ReadWholeRecord(0, RT_INSTRUMENT_INFO, 40); },
                    ThrowsContentError(c.code, c.offset))
            << c.name << ", positional";
    }
    Open(wrongType);
    const std::string message =
        Thrown<COMRAContentException>([&] { ReadWholeRecord(m_file, RT_INSTRUMENT_INFO, 40); }).GetMessage();
    // 0x28 is 40, the end of the fixed part asked for, not the place of the type field.
    EXPECT_NE(message.find("record at 0x28: "), std::string::npos) << message;
    Open(info);
    EXPECT_EQ(ReadWholeRecord(m_file, RT_INSTRUMENT_INFO, 40), info);
    EXPECT_EQ(m_file.Tell(), info.size());

    // A declared size below the bytes given to the in-memory form bounds what it reads.
    auto longer = info;
    longer[0] = 40;  // the third text at 40 now lies past the record
    // The buffer still has all 48 bytes, so the refusal can come only from the declared size of
    // 40. The text would start right at that end, hence offset 40.
    EXPECT_THAT(
        [&] {
            CInstrumentInfoImpl instrument;
            instrument.Load(longer);
        },
        ThrowsContentError(OmraError::ReadingIncomplete, 40));
}

// The positional reader reads the length once and again only for a record that does not fit
// it, so a record appended after the first read (a file being acquired) is still read; a record
// longer than the first read's window comes whole; the file's position stays the writer's.
TEST_F(KvfRecordLoadingTest, PositionalReadsFollowAGrowingFileAndLeaveThePositionAlone) {
    const auto info = InstrumentInfoRecord();
    auto large = info;
    // The copy is 100 bytes longer than the window and padded with a value that makes a short or
    // shifted read visible.
    large.resize(CPositionalRecordReader::kWindow + 100, 0xAB);
    const uint32_t largeSize = static_cast<uint32_t>(large.size());
    // Resizing kept the old size of 48 in the first four bytes, so the new length has to be
    // written over it.
    std::memcpy(large.data(), &largeSize, sizeof largeSize);

    CFileAccessLOWSTDIO file;
    ASSERT_TRUE(file.Open(m_files.NewPath(), CONTAINER::kCreateReadWrite));
    WriteToFile(file, info.data(), static_cast<uint32_t>(info.size()));
    CPositionalRecordReader reader(file);
    EXPECT_EQ(reader.ReadWholeRecord(0, RT_INSTRUMENT_INFO), info);
    // The offset is exactly the file's end at this moment. The failure must not stick: the same
    // reader is asked for the same offset again once the record is there.
    EXPECT_THAT([&] { reader.ReadWholeRecord(info.size(), RT_INSTRUMENT_INFO); },
                ThrowsContentError(OmraError::ReadingIncomplete, info.size()));

    WriteToFile(file, large.data(), largeSize);
    EXPECT_EQ(reader.ReadWholeRecord(info.size(), RT_INSTRUMENT_INFO), large);
    // Reading backwards still works after the large record has gone through the reader.
    EXPECT_EQ(reader.ReadWholeRecord(0, RT_INSTRUMENT_INFO), info);
    // The position is the sum of both writes. Had a read moved it, the second write would have
    // landed elsewhere than behind the first record.
    EXPECT_EQ(file.Tell(), info.size() + large.size());
}

// Records side by side come from one read: the second and third lie in the window the first
// was read with, and so does the first again. A record beyond that window is read anew, from its
// own start.
TEST_F(KvfRecordLoadingTest, RecordsSideBySideTakeOneRead) {
    const auto info = InstrumentInfoRecord();
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 3; ++i) bytes.insert(bytes.end(), info.begin(), info.end());
    // The fourth record starts 10 bytes behind the end of a window that begins at 0; zeros fill
    // the gap.
    const std::size_t far = CPositionalRecordReader::kWindow + 10;
    bytes.resize(far, 0);
    bytes.insert(bytes.end(), info.begin(), info.end());
    Open(bytes);
    CPositionalRecordReader reader(m_file);
    for (const uint64_t offset :
         {uint64_t{0}, uint64_t{info.size()}, uint64_t{2 * info.size()}, uint64_t{0}}) {
        EXPECT_EQ(reader.ReadWholeRecord(offset, RT_INSTRUMENT_INFO), info) << offset;
    }
    EXPECT_EQ(reader.GetReadCount(), 1u);
    EXPECT_EQ(reader.ReadWholeRecord(far, RT_INSTRUMENT_INFO), info);
    EXPECT_EQ(reader.ReadWholeRecord(0, RT_INSTRUMENT_INFO), info);
    // One read for the first four requests, one for the far record and one more for the record at
    // 0, because the far read replaced the window that held it.
    EXPECT_EQ(reader.GetReadCount(), 3u);
    // A record whose head lies in the window and its end beyond it is read from its start.
    const uint32_t straddling = static_cast<uint32_t>(CPositionalRecordReader::kWindow - 8);
    std::vector<uint8_t> across = info;
    across.resize(straddling, 0xAB);
    std::memcpy(across.data(), &straddling, sizeof straddling);
    across.insert(across.end(), info.begin(), info.end());
    Open(across);
    CPositionalRecordReader second(m_file);
    // Called only to fill the window from offset 0; the record itself is not needed.
    static_cast<void>(second.ReadWholeRecord(0, RT_INSTRUMENT_INFO));
    EXPECT_EQ(second.ReadWholeRecord(straddling, RT_INSTRUMENT_INFO), info);
    EXPECT_EQ(second.GetReadCount(), 2u);
}

TEST_F(KvfRecordLoadingTest, FileAndBufferRegionWalksAgree) {
    // Four bytes to skip, then a record of 12 bytes at 4 and one of 8 bytes at 16, which makes 24
    // in total.
    const auto region = ByteBuilder().Fill(4, 0).U32(12).U32(0xBFA03003).U32(0).U32(8).U32(0xBFA00006).Take();
    Open(region);
    // The ends are 24, which fits both records, 23, which cuts the second by one byte, and 10,
    // which lies inside the first.
    for (uint64_t end : {region.size(), region.size() - 1, uint64_t{10}}) {
        MetaRegionDirectory fromFile;
        MetaRegionDirectory fromBuffer;
        const int32_t fileCode = ContentErrorCode([&] { WalkRegion(m_file, 4, end, fromFile); });
        const int32_t bufferCode =
            ContentErrorCode([&] { WalkRegionBytes(ViewOf(region, "region"), 4, end, fromBuffer); });
        EXPECT_EQ(fileCode, bufferCode) << end;
        // The directories are compared after failed walks as well, so both forms must also agree
        // on what they had gathered up to the error.
        EXPECT_EQ(fromFile.TakeAll(RT_CALIBRATION_BLOCK), fromBuffer.TakeAll(RT_CALIBRATION_BLOCK)) << end;
    }
    // An end one byte past the buffer is refused by the in-memory form, and the error names the
    // start of the walk, 4.
    MetaRegionDirectory beyond;
    EXPECT_THAT([&] { WalkRegionBytes(ViewOf(region, "region"), 4, region.size() + 1, beyond); },
                ThrowsContentError(OmraError::ReadingIncomplete, 4));
}

TEST(KvfVisitorTest, EachObjectVisitsItsOwnKind) {
    // Each visit records its kind and the object it was handed.
    struct Recorder : CVisitor {
        // Addresses are kept as const void* so that objects of different classes fit one list;
        // equality then means the same object, not an equal one.
        std::vector<std::pair<std::string, const void*>> seen;
        void VisitExtension(CExtensionDataImpl& o) override { seen.emplace_back("extension", &o); }
        void VisitLineSpectrum(CLineSpectrumImpl& o) override { seen.emplace_back("line", &o); }
        void VisitScanSpectrum(CScanSpectrumImpl& o) override { seen.emplace_back("scan", &o); }
        void VisitSegmentCondition(CSegmentConditionImpl& o) override { seen.emplace_back("segment", &o); }
        void VisitAnalysisCondition(CAnalysisConditionImpl& o) override { seen.emplace_back("analysis", &o); }
        void VisitInstrumentInfo(CInstrumentInfoImpl& o) override { seen.emplace_back("instrument", &o); }
        void VisitAnalysisMetaInfo(CAnalysisMetaInfoImpl& o) override { seen.emplace_back("meta", &o); }
        void VisitSpectrumCondition(CSpectrumConditionImpl& o) override { seen.emplace_back("spectrum", &o); }
    } recorder;
    CInstrumentInfoImpl instrument;
    CAnalysisConditionImpl analysis;
    CSegmentConditionImpl segment;
    CScanSpectrumImpl scan;
    CLineSpectrumImpl line(kLineTypeFloat, nullptr);
    CExtensionDataImpl extension;
    CAnalysisMetaInfoImpl meta;
    CSpectrumConditionImpl spectrum;
    // Accept is called through the WRITE interfaces, so this also checks that the call reaches the
    // concrete class. The visitor gets a reference to that class, which is why its address can be
    // compared with the local object's.
    static_cast<KVF::WRITE::IInstrumentInfo&>(instrument).Accept(recorder);
    static_cast<KVF::WRITE::IAnalysisCondition&>(analysis).Accept(recorder);
    static_cast<KVF::WRITE::ISegmentCondition&>(segment).Accept(recorder);
    static_cast<KVF::WRITE::IScanSpectrum&>(scan).Accept(recorder);
    static_cast<KVF::WRITE::ILineSpectrum&>(line).Accept(recorder);
    static_cast<KVF::WRITE::IExtension&>(extension).Accept(recorder);
    static_cast<KVF::WRITE::IAnalysisMetaInfo&>(meta).Accept(recorder);
    static_cast<KVF::WRITE::ISpectrumCondition&>(spectrum).Accept(recorder);
    const std::vector<std::pair<std::string, const void*>> expected = {{"instrument", &instrument},
                                                                       {"analysis", &analysis},
                                                                       {"segment", &segment},
                                                                       {"scan", &scan},
                                                                       {"line", &line},
                                                                       {"extension", &extension},
                                                                       {"meta", &meta},
                                                                       {"spectrum", &spectrum}};
    EXPECT_EQ(recorder.seen, expected);
    // A visitor that overrides nothing must be accepted without effect, so a visitor needs to
    // override just the kinds it cares about.
    CVisitor nothing;  // the base does nothing
    instrument.Accept(nothing);
    scan.Accept(nothing);
    line.Accept(nothing);
    extension.Accept(nothing);
}

}  // namespace
