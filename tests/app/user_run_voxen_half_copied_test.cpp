// The user-run fault table's rows of Voxen trees copied in part or damaged in the values the
// intensity file is read with: a spectrum folder whose copy stopped after its first files is
// skipped with the file it lacks and counted, and every other spectrum keeps its own number; a
// point count, exponent or byte order that does not read costs its own folder alone. And a
// polarity read only in part names none.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/user_run_support.h"
#include "tests/support/voxen_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

/// The scan start of a spectrum of the cycled tree of one cycle, written as scan `num`: its
/// MS level tells which of the three spectra it is (1SRef is the only MS1).
std::string ScanHead(int num, int msLevel) {
    return "<scan num=\"" + std::to_string(num) +
           "\" centroided=\"0\" retentionTime=\"PT0.00000000S\" polarity=\"+\" msLevel=\"" +
           std::to_string(msLevel) + "\"";
}

class VoxenHalfCopiedFamily : public UserFaults,
                              public ::testing::WithParamInterface<FaultFamily<VoxenHalfCopiedFamily>> {
public:
    /// `text` with its first `from` replaced by `to`.
    static void Replace(const fs::path& file, const std::string& from, const std::string& to) {
        std::string text = ReadBytes(file);
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " in " << file;
        text.replace(at, from.size(), to);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

    /// A conversion of `tree` with `options` that skips the spectrum folder `folder` (below the
    /// tree) for `why` and tells `count`: on standard error with the folder below the tree, in
    /// the log with its whole path.
    static FaultCase SkippedRow(const std::string& name, const fs::path& tree,
                                const std::vector<std::string>& options, const std::string& folder,
                                const std::string& why, const std::string& count) {
        FaultCase row;
        row.name = name;
        row.options = options;
        row.folder = tree;
        row.exitCode = 0;
        row.err = {warning(tree, "spectrum folder " + folder + " skipped: " + why), warning(tree, count)};
        std::string logged = why;
        if (logged.compare(0, folder.size(), folder) == 0) logged = (tree / logged).string();
        row.log = {"Lumivane Message: WARNING: spectrum folder " + (tree / folder).string() +
                       " skipped: " + logged + "\r\n",
                   "Lumivane Message: WARNING: " + count + "\r\n"};
        return row;
    }

    // A spectrum folder whose copy stopped after ACQUS (and SPTYPE): first, between the others,
    // and last in path order, to mzXML and to CSV. It is told with the file it lacks and counted;
    // the spectra after it keep their numbers (scan `num` and CSV position).
    std::vector<FaultCase> HalfCopiedCases() {
        struct Place {
            const char* name;
            const char* folder;  ///< the half-copied folder, below the tree
            int position;        ///< its place (0-based) among the four folders
        };
        // The tree's own folders: 0_A1/1/1SRef (MS1), 0_A1/1/2SLin, 0_A1/2/1SLin (MS/MS).
        const Place places[] = {
            {"first", "0_A1/1/0SLin", 0}, {"between", "0_A1/1/1SRz", 1}, {"last", "0_A1/3/1SLin", 3}};
        const int levels[] = {1, 2, 2};
        std::vector<FaultCase> rows;
        for (const Place& place : places) {
            for (const bool withType : {false, true}) {
                for (const std::string format : {"mzXML", "csv"}) {
                    const std::string name = std::string("voxen-half-copied-") + place.name +
                                             (withType ? "-sptype-" : "-") + format;
                    const fs::path tree = Root() / name;
                    WriteVoxenAnalysis(tree, CycledVoxenAnalysis(1, 8));
                    const fs::path half = tree / place.folder;
                    fs::create_directories(half);
                    fs::copy_file(tree / "0_A1/1/2SLin/ACQUS", half / "ACQUS");
                    if (withType) fs::copy_file(tree / "0_A1/1/2SLin/SPTYPE", half / "SPTYPE");
                    FaultCase row = SkippedRow(name, tree, {"--profile", "-f", format}, place.folder,
                                               "it has no FID", "3 of 4 spectra written");
                    // Nothing else is said: the folder's ACQUS, intact, is no damage.
                    row.notInErr = {"ACQUS", "(error"};
                    int spectrum = 0;
                    for (int position = 0; position < 4; ++position) {
                        if (position == place.position) continue;
                        if (format == "csv") {
                            row.written.insert("Analysis_0000" + std::to_string(position) + ".csv");
                        } else {
                            row.writtenHolds.push_back(
                                {"Analysis.mzXML", ScanHead(position + 1, levels[spectrum])});
                        }
                        ++spectrum;
                    }
                    if (format == "mzXML") {
                        row.written = {"Analysis.mzXML"};
                        row.writtenHolds.push_back({"Analysis.mzXML", "<msRun scanCount=\"3\">"});
                    }
                    rows.push_back(std::move(row));
                }
            }
        }

        // --multiple tells and counts it as the conversion of its tree does.
        const fs::path tree = Root() / "voxen-half-copied-multiple";
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, tree, fs::copy_options::recursive);
        fs::create_directories(tree / "0_A1/1/3SLin");
        fs::copy_file(tree / "0_A1/1/2SLin/ACQUS", tree / "0_A1/1/3SLin/ACQUS");
        FaultCase multiple =
            SkippedRow("--multiple over a half-copied Voxen folder", tree, {"--multiple", "--profile"},
                       "0_A1/1/3SLin", "it has no FID", "2 of 3 spectra written");
        multiple.written = {"0_A1/1/1SRef/Analysis.mzXML", "0_A1/1/2SLin/Analysis.mzXML"};
        rows.push_back(std::move(multiple));
        return rows;
    }

    // One bit of the middle spectrum's BYTORDA, NC or TD entry: the key's name, its "=" or blank,
    // the digit of its value. The folder is skipped with its file, line and value and counted;
    // the others are written under their own numbers.
    std::vector<FaultCase> IntensityKeyCases() {
        struct Damage {
            const char* name;
            const char* entry;
            const char* damaged;
            std::string told;  ///< after "0_A1/1/2SLin/ACQUS"
        };
        const std::vector<Damage> damages = {
            {"voxen-bytorda-name", "##$BYTORDA= 0", "##$BYTORDC= 0", ": no byte order: BYTORDA missing"},
            {"voxen-bytorda-blank", "##$BYTORDA= 0", "##$BYTORDA=!0",
             " line 6: no byte order: BYTORDA =!0 is not a number"},
            {"voxen-nc-blank", "##$NC= 0", "##$NC=\"0",
             " line 5: no intensity exponent: NC =\"0 is not a number"},
            {"voxen-nc-name", "##$NC= 0", "##$NS= 0", ": no intensity exponent: NC missing"},
            {"voxen-td-zero-digit", "##$TD= 40", "##$TD= 00",
             " line 4: no intensities: TD = 00 leaves no point to read"},
        };
        std::vector<FaultCase> rows;
        for (const Damage& damage : damages) {
            const fs::path tree = Root() / damage.name;
            WriteVoxenAnalysis(tree, CycledVoxenAnalysis(1, 40));
            Replace(tree / "0_A1/1/2SLin/ACQUS", damage.entry, damage.damaged);
            FaultCase row = SkippedRow(damage.name, tree, {"--profile"}, "0_A1/1/2SLin",
                                       "0_A1/1/2SLin/ACQUS" + damage.told, "2 of 3 spectra written");
            row.written = {"Analysis.mzXML"};
            row.writtenHolds = {{"Analysis.mzXML", ScanHead(1, 1)}, {"Analysis.mzXML", ScanHead(3, 2)}};
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // A polarity written as a number read only in part names no polarity: told, and the scan is
    // written without one. A code with a comment after it, or a folder beside the spectra that
    // holds no ACQUS, says nothing.
    std::vector<FaultCase> PolarityAndValidCases() {
        std::vector<FaultCase> rows;
        for (const std::string value : {"1.5", "1e0", "1 1"}) {
            const fs::path folder = Root() / ("voxen-polari-" + std::to_string(rows.size()));
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            Replace(folder / "0_A1/1/2SLin/ACQUS", "##$POLARI= 1\n", "##$POLARI= " + value + "\n");
            const std::string told = "0_A1/1/2SLin/ACQUS line 11: POLARI = " + value +
                                     " is no number: it is read as no value, and the polarity is not written";
            FaultCase row;
            row.name = "Voxen POLARI " + value;
            row.options = {"--profile"};
            row.folder = folder;
            row.exitCode = 0;
            row.err = {warning(folder, told)};
            row.log = {"Lumivane Message: WARNING: " + (folder / told).string() + "\r\n"};
            row.written = {"Analysis.mzXML"};
            row.writtenHolds = {{"Analysis.mzXML",
                                 "<scan num=\"2\" centroided=\"0\" "
                                 "retentionTime=\"PT0.00000000S\" msLevel=\"2\""}};
            rows.push_back(std::move(row));
        }

        const fs::path valid = Root() / "voxen-valid-layout";
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, valid, fs::copy_options::recursive);
        Replace(valid / "0_A1/1/2SLin/ACQUS", "##$POLARI= 1\n", "##$POLARI= 1 $$ positive\n");
        Replace(valid / "0_A1/1/2SLin/ACQUS", "##$TD= 12\n", "##$TD= 12 $$ points\n");
        Replace(valid / "0_A1/1/2SLin/ACQUS", "##$NC= 0\n", "##$NC= 0\n$$ exponent\n");
        // A folder of other files (a method, a sample list) is no spectrum folder.
        fs::create_directories(valid / "0_A1/1/method");
        std::ofstream(valid / "0_A1/1/method/SPTYPE") << "tof\n";
        std::ofstream(valid / "0_A1/1/method/acqu") << "##TITLE= method\n##END=\n";
        FaultCase row;
        row.name = "a valid Voxen layout with comments and a folder of other files";
        row.options = {"--profile"};
        row.folder = valid;
        row.exitCode = 0;
        row.notInErr = {"warning", "skipped"};
        row.written = {"Analysis.mzXML"};
        row.writtenHolds = {{"Analysis.mzXML", "<msRun scanCount=\"2\">"},
                            {"Analysis.mzXML",
                             "<scan num=\"2\" centroided=\"0\" retentionTime=\"PT0.00000000S\" "
                             "polarity=\"+\" msLevel=\"2\" peaksCount=\"8\""}};
        rows.push_back(std::move(row));
        return rows;
    }
};

TEST_P(VoxenHalfCopiedFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using HalfCopiedFamily = FaultFamily<VoxenHalfCopiedFamily>;

INSTANTIATE_TEST_SUITE_P(
    Table, VoxenHalfCopiedFamily,
    ::testing::Values(HalfCopiedFamily{"HalfCopied", &VoxenHalfCopiedFamily::HalfCopiedCases},
                      HalfCopiedFamily{"IntensityKey", &VoxenHalfCopiedFamily::IntensityKeyCases},
                      HalfCopiedFamily{"PolarityAndValid", &VoxenHalfCopiedFamily::PolarityAndValidCases}),
    FaultFamilyName<VoxenHalfCopiedFamily>);

}  // namespace
}  // namespace test
}  // namespace lumivane
