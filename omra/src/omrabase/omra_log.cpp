/*
 * Writes timestamped lines to a diagnostic logger, rethrows caught exceptions after logging them,
 * and carries a reader's reports of skipped or damaged spectra to a listener on the same thread.
 * The log is one process-wide object, whereas the collector and the sink are found through
 * thread-local pointers, so a report made on another thread does not reach them. Constructing a
 * collector or sink makes it the current one and destroying it brings back its predecessor. The
 * Report functions do nothing while their pointer is null.
 */
#include "omra/src/omrabase/omra_log.h"

#include <exception>
#include <utility>

#include "foundation/gvl/src/generic/date_time.h"
#include "foundation/logger/src/lib/logger.h"

namespace QORV {
namespace OMRA {

namespace {

constexpr int32_t kThreshold = 256;

// Both pointers name the innermost living object of this thread and own nothing.
thread_local CSkippedSpectraCollector* t_skippedSpectra = nullptr;
thread_local CDamageReportSink* t_damageSink = nullptr;

const char* PrefixOf(int32_t level) noexcept {
    switch (level) {
        case kLogMessage:
            return " OMRA message: ";
        case kLogWarning:
            return " OMRA warning: ";
        case kLogError:
            return " OMRA error: ";
        default:
            return "";
    }
}

}  // namespace

COMRALogHandler::~COMRALogHandler() = default;

void COMRALogHandler::Output(const std::string&, int32_t) {}

std::string COMRALogHandler::ComposeLine(const std::string& timeText, const std::string& text,
                                         int32_t level) {
    // Prefixes match exact levels, not ranges: level 16 gives "<time> OMRA warning: <text>", while
    // level 17 joins time and text with nothing between them.
    return timeText + PrefixOf(level) + text;
}

void COMRALogHandler::Log(const std::string& text, int32_t level) {
    const std::string timeText = GVL::GENERIC::CDateTimeTZI::GetCurrentLocalTime().ToISOString(false);
    Output(ComposeLine(timeText, text, level), level);
}

void CDiagnosticLogHandler::Output(const std::string& text, int32_t) {
    try {
        const qorv::logging::Logger logger = qorv::logging::Logger::getLogger(kDataAccessLoggerName);
        if (logger.isEnabled(qorv::logging::Level::DEBUG)) {
            logger.log(qorv::logging::Level::DEBUG, text);
        }
    } catch (...) {
        // The data-access log must not replace the failure it reports.
    }
}

COMRALog::COMRALog() : m_threshold(kThreshold), m_handler(std::make_shared<CDiagnosticLogHandler>()) {}

const COMRALog& GetLogSingleton() {
    // Built once even when threads race to the first call. If construction throws, LogMessage
    // swallows the exception and the next call tries again.
    static const COMRALog log;
    return log;
}

CSkippedSpectraCollector::CSkippedSpectraCollector() noexcept : m_previous(t_skippedSpectra) {
    t_skippedSpectra = this;
}

// The predecessor is restored unconditionally, so nested collectors must end in reverse order, on
// the thread that made them, or the pointer would name a dead object.
CSkippedSpectraCollector::~CSkippedSpectraCollector() { t_skippedSpectra = m_previous; }

std::vector<CSkippedSpectraCollector::Skipped> CSkippedSpectraCollector::Take() {
    std::vector<Skipped> taken;
    // The swap leaves the member empty, so a location already taken can be reported and collected
    // again.
    taken.swap(m_skipped);
    return taken;
}

void ReportSkippedSpectrum(const std::string& location, const std::string& reason,
                           std::size_t place) noexcept {
    CSkippedSpectraCollector* collector = t_skippedSpectra;
    if (!collector) return;
    try {
        // The first report of a location wins: a later one with another reason or place changes
        // nothing.
        for (const CSkippedSpectraCollector::Skipped& skipped : collector->m_skipped) {
            if (skipped.location == location) return;
        }
        collector->m_skipped.push_back({location, reason, place});
    } catch (...) {
        // Out of memory: the spectrum goes untold, as the data-access log would leave it.
    }
}

CDamageReportSink::CDamageReportSink(Receiver receiver) noexcept
    : m_previous(t_damageSink), m_receiver(std::move(receiver)) {
    t_damageSink = this;
}

CDamageReportSink::~CDamageReportSink() { t_damageSink = m_previous; }

void ReportDamage(const std::string& text) noexcept {
    CDamageReportSink* sink = t_damageSink;
    // A sink with an empty receiver drops the text here, yet the counting functions below still
    // record into it.
    if (!sink || !sink->m_receiver) return;
    try {
        sink->m_receiver(text);
    } catch (...) {
        // A receiver that cannot take the report (out of memory, a log that throws) leaves it
        // untold; the read goes on.
    }
}

void ReportSpectraLost(std::size_t count) noexcept {
    if (CDamageReportSink* sink = t_damageSink) sink->m_spectraLost += count;
}

void ReportLostSpectraPlaces(std::size_t first, std::size_t count) noexcept {
    CDamageReportSink* sink = t_damageSink;
    if (!sink || count == 0) return;
    try {
        // Ranges are stored as told, unmerged: first 5 and count 3 make LostWholeAt true for 5, 6
        // and 7. The lost total is not touched, so ReportSpectraLost has to be called as well.
        sink->m_lostPlaces.emplace_back(first, count);
    } catch (...) {
        // Out of memory: the spectra stay counted, without their places.
    }
}

void ReportLostSpectraWithout(SpectrumDataKind kind, std::size_t count) noexcept {
    if (CDamageReportSink* sink = t_damageSink) sink->m_lostWithout[CDamageReportSink::Slot(kind)] += count;
}

void ReportSpectraCountUnknown() noexcept {
    if (CDamageReportSink* sink = t_damageSink) sink->m_spectraCountUnknown = true;
}

void ReportSpectraCountUnknown(SpectrumDataKind kind) noexcept {
    if (CDamageReportSink* sink = t_damageSink)
        sink->m_kindCountUnknown[CDamageReportSink::Slot(kind)] = true;
}

void ReportSpectrumDataLost(SpectrumDataKind kind, const std::string& damage) noexcept {
    CDamageReportSink* sink = t_damageSink;
    if (!sink) return;
    const std::size_t slot = CDamageReportSink::Slot(kind);
    ++sink->m_dataLost[slot];
    try {
        // An empty damage text leaves the slot open, so the next report of this kind may fill it.
        if (sink->m_dataLossDamage[slot].empty()) sink->m_dataLossDamage[slot] = damage;
    } catch (...) {
        // Out of memory: the loss is counted all the same, without its place.
    }
}

void LogMessage(const std::string& text, int32_t level) {
    try {
        const COMRALog& log = GetLogSingleton();
        if (level >= log.GetThreshold() && log.GetHandler()) {
            log.GetHandler()->Log(text, level);
        }
    } catch (...) {
        // Logging is best effort: an exception here would hide what the caller reports.
    }
}

void LogException(const COMRABaseException& exception, int32_t level) {
    const char* text = exception.what();
    LogMessage(text != nullptr ? std::string(text) : std::string(), level);
    if (level == kLogError) {
        exception.Raise();
    }
}

void TranslateCurrentException() {
    try {
        // Rethrows the exception in flight to sort it by type, so one must be active, otherwise
        // the program terminates. A type that neither handler matches leaves unlogged.
        throw;
    } catch (const COMRABaseException& e) {
        LogException(e, kLogError);
        throw;  // not reached: LogException raises at level 256
    } catch (const std::exception& e) {
        const char* text = e.what();
        LogMessage(text != nullptr ? std::string(text) : std::string(), kLogError);
        throw;
    }
}

}  // namespace OMRA
}  // namespace QORV
