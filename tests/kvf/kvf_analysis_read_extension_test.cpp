// The reader of extension.kvf: anonymous data blocks handed out by type, damaged frames and
// blocks skipped or ending the scan, and told, blocks an acquisition appends while the file is read, and the
// factory function that opens the file.

#include "backends/kvf/container/kvf_analysis_read_extension.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/factory/kvf_object_factory.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omracontainer/file_access_low_stdio.h"
#include "omra/src/omrageneric/parameter_value_collection.h"
#include "tests/kvf/kvf_test_files.h"
#include "tests/kvf/kvf_test_hooks.h"
#include "tests/support/content_errors.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::AppendFrame;
using lumivane::test::ByteBuilder;
using lumivane::test::kNoOffset;
using lumivane::test::KvfHooksFixture;
using lumivane::test::ReadFileBytes;
using lumivane::test::SideFileHeaders;
using lumivane::test::TempFolder;
using lumivane::test::ThrowsContentError;
using lumivane::test::WriteFileBytes;
using QORV::GVL::GENERIC::CGuid;

const std::string kTypeA = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::string kTypeB = "f0e1d2c3-b4a5-4697-8879-6a5b4c3d2e1f";

/// The block's fields; `dataOffset` and `size` default to the layout's (data right after the
/// 36-byte fixed part).
struct Block {
    std::string type;
    uint32_t key = 0;
    std::vector<uint8_t> data;
    int64_t dataOffset = -1;
    int64_t size = -1;
    uint32_t identifier = 0xBFA04002;
};

std::vector<uint8_t> BlockBytes(const Block& block) {
    const uint32_t offset = block.dataOffset < 0 ? 36 : static_cast<uint32_t>(block.dataOffset);
    const auto size =
        block.size < 0 ? static_cast<uint32_t>(36 + block.data.size()) : static_cast<uint32_t>(block.size);
    const auto guid = CGuid(block.type).ToBytes();
    return ByteBuilder()
        .U32(size)
        .U32(block.identifier)
        .U32(offset)
        .U32(block.key)
        .Bytes(guid.data(), guid.size())
        .U32(0)
        .Bytes(block.data)
        .Take();
}

std::vector<uint8_t> Framed(const std::vector<uint8_t>& payload) {
    ByteBuilder builder;
    AppendFrame(builder, payload);
    return builder.Take();
}

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIx64, value);
    return text;
}

std::vector<uint8_t> FileEnd() { return ByteBuilder().U32(12).U32(0xBFA05003).U32(0).Take(); }

std::vector<uint32_t> Keys(const AnonymousDataList& blocks) {
    std::vector<uint32_t> keys;
    for (const auto& block : blocks) keys.push_back(block.first);
    return keys;
}

class AnalysisReadExtensionTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_folder.Path().string(); }
    std::string File() const { return (m_folder.Path() / "extension.kvf").string(); }

    /// extension.kvf: the two header frames, one frame per payload, the file-end record.
    void WriteExtension(const std::vector<std::vector<uint8_t>>& payloads, bool withFileEnd = true) {
        ByteBuilder builder = SideFileHeaders(0xBFA06001);
        for (const auto& payload : payloads) AppendFrame(builder, payload);
        if (withFileEnd) builder.Bytes(FileEnd());
        WriteFileBytes(File(), builder.Take());
    }
    void Append(const std::vector<uint8_t>& bytes) {
        std::ofstream out(File(), std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    TempFolder m_folder;
    KvfHooksFixture m_hooks;
};

TEST_F(AnalysisReadExtensionTest, BlocksOfTheRequestedTypeInFileOrderWithTheirKeys) {
    ParameterValueCollectionEx<int32_t> stored;
    stored.push_back({7, 70});
    stored.push_back({8, 80});
    QORV::GVL::GENERIC::OHeapBinary out;
    stored.Serialize(out);
    WriteExtension({BlockBytes({kTypeA, 11, out.GetBytes()}), BlockBytes({kTypeB, 12, {1, 2}}),
                    BlockBytes({kTypeA, 13, {}})});

    CAnalysisReadExtensionImpl reader(Folder());
    std::string container;
    reader.GetContainerGuid(container);
    EXPECT_EQ(container, CGuid::FromBytes(lumivane::test::LibraryHeaderPayload().data() + 56).ToString());
    EXPECT_FALSE(reader.IsBeingAcquired());

    AnonymousDataList blocks{{99, nullptr}};  // emptied first
    for (const std::string& type : {kTypeA, std::string("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D")}) {
        ASSERT_TRUE(reader.GetAll(blocks, type)) << type;
        EXPECT_EQ(Keys(blocks), (std::vector<uint32_t>{11, 13})) << type;
    }
    CGuid type;
    blocks[0].second->GetGuid(type);
    EXPECT_EQ(type, CGuid(kTypeA));
    ParameterValueCollectionEx<int32_t> read;
    EXPECT_TRUE(blocks[0].second->Deserialize(read));
    EXPECT_EQ(read, stored);

    // A block whose data offset equals its size has no data: nothing to read.
    std::vector<uint8_t> data{9};
    blocks[1].second->GetData(data);
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(blocks[1].second->Deserialize(read));
    EXPECT_EQ(read, stored);

    ASSERT_TRUE(reader.GetAll(blocks, kTypeB));
    EXPECT_EQ(Keys(blocks), (std::vector<uint32_t>{12}));
    blocks[0].second->GetData(data);
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2}));

    EXPECT_FALSE(reader.GetAll(blocks, "11111111-2222-3333-4444-555555555555"));
    EXPECT_TRUE(blocks.empty());
    EXPECT_FALSE(reader.ReadMore(blocks));
    EXPECT_TRUE(m_hooks.Hooks().sleeps.empty());
}

