#pragma once
// ConversionRun: what a front end keeps across the conversions of one call: the failures it
// reports (input, reason, error identifier), the failure its handler classified last, the
// warnings of conversions that went on without part of their input, and, while a
// multiple conversion is running, the output names its conversions have written. The automation
// object owns one; a multiple conversion opens its names on it (OutputNames), and each job's
// conversion context points at it. Nothing of it lives in process-wide state, so two runs on two
// threads keep their failures and names apart; only the signal flag (interruption.h) is shared by
// the process.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/conversion_log.h"

namespace QORV {
namespace LMV {

class ConversionRun {
public:
    ConversionRun() = default;
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    /// Called inside a catch-all handler: ReportExportError, and the failure it classified is
    /// kept as the last one. Never throws.
    void ReportError(const ILogMessagePtr& log) noexcept;

    /// The failures noted since the last ClearFailures, in order.
    const std::vector<ConversionFailure>& GetFailures() const noexcept { return m_failures; }
    /// Also forgets the warnings.
    void ClearFailures() noexcept {
        m_failures.clear();
        m_warnings.clear();
        m_unstoredSettingsTold = false;
    }
    /// Notes a failure of `input`: the one ReportError classified last, or `reason` when given.
    void NoteFailure(const std::string& input, const std::string& reason = std::string());

    /// The warnings noted since the last ClearFailures, in order; a front end shows them on
    /// standard error.
    const std::vector<ConversionWarning>& GetWarnings() const noexcept { return m_warnings; }
    void NoteWarning(const std::string& input, const std::string& text) {
        m_warnings.push_back({input, text});
    }

    /// True the first time it is asked after ClearFailures: the job asking then says that the
    /// settings could not be stored, and the run's other jobs say it no more.
    bool FirstToldOfUnstoredSettings() noexcept {
        const bool first = !m_unstoredSettingsTold;
        m_unstoredSettingsTold = true;
        return first;
    }

    /// The name a driver reports the conversion in progress under, as it notes its failure (the
    /// input as the client gave it to a single conversion, the listed analysis path in a multiple
    /// one), for as long as the scope lives: the job notes its warnings under the same name.
    class ReportedInput {
    public:
        ReportedInput(ConversionRun& run, std::string input)
            : m_run(run), m_previous(std::move(run.m_reportedInput)) {
            m_run.m_reportedInput = std::move(input);
        }
        ~ReportedInput() { m_run.m_reportedInput = std::move(m_previous); }
        ReportedInput(const ReportedInput&) = delete;
        ReportedInput& operator=(const ReportedInput&) = delete;

    private:
        ConversionRun& m_run;
        std::string m_previous;
    };

    /// The name of the open ReportedInput scope; empty outside one.
    const std::string& GetReportedInput() const noexcept { return m_reportedInput; }

    /// The output names of one multiple conversion: while a scope is alive, the run keeps the
    /// paths its conversions claim (ClaimOutputPath, main_export.h). Scopes nest; the names are
    /// forgotten when the outermost ends.
    class OutputNames {
    public:
        explicit OutputNames(ConversionRun& run) : m_run(run) { ++m_run.m_outputDepth; }
        ~OutputNames() {
            if (--m_run.m_outputDepth == 0) m_run.m_claimed.clear();
        }
        OutputNames(const OutputNames&) = delete;
        OutputNames& operator=(const OutputNames&) = delete;

    private:
        ConversionRun& m_run;
    };

    /// Whether a names scope is open.
    bool KeepsOutputNames() const noexcept { return m_outputDepth > 0; }
    /// Notes `path` as written in the open names scope; false when it was written already.
    /// Without an open scope every path is free and nothing is noted.
    bool TryClaim(const std::string& path) { return m_outputDepth == 0 || m_claimed.insert(path).second; }

private:
    ConversionFailure m_lastClassified;
    std::vector<ConversionFailure> m_failures;
    std::vector<ConversionWarning> m_warnings;
    std::string m_reportedInput;
    int m_outputDepth = 0;
    std::set<std::string> m_claimed;
    bool m_unstoredSettingsTold = false;
};

}  // namespace LMV
}  // namespace QORV
