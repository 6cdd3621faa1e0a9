/*
 * Turns the parameter texts of one acquired Voxen spectrum into typed values, and its scaled
 * intensities into the number type a caller asks for. CVoxenReadAcquSpectrum owns the reader
 * m_spectrum and passes requests on to m_values, which works on that same reader by reference, so
 * both see one parameter map. A parameter request walks the definitions of one value type, looks
 * each name up in the map and converts its text. Of the two factories at the end, the plain one
 * lets failures out, while the listing one turns damage confined to a single spectrum into a
 * report and an empty pointer.
 */
#include "backends/voxen/frontend/voxen_read_acqu_spectrum.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "backends/voxen/frontend/voxen_told_files.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/text_helper.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

using qorv::sys::NumberTextError;
using qorv::sys::NumberTextOptions;

// Room taken up front so that up to this many values are appended without regrowing the vector. It
// is no limit: a longer list still grows past it.
constexpr std::size_t kParameterReserve = 300;
constexpr char kNilGuidText[] = "00000000-0000-0000-0000-000000000000";
// Written to the output where no code can be given: by Polarity and SpectrumTypeCode together with
// the answer 0, by GetScanMode together with the answer 1.
constexpr int32_t kCodeNone = 255;

/// The normalised text of `key`; false when the key is absent or its stored text empty.
bool ValueText(std::string& out, const VoxenParameterMap& map, const std::string& key) {
    const auto found = map.find(key);
    // The test against end() has to come first, because the end iterator must not be dereferenced.
    // When the key is absent `out` is not written, so the callers here pass a fresh string.
    return found != map.end() && CVoxenUtil::ParseStringValue(out, found->second);
}

/// atoi of the normalised text of `key`: 0 when absent or when no number stands in front.
int AtoiOf(const VoxenParameterMap& map, const std::string& key) {
    std::string text;
    if (!ValueText(text, map, key)) return 0;
    const auto parsed =
        qorv::sys::parseInteger<int32_t>(text, NumberTextOptions().LeadingSpace().LeadingPlus());
    return parsed.ok() ? parsed.value : 0;
}

/// A number list as the parameter file stores it: a header word holding ".." ("(0..15)"), then
/// numbers up to the first word that is none. False unless at least one number was read.
template <class T>
bool ParseNumberList(std::vector<T>& out, std::string_view text) {
    // For "(0..3) 10 20 x 40" the header word is consumed and the result is 10 and 20: reading
    // stops at x, and 40 is dropped. The range in the header is not compared with the number of
    // values found. A text whose first word lacks ".." is refused as a whole, even if numbers
    // follow.
    std::istringstream words{std::string(text)};
    std::string word;
    if (!(words >> word) || word.find("..") == std::string::npos) return false;
    std::vector<T> values;
    while (words >> word) {
        if constexpr (std::is_same_v<T, double>) {
            const auto parsed = qorv::sys::parseReal(word, NumberTextOptions::StreamExtraction());
            if (!parsed.ok()) break;
            values.push_back(parsed.value);
        } else {
            const auto parsed = qorv::sys::parseInteger<T>(word, NumberTextOptions::StreamExtraction());
            if (!parsed.ok()) break;
            values.push_back(parsed.value);
        }
    }
    if (values.empty()) return false;
    // `out` is replaced only here, after at least one number was read, so a refused text leaves
    // the caller's vector as it was.
    out = std::move(values);
    return true;
}

// Chooses the conversion from T at compile time: integers and doubles go to CVoxenUtil, a text is
// normalised and decoded, a text list is split and each element decoded, and the remaining types
// are number lists for ParseNumberList. False means that the key gives no value of this type;
// ParameterValues then leaves the id out instead of delivering a default.
template <class T>
bool ConvertValue(T& out, const std::string& key, const VoxenParameterMap& map) {
    if constexpr (std::is_same_v<T, int32_t>) {
        return CVoxenUtil::GetIntParameter(out, key, map);
    } else if constexpr (std::is_same_v<T, double>) {
        return CVoxenUtil::GetDoubleParameter(out, key, map);
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Text values as UTF-8: parameter files are single-byte text of the acquisition
        // computer's code page unless they hold UTF-8 already.
        if (!ValueText(out, map, key)) return false;
        out = DecodeMakerText(out);
        return true;
    } else {
        const auto found = map.find(key);
        if (found == map.end()) return false;
        if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            if (!CVoxenUtil::ParseStringList(out, found->second)) return false;
            for (std::string& text : out) text = DecodeMakerText(text);
            return true;
        } else {
            return ParseNumberList(out, found->second);
        }
    }
}

}  // namespace

