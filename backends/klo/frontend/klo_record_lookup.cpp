#include "backends/klo/frontend/klo_record_lookup.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>

#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace KLO {

namespace {

using Tarnex::CKey;
using Tarnex::CSearchOptions;

/// "0x1c0": an offset as the messages print it.
std::string HexOffset(uint64_t offset) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, offset);
    return text;
}

/// Reads block `id` into `block`, named `name` with the block's own type and keys. A block that
/// does not match its checksum is delivered all the same and told to the conversion once:
/// "<file>: line data (block type 0x13B, keys ...) of spectrum 7 at 0x1c0: block checksum does
/// not match; ..." (`owner` names what the block belongs to, empty for none).
void ReadBlock(Tarnex::CTarnex& container, uint32_t id, const char* name, KloBlock& block,
               const std::string& owner = std::string()) {
    Tarnex::eDataBlockType type = Tarnex::DATABLOCK_NONE;
    uint32_t flags = 0;
    Tarnex::KeyArray keys{};
    uint64_t offset = 0;
    bool compressed = false;
    bool checksumOk = true;
    container.ReadDataBlockDirect(id, type, flags, keys, block.payload, &checksumOk, &offset, &compressed);
    block.record = KloRecordName(name, CSearchOptions(type, keys));
    block.base = compressed ? 0 : offset;
    block.start = offset - Tarnex::kDataBlockHeaderSize;
    block.checksumOk = checksumOk;
    if (!checksumOk && container.ClaimBlockMismatchReport(block.start)) {
        ReportDamage(container.Path() + ": " + block.record + (owner.empty() ? "" : " of " + owner) + " at " +
                     HexOffset(block.start) + ": block checksum does not match; its data are used as stored");
    }
    if (compressed) block.record += " inflated";
}

/// What the analysis-data block of `kind` holds, as a failure names it.
const char* AnalysisDataName(uint32_t kind) noexcept {
    switch (kind) {
        case kGlobalDataKind:
            return "global data";
        case kVarTableKind:
            return "variable table";
        case kLineDataKind:
            return "line data";
        case kProfileDataKind:
            return "profile data";
        case kResultDataKind:
            return "result data";
        default:
            return "analysis data";
    }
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

/// The one block `search` names; none and several are the container's errors, naming `name`.
uint32_t MustFind(Tarnex::CTarnex& container, const CSearchOptions& search, const char* name) {
    try {
        return container.FindSingleIDOf(search, true);
    } catch (...) {
        KloFailurePlace place = PlaceIn(container);
        place.record = KloRecordName(name, search);
        TranslateKloException(place);
    }
}

/// Reads block `id` and parses its payload as `Record`, named `name`; returns where it was read.
template <class Record>
KloRecordOrigin ReadRecord(Tarnex::CTarnex& container, uint32_t id, const char* name, Record& record) {
    KloBlock block;
    ReadBlock(container, id, name, block);
    ParseKloRecord(container, block, record);
    return KloRecordOrigin{std::move(block.record), block.start, block.checksumOk};
}

/// Finds the one block `search` names and parses it as `Record`.
template <class Record>
KloRecordOrigin ReadOneRecord(Tarnex::CTarnex& container, const CSearchOptions& search, const char* name,
                              Record& record) {
    return ReadRecord(container, MustFind(container, search, name), name, record);
}

/// Key 4 of the component record taken when the instrument has several.
constexpr uint32_t kMainComponentKind = 1000;

}  // namespace

std::string KloRecordName(const char* name, const CSearchOptions& search) {
    char type[48];
    std::snprintf(type, sizeof type, " (block type 0x%" PRIX32, static_cast<uint32_t>(search.type));
    std::string text = std::string(name) + type;
    if (search.useKeys) {
        text += ", keys ";
        for (int i = 0; i < Tarnex::kKeyCount; ++i) {
            const CKey key = search.Key(i);
            if (i != 0) text += ", ";
            text += key.isNull ? std::string("-") : key.isAny ? std::string("*") : std::to_string(key.value);
        }
    }
    return text + ")";
}

