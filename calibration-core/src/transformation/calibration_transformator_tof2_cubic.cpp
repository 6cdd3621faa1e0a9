/*
 * Finds the mass range around a given mass on which converting to a flight time and back stays
 * within an error limit. usableMassRange drives the steps: a monotonic mass range, the flight
 * times shared by the cubic and its quadratic part over it, exact masses for the ends of those
 * times, and a zero search on the round-trip error. The steps that need the polynomial's constants
 * read them through RequireTof2 on each call, and the logger is the one data member added to the
 * base.
 */
#include "calibration-core/src/transformation/calibration_transformator_tof2_cubic.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>
#include <vigra/polynomial.hxx>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/transformation/find_zero_in_range.h"
#include "calibration-core/src/transformation/monotonic_range.h"
#include "foundation/diagnostics/throw_with_trace.h"
#include "math-base/src/lib/polynomial_roots.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

constexpr const char* kLoggerName = "qorv.calibration_core.CalibrationTransformatorTOF2Cubic";

// The text arrives as a finished string, so a caller pays for formatting it whatever the log level
// is.
void Trace(const logging::Logger& logger, const std::string& text) {
    logging::LogStream(logger, logging::Level::TRACE) << text;
}

}  // namespace

CalibrationTransformatorTOF2Cubic::CalibrationTransformatorTOF2Cubic(
    ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical)
    : TofFamilyTransformator(std::move(functional), std::move(physical)),
      m_logger(logging::Logger::getLogger(kLoggerName)) {}

// The base copies the calibration state; the logger is looked up again by name, so copy and source
// log under the same name.
CalibrationTransformatorTOF2Cubic::CalibrationTransformatorTOF2Cubic(
    const CalibrationTransformatorTOF2Cubic& other)
    : TofFamilyTransformator(other), m_logger(logging::Logger::getLogger(kLoggerName)) {}

const ICalibrationConstantsFunctionalTOF2& CalibrationTransformatorTOF2Cubic::RequireTof2(
    const char* operation) const {
    const auto functional =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF2>(HeldFunctionalConstants());
    // The cast gives an empty pointer both for missing constants and for constants of another
    // kind, so this one test covers both.
    if (!functional) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(std::string(kClassName) + "::" + operation +
                                                    ": the functional constants are not of type "
                                                    "ICalibrationConstantsFunctionalTOF2."));
    }
    // The reference does not own the constants. It outlives the local pointer only because the
    // transformator goes on holding them, so use it within the calling method and do not store it.
    return *functional;
}

// Solves c3*u^3 + c2*u^2 + sqrt(1e12/c1)*u + (c0 - time) = 0 and returns u*u - m0. With c0 = 0, c1
// = 1e12, c2 = 1, c3 = 0, no shift and time 6, the equation is u*u + u - 6 = 0 with the roots -3
// and 2, so the mass is 4.
double CalibrationTransformatorTOF2Cubic::exactRawToMass(double time, double massLow, double massHigh) const {
    const auto& functional = RequireTof2("exactRawToMass");
    const double m0 = functional.GetShift();
    // Lowest power first; the plain square root: c1 < 0 gives a NaN coefficient, refused below.
    std::vector<double> coefficients{functional.GetC0() - time, std::sqrt(1e12 / functional.GetC1()),
                                     functional.GetC2(), functional.GetC3()};
    // The highest coefficient must not be zero, or the polynomial's order would be overstated.
    // With c3 = 0 the cubic becomes a quadratic here.
    while (!coefficients.empty() && coefficients.back() == 0.0) {
        coefficients.pop_back();
    }
    // Three coefficients mean order 2. When c2 and c3 are both zero only two are left, and the
    // call is refused.
    if (coefficients.size() < 3) {
        QORV_THROW_WITH_TRACE(std::runtime_error("Failed to determine roots of polynomial: order < 2."));
    }
    std::vector<std::complex<double>> roots;
    try {
        math::polynomialRoots(static_cast<unsigned>(coefficients.size()), coefficients.data(), roots);
    } catch (const std::exception&) {
        QORV_THROW_WITH_TRACE(
            std::runtime_error("Failed to determine roots of polynomial. Vigra returned error."));
    }
    // std::complex has no less-than operator, so the order is spelled out: by real part, then by
    // imaginary part. The loop below depends on it to return the smallest matching root.
    std::sort(roots.begin(), roots.end(), [](const std::complex<double>& a, const std::complex<double>& b) {
        return a.real() < b.real() || (a.real() == b.real() && a.imag() < b.imag());
    });
    // The solver gives real eigenvalues an imaginary part of exactly 0.
    std::vector<double> realRoots;
    for (const auto& root : roots) {
        if (root.imag() == 0.0) {
            realRoots.push_back(root.real());
        }
    }
    for (const double u : realRoots) {
        // u stands for a square root, and squaring would hide its sign: -3 would pass as the mass
        // 9 - m0.
        if (u < 0) {
            continue;
        }
        const double mass = u * u - m0;
        if (massLow <= mass && mass <= massHigh) {
            return mass;
        }
    }

    // Round-off at a range end: the end whose flight time is nearer.
    std::string rootsText = "Round-off handling; roots = ";
    for (const double u : realRoots) {
        rootsText += Constants::FormatReal(u, 16) + " ";
    }
    Trace(m_logger, rootsText);
    const ICalibrationTransformator& self = *this;
    const double timeLow = self.MassToRaw(massLow);
    const double timeHigh = self.MassToRaw(massHigh);
    Trace(m_logger, "- time = " + Constants::FormatReal(time, 20) + ", " +
                        Constants::FormatReal(timeLow, 20) + ", " + Constants::FormatReal(timeHigh, 20));
    // With end times 100 and 200 the middle is 150, so a time of 200.0001 gives massHigh. A time
    // exactly on the middle also gives massHigh.
    const double middle = (timeHigh + timeLow) / 2;
    Trace(m_logger, std::string("- choosing ") + (middle > time ? "lower" : "upper") + " boundary.");
    return middle > time ? massLow : massHigh;
}

