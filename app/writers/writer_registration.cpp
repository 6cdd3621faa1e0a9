/*
 * Fills the free entries of the writer table with small adapters that pass the job on to each
 * format's write function.
 */
#include "app/writers/writer_registration.h"

#include "app/engine/output_utilities.h"
#include "app/engine/writer_table.h"
#include "app/mzml/mzml_writer.h"
#include "app/writers/csv_writer.h"
#include "app/writers/jcamp_dx_writer.h"
#include "app/writers/mzdata_writer.h"
#include "app/writers/mzxml_writer.h"

namespace QORV {
namespace LMV {

bool RegisterTextWriters() {
    // Looking before setting makes a second call harmless: an entry already present is not
    // replaced.
    if (!FindWriter(kTargetMzData))
        SetWriter(kTargetMzData, [](CExportJob& job) { WriteMzData(job, job.keepZeroIntensities); });
    if (!FindWriter(kTargetMzMl)) SetWriter(kTargetMzMl, [](CExportJob& job) { WriteMzMl(job); });
    if (!FindWriter(kTargetJcampDx)) SetWriter(kTargetJcampDx, [](CExportJob& job) { WriteJcampDx(job); });
    // The main export always asks for every point to be kept.
    if (!FindWriter(kTargetCsv)) SetWriter(kTargetCsv, [](CExportJob& job) { WriteCsv(job, true); });
    if (!FindWriter(kTargetMzXml))
        SetWriter(kTargetMzXml, [](CExportJob& job) { WriteMzXml(job, job.keepZeroIntensities); });
    // Looks each format up again instead of trusting the calls above, so one entry still empty
    // makes the result false.
    return FindWriter(kTargetMzXml) && FindWriter(kTargetMzData) && FindWriter(kTargetMzMl) &&
           FindWriter(kTargetJcampDx) && FindWriter(kTargetCsv);
}

}  // namespace LMV
}  // namespace QORV
