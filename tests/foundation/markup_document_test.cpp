#include "platform/markup/markup_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scoped_environment.h"

using lumivane::test::TempFolder;

namespace {

const char kTable[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<voxen version=\"2\">\r\n"
    "  <parameter id=\"7\">\r\n"
    "    <name>ML1</name>\r\n"
    "    <group>A &amp; B</group>\r\n"
    "    <type><basetype>double</basetype></type>\r\n"
    "  </parameter>\r\n"
    "  <!-- a comment -->\r\n"
    "  <other/>\r\n"
    "  <parameter id=\"8\"><name><![CDATA[x<y]]></name></parameter>\r\n"
    "</voxen>\r\n";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

// ---- reading ---------------------------------------------------------------------------------

TEST(MarkupDocumentTest, WalksElementsChildrenAndLevels) {
    CMarkupSTL doc;
    ASSERT_TRUE(doc.SetDoc(kTable));
    EXPECT_FALSE(doc.FindElem("parameter"));  // not at the top level
    ASSERT_TRUE(doc.FindElem("voxen"));
    EXPECT_EQ(doc.GetTagName(), "voxen");
    EXPECT_EQ(doc.GetAttrib("version"), "2");
    EXPECT_EQ(doc.GetAttrib("missing"), "");

    ASSERT_TRUE(doc.FindChildElem("parameter"));
    EXPECT_EQ(doc.GetChildAttrib("id"), "7");
    ASSERT_TRUE(doc.IntoElem());
    EXPECT_EQ(doc.GetTagName(), "parameter");
    ASSERT_TRUE(doc.FindChildElem());
    EXPECT_EQ(doc.GetChildTagName(), "name");
    EXPECT_EQ(doc.GetChildData(), "ML1");
    ASSERT_TRUE(doc.FindChildElem());
    EXPECT_EQ(doc.GetChildData(), "A & B");
    ASSERT_TRUE(doc.FindChildElem("type"));
    EXPECT_EQ(doc.GetChildData(), "");  // holds elements
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.FindChildElem("basetype"));
    EXPECT_EQ(doc.GetChildData(), "double");
    EXPECT_FALSE(doc.FindChildElem());
    EXPECT_EQ(doc.GetChildTagName(), "basetype");  // unchanged by the failed search
    ASSERT_TRUE(doc.OutOfElem());
    EXPECT_EQ(doc.GetTagName(), "parameter");
    EXPECT_EQ(doc.GetChildTagName(), "type");
    EXPECT_FALSE(doc.FindChildElem("name"));  // searches go forward only
    ASSERT_TRUE(doc.OutOfElem());
    EXPECT_EQ(doc.GetTagName(), "voxen");
    EXPECT_EQ(doc.GetChildAttrib("id"), "7");

    // The search continues after the child found last, past comments and other elements.
    ASSERT_TRUE(doc.FindChildElem("parameter"));
    EXPECT_EQ(doc.GetChildAttrib("id"), "8");
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.FindChildElem("name"));
    EXPECT_EQ(doc.GetChildData(), "x<y");
    ASSERT_TRUE(doc.OutOfElem());
    EXPECT_FALSE(doc.FindChildElem("parameter"));
    EXPECT_FALSE(doc.OutOfElem());  // at the top

    doc.ResetPos();
    EXPECT_EQ(doc.GetTagName(), "");
    EXPECT_TRUE(doc.FindChildElem("parameter"));  // finds the main element first
    EXPECT_EQ(doc.GetTagName(), "voxen");
}

TEST(MarkupDocumentTest, KeepsElementTextAsItStandsApartFromLineEnds) {
    CMarkupSTL doc;
    ASSERT_TRUE(doc.SetDoc("<a><b> 12.5 \r\n</b><c>&#13;&lt;&#x41;</c><d>1<!--x-->2</d><e> </e></a>"));
    ASSERT_TRUE(doc.FindChildElem("b"));
    EXPECT_EQ(doc.GetChildData(), " 12.5 \n");
    ASSERT_TRUE(doc.FindChildElem("c"));
    EXPECT_EQ(doc.GetChildData(), "\r<A");
    ASSERT_TRUE(doc.FindChildElem("d"));
    EXPECT_EQ(doc.GetChildData(), "12");
    ASSERT_TRUE(doc.FindChildElem("e"));
    EXPECT_EQ(doc.GetChildData(), "");
}

