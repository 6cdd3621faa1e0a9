/*
 * Holds the parts of the TOF and TOF2 transformators that depend on the family, chosen at run time
 * by a kind argument, so that the class template in the header only forwards its constants. One
 * part finds the masses around a given mass where the flight time rises, by building a polynomial
 * from the functional constants. The others pick the legacy block type, the blob layout and the
 * text prefix, and write the data text. Whether constants count as temperature-compensated is
 * decided by a cast to that interface, not by a flag.
 */
#include "calibration-core/src/transformation/tof_family_common.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vigra/polynomial.hxx>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "calibration-core/src/transformation/monotonic_range.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

// The flight-time polynomial in sqrt(m + m0) of the family's functional constants.
template <TofFamilyKind Kind>
std::pair<double, double> MonotonicMassRangeOf(const ICalibrationTransformator& transformator,
                                               const char* className, int degree,
                                               const ICalibrationConstantsFunctionalPtr& constants,
                                               double mass) {
    using View = typename TofFamilyTraits<Kind>::FunctionalView;
    // An empty pointer fails this cast just as constants of the other family do, so both end in
    // the exception below.
    const auto functional = std::dynamic_pointer_cast<View>(constants);
    if (!functional) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            std::string(className) + "::monotonicMassRange: the functional constants are not of type " +
            (Kind == TofFamilyKind::Tof ? "ICalibrationConstantsFunctionalTOF1."
                                        : "ICalibrationConstantsFunctionalTOF2.")));
    }
    // Coefficients run from the constant term upwards. C1 enters as sqrt(1e12 / C1), so it must be
    // positive for a finite slope: C1 = 1e10 gives sqrt(100) = 10.
    std::vector<double> coefficients{functional->GetC0(), std::sqrt(1e12 / functional->GetC1())};
    if (degree >= 2) {
        coefficients.push_back(functional->GetC2());
    }
    // Compiled for TOF2 alone, so the TOF view need not offer GetC3. The cubic term goes last
    // because its position in the list sets its power.
    if constexpr (Kind == TofFamilyKind::Tof2) {
        if (degree == 3) {
            coefficients.push_back(functional->GetC3());
        }
    }
    // The polynomial takes its order, not the number of coefficients: three coefficients for
    // degree 2 give order 2.
    const vigra::Polynomial<double> polynomial(coefficients.begin(),
                                               static_cast<unsigned>(coefficients.size() - 1));
    double m0 = 0.0;
    if constexpr (Kind == TofFamilyKind::Tof2) {
        m0 = functional->GetShift();
    }
    // The polynomial's variable is sqrt(m + m0), while the mass passed in is unshifted, so the
    // shift has to go along with it.
    const auto range = monotonicPolyShiftedSqrtRange(polynomial, mass, m0);
    // Only degree 2 is checked against the transformator's own conversions; degrees 1 and 3 return
    // the polynomial's range unchanged.
    if (degree == 2) {
        return convertibleMassRange(transformator, range.first, range.second);
    }
    return range;
}

}  // namespace

std::uint16_t TofFamilyLegacyType(TofFamilyKind kind, const ICalibrationConstantsFunctionalPtr& functional,
                                  const IMeasurementModeInfoPtr& modeInfo) {
    // Empty functional constants give an empty cast and therefore count as plain: TOF without a
    // key then yields 1, TOF2 yields 9.
    const bool compensated =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(functional) !=
        nullptr;
    const bool withMode = modeInfo != nullptr;
    if (kind == TofFamilyKind::Tof) {
        if (compensated) {
            return withMode ? 2 : 3;
        }
        return withMode ? 4 : 1;
    }
    if (compensated) {
        return withMode ? 12 : 10;
    }
    return withMode ? 11 : 9;
}

std::pair<double, double> TofFamilyMonotonicMassRange(const ICalibrationTransformator& transformator,
                                                      const char* className, TofFamilyKind kind, int degree,
                                                      const ICalibrationConstantsFunctionalPtr& functional,
                                                      double mass) {
    // The constants' interface is a compile-time type of each family, so the run-time kind has to
    // select one of two instantiations here.
    if (kind == TofFamilyKind::Tof) {
        return MonotonicMassRangeOf<TofFamilyKind::Tof>(transformator, className, degree, functional, mass);
    }
    return MonotonicMassRangeOf<TofFamilyKind::Tof2>(transformator, className, degree, functional, mass);
}

void WriteTofFamilyBlock(TofFamilyKind kind, const ICalibrationTransformatorConstPtr& transformator,
                         std::vector<unsigned char>& blob) {
    if (kind == TofFamilyKind::Tof) {
        CCOConversionUtil::SerializeTOFToBlob(transformator, blob);
    } else {
        CCOConversionUtil::SerializeTOF2ToBlob(transformator, blob);
    }
}

std::string TofFamilyDataPrefix(TofFamilyKind kind, const ICalibrationConstantsFunctionalPtr& functional) {
    std::string prefix = kind == TofFamilyKind::Tof
                             ? TofFamilyTraits<TofFamilyKind::Tof>::kSerializationPrefix
                             : TofFamilyTraits<TofFamilyKind::Tof2>::kSerializationPrefix;
    // Compensated TOF constants keep the single family prefix; only TOF2 gets a second token. The
    // inserted literal ends in a blank, which keeps the two tokens apart.
    if (kind == TofFamilyKind::Tof2 &&
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(functional)) {
        prefix.insert(0, "V1.0CTOF2TemperatureCompensatedCalibrationConstants ");
    }
    return prefix;
}

void AppendTofFamilyData(const char* className, const std::string& prefix,
                         const ICalibrationConstantsPhysicalPtr& physical,
                         const ICalibrationConstantsFunctionalPtr& functional, std::string& text) {
    const auto physicalText = std::dynamic_pointer_cast<ICalibrationSerializationConstants>(physical);
    const auto functionalText = std::dynamic_pointer_cast<ICalibrationSerializationConstants>(functional);
    // Both casts are checked before anything is appended, so a refusal leaves the text as it was.
    // Empty constants are refused too.
    if (!physicalText || !functionalText) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            std::string(className) + "::SerializeDataToString: the constants cannot be written."));
    }
    // Each pass writes the prefix, a blank, then physical before functional constants. The loop
    // adds no separator between the first pass's functional text and the second prefix; the single
    // closing blank follows after both passes.
    for (int copy = 0; copy < 2; ++copy) {
        text += prefix;
        text += " ";
        physicalText->Serialize(text);
        functionalText->Serialize(text);
    }
    text += " ";
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
