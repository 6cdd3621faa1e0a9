#pragma once
// Platform hooks for the KVF tests: sleeps are recorded (and may act on the files in place of a
// concurrent writer), free space is staged, log texts are kept.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_platform_hooks.h"

namespace lumivane {
namespace test {

class RecordingKvfHooks : public QORV::OMRA::KVF::CKvfPlatformHooks {
public:
    void Sleep(uint32_t milliseconds) override {
        sleeps.push_back(milliseconds);
        if (onSleep) onSleep(sleeps.size());
    }
    bool QueryDiskSpace(const std::string& /*folder*/, QORV::OMRA::KVF::KvfDiskSpace& space) override {
        ++queries;
        if (queryFails) return false;
        if (spaces.empty()) return CKvfPlatformHooks::QueryDiskSpace(".", space);
        space = spaces[std::min(queries, spaces.size()) - 1];
        return true;
    }
    void Log(const std::string& text, int32_t level) override {
        logs.push_back(text);
        levels.push_back(level);
    }

    std::vector<uint32_t> sleeps;
    std::function<void(std::size_t)> onSleep;
    std::vector<QORV::OMRA::KVF::KvfDiskSpace> spaces;  ///< one per query, the last one repeating
    std::size_t queries = 0;
    bool queryFails = false;
    std::vector<std::string> logs;
    std::vector<int32_t> levels;  ///< the level of each text in `logs`
};

/// Installs fresh recording hooks for a test's lifetime.
class KvfHooksFixture {
public:
    KvfHooksFixture() : m_hooks(std::make_shared<RecordingKvfHooks>()), m_scope(m_hooks) {}
    RecordingKvfHooks& Hooks() { return *m_hooks; }

private:
    std::shared_ptr<RecordingKvfHooks> m_hooks;
    QORV::OMRA::KVF::ScopedKvfPlatformHooks m_scope;
};

}  // namespace test
}  // namespace lumivane