KloFailurePlace PlaceIn(const Tarnex::CTarnex& container, const KloBlock* block, uint64_t position) {
    KloFailurePlace place;
    place.file = container.Path();
    place.containerIntact = container.IsChecksumValid();
    const Tarnex::CTarnex::WalkDamage& damage = container.FirstWalkDamage();
    // Where the walk stopped says more than the first block it could not read on its way.
    place.containerDamage = WalkStopText(container);
    if (!place.containerIntact && place.containerDamage.empty() && damage.code != 0) {
        place.containerDamage =
            ContainerFailureText(damage.code, damage.texts.m1, damage.texts.m2, damage.texts.m3,
                                 damage.texts.m4, damage.texts.m5, container.Path());
    }
    if (block != nullptr) {
        place.record = block->record;
        place.offset = block->base + position;
        place.hasOffset = true;
    }
    return place;
}

void ReadDataBlockByKeys(Tarnex::CTarnex& container, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t kind,
                         uint32_t moduleId, KloBlock& block) {
    block = KloBlock();
    const CSearchOptions current(Tarnex::DATABLOCK_ANALYSIS_DATA_DATA, CKey::Value(k1), CKey::Value(k2),
                                 CKey::Value(k3), CKey::Value(kind), CKey::Value(moduleId));
    uint32_t id = container.FindSingleIDOf(current, false);
    block.record = KloRecordName(AnalysisDataName(kind), current);
    if (id == 0) {
        CSearchOptions older;
        if (!OlderSearch(k1, k2, k3, kind, moduleId, older)) return;
        id = container.FindSingleIDOf(older, false);
        if (id == 0) return;
    }
    // Line and profile data belong to the spectrum numbered by key 3.
    const bool spectrumData = kind == kLineDataKind || kind == kProfileDataKind;
    ReadBlock(container, id, AnalysisDataName(kind), block,
              spectrumData ? "spectrum " + std::to_string(k3) : std::string());
}

void TellChecksumDamage(Tarnex::CTarnex& container) {
    if (!container.ClaimChecksumDamageReport()) return;
    const Tarnex::CTarnex::ChecksumDamage& damage = container.FoundChecksumDamage();
    for (uint64_t session : damage.sessions)
        ReportDamage(container.Path() + ": session at " + HexOffset(session) +
                     ": session checksum does not match its blocks; the analysis is read as stored");
    if (damage.fileChecksum)
        ReportDamage(container.Path() + ": file checksum at " + HexOffset(container.ChecksumPosition()) +
                     ": does not match the sessions; the analysis is read as stored");
}

std::string WalkStopText(const Tarnex::CTarnex& container) {
    using Reason = Tarnex::CTarnex::WalkStop::Reason;
    const Tarnex::CTarnex::WalkStop& stop = container.SessionWalkStop();
    const std::string session = "session " + std::to_string(stop.session) + " at " + HexOffset(stop.start);
    const std::string behind = "; the sessions from there on cannot be read";
    switch (stop.reason) {
        case Reason::None:
            return std::string();
        case Reason::FileEnds:
            if (stop.end == stop.start)
                return "cut short: the file ends at " + HexOffset(stop.end) + ", where session " +
                       std::to_string(stop.session) + " or the file checksum begins";
            return "cut short: the file ends at " + HexOffset(stop.end) + " in " + session;
        case Reason::HeaderMagic: {
            char text[80];
            std::snprintf(text, sizeof text, "magic 0x%08" PRIx32 " instead of 0x%08" PRIx32,
                          static_cast<uint32_t>(stop.value), Tarnex::kSessionMagic);
            return session + ": session header damaged: " + text + behind;
        }
        case Reason::HeaderLength:
            return session + ": session header damaged: length " + HexOffset(stop.value) +
                   ", but its directory and checksum end it after " + HexOffset(stop.end - stop.start) +
                   " bytes; the sessions behind it cannot be read";
        case Reason::ZeroLength:
            return session + ": session header damaged: length 0" + behind;
        case Reason::BlocksDamaged:
            return session + ": its directory cannot be read and its blocks cannot be walked past " +
                   HexOffset(stop.end);
        case Reason::SecondRebuild:
            return session + ": its directory cannot be read, nor the one of the session at " +
                   HexOffset(stop.value) + "; neither session is read, nor any behind them";
        case Reason::Other:
            break;
    }
    const Tarnex::CTarnex::WalkDamage& damage = stop.damage;
    return session + ": " +
           (damage.code == 0
                ? std::string("session cannot be read")
                : ContainerFailureText(damage.code, damage.texts.m1, damage.texts.m2, damage.texts.m3,
                                       damage.texts.m4, damage.texts.m5, container.Path())) +
           behind;
}

