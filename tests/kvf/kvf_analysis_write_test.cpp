// The KVF analysis writer: the head and side files of a new analysis, numbering and the index,
// finishing, the once-only rules, full disks, failed writes and refused spectra, calib.bin and
// scan compression. Written analyses are read back by the analysis reader.

#include "backends/kvf/container/kvf_analysis_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/container/acquisition_readable_file.h"
#include "backends/kvf/container/kvf_analysis_condition.h"
#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_analysis_read.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_instrument_info.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_segment_condition.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "tests/kvf/kvf_bytes_object.h"
#include "tests/kvf/kvf_spectrum_test_support.h"
#include "tests/kvf/kvf_test_hooks.h"
#include "tests/support/scoped_file_size_limit.h"

namespace lumivane {
namespace test {
namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using QORV::GVL::GENERIC::CGuid;
namespace fs = std::filesystem;
namespace KvfRead = QORV::OMRA::KVF::READ;
namespace KvfWrite = QORV::OMRA::KVF::WRITE;

// The folder comes from a macro that the build must define as a string. Wrapping it in std::string
// first lets + join the two parts.
const std::string kGoldenSideFiles = std::string(LMV_KVF_GOLDEN_DIR) + "/sidefiles";

// Reads a value at an arbitrary offset. The copy through memcpy allows unaligned offsets such as
// 92 or 122, and the bytes are taken in the machine's own order. A read past the end gives zero
// instead of failing, so a check for zero means something only where the length is known.
template <class T>
T At(const std::vector<uint8_t>& bytes, std::size_t offset) {
    T value{};
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// A compressor registry without plug-ins or settings.
class NoCompressors {
public:
    // The variable has to be set before the registry object is made, so that the registry starts
    // out with the empty temporary folder. That is why m_compressors is a pointer filled in the
    // body: a plain member would already have been constructed by then.
    NoCompressors() {
        m_env.Set("LUMIVANE_REGISTRY", m_registry.Path().string());
        m_compressors = std::make_unique<CompressorRegistry>(m_plugins.Path().string());
    }
    CompressorRegistry& Registry() { return *m_compressors; }

private:
    ScopedEnvironment m_env;
    TempFolder m_registry;
    TempFolder m_plugins;
    // Declared last and so destroyed first, while the two folders and the environment setting
    // still exist.
    std::unique_ptr<CompressorRegistry> m_compressors;
};

// Reads the index with the reader's own file class: the head first, then entries until
// ReadIndexEntry returns false. Tests call this while the writer is still open, so entries must
// already be on disk at that time. A head that cannot be read is reported with EXPECT, because
// ASSERT does not compile in a function that returns a value.
std::vector<KvfIndexEntry> IndexEntries(const std::string& folder) {
    CAcquisitionReadableFile file(KvfSideFileKind::kIndex);
    file.Open(folder, kIndexFileName);
    KvfIndexTableHead head{};
    EXPECT_TRUE(file.ReadIndexHead(head));
    std::vector<KvfIndexEntry> entries;
    KvfIndexEntry entry{};
    while (file.ReadIndexEntry(entry)) entries.push_back(entry);
    return entries;
}

// The same pattern as IndexEntries, for the table file. The order of the rows is their order in
// the file, and tests use it to find the row of a spectrum.
std::vector<KvfTableRow> TableRows(const std::string& folder) {
    CAcquisitionReadableFile file(KvfSideFileKind::kTable);
    file.Open(folder, kTableFileName);
    KvfTableHead head{};
    EXPECT_TRUE(file.ReadTableHead(head));
    std::vector<KvfTableRow> rows;
    KvfTableRow row;
    while (file.ReadTableRow(row)) rows.push_back(row);
    return rows;
}

// What a test expects of one index entry. The id counts spectra from one and is 0 for blocks of
// the whole analysis; the sequence counts from zero within one block type. If the second spectrum
// has no scan, the scan of the third is {RT_SCAN_DATA, 3, 1}.
struct Indexed {
    uint16_t type;
    uint32_t id;
    uint32_t sequence;
};

void ExpectIndex(const std::vector<KvfIndexEntry>& entries, const std::vector<Indexed>& expected) {
    // ASSERT leaves this helper before the loop could index past the shorter list. It does not end
    // the calling test, which goes on with its next line.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].type, expected[i].type);
        EXPECT_EQ(entries[i].spectrumNumber, expected[i].id);
        EXPECT_EQ(entries[i].sequenceNumber, expected[i].sequence);
    }
}

// The end record is 12 bytes: its own length, a tag and a zero. The size is tested first because
// size() - 12 would wrap round to a huge offset for a shorter file.
bool EndsWithFileEnd(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 12 && At<uint32_t>(bytes, bytes.size() - 12) == 12 &&
           At<uint32_t>(bytes, bytes.size() - 8) == 0xBFA05003u && At<uint32_t>(bytes, bytes.size() - 4) == 0;
}

// E is the exception type the call has to throw. The message is compared as a whole, so this suits
// fixed texts; tests whose message ends in variable text compare the prefix themselves.
template <class E, class Call>
void ExpectError(Call&& call, int32_t code, const std::string& message) {
    const E error = Thrown<E>(call);
    EXPECT_EQ(error.GetErrorCode(), code);
    EXPECT_EQ(error.GetMessage(), message);
}

// Gives each test a folder that does not exist yet, a registry without compressors and hooks that
// replace the disk space answers and collect the log. Tests write through a writer from NewWriter,
// look at the raw bytes with File and At, and then open the same folder with Reader. A writer
// finishes its analysis when it is destroyed, so the point at which a test calls reset() matters.
class AnalysisWriteTest : public ::testing::Test {
protected:
    AnalysisWriteTest() { m_hooks.Hooks().spaces = {Plenty()}; }

