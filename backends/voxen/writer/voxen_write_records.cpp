/*
 * Holds the state of one spectrum for the flush device and answers typed lookups over it. Numbers
 * and texts stored by type win over raw parameter-file text, which is parsed at lookup time and
 * not stored back. The lookups build on each other: the spectrum-type code reads integers, and
 * integers read numbers. An output argument is written only on success, so callers can preset a
 * default.
 */
#include "backends/voxen/writer/voxen_write_records.h"

#include <cmath>
#include <limits>
#include <utility>

#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/calibration_strategy.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

// ---- CVoxenWriteSpectrumParameter -------------------------------------------------------------

CVoxenWriteSpectrumParameter::CVoxenWriteSpectrumParameter(std::string analysisFolder, int kind,
                                                           DefinitionsPtr definitions)
    : m_analysisFolder(std::move(analysisFolder)), m_kind(kind), m_definitions(std::move(definitions)) {}

CVoxenWriteSpectrumParameter::~CVoxenWriteSpectrumParameter() = default;

bool CVoxenWriteSpectrumParameter::FindNumber(const std::string& key, double& value) const {
    if (const auto found = m_numbers.find(key); found != m_numbers.end()) {
        value = found->second;
        return true;
    }
    const auto raw = m_rawTexts.find(key);
    if (raw == m_rawTexts.end()) return false;
    double parsed = 0.0;
    // Parsing goes into a local, so a failed conversion cannot disturb the caller's value.
    if (!CVoxenUtil::ParseDoubleValue(parsed, raw->second)) return false;
    value = parsed;
    return true;
}

bool CVoxenWriteSpectrumParameter::FindInteger(const std::string& key, int& value) const {
    double number = 0.0;
    // NaN must be stopped here: both range comparisons below are false for it, and converting it
    // to int is undefined.
    if (!FindNumber(key, number) || !std::isfinite(number)) return false;
    const double truncated = std::trunc(number);
    // The truncated number is compared, so 2147483647.9 is accepted as 2147483647 while
    // 2147483648.0 is refused.
    if (truncated < static_cast<double>(std::numeric_limits<int>::min()) ||
        truncated > static_cast<double>(std::numeric_limits<int>::max())) {
        return false;
    }
    value = static_cast<int>(truncated);
    return true;
}

bool CVoxenWriteSpectrumParameter::FindText(const std::string& key, std::string& text) const {
    if (const auto found = m_texts.find(key); found != m_texts.end()) {
        text = found->second;
        return true;
    }
    const auto raw = m_rawTexts.find(key);
    if (raw == m_rawTexts.end()) return false;
    // A raw entry counts as found whatever the parser returns; the caller then gets what this
    // local holds.
    std::string normalised;
    (void)CVoxenUtil::ParseStringValue(normalised, raw->second);
    text = std::move(normalised);
    return true;
}

bool CVoxenWriteSpectrumParameter::FindSpectrumTypeCode(int& code) const {
    int subKind = 1;
    if (m_calibrationStrategy == qorv::calibration::Strategy::Linear) {
        // The 0 survives when "DataTyp" is missing, unparsable or outside the int range, because
        // FindInteger leaves its output alone on failure.
        subKind = 0;
        (void)FindInteger(kKeyDataTyp, subKind);
    }
    const VoxenAnalysisType analysisType = CVoxenUtil::GetAnalysisType(m_calibrationStrategy, subKind);
    int mode = 0;
    if (!FindInteger(kKeyAqopM, mode)) return false;
    code = CVoxenUtil::GetCompatibilitySpectrumType(analysisType, mode);
    return true;
}

// ---- CVoxenWriteSpectrumData ------------------------------------------------------------------

CVoxenWriteSpectrumData::CVoxenWriteSpectrumData(int storageType, std::string path)
    : m_path(std::move(path)), m_storageType(storageType) {}

CVoxenWriteSpectrumData::~CVoxenWriteSpectrumData() = default;

bool CVoxenWriteSpectrumData::GetRange(std::int32_t& minimum, std::int32_t& maximum) const {
    // The flag is needed because 0 to 0 is also a valid range and could not serve as a "not set"
    // mark.
    if (!m_rangeSet) return false;
    minimum = m_rangeMinimum;
    maximum = m_rangeMaximum;
    return true;
}

void CVoxenWriteSpectrumData::SetRange(std::int32_t minimum, std::int32_t maximum) {
    m_rangeSet = true;
    m_rangeMinimum = minimum;
    m_rangeMaximum = maximum;
}

// ---- CVoxenWritePeakList ----------------------------------------------------------------------

CVoxenWritePeakList::CVoxenWritePeakList()
    : m_peakList(std::make_shared<CXMLPeakList>(CXMLPeakList::kNewDocument)) {}

// Copies of this object share one document through the shared pointer, so it lives until the last
// owner is gone.
CVoxenWritePeakList::~CVoxenWritePeakList() = default;

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
