#pragma once
// CKloReadAnalysis: one KLO analysis (a folder holding analysis.klo) through the data-access
// read interfaces. The constructor opens the container from the process-wide cache (read-only),
// reads the analysis record and the variable table and builds the spectrum list from the
// container's spectrum-summary collection; the meta information is answered from the records.
//
//   std::shared_ptr<const READ::IAcquiredData> analysis = KLO::OpenKloAnalysis(folder);
//   std::map<double, int32_t> times;
//   analysis->GetSpectrumIdIndexMap(times);  // retention time -> list position
//
// Nothing in the analysis folder is created or written. An analysis object and everything it
// hands out are used from one thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/klo/frontend/klo_global_data.h"
#include "backends/klo/frontend/klo_record_lookup.h"
#include "backends/klo/records/data_storage_records.h"
#include "backends/klo/tarnex/tarnex.h"
#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/record_view.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrageneric/parameter_definition_record.h"

namespace QORV {
namespace OMRA {
namespace KLO {

namespace OmraRead = ::QORV::OMRA::READ;

/// Item layouts of the spectrum summary.
constexpr uint32_t kSummaryLayout1 = 0xBFA00001u;
constexpr uint32_t kSummaryLayout2 = 0xBFA00002u;
constexpr uint32_t kSummaryLayout3 = 0xBFA00003u;
constexpr uint32_t kSummaryLayout4 = 0xBFA00004u;
constexpr uint32_t kSummaryLayout5 = 0xBFA00005u;

/// Hands a container back to the cache, removing it when this was its last user.
struct TarnexDeleter {
    void operator()(Tarnex::CTarnex* container) const noexcept;
};

/// Byte of a summary's presence flags that says it stores the precursor list.
inline constexpr std::size_t kPrecursorPresenceByte = 5;

/// Where the session walk stopped short of the file's end, what the file says of a kind of data a
/// spectrum lacks in what can be read.
enum class KloMissingData : uint8_t {
    /// Held in what can be read, or the walk was not stopped.
    None,
    /// A word of the file that is intact says the spectrum held it: its summary lists it among the
    /// line spectra (the summaries are keyed by the line data's kind). Lost with the stop, or not
    /// written yet in a session still being written; counted.
    Announced,
    /// Nothing in what can be read says whether the spectrum held it, and the spectrum keeps no
    /// data at all there: it is written in no output, and a conversion that exports that kind
    /// claims no total.
    WithSpectrum,
    /// Nothing in what can be read says whether the spectrum held it, while the spectrum keeps data
    /// of the other kind: it is written without it, uncounted, and a conversion that exports that
    /// kind claims no total.
    Unknown,
};

/// One entry of the spectrum list.
struct KloSpectrumSummary {
    uint32_t analysisKey1 = 0;
    uint32_t analysisKey2 = 0;
    uint32_t moduleId = 0;
    double retentionTime = 0.0;  ///< seconds
    int32_t spectrumNumber = 0;
    double summaryValue1 = 0.0;
    double massRangeLow = 0.0;
    double massRangeHigh = 0.0;
    double summaryValue5 = 0.0;
    double summaryValue6 = 0.0;
    double summaryValue7 = 0.0;
    std::vector<double> precursorMasses;
    uint32_t auxiliaryNumber = 0;
    std::vector<double> spectrumCodes;
    /// Bytes 0-3 set from layout 2, bytes 4-5 from layout 3, byte 6 from layout 5.
    std::array<uint8_t, 7> presenceFlags{};
    /// Left out by a summary that cannot be trusted (a condition value above 0 in summaries that
    /// fail their checksum): the spectrum keeps its place and its data are told lost when asked
    /// for.
    bool withheld = false;
    /// The summaries, which fail their checksum, give a precursor list no m/z can be: the list
    /// cannot be read (`withheld` too). Its length, the spectrum's MS level, still reads where
    /// `precursorLengthSettled`.
    bool precursorsRefused = false;
    /// The precursor list holds a value no m/z can be, and no other length of the list lets its
    /// summary item fit its layout with m/z values alone: its length is not in doubt.
    bool precursorLengthSettled = false;
    /// Written from its own data blocks alone: no summary gave it values.
    bool ownBlocksOnly = false;
    /// Of a spectrum written from its own data blocks alone: the fewest precursor values any
    /// summary that may be its own gives (those no other spectrum keeps, each read whole); 0 where
    /// one of them gives none or cannot be read.
    uint32_t leastPrecursorCount = 0;
    /// What the file says of its line data and of its profile data where they are not in what can
    /// be read (CKloReadAnalysis::DecideWalkStopLosses).
    KloMissingData missingLines = KloMissingData::None;
    KloMissingData missingProfile = KloMissingData::None;
    /// The spectrum's time is not known (no summary gives it, or the one a summary that fails
    /// its checksum gives is beyond reason): it is withheld, not written as 0 s.
    bool timeWithheld = false;
};

/// One spectrum-summary item as stored.
struct KloSummaryItem {
    uint32_t timeStamp = 0;
    float value1 = 0.0f;
    uint32_t spectrumNumber = 0;
    float low = 0.0f;
    float high = 0.0f;
    float value5 = 0.0f;
    float value6 = 0.0f;
    float value7 = 0.0f;
    uint32_t ticksLow = 0;
    uint32_t ticksHigh = 0;
    GVL::GENERIC::CBinary precursorBytes;
    GVL::GENERIC::CBinary codeBytes;
    uint32_t auxiliaryNumber = 0;
};

/// Whether `layout` is one this reader knows: 0 (the newest) or layouts 1 to 5.
bool IsKnownSummaryLayout(uint32_t layout) noexcept;

/// Reads the item `bytes` in `layout`, each field only when the layout holds it. An item
/// shorter than its layout, or a byte block longer than the item, fails through the view.
KloSummaryItem ReadSummaryItem(const GVL::GENERIC::RecordView& bytes, uint32_t layout);

/// Whether `layout` reads the item `bytes` exactly, to its last byte (ReadSummaryItem).
bool FitsLayout(const GVL::GENERIC::RecordView& bytes, uint32_t layout);

/// Whether `layout` would read the item `bytes` exactly, to its last byte, were its precursor
/// list's length word `length`: FitsLayout of the item with that word, told from the codes' length
/// word the list's length puts behind it, without copying the item or failing. False for a layout
/// without a precursor list.
bool FitsLayoutWithPrecursorLength(const GVL::GENERIC::RecordView& bytes, uint32_t layout,
                                   uint32_t length) noexcept;

/// Whether the length of the item's precursor list is settled by the item itself: no other length
/// lets it fit `layout` with a list of m/z values alone. A damaged length reads the words behind
/// the list as values (the codes' length first) or leaves values of the list out; where another
/// length fits so, nothing tells a damaged value from a damaged length, nor the MS level the list
/// gives. Asked of a list that holds a value no m/z can be; false for a layout without a list or
/// an item without its length word. Linear in the item's size.
bool PrecursorLengthSettled(const GVL::GENERIC::RecordView& item, uint32_t layout);

class CKloReadAnalysis : public OmraRead::IAcquiredData, public OmraRead::IAcquiredDataMetaInfo {
public:
    /// Opens `folder`/analysis.klo (its name found without regard to case) and reads the
    /// analysis. Damaged records raise COMRAContentException 7 (wrong magic), 100 (a read or
    /// length beyond the record) or COMRAGvlException 6 with "CKloAnalysis::CKloAnalysis " before
    /// the reason, each naming the container, the record and the offset; the container's own
    /// errors leave translated (TranslateKloException).
    explicit CKloReadAnalysis(const std::string& folder);
    CKloReadAnalysis(const CKloReadAnalysis&) = delete;
    CKloReadAnalysis& operator=(const CKloReadAnalysis&) = delete;
    ~CKloReadAnalysis() override;

