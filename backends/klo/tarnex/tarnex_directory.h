#pragma once
// The directory of one Tarnex session in memory: its entries in write order and the indexes
// that answer look-ups without walking them.
//
//   entries       DirEntry per block of the session (the directory block itself excluded)
//   next-links    per entry, the next entry of the same type (-1 at the end of a chain)
//   type lists    first and last entry of each type 0..kMaxIndexedBlockType (first -1: none)
//   id index      block id -> entry (a later entry with the same id replaces an earlier one)
//   search index  (type, keys) -> entry (a later entry with the same type and keys replaces an
//                 earlier one, so an exact look-up finds the block written last)
//
// Searches (FindFirst / FindNext) answer "index + 1" of a matching entry, 0 for none. An exact
// search (type and keys, no wildcard) the search index does not know is rejected at once; a
// typed search walks only its type's chain, any other search every entry in write order.
//
// A type above kMaxIndexedBlockType cannot be entered: it would index past the type lists.
// Such an entry (from a damaged directory or a scanned block) throws CBlockTypeOutOfRange,
// which the container turns into a failed open.

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/klo/tarnex/tarnex_format.h"
#include "backends/klo/tarnex/tarnex_search.h"

namespace Tarnex {

class CSession;
class CWriteSession;

/// A directory entry or a scanned block whose type lies beyond the indexed types.
class CBlockTypeOutOfRange : public std::invalid_argument {
public:
    /// "block at 0x1c0: block type 318 lies beyond the types a Tarnex file holds (0 to 317)".
    CBlockTypeOutOfRange(uint32_t type, uint64_t position);
    /// With a text of its own, for an entry of a damaged directory.
    CBlockTypeOutOfRange(uint32_t type, uint64_t position, const std::string& text);
    uint32_t Type() const noexcept { return m_type; }
    /// File offset of the block header.
    uint64_t Position() const noexcept { return m_position; }

private:
    uint32_t m_type;
    uint64_t m_position;
};

/// What the search index is keyed by: an entry's type and its five keys (never wildcards, so
/// equality is plain equality of the fields).
struct DirectorySearchKey {
    uint32_t type = 0;
    KeySet keys;

    bool operator==(const DirectorySearchKey& other) const noexcept {
        return type == other.type && keys == other.keys;
    }
};

struct DirectorySearchKeyHash {
    std::size_t operator()(const DirectorySearchKey& key) const noexcept;
};

class CDirectory {
public:
    /// The entries of one type, chained through the next-links.
    struct CTypeIndexList {
        int32_t first = -1;
        int32_t last = -1;
    };

    CDirectory() = default;

    /// Reads the directory block at `position` of `session` and indexes its entries; a block
    /// that does not match its checksum, or holds an entry of a type no directory holds, gives
    /// the entries the session's block headers name, where they can be walked, and keeps each
    /// stored entry they contradict (CTarnex::NoteBlockDamage). False,
    /// with a report for a payload that does not parse, when the directory cannot be used (the
    /// session is then rebuilt by scanning its blocks); the block's read failures give false
    /// without a report. `end`, when given, receives the position behind the directory block.
    /// Throws CBlockTypeOutOfRange for an entry whose type cannot be indexed when the session's
    /// blocks cannot be walked in its place. `room`, when given, is the room (stored size +
    /// reserve) the session header leaves the directory block: a damaged header of the block is
    /// mended to it where the block's checksum confirms it (CSession::ReadDirectoryBlock).
    bool ReadFrom(CSession& session, uint64_t position, uint64_t* end = nullptr,
                  const uint32_t* room = nullptr);

    /// Enters the block `id` at `position`. The directory block itself is not entered: its
    /// position is remembered instead. A wildcard key throws CKPSException 0xC4000033; a
    /// position beyond 32 bits boost::numeric::positive_overflow; a type beyond the indexed
    /// ones CBlockTypeOutOfRange.
    void Add(uint32_t type, uint64_t position, uint32_t id, uint32_t flags, const KeyArray& keys,
             uint32_t capacity);