// The range is tested before the cast because converting a double that does not fit into an int32
// is undefined behaviour. NaN needs its own test in front, since it fails both comparisons and
// would reach the cast. Both limits are exact as doubles. So -3.7 gives -3, and 3000000000.0 gives
// 2147483647.
int32_t SaturatingIntensity(double value) noexcept {
    if (std::isnan(value)) return 0;
    constexpr double kLowest = static_cast<double>(std::numeric_limits<int32_t>::min());
    constexpr double kHighest = static_cast<double>(std::numeric_limits<int32_t>::max());
    if (value <= kLowest) return std::numeric_limits<int32_t>::min();
    if (value >= kHighest) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// The explicit comparisons keep values outside the float range away from the cast, where the
// language leaves the result undefined. NaN fails both comparisons and stays NaN through the cast.
float NarrowedIntensity(double value) noexcept {
    constexpr double kLargest = static_cast<double>(std::numeric_limits<float>::max());
    if (value > kLargest) return std::numeric_limits<float>::infinity();
    if (value < -kLargest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Tries each definition of type T against the parameter map and appends (id, value) for the names
// that convert: with three definitions, one of them absent from the map, two pairs come back and
// the answer is 2. Without definitions it answers 0 before the clear, so the caller's content
// stays. The body is in this .cpp, so other source files can use only the types instantiated
// explicitly below; a new type needs an instantiation there and a fitting branch in ConvertValue.
template <class T>
int32_t CVoxenSpectrumValues::ParameterValues(std::vector<std::pair<int32_t, T>>& values) const {
    const auto& definitions = m_spectrum.GetDefinitions();
    if (!definitions) return 0;
    values.clear();
    values.reserve(kParameterReserve);
    for (const auto& [name, id] : definitions->Of<T>()) {
        T value{};
        if (ConvertValue(value, name, m_spectrum.GetParameters())) values.emplace_back(id, std::move(value));
    }
    return values.empty() ? 0 : 2;
}

// The acquired and the processed spectrum take every value type.
template int32_t CVoxenSpectrumValues::ParameterValues(
    std::vector<std::pair<int32_t, std::vector<std::string>>>&) const;
template int32_t CVoxenSpectrumValues::ParameterValues(
    std::vector<std::pair<int32_t, std::vector<double>>>&) const;
template int32_t CVoxenSpectrumValues::ParameterValues(
    std::vector<std::pair<int32_t, std::vector<int32_t>>>&) const;
template int32_t CVoxenSpectrumValues::ParameterValues(std::vector<std::pair<int32_t, std::string>>&) const;
template int32_t CVoxenSpectrumValues::ParameterValues(std::vector<std::pair<int32_t, double>>&) const;
template int32_t CVoxenSpectrumValues::ParameterValues(std::vector<std::pair<int32_t, int32_t>>&) const;

int32_t CVoxenSpectrumValues::TextParameterValues(
    std::vector<std::pair<int32_t, std::string>>& values) const {
    // The answer is fixed before the folder is appended. A spectrum without any readable text
    // parameter therefore answers 0 even though `values` can then hold the folder's entry.
    const int32_t result = ParameterValues(values);
    const auto& definitions = m_spectrum.GetDefinitions();
    if (!definitions) return result;
    // The folder itself is offered under "CurrSpecFile"; the answer stays that of the files.
    for (const auto& [name, id] : definitions->strings) {
        if (name == kKeyCurrSpecFile) {
            values.emplace_back(id, m_spectrum.GetFolder());
            break;
        }
    }
    return result;
}

int32_t CVoxenSpectrumValues::CalibrationTransformator(
    READ::CalibrationTransformatorPtr& transformator) const {
    // Assigned even when empty, so a transformator the caller held from another spectrum does not
    // survive the answer 0.
    transformator = m_spectrum.GetTransformator();
    return transformator ? 2 : 0;
}

double VoxenParentMass(const VoxenParameterMap& parameters) {
    std::string text;
    if (!ValueText(text, parameters, kKeyParent)) return 0.0;
    // More than plain digits counts as a number here: leading space, a plus sign, and the
    // spellings of NaN and infinity. A value too small for a double becomes 0 and so reads as no
    // precursor. An out-of-range result keeps the value the parser supplies instead of falling
    // back to 0.
    const auto parsed = qorv::sys::parseReal(
        text, NumberTextOptions().LeadingSpace().LeadingPlus().NanAndInfinity().UnderflowToZero());
    return parsed.ok() || parsed.error == NumberTextError::OutOfRange ? parsed.value : 0.0;
}

int32_t CVoxenSpectrumValues::PrecursorMasses(std::vector<double>& masses) const {
    const double parent = VoxenParentMass(m_spectrum.GetParameters());
    // The exact comparison is sound because VoxenParentMass returns the literal 0.0 where there is
    // no mass; a stored "0" ends the same way. On the answer 0 `masses` is left untouched.
    if (parent == 0.0 || m_spectrum.GetAnalysisType() == kVoxenAnalysisTof) return 0;
    masses.push_back(parent);
    return 2;
}

// The stored ID takes precedence; the digest of the data file serves when the key is absent, its
// text is empty or it equals kNilGuidText. An ID that CGuid rejects by an exception does not fall
// back to the digest: `guid` is reset and the answer is 0.
int32_t CVoxenSpectrumValues::SpectrumGuid(CGuid& guid) const {
    const char* const key = m_spectrum.GetProcessed() == 0 ? kKeyIdRaw : kKeyId;
    std::string text;
    if (ValueText(text, m_spectrum.GetParameters(), key) && !text.empty() && text != kNilGuidText) {
        if (text == "0") return 2;
        // Each brace is optional and removed on its own, so the braced and the bare form end as
        // the same text. Emptiness is tested again before front(), because a text of just "}" is
        // empty after the first step.
        if (!text.empty() && text.back() == '}') text.pop_back();
        if (!text.empty() && text.front() == '{') text.erase(0, 1);
        try {
            guid = CGuid(text);
            return 2;
        } catch (const std::exception&) {
            guid = CGuid();
            return 0;
        }
    }
    guid = CVoxenUtil::GetFileDigestGuid(m_spectrum.GetDataFile());
    return 2;
}

// ICR spectra give the polarity by the sign of a voltage, the others by a stored code, and the two
// run in opposite directions: -4500 gives 0 and 4500 gives 1, while the code 1 gives 0 and the
// code 0 gives 1. A voltage of exactly 0, like an absent key or an unreadable text, leaves
// kCodeNone and answers 0.
int32_t CVoxenSpectrumValues::Polarity(int32_t& polarity) const {
    std::string text;
    const bool present = ValueText(text, m_spectrum.GetParameters(),
                                   m_spectrum.GetAnalysisType() == kVoxenAnalysisIcr ? kKeyHvo : kKeyPolari);
    polarity = kCodeNone;
    if (present && m_spectrum.GetAnalysisType() == kVoxenAnalysisIcr) {
        std::istringstream in(text);
        double voltage = 0.0;
        // Only the front of the text has to be a number: "-4500 V" reads as -4500. The code branch
        // below is stricter and refuses a text that reads only in part.
        if (in >> voltage) {
            if (voltage < 0.0) polarity = 0;
            if (voltage > 0.0) polarity = 1;
        }
    } else if (present) {
        // A code ("01", "+1", "1 $$ positive"); a value that is no code, or neither 0 nor 1,
        // names no polarity, and the reading tells it. One read only in part ("1.5", "1 1")
        // is no code: its first digit is not what it says.
        int value = -1;
        if (CVoxenUtil::ParseCodeValue(value, text)) {
            if (value == 0) polarity = 1;
            if (value == 1) polarity = 0;
        }
    }
    return polarity == kCodeNone ? 0 : 2;
}

// The kind is worked out from the spectrum's calibration strategy, not taken from GetAnalysisType
// of the spectrum. Without a calibration it stays unknown, which ends in the default case with
// kCodeNone and the answer 0.
int32_t CVoxenSpectrumValues::SpectrumTypeCode(int32_t& code) const {
    const VoxenParameterMap& map = m_spectrum.GetParameters();
    const int strategy = m_spectrum.GetCalibrationStrategy();
    VoxenAnalysisType kind = kVoxenAnalysisUnknown;
    if (strategy != kVoxenNoCalibration) {
        // Only the linear strategy looks at the data type to tell its kinds apart; the others pass
        // a fixed 1. An absent key counts as data type 0.
        const int subKind = strategy == kVoxenLinearCalibration ? AtoiOf(map, kKeyDataTyp) : 1;
        kind = CVoxenUtil::GetAnalysisType(strategy, subKind);
    }
    // Matters for TOF alone, where any nonzero number selects the variant code. An absent or
    // unreadable flag gives 0 and so the plain TOF code.
    const int flag = AtoiOf(map, kKeyAqopM);
    switch (kind) {
        case kVoxenAnalysisTof:
            code = flag != 0 ? kVoxenSpectrumTypeTofVariant : kVoxenSpectrumTypeTof;
            return 2;
        case kVoxenAnalysisFastSegment:
            code = kVoxenSpectrumTypeFastSegment;
            return 2;
        case kVoxenAnalysisFast:
            code = kVoxenSpectrumTypeFast;
            return 2;
        case kVoxenAnalysisVorm:
            code = kVoxenSpectrumTypeVorm;
            return 2;
        case kVoxenAnalysisIcr:
            code = kVoxenSpectrumTypeIcr;
            return 2;
        default:
            code = kCodeNone;
            return 0;
    }
}

void CVoxenSpectrumValues::Intensities(std::vector<double>& intensities) const {
    m_spectrum.GetIntensity(intensities);
}

// The values are read as doubles into a temporary vector and then narrowed one by one, so a
// spectrum of 1,000,000 points briefly needs 8,000,000 bytes beside the output.
void CVoxenSpectrumValues::Intensities(std::vector<float>& intensities) const {
    std::vector<double> values;
    m_spectrum.GetIntensity(values);
    intensities.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) intensities[i] = NarrowedIntensity(values[i]);
}

void CVoxenSpectrumValues::Intensities(std::vector<int32_t>& intensities) const {
    std::vector<double> values;
    m_spectrum.GetIntensity(values);
    intensities.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) intensities[i] = SaturatingIntensity(values[i]);
}

// m_values keeps a reference to m_spectrum, so the class declares m_spectrum first: members are
// built in declaration order and destroyed in reverse. That reference is not const and m_spectrum
// is mutable, which lets the const getters below start a reading that changes the reader.
CVoxenReadAcquSpectrum::CVoxenReadAcquSpectrum(const std::string& folder, VoxenAnalysisType analysisType,
                                               CVoxenReadSpectrum::Definitions definitions,
                                               const VoxenSpectrumFileNames* knownFiles)
    : m_spectrum(folder, analysisType, 0, std::move(definitions), knownFiles), m_values(m_spectrum) {}

int32_t CVoxenReadAcquSpectrum::GetParameterValues(
    std::vector<std::pair<int32_t, std::vector<std::string>>>& values) const {
    return Translated([&] { return m_values.ParameterValues(values); });
}
int32_t CVoxenReadAcquSpectrum::GetParameterValues(
    std::vector<std::pair<int32_t, std::vector<double>>>& values) const {
    return Translated([&] { return m_values.ParameterValues(values); });
}
int32_t CVoxenReadAcquSpectrum::GetParameterValues(
    std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) const {
    return Translated([&] { return m_values.ParameterValues(values); });
}
// The one overload that calls TextParameterValues instead of ParameterValues, so that the folder's
// entry joins the text values.
int32_t CVoxenReadAcquSpectrum::GetParameterValues(
    std::vector<std::pair<int32_t, std::string>>& values) const {
    return Translated([&] { return m_values.TextParameterValues(values); });
}
int32_t CVoxenReadAcquSpectrum::GetParameterValues(std::vector<std::pair<int32_t, double>>& values) const {
    return Translated([&] { return m_values.ParameterValues(values); });
}
int32_t CVoxenReadAcquSpectrum::GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values) const {
    return Translated([&] { return m_values.ParameterValues(values); });
}

