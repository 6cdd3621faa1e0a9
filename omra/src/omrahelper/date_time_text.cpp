#include "omra/src/omrahelper/date_time_text.h"

#include <cstdint>
#include <locale>
#include <map>
#include <sstream>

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

/// Assigns the date-time when every field lies in its range; fields outside it (a thirteenth
/// month, a 25th hour, a year 0) leave the value untouched instead of raising.
void AssignWhenLegal(CDateTime& value, int16_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                     uint32_t second) {
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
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

    std::istringstream in(work);
    in.imbue(std::locale::classic());
    int16_t year = -1;
    uint32_t month = static_cast<uint32_t>(-1);
    uint32_t day = static_cast<uint32_t>(-1);
    uint32_t hour = static_cast<uint32_t>(-1);
    uint32_t minute = static_cast<uint32_t>(-1);
    uint32_t second = static_cast<uint32_t>(-1);
    if (in >> year >> month >> day >> hour >> minute >> second) {
        AssignWhenLegal(value, year, month, day, hour, minute, second);
        return;
    }

    in.clear();
    in.seekg(0);
    std::string weekday;
    std::string monthName;
    if (!(in >> weekday >> monthName >> day >> hour >> minute >> second >> year)) return;
    ToUpper(monthName);
    const auto found = MonthTable().find(monthName);
    if (found == MonthTable().end()) return;
    AssignWhenLegal(value, year, found->second, day, hour, minute, second);
}

}  // namespace OMRA
}  // namespace QORV
