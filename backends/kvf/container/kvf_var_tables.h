#pragma once
// Variable tables of a KVF analysis: records of values keyed by a 16-bit parameter id. Typed
// tables carry their values as int32, double or NUL-terminated texts; legacy tables carry
// 8-byte values interpreted through the parameter definitions, or length-prefixed texts.
// Extended tables add a spectrum-type key in header bytes 16-19.
//
// A record is parsed from one buffer holding the whole record (its declared size); every offset
// in it is relative to the record start and must stay inside that buffer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/record_view.h"
#include "omra/src/omrageneric/spectrum_type_key.h"

namespace QORV {
namespace OMRA {
namespace KVF {

using GVL::GENERIC::RecordView;

class CByteSink;

/// Header common to all ten table types; `key` is meaningful for the extended forms only.
struct VarTabHeader {
    uint32_t size = 0;
    uint32_t identifier = 0;
    uint32_t firstEntryOffset = 0;
    uint16_t entryCount = 0;
    uint16_t reserved = 0;
    SpectrumTypeKey key;
    /// Where the record was read in its file; 0 for a table made here.
    uint64_t offset = 0;
};

/// Typed entry kinds.
constexpr uint8_t kVarTabKindSingle = 0;
constexpr uint8_t kVarTabKindVector = 1;

template <class T>
struct TypedVarTabEntry {
    uint16_t length = 0;
    uint16_t id = 0;
    uint16_t count = 0;
    uint8_t kind = 0;
    uint8_t reserved = 0;
    std::vector<T> values;
};

template <class T>
struct TypedVarTab {
    VarTabHeader header;
    std::vector<TypedVarTabEntry<T>> entries;
};

struct LegacyValueEntry {
    uint16_t id = 0;
    uint8_t value[8] = {};
};

struct LegacyValueTab {
    VarTabHeader header;
    std::vector<LegacyValueEntry> entries;
};

struct LegacyStringEntry {
    uint16_t length = 0;
    uint16_t id = 0;
    uint16_t textLength = 0;
    uint16_t reserved = 0;
    std::string text;
};

struct LegacyStringTab {
    VarTabHeader header;
    std::vector<LegacyStringEntry> entries;
};

using TypedIntTab = TypedVarTab<int32_t>;
using TypedDoubleTab = TypedVarTab<double>;
using TypedStringTab = TypedVarTab<std::string>;

/// Sorted (parameter id, data type) pairs of the parameter definitions.
using DefinitionTypes = std::vector<std::pair<uint16_t, uint8_t>>;

/// True for the types whose header carries a spectrum-type key (0x000D, 0x000E, 0x0021-0x0023).
bool IsExtendedVarTabType(uint16_t type) noexcept;

/// Whether the record (of a table type read without the extended head) is laid out exactly as
/// a table of that kind: its header, then entries that fill it to its size, each exactly as long
/// as its values (integers, doubles, or its count of zero-ended texts; a legacy value entry is
/// 10 bytes, a legacy string entry its header and its text).
bool TypedIntTabFits(const RecordView& view);
bool TypedDoubleTabFits(const RecordView& view);
bool TypedStringTabFits(const RecordView& view);
bool LegacyValueTabFits(const RecordView& view);
bool LegacyStringTabFits(const RecordView& view);

/// The same with the room a writer may leave: an entry's values (or text) lie inside its length,
/// which may hold more bytes behind them; behind a typed entry's texts these are zero bytes. A
/// legacy value entry has no room to spare.
bool TypedIntTabFitsPadded(const RecordView& view);
bool TypedDoubleTabFitsPadded(const RecordView& view);
bool TypedStringTabFitsPadded(const RecordView& view);
bool LegacyStringTabFitsPadded(const RecordView& view);

/// How many entries of the table record `view`, read as a table of `type`, have a parameter id
/// whose definition in `types` gives values of that table's kind (5 int32 for integer tables, 10
/// double for double tables, 11 string for text tables; 5 or 10 for legacy value tables). Entries
/// are followed as far as they lie inside the record; 0 for a type that holds no parameter values.
uint32_t DefinedEntries(const RecordView& view, uint16_t type, const DefinitionTypes& types);

/// Parse one record of `type` from `view` (the whole record). COMRAContentException 8 for a
/// wrong identifier, 100 "reading incomplete" for anything that reaches past the record.
std::shared_ptr<TypedIntTab> ParseTypedIntTab(const RecordView& view, uint16_t type);
std::shared_ptr<TypedDoubleTab> ParseTypedDoubleTab(const RecordView& view, uint16_t type);
std::shared_ptr<TypedStringTab> ParseTypedStringTab(const RecordView& view, uint16_t type);
std::shared_ptr<LegacyValueTab> ParseLegacyValueTab(const RecordView& view, uint16_t type);
std::shared_ptr<LegacyStringTab> ParseLegacyStringTab(const RecordView& view, uint16_t type);

/// Kind-0 entries holding exactly one value. An absent table leaves `out` untouched.
template <class T>
void GetSingleValues(const std::shared_ptr<TypedVarTab<T>>& table, std::vector<std::pair<int, T>>& out) {
    if (!table) return;
    out.clear();
    for (const auto& entry : table->entries)
        if (entry.kind == kVarTabKindSingle && entry.values.size() == 1)
            out.emplace_back(entry.id, entry.values[0]);
}

/// Every kind-1 entry, also when it holds no values. An absent table leaves `out` untouched.
template <class T>
void GetVectorValues(const std::shared_ptr<TypedVarTab<T>>& table,
                     std::vector<std::pair<int, std::vector<T>>>& out) {
    if (!table) return;
    out.clear();
    for (const auto& entry : table->entries)
        if (entry.kind == kVarTabKindVector) out.emplace_back(entry.id, entry.values);
}

/// Legacy values whose definition has data type 5 (int) or 10 (double). An absent table or
/// definition list leaves `out` untouched.
void GetLegacyValues(const std::shared_ptr<LegacyValueTab>& table,
                     const std::shared_ptr<const DefinitionTypes>& types,
                     std::vector<std::pair<int, int32_t>>& out);
void GetLegacyValues(const std::shared_ptr<LegacyValueTab>& table,
                     const std::shared_ptr<const DefinitionTypes>& types,
                     std::vector<std::pair<int, double>>& out);
void GetLegacyStrings(const std::shared_ptr<LegacyStringTab>& table,
                      std::vector<std::pair<int, std::string>>& out);

/// The tables a segment or spectrum condition answers its unkeyed parameter queries from, and
/// those queries, in one place: a legacy table that is present wins, also when it holds
/// nothing. Each Get leaves `out` untouched when its tables are absent.
struct ConditionTables {
    const std::shared_ptr<const DefinitionTypes>& definitionTypes;
    const std::shared_ptr<LegacyValueTab>& legacyValues;
    const std::shared_ptr<LegacyStringTab>& legacyStrings;
    const std::shared_ptr<TypedIntTab>& ints;
    const std::shared_ptr<TypedDoubleTab>& doubles;
    const std::shared_ptr<TypedStringTab>& strings;

