/*
 * Writes one output file at a time under a temporary name and, for a file set, keeps a list of
 * finished files waiting for their final names. Open starts a file and resets the counters and the
 * hash, Write appends, and then either Commit finishes that file alone or Stage moves it to the
 * list that CommitStaged later renames together. Failed writes, commits and stagings go through
 * Fail, which discards the open file, logs and throws, while files already staged stay listed
 * until CommitStaged or Discard deals with them.
 */
#include "app/engine/output_file.h"

#include <cryptopp/sha.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "app/engine/conversion_log.h"
#include "app/engine/interruption.h"
#include "app/engine/output_utilities.h"

namespace QORV {
namespace LMV {

namespace {

/// What the system said of a failed file operation ("Permission denied"), for the reason a user
/// reads; an output that cannot be created because its folder is missing says so.
std::string SystemReason(const lumivane::platform::FileError& error, bool creating) {
    if (creating && error.Errno() == ENOENT) return "no such folder";
    return error.SystemReason();
}

}  // namespace

COutputFile::COutputFile(ILogMessagePtr log) : m_log(std::move(log)) {}

// Defined here because the header only forward-declares CryptoPP::SHA1, and unique_ptr needs the
// complete type to delete it.
COutputFile::~COutputFile() = default;

void COutputFile::Open(const std::string& path, bool hashContent) {
    m_file.Discard();
    m_path = path;
    m_written = 0;
    m_writeCount = 0;
    m_hash.reset(hashContent ? new CryptoPP::SHA1 : nullptr);
    if (const lumivane::platform::FileError error = m_file.Begin(path)) {
        LogError("ERROR: could not open output file " + path);
        throw MZXMLException(kOutputNotOpened, path,
                             "could not open output file " + path + ": " + SystemReason(error, true));
    }
}

void COutputFile::Write(const void* data, std::size_t size) {
    ThrowIfInterrupted();
    ++m_writeCount;
    if (const lumivane::platform::FileError error = m_file.Write(data, size)) Fail(error);
    // Counted and hashed only after the write succeeded, so Tell and Sha1SoFar describe the same
    // bytes.
    m_written += size;
    if (m_hash) m_hash->Update(static_cast<const CryptoPP::byte*>(data), size);
}

std::string COutputFile::Sha1SoFar() const {
    if (!m_hash) throw std::logic_error("the output file " + m_path + " is not hashed");
    // Finishing a copy leaves the running hash open for the bytes still to come.
    CryptoPP::SHA1 copy(*m_hash);
    unsigned char digest[CryptoPP::SHA1::DIGESTSIZE];
    copy.Final(digest);
    return Sha1ToHex(digest);
}

void COutputFile::Commit() {
    ThrowIfInterrupted();
    if (const lumivane::platform::FileError error = m_file.Commit()) Fail(error);
}

void COutputFile::Stage() {
    lumivane::platform::StagedFile staged;
    if (const lumivane::platform::FileError error = m_file.Stage(staged)) Fail(error);
    m_staged.push_back(std::move(staged));
}

void COutputFile::CommitStaged() {
    ThrowIfInterrupted();
    std::size_t committed = 0;
    const lumivane::platform::FileError error = lumivane::platform::CommitStaged(m_staged, committed);
    if (error) {
        RemoveStaged(committed);
        LogError("ERROR: could not write output file " + error.Path() + ": " + error.Message());
        throw MZXMLException(
            kOutputWriteFailed, error.Path(),
            "could not write output file " + error.Path() + ": " + SystemReason(error, false));
    }
    // Emptied so that a later Discard finds none of these files to remove.
    m_staged.clear();
}

void COutputFile::Discard() noexcept {
    m_file.Discard();
    RemoveStaged(0);
}

void COutputFile::DiscardOpen() noexcept { m_file.Discard(); }

// Removes each entry under the name it has now: with three staged files and `committed` 1, the
// first goes by its target and the other two by their temporary names. Failures of remove are
// ignored, so cleanup does not replace the error being reported.
void COutputFile::RemoveStaged(std::size_t committed) noexcept {
    for (std::size_t i = 0; i < m_staged.size(); ++i) {
        const std::string& path = i < committed ? m_staged[i].target : m_staged[i].temporary;
        static_cast<void>(std::remove(path.c_str()));
    }
    m_staged.clear();
}

void COutputFile::Fail(const lumivane::platform::FileError& error) {
    m_file.Discard();
    LogError("ERROR: could not write output file " + m_path + ": " + error.Message());
    throw MZXMLException(kOutputWriteFailed, m_path,
                         "could not write output file " + m_path + ": " + SystemReason(error, false));
}

void COutputFile::LogError(const std::string& text) const {
    if (m_log) m_log->Log(text, kLogError);
}

}  // namespace LMV
}  // namespace QORV
