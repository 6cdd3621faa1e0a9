#include "backends/klo/tarnex/tarnex_directory.h"

#include <boost/numeric/conversion/converter_policies.hpp>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backends/klo/tarnex/function_proxy.h"
#include "backends/klo/tarnex/kps_exception.h"
#include "backends/klo/tarnex/tarnex.h"
#include "backends/klo/tarnex/tarnex_session.h"
#include "backends/klo/tarnex/tarnex_write_session.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/record_view.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace Tarnex {

namespace GENERIC = QORV::GVL::GENERIC;

CBlockTypeOutOfRange::CBlockTypeOutOfRange(uint32_t type, uint64_t position)
    : CBlockTypeOutOfRange(type, position,
                           "block at " + qorv::sys::formatHex(position) + ": block type " +
                               qorv::sys::formatInteger(type) +
                               " lies beyond the types a Tarnex file holds (0 to " +
                               qorv::sys::formatInteger(kMaxIndexedBlockType) + ")") {}

CBlockTypeOutOfRange::CBlockTypeOutOfRange(uint32_t type, uint64_t position, const std::string& text)
    : std::invalid_argument(text), m_type(type), m_position(position) {}

std::size_t DirectorySearchKeyHash::operator()(const DirectorySearchKey& key) const noexcept {
    // FNV-1a over the seven words.
    uint64_t hash = 0xCBF29CE484222325ull;
    auto mix = [&hash](uint32_t word) {
        hash ^= word;
        hash *= 0x100000001B3ull;
    };
    mix(key.type);
    mix(key.keys.bits);
    for (uint32_t value : key.keys.values) mix(value);
    return static_cast<std::size_t>(hash);
}

