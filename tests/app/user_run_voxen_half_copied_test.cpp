// The user-run fault table's rows of Voxen trees that hold folders without FID, and of damage to
// the values the intensity file is read with. A folder without FID is no spectrum folder, whatever
// it holds and wherever it stands (a spectrum folder copied in part, an empty folder, notes, a
// hidden folder, a backup, the folder the processed-data writer makes, an experiment holding SER,
// the output folder of the conversion itself): it takes no number, is not counted, and nothing
// is said of it. A point count, exponent or byte order that does not read costs its own folder
// alone. And a polarity read only in part names none, a real names none of the codes, and a code
// whose line end was damaged is read.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/user_run_support.h"
#include "tests/support/validators.h"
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
            // One bit of the next line's first "#" makes it a digit: a number on the next line
            // is no second number of this one.
            {" 0\n3#$InstTyp= 14", "0 is read as 0: \"3#$InstTyp= 14\" after the number belongs to no number",
             "-"},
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

    /// A conversion of `tree` to `format` (`-o` `output` when not empty, a folder below the
    /// tree) that says nothing and writes `spectra` (folders below the tree, with their MS
    /// levels) under the numbers of their order: mzXML scans 1 to n, CSV files 0 to n - 1, mzML
    /// source files 1 to n naming each spectrum's own FID.
    static FaultCase SilentRow(const std::string& name, const fs::path& tree, const std::string& format,
                               const std::vector<std::pair<std::string, int>>& spectra,
                               const std::string& output = std::string()) {
        FaultCase row;
        row.name = name;
        row.options = {"--profile", "-f", format};
        if (!output.empty()) {
            row.options.push_back("-o");
            row.options.push_back((tree / output).string());
        }
        row.folder = tree;
        row.exitCode = 0;
        row.notInErr = {"lumivane"};
        const std::string prefix = output.empty() ? std::string() : output + "/";
        const int count = static_cast<int>(spectra.size());
        if (format == "csv") {
            for (int n = 0; n < count; ++n)
                row.written.insert(prefix + "Analysis_0000" + std::to_string(n) + ".csv");
        } else if (format == "mzXML") {
            const std::string file = prefix + "Analysis.mzXML";
            row.written = {file};
            row.writtenHolds.push_back({file, "<msRun scanCount=\"" + std::to_string(count) + "\">"});
            for (int num = 1; num <= count; ++num)
                row.writtenHolds.push_back({file, ScanHead(num, spectra[num - 1].second)});
        } else {
            const std::string file = prefix + "Analysis.mzML";
            row.ontologies = true;
            row.written = {file};
            row.writtenHolds.push_back({file, "<sourceFileList count=\"" + std::to_string(count) + "\">"});
            for (int number = 1; number <= count; ++number) {
                row.writtenHolds.push_back(
                    {file, "<sourceFile id=\"sourceFile" + std::to_string(number) + "\" location=\"file://" +
                               (tree / spectra[number - 1].first).string() + "\" name=\"FID\">"});
                row.writtenHolds.push_back({file, "<spectrum index=\"" + std::to_string(number - 1) +
                                                      "\" id=\"file=sourceFile" + std::to_string(number) +
                                                      "\""});
            }
        }
        return row;
    }

    // Spectrum folders beside folders without FID, in trees of mixed depth and of numbered
    // sample folders: every such folder is passed over, whatever it holds and wherever it
    // stands (beside the spectrum folders, above them, inside one).
    std::vector<FaultCase> ValidLayoutCases() {
        // Files of 0_A1/1/1SRef (there in both trees) copied into the folder `to` below the tree.
        const auto copy = [](const std::vector<std::string>& files) {
            return [files](const fs::path& tree, const std::string& to) {
                for (const std::string& file : files) {
                    fs::create_directories((tree / to / file).parent_path());
                    fs::copy_file(tree / "0_A1/1/1SRef" / file, tree / to / file);
                }
            };
        };
        const auto nothing = [](const fs::path& tree, const std::string& to) {
            fs::create_directories(tree / to);
        };
        const auto note = [](const fs::path& tree, const std::string& to) {
            WriteTestFile(tree / to / "notes.txt", "sample 2 run twice\n");
        };
        // A folder of processed data as the Voxen writer makes it for a processed spectrum: acqu,
        // acqus, sptype and pdata/1 with 1r, proc, procs and peaklist.xml, in lower case, and no fid.
        const auto processed = [](const fs::path& tree, const std::string& to) {
            VoxenSpectrumOptions options;
            options.fid = {0, 5, 12, 0, 30, 75, 30, 0};
            VoxenSpectrumFolder folder = CompleteVoxenSpectrum(options);
            folder.spelling = VoxenLowerCaseSpelling();
            folder.fid.reset();
            folder.acqu = folder.acqus;
            folder.proc = folder.procs;
            folder.peakListXml = "<?xml version=\"1.0\"?>\n<pklist/>\n";
            WriteVoxenSpectrumFolder(tree / to, folder);
        };
        // An experiment of several domains as the Voxen writer lays it out: SER in place of fid.
        const auto experiment = [](const fs::path& tree, const std::string& to) {
            VoxenSpectrumOptions options;
            options.kind = VoxenSpectrumKind::FastPasted;
            options.fid = {0, 5, 12, 0, 30, 75, 30, 0};
            options.parent = 350.5;
            options.polari = "1";
            VoxenSpectrumFolder folder = CompleteVoxenSpectrum(options);
            folder.spelling = VoxenLowerCaseSpelling();
            folder.spelling[VoxenName::Fid] = "ser";
            folder.acqu = folder.acqus;
            folder.proc = folder.procs;
            WriteVoxenSpectrumFolder(tree / to, folder);
        };
        const auto fidFolder = [&](const fs::path& tree, const std::string& to) {
            copy({"ACQUS", "SPTYPE", "PDATA/1/1R", "PDATA/1/PROCS"})(tree, to);
            fs::create_directories(tree / to / "FID");
        };
        struct Layout {
            const char* name;
            bool samples;    ///< the numbered sample folders; the tree of mixed depth otherwise
            const char* to;  ///< the folder without FID, below the tree
            std::function<void(const fs::path& tree, const std::string& to)> add;
        };
        const std::vector<Layout> layouts = {
            // Beside the spectrum folders: copies that stopped before FID, first, between and
            // last in path order; one whose FID is a folder; the processed-data writer's folder.
            {"half-copied-first", false, "0_A1/1/0SLin", copy({"ACQUS"})},
            {"half-copied-between", false, "0_A1/1/1SRz", copy({"ACQUS", "SPTYPE"})},
            {"half-copied-last", false, "0_A1/3/1SLin", copy({"ACQUS"})},
            {"half-made", false, "0_A1/1/1SRz", copy({"SPTYPE", "PDATA/1/PROCS"})},
            {"fid-folder", false, "0_A1/1/1SRz", fidFolder},
            {"processed-writer", false, "0_A1/1/1SRz", processed},
            {"ser-experiment", false, "0_A1/1/3SLin", experiment},
            // Above the spectrum folders, or inside one.
            {"template", false, "0_A0", copy({"ACQUS"})},
            {"pdata-copy", false, "0_A1/1/2SLin/PDATA/1", copy({"ACQUS"})},
            {"parent-copy", false, "0_A1/1", copy({"ACQUS"})},
            // Among numbered sample folders.
            {"empty", true, "0_A1/2/empty", nothing},
            {"notes", true, "0_A1/2/notes", note},
            {"hidden", true, "0_A1/1/.thumbs", note},
            {"backup", true, "0_A1/2/1SRef.bak", copy({"ACQUS", "SPTYPE", "PDATA/1/PROCS"})},
            {"fast-not-acquired", true, "0_A1/3/500.2500.FAST/1SLin", nothing},
        };
        const std::vector<std::pair<std::string, int>> mixed = {
            {"0_A1/1/1SRef", 1}, {"0_A1/1/2SLin", 2}, {"0_A1/2/deep/er/1SLin", 2}};
        const std::vector<std::pair<std::string, int>> samples = {
            {"0_A1/1/1SRef", 1}, {"0_A1/2/1SRef", 1}, {"0_A1/3/1SRef", 1}};
        std::vector<FaultCase> rows;
        for (const Layout& layout : layouts) {
            for (const std::string format : {"mzXML", "csv", "mzML"}) {
                const std::string name = std::string("voxen-valid-") + layout.name + "-" + format;
                const fs::path tree = Root() / name;
                if (layout.samples) {
                    WriteVoxenAnalysis(tree, SampleFolders({"0_A1/1/1SRef", "0_A1/2/1SRef", "0_A1/3/1SRef"}));
                } else {
                    WriteVoxenAnalysis(tree, CycledVoxenAnalysis(1, 8));
                }
                layout.add(tree, layout.to);
                rows.push_back(SilentRow(name, tree, format, layout.samples ? samples : mixed));
            }
        }
        return rows;
    }

    /// TOF spectra of 8 points at `folders`, each with values of its own.
    static std::vector<VoxenAnalysisSpectrum> SampleFolders(const std::vector<std::string>& folders) {
        std::vector<VoxenAnalysisSpectrum> spectra;
        for (const std::string& folder : folders) {
            VoxenAnalysisSpectrum spectrum;
            spectrum.relativePath = folder;
            const auto salt = static_cast<std::int32_t>(spectra.size());
            spectrum.options.fid = {0, 5 + salt, 12, 0, 30, 75 + salt, 30, 0};
            spectrum.options.polari = "1";
            spectra.push_back(spectrum);
        }
        return spectra;
    }

    // The folder a user makes for the output inside a flat tree (spectrum folders 1, 2 and 3
    // directly in it) is none, on the first run and on every run after it, when it holds the
    // output. And a multiple conversion passes a folder without FID over as a conversion of its
    // tree does.
    std::vector<FaultCase> OutputFolderCases() {
        std::vector<FaultCase> rows;
        for (const std::string format : {"mzXML", "csv", "mzML"}) {
            const std::string name = "voxen-flat-output-inside-" + format;
            const fs::path tree = Root() / name;
            WriteVoxenAnalysis(tree, SampleFolders({"1", "2", "3"}));
            fs::create_directories(tree / "0out");
            const FaultCase row = SilentRow(name, tree, format, {{"1", 1}, {"2", 1}, {"3", 1}}, "0out");
            rows.push_back(row);
            rows.push_back(row);  // run again, over its own output
        }
        const fs::path tree = Root() / "voxen-half-copied-multiple";
        fs::copy(LMV_VOXEN_SAMPLE_ANALYSIS, tree, fs::copy_options::recursive);
        fs::create_directories(tree / "0_A1/1/3SLin");
        fs::copy_file(tree / "0_A1/1/2SLin/ACQUS", tree / "0_A1/1/3SLin/ACQUS");
        FaultCase multiple;
        multiple.name = "--multiple over a Voxen folder holding ACQUS without FID";
        multiple.options = {"--multiple", "--profile"};
        multiple.folder = tree;
        multiple.exitCode = 0;
        multiple.notInErr = {"lumivane"};
        multiple.written = {"0_A1/1/1SRef/Analysis.mzXML", "0_A1/1/2SLin/Analysis.mzXML"};
        rows.push_back(std::move(multiple));
        return rows;
    }
};

