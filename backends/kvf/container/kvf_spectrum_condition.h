#pragma once
// The spectrum condition of a KVF analysis (record type 0x2002): where a spectrum sits (segment
// and spectrum number), when it was taken (ticks of the analysis's time-stamp base), its
// measurement-mode codes, its MS/MS precursor values, its calibration (a serialized
// transformator from which its m/z values are computed) and its own parameter tables.
//
// Header layout (40 bytes): 0 size  4 identifier  8 region offset (0 = none)  12 segment number
// 16 spectrum number (both counted from 1)  20 writer value  24 u64 time stamp in ticks
// 32 polarity  33 acquisition mode  34 scan mode (255 = unset)  35 reserved  36 f32 condition
// value (-1.0 = unset).
// Sub-records of the region, the first of each type read: 0x0001 and 0x0002 legacy values and
// texts, 0x0006 the calibration, 0x0005 the precursor list, 0x0011-0x0013 typed values.
// Precursor list (0x0005): 16-byte header {size, identifier, u32 value offset from the list's
// start, u8 count n, 3 reserved}, then n float32 values at that offset.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_calibration_block.h"
#include "backends/kvf/container/kvf_condition_interfaces.h"
#include "backends/kvf/container/kvf_var_tables.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// Where a spectrum condition keeps its spectrum number, from the record's start.
inline constexpr uint64_t kConditionSpectrumNumberAt = 16;

/// The MS/MS precursor values of a spectrum.
struct MSMSParameterBlock {
    static constexpr uint32_t kHeaderSize = 16;

    uint32_t size = 0;
    uint32_t identifier = 0;
    uint32_t valueOffset = 0;
    std::vector<float> values;
    /// Where the list's counts and offsets do not lay out its size as written: the values its
    /// size holds right behind its header, when that is a whole number of them (another reading
    /// of the list, which a second copy of the values may confirm).
    std::optional<std::vector<float>> valuesBySize;
    /// The list's offset in its file.
    uint64_t offset = 0;
};

/// Parses one whole precursor list. COMRAContentException 8 for a wrong identifier, 100
/// "reading incomplete" for a list shorter than its header, a size past the bytes, or values
/// that reach past the list.
std::shared_ptr<MSMSParameterBlock> ParseMSMSParameterBlock(const RecordView& record);

/// What a record's read failure says of the record, in words: for a short read, that its counts
/// and offsets lead past its end, with the bytes needed and left and where.
std::string DescribeReadFailure(const COMRABaseException& e);
/// Whether the record is laid out exactly as a precursor list: its 16-byte header, then its
/// count of values filling it to its size.
bool MSMSParameterBlockFits(const RecordView& record);

class CByteSink;

/// The stored size of a precursor list: its header and values. More than 255 values (the count
/// is one byte) throw COMRAContentException 101 "writing incomplete".
uint64_t MSMSParameterBlockRecordSize(const MSMSParameterBlock& block);
/// Writes the list: size, identifier as held, value offset 16, count, three zero bytes, values.
void WriteMSMSParameterBlock(CByteSink& sink, const MSMSParameterBlock& block);

