// CAnalysisReadImpl: the spectrum conditions. A condition read at its offset, by its sub-records
// where its head contradicts them, its words weighed against their copies (its place, its quick
// information, its data records), and its time stamp, condition value, polarity, precursor m/z
// values and calibration held against their copies in the quick information.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_analysis_read.h"
#include "backends/kvf/container/kvf_analysis_read_helpers.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_calibration_block.h"
#include "backends/kvf/container/kvf_definition_mismatch.h"
#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/plausible_values.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

bool KnownPolarity(int32_t code) { return code == 0 || code == 1 || code == 255; }

}  // namespace

void CAnalysisReadImpl::MendConditionValues() {
    auto* quickInfo = dynamic_cast<CQuickInfoCollectionImpl*>(m_quickInfo.get());
    if (quickInfo == nullptr || !m_metaInfo) return;
    std::vector<float> values;
    quickInfo->GetConditionValues(values);
    const std::size_t rows = std::min(values.size(), m_spectra.size());
    for (std::size_t i = 0; i < rows; ++i) {
        // A spectrum whose value leaves it out is not read otherwise: its condition is held
        // against its quick information here (ReadSpectrumCondition).
        if (!(values[i] > 0.0f) || m_spectra[i].condition == 0) continue;
        ReadConditionAhead(static_cast<uint32_t>(i));
    }
}

READ::SpectrumConditionPtr CAnalysisReadImpl::ReadConditionAhead(uint32_t index) {
    READ::SpectrumConditionPtr condition;
    int32_t spectrumNumber = 0;
    int32_t segmentNumber = 0;
    try {
        ReadSpectrumCondition(condition, spectrumNumber, segmentNumber, index,
                              "CAnalysisReadImpl::GetSpectrumCondition");
    } catch (const COMRABaseException&) {
        // The condition's own failure is met where the spectrum is read; what it read before the
        // failure stays as ReadSpectrumCondition left it.
    }
    return condition;
}

