#pragma once
// The implementation interface behind qorv::math::CFunction: a real function of one real
// variable made of points, geometry elements and function elements, with the shared default
// behaviour (element walk, vector evaluation, numerical derivative, inversion).
//
// After initialisation an implementation is only read; evaluation from several threads at once
// is safe because the one piece of state evaluation changes, the element cursor where the walk
// starts, is kept per thread (see per_thread_cache.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "math-base/src/lib/geom_point.h"
#include "math-base/src/lib/per_thread_cache.h"

namespace qorv {
namespace math {

class CGeomBaseElem;
class CFuncBaseElem;

class CFunctionImp {
public:
    using PointList = std::vector<std::unique_ptr<CGeomBasePoint>>;
    using GeomElemList = std::vector<std::unique_ptr<CGeomBaseElem>>;
    using FuncElemList = std::vector<std::unique_ptr<CFuncBaseElem>>;

    virtual ~CFunctionImp();

    /// A deep copy of the same class; the copy's per-thread cursors start at 0.
    virtual std::unique_ptr<CFunctionImp> Clone() const = 0;

    /// Stores the integer parameters, then runs the three-argument Init. `status` is not set.
    virtual void Init(const std::vector<double>& x, const std::vector<double>& y,
                      const std::vector<int>& params, int& status);
    virtual void Init(const std::vector<double>& x, const std::vector<double>& y, int& status) = 0;

    /// The value at x. Mode 1 is the ordinary value; it is passed through to the elements.
    /// Default: the element walk from the calling thread's cursor.
    virtual double operator()(double x, int mode) const;
    /// y[i] = value at (x[i], 1) for i below the smaller size; y is not resized.
    virtual void operator()(const std::vector<double>& x, std::vector<double>& y) const;
    /// Default: central difference with step 1e-6.
    virtual double Derivative(double x, int mode) const;
    /// The x in [lo, hi] at which the function takes y, starting from `start`. Never raises:
    /// status 1 when the residual F(x) - y is within |y| * 1e-10, else 0. Default: Newton
    /// steps, then bisection.
    virtual double Inverse(double y, double start, double lo, double hi, int& status, double& residual) const;
    /// Inverts min(y.size(), x.size()) values, each starting from the previous result; status
    /// and residual are resized to that count, x is not resized.
    virtual void Inverse(const std::vector<double>& y, std::vector<double>& x, double start, double lo,
                         double hi, std::vector<int>& status, std::vector<double>& residual) const;
    /// The coordinates of all points, in order.
    virtual void GetXValues(std::vector<double>& xs) const;
    /// 1 single-element function, 2 fixed-element function.
    virtual int GetFunctionType() const = 0;

    // Read access for the elements, which work on their owner's points and values.
    int32_t GetLevels() const { return m_nLevels; }
    const std::vector<int>& GetParams() const { return m_vParams; }
    const PointList& GetPoints() const { return m_vPoints; }
    const GeomElemList& GetGeomElems() const { return m_vGeomElems; }
    const FuncElemList& GetFuncElems() const { return m_vFuncElems; }
    const std::vector<double>& GetValues() const { return m_vValues; }
    /// Coordinate of point i; i must be below the number of points.
    double PointCoordinate(std::size_t i) const { return m_vPoints[i]->Coordinate(); }

protected:
    /// The first-hit walk over the elements, starting at `cursor` and leaving it just after the
    /// element tested last (the hit): at most two passes, 0 without a hit.
    double WalkElements(uint32_t& cursor, double x, int mode) const;

    CFunctionImp();
    /// Deep copy: every point and element is cloned through its own Clone.
    CFunctionImp(const CFunctionImp& other);
    CFunctionImp& operator=(const CFunctionImp&) = delete;

    /// Number of element levels: 1 when the walk stops at the first element containing x,
    /// 0 until an initialiser sets it.
    int32_t m_nLevels = 0;
    std::vector<int> m_vParams;
    PointList m_vPoints;
    GeomElemList m_vGeomElems;
    FuncElemList m_vFuncElems;
    std::vector<double> m_vValues;

private:
    /// Each thread's element cursor; a copy starts at 0.
    detail::PerThread<uint32_t> m_cursor;
};

}  // namespace math
}  // namespace qorv
