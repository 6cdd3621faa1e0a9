// Whole conversions through the exporter, as `lumivane convert` runs them: a KVF analysis of
// 1,000 spectra (alternately MS1 and MS2 with a precursor; a 2,000-point Real32 profile and 200
// lines each) converted to mzXML and to mzML, line spectra and profile spectra, log level 0,
// into a temporary folder. Per conversion; real time, since the mzML arrays are compressed on
// worker threads.
//
// Floor: BM_ReadSpectra reads the same spectra through the data-access interfaces alone
// (parameter, precursors, time, the arrays the conversion writes). What a conversion costs beyond
// it is the writing.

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
#include "omra/src/omradef/read_interfaces.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/kvf_analysis_builder.h"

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
        QORV::LMV::InitializeProcess();
    }
    ~BenchConversion() { std::filesystem::remove_all(m_folder); }
    BenchConversion(const BenchConversion&) = delete;
    BenchConversion& operator=(const BenchConversion&) = delete;

    std::string Analysis() const { return m_analysis.string(); }
    std::string Output(const char* name) const { return (m_folder / name).string(); }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_analysis;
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

void Convert(benchmark::State& state, int32_t format, const char* output) {
    QORV::LMV::CLMVExporter exporter;
    exporter.SetTargetFormat(format);
    for (auto _ : state) {
        if (exporter.ConvertAndLog2(Conversion().Analysis(), Conversion().Output(output), 0,
                                    static_cast<int32_t>(state.range(0))) != 1) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
}

void BM_MzXmlConversion(benchmark::State& state) { Convert(state, 0, "out.mzXML"); }
void BM_MzMlConversion(benchmark::State& state) { Convert(state, 2, "out.mzML"); }

// Arg: 0 line spectra, 1 profile spectra.
BENCHMARK(BM_ReadSpectra)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MzXmlConversion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MzMlConversion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
