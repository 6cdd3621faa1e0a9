#pragma once
// Fixed values shared by the back ends:
// - the initialisation values, per column of the KVF quick-information table the value that
//   marks an entry as "not set";
// - the accessors of a peak's attribute record (attribute name to value, in byte order of the
//   names), which the Voxen peak-list reader hands to the Voxen peak-list writer.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace QORV {
namespace OMRA {

/// Initialisation values. An index outside the table raises COMRAInvalidIndexException code 32
/// ("invalid index for initialization value: <index> , maximum number of entries : <n>").
/// Eight entries: 0, 0, 0, 0, 255, 255, 255, -1.
const int32_t& GetInt32InitializationValue(uint32_t index);
/// Four entries, -1.0 each.
const float& GetReal32InitializationValue(uint32_t index);
/// One entry, (-1.0, -1.0).
const std::pair<float, float>& GetReal32PairInitializationValue(int32_t index);
/// One entry, empty.
const std::vector<float>& GetVectorInitializationValue(int32_t index);

/// A peak's attributes: name to value, ordered by the names' bytes.
using PeakAttributes = std::map<std::string, double>;

/// Replaces `names` with the attribute names in map order.
void GetAttributeNames(const PeakAttributes& attributes, std::vector<std::string>& names);
/// The value stored under `name`, 0.0 when there is none.
double GetAttributeValue(const PeakAttributes& attributes, const std::string& name);

}  // namespace OMRA
}  // namespace QORV
