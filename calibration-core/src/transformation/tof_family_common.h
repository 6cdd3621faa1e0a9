#pragma once
// What the TOF and TOF2 transformators share beyond the template: one class template for the four
// concrete classes (linear and quadratic, TOF and TOF2), which differ only in their raw-mass
// policy, their family (functional constants, block layout, text prefix, legacy types) and their
// degree. The concrete classes name themselves and choose the policy.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof2.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_tof.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/imeasurement_mode_info.h"
#include "calibration-core/src/transformation/policies/constants_setting_policies.h"
#include "calibration-core/src/transformation/policies/raw_index_policies.h"
#include "calibration-core/src/transformation/transformator.h"
#include "calibration-core/src/transformation/transformator_functional_degree.h"

namespace qorv {
namespace calibration {
namespace Transformation {

enum class TofFamilyKind { Tof, Tof2 };

template <TofFamilyKind Kind>
struct TofFamilyTraits;
template <>
struct TofFamilyTraits<TofFamilyKind::Tof> {
    using FunctionalView = ICalibrationConstantsFunctionalTOF1;
    static constexpr const char* kSerializationPrefix = "V3.0CTOFCalibrationConstants";
};
template <>
struct TofFamilyTraits<TofFamilyKind::Tof2> {
    using FunctionalView = ICalibrationConstantsFunctionalTOF2;
    static constexpr const char* kSerializationPrefix = "V1.0CTOF2CalibrationConstants";
};

/// The legacy block type: TOF 1 plain, 2 compensated with key, 3 compensated, 4 plain with key;
/// TOF2 9 plain, 10 compensated, 11 plain with key, 12 compensated with key. Compensated means
/// functional constants with the temperature-compensation view.
std::uint16_t TofFamilyLegacyType(TofFamilyKind kind, const ICalibrationConstantsFunctionalPtr& functional,
                                  const IMeasurementModeInfoPtr& modeInfo);

/// The interval around `mass` on which the flight time c0 + r * x (+ c2 * x^2 from degree 2,
/// + c3 * x^3 for the TOF2 degree 3) rises, x = sqrt(m + m0), r = sqrt(1e12 / c1) and m0 the TOF2
/// shift (0 for TOF); for degree 2 narrowed to the masses whose round trip through
/// `transformator` succeeds. Functional constants of the
/// other family raise std::invalid_argument naming `className`.
std::pair<double, double> TofFamilyMonotonicMassRange(const ICalibrationTransformator& transformator,
                                                      const char* className, TofFamilyKind kind, int degree,
                                                      const ICalibrationConstantsFunctionalPtr& functional,
                                                      double mass);

/// Appends the block of the family's legacy type (the TOF or the TOF2 layout).
void WriteTofFamilyBlock(TofFamilyKind kind, const ICalibrationTransformatorConstPtr& transformator,
                         std::vector<unsigned char>& blob);

/// The prefix token(s) of the family section: the family's prefix, preceded by
/// "V1.0CTOF2TemperatureCompensatedCalibrationConstants " for TOF2 constants with temperature
/// compensation.
std::string TofFamilyDataPrefix(TofFamilyKind kind, const ICalibrationConstantsFunctionalPtr& functional);

/// Appends prefix, blank, physical text, functional text, twice, then one blank. Constants without
/// the serialization view raise std::invalid_argument naming `className`.
void AppendTofFamilyData(const char* className, const std::string& prefix,
                         const ICalibrationConstantsPhysicalPtr& physical,
                         const ICalibrationConstantsFunctionalPtr& functional, std::string& text);

/// The TOF and TOF2 transformators: Concrete (final, with kClassName) with the raw-mass policy
/// RawMass over a linear time axis, of family Kind and functional degree Degree.
template <class Concrete, class RawMass, TofFamilyKind Kind, int Degree>
class TofFamilyTransformator : public Transformator<Concrete, RawMass, RILinear, ConstantsSettingNoAction>,
                               public TransformatorFunctionalDegree {
    using Base = Transformator<Concrete, RawMass, RILinear, ConstantsSettingNoAction>;
    using FunctionalView = typename TofFamilyTraits<Kind>::FunctionalView;

public:
    static constexpr const char* kSerializationPrefix = TofFamilyTraits<Kind>::kSerializationPrefix;

    std::string ToString() const override {
        return this->template Describe<FunctionalView, ICalibrationConstantsPhysicalTOF>(
            kSerializationPrefix);
    }
    /// The interval around mass on which the flight time rises (for the quadratic classes narrowed
    /// to the masses whose round trip mass -> raw -> mass succeeds); constants of another family
    /// raise std::invalid_argument.
    std::pair<double, double> monotonicMassRange(double mass) const override {
        return TofFamilyMonotonicMassRange(*this, Concrete::kClassName, Kind, Degree,
                                           this->HeldFunctionalConstants(), mass);
    }
    /// monotonicMassRange(mass); the acceptable error is not used.
    std::pair<double, double> usableMassRange(double mass, double) const override {
        return static_cast<const ICalibrationTransformator&>(*this).monotonicMassRange(mass);
    }

    /// The block of the legacy type: TOF 40, 52, 64 or 40 + 4 bytes; TOF2 56, 68, 56 + 4 or 80
    /// bytes and the lists.
    void SerializeToBlob(std::vector<unsigned char>& blob) const override {
        WriteTofFamilyBlock(Kind, this->shared_from_this(), blob);
    }
    std::uint16_t GetLegacyCalibrationType() const override {
        return TofFamilyLegacyType(Kind, this->HeldFunctionalConstants(), this->HeldMeasurementModeInfo());
    }
    /// Prefix, physical and functional constants, twice, then one blank. TOF2 constants with
    /// temperature compensation put the compensated prefix before the TOF2 prefix, the two tokens
    /// their reader expects.
    void SerializeDataToString(std::string& text) const override {
        this->RequireFunctional("SerializeDataToString");
        this->RequirePhysical("SerializeDataToString");
        AppendTofFamilyData(Concrete::kClassName, TofFamilyDataPrefix(Kind, this->HeldFunctionalConstants()),
                            this->HeldPhysicalConstants(), this->HeldFunctionalConstants(), text);
    }

protected:
    /// Functional constants are set before physical ones; constants of the wrong kind make the
    /// constructor fail.
    TofFamilyTransformator(ICalibrationConstantsFunctionalPtr functional,
                           ICalibrationConstantsPhysicalPtr physical)
        : Base(std::move(functional), std::move(physical)), TransformatorFunctionalDegree(Degree) {}
    TofFamilyTransformator(const TofFamilyTransformator& other)
        : Base(other), TransformatorFunctionalDegree(other) {}
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
