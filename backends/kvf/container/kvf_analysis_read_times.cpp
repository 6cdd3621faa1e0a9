// CAnalysisReadImpl: the times of the spectra. The meta information's time-stamp base held
// against the copy in analysis.kvf's quick-information list, and the quick-information times
// beyond reason (beyond a day, or out of the order of the spectra), whose conditions are read to
// hold the two copies of the time against each other.
#include "backends/kvf/container/kvf_analysis_read.h"
#include "backends/kvf/container/kvf_analysis_read_helpers.h"
#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/plausible_values.h"

namespace QORV {
namespace OMRA {
namespace KVF {

bool CAnalysisReadImpl::HoldBaseAgainstList(CQuickInfoCollectionImpl& table) {
    using qorv::sys::formatInteger;
    if (!m_metaInfo) return false;
    KvfQuickInfoListHead head{};
    try {
        m_records.ReadAt(m_directory.quickInfoOffset, &head, sizeof head);
    } catch (const COMRABaseException&) {
        return false;  // the list is not read here: nothing to hold the base against
    }
    if (head.identifier != MakeKvfIdentifier(RT_QUICK_INFO_HEADER)) return false;
    const auto listBase = static_cast<int32_t>(head.timeStampBase);
    if (listBase == m_timeStampBase) return true;
    // The table's times are taken with the meta information's base; the list of analysis.kvf
    // keeps a copy. The meta information's is kept unless it gives a time beyond a day and the
    // list's does not.
    uint64_t own = 0;
    const bool other = table.OnlyOtherBaseWithinADay(m_timeStampBase, listBase, own);
    std::string text = AnalysisFileName() + ": the time-stamp base " + formatInteger(m_timeStampBase) +
                       " of the analysis meta information contradicts the quick-information list's " +
                       formatInteger(head.timeStampBase) + "; ";
    if (other && m_timeStampBase == 0) {
        text += "a base of 0 gives no time: the times of analysis.kvf_xtr are taken with the list's";
        table.RetakeTimesAt(listBase);
    } else if (other) {
        text += "by the meta information's the latest spectrum of analysis.kvf_xtr would be taken at " +
                Seconds(own) + ", beyond a day; its times are taken with the list's";
        table.RetakeTimesAt(listBase);
    } else {
        text += "the times of analysis.kvf_xtr are taken with the meta information's";
    }
    ReportDamage(text);
    return true;
}

void CAnalysisReadImpl::FindTimesInDoubt() {
    auto* quickInfo = dynamic_cast<CQuickInfoCollectionImpl*>(m_quickInfo.get());
    if (quickInfo == nullptr || !m_metaInfo || !quickInfo->HasTimes()) return;
    std::vector<uint64_t> times;
    quickInfo->GetTimes(times);
    const std::size_t rows = std::min(times.size(), m_spectra.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const bool beyond = times[i] > kDayInMicroseconds || (i > 0 && times[i] < times[i - 1]) ||
                            (i + 1 < rows && times[i] > times[i + 1]);
        if (beyond) m_timeInDoubt.insert(static_cast<uint32_t>(i));
    }
}

void CAnalysisReadImpl::MendTimes() {
    for (uint32_t i : m_timeInDoubt) {
        if (m_spectra[i].condition == 0 || (i < m_copiesChecked.size() && m_copiesChecked[i])) continue;
        ReadConditionAhead(i);
    }
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
