/*
 * Supplies the default behaviour of function elements on top of the single-value operator() that
 * each subclass implements. Evaluation over a vector, the numerical slope and inversion all come
 * down to that operator, with the owner handed through on every call. The scalar inversion feeds
 * values and slopes to a bracketed Newton iteration, and the vector inversion chains scalar ones.
 */
#include "math-base/src/lib/func_base_elem.h"

#include <boost/math/tools/roots.hpp>
#include <cmath>
#include <cstdint>
#include <exception>
#include <utility>

#include "math-base/src/lib/function_imp.h"
#include "math-base/src/lib/geom_elem.h"

namespace qorv {
namespace math {

namespace {
constexpr double kDerivativeStep = 1e-6;
constexpr int kInverseDigits = 53;
constexpr std::uintmax_t kInverseIterations = 2600;
constexpr double kInverseTolerance = 1e-6;
}  // namespace

void CFuncBaseElem::Assign(const CFuncBaseElem& other) {
    m_nGeomIndex = other.m_nGeomIndex;
    m_vValueIndices = other.m_vValueIndices;
}

void CFuncBaseElem::operator()(const CFunctionImp& owner, const std::vector<double>& x,
                               std::vector<double>& y, int mode) const {
    y.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = (*this)(owner, x[i], mode);
}

double CFuncBaseElem::Derivative(const CFunctionImp& owner, double x, int mode) const {
    // At an end of the element one of the two samples lies outside its interval; no containment
    // test is made here.
    return ((*this)(owner, x + kDerivativeStep, mode) - (*this)(owner, x - kDerivativeStep, mode)) /
           (2 * kDerivativeStep);
}

double CFuncBaseElem::Inverse(const CFunctionImp& owner, double y, double start, double lo, double hi,
                              int& status, double& residual, int mode) const {
    const double gLo = (*this)(owner, lo, mode) - y;
    const double gHi = (*this)(owner, hi, mode) - y;
    // Gives back the start value together with its own residual, so the result and the residual
    // belong together on failure too.
    const auto notFound = [&]() {
        status = 0;
        residual = (*this)(owner, start, mode) - y;
        return start;
    };
    // Equal signs at both ends promise no crossing. A product of 0 passes, so a solution exactly
    // on lo or hi is accepted for the search.
    if (gLo * gHi > 0) return notFound();

    const auto g = [&](double v) {
        return std::make_pair((*this)(owner, v, mode) - y, Derivative(owner, v, mode));
    };
    // Passed by reference: it goes in as the limit and comes back as the number of iterations
    // used, which the status test below reads.
    std::uintmax_t iterations = kInverseIterations;
    double x = start;
    try {
        x = boost::math::tools::newton_raphson_iterate(g, start, lo, hi, kInverseDigits, iterations);
    } catch (const std::exception&) {
        // The iteration gives up when it finds no sign change (a local extremum) or when the
        // bracket is reversed; inversion reports that through its status, never by raising.
        return notFound();
    }
    residual = (*this)(owner, x, mode) - y;
    // Written so that a NaN residual counts as a failure.
    status = (std::fabs(residual) <= kInverseTolerance && iterations < kInverseIterations) ? 1 : 0;
    return x;
}

void CFuncBaseElem::Inverse(const CFunctionImp& owner, const std::vector<double>& y, std::vector<double>& x,
                            double start, double lo, double hi, std::vector<int>& status,
                            std::vector<double>& residual, int mode) const {
    const std::size_t n = y.size();
    x.resize(n);
    status.resize(n);
    residual.resize(n);
    double from = start;
    for (std::size_t i = 0; i < n; ++i) {
        // A search that ends in notFound returns its start, so the next value then begins from the
        // same place as this one.
        x[i] = Inverse(owner, y[i], from, lo, hi, status[i], residual[i], mode);
        from = x[i];
    }
}

void CFuncBaseElem::GetXValues(const CFunctionImp& owner, std::vector<double>& xs) const {
    // at() throws std::out_of_range for a bad geometry index; a negative one becomes a huge size_t
    // and is caught as well.
    const CGeomBaseElem& geom = *owner.GetGeomElems().at(static_cast<std::size_t>(m_nGeomIndex));
    const int32_t count = geom.PointCount();
    xs.clear();
    xs.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        xs.push_back(owner.PointCoordinate(static_cast<std::size_t>(geom.PointIndex(i))));
    }
}

}  // namespace math
}  // namespace qorv
