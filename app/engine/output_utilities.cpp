/*
 * Turns values into the text forms the output needs and sends text to the output file. The
 * formatting functions return new strings and touch no shared state, while WriteText and WriteLine
 * pass through COutputFile::Write and so share its interruption check, byte count and exceptions.
 * A cheap check for non-finite peak data and the progress messages of the log are here too.
 */
#include "app/engine/output_utilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/engine/export_job.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

const char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::size_t WriteText(COutputFile& out, std::string_view text) {
    out.Write(text);
    return text.size();
}

void WriteLine(COutputFile& out, std::string_view text) {
    // Text and line end are joined first so that the line costs one write, not two.
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line += "\r\n";
    out.Write(line);
}

std::string FormatFixed(double value) { return qorv::sys::formatFixed(value, 8); }

std::string FormatDuration(double seconds) { return "PT" + FormatFixed(seconds) + "S"; }

std::string Sha1ToHex(const unsigned char* digest) {
    std::string hex;
    hex.reserve(40);
    for (int i = 0; i < 20; ++i) {
        hex += kHexDigits[digest[i] >> 4];
        hex += kHexDigits[digest[i] & 0x0F];
    }
    return hex;
}

std::string PathToFileUri(const std::string& path) {
    // The path is UTF-8 text, so percent-escaping its bytes gives the escaped UTF-8 form of
    // every character, those above U+FFFF as their four bytes.
    std::string uri;
    uri.reserve(path.size());
    for (const char c : path) {
        // Plain char may be signed, and a byte such as 0xC3 would then give a negative index into
        // kHexDigits; as unsigned it becomes "%c3".
        const auto byte = static_cast<unsigned char>(c);
        const bool letterOrDigit =
            (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        if (c == '\\') {
            uri += '/';
        } else if (letterOrDigit || std::string_view("-_.!~*'():/").find(c) != std::string_view::npos) {
            uri += c;
        } else {
            uri += '%';
            uri += kHexDigits[byte >> 4];
            uri += kHexDigits[byte & 0x0F];
        }
    }
    return uri;
}

// Relies on NaN and infinity surviving addition: one such value makes the total non-finite, and
// opposite infinities give NaN. Finite values whose sum overflows also return false, so false does
// not prove that a single value is bad. With `count` 0 the result is true.
bool SumsAreFinite(const double* masses, const double* intensities, std::size_t count) {
    // Four sums, two points at a time: each value is one addition.
    double massesEven = 0.0;
    double massesOdd = 0.0;
    double intensitiesEven = 0.0;
    double intensitiesOdd = 0.0;
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        massesEven += masses[i];
        intensitiesEven += intensities[i];
        massesOdd += masses[i + 1];
        intensitiesOdd += intensities[i + 1];
    }
    if (i < count) {
        massesEven += masses[i];
        intensitiesEven += intensities[i];
    }
    return std::isfinite(massesEven + massesOdd + intensitiesEven + intensitiesOdd);
}

std::string JoinWithSpace(const std::string& first, const std::string& second) {
    return first + " " + second;
}

void LogSpectrumProgress(const ILogMessagePtr& log, int32_t spectrumNumber, int32_t spectrumCount) {
    if (spectrumNumber <= 0 || spectrumNumber % 100 != 1 || !log) return;
    // Logged at 1, 101, 201 and so on: of 250 spectra, number 201 gives " Spectrum 201 - 250". The
    // sum is made in 64 bits because adding 99 near the int32 limit would overflow.
    const int64_t last = std::min<int64_t>(spectrumCount, int64_t{spectrumNumber} + 99);
    std::string text = " Spectrum ";
    qorv::sys::appendInteger(text, spectrumNumber);
    text += " - ";
    qorv::sys::appendInteger(text, last);
    log->Log(text, kLogMessage);
}

int32_t CountSpectra(const ExportJobData& job) { return qorv::sys::clampToInt32(job.records.size()); }

}  // namespace LMV
}  // namespace QORV
