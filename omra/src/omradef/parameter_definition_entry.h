#pragma once
// IParameterDefinitionEntry: the read-only description of one parameter that the back ends
// deliver (identifier, name and the optional presentation attributes). Consumers read
// definitions only through this interface; the back ends build them as mutable
// ParameterDefinitionRecord<T> values and freeze each into a ParameterDefinitionEntryImpl
// (omra/src/omrageneric/parameter_definition_entry_impl.h).
//
// Getters report through ParameterAccessResult codes; the parameter model throws nothing of its
// own. The order of the virtual operations below is part of the contract: keep it.

#include <cstdint>
#include <string>
#include <vector>

#include "omra/src/omrahelper/enumeration_equality.h"  // IntEnumeration, DoubleEnumeration, TextEnumeration

namespace QORV {
namespace OMRA {

/// The value type of a parameter, as GetValueType reports it.
enum ParameterValueType : int32_t {
    ParameterValueTypeInt32 = 1,
    ParameterValueTypeReal64 = 2,
    ParameterValueTypeString = 3,
    ParameterValueTypeVecInt32 = 16,
    ParameterValueTypeVecReal64 = 32,
    ParameterValueTypeVecString = 48,
};

/// One bit per optional attribute, set once the attribute has been given. Identifier and name
/// are always present and have none.
enum ParameterDefinitionFlag : uint32_t {
    ParameterDefinitionFlagDisplayName = 0x01,
    ParameterDefinitionFlagGroup = 0x02,
    ParameterDefinitionFlagUnit = 0x04,
    ParameterDefinitionFlagFormat = 0x08,
    ParameterDefinitionFlagEnumeration = 0x10,
    ParameterDefinitionFlagDefaultValue = 0x20,
    ParameterDefinitionFlagUsage = 0x40,
    ParameterDefinitionFlagDescription = 0x80,
    ParameterDefinitionFlagDisplayOrder = 0x100,
};

/// Result of the getters and setters of records and entries.
enum ParameterAccessResult : int32_t {
    ParameterAccessDone = 0,
    ParameterAccessNotSet = 1,      // getters: the attribute was never given; output untouched
    ParameterAccessAlreadySet = 2,  // setters: the attribute was given before; record unchanged
    ParameterAccessWrongType = 3,   // entry getters: other value type; enumeration text unparsable
};

class IParameterDefinitionEntry {
public:
    /// 1, 2, 3, 16, 32 or 48 (ParameterValueType).
    virtual ParameterValueType GetValueType() const = 0;
    virtual int32_t GetId() const = 0;
    virtual std::string GetName() const = 0;
    virtual ParameterAccessResult GetDisplayName(std::string& displayName) const = 0;
    virtual ParameterAccessResult GetGroup(std::string& group) const = 0;
    virtual ParameterAccessResult GetUnit(std::string& unit) const = 0;
    virtual ParameterAccessResult GetFormat(std::string& format) const = 0;
    /// The enumeration as "value:label;value:label"; NotSet also when it has no entries.
    virtual ParameterAccessResult GetEnumerationText(std::string& text) const = 0;
    /// Served by the double and vector-of-doubles entries (an empty list when no enumeration
    /// was given); WrongType for every other entry.
    virtual ParameterAccessResult GetEnumeration(DoubleEnumeration& enumeration) const = 0;
    /// Served by the integer and vector-of-integers entries; WrongType for every other entry.
    virtual ParameterAccessResult GetEnumeration(IntEnumeration& enumeration) const = 0;
    /// Default value: the overload of the entry's own value type returns Done and gives the
    /// default (the empty value when none was given); every other one returns WrongType.
    virtual ParameterAccessResult GetDefaultValue(std::vector<std::string>& value) const = 0;
    virtual ParameterAccessResult GetDefaultValue(std::vector<double>& value) const = 0;
    virtual ParameterAccessResult GetDefaultValue(std::vector<int32_t>& value) const = 0;
    virtual ParameterAccessResult GetDefaultValue(std::string& value) const = 0;
    virtual ParameterAccessResult GetDefaultValue(double& value) const = 0;
    virtual ParameterAccessResult GetDefaultValue(int32_t& value) const = 0;
    virtual ParameterAccessResult GetUsage(int32_t& usage) const = 0;
    virtual ParameterAccessResult GetDescription(std::string& description) const = 0;
    virtual ParameterAccessResult GetDisplayOrder(int32_t& displayOrder) const = 0;
    /// True when `other` has this entry's value type and an equal definition (all attributes
    /// but the usage value; whether a usage was given counts).
    virtual bool IsEqual(const IParameterDefinitionEntry& other) const = 0;
    virtual ~IParameterDefinitionEntry() = default;

protected:
    IParameterDefinitionEntry() = default;
    IParameterDefinitionEntry(const IParameterDefinitionEntry&) = default;
    IParameterDefinitionEntry& operator=(const IParameterDefinitionEntry&) = default;
};

}  // namespace OMRA
}  // namespace QORV
