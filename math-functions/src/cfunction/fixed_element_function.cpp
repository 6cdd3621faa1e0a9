#include "math-functions/src/cfunction/fixed_element_function.h"

#include <stdexcept>
#include <string>

#include "foundation/diagnostics/throw_with_trace.h"
#include "math-base/src/lib/func_base_elem.h"
#include "math-base/src/lib/geom_point.h"
#include "math-base/src/lib/grid_elems.h"

namespace qorv {
namespace math {

namespace {

/// Point, element and value indices are 32-bit; the Haar build needs up to about four elements
/// and two points per sample.
constexpr std::size_t kMaxSamples = std::size_t(1) << 28;

int32_t Index(std::size_t i) { return static_cast<int32_t>(i); }

}  // namespace

std::unique_ptr<CFunctionImp> CFixedElementFunction::Clone() const {
    return std::make_unique<CFixedElementFunction>(*this);
}

void CFixedElementFunction::Init(const std::vector<double>& x, const std::vector<double>& y, int&) {
    if (y.size() < x.size()) {
        QORV_THROW_WITH_TRACE(std::invalid_argument("not initialized correctly, yValues.size() " +
                                                    std::to_string(y.size()) + " < xValues.size() " +
                                                    std::to_string(x.size())));
    }
    if (x.size() > kMaxSamples) {
        QORV_THROW_WITH_TRACE(std::invalid_argument("not initialized correctly, too many samples: " +
                                                    std::to_string(x.size())));
    }
    // A second initialisation starts from scratch, with fresh thread data.
    m_vPoints.clear();
    m_vGeomElems.clear();
    m_vFuncElems.clear();
    m_vValues.clear();
    m_vLevelStarts.clear();
    m_nLevels = 0;
    m_threadData = detail::PerThread<ThreadLocalData>();

    if (x.size() < 2) {
        // No interval to lay an element on: the samples are kept, the function is 0.
        m_nLevels = 1;
        for (double v : x) m_vPoints.push_back(std::make_unique<CGeomPoint1d>(v));
        m_vValues.assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(x.size()));
        return;
    }
    if (m_nKind == kKindHaar) {
        BuildHaar(x, y);
    } else {
        BuildPiecewise(x, y);
    }
}

void CFixedElementFunction::BuildPiecewise(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = x.size();
    m_nLevels = 1;
    for (double v : x) m_vPoints.push_back(std::make_unique<CGeomPoint1d>(v));
    m_vValues.assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t j = 1; j < n; ++j) {
        m_vGeomElems.push_back(std::make_unique<CBar1dElem>(Index(j - 1), Index(j)));
        m_vFuncElems.push_back(
            std::make_unique<CLinear1dElem>(Index(m_vGeomElems.size() - 1), Index(j - 1), Index(j)));
    }
}

