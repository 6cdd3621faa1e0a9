#include "platform/markup/markup_document.h"

#include <charconv>
#include <cstdint>
#include <pugixml.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/file_io.h"
#include "platform/markup/xml_text.h"

namespace lumivane {
namespace platform {

namespace {

using pugi::xml_node;
using pugi::xml_node_struct;

/// Everything a document may hold is kept, so that a loaded document is written back whole.
/// Fragment parsing keeps text found outside the root element, which the parser would otherwise
/// drop silently, so that Parse can reject it.
constexpr unsigned int kParseOptions = pugi::parse_full | pugi::parse_fragment;

const char kLineEnd[] = "\r\n";

xml_node Node(xml_node_struct* handle) { return xml_node(handle); }

bool IsElement(const xml_node& node) { return node.type() == pugi::node_element; }

bool IsText(const xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

bool Matches(const xml_node& node, const std::string& name) {
    return IsElement(node) && (name.empty() || name == node.name());
}

/// The first element from `node` on (itself included) named `name`, or a null node.
xml_node FindFrom(xml_node node, const std::string& name) {
    while (node && !Matches(node, name)) node = node.next_sibling();
    return node;
}

xml_node PreviousElement(xml_node node) {
    node = node.previous_sibling();
    while (node && !IsElement(node)) node = node.previous_sibling();
    return node;
}

bool HasElementChild(const xml_node& node) {
    for (xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (IsElement(child)) return true;
    }
    return false;
}

// ---- text form -------------------------------------------------------------------------------

/// A value as the document can store it: the document keeps NUL-terminated text, so an embedded
/// NUL, which XML cannot carry either, becomes U+FFFD instead of cutting the rest off.
std::string Storable(const std::string& value) {
    if (value.find('\0') == std::string::npos) return value;
    std::string stored;
    for (const char c : value) {
        if (c == '\0')
            stored += kXmlReplacementCharacter;
        else
            stored += c;
    }
    return stored;
}

/// Where the document's text goes, with its encoding: UTF-8 as the document holds it, or
/// ISO-8859-1 for a file whose declaration names it. In ISO-8859-1 a character above U+00FF
/// is written as a character reference in text and attribute values, and between two CDATA
/// sections inside one; a name, comment or processing instruction holding one cannot be
/// written, which Representable() then tells.
class TextSink {
public:
    explicit TextSink(bool latin1) : m_latin1(latin1) {}

    /// Markup of this class's own: ASCII, written as it is.
    void Markup(std::string_view ascii) { m_out += ascii; }
    void Text(std::string_view text) { Encode(AppendEscapedText, text, Context::Reference); }
    void Attribute(std::string_view text) { Encode(AppendEscapedAttribute, text, Context::Reference); }
    /// Names, comments, processing instructions, the document type.
    void Verbatim(std::string_view text) { Encode(AppendValidXmlCharacters, text, Context::Verbatim); }
    /// A CDATA section holding `text`; one holding "]]>" is split over two sections.
    void Cdata(std::string_view text) {
        std::string value;
        AppendValidXmlCharacters(value, text);
        std::string sections = "<![CDATA[";
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value.compare(i, 3, "]]>") == 0) {
                sections += "]]]]><![CDATA[>";
                i += 2;
            } else {
                sections += value[i];
            }
        }
        sections += "]]>";
        Encode(AppendValidXmlCharacters, sections, Context::Cdata);
    }

    bool Representable() const { return m_representable; }
    std::string Take() { return std::move(m_out); }

private:
    /// Where a character ISO-8859-1 cannot hold stands.
    enum class Context { Reference, Cdata, Verbatim };

