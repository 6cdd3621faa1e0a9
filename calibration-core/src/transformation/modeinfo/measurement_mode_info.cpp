/*
 * Holds four one-byte codes that describe a measurement mode, tests them for the unknown marker
 * and renders them as a line of text. The validity test and the text share that marker, but the
 * text tables play no part in validity.
 */
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"

#include <cstddef>
#include <memory>
#include <ostream>
#include <sstream>

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

constexpr std::uint8_t kUnknown = 255;

// "?" for unknown, the table's text for a known code, "? (code)" for any other code.
template <std::size_t N>
std::string CodeText(std::uint8_t code, const char* const (&texts)[N]) {
    if (code == kUnknown) return "?";
    // The bound is tested before the table is read. A null entry marks a code without a name, so
    // acquisition mode 0 gives "? (0)", as does any code past the end with its own number.
    if (code < N && texts[code] != nullptr) return texts[code];
    return "? (" + std::to_string(static_cast<unsigned>(code)) + ")";
}

constexpr const char* kPolarityTexts[] = {"+", "-"};
constexpr const char* kAcquisitionModeTexts[] = {nullptr, "TOF linear", "TOF reflector"};
constexpr const char* kScanModeTexts[] = {"MS", "MS-HiRes", "MSMS", "MSMS-HiRes"};

}  // namespace

MeasurementModeInfo::MeasurementModeInfo(std::uint8_t acquisitionMode, std::uint8_t polarity,
                                         std::uint8_t scanMode, std::uint8_t msmsLevel)
    : m_polarity(polarity),
      m_acquisitionMode(acquisitionMode),
      m_scanMode(scanMode),
      m_msmsLevel(msmsLevel) {}

ICloneablePtr MeasurementModeInfo::Clone() const { return std::make_shared<MeasurementModeInfo>(*this); }

// Only 255 makes a field invalid: scan mode 9 passes here although its text is "? (9)".
bool MeasurementModeInfo::IsValid() const {
    return m_polarity != kUnknown && m_acquisitionMode != kUnknown && m_scanMode != kUnknown &&
           m_msmsLevel != kUnknown;
}

std::string MeasurementModeInfo::ToString() const {
    std::ostringstream text;
    // The level has no table and is printed as a plain number, so 255 appears as "255", not "?".
    text << "\tMeasurementModeInfo[ Polarity = " << CodeText(m_polarity, kPolarityTexts)
         << ", AcquisitionMode = " << CodeText(m_acquisitionMode, kAcquisitionModeTexts)
         << ", ScanMode = " << CodeText(m_scanMode, kScanModeTexts)
         << ", MSMSLevel = " << std::to_string(static_cast<unsigned>(m_msmsLevel)) << "] " << std::endl;
    return text.str();
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
