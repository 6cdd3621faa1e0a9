/*
 * Reads, queries, edits and writes one segment condition record: a 20-byte header and a region of
 * parameter tables. Five table kinds (legacy values, legacy strings, typed ints, doubles and
 * strings) are held once without a key and once as a list of tables found through a key index.
 * Load fills these members, the GetParameterValues overloads read them, the AddParameterValues
 * overloads extend them, and Write puts them out again by way of ForEachTable. Single values are
 * added to the legacy tables and vector values to the typed ones. Load and Write hold the same
 * mutex.
 */
#include "backends/kvf/container/kvf_segment_condition.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_visitor.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// Five 32-bit fields at bytes 0, 4, 8, 12 and 16: size, identifier, region offset, analysis value
// and segment number. Load reads them by offset and Write puts them in this order, so a change to
// the layout has to be made in both.
constexpr uint32_t kHeaderSize = 20;

// Every record of `type` in the region, in file order, with its key index.
template <class Table>
KeyedVarTabs<Table> ReadAll(MetaRegionDirectory& directory, const RecordView& record, uint16_t type,
                            TableParser<Table> parse) {
    KeyedVarTabs<Table> keyed;
    for (const uint64_t at : directory.TakeAll(type))
        keyed.tables.push_back(parse(SubRecord(record, at), type));
    // The index is built last because its entries hold positions in `tables`. The tables
    // themselves stay in file order, which is also the order ForEachTable later writes them in.
    keyed.index = BuildKeyIndex(keyed.tables);
    return keyed;
}

// The table whose key matches `key` (the first in index order); null when none does.
template <class Table>
std::shared_ptr<Table> FindTable(const KeyedVarTabs<Table>& keyed, const SpectrumTypeKey& key) {
    const auto at = FindByKey(keyed.index, key);
    // The test asks whether there is a match, not which position it has, so a table at position 0
    // is found like the others. The returned pointer shares ownership with the list.
    return at ? keyed.tables[*at] : nullptr;
}

template <class Table>
void ResetAll(const KeyedVarTabs<Table>& keyed) {
    // Only the tables' contents are reset. The list and its index are const here, so the tables
    // and their keys stay in place.
    for (const auto& table : keyed.tables) ResetVarTab(table);
}

// The table stored for exactly `key`, created, listed and indexed when there is none; `append`
// adds the values to it, then the index is sorted again.
template <class Table, class Append>
void AppendKeyed(KeyedVarTabs<Table>& keyed, uint16_t type, const SpectrumTypeKey& key, Append&& append) {
    std::shared_ptr<Table> table;
    // Adding needs the exact key, whereas FindTable uses FindByKey. A table that merely matches
    // the key in a query is therefore not extended here; the new key gets a table of its own.
    if (const auto at = FindExactKey(keyed.index, key)) {
        table = keyed.tables[*at];
    } else {
        table = MakeVarTab<Table>(type, key);
        keyed.tables.push_back(table);
        // The entry must come after the push_back, since it records the position of the table just
        // added: with two tables already listed, the new one is entered as position 2.
        keyed.index.emplace_back(key, keyed.tables.size() - 1);
    }
    // `append` gets a local pointer to the table the list also holds, so it must fill that object
    // in place; a different table assigned to the pointer would not reach the list.
    append(table);
    // Sorting moves only the index entries; the positions in them remain valid because the tables
    // do not move.
    SortKeyIndex(keyed.index);
}

template <class Table>
void AddKeys(const KeyedVarTabs<Table>& keyed, std::vector<SpectrumTypeKey>& keys) {
    // Appends without clearing or removing duplicates, so that the caller can gather the keys of
    // several lists first.
    for (const auto& entry : keyed.index) keys.push_back(entry.first);
}

}  // namespace

CSegmentConditionImpl::CSegmentConditionImpl(std::shared_ptr<const DefinitionTypes> definitionTypes)
    : m_definitionTypes(std::move(definitionTypes)), m_identifier(MakeKvfIdentifier(RT_SEGMENT_CONDITION)) {}

