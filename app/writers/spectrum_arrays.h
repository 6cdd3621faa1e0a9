#pragma once
// What the text writers (JCAMP-DX, CSV) read of one spectrum of the job: its parameter, the
// m/z values (recalibrated on request) and the intensities of the requested kind of data.

#include <cstddef>
#include <vector>

#include "app/engine/export_job.h"
#include "app/engine/peak_encoding.h"

namespace QORV {
namespace LMV {

struct SpectrumArrays {
    SpectrumParameterPtr parameter;
    std::vector<double> masses;
    std::vector<double> intensities;
    /// The spectrum delivered data of the requested kind (its arrays may still be empty).
    bool hasData = false;
};

/// Reads the spectrum at `listPosition` of the job's spectra: profile data when the job
/// exports profile spectra, else line data. With recalibration on, the m/z values come from the
/// calibrator Calibrator.ami supplies for the spectrum's analysis index (spectrumNumbers).
/// A spectrum without data of that kind leaves both arrays empty. Exceptions of data access
/// and recalibration pass unchanged.
SpectrumArrays ReadSpectrumArrays(const ExportJobData& job, std::size_t listPosition);

/// The number of (m/z, intensity) points both arrays hold: the shorter array's length.
inline std::size_t CountPoints(const SpectrumArrays& arrays) {
    return arrays.masses.size() < arrays.intensities.size() ? arrays.masses.size()
                                                            : arrays.intensities.size();
}

/// The parameter's retention time in seconds; 0.0 when it delivers none.
double GetRetentionTime(const SpectrumParameterPtr& parameter);

}  // namespace LMV
}  // namespace QORV
