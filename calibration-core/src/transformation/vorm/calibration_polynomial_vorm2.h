#pragma once
// The Vorm2 polynomial: prototypes at their own parent masses, a global mass correction and the
// constant term as a polynomial in sqrt(parent mass). PrepareForParentMass scales the prototype
// nearest to the measured parent mass M to it (P(w) = a * Pn(w / a), a = sqrt(M / Mn)), scales the
// global polynomial (G_M(m) = r * G(m / r), r = M / Mg), sets the constant term, and by the
// interpolation mode blends in a neighbouring prototype: mode 0 linearly in the masses when M lies
// between the two, mode 10 through interpolateMirxPrototype, mode 3 and others not at all.

#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm2.h"
#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class CalibrationPolynomialVorm2 final : public virtual ICalibrationPolynomialVorm2 {
public:
    /// Empty prototypes, default global, Vorm2 and measured global polynomials, all numbers 0.
    CalibrationPolynomialVorm2();
    /// Clones of every polynomial; the plain coefficient vector starts empty.
    CalibrationPolynomialVorm2(const CalibrationPolynomialVorm2& other);
    CalibrationPolynomialVorm2& operator=(const CalibrationPolynomialVorm2&) = delete;

    ICloneablePtr Clone() const override;

    // ICalibrationPolynomial
    double GetParentMass() const override { return m_parentMass; }
    void SetParentMass(const double& mass) override { m_parentMass = mass; }
    double GetArgRangeMin() const override { return m_argRangeMin; }
    void SetArgRangeMin(const double& value) override { m_argRangeMin = value; }
    double GetArgRangeMax() const override { return m_argRangeMax; }
    void SetArgRangeMax(const double& value) override { m_argRangeMax = value; }
    /// Another Vorm2 polynomial with equal numbers, flags, polynomials and prototypes; the plain
    /// coefficient vector is not compared.
    bool IsEqual(ICalibrationPolynomialPtr other) const override;
    std::vector<double> GetCoefficients() const override { return m_coefficients; }
    std::string ToString() const override;

    // ICalibrationPolynomialSimple
    void SetCoefficients(const std::vector<double>& coefficients) override { m_coefficients = coefficients; }

    // ICalibrationPolynomialVorm
    int GetIndexRangeMin() const override { return m_indexRangeMin; }
    void SetIndexRangeMin(const int& index) override { m_indexRangeMin = index; }
    int GetIndexRangeMax() const override { return m_indexRangeMax; }
    void SetIndexRangeMax(const int& index) override { m_indexRangeMax = index; }
    bool GetIgnoreIndexBounds() const override { return m_ignoreIndexBounds; }
    void SetIgnoreIndexBounds(const bool& ignore) override { m_ignoreIndexBounds = ignore; }
    double GetCorrectionTime() const override { return m_correctionTime; }
    void SetCorrectionTime(const double& time) override { m_correctionTime = time; }
    double GetVormTime() const override { return m_vormTime; }
    void SetVormTime(const double& time) override { m_vormTime = time; }
    /// Derives the Vorm2 and the measured global polynomial for the measured parent mass. Mode 10
    /// with its two prototypes out of mass order raises std::invalid_argument "Parent mass M2 must
    /// be greater than M1.".
    void PrepareForParentMass() override;

    // ICalibrationPolynomialVorm2
    const std::vector<ICalibrationPolynomialSimplePtr>& GetParentPolynomials() const override {
        return m_parentPolynomials;
    }
    /// An empty entry raises std::invalid_argument and changes nothing.
    void SetParentPolynomials(const std::vector<ICalibrationPolynomialSimplePtr>& polynomials) override;
    ICalibrationPolynomialSimplePtr GetGlobalPolynomial() const override { return m_globalPolynomial; }
    /// An empty pointer raises std::invalid_argument and changes nothing.
    void SetGlobalPolynomial(const ICalibrationPolynomialSimplePtr polynomial) override;
    int GetInterpolationMode() const override { return m_interpolationMode; }
    void SetInterpolationMode(const int& mode) override { m_interpolationMode = mode; }
    double GetMeasuredParentMass() const override { return m_measuredParentMass; }
    void SetMeasuredParentMass(const double& mass) override { m_measuredParentMass = mass; }
    ICalibrationPolynomialSimplePtr GetVorm2Polynomial() const override { return m_vorm2Polynomial; }
    ICalibrationPolynomialSimplePtr GetMeasuredGlobalPolynomial() const override {
        return m_measuredGlobalPolynomial;
    }
    std::vector<double> GetVC0Coefficients() const override { return m_vc0Coefficients; }
    void SetVC0Coefficients(const std::vector<double>& coefficients) override {
        m_vc0Coefficients = coefficients;
    }

private:
    logging::Logger m_logger;
    std::vector<double> m_coefficients;
    std::vector<ICalibrationPolynomialSimplePtr> m_parentPolynomials;
    ICalibrationPolynomialSimplePtr m_globalPolynomial;
    int m_interpolationMode = 0;
    double m_measuredParentMass = 0.0;
    ICalibrationPolynomialSimplePtr m_vorm2Polynomial;
    ICalibrationPolynomialSimplePtr m_measuredGlobalPolynomial;
    std::vector<double> m_vc0Coefficients;
    int m_indexRangeMin = 0;
    int m_indexRangeMax = 0;
    bool m_ignoreIndexBounds = false;
    double m_correctionTime = 0.0;
    double m_vormTime = 0.0;
    double m_parentMass = 0.0;
    double m_argRangeMin = 0.0;
    double m_argRangeMax = 0.0;
};

}  // namespace Transformation

/// A new, empty Vorm2 polynomial.
ICalibrationPolynomialVorm2Ptr CreateCalibrationPolynomialVorm2();

}  // namespace calibration
}  // namespace qorv
