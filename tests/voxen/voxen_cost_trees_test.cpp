// Writes the Voxen trees whose conversions are measured by hand for their cost (instruction
// counts and peak memory beside an earlier build): spectrum folders with parameter files as long
// as acquisitions write them. Disabled: run it with LMV_VOXEN_COST_TREES naming the folder to
// write into (each tree below it is replaced), LMV_VOXEN_COST_FOLDERS the number of spectrum
// folders (1,000 when not set) and LMV_VOXEN_COST_POINTS the points of each (2,000 when not set):
//
//   LMV_VOXEN_COST_TREES=/tmp/cost LMV_VOXEN_COST_FOLDERS=3000 build/tests/test_voxen
//       --gtest_also_run_disabled_tests --gtest_filter=VoxenCostTrees.*
//
// linear-240, linear-740: MS1 spectra of a linear calibration and FAST MS/MS spectra in turn
// (0_A<n>/1/1SLin), ACQUS of 240 entries and PROCS of 175, or both of 740; tof-240: TOF MS1
// spectra alone, 240 and 175 entries; tof-740: the same with ACQUS of 740 entries. notes-4m: 48 folders of
// linear-240 whose ACQUS hold 4 MiB of comment lines after "##END=", whatever the folder count.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/voxen_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

namespace fs = std::filesystem;

std::vector<VoxenAnalysisSpectrum> CostTree(int folders, bool linear, std::size_t acqusEntries,
                                            std::size_t procsEntries, std::size_t points = 2000) {
    std::vector<VoxenAnalysisSpectrum> spectra;
    for (int s = 0; s < folders; ++s) {
        VoxenAnalysisSpectrum spectrum;
        spectrum.relativePath = "0_A" + std::to_string(s + 1) + "/1/1SLin";
        spectrum.options.fid.resize(points);
        for (std::size_t i = 0; i < points; ++i)
            spectrum.options.fid[i] =
                static_cast<std::int32_t>((i * 37 + static_cast<std::size_t>(s)) % 1000);
        spectrum.options.nc = 1;
        spectrum.options.polari = "1";
        if (linear) {
            // A linear calibration: an MS1 spectrum without precursor, then a FAST MS/MS one.
            spectrum.options.kind = VoxenSpectrumKind::FastPasted;
            if (s % 2 == 1) spectrum.options.parent = 300.25 + s;
        }
        spectrum.options.acqusEntries = acqusEntries;
        spectrum.options.procsEntries = procsEntries;
        spectra.push_back(std::move(spectrum));
    }
    return spectra;
}

TEST(VoxenCostTrees, DISABLED_Write) {
    const char* root = std::getenv("LMV_VOXEN_COST_TREES");
    if (root == nullptr) GTEST_SKIP() << "LMV_VOXEN_COST_TREES names no folder";
    const char* count = std::getenv("LMV_VOXEN_COST_FOLDERS");
    const int folders = count != nullptr ? std::atoi(count) : 1000;
    ASSERT_GT(folders, 0) << "LMV_VOXEN_COST_FOLDERS is no positive count";
    const char* pointText = std::getenv("LMV_VOXEN_COST_POINTS");
    const int points = pointText != nullptr ? std::atoi(pointText) : 2000;
    ASSERT_GT(points, 0) << "LMV_VOXEN_COST_POINTS is no positive count";
    const auto size = static_cast<std::size_t>(points);
    const auto write = [&](const char* name, const std::vector<VoxenAnalysisSpectrum>& spectra) {
        const fs::path folder = fs::path(root) / name;
        fs::remove_all(folder);
        WriteVoxenAnalysis(folder, spectra);
        return folder;
    };
    write("linear-240", CostTree(folders, true, 240, 175, size));
    write("linear-740", CostTree(folders, true, 740, 740, size));
    write("tof-240", CostTree(folders, false, 240, 175, size));
    write("tof-740", CostTree(folders, false, 740, 175, size));

    const std::vector<VoxenAnalysisSpectrum> noted = CostTree(48, true, 240, 175, size);
    const fs::path notedFolder = write("notes-4m", noted);
    const std::string line = "$$ notes the acquisition left behind its parameters\n";
    std::string notes;
    while (notes.size() < 4u * 1024u * 1024u) notes += line;
    for (const VoxenAnalysisSpectrum& spectrum : noted) {
        const fs::path acqus = notedFolder / spectrum.relativePath / "ACQUS";
        std::ofstream(acqus, std::ios::binary | std::ios::app) << notes;
    }
}

}  // namespace
}  // namespace test
}  // namespace lumivane
