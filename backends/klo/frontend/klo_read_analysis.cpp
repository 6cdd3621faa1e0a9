#include "backends/klo/frontend/klo_read_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "backends/klo/frontend/klo_exception.h"
#include "backends/klo/frontend/klo_read_quick_info.h"
#include "backends/klo/frontend/klo_read_spectrum.h"
#include "backends/klo/frontend/klo_record_lookup.h"
#include "backends/klo/frontend/klo_spectrum_payload.h"
#include "foundation/gvl/src/generic/gvl_error_codes.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/parameter_definition_entry_impl.h"
#include "omra/src/omrahelper/path_helper.h"
#include "omra/src/omrahelper/plausible_values.h"
#include "omra/src/omrahelper/text_helper.h"

namespace QORV {
namespace OMRA {
namespace KLO {

namespace {

using GVL::GENERIC::CBinary;
using GVL::GENERIC::RecordView;
using GVL::GENERIC::RecordViewStream;
using Tarnex::CKey;
using Tarnex::CSearchOptions;

constexpr const char* kContainerName = "analysis.klo";
constexpr const char* kConstructorPrefix = "CKloAnalysis::CKloAnalysis ";
/// Key 4 of the module blocks, tried in this order.
constexpr uint32_t kModuleKinds[] = {1000, 5000, 22000};
/// The spectrum code that holds the condition value (a value above 0 leaves a spectrum out).
constexpr std::size_t kConditionCode = 4;
/// Each summary element is at least its byte block's length word.
constexpr uint32_t kMinElementBytes = 4;
/// The frame of the merged summaries: the "CArray" tag and the count.
constexpr uint32_t kCollectionFrameBytes = 8;

/// Layouts compare as signed 32-bit numbers: 0 reads as newer than every layout 1 to 5.
bool AtLeast(uint32_t layout, uint32_t than) noexcept {
    return static_cast<int32_t>(layout) >= static_cast<int32_t>(than);
}

std::string Hex(uint32_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << std::uppercase << value;
    return text.str();
}

/// The float32 values of `bytes`, widened; a remainder of fewer than 4 bytes is ignored.
std::vector<double> Floats(const CBinary& bytes) {
    std::vector<double> values;
    const uint32_t count = bytes.GetSize() / 4;
    values.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        float value = 0.0f;
        std::memcpy(&value, bytes.GetData() + 4 * i, sizeof value);
        values.push_back(static_cast<double>(value));
    }
    return values;
}

/// A byte block of the summary: u32 length, then the bytes, viewed in place; a length beyond the
/// bytes left fails through the view before anything is read for it.
RecordView ReadByteBlock(RecordViewStream& in) {
    uint32_t length = 0;
    in >> length;
    const RecordView block = in.View().Sub(in.doGetReadPos(), length);
    in.doSkip(length);
    return block;
}

/// The bytes of a byte block of a summary item.
CBinary CopyByteBlock(RecordViewStream& in) {
    const RecordView block = ReadByteBlock(in);
    if (block.size() == 0) return CBinary();
    return CBinary(std::string(reinterpret_cast<const char*>(block.Bytes(0, block.size())),
                               static_cast<std::size_t>(block.size())));
}

/// The name a variable-table entry is known by: text0, or the display name when text0 is empty
/// (tables before version 1.1 store none).
const std::string& EntryName(const CGenericVarTabEntry& entry) {
    return entry.text0.empty() ? entry.text1 : entry.text0;
}

/// "value:label" for each value of the entry, separated by ';'.
std::string EnumerationText(const CGenericVarTabEntry& entry) {
    if (entry.list2.size() < entry.list1.size())
        throw std::invalid_argument("variable-table entry " + std::to_string(entry.id) + " has " +
                                    std::to_string(entry.list1.size()) + " enumeration values but " +
                                    std::to_string(entry.list2.size()) + " labels");
    std::string text;
    for (std::size_t i = 0; i < entry.list1.size(); ++i) {
        if (i != 0) text += ';';
        text += entry.list1[i];
        text += ':';
        text += entry.list2[i];
    }
    return text;
}

/// Every text of the variable table as UTF-8 (the maker's texts are single-byte text of the
/// acquisition computer's code page unless they are UTF-8 already), so that its names, units and
/// enumeration labels reach the data-access model in one form.
void DecodeVarTabTexts(CGenericVarTab& table) {
    for (std::string& name : table.groupNames) name = DecodeMakerText(name);
    for (CGenericVarTabEntry& entry : table.entries) {
        for (std::string* text : {&entry.text0, &entry.text1, &entry.text2, &entry.text3, &entry.text4})
            *text = DecodeMakerText(*text);
        for (std::vector<std::string>* list : {&entry.list1, &entry.list2})
            for (std::string& text : *list) text = DecodeMakerText(text);
    }
}

/// "spectrum 4", "spectra 2-3, 7": spectrum numbers in ascending order, each once, runs of
/// consecutive numbers joined; `one` and `several` name what is numbered.
template <class Number>
std::string SpectraNamed(std::vector<Number> numbers, const char* one = "spectrum ",
                         const char* several = "spectra ") {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::string text = numbers.size() == 1 ? one : several;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t last = i;
        while (last + 1 < numbers.size() && int64_t{numbers[last + 1]} == int64_t{numbers[last]} + 1) ++last;
        if (i != 0) text += ", ";
        text += std::to_string(numbers[i]);
        if (last != i) text += "-" + std::to_string(numbers[last]);
        i = last + 1;
    }
    return text;
}

/// The code the instrument kind is reported with.
constexpr int16_t kInstrumentKindCode = 0x0300;

/// For each of `values`, the length of the longest run in order (not decreasing) that ends there.
std::vector<std::size_t> LongestRunsEndingAt(const std::vector<double>& values) {
    std::vector<double> tails;
    std::vector<std::size_t> lengths(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto at = std::upper_bound(tails.begin(), tails.end(), values[i]);
        lengths[i] = static_cast<std::size_t>(at - tails.begin()) + 1;
        if (at == tails.end())
            tails.push_back(values[i]);
        else
            *at = values[i];
    }
    return lengths;
}

/// Which of `times` lie on every longest run of the times in order (not decreasing): those the
/// order of the others confirms.
std::vector<bool> InEveryLongestRun(const std::vector<double>& times) {
    const std::size_t n = times.size();
    const std::vector<std::size_t> ending = LongestRunsEndingAt(times);
    std::vector<double> mirrored(n);
    for (std::size_t i = 0; i < n; ++i) mirrored[i] = -times[n - 1 - i];
    const std::vector<std::size_t> mirroredEnding = LongestRunsEndingAt(mirrored);
    std::size_t longest = 0;
    for (std::size_t length : ending) longest = std::max(longest, length);
    std::vector<bool> onSome(n);
    std::map<std::size_t, std::size_t> atLength;  // how many on some longest run end a run of a length
    for (std::size_t i = 0; i < n; ++i) {
        onSome[i] = ending[i] + mirroredEnding[n - 1 - i] - 1 == longest;
        if (onSome[i]) ++atLength[ending[i]];
    }
    std::vector<bool> onEvery(n);
    for (std::size_t i = 0; i < n; ++i) onEvery[i] = onSome[i] && atLength[ending[i]] == 1;
    return onEvery;
}

/// A value an m/z can be: finite, no subnormal (as a count or length read as a float is), and above
/// 0 as the writers print it (8 decimals): a tiny float would be written as an m/z of 0.
bool IsMassValue(double value) noexcept {
    return std::isfinite(value) && value >= kLeastMz &&
           std::fpclassify(static_cast<float>(value)) == FP_NORMAL;
}

/// "500.5, 0, 0": values as the warnings give them.
std::string ValuesText(const std::vector<double>& values) {
    std::ostringstream text;
    for (std::size_t i = 0; i < values.size(); ++i) text << (i == 0 ? "" : ", ") << values[i];
    return text.str();
}

}  // namespace

void TarnexDeleter::operator()(Tarnex::CTarnex* container) const noexcept {
    if (container == nullptr) return;
    try {
        Tarnex::CTarnex::ReleaseTarnex(container, true, false);
    } catch (...) {
        // A destructor path: the cache reports what it cannot release.
    }
}

bool IsKnownSummaryLayout(uint32_t layout) noexcept {
    return layout == 0 || (layout >= kSummaryLayout1 && layout <= kSummaryLayout5);
}

namespace {

/// From layout 3, where an item's precursor list's length word stands, behind the fixed fields
/// ReadSummaryItemFrom reads first, and where the list's values begin.
constexpr uint64_t kPrecursorLengthAt = 44;
constexpr uint64_t kPrecursorValuesAt = kPrecursorLengthAt + 4;

/// The item at the position of `in`, in `layout`.
KloSummaryItem ReadSummaryItemFrom(RecordViewStream& in, uint32_t layout) {
    KloSummaryItem item;
    in >> item.timeStamp >> item.value1;
    if (AtLeast(layout, kSummaryLayout2))
        in >> item.spectrumNumber >> item.low >> item.high >> item.value5 >> item.value6;
    if (layout == kSummaryLayout2) {
        uint32_t unused = 0;
        in >> unused;
    }
    if (AtLeast(layout, kSummaryLayout3)) {
        uint32_t unused = 0;
        in >> item.value7 >> item.ticksLow >> item.ticksHigh >> unused;
        item.precursorBytes = CopyByteBlock(in);
        item.codeBytes = CopyByteBlock(in);
    }
    if (AtLeast(layout, kSummaryLayout5)) in >> item.auxiliaryNumber;
    return item;
}

}  // namespace

bool FitsLayout(const RecordView& bytes, uint32_t layout) {
    try {
        RecordViewStream in(bytes);
        static_cast<void>(ReadSummaryItemFrom(in, layout));
        return in.doGetReadPos() == bytes.size();
    } catch (...) {
        // Shorter than the layout, or a byte block beyond the item.
        return false;
    }
}

bool FitsLayoutWithPrecursorLength(const RecordView& item, uint32_t layout, uint32_t length) noexcept {
    // Behind the fixed fields and the list's length word: the list, then the codes' byte block and,
    // from layout 5, the auxiliary number, which must end at the item's last byte. Nothing before
    // the codes' length word bears on the fit but the list's length.
    if (!AtLeast(layout, kSummaryLayout3)) return false;
    const uint64_t tail = AtLeast(layout, kSummaryLayout5) ? 4 : 0;
    if (!item.Holds(kPrecursorValuesAt + length, 4 + tail)) return false;
    uint32_t codes = 0;
    std::memcpy(&codes, item.Bytes(kPrecursorValuesAt + length, 4), sizeof codes);
    return codes == item.size() - kPrecursorValuesAt - length - 4 - tail;
}

bool PrecursorLengthSettled(const RecordView& item, uint32_t layout) {
    if (!AtLeast(layout, kSummaryLayout3) || !item.Holds(kPrecursorLengthAt, 4)) return false;
    const uint32_t length = item.Load<uint32_t>(kPrecursorLengthAt);
    // Each other length is one test of the words behind it: linear in the item's size.
    for (uint64_t other = 0; kPrecursorValuesAt + other <= item.size(); ++other) {
        // A list that takes a value no m/z can be is none, nor any longer one.
        if (other != 0 && other % 4 == 0 && !IsMassValue(item.Load<float>(kPrecursorValuesAt + other - 4)))
            break;
        if (other != length && FitsLayoutWithPrecursorLength(item, layout, static_cast<uint32_t>(other)))
            return false;
    }
    return true;
}

namespace {

/// The number of precursor values the summary gives where its list is read whole: every value one
/// an m/z can be, or its length settled (PrecursorLengthSettled); 0 otherwise.
uint32_t PrecursorCountIfWhole(const KloSpectrumSummary& entry) {
    const std::vector<double>& masses = entry.precursorMasses;
    if (!entry.precursorLengthSettled && !std::all_of(masses.begin(), masses.end(), IsMassValue)) return 0;
    return static_cast<uint32_t>(std::min<std::size_t>(masses.size(), std::numeric_limits<uint32_t>::max()));
}

/// Bytes 0-3 from layout 2, bytes 4-5 from layout 3, byte 6 from layout 5.
std::array<uint8_t, 7> PresenceFlags(uint32_t layout) {
    const uint8_t from2 = AtLeast(layout, kSummaryLayout2) ? 1 : 0;
    const uint8_t from3 = AtLeast(layout, kSummaryLayout3) ? 1 : 0;
    return {from2,
            from2,
            from2,
            from2,
            from3,
            from3,
            static_cast<uint8_t>(AtLeast(layout, kSummaryLayout5) ? 1 : 0)};
}

}  // namespace

KloSummaryItem ReadSummaryItem(const RecordView& bytes, uint32_t layout) {
    RecordViewStream in(bytes);
    return ReadSummaryItemFrom(in, layout);
}

CKloReadAnalysis::CKloReadAnalysis(const std::string& folder)
    : m_folder(folder),
      m_container(Tarnex::CTarnex::GetTarnex(ResolveNameInFolder(folder, kContainerName), true),
                  TarnexDeleter()),
      m_folderCopy(folder),
      m_spectra(std::make_shared<std::vector<KloSpectrumSummary>>()),
      m_kinds(std::make_shared<ParameterKindMap>()) {
    try {
        // Until the spectrum list is built, spectra are named by their keys.
        NameSpectraBy(*m_container, KloSpectrumPlace());
        TellChecksumDamage(*m_container);
        // What the session walk met (a directory that does not match its checksum) first.
        TellBlockDamage(*m_container);
        m_analysisOrigin = ReadAnalysisDataEntry(*m_container, m_analysis);
        FillVarTab();
        EnsureSpectrumList();
        TellWalkStop();
    } catch (...) {
        TellHeldBlockDamage(*m_container);
        KloFailurePlace place = PlaceIn(*m_container);
        place.prefix = kConstructorPrefix;
        try {
            TranslateKloException(place);
        } catch (COMRABaseException& e) {
            // A damaged record the analysis is opened with costs the whole analysis.
            if (!e.GetRecordKind().empty()) e.AddDetail("the analysis cannot be read without it");
            throw;
        }
    }
}

template <class Body>
auto CKloReadAnalysis::Translated(Body&& body) const -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        TranslateKloException(PlaceIn(*m_container));
    }
}

