// CVoxenUtil: the analysis type of a spectrum folder and the conversions between the codes
// that name it.
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/calibration_strategy.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/path_helper.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/paths/case_insensitive_lookup.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace Strategy = qorv::calibration::Strategy;

namespace {

/// The text of ACQUS, read on the first request only: the classification asks it for several
/// keys.
class AcqusText {
public:
    explicit AcqusText(std::string path) : m_path(std::move(path)) {}
    const std::string& Path() const noexcept { return m_path; }
    const std::string& Text() {
        // A read that throws leaves m_text unset, so the next request tries the file again. Once
        // set, the text is never replaced, and the returned reference holds for as long as this
        // object lives.
        if (!m_text) m_text = CVoxenUtil::ReadParameterFileText(m_path);
        return *m_text;
    }

private:
    std::string m_path;
    std::optional<std::string> m_text;
};

// The first key asked for triggers the read of ACQUS, so a file error can leave from here. A false
// result means that the file was read but the key gave no int.
bool IntFromText(int& out, const char* key, AcqusText& acqus) {
    return CVoxenUtil::ParseIntValue(out, CVoxenUtil::SingleParameterFromText(key, acqus.Text()));
}

/// The classification of GetAcquisitionForModeSpectrum from the folder's SPTYPE and ACQUS paths;
/// its file errors pass unchanged. `isPsd`, when given, receives whether the SPTYPE word is PSD.
VoxenAnalysisType ClassifySpectrumFolder(const std::string& folder, const std::string& sptypePath,
                                         const std::string& acqusPath, bool* isPsd) {
    // The SPTYPE word is compared as written, only upper-cased: "ICR " is not ICR.
    std::string spectrumType;
    (void)CVoxenUtil::ReadFirstLine(spectrumType, sptypePath);
    ToUpper(spectrumType);
    // Set ahead of the first return, so the caller learns about the PSD word even when ICR or an
    // SPType code goes on to decide the type.
    if (isPsd != nullptr) *isPsd = spectrumType == kWordPsd;
    // The ICR word settles the type alone: ACQUS is not opened for it, and a damaged ACQUS cannot
    // disturb the result.
    if (spectrumType == kWordIcr) return kVoxenAnalysisIcr;

    AcqusText acqus(acqusPath);
    int spType = 0;
    // An SPType that parses is final even when its code is unknown: 7 gives kVoxenAnalysisUnknown
    // here, and neither the data type nor the SPTYPE word is tried after it.
    if (IntFromText(spType, kKeySpType, acqus)) return CVoxenUtil::SPTypeToAnalysisType(spType);

    int dataType = 0;
    bool haveDataType = IntFromText(dataType, kKeyDtaType, acqus);
    if (!haveDataType) {
        // A folder of acquired data only has no PROCS: it holds no DTATYPE then, and the
        // SPTYPE word decides below. One that is there but cannot be read counts as absent (the
        // listing says so and skips the folder).
        // Whether it is there: a status query, without opening it and probing its locks.
        const std::string procs = CVoxenUtil::GetProcsPath(folder);
        if (CVoxenUtil::IsReadableParameterFile(procs))
            haveDataType = CVoxenUtil::ReadIntParameterFromFile(dataType, kKeyDtaType, procs);
    }
    if (haveDataType) {
        // The PSD word outranks a stored data type of 0. With a DataTyp of 1 in ACQUS, a 0 would
        // give kVoxenAnalysisFastSegment, while the 1 set here gives kVoxenAnalysisFast. Values
        // other than 0 are kept as read.
        if (dataType == 0 && spectrumType == kWordPsd) dataType = 1;
        return CVoxenUtil::AnalysisTypeFromDataTypeText(dataType, acqus.Text());
    }
    // Without a stored data type the word stands in for it, TOF as 0 and PSD as 1. ACQUS still has
    // its say: a TOF folder with a DataTyp of 2 comes out as kVoxenAnalysisVorm.
    if (spectrumType == kWordTof) return CVoxenUtil::AnalysisTypeFromDataTypeText(0, acqus.Text());
    if (spectrumType == kWordPsd) return CVoxenUtil::AnalysisTypeFromDataTypeText(1, acqus.Text());
    return kVoxenAnalysisUnknown;
}

/// GetAcquisitionForModeSpectrum: a file error is reported for the folder being classified.
VoxenAnalysisType ClassifyReportingFolder(const std::string& folder, const std::string& sptypePath,
                                          const std::string& acqusPath, bool* isPsd = nullptr) {
    try {
        return ClassifySpectrumFolder(folder, sptypePath, acqusPath, isPsd);
    } catch (const COMRAFileException& error) {
        // The message keeps what failed on which file, and names that file once.
        const std::string file = error.GetFileName();
        // The new exception keeps the code and source position of the first one, so the report
        // still points to where the read failed. The folder takes the place of the file name only
        // when the error carries none.
        const COMRAFileException folderError(
            error.GetErrorCode(), error.GetSourceFile(), error.GetSourceLine(), file.empty() ? folder : file,
            std::string("cannot tell the acquisition mode: ") + error.GetMessage());
        LogException(folderError, kLogError);
        // No return value follows this call, so it has to leave the function by throwing.
        folderError.Raise();
    }
}

}  // namespace

