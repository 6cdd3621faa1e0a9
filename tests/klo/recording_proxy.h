#pragma once
// A function proxy for the container tests: it keeps every text the library reports, so a test
// can assert that a report happened without copying its whole text. Installed for one scope.

#include <string>
#include <vector>

#include "backends/klo/tarnex/function_proxy.h"

namespace lumivane {
namespace test {

class RecordingProxy : public Tarnex::CNullFunctionProxy {
public:
    explicit RecordingProxy(bool reportExceptions = false) : m_reportExceptions(reportExceptions) {
        m_previous = &Tarnex::GetFunctionProxy();
        Tarnex::SetFunctionProxy(this);
    }
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;
    ~RecordingProxy() override { Tarnex::SetFunctionProxy(m_previous); }

    void ReportError(const std::string& text) override { errors.push_back(text); }
    void ReportNotice(const std::string& text) override { notices.push_back(text); }
    bool ShouldReportExceptions() override { return m_reportExceptions; }

    /// True when some error text contains `part`.
    bool ReportedError(const std::string& part) const {
        for (const std::string& text : errors) {
            if (text.find(part) != std::string::npos) return true;
        }
        return false;
    }

    std::vector<std::string> errors;
    std::vector<std::string> notices;

private:
    bool m_reportExceptions;
    Tarnex::CFunctionProxyIF* m_previous = nullptr;
};

}  // namespace test
}  // namespace lumivane
