#pragma once
// Polynomial function elements (kinds 7 to 10). Each spans the whole x range of a
// single-element function and answers every query itself, extrapolation included.
//
// Coefficients are in ascending order of power (constant term first); an empty coefficient
// list is the zero polynomial. Sums are evaluated by Horner's rule from the highest power down.
// A range test counts x as inside when lo - 1e-10 <= x <= hi + 1e-10.

#include <cstdint>
#include <memory>
#include <vector>

#include "math-base/src/lib/func_base_elem.h"

namespace qorv {
namespace math {

/// Kind 7: the plain polynomial, everywhere.
class CSpec1dIntPolynomElemXAll final : public CFuncBaseElem {
public:
    CSpec1dIntPolynomElemXAll(int32_t geomIndex, const std::vector<double>& y);

    void Assign(const CFuncBaseElem& other) override;
    std::unique_ptr<CFuncBaseElem> Clone() const override;
    using CFuncBaseElem::operator();
    double operator()(const CFunctionImp& owner, double x, int mode) const override;
    double Derivative(const CFunctionImp& owner, double x, int mode) const override;
    int GetElemType() const override { return 7; }

private:
    std::vector<double> m_vCoeffs;
};

/// Kind 8: the polynomial inside [x[0], x[1]], the identity outside. With fewer than two x
/// values the range is the whole finite double range.
class CSpec1dIntPolynomElemXCopyExt final : public CFuncBaseElem {
public:
    CSpec1dIntPolynomElemXCopyExt(int32_t geomIndex, const std::vector<double>& x,
                                  const std::vector<double>& y);

    void Assign(const CFuncBaseElem& other) override;
    std::unique_ptr<CFuncBaseElem> Clone() const override;
    using CFuncBaseElem::operator();
    double operator()(const CFunctionImp& owner, double x, int mode) const override;
    double Derivative(const CFunctionImp& owner, double x, int mode) const override;
    int GetElemType() const override { return 8; }

private:
    std::vector<double> m_vCoeffs;
    double m_dLo;
    double m_dHi;
};

/// Kind 9: u^a * sum(c_k u^k) with u = x^b inside the range, continued outside as the straight
/// line with the slope at the nearer bound. The range is (x[0], x[1]) when x holds exactly two
/// values (a negative bound becomes 0), else [1e-10, 1].
class CSpec1dRealPolynomElemXDerivExt final : public CFuncBaseElem {
public:
    CSpec1dRealPolynomElemXDerivExt(int32_t geomIndex, const std::vector<double>& x,
                                    const std::vector<double>& y, double a, double b);

    void Assign(const CFuncBaseElem& other) override;
    std::unique_ptr<CFuncBaseElem> Clone() const override;
    using CFuncBaseElem::operator();
    double operator()(const CFunctionImp& owner, double x, int mode) const override;
    double Derivative(const CFunctionImp& owner, double x, int mode) const override;
    int GetElemType() const override { return 9; }

    double GetLo() const { return m_dLo; }
    double GetHi() const { return m_dHi; }
    double GetA() const { return m_dA; }
    double GetB() const { return m_dB; }

private:
    double InsideValue(double x) const;
    double InsideDerivative(double x) const;

    std::vector<double> m_vCoeffs;
    double m_dLo;
    double m_dHi;
    double m_dA;
    double m_dB;
};

/// Kind 10: the polynomial P inside [x[0], x[1]]; outside, the correction P(B) - B at the nearer
/// bound B fades away as a Gaussian of weight w = x[2]: F(x) = x + D * exp(-w * (x - B)^2).
/// With fewer than two x values the range is the whole finite double range; without x[2], w = 1.
class CSpec1dIntPolynomElemHPCExt final : public CFuncBaseElem {
public:
    CSpec1dIntPolynomElemHPCExt(int32_t geomIndex, const std::vector<double>& x,
                                const std::vector<double>& y);

    void Assign(const CFuncBaseElem& other) override;
    std::unique_ptr<CFuncBaseElem> Clone() const override;
    void operator()(const CFunctionImp& owner, const std::vector<double>& x, std::vector<double>& y,
                    int mode) const override;
    double operator()(const CFunctionImp& owner, double x, int mode) const override;
    double Derivative(const CFunctionImp& owner, double x, int mode) const override;
    int GetElemType() const override { return 10; }
    virtual double ValueAt(double x) const;
    virtual double DerivativeAt(double x) const;

    double GetWeight() const { return m_dWeight; }

private:
    std::vector<double> m_vCoeffs;
    double m_dLo;
    double m_dHi;
    double m_dWeight;
};

}  // namespace math
}  // namespace qorv
