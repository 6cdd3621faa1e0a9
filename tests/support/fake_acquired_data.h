#pragma once
// A fake analysis for tests of the conversion engine: every read interface of the data-access
// core, each delivering nothing unless the description asks for it.
//
//   FakeSpectrumDescription spectrum;
//   spectrum.precursors = {500.0};
//   spectrum.profile = std::vector<double>{0.0, 3.0, 7.0};   // intensities at indices 0, 1, 2
//   spectrum.c0 = 100.0; spectrum.c1 = 0.5;                   // m/z = c0 + c1 * index
//   FakeAnalysisDescription analysis;
//   analysis.spectra.push_back(spectrum);
//   FakeCatalogue::Add(folder.Path() / "analysis.kvf", analysis);
//
// The catalogue serves a fake per path to the opener that RegisterFakeOpeners puts under the
// KVF (16) and Voxen (1) formats; a path without entry opens as "nothing delivered".
// FakeCalibratorReader stands in for the Calibrator.ami reader.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calibrator-ami-reader/src/lib/calibrator_ami_reader.h"
#include "omra/src/omradef/read_interfaces.h"

namespace lumivane {
namespace test {

/// One spectrum. Profile points sit at the indices 0 .. n-1, lines at `lineIndices`; the m/z
/// values are c0 + c1 * index through a Linear transformator, which the parameter also hands
/// out as the spectrum's calibration.
struct FakeSpectrumDescription {
    std::vector<double> precursors;
    /// The parameter withholds the precursor list (kWithheld), and with it the MS level, as a back
    /// end does for a list its damaged file leaves unknown.
    bool precursorsWithheld = false;
    std::optional<double> retentionTime;
    /// The parameter withholds the retention time (kWithheld), as a back end does for a time
    /// its damaged file leaves unknown.
    bool retentionTimeWithheld = false;
    std::optional<int32_t> polarity;
    std::optional<int32_t> scanMode;
    std::vector<std::pair<int32_t, double>> parameterValues;
    std::optional<std::vector<double>> profile;
    std::optional<std::vector<double>> lineIntensities;
    std::vector<double> lineIndices;
    double c0 = 0.0;
    double c1 = 1.0;
    /// Delivered as the m/z values instead of the computed ones (a damaged spectrum).
    std::optional<std::vector<double>> massesOverride;
    /// The data delivers no fractional indices.
    bool withoutIndices = false;
    /// The parameter has no calibration.
    bool withoutCalibration = false;
    /// When set, the profile data's raw count; else the number of its points.
    std::optional<uint32_t> rawCount;
    /// When set, asking for the profile or line data raises a data-access exception with this text.
    std::optional<std::string> dataFailure;
    /// Lost whole to damage, as a spectrum whose defining record cannot be read: listed, but
    /// without parameters and data; asking for its parameters or data reports the damage and its
    /// data of both kinds lost (OMRA::ReportSpectrumDataLost).
    bool lost = false;
};

/// The enhanced MS/MS head of one spectrum: its group, its parent's key and its own key.
struct FakeEnhancedHead {
    int32_t group = -1;
    std::pair<int32_t, int32_t> parentKey{-1, -1};
    std::pair<int32_t, int32_t> ownKey{-1, -1};
};

struct FakeQuickInfoDescription {
    bool enhancedMSMS = false;
    /// Per spectrum index; an index without entry delivers no head.
    std::vector<FakeEnhancedHead> enhancedHeads;
    /// Per spectrum index; an empty list (or none) is not delivered.
    std::vector<std::vector<int32_t>> activationCodes;
    std::vector<int32_t> dataFlags;
    std::vector<double> conditionValues;
    std::vector<std::vector<double>> precursorLists;
    /// By position: the other copy of a precursor list whose two stored copies disagree.
    std::map<uint32_t, std::vector<double>> disputedPrecursorLists;
};

struct FakeMetaInfoDescription {
    std::map<std::string, int32_t> parameterDefinitions;
    std::string operatorName;
    std::string acquisitionDateTime;
    std::string sampleName;
    std::string sampleComment;
    std::string instrumentName;
    std::string acquisitionSoftware;
    std::string acquisitionSoftwareVersion;
    std::optional<QORV::OMRA::READ::InstrumentKind> instrumentKind;
    std::optional<int32_t> ionSourceType;
};

struct FakeAnalysisDescription {
    std::vector<FakeSpectrumDescription> spectra;
    std::optional<FakeMetaInfoDescription> metaInfo;
    std::optional<FakeQuickInfoDescription> quickInfo;
    /// Per segment, the double values it gives for every spectrum type.
    std::vector<std::vector<std::pair<int32_t, double>>> segments;
    /// When set, each spectrum is built on request and kept only as long as a caller holds one of
    /// its views (as a reader that reads each spectrum from its files), and every build is
    /// counted here at the spectrum's index.
    std::shared_ptr<std::vector<int>> spectrumBuilds;
    /// Spectra the analysis lists beyond `spectra` that its reader cannot deliver: the opener
    /// reports them lost (OMRA::ReportSpectraLost), with a damage report that says so.
    std::size_t lostSpectra = 0;
};

/// m/z = c0 + c1 * index.
qorv::calibration::ICalibrationTransformatorPtr MakeLinearTransformator(double c0, double c1);

/// The data flags a quick information gives the spectra: bit 0 profile data, bit 1 line data.
std::vector<int32_t> DataFlagsOf(const std::vector<FakeSpectrumDescription>& spectra);

/// The fake analysis itself.
std::shared_ptr<const QORV::OMRA::READ::IAcquiredData> MakeFakeAcquiredData(
    const FakeAnalysisDescription& description);

/// The profile or line data of one described spectrum, on its own.
std::shared_ptr<const QORV::OMRA::READ::IMSSpectrumRawData> MakeFakeProfileData(
    const FakeSpectrumDescription& spectrum);
std::shared_ptr<const QORV::OMRA::READ::IMSSpectrumReducedData> MakeFakeLineData(
    const FakeSpectrumDescription& spectrum);
std::shared_ptr<const QORV::OMRA::READ::IMSSpectrumParameter> MakeFakeParameter(
    const FakeSpectrumDescription& spectrum);

/// The fakes the registered opener hands out, by lexically normal absolute path.
class FakeCatalogue {
public:
    static void Add(const std::filesystem::path& path, const FakeAnalysisDescription& description);
    static void Clear();
    /// The fake of the path, or an empty pointer.
    static std::shared_ptr<const QORV::OMRA::READ::IAcquiredData> Find(const std::string& path);
    /// The paths the opener was asked for, in order.
    static std::vector<std::string> OpenedPaths();
};

/// Registers the catalogue's opener under the formats 16 and 1; false when either already had
/// an opener.
bool RegisterFakeOpeners();

/// A Calibrator.ami reader that is open or not as told, hands out `transformator` (when set)
/// for every spectrum, and records the requests.
class FakeCalibratorReader : public qorv::io::CalibratorAmiReader {
public:
    explicit FakeCalibratorReader(bool opens,
                                  qorv::calibration::ICalibrationTransformatorPtr transformator = {})
        : m_opens(opens), m_transformator(std::move(transformator)) {}

