#include "calibration-core/src/transformation/calibration_transformator_tof2.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vigra/polynomial.hxx>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof2.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_tof.h"
#include "calibration-core/src/serialization/transformator_text_writer.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "calibration-core/src/transformation/monotonic_range.h"
#include "calibration-core/src/transformation/tof_family_common.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

CalibrationTransformatorTOF2Linear::CalibrationTransformatorTOF2Linear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical)
    : Transformator(std::move(functional), std::move(physical)), TransformatorFunctionalDegree(1) {}

CalibrationTransformatorTOF2Linear::CalibrationTransformatorTOF2Linear(
    const CalibrationTransformatorTOF2Linear& other)
    : ICloneable(),
      ICalibrationTransformator(),
      ICalibrationSerializationTransformators(),
      Transformator(other.GetFunctionalConstants(), other.GetPhysicalConstants(), other.GetIndexOffset(),
                    other.GetMeasurementModeInfo()),
      TransformatorFunctionalDegree(1) {}

ICloneablePtr CalibrationTransformatorTOF2Linear::Clone() const {
    return std::make_shared<CalibrationTransformatorTOF2Linear>(*this);
}

std::string CalibrationTransformatorTOF2Linear::ToString() const {
    return Describe<ICalibrationConstantsFunctionalTOF2, ICalibrationConstantsPhysicalTOF>(
        GetSerializationPrefix());
}

std::pair<double, double> CalibrationTransformatorTOF2Linear::monotonicMassRange(double mass) const {
    const auto functional =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF2>(HeldFunctionalConstants());
    if (!functional) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationTransformatorTOF2Linear::monotonicMassRange: the functional "
                                  "constants are not of type ICalibrationConstantsFunctionalTOF2."));
    }
    const std::vector<double> coefficients{functional->GetC0(), std::sqrt(1e12 / functional->GetC1())};
    const vigra::Polynomial<double> polynomial(coefficients.begin(),
                                               static_cast<unsigned>(coefficients.size() - 1));
    const auto range = monotonicPolyShiftedSqrtRange(polynomial, mass, functional->GetShift());
    return range;
}

std::pair<double, double> CalibrationTransformatorTOF2Linear::usableMassRange(double mass, double) const {
    return static_cast<const ICalibrationTransformator&>(*this).monotonicMassRange(mass);
}

void CalibrationTransformatorTOF2Linear::SerializeToBlob(std::vector<unsigned char>& blob) const {
    CCOConversionUtil::SerializeTOF2ToBlob(shared_from_this(), blob);
}

std::uint16_t CalibrationTransformatorTOF2Linear::GetLegacyCalibrationType() const {
    const bool compensated = IsTemperatureCompensated(HeldFunctionalConstants());
    const bool withMode = HeldMeasurementModeInfo() != nullptr;
    if (compensated) {
        return withMode ? 12 : 10;
    }
    return withMode ? 11 : 9;
}

void CalibrationTransformatorTOF2Linear::SerializeToString(std::string& text) const {
    SerializeTransformatorTemplate(shared_from_this(), text);
}

std::string CalibrationTransformatorTOF2Linear::GetSerializationPrefix() const {
    return kSerializationPrefix;
}

void CalibrationTransformatorTOF2Linear::SerializeDataToString(std::string& text) const {
    RequireFunctional("SerializeDataToString");
    RequirePhysical("SerializeDataToString");
    AppendTofFamilyData(kClassName, kSerializationPrefix, HeldPhysicalConstants(), HeldFunctionalConstants(),
                        text);
}

CalibrationTransformatorTOF2Quadratic::CalibrationTransformatorTOF2Quadratic(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical)
    : Transformator(std::move(functional), std::move(physical)), TransformatorFunctionalDegree(2) {}

CalibrationTransformatorTOF2Quadratic::CalibrationTransformatorTOF2Quadratic(
    const CalibrationTransformatorTOF2Quadratic& other)
    : ICloneable(),
      ICalibrationTransformator(),
      ICalibrationSerializationTransformators(),
      Transformator(other.GetFunctionalConstants(), other.GetPhysicalConstants(), other.GetIndexOffset(),
                    other.GetMeasurementModeInfo()),
      TransformatorFunctionalDegree(2) {}

ICloneablePtr CalibrationTransformatorTOF2Quadratic::Clone() const {
    return std::make_shared<CalibrationTransformatorTOF2Quadratic>(*this);
}

std::string CalibrationTransformatorTOF2Quadratic::ToString() const {
    return Describe<ICalibrationConstantsFunctionalTOF2, ICalibrationConstantsPhysicalTOF>(
        GetSerializationPrefix());
}

std::pair<double, double> CalibrationTransformatorTOF2Quadratic::monotonicMassRange(double mass) const {
    const auto functional =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF2>(HeldFunctionalConstants());
    if (!functional) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationTransformatorTOF2Quadratic::monotonicMassRange: the functional "
                                  "constants are not of type ICalibrationConstantsFunctionalTOF2."));
    }
    const std::vector<double> coefficients{functional->GetC0(), std::sqrt(1e12 / functional->GetC1()),
                                           functional->GetC2()};
    const vigra::Polynomial<double> polynomial(coefficients.begin(),
                                               static_cast<unsigned>(coefficients.size() - 1));
    const auto range = monotonicPolyShiftedSqrtRange(polynomial, mass, functional->GetShift());
    return convertibleMassRange(*this, range.first, range.second);
}

std::pair<double, double> CalibrationTransformatorTOF2Quadratic::usableMassRange(double mass, double) const {
    return static_cast<const ICalibrationTransformator&>(*this).monotonicMassRange(mass);
}

void CalibrationTransformatorTOF2Quadratic::SerializeToBlob(std::vector<unsigned char>& blob) const {
    CCOConversionUtil::SerializeTOF2ToBlob(shared_from_this(), blob);
}

std::uint16_t CalibrationTransformatorTOF2Quadratic::GetLegacyCalibrationType() const {
    const bool compensated = IsTemperatureCompensated(HeldFunctionalConstants());
    const bool withMode = HeldMeasurementModeInfo() != nullptr;
    if (compensated) {
        return withMode ? 12 : 10;
    }
    return withMode ? 11 : 9;
}

void CalibrationTransformatorTOF2Quadratic::SerializeToString(std::string& text) const {
    SerializeTransformatorTemplate(shared_from_this(), text);
}

std::string CalibrationTransformatorTOF2Quadratic::GetSerializationPrefix() const {
    return kSerializationPrefix;
}

void CalibrationTransformatorTOF2Quadratic::SerializeDataToString(std::string& text) const {
    RequireFunctional("SerializeDataToString");
    RequirePhysical("SerializeDataToString");
    AppendTofFamilyData(kClassName, kSerializationPrefix, HeldPhysicalConstants(), HeldFunctionalConstants(),
                        text);
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
