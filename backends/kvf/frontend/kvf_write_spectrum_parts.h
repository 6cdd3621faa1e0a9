#pragma once
// The objects a producer fills before it hands them to a KVF analysis being written
// (kvf_write_acq_data.h): the meta information, a segment, and the three parts of a spectrum.
// Each wrapper holds one container object made by the KVF object factory and forwards every
// setter to it; Accept hands the wrapper to the analysis's flush device, which takes the
// container object from it.
//
// Results: 2 done, 0 nothing done (an empty list of parameter values, a date-time text that
// reads as none, an empty object). Every operation hands any failure to
// TranslateCurrentException. A wrapper built over an empty container object throws
// COMRAContentException (codes at the constructors).
//
// Values narrowed into the record's fields: doubles become floats (beyond the float range an
// infinity); a code that the record keeps in one byte must lie in 0..255, else
// COMRAContentException 18 names the setter. Texts (meta information texts, text parameter
// values) are kept NUL-terminated, so one holding a NUL, trailing NULs included, could not be
// read back as given: COMRAContentException 18 names the setter, and nothing is stored.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/kvf_analysis_meta_info.h"
#include "backends/kvf/container/kvf_condition_interfaces.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "omra/src/omradef/write_interfaces.h"
#include "omra/src/omrahelper/retention_time.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace OmraWrite = ::QORV::OMRA::WRITE;

class CKvfWriteAcqDataMetaInfo : public OmraWrite::IAcquiredDataMetaInfo {
public:
    /// COMRAContentException 144 "CKvfWriteAcqDataMetaInfo::CKvfWriteAcqDataMetaInfo" when empty.
    explicit CKvfWriteAcqDataMetaInfo(std::shared_ptr<WRITE::IAnalysisMetaInfo> metaInfo);

    int32_t SetParameterDefinitionCollection(const OmraWrite::ParameterDefinitionMap& definitions) override;
    /// The meta information's name (the reader's analysis name).
    int32_t SetAnalysisPath(const std::string& path) override;
    int32_t SetOperator(const std::string& text) override;
    /// ISO-8601 text, or year month day hour minute second separated by '-', ':', 'T' or
    /// blanks. 0, with the date unchanged, for a text that reads as neither.
    int32_t SetAcquisitionDateTime(const std::string& text) override;
    int32_t SetAcquisitionDateTimeNow() override;
    /// The instrument record of the description: type code and sub-code (0..65535), value,
    /// flag (0..255); the reader's instrument kind gives the type code and the value.
    int32_t SetDescriptionNumbers(int32_t typeCode, int32_t subCode, int32_t value, int32_t flag) override;
    /// The instrument name.
    int32_t SetDescriptionText2(const std::string& text) override;
    /// The sample identifier (the reader's description).
    int32_t SetDescriptionText7(const std::string& text) override;
    /// The head number (the reader's analysis number).
    int32_t SetMetaInfoNumber(int32_t number) override;
    /// The acquisition software's name and version.
    int32_t SetDescriptionText4(const std::string& text) override;
    int32_t SetDescriptionText5(const std::string& text) override;
    int32_t SetAcquisitionMethod(const std::string& text) override;
    /// The sample name and the sample comment.
    int32_t SetDescriptionText9(const std::string& text) override;
    int32_t SetDescriptionText10(const std::string& text) override;
    /// 0..255.
    int32_t SetIonSourceType(int32_t type) override;
    /// Appends the object's type GUID and its bytes, serialized now, as an anonymous data block
    /// of the meta information; blocks keep the order of the calls. 0 for an empty pointer.
    int32_t AddAnonymousData(const std::shared_ptr<const ISerializableData>& data) override;
    int32_t Accept(OmraWrite::FlushDevice& device) override;

    const std::shared_ptr<WRITE::IAnalysisMetaInfo>& GetContainerObject() const noexcept {
        return m_metaInfo;
    }

private:
    std::shared_ptr<WRITE::IAnalysisMetaInfo> m_metaInfo;
};

/// Parameter values of the whole segment; 2 for a list that is not empty, else 0 (and nothing
/// stored).
class CKvfWriteSegment : public OmraWrite::ISegment {
public:
    /// COMRAContentException 145 "CKvfWriteSegment::CKvfWriteSegment" when empty.
    explicit CKvfWriteSegment(std::shared_ptr<WRITE::ISegmentCondition> segment);

    int32_t SetParameterValues(
        const std::vector<std::pair<int32_t, std::vector<std::string>>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::vector<double>>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::string>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, double>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, int32_t>>& values) override;
    int32_t Accept(OmraWrite::FlushDevice& device) override;

    const std::shared_ptr<WRITE::ISegmentCondition>& GetContainerObject() const noexcept { return m_segment; }

private:
    std::shared_ptr<WRITE::ISegmentCondition> m_segment;
};

/// The spectrum condition. Single parameter values are stored untyped: the reader types them
/// through the meta information's definitions, so each needs a definition of its id.
class CKvfWriteSpectrumParameter : public OmraWrite::IMSSpectrumParameter {
public:
    /// COMRAContentException 133 "CKvfWriteSpectrumParameter::CKvfWriteSpectrumParameter" when
    /// empty.
    explicit CKvfWriteSpectrumParameter(std::shared_ptr<WRITE::ISpectrumCondition> condition);