void CAnalysisReadImpl::CheckCopies(CSpectrumConditionImpl& condition, uint32_t index) {
    using qorv::sys::formatInteger;
    using qorv::sys::formatShortest;
    auto* quickInfo = dynamic_cast<CQuickInfoCollectionImpl*>(m_quickInfo.get());
    // Quick information made from the conditions is no copy of theirs.
    if (quickInfo == nullptr || m_quickInfoFromConditions || index >= quickInfo->GetEntryCount()) return;
    // Every column holds a value per entry or none.
    if (m_copiesChecked.size() <= index)
        m_copiesChecked.resize(std::max<std::size_t>(m_spectra.size(), index + 1));
    if (m_copiesChecked[index]) return;
    m_copiesChecked[index] = true;
    // The texts are built only for a contradiction: this runs for every spectrum read.
    const auto head = [&](const std::string& what, const std::string& copy) {
        return (m_quickInfoFromTable ? std::string("analysis.kvf_xtr") : AnalysisFileName()) + ": the " +
               what + " " + copy + " of spectrum " + formatInteger(std::size_t{index} + 1) +
               " in its quick information contradicts its spectrum condition's ";
    };
    // The time stamp: the quick information's gives the spectrum's time.
    const int64_t ticks = quickInfo->GetTicks(index);
    const auto ownTicks = static_cast<int64_t>(condition.GetTimeStamp());
    if (ticks != ownTicks) {
        std::string text =
            head("time stamp", formatInteger(ticks) + " ticks") + formatInteger(ownTicks) + " ticks; ";
        const std::size_t rows = quickInfo->GetEntryCount();
        // A product that wraps is no time within a day, however small what is left of it.
        uint64_t own = 0;
        const bool ownWraps =
            ownTicks < 0 ||
            __builtin_mul_overflow(
                static_cast<uint64_t>(ownTicks),
                static_cast<uint64_t>(static_cast<int64_t>(quickInfo->GetTimeResolution())), &own);
        const uint64_t time = quickInfo->GetTime(index);
        const bool ownInOrder = !ownWraps && own <= kDayInMicroseconds &&
                                (index == 0 || own >= quickInfo->GetTime(index - 1)) &&
                                (index + 1 >= rows || own <= quickInfo->GetTime(index + 1));
        const std::string beyond =
            time > kDayInMicroseconds ? " lies beyond a day" : " lies out of the order of the spectra";
        if (m_timeInDoubt.count(index) != 0 && ownInOrder) {
            text += "its time " + Seconds(time) + beyond + ", the condition's " + Seconds(own) + " is taken";
            quickInfo->SetTicks(index, ownTicks);
        } else if (m_timeInDoubt.count(index) != 0) {
            // Neither copy gives a time within reason: the time is withheld, not written as either.
            text += "its time " + Seconds(time) + beyond + ", and the condition's " +
                    (ownWraps                   ? std::string("wraps past 64 bits")
                     : own > kDayInMicroseconds ? Seconds(own) + " lies beyond a day"
                                                : Seconds(own) + " lies out of the order of the spectra") +
                    ": the retention time of spectrum " + formatInteger(std::size_t{index} + 1) +
                    " is withheld";
            quickInfo->WithholdTime(index);
        } else {
            text += "the quick information's is kept";
        }
        ReportDamage(text);
    }

    // The condition value: a value above 0 leaves the spectrum out.
    const float copy = quickInfo->GetConditionValue(index);
    const float own = condition.GetConditionValue();
    if (!(copy == own) && !(std::isnan(copy) && std::isnan(own))) {
        std::string text = head("condition value", formatShortest(static_cast<double>(copy))) +
                           formatShortest(static_cast<double>(own)) + "; ";
        if ((copy > 0.0f) != (own > 0.0f)) {
            // Which copy is damaged cannot be told, and one would leave the spectrum out: it is
            // neither left out unsaid nor written; it keeps its place and is counted.
            text += "by the one it is written, by the other left out: it is not written";
            m_withheld.insert(index);
            if (copy > 0.0f) quickInfo->SetConditionValue(index, own);
        } else {
            text += "the quick information's is kept";
        }
        ReportDamage(text);
    }

    // The polarity: the condition's is the spectrum's.
    const int32_t copyPolarity = quickInfo->GetPolarity(index);
    const int32_t ownPolarity = condition.GetPolarity();
    if (copyPolarity != ownPolarity) {
        std::string text =
            head("polarity code", formatInteger(copyPolarity)) + formatInteger(ownPolarity) + "; ";
        if (!KnownPolarity(ownPolarity) && KnownPolarity(copyPolarity)) {
            text += "the condition's names no polarity, the quick information's is taken";
            m_conditionMends[index].polarity = static_cast<uint8_t>(copyPolarity);
            condition.SetPolarity(static_cast<uint8_t>(copyPolarity));
        } else {
            text += "the condition's is kept";
        }
        ReportDamage(text);
    }
    CheckPrecursorCopies(condition, index, *quickInfo);
    CheckCalibrationCopy(condition, index, *quickInfo);
}