namespace {

/// One block as its own header names it.
struct ScannedBlock {
    uint64_t start = 0;
    DataBlockHeader header{};
};

/// The blocks of `session` from its header to `end` (its directory block), read by their headers
/// alone. False when a header cannot be read, is not a block's, names a type beyond the indexed
/// ones or the blocks do not end exactly at `end`.
bool ScanSessionBlocks(CSession& session, uint64_t end, std::vector<ScannedBlock>& blocks) {
    CTarnex& container = session.Container();
    uint64_t position = session.Start() + kSessionHeaderSize;
    while (position < end) {
        uint8_t bytes[kDataBlockHeaderSize];
        uint64_t behind = position;
        if (position + kDataBlockHeaderSize > end || !container.ReadData(behind, bytes, kDataBlockHeaderSize))
            return false;
        const GENERIC::RecordView view(bytes, sizeof bytes, "block header", ThrowTarnexRecordFault, position);
        const auto header = view.Load<DataBlockHeader>(0);
        if ((header.magic != kRawBlockMagic && header.magic != kCompressedBlockMagic) ||
            header.type > kMaxIndexedBlockType || header.type == DATABLOCK_CONTENTS)
            return false;
        blocks.push_back(ScannedBlock{position, header});
        position += uint64_t{kDataBlockHeaderSize} + header.storedSize + kChecksumSize + header.reserveSize;
    }
    return position == end;
}

/// The directory entry of a block as its header names it.
DirEntry EntryOf(const ScannedBlock& block) {
    DirEntry entry;
    entry.type = block.header.type;
    entry.position = static_cast<uint32_t>(block.start);
    entry.id = block.header.id;
    entry.flags = block.header.flags;
    entry.keys = KeySet::From(BlockKeys(block.header));
    entry.capacity = block.header.storedSize + block.header.reserveSize;
    return entry;
}

bool NamesTheSame(const DirEntry& a, const DirEntry& b) noexcept {
    return a.type == b.type && a.id == b.id && a.keys == b.keys;
}

DirectorySearchKey KeyOf(const DirEntry& entry) { return DirectorySearchKey{entry.type, entry.keys}; }

/// Whether the block matches its checksum. The digest is kept for the block's later reads; a
/// mismatch is not kept as damage here: the block is told when it is read.
bool ChecksumMatches(CTarnex& container, const ScannedBlock& block) {
    const uint64_t storedAt = block.start + kDataBlockHeaderSize;
    const uint64_t tailSize = uint64_t{block.header.storedSize} + kChecksumSize;
    if (storedAt > container.FileLength() || tailSize > container.FileLength() - storedAt) return false;
    const Digest* known = container.BlockDigest(block.start);
    std::vector<uint8_t> bytes(known != nullptr ? kChecksumSize : static_cast<std::size_t>(tailSize));
    uint64_t position = known != nullptr ? storedAt + block.header.storedSize : storedAt;
    if (!container.ReadData(position, bytes.data(), static_cast<uint32_t>(bytes.size()))) return false;
    const uint8_t* stored = bytes.data() + (bytes.size() - kChecksumSize);
    if (known != nullptr) return std::memcmp(known->data(), stored, kChecksumSize) == 0;
    const Digest computed = BlockChecksum(block.header, bytes.data(), block.header.storedSize);
    container.NoteBlockDigest(block.start, computed);
    return std::memcmp(computed.data(), stored, kChecksumSize) == 0;
}

/// The entries of a session whose directory does not match its checksum, taken from its blocks'
/// own headers. A block that does not match its own checksum is not trusted to be what its header
/// names: where the stored entry at its start names another block, that entry stands for it too
/// (a read compares the two and looks for the block the entry names, or tells it lost;
/// `standIns` receives its start); and where a matching block names the same type and keys as
/// its header, only that one is entered. `trusted` tells, per entry, whether its block matches
/// its checksum.
std::vector<DirEntry> EntriesOfHeaders(CSession& session, const std::vector<DirEntry>& stored,
                                       const std::vector<ScannedBlock>& blocks, std::vector<bool>& trusted,
                                       std::unordered_set<uint64_t>& standIns) {
    std::vector<bool> matches(blocks.size());
    std::unordered_set<DirectorySearchKey, DirectorySearchKeyHash> matchedKeys;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        matches[i] = ChecksumMatches(session.Container(), blocks[i]);
        if (matches[i]) matchedKeys.insert(KeyOf(EntryOf(blocks[i])));
    }
    std::unordered_map<uint64_t, const DirEntry*> storedAt;
    for (const DirEntry& entry : stored) storedAt.emplace(entry.position, &entry);
    std::vector<DirEntry> entries;
    entries.reserve(blocks.size());
    trusted.clear();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const DirEntry named = EntryOf(blocks[i]);
        if (matches[i]) {
            entries.push_back(named);
            trusted.push_back(true);
            continue;
        }
        const auto at = storedAt.find(blocks[i].start);
        if (at != storedAt.end() && NamesTheSame(*at->second, named)) {
            entries.push_back(named);
            trusted.push_back(false);
            continue;
        }
        if (at != storedAt.end()) {
            entries.push_back(*at->second);
            trusted.push_back(false);
            standIns.insert(blocks[i].start);
        }
        // Entered behind its stand-in, so that its id leads to it.
        if (matchedKeys.count(KeyOf(named)) == 0) {
            entries.push_back(named);
            trusted.push_back(false);
        }
    }
    return entries;
}

/// Keeps, for the container's reader, every stored entry that the blocks' own headers
/// contradict: no block starts where it points, or the block there names another type, id or
/// keys. `foundAt` is the block a search of the entries taken (`entries`, `trusted`) finds for
/// the entry's type and keys, 0 for none. An entry standing in for its block (`standIns`) is told when it is
/// read.
void NoteDisagreeingEntries(CSession& session, const std::vector<DirEntry>& stored,
                            const std::vector<ScannedBlock>& blocks, const std::vector<DirEntry>& entries,
                            const std::vector<bool>& trusted, const std::unordered_set<uint64_t>& standIns,
                            bool skipImpossible) {
    std::unordered_map<uint64_t, std::size_t> byStart;
    std::unordered_map<DirectorySearchKey, uint64_t, DirectorySearchKeyHash> byKey;
    for (std::size_t i = 0; i < blocks.size(); ++i) byStart.emplace(blocks[i].start, i);
    // As a search finds them: the last entry of a type and keys, the last matching one first.
    for (const DirEntry& entry : entries) byKey[KeyOf(entry)] = entry.position;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (trusted[i]) byKey[KeyOf(entries[i])] = entries[i].position;
    for (const DirEntry& entry : stored) {
        if (skipImpossible && entry.type > kMaxIndexedBlockType) continue;
        if (standIns.count(entry.position) != 0) continue;
        const auto at = byStart.find(entry.position);
        CTarnex::BlockDamage damage;
        if (at != byStart.end()) {
            const DirEntry named = EntryOf(blocks[at->second]);
            if (NamesTheSame(named, entry)) continue;
            damage.header = blocks[at->second].header;
        }
        damage.kind = CTarnex::BlockDamage::Kind::EntryDisagrees;
        damage.directoryReplaced = true;
        damage.sessionStart = session.Start();
        damage.start = entry.position;
        damage.entry = entry;
        const auto found = byKey.find(DirectorySearchKey{entry.type, entry.keys});
        damage.foundAt = found != byKey.end() ? found->second : 0;
        session.Container().NoteBlockDamage(damage);
    }
}

