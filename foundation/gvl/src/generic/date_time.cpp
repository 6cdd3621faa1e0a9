#include "foundation/gvl/src/generic/date_time.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "foundation/sysutils/src/lib/system_info.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {

// ---- proleptic Gregorian calendar arithmetic (days counted from 1970-01-01) -----------------

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

/// Days from 1970-01-01 to year-month-day (month 1..12, day 1..31).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    int64_t year;
    int month;
    int day;
};

CivilDate CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

/// Seconds from 1970-01-01T00:00:00 to the given fields, each of which may lie outside its
/// range: they carry over as calendar arithmetic does (month 13 is January of the next year,
/// day 0 the last day of the previous month, minute -30 half an hour before the hour).
int64_t SecondsFromFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                          int64_t second) {
    year += FloorDiv(month - 1, 12);
    month = FloorMod(month - 1, 12) + 1;
    const int64_t days = DaysFromCivil(year, month, 1) + (day - 1);
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

/// A normalised broken-down time.
struct Fields {
    int64_t year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
    int weekday;    // 0 Sunday
    int dayOfYear;  // 0 for 1 January
};

Fields FieldsFromSeconds(int64_t seconds) {
    const int64_t days = FloorDiv(seconds, 86400);
    const int64_t rest = seconds - days * 86400;
    const CivilDate date = CivilFromDays(days);
    Fields f{};
    f.year = date.year;
    f.month = date.month;
    f.day = date.day;
    f.hour = static_cast<int>(rest / 3600);
    f.minute = static_cast<int>(rest % 3600 / 60);
    f.second = static_cast<int>(rest % 60);
    f.weekday = static_cast<int>(FloorMod(days + 4, 7));  // 1970-01-01 was a Thursday
    f.dayOfYear = static_cast<int>(days - DaysFromCivil(date.year, 1, 1));
    return f;
}

/// Seconds since the epoch of a CDateTime's fields (whole seconds; unchecked fields carry over).
int64_t SecondsOf(const CDateTime& value) {
    return SecondsFromFields(value.GetYear(), value.GetMonth(), value.GetDay(), value.GetHour(),
                             value.GetMinute(), value.GetSecond());
}

/// The host's offset of local time at `instant`, in minutes east of UTC. The time-zone rules
/// are re-read first (as the platform's time-zone query does on every call), under the
/// process-wide environment lock that also guards changes of TZ.
int LocalOffsetAtInstant(int64_t instant) {
    const std::time_t t = static_cast<std::time_t>(instant);
    std::tm local{};
    bool converted;
    {
        std::lock_guard<std::mutex> lock(qorv::sys::environmentMutex());
        ::tzset();
        converted = ::localtime_r(&t, &local) != nullptr;
    }
    if (!converted) throw CGvlSuppException(GvlError::DateTimeIllegalTimezone, GVL_SOURCE_LOCATION);
    return static_cast<int>(local.tm_gmtoff / 60);
}

// ---- ISO-8601 reading ----------------------------------------------------------------------

const char kStringMismatch[] = "iso date time string mismatch";
const char kSeparatorMismatch[] = "iso date time separator mismatch";
const char kSecondsMismatch[] = "iso date time string seconds mismatch";
const char kInvalidOffsetSign[] = "iso date time string invalid utc offset sign";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

/// Numbers as formatted stream extraction reads them: leading white space, then '+' or '-'.
/// Seconds are a decimal real (no "nan" or "inf"; an exponent needs digits); a value beyond
/// the range of a double, too large or too small, is refused.
constexpr qorv::sys::NumberTextOptions kFieldText =
    qorv::sys::NumberTextOptions().LeadingSpace().LeadingPlus();
constexpr qorv::sys::NumberTextOptions kSecondsText = kFieldText.CompleteExponent();

/// Reads the fields the way formatted stream extraction reads them: numbers and separators
/// skip leading white space, and that white space counts toward a number's width.
class IsoReader {
public:
    explicit IsoReader(const std::string& text) : m_text(text) {}

    std::size_t Left() const { return m_text.size() - m_position; }

    /// A signed integer that must take exactly `width` characters (at most 9).
    int Integer(std::size_t width) {
        const qorv::sys::ParsedNumber<int> parsed = qorv::sys::parseInteger<int>(Unread(), kFieldText);
        if (!parsed.ok() || parsed.used != width) throw std::runtime_error(kStringMismatch);
        m_position += parsed.used;
        return parsed.value;
    }

    /// One character after optional white space; false at the end.
    bool Character(char& c) {
        SkipBlanks();
        if (m_position >= m_text.size()) return false;
        c = m_text[m_position++];
        return true;
    }

    void Separator(char expected) {
        char c = 0;
        if (!Character(c) || c != expected) throw std::runtime_error(kSeparatorMismatch);
    }

    /// A decimal number: sign, digits, '.', digits, exponent, as a stream reads a double.
    double Seconds() {
        const qorv::sys::ParsedNumber<double> parsed = qorv::sys::parseReal(Unread(), kSecondsText);
        if (!parsed.ok()) throw std::runtime_error(kSecondsMismatch);
        m_position += parsed.used;
        return parsed.value;
    }

private:
    std::string_view Unread() const { return std::string_view(m_text).substr(m_position); }
    void SkipBlanks() {
        while (m_position < m_text.size() && IsBlank(m_text[m_position])) ++m_position;
    }

    const std::string& m_text;
    std::size_t m_position = 0;
};

CDateTimeTZI ParseIso(const std::string& original) {
    std::string text = original;
    for (char& c : text) {
        if (c == ',') c = '.';
    }
    IsoReader in(text);
    const int year = in.Integer(4);
    // A sign read into the year would wrap into a large 16-bit year.
    if (year < 1) throw std::runtime_error(kStringMismatch);
    in.Separator('-');
    const int month = in.Integer(2);
    in.Separator('-');
    const int day = in.Integer(2);
    in.Separator('T');
    const int hour = in.Integer(2);
    in.Separator(':');
    const int minute = in.Integer(2);
    in.Separator(':');
    const double seconds = in.Seconds();
    // Negative seconds or a minute's worth and more would wrap in the 16-bit
    // millisecond-of-minute field into some other, legal-looking second.
    if (!(seconds >= 0.0 && seconds < 60.0)) throw std::runtime_error(kSecondsMismatch);
    const int second = static_cast<int>(seconds);
    const int millisecond = static_cast<int>(seconds * 1000.0 + 0.5) % 1000;

    const std::size_t left = in.Left();
    if (left == 0) return CDateTimeTZI(CDateTime(year, month, day, hour, minute, second, millisecond));
    if (left == 1) {
        char mark = 0;
        if (in.Character(mark) && mark == 'Z') {
            return CDateTimeTZI(year, month, day, hour, minute, second, millisecond, 0,
                                CDateTimeTZI::kFieldsAreUtc);
        }
        return CDateTimeTZI();
    }
    char signCharacter = 0;
    int sign = 0;
    if (in.Character(signCharacter)) sign = signCharacter == '+' ? 1 : signCharacter == '-' ? -1 : 0;
    if (sign == 0) throw std::runtime_error(kInvalidOffsetSign);
    const int offsetHours = in.Integer(2);
    int offsetMinutes = 0;
    if (in.Left() > 0) {
        in.Separator(':');
        offsetMinutes = in.Integer(2);
    }
    const int offset = sign * (offsetHours * 60 + offsetMinutes);
    return CDateTimeTZI(year, month, day, hour, minute, second, millisecond, static_cast<int16_t>(offset),
                        CDateTimeTZI::kFieldsAreLocal);
}

// Built at load, so that a mismatch met before any stamp was read still names both records.
[[maybe_unused]] const bool kMagicNamesRegistered = (CDateTime::Magic(), CDateTimeTZI::Magic(), true);

}  // namespace

