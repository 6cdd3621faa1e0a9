// The user-run rows of the numbers and the nesting the writers give: a profile mzXML of the
// bundled sample nests no MS1 scan in another; a spectrum that writes nothing in an export (no
// data of the exported kind) still ends the scans before it, and a scan whose parent writes
// nothing stands at the top level; a spectrum lost whole moves no other spectrum's number in any
// format.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/klo_test_analyses.h"
#include "tests/app/kvf_test_analyses.h"
#include "tests/app/user_run_support.h"
#include "tests/support/kvf_analysis_builder.h"

namespace lumivane {
namespace test {
namespace {

TEST_F(UserFaults, ExportKeepsEverySpectrumsNumberAndNestsByMsLevel) {
    std::vector<FaultCase> rows;
    {
        // Two cycles of an MS1 spectrum and an MS2 spectrum without profile data: the two MS1
        // scans are siblings, the first closed before the second opens.
        FaultCase c;
        c.name = "the bundled sample to profile mzXML";
        c.options = {"--profile", "-f", "mzXML"};
        c.folder = Root() / "profile-mzxml.d";
        WriteSample(c.folder);
        c.exitCode = 0;
        c.notInErr = {"warning"};
        c.written = {"Sample.mzXML"};
        c.writtenHolds = {{"Sample.mzXML", "</peaks>\r\n</scan>\r\n<scan num=\"3\" "},
                          {"Sample.mzXML", "<msRun scanCount=\"2\">"}};
        rows.push_back(c);
    }
    // Analyses of this project's KVF writer whose spectra write nothing in one export: every entry
    // ends the scans its MS level ends, and a scan whose parent writes nothing stands at the top
    // level.
    const auto written = [&](const std::string& name, const std::vector<std::string>& options,
                             const std::vector<WrittenKvfSpectrum>& spectra,
                             const std::vector<std::string>& holds) {
        FaultCase c;
        c.name = name;
        c.options = options;
        c.folder = Root() / name;
        WriteWithKvfWriter(c.folder, spectra);
        c.exitCode = 0;
        c.notInErr = {"warning"};
        c.written = {"Sample.mzXML"};
        for (const std::string& text : holds) c.writtenHolds.push_back({"Sample.mzXML", text});
        return c;
    };
    rows.push_back(written(
        "line-ms1-profile-only.d", {"--line", "-f", "mzXML"}, KvfMs1ProfileOnlyCycles(),
        {"<msRun scanCount=\"5\">", "</peaks>\r\n<scan num=\"2\" ", "</peaks>\r\n</scan>\r\n<scan num=\"3\" ",
         "</peaks>\r\n</scan>\r\n</scan>\r\n<scan num=\"5\" ", "</peaks>\r\n</scan>\r\n<scan num=\"6\" ",
         "</peaks>\r\n</scan>\r\n</msRun>"}));
    // An MS3 spectrum of an MS2 spectrum with line data only, in a profile export: the MS3 scan
    // stands at the top level, scan 1 closed before it; its precursor intensity is its own
    // parent's, taken from that parent's line data as for every precursor (m/z 120: 33).
    rows.push_back(written("profile-ms3-of-line-only.d", {"--profile", "-f", "mzXML"}, KvfMs3OfLineOnlyMs2(),
                           {"<msRun scanCount=\"4\">", "</peaks>\r\n<scan num=\"2\" ",
                            "</peaks>\r\n</scan>\r\n</scan>\r\n<scan num=\"4\" ", "msLevel=\"3\"",
                            "<precursorMz precursorIntensity=\"33", "</peaks>\r\n</scan>\r\n<scan num=\"5\" ",
                            "</peaks>\r\n</scan>\r\n</msRun>"}));
    {
        // KLO: spectrum 2 an MS1 without a profile block, spectrum 3 an MS2 of it with one.
        FaultCase c;
        c.name = "a KLO MS1 without profile data before an MS2 with some, profile mzXML";
        c.options = {"--profile", "-f", "mzXML"};
        c.folder = Root() / "klo-ms1-without-profile.d";
        WriteKloAnalysis(BuildKloAnalysis(KloMs1WithoutProfileBeforeMs2()), c.folder);
        c.exitCode = 0;
        c.notInErr = {"warning"};
        c.written = {"Sample.mzXML"};
        c.writtenHolds = {{"Sample.mzXML", "</peaks>\r\n</scan>\r\n<scan num=\"3\" "},
                          {"Sample.mzXML", "</peaks>\r\n</scan>\r\n</msRun>"}};
        rows.push_back(c);
    }
    // One bit of the first spectrum's calibration leaves it no m/z values, and so loses its line
    // data: every other spectrum keeps its own number.
    KvfAnalysisImage image = BuildKvfAnalysis(BundledSampleAnalysis());
    image.analysis.at(0x1b9) ^= 0x01;
    const auto lostFirst = [&](const std::string& name, const std::string& format, const std::string& output,
                               const std::vector<std::string>& holds) {
        FaultCase c;
        c.name = name;
        c.options = {"-f", format};
        c.folder = WriteKvf(name, image);
        c.exitCode = 0;
        c.err = {warning(c.folder, "3 of 4 spectra written")};
        c.written = {output};
        c.ontologies = format == "mzML";
        for (const std::string& text : holds) c.writtenHolds.push_back({output, text});
        return c;
    };
    rows.push_back(lostFirst("first-lost-mzml.d", "mzML", "Sample.mzML",
                             {"<spectrumList count=\"3\"", "<spectrum index=\"0\" id=\"scan=2\"",
                              "<spectrum index=\"1\" id=\"scan=3\"", "<spectrum index=\"2\" id=\"scan=4\""}));
    rows.push_back(lostFirst("first-lost-mzdata.d", "mzData", "Sample.mzData",
                             {"<spectrum id=\"2\">", "<spectrum id=\"3\">", "<spectrum id=\"4\">"}));
    rows.push_back(lostFirst("first-lost-mzxml.d", "mzXML", "Sample.mzXML",
                             {"<scan num=\"2\" ", "<scan num=\"3\" ", "<scan num=\"4\" "}));
    {
        // An analysis of 250 spectra written by this project's KVF writer, analysis.kvf cut at half
        // its length: the spectra before the cut have a file each; those counted as not written
        // have none.
        std::vector<WrittenKvfSpectrum> spectra;
        for (uint32_t s = 0; s < 250; ++s) {
            const std::vector<double> precursors =
                s % 5 == 0 ? std::vector<double>{} : std::vector<double>{105.0};
            spectra.push_back(
                {0.5 * (s + 1), precursors, std::vector<float>{1.0f, 2.0f, 3.0f},
                 std::make_pair(std::vector<double>{10.0, 20.0}, std::vector<double>{50.0, 70.0})});
        }
        FaultCase c;
        c.name = "analysis.kvf of 250 spectra cut at half its length, CSV";
        c.options = {"-f", "CSV"};
        c.folder = Root() / "kvf-cut-half-csv.d";
        WriteWithKvfWriter(c.folder, spectra);
        fs::resize_file(c.folder / "analysis.kvf", fs::file_size(c.folder / "analysis.kvf") / 2);
        c.exitCode = 0;
        c.err = {warning(c.folder, "spectrum 183 announces line data but has none; it is left out"),
                 warning(c.folder, "182 of 250 spectra written")};
        for (uint32_t s = 0; s < 182; ++s) {
            char name[64];
            std::snprintf(name, sizeof name, "Sample_%05u_%.2f.csv", s, 0.5 * (s + 1));
            c.written.insert(name);
        }
        rows.push_back(c);
    }
    for (const FaultCase& c : rows) CheckFault(c);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
