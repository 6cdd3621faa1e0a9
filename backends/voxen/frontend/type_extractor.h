#pragma once
// Type extractors: the typed definition record of one parameter of a Voxen definition table while
// it is filled from the texts of its XML element.
//
// ITypeExtractor::Factory picks the extractor from the table's base type and dimension: one
// implementation per value type of the parameter model (int, double, text and lists of these).
// The reader of the table then hands the extractor the parameter's texts, in the order
// SetDisplayName, SetGroup, SetUnit, SetDefaultValue, SetEnumeration, possibly SetDescription and
// SetDisplayOrder, and stores the record with AddToDefinitionMap and AddToCollection.
//
// Every attribute of a record can be set once; a second call keeps the first value (the record
// reports that to nobody). The default value is always set, also from an empty or unreadable
// text: an int or double that does not convert becomes 0, a list without its "(0..N)" header
// the empty list.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "omra/src/omrageneric/parameter_definition_record.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

class ITypeExtractor {
public:
    using Enumeration = std::vector<std::pair<int, std::string>>;

    /// The extractor for the base type and dimension of a table's "type" element:
    ///   dimension 0: "bool", "int", "enum" -> int; "float", "double" -> double; "string" -> text;
    ///   dimension 1: the same base types -> lists of these.
    /// Base types are compared exactly. Any other base type: COMRAFactoryException
    /// UnknownParameterType "ITypeExtractor::Factory" at dimension 0, "could not determine type of
    /// parameter" at dimension 1; any other dimension: the latter, whatever the base type.
    static std::shared_ptr<ITypeExtractor> Factory(const std::string& baseType, int dimension, const int& id,
                                                   const std::string& name);

    virtual ~ITypeExtractor() = default;

    /// Stores a copy of the record in the map of its value type. False, with the map unchanged,
    /// when a record with the same id is there already.
    virtual bool AddToDefinitionMap(VoxenDefinitionMaps& maps) = 0;
    /// Appends (name, id) to the collection's list of the record's value type.
    virtual void AddToCollection(ParameterDefinitionCollectionAllTypes& collection) = 0;
    /// The ParameterValueType code: 1, 2, 3, 16, 32 or 48.
    virtual int GetType() = 0;
    virtual void SetDisplayName(const std::string& displayName) = 0;
    virtual void SetGroup(const std::string& group) = 0;
    virtual void SetUnit(const std::string& unit) = 0;
    /// Parses `text` as a value of the record's type and stores it as the default.
    virtual void SetDefaultValue(const std::string& text) = 0;
    /// Int records keep the (value, label) pairs; every other record ignores them.
    virtual void SetEnumeration(const Enumeration& enumeration) = 0;
    virtual void SetDescription(const std::string& description) = 0;
    virtual void SetDisplayOrder(const int& displayOrder) = 0;

protected:
    ITypeExtractor() = default;
    ITypeExtractor(const ITypeExtractor&) = default;
    ITypeExtractor& operator=(const ITypeExtractor&) = default;
};

/// What the scalar and list extractors share: the record and its storage.
template <class T>
class CTypeExtractorBase : public ITypeExtractor {
public:
    bool AddToDefinitionMap(VoxenDefinitionMaps& maps) override {
        return maps.Of<T>().emplace(m_record.GetId(), m_record).second;
    }
    void AddToCollection(ParameterDefinitionCollectionAllTypes& collection) override {
        collection.Of<T>().emplace_back(m_record.GetName(), m_record.GetId());
    }
    int GetType() override { return ParameterDefinitionRecord<T>::kValueType; }
    void SetDisplayName(const std::string& displayName) override {
        (void)m_record.SetDisplayName(displayName);
    }
    void SetGroup(const std::string& group) override { (void)m_record.SetGroup(group); }
    void SetUnit(const std::string& unit) override { (void)m_record.SetUnit(unit); }
    void SetEnumeration(const Enumeration& enumeration) override {
        if constexpr (std::is_same_v<T, int32_t>) {
            (void)m_record.SetEnumeration(enumeration);
        } else {
            (void)enumeration;
        }
    }
    void SetDescription(const std::string& description) override {
        (void)m_record.SetDescription(description);
    }
    void SetDisplayOrder(const int& displayOrder) override { (void)m_record.SetDisplayOrder(displayOrder); }

    /// The record as filled so far.
    const ParameterDefinitionRecord<T>& GetRecord() const { return m_record; }

protected:
    CTypeExtractorBase(const int& id, const std::string& name) : m_record(id, name) {}

    ParameterDefinitionRecord<T> m_record;
};

/// A scalar: int ("%d"), double ("%0.0f") or text ("%s"); the display format is set when the
/// extractor is made.
template <class T>
class CTypeExtractor : public CTypeExtractorBase<T> {
public:
    CTypeExtractor(const int& id, const std::string& name);
    /// int: a decimal number at the front of the text, else the yes/no words (1, 0), else 0;
    /// double: a number at the front of the text, else 0.0; text: the normalised value text
    /// (trimmed, one enclosing "<" ">" removed).
    void SetDefaultValue(const std::string& text) override;
};

/// A list of ints, doubles or texts, read as a parameter file stores it: the header word
/// "(0..N)", then the values up to the first that does not convert (texts: every word). No
/// display format.
template <class T>
class CVectorTypeExtractor : public CTypeExtractorBase<std::vector<T>> {
public:
    CVectorTypeExtractor(const int& id, const std::string& name);
    void SetDefaultValue(const std::string& text) override;
};

extern template class CTypeExtractor<int32_t>;
extern template class CTypeExtractor<double>;
extern template class CTypeExtractor<std::string>;
extern template class CVectorTypeExtractor<int32_t>;
extern template class CVectorTypeExtractor<double>;
extern template class CVectorTypeExtractor<std::string>;

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
