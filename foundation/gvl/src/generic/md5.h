#pragma once
// CMD5: the MD5 digest (RFC 1321) of byte sequences, of CBinary buffers and of whole files.
// The KLO container keeps one with its data blocks; the Voxen reader turns the digest of a
// spectrum file into a stable identifier (CGuid::FromBytes).
//
// The digest is the standard 16 bytes (the four state words, little-endian). Bytes may be added
// in any number of pieces: only their sequence counts.
//
// Two ways to finish:
//   GetDigest()            finishes the running context and returns the digest; the context is
//                          spent, so call Reset before hashing anything else;
//   GetDigest(uint8_t[16]) finishes a copy; the running context can take more bytes.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/gvl/src/generic/binary_buffer.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

class CMD5 {
public:
    /// Bytes of a digest.
    static constexpr uint32_t kDigestSize = 16;

    /// A fresh context with the RFC 1321 initial values.
    CMD5();
    ~CMD5();
    CMD5(const CMD5&) = delete;
    CMD5& operator=(const CMD5&) = delete;

    /// Starts again: initial chaining values, nothing hashed.
    void Reset();

    /// Adds `count` bytes from `data`; a count of 0 (or a null pointer) adds nothing.
    void Update(const void* data, uint32_t count);
    /// Adds every byte of `buffer`; an empty buffer adds nothing.
    void Update(const CBinary& buffer);

    /// Adds the bytes of the regular file at `path`, read sequentially from start to end. False,
    /// with nothing added and at once, when the file cannot be opened (missing, unreadable) or is
    /// not a regular file (a folder, a FIFO, a device), or when a read fails part way (the bytes
    /// read before it are not added either).
    [[nodiscard]] bool UpdateFromFile(const std::string& path);

    /// Finishes the running context and returns the 16 digest bytes. The context is spent
    /// afterwards: Reset before hashing again.
    CBinary GetDigest();
    /// Writes the digest of everything added so far to `digest` without touching the running
    /// context, which can take more bytes.
    void GetDigest(uint8_t digest[kDigestSize]) const;

    /// Finishes the running context (as GetDigest()) and compares: true when `expected` holds
    /// exactly the 16 digest bytes.
    bool Verify(const CBinary& expected);

private:
    class Context;
    std::unique_ptr<Context> m_context;
};

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