    /// Set by the opener once the object is owned by a shared pointer.
    void SetSelfReference(const std::weak_ptr<CKloReadAnalysis>& self) { m_self = self; }

    // IAcquiredData
    OmraRead::CGuid GetSecondaryGuid() const override;
    /// 1, whatever is asked.
    int32_t QueryCapability(int32_t capability) const override;
    /// KLO analyses carry no identifier: 0, the output untouched.
    int32_t GetAnalysisGuid(OmraRead::CGuid& guid) const override;
    /// Reads the analysis record anew: true while its acquisition state is 2. A record that
    /// cannot be read raises the translated data-access exception.
    bool IsBeingAcquired() const override;
    /// Reloads the spectrum list from the container (the list object handed out stays the
    /// same) and builds new quick information over it; 2.
    int32_t Refresh() const override;
    std::shared_ptr<const OmraRead::IAcquiredDataMetaInfo> GetMetaInfo() const override;
    std::shared_ptr<const OmraRead::IInstrumentInfo> GetInstrumentInfo() const override;
    std::shared_ptr<const OmraRead::IAcquiredDataParameter> GetParameters() const override;
    /// Makes sure the spectrum list is loaded and builds the quick information over it unless it
    /// exists (CKloReadQuickInfo); failures leave through TranslateKloException.
    std::shared_ptr<const OmraRead::IQuickInfo> GetQuickInfo() const override;
    std::shared_ptr<const OmraRead::IExtensionObject> GetExtensionObject() const override;
    /// KLO analyses have no segments: 0, the output untouched.
    int32_t GetSegments(std::vector<std::shared_ptr<const OmraRead::ISegment>>& segments) const override;
    int32_t GetSegmentsSinceRefresh(
        std::vector<std::shared_ptr<const OmraRead::ISegment>>& segments) const override;
    /// One spectrum per list position (nothing is read yet), after building the parameter
    /// definitions when none exist (they fill the kind map the spectra split their values by):
    /// 1 for exactly one spectrum, else 256; -1 with the output emptied on any failure.
    int32_t GetSpectra(std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra) const override;
    int32_t RefreshAndGetSpectra(
        std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra) const override;
    /// 0, the output untouched.
    int32_t GetSpectraSinceLast(
        std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra) const override;
    /// Retention time -> list position (the first of equal times kept): 2, or 0 for an empty
    /// list or any failure (the map then empty).
    int32_t GetSpectrumIdIndexMap(std::map<double, int32_t>& idToIndex) const override;
    int32_t GetGuidIndexMap(std::map<OmraRead::CGuid, int32_t>& guidToIndex) const override;
    /// {0, 2 for more than one spectrum else 1, 0, 0}.
    OmraRead::AnalysisKind GetAnalysisKind() const override;
    /// The number of values of the precursor list the spectrum's summary gives it, also where the
    /// list is refused for its values (a value no m/z can be) but its length is settled
    /// (`precursorLengthSettled`): the MS level; 2. 3 where no summary gives the spectrum a list
    /// (one written from its own data blocks alone, a layout without lists) or its length is in
    /// doubt; 0 for a place beyond the list.
    int32_t GetPrecursorCountAt(uint32_t place, uint32_t& count) const override;
    /// Of a spectrum written from its own data blocks alone: `leastPrecursorCount`, 2, where it is
    /// above 0; 3 otherwise, and for a spectrum whose summary gives its count whole
    /// (GetPrecursorCountAt); 0 for a place beyond the list.
    int32_t GetLeastPrecursorCountAt(uint32_t place, uint32_t& count) const override;