namespace {

// A value an m/z can be: finite and above 0 as the writers print it (8 decimals).
bool PlausibleMz(double mz) { return std::isfinite(mz) && mz >= kLeastMz; }

// The m/z a stored calibration gives the first point; NaN where the bytes hold no calibration.
double FirstMz(const std::vector<uint8_t>& blob) {
    qorv::calibration::ICalibrationTransformatorPtr transformator;
    try {
        transformator = DeserializeCalibrationBlob(blob);
    } catch (const std::exception&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return transformator ? transformator->DIndexToMass(0.0) : std::numeric_limits<double>::quiet_NaN();
}

std::string Mz(float mz) { return qorv::sys::formatShortest(static_cast<double>(mz)); }

std::string MzList(const std::vector<float>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) text += (i == 0 ? "" : ", ") + Mz(values[i]);
    return text;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Of one precursor m/z that the two copies give differently, what is kept in `own` (NaN:
// withheld), said in `text`; true where both are m/z values, so that neither is confirmed.
bool SettleDifferingPrecursor(float copy, float& own, std::string& text) {
    if (!PlausibleMz(double{own}) && PlausibleMz(double{copy})) {
        text += "the condition's is no m/z, the quick information's is taken";
        own = copy;
        return false;
    }
    if (PlausibleMz(double{own})) {
        // The copy is no m/z, or both are and nothing tells which is whole: the condition's
        // is written, as it is read everywhere else.
        const bool disputed = PlausibleMz(double{copy});
        text += disputed ? "neither is confirmed, the condition's is kept" : "the condition's is kept";
        return disputed;
    }
    // Neither is an m/z: nothing settles it, and it is not written.
    text += "neither is an m/z, and it is withheld";
    own = std::numeric_limits<float>::quiet_NaN();
    return false;
}

}  // namespace

void CAnalysisReadImpl::CheckPrecursorCopies(CSpectrumConditionImpl& condition, uint32_t index,
                                             CQuickInfoCollectionImpl& quickInfo) {
    using qorv::sys::formatInteger;
    if (!m_quickInfoHasPrecursors) m_quickInfoHasPrecursors = quickInfo.HasPrecursorLists();
    if (!*m_quickInfoHasPrecursors)
        return WithholdUnsettledPrecursors(condition, index,
                                           " in its spectrum condition, of which its quick information keeps "
                                           "no copy,");
    std::vector<float> own;
    condition.GetPrecursorValues(own);
    const std::vector<float> copy = quickInfo.GetPrecursorList(index);
    const std::string file = m_quickInfoFromTable ? std::string("analysis.kvf_xtr") : AnalysisFileName();
    const std::string spectrum = " of spectrum " + formatInteger(std::size_t{index} + 1);
    if (copy.size() != own.size()) {
        // Which list is whole cannot be told from the two alone: the condition's gives the
        // spectrum's MS level, as it is read everywhere else, and the copy is handed on as the
        // one it contradicts.
        ReportDamage(file + ": the precursor list " + (copy.empty() ? "(none)" : MzList(copy)) + spectrum +
                     " in its quick information contradicts its spectrum condition's " +
                     (own.empty() ? "(none)" : MzList(own)) +
                     "; neither is confirmed, the condition's is kept");
        quickInfo.DisputePrecursorList(index, own, copy);
        return;
    }
    bool mended = false;
    std::vector<std::size_t> disputedAt;
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (SameBits(copy[i], own[i])) {
            if (!PlausibleMz(double{own[i]}) && !std::isnan(own[i])) {
                ReportDamage(file + ": the precursor m/z " + Mz(own[i]) + spectrum +
                             ", in its spectrum condition and its quick information alike, is no m/z; it is "
                             "withheld");
                own[i] = std::numeric_limits<float>::quiet_NaN();
                mended = true;
            }
            continue;
        }
        std::string text = file + ": the precursor m/z " + Mz(copy[i]) + spectrum +
                           " in its quick information contradicts its spectrum condition's " + Mz(own[i]) +
                           "; ";
        const float read = own[i];
        if (SettleDifferingPrecursor(copy[i], own[i], text)) disputedAt.push_back(i);
        mended = mended || !SameBits(read, own[i]);
        ReportDamage(text);
    }
    if (mended) {
        m_conditionMends[index].precursors = own;
        condition.SetPrecursorValues(own);
    }
    HandOnPrecursorCopy(quickInfo, index, own, copy, disputedAt);
}

void CAnalysisReadImpl::HandOnPrecursorCopy(CQuickInfoCollectionImpl& quickInfo, uint32_t index,
                                            const std::vector<float>& kept, const std::vector<float>& copy,
                                            const std::vector<std::size_t>& disputedAt) {
    // Where both copies give an m/z and they differ, neither is confirmed: the list kept is
    // delivered, and the copy's values at those places are handed on beside it.
    if (!disputedAt.empty()) {
        std::vector<float> disputed = kept;
        for (const std::size_t i : disputedAt) disputed[i] = copy[i];
        quickInfo.DisputePrecursorList(index, kept, std::move(disputed));
        return;
    }
    // Where a value of the copy is not the one kept, the copy gives the spectrum's place in its
    // MS(n) history no more: the list kept does.
    if (!std::equal(copy.begin(), copy.end(), kept.begin(), SameBits))
        quickInfo.SetPrecursorList(index, kept);
}

void CAnalysisReadImpl::WithholdUnsettledPrecursors(CSpectrumConditionImpl& condition, uint32_t index,
                                                    const std::string& copies) {
    std::vector<float> own;
    condition.GetPrecursorValues(own);
    const std::string file = m_quickInfoFromTable ? std::string("analysis.kvf_xtr") : AnalysisFileName();
    // A value no m/z can be that no other copy settles is withheld, never written.
    bool withheld = false;
    for (float& mz : own) {
        if (PlausibleMz(double{mz}) || std::isnan(mz)) continue;
        ReportDamage(file + ": the precursor m/z " + Mz(mz) + " of spectrum " +
                     qorv::sys::formatInteger(std::size_t{index} + 1) + copies +
                     " is no m/z; it is withheld");
        mz = std::numeric_limits<float>::quiet_NaN();
        withheld = true;
    }
    if (!withheld) return;
    m_conditionMends[index].precursors = own;
    condition.SetPrecursorValues(own);
}

void CAnalysisReadImpl::CheckCalibrationCopy(CSpectrumConditionImpl& condition, uint32_t index,
                                             const CQuickInfoCollectionImpl& quickInfo) {
    // The entry's blob holds the bytes of the spectrum's stored calibration behind its 4-byte head
    // (a writer may leave room behind them); where both hold a byte, they must agree.
    constexpr std::size_t kHead = 4;
    const std::vector<uint8_t>& copy = quickInfo.GetBlob(index);
    const auto& block = condition.GetCalibrationBlock();
    if (copy.empty() || !block || block->blob.size() <= kHead) return;
    const std::vector<uint8_t>& own = block->blob;
    const std::size_t n = std::min(copy.size(), own.size() - kHead);
    std::size_t at = 0;
    while (at < n && copy[at] == own[kHead + at]) ++at;
    if (at == n) return;
    using qorv::sys::formatHex;
    // The constants of the legacy calibration blocks are doubles behind the head: the one the
    // differing byte lies in is told as a number where both hold it whole, else the byte.
    const std::size_t word = at / sizeof(double) * sizeof(double);
    std::string copyText;
    std::string ownText;
    std::string what;
    std::string where;
    if (word + sizeof(double) <= n) {
        double a = 0.0;
        double b = 0.0;
        std::memcpy(&a, copy.data() + word, sizeof a);
        std::memcpy(&b, own.data() + kHead + word, sizeof b);
        what = "calibration constant";
        where = " (byte " + formatHex(kHead + word) + " of the stored calibration)";
        copyText = qorv::sys::formatShortest(a);
        ownText = qorv::sys::formatShortest(b);
    } else {
        what = "calibration byte";
        where = " (byte " + formatHex(kHead + at) + " of the stored calibration)";
        copyText = formatHex(copy[at]);
        ownText = formatHex(own[kHead + at]);
    }
    std::string text = (m_quickInfoFromTable ? std::string("analysis.kvf_xtr") : AnalysisFileName()) +
                       ": the " + what + " " + copyText + where + " of spectrum " +
                       qorv::sys::formatInteger(std::size_t{index} + 1) +
                       " in its quick information contradicts its spectrum condition's " + ownText + "; ";
    // Two copies, one against the other: the condition's calibration is the one its m/z values
    // are computed with, unless it gives its first point no m/z and the copy's (the condition's
    // head with the copy's bytes) does.
    const double ownMz = FirstMz(own);
    if (!PlausibleMz(ownMz) && copy.size() >= own.size() - kHead) {
        std::vector<uint8_t> copied(own.size());
        std::copy_n(own.begin(), kHead, copied.begin());
        std::copy_n(copy.begin(), own.size() - kHead, copied.begin() + kHead);
        const double copyMz = FirstMz(copied);
        if (PlausibleMz(copyMz)) {
            ReportDamage(text + "by the condition's the first point is at m/z " +
                         qorv::sys::formatShortest(ownMz) +
                         ", which no m/z can be; the quick information's is taken");
            m_conditionMends[index].calibration = copied;
            condition.GetCalibrationBlock()->blob = std::move(copied);
            return;
        }
    }
    ReportDamage(text + "the condition's is kept");
}

void CAnalysisReadImpl::WeighConditionWords(const CSpectrumConditionImpl& condition, uint32_t index,
                                            KvfRecordDamageList& damage) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    const auto* quickInfo = dynamic_cast<const CQuickInfoCollectionImpl*>(m_quickInfo.get());
    if (quickInfo == nullptr || m_quickInfoFromConditions || index >= quickInfo->GetEntryCount()) return;
    // The spectrum number: its place in the list of spectra, its quick information's copy and
    // the numbers its profile and line records keep, against the condition's own. The number
    // more of them agree on holds.
    const uint32_t own = condition.GetSpectrumNumber();
    const uint32_t placed = index + 1;
    if (own != placed) {
        std::size_t forPlace = 1;  // its place
        std::size_t forOwn = 1;    // the condition itself
        const auto weigh = [&](uint32_t number) {
            forPlace += number == placed ? 1 : 0;
            forOwn += number == own ? 1 : 0;
        };
        weigh(static_cast<uint32_t>(quickInfo->GetSpectrumNumber(index)) + 1u);
        // The spectrum number its profile and line records keep at offset 12 of their heads.
        const auto recordNumber = [&](uint64_t offset, uint16_t type) {
            KvfRecordHead head{};
            uint32_t words[2] = {0, 0};
            try {
                m_records.ReadAt(offset, &head, sizeof head);
                m_records.ReadAt(offset + sizeof head, words, sizeof words);
            } catch (const COMRABaseException&) {
                return;
            }
            if (head.type == type && head.tag == kKvfTag) weigh(words[1]);
        };
        if (m_spectra[index].scan != 0) recordNumber(m_spectra[index].scan, RT_SCAN_DATA);
        if (m_spectra[index].line != 0) recordNumber(m_spectra[index].line, RT_LINE_DATA);
        const std::string words = " (its place in the " +
                                  std::string(m_indexState == 0 ? "index" : "spectrum table") +
                                  ", its quick information's copy, the numbers its data records keep)";
        if (forPlace > forOwn) {
            damage.push_back({"spectrum condition", m_spectra[index].condition,
                              "its spectrum number " + formatInteger(own) + " contradicts the " +
                                  formatInteger(placed) + " that " + formatInteger(forPlace) +
                                  " words give it" + words + "; it is read as " + formatInteger(placed)});
            m_conditionMends[index].spectrumNumber = placed;
        } else if (forPlace == forOwn && forPlace > 1) {
            damage.push_back({"spectrum condition", m_spectra[index].condition,
                              "its spectrum number " + formatInteger(own) + " contradicts the " +
                                  formatInteger(placed) + " that " + formatInteger(forPlace) +
                                  " words give it" + words +
                                  ", as many as confirm its own; its own is kept"});
        }
    }
    // A precursor list whose counts and offsets do not lay it out as written: its size may hold
    // the values its quick information's copy holds.
    const auto& list = condition.GetMSMSParameterBlock();
    if (list && list->valuesBySize) {
        const std::vector<float>& copy = quickInfo->GetPrecursorList(index);
        const std::vector<float>& bySize = *list->valuesBySize;
        const bool agree = !bySize.empty() && copy.size() == bySize.size() &&
                           std::equal(copy.begin(), copy.end(), bySize.begin(), SameBits);
        if (agree) {
            damage.erase(std::remove_if(damage.begin(), damage.end(),
                                        [&](const KvfRecordDamage& d) { return d.offset == list->offset; }),
                         damage.end());
            const std::size_t n = bySize.size();
            damage.push_back({"precursor list", list->offset,
                              "its counts and offsets do not lay out its size " + formatHex(list->size) +
                                  " as a precursor list's are written; its size and its quick "
                                  "information's copy agree on " +
                                  formatInteger(n) + (n == 1 ? " value, " : " values, ") + MzList(bySize) +
                                  (n == 1 ? ": it is read" : ": they are read")});
            m_conditionMends[index].precursors = bySize;
        }
    }
}

