// CVoxenUtil: the analysis type of a spectrum folder and the conversions between the codes
// that name it.
#include <sys/stat.h>

#include <cerrno>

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

/// The classification of GetAcquisitionForModeSpectrum; its file errors pass unchanged.
VoxenAnalysisType ClassifySpectrumFolder(const std::string& folder) {
    // The SPTYPE word is compared as written, only upper-cased: "ICR " is not ICR.
    std::string spectrumType;
    (void)CVoxenUtil::ReadFirstLine(spectrumType,
                                    lumivane::platform::ResolveInFolderNoCase(folder, kFileSptype));
    ToUpper(spectrumType);
    if (spectrumType == kWordIcr) return kVoxenAnalysisIcr;

    const std::string acqus = CVoxenUtil::GetAcqusPath(folder);
    int spType = 0;
    if (CVoxenUtil::ReadIntParameterFromFile(spType, kKeySpType, acqus)) {
        return CVoxenUtil::SPTypeToAnalysisType(spType);
    }

    int dataType = 0;
    bool haveDataType = CVoxenUtil::ReadIntParameterFromFile(dataType, kKeyDtaType, acqus);
    if (!haveDataType) {
        // A folder of acquired data only has no PROCS: it holds no DTATYPE then, and the
        // SPTYPE word decides below.
        const std::string procs = CVoxenUtil::GetProcsPath(folder);
        struct stat status {};  // whether it is there, without opening it and probing its locks
        if (::stat(procs.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
            haveDataType = CVoxenUtil::ReadIntParameterFromFile(dataType, kKeyDtaType, procs);
        }
    }
    if (haveDataType) {
        if (dataType == 0 && spectrumType == kWordPsd) dataType = 1;
        return CVoxenUtil::AnalysisTypeFromDataType(dataType, acqus);
    }
    if (spectrumType == kWordTof) return CVoxenUtil::AnalysisTypeFromDataType(0, acqus);
    if (spectrumType == kWordPsd) return CVoxenUtil::AnalysisTypeFromDataType(1, acqus);
    return kVoxenAnalysisUnknown;
}

}  // namespace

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
    throw COMRAContentException(OmraError::UnknownCalibrationStrategy, __FILE__, __LINE__,
                                "CVoxenUtil::GetAnalysisType: no analysis type for calibration strategy " +
                                    std::to_string(calibrationStrategy));
}

VoxenAnalysisType CVoxenUtil::GetAcquisitionForModeSpectrum(const std::string& spectrumFolder) {
    if (spectrumFolder.empty()) return kVoxenAnalysisUnknown;
    try {
        return ClassifySpectrumFolder(spectrumFolder);
    } catch (const COMRAFileException& error) {
        // Reported for the folder being classified; the message keeps what failed on which file.
        const COMRAFileException folderError(
            error.GetErrorCode(), error.GetSourceFile(), error.GetSourceLine(), spectrumFolder,
            std::string("CVoxenUtil::GetAcquisitionForModeSpectrum: ") + error.what());
        LogException(folderError, kLogError);
        folderError.Raise();
    }
}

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

VoxenAnalysisType CVoxenUtil::AnalysisTypeFromDataType(int dataType, const std::string& acqusPath) {
    int linearKind = 0;
    if (ReadIntParameterFromFile(linearKind, kKeyDataTyp, acqusPath)) {
        switch (linearKind) {
            case 0:
                return dataType == 0   ? kVoxenAnalysisTof
                       : dataType == 1 ? kVoxenAnalysisFast
                                       : kVoxenAnalysisUnknown;
            case 1:
                return dataType == 0   ? kVoxenAnalysisFastSegment
                       : dataType == 1 ? kVoxenAnalysisFast
                                       : kVoxenAnalysisUnknown;
            case 2:
                return kVoxenAnalysisVorm;
            default:
                return kVoxenAnalysisUnknown;
        }
    }

    bool fastOn = false;
    if (ParseBoolValue(fastOn, ReadSingleParameter(kKeyFastOn, acqusPath))) {
        const VoxenAnalysisType result = dataType == 1 ? kVoxenAnalysisFast
                                         : dataType == 0
                                             ? (fastOn ? kVoxenAnalysisFastSegment : kVoxenAnalysisTof)
                                             : kVoxenAnalysisUnknown;
        // FAST switched on without a reference voltage is a plain MS acquisition.
        double refFull = 0.0;
        if (fastOn && ParseDoubleValue(refFull, ReadSingleParameter(kKeyRefFull, acqusPath)) &&
            refFull == 0.0) {
            return kVoxenAnalysisTof;
        }
        return result;
    }
    return dataType == 1 ? kVoxenAnalysisFast : kVoxenAnalysisUnknown;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