    // IParameterDefinitionCollection. Failures leave as data-access exceptions
    // (TranslateKloException); a damaged variable table (an enumeration with fewer labels than
    // values, a group index outside the group names) is std::invalid_argument.
    /// Replaced by name -> id for every variable-table entry (the first of equal names kept); 2.
    int32_t GetParameterDefinitions(std::map<std::string, int32_t>& definitions) const override;
    /// Builds the definitions when there are none, then adds an entry for every int definition
    /// and then every double definition (ids already present keep theirs); 2 when the map is
    /// not empty, else 0.
    int32_t GetParameterDefinitionsAlt(
        std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& definitions) const override;

    // IAcquiredDataMetaInfo. Operations that read the container leave through
    // TranslateKloException.
    /// 10000 (10-ms ticks); 2.
    int32_t GetMicrosecondsPerTick(int32_t& microseconds) const override;
    /// The analysis folder's own name; 2.
    int32_t GetAnalysisName(std::string& text) const override;
    /// The name of the user record whose keys are the analysis record's user keys: 2; none: 0
    /// with the output untouched.
    int32_t GetOperatorName(std::string& text) const override;
    /// ISO-8601 with milliseconds ("<illegal time>" for an unset date); 2.
    int32_t GetAcquisitionDateTime(std::string& text) const override;
    /// Code 768 and the component value (ReadComponentValue); 2. A value text that is not a
    /// number passes as boost::bad_lexical_cast.
    int32_t GetInstrumentKind(OmraRead::InstrumentKind& kind) const override;
    /// The instrument name (ReadInstrumentName): 2, or 0 when it is empty.
    int32_t GetInstrumentName(std::string& text) const override;
    /// Emptied; 1.
    int32_t GetDescription(std::string& text) const override;
    /// The analysis key 1; 2.
    int32_t GetAnalysisNumber(int32_t& number) const override;
    /// Text 1 of the registration record; 2.
    int32_t GetAcquisitionSoftware(std::string& text) const override;
    /// Text 2 of the registration record; 2.
    int32_t GetAcquisitionSoftwareVersion(std::string& text) const override;
    /// The method folder beside analysis.klo (FindMethodFolder), else the method record's name;
    /// 2. The method record must exist.
    int32_t GetAcquisitionMethod(std::string& text) const override;
    /// The sample record's name; 2.
    int32_t GetSampleName(std::string& text) const override;
    /// Untouched; 1.
    int32_t GetSampleComment(std::string& text) const override;
    /// The ion-source code (ReadIonSourceCode); 2.
    int32_t GetIonSourceType(int32_t& type) const override;
    /// 1.
    int32_t HasCalibration() const override;
    /// Untouched; 1.
    int32_t GetReferenceCalibrators(std::map<SpectrumTypeKey, std::shared_ptr<ICalibrationInformationCommon>>&
                                        calibrators) const override;

