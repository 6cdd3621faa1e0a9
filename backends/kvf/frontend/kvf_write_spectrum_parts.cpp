/*
 * Turns a producer's setter calls into calls on the container objects of a KVF analysis, after
 * checking or narrowing each value that the record field could not hold as given. Setters that can
 * fail run their body inside Translated, directly or through Done, so a refused value throws
 * before the container is touched and the failure leaves by the common route. Once filled, a
 * wrapper is passed to the flush device by Accept, which lets the device fetch the container
 * object. The wrapper keeps its own shared pointer afterwards, so both then refer to one object.
 * Nothing here writes to the analysis itself.
 */
#include "backends/kvf/frontend/kvf_write_spectrum_parts.h"

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "foundation/gvl/src/generic/date_time.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/flush_device.h"
#include "omra/src/omrahelper/date_time_text.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using ::QORV::OMRA::READ::kDelivered;
using ::QORV::OMRA::READ::kNoValue;

// Both limits are int32_t, the type of the callers' codes, so the range check compares whole
// values before anything is narrowed.
constexpr int32_t kByteMax = std::numeric_limits<uint8_t>::max();
constexpr int32_t kWordMax = std::numeric_limits<uint16_t>::max();

// The seconds are read as ticks of one per second, so the converter gives microseconds.
constexpr int kOneTickPerSecond = 1;
// 2^64 microseconds in seconds: the first retention time the record cannot hold.
constexpr double kTimeStampLimitSeconds = 18446744073709551616.0 / 1e6;

// `value` when it lies in [0, max], else COMRAContentException 18 naming `setter`.
int32_t CheckedField(int32_t value, int32_t max, const char* setter) {
    // The lower bound matters as much as the upper one: cast to a byte, -1 would turn into 255 and
    // 256 into 0, and both would then pass for valid codes.
    if (value < 0 || value > max) {
        throw COMRAContentException(OmraError::KvfValueNotStorable, __FILE__, __LINE__,
                                    std::string(setter) + ": value " + std::to_string(value) +
                                        " out of range 0.." + std::to_string(max));
    }
    return value;
}

// The check runs on the full int32_t and the cast comes last, so the cast cannot change the value:
// 255 passes as 255, while 256 throws and never reaches the record.
uint8_t CheckedByte(int32_t value, const char* setter) {
    return static_cast<uint8_t>(CheckedField(value, kByteMax, setter));
}

// `text` when it holds no NUL, else COMRAContentException 18 naming `setter`. The records keep
// texts NUL-terminated: a text holding one would be read back cut at it (trailing NULs lost).
const std::string& CheckedText(const std::string& text, const char* setter) {
    // find goes by the string's length, not by a terminator, so it also sees a NUL at the very
    // end: a three-character text of "ab" and a NUL is refused. An empty text passes.
    if (text.find('\0') != std::string::npos) {
        throw COMRAContentException(OmraError::KvfValueNotStorable, __FILE__, __LINE__,
                                    std::string(setter) + ": a text holding a NUL character");
    }
    // This is the caller's own string, not a copy, so the result may be used only while the
    // argument lives. The setters below use it within the same call expression.
    return text;
}

// Refuses the text values of a parameter list that hold a NUL; other values pass.
template <class T>
void CheckTexts(const std::vector<std::pair<int32_t, T>>& values) {
    // The segment and the spectrum parameter share this name, so the message of a refused text
    // does not tell which of the two was being filled.
    constexpr char kSetter[] = "SetParameterValues";
    // The branches must be chosen at compile time: for numeric lists the text code would not
    // compile, and with if constexpr it is dropped and the function does nothing.
    if constexpr (std::is_same_v<T, std::string>) {
        for (const auto& value : values) (void)CheckedText(value.second, kSetter);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        for (const auto& value : values) {
            for (const std::string& text : value.second) (void)CheckedText(text, kSetter);
        }
    }
}