CKloReadAnalysis::~CKloReadAnalysis() {
    if (m_container) NameSpectraBy(*m_container, KloSpectrumPlace());
}

uint32_t CKloReadAnalysis::GetModuleID() const {
    try {
        for (uint32_t kind : kModuleKinds) {
            const CSearchOptions search(Tarnex::DATABLOCK_DS_MODULE, CKey::Value(m_analysis.methodKey1),
                                        CKey::Value(m_analysis.methodKey2), CKey::Any(), CKey::Value(kind),
                                        CKey::Any());
            const uint32_t id = m_container->FindSingleIDOf(search, false);
            if (id == 0) continue;
            Tarnex::eDataBlockType type = Tarnex::DATABLOCK_NONE;
            uint32_t flags = 0;
            Tarnex::KeyArray keys{};
            CBinary payload;
            m_container->ReadDataBlockDirect(id, type, flags, keys, payload);
            return keys[2].isNull ? 0u : keys[2].value;
        }
    } catch (...) {
        // Any failure of the look-up means "no module".
    }
    return 0;
}

uint32_t CKloReadAnalysis::GetSummaryVersion() const {
    bool checksumOk = true;
    return ReadSummaryLayout(checksumOk);
}

uint32_t CKloReadAnalysis::ReadSummaryLayout(bool& checksumOk) const {
    KloBlock block;
    ReadDataBlockByKeys(*m_container, m_analysis.analysisKey1, m_analysis.analysisKey2, 0, kGlobalDataKind,
                        GetModuleID(), block);
    checksumOk = block.checksumOk;
    if (block.payload.GetSize() == 0) return 0;
    uint32_t layout = 0;
    ParseKloRecord(*m_container, block, layout);
    return layout;
}

void CKloReadAnalysis::FillVarTab() {
    KloBlock block;
    ReadDataBlockByKeys(*m_container, m_analysis.analysisKey1, m_analysis.analysisKey2, 0, kVarTableKind,
                        GetModuleID(), block);
    if (block.payload.GetSize() != 0) {
        ParseKloRecord(*m_container, block, m_varTab);
        DecodeVarTabTexts(m_varTab);
        return;
    }
    if (block.start != 0) {
        COMRAContentException e(OmraError::EmptyVariableTable, __FILE__, __LINE__, "empty payload");
        e.SetRecordContext(block.record, block.start, std::string());
        throw e;
    }
    // The table is found by the analysis record's keys: a damaged record searches for keys no
    // block carries, which the record's checksum tells.
    if (!m_analysisOrigin.checksumOk) {
        COMRAContentException e(OmraError::EmptyVariableTable, __FILE__, __LINE__,
                                "block checksum does not match");
        e.SetRecordContext(m_analysisOrigin.record, m_analysisOrigin.start,
                           "no " + block.record + " for the keys it holds");
        throw e;
    }
    // Where the session walk stopped, the table may lie behind the stop, or, in a session still
    // being written, not be written yet: say where.
    const std::string stop = WalkStopText(*m_container);
    const bool beingWritten =
        m_container->SessionWalkStop().reason == Tarnex::CTarnex::WalkStop::Reason::BeingWritten;
    throw COMRAContentException(OmraError::EmptyVariableTable, __FILE__, __LINE__,
                                block.record + ": not found" +
                                    (stop.empty()   ? std::string()
                                     : beingWritten ? "; " + stop
                                                    : "; the container is damaged: " + stop));
}

