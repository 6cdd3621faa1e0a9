/*
 * Gathers the parameter, m/z values and intensities of one spectrum for a writer, and reads its
 * retention time with 0.0 as the fallback.
 */
#include "app/writers/spectrum_arrays.h"

#include <memory>

#include "app/engine/scan_info.h"

namespace QORV {
namespace LMV {

SpectrumArrays ReadSpectrumArrays(const ExportJobData& job, std::size_t listPosition) {
    SpectrumArrays arrays;
    // A position past the list throws std::out_of_range, while an empty slot returns with hasData
    // still false.
    const std::shared_ptr<const OMRA::READ::IMSSpectrum>& spectrum = job.spectra.at(listPosition);
    if (!spectrum) return arrays;
    arrays.parameter = spectrum->GetParameter();
    const OMRA::READ::CalibrationTransformatorPtr calibrator =
        GetRecalibrationCalibrator(job, listPosition, arrays.parameter);
    SpectrumDataPtr data;
    if (job.exportProfile) {
        data = spectrum->GetRawData();
    } else {
        data = spectrum->GetReducedData();
    }
    if (!data) return arrays;
    // Set before the arrays are filled, so delivered data without a single point still counts as
    // data.
    arrays.hasData = true;
    data->GetIntensities(arrays.intensities);
    if (job.useRecalibratedSpectra) {
        GetSpectrumData(*data, arrays.masses, calibrator);
    } else {
        data->GetMasses(arrays.masses);
    }
    return arrays;
}

double GetRetentionTime(const SpectrumParameterPtr& parameter) {
    double seconds = 0.0;
    if (parameter && parameter->GetTimeStamp(seconds) == OMRA::READ::kDelivered) return seconds;
    return 0.0;
}

}  // namespace LMV
}  // namespace QORV