// Only the Linear strategy looks at dataType; the others fix the type alone. An unknown data type
// under Linear is returned as kVoxenAnalysisUnknown, while an unknown strategy throws, so callers
// must be ready for both.
VoxenAnalysisType CVoxenUtil::GetAnalysisType(int calibrationStrategy, int dataType) {
    switch (calibrationStrategy) {
        case Strategy::TOF:
        case Strategy::TOF2:
            return kVoxenAnalysisTof;
        case Strategy::FTMS:
            return kVoxenAnalysisIcr;
        case Strategy::Linear:
            switch (dataType) {
                case 0:
                    return kVoxenAnalysisTof;
                case 1:
                    return kVoxenAnalysisFast;
                case 2:
                    return kVoxenAnalysisVorm;
                default:
                    return kVoxenAnalysisUnknown;
            }
        case Strategy::PSD:
            return kVoxenAnalysisFastSegment;
        case Strategy::Vorm:
        case Strategy::Vorm2:
            return kVoxenAnalysisVorm;
        default:
            break;
    }
    throw COMRAContentException(
        OmraError::UnknownCalibrationStrategy, __FILE__, __LINE__,
        "no analysis type for calibration strategy " + std::to_string(calibrationStrategy));
}

VoxenAnalysisType CVoxenUtil::GetAcquisitionForModeSpectrum(const std::string& spectrumFolder) {
    if (spectrumFolder.empty()) return kVoxenAnalysisUnknown;
    return ClassifyReportingFolder(spectrumFolder,
                                   lumivane::platform::ResolveInFolderNoCase(spectrumFolder, kFileSptype),
                                   GetAcqusPath(spectrumFolder));
}

// Works as the overload without listings, but takes each path from the listings first and looks in
// the folder only when they give an empty path. For an empty folder name spectrumTypeIsPsd is not
// written, so the caller has to initialise it.
VoxenAnalysisType CVoxenUtil::GetAcquisitionForModeSpectrum(const std::string& spectrumFolder,
                                                            const FolderListings& listings,
                                                            bool* spectrumTypeIsPsd) {
    if (spectrumFolder.empty()) return kVoxenAnalysisUnknown;
    std::string sptype = ListedFilePath(listings, spectrumFolder, kFileSptype);
    if (sptype.empty()) sptype = lumivane::platform::ResolveInFolderNoCase(spectrumFolder, kFileSptype);
    std::string acqus = ListedFilePath(listings, spectrumFolder, kFileAcqus);
    if (acqus.empty()) acqus = GetAcqusPath(spectrumFolder);
    return ClassifyReportingFolder(spectrumFolder, sptype, acqus, spectrumTypeIsPsd);
}

