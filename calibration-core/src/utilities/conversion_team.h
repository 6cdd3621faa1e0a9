#pragma once
// The team of helper threads that share the pieces of a large batch conversion with the calling
// thread.
//
// A team must never make a conversion slower than the calling thread alone, also on a machine where
// other programs hold cores. A fork-join team waits at its end for every member, including members
// the scheduler has not run yet, and its members spin while they wait. This team works otherwise:
// the pieces are claimed one at a time from a shared counter, the calling thread claims pieces as
// well, and it waits only for pieces already being converted, never for a helper that has not
// started; a helper that wakes late finds no pieces left and sleeps again. Idle helpers block on a
// condition variable (no spinning), and the team is never larger than the processors this process
// may run on that other work leaves free when the run starts.

#include <atomic>
#include <cstdint>
#include <functional>

namespace qorv {
namespace calibration {
namespace Functors {
namespace detail {

/// True on a thread that is converting pieces of a team's run (the calling thread included), so
/// that a conversion started from inside a piece runs serially.
bool InConversionTeam() noexcept;

/// Processors this process may run on (its affinity mask), at least 1.
int UsableProcessors() noexcept;

/// The processors a team may count on: 0 (the default) measures them at every call, as the
/// usable processors that other work leaves free now (lumivane::platform::FreeProcessors); a
/// positive value is taken as it is, capped by the usable processors. Tests that observe a team
/// pin it so that the machine's load does not change what they see.
std::atomic<int>& TeamProcessorsOverride() noexcept;

/// Members a team run would have: the OpenMP thread count of the calling thread, capped by the
/// processors a team may count on.
int ConversionTeamSize() noexcept;

/// Calls piece(p) for every p in [begin, end), each exactly once, on the calling thread and on up
/// to members - 1 helpers, and returns when every piece has been converted. `piece` must not throw;
/// it returns false to report a failure, after which the pieces not yet started are skipped. Returns
/// true when a piece failed. When another run holds the team, the calling thread converts alone.
bool RunOnConversionTeam(std::int64_t begin, std::int64_t end, int members,
                         const std::function<bool(std::int64_t)>& piece);

}  // namespace detail
}  // namespace Functors
}  // namespace calibration
}  // namespace qorv
