/*
 * Wraps another transformator and corrects the masses it yields with a PSD polynomial in the
 * square root of the apparent mass. SetPolynomial must succeed first: it derives the valid range,
 * the end slopes and a coefficient copy that the conversions then share. Towards mass, the inner
 * transformator runs first and the polynomial second. Towards raw values and indices, the mass is
 * first inverted numerically to an apparent mass, which the inner transformator then converts. The
 * text and blob output write the polynomial together with the decorated transformator or map the
 * whole object to a block.
 */
#include "calibration-core/src/transformation/psd/calibration_transformator_psd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/legacycalibration/serialization/calib_blob_write_access.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"
#include "calibration-core/src/serialization/transformator_text_writer.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "calibration-core/src/utilities/transformation_functors.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

using ApparentMassFunctor = Functors::ApparentMassToMassTransformFunctor<CalibrationTransformatorPSD>;

// The apparent-mass range is the image of the index range, widened by this much on each side.
constexpr double kRangeMargin = 0.001;
// The range is narrowed around the parent mass only for a URefFull above this.
constexpr double kMinURefFull = 1e-12;
// Relative tolerance of the inverse, its iteration limit and the smallest slope it divides by.
constexpr double kInverseTolerance = 1e-10;
// Both loops of InvertApparentMass count against this one limit.
constexpr int kMaxInverseIterations = 100;
// On a flatter slope the Newton step is reported as 0 instead of dividing by a value near zero.
constexpr double kMinNewtonSlope = 1e-18;
// Beyond this many steps between integers the monotony check samples this many evenly spaced steps.
constexpr double kMaxMonotonySteps = 1e6;

// Zero or NaN on either side gives false, so an exact hit never counts as sharing a sign.
bool SameStrictSign(double a, double b) { return (a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0); }

}  // namespace

CalibrationTransformatorPSD::CalibrationTransformatorPSD(ICalibrationTransformatorPtr decorated,
                                                         ICalibrationPolynomialPSDPtr polynomial)
    : ChainDecoratorBase("CalibrationTransformatorPSD", std::move(decorated)) {
    // Has to come before SetPolynomial, which asks the decorated transformator for the masses at
    // both ends of the index range.
    if (!m_decorated) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationTransformatorPSD::CalibrationTransformatorPSD: the decorated "
                                  "transformator is empty."));
    }
    SetPolynomial(std::move(polynomial));
}

// Range, slopes and coefficients are taken over as computed, without running SetPolynomial again.
// The polynomial goes through CloneShared instead of having its pointer copied. A new data member
// must be added to this list by hand, or copies will not carry its value.
CalibrationTransformatorPSD::CalibrationTransformatorPSD(const CalibrationTransformatorPSD& other)
    : ICloneable(other),
      ICalibrationTransformator(other),
      ICalibrationTransformatorDecorator(other),
      ICalibrationTransformatorPSD(other),
      ICalibrationSerializationTransformators(other),
      ChainDecoratorBase(other),
      m_minIndex(other.m_minIndex),
      m_maxIndex(other.m_maxIndex),
      m_minAppMass(other.m_minAppMass),
      m_maxAppMass(other.m_maxAppMass),
      m_minAppMassValue(other.m_minAppMassValue),
      m_maxAppMassValue(other.m_maxAppMassValue),
      m_lowDeriv(other.m_lowDeriv),
      m_highDeriv(other.m_highDeriv),
      m_coefficients(other.m_coefficients),
      m_calibMode(other.m_calibMode),
      m_polynomial(CloneShared(other.m_polynomial)) {}

ICloneablePtr CalibrationTransformatorPSD::Clone() const {
    return std::make_shared<CalibrationTransformatorPSD>(*this);
}

// ---------------------------------------------------------------------------------------------
// The polynomial, its range and its inverse

