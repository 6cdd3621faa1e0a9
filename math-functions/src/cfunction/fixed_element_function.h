#pragma once
// A one-dimensional function made of many small elements laid on a sample grid: the piecewise
// linear interpolation of the samples (kind 3), or their multilevel Haar representation
// (kind 2), the piecewise constant function whose value on each half sample interval is the
// mean of the linear interpolant there.
//
// Evaluation walks the elements from cursors that each thread keeps for itself. Where bars
// meet (and within 1e-8 of a shared sample point) more than one element contains x, so the
// value there depends on where the thread's previous evaluation left its cursors.

#include <cstdint>
#include <memory>
#include <vector>

#include "math-base/src/lib/function_imp.h"
#include "math-base/src/lib/per_thread_cache.h"

namespace qorv {
namespace math {

class CFixedElementFunction : public CFunctionImp {
public:
    static constexpr int32_t kKindHaar = 2;
    static constexpr int32_t kKindPiecewiseLinear = 3;

    /// A thread's walk state, created on the thread's first evaluation.
    struct ThreadLocalData {
        /// Where the single-level walk starts: just after the previous hit.
        uint32_t cursor = 0;
        /// Whether the level cursors are set up.
        bool setUp = false;
        /// Per level, the element of the previous hit (initially the level's first element).
        std::vector<uint32_t> levelCursors;
    };

    /// `kind` 2 builds the Haar representation, any other the piecewise linear function.
    explicit CFixedElementFunction(int32_t kind) : m_nKind(kind) {}
    /// Deep copy; the copy's thread data start afresh.
    CFixedElementFunction(const CFixedElementFunction&) = default;

    std::unique_ptr<CFunctionImp> Clone() const override;
    using CFunctionImp::Init;
    /// Builds the elements from the sample positions x (ascending, N values) and the sample
    /// values y (at least N; a shorter y raises std::invalid_argument). With fewer than two
    /// samples the function has no elements and evaluates to 0. `status` is not set.
    void Init(const std::vector<double>& x, const std::vector<double>& y, int& status) override;

    using CFunctionImp::operator();
    /// One level: the first element from the thread's cursor that contains x. Several levels:
    /// per level, from the scaling level down to the coarsest wavelets, the first element from
    /// the level's cursor that contains x; the sum of their values. 0 where nothing contains x.
    double operator()(double x, int mode) const override;
    int GetFunctionType() const override { return 2; }

    int32_t GetKind() const { return m_nKind; }
    /// For each level, the index of its first element (empty for the piecewise linear kind).
    const std::vector<int32_t>& GetLevelStarts() const { return m_vLevelStarts; }

private:
    void BuildPiecewise(const std::vector<double>& x, const std::vector<double>& y);
    void BuildHaar(const std::vector<double>& x, const std::vector<double>& y);
    /// Appends a bar, and a Haar piece on it whose coefficient is the projection of the linear
    /// interpolant of the samples (xs, ys) over the bar's intervals.
    void AddWavelet(const std::vector<double>& xs, const std::vector<double>& ys, int32_t begin, int32_t end);

    int32_t m_nKind;
    std::vector<int32_t> m_vLevelStarts;
    detail::PerThread<ThreadLocalData> m_threadData;
};

}  // namespace math
}  // namespace qorv
