#pragma once
// Geometry and function elements laid on a sample grid: bars between sample points, and the
// linear, constant and Haar pieces that live on them. A function element reads its coefficients
// from the owner's values through its value indices.

#include <cstdint>
#include <memory>
#include <vector>

#include "math-base/src/lib/func_base_elem.h"
#include "math-base/src/lib/geom_elem.h"

namespace qorv {
namespace math {

/// A bar between the owner's points `begin` and `end`, optionally with a `middle` point that
/// splits it (the Haar pieces of coarser levels).
class CBar1dElem final : public CGeomBaseElem {
public:
    CBar1dElem(int32_t begin, int32_t end) : m_vIndices{begin, end} {}
    CBar1dElem(int32_t begin, int32_t end, int32_t middle) : m_vIndices{begin, end, middle} {}
    CBar1dElem(const CBar1dElem&) = default;

    std::unique_ptr<CGeomBaseElem> Clone() const override;
    /// begin - 1e-8 <= x <= end + 1e-8, or end <= x <= begin for a reversed bar (not widened).
    int Contains(const CFunctionImp& owner, double x) const override;
    /// |end - begin| in coordinates.
    double Length(const CFunctionImp& owner) const override;
    /// |end - begin| in point indices: the number of sample intervals covered.
    double IndexSpan(const CFunctionImp& owner) const override;
    /// The position-th index of (begin, end[, middle]); 0 beyond the list.
    int32_t PointIndex(int32_t position) const override;
    int32_t PointCount() const override { return 2; }
    int32_t GeomType() const override { return 1; }
    /// Copies the index list when `other` is a bar too.
    virtual void Assign(const CGeomBaseElem& other);

    bool HasMiddle() const { return m_vIndices.size() > 2; }
    /// The coordinate that splits the bar: its middle point, else the mean of its two ends.
    double SplitPoint(const CFunctionImp& owner) const;

private:
    std::vector<int32_t> m_vIndices;
};

/// Kind 3: the straight line through the owner's values v[i0] at the bar's first point and
/// v[i1] at its second; t = (x - first point) / bar length.
class CLinear1dElem final : public CFuncBaseElem {
public:
    CLinear1dElem(int32_t geomIndex, int32_t i0, int32_t i1) : CFuncBaseElem(geomIndex, {i0, i1}) {}

    std::unique_ptr<CFuncBaseElem> Clone() const override;
    using CFuncBaseElem::operator();
    double operator()(const CFunctionImp& owner, double x, int mode) const override;
    int GetElemType() const override { return 3; }
};

/// Kind 1: the constant v[i] / sqrt(bar index span) (a scaling function); the mode is ignored.
class CConst1dElem final : public CFuncBaseElem {
public:
    CConst1dElem(int32_t geomIndex, int32_t i) : CFuncBaseElem(geomIndex, {i}) {}

    std::unique_ptr<CFuncBaseElem> Clone() const override;
    using CFuncBaseElem::operator();
    double operator()(const CFunctionImp& owner, double x, int mode) const override;
    int GetElemType() const override { return 1; }

    /// The value with coefficient 1: 1 / sqrt(bar index span).
    std::vector<double> BasisValue(const CFunctionImp& owner, double x) const;
};

/// Kind 2: a Haar wavelet, +v[i] / sqrt(span) up to the bar's split point and -v[i] / sqrt(span)
/// beyond it; mode 2 gives the coefficient v[i] itself.
class CHaar1dElem final : public CFuncBaseElem {
public:
    CHaar1dElem(int32_t geomIndex, int32_t i) : CFuncBaseElem(geomIndex, {i}) {}

    std::unique_ptr<CFuncBaseElem> Clone() const override;
    using CFuncBaseElem::operator();
    double operator()(const CFunctionImp& owner, double x, int mode) const override;
    int GetElemType() const override { return 2; }

    /// The value with coefficient 1: +-1 / sqrt(span), or 1 in mode 2.
    std::vector<double> BasisValue(const CFunctionImp& owner, double x, int mode) const;

private:
    /// +1 / sqrt(span) up to the split point, -1 / sqrt(span) beyond it.
    double Basis(const CFunctionImp& owner, double x) const;
};

}  // namespace math
}  // namespace qorv
