/*
 * Implements the parts of a spectrum, and the segment, as thin wrappers around container objects.
 * Their constructors reject an empty container object, so the methods use it unchecked. Parameter
 * lists go through DeliverParameterValues, optional lists through FillList, and the remaining
 * container calls through Translated. Profile and line data can carry a calibration override, in
 * which case masses are computed from the stored indices or positions instead of being read. Line
 * intensities are read as doubles and converted here, while profile intensities are requested in
 * the caller's type.
 */
#include "backends/kvf/frontend/kvf_read_spectrum_parts.h"

#include <cmath>
#include <limits>

#include "backends/kvf/frontend/kvf_parameter_values.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using OmraRead::Delivered;
using OmraRead::kDelivered;
using OmraRead::kNoValue;
using OmraRead::kWithheld;

// A code the spectrum condition reports when the value is not set.
constexpr int32_t kUnsetCode = SpectrumTypeKey::kInvalidCode;
// The code that stands for "any" in a spectrum type key; no single spectrum may carry it.
constexpr int32_t kAnyCode = SpectrumTypeKey::kAnyCode;

// Truncation toward zero with the ends of the target's range for values beyond it; NaN gives 0.
template <class Integer>
Integer SaturatingTruncation(double value) {
    // NaN has to go first: it fails both comparisons below and would reach the cast, whose result
    // is undefined for it.
    if (std::isnan(value)) return 0;
    // Both ends of the 32-bit types used here are exact as doubles, so the comparisons below are
    // not blurred by rounding.
    constexpr double kLowest = static_cast<double>(std::numeric_limits<Integer>::lowest());
    constexpr double kHighest = static_cast<double>(std::numeric_limits<Integer>::max());
    // Values at or beyond an end return that end, so the cast only sees values the target can
    // hold. For int32_t, 3.9 gives 3, -3.9 gives -3 and 3e9 gives 2147483647. For uint32_t, -3.9
    // gives 0.
    if (value <= kLowest) return std::numeric_limits<Integer>::lowest();
    if (value >= kHighest) return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}

// Writes one integer per source value in the same order, so the result still lines up with the
// masses and positions of the same peaks. Values out of range are clamped, never dropped.
template <class Integer>
void TruncateAll(const std::vector<double>& source, std::vector<Integer>& target) {
    target.clear();
    target.reserve(source.size());
    for (double value : source) target.push_back(SaturatingTruncation<Integer>(value));
}

}  // namespace

// ---- segment ----

CKvfReadSegment::CKvfReadSegment(std::shared_ptr<const READ::ISegmentCondition> segment)
    : m_segment(std::move(segment)) {
    // Tested through the member, as the parameter is empty after the move.
    if (!m_segment)
        throw COMRAContentException(OmraError::EmptySegment, __FILE__, __LINE__,
                                    "CKvfReadSegment::CKvfReadSegment");
}

