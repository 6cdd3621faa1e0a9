/*
 * Builds up one parameter definition attribute by attribute and converts its enumeration to and
 * from text. The record keeps each optional attribute in a plain member and notes in the bits of
 * m_flags which ones were given. Most getters and setters go through GetIfSet and SetOnce, which
 * test and set those bits, while the enumeration text passes through ParseEnumerationText and
 * FormatEnumerationText. Those two leave the handling of single values to overloads chosen by the
 * element type. The templates are instantiated at the end of their definitions for the supported
 * types, so other units only link against them.
 */
#include "omra/src/omrageneric/parameter_definition_record.h"

#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrahelper/text_helper.h"

namespace QORV {
namespace OMRA {

namespace {

using qorv::sys::NumberTextOptions;

// The six white space characters of the C locale are listed by hand, so the result does not change
// with the global locale, and a negative char is harmless here.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

/// Extracts one value from the front of `part` the way a formatted input stream does in the C
/// locale: leading white space skipped, reading stops at the first character that cannot
/// continue the value; a number that does not fit the type fails, a real below the smallest
/// double reads as zero, and a text value is the first word.
bool ReadEnumerationValue(const std::string& part, int32_t& value) {
    const auto parsed = qorv::sys::parseInteger<int32_t>(part, NumberTextOptions::StreamExtraction());
    // The caller's value is assigned only on success. With stream rules "12abc" reads as 12, while
    // "3000000000" does not fit and fails.
    if (parsed.ok()) value = parsed.value;
    return parsed.ok();
}

bool ReadEnumerationValue(const std::string& part, double& value) {
    const auto parsed = qorv::sys::parseReal(part, NumberTextOptions::StreamExtraction());
    if (parsed.ok()) value = parsed.value;
    return parsed.ok();
}

bool ReadEnumerationValue(const std::string& part, std::string& value) {
    // For " low mid" first stops at 1 and last at 4, so the value is "low" and the rest is
    // ignored. A part of white space only leaves first == last and counts as unreadable.
    std::size_t first = 0;
    while (first < part.size() && IsSpace(part[first])) ++first;
    std::size_t last = first;
    while (last < part.size() && !IsSpace(part[last])) ++last;
    if (first == last) return false;
    value.assign(part, first, last - first);
    return true;
}

// These overloads, like the ReadEnumerationValue ones, must be declared before the templates that
// call them: the argument types are built-in or from std, so argument-dependent lookup would not
// find a later overload in this namespace.
void AppendEnumerationValue(std::string& text, int32_t value) { qorv::sys::appendInteger(text, value); }
// A stream's default precision: six significant digits.
void AppendEnumerationValue(std::string& text, double value) { qorv::sys::appendReal(text, value, 6); }
void AppendEnumerationValue(std::string& text, const std::string& value) { text += value; }

}  // namespace

template <class V>
bool ParseEnumerationText(const std::string& text, std::vector<std::pair<V, std::string>>& enumeration) {
    // Clearing first means that every failing return below leaves the caller with an empty list.
    enumeration.clear();
    if (text.empty()) {
        return true;
    }
    std::vector<std::string> pieces;
    SplitText(pieces, ';', text);
    if (pieces.empty()) {
        return false;
    }
    // Entries are collected in a local list and handed over only at the end. With "1:On;2" the
    // first piece is already parsed when the second fails, and the caller still sees no entries.
    std::vector<std::pair<V, std::string>> parsed;
    for (const std::string& piece : pieces) {
        std::vector<std::string> parts;
        SplitText(parts, ':', piece);
        // A wrong number of parts rejects the whole text, not just the piece: "1:a:b" has three
        // parts. For integers "x:On;2:Off" passes this test twice, drops the first piece at the
        // value and yields only (2, "Off").
        if (parts.size() != 2) {
            return false;
        }
        V value{};
        if (!ReadEnumerationValue(parts[0], value)) {
            continue;  // an unreadable value drops its piece only
        }
        parsed.emplace_back(std::move(value), std::move(parts[1]));
    }
    enumeration = std::move(parsed);
    return true;
}

// The entries (1, "On") and (2, "Off") become "1:On;2:Off"; no entries give an empty text. Texts
// are written as they are, so a result parses back to the same entries only if they hold no ':' or
// ';'. Doubles keep six digits: 0.1234567 is written as 0.123457.
template <class V>
std::string FormatEnumerationText(const std::vector<std::pair<V, std::string>>& enumeration) {
    std::string text;
    bool first = true;
    for (const auto& entry : enumeration) {
        if (!first) {
            text += ';';
        }
        first = false;
        AppendEnumerationValue(text, entry.first);
        text += ':';
        text += entry.second;
    }
    return text;
}

template bool ParseEnumerationText<int32_t>(const std::string&, IntEnumeration&);
template bool ParseEnumerationText<double>(const std::string&, DoubleEnumeration&);
template bool ParseEnumerationText<std::string>(const std::string&, TextEnumeration&);
template std::string FormatEnumerationText<int32_t>(const IntEnumeration&);
template std::string FormatEnumerationText<double>(const DoubleEnumeration&);
template std::string FormatEnumerationText<std::string>(const TextEnumeration&);

namespace {

/// Copies `value` into `out` when `flag` is set in `flags`.
template <class V>
ParameterAccessResult GetIfSet(uint32_t flags, ParameterDefinitionFlag flag, const V& value, V& out) {
    // When the flag is clear, the caller's variable stays untouched, so a member's initial value
    // is never reported as if it had been given.
    if ((flags & flag) == 0) {
        return ParameterAccessNotSet;
    }
    out = value;
    return ParameterAccessDone;
}

/// Stores `value` and sets `flag` unless it is set already.
template <class V>
ParameterAccessResult SetOnce(uint32_t& flags, ParameterDefinitionFlag flag, V& field, const V& value) {
    // The flag decides, not the content: an empty string counts as given and blocks a later call.
    if ((flags & flag) != 0) {
        return ParameterAccessAlreadySet;
    }
    field = value;
    // The flag is set after the copy, so if the assignment throws, the attribute still counts as
    // not given.
    flags |= flag;
    return ParameterAccessDone;
}

}  // namespace

template <class T>
ParameterDefinitionRecord<T>::ParameterDefinitionRecord(int32_t id, const std::string& name)
    : m_id(id), m_name(name) {}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::GetDisplayName(std::string& displayName) const {
    return GetIfSet(m_flags, ParameterDefinitionFlagDisplayName, m_displayName, displayName);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::GetGroup(std::string& group) const {
    return GetIfSet(m_flags, ParameterDefinitionFlagGroup, m_group, group);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::GetUnit(std::string& unit) const {
    return GetIfSet(m_flags, ParameterDefinitionFlagUnit, m_unit, unit);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::GetFormat(std::string& format) const {
    return GetIfSet(m_flags, ParameterDefinitionFlagFormat, m_format, format);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::GetDescription(std::string& description) const {
    return GetIfSet(m_flags, ParameterDefinitionFlagDescription, m_description, description);
}

// Until SetUsage is called the result is NotSet, and the initial 255 in m_usage does not reach the
// caller.
template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::GetUsage(int32_t& usage) const {
    return GetIfSet(m_flags, ParameterDefinitionFlagUsage, m_usage, usage);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::GetDisplayOrder(int32_t& displayOrder) const {
    return GetIfSet(m_flags, ParameterDefinitionFlagDisplayOrder, m_displayOrder, displayOrder);
}

// NotSet is passed on as such here; ParameterDefinitionEntryImpl turns it into an empty value and
// Done.
template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::GetDefaultValue(T& value) const {
    return GetIfSet(m_flags, ParameterDefinitionFlagDefaultValue, m_defaultValue, value);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::GetEnumeration(Enumeration& enumeration) const {
    return GetIfSet(m_flags, ParameterDefinitionFlagEnumeration, m_enumeration, enumeration);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::GetEnumerationText(std::string& text) const {
    // An empty text given to SetEnumerationText sets the flag without entries. GetEnumeration then
    // returns Done with an empty list, while this method returns NotSet and leaves `text` alone.
    if (!IsSet(ParameterDefinitionFlagEnumeration) || m_enumeration.empty()) {
        return ParameterAccessNotSet;
    }
    text = FormatEnumerationText(m_enumeration);
    return ParameterAccessDone;
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::SetDisplayName(const std::string& displayName) {
    return SetOnce(m_flags, ParameterDefinitionFlagDisplayName, m_displayName, displayName);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::SetGroup(const std::string& group) {
    return SetOnce(m_flags, ParameterDefinitionFlagGroup, m_group, group);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::SetUnit(const std::string& unit) {
    return SetOnce(m_flags, ParameterDefinitionFlagUnit, m_unit, unit);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::SetFormat(const std::string& format) {
    return SetOnce(m_flags, ParameterDefinitionFlagFormat, m_format, format);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::SetDescription(const std::string& description) {
    return SetOnce(m_flags, ParameterDefinitionFlagDescription, m_description, description);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::SetUsage(int32_t usage) {
    return SetOnce(m_flags, ParameterDefinitionFlagUsage, m_usage, usage);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::SetDisplayOrder(int32_t displayOrder) {
    return SetOnce(m_flags, ParameterDefinitionFlagDisplayOrder, m_displayOrder, displayOrder);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::SetDefaultValue(const T& value) {
    return SetOnce(m_flags, ParameterDefinitionFlagDefaultValue, m_defaultValue, value);
}

template <class T>
ParameterAccessResult ParameterDefinitionRecord<T>::SetEnumerationText(const std::string& text) {
    // This test must come before the parse, which clears m_enumeration at once and would lose the
    // entries given earlier.
    if (IsSet(ParameterDefinitionFlagEnumeration)) {
        return ParameterAccessAlreadySet;
    }
    // A failed parse leaves no entries behind, so an unset enumeration is always empty.
    if (!ParseEnumerationText(text, m_enumeration)) {
        return ParameterAccessWrongType;
    }
    // Reached even if every value was unreadable: "x:On" in an integer record parses to no
    // entries, yet the enumeration counts as given. After a failed parse the bit stays clear, so
    // another text can be tried.
    m_flags |= ParameterDefinitionFlagEnumeration;
    return ParameterAccessDone;
}

namespace {

// The three overloads let IsEqual, written once for all T, reach the comparison that fits its
// element type. They must stand before IsEqual to be found.
bool EqualEnumerations(const IntEnumeration& a, const IntEnumeration& b) {
    return EqualIntEnumerations(a, b);
}
bool EqualEnumerations(const DoubleEnumeration& a, const DoubleEnumeration& b) {
    return EqualDoubleEnumerations(a, b);
}
bool EqualEnumerations(const TextEnumeration& a, const TextEnumeration& b) {
    return EqualTextEnumerations(a, b);
}

}  // namespace

// Comparing the flags separates an attribute given as empty from one never given: after
// SetUnit("") a record differs from one without a unit, though both m_unit are empty.
template <class T>
bool ParameterDefinitionRecord<T>::IsEqual(const ParameterDefinitionRecord& other) const {
    return m_id == other.m_id && m_name == other.m_name && m_flags == other.m_flags &&
           m_displayName == other.m_displayName && m_group == other.m_group && m_unit == other.m_unit &&
           m_format == other.m_format && EqualEnumerations(m_enumeration, other.m_enumeration) &&
           m_defaultValue == other.m_defaultValue && m_description == other.m_description &&
           m_displayOrder == other.m_displayOrder;
}

// These must follow the member definitions above and match the extern declarations in the header.
// A further value type also needs its ParameterValueTraits.
template class ParameterDefinitionRecord<int32_t>;
template class ParameterDefinitionRecord<double>;
template class ParameterDefinitionRecord<std::string>;
template class ParameterDefinitionRecord<std::vector<int32_t>>;
template class ParameterDefinitionRecord<std::vector<double>>;
template class ParameterDefinitionRecord<std::vector<std::string>>;

}  // namespace OMRA
}  // namespace QORV
