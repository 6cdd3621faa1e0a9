// Reading a KVF scan record and handing out its intensities and masses.
//
// BM_LoadScan: CScanSpectrumImpl::Load of a Real32 record (head checks, then one read of the
// payload into the owned vector) against the baseline of one read of the same bytes into a
// reused buffer. BM_ConvertIntensities: GetIntensities as double (one loop per call) against a
// plain widening loop. BM_ScanMasses: GetMasses through a Linear calibration's index range
// against the calibration's list form over a prepared index list. Arg is the number of points;
// items are points.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;

namespace {

// A temporary folder holding one Real32 scan record of `count` points.
class ScanFile {
public:
    // Builds the record with the same class that the benchmarks read it back with: SetIntensities
    // fills a scan, and Write stores it at the start of a new file.
    explicit ScanFile(int64_t count) {
        std::string pattern = (std::filesystem::temp_directory_path() / "lmv-bench-scan-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the writable buffer of a
        // local string rather than a literal.
        m_folder = ::mkdtemp(pattern.data());
        m_path = m_folder + "/scan.bin";
        std::vector<float> values(static_cast<std::size_t>(count));
        // The values repeat every 1000 points: index 999 gives 499.5 and index 1000 gives 0 again.
        // Multiples of 0.5 in this range are exact in a float.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 1000) * 0.5f;
        CScanSpectrumImpl scan;
        scan.SetIntensities(values);
        CONTAINER::CFileAccessLOWSTDIO file;
        file.Open(m_path, CONTAINER::kCreateReadWrite);
        scan.Write(file);
    }
    // The benchmarks declare their file object after the ScanFile, so it is destroyed before the
    // folder is removed.
    ~ScanFile() { std::filesystem::remove_all(m_folder); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

// Both mass benchmarks take their calibration from here, so a change to the constants reaches the
// measured path and its baseline alike.
qorv::calibration::ICalibrationTransformatorPtr Linear() {
    using namespace qorv::calibration;
    auto functional = Constants::CreateCalibrationConstantsFunctionalLinear();
    functional->SetC0(100.0);
    functional->SetC1(0.5);
    return std::make_shared<Transformation::CalibrationTransformatorLinear>(
        functional, Constants::CreateCalibrationConstantsPhysicalLinear());
}

void BM_LoadScan(benchmark::State& state) {
    ScanFile scanFile(state.range(0));
    CONTAINER::CFileAccessLOWSTDIO file;
    file.Open(scanFile.Path(), CONTAINER::kOpenRead);
    for (auto _ : state) {
        // A new object each time keeps storage from an earlier load out of the next one; its
        // construction and destruction are part of the measured time.
        CScanSpectrumImpl scan;
        // The previous iteration leaves the position behind the record, so each load has to go
        // back to offset 0.
        file.Seek(0);
        scan.Load(file, nullptr);
        benchmark::DoNotOptimize(scan.GetFixedPart().count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadScanBaseline(benchmark::State& state) {
    ScanFile scanFile(state.range(0));
    CONTAINER::CFileAccessLOWSTDIO file;
    file.Open(scanFile.Path(), CONTAINER::kOpenRead);
    // This is the whole file, head included, so slightly more than the 4 bytes per point of the
    // payload. At 1,000,000 points that is about 4 MB, well within 32 bits.
    const auto size = static_cast<uint32_t>(file.GetFileLength());
    for (auto _ : state) {
        // Allocated and zero-filled in every iteration, so the time covers that work as well as
        // the read.
        std::vector<uint8_t> bytes(size);
        file.Seek(0);
        ReadFromFile(file, bytes.data(), size);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ConvertIntensities(benchmark::State& state) {
    ScanFile scanFile(state.range(0));
    CONTAINER::CFileAccessLOWSTDIO file;
    file.Open(scanFile.Path(), CONTAINER::kOpenRead);
    CScanSpectrumImpl scan;
    // Loaded once before the loop, which leaves file access out of the timing.
    scan.Load(file, nullptr);
    std::vector<double> out;
    for (auto _ : state) {
        scan.GetIntensities(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ConvertIntensitiesBaseline(benchmark::State& state) {
    std::vector<float> values(static_cast<std::size_t>(state.range(0)), 1.5f);
    std::vector<double> out;
    for (auto _ : state) {
        // Allocates in the first iteration only; after that the size already matches and the call
        // changes nothing.
        out.resize(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) out[i] = static_cast<double>(values[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ScanMasses(benchmark::State& state) {
    ScanFile scanFile(state.range(0));
    CONTAINER::CFileAccessLOWSTDIO file;
    file.Open(scanFile.Path(), CONTAINER::kOpenRead);
    // The calibration goes in through the constructor, as Load gets a null second argument here.
    CScanSpectrumImpl scan(Linear());
    scan.Load(file, nullptr);
    std::vector<double> masses;
    for (auto _ : state) {
        scan.GetMasses(masses);
        benchmark::DoNotOptimize(masses.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ScanMassesBaseline(benchmark::State& state) {
    const auto linear = Linear();
    std::vector<int> indices(static_cast<std::size_t>(state.range(0)));
    // Indices run from 0 to count - 1, at most 999,999 for the registered sizes, so they fit an
    // int. Filling them before the loop keeps that cost untimed.
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int>(i);
    std::vector<double> masses;
    for (auto _ : state) {
        linear->IndexToMass(indices, masses);
        benchmark::DoNotOptimize(masses.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Each benchmark and its baseline must keep the same arguments, or their rates no longer compare
// like with like.
BENCHMARK(BM_LoadScan)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_LoadScanBaseline)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_ConvertIntensities)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_ConvertIntensitiesBaseline)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_ScanMasses)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_ScanMassesBaseline)->Arg(100000)->Arg(1000000);

BENCHMARK_MAIN();
