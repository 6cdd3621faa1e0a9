// Opening an analysis: detect its format and hand the path to the opener registered for it.

#include <exception>

#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrageneric/data_format_detection.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace QORV {
namespace OMRA {
namespace READ {

namespace {

const char kOpenContext[] = "READ::IAcquiredData::Open";

}  // namespace

std::shared_ptr<const IAcquiredData> IAcquiredData::Open(const std::string& path) {
    try {
        const DataFormatId id = DetectDataFormat(path);
        ReadFactoryRegistry::AcquiredDataOpener opener;
        if (GetReadFactoryRegistry().FindAcquiredDataOpener(opener, id) && opener) {
            return opener(path);
        }
        throw COMRAFactoryException(
            id == DataFormatId::Unknown ? OmraError::UnknownDataFormat : OmraError::NoOpenerForFormat,
            __FILE__, __LINE__, kOpenContext);
    } catch (const COMRABaseException&) {
        throw;
    } catch (const std::exception& e) {
        // The code stays 0; the original text goes into the message so the conversion log says why.
        const char* text = e.what();
        throw COMRABaseException(OmraError::UnknownFailure, __FILE__, __LINE__,
                                 std::string(kOpenContext) + ": " + (text != nullptr ? text : ""));
    } catch (...) {
        throw COMRABaseException(OmraError::UnknownFailure, __FILE__, __LINE__,
                                 std::string(kOpenContext) + ": unknown exception");
    }
}

}  // namespace READ
}  // namespace OMRA
}  // namespace QORV
