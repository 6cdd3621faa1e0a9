/*
 * Reads, builds, queries, checks and writes the parameter tables of a record, in two legacy forms
 * (fixed 10-byte values, texts) and three typed forms (ints, doubles, strings). Parsing goes from
 * the common header through a check of the entry count to a walk over the entries, each bounded by
 * its own length before its values are copied. The append functions create a table on first use
 * and fill only ids, kinds, counts and values; entry lengths are worked out when the table is
 * written. Writing therefore computes the record size first, which refuses whatever does not fit
 * its field, and only then emits header and entries. The fit checks and the count of defined
 * entries answer for raw bytes without building a table.
 */
#include "backends/kvf/container/kvf_var_tables.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_record_format.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// Size, identifier and first entry offset take 4 bytes each, entry count and reserved 2 each: 16.
// The keyed types add four key bytes, which makes 20.
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kExtendedHeaderSize = 20;
constexpr uint32_t kTypedEntryHeaderSize = 8;
// A 2-byte id and 8 value bytes. There is no length field, so these entries can only be stepped
// over by this constant.
constexpr uint32_t kLegacyValueEntrySize = 10;
constexpr uint32_t kLegacyStringEntryHeaderSize = 8;
// These codes serve twice: they are compared with the type a definition gives an id, and they are
// written to the low byte of the two header bytes at 14.
constexpr uint8_t kDataTypeInt = 5;
constexpr uint8_t kDataTypeDouble = 10;

// Reads and checks the common header; the entries' region starts at the returned offset.
VarTabHeader ParseHeader(const RecordView& view, uint16_t type) {
    const bool extended = IsExtendedVarTabType(type);
    // Requires the whole header for this type up front, so a keyed table cut off after 16 bytes is
    // refused before its key bytes are loaded.
    view.Require(0, extended ? kExtendedHeaderSize : kHeaderSize);
    VarTabHeader header;
    header.size = view.Load<uint32_t>(0);
    header.identifier = view.Load<uint32_t>(4);
    CheckResourceType(view.Load<KvfRecordHead>(0), type, sizeof(KvfRecordHead));
    header.firstEntryOffset = view.Load<uint32_t>(8);
    header.entryCount = view.Load<uint16_t>(12);
    header.reserved = view.Load<uint16_t>(14);
    header.offset = view.Base();
    // The key takes the scan mode ahead of the level, so byte 19 is passed before byte 18. Passing
    // them in stored order would exchange the two.
    if (extended) {
        // Byte 18 is the MS/MS level, byte 19 the scan mode.
        header.key = SpectrumTypeKey(view.Load<uint8_t>(16), view.Load<uint8_t>(17), view.Load<uint8_t>(19),
                                     view.Load<uint8_t>(18));
    }
    return header;
}

// Every entry needs at least `minimumEntry` bytes: a count the record cannot hold is refused
// before anything is reserved.
void CheckCount(const RecordView& view, const VarTabHeader& header, uint32_t minimumEntry) {
    // An empty table is accepted whatever its first entry offset says, since nothing will be read
    // there.
    if (header.entryCount == 0) return;
    // The product is formed in 64 bits. Example: 3 typed entries at offset 16 need at least 24
    // bytes, so the record must reach byte 40. This proves only the minimum; entries with values
    // are checked again one by one.
    view.Require(header.firstEntryOffset, uint64_t{header.entryCount} * minimumEntry);
}

// Numbers are copied as one block of `count` elements. Strings take the overload below, because
// their count does not give their size in bytes.
template <class T>
void ReadTypedValues(const RecordView& view, uint64_t start, TypedVarTabEntry<T>& entry) {
    if (entry.count == 0) return;
    const uint64_t bytes = uint64_t{entry.count} * sizeof(T);
    // The values lie inside their entry, which lies inside the record.
    const RecordView values = view.Sub(start, entry.length).From(kTypedEntryHeaderSize);
    // Checks the count against the entry's own length, not the record's, so values cannot run into
    // the next entry. With length 16, two ints (8 bytes) fit and three (12 bytes) fail. Bytes left
    // over behind the counted values are ignored.
    values.Require(0, bytes);
    entry.values.resize(entry.count);
    values.Copy(0, entry.values.data(), bytes);
}

