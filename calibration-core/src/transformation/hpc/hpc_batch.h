#pragma once
// The element-by-element loops of the HPC corrections.
//
// Outside a parallel region or team run they go through Functors::detail::RunParallel, as the other
// batch conversions do: a first piece on the calling thread, the rest shared with the conversion
// team when it is worth waking. No exception may leave a team helper, so each element's exception,
// of whatever type, is caught where it is converted: the element keeps its value, the others are
// converted, and one std::logic_error with the caller's text follows the run. Inside an active
// region or run the loop runs on the calling thread and the first exception leaves at once.

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "calibration-core/src/utilities/transformation_functors.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {
namespace HpcBatch {

/// destination[i] = convert(source[i]) for i < size; source and destination may be the same array.
template <class Convert>
void ConvertRange(const double* source, double* destination, std::size_t size, const Convert& convert,
                  const char* failure) {
    if (!Functors::detail::MayStartTeam()) {
        for (std::size_t i = 0; i < size; ++i) {
            destination[i] = convert(source[i]);
        }
        return;
    }
    std::atomic<bool> failed{false};
    const auto kernel = [source, destination, &convert, &failed](std::size_t begin, std::size_t end) {
        bool pieceFailed = false;
        for (std::size_t i = begin; i < end; ++i) {
            try {
                destination[i] = convert(source[i]);
            } catch (...) {
                pieceFailed = true;
            }
        }
        if (pieceFailed) {
            failed.store(true, std::memory_order_relaxed);
        }
    };
    // The kernel catches every element's failure itself, so the run never stops early.
    Functors::detail::RunParallel(size, kernel);
    if (failed.load(std::memory_order_relaxed)) {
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
    if (!Functors::detail::MayStartTeam()) {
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
