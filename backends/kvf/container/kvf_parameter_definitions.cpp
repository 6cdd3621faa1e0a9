/*
 * Turns a stored parameter-definition record into a VarTabDescBlock and back, and converts that
 * block to and from the data-access definitions. Parsing throws where the layout no longer tells
 * where an entry lies, but drops single entries, with a note in the damage list if one is given,
 * when a name is lost or an id is repeated. Writing works out lengths, text offsets and the count
 * anew from the entries, so code that changes a block needs to change only its entries.
 * CParameterDefinitionTable holds one block plus a sorted id and type list derived from it, and
 * discards that list whenever the block is replaced or extended.
 */
#include "backends/kvf/container/kvf_parameter_definitions.h"

#include <algorithm>
#include <cstring>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_record_texts.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/parameter_definition_entry_impl.h"
#include "omra/src/omrageneric/parameter_definition_record.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// Four bytes of size, four of identifier, two for the first entry's offset and two for the entry
// count.
constexpr uint32_t kBlockHeaderSize = 12;
// Two bytes of length, two of id, four single-byte fields and six 16-bit text offsets: 2 + 2 + 4 +
// 12 = 20.
constexpr uint32_t kEntryHeaderSize = 20;

}  // namespace

namespace {

// An empty text takes no bytes, not even a terminator, because its offset of 0 already says that
// it is absent. Any other text counts its terminating zero, so "Area" takes 5.
uint64_t TextBytes(const std::string& text) { return text.empty() ? 0 : uint64_t{text.size()} + 1; }

// Summed in 64 bits so that long texts cannot wrap before the 16-bit check sees the total. With
// only the name "Area" and the unit "s" the length is 20 + 5 + 2 = 27.
uint16_t EntryLength(const VarTabDescEntry& entry) {
    uint64_t length = kEntryHeaderSize;
    for (const std::string& text : entry.texts) length += TextBytes(text);
    return CheckedSize16(length);
}

// Null pointers in the list are not stored, so the count written must leave them out just as the
// size and the writing loop do.
std::size_t PresentEntries(const VarTabDescBlock& block) {
    return static_cast<std::size_t>(std::count_if(block.entries.begin(), block.entries.end(),
                                                  [](const auto& entry) { return entry != nullptr; }));
}

}  // namespace

uint64_t VarTabDescBlockRecordSize(const VarTabDescBlock& block) {
    // Called only for its check: the result is dropped, but a count beyond 16 bits throws here,
    // which is what lets the writer narrow the same count with a plain cast.
    CheckedSize16(PresentEntries(block));
    uint64_t size = kBlockHeaderSize;
    for (const auto& entry : block.entries)
        if (entry) size += EntryLength(*entry);
    return size;
}

// The size is computed while the header is still being put together, so an entry or count that
// does not fit throws before the first byte reaches the sink. The block's own size,
// firstEntryOffset and entryCount are ignored: after a parse they describe the record that was
// read, not the present entries.
void WriteVarTabDescBlock(CByteSink& sink, const VarTabDescBlock& block) {
    CHeadBytes<kBlockHeaderSize>()
        .Put(CheckedSize32(VarTabDescBlockRecordSize(block)))
        .Put(block.identifier)
        .Put(static_cast<uint16_t>(kBlockHeaderSize))
        .Put(static_cast<uint16_t>(PresentEntries(block)))
        .WriteTo(sink);
    for (const auto& entry : block.entries) {
        if (!entry) continue;
        CHeadBytes<kEntryHeaderSize> head;
        head.Put(EntryLength(*entry)).Put(entry->id).Put(entry->dataType).Put(entry->usage).Put(entry->kind);
        head.Put(entry->reserved);
        // Every offset lies inside the entry, whose length fits 16 bits.
        uint16_t next = kEntryHeaderSize;
        // Offsets count from the start of the entry. With the name "Area", no group and the
        // display name "A" they come out as 20, 0 and 25, and the texts must then be written in
        // this same order without gaps.
        for (const std::string& text : entry->texts) {
            head.Put(text.empty() ? uint16_t{0} : next);
            next = static_cast<uint16_t>(next + TextBytes(text));
        }
        head.WriteTo(sink);
        // TextBytes includes the terminator, which c_str() supplies behind the characters.
        for (const std::string& text : entry->texts)
            if (!text.empty()) sink.Write(text.c_str(), static_cast<uint32_t>(TextBytes(text)));
    }
}