namespace READ {

/// The read view of a spectrum condition. Parameter getters behave as the segment condition's
/// unkeyed ones: an absent table leaves the list untouched.
class ISpectrumCondition {
public:
    /// Always false.
    virtual bool QueryCondition() const = 0;
    /// A new transformator from the stored calibration on every call, so that callers never
    /// share one; empty for a calibration that stores none. Without a calibration record:
    /// COMRACalibrationException 1 "invalid calibration".
    virtual qorv::calibration::ICalibrationTransformatorPtr GetCalibrationTransformator() const = 0;
    /// The number of precursor values + 1 with a precursor list, 0 without one.
    virtual int32_t GetMSLevel() const = 0;
    virtual void GetPrecursorValues(std::vector<float>& values) const = 0;
    /// The time-stamp base (sign-extended) times the time stamp in ticks, in unsigned 64-bit
    /// arithmetic (it wraps).
    virtual uint64_t GetTimeStampInMicroseconds() const = 0;
    /// The stored codes; 255 when unset.
    virtual int32_t GetPolarity() const = 0;
    virtual int32_t GetAcquisitionMode() const = 0;
    virtual int32_t GetScanMode() const = 0;
    /// The stored value; -1.0 when unset.
    virtual float GetConditionValue() const = 0;
    /// Indexed values are not stored in this format: always false, the list untouched.
    virtual bool GetIndexedValues(uint32_t index, std::vector<int32_t>& values) const = 0;
    virtual bool GetIndexedValues(uint32_t index, std::vector<double>& values) const = 0;
    virtual bool GetIndexedValues(uint32_t index, std::vector<std::string>& values) const = 0;
    virtual void GetParameterValues(StringVectorValues& values) const = 0;
    virtual void GetParameterValues(DoubleVectorValues& values) const = 0;
    virtual void GetParameterValues(IntVectorValues& values) const = 0;
    /// The legacy tables win when present (also when empty), else the typed single values.
    virtual void GetParameterValues(StringValues& values) const = 0;
    virtual void GetParameterValues(DoubleValues& values) const = 0;
    virtual void GetParameterValues(IntValues& values) const = 0;
    virtual ~ISpectrumCondition() = default;
};

}  // namespace READ

namespace WRITE {

class ISpectrumCondition {
public:
    /// Header back to a new record; the tables and blocks present are emptied but kept.
    virtual void Clear() = 0;
    /// Does nothing; false.
    virtual bool SetQueryCondition(bool condition) = 0;
    /// Creates the calibration record when absent; a non-empty transformator is stored in it.
    virtual void SetCalibrationTransformator(
        const qorv::calibration::ICalibrationTransformatorPtr& transformator) = 0;
    /// Creates the precursor list when absent and replaces its values.
    virtual void SetPrecursorValues(const std::vector<float>& values) = 0;
    /// Does nothing: the time stamp is stored in ticks (SetTimeStamp).
    virtual void SetTimeStampInMicroseconds(uint64_t microseconds) = 0;
    virtual void SetTimeStamp(uint64_t ticks) = 0;
    virtual void SetPolarity(uint8_t code) = 0;
    virtual void SetAcquisitionMode(uint8_t code) = 0;
    virtual void SetScanMode(uint8_t code) = 0;
    virtual void SetConditionValue(float value) = 0;
    /// Indexed values are not stored in this format: nothing happens; false.
    virtual bool SetIndexedValues(uint32_t index, const std::vector<int32_t>& values) = 0;
    virtual bool SetIndexedValues(uint32_t index, const std::vector<double>& values) = 0;
    virtual bool SetIndexedValues(uint32_t index, const std::vector<std::string>& values) = 0;
    /// Vectors go to the typed tables, single values to the legacy tables.
    virtual void AddParameterValues(const StringVectorValues& values) = 0;
    virtual void AddParameterValues(const DoubleVectorValues& values) = 0;
    virtual void AddParameterValues(const IntVectorValues& values) = 0;
    virtual void AddParameterValues(const StringValues& values) = 0;
    virtual void AddParameterValues(const DoubleValues& values) = 0;
    virtual void AddParameterValues(const IntValues& values) = 0;
    virtual void Accept(CVisitor& visitor) = 0;
    virtual ~ISpectrumCondition() = default;
};

}  // namespace WRITE

class CSpectrumConditionImpl : public WRITE::ISpectrumCondition, public READ::ISpectrumCondition {
public:
    /// `definitionTypes`: the analysis's sorted definition types, which give legacy values their
    /// type (null: legacy value queries deliver nothing); `timeStampBase`: the analysis's
    /// microseconds per tick.
    explicit CSpectrumConditionImpl(std::shared_ptr<const DefinitionTypes> definitionTypes = nullptr,
                                    int32_t timeStampBase = 0);
    CSpectrumConditionImpl(const CSpectrumConditionImpl&) = delete;
    CSpectrumConditionImpl& operator=(const CSpectrumConditionImpl&) = delete;

