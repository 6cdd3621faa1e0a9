#include "app/engine/conversion_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/engine/conversion_run.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/app_engine/engine_test_support.h"

namespace lumivane {
namespace test {
namespace {

using QORV::LMV::CFileLog;
using QORV::LMV::kLogError;
using QORV::LMV::kLogMessage;

using ConversionLog = EngineFixture;

const char kHead[] = "Lumivane 4.0.0.8\r\n";

TEST_F(ConversionLog, LevelsDecideWhatIsWritten) {
    struct Case {
        int32_t level;
        std::string expected;  // after the message and the error below; "-" for no file
    };
    const Case cases[] = {
        {0, "-"},
        {1, std::string(kHead) + "log level: errors only\r\n\r\nLumivane Error: broken\r\n"},
        {2,
         std::string(kHead) +
             "log level: errors and messages\r\n\r\nLumivane Message: working\r\nLumivane Error: broken\r\n"},
        {5, kHead},
    };
    const std::filesystem::path logFile = AnalysisFolder() / "Lumivane.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        std::filesystem::remove(logFile);
        {
            CFileLog log(AnalysisFile().string(), c.level);
            log.Log("working", kLogMessage);
            log.Log("broken", kLogError);
            log.Log("ignored", 7);
        }
        if (c.expected == "-") {
            EXPECT_FALSE(std::filesystem::exists(logFile));
        } else {
            EXPECT_EQ(ReadWholeFile(logFile), c.expected);
        }
    }
}

TEST_F(ConversionLog, LevelZeroLeavesAnExistingLogAlone) {
    const std::filesystem::path logFile = AnalysisFolder() / "Lumivane.log";
    CreateFile(logFile, "earlier run\r\n");
    CFileLog log(AnalysisFolder().string(), 0);
    log.Log("broken", kLogError);
    EXPECT_EQ(ReadWholeFile(logFile), "earlier run\r\n");
}

TEST_F(ConversionLog, FileAndItsFolderShareOneLog) {
    const std::string expected = (AnalysisFolder() / "Lumivane.log").string();
    EXPECT_EQ(CFileLog(AnalysisFile().string(), 2).GetLogPath(), expected);
    EXPECT_EQ(CFileLog(AnalysisFolder().string(), 2).GetLogPath(), expected);
    EXPECT_EQ(CFileLog(AnalysisFolder().string() + "/", 2).GetLogPath(), expected);
    EXPECT_EQ(CFileLog(AnalysisFolder().string() + "\\analysis.kvf", 2).GetLogPath(), expected);
}

// An input without a folder logs into the current folder, never into the file-system root.
TEST_F(ConversionLog, InputWithoutFolderLogsIntoTheCurrentFolder) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(AnalysisFolder());
    std::string logPath;
    {
        CFileLog log("analysis.kvf", 1);
        logPath = log.GetLogPath();
        log.Log("broken", kLogError);
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(logPath, (AnalysisFolder() / "Lumivane.log").string());
    EXPECT_NE(ReadWholeFile(AnalysisFolder() / "Lumivane.log").find("Lumivane Error: broken\r\n"),
              std::string::npos);
}

TEST_F(ConversionLog, UnwritableLogIsSilent) {
    CFileLog log((Root() / "missing-folder" / "analysis.kvf").string(), 2);
    log.Log("broken", kLogError);
    EXPECT_FALSE(std::filesystem::exists(Root() / "missing-folder"));
}

// A log on a full disk: the lines that cannot be written are lost, and the log says why, so
// that a front end can tell its user that the log is incomplete.
TEST_F(ConversionLog, LineThatCannotBeWrittenIsNoted) {
    CFileLog log(AnalysisFolder().string(), 2);
    ASSERT_TRUE(log.IsWritten());
    EXPECT_EQ(log.GetWriteError(), "");
    // The log's own descriptor, made to write to /dev/full.
    int logDescriptor = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == log.GetLogPath())
            logDescriptor = std::stoi(entry.path().filename().string());
    }
    ASSERT_GE(logDescriptor, 0);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_EQ(::dup3(full, logDescriptor, O_CLOEXEC), logDescriptor);
    ::close(full);
    log.Log("lost", kLogError);
    log.Log("lost too", kLogError);
    EXPECT_EQ(log.GetWriteError(), "cannot write " + log.GetLogPath() + ": No space left on device");
}

