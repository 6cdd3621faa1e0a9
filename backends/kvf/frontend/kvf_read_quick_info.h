#pragma once
// CKvfReadQuickInfo: the quick information of a KVF analysis through the data-access read
// interface. Each operation forwards to one operation of the quick-information collection:
// yes/no answers become 2 and 0, 32-bit floats are widened, times go from microseconds to
// seconds, and peak-position ranges become m/z ranges through per-spectrum transformators.
//
// Load, GetCount and the list getters up to GetTransformators hand any exception to
// TranslateCurrentException; the yes/no operations and the per-index getters let exceptions
// pass unchanged.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_iquick_info_collection.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CKvfReadQuickInfo : public ::QORV::OMRA::READ::IQuickInfo {
public:
    /// Throws COMRAContentException 136 "CKvfReadQuickInfo::CKvfReadQuickInfo" for an empty
    /// pointer.
    explicit CKvfReadQuickInfo(std::shared_ptr<READ::IQuickInfoCollection> collection);
    static std::shared_ptr<const ::QORV::OMRA::READ::IQuickInfo> Create(
        std::shared_ptr<READ::IQuickInfoCollection> collection);

    int32_t Load() const override;
    uint32_t GetCount() const override;
    int32_t HasTimes() const override;
    /// Microseconds divided by 1,000,000.
    void GetRetentionTimes(std::vector<double>& seconds) const override;
    int32_t HasSpectrumNumbers() const override;
    void GetSpectrumNumbers(std::vector<int32_t>& numbers) const override;
    int32_t HasDataFlags() const override;
    void GetDataFlags(std::vector<int32_t>& flags) const override;
    int32_t HasPositionRanges() const override;
    void GetPositionRanges(std::vector<std::pair<double, double>>& ranges) const override;
    /// 2 when there are position ranges and transformators.
    int32_t HasMzRanges() const override;
    /// One (mass of first position, mass of last position) per range when there is one
    /// transformator per range; otherwise the output is left as it was. An empty transformator
    /// throws COMRACalibrationException 66 "MZ measurement intervals not available" (type 5).
    void GetMzRanges(std::vector<std::pair<double, double>>& ranges) const override;
    int32_t HasFirstLineValues() const override;
    void GetFirstLineValues(std::vector<double>& values) const override;
    int32_t HasHighestIntensities() const override;
    void GetHighestIntensities(std::vector<double>& values) const override;
    int32_t HasIntensitySums() const override;
    void GetIntensitySums(std::vector<double>& values) const override;
    int32_t HasPolarities() const override;
    void GetPolarities(std::vector<int32_t>& polarities) const override;
    int32_t HasScanModes() const override;
    void GetScanModes(std::vector<int32_t>& scanModes) const override;
    int32_t HasConditionValues() const override;
    void GetConditionValues(std::vector<double>& values) const override;
    int32_t HasArrayCounts() const override;
    void GetArrayCounts(std::vector<int32_t>& counts) const override;
    int32_t HasPrecursorLists() const override;
    void GetPrecursorLists(std::vector<std::vector<double>>& lists) const override;
    /// The entries' own lists that contradict their spectrum conditions' (which GetPrecursorLists
    /// delivers), widened; 2 when there is one.
    int32_t GetDisputedPrecursorLists(std::map<uint32_t, std::vector<double>>& lists) const override;
    int32_t HasTransformators() const override;
    void GetTransformators(
        std::vector<::QORV::OMRA::READ::CalibrationTransformatorPtr>& transformators) const override;
    int32_t HasEnhancedMSMSData() const override;
    /// `secondPair` receives the record's second pair, `firstPair` its first pair.
    int32_t GetEnhancedMSMSHead(int32_t& value, std::pair<int32_t, int32_t>& secondPair,
                                std::pair<int32_t, int32_t>& firstPair, uint32_t index) const override;
    int32_t GetEnhancedMSMSValues1(std::vector<int32_t>& values, uint32_t index) const override;
    int32_t GetEnhancedMSMSArrays1(std::vector<std::vector<float>>& arrays, uint32_t index) const override;
    /// The collection's second node values.
    int32_t GetActivationCodes(std::vector<int32_t>& codes, uint32_t index) const override;
    int32_t GetEnhancedMSMSArrays2(std::vector<std::vector<float>>& arrays, uint32_t index) const override;
    int32_t GetEnhancedMSMSValues3(std::vector<int32_t>& values, uint32_t index) const override;
    int32_t GetEnhancedMSMSArrays3(std::vector<std::vector<float>>& arrays, uint32_t index) const override;
    int32_t GetEnhancedMSMSPairs(std::vector<std::pair<int32_t, int32_t>>& pairs,
                                 uint32_t index) const override;
    int32_t HasParameter(int32_t parameterId) const override;
    /// COMRAInvalidIndexException 32 for an index at or beyond the count.
    int32_t GetParameterValue(std::vector<double>& value, int32_t parameterId, uint32_t index) const override;
    int32_t GetParameterValue(double& value, int32_t parameterId, uint32_t index) const override;
    int32_t GetParameterValue(int32_t& value, int32_t parameterId, uint32_t index) const override;

private:
    std::shared_ptr<READ::IQuickInfoCollection> m_collection;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
