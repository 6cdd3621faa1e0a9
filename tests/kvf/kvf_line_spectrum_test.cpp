// The line-spectrum record. The instrument-information and parameter-definition headers are
// included as well: the record's READ and WRITE namespaces meet the data-access ones there, as
// they do in the analysis reader.
#include "backends/kvf/container/kvf_line_spectrum.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "backends/kvf/container/kvf_instrument_info.h"
#include "backends/kvf/container/kvf_parameter_definitions.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/kvf/kvf_spectrum_test_support.h"
#include "tests/support/byte_builder.h"
#include "tests/support/content_errors.h"
#include "tests/support/truncated_prefix.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using CONTAINER::CFileAccessLOWSTDIO;
using lumivane::test::ByteBuilder;
using lumivane::test::ForEachTruncatedPrefix;
using lumivane::test::kNoOffset;
using lumivane::test::MakeLinearTransformator;
using lumivane::test::RecordFiles;
using lumivane::test::Thrown;
using lumivane::test::ThrowsContentError;
using lumivane::test::ToHex;
using lumivane::test::WrittenBytes;

using Columns = std::array<std::vector<double>, 6>;

struct LineHeader {
    uint32_t spectrum = 4;
    uint32_t line = 5;
    uint32_t lineCode = 9;
    std::array<float, 5> summaries = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
};

ByteBuilder& Head(ByteBuilder& bytes, uint32_t size, uint32_t layout, const LineHeader& h) {
    bytes.U32(size).U32(0xBFA01002).U32(52).U32(h.spectrum).U32(h.line).U32(layout).U32(0).U32(h.lineCode);
    for (const float value : h.summaries) bytes.F32(value);
    return bytes;
}

template <class T>
void Put(ByteBuilder& bytes, double value) {
    if (std::is_same_v<T, float>)
        bytes.F32(static_cast<float>(value));
    else
        bytes.F64(value);
}

// A record of layout code `layout` whose block has positions of type P and other columns of
// type V; the non-empty columns follow the block header in column order.
template <class P, class V>
std::vector<uint8_t> LineRecord(uint32_t layout, const Columns& columns, const LineHeader& h = {}) {
    constexpr uint32_t headerSize = std::is_same_v<P, double> && std::is_same_v<V, double> ? 44 : 40;
    std::size_t n = 0;
    for (const auto& column : columns) n = std::max(n, column.size());
    std::array<uint32_t, 6> offsets{};
    uint32_t offset = headerSize;
    for (std::size_t k = 0; k < 6; ++k) {
        if (columns[k].empty()) continue;
        offsets[k] = offset;
        offset += static_cast<uint32_t>(n * (k == 0 ? sizeof(P) : sizeof(V)));
    }
    ByteBuilder bytes;
    Head(bytes, 52 + offset, layout, h).U32(static_cast<uint32_t>(n));
    for (const uint32_t o : offsets) bytes.U32(o);
    bytes.U32(0).U32(0);
    Put<std::conditional_t<headerSize == 44, double, float>>(bytes, -1.0);
    for (std::size_t k = 0; k < 6; ++k)
        for (const double value : columns[k]) k == 0 ? Put<P>(bytes, value) : Put<V>(bytes, value);
    return bytes.Take();
}

// Three peaks; column 3 absent.
const Columns kColumns = {std::vector<double>{10.0, 20.0, 30.0},
                          {3.0, 1.0, 4.0},
                          {2.0, 2.0, 2.0},
                          {},
                          {7.0, 8.0, 9.0},
                          {0.5, 0.25, 0.125}};

class LineSpectrumTest : public ::testing::Test {
protected:
    void Load(CLineSpectrumImpl& line, const std::vector<uint8_t>& bytes) {
        CFileAccessLOWSTDIO file;
        m_files.Open(bytes, file);
        line.Load(file);
    }

    RecordFiles m_files;
};

// Every column as handed out, in column order.
Columns AllColumns(const CLineSpectrumImpl& line) {
    Columns columns;
    for (auto& column : columns) column = {-5.0};  // replaced, never appended to
    line.GetPositions(columns[0]);
    line.GetIntensities(columns[1]);
    line.GetWidths(columns[2]);
    line.GetPeakValues3(columns[3]);
    line.GetPeakValues4(columns[4]);
    line.GetPeakValues5(columns[5]);
    return columns;
}

