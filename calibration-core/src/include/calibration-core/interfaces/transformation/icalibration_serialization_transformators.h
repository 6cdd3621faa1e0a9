#pragma once
// Writing a transformator: its legacy binary block(s) and its text form. Every transformator
// implements this interface; the persistence layer writes the surrounding text and block headers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"

namespace qorv {
namespace calibration {

class ICalibrationSerializationTransformators;
using ICalibrationSerializationTransformatorsPtr = std::shared_ptr<ICalibrationSerializationTransformators>;
using ICalibrationSerializationTransformatorsConstPtr =
    std::shared_ptr<const ICalibrationSerializationTransformators>;

class ICalibrationSerializationTransformators : public virtual ICloneable {
public:
    /// Appends the family's legacy calibration block or blocks (little-endian, packed).
    virtual void SerializeToBlob(std::vector<unsigned char>& blob) const = 0;
    /// The legacy block type number of the family.
    virtual std::uint16_t GetLegacyCalibrationType() const = 0;
    /// Replaces `text` with the complete text form of the transformator.
    virtual void SerializeToString(std::string& text) const = 0;
    /// The family's prefix token of the text form, e.g. "V3.0COndrexaCalibrationConstants".
    virtual std::string GetSerializationPrefix() const = 0;
    /// Writes the family's data part of the text form into `text`.
    virtual void SerializeDataToString(std::string& text) const = 0;

protected:
    ICalibrationSerializationTransformators() = default;
    ICalibrationSerializationTransformators(const ICalibrationSerializationTransformators&) = default;
    ICalibrationSerializationTransformators& operator=(const ICalibrationSerializationTransformators&) =
        default;
};

}  // namespace calibration
}  // namespace qorv