void CSegmentConditionImpl::Load(const std::vector<uint8_t>& record, uint64_t base) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The region ends where the record's declared size does; fewer bytes are a short read.
    const RecordView view = DeclaredRecord(ViewOf(record, "segment condition", base), RT_SEGMENT_CONDITION,
                                           kHeaderSize, sizeof(KvfRecordHead));
    const uint32_t regionOffset = view.Load<uint32_t>(8);

    // Everything is parsed first and taken over only when the whole record has been read.
    MetaRegionDirectory directory;
    std::shared_ptr<LegacyValueTab> legacyValues;
    std::shared_ptr<LegacyStringTab> legacyStrings;
    std::shared_ptr<TypedIntTab> ints;
    std::shared_ptr<TypedDoubleTab> doubles;
    std::shared_ptr<TypedStringTab> strings;
    KeyedVarTabs<LegacyValueTab> keyedLegacyValues;
    KeyedVarTabs<LegacyStringTab> keyedLegacyStrings;
    KeyedVarTabs<TypedIntTab> keyedInts;
    KeyedVarTabs<TypedDoubleTab> keyedDoubles;
    KeyedVarTabs<TypedStringTab> keyedStrings;
    // An offset of 0 means there is no region: the tables below stay null or empty, and taking
    // them over drops those of an earlier load. Otherwise the region runs from the offset to the
    // end of the record.
    if (regionOffset != 0) {
        WalkRegionBytes(view, regionOffset, view.size(), directory);
        legacyValues = ReadFirst<LegacyValueTab>(directory, view, RT_VAR_TAB_VALUES, ParseLegacyValueTab);
        legacyStrings = ReadFirst<LegacyStringTab>(directory, view, RT_VAR_TAB_STRINGS, ParseLegacyStringTab);
        ints = ReadFirst<TypedIntTab>(directory, view, RT_TYPED_VAR_TAB_INT, ParseTypedIntTab);
        doubles = ReadFirst<TypedDoubleTab>(directory, view, RT_TYPED_VAR_TAB_DOUBLE, ParseTypedDoubleTab);
        strings = ReadFirst<TypedStringTab>(directory, view, RT_TYPED_VAR_TAB_STRING, ParseTypedStringTab);
        keyedLegacyValues =
            ReadAll<LegacyValueTab>(directory, view, RT_SEGMENT_VAR_TAB_VALUES, ParseLegacyValueTab);
        keyedLegacyStrings =
            ReadAll<LegacyStringTab>(directory, view, RT_SEGMENT_VAR_TAB_STRINGS, ParseLegacyStringTab);
        keyedInts = ReadAll<TypedIntTab>(directory, view, RT_TYPED_VAR_TAB_EXT_INT, ParseTypedIntTab);
        keyedDoubles =
            ReadAll<TypedDoubleTab>(directory, view, RT_TYPED_VAR_TAB_EXT_DOUBLE, ParseTypedDoubleTab);
        keyedStrings =
            ReadAll<TypedStringTab>(directory, view, RT_TYPED_VAR_TAB_EXT_STRING, ParseTypedStringTab);
    }
    m_size = static_cast<uint32_t>(view.size());
    m_identifier = view.Load<uint32_t>(4);
    m_regionOffset = regionOffset;
    m_analysisValue = view.Load<uint32_t>(12);
    // Byte 16 is the last header field; from here on all ten table members are replaced, also by
    // null or empty ones, so no table of an earlier record survives. The definition types given to
    // the constructor are kept.
    m_segmentNumber = view.Load<uint32_t>(16);
    m_directory = std::move(directory);
    m_legacyValues = std::move(legacyValues);
    m_legacyStrings = std::move(legacyStrings);
    m_ints = std::move(ints);
    m_doubles = std::move(doubles);
    m_strings = std::move(strings);
    m_keyedLegacyValues = std::move(keyedLegacyValues);
    m_keyedLegacyStrings = std::move(keyedLegacyStrings);
    m_keyedInts = std::move(keyedInts);
    m_keyedDoubles = std::move(keyedDoubles);
    m_keyedStrings = std::move(keyedStrings);
}

void CSegmentConditionImpl::Load(CFileAccessLOWSTDIO& file) {
    // The mutex has to be recursive, because the Load called below locks it again on the same
    // thread. Holding it here also covers the reading of the file.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Taken before the record is read, because it is the file offset of the record's first byte,
    // which the other Load needs as its base.
    const uint64_t start = file.Tell();
    Load(ReadWholeRecord(file, RT_SEGMENT_CONDITION), start);
}

// Keyed queries: a key that matches no table clears the list.

void CSegmentConditionImpl::GetParameterValues(const SpectrumTypeKey& key, StringVectorValues& values) const {
    // Vector values are looked up in the typed tables only; the legacy tables are not asked.
    if (const auto table = FindTable(m_keyedStrings, key)) return GetVectorValues(table, values);
    values.clear();
}

void CSegmentConditionImpl::GetParameterValues(const SpectrumTypeKey& key, DoubleVectorValues& values) const {
    if (const auto table = FindTable(m_keyedDoubles, key)) return GetVectorValues(table, values);
    values.clear();
}

void CSegmentConditionImpl::GetParameterValues(const SpectrumTypeKey& key, IntVectorValues& values) const {
    if (const auto table = FindTable(m_keyedInts, key)) return GetVectorValues(table, values);
    values.clear();
}

