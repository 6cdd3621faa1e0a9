#include "backends/kvf/container/kvf_quick_info_collection.h"

#include <algorithm>
#include <cstring>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_platform_hooks.h"
#include "foundation/gvl/src/generic/guid.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using GVL::GENERIC::CGuid;

// Room made in every column when a table is opened, and in each typed object list.
constexpr std::size_t kReservedEntries = 1000;
constexpr float kUnsetValue = -1.0f;
constexpr int32_t kUnsetCode = 255;

// The type GUIDs of the sub-entries the collection takes.
const CGuid& EnhancedGuid() {
    static const CGuid guid(EnhancedMSMSDataEx::GetTypeGuidString());
    return guid;
}
template <class T>
const CGuid& CollectionGuid() {
    static const CGuid guid(ParameterValueCollectionEx<T>::GetTypeGuidString());
    return guid;
}

template <class T>
bool AnyDiffers(const std::vector<T>& column, T unset) {
    return std::any_of(column.begin(), column.end(), [unset](T value) { return value != unset; });
}

// Reads one typed object from a sub-entry's payload and appends it to `objects`.
template <class Object>
void DeserializeInto(const std::vector<uint8_t>& payload, std::vector<Object>& objects) {
    Object object;
    GVL::GENERIC::IHeapBinary in(payload.empty() ? nullptr : payload.data(),
                                 static_cast<uint32_t>(payload.size()));
    object.Deserialize(in);
    objects.push_back(std::move(object));
}

// Moves the row's objects of one type to the end of `list`; the entry's index is the last one
// (a later sub-entry of a type wins).
template <class Object>
int32_t Commit(std::vector<Object>& pending, std::vector<Object>& list) {
    if (pending.empty()) return -1;
    if (list.capacity() < kReservedEntries) list.reserve(kReservedEntries);
    for (Object& object : pending) list.push_back(std::move(object));
    pending.clear();
    return static_cast<int32_t>(list.size() - 1);
}

template <class T>
void TrimColumn(std::vector<T>& column, uint32_t count) {
    if (column.size() != count) column.clear();
}

}  // namespace

CQuickInfoCollectionImpl::CQuickInfoCollectionImpl(const std::vector<uint8_t>& listRecord, uint64_t base)
    : m_table(KvfSideFileKind::kTable) {
    const RecordView view =
        DeclaredRecord(ViewOf(listRecord, "quick-information list", base), RT_QUICK_INFO_HEADER,
                       sizeof(KvfQuickInfoListHead), sizeof(KvfQuickInfoListHead));
    const auto head = view.Load<KvfQuickInfoListHead>(0);
    const uint64_t first = head.firstEntryOffset;
    // Every entry takes at least its fixed part: a count the record cannot hold is refused
    // before the columns make room for it.
    view.Require(first, static_cast<uint64_t>(head.entryCount) * sizeof(KvfQuickInfoEntry));

    m_timeResolution = static_cast<int32_t>(head.timeStampBase);
    Reserve(head.entryCount);
    KvfQuickInfoRecord entry;
    uint64_t position = first;
    for (uint32_t i = 0; i < head.entryCount; ++i) {
        ParseQuickInfoEntry(view.From(position, "quick-information entry"), entry);
        AppendEntry(entry);
        position += entry.fixed.entryLength;
    }
    m_count = head.entryCount;
    Trim();
}

CQuickInfoCollectionImpl::CQuickInfoCollectionImpl(const std::string& folder, int32_t timeResolution,
                                                   bool oldAcquisitionSoftware, bool holdDamage)
    : m_table(KvfSideFileKind::kTable),
      m_timeResolution(timeResolution),
      m_oldAcquisitionSoftware(oldAcquisitionSoftware) {
    m_holdDamage = holdDamage;
    Open(folder);
}

std::vector<std::string> CQuickInfoCollectionImpl::TakeHeldDamage() {
    m_holdDamage = false;
    return std::move(m_heldDamage);
}

CQuickInfoCollectionImpl::~CQuickInfoCollectionImpl() = default;

