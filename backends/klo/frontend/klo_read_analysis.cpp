#include "backends/klo/frontend/klo_read_analysis.h"

#include <cstring>
#include <sstream>

#include "backends/klo/frontend/klo_exception.h"
#include "backends/klo/frontend/klo_read_spectrum.h"
#include "backends/klo/frontend/klo_record_lookup.h"
#include "foundation/gvl/src/generic/gvl_error_codes.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace OMRA {
namespace KLO {

namespace {

using GVL::GENERIC::CBinary;
using GVL::GENERIC::CBinaryReader;
using Tarnex::CKey;
using Tarnex::CSearchOptions;

constexpr const char* kContainerName = "analysis.klo";
constexpr const char* kConstructorPrefix = "CKloAnalysis::CKloAnalysis ";
/// Key 4 of the module blocks, tried in this order.
constexpr uint32_t kModuleKinds[] = {1000, 5000, 22000};
/// Each summary element is at least its byte block's length word.
constexpr uint32_t kMinElementBytes = 4;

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

KloSummaryItem ReadSummaryItem(const CBinary& bytes, uint32_t layout) {
    KloSummaryItem item;
    CBinaryReader in(bytes);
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
        in >> item.precursorBytes >> item.codeBytes;
    }
    if (AtLeast(layout, kSummaryLayout5)) in >> item.auxiliaryNumber;
    return item;
}

CKloReadAnalysis::CKloReadAnalysis(const std::string& folder)
    : m_folder(folder),
      m_container(Tarnex::CTarnex::GetTarnex(ResolveNameInFolder(folder, kContainerName), true),
                  TarnexDeleter()),
      m_folderCopy(folder),
      m_spectra(std::make_shared<std::vector<KloSpectrumSummary>>()),
      m_kinds(std::make_shared<std::map<int32_t, ParameterTypeEnum>>()) {
    try {
        ReadAnalysisDataEntry(*m_container, m_analysis);
        FillVarTab();
        EnsureSpectrumList();
    } catch (const GVL::GENERIC::CGvlSuppException& e) {
        if (e.Code() == GVL::GENERIC::GvlError::WrongMagicNumber)
            throw COMRAContentException(OmraError::WrongMagicNumber, __FILE__, __LINE__,
                                        kConstructorPrefix + e.Message());
        throw COMRAGvlException(OmraError::GvlFailure, __FILE__, __LINE__, kConstructorPrefix + e.Message());
    } catch (const GVL::GENERIC::CGvlException& e) {
        throw COMRAGvlException(OmraError::GvlFailure, __FILE__, __LINE__, kConstructorPrefix + e.Message());
    }
}

CKloReadAnalysis::~CKloReadAnalysis() = default;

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
    CBinary payload;
    ReadDataBlockByKeys(*m_container, m_analysis.analysisKey1, m_analysis.analysisKey2, 0, kGlobalDataKind,
                        GetModuleID(), payload);
    if (payload.GetSize() == 0) return 0;
    CBinaryReader in(payload);
    uint32_t layout = 0;
    in >> layout;
    return layout;
}

void CKloReadAnalysis::FillVarTab() {
    CBinary payload;
    ReadDataBlockByKeys(*m_container, m_analysis.analysisKey1, m_analysis.analysisKey2, 0, kVarTableKind,
                        GetModuleID(), payload);
    if (payload.GetSize() == 0)
        throw COMRAContentException(OmraError::EmptyVariableTable, __FILE__, __LINE__,
                                    "CKloReadAnalysis::FillVarTab");
    CBinaryReader in(payload);
    in >> m_varTab;
}

void CKloReadAnalysis::EnsureSpectrumList() const {
    if (m_listLoaded) return;
    LoadSpectrumList();
    m_listLoaded = true;
}

void CKloReadAnalysis::LoadSpectrumList() const {
    m_container->Refresh();
    uint32_t moduleId = GetModuleID();
    const CKey null = CKey::Null();
    CBinary buffer;
    bool builtFromBlocks = false;
    uint32_t count = m_container->GetSummary(
        CSearchOptions(Tarnex::DATABLOCK_ANALYSIS_DATA_SUMMARY, CKey::Value(m_analysis.analysisKey1),
                       CKey::Value(m_analysis.analysisKey2), null, CKey::Value(kLineDataKind),
                       CKey::Value(moduleId)),
        buffer, builtFromBlocks);
    if (count == 0) {
        buffer = CBinary();
        count = m_container->GetSummary(CSearchOptions(Tarnex::DATABLOCK_OLD_LINESPECQUICK,
                                                       CKey::Value(moduleId), null, null, null, null),
                                        buffer, builtFromBlocks);
    }

    // The frame: "CArray" magic, the count (bounded by the bytes before anything is kept), the
    // elements as byte blocks.
    CBinaryReader in(buffer);
    const uint32_t elements =
        GVL::GENERIC::ReadCollectionHeader(in, GVL::GENERIC::CArrayMagic(), kMinElementBytes);
    std::vector<CBinary> items;
    items.reserve(elements);
    for (uint32_t i = 0; i < elements; ++i) {
        CBinary element;
        in >> element;
        items.push_back(std::move(element));
    }

    const uint32_t layout = GetSummaryVersion();
    if (!IsKnownSummaryLayout(layout))
        throw COMRAContentException(OmraError::UnsupportedVersion, __FILE__, __LINE__,
                                    "unknown spectrum summary layout " + Hex(layout));

    // The entries are built aside and then put into the shared list object, so that a damaged
    // item does not leave the spectra handed out with half a list.
    std::vector<KloSpectrumSummary> entries;
    entries.reserve(elements);
    moduleId = GetModuleID();
    for (uint32_t i = 0; i < elements; ++i)
        entries.push_back(MakeSpectrumSummary(i, items[i], layout, moduleId));
    m_spectra->swap(entries);
}

