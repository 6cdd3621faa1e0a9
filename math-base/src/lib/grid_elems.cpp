/*
 * Implements an interval geometry given by point indices, and the linear, constant and Haar pieces
 * that live on such intervals. A piece stores no numbers of its own here: it finds its geometry
 * and its values through indices into the owner, then scales by the interval's length or index
 * span. The indices are used without range checks, so the owner's lists must be filled before
 * evaluation.
 */
#include "math-base/src/lib/grid_elems.h"

#include <cmath>
#include <cstdlib>

#include "math-base/src/lib/function_imp.h"

namespace qorv {
namespace math {

namespace {

constexpr double kBarTolerance = 1e-8;

const CGeomBaseElem& GeometryOf(const CFunctionImp& owner, const CFuncBaseElem& elem) {
    return *owner.GetGeomElems()[static_cast<std::size_t>(elem.GetGeomIndex())];
}

// Two lookups: the position selects one of the element's value indices, and that index selects the
// owner's value.
double Value(const CFunctionImp& owner, const CFuncBaseElem& elem, std::size_t position) {
    return owner.GetValues()[static_cast<std::size_t>(elem.GetValueIndices()[position])];
}

/// Where a Haar piece changes sign: the split point of its bar (the mean of the two end points
/// for any other geometry).
double SplitOf(const CFunctionImp& owner, const CGeomBaseElem& geom) {
    if (const auto* bar = dynamic_cast<const CBar1dElem*>(&geom)) return bar->SplitPoint(owner);
    return (owner.PointCoordinate(static_cast<std::size_t>(geom.PointIndex(0))) +
            owner.PointCoordinate(static_cast<std::size_t>(geom.PointIndex(1)))) /
           2;
}

}  // namespace

// ---- bar ----------------------------------------------------------------------------------

std::unique_ptr<CGeomBaseElem> CBar1dElem::Clone() const { return std::make_unique<CBar1dElem>(*this); }

int CBar1dElem::Contains(const CFunctionImp& owner, double x) const {
    const double b = owner.PointCoordinate(static_cast<std::size_t>(m_vIndices[0]));
    const double e = owner.PointCoordinate(static_cast<std::size_t>(m_vIndices[1]));
    // With points at 0 and 1, an x of 1.000000005 still counts as inside, so rounding at a bound
    // does not lose it. The tolerance applies to ascending points; the descending order is
    // compared exactly.
    return ((b - kBarTolerance <= x && x <= e + kBarTolerance) || (e <= x && x <= b)) ? 1 : 0;
}

double CBar1dElem::Length(const CFunctionImp& owner) const {
    return std::fabs(owner.PointCoordinate(static_cast<std::size_t>(m_vIndices[1])) -
                     owner.PointCoordinate(static_cast<std::size_t>(m_vIndices[0])));
}

double CBar1dElem::IndexSpan(const CFunctionImp&) const {
    // Counted in point indices, not distance: points 4 and 8 span 4 however far apart they lie.
    // Converting first keeps the subtraction from overflowing.
    return std::fabs(static_cast<double>(m_vIndices[1]) - static_cast<double>(m_vIndices[0]));
}

int32_t CBar1dElem::PointIndex(int32_t position) const {
    // A position the bar lacks gives 0, which is also a real point index, so the answer does not
    // prove that the position exists.
    if (position < 0 || static_cast<std::size_t>(position) >= m_vIndices.size()) return 0;
    return m_vIndices[static_cast<std::size_t>(position)];
}

void CBar1dElem::Assign(const CGeomBaseElem& other) {
    if (const auto* bar = dynamic_cast<const CBar1dElem*>(&other)) m_vIndices = bar->m_vIndices;
}

double CBar1dElem::SplitPoint(const CFunctionImp& owner) const {
    // The optional third index names the middle point, which need not lie halfway between the
    // ends.
    if (HasMiddle()) return owner.PointCoordinate(static_cast<std::size_t>(m_vIndices[2]));
    return (owner.PointCoordinate(static_cast<std::size_t>(m_vIndices[0])) +
            owner.PointCoordinate(static_cast<std::size_t>(m_vIndices[1]))) /
           2;
}

// ---- kind 3: linear piece -----------------------------------------------------------------

std::unique_ptr<CFuncBaseElem> CLinear1dElem::Clone() const { return std::make_unique<CLinear1dElem>(*this); }

double CLinear1dElem::operator()(const CFunctionImp& owner, double x, int) const {
    const CGeomBaseElem& bar = GeometryOf(owner, *this);
    const double start = owner.PointCoordinate(static_cast<std::size_t>(bar.PointIndex(0)));
    // The share of the way from the first point: start 2, length 4 and x = 3 give t = 0.25, so
    // values 10 and 20 yield 12.5. Nothing is clamped; an x just outside extrapolates the line.
    const double t = (x - start) / bar.Length(owner);
    return (1 - t) * Value(owner, *this, 0) + t * Value(owner, *this, 1);
}

// ---- kind 1: constant (scaling) piece -----------------------------------------------------

std::unique_ptr<CFuncBaseElem> CConst1dElem::Clone() const { return std::make_unique<CConst1dElem>(*this); }

double CConst1dElem::operator()(const CFunctionImp& owner, double, int) const {
    // Dividing by the root gives the piece unit norm over its sample intervals: on a span of 4 the
    // factor is 1/2, and 4 * (1/2)^2 = 1. A stored 6 evaluates to 3.
    return Value(owner, *this, 0) / std::sqrt(GeometryOf(owner, *this).IndexSpan(owner));
}

std::vector<double> CConst1dElem::BasisValue(const CFunctionImp& owner, double) const {
    return {1 / std::sqrt(GeometryOf(owner, *this).IndexSpan(owner))};
}

// ---- kind 2: Haar wavelet -----------------------------------------------------------------

std::unique_ptr<CFuncBaseElem> CHaar1dElem::Clone() const { return std::make_unique<CHaar1dElem>(*this); }

double CHaar1dElem::Basis(const CFunctionImp& owner, double x) const {
    const CGeomBaseElem& geom = GeometryOf(owner, *this);
    const double scale = 1 / std::sqrt(geom.IndexSpan(owner));
    // The split point itself belongs to the positive half.
    return x <= SplitOf(owner, geom) ? scale : -scale;
}

double CHaar1dElem::operator()(const CFunctionImp& owner, double x, int mode) const {
    const double v = Value(owner, *this, 0);
    // Mode 2 yields the stored coefficient, unscaled and independent of x, before any geometry is
    // read.
    if (mode == 2) return v;
    const CGeomBaseElem& geom = GeometryOf(owner, *this);
    const double root = std::sqrt(geom.IndexSpan(owner));
    // With v = 6, span 4 and the split at 2, x = 2 gives 3 and x = 3 gives -3.
    return x <= SplitOf(owner, geom) ? v / root : -v / root;
}

std::vector<double> CHaar1dElem::BasisValue(const CFunctionImp& owner, double x, int mode) const {
    // Matches operator() in both cases: the stored value times this factor is the element's value,
    // hence 1.0 for mode 2.
    return {mode == 2 ? 1.0 : Basis(owner, x)};
}

}  // namespace math
}  // namespace qorv