// A whole frame that is damaged, or holds no sound block, is skipped and told: each block carries
// its own key and type, so the blocks behind it are read.
TEST_F(AnalysisReadExtensionTest, ScanSkipsAndTellsADamagedFrameOrBlock) {
    std::vector<uint8_t> badCrc = Framed(BlockBytes({kTypeA, 2, {5, 6}}));
    badCrc[12 + 36] ^= 0xFF;  // a data byte of the payload
    const std::vector<uint8_t> whole = BlockBytes({kTypeA, 2, {}});
    const struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        const char* told;
    } cases[] = {
        {"checksum differs", badCrc, "CRC mismatch"},
        {"not an anonymous data block", Framed(BlockBytes({kTypeA, 2, {5, 6}, -1, -1, 0xBFA04001})),
         "payload refused"},
        {"data offset inside the fixed part", Framed(BlockBytes({kTypeA, 2, {5, 6}, 20})), "payload refused"},
        {"data offset past the size", Framed(BlockBytes({kTypeA, 2, {5, 6}, 39})), "payload refused"},
        {"size below the fixed part", Framed(BlockBytes({kTypeA, 2, {}, 36, 30})), "payload refused"},
        {"size past the frame", Framed(BlockBytes({kTypeA, 2, {5, 6}, 36, 60})), "payload refused"},
        {"fixed part cut by the frame", Framed(std::vector<uint8_t>(whole.begin(), whole.begin() + 30)),
         "payload refused"},
    };
    for (const Case& c : cases) {
        ByteBuilder builder = SideFileHeaders(0xBFA06001);
        AppendFrame(builder, BlockBytes({kTypeA, 1, {4}}));
        const uint64_t damaged = builder.Size();
        builder.Bytes(c.frame);
        AppendFrame(builder, BlockBytes({kTypeA, 3, {7}}));
        builder.Bytes(FileEnd());
        WriteFileBytes(File(), builder.Take());

        std::vector<std::string> told;
        const CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
        CAnalysisReadExtensionImpl reader(Folder());
        AnonymousDataList blocks;
        EXPECT_TRUE(reader.GetAll(blocks, kTypeA)) << c.name;
        EXPECT_EQ(Keys(blocks), (std::vector<uint32_t>{1, 3})) << c.name;
        ASSERT_EQ(told.size(), 1u) << c.name;
        EXPECT_EQ(told[0].rfind(
                      "extension.kvf: anonymous data block frame at 0x" + Hex(damaged) + ": " + c.told, 0),
                  0u)
            << told[0];
        EXPECT_NE(told[0].find("; the block is skipped"), std::string::npos) << told[0];
        // Reading the file again tells nothing new.
        EXPECT_TRUE(reader.GetAll(blocks, kTypeA));
        EXPECT_EQ(told.size(), 1u) << c.name;
    }
}

