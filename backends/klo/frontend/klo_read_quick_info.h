#pragma once
// CKloReadQuickInfo: the quick information of a KLO analysis. Every column is taken from the
// analysis's spectrum list in one pass when the object is made; the enhanced MS/MS records come
// from the extension.kvf beside analysis.klo, matched to the spectra by spectrum number.
//
//   auto info = std::make_shared<CKloReadQuickInfo>(analysis.SpectrumList(), folder);
//   std::vector<double> times;
//   info->GetRetentionTimes(times);  // seconds, one per spectrum in list order
//
// The object never changes after construction; the analysis builds a new one on Refresh. It
// shares the spectrum list with the analysis, so GetCount follows a reloaded list while the
// columns keep the values they were built from.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/klo/frontend/klo_read_analysis.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrageneric/enhanced_msms_data.h"

namespace QORV {
namespace OMRA {
namespace KLO {

/// Polarity code of a stored spectrum code: rounded half up, 0 and 1 kept, else 255.
int32_t KloPolarityCode(double code) noexcept;
/// Scan-mode code of a stored spectrum code: rounded half up, 0 to 3 kept, else 255.
int32_t KloScanModeCode(double code) noexcept;

/// Per spectrum: the position of its record in `keys`, or -1. The keys are walked with one
/// cursor, so spectra and keys match only while both ascend alike.
std::vector<int32_t> MatchMsmsRecords(const std::vector<int32_t>& spectrumNumbers,
                                      const std::vector<int32_t>& keys);

class CKloReadQuickInfo : public OmraRead::IQuickInfo {
public:
    /// Builds the columns from `spectra` and reads the enhanced MS/MS records of
    /// `folder`/extension.kvf (its name found without regard to case) when that file exists.
    /// The side-file reader's failures leave as data-access exceptions.
    CKloReadQuickInfo(std::shared_ptr<std::vector<KloSpectrumSummary>> spectra, const std::string& folder);

    /// Nothing to read: 0.
    int32_t Load() const override;
    /// The current length of the shared spectrum list.
    uint32_t GetCount() const override;
    /// 2: retention times in seconds.
    int32_t HasTimes() const override;
    void GetRetentionTimes(std::vector<double>& seconds) const override;
    /// The auxiliary numbers: 2 when the summary layout stores them.
    int32_t HasSpectrumNumbers() const override;
    void GetSpectrumNumbers(std::vector<int32_t>& numbers) const override;
    /// Not kept by KLO analyses: 1, the output untouched.
    int32_t HasDataFlags() const override;
    void GetDataFlags(std::vector<int32_t>& flags) const override;
    /// The mass ranges, under both names.
    int32_t HasPositionRanges() const override;
    void GetPositionRanges(std::vector<std::pair<double, double>>& ranges) const override;
    int32_t HasMzRanges() const override;
    void GetMzRanges(std::vector<std::pair<double, double>>& ranges) const override;
    /// Summary value 7.
    int32_t HasFirstLineValues() const override;
    void GetFirstLineValues(std::vector<double>& values) const override;
    /// Summary value 6.
    int32_t HasHighestIntensities() const override;
    void GetHighestIntensities(std::vector<double>& values) const override;
    /// Summary value 1, always present.
    int32_t HasIntensitySums() const override;
    void GetIntensitySums(std::vector<double>& values) const override;
    /// 2 when some spectrum has a polarity code other than 255.
    int32_t HasPolarities() const override;
    void GetPolarities(std::vector<int32_t>& polarities) const override;
    /// 2 when some spectrum has a scan-mode code other than 255.
    int32_t HasScanModes() const override;
    void GetScanModes(std::vector<int32_t>& scanModes) const override;
    /// Spectrum code 4; 2 when some value is not 0.
    int32_t HasConditionValues() const override;
    void GetConditionValues(std::vector<double>& values) const override;
    /// The MS levels (precursor count + 1), present with the precursors.
    int32_t HasArrayCounts() const override;
    void GetArrayCounts(std::vector<int32_t>& counts) const override;
    int32_t HasPrecursorLists() const override;
    void GetPrecursorLists(std::vector<std::vector<double>>& lists) const override;
    /// Not kept by KLO analyses: 1, the output untouched.
    int32_t HasTransformators() const override;
    void GetTransformators(std::vector<OmraRead::CalibrationTransformatorPtr>& transformators) const override;
    /// 2 when some spectrum has an enhanced MS/MS record.
    int32_t HasEnhancedMSMSData() const override;
    /// COMRAInvalidIndexException 32 for an index at or beyond the list length; 0 with the
    /// outputs untouched for a spectrum without a record; else the record's value, second and
    /// first pair: 2.
    int32_t GetEnhancedMSMSHead(int32_t& value, std::pair<int32_t, int32_t>& secondPair,
                                std::pair<int32_t, int32_t>& firstPair, uint32_t index) const override;
    // The record's groups: 2, or 0 with the output untouched for a spectrum without a record
    // (an index beyond the list included).
    int32_t GetEnhancedMSMSValues1(std::vector<int32_t>& values, uint32_t index) const override;
    int32_t GetEnhancedMSMSArrays1(std::vector<std::vector<float>>& arrays, uint32_t index) const override;
    int32_t GetActivationCodes(std::vector<int32_t>& codes, uint32_t index) const override;
    int32_t GetEnhancedMSMSArrays2(std::vector<std::vector<float>>& arrays, uint32_t index) const override;
    int32_t GetEnhancedMSMSValues3(std::vector<int32_t>& values, uint32_t index) const override;
    int32_t GetEnhancedMSMSArrays3(std::vector<std::vector<float>>& arrays, uint32_t index) const override;
    int32_t GetEnhancedMSMSPairs(std::vector<std::pair<int32_t, int32_t>>& pairs,
                                 uint32_t index) const override;
    /// No per-spectrum parameters: 1.
    int32_t HasParameter(int32_t parameterId) const override;
    int32_t GetParameterValue(std::vector<double>& value, int32_t parameterId, uint32_t index) const override;
    int32_t GetParameterValue(double& value, int32_t parameterId, uint32_t index) const override;
    int32_t GetParameterValue(int32_t& value, int32_t parameterId, uint32_t index) const override;

    /// Per spectrum: its record's position, or -1; empty when extension.kvf gave no records.
    const std::vector<int32_t>& MsmsIndex() const noexcept { return m_msmsIndex; }

private:
    void BuildColumns();
    void ReadEnhancedMsms();
    /// The record of the spectrum at `index`, or null.
    const EnhancedMSMSDataEx* RecordOf(uint32_t index) const;

    std::shared_ptr<std::vector<KloSpectrumSummary>> m_spectra;
    std::vector<double> m_times;
    std::vector<int32_t> m_spectrumNumbers;
    std::vector<double> m_values1;
    std::vector<std::pair<double, double>> m_massRanges;
    std::vector<double> m_values6;
    std::vector<double> m_values7;
    std::vector<std::vector<double>> m_precursors;
    std::vector<int32_t> m_auxiliaryNumbers;
    std::vector<int32_t> m_polarities;
    std::vector<int32_t> m_scanModes;
    std::vector<double> m_codeValues4;
    std::vector<int32_t> m_msLevels;
    bool m_hasMassRanges = false;
    bool m_hasValues6 = false;
    bool m_hasValues7 = false;
    bool m_hasPrecursors = false;
    bool m_hasAuxiliaryNumbers = false;
    std::string m_folder;
    std::vector<EnhancedMSMSDataEx> m_records;
    std::vector<int32_t> m_msmsIndex;
};

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
