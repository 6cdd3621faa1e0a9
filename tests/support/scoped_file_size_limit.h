#pragma once
// Lowers the file-size limit of the process with SIGXFSZ ignored, so that a write beyond it
// fails with EFBIG instead of ending the process; restores both at scope end:
//
//   ScopedFileSizeLimit limit(1024);
//   ASSERT_TRUE(limit.Applied());

#include <sys/resource.h>

#include <csignal>

namespace lumivane {
namespace test {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool Applied() const { return m_applied; }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
    bool m_applied = false;
};

}  // namespace test
}  // namespace lumivane
