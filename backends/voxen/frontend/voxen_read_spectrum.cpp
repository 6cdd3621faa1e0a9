#include "backends/voxen/frontend/voxen_read_spectrum.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "backends/voxen/frontend/voxen_raw_intensities.h"
#include "backends/voxen/frontend/voxen_told_files.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "backends/voxen/frontend/voxen_write_spectrum.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "omra/src/omrahelper/path_helper.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/paths/case_insensitive_lookup.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

// Calibration types named by the calibration errors.
constexpr int32_t kCalibrationTypeTof = 1;
constexpr int32_t kCalibrationTypeIcr = 3;
constexpr int32_t kCalibrationTypeLinear = 4;
constexpr int32_t kCalibrationTypeNone = 5;
constexpr int32_t kCalibrationTypePsd = 6;
constexpr int32_t kCalibrationTypeVorm = 7;

constexpr char kPsdClassicNotSupported[] = "PsdClassic not supported";

[[noreturn]] void ThrowNoData(int line, const char* operation) {
    throw COMRAContentException(OmraError::VoxenNoSpectrumData, __FILE__, line, operation);
}

[[noreturn]] void ThrowKeyMissing(int line, const std::string& key) {
    throw COMRAContentException(OmraError::VoxenParameterUnreadable, __FILE__, line, key);
}

int RequireInt(const VoxenParameterMap& map, const std::string& key, int line, const std::string& message) {
    int value = 0;
    if (!CVoxenUtil::GetIntParameter(value, key, map)) ThrowKeyMissing(line, message);
    return value;
}

VoxenTransformatorPtr DecorateWithHpc(VoxenTransformatorPtr plain, bool hpcPresent,
                                      const HpcCalibrationData& hpc) {
    if (!hpcPresent) return plain;
    auto polynomial = qorv::calibration::CreateCalibrationPolynomialHPC(hpc.coefficients, hpc.c0, hpc.c2,
                                                                        hpc.lowerBound, hpc.upperBound);
    VoxenTransformatorPtr decorated = qorv::calibration::CreateCalibrationTransformatorHPC(plain, polynomial);
    if (auto withUse = std::dynamic_pointer_cast<qorv::calibration::ICalibrationTransformatorHPC>(decorated))
        withUse->SetUse(hpc.use);
    return decorated;
}

/// The parameters the reading takes as numbers whatever the definitions type: point counts, byte
/// orders, exponents, orders, kinds and the instrument type as ints, calibration constants and
/// masses as doubles.
constexpr std::string_view kIntegerKeys[] = {kKeyTd,      kKeySi,      kKeyBytorda, kKeyBytordp, kKeyNc,
                                             kKeyNcProc,  kKeyHpclOrd, kKeySpcOrd,  kKeyOcpOrd,  kKeyVmrOrd,
                                             kKeyCalmet,  kKeyMode,    kKeyDm,      kKeySpType,  kKeyDtaType,
                                             kKeyDataTyp, kKeyInstTyp};
constexpr std::string_view kRealKeys[] = {
    kKeyDelay,  kKeyDw,     kKeyMl1,     kKeyMl2,     kKeyMl3,     kKeyMl1Raw, kKeyMl2Raw, kKeyMl3Raw,
    kKeyHpcgc0, kKeyHpcgc2, kKeyHpclBLo, kKeyHpclBHi, kKeyRefFull, kKeyUrefl,  kKeyParent, kKeyCalPrnt,
    kKeyVmrBLo, kKeyVmrBHi, kKeyTVmrCor, kKeyFrLow,   kKeySwH,     kKeyHvo};
/// Of those, the ones read only as a whole number: the point counts and the constants of the
/// TOF and linear calibrations.
constexpr std::string_view kWholeKeys[] = {kKeyTd,  kKeySi,  kKeyDelay,  kKeyDw,     kKeyMl1,
                                           kKeyMl2, kKeyMl3, kKeyMl1Raw, kKeyMl2Raw, kKeyMl3Raw};

/// `text` with each byte outside printable ASCII written "\xNN": damaged text as a message
/// can show it.
std::string Printable(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            shown.push_back(c);
        } else {
            shown += "\\x";
            shown.push_back(kHex[byte >> 4]);
            shown.push_back(kHex[byte & 0xf]);
        }
    }
    return shown;
}

bool ParsedText(std::string& out, const VoxenParameterMap& map, const std::string& key) {
    const auto found = map.find(key);
    return found != map.end() && CVoxenUtil::ParseStringValue(out, found->second) && !out.empty();
}

/// How a calibration constant is read: a double, a double that is the whole value (nothing
/// stray after it), an int, a list of doubles, or a polynomial order (an int from 0 to the
/// largest order).
enum class ConstantForm { Real, WholeReal, Integer, List, Order };

struct Constant {
    const char* key;
    ConstantForm form;
};

/// Why the constant `constant` does not read from `map`, naming its value ("ML1 = x2000000 is
/// not a number"); nothing when it reads.
std::optional<std::string> WhyConstantIsUnread(const VoxenParameterMap& map, const Constant& constant) {
    const auto found = map.find(constant.key);
    if (found == map.end()) return std::string(constant.key) + " missing";
    const std::string_view value = found->second;
    std::string shown(value.substr(0, value.find_first_of('\n', value.find_first_not_of(" \t\n"))));
    TrimWhitespace(shown);
    if (shown.empty()) return std::string(constant.key) + " has no value";
    const std::string named = std::string(constant.key) + " = " + Printable(shown);
    const auto numberFailure = [&](qorv::sys::NumberTextError error, const char* kind) {
        return named +
               (error == qorv::sys::NumberTextError::OutOfRange ? " lies beyond the range of " : " is not ") +
               kind;
    };
    const qorv::sys::NumberTextOptions options = qorv::sys::NumberTextOptions::StreamExtraction();
    switch (constant.form) {
        case ConstantForm::Real:
        case ConstantForm::WholeReal: {
            double number = 0.0;
            if (constant.form == ConstantForm::Real ? CVoxenUtil::ParseDoubleValue(number, value)
                                                    : CVoxenUtil::ParseWholeDoubleValue(number, value))
                return std::nullopt;
            return numberFailure(qorv::sys::parseReal(value, options).error, "a number");
        }
        case ConstantForm::List: {
            std::vector<double> numbers;
            if (CVoxenUtil::ParseDoubleList(numbers, value)) return std::nullopt;
            return named + " is not a list of numbers";
        }
        case ConstantForm::Integer:
        case ConstantForm::Order: {
            int number = 0;
            if (!CVoxenUtil::ParseIntValue(number, value))
                return numberFailure(qorv::sys::parseInteger<std::int32_t>(value, options).error,
                                     "a whole number");
            if (constant.form == ConstantForm::Integer ||
                (number >= 0 && number <= CVoxenUtil::kMaxCalibrationOrder))
                return std::nullopt;
            return named + " is not an order from 0 to " + std::to_string(CVoxenUtil::kMaxCalibrationOrder);
        }
    }
    return std::nullopt;
}

