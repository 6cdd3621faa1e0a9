#include "app/engine/output_file.h"

#include <cryptopp/sha.h>

#include <stdexcept>

#include "app/engine/conversion_log.h"
#include "app/engine/output_utilities.h"

namespace QORV {
namespace LMV {

COutputFile::~COutputFile() = default;

void COutputFile::Open(const std::string& path, bool hashContent) {
    m_file.Discard();
    m_path = path;
    m_written = 0;
    m_hash.reset(hashContent ? new CryptoPP::SHA1 : nullptr);
    if (m_file.Begin(path)) {
        LogCurrent("ERROR: could not open output file " + path, kLogError);
        throw MZXMLException(kOutputNotOpened, path);
    }
}

void COutputFile::Write(const void* data, std::size_t size) {
    if (const lumivane::platform::FileError error = m_file.Write(data, size)) Fail(error);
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
