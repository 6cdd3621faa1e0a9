#pragma once
// Puts the writers of this folder into the writer table.

namespace QORV {
namespace LMV {

/// Puts the mzXML (0), mzData (1), mzML (2), JCAMP-DX (3) and CSV (4) writers into the table
/// where it has no entry yet (an entry set before, such as a test's, stays). True when all five
/// formats have a writer.
bool RegisterTextWriters();

}  // namespace LMV
}  // namespace QORV
