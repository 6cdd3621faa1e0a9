/*
 * Implements table-driven function elements on top of three helpers: KnotTable for steps and
 * lines, CSplineEvaluator for the cubic spline and CAkima for the Hermite cubics. Constructors
 * check and split the flat y vector, so evaluation can rely on matching sizes. For the step and
 * linear elements, single queries start from a cursor kept per thread, while vector queries use a
 * local index and leave that cursor alone. Assign takes over the table only from an element of the
 * same kind.
 */
#include "math-functions/src/splines/interpolating_elems.h"

#include <stdexcept>
#include <string>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace math {

// ---- knot table of the step and linear elements -------------------------------------------

namespace detail {

KnotTable::KnotTable(const std::vector<double>& x, const std::vector<double>& y, std::size_t minValues)
    : m_vX(x), m_vY(y) {
    // The search reads the knots pairwise and the values at every interval and end.
    if (x.size() < 2) {
        QORV_THROW_WITH_TRACE(std::invalid_argument("not initialized correctly, xValues.size() < 2"));
    }
    // The caller sets the minimum: the linear element asks for one value per knot, the step
    // element for one fewer. For fewer than two knots the step element passes 1 instead of a
    // wrapped x.size() - 1, and the knot check above reports the error first.
    if (y.size() < minValues) {
        QORV_THROW_WITH_TRACE(std::invalid_argument("not initialized correctly, yValues.size() " +
                                                    std::to_string(y.size()) + " < " +
                                                    std::to_string(minValues)));
    }
}

// Walks upwards from i, then tests the ends, then tries once more from 0. With knots 0, 1, 2, 3
// and i = 2, x = 0.5 misses [2, 3), is beyond neither end, and is found in interval 0 on the
// second pass. From the same start x = -1 gives kLowerEnd and leaves i at 2.
KnotTable::Where KnotTable::Locate(double x, std::size_t& i) const {
    const std::size_t last = m_vX.size() - 2;  // the last interval
    // Keeps m_vX[i + 1] inside the table whatever index the caller brings.
    if (i > last) i = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (;;) {
            // The interval is half open, so an inner knot belongs to the interval on its right. A
            // NaN fails this test and both end tests, and so ends as kNowhere after the second
            // pass.
            if (m_vX[i] <= x && x < m_vX[i + 1]) return Where::kInterval;
            if (i == last) break;
            ++i;
        }
        if (x >= m_vX[last + 1]) return Where::kUpperEnd;
        if (x <= m_vX[0]) return Where::kLowerEnd;
        // The first pass only moves up, so an input below the starting interval can be found only
        // by starting again from the first one.
        i = 0;
    }
    return Where::kNowhere;
}

}  // namespace detail

namespace {

using Where = detail::KnotTable::Where;

/// Runs the search from the calling thread's cursor and leaves the cursor where it stopped.
Where LocateFromCursor(const detail::KnotTable& table, const detail::PerThread<uint32_t>& cursor, double x,
                       std::size_t& i) {
    // The reference is to the calling thread's own slot, so const queries from several threads do
    // not move each other's cursor. Repeated queries in the same interval hit on the first test.
    uint32_t& at = cursor.Get();
    i = at;
    const Where where = table.Locate(x, i);
    at = static_cast<uint32_t>(i);
    return where;
}

double LinearValue(const detail::KnotTable& table, std::size_t i, double x) {
    const std::vector<double>& k = table.Knots();
    const std::vector<double>& v = table.Values();
    const double t = (x - k[i]) / (k[i + 1] - k[i]);
    return v[i + 1] * t + (1 - t) * v[i];
}

}  // namespace

// ---- kind 5: step -------------------------------------------------------------------------

CSpec1dConstElem::CSpec1dConstElem(int32_t geomIndex, const std::vector<double>& x,
                                   const std::vector<double>& y)
    : CFuncBaseElem(geomIndex), m_table(x, y, x.size() < 2 ? 1 : x.size() - 1) {}

