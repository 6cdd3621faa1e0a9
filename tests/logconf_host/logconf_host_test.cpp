// A host executable that hands the logging library its configuration through the two functions
// it exports (this executable is linked with ENABLE_EXPORTS, like the application).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "foundation/logger/src/lib/logger.h"
#include "foundation/logger/src/lib/logger_config.h"
#include "foundation/sysutils/src/lib/system_info.h"
#include "tests/support/temp_folder.h"

using namespace qorv::logging;
using namespace qorv::logging::impl;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace fs = std::filesystem;
using lumivane::test::TempFolder;

namespace {

/// What one host function does when the library calls it.
struct HostAnswer {
    // Goes to the library only if fails is false. An empty string counts as no answer, so the
    // search moves on to the next source.
    std::string text;
    bool fails = false;
};

// The exported functions take nothing but the output string, so their answers have to live in
// globals. Values stay from one case to the next: set both before anything reads the
// configuration.
HostAnswer xmlAnswer;
HostAnswer pathAnswer;

// Throws before it touches *text, so a failing host leaves the library's string as it was.
void answer(const HostAnswer& host, std::string* text) {
    if (host.fails) throw std::runtime_error("the host has no answer");
    *text = host.text;
}

}  // namespace

// C linkage keeps the symbol name unmangled and default visibility keeps it exported even in a
// build that hides symbols, so it can be found by name in the running executable.
extern "C" __attribute__((visibility("default"))) void qorv_logging_get_logconf(std::string* xml) {
    answer(xmlAnswer, xml);
}

extern "C" __attribute__((visibility("default"))) void qorv_logging_get_logconf_path(std::string* path) {
    answer(pathAnswer, path);
}

namespace {

/// A configuration with one silent sink (the system log, never written here) and the root at
/// `level`, so the level shows which configuration was applied.
std::string rootAt(const std::string& level) {
    return "<qorv-logconf><sink name=\"quiet\" class=\"qorv.logging.DebugOutputSink\"/>"
           "<root level=\"" +
           level + "\"><sink ref=\"quiet\"/></root></qorv-logconf>";
}

void writeFile(const fs::path& path, const std::string& text) {
    // Binary mode writes the text without newline translation. The stream closes on return, so the
    // file is complete before any settings are built from it.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TEST(LoggingConfigurationHost, RunningExecutableOffersItsExportedFunctions) {
    const ConfigurationSources sources = ConfigurationSources::ofRunningExecutable();
    EXPECT_EQ(sources.xmlFunction, &qorv_logging_get_logconf);
    EXPECT_EQ(sources.pathFunction, &qorv_logging_get_logconf_path);
    EXPECT_EQ(sources.executable, qorv::sys::executablePath());
}

TEST(LoggingConfigurationHost, HostFunctionsComeBeforeTheFilesInTheSearch) {
    TempFolder folder;
    const fs::path pathFile = folder.Path() / "from host.xml";
    writeFile(pathFile, rootAt("DEBUG"));
    ConfigurationSources sources = ConfigurationSources::ofRunningExecutable();
    // The file search is steered into the temporary folder by this path alone; "tool" itself is
    // not created. The configuration file's name is the executable's name plus
    // "-qorv-logconf.xml".
    sources.executable = folder.Path() / "tool";
    writeFile(folder.Path() / "tool-qorv-logconf.xml", rootAt("FATAL"));

    // Every source carries its own level: TRACE for the XML text, DEBUG for the path, FATAL for
    // the file beside the executable. The resulting threshold therefore names the source that won.
    // WARN belongs to none of them and shows that unusable XML stopped the search without falling
    // through to the path.
    const HostAnswer fails{"", true};
    const HostAnswer none{"", false};
    const HostAnswer path{pathFile.string(), false};
    const struct {
        const char* what;
        HostAnswer xml;
        HostAnswer path;
        Level::type applied;
        std::string report;
    } cases[] = {
        {"XML text first", {rootAt("TRACE")}, path, Level::TRACE, ""},
        {"empty text: the path", none, path, Level::DEBUG, ""},
        {"failing XML function", fails, path, Level::DEBUG, "] - qorv_logging_get_logconf failure:\n"},
        {"XML text that does not parse",
         {"<qorv-logconf"},
         path,
         Level::DEBUG,
         "] - qorv-logconf configuration could not be parsed:\n"},
        {"neither: the file", none, none, Level::FATAL, ""},
        {"failing path function", none, fails, Level::FATAL, "] - qorv_logging_get_logconf_path failure:\n"},
        {"path that cannot be opened",
         none,
         {(folder.Path() / "missing.xml").string()},
         Level::FATAL,
         "] - qorv_logging_get_logconf_path returned a file path that cannot be opened: " +
             (folder.Path() / "missing.xml").string() + "\n"},
        {"parsed but unusable text ends the search",
         {"<qorv-logconf><sink name=\"s\" class=\"x\"/></qorv-logconf>"},
         path,
         Level::WARN,
         "XML analysis error: The resulting configuration is unusable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both answers must be in place before the settings are constructed, because the
        // constructor runs the search.
        xmlAnswer = c.xml;
        pathAnswer = c.path;
        std::mutex outputMutex;
        ::testing::internal::CaptureStderr();
        // Only the construction is captured, so the report holds what the search wrote to stderr
        // and nothing from later calls.
        const LoggerSettings settings(&outputMutex, sources);
        const std::string report = ::testing::internal::GetCapturedStderr();
        // The configuration has no entry for "x", so the root's level applies.
        EXPECT_EQ(settings.resolve_logger("x").threshold, c.applied);
        if (c.report.empty()) {
            EXPECT_THAT(report, IsEmpty());
        } else {
            // A substring is enough because the expected texts start at "] - "; what the log line
            // puts before that is left unchecked.
            EXPECT_THAT(report, HasSubstr(c.report));
        }
    }
}

TEST(LoggingConfigurationHost, LoggerRegistryIsBuiltFromTheHostConfiguration) {
    // Set before getLogger, which takes its levels from these answers. With the root at ERROR,
    // WARN is off and ERROR is on.
    xmlAnswer = HostAnswer{rootAt("ERROR")};
    pathAnswer = HostAnswer{};
    const Logger logger = Logger::getLogger("qorv.host.test");
    EXPECT_FALSE(logger.isEnabled(Level::WARN));
    EXPECT_TRUE(logger.isEnabled(Level::ERROR));
}

}  // namespace