void CalibrationTransformatorPSD::SetPolynomial(ICalibrationPolynomialPSDPtr polynomial) {
    if (!polynomial) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "CalibrationTransformatorPSD::SetPolynomial: the PSD polynomial is empty."));
    }
    // Everything that can fail comes first, so that a failure leaves the transformator as it was.
    const auto& inner = Inner("SetPolynomial");
    // These are fractional indices, not masses; the inner transformator converts them below. If it
    // yields 100 and 2000 for the two ends, the range becomes 99.999 to 2000.001.
    const double minIndex = polynomial->GetArgRangeMin();
    const double maxIndex = polynomial->GetArgRangeMax();
    std::vector<double> coefficients = polynomial->GetCoefficients();
    const double minAppMass = inner.DIndexToMass(minIndex) - kRangeMargin;
    const double maxAppMass = inner.DIndexToMass(maxIndex) + kRangeMargin;

    m_polynomial = std::move(polynomial);
    m_minIndex = minIndex;
    m_maxIndex = maxIndex;
    // EvaluateWithSlope works on this copy, so a value changed later on the polynomial object does
    // not reach it until SetPolynomial is called again.
    m_coefficients = std::move(coefficients);
    m_minAppMass = minAppMass;
    m_maxAppMass = maxAppMass;

    // The checks and slopes below see the fields as they stand: the new range and coefficients,
    // and the previous polynomial's end slopes for the continuation outside the range.
    if (m_polynomial->GetURefFull() > kMinURefFull) {
        const double pm = m_polynomial->GetParentMass();
        // The parent mass is passed along because the slope there is tested too, besides the
        // slopes at the two ends.
        const int monotonic = IsMonotonicBetween(m_minAppMass, m_maxAppMass, pm);
        const double slopeAtParent = EvaluateWithSlope(pm).slope;
        if (monotonic != 1 && slopeAtParent > 0.0) {
            // A range on which the polynomial does not rise: take [0.8 pm, pm] and widen it in
            // steps of 0.05 pm, down as far as it stays monotonic, then up.
            const double step = 0.05 * pm;
            // With pm = 1000 the start is [800, 1000] and the step 50, so four steps each way can
            // reach at most [600, 1200]. If [800, 1000] itself fails the check, neither loop runs
            // and it is taken as it is.
            double lo = 0.8 * pm;
            double hi = pm;
            if (IsMonotonicBetween(lo, pm, pm) == 1) {
                for (int k = 0; k < 4; ++k) {
                    const double lower = lo - step;
                    // The interval is tested from the new lower end up to pm, not just the added
                    // piece, and the first failure ends the widening.
                    if (IsMonotonicBetween(lower, pm, pm) != 1) {
                        break;
                    }
                    lo = lower;
                }
            }
            if (IsMonotonicBetween(lo, pm, pm) == 1) {
                for (int k = 0; k < 4; ++k) {
                    const double higher = hi + step;
                    // Uses the lower end already found, so the whole interval from lo to the new
                    // upper end has to pass.
                    if (IsMonotonicBetween(lo, higher, pm) != 1) {
                        break;
                    }
                    hi = higher;
                }
            }
            // Stored only after the search, because EvaluateWithSlope compares its argument with
            // these two fields; changing them earlier would alter the results of the checks above.
            m_minAppMass = lo;
            m_maxAppMass = hi;
        }
        // Both slopes are taken 1e-6 inside the range, so that they come from the polynomial and
        // not from the branches that return the stored end slopes.
        m_lowDeriv = EvaluateWithSlope(m_minAppMass + 1e-6).slope;
        m_highDeriv = EvaluateWithSlope(m_maxAppMass - 1e-6).slope;
    }
    // The inverse searches between these magnitudes. A range starting at mass 0 has a lower bound
    // of -0.001 after widening, and its magnitude 0.001 keeps the square root defined at that end
    // of the search.
    m_minAppMassValue = std::abs(m_minAppMass);
    m_maxAppMassValue = std::abs(m_maxAppMass);
}

int CalibrationTransformatorPSD::GetPSDMode() const { return m_polynomial->GetPSDMode(); }