/// Whether `entries` lie back to back from the session header to the directory block at
/// `directory`, as a writer lists every block it wrote: then no block can lie beside them.
bool EntriesCoverSession(const std::vector<DirEntry>& entries, uint64_t sessionStart, uint64_t directory) {
    uint64_t cursor = sessionStart + kSessionHeaderSize;
    for (const DirEntry& entry : entries) {
        if (entry.position != cursor) return false;
        cursor += uint64_t{kDataBlockHeaderSize} + kChecksumSize + entry.capacity;
    }
    return cursor == directory;
}

}  // namespace

void CDirectory::AddUnlistedBlocks(CSession& session, uint64_t directory) {
    // A directory that matches its checksum but leaves blocks of its session out (a count below
    // its entries, as a writer may leave it): the blocks' own headers name the rest. An unlisted
    // block never takes the place of a listed one: neither its id nor its type and keys replace
    // an entry's.
    std::vector<ScannedBlock> blocks;
    const bool walked = ScanSessionBlocks(session, directory, blocks);
    std::unordered_set<uint64_t> listedAt;
    for (const DirEntry& entry : m_entries) listedAt.insert(entry.position);
    const auto listed = static_cast<uint32_t>(m_entries.size());
    uint32_t unlisted = 0;
    uint64_t walkStop = session.Start() + kSessionHeaderSize;
    for (const ScannedBlock& block : blocks) {
        walkStop = block.start + kDataBlockHeaderSize + block.header.storedSize + kChecksumSize +
                   block.header.reserveSize;
        if (listedAt.count(block.start) != 0) continue;
        const DirEntry entry = EntryOf(block);
        if (entry.id == 0 || entry.id == m_directoryBlockId || m_idIndex.count(entry.id) != 0) continue;
        const DirectorySearchKey key = KeyOf(entry);
        const int32_t before = IndexOfKey(key);
        Append(entry);
        if (before >= 0) m_searchIndex[key] = before;
        ++unlisted;
    }
    m_mayMissBlocks = !walked;
    if (unlisted == 0 && walked) return;
    CTarnex::BlockDamage damage;
    damage.kind = CTarnex::BlockDamage::Kind::UnlistedBlocks;
    damage.sessionStart = session.Start();
    damage.start = directory;
    damage.listed = listed;
    damage.unlisted = unlisted;
    damage.walkStop = walked ? 0 : walkStop;
    session.Container().NoteBlockDamage(damage);
}

