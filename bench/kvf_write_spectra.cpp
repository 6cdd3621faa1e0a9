// Writing a KVF analysis through the data-access write interfaces (the creator registered for
// format 16), against writing the same bytes with plain writes.
//
// BM_WriteFrontEnd: a new analysis in a new folder: meta information, then 500 spectra, each a
// parameter (calibration, time, key codes), a Real32 profile and Real64 lines made through the
// front end, then the analysis finished by releasing it. Arg 0 is the profile length: 20,000
// points with 1,000 peaks, or 10 points with 10 peaks for the fixed cost per spectrum.
// BM_WriteFrontEndNoSpaceQuery: the same with a free-space answer that asks the file system
// nothing, which shows the share of the writer's per-spectrum free-space query.
// BM_WriteBaseline: the bytes of an analysis written by the front end, written again into a new
// folder per file, sequentially, with one write call per block: every record of analysis.kvf
// and every framed record of the two side files (calib.bin, when there, in one write).
// Bytes are the analysis's files, items the spectra; s_per_spectrum is the time per spectrum.
// Removing the folders, and creating the baseline's, is left out of the timing; the front end
// creates its folder itself, inside it.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_platform_hooks.h"
#include "backends/kvf/frontend/kvf_read_acq_data.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "omra/src/omradef/write_interfaces.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "platform/files/file_io.h"
#include "tests/support/calibration_blobs.h"

using namespace QORV::OMRA;
using QORV::GVL::GENERIC::CGuid;

namespace {

constexpr int64_t kSpectra = 500;
constexpr uint32_t kFrameStartType = 0xBFA05001u;

int64_t PeaksFor(int64_t points) { return points >= 1000 ? 1000 : points; }

// A folder for the runs of one benchmark, removed at the end.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lmv-bench-kvf-write-XXXXXX").string();
        m_root = ::mkdtemp(pattern.data());
    }
    ~BenchFolder() { std::filesystem::remove_all(m_root); }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    // A folder name not used before; the writer creates it.
    std::string Next() {
        return (std::filesystem::path(m_root) / ("run" + std::to_string(m_count++))).string();
    }

private:
    std::string m_root;
    int m_count = 0;
};

// What one analysis holds, made once.
struct SpectrumData {
    explicit SpectrumData(int64_t points) : profile(static_cast<size_t>(points)) {
        for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<float>(i % 1000) * 0.5f;
        const int64_t peaks = PeaksFor(points);
        for (int64_t i = 0; i < peaks; ++i) {
            positions.push_back(static_cast<double>(i) * 2.0 + 0.25);
            intensities.push_back(static_cast<double>(i % 97) * 10.0);
        }
        const std::vector<uint8_t> blob = lumivane::test::StandardLinearCalibrationBlob();
        calibration = GetTransformatorSerializationFactory()->DeserializeFromBlob({blob.begin(), blob.end()});
    }
    std::vector<float> profile;
    std::vector<double> positions;
    std::vector<double> intensities;
    READ::CalibrationTransformatorPtr calibration;
};

// Writes one analysis into `folder` through the registered creator; false with the reason in
// `state` on failure.
bool WriteAnalysis(const std::string& folder, const SpectrumData& data, benchmark::State& state) {
    try {
        WriteFactoryRegistry::AcquiredDataCreator creator;
        if (!GetWriteFactoryRegistry().FindAcquiredDataCreator(creator, DataFormatId::Kvf) || !creator) {
            state.SkipWithError("no KVF writer registered");
            return false;
        }
        const std::shared_ptr<WRITE::IAcquiredData> analysis = creator(folder, 0, 0);
        const auto metaInfo = analysis->CreateMetaInfo();
        metaInfo->SetAnalysisPath(folder);
        metaInfo->SetOperator("bench");
        analysis->SetMetaInfo(metaInfo);
        for (int64_t s = 0; s < kSpectra; ++s) {
            const auto parameter = analysis->CreateSpectrumParameter();
            parameter->SetCalibrationTransformator(data.calibration);
            parameter->SetTimeStamp(static_cast<double>(s) * 0.25);
            parameter->SetKeyCode0(0);
            parameter->SetKeyCode1(2);
            parameter->SetKeyCode2(s % 2 == 0 ? 0 : 2);
            if (s % 2 == 1) parameter->SetDoubleList({500.25}, 0.0);
            const auto raw = analysis->CreateSpectrumRawData();
            raw->SetIntensities(data.profile);
            const auto lines = analysis->CreateSpectrumReducedData();
            lines->SetColumn1(data.positions);
            lines->SetColumn2(data.intensities);
            CGuid spectrum;
            if (analysis->AddSpectrum(spectrum, parameter, raw, lines) != 2) {
                state.SkipWithError("a spectrum was not written");
                return false;
            }
        }
        return true;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return false;
    }
}

