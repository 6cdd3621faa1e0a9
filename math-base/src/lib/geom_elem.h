#pragma once
// Geometry elements: the intervals between points on which function elements live.

#include <cstdint>
#include <memory>

namespace qorv {
namespace math {

class CFunctionImp;

class CGeomBaseElem {
public:
    virtual ~CGeomBaseElem() = default;
    virtual std::unique_ptr<CGeomBaseElem> Clone() const = 0;
    /// 1 when x lies on this element of `owner`, else 0.
    virtual int Contains(const CFunctionImp& owner, double x) const = 0;
    virtual double Length(const CFunctionImp& owner) const = 0;
    /// How many sample intervals the element covers.
    virtual double IndexSpan(const CFunctionImp& owner) const = 0;
    /// Index into the owner's points of the element's point at `position`.
    virtual int32_t PointIndex(int32_t position) const = 0;
    virtual int32_t PointCount() const = 0;
    virtual int32_t GeomType() const = 0;

protected:
    CGeomBaseElem() = default;
    CGeomBaseElem(const CGeomBaseElem&) = default;
    CGeomBaseElem& operator=(const CGeomBaseElem&) = default;
};

/// The geometry of a single-element function: the span between the owner's points 0 and 1.
class CSpec1dElem final : public CGeomBaseElem {
public:
    CSpec1dElem() = default;
    CSpec1dElem(const CSpec1dElem&) = default;

    std::unique_ptr<CGeomBaseElem> Clone() const override;
    /// Bounds included, the two points in either order.
    int Contains(const CFunctionImp& owner, double x) const override;
    double Length(const CFunctionImp& owner) const override;
    double IndexSpan(const CFunctionImp&) const override { return 1.0; }
    int32_t PointIndex(int32_t position) const override { return position == 1 ? 1 : 0; }
    int32_t PointCount() const override { return 2; }
    int32_t GeomType() const override { return 2; }
    /// The element has no data of its own.
    virtual void Assign(const CGeomBaseElem&) {}
};

}  // namespace math
}  // namespace qorv