/// The first of `constants` that does not read, and why; nothing when all read.
std::optional<std::pair<const char*, std::string>> FirstUnreadConstant(
    const VoxenParameterMap& map, std::initializer_list<Constant> constants) {
    for (const Constant& constant : constants) {
        if (auto why = WhyConstantIsUnread(map, constant))
            return std::make_pair(constant.key, std::move(*why));
    }
    return std::nullopt;
}

/// The first of the masses `plain` that does not read; where the file holds the raw copies
/// `raw` in place of a plain mass that is missing (and they are read, `ignoreRaw` false), the
/// first raw copy that does not read.
std::optional<std::pair<const char*, std::string>> FirstUnreadMass(const VoxenParameterMap& map,
                                                                   std::initializer_list<Constant> plain,
                                                                   std::initializer_list<Constant> raw,
                                                                   bool ignoreRaw) {
    auto unread = FirstUnreadConstant(map, plain);
    if (!unread || ignoreRaw || map.find(unread->first) != map.end()) return unread;
    const bool rawHeld = std::any_of(raw.begin(), raw.end(),
                                     [&](const Constant& copy) { return map.find(copy.key) != map.end(); });
    if (rawHeld) {
        if (auto unreadCopy = FirstUnreadConstant(map, raw)) return unreadCopy;
    }
    return unread;
}

}  // namespace

VoxenTransformatorPtr CreateTofTransformator(const VoxenTransformatorFactory& factory,
                                             const TofCalibrationConstants& tof, bool hpcPresent,
                                             const HpcCalibrationData& hpc) {
    return DecorateWithHpc(factory.createTransformatorTof(tof.delay, tof.dw, tof.ml2, tof.ml1, tof.ml3),
                           hpcPresent, hpc);
}

VoxenTransformatorPtr CreateLinearTransformator(const VoxenTransformatorFactory& factory, double firstMass,
                                                double step, bool hpcPresent, const HpcCalibrationData& hpc) {
    return DecorateWithHpc(factory.createTransformatorLinear(firstMass, step), hpcPresent, hpc);
}

VoxenTransformatorPtr CreatePsdTransformator(const VoxenTransformatorFactory& factory,
                                             const TofCalibrationConstants& tof, double refFull, double urefl,
                                             double parent, double calibrationParentMass, int pointCount,
                                             const std::vector<double>& spc, const std::vector<double>& ocp,
                                             bool hpcPresent, const HpcCalibrationData& hpc) {
    return DecorateWithHpc(
        factory.createTransformatorPsd(tof.delay, tof.dw, tof.ml2, tof.ml1, tof.ml3, refFull, urefl, parent,
                                       calibrationParentMass, 0, pointCount, spc, ocp),
        hpcPresent, hpc);
}

VoxenTransformatorPtr CreateVormTransformator(const VoxenTransformatorFactory& factory,
                                              const TofCalibrationConstants& tof,
                                              const VormCalibrationConstants& vorm, int pointCount,
                                              bool hpcPresent, const HpcCalibrationData& hpc) {
    if (hpcPresent) {
        return factory.createTransformatorVormHpc(tof.delay, tof.dw, tof.ml2, tof.ml1, tof.ml3, vorm.parent,
                                                  vorm.tvmrCor, vorm.vmrCal, vorm.calPrnt, vorm.vmrBLo,
                                                  vorm.vmrBHi, 0, pointCount, hpc.coefficients, hpc.c0,
                                                  hpc.c2, hpc.lowerBound, hpc.upperBound, hpc.use);
    }
    return factory.createTransformatorVorm(tof.delay, tof.dw, tof.ml2, tof.ml1, tof.ml3, vorm.parent,
                                           vorm.tvmrCor, vorm.vmrCal, vorm.calPrnt, vorm.vmrBLo, vorm.vmrBHi,
                                           0, pointCount);
}

VoxenTransformatorPtr CreateIcrTransformator(const VoxenTransformatorFactory& factory,
                                             const IcrCalibrationConstants& icr) {
    return factory.createTransformatorIcr(icr.si, icr.calmet, icr.mode, icr.tilt, icr.frLow, icr.swH, icr.ml3,
                                          icr.ml2, icr.ml1);
}

int IcrLastIndex(int si, int mode, double frLow, double swH) {
    if (si <= 0) return 0;
    const int last = si - 1;
    if (mode != 1 || !(swH > 0.0)) return last;
    const double cut = std::trunc(((swH - frLow) / swH) * static_cast<double>(last));
    // A value outside [0, SI - 1] (FR_low above SW_h, or negative) is no usable bound.
    if (!std::isfinite(cut)) return last;
    if (cut <= 0.0) return 0;
    if (cut >= static_cast<double>(last)) return last;
    return static_cast<int>(cut);
}

CVoxenReadSpectrum::CVoxenReadSpectrum(const std::string& folder, VoxenAnalysisType analysisType,
                                       int processed, Definitions definitions,
                                       const VoxenSpectrumFileNames* knownFiles)
    : m_folder(folder),
      m_analysisType(analysisType),
      m_processed(processed),
      m_definitions(std::move(definitions)) {
    try {
        ReadParametersAndCalibration(knownFiles);
    } catch (COMRABaseException& failure) {
        NameParameterFailure(failure, std::string());
        throw;
    }
}

std::vector<std::string> CVoxenReadSpectrum::ParameterFiles() const {
    const std::string acqus = lumivane::platform::ResolvePathInFolderNoCase(m_folder, kFileAcqus);
    const std::string procs = lumivane::platform::ResolvePathInFolderNoCase(
        m_folder, std::string(kFolderPdata) + "/" + kFolderProcessing + "/" + kFileProcs);
    if (m_processed != 0) return {procs, acqus};
    return {acqus, procs};
}

void CVoxenReadSpectrum::NameParameterFailure(COMRABaseException& failure, const std::string& key) const {
    if (!failure.GetFilePath().empty()) return;
    const std::vector<std::string> files = ParameterFiles();
    if (!key.empty()) {
        for (const std::string& file : files) {
            const int line = CVoxenUtil::FindParameterLine(key, file);
            if (line == 0) continue;
            failure.AddFilePath(file);
            failure.SetFileLine(line);
            return;
        }
    }
    failure.AddFilePath(files.front());
}

