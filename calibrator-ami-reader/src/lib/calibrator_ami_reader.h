#pragma once
// CalibratorAmiReader: the reader of the recalibration file Calibrator.ami that the analysis
// software leaves in an analysis folder, and the factory through which the conversion engine
// creates it.
//
// A missing file (or a path that is no regular file) leaves the reader closed, as an analysis
// without recalibration. An existing file is read whole: its header (calibrator_data_file.h) and
// the organizer record inside it (data_file_calibration_organizer.h), with the reference
// calibrators and the lock-mass calibrations. A file the reader cannot accept raises an exception
// and leaves it closed.
//
// open, isOpen and getCalibrator are virtual, and the engine creates its readers through a
// replaceable factory (SetCalibratorAmiReaderFactory), so tests can hand out readers of their own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibrator-ami-reader/src/lib/data_file_calibration_organizer.h"

namespace qorv {
namespace io {

class CalibratorAmiReader {
public:
    /// Polarity of a calibrator request: the polarity codes of the spectrum parameters, and 2
    /// when a spectrum has no usable polarity.
    enum EPolarity : int32_t { ePositive = 0, eNegative = 1, eNoPolarity = 2 };

    /// A closed reader.
    CalibratorAmiReader();
    CalibratorAmiReader(const CalibratorAmiReader&) = delete;
    CalibratorAmiReader& operator=(const CalibratorAmiReader&) = delete;
    virtual ~CalibratorAmiReader() = default;

    /// Reads the file at `path` (the full path of Calibrator.ami). False, and logged at INFO
    /// through "qorv.io.amiReader", when the path does not exist, is not a regular file or cannot
    /// be opened; false also for a file version other than 1 and 2. Throws std::runtime_error
    /// "Untested code path." for version 1, CACException for a record version it does not know,
    /// and the stream library's BinaryFailure for a file that ends early or holds a wrong type
    /// tag. Everything an earlier open read is forgotten first; the reader is open only after the
    /// whole organizer record was read.
    virtual bool open(const std::string& path);
    /// True once a file was read whole.
    virtual bool isOpen() const;
    /// The recalibration of one spectrum (CDataFileCalibrationOrganizer::GetCalibrator).
    ///
    /// Callers pass:
    ///   - `spectrumNumber`: the spectrum's number in the analysis, counted from 0 (the export
    ///     job's record number), never its position in a filtered list of the job: the
    ///     file's lock-mass calibrations are indexed by it;
    ///   - `polarity`: GetCalibratorPolarity of the spectrum's parameter, 0 (positive) or 1
    ///     (negative); 2 matches any reference calibrator;
    ///   - `calibrator`: the calibration stored with the spectrum, possibly empty.
    /// True: the decision is final and `calibrator` holds the calibration to use, replaced or (when
    /// the file offers nothing better for it) the one passed in. A lock-mass calibration is
    /// handed out shared with the reader: convert with it, never change it. False: the file holds
    /// no recalibration for the spectrum and `calibrator` is untouched.
    ///
    /// A reader that is not open raises std::runtime_error "No Calibrator.ami opened."; a spectrum
    /// number beyond the lock-mass list of a file that uses it, std::out_of_range "Spectrum number
    /// out of range."; a temperature compensation that fails, CACException.
    virtual bool getCalibrator(uint32_t spectrumNumber, EPolarity polarity,
                               calibration::ICalibrationTransformatorPtr& calibrator) const;

    /// What the last open read.
    const CDataFileCalibrationOrganizer& GetOrganizer() const noexcept { return *m_organizer; }

private:
    std::unique_ptr<CDataFileCalibrationOrganizer> m_organizer;
};

using CalibratorAmiReaderPtr = std::shared_ptr<CalibratorAmiReader>;
using CalibratorAmiReaderFactory = std::function<CalibratorAmiReaderPtr()>;

/// A new reader from the installed factory (a plain CalibratorAmiReader when none is installed).
CalibratorAmiReaderPtr CreateCalibratorAmiReader();

/// Installs `factory` (an empty one restores the plain reader) and returns the one it replaced.
CalibratorAmiReaderFactory SetCalibratorAmiReaderFactory(CalibratorAmiReaderFactory factory);

}  // namespace io
}  // namespace qorv
