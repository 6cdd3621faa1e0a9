/*
 * Writes and reads the fixture's files through the platform file calls, turning a reported error
 * into a test failure; a failed read still returns the string.
 */
#include "tests/app_engine/engine_test_support.h"

#include "platform/files/file_io.h"

namespace lumivane {
namespace test {

void EngineFixture::CreateFile(const std::filesystem::path& path, const std::string& content) {
    ASSERT_FALSE(platform::ReplaceAtomically(path.string(), content.data(), content.size()));
}

std::string EngineFixture::ReadWholeFile(const std::filesystem::path& path) {
    std::string content;
    EXPECT_FALSE(platform::ReadFile(path.string(), 1 << 20, content)) << path;
    return content;
}

}  // namespace test
}  // namespace lumivane
