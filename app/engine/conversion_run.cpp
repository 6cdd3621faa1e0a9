/*
 * Records failures in two steps: classify the caught exception, then file it under an input.
 */
#include "app/engine/conversion_run.h"

#include <utility>

namespace QORV {
namespace LMV {

void ConversionRun::ReportError(const ILogMessagePtr& log) noexcept {
    m_lastClassified = ReportExportError(log);
}

void ConversionRun::NoteFailure(const std::string& input, const std::string& reason) {
    // A given reason carries error id 0 and leaves the stored classification untouched.
    ConversionFailure failure =
        reason.empty() ? m_lastClassified : ConversionFailure{std::string(), reason, 0};
    failure.input = input;
    m_failures.push_back(std::move(failure));
}

}  // namespace LMV
}  // namespace QORV
