/*
 * Builds a function from a single element and passes the queries on to it. InitSpec1dElem lays
 * down the two end points and one geometry element, picks the function element by kind, and stores
 * y as the values. Queries reach that element through Element() and hand it this object as
 * context, so initialisation has to succeed before the first query.
 */
#include "math-functions/src/cfunction/spec1d_element_function.h"

#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"
#include "math-base/src/lib/func_base_elem.h"
#include "math-base/src/lib/geom_elem.h"
#include "math-base/src/lib/geom_point.h"
#include "math-base/src/lib/polynom_elems.h"
#include "math-functions/src/splines/interpolating_elems.h"

namespace qorv {
namespace math {

namespace {

/// The exponents a and b of the real-power polynomial from the parameters (p0, q0, p1, q1):
/// a = p0 / q0 when q0 > 0, else 0; b = p1 / q1 when q1 > 0, else 1; (0, 1) without all four.
void RealPowerExponents(const std::vector<int>& params, double& a, double& b) {
    // The casts keep the fraction that integer division would drop. For example, (1, 2, 3, 0)
    // gives a = 0.5, while b stays 1 because its denominator is not positive.
    a = 0.0;
    b = 1.0;
    if (params.size() < 4) return;
    if (params[1] > 0) a = static_cast<double>(params[0]) / static_cast<double>(params[1]);
    if (params[3] > 0) b = static_cast<double>(params[2]) / static_cast<double>(params[3]);
}

}  // namespace

std::unique_ptr<CFunctionImp> CSpec1dElementFunction::Clone() const {
    return std::make_unique<CSpec1dElementFunction>(*this);
}

void CSpec1dElementFunction::Init(const std::vector<double>& x, const std::vector<double>& y, int&) {
    InitSpec1dElem(x, y);
}

void CSpec1dElementFunction::InitSpec1dElem(const std::vector<double>& x, const std::vector<double>& y) {
    // Checked before anything is cleared, so an empty x leaves an earlier function intact; front()
    // and back() below also need at least one sample. With exactly one sample both end points
    // coincide.
    if (x.empty()) {
        QORV_THROW_WITH_TRACE(std::invalid_argument("not initialized correctly, MakeEmptyContainer"));
    }
    // A second initialisation starts from scratch: the geometry refers to points 0 and 1.
    m_vPoints.clear();
    m_vGeomElems.clear();
    m_vFuncElems.clear();
    m_vValues.clear();

    m_nLevels = 1;
    m_vPoints.push_back(std::make_unique<CGeomPoint1d>(x.front()));
    m_vPoints.push_back(std::make_unique<CGeomPoint1d>(x.back()));
    m_vGeomElems.push_back(std::make_unique<CSpec1dElem>());
    // Always 0 here, since the list was just cleared and holds one entry.
    const auto geomIndex = static_cast<int32_t>(m_vGeomElems.size() - 1);

    // Held locally until it is complete. If an element constructor throws, m_vFuncElems stays
    // empty and later queries raise through ThrowNoElement instead of using a half-built function.
    std::unique_ptr<CFuncBaseElem> elem;
    switch (m_nKind) {
        case 5:
            elem = std::make_unique<CSpec1dConstElem>(geomIndex, x, y);
            break;
        case 6:
            elem = std::make_unique<CSpec1dCubicSplineElem>(geomIndex, x, y);
            break;
        case 7:
            // The only kind built without x; the sample positions then serve just for the two end
            // points.
            elem = std::make_unique<CSpec1dIntPolynomElemXAll>(geomIndex, y);
            break;
        case 8:
            elem = std::make_unique<CSpec1dIntPolynomElemXCopyExt>(geomIndex, x, y);
            break;
        case 9: {
            // The exponents come from m_vParams, so the parameters must be in place before
            // initialisation. Without them the element gets a = 0 and b = 1.
            double a = 0;
            double b = 1;
            RealPowerExponents(m_vParams, a, b);
            elem = std::make_unique<CSpec1dRealPolynomElemXDerivExt>(geomIndex, x, y, a, b);
            break;
        }
        case 10:
            elem = std::make_unique<CSpec1dIntPolynomElemHPCExt>(geomIndex, x, y);
            break;
        case 11:
            elem = std::make_unique<CSpec1dAkimaElem>(geomIndex, x, y);
            break;
        case 12:
            elem = std::make_unique<CSpec1dAkimaPosConstrainedElem>(geomIndex, x, y);
            break;
        default:
            // Kind 4, and any kind without an element of its own: linear interpolation.
            elem = std::make_unique<CSpec1dLinearElem>(geomIndex, x, y);
            break;
    }
    m_vFuncElems.push_back(std::move(elem));
    m_vValues = y;
}

// Never returns, which lets Element() dereference the front element right after its check.
void CSpec1dElementFunction::ThrowNoElement() {
    QORV_THROW_WITH_TRACE(std::invalid_argument("not initialized correctly, m_vFuncElems empty"));
}

double CSpec1dElementFunction::operator()(double x, int mode) const { return Element()(*this, x, mode); }

void CSpec1dElementFunction::operator()(const std::vector<double>& x, std::vector<double>& y) const {
    // This form has no mode argument and passes a fixed 1, where the scalar form passes the
    // caller's mode.
    Element()(*this, x, y, 1);
}

double CSpec1dElementFunction::Derivative(double x, int mode) const {
    return Element().Derivative(*this, x, mode);
}

double CSpec1dElementFunction::Inverse(double y, double start, double lo, double hi, int& status,
                                       double& residual) const {
    return Element().Inverse(*this, y, start, lo, hi, status, residual, 1);
}

void CSpec1dElementFunction::Inverse(const std::vector<double>& y, std::vector<double>& x, double start,
                                     double lo, double hi, std::vector<int>& status,
                                     std::vector<double>& residual) const {
    Element().Inverse(*this, y, x, start, lo, hi, status, residual, 1);
}

void CSpec1dElementFunction::GetXValues(std::vector<double>& xs) const { Element().GetXValues(*this, xs); }

}  // namespace math
}  // namespace qorv
