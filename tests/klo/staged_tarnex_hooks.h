#pragma once
// Hooks of the container library for tests: a clock that moves only when the test moves it, a
// handle cap and a free disk space the test chooses. Installed for one scope.

#include <cstdint>
#include <memory>
#include <string>

#include "backends/klo/tarnex/tarnex_hooks.h"

namespace lumivane {
namespace test {

class StagedTarnexHooks : public Tarnex::CTarnexHooks {
public:
    int64_t Now() override { return now; }
    int HandleCap() override { return handleCap; }
    void GetFreeBytesOn(const std::string&, uint64_t& bytes) override { bytes = freeBytes; }

    int64_t now = 1000000;
    int handleCap = 4000;
    uint64_t freeBytes = uint64_t{1} << 40;
};

/// Installs staged hooks for its lifetime: `hooks->now`, `hooks->handleCap` and `hooks->freeBytes`
/// steer them.
class ScopedStagedTarnexHooks {
public:
    ScopedStagedTarnexHooks() : hooks(std::make_shared<StagedTarnexHooks>()), m_scope(hooks) {}

    std::shared_ptr<StagedTarnexHooks> hooks;

private:
    Tarnex::ScopedTarnexHooks m_scope;
};

}  // namespace test
}  // namespace lumivane
