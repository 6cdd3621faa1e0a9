// Settling the length of a KLO summary item's precursor list refused for a value no m/z can be:
// every other length is tested against the words behind the list.
//
// BM_PrecursorLengthSettled: one item of layout 0xBFA00005 whose list holds Arg values, the last
// NaN (so that every shorter length is tried), no codes; no other length fits.
// BM_ListScanBaseline: one pass over the same list's values, each widened and tested as an m/z
// value: the least a settling that looks at each value once must do.
// Items are list values, bytes the item's bytes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "backends/klo/frontend/klo_exception.h"
#include "backends/klo/frontend/klo_read_analysis.h"
#include "foundation/gvl/src/generic/record_view.h"

namespace {

using QORV::GVL::GENERIC::RecordView;

constexpr std::size_t kLengthAt = 44;

/// The item's bytes: 44 bytes of fixed fields, the list's length word and the values, the codes'
/// length word 0 and the auxiliary number.
std::vector<uint8_t> Item(std::size_t values) {
    std::vector<uint8_t> bytes(kLengthAt + 4 + 4 * values + 8, 0);
    const auto listBytes = static_cast<uint32_t>(4 * values);
    std::memcpy(bytes.data() + kLengthAt, &listBytes, sizeof listBytes);
    for (std::size_t i = 0; i < values; ++i) {
        const float value = i + 1 == values ? std::numeric_limits<float>::quiet_NaN()
                                            : 500.5f + 0.25f * static_cast<float>(i % 4000);
        std::memcpy(bytes.data() + kLengthAt + 4 + 4 * i, &value, sizeof value);
    }
    return bytes;
}

RecordView View(const std::vector<uint8_t>& bytes) {
    return RecordView(bytes.data(), bytes.size(), "spectrum summary", QORV::OMRA::KLO::ThrowKloRecordFault);
}

void BM_PrecursorLengthSettled(benchmark::State& state) {
    const auto values = static_cast<std::size_t>(state.range(0));
    const std::vector<uint8_t> bytes = Item(values);
    const RecordView view = View(bytes);
    for (auto _ : state) {
        bool settled = QORV::OMRA::KLO::PrecursorLengthSettled(view, QORV::OMRA::KLO::kSummaryLayout5);
        benchmark::DoNotOptimize(settled);
    }
    if (!QORV::OMRA::KLO::PrecursorLengthSettled(view, QORV::OMRA::KLO::kSummaryLayout5))
        state.SkipWithError("the length is not settled");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_ListScanBaseline(benchmark::State& state) {
    const auto values = static_cast<std::size_t>(state.range(0));
    const std::vector<uint8_t> bytes = Item(values);
    const RecordView view = View(bytes);
    for (auto _ : state) {
        std::size_t masses = 0;
        for (std::size_t i = 0; i < values; ++i) {
            const auto value = static_cast<double>(view.Load<float>(kLengthAt + 4 + 4 * i));
            masses += std::isfinite(value) && value > 0.0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(masses);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_PrecursorLengthSettled)->Arg(1000)->Arg(4000)->Arg(16000);
BENCHMARK(BM_ListScanBaseline)->Arg(1000)->Arg(4000)->Arg(16000);

}  // namespace

BENCHMARK_MAIN();
