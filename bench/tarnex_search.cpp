// Finding a block by type and keys in an open Tarnex container: the look-up the KLO reader
// makes for every record it loads.
//
// A container of Arg(0) blocks in one session, spread over 8 block types, each with a distinct
// key 1. BM_ExactSearch: FindSingleIDOf with an exact search (one search-index look-up per
// session). BM_TypeChainSearch: CDirectory::FindFirst with a wildcard key 5 that no block
// matches, so the walk covers the whole chain of its type (an eighth of the entries).
// BM_LinearWalkBaseline: the obvious loop over every directory entry comparing type and keys.
// Items are searches.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "backends/klo/tarnex/tarnex.h"
#include "tests/support/tarnex_builder.h"

namespace {

constexpr uint32_t kTypes = 8;
constexpr uint32_t kFirstType = 0x110;

class BenchContainer {
public:
    explicit BenchContainer(int64_t blocks) {
        std::string pattern = (std::filesystem::temp_directory_path() / "lmv-bench-search-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        const std::string path = (m_folder / "analysis.klo").string();
        lumivane::test::TarnexBuilder b;
        auto& session = b.Session();
        for (int64_t n = 0; n < blocks; ++n) {
            lumivane::test::TarnexBlock block;
            block.type = kFirstType + static_cast<uint32_t>(n) % kTypes;
            block.keys[0] = static_cast<uint32_t>(n);
            block.payload = {1, 2, 3, 4};
            session.Block(block);
        }
        b.Build().WriteTo(path);
        container = std::make_unique<Tarnex::CTarnex>(path, true);
    }
    BenchContainer(const BenchContainer&) = delete;
    BenchContainer& operator=(const BenchContainer&) = delete;
    ~BenchContainer() {
        container.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::unique_ptr<Tarnex::CTarnex> container;

private:
    std::filesystem::path m_folder;
};

BenchContainer& Container(int64_t blocks) {
    static std::map<int64_t, std::unique_ptr<BenchContainer>> containers;
    auto& slot = containers[blocks];
    if (!slot) slot = std::make_unique<BenchContainer>(blocks);
    return *slot;
}

/// The search for block number `n`: its type and key 1, then four keys as given.
Tarnex::CSearchOptions SearchFor(uint32_t n, Tarnex::CKey key5 = Tarnex::CKey::Null()) {
    const Tarnex::CKey null = Tarnex::CKey::Null();
    return Tarnex::CSearchOptions(static_cast<Tarnex::eDataBlockType>(kFirstType + n % kTypes),
                                  Tarnex::CKey::Value(n), null, null, null, key5);
}

void BM_ExactSearch(benchmark::State& state) {
    Tarnex::CTarnex& container = *Container(state.range(0)).container;
    const auto blocks = static_cast<uint32_t>(state.range(0));
    uint32_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(container.FindSingleIDOf(SearchFor(n), true));
        n = (n + 7919) % blocks;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExactSearch)->Arg(1000)->Arg(20000);

void BM_TypeChainSearch(benchmark::State& state) {
    Tarnex::CTarnex& container = *Container(state.range(0)).container;
    const Tarnex::CDirectory& directory = container.Sessions()[0]->Directory();
    const auto blocks = static_cast<uint32_t>(state.range(0));
    uint32_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(directory.FindFirst(SearchFor(n, Tarnex::CKey::Any())));
        n = (n + 7919) % blocks;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TypeChainSearch)->Arg(1000)->Arg(20000);

void BM_LinearWalkBaseline(benchmark::State& state) {
    Tarnex::CTarnex& container = *Container(state.range(0)).container;
    const auto& entries = container.Sessions()[0]->Directory().Entries();
    const auto blocks = static_cast<uint32_t>(state.range(0));
    uint32_t n = 0;
    for (auto _ : state) {
        const uint32_t type = kFirstType + n % kTypes;
        uint32_t id = 0;
        for (const Tarnex::DirEntry& entry : entries) {
            if (entry.type == type && entry.keys.bits == 0x1Eu && entry.keys.values[0] == n) id = entry.id;
        }
        benchmark::DoNotOptimize(id);
        n = (n + 7919) % blocks;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LinearWalkBaseline)->Arg(1000)->Arg(20000);

}  // namespace

BENCHMARK_MAIN();