// Passes no damage list, so entries left out by the parser go unreported on this path.
std::shared_ptr<VarTabDescBlock> ParseVarTabDescBlock(const std::vector<uint8_t>& record, uint64_t base) {
    return ParseVarTabDescBlock(ViewOf(record, "parameter definitions", base));
}

namespace {

// Indexed by VarTabDescEntry::Text, so the order must follow that enum; the names appear in damage
// messages.
constexpr const char* kEntryTextNames[VarTabDescEntry::TextCount] = {
    "name", "group", "display name", "enumeration text", "format", "unit"};

// Offset 0 stands for an absent text and passes. For an entry of length 27, offsets 20 to 27 pass,
// while 19 points into the header and 28 past the end.
bool EntryTextOffsetFits(uint32_t offset, uint32_t length) {
    return offset == 0 || (offset >= kEntryHeaderSize && offset <= length);
}

}  // namespace

// Answers with false where the parser would throw on a record too short for its header. The size
// test has to come first, because the loads at 8 and 10 need those 12 bytes.
bool VarTabDescBlockFits(const RecordView& view) {
    if (view.size() < kBlockHeaderSize) return false;
    return EntriesFillRecord(view, kBlockHeaderSize, view.Load<uint16_t>(8), view.Load<uint16_t>(10),
                             kEntryHeaderSize, [&view](uint64_t start, uint16_t length) {
                                 // The six offsets follow the eight bytes of fixed fields, so the
                                 // name's is at start + 8 and the unit's at start + 18.
                                 for (std::size_t t = 0; t < VarTabDescEntry::TextCount; ++t)
                                     if (!EntryTextOffsetFits(view.Load<uint16_t>(start + 8 + 2 * t), length))
                                         return false;
                                 return true;
                             });
}

namespace {

// Two definitions of one id contradict each other: either may be the one whose id is damaged,
// so neither says what that id's values are, and no name leads to them. Both are left out.
void LeaveOutRepeatedIds(VarTabDescBlock& block, KvfRecordDamageList* damage) {
    auto& entries = block.entries;
    if (entries.size() < 2) return;
    // Sorting pairs of id and position brings equal ids together while keeping their positions
    // ascending. Ids 7, 3, 7 become (3,1), (7,0), (7,2), so the group for 7 marks positions 0 and
    // 2 and only the entry with id 3 remains.
    std::vector<std::pair<uint16_t, std::size_t>> ids;
    ids.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) ids.emplace_back(entries[i]->id, i);
    std::sort(ids.begin(), ids.end());
    // The usual table has no repeated id and returns here unchanged.
    if (std::adjacent_find(ids.begin(), ids.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }) == ids.end())
        return;
    std::vector<bool> repeated(entries.size(), false);
    for (std::size_t k = 0; k < ids.size();) {
        // Moves to one past the last pair with the same id, so [k, to) is the whole group and to -
        // k its size.
        std::size_t to = k + 1;
        while (to < ids.size() && ids[to].first == ids[k].first) ++to;
        // Entries with the invalid id are not treated as contradicting each other. They stay in
        // the block, and ConvertDefinitions refuses them by their id.
        if (to - k > 1 && ids[k].first != kInvalidDefinitionId) {
            std::string which;
            for (std::size_t n = k; n < to; ++n) {
                const VarTabDescEntry& entry = *entries[ids[n].second];
                repeated[ids[n].second] = true;
                // Joins the entries as a sentence would: three of them read "a, b and c".
                which += std::string(n == k        ? ""
                                     : n + 1 == to ? " and "
                                                   : ", ") +
                         "entry " + qorv::sys::formatInteger(entry.number) + " (" +
                         entry.texts[VarTabDescEntry::Name] + ") at " + qorv::sys::formatHex(entry.offset);
            }
            if (damage != nullptr) {
                const std::string id = qorv::sys::formatInteger(ids[k].first);
                damage->push_back({"parameter-definition table", block.offset,
                                   which + " each define parameter " + id +
                                       "; which one its values belong to is not borne out: neither "
                                       "definition is taken, and no value of parameter " +
                                       id + " is written"});
            }
        }
        k = to;
    }
    // Closes the gaps in place and keeps the stored order. Because kept never passes i, no entry
    // is overwritten before it has been looked at.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!repeated[i]) entries[kept++] = std::move(entries[i]);
    entries.resize(kept);
}

}  // namespace

