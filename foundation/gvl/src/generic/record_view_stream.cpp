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
    int64_t from = 0;
    if (origin == SeekCurrent) from = static_cast<int64_t>(m_position);
    if (origin == SeekEnd) from = static_cast<int64_t>(m_view.size());
    if (origin != SeekBegin && origin != SeekCurrent && origin != SeekEnd) return;
    // A target before the start or past the end is refused as a read of 0 bytes there.
    if (offset < -from ||
        (offset > 0 && static_cast<uint64_t>(offset) > m_view.size() - static_cast<uint64_t>(from)))
        m_view.Fail(offset < -from ? 0 : m_view.size() + 1, 0);
    m_position = static_cast<uint64_t>(from + offset);
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
