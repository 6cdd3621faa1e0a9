#pragma once
// IAnonymousData: one serialized object that other software attached to an analysis, tagged
// with the GUID of its type. The holder does not know the type; a caller that does lets its own
// object read the bytes.

#include <cstdint>
#include <vector>

#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omradef/serializable_data.h"

namespace QORV {
namespace OMRA {

class IAnonymousData {
public:
    /// The GUID of the serialized object's type.
    virtual void GetGuid(GVL::GENERIC::CGuid& guid) const = 0;
    /// A copy of the serialized bytes.
    virtual void GetData(std::vector<uint8_t>& data) const = 0;
    /// Lets `target` read itself from the bytes, from their start: true. Empty data leave the
    /// target untouched: false. The target's exceptions pass through.
    virtual bool Deserialize(ISerializableData& target) const = 0;
    virtual ~IAnonymousData() = default;

protected:
    IAnonymousData() = default;
    IAnonymousData(const IAnonymousData&) = default;
    IAnonymousData& operator=(const IAnonymousData&) = default;
};

}  // namespace OMRA
}  // namespace QORV
