#pragma once
// Function elements that interpolate a table of ascending, distinct knots: the step function
// (kind 5), linear interpolation (kind 4), the cubic spline from given second derivatives
// (kind 6) and the piecewise cubic Hermite interpolation from given slopes (kinds 11 and 12).
// Each is the single element of a single-element function and answers every query itself,
// extrapolation included.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "math-base/src/lib/func_base_elem.h"
#include "math-base/src/lib/per_thread_cache.h"
#include "math-functions/src/splines/akima.h"
#include "math-functions/src/splines/cspline_evaluator.h"

namespace qorv {
namespace math {

namespace detail {

/// Knots and values of the step and linear elements, with the search for the interval
/// [x[i], x[i+1]) that holds an input. The search starts at a given index and runs to the last
/// interval; without a hit an input at or beyond an end knot is reported as such, any other
/// input (a NaN, or knots out of order) gets one more pass from the first interval.
class KnotTable {
public:
    enum class Where { kInterval, kUpperEnd, kLowerEnd, kNowhere };

    /// At least two knots and `minValues` values, else std::invalid_argument.
    KnotTable(const std::vector<double>& x, const std::vector<double>& y, std::size_t minValues);

    /// Where x lies, searching from `i`; on kInterval `i` is the interval, after an end test it
    /// stays on the last interval, after two passes without a result it is 0.
    Where Locate(double x, std::size_t& i) const;

    const std::vector<double>& Knots() const { return m_vX; }
    const std::vector<double>& Values() const { return m_vY; }

private:
    std::vector<double> m_vX;
    std::vector<double> m_vY;
};

}  // namespace detail

/// Kind 5: the step function. y[i] holds on [x[i], x[i+1]); below the first knot the value is
/// y[0], at or above the last knot the last entry of y (the vector form gives y[n-2] there, the
/// same when y holds one value per interval). The derivative is 0.
class CSpec1dConstElem final : public CFuncBaseElem {
public:
    /// At least two knots and one value per interval, else std::invalid_argument.
    CSpec1dConstElem(int32_t geomIndex, const std::vector<double>& x, const std::vector<double>& y);

    void Assign(const CFuncBaseElem& other) override;
    std::unique_ptr<CFuncBaseElem> Clone() const override;
    void operator()(const CFunctionImp& owner, const std::vector<double>& x, std::vector<double>& y,
                    int mode) const override;
    double operator()(const CFunctionImp& owner, double x, int mode) const override;
    double Derivative(const CFunctionImp&, double, int) const override { return 0.0; }
    void GetXValues(const CFunctionImp& owner, std::vector<double>& xs) const override;
    int GetElemType() const override { return 5; }

private:
    detail::KnotTable m_table;
    /// Each thread's interval cursor; copies start at 0.
    detail::PerThread<uint32_t> m_cursor;
};

/// Kind 4: linear interpolation between the knot values y[i], constant beyond the ends (y[0]
/// below, the last entry of y at or above the last knot). The derivative is the slope of the
/// interval, 0 beyond the ends.
class CSpec1dLinearElem final : public CFuncBaseElem {
public:
    /// At least two knots and one value per knot, else std::invalid_argument.
    CSpec1dLinearElem(int32_t geomIndex, const std::vector<double>& x, const std::vector<double>& y);

    void Assign(const CFuncBaseElem& other) override;
    std::unique_ptr<CFuncBaseElem> Clone() const override;
    void operator()(const CFunctionImp& owner, const std::vector<double>& x, std::vector<double>& y,
                    int mode) const override;
    double operator()(const CFunctionImp& owner, double x, int mode) const override;
    double Derivative(const CFunctionImp& owner, double x, int mode) const override;
    void GetXValues(const CFunctionImp& owner, std::vector<double>& xs) const override;
    int GetElemType() const override { return 4; }

private:
    detail::KnotTable m_table;
    detail::PerThread<uint32_t> m_cursor;
};

/// Kind 6: the cubic spline through the knots with y = (n values, n second derivatives).
class CSpec1dCubicSplineElem final : public CFuncBaseElem {
public:
    /// y must hold twice as many values as x, else std::invalid_argument.
    CSpec1dCubicSplineElem(int32_t geomIndex, const std::vector<double>& x, const std::vector<double>& y);

    void Assign(const CFuncBaseElem& other) override;
    std::unique_ptr<CFuncBaseElem> Clone() const override;
    void operator()(const CFunctionImp& owner, const std::vector<double>& x, std::vector<double>& y,
                    int mode) const override;
    double operator()(const CFunctionImp& owner, double x, int mode) const override;
    void GetXValues(const CFunctionImp& owner, std::vector<double>& xs) const override;
    int GetElemType() const override { return 6; }

private:
    std::vector<double> m_vX;
    std::vector<double> m_vValues;
    std::vector<double> m_vSecondDerivs;
    CSplineEvaluator m_evaluator;
};

/// Kind 11: the Hermite cubics with y = (n values, n slopes[, lower bound]); every value is at
/// least the lower bound, which defaults to the smallest positive normal double.
class CSpec1dAkimaElem : public CFuncBaseElem {
public:
    static constexpr double kDefaultLowerBound = 2.2250738585072014e-308;

    /// y must hold 2 n or 2 n + 1 values for n knots, else std::invalid_argument.
    CSpec1dAkimaElem(int32_t geomIndex, const std::vector<double>& x, const std::vector<double>& y);

    void Assign(const CFuncBaseElem& other) override;
    std::unique_ptr<CFuncBaseElem> Clone() const override;
    void operator()(const CFunctionImp& owner, const std::vector<double>& x, std::vector<double>& y,
                    int mode) const override;
    double operator()(const CFunctionImp& owner, double x, int mode) const override;
    void GetXValues(const CFunctionImp& owner, std::vector<double>& xs) const override;
    int GetElemType() const override { return 11; }

    double GetLowerBound() const { return m_dLowerBound; }

protected:
    /// `mode` is the interpolation mode of the Hermite evaluation (0 plain, 1 no undershoot).
    CSpec1dAkimaElem(int32_t geomIndex, const std::vector<double>& x, const std::vector<double>& y, int mode);

private:
    std::vector<double> m_vX;
    std::vector<double> m_vValues;
    std::vector<double> m_vSlopes;
    double m_dLowerBound;
    int m_nMode;
    CAkima m_akima;
};

/// Kind 12: as kind 11, but no value falls below the smaller value of its interval.
class CSpec1dAkimaPosConstrainedElem final : public CSpec1dAkimaElem {
public:
    CSpec1dAkimaPosConstrainedElem(int32_t geomIndex, const std::vector<double>& x,
                                   const std::vector<double>& y);

    std::unique_ptr<CFuncBaseElem> Clone() const override;
    int GetElemType() const override { return 12; }
};

}  // namespace math
}  // namespace qorv