// Returns value, slope and a flag that is false only when nothing could be evaluated. The range
// tests come first, so the polynomial is applied only between the two bounds, while outside them
// the slope is the constant one stored for that side.
CalibrationTransformatorPSD::ValueAndSlope CalibrationTransformatorPSD::EvaluateWithSlope(
    double x) const noexcept {
    if (x < m_minAppMass) {
        return {ApparentMassToMass(x), m_lowDeriv, true};
    }
    if (x > m_maxAppMass) {
        return {ApparentMassToMass(x), m_highDeriv, true};
    }
    // Written as a negated comparison so that NaN, which passes both range tests above, ends here
    // as well. It also keeps the division by the root below away from zero.
    if (!(x > 1e-32) || m_coefficients.empty()) {
        return {0.0, 0.0, false};
    }
    // P = sum a_i s^i with s = sqrt(x); dP/dx = dP/ds / (2 s).
    const double root = std::sqrt(x);
    double value = 0.0;
    double derivative = 0.0;
    // Horner's scheme for the value and dP/ds in one pass, from the highest coefficient down; the
    // test i-- > 0 lets the unsigned index reach 0 without wrapping.
    for (std::size_t i = m_coefficients.size(); i-- > 0;) {
        // Must come before the value is updated, since it needs the value from the previous step.
        // For coefficients {1, 2, 3} and x = 4 the root is 2, the value runs 3, 8, 17 and the
        // derivative 0, 3, 14, so the slope is 14 / 4 = 3.5.
        derivative = derivative * root + value;
        value = value * root + m_coefficients[i];
    }
    return {value, derivative / (2.0 * root), true};
}

// Returns 1 if the polynomial passes as rising between lo and hi, otherwise 0. It compares the two
// end values, then neighbouring points in between, then the sign of three slopes. As it samples
// points, a dip between two of them can go unnoticed.
int CalibrationTransformatorPSD::IsMonotonicBetween(double lo, double hi, double pm) const {
    // The upper end must lie strictly higher; the negated form also rejects NaN values.
    if (!(ApparentMassToMass(hi) > ApparentMassToMass(lo))) {
        return 0;
    }
    // An infinite bound would make the point count below infinite or NaN.
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        return 0;
    }
    // The integers from lo + 1 to hi - 1, both truncated; a negative bound counts as 0.
    const double first = std::max(0.0, std::trunc(lo + 1.0));
    // For lo = 99.999 and hi = 2000.001, first is 100, whole is 2000 and last is 1999. The span is
    // then 1898, and the points 100 to 1998 are compared.
    const double whole = std::max(0.0, std::trunc(hi));
    const double last = whole > 0.0 ? whole - 1.0 : 0.0;
    // A short interval holds no integers to compare, so the end values alone decide and the slopes
    // are not tested. From 10.2 to 12.5, first and last are both 11.
    if (first >= last) {
        return 1;
    }
    // Compare each integer j with j + 1 for j = first ... last - 2; on a longer range compare
    // evenly spaced points instead, so that the walk stays bounded whatever the bounds.
    const double span = last - 1.0 - first;
    if (span <= kMaxMonotonySteps) {
        const auto steps = static_cast<std::size_t>(span);
        double previous = ApparentMassToMass(first);
        for (std::size_t m = 1; m <= steps; ++m) {
            const double next = ApparentMassToMass(first + static_cast<double>(m));
            // Equal neighbours pass, so a flat stretch still counts as monotonic here.
            if (previous > next) {
                return 0;
            }
            previous = next;
        }
    } else {
        // The distance between samples is span / 1e6, which is more than 1 in this branch, so some
        // integers are skipped.
        const auto steps = static_cast<std::size_t>(kMaxMonotonySteps);
        double previous = ApparentMassToMass(first);
        for (std::size_t m = 1; m <= steps; ++m) {
            const double next =
                ApparentMassToMass(first + span * (static_cast<double>(m) / kMaxMonotonySteps));
            if (previous > next) {
                return 0;
            }
            previous = next;
        }
    }
    // A slope of exactly 0 is accepted. When pm lies outside the stored range, its slope is the
    // stored end slope for that side.
    if (EvaluateWithSlope(pm).slope < 0.0 || EvaluateWithSlope(lo).slope < 0.0 ||
        EvaluateWithSlope(hi).slope < 0.0) {
        return 0;
    }
    return 1;
}

