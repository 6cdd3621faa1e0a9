#pragma once
// Sets the team start-up budget of the batch conversions for one scope. A budget of 0 hands every
// piece after the first to a team, so that a test exercises the team path however fast the
// machine converts; the budget in force before is restored afterwards. For the same scope the
// team counts on every usable processor, not only on those the machine's load leaves free, so
// that what a test observes does not depend on what else runs.

#include <cstdint>

#include "calibration-core/src/utilities/transformation_functors.h"

namespace lumivane {
namespace test {

class ScopedTeamBudget {
public:
    explicit ScopedTeamBudget(std::int64_t nanoseconds)
        : m_previous(qorv::calibration::Functors::detail::TeamStartBudgetNs().exchange(nanoseconds)),
          m_previousProcessors(qorv::calibration::Functors::detail::TeamProcessorsOverride().exchange(
              qorv::calibration::Functors::detail::UsableProcessors())) {}
    ~ScopedTeamBudget() {
        qorv::calibration::Functors::detail::TeamStartBudgetNs().store(m_previous);
        qorv::calibration::Functors::detail::TeamProcessorsOverride().store(m_previousProcessors);
    }
    ScopedTeamBudget(const ScopedTeamBudget&) = delete;
    ScopedTeamBudget& operator=(const ScopedTeamBudget&) = delete;

private:
    std::int64_t m_previous;
    int m_previousProcessors;
};

}  // namespace test
}  // namespace lumivane