    // Look-ups of the analysis (public for the spectra and the tests).
    /// The module id: key 3 of the first module block found for the method keys with kind 1000,
    /// 5000 or 22000; 0 when there is none or anything fails.
    uint32_t GetModuleID() const;
    /// The first word of the global-data block: the summary item layout; 0 when there is none.
    uint32_t GetSummaryVersion() const;
    /// Reads the variable table. No table block, or an empty one, is COMRAContentException 144
    /// naming the table searched; when the analysis record whose keys the search uses does not
    /// match its block checksum, the failure names that record and its offset.
    void FillVarTab();
    /// The global-data payload behind its layout word. A missing block fails with the stream's
    /// read error (GVL code 2).
    void ReadGlobalData(GVL::GENERIC::CBinary& globalData) const;
    /// Builds the double and int definitions from the variable table and enters each defined id
    /// into the kind map (entries already there stay). For every map the first entry of an id
    /// is kept; entries of kinds other than 1 (double) and 2 (int) are left out.
    void BuildParameterDefinitions() const;
    /// The instrument name: the instrument-information blob's third text; without a blob the
    /// enumeration label of the analysis value of "iInstrType" (or "Instrument"); when still
    /// empty the instrument record's text 2 cut before its last "_", else before its last blank.
    void ReadInstrumentName(std::string& text) const;
    /// The ion-source code of the enumeration label of the analysis value of "iSourceType" (or
    /// "Ion Source Type"); 0 for any other label, no value or no such parameter.
    int32_t ReadIonSourceCode() const;
    /// The component record's text 4 as a float (ParseComponentValue).
    float ReadComponentValue() const;
    /// The sample record's name.
    void ReadSampleName(std::string& text) const;
    /// Loads the spectrum list unless it is loaded.
    void EnsureSpectrumList() const;
    /// Rebuilds the spectrum list from the container's summary (ReadSummaryItems,
    /// ReadCheckedSummaryLayout, MakeEntries), decides what a stopped session walk costs each
    /// spectrum (DecideWalkStopLosses) and puts the entries into the list (InstallSpectrumList);
    /// the list object stays the one handed out, and keeps its entries when the rebuild fails.
    void LoadSpectrumList() const;
    /// Tells the conversion once (OMRA::ReportDamage) where the container's session walk stopped
    /// short of the file checksum, which spectra lost all their data by it (they stay listed, and
    /// the conversion counts each when it finds its data lost; those only an unreadable summary
    /// numbered are counted here by OMRA::ReportSpectraLost) and which lost their line data; with
    /// none of these, that spectra listed only past the stop cannot be known. Where no summary
    /// collection lists every spectrum (single summaries, or none in what can be read), the spectra
    /// whose data lay past the stop are told lost without a total (OMRA::ReportSpectraCountUnknown);
    /// where spectra lack a kind of data nothing says they held, a conversion of that kind claims no
    /// total either. A session still being written is told as such, its spectra without data as not
    /// written yet. When no spectrum keeps any data, that is the analysis's failure:
    /// COMRAContentException 100 saying where the walk stopped.
    void TellWalkStop() const;
    /// The numbers of the spectra the summary lists whose data the sessions held lack, when the
    /// walk stopped short; empty otherwise.
    const std::vector<int32_t>& LostSpectra() const noexcept { return m_stop.lost; }
    /// The numbers of the spectra the summary lists that keep data in what can be read but lack
    /// their line data there, when the walk stopped short; empty otherwise.
    const std::vector<int32_t>& SpectraWithoutLines() const noexcept { return m_stop.withoutLines; }
    /// Appends the entry of element `position` of the summary.
    void AddSpectrumSummary(uint32_t position, const GVL::GENERIC::RecordView& element, uint32_t layout,
                            uint32_t moduleId) const;