// A double as the float a record field holds: beyond the float range an infinity of its sign
// (a plain conversion of such a value is undefined), NaN stays NaN.
float NarrowToFloat(double value) noexcept {
    // The float maximum converts to double exactly, so the comparisons are made without rounding.
    // 1e39 lies above it (about 3.4e38) and becomes +infinity, -1e39 becomes -infinity. NaN fails
    // both comparisons and reaches the cast.
    constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// True when the meta information's date setter can read `text` (the ISO form, or the plain
// numeric form it falls back to).
bool ReadsAsDateTime(const std::string& text) {
    // The parsed date is only tested and then dropped; the meta information's setter gets the text
    // and reads it again. The forms accepted here must therefore stay in step with the ones that
    // setter reads.
    if (GVL::GENERIC::CDateTimeTZI::FromISOString(text).IsValid()) return true;
    GVL::GENERIC::CDateTime plain;
    ParseDateTimeText(plain, text, '-', ':', 'T');
    return plain.IsValid();
}

// Stores a list of parameter values: 2 when it holds any, else 0 without touching the record
// (an empty list would leave an empty table, which hides values read from other tables).
template <class Object, class Values>
int32_t AddValues(Object& object, const Values& values) {
    // All texts are checked before the single store call, so one bad text keeps the whole list
    // out: with "a" for id 1 and a text holding a NUL for id 2, neither value is stored. The casts
    // give the lambda's returns one type, which its return type deduction requires.
    return Translated([&] {
        if (values.empty()) return static_cast<int32_t>(kNoValue);
        CheckTexts(values);
        object.AddParameterValues(values);
        return static_cast<int32_t>(kDelivered);
    });
}

// Runs `body` and answers 2; failures leave through TranslateCurrentException.
template <class Body>
int32_t Done(Body&& body) {
    // Argument checks written inside the body are covered too, because they run within Translated.
    // The 2 is reached only when the body returns without throwing.
    return Translated([&] {
        body();
        return static_cast<int32_t>(kDelivered);
    });
}

}  // namespace

// ---- meta information ----

CKvfWriteAcqDataMetaInfo::CKvfWriteAcqDataMetaInfo(std::shared_ptr<WRITE::IAnalysisMetaInfo> metaInfo)
    : m_metaInfo(std::move(metaInfo)) {
    // The test reads the member, since the parameter has been moved from and is empty by now. The
    // setters dereference the pointer without a check and rely on this one.
    if (!m_metaInfo) {
        throw COMRAContentException(OmraError::EmptyMetaInfo, __FILE__, __LINE__,
                                    "CKvfWriteAcqDataMetaInfo::CKvfWriteAcqDataMetaInfo");
    }
}

int32_t CKvfWriteAcqDataMetaInfo::SetParameterDefinitionCollection(
    const OmraWrite::ParameterDefinitionMap& definitions) {
    return Done([&] { m_metaInfo->SetParameterDefinitions(definitions); });
}

int32_t CKvfWriteAcqDataMetaInfo::SetAnalysisPath(const std::string& path) {
    return Done([&] { m_metaInfo->SetMetaInfoName(CheckedText(path, "SetAnalysisPath")); });
}

int32_t CKvfWriteAcqDataMetaInfo::SetOperator(const std::string& text) {
    return Done([&] { m_metaInfo->SetOperator(CheckedText(text, "SetOperator")); });
}

int32_t CKvfWriteAcqDataMetaInfo::SetAcquisitionDateTime(const std::string& text) {
    return Translated([&] {
        // Testing first lets an unreadable text answer 0 instead of reaching the setter, so a date
        // set earlier stays in place.
        if (!ReadsAsDateTime(text)) return static_cast<int32_t>(kNoValue);
        m_metaInfo->SetAcquisitionDateTime(text);
        return static_cast<int32_t>(kDelivered);
    });
}

int32_t CKvfWriteAcqDataMetaInfo::SetAcquisitionDateTimeNow() {
    return Done([&] { m_metaInfo->SetAcquisitionDateTimeNow(); });
}