TEST(MarkupDocumentTest, RejectsTextThatIsNotOneWellFormedDocument) {
    const char* const bad[] = {"",         "   ",         "<?xml version=\"1.0\"?>",
                               "<a>",      "<a></b>",     "<a/><b/>",
                               "<a/>junk", "plain text",  "<a x=1/>",
                               "text<a/>", "<a/>\x1a\x1a"};
    for (const char* text : bad) {
        CMarkupSTL doc("<old/>");
        EXPECT_FALSE(doc.SetDoc(text)) << text;
        EXPECT_EQ(doc.GetDoc(), "") << text;
        EXPECT_FALSE(doc.FindElem()) << text;
    }
}

TEST(MarkupDocumentTest, LoadsFilesAndReportsMissingOrBrokenOnes) {
    TempFolder folder;
    const std::string path = (folder.Path() / "table.xml").string();
    CMarkupSTL doc;

    EXPECT_FALSE(doc.Load(path));
    EXPECT_FALSE(doc.Load(folder.Path().string()));
    // A FIFO is not a file to load: refused at once instead of waiting for a writer.
    const std::string fifo = (folder.Path() / "fifo.xml").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(doc.Load(fifo));

    WriteFile(path, "<a><b>");
    EXPECT_FALSE(doc.Load(path));
    EXPECT_EQ(doc.GetDoc(), "");

    // A trailing Ctrl-Z is allowed; ISO-8859-1 text is converted to UTF-8.
    WriteFile(path, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a n=\"\xfc\">\xe9</a>\r\n\x1a");
    ASSERT_TRUE(doc.Load(path));
    ASSERT_TRUE(doc.FindElem("a"));
    EXPECT_EQ(doc.GetAttrib("n"), "\xc3\xbc");
    EXPECT_EQ(doc.GetData(), "\xc3\xa9");
}

// Names the parser lets through although they are not XML names: bytes that are not UTF-8, or
// characters no name may hold. GetDoc would write them as text no XML reader accepts.
TEST(MarkupDocumentTest, RejectsDocumentsWithNamesThatAreNotXmlNames) {
    const char* const bad[] = {
        "<a\xff/>",                 // not UTF-8
        "<\xc3/>",                  // a sequence cut short
        "<a\xc0\x80/>",             // an overlong form
        "<a\xed\xa0\x80/>",         // a surrogate
        "<a\xef\xbf\xbe/>",         // U+FFFE
        "<a\xc3\x97/>",             // U+00D7, no name character
        "<\xcc\x80/>",              // U+0300 cannot start a name
        "<a b\xfe=\"1\"/>",         // an attribute name
        "<a><b\x80>t</b\x80></a>",  // deeper down
        "<?p\xff x?><a/>",          // a processing instruction
        "<?xml version=\"1.0\" \xff=\"1\"?><a/>",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        CMarkupSTL doc("<old/>");
        EXPECT_FALSE(doc.SetDoc(text));
        EXPECT_EQ(doc.GetDoc(), "");
        EXPECT_FALSE(doc.FindElem());
    }
    // Names of letters from beyond ASCII are XML names.
    CMarkupSTL doc;
    ASSERT_TRUE(doc.SetDoc("<\xc3\xa9t\xc3\xa9 \xe4\xb8\xad=\"1\"><x\xc2\xb7y/></\xc3\xa9t\xc3\xa9>"));
    EXPECT_EQ(doc.GetDoc(),
              "<\xc3\xa9t\xc3\xa9 \xe4\xb8\xad=\"1\">\r\n<x\xc2\xb7y/>\r\n</\xc3\xa9t\xc3\xa9>\r\n");
}

// ---- building and the text form --------------------------------------------------------------

TEST(MarkupDocumentTest, WritesOneElementPerLineWithCrLf) {
    CMarkupSTL doc;
    ASSERT_TRUE(doc.AddElem("scan"));
    ASSERT_TRUE(doc.AddAttrib("num", 1));
    ASSERT_TRUE(doc.AddAttrib("msLevel", -2));
    EXPECT_EQ(doc.GetDoc(), "<scan num=\"1\" msLevel=\"-2\"/>\r\n");

    doc.Clear();
    ASSERT_TRUE(doc.AddElem("run"));
    ASSERT_TRUE(doc.AddChildElem("peaks", "AAAA"));
    ASSERT_TRUE(doc.AddChildAttrib("precision", "32"));
    ASSERT_TRUE(doc.AddChildElem("empty"));
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.AddChildElem("inner"));
    ASSERT_TRUE(doc.OutOfElem());
    EXPECT_EQ(doc.GetDoc(),
              "<run>\r\n"
              "<peaks precision=\"32\">AAAA</peaks>\r\n"
              "<empty>\r\n"
              "<inner/>\r\n"
              "</empty>\r\n"
              "</run>\r\n");
}

