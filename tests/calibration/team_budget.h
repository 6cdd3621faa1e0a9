#pragma once
// Sets the team start-up budget of the batch conversions for one scope. A budget of 0 hands every
// piece after the first to a team, so that a test exercises the team path however fast the
// machine converts; the budget in force before is restored afterwards.

#include <cstdint>

#include "calibration-core/src/utilities/transformation_functors.h"

namespace lumivane {
namespace test {

class ScopedTeamBudget {
public:
    explicit ScopedTeamBudget(std::int64_t nanoseconds)
        : m_previous(qorv::calibration::Functors::detail::TeamStartBudgetNs().exchange(nanoseconds)) {}
    ~ScopedTeamBudget() { qorv::calibration::Functors::detail::TeamStartBudgetNs().store(m_previous); }
    ScopedTeamBudget(const ScopedTeamBudget&) = delete;
    ScopedTeamBudget& operator=(const ScopedTeamBudget&) = delete;

private:
    std::int64_t m_previous;
};

}  // namespace test
}  // namespace lumivane
