#include "foundation/gvl/src/generic/md5.h"

#include <cstring>
#include <vector>

// MD5 is used here as a checksum and identifier, never for security: Crypto++ keeps it in its
// "Weak" namespace.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include "platform/files/file_io.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {

/// Bytes read from a file per call.
constexpr std::size_t kFilePieceBytes = 64 * 1024;

}  // namespace

/// The running MD5 state: chaining words, 64-bit length and the block of bytes not yet
/// transformed, as Crypto++ keeps them.
class CMD5::Context {
public:
    CryptoPP::Weak::MD5 hash;
};

CMD5::CMD5() : m_context(std::make_unique<Context>()) {}

CMD5::~CMD5() = default;

void CMD5::Reset() { m_context->hash.Restart(); }

void CMD5::Update(const void* data, uint32_t count) {
    if (count == 0 || data == nullptr) return;
    m_context->hash.Update(static_cast<const CryptoPP::byte*>(data), count);
}

void CMD5::Update(const CBinary& buffer) {
    // GetData raises on an empty buffer, so it is asked only when there are bytes.
    if (buffer.GetSize() == 0) return;
    Update(buffer.GetData(), buffer.GetSize());
}

bool CMD5::UpdateFromFile(const std::string& path) {
    // Regular files only, opened without waiting: a FIFO would otherwise block the open until
    // a writer appeared.
    lumivane::platform::FileDescriptor file;
    if (lumivane::platform::OpenFile(path, lumivane::platform::OpenOptions(), file)) return false;

    // The bytes go into a copy of the running state, which replaces it only once the whole
    // file was read: a read error must not leave a digest of part of the file behind.
    CryptoPP::Weak::MD5 hash(m_context->hash);
    std::vector<uint8_t> piece(kFilePieceBytes);
    for (;;) {
        std::size_t got = 0;
        if (lumivane::platform::ReadSome(file, piece.data(), piece.size(), got)) return false;
        if (got == 0) break;
        hash.Update(piece.data(), got);
    }
    m_context->hash = hash;
    return true;
}

CBinary CMD5::GetDigest() {
    uint8_t digest[kDigestSize];
    m_context->hash.Final(digest);
    CBinary result;
    result.doWrite(digest, kDigestSize);
    return result;
}

void CMD5::GetDigest(uint8_t digest[kDigestSize]) const {
    CryptoPP::Weak::MD5 copy(m_context->hash);
    copy.Final(digest);
}

bool CMD5::Verify(const CBinary& expected) {
    const CBinary digest = GetDigest();
    return expected.GetSize() == kDigestSize &&
           std::memcmp(expected.GetData(), digest.GetData(), kDigestSize) == 0;
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