int CVoxenReadSpectrum::RequireParameter(const std::string& key, int line, const std::string& message) const {
    try {
        return RequireInt(m_parameters, key, line, message);
    } catch (COMRABaseException& failure) {
        const auto found = m_parameters.find(key);
        failure.AddDetail(found == m_parameters.end()
                              ? key + " missing"
                              : key + " =" + std::string(found->second) + " is not a number");
        NameParameterFailure(failure, key);
        throw;
    }
}

int CVoxenReadSpectrum::RequireWholePointCount() const {
    const std::string key = m_analysisType == kVoxenAnalysisIcr ? std::string(kKeySi) : m_countKey;
    int count = 0;
    if (CVoxenUtil::GetWholeIntParameter(count, key, m_parameters)) return count;
    COMRAContentException failure(OmraError::VoxenParameterUnreadable, __FILE__, __LINE__, "no point count");
    const auto found = m_parameters.find(key);
    std::string shown;
    if (found != m_parameters.end()) {
        const std::string_view value = found->second;
        shown = std::string(value.substr(0, value.find_first_of('\n', value.find_first_not_of(" \t\n"))));
        TrimWhitespace(shown);
    }
    failure.AddDetail(found == m_parameters.end() ? key + " missing"
                      : shown.empty()             ? key + " has no value"
                                                  : key + " = " + Printable(shown) + " is not a number");
    NameParameterFailure(failure, key);
    throw failure;
}

void CVoxenReadSpectrum::CheckPointsReadable() const {
    // Every value the intensity file is read with: a point count, exponent or byte order that
    // does not read costs this spectrum, as a damaged file of its own does.
    const int count = RequireWholePointCount();
    (void)GetIntensityScale();
    (void)IsLittleEndian();
    if (count <= 0) ThrowNoPoints(__LINE__, "no intensities", count);
    const std::string& path = IntensityFile();
    // A status query on the path as it is: every spectrum is asked, twice in a conversion.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return;  // gone or no regular file since it was listed: the reading tells it
    const auto bytes = static_cast<std::uintmax_t>(status.st_size);
    const std::uintmax_t expected = static_cast<std::uintmax_t>(count) * sizeof(std::int32_t);
    if (bytes >= expected) return;
    COMRAContentException failure(OmraError::FileReadIncomplete, __FILE__, __LINE__,
                                  bytes == 0 ? "intensity file empty" : "intensity file cut short");
    failure.AddDetail(std::to_string(count) + " points need " + std::to_string(expected) +
                      " bytes, the file holds " + std::to_string(bytes));
    failure.AddFilePath(path);
    throw failure;
}

void CVoxenReadSpectrum::ThrowNoPoints(int line, const char* operation, int count) const {
    COMRAContentException failure(OmraError::VoxenNoSpectrumData, __FILE__, line, operation);
    const std::string key = m_analysisType == kVoxenAnalysisIcr ? std::string(kKeySi) : m_countKey;
    const auto found = m_parameters.find(key);
    if (found != m_parameters.end()) {
        std::string shown(found->second);
        TrimWhitespace(shown);
        failure.AddDetail(key + " = " + shown +
                          (count < 0 ? " is a negative point count" : " leaves no point to read"));
    }
    NameParameterFailure(failure, key);
    throw failure;
}

void CVoxenReadSpectrum::ReadParametersAndCalibration(const VoxenSpectrumFileNames* knownFiles) {
    const CVoxenWriteSpectrum files(m_folder, m_processed, m_analysisType == kVoxenAnalysisIcr ? 1 : 0);
    if (knownFiles != nullptr) {
        m_dataFile = knownFiles->dataFile;
        m_spectrumTypeFile = knownFiles->spectrumTypeFile;
        m_peakListFile = knownFiles->peakListFile;
        m_spectrumTypeIsPsd = knownFiles->spectrumTypeIsPsd;
    } else {
        files.GetFileNames(m_dataFile, m_spectrumTypeFile, m_peakListFile);
    }
    if (knownFiles != nullptr && knownFiles->parameters) {
        m_parameters = *knownFiles->parameters;
        files.NameIntensityKeys(m_scaleKey, m_countKey, m_byteOrderKey);
    } else {
        files.ReadParameterFiles(m_parameters, m_scaleKey, m_countKey, m_byteOrderKey);
    }
    // An earlier reading of the folder in this listing told what its values hold already.
    if (knownFiles == nullptr || !knownFiles->parametersChecked) TellStrayTextAfterNumbers();

    if (IsFastPasted()) m_calibrationStrategy = kVoxenLinearCalibration;

    std::string stored;
    if (ParsedText(stored, m_parameters, kKeyNrxCal)) {
        GetCalibrationFromString(stored);
    } else {
        HpcCalibrationData hpc;
        const bool hpcPresent = CVoxenUtil::GetHpcCalib(hpc.coefficients, hpc.c0, hpc.c2, hpc.lowerBound,
                                                        hpc.upperBound, hpc.use, m_parameters);
        GetCalibConstantsHelper(hpcPresent, hpc);
    }
    // The ICR data are cut to the same length whichever way the calibration came.
    if (m_analysisType == kVoxenAnalysisIcr) TakeIcrLastIndex();

    // The peak list is read only when a peak operation asks for it.
    if (!m_peakListFile.empty()) {
        const PathKind kind = GetPathKind(m_peakListFile);
        if (kind == PathKind::File || kind == PathKind::FileNotExclusivelyWritable) {
            m_peakList = std::make_shared<CXMLPeakList>(CXMLPeakList::kOpenExisting);
        }
    }
}

/// How the reading takes the value of `key`: as an int, as a double, or as no number.
enum class NumberKind { None, Integer, Real };

namespace {

constexpr std::uint64_t kEachByte = 0x0101010101010101u;

/// Whether a byte of `word` is a control character (below 0x20, or 0x7f). The test is exact
/// for each byte: no carry passes from one byte to the next.
constexpr bool HoldsControlByte(std::uint64_t word) noexcept {
    const std::uint64_t low = word & (kEachByte * 0x7f);
    // High bit of each byte: set where the byte is 0x20 or above, and where it is 0x7f.
    const std::uint64_t printable = (low + kEachByte * 0x60) | word;
    const std::uint64_t del = (low + kEachByte) & ~word;
    return ((~printable | del) & (kEachByte * 0x80)) != 0;
}

/// Whether the key of the entry at `at` holds a control character. Its first eight bytes come
/// as the map's number of them, with zero bytes after a shorter key (taken as blanks here);
/// the bytes after those are read eight at a time.
bool KeyHoldsControlByte(VoxenParameterMap::const_iterator at) noexcept {
    const std::size_t size = at->first.size();
    if (size < 8) return HoldsControlByte(at.head() | (kEachByte * 0x20) >> (8 * size));
    if (HoldsControlByte(at.head())) return true;
    const char* const key = at->first.data();
    for (std::size_t next = 8; next < size; next += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, key + std::min(next, size - 8), sizeof word);
        if (HoldsControlByte(word)) return true;
    }
    return false;
}

