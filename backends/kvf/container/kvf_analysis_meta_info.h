#pragma once
// The meta information of a KVF analysis: the head record (type 0x3001) with its name text and
// acquisition date, and the region behind it holding the analysis description (0x3003: ten
// texts and a few codes), the parameter definition table (0x3002), the anonymous data blocks
// that other software attached to the analysis (0x4002, kvf_anonymous_data.h) and the reference
// calibrations (0x0006, one serialized transformator each). The calibration information per
// spectrum type comes from the side file calib.bin and is merged with the reference
// calibrations when they are handed out.
//
// Head layout (60 bytes, offsets from the head's start):
//   0 size  4 identifier  8 version  12 name offset  16 region offset  20 analysis value
//   24 u16 name length (with its NUL)  26 reserved  28 i32 head number  32 u32 time-stamp base
//   (microseconds per tick)  36 u64 tick count  44 i32 second head number  48 day  49 month
//   50 i16 year  52 i16 offset from UTC in minutes  54 u16 milliseconds  56 second  57 minute
//   58 hour  59 reserved
// Description layout (64 bytes, then the texts):
//   0 size  4 identifier  8 ten u32 text offsets  48 u16 description code  50 ion-source code
//   51 reserved  52 u16 instrument type code  54 u16 instrument sub-code  56 f32 instrument
//   value  60 instrument flag  61 three reserved bytes
// A description text runs from its offset to the next non-zero offset among the texts behind
// it, the last one to the record's end; every bound is cut at the record's end.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_anonymous_data.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_calibration_block.h"
#include "backends/kvf/container/kvf_parameter_definitions.h"
#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "omra/src/omradef/serializable_data.h"
#include "omra/src/omrageneric/calibration_information.h"
#include "omra/src/omrageneric/spectrum_type_key.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CVisitor;

/// The instrument fields of the analysis description.
struct InstrumentTypeRecord {
    uint16_t typeCode = 0;
    uint16_t subCode = 0;
    /// Stored and returned unchanged.
    float value = 0.0f;
    uint32_t flag = 0;
};

/// The reference calibrators per spectrum type, as GetReferenceCalibrators hands them out.
using ReferenceCalibratorMap = std::map<SpectrumTypeKey, std::shared_ptr<ICalibrationInformationCommon>>;

#pragma pack(push, 1)
/// The fixed part of the meta-information head.
struct KvfMetaInfoHeader {
    uint32_t size;
    uint32_t identifier;
    uint32_t version;
    uint32_t nameOffset;
    uint32_t regionOffset;
    uint32_t analysisValue;
    uint16_t nameLength;
    uint16_t reserved26;
    int32_t headNumber;
    uint32_t timeStampBase;
    uint64_t tickCount;
    int32_t secondHeadNumber;
    uint8_t day;
    uint8_t month;
    int16_t year;
    int16_t utcOffsetMinutes;
    uint16_t millisecond;
    uint8_t second;
    uint8_t minute;
    uint8_t hour;
    uint8_t reserved59;
};
#pragma pack(pop)
static_assert(sizeof(KvfMetaInfoHeader) == 60);

/// The analysis description: its header fields and its ten texts.
struct AnalysisDescriptionBlock {
    /// Text 0 is the analysis label, which only the numbering visitor sets.
    enum Text {
        AnalysisLabel,
        InstrumentName,
        Operator,
        AcquisitionSoftwareName,
        AcquisitionSoftwareVersion,
        AcquisitionMethod,
        SampleIdentifier,
        Text7,
        Text8,
        Text9,
        TextCount
    };
    static constexpr uint32_t kHeaderSize = 64;

    uint32_t size = 0;
    uint32_t identifier = 0;
    std::array<uint32_t, TextCount> textOffsets{};
    uint16_t descriptionCode = 0;
    uint8_t ionSourceType = 0;
    InstrumentTypeRecord instrument;
    std::array<std::string, TextCount> texts;
};

class CByteSink;

/// The stored size of a description record: its 64-byte header and its non-empty texts with their
/// NULs.
uint64_t AnalysisDescriptionRecordSize(const AnalysisDescriptionBlock& block);
/// Writes the record as ParseAnalysisDescriptionBlock reads it: the text offsets from the texts
/// (0 for an empty one), the other fields as held. A record too large for its 32-bit size throws
/// COMRAContentException 101 "writing incomplete" before anything is written.
void WriteAnalysisDescriptionBlock(CByteSink& sink, const AnalysisDescriptionBlock& block);

