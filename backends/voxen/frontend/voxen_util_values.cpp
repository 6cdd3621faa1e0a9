// CVoxenUtil: value texts of parameter files as ints, doubles, yes/no flags and lists.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "backends/voxen/frontend/voxen_text_cursor.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrahelper/text_helper.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

using qorv::sys::NumberTextOptions;

namespace {

constexpr std::size_t kListReserve = 32;

/// Reads the "(0..N)" header word of a list text; false when it is missing or holds no "..".
bool SkipListHeader(VoxenTextCursor& cursor) {
    return cursor.NextWord().find("..") != std::string_view::npos;
}

/// Whether `line` is a labelled line, "##", a label of printable characters and "=".
bool IsLabelLine(std::string_view line) {
    if (line.substr(0, 2) != "##") return false;
    const std::size_t equals = line.find('=', 2);
    if (equals == std::string_view::npos || equals == 2) return false;
    return std::all_of(line.begin() + 2, line.begin() + static_cast<std::ptrdiff_t>(equals),
                       [](char c) { return c > ' ' && c < 0x7f; });
}

const std::string_view* FindValue(const std::string& key, const VoxenParameterMap& map) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

}  // namespace

bool CVoxenUtil::ParseIntValue(int& out, std::string_view text) {
    const auto parsed = qorv::sys::parseInteger<std::int32_t>(text, NumberTextOptions::StreamExtraction());
    if (parsed.ok()) {
        out = parsed.value;
        return true;
    }
    bool flag = false;
    if (!ParseBoolValue(flag, text)) return false;
    out = flag ? 1 : 0;
    return true;
}

bool CVoxenUtil::ParseDoubleValue(double& out, std::string_view text) {
    const auto parsed = qorv::sys::parseReal(text, NumberTextOptions::StreamExtraction());
    if (!parsed.ok()) return false;
    out = parsed.value;
    return true;
}

