#pragma once
// A read position in a value text of a parameter or calibration file, read word by word and
// number by number the way a C++ stream reads them: a number ends at the first character that
// cannot continue it, and words are separated by the white space of the C locale.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// White space of the C locale, which separates the words of a value text.
inline constexpr char kVoxenSpace[] = " \t\n\v\f\r";

class VoxenTextCursor {
public:
    explicit VoxenTextCursor(std::string_view text) : m_text(text) {}

    std::string_view Text() const noexcept { return m_text; }
    std::size_t Position() const noexcept { return m_position; }

    void SkipSpace() {
        m_position = std::min(m_text.find_first_not_of(kVoxenSpace, m_position), m_text.size());
    }

    /// The next blank-delimited word; empty at the end of the text.
    std::string_view NextWord() {
        SkipSpace();
        const std::size_t end = std::min(m_text.find_first_of(kVoxenSpace, m_position), m_text.size());
        const std::string_view word = m_text.substr(m_position, end - m_position);
        m_position = end;
        return word;
    }

    /// The number at the read position; false, and nothing consumed, when none converts there.
    bool ReadReal(double& value) {
        const auto parsed =
            qorv::sys::parseReal(m_text.substr(m_position), qorv::sys::NumberTextOptions::StreamExtraction());
        if (!parsed.ok()) return false;
        value = parsed.value;
        m_position += parsed.used;
        return true;
    }

    /// As ReadReal, for a 32-bit int.
    bool ReadInt(int& value) {
        const auto parsed = qorv::sys::parseInteger<std::int32_t>(
            m_text.substr(m_position), qorv::sys::NumberTextOptions::StreamExtraction());
        if (!parsed.ok()) return false;
        value = parsed.value;
        m_position += parsed.used;
        return true;
    }

    /// Nothing but white space left.
    bool AtEnd() {
        SkipSpace();
        return m_position == m_text.size();
    }

private:
    std::string_view m_text;
    std::size_t m_position = 0;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