// The six overloads differ only in the type of the list. That type selects the matching
// DeliverParameterValues, so a further value type needs an overload there as well as here.
int32_t CKvfReadSegment::GetParameterValues(StringVectorValues& values) const {
    return DeliverParameterValues(*m_segment, values);
}
int32_t CKvfReadSegment::GetParameterValues(DoubleVectorValues& values) const {
    return DeliverParameterValues(*m_segment, values);
}
int32_t CKvfReadSegment::GetParameterValues(IntVectorValues& values) const {
    return DeliverParameterValues(*m_segment, values);
}
int32_t CKvfReadSegment::GetParameterValues(StringValues& values) const {
    return DeliverParameterValues(*m_segment, values);
}
int32_t CKvfReadSegment::GetParameterValues(DoubleValues& values) const {
    return DeliverParameterValues(*m_segment, values);
}
int32_t CKvfReadSegment::GetParameterValues(IntValues& values) const {
    return DeliverParameterValues(*m_segment, values);
}
int32_t CKvfReadSegment::GetSegmentVector(std::vector<SpectrumTypeKey>& keys) const {
    // The lambda takes its list as auto&, which leaves the type of the list handed to the
    // container to FillList.
    return FillList(keys, [&](auto& out) { m_segment->GetSpectrumTypeKeys(out); });
}
// The keyed overloads pass the spectrum type key on, so the answer concerns one spectrum type of
// the segment. GetSegmentVector delivers the keys the segment holds.
int32_t CKvfReadSegment::GetParameterValues(StringVectorValues& values, const SpectrumTypeKey& key) const {
    return DeliverParameterValues(*m_segment, key, values);
}
int32_t CKvfReadSegment::GetParameterValues(DoubleVectorValues& values, const SpectrumTypeKey& key) const {
    return DeliverParameterValues(*m_segment, key, values);
}
int32_t CKvfReadSegment::GetParameterValues(IntVectorValues& values, const SpectrumTypeKey& key) const {
    return DeliverParameterValues(*m_segment, key, values);
}
int32_t CKvfReadSegment::GetParameterValues(StringValues& values, const SpectrumTypeKey& key) const {
    return DeliverParameterValues(*m_segment, key, values);
}
int32_t CKvfReadSegment::GetParameterValues(DoubleValues& values, const SpectrumTypeKey& key) const {
    return DeliverParameterValues(*m_segment, key, values);
}
int32_t CKvfReadSegment::GetParameterValues(IntValues& values, const SpectrumTypeKey& key) const {
    return DeliverParameterValues(*m_segment, key, values);
}

// ---- spectrum parameter ----

CKVFReadSpectrumParameter::CKVFReadSpectrumParameter(
    std::shared_ptr<const READ::ISpectrumCondition> condition, KvfTimeStamp timeStamp,
    OmraRead::CalibrationTransformatorPtr calibrationOverride, bool useOverride)
    : m_condition(std::move(condition)),
      m_timeStamp(timeStamp),
      m_calibrationOverride(useOverride ? std::move(calibrationOverride) : nullptr),
      m_useOverride(useOverride) {
    // By now an override passed without the flag has been dropped. The initializer tests the
    // parameter rather than m_useOverride, so it does not depend on the order in which the members
    // are initialized.
    if (!m_condition) {
        throw COMRAContentException(OmraError::EmptySpectrumPart, __FILE__, __LINE__,
                                    "CKVFReadSpectrumParameter::CKVFReadSpectrumParameter");
    }
}

int32_t CKVFReadSpectrumParameter::GetParameterValues(StringVectorValues& values) const {
    return DeliverParameterValues(*m_condition, values);
}
int32_t CKVFReadSpectrumParameter::GetParameterValues(DoubleVectorValues& values) const {
    return DeliverParameterValues(*m_condition, values);
}
int32_t CKVFReadSpectrumParameter::GetParameterValues(IntVectorValues& values) const {
    return DeliverParameterValues(*m_condition, values);
}
int32_t CKVFReadSpectrumParameter::GetParameterValues(StringValues& values) const {
    return DeliverParameterValues(*m_condition, values);
}
int32_t CKVFReadSpectrumParameter::GetParameterValues(DoubleValues& values) const {
    return DeliverParameterValues(*m_condition, values);
}
int32_t CKVFReadSpectrumParameter::GetParameterValues(IntValues& values) const {
    return DeliverParameterValues(*m_condition, values);
}

int32_t CKVFReadSpectrumParameter::GetCalibrationTransformator(
    OmraRead::CalibrationTransformatorPtr& transformator) const {
    return Translated([&] {
        // The flag decides, not the pointer: with the flag set and an empty override the answer is
        // 0, and the condition's own transformator is not consulted.
        transformator = m_useOverride ? m_calibrationOverride : m_condition->GetCalibrationTransformator();
        return Delivered(transformator != nullptr);
    });
}

int32_t CKVFReadSpectrumParameter::GetPrecursorMasses(std::vector<double>& masses) const {
    return Translated([&] {
        // Cleared before the read, so neither a failure nor a spectrum without precursors leaves
        // old masses behind.
        masses.clear();
        std::vector<float> values;
        m_condition->GetPrecursorValues(values);
        masses.assign(values.begin(), values.end());
        return Delivered(!masses.empty());
    });
}

