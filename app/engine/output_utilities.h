#pragma once
// What every writer of an open format shares: lines written through the conversion's output
// sink, and the small text formatters (fixed-point numbers, durations, SHA-1 hex, file URIs,
// progress messages). The XML writers write through CXmlStreamWriter (xml_stream_writer.h).
//
// Lines end with CR LF whatever the platform. Numbers are written in the C locale.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/engine/conversion_log.h"
#include "app/engine/output_file.h"

namespace QORV {
namespace LMV {

class CExportJob;
struct ExportJobData;

/// Writes the bytes of `text` (no line end) to `out`; returns their count.
std::size_t WriteText(COutputFile& out, std::string_view text);
/// Writes `text` and CR LF in one write.
void WriteLine(COutputFile& out, std::string_view text);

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
/// Whether the first `count` m/z values and intensities are all finite numbers, told by their sums
/// (one pass, no test per value): a value that is not finite makes its sum not finite. True is
/// certain; false may also be finite values whose sum is beyond a double, which a caller then
/// finds finite one by one.
bool SumsAreFinite(const double* masses, const double* intensities, std::size_t count);
/// first + " " + second.
std::string JoinWithSpace(const std::string& first, const std::string& second);
/// For spectrum number 1, 101, 201, ...: the message " Spectrum " n " - " min(count, n + 99).
void LogSpectrumProgress(const ILogMessagePtr& log, int32_t spectrumNumber, int32_t spectrumCount);
/// The number of the job's spectra as a 32-bit count (the count a document and its progress
/// messages give).
int32_t CountSpectra(const ExportJobData& job);

}  // namespace LMV
}  // namespace QORV
