#include "app/writers/jcamp_dx_writer.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "app/engine/output_utilities.h"
#include "app/engine/written_spectra.h"
#include "app/writers/spectrum_arrays.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

std::string Fixed6(double value) { return qorv::sys::formatFixed(value, 6); }

int32_t ClampToInt32(std::size_t value) {
    return value > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())
               ? std::numeric_limits<int32_t>::max()
               : static_cast<int32_t>(value);
}

void WriteHeader(const CExportJob& job) {
    std::string title = job.sampleName;
    if (title.empty()) title = job.sampleComment;
    if (title.empty()) title = job.analysisName;
    WriteLine("##TITLE= " + title);
    WriteLine("##JCAMP-DX= 6.00");
    WriteLine("##DATA TYPE= MASS SPECTRUM");
    WriteLine("##DATA CLASS= NTUPLES");
    WriteLine("##ORIGIN= " + JoinWithSpace(job.operatorFirstName, job.operatorLastName));
    WriteLine("##OWNER= " + job.affiliation);
    WriteLine("##LONGDATE= " + FormatJcampLongDate(job.acquisitionDateTime));
    WriteLine("##SOURCE REFERENCE= " + job.fullPath);
    WriteLine("##SAMPLE DESCRIPTION= " + job.sampleComment);
    if (job.useRecalibratedSpectra) {
        WriteLine("##DATA PROCESSING= RECALIBRATION, " + job.recalibrationSoftware + " " +
                  job.recalibrationSoftwareVersion + ", " + job.recalibrationTime);
    }
    WriteLine("##SPECTROMETER/DATA SYSTEM= " + job.instrumentModel);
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

void WriteJcampDxPage(const ScanInfo& info) {
    const std::size_t points =
        info.masses.size() < info.intensities.size() ? info.masses.size() : info.intensities.size();
    WriteLine("##PAGE= T= " + Fixed6(info.retentionTime));
    WriteLine("##NPOINTS= " + qorv::sys::formatInteger(ClampToInt32(points)));
    WriteLine("##DATA TABLE= (XY..XY), PEAKS");
    std::string table;
    for (std::size_t i = 0; i < points; ++i) {
        qorv::sys::appendFixed(table, info.masses[i], 6);
        table += ',';
        qorv::sys::appendFixed(table, info.intensities[i], 6);
        table += ';';
    }
    WriteLine(table);
}

void WriteJcampDx(CExportJob& job) {
    const std::vector<std::shared_ptr<const OMRA::READ::IMSSpectrum>> spectra = job.spectra;
    const std::size_t count = spectra.size();
    const int32_t countText = ClampToInt32(count);
    // VAR_DIM declares the pages: one for every spectrum with data of the exported kind, also
    // one whose arrays are empty.
    const std::vector<bool> written = FindWrittenSpectra(job);
    const int32_t pages = CountWritten(written);

    WriteHeader(job);
    if (count > 0) {
        WriteLine("##NTUPLES= MASS SPECTRUM");
        WriteLine("##VAR_NAME= MASS, INTENSITY, RETENTION TIME");
        WriteLine("##SYMBOL= X, Y, T");
        WriteLine("##VAR_TYPE= INDEPENDENT, DEPENDENT, INDEPENDENT");
        WriteLine("##VAR_FORM= AFFN, AFFN, AFFN");
        WriteLine("##VAR_DIM= , , " + qorv::sys::formatInteger(pages));
        WriteLine("##UNITS= M/Z, RELATIVE ABUNDANCE, SECONDS");
        WriteLine("##FIRST= " + Fixed6(RetentionTimeOf(spectra.front())));
        WriteLine("##LAST= " + Fixed6(RetentionTimeOf(spectra.back())));
    }

    for (std::size_t i = 0; i < count; ++i) {
        if (written[i]) {
            SpectrumArrays arrays = ReadSpectrumArrays(job, i);
            if (!arrays.parameter || !arrays.hasData) RaiseMissingSpectrumData(job, i);
            ScanInfo info;
            info.retentionTime = GetRetentionTime(arrays.parameter);
            info.masses = std::move(arrays.masses);
            info.intensities = std::move(arrays.intensities);
            WriteJcampDxPage(info);
        }
        LogSpectrumProgress(job.log, ClampToInt32(i + 1), countText);
    }

    if (count > 0) WriteLine("##END NTUPLES= MASS SPECTRUM");
    WriteLine("##END=");
}

}  // namespace LMV
}  // namespace QORV
