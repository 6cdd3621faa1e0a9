#pragma once
// The data-access log and the translation of exceptions caught in a back end.
//
// The log is one process-wide record (GetLogSingleton) with a fixed threshold of 256 and a
// handler. Texts reach the handler only at or above the threshold, so with the levels below
// only errors are logged. The installed handler passes each line to the diagnostic logger
// "qorv.omra" at DEBUG level: under the built-in logging configuration the lines are dropped, a
// configuration that enables that logger shows them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {

/// Log levels.
enum LogLevel : int32_t {
    kLogMessage = 1,
    kLogWarning = 16,
    kLogError = 256,
};

/// Name of the diagnostic logger the installed handler writes to.
inline constexpr const char* kDataAccessLoggerName = "qorv.omra";

class COMRALogHandler {
public:
    COMRALogHandler() = default;
    COMRALogHandler(const COMRALogHandler&) = delete;
    COMRALogHandler& operator=(const COMRALogHandler&) = delete;
    virtual ~COMRALogHandler();

    /// Receives a finished line. The base class drops it.
    virtual void Output(const std::string& text, int32_t level);

    /// Builds the line: the current local time as ISO text without milliseconds, the level's
    /// prefix (" OMRA message: ", " OMRA warning: ", " OMRA error: ", none for other levels)
    /// and the text; then hands it to Output.
    void Log(const std::string& text, int32_t level);

    /// The line Log builds for a given time text.
    static std::string ComposeLine(const std::string& timeText, const std::string& text, int32_t level);
};

/// The handler installed in the process: writes each line to the logger "qorv.omra" at DEBUG.
/// Failures of the logging library are dropped.
class CDiagnosticLogHandler : public COMRALogHandler {
public:
    void Output(const std::string& text, int32_t level) override;
};

/// The process-wide data-access log, built on first use.
class COMRALog {
public:
    COMRALog();
    int32_t GetThreshold() const noexcept { return m_threshold; }
    const std::shared_ptr<COMRALogHandler>& GetHandler() const noexcept { return m_handler; }

private:
    const int32_t m_threshold;
    const std::shared_ptr<COMRALogHandler> m_handler;
};

const COMRALog& GetLogSingleton();

/// Hands text and level to the handler when the level reaches the threshold. Never throws.
void LogMessage(const std::string& text, int32_t level);

/// Logs the exception's what() text as LogMessage does; then, when `level` is exactly 256,
/// raises the exception as its own type. At lower levels it returns.
void LogException(const COMRABaseException& exception, int32_t level);

/// To be called from a catch-all handler; never returns. A data-access exception is logged at
/// level 256 and raised again as its own type; a standard exception has its text logged at
/// level 256 and is rethrown unchanged; anything else passes unchanged.
[[noreturn]] void TranslateCurrentException();

/// The spectra a reader leaves out of an analysis (a Voxen spectrum folder that lacks a file),
/// collected for the conversion that must tell its user: the data-access log's threshold drops
/// warnings. While a collector lives it is its thread's; one made while another lives takes
/// over until it ends.
class CSkippedSpectraCollector {
public:
    /// A left-out spectrum whose place in the analysis's list of spectra is not told.
    static constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

    /// One spectrum left out: where it is (its folder), why, and its place among the analysis's
    /// spectra (counting those left out), so that the spectra after it keep their own.
    struct Skipped {
        std::string location;
        std::string reason;
        std::size_t place = kNoPlace;
    };

    CSkippedSpectraCollector() noexcept;
    ~CSkippedSpectraCollector();
    CSkippedSpectraCollector(const CSkippedSpectraCollector&) = delete;
    CSkippedSpectraCollector& operator=(const CSkippedSpectraCollector&) = delete;

    /// The spectra reported since the last Take, each location once, in the order first
    /// reported; forgets them.
    std::vector<Skipped> Take();

private:
    friend void ReportSkippedSpectrum(const std::string& location, const std::string& reason,
                                      std::size_t place) noexcept;

    CSkippedSpectraCollector* m_previous;
    std::vector<Skipped> m_skipped;
};

/// Hands a left-out spectrum to this thread's collector, if one lives; a location reported
/// before is not added again (a reader lists its spectra more than once). Never throws.
void ReportSkippedSpectrum(const std::string& location, const std::string& reason,
                           std::size_t place = CSkippedSpectraCollector::kNoPlace) noexcept;

/// The two kinds of data a spectrum may hold.
enum class SpectrumDataKind { Line, Profile };

/// Damage a reader goes on past (a block whose checksum does not match, an index entry it cannot
/// read and skips): the data-access log's threshold drops warnings, so a conversion that must
/// tell its user installs a sink, and each report reaches its receiver at once, as one finished
/// sentence. While a sink lives it is its thread's; one made while another lives takes over until
/// it ends. Sinks end in the reverse order of their making.
class CDamageReportSink {
public:
    using Receiver = std::function<void(const std::string& text)>;

    explicit CDamageReportSink(Receiver receiver) noexcept;
    ~CDamageReportSink();
    CDamageReportSink(const CDamageReportSink&) = delete;
    CDamageReportSink& operator=(const CDamageReportSink&) = delete;

