#pragma once
// The parameter definition table of a KVF analysis: per parameter its id, data type, kind,
// usage and six texts (name, group, display name, enumeration, format, unit).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "omra/src/kvflib/kvf_var_tables.h"

namespace QORV {
namespace OMRA {
namespace KVF {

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
};

struct VarTabDescBlock {
    uint32_t size = 0;
    uint32_t identifier = 0;
    uint16_t firstEntryOffset = 0;
    uint16_t entryCount = 0;
    std::vector<std::shared_ptr<VarTabDescEntry>> entries;
};

/// Parses the whole record. COMRAContentException 8 for a wrong identifier, 100 "reading
/// incomplete" for an entry shorter than its header or anything past the record.
std::shared_ptr<VarTabDescBlock> ParseVarTabDescBlock(const std::vector<uint8_t>& record);

/// Name to id for every entry in stored order; the first entry of a name keeps it. An absent
/// block leaves the map empty.
void GetParameterNameMap(const std::shared_ptr<VarTabDescBlock>& block, std::map<std::string, int>& out);

/// (id, data type) of every entry sorted by id; duplicates stay. Null for an absent block.
std::shared_ptr<const DefinitionTypes> BuildSortedDefinitionTypes(
    const std::shared_ptr<VarTabDescBlock>& block);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
