#include "app/engine/written_spectra.h"

#include <limits>
#include <memory>
#include <string>

#include "app/engine/conversion_log.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

/// Bit 0 of a spectrum's data flags: profile data present; bit 1: line data present.
int32_t KindBit(const ExportJobData& job) { return job.exportProfile ? 1 : 2; }

}  // namespace

bool IsWrittenSpectrum(const ExportJobData& job, std::size_t position) {
    if (position >= job.records.size() || !job.records[position].spectrum) return false;
    const SpectrumRecord& record = job.records[position];
    if (job.dataFlagsFromAnalysis) return record.hasDataFlags && (record.dataFlags & KindBit(job)) != 0;
    const std::shared_ptr<const OMRA::READ::IMSSpectrum>& spectrum = record.spectrum;
    if (!spectrum->GetParameter()) return false;
    return job.exportProfile ? static_cast<bool>(spectrum->GetRawData())
                             : static_cast<bool>(spectrum->GetReducedData());
}

std::vector<bool> FindWrittenSpectra(const ExportJobData& job) {
    std::vector<bool> written(job.records.size(), false);
    for (std::size_t i = 0; i < written.size(); ++i) written[i] = IsWrittenSpectrum(job, i);
    return written;
}

int32_t CountWritten(const std::vector<bool>& written) {
    int32_t count = 0;
    for (const bool w : written) {
        if (w && count < std::numeric_limits<int32_t>::max()) ++count;
    }
    return count;
}

void RaiseMissingSpectrumData(const ConversionContext& context, const ExportJobData& job,
                              std::size_t position) {
    const int64_t index =
        position < job.records.size() ? job.records[position].number : static_cast<int64_t>(position);
    const std::string text = "spectrum " + qorv::sys::formatInteger(index + 1) + " has no " +
                             (job.exportProfile ? "profile" : "line") + " data";
    context.Log("ERROR: " + text, kLogError);
    throw MZXMLException(kSpectrumCorrupted, text);
}

}  // namespace LMV
}  // namespace QORV