// The variant for callers that must go on after a bad folder: a file error becomes
// kVoxenAnalysisUnknown with its text in `why`. Other exceptions still pass through. `why` is not
// touched when a type is found.
VoxenAnalysisType CVoxenUtil::ClassifyListedSpectrumFolder(const std::string& spectrumFolder,
                                                           const FolderListings& listings,
                                                           bool* spectrumTypeIsPsd, std::string& why) {
    std::string sptype = ListedFilePath(listings, spectrumFolder, kFileSptype);
    if (sptype.empty()) sptype = lumivane::platform::ResolveInFolderNoCase(spectrumFolder, kFileSptype);
    std::string acqus = ListedFilePath(listings, spectrumFolder, kFileAcqus);
    if (acqus.empty()) acqus = GetAcqusPath(spectrumFolder);
    VoxenAnalysisType type = kVoxenAnalysisUnknown;
    try {
        // Calls the classification directly, not through ClassifyReportingFolder, which would log
        // the error and raise it again.
        type = ClassifySpectrumFolder(spectrumFolder, sptype, acqus, spectrumTypeIsPsd);
    } catch (const COMRAFileException& error) {
        why = std::string("cannot tell the acquisition mode: ") + error.what();
        return kVoxenAnalysisUnknown;
    }
    if (type == kVoxenAnalysisUnknown) {
        // This exception is never thrown: it only gathers the details and paths from which the
        // text of `why` is made.
        COMRAContentException failure(OmraError::UnknownVoxenAcquisitionMode, __FILE__, __LINE__,
                                      "unknown voxen spectrum acquisition mode");
        ExplainUnknownAcquisitionMode(failure, spectrumFolder, listings);
        // The folder is added after the explanation because ExplainUnknownAcquisitionMode may
        // assign a whole new exception to `failure`, and a path added earlier would be lost with
        // the old one.
        failure.AddFilePath(spectrumFolder);
        why = failure.what();
    }
    return type;
}

