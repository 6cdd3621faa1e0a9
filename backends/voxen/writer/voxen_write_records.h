#pragma once
// The records of one spectrum that the Voxen writer's flush device (voxen_flush_device.h) reads:
//   CVoxenWriteSpectrumParameter  parameters, calibration, folder and identity of the spectrum;
//   CVoxenWriteSpectrumData       its intensities, as integers (acquired) or doubles (processed);
//   CVoxenWritePeakList           the peak list of a processed spectrum.
// The write front end fills them through the data-access write interfaces; the fields and their
// plain setters live here so that the device and its tests can use them on their own.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "backends/voxen/peaklist/xml_peak_list.h"
#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omradef/write_interfaces.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// What a written spectrum holds: raw (`fid` and `pdata/1/1r`) or processed (`pdata/1/1r`) data.
enum VoxenSpectrumKind : int {
    kVoxenSpectrumAcquired = 0,
    kVoxenSpectrumProcessed = 1,
};

/// How the intensities of a CVoxenWriteSpectrumData are held; equals the kind they belong to.
enum VoxenStorageType : int {
    kVoxenStorageIntegers = 0,  ///< signed 32-bit integers, acquired spectra
    kVoxenStorageDoubles = 1,   ///< doubles, processed spectra
};

class CVoxenWriteSpectrumParameter : public WRITE::IMSSpectrumParameter {
public:
    /// Key to value text as it stands in a parameter file (after the "=").
    using RawTextMap = std::map<std::string, std::string>;
    using TextMap = std::map<std::string, std::string>;
    using NumberMap = std::map<std::string, double>;
    using NumberListMap = std::map<std::string, std::vector<double>>;
    using TextListMap = std::map<std::string, std::vector<std::string>>;
    /// First mass, mass step.
    using LinearConstants = std::array<double, 2>;
    /// Time delay, time base, first, second and third functional constant.
    using TofConstants = std::array<double, 5>;
    using DefinitionsPtr = std::shared_ptr<ParameterDefinitionCollectionAllTypes>;

    /// The strategy before a calibration is set: one the writer maps to no analysis type.
    static constexpr int kNoCalibrationStrategy = 5;
    /// The value of every constant before a calibration is set.
    static constexpr double kConstantNotSet = -1.0;

    CVoxenWriteSpectrumParameter(std::string analysisFolder, int kind, DefinitionsPtr definitions);
    CVoxenWriteSpectrumParameter(const CVoxenWriteSpectrumParameter&) = default;
    CVoxenWriteSpectrumParameter& operator=(const CVoxenWriteSpectrumParameter&) = default;
    virtual ~CVoxenWriteSpectrumParameter();

    const GVL::GENERIC::CGuid& GetSpectrumGuid() const noexcept { return m_spectrumGuid; }
    const std::string& GetAnalysisFolder() const noexcept { return m_analysisFolder; }
    const std::string& GetSpectrumFolder() const noexcept { return m_spectrumFolder; }
    int GetKind() const noexcept { return m_kind; }
    const DefinitionsPtr& GetDefinitions() const noexcept { return m_definitions; }

    const RawTextMap& GetRawTexts() const noexcept { return m_rawTexts; }
    const TextMap& GetTexts() const noexcept { return m_texts; }
    const NumberMap& GetNumbers() const noexcept { return m_numbers; }
    const NumberListMap& GetNumberLists() const noexcept { return m_numberLists; }
    const TextListMap& GetTextLists() const noexcept { return m_textLists; }
    RawTextMap& RawTexts() noexcept { return m_rawTexts; }
    TextMap& Texts() noexcept { return m_texts; }
    NumberMap& Numbers() noexcept { return m_numbers; }
    NumberListMap& NumberLists() noexcept { return m_numberLists; }
    TextListMap& TextLists() noexcept { return m_textLists; }

    const std::string& GetCalibrationText() const noexcept { return m_calibrationText; }
    int GetCalibrationStrategy() const noexcept { return m_calibrationStrategy; }
    const LinearConstants& GetLinearConstants() const noexcept { return m_linearConstants; }
    const TofConstants& GetTofConstants() const noexcept { return m_tofConstants; }

