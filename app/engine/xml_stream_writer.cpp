/*
 * Builds markup in a string buffer and passes it on to the output file in blocks, with a stack of
 * open element names from which the end tags are written. A start tag stays unfinished, marked by
 * m_startTagOpen, until a later call settles its ending: a child element or EndStartTag adds a
 * line end, text adds none, and EndElement turns it into an empty element. Attributes are
 * therefore accepted only before that ending is written.
 */
#include "app/engine/xml_stream_writer.h"

#include <charconv>
#include <stdexcept>

#include "platform/markup/xml_text.h"

namespace QORV {
namespace LMV {

namespace {

const char kLineEnd[] = "\r\n";

}  // namespace

// The size is checked only after an append, so the buffer can pass kBufferBytes; the second half
// of the reserve takes that overshoot without a reallocation.
CXmlStreamWriter::CXmlStreamWriter(COutputFile& out) : m_out(out) { m_buffer.reserve(2 * kBufferBytes); }

void CXmlStreamWriter::StartElement(std::string_view name) {
    if (m_startTagOpen) CloseStartTag(">\r\n");
    m_buffer += '<';
    m_buffer += name;
    m_open.emplace_back(name);
    m_startTagOpen = true;
}

void CXmlStreamWriter::Attribute(std::string_view name, std::string_view value) {
    if (!m_startTagOpen) throw std::logic_error("CXmlStreamWriter: an attribute outside a start tag");
    m_buffer += ' ';
    m_buffer += name;
    m_buffer += "=\"";
    lumivane::platform::AppendEscapedAttributeAscii(m_buffer, value);
    m_buffer += '"';
}

void CXmlStreamWriter::Attribute(std::string_view name, int64_t value) {
    // The longest value, -9223372036854775808, has 20 characters, so to_chars cannot run out of
    // room and its error code needs no check.
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    Attribute(name, std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
}

void CXmlStreamWriter::EndStartTag() { CloseStartTag(">\r\n"); }

void CXmlStreamWriter::EndStartTagInline() { CloseStartTag(">"); }

void CXmlStreamWriter::Text(std::string_view text) {
    if (text.empty()) return;
    if (m_startTagOpen) CloseStartTag(">");
    lumivane::platform::AppendEscapedTextAscii(m_buffer, text);
    SpillWhenFull();
}

void CXmlStreamWriter::RawText(std::string_view text) {
    if (text.empty()) return;
    if (m_startTagOpen) CloseStartTag(">");
    // With 60000 bytes buffered, a text of 5000 is appended (65000 is within 65536), while one of
    // 6000 takes the direct path below.
    if (m_buffer.size() + text.size() <= kBufferBytes) {
        m_buffer += text;
        SpillWhenFull();
        return;
    }
    // A large text (a spectrum's base64 array) goes out in one write after the buffer, without
    // being copied into it.
    Flush();
    m_out.Write(text);
}

void CXmlStreamWriter::EndElement() {
    if (m_open.empty()) throw std::logic_error("CXmlStreamWriter: no element to end");
    if (m_startTagOpen) {
        m_startTagOpen = false;
        m_buffer += "/>";
        m_buffer += kLineEnd;
    } else {
        m_buffer += "</";
        m_buffer += m_open.back();
        m_buffer += '>';
        m_buffer += kLineEnd;
    }
    m_open.pop_back();
    SpillWhenFull();
}

void CXmlStreamWriter::EndElement(std::string_view name) {
    // The empty test comes first because back() on an empty vector is undefined.
    if (m_open.empty() || m_open.back() != name) {
        throw std::logic_error("CXmlStreamWriter: </" + std::string(name) +
                               "> does not end the open element");
    }
    EndElement();
}

void CXmlStreamWriter::Element(std::string_view name, std::string_view text) {
    StartElement(name);
    Text(text);
    EndElement();
}

std::string CXmlStreamWriter::Sha1SoFar() {
    Flush();
    return m_out.Sha1SoFar();
}

void CXmlStreamWriter::Flush() {
    if (m_buffer.empty()) return;
    m_out.Write(m_buffer);
    m_buffer.clear();
}

void CXmlStreamWriter::CloseStartTag(const char* ending) {
    if (!m_startTagOpen) throw std::logic_error("CXmlStreamWriter: no start tag to end");
    m_startTagOpen = false;
    m_buffer += ending;
    SpillWhenFull();
}

}  // namespace LMV
}  // namespace QORV