int32_t CVoxenReadAcquSpectrum::GetCalibrationTransformator(
    READ::CalibrationTransformatorPtr& transformator) const {
    return Translated([&] { return m_values.CalibrationTransformator(transformator); });
}

int32_t CVoxenReadAcquSpectrum::GetPrecursorMasses(std::vector<double>& masses) const {
    return m_values.PrecursorMasses(masses);
}

int32_t CVoxenReadAcquSpectrum::GetTimeStamp(double& seconds) const {
    seconds = 0.0;
    return 1;
}

int32_t CVoxenReadAcquSpectrum::QueryCondition(int32_t /*condition*/) const { return 0; }

int32_t CVoxenReadAcquSpectrum::GetPolarity(int32_t& polarity) const { return m_values.Polarity(polarity); }

int32_t CVoxenReadAcquSpectrum::GetScanMode(int32_t& scanMode) const {
    scanMode = kCodeNone;
    return 1;
}

int32_t CVoxenReadAcquSpectrum::GetAcquisitionMode(int32_t& acquisitionMode) const {
    return m_values.SpectrumTypeCode(acquisitionMode);
}

int32_t CVoxenReadAcquSpectrum::GetSpectrumKey(SpectrumTypeKey& key) const {
    key = SpectrumTypeKey(SpectrumTypeKey::kInvalidCode, SpectrumTypeKey::kInvalidCode,
                          SpectrumTypeKey::kInvalidCode, SpectrumTypeKey::kInvalidLevel);
    return 0;
}

