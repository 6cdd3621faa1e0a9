#pragma once
// The legacy polynomial record of stored Vorm2 calibrations: the coefficients
// of one polynomial, the parent mass it belongs to and the range of its
// argument. A plain value; the persistence layer reads and writes it.

#include <utility>
#include <vector>

namespace qorv {
namespace nrxlegacy {

class CCalibPolynomial {
public:
    CCalibPolynomial() = default;
    CCalibPolynomial(std::vector<double> coefficients, double parentMass, double argRangeMin,
                     double argRangeMax)
        : m_coefficients(std::move(coefficients)),
          m_parentMass(parentMass),
          m_argRangeMin(argRangeMin),
          m_argRangeMax(argRangeMax) {}

    const std::vector<double>& GetCoefficients() const { return m_coefficients; }
    void SetCoefficients(std::vector<double> coefficients) { m_coefficients = std::move(coefficients); }
    double GetParentMass() const { return m_parentMass; }
    void SetParentMass(double value) { m_parentMass = value; }
    double GetArgRangeMin() const { return m_argRangeMin; }
    void SetArgRangeMin(double value) { m_argRangeMin = value; }
    double GetArgRangeMax() const { return m_argRangeMax; }
    void SetArgRangeMax(double value) { m_argRangeMax = value; }

private:
    std::vector<double> m_coefficients;
    double m_parentMass = 0.0;
    double m_argRangeMin = 0.0;
    double m_argRangeMax = 0.0;
};

}  // namespace nrxlegacy
}  // namespace qorv
