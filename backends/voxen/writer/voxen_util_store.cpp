// CVoxenUtil: typed parameter maps and calibration constants stored into the parameter set of a
// spectrum being written.
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "backends/voxen/writer/keltra_io_tof.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/files/text_mode.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

constexpr int kDomain = 1;
/// Two of these start an entry ("##$KEY=") or a label ("##END=") of a parameter file.
constexpr std::string_view kLabelStart = "##";
/// Readers open parameter files in text mode, where a Ctrl-Z ends the content: every entry
/// after it would be lost.
constexpr char kContentEnd = lumivane::platform::kTextEndMarker;
/// What the readers strip from both ends of a value text (a line feed, blanks and tabs).
constexpr std::string_view kStrippedAtEnds = " \t\n";

/// True when `text` begins or ends with a character the readers strip there.
bool HasStrippedEnd(const std::string& text) {
    return !text.empty() && (kStrippedAtEnds.find(text.front()) != std::string_view::npos ||
                             kStrippedAtEnds.find(text.back()) != std::string_view::npos);
}

/// How a text stored whole into a text parameter must come back.
enum class TextEnds {
    /// As given: a text the readers would read back without its ends is refused.
    Exact,
    /// Trimmed ends are fine (texts that are normalised, or read normalised, anyway).
    Trimmed,
};
constexpr char kCalibrationTextMessage[] = "Cannot store calibration constants as string in acqu, acqus file";
constexpr char kPointsUndefinedMessage[] = " number of data points not defined";

/// Stores `text` as element `index` of `key`. A text parameter keeps the text only when it would
/// read back as it is: it fits its area whole, its area then holds no "##" and no Ctrl-Z, and a
/// whole text (index 0) stored with TextEnds::Exact has no blank, tab or line feed at its ends;
/// otherwise the area is left as it was and the answer is false. Other parameters convert the
/// text to their type.
bool StoreText(CKeltraIoTOF& writer, const std::string& key, int index, const std::string& text,
               TextEnds ends) {
    if (text.find('\0') != std::string::npos) return false;
    const CKeltraParDef def = writer.Parameters().GetParDef(key.c_str());
    if (!def || def.Type() != KeltraValueType::Character || !def.IsArray()) {
        return writer.setParameter(kDomain, index, key.c_str(), text.c_str()) == 0;
    }
    const std::size_t size = static_cast<std::size_t>(def.Size());
    // The area keeps a closing NUL: a longer text would be cut.
    if (index == 0 && text.size() >= size) return false;
    if (index == 0 && ends == TextEnds::Exact && HasStrippedEnd(text)) return false;
    char* area = reinterpret_cast<char*>(def.Value());
    const std::vector<char> before(area, area + size);
    if (writer.setParameter(kDomain, index, key.c_str(), text.c_str()) != 0) return false;
    const std::string_view stored(area, strnlen(area, size));
    if (stored.find(kLabelStart) != std::string_view::npos ||
        stored.find(kContentEnd) != std::string_view::npos) {
        std::memcpy(area, before.data(), size);
        return false;
    }
    return true;
}

bool StoreNumber(CKeltraIoTOF& writer, const char* key, int index, double value) {
    return writer.setParameter(kDomain, index, key, value) == 0;
}

/// The words of `text`, separated by blanks, tabs and line breaks.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t\r\n\v\f", at);
        if (at == std::string::npos) break;
        std::size_t end = text.find_first_of(" \t\r\n\v\f", at);
        if (end == std::string::npos) end = text.size();
        words.emplace_back(text, at, end - at);
        at = end;
    }
    return words;
}

/// A value text as a single value: trimmed, one trailing ">" and one leading "<" removed,
/// trimmed again.
std::string NormalisedValue(const std::string& text) {
    std::string value = text;
    TrimWhitespace(value);
    if (!value.empty() && value.back() == '>') value.pop_back();
    if (!value.empty() && value.front() == '<') value.erase(0, 1);
    TrimWhitespace(value);
    return value;
}

bool AllFinite(const double* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

}  // namespace