bool CDirectory::ReadFrom(CSession& session, uint64_t position, uint64_t* end, const uint32_t* room) {
    m_directoryBlockPosition = position;
    m_checksumDamaged = false;
    m_fromHeaders = false;
    m_mayMissBlocks = false;
    GENERIC::CBinary payload;
    GENERIC::CBinary checksum;
    eDataBlockType type = DATABLOCK_NONE;
    uint32_t id = 0;
    uint32_t flags = 0;
    KeyArray keys{};
    uint64_t behind = position;
    bool checksumOk = true;
    try {
        if (room != nullptr)
            session.ReadDirectoryBlock(behind, *room, type, id, flags, keys, payload, checksum, &checksumOk);
        else
            session.ReadDataBlockDirect(behind, type, id, flags, keys, payload, checksum, &checksumOk);
    } catch (const CKPSException& e) {
        // The session's blocks are scanned instead; why the directory could not be read is kept.
        session.Container().NoteWalkDamage(e);
        return false;
    } catch (const std::exception&) {
        return false;
    }
    m_plannedSize = payload.GetSize();
    m_directoryBlockId = id;

    try {
        DirectoryContents contents = ReadDirectoryPayload(payload);
        // An entry of a type no directory holds damages the directory whatever its checksum says
        // (a count above its entries reads one from the spare spaces behind them).
        const DirEntry* impossible = nullptr;
        for (const DirEntry& entry : contents.entries) {
            if (entry.type > kMaxIndexedBlockType) {
                impossible = &entry;
                break;
            }
        }
        std::vector<bool> trusted;
        if (!checksumOk || impossible != nullptr) {
            // Damaged entries could lead a search to another block than the one it names: where
            // the session's blocks can be walked, their own headers are the directory.
            m_checksumDamaged = !checksumOk;
            std::vector<ScannedBlock> blocks;
            if (ScanSessionBlocks(session, position, blocks)) {
                if (checksumOk) {
                    CTarnex::BlockDamage damage;
                    damage.kind = CTarnex::BlockDamage::Kind::ImpossibleEntry;
                    damage.sessionStart = session.Start();
                    damage.start = position;
                    damage.entry = *impossible;
                    damage.directoryReplaced = true;
                    session.Container().NoteBlockDamage(damage);
                }
                std::unordered_set<uint64_t> standIns;
                std::vector<DirEntry> entries =
                    EntriesOfHeaders(session, contents.entries, blocks, trusted, standIns);
                NoteDisagreeingEntries(session, contents.entries, blocks, entries, trusted, standIns,
                                       checksumOk);
                contents.entries = std::move(entries);
                m_fromHeaders = true;
            } else if (impossible != nullptr) {
                throw CBlockTypeOutOfRange(
                    impossible->type, impossible->position,
                    "directory at " + qorv::sys::formatHex(position) + " of the session at " +
                        qorv::sys::formatHex(session.Start()) + ": an entry names block type " +
                        qorv::sys::formatInteger(impossible->type) + " at " +
                        qorv::sys::formatHex(impossible->position) +
                        ", beyond the types a directory holds, and the session's block headers cannot "
                        "replace it");
            }
        }
        Clear();
        m_listLayout = contents.listLayout;
        const std::size_t buckets = contents.entries.empty() ? 1 : contents.entries.size();
        m_idIndex.reserve(buckets);
        m_searchIndex.reserve(buckets);
        m_entries.reserve(contents.entries.size());
        m_nextLinks.reserve(contents.entries.size());
        for (const DirEntry& entry : contents.entries) Append(entry);
        // Of the blocks naming one type and keys, a search finds the last one that matches its
        // checksum, where there is one.
        for (std::size_t i = 0; i < trusted.size(); ++i)
            if (trusted[i]) m_searchIndex[KeyOf(m_entries[i])] = static_cast<int32_t>(i);
        if (!m_fromHeaders && !EntriesCoverSession(m_entries, session.Start(), position))
            AddUnlistedBlocks(session, position);
    } catch (const GENERIC::CGvlException& e) {
        ReportError("CTarnex::CDirectory::ReadFrom() Directory read error (" + e.Message() + ")");
        return false;
    }
    if (end != nullptr) *end = behind;
    return true;
}

void CDirectory::Add(uint32_t type, uint64_t position, uint32_t id, uint32_t flags, const KeyArray& keys,
                     uint32_t capacity) {
    const KeySet set = KeySet::From(keys);
    if (set.HasWildcard())
        throw CKPSException(KpsError::WildcardKeyInDirectory, GVL_SOURCE_LOCATION, "CDirectory::Add_T(", ")");
    if (id == m_directoryBlockId) {
        m_directoryBlockPosition = position;
        return;
    }
    if (position > 0xFFFFFFFFu) throw boost::numeric::positive_overflow();
    DirEntry entry;
    entry.type = type;
    entry.position = static_cast<uint32_t>(position);
    entry.id = id;
    entry.flags = flags;
    entry.keys = set;
    entry.capacity = capacity;
    Append(entry);
}

