/*
 * Compares a spectrum's parameter definitions with the value tables that hold its values and adds
 * a damage text for each kind of contradiction; neither side is changed. FindDefinitionMismatches
 * makes one finder per spectrum and runs it over the two legacy tables, then the three typed ones.
 * A check looks up the definition by id, compares data type or kind, and where a cost is possible
 * asks the spectrum's double values whether the parameter is still written from another table. The
 * `told` set belongs to the caller and limits repetition, so the same set has to be passed for all
 * spectra that should share one telling.
 */
#include "backends/kvf/container/kvf_definition_mismatch.h"

#include <string>
#include <type_traits>

#include "backends/kvf/container/kvf_record_format.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// Called with definitions that Find returned, which have one of three types, so the default case
// stands for string and not for an unknown type.
const char* TypeName(uint8_t dataType) {
    switch (dataType) {
        case kDefinitionTypeInt:
            return "int32";
        case kDefinitionTypeDouble:
            return "double";
        default:
            return "string";
    }
}

// Bound to one spectrum: the cached double values and the spectrum number in the texts belong to
// the condition given to the constructor, so a finder cannot be reused for the next spectrum.
class MismatchFinder {
public:
    MismatchFinder(const VarTabDescBlock& definitions, const CSpectrumConditionImpl& condition,
                   std::size_t spectrum, DefinitionMismatchSet& told, KvfRecordDamageList& damage)
        : m_definitions(definitions),
          m_condition(condition),
          m_tableOffset(definitions.offset),
          m_spectrum(spectrum),
          m_told(told),
          m_damage(damage) {}

    // Legacy entries carry no type of their own, so the definition alone decides how the eight
    // value bytes are taken. A string definition contradicts any entry, an int32 definition
    // contradicts one whose upper half is in use, and a double definition has nothing to check,
    // since any eight bytes can be a double.
    void Legacy(const std::shared_ptr<LegacyValueTab>& table) {
        if (!table) return;
        // Entries have a fixed size here, so their file offsets can be computed: the third one
        // lies at the table offset plus firstEntryOffset plus 2 * sizeof(LegacyValueEntry).
        uint64_t at = table->header.offset + table->header.firstEntryOffset;
        for (const LegacyValueEntry& value : table->entries) {
            const uint64_t entryAt = at;
            // Advanced before any `continue`, so that a skipped entry still moves the offset on
            // for those after it.
            at += sizeof(LegacyValueEntry);
            const VarTabDescEntry* definition = Find(value.id);
            if (definition == nullptr) {
                // Without its definition a legacy value has no type: it is not read.
                TellUndefined("legacy value table", table->header.offset, entryAt, value.id,
                              "its value is not written");
                continue;
            }
            const auto what = [&] {
                return "the legacy value table of spectrum " + Spectrum() + " at " +
                       qorv::sys::formatHex(table->header.offset);
            };
            // Gives an empty string when the parameter is still written, so the text then ends
            // without naming a cost.
            const auto notWritten = [&](bool unwritten) {
                return unwritten ? ": " + Parameter(*definition) + " is not written for spectrum " +
                                       Spectrum() + " or any spectrum whose legacy value table holds it"
                                 : std::string();
            };
            if (definition->dataType == kDefinitionTypeString) {
                // Has to be known before Tell, because the answer is part of the key under which
                // the text is told once, not just part of the wording.
                const bool unwritten = !WrittenAsDouble(value.id);
                Tell(*definition, RT_VAR_TAB_VALUES,
                     what() + ", which holds a number for it; no legacy value table's value of it is read" +
                         notWritten(unwritten),
                     unwritten);
            } else if (definition->dataType == kDefinitionTypeInt &&
                       (value.value[4] | value.value[5] | value.value[6] | value.value[7]) != 0) {
                // The double 1.5 is stored little-endian as 00 00 00 00 00 00 F8 3F: its upper
                // half is not zero, so it is told, and its first four bytes read as int32 give 0.
                // An int32 of -1 stored as FF FF FF FF 00 00 00 00 passes. A double 0.0 passes
                // too, since its bytes equal those of an int32 zero.
                const bool unwritten = !WrittenAsDouble(value.id);
                Tell(*definition, RT_VAR_TAB_VALUES,
                     what() +
                         ", whose value for it is no int32 (its last four bytes are not zero); legacy values "
                         "of it are read as int32 from their first four bytes, not as doubles" +
                         notWritten(unwritten),
                     unwritten);
            }
        }
    }