// Finds the apparent mass whose corrected mass is the given one. Mode 1 first tries plain Newton
// steps from start; when that fails, or in another mode, a Newton search held inside a bracket
// runs, and start has no influence on it. The count of iterations is returned through the pointer
// if there is one.
double CalibrationTransformatorPSD::InvertApparentMass(double mass, double start, int mode,
                                                       int* iterations) const {
    double lo = m_minAppMassValue;
    double hi = m_maxAppMassValue;
    // Relative to the magnitude, so that a negative mass can be met too.
    const double tolerance = std::abs(mass) * kInverseTolerance;
    int count = 0;
    // Each return goes through here, so the iteration count is reported on every way out.
    const auto finish = [&count, iterations](double x) {
        if (iterations != nullptr) {
            *iterations = count;
        }
        return x;
    };
    const auto newtonStep = [this, mass](double x) {
        const ValueAndSlope at = EvaluateWithSlope(x);
        // A step of 0 tells the callers that the slope is too flat to use. Otherwise the step is
        // subtracted from x: a value 10 too high with slope 2 moves x down by 5.
        return std::abs(at.slope) > kMinNewtonSlope ? (at.value - mass) / at.slope : 0.0;
    };

    // The negated test also replaces a NaN start by the middle. A start lying exactly on a bound
    // is kept.
    if (!(start >= lo && start <= hi)) {
        start = (lo + hi) / 2.0;
    }
    // The signs of these two residuals tell whether the wanted mass lies between the values at the
    // bracket ends.
    double residualLo = EvaluateWithSlope(lo).value - mass;
    double residualHi = EvaluateWithSlope(hi).value - mass;

    if (mode == 1) {
        double x = start;
        for (;;) {
            ++count;
            if (std::abs(EvaluateWithSlope(x).value - mass) <= tolerance) {
                return finish(x);
            }
            const double step = newtonStep(x);
            x -= step;
            // Gives up on a flat slope, on a step that reaches or leaves the bracket, or at the
            // limit. The x reached so far is dropped, and the search below begins afresh from the
            // bracket, though count carries on.
            if (step == 0.0 || !(x > lo && x < hi) || count > kMaxInverseIterations) {
                break;
            }
        }
    }

    // A mass beyond the values at both ends is answered with an end of the bracket, not an error.
    // If the ends give 100 and 2000 and the mass is 2100, the residuals are -2000 and -100 and hi
    // is returned.
    if (residualLo * residualHi > 0.0) {
        // No change of sign over the bracket: the end whose value lies closer.
        return finish(std::abs(residualHi) > std::abs(residualLo) ? lo : hi);
    }

    // Halves the bracket once before the first Newton step, but only if the mode 1 loop has not
    // run. With a rising polynomial, a bracket of 100 to 2000 and a root near 500, hi becomes 1050
    // and the search starts at 575.
    if (count == 0) {
        const double middle = (lo + hi) / 2.0;
        const double residual = ApparentMassToMass(middle) - mass;
        if (SameStrictSign(residual, residualLo)) {
            lo = middle;
            residualLo = residual;
        } else {
            hi = middle;
            residualHi = residual;
        }
    }

    double x = (lo + hi) / 2.0;
    if (std::abs(EvaluateWithSlope(x).value - mass) <= tolerance) {
        return finish(x);
    }
    while (count < kMaxInverseIterations) {
        ++count;
        x -= newtonStep(x);
        // Any step that reaches or leaves the bracket is replaced by halving it. This also rescues
        // a flat slope: x then stays put and becomes an end of the bracket, so the next pass fails
        // the strict comparison and moves to the middle.
        if (!(x > lo && x < hi)) {
            x = (lo + hi) / 2.0;
        }
        const double residual = EvaluateWithSlope(x).value - mass;
        // The residuals at lo and hi must have opposite signs, or one be zero, so that a root
        // stays enclosed. The new point replaces the end whose sign it shares; an exact hit
        // replaces hi.
        if (residualLo * residualHi <= 0.0) {
            if (SameStrictSign(residual, residualLo)) {
                lo = x;
                residualLo = residual;
            } else {
                hi = x;
                residualHi = residual;
            }
        } else {
            // Reached when the product is not at or below zero, as with a NaN residual. The search
            // then stops at one end of the bracket, chosen by comparing the two residuals.
            x = std::abs(residualLo) > std::abs(residualHi) ? hi : lo;
            break;
        }
        if (std::abs(residual) <= tolerance) {
            break;
        }
    }
    // When the limit is reached, the last x is returned without an error; the count is the only
    // hint a caller gets.
    return finish(x);
}

