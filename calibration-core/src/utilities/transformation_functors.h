#pragma once
// Whole-array conversions of the calibration transformators.
//
// A transform functor binds one transformator (by reference; the functor is passed by value) and
// computes one scalar conversion from the transformator's policies and index offset, with the
// formulas of the scalar operations, so that a vector conversion gives exactly the scalar results.
// BatchTransformation applies a functor to every element (in place, or from a source into a
// destination); RangeTransformation converts the consecutive indices first to last.
//
// Large arrays are converted in pieces, shared with the conversion team when no OpenMP parallel
// region or team run is active and the conversion takes long enough to be worth waking one (see
// RunParallel). An exception must not leave a team helper, so each piece is converted inside a
// handler and the run stops at its first failure; the failure is reported after the run as one
// std::runtime_error. In the serial loops the functor's own exception propagates unchanged.

#include <omp.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/transformation/policies/raw_mass_policies.h"
#include "calibration-core/src/utilities/conversion_team.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Functors {

/// Smallest batch and smallest index range that are converted piece by piece, and so may go to a
/// team; smaller ones run the plain loop, whose failures propagate unchanged.
constexpr std::size_t kParallelBatchThreshold = 100;
constexpr std::int64_t kParallelRangeThreshold = 8;

namespace detail {

/// Elements per piece of work handed to a team member.
constexpr std::size_t kParallelPiece = 4096;

/// Start-up budget of a team, in nanoseconds: a conversion whose remainder would take the calling
/// thread less than this is finished there. Waking a team costs tens of microseconds on a quiet
/// machine and can cost milliseconds on a busy one, while the conversions range from about a
/// nanosecond per element (a linear calibration) to hundreds (an iterative inversion), so the
/// decision is made from the measured time of the first piece, not from the element count. At
/// 250 us, batches of a million points of the linear and TOF calibrations (0.3 to 1 ms) started
/// teams that, with four of eight cores held busy, took 1.4 to 2 times the calling thread's time;
/// a team now starts only for work of 2 ms or more, and only on free processors.
/// Adjustable for tests, which set it to 0 to send everything past the first piece to a team.
inline std::atomic<std::int64_t>& TeamStartBudgetNs() {
    static std::atomic<std::int64_t> budget{2000000};
    return budget;
}

/// Runs kernel(begin, end) over [0, n) in pieces of kParallelPiece elements. The first piece runs
/// on the calling thread and is timed; when the rest, at that pace, would take longer than the
/// team start-up budget and processors are free for a team, the remaining pieces are shared with
/// the conversion team (see conversion_team.h: the calling thread converts pieces too and never
/// waits for a helper that has not started, so a busy machine cannot make the team slower than the
/// calling thread alone); otherwise the calling thread converts them too. Either way every element
/// is computed by the same kernel over the same piece, so the results are the same bits. Returns
/// true when a kernel threw; the pieces not yet started when it threw are skipped.
template <class Kernel>
bool RunParallel(std::size_t n, const Kernel& kernel) {
    const std::size_t first = n < kParallelPiece ? n : kParallelPiece;
    const auto started = std::chrono::steady_clock::now();
    try {
        kernel(0, first);
    } catch (...) {
        return true;
    }
    if (first == n) {
        return false;
    }
    const auto firstNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
            .count();
    const std::size_t rest = n - first;
    // The pace of the first piece, projected over the rest; in floating point, as the product of
    // a long piece time and a large count may not fit an integer.
    const double projectedNs =
        static_cast<double>(firstNs) * (static_cast<double>(rest) / static_cast<double>(first));
    // The free processors are asked only for work that could pay for a team.
    const bool worthATeam =
        projectedNs >= static_cast<double>(TeamStartBudgetNs().load(std::memory_order_relaxed));
    const int members = worthATeam ? ConversionTeamSize() : 1;
    if (members < 2) {
        try {
            kernel(first, n);
        } catch (...) {
            return true;
        }
        return false;
    }
    const auto pieces = static_cast<std::int64_t>((n + kParallelPiece - 1) / kParallelPiece);
    return RunOnConversionTeam(1, pieces, members, [&kernel, n](std::int64_t piece) {
        const std::size_t begin = static_cast<std::size_t>(piece) * kParallelPiece;
        const std::size_t end = n - begin < kParallelPiece ? n : begin + kParallelPiece;
        try {
            kernel(begin, end);
        } catch (...) {
            return false;
        }
        return true;
    });
}

/// False inside an OpenMP parallel region and inside a piece of a team run: there the calling
/// thread converts alone.
inline bool MayStartTeam() { return !omp_in_parallel() && !InConversionTeam(); }

inline bool UseTeam(std::size_t n) { return n >= kParallelBatchThreshold && MayStartTeam(); }

/// The vector widths of the simd loops, narrowest first.
enum class VectorWidth : int { kSse2 = 0, kAvx2 = 1, kAvx512 = 2 };

/// The widest width the processor offers (with the operating system's support), found once.
VectorWidth OfferedVectorWidth() noexcept;

/// The widest width the loops may use; the widest by default. Tests and benchmarks lower it to
/// run the narrower loops.
inline std::atomic<int>& VectorWidthLimit() {
    static std::atomic<int> limit{static_cast<int>(VectorWidth::kAvx512)};
    return limit;
}

/// The width of the next loop: the offered width, capped by the limit.
inline VectorWidth ChosenVectorWidth() noexcept {
    const int offered = static_cast<int>(OfferedVectorWidth());
    const int limit = VectorWidthLimit().load(std::memory_order_relaxed);
    return static_cast<VectorWidth>(offered < limit ? offered : limit);
}

// The element loops. A functor whose call cannot throw converts in a simd loop; the compiler may
// assume that the stores do not touch the transformator the functor reads, so the coefficients
// stay in registers. A functor that can throw but offers an unchecked call (see the functors
// below: the same formula, NaN wherever the checked call throws) converts a block at a time into
// a local buffer in a simd loop. A block without NaN is copied out; a block with one (a failure,
// or a NaN that the formula passes on) is converted again one value at a time with the checked
// call, which stops at the failing element exactly as a plain loop would. Any other functor runs
// the plain loop. Every path gives each element the bits of the scalar call.

template <class F, class S, class D, class = void>
struct HasUncheckedCall : std::false_type {};
template <class F, class S, class D>
struct HasUncheckedCall<F, S, D, std::void_t<decltype(std::declval<const F&>().Unchecked(std::declval<S>()))>>
    : std::is_floating_point<D> {};

constexpr std::size_t kUncheckedBlock = 256;

// The simd loops below exist in three widths: SSE2 (what the build may assume), AVX2 and AVX-512,
// the widest one the processor offers chosen at run time (VectorWidth). Each width is the same
// loop compiled with other instructions; the loops only map one element to one result, the build
// forbids contraction into FMA (-ffp-contract=off) and IEEE division and square root are exact in
// every width, so all widths give the same bits.

// Loop bodies shared by the widths; QORV_VECTOR_WIDTH_CLONES compiles each into one flattened
// function per width (a formula left as a call would keep the loop scalar).

/// block[j] = f.Unchecked(source(start + j)) for j < n.
template <class F, class Source, class D>
inline void ComputeUncheckedBody(const F& f, const Source& source, std::size_t start, std::size_t n,
                                 D* block) {
#pragma omp simd
    for (std::size_t j = 0; j < n; ++j) {
        block[j] = f.Unchecked(source(start + j));
    }
}

template <class F, class T>
inline void MapInPlaceBody(const F& f, T* __restrict values, std::size_t begin, std::size_t end) {
#pragma omp simd
    for (std::size_t i = begin; i < end; ++i) {
        values[i] = f(values[i]);
    }
}

template <class F, class S, class D>
inline void MapIntoBody(const F& f, const S* __restrict from, D* __restrict to, std::size_t begin,
                        std::size_t end) {
#pragma omp simd
    for (std::size_t i = begin; i < end; ++i) {
        to[i] = f(from[i]);
    }
}

template <class F, class D>
inline void MapRangeBody(const F& f, std::int64_t first, D* __restrict to, std::size_t begin,
                         std::size_t end) {
#pragma omp simd
    for (std::size_t k = begin; k < end; ++k) {
        to[k] = f(static_cast<std::int32_t>(first + static_cast<std::int64_t>(k)));
    }
}

#define QORV_VECTOR_WIDTH_CLONES(Name, Body)                                            \
    template <class... Args>                                                            \
    [[gnu::flatten]] void Name##Sse2(const Args&... args) {                             \
        Body(args...);                                                                  \
    }                                                                                   \
    template <class... Args>                                                            \
    [[gnu::flatten, gnu::target("avx2")]] void Name##Avx2(const Args&... args) {        \
        Body(args...);                                                                  \
    }                                                                                   \
    template <class... Args>                                                            \
    [[gnu::flatten, gnu::target("avx512f,prefer-vector-width=512")]] void Name##Avx512( \
        const Args&... args) {                                                          \
        Body(args...);                                                                  \
    }                                                                                   \
    template <class... Args>                                                            \
    void Name(const Args&... args) {                                                    \
        switch (ChosenVectorWidth()) {                                                  \
            case VectorWidth::kAvx512:                                                  \
                Name##Avx512(args...);                                                  \
                return;                                                                 \
            case VectorWidth::kAvx2:                                                    \
                Name##Avx2(args...);                                                    \
                return;                                                                 \
            case VectorWidth::kSse2:                                                    \
                break;                                                                  \
        }                                                                               \
        Name##Sse2(args...);                                                            \
    }