void CKloReadAnalysis::ReadGlobalData(CBinary& globalData) const {
    KloBlock block;
    ReadDataBlockByKeys(*m_container, m_analysis.analysisKey1, m_analysis.analysisKey2, 0, kGlobalDataKind,
                        GetModuleID(), block);
    // Said as it is, so that whoever asks for an analysis-level value learns why there is none.
    if (block.payload.GetSize() == 0)
        throw COMRAContentException(OmraError::MissingGlobalData, __FILE__, __LINE__,
                                    "the analysis has no global data");
    // The layout word, then the global data.
    uint32_t layout = 0;
    ParseKloRecord(*m_container, block, layout);
    const uint8_t* rest = block.payload.GetData() + sizeof layout;
    globalData =
        CBinary(std::string(reinterpret_cast<const char*>(rest), block.payload.GetSize() - sizeof layout));
}

std::map<std::string, int32_t> CKloReadAnalysis::ParameterNameMap() const {
    std::map<std::string, int32_t> names;
    for (const CGenericVarTabEntry& entry : m_varTab.entries)
        names.emplace(EntryName(entry), static_cast<int32_t>(entry.id));
    return names;
}

void CKloReadAnalysis::BuildParameterDefinitions() const {
    std::map<int32_t, ParameterDefinitionRecord<double>> doubles;
    std::map<int32_t, ParameterDefinitionRecord<int32_t>> ints;
    for (const CGenericVarTabEntry& entry : m_varTab.entries) {
        const int32_t id = static_cast<int32_t>(entry.id);
        if (entry.group < 0 || static_cast<std::size_t>(entry.group) >= m_varTab.groupNames.size())
            throw std::invalid_argument("variable-table entry " + std::to_string(entry.id) + " names group " +
                                        std::to_string(entry.group) + " of " +
                                        std::to_string(m_varTab.groupNames.size()));
        const std::string& group = m_varTab.groupNames[static_cast<std::size_t>(entry.group)];
        const std::string enumeration = EnumerationText(entry);
        if (entry.kind == 1) {
            doubles.emplace(
                id, ParameterDefinitionRecord<double>(id, EntryName(entry), entry.text1, group, entry.text2,
                                                      entry.text3, enumeration, 0.0));
            m_kinds->emplace(id, kDoubleParameter);
        } else if (entry.kind == 2) {
            ints.emplace(id, ParameterDefinitionRecord<int32_t>(id, EntryName(entry), entry.text1, group,
                                                                entry.text2, entry.text3, enumeration, 0));
            m_kinds->emplace(id, kIntParameter);
        }
    }
    m_doubleDefinitions.swap(doubles);
    m_intDefinitions.swap(ints);
}

void CKloReadAnalysis::EnsureParameterDefinitions() const {
    if (m_doubleDefinitions.empty() && m_intDefinitions.empty()) BuildParameterDefinitions();
}

std::string CKloReadAnalysis::EnumerationLabelOf(const CBinary& globalData, const char* name,
                                                 const char* alternative) const {
    EnsureParameterDefinitions();
    const std::map<std::string, int32_t> names = ParameterNameMap();
    auto found = names.find(name);
    if (found == names.end()) found = names.find(alternative);
    if (found == names.end()) return std::string();
    const int32_t id = found->second;

    DoubleValueList doubles;
    IntValueList ints;
    ExtractAnalysisVarValues(globalData, doubles, ints, ParameterKindMap{{id, kIntParameter}});
    const auto definition = m_intDefinitions.find(id);
    if (ints.size() != 1 || definition == m_intDefinitions.end()) return std::string();
    ParameterDefinitionRecord<int32_t>::Enumeration enumeration;
    (void)definition->second.GetEnumeration(enumeration);
    for (const auto& [value, label] : enumeration)
        if (value == ints.front().second) return label;
    return std::string();
}

void CKloReadAnalysis::ReadInstrumentName(std::string& text) const {
    CBinary globalData;
    ReadGlobalData(globalData);
    std::string name;
    CInstrumentInformation information;
    if (ReadInstrumentInformation(globalData, information))
        name = DecodeMakerText(information.instrumentName);
    else
        name = EnumerationLabelOf(globalData, "iInstrType", "Instrument");
    if (name.empty()) {
        // The instrument record's text names the model with a suffix: "Ion_Trap_2", "Trap Series 5".
        CInstrumentDataEntry instrument;
        ReadInstrumentDataEntry(*m_container, m_analysis.instrumentKey1, m_analysis.instrumentKey2,
                                instrument);
        name = DecodeMakerText(instrument.text2);
        std::size_t cut = name.rfind('_');
        if (cut == std::string::npos) cut = name.rfind(' ');
        if (cut != std::string::npos) name.erase(cut);
    }
    text = std::move(name);
}

int32_t CKloReadAnalysis::ReadIonSourceCode() const {
    CBinary globalData;
    ReadGlobalData(globalData);
    const std::string label = EnumerationLabelOf(globalData, "iSourceType", "Ion Source Type");
    return label.empty() ? 0 : IonSourceCodeOf(label);
}

float CKloReadAnalysis::ReadComponentValue() const {
    CComponentDataEntry component;
    ReadComponentDataEntry(*m_container, m_analysis.instrumentKey1, m_analysis.instrumentKey2, component);
    return ParseComponentValue(component.text4);
}

void CKloReadAnalysis::ReadSampleName(std::string& text) const {
    CSampleDataEntry sample;
    ReadSampleDataEntry(*m_container, m_analysis.sampleKey1, m_analysis.sampleKey2, sample);
    text = DecodeMakerText(sample.sampleName);
}

void CKloReadAnalysis::EnsureSpectrumList() const {
    if (m_listLoaded) return;
    LoadSpectrumList();
    m_listLoaded = true;
}

void CKloReadAnalysis::LoadSpectrumList() const {
    m_container->Refresh();
    // The summaries' bytes and their record name, which every view of them refers to.
    CBinary buffer;
    std::string record;
    bool summariesDamaged = false;
    bool fromCollection = false;
    const std::vector<RecordView> items = ReadSummaryItems(buffer, record, summariesDamaged, fromCollection);
    bool layoutChecksumOk = true;
    const uint32_t layout = ReadCheckedSummaryLayout(layoutChecksumOk);
    std::vector<KloSpectrumSummary> entries = MakeEntries(items, layout, layoutChecksumOk, summariesDamaged);
    DecideWalkStopLosses(entries, fromCollection);
    InstallSpectrumList(std::move(entries), summariesDamaged);
}

