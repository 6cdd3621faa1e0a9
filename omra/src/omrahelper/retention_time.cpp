/*
 * Turns an acquisition's tick counts into microseconds and microseconds into seconds; a time stamp
 * base of 0 is refused with an exception, because the base ends up in a divisor.
 */
#include "omra/src/omrahelper/retention_time.h"

#include <cmath>
#include <limits>

#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {

namespace {

constexpr const char* kInvalidBase = "invalid time stamp base";

}  // namespace

RetentionTimeConverter::RetentionTimeConverter(int timeStampBase)
    : m_factor(static_cast<double>(timeStampBase) / 1e6) {
    if (timeStampBase == 0)
        throw COMRAContentException(OmraError::InvalidTimeStampBase, __FILE__, __LINE__, kInvalidBase);
}

uint64_t RetentionTimeConverter::ToMicroseconds(double ticks) const noexcept {
    // With a base of 2000000 the factor is 2.0, so 5 ticks give 2.5 and come back as 2.
    const double microseconds = ticks / m_factor;
    // Converting a double outside the unsigned 64-bit range is undefined: pin it instead.
    if (!(microseconds > 0.0)) return 0;
    // 2^64 is exact as a double while the largest uint64_t is not, hence >= against the power.
    if (microseconds >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(microseconds);
}

double MicrosecondsToSeconds(uint64_t microseconds) noexcept {
    return static_cast<double>(microseconds) / 1000000.0;
}

int TimeStampBaseToMicrosecondsPerTick(int base) {
    if (base == 0)
        throw COMRAContentException(OmraError::InvalidTimeStampBase, __FILE__, __LINE__, kInvalidBase);
    return 1000000 / base;
}

}  // namespace OMRA
}  // namespace QORV
