#pragma once
// Time stamps of the GVL base library.
//
// CDateTime holds a UTC date and time to the millisecond in packed calendar fields; the year 0
// marks an unset value. CDateTimeTZI adds the offset of local time (minutes east of UTC) that
// was in force where the stamp was taken, and renders the stamp as ISO-8601 text.
//
// All calendar arithmetic (carrying minutes into hours, days, months and years) is proleptic
// Gregorian UTC arithmetic: it never goes through the host's local-time conversion, so neither
// a daylight-saving change of the host nor a date before 1970 changes a printed stamp. Only
// the offset itself comes from the host's time-zone rules, and then the offset valid at the
// stamp's own instant.

#include <cstdint>
#include <string>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/version_number.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

/// A UTC date and time in packed fields. Legal values: millisecond of the minute < 60,000,
/// minute < 60, hour < 24, 1 <= day <= 31 (not checked against the month), 1 <= month <= 12,
/// year != 0.
class CDateTime {
public:
    /// Unset (all fields 0).
    CDateTime() noexcept = default;
    /// Stores second * 1000 + millisecond in the 16-bit millisecond-of-minute field and the
    /// other fields cut to their widths, then checks them (code 49; the fields stay stored).
    CDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
    CDateTime(const CDateTime&) noexcept = default;
    /// Copies the fields; a set source is checked (code 49 after copying), an unset one leaves
    /// the target unset.
    CDateTime& operator=(const CDateTime& other);
    ~CDateTime() = default;

    /// Copies the fields as they are, without the check (what the record readers store).
    void AssignUnchecked(const CDateTime& other) noexcept;

    /// Throws CGvlSuppException code 49 when the value is not legal.
    void AssertLegal() const;
    /// True when the fields form a legal value.
    bool IsLegal() const noexcept;
    /// True when the year is not 0.
    bool IsValid() const noexcept { return m_year != 0; }

    /// The current UTC time to the millisecond.
    static CDateTime GetCurrentUTC();

    /// The stored fields formatted with a strftime pattern, followed by " UTC". Requires a year
    /// from 1970 and fields in range; otherwise throws std::invalid_argument.
    std::string FormatUTC(const std::string& pattern) const;

    int GetYear() const noexcept { return m_year; }
    int GetMonth() const noexcept { return m_month; }
    int GetDay() const noexcept { return m_day; }
    int GetHour() const noexcept { return m_hour; }
    int GetMinute() const noexcept { return m_minute; }
    /// Whole seconds: the millisecond of the minute / 1000.
    int GetSecond() const noexcept { return m_millisecondOfMinute / 1000; }
    /// Milliseconds within the second: the millisecond of the minute modulo 1000.
    int GetMillisecond() const noexcept { return m_millisecondOfMinute % 1000; }
    int GetMillisecondOfMinute() const noexcept { return m_millisecondOfMinute; }

    /// Field-by-field equality.
    bool operator==(const CDateTime& other) const noexcept;
    bool operator!=(const CDateTime& other) const noexcept { return !(*this == other); }

    /// The record's magic, built from the type name "CDateTime", and its version (1.0).
    static const CMagicNumber& Magic();
    static const CVersionNumber& Version();

    friend IBinaryBase& operator>>(IBinaryBase& in, CDateTime& value);
    friend OBinaryBase& operator<<(OBinaryBase& out, const CDateTime& value);

private:
    uint16_t m_millisecondOfMinute = 0;
    uint8_t m_minute = 0;
    uint8_t m_hour = 0;
    uint8_t m_day = 0;
    uint8_t m_month = 0;
    uint16_t m_year = 0;
};

/// Reads the "CDateTime" record: magic (code 25), version 1.0 (code 32), millisecond of the
/// minute (u16), minute, hour, day, month (u8 each), year (u16). The fields are stored as read,
/// unchecked; `value` changes only when the whole record was read.
IBinaryBase& operator>>(IBinaryBase& in, CDateTime& value);
/// Writes the "CDateTime" record.
OBinaryBase& operator<<(OBinaryBase& out, const CDateTime& value);

/// A UTC time stamp with the local offset (minutes to add to UTC for local time, east
/// positive) when it is known.
class CDateTimeTZI {
public:
    /// Kinds of the field constructor.
    enum Kind : int {
        kFieldsAreUtc = 1,    ///< the fields are UTC and are stored as they are
        kFieldsAreLocal = 2,  ///< the fields are local time at the offset and are turned into UTC
    };

