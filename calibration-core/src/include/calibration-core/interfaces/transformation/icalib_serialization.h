#pragma once
// The older serialization interface, through which the legacy serialization factory reaches the
// template transformators. The template answers both operations through
// ICalibrationSerializationTransformators on the same object, so the most-derived class writes.

#include <string>
#include <vector>

namespace qorv {
namespace nrxlegacy {

class ICalibSerialization {
public:
    /// Receives the text form.
    virtual void SerializeString(std::string& text) const = 0;
    /// Receives the legacy binary block.
    virtual void SerializeBlob(std::vector<unsigned char>& blob) const = 0;
    virtual ~ICalibSerialization() = default;

protected:
    ICalibSerialization() = default;
    ICalibSerialization(const ICalibSerialization&) = default;
    ICalibSerialization& operator=(const ICalibSerialization&) = default;
};

}  // namespace nrxlegacy
}  // namespace qorv
