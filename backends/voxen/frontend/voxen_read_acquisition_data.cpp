/*
 * Presents one Voxen folder tree as an acquired-data object that doubles as its own meta
 * information. The opener constructs it, which scans the tree at once, and then gives it a weak
 * reference to itself, without which no meta information can be handed out. Questions about
 * spectra, raw files and precursors go to the analysis member, which holds the folder list and the
 * scan's listings. Meta values are looked up by key in the ACQUS, then the PROCS, of one folder,
 * the first whose acquisition mode can be told, and are converted here. Where the format offers
 * nothing, a fixed code is returned; whether the output is then emptied or left alone differs
 * between methods.
 */
#include "backends/voxen/frontend/voxen_read_acquisition_data.h"

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/date_time_text.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

using READ::CGuid;

namespace {

constexpr int32_t kIonSourceVoxen = 7;

/// "InstTyp" of the first spectrum folder: true with `type` when it holds a number; false when
/// it is absent or empty (a writer given no instrument type writes "<>"). The number is read
/// strictly (an optional sign and digits only, within 32 bits); anything else is
/// COMRAContentException VoxenParameterUnreadable naming the file, the key and the text.
bool ReadInstrumentType(const CVoxenReadAnalysis& analysis, int32_t& type) {
    std::string text;
    std::string file;
    // `file` receives whichever of the two parameter files gave the value, so the error below can
    // name the right one. On false, `type` keeps the caller's value.
    if (analysis.ReadFirstParameter(kKeyInstTyp, text, &file) != READ::kDelivered || text.empty())
        return false;
    const auto parsed =
        qorv::sys::parseInteger<int32_t>(text, qorv::sys::NumberTextOptions().WholeText().LeadingPlus());
    if (!parsed.ok()) {
        COMRAContentException error(
            OmraError::VoxenParameterUnreadable, __FILE__, __LINE__,
            std::string("parameter ") + kKeyInstTyp + " is not a number: \"" + text + "\"");
        error.AddFilePath(file);
        throw error;
    }
    type = parsed.value;
    return true;
}

/// The number at the front of the "InstrID" text, when there is one that fits a float.
void ReadInstrumentNumber(float& number, const std::string& text) {
    // Text after the number is ignored, and `number` keeps its old value when no number leads the
    // text. The range check comes before the cast because converting a double beyond float's range
    // is undefined; it also turns away NaN, for which the comparison is false.
    const auto parsed = qorv::sys::parseReal(text, qorv::sys::NumberTextOptions::StreamExtraction());
    if (parsed.ok() && std::fabs(parsed.value) <= static_cast<double>(std::numeric_limits<float>::max())) {
        number = static_cast<float>(parsed.value);
    }
}

}  // namespace

// Several types share one code, so the type cannot be recovered from it: 9 and 10 both give 265.
// -1 is the sentinel the callers below test for, so no real instrument may be given a negative
// code.
int16_t VoxenInstrumentCode(int32_t instrumentType) noexcept {
    switch (instrumentType) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            // Type 0 gives 256 and type 8 gives 264; from 9 on the codes no longer follow the type
            // and are listed one by one.
            return static_cast<int16_t>(256 + instrumentType);
        case 9:
        case 10:
            return 265;
        case 11:
        case 15:
            return 266;
        case 12:
        case 13:
        case 16:
        case 17:
            return 267;
        case 14:
        case 18:
            return 269;
        default:
            return -1;
    }
}

std::string VoxenInstrumentName(int32_t instrumentType) {
    const int16_t code = VoxenInstrumentCode(instrumentType);
    if (code < 0) return std::string();
    return "Pilx TOF " + std::to_string(code);
}

// All scanning happens in the member's constructor, so a missing path or a tree without FID files
// throws from here and no half-built object exists.
CVoxenReadAcquisitionData::CVoxenReadAcquisitionData(const std::string& path) : m_analysis(path) {}

// ---- IAcquiredData --------------------------------------------------------------------------------

CGuid CVoxenReadAcquisitionData::GetSecondaryGuid() const { return CGuid(); }

