#include "app/engine/output_file.h"

#include "app/engine/conversion_log.h"

namespace QORV {
namespace LMV {

void COutputFile::Open(const std::string& path) {
    m_file.Discard();
    m_path = path;
    m_written = 0;
    if (m_file.Begin(path)) {
        LogCurrent("ERROR: could not open output file " + path, kLogError);
        throw MZXMLException(kOutputNotOpened, path);
    }
}

void COutputFile::Write(const void* data, std::size_t size) {
    if (const lumivane::platform::FileError error = m_file.Write(data, size)) Fail(error);
    m_written += size;
}

void COutputFile::Commit() {
    if (const lumivane::platform::FileError error = m_file.Commit()) Fail(error);
}

void COutputFile::Fail(const lumivane::platform::FileError& error) {
    m_file.Discard();
    LogCurrent("ERROR: could not write output file " + m_path + ": " + error.Message(), kLogError);
    throw MZXMLException(kOutputWriteFailed, m_path);
}

COutputFile& GetOutputFile() {
    static COutputFile file;
    return file;
}

}  // namespace LMV
}  // namespace QORV
