#pragma once
// Test helpers for code that reads the environment and writes files:
//
//   ScopedEnvironment env;                 // restores every variable it changed at scope end
//   env.Set("LUMIVANE_REGISTRY", folder);  // under qorv::sys::environmentMutex()
//   env.SetTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");  // TZ plus tzset()
//
//   TempFolder folder;                     // a fresh folder, removed with its contents at scope end

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/sysutils/src/lib/system_info.h"

namespace lumivane {
namespace test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        std::lock_guard<std::mutex> lock(qorv::sys::environmentMutex());
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
        ::tzset();
    }

    /// Sets the variable, or removes it when `value` is null.
    void Set(const std::string& name, const char* value) {
        saved_.emplace_back(name, qorv::sys::getEnvironmentVariable(name));
        std::lock_guard<std::mutex> lock(qorv::sys::environmentMutex());
        if (value != nullptr) {
            ::setenv(name.c_str(), value, 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value) { Set(name, value.c_str()); }

    /// Pins the process's time zone (a POSIX TZ rule needs no zone database).
    void SetTimeZone(const char* rule) {
        Set("TZ", rule);
        std::lock_guard<std::mutex> lock(qorv::sys::environmentMutex());
        ::tzset();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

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
        path_ = std::filesystem::path(::testing::TempDir()) /
                ("lmv-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& Path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace test
}  // namespace lumivane
