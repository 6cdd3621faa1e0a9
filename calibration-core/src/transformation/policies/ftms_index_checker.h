#pragma once
// The raw-index policy of the FTMS family: a linear frequency axis whose indices are clamped to
// the acquired data points.

#include <cstdint>
#include <limits>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical.h"
#include "calibration-core/src/transformation/policies/raw_index_policies.h"
#include "calibration-core/src/utilities/index_rounding.h"

namespace qorv {
namespace calibration {
namespace Transformation {

/// Clamps an index to [0, N - 1], N the point count of the FTMS physical constants. Until physical
/// constants arrive N is +infinity, so only the lower bound acts. A NaN passes unchanged.
class FTMSIndexChecker {
public:
    /// x >= N becomes N - 1 (values in [N - 1, N) stay), then x < 0 becomes 0.
    double Clamp(double index) const noexcept {
        if (index >= m_size) {
            index = m_size - 1.0;
        }
        if (index < 0.0) {
            index = 0.0;
        }
        return index;
    }
    /// The rounded integer index kept below N: a fractional index in [N - 0.5, N) would round to N.
    std::int32_t ClampInteger(std::int32_t index) const noexcept {
        const double last = m_size - 1.0;
        return static_cast<double>(index) > last ? static_cast<std::int32_t>(last) : index;
    }

    /// N from the FTMS physical constants' point count. Constants that are not FTMS ones raise
    /// std::logic_error; fewer than two points (no usable axis step) std::invalid_argument. Either
    /// refusal leaves N as it was.
    void UpdatePhysicalConstants(const ICalibrationConstantsPhysicalPtr& constants);

    double GetSize() const noexcept { return m_size; }

private:
    double m_size = std::numeric_limits<double>::infinity();
};

/// A raw-index policy RawIndex whose every index is clamped by Checker: before an index becomes a
/// raw value, and after a raw value becomes a fractional index.
template <class RawIndex, class Checker>
class IndexCheck {
public:
    double IndexToRaw(int index, double indexOffset) const noexcept {
        return m_rawIndex.DIndexToRaw(m_checker.Clamp(static_cast<double>(index)), indexOffset);
    }
    double DIndexToRaw(double index, double indexOffset) const noexcept {
        return m_rawIndex.DIndexToRaw(m_checker.Clamp(index), indexOffset);
    }
    double RawToDIndex(double raw, double indexOffset) const noexcept {
        return m_checker.Clamp(m_rawIndex.RawToDIndex(raw, indexOffset));
    }
    /// Rounds the clamped fractional index half up; a NaN gives the guarded rounding's answer.
    int RawToIndex(double raw, double indexOffset) const noexcept {
        return m_checker.ClampInteger(RoundToIndex(RawToDIndex(raw, indexOffset)));
    }

    /// The axis first, then the checker; the policy changes only when both accept the constants.
    void UpdatePhysicalConstants(const ICalibrationConstantsPhysicalPtr& constants) {
        RawIndex rawIndex = m_rawIndex;
        Checker checker = m_checker;
        rawIndex.UpdatePhysicalConstants(constants);
        checker.UpdatePhysicalConstants(constants);
        m_rawIndex = rawIndex;
        m_checker = checker;
    }

    const RawIndex& Axis() const noexcept { return m_rawIndex; }
    const Checker& IndexChecker() const noexcept { return m_checker; }

private:
    RawIndex m_rawIndex;
    Checker m_checker;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
