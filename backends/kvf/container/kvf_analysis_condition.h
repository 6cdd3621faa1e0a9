#pragma once
// The analysis condition of a KVF analysis: the analysis-level acquisition parameters, held in
// the typed variable tables (int, double, string) of the record's sub-record region.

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

class CAnalysisConditionImpl : public WRITE::IAnalysisCondition, public READ::IAnalysisCondition {
public:
    CAnalysisConditionImpl();

    /// Parses the whole record; the first 0x0011, 0x0012 and 0x0013 of its region are taken.
    /// COMRAContentException 8 for a wrong identifier or a damaged region, 100 for a declared
    /// size beyond the bytes given or anything past the record.
    void Load(const std::vector<uint8_t>& record, uint64_t base = 0);
    /// Reads the record at the file's position whole (ReadWholeRecord), then parses it.
    void Load(CFileAccessLOWSTDIO& file);

    void GetParameterValues(StringVectorValues& values) const override;
    void GetParameterValues(DoubleVectorValues& values) const override;
    void GetParameterValues(IntVectorValues& values) const override;
    void GetParameterValues(StringValues& values) const override;
    void GetParameterValues(DoubleValues& values) const override;
    void GetParameterValues(IntValues& values) const override;

    void Clear() override;
    void AddParameterValues(const StringVectorValues& values) override;
    void AddParameterValues(const DoubleVectorValues& values) override;
    void AddParameterValues(const IntVectorValues& values) override;
    void AddParameterValues(const StringValues& values) override;
    void AddParameterValues(const DoubleValues& values) override;
    void AddParameterValues(const IntValues& values) override;
    void Accept(CVisitor& visitor) override;

    /// 20 + the tables present. Throws COMRAContentException 101 "writing incomplete" for a
    /// table that does not fit its fields.
    uint64_t GetRecordSize() const;
    /// Writes the head (the region offset 20 when a table is present, else as held) and the
    /// int, double and string tables present. Throws as GetRecordSize before anything is
    /// written, and 101 for a failed write.
    void Write(CByteSink& sink);

    uint32_t GetIdentifier() const noexcept { return m_identifier; }
    /// The tables, for the writer; null when absent.
    const std::shared_ptr<TypedIntTab>& GetIntTable() const noexcept { return m_ints; }
    const std::shared_ptr<TypedDoubleTab>& GetDoubleTable() const noexcept { return m_doubles; }
    const std::shared_ptr<TypedStringTab>& GetStringTable() const noexcept { return m_strings; }

private:
    std::recursive_mutex m_mutex;
    uint32_t m_size = 0;
    uint32_t m_identifier = 0;
    uint32_t m_regionOffset = 0;
    MetaRegionDirectory m_directory;
    std::shared_ptr<TypedIntTab> m_ints;
    std::shared_ptr<TypedDoubleTab> m_doubles;
    std::shared_ptr<TypedStringTab> m_strings;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
