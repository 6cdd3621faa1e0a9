#include "math-base/src/lib/polynomial_roots.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/sysutils/src/lib/number_text.h"

// LAPACK: eigenvalues (and optionally eigenvectors) of a general real matrix. The trailing
// arguments are the lengths of the two character arguments, which Fortran passes hidden.
extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
                       double* wr, double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr,
                       double* work, const int* lwork, int* info, std::size_t jobvlLength,
                       std::size_t jobvrLength);

namespace qorv {
namespace math {

namespace detail {

void polynomialRootsImpl(unsigned n, const double* c, std::vector<std::complex<double>>& roots,
                         double* matrix, double* realParts, double* imagParts, double* work) {
    if (n < 2) QORV_THROW_WITH_TRACE(std::out_of_range("Too few coefficients."));
    const std::size_t m = n - 1;
    if (c[m] == 0.0) {
        QORV_THROW_WITH_TRACE(std::runtime_error("Highest-order coefficient must not be zero."));
    }

    // Companion matrix, column by column: ones on the subdiagonal, -c[i] / c[m] in the last
    // column. Its eigenvalues are the roots.
    std::fill(matrix, matrix + m * m, 0.0);
    for (std::size_t i = 0; i + 1 < m; ++i) matrix[i * m + i + 1] = 1.0;
    for (std::size_t i = 0; i < m; ++i) {
        matrix[(m - 1) * m + i] = -c[i] / c[m];
        // LAPACK reports a NaN or infinity through its error handler, which ends the process; an
        // infinite highest coefficient would give zeros here, as if every root were 0.
        if (!std::isfinite(matrix[(m - 1) * m + i]) || !std::isfinite(c[m])) {
            QORV_THROW_WITH_TRACE(
                std::runtime_error("Polynomial coefficients are not finite or out of range."));
        }
    }

    const char noVectors = 'N';
    const int order = static_cast<int>(m);
    const int one = 1;
    const int lwork = 6 * order;
    int info = 0;
    dgeev_(&noVectors, &noVectors, &order, matrix, &order, realParts, imagParts, nullptr, &one, nullptr, &one,
           work, &lwork, &info, 1, 1);
    if (info != 0) QORV_THROW_WITH_TRACE(std::runtime_error("DGEEV failed."));

    roots.resize(m);
    for (std::size_t k = 0; k < m; ++k) roots[k] = std::complex<double>(realParts[k], imagParts[k]);
}

}  // namespace detail

void polynomialRoots(unsigned n, const double* c, std::vector<std::complex<double>>& roots) {
    if (n < 2) QORV_THROW_WITH_TRACE(std::out_of_range("Too few coefficients."));
    const std::size_t m = n - 1;
    std::vector<double> matrix(m * m);
    std::vector<double> realParts(m);
    std::vector<double> imagParts(m);
    std::vector<double> work(6 * m);
    detail::polynomialRootsImpl(n, c, roots, matrix.data(), realParts.data(), imagParts.data(), work.data());
}

namespace {

/// A value as a stream with default flags prints it: six significant digits, C locale.
void AppendValue(std::string& text, double value) { sys::appendReal(text, value, 6); }

/// The title followed by the coefficients, separated by single blanks.
template <class Iterator>
std::string CoefficientText(const char* title, Iterator begin, Iterator end) {
    std::string text = title;
    for (Iterator it = begin; it != end; ++it) {
        if (it != begin) text += ' ';
        AppendValue(text, *it);
    }
    return text;
}

}  // namespace

std::pair<double, double> monotonicPolyRange(const vigra::Polynomial<double>& f, double x0) {
    return detail::monotonicPolyRange(f, x0, logging::Logger::getLogger("qorv.math.monotonicPolyRange"));
}

std::pair<double, double> detail::monotonicPolyRange(const vigra::Polynomial<double>& f, double x0,
                                                     const logging::Logger& logger) {
    using logging::Level;
    const bool trace = logger.isEnabled(Level::TRACE);
    if (trace) logger.log(Level::TRACE, CoefficientText("f(x) poly: ", f.begin(), f.end()));
    const vigra::Polynomial<double> derivative = f.getDerivative();
    if (trace) {
        logger.log(Level::TRACE, CoefficientText("f'(x) poly: ", derivative.begin(), derivative.end()));
    }
    std::vector<double> d(derivative.begin(), derivative.end());

    double slope = d.back();
    for (std::size_t k = d.size() - 1; k > 0; --k) slope = slope * x0 + d[k - 1];
    if (!(slope > 0)) {
        QORV_THROW_WITH_TRACE(std::runtime_error("Polynomial not strictly monotonously increasing at x0."));
    }

    while (d.size() > 1 && d.back() == 0.0) d.pop_back();
    std::vector<double> realRoots;
    if (d.size() > 1) {
        std::vector<std::complex<double>> roots;
        polynomialRoots(static_cast<unsigned>(d.size()), d.data(), roots);
        for (const auto& root : roots) {
            if (root.imag() == 0.0) realRoots.push_back(root.real());
        }
    }
    if (trace) {
        std::string text = "Real roots: ";
        for (double root : realRoots) {
            AppendValue(text, root);
            text += ' ';
        }
        logger.log(Level::TRACE, text);
    }

    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    if (realRoots.empty()) return {-kInfinity, kInfinity};
    std::sort(realRoots.begin(), realRoots.end());
    double upper = kInfinity;
    double lower = -kInfinity;
    for (double root : realRoots) {
        if (root > x0) {
            upper = root;
            break;
        }
    }
    for (double root : realRoots) {
        if (root < x0) lower = root;
    }
    return {lower, upper};
}

}  // namespace math
}  // namespace qorv
