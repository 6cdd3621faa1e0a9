// Summaries of an open Tarnex container: records merged from one collection block or from many
// single blocks, written as an array frame and cached until Refresh.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "backends/klo/tarnex/tarnex.h"
#include "tests/klo/recording_proxy.h"
#include "tests/klo/tarnex_test_support.h"
#include "tests/support/tarnex_builder.h"
#include "tests/support/temp_folder.h"

using namespace Tarnex;
using lumivane::test::Bytes;
using lumivane::test::KpsOutcomeOf;
using lumivane::test::RecordingProxy;
using lumivane::test::TarnexBlock;
using lumivane::test::TarnexBuilder;
using lumivane::test::TempFolder;
using QORV::GVL::GENERIC::CBinary;

namespace {

const CKey N = CKey::Null();
CKey V(uint32_t value) { return CKey::Value(value); }

TarnexBlock Block(uint32_t type, std::array<std::optional<uint32_t>, 5> keys, const std::string& payload,
                  uint32_t flags = 0) {
    TarnexBlock block;
    block.type = type;
    block.keys = keys;
    block.flags = flags;
    block.payload = Bytes(payload);
    return block;
}

/// A collection payload: the u32 count, then the records.
std::string Collection(uint32_t count, const std::string& records) {
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &count, 4);
    return bytes + records;
}

/// The array frame GetSummary writes: "CArray" tag, count, records.
std::string Frame(uint32_t count, const std::string& records) {
    std::string bytes(4, '\0');
    const uint32_t tag = 0xBFA00001u;
    std::memcpy(&bytes[0], &tag, 4);
    return bytes + Collection(count, records);
}

CSearchOptions Search(uint32_t type, CKey k1 = N, CKey k2 = N, CKey k3 = N) {
    return CSearchOptions(static_cast<eDataBlockType>(type), k1, k2, k3, N, N);
}

struct Summary {
    uint32_t count = 0;
    bool builtFromBlocks = false;
    std::string frame;
};

class TarnexSummary : public ::testing::Test {
protected:
    void SetUp() override {
        TarnexBuilder b;
        b.Session()
            // Keys (1, 2): a collection, and a single block the collection hides.
            .Block(Block(0x13D, {1u, 2u}, Collection(3, "abcdef")))
            .Block(Block(0x13C, {1u, 2u, 10u}, "unused"))
            // Keys (3, 4): single blocks with any key 3, over both sessions.
            .Block(Block(0x13C, {3u, 4u, 10u}, "s1"))
            .Block(Block(0x13C, {9u, 4u, 10u}, "zz"))
            .Block(Block(0x13C, {3u, 4u, 11u}, "s2"))
            // Old line-quick collection, keyed by key 1 alone.
            .Block(Block(0x22, {5u}, Collection(2, "pq")))
            // Old scan-quick single blocks, matched on all five keys.
            .Block(Block(0x21, {5u, 7u}, "m"))
            .Block(Block(0x21, {5u, 8u}, "o"))
            // A collection shorter than its count prefix.
            .Block(Block(0x13D, {6u}, "ab"));
        b.Session()
            .Block(Block(0x13C, {3u, 4u, 12u}, "s3"))
            .Block(Block(0x13C, {3u, 4u, 13u}, "hidden", 0x08000000u))
            .Block(Block(0x13C, {3u, 4u}, "null key 3"))
            .Block(Block(0x21, {5u, 7u}, "n"))
            // Keys (7, 4): a good single block, then one whose zlib stream is damaged below.
            .Block(Block(0x13C, {7u, 4u, 1u}, "good"));
        TarnexBlock packed = Block(0x13C, {7u, 4u, 2u}, std::string(2000, 'z'));
        packed.compress = true;
        b.Session().Block(packed);
        lumivane::test::TarnexImage image = b.Build();
        const auto& damaged = image.sessions[2].blocks[0];
        ASSERT_TRUE(damaged.compressed);
        lumivane::test::PatchU32At(image.bytes, damaged.offset + 48, 0);
        const auto path = folder.Path() / "analysis.klo";
        image.WriteTo(path);
        container = std::make_unique<CTarnex>(path.string(), true);
    }

