// The golden side files are laid out by tests/kvf/golden/make_golden.py from the record tables,
// with an independent CRC implementation; the reader must take them entry by entry.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "backends/kvf/container/acquisition_readable_file.h"
#include "tests/kvf/kvf_test_files.h"
#include "tests/kvf/kvf_test_hooks.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace QORV::OMRA::KVF;
using lumivane::test::KvfHooksFixture;
using lumivane::test::ReadFileBytes;
using lumivane::test::TempFolder;
using QORV::GVL::GENERIC::CGuid;

const std::string kGoldenDir = LMV_KVF_GOLDEN_DIR;
const std::string kSideFiles = kGoldenDir + "/sidefiles";
const CGuid kGoldenGuid("6B1D3C2A-4E5F-1A2B-8C9D-0E1F20314253");

// Runs the generator into a temporary folder and compares what it writes, byte for byte, with the
// checked-in files. A change to the generator without new golden files, or the reverse, fails
// here.
TEST(GoldenSideFilesTest, GeneratorStillWritesTheCheckedInFiles) {
    TempFolder folder;
    // The paths stand in single quotes so that one with a space still reaches the shell as one
    // argument. The leading std::string makes the + operators join text, since two string literals
    // cannot be added.
    const std::string command = std::string("'") + LMV_SYSTEM_PYTHON3 + "' '" + kGoldenDir +
                                "/make_golden.py' '" + folder.Path().string() + "'";
    // Asserted, not just expected: without an exit code of 0 there may be no output to compare.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : {"analysis.kvf_idx", "analysis.kvf_xtr"}) {
        EXPECT_EQ(ReadFileBytes(folder.Path() / "sidefiles" / name), ReadFileBytes(kSideFiles + "/" + name))
            << name;
    }
    EXPECT_EQ(ReadFileBytes(folder.Path() / "finished" / "analysis.kvf"),
              ReadFileBytes(kGoldenDir + "/finished/analysis.kvf"));
}

TEST(GoldenSideFilesTest, IndexReadsEntryByEntry) {
    KvfHooksFixture hooks;
    CAcquisitionReadableFile file(KvfSideFileKind::kIndex);
    file.Open(kSideFiles, "analysis.kvf_idx");
    EXPECT_EQ(file.GetGuid(), kGoldenGuid);
    EXPECT_FALSE(file.IsBeingAcquired());
    KvfIndexTableHead head{};
    ASSERT_TRUE(file.ReadIndexHead(head));
    EXPECT_EQ(head.frameLength, 42);
    struct Expected {
        uint16_t type;
        uint32_t spectrum;
        uint64_t offset;
    };
    // The fields are copied out because the next read reuses `entry`; the loop stops at the first
    // read that returns false.
    std::vector<Expected> entries;
    KvfIndexEntry entry{};
    while (file.ReadIndexEntry(entry)) entries.push_back({entry.type, entry.spectrumNumber, entry.offset});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].type, RT_META_INFO_HEADER);
    EXPECT_EQ(entries[0].offset, 124u);
    EXPECT_EQ(entries[1].type, RT_SPECTRUM_CONDITION);
    EXPECT_EQ(entries[1].spectrum, 1u);
    EXPECT_EQ(entries[2].type, RT_SCAN_DATA);
    EXPECT_EQ(entries[2].offset, 520u);
    // Ties the false that ended the loop to the end of the file.
    EXPECT_TRUE(file.AtFileEnd());
    // No recorded sleep: a file that is not being acquired is read to its end without waiting for
    // more entries.
    EXPECT_TRUE(hooks.Hooks().sleeps.empty());
}

TEST(GoldenSideFilesTest, TableReadsRowByRow) {
    CAcquisitionReadableFile file(KvfSideFileKind::kTable);
    file.Open(kSideFiles, "analysis.kvf_xtr");
    KvfTableHead head{};
    ASSERT_TRUE(file.ReadTableHead(head));
    EXPECT_EQ(head.frameLength, 44);

    // One object takes both rows. The first has just its fixed part, the second also values, a
    // blob and a sub-entry, so the variable parts are seen empty and filled.
    KvfTableRow row;
    ASSERT_TRUE(file.ReadTableRow(row));
    EXPECT_EQ(row.entry.fixed.spectrumNumber, 1u);
    EXPECT_EQ(row.entry.fixed.timeStamp, 1000);
    EXPECT_TRUE(row.entry.values.empty());
    EXPECT_TRUE(row.entry.blob.empty());
    EXPECT_TRUE(row.subEntries.empty());

    ASSERT_TRUE(file.ReadTableRow(row));
    const KvfQuickInfoEntry& fixed = row.entry.fixed;
    EXPECT_EQ(fixed.spectrumNumber, 2u);
    EXPECT_EQ(fixed.segmentNumber, 1u);
    EXPECT_EQ(fixed.dataFlags, 3u);
    // 250.25 and the other fractions here are exact in binary, so plain equality holds for floats.
    EXPECT_EQ(fixed.lastPeakPosition, 250.25f);
    EXPECT_EQ(fixed.acquisitionMode, 1);
    EXPECT_EQ(fixed.scanMode, 2);
    EXPECT_EQ(fixed.conditionValue, 0.75f);
    EXPECT_EQ(fixed.calibrationHeadWord1, 9);
    EXPECT_EQ(row.entry.values, (std::vector<float>{500.25f, 250.5f}));
    EXPECT_EQ(row.entry.blob, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    ASSERT_EQ(row.subEntries.size(), 1u);
    EXPECT_EQ(row.subEntries[0].head.headLength, 24);
    EXPECT_EQ(row.subEntries[0].payload, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));

    // With two rows stored, the third read reports the end by returning false, not by throwing.
    EXPECT_FALSE(file.ReadTableRow(row));
    EXPECT_TRUE(file.AtFileEnd());
}

}  // namespace
