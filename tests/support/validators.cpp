#include "tests/support/validators.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace lumivane {
namespace test {

namespace {

// The Debian package that installs `file`.
const char* PackageOf(const char* file) {
    if (std::strcmp(file, kXmllint) == 0) return "libxml2-utils";
    if (std::strcmp(file, kFileInfo) == 0) return "topp";
    if (std::strncmp(file, "/usr/share/openms/", 18) == 0) return "openms-common";
    return nullptr;
}

// GTEST_SKIP returns from the function it is written in: here, so the test itself goes on.
void ReportMissing(const std::string& reason) {
    if (ValidatorsRequired()) {
        ADD_FAILURE() << reason << " (LUMIVANE_REQUIRE_VALIDATORS=1: scripts/install-deps.sh installs it)";
        return;
    }
    GTEST_SKIP() << reason;
}

}  // namespace

bool ValidatorsRequired() {
    const char* value = std::getenv("LUMIVANE_REQUIRE_VALIDATORS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string MissingValidators(std::initializer_list<const char*> files) {
    std::string missing;
    for (const char* file : files) {
        std::error_code error;
        if (std::filesystem::exists(file, error)) continue;
        missing += missing.empty() ? "check not run: " : "; ";
        missing += file;
        const char* package = PackageOf(file);
        missing +=
            package != nullptr ? std::string(" is missing (Debian package ") + package + ")" : " is missing";
    }
    return missing;
}

bool ValidatorsAvailable(std::initializer_list<const char*> files) {
    const std::string missing = MissingValidators(files);
    if (missing.empty()) return true;
    ReportMissing(missing);
    return false;
}

}  // namespace test
}  // namespace lumivane