    /// Index + 1 of the first entry matching `search`, 0 for none; `position` and `id`, when
    /// given, receive the entry's. A typed search for a type beyond the indexed ones, unless
    /// the search index has already rejected it, throws std::invalid_argument naming the type.
    std::size_t FindFirst(const CSearchOptions& search, uint64_t* position = nullptr,
                          uint32_t* id = nullptr) const;
    /// Index + 1 of the next entry matching `search` behind the one `previous` (a result of
    /// FindFirst or FindNext) names, in the same walk; 0 for none and for `previous` 0.
    std::size_t FindNext(const CSearchOptions& search, std::size_t previous, uint64_t* position = nullptr,
                         uint32_t* id = nullptr) const;

    /// Serialises the directory (the list layout when it was read in it, else the flat one, with
    /// its spare spaces) and writes it through `session` as the directory block `id`.
    void WriteOut(uint32_t id, CWriteSession& session);

    /// Forgets every entry and index (the directory block's id and position stay).
    void Clear();

    const std::vector<DirEntry>& Entries() const noexcept { return m_entries; }
    /// The entry behind `index` in its type's chain, -1 at the end.
    int32_t NextLink(std::size_t index) const { return m_nextLinks.at(index); }
    /// The chain of `type`; a type beyond the indexed ones gives an empty list.
    CTypeIndexList TypeList(uint32_t type) const noexcept;
    /// Index of the entry of block `id`, -1 when the directory has none.
    int32_t IndexOfId(uint32_t id) const;
    /// Index of the last entry written with this type and these keys, -1 when none.
    int32_t IndexOfKey(const DirectorySearchKey& key) const;

    /// Read in the list layout (version 2.1).
    bool IsListLayout() const noexcept { return m_listLayout; }
    /// Payload size of the directory block as read or written.
    uint32_t PlannedSize() const noexcept { return m_plannedSize; }
    uint32_t DirectoryBlockId() const noexcept { return m_directoryBlockId; }
    uint64_t DirectoryBlockPosition() const noexcept { return m_directoryBlockPosition; }
    /// The directory block read did not match its checksum.
    bool ChecksumDamaged() const noexcept { return m_checksumDamaged; }
    /// Its entries were then taken from the session's block headers (the blocks could be walked
    /// from the session header to the directory block); otherwise they are used as stored.
    bool FromBlockHeaders() const noexcept { return m_fromHeaders; }
    /// The directory matches its checksum but does not account for every block of its session,
    /// and the session's block headers could not be walked up to it: blocks it does not list
    /// may lie behind where the walk stopped.
    bool MayMissBlocks() const noexcept { return m_mayMissBlocks; }

private:
    /// Walks from entry `index` on (the type chain for a typed search) to the first match.
    std::size_t WalkFrom(const CSearchOptions& search, int64_t index, uint64_t* position, uint32_t* id) const;

    /// Appends `entry` to the entries, its type chain and both indexes.
    void Append(const DirEntry& entry);
    /// Enters the blocks of `session` that lie before its directory block at `directory` but
    /// that the directory does not list, found by walking their headers, and keeps the damage.
    void AddUnlistedBlocks(CSession& session, uint64_t directory);

    std::vector<DirEntry> m_entries;
    std::vector<int32_t> m_nextLinks;
    std::array<CTypeIndexList, kIndexedBlockTypeCount> m_typeLists{};
    std::unordered_map<uint32_t, int32_t> m_idIndex;
    std::unordered_map<DirectorySearchKey, int32_t, DirectorySearchKeyHash> m_searchIndex;
    bool m_listLayout = false;
    uint32_t m_plannedSize = 0;
    uint32_t m_directoryBlockId = 0;
    uint64_t m_directoryBlockPosition = 0;
    bool m_checksumDamaged = false;
    bool m_fromHeaders = false;
    bool m_mayMissBlocks = false;
};

}  // namespace Tarnex
