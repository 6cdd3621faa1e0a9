// Reading blocks of a Tarnex container by id: the path every KLO record and spectrum takes.
//
// BM_ReadBlock: CTarnex::ReadDataBlockDirect of 200 blocks of Arg(0) bytes (80,000: a spectrum
// of 20,000 points; 64: a small record), stored raw (Arg 1 = 0) or zlib-compressed (1), with
// the checksum test asked (Arg 2 = 1) or not (0). The container hashes a block on its first
// read only, so Arg 2 = 1 times reads again; bench_tarnex_block_hash times first reads.
// BM_PreadBaseline: one positioned read of the same stored bytes per block into a reused buffer, plus
// zlib's one-shot uncompress for the compressed images.
// Items are blocks; bytes the payload bytes delivered.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "backends/klo/tarnex/tarnex.h"
#include "platform/files/file_io.h"
#include "tests/support/tarnex_builder.h"

namespace {

constexpr int kBlocks = 200;

/// A container of kBlocks blocks of one size and storage in a temporary folder.
class BenchContainer {
public:
    BenchContainer(int64_t size, bool compress) {
        std::string pattern = (std::filesystem::temp_directory_path() / "lmv-bench-tarnex-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        m_path = (m_folder / "analysis.klo").string();
        lumivane::test::TarnexBuilder b;
        auto& session = b.Session();
        for (int n = 0; n < kBlocks; ++n) {
            lumivane::test::TarnexBlock block;
            block.payload.resize(static_cast<std::size_t>(size));
            for (std::size_t i = 0; i < block.payload.size(); ++i)
                block.payload[i] = static_cast<uint8_t>((i / 4) % 1000 == 0 ? n : i % 7);
            block.compress = compress;
            session.Block(block);
        }
        m_image = b.Build();
        m_image.WriteTo(m_path);
        m_payloadSize = static_cast<uint64_t>(size);
    }
    BenchContainer(const BenchContainer&) = delete;
    BenchContainer& operator=(const BenchContainer&) = delete;
    ~BenchContainer() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    const std::string& Path() const { return m_path; }
    const lumivane::test::TarnexImage& Image() const { return m_image; }
    uint64_t PayloadSize() const { return m_payloadSize; }

private:
    std::filesystem::path m_folder;
    std::string m_path;
    lumivane::test::TarnexImage m_image;
    uint64_t m_payloadSize = 0;
};

BenchContainer& Container(int64_t size, bool compress) {
    static std::map<std::tuple<int64_t, bool>, std::unique_ptr<BenchContainer>> containers;
    auto& slot = containers[{size, compress}];
    if (!slot) slot = std::make_unique<BenchContainer>(size, compress);
    return *slot;
}

void BM_ReadBlock(benchmark::State& state) {
    BenchContainer& bench = Container(state.range(0), state.range(1) != 0);
    const bool verify = state.range(2) != 0;
    Tarnex::CTarnex container(bench.Path(), true);
    std::vector<uint32_t> ids;
    for (const auto& block : bench.Image().sessions[0].blocks) ids.push_back(block.id);
    QORV::GVL::GENERIC::CBinary payload;
    Tarnex::eDataBlockType type = Tarnex::DATABLOCK_NONE;
    uint32_t flags = 0;
    Tarnex::KeyArray keys{};
    bool checksumOk = false;
    for (auto _ : state) {
        for (uint32_t id : ids) {
            container.ReadDataBlockDirect(id, type, flags, keys, payload, verify ? &checksumOk : nullptr);
            benchmark::DoNotOptimize(payload.GetBytes().data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
    state.SetBytesProcessed(state.iterations() * kBlocks * static_cast<int64_t>(bench.PayloadSize()));
}
BENCHMARK(BM_ReadBlock)
    ->ArgNames({"bytes", "zlib", "md5"})
    ->Args({80000, 0, 0})
    ->Args({80000, 0, 1})
    ->Args({80000, 1, 0})
    ->Args({64, 0, 0})
    ->Args({64, 0, 1});

void BM_PreadBaseline(benchmark::State& state) {
    BenchContainer& bench = Container(state.range(0), state.range(1) != 0);
    lumivane::platform::FileDescriptor file;
    if (lumivane::platform::OpenFile(bench.Path(), {}, file)) state.SkipWithError("cannot open");
    std::vector<uint8_t> stored;
    std::vector<uint8_t> inflated(static_cast<std::size_t>(bench.PayloadSize()));
    for (auto _ : state) {
        for (const auto& block : bench.Image().sessions[0].blocks) {
            stored.resize(block.storedSize);
            std::size_t got = 0;
            if (lumivane::platform::ReadFullyAt(file.Get(), stored.data(), stored.size(), block.offset + 48,
                                                got) != 0 ||
                got != stored.size())
                state.SkipWithError("short read");
            if (block.compressed) {
                uLongf size = static_cast<uLongf>(inflated.size());
                ::uncompress(inflated.data(), &size, stored.data(), static_cast<uLong>(stored.size()));
            }
            benchmark::DoNotOptimize(stored.data());
            benchmark::DoNotOptimize(inflated.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
    state.SetBytesProcessed(state.iterations() * kBlocks * static_cast<int64_t>(bench.PayloadSize()));
}
BENCHMARK(BM_PreadBaseline)->ArgNames({"bytes", "zlib"})->Args({80000, 0})->Args({80000, 1})->Args({64, 0});

}  // namespace

BENCHMARK_MAIN();
