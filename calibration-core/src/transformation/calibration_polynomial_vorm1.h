#pragma once
// The polynomial of the Vorm1 transformator: m = sum coefficients[i] * t^i with t the raw value
// minus the correction time, prepared from the calibration polynomial for the parent mass.

#include <cstdint>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm1.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class CalibrationPolynomialVorm1 : public virtual ICalibrationPolynomialVorm1,
                                   public virtual ICalibrationSerializationConstants,
                                   public virtual ICalibrationDeserializationConstants {
public:
    /// Every number 0, the flag false, both vectors empty; the factory fills it through the setters.
    CalibrationPolynomialVorm1() = default;
    /// Copies every value but the prepared coefficients, which start empty: the owner prepares the
    /// copy again.
    CalibrationPolynomialVorm1(const CalibrationPolynomialVorm1& other);
    CalibrationPolynomialVorm1& operator=(const CalibrationPolynomialVorm1&) = delete;

    ICloneablePtr Clone() const override;

    double GetParentMass() const override { return m_parentMass; }
    void SetParentMass(const double& mass) override { m_parentMass = mass; }
    /// The argument range is the calibrated time range.
    double GetArgRangeMin() const override { return m_calibTimeRangeMin; }
    void SetArgRangeMin(const double& value) override { m_calibTimeRangeMin = value; }
    double GetArgRangeMax() const override { return m_calibTimeRangeMax; }
    void SetArgRangeMax(const double& value) override { m_calibTimeRangeMax = value; }
    /// Another Vorm1 polynomial with equal Vorm coefficients (exactly), equal times and masses
    /// (relative tolerance), indices and flag; the prepared coefficients are not compared.
    bool IsEqual(ICalibrationPolynomialPtr other) const override;
    /// The prepared coefficients.
    std::vector<double> GetCoefficients() const override { return m_coefficients; }
    std::string ToString() const override;

    /// Replaces the prepared coefficients.
    void SetCoefficients(const std::vector<double>& coefficients) override { m_coefficients = coefficients; }

    std::int32_t GetIndexRangeMin() const override { return m_indexRangeMin; }
    void SetIndexRangeMin(const int& index) override { m_indexRangeMin = index; }
    std::int32_t GetIndexRangeMax() const override { return m_indexRangeMax; }
    void SetIndexRangeMax(const int& index) override { m_indexRangeMax = index; }
    bool GetIgnoreIndexBounds() const override { return m_ignoreIndexBounds; }
    void SetIgnoreIndexBounds(const bool& ignore) override { m_ignoreIndexBounds = ignore; }
    double GetCorrectionTime() const override { return m_correctionTime; }
    void SetCorrectionTime(const double& time) override { m_correctionTime = time; }
    double GetVormTime() const override { return m_vormTime; }
    void SetVormTime(const double& time) override { m_vormTime = time; }
    /// With M the parent mass and Mc the calibration parent mass, coefficient i becomes
    /// vormCoefficients[i] * (M / Mc)^(1 - i/4): fragment masses scale with the parent mass and
    /// the time axis with its fourth root. M or Mc at or below 1e-12 leaves the prepared
    /// coefficients as they are.
    void PrepareForParentMass() override;

    std::uint32_t GetCoefficientCount() const override;
    std::vector<double> GetVormCoefficients() const override { return m_vormCoefficients; }
    void SetVormCoefficients(const std::vector<double>& coefficients) override {
        m_vormCoefficients = coefficients;
    }
    double GetCalibrationParentMass() const override { return m_calibrationParentMass; }
    void SetCalibrationParentMass(const double& mass) override { m_calibrationParentMass = mass; }
    double GetCalibTimeRangeMin() const override { return m_calibTimeRangeMin; }
    void SetCalibTimeRangeMin(const double& time) override { m_calibTimeRangeMin = time; }
    double GetCalibTimeRangeMax() const override { return m_calibTimeRangeMax; }
    void SetCalibTimeRangeMax(const double& time) override { m_calibTimeRangeMax = time; }

    /// The polynomial has no text of its own (its values travel in the Vorm block): appends nothing.
    void Serialize(std::string& text) const override;
    /// Reads nothing: returns `text` unchanged.
    std::string Deserialize(std::string text) override;

private:
    std::vector<double> m_coefficients;
    std::vector<double> m_vormCoefficients;
    double m_calibrationParentMass = 0.0;
    double m_calibTimeRangeMin = 0.0;
    double m_calibTimeRangeMax = 0.0;
    std::int32_t m_indexRangeMin = 0;
    std::int32_t m_indexRangeMax = 0;
    bool m_ignoreIndexBounds = false;
    double m_correctionTime = 0.0;
    double m_vormTime = 0.0;
    double m_parentMass = 0.0;
};

}  // namespace Transformation

/// A new default Vorm1 polynomial.
ICalibrationPolynomialVorm1Ptr CreateCalibrationPolynomialVorm1();

}  // namespace calibration
}  // namespace qorv
