#pragma once
// ParameterDefinitionEntryImpl<T, IdType>: the immutable parameter definition handed out through
// IParameterDefinitionEntry, holding a copy of a finished ParameterDefinitionRecord<T>. There is
// one entry class per value type; IdType is always int32_t.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "omra/src/omradef/parameter_definition_entry.h"
#include "omra/src/omrageneric/parameter_definition_record.h"

namespace QORV {
namespace OMRA {

template <class T, class IdType>
class ParameterDefinitionEntryImpl : public IParameterDefinitionEntry {
    static_assert(std::is_same_v<IdType, int32_t>, "parameter identifiers are 32-bit signed integers");

public:
    using Record = ParameterDefinitionRecord<T>;

    explicit ParameterDefinitionEntryImpl(const Record& record) : m_record(record) {}

    /// A shared entry holding a copy of `record`.
    static std::shared_ptr<const IParameterDefinitionEntry> Create(const Record& record) {
        return std::make_shared<const ParameterDefinitionEntryImpl>(record);
    }

    ParameterValueType GetValueType() const override { return Record::kValueType; }
    int32_t GetId() const override { return m_record.GetId(); }
    std::string GetName() const override { return m_record.GetName(); }
    ParameterAccessResult GetDisplayName(std::string& displayName) const override {
        return m_record.GetDisplayName(displayName);
    }
    ParameterAccessResult GetGroup(std::string& group) const override { return m_record.GetGroup(group); }
    ParameterAccessResult GetUnit(std::string& unit) const override { return m_record.GetUnit(unit); }
    ParameterAccessResult GetFormat(std::string& format) const override { return m_record.GetFormat(format); }
    ParameterAccessResult GetEnumerationText(std::string& text) const override {
        return m_record.GetEnumerationText(text);
    }
    ParameterAccessResult GetEnumeration(DoubleEnumeration& enumeration) const override {
        return EnumerationAs(enumeration);
    }
    ParameterAccessResult GetEnumeration(IntEnumeration& enumeration) const override {
        return EnumerationAs(enumeration);
    }
    ParameterAccessResult GetDefaultValue(std::vector<std::string>& value) const override {
        return DefaultValueAs(value);
    }
    ParameterAccessResult GetDefaultValue(std::vector<double>& value) const override {
        return DefaultValueAs(value);
    }
    ParameterAccessResult GetDefaultValue(std::vector<int32_t>& value) const override {
        return DefaultValueAs(value);
    }
    ParameterAccessResult GetDefaultValue(std::string& value) const override { return DefaultValueAs(value); }
    ParameterAccessResult GetDefaultValue(double& value) const override { return DefaultValueAs(value); }
    ParameterAccessResult GetDefaultValue(int32_t& value) const override { return DefaultValueAs(value); }
    ParameterAccessResult GetUsage(int32_t& usage) const override { return m_record.GetUsage(usage); }
    ParameterAccessResult GetDescription(std::string& description) const override {
        return m_record.GetDescription(description);
    }
    ParameterAccessResult GetDisplayOrder(int32_t& displayOrder) const override {
        return m_record.GetDisplayOrder(displayOrder);
    }
    bool IsEqual(const IParameterDefinitionEntry& other) const override {
        const auto* same = dynamic_cast<const ParameterDefinitionEntryImpl*>(&other);
        return same != nullptr && m_record.IsEqual(same->m_record);
    }

    /// The record this entry was made from.
    const Record& GetRecord() const { return m_record; }

private:
    /// The entry's own value type gives its default (the empty value when none was given);
    /// any other type is WrongType with `value` untouched.
    template <class V>
    ParameterAccessResult DefaultValueAs(V& value) const {
        if constexpr (std::is_same_v<V, T>) {
            if (m_record.GetDefaultValue(value) != ParameterAccessDone) {
                value = V{};
            }
            return ParameterAccessDone;
        } else {
            (void)value;
            return ParameterAccessWrongType;
        }
    }

    /// The entries when the enumeration values are of the list's value type (an empty list when
    /// no enumeration was given); WrongType with `enumeration` untouched otherwise.
    template <class List>
    ParameterAccessResult EnumerationAs(List& enumeration) const {
        if constexpr (std::is_same_v<List, typename Record::Enumeration>) {
            if (m_record.GetEnumeration(enumeration) != ParameterAccessDone) {
                enumeration.clear();
            }
            return ParameterAccessDone;
        } else {
            (void)enumeration;
            return ParameterAccessWrongType;
        }
    }

    Record m_record;
};

extern template class ParameterDefinitionEntryImpl<int32_t, int32_t>;
extern template class ParameterDefinitionEntryImpl<double, int32_t>;
extern template class ParameterDefinitionEntryImpl<std::string, int32_t>;
extern template class ParameterDefinitionEntryImpl<std::vector<int32_t>, int32_t>;
extern template class ParameterDefinitionEntryImpl<std::vector<double>, int32_t>;
extern template class ParameterDefinitionEntryImpl<std::vector<std::string>, int32_t>;

/// Adds, for every (id, record) of `records` in id order, id -> an entry over a copy of the
/// record; ids already in `target` keep their entry.
template <class T>
void AddParameterDefinitionEntries(
    std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& target,
    const std::map<int32_t, ParameterDefinitionRecord<T>>& records) {
    for (const auto& [id, record] : records)
        if (target.find(id) == target.end())
            target.emplace(id, ParameterDefinitionEntryImpl<T, int32_t>::Create(record));
}

}  // namespace OMRA
}  // namespace QORV
