#pragma once
// The output file of a conversion: its conversion context owns it. It is written under a temporary name in
// the target folder, held with the OFD write lock, and every write is checked. Commit makes it durable and
// gives it its final name; a failed write, a failed commit, Discard or opening the next file removes the
// temporary file, so a failed conversion leaves no partial output behind. On request every byte written is
// also fed to a running SHA-1, so a document can carry the checksum of its own beginning (indexed mzXML)
// without reading the file back; other formats do not pay for the hash. Every write first checks whether
// SIGHUP, SIGINT, SIGQUIT or SIGTERM asked the conversion to stop.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/engine/conversion_log.h"
#include "platform/files/file_io.h"

namespace CryptoPP {
class SHA1;
}

namespace QORV {
namespace LMV {

class COutputFile {
public:
    /// Failures are written to `log` (none: not written).
    explicit COutputFile(ILogMessagePtr log = nullptr);
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    /// Discards a file still open, then opens the temporary file for `path`; with `hashContent`
    /// the bytes written are hashed (Sha1SoFar). Failure: the error "ERROR: could not open
    /// output file " + path in the log and MZXMLException 2 with the path, whose reason adds
    /// what the system said ("no such folder" when the folder is missing).
    void Open(const std::string& path, bool hashContent = false);
    /// Writes all bytes. Failure (also when no file is open): the error "ERROR: could not write
    /// output file " + path + ": " + reason in the log, the file is discarded, and
    /// MZXMLException 9 with the path, whose reason adds what the system said.
    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    /// Flushes, closes and renames the file to its final path. Failure as Write's.
    void Commit();
    /// Closes the file complete but unflushed under its temporary name, for CommitStaged. A
    /// writer of a file set stages each file, so the set is flushed once. Failure as Write's.
    void Stage();
    /// Flushes the staged files, renames them to their final paths and flushes their folder.
    /// Failure as Write's; every staged file, renamed or not, is removed then.
    void CommitStaged();
    /// Closes and removes the temporary file, if any, and every staged file.
    void Discard() noexcept;
    /// Closes and removes the temporary file, if any; the staged files stay.
    void DiscardOpen() noexcept;

    bool IsOpen() const noexcept { return m_file.IsOpen(); }
    /// The number of bytes written since Open: the offset of the next byte.
    uint64_t Tell() const noexcept { return m_written; }
    /// The number of writes since Open: each Write is one write to the file (a benchmark and
    /// the tests count what a document costs in system calls).
    uint64_t WriteCount() const noexcept { return m_writeCount; }
    /// The final path of the file being written; that of the last file once closed.
    const std::string& GetPath() const noexcept { return m_path; }
    /// The descriptor of the temporary file; -1 when none is open.
    int GetDescriptor() const noexcept { return m_file.Descriptor(); }
    /// The SHA-1 of every byte written since Open, as 40 lower-case hex digits. Writing may go
    /// on afterwards; the running hash is not disturbed. A file opened without hashing raises
    /// std::logic_error.
    std::string Sha1SoFar() const;

private:
    [[noreturn]] void Fail(const lumivane::platform::FileError& error);

    void RemoveStaged(std::size_t committed) noexcept;
    void LogError(const std::string& text) const;

    ILogMessagePtr m_log;
    lumivane::platform::ReplacingFile m_file;
    std::vector<lumivane::platform::StagedFile> m_staged;
    std::string m_path;
    uint64_t m_written = 0;
    uint64_t m_writeCount = 0;
    /// Empty unless the file was opened with hashing.
    std::unique_ptr<CryptoPP::SHA1> m_hash;
};

}  // namespace LMV
}  // namespace QORV