/// What the start of a value text shows of a number that may go on with stray characters.
enum class ValueShape {
    NoNumber,      ///< blank, or a text that starts as no number does
    WholeInteger,  ///< sign and digits up to the end of the value
    PlainReal,     ///< a decimal number ("1.5", "-.5", "2e-3") up to the end of the value
    Other,         ///< anything else that starts as a number may: to be looked at closely
};

constexpr bool IsDigit(unsigned char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

ValueShape ShapeOf(std::string_view value) noexcept {
    const auto* at = reinterpret_cast<const unsigned char*>(value.data());
    const auto* const end = at + value.size();
    // Files write one blank after the "="; more blanks, tabs and line breaks are rare.
    if (at != end && *at == ' ') ++at;
    if (at == end) return ValueShape::NoNumber;
    // Texts ("<...>") and words start above the digits, signs, points, blanks and lists below
    // them: one comparison settles most texts.
    if (*at > '9') return ValueShape::NoNumber;
    if (*at < '0') {
        while (at != end && (*at == ' ' || *at == '\t' || *at == '\n')) ++at;
        if (at == end) return ValueShape::NoNumber;
        if (*at == '+' || *at == '-') {
            ++at;
        } else if (*at != '.' && !IsDigit(*at)) {
            return ValueShape::NoNumber;
        }
    }
    const auto* const digits = at;
    while (at != end && IsDigit(*at)) ++at;
    bool mantissa = at != digits;
    if (at == end) return mantissa ? ValueShape::WholeInteger : ValueShape::Other;
    if (*at == '.') {
        const auto* const fraction = ++at;
        while (at != end && IsDigit(*at)) ++at;
        mantissa = mantissa || at != fraction;
    }
    if (!mantissa) return ValueShape::Other;
    if (at != end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at != end && (*at == '+' || *at == '-')) ++at;
        const auto* const exponent = at;
        while (at != end && IsDigit(*at)) ++at;
        if (at == exponent) return ValueShape::Other;
    }
    return at == end ? ValueShape::PlainReal : ValueShape::Other;
}

/// The first eight bytes of `key` as one number, the first byte the most significant and
/// missing bytes zero: the map's head of an entry with that key.
constexpr std::uint64_t HeadOf(std::string_view key) noexcept {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i)
        head = head << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return head;
}

/// The keys whose values the check looks at: the kinds the reading gives number keys
/// (kIntegerKeys and kRealKeys first, then the int and double definitions of one collection),
/// and the precursor mass and polarity keys, whose values are looked at whatever their kind.
/// They are gathered by a table on the key's head and kept in the map's key order, so that the
/// check walks them along the map's entries: a key none of them names costs a comparison.
class NumberKeyIndex {
public:
    struct Slot {
        std::uint64_t head = 0;
        std::string_view name;  // empty: a free slot
        NumberKind kind = NumberKind::None;
        bool lostWhenNoNumber = false;  ///< a value that reads as no number costs the output
        bool wholeOnly = false;         ///< read only where the number is the whole value
    };

    explicit NumberKeyIndex(const ParameterDefinitionCollectionAllTypes* definitions) {
        std::size_t count = std::size(kIntegerKeys) + std::size(kRealKeys) + 3;
        if (definitions != nullptr) count += definitions->ints.size() + definitions->doubles.size();
        std::size_t slots = 16;
        while (slots < 2 * count) slots *= 2;
        m_slots.resize(slots);
        for (m_shift = 64; slots > 1; slots /= 2) --m_shift;
        for (const std::string_view name : kIntegerKeys) Add(name, NumberKind::Integer);
        for (const std::string_view name : kRealKeys) Add(name, NumberKind::Real);
        if (definitions != nullptr) {
            for (const auto& [name, id] : definitions->ints) Add(name, NumberKind::Integer);
            for (const auto& [name, id] : definitions->doubles) Add(name, NumberKind::Real);
        }
        for (const std::string_view name :
             {std::string_view(kKeyParent), std::string_view(kKeyPolari), std::string_view(kKeyHvo)})
            Add(name, NumberKind::None)->lostWhenNoNumber = true;
        // The point counts and calibration constants: a value that goes on after its number is
        // read as none, and the spectrum is lost for it (which the calibration tells).
        for (const std::string_view name : kWholeKeys) Add(name, NumberKind::None)->wholeOnly = true;
        for (const Slot& slot : m_slots) {
            if (!slot.name.empty()) m_ordered.push_back(slot);
        }
        // The map's order: by head, then by the bytes (keys of one head are rare).
        std::sort(m_ordered.begin(), m_ordered.end(), [](const Slot& a, const Slot& b) {
            return a.head != b.head ? a.head < b.head : a.name < b.name;
        });
    }

    /// The keys in the map's key order, each once.
    const Slot* begin() const noexcept { return m_ordered.data(); }
    const Slot* end() const noexcept { return m_ordered.data() + m_ordered.size(); }

private:
    std::size_t Place(std::uint64_t head) const noexcept {
        return static_cast<std::size_t>((head * 0x9e3779b97f4a7c15u) >> m_shift);
    }

    /// The slot of `name`, added with `kind`; a name there already keeps its kind, unless it
    /// had none. Nullptr for the empty name, under which no number is read.
    Slot* Add(std::string_view name, NumberKind kind) {
        if (name.empty()) return nullptr;
        const std::uint64_t head = HeadOf(name);
        for (std::size_t slot = Place(head);; slot = (slot + 1) & (m_slots.size() - 1)) {
            Slot& entry = m_slots[slot];
            if (entry.name.empty()) {
                entry = Slot{head, name, kind, false, false};
                return &entry;
            }
            if (entry.head == head && entry.name == name) {
                if (entry.kind == NumberKind::None) entry.kind = kind;
                return &entry;
            }
        }
    }

    std::vector<Slot> m_slots;
    std::vector<Slot> m_ordered;
    int m_shift = 64;
};

/// The index of `definitions`, made once per collection on each thread: the spectra of one
/// analysis share their collection, so the index is made once per conversion. The collection
/// is held while its index is, so the names the index views stay.
const NumberKeyIndex& NumberKeysOf(
    const std::shared_ptr<const ParameterDefinitionCollectionAllTypes>& definitions) {
    if (!definitions) {
        thread_local const NumberKeyIndex listedOnly(nullptr);
        return listedOnly;
    }
    struct Made {
        std::shared_ptr<const ParameterDefinitionCollectionAllTypes> definitions;
        std::optional<NumberKeyIndex> index;
    };
    thread_local Made made;
    if (made.definitions != definitions || !made.index) {
        made.index.reset();
        made.definitions = definitions;
        made.index.emplace(definitions.get());
    }
    return *made.index;
}

