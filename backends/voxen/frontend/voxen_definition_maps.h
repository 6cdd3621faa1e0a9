#pragma once
// The typed parameter definitions of a Voxen definition table, in the two forms the back end
// keeps them:
//   VoxenDefinitionMaps                    the definition records by value type and id, from which
//                                          the definitions handed out are made;
//   ParameterDefinitionCollectionAllTypes  (name, id) per value type, in the order the table listed
//                                          them; the spectra type their parameter values with it
//                                          and the writer fills it from given definitions.
//
// Both hold six parts, one per value type of the parameter model, always in the order int,
// double, text, list of ints, list of doubles, list of texts. Of<T>() reaches the part of the
// value type T generically.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "omra/src/omrageneric/parameter_definition_record.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// Definition records by value type: id to record. An id stands at most once per map; the
/// first record stored for it stays.
struct VoxenDefinitionMaps {
    template <class T>
    using Map = std::map<int32_t, ParameterDefinitionRecord<T>>;

    Map<int32_t> ints;
    Map<double> doubles;
    Map<std::string> strings;
    Map<std::vector<int32_t>> intLists;
    Map<std::vector<double>> doubleLists;
    Map<std::vector<std::string>> stringLists;

    template <class T>
    Map<T>& Of();
    template <class T>
    const Map<T>& Of() const {
        return const_cast<VoxenDefinitionMaps*>(this)->Of<T>();
    }

    /// True when no map holds a record.
    bool Empty() const {
        return ints.empty() && doubles.empty() && strings.empty() && intLists.empty() &&
               doubleLists.empty() && stringLists.empty();
    }
};

template <>
inline VoxenDefinitionMaps::Map<int32_t>& VoxenDefinitionMaps::Of<int32_t>() {
    return ints;
}
template <>
inline VoxenDefinitionMaps::Map<double>& VoxenDefinitionMaps::Of<double>() {
    return doubles;
}
template <>
inline VoxenDefinitionMaps::Map<std::string>& VoxenDefinitionMaps::Of<std::string>() {
    return strings;
}
template <>
inline VoxenDefinitionMaps::Map<std::vector<int32_t>>& VoxenDefinitionMaps::Of<std::vector<int32_t>>() {
    return intLists;
}
template <>
inline VoxenDefinitionMaps::Map<std::vector<double>>& VoxenDefinitionMaps::Of<std::vector<double>>() {
    return doubleLists;
}
template <>
inline VoxenDefinitionMaps::Map<std::vector<std::string>>&
VoxenDefinitionMaps::Of<std::vector<std::string>>() {
    return stringLists;
}

/// (parameter name, id) per value type, in the order the parameters were accepted. A name or
/// an id may stand in more than one list when a table gives it twice.
struct ParameterDefinitionCollectionAllTypes {
    using List = std::vector<std::pair<std::string, int32_t>>;

    List ints;
    List doubles;
    List strings;
    List intLists;
    List doubleLists;
    List stringLists;

    template <class T>
    List& Of();
    template <class T>
    const List& Of() const {
        return const_cast<ParameterDefinitionCollectionAllTypes*>(this)->Of<T>();
    }

    /// Room for `count` entries in each list.
    void Reserve(std::size_t count) {
        for (List* list : {&ints, &doubles, &strings, &intLists, &doubleLists, &stringLists}) {
            list->reserve(count);
        }
    }
};

template <>
inline ParameterDefinitionCollectionAllTypes::List& ParameterDefinitionCollectionAllTypes::Of<int32_t>() {
    return ints;
}
template <>
inline ParameterDefinitionCollectionAllTypes::List& ParameterDefinitionCollectionAllTypes::Of<double>() {
    return doubles;
}
template <>
inline ParameterDefinitionCollectionAllTypes::List& ParameterDefinitionCollectionAllTypes::Of<std::string>() {
    return strings;
}
template <>
inline ParameterDefinitionCollectionAllTypes::List&
ParameterDefinitionCollectionAllTypes::Of<std::vector<int32_t>>() {
    return intLists;
}
template <>
inline ParameterDefinitionCollectionAllTypes::List&
ParameterDefinitionCollectionAllTypes::Of<std::vector<double>>() {
    return doubleLists;
}
template <>
inline ParameterDefinitionCollectionAllTypes::List&
ParameterDefinitionCollectionAllTypes::Of<std::vector<std::string>>() {
    return stringLists;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