// Splits the area at its NULs and keeps the texts only if they agree with the stored count. A
// mismatch is not an error: the entry stays in the table with no values while `count` still holds
// the stored number, so use the size of `values` to index them.
void ReadTypedValues(const RecordView& view, uint64_t start, TypedVarTabEntry<std::string>& entry) {
    // Cannot wrap: ParseTyped refuses a length below 8 before it calls this.
    const uint32_t areaSize = entry.length - kTypedEntryHeaderSize;
    if (areaSize == 0) return;
    const char* area = reinterpret_cast<const char*>(view.Bytes(start + kTypedEntryHeaderSize, areaSize));
    std::vector<std::string> texts;
    std::size_t begin = 0;
    // Each NUL ends one text, so two in a row give an empty text. The bytes "ab", NUL, NUL, "c",
    // NUL give "ab", "" and "c".
    for (std::size_t i = 0; i < areaSize; ++i) {
        if (area[i] != '\0') continue;
        texts.emplace_back(area + begin, i - begin);
        begin = i + 1;
    }
    // Bytes after the last NUL are dropped; a text count other than n keeps no values, unless the
    // texts beyond the n-th are all empty: zero bytes a writer padded the entry with.
    if (entry.count == 0 || texts.size() < entry.count) return;
    // With a count of 2, "a", "b" and two further empty texts pass and are cut to "a" and "b";
    // were the third text "c", the entry would keep nothing.
    if (!std::all_of(texts.begin() + entry.count, texts.end(),
                     [](const std::string& t) { return t.empty(); }))
        return;
    texts.resize(entry.count);
    entry.values = std::move(texts);
}

// Shared walk for the three typed tables; only the reading of the values differs by T. Entries are
// found by adding up lengths, so one bad length would misplace all that follow, which is why each
// is checked before it is used.
template <class T>
std::shared_ptr<TypedVarTab<T>> ParseTyped(const RecordView& view, uint16_t type) {
    auto table = std::make_shared<TypedVarTab<T>>();
    table->header = ParseHeader(view, type);
    CheckCount(view, table->header, kTypedEntryHeaderSize);
    table->entries.reserve(table->header.entryCount);
    // Held in 64 bits: a 32-bit offset plus at most 65535 lengths of 16 bits each cannot overflow
    // it.
    uint64_t start = table->header.firstEntryOffset;
    for (uint16_t i = 0; i < table->header.entryCount; ++i) {
        // Needed for each entry although the count was checked: earlier entries may be longer than
        // the minimum and push this one past the end.
        view.Require(start, kTypedEntryHeaderSize);
        TypedVarTabEntry<T> entry;
        entry.length = view.Load<uint16_t>(start);
        entry.id = view.Load<uint16_t>(start + 2);
        entry.count = view.Load<uint16_t>(start + 4);
        entry.kind = view.Load<uint8_t>(start + 6);
        entry.reserved = view.Load<uint8_t>(start + 7);
        // A length below the entry header would read the same bytes again, or wrap.
        if (entry.length < kTypedEntryHeaderSize) view.Fail(start, kTypedEntryHeaderSize);
        view.Require(start, entry.length);
        ReadTypedValues(view, start, entry);
        table->entries.push_back(std::move(entry));
        // The entry has been moved into the table, so its length is taken from there.
        start += table->entries.back().length;
    }
    return table;
}

// Whether the entries from the header on fill the record exactly, each entry's length as
// `fits`(entry start, entry length) accepts it.
template <class EntryFits>
bool EntriesFill(const RecordView& view, uint32_t entryHead, EntryFits&& fits) {
    // Guards the loads at 8 and 12. The header length handed on is 16, that of the tables without
    // a key.
    if (view.size() < kHeaderSize) return false;
    return EntriesFillRecord(view, kHeaderSize, view.Load<uint32_t>(8), view.Load<uint16_t>(12), entryHead,
                             std::forward<EntryFits>(fits));
}

// Whether every entry holds its n values of T: exactly, or within a length with room to spare.
template <class T>
bool TypedNumbersFit(const RecordView& view, bool padded) {
    return EntriesFill(view, kTypedEntryHeaderSize, [&view, padded](uint64_t start, uint16_t length) {
        // Computed in 64 bits because count times element size can exceed the 16-bit length it is
        // compared with. Three ints use 8 + 12 = 20 bytes: a length of 20 fits either way, 24 only
        // when padded.
        const uint64_t used = kTypedEntryHeaderSize + uint64_t{view.Load<uint16_t>(start + 4)} * sizeof(T);
        return padded ? used <= length : used == length;
    });
}