constexpr std::uint64_t kParentHead = HeadOf(kKeyParent);
constexpr std::uint64_t kPolariHead = HeadOf(kKeyPolari);
constexpr std::uint64_t kHvoHead = HeadOf(kKeyHvo);

constexpr char kPrecursorLost[] = "the precursor mass is not written";
constexpr char kPolarityLost[] = "the polarity is not written";
/// Told of a polarity value that reads as a number other than 0 and 1, in place of "is no number".
constexpr char kNamesNoPolarity[] = "names no polarity";

/// What a spectrum loses when the value at `at`, which starts as no number does, is read as
/// none: the precursor mass or the polarity, which no other reading asks for and tells (the
/// calibration tells its constants). Nullopt when the key is none of these, or when the
/// reading takes the value after all or takes it as no value on purpose (a blank value, "<>",
/// a precursor mass of 0); empty when the spectrum's output shows no such value anyway.
std::optional<std::string_view> NoNumberLoss(VoxenParameterMap::const_iterator at, VoxenAnalysisType type) {
    const auto& [key, value] = *at;
    const std::uint64_t head = at.head();
    const bool icr = type == kVoxenAnalysisIcr;
    // The values are read without their blanks and brackets.
    if (head == kParentHead && key == kKeyParent) {
        std::string text;
        if (!CVoxenUtil::ParseStringValue(text, value) || text.empty()) return std::nullopt;
        const auto parsed = qorv::sys::parseReal(
            text,
            qorv::sys::NumberTextOptions().LeadingSpace().LeadingPlus().NanAndInfinity().UnderflowToZero());
        if (parsed.ok() || parsed.error == qorv::sys::NumberTextError::OutOfRange) return std::nullopt;
        // A TOF spectrum writes no precursor: it loses nothing the output shows.
        return std::string_view(type == kVoxenAnalysisTof ? "" : kPrecursorLost);
    }
    if (!icr && head == kPolariHead && key == kKeyPolari) {
        // Read as the polarity reading reads it: a code, read whole or not at all. A real
        // ("1.0", "1.5") is a number, but none of the codes.
        std::string text;
        if (!CVoxenUtil::ParseStringValue(text, value) || text.empty()) return std::nullopt;
        int number = -1;
        bool real = false;
        if (!CVoxenUtil::ParseCodeValue(number, text, &real))
            return std::string_view(real ? kNamesNoPolarity : kPolarityLost);
        if (number == 0 || number == 1) return std::nullopt;
        return std::string_view(kNamesNoPolarity);
    }
    if (icr && head == kHvoHead && key == kKeyHvo) {
        std::string text;
        double voltage = 0.0;
        if (!CVoxenUtil::ParseStringValue(text, value) || text.empty() ||
            CVoxenUtil::ParseDoubleValue(voltage, text))
            return std::nullopt;
        return std::string_view(kPolarityLost);
    }
    return std::nullopt;
}

}  // namespace

void CVoxenReadSpectrum::TellStrayTextAfterNumbers() const {
    // As the reading takes it: the lists above first, then the definitions.
    const NumberKeyIndex& numberKeys = NumberKeysOf(m_definitions);
    const VoxenParameterMap::const_iterator end = m_parameters.end();
    // Only keys read as numbers are looked at closer: most keys are none of them. Both lists
    // are in key order, so that the next number key is the only one an entry can be.
    const NumberKeyIndex::Slot* nextNumber = numberKeys.begin();
    const NumberKeyIndex::Slot* const lastNumber = numberKeys.end();
    for (auto at = m_parameters.begin(); at != end; ++at) {
        const auto& [key, value] = *at;
        // A name holding a line break or a control character is an entry whose "=" or line end
        // was damaged: its value stands under no parameter's name.
        if (KeyHoldsControlByte(at)) {
            TellDamagedName(std::string(key));
            continue;
        }
        const std::uint64_t head = at.head();
        while (nextNumber != lastNumber && nextNumber->head < head) ++nextNumber;
        if (nextNumber == lastNumber || nextNumber->head != head) continue;
        const NumberKeyIndex::Slot* known = nullptr;
        for (const NumberKeyIndex::Slot* same = nextNumber; same != lastNumber && same->head == head;
             ++same) {
            if (same->name == key) {
                known = same;
                break;
            }
        }
        if (known == nullptr) continue;
        // Texts, and whole numbers that end the value, need no closer look; nor does a plain
        // decimal number that ends the value, unless the reading takes it as an int, which
        // ends before its fraction or exponent.
        const ValueShape shape = ShapeOf(value);
        if (shape == ValueShape::WholeInteger) {
            // A whole number may still name no polarity ("2").
            if (known->lostWhenNoNumber && value != " 0" && value != " 1") {
                if (const auto lost = NoNumberLoss(at, m_analysisType))
                    TellNoNumber(std::string(key), value, *lost);
            }
            continue;
        }
        if (head == kPolariHead && shape != ValueShape::NoNumber && key == kKeyPolari &&
            m_analysisType != kVoxenAnalysisIcr) {
            // A polarity read only in part ("1 1") is no code, a real ("1.5") none of the
            // codes: told. A code followed by text no number holds is read, and the text told
            // (a damaged line end ran the next entry into the value).
            if (const auto lost = NoNumberLoss(at, m_analysisType)) {
                TellNoNumber(std::string(key), value, *lost);
            } else if (const auto stray = CVoxenUtil::FindStrayTextAfterNumber(value, true)) {
                TellStrayText(std::string(key), value, *stray);
            }
            continue;
        }
        if (known->wholeOnly) {
            // A count or constant that goes on after its number is read as none: the spectrum
            // is lost for it, and that is told where it is lost.
            int count = 0;
            double number = 0.0;
            if (known->kind == NumberKind::Integer ? !CVoxenUtil::ParseWholeIntValue(count, value)
                                                   : !CVoxenUtil::ParseWholeDoubleValue(number, value))
                continue;
        }
        if (shape == ValueShape::NoNumber) {
            if (!known->lostWhenNoNumber) continue;
            if (const auto lost = NoNumberLoss(at, m_analysisType))
                TellNoNumber(std::string(key), value, *lost);
            continue;
        }
        const NumberKind kind = known->kind;
        if (shape == ValueShape::PlainReal && kind != NumberKind::Integer) continue;
        // A real reads an int's digits and more ("16.0", "1e3"): an int value is looked at as
        // an int only where the real shows nothing after it but held a fraction or exponent.
        auto stray = CVoxenUtil::FindStrayTextAfterNumber(value, false);
        bool asInteger = false;
        if (!stray) {
            // A sign or point that no digit follows ("-", "+x") starts as no number either.
            if (known->lostWhenNoNumber) {
                if (const auto lost = NoNumberLoss(at, m_analysisType)) {
                    TellNoNumber(std::string(key), value, *lost);
                    continue;
                }
            }
            const std::string_view line = value.substr(0, value.find('\n'));
            if (line.find_first_of(".eE") == std::string_view::npos) continue;
            stray = CVoxenUtil::FindStrayTextAfterNumber(value, true);
            if (!stray) continue;
            asInteger = true;
        }
        if (kind == NumberKind::None || (asInteger && kind != NumberKind::Integer)) continue;
        if (kind == NumberKind::Integer && !asInteger) {
            stray = CVoxenUtil::FindStrayTextAfterNumber(value, true);
            if (!stray) continue;
        }
        TellStrayText(std::string(key), value, *stray);
    }
}