    /// 2 for a list that is not empty, else 0 (and nothing stored).
    int32_t SetParameterValues(
        const std::vector<std::pair<int32_t, std::vector<std::string>>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::vector<double>>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::string>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, double>>& values) override;
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, int32_t>>& values) override;
    /// The format stores no spectrum identifiers: 0.
    int32_t SetSpectrumGuid(const OmraWrite::CGuid& spectrumGuid) override;
    /// 0 for an empty transformator (nothing stored).
    int32_t SetCalibrationTransformator(const OmraWrite::CalibrationTransformatorPtr& transformator) override;
    /// The precursor m/z values as floats; the further value has no place in the record and is
    /// ignored.
    int32_t SetDoubleList(const std::vector<double>& values, double value) override;
    /// Stored in whole microseconds, rounded to the nearest (the analyses this front end writes
    /// count one tick per microsecond). COMRAContentException 18 "invalid time stamp" for a time
    /// that is negative, not a number or beyond the 64-bit microsecond range.
    int32_t SetTimeStamp(double seconds) override;
    /// Polarity, scan mode and acquisition mode, 0..255 (255: unset).
    int32_t SetKeyCode0(int32_t code) override;
    int32_t SetKeyCode2(int32_t code) override;
    int32_t SetKeyCode1(int32_t code) override;
    /// The record has no place for them: 0.
    int32_t SetReservedPairA(int32_t first, int32_t second) override;
    int32_t SetReservedPairB(int32_t first, int32_t second) override;
    int32_t SetReservedPairC(int32_t first, int32_t second) override;
    int32_t Accept(OmraWrite::FlushDevice& device) override;

    const std::shared_ptr<WRITE::ISpectrumCondition>& GetContainerObject() const noexcept {
        return m_condition;
    }
    /// True once SetTimeStamp stored a time.
    bool HasTimeStamp() const noexcept { return m_timeStampSet; }

private:
    std::shared_ptr<WRITE::ISpectrumCondition> m_condition;
    // Seconds to microseconds: the caller's seconds read as ticks of one per second.
    RetentionTimeConverter m_converter;
    bool m_timeStampSet = false;
};

/// Profile data: the scan record. Intensities are copied.
class CKvfWriteSpectrumRawData : public OmraWrite::IMSSpectrumRawData {
public:
    /// COMRAContentException 133 "CKvfWriteSpectrumRawData::CKvfWriteSpectrumRawData" when empty.
    explicit CKvfWriteSpectrumRawData(std::shared_ptr<WRITE::IScanSpectrum> scan);

    /// Stored as Real64, Real32, UInt32 and Int32 in turn.
    int32_t SetIntensities(const std::vector<double>& intensities) override;
    int32_t SetIntensities(const std::vector<float>& intensities) override;
    int32_t SetIntensities(const std::vector<uint32_t>& intensities) override;
    int32_t SetIntensities(const std::vector<int32_t>& intensities) override;
    /// The scan's further value.
    int32_t SetDataFloat(double value) override;
    int32_t SetIntensityRange(const double& minimum, const double& maximum) override;
    /// The scan's raw count.
    int32_t SetDataInt(int32_t value) override;
    int32_t Accept(OmraWrite::FlushDevice& device) override;

    const std::shared_ptr<WRITE::IScanSpectrum>& GetContainerObject() const noexcept { return m_scan; }

private:
    std::shared_ptr<WRITE::IScanSpectrum> m_scan;
};

/// Line data: the line spectrum. Columns are copied into the record's layout.
class CKvfWriteSpectrumLineData : public OmraWrite::IMSSpectrumReducedData {
public:
    /// COMRAContentException 133 "CKvfWriteSpectrumLineData::CKvfWriteSpectrumLineData" when
    /// empty.
    explicit CKvfWriteSpectrumLineData(std::shared_ptr<WRITE::ILineSpectrum> line);

    /// The line code.
    int32_t SetDataInt(int32_t value) override;
    /// The intensity sum.
    int32_t SetDataFloat(double value) override;
    /// The intensity range.
    int32_t SetRange(double first, double last) override;
    /// The position range.
    int32_t SetSecondRange(double first, double last) override;
    /// Intensities, positions (the peaks' axis values), widths, peak values 3 to 5.
    int32_t SetColumn2(const std::vector<double>& values) override;
    int32_t SetColumn1(const std::vector<double>& values) override;
    int32_t SetColumn3(const std::vector<double>& values) override;
    int32_t SetColumn4(const std::vector<double>& values) override;
    int32_t SetColumn5(const std::vector<double>& values) override;
    int32_t SetColumn6(const std::vector<double>& values) override;
    int32_t Accept(OmraWrite::FlushDevice& device) override;

    const std::shared_ptr<WRITE::ILineSpectrum>& GetContainerObject() const noexcept { return m_line; }

private:
    std::shared_ptr<WRITE::ILineSpectrum> m_line;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