int32_t CVoxenReadAcquisitionData::QueryCapability(int32_t /*capability*/) const {
    return READ::kNotProvided;
}

int32_t CVoxenReadAcquisitionData::GetAnalysisGuid(CGuid& guid) const {
    return Translated([&]() -> int32_t {
        std::string text;
        if (m_analysis.ReadFirstParameter(kKeyRunGuid, text) != READ::kDelivered) return READ::kNoValue;
        // Both spellings mean that no identifier was stored, so neither is passed on to be parsed.
        // Unlike an absent key, they overwrite `guid`.
        if (text.empty() || text == "0") {
            guid = CGuid();
            return READ::kNoValue;
        }
        guid = CGuid(text);
        return READ::kDelivered;
    });
}

bool CVoxenReadAcquisitionData::IsBeingAcquired() const { return false; }

int32_t CVoxenReadAcquisitionData::Refresh() const { return READ::kNoValue; }

// The reference is weak because a shared one held by the object itself would keep it alive
// forever. The result is null until SetSelfReference has been called.
std::shared_ptr<const READ::IAcquiredDataMetaInfo> CVoxenReadAcquisitionData::GetMetaInfo() const {
    return m_self.lock();
}

std::shared_ptr<const READ::IInstrumentInfo> CVoxenReadAcquisitionData::GetInstrumentInfo() const {
    return nullptr;
}

std::shared_ptr<const READ::IAcquiredDataParameter> CVoxenReadAcquisitionData::GetParameters() const {
    return nullptr;
}

std::shared_ptr<const READ::IQuickInfo> CVoxenReadAcquisitionData::GetQuickInfo() const { return nullptr; }

std::shared_ptr<const READ::IExtensionObject> CVoxenReadAcquisitionData::GetExtensionObject() const {
    return nullptr;
}

int32_t CVoxenReadAcquisitionData::GetSegments(
    std::vector<std::shared_ptr<const READ::ISegment>>& segments) const {
    segments.clear();
    return READ::kNotProvided;
}

int32_t CVoxenReadAcquisitionData::GetSegmentsSinceRefresh(
    std::vector<std::shared_ptr<const READ::ISegment>>& /*segments*/) const {
    return READ::kNoValue;
}

// Each call builds new proxies that share a new slot for the spectrum built last. The result is 1
// for a single spectrum, 16 for several and -1 for none, not the usual delivered code. The first
// call uses up the scan's listings, after which VisitFolderListings has nothing to give.
int32_t CVoxenReadAcquisitionData::GetSpectra(
    std::vector<std::shared_ptr<const READ::IMSSpectrum>>& spectra) const {
    return m_analysis.GetAcquiredSpectra(spectra);
}

// The folder list dates from construction: folders added since then are not found, though files
// missing from a known folder by now are noticed.
int32_t CVoxenReadAcquisitionData::RefreshAndGetSpectra(
    std::vector<std::shared_ptr<const READ::IMSSpectrum>>& spectra) const {
    return m_analysis.GetAcquiredSpectra(spectra);
}

int32_t CVoxenReadAcquisitionData::GetSpectraSinceLast(
    std::vector<std::shared_ptr<const READ::IMSSpectrum>>& /*spectra*/) const {
    return READ::kNoValue;
}

int32_t CVoxenReadAcquisitionData::GetSpectrumIdIndexMap(std::map<double, int32_t>& idToIndex) const {
    return Translated([&]() -> int32_t {
        idToIndex.clear();
        return READ::kNoValue;
    });
}

// `false` asks for the identifiers of the acquired data, with a digest of the FID file where none
// is stored. The indices count all scanned folders, including those GetSpectra leaves out.
int32_t CVoxenReadAcquisitionData::GetGuidIndexMap(std::map<CGuid, int32_t>& guidToIndex) const {
    return m_analysis.GetGuidIndexMap(guidToIndex, false);
}

READ::AnalysisKind CVoxenReadAcquisitionData::GetAnalysisKind() const {
    READ::AnalysisKind kind;
    kind.value0 = 0;
    kind.spectrumMultiplicity = 1;
    kind.value2 = 7;
    kind.value3 = 0;
    return kind;
}

