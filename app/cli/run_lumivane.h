#pragma once
// The lumivane program: `lumivane convert …` for people, the server switches for clients.
//
//   lumivane convert [-f FORMAT] [-o OUTPUT] [--log-level N] [--multiple]
//                    [--profile | --line | -raw 0|1] INPUT
//   lumivane /Embedding | /Automation     serve exporter calls read from standard input
//   lumivane /Regserver | /Register       write the server's registration record
//   lumivane /Unregserver | /Unregister   remove it
//   lumivane                              register, then print the usage
//
// The switches accept '/' or '-' and any case. Exit codes: 0 success, 1 failure (a failed
// conversion names its log on standard error), 2 a usage error.

#include <iosfwd>
#include <string>
#include <vector>

#include "app/engine/export_job.h"

namespace QORV {
namespace LMV {

/// Runs the program with `args` (without the program name) over the given streams and returns
/// its exit code.
[[nodiscard]] int RunLumivane(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                              std::ostream& err);
/// As above; `writer`, when given, writes every conversion's output in place of the format's
/// writer (a test's stand-in).
[[nodiscard]] int RunLumivane(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                              std::ostream& err, const WriterOverride& writer);

/// Splits one line as a POSIX shell splits words: blanks separate, '…' quotes literally,
/// "…" quotes with \" \\ \$ \` escapes, a backslash outside quotes escapes the next
/// character. False (with `error` set) for an unterminated quote or a trailing backslash.
[[nodiscard]] bool SplitShellWords(const std::string& line, std::vector<std::string>& words,
                                   std::string& error);

/// `reason` as standard error shows it after "lumivane: INPUT: ": paths inside the input's folder
/// (the input, or the folder of an input file) by their path in it ("0_A1/1/1SRef/ACQUS line 4"),
/// and that folder itself as typed (`input`, or its folder part; "." for a file typed alone).
/// Paths elsewhere stay as they are.
[[nodiscard]] std::string InsideInput(const std::string& reason, const std::string& input);

}  // namespace LMV
}  // namespace QORV
