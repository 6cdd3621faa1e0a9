#pragma once
// The older interface of a measurement-mode key, through which the persistence layer looks up
// reference calibrations. It has no base; MeasurementModeInfo implements it beside
// IMeasurementModeInfo, and the persistence layer has a key of its own.

#include <cstdint>

namespace qorv {
namespace nrxlegacy {

class IRefCalibKey {
public:
    virtual bool IsValid() const = 0;
    virtual std::uint8_t GetPolarity() const = 0;
    virtual std::uint8_t GetAcquisitionMode() const = 0;
    virtual std::uint8_t GetScanMode() const = 0;
    virtual std::uint8_t GetMSMSLevel() const = 0;
    virtual ~IRefCalibKey() = 0;

protected:
    IRefCalibKey() = default;
    IRefCalibKey(const IRefCalibKey&) = default;
    IRefCalibKey& operator=(const IRefCalibKey&) = default;
};

inline IRefCalibKey::~IRefCalibKey() {}

}  // namespace nrxlegacy
}  // namespace qorv