void CSpec1dConstElem::Assign(const CFuncBaseElem& other) {
    CFuncBaseElem::Assign(other);
    // The kind is compared before the cast, since static_cast itself checks nothing. For another
    // kind only the base part is taken over and the table stays.
    if (other.GetElemType() == GetElemType()) {
        m_table = static_cast<const CSpec1dConstElem&>(other).m_table;
        // The old positions belong to the replaced table, so every thread starts again at interval
        // 0.
        m_cursor = detail::PerThread<uint32_t>();
    }
}

std::unique_ptr<CFuncBaseElem> CSpec1dConstElem::Clone() const {
    return std::make_unique<CSpec1dConstElem>(*this);
}

double CSpec1dConstElem::operator()(const CFunctionImp&, double x, int) const {
    std::size_t i = 0;
    const std::vector<double>& v = m_table.Values();
    switch (LocateFromCursor(m_table, m_cursor, x, i)) {
        case Where::kInterval:
            return v[i];
        case Where::kUpperEnd:
            return v.back();
        case Where::kLowerEnd:
            return v[0];
        case Where::kNowhere:
            // Reached by a NaN input, which yields 0 rather than NaN.
            break;
    }
    return 0.0;
}

// The local index carries over from one input to the next. With knots 0, 1, 2 and values 5, 7, the
// inputs 0.5, 1.5, 9, 0.2 give 5, 7, 7, 5: the index goes to 1 for 1.5, and back to 0 after 9 hits
// the upper end.
void CSpec1dConstElem::operator()(const CFunctionImp&, const std::vector<double>& x, std::vector<double>& y,
                                  int) const {
    const std::vector<double>& v = m_table.Values();
    const std::size_t n = m_table.Knots().size();
    y.resize(x.size());
    std::size_t running = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        double value = 0.0;
        switch (m_table.Locate(x[k], running)) {
            case Where::kInterval:
                y[k] = v[running];
                // Skips the reset below, so only an interval hit keeps the index for the next
                // input.
                continue;
            case Where::kUpperEnd:
                value = v[n - 2];
                break;
            case Where::kLowerEnd:
                value = v[0];
                break;
            case Where::kNowhere:
                break;
        }
        y[k] = value;
        running = 0;
    }
}

void CSpec1dConstElem::GetXValues(const CFunctionImp&, std::vector<double>& xs) const {
    xs = m_table.Knots();
}

// ---- kind 4: linear -----------------------------------------------------------------------

CSpec1dLinearElem::CSpec1dLinearElem(int32_t geomIndex, const std::vector<double>& x,
                                     const std::vector<double>& y)
    : CFuncBaseElem(geomIndex), m_table(x, y, x.size()) {}

void CSpec1dLinearElem::Assign(const CFuncBaseElem& other) {
    CFuncBaseElem::Assign(other);
    // As in the step element, the table and the cursor are replaced together, and only for the
    // same kind.
    if (other.GetElemType() == GetElemType()) {
        m_table = static_cast<const CSpec1dLinearElem&>(other).m_table;
        m_cursor = detail::PerThread<uint32_t>();
    }
}

std::unique_ptr<CFuncBaseElem> CSpec1dLinearElem::Clone() const {
    return std::make_unique<CSpec1dLinearElem>(*this);
}

double CSpec1dLinearElem::operator()(const CFunctionImp&, double x, int) const {
    std::size_t i = 0;
    const std::vector<double>& v = m_table.Values();
    switch (LocateFromCursor(m_table, m_cursor, x, i)) {
        case Where::kInterval:
            return LinearValue(m_table, i, x);
        case Where::kUpperEnd:
            return v.back();
        case Where::kLowerEnd:
            return v[0];
        case Where::kNowhere:
            break;
    }
    return 0.0;
}