TEST(ReportExportError, ClassifiesTheHandledException) {
    // The fixed line, then the exception's own text when the line does not hold it already;
    // the failure is kept for the front end.
    const auto report = [](auto raise) {
        auto log = std::make_shared<RecordingLog>();
        QORV::LMV::ConversionRun run;
        try {
            raise();
        } catch (...) {
            run.ReportError(log);
        }
        std::vector<std::string> texts;
        for (const auto& line : log->lines) {
            EXPECT_EQ(line.first, kLogError);
            texts.push_back(line.second);
        }
        run.NoteFailure("in");
        const QORV::LMV::ConversionFailure& failure = run.GetFailures().at(0);
        texts.push_back(failure.input + ": " + failure.reason + " (" + std::to_string(failure.errorId) + ")");
        return texts;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(report([] { throw QORV::LMV::MZXMLException(6, "analysis has no spectra"); }),
              (Texts{"An error has occured while exporting data. Error ID:  6",
                     "Reason: analysis has no spectra", "in: analysis has no spectra (6)"}));
    // A refusal with a hint: the hint is the reason, the text stays the exception's.
    EXPECT_EQ(report([] { throw QORV::LMV::MZXMLException(8, "FID", "No line spectra found."); }),
              (Texts{"An error has occured while exporting data. Error ID:  8",
                     "Reason: No line spectra found.", "in: No line spectra found. (8)"}));
    // A missing input says so in plain words; other file failures keep their text.
    EXPECT_EQ(report([] { throw QORV::OMRA::COMRAFileException(120, "f.cpp", 1, "x", "missing"); }),
              (Texts{"An error has occured while accessing input data. Error ID:  120",
                     "Reason: no such file or folder: x", "in: no such file or folder: x (120)"}));
    EXPECT_EQ(report([] { throw QORV::OMRA::COMRAFileException(98, "f.cpp", 1, "x", "not opened"); }),
              (Texts{"An error has occured while accessing input data. Error ID:  98",
                     "Reason: not opened (file: x)", "in: not opened (file: x) (98)"}));
    EXPECT_EQ(report([] { throw std::runtime_error("disk on fire"); }),
              (Texts{"An error has occured during export: disk on fire", "in: disk on fire (0)"}));
    // A base-library exception: the log keeps where it was thrown, the user reads its words.
    EXPECT_EQ(report([] {
                  throw QORV::GVL::GENERIC::CGvlSuppException(
                      2, QORV::GVL::GENERIC::CSourceLocation{"void f()", "src/g.cpp", 54}, "x");
              }),
              (Texts{"An error has occured during export: CGvlSuppException::" +
                         QORV::GVL::GENERIC::GetErrorText(2, "x") +
                         " in line 54 of file src/g.cpp in function void f()",
                     "in: " + QORV::GVL::GENERIC::GetErrorText(2, "x") + " (0)"}));
    EXPECT_EQ(report([] { throw 42; }),
              (Texts{"An unknown error has occurred.", "in: An unknown error has occurred. (0)"}));
    // Outside a handler there is nothing to classify; without a log nothing happens.
    auto log = std::make_shared<RecordingLog>();
    EXPECT_EQ(QORV::LMV::ReportExportError(log).reason, "An unknown error has occurred.");
    EXPECT_EQ(log->lines.at(0).second, "An unknown error has occurred.");
    try {
        throw std::runtime_error("x");
    } catch (...) {
        QORV::LMV::ReportExportError(nullptr);
    }
}

}  // namespace
}  // namespace test
}  // namespace lumivane