int32_t CKvfWriteAcqDataMetaInfo::SetDescriptionNumbers(int32_t typeCode, int32_t subCode, int32_t value,
                                                        int32_t flag) {
    return Done([&] {
        // The record is filled completely before it is handed over, so a flag of 256 throws with
        // nothing stored even though both type codes were fine.
        InstrumentTypeRecord record;
        record.typeCode = static_cast<uint16_t>(CheckedField(typeCode, kWordMax, "SetDescriptionNumbers"));
        record.subCode = static_cast<uint16_t>(CheckedField(subCode, kWordMax, "SetDescriptionNumbers"));
        // A float holds whole numbers exactly up to 16777216; above that the value is rounded, so
        // 16777217 is kept as 16777216.
        record.value = static_cast<float>(value);
        record.flag = CheckedByte(flag, "SetDescriptionNumbers");
        m_metaInfo->SetInstrumentTypeRecord(record);
    });
}

int32_t CKvfWriteAcqDataMetaInfo::SetDescriptionText2(const std::string& text) {
    return Done([&] { m_metaInfo->SetInstrumentName(CheckedText(text, "SetDescriptionText2")); });
}

int32_t CKvfWriteAcqDataMetaInfo::SetDescriptionText7(const std::string& text) {
    return Done([&] { m_metaInfo->SetSampleIdentifier(CheckedText(text, "SetDescriptionText7")); });
}

int32_t CKvfWriteAcqDataMetaInfo::SetMetaInfoNumber(int32_t number) {
    // The number goes on as a full int32_t, so unlike the byte codes it has no range check here
    // and negative numbers pass.
    return Done([&] { m_metaInfo->SetHeadNumber(number); });
}

int32_t CKvfWriteAcqDataMetaInfo::SetDescriptionText4(const std::string& text) {
    return Done([&] { m_metaInfo->SetAcquisitionSoftwareName(CheckedText(text, "SetDescriptionText4")); });
}

int32_t CKvfWriteAcqDataMetaInfo::SetDescriptionText5(const std::string& text) {
    return Done([&] { m_metaInfo->SetAcquisitionSoftwareVersion(CheckedText(text, "SetDescriptionText5")); });
}

int32_t CKvfWriteAcqDataMetaInfo::SetAcquisitionMethod(const std::string& text) {
    return Done([&] { m_metaInfo->SetAcquisitionMethod(CheckedText(text, "SetAcquisitionMethod")); });
}

// From here the interface's text number is one above the container's: text 9 goes to SetText8 and
// text 10 to SetText9.
int32_t CKvfWriteAcqDataMetaInfo::SetDescriptionText9(const std::string& text) {
    return Done([&] { m_metaInfo->SetText8(CheckedText(text, "SetDescriptionText9")); });
}

int32_t CKvfWriteAcqDataMetaInfo::SetDescriptionText10(const std::string& text) {
    return Done([&] { m_metaInfo->SetText9(CheckedText(text, "SetDescriptionText10")); });
}

int32_t CKvfWriteAcqDataMetaInfo::SetIonSourceType(int32_t type) {
    return Done([&] { m_metaInfo->SetIonSourceType(CheckedByte(type, "SetIonSourceType")); });
}

int32_t CKvfWriteAcqDataMetaInfo::AddAnonymousData(const std::shared_ptr<const ISerializableData>& data) {
    return Translated([&] {
        if (!data) return static_cast<int32_t>(kNoValue);
        // Nothing here filters duplicates: handing in the same object twice makes two append
        // calls.
        m_metaInfo->AppendAnonymousData(data);
        return static_cast<int32_t>(kDelivered);
    });
}

// The static type of *this selects the Visit overload, which is why each wrapper class has its own
// Accept. The 2 says only that Visit returned without throwing; whether the writer was reached is
// told by the visit counters of KVFFlushDevice.
int32_t CKvfWriteAcqDataMetaInfo::Accept(OmraWrite::FlushDevice& device) {
    return Done([&] { device.Visit(*this); });
}

// ---- segment ----

CKvfWriteSegment::CKvfWriteSegment(std::shared_ptr<WRITE::ISegmentCondition> segment)
    : m_segment(std::move(segment)) {
    if (!m_segment) {
        throw COMRAContentException(OmraError::EmptySegment, __FILE__, __LINE__,
                                    "CKvfWriteSegment::CKvfWriteSegment");
    }
}

