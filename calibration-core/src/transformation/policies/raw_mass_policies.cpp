/*
 * Refreshes the coefficient caches behind the mass and raw-value formulas that the header
 * evaluates inline. Each update asks the functional constants for the one view its formula needs
 * and copies plain numbers out, so a conversion never goes back to the constants object. The view
 * is obtained before the first member is written, which keeps a refused update from altering the
 * cache. Signs, squares and roots that depend only on the coefficients are worked out here once
 * and must be renewed together with them.
 */
#include "calibration-core/src/transformation/policies/raw_mass_policies.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_computation.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

/// The view of the functional constants a raw-mass policy computes with. Constants without it
/// are refused with the text every policy gives, naming the policy and the view; `separator`
/// stands between the operation and the reason.
template <class View>
std::shared_ptr<View> RequireView(const ICalibrationConstantsFunctionalPtr& constants, const char* policy,
                                  const char* viewName,
                                  const std::string& separator = ":\n" + std::string(13, '\t')) {
    // An empty pointer ends up as an empty view too, so callers may use the returned view without
    // testing it.
    auto view = std::dynamic_pointer_cast<View>(constants);
    if (!view) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            std::string("qorv::calibration::Transformation::") + policy +
            "::UpdateFunctionalConstants(const ICalibrationConstantsFunctionalPtr funConsts)" + separator +
            "funConsts is not of type " + viewName + "."));
    }
    return view;
}

[[noreturn]] void ThrowComplexValuedSolution() {
    throw std::logic_error(
        "complex valued solution in computation due to invalid calibration constants/value range");
}

}  // namespace

void RMLinear<NoSquareRoot>::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto linear = RequireView<ICalibrationConstantsFunctionalComputationLinear>(
        constants, "RMLinear", "ICalibrationConstantsFunctionalComputationLinear");
    m_c0 = linear->GetConstantCoefficient();
    m_c1 = linear->GetLinearCoefficient();
}

void RMLinear<SquareRoot>::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto linear = RequireView<ICalibrationConstantsFunctionalComputationLinear>(
        constants, "RMLinear", "ICalibrationConstantsFunctionalComputationLinear");
    // For t0 = 1 and k1 = 4, mass 9 gives 1 + sqrt(36) = 7, and back (7 - 1)^2 / 4 = 9.
    m_t0 = linear->GetConstantCoefficient();
    m_k1 = linear->GetLinearCoefficient();
}

void RMQuadratic<NoSquareRoot>::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto quadratic = RequireView<ICalibrationConstantsFunctionalComputationQuadratic>(
        constants, "RMQuadratic", "ICalibrationConstantsFunctionalComputationQuadratic");
    m_c0 = quadratic->GetConstantCoefficient();
    m_c1 = quadratic->GetLinearCoefficient();
    m_c2 = quadratic->GetQuadraticCoefficient();
    // With s taking the sign of c1 (0 counts as positive), s * sqrt(D) and c1 add up instead of
    // cancelling. For c0 = 2, c1 = -3, c2 = 1 and value 0, D = 9 - 8 = 1 and the root is 2 / ((-1
    // - 3) * -0.5) = 1.
    m_s = m_c1 < 0.0 ? -1.0 : 1.0;
    m_q = m_c1 * m_c1;
}

void RMQuadraticTilt::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto quadratic = RequireView<ICalibrationConstantsFunctionalComputationQuadratic>(
        constants, "RMQuadraticTilt", "ICalibrationConstantsFunctionalComputationQuadratic", ": ");
    // No sign or square is cached here, because the continued-root solver works from the three
    // coefficients on each call.
    m_c0 = quadratic->GetConstantCoefficient();
    m_c1 = quadratic->GetLinearCoefficient();
    m_c2 = quadratic->GetQuadraticCoefficient();
}

void RMQuadratic<NoSquareRoot>::ThrowComplexSolution() { ThrowComplexValuedSolution(); }

void RMQuadratic<SquareRoot>::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto quadratic = RequireView<ICalibrationConstantsFunctionalComputationQuadratic>(
        constants, "RMQuadratic", "ICalibrationConstantsFunctionalComputationQuadratic");
    m_t0 = quadratic->GetConstantCoefficient();
    m_k1 = quadratic->GetLinearCoefficient();
    m_k2 = quadratic->GetQuadraticCoefficient();
    // s and r share the sign of k1, so the denominator in Solve sums terms of one sign. For t0 =
    // 1, k1 = 4, k2 = 0 and raw 5, y = -4 / (-0.5 * (2 + 2)) = 2, which is mass 4.
    m_s = m_k1 < 0.0 ? -1.0 : 1.0;
    m_r = SignedSqrt(m_k1);
}

void RMQuadratic<SquareRoot>::ThrowComplexSolution() { ThrowComplexValuedSolution(); }

void RMCubic<SquareRoot>::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto cubic = RequireView<ICalibrationConstantsFunctionalComputationCubic>(
        constants, "RMCubic", "ICalibrationConstantsFunctionalComputationCubic");
    m_t0 = cubic->GetConstantCoefficient();
    m_k1 = cubic->GetLinearCoefficient();
    m_k2 = cubic->GetQuadraticCoefficient();
    m_k3 = cubic->GetCubicCoefficient();
    // Both derive from k1 alone, since the starting root leaves k3 out. r is also the linear
    // coefficient of Polynomial, so a stale r would falsify both directions.
    m_s = m_k1 < 0.0 ? -1.0 : 1.0;
    m_r = SignedSqrt(m_k1);
}

void RMCubic<SquareRoot>::ThrowComplexSolution() { ThrowComplexValuedSolution(); }

double ReadShift(const ICalibrationConstantsFunctionalPtr& constants) {
    // RMShift hands the same constants on to its inner policy, so one object has to offer this
    // view as well as the one the inner policy asks for.
    const auto shift = RequireView<ICalibrationConstantsFunctionalComputationShift>(
        constants, "RMShift", "ICalibrationConstantsFunctionalComputationShift");
    return shift->GetShift();
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