    /// Appends `text` written by `append` (well-formed UTF-8 out), transcoded when needed.
    void Encode(void (*append)(std::string&, std::string_view), std::string_view text, Context context) {
        if (!m_latin1) {
            append(m_out, text);
            return;
        }
        m_scratch.clear();
        append(m_scratch, text);
        const auto* s = reinterpret_cast<const unsigned char*>(m_scratch.data());
        const std::size_t size = m_scratch.size();
        for (std::size_t i = 0; i < size;) {
            // The appending functions write well-formed UTF-8 only.
            char32_t c = s[i];
            std::size_t length = 1;
            if (c >= 0xF0) {
                length = 4;
                c &= 0x07;
            } else if (c >= 0xE0) {
                length = 3;
                c &= 0x0F;
            } else if (c >= 0xC0) {
                length = 2;
                c &= 0x1F;
            }
            for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (s[i + k] & 0x3Fu);
            i += length;
            if (c <= 0xFF) {
                m_out += static_cast<char>(static_cast<unsigned char>(c));
                continue;
            }
            if (context == Context::Verbatim) {
                m_representable = false;
                continue;
            }
            if (context == Context::Cdata) m_out += "]]>";
            char digits[16];
            const std::to_chars_result written =
                std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(c));
            m_out += "&#";
            m_out.append(digits, written.ptr);
            m_out += ';';
            if (context == Context::Cdata) m_out += "<![CDATA[";
        }
    }

    std::string m_out;
    std::string m_scratch;
    bool m_latin1;
    bool m_representable = true;
};

void AppendAttributes(TextSink& out, const xml_node& node) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        out.Markup(" ");
        out.Verbatim(attribute.name());
        out.Markup("=\"");
        out.Attribute(attribute.value());
        out.Markup("\"");
    }
}

/// A text or CDATA node as it stands inside its element (no line end).
void AppendInline(TextSink& out, const xml_node& node) {
    if (node.type() == pugi::node_pcdata) {
        out.Text(node.value());
    } else {
        out.Cdata(node.value());
    }
}

void AppendClosingTag(TextSink& out, const xml_node& node) {
    out.Markup("</");
    out.Verbatim(node.name());
    out.Markup(">");
    out.Markup(kLineEnd);
}

/// An element's start: the whole element when it is empty or holds text only (then false),
/// else its start tag on a line of its own (then true: its children and end tag follow).
bool AppendElementStart(TextSink& out, const xml_node& node) {
    out.Markup("<");
    out.Verbatim(node.name());
    AppendAttributes(out, node);
    if (!node.first_child()) {
        out.Markup("/>");
        out.Markup(kLineEnd);
        return false;
    }
    out.Markup(">");
    bool textOnly = true;
    for (xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (!IsText(child)) textOnly = false;
    }
    if (!textOnly) {
        out.Markup(kLineEnd);
        return true;
    }
    for (xml_node child = node.first_child(); child; child = child.next_sibling()) AppendInline(out, child);
    AppendClosingTag(out, node);
    return false;
}

/// One node other than an element, with its line end.
void AppendLeaf(TextSink& out, const xml_node& node) {
    switch (node.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
            AppendInline(out, node);
            break;
        case pugi::node_comment:
            out.Markup("<!--");
            out.Verbatim(node.value());
            out.Markup("-->");
            break;
        case pugi::node_pi:
            out.Markup("<?");
            out.Verbatim(node.name());
            if (*node.value() != '\0') {
                out.Markup(" ");
                out.Verbatim(node.value());
            }
            out.Markup("?>");
            break;
        case pugi::node_declaration:
            out.Markup("<?");
            out.Verbatim(node.name());
            AppendAttributes(out, node);
            out.Markup("?>");
            break;
        case pugi::node_doctype:
            out.Markup("<!DOCTYPE ");
            out.Verbatim(node.value());
            out.Markup(">");
            break;
        default:
            return;
    }
    out.Markup(kLineEnd);
}

/// Everything inside `top`, each line ended by CR LF. The tree is walked without recursion, so
/// that a loaded document nested however deeply cannot exhaust the stack.
void AppendContent(TextSink& out, const xml_node& top) {
    xml_node node = top.first_child();
    while (node) {
        const bool entered = IsElement(node) ? AppendElementStart(out, node) : (AppendLeaf(out, node), false);
        if (entered) {
            node = node.first_child();
            continue;
        }
        // On to the next sibling, ending each element on the way up.
        while (node != top && !node.next_sibling()) {
            node = node.parent();
            if (node != top) AppendClosingTag(out, node);
        }
        node = node != top ? node.next_sibling() : xml_node();
    }
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

/// True when the document's XML declaration names ISO-8859-1, under one of the two names the
/// parser decodes it for.
bool DeclaresLatin1(const pugi::xml_document& document) {
    for (xml_node node = document.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_declaration) continue;
        const std::string_view encoding = node.attribute("encoding").value();
        return EqualsIgnoringAsciiCase(encoding, "ISO-8859-1") || EqualsIgnoringAsciiCase(encoding, "latin1");
    }
    return false;
}