// ---- CDateTime -----------------------------------------------------------------------------

CDateTime::CDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
    : m_millisecondOfMinute(static_cast<uint16_t>(second * 1000 + millisecond)),
      m_minute(static_cast<uint8_t>(minute)),
      m_hour(static_cast<uint8_t>(hour)),
      m_day(static_cast<uint8_t>(day)),
      m_month(static_cast<uint8_t>(month)),
      m_year(static_cast<uint16_t>(year)) {
    AssertLegal();
}

CDateTime& CDateTime::operator=(const CDateTime& other) {
    if (other.m_year != 0) {
        AssignUnchecked(other);
        AssertLegal();
    } else {
        AssignUnchecked(CDateTime());
    }
    return *this;
}

void CDateTime::AssignUnchecked(const CDateTime& other) noexcept {
    m_millisecondOfMinute = other.m_millisecondOfMinute;
    m_minute = other.m_minute;
    m_hour = other.m_hour;
    m_day = other.m_day;
    m_month = other.m_month;
    m_year = other.m_year;
}

bool CDateTime::IsLegal() const noexcept {
    return m_millisecondOfMinute < 60000 && m_minute < 60 && m_hour < 24 && m_day >= 1 && m_day <= 31 &&
           m_month >= 1 && m_month <= 12 && m_year != 0;
}

