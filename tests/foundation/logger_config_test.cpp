/*
 * Turns logging configuration XML into LoggerSettings and checks what comes out: sinks,
 * thresholds, error reports and the order in which files are searched. Errors surface on the
 * standard error stream rather than as exceptions, so applyText and search capture that stream
 * while the settings are constructed and hand back both results. The tests then read the report
 * and ask resolve_logger for the effective sinks and threshold. Text that fails to parse and text
 * that parses but cannot be used give different reports; expectBuiltIn confirms that the default
 * took over. Tests of sink creation pass in their own registry of factories, which count or record
 * what is built.
 */
#include "foundation/logger/src/lib/logger_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/property_tree/ptree.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "foundation/logger/src/lib/console_sinks.h"
#include "foundation/sysutils/src/lib/system_info.h"
#include "tests/support/temp_folder.h"

using namespace qorv::logging;
using namespace qorv::logging::impl;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;
using lumivane::test::TempFolder;

namespace {

// Reported when the XML parses but its content is unusable. Text that does not parse gets a
// different message, so the presence of this one shows which of the two failures happened.
const char* const kFallbackReport =
    "XML analysis error: The resulting configuration is unusable - Falling back to default configuration:\n";

/// A configuration with one silent sink (the system log, never written here) and the root at
/// `level`, so the level shows which configuration was applied.
std::string rootAt(const std::string& level) {
    // The level is inserted without escaping. With "WARN" the threshold equals that of the
    // built-in configuration, so such a test also has to look at the report or the sink type to
    // know which one applied.
    return "<qorv-logconf><sink name=\"quiet\" class=\"qorv.logging.DebugOutputSink\"/>"
           "<root level=\"" +
           level + "\"><sink ref=\"quiet\"/></root></qorv-logconf>";
}

/// True when `settings` is the built-in configuration: one standard-error sink at TRACE, root at
/// WARN (nothing of the libraries reaches standard output).
void expectBuiltIn(const LoggerSettings& settings) {
    // An arbitrary name will do: it resolves to the root entry, and the result carries the name
    // that was asked for, not that of the entry.
    const ResolvedLogger resolved = settings.resolve_logger("qorv.any.name");
    EXPECT_EQ(resolved.name, "qorv.any.name");
    EXPECT_EQ(resolved.threshold, Level::WARN);
    // Stops before sinks[0] is read from an empty list. A failed ASSERT returns from this helper
    // only; the calling test carries on.
    ASSERT_EQ(resolved.sinks.size(), 1u);
    // The sink type is the decisive check, because several test configurations also put their root
    // at WARN but use a DebugOutputSink.
    EXPECT_NE(dynamic_cast<StdErrSink*>(resolved.sinks[0].sink.get()), nullptr);
    EXPECT_EQ(resolved.sinks[0].level, Level::TRACE);
}

/// The settings of `xml` and what the library reported on the standard error stream meanwhile.
struct Applied {
    std::unique_ptr<LoggerSettings> settings;
    std::string report;
};

// Runs one configuration through the parser with standard error captured. GoogleTest allows a
// single capture of that stream at a time, so calls must not be nested or wrapped in another
// capture.
Applied applyText(const std::string& xml, const SinkClassRegistry& classes = sink_class_registry()) {
    // Static because the settings receive its address and are returned to the caller; a local
    // mutex would be gone while they are still in use.
    static std::mutex outputMutex;
    ::testing::internal::CaptureStderr();
    auto settings = std::make_unique<LoggerSettings>(&outputMutex, xml, classes);
    // Reading the captured text also ends the capture, so the stream is restored before the test
    // makes its checks.
    return Applied{std::move(settings), ::testing::internal::GetCapturedStderr()};
}

// Replaces the file if it exists, which lets a test rewrite the same path step by step. Binary
// mode keeps line ends as given, and the stream closes on return, so the content is complete
// before a search reads it.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// ---- the built-in configuration ------------------------------------------------------------------

TEST(LoggingConfiguration, BuiltInTextIsOneStdErrSinkWithTheRootAtWarn) {
    // The built-in text goes through the same parser as user text, so a mistake in it would show
    // up as a report here.
    const Applied applied = applyText(default_configuration());
    EXPECT_THAT(applied.report, IsEmpty());
    expectBuiltIn(*applied.settings);
}

// Size and lookups work together: seven different names are each found and the size is seven, so
// there is no eighth class. Registering a new sink class means extending both.
TEST(LoggingConfiguration, RegistryKnowsExactlyTheSevenSinkClasses) {
    const SinkClassRegistry& classes = sink_class_registry();
    EXPECT_EQ(classes.size(), 7u);
    for (const char* name : {"qorv.logging.NullSink", "qorv.logging.ConsoleSink", "qorv.logging.StdOutSink",
                             "qorv.logging.StdErrSink", "qorv.logging.DebugOutputSink",
                             "qorv.logging.RollingFileSink", "qorv.logging.AsyncSink"}) {
        EXPECT_EQ(classes.count(name), 1u) << name;
    }
}

TEST(LoggingConfiguration, EachSimpleSinkClassCreatesItsSink) {
    const Applied applied = applyText(
        "<qorv-logconf>"
        "<sink name=\"c\" class=\"qorv.logging.ConsoleSink\"/>"
        "<sink name=\"o\" class=\"qorv.logging.StdOutSink\" level=\"DEBUG\"/>"
        "<sink name=\"e\" class=\"qorv.logging.StdErrSink\" level=\"ERROR\"/>"
        "<sink name=\"d\" class=\"qorv.logging.DebugOutputSink\" level=\"FATAL\"/>"
        "<!-- comments and unknown elements are skipped --><extra/>"
        "<root level=\"WARN\"><sink ref=\"c\"/><sink ref=\"o\"/><other ref=\"x\"/><sink ref=\"e\"/>"
        "<sink ref=\"d\"/></root></qorv-logconf>");
    // The empty report shows that the unknown elements, <extra/> and the <other ref="x"/> inside
    // the root, are passed over without complaint, even though no sink is called 'x'.
    EXPECT_THAT(applied.report, IsEmpty());
    const ResolvedLogger resolved = applied.settings->resolve_logger("a");
    // The root's WARN stands because the first sink accepts everything from TRACE up, so the sinks
    // do not raise the threshold.
    EXPECT_EQ(resolved.threshold, Level::WARN);
    ASSERT_EQ(resolved.sinks.size(), 4u);
    // Resolved sinks keep the order of the references in the root, c, o, e, d, so they can be
    // checked by index.
    EXPECT_NE(dynamic_cast<ConsoleSink*>(resolved.sinks[0].sink.get()), nullptr);
    EXPECT_NE(dynamic_cast<StdOutSink*>(resolved.sinks[1].sink.get()), nullptr);
    EXPECT_NE(dynamic_cast<StdErrSink*>(resolved.sinks[2].sink.get()), nullptr);
    EXPECT_NE(dynamic_cast<DebugOutputSink*>(resolved.sinks[3].sink.get()), nullptr);
    // Sink 'c' has no level attribute and gets TRACE; the other three keep the level they state.
    EXPECT_EQ(resolved.sinks[0].level, Level::TRACE);
    EXPECT_EQ(resolved.sinks[1].level, Level::DEBUG);
    EXPECT_EQ(resolved.sinks[2].level, Level::ERROR);
    EXPECT_EQ(resolved.sinks[3].level, Level::FATAL);
}

// ---- unusable configurations fall back to the built-in one ----------------------------------------

TEST(LoggingConfiguration, UnusableConfigurationsFallBackWithTheirReport) {
    const std::string sink = "<sink name=\"s\" class=\"qorv.logging.DebugOutputSink\"/>";
    // INFO differs from the built-in WARN, so a row that was wrongly accepted would show in the
    // threshold too.
    const std::string root = "<root level=\"INFO\"><sink ref=\"s\"/></root>";
    const auto doc = [](const std::string& body) { return "<qorv-logconf>" + body + "</qorv-logconf>"; };
    // Each row breaks one rule of an otherwise usable document. Elements must come as sinks, then
    // one root, then loggers; level names are case-sensitive, so "info", "Debug" and "trace" fail
    // to convert. A missing name and an empty one are different errors: the first is a missing
    // node, the second an invalid sink name.
    const struct {
        std::string xml;
        const char* error;
    } cases[] = {
        {doc(sink + root + "<sink name=\"t\" class=\"qorv.logging.NullSink\"/>"),
         "<root> element before <sink> element"},
        {doc(sink + "<root level=\"info\"><sink ref=\"s\"/></root>"), "conversion of data to type"},
        {doc(sink + "<root><sink ref=\"s\"/></root>"), "No such node (<xmlattr>.level)"},
        {doc(sink + "<root level=\"INFO\"/>"), "No <sink> reference within <root> element"},
        {doc(sink + "<root level=\"INFO\"><sink/></root>"), "No such node (<xmlattr>.ref)"},
        {doc(sink + "<root level=\"INFO\"><sink ref=\"t\"/></root>"), "Unknown <sink> reference 't'"},
        {doc(sink + root + root), "Duplicate <root> element found"},
        {doc(sink), "No <root> element found"},
        {doc(""), "No <sink> element found"},
        {doc(root), "No <sink> element before <root> element"},
        {doc(sink + "<logger name=\"a\"/>" + root), "No <root> element before <logger> element"},
        {doc(sink + root + "<logger name=\"a\"/><logger name=\"a\"/>"),
         "<logger> element with duplicate name 'a' found"},
        {doc(sink + root + "<logger level=\"INFO\"/>"), "No such node (<xmlattr>.name)"},
        {doc(sink + root + "<logger name=\"a\" level=\"Debug\"/>"), "conversion of data to type"},
        {doc(sink + root + "<logger name=\"a\"><sink ref=\"u\"/></logger>"), "Unknown <sink> reference 'u'"},
        {doc(sink + sink + root), "<sink> element with duplicate name 's' found"},
        {doc("<sink name=\"a b\" class=\"qorv.logging.NullSink\"/>" + root),
         "Invalid sink name provided: 'a b'"},
        {doc("<sink name=\"\" class=\"qorv.logging.NullSink\"/>" + root), "Invalid sink name provided: ''"},
        {doc("<sink class=\"qorv.logging.NullSink\"/>" + root), "No such node (<xmlattr>.name)"},
        {doc("<sink name=\"s\"/>" + root), "No such node (<xmlattr>.class)"},
        {doc("<sink name=\"s\" class=\"qorv.logging.FileSink\"/>" + root),
         "<sink> element with unknown class attribute 'qorv.logging.FileSink'"},
        {doc("<sink name=\"s\" class=\"qorv.logging.NullSink\" level=\"trace\"/>" + root),
         "conversion of data to type"},
        {doc("<sink name=\"s\" class=\"qorv.logging.ConsoleSink\"><layout class=\"x\"/></sink>" + root),
         "<layout> element with unknown class attribute: 'x'"},
        {doc("<sink name=\"s\" class=\"qorv.logging.RollingFileSink\"/>" + root), "No such node (file-path)"},
        {doc("<sink name=\"s\" class=\"qorv.logging.AsyncSink\"/>" + root),
         "No <sink> reference within sink 's' element"},
        {"<logconf>" + sink + root + "</logconf>", "No such node (qorv-logconf)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const Applied applied = applyText(c.xml);
        // StartsWith requires the error to be the first thing written to the stream, so no other
        // output may come before it.
        EXPECT_THAT(applied.report, StartsWith(">>>>>>>>|- ERROR in [qorv-logconf:logger_config.cpp:"));
        EXPECT_THAT(applied.report, HasSubstr(kFallbackReport));
        EXPECT_THAT(applied.report, HasSubstr(c.error));
        expectBuiltIn(*applied.settings);
    }
}

// The usable part comes first and the nested part is balanced, so the document is well-formed and
// depth is the sole reason to refuse it. A parser that recursed once per level could run out of
// stack at 200000 levels.
TEST(LoggingConfiguration, ElementsNestedTooDeeplyAreReportedAndTheBuiltInOneApplies) {
    const std::string usable =
        "<sink name=\"s\" class=\"qorv.logging.DebugOutputSink\"/><root level=\"WARN\"><sink "
        "ref=\"s\"/></root>";
    std::string nested;
    for (int i = 0; i < 200000; ++i) nested += "<x>";
    for (int i = 0; i < 200000; ++i) nested += "</x>";
    const Applied applied = applyText("<qorv-logconf>" + usable + nested + "</qorv-logconf>");
    EXPECT_THAT(applied.report, HasSubstr("] - qorv-logconf configuration could not be parsed:\n"));
    EXPECT_THAT(applied.report, HasSubstr("XML elements nested deeper than 64 levels"));
    // The refused text also has its root at WARN; it is the StdErrSink that shows the built-in
    // configuration applied.
    expectBuiltIn(*applied.settings);
}

// The document element is level 0: elements and text down to level 63 are accepted, white space
// alone counts for nothing.
TEST(LoggingConfiguration, NestingLimitCountsElementsAndTextFromTheRoot) {
    const std::string usable =
        "<sink name=\"s\" class=\"qorv.logging.DebugOutputSink\"/><root level=\"WARN\"><sink "
        "ref=\"s\"/></root>";
    // Builds a balanced chain of <x> elements with `inside` in the innermost one. Placed directly
    // under the document element, the chain fills levels 1 to `levels`, and its content sits one
    // level further down.
    const auto nested = [](int levels, const std::string& inside) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "<x>";
        text += inside;
        for (int i = 0; i < levels; ++i) text += "</x>";
        return text;
    };
    // Pairs on either side of the limit. 63 elements end at level 63 and pass, 64 reach level 64
    // and fail. Text inside 62 elements is at level 63 and passes, inside 63 it is at level 64 and
    // fails. Plain white space there is ignored, but a CDATA section counts even when it holds a
    // single space.
    const struct {
        std::string inner;
        bool accepted;
    } cases[] = {
        {nested(63, ""), true},  {nested(62, "text"), true},  {nested(63, " \r\n "), true},
        {nested(64, ""), false}, {nested(63, "text"), false}, {nested(63, "<![CDATA[ ]]>"), false},
    };
    for (const auto& c : cases) {
        // The length stands in for the long text: an empty chain of 63 levels has 441 characters,
        // 7 for each pair of tags.
        SCOPED_TRACE(c.inner.size());
        const Applied applied = applyText("<qorv-logconf>" + usable + c.inner + "</qorv-logconf>");
        if (c.accepted) {
            // The accepted text and the built-in one share the WARN threshold, so the empty report
            // is what proves acceptance.
            EXPECT_THAT(applied.report, IsEmpty());
            EXPECT_EQ(applied.settings->resolve_logger("a").threshold, Level::WARN);
        } else {
            EXPECT_THAT(applied.report, HasSubstr("XML elements nested deeper than 64 levels"));
            expectBuiltIn(*applied.settings);
        }
    }
}

// Markup nested a hundred thousand levels deep wherever XML text can hold it. Nothing of it
// may exhaust the stack: where it is only text (a comment, a CDATA section, an attribute value)
// the configuration applies; a document type declaration is refused whatever it holds, as a
// configuration needs none; elements nested that deep are refused by the nesting limit.
TEST(LoggingConfiguration, DeeplyNestedMarkupNeverExhaustsTheStack) {
    constexpr int kDepth = 100000;
    const auto repeat = [](const std::string& piece, int count) {
        std::string text;
        // The cast makes the multiplication run in size_t, and reserving once avoids regrowing the
        // string over a hundred thousand appends.
        text.reserve(piece.size() * static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) text += piece;
        return text;
    };
    // Opening tags without their closing ones. That is valid wherever the markup is mere text; the
    // row that uses them as real elements appends the matching closing tags.
    const std::string elements = repeat("<a>", kDepth);
    const std::string sink = "<sink name=\"s\" class=\"qorv.logging.DebugOutputSink\"/>";
    const std::string root = "<root level=\"WARN\"><sink ref=\"s\"/></root>";
    const std::string usable = "<qorv-logconf>" + sink + root + "</qorv-logconf>";
    // Must stay alive as long as the table, whose rows hold pointers into this string from
    // c_str().
    const std::string doctypeRefused = "A document type declaration has no place in a logging configuration";
    // In the first row the entity value begins with "]>". A reader that took it for the end of the
    // declaration would go on to meet the hundred thousand tags as real elements. In the attribute
    // row the tags are written with &lt; and &gt;, since XML forbids a bare "<" in an attribute
    // value.
    const struct {
        const char* what;
        std::string xml;
        const char* error;  // null: the configuration applies
    } cases[] = {
        {"entity value", "<!DOCTYPE x [<!ENTITY a \"]>" + elements + "\">]>" + usable,
         doctypeRefused.c_str()},
        {"element declarations",
         "<!DOCTYPE x [" + repeat("<!ELEMENT a ", kDepth) + repeat(">", kDepth) + "]>" + usable,
         doctypeRefused.c_str()},
        {"conditional sections",
         "<!DOCTYPE x [" + repeat("<![IGNORE[", kDepth) + repeat("]]>", kDepth) + "]>" + usable,
         doctypeRefused.c_str()},
        {"plain doctype", "<!DOCTYPE qorv-logconf>" + usable, doctypeRefused.c_str()},
        {"comment", "<qorv-logconf><!--" + elements + "-->" + sink + root + "</qorv-logconf>", nullptr},
        {"CDATA section",
         "<qorv-logconf><sink name=\"s\" class=\"qorv.logging.DebugOutputSink\"><![CDATA[" + elements +
             "]]></sink>" + root + "</qorv-logconf>",
         nullptr},
        {"attribute value",
         "<qorv-logconf><sink name=\"s\" class=\"qorv.logging.DebugOutputSink\" note=\"" +
             repeat("&lt;a&gt;", kDepth) + "\"/>" + root + "</qorv-logconf>",
         nullptr},
        {"elements", "<qorv-logconf>" + sink + root + elements + repeat("</a>", kDepth) + "</qorv-logconf>",
         "XML elements nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Applied applied = applyText(c.xml);
        // A null error marks the rows where the markup is plain text and the configuration must
        // apply without a report.
        if (c.error == nullptr) {
            EXPECT_THAT(applied.report, IsEmpty());
            EXPECT_EQ(applied.settings->resolve_logger("a").threshold, Level::WARN);
        } else {
            // Refused declarations and excessive depth are both parse failures, so they carry the
            // parse message and not the fallback text.
            EXPECT_THAT(applied.report, HasSubstr("] - qorv-logconf configuration could not be parsed:\n"));
            EXPECT_THAT(applied.report, HasSubstr(c.error));
            expectBuiltIn(*applied.settings);
        }
    }
}

// The input ends in the middle of a start tag, so parsing fails before any rule about sinks or
// roots can be checked.
TEST(LoggingConfiguration, TextThatIsNotXmlIsReportedAndTheBuiltInOneApplies) {
    const Applied applied = applyText("<qorv-logconf><sink name=\"s\"");
    EXPECT_THAT(applied.report, HasSubstr("] - qorv-logconf configuration could not be parsed:\n"));
    // Keeps the two kinds of failure distinct: the built-in configuration applies here as well,
    // but without the text used for unusable content.
    EXPECT_THAT(applied.report, Not(HasSubstr(kFallbackReport)));
    expectBuiltIn(*applied.settings);
}

// Sinks are built when something refers to them. The RollingFileSink here lacks its file-path,
// which is an error in the table of unusable configurations where the root refers to it, yet goes
// unreported here.
TEST(LoggingConfiguration, UnreferencedSinkIsNeverBuiltSoItsErrorsDoNotCount) {
    const Applied applied = applyText(
        "<qorv-logconf><sink name=\"s\" class=\"qorv.logging.DebugOutputSink\"/>"
        "<sink name=\"unused\" class=\"qorv.logging.RollingFileSink\"/>"
        "<root level=\"ERROR\"><sink ref=\"s\"/></root></qorv-logconf>");
    EXPECT_THAT(applied.report, IsEmpty());
    EXPECT_EQ(applied.settings->resolve_logger("a").threshold, Level::ERROR);
}

// ---- resolving loggers ------------------------------------------------------------------------------

TEST(LoggingConfiguration, LoggerTakesTheEntryOfItsLongestDottedPrefix) {
    const Applied applied = applyText(
        "<qorv-logconf><sink name=\"s\" class=\"qorv.logging.DebugOutputSink\"/>"
        "<root level=\"ERROR\"><sink ref=\"s\"/></root>"
        "<logger name=\"qorv\" level=\"WARN\"/>"
        "<logger name=\"qorv.io\" level=\"DEBUG\"/></qorv-logconf>");
    ASSERT_THAT(applied.report, IsEmpty());
    // Prefixes match whole dotted parts from the start of the name. "qorv.io.amiReader" falls
    // under "qorv.io", but "qorv.iox" does not and takes WARN from "qorv". "qorv.x.io" also goes
    // back to "qorv", while "other.qorv.io" matches no entry and takes the root's ERROR.
    const std::map<std::string, Level::type> expected{
        {"qorv.io.amiReader", Level::DEBUG}, {"qorv.io", Level::DEBUG}, {"qorv.iox", Level::WARN},
        {"qorv.x.io", Level::WARN},          {"qorv", Level::WARN},     {"other", Level::ERROR},
        {"other.qorv.io", Level::ERROR}};
    for (const auto& [name, level] : expected) {
        const ResolvedLogger resolved = applied.settings->resolve_logger(name);
        EXPECT_EQ(resolved.threshold, level) << name;
        EXPECT_EQ(resolved.sinks.size(), 1u) << name;  // entries without sinks keep the root's
    }
}

TEST(LoggingConfiguration, NullSinkOnlyEntrySilencesItsLoggers) {
    const Applied applied = applyText(
        "<qorv-logconf><sink name=\"s\" class=\"qorv.logging.DebugOutputSink\" level=\"INFO\"/>"
        "<sink name=\"off\" class=\"qorv.logging.NullSink\"/>"
        "<root level=\"TRACE\"><sink ref=\"s\"/></root>"
        "<logger name=\"quiet\"><sink ref=\"off\"/></logger>"
        "<logger name=\"both\" level=\"WARN\"><sink ref=\"off\"/><sink ref=\"s\"/></logger>"
        "<logger name=\"chatty\" level=\"DEBUG\"/></qorv-logconf>");
    ASSERT_THAT(applied.report, IsEmpty());

    // The child has no entry of its own and takes that of "quiet". Its reference replaces the
    // root's sink, and a NullSink is left out of the resolved list, so nothing remains.
    const ResolvedLogger quiet = applied.settings->resolve_logger("quiet.child");
    EXPECT_TRUE(quiet.sinks.empty());
    // With no sinks left the threshold is FATAL, although the root asks for TRACE, so lesser
    // events can be turned away by level alone.
    EXPECT_EQ(quiet.threshold, Level::FATAL);

    const ResolvedLogger both = applied.settings->resolve_logger("both");
    // The NullSink is dropped and the other sink stays, so adding a NullSink beside a real one
    // silences nothing.
    ASSERT_EQ(both.sinks.size(), 1u);
    // The sink accepts INFO and above, which is less strict than the entry's WARN, so WARN stands.
    EXPECT_EQ(both.threshold, Level::WARN);

    // DEBUG asked for, but the root's only sink takes INFO and above.
    const ResolvedLogger chatty = applied.settings->resolve_logger("chatty");
    ASSERT_EQ(chatty.sinks.size(), 1u);
    // The effective threshold is the stricter of the level asked for and the lowest level the
    // sinks accept: DEBUG against INFO gives INFO.
    EXPECT_EQ(chatty.threshold, Level::INFO);
}

// The same rule applied to the root: "a.b" has no entry, so it ends up with the root's empty sink
// list and the FATAL threshold.
TEST(LoggingConfiguration, RootReferencingOnlyANullSinkSilencesEverything) {
    const Applied applied = applyText(
        "<qorv-logconf><sink name=\"off\" class=\"qorv.logging.NullSink\"/>"
        "<root level=\"TRACE\"><sink ref=\"off\"/></root></qorv-logconf>");
    ASSERT_THAT(applied.report, IsEmpty());
    EXPECT_TRUE(applied.settings->resolve_logger("a.b").sinks.empty());
    EXPECT_EQ(applied.settings->resolve_logger("a.b").threshold, Level::FATAL);
}

// ---- sink creation -------------------------------------------------------------------------------------

/// A sink class that counts its instances, and one that forwards to the sinks its `sink ref`
/// children name (as a sink that hands events on would).
class CountedSink : public ISink {
public:
    // Events are discarded; the tests care about how often the sink is created and shared.
    void write(const LogEvent&) override {}
};

// A copy of the standard registry with two more classes. The factories capture `this` to reach the
// counter, so the object must stay where it is and outlive the construction of the settings.
struct TestClasses {
    int created = 0;
    // Copied, so that the added classes stay out of the shared registry used by the other tests.
    SinkClassRegistry classes = sink_class_registry();

    TestClasses() {
        classes["test.Counted"] = [this](SinkContext&, std::mutex*) -> std::shared_ptr<ISink> {
            ++created;
            return std::make_shared<CountedSink>();
        };
        // Asks the context for its referenced sinks first and counts itself afterwards. A
        // reference that cannot be resolved therefore leaves the counter untouched, which the
        // cycle test relies on.
        classes["test.Relay"] = [this](SinkContext& context, std::mutex*) -> std::shared_ptr<ISink> {
            for (const auto& child : context.sink_element()) {
                // The children of the element also include its "<xmlattr>" node, so they have to
                // be filtered by name.
                if (child.first == "sink")
                    context.get_sink_info(child.second.get<std::string>("<xmlattr>.ref"));
            }
            ++created;
            return std::make_shared<CountedSink>();
        };
    }
};

// A sink reads its settings from the tree of its element: attributes under "<xmlattr>", text and
// CDATA joined exactly as written (line ends, and white space between child elements, kept),
// comments as "<xmlcomment>" children, everything in document order.
TEST(LoggingConfiguration, SinkSeesItsElementAsWritten) {
    using boost::property_tree::ptree;
    ptree seen;
    SinkClassRegistry classes = sink_class_registry();
    classes["test.Capture"] = [&seen](SinkContext& context, std::mutex*) -> std::shared_ptr<ISink> {
        // Takes a copy, so the tree can be compared after the parse has finished.
        seen = context.sink_element();
        return std::make_shared<CountedSink>();
    };
    const Applied applied = applyText(
        "<qorv-logconf><sink name=\"cap\" class=\"test.Capture\">\r\n  <!-- note -->\r\n"
        "  <path> a &amp; b\r\n</path><![CDATA[<raw>]]><opt x=\"1&#9;2\r\n\"/>tail</sink>"
        "<root level=\"INFO\"><sink ref=\"cap\"/></root></qorv-logconf>",
        classes);
    ASSERT_THAT(applied.report, IsEmpty());

    // The element's own text joined across its children: the line end and indent before the
    // comment, the same again before <path>, the CDATA content, then "tail" from behind <opt>.
    ptree expected("\r\n  \r\n  <raw>tail");
    ptree& attributes = expected.push_back(ptree::value_type("<xmlattr>", ptree()))->second;
    attributes.push_back(ptree::value_type("name", ptree("cap")));
    attributes.push_back(ptree::value_type("class", ptree("test.Capture")));
    expected.push_back(ptree::value_type("<xmlcomment>", ptree(" note ")));
    expected.push_back(ptree::value_type("path", ptree(" a & b\r\n")));
    ptree& option = expected.push_back(ptree::value_type("opt", ptree()))->second;
    // The character reference &#9; becomes a tab, and the line end inside the attribute value is
    // kept instead of being turned into spaces.
    option.push_back(ptree::value_type("<xmlattr>", ptree()))
        ->second.push_back(ptree::value_type("x", ptree("1\t2\r\n")));
    // Tree equality covers data, child names and child order at every level, so a moved or missing
    // node fails the test.
    EXPECT_TRUE(seen == expected);
}

// Text outside the root element, or no element at all, is not a configuration.
TEST(LoggingConfiguration, TextOutsideTheRootElementIsNotXml) {
    // Trailing text, leading text, a lone comment and white space alone. The elements must all be
    // std::string for the braced list to have one type, hence the explicit conversions.
    for (const std::string& text :
         {rootAt("WARN") + "tail", "x" + rootAt("WARN"), std::string("<!-- c -->"), std::string(" \r\n")}) {
        SCOPED_TRACE(text);
        const Applied applied = applyText(text);
        EXPECT_THAT(applied.report, HasSubstr("] - qorv-logconf configuration could not be parsed:\n"));
        EXPECT_THAT(applied.report, HasSubstr("Not well-formed XML"));
        expectBuiltIn(*applied.settings);
    }
    // White space around the root element is no text.
    const Applied applied = applyText("\r\n " + rootAt("WARN") + "\r\n");
    // White space on both sides is accepted; since WARN is also the built-in level, the empty
    // report carries the proof.
    EXPECT_THAT(applied.report, IsEmpty());
    EXPECT_EQ(applied.settings->resolve_logger("a").threshold, Level::WARN);
}

TEST(LoggingConfiguration, SinkReferencedManyTimesIsCreatedOnceAndShared) {
    TestClasses test;
    const Applied applied = applyText(
        "<qorv-logconf><sink name=\"shared\" class=\"test.Counted\"/>"
        "<sink name=\"unused\" class=\"test.Counted\"/>"
        "<root level=\"INFO\"><sink ref=\"shared\"/></root>"
        "<logger name=\"a\"><sink ref=\"shared\"/></logger>"
        "<logger name=\"b\"><sink ref=\"shared\"/></logger></qorv-logconf>",
        test.classes);
    ASSERT_THAT(applied.report, IsEmpty());
    // Three references to "shared" build it once, and "unused" is not built at all, so the count
    // is 1 and not 2 or 4.
    EXPECT_EQ(test.created, 1);
    const auto root = applied.settings->resolve_logger("r").sinks;
    const auto a = applied.settings->resolve_logger("a").sinks;
    const auto b = applied.settings->resolve_logger("b").sinks;
    ASSERT_EQ(root.size(), 1u);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // Compares addresses: the root and both loggers hold the same sink object, not equal copies.
    EXPECT_EQ(root[0].sink, a[0].sink);
    EXPECT_EQ(root[0].sink, b[0].sink);
}

// The relay refers to a sink declared after it, so references are resolved by name regardless of
// the order of declaration.
TEST(LoggingConfiguration, SinkContextCreatesReferencedSinksOnce) {
    TestClasses test;
    const Applied applied = applyText(
        "<qorv-logconf><sink name=\"relay\" class=\"test.Relay\"><sink ref=\"leaf\"/></sink>"
        "<sink name=\"leaf\" class=\"test.Counted\"/>"
        "<root level=\"INFO\"><sink ref=\"relay\"/><sink ref=\"leaf\"/></root></qorv-logconf>",
        test.classes);
    ASSERT_THAT(applied.report, IsEmpty());
    // One relay and one leaf. The leaf is first built on behalf of the relay, and the root's own
    // reference then finds it ready.
    EXPECT_EQ(test.created, 2);
    EXPECT_EQ(applied.settings->resolve_logger("x").sinks.size(), 2u);
}

TEST(LoggingConfiguration, SinksReferringToEachOtherInACycleFallBack) {
    // In the first row the root asks for a, whose factory asks for b, then c, and c asks for a
    // again while a is still being built. The second row is the shortest cycle, a sink naming
    // itself; the third is a plain unknown name met inside a factory.
    const struct {
        const char* sinks;
        const char* error;
    } cases[] = {
        {"<sink name=\"a\" class=\"test.Relay\"><sink ref=\"b\"/></sink>"
         "<sink name=\"b\" class=\"test.Relay\"><sink ref=\"c\"/></sink>"
         "<sink name=\"c\" class=\"test.Relay\"><sink ref=\"a\"/></sink>",
         "Cyclic <sink> reference to sink 'a'"},
        {"<sink name=\"a\" class=\"test.Relay\"><sink ref=\"a\"/></sink>",
         "Cyclic <sink> reference to sink 'a'"},
        {"<sink name=\"a\" class=\"test.Relay\"><sink ref=\"zzz\"/></sink>",
         "Unknown <sink> reference 'zzz'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sinks);
        // A new object for each row, so the count starts from zero.
        TestClasses test;
        const Applied applied = applyText(std::string("<qorv-logconf>") + c.sinks +
                                              "<root level=\"INFO\"><sink ref=\"a\"/></root></qorv-logconf>",
                                          test.classes);
        EXPECT_THAT(applied.report, HasSubstr(kFallbackReport));
        EXPECT_THAT(applied.report, HasSubstr(c.error));
        // No relay gets past its references, so none is counted and no partly built chain is left
        // behind.
        EXPECT_EQ(test.created, 0);
        expectBuiltIn(*applied.settings);
    }
}

// ---- where the configuration comes from -----------------------------------------------------------

struct SearchResult {
    Level::type rootLevel;
    std::string report;
};

// Like applyText, but lets the settings find their own text from `sources`. The settings end with
// this call, and the local mutex, declared before them, is destroyed after them; the caller gets
// plain values.
SearchResult search(const ConfigurationSources& sources) {
    std::mutex outputMutex;
    ::testing::internal::CaptureStderr();
    const LoggerSettings settings(&outputMutex, sources);
    const std::string report = ::testing::internal::GetCapturedStderr();
    return SearchResult{settings.resolve_logger("x").threshold, report};
}

TEST(LoggingConfigurationSearch, FileNamedAfterTheExecutableComesBeforeTheFolderFile) {
    TempFolder folder;
    ConfigurationSources sources;
    // The executable itself is never created here: its path just supplies the folder to look in
    // and the name to build the first file name from.
    sources.executable = folder.Path() / "tool";
    const fs::path named = folder.Path() / "tool-qorv-logconf.xml";
    const fs::path shared = folder.Path() / "qorv-logconf.xml";

    SearchResult result = search(sources);  // no files: the built-in configuration
    EXPECT_EQ(result.rootLevel, Level::WARN);
    EXPECT_THAT(result.report, IsEmpty());

    // Each file gets its own root level, so the threshold tells which one was read: ERROR for the
    // folder file, DEBUG for the named one, WARN for the built-in configuration.
    writeFile(shared, rootAt("ERROR"));
    result = search(sources);
    EXPECT_EQ(result.rootLevel, Level::ERROR);
    EXPECT_THAT(result.report, IsEmpty());

    writeFile(named, rootAt("DEBUG"));
    EXPECT_EQ(search(sources).rootLevel, Level::DEBUG);

    // A broken first file is reported and the next one is read.
    writeFile(named, "<qorv-logconf><sink");
    result = search(sources);
    EXPECT_EQ(result.rootLevel, Level::ERROR);
    EXPECT_THAT(result.report, HasSubstr("qorv-logconf configuration could not be parsed"));

    // A file that parses but cannot be used ends the search: the built-in one applies.
    writeFile(named, "<qorv-logconf><root level=\"DEBUG\"/></qorv-logconf>");
    result = search(sources);
    // The folder file still holds ERROR, so WARN shows that it was not consulted after the named
    // file proved unusable.
    EXPECT_EQ(result.rootLevel, Level::WARN);
    EXPECT_THAT(result.report, HasSubstr(kFallbackReport));
}

// The file found by fuzzing: a configuration of 300 kB whose document type declaration
// declares an entity holding a hundred thousand nested elements, behind a quoted "]>".
TEST(LoggingConfigurationSearch, FileWithADocumentTypeDeclarationIsReportedAndTheBuiltInOneApplies) {
    TempFolder folder;
    ConfigurationSources sources;
    sources.executable = folder.Path() / "tool";
    std::string elements;
    for (int i = 0; i < 100000; ++i) elements += "<a>";
    // The root asks for DEBUG, so if the declaration were skipped and the rest applied, the
    // threshold would reveal it.
    writeFile(folder.Path() / "qorv-logconf.xml",
              "<!DOCTYPE x [<!ENTITY a \"]>" + elements + "\">]>" + rootAt("DEBUG"));
    const SearchResult result = search(sources);
    EXPECT_EQ(result.rootLevel, Level::WARN);
    EXPECT_THAT(result.report, HasSubstr("qorv-logconf configuration could not be parsed"));
    EXPECT_THAT(result.report, HasSubstr("document type declaration"));
}

// The test program offers neither host function, so both pointers must be null and the search has
// just the executable's path to go by.
TEST(LoggingConfigurationSearch, RunningExecutableWithoutExportsOffersNoHostFunctions) {
    const ConfigurationSources sources = ConfigurationSources::ofRunningExecutable();
    EXPECT_EQ(sources.xmlFunction, nullptr);
    EXPECT_EQ(sources.pathFunction, nullptr);
    EXPECT_EQ(sources.executable, qorv::sys::executablePath());
}

}  // namespace