QORV_VECTOR_WIDTH_CLONES(ComputeUnchecked, ComputeUncheckedBody)
QORV_VECTOR_WIDTH_CLONES(MapInPlace, MapInPlaceBody)
QORV_VECTOR_WIDTH_CLONES(MapInto, MapIntoBody)
QORV_VECTOR_WIDTH_CLONES(MapRange, MapRangeBody)

#undef QORV_VECTOR_WIDTH_CLONES

/// to[k] = f(source(k)) for k in [begin, end); `source` is read before `to` is written, block by
/// block, so `to` may be the array `source` reads.
template <class F, class Source, class D>
void ConvertUncheckedBlocks(const F& f, Source source, D* to, std::size_t begin, std::size_t end) {
    D block[kUncheckedBlock];
    for (std::size_t start = begin; start < end; start += kUncheckedBlock) {
        const std::size_t n = end - start < kUncheckedBlock ? end - start : kUncheckedBlock;
        D* const out = block;  // a pointer, not the array: the clones take their arguments as const
        ComputeUnchecked(f, source, start, n, out);
        // A loop of its own: with the count in the loop above, it would stay scalar.
        D nans = 0;
#pragma omp simd reduction(+ : nans)
        for (std::size_t j = 0; j < n; ++j) {
            nans += block[j] != block[j] ? D(1) : D(0);
        }
        if (nans != 0) {
            for (std::size_t k = start; k < start + n; ++k) {
                to[k] = f(source(k));
            }
            continue;
        }
        for (std::size_t j = 0; j < n; ++j) {
            to[start + j] = block[j];
        }
    }
}

