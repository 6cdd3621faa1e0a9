#include "backends/klo/frontend/klo_record_lookup.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "backends/klo/tarnex/function_proxy.h"
#include "backends/klo/tarnex/kps_exception.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace KLO {

namespace {

using Tarnex::CKey;
using Tarnex::CSearchOptions;

/// The spectrum numbering of each container's analysis (NameSpectraBy).
std::mutex g_placesLock;
std::map<const Tarnex::CTarnex*, KloSpectrumPlace>& Places() {
    static std::map<const Tarnex::CTarnex*, KloSpectrumPlace> places;
    return places;
}

/// The number the outputs give the spectrum keyed `number`: the list's place when a list is set,
/// else the number itself; -1 for a number the list does not hold.
int64_t PlaceOf(const Tarnex::CTarnex& container, uint32_t number) {
    KloSpectrumPlace place;
    {
        const std::lock_guard<std::mutex> lock(g_placesLock);
        const auto found = Places().find(&container);
        if (found != Places().end()) place = found->second;
    }
    return place ? place(number) : int64_t{number};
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

/// The session of `container` starting at `start` as a text names it: "session 2", or "the
/// session at 0x1c0" for one the walk did not keep.
std::string SessionName(const Tarnex::CTarnex& container, uint64_t start) {
    const auto& sessions = container.Sessions();
    for (std::size_t i = 0; i < sessions.size(); ++i)
        if (sessions[i]->Start() == start) return "session " + std::to_string(i + 1);
    return "the session at " + qorv::sys::formatHex(start);
}

/// " of spectra 1-50": the spectra whose summaries a collection cached under `search` holds;
/// empty before the collection was read.
std::string SummarizedSpectra(Tarnex::CTarnex& container, const CSearchOptions& search) {
    const Tarnex::CTarnex::CSummaryContainer* summary = container.GetSummaryContainer(search, false);
    if (summary == nullptr || summary->count == 0) return std::string();
    if (summary->count == 1) return " of spectrum 1";
    return " of spectra 1-" + std::to_string(summary->count);
}

/// Blocks a KLO analysis reads, as a message names them: what the block holds, its type and
/// keys, and whose it is: "line data (block type 0x13B, keys 101, 202, 5, 2000, 7) of spectrum 5",
/// "spectrum summaries (block type 0x13D, keys ...) of spectra 1-50", "directory (block type
/// 0x1) of session 1".
std::string DescribeBlock(Tarnex::CTarnex& container, uint32_t type, const Tarnex::KeyArray& keys,
                          uint64_t sessionStart) {
    const auto key = [&keys](int i) { return keys[static_cast<std::size_t>(i)]; };
    // " of spectrum 5" for the spectrum numbered by key `i`, as the outputs number it; nothing
    // when that key is null or names no spectrum of the list.
    const auto number = [&key, &container](int i) {
        return key(i).isNull ? std::string() : OfSpectrum(container, key(i).value);
    };
    const CSearchOptions named(static_cast<Tarnex::eDataBlockType>(static_cast<int32_t>(type)), keys);
    const CKey null = CKey::Null();
    switch (type) {
        case Tarnex::DATABLOCK_CONTENTS: {
            CSearchOptions typeOnly = named;
            typeOnly.useKeys = false;
            return KloRecordName("directory", typeOnly) + " of " + SessionName(container, sessionStart);
        }
        case Tarnex::DATABLOCK_ANALYSIS_DATA_DATA: {
            const uint32_t kind = key(3).isNull ? 0 : key(3).value;
            const std::string name = KloRecordName(AnalysisDataName(kind), named);
            if (kind == kLineDataKind || kind == kProfileDataKind || kind == kResultDataKind)
                return name + number(2);
            return name;
        }
        case Tarnex::DATABLOCK_OLD_LINESPEC:
            return KloRecordName("line data", named) + number(1);
        case Tarnex::DATABLOCK_OLD_SCANSPEC:
            return KloRecordName("profile data", named) + number(1);
        case Tarnex::DATABLOCK_OLD_GLOBALDATA:
            return KloRecordName("global data", named);
        case Tarnex::DATABLOCK_OLD_VARTABLE:
            return KloRecordName("variable table", named);
        // A single summary block's third key tells blocks apart; what it numbers is the writer's
        // own (an item's place, say), so it names no spectrum: the summary's own record does.
        case Tarnex::DATABLOCK_ANALYSIS_DATA_SUMMARY:
        case Tarnex::DATABLOCK_OLD_LINESPECQUICK:
        case Tarnex::DATABLOCK_OLD_SCANSPECQUICK:
            return KloRecordName("spectrum summary", named);
        case Tarnex::DATABLOCK_ANALYSIS_DATA_SUMMARY_COLLECTION:
            return KloRecordName("spectrum summaries", named) +
                   SummarizedSpectra(container,
                                     CSearchOptions(Tarnex::DATABLOCK_ANALYSIS_DATA_SUMMARY, keys));
        case Tarnex::DATABLOCK_OLD_LINESPECQUICKCOLLECTION:
            return KloRecordName("spectrum summaries", named) +
                   SummarizedSpectra(container, CSearchOptions(Tarnex::DATABLOCK_OLD_LINESPECQUICK, key(0),
                                                               null, null, null, null));
        case Tarnex::DATABLOCK_DS_ANALYSIS:
            return KloRecordName("analysis record", named);
        case Tarnex::DATABLOCK_DS_MODULE:
            return KloRecordName("module record", named);
        case Tarnex::DATABLOCK_DS_METHOD:
            return KloRecordName("method record", named);
        case Tarnex::DATABLOCK_DS_INSTRUMENT:
            return KloRecordName("instrument record", named);
        case Tarnex::DATABLOCK_DS_COMPONENT:
            return KloRecordName("component record", named);
        case Tarnex::DATABLOCK_DS_SAMPLE:
            return KloRecordName("sample record", named);
        case Tarnex::DATABLOCK_DS_REGISTRATION:
            return KloRecordName("registration record", named);
        case Tarnex::DATABLOCK_DS_LS_USER:
            return KloRecordName("user record", named);
        default:
            return KloRecordName("block", named);
    }
}

/// The keys a directory entry names.
Tarnex::KeyArray EntryKeys(const Tarnex::DirEntry& entry) {
    Tarnex::KeyArray keys{};
    for (int i = 0; i < Tarnex::kKeyCount; ++i) keys[static_cast<std::size_t>(i)] = entry.keys.Key(i);
    return keys;
}

/// Whether the directory entry `entry` names a block of line or profile data of one spectrum.
bool IsSpectrumData(const Tarnex::DirEntry& entry) {
    return (entry.type == static_cast<uint32_t>(Tarnex::DATABLOCK_ANALYSIS_DATA_DATA) &&
            (entry.keys.values[3] == kLineDataKind || entry.keys.values[3] == kProfileDataKind)) ||
           entry.type == static_cast<uint32_t>(Tarnex::DATABLOCK_OLD_LINESPEC) ||
           entry.type == static_cast<uint32_t>(Tarnex::DATABLOCK_OLD_SCANSPEC);
}

/// Whether `damage` names a spectrum's line or profile data, by its directory entry or by the
/// header of its block.
bool NamesSpectrumData(const Tarnex::CTarnex::BlockDamage& damage) {
    Tarnex::DirEntry header;
    header.type = damage.header.type;
    header.keys = Tarnex::KeySet::From(Tarnex::BlockKeys(damage.header));
    return IsSpectrumData(damage.entry) || IsSpectrumData(header);
}

/// Whether `one` is the checksum damage of the block at `start` itself.
bool IsOwnChecksum(const Tarnex::CTarnex::BlockDamage& one, uint64_t start) {
    return one.kind == Tarnex::CTarnex::BlockDamage::Kind::Checksum && one.start == start;
}

/// Tells that the line or profile data the spectrum-data entry `entry` names are lost to `damage`
/// ("<file>: <block> ...: block header damaged: ..."), after `separator`, naming the spectrum as
/// the outputs number it, and counts the loss for a conversion that exports that kind.
void TellDataLost(const Tarnex::CTarnex& container, const Tarnex::DirEntry& entry, const std::string& damage,
                  const char* separator) {
    const bool current = entry.type == static_cast<uint32_t>(Tarnex::DATABLOCK_ANALYSIS_DATA_DATA);
    const uint32_t number = entry.keys.values[current ? 2 : 1];
    const bool lines = current ? entry.keys.values[3] == kLineDataKind
                               : entry.type == static_cast<uint32_t>(Tarnex::DATABLOCK_OLD_LINESPEC);
    const int64_t place = PlaceOf(container, number);
    ReportDamage(
        damage + separator + "the " + (lines ? "line" : "profile") + " data of " +
        (place < 0 ? "the spectrum keyed " + std::to_string(number) : "spectrum " + std::to_string(place)) +
        " are lost");
    ReportSpectrumDataLost(lines ? SpectrumDataKind::Line : SpectrumDataKind::Profile, damage);
}

/// Tells one damage the container met: "<file>: <block> at 0x1c0: block checksum does not
/// match; its data are used as stored", or a directory entry whose block names another.
void TellOneDamage(Tarnex::CTarnex& container, const Tarnex::CTarnex::BlockDamage& damage) {
    using Kind = Tarnex::CTarnex::BlockDamage::Kind;
    if (damage.kind == Kind::Checksum) {
        std::string consequence = "its data are used as stored";
        if (damage.header.type == static_cast<uint32_t>(Tarnex::DATABLOCK_CONTENTS)) {
            for (const auto& session : container.Sessions()) {
                if (session->Start() != damage.sessionStart) continue;
                // A directory that parsed is replaced by the block headers where they can be
                // walked; one that did not parse is rebuilt from them by the session walk.
                const Tarnex::CDirectory& directory = session->Directory();
                consequence = directory.ChecksumDamaged() && !directory.FromBlockHeaders()
                                  ? "its entries are used as stored, each checked against its block"
                                  : "the session's blocks are found by their own headers";
            }
        }
        ReportDamage(container.Path() + ": " +
                     DescribeBlock(container, damage.header.type, Tarnex::BlockKeys(damage.header),
                                   damage.sessionStart) +
                     " at " + qorv::sys::formatHex(damage.start) + ": block checksum does not match; " +
                     consequence);
        return;
    }
    if (damage.kind == Kind::ImpossibleEntry) {
        ReportDamage(
            container.Path() + ": " +
            DescribeBlock(container, Tarnex::DATABLOCK_CONTENTS, Tarnex::KeyArray{}, damage.sessionStart) +
            " at " + qorv::sys::formatHex(damage.start) + ": an entry names block type " +
            std::to_string(damage.entry.type) +
            ", beyond the types a directory holds; the session's blocks are found by their own "
            "headers");
        return;
    }
    if (damage.kind == Kind::UnlistedBlocks) {
        const std::string directory =
            container.Path() + ": " +
            DescribeBlock(container, Tarnex::DATABLOCK_CONTENTS, Tarnex::KeyArray{}, damage.sessionStart) +
            " at " + qorv::sys::formatHex(damage.start) + ": it lists " + std::to_string(damage.listed);
        const std::string found =
            damage.unlisted == 1 ? "1 more is found by its own header"
                                 : std::to_string(damage.unlisted) + " more are found by their own headers";
        if (damage.walkStop == 0) {
            ReportDamage(
                directory + " of the session's " + std::to_string(damage.listed + damage.unlisted) +
                " blocks; the other " + std::to_string(damage.unlisted) +
                (damage.unlisted == 1 ? " is found by its own header" : " are found by their own headers"));
            return;
        }
        ReportDamage(directory + " blocks, fewer than the session holds" +
                     (damage.unlisted != 0 ? "; " + found : std::string()) +
                     "; the session's block headers cannot be walked past " +
                     qorv::sys::formatHex(damage.walkStop) +
                     ": blocks behind it that it does not list are lost");
        return;
    }
    const std::string entry =
        DescribeBlock(container, damage.entry.type, EntryKeys(damage.entry), damage.sessionStart) + " (id " +
        std::to_string(damage.entry.id) + ")";
    // A directory block's own name says its session already.
    const std::string session = damage.entry.type == static_cast<uint32_t>(Tarnex::DATABLOCK_CONTENTS)
                                    ? std::string()
                                    : " in " + SessionName(container, damage.sessionStart);
    const std::string place = container.Path() + ": " + entry + session + " at " +
                              qorv::sys::formatHex(damage.start) + ": " + damage.reason;
    if (damage.kind == Kind::UnreadableSummary) {
        const bool collection =
            damage.entry.type == static_cast<uint32_t>(Tarnex::DATABLOCK_ANALYSIS_DATA_SUMMARY_COLLECTION) ||
            damage.entry.type == static_cast<uint32_t>(Tarnex::DATABLOCK_OLD_LINESPECQUICKCOLLECTION) ||
            damage.entry.type == static_cast<uint32_t>(Tarnex::DATABLOCK_OLD_SCANSPECQUICKCOLLECTION);
        ReportDamage(place + (collection ? "; the spectrum summaries it holds are left out"
                                         : "; the spectrum summary it holds is left out"));
        return;
    }
    if (damage.kind == Kind::DamagedSummaryHeader) {
        // The header still leads to the payload: its records are read as a damaged payload's are.
        ReportDamage(place + "; its data are used as stored");
        return;
    }
    if (damage.kind == Kind::MendedHeader) {
        // The checksum vouches for the mend: the block's data are its own.
        ReportDamage(place + "; its data are read");
        return;
    }
    if (damage.kind == Kind::UnreadableData) {
        TellDataLost(container, damage.entry, place, "; ");
        return;
    }
    const std::string header =
        DescribeBlock(container, damage.header.type, Tarnex::BlockKeys(damage.header), damage.sessionStart) +
        " (id " + std::to_string(damage.header.id) + ")";
    const std::string directory =
        container.Path() + ": the directory of " + SessionName(container, damage.sessionStart);
    if (damage.directoryReplaced) {
        // The blocks' headers stand for the directory: the entry leads nowhere.
        ReportDamage(directory + " names " + entry + " at " + qorv::sys::formatHex(damage.start) + ", but " +
                     (damage.header.magic == 0 ? std::string("no block starts there")
                                               : "the block's header there names " + header +
                                                     "; the block is read as its header names it"));
        return;
    }
    std::string text = directory + " leads " + entry + " to " + qorv::sys::formatHex(damage.start) +
                       ", but the block there names " + header + "; ";
    if (damage.foundAt != 0) {
        ReportDamage(text + "it is read from the block at " + qorv::sys::formatHex(damage.foundAt) +
                     ", whose header names it");
        return;
    }
    // Spectrum data no block names: the spectrum cannot be delivered.
    if (!IsSpectrumData(damage.entry)) {
        ReportDamage(text + "no block of the session names it");
        return;
    }
    // Whether that costs the spectrum depends on the kind the conversion exports: a profile
    // export still writes a spectrum whose line data are lost.
    TellDataLost(container, damage.entry, text + "no block of the session names it", ": ");
}

/// Fails the read of block `id`, which `e` refused, naming the block as its directory entry names
/// it, its offset and whether its checksum matches: "<file>: line data (block type 0x13B, keys
/// ...) of spectrum 1 at 0x2f75: block checksum does not match; block payload damaged: ..." The
/// other damage the container met is told first.
[[noreturn]] void FailUnreadableBlock(Tarnex::CTarnex& container, uint32_t id, const char* name,
                                      const std::vector<Tarnex::CTarnex::BlockDamage>& damage,
                                      const Tarnex::CKPSException& e) {
    uint64_t start = 0;
    std::string record = name;
    Tarnex::DirEntry entry;
    try {
        Tarnex::CSession& session = container.FindSessionFor(id, start);
        const int32_t index = session.Directory().IndexOfId(id);
        if (index >= 0) {
            entry = session.Directory().Entries()[static_cast<std::size_t>(index)];
            record = DescribeBlock(container, entry.type, EntryKeys(entry), session.Start());
        }
    } catch (...) {
        // The block was found a moment ago; without it the record keeps its plain name.
    }
    bool mismatch = false;
    for (const Tarnex::CTarnex::BlockDamage& one : damage) {
        if (IsOwnChecksum(one, start)) {
            mismatch = true;
            continue;
        }
        TellOneDamage(container, one);
    }
    // The container's code and texts stay in the data-access log; the user reads what is
    // damaged, where, and that the analysis cannot be read without it.
    LogMessage(e.Message(), kLogError);
    Tarnex::DataBlockHeader header{};
    static_cast<void>(container.PeekBlockHeader(start, header));
    const std::string reason =
        Tarnex::CTarnex::UnreadableBlockReason(header, e, entry.position != 0 ? &entry : nullptr);
    COMRAGvlException failure(OmraError::GvlFailure, __FILE__, __LINE__,
                              std::string(mismatch ? "block checksum does not match; " : "") + reason +
                                  "; the analysis cannot be read without it");
    failure.SetRecordContext(record, start, std::string());
    failure.AddFilePath(container.Path());
    throw failure;
}

/// Tells `damage` but the checksum damage of the block at `start`: a header or payload that
/// cannot be read fails its checksum too, and is told as one damage.
void TellAllButOwnChecksum(Tarnex::CTarnex& container,
                           const std::vector<Tarnex::CTarnex::BlockDamage>& damage, uint64_t start) {
    for (const Tarnex::CTarnex::BlockDamage& one : damage)
        if (!IsOwnChecksum(one, start)) TellOneDamage(container, one);
}

/// Leaves `block` without data: false, for the caller to return.
bool DropBlock(KloBlock& block) {
    block.payload.Clear();
    block.start = 0;
    return false;
}

/// Whether the read `e` refused met a directory entry no block answers to: the container says
/// so by "uniqueID mismatch", or by an entry whose block names another and no block names it.
bool EntryLeadsNowhere(const Tarnex::CKPSException& e,
                       const std::vector<Tarnex::CTarnex::BlockDamage>& damage) {
    bool nowhere = e.Code() == Tarnex::KpsError::BlockHeaderUnreadable && e.Texts().m1 == "uniqueID mismatch";
    for (const Tarnex::CTarnex::BlockDamage& one : damage)
        nowhere |= one.kind == Tarnex::CTarnex::BlockDamage::Kind::EntryDisagrees && one.foundAt == 0;
    return nowhere;
}

/// Whether block `id` holds line or profile data (whose loss costs that spectrum's data only);
/// `start` is set to the block's start.
bool HoldsSpectrumData(Tarnex::CTarnex& container, uint32_t id, uint64_t& start) {
    const Tarnex::CSession& session = container.FindSessionFor(id, start);
    const int32_t index = session.Directory().IndexOfId(id);
    return index >= 0 && IsSpectrumData(session.Directory().Entries()[static_cast<std::size_t>(index)]);
}

/// For block `id`, read at `block.start` and failing its checksum: whether it holds line or
/// profile data behind a header whose sizes differ from the room the directory entry gives the
/// block. The header is then damaged, and the bytes it delimits are not the block's data.
bool HeaderSizesDamaged(Tarnex::CTarnex& container, uint32_t id, const KloBlock& block) {
    uint64_t position = 0;
    const Tarnex::CSession& session = container.FindSessionFor(id, position);
    const int32_t index = session.Directory().IndexOfId(id);
    if (index < 0 || position != block.start) return false;
    const Tarnex::DirEntry& entry = session.Directory().Entries()[static_cast<std::size_t>(index)];
    Tarnex::DataBlockHeader header{};
    return IsSpectrumData(entry) && container.PeekBlockHeader(block.start, header) &&
           uint64_t{header.storedSize} + header.reserveSize != entry.capacity;
}

/// Takes the checksum damage of `block` itself out of what the container keeps into
/// `block.heldChecksum`, for the caller to tell once it knows whether it uses the data.
void HoldOwnChecksum(Tarnex::CTarnex& container, KloBlock& block) {
    std::vector<Tarnex::CTarnex::BlockDamage> rest;
    for (Tarnex::CTarnex::BlockDamage& one : container.TakeBlockDamage()) {
        if (IsOwnChecksum(one, block.start))
            block.heldChecksum.push_back(std::move(one));
        else
            rest.push_back(std::move(one));
    }
    container.HoldBlockDamage(std::move(rest));
}

/// Keeps, as an entry whose block names another, block `id` at `start` whose header names
/// `type` and `named` where `expected` was searched for: two entries of one id. Kept by the
/// container, so that it is told (and the spectrum counted lost) once, however often the block
/// is asked for.
void NoteOtherBlockRead(Tarnex::CTarnex& container, uint32_t id, uint64_t start,
                        const CSearchOptions& expected, Tarnex::eDataBlockType type,
                        const Tarnex::KeySet& named) {
    Tarnex::CTarnex::BlockDamage damage;
    damage.kind = Tarnex::CTarnex::BlockDamage::Kind::EntryDisagrees;
    damage.start = start;
    damage.entry.type = static_cast<uint32_t>(expected.type);
    damage.entry.id = id;
    damage.entry.keys = expected.keys;
    damage.header.magic = Tarnex::kRawBlockMagic;
    damage.header.type = static_cast<uint32_t>(type);
    damage.header.id = id;
    damage.header.keyPresence = named.PresenceBits();
    for (int i = 0; i < Tarnex::kKeyCount; ++i)
        damage.header.keyValues[i] = named.values[static_cast<std::size_t>(i)];
    uint64_t position = 0;
    damage.sessionStart = container.FindSessionFor(id, position).Start();
    container.NoteBlockDamage(damage);
}

/// Block `id`, which `e` refused (a damaged header, a payload that cannot be read): a probe
/// forgets what it met; a directory entry no block answers to is told with the other damage, the
/// block missing, never another block's data (the damage itself is kept, and told, once however
/// often the block is asked for); line or profile data cost that spectrum's data only; any other
/// block fails the reading.
bool LoseUnreadableBlock(Tarnex::CTarnex& container, uint32_t id, const char* name, KloBlock& block,
                         const Tarnex::CKPSException& e) {
    if (block.probe) {
        uint64_t start = 0;
        static_cast<void>(container.FindSessionFor(id, start));
        container.ForgetAllBlockDamageAt(start);
        return DropBlock(block);
    }
    std::vector<Tarnex::CTarnex::BlockDamage> damage = container.TakeBlockDamage();
    if (!EntryLeadsNowhere(e, damage)) {
        uint64_t start = 0;
        if (!HoldsSpectrumData(container, id, start)) FailUnreadableBlock(container, id, name, damage, e);
        TellAllButOwnChecksum(container, damage, start);
        container.NoteUnreadableBlock(id, e, Tarnex::CTarnex::BlockDamage::Kind::UnreadableData);
        damage = container.TakeBlockDamage();
    }
    for (const Tarnex::CTarnex::BlockDamage& one : damage) TellOneDamage(container, one);
    return DropBlock(block);
}

/// Block `id` read at `block.start` behind a damaged header (HeaderSizesDamaged): its data are
/// lost, as a header that cannot be read costs; a probe forgets what it met.
bool LoseBlockBehindDamagedSizes(Tarnex::CTarnex& container, uint32_t id, KloBlock& block) {
    if (block.probe) {
        container.ForgetAllBlockDamageAt(block.start);
        return DropBlock(block);
    }
    TellAllButOwnChecksum(container, container.TakeBlockDamage(), block.start);
    container.NoteUnreadableBlock(
        id,
        Tarnex::CKPSException(Tarnex::KpsError::BlockHeaderUnreadable, GVL_SOURCE_LOCATION,
                              Tarnex::CTarnex::kSizeMismatch, container.Path()),
        Tarnex::CTarnex::BlockDamage::Kind::UnreadableData);
    TellBlockDamage(container);
    return DropBlock(block);
}

/// Reads block `id` into `block`, named `name` with the block's own type and keys; the damage the
/// container met on the way is told (TellBlockDamage). A block that cannot be read (a damaged
/// header, a compressed payload that does not inflate) fails naming the block, whose it is
/// (`owner`, empty for none), its offset and whether its checksum matches.
[[nodiscard]] bool ReadBlock(Tarnex::CTarnex& container, uint32_t id, const char* name, KloBlock& block,
                             const CSearchOptions* expected = nullptr) {
    Tarnex::eDataBlockType type = Tarnex::DATABLOCK_NONE;
    uint32_t flags = 0;
    Tarnex::KeyArray keys{};
    uint64_t offset = 0;
    bool compressed = false;
    bool checksumOk = true;
    try {
        container.ReadDataBlockDirect(id, type, flags, keys, block.payload, &checksumOk, &offset,
                                      &compressed);
    } catch (const Tarnex::CKPSException& e) {
        if (e.Code() != Tarnex::KpsError::BlockHeaderUnreadable &&
            e.Code() != Tarnex::KpsError::BlockPayloadUnreadable)
            throw;
        return LoseUnreadableBlock(container, id, name, block, e);
    }
    block.record = KloRecordName(name, CSearchOptions(type, keys));
    block.base = compressed ? 0 : offset;
    block.start = offset - Tarnex::kDataBlockHeaderSize;
    block.checksumOk = checksumOk;
    if (!checksumOk && HeaderSizesDamaged(container, id, block))
        return LoseBlockBehindDamagedSizes(container, id, block);
    if (block.probe) container.ForgetAllBlockDamageAt(block.start);
    if (block.holdChecksum && !checksumOk) HoldOwnChecksum(container, block);
    TellBlockDamage(container);
    const Tarnex::KeySet named = Tarnex::KeySet::From(keys);
    if (expected != nullptr && (type != expected->type || named != expected->keys)) {
        // Two entries of one id: the block read is not the one searched for, and its data must
        // not stand for it.
        NoteOtherBlockRead(container, id, block.start, *expected, type, named);
        TellBlockDamage(container);
        return DropBlock(block);
    }
    if (compressed) block.record += " inflated";
    return true;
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
    if (!ReadBlock(container, id, name, block))
        throw COMRAGvlException(OmraError::GvlFailure, __FILE__, __LINE__,
                                std::string(name) +
                                    ": its directory entry leads to another block, and no block "
                                    "of the session names it");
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

void NameSpectraBy(const Tarnex::CTarnex& container, KloSpectrumPlace place) {
    const std::lock_guard<std::mutex> lock(g_placesLock);
    if (place)
        Places()[&container] = std::move(place);
    else
        Places().erase(&container);
}

std::string OfSpectrum(const Tarnex::CTarnex& container, uint32_t number) {
    const int64_t place = PlaceOf(container, number);
    return place < 0 ? std::string() : " of spectrum " + std::to_string(place);
}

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
    place.containerBeingWritten =
        container.SessionWalkStop().reason == Tarnex::CTarnex::WalkStop::Reason::BeingWritten;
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
    const bool holdChecksum = block.holdChecksum;
    const bool probe = block.probe;
    block = KloBlock();
    block.holdChecksum = holdChecksum;
    block.probe = probe;
    const CSearchOptions current(Tarnex::DATABLOCK_ANALYSIS_DATA_DATA, CKey::Value(k1), CKey::Value(k2),
                                 CKey::Value(k3), CKey::Value(kind), CKey::Value(moduleId));
    uint32_t id = container.FindSingleIDOf(current, false);
    block.record = KloRecordName(AnalysisDataName(kind), current);
    CSearchOptions older;
    const CSearchOptions* search = &current;
    if (id == 0) {
        if (!OlderSearch(k1, k2, k3, kind, moduleId, older)) return;
        id = container.FindSingleIDOf(older, false);
        if (id == 0) return;
        search = &older;
    }
    block.named = true;
    if (!ReadBlock(container, id, AnalysisDataName(kind), block, search))
        block.record = KloRecordName(AnalysisDataName(kind), current);
}

void TellHeldChecksum(Tarnex::CTarnex& container, KloBlock& block) {
    if (block.heldChecksum.empty()) return;
    container.HoldBlockDamage(std::move(block.heldChecksum));
    block.heldChecksum.clear();
    TellBlockDamage(container);
}

void FailUnreadableBlockOf(Tarnex::CTarnex& container, const CSearchOptions& search, const char* name,
                           const Tarnex::CKPSException& e) {
    uint32_t id = 0;
    try {
        id = container.FindSingleIDOf(search, false);
    } catch (...) {
        id = 0;
    }
    if (id == 0 || (e.Code() != Tarnex::KpsError::BlockHeaderUnreadable &&
                    e.Code() != Tarnex::KpsError::BlockPayloadUnreadable))
        throw;
    FailUnreadableBlock(container, id, name, container.TakeBlockDamage(), e);
}

void TellBlockDamage(Tarnex::CTarnex& container) {
    // Until the spectrum list numbers the spectra as the outputs do, damage that names a
    // spectrum's data waits, so that it names the spectrum by that number.
    bool named = false;
    {
        const std::lock_guard<std::mutex> lock(g_placesLock);
        named = Places().count(&container) != 0;
    }
    std::vector<Tarnex::CTarnex::BlockDamage> held;
    for (Tarnex::CTarnex::BlockDamage& damage : container.TakeBlockDamage()) {
        if (!named && NamesSpectrumData(damage))
            held.push_back(std::move(damage));
        else
            TellOneDamage(container, damage);
    }
    if (!held.empty()) container.HoldBlockDamage(std::move(held));
}

void TellHeldBlockDamage(Tarnex::CTarnex& container) {
    for (const Tarnex::CTarnex::BlockDamage& damage : container.TakeBlockDamage())
        TellOneDamage(container, damage);
}

void TellChecksumDamage(Tarnex::CTarnex& container) {
    if (!container.ClaimChecksumDamageReport()) return;
    const Tarnex::CTarnex::ChecksumDamage& damage = container.FoundChecksumDamage();
    for (uint64_t session : damage.sessions)
        ReportDamage(container.Path() + ": session at " + qorv::sys::formatHex(session) +
                     ": session checksum does not match its blocks; the analysis is read as stored");
    for (const Tarnex::CTarnex::ChecksumDamage::SessionWord& word : damage.terminators) {
        char value[16];
        std::snprintf(value, sizeof value, "0x%08" PRIx32, word.value);
        ReportDamage(container.Path() + ": session " + std::to_string(word.session) + " at " +
                     qorv::sys::formatHex(word.start) + ": the word behind it at " +
                     qorv::sys::formatHex(word.position) + " is " + value +
                     " instead of 0; the file checksum is not tested");
    }
    for (const Tarnex::CTarnex::ChecksumDamage::SessionWord& place : damage.directoryOffsets)
        ReportDamage(container.Path() + ": session " + std::to_string(place.session) + " at " +
                     qorv::sys::formatHex(place.start) + ": session header damaged: directory offset " +
                     qorv::sys::formatHex(place.value) +
                     ", where its directory is not; the session's blocks are found by their own headers, and "
                     "the file checksum is not tested");
    for (const Tarnex::CTarnex::ChecksumDamage::SessionWord& end : damage.directoryEnds)
        ReportDamage(container.Path() + ": session " + std::to_string(end.session) + " at " +
                     qorv::sys::formatHex(end.start) + ": its directory block ends it after " +
                     qorv::sys::formatHex(end.value) + " bytes, while its header's length " +
                     qorv::sys::formatHex(end.position - end.start) +
                     " leads to what follows the session; its directory block is the damaged word, and the "
                     "file checksum is not tested");
    if (damage.trailing.length != 0)
        ReportDamage(
            container.Path() + ": " + std::to_string(damage.trailing.length) +
            (damage.trailing.length == 1 ? " byte" : " bytes") + " behind the file checksum at " +
            qorv::sys::formatHex(damage.trailing.checksum) +
            (damage.trailing.length == 1 ? " begins no session; it is" : " begin no session; they are") +
            " not read, and the sessions before them are whole");
    if (damage.fileChecksum)
        ReportDamage(container.Path() + ": file checksum at " +
                     qorv::sys::formatHex(container.ChecksumPosition()) +
                     ": does not match the sessions; the analysis is read as stored");
}

namespace {

/// What is damaged of the block at which the scan of a session reaching to the end of the file
/// stopped (Tarnex::CTarnex::WalkStop::blocksBeforeHeld).
std::string ScannedBlockDamage(const Tarnex::CTarnex::WalkStop& stop) {
    using Reason = Tarnex::CTarnex::WalkStop::Reason;
    const Tarnex::DataBlockHeader& header = stop.header;
    char text[200];
    if (stop.reason == Reason::BlocksDamaged) return "block checksum does not match";
    if (header.magic != Tarnex::kRawBlockMagic && header.magic != Tarnex::kCompressedBlockMagic) {
        std::snprintf(text, sizeof text, "block header damaged: magic 0x%08" PRIx32 ", which no block has",
                      header.magic);
        return text;
    }
    std::snprintf(text, sizeof text,
                  "block header damaged: stored size 0x%" PRIx32 " and reserve 0x%" PRIx32
                  " reach past the end of the file, while its checksum shows the block whole within it",
                  header.storedSize, header.reserveSize);
    return text;
}

}  // namespace

std::string WalkStopText(const Tarnex::CTarnex& container) {
    using Reason = Tarnex::CTarnex::WalkStop::Reason;
    const Tarnex::CTarnex::WalkStop& stop = container.SessionWalkStop();
    const std::string session =
        "session " + std::to_string(stop.session) + " at " + qorv::sys::formatHex(stop.start);
    const std::string behind = "; the sessions from there on cannot be read";
    // The blocks before the stop are read, and nothing lies behind the session.
    if (stop.blocksBeforeHeld)
        return session + ": the block at " + qorv::sys::formatHex(stop.block) + ": " +
               ScannedBlockDamage(stop) + "; the blocks from there on cannot be read";
    switch (stop.reason) {
        case Reason::None:
            return std::string();
        case Reason::FileEnds:
            if (stop.end == stop.start)
                return "cut short: the file ends at " + qorv::sys::formatHex(stop.end) + ", where session " +
                       std::to_string(stop.session) + " or the file checksum begins";
            return "cut short: the file ends at " + qorv::sys::formatHex(stop.end) + " in " + session;
        case Reason::HeaderMagic: {
            char text[80];
            std::snprintf(text, sizeof text, "magic 0x%08" PRIx32 " instead of 0x%08" PRIx32,
                          static_cast<uint32_t>(stop.value), Tarnex::kSessionMagic);
            return session + ": session header damaged: " + text + behind;
        }
        case Reason::HeaderLength:
            return session + ": session header damaged: length " + qorv::sys::formatHex(stop.value) +
                   ", but its directory and checksum end it after " +
                   qorv::sys::formatHex(stop.end - stop.start) +
                   " bytes; the sessions behind it cannot be read";
        case Reason::ZeroLength:
            return session + ": session header damaged: length 0" + behind;
        case Reason::BlocksDamaged:
            return session + ": its directory cannot be read and its blocks cannot be walked past " +
                   qorv::sys::formatHex(stop.end);
        case Reason::SecondRebuild:
            return session + ": its directory cannot be read, nor the one of the session at " +
                   qorv::sys::formatHex(stop.value) + "; neither session is read, nor any behind them";
        case Reason::BlockHeader: {
            char text[120];
            std::snprintf(text, sizeof text,
                          ": block header damaged: magic 0x%08" PRIx32
                          ", and its checksum confirms no block magic in its place",
                          static_cast<uint32_t>(stop.value));
            return session + ": " + (stop.directory ? "its directory" : "the block") + " at " +
                   qorv::sys::formatHex(stop.block) + text + behind;
        }
        case Reason::BeingWritten: {
            const std::string still = session + " is still being written: ";
            const std::string noChecksum = ", and no file checksum follows yet";
            // "the 4096 zero bytes behind it are", "the 1 zero byte behind it is"
            const auto zeros = [](uint64_t count) {
                return "the " + std::to_string(count) +
                       (count == 1 ? " zero byte behind it is" : " zero bytes behind it are") +
                       " space reserved for what is still to be written";
            };
            if (stop.block != 0 && stop.reserved != 0)
                return still + "the block at " + qorv::sys::formatHex(stop.block) + " is not finished, " +
                       zeros(stop.reserved) + noChecksum;
            if (stop.value != 0 && stop.block != 0)
                return still + "the file ends " + std::to_string(stop.value) +
                       (stop.value == 1 ? " byte" : " bytes") + " into the block at " +
                       qorv::sys::formatHex(stop.block) + ", whose writing is not finished" + noChecksum;
            if (stop.value != 0)
                return still + "its last whole block ends at " + qorv::sys::formatHex(stop.end) + ", " +
                       zeros(stop.value) + noChecksum;
            return still + "the file ends at " + qorv::sys::formatHex(stop.end) +
                   " behind its last whole block" + noChecksum;
        }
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

bool HasSpectrumData(Tarnex::CTarnex& container, uint32_t k1, uint32_t k2, uint32_t number, uint32_t kind,
                     uint32_t moduleId) {
    const CSearchOptions current(Tarnex::DATABLOCK_ANALYSIS_DATA_DATA, CKey::Value(k1), CKey::Value(k2),
                                 CKey::Value(number), CKey::Value(kind), CKey::Value(moduleId));
    if (container.FindSingleIDOf(current, false) != 0) return true;
    CSearchOptions older;
    return OlderSearch(k1, k2, number, kind, moduleId, older) && container.FindSingleIDOf(older, false) != 0;
}

std::set<uint32_t> SpectrumNumbersWithData(Tarnex::CTarnex& container, uint32_t k1, uint32_t k2,
                                           uint32_t moduleId) {
    std::set<uint32_t> numbers;
    // `key` (0-based) of every entry `search` finds holds a spectrum number.
    const auto collect = [&](CSearchOptions search, std::size_t key) {
        search.includeHidden = true;
        for (const auto& session : container.Sessions()) {
            const Tarnex::CDirectory& directory = session->Directory();
            for (std::size_t found = directory.FindFirst(search); found != 0;
                 found = directory.FindNext(search, found))
                numbers.insert(directory.Entries()[found - 1].keys.values[key]);
        }
    };
    const CKey null = CKey::Null();
    for (uint32_t kind : {kLineDataKind, kProfileDataKind})
        collect(CSearchOptions(Tarnex::DATABLOCK_ANALYSIS_DATA_DATA, CKey::Value(k1), CKey::Value(k2),
                               CKey::Any(), CKey::Value(kind), CKey::Value(moduleId)),
                2);
    for (Tarnex::eDataBlockType type : {Tarnex::DATABLOCK_OLD_LINESPEC, Tarnex::DATABLOCK_OLD_SCANSPEC})
        collect(CSearchOptions(type, CKey::Value(moduleId), CKey::Any(), null, null, null), 1);
    return numbers;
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