// Uses the same cursor as the value query, so asking for value and slope at one x inside an
// interval walks the table only once. Knots 0, 2 with values 1, 5 give slope 2 at x = 1 and 0 from
// x = 2 upwards.
double CSpec1dLinearElem::Derivative(const CFunctionImp&, double x, int) const {
    std::size_t i = 0;
    if (LocateFromCursor(m_table, m_cursor, x, i) != Where::kInterval) return 0.0;
    const std::vector<double>& k = m_table.Knots();
    const std::vector<double>& v = m_table.Values();
    return (v[i + 1] - v[i]) / (k[i + 1] - k[i]);
}

void CSpec1dLinearElem::operator()(const CFunctionImp&, const std::vector<double>& x, std::vector<double>& y,
                                   int) const {
    const std::vector<double>& v = m_table.Values();
    const std::size_t n = m_table.Knots().size();
    y.resize(x.size());
    std::size_t running = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        double value = 0.0;
        switch (m_table.Locate(x[k], running)) {
            case Where::kInterval:
                y[k] = LinearValue(m_table, running, x[k]);
                continue;
            case Where::kUpperEnd:
                value = v[n - 1];
                break;
            case Where::kLowerEnd:
                value = v[0];
                break;
            case Where::kNowhere:
                break;
        }
        y[k] = value;
        // Also reached for a NaN, whose value stays 0; the next search starts at the first
        // interval.
        running = 0;
    }
}

void CSpec1dLinearElem::GetXValues(const CFunctionImp&, std::vector<double>& xs) const {
    xs = m_table.Knots();
}

// ---- kind 6: cubic spline -----------------------------------------------------------------

CSpec1dCubicSplineElem::CSpec1dCubicSplineElem(int32_t geomIndex, const std::vector<double>& x,
                                               const std::vector<double>& y)
    : CFuncBaseElem(geomIndex), m_vX(x) {
    // For three knots y holds six numbers: the first three become the values, the last three the
    // second derivatives. Two empty vectors pass as well, and evaluation then gives 0.
    if (y.size() != 2 * x.size()) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("not initialized correctly, 2*xValues.size() != yValues.size()"));
    }
    const auto middle = y.begin() + static_cast<std::ptrdiff_t>(x.size());
    m_vValues.assign(y.begin(), middle);
    m_vSecondDerivs.assign(middle, y.end());
}

void CSpec1dCubicSplineElem::Assign(const CFuncBaseElem& other) {
    CFuncBaseElem::Assign(other);
    // There is no cursor to reset here, because the evaluator keeps nothing between calls.
    if (other.GetElemType() == GetElemType()) {
        const auto& same = static_cast<const CSpec1dCubicSplineElem&>(other);
        m_vX = same.m_vX;
        m_vValues = same.m_vValues;
        m_vSecondDerivs = same.m_vSecondDerivs;
    }
}

std::unique_ptr<CFuncBaseElem> CSpec1dCubicSplineElem::Clone() const {
    return std::make_unique<CSpec1dCubicSplineElem>(*this);
}

double CSpec1dCubicSplineElem::operator()(const CFunctionImp&, double x, int) const {
    double result = 0.0;
    // The returned flag can be ignored, since a failed evaluation has already set result to 0.
    m_evaluator.Evaluate(m_vX, m_vValues, m_vSecondDerivs, x, result);
    return result;
}

void CSpec1dCubicSplineElem::operator()(const CFunctionImp&, const std::vector<double>& x,
                                        std::vector<double>& y, int) const {
    // Needed before the call: Evaluate refuses an empty result vector and would fill it with
    // zeros.
    y.resize(x.size());
    m_evaluator.Evaluate(m_vX, m_vValues, m_vSecondDerivs, x, y);
}

void CSpec1dCubicSplineElem::GetXValues(const CFunctionImp&, std::vector<double>& xs) const { xs = m_vX; }

// ---- kinds 11 and 12: Hermite cubics ------------------------------------------------------

