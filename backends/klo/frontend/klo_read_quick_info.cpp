/*
 * Serves per-spectrum summary values as columns, plus MS/MS records read from a side file in the
 * same folder. The constructor does the reading: it first splits the shared spectrum list into
 * parallel vectors, then loads the side file's blocks and matches them to the spectra by number.
 * The second step uses columns filled by the first, so their order is fixed. Afterwards the Has
 * methods answer from flags, column contents or constants, and the getters copy a column or look
 * up one record through an index in which -1 means no record. Damage found in the side file is
 * turned into messages naming the spectra it affects.
 */
#include "backends/klo/frontend/klo_read_quick_info.h"

#include <algorithm>
#include <limits>
#include <string>

#include "backends/kvf/container/kvf_analysis_read_extension.h"
#include "backends/kvf/factory/kvf_object_factory.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace OMRA {
namespace KLO {

namespace {

// "2", "2 and 3", "2, 3 and 5", "2 to 40": ascending numbers, runs of three or more as ranges.
std::string NumberList(const std::vector<int32_t>& numbers) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < numbers.size();) {
        // i and j are the first and last positions of a run of consecutive numbers. For 2, 3, 5
        // the first run ends at j = 1, and since j - i is 1 the numbers stay separate; 2, 3, 4
        // gives j - i = 2 and becomes "2 to 4".
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (j - i >= 2) {
            parts.push_back(std::to_string(numbers[i]) + " to " + std::to_string(numbers[j]));
        } else {
            for (std::size_t k = i; k <= j; ++k) parts.push_back(std::to_string(numbers[k]));
        }
        i = j + 1;
    }
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Only the last part is joined with "and", so a range counts as one part: 2, 3, 4, 9 reads
        // "2 to 4 and 9". A single part gets no separator, and an empty list gives an empty text.
        if (i != 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

constexpr const char* kExtensionName = "extension.kvf";
// Marks a code that is absent or outside the accepted values. HasPolarities and HasScanModes look
// for entries that differ from it, so it must stay outside the ranges accepted below.
constexpr int32_t kNoCode = 255;
// Positions of the polarity, scan-mode and condition codes among a spectrum's codes.
constexpr std::size_t kPolarityCode = 2;
constexpr std::size_t kScanModeCode = 3;
constexpr std::size_t kConditionCode = 4;

// The Has methods share this scale of 2 for available and 0 for not available. Methods that answer
// a constant 1 belong to getters that leave their output untouched.
int32_t Answer(bool available) { return available ? 2 : 0; }

// Stored codes are doubles that stand for small integers: round half up, then truncate.
int32_t RoundedCode(double code) noexcept {
    // The range test is written as a negation so that NaN, which fails both comparisons, also ends
    // in -1. It has to come before the cast, because converting a double that does not fit into
    // int32_t is undefined.
    const double shifted = code + 0.5;
    // Far outside any code: leave it to the callers' "anything else".
    if (!(shifted > -1000.0 && shifted < 1000.0)) return -1;
    return static_cast<int32_t>(shifted);
}

}  // namespace

// Accepts 0 and 1 after rounding. For example 0.6 becomes 1.1 and then 1, while 1.5 becomes 2 and
// is answered with kNoCode.
int32_t KloPolarityCode(double code) noexcept {
    const int32_t rounded = RoundedCode(code);
    return rounded == 0 || rounded == 1 ? rounded : kNoCode;
}

// Same scheme as for the polarity, with 0 to 3 accepted; the -1 that RoundedCode gives for far-off
// values falls below the range and turns into kNoCode.
int32_t KloScanModeCode(double code) noexcept {
    const int32_t rounded = RoundedCode(code);
    return rounded >= 0 && rounded <= 3 ? rounded : kNoCode;
}

// Walks both lists once and returns, for each spectrum, the position of its key or -1. Numbers 1,
// 2, 3 with keys 1, 3 give 0, -1, 1. The cursor moves only on a match, so both lists must ascend
// and each key must occur among the numbers; a key without a spectrum would hold the cursor, and
// the spectra after it would get -1.
std::vector<int32_t> MatchMsmsRecords(const std::vector<int32_t>& spectrumNumbers,
                                      const std::vector<int32_t>& keys) {
    std::vector<int32_t> index;
    index.reserve(spectrumNumbers.size());
    std::size_t cursor = 0;
    for (const int32_t number : spectrumNumbers) {
        if (cursor < keys.size() && keys[cursor] == number) {
            index.push_back(static_cast<int32_t>(cursor));
            ++cursor;
        } else {
            index.push_back(-1);
        }
    }
    return index;
}

CKloReadQuickInfo::CKloReadQuickInfo(std::shared_ptr<std::vector<KloSpectrumSummary>> spectra,
                                     const std::string& folder)
    : m_spectra(std::move(spectra)), m_folder(folder) {
    // A null list is replaced by an empty one, because the other methods dereference m_spectra
    // without a check.
    if (!m_spectra) m_spectra = std::make_shared<std::vector<KloSpectrumSummary>>();
    BuildColumns();
    ReadEnhancedMsms();
}

// Appends one element per spectrum to each column, also where a value is missing, so that one
// index addresses the same spectrum in all of them.
void CKloReadQuickInfo::BuildColumns() {
    const std::vector<KloSpectrumSummary>& list = *m_spectra;
    const std::size_t count = list.size();
    m_times.reserve(count);
    m_spectrumNumbers.reserve(count);
    m_values1.reserve(count);
    m_massRanges.reserve(count);
    m_values6.reserve(count);
    m_values7.reserve(count);
    m_precursors.reserve(count);
    m_msLevels.reserve(count);
    m_auxiliaryNumbers.reserve(count);
    m_polarities.reserve(count);
    m_scanModes.reserve(count);
    m_codeValues4.reserve(count);
    for (const KloSpectrumSummary& entry : list) {
        m_times.push_back(entry.retentionTime);
        m_spectrumNumbers.push_back(entry.spectrumNumber);
        m_values1.push_back(entry.summaryValue1);
        m_massRanges.emplace_back(entry.massRangeLow, entry.massRangeHigh);
        m_values6.push_back(entry.summaryValue6);
        m_values7.push_back(entry.summaryValue7);
        m_precursors.push_back(entry.precursorMasses);
        // The level is derived from the number of precursor masses: none gives 1, two give 3.
        // ReadEnhancedMsms relies on this to tell MS/MS spectra from the rest.
        m_msLevels.push_back(static_cast<int32_t>(entry.precursorMasses.size()) + 1);
        m_auxiliaryNumbers.push_back(static_cast<int32_t>(entry.auxiliaryNumber));
        // The number of codes can differ between spectra, so each position is checked against the
        // size before it is read. A missing condition code is stored as 0.0, which
        // HasConditionValues does not count as a value.
        const std::vector<double>& codes = entry.spectrumCodes;
        m_polarities.push_back(codes.size() > kPolarityCode ? KloPolarityCode(codes[kPolarityCode])
                                                            : kNoCode);
        m_scanModes.push_back(codes.size() > kScanModeCode ? KloScanModeCode(codes[kScanModeCode]) : kNoCode);
        m_codeValues4.push_back(codes.size() > kConditionCode ? codes[kConditionCode] : 0.0);
        // Every entry carries the presence bytes of its layout; the last one decides.
        const auto& present = entry.presenceFlags;
        m_hasMassRanges = present[0] != 0 && present[1] != 0;
        m_hasValues6 = present[3] != 0;
        m_hasValues7 = present[4] != 0;
        m_hasPrecursors = present[5] != 0;
        m_hasAuxiliaryNumbers = present[6] != 0;
    }
}

// Loads the MS/MS records and reports damage. If the side file is absent or cannot be opened, it
// returns early with an empty m_msmsIndex, which RecordOf and HasEnhancedMSMSData treat as no
// records.
void CKloReadQuickInfo::ReadEnhancedMsms() {
    const std::string path = ResolveNameInFolder(m_folder, kExtensionName);
    const PathKind kind = GetPathKind(path);
    if (kind != PathKind::File && kind != PathKind::FileBeingWritten &&
        kind != PathKind::FileNotExclusivelyWritable)
        return;
    std::shared_ptr<KVF::READ::IAnalysisExtension> extension;
    KVF::CreateAnalysisReadExtension(extension, path);
    if (!extension) return;
    KVF::AnonymousDataList blocks;
    std::vector<KVF::AnonymousDataDamage> damage;
    const bool found = extension->GetAll(blocks, EnhancedMSMSData::GetTypeGuidString(), damage);
    // Where damage lies among the blocks, by the keys of the blocks read around it.
    struct Gap {
        int32_t after;   // the key of the block read before it; none: below every spectrum
        int32_t before;  // the key of the block read behind it; none: above every spectrum
    };
    // Gaps must be worked out before the sort below, since blocksBefore counts blocks in the order
    // they were read. With keys 3 and 7 read around a skipped block, blocksBefore is 1 and the gap
    // covers 4 to 6.
    std::vector<Gap> gaps;
    for (const KVF::AnonymousDataDamage& d : damage) {
        Gap gap{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
        if (d.blocksBefore > 0) gap.after = static_cast<int32_t>(blocks[d.blocksBefore - 1].first);
        // Only a skipped block has a successor that bounds the gap. If reading stopped at the
        // damage, the upper bound stays at the maximum and the gap covers everything above the
        // last key read.
        if (d.skipped && d.blocksBefore < blocks.size())
            gap.before = static_cast<int32_t>(blocks[d.blocksBefore].first);
        gaps.push_back(gap);
    }
    if (found) {
        // The side file keeps its blocks in the order they were written; the match below walks the
        // records by ascending spectrum number.
        std::stable_sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) {
            // Compared as int32_t, the type in which the keys are later matched with the spectrum
            // numbers.
            return static_cast<int32_t>(a.first) < static_cast<int32_t>(b.first);
        });
        std::vector<int32_t> keys;
        keys.reserve(blocks.size());
        m_records.reserve(blocks.size());
        for (const auto& block : blocks) {
            // A block without data still adds a default record. Leaving it out would shift
            // m_records against keys, and the positions returned by the match would point at wrong
            // records.
            EnhancedMSMSData data;
            if (block.second) block.second->Deserialize(data);
            m_records.emplace_back(data);
            keys.push_back(static_cast<int32_t>(block.first));
        }
        m_msmsIndex = MatchMsmsRecords(m_spectrumNumbers, keys);
    }
    // Only mzML and mzData take anything from the records: the precursor references of MS/MS
    // spectra (a record names its parent by the key the parent's record holds) and with them the
    // precursor intensities. A block lost to damage costs the MS/MS spectra whose record it held
    // (those between the blocks read around it that are left without one), and the spectra whose
    // record names a parent that lies there and is left without one. Without any record the
    // writers link precursors to earlier spectra by base peak instead.
    const bool anyRead =
        std::any_of(m_msmsIndex.begin(), m_msmsIndex.end(), [](int32_t i) { return i != -1; });
    // The size check matters when no blocks were found, because m_msmsIndex is then empty while
    // the spectra are not.
    const auto matched = [this](std::size_t i) { return i < m_msmsIndex.size() && m_msmsIndex[i] != -1; };
    // Both bounds are exclusive, as they are keys of blocks that were read.
    const auto inGap = [](const Gap& gap, int32_t number) {
        return number > gap.after && number < gap.before;
    };
    for (std::size_t k = 0; k < damage.size(); ++k) {
        std::vector<int32_t> lost;
        for (std::size_t i = 0; i < m_spectrumNumbers.size(); ++i) {
            const int32_t number = m_spectrumNumbers[i];
            // Without precursor data the levels cannot single out MS/MS spectra, so each unmatched
            // spectrum in the gap is counted.
            if (inGap(gaps[k], number) && !matched(i) && (!m_hasPrecursors || m_msLevels[i] > 1))
                lost.push_back(number);
        }
        // The second pass looks for spectra that have their own record but lost the parent it
        // names. If the block of spectrum 5 is gone and the record of spectrum 9 names 5 as
        // parent, 9 is added as well.
        if (anyRead) {
            for (std::size_t i = 0; i < m_spectrumNumbers.size(); ++i) {
                if (!matched(i)) continue;
                const EnhancedMSMSDataEx& record = m_records[static_cast<std::size_t>(m_msmsIndex[i])];
                const std::pair<int32_t, int32_t> parent = record.GetFirstPair();
                // Parent numbers 0 and -1 are not followed, and a parent outside this gap is not
                // affected by this damage.
                if (parent.first == 0 || parent.first == -1 || !inGap(gaps[k], parent.first)) continue;
                bool resolved = false;
                bool parentLeftWithout = false;
                for (std::size_t j = 0; j < m_spectrumNumbers.size(); ++j) {
                    if (matched(j)) {
                        const EnhancedMSMSDataEx& other = m_records[static_cast<std::size_t>(m_msmsIndex[j])];
                        // The parent counts as found when a matched record has the same value and
                        // its second pair equals the whole parent pair, not just the number. Then
                        // the reference holds and the spectrum is not listed.
                        resolved = resolved ||
                                   (other.GetValue() == record.GetValue() && other.GetSecondPair() == parent);
                    } else if (m_spectrumNumbers[j] == parent.first) {
                        parentLeftWithout = true;
                    }
                }
                if (!resolved && parentLeftWithout) lost.push_back(m_spectrumNumbers[i]);
            }
            // The second pass appends behind the first, so the numbers may be out of order.
            // NumberList needs them ascending to form ranges, and unique removes only neighbouring
            // duplicates.
            std::sort(lost.begin(), lost.end());
            lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
        }
        std::string text = damage[k].text + (damage[k].skipped ? "; the block is skipped"
                                                               : "; the blocks behind it are not read");
        if (!lost.empty()) {
            const bool one = lost.size() == 1;
            const std::string spectra = (one ? "spectrum " : "spectra ") + NumberList(lost);
            if (anyRead)
                text += ": in mzML and mzData, " + spectra +
                        (one ? " loses its precursor reference and intensity"
                             : " lose their precursor references and intensities");
            else
                text += ": no MS/MS record is read, so mzML and mzData link the precursors of " + spectra +
                        " to earlier spectra by base peak";
            text += " (the other formats do not use MS/MS records)";
        }
        // Each damage is reported, even if it costs no spectrum; the text then ends after the part
        // about skipped or unread blocks.
        ReportDamage(text);
    }
}

