#pragma once
// Shared pieces of the conversion engine's tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/conversion_log.h"
#include "app/engine/export_job.h"
#include "tests/support/fake_acquired_data.h"
#include "tests/support/scoped_environment.h"

namespace lumivane {
namespace test {

/// True when main's load-time registration of the fake openers came first.
bool FakeOpenersRegistered();

/// A log that keeps its lines: (kind, text).
class RecordingLog : public QORV::LMV::ILogMessage {
public:
    void Log(const std::string& text, int32_t kind) override { lines.emplace_back(kind, text); }
    std::vector<std::pair<int32_t, std::string>> lines;
};

/// The settings of a conversion into the format with automation code `code` (0 to 4), written
/// by `writer` when one is given.
inline QORV::LMV::ConversionSettings SettingsFor(int32_t code, QORV::LMV::WriterOverride writer = {},
                                                 bool keepZeroIntensities = false) {
    QORV::LMV::ConversionSettings settings;
    settings.format = QORV::LMV::OutputFormatFromCode(code).value();
    settings.writer = std::move(writer);
    settings.keepZeroIntensities = keepZeroIntensities;
    return settings;
}

/// A temporary analysis folder holding an empty analysis.kvf, with the registry stand-in in
/// the folder and the fake catalogue emptied at the end.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() {
        m_environment.Set("LUMIVANE_REGISTRY", (m_folder.Path() / "registry").string());
        std::filesystem::create_directories(m_folder.Path() / "registry");
        std::filesystem::create_directories(AnalysisFolder());
        CreateFile(AnalysisFile());
    }
    ~EngineFixture() override { FakeCatalogue::Clear(); }

    std::filesystem::path AnalysisFolder() const { return m_folder.Path() / "run1.d"; }
    std::filesystem::path AnalysisFile() const { return AnalysisFolder() / "analysis.kvf"; }
    const std::filesystem::path& Root() const { return m_folder.Path(); }

    static void CreateFile(const std::filesystem::path& path, const std::string& content = std::string());
    static std::string ReadWholeFile(const std::filesystem::path& path);

private:
    TempFolder m_folder;
    ScopedEnvironment m_environment;
};

}  // namespace test
}  // namespace lumivane
