#pragma once
// The streaming XML writer of the open formats: start element, attribute, text, end element,
// written straight into a buffer that goes to the conversion's output file 64 KiB at a time.
//
// Text and attribute values are escaped to pure ASCII in one pass (xml_text.h): every character
// above U+007F as a decimal character reference, so the document reads the same whether its
// declaration is taken at its word (ISO-8859-1) or read as UTF-8. The lines are those the
// writers have always written, each ended by CR LF:
//   - an element without content: <x a="v"/>;
//   - with text: <x a="v">text</x>;
//   - with child elements, or opened with EndStartTag: <x a="v">, its content, </x> each on a
//     line of its own;
//   - opened with EndStartTagInline: <x a="v"> with text on the same line, then </x>.
// Tell() counts the buffered bytes too, and Sha1SoFar() flushes first, so offsets and the
// running SHA-1 of the output file stay exact. A writer calls Flush() when its document is
// complete; what is still buffered when the writer goes (a failed conversion) is dropped with
// the output file's temporary file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine/output_file.h"

namespace QORV {
namespace LMV {

class CXmlStreamWriter {
public:
    /// The bytes collected before they go to the file in one write.
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    explicit CXmlStreamWriter(COutputFile& out);
    CXmlStreamWriter(const CXmlStreamWriter&) = delete;
    CXmlStreamWriter& operator=(const CXmlStreamWriter&) = delete;

    /// "<name"; a start tag still open is first ended with ">" and CR LF (the new element is
    /// its child). `name` is one of the writer's own XML names.
    void StartElement(std::string_view name);
    /// ` name="value"` on the open start tag, the value escaped.
    void Attribute(std::string_view name, std::string_view value);
    void Attribute(std::string_view name, int64_t value);
    /// Ends the open start tag with ">" and CR LF: the content follows on lines of its own.
    void EndStartTag();
    /// Ends the open start tag with ">": text follows on the same line.
    void EndStartTagInline();
    /// Element text, escaped; ends an open start tag with ">". Empty text writes nothing (an
    /// element without content stays <x/>).
    void Text(std::string_view text);
    /// Text that holds nothing to escape (base64, numbers, offset lines), as it is.
    void RawText(std::string_view text);
    /// "/>" and CR LF while the start tag is open, else "</name>" and CR LF.
    void EndElement();
    /// EndElement for an element the caller names: a name other than that of the open element
    /// is a fault of the writer (std::logic_error), never a document with crossed tags.
    void EndElement(std::string_view name);
    /// StartElement, Text, EndElement.
    void Element(std::string_view name, std::string_view text);

    /// The offset in the file of the next byte.
    uint64_t Tell() const noexcept { return m_out.Tell() + m_buffer.size(); }
    /// The SHA-1 of every byte so far (COutputFile::Sha1SoFar after a flush).
    std::string Sha1SoFar();
    /// Writes what is buffered to the file.
    void Flush();

private:
    void CloseStartTag(const char* ending);
    /// Sends the buffer to the file once it holds kBufferBytes or more.
    void SpillWhenFull() {
        if (m_buffer.size() >= kBufferBytes) Flush();
    }

    COutputFile& m_out;
    std::string m_buffer;
    std::vector<std::string> m_open;
    bool m_startTagOpen = false;
};

}  // namespace LMV
}  // namespace QORV
