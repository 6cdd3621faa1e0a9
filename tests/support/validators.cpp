/*
 * Finds out whether the outside tools a test needs are installed, and checks or extracts scan data
 * from mzXML text. For the tools, a list of missing files becomes one message, which is reported
 * as a failure or a skip depending on an environment variable. The mzXML functions search the text
 * directly instead of parsing XML, so they depend on how the tags are written. The folder check
 * feeds the files it finds to the nesting check and reports faults as test failures.
 */
#include "tests/support/validators.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

namespace lumivane {
namespace test {

namespace {

// The Debian package that installs `file`.
const char* PackageOf(const char* file) {
    if (std::strcmp(file, kXmllint) == 0) return "libxml2-utils";
    if (std::strcmp(file, kFileInfo) == 0) return "topp";
    // 18 is the length of the prefix, so any file below that folder matches.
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
    // Only the exact text 1 turns this on; an unset variable or a value such as true leaves it
    // off.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string MissingValidators(std::initializer_list<const char*> files) {
    std::string missing;
    for (const char* file : files) {
        std::error_code error;
        // With the error code, a path that can't be examined counts as missing instead of
        // throwing.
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

// Returns the first fault found, or an empty text when there is none. A stack of open scans
// follows the tags: a start tag pushes its level and an end tag pops one.
std::string MzXmlNestingFault(const std::string& text) {
    // The MS level of each open scan, outermost first; -1 where a start tag gives none.
    std::vector<long> open;
    std::size_t scans = 0;
    for (std::size_t at = text.find("scan"); at != std::string::npos; at = text.find("scan", at + 4)) {
        const char after = at + 4 < text.size() ? text[at + 4] : '\0';
        if (at >= 2 && text.compare(at - 2, 2, "</") == 0 && after == '>') {
            if (open.empty())
                return "an end tag of a scan at byte " + std::to_string(at - 2) + " closes no scan";
            open.pop_back();
            continue;
        }
        // Requires the opening bracket before and white space after, so longer element names that
        // begin with the same letters are passed over.
        if (at < 1 || text[at - 1] != '<' || !std::isspace(static_cast<unsigned char>(after))) continue;
        ++scans;
        const std::size_t end = text.find('>', at);
        const std::size_t level = text.find(" msLevel=\"", at);
        long msLevel = -1;
        // The attribute must lie before the tag's closing bracket; otherwise the level of a later
        // scan would be taken for this one. 10 is the length of the searched text.
        if (level != std::string::npos && level < end)
            msLevel = std::strtol(text.c_str() + level + 10, nullptr, 10);
        // A nested scan needs a strictly higher level than its parent: 2 inside 1 passes, 2 inside
        // 2 does not. An unknown level on either side skips the comparison.
        if (!open.empty() && msLevel >= 0 && open.back() >= 0 && open.back() >= msLevel) {
            return "scan " + std::to_string(scans) + " at byte " + std::to_string(at - 1) + " of MS level " +
                   std::to_string(msLevel) + " nests in a scan of MS level " + std::to_string(open.back());
        }
        // Pushed even when the level is unknown, so that its end tag has something to pop.
        open.push_back(msLevel);
    }
    if (!open.empty()) return std::to_string(open.size()) + " scans are not closed";
    return std::string();
}

std::vector<std::pair<int, int>> MzXmlScanNesting(const std::string& text) {
    std::vector<std::pair<int, int>> nesting;
    std::vector<int> open;
    static const std::regex token(R"re(<scan num="(\d+)"|</scan>)re");
    for (std::sregex_iterator it(text.begin(), text.end(), token), end; it != end; ++it) {
        if ((*it)[1].matched) {
            const int num = std::stoi((*it)[1]);
            // Pairs a scan with its parent, 0 at the outermost level. Scan 1 holding scans 2 and 3
            // gives (1,0), (2,1), (3,1).
            nesting.emplace_back(num, open.empty() ? 0 : open.back());
            open.push_back(num);
        } else if (!open.empty()) {
            // Surplus end tags are ignored here; MzXmlNestingFault reports them.
            open.pop_back();
        }
    }
    return nesting;
}

std::map<int, std::string> MzXmlPrecursorIntensities(const std::string& text) {
    std::map<int, std::string> intensities;
    // Matches only when the precursor element starts on the line right after the scan's start tag,
    // with CRLF between them. Other scans get no entry.
    static const std::regex scan(
        R"re(<scan num="(\d+)"[^>]*>\r\n<precursorMz precursorIntensity="([^"]*)")re");
    for (std::sregex_iterator it(text.begin(), text.end(), scan), end; it != end; ++it)
        intensities[std::stoi((*it)[1])] = (*it)[2];
    return intensities;
}

void CheckMzXmlNestingBelow(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The error code keeps a missing folder from throwing, which matters because TempFolder calls
    // this from its destructor.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::string extension = it->path().extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension != ".mzxml" || !it->is_regular_file(error)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string fault = MzXmlNestingFault(text);
        // A non-fatal check, so the remaining files are still examined after a fault.
        EXPECT_TRUE(fault.empty()) << it->path().string() << ": " << fault;
    }
}

}  // namespace test
}  // namespace lumivane
