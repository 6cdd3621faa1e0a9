// CVoxenUtil: the constants of each calibration family, from a spectrum's parameter map, a
// classic calibration file or a FAST calibration XML text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "backends/voxen/frontend/voxen_text_cursor.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrageneric/xml_fast_calib.h"
#include "omra/src/omrahelper/path_helper.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/files/text_mode.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

/// The extension of a classic calibration file, compared upper-cased.
constexpr char kClassicCalibrationExtension[] = "PSD";

/// The point count under `countKey`; a count that is missing or no int is a content error,
/// since no calibration can be placed on the points without it.
int RequireCount(const VoxenParameterMap& map, const std::string& countKey, const char* operation) {
    int count = 0;
    if (!CVoxenUtil::GetWholeIntParameter(count, countKey, map)) {
        throw COMRAContentException(
            OmraError::VoxenParameterUnreadable, __FILE__, __LINE__,
            std::string(operation) + ": point count " + countKey + " missing or not a number");
    }
    return count;
}

/// The list under `key`; false when it is absent or holds no value.
bool GetDoubleList(std::vector<double>& values, const char* key, const VoxenParameterMap& map) {
    const auto found = map.find(key);
    return found != map.end() && CVoxenUtil::ParseDoubleList(values, found->second);
}

/// An order a coefficient list can be sized from: 1 to the largest order. A damaged file could
/// name any number.
bool IsCoefficientOrder(int order) { return order > 0 && order <= CVoxenUtil::kMaxCalibrationOrder; }

/// The three masses under `keys` into `values`, stopping at the first that fails.
bool GetTriple(double* const values[3], const char* const keys[3], const VoxenParameterMap& map) {
    for (int i = 0; i < 3; ++i) {
        if (!CVoxenUtil::GetWholeDoubleParameter(*values[i], keys[i], map)) return false;
    }
    return true;
}

bool WithinTolerance(double a, double b) { return std::fabs(a - b) < CVoxenUtil::kVoltageTolerance; }

/// The tokens of a classic calibration text, read one value at a time as a stream reads them
/// (a number ends at the first character that cannot continue it), with the count of the
/// blank-delimited values still ahead, so that a count read from the file can be checked.
class ClassicCalibrationCursor {
public:
    explicit ClassicCalibrationCursor(std::string_view text) : m_cursor(text) {
        for (std::size_t at = text.find_first_not_of(kVoxenSpace); at != std::string_view::npos;
             at = text.find_first_not_of(kVoxenSpace, text.find_first_of(kVoxenSpace, at))) {
            m_valueStarts.push_back(at);
        }
    }

    bool SkipWord() { return !m_cursor.NextWord().empty(); }

    bool ReadReal(double& value) {
        m_cursor.SkipSpace();
        return m_cursor.ReadReal(value);
    }

    bool ReadInt(int& value) {
        m_cursor.SkipSpace();
        return m_cursor.ReadInt(value);
    }

    /// Nothing but white space left.
    bool AtEnd() { return m_cursor.AtEnd(); }

    /// The blank-delimited values that start at or after the read position.
    std::size_t ValuesLeft() const {
        return static_cast<std::size_t>(
            std::distance(std::lower_bound(m_valueStarts.begin(), m_valueStarts.end(), m_cursor.Position()),
                          m_valueStarts.end()));
    }

private:
    VoxenTextCursor m_cursor;
    std::vector<std::size_t> m_valueStarts;
};

}  // namespace

bool CVoxenUtil::GetLinearCalib(double& firstMass, double& step, const VoxenParameterMap& map,
                                const std::string& countKey, bool ignoreRaw) {
    const int count = RequireCount(map, countKey, "linear calibration");
    double ml1 = 0.0;
    double ml2 = 0.0;
    bool converted = !ignoreRaw && GetWholeDoubleParameter(ml1, kKeyMl1Raw, map) &&
                     GetWholeDoubleParameter(ml2, kKeyMl2Raw, map);
    if (!converted)
        converted = GetWholeDoubleParameter(ml1, kKeyMl1, map) && GetWholeDoubleParameter(ml2, kKeyMl2, map);
    firstMass = ml1;
    // One point has no spacing: it sits at ML1 (the writer stores ML2 = ML1 for it).
    step = count == 1 ? 0.0 : (ml2 - ml1) / static_cast<double>(count - 1);
    return converted;
}

bool CVoxenUtil::GetTofCalib(double& delay, double& dw, double& ml2, double& ml1, double& ml3,
                             const VoxenParameterMap& map, bool ignoreRaw) {
    const bool timing =
        GetWholeDoubleParameter(delay, kKeyDelay, map) && GetWholeDoubleParameter(dw, kKeyDw, map);
    double* const masses[3] = {&ml2, &ml1, &ml3};
    static const char* const kRawKeys[3] = {kKeyMl2Raw, kKeyMl1Raw, kKeyMl3Raw};
    static const char* const kPlainKeys[3] = {kKeyMl2, kKeyMl1, kKeyMl3};
    bool converted = !ignoreRaw && GetTriple(masses, kRawKeys, map);
    if (!converted) converted = GetTriple(masses, kPlainKeys, map);
    return timing && converted;
}

