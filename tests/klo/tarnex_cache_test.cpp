// The process-wide container cache: sharing one object per path, releasing, replacing a
// container whose file changed, closing idle handles and unused containers on a staged clock,
// and the cap on open handles.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backends/klo/tarnex/tarnex.h"
#include "tests/klo/recording_proxy.h"
#include "tests/klo/staged_tarnex_hooks.h"
#include "tests/klo/tarnex_test_support.h"
#include "tests/support/tarnex_builder.h"
#include "tests/support/temp_folder.h"

using namespace Tarnex;
using lumivane::test::Bytes;
using lumivane::test::KpsOutcomeOf;
using lumivane::test::RecordingProxy;
using lumivane::test::ScopedStagedTarnexHooks;
using lumivane::test::TarnexBlock;
using lumivane::test::TarnexBuilder;
using lumivane::test::TarnexImage;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

/// A container of `sessions` sessions, one block each, whose payloads are "s0", "s1", ...
TarnexImage Image(int sessions) {
    TarnexBuilder b;
    for (int i = 0; i < sessions; ++i) {
        TarnexBlock block;
        block.payload = Bytes("s" + std::to_string(i));
        b.Session().Block(block);
    }
    return b.Build();
}

std::string Text(const QORV::GVL::GENERIC::CBinary& payload) {
    return std::string(payload.GetBytes().begin(), payload.GetBytes().end());
}

/// Every test runs on a staged clock and leaves an empty cache behind: what it released stays
/// cached only until the clock jumps past every idle time.
class TarnexCache : public ::testing::Test {
protected:
    void TearDown() override {
        staged.hooks->now += 100000;
        CTarnex::ClearOldest();
    }

    /// Writes an image of `sessions` sessions to `name` in the test's folder.
    std::string Write(const std::string& name, int sessions) {
        const fs::path path = folder.Path() / name;
        Image(sessions).WriteTo(path);
        return path.string();
    }

    ScopedStagedTarnexHooks staged;
    TempFolder folder;
    RecordingProxy proxy;
};

}  // namespace

TEST_F(TarnexCache, OnePathSharesOneContainerUntilItsLastRelease) {
    const std::string path = Write("analysis.klo", 1);
    CTarnex* first = CTarnex::GetTarnex(path, true);
    // Backslashes and doubled separators name the same file.
    std::string spelled = path;
    for (char& c : spelled) {
        if (c == '/') c = '\\';
    }
    spelled.replace(spelled.rfind('\\'), 1, "\\\\");
    CTarnex* second = CTarnex::GetTarnex(spelled, true);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->ReferenceCount(), 2);

    CTarnex::ReleaseTarnex(first, true, false);
    EXPECT_TRUE(CTarnex::IsCached(path));
    EXPECT_EQ(first->ReferenceCount(), 1);
    EXPECT_TRUE(first->IsHandleOpen());

    const int open = CTarnex::OpenHandleCount();
    CTarnex::ReleaseTarnex(first, true, false);
    EXPECT_FALSE(CTarnex::IsCached(path));
    EXPECT_EQ(CTarnex::OpenHandleCount(), open - 1);
    EXPECT_TRUE(proxy.errors.empty());
}

TEST_F(TarnexCache, OtherCaseIsAnotherFile) {
    const std::string lower = Write("analysis.klo", 1);
    const std::string upper = Write("ANALYSIS.KLO", 2);
    CTarnex* a = CTarnex::GetTarnex(lower, true);
    CTarnex* b = CTarnex::GetTarnex(upper, true);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->Sessions().size(), 2u);
    CTarnex::ReleaseTarnex(a, true, false);
    CTarnex::ReleaseTarnex(b, true, false);
}

TEST_F(TarnexCache, ReleaseWithoutRemovalKeepsTheContainerAndCloseFileClosesItsHandle) {
    const std::string path = Write("analysis.klo", 1);
    CTarnex* container = CTarnex::GetTarnex(path, true);
    CTarnex::ReleaseTarnex(container, false, true);
    EXPECT_TRUE(CTarnex::IsCached(path));
    EXPECT_EQ(container->ReferenceCount(), 0);
    EXPECT_FALSE(container->IsHandleOpen());

    // A release at count 0 is reported, counts as the last and destroys with removal.
    CTarnex::ReleaseTarnex(container, true, false);
    EXPECT_TRUE(proxy.ReportedError("CTarnex::ReleaseTarnex(" + path + "): Reference Count is 0!"));
    EXPECT_FALSE(CTarnex::IsCached(path));
}

TEST_F(TarnexCache, ReleaseOfAContainerNotCachedIsReportedAndLeavesItAlone) {
    const std::string path = Write("analysis.klo", 1);
    const TarnexImage image = Image(1);
    CTarnex own(path, true);
    CTarnex::ReleaseTarnex(&own, true, false);
    EXPECT_TRUE(proxy.ReportedError("CTarnex::ReleaseTarnex(): Tarnex not in my list!"));
    EXPECT_EQ(Text(own.ReadDataBlock(image.sessions[0].blocks[0].id)), "s0");
}

TEST_F(TarnexCache, ConstructionErrorsPassThroughAndCacheNothing) {
    const std::string path = (folder.Path() / "missing.klo").string();
    EXPECT_EQ(KpsOutcomeOf([&] { CTarnex::GetTarnex(path, true); }).code, KpsError::PathMissing);
    EXPECT_EQ(KpsOutcomeOf([&] { CTarnex::GetTarnex(folder.Path().string(), true); }).code,
              KpsError::PathIsFolder);
    EXPECT_FALSE(CTarnex::IsCached(path));
    EXPECT_FALSE(CTarnex::IsCached(folder.Path().string()));
}