int32_t CKVFReadSpectrumParameter::GetTimeStamp(double& seconds) const {
    // Withheld is tested first and wins even when the time came from the table. It is also the
    // only case that overwrites the argument with 0.0.
    if (m_timeStamp.withheld) {
        seconds = 0.0;
        return kWithheld;
    }
    // Without a table entry the argument keeps its value, so a caller must look at the answer
    // before using the seconds.
    if (!m_timeStamp.fromTable) return kNoValue;
    seconds = m_timeStamp.seconds;
    return kDelivered;
}

int32_t CKVFReadSpectrumParameter::QueryCondition(int32_t /*condition*/) const {
    // The container's query takes no argument, so the answer is the same whatever condition number
    // the caller passes.
    return Translated([&] { return Delivered(m_condition->QueryCondition()); });
}

int32_t CKVFReadSpectrumParameter::GetPolarity(int32_t& polarity) const {
    return Translated([&] {
        // The argument is written in either case. With no polarity set the caller finds the unset
        // code in it together with the answer 0. Scan mode and acquisition mode behave the same
        // way.
        polarity = m_condition->GetPolarity();
        return Delivered(polarity != kUnsetCode);
    });
}

int32_t CKVFReadSpectrumParameter::GetScanMode(int32_t& scanMode) const {
    return Translated([&] {
        scanMode = m_condition->GetScanMode();
        return Delivered(scanMode != kUnsetCode);
    });
}

int32_t CKVFReadSpectrumParameter::GetAcquisitionMode(int32_t& acquisitionMode) const {
    return Translated([&] {
        acquisitionMode = m_condition->GetAcquisitionMode();
        return Delivered(acquisitionMode != kUnsetCode);
    });
}

int32_t CKVFReadSpectrumParameter::GetSpectrumKey(SpectrumTypeKey& key) const {
    return Translated([&] {
        const int32_t polarity = m_condition->GetPolarity();
        const int32_t scanMode = m_condition->GetScanMode();
        const int32_t acquisitionMode = m_condition->GetAcquisitionMode();
        const int32_t msLevel = m_condition->GetMSLevel();
        // The key's constructor takes the acquisition mode before the scan mode. All four
        // arguments are int32_t, so a swap would compile and yield a wrong key. The key is stored
        // before the checks, so the caller's argument changes even when the call answers 0 or
        // throws.
        key = SpectrumTypeKey(polarity, acquisitionMode, scanMode, msLevel);
        // A key with the "any" code would match more than this one spectrum. The test precedes the
        // unset test, so an "any" scan mode with an unset polarity throws instead of answering 0.
        // The MS level is part of the key but is not examined.
        if (polarity == kAnyCode || scanMode == kAnyCode || acquisitionMode == kAnyCode) {
            throw COMRAContentException(OmraError::AnyCodeInSpectrumKey, __FILE__, __LINE__,
                                        "CKVFReadSpectrumParameter::GetSpectrumKey");
        }
        // The cast is needed because all returns of the lambda must have one type, and Delivered
        // yields an int32_t.
        if (polarity == kUnsetCode || scanMode == kUnsetCode) return static_cast<int32_t>(kNoValue);
        return Delivered(acquisitionMode != kUnsetCode);
    });
}

// The container's indexed values take the first argument as the index; this format stores
// none, so the answers are always 0.
int32_t CKVFReadSpectrumParameter::QueryIndexedValue1(int32_t first, int32_t /*second*/) const {
    return Translated([&] {
        // The list only selects the container's overload, here the one for integers; its content
        // is discarded and just the yes or no is returned. The two methods below do the same for
        // doubles and strings.
        std::vector<int32_t> values;
        return Delivered(m_condition->GetIndexedValues(static_cast<uint32_t>(first), values));
    });
}

int32_t CKVFReadSpectrumParameter::QueryIndexedValue2(int32_t first, int32_t /*second*/) const {
    return Translated([&] {
        std::vector<double> values;
        return Delivered(m_condition->GetIndexedValues(static_cast<uint32_t>(first), values));
    });
}

int32_t CKVFReadSpectrumParameter::QueryIndexedValue3(int32_t first, int32_t /*second*/) const {
    return Translated([&] {
        std::vector<std::string> values;
        return Delivered(m_condition->GetIndexedValues(static_cast<uint32_t>(first), values));
    });
}