std::vector<RecordView> CKloReadAnalysis::ReadSummaryItems(CBinary& buffer, std::string& record,
                                                           bool& damaged, bool& fromCollection) const {
    const uint32_t moduleId = GetModuleID();
    const CKey null = CKey::Null();
    bool builtFromBlocks = false;
    const CSearchOptions summaries(Tarnex::DATABLOCK_ANALYSIS_DATA_SUMMARY,
                                   CKey::Value(m_analysis.analysisKey1), CKey::Value(m_analysis.analysisKey2),
                                   null, CKey::Value(kLineDataKind), CKey::Value(moduleId));
    uint32_t count = 0;
    try {
        count = m_container->GetSummary(summaries, buffer, builtFromBlocks);
    } catch (const Tarnex::CKPSException& e) {
        // A collection block that cannot be read is named with its keys and offset.
        CSearchOptions collection = summaries;
        collection.type = Tarnex::DATABLOCK_ANALYSIS_DATA_SUMMARY_COLLECTION;
        FailUnreadableBlockOf(*m_container, collection, "spectrum summaries", e);
    }
    // Whether a block the summaries were read from does not match its checksum.
    const auto damagedBlock = [this](const CSearchOptions& search) {
        const Tarnex::CTarnex::CSummaryContainer* read = m_container->GetSummaryContainer(search, false);
        return read != nullptr && read->damaged;
    };
    damaged = damagedBlock(summaries);
    const CSearchOptions older(Tarnex::DATABLOCK_OLD_LINESPECQUICK, CKey::Value(moduleId), null, null, null,
                               null);
    const CSearchOptions* source = &summaries;
    if (count == 0) {
        buffer = CBinary();
        count = m_container->GetSummary(older, buffer, builtFromBlocks);
        damaged |= damagedBlock(older);
        source = &older;
    }
    Tarnex::CTarnex::CSummaryContainer* merged = m_container->GetSummaryContainer(*source, false);
    // Summaries are one collection block once the writer knows them all, or one block per spectrum
    // as it writes them: only a collection lists every spectrum.
    fromCollection = count != 0 && merged != nullptr && merged->pieces.empty();

    // The frame: "CArray" magic, the count (bounded by the bytes before anything is kept), the
    // elements as byte blocks. The collection is assembled by the container from its blocks, so
    // offsets in a failure are the collection's own.
    KloBlock summary;
    summary.record = KloRecordName("spectrum summaries", summaries) + " collection";
    record = summary.record;
    const std::vector<uint8_t>& bytes = buffer.GetBytes();
    const RecordView view(bytes.empty() ? nullptr : bytes.data(), buffer.GetSize(), record.c_str(),
                          ThrowKloRecordFault);
    if (damaged && merged != nullptr && !merged->pieces.empty()) {
        // Summaries collected from one block each, one of them at least failing its checksum: each
        // block is read within its own bounds, so that a damaged one costs its own summary only.
        std::vector<RecordView> items = ItemsOfSummaryBlocks(view, merged->pieces);
        merged->count = static_cast<uint32_t>(items.size());
        return items;
    }
    RecordViewStream in(view);
    try {
        const uint32_t elements =
            GVL::GENERIC::ReadCollectionHeader(in, GVL::GENERIC::CArrayMagic(), kMinElementBytes);
        std::vector<RecordView> items;
        items.reserve(elements);
        for (uint32_t i = 0; i < elements; ++i) items.push_back(ReadByteBlock(in));
        return items;
    } catch (...) {
        // Summaries that fail their checksum and whose count their records do not fill: the
        // count is the damage. The records they hold are read and held against the data blocks.
        if (!damaged || view.size() < kCollectionFrameBytes)
            TranslateKloException(PlaceIn(*m_container, &summary, in.doGetReadPos()));
    }
    return ItemsBehindDamagedCount(view, record, moduleId);
}

std::vector<RecordView> CKloReadAnalysis::ItemsBehindDamagedCount(const RecordView& view,
                                                                  const std::string& record,
                                                                  uint32_t moduleId) const {
    std::vector<RecordView> items;
    RecordViewStream records(view);
    records.doSkip(kCollectionFrameBytes);
    while (records.doGetReadPos() + kMinElementBytes <= view.size()) {
        try {
            items.push_back(ReadByteBlock(records));
        } catch (...) {
            // A record that does not fit is the end of what can be read.
            break;
        }
    }
    // The collection names the spectra it holds by what can be read of it.
    const CKey null = CKey::Null();
    for (const CSearchOptions& search :
         {CSearchOptions(Tarnex::DATABLOCK_ANALYSIS_DATA_SUMMARY, CKey::Value(m_analysis.analysisKey1),
                         CKey::Value(m_analysis.analysisKey2), null, CKey::Value(kLineDataKind),
                         CKey::Value(moduleId)),
          CSearchOptions(Tarnex::DATABLOCK_OLD_LINESPECQUICK, CKey::Value(moduleId), null, null, null,
                         null)}) {
        Tarnex::CTarnex::CSummaryContainer* read = m_container->GetSummaryContainer(search, false);
        if (read != nullptr && read->count > items.size()) read->count = static_cast<uint32_t>(items.size());
    }
    TellBlockDamage(*m_container);
    ReportDamage(m_container->Path() + ": " + record + ": the count " +
                 std::to_string(view.Load<uint32_t>(4)) + " is more than the " +
                 std::to_string(items.size()) + " spectrum summaries it holds; those are read");
    return items;
}

uint32_t CKloReadAnalysis::ReadCheckedSummaryLayout(bool& checksumOk) const {
    const uint32_t layout = ReadSummaryLayout(checksumOk);
    // A layout word that does not match its checksum is held against the summaries.
    if (!IsKnownSummaryLayout(layout) && checksumOk)
        throw COMRAContentException(OmraError::UnsupportedVersion, __FILE__, __LINE__,
                                    "unknown spectrum summary layout " + Hex(layout));
    return layout;
}

std::vector<KloSpectrumSummary> CKloReadAnalysis::MakeEntries(const std::vector<RecordView>& items,
                                                              uint32_t layout, bool layoutChecksumOk,
                                                              bool summariesDamaged) const {
    // The entries are built aside and then put into the shared list object, so that a damaged
    // item does not leave the spectra handed out with half a list.
    const uint32_t moduleId = GetModuleID();
    m_unnamedLost = 0;
    m_withheld.clear();
    const bool walkStopped = m_container->SessionWalkStop().reason != Tarnex::CTarnex::WalkStop::Reason::None;
    if (summariesDamaged || !layoutChecksumOk || walkStopped) {
        // Damaged summaries or a damaged layout word could put one spectrum's values under
        // another's number, or leave spectra out; a stopped walk can cost the summaries of
        // spectra whose data blocks were read: they are held against the data blocks.
        std::vector<KloSpectrumSummary> entries =
            HoldSummariesAgainstBlocks(items, layout, !layoutChecksumOk, moduleId);
        if (summariesDamaged) WithholdUntrustedConditions(entries);
        return entries;
    }
    std::vector<KloSpectrumSummary> entries;
    entries.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        entries.push_back(MakeSpectrumSummary(static_cast<uint32_t>(i), items[i], layout, moduleId));
    return entries;
}

void CKloReadAnalysis::DecideWalkStopLosses(std::vector<KloSpectrumSummary>& entries,
                                            bool fromCollection) const {
    using Reason = Tarnex::CTarnex::WalkStop::Reason;
    m_stop = WalkStopLosses();
    m_stop.listed = entries.size() + m_unnamedLost;
    const Reason reason = m_container->SessionWalkStop().reason;
    if (reason == Reason::None) return;
    // Where the walk stopped short of the file's end, a spectrum whose summary and data lay past
    // the stop is in no list that can be read: only a collection lists every spectrum, and a
    // session still being written holds the spectra written so far.
    m_stop.countUnknown = !fromCollection && reason != Reason::BeingWritten;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        KloSpectrumSummary& entry = entries[i];
        const auto has = [&](uint32_t kind) {
            return HasSpectrumData(*m_container, entry.analysisKey1, entry.analysisKey2,
                                   static_cast<uint32_t>(entry.spectrumNumber), kind, entry.moduleId);
        };
        const bool lines = has(kLineDataKind);
        const bool profile = has(kProfileDataKind);
        // The summaries list the line spectra (they are keyed by the line data's kind): a spectrum
        // a summary lists held line data. Nothing in the file says which spectra held profile data,
        // nor whether one written from its own blocks alone held line data: such a kind it lacks
        // may lie past the stop, or never have been, and is counted in no total.
        // A spectrum that keeps no data at all is written in no output, whatever kind it held.
        const KloMissingData unannounced =
            lines || profile ? KloMissingData::Unknown : KloMissingData::WithSpectrum;
        entry.missingLines = lines                 ? KloMissingData::None
                             : entry.ownBlocksOnly ? unannounced
                                                   : KloMissingData::Announced;
        entry.missingProfile = profile ? KloMissingData::None : unannounced;
        // Named as the outputs number them: their place in the list.
        const auto place = static_cast<int32_t>(i + 1);
        if (!lines && !profile)
            m_stop.lost.push_back(place);
        else if (entry.missingLines == KloMissingData::Announced)
            m_stop.withoutLines.push_back(place);
        // A spectrum left out for its summary's damage is lost whatever kind it held.
        if (entry.withheld) continue;
        const auto counted = [](KloMissingData missing) {
            return missing == KloMissingData::None || missing == KloMissingData::Announced;
        };
        m_stop.linesUnknown |= !counted(entry.missingLines);
        m_stop.profileUnknown |= !counted(entry.missingProfile);
    }
}

void CKloReadAnalysis::InstallSpectrumList(std::vector<KloSpectrumSummary> entries,
                                           bool summariesDamaged) const {
    m_spectra->swap(entries);
    // Damage met from here on names each spectrum by its place in the list.
    NameSpectraBy(*m_container,
                  [list = std::weak_ptr<const std::vector<KloSpectrumSummary>>(m_spectra)](uint32_t number) {
                      const auto spectra = list.lock();
                      if (!spectra) return int64_t{number};
                      for (std::size_t i = 0; i < spectra->size(); ++i)
                          if (static_cast<uint32_t>((*spectra)[i].spectrumNumber) == number)
                              return static_cast<int64_t>(i + 1);
                      return int64_t{-1};
                  });
    // Values read from summaries that fail their checksum are held to what the rest of the file
    // says, once the spectra are named by their places.
    if (summariesDamaged) HoldSummaryValuesToFile(*m_spectra);
    // The summaries, the module record and the directories walked again: told once the summaries
    // say which spectra they hold.
    TellBlockDamage(*m_container);
}

