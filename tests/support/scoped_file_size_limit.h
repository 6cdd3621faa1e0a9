#pragma once
// Lowers the file-size limit of the process for its scope, and restores it at scope end. By
// default SIGXFSZ is ignored meanwhile, so that a write of the test itself beyond the limit fails
// with EFBIG instead of ending the process:
//
//   ScopedFileSizeLimit limit(1024);
//   ASSERT_TRUE(limit.Applied());
//
// A test that runs a program under the limit leaves the signal as it is
// (FileSizeSignal::kAsIs): the program then meets the limit as a user's shell hands it over.

#include <sys/resource.h>

#include <csignal>

namespace lumivane {
namespace test {

enum class FileSizeSignal {
    kIgnored,  ///< SIGXFSZ ignored for the scope
    kAsIs,     ///< SIGXFSZ left as it is (its default ends the process)
};

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes, FileSizeSignal signal = FileSizeSignal::kIgnored)
        : m_ignored(signal == FileSizeSignal::kIgnored) {
        if (m_ignored) m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        if (m_ignored) std::signal(SIGXFSZ, m_handler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool Applied() const { return m_applied; }

private:
    rlimit m_old{};
    bool m_ignored;
    void (*m_handler)(int) = nullptr;
    bool m_applied = false;
};

}  // namespace test
}  // namespace lumivane
