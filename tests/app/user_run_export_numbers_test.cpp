// The user-run rows of the numbers and the nesting the writers give the bundled sample: a profile
// mzXML nests no MS1 scan in another, and a spectrum lost whole moves no other spectrum's number
// in any format.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    for (const FaultCase& c : rows) CheckFault(c);
}

}  // namespace
}  // namespace test
}  // namespace lumivane