std::vector<RecordView> CKloReadAnalysis::ItemsOfSummaryBlocks(
    const RecordView& view, const std::vector<Tarnex::CTarnex::CSummaryContainer::Piece>& pieces) const {
    std::vector<RecordView> items;
    std::vector<std::string> facts;
    uint64_t at = kCollectionFrameBytes;
    for (const Tarnex::CTarnex::CSummaryContainer::Piece& piece : pieces) {
        // Each block holds one record: its length word and the bytes it counts, to the block's end.
        const uint64_t end = at + piece.size;
        bool whole = false;
        if (end <= view.size()) {
            try {
                RecordViewStream in(view.Sub(at, piece.size));
                const RecordView item = ReadByteBlock(in);
                whole = in.doGetReadPos() == piece.size;
                if (whole) items.push_back(item);
            } catch (...) {
                // A length beyond the block: no record of it can be read.
                whole = false;
            }
        }
        if (!whole) {
            // The block is told as left out, not as data used as stored.
            if (!piece.checksumOk) m_container->ForgetBlockDamageAt(piece.start);
            std::string length = "no length word";
            if (piece.size >= kMinElementBytes && end <= view.size())
                length = "the length " + qorv::sys::formatHex(view.Load<uint32_t>(at));
            facts.push_back("the spectrum summary block at " + qorv::sys::formatHex(piece.start) +
                            (piece.checksumOk ? "" : ", which does not match its checksum,") +
                            " holds no whole summary (" + length + " in " + qorv::sys::formatHex(piece.size) +
                            " bytes); it is left out");
        }
        at = end;
    }
    if (!facts.empty()) {
        TellBlockDamage(*m_container);
        for (const std::string& fact : facts) ReportDamage(m_container->Path() + ": " + fact);
    }
    return items;
}

void CKloReadAnalysis::TellWalkStop() const {
    const std::string stop = WalkStopText(*m_container);
    if (stop.empty() || m_walkStopTold) return;
    // A session still being written holds no more spectra yet: those it lists whose data are not
    // there are not written yet, and no file checksum is there to test.
    const bool beingWritten =
        m_container->SessionWalkStop().reason == Tarnex::CTarnex::WalkStop::Reason::BeingWritten;
    const char* lostWord = beingWritten ? " not written yet" : " lost";
    if (m_stop.lost.size() == m_spectra->size()) {
        // Every spectrum listed has lost its data, or none could be listed.
        // Nothing is left to convert: the failure is the cut or the damage itself.
        throw COMRAContentException(
            OmraError::ReadingIncomplete, __FILE__, __LINE__,
            stop + (m_stop.listed == 0 ? "; no spectrum can be listed"
                    : m_stop.listed == 1
                        ? std::string("; the data of its only spectrum are") + lostWord
                        : "; the data of all " + std::to_string(m_stop.listed) + " spectra are" + lostWord));
    }
    m_walkStopTold = true;
    // What is lost of each spectrum: all its data, or the line data its summary announces. A kind
    // of data nothing announces is said of no spectrum: whether one held it cannot be known.
    const std::size_t lost = m_stop.lost.size() + m_unnamedLost;
    std::vector<std::string> parts;
    if (lost != 0) {
        // Spectra whose numbers only a summary that cannot be read held are counted unnamed.
        std::string which = m_stop.lost.empty() ? std::string() : SpectraNamed(m_stop.lost);
        if (m_unnamedLost != 0)
            which += std::string(which.empty() ? "" : " and ") +
                     (m_unnamedLost == 1 ? "the spectrum of 1 summary"
                                         : "the spectra of " + std::to_string(m_unnamedLost) + " summaries");
        // A total no list that can be read gives is not claimed. Where the spectra holding a kind
        // of data cannot be counted, the total given is said to be the spectra listed: an export
        // of that kind claims none of its own.
        const bool kindUncounted = m_stop.linesUnknown || m_stop.profileUnknown;
        parts.push_back(which + (lost == 1 ? " is" : " are") + lostWord +
                        (m_stop.countUnknown
                             ? std::string()
                             : " (" + std::to_string(lost) + " of " + (kindUncounted ? "the " : "") +
                                   std::to_string(m_stop.listed) +
                                   (kindUncounted ? " spectra listed)" : ")")));
    }
    if (!m_stop.withoutLines.empty())
        parts.push_back(SpectraNamed(m_stop.withoutLines) +
                        (m_stop.withoutLines.size() == 1 ? " has" : " have") +
                        " no line data in what can be read");
    std::string text = m_container->Path() + ": " + stop;
    for (const std::string& part : parts) text += "; " + part;
    if (m_stop.countUnknown) {
        // The summaries that list every spectrum are not in what can be read: the spectra whose
        // data lay past the stop are lost, uncounted.
        text += "; spectra whose data lay past there are lost, their number cannot be known";
    } else if (parts.empty() && !beingWritten) {
        // Summaries that lay past the stop are not read either: spectra listed only there are
        // unknown, so nothing is said to be whole. What the spectra listed hold is said only of a
        // kind every one of them holds.
        const char* held = !m_stop.linesUnknown && !m_stop.profileUnknown ? "all their"
                           : !m_stop.linesUnknown                         ? "their line"
                           : !m_stop.profileUnknown                       ? "their profile"
                                                                          : nullptr;
        text += held == nullptr
                    ? std::string("; spectra listed only past there cannot be known")
                    : std::string("; the spectra it lists have ") + held +
                          " data in what can be read, but spectra listed only past there cannot be known";
    }
    // The lost spectra stay listed: the conversion counts each as it finds its data lost. Those
    // without a number have no place in the list and are counted here.
    ReportDamage(text + (beingWritten ? "" : ", and the file checksum cannot be tested"));
    if (m_unnamedLost != 0) ReportSpectraLost(m_unnamedLost);
    if (m_stop.countUnknown) ReportSpectraCountUnknown();
    if (m_stop.linesUnknown) ReportSpectraCountUnknown(SpectrumDataKind::Line);
    if (m_stop.profileUnknown) ReportSpectraCountUnknown(SpectrumDataKind::Profile);
}

void CKloReadAnalysis::AddSpectrumSummary(uint32_t position, const RecordView& element, uint32_t layout,
                                          uint32_t moduleId) const {
    m_spectra->push_back(MakeSpectrumSummary(position, element, layout, moduleId));
}

KloSpectrumSummary CKloReadAnalysis::MakeSpectrumSummary(uint32_t position, const RecordView& element,
                                                         uint32_t layout, uint32_t moduleId) const {
    const KloSummaryItem item = ReadSummaryItem(element, layout);
    KloSpectrumSummary entry;
    entry.analysisKey1 = m_analysis.analysisKey1;
    entry.analysisKey2 = m_analysis.analysisKey2;
    entry.moduleId = moduleId;
    entry.spectrumNumber = static_cast<int32_t>(layout == kSummaryLayout1 ? position : item.spectrumNumber);
    if (AtLeast(layout, kSummaryLayout4)) {
        // 64-microsecond ticks: shifted by 6 bits they are microseconds.
        const uint64_t ticks = (uint64_t{item.ticksHigh} << 32) | item.ticksLow;
        entry.retentionTime = static_cast<double>(ticks << 6) * 1e-6;
    } else {
        entry.retentionTime = static_cast<double>(item.timeStamp) * 6.4e-5;
    }
    if (AtLeast(layout, kSummaryLayout3)) {
        entry.precursorMasses = Floats(item.precursorBytes);
        if (!std::all_of(entry.precursorMasses.begin(), entry.precursorMasses.end(), IsMassValue))
            entry.precursorLengthSettled = PrecursorLengthSettled(element, layout);
    }
    entry.spectrumCodes = Floats(item.codeBytes);
    entry.summaryValue1 = item.value1;
    entry.massRangeLow = item.low;
    entry.massRangeHigh = item.high;
    entry.summaryValue5 = item.value5;
    entry.summaryValue6 = item.value6;
    entry.summaryValue7 = item.value7;
    entry.auxiliaryNumber = item.auxiliaryNumber;
    entry.presenceFlags = PresenceFlags(layout);
    return entry;
}