TEST(MarkupDocumentTest, EscapesAttributeValuesAndText) {
    CMarkupSTL doc;
    ASSERT_TRUE(doc.AddElem("x", "a<b & c>d 'q' \"q\""));
    ASSERT_TRUE(doc.SetAttrib("v", "a<b & c>d 'q' \"q\""));
    const std::string text = doc.GetDoc();
    EXPECT_EQ(text,
              "<x v=\"a&lt;b &amp; c&gt;d &apos;q&apos; &quot;q&quot;\">"
              "a&lt;b &amp; c&gt;d 'q' \"q\"</x>\r\n");

    CMarkupSTL back;
    ASSERT_TRUE(back.SetDoc(text));
    ASSERT_TRUE(back.FindElem("x"));
    EXPECT_EQ(back.GetAttrib("v"), "a<b & c>d 'q' \"q\"");
    EXPECT_EQ(back.GetData(), "a<b & c>d 'q' \"q\"");
}

// The text form stays well-formed XML 1.0 whatever a value holds: UTF-8 only, and of the C0
// control characters only tab, line feed and CR, which are written so that a reader gets them
// back. What XML cannot carry at all becomes U+FFFD, one for each byte.
TEST(MarkupDocumentTest, WritesWellFormedTextForAnyValue) {
    const std::string kFffd = "\xEF\xBF\xBD";
    const struct {
        std::string value;
        std::string attribute;  // as written between the quotes
        std::string text;       // as written as element text
        std::string readBack;   // what a reader gets from either
    } cases[] = {
        {"a\tb\nc\rd", "a&#9;b&#10;c&#13;d", "a\tb\nc&#13;d", "a\tb\nc\rd"},
        {"\r\n", "&#13;&#10;", "&#13;\n", "\r\n"},
        {"x\x01y\x1f\x7f", "x" + kFffd + "y" + kFffd + "\x7f", "x" + kFffd + "y" + kFffd + "\x7f",
         "x" + kFffd + "y" + kFffd + "\x7f"},
        {std::string("a\0b", 3), "a" + kFffd + "b", "a" + kFffd + "b", "a" + kFffd + "b"},
        {"\xC2\xB5\xE2\x82\xAC\xF0\x9D\x84\x9E", "\xC2\xB5\xE2\x82\xAC\xF0\x9D\x84\x9E",
         "\xC2\xB5\xE2\x82\xAC\xF0\x9D\x84\x9E", "\xC2\xB5\xE2\x82\xAC\xF0\x9D\x84\x9E"},
        {"\xFF"
         "a",
         kFffd + "a", kFffd + "a", kFffd + "a"},                    // not UTF-8
        {"a\xC3", "a" + kFffd, "a" + kFffd, "a" + kFffd},           // sequence cut short
        {"\xC0\xAF", kFffd + kFffd, kFffd + kFffd, kFffd + kFffd},  // overlong form
        {"\xED\xA0\x80", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd, kFffd + kFffd + kFffd},  // surrogate
        {"\xEF\xBF\xBE", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd, kFffd + kFffd + kFffd},  // U+FFFE
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, kFffd + kFffd + kFffd + kFffd,
         kFffd + kFffd + kFffd + kFffd},  // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        CMarkupSTL doc;
        ASSERT_TRUE(doc.AddElem("x", c.value));
        ASSERT_TRUE(doc.SetAttrib("v", c.value));
        const std::string text = doc.GetDoc();
        EXPECT_EQ(text, "<x v=\"" + c.attribute + "\">" + c.text + "</x>\r\n") << c.attribute;

        CMarkupSTL back;
        ASSERT_TRUE(back.SetDoc(text)) << text;
        ASSERT_TRUE(back.FindElem("x"));
        EXPECT_EQ(back.GetAttrib("v"), c.readBack) << c.attribute;
        EXPECT_EQ(back.GetData(), c.readBack) << c.attribute;
    }

    // The same holds for a loaded document, whose parser lets such bytes pass, CDATA and
    // comments included.
    CMarkupSTL loaded;
    ASSERT_TRUE(loaded.SetDoc("<!--\x02--><a b=\"\x03\"><![CDATA[\xFE]]><c>\x04</c></a>"));
    EXPECT_EQ(loaded.GetDoc(), "<!--" + kFffd + "-->\r\n<a b=\"" + kFffd + "\">\r\n<![CDATA[" + kFffd +
                                   "]]>\r\n<c>" + kFffd + "</c>\r\n</a>\r\n");
}

