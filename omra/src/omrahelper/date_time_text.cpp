#include "omra/src/omrahelper/date_time_text.h"

#include <cstdint>
#include <map>
#include <string_view>

#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrahelper/text_helper.h"

namespace QORV {
namespace OMRA {

namespace {

using QORV::GVL::GENERIC::CDateTime;

const std::map<std::string, uint32_t>& MonthTable() {
    static const std::map<std::string, uint32_t> table = {
        {"JAN", 1}, {"FEB", 2}, {"MAR", 3}, {"APR", 4},  {"MAY", 5},  {"JUN", 6},
        {"JUL", 7}, {"AUG", 8}, {"SEP", 9}, {"OCT", 10}, {"NOV", 11}, {"DEC", 12},
    };
    return table;
}

constexpr const char* kUtcMarkers[] = {"Z", "UTC"};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

/// Reads words and numbers from the front of a text the way formatted stream extraction does:
/// white space skipped before each, a number with an optional '+' or '-' that ends at the first
/// character that cannot continue it. A failed read leaves the position where it was.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : m_text(text) {}

    /// A year: a number that fits 16 signed bits.
    bool Read(int16_t& value) { return ReadNumber(value); }

    /// Any other field: a number of at most 32 bits' magnitude, either sign. A negative field is
    /// read (and then refused by the range checks) rather than wrapped round the unsigned range
    /// as extraction into an unsigned type does, which makes "-4294967292" a 4.
    bool Read(int64_t& value) {
        constexpr int64_t kLimit = UINT32_MAX;
        int64_t read = 0;
        const std::size_t start = m_position;
        if (!ReadNumber(read)) return false;
        if (read < -kLimit || read > kLimit) {
            m_position = start;
            return false;
        }
        value = read;
        return true;
    }

    bool Read(std::string& word) {
        std::size_t first = m_position;
        while (first < m_text.size() && IsSpace(m_text[first])) ++first;
        std::size_t last = first;
        while (last < m_text.size() && !IsSpace(m_text[last])) ++last;
        if (first == last) return false;
        word.assign(m_text.substr(first, last - first));
        m_position = last;
        return true;
    }

private:
    template <class Integer>
    bool ReadNumber(Integer& value) {
        const qorv::sys::ParsedNumber<Integer> parsed = qorv::sys::parseInteger<Integer>(
            m_text.substr(m_position), qorv::sys::NumberTextOptions::StreamExtraction());
        if (!parsed.ok()) return false;
        value = parsed.value;
        m_position += parsed.used;
        return true;
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

/// Assigns the date-time when every field lies in its range; fields outside it (a thirteenth
/// month, a 25th hour, a year 0, a negative field) leave the value untouched instead of raising.
void AssignWhenLegal(CDateTime& value, int16_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                     int64_t second) {
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59) {
        return;
    }
    value = CDateTime(year, static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour),
                      static_cast<int>(minute), static_cast<int>(second), 0);
}

}  // namespace

void ParseDateTimeText(CDateTime& value, const std::string& text, char separator1, char separator2,
                       char separator3) {
    std::string work = text;
    for (const char* marker : kUtcMarkers) {
        if (work.find(marker) != std::string::npos) return;
    }
    TrimWhitespace(work);
    StripEnclosing(work, '<', '>');
    for (char& c : work) {
        if (c == separator1 || c == separator2 || c == separator3) c = ' ';
    }

    int16_t year = -1;
    int64_t month = -1;
    int64_t day = -1;
    int64_t hour = -1;
    int64_t minute = -1;
    int64_t second = -1;
    FieldReader numeric(work);
    if (numeric.Read(year) && numeric.Read(month) && numeric.Read(day) && numeric.Read(hour) &&
        numeric.Read(minute) && numeric.Read(second)) {
        AssignWhenLegal(value, year, month, day, hour, minute, second);
        return;
    }

    FieldReader named(work);
    std::string weekday;
    std::string monthName;
    if (!(named.Read(weekday) && named.Read(monthName) && named.Read(day) && named.Read(hour) &&
          named.Read(minute) && named.Read(second) && named.Read(year))) {
        return;
    }
    ToUpper(monthName);
    const auto found = MonthTable().find(monthName);
    if (found == MonthTable().end()) return;
    AssignWhenLegal(value, year, static_cast<int64_t>(found->second), day, hour, minute, second);
}

}  // namespace OMRA
}  // namespace QORV
