// CRC-32/MPEG-2 over whole container frames, as the KVF side files checksum them.
//
// CCRCBufferAccess::GetCRC (eight bytes per step over eight compile-time tables) against three
// baselines on the same bytes: a plain bitwise loop straight from the definition, the classic
// one-table byte-at-a-time loop, and zlib's crc32 (a different, reflected CRC; listed only as
// the speed a tuned library reaches). Arg is the frame size in bytes; throughput is per byte.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "omra/src/omracontainer/crc_buffer_access.h"

using QORV::OMRA::CONTAINER::CCRCBufferAccess;

namespace {

std::vector<uint8_t> FrameBytes(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    std::mt19937 engine(7);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(engine());
    return bytes;
}

uint32_t BitwiseCrc(const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

std::array<uint32_t, 256> ByteTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        table[byte] = crc;
    }
    return table;
}

uint32_t BytewiseCrc(const std::array<uint32_t, 256>& table, const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFFu];
    return crc;
}

void SetThroughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_CrcBufferGetCRC(benchmark::State& state) {
    const std::vector<uint8_t> bytes = FrameBytes(static_cast<std::size_t>(state.range(0)));
    CCRCBufferAccess buffer;
    buffer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (auto _ : state) benchmark::DoNotOptimize(buffer.GetCRC());
    SetThroughput(state);
}

void BM_BytewiseTableCrc(benchmark::State& state) {
    const std::vector<uint8_t> bytes = FrameBytes(static_cast<std::size_t>(state.range(0)));
    const std::array<uint32_t, 256> table = ByteTable();
    for (auto _ : state) benchmark::DoNotOptimize(BytewiseCrc(table, bytes.data(), bytes.size()));
    SetThroughput(state);
}

void BM_BitwiseCrc(benchmark::State& state) {
    const std::vector<uint8_t> bytes = FrameBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(BitwiseCrc(bytes.data(), bytes.size()));
    SetThroughput(state);
}

void BM_ZlibCrc32(benchmark::State& state) {
    const std::vector<uint8_t> bytes = FrameBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
    }
    SetThroughput(state);
}

}  // namespace

BENCHMARK(BM_CrcBufferGetCRC)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_BytewiseTableCrc)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_BitwiseCrc)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);

BENCHMARK_MAIN();