void CFixedElementFunction::BuildHaar(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = x.size();
    // K = the integer part of log(N - 1.5) / log(2) + 1: the smallest K with 2^K + 1 >= N,
    // found in integers so that no rounding of the logarithms can move it.
    std::size_t k = 0;
    while ((std::size_t(1) << k) + 1 < n) ++k;
    const std::size_t top = std::size_t(1) << k;
    const std::size_t m = top + 1;

    // The samples, extended to M by mirroring them at the last one.
    std::vector<double> xs(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<double> ys(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t j = 1; j <= m - n; ++j) {
        xs.push_back(x[n - 1] + (x[n - 1] - x[n - 1 - j]));
        ys.push_back(y[n - 1 - j]);
    }
    for (double v : xs) m_vPoints.push_back(std::make_unique<CGeomPoint1d>(v));

    // Wavelet levels from the coarsest (one piece over all 2^K intervals) to the finest (one
    // piece per sample interval, split in its middle).
    for (std::size_t r = top;; r /= 2) {
        m_vLevelStarts.push_back(Index(m_vFuncElems.size()));
        ++m_nLevels;
        for (std::size_t u = 0; u < m - r; u += r) AddWavelet(xs, ys, Index(u), Index(u + r));
        if (r == 1) break;
    }

    // Scaling level: one constant piece with the mean of the linear interpolant.
    ++m_nLevels;
    m_vLevelStarts.push_back(Index(m_vFuncElems.size()));
    m_vGeomElems.push_back(std::make_unique<CBar1dElem>(0, Index(top)));
    auto scaling = std::make_unique<CConst1dElem>(Index(m_vGeomElems.size() - 1), Index(m_vValues.size()));
    const double phi = scaling->BasisValue(*this, xs[0])[0];
    m_vFuncElems.push_back(std::move(scaling));
    double c = 0;
    for (std::size_t j = 0; j < top; ++j) c += phi * (ys[j] + ys[j + 1]) / 2;
    m_vValues.push_back(c);
}

void CFixedElementFunction::AddWavelet(const std::vector<double>& xs, const std::vector<double>& ys,
                                       int32_t begin, int32_t end) {
    const int32_t span = end - begin;
    if (span == 1) {
        m_vGeomElems.push_back(std::make_unique<CBar1dElem>(begin, end));
    } else {
        m_vGeomElems.push_back(std::make_unique<CBar1dElem>(begin, end, begin + span / 2));
    }
    auto piece = std::make_unique<CHaar1dElem>(Index(m_vGeomElems.size() - 1), Index(m_vValues.size()));
    const CHaar1dElem& haar = *piece;
    m_vFuncElems.push_back(std::move(piece));

    // Two-point quadrature (at a quarter and three quarters) of the linear interpolant times
    // the wavelet over each sample interval of the bar.
    double c = 0;
    for (int32_t j = begin; j < end; ++j) {
        const double x0 = xs[static_cast<std::size_t>(j)];
        const double x1 = xs[static_cast<std::size_t>(j) + 1];
        const double y0 = ys[static_cast<std::size_t>(j)];
        const double y1 = ys[static_cast<std::size_t>(j) + 1];
        const double psiQuarter = haar.BasisValue(*this, x0 + 0.25 * (x1 - x0), 1)[0];
        const double psiThreeQuarters = haar.BasisValue(*this, x0 + 0.75 * (x1 - x0), 1)[0];
        c += 0.5 * ((y0 + 0.25 * (y1 - y0)) * psiQuarter + (y0 + 0.75 * (y1 - y0)) * psiThreeQuarters);
    }
    m_vValues.push_back(c);
}

double CFixedElementFunction::operator()(double x, int mode) const {
    ThreadLocalData& data = m_threadData.Get();
    if (m_vLevelStarts.empty()) return WalkElements(data.cursor, x, mode);

    const std::size_t levels = m_vLevelStarts.size();
    if (!data.setUp || data.levelCursors.size() != levels) {
        data.levelCursors.assign(m_vLevelStarts.begin(), m_vLevelStarts.end());
        data.setUp = true;
    }
    double sum = 0;
    // From the scaling level down to the coarsest wavelets; per level the first piece from the
    // level's cursor that contains x adds its value and keeps the cursor.
    for (std::size_t level = levels; level-- > 0;) {
        const std::size_t first = static_cast<std::size_t>(m_vLevelStarts[level]);
        const std::size_t end =
            level + 1 < levels ? static_cast<std::size_t>(m_vLevelStarts[level + 1]) : m_vFuncElems.size();
        if (first >= end) continue;
        std::size_t at = data.levelCursors[level];
        if (at < first || at >= end) at = first;
        // One round over the level tests every piece; a second could find nothing new.
        for (std::size_t tested = first; tested < end; ++tested) {
            const CFuncBaseElem& elem = *m_vFuncElems[at];
            if (m_vGeomElems[static_cast<std::size_t>(elem.GetGeomIndex())]->Contains(*this, x) != 0) {
                sum += elem(*this, x, mode);
                data.levelCursors[level] = static_cast<uint32_t>(at);
                break;
            }
            at = at + 1 == end ? first : at + 1;
        }
    }
    return sum;
}

}  // namespace math
}  // namespace qorv
