#pragma once
// The buffered sink of the text formats (JCAMP-DX, CSV): lines are formatted in place into one
// buffer that lives as long as the sink, and the buffer goes to the output file in one write
// once a line end leaves it holding kFlushBytes or more. A line is never split between writes, so
// a page of a 200,000-point profile (one line of several megabytes) is formatted once, where it
// stays, and written once; the buffer grows to the longest line and is then reused, so a document
// of many pages costs no allocation and no page faults per page.
//
// Numbers are written as printf("%.*f") gives them in the C locale (qorv::sys::writeFixed).
// A writer calls Flush() when its file is complete; what is still buffered when a conversion
// fails goes with the output file's temporary file.

#include <cstddef>
#include <string_view>
#include <vector>

#include "app/engine/output_file.h"

namespace QORV {
namespace LMV {

class CTextSink {
public:
    /// The buffered bytes that a line end sends to the file.
    static constexpr std::size_t kFlushBytes = 64 * 1024;

    explicit CTextSink(COutputFile& out) : m_out(out) {}
    CTextSink(const CTextSink&) = delete;
    CTextSink& operator=(const CTextSink&) = delete;

    /// Appends the bytes of `text`.
    void Append(std::string_view text);
    void Append(char c) {
        Reserve(1);
        m_bytes[m_used++] = c;
    }
    /// Appends printf("%.*f", decimals, value); `decimals` 0 to 9.
    void AppendFixed(double value, int decimals);
    /// Appends first, `separator`, second, both with `decimals` (0 to 9) decimals, when both are
    /// finite numbers: one point of a peak table, with one check for room. False, with nothing
    /// appended, when either is not.
    [[nodiscard]] bool AppendFinitePair(double first, char separator, double second, int decimals);
    /// Appends the points of a peak table of `count` points: first[i], `separator`, second[i] (both
    /// with `decimals` decimals, 0 to 9), `terminator`. For values the caller knows to be finite
    /// numbers (SumsAreFinite): one that is not would be written as printf writes it ("inf").
    void AppendFixedPairs(const double* first, const double* second, std::size_t count, char separator,
                          char terminator, int decimals);
    /// The same with each point a line of its own, ended by CR LF as EndLine ends it (the buffer
    /// written once it holds kFlushBytes or more).
    void FixedPairLines(const double* first, const double* second, std::size_t count, char separator,
                        int decimals);
    /// AppendFixed when `value` is a finite number; otherwise appends `instead`.
    void AppendFixedOr(double value, int decimals, std::string_view instead);
    /// Appends the decimal text of `value`.
    void AppendInteger(long long value);
    /// Appends CR LF and writes the buffer once it holds kFlushBytes or more.
    void EndLine();
    /// `text`, then EndLine.
    void Line(std::string_view text) {
        Append(text);
        EndLine();
    }
    /// Writes what is buffered to the file.
    void Flush();

    /// The bytes buffered and not yet written.
    std::size_t Buffered() const noexcept { return m_used; }

private:
    /// Makes room for `bytes` more bytes after the used ones.
    void Reserve(std::size_t bytes) {
        if (m_bytes.size() - m_used < bytes) Grow(bytes);
    }
    void Grow(std::size_t bytes);
    /// AppendFixedPairs (`kLines` false) and FixedPairLines (true).
    template <bool kLines>
    void AppendPairs(const double* first, const double* second, std::size_t count, char separator,
                     char terminator, int decimals);

    COutputFile& m_out;
    /// Sized to the largest content so far; only the first m_used bytes hold text.
    std::vector<char> m_bytes;
    std::size_t m_used = 0;
};

}  // namespace LMV
}  // namespace QORV