// The six overloads differ only in the value type, which decides in CheckTexts whether texts are
// examined. Each non-empty list is passed on as one call; this class does not merge it with
// earlier lists.
int32_t CKvfWriteSegment::SetParameterValues(
    const std::vector<std::pair<int32_t, std::vector<std::string>>>& values) {
    return AddValues(*m_segment, values);
}
int32_t CKvfWriteSegment::SetParameterValues(
    const std::vector<std::pair<int32_t, std::vector<double>>>& values) {
    return AddValues(*m_segment, values);
}
int32_t CKvfWriteSegment::SetParameterValues(
    const std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) {
    return AddValues(*m_segment, values);
}
int32_t CKvfWriteSegment::SetParameterValues(const std::vector<std::pair<int32_t, std::string>>& values) {
    return AddValues(*m_segment, values);
}
int32_t CKvfWriteSegment::SetParameterValues(const std::vector<std::pair<int32_t, double>>& values) {
    return AddValues(*m_segment, values);
}
int32_t CKvfWriteSegment::SetParameterValues(const std::vector<std::pair<int32_t, int32_t>>& values) {
    return AddValues(*m_segment, values);
}

// KVFFlushDevice adds the segment to the analysis during this visit, so the parameter values have
// to be set before it.
int32_t CKvfWriteSegment::Accept(OmraWrite::FlushDevice& device) {
    return Done([&] { device.Visit(*this); });
}

// ---- spectrum parameter ----

CKvfWriteSpectrumParameter::CKvfWriteSpectrumParameter(std::shared_ptr<WRITE::ISpectrumCondition> condition)
    : m_condition(std::move(condition)), m_converter(kOneTickPerSecond) {
    if (!m_condition) {
        throw COMRAContentException(OmraError::EmptySpectrumWriteObject, __FILE__, __LINE__,
                                    "CKvfWriteSpectrumParameter::CKvfWriteSpectrumParameter");
    }
}

int32_t CKvfWriteSpectrumParameter::SetParameterValues(
    const std::vector<std::pair<int32_t, std::vector<std::string>>>& values) {
    return AddValues(*m_condition, values);
}
int32_t CKvfWriteSpectrumParameter::SetParameterValues(
    const std::vector<std::pair<int32_t, std::vector<double>>>& values) {
    return AddValues(*m_condition, values);
}
int32_t CKvfWriteSpectrumParameter::SetParameterValues(
    const std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) {
    return AddValues(*m_condition, values);
}
int32_t CKvfWriteSpectrumParameter::SetParameterValues(
    const std::vector<std::pair<int32_t, std::string>>& values) {
    return AddValues(*m_condition, values);
}
int32_t CKvfWriteSpectrumParameter::SetParameterValues(
    const std::vector<std::pair<int32_t, double>>& values) {
    return AddValues(*m_condition, values);
}
int32_t CKvfWriteSpectrumParameter::SetParameterValues(
    const std::vector<std::pair<int32_t, int32_t>>& values) {
    return AddValues(*m_condition, values);
}

// The identifier is ignored rather than refused: the caller gets 0 and no exception. As nothing
// here can fail, Translated is not needed.
int32_t CKvfWriteSpectrumParameter::SetSpectrumGuid(const OmraWrite::CGuid& /*spectrumGuid*/) {
    return kNoValue;
}

int32_t CKvfWriteSpectrumParameter::SetCalibrationTransformator(
    const OmraWrite::CalibrationTransformatorPtr& transformator) {
    return Translated([&] {
        if (!transformator) return static_cast<int32_t>(kNoValue);
        m_condition->SetCalibrationTransformator(transformator);
        return static_cast<int32_t>(kDelivered);
    });
}

// Order and count of the values are kept. An empty list is handed on as well and answers 2, unlike
// the empty lists of SetParameterValues, which answer 0.
int32_t CKvfWriteSpectrumParameter::SetDoubleList(const std::vector<double>& values, double /*value*/) {
    return Done([&] {
        std::vector<float> precursors;
        precursors.reserve(values.size());
        for (double mass : values) precursors.push_back(NarrowToFloat(mass));
        m_condition->SetPrecursorValues(precursors);
    });
}