uint64_t CAnalysisReadImpl::NextListedRecord(uint32_t index, uint64_t offset) const {
    uint64_t next = 0;
    const auto take = [&](uint64_t at) {
        if (at > offset && (next == 0 || at < next)) next = at;
    };
    const SpectrumOffsets& own = m_spectra[index];
    take(own.scan);
    take(own.line);
    take(own.extension);
    if (index + 1 < m_spectra.size()) take(m_spectra[index + 1].condition);
    take(m_directory.quickInfoOffset);
    take(m_directory.spectrumTableOffset);
    return next;
}

std::vector<uint8_t> CAnalysisReadImpl::ConditionBySubRecords(uint64_t offset, uint64_t next,
                                                              std::string& told) {
    using qorv::sys::formatHex;
    constexpr uint64_t kHead = 40;
    // A condition is a few hundred bytes; a record listed far behind it says nothing of its end.
    constexpr uint64_t kMostConditionBytes = uint64_t{1} << 20;
    const uint64_t length = next - offset;
    if (length < kHead || length > kMostConditionBytes || next > m_file.GetFileLength()) return {};
    std::vector<uint8_t> bytes(length);
    try {
        m_records.ReadAt(offset, bytes.data(), bytes.size());
    } catch (const COMRABaseException&) {
        return {};
    }
    const auto u32 = [&bytes](uint64_t at) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    };
    // A sub-record head of a kind a condition holds at `at`.
    const auto headAt = [&](uint64_t at, KvfRecordHead& head) {
        if (length - at < sizeof head) return false;
        std::memcpy(&head, bytes.data() + at, sizeof head);
        const bool kind = head.type == RT_VAR_TAB_VALUES || head.type == RT_VAR_TAB_STRINGS ||
                          head.type == RT_CALIBRATION_BLOCK || head.type == RT_VALUE_LIST ||
                          head.type == RT_TYPED_VAR_TAB_INT || head.type == RT_TYPED_VAR_TAB_DOUBLE ||
                          head.type == RT_TYPED_VAR_TAB_STRING;
        return kind && head.tag == kKvfTag;
    };
    // The sub-records as written from `at`, each one behind the other up to the next record:
    // where the walk stops short of it (`length` when it reaches it), and where the last
    // sub-record whose head was read begins (the one whose size led there).
    const auto walk = [&](uint64_t at, uint64_t& last) {
        KvfRecordHead head{};
        while (at < length && headAt(at, head)) {
            last = at;
            if (head.size < sizeof head || head.size > length - at) break;
            at += head.size;
        }
        return at;
    };
    uint64_t last = 0;
    const uint64_t stop = walk(kHead, last);
    std::string subRecordTold;
    if (stop != length) {
        // One sub-record's size in doubt, the last one read: the sub-records behind it begin at
        // the nearest place from which sub-records laid out as written run to the next record,
        // or, where none does, it runs to that record itself.
        // Sub-records that fill the condition's own size are as written: what lies behind them
        // up to the next record is not theirs.
        if (last == 0 || stop == u32(0)) return {};
        KvfRecordHead head{};
        headAt(last, head);
        uint64_t found = length;
        for (uint64_t p = last + sizeof head; p < length; ++p) {
            KvfRecordHead behind{};
            uint64_t unused = 0;
            if (!headAt(p, behind) || walk(p, unused) != length) continue;
            found = p;
            break;
        }
        if (found - last == head.size) return {};
        subRecordTold =
            "its sub-record at " + formatHex(offset + last) + " of size " + formatHex(head.size) +
            (found == length
                 ? " contradicts the record at " + formatHex(next) + ", which follows it"
                 : " contradicts the sub-records behind it, which begin at " + formatHex(offset + found) +
                       " and run up to the record at " + formatHex(next)) +
            "; it is read as " + formatHex(found - last) + " bytes long";
        const auto mendedSize = static_cast<uint32_t>(found - last);
        std::memcpy(bytes.data() + last, &mendedSize, sizeof mendedSize);
    }
    const uint32_t size = u32(0);
    const uint32_t identifier = u32(4);
    const uint32_t region = u32(8);
    const uint32_t ownRegion = length > kHead ? kHead : 0;
    const bool sizeOk = size == length;
    const bool typeOk = identifier == MakeKvfIdentifier(RT_SPECTRUM_CONDITION);
    const bool regionOk = region == ownRegion;
    // One word against the sub-records, the next record and the others of the head.
    const int off = static_cast<int>(!sizeOk) + static_cast<int>(!typeOk) + static_cast<int>(!regionOk);
    if (!subRecordTold.empty()) {
        if (off != 0) return {};
        told = subRecordTold;
        return bytes;
    }
    if (off != 1) return {};
    const std::string where =
        (length > kHead ? "its sub-records, which run from behind its head up to the record at "
                        : "its head, which the record at ") +
        formatHex(next) + (length > kHead ? "" : " follows");
    if (!sizeOk) {
        told = "its size " + formatHex(size) + " contradicts " + where + "; it is read as " +
               formatHex(length) + " bytes long";
    } else if (!typeOk) {
        char type[16];
        std::snprintf(type, sizeof type, "0x%08x", static_cast<unsigned>(identifier));
        told = "its type word " + std::string(type) + " is not a spectrum condition's, but the " +
               (m_indexState == 0 ? "index" : "spectrum table") + " lists it as one and " + where +
               ", fill its size; it is read as one";
    } else {
        told =
            "its region offset " + formatHex(region) + " contradicts " + where + "; they are read from there";
    }
    const uint32_t mended[3] = {static_cast<uint32_t>(length), MakeKvfIdentifier(RT_SPECTRUM_CONDITION),
                                ownRegion};
    std::memcpy(bytes.data(), mended, sizeof mended);
    return bytes;
}