// Whether a string entry's area holds its n zero-ended texts: exactly, or followed by zero bytes
// when `padded` (its last byte ends a text, and the texts beyond the n-th are empty).
bool TypedTextsFit(const uint8_t* area, uint32_t size, uint16_t count, bool padded) {
    // Also keeps the null area that TypedStringsFit passes for an empty entry from being read.
    if (size == 0) return count == 0;
    // An unfinished last text is refused even when padding is allowed, since padding consists of
    // zero bytes too.
    if (area[size - 1] != 0) return false;
    const uint8_t* end = area + size;
    const uint8_t* text = area;
    // Moves `text` behind the n-th NUL; running out of NULs earlier means fewer texts than
    // counted. For a count of 2 and "a", NUL, NUL, the second text is empty and `text` ends up at
    // `end`, an exact fit.
    for (uint16_t i = 0; i < count; ++i) {
        text = std::find(text, end, uint8_t{0});
        if (text == end) return false;
        ++text;
    }
    if (text == end) return true;
    return padded && std::all_of(text, end, [](uint8_t b) { return b == 0; });
}

// Unlike ParseTyped, which quietly drops the values of a miscounted entry, this reports the
// mismatch to the caller.
bool TypedStringsFit(const RecordView& view, bool padded) {
    return EntriesFill(view, kTypedEntryHeaderSize, [&view, padded](uint64_t start, uint16_t length) {
        // The length has to be at least 8 here, or the unsigned difference would wrap to a huge
        // area.
        const uint32_t area = length - kTypedEntryHeaderSize;
        const uint8_t* text = area == 0 ? nullptr : view.Bytes(start + kTypedEntryHeaderSize, area);
        return TypedTextsFit(text, area, view.Load<uint16_t>(start + 4), padded);
    });
}

// Compares only the two length fields of each entry; the text bytes themselves are not looked at.
bool LegacyStringsFit(const RecordView& view, bool padded) {
    return EntriesFill(view, kLegacyStringEntryHeaderSize, [&view, padded](uint64_t start, uint16_t length) {
        const uint32_t used = kLegacyStringEntryHeaderSize + uint32_t{view.Load<uint16_t>(start + 4)};
        return padded ? used <= length : used == length;
    });
}

// Walks the id-sorted definitions from `cursor`, wrapping around at most once.
const std::pair<uint16_t, uint8_t>* FindDefinition(const DefinitionTypes& types, std::size_t& cursor,
                                                   uint16_t id) {
    // The list is sorted by id, so an id below the first one cannot be in it and the full round is
    // saved.
    if (types.empty() || id < types.front().first) return nullptr;
    const std::size_t n = types.size();
    // Starts at the last match, so entries in rising id order, or repeating an id, are found in
    // few steps. With four definitions and the cursor at 2, the order is 2, 3, 0, 1. A miss costs
    // the whole round and leaves the cursor where it was.
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t at = (cursor + step) % n;
        if (types[at].first == id) {
            cursor = at;
            return &types[at];
        }
    }
    return nullptr;
}

// Legacy entries carry no type of their own; the definitions decide which of them are delivered as
// T. `wantedType` has to be the code that belongs to T, because the value bytes are reinterpreted
// without further check.
template <class T>
void GetLegacy(const std::shared_ptr<LegacyValueTab>& table,
               const std::shared_ptr<const DefinitionTypes>& types, std::vector<std::pair<int, T>>& out,
               uint8_t wantedType) {
    // Without a table or definitions the caller's list stays untouched; with both it is replaced,
    // possibly by an empty one.
    if (!table || !types) return;
    out.clear();
    std::size_t cursor = 0;
    for (const auto& entry : table->entries) {
        const auto* definition = FindDefinition(*types, cursor, entry.id);
        // Entries whose id is undefined, or defined as another type, are passed over silently.
        if (definition == nullptr || definition->second != wantedType) continue;
        T value{};
        // The value is held as raw bytes, so it is copied out rather than cast. An int uses the
        // first four of the eight, a double all of them.
        std::memcpy(&value, entry.value, sizeof(T));
        out.emplace_back(entry.id, value);
    }
}

template <class Table>
void EnsureTable(std::shared_ptr<Table>& table, uint16_t type, const SpectrumTypeKey& key) {
    // Type and key count only for a table created here; an existing one keeps its own. The append
    // functions call this before looking at their values, so appending an empty list still creates
    // a table, which then exists with no entries.
    if (!table) table = MakeVarTab<Table>(type, key);
}