int32_t CKvfWriteSpectrumParameter::SetTimeStamp(double seconds) {
    return Done([&] {
        // The condition is written as a negated "in range" test so that NaN is caught: its
        // comparisons are false, and a test for "below zero or too large" would let it through.
        // Zero is allowed, the upper limit itself is not.
        if (!(seconds >= 0.0 && seconds < kTimeStampLimitSeconds)) {
            throw COMRAContentException(OmraError::KvfValueNotStorable, __FILE__, __LINE__,
                                        "invalid time stamp");
        }
        // Half a microsecond (in the converter's ticks) makes its truncation round to the nearest
        // microsecond: 1.001 s is 1001000 µs, not the 1000999 µs of the truncated quotient.
        const double halfMicrosecond = 0.5 * m_converter.GetFactor();
        // Adding the half step cannot lift a time just below the limit up to it: doubles of that
        // size are about 0.004 s apart, so the addition is rounded away there.
        m_condition->SetTimeStamp(m_converter.ToMicroseconds(seconds + halfMicrosecond));
        // Set last, so a failed call does not raise the flag. After an earlier success a refused
        // time leaves the flag true, and the earlier time stays in the condition.
        m_timeStampSet = true;
    });
}

int32_t CKvfWriteSpectrumParameter::SetKeyCode0(int32_t code) {
    return Done([&] { m_condition->SetPolarity(CheckedByte(code, "SetKeyCode0")); });
}

// The code numbers do not follow the order polarity, scan mode, acquisition mode: 2 is the scan
// mode and 1 the acquisition mode. Both take a byte, so the compiler would not notice a swap.
int32_t CKvfWriteSpectrumParameter::SetKeyCode2(int32_t code) {
    return Done([&] { m_condition->SetScanMode(CheckedByte(code, "SetKeyCode2")); });
}

int32_t CKvfWriteSpectrumParameter::SetKeyCode1(int32_t code) {
    return Done([&] { m_condition->SetAcquisitionMode(CheckedByte(code, "SetKeyCode1")); });
}

// The three reserved pairs answer 0 without looking at their arguments, so a caller that sets them
// is told that nothing was stored but is not stopped.
int32_t CKvfWriteSpectrumParameter::SetReservedPairA(int32_t /*first*/, int32_t /*second*/) {
    return kNoValue;
}
int32_t CKvfWriteSpectrumParameter::SetReservedPairB(int32_t /*first*/, int32_t /*second*/) {
    return kNoValue;
}
int32_t CKvfWriteSpectrumParameter::SetReservedPairC(int32_t /*first*/, int32_t /*second*/) {
    return kNoValue;
}

// KVFFlushDevice only collects the condition here. The spectrum reaches the writer when
// WriteSpectrum is called and the data parts it names have been collected too.
int32_t CKvfWriteSpectrumParameter::Accept(OmraWrite::FlushDevice& device) {
    return Done([&] { device.Visit(*this); });
}

// ---- profile data ----

CKvfWriteSpectrumRawData::CKvfWriteSpectrumRawData(std::shared_ptr<WRITE::IScanSpectrum> scan)
    : m_scan(std::move(scan)) {
    if (!m_scan) {
        throw COMRAContentException(OmraError::EmptySpectrumWriteObject, __FILE__, __LINE__,
                                    "CKvfWriteSpectrumRawData::CKvfWriteSpectrumRawData");
    }
}

// One overload per element type passes the vector on unconverted, so the caller's choice of vector
// decides the stored type. An empty vector is passed on too and answers 2.
int32_t CKvfWriteSpectrumRawData::SetIntensities(const std::vector<double>& intensities) {
    return Done([&] { m_scan->SetIntensities(intensities); });
}
int32_t CKvfWriteSpectrumRawData::SetIntensities(const std::vector<float>& intensities) {
    return Done([&] { m_scan->SetIntensities(intensities); });
}
int32_t CKvfWriteSpectrumRawData::SetIntensities(const std::vector<uint32_t>& intensities) {
    return Done([&] { m_scan->SetIntensities(intensities); });
}
int32_t CKvfWriteSpectrumRawData::SetIntensities(const std::vector<int32_t>& intensities) {
    return Done([&] { m_scan->SetIntensities(intensities); });
}

