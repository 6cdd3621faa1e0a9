#pragma once
// CQuickInfoCollectionImpl: the quick information of a KVF analysis as columns, built either
// from the quick-information list of a finished analysis.kvf or from the rows an acquisition
// appends to analysis.kvf_xtr.
//
// A table row is taken whole or not at all: its sub-entries are read into temporaries before
// any column grows, so a row whose payload cannot be read leaves every column as it was and the
// file before that row; the next Load meets the same row again.

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/acquisition_readable_file.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_iquick_info_collection.h"
#include "backends/kvf/container/kvf_table_row.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrageneric/enhanced_msms_data.h"
#include "omra/src/omrageneric/parameter_value_collection.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CQuickInfoCollectionImpl : public READ::IQuickInfoCollection {
public:
    /// Status of a collection that has no open table: built from a list, or not yet opened.
    static constexpr int32_t kNoTable = OmraError::FileMissing;

    /// From the whole quick-information list record of analysis.kvf (RT_QUICK_INFO_HEADER);
    /// the time resolution is the list's time-stamp base. Throws COMRAContentException 8 for
    /// another record type and 100 "reading incomplete" for an entry count that the record
    /// cannot hold, an entry shorter than its fixed part, an array or blob past its entry, or
    /// an entry past the record's end. `base` is the list's offset in its file, which failures
    /// name.
    /// With `timeStampBase` (the analysis meta information's), a list whose own base differs is
    /// told (GetDamage) with both; its times are taken with its own base, unless that gives a
    /// time beyond a day and the meta information's does not.
    /// With `listedSpectra` (how many spectra the analysis's spectrum table or index lists), an
    /// entry count that the spectra confirm outweighs one entry length that contradicts it.
    explicit CQuickInfoCollectionImpl(const std::vector<uint8_t>& listRecord, uint64_t base = 0,
                                      std::optional<int32_t> timeStampBase = std::nullopt,
                                      std::optional<std::size_t> listedSpectra = std::nullopt);

    /// From analysis.kvf_xtr in `folder`, with `timeResolution` microseconds per tick. A table
    /// that cannot be opened is logged as a warning ("table open failed") and leaves the
    /// collection empty; the timeouts and version errors of the open are thrown. Loads the rows
    /// written so far.
    /// Damage met while the rows are read is told (OMRA::ReportDamage) with the rows read; with
    /// `holdDamage` it is kept instead, for an owner that knows what comes of it, until
    /// TakeHeldDamage; so are header frames that no writer will complete, which leave the
    /// collection empty with their timeout as its status (RethrowOpenFailure throws it).
    /// With `analysisGuid` (that of analysis.kvf), a table whose library header names another
    /// container is not read: it belongs to another analysis. The collection stays empty with
    /// status 131, told as damage of its header (GetTableHeaderDamage).
    /// With `writerTailIsEnd` (analysis.kvf is not finished), a table without its file-end record
    /// ends where its writer has got to (CAcquisitionReadableFile::TakeWriterTailAsEnd), and
    /// that is no damage: GetWriterTail says where.
    CQuickInfoCollectionImpl(const std::string& folder, int32_t timeResolution, bool oldAcquisitionSoftware,
                             bool holdDamage = false,
                             const std::optional<GVL::GENERIC::CGuid>& analysisGuid = std::nullopt,
                             bool writerTailIsEnd = false);

    CQuickInfoCollectionImpl(const CQuickInfoCollectionImpl&) = delete;
    CQuickInfoCollectionImpl& operator=(const CQuickInfoCollectionImpl&) = delete;
    ~CQuickInfoCollectionImpl() override;

    /// 0 while the table is open; the open code when it could not be opened; kNoTable for a
    /// collection built from a list.
    int32_t GetStatus() const noexcept { return m_status; }
    /// Every entry carries a segment number.
    bool HasSegmentNumbers() const noexcept { return m_allHaveSegmentNumbers; }

    /// Reads rows until one is absent, damaged or incomplete; the file stays before it. A
    /// sub-entry that cannot be deserialized throws that error with the row not taken.
    void Load() override;
    uint32_t GetEntryCount() const override { return m_count; }
    /// The damage kept since the collection was made ("analysis.kvf_xtr: table row frame at 0x..:
    /// CRC mismatch: ...; the rows behind it are not read"), from now on told as it is met.
    std::vector<std::string> TakeHeldDamage();
    /// Throws the open's failure that `holdDamage` kept, if any.
    void RethrowOpenFailure() const {
        if (m_openFailure) std::rethrow_exception(m_openFailure);
    }
    /// After an open whose header frames no writer will complete, or whose library header names
    /// another container: which frame, where and how ("cut short at 0x40, inside the library
    /// header frame at 0x34"); else empty.
    const std::string& GetTableHeaderDamage() const noexcept {
        return m_foreignTable.empty() ? m_table.GetHeaderDamage() : m_foreignTable;
    }
    /// Whether the table's library header names another container than analysis.kvf's.
    bool BelongsToAnotherAnalysis() const noexcept { return !m_foreignTable.empty(); }
    /// Where the rows ended as the table's writer may leave it (writerTailIsEnd), in words and
    /// told as damage; empty otherwise.
    const std::string& GetWriterTail() const noexcept {
        return m_headTail.empty() ? m_table.GetWriterTail() : m_headTail;
    }
    const std::string& GetWriterTailAsDamage() const noexcept {
        return m_headTail.empty() ? m_table.GetWriterTailAsDamage() : m_headTailDamage;
    }
    /// Whether the table was opened and holds its file-end record: its writer has closed it.
    bool IsClosed() const noexcept { return m_status == 0 && !m_table.LacksFileEnd(); }
    /// The table's name as it is spelt in its folder.
    std::string GetFileName() const { return m_table.GetFileName(); }
    /// Appends `entries` behind the rows read, as rows without sub-entries (the quick information
    /// of spectra made elsewhere than from the table); the table is read no further.
    void AppendEntries(const std::vector<KvfQuickInfoRecord>& entries);
    /// What a list record contradicts in itself (its count, an entry's length, an entry's
    /// precursor count or offsets), with what was read in its place.
    const KvfRecordDamageList& GetDamage() const noexcept { return m_damage; }

    bool HasTimes() const override;
    bool HasSpectrumNumbers() const override { return m_allHaveSpectrumNumbers; }
    bool HasDataFlags() const override;
    bool HasPositionRanges() const override;
    bool HasFirstLineValues() const override;
    bool HasHighestIntensities() const override;
    bool HasIntensitySums() const override;
    bool HasPolarities() const override;
    bool HasAcquisitionModes() const override;
    bool HasScanModes() const override;
    bool HasConditionValues() const override;
    bool HasArrayCounts() const override { return true; }
    bool HasPrecursorLists() const override;
    bool HasTransformators() const override;

    void GetSegmentNumbers(std::vector<int32_t>& numbers) const override { numbers = m_segmentNumbers; }
    void GetSpectrumNumbers(std::vector<int32_t>& numbers) const override { numbers = m_spectrumNumbers; }
    void GetTimes(std::vector<uint64_t>& times) const override { times = m_times; }
    bool TimeWithheld(uint32_t row) const override { return m_timeWithheld.count(row) != 0; }
    /// Withholds the time of `row` (one whose copies both lie beyond reason).
    void WithholdTime(uint32_t row) { m_timeWithheld.insert(row); }
    /// The times are taken with a time-stamp base of which the analysis keeps no other copy: where
    /// it puts every spectrum beyond a day (the first included) or wraps the times out of the
    /// order of their time stamps, it is damaged, and every time it gives, now or as later Loads
    /// append rows, is withheld and told (OMRA::ReportDamage) as `base` (what names the base and
    /// its value) puts it. A later spectrum beyond a day is kept: an acquisition may run longer.
    void WithholdTimesBeyondADay(const std::string& base);
    void GetDataFlags(std::vector<int32_t>& flags) const override { flags = m_dataFlags; }
    /// Adds `bits` to the data flags of row `row` (one the collection holds).
    void AddDataFlags(std::size_t row, int32_t bits) { m_dataFlags.at(row) |= bits; }
    /// Replaces the condition value of `row` (a copy that contradicts the spectrum's own).
    void SetConditionValue(std::size_t row, float value) { m_conditionValues.at(row) = value; }
    /// The time stamp of `row` in ticks, as its entry holds it, and in microseconds.
    int64_t GetTicks(std::size_t row) const { return m_ticks.at(row); }
    uint64_t GetTime(std::size_t row) const { return m_times.at(row); }
    /// The condition value and the polarity code of `row`.
    float GetConditionValue(std::size_t row) const { return m_conditionValues.at(row); }
    int32_t GetPolarity(std::size_t row) const { return m_polarities.at(row); }
    /// The first and last peak position of the line data of `row` ((-1, -1): unset, also where
    /// the collection keeps no such column).
    std::pair<float, float> GetPositionRange(std::size_t row) const {
        return row < m_positionRanges.size() ? m_positionRanges[row] : std::pair<float, float>(-1.0f, -1.0f);
    }
    /// The spectrum number of `row` as its entry holds it, counted from 0 (-1: none).
    int32_t GetSpectrumNumber(std::size_t row) const {
        return row < m_spectrumNumbers.size() ? m_spectrumNumbers[row] : -1;
    }
    /// The precursor values of `row`, and the bytes of its blob (the stored calibration's bytes
    /// behind its head); empty where the collection keeps no such column.
    const std::vector<float>& GetPrecursorList(std::size_t row) const {
        return row < m_precursorLists.size() ? m_precursorLists[row] : kNone<float>;
    }
    const std::vector<uint8_t>& GetBlob(std::size_t row) const {
        return row < m_blobs.size() ? m_blobs[row] : kNone<uint8_t>;
    }
    /// Microseconds per tick, by which the times are taken.
    int32_t GetTimeResolution() const noexcept { return m_timeResolution; }
    /// The latest time the entries' time stamps give at `perTick` microseconds per tick.
    uint64_t LatestTimeAt(int32_t perTick) const;
    /// Of two copies of the analysis's time-stamp base that differ, whether the times are to be
    /// taken with `other` rather than `kept`: `kept` is 0 (no time at all) and `other` is not, or
    /// by `kept` the latest spectrum lies beyond a day (that time in `latest`) and by `other`,
    /// not 0, it does not.
    bool OnlyOtherBaseWithinADay(int32_t kept, int32_t other, uint64_t& latest) const;
    /// Takes the times anew at `perTick` microseconds per tick (the other copy of the analysis's
    /// time-stamp base, where this one gives a time beyond reason).
    void RetakeTimesAt(int32_t perTick);
    /// Replaces the time stamp of `row` by `ticks` (the spectrum condition's copy, where the
    /// entry's gives a time beyond reason).
    void SetTicks(std::size_t row, int64_t ticks) {
        m_ticks.at(row) = ticks;
        m_times.at(row) = TimeOf(ticks);
    }
    /// Replaces the precursor values of `row` by `values` (the spectrum condition's list, where the
    /// entry's copy contradicts it and the condition's is kept); a row the collection does not
    /// hold stays without one.
    void SetPrecursorList(std::size_t row, std::vector<float> values) {
        if (row < m_precursorLists.size()) m_precursorLists[row] = std::move(values);
    }
    /// Delivers `kept` as the precursor values of `row` and hands on `disputed`, the entry's copy,
    /// as the one neither confirms (GetDisputedPrecursorLists); a row the collection does not hold
    /// stays without either.
    void DisputePrecursorList(std::size_t row, std::vector<float> kept, std::vector<float> disputed) {
        if (row >= m_precursorLists.size()) return;
        m_precursorLists[row] = std::move(kept);
        m_disputedPrecursorLists[static_cast<uint32_t>(row)] = std::move(disputed);
    }
    void GetPositionRanges(std::vector<std::pair<float, float>>& ranges) const override {
        ranges = m_positionRanges;
    }
    void GetFirstLineValues(std::vector<float>& values) const override { values = m_firstLineValues; }
    void GetHighestIntensities(std::vector<float>& values) const override { values = m_highestIntensities; }
    void GetIntensitySums(std::vector<float>& values) const override { values = m_intensitySums; }
    void GetPolarities(std::vector<int32_t>& codes) const override { codes = m_polarities; }
    void GetAcquisitionModes(std::vector<int32_t>& codes) const override { codes = m_acquisitionModes; }
    void GetScanModes(std::vector<int32_t>& codes) const override { codes = m_scanModes; }
    void GetConditionValues(std::vector<float>& values) const override { values = m_conditionValues; }
    void GetArrayCounts(std::vector<int32_t>& counts) const override { counts = m_arrayCounts; }
    void GetPrecursorLists(std::vector<std::vector<float>>& lists) const override {
        lists = m_precursorLists;
    }
    void GetDisputedPrecursorLists(std::map<uint32_t, std::vector<float>>& lists) const override {
        lists = m_disputedPrecursorLists;
    }
    void GetTransformators(
        std::vector<::QORV::OMRA::READ::CalibrationTransformatorPtr>& transformators) const override {
        transformators = m_transformators;
    }

    bool HasEnhancedMSMS() const override;
    bool GetEnhancedMSMSHead(int32_t& value, std::pair<int32_t, int32_t>& pairA,
                             std::pair<int32_t, int32_t>& pairB, uint32_t index) const override;
    /// With oldAcquisitionSoftware every -1 of a non-empty list is reported as 1.
    bool GetEnhancedMSMSValues1(std::vector<int32_t>& values, uint32_t index) const override;
    /// With oldAcquisitionSoftware: the entry's precursors, one single-value list each (false
    /// when the entry has none).
    bool GetEnhancedMSMSArrays1(std::vector<std::vector<float>>& arrays, uint32_t index) const override;
    bool GetEnhancedMSMSValues2(std::vector<int32_t>& values, uint32_t index) const override;
    bool GetEnhancedMSMSArrays2(std::vector<std::vector<float>>& arrays, uint32_t index) const override;
    bool GetEnhancedMSMSValues3(std::vector<int32_t>& values, uint32_t index) const override;
    bool GetEnhancedMSMSArrays3(std::vector<std::vector<float>>& arrays, uint32_t index) const override;
    bool GetEnhancedMSMSPairs(std::vector<std::pair<int32_t, int32_t>>& pairs, uint32_t index) const override;

    bool HasParameter(int32_t parameterId) const override;
    bool GetParameterValue(std::vector<double>& value, int32_t parameterId, uint32_t index) const override;
    bool GetParameterValue(double& value, int32_t parameterId, uint32_t index) const override;
    bool GetParameterValue(int32_t& value, int32_t parameterId, uint32_t index) const override;