TEST_F(TarnexCache, ChangedFileReplacesAnUnusedContainerButNotAUsedOne) {
    const std::string path = Write("analysis.klo", 1);
    CTarnex* container = CTarnex::GetTarnex(path, true);
    ASSERT_EQ(CTarnex::GetTarnex(path, true), container);
    CTarnex::ReleaseTarnex(container, false, true);  // still used once, handle closed
    Image(2).WriteTo(path);

    // Its user keeps its own view of the file.
    ASSERT_EQ(CTarnex::GetTarnex(path, true), container);
    EXPECT_EQ(container->ReferenceCount(), 2);
    EXPECT_EQ(container->Sessions().size(), 1u);
    CTarnex::ReleaseTarnex(container, false, true);
    CTarnex::ReleaseTarnex(container, false, true);  // unused now

    CTarnex* fresh = CTarnex::GetTarnex(path, true);
    EXPECT_EQ(fresh->Sessions().size(), 2u);
    EXPECT_EQ(fresh->ReferenceCount(), 1);
    EXPECT_TRUE(proxy.ReportedError("CTarnex::WasChangedWithoutUs: File " + path + " was changed."));
    CTarnex::ReleaseTarnex(fresh, true, false);
    EXPECT_FALSE(CTarnex::IsCached(path));
}

TEST_F(TarnexCache, UnusedContainerOfAVanishedFileIsDroppedOnTheNextRequest) {
    const std::string path = Write("analysis.klo", 1);
    CTarnex::ReleaseTarnex(CTarnex::GetTarnex(path, true), false, true);
    fs::remove(path);
    EXPECT_EQ(KpsOutcomeOf([&] { CTarnex::GetTarnex(path, true); }).code, KpsError::PathMissing);
    EXPECT_FALSE(CTarnex::IsCached(path));
    ASSERT_EQ(proxy.notices.size(), 1u);
    EXPECT_NE(proxy.notices[0].find("does not exist - clearing cache-entry"), std::string::npos);
}

TEST_F(TarnexCache, IdleHandleClosesAfterTwentySecondsAndTheNextReadReopensIt) {
    const std::string path = Write("analysis.klo", 1);
    const uint32_t id = Image(1).sessions[0].blocks[0].id;
    CTarnex* container = CTarnex::GetTarnex(path, true);

    staged.hooks->now += CTarnex::kIdleHandleSeconds;
    CTarnex::ClearOldest();
    EXPECT_TRUE(container->IsHandleOpen());
    staged.hooks->now += 1;
    CTarnex::ClearOldest();
    EXPECT_FALSE(container->IsHandleOpen());

    EXPECT_EQ(Text(container->ReadDataBlock(id)), "s0");
    EXPECT_TRUE(container->IsHandleOpen());
    EXPECT_EQ(container->LastAccess(), staged.hooks->now);
    CTarnex::ReleaseTarnex(container, true, false);
}

TEST_F(TarnexCache, UnusedContainerIsDestroyedAfterThreeHundredSeconds) {
    const std::string path = Write("analysis.klo", 1);
    CTarnex* container = CTarnex::GetTarnex(path, true);
    CTarnex::ReleaseTarnex(container, false, false);

    staged.hooks->now += CTarnex::kUnusedContainerSeconds;
    CTarnex::ClearOldest();
    EXPECT_TRUE(CTarnex::IsCached(path));
    EXPECT_FALSE(container->IsHandleOpen());
    staged.hooks->now += 1;
    CTarnex::ClearOldest();
    EXPECT_FALSE(CTarnex::IsCached(path));

    // A used container is never destroyed for its age.
    CTarnex* used = CTarnex::GetTarnex(path, true);
    staged.hooks->now += 1000;
    CTarnex::ClearOldest();
    EXPECT_TRUE(CTarnex::IsCached(path));
    CTarnex::ReleaseTarnex(used, true, false);
}

TEST_F(TarnexCache, BeyondTheHandleCapTheHandleWithTheOldestAccessIsClosed) {
    // Handles other tests of the process hold count too: the cap sits two above them.
    const int before = CTarnex::OpenHandleCount();
    staged.hooks->handleCap = before + 2;
    std::vector<CTarnex*> containers;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 4; ++i) {
        ++staged.hooks->now;
        const std::string path = Write("a" + std::to_string(i) + ".klo", 1);
        containers.push_back(CTarnex::GetTarnex(path, true));
    }
    // Three opens fit (the cap is exceeded only by the third); the fourth closed the first.
    EXPECT_FALSE(containers[0]->IsHandleOpen());
    EXPECT_TRUE(containers[1]->IsHandleOpen());
    EXPECT_TRUE(containers[3]->IsHandleOpen());
    EXPECT_EQ(CTarnex::OpenHandleCount(), before + 3);

    // Reading the first reopens it and closes the next oldest.
    ++staged.hooks->now;
    EXPECT_EQ(Text(containers[0]->ReadDataBlock(Image(1).sessions[0].blocks[0].id)), "s0");
    EXPECT_TRUE(containers[0]->IsHandleOpen());
    EXPECT_FALSE(containers[1]->IsHandleOpen());
    EXPECT_EQ(CTarnex::OpenHandleCount(), before + 3);

    for (CTarnex* container : containers) CTarnex::ReleaseTarnex(container, true, false);
    EXPECT_EQ(CTarnex::OpenHandleCount(), before);
}
