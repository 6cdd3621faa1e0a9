#include "calibration-core/src/transformation/policies/raw_mass_policies.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_computation.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

void RMLinear<NoSquareRoot>::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto linear =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationLinear>(constants);
    if (!linear) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::RMLinear::UpdateFunctionalConstants(const "
            "ICalibrationConstantsFunctionalPtr funConsts):\n" +
            std::string(13, '\t') +
            "funConsts is not of type ICalibrationConstantsFunctionalComputationLinear."));
    }
    m_c0 = linear->GetConstantCoefficient();
    m_c1 = linear->GetLinearCoefficient();
}

void RMLinear<SquareRoot>::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto linear =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationLinear>(constants);
    if (!linear) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::RMLinear::UpdateFunctionalConstants(const "
            "ICalibrationConstantsFunctionalPtr funConsts):\n" +
            std::string(13, '\t') +
            "funConsts is not of type ICalibrationConstantsFunctionalComputationLinear."));
    }
    m_t0 = linear->GetConstantCoefficient();
    m_k1 = linear->GetLinearCoefficient();
}

void RMQuadratic<NoSquareRoot>::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto quadratic =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationQuadratic>(constants);
    if (!quadratic) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::RMQuadratic::UpdateFunctionalConstants(const "
            "ICalibrationConstantsFunctionalPtr funConsts):\n" +
            std::string(13, '\t') +
            "funConsts is not of type ICalibrationConstantsFunctionalComputationQuadratic."));
    }
    m_c0 = quadratic->GetConstantCoefficient();
    m_c1 = quadratic->GetLinearCoefficient();
    m_c2 = quadratic->GetQuadraticCoefficient();
    m_s = m_c1 < 0.0 ? -1.0 : 1.0;
    m_q = m_c1 * m_c1;
}

void RMQuadraticTilt::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto quadratic =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationQuadratic>(constants);
    if (!quadratic) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::RMQuadraticTilt::UpdateFunctionalConstants(const "
            "ICalibrationConstantsFunctionalPtr funConsts): funConsts is not of type "
            "ICalibrationConstantsFunctionalComputationQuadratic."));
    }
    m_c0 = quadratic->GetConstantCoefficient();
    m_c1 = quadratic->GetLinearCoefficient();
    m_c2 = quadratic->GetQuadraticCoefficient();
}

void RMQuadratic<NoSquareRoot>::ThrowComplexSolution() {
    throw std::logic_error(
        "complex valued solution in computation due to invalid calibration constants/value range");
}

void RMQuadratic<SquareRoot>::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto quadratic =
        std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationQuadratic>(constants);
    if (!quadratic) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::RMQuadratic::UpdateFunctionalConstants(const "
            "ICalibrationConstantsFunctionalPtr funConsts):\n" +
            std::string(13, '\t') +
            "funConsts is not of type ICalibrationConstantsFunctionalComputationQuadratic."));
    }
    m_t0 = quadratic->GetConstantCoefficient();
    m_k1 = quadratic->GetLinearCoefficient();
    m_k2 = quadratic->GetQuadraticCoefficient();
    m_s = m_k1 < 0.0 ? -1.0 : 1.0;
    m_r = SignedSqrt(m_k1);
}

void RMQuadratic<SquareRoot>::ThrowComplexSolution() {
    throw std::logic_error(
        "complex valued solution in computation due to invalid calibration constants/value range");
}

void RMCubic<SquareRoot>::UpdateFunctionalConstants(ICalibrationConstantsFunctionalPtr constants) {
    const auto cubic = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationCubic>(constants);
    if (!cubic) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::RMCubic::UpdateFunctionalConstants(const "
            "ICalibrationConstantsFunctionalPtr funConsts):\n" +
            std::string(13, '\t') +
            "funConsts is not of type ICalibrationConstantsFunctionalComputationCubic."));
    }
    m_t0 = cubic->GetConstantCoefficient();
    m_k1 = cubic->GetLinearCoefficient();
    m_k2 = cubic->GetQuadraticCoefficient();
    m_k3 = cubic->GetCubicCoefficient();
    m_s = m_k1 < 0.0 ? -1.0 : 1.0;
    m_r = SignedSqrt(m_k1);
}

void RMCubic<SquareRoot>::ThrowComplexSolution() {
    throw std::logic_error(
        "complex valued solution in computation due to invalid calibration constants/value range");
}

double ReadShift(const ICalibrationConstantsFunctionalPtr& constants) {
    const auto shift = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalComputationShift>(constants);
    if (!shift) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "qorv::calibration::Transformation::RMShift::UpdateFunctionalConstants(const "
            "ICalibrationConstantsFunctionalPtr funConsts):\n" +
            std::string(13, '\t') +
            "funConsts is not of type ICalibrationConstantsFunctionalComputationShift."));
    }
    return shift->GetShift();
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