    // `holds` is the definition type that matches T, `type` the record type that goes into the
    // told key, and `name` and `value` are wording for the texts. An entry that is malformed in
    // itself is told each time it is met; a contradiction with its definition goes through Tell or
    // TellKind and is told once. If both data type and kind differ, the data type alone is told.
    template <class T>
    void Typed(const std::shared_ptr<TypedVarTab<T>>& table, uint16_t type, uint8_t holds, const char* name,
               const char* value) {
        if (!table) return;
        // Built only for a text: this runs for every spectrum, and nearly all hold no contradiction.
        const auto what = [&] {
            return std::string(name) + " of spectrum " + Spectrum() + " at " +
                   qorv::sys::formatHex(table->header.offset);
        };
        uint64_t at = table->header.offset + table->header.firstEntryOffset;
        for (const auto& entry : table->entries) {
            const uint64_t entryAt = at;
            // Typed entries vary in size, so the step is the entry's own length and not a constant
            // as in the legacy table.
            at += entry.length;
            // A single value that holds none or several is read by neither form.
            if (entry.kind == kVarTabKindSingle && entry.count != 1)
                m_damage.push_back({std::string(name) + " of spectrum " + Spectrum(), table->header.offset,
                                    "its entry for parameter " + qorv::sys::formatInteger(entry.id) +
                                        " is a single value (kind 0) but holds " +
                                        qorv::sys::formatInteger(entry.count) + " values; it is not read"});
            // An entry just told for its count is not skipped: it still goes through the
            // definition checks and may add a second text.
            const VarTabDescEntry* definition = Find(entry.id);
            if (definition == nullptr) {
                // A single double is what the export writes a parameter from (the collision
                // energy): lost with its id, it is told.
                if constexpr (std::is_same_v<T, double>) {
                    // Both conditions are needed: the kind makes it a value the export could have
                    // used, and the size check makes values[0] exist. Undefined ints, texts and
                    // vectors are passed over silently.
                    if (entry.kind == kVarTabKindSingle && entry.values.size() == 1)
                        TellUndefined(
                            name, table->header.offset, entryAt, entry.id,
                            "its value " + qorv::sys::formatShortest(entry.values[0]) + " is not written");
                }
                continue;
            }
            // The last condition catches an entry of an unknown kind whose definition has that
            // same kind: the two agree, yet the entry is still not read.
            const bool mismatch = definition->dataType != holds || entry.kind != definition->kind ||
                                  entry.kind > kVarTabKindVector;
            // Asked only on a contradiction: nearly every spectrum holds none.
            const bool unwritten =
                mismatch && definition->dataType == kDefinitionTypeDouble && !WrittenAsDouble(entry.id);
            // Left empty unless the value is lost, so the text is not built for the common
            // spectrum.
            const std::string notWritten =
                unwritten ? NotWritten(*definition, std::string("whose ") + name) : std::string();
            if (definition->dataType != holds) {
                std::string text = "the " + what() + ", which holds " + value +
                                   " for it; the table's values are read as it holds them";
                if (definition->dataType == kDefinitionTypeDouble)
                    text += ", not as doubles" + (unwritten ? ": " + notWritten : std::string());
                Tell(*definition, type, text, unwritten);
            } else if (entry.kind != definition->kind && entry.kind <= kVarTabKindVector) {
                // The cost is claimed where the definition asks for a single value. With a vector
                // definition and a single-value entry `unwritten` may be true, but the text names
                // no cost, so the key must not carry the cost flag either; hence `told` and not
                // `unwritten` is passed on.
                const bool told = unwritten && definition->kind == kVarTabKindSingle;
                TellKind(*definition, type,
                         "the " + what() + ", whose entry for it is of kind " + KindName(entry.kind) +
                             "; it is read as one" +
                             (definition->dataType == kDefinitionTypeDouble &&
                                      definition->kind == kVarTabKindSingle
                                  ? ", not as a single value" + (told ? ": " + notWritten : std::string())
                                  : std::string()),
                         told);
            } else if (entry.kind > kVarTabKindVector) {
                // Here the entry is not read in any form, so the cost is stated whatever kind the
                // definition has, and `unwritten` goes into the key unchanged.
                TellKind(*definition, type,
                         "the " + what() + ", whose entry for it is of kind " + KindName(entry.kind) +
                             ", read by no query; it is not read" +
                             (unwritten ? ": " + notWritten : std::string()),
                         unwritten);
            }
        }
    }