void CAnalysisReadImpl::ApplyConditionMends(CSpectrumConditionImpl& condition, uint32_t index) const {
    const auto found = m_conditionMends.find(index);
    if (found == m_conditionMends.end()) return;
    const ConditionMend& mend = found->second;
    if (mend.polarity) condition.SetPolarity(*mend.polarity);
    if (mend.precursors) condition.SetPrecursorValues(*mend.precursors);
    if (mend.spectrumNumber) condition.SetSpectrumNumber(*mend.spectrumNumber);
    if (mend.calibration && condition.GetCalibrationBlock())
        condition.GetCalibrationBlock()->blob = *mend.calibration;
}

void CAnalysisReadImpl::ReadSpectrumCondition(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                                              int32_t& segmentNumber, uint32_t index, const char* context) {
    CheckIndex(index, m_spectra.size(), context);
    const uint64_t offset = m_spectra[index].condition;
    const auto lost = [&] {
        condition.reset();
        spectrumNumber = 0;
        segmentNumber = 0;
    };
    // A spectrum whose condition entry alone was lost keeps its place without it.
    if (offset == 0 && LoseSpectrumInPlace(index)) return lost();
    if (offset == 0) {
        condition.reset();
        spectrumNumber = 0;
        segmentNumber = 0;
        ThrowContent(OmraError::MissingContent, "missing spectrum condition", __LINE__);
    }
    if (!m_metaInfo) {
        m_file.Seek(offset);
        condition.reset();
        return;
    }
    // A lost spectrum's data are lost whichever kind is exported: a request for its parameters
    // counts them so, as a request for its data does.
    if (SpectrumLost(index, SpectrumDataKind::Line) && SpectrumLost(index, SpectrumDataKind::Profile))
        return lost();
    if (!m_lastCondition || m_lastConditionOffset != offset) {
        auto record =
            std::make_shared<CSpectrumConditionImpl>(m_metaInfo->GetSortedDefinitionTypes(), m_timeStampBase);
        // Named only in a message: built for the damage it tells, not for every condition read.
        const auto place = [index, offset] {
            return "spectrum condition of spectrum " + qorv::sys::formatInteger(std::size_t{index} + 1) +
                   " at " + qorv::sys::formatHex(offset) + ": ";
        };
        const uint64_t next = NextListedRecord(index, offset);
        std::string mended;
        try {
            record->Load(m_records, offset);
            // A size that ends elsewhere than at the next record listed, or a region whose walk is
            // cut, where the sub-records run from behind the head on to that record: the size or
            // the region offset is the damaged word.
            if (next != 0 && (offset + record->GetDeclaredSize() != next || record->GetRegionCutAt() != 0)) {
                const std::vector<uint8_t> bytes = ConditionBySubRecords(offset, next, mended);
                if (!bytes.empty()) record->Load(bytes, offset);
            }
        } catch (const COMRAContentException& e) {
            const std::vector<uint8_t> bytes =
                next != 0 ? ConditionBySubRecords(offset, next, mended) : std::vector<uint8_t>();
            bool read = false;
            if (!bytes.empty()) {
                try {
                    record->Load(bytes, offset);
                    read = true;
                } catch (const COMRAContentException&) {
                }
            }
            if (!read) {
                // The condition defines the spectrum: without it the spectrum is lost, not the analysis.
                LoseSpectrum(index,
                             place() +
                                 DescribePartFailure(e, RT_SPECTRUM_CONDITION, "spectrum condition", offset) +
                                 "; the spectrum is lost");
                return lost();
            }
        }
        if (!mended.empty()) ReportRecordDamage({{"spectrum condition", offset, mended}}, index + 1);
        KvfRecordDamageList damage = record->GetDamage();
        WeighConditionWords(*record, index, damage);
        ApplyConditionMends(*record, index);
        ReportRecordDamage(damage, index + 1);
        if (record->GetRegionCutAt() != 0 &&
            (!record->GetCalibrationBlock() || !record->GetMSMSParameterBlock())) {
            // What was not read may hold what the spectrum cannot be written without: its
            // calibration (its m/z values) or its precursor list (its MS level).
            LoseSpectrum(index,
                         place() + "its sub-records from " + qorv::sys::formatHex(record->GetRegionCutAt()) +
                             " on, which are not read, may hold its " +
                             (record->GetCalibrationBlock() ? "precursor list, and with it its MS level"
                                                            : "calibration block") +
                             "; the spectrum is lost");
            return lost();
        }
        if (const uint64_t at = record->GetPrecursorListLeftOutAt(); at != 0) {
            // The list left out gives the spectrum's MS level; no other record of the condition
            // does, and the spectrum is not written without it, nor taken for one without a list.
            LoseSpectrum(index, place() + "its precursor list at " + qorv::sys::formatHex(at) +
                                    " is left out, and with it its MS level; the spectrum is lost");
            return lost();
        }
        if (const auto& definitions = m_metaInfo->GetDefinitionTable().GetBlock()) {
            KvfRecordDamageList mismatches;
            FindDefinitionMismatches(*definitions, *record, index + 1, m_toldDefinitionMismatches,
                                     mismatches);
            ReportRecordDamage(mismatches, 0);
        }
        m_lastCondition = std::move(record);
        m_lastConditionOffset = offset;
    }
    if (m_quickInfoChecked || m_quickInfo) CheckCopies(*m_lastCondition, index);
    spectrumNumber = ZeroBased(m_lastCondition->GetSpectrumNumber());
    segmentNumber = ZeroBased(m_lastCondition->GetSegmentNumber());
    condition = m_lastCondition;
}

