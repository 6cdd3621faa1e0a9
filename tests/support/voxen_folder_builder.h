#pragma once
// Voxen spectrum folders for tests, written from a description of their files.
//
//   VoxenSpectrumFolder spectrum;
//   spectrum.acqus = VoxenParameterFile{{{"TD", " 4"}, {"ML1", " 100.5"}}};
//   spectrum.fid = VoxenIntensities{{1, -1, 7, 0}, VoxenByteOrder::Big};
//   spectrum.sptype = "TOF\n";
//   WriteVoxenSpectrumFolder(folder.Path() / "1SRef", spectrum);
//
// Parameter files are labelled text: header lines, then one entry per key written as
// "##$" key "=" raw value text (the value keeps its leading blank: " 4"), then "##END=". Every
// file and folder name can be spelled otherwise (the writer's lower case, or mixed), any file
// can be left out (an empty optional) or replaced by raw bytes to show damage. The builder knows
// only the layouts; it never calls the Voxen reader or writer.
//
// Also here: the text of a classic ".PSD" calibration file and of the FAST calibration XML.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivane {
namespace test {

/// One parameter file (ACQU, ACQUS, PROC, PROCS).
struct VoxenParameterFile {
    /// Key to raw value text (what follows "="), in file order. A key may stand twice.
    std::vector<std::pair<std::string, std::string>> entries;
    /// Lines before the first entry, written as they stand.
    std::vector<std::string> headerLines = {"##TITLE= Parameter file", "##JCAMPDX= 5.0",
                                            "$$ written by the test"};
    /// Lines end in CR LF rather than LF.
    bool crLf = false;
    /// The closing "##END=" line.
    bool endMarker = true;
};

/// The text of a parameter file.
std::string VoxenParameterFileText(const VoxenParameterFile& file);

enum class VoxenByteOrder { Little, Big };

/// An intensity file (FID, 1R): signed 32-bit values in one byte order.
struct VoxenIntensities {
    std::vector<std::int32_t> values;
    VoxenByteOrder byteOrder = VoxenByteOrder::Little;
};

/// The bytes of an intensity file.
std::string VoxenIntensityBytes(const VoxenIntensities& intensities);

/// The files and folders of a spectrum folder, each with its own spelling.
enum class VoxenName { Fid, Acqu, Acqus, Sptype, Pdata, ProcessingFolder, OneR, Proc, Procs, PeakList };

/// A whole spectrum folder. Files without a description (and without raw bytes) are left out;
/// PDATA/1 is created when one of its files is written.
struct VoxenSpectrumFolder {
    std::optional<VoxenIntensities> fid;
    std::optional<VoxenParameterFile> acqu;
    std::optional<VoxenParameterFile> acqus;
    std::optional<std::string> sptype;  ///< the whole text, line break included when wanted
    std::optional<VoxenIntensities> oneR;
    std::optional<VoxenParameterFile> proc;
    std::optional<VoxenParameterFile> procs;
    std::optional<std::string> peakListXml;

    /// Spellings in place of the upper-case names (FID, ACQUS, PDATA, 1, 1R, PEAKLIST.XML, ...).
    std::map<VoxenName, std::string> spelling;
    /// Raw bytes written in place of a file's generated content (also for a file not described).
    std::map<VoxenName, std::string> rawBytes;
};

/// The name a folder description gives one of its files or folders.
std::string VoxenFileName(const VoxenSpectrumFolder& spectrum, VoxenName name);

/// The path of a file or folder below `folder` as WriteVoxenSpectrumFolder writes it.
std::filesystem::path VoxenFilePath(const std::filesystem::path& folder, const VoxenSpectrumFolder& spectrum,
                                    VoxenName name);

/// The spellings of the Voxen writer: every name in lower case.
std::map<VoxenName, std::string> VoxenLowerCaseSpelling();

/// Creates `folder` (and its parents) and writes the described files into it.
void WriteVoxenSpectrumFolder(const std::filesystem::path& folder, const VoxenSpectrumFolder& spectrum);

/// Writes `bytes` to `path` as they are, creating the parent folders.
void WriteTestFile(const std::filesystem::path& path, const std::string& bytes);

/// Sets `key` to the raw value text `value` in `file`: its first entry is replaced, or a new
/// entry is appended.
void SetVoxenParameter(VoxenParameterFile& file, const std::string& key, const std::string& value);
/// Removes every entry of `key` from `file`.
void RemoveVoxenParameter(VoxenParameterFile& file, const std::string& key);

/// The kinds of complete spectrum folders CompleteVoxenSpectrum makes.
enum class VoxenSpectrumKind {
    TofMs,       ///< SPType 0, the TOF constants (DELAY, DW, ML1 to ML3)
    FastPasted,  ///< SPType 1, linear: m/z = 100 + 0.5 * index
};

/// What a complete spectrum folder holds.
struct VoxenSpectrumOptions {
    VoxenSpectrumKind kind = VoxenSpectrumKind::TofMs;
    /// FID values (little endian); 1R holds the same. TD and SI are their number.
    std::vector<std::int32_t> fid;
    int nc = 0;           ///< intensity exponent: the intensities are FID x 2^NC
    double parent = 0.0;  ///< "Parent" when not 0
    std::string polari;   ///< "POLARI" when not empty
    std::string idRaw;    ///< "ID_raw" when not empty
    /// Analysis entries of the first folder: "InstTyp", "QKVer", ... (key, raw value text).
    std::vector<std::pair<std::string, std::string>> extraAcqus;
    /// ACQUS and PROCS are padded with filler entries up to these counts (realistic files hold
    /// about 240 and 175).
    std::size_t acqusEntries = 0;
    std::size_t procsEntries = 0;
};

/// A complete spectrum folder: FID, ACQUS, SPTYPE, PDATA/1/1R and PDATA/1/PROCS.
VoxenSpectrumFolder CompleteVoxenSpectrum(const VoxenSpectrumOptions& options);

/// The TOF constants CompleteVoxenSpectrum writes (realistic values for a reflector TOF).
inline constexpr double kVoxenTofDelay = 20000.0;
inline constexpr double kVoxenTofDw = 0.5;
inline constexpr double kVoxenTofMl1 = 2.0e6;
inline constexpr double kVoxenTofMl2 = 150.0;
inline constexpr double kVoxenTofMl3 = 0.0;

/// One segment of a classic calibration file.
struct PsdClassicSegment {
    std::vector<double> coefficients;
    double voltage = 0.0;
    /// Written in place of the number of coefficients, to show a damaged count.
    std::optional<std::int64_t> countOverride;
};

/// A classic calibration file: a leading word, the reference voltage, then per segment the
/// count, the coefficients, an unused double and int, and the segment's voltage; one value a line.
std::string PsdClassicCalibrationText(double referenceVoltage,
                                      const std::vector<PsdClassicSegment>& segments);

/// A FAST calibration XML text with URefFull, the parent mass and the SPC and OCP constants.
std::string FastCalibrationXml(double uRefFull, double parentMass, const std::vector<double>& spc,
                               const std::vector<double>& ocp);

}  // namespace test
}  // namespace lumivane
