#pragma once
// Look-ups of the records of a KLO analysis in its container, by block type and keys.

#include <cstdint>
#include <string>
#include <vector>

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

// The records the analysis record points to. Each must exist once: none is CKPSException
// 0xC4000038, several 0xC4000039 (their searches hold wildcards); the record's own errors as its
// reader raises them.

/// The method record keyed (methodKey1, methodKey2, any, any, null).
void ReadMethodDataEntry(Tarnex::CTarnex& container, uint32_t methodKey1, uint32_t methodKey2,
                         CMethodDataEntry& entry);
/// The instrument record keyed (instrumentKey1, instrumentKey2, any, any, null).
void ReadInstrumentDataEntry(Tarnex::CTarnex& container, uint32_t instrumentKey1, uint32_t instrumentKey2,
                             CInstrumentDataEntry& entry);
/// The component record of the instrument: the one block keyed (instrumentKey1, instrumentKey2,
/// any, any, any) when there is exactly one, otherwise the one keyed with key 4 = 1000.
void ReadComponentDataEntry(Tarnex::CTarnex& container, uint32_t instrumentKey1, uint32_t instrumentKey2,
                            CComponentDataEntry& entry);
/// The sample record keyed (sampleKey1, sampleKey2, any, any, any).
void ReadSampleDataEntry(Tarnex::CTarnex& container, uint32_t sampleKey1, uint32_t sampleKey2,
                         CSampleDataEntry& entry);
/// The four texts of the registration record keyed (any, any, any, registrationKey1,
/// registrationKey2).
void ReadRegistrationEntry(Tarnex::CTarnex& container, uint32_t registrationKey1, uint32_t registrationKey2,
                           std::string& text1, std::string& text2, std::string& text3, std::string& text4);
/// Every user record of block type `type`, in search order; none is an empty array.
std::vector<CUserEntry> ReadUserEntries(Tarnex::CTarnex& container, Tarnex::eDataBlockType type);

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
