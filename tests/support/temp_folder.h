#pragma once
// A fresh folder for one test, removed with its contents at scope end:
//
//   TempFolder folder;
//   const std::filesystem::path file = folder.Path() / "app.log";
//
// The name carries the running test's name, the process id and a counter, so parallel test
// processes and several folders in one test never meet.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/validators.h"

namespace lumivane {
namespace test {

class TempFolder {
public:
    TempFolder() {
        static std::atomic<unsigned> counter{0};
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "test";
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        m_path = std::filesystem::path(::testing::TempDir()) /
                 ("lmv-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        // Every mzXML a test writes lies below one of these: its nesting is checked here.
        CheckMzXmlNestingBelow(m_path);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& Path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace test
}  // namespace lumivane