// Common lookup of the record getters; null means the spectrum has no record. The pointer refers
// into m_records and is valid only while that vector is unchanged.
const EnhancedMSMSDataEx* CKloReadQuickInfo::RecordOf(uint32_t index) const {
    // After a Refresh the shared list can be longer than the index built with it.
    if (index >= m_spectra->size() || index >= m_msmsIndex.size()) return nullptr;
    const int32_t position = m_msmsIndex[index];
    if (position < 0 || static_cast<std::size_t>(position) >= m_records.size()) return nullptr;
    return &m_records[static_cast<std::size_t>(position)];
}

// Nothing is left to load, since the constructor has already filled the columns and records.
int32_t CKloReadQuickInfo::Load() const { return 0; }

// Taken from the shared list at each call, not from the length of the columns.
uint32_t CKloReadQuickInfo::GetCount() const { return static_cast<uint32_t>(m_spectra->size()); }

int32_t CKloReadQuickInfo::HasTimes() const { return 2; }
void CKloReadQuickInfo::GetRetentionTimes(std::vector<double>& seconds) const { seconds = m_times; }

// These two work on the auxiliary numbers, not on m_spectrumNumbers, the column used to match the
// MS/MS records.
int32_t CKloReadQuickInfo::HasSpectrumNumbers() const { return Answer(m_hasAuxiliaryNumbers); }
void CKloReadQuickInfo::GetSpectrumNumbers(std::vector<int32_t>& numbers) const {
    numbers = m_auxiliaryNumbers;
}

