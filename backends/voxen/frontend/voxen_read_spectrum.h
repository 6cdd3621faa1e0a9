#pragma once
// CVoxenReadSpectrum: one Voxen spectrum folder as the readers hand it out.
//
// At construction the folder's parameter files are merged into one key/text map, the mass
// calibration that applies is chosen and its transformator built; a spectrum whose calibration
// cannot be made is not created. Afterwards the object serves the intensities (from FID, or
// PDATA/1/1R), the number of points, the m/z axis through the transformator and simple
// intensity statistics.
//
// The calibration is chosen in this order: a stored calibration text ("NRXCal") wins; FAST
// pasted spectra (type 18, or an SPTYPE that reads "psd") are linear; otherwise the analysis
// type picks TOF, FAST segment (PSD), Vorm or ICR constants. TOF, linear and PSD calibrations
// are decorated with the HPC correction when the folder holds one.
//
// Failures are data-access exceptions: COMRACalibrationException when the constants of the
// chosen calibration are missing, COMRAContentException for an unknown analysis type, a missing
// point count, byte order or exponent and an empty result, the file errors of the intensity
// reader for a missing or short data file. FAST segment spectra without a usable FAST
// calibration end with std::runtime_error "PsdClassic not supported".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_analysis_type.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/peaklist/xml_peak_list.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

struct ParameterDefinitionCollectionAllTypes;

using VoxenTransformatorPtr = qorv::calibration::ICalibrationTransformatorPtr;
using VoxenTransformatorFactory = qorv::calibration::ICalibrationTransformatorFactory;

/// The calibration strategy of a spectrum without calibration.
inline constexpr int kVoxenNoCalibration = 5;
/// The calibration strategy of the linear (FAST pasted) calibration.
inline constexpr int kVoxenLinearCalibration = 4;

/// The five TOF constants, in the order the TOF builders take them.
struct TofCalibrationConstants {
    double delay = -1.0;
    double dw = -1.0;
    double ml2 = -1.0;
    double ml1 = -1.0;
    double ml3 = -1.0;
};

/// The HPC correction of a folder ("HPCal", "HPClOrd", "Hpcgc0", "Hpcgc2", "HPClBLo", "HPClBHi",
/// "HPClUse").
struct HpcCalibrationData {
    std::vector<double> coefficients;
    double c0 = -1.0;
    double c2 = -1.0;
    double lowerBound = -1.0;
    double upperBound = -1.0;
    bool use = false;
};

/// The constants of the Vorm calibration beside the TOF five.
struct VormCalibrationConstants {
    double parent = 0.0;
    double tvmrCor = 0.0;
    std::vector<double> vmrCal;
    double calPrnt = 0.0;
    double vmrBLo = 0.0;
    double vmrBHi = 0.0;
};

/// The constants of the ICR calibration.
struct IcrCalibrationConstants {
    int si = 0;
    int calmet = 0;
    int mode = 0;
    bool tilt = false;
    double frLow = 0.0;
    double swH = 0.0;
    double ml3 = 0.0;
    double ml2 = 0.0;
    double ml1 = 0.0;
};

// The builders: each calls one operation of `factory` with the constants in its fixed order.
// With `hpcPresent` the TOF, linear and PSD results are wrapped in an HPC transformator whose
// use flag is the folder's; the Vorm builder asks the factory for its HPC form instead.

VoxenTransformatorPtr CreateTofTransformator(const VoxenTransformatorFactory& factory,
                                             const TofCalibrationConstants& tof, bool hpcPresent,
                                             const HpcCalibrationData& hpc);
VoxenTransformatorPtr CreateLinearTransformator(const VoxenTransformatorFactory& factory, double firstMass,
                                                double step, bool hpcPresent, const HpcCalibrationData& hpc);
VoxenTransformatorPtr CreatePsdTransformator(const VoxenTransformatorFactory& factory,
                                             const TofCalibrationConstants& tof, double refFull, double urefl,
                                             double parent, double calibrationParentMass, int pointCount,
                                             const std::vector<double>& spc, const std::vector<double>& ocp,
                                             bool hpcPresent, const HpcCalibrationData& hpc);
VoxenTransformatorPtr CreateVormTransformator(const VoxenTransformatorFactory& factory,
                                              const TofCalibrationConstants& tof,
                                              const VormCalibrationConstants& vorm, int pointCount,
                                              bool hpcPresent, const HpcCalibrationData& hpc);
VoxenTransformatorPtr CreateIcrTransformator(const VoxenTransformatorFactory& factory,
                                             const IcrCalibrationConstants& icr);