    const std::shared_ptr<std::vector<KloSpectrumSummary>>& SpectrumList() const noexcept {
        return m_spectra;
    }
    const CAnalysisDataEntry& AnalysisEntry() const noexcept { return m_analysis; }
    const CGenericVarTab& VariableTable() const noexcept { return m_varTab; }
    const std::shared_ptr<Tarnex::CTarnex>& Container() const noexcept { return m_container; }
    const std::map<int32_t, ParameterDefinitionRecord<double>>& DoubleDefinitions() const noexcept {
        return m_doubleDefinitions;
    }
    const std::map<int32_t, ParameterDefinitionRecord<int32_t>>& IntDefinitions() const noexcept {
        return m_intDefinitions;
    }
    const std::shared_ptr<ParameterKindMap>& KindMap() const noexcept { return m_kinds; }

private:
    /// Name -> id of every variable-table entry, the first of equal names kept.
    std::map<std::string, int32_t> ParameterNameMap() const;
    /// Builds the definitions when both maps are empty.
    void EnsureParameterDefinitions() const;
    /// The enumeration label of the one analysis value of the int parameter named `name` (or
    /// else `alternative`) in `globalData`; empty when there is no such parameter, not exactly
    /// one value, no int definition or no label for the value.
    std::string EnumerationLabelOf(const GVL::GENERIC::CBinary& globalData, const char* name,
                                   const char* alternative) const;

