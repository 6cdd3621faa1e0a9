/*
 * Keeps one process-wide map from target format to writer function; replacing an entry hands the
 * old one back, and a format without one reads as an empty function.
 */
#include "app/engine/writer_table.h"

#include <map>
#include <utility>

namespace QORV {
namespace LMV {

namespace {

std::map<int32_t, WriterEntry>& Table() {
    static std::map<int32_t, WriterEntry> table;
    return table;
}

}  // namespace

WriterEntry SetWriter(int32_t targetFormat, WriterEntry entry) {
    std::map<int32_t, WriterEntry>& table = Table();
    WriterEntry previous;
    const auto found = table.find(targetFormat);
    if (found != table.end()) {
        previous = std::move(found->second);
        table.erase(found);
    }
    // An empty entry is not stored, so passing one only removes the old.
    if (entry) table.emplace(targetFormat, std::move(entry));
    return previous;
}

WriterEntry FindWriter(int32_t targetFormat) {
    const auto found = Table().find(targetFormat);
    return found == Table().end() ? WriterEntry() : found->second;
}

}  // namespace LMV
}  // namespace QORV
