#include "app/writers/writer_registration.h"

#include "app/engine/output_utilities.h"
#include "app/engine/writer_table.h"
#include "app/writers/jcamp_dx_writer.h"

namespace QORV {
namespace LMV {

bool RegisterTextWriters() {
    if (!FindWriter(kTargetJcampDx)) SetWriter(kTargetJcampDx, [](CExportJob& job) { WriteJcampDx(job); });
    return static_cast<bool>(FindWriter(kTargetJcampDx));
}

}  // namespace LMV
}  // namespace QORV
