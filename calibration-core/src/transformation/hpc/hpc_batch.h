#pragma once
// The element-by-element loops of the HPC corrections.
//
// Outside a parallel region they fork an OpenMP team over contiguous blocks (static schedule)
// whatever the size. No exception may leave an OpenMP region, so each element's exception, of
// whatever type, is caught inside it: the element keeps its value, the others are converted, and
// one std::logic_error with the caller's text follows the region. Inside an active region the loop
// runs on the calling thread and the first exception leaves at once.

#include <omp.h>

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {
namespace HpcBatch {

/// destination[i] = convert(source[i]) for i < size; source and destination may be the same array.
template <class Convert>
void ConvertRange(const double* source, double* destination, std::size_t size, const Convert& convert,
                  const char* failure) {
    if (omp_in_parallel()) {
        for (std::size_t i = 0; i < size; ++i) {
            destination[i] = convert(source[i]);
        }
        return;
    }
    const auto count = static_cast<std::ptrdiff_t>(size);
    bool failed = false;
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        try {
            destination[i] = convert(source[i]);
        } catch (...) {
#pragma omp atomic write
            failed = true;
        }
    }
    if (failed) {
        QORV_THROW_WITH_TRACE(std::logic_error(failure));
    }
}

template <class Convert>
void ConvertEach(std::vector<double>& values, const Convert& convert, const char* failure) {
    ConvertRange(values.data(), values.data(), values.size(), convert, failure);
}

/// Source to destination; one vector given as both is converted in place.
template <class Convert>
void ConvertInto(const std::vector<double>& source, std::vector<double>& destination, const Convert& convert,
                 const char* failure) {
    if (&source == &destination) {
        ConvertEach(destination, convert, failure);
        return;
    }
    if (omp_in_parallel()) {
        destination.clear();
        destination.reserve(source.size());
        for (const double value : source) {
            destination.push_back(convert(value));
        }
        return;
    }
    destination.assign(source.size(), 0.0);
    ConvertRange(source.data(), destination.data(), source.size(), convert, failure);
}

}  // namespace HpcBatch
}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
