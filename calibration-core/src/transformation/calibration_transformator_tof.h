#pragma once
// The TOF transformators: flight time = c0 + sgnsqrt(1e12 / c1 * m), and + c2 * m for the quadratic
// class, from the TOF functional and physical constants (plain or temperature-compensated).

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

/// The TOF transformator of degree 1: raw = t0 + sgnsqrt(k1 * m).
class CalibrationTransformatorTOFLinear final
    : public Transformator<CalibrationTransformatorTOFLinear, RMLinear<SquareRoot>, RILinear,
                           ConstantsSettingNoAction>,
      public TransformatorFunctionalDegree {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorTOFLinear";
    static constexpr const char* kSerializationPrefix = "V3.0CTOFCalibrationConstants";

    /// Functional constants are set before physical ones; constants of the wrong kind make the
    /// constructor fail.
    CalibrationTransformatorTOFLinear(ICalibrationConstantsFunctionalPtr functional,
                                      ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorTOFLinear(const CalibrationTransformatorTOFLinear& other);
    CalibrationTransformatorTOFLinear& operator=(const CalibrationTransformatorTOFLinear&) = delete;

    ICloneablePtr Clone() const override;
    std::string ToString() const override;
    /// The interval around mass on which the flight time rises; constants of another family raise
    /// std::invalid_argument.
    std::pair<double, double> monotonicMassRange(double mass) const override;
    /// monotonicMassRange(mass); the acceptable error is not used.
    std::pair<double, double> usableMassRange(double mass, double acceptableError) const override;

    /// The TOF block of the legacy type (40, 52, 64 or 40 + 4 bytes).
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    /// 1 plain, 2 compensated with key, 3 compensated, 4 plain with key.
    std::uint16_t GetLegacyCalibrationType() const override;
    void SerializeToString(std::string& text) const override;
    std::string GetSerializationPrefix() const override;
    /// Prefix, physical and functional constants, twice, then one blank.
    void SerializeDataToString(std::string& text) const override;
};

/// The TOF transformator of degree 2: raw = k2 * m + sgnsqrt(k1 * m) + t0.
class CalibrationTransformatorTOFQuadratic final
    : public Transformator<CalibrationTransformatorTOFQuadratic, RMQuadratic<SquareRoot>, RILinear,
                           ConstantsSettingNoAction>,
      public TransformatorFunctionalDegree {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorTOFQuadratic";
    static constexpr const char* kSerializationPrefix = "V3.0CTOFCalibrationConstants";

    /// Functional constants are set before physical ones; constants of the wrong kind make the
    /// constructor fail.
    CalibrationTransformatorTOFQuadratic(ICalibrationConstantsFunctionalPtr functional,
                                         ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorTOFQuadratic(const CalibrationTransformatorTOFQuadratic& other);
    CalibrationTransformatorTOFQuadratic& operator=(const CalibrationTransformatorTOFQuadratic&) = delete;

    ICloneablePtr Clone() const override;
    std::string ToString() const override;
    /// The interval around mass on which the flight time rises, narrowed to the masses whose round trip mass
    /// -> raw -> mass succeeds; constants of another family raise std::invalid_argument.
    std::pair<double, double> monotonicMassRange(double mass) const override;
    /// monotonicMassRange(mass); the acceptable error is not used.
    std::pair<double, double> usableMassRange(double mass, double acceptableError) const override;

    /// The TOF block of the legacy type (40, 52, 64 or 40 + 4 bytes).
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    /// 1 plain, 2 compensated with key, 3 compensated, 4 plain with key.
    std::uint16_t GetLegacyCalibrationType() const override;
    void SerializeToString(std::string& text) const override;
    std::string GetSerializationPrefix() const override;
    /// Prefix, physical and functional constants, twice, then one blank.
    void SerializeDataToString(std::string& text) const override;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
