#pragma once
// Retention time: an acquisition's tick counts, microseconds and seconds.

#include <cstdint>

namespace QORV {
namespace OMRA {

class RetentionTimeConverter {
public:
    /// `timeStampBase` is the number of ticks per second. 0 raises COMRAContentException 18
    /// "invalid time stamp base".
    explicit RetentionTimeConverter(int timeStampBase);

    /// ticks / (ticks per microsecond), the fraction dropped. A result below 0 or not a number
    /// gives 0, one beyond the 64-bit range the largest value.
    uint64_t ToMicroseconds(double ticks) const noexcept;

    /// Ticks per microsecond.
    double GetFactor() const noexcept { return m_factor; }

private:
    double m_factor;
};

/// The microseconds as seconds.
double MicrosecondsToSeconds(uint64_t microseconds) noexcept;

/// 1000000 / base in integer division (the readers pass bases from 1 to 999999). A base of 0
/// raises COMRAContentException 18 "invalid time stamp base".
int TimeStampBaseToMicrosecondsPerTick(int base);

}  // namespace OMRA
}  // namespace QORV
