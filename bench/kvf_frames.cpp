// Reading the entries of a KVF index file frame by frame.
//
// CAcquisitionReadableFile::ReadIndexEntry (three reads into reused buffers, a length query, the
// CRC and the parse per 48-byte frame) against the obvious baseline: one 48-byte read per frame
// with nothing checked. Arg is the number of entries; items are entries.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "backends/kvf/container/acquisition_readable_file.h"
#include "backends/kvf/container/acquisition_writable_file.h"

using namespace QORV::OMRA::KVF;

namespace {

// A temporary folder holding an index file with `count` entries.
class IndexFolder {
public:
    explicit IndexFolder(int64_t count) {
        std::string pattern = (std::filesystem::temp_directory_path() / "lmv-bench-kvf-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        CAcquisitionWritableFile file(KvfSideFileKind::kIndex);
        file.Create(m_folder, kIndexFileName, QORV::GVL::GENERIC::CGuid());
        file.WriteIndexHead();
        for (int64_t i = 0; i < count; ++i)
            file.WriteIndexEntry(KvfIndexEntry{
                RT_SCAN_DATA, {}, static_cast<uint32_t>(i + 1), 0, static_cast<uint64_t>(i) * 1000});
    }
    ~IndexFolder() { std::filesystem::remove_all(m_folder); }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

void BM_ReadIndexEntries(benchmark::State& state) {
    IndexFolder folder(state.range(0));
    CAcquisitionReadableFile file(KvfSideFileKind::kIndex);
    file.Open(folder.Folder(), kIndexFileName);
    KvfIndexTableHead head{};
    KvfIndexEntry entry{};
    for (auto _ : state) {
        file.SeekToFirstRecord();
        if (!file.ReadIndexHead(head)) state.SkipWithError("no index head");
        uint64_t sum = 0;
        while (file.ReadIndexEntry(entry)) sum += entry.offset;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RawFrameReads(benchmark::State& state) {
    IndexFolder folder(state.range(0));
    CFileAccessLOWSTDIO file;
    file.Open(folder.Folder() + "/" + kIndexFileName, QORV::OMRA::CONTAINER::kOpenRead);
    uint8_t frame[kIndexEntryFrameLength];
    for (auto _ : state) {
        file.Seek(kSideFileFirstRecordOffset + kIndexTableHeadFrameLength);
        uint64_t sum = 0;
        for (int64_t i = 0; i < state.range(0); ++i) {
            ReadFromFile(file, frame, sizeof frame);
            sum += frame[12 + 16];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ReadIndexEntries)->Arg(10000);
BENCHMARK(BM_RawFrameReads)->Arg(10000);
BENCHMARK_MAIN();
