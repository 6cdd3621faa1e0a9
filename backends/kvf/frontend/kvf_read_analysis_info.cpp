/*
 * Wraps three objects of the KVF reader, the analysis's meta information, its instrument
 * information and its parameter values, for callers of the general read interfaces. Each wrapper
 * takes a shared pointer, refuses a null one in its constructor and from then on uses it without a
 * test. Values are fetched from the wrapped object at every call and not cached. Most calls fill
 * the caller's variable and answer 2 or 0, while the instrument calls return the value itself.
 */
#include "backends/kvf/frontend/kvf_read_analysis_info.h"

#include "backends/kvf/frontend/kvf_parameter_values.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/text_helper.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using OmraRead::Delivered;
using OmraRead::kDelivered;
using OmraRead::kNoValue;

// An integer, so that the division in GetMicrosecondsPerTick is a whole-number one.
constexpr int32_t kMicrosecondsPerSecondInt = 1000000;

// The meta-information text `get` delivers, as UTF-8, put into `text` (replaced); 2 when not
// empty.
template <class Get>
int32_t Text(std::string& text, Get&& get) {
    // Shared by the text getters so that they agree on one rule: the old content is discarded
    // first, and an empty result counts as not delivered.
    return Translated([&] {
        text.clear();
        get(text);
        // Emptiness is judged after the conversion, on the text the caller really receives.
        text = DecodeMakerText(text);
        return Delivered(!text.empty());
    });
}

}  // namespace

// ---- meta information ----

CKvfReadAcqDataMetaInfo::CKvfReadAcqDataMetaInfo(std::shared_ptr<const READ::IAnalysisMetaInfo> metaInfo)
    : m_metaInfo(std::move(metaInfo)) {
    // The member is tested because the parameter has been moved from and is empty by now.
    if (!m_metaInfo) {
        throw COMRAContentException(OmraError::EmptyMetaInfo, __FILE__, __LINE__,
                                    "CKvfReadAcqDataMetaInfo::CKvfReadAcqDataMetaInfo");
    }
}

int32_t CKvfReadAcqDataMetaInfo::GetParameterDefinitions(std::map<std::string, int32_t>& definitions) const {
    // The lambda gets the caller's own map, already cleared by FillList, so the reader writes
    // straight into it.
    return FillList(definitions, [&](auto& out) { m_metaInfo->GetParameterNameMap(out); });
}

int32_t CKvfReadAcqDataMetaInfo::GetParameterDefinitionsAlt(
    std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& definitions) const {
    return FillList(definitions, [&](auto& out) { m_metaInfo->GetParameterDefinitions(out); });
}

int32_t CKvfReadAcqDataMetaInfo::GetMicrosecondsPerTick(int32_t& microseconds) const {
    return Translated([&] {
        // The value -1 marks "no usable base" and is what the caller finds when the answer is 0.
        microseconds = -1;
        const uint32_t base = m_metaInfo->GetTimeStampBase();
        // The base is divided into a second's microseconds: 1000 gives 1000, and 3 gives 333333
        // with the remainder dropped. The lower bound prevents a division by zero; the upper bound
        // keeps the cast to a signed number in range. The largest accepted base, 999999, gives 1,
        // so a delivered value is at least 1.
        if (base >= 1 && base < static_cast<uint32_t>(kMicrosecondsPerSecondInt))
            microseconds = kMicrosecondsPerSecondInt / static_cast<int32_t>(base);
        return Delivered(microseconds != -1);
    });
}

int32_t CKvfReadAcqDataMetaInfo::GetAnalysisName(std::string& text) const {
    return Text(text, [&](std::string& out) { m_metaInfo->GetMetaInfoName(out); });
}

int32_t CKvfReadAcqDataMetaInfo::GetOperatorName(std::string& text) const {
    return Text(text, [&](std::string& out) { m_metaInfo->GetOperator(out); });
}

int32_t CKvfReadAcqDataMetaInfo::GetAcquisitionDateTime(std::string& text) const {
    return Translated([&] {
        GVL::GENERIC::CDateTimeTZI dateTime;
        m_metaInfo->GetAcquisitionDateTime(dateTime);
        // The caller's text is assigned only for a valid date; with the answer 0 it keeps what it
        // held before.
        if (!dateTime.IsValid()) return static_cast<int32_t>(kNoValue);
        text = dateTime.ToISOString(true);
        return static_cast<int32_t>(kDelivered);
    });
}

int32_t CKvfReadAcqDataMetaInfo::GetInstrumentKind(OmraRead::InstrumentKind& kind) const {
    return Translated([&] {
        InstrumentTypeRecord record;
        m_metaInfo->GetInstrumentTypeRecord(record);
        kind.code = static_cast<int16_t>(record.typeCode);
        kind.value = record.value;
        // The kind is filled in even when the answer is 0; a type code of zero is what counts as
        // "not given".
        return Delivered(record.typeCode != 0);
    });
}

int32_t CKvfReadAcqDataMetaInfo::GetInstrumentName(std::string& text) const {
    return Text(text, [&](std::string& out) { m_metaInfo->GetInstrumentName(out); });
}

int32_t CKvfReadAcqDataMetaInfo::GetDescription(std::string& text) const {
    // The description is the container's sample identifier; the sample's name and comment come
    // from two other texts.
    return Text(text, [&](std::string& out) { m_metaInfo->GetSampleIdentifier(out); });
}

int32_t CKvfReadAcqDataMetaInfo::GetAnalysisNumber(int32_t& number) const {
    return Translated([&] {
        number = m_metaInfo->GetHeadNumber();
        // The number comes from the container's head number, and zero is treated as absent, so a
        // stored zero cannot be told from a missing one.
        return Delivered(number != 0);
    });
}

