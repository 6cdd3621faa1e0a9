#pragma once
// The TOF2 transformators of degree 1 and 2: the TOF formulas over the shifted mass m + c4, from the
// TOF2 functional constants (plain or temperature-compensated) and the TOF physical constants.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/transformation/policies/constants_setting_policies.h"
#include "calibration-core/src/transformation/policies/raw_index_policies.h"
#include "calibration-core/src/transformation/policies/raw_mass_policies.h"
#include "calibration-core/src/transformation/transformator.h"
#include "calibration-core/src/transformation/transformator_functional_degree.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// The TOF2 transformator of degree 1: raw = t0 + sgnsqrt(k1 * (m + m0)).
class CalibrationTransformatorTOF2Linear final
    : public Transformator<CalibrationTransformatorTOF2Linear, RMShift<RMLinear<SquareRoot>>, RILinear,
                           ConstantsSettingNoAction>,
      public TransformatorFunctionalDegree {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorTOF2Linear";
    static constexpr const char* kSerializationPrefix = "V1.0CTOF2CalibrationConstants";

    /// Functional constants are set before physical ones; constants of the wrong kind make the
    /// constructor fail.
    CalibrationTransformatorTOF2Linear(ICalibrationConstantsFunctionalPtr functional,
                                       ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorTOF2Linear(const CalibrationTransformatorTOF2Linear& other);
    CalibrationTransformatorTOF2Linear& operator=(const CalibrationTransformatorTOF2Linear&) = delete;

    ICloneablePtr Clone() const override;
    std::string ToString() const override;
    /// The interval around mass on which the flight time rises; constants of another family raise
    /// std::invalid_argument.
    std::pair<double, double> monotonicMassRange(double mass) const override;
    /// monotonicMassRange(mass); the acceptable error is not used.
    std::pair<double, double> usableMassRange(double mass, double acceptableError) const override;

    /// The TOF2 block of the legacy type (56, 68, 56 + 4 or 80 bytes and the lists).
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    /// 9 plain, 10 compensated, 11 plain with key, 12 compensated with key.
    std::uint16_t GetLegacyCalibrationType() const override;
    void SerializeToString(std::string& text) const override;
    std::string GetSerializationPrefix() const override;
    /// Prefix, physical and functional constants, twice, then one blank.
    void SerializeDataToString(std::string& text) const override;
};

/// The TOF2 transformator of degree 2: raw = k2 * (m + m0) + sgnsqrt(k1 * (m + m0)) + t0.
class CalibrationTransformatorTOF2Quadratic final
    : public Transformator<CalibrationTransformatorTOF2Quadratic, RMShift<RMQuadratic<SquareRoot>>, RILinear,
                           ConstantsSettingNoAction>,
      public TransformatorFunctionalDegree {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorTOF2Quadratic";
    static constexpr const char* kSerializationPrefix = "V1.0CTOF2CalibrationConstants";

    /// Functional constants are set before physical ones; constants of the wrong kind make the
    /// constructor fail.
    CalibrationTransformatorTOF2Quadratic(ICalibrationConstantsFunctionalPtr functional,
                                          ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorTOF2Quadratic(const CalibrationTransformatorTOF2Quadratic& other);
    CalibrationTransformatorTOF2Quadratic& operator=(const CalibrationTransformatorTOF2Quadratic&) = delete;

    ICloneablePtr Clone() const override;
    std::string ToString() const override;
    /// The interval around mass on which the flight time rises, narrowed to the masses whose round trip mass
    /// -> raw -> mass succeeds; constants of another family raise std::invalid_argument.
    std::pair<double, double> monotonicMassRange(double mass) const override;
    /// monotonicMassRange(mass); the acceptable error is not used.
    std::pair<double, double> usableMassRange(double mass, double acceptableError) const override;

    /// The TOF2 block of the legacy type (56, 68, 56 + 4 or 80 bytes and the lists).
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    /// 9 plain, 10 compensated, 11 plain with key, 12 compensated with key.
    std::uint16_t GetLegacyCalibrationType() const override;
    void SerializeToString(std::string& text) const override;
    std::string GetSerializationPrefix() const override;
    /// Prefix, physical and functional constants, twice, then one blank.
    void SerializeDataToString(std::string& text) const override;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
