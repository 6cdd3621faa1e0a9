/*
 * Copies points, either into an existing one through Assign or as a new object through Clone.
 */
#include "math-base/src/lib/geom_point.h"

namespace qorv {
namespace math {

void CGeomBasePoint::Assign(const CGeomBasePoint& other) { m_nDimension = other.m_nDimension; }

void CGeomPoint1d::Assign(const CGeomBasePoint& other) {
    CGeomBasePoint::Assign(other);
    // The pointer cast yields null for another kind of point, which leaves the coordinate as it
    // was.
    if (const auto* point = dynamic_cast<const CGeomPoint1d*>(&other)) {
        m_dCoordinate = point->m_dCoordinate;
    }
}

std::unique_ptr<CGeomBasePoint> CGeomPoint1d::Clone() const { return std::make_unique<CGeomPoint1d>(*this); }

}  // namespace math
}  // namespace qorv
