// Loading the quick-information table of an acquisition into columns.
//
// CQuickInfoCollectionImpl (open, table head, then per row: frame, parse, the sub-entry's
// deserialization and one value in each column) against the obvious baseline: the same rows read
// frame by frame with CAcquisitionReadableFile::ReadTableRow and nothing kept. Each row carries
// two precursors and one double parameter collection. Arg is the number of rows; items are rows.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/kvf/container/acquisition_readable_file.h"
#include "backends/kvf/container/acquisition_writable_file.h"
#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "omra/src/omrageneric/parameter_value_collection.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;

namespace {

template <class Layout>
void Append(std::vector<uint8_t>& bytes, const Layout& layout) {
    const auto* begin = reinterpret_cast<const uint8_t*>(&layout);
    bytes.insert(bytes.end(), begin, begin + sizeof layout);
}

// One row: head, entry with two precursors, one double collection as sub-entry.
std::vector<uint8_t> Row(uint32_t number) {
    ParameterValueCollectionEx<double> collection;
    collection.emplace_back(7, 0.5 * number);
    QORV::GVL::GENERIC::OHeapBinary stored;
    collection.Serialize(stored);
    const std::vector<uint8_t>& payload = stored.GetBytes();
    const float precursors[2] = {512.25f, 733.5f};

    KvfQuickInfoEntry entry = MakeDefaultQuickInfoEntry();
    entry.entryLength = static_cast<uint16_t>(sizeof entry + sizeof precursors);
    entry.arrayOffset = sizeof entry;
    entry.arrayCount = 2;
    entry.timeStamp = number;
    entry.spectrumNumber = number;
    entry.segmentNumber = 1;
    KvfSubEntryHead sub{};
    sub.length = static_cast<uint16_t>(sizeof sub + payload.size());
    sub.headLength = sizeof sub;
    const auto guid = collection.GetTypeGuid().ToBytes();
    std::memcpy(sub.typeGuid, guid.data(), guid.size());
    KvfTableRowHead head{};
    head.entryOffset = sizeof head;
    head.firstSubEntryOffset = static_cast<uint16_t>(sizeof head + entry.entryLength);
    head.subEntryCount = 1;
    head.rowLength = head.firstSubEntryOffset + sub.length;

    std::vector<uint8_t> bytes;
    Append(bytes, head);
    Append(bytes, entry);
    Append(bytes, precursors);
    Append(bytes, sub);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// A temporary folder holding a finished table with `count` rows.
class TableFolder {
public:
    explicit TableFolder(int64_t count) {
        std::string pattern = (std::filesystem::temp_directory_path() / "lmv-bench-kvf-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        CAcquisitionWritableFile file(KvfSideFileKind::kTable);
        file.Create(m_folder, kTableFileName, QORV::GVL::GENERIC::CGuid());
        file.WriteTableHead();
        CCRCBufferAccess payload;
        for (int64_t i = 0; i < count; ++i) {
            const std::vector<uint8_t> row = Row(static_cast<uint32_t>(i + 1));
            payload.Clear();
            WriteToCrcBuffer(payload, row.data(), static_cast<uint32_t>(row.size()));
            file.WriteFramed(payload);
        }
    }
    ~TableFolder() { std::filesystem::remove_all(m_folder); }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

void BM_LoadQuickInfoTable(benchmark::State& state) {
    TableFolder folder(state.range(0));
    for (auto _ : state) {
        CQuickInfoCollectionImpl collection(folder.Folder(), 1, false);
        if (collection.GetEntryCount() != static_cast<uint64_t>(state.range(0)))
            state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(collection.GetEntryCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadTableRowsOnly(benchmark::State& state) {
    TableFolder folder(state.range(0));
    KvfTableRow row;
    for (auto _ : state) {
        CAcquisitionReadableFile file(KvfSideFileKind::kTable);
        file.Open(folder.Folder(), kTableFileName);
        KvfTableHead head{};
        if (!file.ReadTableHead(head)) state.SkipWithError("no table head");
        uint64_t sum = 0;
        while (file.ReadTableRow(row)) sum += row.entry.fixed.spectrumNumber;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_LoadQuickInfoTable)->Arg(10000);
BENCHMARK(BM_ReadTableRowsOnly)->Arg(10000);
BENCHMARK_MAIN();
