#pragma once
// The legacy factory interfaces through which older code obtains calibrations and reference keys as
// raw objects: ICalibSerializationFactory hands a calibration out through its ICalibSerialization
// view, IRefCalibKeyFactory makes the measurement-mode key of a reference calibration blob.

#include <memory>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalib_serialization.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/irefcalibkey.h"

namespace qorv {
namespace nrxlegacy {

class ICalibSerializationFactory {
public:
    /// The calibration of a text form through its legacy view; empty when it has none. The pointer
    /// keeps the calibration alive.
    virtual std::shared_ptr<ICalibSerialization> CreateCalibSerializationFromString(
        const std::string& text) const = 0;
    /// The same for a blob.
    virtual std::shared_ptr<ICalibSerialization> CreateCalibSerializationFromBlob(
        const std::vector<unsigned char>& blob) const = 0;
    /// Does nothing: the shared pointer ends the calibration's life.
    virtual void ReleaseCalibSerialization(const std::shared_ptr<ICalibSerialization>& calibration) const = 0;
    virtual ~ICalibSerializationFactory() = default;

protected:
    ICalibSerializationFactory() = default;
    ICalibSerializationFactory(const ICalibSerializationFactory&) = default;
    ICalibSerializationFactory& operator=(const ICalibSerializationFactory&) = default;
};

class IRefCalibKeyFactory {
public:
    /// The key of the calibration in `blob`, copied from its measurement-mode information; empty
    /// when the calibration is empty or carries no such information.
    virtual std::unique_ptr<IRefCalibKey> CreateRefCalibKey(const std::vector<unsigned char>& blob) const = 0;
    /// Destroys the key, when there is one.
    virtual void ReleaseRefCalibKey(std::unique_ptr<IRefCalibKey>& key) const = 0;
    virtual ~IRefCalibKeyFactory() = default;

protected:
    IRefCalibKeyFactory() = default;
    IRefCalibKeyFactory(const IRefCalibKeyFactory&) = default;
    IRefCalibKeyFactory& operator=(const IRefCalibKeyFactory&) = default;
};

}  // namespace nrxlegacy
}  // namespace qorv
