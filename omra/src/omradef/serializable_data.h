#pragma once
// ISerializableData: a record that a container stores as a typed blob. The type GUID names the
// record's class, so a reader can create the right object and let it read itself.

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/guid.h"

namespace QORV {
namespace OMRA {

class ISerializableData {
public:
    /// The GUID of the record's type.
    virtual GVL::GENERIC::CGuid GetTypeGuid() const = 0;
    /// Writes the record.
    virtual void Serialize(GVL::GENERIC::OBinaryBase& out) const = 0;
    /// Reads the record.
    virtual void Deserialize(GVL::GENERIC::IBinaryBase& in) = 0;
    virtual ~ISerializableData() = default;

protected:
    ISerializableData() = default;
    ISerializableData(const ISerializableData&) = default;
    ISerializableData& operator=(const ISerializableData&) = default;
    ISerializableData(ISerializableData&&) = default;
    ISerializableData& operator=(ISerializableData&&) = default;
};

/// Lets `data` read itself from `in`; returns the stream.
inline GVL::GENERIC::IBinaryBase& ReadSerializableData(GVL::GENERIC::IBinaryBase& in,
                                                       ISerializableData& data) {
    data.Deserialize(in);
    return in;
}

}  // namespace OMRA
}  // namespace QORV