/// Parses one whole description record. COMRAContentException 8 for a wrong identifier, 100
/// "reading incomplete" for a record shorter than its header or a size past the bytes.
/// A text offset inside the header or past the record's end names no text: the text is not read,
/// and the text before it ends at its first zero byte; each is told in `damage` when given.
std::shared_ptr<AnalysisDescriptionBlock> ParseAnalysisDescriptionBlock(
    const RecordView& record, KvfRecordDamageList* damage = nullptr);
/// Whether the record is laid out exactly as a description: its header, and every text offset
/// inside the record behind it.
bool AnalysisDescriptionFits(const RecordView& record);

namespace READ {

/// The read view of the meta information. Texts and lists are returned through the output
/// argument, which is replaced.
class IAnalysisMetaInfo {
public:
    virtual void GetParameterNameMap(std::map<std::string, int>& names) const = 0;
    /// An analysis without a definition table leaves `definitions` untouched.
    virtual void GetParameterDefinitions(ParameterDefinitionMap& definitions) const = 0;
    virtual void GetMetaInfoName(std::string& name) const = 0;
    virtual void GetInstrumentTypeRecord(InstrumentTypeRecord& record) const = 0;
    /// The stored UTC fields with their offset; unset when they form no valid date and time.
    virtual void GetAcquisitionDateTime(GVL::GENERIC::CDateTimeTZI& dateTime) const = 0;
    virtual int32_t GetHeadNumber() const = 0;
    /// Microseconds per tick.
    virtual uint32_t GetTimeStampBase() const = 0;
    /// Time-stamp base times tick count, in unsigned 64-bit arithmetic (it wraps).
    virtual uint64_t GetTickCountInMicroseconds() const = 0;
    virtual int32_t GetSecondHeadNumber() const = 0;
    virtual void GetInstrumentName(std::string& text) const = 0;
    virtual void GetOperator(std::string& text) const = 0;
    virtual void GetAcquisitionSoftwareName(std::string& text) const = 0;
    virtual void GetAcquisitionSoftwareVersion(std::string& text) const = 0;
    virtual void GetAcquisitionMethod(std::string& text) const = 0;
    virtual void GetSampleIdentifier(std::string& text) const = 0;
    /// The sample name.
    virtual void GetText8(std::string& text) const = 0;
    /// The sample comment.
    virtual void GetText9(std::string& text) const = 0;
    virtual void GetText7(std::string& text) const = 0;
    virtual uint16_t GetDescriptionCode() const = 0;
    virtual int32_t GetIonSourceType() const = 0;
    /// True when the analysis holds at least one reference calibration.
    virtual bool HasCalibration() const = 0;
    /// One entry per spectrum type among the reference calibrations (the first calibration of a
    /// type keeps the entry). A type that calib.bin holds hands out calib.bin's object itself,
    /// with the calibration's transformator set into it; other types get a new object. A
    /// calibration without valid measurement-mode information is left out. Exceptions of the
    /// deserialization pass through.
    virtual void GetReferenceCalibrators(ReferenceCalibratorMap& calibrators) const = 0;
    /// `blocks` replaced with the anonymous data blocks, in stored order, each with its key. A
    /// damaged block throws COMRAContentException 100 "reading incomplete" naming its offset, and
    /// `blocks` is left empty; it does not keep the rest of the analysis from being read.
    virtual void GetAnonymousData(AnonymousDataList& blocks) const = 0;
    virtual ~IAnalysisMetaInfo() = default;
};

}  // namespace READ

namespace WRITE {

class IAnalysisMetaInfo {
public:
    /// Appends the definitions to the table, creating it when absent.
    virtual void SetParameterDefinitions(const ParameterDefinitionMap& definitions) = 0;
    virtual void SetMetaInfoName(const std::string& name) = 0;
    virtual void SetInstrumentTypeRecord(const InstrumentTypeRecord& record) = 0;
    /// ISO-8601 text, else year month day hour minute second separated by '-', ':', 'T' or
    /// blanks (without offset). A text that reads as neither leaves the date unchanged.
    virtual void SetAcquisitionDateTime(const std::string& text) = 0;
    /// The current UTC time with the current local offset.
    virtual void SetAcquisitionDateTimeNow() = 0;
    virtual void SetHeadNumber(int32_t number) = 0;
    virtual void SetTickCount(uint64_t ticks) = 0;
    virtual void SetSecondHeadNumber(int32_t number) = 0;
    virtual void SetInstrumentName(const std::string& text) = 0;
    virtual void SetOperator(const std::string& text) = 0;
    virtual void SetAcquisitionSoftwareName(const std::string& text) = 0;
    virtual void SetAcquisitionSoftwareVersion(const std::string& text) = 0;
    virtual void SetAcquisitionMethod(const std::string& text) = 0;
    virtual void SetSampleIdentifier(const std::string& text) = 0;
    virtual void SetText8(const std::string& text) = 0;
    virtual void SetText9(const std::string& text) = 0;
    virtual void SetText7(const std::string& text) = 0;
    virtual void SetDescriptionCode(uint16_t code) = 0;
    virtual void SetIonSourceType(uint8_t type) = 0;
    /// Writes the calibration information per spectrum type in the form calib.bin holds.
    virtual void WriteCalibrationInformationMap(GVL::GENERIC::OBinaryBase& out) const = 0;
    /// Adds a reference calibration for the spectrum type that the information's four
    /// measurement values name (a value not set stays a wildcard). COMRAContentException 25
    /// "reference calibrator key already used" when the information (or its transformator) is
    /// missing or its type was added before.
    virtual void AddReferenceCalibrator(const std::shared_ptr<ICalibrationInformationBase>& information) = 0;
    /// Appends an anonymous data block holding the object's type GUID and its bytes as it
    /// serializes them now; its key is its 1-based place among the blocks. The object's
    /// exceptions pass through, and nothing is appended then.
    virtual void AppendAnonymousData(const std::shared_ptr<const ISerializableData>& data) = 0;
    virtual void Accept(CVisitor& visitor) = 0;
    virtual ~IAnalysisMetaInfo() = default;
};

}  // namespace WRITE