int32_t CKloReadQuickInfo::HasDataFlags() const { return 1; }
void CKloReadQuickInfo::GetDataFlags(std::vector<int32_t>& /*flags*/) const {}

int32_t CKloReadQuickInfo::HasPositionRanges() const { return Answer(m_hasMassRanges); }
void CKloReadQuickInfo::GetPositionRanges(std::vector<std::pair<double, double>>& ranges) const {
    ranges = m_massRanges;
}
// Position ranges and m/z ranges are the same column under two names, so both share one presence
// answer.
int32_t CKloReadQuickInfo::HasMzRanges() const { return HasPositionRanges(); }
void CKloReadQuickInfo::GetMzRanges(std::vector<std::pair<double, double>>& ranges) const {
    ranges = m_massRanges;
}

int32_t CKloReadQuickInfo::HasFirstLineValues() const { return Answer(m_hasValues7); }
void CKloReadQuickInfo::GetFirstLineValues(std::vector<double>& values) const { values = m_values7; }

int32_t CKloReadQuickInfo::HasHighestIntensities() const { return Answer(m_hasValues6); }
void CKloReadQuickInfo::GetHighestIntensities(std::vector<double>& values) const { values = m_values6; }

// No presence byte is consulted for this column, just as for the times, so the answer is constant.
int32_t CKloReadQuickInfo::HasIntensitySums() const { return 2; }
void CKloReadQuickInfo::GetIntensitySums(std::vector<double>& values) const { values = m_values1; }