TEST(MarkupDocumentTest, RewritesALoadedDocumentInItsOwnForm) {
    CMarkupSTL doc;
    ASSERT_TRUE(doc.SetDoc("<?xml version=\"1.0\"?>\n<pklist>\n</pklist>\n"));
    ASSERT_TRUE(doc.FindElem("pklist"));
    ASSERT_TRUE(doc.SetAttrib("version", "1.0"));
    ASSERT_TRUE(doc.SetAttrib("creator", "me"));
    ASSERT_TRUE(doc.SetAttrib("version", "2.0"));  // keeps its place
    EXPECT_EQ(doc.GetDoc(), "<?xml version=\"1.0\"?>\r\n<pklist version=\"2.0\" creator=\"me\"/>\r\n");

    ASSERT_TRUE(doc.SetDoc("<!--c--><a><![CDATA[x]]>y<b/></a>"));
    EXPECT_EQ(doc.GetDoc(), "<!--c-->\r\n<a>\r\n<![CDATA[x]]>\r\ny\r\n<b/>\r\n</a>\r\n");
}

TEST(MarkupDocumentTest, WritesADocumentNestedDeeplyWithoutExhaustingTheStack) {
    constexpr int kDepth = 300000;
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += "<a>";
    for (int i = 0; i < kDepth; ++i) text += "</a>";
    CMarkupSTL doc;
    ASSERT_TRUE(doc.SetDoc(text));
    std::string expected;
    for (int i = 1; i < kDepth; ++i) expected += "<a>\r\n";
    expected += "<a/>\r\n";
    for (int i = 1; i < kDepth; ++i) expected += "</a>\r\n";
    EXPECT_TRUE(doc.GetDoc() == expected);  // no dump of a megabyte on failure
}

TEST(MarkupDocumentTest, RemovesChildrenWhileWalkingThem) {
    CMarkupSTL doc("<pklist><pk>1</pk><x/><pk>2</pk><pk>3</pk></pklist>");
    ASSERT_TRUE(doc.FindElem("pklist"));
    EXPECT_FALSE(doc.RemoveChildElem());  // no current child
    int removed = 0;
    while (doc.FindChildElem("pk")) {
        ASSERT_TRUE(doc.RemoveChildElem());
        ++removed;
    }
    EXPECT_EQ(removed, 3);
    ASSERT_TRUE(doc.AddChildElem("pk", "4"));
    ASSERT_TRUE(doc.AddChildElem("pk", "5"));
    EXPECT_EQ(doc.GetDoc(), "<pklist>\r\n<x/>\r\n<pk>4</pk>\r\n<pk>5</pk>\r\n</pklist>\r\n");

    doc.ResetChildPos();
    ASSERT_TRUE(doc.FindChildElem("x"));
    ASSERT_TRUE(doc.RemoveChildElem());
    ASSERT_TRUE(doc.AddChildElem("last"));  // without a current child: at the end
    EXPECT_FALSE(doc.FindChildElem());
    EXPECT_EQ(doc.GetDoc(), "<pklist>\r\n<pk>4</pk>\r\n<pk>5</pk>\r\n<last/>\r\n</pklist>\r\n");
}

TEST(MarkupDocumentTest, RefusesBuildingWithoutAPlaceOrAName) {
    CMarkupSTL doc;
    EXPECT_FALSE(doc.SetAttrib("a", "1"));
    EXPECT_FALSE(doc.AddChildElem("c"));
    EXPECT_FALSE(doc.SetData("t"));
    EXPECT_FALSE(doc.AddElem(""));
    EXPECT_FALSE(doc.AddElem("a b"));
    EXPECT_FALSE(doc.AddElem("<a"));
    ASSERT_TRUE(doc.AddElem("a"));
    EXPECT_FALSE(doc.SetAttrib("x=y", "1"));
    EXPECT_FALSE(doc.SetChildAttrib("b", "1"));
    ASSERT_TRUE(doc.AddChildElem("b"));
    EXPECT_FALSE(doc.SetData("text"));  // holds an element
    EXPECT_TRUE(doc.SetChildData("text"));
    EXPECT_EQ(doc.GetDoc(), "<a>\r\n<b>text</b>\r\n</a>\r\n");
}