// Walks the entries by their own length fields. Damage to a length or to the header throws, since
// nothing after it could be located; damage inside an entry costs at most that entry.
std::shared_ptr<VarTabDescBlock> ParseVarTabDescBlock(const RecordView& view, KvfRecordDamageList* damage) {
    view.Require(0, kBlockHeaderSize);
    auto block = std::make_shared<VarTabDescBlock>();
    const auto head = view.Load<KvfRecordHead>(0);
    CheckResourceType(head, RT_PARAMETER_DEFINITIONS, sizeof(head));
    block->size = head.size;
    block->identifier = view.Load<uint32_t>(4);
    block->firstEntryOffset = view.Load<uint16_t>(8);
    // Keeps the count as stored. Once entries have been left out, entries.size() is smaller, so
    // loops over the block must go by the vector.
    block->entryCount = view.Load<uint16_t>(10);
    block->offset = view.Base();
    // Every entry holds at least its header: a count the record cannot hold is refused first.
    view.Require(block->firstEntryOffset, uint64_t{block->entryCount} * kEntryHeaderSize);
    block->entries.reserve(block->entryCount);
    uint64_t start = block->firstEntryOffset;
    for (uint16_t i = 0; i < block->entryCount; ++i) {
        auto entry = std::make_shared<VarTabDescEntry>();
        entry->length = view.Load<uint16_t>(start);
        // A length of 0 would otherwise leave the walk standing on the same entry, and any length
        // below 20 would cut into the fixed fields.
        if (entry->length < kEntryHeaderSize) view.Fail(start, kEntryHeaderSize);
        // Narrowed to the one entry, so the field positions and text offsets below count from the
        // entry's start.
        const RecordView fields = view.Sub(start, entry->length);
        entry->number = i + 1u;
        entry->offset = fields.Base();
        entry->id = fields.Load<uint16_t>(2);
        entry->dataType = fields.Load<uint8_t>(4);
        entry->usage = fields.Load<uint8_t>(5);
        entry->kind = fields.Load<uint8_t>(6);
        entry->reserved = fields.Load<uint8_t>(7);
        for (std::size_t t = 0; t < VarTabDescEntry::TextCount; ++t)
            entry->textOffsets[t] = fields.Load<uint16_t>(8 + 2 * t);
        // An offset inside the header or past the entry names no text; the text before it, whose
        // end it no longer gives, ends at its terminating zero byte.
        const std::string where = "entry " + qorv::sys::formatInteger(i + 1u) + " (parameter " +
                                  qorv::sys::formatInteger(entry->id) + ") at " +
                                  qorv::sys::formatHex(fields.Base()) + ": ";
        const std::string leftOut = "the entry is left out: parameter " +
                                    qorv::sys::formatInteger(entry->id) +
                                    " is not defined, and its values are not written";
        // Without a damage list the findings are dropped, but the entry is treated the same way.
        // The place reported is the table's; the entry's own place is part of the text.
        const auto tell = [&](const std::string& text) {
            if (damage != nullptr)
                damage->push_back({"parameter-definition table", view.Base(), where + text});
        };
        // Set from two sources: a name offset outside the entry, tested here, and a name that
        // ReadZeroEndedTexts reports as lost.
        bool nameLost = false;
        for (std::size_t t = 0; t < VarTabDescEntry::TextCount; ++t) {
            const uint16_t offset = entry->textOffsets[t];
            if (offset == 0 || EntryTextOffsetFits(offset, entry->length)) continue;
            nameLost = nameLost || t == VarTabDescEntry::Name;
            std::string text =
                "the offset " + qorv::sys::formatHex(offset) + " of its " + kEntryTextNames[t] +
                (offset < kEntryHeaderSize ? " lies inside its 20-byte header"
                                           : " lies past its end at " + qorv::sys::formatHex(entry->length));
            if (t == VarTabDescEntry::Name) {
                text += "; " + leftOut;
            } else {
                text += std::string("; its ") + kEntryTextNames[t] + " is not read";
                // Looks backwards for the nearest text that is present, since that is the one
                // whose end this offset would have marked. If the unit's offset is bad and there
                // is no format, the enumeration text is named. The search stops at the first
                // present text even when its own offset is bad too, and then adds nothing.
                for (std::size_t before = t; before-- > 0;) {
                    if (entry->textOffsets[before] == 0) continue;
                    if (EntryTextOffsetFits(entry->textOffsets[before], entry->length))
                        text += std::string(", and its ") + kEntryTextNames[before] +
                                " before it ends at its first zero byte";
                    break;
                }
            }
            tell(text);
        }
        // Texts that do not follow one another as zero-ended texts are read as the entry's bytes
        // bear them out.
        KvfRecordTexts texts = ReadZeroEndedTexts(
            fields, kEntryHeaderSize,
            std::vector<uint64_t>(entry->textOffsets.begin(), entry->textOffsets.end()), kEntryTextNames);
        for (std::size_t t = 0; t < VarTabDescEntry::TextCount; ++t)
            entry->texts[t] = std::move(texts.texts[t]);
        for (std::size_t f = 0; f < texts.faults.size(); ++f) {
            // The consequence is added only to a fault of the name that really cost the name;
            // other faults leave the entry in place.
            const bool nameNotRead =
                texts.faultOf[f] == VarTabDescEntry::Name && texts.lost[VarTabDescEntry::Name];
            tell(texts.faults[f] + (nameNotRead ? "; " + leftOut : ""));
        }
        nameLost = nameLost || texts.lost[VarTabDescEntry::Name];
        // Only these types and kinds are definitions a value can be read by: any other leaves the
        // parameter undefined.
        if (entry->dataType != 5 && entry->dataType != 10 && entry->dataType != 11) {
            tell("its data type " + qorv::sys::formatInteger(entry->dataType) +
                 " is none of 5 (int32), 10 (double) and 11 (string); " + leftOut);
        } else if (entry->kind > 1) {
            tell("its kind " + qorv::sys::formatInteger(entry->kind) +
                 " is neither 0 (single value) nor 1 (vector); " + leftOut);
        }
        // Must come before the push, which moves the pointer away, and must also happen for an
        // entry that is left out, or the next one would be read from the wrong place.
        start += entry->length;
        // Only a lost name keeps an entry out at this point. One with another data type or kind
        // still enters the block and is passed over later by ConvertDefinitions.
        if (!nameLost) block->entries.push_back(std::move(entry));
    }
    // Runs after the entries without a name are gone, so these do not count as repeats: if one of
    // two entries with id 7 has lost its name, the other stays.
    LeaveOutRepeatedIds(*block, damage);
    return block;
}