/// True when every element, attribute and processing-instruction name below `top` is an XML
/// name. The parser lets through names of any bytes from 0x80 on, which would be written as
/// text no XML reader accepts.
bool NamesAreXmlNames(const xml_node& top) {
    xml_node node = top.first_child();
    while (node) {
        const pugi::xml_node_type type = node.type();
        if ((type == pugi::node_element || type == pugi::node_pi) && !IsXmlName(node.name())) return false;
        for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            if (!IsXmlName(attribute.name())) return false;
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != top && !node.next_sibling()) node = node.parent();
        node = node != top ? node.next_sibling() : xml_node();
    }
    return true;
}

// ---- parsing ---------------------------------------------------------------------------------

/// Parses `size` bytes into `document`. A well-formed document has exactly one element at its
/// top level, no text there and XML names only (the parser itself lets all three pass).
bool Parse(pugi::xml_document& document, const char* text, std::size_t size, pugi::xml_encoding encoding) {
    document.reset();
    // Text files of the platform may end with a Ctrl-Z.
    if (size > 0 && text[size - 1] == '\x1a') --size;
    if (size == 0) return false;
    const pugi::xml_parse_result result = document.load_buffer(text, size, kParseOptions, encoding);
    bool wellFormed = result && NamesAreXmlNames(document);
    int elements = 0;
    for (xml_node node = document.first_child(); wellFormed && node; node = node.next_sibling()) {
        if (IsElement(node)) ++elements;
        if (IsText(node)) wellFormed = false;
    }
    if (!wellFormed || elements != 1) {
        document.reset();
        return false;
    }
    return true;
}

// ---- copying positions -----------------------------------------------------------------------

/// The child indices that lead from the document to `node` (empty for the document itself).
std::vector<std::size_t> PathOf(xml_node_struct* handle) {
    std::vector<std::size_t> path;
    for (xml_node node = Node(handle); node && node.parent(); node = node.parent()) {
        std::size_t index = 0;
        for (xml_node before = node.previous_sibling(); before; before = before.previous_sibling()) ++index;
        path.push_back(index);
    }
    return std::vector<std::size_t>(path.rbegin(), path.rend());
}

xml_node_struct* Follow(const pugi::xml_document& document, const std::vector<std::size_t>& path) {
    xml_node node = document;
    for (const std::size_t index : path) {
        node = node.first_child();
        for (std::size_t i = 0; i < index; ++i) node = node.next_sibling();
    }
    return node.internal_object();
}

}  // namespace

// ---- life cycle ------------------------------------------------------------------------------

CMarkupSTL::CMarkupSTL() : m_document(std::make_unique<pugi::xml_document>()) { ResetPos(); }

CMarkupSTL::CMarkupSTL(const std::string& text) : CMarkupSTL() {
    // A text that does not parse leaves the document empty, which is what the caller sees.
    static_cast<void>(SetDoc(text));
}

CMarkupSTL::CMarkupSTL(const CMarkupSTL& other) : CMarkupSTL() { *this = other; }

CMarkupSTL& CMarkupSTL::operator=(const CMarkupSTL& other) {
    if (this == &other) return *this;
    if (!other.m_document) {  // a moved-from document is empty
        Clear();
        return *this;
    }
    auto copy = std::make_unique<pugi::xml_document>();
    copy->reset(*other.m_document);
    xml_node_struct* parent = Follow(*copy, PathOf(other.m_parent));
    xml_node_struct* main = other.m_main != nullptr ? Follow(*copy, PathOf(other.m_main)) : nullptr;
    xml_node_struct* child = other.m_child != nullptr ? Follow(*copy, PathOf(other.m_child)) : nullptr;
    m_document = std::move(copy);
    m_parent = parent;
    m_main = main;
    m_child = child;
    return *this;
}

// The moved-from document is left empty and usable. Node handles stay valid when the document
// object moves, because it is held by pointer.
CMarkupSTL::CMarkupSTL(CMarkupSTL&& other) noexcept
    : m_document(std::move(other.m_document)),
      m_parent(std::exchange(other.m_parent, nullptr)),
      m_main(std::exchange(other.m_main, nullptr)),
      m_child(std::exchange(other.m_child, nullptr)) {}

