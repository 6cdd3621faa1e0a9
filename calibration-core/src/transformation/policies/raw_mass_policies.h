#pragma once
// Raw-mass policies of the template transformators: the formula between mass and raw value, with
// the coefficients it needs cached from the functional constants.

#include <utility>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// Variable transform of the polynomial policies that leaves the value unchanged.
struct NoSquareRoot {};

template <class VariableTransform>
class RMLinear;

/// raw = c1 * x + c0 in the mass-to-raw direction, x = (raw - c0) / c1 back; c0 and c1 are the
/// constant and linear coefficients of the functional constants' linear computation interface.
template <>
class RMLinear<NoSquareRoot> {
public:
    double MassToRaw(double x) const { return m_c1 * x + m_c0; }
    double RawToMass(double raw) const { return (raw - m_c0) / m_c1; }

    /// Functional constants without the linear computation interface raise std::invalid_argument
    /// and leave the cache as it was.
    void UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants);

    double GetC0() const { return m_c0; }
    double GetC1() const { return m_c1; }

private:
    double m_c0 = 0.0;
    double m_c1 = 0.0;
};

/// Exchanges the two directions of the policy P: the polynomial gives the mass from the raw value.
template <class P>
class RMInverse {
public:
    double MassToRaw(double mass) const { return m_policy.RawToMass(mass); }
    double RawToMass(double raw) const { return m_policy.MassToRaw(raw); }
    void UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
        m_policy.UpdateFunctionalConstants(std::move(constants));
    }
    const P& Inner() const { return m_policy; }

private:
    P m_policy;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
