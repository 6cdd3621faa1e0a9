#pragma once
// A one-dimensional function made of exactly one function element that spans the whole x range
// and answers every query itself, extrapolation included.

#include <cstdint>
#include <memory>
#include <vector>

#include "math-base/src/lib/function_imp.h"

namespace qorv {
namespace math {

class CSpec1dElementFunction : public CFunctionImp {
public:
    /// `kind` is the element kind the initialiser creates (CFuncBaseElem::GetElemType).
    explicit CSpec1dElementFunction(int32_t kind) : m_nKind(kind) {}
    CSpec1dElementFunction(const CSpec1dElementFunction&) = default;

    std::unique_ptr<CFunctionImp> Clone() const override;
    using CFunctionImp::Init;
    /// Runs InitSpec1dElem(x, y); `status` is not set.
    void Init(const std::vector<double>& x, const std::vector<double>& y, int& status) override;

    // Every query goes to the element; without one (not initialised, or the initialiser
    // raised) each raises std::invalid_argument "not initialized correctly, m_vFuncElems empty".
    double operator()(double x, int mode) const override;
    void operator()(const std::vector<double>& x, std::vector<double>& y) const override;
    double Derivative(double x, int mode) const override;
    double Inverse(double y, double start, double lo, double hi, int& status,
                   double& residual) const override;
    void Inverse(const std::vector<double>& y, std::vector<double>& x, double start, double lo, double hi,
                 std::vector<int>& status, std::vector<double>& residual) const override;
    void GetXValues(std::vector<double>& xs) const override;
    int GetFunctionType() const override { return 1; }

    /// Builds the two points x.front() and x.back(), their geometry and the element of this
    /// function's kind from x and y; the values become y. Empty x raises std::invalid_argument.
    void InitSpec1dElem(const std::vector<double>& x, const std::vector<double>& y);

    int32_t GetKind() const { return m_nKind; }

private:
    const CFuncBaseElem& Element() const {
        if (m_vFuncElems.empty()) ThrowNoElement();
        return *m_vFuncElems.front();
    }
    [[noreturn]] static void ThrowNoElement();

    int32_t m_nKind;
};

}  // namespace math
}  // namespace qorv