bool CVoxenUtil::GetHpcCalib(std::vector<double>& coefficients, double& c0, double& c2, double& lowerBound,
                             double& upperBound, bool& use, const VoxenParameterMap& map) {
    int order = 0;
    if (!GetDoubleList(coefficients, kKeyHpCal, map) || !GetIntParameter(order, kKeyHpclOrd, map) ||
        !GetDoubleParameter(c2, kKeyHpcgc2, map) || !GetDoubleParameter(c0, kKeyHpcgc0, map) ||
        !GetDoubleParameter(lowerBound, kKeyHpclBLo, map) ||
        !GetDoubleParameter(upperBound, kKeyHpclBHi, map) || !GetBoolParameter(use, kKeyHpclUse, map) ||
        !IsCoefficientOrder(order)) {
        return false;
    }
    coefficients.resize(static_cast<std::size_t>(order) + 1, 0.0);
    return true;
}

bool CVoxenUtil::GetPsdSegmentCalib(std::vector<double>& spc, std::vector<double>& ocp,
                                    double& calibrationParentMass, const VoxenParameterMap& map) {
    int spcOrder = 0;
    int ocpOrder = 0;
    if (!GetDoubleList(spc, kKeyPsdSpc, map) || !GetDoubleList(ocp, kKeyPsdOcp, map) ||
        !GetIntParameter(spcOrder, kKeySpcOrd, map) || !GetIntParameter(ocpOrder, kKeyOcpOrd, map) ||
        !GetDoubleParameter(calibrationParentMass, kKeyCalPrnt, map) || !IsCoefficientOrder(spcOrder) ||
        !IsCoefficientOrder(ocpOrder)) {
        return false;
    }
    spc.resize(static_cast<std::size_t>(spcOrder) + 1, 0.0);
    ocp.resize(static_cast<std::size_t>(ocpOrder) + 1, 0.0);
    return true;
}

bool CVoxenUtil::FindPsdClassicCalib(std::vector<double>& coefficients, const std::string& path,
                                     const double& refFull, const double& urefl) {
    std::string extension = GetExtension(path);
    ToUpper(extension);
    if (extension != kClassicCalibrationExtension) return false;

    // The path comes from a parameter value: only a regular file of bounded size is read, and
    // opening it never waits on a FIFO.
    std::string raw;
    if (lumivane::platform::ReadFile(path, kMaxClassicCalibrationBytes, raw)) return false;
    const std::string text = lumivane::platform::TranslateTextMode(raw);

    ClassicCalibrationCursor cursor(text);
    double reference = 0.0;
    if (!cursor.SkipWord() || !cursor.ReadReal(reference) || !WithinTolerance(reference, refFull))
        return false;

    while (!cursor.AtEnd()) {
        int count = 0;
        if (!cursor.ReadInt(count) || count < 0 || static_cast<std::size_t>(count) > cursor.ValuesLeft()) {
            return false;
        }
        coefficients.clear();
        for (int i = 0; i < count; ++i) {
            double value = 0.0;
            if (!cursor.ReadReal(value)) return false;
            coefficients.push_back(value);
        }
        double unusedReal = 0.0;
        int unusedInt = 0;
        double voltage = 0.0;
        if (!cursor.ReadReal(unusedReal) || !cursor.ReadInt(unusedInt) || !cursor.ReadReal(voltage))
            return false;
        if (WithinTolerance(voltage, urefl)) return true;
    }
    return false;
}

bool CVoxenUtil::GetFastCalibFromXml(std::vector<double>& spc, std::vector<double>& ocp, double& parentMass,
                                     const double& refFull, const std::string& xmlText) {
    CXMLFASTCalib calibration;
    if (!calibration.Parse(xmlText)) return false;
    double reference = -1.0;
    // An unread URefFull leaves -1.0, which no real reference voltage matches.
    (void)calibration.GetURefFull(reference);
    if (!WithinTolerance(reference, refFull)) return false;
    parentMass = -1.0;
    const bool parent = calibration.GetParentMass(parentMass);
    const bool spcRead = calibration.GetSPCCalibrationConstants(spc);
    const bool ocpRead = calibration.GetOCPCalibrationConstants(ocp);
    return parent && spcRead && ocpRead;
}

bool CVoxenUtil::GetICRCalib(int& count, int& calmet, int& mode, bool& tilt, double& frLow, double& swH,
                             double& ml3, double& ml2, double& ml1, const VoxenParameterMap& map,
                             const std::string& countKey) {
    count = RequireCount(map, countKey, "ICR calibration");
    tilt = false;
    if (!GetBoolParameter(tilt, kKeyTilt, map)) tilt = false;
    return (GetIntParameter(mode, kKeyMode, map) || GetIntParameter(mode, kKeyDm, map)) &&
           GetIntParameter(calmet, kKeyCalmet, map) && GetDoubleParameter(frLow, kKeyFrLow, map) &&
           GetDoubleParameter(swH, kKeySwH, map) && GetWholeDoubleParameter(ml3, kKeyMl3, map) &&
           GetWholeDoubleParameter(ml2, kKeyMl2, map) && GetWholeDoubleParameter(ml1, kKeyMl1, map);
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
