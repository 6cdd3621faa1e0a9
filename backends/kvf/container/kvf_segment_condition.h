#pragma once
// The segment condition of a KVF analysis: the acquisition parameters of one segment, stored
// for the segment as a whole (unkeyed tables) or per spectrum type (keyed tables, selected by a
// SpectrumTypeKey at query time).
//
// Precedence of the single-value queries: unkeyed, a legacy table that is present wins even when
// it holds nothing; keyed, the keyed legacy table of the key wins when its list is not empty and
// the key is found there, else the keyed typed table of the key.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_condition_interfaces.h"
#include "backends/kvf/container/kvf_var_tables.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CByteSink;

/// A list of keyed tables of one type and its key index (key, position in the list).
template <class Table>
struct KeyedVarTabs {
    std::vector<std::shared_ptr<Table>> tables;
    KeyIndex index;
};

class CSegmentConditionImpl : public WRITE::ISegmentCondition, public READ::ISegmentCondition {
public:
    /// `definitionTypes`: the analysis's sorted definition types, which give legacy values their
    /// type; null means none (legacy value queries then deliver nothing).
    explicit CSegmentConditionImpl(std::shared_ptr<const DefinitionTypes> definitionTypes = nullptr);

    /// Parses the whole record. COMRAContentException 8 for a wrong identifier or a damaged
    /// region, 100 for a declared size beyond the bytes given or anything past the record.
    void Load(const std::vector<uint8_t>& record, uint64_t base = 0);
    /// Reads the record at the file's position whole (ReadWholeRecord), then parses it.
    void Load(CFileAccessLOWSTDIO& file);

    void GetParameterValues(const SpectrumTypeKey& key, StringVectorValues& values) const override;
    void GetParameterValues(const SpectrumTypeKey& key, DoubleVectorValues& values) const override;
    void GetParameterValues(const SpectrumTypeKey& key, IntVectorValues& values) const override;
    void GetParameterValues(const SpectrumTypeKey& key, StringValues& values) const override;
    void GetParameterValues(const SpectrumTypeKey& key, DoubleValues& values) const override;
    void GetParameterValues(const SpectrumTypeKey& key, IntValues& values) const override;
    void GetParameterValues(StringVectorValues& values) const override;
    void GetParameterValues(DoubleVectorValues& values) const override;
    void GetParameterValues(IntVectorValues& values) const override;
    void GetParameterValues(StringValues& values) const override;
    void GetParameterValues(DoubleValues& values) const override;
    void GetParameterValues(IntValues& values) const override;
    void GetSpectrumTypeKeys(std::vector<SpectrumTypeKey>& keys) const override;

    void Clear() override;
    void AddParameterValues(const StringVectorValues& values) override;
    void AddParameterValues(const DoubleVectorValues& values) override;
    void AddParameterValues(const IntVectorValues& values) override;
    void AddParameterValues(const StringValues& values) override;
    void AddParameterValues(const DoubleValues& values) override;
    void AddParameterValues(const IntValues& values) override;
    void AddParameterValues(const SpectrumTypeKey& key, const StringVectorValues& values) override;
    void AddParameterValues(const SpectrumTypeKey& key, const DoubleVectorValues& values) override;
    void AddParameterValues(const SpectrumTypeKey& key, const IntVectorValues& values) override;
    void AddParameterValues(const SpectrumTypeKey& key, const StringValues& values) override;
    void AddParameterValues(const SpectrumTypeKey& key, const DoubleValues& values) override;
    void AddParameterValues(const SpectrumTypeKey& key, const IntValues& values) override;
    void Accept(CVisitor& visitor) override;

    /// The segment number as stored (counted from 1).
    uint32_t GetSegmentNumber() const noexcept { return m_segmentNumber; }
    /// The analysis value stored at offset 12, handed on unchanged.
    uint32_t GetAnalysisValue() const noexcept { return m_analysisValue; }
    void SetAnalysisValue(uint32_t value) noexcept { m_analysisValue = value; }
    /// Stores the segment's 0-based index as its number (index + 1).
    void SetSegmentIndex(uint32_t index) noexcept { m_segmentNumber = index + 1; }
    /// 20 + the tables present. Throws COMRAContentException 101 "writing incomplete" for a
    /// table that does not fit its fields.
    uint64_t GetRecordSize() const;
    /// Writes the head (the region offset 20 when a table is present, else as held; the analysis
    /// value and the segment number as held), then the unkeyed legacy value and string tables,
    /// the unkeyed int, double and string tables, and every keyed table of each type in its
    /// list's order. Throws as GetRecordSize before anything is written, and 101 for a failed
    /// write.
    void Write(CByteSink& sink);

    uint32_t GetIdentifier() const noexcept { return m_identifier; }

    /// The tables, for the writer; unkeyed ones are null when absent.
    const std::shared_ptr<LegacyValueTab>& GetLegacyValueTable() const noexcept { return m_legacyValues; }
    const std::shared_ptr<LegacyStringTab>& GetLegacyStringTable() const noexcept { return m_legacyStrings; }
    const std::shared_ptr<TypedIntTab>& GetIntTable() const noexcept { return m_ints; }
    const std::shared_ptr<TypedDoubleTab>& GetDoubleTable() const noexcept { return m_doubles; }
    const std::shared_ptr<TypedStringTab>& GetStringTable() const noexcept { return m_strings; }
    const KeyedVarTabs<LegacyValueTab>& GetKeyedLegacyValueTables() const noexcept {
        return m_keyedLegacyValues;
    }
    const KeyedVarTabs<LegacyStringTab>& GetKeyedLegacyStringTables() const noexcept {
        return m_keyedLegacyStrings;
    }
    const KeyedVarTabs<TypedIntTab>& GetKeyedIntTables() const noexcept { return m_keyedInts; }
    const KeyedVarTabs<TypedDoubleTab>& GetKeyedDoubleTables() const noexcept { return m_keyedDoubles; }
    const KeyedVarTabs<TypedStringTab>& GetKeyedStringTables() const noexcept { return m_keyedStrings; }

private:
    std::recursive_mutex m_mutex;
    // The tables the unkeyed parameter queries answer from.
    ConditionTables Tables() const;
    template <class Use>
    void ForEachTable(Use&& use) const;

    std::shared_ptr<const DefinitionTypes> m_definitionTypes;
    uint32_t m_size = 0;
    uint32_t m_identifier = 0;
    uint32_t m_regionOffset = 0;
    uint32_t m_analysisValue = 0;
    uint32_t m_segmentNumber = 0;
    MetaRegionDirectory m_directory;
    std::shared_ptr<LegacyValueTab> m_legacyValues;
    std::shared_ptr<LegacyStringTab> m_legacyStrings;
    std::shared_ptr<TypedIntTab> m_ints;
    std::shared_ptr<TypedDoubleTab> m_doubles;
    std::shared_ptr<TypedStringTab> m_strings;
    KeyedVarTabs<LegacyValueTab> m_keyedLegacyValues;
    KeyedVarTabs<LegacyStringTab> m_keyedLegacyStrings;
    KeyedVarTabs<TypedIntTab> m_keyedInts;
    KeyedVarTabs<TypedDoubleTab> m_keyedDoubles;
    KeyedVarTabs<TypedStringTab> m_keyedStrings;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
