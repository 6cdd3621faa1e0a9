/*
 * Tests the check that decides whether a spectrum folder lies inside its analysis folder. The
 * first test covers the textual normalisation, the second runs a table of paths against a real
 * folder tree with links and a plain file, and the third mixes relative and absolute spellings.
 * The tree has to exist on disk because a link looks like an ordinary level in the text of a path.
 */
#include "backends/voxen/writer/voxen_write_path_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

using QORV::OMRA::VOXEN::IsSpectrumFolderInside;
using QORV::OMRA::VOXEN::LexicalPathComponents;
using QORV::OMRA::VOXEN::NormalizedSpectrumFolder;

namespace fs = std::filesystem;

TEST(VoxenWritePathCheck, NormalisesSeparatorsAndDropsDotComponents) {
    EXPECT_EQ(NormalizedSpectrumFolder("/data\\run/./1SRef//"), "/data/run/1SRef");
    EXPECT_EQ(NormalizedSpectrumFolder("/data/../x"), "/data/../x");  // ".." is kept, never resolved
    const std::vector<std::string> relative = LexicalPathComponents("sub/1SRef");
    const std::vector<std::string> current = LexicalPathComponents(fs::current_path().string());
    // A relative path is completed with the current folder, so exactly "sub" and "1SRef" come on
    // top of that folder's own components.
    ASSERT_EQ(relative.size(), current.size() + 2);
    EXPECT_EQ(relative.back(), "1SRef");
}

struct PathCase {
    const char* name;
    std::string spectrumFolder;  // "<a>" stands for the analysis folder
    bool inside;
};

TEST(VoxenWritePathCheck, AcceptsOnlyFoldersBelowTheAnalysisFolder) {
    lumivane::test::TempFolder temp;
    const fs::path analysis = temp.Path() / "Sample";
    const fs::path outside = temp.Path() / "Elsewhere";
    fs::create_directories(analysis / "0_A1" / "1");
    fs::create_directories(analysis / "spectrum");
    fs::create_directories(outside / "pdata" / "1");
    fs::create_directory_symlink(outside, analysis / "link");
    // Here the spectrum folder itself is real and inside, but its pdata leads to Elsewhere, so
    // processed files written below it would land outside.
    fs::create_directory_symlink(outside / "pdata", analysis / "spectrum" / "pdata");
    std::ofstream(analysis / "plain").put('x');

    const std::string a = analysis.string();
    // Should reduce to a/0_A1/1/1SRef, although a POSIX file system takes a backslash as part of a
    // name.
    std::string windowsForm = a + "\\0_A1\\.\\1\\1SRef";
    const PathCase cases[] = {
        {"a new folder below", a + "/0_A1/1/1SRef", true},
        {"backslashes and dot components", windowsForm, true},
        {"the analysis folder itself", a, true},
        {"a trailing separator", a + "/0_A1/", true},
        {"a parent component", a + "/../x", false},
        {"a parent component that comes back", a + "/0_A1/../0_A1/1SRef", false},
        {"the analysis folder below another root", "/other" + a, false},
        {"a longer name that only starts alike", a + "x/1SRef", false},
        {"a sibling folder", outside.string() + "/1SRef", false},
        {"a link to a folder outside", a + "/link/1SRef", false},
        {"the link itself", a + "/link", false},
        {"a file in place of a level", a + "/plain/1SRef", false},
        {"a linked pdata below the spectrum folder", a + "/spectrum", false},
        {"an empty path", "", false},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(IsSpectrumFolderInside(a, c.spectrumFolder), c.inside)
            << c.name << ": " << c.spectrumFolder;
    }
    // An empty analysis folder contains nothing, not even an absolute path.
    EXPECT_FALSE(IsSpectrumFolderInside("", a + "/1SRef"));
}

TEST(VoxenWritePathCheck, ComparesRelativeAndAbsoluteSpellingsOfOneFolder) {
    const std::string current = fs::current_path().string();
    // The folders need not exist: missing levels are compared by their names.
    EXPECT_TRUE(IsSpectrumFolderInside("analysis", current + "/analysis/missing-0123/1SRef"));
    EXPECT_TRUE(IsSpectrumFolderInside(current + "/analysis", "analysis/missing-0123/1SRef"));
    EXPECT_FALSE(IsSpectrumFolderInside("analysis", "/analysis/1SRef"));
}

}  // namespace
