#pragma once
// CAnalysisReadImpl: the reader of one KVF analysis. The constructor opens analysis.kvf, opens
// and checks the index analysis.kvf_idx, collects the offsets of every segment, spectrum and
// analysis-level record (from the index, or from the spectrum table of a finished analysis
// without index), looks up the scan compressor and loads the meta information with calib.bin.
// The operations then read one record per request at its stored offset.
//
// One recursive mutex guards the reader: the constructor and every operation that moves the
// position of analysis.kvf or the index hold it, so one reader serves one request at a time.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/acquisition_readable_file.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_ianalysis.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_table_row.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omracompression/compressor_registry.h"
#include "omra/src/omracompression/icompressor.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CAnalysisMetaInfoImpl;
class CSpectrumConditionImpl;
class CQuickInfoCollectionImpl;

/// The maker's acquisition-control software whose versions 2.0 to 2.2 wrote MS/MS node values
/// the quick information has to correct. Empty: no analysis counts as written by it.
inline constexpr const char* kOldAcquisitionSoftwareName = "";

struct KvfReaderOptions {
    /// The name IsOldAcquisitionSoftware compares with; empty disables the test.
    std::string oldAcquisitionSoftwareName = kOldAcquisitionSoftwareName;
    /// Where the scan compressor is looked up; null: the process's registry.
    CompressorRegistry* compressors = nullptr;
};

/// The offsets of one spectrum's records in analysis.kvf; 0 = absent.
struct SpectrumOffsets {
    uint64_t condition = 0;
    uint64_t line = 0;
    uint64_t scan = 0;
    uint64_t extension = 0;
    /// The kinds of data (1 profile, 2 line) index entries naming the spectrum announce where its
    /// records cannot be read: an entry refused or skipped whose payload holds, a record the
    /// file's end cuts.
    int32_t announced = 0;

    /// The kinds of data the records listed give the spectrum, as data flags (1 profile, 2 line).
    int32_t ListedKinds() const noexcept { return (scan != 0 ? 1 : 0) | (line != 0 ? 2 : 0); }
    /// The kinds of data its writer wrote, as far as the index tells: listed or announced.
    int32_t Kinds() const noexcept { return ListedKinds() | announced; }
};

/// One compressor-list entry as read.
struct KvfCompressorEntry {
    KvfCompressorEntryHead head{};
    std::string name;
};

class CAnalysisReadImpl final : public READ::IAnalysis {
public:
    /// Opens the analysis in `folder`, which may also name analysis.kvf itself. Throws the
    /// data-access exceptions of the open (COMRAFileException 120, 123, 124, 129, 98;
    /// COMRAContentException 8, 100, 131, 133, 144, 1796; COMRACompressionException 1798; the
    /// index's timeouts and version errors).
    explicit CAnalysisReadImpl(const std::string& folder, KvfReaderOptions options = {});
    CAnalysisReadImpl(const CAnalysisReadImpl&) = delete;
    CAnalysisReadImpl& operator=(const CAnalysisReadImpl&) = delete;
    ~CAnalysisReadImpl() override;

    void GetAnalysisKind(READ::AnalysisKind& kind) override;
    void GetSecondaryGuid(GVL::GENERIC::CGuid& guid) const override;
    bool QueryCapability(int32_t capability) const override;
    void GetAnalysisGuid(GVL::GENERIC::CGuid& guid) const override;
    bool IsBeingAcquired() override;
    void Refresh() override;
    void GetInstrumentInfo(std::shared_ptr<const READ::IInstrumentInfo>& info) override;
    void GetAnalysisMetaInfo(std::shared_ptr<const READ::IAnalysisMetaInfo>& metaInfo) const override;
    void GetAnalysisCondition(std::shared_ptr<const READ::IAnalysisCondition>& condition) override;
    /// Built over analysis.kvf_xtr on the first call. A finished analysis whose table cannot be
    /// opened or holds fewer rows than there are spectra gets the collection of its own
    /// quick-information list instead, so that no spectrum goes missing from the export; one
    /// without a list of its own whose table belongs to another analysis gets the quick
    /// information its spectrum conditions hold.
    void GetQuickInfoCollection(std::shared_ptr<READ::IQuickInfoCollection>& collection) override;
    void GetExtensionObject(std::shared_ptr<void>& object) const override;
    void GetFormatVersion(int32_t& version) const override;
    bool ReservedOperation12() const override;
    bool RefreshSpectrumCount() const override;
    bool ReservedOperation14() const override;

    void GetNumberOfSegments(int32_t& count) override;
    void GetSegment(int32_t& segmentNumber, std::shared_ptr<const READ::ISegmentCondition>& segment,
                    uint32_t index) override;
    void GetNumberOfSpectra(int32_t& count) override;
    void HasScanSpectrum(bool& has, uint32_t index) override;
    void HasLineSpectrum(bool& has, uint32_t index) override;
    void HasSpectrumExtension(bool& has, uint32_t index) override;