void CSegmentConditionImpl::GetParameterValues(const SpectrumTypeKey& key, StringValues& values) const {
    // A legacy table that matches the key wins and the typed tables are then not consulted, so the
    // two are not merged. Only when no legacy table matches does the query go on to the typed
    // strings.
    if (!m_keyedLegacyStrings.tables.empty()) {
        if (const auto table = FindTable(m_keyedLegacyStrings, key)) return GetLegacyStrings(table, values);
    }
    if (const auto table = FindTable(m_keyedStrings, key)) return GetSingleValues(table, values);
    values.clear();
}

void CSegmentConditionImpl::GetParameterValues(const SpectrumTypeKey& key, DoubleValues& values) const {
    if (!m_keyedLegacyValues.tables.empty()) {
        if (const auto table = FindTable(m_keyedLegacyValues, key))
            return GetLegacyValues(table, m_definitionTypes, values);
    }
    if (const auto table = FindTable(m_keyedDoubles, key)) return GetSingleValues(table, values);
    values.clear();
}

void CSegmentConditionImpl::GetParameterValues(const SpectrumTypeKey& key, IntValues& values) const {
    // Ints and doubles share the keyed legacy value tables; the type of `values` selects the
    // GetLegacyValues overload. The typed fallback differs: ints here, doubles in the overload
    // above.
    if (!m_keyedLegacyValues.tables.empty()) {
        if (const auto table = FindTable(m_keyedLegacyValues, key))
            return GetLegacyValues(table, m_definitionTypes, values);
    }
    if (const auto table = FindTable(m_keyedInts, key)) return GetSingleValues(table, values);
    values.clear();
}

void CSegmentConditionImpl::GetParameterValues(StringVectorValues& values) const { Tables().Get(values); }
void CSegmentConditionImpl::GetParameterValues(DoubleVectorValues& values) const { Tables().Get(values); }
void CSegmentConditionImpl::GetParameterValues(IntVectorValues& values) const { Tables().Get(values); }
void CSegmentConditionImpl::GetParameterValues(StringValues& values) const { Tables().Get(values); }
void CSegmentConditionImpl::GetParameterValues(DoubleValues& values) const { Tables().Get(values); }
void CSegmentConditionImpl::GetParameterValues(IntValues& values) const { Tables().Get(values); }

ConditionTables CSegmentConditionImpl::Tables() const {
    // The members are listed by position, so their order must follow that of ConditionTables. The
    // queries without a key all go through this, which leaves the choice between legacy and typed
    // tables to its Get.
    return {m_definitionTypes, m_legacyValues, m_legacyStrings, m_ints, m_doubles, m_strings};
}

