/*
 * Decides whether a directory entry answers a search, and gives searches an equality and an
 * ordering. Matching tests the hidden flag, then the type, then the packed keys, skipping what the
 * search does not use. Equality treats a wildcard as any value and so is not transitive; the
 * ordering compares the raw fields instead, as a sorted map needs.
 */
#include "backends/klo/tarnex/tarnex_search.h"

#include <tuple>

namespace Tarnex {

bool KeyMatches(const CKey& search, const CKey& entry) noexcept {
    if (search.isNull) return entry.isNull;
    if (entry.isNull) return false;
    return search.isAny || entry.isAny || search.value == entry.value;
}

CSearchOptions::CSearchOptions(eDataBlockType blockType, const CKey& key1, const CKey& key2, const CKey& key3,
                               const CKey& key4, const CKey& key5) noexcept
    : CSearchOptions(blockType, KeyArray{key1, key2, key3, key4, key5}) {}

CSearchOptions::CSearchOptions(eDataBlockType blockType, const KeyArray& searchKeys) noexcept
    : useType(true), useKeys(true), includeHidden(false), type(blockType), keys(KeySet::From(searchKeys)) {}

bool KeysMatch(const KeySet& search, const KeySet& entry) noexcept {
    // The key match of KeyMatches, five keys at once: null keys must pair up, and a value is
    // compared only where neither side is null or a wildcard.
    if (((search.bits ^ entry.bits) & KeySet::kNullBits) != 0) return false;
    const uint32_t wildcards = ((search.bits | entry.bits) & KeySet::kWildcardBits) >> 8;
    // With key 1 = 7, key 2 a wildcard and keys 3-5 null, search.bits is 0x21C; against an entry
    // without wildcards, `wildcards` is 0x02 and `compared` 0x01, so only key 1's value is
    // checked.
    const uint32_t compared = ~(search.bits | wildcards) & KeySet::kNullBits;
    for (int i = 0; i < kKeyCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if ((compared & (1u << i)) != 0 && search.values[k] != entry.values[k]) return false;
    }
    return true;
}

bool CSearchOptions::Matches(const DirEntry& entry) const noexcept {
    if ((entry.flags & kHiddenBlockFlag) != 0 && !includeHidden) return false;
    if (useType && entry.type != static_cast<uint32_t>(type)) return false;
    return !useKeys || KeysMatch(keys, entry.keys);
}

bool CSearchOptions::operator==(const CSearchOptions& other) const noexcept {
    // A side that leaves keys unused sets no condition on them; a default search therefore equals
    // every other.
    if (useKeys && other.useKeys) {
        for (int i = 0; i < kKeyCount; ++i) {
            const CKey a = keys.Key(i);
            const CKey b = other.keys.Key(i);
            if (a.isNull != b.isNull) return false;
            if (!a.isNull && !a.isAny && !b.isAny && a.value != b.value) return false;
        }
    }
    return !(useType && other.useType) || type == other.type;
}

bool SearchOptionsPlainLess::operator()(const CSearchOptions& a, const CSearchOptions& b) const noexcept {
    // includeHidden takes no part, so searches differing only in it share one map key.
    return std::tie(a.useType, a.useKeys, a.type, a.keys.bits, a.keys.values) <
           std::tie(b.useType, b.useKeys, b.type, b.keys.bits, b.keys.values);
}

}  // namespace Tarnex
