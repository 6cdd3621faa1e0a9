#pragma once
// How many processors a process can put to work: those its affinity mask allows, and of those
// the ones that other work leaves free at the moment. Short runs of a thread team (a calibration
// batch) size themselves by the free count, so that on a machine that others keep busy they do
// not start threads that only take turns with those of others; work that lasts for seconds (the
// mzML encoding pool) outlives any such snapshot and takes the allowed count.

namespace lumivane {
namespace platform {

/// The processors the process may run on (its affinity mask; the machine's count when the mask
/// cannot be read). At least 1.
int AllowedProcessors() noexcept;

/// The allowed processors less the threads of the whole machine that are running or ready to run
/// at this moment besides the caller (the running count of /proc/loadavg, which includes the
/// caller). At least 1; the allowed count when /proc/loadavg cannot be read.
int FreeProcessors() noexcept;

/// FreeProcessors for `allowed` processors and the text of /proc/loadavg ("0.31 0.25 0.20
/// 3/512 4711"): `allowed` less the running count beyond the caller, at least 1; `allowed`
/// when the text holds no running count.
int FreeProcessorsFromLoadText(int allowed, const char* text) noexcept;

}  // namespace platform
}  // namespace lumivane