CSpec1dAkimaElem::CSpec1dAkimaElem(int32_t geomIndex, const std::vector<double>& x,
                                   const std::vector<double>& y)
    : CSpec1dAkimaElem(geomIndex, x, y, 0) {}

CSpec1dAkimaElem::CSpec1dAkimaElem(int32_t geomIndex, const std::vector<double>& x,
                                   const std::vector<double>& y, int mode)
    : CFuncBaseElem(geomIndex), m_vX(x), m_dLowerBound(kDefaultLowerBound), m_nMode(mode) {
    const std::size_t n = x.size();
    // The odd length carries the lower bound as its last entry: with three knots, six numbers are
    // values and slopes, and a seventh is the bound. The slopes are cut at 2 * n so that the bound
    // never ends up among them.
    if (y.size() != 2 * n && y.size() != 2 * n + 1) {
        QORV_THROW_WITH_TRACE(std::invalid_argument("2*xValues.size() " + std::to_string(n) +
                                                    " != yValues.size() " + std::to_string(y.size())));
    }
    const auto middle = y.begin() + static_cast<std::ptrdiff_t>(n);
    const auto end = middle + static_cast<std::ptrdiff_t>(n);
    m_vValues.assign(y.begin(), middle);
    m_vSlopes.assign(middle, end);
    if (y.size() == 2 * n + 1) m_dLowerBound = y.back();
}

void CSpec1dAkimaElem::Assign(const CFuncBaseElem& other) {
    CFuncBaseElem::Assign(other);
    if (other.GetElemType() == GetElemType()) {
        const auto& same = static_cast<const CSpec1dAkimaElem&>(other);
        m_vX = same.m_vX;
        m_vValues = same.m_vValues;
        m_vSlopes = same.m_vSlopes;
        m_dLowerBound = same.m_dLowerBound;
        m_nMode = same.m_nMode;
    }
}

std::unique_ptr<CFuncBaseElem> CSpec1dAkimaElem::Clone() const {
    return std::make_unique<CSpec1dAkimaElem>(*this);
}

// The int argument is not used; the interpolation mode is the one fixed at construction. With the
// default bound, a zero or negative interpolated value comes back as a tiny positive number. A NaN
// passes through, since its comparison with the bound is false.
double CSpec1dAkimaElem::operator()(const CFunctionImp&, double x, int) const {
    double y = 0.0;
    double dy = 0.0;
    m_akima.CalcInterpolation(x, y, dy, m_vX, m_vValues, m_vSlopes, m_nMode);
    return y < m_dLowerBound ? m_dLowerBound : y;
}

void CSpec1dAkimaElem::operator()(const CFunctionImp&, const std::vector<double>& x, std::vector<double>& y,
                                  int) const {
    m_akima.CalcInterpolation(x, y, m_vX, m_vValues, m_vSlopes, m_nMode);
    // The bound is applied after interpolation, exactly as in the single-value form, so both forms
    // must change together.
    for (double& v : y) {
        if (v < m_dLowerBound) v = m_dLowerBound;
    }
}

void CSpec1dAkimaElem::GetXValues(const CFunctionImp&, std::vector<double>& xs) const { xs = m_vX; }

CSpec1dAkimaPosConstrainedElem::CSpec1dAkimaPosConstrainedElem(int32_t geomIndex,
                                                               const std::vector<double>& x,
                                                               const std::vector<double>& y)
    : CSpec1dAkimaElem(geomIndex, x, y, 1) {}

// The inherited Clone would build the base class: the copy would keep mode 1 but report kind 11,
// and Assign between it and a kind 12 element would then skip the table.
std::unique_ptr<CFuncBaseElem> CSpec1dAkimaPosConstrainedElem::Clone() const {
    return std::make_unique<CSpec1dAkimaPosConstrainedElem>(*this);
}

}  // namespace math
}  // namespace qorv