double CalibrationTransformatorPSD::MassToApparentMass(double mass) const {
    // With mode 0 the start value passed here is not used for the result, because the bracketed
    // search picks its own first point.
    return InvertApparentMass(mass, (m_minAppMass + m_maxAppMass) / 2.0, 0);
}

void CalibrationTransformatorPSD::ApparentMassesToMasses(const std::vector<double>& apparentMasses,
                                                         std::vector<double>& masses) const {
    Functors::BatchTransformation(ApparentMassFunctor(*this), apparentMasses, masses);
}

void CalibrationTransformatorPSD::CorrectInPlace(std::vector<double>& values) const {
    Functors::BatchTransformation(ApparentMassFunctor(*this), values);
}

void CalibrationTransformatorPSD::MassesToApparentMasses(std::vector<double>& values) const {
    if (values.empty()) {
        return;
    }
    // The first mass has no neighbour to start from and takes the full bracketed search.
    values[0] = MassToApparentMass(values[0]);
    for (std::size_t i = 1; i < values.size(); ++i) {
        // At this point values[i - 1] already holds an apparent mass while values[i] is still a
        // mass, so the loop must run upwards and one element at a time. Lists with close
        // neighbours gain most, as the previous result is then near the next one.
        values[i] = InvertApparentMass(values[i], values[i - 1], 1);
    }
}

void CalibrationTransformatorPSD::MassesToApparentMasses(const std::vector<double>& masses,
                                                         std::vector<double>& apparentMasses) const {
    // Without this branch, clear() below would empty the input when both arguments are the same
    // list.
    if (&masses == &apparentMasses) {
        MassesToApparentMasses(apparentMasses);
        return;
    }
    apparentMasses.clear();
    apparentMasses.reserve(masses.size());
    for (std::size_t i = 0; i < masses.size(); ++i) {
        // The growing output supplies the start value, so an element depends on the one before it,
        // as in the form that works in place.
        apparentMasses.push_back(i == 0 ? MassToApparentMass(masses[0])
                                        : InvertApparentMass(masses[i], apparentMasses.back(), 1));
    }
}

// ---------------------------------------------------------------------------------------------
// Operations of its own

void CalibrationTransformatorPSD::SetMeasurementModeInfo(const IMeasurementModeInfoPtr&) {
    // Throws whatever the argument is, which is why the parameter has no name.
    QORV_THROW_WITH_TRACE(std::runtime_error(
        "CalibrationTransformatorPSD::SetMeasurementModeInfo: PSD transformator does not have measurement "
        "modes."));
}
bool CalibrationTransformatorPSD::IsEqual(ICalibrationTransformatorPtr other) const {
    const auto decorator = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(other);
    // The wrapped transformators are compared before the polynomials. An empty pointer, or one
    // that is not a decorator, fails the cast and gives false.
    if (!decorator || !Inner("IsEqual").IsEqual(decorator->GetDecoratedTransformator())) {
        return false;
    }
    const auto psd = std::dynamic_pointer_cast<ICalibrationTransformatorPSD>(other);
    if (!psd) {
        return false;
    }
    // Neither the apparent-mass range nor the end slopes are compared. With a fast polynomial this
    // call also makes the other one recompute and store its coefficients.
    return m_polynomial->IsEqual(psd->GetPolynomial());
}

// Masses leaving the inner transformator: its result, then the polynomial. The vector forms
// correct the inner transformator's output where it lies, with the batch functor.