// Damage reading cannot go past ends the scan there, keeping the blocks before, and is told; the
// file-end record ends it quietly.
TEST_F(AnalysisReadExtensionTest, ScanTellsDamageItCannotPassFromTheEnd) {
    std::vector<uint8_t> noStart = Framed(BlockBytes({kTypeA, 2, {5, 6}}));
    noStart[4] ^= 0x01;        // the start record's type
    noStart[12 + 36] ^= 0x01;  // and a data byte: the CRC cannot vouch for the frame's bounds
    const std::vector<uint8_t> next = Framed(BlockBytes({kTypeA, 3, {7}}));
    const std::vector<uint8_t> cut(next.begin(), next.begin() + 20);
    const struct Case {
        const char* name;
        std::vector<uint8_t> tail;  ///< after block 1
        bool fileEnd;
        std::string told;  ///< empty: nothing
    } cases[] = {
        {"a damaged start record", noStart, true, "anonymous data block frame at 0x%: no frame start record"},
        {"cut inside a frame", cut, false,
         "cut short at 0x%+20, inside the anonymous data block frame at 0x%"},
        {"no file-end record", {}, false, "ends at 0x% without its file-end record"},
        {"the file-end record", {}, true, ""},
    };
    for (const Case& c : cases) {
        ByteBuilder builder = SideFileHeaders(0xBFA06001);
        AppendFrame(builder, BlockBytes({kTypeA, 1, {4}}));
        const uint64_t at = builder.Size();
        builder.Bytes(c.tail);
        if (c.fileEnd) builder.Bytes(FileEnd());
        WriteFileBytes(File(), builder.Take());

        std::string expected = c.told;
        for (std::size_t p = expected.find("0x%+20"); p != std::string::npos; p = expected.find("0x%+20"))
            expected.replace(p, 6, "0x" + Hex(at + 20));
        for (std::size_t p = expected.find("0x%"); p != std::string::npos; p = expected.find("0x%"))
            expected.replace(p, 3, "0x" + Hex(at));
        std::vector<std::string> told;
        const CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
        CAnalysisReadExtensionImpl reader(Folder());
        AnonymousDataList blocks;
        EXPECT_TRUE(reader.GetAll(blocks, kTypeA)) << c.name;
        EXPECT_EQ(Keys(blocks), (std::vector<uint32_t>{1})) << c.name;
        if (expected.empty()) {
            EXPECT_TRUE(told.empty()) << c.name;
        } else {
            ASSERT_EQ(told.size(), 1u) << c.name;
            EXPECT_EQ(told[0], "extension.kvf: " + expected + "; the blocks behind it are not read")
                << c.name;
        }
    }
}

