// Searching an open Tarnex container: the key and entry match, the directory walks, the exact
// path through the sessions' search indexes and the scan path of FindSingleIDOf.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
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
using lumivane::test::TarnexImage;
using lumivane::test::TempFolder;

namespace {

const CKey N = CKey::Null();
const CKey A = CKey::Any();
CKey V(uint32_t value) { return CKey::Value(value); }

constexpr uint32_t kHidden = 0x08000000u;

TarnexBlock Block(uint32_t type, std::array<std::optional<uint32_t>, 5> keys, uint32_t flags = 0) {
    TarnexBlock block;
    block.type = type;
    block.keys = keys;
    block.flags = flags;
    block.payload = Bytes("x");
    return block;
}

/// Session 1: "a" (0x106; 1, 2), "hidden" (0x106; 5, hidden), "d1" and "d2" (0x110; 9, the same
/// type and keys twice), "nulls" (0x106, all keys null), "other" (0x107; 9).
/// Session 2: "b" (0x106; 1, 2, as "a"), "c" (0x107; 3).
class TarnexSearch : public ::testing::Test {
protected:
    void SetUp() override {
        TarnexBuilder b;
        b.Session()
            .Block(Block(0x106, {1u, 2u}))
            .Block(Block(0x106, {5u}, kHidden))
            .Block(Block(0x110, {9u}))
            .Block(Block(0x110, {9u}))
            .Block(Block(0x106, {}))
            .Block(Block(0x107, {9u}));
        b.Session().Block(Block(0x106, {1u, 2u})).Block(Block(0x107, {3u}));
        const TarnexImage image = b.Build();
        const char* names[2][6] = {{"a", "hidden", "d1", "d2", "nulls", "other"}, {"b", "c"}};
        for (std::size_t s = 0; s < 2; ++s) {
            for (std::size_t i = 0; i < image.sessions[s].blocks.size(); ++i) {
                ids[names[s][i]] = image.sessions[s].blocks[i].id;
                byId[image.sessions[s].blocks[i].id] = names[s][i];
            }
        }
        const auto path = folder.Path() / "analysis.klo";
        image.WriteTo(path);
        container = std::make_unique<CTarnex>(path.string(), true);
    }

    /// The names of the blocks FindIDsOf returns.
    std::vector<std::string> Found(const CSearchOptions& search) {
        std::vector<uint32_t> found;
        container->FindIDsOf(search, found);
        std::vector<std::string> names;
        for (uint32_t id : found) names.push_back(byId.at(id));
        return names;
    }

    TempFolder folder;
    RecordingProxy proxy;
    std::unique_ptr<CTarnex> container;
    std::map<std::string, uint32_t> ids;
    std::map<uint32_t, std::string> byId;
};

CSearchOptions Search(uint32_t type, CKey k1 = N, CKey k2 = N, CKey k3 = N, CKey k4 = N, CKey k5 = N) {
    return CSearchOptions(static_cast<eDataBlockType>(type), k1, k2, k3, k4, k5);
}

}  // namespace

TEST(TarnexSearchKeys, KeyMatchAndSearchEquality) {
    struct Case {
        CKey search;
        CKey entry;
        bool matches;
    };
    const Case cases[] = {
        {N, N, true},       {N, V(0), false},    {V(0), N, false}, {A, N, false},
        {V(3), V(3), true}, {V(3), V(4), false}, {A, V(4), true},  {V(4), A, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.search.isNull << c.search.isAny << c.search.value << " vs "
                                          << c.entry.isNull << c.entry.isAny << c.entry.value);
        EXPECT_EQ(KeyMatches(c.search, c.entry), c.matches);
        // The same pair as key 3 of a search and an entry whose other keys agree.
        const KeyArray search{V(1), N, c.search, V(7), N};
        const KeyArray entry{V(1), N, c.entry, V(7), N};
        EXPECT_EQ(KeysMatch(KeySet::From(search), KeySet::From(entry)), c.matches);
    }

    // Equality: wildcards equal any value, never null; types compared only when both use them.
    EXPECT_EQ(Search(0x106, V(1)), Search(0x106, A));
    EXPECT_NE(Search(0x106, V(1)), Search(0x106, N));
    EXPECT_NE(Search(0x106, V(1)), Search(0x107, V(1)));
    CSearchOptions keysOnly = Search(0x107, V(1));
    keysOnly.useType = false;
    EXPECT_EQ(keysOnly, Search(0x106, V(1)));
    EXPECT_EQ(CSearchOptions(), Search(0x106, V(1)));
}