    bool open(const std::string& path) override {
        openedPaths.push_back(path);
        m_open = m_opens;
        return m_open;
    }
    bool isOpen() const override { return m_open; }
    bool getCalibrator(uint32_t spectrumNumber, EPolarity polarity,
                       qorv::calibration::ICalibrationTransformatorPtr& calibrator) const override {
        requests.emplace_back(spectrumNumber, polarity);
        if (!m_transformator) return false;
        calibrator = m_transformator;
        return true;
    }

    std::vector<std::string> openedPaths;
    mutable std::vector<std::pair<uint32_t, EPolarity>> requests;

private:
    bool m_opens;
    bool m_open = false;
    qorv::calibration::ICalibrationTransformatorPtr m_transformator;
};

/// Installs a reader factory for the scope and restores the previous one at its end.
class ScopedCalibratorReaderFactory {
public:
    explicit ScopedCalibratorReaderFactory(qorv::io::CalibratorAmiReaderFactory factory)
        : m_previous(qorv::io::SetCalibratorAmiReaderFactory(std::move(factory))) {}
    ~ScopedCalibratorReaderFactory() { qorv::io::SetCalibratorAmiReaderFactory(std::move(m_previous)); }
    ScopedCalibratorReaderFactory(const ScopedCalibratorReaderFactory&) = delete;
    ScopedCalibratorReaderFactory& operator=(const ScopedCalibratorReaderFactory&) = delete;

private:
    qorv::io::CalibratorAmiReaderFactory m_previous;
};

}  // namespace test
}  // namespace lumivane