TEST(MarkupDocumentTest, BuildingRefusesNamesThatAreNotXmlNamesAndChangesNothing) {
    const char* const bad[] = {"",
                               "a b",
                               "<a",
                               "x=y",
                               "1a",
                               "-a",
                               ".a",
                               "a;b",
                               "a,b",
                               "a(b)",
                               "a%",
                               "a\x01",
                               "a\xff",
                               "\xc3\x97",
                               "a\xc0\x80",
                               "a\xed\xa0\x80",
                               "a\xef\xbf\xbf",
                               "\xcc\x80"};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        CMarkupSTL doc("<a><b/></a>");
        ASSERT_TRUE(doc.FindElem("a") && doc.FindChildElem("b"));
        const std::string before = doc.GetDoc();
        EXPECT_FALSE(doc.AddChildElem(name));
        EXPECT_FALSE(doc.SetAttrib(name, "1"));
        EXPECT_FALSE(doc.SetAttrib(name, 1));
        EXPECT_FALSE(doc.SetChildAttrib(name, "1"));
        EXPECT_FALSE(doc.AddElem(name));
        EXPECT_EQ(doc.GetDoc(), before);
        EXPECT_EQ(doc.GetTagName(), "a");  // the position stays too
        EXPECT_EQ(doc.GetChildTagName(), "b");
    }
    const char* const good[] = {"a",          "_x",       ":x",       "a-b.c9",
                                "x\xc2\xb7y", "\xc3\xa9", "\xd0\x96", "\xf0\x90\x80\x80"};
    for (const char* name : good) {
        SCOPED_TRACE(name);
        CMarkupSTL doc;
        ASSERT_TRUE(doc.AddElem(name));
        ASSERT_TRUE(doc.SetAttrib(name, "v"));
        ASSERT_TRUE(doc.AddChildElem(name, "t"));
        CMarkupSTL again;
        ASSERT_TRUE(again.SetDoc(doc.GetDoc()));
        ASSERT_TRUE(again.FindChildElem(name));
        EXPECT_EQ(again.GetAttrib(name), "v");
        EXPECT_EQ(again.GetChildData(), "t");
    }
}

// A file declared ISO-8859-1 is saved in ISO-8859-1: its bytes read back as the same
// characters; characters beyond ISO-8859-1 are written as character references.
TEST(MarkupDocumentTest, SavesADocumentDeclaredIso88591InIso88591) {
    TempFolder folder;
    const std::string path = (folder.Path() / "latin1.xml").string();
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a n=\"\xfc\">caf\xe9</a>\r\n";
    WriteFile(path, latin1);
    CMarkupSTL doc;
    ASSERT_TRUE(doc.Load(path));
    ASSERT_TRUE(doc.Save(path));
    EXPECT_EQ(ReadFile(path), latin1);
    // The bytes Save writes, for writers that place the file themselves.
    std::string bytes;
    ASSERT_TRUE(doc.GetEncodedDoc(bytes));
    EXPECT_EQ(bytes, latin1);

    ASSERT_TRUE(doc.FindElem("a"));
    ASSERT_TRUE(doc.SetAttrib("m", "\xe2\x82\xac\xc3\xbc\xf0\x9d\x84\x9e"));  // euro sign, u umlaut, G clef
    ASSERT_TRUE(doc.SetData("caf\xc3\xa9 \xce\xa9 <&>"));
    ASSERT_TRUE(doc.Save(path));
    EXPECT_EQ(ReadFile(path),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
              "<a n=\"\xfc\" m=\"&#8364;\xfc&#119070;\">caf\xe9 &#937; &lt;&amp;&gt;</a>\r\n");
    CMarkupSTL reloaded;
    ASSERT_TRUE(reloaded.Load(path));
    ASSERT_TRUE(reloaded.FindElem("a"));
    EXPECT_EQ(reloaded.GetAttrib("n"), "\xc3\xbc");
    EXPECT_EQ(reloaded.GetAttrib("m"), "\xe2\x82\xac\xc3\xbc\xf0\x9d\x84\x9e");
    EXPECT_EQ(reloaded.GetData(), "caf\xc3\xa9 \xce\xa9 <&>");
    // GetDoc stays UTF-8, whatever the declaration says.
    EXPECT_EQ(reloaded.GetDoc(), doc.GetDoc());

    // A CDATA section is split around a character reference; "latin1" names the same encoding.
    CMarkupSTL cdata("<?xml version=\"1.0\" encoding=\"latin1\"?><a><![CDATA[<\xe2\x82\xac\xc3\xa9>]]></a>");
    ASSERT_TRUE(cdata.Save(path));
    EXPECT_EQ(
        ReadFile(path),
        "<?xml version=\"1.0\" encoding=\"latin1\"?>\r\n<a><![CDATA[<]]>&#8364;<![CDATA[\xe9>]]></a>\r\n");
    ASSERT_TRUE(reloaded.Load(path));
    ASSERT_TRUE(reloaded.FindElem("a"));
    EXPECT_EQ(reloaded.GetData(), "<\xe2\x82\xac\xc3\xa9>");
}

