#pragma once
// Raw-mass policies of the template transformators: the formula between mass and raw value, with
// the coefficients it needs cached from the functional constants.

#include <cmath>
#include <stdexcept>
#include <utility>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional.h"
#include "calibration-core/src/transformation/policies/flipped_quadratic.h"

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
template <class VariableTransform>
class RMCubic;

/// sqrt(v) for v >= 0 (and NaN), -sqrt(-v) below: extends the flight-time formulas to negative
/// masses and raw values before t0 by odd symmetry. Written with one square root and the sign
/// copied back, which gives the same bits (signed zeros and NaNs included) and vectorises.
inline double SignedSqrt(double v) noexcept { return std::copysign(std::sqrt(std::abs(v)), v); }
/// x * x for x >= 0, -x * x below.
inline double SignedSquare(double x) noexcept { return x < 0.0 ? -(x * x) : x * x; }

// The batch conversions run a policy through its unchecked form where it has one: the same formula
// without the check that throws, giving NaN wherever the checked form would throw. A block of
// values then converts in vector registers, and only a block with a NaN in it is converted again
// through the checked form, one value at a time. A policy whose plain form can throw must offer
// the unchecked form; one without it must declare its plain form noexcept.
namespace detail {
template <class P>
auto UncheckedMassToRaw(const P& policy, double mass, int) noexcept
    -> decltype(policy.MassToRawUnchecked(mass)) {
    return policy.MassToRawUnchecked(mass);
}
template <class P>
double UncheckedMassToRaw(const P& policy, double mass, long) noexcept {
    static_assert(noexcept(policy.MassToRaw(mass)), "a throwing MassToRaw needs an unchecked form");
    return policy.MassToRaw(mass);
}
template <class P>
auto UncheckedRawToMass(const P& policy, double raw, int) noexcept
    -> decltype(policy.RawToMassUnchecked(raw)) {
    return policy.RawToMassUnchecked(raw);
}
template <class P>
double UncheckedRawToMass(const P& policy, double raw, long) noexcept {
    static_assert(noexcept(policy.RawToMass(raw)), "a throwing RawToMass needs an unchecked form");
    return policy.RawToMass(raw);
}
}  // namespace detail

/// policy.MassToRaw(mass) through the policy's unchecked form, or its plain form when it cannot fail.
template <class P>
double UncheckedMassToRaw(const P& policy, double mass) noexcept {
    return detail::UncheckedMassToRaw(policy, mass, 0);
}
/// policy.RawToMass(raw) through the policy's unchecked form, or its plain form when it cannot fail.
template <class P>
double UncheckedRawToMass(const P& policy, double raw) noexcept {
    return detail::UncheckedRawToMass(policy, raw, 0);
}

/// raw = c1 * x + c0 in the mass-to-raw direction, x = (raw - c0) / c1 back; c0 and c1 are the
/// constant and linear coefficients of the functional constants' linear computation interface.
template <>
class RMLinear<NoSquareRoot> {
public:
    double MassToRaw(double x) const noexcept { return m_c1 * x + m_c0; }
    double RawToMass(double raw) const noexcept { return (raw - m_c0) / m_c1; }

    /// Functional constants without the linear computation interface raise std::invalid_argument
    /// and leave the cache as it was.
    void UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants);

    double GetC0() const { return m_c0; }
    double GetC1() const { return m_c1; }

private:
    double m_c0 = 0.0;
    double m_c1 = 0.0;
};

/// raw = (x * x * c2 + c1 * x) + c0 in the mass-to-raw direction. The raw-to-mass direction solves
/// c2 * r^2 + c1 * r + c0 = v for r with the root that tends to the linear (v - c0) / c1 as c2 goes
/// to 0, in the cancellation-free form r = w / ((s * sqrt(D) + c1) * -0.5) with w = c0 - v,
/// s the sign of c1 and D = c1^2 - 4 * c2 * w, the discriminant of the equation for every v.
template <>
class RMQuadratic<NoSquareRoot> {
public:
    double MassToRaw(double x) const noexcept { return (x * x * m_c2 + m_c1 * x) + m_c0; }
    /// std::logic_error (without trace) when the discriminant is negative; a NaN discriminant
    /// passes and gives a NaN result.
    double RawToMass(double value) const {
        const double discriminant = Discriminant(value);
        if (discriminant < 0.0) {
            ThrowComplexSolution();
        }
        return Solve(value, discriminant);
    }
    /// The unchecked form: NaN where RawToMass throws (the square root of a negative number).
    double RawToMassUnchecked(double value) const noexcept { return Solve(value, Discriminant(value)); }

    /// Functional constants without the quadratic computation interface raise
    /// std::invalid_argument and leave the cache as it was.
    void UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants);

    double GetC0() const { return m_c0; }
    double GetC1() const { return m_c1; }
    double GetC2() const { return m_c2; }

