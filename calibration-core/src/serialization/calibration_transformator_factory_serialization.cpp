/*
 * Wraps blob and text deserialization for the legacy interfaces and provides the clone helper for
 * transformators. The legacy calls first build a complete calibration through the factory's own
 * readers, then ask that object for the legacy interface they need. An object without that
 * interface gives an empty pointer, whereas errors raised while reading pass through to the
 * caller.
 */
#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"

#include <stdexcept>

#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"

namespace qorv {
namespace calibration {
namespace Transformation {

CalibrationTransformatorFactorySerialization::CalibrationTransformatorFactorySerialization()
    : m_transformatorFactory(CreateCalibrationTransformatorFactory()) {}

ICloneablePtr CalibrationTransformatorFactorySerialization::Clone() const {
    // The copy shares the transformator factory instead of creating a second one.
    return std::make_shared<CalibrationTransformatorFactorySerialization>(*this);
}

std::shared_ptr<nrxlegacy::ICalibSerialization>
CalibrationTransformatorFactorySerialization::CreateCalibSerializationFromString(
    const std::string& text) const {
    const ICalibrationTransformatorPtr calibration = DeserializeFromString(text);
    // The cast of a null pointer is null, so an empty calibration also ends in an empty result.
    auto* view = dynamic_cast<nrxlegacy::ICalibSerialization*>(calibration.get());
    // The view shares ownership of the calibration it belongs to.
    return view ? std::shared_ptr<nrxlegacy::ICalibSerialization>(calibration, view) : nullptr;
}

std::shared_ptr<nrxlegacy::ICalibSerialization>
CalibrationTransformatorFactorySerialization::CreateCalibSerializationFromBlob(
    const std::vector<unsigned char>& blob) const {
    const ICalibrationTransformatorPtr calibration = DeserializeFromBlob(blob);
    auto* view = dynamic_cast<nrxlegacy::ICalibSerialization*>(calibration.get());
    // As in the text variant, the returned pointer keeps the whole calibration alive and not just
    // the interface part.
    return view ? std::shared_ptr<nrxlegacy::ICalibSerialization>(calibration, view) : nullptr;
}

std::unique_ptr<nrxlegacy::IRefCalibKey> CalibrationTransformatorFactorySerialization::CreateRefCalibKey(
    const std::vector<unsigned char>& blob) const {
    const ICalibrationTransformatorPtr calibration = DeserializeFromBlob(blob);
    if (!calibration) {
        return nullptr;
    }
    // The key found below is a raw pointer into this object, so info has to stay in scope until
    // the key has been copied.
    const IMeasurementModeInfoPtr info = calibration->GetMeasurementModeInfo();
    const auto* key = dynamic_cast<const nrxlegacy::IRefCalibKey*>(info.get());
    if (key == nullptr) {
        return nullptr;
    }
    // The copy takes over the five key values, so the result stays valid after the calibration and
    // its mode info are released.
    return std::make_unique<CCORefCalibKeyImpl>(*key);
}

}  // namespace Transformation

ICalibrationTransformatorFactorySerializationPtr CreateCalibrationTransformatorFactorySerialization() {
    return std::make_shared<Transformation::CalibrationTransformatorFactorySerialization>();
}

ICalibrationTransformatorPtr CloneTransformator(const ICalibrationTransformatorConstPtr& transformator) {
    if (!transformator) {
        return nullptr;
    }
    const ICloneable& source = *transformator;
    // A Clone that returns an empty pointer also fails this cast and ends in the exception below.
    auto copy = std::dynamic_pointer_cast<ICalibrationTransformator>(source.Clone());
    if (!copy) {
        // A plain error: this is a fault of a Clone implementation, not of stored data.
        throw std::runtime_error(
            "Error while cloning an object. It is not of type ICloneable. This means there's an error in an "
            "object's Clone() implementation.");
    }
    return copy;
}

}  // namespace calibration
}  // namespace qorv
