#include "app/mzml/mzml_source_files.h"

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "app/engine/export_job.h"
#include "app/engine/main_export.h"
#include "app/engine/written_spectra.h"
#include "backends/voxen/frontend/voxen_read_acquisition_data.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omradef/data_format_id.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace LMV {

namespace {

constexpr char kSourceFileId[] = "sourceFile";
/// The parameter under which a Voxen spectrum names its own folder.
constexpr char kSpectrumFolderParameter[] = "CurrSpecFile";
constexpr char kFidName[] = "FID";

}  // namespace

bool NamesSpectrumSourceFiles(const ExportJobData& job) {
    return job.dataFormatId == OMRA::ToInt(OMRA::DataFormatId::VoxenFolder);
}

int32_t SpectrumFolderParameterId(const ExportJobData& job) {
    if (const auto meta = job.analysis->GetMetaInfo()) {
        std::map<std::string, int32_t> names;
        (void)meta->GetParameterDefinitions(names);
        const auto found = names.find(kSpectrumFolderParameter);
        if (found != names.end()) return found->second;
    }
    return -1;
}

std::string SpectrumFolder(const OMRA::READ::IMSSpectrumParameter& parameter, int32_t folderId) {
    std::vector<std::pair<int32_t, std::string>> texts;
    (void)parameter.GetParameterValues(texts);
    for (const auto& [id, text] : texts) {
        if (id == folderId) return text;
    }
    return std::string();
}

std::string MzMlSourceFileId(int32_t spectrumNumber, bool perSpectrumSourceFiles) {
    return perSpectrumSourceFiles ? kSourceFileId + qorv::sys::formatInteger(spectrumNumber)
                                  : std::string(kSourceFileId);
}

std::vector<MzMlSourceFile> CollectSpectrumSourceFiles(const ExportJobData& job) {
    std::vector<MzMlSourceFile> files;
    if (!NamesSpectrumSourceFiles(job)) return files;

    const int32_t folderId = SpectrumFolderParameterId(job);
    // The reader's scan spelled the FID file of every spectrum folder already (the input hash
    // reads the files it names); a folder it does not know is looked up.
    const auto* voxen = dynamic_cast<const OMRA::VOXEN::CVoxenReadAcquisitionData*>(job.analysis.get());
    OMRA::VOXEN::CVoxenReadAnalysis::FidFilePlace place;
    // The spectra are numbered as the spectrum writer numbers them: every spectrum with
    // parameters counts, also one that is not written. What the main export read of a spectrum
    // is not asked again.
    int32_t number = 0;
    for (std::size_t position = 0; position < job.records.size(); ++position) {
        const SpectrumRecord& record = job.records[position];
        if (!record.spectrum) continue;
        std::shared_ptr<const OMRA::READ::IMSSpectrumParameter> parameter;
        if (record.sourceFolderAsked) {
            if (record.parameterFailure) std::rethrow_exception(record.parameterFailure);
            if (!record.hasParameter) continue;
        } else {
            parameter = record.spectrum->GetParameter();
            if (!parameter) continue;
        }
        ++number;
        if (!IsWrittenSpectrum(job, position)) continue;
        MzMlSourceFile file;
        file.id = MzMlSourceFileId(number, true);
        if (record.sourceFolderAsked && record.sourceFolderFailure) {
            std::rethrow_exception(record.sourceFolderFailure);
        }
        file.folder = record.sourceFolderAsked ? record.sourceFolder : SpectrumFolder(*parameter, folderId);
        // A spectrum that does not name its folder has no file of its own to name.
        if (file.folder.empty()) return {};
        std::optional<std::string> scanned;
        if (voxen != nullptr) scanned = voxen->Analysis().FidFileOf(file.folder, place);
        const std::string path = scanned ? *scanned : OMRA::ResolveNameInFolder(file.folder, kFidName);
        file.name = path;
        OMRA::GetFileNamePart(file.name);
        try {
            file.sha1 = HashFile(path);
        } catch (const std::exception&) {
            // A file that cannot be read any more is still named; it has no checksum then.
        }
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace LMV
}  // namespace QORV
