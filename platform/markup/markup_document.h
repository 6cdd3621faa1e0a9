#pragma once
// CMarkupSTL: the small XML document class of the system. Readers load a document (peak lists,
// parameter-definition tables, calibration XML) and walk it with a position; writers build an
// element at a time and take the document's text. One DOM (pugixml) holds the document; the
// text is written by this class in the one form the writers rely on.
//
// Position. Three places are tracked, as in the classic markup classes:
//   parent   the element whose children form the current level (the document at the top);
//   main     the current element at that level, or none (before the first one);
//   child    the current child of the main element, or none (before its first child).
// FindElem moves main along the current level, FindChildElem moves child along the children of
// main, IntoElem makes main the parent (and child the new main), OutOfElem goes back up.
// ResetPos goes back to the document start. Searches only ever move forward from the current
// place, so elements are found in document order.
//
// Text form of GetDoc (and Save):
//   - one node per line, each line ended by CR LF, no indentation;
//   - an element without content: <x a="v"/>; with text only: <x a="v">text</x>;
//     with child elements: <x a="v">, its children on their own lines, then </x>;
//   - attribute values in double quotes and element text escaped as platform/markup/xml_text.h
//     says: in attribute values < & > ' " as &lt; &amp; &gt; &apos; &quot;, and tab, line feed
//     and CR as &#9; &#10; &#13;; in element text < & > as &lt; &amp; &gt;, and CR as &#13;;
//   - what XML cannot carry (control characters other than tab, line feed and CR, an embedded
//     NUL, bytes that are not UTF-8, U+FFFE, U+FFFF) is written as U+FFFD, one for each byte;
//   - the XML declaration, processing instructions, comments and CDATA sections are kept.
// Reading normalises line ends (CR LF and CR become LF) and decodes entities and character
// references, as XML requires; text made of white space only between elements is dropped.
//
// Names and text are UTF-8, and element, attribute and processing-instruction names are XML
// names (xml_text.h, IsXmlName): SetDoc and Load refuse a document with another name, the
// building operations another name. A file whose declaration or byte-order mark names another
// encoding (ISO-8859-1, UTF-16) is converted to UTF-8 when it is loaded. GetDoc gives UTF-8.
// Save writes the bytes the declaration names: for a declaration naming ISO-8859-1 (or
// "latin1") ISO-8859-1, with each character above U+00FF in text and attribute values written
// as a decimal character reference (&#8364;); otherwise UTF-8.

#include <cstddef>
#include <memory>
#include <string>

namespace pugi {
class xml_document;
class xml_node_struct;
}  // namespace pugi

namespace lumivane {
namespace platform {

class CMarkupSTL {
public:
    /// An empty document.
    CMarkupSTL();
    /// Parses `text` (see SetDoc).
    explicit CMarkupSTL(const std::string& text);
    /// A copy of the document with the same position.
    CMarkupSTL(const CMarkupSTL& other);
    CMarkupSTL& operator=(const CMarkupSTL& other);
    CMarkupSTL(CMarkupSTL&& other) noexcept;
    CMarkupSTL& operator=(CMarkupSTL&& other) noexcept;
    ~CMarkupSTL();

    // ---- whole document ------------------------------------------------------------------

    /// Replaces the document with the one in `text`. True when the text is well-formed XML
    /// with exactly one root element, no text outside it and XML names only (a trailing Ctrl-Z
    /// is ignored);
    /// otherwise false, and the document is empty (an empty text gives an empty document and
    /// false). The position goes to the document start.
    [[nodiscard]] bool SetDoc(const std::string& text);
    /// The document's text in the form above; empty for an empty document.
    std::string GetDoc() const;
    /// Reads the whole file at `path` and parses it as SetDoc does. False for a file that is
    /// missing, unreadable, not a regular file, larger than kMaxLoadBytes or not well-formed; the
    /// document is then empty.
    [[nodiscard]] bool Load(const std::string& path);
    /// The bytes Save writes: GetDoc's text in the encoding the declaration names. False, with
    /// `bytes` empty, when a name, comment or processing instruction holds a character the
    /// declared ISO-8859-1 cannot hold.
    [[nodiscard]] bool GetEncodedDoc(std::string& bytes) const;
    /// Writes the document's text (GetDoc's form, in the encoding its declaration names) to the
    /// file at `path` (created or truncated), holding a write lock on it while it writes. False
    /// when the file cannot be opened or locked, is not a regular file, or a write fails; and,
    /// with nothing written, when a name, comment or processing instruction holds a character
    /// the declared ISO-8859-1 cannot hold.
    [[nodiscard]] bool Save(const std::string& path) const;
    /// The largest file Load reads.
    static constexpr std::size_t kMaxLoadBytes = std::size_t{1} << 30;