// Judged by content: one recognised code is enough, and the column can still hold kNoCode for
// other spectra. An empty list answers 0.
int32_t CKloReadQuickInfo::HasPolarities() const {
    return Answer(
        std::any_of(m_polarities.begin(), m_polarities.end(), [](int32_t c) { return c != kNoCode; }));
}
void CKloReadQuickInfo::GetPolarities(std::vector<int32_t>& polarities) const { polarities = m_polarities; }

int32_t CKloReadQuickInfo::HasScanModes() const {
    return Answer(
        std::any_of(m_scanModes.begin(), m_scanModes.end(), [](int32_t c) { return c != kNoCode; }));
}
void CKloReadQuickInfo::GetScanModes(std::vector<int32_t>& scanModes) const { scanModes = m_scanModes; }

// Zero also stands for a missing code, so a column holding nothing but zeros is answered as not
// available.
int32_t CKloReadQuickInfo::HasConditionValues() const {
    return Answer(std::any_of(m_codeValues4.begin(), m_codeValues4.end(), [](double v) { return v != 0.0; }));
}
void CKloReadQuickInfo::GetConditionValues(std::vector<double>& values) const { values = m_codeValues4; }

// The counts are the levels from BuildColumns, one more than the number of precursors, and depend
// on the same presence byte as the precursor lists.
int32_t CKloReadQuickInfo::HasArrayCounts() const { return Answer(m_hasPrecursors); }
void CKloReadQuickInfo::GetArrayCounts(std::vector<int32_t>& counts) const { counts = m_msLevels; }