    // The texts are read as texts in any case, so string definitions agree and are skipped. An id
    // without a usable definition is passed over without a text, unlike in Legacy, where the type
    // is needed to read the value at all.
    void LegacyTexts(const std::shared_ptr<LegacyStringTab>& table) {
        if (!table) return;
        for (const LegacyStringEntry& entry : table->entries) {
            const VarTabDescEntry* definition = Find(entry.id);
            if (definition == nullptr || definition->dataType == kDefinitionTypeString) continue;
            std::string text = "the legacy string table of spectrum " + Spectrum() + " at " +
                               qorv::sys::formatHex(table->header.offset) +
                               ", which holds a text for it; the table's texts are read as texts";
            // An int32 definition is told too, but without a cost: the loss is weighed against the
            // double values, which concern parameters defined as doubles.
            const bool unwritten =
                definition->dataType == kDefinitionTypeDouble && !WrittenAsDouble(entry.id);
            if (definition->dataType == kDefinitionTypeDouble)
                text +=
                    ", not as doubles" +
                    (unwritten ? ": " + NotWritten(*definition, "whose legacy string table") : std::string());
            Tell(*definition, RT_VAR_TAB_STRINGS, text, unwritten);
        }
    }

private:
    /// Whether the spectrum's double values (those the export writes a parameter from) hold
    /// `id`: another of its tables may hold as a double the value one table holds otherwise.
    bool WrittenAsDouble(uint16_t id) {
        // Fetched at the first question and kept for the rest of the spectrum. A flag marks the
        // fetch instead of an empty list, so a spectrum without double values is not asked again
        // for each entry.
        if (!m_doublesRead) {
            m_condition.GetParameterValues(m_doubles);
            m_doublesRead = true;
        }
        for (const auto& value : m_doubles)
            if (value.first == id) return true;
        return false;
    }
    /// The first definition of `id` of a type the values are read through (a type the reader does
    /// not know is told where the table is read). A table defines a few parameters: a walk over
    /// them costs less than a map built for every spectrum.
    const VarTabDescEntry* Find(uint16_t id) const {
        for (const auto& entry : m_definitions.entries) {
            const uint8_t type = entry->dataType;
            if (entry->id == id && (type == kDefinitionTypeInt || type == kDefinitionTypeDouble ||
                                    type == kDefinitionTypeString))
                return entry.get();
        }
        // Null covers two cases: the id is not defined at all, or it is defined with a type the
        // reader does not know. TellUndefined separates them by walking the definitions again
        // without regard to type.
        return nullptr;
    }
    /// A value whose parameter id no definition holds, of any data type: no parameter is written
    /// from it. (An id defined with a type the reader does not know is told where the definitions
    /// are read.)
    void TellUndefined(const std::string& table, uint64_t tableOffset, uint64_t entryOffset, uint16_t id,
                       const std::string& cost) {
        for (const auto& definition : m_definitions.entries)
            if (definition->id == id) return;
        // Does not pass through the told set: each undefined value is told with its own entry
        // offset, for each spectrum that holds one.
        m_damage.push_back({table + " of spectrum " + Spectrum(), tableOffset,
                            "its entry at " + qorv::sys::formatHex(entryOffset) + " is for parameter " +
                                qorv::sys::formatInteger(id) + ", which no parameter definition defines; " +
                                cost});
    }
    std::string Spectrum() const { return qorv::sys::formatInteger(m_spectrum); }
    static std::string Parameter(const VarTabDescEntry& definition) {
        const std::string& name = definition.texts[VarTabDescEntry::Name];
        return "parameter " + qorv::sys::formatInteger(definition.id) + " (" + name + ")";
    }
    static std::string KindName(uint8_t kind) {
        return qorv::sys::formatInteger(kind) + (kind == kVarTabKindSingle ? " (single value)"
                                                 : kind == kVarTabKindVector
                                                     ? " (vector)"
                                                     : " (neither single value nor vector)");
    }
    // `holder` must open a relative clause: "whose double value table" yields "or any spectrum
    // whose double value table holds it so". The sentence speaks for other spectra as well because
    // the told set suppresses their own texts.
    std::string NotWritten(const VarTabDescEntry& definition, const std::string& holder) const {
        return Parameter(definition) + " is not written for spectrum " + Spectrum() + " or any spectrum " +
               holder + " holds it so";
    }
    std::string Entry(const VarTabDescEntry& definition) const {
        return "entry " + qorv::sys::formatInteger(definition.number) + " (parameter " +
               qorv::sys::formatInteger(definition.id) + ") at " + qorv::sys::formatHex(definition.offset) +
               ": ";
    }
    // A contradiction that costs the value and one that does not are told apart: each is told
    // once, at the first spectrum met (the flag bit of the key).
    static uint16_t Key(uint16_t tableType, bool unwritten) {
        // A table type 0x0012 gives the key 0x0012 without a cost and 0x8012 with one. This relies
        // on table types staying below 0x8000; otherwise both cases would share a key and one
        // would go untold.
        return static_cast<uint16_t>(tableType | (unwritten ? 0x8000 : 0));
    }
    void Tell(const VarTabDescEntry& definition, uint16_t tableType, const std::string& text,
              bool unwritten = false) {
        // insert reports false in `second` when the pair is already present, which ends the call.
        // The key uses the definition's offset, not its id, so the same id defined at another
        // place is told separately.
        if (!m_told.insert({definition.offset, Key(tableType, unwritten)}).second) return;
        m_damage.push_back({"parameter-definition table", m_tableOffset,
                            Entry(definition) + "its data type " +
                                qorv::sys::formatInteger(definition.dataType) + " (" +
                                TypeName(definition.dataType) + ") contradicts " + text});
    }
    // A kind is told apart from a data type of the same definition: its key has the top bit set.
    void TellKind(const VarTabDescEntry& definition, uint16_t tableType, const std::string& text,
                  bool unwritten = false) {
        // Offset 0x1000 becomes 0x8000000000001000, which cannot meet a key made by Tell as long
        // as file offsets stay below 2^63.
        if (!m_told.insert({definition.offset + (uint64_t{1} << 63), Key(tableType, unwritten)}).second)
            return;
        m_damage.push_back(
            {"parameter-definition table", m_tableOffset,
             Entry(definition) + "its kind " + KindName(definition.kind) + " contradicts " + text});
    }

