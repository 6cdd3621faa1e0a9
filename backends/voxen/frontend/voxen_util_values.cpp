// CVoxenUtil: value texts of parameter files as ints, doubles, yes/no flags and lists.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrahelper/text_helper.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

using qorv::sys::NumberTextOptions;

namespace {

/// White space of the C locale, which separates the words of a list.
constexpr char kSpace[] = " \t\n\v\f\r";

constexpr std::size_t kListReserve = 32;

/// The words of a list text after its "(0..N)" header, one at a time, as a stream reads them.
class ListCursor {
public:
    explicit ListCursor(std::string_view text) : m_text(text) {}

    /// The next blank-delimited word; empty at the end of the text.
    std::string_view NextWord() {
        SkipSpace();
        const std::size_t end = std::min(m_text.find_first_of(kSpace, m_position), m_text.size());
        const std::string_view word = m_text.substr(m_position, end - m_position);
        m_position = end;
        return word;
    }

    /// The next number from the front of the rest: false when none converts there.
    bool NextReal(double& value) {
        const auto parsed =
            qorv::sys::parseReal(m_text.substr(m_position), NumberTextOptions::StreamExtraction());
        if (!parsed.ok()) return false;
        value = parsed.value;
        m_position += parsed.used;
        return true;
    }

    /// Reads the header word; false when it is missing or holds no "..".
    bool SkipHeader() { return NextWord().find("..") != std::string_view::npos; }

private:
    void SkipSpace() { m_position = std::min(m_text.find_first_not_of(kSpace, m_position), m_text.size()); }

    std::string_view m_text;
    std::size_t m_position = 0;
};

const std::string* FindValue(const std::string& key, const VoxenParameterMap& map) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

}  // namespace

bool CVoxenUtil::ParseIntValue(int& out, const std::string& text) {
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

bool CVoxenUtil::ParseDoubleValue(double& out, const std::string& text) {
    const auto parsed = qorv::sys::parseReal(text, NumberTextOptions::StreamExtraction());
    if (!parsed.ok()) return false;
    out = parsed.value;
    return true;
}

bool CVoxenUtil::ParseBoolValue(bool& out, const std::string& text) {
    std::string word = text;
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

bool CVoxenUtil::ParseDoubleList(std::vector<double>& out, const std::string& text) {
    out.clear();
    out.reserve(kListReserve);
    ListCursor cursor(text);
    if (!cursor.SkipHeader()) return false;
    double value = 0.0;
    while (cursor.NextReal(value)) out.push_back(value);
    return !out.empty();
}

bool CVoxenUtil::ParseStringList(std::vector<std::string>& out, const std::string& text) {
    out.clear();
    out.reserve(kListReserve);
    ListCursor cursor(text);
    if (!cursor.SkipHeader()) return false;
    for (std::string_view word = cursor.NextWord(); !word.empty(); word = cursor.NextWord()) {
        out.emplace_back(word);
    }
    return !out.empty();
}

bool CVoxenUtil::GetIntParameter(int& out, const std::string& key, const VoxenParameterMap& map) {
    const std::string* value = FindValue(key, map);
    return value != nullptr && ParseIntValue(out, *value);
}

bool CVoxenUtil::GetDoubleParameter(double& out, const std::string& key, const VoxenParameterMap& map) {
    const std::string* value = FindValue(key, map);
    return value != nullptr && ParseDoubleValue(out, *value);
}

bool CVoxenUtil::GetBoolParameter(bool& out, const std::string& key, const VoxenParameterMap& map) {
    const std::string* value = FindValue(key, map);
    return value != nullptr && ParseBoolValue(out, *value);
}

bool CVoxenUtil::ReadIntParameterFromFile(int& out, const std::string& key, const std::string& path) {
    return ParseIntValue(out, ReadSingleParameter(key, path));
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