void CQuickInfoCollectionImpl::Open(const std::string& folder) {
    m_status = m_table.TryOpen(folder, kTableFileName);
    if (m_status != 0) {
        const std::string path = m_table.GetPath().empty()
                                     ? lumivane::platform::JoinNative(folder, kTableFileName)
                                     : m_table.GetPath();
        const COMRAFileException warning(m_status, __FILE__, __LINE__, path, "table open failed");
        GetKvfPlatformHooks()->Log(warning.what(), kLogWarning);
        return;
    }
    Reserve(kReservedEntries);
    if (ReadTableHead()) Load();
}

bool CQuickInfoCollectionImpl::ReadTableHead() {
    if (!m_tableHeadRead) {
        KvfTableHead head{};
        m_tableHeadRead = m_table.ReadTableHead(head);
    }
    return m_tableHeadRead;
}

void CQuickInfoCollectionImpl::Load() {
    if (m_status != 0) return;
    // An acquisition that had not written the table head when the file was opened may have
    // written it since; rows are only read after it.
    if (!ReadTableHead()) return;
    PendingSubEntries pending;
    for (;;) {
        const uint64_t rowStart = m_table.GetFile().Tell();
        // Rows belong to the spectra by their place, so none is skipped: damage ends the table.
        KvfListFrame frame = KvfListFrame::kEnd;
        try {
            frame = m_table.ReadListFrame([&](CCRCBufferAccess& payload) { ParseTableRow(payload, m_row); },
                                          "table row frame", false);
        } catch (...) {
            TranslateCurrentException();
        }
        if (frame != KvfListFrame::kRead) {
            if (frame != KvfListFrame::kEnd && m_toldDamage.insert(m_table.GetListDamageOffset()).second) {
                const std::string text = m_table.GetFileName() + ": " + m_table.GetListDamage() +
                                         "; the rows behind it are not read";
                if (m_holdDamage)
                    m_heldDamage.push_back(text);
                else
                    ReportDamage(text + ", " + qorv::sys::formatInteger(m_count) +
                                 (m_count == 1 ? " row read" : " rows read"));
            }
            break;
        }
        try {
            DeserializeSubEntries(m_row.subEntries, pending);
        } catch (...) {
            // The row is not taken: the next Load reads it again.
            m_table.GetFile().Seek(rowStart);
            Trim();
            throw;
        }
        AppendEntry(m_row.entry);
        AppendSubEntries(pending);
        ++m_count;
    }
    Trim();
}

void CQuickInfoCollectionImpl::Reserve(std::size_t entries) {
    m_times.reserve(entries);
    m_transformators.reserve(entries);
    m_enhancedIndex.reserve(entries);
    m_intIndex.reserve(entries);
    m_doubleIndex.reserve(entries);
    m_vectorIndex.reserve(entries);
    m_segmentNumbers.reserve(entries);
    m_spectrumNumbers.reserve(entries);
    m_dataFlags.reserve(entries);
    m_polarities.reserve(entries);
    m_acquisitionModes.reserve(entries);
    m_arrayCounts.reserve(entries);
    m_scanModes.reserve(entries);
    m_positionRanges.reserve(entries);
    m_firstLineValues.reserve(entries);
    m_highestIntensities.reserve(entries);
    m_intensitySums.reserve(entries);
    m_conditionValues.reserve(entries);
    m_precursorLists.reserve(entries);
}

