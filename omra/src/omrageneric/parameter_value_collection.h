#pragma once
// ParameterValueCollectionEx<T>: a stored list of (parameter identifier, value) pairs of one
// value type (int32_t, double or a vector of doubles), kept in the order added or read;
// identifiers need not be unique. The KVF back end keeps per-spectrum extension values in such
// collections and tells them apart by their type GUID.
//
// Stored form: the type's name magic, version 1.0, "CArray", the pair count (4 bytes, or 8
// under StorageAlignment64), then per pair the identifier (int32) and the value: int32, a
// double, or "CArray", count and the doubles. Pairs carry no tuple tag.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omradef/serializable_data.h"

namespace QORV {
namespace OMRA {

template <class T>
class ParameterValueCollectionEx : public ISerializableData, public std::vector<std::pair<int32_t, T>> {
public:
    using Pair = std::pair<int32_t, T>;
    using PairVector = std::vector<Pair>;

    ParameterValueCollectionEx() = default;
    ParameterValueCollectionEx(const ParameterValueCollectionEx&) = default;
    ParameterValueCollectionEx& operator=(const ParameterValueCollectionEx&) = default;
    ParameterValueCollectionEx(ParameterValueCollectionEx&&) = default;
    ParameterValueCollectionEx& operator=(ParameterValueCollectionEx&&) = default;
    ~ParameterValueCollectionEx() override = default;

    /// The type GUID text: "2A1B7298-02B6-4384-BC47-912342E9A59E" (int32_t),
    /// "F5CA6623-AB07-4F35-9C53-0461C9140534" (double), "EC8600F5-471D-4233-A9D7-38EE94935E86"
    /// (vector of doubles).
    static const std::string& GetTypeGuidString();

    GVL::GENERIC::CGuid GetTypeGuid() const override;
    /// Writes the stored form; the stream's FormatFlags are given back afterwards.
    void Serialize(GVL::GENERIC::OBinaryBase& out) const override;
    /// Reads the stored form. The name magic must match (GVL code 25); a stored version below
    /// 1.0 leaves the collection as it was after the version; 1.0 and newer are read in the
    /// layout of 1.0. The pairs are replaced only once all were read; the stream's FormatFlags
    /// are given back on every way out.
    void Deserialize(GVL::GENERIC::IBinaryBase& in) override;

    /// The value of the first pair with identifier `id`; false (and `value` untouched) when none.
    bool Find(int32_t id, T& value) const;
};

extern template class ParameterValueCollectionEx<int32_t>;
extern template class ParameterValueCollectionEx<double>;
extern template class ParameterValueCollectionEx<std::vector<double>>;

/// The value of the first pair with identifier `id`; false (and `value` untouched) when none.
bool Find(const std::vector<std::pair<int32_t, int32_t>>& pairs, int32_t id, int32_t& value);
bool Find(const std::vector<std::pair<int32_t, double>>& pairs, int32_t id, double& value);
bool Find(const std::vector<std::pair<int32_t, std::vector<double>>>& pairs, int32_t id,
          std::vector<double>& value);

}  // namespace OMRA
}  // namespace QORV