int32_t CKvfReadAcqDataMetaInfo::GetAcquisitionSoftware(std::string& text) const {
    return Text(text, [&](std::string& out) { m_metaInfo->GetAcquisitionSoftwareName(out); });
}

int32_t CKvfReadAcqDataMetaInfo::GetAcquisitionSoftwareVersion(std::string& text) const {
    return Text(text, [&](std::string& out) { m_metaInfo->GetAcquisitionSoftwareVersion(out); });
}

int32_t CKvfReadAcqDataMetaInfo::GetAcquisitionMethod(std::string& text) const {
    return Text(text, [&](std::string& out) { m_metaInfo->GetAcquisitionMethod(out); });
}

int32_t CKvfReadAcqDataMetaInfo::GetSampleName(std::string& text) const {
    // The container knows this entry only by its number; this call and GetSampleComment fix which
    // numbered text has which meaning for callers.
    return Text(text, [&](std::string& out) { m_metaInfo->GetText8(out); });
}

int32_t CKvfReadAcqDataMetaInfo::GetSampleComment(std::string& text) const {
    return Text(text, [&](std::string& out) { m_metaInfo->GetText9(out); });
}

int32_t CKvfReadAcqDataMetaInfo::GetIonSourceType(int32_t& type) const {
    return Translated([&] {
        type = m_metaInfo->GetIonSourceType();
        return Delivered(type != 0);
    });
}

int32_t CKvfReadAcqDataMetaInfo::HasCalibration() const {
    // There is no output value: the answer itself is the information, 2 for yes and 0 for no.
    return Translated([&] { return Delivered(m_metaInfo->HasCalibration()); });
}

int32_t CKvfReadAcqDataMetaInfo::GetReferenceCalibrators(
    std::map<SpectrumTypeKey, std::shared_ptr<ICalibrationInformationCommon>>& calibrators) const {
    // The map receives shared pointers, so the calibrators stay alive with the caller's map.
    return FillList(calibrators, [&](auto& out) { m_metaInfo->GetReferenceCalibrators(out); });
}

// ---- instrument information ----

CKvfReadInstrumentInfo::CKvfReadInstrumentInfo(std::shared_ptr<const READ::IInstrumentInfo> info)
    : m_info(std::move(info)) {
    // CKvfReadAcqData::GetInstrumentInfo answers a missing object with an empty pointer
    // beforehand, so this exception concerns other ways of constructing the wrapper.
    if (!m_info) {
        throw COMRAContentException(OmraError::EmptyInstrumentInfo, __FILE__, __LINE__,
                                    "CKvfReadInstrumentInfo::CKvfReadInstrumentInfo");
    }
}

// Unlike the meta-information texts, the three instrument texts are returned as the reader gives
// them, without DecodeMakerText. No result code goes with them, so an absent text and an empty one
// look alike.
std::string CKvfReadInstrumentInfo::GetFirstText() const {
    return Translated([&] {
        std::string text;
        m_info->GetFirstText(text);
        return text;
    });
}

std::string CKvfReadInstrumentInfo::GetSecondText() const {
    return Translated([&] {
        std::string text;
        m_info->GetSecondText(text);
        return text;
    });
}

std::string CKvfReadInstrumentInfo::GetThirdText() const {
    return Translated([&] {
        std::string text;
        m_info->GetThirdText(text);
        return text;
    });
}

int32_t CKvfReadInstrumentInfo::GetFirstNumber() const {
    return Translated([&] {
        // Starting from zero gives a defined result even if the reader leaves the number unset.
        int32_t number = 0;
        m_info->GetFirstNumber(number);
        return number;
    });
}

int32_t CKvfReadInstrumentInfo::GetSecondNumber() const {
    return Translated([&] {
        int32_t number = 0;
        m_info->GetSecondNumber(number);
        return number;
    });
}

// ---- analysis parameters ----

CKvfReadAcquiredDataParameter::CKvfReadAcquiredDataParameter(
    std::shared_ptr<const READ::IAnalysisCondition> condition)
    : m_condition(std::move(condition)) {
    if (!m_condition) {
        throw COMRAContentException(OmraError::EmptyAnalysisCondition, __FILE__, __LINE__,
                                    "CKvfReadAcquiredDataParameter::CKvfReadAcquiredDataParameter");
    }
}

// The six overloads differ only in the type of the list, which selects the matching overload of
// the wrapped condition. They use the form without a spectrum-type key, since these values belong
// to the analysis as a whole. The caller's list is replaced, and an empty result answers 0.
int32_t CKvfReadAcquiredDataParameter::GetParameterValues(StringVectorValues& values) const {
    return DeliverParameterValues(*m_condition, values);
}
int32_t CKvfReadAcquiredDataParameter::GetParameterValues(DoubleVectorValues& values) const {
    return DeliverParameterValues(*m_condition, values);
}
int32_t CKvfReadAcquiredDataParameter::GetParameterValues(IntVectorValues& values) const {
    return DeliverParameterValues(*m_condition, values);
}
int32_t CKvfReadAcquiredDataParameter::GetParameterValues(StringValues& values) const {
    return DeliverParameterValues(*m_condition, values);
}
int32_t CKvfReadAcquiredDataParameter::GetParameterValues(DoubleValues& values) const {
    return DeliverParameterValues(*m_condition, values);
}
int32_t CKvfReadAcquiredDataParameter::GetParameterValues(IntValues& values) const {
    return DeliverParameterValues(*m_condition, values);
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
