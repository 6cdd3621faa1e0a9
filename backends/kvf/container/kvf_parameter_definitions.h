#pragma once
// The parameter definition table of a KVF analysis: per parameter its id, data type, kind,
// usage and six texts (name, group, display name, enumeration, format, unit).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_var_tables.h"
#include "omra/src/omradef/write_interfaces.h"

namespace QORV {
namespace OMRA {
namespace KVF {

using ParameterDefinitionMap = ::QORV::OMRA::WRITE::ParameterDefinitionMap;

/// Data types of a definition.
constexpr uint8_t kDefinitionTypeInt = 5;
constexpr uint8_t kDefinitionTypeDouble = 10;
constexpr uint8_t kDefinitionTypeString = 11;
/// Id of an invalid definition entry.
constexpr uint16_t kInvalidDefinitionId = 0xFFFF;

struct VarTabDescEntry {
    /// Texts in stored order of their offsets.
    enum Text { Name, Group, DisplayName, Enumeration, Format, Unit, TextCount };

    uint16_t length = 0;
    uint16_t id = 0;
    uint8_t dataType = 0;
    uint8_t usage = 0;
    uint8_t kind = 0;
    uint8_t reserved = 0;
    std::array<uint16_t, TextCount> textOffsets{};
    std::array<std::string, TextCount> texts;
    /// Where it was read: its 1-based place in the table and its offset in the file (0 for an
    /// entry made here).
    uint32_t number = 0;
    uint64_t offset = 0;
};

struct VarTabDescBlock {
    uint32_t size = 0;
    uint32_t identifier = 0;
    uint16_t firstEntryOffset = 0;
    uint16_t entryCount = 0;
    std::vector<std::shared_ptr<VarTabDescEntry>> entries;
    /// Where the record was read in its file; 0 for a table made here.
    uint64_t offset = 0;
};

/// Parses the whole record. COMRAContentException 8 for a wrong identifier, 100 "reading
/// incomplete" for an entry shorter than its header or anything past the record. `base` is the
/// record's offset in its file, which failures name.
std::shared_ptr<VarTabDescBlock> ParseVarTabDescBlock(const std::vector<uint8_t>& record, uint64_t base = 0);
/// An entry's text offset inside its header or past its end names no text: the text is not read
/// and the text before it ends at its first zero byte; an entry whose name is lost so is left
/// out. Each is told in `damage` when given.
std::shared_ptr<VarTabDescBlock> ParseVarTabDescBlock(const RecordView& view,
                                                      KvfRecordDamageList* damage = nullptr);
/// Whether the record is laid out exactly as a definition table: its header, and its entries,
/// each with its texts inside it, filling it to its size.
bool VarTabDescBlockFits(const RecordView& view);

class CByteSink;

/// The stored size of the block: its 12-byte header and every entry (20-byte header and its
/// non-empty texts with their NULs). An entry, a text offset or the entry count that does not
/// fit its 16-bit field throws COMRAContentException 101 "writing incomplete".
uint64_t VarTabDescBlockRecordSize(const VarTabDescBlock& block);
/// Writes the block as ParseVarTabDescBlock reads it; lengths, offsets and the count follow from
/// the entries, the other fields as held. Throws as VarTabDescBlockRecordSize before anything is
/// written.
void WriteVarTabDescBlock(CByteSink& sink, const VarTabDescBlock& block);

/// Name to id for every entry in stored order; the first entry of a name keeps it. An absent
/// block leaves the map empty.
void GetParameterNameMap(const std::shared_ptr<VarTabDescBlock>& block, std::map<std::string, int>& out);

/// (id, data type) of every entry sorted by id; duplicates stay. Null for an absent block.
std::shared_ptr<const DefinitionTypes> BuildSortedDefinitionTypes(
    const std::shared_ptr<VarTabDescBlock>& block);

/// The data-access definitions keyed by id. An absent block leaves `out` untouched; otherwise
/// it is cleared and filled. Unsupported data types are logged (code 5) and skipped; id 0xFFFF
/// or an empty name gives COMRAContentException 18, an id given twice 25; the definitions
/// inserted before the failing entry stay.
void GetParameterDefinitions(const std::shared_ptr<VarTabDescBlock>& block, ParameterDefinitionMap& out);

/// Appends one entry per definition of a supported value type, creating the block when absent.
void SetParameterDefinitions(std::shared_ptr<VarTabDescBlock>& block,
                             const ParameterDefinitionMap& definitions);

/// The parameter definition table as the meta information owns it: the block, absent until
/// read or first written, and its sorted (id, data type) list, built once on first use and
/// then shared by every segment and spectrum condition.
class CParameterDefinitionTable {
public:
    /// Parses the whole record (ParseVarTabDescBlock); replaces the block.
    void Load(const std::vector<uint8_t>& record, uint64_t base = 0);
    /// Parses the record the view holds (a sub-record of the meta information).
    void Load(const RecordView& record);
    /// Reads the record at the file's position whole (ReadWholeRecord), then parses it.
    void Load(CFileAccessLOWSTDIO& file);
    /// Takes a block parsed before.
    void Load(std::shared_ptr<VarTabDescBlock> block);

    void GetParameterNameMap(std::map<std::string, int>& out) const;
    void GetParameterDefinitions(ParameterDefinitionMap& out) const;
    /// Appends the definitions, creating the block when absent.
    void SetParameterDefinitions(const ParameterDefinitionMap& definitions);

    /// The sorted (id, data type) list: built on the first call with a block present, the same
    /// list afterwards. Null, and nothing cached, while the block is absent. Loading or
    /// appending definitions makes the next call build the list again, so that it never
    /// misses a definition; lists handed out before stay as they were.
    std::shared_ptr<const DefinitionTypes> GetSortedDefinitionTypes() const;

    const std::shared_ptr<VarTabDescBlock>& GetBlock() const noexcept { return m_block; }

private:
    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<VarTabDescBlock> m_block;
    mutable std::shared_ptr<const DefinitionTypes> m_sortedTypes;
    mutable bool m_sortedTypesBuilt = false;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
