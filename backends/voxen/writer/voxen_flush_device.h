#pragma once
// VoxenFlushDevice: the visitor through which the Voxen writer's records of one spectrum become a
// Voxen spectrum folder.
//
// Per spectrum the write front end lets the records visit the device and then flushes it:
//   Visit(parameters)  takes over kind, calibration, spectrum-type code, version text and GUID,
//                      makes a new experiment-folder writer (CKeltraIoTOF) for the folder the
//                      parameters name, stores their maps in it and begins the data files;
//   Visit(data)        writes the intensities (integers of an acquired spectrum to `fid` and
//                      `pdata/1/1r`, doubles of a processed one to `pdata/1/1r`);
//   Flush()            adds the calibration ("NRXCal" and the constants), "Acquver" and the kind
//                      parameters of older readers, and saves the parameter files; the data files
//                      get their names last, so a folder holds a `fid` only when the spectrum is
//                      complete;
//   Visit(peak list)   writes a processed spectrum's peak list to the peak-list path.
//
// Failures are data-access exceptions (COMRAContentException, COMRAFileException,
// COMRACalibrationException, COMRABaseException). A visit or flush that fails after the writer
// was made gives the spectrum up: its data files and whatever folders and files its writer
// created are removed, no parameter file of it is saved afterwards, and the device has no writer
// until the next parameter visit, so a later data visit or flush fails too instead of completing
// a broken spectrum. A spectrum without intensities is never saved: parameter files alone are
// no spectrum a reader finds, and would replace those of an earlier spectrum in the folder.
//
// The spectrum-type code, the constants and the version text carry over to the next spectrum
// unless its parameters supply them. Not thread-safe: one thread drives a device.

#include <array>
#include <memory>
#include <string>

#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omrageneric/flush_device.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

class CKeltraIoTOF;

class VoxenFlushDevice : public WRITE::FlushDevice {
public:
    /// Written as "Acquver" unless the parameters name another version.
    static constexpr char kDefaultVersionText[] = "OMRA6.0.0.13";
    /// The spectrum-type code before any parameters supplied "AQOP_m": none.
    static constexpr int kNoSpectrumTypeCode = 255;

    VoxenFlushDevice();
    /// Destroys the writer of the last spectrum, which saves its parameter files when no flush
    /// did, the spectrum was not given up and its intensities were written.
    ~VoxenFlushDevice() override;
    VoxenFlushDevice(const VoxenFlushDevice&) = delete;
    VoxenFlushDevice& operator=(const VoxenFlushDevice&) = delete;
    VoxenFlushDevice(VoxenFlushDevice&&) noexcept;
    VoxenFlushDevice& operator=(VoxenFlushDevice&&) noexcept;

    using FlushDevice::Visit;
    /// Writes the peak list to the peak-list path through CXMLPeakList::Flush, which replaces
    /// the file whole: true, or its file error.
    bool Visit(const CVoxenWritePeakList& peakList) override;
    /// Writes the intensities. Without a writer: COMRAContentException
    /// VoxenWriteWithoutParameters; a storage type other than the kind: VoxenStorageTypeMismatch
    /// (nothing written); no values or a failed write: COMRAFileException VoxenWriteFailed, and
    /// the spectrum is given up.
    void Visit(const CVoxenWriteSpectrumData& data) override;
    /// Starts the spectrum the parameters describe (see the top of this file). The analysis type
    /// comes from the calibration strategy (COMRAContentException UnknownCalibrationStrategy for
    /// one without); the stores' errors and Init's pass through, and the spectrum is given up.
    void Visit(const CVoxenWriteSpectrumParameter& parameter) override;

    /// Creates the folders base/name/expno and base/name/expno/pdata/1 of the spectrum folder
    /// (its last three components) and begins the data files: `fid` and `1r` for an acquired
    /// spectrum, whose folder becomes "PATH", `1r` alone for a processed one, whose peak-list
    /// path becomes pdata/1/peaklist.xml of the folder. A folder without three components:
    /// COMRAFileException VoxenSpectrumPathInvalid; folders or files that cannot be made:
    /// VoxenFolderNotInitialized; another kind: COMRAContentException VoxenSpectrumKindUnknown.
    void Init(const CVoxenWriteSpectrumParameter& parameter);
    /// Completes and saves the spectrum (see the top of this file). Errors: without a writer
    /// COMRAContentException VoxenWriteWithoutParameters; "NRXCal" refused
    /// COMRACalibrationException VoxenCalibrationTextNotStored; constants not stored (a linear
    /// calibration without points among them) VoxenCalibrationNotStored; a spectrum-type code
    /// without kind parameters COMRABaseException VoxenSpectrumTypeNotWritable; no intensities
    /// written, or files not saved: COMRAFileException VoxenWriteFailed. Each gives the spectrum
    /// up.
    void Flush();

    const GVL::GENERIC::CGuid& GetSpectrumGuid() const noexcept { return m_spectrumGuid; }
    const std::string& GetPeakListPath() const noexcept { return m_peakListPath; }
    void SetPeakListPath(const std::string& path) { m_peakListPath = path; }

    int GetSpectrumTypeCode() const noexcept { return m_spectrumTypeCode; }
    int GetKind() const noexcept { return m_kind; }
    /// Intensities of the current spectrum; 0 until its data visit.
    int GetPointCount() const noexcept { return m_pointCount; }
    const std::string& GetVersionText() const noexcept { return m_versionText; }
    /// True while a spectrum's writer is held (from its parameter visit on, unless it failed).
    bool HasWriter() const noexcept { return static_cast<bool>(m_writer); }

private:
    /// Gives the current spectrum up (its writer saves nothing more and removes what it
    /// created) and drops the writer.
    void GiveUpSpectrum() noexcept;
    /// Drops the writer; one that was neither flushed nor given intensities is given up first,
    /// the others save as their destructor does.
    void DropWriter() noexcept;

    std::unique_ptr<CKeltraIoTOF> m_writer;
    GVL::GENERIC::CGuid m_spectrumGuid;
    int m_spectrumTypeCode = kNoSpectrumTypeCode;
    int m_kind = 2;
    std::string m_calibrationText;
    int m_calibrationStrategy = 5;
    std::array<double, 2> m_linearConstants{-1.0, -1.0};
    std::array<double, 5> m_tofConstants{-1.0, -1.0, -1.0, -1.0, -1.0};
    int m_pointCount = 0;
    std::string m_versionText = kDefaultVersionText;
    std::string m_peakListPath;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
