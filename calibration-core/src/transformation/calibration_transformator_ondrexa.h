#pragma once
// The Ondrexa (ion trap) transformators. The raw value is the trap's raw mass axis,
// raw(i) = (i + indexOffset + B) / M, and the mass is a polynomial in it: c0 + c1 * raw for the
// linear class, (raw * raw * c2 + c1 * raw) + c0 for the quadratic one, whose MassToRaw solves for
// the root that tends to the linear one as c2 goes to 0.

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

/// What both Ondrexa classes share beyond the template: the legacy block, the data text and the
/// printed form.
template <class Concrete, class RawMass, int Degree>
class OndrexaTransformator : public Transformator<Concrete, RawMass, RILinear, ConstantsSettingNoAction>,
                             public TransformatorFunctionalDegree {
public:
    static constexpr const char* kSerializationPrefix = "V3.0COndrexaCalibrationConstants";

    std::string ToString() const override;
    /// The 40-byte ion-trap block; constants of another family raise std::invalid_argument.
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    /// 4097, with or without a measurement-mode key.
    std::uint16_t GetLegacyCalibrationType() const override;
    /// The prefix, the functional and physical constants and the calibration mode, twice; the
    /// text ends with the mode and two blanks.
    void SerializeDataToString(std::string& text) const override;

protected:
    using Base = Transformator<Concrete, RawMass, RILinear, ConstantsSettingNoAction>;

    OndrexaTransformator(ICalibrationConstantsFunctionalPtr functional,
                         ICalibrationConstantsPhysicalPtr physical)
        : Base(std::move(functional), std::move(physical)), TransformatorFunctionalDegree(Degree) {}
    OndrexaTransformator(const OndrexaTransformator& other) = default;
};

/// mass = c1 * raw + c0.
class CalibrationTransformatorOndrexaLinear final
    : public OndrexaTransformator<CalibrationTransformatorOndrexaLinear, RMInverse<RMLinear<NoSquareRoot>>,
                                  1> {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorOndrexaLinear";

    /// Functional constants without the linear computation view, or physical ones without the
    /// linear axis view, make the constructor fail.
    CalibrationTransformatorOndrexaLinear(ICalibrationConstantsFunctionalPtr functional,
                                          ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorOndrexaLinear(const CalibrationTransformatorOndrexaLinear& other);
    CalibrationTransformatorOndrexaLinear& operator=(const CalibrationTransformatorOndrexaLinear&) = delete;
};

/// mass = (raw * raw * c2 + c1 * raw) + c0; MassToRaw raises std::logic_error where the root is
/// complex.
class CalibrationTransformatorOndrexaQuadratic final
    : public OndrexaTransformator<CalibrationTransformatorOndrexaQuadratic,
                                  RMInverse<RMQuadratic<NoSquareRoot>>, 2> {
public:
    static constexpr const char* kClassName = "CalibrationTransformatorOndrexaQuadratic";

    /// Functional constants without the quadratic computation view, or physical ones without the
    /// linear axis view, make the constructor fail.
    CalibrationTransformatorOndrexaQuadratic(ICalibrationConstantsFunctionalPtr functional,
                                             ICalibrationConstantsPhysicalPtr physical);
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    CalibrationTransformatorOndrexaQuadratic(const CalibrationTransformatorOndrexaQuadratic& other);
    CalibrationTransformatorOndrexaQuadratic& operator=(const CalibrationTransformatorOndrexaQuadratic&) =
        delete;
};

extern template class OndrexaTransformator<CalibrationTransformatorOndrexaLinear,
                                           RMInverse<RMLinear<NoSquareRoot>>, 1>;
extern template class OndrexaTransformator<CalibrationTransformatorOndrexaQuadratic,
                                           RMInverse<RMQuadratic<NoSquareRoot>>, 2>;

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