    void Get(std::vector<std::pair<int, std::vector<std::string>>>& out) const {
        GetVectorValues(strings, out);
    }
    void Get(std::vector<std::pair<int, std::vector<double>>>& out) const { GetVectorValues(doubles, out); }
    void Get(std::vector<std::pair<int, std::vector<int32_t>>>& out) const { GetVectorValues(ints, out); }
    void Get(std::vector<std::pair<int, std::string>>& out) const {
        if (legacyStrings) return GetLegacyStrings(legacyStrings, out);
        GetSingleValues(strings, out);
    }
    void Get(std::vector<std::pair<int, double>>& out) const {
        if (legacyValues) return GetLegacyValues(legacyValues, definitionTypes, out);
        GetSingleValues(doubles, out);
    }
    void Get(std::vector<std::pair<int, int32_t>>& out) const {
        if (legacyValues) return GetLegacyValues(legacyValues, definitionTypes, out);
        GetSingleValues(ints, out);
    }
};

/// A new, empty table of `type` (size 0, no entries); extended types store `key`.
template <class Table>
std::shared_ptr<Table> MakeVarTab(uint16_t type, const SpectrumTypeKey& key = SpectrumTypeKey());

/// Empties a table for reuse: header back to size 0 with its own identifier, no entries. A
/// keyed table keeps its key, so that the key index that points at it stays true. Null stays
/// null.
template <class Table>
void ResetVarTab(const std::shared_ptr<Table>& table) {
    if (!table) return;
    VarTabHeader header;
    header.identifier = table->header.identifier;
    header.key = table->header.key;
    table->header = header;
    table->entries.clear();
}

/// Appenders: each creates the table (of `type`, keyed `key` when extended) when absent and
/// adds one entry per input pair; nothing is merged or replaced.
template <class T>
void AppendSingleValues(std::shared_ptr<TypedVarTab<T>>& table, uint16_t type,
                        const std::vector<std::pair<int, T>>& values,
                        const SpectrumTypeKey& key = SpectrumTypeKey());
template <class T>
void AppendVectorValues(std::shared_ptr<TypedVarTab<T>>& table, uint16_t type,
                        const std::vector<std::pair<int, std::vector<T>>>& values,
                        const SpectrumTypeKey& key = SpectrumTypeKey());
void AppendLegacyValues(std::shared_ptr<LegacyValueTab>& table, uint16_t type,
                        const std::vector<std::pair<int, int32_t>>& values,
                        const SpectrumTypeKey& key = SpectrumTypeKey());
void AppendLegacyValues(std::shared_ptr<LegacyValueTab>& table, uint16_t type,
                        const std::vector<std::pair<int, double>>& values,
                        const SpectrumTypeKey& key = SpectrumTypeKey());
void AppendLegacyStrings(std::shared_ptr<LegacyStringTab>& table, uint16_t type,
                         const std::vector<std::pair<int, std::string>>& values,
                         const SpectrumTypeKey& key = SpectrumTypeKey());

/// The stored size of a table (header and entries, the header 20 bytes for the keyed types).
/// A table whose entry count, an entry or a text does not fit its 16-bit field throws
/// COMRAContentException 101 "writing incomplete".
template <class T>
uint64_t VarTabRecordSize(const TypedVarTab<T>& table);
uint64_t VarTabRecordSize(const LegacyValueTab& table);
uint64_t VarTabRecordSize(const LegacyStringTab& table);

/// Writes a table as Parse reads it: sizes, header length and counts from the entries, the
/// identifier, reserved fields and key as held, the value type (5, 10, 11) of a typed table in
/// header byte 14. Texts end with their NUL. Throws as VarTabRecordSize before writing anything.
template <class T>
void WriteVarTab(CByteSink& sink, const TypedVarTab<T>& table);
void WriteVarTab(CByteSink& sink, const LegacyValueTab& table);
void WriteVarTab(CByteSink& sink, const LegacyStringTab& table);

/// (key, position in its table list), sorted by SpectrumTypeKey::operator< (fewer wildcards first).
using KeyIndex = std::vector<std::pair<SpectrumTypeKey, std::size_t>>;

void SortKeyIndex(KeyIndex& index);

template <class Table>
KeyIndex BuildKeyIndex(const std::vector<std::shared_ptr<Table>>& tables) {
    KeyIndex index;
    index.reserve(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (tables[i]) index.emplace_back(tables[i]->header.key, i);
    SortKeyIndex(index);
    return index;
}

/// Position of the first indexed table whose key intersects `query` validly; none otherwise.
std::optional<std::size_t> FindByKey(const KeyIndex& index, const SpectrumTypeKey& query);
/// Position of the table whose key equals `key` exactly; none otherwise.
std::optional<std::size_t> FindExactKey(const KeyIndex& index, const SpectrumTypeKey& key);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