    /// Parses the whole record. COMRAContentException 8 for a wrong identifier or a damaged
    /// region, 100 for a declared size below the header or beyond the bytes given, a region
    /// offset past the record, or a sub-record that reaches past its own size.
    void Load(const std::vector<uint8_t>& record, uint64_t base = 0);
    /// Reads the record at the file's position whole (ReadWholeRecord), then parses it.
    void Load(CFileAccessLOWSTDIO& file);
    /// Reads the record at `offset` through `reader` (the file's position unchanged), then parses it.
    void Load(CPositionalRecordReader& reader, uint64_t offset);

    // READ
    bool QueryCondition() const override { return false; }
    qorv::calibration::ICalibrationTransformatorPtr GetCalibrationTransformator() const override;
    int32_t GetMSLevel() const override;
    void GetPrecursorValues(std::vector<float>& values) const override;
    uint64_t GetTimeStampInMicroseconds() const override;
    int32_t GetPolarity() const override { return m_polarity; }
    int32_t GetAcquisitionMode() const override { return m_acquisitionMode; }
    int32_t GetScanMode() const override { return m_scanMode; }
    float GetConditionValue() const override { return m_conditionValue; }
    bool GetIndexedValues(uint32_t, std::vector<int32_t>&) const override { return false; }
    bool GetIndexedValues(uint32_t, std::vector<double>&) const override { return false; }
    bool GetIndexedValues(uint32_t, std::vector<std::string>&) const override { return false; }
    void GetParameterValues(StringVectorValues& values) const override;
    void GetParameterValues(DoubleVectorValues& values) const override;
    void GetParameterValues(IntVectorValues& values) const override;
    void GetParameterValues(StringValues& values) const override;
    void GetParameterValues(DoubleValues& values) const override;
    void GetParameterValues(IntValues& values) const override;

    // WRITE
    void Clear() override;
    bool SetQueryCondition(bool) override { return false; }
    void SetCalibrationTransformator(
        const qorv::calibration::ICalibrationTransformatorPtr& transformator) override;
    void SetPrecursorValues(const std::vector<float>& values) override;
    void SetTimeStampInMicroseconds(uint64_t) override {}
    void SetTimeStamp(uint64_t ticks) override { m_timeStamp = ticks; }
    void SetPolarity(uint8_t code) override { m_polarity = code; }
    void SetAcquisitionMode(uint8_t code) override { m_acquisitionMode = code; }
    void SetScanMode(uint8_t code) override { m_scanMode = code; }
    void SetConditionValue(float value) override { m_conditionValue = value; }
    bool SetIndexedValues(uint32_t, const std::vector<int32_t>&) override { return false; }
    bool SetIndexedValues(uint32_t, const std::vector<double>&) override { return false; }
    bool SetIndexedValues(uint32_t, const std::vector<std::string>&) override { return false; }
    void AddParameterValues(const StringVectorValues& values) override;
    void AddParameterValues(const DoubleVectorValues& values) override;
    void AddParameterValues(const IntVectorValues& values) override;
    void AddParameterValues(const StringValues& values) override;
    void AddParameterValues(const DoubleValues& values) override;
    void AddParameterValues(const IntValues& values) override;
    void Accept(CVisitor& visitor) override;