TEST_P(VoxenHalfCopiedFamily, EachFaultSaysWhatAndWhere) {
    for (const FaultCase& c : (this->*GetParam().rows)()) CheckFault(c);
}

// Three cycles of an MS1 spectrum and two or three MS/MS spectra, a folder of the second cycle
// copied in part. A folder skipped whose ACQUS is whole keeps the MS level it gives: an MS/MS
// folder closes no scan and opens none, so the MS/MS scans after it nest in their MS1 scan as in
// the whole tree; an MS1 folder is the parent of the MS/MS scans after it, which stand at the top
// level, no parent of theirs written. Without its ACQUS the level is not known: the first MS/MS
// folder of a cycle is taken to begin nothing, but after another MS/MS spectrum of its cycle it
// may have begun a cycle of its own, and the scans after it nest in no scan.
TEST_F(UserFaults, VoxenFolderSkippedClosesNoScan) {
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> damage;
        const char* told;
        bool acqusWhole;
    };
    const std::vector<Row> rows = {
        {"no ACQUS", [](const fs::path& f) { fs::remove(f / "ACQUS"); }, "it has no ACQUS", false},
        {"FID cut", [](const fs::path& f) { fs::resize_file(f / "FID", 10); }, "intensity file cut short",
         true},
        {"no SPTYPE", [](const fs::path& f) { fs::remove(f / "SPTYPE"); }, "it has no SPTYPE", true},
        {"no PDATA", [](const fs::path& f) { fs::remove_all(f / "PDATA"); }, "it has no PDATA/1/1R", true},
    };
    using Nesting = std::vector<std::pair<int, int>>;
    struct Folder {
        const char* folder;
        int msms;
        Nesting nesting;
        /// Where the ACQUS is missing, if it differs.
        Nesting nestingWithoutLevel;
    };
    const std::vector<Folder> folders = {
        {"1/2SLin", 2, {{1, 0}, {2, 1}, {3, 1}, {4, 0}, {6, 4}, {7, 0}, {8, 7}, {9, 7}}, {}},
        {"1/1SRef", 2, {{1, 0}, {2, 1}, {3, 1}, {5, 0}, {6, 0}, {7, 0}, {8, 7}, {9, 7}}, {}},
        // The second MS/MS folder of three.
        {"2/1SLin",
         3,
         {{1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 0}, {6, 5}, {8, 5}, {9, 0}, {10, 9}, {11, 9}, {12, 9}},
         {{1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 0}, {6, 5}, {8, 0}, {9, 0}, {10, 9}, {11, 9}, {12, 9}}},
    };
    for (const Folder& folder : folders) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(folder.folder) + ": " + row.name);
            const fs::path tree = Root() / "cycles";
            fs::remove_all(tree);
            WriteVoxenAnalysis(tree, CycledVoxenAnalysis(3, 8, folder.msms));
            row.damage(tree / "0_A2" / folder.folder);
            const fs::path output = Root() / "cycles.mzXML";
            const ProgramRun run =
                Run({"convert", "--profile", "-f", "mzXML", "-o", output.string(), tree.string()});
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_NE(run.err.find("spectrum folder 0_A2/" + std::string(folder.folder) + " skipped: "),
                      std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find(row.told), std::string::npos) << run.err;
            const int listed = 3 * (1 + folder.msms);
            EXPECT_NE(run.err.find(std::to_string(listed - 1) + " of " + std::to_string(listed) +
                                   " spectra written"),
                      std::string::npos)
                << run.err;
            const std::string text = ReadBytes(output);
            const bool levelKnown = row.acqusWhole || folder.nestingWithoutLevel.empty();
            EXPECT_EQ(MzXmlScanNesting(text), levelKnown ? folder.nesting : folder.nestingWithoutLevel);
            if (std::string(folder.folder) == "1/1SRef") {
                const std::map<int, std::string> intensities = MzXmlPrecursorIntensities(text);
                EXPECT_EQ(intensities.at(5), "-1.0");
                EXPECT_EQ(intensities.at(6), "-1.0");
            }
        }
    }
}

using HalfCopiedFamily = FaultFamily<VoxenHalfCopiedFamily>;

INSTANTIATE_TEST_SUITE_P(
    Table, VoxenHalfCopiedFamily,
    ::testing::Values(HalfCopiedFamily{"OutputFolder", &VoxenHalfCopiedFamily::OutputFolderCases},
                      HalfCopiedFamily{"IntensityKey", &VoxenHalfCopiedFamily::IntensityKeyCases},
                      HalfCopiedFamily{"PolarityAndValid", &VoxenHalfCopiedFamily::PolarityAndValidCases},
                      HalfCopiedFamily{"ValidLayout", &VoxenHalfCopiedFamily::ValidLayoutCases}),
    FaultFamilyName<VoxenHalfCopiedFamily>);

}  // namespace
}  // namespace test
}  // namespace lumivane
