#include "app/mzml/mzml_source_files.h"

#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "app/engine/export_job.h"
#include "app/engine/main_export.h"
#include "app/engine/written_spectra.h"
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

/// The folder a Voxen spectrum was read from; empty when it does not say.
std::string SpectrumFolder(const OMRA::READ::IMSSpectrumParameter& parameter, int32_t folderId) {
    std::vector<std::pair<int32_t, std::string>> texts;
    (void)parameter.GetParameterValues(texts);
    for (const auto& [id, text] : texts) {
        if (id == folderId) return text;
    }
    return std::string();
}

}  // namespace

std::string MzMlSourceFileId(int32_t spectrumNumber, bool perSpectrumSourceFiles) {
    return perSpectrumSourceFiles ? kSourceFileId + qorv::sys::formatInteger(spectrumNumber)
                                  : std::string(kSourceFileId);
}

std::vector<MzMlSourceFile> CollectSpectrumSourceFiles(const ExportJobData& job) {
    std::vector<MzMlSourceFile> files;
    if (job.dataFormatId != OMRA::ToInt(OMRA::DataFormatId::VoxenFolder)) return files;

    int32_t folderId = -1;
    if (const auto meta = job.analysis->GetMetaInfo()) {
        std::map<std::string, int32_t> names;
        (void)meta->GetParameterDefinitions(names);
        const auto found = names.find(kSpectrumFolderParameter);
        if (found != names.end()) folderId = found->second;
    }
    // The spectra are numbered as the spectrum writer numbers them: every spectrum with
    // parameters counts, also one that is not written.
    int32_t number = 0;
    for (std::size_t position = 0; position < job.records.size(); ++position) {
        if (!job.records[position].spectrum) continue;
        const auto parameter = job.records[position].spectrum->GetParameter();
        if (!parameter) continue;
        ++number;
        if (!IsWrittenSpectrum(job, position)) continue;
        MzMlSourceFile file;
        file.id = MzMlSourceFileId(number, true);
        file.folder = SpectrumFolder(*parameter, folderId);
        // A spectrum that does not name its folder has no file of its own to name.
        if (file.folder.empty()) return {};
        const std::string path = OMRA::ResolveNameInFolder(file.folder, kFidName);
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