// ---- profile data ----

CKVFReadSpectrumRawData::CKVFReadSpectrumRawData(std::shared_ptr<const READ::IScanSpectrum> scan,
                                                 OmraRead::CalibrationTransformatorPtr calibrationOverride)
    : m_scan(std::move(scan)), m_calibrationOverride(std::move(calibrationOverride)) {
    // Only the scan is required. An empty override is allowed and means that the record's own
    // masses are used.
    if (!m_scan) {
        throw COMRAContentException(OmraError::EmptySpectrumPart, __FILE__, __LINE__,
                                    "CKVFReadSpectrumRawData::CKVFReadSpectrumRawData");
    }
}

DataElementType CKVFReadSpectrumRawData::GetDataType() const {
    return Translated([&] { return ScanDataTypeToElementType(m_scan->GetDataType()); });
}

void CKVFReadSpectrumRawData::GetIntensities(std::vector<double>& intensities) const {
    // Passed on in the caller's type, so any conversion from the stored type is up to the
    // container. The line data differ: they convert on this side.
    Translated([&] { m_scan->GetIntensities(intensities); });
}
void CKVFReadSpectrumRawData::GetIntensities(std::vector<float>& intensities) const {
    Translated([&] { m_scan->GetIntensities(intensities); });
}
void CKVFReadSpectrumRawData::GetIntensities(std::vector<uint32_t>& intensities) const {
    Translated([&] { m_scan->GetIntensities(intensities); });
}
void CKVFReadSpectrumRawData::GetIntensities(std::vector<int32_t>& intensities) const {
    Translated([&] { m_scan->GetIntensities(intensities); });
}

void CKVFReadSpectrumRawData::GetMasses(std::vector<double>& masses) const {
    Translated([&] {
        if (!m_calibrationOverride) {
            m_scan->GetMasses(masses);
            return;
        }
        // With an override the record's own masses are ignored. They are computed from the same
        // indices that GetIndices delivers, so the two lists describe the same points.
        std::vector<double> indices;
        m_scan->GetIndices(indices);
        m_calibrationOverride->DIndexToMass(indices, masses);
    });
}

void CKVFReadSpectrumRawData::GetIndices(std::vector<double>& indices) const {
    Translated([&] { m_scan->GetIndices(indices); });
}

void CKVFReadSpectrumRawData::GetMassRange(double& low, double& high) const {
    Translated([&] {
        float first = 0.0f;
        float last = 0.0f;
        m_scan->GetIntensityRange(first, last);
        low = static_cast<double>(first);
        high = static_cast<double>(last);
    });
}

int32_t CKVFReadSpectrumRawData::GetRawCount(uint32_t& count) const {
    return Translated([&] {
        // Reset before the read, so a failure leaves 0 rather than the caller's old number. A
        // stored count of 0 is reported as no value.
        count = 0;
        int32_t stored = 0;
        m_scan->GetRawCount(stored);
        count = static_cast<uint32_t>(stored);
        return Delivered(count != 0);
    });
}

// ---- line data ----

CKVFReadSpectrumLineData::CKVFReadSpectrumLineData(std::shared_ptr<const READ::ILineSpectrum> line,
                                                   OmraRead::CalibrationTransformatorPtr calibrationOverride)
    : m_line(std::move(line)), m_calibrationOverride(std::move(calibrationOverride)) {
    // As with the profile data, the override may be empty but the line record may not.
    if (!m_line) {
        throw COMRAContentException(OmraError::EmptySpectrumPart, __FILE__, __LINE__,
                                    "CKVFReadSpectrumLineData::CKVFReadSpectrumLineData");
    }
}

DataElementType CKVFReadSpectrumLineData::GetDataType() const {
    return Translated([&] { return LineTypeToElementType(m_line->GetLineType()); });
}

void CKVFReadSpectrumLineData::GetIntensities(std::vector<double>& intensities) const {
    Translated([&] {
        // Emptied first, so a read that fails does not leave intensities of another spectrum in
        // the list.
        intensities.clear();
        m_line->GetIntensities(intensities);
    });
}

