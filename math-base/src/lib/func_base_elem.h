#pragma once
// Function elements: the pieces of a one-dimensional function. Every operation receives the
// owning implementation, through which an element reaches its geometry, points and values.

#include <cstdint>
#include <memory>
#include <vector>

namespace qorv {
namespace math {

class CFunctionImp;

class CFuncBaseElem {
public:
    virtual ~CFuncBaseElem() = default;
    /// Copies the geometry index and the value indices; subclasses also copy their own data
    /// when the other element is of the same kind (GetElemType).
    virtual void Assign(const CFuncBaseElem& other);
    virtual std::unique_ptr<CFuncBaseElem> Clone() const = 0;
    /// y is resized to x; y[i] = the value at (x[i], mode).
    virtual void operator()(const CFunctionImp& owner, const std::vector<double>& x, std::vector<double>& y,
                            int mode) const;
    virtual double operator()(const CFunctionImp& owner, double x, int mode) const = 0;
    /// Default: central difference with step 1e-6.
    virtual double Derivative(const CFunctionImp& owner, double x, int mode) const;
    /// Bracketed Newton-Raphson on [lo, hi] from `start`. Never raises: status 1 when the
    /// iteration converged to a residual F(x) - y within 1e-6, else 0.
    virtual double Inverse(const CFunctionImp& owner, double y, double start, double lo, double hi,
                           int& status, double& residual, int mode) const;
    /// x, status and residual are resized to y; x[0] starts from `start`, x[i] from x[i - 1].
    virtual void Inverse(const CFunctionImp& owner, const std::vector<double>& y, std::vector<double>& x,
                         double start, double lo, double hi, std::vector<int>& status,
                         std::vector<double>& residual, int mode) const;
    /// The coordinates of the geometry element's points.
    virtual void GetXValues(const CFunctionImp& owner, std::vector<double>& xs) const;
    /// The element kind: 1 to 12.
    virtual int GetElemType() const = 0;

    int32_t GetGeomIndex() const { return m_nGeomIndex; }
    const std::vector<int32_t>& GetValueIndices() const { return m_vValueIndices; }

protected:
    explicit CFuncBaseElem(int32_t geomIndex, std::vector<int32_t> valueIndices = {})
        : m_nGeomIndex(geomIndex), m_vValueIndices(std::move(valueIndices)) {}
    CFuncBaseElem(const CFuncBaseElem&) = default;
    CFuncBaseElem& operator=(const CFuncBaseElem&) = default;

    /// Index of the element's geometry in the owner's geometry elements.
    int32_t m_nGeomIndex;
    /// Indices into the owner's values (used by the elements laid on a sample grid).
    std::vector<int32_t> m_vValueIndices;
};

}  // namespace math
}  // namespace qorv
