#pragma once
// Puts the writers of this folder into the writer table.

namespace QORV {
namespace LMV {

/// Puts WriteJcampDx under format 3 and WriteCsv under format 4 where the table has no entry
/// yet (an entry set before, such as a test's, stays). True when both formats have a writer.
bool RegisterTextWriters();

}  // namespace LMV
}  // namespace QORV
