#pragma once
// Makes the calling thread meet file and folder permissions as a user other than root does, for
// its scope: the capabilities that let root pass over them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH)
// leave the thread's effective set, and come back at scope end. For a user other than root the
// permissions apply anyway, and nothing changes. Only the calling thread is affected, and a child
// that root starts gets every capability back, so a folder without permissions fails a listing
// here in-process only.
//
//   ScopedPermissionChecks checks;
//   ASSERT_TRUE(checks.Applied());

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumivane {
namespace test {

class ScopedPermissionChecks {
public:
    ScopedPermissionChecks() {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0) return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        for (const unsigned capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        m_applied = ::syscall(SYS_capset, &header, lowered) == 0;
    }
    ~ScopedPermissionChecks() {
        if (!m_applied) return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, m_saved);
    }
    ScopedPermissionChecks(const ScopedPermissionChecks&) = delete;
    ScopedPermissionChecks& operator=(const ScopedPermissionChecks&) = delete;

    bool Applied() const { return m_applied; }

private:
    __user_cap_data_struct m_saved[2] = {};
    bool m_applied = false;
};

}  // namespace test
}  // namespace lumivane
