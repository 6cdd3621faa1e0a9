#include "backends/klo/frontend/klo_record_lookup.h"

#include <utility>

#include "foundation/gvl/src/generic/heap_binary.h"

namespace QORV {
namespace OMRA {
namespace KLO {

namespace {

using Tarnex::CKey;
using Tarnex::CSearchOptions;

/// Reads block `id` into `payload`.
void ReadBlock(Tarnex::CTarnex& container, uint32_t id, GVL::GENERIC::CBinary& payload) {
    Tarnex::eDataBlockType type = Tarnex::DATABLOCK_NONE;
    uint32_t flags = 0;
    Tarnex::KeyArray keys{};
    container.ReadDataBlockDirect(id, type, flags, keys, payload);
}

/// The search of the older block type that stood for analysis data of `kind`; false for kinds
/// without one.
bool OlderSearch(uint32_t k1, uint32_t k2, uint32_t k3, uint32_t kind, uint32_t moduleId,
                 CSearchOptions& search) {
    const CKey null = CKey::Null();
    switch (kind) {
        case kGlobalDataKind:
            search = CSearchOptions(Tarnex::DATABLOCK_OLD_GLOBALDATA, CKey::Value(moduleId), null, null, null,
                                    null);
            return true;
        case kVarTableKind:
            search =
                CSearchOptions(Tarnex::DATABLOCK_OLD_VARTABLE, CKey::Value(moduleId), null, null, null, null);
            return true;
        case kLineDataKind:
            search = CSearchOptions(Tarnex::DATABLOCK_OLD_LINESPEC, CKey::Value(moduleId), CKey::Value(k3),
                                    null, null, null);
            return true;
        case kProfileDataKind:
            search = CSearchOptions(Tarnex::DATABLOCK_OLD_SCANSPEC, CKey::Value(moduleId), CKey::Value(k3),
                                    null, null, null);
            return true;
        case kResultDataKind:
            search = CSearchOptions(Tarnex::DATABLOCK_DS_RESULT, CKey::Value(k1), CKey::Value(k2),
                                    CKey::Value(k3), null, null);
            return true;
        default:
            return false;
    }
}

/// Reads block `id` and parses its payload as `Record`.
template <class Record>
void ReadRecord(Tarnex::CTarnex& container, uint32_t id, Record& record) {
    GVL::GENERIC::CBinary payload;
    ReadBlock(container, id, payload);
    GVL::GENERIC::CBinaryReader in(payload);
    in >> record;
}

/// The one block `search` names; none and several are the container's errors.
uint32_t MustFind(Tarnex::CTarnex& container, const CSearchOptions& search) {
    return container.FindSingleIDOf(search, true);
}

/// Key 4 of the component record taken when the instrument has several.
constexpr uint32_t kMainComponentKind = 1000;

}  // namespace

void ReadDataBlockByKeys(Tarnex::CTarnex& container, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t kind,
                         uint32_t moduleId, GVL::GENERIC::CBinary& payload) {
    payload = GVL::GENERIC::CBinary();
    const CSearchOptions current(Tarnex::DATABLOCK_ANALYSIS_DATA_DATA, CKey::Value(k1), CKey::Value(k2),
                                 CKey::Value(k3), CKey::Value(kind), CKey::Value(moduleId));
    uint32_t id = container.FindSingleIDOf(current, false);
    if (id == 0) {
        CSearchOptions older;
        if (!OlderSearch(k1, k2, k3, kind, moduleId, older)) return;
        id = container.FindSingleIDOf(older, false);
        if (id == 0) return;
    }
    ReadBlock(container, id, payload);
}

void ReadAnalysisDataEntry(Tarnex::CTarnex& container, CAnalysisDataEntry& entry) {
    CSearchOptions search;
    search.useType = true;
    search.useKeys = false;
    search.includeHidden = false;
    search.type = Tarnex::DATABLOCK_DS_ANALYSIS;
    ReadRecord(container, MustFind(container, search), entry);
}

void ReadMethodDataEntry(Tarnex::CTarnex& container, uint32_t methodKey1, uint32_t methodKey2,
                         CMethodDataEntry& entry) {
    const CSearchOptions search(Tarnex::DATABLOCK_DS_METHOD, CKey::Value(methodKey1), CKey::Value(methodKey2),
                                CKey::Any(), CKey::Any(), CKey::Null());
    ReadRecord(container, MustFind(container, search), entry);
}

void ReadInstrumentDataEntry(Tarnex::CTarnex& container, uint32_t instrumentKey1, uint32_t instrumentKey2,
                             CInstrumentDataEntry& entry) {
    const CSearchOptions search(Tarnex::DATABLOCK_DS_INSTRUMENT, CKey::Value(instrumentKey1),
                                CKey::Value(instrumentKey2), CKey::Any(), CKey::Any(), CKey::Null());
    ReadRecord(container, MustFind(container, search), entry);
}

void ReadComponentDataEntry(Tarnex::CTarnex& container, uint32_t instrumentKey1, uint32_t instrumentKey2,
                            CComponentDataEntry& entry) {
    const CSearchOptions any(Tarnex::DATABLOCK_DS_COMPONENT, CKey::Value(instrumentKey1),
                             CKey::Value(instrumentKey2), CKey::Any(), CKey::Any(), CKey::Any());
    std::vector<uint32_t> ids;
    container.FindIDsOf(any, ids);
    if (ids.size() == 1) {
        ReadRecord(container, ids.front(), entry);
        return;
    }
    // Instruments with several components: the main one.
    const CSearchOptions main(Tarnex::DATABLOCK_DS_COMPONENT, CKey::Value(instrumentKey1),
                              CKey::Value(instrumentKey2), CKey::Any(), CKey::Value(kMainComponentKind),
                              CKey::Any());
    ReadRecord(container, MustFind(container, main), entry);
}

void ReadSampleDataEntry(Tarnex::CTarnex& container, uint32_t sampleKey1, uint32_t sampleKey2,
                         CSampleDataEntry& entry) {
    const CSearchOptions search(Tarnex::DATABLOCK_DS_SAMPLE, CKey::Value(sampleKey1), CKey::Value(sampleKey2),
                                CKey::Any(), CKey::Any(), CKey::Any());
    ReadRecord(container, MustFind(container, search), entry);
}

void ReadRegistrationEntry(Tarnex::CTarnex& container, uint32_t registrationKey1, uint32_t registrationKey2,
                           std::string& text1, std::string& text2, std::string& text3, std::string& text4) {
    const CSearchOptions search(Tarnex::DATABLOCK_DS_REGISTRATION, CKey::Any(), CKey::Any(), CKey::Any(),
                                CKey::Value(registrationKey1), CKey::Value(registrationKey2));
    CRegistrationEntry entry;
    ReadRecord(container, MustFind(container, search), entry);
    text1 = std::move(entry.text1);
    text2 = std::move(entry.text2);
    text3 = std::move(entry.text3);
    text4 = std::move(entry.text4);
}

std::vector<CUserEntry> ReadUserEntries(Tarnex::CTarnex& container, Tarnex::eDataBlockType type) {
    CSearchOptions search;
    search.useType = true;
    search.useKeys = false;
    search.includeHidden = false;
    search.type = type;
    std::vector<uint32_t> ids;
    container.FindIDsOf(search, ids);
    std::vector<CUserEntry> users;
    for (uint32_t id : ids) {
        const GVL::GENERIC::CBinary payload = container.ReadDataBlock(id);
        GVL::GENERIC::CBinaryReader in(payload);
        CUserEntry user;
        in >> user;
        users.push_back(std::move(user));
    }
    return users;
}

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