template <class F, class T>
void ConvertInPlace(const F& f, T* values, std::size_t begin, std::size_t end) {
    if constexpr (noexcept(f(std::declval<T>()))) {
        MapInPlace(f, values, begin, end);
    } else if constexpr (HasUncheckedCall<F, T, T>::value) {
        ConvertUncheckedBlocks(
            f, [values](std::size_t k) { return values[k]; }, values, begin, end);
    } else {
        for (std::size_t i = begin; i < end; ++i) {
            values[i] = f(values[i]);
        }
    }
}

template <class F, class S, class D>
void ConvertInto(const F& f, const S* from, D* to, std::size_t begin, std::size_t end) {
    if constexpr (noexcept(f(std::declval<S>()))) {
        MapInto(f, from, to, begin, end);
    } else if constexpr (HasUncheckedCall<F, S, D>::value) {
        ConvertUncheckedBlocks(
            f, [from](std::size_t k) { return from[k]; }, to, begin, end);
    } else {
        for (std::size_t i = begin; i < end; ++i) {
            to[i] = f(from[i]);
        }
    }
}

template <class F, class D>
void ConvertRange(const F& f, std::int64_t first, D* to, std::size_t begin, std::size_t end) {
    const auto index = [first](std::size_t k) {
        return static_cast<std::int32_t>(first + static_cast<std::int64_t>(k));
    };
    if constexpr (noexcept(f(std::int32_t{}))) {
        MapRange(f, first, to, begin, end);
    } else if constexpr (HasUncheckedCall<F, std::int32_t, D>::value) {
        ConvertUncheckedBlocks(f, index, to, begin, end);
    } else {
        for (std::size_t k = begin; k < end; ++k) {
            to[k] = f(index(k));
        }
    }
}

}  // namespace detail