void CQuickInfoCollectionImpl::AppendEntry(const KvfQuickInfoRecord& entry) {
    const KvfQuickInfoEntry& fixed = entry.fixed;
    // Unsigned arithmetic: a product beyond 64 bits wraps instead of being undefined.
    m_times.push_back(static_cast<uint64_t>(fixed.timeStamp) *
                      static_cast<uint64_t>(static_cast<int64_t>(m_timeResolution)));
    m_positionRanges.emplace_back(fixed.firstPeakPosition, fixed.lastPeakPosition);
    if (fixed.segmentNumber == 0) m_allHaveSegmentNumbers = false;
    if (fixed.spectrumNumber == 0) m_allHaveSpectrumNumbers = false;
    m_segmentNumbers.push_back(static_cast<int32_t>(fixed.segmentNumber - 1));
    m_spectrumNumbers.push_back(static_cast<int32_t>(fixed.spectrumNumber - 1));
    m_dataFlags.push_back(static_cast<int32_t>(fixed.dataFlags));
    m_polarities.push_back(fixed.polarity);
    m_acquisitionModes.push_back(fixed.acquisitionMode);
    m_scanModes.push_back(fixed.scanMode);
    m_arrayCounts.push_back(fixed.arrayCount);
    m_firstLineValues.push_back(fixed.firstLineValue);
    m_highestIntensities.push_back(fixed.highestIntensity);
    m_intensitySums.push_back(fixed.intensitySum);
    m_conditionValues.push_back(fixed.conditionValue);
    m_precursorLists.push_back(entry.values);
}

void CQuickInfoCollectionImpl::DeserializeSubEntries(const std::vector<KvfSubEntry>& subEntries,
                                                     PendingSubEntries& pending) {
    pending.enhanced.clear();
    pending.integers.clear();
    pending.doubles.clear();
    pending.vectors.clear();
    for (const KvfSubEntry& subEntry : subEntries) {
        const CGuid type = CGuid::FromBytes(subEntry.head.typeGuid);
        if (type == EnhancedGuid()) {
            DeserializeInto(subEntry.payload, pending.enhanced);
        } else if (type == CollectionGuid<int32_t>()) {
            DeserializeInto(subEntry.payload, pending.integers);
        } else if (type == CollectionGuid<double>()) {
            DeserializeInto(subEntry.payload, pending.doubles);
        } else if (type == CollectionGuid<std::vector<double>>()) {
            DeserializeInto(subEntry.payload, pending.vectors);
        }
        // Sub-entries of other types are not ours to read.
    }
}

void CQuickInfoCollectionImpl::AppendSubEntries(PendingSubEntries& pending) {
    m_enhancedIndex.push_back(Commit(pending.enhanced, m_enhancedRecords));
    m_intIndex.push_back(Commit(pending.integers, m_intCollections));
    m_doubleIndex.push_back(Commit(pending.doubles, m_doubleCollections));
    m_vectorIndex.push_back(Commit(pending.vectors, m_vectorCollections));
}

void CQuickInfoCollectionImpl::Trim() {
    TrimColumn(m_times, m_count);
    TrimColumn(m_transformators, m_count);
    TrimColumn(m_enhancedIndex, m_count);
    TrimColumn(m_intIndex, m_count);
    TrimColumn(m_doubleIndex, m_count);
    TrimColumn(m_vectorIndex, m_count);
    TrimColumn(m_segmentNumbers, m_count);
    TrimColumn(m_spectrumNumbers, m_count);
    TrimColumn(m_dataFlags, m_count);
    TrimColumn(m_polarities, m_count);
    TrimColumn(m_acquisitionModes, m_count);
    TrimColumn(m_arrayCounts, m_count);
    TrimColumn(m_scanModes, m_count);
    TrimColumn(m_positionRanges, m_count);
    TrimColumn(m_firstLineValues, m_count);
    TrimColumn(m_highestIntensities, m_count);
    TrimColumn(m_intensitySums, m_count);
    TrimColumn(m_conditionValues, m_count);
    TrimColumn(m_precursorLists, m_count);
}

bool CQuickInfoCollectionImpl::HasTimes() const {
    return m_timeResolution != 0 && AnyDiffers<uint64_t>(m_times, 0);
}

bool CQuickInfoCollectionImpl::HasDataFlags() const { return AnyDiffers(m_dataFlags, 0); }

bool CQuickInfoCollectionImpl::HasPositionRanges() const {
    return std::any_of(m_positionRanges.begin(), m_positionRanges.end(),
                       [](const std::pair<float, float>& range) {
                           return range.first != kUnsetValue || range.second != kUnsetValue;
                       });
}