    /// The spectrum summaries the container holds, read into `buffer`, one view into it per
    /// summary: the summary blocks of the analysis, else the older quick-information blocks. A
    /// collection block that cannot be read fails naming it. Summaries collected from one block
    /// each, one of them failing its checksum, are read block by block (ItemsOfSummaryBlocks); a
    /// count their records do not fill, in summaries that fail their checksum, is told and the
    /// records they hold are read (ItemsBehindDamagedCount); in intact summaries it fails.
    /// `damaged` tells whether a block they were read from fails its checksum, `fromCollection`
    /// whether one collection block lists them all. The views name their record by `record`, which
    /// receives the name and must outlive them, as `buffer` must.
    std::vector<GVL::GENERIC::RecordView> ReadSummaryItems(GVL::GENERIC::CBinary& buffer, std::string& record,
                                                           bool& damaged, bool& fromCollection) const;
    /// The summary records of the merged summaries `view` behind a count they do not fill: told
    /// (OMRA::ReportDamage), and the count the container keeps cut to them.
    std::vector<GVL::GENERIC::RecordView> ItemsBehindDamagedCount(const GVL::GENERIC::RecordView& view,
                                                                  const std::string& record,
                                                                  uint32_t moduleId) const;
    /// The summary layout (ReadSummaryLayout). A layout this reader does not know is
    /// COMRAContentException 304 where the global data match their checksum; where they do not,
    /// it is held against the summaries (HoldSummariesAgainstBlocks).
    uint32_t ReadCheckedSummaryLayout(bool& checksumOk) const;
    /// The entries of the summary `items` in `layout`. Summaries, or a layout word, that do not
    /// match their checksum, and any summaries where the walk stopped, are held against the data
    /// blocks (HoldSummariesAgainstBlocks); a condition value above 0 in summaries that fail their
    /// checksum withholds its spectrum (WithholdUntrustedConditions).
    std::vector<KloSpectrumSummary> MakeEntries(const std::vector<GVL::GENERIC::RecordView>& items,
                                                uint32_t layout, bool layoutChecksumOk,
                                                bool summariesDamaged) const;
    /// The one place that decides what a session walk stopped short of the file's end costs the
    /// spectra of `entries`, and whether the totals are known: for each spectrum and each kind of
    /// data it lacks in what can be read, whether a word of the file says it held that kind
    /// (KloSpectrumSummary::missingLines, missingProfile); which spectra lost all their data, and
    /// which their line data (m_stop). A spectrum keeps its place in the list either way, so that
    /// the spectra after it keep their numbers and names. Where the walk reached the file's end,
    /// nothing is missing.
    void DecideWalkStopLosses(std::vector<KloSpectrumSummary>& entries, bool fromCollection) const;
    /// Puts `entries` into the list handed out, names the spectra by their places from there on,
    /// holds values read from summaries that fail their checksum to the rest of the file
    /// (HoldSummaryValuesToFile) and tells the block damage met.
    void InstallSpectrumList(std::vector<KloSpectrumSummary> entries, bool summariesDamaged) const;
    /// The entry of element `position` of the summary.
    KloSpectrumSummary MakeSpectrumSummary(uint32_t position, const GVL::GENERIC::RecordView& element,
                                           uint32_t layout, uint32_t moduleId) const;
    /// The entry of spectrum `number` written from its own data blocks alone: none of the values
    /// only a summary holds (time, codes, precursors, m/z range); the presence flags of `layout`.
    /// Its precursors, and so its MS level, are its line data's (CKloReadSpectrumImpl).
    KloSpectrumSummary OwnBlocksEntry(uint32_t number, uint32_t layout, uint32_t moduleId) const;
    /// The entries of the summary `items` held against the spectra's data blocks, for summaries
    /// or a layout word (`layoutDamaged`) that do not match their checksums: a summary is kept
    /// where its number is named once and a data block carries it. A layout word the items do
    /// not fit (or one this reader does not know), a number named more than once, a number no
    /// data block carries and a spectrum with data blocks whose summary is not kept are told
    /// (OMRA::ReportDamage); each such spectrum with data blocks gets an entry of its own
    /// (OwnBlocksEntry), placed by its number. Where the session walk stopped, a number no data
    /// block carries is kept (its spectrum is lost with the stop) as long as the entries do not
    /// outnumber the summaries, the highest numbers taken for damage first; with a layout word the
    /// items contradict, the summaries beyond the spectra with data are counted (m_unnamedLost).
    std::vector<KloSpectrumSummary> HoldSummariesAgainstBlocks(
        const std::vector<GVL::GENERIC::RecordView>& items, uint32_t layout, bool layoutDamaged,
        uint32_t moduleId) const;
    /// Withholds the entries whose condition value, read from summaries that fail their
    /// checksum, is above 0: told (OMRA::ReportDamage), their value set to 0 so that they keep
    /// their places, and marked KloSpectrumSummary::withheld.
    void WithholdUntrustedConditions(std::vector<KloSpectrumSummary>& entries) const;
    /// Holds the values of `entries`, read from summaries that fail their checksum, to what the
    /// rest of the file says: a precursor list (the MS level) to the one the spectrum's own line
    /// data hold (taken in its place where they differ, the line data matching their checksum),
    /// or, where they hold none, to what an m/z can be (a spectrum whose list holds no such value
    /// is withheld, as WithholdUntrustedConditions withholds); a retention time to the order of
    /// the spectra (one more than a day beyond the times beside it, or not on every longest run of
    /// the others in order, is withheld: set to 0). Each is told with the spectrum by its place.
    void HoldSummaryValuesToFile(std::vector<KloSpectrumSummary>& entries) const;
    /// The summary records of `view` (the merged summaries behind their frame) read within the
    /// bounds of the blocks they were collected from, one record a block: a block whose bytes are
    /// not one whole record is left out and told (OMRA::ReportDamage), the blocks after it are read.
    std::vector<GVL::GENERIC::RecordView> ItemsOfSummaryBlocks(
        const GVL::GENERIC::RecordView& view,
        const std::vector<Tarnex::CTarnex::CSummaryContainer::Piece>& pieces) const;
    /// The first word of the global-data block (GetSummaryVersion); `checksumOk` tells whether
    /// the block matches its checksum (true without a block).
    uint32_t ReadSummaryLayout(bool& checksumOk) const;
    /// Runs `body`; every failure leaves through TranslateKloException, naming the container.
    template <class Body>
    auto Translated(Body&& body) const -> decltype(body());