template <class T>
void AppendLegacy(std::shared_ptr<LegacyValueTab>& table, uint16_t type,
                  const std::vector<std::pair<int, T>>& values, const SpectrumTypeKey& key) {
    EnsureTable(table, type, key);
    for (const auto& [id, value] : values) {
        LegacyValueEntry entry;
        // The stored id has 16 bits; only the low 16 bits of the given one are kept.
        entry.id = static_cast<uint16_t>(id);
        // An int fills the first four value bytes, where GetLegacy looks for it; the other four
        // stay as a new entry holds them.
        std::memcpy(entry.value, &value, sizeof(T));
        table->entries.push_back(entry);
    }
}

}  // namespace

// Decides between the 16- and the 20-byte header for parsing, creating and writing alike, so a new
// keyed type has to be listed here or its key is neither read nor written.
bool IsExtendedVarTabType(uint16_t type) noexcept {
    switch (type) {
        case RT_SEGMENT_VAR_TAB_VALUES:
        case RT_SEGMENT_VAR_TAB_STRINGS:
        case RT_TYPED_VAR_TAB_EXT_INT:
        case RT_TYPED_VAR_TAB_EXT_DOUBLE:
        case RT_TYPED_VAR_TAB_EXT_STRING:
            return true;
        default:
            return false;
    }
}

std::shared_ptr<TypedIntTab> ParseTypedIntTab(const RecordView& view, uint16_t type) {
    return ParseTyped<int32_t>(view, type);
}

std::shared_ptr<TypedDoubleTab> ParseTypedDoubleTab(const RecordView& view, uint16_t type) {
    return ParseTyped<double>(view, type);
}

std::shared_ptr<TypedStringTab> ParseTypedStringTab(const RecordView& view, uint16_t type) {
    return ParseTyped<std::string>(view, type);
}

std::shared_ptr<LegacyValueTab> ParseLegacyValueTab(const RecordView& view, uint16_t type) {
    auto table = std::make_shared<LegacyValueTab>();
    table->header = ParseHeader(view, type);
    // Entries have a fixed size, so this one check covers all of them and the loop needs none of
    // its own. Five entries at offset 16 take 50 bytes and end at 66.
    CheckCount(view, table->header, kLegacyValueEntrySize);
    table->entries.resize(table->header.entryCount);
    uint64_t at = table->header.firstEntryOffset;
    for (auto& entry : table->entries) {
        entry.id = view.Load<uint16_t>(at);
        view.Copy(at + 2, entry.value, sizeof entry.value);
        at += kLegacyValueEntrySize;
    }
    return table;
}

std::shared_ptr<LegacyStringTab> ParseLegacyStringTab(const RecordView& view, uint16_t type) {
    auto table = std::make_shared<LegacyStringTab>();
    table->header = ParseHeader(view, type);
    CheckCount(view, table->header, kLegacyStringEntryHeaderSize);
    table->entries.reserve(table->header.entryCount);
    uint64_t start = table->header.firstEntryOffset;
    for (uint16_t i = 0; i < table->header.entryCount; ++i) {
        view.Require(start, kLegacyStringEntryHeaderSize);
        LegacyStringEntry entry;
        entry.length = view.Load<uint16_t>(start);
        entry.id = view.Load<uint16_t>(start + 2);
        entry.textLength = view.Load<uint16_t>(start + 4);
        entry.reserved = view.Load<uint16_t>(start + 6);
        if (entry.length < kLegacyStringEntryHeaderSize) view.Fail(start, kLegacyStringEntryHeaderSize);
        // The text lies inside its entry, which lies inside the record.
        entry.text = view.Sub(start, entry.length).Text(kLegacyStringEntryHeaderSize, entry.textLength);
        // Advances by the entry's length, not its text length, so room behind the text is skipped.
        // It is done before the move below.
        start += entry.length;
        table->entries.push_back(std::move(entry));
    }
    return table;
}

void GetLegacyValues(const std::shared_ptr<LegacyValueTab>& table,
                     const std::shared_ptr<const DefinitionTypes>& types,
                     std::vector<std::pair<int, int32_t>>& out) {
    GetLegacy(table, types, out, kDataTypeInt);
}

