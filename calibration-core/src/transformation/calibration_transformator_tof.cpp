#include "calibration-core/src/transformation/calibration_transformator_tof.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vigra/polynomial.hxx>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_tof.h"
#include "calibration-core/src/serialization/transformator_text_writer.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "calibration-core/src/transformation/monotonic_range.h"
#include "calibration-core/src/transformation/tof_family_common.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

CalibrationTransformatorTOFLinear::CalibrationTransformatorTOFLinear(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical)
    : Transformator(std::move(functional), std::move(physical)), TransformatorFunctionalDegree(1) {}

CalibrationTransformatorTOFLinear::CalibrationTransformatorTOFLinear(
    const CalibrationTransformatorTOFLinear& other)
    : ICloneable(),
      ICalibrationTransformator(),
      ICalibrationSerializationTransformators(),
      Transformator(other.GetFunctionalConstants(), other.GetPhysicalConstants(), other.GetIndexOffset(),
                    other.GetMeasurementModeInfo()),
      TransformatorFunctionalDegree(1) {}

ICloneablePtr CalibrationTransformatorTOFLinear::Clone() const {
    return std::shared_ptr<CalibrationTransformatorTOFLinear>(new CalibrationTransformatorTOFLinear(*this));
}

std::string CalibrationTransformatorTOFLinear::ToString() const {
    return Describe<ICalibrationConstantsFunctionalTOF1, ICalibrationConstantsPhysicalTOF>(
        GetSerializationPrefix());
}

std::pair<double, double> CalibrationTransformatorTOFLinear::monotonicMassRange(double mass) const {
    const auto functional =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF1>(HeldFunctionalConstants());
    if (!functional) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationTransformatorTOFLinear::monotonicMassRange: the functional "
                                  "constants are not of type ICalibrationConstantsFunctionalTOF1."));
    }
    const std::vector<double> coefficients{functional->GetC0(), std::sqrt(1e12 / functional->GetC1())};
    const vigra::Polynomial<double> polynomial(coefficients.begin(),
                                               static_cast<unsigned>(coefficients.size() - 1));
    const auto range = monotonicPolyShiftedSqrtRange(polynomial, mass, 0.0);
    return range;
}

std::pair<double, double> CalibrationTransformatorTOFLinear::usableMassRange(double mass, double) const {
    return static_cast<const ICalibrationTransformator&>(*this).monotonicMassRange(mass);
}

void CalibrationTransformatorTOFLinear::SerializeToBlob(std::vector<unsigned char>& blob) const {
    CCOConversionUtil::SerializeTOFToBlob(shared_from_this(), blob);
}

std::uint16_t CalibrationTransformatorTOFLinear::GetLegacyCalibrationType() const {
    const bool compensated = IsTemperatureCompensated(HeldFunctionalConstants());
    const bool withMode = HeldMeasurementModeInfo() != nullptr;
    if (compensated) {
        return withMode ? 2 : 3;
    }
    return withMode ? 4 : 1;
}

void CalibrationTransformatorTOFLinear::SerializeToString(std::string& text) const {
    SerializeTransformatorTemplate(shared_from_this(), text);
}

std::string CalibrationTransformatorTOFLinear::GetSerializationPrefix() const { return kSerializationPrefix; }

void CalibrationTransformatorTOFLinear::SerializeDataToString(std::string& text) const {
    RequireFunctional("SerializeDataToString");
    RequirePhysical("SerializeDataToString");
    AppendTofFamilyData(kClassName, kSerializationPrefix, HeldPhysicalConstants(), HeldFunctionalConstants(),
                        text);
}

CalibrationTransformatorTOFQuadratic::CalibrationTransformatorTOFQuadratic(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical)
    : Transformator(std::move(functional), std::move(physical)), TransformatorFunctionalDegree(2) {}

CalibrationTransformatorTOFQuadratic::CalibrationTransformatorTOFQuadratic(
    const CalibrationTransformatorTOFQuadratic& other)
    : ICloneable(),
      ICalibrationTransformator(),
      ICalibrationSerializationTransformators(),
      Transformator(other.GetFunctionalConstants(), other.GetPhysicalConstants(), other.GetIndexOffset(),
                    other.GetMeasurementModeInfo()),
      TransformatorFunctionalDegree(2) {}

ICloneablePtr CalibrationTransformatorTOFQuadratic::Clone() const {
    return std::make_shared<CalibrationTransformatorTOFQuadratic>(*this);
}

std::string CalibrationTransformatorTOFQuadratic::ToString() const {
    return Describe<ICalibrationConstantsFunctionalTOF1, ICalibrationConstantsPhysicalTOF>(
        GetSerializationPrefix());
}

std::pair<double, double> CalibrationTransformatorTOFQuadratic::monotonicMassRange(double mass) const {
    const auto functional =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF1>(HeldFunctionalConstants());
    if (!functional) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationTransformatorTOFQuadratic::monotonicMassRange: the functional "
                                  "constants are not of type ICalibrationConstantsFunctionalTOF1."));
    }
    const std::vector<double> coefficients{functional->GetC0(), std::sqrt(1e12 / functional->GetC1()),
                                           functional->GetC2()};
    const vigra::Polynomial<double> polynomial(coefficients.begin(),
                                               static_cast<unsigned>(coefficients.size() - 1));
    const auto range = monotonicPolyShiftedSqrtRange(polynomial, mass, 0.0);
    return convertibleMassRange(*this, range.first, range.second);
}

std::pair<double, double> CalibrationTransformatorTOFQuadratic::usableMassRange(double mass, double) const {
    return static_cast<const ICalibrationTransformator&>(*this).monotonicMassRange(mass);
}

void CalibrationTransformatorTOFQuadratic::SerializeToBlob(std::vector<unsigned char>& blob) const {
    CCOConversionUtil::SerializeTOFToBlob(shared_from_this(), blob);
}

std::uint16_t CalibrationTransformatorTOFQuadratic::GetLegacyCalibrationType() const {
    const bool compensated = IsTemperatureCompensated(HeldFunctionalConstants());
    const bool withMode = HeldMeasurementModeInfo() != nullptr;
    if (compensated) {
        return withMode ? 2 : 3;
    }
    return withMode ? 4 : 1;
}

void CalibrationTransformatorTOFQuadratic::SerializeToString(std::string& text) const {
    SerializeTransformatorTemplate(shared_from_this(), text);
}

std::string CalibrationTransformatorTOFQuadratic::GetSerializationPrefix() const {
    return kSerializationPrefix;
}

void CalibrationTransformatorTOFQuadratic::SerializeDataToString(std::string& text) const {
    RequireFunctional("SerializeDataToString");
    RequirePhysical("SerializeDataToString");
    AppendTofFamilyData(kClassName, kSerializationPrefix, HeldPhysicalConstants(), HeldFunctionalConstants(),
                        text);
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
