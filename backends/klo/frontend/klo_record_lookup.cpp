#include "backends/klo/frontend/klo_record_lookup.h"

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
    const uint32_t id = container.FindSingleIDOf(search, true);
    GVL::GENERIC::CBinary payload;
    ReadBlock(container, id, payload);
    GVL::GENERIC::CBinaryReader in(payload);
    in >> entry;
}

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
