#pragma once
// Lowers the soft limit on open file descriptors of the process, so that a child started in its
// scope inherits it; restores it at scope end. Descriptors already open stay open.
//
//   ScopedDescriptorLimit limit(24);
//   ASSERT_TRUE(limit.Applied());

#include <sys/resource.h>

namespace lumivane {
namespace test {

class ScopedDescriptorLimit {
public:
    explicit ScopedDescriptorLimit(rlim_t descriptors) {
        getrlimit(RLIMIT_NOFILE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = descriptors;
        m_applied = setrlimit(RLIMIT_NOFILE, &limited) == 0;
    }
    ~ScopedDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_old); }
    ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
    ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

    bool Applied() const { return m_applied; }

private:
    rlimit m_old{};
    bool m_applied = false;
};

}  // namespace test
}  // namespace lumivane
