/*
 * Builds the text of Boost time stamps by appending piece by piece to a caller's string. The entry
 * point checks the option, answers special values with fixed words, and only then has the date
 * part and the time part appended around a separator. Both parts write their numbers through one
 * padding helper and reject special values themselves, as they can also be called directly.
 */
#include "foundation/sysutils/src/lib/time_format.h"

#include <cstdint>
#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace sys {

namespace {

/// Appends `value` in decimal, right-aligned and zero-padded to `width` digits.
void appendPadded(std::string& out, std::uint64_t value, std::size_t width) {
    // Twenty digits hold the largest 64-bit value. Digits are collected lowest first and written
    // backwards, so 7 at width 2 gives "07"; the width is a minimum, and 123 at width 2 is written
    // in full.
    char digits[20];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = count; i < width; ++i) out.push_back('0');
    while (count > 0) out.push_back(digits[--count]);
}

[[noreturn]] void generationFailure(const char* what) {
    QORV_THROW_WITH_LOCATION(std::runtime_error(std::string("string generation failure: ") + what));
}

std::uint64_t magnitude(std::int64_t value) {
    // Subtracting in unsigned arithmetic also works for the smallest int64, whose negation would
    // overflow as a signed value.
    return value < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(value)
                     : static_cast<std::uint64_t>(value);
}

}  // namespace

namespace date_time {
namespace internal {

void append_iso_date(const boost::gregorian::date& date, std::string& out) {
    if (date.is_special()) generationFailure("Invalid year in date");
    const boost::gregorian::date::ymd_type ymd = date.year_month_day();
    appendPadded(out, ymd.year, 4);
    out.push_back('-');
    appendPadded(out, ymd.month.as_number(), 2);
    out.push_back('-');
    appendPadded(out, ymd.day.as_number(), 2);
}

void append_iso_time(const boost::posix_time::time_duration& time, std::string& out,
                     posix::FormatOption::type option) {
    if (time.is_special()) generationFailure("Invalid hours in time");
    // hours() is the whole count of hours, so a duration of 30 hours gives 30; a time of day stays
    // below 24.
    appendPadded(out, magnitude(time.hours()), 2);
    out.push_back(':');
    appendPadded(out, magnitude(time.minutes()), 2);
    out.push_back(':');
    appendPadded(out, magnitude(time.seconds()), 2);

    const unsigned flags = static_cast<unsigned>(option);
    if ((flags & (posix::FormatOption::Microseconds | posix::FormatOption::Milliseconds)) == 0) return;
    // Fraction of the second in microseconds, whatever resolution the build of Boost uses.
    const std::int64_t ticksPerSecond = boost::posix_time::time_duration::ticks_per_second();
    const std::uint64_t fraction = magnitude(time.fractional_seconds());
    // Surplus digits are cut, not rounded: at 1000000000 ticks per second, 123456789 becomes
    // 123456.
    const std::uint64_t micros = ticksPerSecond >= 1000000
                                     ? fraction / static_cast<std::uint64_t>(ticksPerSecond / 1000000)
                                     : fraction * static_cast<std::uint64_t>(1000000 / ticksPerSecond);
    out.push_back('.');
    if (flags & posix::FormatOption::Milliseconds) {
        appendPadded(out, micros / 1000, 3);
    } else {
        appendPadded(out, micros, 6);
    }
}

}  // namespace internal
}  // namespace date_time

namespace posix {

std::string toIsoExtendedString(const boost::posix_time::ptime& time, FormatOption::type option) {
    // The unsigned cast turns negative options into huge values, so one comparison rejects both -1
    // and 6.
    if (static_cast<unsigned>(option) > 5u) {
        QORV_THROW_WITH_LOCATION(std::runtime_error(
            "Invalid format option (value: " + std::to_string(static_cast<int>(option)) + ")"));
    }
    // These answers must come before the append calls, which throw on special values.
    if (time.is_not_a_date_time()) return "not-a-date-time";
    if (time.is_neg_infinity()) return "-infinity";
    if (time.is_pos_infinity()) return "+infinity";

    std::string text;
    // 10 for the date, 1 separator, 8 for the time and 7 for a microsecond fraction.
    text.reserve(26);
    date_time::internal::append_iso_date(time.date(), text);
    text.push_back((static_cast<unsigned>(option) & FormatOption::TSeparator) ? 'T' : ' ');
    date_time::internal::append_iso_time(time.time_of_day(), text, option);
    return text;
}

}  // namespace posix
}  // namespace sys
}  // namespace qorv
