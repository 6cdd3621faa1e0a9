#pragma once
// ScanInfo, the record a writer fills for each spectrum it writes, and the choice of the
// calibration that gives the spectrum its m/z values: the one stored with the data, or the
// recalibration that Calibrator.ami supplies for it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/engine/export_job.h"
#include "app/engine/peak_encoding.h"
#include "calibrator-ami-reader/src/lib/calibrator_ami_reader.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace LMV {

struct ScanInfo {
    /// The calibration of the exported m/z values; empty until the writer sets it.
    OMRA::READ::CalibrationTransformatorPtr transformator;
    /// Seconds; 0.0 when the spectrum delivers none.
    double retentionTime = 0.0;
    /// 0 positive, 1 negative, 255 when the spectrum delivers none.
    int32_t polarity = 255;
    uint32_t activationCode = 0;
    std::string scanModeName;
    int32_t peakCount = 0;
    double collisionEnergy = 0.0;
    /// The number of precursor m/z values plus 1.
    uint16_t msLevel = 1;
    /// The 1-based number under which the writer emits the spectrum.
    int32_t spectrumNumber = 0;
    /// The 0-based position in the list the writer walks.
    int32_t listPosition = 0;
    std::vector<double> masses;
    std::vector<double> intensities;
    /// Outermost first; the last entry is the immediate precursor.
    std::vector<double> precursorMasses;
};

/// Fills the record's retention time, polarity, precursor masses and MS level from the
/// parameter; what the parameter does not deliver keeps the defaults (0.0, 255, none, 1).
void ReadScanParameters(const OMRA::READ::IMSSpectrumParameter& parameter, ScanInfo& info);

/// The polarity under which Calibrator.ami is asked: positive for code 0, negative for every
/// other code and for a parameter that delivers none.
qorv::io::CalibratorAmiReader::EPolarity GetCalibratorPolarity(SpectrumParameterPtr parameter);

/// The parameter's stored calibration, replaced by the one an open reader supplies for the
/// spectrum at `spectrumIndex` of the analysis (the job's spectrumNumbers entry). Exceptions of
/// the reader pass unchanged.
OMRA::READ::CalibrationTransformatorPtr GetRecalibrationCalibrator(
    const SpectrumParameterPtr& parameter, const std::shared_ptr<qorv::io::CalibratorAmiReader>& reader,
    int32_t spectrumIndex);

/// GetRecalibrationCalibrator for the spectrum at `listPosition` of the job's spectra, asked
/// with its spectrumNumbers entry. A position outside the lists raises std::out_of_range.
OMRA::READ::CalibrationTransformatorPtr GetRecalibrationCalibrator(const ExportJobData& job,
                                                                   std::size_t listPosition,
                                                                   const SpectrumParameterPtr& parameter);

}  // namespace LMV
}  // namespace QORV
