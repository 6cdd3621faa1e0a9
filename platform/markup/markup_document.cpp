#include "platform/markup/markup_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <pugixml.hpp>
#include <utility>
#include <vector>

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

// XML 1.0 cannot carry the C0 control characters other than tab, line feed and carriage return
// (not even as character references), nor bytes that are not UTF-8, nor U+FFFE and U+FFFF. Such a
// byte is written as U+FFFD, so the text form stays well-formed whatever a value holds.
const char kReplacement[] = "\xEF\xBF\xBD";

/// The length of the well-formed UTF-8 sequence of a character XML allows that starts at `s`
/// (a lead byte of 0x80 or more), or 0. `s` ends with a NUL, which stops the look-ahead.
std::size_t SequenceLength(const unsigned char* s) {
    const unsigned char lead = s[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong forms
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong forms
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (s[1] < low || s[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    }
    if (lead == 0xEF && s[1] == 0xBF && (s[2] == 0xBE || s[2] == 0xBF)) return 0;  // U+FFFE, U+FFFF
    return length;
}

/// How text is written: as element text, as an attribute value, or as it is (names, CDATA,
/// comments, processing instructions), where only what XML cannot carry is replaced.
enum class TextKind { Content, Attribute, Verbatim };

void AppendEscaped(std::string& out, const char* text, TextKind kind) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s != '\0') {
        const unsigned char c = *s;
        if (c >= 0x80) {
            const std::size_t length = SequenceLength(s);
            if (length == 0) {
                out += kReplacement;
                ++s;
            } else {
                out.append(reinterpret_cast<const char*>(s), length);
                s += length;
            }
            continue;
        }
        ++s;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += kReplacement;
            continue;
        }
        if (kind == TextKind::Verbatim) {
            out += static_cast<char>(c);
            continue;
        }
        const bool attribute = kind == TextKind::Attribute;
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += attribute ? "&apos;" : "'";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            // A reader turns a literal CR into a line feed, and in an attribute value tab, line
            // feed and CR into blanks: references keep them.
            case '\r':
                out += "&#13;";
                break;
            case '\t':
                out += attribute ? "&#9;" : "\t";
                break;
            case '\n':
                out += attribute ? "&#10;" : "\n";
                break;
            default:
                out += static_cast<char>(c);
        }
    }
}

/// A value as the document can store it: the document keeps NUL-terminated text, so an embedded
/// NUL, which XML cannot carry either, becomes U+FFFD instead of cutting the rest off.
std::string Storable(const std::string& value) {
    if (value.find('\0') == std::string::npos) return value;
    std::string stored;
    for (const char c : value) {
        if (c == '\0')
            stored += kReplacement;
        else
            stored += c;
    }
    return stored;
}

void AppendAttributes(std::string& out, const xml_node& node) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        out += ' ';
        AppendEscaped(out, attribute.name(), TextKind::Verbatim);
        out += "=\"";
        AppendEscaped(out, attribute.value(), TextKind::Attribute);
        out += '"';
    }
}

/// A text or CDATA node as it stands inside its element (no line end).
void AppendInline(std::string& out, const xml_node& node) {
    if (node.type() == pugi::node_pcdata) {
        AppendEscaped(out, node.value(), TextKind::Content);
        return;
    }
    // A CDATA section cannot hold "]]>": such text is split over two sections.
    std::string value;
    AppendEscaped(value, node.value(), TextKind::Verbatim);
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
    AppendEscaped(out, node.name(), TextKind::Verbatim);
    out += '>';
    out += kLineEnd;
}

/// An element's start: the whole element when it is empty or holds text only (then false),
/// else its start tag on a line of its own (then true: its children and end tag follow).
bool AppendElementStart(std::string& out, const xml_node& node) {
    out += '<';
    AppendEscaped(out, node.name(), TextKind::Verbatim);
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
            AppendEscaped(out, node.value(), TextKind::Verbatim);
            out += "-->";
            break;
        case pugi::node_pi:
            out += "<?";
            AppendEscaped(out, node.name(), TextKind::Verbatim);
            if (*node.value() != '\0') {
                out += ' ';
                AppendEscaped(out, node.value(), TextKind::Verbatim);
            }
            out += "?>";
            break;
        case pugi::node_declaration:
            out += "<?";
            AppendEscaped(out, node.name(), TextKind::Verbatim);
            AppendAttributes(out, node);
            out += "?>";
            break;
        case pugi::node_doctype:
            out += "<!DOCTYPE ";
            AppendEscaped(out, node.value(), TextKind::Verbatim);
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

// ---- files -----------------------------------------------------------------------------------

class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const noexcept { return m_fd; }
    /// Closes now; false when closing reports an error (data may not have reached the file).
    bool Close() noexcept {
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool ReadWholeFile(const std::string& path, std::string& content) {
    // Not blocking: opening a FIFO would otherwise wait for a writer before the check below.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0) return false;
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    content.clear();
    char piece[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.Get(), piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        content.append(piece, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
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

CMarkupSTL::CMarkupSTL(const std::string& text) : CMarkupSTL() { SetDoc(text); }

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
    if (!ReadWholeFile(path, content)) {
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
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (file.Get() < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(file.Get(), F_OFD_SETLK, &lock) != 0) return false;
    if (::ftruncate(file.Get(), 0) != 0) return false;
    if (!WriteAll(file.Get(), text.data(), text.size())) return false;
    if (::fsync(file.Get()) != 0) return false;
    return file.Close();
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