TEST_F(LineSpectrumTest, ReadsEachLayout) {
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        int32_t lineType;
        Columns expected;
    };
    const Columns halves = {std::vector<double>{1.5, 2.5}, {0.1, 0.2}, {}, {}, {}, {}};
    const Case cases[] = {
        {"layout 2", LineRecord<double, double>(2, kColumns), 256, kColumns},
        {"layout 1",
         LineRecord<float, float>(1, halves),
         16,
         {std::vector<double>{1.5, 2.5},
          {static_cast<double>(0.1f), static_cast<double>(0.2f)},
          {},
          {},
          {},
          {}}},
        {"layout 3",
         LineRecord<double, float>(3, {std::vector<double>{1.1, 2.2}, {0.1, 0.2}, {}, {}, {}, {}}),
         4096,
         {std::vector<double>{1.1, 2.2},
          {static_cast<double>(0.1f), static_cast<double>(0.2f)},
          {},
          {},
          {},
          {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLineSpectrumImpl line;
        Load(line, c.record);
        EXPECT_EQ(line.GetLineType(), c.lineType);
        EXPECT_EQ(AllColumns(line), c.expected);
        EXPECT_EQ(line.GetLineCode(), 9u);
        EXPECT_EQ(line.GetHeader().spectrumNumber, 4u);
        EXPECT_EQ(line.GetHeader().lineSpectrumNumber, 5u);
    }
}

TEST_F(LineSpectrumTest, UnknownLayoutHasNoBlockAndEveryColumnAccessFails) {
    CLineSpectrumImpl line(MakeLinearTransformator());
    Load(line, ByteBuilder().U32(52).U32(0xBFA01002).U32(0).U32(1).U32(1).U32(4).Fill(8).Fill(20, 0).Take());
    EXPECT_EQ(line.GetLineType(), -1);
    std::vector<double> out;
    const std::vector<double> values = {1.0};
    using Getter = void (CLineSpectrumImpl::*)(std::vector<double>&) const;
    for (const Getter getter : {&CLineSpectrumImpl::GetPositions, &CLineSpectrumImpl::GetIntensities,
                                &CLineSpectrumImpl::GetWidths, &CLineSpectrumImpl::GetPeakValues3,
                                &CLineSpectrumImpl::GetPeakValues4, &CLineSpectrumImpl::GetPeakValues5,
                                &CLineSpectrumImpl::GetMasses, &CLineSpectrumImpl::GetRawValues}) {
        const auto e = Thrown<COMRABaseException>([&] { (line.*getter)(out); });
        EXPECT_EQ(e.GetErrorCode(), OmraError::InvalidLineSpectrumType);
        EXPECT_STREQ(e.what(), "invalid line spectrum type");
        EXPECT_EQ(e.GetSourceFile(), "kvflib/linespectrumimpldetail");
    }
    EXPECT_EQ(Thrown<COMRABaseException>([&] { line.SetIntensities(values); }).GetErrorCode(),
              OmraError::InvalidLineSpectrumType);

    const auto e = Thrown<COMRABaseException>([] { CLineSpectrumImpl writer(17, nullptr); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::InvalidLineSpectrumType);
    EXPECT_EQ(e.GetSourceFile(), "kvflib/linespectrumimpl");
    EXPECT_EQ(e.GetSourceLine(), 55);
}

TEST_F(LineSpectrumTest, MassesRawValuesAndMassWidthsComeFromTheCalibration) {
    CLineSpectrumImpl line(MakeLinearTransformator());
    Load(line, LineRecord<double, double>(2, kColumns));
    std::vector<double> masses;
    line.GetMasses(masses);
    EXPECT_EQ(masses, (std::vector<double>{105.0, 110.0, 115.0}));
    std::vector<double> raws;
    line.GetRawValues(raws);
    EXPECT_EQ(raws, (std::vector<double>{10.0, 20.0, 30.0}));
    std::vector<double> widths = {-1.0};
    line.GetMassWidths(widths);  // appends: an index width of 2 is a mass width of 1
    EXPECT_EQ(widths, (std::vector<double>{-1.0, 1.0, 1.0, 1.0}));

    // Without a calibration: empty masses and raw values, nothing thrown, widths untouched.
    CLineSpectrumImpl bare;
    Load(bare, LineRecord<double, double>(2, kColumns));
    masses = {1.0};
    raws = {1.0};
    widths = {1.0};
    bare.GetMasses(masses);
    bare.GetRawValues(raws);
    bare.GetMassWidths(widths);
    EXPECT_TRUE(masses.empty());
    EXPECT_TRUE(raws.empty());
    EXPECT_EQ(widths, std::vector<double>{1.0});
}

TEST_F(LineSpectrumTest, WrittenRecordEqualsItsLayoutAndReadsBack) {
    LineHeader header;
    header.lineCode = 255;
    header.summaries = {10.0f, 30.0f, 1.0f, 4.0f, 8.0f};
    const auto fill = [](CLineSpectrumImpl& line) {
        line.SetNumbers(4, 5);
        line.SetPositions(kColumns[0]);
        line.SetIntensities(kColumns[1]);
        line.SetWidths(std::vector<float>{2.0f, 2.0f, 2.0f});
        line.SetPeakValues4(kColumns[4]);
        line.SetPeakValues5(kColumns[5]);
        line.CompleteSummaries();
    };
    struct Case {
        int32_t lineType;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {16, LineRecord<float, float>(1, kColumns, header)},
        {256, LineRecord<double, double>(2, kColumns, header)},
        {4096, LineRecord<double, float>(3, kColumns, header)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineType);
        CLineSpectrumImpl writer(c.lineType, nullptr);
        fill(writer);
        EXPECT_EQ(writer.GetRecordSize(), c.expected.size());
        const auto written = WrittenBytes(m_files, [&](CFileAccessLOWSTDIO& file) { writer.Write(file); });
        EXPECT_EQ(ToHex(written), ToHex(c.expected));
        CLineSpectrumImpl reader;
        Load(reader, written);
        EXPECT_EQ(reader.GetLineType(), c.lineType);
        EXPECT_EQ(AllColumns(reader), AllColumns(writer));
    }

    CLineSpectrumImpl uneven(256, nullptr);
    uneven.SetPositions(kColumns[0]);
    uneven.SetIntensities(std::vector<double>{1.0});
    const auto e = Thrown<COMRAContentException>(
        [&] { (void)WrittenBytes(m_files, [&](CFileAccessLOWSTDIO& file) { uneven.Write(file); }); });
    EXPECT_EQ(e.GetErrorCode(), OmraError::WritingIncomplete);
}

TEST_F(LineSpectrumTest, SummariesAreCompletedUnlessSetExplicitly) {
    struct Summaries {
        float first, last, smallest, largest, sum;
        bool operator==(const Summaries& o) const {
            return first == o.first && last == o.last && smallest == o.smallest && largest == o.largest &&
                   sum == o.sum;
        }
    };
    const auto summaries = [](const CLineSpectrumImpl& line) {
        Summaries s{};
        line.GetPositionRange(s.first, s.last);
        line.GetIntensityRange(s.smallest, s.largest);
        s.sum = line.GetIntensitySum();
        return s;
    };
    CLineSpectrumImpl empty(16, nullptr);
    EXPECT_TRUE(summaries(empty) == (Summaries{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f}));
    empty.CompleteSummaries();
    EXPECT_TRUE(summaries(empty) == (Summaries{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
    float first = -3.0f;
    EXPECT_FALSE(empty.GetFirstIntensity(first));

    CLineSpectrumImpl line(4096, nullptr);
    line.SetPositions(kColumns[0]);
    line.SetIntensities(kColumns[1]);
    line.SetIntensityRange(5.0f, 6.0f);
    line.CompleteSummaries();
    EXPECT_TRUE(summaries(line) == (Summaries{10.0f, 30.0f, 5.0f, 6.0f, 8.0f}));
    ASSERT_TRUE(line.GetFirstIntensity(first));
    EXPECT_EQ(first, 3.0f);
    line.SetIntensitySum(1.0f);
    line.SetPositionRange(2.0f, 3.0f);
    line.CompleteSummaries();
    EXPECT_TRUE(summaries(line) == (Summaries{2.0f, 3.0f, 5.0f, 6.0f, 1.0f}));

    // Clear gives a new record whose summaries are derived again.
    line.Clear();
    EXPECT_EQ(line.GetLineCode(), 255u);
    EXPECT_EQ(AllColumns(line), Columns{});
    line.CompleteSummaries();
    EXPECT_TRUE(summaries(line) == (Summaries{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(LineSpectrumTest, DamagedRecordsFailWithReadingIncomplete) {
    // The record lies at 0 in its file; its block starts behind the 52-byte header.
    constexpr uint64_t kBlock = 52;
    const std::vector<uint8_t> whole = LineRecord<float, float>(1, kColumns);
    // A cut record fails on its head, its fixed part or its declared size, all read at 0.
    ForEachTruncatedPrefix(whole, [&](const std::vector<uint8_t>& prefix) {
        CLineSpectrumImpl line;
        EXPECT_THAT([&] { Load(line, prefix); }, ThrowsContentError(OmraError::ReadingIncomplete, 0))
            << prefix.size();
    });
    const auto patched = [&whole](std::size_t offset, uint32_t value) {
        return ByteBuilder().Bytes(whole).PatchU32(offset, value).Take();
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t code;
        uint64_t offset;  // where the failing read starts; kNoOffset for a wrong type
    };
    // The block header: peak count at 0, then the six column offsets from 4.
    const Case cases[] = {
        {"block header past the record",
         ByteBuilder().U32(52 + 20).U32(0xBFA01002).Fill(12).U32(1).Fill(28).Fill(20).Take(),
         OmraError::ReadingIncomplete, kBlock},
        {"wrong type", patched(4, 0xBFA01001), OmraError::WrongResourceType, kNoOffset},
    };
    for (const Case& c : cases) {
        CLineSpectrumImpl line;
        EXPECT_THAT([&] { Load(line, c.bytes); }, ThrowsContentError(c.code, c.offset)) << c.name;
    }
    // A size below the header, or past the file, while the peak count and the column offsets lay
    // out columns that end at the file's end: the size is the damaged word, told, and the peaks
    // are read.
    for (const uint32_t size : {51u, static_cast<uint32_t>(whole.size() + 4)}) {
        CLineSpectrumImpl line;
        Load(line, patched(0, size));
        EXPECT_EQ(AllColumns(line), kColumns) << size;
        ASSERT_EQ(line.GetDamage().size(), 1u) << size;
        EXPECT_EQ(line.GetDamage()[0].text,
                  "its size " + qorv::sys::formatHex(size) +
                      " contradicts its peak count 3 and its column offsets, whose columns "
                      "end at the file's end, at " +
                      qorv::sys::formatHex(whole.size()) + "; the 3 peaks are read");
    }
    // A peak count past the record that the column offsets and the size contradict gives way to
    // them, and so does one column offset that alone breaks the layout (past the record, or
    // reaching past it): each told.
    for (const auto& bytes : {patched(kBlock, 0x40000000), patched(kBlock + 8, 100000),
                              patched(kBlock + 24, static_cast<uint32_t>(whole.size() - kBlock - 8))}) {
        CLineSpectrumImpl line;
        Load(line, bytes);
        EXPECT_EQ(AllColumns(line), kColumns);
        EXPECT_EQ(line.GetDamage().size(), 1u);
        EXPECT_FALSE(line.IsLeftOut());
    }
}

// A spectrum without peaks written as its column header alone (count 0, no column offsets) under
// a size that still counts columns: the record that follows begins behind the column header, and
// the spectrum has no peaks, nothing said. Bytes there that are no record are peaks whose count
// and offsets were lost: the record is left out.
TEST_F(LineSpectrumTest, AnEmptyBlockUnderASizeCountingColumnsHasNoPeaks) {
    const auto empty = [](uint32_t layout, uint32_t headerSize, uint32_t columnBytes) {
        ByteBuilder bytes;
        Head(bytes, 52 + headerSize + columnBytes, layout, {}).U32(0).Fill(4 * 6 + 8);
        headerSize == 44 ? bytes.F64(-1.0) : bytes.F32(-1.0f);
        return bytes;
    };
    const std::vector<uint8_t> next = ByteBuilder().U32(52).U32(0xBFA02002).Fill(44).Take();
    for (const auto& [layout, headerSize] : {std::pair<uint32_t, uint32_t>{1, 40}, {2, 44}, {3, 40}}) {
        SCOPED_TRACE(layout);
        CLineSpectrumImpl line;
        Load(line, empty(layout, headerSize, 88).Bytes(next).Fill(88).Take());
        EXPECT_TRUE(line.GetDamage().empty());
        EXPECT_FALSE(line.IsLeftOut());
        std::vector<double> positions{1.0};
        line.GetPositions(positions);
        EXPECT_TRUE(positions.empty());

        CLineSpectrumImpl lost;
        Load(lost, empty(layout, headerSize, 88).Fill(88, 0x41).Take());
        EXPECT_TRUE(lost.IsLeftOut());
        ASSERT_EQ(lost.GetDamage().size(), 1u);
    }
}

// The same record as a writer leaves it with its column offsets as its object held them, under a
// size counting columns of 4, 4 and 3 values, or columns the held offsets divide evenly: no byte
// of the record that follows is read as peaks. Where the file ends right behind the column header
// (the last record of an analysis being acquired), the header alone is the record.
TEST_F(LineSpectrumTest, AnEmptyBlockWithHeldColumnOffsetsHasNoPeaks) {
    const std::vector<uint8_t> next = ByteBuilder().U32(52).U32(0xBFA02002).Fill(44).Take();
    struct Case {
        const char* name;
        uint32_t columnBytes;
        std::array<uint32_t, 6> offsets;
    };
    for (const Case& c : {Case{"columns of 4, 4 and 3 values", 88, {44, 76, 108}},
                          Case{"offsets that divide the size evenly", 64, {44, 76}}}) {
        ByteBuilder bytes;
        Head(bytes, 52 + 44 + c.columnBytes, 2, {}).U32(0);
        for (const uint32_t offset : c.offsets) bytes.U32(offset);
        const std::vector<uint8_t> head = bytes.U32(0).U32(0).F64(-1.0).Take();
        for (const bool fileEnd : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fileEnd ? ", the file's end behind it" : ""));
            std::vector<uint8_t> record = head;
            if (!fileEnd) {
                record.insert(record.end(), next.begin(), next.end());
                record.resize(record.size() + c.columnBytes, 0x41);
            }
            CLineSpectrumImpl line;
            Load(line, record);
            EXPECT_TRUE(line.GetDamage().empty()) << line.GetDamage().front().text;
            EXPECT_FALSE(line.IsLeftOut());
            EXPECT_EQ(line.GetLineType(), 256);
            std::vector<double> positions{1.0};
            line.GetPositions(positions);
            EXPECT_TRUE(positions.empty());
        }
    }
}

// A layout code that names another layout than the size and column offsets lay out (one bit of
// it turned): the columns are read as the layout they lay out, told.
TEST_F(LineSpectrumTest, ALayoutCodeTheColumnsContradictIsReadAsTheLayoutTheyLayOut) {
    struct Case {
        std::vector<uint8_t> record;
        uint8_t code;
        int32_t lineType;
        const char* told;
    };
    const Case cases[] = {
        {LineRecord<double, double>(2, kColumns), 3, 256,
         "its layout code 3 contradicts its size 0xd8 and its column offsets, which are those of layout 2 (a "
         "44-byte column header and 8-byte columns); it is read as layout 2"},
        {LineRecord<float, float>(1, kColumns), 5, 16,
         "its layout code 5 contradicts its size 0x98 and its column offsets, which are those of layout 1 (a "
         "40-byte column header and 4-byte columns); it is read as layout 1"},
        {LineRecord<double, float>(3, kColumns), 1, 4096,
         "its layout code 1 contradicts its size 0xa4 and its column offsets, which are those of layout 3 (a "
         "40-byte column header, 8-byte positions and 4-byte other columns); it is read as layout 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        std::vector<uint8_t> record = c.record;
        record[20] = c.code;
        CLineSpectrumImpl line;
        Load(line, record);
        EXPECT_EQ(line.GetLineType(), c.lineType);
        EXPECT_FALSE(line.IsLeftOut());
        EXPECT_EQ(AllColumns(line), kColumns);
        ASSERT_EQ(line.GetDamage().size(), 1u);
        EXPECT_EQ(line.GetDamage()[0].text, c.told);
    }
}

// Bytes behind the column header that no column offset names (a column whose offset was lost):
// told whole, and the peaks the named columns hold are read.
TEST_F(LineSpectrumTest, BytesNoColumnOffsetNamesAreToldAndThePeaksRead) {
    std::vector<uint8_t> record = LineRecord<double, double>(2, kColumns);
    const std::size_t widthOffset = 52 + 4 + 4 * 2;
    std::fill(record.begin() + widthOffset, record.begin() + widthOffset + 4, uint8_t{0});
    CLineSpectrumImpl line;
    Load(line, record);
    EXPECT_FALSE(line.IsLeftOut());
    Columns expected = kColumns;
    expected[2].clear();
    EXPECT_EQ(AllColumns(line), expected);
    ASSERT_EQ(line.GetDamage().size(), 1u);
    EXPECT_EQ(
        line.GetDamage()[0].text,
        "its columns of 3 peaks hold 0x60 of the 0x78 bytes its size 0xd8 leaves behind its column header; "
        "the bytes no column offset names are not read, and the 3 peaks its columns hold are read");
}

}  // namespace
