#include "app/writers/jcamp_dx_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/engine/output_utilities.h"
#include "app/engine/scan_info.h"
#include "app/engine/scan_values.h"
#include "app/engine/text_sink.h"
#include "app/engine/written_spectra.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

void WriteHeader(CTextSink& out, const CExportJob& job) {
    std::string title = job.sampleName;
    if (title.empty()) title = job.sampleComment;
    if (title.empty()) title = job.analysisName;
    out.Line("##TITLE= " + title);
    out.Line("##JCAMP-DX= 6.00");
    out.Line("##DATA TYPE= MASS SPECTRUM");
    out.Line("##DATA CLASS= NTUPLES");
    out.Line("##ORIGIN= " + JoinWithSpace(job.operatorFirstName, job.operatorLastName));
    out.Line("##OWNER= " + job.affiliation);
    out.Line("##LONGDATE= " + FormatJcampLongDate(job.acquisitionDateTime));
    out.Line("##SOURCE REFERENCE= " + job.fullPath);
    out.Line("##SAMPLE DESCRIPTION= " + job.sampleComment);
    if (job.useRecalibratedSpectra) {
        out.Line("##DATA PROCESSING= RECALIBRATION, " + job.recalibrationSoftware + " " +
                 job.recalibrationSoftwareVersion + ", " + job.recalibrationTime);
    }
    out.Line("##SPECTROMETER/DATA SYSTEM= " + job.instrumentModel);
}

/// What JCAMP-DX writes for a value that is not known: its mark of a missing value.
const char kUnknownValue[] = "?";

/// The spectrum's time as the range gives it: 0.0 without spectrum or time, none when it is
/// withheld or no number.
std::optional<double> RetentionTimeOf(const std::shared_ptr<const OMRA::READ::IMSSpectrum>& spectrum) {
    return spectrum ? GetWrittenRetentionTime(spectrum->GetParameter()) : 0.0;
}

void AppendTime(CTextSink& out, const std::optional<double>& seconds) {
    if (seconds) {
        out.AppendFixed(*seconds, 6);
    } else {
        out.Append(kUnknownValue);
    }
}

/// The peak table of a spectrum that may hold a value that is not finite: each such value is
/// written as a missing one and told.
void AppendFiniteTable(CTextSink& out, const ScanInfo& info, std::size_t points, CScanValueNotes& notes) {
    bool allFinite = true;
    for (std::size_t i = 0; i < points; ++i) {
        if (!out.AppendFinitePair(info.masses[i], ',', info.intensities[i], 6)) {
            allFinite = false;
            out.AppendFixedOr(info.masses[i], 6, kUnknownValue);
            out.Append(',');
            out.AppendFixedOr(info.intensities[i], 6, kUnknownValue);
        }
        out.Append(';');
    }
    // Finite values whose sum is beyond a double leave nothing to tell.
    if (allFinite) return;
    NoteNonFinitePoints(info.masses, info.intensities, points, notes);
    notes.Remark(std::string("such a value is written as ") + kUnknownValue);
}

}  // namespace

std::string FormatJcampLongDate(const std::string& dateTime) {
    std::string date = dateTime;
    if (date.size() >= 11) {
        date[4] = '/';
        date[7] = '/';
        date[10] = ' ';
    }
    const std::size_t plus = date.find('+');
    if (plus != std::string::npos) date.insert(plus, 1, ' ');
    return date;
}

void WriteJcampDxPage(CTextSink& out, const ScanInfo& info, CScanValueNotes& notes) {
    const std::size_t points = CountPoints(info);
    out.Append("##PAGE= T= ");
    AppendTime(out, RetentionTimeWritten(info, notes, false) ? std::optional<double>(info.retentionTime)
                                                             : std::nullopt);
    out.EndLine();
    out.Append("##NPOINTS= ");
    out.AppendInteger(qorv::sys::clampToInt32(points));
    out.EndLine();
    out.Line("##DATA TABLE= (XY..XY), PEAKS");
    // The table is one line: formatted in place into the sink's buffer and written from there. A
    // value that is no finite number is written as a missing one. The sums tell in one pass
    // whether any value is not finite; only then is each point tested.
    if (SumsAreFinite(info.masses.data(), info.intensities.data(), points)) {
        out.AppendFixedPairs(info.masses.data(), info.intensities.data(), points, ',', ';', 6);
    } else {
        AppendFiniteTable(out, info, points, notes);
    }
    out.EndLine();
}

void WriteJcampDx(ConversionContext& context, const CExportJob& job) {
    CTextSink out(context.Output());
    const std::size_t count = job.records.size();
    const int32_t countText = qorv::sys::clampToInt32(count);
    // VAR_DIM declares the pages: one for every spectrum with data of the exported kind, also
    // one whose arrays are empty.
    const std::vector<bool> written = FindWrittenSpectra(job);
    const int32_t pages = CountWritten(written);

    WriteHeader(out, job);
    if (count > 0) {
        out.Line("##NTUPLES= MASS SPECTRUM");
        out.Line("##VAR_NAME= MASS, INTENSITY, RETENTION TIME");
        out.Line("##SYMBOL= X, Y, T");
        out.Line("##VAR_TYPE= INDEPENDENT, DEPENDENT, INDEPENDENT");
        out.Line("##VAR_FORM= AFFN, AFFN, AFFN");
        out.Line("##VAR_DIM= , , " + qorv::sys::formatInteger(pages));
        out.Line("##UNITS= M/Z, RELATIVE ABUNDANCE, SECONDS");
        // The range of the spectra written, as VAR_DIM and the pages have it: one left out (lost
        // to damage, or without data of the exported kind) gives no time. When none is written
        // the list's ends give it.
        const auto first = std::find(written.begin(), written.end(), true);
        const auto last = std::find(written.rbegin(), written.rend(), true);
        const std::size_t firstAt =
            first != written.end() ? static_cast<std::size_t>(first - written.begin()) : 0;
        const std::size_t lastAt = last != written.rend()
                                       ? count - 1 - static_cast<std::size_t>(last - written.rbegin())
                                       : count - 1;
        out.Append("##FIRST= ");
        AppendTime(out, RetentionTimeOf(job.records[firstAt].spectrum));
        out.EndLine();
        out.Append("##LAST= ");
        AppendTime(out, RetentionTimeOf(job.records[lastAt].spectrum));
        out.EndLine();
    }

    // One record for every page, so that its arrays keep their capacity.
    ScanInfo info;
    CScanValueNotes notes;
    for (std::size_t i = 0; i < count; ++i) {
        if (written[i]) {
            FillScanInfo(job, i, info);
            if (!info.parameter || !info.data) RaiseMissingSpectrumData(context, job, i);
            notes.Start(qorv::sys::clampToInt32(i + 1));
            WriteJcampDxPage(out, info, notes);
            notes.Tell(context, job);
        }
        LogSpectrumProgress(context.GetLog(), qorv::sys::clampToInt32(i + 1), countText);
    }

    if (count > 0) out.Line("##END NTUPLES= MASS SPECTRUM");
    out.Line("##END=");
    out.Flush();
}

}  // namespace LMV
}  // namespace QORV