// Where no character reference may stand, a character ISO-8859-1 cannot hold cannot be saved
// under its declaration: Save fails and leaves the file alone.
TEST(MarkupDocumentTest, SaveRefusesANameOrCommentIso88591CannotHold) {
    TempFolder folder;
    const std::string path = (folder.Path() / "latin1.xml").string();
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    CMarkupSTL name(declaration + "<a/>");
    ASSERT_TRUE(name.FindElem("a") && name.AddChildElem("\xd0\x96"));
    CMarkupSTL comment(declaration + "<a><!-- \xe2\x82\xac --></a>");
    for (const CMarkupSTL* doc : {&name, &comment}) {
        WriteFile(path, "old");
        EXPECT_FALSE(doc->Save(path));
        EXPECT_EQ(ReadFile(path), "old");
    }
    // The same documents declared otherwise are saved in UTF-8.
    CMarkupSTL utf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><!-- \xe2\x82\xac --></a>");
    ASSERT_TRUE(utf8.Save(path));
    EXPECT_EQ(ReadFile(path), utf8.GetDoc());
}

TEST(MarkupDocumentTest, SavesAndLoadsTheSameText) {
    TempFolder folder;
    const std::string path = (folder.Path() / "out.xml").string();
    WriteFile(path, std::string(4096, 'z'));  // longer than the new text: truncated

    CMarkupSTL doc("<?xml version=\"1.0\"?><pklist version=\"1.0\"><pk><mass>1.5</mass></pk></pklist>");
    ASSERT_TRUE(doc.Save(path));
    EXPECT_EQ(ReadFile(path), doc.GetDoc());

    CMarkupSTL loaded;
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(loaded.GetDoc(), doc.GetDoc());

    EXPECT_FALSE(doc.Save((folder.Path() / "no-such-folder" / "out.xml").string()));
    // A FIFO without a reader is refused at once instead of waiting for one, a folder too.
    const std::string fifo = (folder.Path() / "fifo.xml").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(doc.Save(fifo));
    EXPECT_FALSE(doc.Save(folder.Path().string()));
}

TEST(MarkupDocumentTest, CopiesKeepTheirOwnDocumentAndPosition) {
    CMarkupSTL doc("<a><b/><c><d/></c></a>");
    ASSERT_TRUE(doc.FindElem());
    ASSERT_TRUE(doc.FindChildElem("c"));
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.FindChildElem("d"));

    CMarkupSTL copy(doc);
    EXPECT_EQ(copy.GetTagName(), "c");
    EXPECT_EQ(copy.GetChildTagName(), "d");
    ASSERT_TRUE(copy.SetChildAttrib("k", "v"));
    EXPECT_EQ(doc.GetChildAttrib("k"), "");

    CMarkupSTL moved(std::move(copy));
    EXPECT_EQ(moved.GetChildAttrib("k"), "v");
    ASSERT_TRUE(moved.OutOfElem());
    EXPECT_EQ(moved.GetTagName(), "a");
    const CMarkupSTL fromMovedFrom(copy);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(fromMovedFrom.GetDoc(), "");
    EXPECT_TRUE(copy.AddElem("fresh"));  // NOLINT(bugprone-use-after-move): left empty and usable
    EXPECT_EQ(copy.GetDoc(), "<fresh/>\r\n");
}