bool CQuickInfoCollectionImpl::HasFirstLineValues() const {
    return AnyDiffers(m_firstLineValues, kUnsetValue);
}
bool CQuickInfoCollectionImpl::HasHighestIntensities() const {
    return AnyDiffers(m_highestIntensities, kUnsetValue);
}
bool CQuickInfoCollectionImpl::HasIntensitySums() const { return AnyDiffers(m_intensitySums, kUnsetValue); }
bool CQuickInfoCollectionImpl::HasPolarities() const { return AnyDiffers(m_polarities, kUnsetCode); }
bool CQuickInfoCollectionImpl::HasAcquisitionModes() const {
    return AnyDiffers(m_acquisitionModes, kUnsetCode);
}
bool CQuickInfoCollectionImpl::HasScanModes() const { return AnyDiffers(m_scanModes, kUnsetCode); }
bool CQuickInfoCollectionImpl::HasConditionValues() const {
    return AnyDiffers(m_conditionValues, kUnsetValue);
}

bool CQuickInfoCollectionImpl::HasPrecursorLists() const {
    return std::any_of(m_precursorLists.begin(), m_precursorLists.end(),
                       [](const std::vector<float>& list) { return !list.empty(); });
}

bool CQuickInfoCollectionImpl::HasTransformators() const {
    return std::any_of(m_transformators.begin(), m_transformators.end(),
                       [](const ::QORV::OMRA::READ::CalibrationTransformatorPtr& t) { return t != nullptr; });
}

bool CQuickInfoCollectionImpl::HasEnhancedMSMS() const { return AnyDiffers(m_enhancedIndex, -1); }

const EnhancedMSMSDataEx* CQuickInfoCollectionImpl::EnhancedRecord(uint32_t index) const {
    return EntryCollection(m_enhancedRecords, m_enhancedIndex, index);
}

template <class Collection>
const Collection* CQuickInfoCollectionImpl::EntryCollection(const std::vector<Collection>& collections,
                                                            const std::vector<int32_t>& indexColumn,
                                                            uint32_t index) const {
    // The index column holds count values or none; an index past it has no object.
    if (index >= indexColumn.size()) return nullptr;
    const int32_t position = indexColumn[index];
    if (position < 0 || static_cast<std::size_t>(position) >= collections.size()) return nullptr;
    return &collections[static_cast<std::size_t>(position)];
}

bool CQuickInfoCollectionImpl::GetEnhancedMSMSHead(int32_t& value, std::pair<int32_t, int32_t>& pairA,
                                                   std::pair<int32_t, int32_t>& pairB, uint32_t index) const {
    const EnhancedMSMSDataEx* record = EnhancedRecord(index);
    if (record == nullptr) return false;
    value = record->GetValue();
    pairA = record->GetSecondPair();
    pairB = record->GetFirstPair();
    return true;
}

bool CQuickInfoCollectionImpl::NodeValues(std::vector<int32_t> (EnhancedMSMSDataEx::*getter)() const,
                                          std::vector<int32_t>& values, uint32_t index) const {
    const EnhancedMSMSDataEx* record = EnhancedRecord(index);
    if (record == nullptr) return false;
    values = (record->*getter)();
    // Older acquisition software stored -1 where it meant 1.
    if (m_oldAcquisitionSoftware) std::replace(values.begin(), values.end(), -1, 1);
    return true;
}

bool CQuickInfoCollectionImpl::NodeArrays(std::vector<std::vector<float>> (EnhancedMSMSDataEx::*getter)()
                                              const,
                                          std::vector<std::vector<float>>& arrays, uint32_t index) const {
    const EnhancedMSMSDataEx* record = EnhancedRecord(index);
    if (record == nullptr) return false;
    if (!m_oldAcquisitionSoftware) {
        arrays = (record->*getter)();
        return true;
    }
    // Older acquisition software left these arrays empty; the precursors stand in for them.
    if (index >= m_precursorLists.size() || m_precursorLists[index].empty()) return false;
    const std::vector<float>& precursors = m_precursorLists[index];
    arrays.clear();
    arrays.reserve(precursors.size());
    for (float precursor : precursors) arrays.push_back({precursor});
    return true;
}

