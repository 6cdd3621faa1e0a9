#pragma once
// qorv::math::CFunction: the handle of a real function of one real variable, chosen by a
// strategy number and built from two vectors of doubles (and, for strategy 6, integer
// parameters). It evaluates the function and inverts it inside a bracket.
//
// Strategies: 1 step, 2 linear, 3 cubic spline, 4 polynomial, 5 polynomial inside a range
// (identity outside), 6 polynomial in a real power of x (straight continuation outside),
// 7 piecewise linear on a sample grid, 8 multilevel Haar, 9 polynomial with a Gaussian fade of
// the correction outside its range, 10 Hermite cubics with stored slopes, 11 the same with an
// undershoot limit.
//
// Failures of construction and initialisation leave as a plain std::exception
// (MessageException) carrying the original message. Status: 1 ok, 2100 strategy selection
// failed (member status), 2101 construction failed (the constructor's status output).
//
// After initialisation a handle may be evaluated and inverted from several threads at once;
// Init, copying and destruction must not overlap with any other use.

#include <cstdint>
#include <memory>
#include <vector>

#include "math-base/src/lib/function_imp.h"

namespace qorv {
namespace math {

class CFunction {
public:
    static constexpr int32_t kStatusOk = 1;
    static constexpr int32_t kStatusStrategyFailed = 2100;
    static constexpr int32_t kStatusConstructionFailed = 2101;

    /// An empty handle: evaluates to 0, inversions fail. Status 1.
    CFunction();
    /// Creates and initialises the function; status 1, or 2101 before the exception leaves.
    CFunction(unsigned strategy, const std::vector<double>& x, const std::vector<double>& y, int& status);
    /// Deep copy: the copy's implementation is a clone, independent of this one.
    CFunction(const CFunction& other);
    CFunction& operator=(const CFunction& other);
    CFunction(CFunction&& other) noexcept = default;
    CFunction& operator=(CFunction&& other) noexcept = default;
    virtual ~CFunction();

    /// Replaces the implementation by a new one of `strategy`, initialised with x and y.
    /// Returns 1; failures raise (see above).
    int Init(unsigned strategy, const std::vector<double>& x, const std::vector<double>& y);
    /// The same; `params` reach the implementation before it initialises.
    int Init(unsigned strategy, const std::vector<double>& x, const std::vector<double>& y,
             const std::vector<int>& params);

    /// Creates and installs a fresh implementation for the stored strategy number. An unknown
    /// number sets the status to 2100 and raises "Unsupported CFunction strategy.".
    CFunctionImp* GetStrategy();

    /// The value at x (mode 1 is the ordinary value); 0 without an implementation.
    double operator()(double x, int mode = 1) const;
    /// The x in [lo, hi] with F(x) = y, started from (lo + hi) / 2; ok reports success.
    /// Without an implementation: 0, ok = false, residual = 0.
    double Inverse(double y, double lo, double hi, bool& ok, double& residual) const;
    /// The same from the caller's start value.
    double Inverse(double y, double start, double lo, double hi, bool& ok, double& residual) const;

    int32_t GetStatus() const { return m_nStatus; }
    uint32_t GetStrategyNumber() const { return m_nStrategy; }
    /// The implementation (vector evaluation, derivative, x values); null when there is none.
    const CFunctionImp* GetImp() const { return m_pImp.get(); }

private:
    int32_t m_nStatus = kStatusOk;
    std::unique_ptr<CFunctionImp> m_pImp;
    uint32_t m_nStrategy = 0;
};

}  // namespace math
}  // namespace qorv
