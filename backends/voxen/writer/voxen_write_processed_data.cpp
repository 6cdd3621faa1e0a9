/*
 * Writes processed spectra and peak lists for one analysis folder, or peak lists alone when opened
 * on a processed intensity file. A caller sets the parameter definitions through the meta info,
 * which is this same object, then creates the records, fills them and hands them back to
 * AddSpectrum and AddPeakList. Definitions come first, since no spectrum parameter is created
 * without them. One flush device serves both calls, and a map from spectrum GUID to peak-list path
 * links them, so a peak list added after its spectrum goes to that spectrum's place.
 */
#include "backends/voxen/writer/voxen_write_processed_data.h"

#include <utility>

#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/writer/voxen_write_acquisition_data.h"
#include "backends/voxen/writer/voxen_write_records.h"
#include "backends/voxen/writer/voxen_write_spectrum_data.h"
#include "foundation/gvl/src/generic/string_helper.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

using READ::kDelivered;
using READ::kNotProvided;
using READ::kNoValue;

// The result numbers quoted in the header: 2 for done, 0 for nothing stored or delivered, 1 for
// not supported.
constexpr int32_t kDone = kDelivered;
constexpr int32_t kNothing = kNoValue;
constexpr int32_t kNotSupported = kNotProvided;

// The peak list beside a processed intensity file, as the writer names it.
constexpr char kPeakListFileName[] = "peaklist.xml";

}  // namespace

std::shared_ptr<WRITE::IProcessedData> CVoxenWriteProcessedData::Create(const std::string& path) {
    return Translated([&]() -> std::shared_ptr<WRITE::IProcessedData> {
        std::string rest = path;
        std::string last;
        std::string parent;
        SplitPath(rest, last, parent);
        using GVL::GENERIC::CStringHelper;
        // The last name alone selects the mode. "/data/run/spot/pdata/1/1r" gives the default peak
        // list "/data/run/spot/pdata/1/peaklist.xml" and an empty analysis folder, which makes the
        // spectrum creators below return empty pointers.
        if (CStringHelper::EqualsNoCase(last, "1R")) {
            // Only peak lists can be written: no analysis folder to put spectra in.
            return std::make_shared<CVoxenWriteProcessedData>(std::string(),
                                                              parent + "/" + kPeakListFileName);
        }
        if (CStringHelper::EqualsNoCase(last, "FID")) {
            std::string name;
            std::string grandParent;
            // The second split climbs from the spectrum folder to the analysis:
            // "/data/run/spot/fid" has the parent "/data/run/spot" and so the analysis folder
            // "/data/run".
            SplitPath(parent, name, grandParent);
            return std::make_shared<CVoxenWriteProcessedData>(grandParent, std::string());
        }
        // Without a default peak-list path, AddPeakList depends on a spectrum GUID that
        // AddSpectrum has registered on this same object.
        return std::make_shared<CVoxenWriteProcessedData>(path, std::string());
    });
}

CVoxenWriteProcessedData::CVoxenWriteProcessedData(std::string analysisFolder,
                                                   std::string defaultPeakListPath)
    : m_analysisFolder(std::move(analysisFolder)), m_defaultPeakListPath(std::move(defaultPeakListPath)) {}

WRITE::CGuid CVoxenWriteProcessedData::GetSecondaryGuid() { return WRITE::CGuid(); }
int32_t CVoxenWriteProcessedData::QueryCapability(int32_t /*capability*/) { return kNotSupported; }
int32_t CVoxenWriteProcessedData::GetAnalysisGuid(WRITE::CGuid& /*guid*/) { return kNothing; }

std::shared_ptr<WRITE::IProcessedDataMetaInfo> CVoxenWriteProcessedData::CreateMetaInfo() {
    return Translated([&]() -> std::shared_ptr<WRITE::IProcessedDataMetaInfo> {
        // The aliasing constructor shares ownership with the writer, so the meta info keeps the
        // whole object alive. shared_from_this needs an object already held by a shared_ptr, as
        // Create provides.
        return std::shared_ptr<WRITE::IProcessedDataMetaInfo>(shared_from_this(), this);
    });
}

int32_t CVoxenWriteProcessedData::SetMetaInfo(
    const std::shared_ptr<WRITE::IProcessedDataMetaInfo>& /*metaInfo*/) {
    // Definitions set through the pointer from CreateMetaInfo are already in m_definitions, so
    // there is nothing to take over here.
    return kDone;
}

