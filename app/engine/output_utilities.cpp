#include "app/engine/output_utilities.h"

#include <algorithm>
#include <limits>

#include "app/engine/export_job.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

const char kHexDigits[] = "0123456789abcdef";

/// The length of the well-formed UTF-8 character at the front of `text` and its code point, or
/// 0 when the first byte starts none (overlong forms, surrogates and values above U+10FFFF
/// included).
std::size_t DecodeUtf8(std::string_view text, uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    uint32_t value = 0;
    uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07u, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return length;
}

/// Writes the markup text, turned into pure ASCII, with or without a line end.
void WriteMarkupText(COutputFile& out, const std::string& text, bool lineEnd) {
    std::string ascii;
    ascii.reserve(text.size() + 2);
    AppendAsciiXml(ascii, text);
    if (lineEnd) ascii += "\r\n";
    out.Write(ascii);
}

/// Turns an empty-element tag into an opening tag: drops the "/" before the closing ">".
void DropEmptyElementSlash(std::string& text) {
    if (text.size() > 4 && text[text.size() - 2] == '/') text.erase(text.size() - 2, 1);
}

}  // namespace

std::size_t WriteText(COutputFile& out, std::string_view text) {
    out.Write(text);
    return text.size();
}

void WriteLine(COutputFile& out, std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line += "\r\n";
    out.Write(line);
}

std::string GetMarkupText(const lumivane::platform::CMarkupSTL& markup) {
    std::string text = markup.GetDoc();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

void FlushMarkup(CMarkupLines& markup) {
    WriteMarkupText(markup.Output(), GetMarkupText(markup), true);
    markup.Clear();
}

void FlushMarkupOpen(CMarkupLines& markup) {
    std::string text = GetMarkupText(markup);
    DropEmptyElementSlash(text);
    WriteMarkupText(markup.Output(), text, true);
    markup.Clear();
}

void FlushMarkupOpenInline(CMarkupLines& markup) {
    std::string text = GetMarkupText(markup);
    DropEmptyElementSlash(text);
    WriteMarkupText(markup.Output(), text, false);
    markup.Clear();
}

void FlushMarkupClose(CMarkupLines& markup) {
    std::string text = GetMarkupText(markup);
    DropEmptyElementSlash(text);
    if (text.size() > 4 && text[0] == '<') text.insert(1, 1, '/');
    WriteMarkupText(markup.Output(), text, true);
    markup.Clear();
}

void AppendAsciiXml(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
        out.append(text.substr(start, i - start));
        if (i == text.size()) break;
        uint32_t codePoint = 0;
        std::size_t length = DecodeUtf8(text.substr(i), codePoint);
        if (length == 0) {
            codePoint = 0xFFFD;
            length = 1;
        }
        out += "&#";
        qorv::sys::appendInteger(out, codePoint);
        out += ';';
        i += length;
    }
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

std::string JoinWithSpace(const std::string& first, const std::string& second) {
    return first + " " + second;
}

void LogSpectrumProgress(const ILogMessagePtr& log, int32_t spectrumNumber, int32_t spectrumCount) {
    if (spectrumNumber <= 0 || spectrumNumber % 100 != 1 || !log) return;
    const int64_t last = std::min<int64_t>(spectrumCount, int64_t{spectrumNumber} + 99);
    std::string text = " Spectrum ";
    qorv::sys::appendInteger(text, spectrumNumber);
    text += " - ";
    qorv::sys::appendInteger(text, last);
    log->Log(text, kLogMessage);
}

int32_t CountSpectra(CExportJob& job) {
    const std::size_t count = job.spectra.size();
    job.spectrumCount = qorv::sys::clampToInt32(count);
    return job.spectrumCount;
}

}  // namespace LMV
}  // namespace QORV