// Clears the map before looking at the block, unlike GetParameterDefinitions, which leaves its map
// alone when the block is absent.
void GetParameterNameMap(const std::shared_ptr<VarTabDescBlock>& block, std::map<std::string, int>& out) {
    out.clear();
    if (!block) return;
    for (const auto& entry : block->entries) out.emplace(entry->texts[VarTabDescEntry::Name], entry->id);
}

std::shared_ptr<const DefinitionTypes> BuildSortedDefinitionTypes(
    const std::shared_ptr<VarTabDescBlock>& block) {
    if (!block) return nullptr;
    auto types = std::make_shared<DefinitionTypes>();
    types->reserve(block->entries.size());
    for (const auto& entry : block->entries) types->emplace_back(entry->id, entry->dataType);
    // Stable, so entries sharing an id keep their stored order. Such repeats can arise when
    // definitions are appended to a loaded table.
    std::stable_sort(types->begin(), types->end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return types;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// The source the definition conversion's exceptions name.
constexpr const char* kHelperSource = "kvflib/vartabdefinitionhelper";
constexpr int32_t kUnsupportedTypeLogLevel = 16;

// Takes the full int32_t so that a value is tested before it is narrowed to the stored byte; 257
// would otherwise turn into 1 and pass.
bool IsTakenUsage(int32_t usage) { return usage == 1 || usage == 2 || usage == 255; }

// T is the value type itself, a vector for kind 1, so the default set below is 0, an empty text or
// an empty vector. A usage outside the taken values is not passed on.
template <class T>
ParameterDefinitionMap::mapped_type MakeDefinition(const VarTabDescEntry& entry) {
    ParameterDefinitionRecord<T> record(entry.id, entry.texts[VarTabDescEntry::Name]);
    record.SetDisplayName(entry.texts[VarTabDescEntry::DisplayName]);
    record.SetGroup(entry.texts[VarTabDescEntry::Group]);
    record.SetUnit(entry.texts[VarTabDescEntry::Unit]);
    record.SetFormat(entry.texts[VarTabDescEntry::Format]);
    // An enumeration text that does not parse leaves the enumeration unset.
    record.SetEnumerationText(entry.texts[VarTabDescEntry::Enumeration]);
    record.SetDefaultValue(T{});
    if (IsTakenUsage(entry.usage)) record.SetUsage(entry.usage);
    return ParameterDefinitionEntryImpl<T, int32_t>::Create(record);
}

// Any kind other than 0 becomes a vector here, so the caller has to sort out kinds above 1
// beforehand.
template <class T>
ParameterDefinitionMap::mapped_type MakeByKind(const VarTabDescEntry& entry) {
    return entry.kind == 0 ? MakeDefinition<T>(entry) : MakeDefinition<std::vector<T>>(entry);
}

// The order of the tests decides the outcome: an entry of another kind is skipped silently and one
// of another type is logged and skipped, both before the id and name are checked. An entry with an
// unsupported type and an invalid id therefore does not throw.
void ConvertDefinitions(const VarTabDescBlock& block, ParameterDefinitionMap& out) {
    for (const auto& pointer : block.entries) {
        const VarTabDescEntry& entry = *pointer;
        if (entry.kind != 0 && entry.kind != 1) continue;
        if (entry.dataType != kDefinitionTypeInt && entry.dataType != kDefinitionTypeDouble &&
            entry.dataType != kDefinitionTypeString) {
            // The exception is built only to be logged, not thrown, so the remaining definitions
            // are still converted.
            LogException(COMRAContentException(OmraError::ParameterTypeNotSupported, kHelperSource, 206,
                                               "parameter type not supported"),
                         kUnsupportedTypeLogLevel);
            continue;
        }
        if (entry.id == kInvalidDefinitionId || entry.texts[VarTabDescEntry::Name].empty())
            throw COMRAContentException(OmraError::InvalidParameterDefinition, kHelperSource, 173,
                                        "invalid parameter definition entry");
        ParameterDefinitionMap::mapped_type definition;
        if (entry.dataType == kDefinitionTypeInt) {
            definition = MakeByKind<int32_t>(entry);
        } else if (entry.dataType == kDefinitionTypeDouble) {
            definition = MakeByKind<double>(entry);
        } else {
            definition = MakeByKind<std::string>(entry);
        }
        // The caller has emptied the map, so a refused insertion means the block itself holds the
        // id twice, for example after a definition for id 7 was appended to a table that already
        // had one.
        if (!out.emplace(entry.id, definition).second)
            throw COMRAContentException(OmraError::InvalidParameterDefinitionKey, kHelperSource, 168,
                                        "invalid key for parameter definition entry");
    }
}

// Data type and kind of a data-access value type; 255 for an unknown one.
std::pair<uint8_t, uint8_t> StoredTypeAndKind(ParameterValueType type) {
    // The reverse of the choice ConvertDefinitions makes: a vector of doubles is stored as type 10
    // with kind 1, and MakeByKind<double> turns that back into a vector.
    switch (type) {
        case ParameterValueTypeInt32:
            return {kDefinitionTypeInt, 0};
        case ParameterValueTypeReal64:
            return {kDefinitionTypeDouble, 0};
        case ParameterValueTypeString:
            return {kDefinitionTypeString, 0};
        case ParameterValueTypeVecInt32:
            return {kDefinitionTypeInt, 1};
        case ParameterValueTypeVecReal64:
            return {kDefinitionTypeDouble, 1};
        case ParameterValueTypeVecString:
            return {kDefinitionTypeString, 1};
        default:
            return {255, 255};
    }
}

}  // namespace

void GetParameterDefinitions(const std::shared_ptr<VarTabDescBlock>& block, ParameterDefinitionMap& out) {
    if (!block) return;
    try {
        out.clear();
        ConvertDefinitions(*block, out);
    } catch (...) {
        // Has to be called inside the handler, where the exception being translated is still the
        // current one.
        TranslateCurrentException();
    }
}

// Entries are only added; ids already in the block are not looked up, so setting a definition
// again does not replace the earlier one.
void SetParameterDefinitions(std::shared_ptr<VarTabDescBlock>& block,
                             const ParameterDefinitionMap& definitions) {
    // The new block is handed back through the reference, even when there are no definitions to
    // add. Its size, first offset and count can stay 0 because the writer derives them.
    if (!block) {
        block = std::make_shared<VarTabDescBlock>();
        block->identifier = MakeKvfIdentifier(RT_PARAMETER_DEFINITIONS);
    }
    for (const auto& [id, definition] : definitions) {
        if (!definition) continue;
        const auto [dataType, kind] = StoredTypeAndKind(definition->GetValueType());
        if (dataType == 255) continue;
        auto entry = std::make_shared<VarTabDescEntry>();
        // The id comes from the definition itself; the map's key is not used.
        entry->id = static_cast<uint16_t>(definition->GetId());
        entry->dataType = dataType;
        entry->kind = kind;
        entry->texts[VarTabDescEntry::Name] = definition->GetName();
        definition->GetGroup(entry->texts[VarTabDescEntry::Group]);
        definition->GetDisplayName(entry->texts[VarTabDescEntry::DisplayName]);
        definition->GetEnumerationText(entry->texts[VarTabDescEntry::Enumeration]);
        definition->GetFormat(entry->texts[VarTabDescEntry::Format]);
        definition->GetUnit(entry->texts[VarTabDescEntry::Unit]);
        // A usage that cannot be fetched or is not one of the taken values leaves the entry's
        // usage at 0.
        int32_t usage = 0;
        if (definition->GetUsage(usage) == ParameterAccessDone && IsTakenUsage(usage))
            entry->usage = static_cast<uint8_t>(usage);
        block->entries.push_back(std::move(entry));
    }
}

void CParameterDefinitionTable::Load(const std::vector<uint8_t>& record, uint64_t base) {
    Load(ViewOf(record, "parameter definitions", base));
}

// Parsing finishes before the member block is touched, so a record that throws leaves the previous
// table in place.
void CParameterDefinitionTable::Load(const RecordView& record) { Load(ParseVarTabDescBlock(record)); }

// The other overloads end here. Block and cached list change under one lock, so
// GetSortedDefinitionTypes cannot pair the new block with the old list.
void CParameterDefinitionTable::Load(std::shared_ptr<VarTabDescBlock> block) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_block = std::move(block);
    m_sortedTypes.reset();
    m_sortedTypesBuilt = false;
}