#define QORV_THROW_TRANSFORMATION_FAILED() \
    QORV_THROW_WITH_TRACE(                 \
        std::runtime_error("Transformation failed, most likely due to bad calibration constants."))

/// Converts every element of `values` in place.
template <class TTransformationFunctor, class TContainer>
void BatchTransformation(TTransformationFunctor transFunctor, TContainer& values) {
    const std::size_t n = values.size();
    if (n == 0) {
        return;
    }
    auto* data = values.data();
    if (detail::UseTeam(n)) {
        const auto kernel = [&transFunctor, data](std::size_t begin, std::size_t end) {
            detail::ConvertInPlace(transFunctor, data, begin, end);
        };
        if (detail::RunParallel(n, kernel)) {
            QORV_THROW_TRANSFORMATION_FAILED();
        }
        return;
    }
    detail::ConvertInPlace(transFunctor, data, 0, n);
}

/// Converts every element of `source` into `dest`, which ends with source.size() elements. One
/// vector passed as both is converted in place. The serial path empties and value-initialises the
/// destination first; the parallel path keeps a destination that already has the right size, as
/// every element is overwritten (after a failure their values are undefined).
template <class TTransformationFunctor, class TSource, class TDest>
void BatchTransformation(TTransformationFunctor transFunctor, const TSource& source, TDest& dest) {
    if constexpr (std::is_same_v<TSource, TDest>) {
        if (&source == &dest) {
            BatchTransformation(transFunctor, dest);
            return;
        }
    }
    const std::size_t n = source.size();
    const auto* from = source.data();
    if (detail::UseTeam(n)) {
        if (dest.size() != n) {
            dest.clear();
            dest.resize(n);
        }
        auto* to = dest.data();
        const auto kernel = [&transFunctor, from, to](std::size_t begin, std::size_t end) {
            detail::ConvertInto(transFunctor, from, to, begin, end);
        };
        if (detail::RunParallel(n, kernel)) {
            QORV_THROW_TRANSFORMATION_FAILED();
        }
        return;
    }
    dest.clear();
    dest.resize(n);
    detail::ConvertInto(transFunctor, from, dest.data(), 0, n);
}

/// Fills `dest` with the conversions of the indices first ... last (inclusive).
template <class TTransformationFunctor, class TDest>
void RangeTransformation(TTransformationFunctor transFunctor, std::int32_t first, std::int32_t last,
                         TDest& dest) {
    if (last < first) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(
            "Qorv::CCO::Functors::RangeTransformation(TTransformationFunctor transFunctor, boost::int32_t "
            "first, "
            "boost::int32_t last, TDest & dest): invalid transformation: range invalid: last < first with "
            "last = " +
            Constants::FormatInteger(last) + " and first = " + Constants::FormatInteger(first)));
    }
    const std::int64_t count = static_cast<std::int64_t>(last) - first + 1;
    const auto n = static_cast<std::size_t>(count);
    if (count >= kParallelRangeThreshold && detail::MayStartTeam()) {
        dest.resize(n);
        auto* to = dest.data();
        const auto start = static_cast<std::int64_t>(first);
        const auto kernel = [&transFunctor, to, start](std::size_t begin, std::size_t end) {
            detail::ConvertRange(transFunctor, start, to, begin, end);
        };
        if (detail::RunParallel(n, kernel)) {
            QORV_THROW_TRANSFORMATION_FAILED();
        }
        return;
    }
    dest.clear();
    if (dest.capacity() < n) {
        dest.reserve(n);
    }
    for (std::int64_t i = first; i <= last; ++i) {
        dest.push_back(transFunctor(static_cast<std::int32_t>(i)));
    }
}

#undef QORV_THROW_TRANSFORMATION_FAILED

// The functors. T is a template transformator; it exposes its policies and index offset through
// the non-virtual RawMassPolicy(), RawIndexPolicy() and IndexOffsetValue(). Each functor's call is
// noexcept when its policies' operations are; its Unchecked call evaluates the same expression
// through UncheckedPolicies, which never throws and gives NaN where the call throws.

/// The raw-mass policy P seen through its unchecked forms.
template <class P>
class UncheckedRawMass {
public:
    explicit UncheckedRawMass(const P& policy) noexcept : m_policy(policy) {}
    double MassToRaw(double mass) const noexcept {
        return Transformation::UncheckedMassToRaw(m_policy, mass);
    }
    double RawToMass(double raw) const noexcept { return Transformation::UncheckedRawToMass(m_policy, raw); }

private:
    const P& m_policy;
};