    std::string m_folder;
    std::shared_ptr<Tarnex::CTarnex> m_container;
    std::string m_folderCopy;
    std::shared_ptr<std::vector<KloSpectrumSummary>> m_spectra;
    mutable std::shared_ptr<const OmraRead::IQuickInfo> m_quickInfo;
    CAnalysisDataEntry m_analysis;
    /// Where m_analysis was read from.
    KloRecordOrigin m_analysisOrigin;
    std::weak_ptr<CKloReadAnalysis> m_self;
    CGenericVarTab m_varTab;
    mutable std::map<int32_t, ParameterDefinitionRecord<double>> m_doubleDefinitions;
    mutable std::map<int32_t, ParameterDefinitionRecord<int32_t>> m_intDefinitions;
    std::shared_ptr<ParameterKindMap> m_kinds;
    mutable bool m_listLoaded = false;
    /// The spectra WithholdUntrustedConditions withheld.
    mutable std::vector<int32_t> m_withheld;
    /// Spectra lost where the walk stopped whose numbers only summaries that cannot be read
    /// held (a damaged layout word): counted with the listed ones, in no list.
    mutable std::size_t m_unnamedLost = 0;
    /// What the session walk's stop costs the spectra (DecideWalkStopLosses), told by TellWalkStop.
    struct WalkStopLosses {
        /// How many spectra the summary lists.
        std::size_t listed = 0;
        /// The spectra whose data all lay behind the stop, and those that lost their line data
        /// only, by their places in the list.
        std::vector<int32_t> lost;
        std::vector<int32_t> withoutLines;
        /// The summaries read are no collection: spectra listed only past the stop are lost, and
        /// how many cannot be known.
        bool countUnknown = false;
        /// Some spectrum lacks line data, or profile data, of which nothing says whether it held
        /// them: a conversion of that kind claims no total.
        bool linesUnknown = false;
        bool profileUnknown = false;
    };
    mutable WalkStopLosses m_stop;
    mutable bool m_walkStopTold = false;
};

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