int32_t CKloReadQuickInfo::HasPrecursorLists() const { return Answer(m_hasPrecursors); }
void CKloReadQuickInfo::GetPrecursorLists(std::vector<std::vector<double>>& lists) const {
    lists = m_precursors;
}

int32_t CKloReadQuickInfo::HasTransformators() const { return 1; }
void CKloReadQuickInfo::GetTransformators(
    std::vector<OmraRead::CalibrationTransformatorPtr>& /*transformators*/) const {}

// True as soon as one spectrum has a record; blocks that matched no spectrum do not count.
int32_t CKloReadQuickInfo::HasEnhancedMSMSData() const {
    return Answer(std::any_of(m_msmsIndex.begin(), m_msmsIndex.end(), [](int32_t i) { return i != -1; }));
}

int32_t CKloReadQuickInfo::GetEnhancedMSMSHead(int32_t& value, std::pair<int32_t, int32_t>& secondPair,
                                               std::pair<int32_t, int32_t>& firstPair, uint32_t index) const {
    const std::size_t length = m_spectra->size();
    // An index beyond the list throws here, whereas the getters below answer 0 for it. A valid
    // index without a record also gives 0 and leaves the three outputs unchanged.
    if (index >= length)
        throw COMRAInvalidIndexException(OmraError::InvalidIndex, __FILE__, __LINE__,
                                         "invalid quick info index : " + std::to_string(index) +
                                             " , maximum number of entries : " + std::to_string(length));
    const EnhancedMSMSDataEx* record = RecordOf(index);
    if (!record) return 0;
    value = record->GetValue();
    secondPair = record->GetSecondPair();
    firstPair = record->GetFirstPair();
    return 2;
}

