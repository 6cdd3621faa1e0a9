/*
 * Evaluates polynomials in one variable, and their slopes, and decides what comes back beyond the
 * range where the polynomial applies: the polynomial itself, x unchanged, a tangent line or a
 * correction that dies out. The constructors turn the caller's vectors into a non-empty
 * coefficient list plus bounds and parameters, and evaluation relies on that without checking
 * again. Value and derivative branch on the same range test, so both describe the same piece of
 * the curve. Evaluation ignores the owner and the mode and changes no member; only Assign replaces
 * the stored data.
 */
#include "math-base/src/lib/polynom_elems.h"

#include <cmath>
#include <limits>

namespace qorv {
namespace math {

namespace {

// An absolute margin, so its effect depends on the size of the bound: next to 1e7 it is lost in
// rounding and the test becomes exact.
constexpr double kRangeTolerance = 1e-10;
// Serves as the bound of an unlimited range: every finite x then tests as inside, an infinite one
// does not.
constexpr double kLargest = std::numeric_limits<double>::max();

// Guarantees at least one coefficient. Both Horner functions start from size() - 1, which would
// wrap around for an empty list.
std::vector<double> Coefficients(const std::vector<double>& y) {
    return y.empty() ? std::vector<double>{0.0} : y;
}

/// x^b for x > 0. The square root of the tandem-TOF polynomials (b = 1/2) is taken as such: it is
/// correctly rounded and a tenth of the cost of pow; x^1 is x itself.
double RealPower(double x, double b) {
    if (b == 0.5) return std::sqrt(x);
    if (b == 1.0) return x;
    return std::pow(x, b);
}

bool Inside(double x, double lo, double hi) { return lo - kRangeTolerance <= x && x <= hi + kRangeTolerance; }

/// sum(c_k x^k)
double Horner(const std::vector<double>& c, double x) {
    // With c = {1, 2, 3} and x = 2 the sum runs 3, 3*2+2 = 8, 8*2+1 = 17.
    std::size_t k = c.size() - 1;
    double sum = c[k];
    while (k > 0) sum = sum * x + c[--k];
    return sum;
}

/// sum(k c_k x^(k-1)); 0 for a constant.
double HornerDerivative(const std::vector<double>& c, double x) {
    std::size_t k = c.size() - 1;
    if (k == 0) return 0.0;
    double sum = static_cast<double>(k) * c[k];
    // Stops before k = 0, since the constant term has no slope. With c = {1, 2, 3} and x = 2: 2*3
    // = 6, then 6*2 + 1*2 = 14.
    for (--k; k > 0; --k) sum = sum * x + static_cast<double>(k) * c[k];
    return sum;
}

}  // namespace

// ---- kind 7 -------------------------------------------------------------------------------

CSpec1dIntPolynomElemXAll::CSpec1dIntPolynomElemXAll(int32_t geomIndex, const std::vector<double>& y)
    : CFuncBaseElem(geomIndex), m_vCoeffs(Coefficients(y)) {}

void CSpec1dIntPolynomElemXAll::Assign(const CFuncBaseElem& other) {
    CFuncBaseElem::Assign(other);
    // The kind number guards the static_cast. For an element of another kind only the base part is
    // assigned and the coefficients stay as they were.
    if (other.GetElemType() == GetElemType()) {
        m_vCoeffs = static_cast<const CSpec1dIntPolynomElemXAll&>(other).m_vCoeffs;
    }
}

std::unique_ptr<CFuncBaseElem> CSpec1dIntPolynomElemXAll::Clone() const {
    return std::make_unique<CSpec1dIntPolynomElemXAll>(*this);
}

double CSpec1dIntPolynomElemXAll::operator()(const CFunctionImp&, double x, int) const {
    return Horner(m_vCoeffs, x);
}

double CSpec1dIntPolynomElemXAll::Derivative(const CFunctionImp&, double x, int) const {
    return HornerDerivative(m_vCoeffs, x);
}

// ---- kind 8 -------------------------------------------------------------------------------

CSpec1dIntPolynomElemXCopyExt::CSpec1dIntPolynomElemXCopyExt(int32_t geomIndex, const std::vector<double>& x,
                                                             const std::vector<double>& y)
    : CFuncBaseElem(geomIndex),
      m_vCoeffs(Coefficients(y)),
      m_dLo(x.size() < 2 ? -kLargest : x[0]),
      m_dHi(x.size() < 2 ? kLargest : x[1]) {}

void CSpec1dIntPolynomElemXCopyExt::Assign(const CFuncBaseElem& other) {
    CFuncBaseElem::Assign(other);
    if (other.GetElemType() == GetElemType()) {
        const auto& same = static_cast<const CSpec1dIntPolynomElemXCopyExt&>(other);
        m_vCoeffs = same.m_vCoeffs;
        m_dLo = same.m_dLo;
        m_dHi = same.m_dHi;
    }
}

std::unique_ptr<CFuncBaseElem> CSpec1dIntPolynomElemXCopyExt::Clone() const {
    return std::make_unique<CSpec1dIntPolynomElemXCopyExt>(*this);
}

double CSpec1dIntPolynomElemXCopyExt::operator()(const CFunctionImp&, double x, int) const {
    // The value jumps at a bound unless the polynomial meets the identity there: with c = {1, 2}
    // on [0, 10], x = 10 gives 21 but x = 11 gives 11.
    return Inside(x, m_dLo, m_dHi) ? Horner(m_vCoeffs, x) : x;
}

double CSpec1dIntPolynomElemXCopyExt::Derivative(const CFunctionImp&, double x, int) const {
    return Inside(x, m_dLo, m_dHi) ? HornerDerivative(m_vCoeffs, x) : 1.0;
}

// ---- kind 9 -------------------------------------------------------------------------------

CSpec1dRealPolynomElemXDerivExt::CSpec1dRealPolynomElemXDerivExt(int32_t geomIndex,
                                                                 const std::vector<double>& x,
                                                                 const std::vector<double>& y, double a,
                                                                 double b)
    : CFuncBaseElem(geomIndex),
      m_vCoeffs(Coefficients(y)),
      m_dLo(x.size() == 2 ? (x[0] < 0 ? 0.0 : x[0]) : 1e-10),
      m_dHi(x.size() == 2 ? (x[1] < 0 ? 0.0 : x[1]) : 1.0),
      m_dA(a),
      m_dB(b) {}

void CSpec1dRealPolynomElemXDerivExt::Assign(const CFuncBaseElem& other) {
    CFuncBaseElem::Assign(other);
    if (other.GetElemType() == GetElemType()) {
        const auto& same = static_cast<const CSpec1dRealPolynomElemXDerivExt&>(other);
        m_vCoeffs = same.m_vCoeffs;
        m_dLo = same.m_dLo;
        m_dHi = same.m_dHi;
        m_dA = same.m_dA;
        m_dB = same.m_dB;
    }
}

std::unique_ptr<CFuncBaseElem> CSpec1dRealPolynomElemXDerivExt::Clone() const {
    return std::make_unique<CSpec1dRealPolynomElemXDerivExt>(*this);
}

double CSpec1dRealPolynomElemXDerivExt::InsideValue(double x) const {
    // The range margin lets x slightly below 0 through when the lower bound is 0; a fractional
    // power of it would be NaN, so the constant term is returned instead.
    if (!(x > 0)) return m_vCoeffs[0];
    const double u = RealPower(x, m_dB);
    // u^0 is exactly 1: the exponent every caller passes costs no second pow.
    const double scale = m_dA == 0.0 ? 1.0 : std::pow(u, m_dA);
    return scale * Horner(m_vCoeffs, u);
}

double CSpec1dRealPolynomElemXDerivExt::InsideDerivative(double x) const {
    std::size_t k = m_vCoeffs.size() - 1;
    if (k == 0) return 0.0;
    if (!(x > 0)) return m_dB * m_vCoeffs[1];
    const double u = RealPower(x, m_dB);
    double sum = static_cast<double>(k) * m_dB * m_vCoeffs[k];
    // For a = 0 this is the chain rule: the loop sums k b c_k u^(k-1), and the power of x below
    // supplies the rest of du/dx. With c = {0, 0, 1}, b = 0.5 and x = 4, u is 2, the sum goes 1,
    // 2, and 2 * 4^-0.5 = 1, the slope of f(x) = x.
    for (--k; k > 0; --k) sum = sum * u + static_cast<double>(k) * m_dB * m_vCoeffs[k];
    return std::pow(x, m_dA + m_dB - 1) * sum;
}

double CSpec1dRealPolynomElemXDerivExt::operator()(const CFunctionImp&, double x, int) const {
    if (Inside(x, m_dLo, m_dHi)) return InsideValue(x);
    if (x <= m_dLo) return InsideValue(m_dLo) - (m_dLo - x) * InsideDerivative(m_dLo);
    // With c = {0, 1}, a = 0, b = 0.5 and an upper bound of 4, x = 9 gives 2 + 5 * 0.25 = 3.25.
    return InsideValue(m_dHi) + (x - m_dHi) * InsideDerivative(m_dHi);
}

double CSpec1dRealPolynomElemXDerivExt::Derivative(const CFunctionImp&, double x, int) const {
    if (Inside(x, m_dLo, m_dHi)) return InsideDerivative(x);
    return InsideDerivative(x <= m_dLo ? m_dLo : m_dHi);
}

// ---- kind 10 ------------------------------------------------------------------------------

CSpec1dIntPolynomElemHPCExt::CSpec1dIntPolynomElemHPCExt(int32_t geomIndex, const std::vector<double>& x,
                                                         const std::vector<double>& y)
    : CFuncBaseElem(geomIndex),
      m_vCoeffs(Coefficients(y)),
      m_dLo(x.size() < 2 ? -kLargest : x[0]),
      m_dHi(x.size() < 2 ? kLargest : x[1]),
      m_dWeight(x.size() < 3 ? 1.0 : x[2]) {}

void CSpec1dIntPolynomElemHPCExt::Assign(const CFuncBaseElem& other) {
    CFuncBaseElem::Assign(other);
    if (other.GetElemType() == GetElemType()) {
        const auto& same = static_cast<const CSpec1dIntPolynomElemHPCExt&>(other);
        m_vCoeffs = same.m_vCoeffs;
        m_dLo = same.m_dLo;
        m_dHi = same.m_dHi;
        m_dWeight = same.m_dWeight;
    }
}

std::unique_ptr<CFuncBaseElem> CSpec1dIntPolynomElemHPCExt::Clone() const {
    return std::make_unique<CSpec1dIntPolynomElemHPCExt>(*this);
}

double CSpec1dIntPolynomElemHPCExt::ValueAt(double x) const {
    if (Inside(x, m_dLo, m_dHi)) return Horner(m_vCoeffs, x);
    const double bound = x < m_dLo ? m_dLo : m_dHi;
    // The gap between polynomial and identity at the bound. It applies in full at the bound, which
    // keeps the value continuous, and fades with distance: for P(x) = 1 + x on [0, 10] with weight
    // 1, x = 11 gives 11 + exp(-1), about 11.37.
    const double d = Horner(m_vCoeffs, bound) - bound;
    const double t = x - bound;
    return x + d * std::exp(-m_dWeight * t * t);
}

double CSpec1dIntPolynomElemHPCExt::DerivativeAt(double x) const {
    if (Inside(x, m_dLo, m_dHi)) return HornerDerivative(m_vCoeffs, x);
    const double bound = x < m_dLo ? m_dLo : m_dHi;
    const double d = Horner(m_vCoeffs, bound) - bound;
    const double t = x - bound;
    // Just outside a bound t is near 0 and the slope near 1, whatever the polynomial's slope is
    // there, so the derivative may jump where the value does not.
    return 1 - d * 2 * m_dWeight * t * std::exp(-m_dWeight * t * t);
}

double CSpec1dIntPolynomElemHPCExt::operator()(const CFunctionImp&, double x, int) const {
    return ValueAt(x);
}

double CSpec1dIntPolynomElemHPCExt::Derivative(const CFunctionImp&, double x, int) const {
    return DerivativeAt(x);
}

// Repeats the formula of ValueAt for a whole vector instead of calling it, so a change to one must
// be made in the other as well.
void CSpec1dIntPolynomElemHPCExt::operator()(const CFunctionImp&, const std::vector<double>& x,
                                             std::vector<double>& y, int) const {
    // The corrections at both bounds are the same for every x: computed once per call.
    const double dLo = Horner(m_vCoeffs, m_dLo) - m_dLo;
    // For an unlimited range these corrections may overflow to infinity or NaN, but no finite x
    // reaches the branch that uses them.
    const double dHi = Horner(m_vCoeffs, m_dHi) - m_dHi;
    y.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Read before y[i] is written, so x and y may be the same vector.
        const double v = x[i];
        if (Inside(v, m_dLo, m_dHi)) {
            y[i] = Horner(m_vCoeffs, v);
        } else {
            const bool below = v < m_dLo;
            const double t = v - (below ? m_dLo : m_dHi);
            y[i] = v + (below ? dLo : dHi) * std::exp(-m_dWeight * t * t);
        }
    }
}

}  // namespace math
}  // namespace qorv
