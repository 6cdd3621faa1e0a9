#pragma once
// Sorting given parameter definitions into the typed name lists of the Voxen back end: the Voxen
// writer receives definitions by id and keeps them as a ParameterDefinitionCollectionAllTypes.

#include <cstdint>
#include <map>
#include <memory>

#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "omra/src/omradef/parameter_definition_entry.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// Appends (name, id) of each entry, ids ascending, to the collection's list of the entry's value
/// type. Nothing happens for an empty collection pointer. An entry of none of the six value types,
/// or an empty entry pointer, is COMRAContentException UnexpectedParameterValueType; the entries
/// before it stay appended.
void AddParameterDefinitionsByType(
    std::shared_ptr<ParameterDefinitionCollectionAllTypes>& collection,
    const std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& entries);

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