int32_t CKvfWriteSpectrumRawData::SetDataFloat(double value) {
    return Done([&] { m_scan->SetFurtherValue(NarrowToFloat(value)); });
}

// The two ends are narrowed separately and passed on in the caller's order; they are neither
// compared with each other nor derived from the intensities.
int32_t CKvfWriteSpectrumRawData::SetIntensityRange(const double& minimum, const double& maximum) {
    return Done([&] { m_scan->SetIntensityRange(NarrowToFloat(minimum), NarrowToFloat(maximum)); });
}

int32_t CKvfWriteSpectrumRawData::SetDataInt(int32_t value) {
    return Done([&] { m_scan->SetRawCount(value); });
}

int32_t CKvfWriteSpectrumRawData::Accept(OmraWrite::FlushDevice& device) {
    return Done([&] { device.Visit(*this); });
}

// ---- line data ----

CKvfWriteSpectrumLineData::CKvfWriteSpectrumLineData(std::shared_ptr<WRITE::ILineSpectrum> line)
    : m_line(std::move(line)) {
    if (!m_line) {
        throw COMRAContentException(OmraError::EmptySpectrumWriteObject, __FILE__, __LINE__,
                                    "CKvfWriteSpectrumLineData::CKvfWriteSpectrumLineData");
    }
}

// No range check is needed, because the conversion to unsigned is defined modulo 2^32 for any
// int32_t: -1 is handed on as 4294967295, and 256 stays 256.
int32_t CKvfWriteSpectrumLineData::SetDataInt(int32_t value) {
    // The line code is the caller's 32-bit value as the record's unsigned word holds it.
    return Done([&] { m_line->SetLineCode(static_cast<uint32_t>(value)); });
}

int32_t CKvfWriteSpectrumLineData::SetDataFloat(double value) {
    return Done([&] { m_line->SetIntensitySum(NarrowToFloat(value)); });
}

// The first range is the intensities and the second the positions, the reverse of the column
// numbers, where column 1 holds positions and column 2 intensities.
int32_t CKvfWriteSpectrumLineData::SetRange(double first, double last) {
    return Done([&] { m_line->SetIntensityRange(NarrowToFloat(first), NarrowToFloat(last)); });
}

int32_t CKvfWriteSpectrumLineData::SetSecondRange(double first, double last) {
    return Done([&] { m_line->SetPositionRange(NarrowToFloat(first), NarrowToFloat(last)); });
}

// Columns keep their doubles while the ranges above are narrowed to float, so a range end can
// differ slightly from the column value it was taken from. Each column arrives in its own call,
// and this class does not compare their lengths.
int32_t CKvfWriteSpectrumLineData::SetColumn2(const std::vector<double>& values) {
    return Done([&] { m_line->SetIntensities(values); });
}
int32_t CKvfWriteSpectrumLineData::SetColumn1(const std::vector<double>& values) {
    return Done([&] { m_line->SetPositions(values); });
}
int32_t CKvfWriteSpectrumLineData::SetColumn3(const std::vector<double>& values) {
    return Done([&] { m_line->SetWidths(values); });
}
// From column 4 on, the peak value number is one below the column number: 4 goes to values 3, 5 to
// values 4 and 6 to values 5.
int32_t CKvfWriteSpectrumLineData::SetColumn4(const std::vector<double>& values) {
    return Done([&] { m_line->SetPeakValues3(values); });
}
int32_t CKvfWriteSpectrumLineData::SetColumn5(const std::vector<double>& values) {
    return Done([&] { m_line->SetPeakValues4(values); });
}
int32_t CKvfWriteSpectrumLineData::SetColumn6(const std::vector<double>& values) {
    return Done([&] { m_line->SetPeakValues5(values); });
}

// As with the other spectrum parts, the device holds on to the line spectrum until WriteSpectrum,
// which drops the collected parts afterwards even when the writer fails.
int32_t CKvfWriteSpectrumLineData::Accept(OmraWrite::FlushDevice& device) {
    return Done([&] { device.Visit(*this); });
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
