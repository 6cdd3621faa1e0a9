#pragma once
// The generic linear calibration: mass = c1 * raw + c0 and raw = (index + indexOffset) * a1 + a0,
// from the Linear functional and physical constants.

#include <cstdint>
#include <string>
#include <vector>

#include "calibration-core/src/transformation/policies/constants_setting_policies.h"
#include "calibration-core/src/transformation/policies/raw_index_policies.h"
#include "calibration-core/src/transformation/policies/raw_mass_policies.h"
#include "calibration-core/src/transformation/transformator.h"
#include "calibration-core/src/transformation/transformator_functional_degree.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class CalibrationTransformatorLinear final
    : public Transformator<CalibrationTransformatorLinear, RMInverse<RMLinear<NoSquareRoot>>, RILinear,
                           ConstantsSettingNoAction>,
      public TransformatorFunctionalDegree {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorLinear";
    static constexpr const char* kSerializationPrefix = "V3.0CLinearCalibrationConstants";

    /// The identity: c0 = 0, c1 = 1, a0 = 0, a1 = 1.
    CalibrationTransformatorLinear();
    CalibrationTransformatorLinear(ICalibrationConstantsFunctionalPtr functional,
                                   ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorLinear(const CalibrationTransformatorLinear& other);
    CalibrationTransformatorLinear& operator=(const CalibrationTransformatorLinear&) = delete;

    std::string ToString() const override;

    /// The 16-byte linear block: c0, c1 of the functional constants (the physical ones are not kept).
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    /// 4098, with or without a measurement-mode key.
    std::uint16_t GetLegacyCalibrationType() const override;
    /// The prefix and the functional constants, each time followed by the token -1, twice.
    void SerializeDataToString(std::string& text) const override;
};

/// A default-constructed (identity) Linear transformator.
ICalibrationTransformatorPtr MakeDefaultLinearTransformator();

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
