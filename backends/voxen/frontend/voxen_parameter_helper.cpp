/*
 * Distributes definitions given by id over typed name lists, choosing the list by the entry's
 * value type. An unusable entry ends the run with an exception and nothing already appended is
 * taken back, so a caller who needs all or nothing must fill a fresh collection.
 */
#include "backends/voxen/frontend/voxen_parameter_helper.h"

#include <string>
#include <vector>

#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

/// The list of `collection` for a value type; null for a code that names none.
ParameterDefinitionCollectionAllTypes::List* ListOf(ParameterDefinitionCollectionAllTypes& collection,
                                                    ParameterValueType type) {
    // There is no default branch: a value outside the six cases leaves the switch and reaches the
    // null return.
    switch (type) {
        case ParameterValueTypeInt32:
            return &collection.Of<int32_t>();
        case ParameterValueTypeReal64:
            return &collection.Of<double>();
        case ParameterValueTypeString:
            return &collection.Of<std::string>();
        case ParameterValueTypeVecInt32:
            return &collection.Of<std::vector<int32_t>>();
        case ParameterValueTypeVecReal64:
            return &collection.Of<std::vector<double>>();
        case ParameterValueTypeVecString:
            return &collection.Of<std::vector<std::string>>();
    }
    return nullptr;
}

}  // namespace

void AddParameterDefinitionsByType(
    std::shared_ptr<ParameterDefinitionCollectionAllTypes>& collection,
    const std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& entries) {
    if (!collection) return;
    Translated([&] {
        for (const auto& [id, entry] : entries) {
            // The entry is tested first so that GetValueType is not called through an empty
            // pointer; both failures then meet in the check below.
            ParameterDefinitionCollectionAllTypes::List* list =
                entry ? ListOf(*collection, entry->GetValueType()) : nullptr;
            if (list == nullptr) {
                throw COMRAContentException(
                    OmraError::UnexpectedParameterValueType, __FILE__, __LINE__,
                    "Available CVoxenWriteProcessedData::SetParameterDefinitionCollection("
                    "const ParameterDefinitionCollectionAllTypes& collection)");
            }
            // Appends without looking for the name or id, so a second call with the same entries
            // lists them twice.
            list->emplace_back(entry->GetName(), id);
        }
    });
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