CMarkupSTL& CMarkupSTL::operator=(CMarkupSTL&& other) noexcept {
    if (this != &other) {
        std::swap(m_document, other.m_document);
        std::swap(m_parent, other.m_parent);
        std::swap(m_main, other.m_main);
        std::swap(m_child, other.m_child);
        if (other.m_document) other.Clear();
    }
    return *this;
}

CMarkupSTL::~CMarkupSTL() = default;

// ---- whole document --------------------------------------------------------------------------

bool CMarkupSTL::SetDoc(const std::string& text) {
    if (!m_document) m_document = std::make_unique<pugi::xml_document>();
    const bool parsed = Parse(*m_document, text.data(), text.size(), pugi::encoding_utf8);
    ResetPos();
    return parsed;
}

std::string CMarkupSTL::GetDoc() const {
    if (!m_document) return std::string();
    TextSink out(false);
    AppendContent(out, *m_document);
    return out.Take();
}

bool CMarkupSTL::Load(const std::string& path) {
    std::string content;
    if (ReadFile(path, kMaxLoadBytes, content)) {
        Clear();
        return false;
    }
    if (!m_document) m_document = std::make_unique<pugi::xml_document>();
    const bool parsed = Parse(*m_document, content.data(), content.size(), pugi::encoding_auto);
    ResetPos();
    return parsed;
}

bool CMarkupSTL::GetEncodedDoc(std::string& bytes) const {
    bytes.clear();
    if (!m_document) return true;
    TextSink out(DeclaresLatin1(*m_document));
    AppendContent(out, *m_document);
    if (!out.Representable()) return false;
    bytes = out.Take();
    return true;
}

bool CMarkupSTL::Save(const std::string& path) const {
    std::string text;
    if (!GetEncodedDoc(text)) return false;
    // Not truncated on opening: the lock is taken first, so a file another writer is busy with
    // is left alone.
    OpenOptions options;
    options.access = FileAccess::Write;
    options.create = true;
    options.lockForWriting = true;
    FileDescriptor file;
    return !OpenFile(path, options, file) && !Truncate(file, 0) &&
           !WriteAll(file, text.data(), text.size()) && !Sync(file) && !file.Close();
}

void CMarkupSTL::Clear() {
    if (m_document)
        m_document->reset();
    else
        m_document = std::make_unique<pugi::xml_document>();
    ResetPos();
}

// ---- position --------------------------------------------------------------------------------

void CMarkupSTL::ResetPos() {
    m_parent = m_document ? m_document->internal_object() : nullptr;
    m_main = nullptr;
    m_child = nullptr;
}

void CMarkupSTL::ResetMainPos() {
    m_main = nullptr;
    m_child = nullptr;
}

void CMarkupSTL::ResetChildPos() { m_child = nullptr; }

bool CMarkupSTL::FindElem(const std::string& name) {
    if (m_parent == nullptr) return false;
    const xml_node start = m_main != nullptr ? Node(m_main).next_sibling() : Node(m_parent).first_child();
    const xml_node found = FindFrom(start, name);
    if (!found) return false;
    m_main = found.internal_object();
    m_child = nullptr;
    return true;
}

bool CMarkupSTL::FindChildElem(const std::string& name) {
    if (m_main == nullptr && !FindElem()) return false;
    const xml_node start = m_child != nullptr ? Node(m_child).next_sibling() : Node(m_main).first_child();
    const xml_node found = FindFrom(start, name);
    if (!found) return false;
    m_child = found.internal_object();
    return true;
}

bool CMarkupSTL::IntoElem() {
    if (m_main == nullptr) return false;
    m_parent = m_main;
    m_main = m_child;
    m_child = nullptr;
    return true;
}

bool CMarkupSTL::OutOfElem() {
    if (m_parent == nullptr || !Node(m_parent).parent()) return false;
    m_child = m_main;
    m_main = m_parent;
    m_parent = Node(m_parent).parent().internal_object();
    return true;
}

// ---- reading ---------------------------------------------------------------------------------