// Walks through the keys a second time, after the classification has ended in
// kVoxenAnalysisUnknown, to find which one is to blame. The key rules are repeated here, so a
// change in ClassifySpectrumFolder or AnalysisTypeFromDataTypeText has to be matched here, or the
// reason given will not fit the result.
void CVoxenUtil::ExplainUnknownAcquisitionMode(COMRAContentException& failure,
                                               const std::string& spectrumFolder,
                                               const FolderListings& listings) noexcept {
    try {
        std::string acqusPath = ListedFilePath(listings, spectrumFolder, kFileAcqus);
        if (acqusPath.empty()) acqusPath = GetAcqusPath(spectrumFolder);
        const std::string acqus = ReadParameterFileText(acqusPath);
        const std::string damage = DescribeDamagedParameterText(acqus);
        if (acqus.empty()) {
            // Nothing in it could say a mode: the file is what is wrong.
            failure = COMRAContentException(failure.GetErrorCode(), failure.GetSourceFile(),
                                            failure.GetSourceLine(), kDamagedParameterFile);
            failure.AddDetail(damage);
            failure.AddFilePath(acqusPath);
            return;
        }

        // A value that is there but names no mode: the classification's keys in its order.
        const auto namesNoMode = [&](const char* key, const std::string& text, const std::string& path) {
            std::string shown = text;
            TrimWhitespace(shown);
            failure.AddDetail(std::string(key) + " = " + shown + " names no acquisition mode");
            // The line is searched in `path`, so callers must pass the file that the value really
            // came from.
            failure.SetFileLine(FindParameterLine(key, path));
            failure.AddFilePath(path);
        };
        int spTypeValue = 0;
        const std::string spType = SingleParameterFromText(kKeySpType, acqus);
        if (ParseIntValue(spTypeValue, spType)) {
            // A known SPType decides alone: an unknown one is the reason.
            if (SPTypeToAnalysisType(spTypeValue) == kVoxenAnalysisUnknown)
                namesNoMode(kKeySpType, spType, acqusPath);
            // Leaves for known codes too: the keys below have no part in the result once SPType
            // parses.
            return;
        }
        int linearKind = 0;
        const std::string dataTyp = SingleParameterFromText(kKeyDataTyp, acqus);
        const bool haveDataTyp = ParseIntValue(linearKind, dataTyp);
        // The range mirrors the cases 0 to 2 in AnalysisTypeFromDataTypeText. A DataTyp of 3 is
        // reported here; a new case there needs a wider range here.
        if (haveDataTyp && (linearKind < 0 || linearKind > 2)) {
            namesNoMode(kKeyDataTyp, dataTyp, acqusPath);
            return;
        }
        int dataType = 0;
        // Path and text change together: both start with ACQUS and both move to PROCS below, so
        // that a bad value is reported with the right file and line.
        std::string dtaTypePath = acqusPath;
        std::string dtaType = SingleParameterFromText(kKeyDtaType, acqus);
        if (!ParseIntValue(dataType, dtaType)) {
            const std::string procs = GetProcsPath(spectrumFolder);
            struct stat status {};
            if (::stat(procs.c_str(), &status) == 0) {
                dtaTypePath = procs;
                dtaType = SingleParameterFromText(kKeyDtaType, ReadParameterFileText(procs));
            }
        }
        // Parsed again because the text may now be that of PROCS. Without a PROCS it is still the
        // ACQUS text, which fails as before.
        const bool haveDtaType = ParseIntValue(dataType, dtaType);
        // Only DataTyp 2 (Vorm) is told without a data type of 0 or 1.
        if (haveDtaType && dataType != 0 && dataType != 1 && !(haveDataTyp && linearKind == 2)) {
            namesNoMode(kKeyDtaType, dtaType, dtaTypePath);
            return;
        }

        // Otherwise keys are missing: those the classification asks of ACQUS are listed.
        std::string missing;
        const auto note = [&](const char* key, bool present) {
            if (present) return;
            missing += missing.empty() ? "" : ", ";
            missing += key;
        };
        bool flag = false;
        // Noted without a test: a SPType that parses has already returned above, so at this point
        // it is always missing.
        note(kKeySpType, false);
        note(kKeyDtaType, haveDtaType);
        note(kKeyDataTyp, haveDataTyp);
        // Only whether the flag parses counts here; its value is not used.
        note(kKeyFastOn, ParseBoolValue(flag, SingleParameterFromText(kKeyFastOn, acqus)));
        const std::string lacks = "lacks the keys that say the acquisition mode: " + missing;
        failure.AddDetail(damage.empty() ? "it " + lacks : damage + ", and " + lacks);
        failure.AddFilePath(acqusPath);
    } catch (...) {
        // Only the reason of the failure is at stake: it stays as it is.
    }
}

// Both TOF codes give the same type, so the way back through GetCompatibilitySpectrumType needs
// the variant to tell them apart.
VoxenAnalysisType CVoxenUtil::SpectrumTypeToAnalysisType(int code) {
    switch (code) {
        case kVoxenSpectrumTypeTof:
        case kVoxenSpectrumTypeTofVariant:
            return kVoxenAnalysisTof;
        case kVoxenSpectrumTypeFastSegment:
            return kVoxenAnalysisFastSegment;
        case kVoxenSpectrumTypeFast:
            return kVoxenAnalysisFast;
        case kVoxenSpectrumTypeVorm:
            return kVoxenAnalysisVorm;
        case kVoxenSpectrumTypeIcr:
            return kVoxenAnalysisIcr;
        case kVoxenSpectrumTypeAny:
            return kVoxenAnalysisAny;
        default:
            return kVoxenAnalysisUnknown;
    }
}

// `variant` matters for TOF alone: 0 and 1 pick one of its two codes, and 2 gives
// kVoxenSpectrumTypeNone. kVoxenAnalysisAny has no case here, although SpectrumTypeToAnalysisType
// can return it.
int CVoxenUtil::GetCompatibilitySpectrumType(VoxenAnalysisType analysisType, int variant) {
    switch (analysisType) {
        case kVoxenAnalysisTof:
            return variant == 0   ? kVoxenSpectrumTypeTof
                   : variant == 1 ? kVoxenSpectrumTypeTofVariant
                                  : kVoxenSpectrumTypeNone;
        case kVoxenAnalysisFastSegment:
            return kVoxenSpectrumTypeFastSegment;
        case kVoxenAnalysisFast:
            return kVoxenSpectrumTypeFast;
        case kVoxenAnalysisVorm:
            return kVoxenSpectrumTypeVorm;
        case kVoxenAnalysisIcr:
            return kVoxenSpectrumTypeIcr;
        default:
            return kVoxenSpectrumTypeNone;
    }
}