int32_t CVoxenReadAcquisitionData::VisitRawFiles(
    const std::function<void(const std::string& file)>& visit) const {
    m_analysis.VisitRawFiles([&](const std::string&, const std::string& fidFile) { visit(fidFile); });
    return READ::kDelivered;
}

// `index` counts listed spectra only, so the look-up steps over folders left out: with folder 1 of
// four left out, index 1 names the file of folder 2.
int32_t CVoxenReadAcquisitionData::GetSpectrumRawFile(int32_t index, std::string& file) const {
    // Must come before the cast: -1 would become the largest size_t, and stepping over a left-out
    // folder would wrap it round to 0, a valid place.
    if (index < 0) return READ::kNoValue;
    std::optional<std::string> found = m_analysis.RawFileOf(static_cast<std::size_t>(index));
    if (!found) return READ::kNoValue;
    file = std::move(*found);
    return READ::kDelivered;
}

// `place` counts all scanned folders, left-out ones included, unlike the index of
// GetSpectrumRawFile. Parameter files that do not settle the count give kWithheld instead of a
// guess.
int32_t CVoxenReadAcquisitionData::GetPrecursorCountAt(uint32_t place, uint32_t& count) const {
    return m_analysis.PrecursorCountAt(place, count);
}

// `visit` runs while the scan's mutex is held, and that mutex is not recursive: the callback must
// not ask this object for spectra or raw files.
int32_t CVoxenReadAcquisitionData::VisitFolderListings(
    const std::function<void(const std::string& folder,
                             const std::vector<lumivane::platform::FolderEntry>& entries)>& visit) const {
    return m_analysis.VisitScanListings(visit) ? READ::kDelivered : READ::kNotProvided;
}

// ---- parameter definitions ----------------------------------------------------------------------

int32_t CVoxenReadAcquisitionData::GetParameterDefinitions(
    std::map<std::string, int32_t>& definitions) const {
    // Null when no definitions exist for the analysis's spectrum type; the caller's map is then
    // left as it was.
    const auto& source = m_analysis.Definitions();
    return source ? source->GetParameterDefinitions(definitions) : READ::kNoValue;
}

int32_t CVoxenReadAcquisitionData::GetParameterDefinitionsAlt(
    std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& definitions) const {
    const auto& source = m_analysis.Definitions();
    return source ? source->GetParameterDefinitionsAlt(definitions) : READ::kNoValue;
}

// ---- IAcquiredDataMetaInfo ------------------------------------------------------------------------

int32_t CVoxenReadAcquisitionData::GetMicrosecondsPerTick(int32_t& microseconds) const {
    microseconds = -1;
    return READ::kNotProvided;
}

int32_t CVoxenReadAcquisitionData::GetAnalysisName(std::string& text) const {
    text = m_analysis.AnalysisPath();
    return READ::kDelivered;
}

int32_t CVoxenReadAcquisitionData::GetOperatorName(std::string& text) const {
    return m_analysis.ReadFirstParameter(kKeyOpId, text);
}

int32_t CVoxenReadAcquisitionData::GetAcquisitionDateTime(std::string& text) const {
    return m_analysis.ReadAcquisitionDateTime(text);
}

// An unknown type such as 19 still writes -1 to `kind.code` but gives 0. `kind.value` changes only
// when "InstrID" starts with a usable number.
int32_t CVoxenReadAcquisitionData::GetInstrumentKind(READ::InstrumentKind& kind) const {
    int32_t result = READ::kNoValue;
    int32_t type = 0;
    if (ReadInstrumentType(m_analysis, type)) {
        kind.code = VoxenInstrumentCode(type);
        if (kind.code != -1) {
            std::string number;
            if (m_analysis.ReadFirstParameter(kKeyInstrId, number) == READ::kDelivered) {
                ReadInstrumentNumber(kind.value, number);
            }
            result = READ::kDelivered;
        }
    }
    // Comes last so that FT-ICR overrides whatever code "InstTyp" gave. An unreadable "InstTyp"
    // has already thrown by then, for FT-ICR too.
    if (m_analysis.IsIcr()) {
        kind.code = kVoxenIcrInstrumentCode;
        std::string number;
        if (m_analysis.ReadFirstParameter(kKeyInstrId, number) == READ::kDelivered) {
            ReadInstrumentNumber(kind.value, number);
        }
        result = READ::kDelivered;
    }
    return result;
}