/// The last delivered index of an ICR spectrum: "SI" - 1, or for "MODE" 1 the part of the
/// points below "FR_low" cut off; always within [0, SI - 1].
int IcrLastIndex(int si, int mode, double frLow, double swH);

/// What a reading learnt of a spectrum folder's files, for the next reading of the folder: the
/// paths of its data, spectrum-type and peak-list files as spelled on disk, and whether the
/// spectrum-type file reads "psd" (unknown until a reading looked), and whether a reading looked
/// over its parameter values for damage (what it found was told then: a folder's files are
/// looked over once per listing, however often the spectrum is built again).
struct VoxenSpectrumFileNames {
    std::string dataFile;
    std::string spectrumTypeFile;
    std::string peakListFile;
    std::optional<bool> spectrumTypeIsPsd;
    /// A reading of the folder told its values and found its points readable.
    bool parametersChecked = false;
    /// What an earlier reading of the folder merged from its files that a reading looks up (the
    /// entries of the reading's own keys and of the definitions' names), handed to the reading
    /// after it, which takes them in place of reading the files again; none: the files are read.
    std::shared_ptr<const VoxenParameterMap> parameters{};
};

class CVoxenReadSpectrum {
public:
    using Definitions = std::shared_ptr<const ParameterDefinitionCollectionAllTypes>;

    /// Reads the folder's parameters and builds its calibration. `processed` 0 is the acquired
    /// spectrum (FID), 1 the processed one (PDATA/1/1R). `knownFiles`, what an earlier reading
    /// of the same folder learnt of its files, spares looking up their spelling, reading the
    /// spectrum-type file again and, when it looked them over, looking over the parameter values
    /// again.
    CVoxenReadSpectrum(const std::string& folder, VoxenAnalysisType analysisType, int processed,
                       Definitions definitions, const VoxenSpectrumFileNames* knownFiles = nullptr);

    /// The intensities in file order, scaled by GetIntensityScale; ICR spectra cut to the last
    /// index. Updates the statistics. The file is read on every call.
    void GetIntensity(std::vector<double>& intensities);
    int GetNumberOfSpecDataPoints() const;
    /// The m/z value of every delivered point. A point count the intensity file cannot hold raises
    /// its file error, as GetIndices does; after the intensities were read, the file is not asked
    /// again (it held the points then).
    void GetMZ(std::vector<double>& masses) const;
    double GetIntensityScale() const;
    bool IsLittleEndian() const;
    /// Minimum and maximum intensity; reads the intensities first when not yet done.
    void GetIntensityRange(double& minimum, double& maximum);
    /// 0.0, 1.0, ... for every delivered point.
    void GetIndices(std::vector<double>& indices) const;
    /// Loads the peak list on first use: true once it is loaded. False when the spectrum has no
    /// peak-list file or the file cannot be loaded; a failed load is logged as a warning and tried
    /// again on the next call.
    bool LoadPeakList();
    /// The peak list document (empty without a peak-list file); its content is there only after
    /// LoadPeakList answered true.
    const std::shared_ptr<CXMLPeakList>& GetPeakList() const noexcept { return m_peakList; }
    const std::string& GetPeakListFile() const noexcept { return m_peakListFile; }
    /// What this reading learnt of the folder's files; a spectrum that was built had its
    /// parameter values looked over (by this reading, or by the one that handed it its names).
    VoxenSpectrumFileNames GetFileNames() const {
        return {m_dataFile, m_spectrumTypeFile, m_peakListFile, m_spectrumTypeIsPsd, true};
    }

    double GetIntensitySum() const noexcept { return m_intensitySum; }
    bool StatisticsValid() const noexcept { return m_statisticsValid; }

