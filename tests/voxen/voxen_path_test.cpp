/*
 * Drives IVoxenPath objects from CreateVoxenPath through their setters, then compares the spectrum
 * folder name and the full spectrum path with literal strings. GetSpectrumDirName depends on the
 * setters alone, while GetSpectrumPath also looks at the folders already below the root to choose
 * a run number and an MS/MS counter. The path tests therefore build their folder tree first, then
 * set the fields, then ask for the path, and read the two numbers last. Values that cannot form a
 * name are checked through ContentErrorOf, which turns the exception into its context text.
 */
#include "backends/voxen/frontend/voxen_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "omra/src/omrabase/omra_exception.h"
#include "tests/support/temp_folder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

/// The context text of the content error `action` raises; empty when it raises none.
std::string ContentErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const COMRAContentException& error) {
        // A non-fatal check, so the text is still returned and compared when the code differs.
        // Exceptions of other types are not caught here and fail the calling test.
        EXPECT_EQ(error.GetErrorCode(), 18);
        return error.GetMessage();
    }
    return "";
}

TEST(VoxenPathTest, SpectrumFolderNames) {
    struct Case {
        const char* label;
        // Runs on a fresh path object, so a field the case leaves alone keeps its default; "1Lin"
        // gets its 1 from the default segment number.
        std::function<void(IVoxenPath&)> setUp;
        std::string name;
    };
    const Case cases[] = {
        {"segment, buffer and reflector",
         [](IVoxenPath& p) {
             // The name is put together as segment number, buffer letter, mode word: 1, then S for
             // buffer type 1, then Ref for mode 2.
             p.SetSegmentNumber(1);
             p.SetBufferType(1);
             p.SetAcquisitionMode(2);
         },
         "1SRef"},
        {"linear after reflector",
         [](IVoxenPath& p) {
             p.SetAcquisitionMode(2);
             // The last mode set wins; nothing of the earlier reflector mode stays in the name.
             p.SetAcquisitionMode(1);
         },
         "1Lin"},
        {"buffer type 0 drops the letter",
         [](IVoxenPath& p) {
             p.SetBufferType(1);
             p.SetBufferType(0);
             // A negative segment number is accepted and written with its sign.
             p.SetSegmentNumber(-3);
             p.SetAcquisitionMode(6);
         },
         "-3Ref"},
        {"pasted FAST", [](IVoxenPath& p) { p.SetAcquisitionMode(5); }, "FAST"},
        {"FAST segment flag", [](IVoxenPath& p) { p.SetFastSegment(); }, "FAST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::unique_ptr<IVoxenPath> path = CreateVoxenPath();
        c.setUp(*path);
        EXPECT_EQ(path->GetSpectrumDirName(), c.name);
    }
}

TEST(VoxenPathTest, NamesThatCannotBeFormedRaiseContentErrors) {
    const std::unique_ptr<IVoxenPath> path = CreateVoxenPath();
    // A bad buffer type is refused by the setter itself, whereas a bad mode below is only reported
    // once a name is asked for.
    EXPECT_EQ(ContentErrorOf([&] { path->SetBufferType(2); }), "VoxenPath::SetBufferType");
    // No acquisition mode has been set at this point, so there is no mode word to build the name
    // from.
    EXPECT_EQ(ContentErrorOf([&] { path->GetSpectrumDirName(); }), "VoxenPath::GenerateSpectrumDir");
    for (const int mode : {3, 33}) {
        // Sets a valid mode first, to show that an unknown one replaces it: if mode 2 survived,
        // the folder name would come out as 1Ref instead of raising.
        path->SetAcquisitionMode(2);
        path->SetAcquisitionMode(mode);
        EXPECT_EQ(ContentErrorOf([&] { path->GetSpectrumDirName(); }), "VoxenPath::GenerateSpectrumDir");
        EXPECT_EQ(ContentErrorOf([&] { path->GetSpectrumPath("/nonexistent"); }),
                  "VoxenPath::GenerateMSMSPart");
    }
}

TEST(VoxenPathTest, SpectrumPathsBelowARoot) {
    struct Case {
        const char* label;
        // Mode 1 ends the path at the run folder; modes 4, 5 and 6 add a part below it made of
        // parent mass and a word.
        int mode;
        bool fastSegment;
        std::vector<std::string> existing;  ///< folders below the root before the search
        std::string expected;               ///< below the root
        int runNumber;
        // Stays 1 while the plain name is free, and then no suffix is written; from 2 on it
        // appears as _2, _3. Its place depends on the mode: before .FAST for mode 5, after it for
        // mode 4.
        int msmsCounter;
    };
    const std::string run = "Sample_B/A1_B2/";
    const Case cases[] = {
        {"MS spectrum, nothing there", 1, false, {}, run + "1", 1, 1},
        {"MS spectrum after run folders 1 to 3",
         1,
         false,
         {run + "1", run + "2", run + "3"},
         run + "4",
         4,
         1},
        {"FAST", 5, false, {}, run + "1/1234.5000.FAST", 1, 1},
        {"third FAST",
         5,
         false,
         {run + "1/1234.5000.FAST", run + "1/1234.5000_2.FAST"},
         run + "1/1234.5000_3.FAST",
         1,
         3},
        {"FAST segment", 4, false, {run + "1/1234.5000.FAST"}, run + "1/1234.5000.FAST_2", 1, 2},
        {"Vorm, second, repeated word",
         6,
         true,
         {run + "1/1234.5000.Vorm.Vorm"},
         run + "1/1234.5000.Vorm_2.Vorm",
         1,
         2},
        {"Vorm without the flag", 6, false, {run + "2"}, run + "1/1234.5000.Vorm", 1, 1},
        {"Vorm in the last run",
         6,
         false,
         {run + "1", run + "2/1234.5000.Vorm"},
         run + "2/1234.5000.Vorm_2",
         2,
         2},
    };
    // An MS spectrum takes the run after the existing ones, so folders 1 to 3 give 4, while an
    // MS/MS spectrum joins the last existing run. Runs count up from 1: a lone folder 2 still
    // gives run 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder root;
        // Parent folders are created too, so an entry such as 1/1234.5000.FAST also makes run
        // folder 1 exist.
        for (const std::string& folder : c.existing) fs::create_directories(root.Path() / folder);
        const std::unique_ptr<IVoxenPath> path = CreateVoxenPath();
        // Setters trim blanks, tabs and one line feed at each end.
        path->SetSampleName(" Sample\t");
        path->SetSampleSuffix("B\n");
        path->SetChipNumber("  A1 ");
        path->SetSpotNumber("\tB2");
        path->SetAcquisitionMode(c.mode);
        // Written with four decimals, giving 1234.5000 in the folder name.
        path->SetParentMass(1234.5);
        if (c.fastSegment) path->SetFastSegment();
        // A trailing separator and a backslash in the root are normalised.
        EXPECT_EQ(path->GetSpectrumPath(root.Path().string() + "\\"),
                  root.Path().string() + "/" + c.expected);
        // Read after GetSpectrumPath, because only that call is given the root whose folders
        // decide both numbers.
        EXPECT_EQ(path->GetRunNumber(), c.runNumber);
        EXPECT_EQ(path->GetMsmsCounter(), c.msmsCounter);
    }
}

TEST(VoxenPathTest, DefaultsNameTheFieldsNotSet) {
    const std::unique_ptr<IVoxenPath> path = CreateVoxenPath();
    path->SetAcquisitionMode(4);  // a FAST segment: the parent mass takes part in the path
    // The root need not exist: the search finds no runs and settles on run 1. A sample suffix that
    // was not set leaves out its underscore as well.
    EXPECT_EQ(path->GetSpectrumPath("/nonexistent"),
              "/nonexistent/SampleName/ChipNumber_SpotNumber/1/ParentMass.FAST");
    // Mode 4 on its own still names the spectrum folder as a reflector one, although the path
    // above ends in FAST.
    EXPECT_EQ(path->GetSpectrumDirName(), "1Ref");
}

}  // namespace