namespace {

/// The chain index of a typed search's type; std::invalid_argument beyond the indexed ones.
uint32_t ChainType(const CSearchOptions& search) {
    const auto type = static_cast<uint32_t>(search.type);
    if (type > kMaxIndexedBlockType) {
        throw std::invalid_argument("CTarnex::CDirectory: search for block type " +
                                    qorv::sys::formatInteger(type) + " beyond the indexed types 0.." +
                                    qorv::sys::formatInteger(kMaxIndexedBlockType));
    }
    return type;
}

}  // namespace

std::size_t CDirectory::FindFirst(const CSearchOptions& search, uint64_t* position, uint32_t* id) const {
    // An exact search with no entry of its type and keys cannot match: no walk.
    if (search.IsExact() &&
        IndexOfKey(DirectorySearchKey{static_cast<uint32_t>(search.type), search.keys}) < 0)
        return 0;
    const int64_t first = search.useType ? m_typeLists[ChainType(search)].first : 0;
    return WalkFrom(search, first, position, id);
}

std::size_t CDirectory::FindNext(const CSearchOptions& search, std::size_t previous, uint64_t* position,
                                 uint32_t* id) const {
    if (previous == 0 || previous > m_entries.size()) return 0;
    const std::size_t last = previous - 1;
    if (!search.useType) return WalkFrom(search, static_cast<int64_t>(previous), position, id);
    static_cast<void>(ChainType(search));
    return WalkFrom(search, m_nextLinks[last], position, id);
}

std::size_t CDirectory::WalkFrom(const CSearchOptions& search, int64_t index, uint64_t* position,
                                 uint32_t* id) const {
    const auto count = static_cast<int64_t>(m_entries.size());
    while (index >= 0 && index < count) {
        const DirEntry& entry = m_entries[static_cast<std::size_t>(index)];
        if (search.Matches(entry)) {
            if (position != nullptr) *position = entry.position;
            if (id != nullptr) *id = entry.id;
            return static_cast<std::size_t>(index) + 1;
        }
        index = search.useType ? m_nextLinks[static_cast<std::size_t>(index)] : index + 1;
    }
    return 0;
}

void CDirectory::Clear() {
    m_entries.clear();
    m_nextLinks.clear();
    m_typeLists.fill(CTypeIndexList{});
    m_idIndex.clear();
    m_searchIndex.clear();
}

CDirectory::CTypeIndexList CDirectory::TypeList(uint32_t type) const noexcept {
    return type <= kMaxIndexedBlockType ? m_typeLists[type] : CTypeIndexList{};
}

int32_t CDirectory::IndexOfId(uint32_t id) const {
    const auto found = m_idIndex.find(id);
    return found != m_idIndex.end() ? found->second : -1;
}

int32_t CDirectory::IndexOfKey(const DirectorySearchKey& key) const {
    const auto found = m_searchIndex.find(key);
    return found != m_searchIndex.end() ? found->second : -1;
}

void CDirectory::Append(const DirEntry& entry) {
    if (entry.type > kMaxIndexedBlockType) throw CBlockTypeOutOfRange(entry.type, entry.position);
    const auto index = static_cast<int32_t>(m_entries.size());
    m_entries.push_back(entry);
    m_nextLinks.push_back(-1);
    CTypeIndexList& list = m_typeLists[entry.type];
    if (list.last >= 0) {
        m_nextLinks[static_cast<std::size_t>(list.last)] = index;
    } else {
        list.first = index;
    }
    list.last = index;
    m_idIndex[entry.id] = index;
    m_searchIndex[DirectorySearchKey{entry.type, entry.keys}] = index;
}

void CDirectory::WriteOut(uint32_t id, CWriteSession& session) {
    // Sized from the entries held in memory; WriteDirectoryPayload appends the spare spaces.
    const GENERIC::CBinary payload = WriteDirectoryPayload(m_entries, m_listLayout);
    m_plannedSize = payload.GetSize();
    m_directoryBlockId = id;
    session.AddDataBlockDirect(id, DATABLOCK_CONTENTS, kLibraryBlockFlags, KeyArray{}, payload, uint32_t{0},
                               false);
}

}  // namespace Tarnex
