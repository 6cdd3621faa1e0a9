#pragma once
// The plain calibration polynomial: coefficients, parent mass and argument range, stored as given.

#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_simple.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class CalibrationPolynomialSimple : public virtual ICalibrationPolynomialSimple,
                                    public virtual ICalibrationSerializationConstants {
public:
    /// No coefficients; parent mass and argument range 0.
    CalibrationPolynomialSimple() = default;
    CalibrationPolynomialSimple(const std::vector<double>& coefficients, double parentMass,
                                double argRangeMin, double argRangeMax);
    CalibrationPolynomialSimple(const CalibrationPolynomialSimple& other) = default;
    CalibrationPolynomialSimple& operator=(const CalibrationPolynomialSimple&) = delete;

    ICloneablePtr Clone() const override;

    double GetParentMass() const override { return m_parentMass; }
    void SetParentMass(const double& mass) override { m_parentMass = mass; }
    double GetArgRangeMin() const override { return m_argRangeMin; }
    void SetArgRangeMin(const double& value) override { m_argRangeMin = value; }
    double GetArgRangeMax() const override { return m_argRangeMax; }
    void SetArgRangeMax(const double& value) override { m_argRangeMax = value; }
    /// Any polynomial with the simple interface (a tandem-TOF one too): argument range and parent
    /// mass within the relative tolerance, then coefficient vectors of the same length with
    /// exactly equal elements.
    bool IsEqual(ICalibrationPolynomialPtr other) const override;
    std::vector<double> GetCoefficients() const override { return m_coefficients; }
    std::string ToString() const override;

    void SetCoefficients(const std::vector<double>& coefficients) override { m_coefficients = coefficients; }

    /// Appends the "V1.0CCalibPolynomial" text. The object must be owned by a shared pointer,
    /// else std::bad_weak_ptr.
    void Serialize(std::string& text) const override;

private:
    std::vector<double> m_coefficients;
    double m_parentMass = 0.0;
    double m_argRangeMin = 0.0;
    double m_argRangeMax = 0.0;
};

}  // namespace Transformation

/// A new simple polynomial with no coefficients and zero values.
ICalibrationPolynomialSimplePtr CreateCalibrationPolynomialSimple();
/// A new simple polynomial holding the values as given.
ICalibrationPolynomialSimplePtr CreateCalibrationPolynomialSimple(const std::vector<double>& coefficients,
                                                                  double parentMass, double argRangeMin,
                                                                  double argRangeMax);

}  // namespace calibration
}  // namespace qorv