void GetLegacyValues(const std::shared_ptr<LegacyValueTab>& table,
                     const std::shared_ptr<const DefinitionTypes>& types,
                     std::vector<std::pair<int, double>>& out) {
    GetLegacy(table, types, out, kDataTypeDouble);
}

void GetLegacyStrings(const std::shared_ptr<LegacyStringTab>& table,
                      std::vector<std::pair<int, std::string>>& out) {
    // An absent table leaves the list as it was, as for the legacy values; a present but empty one
    // clears it.
    if (!table) return;
    out.clear();
    for (const auto& entry : table->entries) out.emplace_back(entry.id, entry.text);
}

template <class Table>
std::shared_ptr<Table> MakeVarTab(uint16_t type, const SpectrumTypeKey& key) {
    auto table = std::make_shared<Table>();
    table->header.identifier = MakeKvfIdentifier(type);
    // The key is set only where the header has room for it; other types keep the default key, so a
    // key passed for them has no effect.
    if (IsExtendedVarTabType(type)) table->header.key = key;
    return table;
}

// The template is defined in this source file, so each table type other files use must be
// instantiated here, or linking fails.
template std::shared_ptr<TypedIntTab> MakeVarTab<TypedIntTab>(uint16_t, const SpectrumTypeKey&);
template std::shared_ptr<TypedDoubleTab> MakeVarTab<TypedDoubleTab>(uint16_t, const SpectrumTypeKey&);
template std::shared_ptr<TypedStringTab> MakeVarTab<TypedStringTab>(uint16_t, const SpectrumTypeKey&);
template std::shared_ptr<LegacyValueTab> MakeVarTab<LegacyValueTab>(uint16_t, const SpectrumTypeKey&);
template std::shared_ptr<LegacyStringTab> MakeVarTab<LegacyStringTab>(uint16_t, const SpectrumTypeKey&);

// The entry's length is left unset, since the writer derives it from the values.
template <class T>
void AppendSingleValues(std::shared_ptr<TypedVarTab<T>>& table, uint16_t type,
                        const std::vector<std::pair<int, T>>& values, const SpectrumTypeKey& key) {
    EnsureTable(table, type, key);
    for (const auto& [id, value] : values) {
        TypedVarTabEntry<T> entry;
        entry.id = static_cast<uint16_t>(id);
        entry.count = 1;
        entry.kind = kVarTabKindSingle;
        entry.values.push_back(value);
        table->entries.push_back(std::move(entry));
    }
}

template <class T>
void AppendVectorValues(std::shared_ptr<TypedVarTab<T>>& table, uint16_t type,
                        const std::vector<std::pair<int, std::vector<T>>>& values,
                        const SpectrumTypeKey& key) {
    EnsureTable(table, type, key);
    for (const auto& [id, vector] : values) {
        TypedVarTabEntry<T> entry;
        entry.id = static_cast<uint16_t>(id);
        // Narrowed without a check here; the writer counts `values` itself and refuses what does
        // not fit 16 bits.
        entry.count = static_cast<uint16_t>(vector.size());
        entry.kind = kVarTabKindVector;
        entry.values = vector;
        table->entries.push_back(std::move(entry));
    }
}

// Instantiates both append templates for one element type, for callers in other source files.
#define LMV_INSTANTIATE_APPENDERS(T)                                                                    \
    template void AppendSingleValues<T>(std::shared_ptr<TypedVarTab<T>>&, uint16_t,                     \
                                        const std::vector<std::pair<int, T>>&, const SpectrumTypeKey&); \
    template void AppendVectorValues<T>(std::shared_ptr<TypedVarTab<T>>&, uint16_t,                     \
                                        const std::vector<std::pair<int, std::vector<T>>>&,             \
                                        const SpectrumTypeKey&);
LMV_INSTANTIATE_APPENDERS(int32_t)
LMV_INSTANTIATE_APPENDERS(double)
LMV_INSTANTIATE_APPENDERS(std::string)
#undef LMV_INSTANTIATE_APPENDERS

void AppendLegacyValues(std::shared_ptr<LegacyValueTab>& table, uint16_t type,
                        const std::vector<std::pair<int, int32_t>>& values, const SpectrumTypeKey& key) {
    AppendLegacy(table, type, values, key);
}

void AppendLegacyValues(std::shared_ptr<LegacyValueTab>& table, uint16_t type,
                        const std::vector<std::pair<int, double>>& values, const SpectrumTypeKey& key) {
    AppendLegacy(table, type, values, key);
}