// Matches SPTypeToAnalysisType for its four types, for example kVoxenAnalysisFastSegment to 3 and
// back. ICR, Any and Unknown also give 0, so a 0 does not prove a TOF type.
int CVoxenUtil::AnalysisTypeToMode(VoxenAnalysisType analysisType) {
    switch (analysisType) {
        case kVoxenAnalysisFastSegment:
            return 3;
        case kVoxenAnalysisFast:
            return 1;
        case kVoxenAnalysisVorm:
            return 2;
        default:
            return 0;
    }
}

VoxenAnalysisType CVoxenUtil::SPTypeToAnalysisType(int spType) {
    switch (spType) {
        case 0:
            return kVoxenAnalysisTof;
        case 1:
            return kVoxenAnalysisFast;
        case 2:
            return kVoxenAnalysisVorm;
        case 3:
            return kVoxenAnalysisFastSegment;
        default:
            return kVoxenAnalysisUnknown;
    }
}

// Reads the file on each call; a caller that already holds the text should use
// AnalysisTypeFromDataTypeText.
VoxenAnalysisType CVoxenUtil::AnalysisTypeFromDataType(int dataType, const std::string& acqusPath) {
    return AnalysisTypeFromDataTypeText(dataType, ReadParameterFileText(acqusPath));
}

VoxenAnalysisType CVoxenUtil::AnalysisTypeFromDataTypeText(int dataType, std::string_view acqusText) {
    int linearKind = 0;
    // DataTyp comes first: once it parses, the FAST flag is not consulted, not even for a value
    // outside 0 to 2.
    if (ParseIntValue(linearKind, SingleParameterFromText(kKeyDataTyp, acqusText))) {
        switch (linearKind) {
            case 0:
                return dataType == 0   ? kVoxenAnalysisTof
                       : dataType == 1 ? kVoxenAnalysisFast
                                       : kVoxenAnalysisUnknown;
            case 1:
                // Differs from DataTyp 0 only for a data type of 0, which is a FAST segment here
                // and TOF there.
                return dataType == 0   ? kVoxenAnalysisFastSegment
                       : dataType == 1 ? kVoxenAnalysisFast
                                       : kVoxenAnalysisUnknown;
            case 2:
                // The data type is ignored, so even a 5 gives kVoxenAnalysisVorm.
                return kVoxenAnalysisVorm;
            default:
                return kVoxenAnalysisUnknown;
        }
    }

    bool fastOn = false;
    if (ParseBoolValue(fastOn, SingleParameterFromText(kKeyFastOn, acqusText))) {
        const VoxenAnalysisType result = dataType == 1 ? kVoxenAnalysisFast
                                         : dataType == 0
                                             ? (fastOn ? kVoxenAnalysisFastSegment : kVoxenAnalysisTof)
                                             : kVoxenAnalysisUnknown;
        // FAST switched on without a reference voltage is a plain MS acquisition.
        double refFull = 0.0;
        // Overrides the result whatever the data type. With FAST on and a data type of 0, a
        // reference of 20.0 keeps kVoxenAnalysisFastSegment and 0.0 gives kVoxenAnalysisTof. A
        // value that does not parse changes nothing.
        if (fastOn && ParseDoubleValue(refFull, SingleParameterFromText(kKeyRefFull, acqusText)) &&
            refFull == 0.0) {
            return kVoxenAnalysisTof;
        }
        return result;
    }
    // With neither key, a data type of 1 is still clear, since it means kVoxenAnalysisFast for
    // DataTyp 0 and 1 alike. A 0 could be TOF or a FAST segment, so it stays unknown.
    return dataType == 1 ? kVoxenAnalysisFast : kVoxenAnalysisUnknown;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
