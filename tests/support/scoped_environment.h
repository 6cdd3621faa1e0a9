#pragma once
// Test helpers for code that reads the environment and writes files:
//
//   ScopedEnvironment env;                 // restores every variable it changed at scope end
//   env.Set("LUMIVANE_REGISTRY", folder);  // under qorv::sys::environmentMutex()
//   env.SetTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");  // TZ plus tzset()
//
//   TempFolder folder;                     // from tests/support/temp_folder.h, included here

#include <stdlib.h>

#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/sysutils/src/lib/system_info.h"
#include "tests/support/temp_folder.h"

namespace lumivane {
namespace test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        std::lock_guard<std::mutex> lock(qorv::sys::environmentMutex());
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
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
        m_saved.emplace_back(name, qorv::sys::getEnvironmentVariable(name));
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
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace test
}  // namespace lumivane