void AppendLegacyStrings(std::shared_ptr<LegacyStringTab>& table, uint16_t type,
                         const std::vector<std::pair<int, std::string>>& values, const SpectrumTypeKey& key) {
    EnsureTable(table, type, key);
    for (const auto& [id, text] : values) {
        LegacyStringEntry entry;
        entry.id = static_cast<uint16_t>(id);
        // Length without the NUL. The writer does not use this field but derives the stored size,
        // NUL included, from the text.
        entry.textLength = static_cast<uint16_t>(text.size());
        entry.text = text;
        table->entries.push_back(std::move(entry));
    }
}

namespace {

uint32_t HeaderSizeOf(const VarTabHeader& header) {
    // The low 16 bits of the identifier are the record type. The header length thus follows from
    // the type, not from the first entry offset that was read: a table read with a gap behind its
    // header is written without it.
    return IsExtendedVarTabType(static_cast<uint16_t>(header.identifier & 0xFFFF)) ? kExtendedHeaderSize
                                                                                   : kHeaderSize;
}

template <class T>
constexpr uint8_t ValueTypeOf() {
    if constexpr (std::is_same_v<T, int32_t>) return kDataTypeInt;
    if constexpr (std::is_same_v<T, double>) return kDataTypeDouble;
    // The code for strings, the same one DefinedEntries expects of a string definition.
    return 11;
}

template <class T>
uint64_t ValueBytes(const std::vector<T>& values) {
    return uint64_t{values.size()} * sizeof(T);
}

uint64_t ValueBytes(const std::vector<std::string>& texts) {
    uint64_t bytes = 0;
    // One byte more per text for its NUL: "ab" and "" take 3 + 1 = 4 bytes.
    for (const std::string& text : texts) bytes += uint64_t{text.size()} + 1;
    return bytes;
}

template <class T>
void WriteValues(CByteSink& sink, const std::vector<T>& values) {
    if (!values.empty()) sink.Write(values.data(), CheckedSize32(ValueBytes(values)));
}

// A text must not contain a NUL of its own: reading splits at every NUL, and the count would no
// longer match.
void WriteValues(CByteSink& sink, const std::vector<std::string>& texts) {
    // Each text with its NUL; an empty text is the NUL alone.
    for (const std::string& text : texts) sink.Write(text.c_str(), CheckedSize32(uint64_t{text.size()} + 1));
}

// The common header: size, identifier, header length, entry count, the two bytes at 14 and, for
// the keyed types, the key (byte 18 the MS/MS level, byte 19 the scan mode).
void WriteHeader(CByteSink& sink, const VarTabHeader& header, uint64_t size, std::size_t count,
                 uint16_t bytes14) {
    // Also written as the first entry offset, so the entries follow the header directly.
    const uint32_t headerSize = HeaderSizeOf(header);
    CHeadBytes<kExtendedHeaderSize> head;
    head.Put(CheckedSize32(size))
        .Put(header.identifier)
        .Put(headerSize)
        .Put(CheckedSize16(count))
        .Put(bytes14);
    if (headerSize == kExtendedHeaderSize) {
        head.Put(static_cast<uint8_t>(header.key.polarity))
            .Put(static_cast<uint8_t>(header.key.acquisitionMode))
            .Put(static_cast<uint8_t>(header.key.msmsLevel))
            .Put(static_cast<uint8_t>(header.key.scanMode));
    }
    head.WriteTo(sink);
}

}  // namespace

// Besides adding up the size, this is the range check for the whole table. WriteVarTab relies on
// it and then narrows counts and lengths with plain casts.
template <class T>
uint64_t VarTabRecordSize(const TypedVarTab<T>& table) {
    // Called for its refusal of a count beyond 16 bits; the result is not needed.
    CheckedSize16(table.entries.size());
    uint64_t size = HeaderSizeOf(table.header);
    for (const auto& entry : table.entries) {
        CheckedSize16(entry.values.size());
        // The entry's length field is the tighter limit: 8190 doubles give 8 + 65520 = 65528 and
        // fit, 8191 give 65536 and do not.
        size += CheckedSize16(kTypedEntryHeaderSize + ValueBytes(entry.values));
    }
    return size;
}