    /// Empties the document; the position goes to the document start.
    void Clear();

    // ---- position ------------------------------------------------------------------------

    /// Back to the document start: the top level, before its first element.
    void ResetPos();
    /// Main position back before the first element of the current level (child cleared).
    void ResetMainPos();
    /// Child position back before the first child of the main element.
    void ResetChildPos();

    /// Moves main to the next element after it at the current level named `name` (any name
    /// when empty). False, with the position unchanged, when there is none.
    bool FindElem(const std::string& name = std::string());
    /// Moves child to the next child of the main element after it named `name` (any name when
    /// empty). Without a main element, main first moves to the first element of the current
    /// level. False, with the child position unchanged, when there is none.
    bool FindChildElem(const std::string& name = std::string());
    /// Steps into the main element: it becomes the parent and its current child the main
    /// element. False when there is no main element.
    bool IntoElem();
    /// Steps out: the parent becomes the main element again, the former main element its
    /// current child. False at the top level.
    bool OutOfElem();

    // ---- reading -------------------------------------------------------------------------

    /// The name of the main / child element; empty when there is none.
    std::string GetTagName() const;
    std::string GetChildTagName() const;
    /// The text of the main / child element: its text and CDATA content joined, empty when it
    /// has none, when it holds child elements, or when there is no such element.
    std::string GetData() const;
    std::string GetChildData() const;
    /// The value of attribute `name` of the main / child element; empty when absent.
    std::string GetAttrib(const std::string& name) const;
    std::string GetChildAttrib(const std::string& name) const;

    // ---- building ------------------------------------------------------------------------
    // Element and attribute names must be XML names (xml_text.h, IsXmlName); an operation given
    // another name leaves the document as it was and answers false.

    /// Adds an element named `name` with text `data` (none when empty) after the main element,
    /// or at the end of the current level when there is no main element; it becomes the main
    /// element and the child position is cleared.
    bool AddElem(const std::string& name, const std::string& data = std::string());
    /// Adds a child element named `name` with text `data` to the main element, after the current
    /// child or at the end of the children when there is none; it becomes the current child.
    /// False when there is no main element.
    bool AddChildElem(const std::string& name, const std::string& data = std::string());
    /// Sets attribute `name` of the main element to `value`: a new attribute is appended after
    /// the others, an existing one keeps its place. False when there is no main element.
    bool SetAttrib(const std::string& name, const std::string& value);
    bool SetAttrib(const std::string& name, int value);
    /// The same as SetAttrib (the writers add each attribute once, in the order they list).
    bool AddAttrib(const std::string& name, const std::string& value) { return SetAttrib(name, value); }
    bool AddAttrib(const std::string& name, int value) { return SetAttrib(name, value); }
    /// As SetAttrib / AddAttrib, on the current child. False when there is no child.
    bool SetChildAttrib(const std::string& name, const std::string& value);
    bool SetChildAttrib(const std::string& name, int value);
    bool AddChildAttrib(const std::string& name, const std::string& value) {
        return SetChildAttrib(name, value);
    }
    bool AddChildAttrib(const std::string& name, int value) { return SetChildAttrib(name, value); }
    /// Replaces the content of the main / child element with text `data` (none when empty).
    /// False when there is no such element or it holds child elements.
    bool SetData(const std::string& data);
    bool SetChildData(const std::string& data);
    /// Removes the main element; main moves to the element before it (none when it was the
    /// first). False when there is no main element.
    bool RemoveElem();
    /// Removes the current child; the child position moves to the child before it (none when
    /// it was the first), so a following FindChildElem continues with the next one. False when
    /// there is no current child.
    bool RemoveChildElem();

private:
    std::unique_ptr<pugi::xml_document> m_document;
    // Positions as raw node handles of m_document (null for none); the parent is never null.
    pugi::xml_node_struct* m_parent = nullptr;
    pugi::xml_node_struct* m_main = nullptr;
    pugi::xml_node_struct* m_child = nullptr;
};

}  // namespace platform
}  // namespace lumivane

using lumivane::platform::CMarkupSTL;