// Here "InstTyp" takes precedence, the reverse of GetInstrumentKind: an FT-ICR analysis holding
// type 9 is named "Pilx TOF 265" while its code is 528. The series name is used only when the key
// is absent or empty.
int32_t CVoxenReadAcquisitionData::GetInstrumentName(std::string& text) const {
    text.clear();
    int32_t type = 0;
    if (ReadInstrumentType(m_analysis, type)) {
        text = VoxenInstrumentName(type);
    } else if (m_analysis.IsIcr()) {
        text = kVoxenIcrSeriesName;
    }
    return READ::Delivered(!text.empty());
}

int32_t CVoxenReadAcquisitionData::GetDescription(std::string& text) const {
    text.clear();
    return READ::kNoValue;
}

int32_t CVoxenReadAcquisitionData::GetAnalysisNumber(int32_t& number) const {
    number = 0;
    return READ::kNotProvided;
}

int32_t CVoxenReadAcquisitionData::ReadSoftware(std::string& name, std::string& version) const {
    std::string text;
    if (m_analysis.ReadFirstParameter(kKeyQkVer, text) != READ::kDelivered) return READ::kNoValue;
    // Splits at white space, and words after the second are ignored: "Abc 1.2 x" gives "Abc" and
    // "1.2".
    std::istringstream words(text);
    std::string word;
    if (words >> word) {
        name = word;
        if (words >> word) version = word;
    }
    return READ::Delivered(!name.empty() && !version.empty());
}

// Needs both words to count as delivered: a "QKVer" of one word sets `text`, yet the local version
// stays empty and the result says so.
int32_t CVoxenReadAcquisitionData::GetAcquisitionSoftware(std::string& text) const {
    std::string version;
    return ReadSoftware(text, version);
}

int32_t CVoxenReadAcquisitionData::GetAcquisitionSoftwareVersion(std::string& text) const {
    std::string name;
    return ReadSoftware(name, text);
}

int32_t CVoxenReadAcquisitionData::GetAcquisitionMethod(std::string& text) const {
    return m_analysis.ReadFirstParameter(kKeyAcqMeth, text);
}

int32_t CVoxenReadAcquisitionData::GetSampleName(std::string& /*text*/) const { return READ::kNoValue; }

int32_t CVoxenReadAcquisitionData::GetSampleComment(std::string& /*text*/) const {
    return READ::kNotProvided;
}

int32_t CVoxenReadAcquisitionData::GetIonSourceType(int32_t& type) const {
    if (m_analysis.IsIcr()) {
        type = 0;
        return READ::kNoValue;
    }
    type = kIonSourceVoxen;
    return READ::kDelivered;
}

int32_t CVoxenReadAcquisitionData::HasCalibration() const { return READ::kNotProvided; }

int32_t CVoxenReadAcquisitionData::GetReferenceCalibrators(
    std::map<SpectrumTypeKey, std::shared_ptr<ICalibrationInformationCommon>>& calibrators) const {
    calibrators.clear();
    return READ::kNotProvided;
}

std::shared_ptr<const READ::IAcquiredData> OpenVoxenAcquiredData(const std::string& path) {
    try {
        auto analysis = std::make_shared<CVoxenReadAcquisitionData>(path);
        // Has to follow make_shared, since a weak reference can only be taken from an owning
        // pointer, and precede the return, so that no caller sees an object without its meta
        // information.
        analysis->SetSelfReference(analysis);
        return analysis;
    } catch (...) {
        // Nothing is returned after this call, so it must leave by throwing.
        TranslateCurrentException();
    }
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
