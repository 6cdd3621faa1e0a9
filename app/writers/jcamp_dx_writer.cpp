#include "app/writers/jcamp_dx_writer.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "app/engine/output_utilities.h"
#include "app/engine/scan_info.h"
#include "app/engine/written_spectra.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

std::string Fixed6(double value) { return qorv::sys::formatFixed(value, 6); }

void WriteHeader(COutputFile& out, const CExportJob& job) {
    std::string title = job.sampleName;
    if (title.empty()) title = job.sampleComment;
    if (title.empty()) title = job.analysisName;
    WriteLine(out, "##TITLE= " + title);
    WriteLine(out, "##JCAMP-DX= 6.00");
    WriteLine(out, "##DATA TYPE= MASS SPECTRUM");
    WriteLine(out, "##DATA CLASS= NTUPLES");
    WriteLine(out, "##ORIGIN= " + JoinWithSpace(job.operatorFirstName, job.operatorLastName));
    WriteLine(out, "##OWNER= " + job.affiliation);
    WriteLine(out, "##LONGDATE= " + FormatJcampLongDate(job.acquisitionDateTime));
    WriteLine(out, "##SOURCE REFERENCE= " + job.fullPath);
    WriteLine(out, "##SAMPLE DESCRIPTION= " + job.sampleComment);
    if (job.useRecalibratedSpectra) {
        WriteLine(out, "##DATA PROCESSING= RECALIBRATION, " + job.recalibrationSoftware + " " +
                           job.recalibrationSoftwareVersion + ", " + job.recalibrationTime);
    }
    WriteLine(out, "##SPECTROMETER/DATA SYSTEM= " + job.instrumentModel);
}

double RetentionTimeOf(const std::shared_ptr<const OMRA::READ::IMSSpectrum>& spectrum) {
    return spectrum ? GetRetentionTime(spectrum->GetParameter()) : 0.0;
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

void WriteJcampDxPage(COutputFile& out, const ScanInfo& info) {
    const std::size_t points = CountPoints(info);
    WriteLine(out, "##PAGE= T= " + Fixed6(info.retentionTime));
    WriteLine(out, "##NPOINTS= " + qorv::sys::formatInteger(qorv::sys::clampToInt32(points)));
    WriteLine(out, "##DATA TABLE= (XY..XY), PEAKS");
    std::string table;
    for (std::size_t i = 0; i < points; ++i) {
        qorv::sys::appendFixed(table, info.masses[i], 6);
        table += ',';
        qorv::sys::appendFixed(table, info.intensities[i], 6);
        table += ';';
    }
    WriteLine(out, table);
}

void WriteJcampDx(ConversionContext& context, CExportJob& job) {
    COutputFile& out = context.Output();
    const std::vector<std::shared_ptr<const OMRA::READ::IMSSpectrum>> spectra = job.spectra;
    const std::size_t count = spectra.size();
    const int32_t countText = qorv::sys::clampToInt32(count);
    // VAR_DIM declares the pages: one for every spectrum with data of the exported kind, also
    // one whose arrays are empty.
    const std::vector<bool> written = FindWrittenSpectra(job);
    const int32_t pages = CountWritten(written);

    WriteHeader(out, job);
    if (count > 0) {
        WriteLine(out, "##NTUPLES= MASS SPECTRUM");
        WriteLine(out, "##VAR_NAME= MASS, INTENSITY, RETENTION TIME");
        WriteLine(out, "##SYMBOL= X, Y, T");
        WriteLine(out, "##VAR_TYPE= INDEPENDENT, DEPENDENT, INDEPENDENT");
        WriteLine(out, "##VAR_FORM= AFFN, AFFN, AFFN");
        WriteLine(out, "##VAR_DIM= , , " + qorv::sys::formatInteger(pages));
        WriteLine(out, "##UNITS= M/Z, RELATIVE ABUNDANCE, SECONDS");
        WriteLine(out, "##FIRST= " + Fixed6(RetentionTimeOf(spectra.front())));
        WriteLine(out, "##LAST= " + Fixed6(RetentionTimeOf(spectra.back())));
    }

    // One record for every page, so that its arrays keep their capacity.
    ScanInfo info;
    for (std::size_t i = 0; i < count; ++i) {
        if (written[i]) {
            FillScanInfo(job, i, info);
            if (!info.parameter || !info.data) RaiseMissingSpectrumData(context, job, i);
            WriteJcampDxPage(out, info);
        }
        LogSpectrumProgress(context.GetLog(), qorv::sys::clampToInt32(i + 1), countText);
    }

    if (count > 0) WriteLine(out, "##END NTUPLES= MASS SPECTRUM");
    WriteLine(out, "##END=");
}

}  // namespace LMV
}  // namespace QORV
