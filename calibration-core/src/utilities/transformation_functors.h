#pragma once
// Whole-array conversions of the calibration transformators.
//
// A transform functor binds one transformator (by reference; the functor is passed by value) and
// computes one scalar conversion from the transformator's policies and index offset, with the
// formulas of the scalar operations, so that a vector conversion gives exactly the scalar results.
// BatchTransformation applies a functor to every element (in place, or from a source into a
// destination); RangeTransformation converts the consecutive indices first to last.
//
// Large arrays are converted by an OpenMP team when no parallel region is active: the range is
// split into one contiguous part per thread (a static schedule: every element costs the same).
// An exception must not leave a parallel region, so each thread catches around its own part and
// stops at its first failure; the failure is reported after the region as one std::runtime_error.
// In the serial loops the functor's own exception propagates unchanged.

#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "calibration-core/src/constants/constants_text.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Functors {

/// Smallest batch and smallest index range that are converted by a team.
constexpr std::size_t kParallelBatchThreshold = 100;
constexpr std::int64_t kParallelRangeThreshold = 8;

namespace detail {

/// Runs kernel(begin, end) over [0, n) on a team, one contiguous part per thread. Returns true
/// when a kernel threw; the thread that met the failure converted nothing of its part after it.
template <class Kernel>
bool RunParallel(std::size_t n, const Kernel& kernel) {
    bool failed = false;
#pragma omp parallel reduction(|| : failed)
    {
        const auto threads = static_cast<std::size_t>(omp_get_num_threads());
        const auto thread = static_cast<std::size_t>(omp_get_thread_num());
        const std::size_t chunk = n / threads;
        const std::size_t extra = n % threads;
        const std::size_t begin = thread * chunk + (thread < extra ? thread : extra);
        const std::size_t end = begin + chunk + (thread < extra ? 1 : 0);
        try {
            kernel(begin, end);
        } catch (...) {
            failed = true;
        }
    }
    return failed;
}

inline bool UseTeam(std::size_t n) { return n >= kParallelBatchThreshold && !omp_in_parallel(); }

// The element loops. The restrict qualifiers tell the compiler that the stores do not touch the
// transformator the functor reads, so its coefficients stay in registers and the loop vectorises.
template <class F, class T>
void ConvertInPlace(const F& f, T* __restrict values, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        values[i] = f(values[i]);
    }
}

template <class F, class S, class D>
void ConvertInto(const F& f, const S* __restrict from, D* __restrict to, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        to[i] = f(from[i]);
    }
}

template <class F, class D>
void ConvertRange(const F& f, std::int64_t first, D* __restrict to, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
        to[k] = f(static_cast<std::int32_t>(first + static_cast<std::int64_t>(k)));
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
    if (count >= kParallelRangeThreshold && !omp_in_parallel()) {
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
// the non-virtual RawMassPolicy(), RawIndexPolicy() and IndexOffsetValue().

#define QORV_TRANSFORM_FUNCTOR(Name, Source, Result, expression)                  \
    template <class T>                                                            \
    class Name {                                                                  \
    public:                                                                       \
        explicit Name(const T& transformator) : m_transformator(transformator) {} \
        Result operator()(Source value) const {                                   \
            const T& t = m_transformator;                                         \
            return expression;                                                    \
        }                                                                         \
                                                                                  \
    private:                                                                      \
        const T& m_transformator;                                                 \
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