std::optional<CVoxenUtil::NumberWithStrayText> CVoxenUtil::FindStrayTextAfterNumber(std::string_view text,
                                                                                    bool integer) {
    const NumberTextOptions options = NumberTextOptions::StreamExtraction();
    std::size_t used = 0;
    if (integer) {
        const auto parsed = qorv::sys::parseInteger<std::int32_t>(text, options);
        if (!parsed.ok()) return std::nullopt;
        used = parsed.used;
    } else {
        const auto parsed = qorv::sys::parseReal(text, options);
        if (!parsed.ok()) return std::nullopt;
        used = parsed.used;
    }
    constexpr std::string_view kBlanks = " \t\r\v\f";
    const auto trimmed = [&](std::string_view line) {
        const std::size_t first = line.find_first_not_of(kBlanks);
        if (first == std::string_view::npos) return std::string_view();
        return line.substr(first, line.find_last_not_of(kBlanks) + 1 - first);
    };
    const std::size_t start = text.find_first_not_of(" \t\n\r\v\f");
    const std::string_view number = text.substr(start, used - start);
    // The rest of the number's line up to a comment ("$$ points" may follow the value on its
    // line), then each later line: a comment or label ("##") line may follow a value, anything
    // else is no part of it.
    std::string_view rest = text.substr(used);
    for (bool first = true; !rest.empty(); first = false) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (first) line = line.substr(0, line.find("$$"));
        line = trimmed(line);
        const bool stray = !line.empty() && (first || (line.substr(0, 2) != "$$" && !IsLabelLine(line)));
        if (stray) return NumberWithStrayText{number, line};
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

namespace {

/// Whether nothing but blanks follows the `used` characters of `text`: the usual value, settled
/// without the closer look at comments and later lines.
bool EndsAfter(std::string_view text, std::size_t used) {
    for (std::size_t at = used; at < text.size(); ++at) {
        const char c = text[at];
        if (c != ' ' && c != '\t' && c != '\r') return false;
    }
    return true;
}

}  // namespace

bool CVoxenUtil::ParseWholeDoubleValue(double& out, std::string_view text) {
    const auto parsed = qorv::sys::parseReal(text, NumberTextOptions::StreamExtraction());
    if (!parsed.ok()) return false;
    if (!EndsAfter(text, parsed.used) && FindStrayTextAfterNumber(text, false)) return false;
    out = parsed.value;
    return true;
}

bool CVoxenUtil::ParseWholeIntValue(int& out, std::string_view text) {
    const NumberTextOptions options = NumberTextOptions::StreamExtraction();
    const auto parsed = qorv::sys::parseInteger<std::int32_t>(text, options);
    if (!parsed.ok()) return false;
    if (!EndsAfter(text, parsed.used) && FindStrayTextAfterNumber(text, true)) {
        // "16.0" is the count 16 written as a double; "16.5" and "1e3" are not 16 and 1.
        const auto real = qorv::sys::parseReal(text, options);
        if (!real.ok() || real.value != static_cast<double>(parsed.value) ||
            FindStrayTextAfterNumber(text, false))
            return false;
    }
    out = parsed.value;
    return true;
}

bool CVoxenUtil::ParseCodeValue(int& out, std::string_view text, bool* real) {
    if (real != nullptr) *real = false;
    const NumberTextOptions options = NumberTextOptions::StreamExtraction();
    const auto parsed = qorv::sys::parseInteger<std::int32_t>(text, options);
    if (!parsed.ok()) return ParseIntValue(out, text);
    if (!EndsAfter(text, parsed.used)) {
        // Digits that a real reads on from ("1.5", "1e0") are no code's.
        const auto number = qorv::sys::parseReal(text, options);
        if (number.ok() && number.used > parsed.used) {
            if (real != nullptr) *real = true;
            return false;
        }
        // Nor is the first of two numbers on one line ("1 1", "0 -1"): the blanks after it on its
        // line lead to no number. A line end or a comment ends the look: what follows belongs to
        // no number of this line.
        const std::string_view line = text.substr(parsed.used);
        const std::size_t start = line.find_first_not_of(" \t\r\v\f");
        if (start != std::string_view::npos) {
            std::size_t digit = start;
            if (line[digit] == '+' || line[digit] == '-') ++digit;
            if (digit < line.size() && line[digit] == '.') ++digit;
            if (digit < line.size() && line[digit] >= '0' && line[digit] <= '9') return false;
        }
    }
    out = parsed.value;
    return true;
}

bool CVoxenUtil::GetWholeDoubleParameter(double& out, const std::string& key, const VoxenParameterMap& map) {
    const std::string_view* value = FindValue(key, map);
    return value != nullptr && ParseWholeDoubleValue(out, *value);
}

bool CVoxenUtil::GetWholeIntParameter(int& out, const std::string& key, const VoxenParameterMap& map) {
    const std::string_view* value = FindValue(key, map);
    return value != nullptr && ParseWholeIntValue(out, *value);
}

bool CVoxenUtil::ParseBoolValue(bool& out, std::string_view text) {
    // A comment ends the value, as it ends a number ("no $$ off").
    std::string word(text.substr(0, text.find("$$")));
    TrimWhitespace(word);
    ToUpper(word);
    if (word == kWordYes) {
        out = true;
        return true;
    }
    if (word == kWordNo || word == kWordXsFalse) {
        out = false;
        return true;
    }
    return false;
}

bool CVoxenUtil::ParseDoubleList(std::vector<double>& out, std::string_view text) {
    out.clear();
    out.reserve(kListReserve);
    VoxenTextCursor cursor(text);
    if (!SkipListHeader(cursor)) return false;
    double value = 0.0;
    while (cursor.ReadReal(value)) out.push_back(value);
    return !out.empty();
}

bool CVoxenUtil::ParseStringList(std::vector<std::string>& out, std::string_view text) {
    out.clear();
    out.reserve(kListReserve);
    VoxenTextCursor cursor(text);
    if (!SkipListHeader(cursor)) return false;
    for (std::string_view word = cursor.NextWord(); !word.empty(); word = cursor.NextWord()) {
        out.emplace_back(word);
    }
    return !out.empty();
}

bool CVoxenUtil::GetIntParameter(int& out, const std::string& key, const VoxenParameterMap& map) {
    const std::string_view* value = FindValue(key, map);
    return value != nullptr && ParseIntValue(out, *value);
}

bool CVoxenUtil::GetDoubleParameter(double& out, const std::string& key, const VoxenParameterMap& map) {
    const std::string_view* value = FindValue(key, map);
    return value != nullptr && ParseDoubleValue(out, *value);
}

bool CVoxenUtil::GetBoolParameter(bool& out, const std::string& key, const VoxenParameterMap& map) {
    const std::string_view* value = FindValue(key, map);
    return value != nullptr && ParseBoolValue(out, *value);
}

bool CVoxenUtil::ReadIntParameterFromFile(int& out, const std::string& key, const std::string& path) {
    return ParseIntValue(out, ReadSingleParameter(key, path));
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