    // The shifts need the 64-bit type: shifting a plain int by 40 is undefined. 1 << 40 bytes is 1
    // TiB, far more than these tests write.
    static KvfDiskSpace Plenty() { return {uint64_t{1} << 40, uint64_t{1} << 41, uint64_t{1} << 40}; }

    // The options hold a plain pointer to the registry, so a registry passed in must outlive the
    // writer. The default one belongs to the fixture and does. The writer comes in a unique_ptr so
    // that a test can run its destructor at a chosen point.
    std::unique_ptr<CAnalysisWriteImpl> NewWriter(CompressorRegistry* compressors = nullptr) {
        KvfWriterOptions options;
        options.compressors = compressors != nullptr ? compressors : &m_noCompressors.Registry();
        return std::make_unique<CAnalysisWriteImpl>(m_folder, 0, "analysis", options);
    }
    std::vector<uint8_t> File(const char* name) const { return ReadFileBytes(fs::path(m_folder) / name); }
    uint64_t Length(const char* name) const { return fs::file_size(fs::path(m_folder) / name); }
    // The reader is returned as a temporary, which C++17 builds directly in the caller's variable,
    // so its class need not be movable. Each call opens the folder afresh and sees what is on disk
    // at that moment.
    CAnalysisReadImpl Reader(CompressorRegistry* compressors = nullptr) {
        KvfReaderOptions options;
        options.compressors = compressors != nullptr ? compressors : &m_noCompressors.Registry();
        return CAnalysisReadImpl(m_folder, options);
    }

    static std::shared_ptr<CAnalysisMetaInfoImpl> MetaInfo() {
        return std::make_shared<CAnalysisMetaInfoImpl>(100);
    }
    static std::shared_ptr<CSegmentConditionImpl> Segment() {
        return std::make_shared<CSegmentConditionImpl>();
    }
    static std::shared_ptr<CSpectrumConditionImpl> Condition(std::vector<float> precursors = {}) {
        auto condition = std::make_shared<CSpectrumConditionImpl>(nullptr, 100);
        condition->SetTimeStamp(12);
        condition->SetCalibrationTransformator(MakeLinearTransformator());
        // Without precursors the setter is not called at all, so the default condition has none
        // set rather than an empty list.
        if (!precursors.empty()) condition->SetPrecursorValues(precursors);
        return condition;
    }
    static std::shared_ptr<CScanSpectrumImpl> Scan(std::vector<double> intensities) {
        auto scan = std::make_shared<CScanSpectrumImpl>();
        scan->SetIntensities(intensities);
        return scan;
    }
    // Positions and intensities are parallel lists and must have the same length: 50.0 belongs to
    // position 4.0, and 70.0 to 8.0.
    static std::shared_ptr<CLineSpectrumImpl> Line() {
        auto line = std::make_shared<CLineSpectrumImpl>(kLineTypeDouble, nullptr);
        line->SetPositions(std::vector<double>{4.0, 8.0});
        line->SetIntensities(std::vector<double>{50.0, 70.0});
        return line;
    }

    // Meta information and one segment, as every analysis that a reader opens has them.
    void WriteAnalysisHead(CAnalysisWriteImpl& writer) {
        writer.SetAnalysisMetaInfo(MetaInfo());
        // Starts at a number the writer would not give, so that an output left unset fails the
        // check for 0.
        uint32_t segment = 99;
        writer.AddSegment(segment, Segment());
        EXPECT_EQ(segment, 0u);
    }
    // Adds to segment 0, so WriteAnalysisHead comes first in the tests. The numbers given out are
    // dropped, and exceptions pass through to the caller, which several tests rely on.
    void AddScanSpectrum(CAnalysisWriteImpl& writer, std::vector<double> intensities) {
        int32_t spectrum = -1;
        int32_t scan = -1;
        writer.AddSpectrum(spectrum, scan, 0, Condition(), Scan(std::move(intensities)));
    }

