#include "backends/voxen/writer/keltra_parameter_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace QORV::OMRA::VOXEN;

namespace {

using Table = KeltraParameterTable;

std::uint32_t U32(const std::vector<std::uint8_t>& image, std::size_t at) {
    return static_cast<std::uint32_t>(image[at]) | static_cast<std::uint32_t>(image[at + 1]) << 8 |
           static_cast<std::uint32_t>(image[at + 2]) << 16 | static_cast<std::uint32_t>(image[at + 3]) << 24;
}

std::string Name(const std::vector<std::uint8_t>& image, std::size_t at) {
    const char* name = reinterpret_cast<const char*>(&image[at]);
    return std::string(name, strnlen(name, 8));
}

struct Record {
    std::size_t offset;
    std::string name;
    std::uint32_t size;
    std::uint32_t flags;
};

std::vector<Record> FixedRecords(const std::vector<std::uint8_t>& image) {
    std::vector<Record> records;
    for (std::size_t at = 0; at < Table::kVariableSectionOffset; at += Table::kFixedRecordBytes) {
        records.push_back({at, Name(image, at), U32(image, at + 8), U32(image, at + 12)});
    }
    return records;
}

/// The records of the variable section up to and including ENDE.
std::vector<Record> VariableRecords(const std::vector<std::uint8_t>& image) {
    std::vector<Record> records;
    for (std::size_t at = Table::kVariableSectionOffset; at + 24 <= image.size();) {
        records.push_back({at, Name(image, at), U32(image, at + 8), U32(image, at + 12)});
        if (records.back().name == "ENDE") break;
        at += 24 + records.back().size;
    }
    return records;
}

TEST(KeltraParameterTable, HeaderRecordHoldsCountAndLength) {
    const std::vector<std::uint8_t>& image = Table::Image();
    ASSERT_EQ(image.size(), 77056u);
    EXPECT_EQ(Name(image, 0), "A000");
    EXPECT_EQ(U32(image, 24), 383u);
    EXPECT_EQ(U32(image, 28), 77052u);
    EXPECT_EQ((U32(image, 12) >> 16) & 0xF, 1u) << "integer type";
    EXPECT_EQ(U32(image, 12) & 0xFF, 0u) << "no group";
    EXPECT_EQ(U32(image, 77052), 0u) << "four zero bytes close the image";
    EXPECT_EQ(Table::Copy(), image);
}

TEST(KeltraParameterTable, FixedSectionIsSortedWithMarkersForArrays) {
    const std::vector<std::uint8_t>& image = Table::Image();
    const std::vector<Record> fixed = FixedRecords(image);
    ASSERT_EQ(fixed.size(), 383u);
    EXPECT_EQ(fixed.back().name, "Zzzz");
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        SCOPED_TRACE(fixed[i].name);
        EXPECT_EQ(image[fixed[i].offset + 7], 0) << "at most 7 characters";
        EXPECT_EQ(fixed[i].size, 8u);
        EXPECT_EQ(U32(image, fixed[i].offset + 16), 0u);
        EXPECT_EQ(U32(image, fixed[i].offset + 20), 0u);
        if (i > 0) {
            EXPECT_LT(std::strcmp(fixed[i - 1].name.c_str(), fixed[i].name.c_str()), 0);
        }
        const bool array = (fixed[i].flags & Table::kArrayFlag) != 0;
        EXPECT_EQ(std::memcmp(&image[fixed[i].offset + 24], "ZZ00", 4) == 0, array);
    }
}

TEST(KeltraParameterTable, VariableSectionHoldsEveryArrayAndTextThenEnde) {
    const std::vector<std::uint8_t>& image = Table::Image();
    const std::vector<Record> variable = VariableRecords(image);
    ASSERT_EQ(variable.size(), 105u);
    EXPECT_EQ(variable.front().offset, 12256u);
    EXPECT_EQ(variable.back().name, "ENDE");
    EXPECT_EQ(variable.back().offset, 77024u);
    EXPECT_EQ(variable.back().size, 4u);
    EXPECT_EQ(variable.back().flags, 0u);

    std::map<std::string, std::uint32_t> markedInFixed;
    for (const Record& record : FixedRecords(image)) {
        if ((record.flags & Table::kArrayFlag) != 0) markedInFixed[record.name] = record.flags;
    }
    std::map<std::string, std::uint32_t> inVariable;
    std::uint32_t valueBytes = 0;
    for (std::size_t i = 0; i + 1 < variable.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(std::strcmp(variable[i - 1].name.c_str(), variable[i].name.c_str()), 0);
        }
        inVariable[variable[i].name] = variable[i].flags;
        valueBytes += variable[i].size;
    }
    EXPECT_EQ(inVariable, markedInFixed) << "the same names and flags in both sections";
    EXPECT_EQ(valueBytes, 62272u);
}

TEST(KeltraParameterTable, CountsPerTypeAndGroup) {
    std::map<std::string, int> perType;
    std::map<std::string, int> perFiles;
    for (const Record& record : FixedRecords(Table::Image())) {
        if (record.name == "A000" || record.name == "Zzzz") continue;
        const bool array = (record.flags & Table::kArrayFlag) != 0;
        perType[(array ? "array " : "scalar ") + std::to_string((record.flags >> 16) & 0xF)]++;
        const std::uint32_t groups = record.flags & 0xFF;
        const bool acqu = (groups & kKeltraGroupAcqu) != 0;
        const bool proc = (groups & kKeltraGroupProc) != 0;
        perFiles[acqu && proc ? "both" : acqu ? "acqu" : proc ? "proc" : "neither"]++;
        if (!acqu && !proc) {
            EXPECT_NE(groups & kKeltraGroupCurd, 0u) << record.name;
        }
    }
    const std::map<std::string, int> types = {{"scalar 1", 66}, {"scalar 3", 86}, {"scalar 4", 66},
                                              {"scalar 5", 37}, {"scalar 6", 22}, {"array 1", 4},
                                              {"array 3", 5},   {"array 4", 9},   {"array 8", 86}};
    EXPECT_EQ(perType, types);
    const std::map<std::string, int> files = {{"acqu", 196}, {"proc", 131}, {"both", 44}, {"neither", 10}};
    EXPECT_EQ(perFiles, files);
}

}  // namespace
