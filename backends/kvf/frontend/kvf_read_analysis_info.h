#pragma once
// The analysis-level objects of a KVF analysis through the data-access read interfaces: the
// meta information, the instrument information and the analysis parameters. Each wrapper
// forwards every operation to one operation of the container object it holds, converts the
// result to the read interfaces' convention (2 delivered, 0 nothing) and hands any failure to
// TranslateCurrentException.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_condition_interfaces.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace OmraRead = ::QORV::OMRA::READ;

class CKvfReadAcqDataMetaInfo : public OmraRead::IAcquiredDataMetaInfo {
public:
    /// COMRAContentException 144 "CKvfReadAcqDataMetaInfo::CKvfReadAcqDataMetaInfo" when empty.
    explicit CKvfReadAcqDataMetaInfo(std::shared_ptr<const READ::IAnalysisMetaInfo> metaInfo);

    int32_t GetParameterDefinitions(std::map<std::string, int32_t>& definitions) const override;
    int32_t GetParameterDefinitionsAlt(
        std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& definitions) const override;
    int32_t GetMicrosecondsPerTick(int32_t& microseconds) const override;
    int32_t GetAnalysisName(std::string& text) const override;
    int32_t GetOperatorName(std::string& text) const override;
    /// 0 with the text untouched when the stored date is not valid.
    int32_t GetAcquisitionDateTime(std::string& text) const override;
    int32_t GetInstrumentKind(OmraRead::InstrumentKind& kind) const override;
    int32_t GetInstrumentName(std::string& text) const override;
    /// The sample identifier.
    int32_t GetDescription(std::string& text) const override;
    /// The head number.
    int32_t GetAnalysisNumber(int32_t& number) const override;
    int32_t GetAcquisitionSoftware(std::string& text) const override;
    int32_t GetAcquisitionSoftwareVersion(std::string& text) const override;
    int32_t GetAcquisitionMethod(std::string& text) const override;
    int32_t GetSampleName(std::string& text) const override;
    int32_t GetSampleComment(std::string& text) const override;
    int32_t GetIonSourceType(int32_t& type) const override;
    int32_t HasCalibration() const override;
    int32_t GetReferenceCalibrators(std::map<SpectrumTypeKey, std::shared_ptr<ICalibrationInformationCommon>>&
                                        calibrators) const override;

private:
    std::shared_ptr<const READ::IAnalysisMetaInfo> m_metaInfo;
};

class CKvfReadInstrumentInfo : public OmraRead::IInstrumentInfo {
public:
    /// COMRAContentException 147 "CKvfReadInstrumentInfo::CKvfReadInstrumentInfo" when empty.
    explicit CKvfReadInstrumentInfo(std::shared_ptr<const READ::IInstrumentInfo> info);

    std::string GetFirstText() const override;
    std::string GetSecondText() const override;
    std::string GetThirdText() const override;
    int32_t GetFirstNumber() const override;
    int32_t GetSecondNumber() const override;

private:
    std::shared_ptr<const READ::IInstrumentInfo> m_info;
};

class CKvfReadAcquiredDataParameter : public OmraRead::IAcquiredDataParameter {
public:
    /// COMRAContentException 148 "CKvfReadAcquiredDataParameter::CKvfReadAcquiredDataParameter"
    /// when empty.
    explicit CKvfReadAcquiredDataParameter(std::shared_ptr<const READ::IAnalysisCondition> condition);

    int32_t GetParameterValues(
        std::vector<std::pair<int32_t, std::vector<std::string>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<double>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, std::string>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, double>>& values) const override;
    int32_t GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values) const override;

private:
    std::shared_ptr<const READ::IAnalysisCondition> m_condition;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