class CAnalysisMetaInfoImpl : public WRITE::IAnalysisMetaInfo, public READ::IAnalysisMetaInfo {
public:
    /// A new head: size 0, its identifier, version 0xBFA00005, the given time-stamp base, no
    /// date; an empty description, no definitions, no calibrations.
    explicit CAnalysisMetaInfoImpl(uint32_t timeStampBase = 0);
    CAnalysisMetaInfoImpl(const CAnalysisMetaInfoImpl&) = delete;
    CAnalysisMetaInfoImpl& operator=(const CAnalysisMetaInfoImpl&) = delete;

    /// Parses the whole head record with its region. COMRAContentException 8 for a wrong
    /// identifier or a damaged region, 100 "reading incomplete" for a size below the head or
    /// past the bytes given, and for a name or region that lies past the record.
    void Load(const std::vector<uint8_t>& record, uint64_t base = 0);
    /// Reads the record at the file's position whole (ReadWholeRecord), then parses it.
    void Load(CFileAccessLOWSTDIO& file);

    /// What the last Load found contradicting in the records it read and went past.
    const KvfRecordDamageList& GetDamage() const noexcept { return m_damage; }

    /// Replaces the calibration information per spectrum type with the map read from `in`
    /// (the contents of calib.bin). The exceptions of the map reader pass through;
    /// `beforeEntry` is handed to it (ReadCalibrationInformationMap).
    void ReadCalibrationInformation(
        GVL::GENERIC::IBinaryBase& in,
        const std::function<void(uint32_t entry, uint32_t count)>& beforeEntry = {});

    /// The analysis's sorted (id, data type) list; null while there is no definition table.
    std::shared_ptr<const DefinitionTypes> GetSortedDefinitionTypes() const;

    /// The value at head offset 20, handed to whoever opens the analysis.
    uint32_t GetAnalysisValue() const noexcept { return m_header.analysisValue; }
    void SetAnalysisValue(uint32_t value) noexcept { m_header.analysisValue = value; }
    /// Text 0 of the description.
    const std::string& GetAnalysisLabel() const noexcept {
        return m_description->texts[AnalysisDescriptionBlock::AnalysisLabel];
    }
    void SetAnalysisLabel(const std::string& label) {
        m_description->texts[AnalysisDescriptionBlock::AnalysisLabel] = label;
    }

    // READ
    void GetParameterNameMap(std::map<std::string, int>& names) const override;
    void GetParameterDefinitions(ParameterDefinitionMap& definitions) const override;
    void GetMetaInfoName(std::string& name) const override { name = m_name; }
    void GetInstrumentTypeRecord(InstrumentTypeRecord& record) const override {
        record = m_description->instrument;
    }
    void GetAcquisitionDateTime(GVL::GENERIC::CDateTimeTZI& dateTime) const override;
    int32_t GetHeadNumber() const override { return m_header.headNumber; }
    uint32_t GetTimeStampBase() const override { return m_header.timeStampBase; }
    uint64_t GetTickCountInMicroseconds() const override;
    int32_t GetSecondHeadNumber() const override { return m_header.secondHeadNumber; }
    void GetInstrumentName(std::string& text) const override;
    void GetOperator(std::string& text) const override;
    void GetAcquisitionSoftwareName(std::string& text) const override;
    void GetAcquisitionSoftwareVersion(std::string& text) const override;
    void GetAcquisitionMethod(std::string& text) const override;
    void GetSampleIdentifier(std::string& text) const override;
    void GetText8(std::string& text) const override;
    void GetText9(std::string& text) const override;
    void GetText7(std::string& text) const override;
    uint16_t GetDescriptionCode() const override { return m_description->descriptionCode; }
    int32_t GetIonSourceType() const override { return m_description->ionSourceType; }
    bool HasCalibration() const override { return !m_calibrations.empty(); }
    void GetReferenceCalibrators(ReferenceCalibratorMap& calibrators) const override;
    void GetAnonymousData(AnonymousDataList& blocks) const override;

