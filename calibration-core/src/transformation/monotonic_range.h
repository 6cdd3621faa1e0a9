#pragma once
// The mass intervals on which a transformator's mass-to-raw relation can be used: where a
// flight-time polynomial in sqrt(m + m0) rises strictly, and where a round trip mass -> raw ->
// mass through a transformator succeeds. The TOF and TOF2 transformators build their
// monotonicMassRange on these; the Vorm2 transformator checks its polynomial with the first.

#include <utility>
#include <vigra/polynomial.hxx>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace qorv {
namespace calibration {

/// The (low, high) mass interval around `mass` on which t = polynomial(sqrt(m + m0)) rises
/// strictly; the polynomial's coefficients are lowest degree first. The low end is never below
/// -m0; an end without a bounding root of the derivative is +infinity (high) or -m0 (low).
/// Raises std::runtime_error "Mass->time mapping not defined for specified value of 'm0'" when
/// mass + m0 < 0, and passes on what qorv::math::monotonicPolyRange raises (for example when the
/// polynomial does not rise at sqrt(mass + m0)). Traces through the logger
/// "qorv.calibration_core.monotonicPolySqrtRange".
std::pair<double, double> monotonicPolyShiftedSqrtRange(const vigra::Polynomial<double>& polynomial,
                                                        double mass, double m0);

/// Narrows [low, high] from both ends until a round trip mass -> raw -> mass through
/// `transformator` succeeds at each end. An end that converts is kept as it is (infinite ones
/// included); a failing infinite end first becomes the largest finite double of its sign. A
/// failing end moves inward by growing steps until a mass converts, then closes in on the last
/// failing mass by halving until the two are within max(0.1, 1e-5 * |mass|); the converting one
/// becomes the end. The ends never cross; when nothing converts they meet. Never throws: failed
/// conversions only steer the search.
std::pair<double, double> convertibleMassRange(const ICalibrationTransformator& transformator, double low,
                                               double high);

/// True when the scalar MassToRaw(mass) or the RawToMass of its result throws anything.
bool conversionFails(const ICalibrationTransformator& transformator, double mass);

}  // namespace calibration
}  // namespace qorv