bool CAnalysisReadImpl::LoseSpectrumInPlace(uint32_t index) {
    if (m_lostSpectra.count(index) == 0) return false;
    // Its data are lost in the exports of the kinds it held: those its quick information gives it,
    // or else the records the index lists for it; both where neither tells.
    std::vector<int32_t> flags;
    if (m_quickInfo) m_quickInfo->GetDataFlags(flags);
    int32_t kinds = index < flags.size() ? flags[index] & 3 : 0;
    if (kinds == 0) kinds = m_spectra[index].Kinds();
    if (kinds == 0) kinds = 3;
    if ((kinds & 1) != 0) SpectrumLost(index, SpectrumDataKind::Profile);
    if ((kinds & 2) != 0) SpectrumLost(index, SpectrumDataKind::Line);
    return true;
}

READ::SpectrumConditionPtr CAnalysisReadImpl::RequireCondition(int32_t& spectrumNumber,
                                                               int32_t& segmentNumber, uint32_t index) {
    READ::SpectrumConditionPtr condition;
    ReadSpectrumCondition(condition, spectrumNumber, segmentNumber, index,
                          "CAnalysisReadImpl::GetSpectrumCondition");
    // A spectrum lost to damage of its condition was told already, with what it costs.
    if (!condition && m_lostSpectra.count(index) == 0)
        LogException(COMRAContentException(OmraError::SpectrumConditionUnavailable, __FILE__, __LINE__,
                                           "missing spectrum condition"),
                     kLogWarning);
    return condition;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
