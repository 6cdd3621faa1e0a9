// The user-run fault table's rows of Voxen trees copied in part or damaged in the values the
// intensity file is read with: a folder without FID where a spectrum folder stands (a copy that
// stopped after its first files, or after it made the folders) is skipped and counted, whatever
// it holds, and every other spectrum keeps its own number; a folder without FID anywhere else
// (a method template, a copy of ACQUS in PDATA/1 or in a spectrum's parent, an experiment of
// several domains holding SER) is none and says nothing. A point count, exponent or byte order
// that does not read costs its own folder alone. And a polarity read only in part names none,
// a real names none of the codes, and a code whose line end was damaged is read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

        // A copy that made the folder but wrote no ACQUS yet: only SPTYPE, only PDATA, both, or
        // nothing. It stands where a spectrum folder stands, so it is told and counted alike.
        struct Holding {
            const char* name;
            bool sptype;
            bool pdata;
        };
        const Holding holdings[] = {{"sptype", true, false},
                                    {"pdata", false, true},
                                    {"sptype-pdata", true, true},
                                    {"empty", false, false}};
        for (const Holding& holding : holdings) {
            for (const Place& place : {places[1], places[2]}) {
                const std::string format = place.position == 1 ? "mzXML" : "csv";
                const std::string name =
                    std::string("voxen-half-made-") + place.name + "-" + holding.name + "-" + format;
                const fs::path tree = Root() / name;
                WriteVoxenAnalysis(tree, CycledVoxenAnalysis(1, 8));
                const fs::path half = tree / place.folder;
                fs::create_directories(half);
                if (holding.sptype) fs::copy_file(tree / "0_A1/1/2SLin/SPTYPE", half / "SPTYPE");
                if (holding.pdata) {
                    fs::create_directories(half / "PDATA/1");
                    fs::copy_file(tree / "0_A1/1/2SLin/PDATA/1/PROCS", half / "PDATA/1/PROCS");
                }
                FaultCase row = SkippedRow(name, tree, {"--profile", "-f", format}, place.folder,
                                           "it has no FID", "3 of 4 spectra written");
                row.notInErr = {"PDATA"};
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
                if (format == "mzXML") row.written = {"Analysis.mzXML"};
                rows.push_back(std::move(row));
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

    // A polarity written as a number read only in part names no polarity, nor does a real
    // (told, and the scan is written without one). A code whose line end, or the next entry's
    // start, was damaged is read, and the text after it told. A code with a comment after it,
    // or a folder of other files above the spectra, says nothing.
    std::vector<FaultCase> PolarityAndValidCases() {
        struct Polarity {
            std::string value;     ///< in place of " 1\n##$InstTyp= 14" in 0_A1/1/2SLin/ACQUS
            std::string told;      ///< after "... line 11: POLARI = "
            const char* polarity;  ///< the scan's polarity attribute; empty: none
        };
        const std::string notWritten = ": it is read as no value, and the polarity is not written";
        const std::vector<Polarity> polarities = {
            {" 1.5\n##$InstTyp= 14", "1.5 is neither 0 nor 1" + notWritten, ""},
            {" 1e0\n##$InstTyp= 14", "1e0 is neither 0 nor 1" + notWritten, ""},
            {" 1.0\n##$InstTyp= 14", "1.0 is neither 0 nor 1" + notWritten, ""},
            {" 1 1\n##$InstTyp= 14", "1 1 is no number" + notWritten, ""},
            // One bit of the next line's "#", and one of a CR before the line feed ("\r" to "M").
            {" 0\n\"#$InstTyp= 14",
             "0 is read as 0: \"\"#$InstTyp= 14\" after the number belongs to no number", "-"},
            {" 0M\n##$InstTyp= 14", "0M is read as 0: \"M\" after the number belongs to no number", "-"},
        };
        std::vector<FaultCase> rows;
        for (const Polarity& polarity : polarities) {
            const fs::path folder = Root() / ("voxen-polari-" + std::to_string(rows.size()));
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            Replace(folder / "0_A1/1/2SLin/ACQUS", "##$POLARI= 1\n##$InstTyp= 14",
                    "##$POLARI=" + polarity.value);
            const std::string told = "0_A1/1/2SLin/ACQUS line 11: POLARI = " + polarity.told;
            FaultCase row;
            row.name = "Voxen POLARI = " + polarity.told;
            row.options = {"--profile"};
            row.folder = folder;
            row.exitCode = 0;
            row.err = {warning(folder, told)};
            row.log = {"Lumivane Message: WARNING: " + (folder / told).string() + "\r\n"};
            row.written = {"Analysis.mzXML"};
            const std::string shown = *polarity.polarity == '\0'
                                          ? std::string()
                                          : std::string("polarity=\"") + polarity.polarity + "\" ";
            row.writtenHolds = {{"Analysis.mzXML",
                                 "<scan num=\"2\" centroided=\"0\" "
                                 "retentionTime=\"PT0.00000000S\" " +
                                     shown + "msLevel=\"2\""}};
            rows.push_back(std::move(row));
        }

        const fs::path valid = Root() / "voxen-valid-layout";
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, valid, fs::copy_options::recursive);
        Replace(valid / "0_A1/1/2SLin/ACQUS", "##$POLARI= 1\n", "##$POLARI= 1 $$ positive\n");
        Replace(valid / "0_A1/1/2SLin/ACQUS", "##$TD= 12\n", "##$TD= 12 $$ points\n");
        Replace(valid / "0_A1/1/2SLin/ACQUS", "##$NC= 0\n", "##$NC= 0\n$$ exponent\n");
        // A folder of other files (a method, a sample list) above the spectra is no spectrum folder.
        fs::create_directories(valid / "0_A1/method");
        std::ofstream(valid / "0_A1/method/SPTYPE") << "tof\n";
        std::ofstream(valid / "0_A1/method/acqu") << "##TITLE= method\n##END=\n";
        FaultCase row;
        row.name = "a valid Voxen layout with comments and a folder of other files";
        row.options = {"--profile"};
        row.folder = valid;
        row.exitCode = 0;
        row.notInErr = {"lumivane"};
        row.written = {"Analysis.mzXML"};
        row.writtenHolds = {{"Analysis.mzXML", "<msRun scanCount=\"2\">"},
                            {"Analysis.mzXML",
                             "<scan num=\"2\" centroided=\"0\" retentionTime=\"PT0.00000000S\" "
                             "polarity=\"+\" msLevel=\"2\" peaksCount=\"8\""}};
        rows.push_back(std::move(row));
        return rows;
    }

    // Folders without FID that stand where no spectrum folder stands are none, and a conversion
    // says nothing of them: a method template above the spectra, a copy of ACQUS in a
    // spectrum's PDATA/1 or in its parent, and an experiment of several domains as the Voxen
    // writer lays it out (acqu, acqus, sptype and SER in place of fid, pdata/1 beside), here
    // between the spectrum folders. Every spectrum keeps its number: mzXML scans 1 to 3, CSV
    // files 0 to 2, mzML source files 1 to 3.
    std::vector<FaultCase> ValidLayoutCases() {
        struct Layout {
            const char* name;
            std::function<void(const fs::path& tree)> add;
        };
        const auto copyAcqus = [](const fs::path& tree, const std::string& to) {
            fs::create_directories(tree / to);
            fs::copy_file(tree / "0_A1/1/2SLin/ACQUS", tree / to / "ACQUS");
        };
        const std::vector<Layout> layouts = {
            {"template", [&](const fs::path& tree) { copyAcqus(tree, "0_A0"); }},
            {"pdata-copy", [&](const fs::path& tree) { copyAcqus(tree, "0_A1/1/2SLin/PDATA/1"); }},
            {"parent-copy", [&](const fs::path& tree) { copyAcqus(tree, "0_A1/1"); }},
            {"ser-experiment",
             [](const fs::path& tree) {
                 VoxenSpectrumOptions options;
                 options.kind = VoxenSpectrumKind::FastPasted;
                 options.fid = {0, 5, 12, 0, 30, 75, 30, 0};
                 options.parent = 350.5;
                 options.polari = "1";
                 VoxenSpectrumFolder experiment = CompleteVoxenSpectrum(options);
                 experiment.spelling = VoxenLowerCaseSpelling();
                 experiment.spelling[VoxenName::Fid] = "ser";
                 experiment.acqu = experiment.acqus;
                 experiment.proc = experiment.procs;
                 WriteVoxenSpectrumFolder(tree / "0_A1/1/3SLin", experiment);
             }},
        };
        const std::string spectra[] = {"0_A1/1/1SRef", "0_A1/1/2SLin", "0_A1/2/deep/er/1SLin"};
        const int levels[] = {1, 2, 2};
        std::vector<FaultCase> rows;
        for (const Layout& layout : layouts) {
            for (const std::string format : {"mzXML", "csv", "mzML"}) {
                const std::string name = std::string("voxen-valid-") + layout.name + "-" + format;
                const fs::path tree = Root() / name;
                WriteVoxenAnalysis(tree, CycledVoxenAnalysis(1, 8));
                layout.add(tree);
                FaultCase row;
                row.name = name;
                row.options = {"--profile", "-f", format};
                row.folder = tree;
                row.exitCode = 0;
                row.notInErr = {"lumivane"};
                if (format == "csv") {
                    row.written = {"Analysis_00000.csv", "Analysis_00001.csv", "Analysis_00002.csv"};
                } else if (format == "mzXML") {
                    row.written = {"Analysis.mzXML"};
                    row.writtenHolds.push_back({"Analysis.mzXML", "<msRun scanCount=\"3\">"});
                    for (int num = 1; num <= 3; ++num)
                        row.writtenHolds.push_back({"Analysis.mzXML", ScanHead(num, levels[num - 1])});
                } else {
                    row.ontologies = true;
                    row.written = {"Analysis.mzML"};
                    row.writtenHolds.push_back({"Analysis.mzML", "<sourceFileList count=\"3\">"});
                    for (int number = 1; number <= 3; ++number) {
                        row.writtenHolds.push_back(
                            {"Analysis.mzML", "<sourceFile id=\"sourceFile" + std::to_string(number) +
                                                  "\" location=\"file://" +
                                                  (tree / spectra[number - 1]).string() +
                                                  "\" name=\"FID\">"});
                        row.writtenHolds.push_back(
                            {"Analysis.mzML", "<spectrum index=\"" + std::to_string(number - 1) +
                                                  "\" id=\"file=sourceFile" + std::to_string(number) + "\""});
                    }
                }
                rows.push_back(std::move(row));
            }
        }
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
                      HalfCopiedFamily{"PolarityAndValid", &VoxenHalfCopiedFamily::PolarityAndValidCases},
                      HalfCopiedFamily{"ValidLayout", &VoxenHalfCopiedFamily::ValidLayoutCases}),
    FaultFamilyName<VoxenHalfCopiedFamily>);

}  // namespace
}  // namespace test
}  // namespace lumivane
