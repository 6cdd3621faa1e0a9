#pragma once
// The text form of constants: bare numbers, each followed by one blank, on one line.

#include <memory>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"

namespace qorv {
namespace calibration {

class ICalibrationSerializationConstants : public virtual ICloneable {
public:
    /// Appends the object's values to `text`; never clears it.
    virtual void Serialize(std::string& text) const = 0;
};
using ICalibrationSerializationConstantsPtr = std::shared_ptr<ICalibrationSerializationConstants>;

class ICalibrationDeserializationConstants : public virtual ICloneable {
public:
    /// Reads the object's values from the front of `text` and returns the rest of that line
    /// (without its newline) for the next object of the same calibration.
    virtual std::string Deserialize(std::string text) = 0;
};
using ICalibrationDeserializationConstantsPtr = std::shared_ptr<ICalibrationDeserializationConstants>;

}  // namespace calibration
}  // namespace qorv