void CDateTime::AssertLegal() const {
    if (!IsLegal()) throw CGvlSuppException(GvlError::DateTimeIllegalValues, GVL_SOURCE_LOCATION);
}

bool CDateTime::operator==(const CDateTime& other) const noexcept {
    return m_millisecondOfMinute == other.m_millisecondOfMinute && m_minute == other.m_minute &&
           m_hour == other.m_hour && m_day == other.m_day && m_month == other.m_month &&
           m_year == other.m_year;
}

CDateTime CDateTime::GetCurrentUTC() {
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    if (::gmtime_r(&now.tv_sec, &utc) == nullptr)
        throw CGvlSuppException(GvlError::DateTimeIllegalValues, GVL_SOURCE_LOCATION);
    return CDateTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                     utc.tm_sec > 59 ? 59 : utc.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
}

std::string CDateTime::FormatUTC(const std::string& pattern) const {
    if (m_year < 1970 || m_month < 1 || m_month > 12 || m_day < 1 || m_day > 31 || m_hour > 23 ||
        m_minute >= 60 || GetSecond() >= 60) {
        throw std::invalid_argument("CDateTime::FormatUTC: the date-time fields are out of range");
    }
    // The fields are printed as they are; the weekday and the day of the year come from the
    // calendar (31 February prints as 2 or 3 March, as the normalising round trip gives it).
    const Fields f = FieldsFromSeconds(SecondsOf(*this));
    std::tm broken{};
    broken.tm_year = static_cast<int>(f.year - 1900);
    broken.tm_mon = f.month - 1;
    broken.tm_mday = f.day;
    broken.tm_hour = f.hour;
    broken.tm_min = f.minute;
    broken.tm_sec = f.second;
    broken.tm_wday = f.weekday;
    broken.tm_yday = f.dayOfYear;
    broken.tm_isdst = 0;
    broken.tm_gmtoff = 0;
    broken.tm_zone = "UTC";

    std::string text;
    if (!pattern.empty()) {
        // strftime answers 0 both for "does not fit" and for an empty result: grow until it
        // fits, within a bound that no sensible pattern reaches.
        for (std::size_t size = 128; size <= 65536; size *= 2) {
            std::vector<char> buffer(size);
            const std::size_t length = std::strftime(buffer.data(), buffer.size(), pattern.c_str(), &broken);
            if (length > 0) {
                text.assign(buffer.data(), length);
                break;
            }
        }
    }
    return text + " UTC";
}

const CMagicNumber& CDateTime::Magic() {
    static const CMagicNumber magic("CDateTime");
    return magic;
}

const CVersionNumber& CDateTime::Version() {
    static const CVersionNumber version(1, 0);
    return version;
}

IBinaryBase& operator>>(IBinaryBase& in, CDateTime& value) {
    in >> CDateTime::Magic() >> CDateTime::Version();
    CDateTime read;
    in >> read.m_millisecondOfMinute >> read.m_minute >> read.m_hour >> read.m_day >> read.m_month >>
        read.m_year;
    value.AssignUnchecked(read);
    return in;
}

OBinaryBase& operator<<(OBinaryBase& out, const CDateTime& value) {
    return out << CDateTime::Magic() << CDateTime::Version() << value.m_millisecondOfMinute << value.m_minute
               << value.m_hour << value.m_day << value.m_month << value.m_year;
}