    void GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                     READ::LineSpectrumPtr& line, int32_t& lineNumber, int32_t& segmentNumber,
                     uint32_t index) override;
    void GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                     READ::ScanSpectrumPtr& scan, int32_t& scanNumber, int32_t& segmentNumber,
                     uint32_t index) override;
    void GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                     READ::LineSpectrumPtr& line, int32_t& lineNumber, READ::ScanSpectrumPtr& scan,
                     int32_t& scanNumber, int32_t& segmentNumber, uint32_t index) override;
    void GetSpectrum(READ::ExtensionPtr& extension, int32_t& extensionNumber, uint32_t index) override;
    void GetSpectrum(READ::ScanSpectrumPtr& scan, int32_t& scanNumber, uint32_t index) override;
    void GetSpectrum(READ::LineSpectrumPtr& line, int32_t& lineNumber, uint32_t index) override;
    void GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber, int32_t& segmentNumber,
                     uint32_t index) override;
    void GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                     READ::LineSpectrumPtr& line, int32_t& lineNumber, int32_t& segmentNumber,
                     READ::ExtensionPtr& extension, int32_t& extensionNumber, uint32_t index) override;
    void GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                     READ::ScanSpectrumPtr& scan, int32_t& scanNumber, int32_t& segmentNumber,
                     READ::ExtensionPtr& extension, int32_t& extensionNumber, uint32_t index) override;
    void GetSpectrum(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                     READ::LineSpectrumPtr& line, int32_t& lineNumber, READ::ScanSpectrumPtr& scan,
                     int32_t& scanNumber, int32_t& segmentNumber, READ::ExtensionPtr& extension,
                     int32_t& extensionNumber, uint32_t index) override;

    /// What the open collected, for the tests and the factory.
    const std::string& GetFolder() const noexcept { return m_folder; }
    const std::string& GetPath() const noexcept { return m_path; }
    int32_t GetIndexState() const noexcept { return m_indexState; }
    std::vector<SpectrumOffsets> GetSpectrumOffsets() const;
    std::vector<uint64_t> GetSegmentOffsets() const;
    const std::vector<KvfCompressorEntry>& GetCompressorEntries() const noexcept {
        return m_compressorEntries;
    }
    int32_t GetTimeStampBase() const noexcept { return m_timeStampBase; }
    bool IsOldAcquisitionSoftware() const;
    bool GetOldAcquisitionSoftwareFlag() const noexcept { return m_oldAcquisitionSoftware; }

    /// Whether `name` and `version` are versions 2.0 to 2.2 of the software `knownName`
    /// (empty: never): the version must read as an integer, '.', an integer.
    static bool IsOldAcquisitionSoftware(const std::string& knownName, const std::string& name,
                                         const std::string& version);