    /// The number under `key`: from the numbers, else converted from the raw text. False when
    /// neither holds one; `value` is then unchanged.
    bool FindNumber(const std::string& key, double& value) const;
    /// FindNumber as an int: false also for a number that is not finite or lies outside the int
    /// range. Fractions are cut toward zero.
    bool FindInteger(const std::string& key, int& value) const;
    /// The text under `key`: from the texts, else the raw text normalised (blanks, line feeds and
    /// the enclosing "<" ">" removed). False when neither holds one; `text` is then unchanged.
    bool FindText(const std::string& key, std::string& text) const;
    /// The compatibility spectrum-type code of this spectrum: the analysis type of the calibration
    /// strategy (for a linear calibration with the sub-kind under "DataTyp", 0 when absent)
    /// combined with "AQOP_m". The analysis type is derived first, so a strategy the writer maps
    /// to none raises its content error; without "AQOP_m" false, with `code` unchanged.
    bool FindSpectrumTypeCode(int& code) const;

    // Plain setters of the fields that the write interfaces derive.
    void SetSpectrumGuidField(const GVL::GENERIC::CGuid& guid) { m_spectrumGuid = guid; }
    void SetSpectrumFolder(const std::string& folder) { m_spectrumFolder = folder; }
    void SetCalibrationText(const std::string& text) { m_calibrationText = text; }
    void SetCalibrationStrategy(int strategy) { m_calibrationStrategy = strategy; }
    void SetLinearConstants(const LinearConstants& constants) { m_linearConstants = constants; }
    void SetTofConstants(const TofConstants& constants) { m_tofConstants = constants; }

    // ---- the data-access write interface (voxen_write_record_operations.cpp) ----
    // Results: 2 done, 0 nothing stored; failures pass through TranslateCurrentException.

    /// Each value is stored under the name its id has among the definitions of its value type:
    /// ints and doubles as numbers, texts as texts, lists as number or text lists. 0 without
    /// definitions or for an empty list; an id the definitions lack is COMRAContentException
    /// VoxenUnknownParameterId ("Unknown Parameter Id: " and the id), the values before it stored.
    int32_t SetParameterValues(
        const std::vector<std::pair<int32_t, std::vector<std::string>>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::vector<double>>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::string>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, double>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, int32_t>>& values) override;
    /// The GUID, and its text as "ID" (and "ID_raw" for acquired spectra).
    int32_t SetSpectrumGuid(const WRITE::CGuid& spectrumGuid) override;
    /// The transformator's text form, strategy and constants (TOF: delay, time base and the TOF1
    /// or TOF2 c0 to c2; Linear: c0 and c1). An ICR/FTMS calibration is refused with
    /// COMRACalibrationException VoxenIcrNotWritable, the record unchanged. 0 for none.
    int32_t SetCalibrationTransformator(const WRITE::CalibrationTransformatorPtr& transformator) override;
    /// One precursor: "Parent". None: 0; more than one: a warning and 0.
    int32_t SetDoubleList(const std::vector<double>& values, double value) override;
    int32_t SetTimeStamp(double seconds) override;
    /// Polarity 0 (positive) or 1: "POLARI" 1 or 0; another code: a warning and 0.
    int32_t SetKeyCode0(int32_t code) override;
    int32_t SetKeyCode2(int32_t code) override;
    /// Acquisition mode 1 or 2 (TOF, "AQOP_m" 0 or 1), 4, 5, 6 (FAST segment, FAST pasted,
    /// Vorm): "SPType"; another code: a warning and 0.
    int32_t SetKeyCode1(int32_t code) override;
    int32_t SetReservedPairA(int32_t first, int32_t second) override;
    int32_t SetReservedPairB(int32_t first, int32_t second) override;
    int32_t SetReservedPairC(int32_t first, int32_t second) override;
    /// Settles the spectrum folder ("CurrSpecFile" when it names one inside the analysis folder,
    /// else a name composed from the calibration, "SEGNO", "BufType" and "AQOP_m"; either
    /// outside: COMRAContentException VoxenSpectrumPathRefused), reads a processed spectrum's
    /// existing parameter files, composes "SMPNAM", gives the spectrum a GUID when it has none,
    /// lets the device visit, and keeps the folder as "CurrSpecFile".
    int32_t Accept(WRITE::FlushDevice& device) override;

private:
    std::string ResolveSpectrumFolder() const;
    void ComposeSampleName();

