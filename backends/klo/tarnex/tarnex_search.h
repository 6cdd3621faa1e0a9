#pragma once
// Searches over the blocks of a Tarnex container: a block type and five optional keys, each of
// which may be a wildcard. The same options key the container's cached summaries.
//
//   CSearchOptions search(DATABLOCK_DS_ANALYSIS, CKey::Value(7), CKey::Any(), CKey::Null(),
//                         CKey::Null(), CKey::Null());
//   search.Matches(entry);  // type equal, key 1 = 7, key 2 anything but null, keys 3-5 null
//
// Key match (search key s, entry key e): a null s matches only a null e, a non-null s never a
// null e, otherwise s matches when either is a wildcard or the values are equal. Hidden entries
// (flags bit 27) match only a search with includeHidden.

#include <cstddef>

#include "backends/klo/tarnex/tarnex_format.h"

namespace Tarnex {

/// Whether search key `search` matches entry key `entry`.
bool KeyMatches(const CKey& search, const CKey& entry) noexcept;
/// Whether all five keys of `search` match those of `entry` (KeyMatches key by key).
bool KeysMatch(const KeySet& search, const KeySet& entry) noexcept;

class CSearchOptions {
public:
    /// The empty search: every entry that is not hidden.
    CSearchOptions() = default;
    /// Type and five keys, both used; hidden entries excluded.
    CSearchOptions(eDataBlockType type, const CKey& key1, const CKey& key2, const CKey& key3,
                   const CKey& key4, const CKey& key5) noexcept;
    CSearchOptions(eDataBlockType type, const KeyArray& keys) noexcept;

    /// Key `index` (0..4): null, the wildcard or a plain value.
    CKey Key(int index) const noexcept { return keys.Key(index); }
    bool HasWildcard() const noexcept { return keys.HasWildcard(); }
    /// A search the directories answer from their search index: type and keys used, no wildcard.
    bool IsExact() const noexcept { return useType && useKeys && !HasWildcard(); }
    /// Whether the directory entry matches: not hidden unless includeHidden, the type when
    /// useType, every key when useKeys.
    bool Matches(const DirEntry& entry) const noexcept;

    /// Equal as searches: keys pairwise equal when both use keys (both null, or both not null
    /// with equal values or a wildcard on either side), types equal when both use the type.
    /// Not an ordering: the maps keyed by search options use SearchOptionsPlainLess.
    bool operator==(const CSearchOptions& other) const noexcept;
    bool operator!=(const CSearchOptions& other) const noexcept { return !(*this == other); }

    bool useType = false;
    bool useKeys = false;
    bool includeHidden = false;
    eDataBlockType type = DATABLOCK_NONE;
    KeySet keys;
};

/// The ordering of maps keyed by search options: (useType, useKeys, type, key bits, values)
/// compared plainly, wildcard bits included. Searches kept in maps hold no wildcards, so this
/// agrees with the match rules where it matters.
struct SearchOptionsPlainLess {
    bool operator()(const CSearchOptions& a, const CSearchOptions& b) const noexcept;
};

}  // namespace Tarnex