private:
    void Open();
    // Reads a record of fixed `length` (its type peeked) at the position; one the file's end
    // cuts is told as the cut ("cut short at 0x30, inside its library header at 0x24").
    void ReadFixedRecord(void* record, uint32_t length, const char* name);
    void ReadDirectory();
    void ReadLibraryHeader();
    void ReadCompressorList();
    void LookupScanCompressor();
    // TryOpen of the index. A version word of another format gives 304 with
    // m_indexHeaderDamage saying so; other failures of the open leave as they do.
    [[nodiscard]] int32_t OpenIndex();
    void TakeIndex();
    void TakeFinishedTables();
    // An index whose header does not fit the analysis (m_indexHeaderDamage): a finished analysis
    // is read from its own tables, as one without an index, and the damage told; otherwise
    // COMRAContentException with the index state's code naming the index and the damage.
    void TakeTablesInPlaceOfIndex();
    // The directory names the analysis's own spectrum table, quick-information list and meta
    // information, as only a finished analysis's does.
    bool ListsItsOwnRecords() const noexcept;
    // Tells a copy of a finished analysis.kvf cut short within its own lists at its end.
    void TellOwnListsCutAway();
    // An index whose header frames are damaged (code 164) beside an analysis.kvf that lists no
    // records of its own: reopened past them where they are whole, the head frame behind them
    // reads and the container GUID is this analysis's (told); true when it is open.
    bool ReopenIndexPastHeaderDamage();
    void TakeSpectrumTable(const std::vector<uint8_t>& record, uint64_t base);
    // Whether analysis.kvf ends before its spectrum table does, in words ("cut short at 0xbf7,
    // inside its spectrum table at 0xb4f"); empty where what is left does not show a cut (a
    // damaged size or offset).
    std::string DescribeCutBeforeTableEnd();
    // Whether analysis.kvf ends before the end of the quick-information list its directory names,
    // and what is left shows the cut (DescribeCutBeforeTableEnd): a copy taken while the
    // analysis was written, whose list is not there to read.
    bool OwnListCutAway();
    // Makes the quick-information collection on first use (the table, or analysis.kvf's own list)
    // and, for a finished analysis, holds the spectra against it once: rows lost with the
    // spectra behind them end the list of spectra there.
    void ReadQuickInfo();
    // The steps of making the collection (ReadQuickInfo): the table opened, what stands in for it
    // (analysis.kvf's own list, the spectrum conditions), its damage told with what came of it,
    // the writer's state settled, and times of a lone time-stamp base withheld.
    void TakeQuickInfo();
    // A table that cannot be read where nothing stands in for it: its header damage, or its
    // open failure, thrown.
    void RefuseTableWithoutStandIn(const CQuickInfoCollectionImpl& table);
    // The table's damage to tell; `tableAtWriterTail`: its end is where its writer has got to.
    std::vector<std::string> TakeTableDamage(CQuickInfoCollectionImpl& table, bool finished,
                                             bool& tableAtWriterTail);
    // The quick information of every spectrum the index lists made from their conditions, the
    // table's damage told so.
    void ReadQuickInfoByConditions(const CQuickInfoCollectionImpl& table,
                                   const std::vector<std::string>& tableDamage);
    // The spectra the index lists behind the table's rows read by their conditions, told so.
    void ReadSpectraBehindTheRowsByConditions(CQuickInfoCollectionImpl& table,
                                              const std::vector<std::string>& tableDamage);
    // The table's damage told with what it costs: the rows read, or analysis.kvf's own list read.
    void TellTableDamage(const CQuickInfoCollectionImpl& table, const std::vector<std::string>& tableDamage);
    // The times a time-stamp base with no second copy puts beyond a day withheld.
    void WithholdTimesOfALoneBase(CQuickInfoCollectionImpl& table, bool finished);
    // " and analysis.kvf has no quick-information list", or that it is cut short before its end.
    std::string OwnListMissing() const;
    // The segment and spectrum offsets a spectrum table record lists, spectra in key order; a
    // condition key its place mends goes to `damage`.
    static void ParseSpectrumTable(const std::vector<uint8_t>& record, uint64_t base,
                                   std::vector<uint64_t>& segments, std::vector<SpectrumOffsets>& spectra,
                                   KvfRecordDamageList& damage);
    // Damage met reading index entries: what is wrong and where, whether reading went on past it
    // (`count` entries skipped) or stopped there.
    struct IndexDamage {
        std::string text;
        bool skipped = false;
        std::size_t count = 1;
        // The file the text is about when it is not the index (whose reports say "one entry
        // skipped" of themselves).
        std::string file = std::string();
    };
    // Reads the entries behind the last one applied. Damage not met before is reported, unless
    // `damage` takes it.
    void LoadIndexEntries(std::vector<IndexDamage>* damage = nullptr);
    // Reads the index-table head frame unless it was read before; false where it is not there
    // (yet), with damage that is no writer's state added to `damage`.
    bool ReadIndexHeadOnce(std::vector<IndexDamage>* damage);
    // Reads the next index entry frame into `entry`; `pastTheEnd`: its record lies beyond
    // analysis.kvf, `fileLength` bytes long. A spectrum's entry naming a number above `maxSpectra`,
    // or above `maxListed` for a record beyond analysis.kvf, is refused.
    KvfListFrame ReadIndexEntryFrame(KvfIndexEntry& entry, bool& pastTheEnd, uint64_t fileLength,
                                     uint64_t maxSpectra, uint64_t maxListed);
    // Applies the entries up to the list's end or the damage reading stops at; damage not met
    // before goes to `met`. Returns the entries skipped for naming records beyond the file's end.
    std::size_t ReadIndexEntryFrames(uint64_t fileLength, std::vector<IndexDamage>& met);
    // An entry skipped or refused (`pastTheEnd`: for naming a record beyond analysis.kvf): the
    // kind of data it names for its spectrum, where its payload holds; else that an entry named
    // nothing.
    void NoteKindsOfEntryNotRead(const KvfIndexEntry& entry, bool pastTheEnd, bool skipped,
                                 uint64_t maxSpectra);
    // The damage told for `beyond` entries naming records past analysis.kvf's end and for the
    // record the file's end cuts (`cutRecord`, in words; empty: none).
    IndexDamage RecordsPastTheEnd(std::size_t beyond, const std::string& cutRecord, uint64_t fileLength);
    // The end of the record at `offset` by its size; 0 where its head does not read or its size
    // reaches past analysis.kvf's end.
    uint64_t RecordEnd(uint64_t offset);
    // Reads `count` bytes at `offset` of analysis.kvf into `bytes`; false where the file holds
    // too few bytes there, or the read fails. The record head and the 32-bit word at `offset`
    // are read so.
    bool ReadBytesAt(uint64_t offset, void* bytes, std::size_t count);
    bool ReadRecordHeadAt(uint64_t offset, KvfRecordHead& head);
    bool ReadWordAt(uint64_t offset, uint32_t& value);
    // The records analysis.kvf holds one after another from `from` on, each head read as a
    // record's (its tag, a known type, a size of at least a head), up to `until` (0: none), the
    // first head that does not read, or the file's end; at most `most` of them.
    struct RecordChain {
        std::vector<uint16_t> types;
        bool reachesUntil = false;  // the last one ends exactly at `until`
        bool cut = false;           // the last one reaches past the file's end
    };
    RecordChain ChainOfRecords(uint64_t from, uint64_t until, std::size_t most);
    // Where an index entry was skipped that names nothing: the kinds of data (1 profile, 2 line)
    // of the records analysis.kvf holds for spectrum `index` behind its condition that no entry
    // lists.
    int32_t UnlistedKindsOf(std::size_t index);
    // The spectrum part that begins last in analysis.kvf, when its record reaches past the end
    // of the file: its offset is cleared, and the text says which it was; else empty.
    std::string DropRecordCutByTheEnd(uint64_t fileLength);
    // After damage: drops the spectra from the first one without a condition on, but for the
    // single spectrum whose condition entry alone was skipped, which is lost in its place.
    void DropUnlistedSpectra();
    // The number of the one spectrum without a condition ahead of `tail` where the entries read to
    // the index's end list a condition for every spectrum behind it up to `tail`; 0 where there is
    // no such single gap.
    uint32_t SingleConditionGap(std::size_t tail) const;
    // Where the spectra the file's end cut away begin: each from there on has no condition, and
    // its condition entry named a record beyond the end (m_conditionsCut).
    std::size_t CutTail() const;
    // Drops the spectra from `cut` on, keeping what the index gave for them.
    void DropSpectraFrom(std::size_t cut);
    // Keeps the spectrum `number` in its place, lost: no record of it is read.
    void LoseSpectrumOfConditionGap(uint32_t number);
    // For a spectrum without a condition kept in its place: counts its data lost, and whether it
    // is one.
    bool LoseSpectrumInPlace(uint32_t index);
    // The spectra lost: the one lost in its place, then the `lostBehind` of the `own` behind the
    // last one listed.
    std::string LostSpectraNamed(uint64_t own, uint64_t lostBehind) const;
    // Whether analysis.kvf's own spectrum table lists a record, a segment or the meta
    // information that the index does not (a table that does not read counts as such).
    bool IndexLacksWhatTheTableLists();
    // Parses analysis.kvf's own spectrum table into `segments` and `spectra`, with the damage it
    // meets; false where the table does not read.
    bool ParseOwnSpectrumTable(std::vector<uint64_t>& segments, std::vector<SpectrumOffsets>& spectra,
                               KvfRecordDamageList& damage);
    // Whether analysis.kvf_xtr holds more rows than one ahead of the spectra the index lists, or,
    // closed by its writer, more rows than the index lists: a writer writes a spectrum's row
    // first, then its index entries, and closes the table once every spectrum is written.
    bool TableShowsIndexCut();
    // What analysis.kvf_xtr holds as the rules that judge the index ask it: whether it opened, its
    // rows, whether its writer closed it, whether its rows read without damage, and their data
    // flags.
    struct TableGlance {
        bool writerTailIsEnd = false;  // read with its end where its writer has got to
        bool opened = false;
        std::size_t rows = 0;
        bool closed = false;
        bool whole = false;
        std::vector<int32_t> flags;
        bool kept = false;  // read while the index is taken, telling nothing: asked again, not read again
    };
    // The table read with `writerTailIsEnd` (CQuickInfoCollectionImpl), or as read before while the
    // index is taken (m_keepTableGlance) where that reading told nothing; null where its reading
    // throws a data-access exception. Valid until the next call.
    const TableGlance* GlanceAtTable(bool writerTailIsEnd);
    // Where the index ends as its writer may leave it (m_indexTail): whether a writer can have left
    // it there, or the copy was cut short, which goes to `damage`.
    void JudgeIndexTail(std::vector<IndexDamage>& damage);
    // Where the last record the index lists begins (0: it lists none).
    uint64_t LastListedRecord() const;
    // Where analysis.kvf's fixed head ends: its directory, header record and compressor table,
    // which its writer writes before it creates the side files; the file's length where the head
    // is cut.
    uint64_t FixedHeadEnd();
    // How many spectra the records analysis.kvf holds behind the last one the index lists belong
    // to, up to 3: the data records of the spectrum it lists last, then each spectrum (or segment,
    // or the lists that finish the analysis) a writer adds. More than one: no writer left them.
    // `nextBegun`: a spectrum condition lies among them.
    std::size_t SpectraBehindTheIndex(bool& nextBegun);
    // Where analysis.kvf_xtr, not closed, holds the row of the spectrum after the last one the
    // index lists: whether analysis.kvf lacks that spectrum's records, whole, behind the last record
    // the index lists. A writer appends them before the row: a copy without them was taken while
    // the writer went on. `told` says so.
    bool RowAheadLacksItsRecords(std::string& told);
    // Whether analysis.kvf holds from `at` on the records of spectrum `number` (counted from 1) as
    // its writer appends them, each of its type and numbered as that spectrum, none cut by the
    // file's end: its condition, then its data records, every kind of data in `kinds` (1 profile,
    // 2 line) among them.
    bool HoldsWholeRecordsOf(uint64_t at, uint32_t number, int32_t kinds);
    // An analysis.kvf not finished whose index ends as its writer leaves it and lists no spectrum:
    // COMRAContentException 133 saying that the analysis is still being acquired.
    void RefuseWhileNoSpectrumWritten();
    // Tells once, when the quick information is read, that the analysis is still being acquired,
    // with the spectra it holds so far, where a side file ends as its writer leaves it: the index
    // (m_indexTail), or the table where `tableAtWriterTail` (it holds a row for every spectrum the
    // index lists). True where one does.
    bool SettleWriterState(CQuickInfoCollectionImpl* table, bool tableAtWriterTail);
    // A finished analysis whose index, or table where `tableTail` says so, lacks its file-end
    // record alone: told once for each, as files their writer has not closed.
    void TellSideFilesNotClosed(const std::string& tableTail);
    // Where the index ends as its writer leaves it in an analysis not finished: the last spectrum
    // it lists is no spectrum yet where its index entries lack a kind of data that its row in
    // `table`, or where it has none its spectrum condition, says its writer wrote.
    void DropSpectrumStillBeingWritten(const CQuickInfoCollectionImpl& table);
    // The quick information of spectra `from` on, made from their spectrum conditions and the
    // records listed for them as a writer makes it (QuickInfoFromConditions).
    std::vector<KvfQuickInfoRecord> EntriesFromConditions(std::size_t from);
    // A finished analysis whose index is damaged: every offset the index lacks is taken from
    // analysis.kvf's own spectrum table (and the meta information's from its directory), as an
    // analysis without side files is read. False, taking nothing, when there is no table to
    // read; else `taken` counts the spectra that got an offset from it.
    bool TakeWhatTheIndexLacks(std::size_t& taken);
    // Reports damage met in the index, the last report saying what came of it: how many spectra
    // were taken from the spectrum table (`taken`, when it was read), how many are lost.
    void ReportIndexDamage(const std::vector<IndexDamage>& damage, const std::size_t* taken = nullptr);
    // ", 3 of 200 spectra lost" (the analysis's own count), or ", the index lists 197 spectra";
    // with `taken`: "; 3 of 200 spectra taken from analysis.kvf's spectrum table, none lost".
    // `lost` is set to the spectra lost.
    std::string SpectraLostText(const std::size_t* taken, std::size_t& lost);
    // Tells the conversion, once, that how many spectra the analysis holds cannot be known.
    void CountUnknown();
    // The spectra the index gives a condition for.
    std::size_t ListedSpectra() const noexcept;
    // The number of spectra analysis.kvf's own spectrum table or quick-information list holds;
    // 0 when it has neither.
    uint32_t OwnSpectrumCount();
    // Whether analysis.kvf ends before a record its directory names: the file is cut short.
    bool AnalysisCutShort();
    // Applies an entry read whole from the frame at `frame`. An entry that names a spectrum's
    // record another entry already lists another of for that spectrum is settled
    // (SettleTwoEntries). False where this entry is the one skipped.
    bool ApplyIndexEntry(const KvfIndexEntry& entry, uint64_t frame, std::vector<IndexDamage>& met);
    // Settles `entry`, from the frame at `frame`, against the entry applied before it for the same
    // spectrum's record of its type (`slot` among a spectrum's records), by the records' own
    // spectrum numbers: the entry whose record keeps the number it names stands, the other is
    // damage, told in `met`; where neither or both do, neither stands, and no later entry for that
    // record does either. False where `entry` is the one skipped.
    bool SettleTwoEntries(const KvfIndexEntry& entry, std::size_t slot, uint64_t frame,
                          std::vector<IndexDamage>& met);
    // The spectrum number the record of `type` (a spectrum's condition or data) at `offset` keeps
    // in its own words; 0 where its head does not read as one of that type.
    uint32_t OwnNumberOfRecord(uint64_t offset, uint16_t type);
    bool OpenMetaInfo();
    void ReadCalibrationFile(CAnalysisMetaInfoImpl& metaInfo);

    void CheckIndex(uint32_t index, uint64_t count, const char* context) const;
    void ReadSpectrumCondition(READ::SpectrumConditionPtr& condition, int32_t& spectrumNumber,
                               int32_t& segmentNumber, uint32_t index, const char* context);
    // Reads the condition of spectrum `index` ahead of the spectrum, for what reading it checks
    // and keeps; a failure of its own is left to be met where the spectrum is read.
    READ::SpectrumConditionPtr ReadConditionAhead(uint32_t index);
    // The condition for the spectrum forms; logs 137 when it comes back empty.
    READ::SpectrumConditionPtr RequireCondition(int32_t& spectrumNumber, int32_t& segmentNumber,
                                                uint32_t index);
    void ReadLineSpectrum(READ::LineSpectrumPtr& line, int32_t& lineNumber, uint32_t& storedSpectrum,
                          const READ::SpectrumConditionPtr& condition, uint32_t index);
    void ReadScanSpectrum(READ::ScanSpectrumPtr& scan, int32_t& scanNumber, uint32_t& storedSpectrum,
                          const READ::SpectrumConditionPtr& condition, uint32_t index);
    void ReadExtension(READ::ExtensionPtr& extension, int32_t& extensionNumber, uint32_t& storedSpectrum,
                       uint32_t index);
    // Spectrum `index`'s calibration gives `point` (a line peak or a profile point, with where it
    // lies) the m/z `mz`, which no m/z can be, and nothing else in the file gives the spectrum's
    // values theirs: told on its calibration block (or its condition), and its data of `kind` lost.
    void LoseDataWithoutMz(uint32_t index, const READ::SpectrumConditionPtr& condition, SpectrumDataKind kind,
                           const std::string& point, double mz);
    // The analysis file's own name, as damage reports name it.
    std::string AnalysisFileName() const;
    // Spectrum `index` lost to damage of its condition, which `text` says (told once): from now on
    // each request for its data counts them lost instead of reading them.
    void LoseSpectrum(uint32_t index, const std::string& text);
    // True when spectrum `index` was lost; its data of `kind` are then counted lost.
    bool SpectrumLost(uint32_t index, SpectrumDataKind kind) const;
    // A part record of spectrum `index` at `offset` that cannot be read, which `text` says: told,
    // and its data of `kind` counted lost.
    void LosePart(uint32_t index, SpectrumDataKind kind, const char* record, uint64_t offset,
                  const std::string& text);
    // Why the record of `type` (called `name`) at `offset` could not be read, in words.
    std::string DescribePartFailure(const COMRABaseException& e, uint16_t type, const char* name,
                                    uint64_t offset);
    // The spectrum number `condition` stores (from 1); 0 without a condition of this reader.
    static uint32_t OwnSpectrumNumber(const READ::SpectrumConditionPtr& condition);
    // Tells what a record read from analysis.kvf contradicts in itself (`spectrum`: the 1-based
    // spectrum it belongs to, 0 for none), each text once.
    void ReportRecordDamage(const KvfRecordDamageList& damage, std::size_t spectrum);
    // COMRAContentException 32 "identifier mismatch" when a part's stored spectrum number is not
    // the condition's (handed out as `spectrumNumber`, the stored number - 1).
    static void CheckIdentifier(const READ::SpectrumConditionPtr& condition, int32_t spectrumNumber,
                                uint32_t partSpectrum);
    // The transformator for a part record of the spectrum of `condition`: a copy of the one made
    // from the same calibration bytes before, made anew when the bytes differ. Calibration bytes
    // from which no transformator can be made are damage: told, with the
    // part's data of `kind` counted lost, and `lost` set (the part is then not read).
    qorv::calibration::ICalibrationTransformatorPtr CalibrationFor(
        const READ::SpectrumConditionPtr& condition, uint32_t index, SpectrumDataKind kind, bool& lost);
    // A finished analysis whose quick information holds fewer entries than it lists spectra:
    // COMRAContentException 133 naming what is missing.
    void CheckQuickInfoCovers(const READ::IQuickInfoCollection& quickInfo);
    // Data flags that leave out a kind of data the spectrum table lists records of: the flags
    // are mended and the contradiction told, so no spectrum is dropped as one without data.
    void MendDataFlags();
    // A quick-information condition value above 0 leaves its spectrum out of the export; it is a
    // copy of the spectrum condition's, so the conditions of those spectra are read to hold the
    // copies against each other (CheckCopies).
    void MendConditionValues();
    // The quick-information times beyond reason (beyond a day, or out of the order of the
    // spectra): the conditions of those spectra are read to hold the copies against each other.
    void MendTimes();
    // Notes the spectra whose quick-information time lies beyond a day or out of the order of
    // the spectra, before any condition is held against its copies.
    void FindTimesInDoubt();
    // The spectrum's time stamp, condition value and polarity stand in its condition and in its
    // quick information. Each contradiction is told with both values. The quick information's
    // time and the condition's polarity are kept unless they are beyond reason and the other
    // copy is not; a contradiction on whether the spectrum is written at all withholds it.
    void CheckCopies(CSpectrumConditionImpl& condition, uint32_t index);
    // The precursor m/z values and the calibration bytes of the condition against their copies in
    // the quick information (CheckCopies): each contradiction told with both values. Of two
    // precursor m/z values, or two lists of different lengths, neither is confirmed: the
    // condition's is kept, and the copy is handed on as disputed.
    void CheckPrecursorCopies(CSpectrumConditionImpl& condition, uint32_t index,
                              CQuickInfoCollectionImpl& quickInfo);
    // Sets the list `kept` of the condition into the quick information where the copy differs,
    // handing on the copy where it and `kept` give two m/z values at the places `disputedAt`.
    static void HandOnPrecursorCopy(CQuickInfoCollectionImpl& quickInfo, uint32_t index,
                                    const std::vector<float>& kept, const std::vector<float>& copy,
                                    const std::vector<std::size_t>& disputedAt);
    void CheckCalibrationCopy(CSpectrumConditionImpl& condition, uint32_t index,
                              const CQuickInfoCollectionImpl& quickInfo);
    // Words of a condition just read that its copies settle, before its damage is told: a
    // spectrum number its place and its quick information agree against, a precursor list read
    // by its size where its quick information's copy confirms that. What is settled is kept in
    // m_conditionMends and applied to every reading of the condition (ApplyConditionMends).
    void WeighConditionWords(const CSpectrumConditionImpl& condition, uint32_t index,
                             KvfRecordDamageList& damage);
    void ApplyConditionMends(CSpectrumConditionImpl& condition, uint32_t index) const;
    // Where the next record the analysis lists behind `offset` begins (0: none is listed).
    uint64_t NextListedRecord(uint32_t index, uint64_t offset) const;
    // The spectrum condition at `offset` read by its sub-records, where its size, type word or
    // region offset contradicts them and they are laid out as a condition's are written from
    // behind its head up to the next record listed (`next`): its bytes with those words mended,
    // what was mended in `told`; empty otherwise.
    std::vector<uint8_t> ConditionBySubRecords(uint64_t offset, uint64_t next, std::string& told);
    // Whether the spectrum is withheld (CheckCopies); its data of `kind` are then counted lost.
    bool Withheld(SpectrumDataKind kind, uint32_t index) const;
    // An analysis.kvf without lists of its own whose analysis.kvf_xtr lists more spectra than
    // the index: the spectra only the table lists are told and counted lost.
    void CountSpectraOnlyTheTableLists(const READ::IQuickInfoCollection& table);
    // A finished analysis read through analysis.kvf_xtr, whose times are taken with the meta
    // information's time-stamp base: the copy in analysis.kvf's quick-information list held
    // against it. False where the list keeps no copy that can be read.
    bool HoldBaseAgainstList(CQuickInfoCollectionImpl& table);
    // The rows analysis.kvf_xtr holds; 0 when it cannot be read.
    // `whole`: read to its end without damage; `flags`, where given: the kinds of data of each row.
    std::size_t TableRowCount(bool& whole, std::vector<int32_t>* flags = nullptr);
    // Reports, of the spectra `first` to `last` (1-based) reported lost, those whose rows in
    // `flags` give them no profile or no line data, beyond what was reported before.
    void ReportKindsOfLostSpectra(const std::vector<int32_t>& flags, std::size_t first, std::size_t last);
    // The quick-information list of analysis.kvf as a collection; null when there is none.
    std::shared_ptr<READ::IQuickInfoCollection> QuickInfoFromList();
    // The quick information of the spectra the index lists, made from their spectrum conditions
    // and the records listed for them as a writer makes it: for an analysis.kvf without a list of
    // its own whose analysis.kvf_xtr belongs to another analysis. It keeps no copy of a word the
    // conditions do not hold, and none is held against the conditions.
    std::shared_ptr<READ::IQuickInfoCollection> QuickInfoFromConditions();
    // The precursor values of `condition` that no m/z can be, of which no other copy is kept
    // (`copies` says so in the text): withheld for every reading of the condition, and told.
    void WithholdUnsettledPrecursors(CSpectrumConditionImpl& condition, uint32_t index,
                                     const std::string& copies);
    // The quick-information list at `offset` where its type word or its size contradicts its
    // entries, which are laid out as written, as many as it counts, up to its size or to the
    // spectrum table behind it (or, where the directory names no record behind it and its size
    // cannot be read as it stands, to the file's end): the record with its head mended, and the
    // damage told in `damage`. Empty where the list is read as it stands.
    std::vector<uint8_t> ReadQuickInfoListByItsEntries(uint64_t offset, KvfRecordDamageList& damage);
    // The spectrum table at `offset` where its size cannot be read as it stands, but its lists,
    // laid out as written by their counts, end exactly where the next record the directory names
    // begins (or at the file's end where it names none behind the table): the record with its
    // size mended, and the damage told in `damage`. Empty where it is read as it stands.
    std::vector<uint8_t> ReadSpectrumTableByItsLists(uint64_t offset, KvfRecordDamageList& damage);

    std::string m_folder;
    std::string m_path;
    GVL::GENERIC::CGuid m_analysisGuid;
    CFileAccessLOWSTDIO m_file;
    // The spectrum records are read at their offsets without seeking.
    CPositionalRecordReader m_records{m_file};
    // The spectrum condition read last and its offset. A spectrum's parts each ask for its
    // condition (the parameters, and the calibration of the profile and of the lines), and a
    // record once written does not change, so it is parsed once for all of them.
    uint64_t m_lastConditionOffset = 0;
    std::shared_ptr<CSpectrumConditionImpl> m_lastCondition;
    // The spectra whose condition was held against their quick information, those whose
    // quick-information time is beyond reason, and those withheld by a contradiction on
    // whether they are written (their data are counted lost).
    std::vector<bool> m_copiesChecked;
    // Per spectrum: its line values were weighed on an earlier reading and nothing was in doubt.
    std::vector<bool> m_lineValuesSound;
    // What the copies of a condition's words settled, by spectrum index: kept here, as the
    // condition itself is read again whenever another was read in between.
    struct ConditionMend {
        std::optional<uint8_t> polarity;
        std::optional<std::vector<float>> precursors;
        std::optional<uint32_t> spectrumNumber;
        std::optional<std::vector<uint8_t>> calibration;  // the stored calibration's bytes
    };
    std::map<uint32_t, ConditionMend> m_conditionMends;
    // Whether the quick information holds precursor lists at all (asked once).
    std::optional<bool> m_quickInfoHasPrecursors;
    std::set<uint32_t> m_timeInDoubt;
    std::set<uint32_t> m_withheld;
    // The calibration bytes deserialized last and their transformator, which is never handed out
    // itself: each part record gets a copy of its own.
    std::vector<uint8_t> m_calibrationBlob;
    qorv::calibration::ICalibrationTransformatorPtr m_calibrationPrototype;
    CAcquisitionReadableFile m_index;
    int32_t m_indexState = OmraError::FileMissing;
    // What in the index's header frames does not fit this analysis ("side-file header frame at
    // 0x0: version ..."); empty when nothing.
    std::string m_indexHeaderDamage;
    bool m_indexHeadRead = false;
    // Where damage of the index was met; each is told once.
    std::set<uint64_t> m_toldIndexDamage;
    // Damage of the index was told: the spectra it lists are not all the analysis holds.
    bool m_indexDamageTold = false;
    // The index's reading stopped at damage: the entries behind it are not read.
    bool m_indexStopped = false;
    // How many spectra the analysis holds cannot be known (told once).
    bool m_countUnknown = false;
    // The highest spectrum number an entry of a spectrum's condition or data names whose CRC holds,
    // applied or refused for an offset beyond analysis.kvf: the spectra the index knows of. A
    // number the files cannot hold refuses its entry as damage (ReadIndexEntryFrame) and counts
    // nothing here.
    uint32_t m_indexNamedSpectra = 0;
    // The record damage told so far.
    std::set<std::string> m_toldRecordDamage;
    // The spectra dropped behind a spectrum the index lost, by index, as the index gave them: what
    // those spectra held, where the index was read to its end.
    std::map<uint32_t, SpectrumOffsets> m_droppedSpectra;
    // An index entry was skipped whose payload names nothing that can be read.
    bool m_entryUnnamed = false;
    // Whole index entry frames skipped for damage behind the last entry read: entries its writer
    // wrote, each for a record analysis.kvf holds behind the last one listed.
    std::size_t m_trailingSkippedEntries = 0;
    // Index entries that name records beyond the end of a copy of analysis.kvf cut short: every
    // record behind the last one read, up to the cut, is one the index lists.
    std::size_t m_entriesPastTheEnd = 0;
    // analysis.kvf ends before a record the index lists ends (one named beyond its end, or one its
    // end cuts): it was copied before the index, and holds none of the records a writer appends
    // behind the last one the index lists.
    bool m_analysisBehindIndex = false;
    // The last reading of analysis.kvf_xtr for the rules that judge the index (GlanceAtTable), and
    // whether the index is being taken, while which a reading that told nothing is kept.
    std::optional<TableGlance> m_tableGlance;
    bool m_keepTableGlance = false;
    // analysis.kvf_xtr holds the row of the spectrum after the last one the index lists, and
    // analysis.kvf lacks that spectrum's records: the copy was taken while the writer went on, and
    // that spectrum is lost.
    bool m_rowAheadLost = false;
    // The spectra lost to damage of their conditions, by index, with what was damaged.
    std::map<uint32_t, std::string> m_lostSpectra;
    // The spectra, by number, lost in their places for want of their conditions: the one whose
    // condition entry alone a skipped index entry frame took while entries read behind it list the
    // spectra after it, and those whose condition two entries list where nothing settles which.
    std::set<uint32_t> m_conditionGaps;
    // The reading of the index entries stopped at a frame it could not pass.
    bool m_entryFramesStopped = false;
    // The spectra, by number, whose condition entry, read whole, names a record beyond the end of
    // a copy of analysis.kvf cut short, or whose condition record the end cuts: lost with the cut,
    // at the tail, not in their places.
    std::set<uint32_t> m_conditionsCut;
    // Where the entry applied for each spectrum's record of each kind (condition, profile, line,
    // extension) begins in the index, by spectrum index (0: none applied); and the records two
    // entries list for one spectrum that nothing settled, which no later entry settles either.
    std::vector<std::array<uint64_t, 4>> m_entryFrames;
    std::set<std::pair<uint32_t, uint16_t>> m_contestedEntries;
    // The parameter definitions told to contradict a kind of value table (told once each).
    std::set<std::pair<uint64_t, uint16_t>> m_toldDefinitionMismatches;
    // Spectra reported lost so far (each is reported once).
    std::size_t m_spectraReportedLost = 0;
    // Of those, the ones reported without profile and without line data.
    std::size_t m_lostReportedWithout[2] = {0, 0};
    bool m_beingAcquired = false;
    // analysis.kvf names neither a quick-information list nor a spectrum table: its writer has not
    // finished it (or was stopped). Its side files end where the writer has got to.
    bool m_unfinished = false;
    // Told once that the analysis is still being acquired.
    bool m_toldBeingAcquired = false;
    // Where the index ends as its writer may leave it, without its file-end record, in words
    // ("ends at 0x2ee2 without its file-end record"); empty where it does not, or where its end
    // is told as damage.
    std::string m_indexTail;
    // The index's end, where its writer may have got to, was told cut short: what the copy shows is
    // no writer's state.
    bool m_indexToldCut = false;
    // analysis.kvf holds the condition of a spectrum behind the last record the index lists: the
    // spectrum its writer is at.
    bool m_nextSpectrumBegun = false;
    // Of an analysis.kvf not finished beside an index without its file-end record: the spectra it
    // has begun at least, those the index lists and those whose records lie behind (up to 3).
    std::size_t m_spectraBegun = 0;
    // The last spectrum the index lists was dropped as one its writer has not finished.
    bool m_lastSpectrumUnfinished = false;
    KvfAnalysisDirectory m_directory{};
    KvfLibraryHeader m_libraryHeader;
    KvfCompressorListHead m_compressorListHead{};
    std::vector<KvfCompressorEntry> m_compressorEntries;
    std::shared_ptr<READ::IQuickInfoCollection> m_quickInfo;
    // Whether m_quickInfo is built over analysis.kvf_xtr, and whether it has been checked to
    // cover the spectra.
    bool m_quickInfoFromTable = false;
    // m_quickInfo was made from the spectrum conditions (QuickInfoFromConditions).
    bool m_quickInfoFromConditions = false;
    // Damage of analysis.kvf_xtr ended its rows (told): spectra without a row are lost to it.
    bool m_tableRowsLost = false;
    // analysis.kvf was cut short before the end of the quick-information list its directory names.
    bool m_ownListCutAway = false;
    bool m_quickInfoChecked = false;
    std::vector<uint64_t> m_segmentOffsets;
    std::vector<SpectrumOffsets> m_spectra;
    std::shared_ptr<CAnalysisMetaInfoImpl> m_metaInfo;
    int32_t m_timeStampBase = 0;
    bool m_oldAcquisitionSoftware = false;
    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<ICompressor> m_scanCompressor;
    uint64_t m_instrumentInfoOffset = 0;
    uint64_t m_metaHeadOffset = 0;
    uint64_t m_analysisConditionOffset = 0;
    KvfReaderOptions m_options;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