std::shared_ptr<WRITE::IMSSpectrumParameter> CVoxenWriteProcessedData::CreateSpectrumParameter() {
    return Translated([&]() -> std::shared_ptr<WRITE::IMSSpectrumParameter> {
        if (!m_definitions || m_analysisFolder.empty()) return nullptr;
        return std::make_shared<CVoxenWriteSpectrumParameter>(m_analysisFolder, kVoxenSpectrumProcessed,
                                                              m_definitions);
    });
}

std::shared_ptr<WRITE::IMSProcSpectrumProfileData> CVoxenWriteProcessedData::CreateSpectrumProfileData() {
    return Translated([&]() -> std::shared_ptr<WRITE::IMSProcSpectrumProfileData> {
        if (m_analysisFolder.empty()) return nullptr;
        return std::make_shared<CVoxenWriteSpectrumProcData>(m_analysisFolder);
    });
}

std::shared_ptr<WRITE::IMSPeakList> CVoxenWriteProcessedData::CreatePeakList() {
    return Translated(
        [&]() -> std::shared_ptr<WRITE::IMSPeakList> { return std::make_shared<CVoxenWritePeakList>(); });
}

int32_t CVoxenWriteProcessedData::AddSpectrum(
    WRITE::CGuid& spectrumGuid, const std::shared_ptr<WRITE::IMSSpectrumParameter>& parameter,
    const std::shared_ptr<WRITE::IMSProcSpectrumProfileData>& profileData) {
    return Translated([&] {
        // The GUID and the peak-list path are read from the device only after the write. If the
        // write throws, no entry is added to m_peakListPaths.
        WriteVoxenSpectrum(m_device, parameter, profileData, "CVoxenWriteProcessedData::AddSpectrum");
        spectrumGuid = m_device.GetSpectrumGuid();
        m_peakListPaths.emplace(spectrumGuid, m_device.GetPeakListPath());
        return kDone;
    });
}

int32_t CVoxenWriteProcessedData::AddPeakList(WRITE::CGuid& peakListGuid,
                                              const std::shared_ptr<WRITE::IMSPeakList>& peakList,
                                              const WRITE::CGuid& spectrumGuid) {
    return Translated([&] {
        const auto known = m_peakListPaths.find(spectrumGuid);
        // A GUID not registered by AddSpectrum is no error as long as a default path exists. The
        // path is settled before the peak list is looked at, so a missing place throws even for a
        // null or foreign list.
        const std::string path = known != m_peakListPaths.end() ? known->second : m_defaultPeakListPath;
        if (path.empty()) {
            throw COMRAContentException(OmraError::VoxenPeakListPathUnknown, __FILE__, __LINE__,
                                        "CVoxenWriteProcessedData::AddPeakList");
        }
        // The cast also gives null for an empty pointer, so both cases end in kNothing with
        // peakListGuid unchanged.
        auto* const own = dynamic_cast<CVoxenWritePeakList*>(peakList.get());
        if (own == nullptr) return kNothing;
        // The shared device may still hold another spectrum's path, so it is set before Accept
        // lets the device visit the list.
        m_device.SetPeakListPath(path);
        if (own->Accept(m_device) != kDone) return kNothing;
        // The GUID is a digest of the file's content, so it can only be taken once the list has
        // been written.
        peakListGuid = CVoxenUtil::GetFileDigestGuid(path);
        return kDone;
    });
}

int32_t CVoxenWriteProcessedData::SetGuidPair(const WRITE::CGuid& /*processedGuid*/,
                                              const WRITE::CGuid& /*rawGuid*/) {
    return kNotSupported;
}
int32_t CVoxenWriteProcessedData::SetAnalysisGuid(const WRITE::CGuid& /*guid*/) { return kNotSupported; }
int32_t CVoxenWriteProcessedData::Flush() { return kNotSupported; }

int32_t CVoxenWriteProcessedData::SetParameterDefinitionCollection(
    const WRITE::ParameterDefinitionMap& definitions) {
    return Translated([&] {
        AddWriterDefinitions(m_definitions, definitions);
        return kDone;
    });
}

int32_t CVoxenWriteProcessedData::SetOperator(const std::string& /*text*/) { return kNothing; }
int32_t CVoxenWriteProcessedData::SetAcquisitionDateTime(const std::string& /*text*/) { return kNothing; }
int32_t CVoxenWriteProcessedData::SetAcquisitionDateTimeNow() { return kNothing; }
int32_t CVoxenWriteProcessedData::SetAnalysisMethodPath(const std::string& /*path*/) { return kNothing; }
int32_t CVoxenWriteProcessedData::Accept(WRITE::FlushDevice& /*device*/) { return kNothing; }

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