private:
    // Where the entries of a list record begin and how long each is taken to be, as their
    // lengths lay them out; a count or length that contradicts the record goes to m_damage.
    void LayOutEntries(const RecordView& view, uint32_t count, std::vector<uint64_t>& starts,
                       std::vector<uint64_t>& lengths);
    // The first entry's place: the list's first-entry offset, or right behind its head where the
    // offset does not lead to the entries; false (told) where no entry can be found.
    bool FindFirstEntry(const RecordView& view, uint32_t count, uint64_t& first);
    // The entries of `walked` (laid out as written from the first on) weighed each as the one
    // whose length is in doubt.
    struct LengthWeighing {
        std::size_t solutions = 0;  // layouts found (counted up to 2)
        std::size_t doubtful = 0;   // in the one found: the entry whose length is in doubt
        uint64_t next = 0;          // and where the entry behind it begins
        std::size_t earliest = 0;   // the first entry any layout doubts
        uint64_t behind = 0;        // where the last walked entry ends
    };
    static LengthWeighing WeighEntryLengths(const RecordView& view, uint64_t first, uint32_t count,
                                            const std::vector<uint64_t>& walked);
    // The one layout weighed, its doubtful length told.
    void TakeWeighedLength(const RecordView& view, const std::vector<uint64_t>& walked,
                           const LengthWeighing& weighed, std::vector<uint64_t>& starts,
                           std::vector<uint64_t>& lengths);
    // No layout settles the entries: those up to the first in doubt are read, told.
    void TakeEntriesUpToTheDoubt(const RecordView& view, uint64_t first, uint32_t count,
                                 const std::vector<uint64_t>& walked, const LengthWeighing& weighed,
                                 std::vector<uint64_t>& starts, std::vector<uint64_t>& lengths);
    static void EntryLengths(const RecordView& view, const std::vector<uint64_t>& starts,
                             std::vector<uint64_t>& lengths);
    // The typed objects of one row's sub-entries, read before the row is taken.
    struct PendingSubEntries {
        std::vector<EnhancedMSMSDataEx> enhanced;
        std::vector<ParameterValueCollectionEx<int32_t>> integers;
        std::vector<ParameterValueCollectionEx<double>> doubles;
        std::vector<ParameterValueCollectionEx<std::vector<double>>> vectors;
    };

    void Open(const std::string& folder, const std::optional<GVL::GENERIC::CGuid>& analysisGuid);
    void Reserve(std::size_t entries);
    // Reads the table head; false while the acquisition has not written it.
    bool ReadTableHead();
    void AppendEntry(const KvfQuickInfoRecord& entry);
    // Microseconds of `ticks` at the time resolution; a product beyond 64 bits wraps.
    uint64_t TimeOf(int64_t ticks) const { return TimeAt(ticks, m_timeResolution); }
    static uint64_t TimeAt(int64_t ticks, int32_t perTick) {
        return static_cast<uint64_t>(ticks) * static_cast<uint64_t>(static_cast<int64_t>(perTick));
    }
    static void DeserializeSubEntries(const std::vector<KvfSubEntry>& subEntries, PendingSubEntries& pending);
    void AppendSubEntries(PendingSubEntries& pending);
    // Withholds the times beyond a day of the rows from `from` on, told together.
    void WithholdTimesFrom(uint32_t from);
    // Empties every per-entry column whose length is not the count.
    void Trim();
    // Throws COMRAInvalidIndexException 32 for an index at or beyond the count.
    void CheckIndex(uint32_t index) const;
    // The entry's enhanced MS/MS record, or null.
    const EnhancedMSMSDataEx* EnhancedRecord(uint32_t index) const;
    // Values1 and Values2: with oldAcquisitionSoftware every -1 of a non-empty list becomes 1.
    bool NodeValues(std::vector<int32_t> (EnhancedMSMSDataEx::*getter)() const, std::vector<int32_t>& values,
                    uint32_t index) const;
    // Arrays1 and Arrays2: with oldAcquisitionSoftware the entry's precursors instead.
    bool NodeArrays(std::vector<std::vector<float>> (EnhancedMSMSDataEx::*getter)() const,
                    std::vector<std::vector<float>>& arrays, uint32_t index) const;
    // The entry's collection in `collections` through `indexColumn`, or null.
    template <class Collection>
    const Collection* EntryCollection(const std::vector<Collection>& collections,
                                      const std::vector<int32_t>& indexColumn, uint32_t index) const;

    CAcquisitionReadableFile m_table;
    // Where damage of the table was met; each is told once.
    std::set<uint64_t> m_toldDamage;
    KvfRecordDamageList m_damage;
    bool m_holdDamage = false;
    std::vector<std::string> m_heldDamage;
    std::exception_ptr m_openFailure;
    // The library header frame naming another container than analysis.kvf's: where and which.
    std::string m_foreignTable;
    int32_t m_status = kNoTable;
    std::optional<std::size_t> m_listedSpectra;
    bool m_tableHeadRead = false;
    // Entries were appended behind the rows (AppendEntries): no further row belongs behind them.
    bool m_rowsClosed = false;
    bool m_writerTailIsEnd = false;
    // Where the file's end cuts the table head frame, or lies where it would begin, as its writer
    // leaves it (writerTailIsEnd), in words and told as damage.
    std::string m_headTail;
    std::string m_headTailDamage;
    uint32_t m_count = 0;
    int32_t m_timeResolution = 0;
    bool m_oldAcquisitionSoftware = false;
    KvfTableRow m_row;  // reused for every row

    std::vector<uint64_t> m_times;
    std::vector<int64_t> m_ticks;
    // Set by WithholdTimesBeyondADay: what names the base with no second copy.
    std::string m_loneBase;
    /// The lone base puts every spectrum beyond a day, or wraps the times out of order: it is
    /// damaged, so every time it gives is withheld, also those of rows loaded later.
    bool m_loneBaseInDoubt = false;
    /// The lone base was judged on the first rows with a time stamp.
    bool m_loneBaseJudged = false;
    std::set<uint32_t> m_timeWithheld;
    std::vector<::QORV::OMRA::READ::CalibrationTransformatorPtr> m_transformators;
    std::vector<EnhancedMSMSDataEx> m_enhancedRecords;
    std::vector<int32_t> m_enhancedIndex;
    std::vector<ParameterValueCollectionEx<int32_t>> m_intCollections;
    std::vector<ParameterValueCollectionEx<double>> m_doubleCollections;
    std::vector<ParameterValueCollectionEx<std::vector<double>>> m_vectorCollections;
    std::vector<int32_t> m_intIndex;
    std::vector<int32_t> m_doubleIndex;
    std::vector<int32_t> m_vectorIndex;
    std::vector<int32_t> m_segmentNumbers;
    std::vector<int32_t> m_spectrumNumbers;
    std::vector<int32_t> m_dataFlags;
    std::vector<int32_t> m_polarities;
    std::vector<int32_t> m_acquisitionModes;
    std::vector<int32_t> m_arrayCounts;
    std::vector<int32_t> m_scanModes;
    std::vector<std::pair<float, float>> m_positionRanges;
    std::vector<float> m_firstLineValues;
    std::vector<float> m_highestIntensities;
    std::vector<float> m_intensitySums;
    std::vector<float> m_conditionValues;
    std::vector<std::vector<float>> m_precursorLists;
    // The entries' own precursor lists where the spectrum's other copy contradicts them and is
    // delivered in their place (DisputePrecursorList), by row.
    std::map<uint32_t, std::vector<float>> m_disputedPrecursorLists;
    std::vector<std::vector<uint8_t>> m_blobs;
    template <class T>
    static inline const std::vector<T> kNone{};
    bool m_allHaveSpectrumNumbers = true;
    bool m_allHaveSegmentNumbers = true;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
