#pragma once
// CalibratorAmiReader: the reader of the recalibration file Calibrator.ami that the analysis
// software leaves in an analysis folder, and the factory through which the conversion engine
// creates it.
//
// This reader knows the file's place and kind but not yet its calibration records: a missing
// file (or a path that is no regular file) leaves it closed, as an analysis without
// recalibration; an existing Calibrator.ami is refused with a clear error instead of being
// ignored, so a conversion never silently drops a recalibration the user asked for.
//
// open, isOpen and getCalibrator are virtual, and the engine creates its readers through a
// replaceable factory (SetCalibratorAmiReaderFactory), so tests can hand out readers of their own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace qorv {
namespace io {

class CalibratorAmiReader {
public:
    /// Polarity of a calibrator request: the polarity codes of the spectrum parameters, and 2
    /// when a spectrum has no usable polarity.
    enum EPolarity : int32_t { ePositive = 0, eNegative = 1, eNoPolarity = 2 };

    CalibratorAmiReader() = default;
    CalibratorAmiReader(const CalibratorAmiReader&) = delete;
    CalibratorAmiReader& operator=(const CalibratorAmiReader&) = delete;
    virtual ~CalibratorAmiReader() = default;

    /// Opens the file at `path`. False, and logged at INFO through "qorv.io.amiReader", when the
    /// path does not exist or is not a regular file. An existing file raises std::runtime_error
    /// naming it (its records cannot be read by this build). The reader is closed afterwards in
    /// every case but a successful read.
    virtual bool open(const std::string& path);
    virtual bool isOpen() const;
    /// Replaces `calibrator` with the recalibration of the spectrum and answers true, or leaves
    /// it and answers false. A reader that is not open raises std::runtime_error "No
    /// Calibrator.ami opened.".
    virtual bool getCalibrator(uint32_t spectrumNumber, EPolarity polarity,
                               calibration::ICalibrationTransformatorPtr& calibrator) const;

private:
    bool m_opened = false;
};

using CalibratorAmiReaderPtr = std::shared_ptr<CalibratorAmiReader>;
using CalibratorAmiReaderFactory = std::function<CalibratorAmiReaderPtr()>;

/// A new reader from the installed factory (a plain CalibratorAmiReader when none is installed).
CalibratorAmiReaderPtr CreateCalibratorAmiReader();

/// Installs `factory` (an empty one restores the plain reader) and returns the one it replaced.
CalibratorAmiReaderFactory SetCalibratorAmiReaderFactory(CalibratorAmiReaderFactory factory);

}  // namespace io
}  // namespace qorv
