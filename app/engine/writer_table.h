#pragma once
// The writers of the open formats, reached by target format. Each writer puts its entry point
// here; the main export looks the job's format up and calls it. A format whose writer is not
// in the table cannot be exported.

#include <cstdint>
#include <functional>
#include <utility>

namespace QORV {
namespace LMV {

class CExportJob;

/// Writes the whole document of one job through the process-wide output file (CSV: its own
/// files). Failures are exceptions.
using WriterEntry = std::function<void(CExportJob& job)>;

/// Puts `entry` under `targetFormat` (an empty entry removes it) and returns the entry it
/// replaced, so a test can put it back.
WriterEntry SetWriter(int32_t targetFormat, WriterEntry entry);

/// The entry of `targetFormat`; empty when none is set.
WriterEntry FindWriter(int32_t targetFormat);

/// Restores the previous entry of a format when it ends.
class ScopedWriter {
public:
    ScopedWriter(int32_t targetFormat, WriterEntry entry)
        : m_targetFormat(targetFormat), m_previous(SetWriter(targetFormat, std::move(entry))) {}
    ~ScopedWriter() { SetWriter(m_targetFormat, std::move(m_previous)); }
    ScopedWriter(const ScopedWriter&) = delete;
    ScopedWriter& operator=(const ScopedWriter&) = delete;

private:
    int32_t m_targetFormat;
    WriterEntry m_previous;
};

}  // namespace LMV
}  // namespace QORV
