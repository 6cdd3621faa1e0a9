#pragma once
// Helpers the sources of CAnalysisReadImpl share (kvf_analysis_read*.cpp): numbers as the
// operations hand them out and as the reports name them, and the content failure they throw.

#include <cstdint>
#include <string>

#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// A stored 1-based number as the 0-based number the operations hand out: the stored word less
/// one, taken in 32 bits as the word is, so that any stored value gives a number (0 gives -1)
/// and none overflows.
inline int32_t ZeroBased(uint32_t stored) noexcept { return static_cast<int32_t>(stored - 1u); }

// Throws COMRAContentException `code` with `message`; `line` is the line of the caller.
[[noreturn]] inline void ThrowContent(int32_t code, const std::string& message, int line) {
    throw COMRAContentException(code, __FILE__, line, message);
}

// "spectrum 3", or "spectra 3 to 5": spectra by the 1-based numbers the outputs give them.
inline std::string NamedSpectra(uint64_t first, uint64_t last) {
    using qorv::sys::formatInteger;
    if (first == last) return "spectrum " + formatInteger(first);
    return "spectra " + formatInteger(first) + " to " + formatInteger(last);
}

// "1.5 s": a time in microseconds as the reports give it.
inline std::string Seconds(uint64_t microseconds) {
    return qorv::sys::formatShortest(static_cast<double>(microseconds) / 1e6) + " s";
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