    const VoxenTransformatorPtr& GetTransformator() const noexcept { return m_transformator; }
    int GetCalibrationStrategy() const noexcept { return m_calibrationStrategy; }
    VoxenAnalysisType GetAnalysisType() const noexcept { return m_analysisType; }
    int GetProcessed() const noexcept { return m_processed; }
    const std::string& GetFolder() const noexcept { return m_folder; }
    const std::string& GetDataFile() const noexcept { return m_dataFile; }
    const VoxenParameterMap& GetParameters() const noexcept { return m_parameters; }
    const Definitions& GetDefinitions() const noexcept { return m_definitions; }
    int GetIcrLastIndex() const noexcept { return m_icrLastIndex; }
    /// Whether the spectrum's points can be read: its point count is a whole count above 0, its
    /// exponent and byte order read, and its intensity file holds that many points. Raises a
    /// content error naming the file (and the key's line) and what is wrong, with a detail, where
    /// they cannot: the damage costs this spectrum, not the analysis. A file gone since it was
    /// listed is left to the reading.
    void CheckPointsReadable() const;

private:
    /// The parameter files of the spectrum, the one whose values win first (ACQUS for acquired
    /// data, PDATA/1/PROCS for processed data), with their real names.
    std::vector<std::string> ParameterFiles() const;
    /// Names where a failure of the spectrum's parameters lies, unless it names a file already:
    /// the parameter file and line holding `key`, else the file whose values win.
    void NameParameterFailure(COMRABaseException& failure, const std::string& key) const;
    /// The int parameter `key`; a missing or unreadable value fails with `message`, naming its
    /// file and line.
    int RequireParameter(const std::string& key, int line, const std::string& message) const;
    /// The point count, read only where the number is its whole value ("6 4" is none); fails
    /// with VoxenParameterUnreadable "no point count", naming its file, line and value.
    int RequireWholePointCount() const;
    /// Raises VoxenNoSpectrumData for `operation` when the point count `count` leaves no point:
    /// the count's file, line and value are named.
    [[noreturn]] void ThrowNoPoints(int line, const char* operation, int count) const;
    /// Tells each value the reading takes as a number that goes on with characters belonging to
    /// no number (the number is read as far as it goes), and each entry whose name holds a line
    /// break or control character: the file, line and parameter are named (once per conversion
    /// where one tells its files once).
    void TellStrayTextAfterNumbers() const;
    std::pair<std::string, int> WhereParameterStands(const std::string& key) const;
    /// Tells the entry named `key`, a name damaged into one no parameter has.
    void TellDamagedName(const std::string& key) const;
    /// Tells that `key`'s value starts as no number, so that it is read as none, and `lost`:
    /// what the spectrum's output then lacks (empty: nothing it shows).
    /// Tells `key` = `value` (its first line) at its file and line, then `what`; once per file and key,
    /// and not for a value the reading put there itself.
    void TellValue(const std::string& key, std::string_view value, const std::string& what) const;
    void TellNoNumber(const std::string& key, std::string_view value, std::string_view lost) const;
    /// Tells the value `value` of `key`, which goes on after its number as `stray` shows.
    void TellStrayText(const std::string& key, std::string_view value,
                       const CVoxenUtil::NumberWithStrayText& stray) const;
    /// The constructor's reading: the file names (`knownFiles` when given), the parameter files
    /// and the calibration.
    void ReadParametersAndCalibration(const VoxenSpectrumFileNames* knownFiles);
    /// FAST pasted: analysis type 18, or an SPTYPE file that reads "psd" (read once per folder).
    bool IsFastPasted();
    void GetCalibrationFromString(const std::string& text);
    void GetCalibConstantsHelper(bool hpcPresent, const HpcCalibrationData& hpc);
    /// Raises the calibration error `code` ("calibration constants not found: " `what`), naming
    /// the first of the constants it stands for that does not read, with its file and line.
    [[noreturn]] void ThrowConstantsUnread(int32_t code, int line, const char* what,
                                           int32_t calibrationType) const;
    void TakeIcrLastIndex();
    /// The file the intensities come from; for ICR spectra found on first use.
    const std::string& IntensityFile() const;
    /// The index of the last delivered point; the intensity file must hold the points up to it.
    int LastDeliveredIndex() const;

    std::string m_folder;
    VoxenAnalysisType m_analysisType;
    int m_processed;
    std::string m_dataFile;
    std::string m_scaleKey;
    std::string m_countKey;
    std::string m_byteOrderKey;
    std::string m_spectrumTypeFile;
    std::string m_peakListFile;
    std::optional<bool> m_spectrumTypeIsPsd;
    // The processed intensities an ICR spectrum reads, found on first use.
    mutable std::string m_icrIntensityFile;
    Definitions m_definitions;
    VoxenParameterMap m_parameters;
    int m_calibrationStrategy = kVoxenNoCalibration;
    VoxenTransformatorPtr m_transformator;
    int m_icrLastIndex = 0;
    std::shared_ptr<CXMLPeakList> m_peakList;
    bool m_peakListLoaded = false;
    bool m_statisticsValid = false;
    double m_maximumIntensity = 0.0;
    double m_minimumIntensity = 0.0;
    double m_intensitySum = 0.0;
    // The length of the intensity file at the last reading that delivered every point; the axis
    // needs no status query of the file then.
    std::optional<std::uint64_t> m_intensityFileBytes;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
