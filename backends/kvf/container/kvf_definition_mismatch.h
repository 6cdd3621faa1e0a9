#pragma once
// A parameter's definition gives its values a data type; the spectrum condition's value tables
// hold them. Where the two contradict each other, a value is read as its table has it or not
// read at all: what the reader tells of it.

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_parameter_definitions.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// Which definition contradicted which kind of table: (definition entry offset, table type).
using DefinitionMismatchSet = std::set<std::pair<uint64_t, uint16_t>>;

/// Adds to `damage` each definition of `definitions` whose data type contradicts a value table
/// of `condition` (the condition of the 1-based `spectrum`) that holds a value of its parameter:
/// a legacy value table holds numbers, an int32 with its last four bytes zero, so a string
/// definition leaves its value unread and an int32 definition reads a double's first four bytes;
/// a typed table holds values of its own type and a legacy string table texts, which are read
/// whatever the definition says; a typed entry of another kind (single value or vector) than its
/// definition's is read as its own kind. Definitions of a type that is none of int32, double and
/// string are told where they are read. Each definition is told once per kind of table, naming
/// the first spectrum met (`told`); a contradiction is said to cost the parameter's value only
/// where no other table of the spectrum holds it as a double, and is told once each way. A single-value entry
/// that holds other than one value is told for every table.
void FindDefinitionMismatches(const VarTabDescBlock& definitions, const CSpectrumConditionImpl& condition,
                              std::size_t spectrum, DefinitionMismatchSet& told, KvfRecordDamageList& damage);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