void CalibrationTransformatorPSD::RawToMass(std::vector<double>& values) const {
    // Afterwards the list holds apparent masses, which the next call turns into masses; swapping
    // the two calls would apply the polynomial to raw values.
    Inner("RawToMass").RawToMass(values);
    CorrectInPlace(values);
}
void CalibrationTransformatorPSD::RawToMass(const std::vector<double>& raws,
                                            std::vector<double>& masses) const {
    // The output list carries the apparent masses between the two steps, so no extra list is
    // needed.
    Inner("RawToMass").RawToMass(raws, masses);
    CorrectInPlace(masses);
}
double CalibrationTransformatorPSD::RawToMass(double raw) const {
    return ApparentMassToMass(Inner("RawToMass").RawToMass(raw));
}
void CalibrationTransformatorPSD::DIndexToMass(std::vector<double>& values) const {
    Inner("DIndexToMass").DIndexToMass(values);
    CorrectInPlace(values);
}
void CalibrationTransformatorPSD::DIndexToMass(const std::vector<double>& indices,
                                               std::vector<double>& masses) const {
    Inner("DIndexToMass").DIndexToMass(indices, masses);
    CorrectInPlace(masses);
}
double CalibrationTransformatorPSD::DIndexToMass(double index) const {
    // A single value goes straight through ApparentMassToMass, without the batch functor that the
    // lists use.
    return ApparentMassToMass(Inner("DIndexToMass").DIndexToMass(index));
}
void CalibrationTransformatorPSD::IndexToMass(int first, int last, std::vector<double>& masses) const {
    // The inner transformator alone interprets first and last; the correction covers whatever it
    // has put into the list.
    Inner("IndexToMass").IndexToMass(first, last, masses);
    CorrectInPlace(masses);
}
void CalibrationTransformatorPSD::IndexToMass(const std::vector<int>& indices,
                                              std::vector<double>& masses) const {
    Inner("IndexToMass").IndexToMass(indices, masses);
    CorrectInPlace(masses);
}
double CalibrationTransformatorPSD::IndexToMass(int index) const {
    return ApparentMassToMass(Inner("IndexToMass").IndexToMass(index));
}

// Masses entering the inner transformator: inverted first, on the calling thread.

void CalibrationTransformatorPSD::MassToRaw(std::vector<double>& values) const {
    // Fetched before the list is touched, so an exception from Inner leaves the caller's values
    // unchanged.
    const auto& inner = Inner("MassToRaw");
    MassesToApparentMasses(values);
    inner.MassToRaw(values);
}
void CalibrationTransformatorPSD::MassToRaw(const std::vector<double>& masses,
                                            std::vector<double>& raws) const {
    const auto& inner = Inner("MassToRaw");
    // The output list first holds the apparent masses and is then converted in place. Passing the
    // same list twice works too, because the inversion checks for that.
    MassesToApparentMasses(masses, raws);
    inner.MassToRaw(raws);
}
double CalibrationTransformatorPSD::MassToRaw(double mass) const {
    // A single mass is inverted by the bracketed search, while later elements of a list start from
    // their neighbour. The two ways may differ slightly within the tolerance.
    return Inner("MassToRaw").MassToRaw(MassToApparentMass(mass));
}
void CalibrationTransformatorPSD::MassToIndex(const std::vector<double>& masses,
                                              std::vector<int>& indices) const {
    const auto& inner = Inner("MassToIndex");
    // A separate list is needed here because the output holds integers and cannot carry the
    // apparent masses in between.
    std::vector<double> apparentMasses;
    MassesToApparentMasses(masses, apparentMasses);
    inner.MassToIndex(apparentMasses, indices);
}
int CalibrationTransformatorPSD::MassToIndex(double mass) const {
    return Inner("MassToIndex").MassToIndex(MassToApparentMass(mass));
}
void CalibrationTransformatorPSD::MassToDIndex(std::vector<double>& values) const {
    const auto& inner = Inner("MassToDIndex");
    // Inverts in place first, so the inner transformator receives apparent masses and not the
    // corrected ones the caller passed.
    MassesToApparentMasses(values);
    inner.MassToDIndex(values);
}
void CalibrationTransformatorPSD::MassToDIndex(const std::vector<double>& masses,
                                               std::vector<double>& indices) const {
    const auto& inner = Inner("MassToDIndex");
    MassesToApparentMasses(masses, indices);
    inner.MassToDIndex(indices);
}
double CalibrationTransformatorPSD::MassToDIndex(double mass) const {
    return Inner("MassToDIndex").MassToDIndex(MassToApparentMass(mass));
}

// ---------------------------------------------------------------------------------------------
// Text and blob

