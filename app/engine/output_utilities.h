#pragma once
// What every writer of an open format shares: lines and XML elements written through the
// conversion's output sink, and the small text formatters (fixed-point numbers, durations,
// SHA-1 hex, file URIs, progress messages).
//
// Lines end with CR LF whatever the platform; each line is one write. The XML of the writers
// is pure ASCII: the flush utilities write every character above U+007F as a decimal character
// reference (&#252;), so the document reads the same whether its declaration is taken at its
// word (ISO-8859-1) or read as UTF-8. Numbers are written in the C locale.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/engine/conversion_log.h"
#include "app/engine/output_file.h"
#include "platform/markup/markup_document.h"

namespace QORV {
namespace LMV {

class CExportJob;

/// A scratch document whose flushes write to one output sink.
class CMarkupLines : public lumivane::platform::CMarkupSTL {
public:
    explicit CMarkupLines(COutputFile& out) : m_out(&out) {}
    COutputFile& Output() const noexcept { return *m_out; }

private:
    COutputFile* m_out;
};

/// Writes the bytes of `text` (no line end) to `out`; returns their count.
std::size_t WriteText(COutputFile& out, std::string_view text);
/// Writes `text` and CR LF in one write.
void WriteLine(COutputFile& out, std::string_view text);

/// The document's text without one trailing LF, then without one trailing CR.
std::string GetMarkupText(const lumivane::platform::CMarkupSTL& markup);
/// Writes the document's text as a line and clears the document.
void FlushMarkup(CMarkupLines& markup);
/// Writes the document's one element as an opening tag line (<scan num="1"> for <scan num="1"/>)
/// and clears the document. Texts of four characters or fewer are written unchanged.
void FlushMarkupOpen(CMarkupLines& markup);
/// As FlushMarkupOpen, without the line end, so element text can follow on the line.
void FlushMarkupOpenInline(CMarkupLines& markup);
/// Writes the document's one element (without attributes) as a closing tag line (</scan> for
/// <scan/>) and clears the document.
void FlushMarkupClose(CMarkupLines& markup);

/// Appends UTF-8 `text` with every character above U+007F written as "&#N;" (N decimal); a
/// byte that is not part of a well-formed character becomes &#65533;.
void AppendAsciiXml(std::string& out, std::string_view text);

/// Fixed-point text with 8 decimals ("1.50000000", "-0.00000000" for -1e-9).
std::string FormatFixed(double value);
/// "PT" + FormatFixed(seconds) + "S".
std::string FormatDuration(double seconds);
/// The 20 bytes of a SHA-1 digest as 40 lower-case hexadecimal digits.
std::string Sha1ToHex(const unsigned char* digest);
/// The path in the percent-encoded form of file URIs, without a scheme (the writers add
/// "file://"): '\' becomes '/'; ASCII letters, digits and - _ . ! ~ * ' ( ) : / stay; every
/// other byte of the UTF-8 text is written as "%" and two lower-case hex digits (a blank as
/// %20, "%" as %25, ü as %c3%bc, a character above U+FFFF as its four bytes).
std::string PathToFileUri(const std::string& path);
/// first + " " + second.
std::string JoinWithSpace(const std::string& first, const std::string& second);
/// For spectrum number 1, 101, 201, ...: the message " Spectrum " n " - " min(count, n + 99).
void LogSpectrumProgress(const ILogMessagePtr& log, int32_t spectrumNumber, int32_t spectrumCount);
/// Stores the number of the job's spectra in its spectrumCount and returns it.
int32_t CountSpectra(CExportJob& job);

}  // namespace LMV
}  // namespace QORV
