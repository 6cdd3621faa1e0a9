#pragma once
// Look-ups of the records of a KLO analysis in its container, by block type and keys.

#include <cstdint>

#include "backends/klo/records/data_storage_records.h"
#include "backends/klo/tarnex/tarnex.h"
#include "foundation/gvl/src/generic/binary_buffer.h"

namespace QORV {
namespace OMRA {
namespace KLO {

/// Data kinds of the analysis-data blocks (key 4).
enum AnalysisDataKind : uint32_t {
    kGlobalDataKind = 1000,
    kVarTableKind = 1010,
    kLineDataKind = 2000,
    kProfileDataKind = 2010,
    kResultDataKind = 3000,
};

/// The payload of the analysis-data block (k1, k2, k3, kind, m), or of the older block that
/// stood for it before analysis-data blocks existed; empty when neither is stored. Several
/// matching older blocks are CKPSException 0xC4000039.
void ReadDataBlockByKeys(Tarnex::CTarnex& container, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t kind,
                         uint32_t moduleId, GVL::GENERIC::CBinary& payload);

/// Reads the one analysis record of the container: none is CKPSException 0xC4000038, several
/// 0xC4000039; the record's own errors as its reader raises them.
void ReadAnalysisDataEntry(Tarnex::CTarnex& container, CAnalysisDataEntry& entry);

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