private:
    [[noreturn]] static void ThrowComplexSolution();
    double Discriminant(double value) const noexcept { return m_q - ((m_c0 - value) * 4.0 * m_c2); }
    double Solve(double value, double discriminant) const noexcept {
        return (m_c0 - value) / ((std::sqrt(discriminant) * m_s + m_c1) * (-0.5));
    }

    double m_c0 = 0.0;
    double m_c1 = 0.0;
    double m_c2 = 0.0;
    double m_s = 1.0;
    double m_q = 0.0;
};

/// raw = t0 + sgnsqrt(k1 * m), m = sgnsq(raw - t0) / k1; t0 and k1 are the constant and linear
/// coefficients of the functional constants' linear computation interface. Nothing is checked:
/// k1 = 0 gives the floating-point results of a division by zero.
template <>
class RMLinear<SquareRoot> {
public:
    double MassToRaw(double mass) const noexcept { return m_t0 + SignedSqrt(m_k1 * mass); }
    double RawToMass(double raw) const noexcept { return SignedSquare(raw - m_t0) / m_k1; }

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
    double MassToRaw(double mass) const noexcept { return m_k2 * mass + SignedSqrt(m_k1 * mass) + m_t0; }
    /// std::logic_error (without trace) when the discriminant is negative; a NaN discriminant
    /// passes and gives a NaN mass.
    double RawToMass(double raw) const {
        const double discriminant = m_k1 + 4.0 * m_k2 * std::abs(raw - m_t0);
        if (discriminant < 0.0) {
            ThrowComplexSolution();
        }
        return Solve(raw, discriminant);
    }
    /// The unchecked form: NaN where RawToMass throws (the square root of a negative number).
    double RawToMassUnchecked(double raw) const noexcept {
        return Solve(raw, m_k1 + 4.0 * m_k2 * std::abs(raw - m_t0));
    }

    /// Functional constants without the quadratic computation interface raise
    /// std::invalid_argument and leave the cache as it was.
    void UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants);

    double GetT0() const { return m_t0; }
    double GetK1() const { return m_k1; }
    double GetK2() const { return m_k2; }

private:
    [[noreturn]] static void ThrowComplexSolution();
    double Solve(double raw, double discriminant) const noexcept {
        const double y = (m_t0 - raw) / (-0.5 * (m_s * std::sqrt(discriminant) + m_r));
        return SignedSquare(y);
    }

    double m_t0 = 0.0;
    double m_k1 = 0.0;
    double m_k2 = 0.0;
    double m_s = 1.0;
    double m_r = 0.0;
};

/// raw = P(u) = ((k3 * u + k2) * u + r) * u + t0 with u = sgnsqrt(m), r = sgnsqrt(k1). The inverse
/// takes the quadratic policy's closed-form root y (without k3), and for y > 0 and k3 != 0 refines
/// it toward the cubic: one scaling step y * raw / max(P(y), 20) and two Newton steps with the
/// derivative frozen after the scaling step. P is always evaluated at sgnsqrt(sgnsq(estimate)),
/// the path MassToRaw takes. A fixed number of operations per value: no root finding.
template <>
class RMCubic<SquareRoot> {
public:
    double MassToRaw(double mass) const noexcept { return Polynomial(SignedSqrt(mass)); }
    /// std::logic_error (without trace) when the discriminant of the quadratic root is negative.
    double RawToMass(double raw) const {
        const double discriminant = m_k1 + 4.0 * m_k2 * std::abs(raw - m_t0);
        if (discriminant < 0.0) {
            ThrowComplexSolution();
        }
        return Solve(raw, discriminant);
    }
    /// The unchecked form: NaN where RawToMass throws (the square root of a negative number).
    double RawToMassUnchecked(double raw) const noexcept {
        return Solve(raw, m_k1 + 4.0 * m_k2 * std::abs(raw - m_t0));
    }

    /// Functional constants without the cubic computation interface raise std::invalid_argument
    /// and leave the cache as it was.
    void UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants);

    double GetT0() const { return m_t0; }
    double GetK1() const { return m_k1; }
    double GetK2() const { return m_k2; }
    double GetK3() const { return m_k3; }

