#pragma once
// ScanInfo, the record a writer fills for each spectrum it writes, and the spectrum reader that
// fills it: the parameter and what it says, the calibration that gives the spectrum its m/z
// values (the one stored with the data, or the recalibration that Calibrator.ami supplies for
// it), the data of the kind the job exports, and its two arrays, each read once.
//
// FillScanInfo is the one reader: every writer reads every spectrum through it, in one order
// (parameter, data, settings, calibrator, arrays). A writer whose log or numbering depends on
// where a failure happens hooks its checks and its progress line in between the steps
// (SpectrumReadHooks); no writer reads an array, or asks Calibrator.ami, anywhere else. A spectrum
// a precursor can name as its parent keeps its line data as stored in its record, read once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
    /// The calibration of the exported m/z values: the stored one, or Calibrator.ami's.
    OMRA::READ::CalibrationTransformatorPtr transformator;
    /// The calibration stored with the spectrum's parameter (empty when it has none).
    OMRA::READ::CalibrationTransformatorPtr storedTransformator;
    /// Whether an open Calibrator.ami supplied `transformator` for the spectrum.
    bool recalibrated = false;
    /// Seconds; 0.0 when the spectrum delivers none.
    double retentionTime = 0.0;
    /// The back end withholds the retention time (kWithheld: its file holds one, but damage
    /// leaves it unknown): the outputs leave it out. `retentionTime` is then 0.0.
    bool retentionTimeWithheld = false;
    /// 0 positive, 1 negative, 255 when the spectrum delivers none.
    int32_t polarity = 255;
    uint32_t activationCode = 0;
    std::string scanModeName;
    int32_t peakCount = 0;
    double collisionEnergy = 0.0;
    /// The number of precursor m/z values plus 1.
    uint16_t msLevel = 1;
    /// The back end withholds the precursor list (kWithheld: damage leaves it unknown), and so the
    /// MS level: the outputs do not write `msLevel` (then 1) for the spectrum.
    bool msLevelWithheld = false;
    /// The 1-based number under which the writer emits the spectrum.
    int32_t spectrumNumber = 0;
    /// The 0-based position in the list the writer walks.
    int32_t listPosition = 0;
    std::vector<double> masses;
    std::vector<double> intensities;
    /// Outermost first; the last entry is the immediate precursor.
    std::vector<double> precursorMasses;
    /// The spectrum's line data as stored, for the precursors that name it as their parent:
    /// filled when the writer asks for it (SpectrumReadHooks::keepParentLines), else none.
    std::optional<ParentLines> parentLines;
};

/// Fills the record's retention time (and whether it is withheld), polarity, precursor masses and
/// MS level (and whether it is withheld) from the parameter; what the parameter does not deliver
/// keeps the defaults (0.0, 255, none, 1).
void ReadScanParameters(const OMRA::READ::IMSSpectrumParameter& parameter, ScanInfo& info);

/// What a writer does between the reader's steps. A hook left empty does nothing.
struct SpectrumReadHooks {
    /// After the parameter: false stops the reading there (a spectrum that is counted but not
    /// written, or cannot be described).
    std::function<bool(ScanInfo&)> afterParameter;
    /// After the data of the job's kind: the writer's checks of parameter and data, a progress line.
    std::function<void(ScanInfo&)> afterData;
    /// After the settings and the calibrator, before the arrays.
    std::function<void(ScanInfo&)> beforeArrays;
    /// Whether the spectrum can be named as a precursor's parent: the reader then keeps its line
    /// data as stored in `info.parentLines`, after the arrays.
    bool keepParentLines = false;
};

/// Reads the spectrum at `listPosition` of the job's records into `info`, in this order: its
/// parameter (`info.parameter`, empty when it delivers none); the data of the job's kind
/// (`info.data`, `info.acquisitionCount`: profile data when the job exports profile spectra, with
/// the point count it delivers, else line data and 1); the settings (ReadScanParameters, the
/// scan-mode name and the value of the job's collision-energy parameter, defaults without a
/// parameter); the calibrator (`info.transformator`: the stored calibration, or what an open
/// Calibrator.ami supplies for the record's analysis index); then both arrays, each read once: the
/// intensities, then the m/z values (through the calibrator's fractional indices when the job
/// recalibrates; none when there are no intensities, the data's own when it has no indices), and
/// `info.lengthsAgree`. Without data both arrays are empty. With `hooks.keepParentLines`, last,
/// the line data as stored into `info.parentLines` (ReadParentLines; the arrays just read when
/// they are those, line data exported without recalibration). A spectrum without parameter still gets
/// its data, calibrator and arrays (the text writers export them with defaults). False when
/// `hooks.afterParameter` stopped it. A position outside the records raises std::out_of_range;
/// exceptions of the data, the hooks and the calibration pass.
bool FillScanInfo(const ExportJobData& job, std::size_t listPosition, ScanInfo& info,
                  const SpectrumReadHooks& hooks = SpectrumReadHooks());

/// Reads the spectrum's line data as stored into `lines`: the line data, then its intensities and
/// its m/z values, each once. A failure is kept in `lines` (ParentLines), not raised; without
/// line data both arrays are empty. The reader's parent step, and the way a writer reads a
/// parent it did not write (the precursor's lookup then raises what it met).
void ReadParentLines(const OMRA::READ::IMSSpectrum& spectrum, ParentLines& lines);

/// Arrays of different length: the error " Spectrum corrupted" in the context's log and
/// MZXMLException 5.
void CheckArrayLengths(const ConversionContext& context, const ScanInfo& info);

/// The number of (m/z, intensity) points both arrays hold: the shorter array's length.
inline std::size_t CountPoints(const ScanInfo& info) {
    return info.masses.size() < info.intensities.size() ? info.masses.size() : info.intensities.size();
}

/// The parameter's retention time as an output writes it: 0.0 when it delivers none (or there is
/// no parameter), nothing when the back end withholds it or it is not a finite number.
std::optional<double> GetWrittenRetentionTime(const SpectrumParameterPtr& parameter);

/// The polarity under which Calibrator.ami is asked: positive for code 0, negative for every
/// other code and for a parameter that delivers none.
qorv::io::CalibratorAmiReader::EPolarity GetCalibratorPolarity(SpectrumParameterPtr parameter);

}  // namespace LMV
}  // namespace QORV