KloSpectrumSummary CKloReadAnalysis::OwnBlocksEntry(uint32_t number, uint32_t layout,
                                                    uint32_t moduleId) const {
    // No time, codes, precursors or values: those only a summary holds.
    KloSpectrumSummary entry;
    entry.analysisKey1 = m_analysis.analysisKey1;
    entry.analysisKey2 = m_analysis.analysisKey2;
    entry.moduleId = moduleId;
    entry.spectrumNumber = static_cast<int32_t>(number);
    entry.presenceFlags = PresenceFlags(layout);
    entry.ownBlocksOnly = true;
    entry.timeWithheld = true;
    return entry;
}

std::vector<KloSpectrumSummary> CKloReadAnalysis::HoldSummariesAgainstBlocks(
    const std::vector<RecordView>& items, uint32_t layout, bool layoutDamaged, uint32_t moduleId) const {
    const std::set<uint32_t> withData =
        SpectrumNumbersWithData(*m_container, m_analysis.analysisKey1, m_analysis.analysisKey2, moduleId);
    // Numbers without data are kept where the walk stopped short: they are told lost with it.
    const bool walkStopped = m_container->SessionWalkStop().reason != Tarnex::CTarnex::WalkStop::Reason::None;
    const bool known = IsKnownSummaryLayout(layout);
    std::vector<uint32_t> unfit;  // 1-based summary positions
    std::vector<KloSpectrumSummary> read;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (known && FitsLayout(items[i], layout))
            read.push_back(MakeSpectrumSummary(static_cast<uint32_t>(i), items[i], layout, moduleId));
        else
            unfit.push_back(static_cast<uint32_t>(i + 1));
    }
    const std::string layoutText = "the summary layout " + Hex(layout) + " of the global data";
    std::vector<std::string> facts;
    const bool layoutContradicted = layoutDamaged && !unfit.empty();
    if (layoutContradicted) {
        // The layout word is the damaged part: no summary is read in it, and the spectra take
        // what their own blocks hold (their precursors too).
        facts.push_back(known ? "the spectrum summaries do not fit " + layoutText + " (" +
                                    SpectraNamed(unfit, "summary ", "summaries ") + ")"
                              : "the global data name an unknown summary layout " + Hex(layout));
        read.clear();
    } else if (!unfit.empty()) {
        facts.push_back(SpectraNamed(unfit, "summary ", "summaries ") +
                        (unfit.size() == 1 ? " does" : " do") + " not fit " + layoutText);
    }
    std::map<uint32_t, std::size_t> times;
    for (const KloSpectrumSummary& entry : read) ++times[static_cast<uint32_t>(entry.spectrumNumber)];
    std::vector<KloSpectrumSummary> trusted;
    std::set<uint32_t> kept;
    std::vector<uint32_t> repeated;
    std::set<uint32_t> toldRepeated;
    std::vector<uint32_t> withoutData;
    // Positions in `trusted` of summaries whose number no data block in what can be read carries.
    std::vector<std::size_t> maybeLost;
    bool onlyTwice = true;
    // The summaries no spectrum keeps: each may be the own of a spectrum written from its own
    // blocks, and the fewest precursors they give bound that spectrum's MS level from below.
    std::size_t others = unfit.size();
    uint32_t leastOfOthers = unfit.empty() ? std::numeric_limits<uint32_t>::max() : 0;
    const auto noteOther = [&](const KloSpectrumSummary& entry) {
        ++others;
        leastOfOthers = std::min(leastOfOthers, PrecursorCountIfWhole(entry));
    };
    for (KloSpectrumSummary& entry : read) {
        const auto number = static_cast<uint32_t>(entry.spectrumNumber);
        const std::size_t count = times[number];
        if (count > 1) {
            if (toldRepeated.insert(number).second) repeated.push_back(number);
            onlyTwice &= count == 2;
            noteOther(entry);
        } else if (withData.count(number) == 0 && !walkStopped) {
            withoutData.push_back(number);
            noteOther(entry);
        } else {
            if (withData.count(number) == 0) maybeLost.push_back(trusted.size());
            kept.insert(number);
            trusted.push_back(std::move(entry));
        }
    }
    // Spectra with data whose summary is missing or cannot be told from another's.
    std::vector<uint32_t> own;
    for (uint32_t number : withData)
        if (kept.count(number) == 0) own.push_back(number);
    // Where the walk stopped, a summary whose number no block in what can be read carries stands
    // for a spectrum lost with the rest of the file, but only as far as the summaries leave room
    // beside the spectra with data: past that, such numbers are damaged ones (a spectrum with data
    // whose summary names none took its place), the highest taken for the damage first.
    const std::size_t listed = trusted.size() + own.size();
    if (listed > items.size() && !maybeLost.empty()) {
        std::sort(maybeLost.begin(), maybeLost.end(), [&trusted](std::size_t a, std::size_t b) {
            return static_cast<uint32_t>(trusted[a].spectrumNumber) >
                   static_cast<uint32_t>(trusted[b].spectrumNumber);
        });
        maybeLost.resize(std::min(listed - items.size(), maybeLost.size()));
        std::sort(maybeLost.begin(), maybeLost.end());
        std::vector<KloSpectrumSummary> left;
        left.reserve(trusted.size());
        for (std::size_t i = 0, next = 0; i < trusted.size(); ++i) {
            if (next < maybeLost.size() && maybeLost[next] == i) {
                ++next;
                withoutData.push_back(static_cast<uint32_t>(trusted[i].spectrumNumber));
                noteOther(trusted[i]);
                continue;
            }
            left.push_back(std::move(trusted[i]));
        }
        trusted.swap(left);
    }
    // Where the layout word is the damage and the walk stopped, summaries beyond the spectra with
    // data stand for spectra lost with the rest of the file, whose numbers only those summaries
    // hold: counted, not named.
    m_unnamedLost =
        layoutContradicted && walkStopped && items.size() > own.size() ? items.size() - own.size() : 0;
    std::vector<uint32_t> unnamed;
    for (uint32_t number : own)
        if (times.count(number) == 0) unnamed.push_back(number);
    const bool tellUnnamed = !unnamed.empty() && !layoutContradicted;
    if (facts.empty() && repeated.empty() && withoutData.empty() && !tellUnnamed) return trusted;
    // Those written from their own blocks take their places by number among the others. Their
    // summaries are among those no spectrum keeps, where every one of them has one there.
    const uint32_t ownLayout = layoutContradicted ? kSummaryLayout1 : layout;
    const uint32_t leastOwn =
        layoutContradicted || others < own.size() || PresenceFlags(ownLayout)[kPrecursorPresenceByte] == 0
            ? 0
            : leastOfOthers;
    const auto ownEntry = [&](uint32_t number) {
        KloSpectrumSummary entry = OwnBlocksEntry(number, ownLayout, moduleId);
        entry.leastPrecursorCount = leastOwn;
        return entry;
    };
    std::vector<KloSpectrumSummary> entries;
    entries.reserve(trusted.size() + own.size());
    auto next = own.begin();
    for (KloSpectrumSummary& entry : trusted) {
        for (; next != own.end() && *next < static_cast<uint32_t>(entry.spectrumNumber); ++next)
            entries.push_back(ownEntry(*next));
        entries.push_back(std::move(entry));
    }
    for (; next != own.end(); ++next) entries.push_back(ownEntry(*next));
    // A spectrum written is named by the number its output carries, its place in the list; one
    // that is not written keeps the number the file gives it.
    std::map<uint32_t, uint32_t> places;
    for (std::size_t i = 0; i < entries.size(); ++i)
        places.emplace(static_cast<uint32_t>(entries[i].spectrumNumber), static_cast<uint32_t>(i + 1));
    const auto asWritten = [&places](std::vector<uint32_t> numbers) {
        for (uint32_t& number : numbers) {
            const auto found = places.find(number);
            if (found != places.end()) number = found->second;
        }
        return numbers;
    };
    if (!repeated.empty())
        facts.push_back("the spectrum summaries name " + SpectraNamed(asWritten(repeated)) +
                        (onlyTwice ? " twice" : " more than once"));
    if (!withoutData.empty())
        facts.push_back("the spectrum summaries name " + SpectraNamed(withoutData) +
                        ", which no data block carries");
    if (tellUnnamed)
        facts.push_back("no spectrum summary names " + SpectraNamed(asWritten(unnamed)) +
                        ", whose data blocks are there");
    std::string text = m_container->Path() + ": ";
    for (std::size_t i = 0; i < facts.size(); ++i) text += (i == 0 ? "" : "; ") + facts[i];
    if (!own.empty()) {
        const bool one = own.size() == 1;
        // Where the summaries hold the precursor list, line data without one cannot give it.
        const bool layoutHoldsPrecursors = PresenceFlags(ownLayout)[kPrecursorPresenceByte] != 0;
        text += "; " + SpectraNamed(asWritten(own)) +
                (one ? " is written from its" : " are written from their") +
                " own data blocks alone, without the retention time, polarity and scan mode the summaries "
                "hold, and with the MS level and precursor m/z their line data hold" +
                (layoutHoldsPrecursors
                     ? std::string(" (where they hold none, the MS level is not known and is not written)")
                     : std::string(" (MS level 1 where they hold none)"));
    }
    // The summaries' own damage first.
    TellBlockDamage(*m_container);
    ReportDamage(text);
    return entries;
}

