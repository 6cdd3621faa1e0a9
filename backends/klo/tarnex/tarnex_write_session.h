#pragma once
// The session a writable container appends blocks to.
//
// A write session starts where the file checksum stood: its header is written with length 0
// and directory offset 0, the blocks follow back to back, and Finish closes it with the
// directory block, the session checksum and the completed header. Until then a reader finds
// the session damaged and rebuilds its directory from the blocks (see COldSession).
//
// Every write goes through the container (CTarnex::WriteData), which refuses a read-only
// container. A block part that cannot be written is CKPSException 0xC400003E.

#include <cstdint>

#include "backends/klo/tarnex/tarnex_format.h"
#include "backends/klo/tarnex/tarnex_session.h"
#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/md5.h"

namespace Tarnex {

class CWriteSession : public CSession {
public:
    /// How a payload handed to AddDataBlockDirect is stored.
    enum CompressionKind : int {
        kCompressIfSmaller = 1,  ///< compressed when level-1 compression is not larger, else raw
        kAlreadyCompressed = 2,  ///< the payload is a zlib stream already
        kStoreRaw = 0,           ///< (any other value) stored as it is
    };

    /// A session whose header is (to be) written at `start`.
    CWriteSession(CTarnex& container, uint64_t start, uint32_t sessionType) noexcept;
    ~CWriteSession() override;

    /// Writes block `id` at the write position: header, payload (stored compressed when
    /// `compressed`), block checksum, `reserve` spaces; enters it into the directory. The
    /// checksum joins the session MD5. Errors: CKPSException 0xC400003E for a part not written,
    /// 0xC4000033 for a wildcard key; a block reaching beyond 4 GiB throws
    /// boost::numeric::positive_overflow before anything is written.
    void AddDataBlockDirect(uint32_t id, uint32_t type, uint32_t flags, const KeyArray& keys,
                            const QORV::GVL::GENERIC::CBinary& payload, uint32_t reserve, bool compressed);
    /// The same with a CompressionKind.
    void AddDataBlockDirect(uint32_t id, uint32_t type, uint32_t flags, const KeyArray& keys,
                            const QORV::GVL::GENERIC::CBinary& payload, int kind, uint32_t reserve);

    /// Writes the directory block and the session checksum and completes the header on disk.
    /// `checksum` receives the session checksum, `start` the session start. A header that
    /// cannot be read back or is not a session's is reported and left unfinished.
    void Finish(QORV::GVL::GENERIC::CBinary& checksum, uint64_t& start);

    /// TransferStatus of a session, then writing continues behind the blocks taken over. The
    /// checksums of those blocks join the session MD5, so the repaired session's checksum
    /// covers every block it holds.
    void TransferStatus(CSession& other) override;

    uint64_t WritePosition() const noexcept { return m_writePosition; }
    /// Bytes the directory will take when written: its planned size, else 45 per entry + 45.
    uint64_t DirectoryEstimate() const noexcept;

private:
    friend class CTarnex;

    /// Writes `count` bytes at the write position and moves it; false when the write failed.
    bool Write(const void* data, uint32_t count);

    QORV::GVL::GENERIC::CMD5 m_sessionMd5;
    uint64_t m_writePosition;
};

}  // namespace Tarnex
