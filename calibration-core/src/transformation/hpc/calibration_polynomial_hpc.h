#pragma once
// The HPC correction polynomial: coefficients of delta(m), the mass range it applies to and the
// two constants c0 and c2 carried with it.

#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_hpc.h"

namespace qorv {
namespace calibration {
namespace Transformation {

class CalibrationPolynomialHPC : public virtual ICalibrationPolynomialHPC,
                                 public virtual ICalibrationSerializationConstants,
                                 public virtual ICalibrationDeserializationConstants {
public:
    /// Parent mass and argument range 0.
    CalibrationPolynomialHPC(const std::vector<double>& coefficients, double c0, double c2, double minMass,
                             double maxMass);
    CalibrationPolynomialHPC(const CalibrationPolynomialHPC& other) = default;
    CalibrationPolynomialHPC& operator=(const CalibrationPolynomialHPC&) = delete;

    ICloneablePtr Clone() const override;

    double GetParentMass() const override { return m_parentMass; }
    void SetParentMass(const double& mass) override { m_parentMass = mass; }
    double GetArgRangeMin() const override { return m_argRangeMin; }
    void SetArgRangeMin(const double& value) override { m_argRangeMin = value; }
    double GetArgRangeMax() const override { return m_argRangeMax; }
    void SetArgRangeMax(const double& value) override { m_argRangeMax = value; }
    /// Another HPC polynomial with c0, c2, the mass range, parent mass and argument range within
    /// the relative tolerance and exactly equal coefficients.
    bool IsEqual(ICalibrationPolynomialPtr other) const override;
    std::vector<double> GetCoefficients() const override { return m_coefficients; }
    std::string ToString() const override;

    int GetOrder() const override;
    double GetC0() const override { return m_c0; }
    void SetC0(const double& value) override { m_c0 = value; }
    double GetC2() const override { return m_c2; }
    void SetC2(const double& value) override { m_c2 = value; }
    double GetMinMass() const override { return m_minMass; }
    void SetMinMass(const double& mass) override { m_minMass = mass; }
    double GetMaxMass() const override { return m_maxMass; }
    void SetMaxMass(const double& mass) override { m_maxMass = mass; }
    void SetCoefficients(const std::vector<double>& coefficients) override;

    /// Appends the HPC data section with the use flag 0 (the flag belongs to the transformator).
    void Serialize(std::string& text) const override;
    /// Reads nothing: returns `text` unchanged.
    std::string Deserialize(std::string text) override { return text; }

private:
    std::vector<double> m_coefficients;
    double m_parentMass = 0.0;
    double m_argRangeMin = 0.0;
    double m_argRangeMax = 0.0;
    double m_c0;
    double m_c2;
    double m_minMass;
    double m_maxMass;
};

}  // namespace Transformation

/// A new HPC polynomial from the coefficients, c0, c2 and the mass range, in this order.
ICalibrationPolynomialHPCPtr CreateCalibrationPolynomialHPC(const std::vector<double>& coefficients,
                                                            double c0, double c2, double minMass,
                                                            double maxMass);

}  // namespace calibration
}  // namespace qorv
