#pragma once
// The factory that builds calibration transformators.
//
// Only the destructor so far: the data-access core stores and hands out this factory without
// calling it. The factory's operations are added together with the transformators.

namespace qorv {
namespace calibration {

class ICalibrationTransformatorFactory {
public:
    virtual ~ICalibrationTransformatorFactory() = default;

protected:
    ICalibrationTransformatorFactory() = default;
    ICalibrationTransformatorFactory(const ICalibrationTransformatorFactory&) = default;
    ICalibrationTransformatorFactory& operator=(const ICalibrationTransformatorFactory&) = default;
};

}  // namespace calibration
}  // namespace qorv
