#include "app/mzml/mzml_source_files.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "app/engine/export_job.h"
#include "app/engine/main_export.h"
#include "app/engine/written_spectra.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace LMV {

namespace {

constexpr char kSourceFileId[] = "sourceFile";

}  // namespace

std::string MzMlSourceFileId(int32_t spectrumNumber, bool perSpectrumSourceFiles) {
    return perSpectrumSourceFiles ? kSourceFileId + qorv::sys::formatInteger(spectrumNumber)
                                  : std::string(kSourceFileId);
}

std::size_t CountListedSpectra(const ExportJobData& job) {
    return static_cast<std::size_t>(
        std::count_if(job.records.begin(), job.records.end(),
                      [](const SpectrumRecord& record) { return record.listed >= 0; }));
}

std::vector<MzMlSourceFile> CollectSpectrumSourceFiles(const ExportJobData& job) {
    std::vector<MzMlSourceFile> files;
    if (!NamesSpectrumSourceFiles(job)) return files;

    const int32_t folderId = SpectrumFolderParameterId(job);
    // The spectra are numbered as the spectrum writer numbers them: by their place in the list.
    // What the main export read of a spectrum is not asked again.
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
        if (!IsWrittenSpectrum(job, position)) continue;
        MzMlSourceFile file;
        file.id = MzMlSourceFileId(qorv::sys::clampToInt32(position + 1), true);
        if (record.sourceFolderAsked && record.sourceFolderFailure) {
            std::rethrow_exception(record.sourceFolderFailure);
        }
        file.folder = record.sourceFolderAsked ? record.sourceFolder : SpectrumFolder(*parameter, folderId);
        // A spectrum that does not name its folder has no file of its own to name.
        if (file.folder.empty()) return {};
        // The file the reader takes the spectrum's data from, as it is spelled on disk: the data
        // and the checksum that vouches for it name one file.
        // Asked by its index in the reader's list: a place the reader left out before it is no
        // spectrum of that list.
        std::string path;
        if (record.listed < 0 ||
            job.analysis->GetSpectrumRawFile(record.listed, path) != OMRA::READ::kDelivered)
            return {};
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