uint64_t FolderBytes(const std::string& folder) {
    uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) total += entry.file_size();
    return total;
}

benchmark::Counter PerSpectrum() {
    return benchmark::Counter(static_cast<double>(kSpectra),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs the front end once per iteration into a new folder.
void RunFrontEnd(benchmark::State& state) {
    RegisterKvfOpeners();
    const SpectrumData data(state.range(0));
    BenchFolder root;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const std::string folder = root.Next();
        if (!WriteAnalysis(folder, data, state)) return;
        state.PauseTiming();
        bytes = FolderBytes(folder);
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    state.counters["s_per_spectrum"] = PerSpectrum();
}

void BM_WriteFrontEnd(benchmark::State& state) { RunFrontEnd(state); }
BENCHMARK(BM_WriteFrontEnd)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

// Free space that costs nothing to learn.
class PlentyOfSpace : public QORV::OMRA::KVF::CKvfPlatformHooks {
public:
    bool QueryDiskSpace(const std::string& /*folder*/, QORV::OMRA::KVF::KvfDiskSpace& space) override {
        space = {uint64_t{1} << 40, uint64_t{1} << 41, uint64_t{1} << 40};
        return true;
    }
};

void BM_WriteFrontEndNoSpaceQuery(benchmark::State& state) {
    const QORV::OMRA::KVF::ScopedKvfPlatformHooks hooks(std::make_shared<PlentyOfSpace>());
    RunFrontEnd(state);
}
BENCHMARK(BM_WriteFrontEndNoSpaceQuery)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

// One file of a written analysis cut into the pieces the baseline writes.
struct FileBlocks {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<size_t> ends;  // the end offset of every block
};

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// Blocks of a KVF file: a framed record (start record, payload, end record) is one block, any
// other record its own size; calib.bin, or anything that does not cut cleanly, is one block.
std::vector<size_t> CutIntoBlocks(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::vector<size_t> ends;
    if (name != "calib.bin") {
        size_t offset = 0;
        while (offset + 12 <= bytes.size()) {
            uint32_t size = U32At(bytes, offset);
            if (U32At(bytes, offset + 4) == kFrameStartType) size = U32At(bytes, offset + 8);
            if (size < 12 || size > bytes.size() - offset) break;
            offset += size;
            ends.push_back(offset);
        }
    }
    if (ends.empty() || ends.back() != bytes.size()) ends.push_back(bytes.size());
    return ends;
}

std::vector<FileBlocks> WrittenFiles(int64_t points, benchmark::State& state) {
    RegisterKvfOpeners();
    BenchFolder root;
    const std::string folder = root.Next();
    if (!WriteAnalysis(folder, SpectrumData(points), state)) return {};
    std::vector<FileBlocks> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        FileBlocks file;
        file.name = entry.path().filename().string();
        std::string content;
        if (lumivane::platform::ReadFile(entry.path().string(), uint64_t{1} << 32, content)) {
            state.SkipWithError("cannot read a written file");
            return {};
        }
        file.bytes.assign(content.begin(), content.end());
        file.ends = CutIntoBlocks(file.name, file.bytes);
        files.push_back(std::move(file));
    }
    return files;
}

void BM_WriteBaseline(benchmark::State& state) {
    const std::vector<FileBlocks> files = WrittenFiles(state.range(0), state);
    if (files.empty()) return;
    BenchFolder root;
    int64_t bytes = 0;
    int64_t blocks = 0;
    for (const FileBlocks& file : files) {
        bytes += static_cast<int64_t>(file.bytes.size());
        blocks += static_cast<int64_t>(file.ends.size());
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = root.Next();
        std::filesystem::create_directories(folder);
        state.ResumeTiming();
        for (const FileBlocks& file : files) {
            // The folder is new, so creating is enough.
            lumivane::platform::OpenOptions options;
            options.access = lumivane::platform::FileAccess::Write;
            options.create = true;
            lumivane::platform::FileDescriptor fd;
            if (lumivane::platform::OpenFile(folder + "/" + file.name, options, fd)) {
                state.SkipWithError("cannot create a file");
                return;
            }
            size_t start = 0;
            for (size_t end : file.ends) {
                if (lumivane::platform::WriteFully(fd.Get(), file.bytes.data() + start, end - start) != 0) {
                    state.SkipWithError("write failed");
                    return;
                }
                start = end;
            }
        }
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["s_per_spectrum"] = PerSpectrum();
    state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_WriteBaseline)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
