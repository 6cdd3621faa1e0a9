// The checksum test of a Tarnex block: MD5 over its 48 header bytes and its stored bytes.
//
// BM_BlockChecksum: Tarnex::BlockChecksum (the header and the stored bytes in two pieces, through
// the generic CMD5) of one block of Arg(0) stored bytes: 64 (a small record), 8,184 (1,000
// lines), 80,000 (a 20,000-point profile).
// BM_CryptoppMd5OneCall: the baseline, Crypto++'s MD5 of the same 48 + Arg(0) bytes lying back to
// back, in one CalculateDigest call.
// BM_Memcpy: copying the same bytes, the floor of anything that touches them once.
// BM_VerifiedRead: CTarnex::ReadDataBlockDirect with the checksum test asked, of 200 blocks of
// 8,184 raw bytes; Arg 0 = 1 is each block's first read (a container just opened, its opening
// not timed), 0 a read again (the container keeps each block's digest, so only the bytes are
// read and the digest compared).
// Bytes are the hashed (or copied, or delivered) bytes.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include "backends/klo/tarnex/tarnex.h"
#include "tests/support/tarnex_builder.h"

namespace {

constexpr std::size_t kHeaderSize = Tarnex::kDataBlockHeaderSize;

/// A block header followed by `size` stored bytes, in one buffer.
std::vector<uint8_t> BlockBytes(std::size_t size) {
    std::vector<uint8_t> bytes(kHeaderSize + size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    return bytes;
}

void BM_BlockChecksum(benchmark::State& state) {
    const std::vector<uint8_t> bytes = BlockBytes(static_cast<std::size_t>(state.range(0)));
    Tarnex::DataBlockHeader header{};
    std::memcpy(&header, bytes.data(), kHeaderSize);
    const auto stored = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        const Tarnex::Digest digest = Tarnex::BlockChecksum(header, bytes.data() + kHeaderSize, stored);
        benchmark::DoNotOptimize(digest.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BlockChecksum)->ArgName("bytes")->Arg(64)->Arg(8184)->Arg(80000);

void BM_CryptoppMd5OneCall(benchmark::State& state) {
    const std::vector<uint8_t> bytes = BlockBytes(static_cast<std::size_t>(state.range(0)));
    uint8_t digest[16];
    for (auto _ : state) {
        CryptoPP::Weak::MD5().CalculateDigest(digest, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CryptoppMd5OneCall)->ArgName("bytes")->Arg(64)->Arg(8184)->Arg(80000);

void BM_Memcpy(benchmark::State& state) {
    const std::vector<uint8_t> bytes = BlockBytes(static_cast<std::size_t>(state.range(0)));
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Memcpy)->ArgName("bytes")->Arg(64)->Arg(8184)->Arg(80000);

constexpr int kBlocks = 200;
constexpr std::size_t kLineBlockBytes = 8184;

/// A container of kBlocks raw blocks of kLineBlockBytes in a temporary folder.
class HashContainer {
public:
    HashContainer() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lmv-bench-hash-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        m_path = (m_folder / "analysis.klo").string();
        lumivane::test::TarnexBuilder b;
        auto& session = b.Session();
        for (int n = 0; n < kBlocks; ++n) {
            lumivane::test::TarnexBlock block;
            block.payload = BlockBytes(kLineBlockBytes);
            block.payload[0] = static_cast<uint8_t>(n);
            session.Block(block);
        }
        const lumivane::test::TarnexImage image = b.Build();
        image.WriteTo(m_path);
        for (const auto& block : image.sessions.at(0).blocks) m_ids.push_back(block.id);
    }
    ~HashContainer() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    HashContainer(const HashContainer&) = delete;
    HashContainer& operator=(const HashContainer&) = delete;

    const std::string& Path() const { return m_path; }
    const std::vector<uint32_t>& Ids() const { return m_ids; }

private:
    std::filesystem::path m_folder;
    std::string m_path;
    std::vector<uint32_t> m_ids;
};

void BM_VerifiedRead(benchmark::State& state) {
    static HashContainer bench;
    const bool first = state.range(0) != 0;
    auto container = std::make_unique<Tarnex::CTarnex>(bench.Path(), true);
    QORV::GVL::GENERIC::CBinary payload;
    Tarnex::eDataBlockType type = Tarnex::DATABLOCK_NONE;
    uint32_t flags = 0;
    Tarnex::KeyArray keys{};
    bool checksumOk = false;
    const auto readAll = [&] {
        for (uint32_t id : bench.Ids()) {
            container->ReadDataBlockDirect(id, type, flags, keys, payload, &checksumOk);
            benchmark::DoNotOptimize(payload.GetBytes().data());
        }
    };
    if (!first) readAll();
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            container = std::make_unique<Tarnex::CTarnex>(bench.Path(), true);
            state.ResumeTiming();
        }
        readAll();
    }
    if (!checksumOk) state.SkipWithError("checksum mismatch");
    state.SetItemsProcessed(state.iterations() * kBlocks);
    state.SetBytesProcessed(state.iterations() * kBlocks * static_cast<int64_t>(kLineBlockBytes));
}
BENCHMARK(BM_VerifiedRead)->ArgName("first")->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
