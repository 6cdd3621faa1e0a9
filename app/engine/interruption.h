#pragma once
// A conversion ended by SIGHUP, SIGINT, SIGQUIT or SIGTERM. The front end's signal handler records the
// signal; the output file checks for it before each write, so the conversion stops at the next write through
// the ordinary failure path: the temporary output is removed and the log says why.

#include <csignal>

namespace QORV {
namespace LMV {

/// Records `signalNumber` as the reason to stop, unless a signal asked already. Async-signal-safe.
void RequestInterruption(int signalNumber) noexcept;
/// The signal that asked the conversion to stop; 0 when none did.
int InterruptionSignal() noexcept;
/// Forgets a recorded signal (a new run of the front end).
void ClearInterruption() noexcept;
/// Throws MZXMLException kConversionInterrupted ("conversion interrupted") when a signal asked
/// the conversion to stop.
void ThrowIfInterrupted();

}  // namespace LMV
}  // namespace QORV
