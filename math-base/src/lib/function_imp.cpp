/*
 * Evaluates and inverts a function assembled from elements. A value is either the sum over all
 * elements containing x or the first hit of a walk that resumes at the calling thread's cursor,
 * depending on the level count. Slope and inversion are built on that evaluation alone, so a
 * subclass that overrides operator() changes them too.
 */
#include "math-base/src/lib/function_imp.h"

#include <algorithm>
#include <cmath>

#include "math-base/src/lib/func_base_elem.h"
#include "math-base/src/lib/geom_elem.h"

namespace qorv {
namespace math {

namespace {
constexpr double kDerivativeStep = 1e-6;
constexpr double kRelativeTolerance = 1e-10;
constexpr int kNewtonSteps = 1000;
constexpr double kSmallestSlope = 1e-18;
constexpr int kHalvings = 10000;

template <class T>
std::vector<std::unique_ptr<T>> CloneAll(const std::vector<std::unique_ptr<T>>& list) {
    std::vector<std::unique_ptr<T>> copy;
    copy.reserve(list.size());
    // Null entries stay as null entries, because elements refer to each other by position and a
    // skipped one would shift the rest.
    for (const auto& item : list) copy.push_back(item ? item->Clone() : nullptr);
    return copy;
}
}  // namespace

CFunctionImp::CFunctionImp() = default;

// Elements hold indices and receive their owner as an argument, so the clones need no re-linking
// to the new object.
CFunctionImp::CFunctionImp(const CFunctionImp& other)
    : m_nLevels(other.m_nLevels),
      m_vParams(other.m_vParams),
      m_vPoints(CloneAll(other.m_vPoints)),
      m_vGeomElems(CloneAll(other.m_vGeomElems)),
      m_vFuncElems(CloneAll(other.m_vFuncElems)),
      m_vValues(other.m_vValues) {}

CFunctionImp::~CFunctionImp() = default;

void CFunctionImp::Init(const std::vector<double>& x, const std::vector<double>& y,
                        const std::vector<int>& params, int& status) {
    // Stored before the virtual Init runs, so that an implementation can read the parameters
    // there.
    m_vParams = params;
    Init(x, y, status);
}

double CFunctionImp::operator()(double x, int mode) const {
    if (m_nLevels == 0) {
        // Overlapping elements: the sum over every element that contains x.
        double sum = 0;
        for (const auto& elem : m_vFuncElems) {
            if (m_vGeomElems[static_cast<std::size_t>(elem->GetGeomIndex())]->Contains(*this, x)) {
                sum += (*elem)(*this, x, mode);
            }
        }
        return sum;
    }

    // The walk starts where this thread's previous walk stopped: just after its last hit.
    return WalkElements(m_cursor.Get(), x, mode);
}

double CFunctionImp::WalkElements(uint32_t& cursor, double x, int mode) const {
    const std::size_t count = m_vFuncElems.size();
    std::size_t at = cursor;
    // A cursor beyond either list restarts at 0; with three elements, a cursor of 5 does so.
    if (at >= m_vGeomElems.size() || at >= count) at = 0;
    double result = 0;
    // With no elements the loop is skipped and the result is 0. Without a hit, two full passes end
    // where they began.
    for (std::size_t tested = 0; tested < 2 * count; ++tested) {
        const CFuncBaseElem& elem = *m_vFuncElems[at];
        const bool hit = m_vGeomElems[static_cast<std::size_t>(elem.GetGeomIndex())]->Contains(*this, x) != 0;
        if (hit) result = elem(*this, x, mode);
        // Advancing before the break leaves the cursor behind the hit: with three elements, a hit
        // at 2 stores 0.
        at = (at + 1 == count) ? 0 : at + 1;
        if (hit) break;
    }
    cursor = static_cast<uint32_t>(at);
    return result;
}

void CFunctionImp::operator()(const std::vector<double>& x, std::vector<double>& y) const {
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) y[i] = (*this)(x[i], 1);
}

double CFunctionImp::Derivative(double x, int mode) const {
    return ((*this)(x + kDerivativeStep, mode) - (*this)(x - kDerivativeStep, mode)) / (2 * kDerivativeStep);
}

double CFunctionImp::Inverse(double y, double start, double lo, double hi, int& status,
                             double& residual) const {
    // The tolerance scales with y: 200 allows 2e-8, while 0 accepts only an exact residual of 0.
    const double tol = std::fabs(y) * kRelativeTolerance;
    double gLo = (*this)(lo, 1) - y;
    const double gHi = (*this)(hi, 1) - y;
    if (gLo * gHi > 0) {
        status = 0;
        residual = (*this)(start, 1) - y;
        return start;
    }

    // Newton steps from the start value while they stay inside the bracket.
    double x = start;
    double r = (*this)(x, 1) - y;
    double d = Derivative(x, 1);
    for (int step = 0; step < kNewtonSteps; ++step) {
        if (std::fabs(r) <= tol) {
            status = 1;
            residual = r;
            return x;
        }
        // Negating the comparison makes a NaN slope count as flat, so no step is taken with it.
        const bool flat = !(std::fabs(d) > kSmallestSlope);
        if (!flat) x -= r / d;
        r = (*this)(x, 1) - y;
        d = Derivative(x, 1);
        // lo and hi are untouched so far, so bisection still has the full bracket after a step
        // that leaves it.
        if (flat || x <= lo || x >= hi) break;
    }

    // Bisection on the bracket, keeping the end whose residual has the sign of gLo.
    double m = (lo + hi) / 2;
    // The loop condition needs a residual first; the first pass then computes the same midpoint
    // again before it halves the bracket.
    r = (*this)(m, 1) - y;
    for (int halvings = 0; std::fabs(r) > tol && halvings < kHalvings; ++halvings) {
        m = (lo + hi) / 2;
        r = (*this)(m, 1) - y;
        // For a rising function on [0, 4] with its solution at 3, m = 2 gives a negative r like
        // gLo, so lo becomes 2 and the next m is 3. When gLo is 0, hi moves every time and the
        // bracket closes on lo.
        if ((r < 0 && gLo < 0) || (r > 0 && gLo > 0)) {
            lo = m;
            gLo = r;
        } else {
            hi = m;
        }
    }
    residual = r;
    // A NaN residual ends the loop at once and fails this test, giving status 0.
    status = std::fabs(r) <= tol ? 1 : 0;
    return m;
}

void CFunctionImp::Inverse(const std::vector<double>& y, std::vector<double>& x, double start, double lo,
                           double hi, std::vector<int>& status, std::vector<double>& residual) const {
    const std::size_t n = std::min(y.size(), x.size());
    status.resize(n);
    residual.resize(n);
    double from = start;
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = Inverse(y[i], from, lo, hi, status[i], residual[i]);
        from = x[i];
    }
}

void CFunctionImp::GetXValues(std::vector<double>& xs) const {
    xs.clear();
    xs.reserve(m_vPoints.size());
    for (const auto& point : m_vPoints) xs.push_back(point->Coordinate());
}

}  // namespace math
}  // namespace qorv
