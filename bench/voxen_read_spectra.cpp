// Reading the spectra of a Voxen analysis through the data-access interfaces: the road of every
// Voxen conversion.
//
// The analysis is 200 spectrum folders (0_A<n>/1/1SRef) of TOF spectra with realistic parameter
// files (ACQUS of 240 entries, PROCS of 175), their FIDs of Arg 0 points: 20,000, or 10 for the
// fixed cost per spectrum.
// BM_WalkSpectra: open through IAcquiredData::Open (the tree scan), walk GetSpectra and, per
// spectrum, take the parameter (precursors, polarity), the intensities as double and the masses.
// BM_ViewsOneAfterAnother: the walk as the converter asks: per spectrum the parameter view is
// dropped before the profile data is asked for (one reading of the folder each, not two).
// BM_TwoPasses: the walk as a conversion makes it: a pass over every spectrum for its precursors
// and polarity (the scan order), each dropped at once, then a pass over every spectrum for its
// parameter and profile data. What the first pass read of the parameters that a reading asks
// for serves the second as far as the listing's bound for kept parameters reaches (a few hundred
// bytes a folder: all folders here), so each folder's parameter files are parsed once, as in
// BM_WalkSpectra.
// BM_TwoPassesTree: BM_TwoPasses on trees of 1,000 to 20,000 folders (first argument) of 10
// points, ACQUS of 240 entries and PROCS of 175, or both of 740 (second argument): the entries
// no reading asks for are not kept, so the files of every folder are parsed once still.
// BM_OpenAndList: the scan and the listing alone.
// BM_ListFoldersBaseline: the system calls of the scan and the listing in plain loops.
// BM_ReadFidBaseline: open each FID file, read it in one call and widen its ints to doubles.
// BM_ReadIntensities: the spectrum's reading of the same files: each read into the thread's
// buffer, then scaled into doubles with the statistics gathered on the way.
// BM_ParameterFiles: read and parse each folder's ACQUS and PROCS once.
// BM_SingleParameter: read each folder's ACQUS and look up one key, as the listing does.
// Items are spectra; s_per_spectrum is the time per spectrum.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_parameter_definitions.h"
#include "backends/voxen/frontend/voxen_raw_intensities.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/writer/voxen_openers.h"
#include "omra/src/omradef/read_interfaces.h"
#include "platform/files/file_io.h"
#include "tests/support/voxen_analysis_builder.h"

using namespace QORV::OMRA;
using lumivane::test::VoxenAnalysisSpectrum;