template <class T>
void WriteVarTab(CByteSink& sink, const TypedVarTab<T>& table) {
    // Computed before the first byte goes out, so a table that does not fit leaves nothing half
    // written in the sink.
    const uint64_t size = VarTabRecordSize(table);
    // The low byte is always the code of T, whatever was read; the high byte is handed on as held.
    // An int table with 0x0100 there gets 0x0105.
    const uint16_t bytes14 = static_cast<uint16_t>(ValueTypeOf<T>() | (table.header.reserved & 0xFF00));
    WriteHeader(sink, table.header, size, table.entries.size(), bytes14);
    for (const auto& entry : table.entries) {
        // Length and count come from the values, not from the entry's own fields, which may be
        // unset or, for strings whose count did not match, out of step with them.
        CHeadBytes<kTypedEntryHeaderSize>()
            .Put(static_cast<uint16_t>(kTypedEntryHeaderSize + ValueBytes(entry.values)))
            .Put(entry.id)
            .Put(static_cast<uint16_t>(entry.values.size()))
            .Put(entry.kind)
            .Put(entry.reserved)
            .WriteTo(sink);
        WriteValues(sink, entry.values);
    }
}

template uint64_t VarTabRecordSize<int32_t>(const TypedIntTab&);
template uint64_t VarTabRecordSize<double>(const TypedDoubleTab&);
template uint64_t VarTabRecordSize<std::string>(const TypedStringTab&);
template void WriteVarTab<int32_t>(CByteSink&, const TypedIntTab&);
template void WriteVarTab<double>(CByteSink&, const TypedDoubleTab&);
template void WriteVarTab<std::string>(CByteSink&, const TypedStringTab&);

uint64_t VarTabRecordSize(const LegacyValueTab& table) {
    CheckedSize16(table.entries.size());
    return HeaderSizeOf(table.header) + uint64_t{table.entries.size()} * kLegacyValueEntrySize;
}

void WriteVarTab(CByteSink& sink, const LegacyValueTab& table) {
    WriteHeader(sink, table.header, VarTabRecordSize(table), table.entries.size(), table.header.reserved);
    // The entries are held in their stored form: 10 bytes each, without padding.
    static_assert(sizeof(LegacyValueEntry) == kLegacyValueEntrySize);
    static_assert(std::is_trivially_copyable_v<LegacyValueEntry>);
    // All entries go out in one write. The cast loses nothing: the size check above limits the
    // count to 65535, so the product is at most 655350.
    if (!table.entries.empty())
        sink.Write(table.entries.data(), static_cast<uint32_t>(table.entries.size() * kLegacyValueEntrySize));
}

namespace {

// A text's size field: its length with the NUL, 0 for an empty text.
uint64_t StoredTextSize(const std::string& text) { return text.empty() ? 0 : uint64_t{text.size()} + 1; }

}  // namespace

uint64_t VarTabRecordSize(const LegacyStringTab& table) {
    CheckedSize16(table.entries.size());
    uint64_t size = HeaderSizeOf(table.header);
    // "abc" takes 8 + 4 = 12 bytes, an empty text only the 8 of its entry header.
    for (const auto& entry : table.entries)
        size += CheckedSize16(kLegacyStringEntryHeaderSize + StoredTextSize(entry.text));
    return size;
}

void WriteVarTab(CByteSink& sink, const LegacyStringTab& table) {
    WriteHeader(sink, table.header, VarTabRecordSize(table), table.entries.size(), table.header.reserved);
    for (const auto& entry : table.entries) {
        const auto textSize = static_cast<uint16_t>(StoredTextSize(entry.text));
        CHeadBytes<kLegacyStringEntryHeaderSize>()
            .Put(static_cast<uint16_t>(kLegacyStringEntryHeaderSize + textSize))
            .Put(entry.id)
            .Put(textSize)
            .Put(entry.reserved)
            .WriteTo(sink);
        // An empty text stores no byte at all, unlike in the typed tables, where it is a lone NUL.
        if (textSize != 0) sink.Write(entry.text.c_str(), textSize);
    }
}

