#pragma once
// The serialization factory: the one object through which calibrations become blobs or text and
// back, plus the two legacy factory interfaces built on it. It holds only a transformator factory,
// shared by its clones, with which every reader builds the transformators it returns.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalib_serialization_factory.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/irefcalibkey.h"

namespace qorv {
namespace calibration {

using ICalibrationTransformatorFactorySerializationPtr =
    std::shared_ptr<ICalibrationTransformatorFactorySerialization>;

namespace Transformation {

class CalibrationTransformatorFactorySerialization
    : public virtual ICloneable,
      public virtual ICalibrationTransformatorFactorySerialization,
      public virtual nrxlegacy::ICalibSerializationFactory,
      public virtual nrxlegacy::IRefCalibKeyFactory {
public:
    /// With a transformator factory of its own.
    CalibrationTransformatorFactorySerialization();
    /// Shares `other`'s transformator factory.
    CalibrationTransformatorFactorySerialization(const CalibrationTransformatorFactorySerialization& other) =
        default;
    CalibrationTransformatorFactorySerialization& operator=(
        const CalibrationTransformatorFactorySerialization&) = delete;

    ICloneablePtr Clone() const override;

    void SerializeToBlob(ICalibrationTransformatorPtr transformator,
                         std::vector<unsigned char>& blob) const override;
    void SerializeToBlob(ICalibrationTransformatorPtr transformator, std::vector<unsigned char>& blob,
                         std::uint8_t polarity, std::uint8_t acquisitionMode, std::uint8_t scanMode,
                         std::uint8_t msmsLevel) const override;
    ICalibrationTransformatorPtr DeserializeFromBlob(const std::vector<unsigned char>& blob) const override;
    void SerializeToString(ICalibrationTransformatorPtr transformator, std::string& text) const override;
    ICalibrationTransformatorPtr DeserializeFromString(const std::string& text) const override;
    int GetStringVersionNumberOfStringPrefix(const std::string& text) const override;

    std::shared_ptr<nrxlegacy::ICalibSerialization> CreateCalibSerializationFromString(
        const std::string& text) const override;
    std::shared_ptr<nrxlegacy::ICalibSerialization> CreateCalibSerializationFromBlob(
        const std::vector<unsigned char>& blob) const override;
    void ReleaseCalibSerialization(const std::shared_ptr<nrxlegacy::ICalibSerialization>&) const override {}

    std::unique_ptr<nrxlegacy::IRefCalibKey> CreateRefCalibKey(
        const std::vector<unsigned char>& blob) const override;
    void ReleaseRefCalibKey(std::unique_ptr<nrxlegacy::IRefCalibKey>& key) const override { key.reset(); }

    /// The transformator factory the readers build with (shared with every clone).
    const ICalibrationTransformatorFactoryPtr& GetTransformatorFactory() const noexcept {
        return m_transformatorFactory;
    }

private:
    ICalibrationTransformatorFactoryPtr m_transformatorFactory;
};

/// The key of a reference calibration: valid flag, polarity, acquisition mode, scan mode and MS/MS
/// level copied from the key it is made from (255 = unknown).
class CCORefCalibKeyImpl : public nrxlegacy::IRefCalibKey {
public:
    explicit CCORefCalibKeyImpl(const nrxlegacy::IRefCalibKey& key)
        : m_valid(key.IsValid()),
          m_polarity(key.GetPolarity()),
          m_acquisitionMode(key.GetAcquisitionMode()),
          m_scanMode(key.GetScanMode()),
          m_msmsLevel(key.GetMSMSLevel()) {}

    bool IsValid() const override { return m_valid; }
    std::uint8_t GetPolarity() const override { return m_polarity; }
    std::uint8_t GetAcquisitionMode() const override { return m_acquisitionMode; }
    std::uint8_t GetScanMode() const override { return m_scanMode; }
    std::uint8_t GetMSMSLevel() const override { return m_msmsLevel; }

private:
    bool m_valid;
    std::uint8_t m_polarity;
    std::uint8_t m_acquisitionMode;
    std::uint8_t m_scanMode;
    std::uint8_t m_msmsLevel;
};

}  // namespace Transformation

/// A new serialization factory with a transformator factory of its own.
ICalibrationTransformatorFactorySerializationPtr CreateCalibrationTransformatorFactorySerialization();

/// A deep copy of `transformator` through its Clone; an empty pointer gives an empty pointer. A
/// Clone that returns something that is not a transformator raises std::runtime_error.
ICalibrationTransformatorPtr CloneTransformator(const ICalibrationTransformatorConstPtr& transformator);

/// Registers one serialization factory and its transformator factory with the data-access core,
/// once per process; later calls change nothing. True when both are registered.
bool RegisterCalibrationFactories();

}  // namespace calibration
}  // namespace qorv