// This and the following record getters share one pattern: 2 with the output overwritten, or 0
// with the output left as it was, so callers must check the result before using it.
int32_t CKloReadQuickInfo::GetEnhancedMSMSValues1(std::vector<int32_t>& values, uint32_t index) const {
    const EnhancedMSMSDataEx* record = RecordOf(index);
    if (!record) return 0;
    values = record->GetNodeValues1();
    return 2;
}

int32_t CKloReadQuickInfo::GetEnhancedMSMSArrays1(std::vector<std::vector<float>>& arrays,
                                                  uint32_t index) const {
    const EnhancedMSMSDataEx* record = RecordOf(index);
    if (!record) return 0;
    arrays = record->GetNodeArrays1();
    return 2;
}

// Reads the second set of node values, the one that goes with the arrays of
// GetEnhancedMSMSArrays2.
int32_t CKloReadQuickInfo::GetActivationCodes(std::vector<int32_t>& codes, uint32_t index) const {
    const EnhancedMSMSDataEx* record = RecordOf(index);
    if (!record) return 0;
    codes = record->GetNodeValues2();
    return 2;
}

int32_t CKloReadQuickInfo::GetEnhancedMSMSArrays2(std::vector<std::vector<float>>& arrays,
                                                  uint32_t index) const {
    const EnhancedMSMSDataEx* record = RecordOf(index);
    if (!record) return 0;
    arrays = record->GetNodeArrays2();
    return 2;
}

int32_t CKloReadQuickInfo::GetEnhancedMSMSValues3(std::vector<int32_t>& values, uint32_t index) const {
    const EnhancedMSMSDataEx* record = RecordOf(index);
    if (!record) return 0;
    values = record->GetNodeValues3();
    return 2;
}

int32_t CKloReadQuickInfo::GetEnhancedMSMSArrays3(std::vector<std::vector<float>>& arrays,
                                                  uint32_t index) const {
    const EnhancedMSMSDataEx* record = RecordOf(index);
    if (!record) return 0;
    arrays = record->GetNodeArrays3();
    return 2;
}

int32_t CKloReadQuickInfo::GetEnhancedMSMSPairs(std::vector<std::pair<int32_t, int32_t>>& pairs,
                                                uint32_t index) const {
    const EnhancedMSMSDataEx* record = RecordOf(index);
    if (!record) return 0;
    pairs = record->GetPairList();
    return 2;
}

// No parameters are offered: the answer is 1 for any id, and the overloads below return 1 without
// writing to value.
int32_t CKloReadQuickInfo::HasParameter(int32_t /*parameterId*/) const { return 1; }
int32_t CKloReadQuickInfo::GetParameterValue(std::vector<double>& /*value*/, int32_t /*parameterId*/,
                                             uint32_t /*index*/) const {
    return 1;
}
int32_t CKloReadQuickInfo::GetParameterValue(double& /*value*/, int32_t /*parameterId*/,
                                             uint32_t /*index*/) const {
    return 1;
}
int32_t CKloReadQuickInfo::GetParameterValue(int32_t& /*value*/, int32_t /*parameterId*/,
                                             uint32_t /*index*/) const {
    return 1;
}

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
