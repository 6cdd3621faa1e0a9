#pragma once
// CVoxenWriteSpectrum: one spectrum folder as the Voxen reader and writer see it, with the file
// names of its data and the merge of its parameter files into one parameter map.
//
// Acquired spectra (data kind 0) take their intensities from FID and their parameters from
// PDATA/1/PROCS overlaid by ACQUS; processed spectra (data kind 1) from PDATA/1/1R and ACQUS
// overlaid by PROCS, except that the calibration masses ML1 to ML3 keep their acquisition values.
// Two values derived from the folder name join the map: the buffer type and the segment number.

#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_util.h"
#include "platform/files/folder_entries.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

class CVoxenWriteSpectrum {
public:
    /// `dataKind` 0 is an acquired spectrum, 1 a processed one; `isIcr` marks FT-ICR data,
    /// whose TILT is taken from PDATA/1/PROC. The folder is normalised (NormalizePath).
    CVoxenWriteSpectrum(const std::string& folder, const int& dataKind, int isIcr);

    /// The intensity file (FID, or PDATA/1/1R) and the peak list (PDATA/1/PEAKLIST.XML, processed
    /// spectra only) with their last component in lower case, as the writer creates them, and
    /// the SPTYPE file. A name that exists in another spelling is given as it exists. Outputs
    /// the data kind does not name stay untouched.
    void GetFileNames(std::string& dataFile, std::string& spectrumTypeFile, std::string& peakListFile) const;
    /// GetFileNames of an acquired spectrum answered from `listing`, the entries of the spectrum
    /// folder as a walk listed them (sorted as ReadFolderEntries sorts them): the names
    /// GetFileNames finds while the folder is as listed, without asking the file system. False
    /// for the other data kinds, whose files lie below the folder; the outputs are then
    /// untouched.
    bool GetFileNamesFromListing(const std::vector<lumivane::platform::FolderEntry>& listing,
                                 std::string& dataFile, std::string& spectrumTypeFile) const;

    /// Merges the folder's parameter files into `map` and names the keys of the intensity file's
    /// exponent, point count and byte order ("NC", "TD", "BYTORDA" for acquired spectra,
    /// "NC_proc", "SI", "BYTORDP" for processed ones). "BufType" and "SEGNO" come from the folder
    /// name. A parameter file that exists but holds no entries, or a data kind other than 0 and
    /// 1, raises COMRAContentException VoxenParameterUnreadable once the map is filled; a missing
    /// PDATA/1/PROC of ICR data raises the file error of ReadSingleParameter.
    void ReadParameterFiles(VoxenParameterMap& map, std::string& scalingKey, std::string& countKey,
                            std::string& byteOrderKey) const;
    /// The keys ReadParameterFiles names, without reading a file; the outputs stay untouched for
    /// a data kind other than 0 and 1.
    void NameIntensityKeys(std::string& scalingKey, std::string& countKey, std::string& byteOrderKey) const;

    const std::string& GetSpectrumFolder() const noexcept { return m_spectrumFolder; }
    int GetDataKind() const noexcept { return m_dataKind; }
    bool IsIcr() const noexcept { return m_isIcr != 0; }

private:
    void TakeTilt(VoxenParameterMap& map) const;

    std::string m_spectrumFolder;
    int m_dataKind;
    int m_isIcr;
};

/// The buffer type of a spectrum folder name (a whole path is accepted), compared upper-cased:
/// "1" for a name ending in "SREF", "SLIN" or "FAST", else "0". `segment` becomes the number
/// before "SREF" in the last component ("2SRef" gives "2"), else "1".
std::string ParseSpectrumFolderName(const std::string& folder, std::string& segment);

/// The calibration masses "ML1", "ML2", "ML3" that `map` holds, in this order.
std::vector<std::pair<std::string, std::string>> SaveCalibrationValues(const VoxenParameterMap& map);

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