std::pair<double, double> CalibrationTransformatorTOF2Cubic::getUsableMonotonicMassRange(
    double massInside) const {
    const auto& functional = RequireTof2("getUsableMonotonicMassRange");
    Trace(m_logger, "getUsableMonotonicMassRange(" + Constants::FormatReal(massInside, 6) + ")");
    // c3 is left out on purpose: this is the quadratic part, whose monotonic range is compared
    // with that of the full cubic.
    const std::vector<double> coefficients{functional.GetC0(), std::sqrt(1e12 / functional.GetC1()),
                                           functional.GetC2()};
    const vigra::Polynomial<double> quadratic(coefficients.begin(), 2);
    const auto approx = monotonicPolyShiftedSqrtRange(quadratic, massInside, functional.GetShift());
    Trace(m_logger, "monotonic range approx = " + rangeToString(approx));
    const auto exact = static_cast<const ICalibrationTransformator&>(*this).monotonicMassRange(massInside);
    std::pair<double, double> range(std::max(approx.first, exact.first),
                                    std::min(approx.second, exact.second));
    Trace(m_logger, "       monotonic range = " + rangeToString(range));
    // Ranges of 0 to 100 and 150 to 300 intersect as 150 to 100, which becomes 150 to 150.
    // usableMassRange takes equal ends as its signal to stop.
    if (range.second < range.first) {
        range.second = range.first;
    }
    return range;
}

double CalibrationTransformatorTOF2Cubic::quadraticMassToRaw(double mass) const {
    const auto& functional = RequireTof2("quadraticMassToRaw");
    // With a shift of 1, mass 8 gives v = 3; c2 = 2, c1 = 1e12 and c0 = 5 then give (2 * 3 + 1) *
    // 3 + 5 = 26. A mass below the negative shift gives NaN.
    const double v = std::sqrt(mass + functional.GetShift());
    return (functional.GetC2() * v + std::sqrt(1e12 / functional.GetC1())) * v + functional.GetC0();
}