    /// How many spectra the analysis lists that its reader could not deliver at all, as reported
    /// through ReportSpectraLost while this sink lived.
    std::size_t SpectraLost() const noexcept { return m_spectraLost; }
    /// Of those, how many held no data of `kind`, as the analysis's lists tell
    /// (ReportLostSpectraWithout).
    std::size_t LostWithout(SpectrumDataKind kind) const noexcept {
        return std::min(m_lostWithout[Slot(kind)], m_spectraLost);
    }
    /// Whether the spectrum at `place` of the analysis's list is one of those lost whole, as
    /// ReportLostSpectraPlaces told.
    bool LostWholeAt(std::size_t place) const noexcept {
        return std::any_of(m_lostPlaces.begin(), m_lostPlaces.end(), [place](const auto& range) {
            return place >= range.first && place - range.first < range.second;
        });
    }
    /// Whether ReportSpectraCountUnknown was called while this sink lived: how many spectra the
    /// analysis holds cannot be known.
    bool SpectraCountUnknown() const noexcept { return m_spectraCountUnknown; }
    /// The same for a conversion that exports data of `kind`: also when ReportSpectraCountUnknown
    /// named that kind.
    bool SpectraCountUnknown(SpectrumDataKind kind) const noexcept {
        return m_spectraCountUnknown || m_kindCountUnknown[Slot(kind)];
    }
    /// How often ReportSpectrumDataLost reported data of `kind` lost while this sink lived.
    std::size_t DataLost(SpectrumDataKind kind) const noexcept { return m_dataLost[Slot(kind)]; }
    /// Where the file is damaged, as the first of those reports of `kind` said; empty before one.
    const std::string& DataLossDamage(SpectrumDataKind kind) const noexcept {
        return m_dataLossDamage[Slot(kind)];
    }

private:
    friend void ReportDamage(const std::string& text) noexcept;
    friend void ReportSpectraLost(std::size_t count) noexcept;
    friend void ReportLostSpectraPlaces(std::size_t first, std::size_t count) noexcept;
    friend void ReportLostSpectraWithout(SpectrumDataKind kind, std::size_t count) noexcept;
    friend void ReportSpectraCountUnknown() noexcept;
    friend void ReportSpectraCountUnknown(SpectrumDataKind kind) noexcept;
    friend void ReportSpectrumDataLost(SpectrumDataKind kind, const std::string& damage) noexcept;

    static std::size_t Slot(SpectrumDataKind kind) noexcept { return kind == SpectrumDataKind::Line ? 0 : 1; }

    CDamageReportSink* m_previous;
    Receiver m_receiver;
    std::size_t m_spectraLost = 0;
    /// Ranges {first place, count} of spectra lost whole.
    std::vector<std::pair<std::size_t, std::size_t>> m_lostPlaces;
    std::size_t m_lostWithout[2] = {0, 0};
    bool m_spectraCountUnknown = false;
    bool m_kindCountUnknown[2] = {false, false};
    std::size_t m_dataLost[2] = {0, 0};
    std::string m_dataLossDamage[2];
};

/// Hands `text` to this thread's damage sink, if one lives. Never throws: a receiver's failure
/// leaves the report untold, as the data-access log would.
void ReportDamage(const std::string& text) noexcept;

/// Adds `count` spectra that the analysis lists but its reader cannot deliver (an index entry
/// lost to damage, a session cut off) to this thread's damage sink, if one lives, so that the
/// conversion can say how many of how many it wrote. A reader reports each lost spectrum once,
/// beside the ReportDamage that says why; spectra it delivers and a writer then leaves out are
/// not reported here. Never throws.
void ReportSpectraLost(std::size_t count) noexcept;

/// Of the spectra reported through ReportSpectraLost, `count` that stand at the places [first,
/// first + count) of the analysis's list (0-based, counting every spectrum it lists). A reader that
/// tells it delivers the spectra before them, and its quick information may still give them their
/// precursor lists: they keep their places in their MS(n) histories, though no writer writes them.
/// Never throws.
void ReportLostSpectraPlaces(std::size_t first, std::size_t count) noexcept;

/// Of the spectra reported through ReportSpectraLost, `count` that held no data of `kind` as the
/// analysis's lists tell (the kinds of data its quick information gives them): a conversion that
/// exports that kind was not to write them and leaves them out of the total it states. Never
/// throws.
void ReportLostSpectraWithout(SpectrumDataKind kind, std::size_t count) noexcept;

/// Tells this thread's damage sink, if one lives, that the analysis held spectra its reader can
/// neither list nor count (the summaries that would list them lay where the file cannot be read),
/// so that the conversion says how many it wrote and claims no total. Told beside the
/// ReportDamage that says why. Never throws.
void ReportSpectraCountUnknown() noexcept;

/// Tells this thread's damage sink, if one lives, that which spectra held data of `kind` cannot
/// be known: spectra the reader delivers without data of that kind may have held some where the
/// file cannot be read, and nothing in what can be read says whether they did. A conversion that
/// exports that kind says how many it wrote and claims no total; one that exports the other kind
/// is not concerned. Never throws.
void ReportSpectraCountUnknown(SpectrumDataKind kind) noexcept;

/// Data of one kind of a spectrum the reader lists and delivers, lost to damage (its block lies
/// where the file cannot be read, or no block names it): reported while that spectrum's data are
/// read, after the ReportDamage that says so. `damage` names the file and where it is damaged
/// ("analysis.klo: cut short: the file ends at 0x7f4 in session 2 at 0x5d6"). A conversion that
/// exports this kind counts the spectrum lost and writes it in no output; one that exports the
/// other kind writes it. Never throws.
void ReportSpectrumDataLost(SpectrumDataKind kind, const std::string& damage) noexcept;

/// Runs `body` and returns its result; any exception leaves through TranslateCurrentException.
template <class Body>
auto Translated(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        TranslateCurrentException();
    }
}

}  // namespace OMRA
}  // namespace QORV
