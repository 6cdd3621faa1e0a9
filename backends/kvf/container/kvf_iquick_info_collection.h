#pragma once
// The quick information of a KVF analysis as columns, one value per spectrum: what the
// quick-information front end and the analysis reader read.
//
// Every per-spectrum column holds either exactly GetEntryCount() values or none. The list
// getters copy a column into the caller's list (replacing its contents); lists handed out
// earlier do not change when a later Load appends rows.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace KVF {
namespace READ {

class IQuickInfoCollection {
public:
    /// Takes the rows an acquisition has appended since the last call (nothing for a
    /// collection built from the finished analysis's list).
    virtual void Load() = 0;
    virtual uint32_t GetEntryCount() const = 0;

    /// Microseconds per tick is not 0 and some time is not 0.
    virtual bool HasTimes() const = 0;
    /// Every entry carries a spectrum number.
    virtual bool HasSpectrumNumbers() const = 0;
    virtual bool HasDataFlags() const = 0;
    /// Some range is not (-1, -1).
    virtual bool HasPositionRanges() const = 0;
    virtual bool HasFirstLineValues() const = 0;
    virtual bool HasHighestIntensities() const = 0;
    virtual bool HasIntensitySums() const = 0;
    /// Some code is not 255.
    virtual bool HasPolarities() const = 0;
    virtual bool HasAcquisitionModes() const = 0;
    virtual bool HasScanModes() const = 0;
    virtual bool HasConditionValues() const = 0;
    /// Always true.
    virtual bool HasArrayCounts() const = 0;
    virtual bool HasPrecursorLists() const = 0;
    virtual bool HasTransformators() const = 0;

    /// 0-based numbers: the stored 1-based number minus 1 (-1 where none was stored).
    virtual void GetSegmentNumbers(std::vector<int32_t>& numbers) const = 0;
    virtual void GetSpectrumNumbers(std::vector<int32_t>& numbers) const = 0;
    /// Microseconds.
    virtual void GetTimes(std::vector<uint64_t>& times) const = 0;
    /// The row's time is withheld: its file gives one, but nothing vouches for it.
    virtual bool TimeWithheld(uint32_t row) const = 0;
    virtual void GetDataFlags(std::vector<int32_t>& flags) const = 0;
    /// First and last peak position as fractional indices.
    virtual void GetPositionRanges(std::vector<std::pair<float, float>>& ranges) const = 0;
    virtual void GetFirstLineValues(std::vector<float>& values) const = 0;
    virtual void GetHighestIntensities(std::vector<float>& values) const = 0;
    virtual void GetIntensitySums(std::vector<float>& values) const = 0;
    virtual void GetPolarities(std::vector<int32_t>& codes) const = 0;
    virtual void GetAcquisitionModes(std::vector<int32_t>& codes) const = 0;
    virtual void GetScanModes(std::vector<int32_t>& codes) const = 0;
    virtual void GetConditionValues(std::vector<float>& values) const = 0;
    virtual void GetArrayCounts(std::vector<int32_t>& counts) const = 0;
    virtual void GetPrecursorLists(std::vector<std::vector<float>>& lists) const = 0;
    /// By row: the precursor list an entry holds where it contradicts its spectrum's other copy,
    /// both giving m/z values, and GetPrecursorLists delivers that other copy in its place.
    virtual void GetDisputedPrecursorLists(std::map<uint32_t, std::vector<float>>& lists) const = 0;
    virtual void GetTransformators(
        std::vector<::QORV::OMRA::READ::CalibrationTransformatorPtr>& transformators) const = 0;

    /// Some entry has an enhanced MS/MS record.
    virtual bool HasEnhancedMSMS() const = 0;
    /// The enhanced MS/MS getters answer false, leaving their outputs alone, for an entry
    /// without a record (an index at or beyond the count included).
    /// `value` gets the record's value, `pairA` its second pair and `pairB` its first pair.
    virtual bool GetEnhancedMSMSHead(int32_t& value, std::pair<int32_t, int32_t>& pairA,
                                     std::pair<int32_t, int32_t>& pairB, uint32_t index) const = 0;
    virtual bool GetEnhancedMSMSValues1(std::vector<int32_t>& values, uint32_t index) const = 0;
    virtual bool GetEnhancedMSMSArrays1(std::vector<std::vector<float>>& arrays, uint32_t index) const = 0;
    virtual bool GetEnhancedMSMSValues2(std::vector<int32_t>& values, uint32_t index) const = 0;
    virtual bool GetEnhancedMSMSArrays2(std::vector<std::vector<float>>& arrays, uint32_t index) const = 0;
    virtual bool GetEnhancedMSMSValues3(std::vector<int32_t>& values, uint32_t index) const = 0;
    virtual bool GetEnhancedMSMSArrays3(std::vector<std::vector<float>>& arrays, uint32_t index) const = 0;
    virtual bool GetEnhancedMSMSPairs(std::vector<std::pair<int32_t, int32_t>>& pairs,
                                      uint32_t index) const = 0;

    /// Some integer, double or vector parameter collection holds a value for `parameterId`.
    virtual bool HasParameter(int32_t parameterId) const = 0;
    /// The entry's value of `parameterId`; false when the entry has no collection of that type
    /// or the collection no such value. An index at or beyond the count throws
    /// COMRAInvalidIndexException 32.
    virtual bool GetParameterValue(std::vector<double>& value, int32_t parameterId, uint32_t index) const = 0;
    virtual bool GetParameterValue(double& value, int32_t parameterId, uint32_t index) const = 0;
    virtual bool GetParameterValue(int32_t& value, int32_t parameterId, uint32_t index) const = 0;

    virtual ~IQuickInfoCollection() = default;
};

}  // namespace READ
}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
