#include "app/engine/conversion_context.h"

#include <memory>
#include <utility>

namespace QORV {
namespace LMV {

namespace {

/// The log of a conversion that was given none.
class CTrivialLog : public ILogMessage {
public:
    void Log(const std::string&, int32_t) override {}
};

ILogMessagePtr OrTrivial(ILogMessagePtr log) {
    if (log) return log;
    return std::make_shared<CTrivialLog>();
}

}  // namespace

ConversionContext::ConversionContext(ILogMessagePtr log, bool precision64, ConversionRun* run)
    : m_log(OrTrivial(std::move(log))), m_output(m_log), m_precision64(precision64), m_run(run) {}

}  // namespace LMV
}  // namespace QORV
