/*
 * Builds two ready-made analyses as lists of spectrum descriptions and writes such a list to disk.
 * Nothing touches the disk until WriteVoxenAnalysis, which expands each spectrum's options through
 * CompleteVoxenSpectrum and writes the result below the given folder. A test can therefore change
 * or read the list first.
 */
#include "tests/support/voxen_analysis_builder.h"

#include <cstdint>

namespace lumivane {
namespace test {

namespace {

/// The entries every spectrum of an analysis carries about the analysis.
std::vector<std::pair<std::string, std::string>> AnalysisEntries(const std::string& idRaw) {
    // Each value carries its own leading blank, since the parameter file writer puts nothing
    // between "=" and the value.
    return {{"InstTyp", " 14"},
            {"InstrID", " <8206>"},
            {"QKVer", " <AcquisitionControl 4.1>"},
            {"OpId", " <Ann Smith>"},
            {"ACQMETH", " <RP_700-3500_Da.par>"},
            {"AQ_DATE", " <2005-03-22T15:31:44.000+01:00>"},
            {"RunGUID", " <3f2504e0-4f89-11d3-9a0c-0305e82c3301>"},
            {"ID_raw", " <" + idRaw + ">"}};
}

}  // namespace

std::vector<VoxenAnalysisSpectrum> BundledVoxenSample() {
    VoxenAnalysisSpectrum ms1;
    ms1.relativePath = "0_A1/1/1SRef";
    ms1.options.kind = VoxenSpectrumKind::TofMs;
    ms1.options.fid = {0, 3, 8, 20, 55, 120, 60, 18, 0, 0, 9, 40, 95, 41, 7, 0};
    ms1.options.nc = 1;
    ms1.options.polari = "1";
    ms1.options.extraAcqus = AnalysisEntries("7c9e6679-7425-40de-944b-e07fc1f90ae7");

    VoxenAnalysisSpectrum ms2;
    ms2.relativePath = "0_A1/1/2SLin";
    ms2.options.kind = VoxenSpectrumKind::FastPasted;
    // Twelve points on the FAST scale 100 + 0.5 i, so the last one lies at m/z 105.5.
    ms2.options.fid = {0, 5, 12, 0, 30, 75, 30, 0, 4, 16, 4, 0};
    ms2.options.parent = 350.5;
    ms2.options.polari = "1";
    ms2.options.extraAcqus = AnalysisEntries("9b2f53c1-0d3e-4a7b-8c55-6e1f20a4d9b8");
    return {ms1, ms2};
}

// Cycle 2, k = 1 gives 320.25. Precursors stay distinct across cycles while k is below 40, where
// 0.25 k reaches the step of 10 between cycles.
double CycledVoxenPrecursor(int c, int k) { return 300.0 + 10.0 * c + 0.25 * k; }

std::vector<VoxenAnalysisSpectrum> CycledVoxenAnalysis(int cycles, std::size_t points, int msms) {
    std::vector<VoxenAnalysisSpectrum> spectra;
    for (int c = 1; c <= cycles; ++c) {
        const std::string cycle = "0_A" + std::to_string(c);
        const std::string polari = c % 2 == 0 ? "0" : "1";
        // The salt shifts the pattern so that spectra differ: with salt 3, point 1 is (37 + 3) %
        // 1000 = 40. Salts are 3c for the MS1 spectrum and 3c + k + 1 for MS/MS, so with two MS/MS
        // spectra per cycle no two spectra share one.
        const auto values = [&](int salt) {
            std::vector<std::int32_t> fid(points);
            for (std::size_t i = 0; i < points; ++i) {
                // Every fifth point is 0 and is left out of the outputs.
                fid[i] = i % 5 == 0
                             ? 0
                             : static_cast<std::int32_t>((i * 37 + static_cast<std::size_t>(salt)) % 1000);
            }
            return fid;
        };
        VoxenAnalysisSpectrum ms1;
        ms1.relativePath = cycle + "/1/1SRef";
        ms1.options.fid = values(c * 3);
        // The exponent runs 1, 2, 0 over the cycles, so readers must apply each spectrum's own NC.
        ms1.options.nc = c % 3;
        ms1.options.polari = polari;
        spectra.push_back(ms1);
        for (int k = 0; k < msms; ++k) {
            VoxenAnalysisSpectrum ms2;
            ms2.relativePath = k == 0   ? cycle + "/1/2SLin"
                               : k == 1 ? cycle + (c % 2 == 0 ? "/2/1SLin" : "/2/deep/er/1SLin")
                                        : cycle + "/" + std::to_string(k + 1) + "/1SLin";
            ms2.options.kind = VoxenSpectrumKind::FastPasted;
            ms2.options.fid = values(c * 3 + k + 1);
            ms2.options.parent = CycledVoxenPrecursor(c, k);
            ms2.options.polari = polari;
            spectra.push_back(ms2);
        }
    }
    return spectra;
}

void WriteVoxenAnalysis(const std::filesystem::path& folder,
                        const std::vector<VoxenAnalysisSpectrum>& spectra) {
    for (const VoxenAnalysisSpectrum& spectrum : spectra) {
        WriteVoxenSpectrumFolder(folder / spectrum.relativePath, CompleteVoxenSpectrum(spectrum.options));
    }
}

}  // namespace test
}  // namespace lumivane