int32_t CVoxenReadAcquSpectrum::QueryIndexedValue1(int32_t, int32_t) const { return 0; }
int32_t CVoxenReadAcquSpectrum::QueryIndexedValue2(int32_t, int32_t) const { return 0; }
int32_t CVoxenReadAcquSpectrum::QueryIndexedValue3(int32_t, int32_t) const { return 0; }

int32_t CVoxenReadAcquSpectrum::GetSpectrumGuid(CGuid& guid) const { return m_values.SpectrumGuid(guid); }

// Int32 is how the raw file stores its values, not the range of what is delivered: after scaling,
// a value can exceed it, which is why the int32 overload saturates.
DataElementType CVoxenReadAcquSpectrum::GetDataType() const { return DataElementType::Int32; }

void CVoxenReadAcquSpectrum::GetIntensities(std::vector<double>& intensities) const {
    m_values.Intensities(intensities);
}
void CVoxenReadAcquSpectrum::GetIntensities(std::vector<float>& intensities) const {
    m_values.Intensities(intensities);
}
void CVoxenReadAcquSpectrum::GetIntensities(std::vector<uint32_t>& intensities) const { intensities.clear(); }
void CVoxenReadAcquSpectrum::GetIntensities(std::vector<int32_t>& intensities) const {
    m_values.Intensities(intensities);
}