// A block is read from the frame's payload at the payload's position and checked against the
// payload; a damaged one names the payload offset where the failing read starts. Here the block
// lies behind 4 other bytes and 3 more follow it.
TEST(AnonymousDataBlockTest, ReadsItsDataAndNamesTheOffsetOfADamagedBlock) {
    constexpr uint64_t kStart = 4;
    const auto payloadWith = [](const std::vector<uint8_t>& block) {
        const auto bytes = ByteBuilder().Fill(kStart, 0xEE).Bytes(block).Fill(3, 0xEE).Take();
        auto payload = std::make_unique<CONTAINER::CCRCBufferAccess>();
        EXPECT_TRUE(payload->Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
        payload->Seek(kStart);
        return payload;
    };
    auto sound = payloadWith(BlockBytes({kTypeA, 7, {5, 6}}));
    CAnonymousDataImpl block;
    block.Parse(*sound);
    EXPECT_EQ(block.GetKey(), 7u);
    std::vector<uint8_t> data;
    block.GetData(data);
    EXPECT_EQ(data, (std::vector<uint8_t>{5, 6}));
    EXPECT_EQ(sound->Tell(), kStart + 38);  // behind the block

    const std::vector<uint8_t> whole = BlockBytes({kTypeA, 2, {}});
    const struct Case {
        const char* name;
        std::vector<uint8_t> block;
        int32_t code;
        uint64_t offset;  // where the failing read starts; kNoOffset for another record type
    } cases[] = {
        {"data offset inside the fixed part", BlockBytes({kTypeA, 2, {5, 6}, 20}), 100, kStart + 20},
        {"data offset past the size", BlockBytes({kTypeA, 2, {5, 6}, 39}), 100, kStart + 39},
        {"size below the fixed part", BlockBytes({kTypeA, 2, {}, 36, 30}), 100, kStart},
        {"size past the payload", BlockBytes({kTypeA, 2, {5, 6}, 36, 60}), 100, kStart},
        {"fixed part cut by the payload", {whole.begin(), whole.begin() + 30}, 100, kStart},
        {"not an anonymous data block", BlockBytes({kTypeA, 2, {5, 6}, -1, -1, 0xBFA04001}), 8, kNoOffset},
    };
    for (const Case& c : cases) {
        auto payload = payloadWith(c.block);
        EXPECT_THAT([&] { block.Parse(*payload); }, ThrowsContentError(c.code, c.offset)) << c.name;
        EXPECT_EQ(block.GetKey(), 7u) << c.name << ": a failed parse leaves the block";
    }
}

TEST_F(AnalysisReadExtensionTest, ReadMorePicksUpWhatAnAcquisitionAppends) {
    WriteExtension({BlockBytes({kTypeA, 1, {1}})}, false);
    // The acquisition holds the file: no file-end record is expected yet.
    CONTAINER::CFileAccessLOWSTDIO writer;
    ASSERT_TRUE(writer.Open(File(), CONTAINER::kOpenWrite));

    CAnalysisReadExtensionImpl reader(Folder());
    EXPECT_TRUE(reader.IsBeingAcquired());
    AnonymousDataList blocks;
    ASSERT_TRUE(reader.GetAll(blocks, kTypeA));
    EXPECT_EQ(Keys(blocks), (std::vector<uint32_t>{1}));

    Append(Framed(BlockBytes({kTypeB, 2, {2}})));
    Append(Framed(BlockBytes({kTypeA, 3, {3}})));
    ASSERT_TRUE(reader.ReadMore(blocks));
    EXPECT_EQ(Keys(blocks), (std::vector<uint32_t>{1, 3}));
    EXPECT_TRUE(m_hooks.Hooks().sleeps.empty());

    // Twelve bytes that are no file-end record: the start of a frame whose rest arrives during
    // the wait.
    const std::vector<uint8_t> next = Framed(BlockBytes({kTypeA, 4, {4}}));
    Append(std::vector<uint8_t>(next.begin(), next.begin() + 12));
    m_hooks.Hooks().onSleep = [&](std::size_t count) {
        if (count == 2) Append(std::vector<uint8_t>(next.begin() + 12, next.end()));
    };
    ASSERT_TRUE(reader.ReadMore(blocks));
    EXPECT_EQ(Keys(blocks), (std::vector<uint32_t>{1, 3, 4}));
    EXPECT_EQ(m_hooks.Hooks().sleeps.size(), 2u);

    // A frame start that stays alone: twenty waits, then the scan ends before it.
    const std::vector<uint8_t> last = Framed(BlockBytes({kTypeA, 5, {5}}));
    Append(std::vector<uint8_t>(last.begin(), last.begin() + 12));
    m_hooks.Hooks().onSleep = nullptr;
    ASSERT_TRUE(reader.ReadMore(blocks));
    EXPECT_EQ(Keys(blocks), (std::vector<uint32_t>{1, 3, 4}));
    EXPECT_EQ(m_hooks.Hooks().sleeps.size(), 22u);

    // The frame completed and the file-end record written: read without waiting.
    Append(std::vector<uint8_t>(last.begin() + 12, last.end()));
    Append(FileEnd());
    ASSERT_TRUE(reader.ReadMore(blocks));
    EXPECT_EQ(Keys(blocks), (std::vector<uint32_t>{1, 3, 4, 5}));
    EXPECT_EQ(m_hooks.Hooks().sleeps.size(), 22u);

    // The record appearing during a wait also ends the scan.
    WriteExtension({BlockBytes({kTypeA, 6, {6}})}, false);
    Append(std::vector<uint8_t>(12, 0));
    CAnalysisReadExtensionImpl again(Folder());
    m_hooks.Hooks().onSleep = [&](std::size_t count) {
        if (count != 25) return;
        auto bytes = ReadFileBytes(File());
        bytes.resize(bytes.size() - 12);
        const auto end = FileEnd();
        bytes.insert(bytes.end(), end.begin(), end.end());
        WriteFileBytes(File(), bytes);
    };
    ASSERT_TRUE(again.GetAll(blocks, kTypeA));
    EXPECT_EQ(Keys(blocks), (std::vector<uint32_t>{6}));
    EXPECT_EQ(m_hooks.Hooks().sleeps.size(), 25u);
}

TEST_F(AnalysisReadExtensionTest, CreateAnalysisReadExtensionOpensTheFolderOrReportsWhy) {
    std::shared_ptr<KVF::READ::IAnalysisExtension> extension;
    // No extension.kvf: the open fails with its code and leaves the pointer empty.
    try {
        CreateAnalysisReadExtension(extension, Folder());
        FAIL() << "no exception";
    } catch (const COMRAFileException& error) {
        EXPECT_EQ(error.GetErrorCode(), OmraError::FileMissing);
    }
    EXPECT_EQ(extension, nullptr);

    WriteExtension({BlockBytes({kTypeA, 1, {1}})});
    std::filesystem::rename(File(), m_folder.Path() / "EXTENSION.KVF");
    CreateAnalysisReadExtension(extension, Folder());
    ASSERT_NE(extension, nullptr);
    AnonymousDataList blocks;
    EXPECT_TRUE(extension->GetAll(blocks, kTypeA));
    EXPECT_EQ(Keys(blocks), (std::vector<uint32_t>{1}));
}

}  // namespace
