#pragma once
// ParameterDefinitionRecord<T>: a parameter definition while a back end builds it. Identifier
// and name are fixed at construction; every optional attribute can be given once (a second
// setter call returns AlreadySet and keeps the first value). A finished record is frozen into
// a ParameterDefinitionEntryImpl (parameter_definition_entry_impl.h).
//
// Six value types: int32_t, double, std::string and vectors of these. The enumeration values
// are of the element type (int32_t, double or std::string).
//
// Enumeration text: "value:label" pieces separated by ';'. Numbers are read and written in the
// C locale, the way a standard stream does with default settings (doubles printed with six
// significant digits).

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "omra/src/omradef/parameter_definition_entry.h"

namespace QORV {
namespace OMRA {

/// The value-type code and the enumeration value type of each record value type.
template <class T>
struct ParameterValueTraits;

template <>
struct ParameterValueTraits<int32_t> {
    using EnumerationValue = int32_t;
    static constexpr ParameterValueType kValueType = ParameterValueTypeInt32;
};
template <>
struct ParameterValueTraits<double> {
    using EnumerationValue = double;
    static constexpr ParameterValueType kValueType = ParameterValueTypeReal64;
};
template <>
struct ParameterValueTraits<std::string> {
    using EnumerationValue = std::string;
    static constexpr ParameterValueType kValueType = ParameterValueTypeString;
};
template <>
struct ParameterValueTraits<std::vector<int32_t>> {
    using EnumerationValue = int32_t;
    static constexpr ParameterValueType kValueType = ParameterValueTypeVecInt32;
};
template <>
struct ParameterValueTraits<std::vector<double>> {
    using EnumerationValue = double;
    static constexpr ParameterValueType kValueType = ParameterValueTypeVecReal64;
};
template <>
struct ParameterValueTraits<std::vector<std::string>> {
    using EnumerationValue = std::string;
    static constexpr ParameterValueType kValueType = ParameterValueTypeVecString;
};

/// Parses an enumeration text into `enumeration` (replaced). An empty text gives no entries;
/// pieces are split at ';' and then ':' with empty parts dropped; a piece that does not have
/// exactly two parts, or a text of separators only, fails (false, `enumeration` left empty).
/// A piece whose value cannot be read (or, for integers, does not fit 32 bits) is skipped.
/// V is int32_t, double or std::string.
template <class V>
bool ParseEnumerationText(const std::string& text, std::vector<std::pair<V, std::string>>& enumeration);

/// "value:label" for each entry, separated by ';'.
template <class V>
std::string FormatEnumerationText(const std::vector<std::pair<V, std::string>>& enumeration);

template <class T>
class ParameterDefinitionRecord {
public:
    using ValueType = T;
    using EnumerationValue = typename ParameterValueTraits<T>::EnumerationValue;
    using Enumeration = std::vector<std::pair<EnumerationValue, std::string>>;
    static constexpr ParameterValueType kValueType = ParameterValueTraits<T>::kValueType;

    /// No optional attribute given: flags 0, usage 255, display order 0.
    ParameterDefinitionRecord(int32_t id, const std::string& name);

    /// Integer and double records: display name, group, unit, format and default value given
    /// (flags 0x2F); the enumeration text is parsed as SetEnumerationText does, and counts as
    /// given (0x10) when it parses, also when it is empty.
    template <class U = T, std::enable_if_t<std::is_same_v<U, int32_t> || std::is_same_v<U, double>, int> = 0>
    ParameterDefinitionRecord(int32_t id, const std::string& name, const std::string& displayName,
                              const std::string& group, const std::string& unit, const std::string& format,
                              const std::string& enumerationText, const T& defaultValue)
        : m_id(id),
          m_name(name),
          m_flags(ParameterDefinitionFlagDisplayName | ParameterDefinitionFlagGroup |
                  ParameterDefinitionFlagUnit | ParameterDefinitionFlagFormat |
                  ParameterDefinitionFlagDefaultValue),
          m_displayName(displayName),
          m_group(group),
          m_unit(unit),
          m_format(format),
          m_defaultValue(defaultValue) {
        SetEnumerationText(enumerationText);
    }

    int32_t GetId() const { return m_id; }
    std::string GetName() const { return m_name; }
    /// The ParameterDefinitionFlag bits of the attributes given so far.
    uint32_t GetFlags() const { return m_flags; }

    ParameterAccessResult GetDisplayName(std::string& displayName) const;
    ParameterAccessResult GetGroup(std::string& group) const;
    ParameterAccessResult GetUnit(std::string& unit) const;
    ParameterAccessResult GetFormat(std::string& format) const;
    ParameterAccessResult GetDescription(std::string& description) const;
    ParameterAccessResult GetUsage(int32_t& usage) const;
    ParameterAccessResult GetDisplayOrder(int32_t& displayOrder) const;
    ParameterAccessResult GetDefaultValue(T& value) const;
    /// The entries, possibly none, when an enumeration was given.
    ParameterAccessResult GetEnumeration(Enumeration& enumeration) const;
    /// NotSet also when the enumeration has no entries.
    ParameterAccessResult GetEnumerationText(std::string& text) const;

    ParameterAccessResult SetDisplayName(const std::string& displayName);
    ParameterAccessResult SetGroup(const std::string& group);
    ParameterAccessResult SetUnit(const std::string& unit);
    ParameterAccessResult SetFormat(const std::string& format);
    ParameterAccessResult SetDescription(const std::string& description);
    ParameterAccessResult SetUsage(int32_t usage);
    ParameterAccessResult SetDisplayOrder(int32_t displayOrder);
    ParameterAccessResult SetDefaultValue(const T& value);
    /// WrongType when the text does not parse (the enumeration then stays unset).
    ParameterAccessResult SetEnumerationText(const std::string& text);

    /// Only for the records whose enumeration values are integers.
    template <class U = T,
              std::enable_if_t<std::is_same_v<typename ParameterValueTraits<U>::EnumerationValue, int32_t>,
                               int> = 0>
    ParameterAccessResult SetEnumeration(const IntEnumeration& enumeration) {
        if ((m_flags & ParameterDefinitionFlagEnumeration) != 0) {
            return ParameterAccessAlreadySet;
        }
        m_enumeration = enumeration;
        m_flags |= ParameterDefinitionFlagEnumeration;
        return ParameterAccessDone;
    }

    /// Equal identifier, name, flags word, texts, enumeration, default value (numbers with ==)
    /// and display order. The usage value is not compared.
    bool IsEqual(const ParameterDefinitionRecord& other) const;

private:
    bool IsSet(ParameterDefinitionFlag flag) const { return (m_flags & flag) != 0; }

    int32_t m_id;
    std::string m_name;
    uint32_t m_flags = 0;
    std::string m_displayName;
    std::string m_group;
    std::string m_unit;
    std::string m_format;
    Enumeration m_enumeration;
    T m_defaultValue{};
    int32_t m_usage = 255;
    std::string m_description;
    int32_t m_displayOrder = 0;
};

extern template class ParameterDefinitionRecord<int32_t>;
extern template class ParameterDefinitionRecord<double>;
extern template class ParameterDefinitionRecord<std::string>;
extern template class ParameterDefinitionRecord<std::vector<int32_t>>;
extern template class ParameterDefinitionRecord<std::vector<double>>;
extern template class ParameterDefinitionRecord<std::vector<std::string>>;

}  // namespace OMRA
}  // namespace QORV
