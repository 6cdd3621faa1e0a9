/*
 * Turns a table's base type and dimension into a typed extractor and parses default texts into its
 * record. Factory first sorts the base type into a small category, then the dimension decides
 * between a scalar and a list class; a pair without an extractor ends in an exception, so no null
 * pointer is returned. The caller then fills the extractor through the interface. Inside the
 * templates, the value type picks the parser at compile time, and the parsed default goes into the
 * record held by the shared base class.
 */
#include "backends/voxen/frontend/type_extractor.h"

#include <string_view>
#include <type_traits>

#include "backends/voxen/frontend/voxen_text_cursor.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

/// What a base type of the table names.
enum class BaseType { Int, Double, Text, Unknown };

// Three spellings share the Int category, so "bool" and "enum" parameters get the same int32_t
// record as "int". The comparison is case-sensitive: "Int" yields Unknown.
BaseType ClassifyBaseType(const std::string& baseType) {
    if (baseType == "bool" || baseType == "int" || baseType == "enum") return BaseType::Int;
    if (baseType == "float" || baseType == "double") return BaseType::Double;
    if (baseType == "string") return BaseType::Text;
    return BaseType::Unknown;
}

// The caller passes its own line, so the exception points at the branch that gave up rather than
// at this helper.
[[noreturn]] void ThrowUnknownType(int line, const char* message) {
    throw COMRAFactoryException(OmraError::UnknownParameterType, __FILE__, line, message);
}

/// Reads the "(0..N)" header word; false when it is missing or holds no "..".
bool SkipListHeader(VoxenTextCursor& cursor) {
    // NextWord moves the cursor on even when the test fails, so the word read here is gone for the
    // caller either way.
    return cursor.NextWord().find("..") != std::string_view::npos;
}

}  // namespace

// ---- scalars ----

template <class T>
CTypeExtractor<T>::CTypeExtractor(const int& id, const std::string& name) : CTypeExtractorBase<T>(id, name) {
    // Only the branch matching T is compiled. The record lives in a base class that depends on T,
    // hence the explicit this-> to reach it.
    if constexpr (std::is_same_v<T, int32_t>) {
        (void)this->m_record.SetFormat("%d");
    } else if constexpr (std::is_same_v<T, double>) {
        (void)this->m_record.SetFormat("%0.0f");
    } else {
        (void)this->m_record.SetFormat("%s");
    }
}

template <class T>
void CTypeExtractor<T>::SetDefaultValue(const std::string& text) {
    T value{};
    if constexpr (std::is_same_v<T, int32_t>) {
        // Resetting on failure makes the stored default independent of whatever a failed parse
        // left in the variable.
        if (!CVoxenUtil::ParseIntValue(value, text)) value = 0;
    } else if constexpr (std::is_same_v<T, double>) {
        if (!CVoxenUtil::ParseDoubleValue(value, text)) value = 0.0;
    } else {
        (void)CVoxenUtil::ParseStringValue(value, text);
    }
    (void)this->m_record.SetDefaultValue(value);
}

// ---- lists ----

template <class T>
CVectorTypeExtractor<T>::CVectorTypeExtractor(const int& id, const std::string& name)
    : CTypeExtractorBase<std::vector<T>>(id, name) {}

template <class T>
void CVectorTypeExtractor<T>::SetDefaultValue(const std::string& text) {
    std::vector<T> values;
    if constexpr (std::is_same_v<T, int32_t>) {
        VoxenTextCursor cursor(text);
        // The header's upper bound is not compared with the number of values read: "(0..2) 5 6"
        // gives the two values 5 and 6. Without a header, as in "5 6", nothing is read and the
        // list stays empty.
        if (SkipListHeader(cursor)) {
            int value = 0;
            while (cursor.ReadInt(value)) values.push_back(value);
        }
    } else if constexpr (std::is_same_v<T, double>) {
        (void)CVoxenUtil::ParseDoubleList(values, text);
    } else {
        (void)CVoxenUtil::ParseStringList(values, text);
    }
    (void)this->m_record.SetDefaultValue(values);
}

// The header declares these instantiations extern and the member bodies are visible only here, so
// a new value type needs a line in both places or linking fails.
template class CTypeExtractor<int32_t>;
template class CTypeExtractor<double>;
template class CTypeExtractor<std::string>;
template class CVectorTypeExtractor<int32_t>;
template class CVectorTypeExtractor<double>;
template class CVectorTypeExtractor<std::string>;

// ---- the choice of extractor ----

std::shared_ptr<ITypeExtractor> ITypeExtractor::Factory(const std::string& baseType, int dimension,
                                                        const int& id, const std::string& name) {
    const BaseType type = ClassifyBaseType(baseType);
    if (dimension == 0) {
        switch (type) {
            case BaseType::Int:
                return std::make_shared<CTypeExtractor<int32_t>>(id, name);
            case BaseType::Double:
                return std::make_shared<CTypeExtractor<double>>(id, name);
            case BaseType::Text:
                return std::make_shared<CTypeExtractor<std::string>>(id, name);
            case BaseType::Unknown:
                // This call does not return, so control cannot run on from the scalar cases to the
                // shared throw at the end.
                ThrowUnknownType(__LINE__, "ITypeExtractor::Factory");
        }
    } else if (dimension == 1) {
        switch (type) {
            case BaseType::Int:
                return std::make_shared<CVectorTypeExtractor<int32_t>>(id, name);
            case BaseType::Double:
                return std::make_shared<CVectorTypeExtractor<double>>(id, name);
            case BaseType::Text:
                return std::make_shared<CVectorTypeExtractor<std::string>>(id, name);
            case BaseType::Unknown:
                break;
        }
    }
    ThrowUnknownType(__LINE__, "could not determine type of parameter");
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
