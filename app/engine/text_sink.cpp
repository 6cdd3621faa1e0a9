/*
 * Turns text and numbers into bytes at the end of one growable buffer and passes that buffer to
 * the output file in large writes. The appends share one order: reserve room for the longest
 * result, format straight into the buffer, then move m_used forward by what was really written.
 * Bytes past m_used are scratch, so a number that is refused halfway leaves no trace. Only line
 * ends and direct Flush calls empty the buffer.
 */
#include "app/engine/text_sink.h"

#include <charconv>
#include <cstring>

#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

void CTextSink::Append(std::string_view text) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (text.empty()) return;
    Reserve(text.size());
    std::memcpy(m_bytes.data() + m_used, text.data(), text.size());
    m_used += text.size();
}

void CTextSink::AppendFixed(double value, int decimals) {
    // A negative `decimals` means 6, as a negative precision does for printf, so the room is
    // worked out for 6.
    Reserve(qorv::sys::kFixedTextRoom(decimals < 0 ? 6 : decimals));
    char* const first = m_bytes.data() + m_used;
    m_used += static_cast<std::size_t>(qorv::sys::writeFixed(first, value, decimals) - first);
}

bool CTextSink::AppendFinitePair(double first, char separator, double second, int decimals) {
    const std::size_t room = qorv::sys::kFixedTextRoom(decimals < 0 ? 6 : decimals);
    Reserve(2 * room + 1);
    char* const start = m_bytes.data() + m_used;
    char* at = qorv::sys::writeFiniteFixed(start, first, decimals);
    if (at == nullptr) return false;
    *at++ = separator;
    at = qorv::sys::writeFiniteFixed(at, second, decimals);
    if (at == nullptr) return false;
    // Moving m_used only after both numbers succeed is what makes a failure append nothing: a
    // first number already formatted stays past the end and is overwritten.
    m_used += static_cast<std::size_t>(at - start);
    return true;
}

template <bool kLines>
void CTextSink::AppendPairs(const double* first, const double* second, std::size_t count, char separator,
                            char terminator, int decimals) {
    // The 3 extra bytes are the separator and a terminator of up to two bytes, CR LF.
    const std::size_t room = 2 * qorv::sys::kFixedTextRoom(decimals < 0 ? 6 : decimals) + 3;
    // The buffer's place, size and fill are held here: as far as the compiler knows, the formatter
    // (out of line) could change the members, which would be read again for every point.
    char* bytes = m_bytes.data();
    std::size_t size = m_bytes.size();
    std::size_t used = m_used;
    for (std::size_t i = 0; i < count; ++i) {
        if (size - used < room) {
            // Grow measures the free room from m_used, so the local count goes back first; its
            // resize can move the bytes, so pointer and size are read again.
            m_used = used;
            Grow(room);
            bytes = m_bytes.data();
            size = m_bytes.size();
        }
        char* const start = bytes + used;
        char* at = qorv::sys::writeFixed(start, first[i], decimals);
        *at++ = separator;
        at = qorv::sys::writeFixed(at, second[i], decimals);
        if constexpr (kLines) {
            *at++ = '\r';
            *at++ = '\n';
        } else {
            *at++ = terminator;
        }
        used += static_cast<std::size_t>(at - start);
        if constexpr (kLines) {
            if (used >= kFlushBytes) {
                m_used = used;
                Flush();
                used = 0;
            }
        }
    }
    m_used = used;
}

void CTextSink::AppendFixedPairs(const double* first, const double* second, std::size_t count, char separator,
                                 char terminator, int decimals) {
    AppendPairs<false>(first, second, count, separator, terminator, decimals);
}

void CTextSink::FixedPairLines(const double* first, const double* second, std::size_t count, char separator,
                               int decimals) {
    AppendPairs<true>(first, second, count, separator, '\n', decimals);
}

void CTextSink::AppendFixedOr(double value, int decimals, std::string_view instead) {
    const std::size_t room = qorv::sys::kFixedTextRoom(decimals < 0 ? 6 : decimals);
    Reserve(room);
    char* const start = m_bytes.data() + m_used;
    char* const end = qorv::sys::writeFiniteFixed(start, value, decimals);
    if (end == nullptr) {
        Append(instead);
        return;
    }
    m_used += static_cast<std::size_t>(end - start);
}

void CTextSink::AppendInteger(long long value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot run
    // out of room.
    constexpr std::size_t kRoom = 24;
    Reserve(kRoom);
    char* const first = m_bytes.data() + m_used;
    m_used += static_cast<std::size_t>(std::to_chars(first, first + kRoom, value).ptr - first);
}

void CTextSink::EndLine() {
    Reserve(2);
    m_bytes[m_used++] = '\r';
    m_bytes[m_used++] = '\n';
    if (m_used >= kFlushBytes) Flush();
}

void CTextSink::Flush() {
    if (m_used == 0) return;
    m_out.Write(m_bytes.data(), m_used);
    m_used = 0;
}

// With 131000 of 131072 bytes used, a request for 100 finds 72 free and doubles the size to
// 262144.
void CTextSink::Grow(std::size_t bytes) {
    // Doubling keeps the copies of a growing line linear in its length; the buffer then stays at
    // its largest size for the pages that follow.
    std::size_t size = m_bytes.empty() ? 2 * kFlushBytes : m_bytes.size();
    while (size - m_used < bytes) size *= 2;
    m_bytes.resize(size);
}

}  // namespace LMV
}  // namespace QORV