    /// The numbers and the time stamp as stored (numbers counted from 1).
    uint32_t GetSegmentNumber() const noexcept { return m_segmentNumber; }
    uint32_t GetSpectrumNumber() const noexcept { return m_spectrumNumber; }
    /// The record size its head declared when it was loaded.
    uint32_t GetDeclaredSize() const noexcept { return m_size; }
    /// What the last Load found contradicting in the sub-records it read and went past.
    const KvfRecordDamageList& GetDamage() const noexcept { return m_damage; }
    /// Where the last Load stopped walking the sub-records because one's size did not fit the
    /// region (absolute offset of that sub-record); 0 when the whole region was walked. What lay
    /// from there to the region's end was not read.
    uint64_t GetRegionCutAt() const noexcept { return m_regionCutAt; }
    /// Where a record whose type word names a precursor list was left out of the region as
    /// damaged, and no list was read; 0 where none was.
    uint64_t GetPrecursorListLeftOutAt() const noexcept { return m_precursorListLeftOutAt; }
    uint64_t GetTimeStamp() const noexcept { return m_timeStamp; }
    /// Store a 0-based index as its number (index + 1).
    void SetSegmentIndex(uint32_t index) noexcept { m_segmentNumber = index + 1; }
    void SetSpectrumIndex(uint32_t index) noexcept { m_spectrumNumber = index + 1; }
    /// The value at offset 20, stored and handed on unchanged.
    uint32_t GetWriterValue() const noexcept { return m_writerValue; }
    void SetWriterValue(uint32_t value) noexcept { m_writerValue = value; }
    int32_t GetTimeStampBase() const noexcept { return m_timeStampBase; }
    /// 40 + the parts present. Throws COMRAContentException 101 "writing incomplete" for a
    /// part that does not fit its fields (more than 255 precursor values among them).
    uint64_t GetRecordSize() const;
    /// Writes the head (the region offset 40 when a part is present, else as held; numbers,
    /// time stamp, codes and value as held), then the legacy value and string tables, the
    /// calibration record, the precursor list and the int, double and string tables, each when
    /// present. Throws as GetRecordSize before anything is written, and 101 for a failed write.
    void Write(CByteSink& sink);

    uint32_t GetIdentifier() const noexcept { return m_identifier; }

    /// The blocks, for the writer; null when absent.
    const std::shared_ptr<CalibrationBlock>& GetCalibrationBlock() const noexcept { return m_calibration; }
    /// Where the calibration block was read (absolute offset); 0 when none was.
    uint64_t GetCalibrationBlockOffset() const noexcept { return m_calibrationOffset; }
    const std::shared_ptr<MSMSParameterBlock>& GetMSMSParameterBlock() const noexcept { return m_msms; }
    /// The spectrum number as its other copies confirm it (its index + 1 is stored).
    void SetSpectrumNumber(uint32_t number) noexcept { m_spectrumNumber = number; }
    const std::shared_ptr<LegacyValueTab>& GetLegacyValueTable() const noexcept { return m_legacyValues; }
    const std::shared_ptr<LegacyStringTab>& GetLegacyStringTable() const noexcept { return m_legacyStrings; }
    const std::shared_ptr<TypedIntTab>& GetIntTable() const noexcept { return m_ints; }
    const std::shared_ptr<TypedDoubleTab>& GetDoubleTable() const noexcept { return m_doubles; }
    const std::shared_ptr<TypedStringTab>& GetStringTable() const noexcept { return m_strings; }

private:
    void ResetHeader() noexcept;

    std::recursive_mutex m_mutex;
    // The tables the unkeyed parameter queries answer from.
    ConditionTables Tables() const;

    std::shared_ptr<const DefinitionTypes> m_definitionTypes;
    int32_t m_timeStampBase = 0;
    uint32_t m_size = 0;
    uint32_t m_identifier = 0;
    uint32_t m_regionOffset = 0;
    uint32_t m_segmentNumber = 0;
    uint32_t m_spectrumNumber = 0;
    uint32_t m_writerValue = 0;
    uint64_t m_timeStamp = 0;
    uint8_t m_polarity = 255;
    uint8_t m_acquisitionMode = 255;
    uint8_t m_scanMode = 255;
    uint8_t m_reserved = 0;
    float m_conditionValue = -1.0f;
    MetaRegionDirectory m_directory;
    KvfRecordDamageList m_damage;
    uint64_t m_regionCutAt = 0;
    uint64_t m_precursorListLeftOutAt = 0;
    std::shared_ptr<LegacyValueTab> m_legacyValues;
    std::shared_ptr<LegacyStringTab> m_legacyStrings;
    std::shared_ptr<CalibrationBlock> m_calibration;
    uint64_t m_calibrationOffset = 0;
    std::shared_ptr<MSMSParameterBlock> m_msms;
    std::shared_ptr<TypedIntTab> m_ints;
    std::shared_ptr<TypedDoubleTab> m_doubles;
    std::shared_ptr<TypedStringTab> m_strings;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
