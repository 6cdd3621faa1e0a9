/*
 * Serves stream reads from a record held in memory: each operation works at one shared position
 * and leaves the bounds checks of reads to the view. Reads move the position only after the view
 * has accepted them, and skips are clamped to the end, so the position stays within the record and
 * the subtractions for the bytes left cannot wrap.
 */
#include "foundation/gvl/src/generic/record_view_stream.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

void RecordViewStream::doRead(uint8_t* destination, uint32_t count) {
    m_view.Copy(m_position, destination, count);
    m_position += count;
}

uint32_t RecordViewStream::doReadSome(uint8_t* destination, uint32_t count) {
    const uint64_t left = m_view.size() - m_position;
    const uint32_t n = static_cast<uint32_t>(count < left ? count : left);
    m_view.Copy(m_position, destination, n);
    m_position += n;
    return n;
}

void RecordViewStream::doSkip(uint32_t count) {
    const uint64_t left = m_view.size() - m_position;
    m_position += count == kSkipToEnd || count > left ? left : count;
}

bool RecordViewStream::doRequire(uint64_t count) {
    m_view.Require(m_position, count);
    return true;
}

void RecordViewStream::doRefuseStoredSize(uint64_t size) { m_view.Fail(m_position, size); }

void RecordViewStream::doSetReadPos(int32_t origin, int64_t offset) {
    uint64_t from = 0;
    if (origin == SeekCurrent) {
        from = m_position;
    } else if (origin == SeekEnd) {
        from = m_view.size();
    } else if (origin != SeekBegin) {
        return;
    }
    // A target outside the record is refused as a read of no bytes there (before its start: at 0).
    if (offset < 0) {
        // Negates without overflow even for the smallest offset: -5 gives -(-4) + 1 = 5, and
        // INT64_MIN gives 2^63, which an int64_t could not hold.
        const uint64_t back = static_cast<uint64_t>(-(offset + 1)) + 1;
        if (back > from) m_view.Fail(0, 0);
        m_position = from - back;
        return;
    }
    const uint64_t ahead = static_cast<uint64_t>(offset);
    if (ahead > m_view.size() - from) m_view.Fail(from + ahead, 0);
    m_position = from + ahead;
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
