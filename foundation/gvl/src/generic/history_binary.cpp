/*
 * Lets a caller read ahead in a stream and then go back over the bytes. Reads are served from the
 * history at m_cursor first, then from the source; while m_keep is set, fetched bytes are appended
 * to the history before being copied out. Fetching starts only once the history is used up, so
 * cursor and history end advance together. Bytes read with keep off never enter the history and
 * cannot be revisited.
 */
#include "foundation/gvl/src/generic/history_binary.h"

#include <cstring>

#include "foundation/gvl/src/generic/gvl_exception.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {
// Piece size when skipping to the end while keeping; also the most the history grows per step
// when skipping a given count, so a skip never allocates more than the source delivers.
constexpr uint32_t kSkipPiece = 1024;
// Limits one fetch in doSkip: skipping 150000 bytes asks for 65536, 65536 and 18928.
constexpr uint32_t kFetchPiece = 65536;
}  // namespace

IHistoryBinary::IHistoryBinary(IBinaryBase& source, bool keep) : m_source(source), m_keep(keep) {}

// Writes to the source, which must therefore outlive this stream.
IHistoryBinary::~IHistoryBinary() { m_source.FormatFlags = FormatFlags; }

uint32_t IHistoryBinary::TakeFromHistory(uint8_t* destination, uint32_t count) {
    const uint32_t left = static_cast<uint32_t>(m_history.size()) - m_cursor;
    const uint32_t n = count < left ? count : left;
    if (n != 0) std::memcpy(destination, m_history.data() + m_cursor, n);
    m_cursor += n;
    return n;
}

uint32_t IHistoryBinary::FetchIntoHistory(uint32_t count) {
    const std::size_t before = m_history.size();
    m_history.resize(before + count);
    const uint32_t received = m_source.doReadSome(m_history.data() + before, count);
    // Cuts off the room the source did not fill, so the size again counts valid bytes: with 10
    // held, 8 asked and 3 received, it goes to 18 and back to 13.
    m_history.resize(before + received);
    m_cursor += received;
    return received;
}

uint32_t IHistoryBinary::ReadThrough(uint8_t* destination, uint32_t count) {
    uint32_t total = TakeFromHistory(destination, count);
    if (total == count) return total;
    const uint32_t rest = count - total;
    if (m_keep) {
        // Kept as an index, because the fetch may reallocate the vector and invalidate a pointer.
        const std::size_t start = m_history.size();
        const uint32_t received = FetchIntoHistory(rest);
        if (received != 0) std::memcpy(destination + total, m_history.data() + start, received);
        total += received;
    } else {
        total += m_source.doReadSome(destination + total, rest);
    }
    return total;
}

void IHistoryBinary::doRead(uint8_t* destination, uint32_t count) {
    if (count == 0) return;
    if (ReadThrough(destination, count) < count) throw CGvlReadPastEnd(GVL_SOURCE_LOCATION);
}

uint32_t IHistoryBinary::doReadSome(uint8_t* destination, uint32_t count) {
    if (count == 0) return 0;
    return ReadThrough(destination, count);
}

void IHistoryBinary::doSkip(uint32_t count) {
    if (count == 0) return;
    const uint32_t left = static_cast<uint32_t>(m_history.size()) - m_cursor;
    if (count == kSkipToEnd) {
        m_cursor = static_cast<uint32_t>(m_history.size());
        if (m_keep) {
            // A short piece counts as the end of the source. If 2048 bytes are left, the fetches
            // return 1024, 1024 and 0.
            while (FetchIntoHistory(kSkipPiece) == kSkipPiece) {
            }
        } else {
            m_source.doSkip(kSkipToEnd);
        }
        return;
    }
    if (left >= count) {
        m_cursor += count;
        return;
    }
    m_cursor = static_cast<uint32_t>(m_history.size());
    uint32_t rest = count - left;
    if (m_keep) {
        // Fetched piece by piece, so a large count from damaged data allocates only what arrives.
        while (rest > 0) {
            const uint32_t piece = rest < kFetchPiece ? rest : kFetchPiece;
            const uint32_t received = FetchIntoHistory(piece);
            rest -= received;
            // Without this stop, a source at its end would keep returning 0 and the loop would
            // never finish.
            if (received < piece) break;
        }
    } else {
        m_source.doSkip(rest);
    }
}

bool IHistoryBinary::doIsEOF() { return m_cursor == m_history.size() && m_source.doIsEOF(); }

std::optional<uint64_t> IHistoryBinary::doGetRemaining() {
    const std::optional<uint64_t> source = m_source.doGetRemaining();
    if (!source) return std::nullopt;
    return (m_history.size() - m_cursor) + *source;
}

void IHistoryBinary::SetReadPos(uint32_t position) {
    // A position equal to the size is allowed; the next read then continues from the source.
    if (position > m_history.size())
        throw CGvlSuppException(GvlError::PositionOutOfBounds, GVL_SOURCE_LOCATION);
    m_cursor = position;
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