/// The file and line of `key`'s entry: the first of the files whose values win that holds it;
/// no file when none does (a value the reading put there itself).
std::pair<std::string, int> CVoxenReadSpectrum::WhereParameterStands(const std::string& key) const {
    for (const std::string& candidate : ParameterFiles()) {
        const int line = CVoxenUtil::FindParameterLine(key, candidate);
        if (line != 0) return {candidate, line};
    }
    return {std::string(), 0};
}

void CVoxenReadSpectrum::TellDamagedName(const std::string& key) const {
    const auto [file, line] = WhereParameterStands(key);
    if (file.empty() || !ScopedVoxenToldFiles::ToTell(file + '\n' + key)) return;
    ReportDamage(file + " line " + std::to_string(line) + ": the parameter name \"" + Printable(key) +
                 "\" holds characters no name holds; its value is read as no parameter's");
}

void CVoxenReadSpectrum::TellValue(const std::string& key, std::string_view value,
                                   const std::string& what) const {
    const auto [file, line] = WhereParameterStands(key);
    if (file.empty()) return;  // a value the reading put there itself
    if (!ScopedVoxenToldFiles::ToTell(file + '\n' + key)) return;
    std::string shown(value.substr(0, value.find('\n')));
    TrimWhitespace(shown);
    ReportDamage(file + " line " + std::to_string(line) + ": " + key + " = " + Printable(shown) + what);
}

void CVoxenReadSpectrum::TellNoNumber(const std::string& key, std::string_view value,
                                      std::string_view lost) const {
    if (lost == kNamesNoPolarity) {
        TellValue(key, value,
                  " is neither 0 nor 1: it is read as no value, and " + std::string(kPolarityLost));
        return;
    }
    TellValue(key, value,
              " is no number: it is read as no value" + (lost.empty() ? "" : ", and " + std::string(lost)));
}

void CVoxenReadSpectrum::TellStrayText(const std::string& key, std::string_view value,
                                       const CVoxenUtil::NumberWithStrayText& stray) const {
    TellValue(key, value,
              " is read as " + std::string(stray.number) + ": \"" + Printable(stray.stray) +
                  "\" after the number belongs to no number");
}

bool CVoxenReadSpectrum::LoadPeakList() {
    if (!m_peakList || m_peakListLoaded) return m_peakListLoaded;
    try {
        m_peakListLoaded = m_peakList->Load(m_peakListFile);
    } catch (const COMRABaseException& error) {
        LogException(error, kLogWarning);
    }
    return m_peakListLoaded;
}

