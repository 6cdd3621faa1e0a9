#pragma once
// Raw-mass policies of the template transformators: the formula between mass and raw value, with
// the coefficients it needs cached from the functional constants.

#include <cmath>
#include <stdexcept>
#include <utility>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// Variable transform of the polynomial policies that leaves the value unchanged.
struct NoSquareRoot {};
/// Variable transform of the time-of-flight policies: the flight time grows with sqrt(mass).
struct SquareRoot {};

template <class VariableTransform>
class RMLinear;
template <class VariableTransform>
class RMQuadratic;

/// sqrt(v) for v >= 0 (and NaN), -sqrt(-v) below: extends the flight-time formulas to negative
/// masses and raw values before t0 by odd symmetry.
inline double SignedSqrt(double v) { return v < 0.0 ? -std::sqrt(-v) : std::sqrt(v); }
/// x * x for x >= 0, -x * x below.
inline double SignedSquare(double x) { return x < 0.0 ? -(x * x) : x * x; }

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

/// raw = t0 + sgnsqrt(k1 * m), m = sgnsq(raw - t0) / k1; t0 and k1 are the constant and linear
/// coefficients of the functional constants' linear computation interface. Nothing is checked:
/// k1 = 0 gives the floating-point results of a division by zero.
template <>
class RMLinear<SquareRoot> {
public:
    double MassToRaw(double mass) const { return m_t0 + SignedSqrt(m_k1 * mass); }
    double RawToMass(double raw) const { return SignedSquare(raw - m_t0) / m_k1; }

    /// Functional constants without the linear computation interface raise std::invalid_argument
    /// and leave the cache as it was.
    void UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants);

    double GetT0() const { return m_t0; }
    double GetK1() const { return m_k1; }

private:
    double m_t0 = 0.0;
    double m_k1 = 0.0;
};

/// raw = k2 * m + sgnsqrt(k1 * m) + t0. The inverse solves k2 * y|y| + r * y = raw - t0 for
/// y = sgnsqrt(m) in the cancellation-free form y = 2u / (s * sqrt(k1 + 4 k2 |u|) + r), u = raw - t0,
/// which tends to the linear policy's root as k2 goes to 0.
template <>
class RMQuadratic<SquareRoot> {
public:
    double MassToRaw(double mass) const { return m_k2 * mass + SignedSqrt(m_k1 * mass) + m_t0; }
    /// std::logic_error (without trace) when the discriminant is negative; a NaN discriminant
    /// passes and gives a NaN mass.
    double RawToMass(double raw) const {
        const double discriminant = m_k1 + 4.0 * m_k2 * std::abs(raw - m_t0);
        if (discriminant < 0.0) {
            ThrowComplexSolution();
        }
        const double y = (m_t0 - raw) / (-0.5 * (m_s * std::sqrt(discriminant) + m_r));
        return SignedSquare(y);
    }

    /// Functional constants without the quadratic computation interface raise
    /// std::invalid_argument and leave the cache as it was.
    void UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants);

    double GetT0() const { return m_t0; }
    double GetK1() const { return m_k1; }
    double GetK2() const { return m_k2; }

private:
    [[noreturn]] static void ThrowComplexSolution();

    double m_t0 = 0.0;
    double m_k1 = 0.0;
    double m_k2 = 0.0;
    double m_s = 1.0;
    double m_r = 0.0;
};

/// The shift of the functional constants' shift view, or std::invalid_argument.
double ReadShift(const ICalibrationConstantsFunctionalPtr& constants);

/// Adds the mass shift m0 (the functional constants' shift view) to the mass of the inner policy P:
/// MassToRaw(m) = P.MassToRaw(m0 + m), RawToMass(raw) = P.RawToMass(raw) - m0.
template <class P>
class RMShift {
public:
    double MassToRaw(double mass) const { return m_policy.MassToRaw(m_m0 + mass); }
    double RawToMass(double raw) const { return m_policy.RawToMass(raw) - m_m0; }

    /// m0 is read before the inner policy reads anything. Constants without the shift view raise
    /// std::invalid_argument; either refusal leaves the cache as it was.
    void UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
        const double m0 = ReadShift(constants);
        P policy = m_policy;
        policy.UpdateFunctionalConstants(std::move(constants));
        m_m0 = m0;
        m_policy = policy;
    }

    double GetM0() const { return m_m0; }
    const P& Inner() const { return m_policy; }

private:
    double m_m0 = 0.0;
    P m_policy;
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
