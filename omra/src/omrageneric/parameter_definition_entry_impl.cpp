#include "omra/src/omrageneric/parameter_definition_entry_impl.h"

namespace QORV {
namespace OMRA {

// The six entry classes, built once here.
template class ParameterDefinitionEntryImpl<int32_t, int32_t>;
template class ParameterDefinitionEntryImpl<double, int32_t>;
template class ParameterDefinitionEntryImpl<std::string, int32_t>;
template class ParameterDefinitionEntryImpl<std::vector<int32_t>, int32_t>;
template class ParameterDefinitionEntryImpl<std::vector<double>, int32_t>;
template class ParameterDefinitionEntryImpl<std::vector<std::string>, int32_t>;

}  // namespace OMRA
}  // namespace QORV
