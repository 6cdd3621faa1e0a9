/*
 * Tests and measures the span between the owner's first two points, reading them afresh on each
 * call; the owner must hold at least two, as PointCoordinate does not check its index.
 */
#include "math-base/src/lib/geom_elem.h"

#include <cmath>

#include "math-base/src/lib/function_imp.h"
#include "math-base/src/lib/geom_point.h"

namespace qorv {
namespace math {

std::unique_ptr<CGeomBaseElem> CSpec1dElem::Clone() const { return std::make_unique<CSpec1dElem>(*this); }

int CSpec1dElem::Contains(const CFunctionImp& owner, double x) const {
    const double a = owner.PointCoordinate(0);
    const double b = owner.PointCoordinate(1);
    return ((a <= x && x <= b) || (b <= x && x <= a)) ? 1 : 0;
}

double CSpec1dElem::Length(const CFunctionImp& owner) const {
    return std::fabs(owner.PointCoordinate(1) - owner.PointCoordinate(0));
}

}  // namespace math
}  // namespace qorv
