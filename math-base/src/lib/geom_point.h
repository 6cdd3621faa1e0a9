#pragma once
// Geometric points of the one-dimensional functions: the x positions their elements span.

#include <cstdint>
#include <memory>

namespace qorv {
namespace math {

class CGeomBasePoint {
public:
    virtual ~CGeomBasePoint() = default;
    /// Copies the other point's data (the coordinate only when it is a point of the same kind).
    virtual void Assign(const CGeomBasePoint& other);
    virtual std::unique_ptr<CGeomBasePoint> Clone() const = 0;
    virtual double Coordinate() const = 0;

    int32_t Dimension() const { return m_nDimension; }

protected:
    explicit CGeomBasePoint(int32_t dimension) : m_nDimension(dimension) {}
    CGeomBasePoint(const CGeomBasePoint&) = default;
    CGeomBasePoint& operator=(const CGeomBasePoint&) = default;

    int32_t m_nDimension;
};

class CGeomPoint1d final : public CGeomBasePoint {
public:
    explicit CGeomPoint1d(double coordinate) : CGeomBasePoint(1), m_dCoordinate(coordinate) {}
    CGeomPoint1d(const CGeomPoint1d&) = default;

    void Assign(const CGeomBasePoint& other) override;
    std::unique_ptr<CGeomBasePoint> Clone() const override;
    double Coordinate() const override { return m_dCoordinate; }

private:
    double m_dCoordinate;
};

}  // namespace math
}  // namespace qorv