/// The transformator T with its raw-mass policy seen through the unchecked forms. The raw-index
/// policies never throw.
template <class T>
class UncheckedPolicies {
public:
    using RawMass = std::decay_t<decltype(std::declval<const T&>().RawMassPolicy())>;
    using RawIndex = std::decay_t<decltype(std::declval<const T&>().RawIndexPolicy())>;
    static_assert(noexcept(std::declval<const RawIndex&>().DIndexToRaw(0.0, 0.0)) && noexcept(
                      std::declval<const RawIndex&>().RawToIndex(0.0, 0.0)),
                  "raw-index policies do not throw");

    explicit UncheckedPolicies(const T& transformator) noexcept : m_transformator(transformator) {}
    UncheckedRawMass<RawMass> RawMassPolicy() const noexcept {
        return UncheckedRawMass<RawMass>(m_transformator.RawMassPolicy());
    }
    const RawIndex& RawIndexPolicy() const noexcept { return m_transformator.RawIndexPolicy(); }
    double IndexOffsetValue() const noexcept { return m_transformator.IndexOffsetValue(); }

private:
    const T& m_transformator;
};

#define QORV_TRANSFORM_FUNCTOR(Name, Source, Result, expression)                                           \
    template <class T>                                                                                     \
    class Name {                                                                                           \
    public:                                                                                                \
        explicit Name(const T& transformator) : m_transformator(transformator) {}                          \
        Result operator()(Source value) const noexcept(noexcept(Apply(std::declval<const T&>(), value))) { \
            return Apply(m_transformator, value);                                                          \
        }                                                                                                  \
        Result Unchecked(Source value) const noexcept {                                                    \
            return Apply(UncheckedPolicies<T>(m_transformator), value);                                    \
        }                                                                                                  \
                                                                                                           \
    private:                                                                                               \
        template <class Policies>                                                                          \
        static Result Apply(const Policies& t, Source value) noexcept(noexcept(expression)) {              \
            return expression;                                                                             \
        }                                                                                                  \
                                                                                                           \
        const T& m_transformator;                                                                          \
    }

QORV_TRANSFORM_FUNCTOR(MassRawTransformFunctor, double, double, t.RawMassPolicy().MassToRaw(value));
QORV_TRANSFORM_FUNCTOR(RawMassTransformFunctor, double, double, t.RawMassPolicy().RawToMass(value));
QORV_TRANSFORM_FUNCTOR(MassIndexTransformFunctor, double, int,
                       t.RawIndexPolicy().RawToIndex(t.RawMassPolicy().MassToRaw(value),
                                                     t.IndexOffsetValue()));
QORV_TRANSFORM_FUNCTOR(MassDIndexTransformFunctor, double, double,
                       t.RawIndexPolicy().RawToDIndex(t.RawMassPolicy().MassToRaw(value),
                                                      t.IndexOffsetValue()));
QORV_TRANSFORM_FUNCTOR(DIndexMassTransformFunctor, double, double,
                       t.RawMassPolicy().RawToMass(t.RawIndexPolicy().DIndexToRaw(value,
                                                                                  t.IndexOffsetValue())));
QORV_TRANSFORM_FUNCTOR(IndexMassTransformFunctor, int, double,
                       t.RawMassPolicy().RawToMass(t.RawIndexPolicy().IndexToRaw(value,
                                                                                 t.IndexOffsetValue())));
QORV_TRANSFORM_FUNCTOR(IndexRawTransformFunctor, int, double,
                       t.RawIndexPolicy().IndexToRaw(value, t.IndexOffsetValue()));
QORV_TRANSFORM_FUNCTOR(DIndexRawTransformFunctor, double, double,
                       t.RawIndexPolicy().DIndexToRaw(value, t.IndexOffsetValue()));
QORV_TRANSFORM_FUNCTOR(RawIndexTransformFunctor, double, int,
                       t.RawIndexPolicy().RawToIndex(value, t.IndexOffsetValue()));
QORV_TRANSFORM_FUNCTOR(RawDIndexTransformFunctor, double, double,
                       t.RawIndexPolicy().RawToDIndex(value, t.IndexOffsetValue()));

#undef QORV_TRANSFORM_FUNCTOR

}  // namespace Functors
}  // namespace calibration
}  // namespace qorv
