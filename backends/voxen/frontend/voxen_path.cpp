/*
 * Keeps the parts of a spectrum path as text and counters and joins them on demand. The analysis
 * type decides which MS/MS part and folder name are formed. GetSpectrumPath checks candidates
 * against the disk and leaves the counters at the values it settled on; it creates nothing, and
 * its result stops short of the innermost folder, which GetSpectrumDirName names.
 */
#include "backends/voxen/frontend/voxen_path.h"

#include "backends/voxen/frontend/voxen_util.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/path_helper.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

using lumivane::platform::kPathSeparator;

constexpr char kBufferLetter[] = "S";
constexpr char kModeLinear[] = "Lin";
constexpr char kModeReflector[] = "Ref";
constexpr char kFastWord[] = "FAST";
constexpr char kVormWord[] = "Vorm";

std::string Trimmed(std::string text) {
    TrimWhitespace(text);
    return text;
}

[[noreturn]] void ThrowFolderNameUnknown(const char* operation) {
    throw COMRAContentException(OmraError::VoxenFolderNameUnknown, __FILE__, __LINE__, operation);
}

bool IsExistingFolder(const std::string& path) {
    try {
        return GetPathKind(path) == PathKind::Folder;
    } catch (...) {
        // A path that cannot be examined counts as no folder.
        return false;
    }
}

}  // namespace

std::unique_ptr<IVoxenPath> CreateVoxenPath() { return std::make_unique<VoxenPath>(); }

void VoxenPath::SetSampleName(const std::string& text) { m_sampleName = Trimmed(text); }

void VoxenPath::SetSampleSuffix(const std::string& text) { m_sampleSuffix = Trimmed(text); }

void VoxenPath::SetChipNumber(const std::string& text) { m_chipNumber = Trimmed(text); }

void VoxenPath::SetSpotNumber(const std::string& text) { m_spotNumber = Trimmed(text); }

void VoxenPath::SetBufferType(int bufferType) {
    switch (bufferType) {
        case 0:
            m_bufferType.clear();
            break;
        case 1:
            m_bufferType = kBufferLetter;
            break;
        default:
            // Throws before any assignment, so the earlier letter survives a rejected value.
            ThrowFolderNameUnknown("VoxenPath::SetBufferType");
    }
}

void VoxenPath::SetAcquisitionMode(int spectrumType) {
    m_analysisType = CVoxenUtil::SpectrumTypeToAnalysisType(spectrumType);
    switch (spectrumType) {
        case kVoxenSpectrumTypeTof:
            m_modePart = kModeLinear;
            break;
        case kVoxenSpectrumTypeTofVariant:
        case kVoxenSpectrumTypeFastSegment:
        case kVoxenSpectrumTypeFast:
        case kVoxenSpectrumTypeVorm:
            m_modePart = kModeReflector;
            break;
        // The mode part stays although the analysis type above has already changed; if no listed
        // code came before, it is still the default "Mode".
        default:
            break;
    }
}

void VoxenPath::SetParentMass(double mass) { m_parentMass = qorv::sys::formatFixed(mass, 4); }

// The flag is tested first, so a FAST segment gets its name even when GenerateSpectrumDir would
// throw for the analysis type.
std::string VoxenPath::GetSpectrumDirName() { return m_fastSegment ? kFastWord : GenerateSpectrumDir(); }

std::string VoxenPath::GenerateSpectrumDir() const {
    switch (m_analysisType) {
        case kVoxenAnalysisTof:
        case kVoxenAnalysisFastSegment:
        case kVoxenAnalysisVorm:
            // Segment 1, buffer letter S and mode Ref give "1SRef"; without a buffer letter and
            // with mode Lin the name is "1Lin".
            return qorv::sys::formatInteger(m_segmentNumber) + m_bufferType + m_modePart;
        case kVoxenAnalysisFast:
            return kFastWord;
        default:
            ThrowFolderNameUnknown("VoxenPath::GenerateSpectrumDir");
    }
}

std::string VoxenPath::GenerateMSMSPart(bool repeatVorm) const {
    // A counter of 1 is left out of the name, so numbering becomes visible from "_2" on.
    const std::string counter = m_msmsCounter != 1 ? "_" + qorv::sys::formatInteger(m_msmsCounter) : "";
    const std::string separator(1, kPathSeparator);
    switch (m_analysisType) {
        case kVoxenAnalysisTof:
            return "";
        case kVoxenAnalysisFastSegment:
            return separator + m_parentMass + "." + kFastWord + counter;
        case kVoxenAnalysisFast:
            // Here the counter follows the mass, as in "1234.5000_2.FAST", whereas a FAST segment
            // carries it last, as in "1234.5000.FAST_2".
            return separator + m_parentMass + counter + "." + kFastWord;
        case kVoxenAnalysisVorm:
            return separator + m_parentMass + "." + kVormWord + counter +
                   (repeatVorm ? std::string(".") + kVormWord : std::string());
        default:
            ThrowFolderNameUnknown("VoxenPath::GenerateMSMSPart");
    }
}

std::string VoxenPath::RunLevelText() const {
    std::string text = m_sampleName;
    if (!m_sampleSuffix.empty()) text += "_" + m_sampleSuffix;
    text += kPathSeparator;
    text += m_chipNumber + "_" + m_spotNumber;
    text += kPathSeparator;
    text += qorv::sys::formatInteger(m_runNumber);
    return text;
}

std::string VoxenPath::GetSpectrumPath(const std::string& root) {
    const std::string normalized = NormalizePath(root);
    const auto runPath = [&] { return normalized + kPathSeparator + RunLevelText(); };
    // The last run folder of an unbroken sequence from the current run number on.
    while (IsExistingFolder(runPath())) ++m_runNumber;
    // The loop stopped one past the last existing run, so step back to it: with runs 1 to 3 on
    // disk it stopped at 4, and 3 is kept. If run 1 is missing, the number stays 1.
    if (m_runNumber > 1) --m_runNumber;

    // The FAST segment flag doubles as repeatVorm, so a Vorm part ends in ".Vorm.Vorm" when it is
    // set.
    const auto spectrumPath = [&] { return runPath() + GenerateMSMSPart(m_fastSegment); };
    std::string path = spectrumPath();
    while (IsExistingFolder(path)) {
        // A TOF path has no MS/MS part, so only a new run can change it: if run 3 exists, 4 is
        // tried next. Other types stay in run 3 and raise the MS/MS counter until the name is
        // free.
        if (m_analysisType == kVoxenAnalysisTof) {
            ++m_runNumber;
        } else {
            ++m_msmsCounter;
        }
        path = spectrumPath();
    }
    return path;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