void CVoxenReadAcquSpectrum::GetMasses(std::vector<double>& masses) const {
    Translated([&] { m_spectrum.GetMZ(masses); });
}

void CVoxenReadAcquSpectrum::GetIndices(std::vector<double>& indices) const {
    m_spectrum.GetIndices(indices);
}

void CVoxenReadAcquSpectrum::GetMassRange(double& low, double& high) const {
    m_spectrum.GetIntensityRange(low, high);
}

int32_t CVoxenReadAcquSpectrum::GetRawCount(uint32_t& /*count*/) const { return 1; }

// Gives a spectrum or an exception, and reports nothing itself. Unlike the listing factory below,
// it does not call CheckPointsReadable.
std::shared_ptr<CVoxenReadAcquSpectrum> CreateVoxenReadAcquSpectrum(
    const std::string& folder, VoxenAnalysisType analysisType, CVoxenReadSpectrum::Definitions definitions,
    const VoxenSpectrumFileNames* knownFiles) {
    return Translated([&] {
        // Not make_shared: a proxy keeps a weak reference to the spectrum for as long as the
        // listing lives, and a weak reference keeps the storage of a spectrum made together with
        // its counts; made apart, only the counts stay once the spectrum is released.
        return std::shared_ptr<CVoxenReadAcquSpectrum>(
            new CVoxenReadAcquSpectrum(folder, analysisType, std::move(definitions), knownFiles));
    });
}