void CVoxenUtil::StoreRawParameters(CKeltraIoTOF& writer, const std::map<std::string, std::string>& values) {
    for (const auto& [key, text] : values) {
        const std::vector<std::string> words = Words(text);
        if (!words.empty() && words.front().find("..") != std::string::npos) {
            for (std::size_t i = 1; i < words.size(); ++i) {
                if (!StoreText(writer, key, static_cast<int>(i - 1), words[i], TextEnds::Trimmed)) break;
            }
        } else {
            // Keys the table does not know come from other instruments' files: skipped.
            (void)StoreText(writer, key, 0, NormalisedValue(text), TextEnds::Trimmed);
        }
    }
}

void CVoxenUtil::StoreStringParameters(CKeltraIoTOF& writer,
                                       const std::map<std::string, std::string>& values) {
    for (const auto& [key, text] : values) {
        // The spectrum's own folder is kept by the caller; no parameter file has room for it.
        if (!StoreText(writer, key, 0, text, TextEnds::Exact) && key != kKeyCurrSpecFile)
            ThrowParameterNotSavedText(key, text);
    }
}

void CVoxenUtil::StoreDoubleParameters(CKeltraIoTOF& writer, const std::map<std::string, double>& values) {
    for (const auto& [key, value] : values) {
        if (!StoreNumber(writer, key.c_str(), 0, value)) ThrowParameterNotSaved(key, value);
    }
}

void CVoxenUtil::StoreDoubleArrayParameters(CKeltraIoTOF& writer,
                                            const std::map<std::string, std::vector<double>>& values) {
    for (const auto& [key, list] : values) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!StoreNumber(writer, key.c_str(), static_cast<int>(i), list[i])) {
                ThrowParameterNotSaved(key, list[i]);
            }
        }
    }
}

void CVoxenUtil::StoreStringArrayParameters(CKeltraIoTOF& writer,
                                            const std::map<std::string, std::vector<std::string>>& values) {
    for (const auto& [key, list] : values) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!StoreText(writer, key, static_cast<int>(i), list[i], TextEnds::Exact))
                ThrowParameterNotSavedText(key, list[i]);
        }
    }
}

void CVoxenUtil::SetCalibrationString(CKeltraIoTOF& writer, const std::string& text) {
    // A cut calibration text could not be read back: refused instead. The blanks it ends in are
    // stripped by the readers, which read it without them.
    if (!StoreText(writer, kKeyNrxCal, 0, text, TextEnds::Trimmed)) {
        throw COMRACalibrationException(OmraError::VoxenCalibrationTextNotStored, __FILE__, __LINE__,
                                        kCalibrationTextMessage, kWriterCalibrationType);
    }
}

bool CVoxenUtil::SetTofCalib(CKeltraIoTOF& writer, const std::array<double, 5>& constants, bool noRaw) {
    if (!AllFinite(constants.data(), constants.size())) return false;
    bool stored = StoreNumber(writer, kKeyDelay, 0, constants[0]);
    stored = StoreNumber(writer, kKeyDw, 0, constants[1]) && stored;
    stored = StoreNumber(writer, kKeyMl2, 0, constants[2]) && stored;
    stored = StoreNumber(writer, kKeyMl1, 0, constants[3]) && stored;
    stored = StoreNumber(writer, kKeyMl3, 0, constants[4]) && stored;
    if (!noRaw) {
        stored = StoreNumber(writer, kKeyMl2Raw, 0, constants[2]) && stored;
        stored = StoreNumber(writer, kKeyMl1Raw, 0, constants[3]) && stored;
        stored = StoreNumber(writer, kKeyMl3Raw, 0, constants[4]) && stored;
    }
    return stored;
}

bool CVoxenUtil::SetLinearCalib(CKeltraIoTOF& writer, const std::array<double, 2>& constants, int pointCount,
                                bool noRaw) {
    if (pointCount == -1) {
        LogException(COMRAContentException(OmraError::VoxenDataPointsUndefined, __FILE__, __LINE__,
                                           kPointsUndefinedMessage),
                     kLogWarning);
        return false;
    }
    if (pointCount < 1) return false;
    const double first = constants[0];
    const double last = constants[0] + static_cast<double>(pointCount - 1) * constants[1];
    if (!std::isfinite(first) || !std::isfinite(last)) return false;
    bool stored = StoreNumber(writer, kKeyMl1, 0, first);
    stored = StoreNumber(writer, kKeyMl2, 0, last) && stored;
    if (!noRaw) {
        stored = StoreNumber(writer, kKeyMl1Raw, 0, first) && stored;
        stored = StoreNumber(writer, kKeyMl2Raw, 0, last) && stored;
    }
    return stored;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
