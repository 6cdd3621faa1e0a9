// Whole conversions through the exporter, as `lumivane convert` runs them: a KVF analysis of
// 1,000 spectra (alternately MS1 and MS2 with a precursor; a 2,000-point Real32 profile and 200
// lines each; with its index and table side files, as acquisitions leave them) converted to mzXML and to
// mzML, line spectra and profile spectra, log level 0, into a temporary folder. Per conversion; real time,
// since the mzML arrays are compressed on worker threads.
//
// Floor: BM_ReadSpectra reads the same spectra through the data-access interfaces alone
// (parameter, precursors, time, the arrays the conversion writes). What a conversion costs beyond
// it is the writing.
//
// BM_VoxenMzXmlConversion: the profile conversion to mzXML of a Voxen analysis of as many spectra
// of as many points (0_A<n>/1/1SRef, TOF MS1, ACQUS of 240 entries and PROCS of 175 as
// acquisitions write them), beside BM_MzXmlConversion/1 of the KVF analysis.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/automation/lmv_exporter.h"
#include "backends/voxen/frontend/voxen_parameter_definitions.h"
#include "omra/src/omradef/read_interfaces.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/kvf_analysis_builder.h"
#include "tests/support/voxen_analysis_builder.h"

namespace {

constexpr int kSpectra = 1000;
constexpr int kPoints = 2000;
constexpr int kPeaks = 200;

/// A temporary folder with the analysis and a registry stand-in that points the mzML writer
/// at Debian's ontology files.
class BenchConversion {
public:
    BenchConversion() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lmv-bench-conv-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        const std::filesystem::path registry = m_folder / "registry";
        std::filesystem::create_directories(registry);
        std::ofstream(registry / "HKEY_LOCAL_MACHINE.reg")
            << "Windows Registry Editor Version 5.00\r\n\r\n"
            << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]\r\n"
            << "\"MS\"=\"/usr/share/openms/CV/psi-ms.obo\"\r\n"
            << "\"UO\"=\"/usr/share/openms/CV/unit.obo\"\r\n";
        ::setenv("LUMIVANE_REGISTRY", registry.c_str(), 1);

        lumivane::test::KvfAnalysisDescription d;
        d.calibrationBlob = lumivane::test::StandardLinearCalibrationBlob();
        d.withIndex = true;
        d.withTable = true;
        std::vector<double> profile(kPoints);
        for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<double>(i % 1000) * 0.5;
        lumivane::test::KvfLinesDescription lines;
        lines.layout = 1;
        for (int i = 0; i < kPeaks; ++i) {
            lines.positions.push_back(static_cast<double>(i) * 2.0 + 0.25);
            lines.intensities.push_back(static_cast<double>(i % 97) * 10.0 + 1.0);
        }
        for (int s = 0; s < kSpectra; ++s) {
            lumivane::test::KvfSpectrumDescription spectrum;
            spectrum.retentionTicks = static_cast<uint64_t>(s + 1) * 10;
            spectrum.msLevel = s % 2 == 0 ? 1 : 2;
            if (spectrum.msLevel == 2) spectrum.precursors = {500.25f};
            spectrum.profile = lumivane::test::KvfProfileDescription{9, profile, {}};
            spectrum.lines = lines;
            d.spectra.push_back(spectrum);
        }
        m_analysis = m_folder / "bench.d";
        std::filesystem::create_directories(m_analysis);
        lumivane::test::WriteKvfAnalysis(lumivane::test::BuildKvfAnalysis(d), m_analysis);

        std::vector<lumivane::test::VoxenAnalysisSpectrum> voxen;
        for (int s = 0; s < kSpectra; ++s) {
            lumivane::test::VoxenAnalysisSpectrum spectrum;
            spectrum.relativePath = "0_A" + std::to_string(s + 1) + "/1/1SRef";
            spectrum.options.fid.resize(static_cast<std::size_t>(kPoints));
            for (std::size_t i = 0; i < spectrum.options.fid.size(); ++i)
                spectrum.options.fid[i] = static_cast<int32_t>(i % 1000);
            spectrum.options.nc = 1;
            spectrum.options.polari = "1";
            spectrum.options.acqusEntries = 240;
            spectrum.options.procsEntries = 175;
            voxen.push_back(std::move(spectrum));
        }
        m_voxenAnalysis = m_folder / "voxen";
        lumivane::test::WriteVoxenAnalysis(m_voxenAnalysis, voxen);
        QORV::LMV::InitializeProcess();
        QORV::OMRA::VOXEN::SetVoxenDefinitionsFolder(LMV_VOXEN_TABLES_DIR);
    }
    ~BenchConversion() { std::filesystem::remove_all(m_folder); }
    BenchConversion(const BenchConversion&) = delete;
    BenchConversion& operator=(const BenchConversion&) = delete;

    std::string Analysis() const { return m_analysis.string(); }
    std::string VoxenAnalysis() const { return m_voxenAnalysis.string(); }
    std::string Output(const char* name) const { return (m_folder / name).string(); }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_analysis;
    std::filesystem::path m_voxenAnalysis;
};

const BenchConversion& Conversion() {
    static const BenchConversion conversion;
    return conversion;
}

void BM_ReadSpectra(benchmark::State& state) {
    const auto analysis = QORV::OMRA::READ::IAcquiredData::Open(Conversion().Analysis() + "/analysis.kvf");
    std::vector<double> precursors;
    std::vector<double> intensities;
    std::vector<double> masses;
    const bool profile = state.range(0) != 0;
    for (auto _ : state) {
        std::vector<std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum>> spectra;
        analysis->GetSpectra(spectra);
        for (const auto& spectrum : spectra) {
            const auto parameter = spectrum->GetParameter();
            double seconds = 0.0;
            parameter->GetPrecursorMasses(precursors);
            parameter->GetTimeStamp(seconds);
            benchmark::DoNotOptimize(seconds);
            if (profile) {
                const auto data = spectrum->GetRawData();
                data->GetIntensities(intensities);
                data->GetMasses(masses);
            } else {
                const auto data = spectrum->GetReducedData();
                data->GetIntensities(intensities);
                data->GetMasses(masses);
            }
            benchmark::DoNotOptimize(masses.data());
        }
    }
}

void Convert(benchmark::State& state, int32_t format, const char* output, bool voxen = false) {
    QORV::LMV::CLMVExporter exporter;
    exporter.SetTargetFormat(format);
    const std::string analysis = voxen ? Conversion().VoxenAnalysis() : Conversion().Analysis();
    for (auto _ : state) {
        if (exporter.ConvertAndLog2(analysis, Conversion().Output(output), 0,
                                    static_cast<int32_t>(state.range(0))) != 1) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
}

void BM_MzXmlConversion(benchmark::State& state) { Convert(state, 0, "out.mzXML"); }
void BM_MzMlConversion(benchmark::State& state) { Convert(state, 2, "out.mzML"); }
void BM_VoxenMzXmlConversion(benchmark::State& state) { Convert(state, 0, "voxen.mzXML", true); }

// Arg: 0 line spectra, 1 profile spectra.
BENCHMARK(BM_ReadSpectra)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MzXmlConversion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MzMlConversion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VoxenMzXmlConversion)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