bool HasSpectrumData(Tarnex::CTarnex& container, uint32_t k1, uint32_t k2, uint32_t number,
                     uint32_t moduleId) {
    for (uint32_t kind : {kLineDataKind, kProfileDataKind}) {
        const CSearchOptions current(Tarnex::DATABLOCK_ANALYSIS_DATA_DATA, CKey::Value(k1), CKey::Value(k2),
                                     CKey::Value(number), CKey::Value(kind), CKey::Value(moduleId));
        if (container.FindSingleIDOf(current, false) != 0) return true;
        CSearchOptions older;
        if (OlderSearch(k1, k2, number, kind, moduleId, older) && container.FindSingleIDOf(older, false) != 0)
            return true;
    }
    return false;
}

void ReadDataBlockByKeys(Tarnex::CTarnex& container, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t kind,
                         uint32_t moduleId, GVL::GENERIC::CBinary& payload) {
    KloBlock block;
    ReadDataBlockByKeys(container, k1, k2, k3, kind, moduleId, block);
    payload = std::move(block.payload);
}

KloRecordOrigin ReadAnalysisDataEntry(Tarnex::CTarnex& container, CAnalysisDataEntry& entry) {
    CSearchOptions search;
    search.useType = true;
    search.useKeys = false;
    search.includeHidden = false;
    search.type = Tarnex::DATABLOCK_DS_ANALYSIS;
    return ReadOneRecord(container, search, "analysis record", entry);
}

void ReadMethodDataEntry(Tarnex::CTarnex& container, uint32_t methodKey1, uint32_t methodKey2,
                         CMethodDataEntry& entry) {
    const CSearchOptions search(Tarnex::DATABLOCK_DS_METHOD, CKey::Value(methodKey1), CKey::Value(methodKey2),
                                CKey::Any(), CKey::Any(), CKey::Null());
    ReadOneRecord(container, search, "method record", entry);
}

void ReadInstrumentDataEntry(Tarnex::CTarnex& container, uint32_t instrumentKey1, uint32_t instrumentKey2,
                             CInstrumentDataEntry& entry) {
    const CSearchOptions search(Tarnex::DATABLOCK_DS_INSTRUMENT, CKey::Value(instrumentKey1),
                                CKey::Value(instrumentKey2), CKey::Any(), CKey::Any(), CKey::Null());
    ReadOneRecord(container, search, "instrument record", entry);
}

void ReadComponentDataEntry(Tarnex::CTarnex& container, uint32_t instrumentKey1, uint32_t instrumentKey2,
                            CComponentDataEntry& entry) {
    const CSearchOptions any(Tarnex::DATABLOCK_DS_COMPONENT, CKey::Value(instrumentKey1),
                             CKey::Value(instrumentKey2), CKey::Any(), CKey::Any(), CKey::Any());
    std::vector<uint32_t> ids;
    container.FindIDsOf(any, ids);
    if (ids.size() == 1) {
        ReadRecord(container, ids.front(), "component record", entry);
        return;
    }
    // Instruments with several components: the main one.
    const CSearchOptions main(Tarnex::DATABLOCK_DS_COMPONENT, CKey::Value(instrumentKey1),
                              CKey::Value(instrumentKey2), CKey::Any(), CKey::Value(kMainComponentKind),
                              CKey::Any());
    ReadOneRecord(container, main, "component record", entry);
}

void ReadSampleDataEntry(Tarnex::CTarnex& container, uint32_t sampleKey1, uint32_t sampleKey2,
                         CSampleDataEntry& entry) {
    const CSearchOptions search(Tarnex::DATABLOCK_DS_SAMPLE, CKey::Value(sampleKey1), CKey::Value(sampleKey2),
                                CKey::Any(), CKey::Any(), CKey::Any());
    ReadOneRecord(container, search, "sample record", entry);
}

void ReadRegistrationEntry(Tarnex::CTarnex& container, uint32_t registrationKey1, uint32_t registrationKey2,
                           std::string& text1, std::string& text2, std::string& text3, std::string& text4) {
    const CSearchOptions search(Tarnex::DATABLOCK_DS_REGISTRATION, CKey::Any(), CKey::Any(), CKey::Any(),
                                CKey::Value(registrationKey1), CKey::Value(registrationKey2));
    CRegistrationEntry entry;
    ReadOneRecord(container, search, "registration record", entry);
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
        CUserEntry user;
        ReadRecord(container, id, "user record", user);
        users.push_back(std::move(user));
    }
    return users;
}

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
