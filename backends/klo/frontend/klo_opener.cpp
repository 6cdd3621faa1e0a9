#include "backends/klo/frontend/klo_opener.h"

#include <mutex>

#include "backends/klo/frontend/klo_exception.h"
#include "backends/klo/frontend/klo_global_data.h"
#include "backends/klo/frontend/klo_read_analysis.h"
#include "backends/klo/tarnex/function_proxy.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omradef/data_format_id.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace OMRA {

bool RegisterKloOpener() {
    try {
        // The blob magic's name, for the texts of magic errors.
        (void)KLO::InstrumentInformationMagic();
        (void)GetReadFactoryRegistry().RegisterAcquiredDataOpener(
            [](const std::string& path) { return KLO::OpenKloAnalysis(path); }, DataFormatId::Klo);
        return true;
    } catch (...) {
        return false;
    }
}

namespace KLO {

namespace {

/// The container library reports through a proxy; the reader installs the silent one.
void InstallNullProxy() {
    static std::once_flag once;
    std::call_once(once, [] { Tarnex::SetFunctionProxy(&Tarnex::CNullFunctionProxy::Instance()); });
}

}  // namespace

std::shared_ptr<const READ::IAcquiredData> OpenKloAnalysis(const std::string& path) {
    std::string folder = path;
    try {
        InstallNullProxy();
        switch (GetPathKind(path)) {
            case PathKind::Missing:
                throw COMRAFileException(OmraError::FileMissing, __FILE__, __LINE__, path,
                                         "opening KLO analysis error");
            case PathKind::File:
            case PathKind::FileBeingWritten:
            case PathKind::FileNotExclusivelyWritable: {
                std::string name;
                std::string parent;
                SplitPath(folder, name, parent);
                // A path without a separator stays as it is.
                if (!parent.empty()) folder = parent;
                break;
            }
            default:
                break;
        }
        auto analysis = std::make_shared<CKloReadAnalysis>(folder);
        analysis->SetSelfReference(analysis);
        return analysis;
    } catch (...) {
        // A failure before the container was opened names the container file the opener looked
        // for (a missing input names itself).
        KloFailurePlace place;
        try {
            place.file = ResolveNameInFolder(folder, "analysis.klo");
        } catch (...) {
            place.file = folder;
        }
        TranslateKloException(place);
    }
}

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
