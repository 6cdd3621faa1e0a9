#include "platform/markup/markup_document.h"

#include <cstring>
#include <pugixml.hpp>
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

/// A name the writer can put between < and > as it is.
bool IsUsableName(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name) {
        if (std::strchr(" \t\r\n<>&'\"/=?!", c) != nullptr) return false;
    }
    return true;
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

void AppendAttributes(std::string& out, const xml_node& node) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        out += ' ';
        AppendValidXmlCharacters(out, attribute.name());
        out += "=\"";
        AppendEscapedAttribute(out, attribute.value());
        out += '"';
    }
}

/// A text or CDATA node as it stands inside its element (no line end).
void AppendInline(std::string& out, const xml_node& node) {
    if (node.type() == pugi::node_pcdata) {
        AppendEscapedText(out, node.value());
        return;
    }
    // A CDATA section cannot hold "]]>": such text is split over two sections.
    std::string value;
    AppendValidXmlCharacters(value, node.value());
    out += "<![CDATA[";
    for (const char* text = value.c_str(); *text != '\0'; ++text) {
        if (std::strncmp(text, "]]>", 3) == 0) {
            out += "]]]]><![CDATA[>";
            text += 2;
        } else {
            out += *text;
        }
    }
    out += "]]>";
}

void AppendClosingTag(std::string& out, const xml_node& node) {
    out += "</";
    AppendValidXmlCharacters(out, node.name());
    out += '>';
    out += kLineEnd;
}

/// An element's start: the whole element when it is empty or holds text only (then false),
/// else its start tag on a line of its own (then true: its children and end tag follow).
bool AppendElementStart(std::string& out, const xml_node& node) {
    out += '<';
    AppendValidXmlCharacters(out, node.name());
    AppendAttributes(out, node);
    if (!node.first_child()) {
        out += "/>";
        out += kLineEnd;
        return false;
    }
    out += '>';
    bool textOnly = true;
    for (xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (!IsText(child)) textOnly = false;
    }
    if (!textOnly) {
        out += kLineEnd;
        return true;
    }
    for (xml_node child = node.first_child(); child; child = child.next_sibling()) AppendInline(out, child);
    AppendClosingTag(out, node);
    return false;
}

/// One node other than an element, with its line end.
void AppendLeaf(std::string& out, const xml_node& node) {
    switch (node.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
            AppendInline(out, node);
            break;
        case pugi::node_comment:
            out += "<!--";
            AppendValidXmlCharacters(out, node.value());
            out += "-->";
            break;
        case pugi::node_pi:
            out += "<?";
            AppendValidXmlCharacters(out, node.name());
            if (*node.value() != '\0') {
                out += ' ';
                AppendValidXmlCharacters(out, node.value());
            }
            out += "?>";
            break;
        case pugi::node_declaration:
            out += "<?";
            AppendValidXmlCharacters(out, node.name());
            AppendAttributes(out, node);
            out += "?>";
            break;
        case pugi::node_doctype:
            out += "<!DOCTYPE ";
            AppendValidXmlCharacters(out, node.value());
            out += '>';
            break;
        default:
            return;
    }
    out += kLineEnd;
}

/// Everything inside `top`, each line ended by CR LF. The tree is walked without recursion, so
/// that a loaded document nested however deeply cannot exhaust the stack.
void AppendContent(std::string& out, const xml_node& top) {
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

// ---- parsing ---------------------------------------------------------------------------------

/// Parses `size` bytes into `document`. A well-formed document has exactly one element at its
/// top level and no text there (the parser itself lets both pass).
bool Parse(pugi::xml_document& document, const char* text, std::size_t size, pugi::xml_encoding encoding) {
    document.reset();
    // Text files of the platform may end with a Ctrl-Z.
    if (size > 0 && text[size - 1] == '\x1a') --size;
    if (size == 0) return false;
    const pugi::xml_parse_result result = document.load_buffer(text, size, kParseOptions, encoding);
    bool wellFormed = static_cast<bool>(result);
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
    std::string out;
    if (!m_document) return out;
    AppendContent(out, *m_document);
    return out;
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

bool CMarkupSTL::Save(const std::string& path) const {
    const std::string text = GetDoc();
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
    if (handle == nullptr || !IsUsableName(name)) return false;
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
    if (parent == nullptr || !IsUsableName(name)) return nullptr;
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