// Stable, so entries with equal keys keep their order and FindExactKey returns the one that came
// first.
void SortKeyIndex(KeyIndex& index) {
    std::stable_sort(index.begin(), index.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Looks for a key that overlaps the query rather than equals it. Several may do so; the first in
// index order wins, so the order of the index decides the answer.
std::optional<std::size_t> FindByKey(const KeyIndex& index, const SpectrumTypeKey& query) {
    for (const auto& [key, position] : index)
        if (key.Intersect(query).IsValid()) return position;
    return std::nullopt;
}

std::optional<std::size_t> FindExactKey(const KeyIndex& index, const SpectrumTypeKey& key) {
    for (const auto& [entryKey, position] : index)
        if (entryKey == key) return position;
    return std::nullopt;
}

bool TypedIntTabFits(const RecordView& view) { return TypedNumbersFit<int32_t>(view, false); }
bool TypedDoubleTabFits(const RecordView& view) { return TypedNumbersFit<double>(view, false); }
bool TypedStringTabFits(const RecordView& view) { return TypedStringsFit(view, false); }
bool TypedIntTabFitsPadded(const RecordView& view) { return TypedNumbersFit<int32_t>(view, true); }
bool TypedDoubleTabFitsPadded(const RecordView& view) { return TypedNumbersFit<double>(view, true); }
bool TypedStringTabFitsPadded(const RecordView& view) { return TypedStringsFit(view, true); }

// Fixed-size entries make a walk unnecessary: the bytes behind the first entry offset must be
// exactly count times 10. A record of 46 bytes with offset 16 and count 3 fits. A gap between
// header and entries is allowed.
bool LegacyValueTabFits(const RecordView& view) {
    if (view.size() < kHeaderSize) return false;
    const uint32_t first = view.Load<uint32_t>(8);
    // The offset is compared with the size first, so the subtraction cannot wrap.
    return first >= kHeaderSize && first <= view.size() &&
           view.size() - first == uint64_t{view.Load<uint16_t>(12)} * kLegacyValueEntrySize;
}

// Tells how many entries, read as a table of `type`, have an id the definitions know with a
// suitable type. It never fails on damaged bytes: the walk stops at the first entry that cannot be
// followed and returns the matches so far. Keyed types give 0.
uint32_t DefinedEntries(const RecordView& view, uint16_t type, const DefinitionTypes& types) {
    uint8_t wanted = 0;
    switch (type) {
        case RT_TYPED_VAR_TAB_INT:
            wanted = 5;
            break;
        case RT_TYPED_VAR_TAB_DOUBLE:
            wanted = 10;
            break;
        case RT_TYPED_VAR_TAB_STRING:
        case RT_VAR_TAB_STRINGS:
            wanted = 11;
            break;
        // `wanted` stays 0, which stands for either int or double, since a legacy value table
        // mixes both.
        case RT_VAR_TAB_VALUES:
            break;
        default:
            return 0;
    }
    if (view.size() < kHeaderSize) return 0;
    const auto defined = [&types, wanted](uint16_t id) {
        // Type 0 sorts ahead of the other codes, so this lands on the first definition of the id;
        // the loop then tries each definition sharing it.
        const auto found = std::lower_bound(types.begin(), types.end(), std::make_pair(id, uint8_t{0}));
        for (auto it = found; it != types.end() && it->first == id; ++it)
            if (wanted != 0 ? it->second == wanted : it->second == 5 || it->second == 10) return true;
        return false;
    };
    const uint64_t first = view.Load<uint32_t>(8);
    const uint32_t count = view.Load<uint16_t>(12);
    uint32_t matches = 0;
    uint64_t start = first;
    for (uint32_t i = 0; i < count && start >= kHeaderSize; ++i) {
        // Legacy value entries are 10 bytes, their id first; the others carry their length first.
        const uint64_t head = type == RT_VAR_TAB_VALUES ? kLegacyValueEntrySize : kTypedEntryHeaderSize;
        // The first comparison keeps the subtraction in the second from wrapping.
        if (start > view.size() || view.size() - start < head) break;
        const uint64_t length =
            type == RT_VAR_TAB_VALUES ? kLegacyValueEntrySize : view.Load<uint16_t>(start);
        // A length below the entry's own head would stall the walk or step into the same entry
        // again.
        if (length < head) break;
        // An entry whose head is readable counts even if its length leads past the end; the next
        // round then stops.
        if (defined(view.Load<uint16_t>(start + (type == RT_VAR_TAB_VALUES ? 0 : 2)))) ++matches;
        start += length;
    }
    return matches;
}

bool LegacyStringTabFits(const RecordView& view) { return LegacyStringsFit(view, false); }
bool LegacyStringTabFitsPadded(const RecordView& view) { return LegacyStringsFit(view, true); }

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
