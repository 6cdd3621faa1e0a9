// The user-run fault table's rows of Voxen analyses: parameter files, skipped spectrum folders,
// numbers, places, values and calibration constants.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/kvf_conversion_support.h"
#include "tests/app/user_run_support.h"
#include "tests/support/voxen_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

class VoxenUserFaultFamily : public UserFaults,
                             public ::testing::WithParamInterface<FaultFamily<VoxenUserFaultFamily>> {
public:
    // Damaged Voxen parameter files: the file inside the input, the key and line where there is
    // one, and what is wrong. A damage of one spectrum folder's files costs that spectrum: it is
    // skipped and counted, and the other is written, a point count below 1 too.
    std::vector<FaultCase> VoxenParameterCases() {
        const std::string spectrum = "0_A1/1/1SRef/";
        // A copy of the bundled Voxen sample whose file `file` (below the spectrum folder) is
        // changed by `damage`.
        const auto damaged = [&](const std::string& name, const std::string& file,
                                 const std::function<void(std::string&)>& damage) {
            const fs::path folder = Root() / name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path path = folder / (spectrum + file);
            std::string text = ReadBytes(path);
            damage(text);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
            return folder;
        };
        const auto skipped = [&](const std::string& name, const fs::path& folder, const std::string& reason) {
            FaultCase c;
            c.name = name;
            c.options = {"--profile"};
            c.folder = folder;
            c.exitCode = 0;
            c.err = {warning(folder, "spectrum folder 0_A1/1/1SRef skipped: " + spectrum + reason),
                     warning(folder, "1 of 2 spectra written")};
            c.log = {"Lumivane Message: WARNING: spectrum folder " + (folder / "0_A1/1/1SRef").string() +
                     " skipped: " + (folder / spectrum).string() + reason + "\r\n"};
            c.written = {"Analysis.mzXML"};
            return c;
        };
        const auto cut = [](std::size_t size) { return [size](std::string& text) { text.resize(size); }; };
        const auto cutInHalf = [](std::string& text) { text.resize(text.size() / 2); };
        return {
            skipped("Voxen ACQUS with a negative TD",
                    damaged("voxen-td.d", "ACQUS",
                            [](std::string& text) { text.replace(text.find("##$TD= 16"), 9, "##$TD= -5"); }),
                    "ACQUS line 4: no intensities: TD = -5 is a negative point count"),
            skipped("Voxen ACQUS empty", damaged("voxen-acqus-empty.d", "ACQUS", cut(0)),
                    "ACQUS: damaged parameter file: the file is empty"),
            skipped("Voxen ACQUS cut in half", damaged("voxen-acqus-half.d", "ACQUS", cutInHalf),
                    "ACQUS: damaged parameter file: cut short: ends in line 16 without \"##END=\""),
            skipped("Voxen ACQUS cut before the keys of the acquisition mode",
                    damaged("voxen-acqus-cut.d", "ACQUS", cut(80)),
                    "ACQUS: unknown voxen spectrum acquisition mode: cut short: ends in line 5 without "
                    "\"##END=\", and lacks the keys that say the acquisition mode: SPType, DTATYPE, DataTyp, "
                    "FASTON"),
            skipped("Voxen PDATA/1/PROCS empty", damaged("voxen-procs-empty.d", "PDATA/1/PROCS", cut(0)),
                    "PDATA/1/PROCS: damaged parameter file: the file is empty"),
        };
    }

    // A Voxen spectrum folder the scan skips, in every format: one without its processed files
    // whose FID is a link to nothing. The input's checksum and the source files cover the spectra
    // listed, so no format reads the skipped FID; each converts the rest with the same warnings.
    std::vector<FaultCase> SkippedVoxenFolderCases() {
        struct Row {
            const char* format;
            std::set<std::string> written;
        };
        const std::vector<Row> rows = {
            {"mzXML", {"Analysis.mzXML"}},
            {"mzML", {"Analysis.mzML"}},
            {"mzData", {"Analysis.mzData"}},
            {"jcamp", {"Analysis.dx"}},
            {"csv", {"Analysis_00000.csv", "Analysis_00001.csv"}},
        };
        std::vector<FaultCase> cases;
        for (const Row& row : rows) {
            const fs::path folder = Root() / (std::string("skipped-") + row.format);
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path kept = folder / "0_A1" / "1" / "1SRef";
            const fs::path skipped = folder / "0_A1" / "1" / "3SRef";
            fs::create_directories(skipped);
            fs::copy_file(kept / "ACQUS", skipped / "ACQUS");
            fs::copy_file(kept / "SPTYPE", skipped / "SPTYPE");
            fs::create_symlink("gone", skipped / "FID");
            FaultCase c;
            c.name = std::string("skipped Voxen folder to ") + row.format;
            c.options = {"-f", row.format, "--profile"};
            c.folder = folder;
            c.exitCode = 0;
            c.err = {"0_A1/1/3SRef skipped: it has no FID\n", "warning: 2 of 3 spectra written\n"};
            c.log = {"Lumivane Message: WARNING: spectrum folder ", "0_A1/1/3SRef skipped: it has no FID",
                     "Lumivane Message: WARNING: 2 of 3 spectra written"};
            c.written = row.written;
            c.ontologies = std::string(row.format) == "mzML";
            cases.push_back(std::move(c));
        }

        // One damaged file costs its own folder: each is skipped and counted with the file and
        // why, the kind of the analysis comes from the first folder whose files read, and the
        // folders left keep their scan numbers. FASTON with a comment says the mode as SPType does.
        const fs::path tree = Root() / "voxen-damaged-files";
        WriteVoxenAnalysis(tree, CycledVoxenAnalysis(3, 8));
        const auto edit = [&](const std::string& file, const std::function<void(std::string&)>& change) {
            std::string bytes = ReadBytes(tree / file);
            change(bytes);
            std::ofstream(tree / file, std::ios::binary | std::ios::trunc) << bytes;
        };
        const auto replace = [](const std::string& from, const std::string& to) {
            return [from, to](std::string& text) { text.replace(text.find(from), from.size(), to); };
        };
        fs::remove(tree / "0_A1/1/1SRef/ACQUS");
        edit("0_A1/1/2SLin/FID", [](std::string& bytes) { bytes.resize(bytes.size() - 4); });
        edit("0_A1/2/deep/er/1SLin/PDATA/1/PROCS", replace("##END=\n", ""));
        edit("0_A2/1/1SRef/ACQUS", replace("##$SPType= 0", "##$SPType= 7"));
        edit("0_A2/1/2SLin/ACQUS", replace("##$ML1=", "\x1a##$ML1="));
        edit("0_A3/1/1SRef/ACQUS", replace("##$SPType= 0", "##$FASTON= no $$ off"));
        edit("0_A3/1/2SLin/FID", [](std::string& bytes) { bytes.clear(); });
        const auto skippedFolder = [&](const std::string& folder, const std::string& why) {
            return warning(tree, "spectrum folder " + folder + " skipped: " + why);
        };
        FaultCase damaged;
        damaged.name = "one damaged file in each of six Voxen folders";
        damaged.options = {"--profile"};
        damaged.folder = tree;
        damaged.exitCode = 0;
        damaged.err = {
            skippedFolder("0_A1/1/1SRef", "it has no ACQUS"),
            skippedFolder(
                "0_A1/1/2SLin",
                "0_A1/1/2SLin/FID: intensity file cut short: 8 points need 32 bytes, the file holds 28"),
            skippedFolder("0_A1/2/deep/er/1SLin",
                          "0_A1/2/deep/er/1SLin/PDATA/1/PROCS: damaged parameter file: "
                          "cut short: ends in line 6 without \"##END=\""),
            skippedFolder("0_A2/1/1SRef",
                          "0_A2/1/1SRef/ACQUS line 7: unknown voxen spectrum acquisition mode: "
                          "SPType = 7 names no acquisition mode"),
            skippedFolder(
                "0_A2/1/2SLin",
                "0_A2/1/2SLin/ACQUS: damaged parameter file: cut short: ends in line 7 without \"##END=\""),
            skippedFolder("0_A3/1/2SLin",
                          "0_A3/1/2SLin/FID: intensity file empty: 8 points need 32 bytes, the file holds 0"),
            warning(tree, "3 of 9 spectra written")};
        damaged.notInErr = {"0_A3/1/1SRef", "FASTON"};
        damaged.written = {"Analysis.mzXML"};
        damaged.writtenHolds = {{"Analysis.mzXML", "<msRun scanCount=\"3\">"},
                                {"Analysis.mzXML", "<scan num=\"6\""},
                                {"Analysis.mzXML", "<scan num=\"7\""},
                                {"Analysis.mzXML", "<scan num=\"9\""}};
        cases.push_back(std::move(damaged));
        return cases;
    }

    // Voxen numbers that go on with characters of no number (other than point counts and
    // calibration constants) are read as far as they go and told
    // with file, line and parameter (comment lines after a value are no part of it), as is a name
    // damaged into one no parameter has; --multiple
    // tells and counts a spectrum folder without FID as the conversion of its tree does.
    std::vector<FaultCase> VoxenNumberAndMultipleCases() {
        struct Damage {
            const char* name;
            const char* spectrum;
            std::string entry;
            std::string damaged;
            std::string told;  ///< empty: nothing is said
        };
        const std::vector<Damage> damages = {
            // Point counts and calibration constants are read whole or not at all (the calibration
            // rows tell those); the intensity exponent, byte order and mode are read as far as
            // they go.
            {"voxen-nc", "1SRef", "##$NC= 1\n", "##$NC= 1p0\n",
             "0_A1/1/1SRef/ACQUS line 5: NC = 1p0 is read as 1: \"p0\" after the number belongs to no "
             "number"},
            {"voxen-bytorda", "1SRef", "##$BYTORDA= 0\n", "##$BYTORDA= 0.u\n",
             "0_A1/1/1SRef/ACQUS line 6: BYTORDA = 0.u is read as 0: \".u\" after the number belongs to no "
             "number"},
            {"voxen-sptype", "1SRef", "##$SPType= 0\n", "##$SPType= 0v\n",
             "0_A1/1/1SRef/ACQUS line 7: SPType = 0v is read as 0: \"v\" after the number belongs to no "
             "number"},
            {"voxen-parent", "2SLin", "##$Parent= 350.5\n", "##$Parent= 35p.5\n",
             "0_A1/1/2SLin/ACQUS line 10: Parent = 35p.5 is read as 35: \"p.5\" after the number belongs to "
             "no number"},
            {"voxen-comment-after-number", "1SRef", "##$TD= 16\n", "##$TD= 16 \n$$ 16 points\n", ""},
            {"voxen-name", "1SRef", "##$POLARI= 1\n", "##$POLARI} 1\n",
             "0_A1/1/1SRef/ACQUS line 13: the parameter name \"POLARI} 1\\x0a##$InstTyp\" holds characters "
             "no "
             "name holds; its value is read as no parameter's"},
        };
        std::vector<FaultCase> rows;
        for (const Damage& damage : damages) {
            const fs::path folder = Root() / damage.name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path acqus = folder / "0_A1" / "1" / damage.spectrum / "ACQUS";
            std::string text = ReadBytes(acqus);
            text.replace(text.find(damage.entry), damage.entry.size(), damage.damaged);
            std::ofstream(acqus, std::ios::binary | std::ios::trunc) << text;
            FaultCase row;
            row.name = damage.name;
            row.options = {"--profile"};
            row.folder = folder;
            row.exitCode = 0;
            row.written = {"Analysis.mzXML"};
            if (damage.told.empty()) {
                row.notInErr = {"warning"};
            } else {
                row.err = {warning(folder, damage.told)};
                row.log = {"Lumivane Message: WARNING: " + (folder / "0_A1" / "1").string() + "/" +
                           damage.told.substr(std::string("0_A1/1/").size()) + "\r\n"};
            }
            rows.push_back(std::move(row));
        }

        const fs::path tree = Root() / "voxen-multiple-no-fid";
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, tree, fs::copy_options::recursive);
        fs::remove(tree / "0_A1" / "1" / "2SLin" / "FID");
        FaultCase multiple;
        // A folder without FID is no spectrum folder: nothing is said of it.
        multiple.name = "--multiple over a Voxen folder without FID";
        multiple.options = {"--multiple", "--profile"};
        multiple.folder = tree;
        multiple.exitCode = 0;
        multiple.notInErr = {"lumivane"};
        multiple.written = {"0_A1/1/1SRef/Analysis.mzXML"};
        rows.push_back(std::move(multiple));
        return rows;
    }

    // A Voxen spectrum folder skipped before another (it holds FID but no PDATA/1/PROCS) keeps
    // its place: the spectrum after it keeps its scan number and file name, in a document and in
    // a file set alike. A folder without FID has no place: the spectrum after it is the first,
    // and nothing is said.
    std::vector<FaultCase> VoxenPlaceCases() {
        std::vector<FaultCase> rows;
        const std::pair<const char*, const char*> formats[] = {{"mzXML", "Analysis.mzXML"}, {"csv", ".csv"}};
        for (const bool withFid : {true, false}) {
            for (const auto& [format, file] : formats) {
                const fs::path folder =
                    Root() / (std::string("voxen-place-") + (withFid ? "skipped-" : "no-fid-") + format);
                fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
                const fs::path first = folder / "0_A1" / "1" / "1SRef";
                fs::remove(withFid ? first / "PDATA" / "1" / "PROCS" : first / "FID");
                const int number = withFid ? 2 : 1;
                FaultCase row;
                row.name = std::string("a Voxen folder ") + (withFid ? "skipped" : "without FID") +
                           " before another, to " + format;
                row.options = {"--profile", "-f", format};
                row.folder = folder;
                row.exitCode = 0;
                if (withFid) {
                    row.err = {
                        warning(folder, "spectrum folder 0_A1/1/1SRef skipped: it has no PDATA/1/PROCS"),
                        warning(folder, "1 of 2 spectra written")};
                } else {
                    row.notInErr = {"lumivane"};
                }
                const std::string written = std::string(file) == ".csv"
                                                ? "Analysis_0000" + std::to_string(number - 1) + ".csv"
                                                : file;
                row.written = {written};
                if (std::string(format) == "mzXML") {
                    // The second folder's spectrum (MS/MS, 8 peaks).
                    row.writtenHolds = {{written, "<scan num=\"" + std::to_string(number) +
                                                      "\" centroided=\"0\" retentionTime=\"PT0.00000000S\" "
                                                      "polarity=\"+\" msLevel=\"2\" peaksCount=\"8\""}};
                } else {
                    row.writtenHolds = {{written, "100.000000,"}};
                }
                rows.push_back(std::move(row));
            }
        }
        return rows;
    }

    // An mzML document of a Voxen tree whose first spectrum folder is skipped (it has no
    // PDATA/1/PROCS) names one source file per FID written, and each spectrum's id names its own
    // by the spectrum's own number: the ids stay unique, and no spectrum takes the skipped one's.
    std::vector<FaultCase> VoxenSkippedSourceFileCases() {
        const fs::path folder = Root() / "voxen-first-skipped-mzml";
        WriteVoxenAnalysis(folder, CycledVoxenAnalysis(1, 8));
        fs::remove(folder / "0_A1" / "1" / "1SRef" / "PDATA" / "1" / "PROCS");
        const auto sourceFile = [&](int number, const std::string& spectrum) {
            return "<sourceFile id=\"sourceFile" + std::to_string(number) + "\" location=\"file://" +
                   (folder / spectrum).string() + "\" name=\"FID\">";
        };
        FaultCase row;
        row.name = "a Voxen tree whose first folder is skipped, to mzML";
        row.options = {"--profile", "-f", "mzML"};
        row.folder = folder;
        row.exitCode = 0;
        row.ontologies = true;
        row.err = {warning(folder, "spectrum folder 0_A1/1/1SRef skipped: it has no PDATA/1/PROCS"),
                   warning(folder, "2 of 3 spectra written")};
        row.written = {"Analysis.mzML"};
        row.writtenHolds = {{"Analysis.mzML", "<sourceFileList count=\"2\">"},
                            {"Analysis.mzML", sourceFile(2, "0_A1/1/2SLin")},
                            {"Analysis.mzML", sourceFile(3, "0_A1/2/deep/er/1SLin")},
                            {"Analysis.mzML", "<spectrum index=\"0\" id=\"file=sourceFile2\""},
                            {"Analysis.mzML", "<spectrum index=\"1\" id=\"file=sourceFile3\""}};
        return {row};
    }

    // A calibration constant of one Voxen spectrum that does not read costs that spectrum alone:
    // it is told with its folder, file, line and constant, counted, and keeps its place (the
    // other spectrum is scan 2). And a number with stray text is told wherever it stands.
    // A precursor mass or polarity that starts as no number, and a last entry whose "=" is
    // damaged, are told with their folder, file, line and value, and what the scan then lacks;
    // the scan is written without it.
    std::vector<FaultCase> VoxenValueCases() {
        struct Damage {
            const char* name;
            std::string entry;
            std::string damaged;
            std::string told;  ///< after "0_A1/1/2SLin/ACQUS "
        };
        const std::string precursor =
            "is no number: it is read as no value, and the precursor mass is not written";
        const std::string polarity = "is no number: it is read as no value, and the polarity is not written";
        const std::vector<Damage> damages = {
            {"voxen-parent-letter", "##$Parent= 350.5\n", "##$Parent= s350.5\n",
             "line 10: Parent = s350.5 " + precursor},
            {"voxen-parent-semicolon", "##$Parent= 350.5\n", "##$Parent= ;350.5\n",
             "line 10: Parent = ;350.5 " + precursor},
            {"voxen-polari-letter", "##$POLARI= 1\n", "##$POLARI= q\n", "line 11: POLARI = q " + polarity},
            {"voxen-polari-bracket", "##$POLARI= 1\n", "##$POLARI=(1\n", "line 11: POLARI = (1 " + polarity},
            // The damaged entry moved last, before the end marker.
            {"voxen-last-equals", "##$POLARI= 1\n", "",
             "line 19: the parameter name \"POLARI< 1\\x0a##END\" holds characters no name holds; its value "
             "is "
             "read as no parameter's"},
        };
        std::vector<FaultCase> rows;
        for (const Damage& damage : damages) {
            const fs::path folder = Root() / damage.name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path acqus = folder / "0_A1" / "1" / "2SLin" / "ACQUS";
            std::string text = ReadBytes(acqus);
            text.replace(text.find(damage.entry), damage.entry.size(), damage.damaged);
            if (damage.damaged.empty()) text.insert(text.find("##END="), "##$POLARI< 1\n");
            std::ofstream(acqus, std::ios::binary | std::ios::trunc) << text;
            FaultCase row;
            row.name = damage.name;
            row.options = {"--profile"};
            row.folder = folder;
            row.exitCode = 0;
            row.err = {warning(folder, "0_A1/1/2SLin/ACQUS " + damage.told)};
            row.written = {"Analysis.mzXML"};
            rows.push_back(std::move(row));
        }
        return rows;
    }

    std::vector<FaultCase> VoxenCalibrationCases() {
        struct Damage {
            const char* name;
            std::string entry;
            std::string damaged;
            std::string told;  ///< after "0_A1/1/1SRef/ACQUS "
        };
        const std::string tof = "calibration constants not found: TOF linear/reflector: ";
        const std::vector<Damage> damages = {
            {"voxen-ml1-letter", "##$ML1= 2000000\n", "##$ML1= x2000000\n",
             "line 10: " + tof + "ML1 = x2000000 is not a number"},
            {"voxen-ml1-text", "##$ML1= 2000000\n", "##$ML1= <2000000>\n",
             "line 10: " + tof + "ML1 = <2000000> is not a number"},
            {"voxen-ml1-empty", "##$ML1= 2000000\n", "##$ML1= \n", "line 10: " + tof + "ML1 has no value"},
            {"voxen-dw-nan", "##$DW= 0.5\n", "##$DW= nan\n", "line 9: " + tof + "DW = nan is not a number"},
            {"voxen-dw-inf", "##$DW= 0.5\n", "##$DW= inf\n", "line 9: " + tof + "DW = inf is not a number"},
            // Read only in part, a constant is no number: "2,000,000" is not 2.
            {"voxen-ml1-commas", "##$ML1= 2000000\n", "##$ML1= 2,000,000\n",
             "line 10: " + tof + "ML1 = 2,000,000 is not a number"},
            {"voxen-dw-1e999", "##$DW= 0.5\n", "##$DW= 1e999\n",
             "line 9: " + tof + "DW = 1e999 lies beyond the range of a number"},
        };
        std::vector<FaultCase> rows;
        for (const Damage& damage : damages) {
            const fs::path folder = Root() / damage.name;
            fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, folder, fs::copy_options::recursive);
            const fs::path spectrum = folder / "0_A1" / "1" / "1SRef";
            std::string text = ReadBytes(spectrum / "ACQUS");
            text.replace(text.find(damage.entry), damage.entry.size(), damage.damaged);
            std::ofstream(spectrum / "ACQUS", std::ios::binary | std::ios::trunc) << text;
            FaultCase row;
            row.name = damage.name;
            row.options = {"--profile"};
            row.folder = folder;
            row.exitCode = 0;
            row.err = {
                warning(folder, "spectrum folder 0_A1/1/1SRef skipped: 0_A1/1/1SRef/ACQUS " + damage.told),
                warning(folder, "1 of 2 spectra written")};
            row.log = {"Lumivane Message: WARNING: spectrum folder " + spectrum.string() +
                           " skipped: " + (spectrum / "ACQUS").string() + " " + damage.told + "\r\n",
                       "Lumivane Message: WARNING: 1 of 2 spectra written\r\n"};
            row.written = {"Analysis.mzXML"};
            row.writtenHolds = {{"Analysis.mzXML",
                                 "<scan num=\"2\" centroided=\"0\" retentionTime=\"PT0.00000000S\" "
                                 "polarity=\"+\" msLevel=\"2\" peaksCount=\"8\""}};
            rows.push_back(std::move(row));
        }

        // Stray text after a number is told, also before a comment on its line, in the second
        // spectrum's ACQUS and in a file set: the value is read as far as its number goes.
        const fs::path stray = Root() / "voxen-stray-before-comment";
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, stray, fs::copy_options::recursive);
        const fs::path acqus = stray / "0_A1" / "1" / "2SLin" / "ACQUS";
        std::string text = ReadBytes(acqus);
        text.replace(text.find("##$NC= 0\n"), 9, "##$NC= 0v $$ exponent\n");
        std::ofstream(acqus, std::ios::binary | std::ios::trunc) << text;
        FaultCase row;
        row.name = "stray text after a Voxen number, before a comment, to CSV";
        row.options = {"--profile", "-f", "csv"};
        row.folder = stray;
        row.exitCode = 0;
        row.err = {warning(stray,
                           "0_A1/1/2SLin/ACQUS line 5: NC = 0v $$ exponent is read as 0: \"v\" after the "
                           "number belongs to no number")};
        row.written = {"Analysis_00000.csv", "Analysis_00001.csv"};
        rows.push_back(std::move(row));
        return rows;
    }
};

TEST_P(VoxenUserFaultFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

using VoxenFamily = FaultFamily<VoxenUserFaultFamily>;

INSTANTIATE_TEST_SUITE_P(
    Table, VoxenUserFaultFamily,
    ::testing::Values(
        VoxenFamily{"VoxenParameter", &VoxenUserFaultFamily::VoxenParameterCases},
        VoxenFamily{"SkippedVoxenFolder", &VoxenUserFaultFamily::SkippedVoxenFolderCases},
        VoxenFamily{"VoxenNumberAndMultiple", &VoxenUserFaultFamily::VoxenNumberAndMultipleCases},
        VoxenFamily{"VoxenPlace", &VoxenUserFaultFamily::VoxenPlaceCases},
        VoxenFamily{"VoxenSkippedSourceFile", &VoxenUserFaultFamily::VoxenSkippedSourceFileCases},
        VoxenFamily{"VoxenCalibration", &VoxenUserFaultFamily::VoxenCalibrationCases},
        VoxenFamily{"VoxenValue", &VoxenUserFaultFamily::VoxenValueCases}),
    FaultFamilyName<VoxenUserFaultFamily>);

}  // namespace
}  // namespace test
}  // namespace lumivane
