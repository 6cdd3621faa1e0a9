#pragma once
// The factory that turns stored calibrations into transformators and back.
//
// Only the destructor so far: the data-access core stores and hands out this factory without
// calling it. The factory's operations are added together with the calibration serialization.

namespace qorv {
namespace calibration {

class ICalibrationTransformatorFactorySerialization {
public:
    virtual ~ICalibrationTransformatorFactorySerialization() = default;

protected:
    ICalibrationTransformatorFactorySerialization() = default;
    ICalibrationTransformatorFactorySerialization(const ICalibrationTransformatorFactorySerialization&) =
        default;
    ICalibrationTransformatorFactorySerialization& operator=(
        const ICalibrationTransformatorFactorySerialization&) = default;
};

}  // namespace calibration
}  // namespace qorv