TEST_F(TarnexSearch, FindSingleIDOfOverTheSessions) {
    struct Case {
        const char* what;
        CSearchOptions search;
        const char* expected;  // a block's name, "" for id 0
        uint32_t code;         // the CKPSException expected instead, 0 for none
    };
    CSearchOptions empty;
    CSearchOptions keysOnly = Search(0, V(9));
    keysOnly.useType = false;
    const Case cases[] = {
        {"exact, two sessions: the older", Search(0x106, V(1), V(2)), "a", 0},
        {"wildcard matching both sessions", Search(0x106, V(1), A), "", KpsError::AmbiguousSearch},
        {"exact, twice in one session: the later", Search(0x110, V(9)), "d2", 0},
        {"walk finds both of one session", Search(0x110, A), "", KpsError::AmbiguousSearch},
        {"value key never matches a null key", Search(0x106, V(0)), "", 0},
        {"wildcard never matches a null key", Search(0x107, A, A), "", 0},
        {"all keys null", Search(0x106), "nulls", 0},
        {"hidden block, exact path", Search(0x106, V(5)), "hidden", 0},
        {"hidden block, scan path", Search(0x106, A), "", 0},
        {"single match by wildcard", Search(0x107, A), "", KpsError::AmbiguousSearch},
        {"single match in the later session", Search(0x107, V(3)), "c", 0},
        {"type without blocks", Search(0x30, V(1)), "", 0},
        {"type beyond the indexed ones, exact", Search(0x200, V(1)), "", 0},
        {"keys without type walk every type", keysOnly, "", KpsError::AmbiguousSearch},
        {"empty search", empty, "", KpsError::AmbiguousSearch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t id = 0xFFFFFFFFu;
        const auto outcome = KpsOutcomeOf([&] { id = container->FindSingleIDOf(c.search, false); });
        EXPECT_EQ(outcome.code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(id, std::string(c.expected).empty() ? 0u : ids.at(c.expected));
        }
    }

    EXPECT_EQ(KpsOutcomeOf([&] { container->FindSingleIDOf(Search(0x30, V(1)), true); }).code,
              KpsError::BlockNotFound);
    EXPECT_EQ(KpsOutcomeOf([&] { container->FindSingleIDOf(Search(0x107, A, A), true); }).code,
              KpsError::BlockNotFound);
    EXPECT_THROW(container->FindSingleIDOf(Search(0x200, A), false), std::invalid_argument);
}

TEST_F(TarnexSearch, WalksFollowWriteOrderOrTheTypeChainAndSkipHiddenBlocks) {
    CSearchOptions everything;
    EXPECT_EQ(Found(everything), (std::vector<std::string>{"a", "d1", "d2", "nulls", "other", "b", "c"}));
    everything.includeHidden = true;
    EXPECT_EQ(Found(everything),
              (std::vector<std::string>{"a", "hidden", "d1", "d2", "nulls", "other", "b", "c"}));

    CSearchOptions byType = Search(0x106);
    byType.useKeys = false;
    EXPECT_EQ(Found(byType), (std::vector<std::string>{"a", "nulls", "b"}));
    byType.includeHidden = true;
    EXPECT_EQ(Found(byType), (std::vector<std::string>{"a", "hidden", "nulls", "b"}));

    // The walk of one session meets the earlier of two equal blocks first.
    const CDirectory& first = container->Sessions()[0]->Directory();
    uint32_t id = 0;
    uint64_t position = 0;
    const std::size_t found = first.FindFirst(Search(0x110, V(9)), &position, &id);
    EXPECT_EQ(id, ids.at("d1"));
    EXPECT_EQ(position, first.Entries()[found - 1].position);
    EXPECT_EQ(first.FindNext(Search(0x110, V(9)), found, nullptr, &id), found + 1);
    EXPECT_EQ(id, ids.at("d2"));
    EXPECT_EQ(first.FindNext(Search(0x110, V(9)), found + 1), 0u);
    EXPECT_EQ(first.FindNext(Search(0x110, V(9)), 0), 0u);
    EXPECT_EQ(first.FindNext(Search(0x110, V(9)), 1000), 0u);

    // An exact search the index does not know finds nothing, even for a type beyond the lists.
    EXPECT_EQ(first.FindFirst(Search(0x106, V(7))), 0u);
    EXPECT_EQ(first.FindFirst(Search(0x13E, V(7))), 0u);
    try {
        first.FindFirst(Search(0x13E, A));
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("318"), std::string::npos) << e.what();
    }
}