bool CQuickInfoCollectionImpl::GetEnhancedMSMSValues1(std::vector<int32_t>& values, uint32_t index) const {
    return NodeValues(&EnhancedMSMSDataEx::GetNodeValues1, values, index);
}
bool CQuickInfoCollectionImpl::GetEnhancedMSMSArrays1(std::vector<std::vector<float>>& arrays,
                                                      uint32_t index) const {
    return NodeArrays(&EnhancedMSMSDataEx::GetNodeArrays1, arrays, index);
}
bool CQuickInfoCollectionImpl::GetEnhancedMSMSValues2(std::vector<int32_t>& values, uint32_t index) const {
    return NodeValues(&EnhancedMSMSDataEx::GetNodeValues2, values, index);
}
bool CQuickInfoCollectionImpl::GetEnhancedMSMSArrays2(std::vector<std::vector<float>>& arrays,
                                                      uint32_t index) const {
    return NodeArrays(&EnhancedMSMSDataEx::GetNodeArrays2, arrays, index);
}

bool CQuickInfoCollectionImpl::GetEnhancedMSMSValues3(std::vector<int32_t>& values, uint32_t index) const {
    const EnhancedMSMSDataEx* record = EnhancedRecord(index);
    if (record == nullptr) return false;
    values = record->GetNodeValues3();
    return true;
}

bool CQuickInfoCollectionImpl::GetEnhancedMSMSArrays3(std::vector<std::vector<float>>& arrays,
                                                      uint32_t index) const {
    const EnhancedMSMSDataEx* record = EnhancedRecord(index);
    if (record == nullptr) return false;
    arrays = record->GetNodeArrays3();
    return true;
}

bool CQuickInfoCollectionImpl::GetEnhancedMSMSPairs(std::vector<std::pair<int32_t, int32_t>>& pairs,
                                                    uint32_t index) const {
    const EnhancedMSMSDataEx* record = EnhancedRecord(index);
    if (record == nullptr) return false;
    pairs = record->GetPairList();
    return true;
}

bool CQuickInfoCollectionImpl::HasParameter(int32_t parameterId) const {
    const auto holds = [parameterId](const auto& collections) {
        return std::any_of(collections.begin(), collections.end(), [parameterId](const auto& collection) {
            return std::any_of(collection.begin(), collection.end(),
                               [parameterId](const auto& pair) { return pair.first == parameterId; });
        });
    };
    return holds(m_intCollections) || holds(m_doubleCollections) || holds(m_vectorCollections);
}

void CQuickInfoCollectionImpl::CheckIndex(uint32_t index) const {
    if (index >= m_count) {
        throw COMRAInvalidIndexException(
            OmraError::InvalidIndex, __FILE__, __LINE__,
            "invalid quick info index : " + qorv::sys::formatInteger(index) +
                " , maximum number of entries : " + qorv::sys::formatInteger(m_count));
    }
}

bool CQuickInfoCollectionImpl::GetParameterValue(std::vector<double>& value, int32_t parameterId,
                                                 uint32_t index) const {
    CheckIndex(index);
    const auto* collection = EntryCollection(m_vectorCollections, m_vectorIndex, index);
    return collection != nullptr && collection->Find(parameterId, value);
}

bool CQuickInfoCollectionImpl::GetParameterValue(double& value, int32_t parameterId, uint32_t index) const {
    CheckIndex(index);
    const auto* collection = EntryCollection(m_doubleCollections, m_doubleIndex, index);
    return collection != nullptr && collection->Find(parameterId, value);
}

bool CQuickInfoCollectionImpl::GetParameterValue(int32_t& value, int32_t parameterId, uint32_t index) const {
    CheckIndex(index);
    const auto* collection = EntryCollection(m_intCollections, m_intIndex, index);
    return collection != nullptr && collection->Find(parameterId, value);
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