// Sorts failures into two groups: damage that belongs to this spectrum is reported and gives an
// empty pointer, so callers must test the result, and everything else leaves as an exception. The
// handlers rely on TranslateCurrentException not returning; if it did, a failure of the second
// kind would run on into lost() and be taken for a damaged spectrum.
std::shared_ptr<CVoxenReadAcquSpectrum> CreateListedVoxenReadAcquSpectrum(
    const std::string& folder, VoxenAnalysisType analysisType, CVoxenReadSpectrum::Definitions definitions,
    const VoxenSpectrumFileNames* knownFiles) {
    const auto lost = [&folder](const std::string& damage) {
        // Its points cannot be placed on m/z, or not read: the spectrum is lost, the others are not.
        if (ScopedVoxenToldFiles::ToTell(folder + "\ncalibration constants"))
            ReportDamage("spectrum folder " + folder + " skipped: " + damage);
        // Stands outside the ToTell check: the lost profile data is reported on each failed
        // creation, while the damage text is held back once the folder's key has been told.
        ReportSpectrumDataLost(SpectrumDataKind::Profile, damage);
    };
    try {
        std::shared_ptr<CVoxenReadAcquSpectrum> spectrum(
            new CVoxenReadAcquSpectrum(folder, analysisType, std::move(definitions), knownFiles));
        // An earlier reading of the folder in this listing found its points readable already.
        if (knownFiles == nullptr || !knownFiles->parametersChecked)
            spectrum->Spectrum().CheckPointsReadable();
        return spectrum;
    } catch (const COMRAContentException& failure) {
        // The spectrum's own files, damaged: a parameter file empty or without entries, a point
        // count, exponent or byte order that does not read, a point count below 1, an intensity
        // file cut short. Each names its file and what is wrong with it; any other failure is
        // not the spectrum's alone.
        const int32_t code = failure.GetErrorCode();
        // All three conditions must hold. One of the four codes without a detail or without a file
        // path cannot be pinned on a file of this spectrum, so it is passed on.
        const bool own =
            (code == OmraError::VoxenParameterUnreadable || code == OmraError::EmptyParameterFile ||
             code == OmraError::FileReadIncomplete || code == OmraError::VoxenNoSpectrumData) &&
            !failure.GetDetail().empty() && !failure.GetFilePath().empty();
        if (!own) TranslateCurrentException();
        lost(failure.what());
        return nullptr;
    } catch (const COMRACalibrationException& failure) {
        // A failure that names no constant (the parameter files are gone) is not the spectrum's.
        if (failure.GetDetail().empty()) TranslateCurrentException();
        // A closed list: a calibration error that is not named here leaves as an exception. The
        // missing-constants code of a new calibration kind has to be added, or one damaged folder
        // would raise an error instead of being skipped alone.
        switch (failure.GetErrorCode()) {
            case OmraError::VoxenTofConstantsMissing:
            case OmraError::VoxenFastConstantsMissing:
            case OmraError::VoxenLinearConstantsMissing:
            case OmraError::VoxenVormConstantsMissing:
            case OmraError::VoxenIcrConstantsMissing:
                break;
            default:
                TranslateCurrentException();
        }
        lost(failure.what());
        return nullptr;
    } catch (...) {
        // No return follows, so control must not come back from this call; running off the end of
        // a function that returns a value is undefined behaviour.
        TranslateCurrentException();
    }
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