namespace {

std::string TagName(xml_node_struct* handle) {
    return handle != nullptr ? Node(handle).name() : std::string();
}

std::string Data(xml_node_struct* handle) {
    std::string data;
    if (handle == nullptr) return data;
    const xml_node node = Node(handle);
    if (HasElementChild(node)) return data;
    for (xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (IsText(child)) data += child.value();
    }
    return data;
}

std::string Attribute(xml_node_struct* handle, const std::string& name) {
    if (handle == nullptr) return std::string();
    return Node(handle).attribute(name.c_str()).value();
}

bool SetAttribute(xml_node_struct* handle, const std::string& name, const std::string& value) {
    if (handle == nullptr || !IsXmlName(name)) return false;
    xml_node node = Node(handle);
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    if (!attribute) attribute = node.append_attribute(name.c_str());
    return attribute && attribute.set_value(Storable(value).c_str());
}

bool SetText(xml_node_struct* handle, const std::string& data) {
    if (handle == nullptr) return false;
    xml_node node = Node(handle);
    if (HasElementChild(node)) return false;
    while (node.first_child()) node.remove_child(node.first_child());
    return data.empty() || node.append_child(pugi::node_pcdata).set_value(Storable(data).c_str());
}

/// A new element named `name` with text `data`, after `after` or else at the end of `parent`.
xml_node_struct* NewElement(xml_node_struct* parent, xml_node_struct* after, const std::string& name,
                            const std::string& data) {
    if (parent == nullptr || !IsXmlName(name)) return nullptr;
    xml_node node = after != nullptr ? Node(parent).insert_child_after(pugi::node_element, Node(after))
                                     : Node(parent).append_child(pugi::node_element);
    if (!node) return nullptr;
    if (!node.set_name(name.c_str()) || !SetText(node.internal_object(), data)) {
        Node(parent).remove_child(node);
        return nullptr;
    }
    return node.internal_object();
}

}  // namespace

std::string CMarkupSTL::GetTagName() const { return TagName(m_main); }
std::string CMarkupSTL::GetChildTagName() const { return TagName(m_child); }
std::string CMarkupSTL::GetData() const { return Data(m_main); }
std::string CMarkupSTL::GetChildData() const { return Data(m_child); }
std::string CMarkupSTL::GetAttrib(const std::string& name) const { return Attribute(m_main, name); }
std::string CMarkupSTL::GetChildAttrib(const std::string& name) const { return Attribute(m_child, name); }

// ---- building --------------------------------------------------------------------------------

bool CMarkupSTL::AddElem(const std::string& name, const std::string& data) {
    if (!m_document) Clear();  // a moved-from document starts empty
    xml_node_struct* node = NewElement(m_parent, m_main, name, data);
    if (node == nullptr) return false;
    m_main = node;
    m_child = nullptr;
    return true;
}

bool CMarkupSTL::AddChildElem(const std::string& name, const std::string& data) {
    if (m_main == nullptr) return false;
    xml_node_struct* node = NewElement(m_main, m_child, name, data);
    if (node == nullptr) return false;
    m_child = node;
    return true;
}

bool CMarkupSTL::SetAttrib(const std::string& name, const std::string& value) {
    return SetAttribute(m_main, name, value);
}

bool CMarkupSTL::SetAttrib(const std::string& name, int value) {
    return SetAttribute(m_main, name, std::to_string(value));
}

bool CMarkupSTL::SetChildAttrib(const std::string& name, const std::string& value) {
    return SetAttribute(m_child, name, value);
}

bool CMarkupSTL::SetChildAttrib(const std::string& name, int value) {
    return SetAttribute(m_child, name, std::to_string(value));
}

bool CMarkupSTL::SetData(const std::string& data) { return SetText(m_main, data); }

bool CMarkupSTL::SetChildData(const std::string& data) { return SetText(m_child, data); }

bool CMarkupSTL::RemoveElem() {
    if (m_main == nullptr) return false;
    const xml_node removed = Node(m_main);
    const xml_node before = PreviousElement(removed);
    Node(m_parent).remove_child(removed);
    m_main = before.internal_object();
    m_child = nullptr;
    return true;
}

bool CMarkupSTL::RemoveChildElem() {
    if (m_child == nullptr) return false;
    const xml_node removed = Node(m_child);
    const xml_node before = PreviousElement(removed);
    Node(m_main).remove_child(removed);
    m_child = before.internal_object();
    return true;
}

}  // namespace platform
}  // namespace lumivane