void CParameterDefinitionTable::Load(CFileAccessLOWSTDIO& file) {
    // Held through the nested Load calls down to the one that locks again, which is why the mutex
    // is recursive.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Taken before the read moves the file position; it becomes the base from which entry offsets
    // in the file are told.
    const uint64_t start = file.Tell();
    Load(ReadWholeRecord(file, RT_PARAMETER_DEFINITIONS), start);
}

void CParameterDefinitionTable::GetParameterNameMap(std::map<std::string, int>& out) const {
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    KVF::GetParameterNameMap(m_block, out);
}

void CParameterDefinitionTable::GetParameterDefinitions(ParameterDefinitionMap& out) const {
    KVF::GetParameterDefinitions(m_block, out);
}

// Extends the present block in place, so a holder of the pointer from GetBlock sees the new
// entries, whereas Load swaps in another block and leaves the old one to its holders.
void CParameterDefinitionTable::SetParameterDefinitions(const ParameterDefinitionMap& definitions) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    KVF::SetParameterDefinitions(m_block, definitions);
    m_sortedTypes.reset();
    m_sortedTypesBuilt = false;
}

// Builds under the lock, so threads that ask at the same time share one list instead of each
// making their own.
std::shared_ptr<const DefinitionTypes> CParameterDefinitionTable::GetSortedDefinitionTypes() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_sortedTypesBuilt && m_block) {
        m_sortedTypes = BuildSortedDefinitionTypes(m_block);
        m_sortedTypesBuilt = true;
    }
    return m_sortedTypes;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