    /// Unset, no offset.
    CDateTimeTZI() noexcept = default;
    /// The UTC value without offset information.
    explicit CDateTimeTZI(const CDateTime& utc) noexcept : m_dateTime(utc) {}
    /// The UTC value with a known offset.
    CDateTimeTZI(const CDateTime& utc, int16_t offset) noexcept
        : m_dateTime(utc), m_hasOffset(true), m_offset(offset) {}
    /// The offset is known in every case. kFieldsAreUtc: the fields go through the CDateTime
    /// constructor (code 49 when illegal). kFieldsAreLocal: the fields, minus the offset, are
    /// carried over into a UTC date as calendar arithmetic does (minute 75 is 1:15 of the next
    /// hour, 31 February is 2 or 3 March); std::runtime_error "Invalid date" when the result
    /// leaves the years 1 to 65535. Any other kind leaves the date unset.
    CDateTimeTZI(int year, int month, int day, int hour, int minute, int second, int millisecond,
                 int16_t offset, int kind);
    CDateTimeTZI(const CDateTimeTZI&) noexcept = default;
    /// Copies the date (as CDateTime assignment does), the offset flag and the offset; an
    /// unset source makes the target wholly unset.
    CDateTimeTZI& operator=(const CDateTimeTZI& other);
    ~CDateTimeTZI() = default;

    bool IsValid() const noexcept { return m_dateTime.IsValid(); }
    const CDateTime& GetDateTime() const noexcept { return m_dateTime; }
    bool HasOffset() const noexcept { return m_hasOffset; }
    int16_t GetOffset() const noexcept { return m_offset; }

    /// "YYYY-MM-DDThh:mm:ss" of the local time (the UTC fields shifted by the offset when it is
    /// known, else the UTC fields), then ".mmm" when asked, then "+hh:mm" or "-hh:mm" when the
    /// offset is known. An unset value gives "<illegal time>". Never throws.
    std::string ToISOString(bool withMilliseconds) const;

    /// Parses "YYYY-MM-DDThh:mm:ss[.fff][Z|+hh[:mm]|-hh[:mm]]" (a comma also serves as decimal
    /// mark). Without a zone mark the fields are UTC without offset information; "Z" is UTC
    /// with offset 0; an offset makes the fields local time at that offset. Anything that
    /// cannot be read gives an unset value; never throws.
    static CDateTimeTZI FromISOString(const std::string& text) noexcept;

    /// The host's local offset now, in minutes east of UTC. Code 50 when the host's time-zone
    /// rules cannot be applied.
    static int GetCurrentLocalOffset();
    /// The host's local offset that is valid at the instant `utc` (its daylight-saving state,
    /// not today's), in minutes east of UTC; for an unset value, the offset now. Code 50 when
    /// the host's time-zone rules cannot be applied.
    static int GetLocalOffsetAt(const CDateTime& utc);
    /// The current UTC time with the local offset valid now.
    static CDateTimeTZI GetCurrentLocalTime();

    bool operator==(const CDateTimeTZI& other) const noexcept {
        return m_dateTime == other.m_dateTime && m_hasOffset == other.m_hasOffset &&
               m_offset == other.m_offset;
    }
    bool operator!=(const CDateTimeTZI& other) const noexcept { return !(*this == other); }

    /// The record's magic, built from the type name "CDateTimeTZI", and its version (1.0).
    static const CMagicNumber& Magic();
    static const CVersionNumber& Version();

    friend IBinaryBase& operator>>(IBinaryBase& in, CDateTimeTZI& value);
    friend OBinaryBase& operator<<(OBinaryBase& out, const CDateTimeTZI& value);

private:
    CDateTime m_dateTime;
    bool m_hasOffset = false;
    int16_t m_offset = 0;
};

/// Reads the "CDateTimeTZI" record: magic (code 25), version 1.0 (code 32), a complete
/// "CDateTime" record, has-offset (one byte, nonzero true), offset (i16). Stored as read;
/// `value` changes only when the whole record was read.
IBinaryBase& operator>>(IBinaryBase& in, CDateTimeTZI& value);
/// Writes the "CDateTimeTZI" record.
OBinaryBase& operator<<(OBinaryBase& out, const CDateTimeTZI& value);

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