bool CVoxenReadSpectrum::IsFastPasted() {
    if (m_analysisType == kVoxenAnalysisFast) return true;
    if (!m_spectrumTypeIsPsd) {
        bool psd = false;
        try {
            std::string line;
            CVoxenUtil::ReadFirstLine(line, m_spectrumTypeFile);
            std::transform(line.begin(), line.end(), line.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            psd = line == kWordPsd;
        } catch (...) {
            psd = false;  // a missing or unreadable type file says nothing
        }
        m_spectrumTypeIsPsd = psd;
    }
    return *m_spectrumTypeIsPsd;
}

void CVoxenReadSpectrum::GetCalibrationFromString(const std::string& text) {
    VoxenTransformatorPtr transformator;
    try {
        transformator = GetTransformatorSerializationFactory()->DeserializeFromString(text);
    } catch (const COMRABaseException&) {
        throw;
    } catch (const std::exception& failure) {
        throw COMRACalibrationException(OmraError::VoxenNoTransformator, __FILE__, __LINE__,
                                        std::string("stored calibration unreadable: ") + failure.what(),
                                        kCalibrationTypeNone);
    }
    if (!transformator) {
        throw COMRACalibrationException(OmraError::VoxenNoTransformator, __FILE__, __LINE__,
                                        "stored calibration gives no m/z conversion", kCalibrationTypeNone);
    }
    m_transformator = std::move(transformator);
    m_calibrationStrategy = m_transformator->GetCalibrationStrategy();
}

void CVoxenReadSpectrum::ThrowConstantsUnread(int32_t code, int line, const char* what,
                                              int32_t calibrationType) const {
    COMRACalibrationException failure(
        code, __FILE__, line, std::string("calibration constants not found: ") + what, calibrationType);
    // The constant that does not read, in the order the calibration reads them.
    const VoxenParameterMap& map = m_parameters;
    const bool ignoreRaw = m_processed != 0;
    constexpr ConstantForm kReal = ConstantForm::Real;
    constexpr ConstantForm kWhole = ConstantForm::WholeReal;
    std::optional<std::pair<const char*, std::string>> unread;
    if (code == OmraError::VoxenLinearConstantsMissing) {
        unread = FirstUnreadMass(map, {{kKeyMl1, kWhole}, {kKeyMl2, kWhole}},
                                 {{kKeyMl1Raw, kWhole}, {kKeyMl2Raw, kWhole}}, ignoreRaw);
    } else if (code == OmraError::VoxenVormConstantsMissing) {
        unread = FirstUnreadConstant(map, {{kKeyParent, kReal},
                                           {kKeyTVmrCor, kReal},
                                           {kKeyVmrCal, ConstantForm::List},
                                           {kKeyVmrOrd, ConstantForm::Order},
                                           {kKeyCalPrnt, kReal},
                                           {kKeyVmrBLo, kReal},
                                           {kKeyVmrBHi, kReal}});
    } else if (code == OmraError::VoxenIcrConstantsMissing) {
        // The mode is "MODE", or "DM" where "MODE" does not read.
        if (FirstUnreadConstant(map, {{kKeyDm, ConstantForm::Integer}}))
            unread = FirstUnreadConstant(map, {{kKeyMode, ConstantForm::Integer}});
        if (!unread)
            unread = FirstUnreadConstant(map, {{kKeyCalmet, ConstantForm::Integer},
                                               {kKeyFrLow, kReal},
                                               {kKeySwH, kReal},
                                               {kKeyMl3, kWhole},
                                               {kKeyMl2, kWhole},
                                               {kKeyMl1, kWhole}});
    } else {
        unread = FirstUnreadConstant(map, {{kKeyDelay, kWhole}, {kKeyDw, kWhole}});
        if (!unread)
            unread = FirstUnreadMass(map, {{kKeyMl2, kWhole}, {kKeyMl1, kWhole}, {kKeyMl3, kWhole}},
                                     {{kKeyMl2Raw, kWhole}, {kKeyMl1Raw, kWhole}, {kKeyMl3Raw, kWhole}},
                                     ignoreRaw);
    }
    // A constant is missing from files that are gone (a folder removed since it was listed)
    // only as every other value is: no constant is named then.
    if (unread && (map.find(unread->first) != map.end() ||
                   CVoxenUtil::IsReadableParameterFile(ParameterFiles().front()))) {
        failure.AddDetail(unread->second);
        NameParameterFailure(failure, unread->first);
    }
    throw failure;
}

void CVoxenReadSpectrum::GetCalibConstantsHelper(bool hpcPresent, const HpcCalibrationData& hpc) {
    const auto factoryPtr = GetCompatibilityTransformatorSerializationFactory();
    const VoxenTransformatorFactory& factory = *factoryPtr;
    const VoxenParameterMap& map = m_parameters;
    const bool ignoreRaw = m_processed != 0;

    if (m_calibrationStrategy == kVoxenLinearCalibration || m_analysisType == kVoxenAnalysisFast) {
        // The points are spread by their count: one that does not read is named as such.
        if (m_countKey == kKeyTd) (void)RequireWholePointCount();
        double firstMass = 0.0;
        double step = 0.0;
        if (!CVoxenUtil::GetLinearCalib(firstMass, step, map, kKeyTd, ignoreRaw))
            ThrowConstantsUnread(OmraError::VoxenLinearConstantsMissing, __LINE__, "TOF fast pasted",
                                 kCalibrationTypeLinear);
        m_transformator = CreateLinearTransformator(factory, firstMass, step, hpcPresent, hpc);
    } else {
        TofCalibrationConstants tof;
        auto readTof = [&]() {
            return CVoxenUtil::GetTofCalib(tof.delay, tof.dw, tof.ml2, tof.ml1, tof.ml3, map, ignoreRaw);
        };
        switch (m_analysisType) {
            case kVoxenAnalysisTof:
                if (!readTof())
                    ThrowConstantsUnread(OmraError::VoxenTofConstantsMissing, __LINE__,
                                         "TOF linear/reflector", kCalibrationTypeTof);
                m_transformator = CreateTofTransformator(factory, tof, hpcPresent, hpc);
                break;
            case kVoxenAnalysisFastSegment: {
                if (!readTof())
                    ThrowConstantsUnread(OmraError::VoxenFastConstantsMissing, __LINE__, "TOF fast",
                                         kCalibrationTypePsd);
                const int n = GetNumberOfSpecDataPoints();
                double refFull = 0.0;
                double urefl = 0.0;
                double parent = 0.0;
                if (!CVoxenUtil::GetDoubleParameter(refFull, kKeyRefFull, map) ||
                    !CVoxenUtil::GetDoubleParameter(urefl, kKeyUrefl, map) ||
                    !CVoxenUtil::GetDoubleParameter(parent, kKeyParent, map))
                    throw std::runtime_error(kPsdClassicNotSupported);
                std::vector<double> spc;
                std::vector<double> ocp;
                double calibrationParent = 0.0;
                if (!CVoxenUtil::GetPsdSegmentCalib(spc, ocp, calibrationParent, map)) {
                    std::string fastCal;
                    if (!ParsedText(fastCal, map, kKeyFastCal))
                        throw std::runtime_error(kPsdClassicNotSupported);
                    std::vector<double> classic;
                    if (CVoxenUtil::FindPsdClassicCalib(classic, fastCal, refFull, urefl))
                        throw std::runtime_error(kPsdClassicNotSupported);
                    if (!CVoxenUtil::GetFastCalibFromXml(spc, ocp, calibrationParent, refFull, fastCal))
                        throw std::runtime_error(kPsdClassicNotSupported);
                }
                m_transformator = CreatePsdTransformator(factory, tof, refFull, urefl, parent,
                                                         calibrationParent, n, spc, ocp, hpcPresent, hpc);
                break;
            }
            case kVoxenAnalysisVorm: {
                if (!readTof())
                    ThrowConstantsUnread(OmraError::VoxenTofConstantsMissing, __LINE__,
                                         "TOF linear/reflector", kCalibrationTypeVorm);
                const int n = GetNumberOfSpecDataPoints();
                VormCalibrationConstants vorm;
                int order = -1;
                const bool found =
                    CVoxenUtil::GetDoubleParameter(vorm.parent, kKeyParent, map) &&
                    CVoxenUtil::GetDoubleParameter(vorm.tvmrCor, kKeyTVmrCor, map) &&
                    CVoxenUtil::ParseDoubleList(
                        vorm.vmrCal, map.count(kKeyVmrCal) != 0 ? map.at(kKeyVmrCal) : std::string_view()) &&
                    CVoxenUtil::GetIntParameter(order, kKeyVmrOrd, map) &&
                    CVoxenUtil::GetDoubleParameter(vorm.calPrnt, kKeyCalPrnt, map) &&
                    CVoxenUtil::GetDoubleParameter(vorm.vmrBLo, kKeyVmrBLo, map) &&
                    CVoxenUtil::GetDoubleParameter(vorm.vmrBHi, kKeyVmrBHi, map);
                // The list is sized from the order: an order outside the coefficient range does
                // not convert.
                if (!found || order < 0 || order > CVoxenUtil::kMaxCalibrationOrder)
                    ThrowConstantsUnread(OmraError::VoxenVormConstantsMissing, __LINE__, "TOF vorm",
                                         kCalibrationTypeVorm);
                vorm.vmrCal.resize(static_cast<std::size_t>(order) + 1, 0.0);
                m_transformator = CreateVormTransformator(factory, tof, vorm, n, hpcPresent, hpc);
                break;
            }
            case kVoxenAnalysisIcr: {
                IcrCalibrationConstants icr;
                if (!CVoxenUtil::GetICRCalib(icr.si, icr.calmet, icr.mode, icr.tilt, icr.frLow, icr.swH,
                                             icr.ml3, icr.ml2, icr.ml1, map, kKeySi))
                    ThrowConstantsUnread(OmraError::VoxenIcrConstantsMissing, __LINE__, "ICR",
                                         kCalibrationTypeIcr);
                m_transformator = CreateIcrTransformator(factory, icr);
                break;
            }
            default:
                throw COMRAContentException(OmraError::UnknownVoxenAnalysisType, __FILE__, __LINE__,
                                            "no calibration for this kind of spectrum");
        }
    }
    m_calibrationStrategy = m_transformator ? m_transformator->GetCalibrationStrategy() : kVoxenNoCalibration;
}

void CVoxenReadSpectrum::TakeIcrLastIndex() {
    int si = 0;
    if (!CVoxenUtil::GetIntParameter(si, kKeySi, m_parameters)) return;  // GetIntensity reports it
    int mode = 0;
    if (!CVoxenUtil::GetIntParameter(mode, kKeyMode, m_parameters))
        CVoxenUtil::GetIntParameter(mode, kKeyDm, m_parameters);
    double frLow = 0.0;
    double swH = 0.0;
    if (mode == 1 && !(CVoxenUtil::GetDoubleParameter(frLow, kKeyFrLow, m_parameters) &&
                       CVoxenUtil::GetDoubleParameter(swH, kKeySwH, m_parameters)))
        mode = 0;
    m_icrLastIndex = IcrLastIndex(si, mode, frLow, swH);
}

int CVoxenReadSpectrum::GetNumberOfSpecDataPoints() const {
    const std::string& key = m_analysisType == kVoxenAnalysisIcr ? std::string(kKeySi) : m_countKey;
    return RequireParameter(key, __LINE__, "no point count");
}

bool CVoxenReadSpectrum::IsLittleEndian() const {
    const std::string key = m_analysisType == kVoxenAnalysisIcr ? std::string(kKeyBytordp) : m_byteOrderKey;
    return RequireParameter(key, __LINE__, "no byte order") == 0;
}

double CVoxenReadSpectrum::GetIntensityScale() const {
    const std::string key = m_analysisType == kVoxenAnalysisIcr ? std::string(kKeyNcProc) : m_scaleKey;
    return std::pow(2.0, RequireParameter(key, __LINE__, "no intensity exponent"));
}

const std::string& CVoxenReadSpectrum::IntensityFile() const {
    if (m_analysisType != kVoxenAnalysisIcr || m_processed == 1) return m_dataFile;
    // ICR data are read from the processed intensities, also for the acquired spectrum.
    if (m_icrIntensityFile.empty()) {
        std::string unused;
        std::string unusedPeakList;
        CVoxenWriteSpectrum(m_folder, 1, 1).GetFileNames(m_icrIntensityFile, unused, unusedPeakList);
    }
    return m_icrIntensityFile;
}

int CVoxenReadSpectrum::LastDeliveredIndex() const {
    const int last = m_analysisType == kVoxenAnalysisIcr ? m_icrLastIndex : GetNumberOfSpecDataPoints() - 1;
    if (last < 0) return last;
    // The axis is made without reading the intensities: a point count the intensity file cannot
    // hold would otherwise allocate for every point it claims. A reading of the intensities has
    // shown the file holding them already.
    const std::uintmax_t expected = (static_cast<std::uintmax_t>(last) + 1u) * sizeof(std::int32_t);
    if (m_intensityFileBytes && *m_intensityFileBytes >= expected) return last;
    const std::string& path = IntensityFile();
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (error) {
        throw COMRAFileException(OmraError::FileNotOpened, __FILE__, __LINE__, path,
                                 "CVoxenReadSpectrum: " + error.message());
    }
    if (bytes < expected) {
        throw COMRAFileException(OmraError::FileReadIncomplete, __FILE__, __LINE__, path,
                                 "CVoxenReadSpectrum: " + std::to_string(last + 1) + " points need " +
                                     std::to_string(expected) + " bytes, the file holds " +
                                     std::to_string(bytes));
    }
    return last;
}

void CVoxenReadSpectrum::GetIntensity(std::vector<double>& intensities) {
    m_intensityFileBytes.reset();  // known again once this reading succeeds
    const std::string& path = IntensityFile();
    const int count = GetNumberOfSpecDataPoints();
    const bool littleEndian = IsLittleEndian();
    VoxenRawIntensities raw;
    raw.Read(path, count);
    const double scale = GetIntensityScale();
    if (raw.Count() == 0) {
        intensities.clear();
        if (count <= 0) ThrowNoPoints(__LINE__, "no intensities", count);
        ThrowNoData(__LINE__, "no intensities");
    }
    // ICR spectra are cut to their last index, or padded with 0.0 up to it.
    const std::size_t delivered =
        m_analysisType == kVoxenAnalysisIcr ? static_cast<std::size_t>(m_icrLastIndex) + 1 : raw.Count();
    VoxenIntensityStatistics statistics;
    raw.Scale(littleEndian, scale, delivered, intensities, statistics);
    m_intensitySum = statistics.sum;
    m_minimumIntensity = statistics.minimum;
    m_maximumIntensity = statistics.maximum;
    m_statisticsValid = true;
    m_intensityFileBytes = raw.FileBytes();
}

void CVoxenReadSpectrum::GetIntensityRange(double& minimum, double& maximum) {
    if (!m_statisticsValid) {
        std::vector<double> intensities;
        GetIntensity(intensities);
    }
    minimum = m_minimumIntensity;
    maximum = m_maximumIntensity;
}

void CVoxenReadSpectrum::GetMZ(std::vector<double>& masses) const {
    if (!m_transformator) {
        masses.clear();
        throw COMRACalibrationException(OmraError::VoxenNoTransformator, __FILE__, __LINE__,
                                        "no calibration to compute m/z values", kCalibrationTypeNone);
    }
    const int last = LastDeliveredIndex();
    if (last < 0) {
        masses.clear();
        // Only a point count below 1 leaves no last index.
        ThrowNoPoints(__LINE__, "no m/z values", last + 1);
    } else {
        m_transformator->IndexToMass(0, last, masses);
    }
    if (masses.empty()) ThrowNoData(__LINE__, "no m/z values");
}

void CVoxenReadSpectrum::GetIndices(std::vector<double>& indices) const {
    const int count = LastDeliveredIndex() + 1;
    indices.resize(count > 0 ? static_cast<std::size_t>(count) : 0u);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<double>(i);
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