void CKVFReadSpectrumLineData::GetIntensities(std::vector<float>& intensities) const {
    Translated([&] {
        // The lines are read as doubles and then rounded to float. Large or finely graded values
        // lose digits: 16777217 becomes 16777216.
        std::vector<double> values;
        m_line->GetIntensities(values);
        intensities.clear();
        intensities.reserve(values.size());
        for (double value : values) intensities.push_back(static_cast<float>(value));
    });
}

void CKVFReadSpectrumLineData::GetIntensities(std::vector<uint32_t>& intensities) const {
    Translated([&] {
        std::vector<double> values;
        m_line->GetIntensities(values);
        // The target is unsigned, so a negative intensity becomes 0: -12.5 gives 0, 7.9 gives 7
        // and 5e9 gives 4294967295.
        TruncateAll(values, intensities);
    });
}

void CKVFReadSpectrumLineData::GetIntensities(std::vector<int32_t>& intensities) const {
    Translated([&] {
        std::vector<double> values;
        m_line->GetIntensities(values);
        // The signed target keeps negative intensities: -12.5 gives -12, while 5e9 stops at
        // 2147483647.
        TruncateAll(values, intensities);
    });
}

void CKVFReadSpectrumLineData::GetMasses(std::vector<double>& masses) const {
    Translated([&] {
        if (!m_calibrationOverride) {
            m_line->GetMasses(masses);
            return;
        }
        // Computed from the peak positions, so the override replaces the calibration without
        // changing the record, and the masses match the positions from GetIndices.
        std::vector<double> positions;
        m_line->GetPositions(positions);
        m_calibrationOverride->DIndexToMass(positions, masses);
    });
}

void CKVFReadSpectrumLineData::GetIndices(std::vector<double>& indices) const {
    // For line data the indices are the peak positions. A calibration override has no effect on
    // them.
    Translated([&] { m_line->GetPositions(indices); });
}

void CKVFReadSpectrumLineData::GetMassRange(double& low, double& high) const {
    Translated([&] {
        low = 0.0;
        high = 0.0;
        float smallest = 0.0f;
        float largest = 0.0f;
        m_line->GetIntensityRange(smallest, largest);
        low = static_cast<double>(smallest);
        high = static_cast<double>(largest);
    });
}

int32_t CKVFReadSpectrumLineData::GetLineCode(int32_t& code) const {
    return Translated([&] {
        // The argument receives the code even when it is the unset one, in which case the answer
        // is 0.
        code = static_cast<int32_t>(m_line->GetLineCode());
        return Delivered(code != kUnsetCode);
    });
}

int32_t CKVFReadSpectrumLineData::GetPeakWidths(std::vector<double>& values) const {
    // The peak lists are optional and all follow this pattern: FillList supplies the list and the
    // answer, and the lambda names the container call that fills it.
    return FillList(values, [&](auto& out) { m_line->GetWidths(out); });
}
int32_t CKVFReadSpectrumLineData::GetPeakValues3(std::vector<double>& values) const {
    return FillList(values, [&](auto& out) { m_line->GetPeakValues3(out); });
}
int32_t CKVFReadSpectrumLineData::GetPeakValues4(std::vector<double>& values) const {
    return FillList(values, [&](auto& out) { m_line->GetPeakValues4(out); });
}
int32_t CKVFReadSpectrumLineData::GetPeakValues5(std::vector<double>& values) const {
    return FillList(values, [&](auto& out) { m_line->GetPeakValues5(out); });
}

int32_t CKVFReadSpectrumLineData::GetPositionRange(double& first, double& last) const {
    return Translated([&] {
        float start = 0.0f;
        float end = 0.0f;
        // Read into local floats first, so the caller's values change only after a successful
        // read.
        m_line->GetPositionRange(start, end);
        first = static_cast<double>(start);
        last = static_cast<double>(end);
        // There is no "nothing" answer here: a range of 0 to 0 is delivered like any other. The
        // limits are peak positions, not masses, and a calibration override does not change them.
        return static_cast<int32_t>(kDelivered);
    });
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
