#pragma once
// The analysis condition of a KVF analysis: the analysis-level acquisition parameters, held in
// the typed variable tables (int, double, string) of the record's sub-record region.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "omra/src/kvflib/kvf_block_io.h"
#include "omra/src/kvflib/kvf_var_tables.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// Walks the records of `record` from `begin` to `end` like WalkRegion: a record whose size is
/// below 8 or that reaches past `end` gives COMRAContentException 8.
void WalkRegionBytes(const std::vector<uint8_t>& record, uint64_t begin, uint64_t end,
                     MetaRegionDirectory& directory);

/// The bytes of the sub-record whose head starts at `offset` (its size checked by the walk).
std::vector<uint8_t> SubRecordBytes(const std::vector<uint8_t>& record, uint64_t offset);

class CAnalysisConditionImpl {
public:
    CAnalysisConditionImpl();

    /// Parses the whole record; the first 0x0011, 0x0012 and 0x0013 of its region are taken.
    /// COMRAContentException 8 for a wrong identifier or a damaged region, 100 for anything past
    /// the record.
    void Load(const std::vector<uint8_t>& record);

    // READ side: an absent table leaves the output untouched.
    void GetParameterValues(std::vector<std::pair<int, std::vector<std::string>>>& out) const;
    void GetParameterValues(std::vector<std::pair<int, std::vector<double>>>& out) const;
    void GetParameterValues(std::vector<std::pair<int, std::vector<int32_t>>>& out) const;
    void GetParameterValues(std::vector<std::pair<int, std::string>>& out) const;
    void GetParameterValues(std::vector<std::pair<int, double>>& out) const;
    void GetParameterValues(std::vector<std::pair<int, int32_t>>& out) const;

    // WRITE side.
    /// Header and region directory reset; existing tables emptied but kept.
    void Clear();
    void AddParameterValues(const std::vector<std::pair<int, std::vector<std::string>>>& values);
    void AddParameterValues(const std::vector<std::pair<int, std::vector<double>>>& values);
    void AddParameterValues(const std::vector<std::pair<int, std::vector<int32_t>>>& values);
    void AddParameterValues(const std::vector<std::pair<int, std::string>>& values);
    void AddParameterValues(const std::vector<std::pair<int, double>>& values);
    void AddParameterValues(const std::vector<std::pair<int, int32_t>>& values);

    uint32_t GetIdentifier() const noexcept { return m_identifier; }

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