private:
    [[noreturn]] static void ThrowComplexSolution();
    double Polynomial(double u) const noexcept { return ((m_k3 * u + m_k2) * u + m_r) * u + m_t0; }
    double Solve(double raw, double discriminant) const noexcept {
        const double y = (m_t0 - raw) / ((m_s * std::sqrt(discriminant) + m_r) * (-0.5));
        // Written without branches on y, so that a batch of values stays in vector registers;
        // the refinement of a y that is not refined is computed and dropped.
        const double scale = Polynomial(SignedSqrt(SignedSquare(y)));
        const double y1 = y * raw / (scale > 20.0 ? scale : 20.0);
        const double slope = (3.0 * m_k3 * y1 + 2.0 * m_k2) * y1 + m_r;
        const double y2 = y1 - (Polynomial(SignedSqrt(SignedSquare(y1))) - raw) / slope;
        const double y3 = y2 - (Polynomial(SignedSqrt(SignedSquare(y2))) - raw) / slope;
        const double quadratic = SignedSquare(y);
        const double cubic = SignedSquare(y3);
        // Both tested and the finished results selected: a branch here keeps the loops scalar.
        const bool refine = (y > 0.0) & (m_k3 != 0.0);
        return refine ? cubic : quadratic;
    }

    double m_t0 = 0.0;
    double m_k2 = 0.0;
    double m_k3 = 0.0;
    double m_s = 1.0;
    double m_r = 0.0;
    double m_k1 = 0.0;
};

/// The shift of the functional constants' shift view, or std::invalid_argument.
double ReadShift(const ICalibrationConstantsFunctionalPtr& constants);

/// Adds the mass shift m0 (the functional constants' shift view) to the mass of the inner policy P:
/// MassToRaw(m) = P.MassToRaw(m0 + m), RawToMass(raw) = P.RawToMass(raw) - m0.
template <class P>
class RMShift {
public:
    double MassToRaw(double mass) const noexcept(noexcept(std::declval<const P&>().MassToRaw(0.0))) {
        return m_policy.MassToRaw(m_m0 + mass);
    }
    double RawToMass(double raw) const noexcept(noexcept(std::declval<const P&>().RawToMass(0.0))) {
        return m_policy.RawToMass(raw) - m_m0;
    }
    double MassToRawUnchecked(double mass) const noexcept {
        return UncheckedMassToRaw(m_policy, m_m0 + mass);
    }
    double RawToMassUnchecked(double raw) const noexcept { return UncheckedRawToMass(m_policy, raw) - m_m0; }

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
    double MassToRaw(double mass) const noexcept(noexcept(std::declval<const P&>().RawToMass(0.0))) {
        return m_policy.RawToMass(mass);
    }
    double RawToMass(double raw) const noexcept(noexcept(std::declval<const P&>().MassToRaw(0.0))) {
        return m_policy.MassToRaw(raw);
    }
    double MassToRawUnchecked(double mass) const noexcept { return UncheckedRawToMass(m_policy, mass); }
    double RawToMassUnchecked(double raw) const noexcept { return UncheckedMassToRaw(m_policy, raw); }
    void UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
        m_policy.UpdateFunctionalConstants(std::move(constants));
    }
    const P& Inner() const { return m_policy; }

private:
    P m_policy;
};

/// raw = x * x * c2 + (c1 * x + c0); back, the continued root of the quadratic (flipped_quadratic.h),
/// which fails only when c2 is 0 and c1 is not positive. c0, c1 and c2 are the constant, linear and
/// quadratic coefficients of the functional constants' quadratic computation interface.
class RMQuadraticTilt {
public:
    double MassToRaw(double x) const noexcept { return x * x * m_c2 + (m_c1 * x + m_c0); }
    /// std::runtime_error when c2 is 0 and c1 is not positive.
    double RawToMass(double raw) const {
        return calibration::detail::solveFlippedContinuedQuadraticEquation(m_c0, m_c1, m_c2, raw);
    }
    /// The unchecked form: NaN where RawToMass throws.
    double RawToMassUnchecked(double raw) const noexcept {
        return calibration::detail::solveFlippedContinuedQuadraticEquationUnchecked(m_c0, m_c1, m_c2, raw);
    }

    /// Functional constants without the quadratic computation interface raise
    /// std::invalid_argument and leave the cache as it was.
    void UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants);

    double GetC0() const { return m_c0; }
    double GetC1() const { return m_c1; }
    double GetC2() const { return m_c2; }

private:
    double m_c0 = 0.0;
    double m_c1 = 0.0;
    double m_c2 = 0.0;
};

/// Applies the inner policy P to the reciprocal of the mass, u = 1 / m: MassToRaw(m) =
/// P.MassToRaw(1 / m), RawToMass(raw) = 1 / P.RawToMass(raw). Nothing is guarded: m = 0 gives the
/// raw value of an infinite u, and a raw value whose u is 0 an infinite mass.
template <class P>
class RMReciprocal {
public:
    double MassToRaw(double mass) const noexcept(noexcept(std::declval<const P&>().MassToRaw(0.0))) {
        return m_policy.MassToRaw(1.0 / mass);
    }
    double RawToMass(double raw) const noexcept(noexcept(std::declval<const P&>().RawToMass(0.0))) {
        return 1.0 / m_policy.RawToMass(raw);
    }
    double MassToRawUnchecked(double mass) const noexcept { return UncheckedMassToRaw(m_policy, 1.0 / mass); }
    double RawToMassUnchecked(double raw) const noexcept { return 1.0 / UncheckedRawToMass(m_policy, raw); }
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