    GVL::GENERIC::CGuid m_spectrumGuid;
    std::string m_analysisFolder;
    std::string m_spectrumFolder;
    int m_kind;
    DefinitionsPtr m_definitions;
    RawTextMap m_rawTexts;
    TextMap m_texts;
    NumberMap m_numbers;
    NumberListMap m_numberLists;
    TextListMap m_textLists;
    std::string m_calibrationText;
    int m_calibrationStrategy = kNoCalibrationStrategy;
    LinearConstants m_linearConstants{kConstantNotSet, kConstantNotSet};
    TofConstants m_tofConstants{kConstantNotSet, kConstantNotSet, kConstantNotSet, kConstantNotSet,
                                kConstantNotSet};
};

/// The intensities of one spectrum. Only the values of the storage type are written.
class CVoxenWriteSpectrumData {
public:
    explicit CVoxenWriteSpectrumData(int storageType, std::string path = std::string());
    CVoxenWriteSpectrumData(const CVoxenWriteSpectrumData&) = default;
    CVoxenWriteSpectrumData& operator=(const CVoxenWriteSpectrumData&) = default;
    virtual ~CVoxenWriteSpectrumData();

    /// Where the creator's analysis lies; the device does not use it.
    const std::string& GetPath() const noexcept { return m_path; }
    int GetStorageType() const noexcept { return m_storageType; }
    const std::vector<std::int32_t>& GetIntegerValues() const noexcept { return m_integers; }
    const std::vector<double>& GetDoubleValues() const noexcept { return m_doubles; }
    /// True with the limits when a range was set; false, with the outputs unchanged, when not.
    bool GetRange(std::int32_t& minimum, std::int32_t& maximum) const;

    void SetPath(const std::string& path) { m_path = path; }
    std::vector<std::int32_t>& IntegerValues() noexcept { return m_integers; }
    std::vector<double>& DoubleValues() noexcept { return m_doubles; }
    void SetRange(std::int32_t minimum, std::int32_t maximum);

private:
    std::string m_path;
    int m_storageType;
    std::vector<std::int32_t> m_integers;
    std::vector<double> m_doubles;
    bool m_rangeSet = false;
    std::int32_t m_rangeMinimum = 0;
    std::int32_t m_rangeMaximum = 0;
};

/// The peak list of a processed spectrum: a new peak-list document.
class CVoxenWritePeakList : public WRITE::IMSPeakList {
public:
    CVoxenWritePeakList();
    CVoxenWritePeakList(const CVoxenWritePeakList&) = default;
    CVoxenWritePeakList& operator=(const CVoxenWritePeakList&) = default;
    virtual ~CVoxenWritePeakList();

    const std::shared_ptr<CXMLPeakList>& GetPeakList() const noexcept { return m_peakList; }

    // ---- the data-access write interface (voxen_write_record_operations.cpp) ----
    /// Each forwards to the document's operation of the same name: 2 when it succeeded, else 0.
    int32_t SetCreator(const std::string& text) override;
    int32_t SetDateTime(const std::string& text) override;
    int32_t SetNumberOfSummedSpectra(int32_t count) override;
    int32_t SetSpectrumID(const std::string& text) override;
    int32_t SetParentMass(double mass) override;
    int32_t SetParentCharge(int32_t charge) override;
    int32_t SetFragmentAllFlag(int32_t flag) override;
    int32_t SetFragmentNonFlag(int32_t flag) override;
    /// The peaks replace the document's.
    int32_t SetAllPeaks(const std::vector<std::map<std::string, double>>& peaks) override;
    /// The device writes the document: 2 when written, else 0.
    int32_t Accept(WRITE::FlushDevice& device) override;

private:
    std::shared_ptr<CXMLPeakList> m_peakList;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
