#pragma once
// ScanInfo, the record a writer fills for each spectrum it writes, and the spectrum reader that
// fills it: the parameter and what it says, the calibration that gives the spectrum its m/z
// values (the one stored with the data, or the recalibration that Calibrator.ami supplies for
// it), the data of the kind the job exports, and its two arrays, each read once.
//
// FillScanInfo runs the steps in order. A writer whose log or numbering depends on where a
// failure happens runs them one by one, in the same order or with the calibrator after the
// data; no writer reads an array anywhere else.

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
    /// The spectrum's parameter; empty when it delivers none.
    SpectrumParameterPtr parameter;
    /// The data of the job's kind: profile data when it exports profile spectra, else line data.
    /// Empty when the spectrum has none.
    SpectrumDataPtr data;
    /// Profile data: the point count it delivers (0 when none); line data: 1.
    uint32_t acquisitionCount = 0;
    /// False when the m/z and intensity arrays differ in length (a damaged spectrum).
    bool lengthsAgree = true;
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

/// Step 1: the parameter of the spectrum at `listPosition` of the job's spectra into
/// `info.parameter`; false when there is no spectrum or it delivers no parameter. A position
/// outside the list raises std::out_of_range.
bool ReadSpectrumParameter(const ExportJobData& job, std::size_t listPosition, ScanInfo& info);

/// Step 2: from `info.parameter` the scan parameters (ReadScanParameters), the scan-mode name
/// and the collision energy (the value of the job's collision-energy parameter, 0.0 when the
/// job has none or the spectrum does not give it). Without a parameter every field gets its
/// default.
void ReadSpectrumSettings(const ExportJobData& job, ScanInfo& info);

/// Step 3: `info.transformator`, the calibration of the exported m/z values: the stored one,
/// or what an open Calibrator.ami reader supplies for the spectrum's index in the analysis.
/// An open reader asked for a spectrum without index raises std::out_of_range; an empty entry of
/// the list gets none and asks nobody.
void ChooseCalibrator(const ExportJobData& job, std::size_t listPosition, ScanInfo& info);

/// Step 4: `info.data` and `info.acquisitionCount` of the job's kind for the spectrum at
/// `listPosition`. A position outside the list raises std::out_of_range.
void ReadSpectrumData(const ExportJobData& job, std::size_t listPosition, ScanInfo& info);

/// Step 5: both arrays of `info.data`, each read once: the intensities, then the m/z values
/// (through `info.transformator`'s fractional indices when the job recalibrates; none when
/// there are no intensities, the data's own when it has no indices). Sets `info.lengthsAgree`.
/// Without data both arrays are empty. Exceptions of the data and the calibration pass.
void ReadPeakArrays(const ExportJobData& job, ScanInfo& info);

/// Steps 1 to 5 for the spectrum at `listPosition`; a spectrum without parameter still gets
/// its calibrator, data and arrays (the text writers export them with defaults).
void FillScanInfo(const ExportJobData& job, std::size_t listPosition, ScanInfo& info);

/// Arrays of different length: the error " Spectrum corrupted" in the context's log and
/// MZXMLException 5.
void CheckArrayLengths(const ConversionContext& context, const ScanInfo& info);

/// The number of (m/z, intensity) points both arrays hold: the shorter array's length.
inline std::size_t CountPoints(const ScanInfo& info) {
    return info.masses.size() < info.intensities.size() ? info.masses.size() : info.intensities.size();
}

/// The parameter's retention time in seconds; 0.0 when it delivers none.
double GetRetentionTime(const SpectrumParameterPtr& parameter);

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