void CKloReadAnalysis::HoldSummaryValuesToFile(std::vector<KloSpectrumSummary>& entries) const {
    constexpr double kDay = kDayInSeconds;
    std::vector<std::string> facts;
    // Precursor lists: the spectrum's own line data, where they hold one and match their
    // checksum, say what the list is; else every value must be one an m/z can be.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        KloSpectrumSummary& entry = entries[i];
        if (entry.withheld || entry.ownBlocksOnly || entry.presenceFlags[kPrecursorPresenceByte] == 0)
            continue;
        const auto place = static_cast<int32_t>(i + 1);
        std::optional<std::vector<double>> own;
        try {
            KloBlock block;
            // A look at the precursors: the spectrum's own read tells the block's damage.
            block.probe = true;
            ReadDataBlockByKeys(*m_container, entry.analysisKey1, entry.analysisKey2,
                                static_cast<uint32_t>(entry.spectrumNumber), kLineDataKind, entry.moduleId,
                                block);
            if (block.checksumOk && block.payload.GetSize() != 0) {
                const std::vector<uint8_t>& bytes = block.payload.GetBytes();
                const RecordView view(bytes.data(), bytes.size(), "line data", ThrowKloRecordFault);
                RecordView item = view;
                if (FindItem(LineItemArea(view), kPrecursorItemTag, item)) {
                    std::vector<double> masses;
                    ReadPrecursorItem(item, masses);
                    own = std::move(masses);
                }
            }
        } catch (...) {
            // Line data that cannot be read say nothing of the precursors.
            own.reset();
        }
        const std::string given =
            "the spectrum summaries, which do not match their checksum, give spectrum " +
            std::to_string(place) +
            (entry.precursorMasses.empty() ? std::string(" no precursor m/z")
                                           : " the precursor m/z " + ValuesText(entry.precursorMasses)) +
            " (MS level " + std::to_string(entry.precursorMasses.size() + 1) + ")";
        if (own) {
            if (*own == entry.precursorMasses) continue;
            facts.push_back(given + ", where its line data hold " +
                            (own->empty() ? std::string("none") : ValuesText(*own)) + " (MS level " +
                            std::to_string(own->size() + 1) + "); those of its line data are taken");
            entry.precursorMasses = std::move(*own);
            continue;
        }
        if (std::all_of(entry.precursorMasses.begin(), entry.precursorMasses.end(), IsMassValue)) continue;
        facts.push_back(given + ", which no m/z can be; spectrum " + std::to_string(place) +
                        " is not written");
        m_withheld.push_back(place);
        entry.withheld = true;
        entry.precursorsRefused = true;
    }
    // Retention times: each must keep the order of the spectra. A time more than a day beyond
    // the times beside it (beyond 0 for an only spectrum) is out of any order first; of the
    // others, those on every longest run of times in order are confirmed by it.
    std::vector<std::size_t> timed;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].ownBlocksOnly && entries[i].retentionTime != 0.0) timed.push_back(i);
    std::vector<bool> beyond(timed.size());
    std::vector<std::size_t> ordered;
    std::vector<double> times;
    for (std::size_t k = 0; k < timed.size(); ++k) {
        const double time = entries[timed[k]].retentionTime;
        double nearest = 0.0;
        if (k > 0) nearest = entries[timed[k - 1]].retentionTime;
        if (k + 1 < timed.size()) nearest = std::max(nearest, entries[timed[k + 1]].retentionTime);
        beyond[k] = time - nearest > kDay;
        if (beyond[k]) continue;
        ordered.push_back(k);
        times.push_back(time);
    }
    std::vector<bool> confirmed(timed.size(), false);
    const std::vector<bool> onEvery = InEveryLongestRun(times);
    for (std::size_t j = 0; j < ordered.size(); ++j) confirmed[ordered[j]] = onEvery[j];
    for (std::size_t k = 0; k < timed.size(); ++k) {
        if (confirmed[k]) continue;
        KloSpectrumSummary& entry = entries[timed[k]];
        std::ostringstream seconds;
        seconds.precision(10);
        seconds << entry.retentionTime;
        const std::string place = std::to_string(timed[k] + 1);
        facts.push_back("the spectrum summaries, which do not match their checksum, give spectrum " + place +
                        " the retention time " + seconds.str() + " s, " +
                        (beyond[k] ? "more than a day beyond the times of the spectra beside it"
                                   : "which the order of the other spectra's times does not confirm") +
                        "; spectrum " + place + " is written without it");
        entry.retentionTime = 0.0;
        entry.timeWithheld = true;
    }
    if (facts.empty()) return;
    TellBlockDamage(*m_container);
    for (const std::string& fact : facts) ReportDamage(m_container->Path() + ": " + fact);
}

void CKloReadAnalysis::WithholdUntrustedConditions(std::vector<KloSpectrumSummary>& entries) const {
    // A condition value above 0 leaves a spectrum out of a conversion. Read from summaries that
    // fail their checksum it may be the damage: the spectrum is not left out unsaid, and not
    // written either; it keeps its place, so the spectra after it keep their numbers.
    std::vector<std::string> values;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        KloSpectrumSummary& entry = entries[i];
        std::vector<double>& codes = entry.spectrumCodes;
        if (codes.size() <= kConditionCode || !(codes[kConditionCode] > 0.0)) continue;
        std::ostringstream value;
        value << codes[kConditionCode];
        values.push_back(value.str());
        // Named as the outputs number it: its place in the list.
        m_withheld.push_back(static_cast<int32_t>(i + 1));
        codes[kConditionCode] = 0.0;
        entry.withheld = true;
    }
    if (m_withheld.empty()) return;
    const bool one = m_withheld.size() == 1;
    std::string listed;
    for (std::size_t i = 0; i < values.size(); ++i) listed += (i == 0 ? "" : ", ") + values[i];
    TellBlockDamage(*m_container);
    ReportDamage(m_container->Path() + ": the spectrum summaries, which do not match their checksum, give " +
                 SpectraNamed(m_withheld) + (one ? " the condition value " : " the condition values ") +
                 listed + ", by which a spectrum is left out; " + SpectraNamed(m_withheld) +
                 (one ? " is" : " are") + " not written");
}

// ---- IAcquiredData ---------------------------------------------------------------------------

OmraRead::CGuid CKloReadAnalysis::GetSecondaryGuid() const { return OmraRead::CGuid(); }

int32_t CKloReadAnalysis::QueryCapability(int32_t /*capability*/) const { return 1; }

int32_t CKloReadAnalysis::GetAnalysisGuid(OmraRead::CGuid& /*guid*/) const { return 0; }

bool CKloReadAnalysis::IsBeingAcquired() const {
    // A record that can no longer be read is reported as every other operation reports it.
    return Translated([&] {
        CAnalysisDataEntry entry;
        ReadAnalysisDataEntry(*m_container, entry);
        return entry.acquisitionState == 2;
    });
}

int32_t CKloReadAnalysis::Refresh() const {
    m_listLoaded = false;
    m_quickInfo.reset();
    (void)GetQuickInfo();
    return 2;
}

std::shared_ptr<const OmraRead::IAcquiredDataMetaInfo> CKloReadAnalysis::GetMetaInfo() const {
    const std::shared_ptr<CKloReadAnalysis> self = m_self.lock();
    if (!self) return nullptr;
    return std::shared_ptr<const OmraRead::IAcquiredDataMetaInfo>(
        self, static_cast<const IAcquiredDataMetaInfo*>(this));
}

std::shared_ptr<const OmraRead::IInstrumentInfo> CKloReadAnalysis::GetInstrumentInfo() const {
    return nullptr;
}

std::shared_ptr<const OmraRead::IAcquiredDataParameter> CKloReadAnalysis::GetParameters() const {
    return nullptr;
}