std::pair<double, double> CalibrationTransformatorTOF2Cubic::getUsableMonotonicTimeRange(
    const std::pair<double, double>& massRange) const {
    // Called for its check alone, so that the exception names this operation and not
    // quadraticMassToRaw.
    RequireTof2("getUsableMonotonicTimeRange");
    Trace(m_logger, "getUsableMonotonicTimeRange(" + Constants::FormatReal(massRange.first, 6) + ", " +
                        Constants::FormatReal(massRange.second, 6) + ")");
    const std::pair<double, double> approx(quadraticMassToRaw(massRange.first),
                                           quadraticMassToRaw(massRange.second));
    Trace(m_logger, "     time range approx = " + rangeToString(approx));
    const ICalibrationTransformator& self = *this;
    const std::pair<double, double> exact(self.MassToRaw(massRange.first), self.MassToRaw(massRange.second));
    Trace(m_logger, "      time range exact = " + rangeToString(exact));
    const std::pair<double, double> usable(std::max(exact.first, approx.first),
                                           std::min(exact.second, approx.second));
    Trace(m_logger, "     usable time range = " + rangeToString(usable));
    return usable;
}

std::pair<double, double> CalibrationTransformatorTOF2Cubic::usableMassRange(double massInside,
                                                                             double acceptableError) const {
    Trace(m_logger, "usableMassRange() for " + constantsToString() +
                        ", mass_inside = " + Constants::FormatReal(massInside, 6) +
                        ", acceptable_error = " + Constants::FormatReal(acceptableError, 6));
    const auto massRange = getUsableMonotonicMassRange(massInside);
    if (massRange.first == massRange.second) {
        return massRange;
    }
    const auto timeRange = getUsableMonotonicTimeRange(massRange);
    // The negated comparison also catches a NaN at either end, which a plain >= would let through.
    if (!(timeRange.first < timeRange.second)) {
        logging::LogStream(m_logger, logging::Level::WARN)
            << "Usable time ranges don't overlap. Bad quadratic approximation.";
        return {0.0, 0.0};
    }
    const double low = exactRawToMass(timeRange.first, massRange.first, massRange.second);
    // An infinite time cannot enter the polynomial as a coefficient, so the upper mass becomes the
    // largest double. Subtracting 1.0 from that value below leaves it unchanged.
    const double high = std::isinf(timeRange.second)
                            ? std::numeric_limits<double>::max()
                            : exactRawToMass(timeRange.second, massRange.first, massRange.second);
    Trace(m_logger, rangeToString({low, high}));

    // One mass unit inside each end; a range of at most two units collapses onto its middle.
    double shrunkLow = low + 1.0;
    double shrunkHigh = high - 1.0;
    if (shrunkLow >= shrunkHigh) {
        // Ends of 100 and 101.5 would cross over as 101 and 100.5, so both become 100.75.
        shrunkLow = (low + high) / 2;
        shrunkHigh = shrunkLow;
    }
    if (shrunkLow == shrunkHigh || acceptableError == 0) {
        return {shrunkLow, shrunkHigh};
    }
    const RoundTripError error{*this, acceptableError};
    // A positive value means that the round trip misses by more than acceptableError. massInside
    // must pass first, since it is the good end of both searches below.
    if (error(massInside) > 0) {
        QORV_THROW_WITH_TRACE(std::runtime_error(
            "usableMassRange(): round-trip error at specified mass inside range already too large"));
    }
    // The error is above zero at this end and not above zero at massInside, so the limit is
    // crossed between the two. An end that already passes stays where it is.
    if (error(shrunkLow) > 0) {
        Trace(m_logger, "need to restrict left-hand end of allowed range");
        shrunkLow = findZeroInRange(shrunkLow, massInside, error, 0.0, 1000, nullptr);
    }
    if (error(shrunkHigh) > 0) {
        Trace(m_logger, "need to restrict right-hand end of allowed range");
        shrunkHigh = findZeroInRange(massInside, shrunkHigh, error, 0.0, 1000, nullptr);
    }
    Trace(m_logger, "Restricted round-trip error => " + rangeToString({shrunkLow, shrunkHigh}));
    return {shrunkLow, shrunkHigh};
}

std::string CalibrationTransformatorTOF2Cubic::constantsToString() const {
    const auto& functional = RequireTof2("constantsToString");
    std::string text;
    for (const double value : {functional.GetC0(), functional.GetC1(), functional.GetC2(), functional.GetC3(),
                               functional.GetShift()}) {
        if (!text.empty()) {
            text += " ";
        }
        text += Constants::FormatReal(value, 20);
    }
    return text;
}

std::string CalibrationTransformatorTOF2Cubic::rangeToString(const std::pair<double, double>& range) {
    return "[ " + Constants::FormatReal(range.first, 6) + " / " + Constants::FormatReal(range.second, 6) +
           " ]";
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
