#include "app/writers/csv_writer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine/main_export.h"
#include "app/engine/output_file.h"
#include "app/engine/output_utilities.h"
#include "app/engine/scan_info.h"
#include "app/engine/scan_values.h"
#include "app/engine/text_sink.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace LMV {

namespace {

const char kCsvHeader[] = "\"M/Z\", \"Intensity\"";
const std::size_t kPositionDigits = 5;

/// Whether a spectrum's file is named with its retention time, and that time.
bool FileNameTime(const OMRA::READ::IMSSpectrumParameter* parameter, double& retentionTime) {
    retentionTime = 0.0;
    return parameter && parameter->GetTimeStamp(retentionTime) == OMRA::READ::kDelivered &&
           std::isfinite(retentionTime);
}

/// The bytes the longest file name of the set adds to its base: "_", the position, the time
/// (when the spectrum gives one) and ".csv". A base of `baseBytes` bytes to which every time
/// below 10^21 s adds few enough bytes to fit a file name is not looked at further; for a longer
/// one each spectrum that gets a file is asked for its time. Exceptions of the data access pass.
std::size_t LongestCsvSuffix(const ExportJobData& job, std::size_t baseBytes) {
    const std::size_t last = job.records.empty() ? 0 : job.records.size() - 1;
    const std::size_t fixed = 1 + std::max(kPositionDigits, qorv::sys::formatInteger(last).size()) +
                              std::string_view(".csv").size();
    // "_" and up to 22 digits, the point and 2 decimals.
    const std::size_t largestUsualTime = 1 + 25;
    if (baseBytes + fixed + largestUsualTime <= kMaxFileNameBytes) return fixed;
    std::size_t longest = fixed;
    for (const SpectrumRecord& record : job.records) {
        if (record.dataLost || !record.spectrum || record.countedNotWritten) continue;
        const auto parameter = record.spectrum->GetParameter();
        double retentionTime = 0.0;
        if (FileNameTime(parameter.get(), retentionTime))
            longest = std::max(longest, fixed + 1 + qorv::sys::formatFixed(retentionTime, 2).size());
    }
    return longest;
}

/// The base of the file names: the job's output path; for an empty one, ".d" or an existing
/// folder, the name the other formats would get there, without extension, or "Analysis" where a
/// file name after the sample would be too long. Within a run of conversions a base already
/// written gets another name (ClaimOutputName).
std::string GetCsvBasePath(ConversionContext& context, const ExportJobData& job) {
    const std::string& output = job.requestedOutput;
    context.SetOutputPath(output);
    std::size_t givenUpBytes = 0;
    if (output.empty() || output == ".d" || OMRA::IsDirectory(output)) {
        std::string sampleName = job.sampleName;
        if (sampleName.empty() && job.analysis) {
            const std::shared_ptr<const OMRA::READ::IAcquiredDataMetaInfo> metaInfo =
                job.analysis->GetMetaInfo();
            if (metaInfo) static_cast<void>(metaInfo->GetSampleName(sampleName));
        }
        context.SetOutputPath(MakeOutputPath(output, job.fullPath, sampleName, job.dataFormatId,
                                             std::string(), &givenUpBytes,
                                             LongestCsvSuffix(job, sampleName.size())));
    }
    ClaimOutputName(context, job, std::string());
    if (givenUpBytes != 0)
        WarnOfConversion(context, job, SampleNameTooLongWarning(context.OutputPath(), givenUpBytes, true));
    return context.OutputPath();
}

/// The point lines of a spectrum that may hold a value that is not finite: each such point is left
/// out and told. False when every point is left out: the spectrum is not written.
bool WriteFinitePointLines(CTextSink& sink, const ScanInfo& info, std::size_t points,
                           CScanValueNotes& notes) {
    bool allFinite = true;
    bool anyWritten = false;
    for (std::size_t k = 0; k < points; ++k) {
        if (!sink.AppendFinitePair(info.masses[k], ',', info.intensities[k], 6)) {
            allFinite = false;
            continue;
        }
        sink.EndLine();
        anyWritten = true;
    }
    // Finite values whose sum is beyond a double leave nothing to tell.
    if (allFinite) return true;
    notes.LeftOut(PointsLeftOut(NoteNonFinitePoints(info.masses, info.intensities, points, notes)));
    if (!anyWritten) notes.Remark("the spectrum is not written");
    return anyWritten;
}

}  // namespace

std::string MakeCsvFileName(const std::string& basePath, std::size_t listPosition, bool hasRetentionTime,
                            double retentionTime) {
    const std::string position = qorv::sys::formatInteger(listPosition);
    std::string name = basePath + "_";
    if (position.size() < kPositionDigits) name.append(kPositionDigits - position.size(), '0');
    name += position;
    if (hasRetentionTime) name += "_" + qorv::sys::formatFixed(retentionTime, 2);
    name += ".csv";
    return name;
}

void WriteCsv(ConversionContext& context, const CExportJob& job) {
    const std::string basePath = GetCsvBasePath(context, job);
    COutputFile& file = context.Output();
    // One buffer for every file of the set.
    CTextSink sink(file);
    ScanInfo info;
    CScanValueNotes notes;
    std::size_t i = 0;
    // Each file is opened before the data is read, so that a spectrum that cannot be read leaves
    // its file out (the main export discards the open one) and an unwritable name fails first.
    // A time that is withheld or no number leaves the name without time.
    SpectrumReadHooks hooks;
    hooks.afterParameter = [&](ScanInfo& read) {
        double retentionTime = 0.0;
        const int32_t time =
            read.parameter ? read.parameter->GetTimeStamp(retentionTime) : OMRA::READ::kNoValue;
        const bool hasRetentionTime =
            time == OMRA::READ::kDelivered && RetentionTimeWritten(retentionTime, false, notes, false);
        file.Open(MakeCsvFileName(basePath, i, hasRetentionTime, retentionTime));
        sink.Line(kCsvHeader);
        return true;
    };
    for (; i < job.records.size(); ++i) {
        // A spectrum lost to damage, left out by the reader or counted as not written has no file;
        // the others keep the names of their places.
        const SpectrumRecord& record = job.records[i];
        if (record.dataLost || !record.spectrum || record.countedNotWritten) continue;
        notes.Start(static_cast<int32_t>(i + 1));
        FillScanInfo(job, i, info, hooks);
        const std::size_t points = CountPoints(info);
        // Formatted in place into the sink's buffer, which goes out 64 KiB at a time. A point whose
        // m/z or intensity is no finite number is left out: a CSV field has no mark for it. The
        // sums tell in one pass whether any value is not finite; only then is each point tested.
        bool written = true;
        if (SumsAreFinite(info.masses.data(), info.intensities.data(), points)) {
            sink.FixedPairLines(info.masses.data(), info.intensities.data(), points, ',', 6);
        } else {
            written = WriteFinitePointLines(sink, info, points, notes);
        }
        sink.Flush();
        if (written) {
            // Flushed with the others once the set is complete; a failure removes the whole set.
            file.Stage();
        } else {
            // Every point left out: the spectrum is counted as not written and has no file.
            file.DiscardOpen();
            context.NoteSpectrumEmptied();
        }
        notes.Tell(context, job);
    }
    file.CommitStaged();
}

}  // namespace LMV
}  // namespace QORV