void CKloReadAnalysis::AddSpectrumSummary(uint32_t position, const CBinary& element, uint32_t layout,
                                          uint32_t moduleId) const {
    m_spectra->push_back(MakeSpectrumSummary(position, element, layout, moduleId));
}

KloSpectrumSummary CKloReadAnalysis::MakeSpectrumSummary(uint32_t position, const CBinary& element,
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
    if (AtLeast(layout, kSummaryLayout3)) entry.precursorMasses = Floats(item.precursorBytes);
    entry.spectrumCodes = Floats(item.codeBytes);
    entry.summaryValue1 = item.value1;
    entry.massRangeLow = item.low;
    entry.massRangeHigh = item.high;
    entry.summaryValue5 = item.value5;
    entry.summaryValue6 = item.value6;
    entry.summaryValue7 = item.value7;
    entry.auxiliaryNumber = item.auxiliaryNumber;
    const uint8_t from2 = AtLeast(layout, kSummaryLayout2) ? 1 : 0;
    const uint8_t from3 = AtLeast(layout, kSummaryLayout3) ? 1 : 0;
    entry.presenceFlags = {from2,
                           from2,
                           from2,
                           from2,
                           from3,
                           from3,
                           static_cast<uint8_t>(AtLeast(layout, kSummaryLayout5) ? 1 : 0)};
    return entry;
}

// ---- IAcquiredData ---------------------------------------------------------------------------

OmraRead::CGuid CKloReadAnalysis::GetSecondaryGuid() const { return OmraRead::CGuid(); }

int32_t CKloReadAnalysis::QueryCapability(int32_t /*capability*/) const { return 1; }

int32_t CKloReadAnalysis::GetAnalysisGuid(OmraRead::CGuid& /*guid*/) const { return 0; }

bool CKloReadAnalysis::IsBeingAcquired() const {
    try {
        CAnalysisDataEntry entry;
        ReadAnalysisDataEntry(*m_container, entry);
        return entry.acquisitionState == 2;
    } catch (...) {
        // A record that can no longer be read is reported as every other operation reports it.
        TranslateKloException();
    }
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
    try {
        EnsureSpectrumList();
    } catch (...) {
        TranslateKloException();
    }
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

int32_t CKloReadAnalysis::GetParameterDefinitions(std::map<std::string, int32_t>& /*definitions*/) const {
    return 1;
}

int32_t CKloReadAnalysis::GetParameterDefinitionsAlt(
    std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& /*definitions*/) const {
    return 1;
}

int32_t CKloReadAnalysis::GetMicrosecondsPerTick(int32_t& microseconds) const {
    microseconds = 10000;
    return 2;
}

int32_t CKloReadAnalysis::GetAnalysisName(std::string& text) const {
    try {
        // The folder of the open container file, then that folder's own name.
        std::string path = m_container->Path();
        std::string name;
        std::string folder;
        SplitPath(path, name, folder);
        GetFileNamePart(folder);
        text = folder;
    } catch (...) {
        TranslateKloException();
    }
    return 2;
}

int32_t CKloReadAnalysis::GetOperatorName(std::string& /*text*/) const { return 1; }

int32_t CKloReadAnalysis::GetAcquisitionDateTime(std::string& text) const {
    try {
        text = m_analysis.acquisitionDate.ToISOString(true);
    } catch (...) {
        TranslateKloException();
    }
    return 2;
}

int32_t CKloReadAnalysis::GetInstrumentKind(OmraRead::InstrumentKind& /*kind*/) const { return 1; }

int32_t CKloReadAnalysis::GetInstrumentName(std::string& /*text*/) const { return 1; }

int32_t CKloReadAnalysis::GetDescription(std::string& text) const {
    text.clear();
    return 1;
}

int32_t CKloReadAnalysis::GetAnalysisNumber(int32_t& number) const {
    number = static_cast<int32_t>(m_analysis.analysisKey1);
    return 2;
}

int32_t CKloReadAnalysis::GetAcquisitionSoftware(std::string& /*text*/) const { return 1; }

int32_t CKloReadAnalysis::GetAcquisitionSoftwareVersion(std::string& /*text*/) const { return 1; }

int32_t CKloReadAnalysis::GetAcquisitionMethod(std::string& /*text*/) const { return 1; }

int32_t CKloReadAnalysis::GetSampleName(std::string& /*text*/) const { return 1; }

int32_t CKloReadAnalysis::GetSampleComment(std::string& /*text*/) const { return 1; }

int32_t CKloReadAnalysis::GetIonSourceType(int32_t& /*type*/) const { return 1; }

int32_t CKloReadAnalysis::HasCalibration() const { return 1; }

int32_t CKloReadAnalysis::GetReferenceCalibrators(
    std::map<SpectrumTypeKey, std::shared_ptr<ICalibrationInformationCommon>>& /*calibrators*/) const {
    return 1;
}

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