void CSegmentConditionImpl::GetSpectrumTypeKeys(std::vector<SpectrumTypeKey>& keys) const {
    keys.clear();
    AddKeys(m_keyedLegacyValues, keys);
    AddKeys(m_keyedLegacyStrings, keys);
    AddKeys(m_keyedInts, keys);
    AddKeys(m_keyedDoubles, keys);
    AddKeys(m_keyedStrings, keys);
    // Sorting comes first because std::unique drops only adjacent duplicates. A key held by both a
    // legacy and a typed list, gathered as A, B, A, becomes A, A, B and then A, B.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

void CSegmentConditionImpl::Clear() {
    m_size = 0;
    m_identifier = MakeKvfIdentifier(RT_SEGMENT_CONDITION);
    m_regionOffset = 0;
    m_analysisValue = 0;
    m_segmentNumber = 0;
    m_directory = MetaRegionDirectory();
    ResetVarTab(m_legacyValues);
    ResetVarTab(m_legacyStrings);
    ResetVarTab(m_ints);
    ResetVarTab(m_doubles);
    ResetVarTab(m_strings);
    // The keyed tables are emptied but remain listed, so GetSpectrumTypeKeys still reports their
    // keys after Clear, and ForEachTable still visits them.
    ResetAll(m_keyedLegacyValues);
    ResetAll(m_keyedLegacyStrings);
    ResetAll(m_keyedInts);
    ResetAll(m_keyedDoubles);
    ResetAll(m_keyedStrings);
}

void CSegmentConditionImpl::AddParameterValues(const StringVectorValues& values) {
    AppendVectorValues(m_strings, RT_TYPED_VAR_TAB_STRING, values);
}
void CSegmentConditionImpl::AddParameterValues(const DoubleVectorValues& values) {
    AppendVectorValues(m_doubles, RT_TYPED_VAR_TAB_DOUBLE, values);
}
void CSegmentConditionImpl::AddParameterValues(const IntVectorValues& values) {
    AppendVectorValues(m_ints, RT_TYPED_VAR_TAB_INT, values);
}
void CSegmentConditionImpl::AddParameterValues(const StringValues& values) {
    AppendLegacyStrings(m_legacyStrings, RT_VAR_TAB_STRINGS, values);
}
void CSegmentConditionImpl::AddParameterValues(const DoubleValues& values) {
    // Doubles and ints go into the same legacy table, so adding both kinds leads to one record of
    // this type.
    AppendLegacyValues(m_legacyValues, RT_VAR_TAB_VALUES, values);
}
void CSegmentConditionImpl::AddParameterValues(const IntValues& values) {
    AppendLegacyValues(m_legacyValues, RT_VAR_TAB_VALUES, values);
}

void CSegmentConditionImpl::AddParameterValues(const SpectrumTypeKey& key, const StringVectorValues& values) {
    // The record type is given twice, for a table created by AppendKeyed and for the append
    // itself. Both must be the type Load reads into this list, or the values would not return to
    // it after writing and loading.
    AppendKeyed(m_keyedStrings, RT_TYPED_VAR_TAB_EXT_STRING, key,
                [&](auto& table) { AppendVectorValues(table, RT_TYPED_VAR_TAB_EXT_STRING, values, key); });
}
void CSegmentConditionImpl::AddParameterValues(const SpectrumTypeKey& key, const DoubleVectorValues& values) {
    AppendKeyed(m_keyedDoubles, RT_TYPED_VAR_TAB_EXT_DOUBLE, key,
                [&](auto& table) { AppendVectorValues(table, RT_TYPED_VAR_TAB_EXT_DOUBLE, values, key); });
}
void CSegmentConditionImpl::AddParameterValues(const SpectrumTypeKey& key, const IntVectorValues& values) {
    AppendKeyed(m_keyedInts, RT_TYPED_VAR_TAB_EXT_INT, key,
                [&](auto& table) { AppendVectorValues(table, RT_TYPED_VAR_TAB_EXT_INT, values, key); });
}
void CSegmentConditionImpl::AddParameterValues(const SpectrumTypeKey& key, const StringValues& values) {
    AppendKeyed(m_keyedLegacyStrings, RT_SEGMENT_VAR_TAB_STRINGS, key,
                [&](auto& table) { AppendLegacyStrings(table, RT_SEGMENT_VAR_TAB_STRINGS, values, key); });
}
void CSegmentConditionImpl::AddParameterValues(const SpectrumTypeKey& key, const DoubleValues& values) {
    AppendKeyed(m_keyedLegacyValues, RT_SEGMENT_VAR_TAB_VALUES, key,
                [&](auto& table) { AppendLegacyValues(table, RT_SEGMENT_VAR_TAB_VALUES, values, key); });
}
void CSegmentConditionImpl::AddParameterValues(const SpectrumTypeKey& key, const IntValues& values) {
    // A key that already has legacy doubles gets its ints in the same table, since AppendKeyed
    // finds the exact key in the shared index.
    AppendKeyed(m_keyedLegacyValues, RT_SEGMENT_VAR_TAB_VALUES, key,
                [&](auto& table) { AppendLegacyValues(table, RT_SEGMENT_VAR_TAB_VALUES, values, key); });
}

// Calls `use` with every table present, in the order they are written.
template <class Use>
void CSegmentConditionImpl::ForEachTable(Use&& use) const {
    const auto one = [&use](const auto& table) {
        // A table without a key may be null when the record had none of its type and nothing was
        // added; it is then skipped in both the size and the output.
        if (table) use(*table);
    };
    const auto all = [&one](const auto& keyed) {
        for (const auto& table : keyed.tables) one(table);
    };
    one(m_legacyValues);
    one(m_legacyStrings);
    one(m_ints);
    one(m_doubles);
    one(m_strings);
    all(m_keyedLegacyValues);
    all(m_keyedLegacyStrings);
    all(m_keyedInts);
    all(m_keyedDoubles);
    all(m_keyedStrings);
}

uint64_t CSegmentConditionImpl::GetRecordSize() const {
    uint64_t size = kHeaderSize;
    // Summed over the same walk that Write uses, so a table kind added to ForEachTable enters the
    // size and the output together.
    ForEachTable([&size](const auto& table) { size += VarTabRecordSize(table); });
    return size;
}

void CSegmentConditionImpl::Write(CByteSink& sink) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The size is needed before the first byte goes out, because it is the first header field. It
    // is summed in 64 bits and narrowed through CheckedSize32.
    const uint32_t size = CheckedSize32(GetRecordSize());
    CHeadBytes<kHeaderSize>()
        .Put(size)
        .Put(m_identifier)
        .Put(size > kHeaderSize ? kHeaderSize : m_regionOffset)
        .Put(m_analysisValue)
        .Put(m_segmentNumber)
        .WriteTo(sink);
    ForEachTable([&sink](const auto& table) { WriteVarTab(sink, table); });
}

void CSegmentConditionImpl::Accept(CVisitor& visitor) { visitor.VisitSegmentCondition(*this); }

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