namespace {

constexpr int64_t kSpectra = 200;

// A temporary folder holding the analysis, with the paths of its spectrum folders.
class BenchAnalysis {
public:
    explicit BenchAnalysis(int64_t points, int64_t folders = kSpectra, std::size_t acqusEntries = 240,
                           std::size_t procsEntries = 175) {
        std::string pattern = (std::filesystem::temp_directory_path() / "lmv-bench-voxen-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        std::vector<VoxenAnalysisSpectrum> spectra;
        for (int64_t s = 0; s < folders; ++s) {
            VoxenAnalysisSpectrum spectrum;
            spectrum.relativePath = "0_A" + std::to_string(s + 1) + "/1/1SRef";
            spectrum.options.fid.resize(static_cast<std::size_t>(points));
            for (std::size_t i = 0; i < spectrum.options.fid.size(); ++i) {
                spectrum.options.fid[i] =
                    static_cast<int32_t>((i * 7919 + static_cast<std::size_t>(s)) % 65536);
            }
            spectrum.options.nc = 1;
            spectrum.options.polari = "1";
            spectrum.options.acqusEntries = acqusEntries;
            spectrum.options.procsEntries = procsEntries;
            m_spectrumFolders.push_back(m_folder + "/" + spectrum.relativePath);
            spectra.push_back(std::move(spectrum));
        }
        lumivane::test::WriteVoxenAnalysis(m_folder, spectra);
    }
    ~BenchAnalysis() { std::filesystem::remove_all(m_folder); }
    BenchAnalysis(const BenchAnalysis&) = delete;
    BenchAnalysis& operator=(const BenchAnalysis&) = delete;

    const std::string& Path() const { return m_folder; }
    const std::vector<std::string>& SpectrumFolders() const { return m_spectrumFolders; }

private:
    std::string m_folder;
    std::vector<std::string> m_spectrumFolders;
};

const BenchAnalysis& Analysis(int64_t points) {
    static std::map<int64_t, std::unique_ptr<BenchAnalysis>> analyses;
    auto& slot = analyses[points];
    if (!slot) slot = std::make_unique<BenchAnalysis>(points);
    return *slot;
}

// The trees of BM_TwoPassesTree, one at a time: a tree of 20,000 folders takes some 700 MB.
const BenchAnalysis& Tree(int64_t folders, std::size_t acqusEntries) {
    static std::unique_ptr<BenchAnalysis> tree;
    static std::pair<int64_t, std::size_t> made{0, 0};
    if (!tree || made != std::make_pair(folders, acqusEntries)) {
        tree.reset();
        tree = std::make_unique<BenchAnalysis>(10, folders, acqusEntries,
                                               acqusEntries == 240 ? 175 : acqusEntries);
        made = {folders, acqusEntries};
    }
    return *tree;
}

benchmark::Counter PerSpectrum(int64_t spectra = kSpectra) {
    return benchmark::Counter(static_cast<double>(spectra),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Prepare() {
    static const bool ready = [] {
        VOXEN::SetVoxenDefinitionsFolder(LMV_VOXEN_TABLES_DIR);
        return RegisterVoxenOpeners();
    }();
    benchmark::DoNotOptimize(ready);
}

void BM_WalkSpectra(benchmark::State& state) {
    Prepare();
    const BenchAnalysis& analysis = Analysis(state.range(0));
    std::vector<std::shared_ptr<const READ::IMSSpectrum>> spectra;
    std::vector<double> precursors;
    std::vector<double> intensities;
    std::vector<double> masses;
    for (auto _ : state) {
        try {
            const auto data = READ::IAcquiredData::Open(analysis.Path());
            data->GetSpectra(spectra);
            for (const auto& spectrum : spectra) {
                const auto parameter = spectrum->GetParameter();
                int32_t polarity = 0;
                precursors.clear();
                (void)parameter->GetPrecursorMasses(precursors);
                (void)parameter->GetPolarity(polarity);
                benchmark::DoNotOptimize(polarity);
                const auto raw = spectrum->GetRawData();
                raw->GetIntensities(intensities);
                raw->GetMasses(masses);
                benchmark::DoNotOptimize(masses.data());
                benchmark::DoNotOptimize(intensities.data());
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
    state.counters["s_per_spectrum"] = PerSpectrum();
}
BENCHMARK(BM_WalkSpectra)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ViewsOneAfterAnother(benchmark::State& state) {
    Prepare();
    const BenchAnalysis& analysis = Analysis(state.range(0));
    std::vector<std::shared_ptr<const READ::IMSSpectrum>> spectra;
    std::vector<double> precursors;
    std::vector<double> intensities;
    std::vector<double> masses;
    for (auto _ : state) {
        try {
            const auto data = READ::IAcquiredData::Open(analysis.Path());
            data->GetSpectra(spectra);
            for (const auto& spectrum : spectra) {
                int32_t polarity = 0;
                precursors.clear();
                (void)spectrum->GetParameter()->GetPrecursorMasses(precursors);
                (void)spectrum->GetParameter()->GetPolarity(polarity);
                benchmark::DoNotOptimize(polarity);
                spectrum->GetRawData()->GetIntensities(intensities);
                spectrum->GetRawData()->GetMasses(masses);
                benchmark::DoNotOptimize(masses.data());
                benchmark::DoNotOptimize(intensities.data());
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
    state.counters["s_per_spectrum"] = PerSpectrum();
}
BENCHMARK(BM_ViewsOneAfterAnother)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

// Both passes of a conversion over `analysis`'s spectra, once per iteration.
void TwoPasses(benchmark::State& state, const BenchAnalysis& analysis) {
    std::vector<std::shared_ptr<const READ::IMSSpectrum>> spectra;
    std::vector<double> precursors;
    std::vector<double> intensities;
    std::vector<double> masses;
    for (auto _ : state) {
        try {
            const auto data = READ::IAcquiredData::Open(analysis.Path());
            data->GetSpectra(spectra);
            for (const auto& spectrum : spectra) {
                int32_t polarity = 0;
                precursors.clear();
                const auto parameter = spectrum->GetParameter();
                (void)parameter->GetPrecursorMasses(precursors);
                (void)parameter->GetPolarity(polarity);
                benchmark::DoNotOptimize(polarity);
            }
            for (const auto& spectrum : spectra) {
                int32_t polarity = 0;
                (void)spectrum->GetParameter()->GetPolarity(polarity);
                benchmark::DoNotOptimize(polarity);
                const auto raw = spectrum->GetRawData();
                raw->GetIntensities(intensities);
                raw->GetMasses(masses);
                benchmark::DoNotOptimize(masses.data());
                benchmark::DoNotOptimize(intensities.data());
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    const auto count = static_cast<int64_t>(analysis.SpectrumFolders().size());
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["s_per_spectrum"] = PerSpectrum(count);
}

void BM_TwoPasses(benchmark::State& state) {
    Prepare();
    TwoPasses(state, Analysis(state.range(0)));
}
BENCHMARK(BM_TwoPasses)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_TwoPassesTree(benchmark::State& state) {
    Prepare();
    TwoPasses(state, Tree(state.range(0), static_cast<std::size_t>(state.range(1))));
}
BENCHMARK(BM_TwoPassesTree)
    ->ArgsProduct({{1000, 3000, 10000, 20000}, {240, 740}})
    ->ArgNames({"folders", "entries"})
    ->Unit(benchmark::kMillisecond);

// The part of the walk that reads no spectrum: the tree scan and the listing (each folder's
// completeness check and kind, from SPTYPE and one ACQUS search).
void BM_OpenAndList(benchmark::State& state) {
    Prepare();
    const BenchAnalysis& analysis = Analysis(state.range(0));
    std::vector<std::shared_ptr<const READ::IMSSpectrum>> spectra;
    for (auto _ : state) {
        try {
            const auto data = READ::IAcquiredData::Open(analysis.Path());
            data->GetSpectra(spectra);
            benchmark::DoNotOptimize(spectra.data());
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
    state.counters["s_per_spectrum"] = PerSpectrum();
}
BENCHMARK(BM_OpenAndList)->Arg(10)->Unit(benchmark::kMillisecond);

// The system calls BM_OpenAndList cannot do without, in plain loops: every folder of the tree
// opened, read to the end of its listing and closed (the analysis folder and five per spectrum:
// 0_A<n>, 1, 1SRef, PDATA, PDATA/1), and each spectrum's SPTYPE and ACQUS opened, examined, read
// and closed. Nothing is kept or sorted.
void BM_ListFoldersBaseline(benchmark::State& state) {
    const BenchAnalysis& analysis = Analysis(state.range(0));
    std::vector<std::string> folders{analysis.Path()};
    for (const std::string& spectrum : analysis.SpectrumFolders()) {
        const std::string sample = spectrum.substr(0, spectrum.size() - std::strlen("/1/1SRef"));
        for (const std::string& folder :
             {sample, sample + "/1", spectrum, spectrum + "/PDATA", spectrum + "/PDATA/1"})
            folders.push_back(folder);
    }
    std::vector<char> listing(32 * 1024);
    std::vector<char> content(64 * 1024);
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string& folder : folders) {
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            for (ssize_t got = 1; fd >= 0 && got > 0;) {
                got = ::getdents64(fd, listing.data(), listing.size());
                bytes += got > 0 ? static_cast<std::size_t>(got) : 0;
            }
            if (fd >= 0) ::close(fd);
        }
        for (const std::string& spectrum : analysis.SpectrumFolders()) {
            for (const char* name : {"/SPTYPE", "/ACQUS"}) {
                const int fd = ::open((spectrum + name).c_str(), O_RDONLY | O_CLOEXEC);
                struct stat status {};
                if (fd < 0 || ::fstat(fd, &status) != 0 ||
                    static_cast<std::size_t>(status.st_size) > content.size()) {
                    state.SkipWithError("cannot read a parameter file");
                    return;
                }
                const ssize_t got = ::pread(fd, content.data(), static_cast<std::size_t>(status.st_size), 0);
                bytes += got > 0 ? static_cast<std::size_t>(got) : 0;
                ::close(fd);
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
    state.counters["s_per_spectrum"] = PerSpectrum();
}
BENCHMARK(BM_ListFoldersBaseline)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ReadFidBaseline(benchmark::State& state) {
    const BenchAnalysis& analysis = Analysis(state.range(0));
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * sizeof(int32_t);
    std::vector<unsigned char> buffer(bytes);
    std::vector<double> values;
    for (auto _ : state) {
        for (const std::string& folder : analysis.SpectrumFolders()) {
            lumivane::platform::FileDescriptor file;
            std::size_t got = 0;
            if (lumivane::platform::OpenFile(folder + "/FID", {}, file) ||
                lumivane::platform::ReadSome(file, buffer.data(), bytes, got) || got != bytes) {
                state.SkipWithError("cannot read a FID");
                return;
            }
            values.resize(bytes / sizeof(int32_t));
            for (std::size_t i = 0; i < values.size(); ++i) {
                int32_t value = 0;
                std::memcpy(&value, buffer.data() + i * sizeof(int32_t), sizeof(value));
                values[i] = static_cast<double>(value);
            }
            benchmark::DoNotOptimize(values.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
    state.counters["s_per_spectrum"] = PerSpectrum();
}
BENCHMARK(BM_ReadFidBaseline)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReadIntensities(benchmark::State& state) {
    const BenchAnalysis& analysis = Analysis(state.range(0));
    const int count = static_cast<int>(state.range(0));
    std::vector<double> values;
    VOXEN::VoxenIntensityStatistics statistics;
    for (auto _ : state) {
        try {
            for (const std::string& folder : analysis.SpectrumFolders()) {
                VOXEN::VoxenRawIntensities raw;
                raw.Read(folder + "/FID", count);
                raw.Scale(true, 2.0, raw.Count(), values, statistics);
                benchmark::DoNotOptimize(values.data());
                benchmark::DoNotOptimize(statistics.sum);
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
    state.counters["s_per_spectrum"] = PerSpectrum();
}
BENCHMARK(BM_ReadIntensities)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ParameterFiles(benchmark::State& state) {
    const BenchAnalysis& analysis = Analysis(state.range(0));
    for (auto _ : state) {
        for (const std::string& folder : analysis.SpectrumFolders()) {
            VOXEN::VoxenParameterMap map;
            (void)VOXEN::CVoxenUtil::ReadParameterFile(map, folder + "/ACQUS");
            (void)VOXEN::CVoxenUtil::ReadParameterFile(map, folder + "/PDATA/1/PROCS");
            benchmark::DoNotOptimize(map.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
    state.counters["s_per_spectrum"] = PerSpectrum();
}
BENCHMARK(BM_ParameterFiles)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

// The other parameter-file read of the walk: the listing classifies each folder with one key
// ("SPType") looked up in its ACQUS.
void BM_SingleParameter(benchmark::State& state) {
    const BenchAnalysis& analysis = Analysis(state.range(0));
    for (auto _ : state) {
        for (const std::string& folder : analysis.SpectrumFolders()) {
            benchmark::DoNotOptimize(VOXEN::CVoxenUtil::ReadSingleParameter("SPType", folder + "/ACQUS"));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
    state.counters["s_per_spectrum"] = PerSpectrum();
}
BENCHMARK(BM_SingleParameter)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