std::string CalibrationTransformatorPSD::ToString() const {
    using Constants::PrintReal;
    std::string text = "CalibrationTransformatorPSD[ ";
    text += kSerializationPrefix;
    text += "\n";
    // Both pointers are tested so that the object can be printed even if one of them is empty.
    if (m_decorated) {
        text += "\t" + m_decorated->ToString();
    }
    if (m_polynomial) {
        text += "\t" + m_polynomial->ToString();
    }
    text += "\tPolynomial coefficients[";
    // Prints the transformator's own copy taken in SetPolynomial; the polynomial's text above
    // shows the list stored in the polynomial, which may have been recomputed since.
    for (const double coefficient : m_coefficients) {
        text += PrintReal(coefficient) + ",";
    }
    text += "\t] \n";
    text += "\t calibMode = " + Constants::FormatInteger(m_calibMode) + "\n";
    text += "\t minIndex = " + PrintReal(m_minIndex) + ", maxIndex = " + PrintReal(m_maxIndex) + "\n";
    text += "\t minAppMass = " + PrintReal(m_minAppMass) + ", maxAppMass = " + PrintReal(m_maxAppMass) + "\n";
    text += "\t minAppMassValue = " + PrintReal(m_minAppMassValue) +
            ", maxAppMassValue = " + PrintReal(m_maxAppMassValue) + "\n";
    text += "\t dLowDeriv = " + PrintReal(m_lowDeriv) + ", dHighDeriv = " + PrintReal(m_highDeriv) + "\n";
    text += "] \n";
    return text;
}

void CalibrationTransformatorPSD::SerializeToString(std::string& text) const {
    // shared_from_this needs the object to be owned by a shared_ptr already, so this cannot be
    // called on one that lives on the stack.
    SerializeTransformatorTemplate(shared_from_this(), text);
}

void CalibrationTransformatorPSD::SerializeDataToString(std::string& text) const {
    // Called for its check alone; the returned reference is not used.
    Inner("SerializeDataToString");
    // The text is gathered in a local string, so the exceptions thrown below leave the caller's
    // text as it was.
    std::string part = kSerializationPrefix;
    part += " ";
    std::ostringstream inner;
    SerializePraefixAndConstants(m_decorated, inner);
    part += inner.str();
    // Only the fast polynomial has a section that a reader takes (PSD type 2).
    const auto fast = std::dynamic_pointer_cast<ICalibrationPolynomialPSDFAST>(m_polynomial);
    if (!fast) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationTransformatorPSD::SerializeDataToString: Invalid PSD Mode: psd "
                                  "fast - MODE_SPCOCP (2) "
                                  "is valid"));
    }
    // The two interfaces are reached by a cast across the object: a polynomial may offer the fast
    // PSD interface without offering Serialize, and that case is refused here.
    const auto serialization = std::dynamic_pointer_cast<ICalibrationSerializationConstants>(fast);
    if (!serialization) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("CalibrationTransformatorPSD::SerializeDataToString: fastPolynomial is not "
                                  "of type ICalibrationSerializationConstantsPtr"));
    }
    // The order is fixed: mode number, polynomial data, then the calibration mode, all after the
    // section of the decorated transformator.
    Constants::AppendInteger(part, kPsdModeSpcOcp);
    serialization->Serialize(part);
    Constants::AppendInteger(part, m_calibMode);
    // The data part holds the PSD data twice, as the other families' data parts do.
    text += part;
    text += part;
}

void CalibrationTransformatorPSD::SerializeToBlob(std::vector<unsigned char>& blob) const {
    // The block is filled and turned into bytes before the blob is opened for writing, so an
    // exception during the mapping happens before the blob is touched. As with the text form, the
    // object must be owned by a shared_ptr.
    nrxlegacy::CALIBRATION::PSDCalibrationBlock block;
    CCOConversionUtil::MapCCO2KVF(
        block, std::dynamic_pointer_cast<const ICalibrationTransformatorPSD>(shared_from_this()));
    const auto bytes = block.ToBytes();
    nrxlegacy::CALIBRATION::CalibBlobWriteAccess access(blob);
    nrxlegacy::CALIBRATION::CalibratorUtil::WriteAndThrow(access, bytes.data(), bytes.size());
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
