/*
 * Presents an opened KVF analysis through the general read interfaces and registers the functions
 * that open and create such analyses. Create obtains a reader from an object factory and wraps it;
 * later calls go to that reader, and its answers are wrapped or reduced to result codes. The meta
 * information and the quick-information table are fetched when first needed and kept, and the
 * table then serves Refresh, the retention times and the spectrum list. Segments and spectra are
 * appended from the list's current length on, so the calls that want a full list clear it first.
 */
#include "backends/kvf/frontend/kvf_read_acq_data.h"

#include "backends/kvf/factory/kvf_object_factory.h"
#include "backends/kvf/frontend/kvf_read_analysis_info.h"
#include "backends/kvf/frontend/kvf_read_quick_info.h"
#include "backends/kvf/frontend/kvf_read_spectrum.h"
#include "backends/kvf/frontend/kvf_write_acq_data.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omradef/data_format_id.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace QORV {
namespace OMRA {

namespace KVF {

namespace {

using OmraRead::Delivered;
using OmraRead::kDelivered;
using OmraRead::kNoValue;

// Result codes of GetSpectra, which classify the analysis.
constexpr int32_t kNoSpectra = -1;
constexpr int32_t kSingleSpectrum = 1;
constexpr int32_t kSpectraWithoutTimes = 16;
constexpr int32_t kTimeSeries = 256;
// QueryCapability's answer when the reader lacks the capability.
constexpr int32_t kCapabilityMissing = 1;

constexpr double kMicrosecondsPerSecond = 1000000.0;
// A spectrum number that the quick-information table does not give.
constexpr int32_t kUnknownSpectrumNumber = -1;

}  // namespace

// ---- analysis ----

std::shared_ptr<const OmraRead::IAcquiredData> CKvfReadAcqData::Create(const std::string& path,
                                                                       int32_t kind) {
    return Translated([&] {
        std::shared_ptr<IKVFObjectFactory> factory = CreateKvfObjectFactory(kind);
        // The factory goes along with the raw reader because the reader has to be given back to
        // the factory that made it.
        std::shared_ptr<READ::IAnalysis> reader = MakeKvfShared(factory->CreateAnalysisReader(path), factory);
        // This test is what lets the other methods use m_analysis without checking it.
        if (!reader) {
            throw COMRAFactoryException(OmraError::NoOpenerForFormat, __FILE__, __LINE__,
                                        "CKvfReadAcqData::Create");
        }
        return std::shared_ptr<const OmraRead::IAcquiredData>(
            std::make_shared<const CKvfReadAcqData>(std::move(reader), path));
    });
}

// The reader must not be null: nothing is checked here, and the methods dereference it directly.
CKvfReadAcqData::CKvfReadAcqData(std::shared_ptr<READ::IAnalysis> analysis, std::string path)
    : m_path(std::move(path)), m_analysis(std::move(analysis)) {}

OmraRead::CGuid CKvfReadAcqData::GetSecondaryGuid() const {
    return Translated([&] {
        OmraRead::CGuid guid;
        m_analysis->GetSecondaryGuid(guid);
        return guid;
    });
}

int32_t CKvfReadAcqData::QueryCapability(int32_t capability) const {
    // The negative answer is 1, not the 0 that the other calls use for "nothing", so callers must
    // compare with 2 and not test for zero.
    return Translated(
        [&] { return m_analysis->QueryCapability(capability) ? kDelivered : kCapabilityMissing; });
}

int32_t CKvfReadAcqData::GetAnalysisGuid(OmraRead::CGuid& guid) const {
    return Translated([&] {
        m_analysis->GetAnalysisGuid(guid);
        // The caller's guid is overwritten in either case; a nil one is reported as 0.
        return Delivered(!guid.IsNil());
    });
}

bool CKvfReadAcqData::IsBeingAcquired() const {
    return Translated([&] { return m_analysis->IsBeingAcquired(); });
}

int32_t CKvfReadAcqData::Refresh() const {
    return Translated([&] {
        EnsureQuickInfo();
        // Without a table the call ends before the reader itself is refreshed, so 0 means that
        // nothing was updated.
        if (!m_quickInfo) return static_cast<int32_t>(kNoValue);
        m_analysis->Refresh();
        // The cached table is reloaded in place and not replaced, so holders of this collection
        // object keep a valid pointer.
        m_quickInfo->Load();
        return static_cast<int32_t>(kDelivered);
    });
}

std::shared_ptr<const OmraRead::IAcquiredDataMetaInfo> CKvfReadAcqData::GetMetaInfo() const {
    // The return type is spelled out because the lambda returns both nullptr and a shared pointer,
    // from which no common type could be deduced.
    return Translated([&]() -> std::shared_ptr<const OmraRead::IAcquiredDataMetaInfo> {
        EnsureMetaInfo();
        if (!m_metaInfo) return nullptr;
        return std::make_shared<const CKvfReadAcqDataMetaInfo>(m_metaInfo);
    });
}

std::shared_ptr<const OmraRead::IInstrumentInfo> CKvfReadAcqData::GetInstrumentInfo() const {
    return Translated([&]() -> std::shared_ptr<const OmraRead::IInstrumentInfo> {
        std::shared_ptr<const READ::IInstrumentInfo> info;
        m_analysis->GetInstrumentInfo(info);
        // The wrapper's constructor throws on a null object, so missing information has to be
        // answered with an empty pointer before it is reached.
        if (!info) return nullptr;
        return std::make_shared<const CKvfReadInstrumentInfo>(std::move(info));
    });
}

std::shared_ptr<const OmraRead::IAcquiredDataParameter> CKvfReadAcqData::GetParameters() const {
    return Translated([&]() -> std::shared_ptr<const OmraRead::IAcquiredDataParameter> {
        std::shared_ptr<const READ::IAnalysisCondition> condition;
        m_analysis->GetAnalysisCondition(condition);
        if (!condition) return nullptr;
        return std::make_shared<const CKvfReadAcquiredDataParameter>(std::move(condition));
    });
}

std::shared_ptr<const OmraRead::IQuickInfo> CKvfReadAcqData::GetQuickInfo() const {
    return Translated([&]() -> std::shared_ptr<const OmraRead::IQuickInfo> {
        EnsureQuickInfo();
        if (!m_quickInfo) return nullptr;
        // The front end receives the same collection object that Refresh loads into.
        return CKvfReadQuickInfo::Create(m_quickInfo);
    });
}

std::shared_ptr<const OmraRead::IExtensionObject> CKvfReadAcqData::GetExtensionObject() const {
    return Translated([&]() -> std::shared_ptr<const OmraRead::IExtensionObject> {
        // The KVF reader offers no extension object; its output stays empty.
        std::shared_ptr<void> object;
        m_analysis->GetExtensionObject(object);
        return nullptr;
    });
}

int32_t CKvfReadAcqData::GetSegments(std::vector<std::shared_ptr<const OmraRead::ISegment>>& segments) const {
    return Translated([&] {
        // Emptying the list makes FillSegments start at index 0 and keeps its "already long
        // enough" exit from being taken for a stale list.
        segments.clear();
        int32_t count = 0;
        m_analysis->GetNumberOfSegments(count);
        return FillSegments(segments, count);
    });
}

int32_t CKvfReadAcqData::GetSegmentsSinceRefresh(
    std::vector<std::shared_ptr<const OmraRead::ISegment>>& segments) const {
    // The whole list is delivered again, not just the newer part: whatever the caller passed in is
    // dropped.
    return GetSegments(segments);
}

int32_t CKvfReadAcqData::GetSpectra(
    std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra) const {
    return Translated([&] {
        // FillSpectra continues from the list's length, so a list left over from an earlier call
        // would otherwise be kept and only extended.
        spectra.clear();
        int32_t count = 0;
        m_analysis->GetNumberOfSpectra(count);
        return FillSpectra(spectra, count);
    });
}

int32_t CKvfReadAcqData::RefreshAndGetSpectra(
    std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra) const {
    return Translated([&] {
        // The count has to be refreshed first, since GetSpectra sizes its list by the number the
        // reader then reports.
        m_analysis->RefreshSpectrumCount();
        return GetSpectra(spectra);
    });
}

int32_t CKvfReadAcqData::GetSpectraSinceLast(
    std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra) const {
    // The list is deliberately not cleared, as its length tells where to go on: with 3 entries
    // held and 5 spectra reported, those at indexes 3 and 4 are appended. The classification that
    // FillSpectra returns is dropped, so its -1 for "nothing to add" also ends as 2.
    return Translated([&] {
        int32_t count = 0;
        m_analysis->GetNumberOfSpectra(count);
        (void)FillSpectra(spectra, count);
        return static_cast<int32_t>(kDelivered);
    });
}

int32_t CKvfReadAcqData::GetSpectrumIdIndexMap(std::map<double, int32_t>& idToIndex) const {
    return Translated([&] {
        idToIndex.clear();
        // The position in the time column is the spectrum index. Times 0.5, 1.0, 1.0 and 2.0 give
        // the entries 0.5 to 0, 1.0 to 1 and 2.0 to 3; index 2 cannot be reached through the map.
        const std::vector<double> times = RetentionTimes();
        for (size_t i = 0; i < times.size(); ++i)
            idToIndex.emplace(times[i], static_cast<int32_t>(i));  // a repeated time keeps its first index
        return Delivered(!idToIndex.empty());
    });
}

int32_t CKvfReadAcqData::GetGuidIndexMap(std::map<OmraRead::CGuid, int32_t>& guidToIndex) const {
    return Translated([&] {
        // The reader hands out no extension object, so there are no spectrum identifiers.
        std::shared_ptr<void> object;
        m_analysis->GetExtensionObject(object);
        guidToIndex.clear();
        return static_cast<int32_t>(kNoValue);
    });
}

OmraRead::AnalysisKind CKvfReadAcqData::GetAnalysisKind() const {
    READ::AnalysisKind stored;
    m_analysis->GetAnalysisKind(stored);
    OmraRead::AnalysisKind kind;
    kind.value0 = stored.reserved0;
    // The container's kind is what the read interface calls spectrumMultiplicity; the other three
    // values keep their positions.
    kind.spectrumMultiplicity = stored.kind;
    kind.value2 = stored.reserved2;
    kind.value3 = stored.reserved3;
    return kind;
}

void CKvfReadAcqData::EnsureMetaInfo() const {
    if (!m_metaInfo) m_analysis->GetAnalysisMetaInfo(m_metaInfo);
}

void CKvfReadAcqData::EnsureQuickInfo() const {
    // The pointer may still be empty afterwards, so each user tests it before use.
    if (!m_quickInfo) m_analysis->GetQuickInfoCollection(m_quickInfo);
}

// Appends the segments from the list's length up to count. The entries already present are taken
// to be those of the lower indexes; they are not compared with the reader's.
int32_t CKvfReadAcqData::FillSegments(std::vector<std::shared_ptr<const OmraRead::ISegment>>& segments,
                                      int32_t count) const {
    // This exit also covers a list that already holds count entries, so 0 can mean "nothing new"
    // as well as "no segments".
    if (count <= 0 || segments.size() >= static_cast<size_t>(count)) return kNoValue;
    segments.reserve(static_cast<size_t>(count));
    for (auto i = static_cast<uint32_t>(segments.size()); i < static_cast<uint32_t>(count); ++i) {
        int32_t number = 0;
        std::shared_ptr<const READ::ISegmentCondition> segment;
        m_analysis->GetSegment(number, segment, i);
        if (!segment) {
            // One unreadable segment makes the whole list unusable: the caller gets none.
            segments.clear();
            return kNoValue;
        }
        segments.push_back(std::make_shared<const CKvfReadSegment>(std::move(segment)));
    }
    return kDelivered;
}

// Gives the table's time column in seconds, or an empty vector when there is no table or it has no
// times. A stored 1500000 becomes 1.5.
std::vector<double> CKvfReadAcqData::RetentionTimes() const {
    EnsureQuickInfo();
    if (!m_quickInfo || !m_quickInfo->HasTimes()) return {};
    std::vector<uint64_t> microseconds;
    m_quickInfo->GetTimes(microseconds);
    std::vector<double> seconds;
    seconds.reserve(microseconds.size());
    for (uint64_t time : microseconds) seconds.push_back(static_cast<double>(time) / kMicrosecondsPerSecond);
    return seconds;
}

// Does the work behind the spectrum calls: appends a wrapper for each index from the list's length
// up to count and returns the code that classifies the analysis. The code depends on count and on
// the presence of times, not on how many entries were appended.
int32_t CKvfReadAcqData::FillSpectra(std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra,
                                     int32_t count) const {
    // A list that is already complete gives -1 too, so the code says "no spectra" only when the
    // caller started with an empty list.
    if (count <= 0 || spectra.size() >= static_cast<size_t>(count)) return kNoSpectra;
    const auto n = static_cast<size_t>(count);
    spectra.reserve(n);
    EnsureQuickInfo();
    const size_t rows = m_quickInfo ? m_quickInfo->GetEntryCount() : 0;

    std::vector<double> times = RetentionTimes();
    const bool fromTable = !times.empty();
    // The table must cover every spectrum or none is appended: 5 spectra but only 3 rows leave the
    // list as it was. Since n is at least 1 here, passing this test also proves that m_quickInfo
    // is set.
    if (rows >= n) {
        std::vector<int32_t> numbers;
        m_quickInfo->GetSpectrumNumbers(numbers);
        for (size_t i = spectra.size(); i < n; ++i) {
            // Columns shorter than the table count as "not given" for the rows they lack.
            const bool hasTime = fromTable && i < times.size();
            const bool withheld = hasTime && m_quickInfo->TimeWithheld(static_cast<uint32_t>(i));
            // Three cases arise: a time of 1.5 gives 1.5 with hasTime set, a withheld time gives
            // 0.0 with both flags set, and a missing time gives 0.0 with neither. The flags thus
            // tell a real 0.0 from a placeholder.
            const KvfTimeStamp timeStamp{hasTime && !withheld ? times[i] : 0.0, hasTime, withheld};
            const int32_t number = i < numbers.size() ? numbers[i] : kUnknownSpectrumNumber;
            // Each spectrum shares ownership of the reader and can therefore outlive this object.
            spectra.push_back(std::make_shared<const CKvfReadSpectrum>(m_analysis, static_cast<uint32_t>(i),
                                                                       timeStamp, number));
        }
    }
    // A table with fewer rows than spectra appends nothing but still classifies the analysis.
    if (count == 1) return kSingleSpectrum;
    // A single spectrum has returned above, so a time column does not turn it into a time series.
    return fromTable ? kTimeSeries : kSpectraWithoutTimes;
}

}  // namespace KVF

bool RegisterKvfOpeners() {
    try {
        (void)GetReadFactoryRegistry().RegisterAcquiredDataOpener(
            [](const std::string& path) {
                // The opener is bound to the in-process factory; another kind has to be requested
                // by calling Create directly.
                return KVF::CKvfReadAcqData::Create(path, KVF::kKvfFactoryInProcess);
            },
            DataFormatId::Kvf);
        (void)GetWriteFactoryRegistry().RegisterAcquiredDataCreator(
            [](const std::string& path, int32_t first, int32_t second) {
                return KVF::CKvfWriteAcqData::Create(path, first, second);
            },
            DataFormatId::Kvf);
        return true;
    } catch (...) {
        // Any exception becomes false. If the second registration throws, the opener registered
        // before it is not removed.
        return false;
    }
}

}  // namespace OMRA
}  // namespace QORV