    // This and the other references point at the caller's objects, which must outlive the finder;
    // it lives for one call of FindDefinitionMismatches.
    const VarTabDescBlock& m_definitions;
    const CSpectrumConditionImpl& m_condition;
    DoubleValues m_doubles;
    bool m_doublesRead = false;
    uint64_t m_tableOffset;
    // Used for the wording of the texts and not as an index, so it stays 1-based as passed in.
    std::size_t m_spectrum;
    DefinitionMismatchSet& m_told;
    KvfRecordDamageList& m_damage;
};

}  // namespace

// Absent tables need no test here, as each check returns at once on a null pointer. The order of
// the calls is the order in which the texts reach `damage`.
void FindDefinitionMismatches(const VarTabDescBlock& definitions, const CSpectrumConditionImpl& condition,
                              std::size_t spectrum, DefinitionMismatchSet& told,
                              KvfRecordDamageList& damage) {
    MismatchFinder finder(definitions, condition, spectrum, told, damage);
    finder.Legacy(condition.GetLegacyValueTable());
    finder.LegacyTexts(condition.GetLegacyStringTable());
    // The record type, definition type and wording have to match the table's element type: a wrong
    // definition type would report every entry that is in fact correct.
    finder.Typed(condition.GetIntTable(), RT_TYPED_VAR_TAB_INT, kDefinitionTypeInt, "integer value table",
                 "an int32");
    finder.Typed(condition.GetDoubleTable(), RT_TYPED_VAR_TAB_DOUBLE, kDefinitionTypeDouble,
                 "double value table", "a double");
    finder.Typed(condition.GetStringTable(), RT_TYPED_VAR_TAB_STRING, kDefinitionTypeString,
                 "string value table", "a text");
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
