// Opening an analysis: detect its format and hand the path to the opener registered for it.

#include <exception>

#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrageneric/data_format_detection.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace OMRA {
namespace READ {

namespace {

const char kOpenContext[] = "READ::IAcquiredData::Open";

/// A folder that the file name of something beside its spectrum folders classified as a format
/// nothing reads, while Voxen FID files lie below it: the CSV files that a conversion of the
/// Voxen analysis wrote into the folder must not hide the analysis from the next conversion.
bool IsVoxenTreeWithForeignFile(const std::string& path) {
    const std::string folder = NormalizePath(path);
    return GetPathKind(folder) == PathKind::Folder && ContainsFileRecursive(folder, "FID");
}

}  // namespace

std::shared_ptr<const IAcquiredData> IAcquiredData::Open(const std::string& path) {
    DataFormatId format = DataFormatId::Unknown;
    return Open(path, format);
}

std::shared_ptr<const IAcquiredData> IAcquiredData::Open(const std::string& path, DataFormatId& format) {
    try {
        DataFormatId id = DetectDataFormat(path);
        ReadFactoryRegistry::AcquiredDataOpener opener;
        bool found = GetReadFactoryRegistry().FindAcquiredDataOpener(opener, id) && opener;
        if (!found && id != DataFormatId::Unknown && IsVoxenTreeWithForeignFile(path)) {
            id = DataFormatId::VoxenFolder;
            found = GetReadFactoryRegistry().FindAcquiredDataOpener(opener, id) && opener;
        }
        format = id;
        if (found) return opener(path);
        throw COMRAFactoryException(
            id == DataFormatId::Unknown ? OmraError::UnknownDataFormat : OmraError::NoOpenerForFormat,
            __FILE__, __LINE__, kOpenContext);
    } catch (const COMRABaseException&) {
        throw;
    } catch (const std::exception& e) {
        // A failure the back end left untranslated: the code stays 0, the original text and the
        // analysis go into the reason so the conversion log says what and where.
        const char* text = e.what();
        COMRABaseException failure(OmraError::UnknownFailure, __FILE__, __LINE__,
                                   std::string(kOpenContext) + ": " + (text != nullptr ? text : ""));
        failure.AddFilePath(path);
        throw failure;
    } catch (...) {
        COMRABaseException failure(OmraError::UnknownFailure, __FILE__, __LINE__,
                                   std::string(kOpenContext) + ": unknown exception");
        failure.AddFilePath(path);
        throw failure;
    }
}

}  // namespace READ
}  // namespace OMRA
}  // namespace QORV
