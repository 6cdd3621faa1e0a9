#pragma once
// ISO-8601 extended text of Boost.DateTime time stamps, as the diagnostic log lines use it.

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <string>

namespace qorv {
namespace sys {
namespace posix {

/// Flags that shape the text; valid combinations are the values 0 to 5.
struct FormatOption {
    enum type : int {
        Default = 0,       ///< "YYYY-MM-DD hh:mm:ss"
        TSeparator = 1,    ///< 'T' between date and time instead of a blank
        Microseconds = 2,  ///< append ".ffffff"
        Milliseconds = 4,  ///< append ".fff"; wins over Microseconds
    };
};

/// "YYYY-MM-DD hh:mm:ss[.ffffff|.fff]", or "not-a-date-time", "-infinity", "+infinity" for the
/// special values. Throws std::runtime_error for an option above 5.
std::string toIsoExtendedString(const boost::posix_time::ptime& time, FormatOption::type option);

}  // namespace posix

namespace date_time {
namespace internal {

/// Appends "YYYY-MM-DD". A special date throws "string generation failure: Invalid year in date".
void append_iso_date(const boost::gregorian::date& date, std::string& out);

/// Appends "hh:mm:ss" and, when the option asks for it, the fraction. A special duration throws
/// "string generation failure: Invalid hours in time".
void append_iso_time(const boost::posix_time::time_duration& time, std::string& out,
                     posix::FormatOption::type option);

}  // namespace internal
}  // namespace date_time
}  // namespace sys
}  // namespace qorv
