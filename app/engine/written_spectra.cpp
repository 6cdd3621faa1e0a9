/*
 * Decides which records of an export job become spectra in the output, and finds how late each
 * record is still referred to as a parent. The decision rests on the record's exclusion marks
 * first, then on data flags from the analysis or on the spectrum's own data. An answer already
 * held in the record is used before the spectrum is asked.
 */
#include "app/engine/written_spectra.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "app/engine/conversion_log.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

/// Bit 0 of a spectrum's data flags: profile data present; bit 1: line data present.
int32_t KindBit(const ExportJobData& job) { return job.exportProfile ? 1 : 2; }

}  // namespace

// Follows each record's chain of parents and marks every parent met with that record's index. If
// record 2 names 1 and 1, having precursors, names 0, the result is {2, 2, 0}; 0 also stands for a
// record that nothing refers to.
std::vector<std::size_t> FindLastEnhancedReferrers(const ExportJobData& job) {
    const std::vector<SpectrumRecord>& records = job.records;
    std::vector<std::size_t> last(records.size(), 0);
    // The first spectrum of each group with each key: the parent a key names.
    std::map<std::tuple<int32_t, int32_t, int32_t>, std::size_t> firstWithKey;
    for (std::size_t j = 0; j < records.size(); ++j) {
        const SpectrumRecord& record = records[j];
        // emplace keeps an entry that exists, so a repeated key stays with the lowest index.
        firstWithKey.emplace(
            std::make_tuple(record.enhancedScalar, record.enhancedSecond.first, record.enhancedSecond.second),
            j);
    }
    std::vector<std::size_t> chain;
    for (std::size_t r = 0; r < records.size(); ++r) {
        chain.clear();
        std::pair<int32_t, int32_t> key = records[r].enhancedFirst;
        while (key.first != 0 && key.first != -1) {
            const auto found =
                firstWithKey.find(std::make_tuple(records[r].enhancedScalar, key.first, key.second));
            if (found == firstWithKey.end()) break;
            const std::size_t parent = found->second;
            // Keys can form a loop; stopping at a parent already in the chain ends the walk.
            if (std::find(chain.begin(), chain.end(), parent) != chain.end()) break;
            chain.push_back(parent);
            last[parent] = std::max(last[parent], r);
            if (!records[parent].hasPrecursors) break;
            key = records[parent].enhancedFirst;
        }
    }
    return last;
}

bool IsWrittenSpectrum(const ExportJobData& job, std::size_t position) {
    if (position >= job.records.size() || !job.records[position].spectrum) return false;
    const SpectrumRecord& record = job.records[position];
    if (record.historyOnly || record.dataLost || record.leftOutOfFormat) return false;
    // The flags settle it without touching the spectrum: for a profile export, flags 2 (2 & 1 = 0)
    // mean not written and flags 3 mean written.
    if (job.dataFlagsFromAnalysis) return record.hasDataFlags && (record.dataFlags & KindBit(job)) != 0;
    return HasExportedData(job, record);
}

bool AskExportedData(const OMRA::READ::IMSSpectrum& spectrum, bool profile) {
    if (!spectrum.GetParameter()) return false;
    return profile ? static_cast<bool>(spectrum.GetRawData()) : static_cast<bool>(spectrum.GetReducedData());
}

bool HasExportedData(const ExportJobData& job, const SpectrumRecord& record) {
    if (!record.dataAsked) return record.spectrum && AskExportedData(*record.spectrum, job.exportProfile);
    // A failure kept from the earlier request surfaces here, to whichever caller needs the answer,
    // instead of passing as "no data".
    if (record.dataFailure) std::rethrow_exception(record.dataFailure);
    return record.hasExportedData;
}

std::vector<bool> FindWrittenSpectra(const ExportJobData& job) {
    std::vector<bool> written(job.records.size(), false);
    for (std::size_t i = 0; i < written.size(); ++i) written[i] = IsWrittenSpectrum(job, i);
    return written;
}

int32_t CountWritten(const std::vector<bool>& written) {
    int32_t count = 0;
    for (const bool w : written) {
        // The count stops at the 32-bit maximum instead of overflowing.
        if (w && count < std::numeric_limits<int32_t>::max()) ++count;
    }
    return count;
}

void RaiseMissingSpectrumData(const ConversionContext& context, const ExportJobData& job,
                              std::size_t position) {
    // A position past the records stands in for the number itself; either is zero-based, so number
    // 4 is reported as spectrum 5.
    const int64_t index =
        position < job.records.size() ? job.records[position].number : static_cast<int64_t>(position);
    const std::string text = "spectrum " + qorv::sys::formatInteger(index + 1) + " has no " +
                             (job.exportProfile ? "profile" : "line") + " data";
    context.Log("ERROR: " + text, kLogError);
    throw MZXMLException(kSpectrumCorrupted, text);
}

}  // namespace LMV
}  // namespace QORV