    Summary Get(const CSearchOptions& search) {
        CBinary out;
        Summary summary;
        summary.count = container->GetSummary(search, out, summary.builtFromBlocks);
        summary.frame.assign(out.GetBytes().begin(), out.GetBytes().end());
        return summary;
    }

    TempFolder folder;
    RecordingProxy proxy;
    std::unique_ptr<CTarnex> container;
};

}  // namespace

TEST_F(TarnexSummary, MergesACollectionBlockOrTheSingleBlocks) {
    struct Case {
        const char* what;
        CSearchOptions search;
        uint32_t count;
        std::string records;
        bool builtFromBlocks;
    };
    const Case cases[] = {
        {"collection block", Search(0x13C, V(1), V(2)), 3, "abcdef", false},
        {"single blocks, session and directory order", Search(0x13C, V(3), V(4)), 3, "s1s2s3", true},
        {"old quick collection by key 1", Search(0x20, V(5), V(7)), 2, "pq", false},
        {"old quick single blocks by all keys", Search(0x21, V(5), V(7)), 2, "mn", true},
        {"neither", Search(0x13C, V(8)), 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Summary summary = Get(c.search);
        EXPECT_EQ(summary.count, c.count);
        EXPECT_EQ(summary.frame, Frame(c.count, c.records));
        EXPECT_EQ(summary.builtFromBlocks, c.builtFromBlocks);
    }
}

TEST_F(TarnexSummary, SecondCallAnswersFromTheCacheUntilRefresh) {
    const CSearchOptions search = Search(0x13C, V(3), V(4));
    EXPECT_TRUE(Get(search).builtFromBlocks);
    const Summary cached = Get(search);
    EXPECT_FALSE(cached.builtFromBlocks);
    EXPECT_EQ(cached.frame, Frame(3, "s1s2s3"));
    ASSERT_NE(container->GetSummaryContainer(search, false), nullptr);

    container->Refresh();
    EXPECT_EQ(container->GetSummaryContainer(search, false), nullptr);
    const Summary again = Get(search);
    EXPECT_TRUE(again.builtFromBlocks);
    EXPECT_EQ(again.frame, Frame(3, "s1s2s3"));
}

TEST_F(TarnexSummary, Errors) {
    EXPECT_EQ(KpsOutcomeOf([&] { Get(Search(0x106, V(1))); }).code, KpsError::SummaryWithoutCollection);
    // A collection shorter than its count is left out like a single block that cannot be read:
    // the summary is empty and marked damaged, and the collection kept as damage.
    EXPECT_EQ(Get(Search(0x13C, V(6))).count, 0u);
    ASSERT_NE(container->GetSummaryContainer(Search(0x13C, V(6)), false), nullptr);
    EXPECT_TRUE(container->GetSummaryContainer(Search(0x13C, V(6)), false)->damaged);
    std::vector<CTarnex::BlockDamage> collection = container->TakeBlockDamage();
    ASSERT_EQ(collection.size(), 1u);
    EXPECT_EQ(collection.front().kind, CTarnex::BlockDamage::Kind::UnreadableSummary);
    EXPECT_EQ(collection.front().entry.type, 0x13Du);
    EXPECT_EQ(collection.front().reason, "block payload damaged: it is shorter than its count");

    // A single block that cannot be read is left out of the merge, which is marked damaged, and
    // kept as damage naming the block, once however often the summary is asked for.
    const CSearchOptions damaged = Search(0x13C, V(7), V(4));
    for (int call = 0; call < 2; ++call) {
        const Summary summary = Get(damaged);
        EXPECT_EQ(summary.count, 1u);
        EXPECT_EQ(container->GetSummaryContainer(damaged, false)->damaged, true);
        container->Refresh();
    }
    std::vector<CTarnex::BlockDamage> kept = container->TakeBlockDamage();
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [](const CTarnex::BlockDamage& one) {
                                  return one.kind != CTarnex::BlockDamage::Kind::UnreadableSummary;
                              }),
               kept.end());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().entry.keys.values[2], 2u);
    EXPECT_NE(kept.front().reason.find("are not a zlib stream"), std::string::npos) << kept.front().reason;
}
