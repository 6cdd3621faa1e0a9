#include "platform/markup/xml_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace lumivane::platform;

namespace {

const std::string kFffd(kXmlReplacementCharacter);

}  // namespace

TEST(XmlText, EachKindEscapesItsOwnCharacters) {
    const struct {
        std::string value;
        std::string text;
        std::string attribute;
        std::string verbatim;
    } cases[] = {
        {"a<b&c>d", "a&lt;b&amp;c&gt;d", "a&lt;b&amp;c&gt;d", "a<b&c>d"},
        {"'\"", "'\"", "&apos;&quot;", "'\""},
        {"\t\n\r", "\t\n&#13;", "&#9;&#10;&#13;", "\t\n\r"},
        {std::string("\x01\0\x7f", 3), kFffd + kFffd + "\x7f", kFffd + kFffd + "\x7f",
         kFffd + kFffd + "\x7f"},
        {"\xC2\xB5\xF0\x9D\x84\x9E", "\xC2\xB5\xF0\x9D\x84\x9E", "\xC2\xB5\xF0\x9D\x84\x9E",
         "\xC2\xB5\xF0\x9D\x84\x9E"},
        {"\xFF<", kFffd + "&lt;", kFffd + "&lt;", kFffd + "<"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        // Each function appends to what the buffer holds.
        std::string text = "[", attribute = "[", verbatim = "[";
        AppendEscapedText(text, c.value);
        AppendEscapedAttribute(attribute, c.value);
        AppendValidXmlCharacters(verbatim, c.value);
        EXPECT_EQ(text, "[" + c.text);
        EXPECT_EQ(attribute, "[" + c.attribute);
        EXPECT_EQ(verbatim, "[" + c.verbatim);
    }
}

// The ASCII forms escape as the others and write every character above U+007F, the replacement
// of what XML cannot carry included, as a decimal character reference: one per byte that is
// not part of a well-formed character, one per character that is.
TEST(XmlText, AsciiFormsWriteCharacterReferences) {
    const struct {
        std::string value;
        std::string text;
        std::string attribute;
    } cases[] = {
        {"M\xC3\xBCller \xF0\x9F\x98\x80", "M&#252;ller &#128512;", "M&#252;ller &#128512;"},
        {"a<b&c>'\"\t\n\r", "a&lt;b&amp;c&gt;'\"\t\n&#13;", "a&lt;b&amp;c&gt;&apos;&quot;&#9;&#10;&#13;"},
        {std::string("\x01\0x", 3), "&#65533;&#65533;x", "&#65533;&#65533;x"},
        {"\xFF\xE2\x82", "&#65533;&#65533;&#65533;", "&#65533;&#65533;&#65533;"},
        {"\xEF\xBF\xBE\xEF\xBF\xBD", "&#65533;&#65533;&#65533;&#65533;", "&#65533;&#65533;&#65533;&#65533;"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        std::string text = "[", attribute = "[";
        AppendEscapedTextAscii(text, c.value);
        AppendEscapedAttributeAscii(attribute, c.value);
        EXPECT_EQ(text, "[" + c.text);
        EXPECT_EQ(attribute, "[" + c.attribute);
    }
}

// A character is judged by the bytes of the view only: one cut short at the end of the view is
// replaced even when the bytes after the view would complete it.
TEST(XmlText, SequenceCutByTheEndOfTheViewIsReplaced) {
    const std::string whole = "a\xE2\x82\xAC";
    for (std::size_t cut = 2; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::string out;
        AppendEscapedText(out, std::string_view(whole.data(), cut));
        std::string expected = "a";
        for (std::size_t i = 1; i < cut; ++i) expected += kFffd;
        EXPECT_EQ(out, expected);
    }
    std::string out;
    AppendEscapedText(out, whole);
    EXPECT_EQ(out, whole);
}

// The edges of the name character ranges, as UTF-8.
TEST(XmlText, NamesAreXmlNamesInWellFormedUtf8) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"a", true},
        {"_:.-9", true},
        {"a\xC2\xB7", true},  // U+00B7 inside a name
        {"\xC2\xB7", false},  // ... but not at its start
        {"9a", false},
        {"-a", false},
        {"\xC3\x80", true},       // U+00C0
        {"\xC3\x97", false},      // U+00D7
        {"\xC3\xB7", false},      // U+00F7
        {"a\xCC\x80", true},      // U+0300 inside a name
        {"\xCD\xBE", false},      // U+037E
        {"a\xE2\x80\xBF", true},  // U+203F inside a name
        {"\xE2\x80\xBF", false},
        {"\xEF\xBF\xBD", true},       // U+FFFD
        {"\xF0\x90\x80\x80", true},   // U+10000
        {"\xF3\xAF\xBF\xBF", true},   // U+EFFFF
        {"\xF3\xB0\x80\x80", false},  // U+F0000
        {"a\xC3", false},             // cut short
        {"a\xE0\x80\x80", false},     // overlong
        {"", false},
        {"a b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsXmlName(c.name), c.valid) << c.name;
}