// ---- CDateTimeTZI --------------------------------------------------------------------------

CDateTimeTZI::CDateTimeTZI(int year, int month, int day, int hour, int minute, int second, int millisecond,
                           int16_t offset, int kind)
    : m_hasOffset(true), m_offset(offset) {
    if (kind == kFieldsAreUtc) {
        m_dateTime = CDateTime(year, month, day, hour, minute, second, millisecond);
    } else if (kind == kFieldsAreLocal) {
        const Fields f =
            FieldsFromSeconds(SecondsFromFields(year, month, day, hour, int64_t{minute} - offset, second));
        if (f.year < 1 || f.year > 65535) throw std::runtime_error("Invalid date");
        m_dateTime =
            CDateTime(static_cast<int>(f.year), f.month, f.day, f.hour, f.minute, f.second, millisecond);
    }
}

CDateTimeTZI& CDateTimeTZI::operator=(const CDateTimeTZI& other) {
    m_dateTime = other.m_dateTime;
    if (other.IsValid()) {
        m_hasOffset = other.m_hasOffset;
        m_offset = other.m_offset;
    } else {
        m_hasOffset = false;
        m_offset = 0;
    }
    return *this;
}

std::string CDateTimeTZI::ToISOString(bool withMilliseconds) const {
    if (!IsValid()) return "<illegal time>";
    const int64_t shift = m_hasOffset ? int64_t{m_offset} * 60 : 0;
    const Fields f = FieldsFromSeconds(SecondsOf(m_dateTime) + shift);
    char buffer[96];
    int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02d",
                               static_cast<long long>(f.year), f.month, f.day, f.hour, f.minute, f.second);
    std::string text(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    if (withMilliseconds) {
        length = std::snprintf(buffer, sizeof buffer, ".%03d", m_dateTime.GetMillisecond());
        text.append(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    if (m_hasOffset) {
        const int magnitude = m_offset < 0 ? -int{m_offset} : int{m_offset};
        length = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", m_offset < 0 ? '-' : '+', magnitude / 60,
                               magnitude % 60);
        text.append(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    return text;
}

CDateTimeTZI CDateTimeTZI::FromISOString(const std::string& text) noexcept {
    if (text.empty()) return CDateTimeTZI();
    try {
        CDateTimeTZI parsed = ParseIso(text);
        if (parsed.IsValid()) return parsed;
    } catch (const std::exception&) {
        // Every reading failure gives the unset value.
    }
    return CDateTimeTZI();
}

int CDateTimeTZI::GetCurrentLocalOffset() {
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return LocalOffsetAtInstant(now.tv_sec);
}

int CDateTimeTZI::GetLocalOffsetAt(const CDateTime& utc) {
    if (!utc.IsValid()) return GetCurrentLocalOffset();
    return LocalOffsetAtInstant(SecondsOf(utc));
}

CDateTimeTZI CDateTimeTZI::GetCurrentLocalTime() {
    const CDateTime utc = CDateTime::GetCurrentUTC();
    return CDateTimeTZI(utc, static_cast<int16_t>(GetLocalOffsetAt(utc)));
}

const CMagicNumber& CDateTimeTZI::Magic() {
    static const CMagicNumber magic("CDateTimeTZI");
    return magic;
}

const CVersionNumber& CDateTimeTZI::Version() {
    static const CVersionNumber version(1, 0);
    return version;
}

IBinaryBase& operator>>(IBinaryBase& in, CDateTimeTZI& value) {
    in >> CDateTimeTZI::Magic() >> CDateTimeTZI::Version();
    CDateTime date;
    bool hasOffset = false;
    int16_t offset = 0;
    in >> date >> hasOffset >> offset;
    value.m_dateTime.AssignUnchecked(date);
    value.m_hasOffset = hasOffset;
    value.m_offset = offset;
    return in;
}

OBinaryBase& operator<<(OBinaryBase& out, const CDateTimeTZI& value) {
    return out << CDateTimeTZI::Magic() << CDateTimeTZI::Version() << value.m_dateTime << value.m_hasOffset
               << value.m_offset;
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