    // WRITE
    void SetParameterDefinitions(const ParameterDefinitionMap& definitions) override;
    void SetMetaInfoName(const std::string& name) override { m_name = name; }
    void SetInstrumentTypeRecord(const InstrumentTypeRecord& record) override {
        m_description->instrument = record;
    }
    void SetAcquisitionDateTime(const std::string& text) override;
    void SetAcquisitionDateTimeNow() override;
    void SetHeadNumber(int32_t number) override { m_header.headNumber = number; }
    void SetTickCount(uint64_t ticks) override { m_header.tickCount = ticks; }
    void SetSecondHeadNumber(int32_t number) override { m_header.secondHeadNumber = number; }
    void SetInstrumentName(const std::string& text) override;
    void SetOperator(const std::string& text) override;
    void SetAcquisitionSoftwareName(const std::string& text) override;
    void SetAcquisitionSoftwareVersion(const std::string& text) override;
    void SetAcquisitionMethod(const std::string& text) override;
    void SetSampleIdentifier(const std::string& text) override;
    void SetText8(const std::string& text) override;
    void SetText9(const std::string& text) override;
    void SetText7(const std::string& text) override;
    void SetDescriptionCode(uint16_t code) override { m_description->descriptionCode = code; }
    void SetIonSourceType(uint8_t type) override { m_description->ionSourceType = type; }
    void WriteCalibrationInformationMap(GVL::GENERIC::OBinaryBase& out) const override;
    void AddReferenceCalibrator(const std::shared_ptr<ICalibrationInformationBase>& information) override;
    /// An empty pointer appends nothing.
    void AppendAnonymousData(const std::shared_ptr<const ISerializableData>& data) override;
    void Accept(CVisitor& visitor) override;

    /// 60 + the name with its NUL + the description, the definition table, every anonymous data
    /// block and every reference calibration present. Throws COMRAContentException 101 "writing incomplete"
    /// for a part that does not fit its fields.
    uint64_t GetRecordSize() const;
    /// Writes the head (name offset 60 or 0, name length, region offset behind the name when a
    /// part is present, else as held; the other fields as held), the name, then the parts in
    /// that order.
    /// Throws as GetRecordSize before anything is written, and 101 for a failed write.
    void Write(CByteSink& sink);

    /// What the writer lays out.
    const KvfMetaInfoHeader& GetHeader() const noexcept { return m_header; }
    const std::shared_ptr<AnalysisDescriptionBlock>& GetDescription() const noexcept { return m_description; }
    const CParameterDefinitionTable& GetDefinitionTable() const noexcept { return *m_definitions; }
    const std::vector<std::shared_ptr<CalibrationBlock>>& GetCalibrationBlocks() const noexcept {
        return m_calibrations;
    }
    const CalibrationInformationMap& GetCalibrationInformationMap() const noexcept {
        return m_calibrationInformation;
    }

private:
    void GetText(AnalysisDescriptionBlock::Text index, std::string& text) const {
        text = m_description->texts[index];
    }
    void SetText(AnalysisDescriptionBlock::Text index, const std::string& text) {
        m_description->texts[index] = text;
    }
    void StoreDateTime(const GVL::GENERIC::CDateTime& utc, int16_t offsetMinutes) noexcept;

    mutable std::recursive_mutex m_mutex;
    KvfMetaInfoHeader m_header{};
    std::string m_name;
    MetaRegionDirectory m_directory;
    KvfRecordDamageList m_damage;
    std::shared_ptr<AnalysisDescriptionBlock> m_description;
    /// Never null; a load replaces it with a table of its own.
    std::unique_ptr<CParameterDefinitionTable> m_definitions;
    std::vector<std::shared_ptr<CalibrationBlock>> m_calibrations;
    /// The anonymous data blocks as stored: where each began in its file (0 for one appended
    /// here) and its bytes, read when they are asked for.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> m_anonymousData;
    /// The spectrum types added through AddReferenceCalibrator, in order.
    std::vector<SpectrumTypeKey> m_referenceKeys;
    CalibrationInformationMap m_calibrationInformation;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