    // Declared first and so destroyed last: the hooks stay in place while the other members are
    // torn down.
    KvfHooksFixture m_hooks;
    NoCompressors m_noCompressors;
    TempFolder m_root;
    // Not there yet: the writer creates it.
    std::string m_folder = (m_root.Path() / "run.d").string();
};

TEST_F(AnalysisWriteTest, NewAnalysisHasItsHeadAndTheSideFileHeaders) {
    auto writer = NewWriter();
    CGuid guid;
    writer->GetAnalysisGuid(guid);
    EXPECT_FALSE(guid.IsNil());
    // Starts as a GUID that is not nil, so the nil result below must come from the call.
    CGuid secondary = guid;
    writer->GetSecondaryGuid(secondary);
    EXPECT_TRUE(secondary.IsNil());
    EXPECT_FALSE(writer->QueryCapability(1));
    const auto guidBytes = guid.ToBytes();

    // Read while the writer is open: the constructor alone must have put the whole head on disk.
    const auto kvf = File(kAnalysisFileName);
    // 36 bytes of file header, 76 of analysis header and 12 of the empty compressor table make
    // 124. The first later block therefore starts at 124.
    ASSERT_EQ(kvf.size(), 124u);
    EXPECT_EQ(At<uint32_t>(kvf, 0), 36u);
    EXPECT_EQ(At<uint32_t>(kvf, 4), 0xBFA00009u);
    EXPECT_EQ(At<uint32_t>(kvf, 8), 0xBFA00005u);
    // Three 64-bit positions: the meta information at 12, the quick information at 20 and the
    // closing table at 28. The last two stay 0 until the analysis is finished, which is how other
    // tests recognise an unfinished file.
    for (std::size_t offset : {12, 20, 28}) EXPECT_EQ(At<uint64_t>(kvf, offset), 0u) << offset;
    EXPECT_EQ(At<uint32_t>(kvf, 36), 76u);
    EXPECT_EQ(At<uint32_t>(kvf, 40), 0xBFA04001u);
    // Building the string from a char pointer stops at the first zero byte, so this also needs a
    // terminator after the text. The text starts at 44, after the length and tag of the header at
    // 36.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kvf.data()) + 44), "OMRA6.0.0.13");
    EXPECT_TRUE(std::equal(guidBytes.begin(), guidBytes.end(), kvf.begin() + 92));
    // Four separate bytes of 1. The third, at 110, becomes 2 when the registry has a standard
    // compressor, as the compression test checks.
    EXPECT_EQ(At<uint32_t>(kvf, 108), 0x01010101u);
    // An empty compressor table.
    EXPECT_EQ(At<uint32_t>(kvf, 112), 12u);
    EXPECT_EQ(At<uint32_t>(kvf, 116), 0xBFA04003u);
    EXPECT_EQ(At<uint16_t>(kvf, 120), 12u);
    EXPECT_EQ(At<uint16_t>(kvf, 122), 0u);

    // The side files equal the golden ones but for the analysis GUID and the CRC of its frame.
    const struct {
        const char* name;
        std::size_t head;
    } sideFiles[] = {{kIndexFileName, 194}, {kTableFileName, 196}};
    for (const auto& side : sideFiles) {
        SCOPED_TRACE(side.name);
        auto written = File(side.name);
        auto golden = ReadFileBytes(kGoldenSideFiles + "/" + side.name);
        ASSERT_EQ(written.size(), side.head);
        ASSERT_GE(golden.size(), side.head);
        // The golden file may go on after its head, while a new side file ends there.
        golden.resize(side.head);
        EXPECT_TRUE(std::equal(guidBytes.begin(), guidBytes.end(), written.begin() + 120));
        // Pointers make the loop change both originals, not copies. The 16 GUID bytes at 120 and
        // the 4 CRC bytes at 148 are cleared on both sides, so every other byte of the head must
        // match.
        for (auto* bytes : {&written, &golden}) {
            std::fill(bytes->begin() + 120, bytes->begin() + 136, 0);
            std::fill(bytes->begin() + 148, bytes->begin() + 152, 0);
        }
        // Compared as hex text, so that a failure shows the differing bytes in readable form.
        EXPECT_EQ(ToHex(written), ToHex(golden));
    }
}

TEST_F(AnalysisWriteTest, FolderHoldingAnAnalysisFileIsRefusedWithItsFilesUntouched) {
    // One such file is enough for refusal. The upper-case name shows that letter case does not
    // matter, and the last one that a further suffix counts as well.
    for (const char* name : {"analysis.kvf", "ANALYSIS.KVF_IDX", "analysis.kvf_xtr"}) {
        SCOPED_TRACE(name);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        const std::vector<uint8_t> existing{1, 2, 3};
        WriteFileBytes(fs::path(m_folder) / name, existing);
        const auto error = Thrown<COMRAFileException>([&] { NewWriter(); });
        EXPECT_EQ(error.GetErrorCode(), 125);
        EXPECT_EQ(ReadFileBytes(fs::path(m_folder) / name), existing);
        // The one entry is the existing file: the refused writer must not have created any of its
        // own.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
    }
}

TEST_F(AnalysisWriteTest, StartThatFailsPartWayLeavesNoFileAndASecondAttemptWorks) {
    // 100 bytes stop the head of analysis.kvf; 150 let it through and stop the first side file.
    for (const rlim_t limit : {rlim_t{100}, rlim_t{150}}) {
        SCOPED_TRACE(limit);
        fs::remove_all(m_folder);
        {
            // The limit covers the failing attempt alone. The inner scope lifts it before the
            // second attempt, which needs more than 150 bytes for its files.
            lumivane::test::ScopedFileSizeLimit limited(limit);
            // If the limit could not be set, the writer would succeed and the test would say
            // nothing about failures, so it stops here.
            ASSERT_TRUE(limited.Applied());
            EXPECT_THROW(NewWriter(), COMRABaseException);
        }
        // is_empty throws for a path that does not exist, so the folder itself must remain. Any
        // file left in it would make the next attempt refuse the folder.
        EXPECT_TRUE(fs::is_empty(m_folder));
        NewWriter().reset();
        EXPECT_EQ(File(kAnalysisFileName).size(), 124u + 20 + 64);
    }
}

TEST_F(AnalysisWriteTest, AnalysisFinishedWithoutSpectraHasEmptyTablesAndNoCalibrationFile) {
    // The pointer is a temporary, so reset() destroys the writer at once and its destructor
    // finishes the analysis.
    NewWriter().reset();
    const auto kvf = File(kAnalysisFileName);
    // Finishing appends 20 bytes of quick information at 124 and a 64-byte table at 144, so the
    // file ends at 208. The positions checked below point to these two blocks; the one at 12 stays
    // 0 because no meta information was set.
    ASSERT_EQ(kvf.size(), 124u + 20 + 64);
    EXPECT_EQ(At<uint64_t>(kvf, 12), 0u);
    EXPECT_EQ(At<uint64_t>(kvf, 20), 124u);
    EXPECT_EQ(At<uint64_t>(kvf, 28), 144u);
    // An empty quick-information block: length, tag and header size, then zeros. The last four
    // bytes, at offset 16 of the block, are the number of entries, which another test expects to
    // be 1.
    EXPECT_EQ(ToHex(std::vector<uint8_t>(kvf.begin() + 124, kvf.begin() + 144)),
              ToHex(ByteBuilder().U32(20).U32(0xBFA00008).U16(20).U16(0).U32(0).U32(0).Get()));
    EXPECT_EQ(At<uint32_t>(kvf, 144), 64u);
    EXPECT_EQ(At<uint32_t>(kvf, 148), 0xBFA0000Au);
    // After its 8 bytes of length and tag the table is all zeros, 56 bytes, since no block was
    // added that it could list.
    EXPECT_TRUE(std::all_of(kvf.begin() + 152, kvf.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(fs::exists(fs::path(m_folder) / kCalibrationFileName));
    EXPECT_TRUE(EndsWithFileEnd(File(kIndexFileName)));
    EXPECT_TRUE(EndsWithFileEnd(File(kTableFileName)));
}

TEST_F(AnalysisWriteTest, BlocksAreNumberedFromZeroIndexedAndReadBackFinishedOrNot) {
    auto writer = NewWriter();
    auto metaInfo = MetaInfo();
    metaInfo->SetInstrumentName("Voyager");
    writer->SetAnalysisMetaInfo(metaInfo);
    auto instrument = std::make_shared<CInstrumentInfoImpl>();
    instrument->SetThirdText("instrument-7");
    writer->SetInstrumentInfo(instrument);
    auto analysisCondition = std::make_shared<CAnalysisConditionImpl>();
    analysisCondition->AddParameterValues(IntValues{{5, 42}});
    writer->SetAnalysisCondition(analysisCondition);
    uint32_t segment = 99;
    writer->AddSegment(segment, Segment());
    EXPECT_EQ(segment, 0u);
    // Present before the first spectrum. An analysis without meta information and spectra, as in
    // the test above, has no such file.
    EXPECT_TRUE(fs::is_regular_file(fs::path(m_folder) / kCalibrationFileName));

    auto extension = std::make_shared<CExtensionDataImpl>();
    extension->AddExtension(BytesObject(CGuid("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), {7, 8}));
    int32_t spectrum = -1, scan = -1, line = -1, extensionNumber = -1;
    writer->AddSpectrum(spectrum, scan, line, extensionNumber, 0, Condition({500.25f}), Scan({1.0, 2.0, 3.0}),
                        Line(), extension);
    EXPECT_EQ(spectrum, 0);
    EXPECT_EQ(scan, 0);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(extensionNumber, 0);
    // A spectrum with a condition alone still takes the next spectrum number but no scan number.
    // The scan added after it is therefore number 1, although its spectrum is number 2.
    writer->AddSpectrum(spectrum, 0, Condition());
    EXPECT_EQ(spectrum, 1);
    writer->AddSpectrum(spectrum, scan, 0, Condition(), Scan({4.0, 5.0}));
    EXPECT_EQ(spectrum, 2);
    EXPECT_EQ(scan, 1);

    // Eleven entries in the order of writing: three for the whole analysis, one for the segment,
    // then four, one and two for the three spectra. The calls gave out spectrum numbers from zero,
    // while the index stores them from one: spectrum 0 appears as id 1. The last column keeps its
    // own count for each block type.
    ExpectIndex(IndexEntries(m_folder), {{RT_META_INFO_HEADER, 0, 0},
                                         {RT_INSTRUMENT_INFO, 0, 0},
                                         {RT_ANALYSIS_CONDITION, 0, 0},
                                         {RT_SEGMENT_CONDITION, 1, 0},
                                         {RT_SPECTRUM_CONDITION, 1, 0},
                                         {RT_SCAN_DATA, 1, 0},
                                         {RT_LINE_DATA, 1, 0},
                                         {RT_EXTENSION, 1, 0},
                                         {RT_SPECTRUM_CONDITION, 2, 1},
                                         {RT_SPECTRUM_CONDITION, 3, 2},
                                         {RT_SCAN_DATA, 3, 1}});
    const auto rows = TableRows(m_folder);
    ASSERT_EQ(rows.size(), 3u);
    // 500.25 has an exact float value, so comparing for equality is sound.
    EXPECT_EQ(rows[0].entry.values, std::vector<float>{500.25f});
    EXPECT_EQ(rows[0].entry.fixed.spectrumNumber, 1u);
    EXPECT_EQ(rows[2].entry.fixed.spectrumNumber, 3u);

    // Run once on the open analysis and once on the finished one, and both must give the same
    // answers. The ASSERT lines need a lambda without a result and leave the lambda, not the test,
    // when they fail.
    const auto readBack = [&] {
        auto reader = Reader();
        std::shared_ptr<const KvfRead::IAnalysisMetaInfo> metaRead;
        reader.GetAnalysisMetaInfo(metaRead);
        ASSERT_TRUE(metaRead);
        std::string text;
        metaRead->GetInstrumentName(text);
        EXPECT_EQ(text, "Voyager");
        // The test never sets this label, so it has to be filled in from the folder and the file
        // name. The cast to a reference throws if the object is of another class.
        EXPECT_EQ(dynamic_cast<const CAnalysisMetaInfoImpl&>(*metaRead).GetAnalysisLabel(),
                  m_folder + "/analysis.kvf");
        std::shared_ptr<const KvfRead::IInstrumentInfo> instrumentRead;
        reader.GetInstrumentInfo(instrumentRead);
        ASSERT_TRUE(instrumentRead);
        instrumentRead->GetThirdText(text);
        EXPECT_EQ(text, "instrument-7");
        std::shared_ptr<const KvfRead::IAnalysisCondition> conditionRead;
        reader.GetAnalysisCondition(conditionRead);
        ASSERT_TRUE(conditionRead);
        IntValues ints;
        conditionRead->GetParameterValues(ints);
        EXPECT_EQ(ints, (IntValues{{5, 42}}));
        std::shared_ptr<const KvfRead::ISegmentCondition> segmentRead;
        int32_t segmentIndex = -1;
        reader.GetSegment(segmentIndex, segmentRead, 0);
        EXPECT_TRUE(segmentRead);
        int32_t count = 0;
        reader.GetNumberOfSpectra(count);
        ASSERT_EQ(count, 3);
        reader.GetNumberOfSegments(count);
        EXPECT_EQ(count, 1);
        bool has = false;
        reader.HasLineSpectrum(has, 0);
        EXPECT_TRUE(has);
        reader.HasSpectrumExtension(has, 0);
        EXPECT_TRUE(has);
        reader.HasScanSpectrum(has, 1);
        EXPECT_FALSE(has);
        KvfRead::SpectrumConditionPtr condition;
        KvfRead::ScanSpectrumPtr scanRead;
        KvfRead::LineSpectrumPtr lineRead;
        KvfRead::ExtensionPtr extensionRead;
        // All start at -1, so that a number the reader fails to set cannot pass for a valid 0.
        int32_t number = -1, scanNumber = -1, lineNumber = -1, segmentNumber = -1, extensionNumberRead = -1;
        reader.GetSpectrum(condition, number, lineRead, lineNumber, scanRead, scanNumber, segmentNumber,
                           extensionRead, extensionNumberRead, 0);
        EXPECT_EQ(number, 0);
        EXPECT_EQ(segmentNumber, 0);
        ASSERT_TRUE(scanRead && lineRead && extensionRead);
        std::vector<double> values;
        scanRead->GetIntensities(values);
        EXPECT_EQ(values, (std::vector<double>{1.0, 2.0, 3.0}));
        lineRead->GetPositions(values);
        EXPECT_EQ(values, (std::vector<double>{4.0, 8.0}));
        // Index 2 is the third spectrum, counted from zero. Its scan has number 1 because the
        // second spectrum has none, so spectrum and scan numbers must not be mixed up.
        reader.GetSpectrum(condition, number, scanRead, scanNumber, segmentNumber, 2);
        EXPECT_EQ(number, 2);
        EXPECT_EQ(scanNumber, 1);
        scanRead->GetIntensities(values);
        EXPECT_EQ(values, (std::vector<double>{4.0, 5.0}));
    };
    {
        SCOPED_TRACE("being written");
        readBack();
    }
    // Destroying the writer finishes the analysis, so the second pass reads a file with its
    // closing blocks.
    writer.reset();
    {
        SCOPED_TRACE("finished");
        readBack();
    }
}

TEST_F(AnalysisWriteTest, SecondOnceOnlyBlocksAreLoggedAndNotWritten) {
    auto writer = NewWriter();
    WriteAnalysisHead(*writer);
    writer->SetInstrumentInfo(std::make_shared<CInstrumentInfoImpl>());
    writer->SetAnalysisCondition(std::make_shared<CAnalysisConditionImpl>());
    // Measured after the first block of each kind and before the repeats. Equal lengths afterwards
    // show that the repeats added nothing to either file.
    const uint64_t length = Length(kAnalysisFileName);
    const uint64_t indexLength = Length(kIndexFileName);
    m_hooks.Hooks().logs.clear();

    // A repeat is not an error for the caller: none of these three calls may throw, and each
    // leaves one log text, in the order of the calls.
    writer->SetAnalysisMetaInfo(MetaInfo());
    writer->SetInstrumentInfo(std::make_shared<CInstrumentInfoImpl>());
    writer->SetAnalysisCondition(std::make_shared<CAnalysisConditionImpl>());
    EXPECT_EQ(m_hooks.Hooks().logs, (std::vector<std::string>{kMetaInfoTwiceText, kInstrumentInfoTwiceText,
                                                              kAnalysisConditionTwiceText}));
    EXPECT_EQ(Length(kAnalysisFileName), length);
    EXPECT_EQ(Length(kIndexFileName), indexLength);
}

TEST_F(AnalysisWriteTest, SpectrumOfASegmentNotAddedIsLoggedAndWritten) {
    auto writer = NewWriter();
    WriteAnalysisHead(*writer);
    int32_t spectrum = -1;
    m_hooks.Hooks().logs.clear();
    // One segment has been added. A spectrum for segment number 1 passes without a log text, while
    // number 2 is logged. The spectrum is written in both cases, as the index entry with id 2
    // shows.
    writer->AddSpectrum(spectrum, 1, Condition());
    EXPECT_TRUE(m_hooks.Hooks().logs.empty());
    writer->AddSpectrum(spectrum, 2, Condition());
    EXPECT_EQ(spectrum, 1);
    EXPECT_EQ(m_hooks.Hooks().logs, std::vector<std::string>{" invalid segment"});
    EXPECT_EQ(IndexEntries(m_folder).back().spectrumNumber, 2u);
}

TEST_F(AnalysisWriteTest, EveryWriteAfterFinishingIsRefused) {
    auto writer = NewWriter();
    WriteAnalysisHead(*writer);
    writer->Finish();
    // Finishing twice is allowed, and the second call must not throw. Tests and the destructor can
    // thus both finish without asking first.
    writer->Finish();
    const auto finished = File(kAnalysisFileName);
    uint32_t segment = 0;
    int32_t spectrum = 0;
    // The calls are kept as functions so that one loop can check them all. They capture by
    // reference, so the writer must stay alive until the loop is done.
    const std::function<void()> calls[] = {
        [&] { writer->SetInstrumentInfo(std::make_shared<CInstrumentInfoImpl>()); },
        [&] { writer->SetAnalysisMetaInfo(MetaInfo()); },
        [&] { writer->SetAnalysisCondition(std::make_shared<CAnalysisConditionImpl>()); },
        [&] { writer->AddSegment(segment, Segment()); },
        [&] { writer->AddSpectrum(spectrum, 0, Condition()); },
    };
    for (const auto& call : calls)
        ExpectError<COMRAContentException>(call, 1281, "analysis already finished");
    EXPECT_EQ(File(kAnalysisFileName), finished);
}

TEST_F(AnalysisWriteTest, FullDiskFinishesTheAnalysisBeforeTheSpectrum) {
    for (const bool queryFails : {false, true}) {
        SCOPED_TRACE(queryFails ? "query fails" : "not enough");
        // The writer refuses a folder that already holds an analysis, so the second round needs it
        // gone. The hooks are reset as well, because the first round left them reporting a full
        // disk.
        fs::remove_all(m_folder);
        m_hooks.Hooks().spaces = {Plenty()};
        m_hooks.Hooks().queryFails = false;
        auto writer = NewWriter();
        WriteAnalysisHead(*writer);
        AddScanSpectrum(*writer, {1.0, 2.0});
        // The end of the last complete spectrum. Closing blocks that start exactly here prove that
        // no byte of the refused spectrum was written.
        const uint64_t length = Length(kAnalysisFileName);

        m_hooks.Hooks().spaces = {{4096, uint64_t{1} << 30, 4096}};
        m_hooks.Hooks().queryFails = queryFails;
        const auto error = Thrown<COMRAFileException>([&] { AddScanSpectrum(*writer, {3.0}); });
        if (queryFails) {
            // The two causes are told apart by code: 127 when the space cannot be asked for, 121
            // when the answer is too small.
            EXPECT_EQ(error.GetErrorCode(), 127);
            EXPECT_EQ(error.GetMessage(), "GetDiskFreeSpaceEx failed");
        } else {
            EXPECT_EQ(error.GetErrorCode(), 121);
            EXPECT_EQ(error.GetMessage().rfind("DiskSizeCheck required: ", 0), 0u) << error.GetMessage();
        }
        EXPECT_EQ(error.GetFileName(), m_folder);
        // Finished, not failed: the space is checked before the first byte of the spectrum, so the
        // file is still whole and can be closed properly.
        EXPECT_TRUE(writer->IsFinished());
        EXPECT_FALSE(writer->IsFailed());
        const auto kvf = File(kAnalysisFileName);
        EXPECT_EQ(At<uint64_t>(kvf, 20), length);
        EXPECT_EQ(At<uint32_t>(kvf, length + 16), 1u);  // one quick-information entry
        // Each block starts with its own length, so the table follows at the quick information's
        // position plus that length. The table's length must in turn lead exactly to the end of
        // the file.
        const uint64_t tablePosition = length + At<uint32_t>(kvf, length);
        EXPECT_EQ(At<uint64_t>(kvf, 28), tablePosition);
        EXPECT_EQ(At<uint32_t>(kvf, tablePosition + 4), 0xBFA0000Au);
        EXPECT_EQ(kvf.size(), tablePosition + At<uint32_t>(kvf, tablePosition));
        ExpectError<COMRAContentException>([&] { AddScanSpectrum(*writer, {3.0}); }, 1281,
                                           "analysis already finished");

        // The query works again before the destructor runs, but the reported space is still the
        // small one. The side files must get their end records all the same.
        m_hooks.Hooks().queryFails = false;
        writer.reset();
        EXPECT_TRUE(EndsWithFileEnd(File(kIndexFileName)));
        EXPECT_TRUE(EndsWithFileEnd(File(kTableFileName)));
        int32_t count = 0;
        Reader().GetNumberOfSpectra(count);
        EXPECT_EQ(count, 1);
    }
}

TEST_F(AnalysisWriteTest, SideFileOutOfSpaceWithinASpectrumLeavesTheWriterFailed) {
    auto writer = NewWriter();
    WriteAnalysisHead(*writer);
    AddScanSpectrum(*writer, {1.0, 2.0});
    // The spectrum's own check still finds room; the table row's check does not.
    m_hooks.Hooks().queries = 0;
    m_hooks.Hooks().spaces = {Plenty(), {4096, uint64_t{1} << 30, 4096}};
    const auto error = Thrown<COMRAFileException>([&] { AddScanSpectrum(*writer, {3.0}); });
    EXPECT_EQ(error.GetErrorCode(), 121);
    // Here the shortage shows up after the spectrum has been started, so the analysis cannot be
    // closed as complete. Compare the test above, where the same shortage ends in a finished file.
    EXPECT_TRUE(writer->IsFailed());
    // There is room again, yet the next spectrum is refused with code 101: a failed writer stays
    // failed.
    m_hooks.Hooks().spaces = {Plenty()};
    EXPECT_EQ(ContentErrorCode([&] { AddScanSpectrum(*writer, {4.0}); }), 101);
    writer.reset();

    // The quick-information position is still 0, so a reader can tell that the analysis was never
    // finished.
    EXPECT_EQ(At<uint64_t>(File(kAnalysisFileName), 20), 0u);
    const auto table = File(kTableFileName);
    EXPECT_TRUE(EndsWithFileEnd(table));
    // With the last 12 bytes cut off there must be no second end record before them, so it was
    // written exactly once.
    EXPECT_FALSE(EndsWithFileEnd(std::vector<uint8_t>(table.begin(), table.end() - 12)));
    EXPECT_EQ(TableRows(m_folder).size(), 1u);
    int32_t count = 0;
    Reader().GetNumberOfSpectra(count);
    EXPECT_EQ(count, 1);
}

TEST_F(AnalysisWriteTest, FailedWriteLeavesTheWriterFailedAndTheAnalysisUnfinished) {
    auto writer = NewWriter();
    WriteAnalysisHead(*writer);
    AddScanSpectrum(*writer, {1.0, 2.0, 3.0});
    // The limit below is counted from here. The hooks still report plenty of space, so the check
    // beforehand passes and it is the write itself that fails.
    const uint64_t length = Length(kAnalysisFileName);
    {
        // Room for the condition of the next spectrum, not for its scan.
        lumivane::test::ScopedFileSizeLimit limit(length + 1000);
        ASSERT_TRUE(limit.Applied());
        ExpectError<COMRAContentException>([&] { AddScanSpectrum(*writer, std::vector<double>(10000, 1.0)); },
                                           101, "writing incomplete");
    }
    EXPECT_TRUE(writer->IsFailed());
    // Taken after the failure, since part of the refused spectrum may have reached the file. The
    // checks below ask that nothing more is added, not that this part is removed.
    const uint64_t failedLength = Length(kAnalysisFileName);
    const uint64_t indexLength = Length(kIndexFileName);
    uint32_t segment = 0;
    int32_t spectrum = 0;
    const std::function<void()> calls[] = {
        [&] { AddScanSpectrum(*writer, {1.0}); },
        [&] { writer->AddSpectrum(spectrum, 0, Condition()); },
        [&] { writer->AddSegment(segment, Segment()); },
        [&] { writer->SetAnalysisCondition(std::make_shared<CAnalysisConditionImpl>()); },
    };
    for (const auto& call : calls) {
        const auto error = Thrown<COMRAContentException>(call);
        EXPECT_EQ(error.GetErrorCode(), 101);
    }
    // On a failed writer Finish must return quietly, and it must not add closing blocks or fill in
    // the two positions.
    writer->Finish();
    writer.reset();

    const auto kvf = File(kAnalysisFileName);
    EXPECT_EQ(kvf.size(), failedLength);
    EXPECT_EQ(At<uint64_t>(kvf, 20), 0u);
    EXPECT_EQ(At<uint64_t>(kvf, 28), 0u);
    const auto index = File(kIndexFileName);
    // Just the 12-byte end record is added: none of the refused calls left an index entry.
    EXPECT_EQ(index.size(), indexLength + 12);
    EXPECT_TRUE(EndsWithFileEnd(index));
    EXPECT_TRUE(EndsWithFileEnd(File(kTableFileName)));

    auto reader = Reader();
    int32_t count = 0;
    reader.GetNumberOfSpectra(count);
    // The reader still finds the spectrum completed before the failure and does not count the
    // broken one.
    ASSERT_EQ(count, 1);
    KvfRead::SpectrumConditionPtr condition;
    KvfRead::ScanSpectrumPtr scan;
    int32_t number = -1, scanNumber = -1, segmentNumber = -1;
    reader.GetSpectrum(condition, number, scan, scanNumber, segmentNumber, 0);
    ASSERT_TRUE(scan);
    std::vector<double> values;
    scan->GetIntensities(values);
    EXPECT_EQ(values, (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST_F(AnalysisWriteTest, FinishingThatFailsInTheDestructorIsLoggedAndNeverPresentedAsFinished) {
    auto writer = NewWriter();
    WriteAnalysisHead(*writer);
    // 200 values make analysis.kvf longer than both side files. A limit of exactly its length then
    // stops the closing blocks but leaves room for the side files' end records, which the two
    // ASSERT lines confirm.
    AddScanSpectrum(*writer, std::vector<double>(200, 1.0));
    const uint64_t length = Length(kAnalysisFileName);
    // The side files stay below the limit, so that their end records still fit.
    ASSERT_LT(Length(kIndexFileName) + 12, length);
    ASSERT_LT(Length(kTableFileName) + 12, length);
    m_hooks.Hooks().logs.clear();
    m_hooks.Hooks().levels.clear();
    {
        lumivane::test::ScopedFileSizeLimit limit(length);
        ASSERT_TRUE(limit.Applied());
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // program. The failure has to be seen in the log instead.
        writer.reset();
    }
    ASSERT_EQ(m_hooks.Hooks().logs.size(), 1u);
    // rfind with position 0 looks at the start of the text alone, so this tests the prefix and
    // leaves the reason after it open.
    EXPECT_EQ(m_hooks.Hooks().logs[0].rfind("KVF: could not finish the analysis in " + m_folder, 0), 0u)
        << m_hooks.Hooks().logs[0];
    EXPECT_EQ(m_hooks.Hooks().levels[0], QORV::OMRA::kLogError);
    const auto kvf = File(kAnalysisFileName);
    EXPECT_EQ(kvf.size(), length);
    EXPECT_EQ(At<uint64_t>(kvf, 20), 0u);
    EXPECT_EQ(At<uint64_t>(kvf, 28), 0u);
    EXPECT_TRUE(EndsWithFileEnd(File(kIndexFileName)));
    EXPECT_TRUE(EndsWithFileEnd(File(kTableFileName)));
}

TEST_F(AnalysisWriteTest, RefusedSpectraWriteNothingAndLeaveTheWriterUsable) {
    auto writer = NewWriter();
    WriteAnalysisHead(*writer);
    int32_t spectrum = -1, scan = -1, line = -1, extension = -1;
    uint32_t segment = 0;
    const struct {
        const char* name;
        std::function<void()> call;
        int32_t code;
        std::string message;
    } cases[] = {
        {"256 precursor values",
         [&] { writer->AddSpectrum(spectrum, 0, Condition(std::vector<float>(256, 1.0f))); }, 101,
         "writing incomplete"},
        {"empty condition",
         [&] { writer->AddSpectrum(spectrum, 0, std::shared_ptr<KvfWrite::ISpectrumCondition>()); }, 1,
         "class QORV::OMRA::KVF::WRITE::ISpectrumCondition"},
        {"empty scan",
         [&] {
             writer->AddSpectrum(spectrum, scan, 0, Condition(), std::shared_ptr<KvfWrite::IScanSpectrum>());
         },
         1, "class QORV::OMRA::KVF::WRITE::IScanSpectrum"},
        {"empty line",
         [&] {
             // The condition, the scan and the extension are valid and just the line is empty.
             // That nothing is written even so shows that the arguments are checked before the
             // first block goes out.
             writer->AddSpectrum(spectrum, scan, line, extension, 0, Condition(), Scan({1.0}),
                                 std::shared_ptr<KvfWrite::ILineSpectrum>(),
                                 std::make_shared<CExtensionDataImpl>());
         },
         1, "class QORV::OMRA::KVF::WRITE::ILineSpectrum"},
        {"empty segment",
         [&] { writer->AddSegment(segment, std::shared_ptr<KvfWrite::ISegmentCondition>()); }, 1,
         "class QORV::OMRA::KVF::WRITE::ISegmentCondition"},
    };
    // All three files are compared whole, so that a refused call can leave neither a stray index
    // entry nor a table row.
    const auto before = File(kAnalysisFileName);
    const auto indexBefore = File(kIndexFileName);
    const auto tableBefore = File(kTableFileName);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Catching the base class covers cases that throw different types. If nothing is thrown,
        // ADD_FAILURE records it and the file checks still run.
        try {
            c.call();
            ADD_FAILURE() << "nothing thrown";
        } catch (const COMRABaseException& error) {
            EXPECT_EQ(error.GetErrorCode(), c.code);
            EXPECT_EQ(error.GetMessage(), c.message);
        }
        EXPECT_EQ(File(kAnalysisFileName), before);
        EXPECT_EQ(File(kIndexFileName), indexBefore);
        EXPECT_EQ(File(kTableFileName), tableBefore);
    }
    EXPECT_FALSE(writer->IsFailed());
    // 255 precursor values are the most that is accepted, one fewer than the refused case. The
    // spectrum gets number 0, so the refused attempts used up no numbers.
    writer->AddSpectrum(spectrum, 0, Condition(std::vector<float>(255, 1.0f)));
    EXPECT_EQ(spectrum, 0);
    EXPECT_EQ(TableRows(m_folder).at(0).entry.values.size(), 255u);
}

TEST_F(AnalysisWriteTest, CalibrationFileThatCannotBeWrittenIsReportedAndTheAnalysisGoesOn) {
    // A folder with the file's name makes it impossible to create the file. It does not count as
    // an existing analysis, so the writer still accepts the folder.
    fs::create_directories(fs::path(m_folder) / kCalibrationFileName);
    auto writer = NewWriter();
    // The empty pointer is refused with its own error and does not count as the one allowed meta
    // information: the next call is still carried out rather than logged as a repeat.
    ExpectError<COMRABaseException>(
        [&] { writer->SetAnalysisMetaInfo(std::shared_ptr<KvfWrite::IAnalysisMetaInfo>()); }, 1,
        "class QORV::OMRA::KVF::WRITE::IAnalysisMetaInfo");
    const auto error = Thrown<COMRAFileException>([&] { writer->SetAnalysisMetaInfo(MetaInfo()); });
    EXPECT_EQ(error.GetErrorCode(), 98);
    EXPECT_EQ(error.GetMessage().rfind("could not create calibration information file: ", 0), 0u)
        << error.GetMessage();
    // The message must go on after the prefix, so that it carries a reason.
    EXPECT_GT(error.GetMessage().size(), std::strlen("could not create calibration information file: "));
    EXPECT_EQ(error.GetFileName(), m_folder);
    EXPECT_FALSE(writer->IsFailed());
    uint32_t segment = 0;
    writer->AddSegment(segment, Segment());
    AddScanSpectrum(*writer, {1.0});
    writer.reset();
    // The meta information is at 124, directly after the head, so its block was written although
    // the call reported an error for the calibration file.
    EXPECT_EQ(At<uint64_t>(File(kAnalysisFileName), 12), 124u);
    int32_t count = 0;
    Reader().GetNumberOfSpectra(count);
    EXPECT_EQ(count, 1);
}

TEST_F(AnalysisWriteTest, ScansAreCompressedWithTheRegistrysStandardCompressor) {
    // Declared before the writer, which keeps a pointer to its registry, and so destroyed after
    // it.
    ZlibCompressorFolder zlib;
    std::string description;
    zlib.Compressor()->GetDescription(description);
    ASSERT_FALSE(description.empty());
    auto writer = NewWriter(&zlib.Registry());
    WriteAnalysisHead(*writer);
    const std::vector<double> intensities{1.0, 2.0, 2.0, 2.0, 3.0};
    AddScanSpectrum(*writer, intensities);

    const auto kvf = File(kAnalysisFileName);
    EXPECT_EQ(kvf.at(36 + 74), 2u);
    // The entry has 24 fixed bytes, two 16-bit sizes, a 32-bit value and a 16-byte GUID, then the
    // description with its zero byte. It starts at 124, after the table's 12-byte head, so the
    // text is at 148.
    const std::size_t entrySize = 24 + description.size() + 1;
    EXPECT_EQ(At<uint32_t>(kvf, 112), 12 + entrySize);
    EXPECT_EQ(kvf.at(122), 1u);
    EXPECT_EQ(At<uint16_t>(kvf, 124), entrySize);
    EXPECT_EQ(At<uint16_t>(kvf, 126), description.size() + 1);
    EXPECT_EQ(At<uint32_t>(kvf, 128), 0x1001u);
    const auto guid = CGuid(kZlibCompressorGuid).ToBytes();
    EXPECT_TRUE(std::equal(guid.begin(), guid.end(), kvf.begin() + 132));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kvf.data()) + 148), description);

    const auto entries = IndexEntries(m_folder);
    // The entry's offset is used next, so the test stops unless the last entry really is the
    // scan's.
    ASSERT_EQ(entries.back().type, RT_SCAN_DATA);
    // Element type 2: compressed bytes.
    EXPECT_EQ(kvf.at(entries.back().offset + 20), 2u);

    writer.reset();
    // The reader is given the same registry, because it needs this compressor to unpack the scan.
    // Equal values below show that nothing was lost on the way.
    auto reader = Reader(&zlib.Registry());
    KvfRead::SpectrumConditionPtr condition;
    KvfRead::ScanSpectrumPtr scan;
    int32_t number = -1, scanNumber = -1, segmentNumber = -1;
    reader.GetSpectrum(condition, number, scan, scanNumber, segmentNumber, 0);
    ASSERT_TRUE(scan);
    std::vector<double> values;
    scan->GetIntensities(values);
    EXPECT_EQ(values, intensities);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