std::shared_ptr<const OmraRead::IQuickInfo> CKloReadAnalysis::GetQuickInfo() const {
    Translated([&] {
        EnsureSpectrumList();
        if (!m_quickInfo) m_quickInfo = std::make_shared<CKloReadQuickInfo>(m_spectra, m_folderCopy);
    });
    return m_quickInfo;
}

std::shared_ptr<const OmraRead::IExtensionObject> CKloReadAnalysis::GetExtensionObject() const {
    return nullptr;
}

int32_t CKloReadAnalysis::GetSegments(
    std::vector<std::shared_ptr<const OmraRead::ISegment>>& /*segments*/) const {
    return 0;
}

int32_t CKloReadAnalysis::GetSegmentsSinceRefresh(
    std::vector<std::shared_ptr<const OmraRead::ISegment>>& /*segments*/) const {
    return 0;
}

int32_t CKloReadAnalysis::GetSpectra(
    std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra) const {
    try {
        const std::size_t count = m_spectra->size();
        spectra.clear();
        spectra.reserve(count);
        // The spectra split their parameter values by the kind map the definitions fill.
        EnsureParameterDefinitions();
        // One spectrum per list position; each reads its blocks only when a part is asked for.
        for (std::size_t position = 0; position < count; ++position)
            spectra.push_back(std::make_shared<const CKloReadSpectrum>(
                m_container, m_spectra, static_cast<int32_t>(position), m_kinds));
        return count == 1 ? 1 : 256;
    } catch (...) {
        spectra.clear();
        return -1;
    }
}

int32_t CKloReadAnalysis::RefreshAndGetSpectra(
    std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& spectra) const {
    return GetSpectra(spectra);
}

int32_t CKloReadAnalysis::GetSpectraSinceLast(
    std::vector<std::shared_ptr<const OmraRead::IMSSpectrum>>& /*spectra*/) const {
    return 0;
}

int32_t CKloReadAnalysis::GetSpectrumIdIndexMap(std::map<double, int32_t>& idToIndex) const {
    idToIndex.clear();
    try {
        for (std::size_t i = 0; i < m_spectra->size(); ++i)
            idToIndex.emplace((*m_spectra)[i].retentionTime, static_cast<int32_t>(i));
    } catch (...) {
        idToIndex.clear();
        return 0;
    }
    return idToIndex.empty() ? 0 : 2;
}

int32_t CKloReadAnalysis::GetPrecursorCountAt(uint32_t place, uint32_t& count) const {
    return Translated([&]() -> int32_t {
        EnsureSpectrumList();
        if (place >= m_spectra->size()) return OmraRead::kNoValue;
        const KloSpectrumSummary& entry = (*m_spectra)[place];
        if (entry.ownBlocksOnly || entry.presenceFlags[kPrecursorPresenceByte] == 0 ||
            (entry.precursorsRefused && !entry.precursorLengthSettled))
            return OmraRead::kWithheld;
        count = static_cast<uint32_t>(
            std::min<std::size_t>(entry.precursorMasses.size(), std::numeric_limits<uint32_t>::max()));
        return OmraRead::kDelivered;
    });
}

int32_t CKloReadAnalysis::GetLeastPrecursorCountAt(uint32_t place, uint32_t& count) const {
    return Translated([&]() -> int32_t {
        EnsureSpectrumList();
        if (place >= m_spectra->size()) return OmraRead::kNoValue;
        const KloSpectrumSummary& entry = (*m_spectra)[place];
        if (!entry.ownBlocksOnly || entry.leastPrecursorCount == 0) return OmraRead::kWithheld;
        count = entry.leastPrecursorCount;
        return OmraRead::kDelivered;
    });
}

int32_t CKloReadAnalysis::GetGuidIndexMap(std::map<OmraRead::CGuid, int32_t>& guidToIndex) const {
    guidToIndex.clear();
    return 0;
}

OmraRead::AnalysisKind CKloReadAnalysis::GetAnalysisKind() const {
    OmraRead::AnalysisKind kind;
    kind.spectrumMultiplicity = m_spectra->size() > 1 ? 2 : 1;
    return kind;
}

// ---- IParameterDefinitionCollection and IAcquiredDataMetaInfo ---------------------------------
//
// The texts of the records reach the model as UTF-8 (DecodeMakerText: valid UTF-8 stays, any other
// text is read as Windows-1252), so that the writers and the output names keep their characters.
// Names taken from the file system (the analysis folder, the method folder) stay as it spells
// them.

int32_t CKloReadAnalysis::GetParameterDefinitions(std::map<std::string, int32_t>& definitions) const {
    Translated([&] { definitions = ParameterNameMap(); });
    return 2;
}

int32_t CKloReadAnalysis::GetParameterDefinitionsAlt(
    std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& definitions) const {
    Translated([&] {
        EnsureParameterDefinitions();
        AddParameterDefinitionEntries(definitions, m_intDefinitions);
        AddParameterDefinitionEntries(definitions, m_doubleDefinitions);
    });
    return definitions.empty() ? 0 : 2;
}

int32_t CKloReadAnalysis::GetMicrosecondsPerTick(int32_t& microseconds) const {
    microseconds = 10000;
    return 2;
}

int32_t CKloReadAnalysis::GetAnalysisName(std::string& text) const {
    Translated([&] {
        // The folder of the open container file, then that folder's own name.
        std::string path = m_container->Path();
        std::string name;
        std::string folder;
        SplitPath(path, name, folder);
        GetFileNamePart(folder);
        text = folder;
    });
    return 2;
}

int32_t CKloReadAnalysis::GetOperatorName(std::string& text) const {
    return Translated([&] {
        for (CUserEntry& user : ReadUserEntries(*m_container, Tarnex::DATABLOCK_DS_LS_USER)) {
            if (user.userKey1 == m_analysis.userKey1 && user.userKey2 == m_analysis.userKey2) {
                text = DecodeMakerText(user.userName);
                return 2;
            }
        }
        return 0;
    });
}

int32_t CKloReadAnalysis::GetAcquisitionDateTime(std::string& text) const {
    Translated([&] { text = m_analysis.acquisitionDate.ToISOString(true); });
    return 2;
}

int32_t CKloReadAnalysis::GetInstrumentKind(OmraRead::InstrumentKind& kind) const {
    Translated([&] {
        const float value = ReadComponentValue();
        kind.code = kInstrumentKindCode;
        kind.value = value;
    });
    return 2;
}

int32_t CKloReadAnalysis::GetInstrumentName(std::string& text) const {
    Translated([&] { ReadInstrumentName(text); });
    return text.empty() ? 0 : 2;
}

int32_t CKloReadAnalysis::GetDescription(std::string& text) const {
    text.clear();
    return 1;
}

int32_t CKloReadAnalysis::GetAnalysisNumber(int32_t& number) const {
    number = static_cast<int32_t>(m_analysis.analysisKey1);
    return 2;
}

int32_t CKloReadAnalysis::GetAcquisitionSoftware(std::string& text) const {
    Translated([&] {
        std::string text2, text3, text4;
        ReadRegistrationEntry(*m_container, m_analysis.registrationKey1, m_analysis.registrationKey2, text,
                              text2, text3, text4);
        text = DecodeMakerText(text);
    });
    return 2;
}

int32_t CKloReadAnalysis::GetAcquisitionSoftwareVersion(std::string& text) const {
    Translated([&] {
        std::string text1, text3, text4;
        ReadRegistrationEntry(*m_container, m_analysis.registrationKey1, m_analysis.registrationKey2, text1,
                              text, text3, text4);
        text = DecodeMakerText(text);
    });
    return 2;
}

int32_t CKloReadAnalysis::GetAcquisitionMethod(std::string& text) const {
    CMethodDataEntry method;
    Translated(
        [&] { ReadMethodDataEntry(*m_container, m_analysis.methodKey1, m_analysis.methodKey2, method); });
    // The method folder saved beside analysis.klo names the method as the user sees it.
    text = FindMethodFolder(m_folderCopy);
    if (text.empty()) text = DecodeMakerText(method.methodName);
    return 2;
}

int32_t CKloReadAnalysis::GetSampleName(std::string& text) const {
    Translated([&] { ReadSampleName(text); });
    return 2;
}

int32_t CKloReadAnalysis::GetSampleComment(std::string& /*text*/) const { return 1; }

int32_t CKloReadAnalysis::GetIonSourceType(int32_t& type) const {
    Translated([&] { type = ReadIonSourceCode(); });
    return 2;
}

int32_t CKloReadAnalysis::HasCalibration() const { return 1; }

int32_t CKloReadAnalysis::GetReferenceCalibrators(
    std::map<SpectrumTypeKey, std::shared_ptr<ICalibrationInformationCommon>>& /*calibrators*/) const {
    return 1;
}

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
