/*
 * Checks how log events travel from a sink element to a stream. XML text is parsed into a property
 * tree, read_formatter turns its layout into one pair of attribute words per level, and those
 * words are rendered as ANSI escape sequences around the event text. The sinks are tested on
 * captured, hence non-terminal, output, where the text must stay plain. Colour is tested on the
 * formatter directly, and through a pseudo terminal for the writes that depend on the descriptor.
 */
#include "foundation/logger/src/lib/console_sinks.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <boost/property_tree/ptree.hpp>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "foundation/logger/src/lib/console_color_formatter.h"
#include "foundation/logger/src/lib/logger_config.h"

using namespace qorv::logging;
using namespace qorv::logging::impl;
using boost::property_tree::ptree;

namespace {

/// The `sink` element of an XML text whose root element is that `sink`.
ptree sinkElement(const std::string& xml) { return parse_configuration_text(xml).get_child("sink"); }

/// A sink element whose layout holds the given rules.
ptree layoutWith(const std::string& rules) {
    // The rules are pasted in verbatim, so an empty string yields a layout without rules. That
    // differs from having no layout: the former gives the default colours, the latter no
    // formatter.
    return sinkElement(
        "<sink name=\"c\" class=\"qorv.logging.ConsoleSink\">"
        "<layout class=\"qorv.logging.MultiColorLayout\">" +
        rules + "</layout></sink>");
}

// Indexed by the numeric level, so the order has to match the enumerators, with TRACE at 0 and
// FATAL at 5.
const std::string kLevelNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};

// Appends the line feed that colouredLine is expected to keep behind the reset sequence; a test
// that needs text without one builds its LogEvent directly.
LogEvent event(Level::type level, const std::string& text) { return LogEvent{text + "\n", level}; }

// ---- sinks -----------------------------------------------------------------------------------------

TEST(ConsoleSink, LevelsBelowWarnGoToStandardOutputTheOthersToStandardError) {
    // The sink receives only the address of this mutex, so it is declared first and therefore
    // destroyed last.
    std::mutex output;
    ConsoleSink sink(&output, ptree());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    for (int level = Level::TRACE; level <= Level::FATAL; ++level) {
        sink.write(event(static_cast<Level::type>(level), kLevelNames[level]));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TRACE\nDEBUG\nINFO\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARN\nERROR\nFATAL\n");
}

TEST(ConsoleSink, RedirectedOutputCarriesNoEscapeSequencesEvenWithALayout) {
    std::mutex output;
    // Both sinks are built before the capture starts. When the tests run in a terminal, a colour
    // decision taken at construction would see that terminal and let escape sequences into the
    // captured text.
    ConsoleSink console(&output,
                        layoutWith("<rule level=\"INFO\" fg-color=\"red\" text-style=\"underline\"/>"));
    StdOutSink out(&output, layoutWith(""));
    ::testing::internal::CaptureStdout();
    console.write(event(Level::INFO, "plain"));
    out.write(event(Level::DEBUG, "also plain"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "plain\nalso plain\n");
}

TEST(StdStreamSinks, EachWritesEveryLevelToItsOwnStream) {
    std::mutex output;
    StdOutSink out(&output, ptree());
    StdErrSink err(&output, ptree());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The levels are the ones ConsoleSink would send to the opposite stream, so routing by level
    // would show up here.
    out.write(event(Level::FATAL, "out"));
    err.write(event(Level::TRACE, "err"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "out\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "err\n");
}

// ---- the layout --------------------------------------------------------------------------------------

TEST(MultiColorLayout, WithoutLayoutThereIsNoFormatter) {
    EXPECT_FALSE(
        read_formatter(sinkElement("<sink name=\"c\" class=\"qorv.logging.ConsoleSink\"/>")).has_value());
}

TEST(MultiColorLayout, DefaultsColourEachLevelsForegroundOnly) {
    const std::optional<ConsoleColorFormatter> formatter = read_formatter(layoutWith(""));
    ASSERT_TRUE(formatter.has_value());
    // Each pair is the bits to set and the mask of bits to keep. The low three bits hold the
    // foreground colour and the fourth its brightness, so 0xFFF8 replaces the colour alone, while
    // FATAL, set to bright red 0x000C, needs 0xFFF0.
    const LevelOpcodes expected = {LevelOpcode{0x0002, 0xFFF8}, LevelOpcode{0x0005, 0xFFF8},
                                   LevelOpcode{0x0003, 0xFFF8}, LevelOpcode{0x0006, 0xFFF8},
                                   LevelOpcode{0x0004, 0xFFF8}, LevelOpcode{0x000C, 0xFFF0}};
    EXPECT_EQ(formatter->opcodes(), expected);
}

// A rule starts from its level's defaults and overrides what it names. For ERROR with a bright red
// background, the default 0x0004 gains 0x0040 and 0x0080, giving 0x00C4, and the mask loses 0x0007
// and 0x00F0, giving 0xFF08. A style without a colour to act on changes nothing, as in the TRACE
// row with only bg-style.
TEST(MultiColorLayout, RulesGiveTheirLevelsSetAndKeepWords) {
    const struct {
        const char* rule;
        Level::type level;
        LevelOpcode expected;
    } cases[] = {
        {"level=\"INFO\" fg-color=\"none\"", Level::INFO, {0x0000, 0xFFFF}},
        {"level=\"FATAL\" fg-style=\"none\"", Level::FATAL, {0x0004, 0xFFF8}},
        {"level=\"TRACE\" bg-style=\"bright\"", Level::TRACE, {0x0002, 0xFFF8}},
        {"level=\"INFO\" text-style=\"underline\"", Level::INFO, {0x8003, 0x7FF8}},
        {"level=\"WARN\" bg-color=\"blue\"", Level::WARN, {0x0016, 0xFF88}},
        {"level=\"ERROR\" bg-color=\"red\" bg-style=\"bright\"", Level::ERROR, {0x00C4, 0xFF08}},
        {"level=\"DEBUG\" fg-color=\"blue\" fg-style=\"bright\"", Level::DEBUG, {0x0009, 0xFFF0}},
        {"level=\"DEBUG\" fg-color=\"green\" fg-style=\"none\"", Level::DEBUG, {0x0002, 0xFFF8}},
        {"level=\"TRACE\" fg-color=\"default\" bg-color=\"default\"", Level::TRACE, {0x0002, 0xFFF8}},
        {"level=\"ERROR\" fg-color=\"none\" bg-color=\"none\" text-style=\"none\"",
         Level::ERROR,
         {0x0000, 0xFFFF}},
        {"level=\"WARN\" fg-color=\"none\" bg-color=\"white\"", Level::WARN, {0x0070, 0xFF8F}},
    };
    const LevelOpcodes defaults = create_level_opcodes(ptree());
    for (const auto& c : cases) {
        // Stored by value because the formatter is a temporary that is gone after this statement.
        const LevelOpcodes opcodes =
            read_formatter(layoutWith(std::string("<rule ") + c.rule + "/>"))->opcodes();
        for (int level = 0; level < 6; ++level) {
            // Levels the rule does not name must keep their defaults, so all six are compared for
            // every case.
            const LevelOpcode& want = level == c.level ? c.expected : defaults[level];
            EXPECT_EQ(opcodes[level], want)
                << c.rule << " at level " << kLevelNames[level] << ": set 0x" << std::hex
                << opcodes[level].set << " keep 0x" << opcodes[level].keep;
        }
    }
}

// Values are case-sensitive, and a second rule for a level is an error even if it is identical to
// the first. The errors must surface from the sink's constructor as a runtime_error; another
// exception type would leave the loop and fail the test.
TEST(MultiColorLayout, InvalidLayoutsAreRejectedWithTheirTexts) {
    const std::string layout = "<layout class=\"qorv.logging.MultiColorLayout\">";
    const struct {
        std::string inner;
        const char* text;
    } cases[] = {
        {"<layout/>", "<layout> element with missing attribute 'class'"},
        {"<layout class=\"qorv.logging.PatternLayout\"/>",
         "<layout> element with unknown class attribute: 'qorv.logging.PatternLayout'"},
        {layout + "<rule fg-color=\"red\"/></layout>", "<rule> element with missing attribute 'level'"},
        {layout + "<rule level=\"info\"/></layout>", "<rule> element with invalid level attribute: 'info'"},
        {layout + "<rule level=\"INFO\"/><rule level=\"INFO\"/></layout>",
         "<rule> element with duplicate level 'INFO' found"},
        {layout + "<rule level=\"INFO\" fg-color=\"pink\"/></layout>",
         "<rule> element with invalid fg-color attribute: 'pink'"},
        {layout + "<rule level=\"INFO\" fg-style=\"bold\"/></layout>",
         "<rule> element with invalid fg-style attribute: 'bold'"},
        {layout + "<rule level=\"INFO\" bg-color=\"Red\"/></layout>",
         "<rule> element with invalid bg-color attribute: 'Red'"},
        {layout + "<rule level=\"INFO\" bg-style=\"dim\"/></layout>",
         "<rule> element with invalid bg-style attribute: 'dim'"},
        {layout + "<rule level=\"INFO\" text-style=\"bright\"/></layout>",
         "<rule> element with invalid text-style attribute: 'bright'"},
    };
    std::mutex output;
    for (const auto& c : cases) {
        const ptree element =
            sinkElement("<sink name=\"c\" class=\"qorv.logging.StdErrSink\">" + c.inner + "</sink>");
        try {
            StdErrSink sink(&output, element);
            // Reached only if construction did not throw; the failure is non-fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted " << c.inner;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(MultiColorLayout, OtherChildElementsOfTheLayoutAreIgnored) {
    // The bogus level would be rejected on a rule element, which shows that attributes of other
    // elements are not examined.
    EXPECT_EQ(read_formatter(layoutWith("<note level=\"bogus\"/><!-- x -->"))->opcodes(),
              create_level_opcodes(ptree()));
}

// ---- terminal output ---------------------------------------------------------------------------------

TEST(ConsoleColours, AttributeWordsBecomeAnsiSequences) {
    // The attribute words count blue as 1 and red as 4, whereas ANSI counts red as 1 and blue as
    // 4, so those two bits swap: 0x0004 becomes 31 and 0x0003 becomes 36. Brightness moves a code
    // up by 60, turning 31 into 91 and 41 into 101. Foreground, background and underline follow in
    // that order, and a word that sets nothing gives an empty string rather than an empty escape.
    const struct {
        LevelOpcode opcode;
        const char* sequence;
    } cases[] = {
        {{0x0002, 0xFFF8}, "\x1b[32m"},      // green
        {{0x0003, 0xFFF8}, "\x1b[36m"},      // cyan
        {{0x0006, 0xFFF8}, "\x1b[33m"},      // yellow
        {{0x0005, 0xFFF8}, "\x1b[35m"},      // magenta
        {{0x000C, 0xFFF0}, "\x1b[91m"},      // bright red
        {{0x0016, 0xFF88}, "\x1b[33;44m"},   // yellow on blue
        {{0x00C4, 0xFF08}, "\x1b[31;101m"},  // red on bright red
        {{0x8003, 0x7FF8}, "\x1b[36;4m"},    // underlined cyan
        {{0x8000, 0x7FFF}, "\x1b[4m"},       // underline only
        {{0x0000, 0xFFFF}, ""},              // uncoloured
    };
    for (const auto& c : cases) EXPECT_EQ(ansi_sequence(c.opcode), c.sequence) << std::hex << c.opcode.set;
}

TEST(ConsoleColours, ColouredLineResetsBeforeItsLineFeed) {
    const ConsoleColorFormatter formatter(create_level_opcodes(ptree()));
    EXPECT_EQ(formatter.colouredLine(event(Level::WARN, "careful")), "\x1b[33mcareful\x1b[0m\n");
    EXPECT_EQ(formatter.colouredLine(LogEvent{"no feed", Level::TRACE}), "\x1b[32mno feed\x1b[0m");
    // A level outside the table of six gets no colour, and no reset either.
    EXPECT_EQ(formatter.colouredLine(event(static_cast<Level::type>(9), "odd")), "odd\n");
    const ConsoleColorFormatter uncoloured(
        read_formatter(layoutWith("<rule level=\"INFO\" fg-color=\"none\"/>"))->opcodes());
    // With an empty sequence there is nothing to undo, so the reset is left out as well.
    EXPECT_EQ(uncoloured.colouredLine(event(Level::INFO, "as is")), "as is\n");
}

/// A pseudo terminal: the terminal side as a FILE*, read back through the controlling side.
class PseudoTerminal {
public:
    // Any failing step returns early and leaves m_terminal null, which callers must test before
    // use. The terminal side can be opened only after grantpt and unlockpt, and O_NOCTTY keeps it
    // from becoming the controlling terminal of the test process.
    PseudoTerminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        const char* name = ::ptsname(m_master);
        const int slave = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY) : -1;
        if (slave < 0) return;
        // The current settings are fetched first because cfmakeraw modifies an existing set
        // instead of filling in a complete one.
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);  // no line-feed translation
        ::tcsetattr(slave, TCSANOW, &raw);
        // From here the FILE owns the descriptor, so the destructor closes it through fclose
        // alone.
        m_terminal = ::fdopen(slave, "w");
    }
    ~PseudoTerminal() {
        // The terminal side goes first, so that output still buffered in the FILE is flushed while
        // the other side is open.
        if (m_terminal != nullptr) std::fclose(m_terminal);
        if (m_master >= 0) ::close(m_master);
    }
    std::FILE* terminal() const { return m_terminal; }
    // Makes a single read of at most 256 bytes, which blocks while nothing has been written, so
    // output must be flushed beforehand. An error or end of file gives an empty string.
    std::string read() const {
        char buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    int m_master = -1;
    std::FILE* m_terminal = nullptr;
};

TEST(ConsoleColours, OnATerminalTheLineIsColoured) {
    PseudoTerminal pty;
    if (pty.terminal() == nullptr) GTEST_SKIP() << "no pseudo terminal available";
    const ConsoleColorFormatter formatter(create_level_opcodes(ptree()));
    formatter.write(pty.terminal(), event(Level::ERROR, "failed"));
    // Pushes out whatever stdio still buffers, since the read below would otherwise wait for it.
    std::fflush(pty.terminal());
    EXPECT_EQ(pty.read(), "\x1b[31mfailed\x1b[0m\n");

    std::ostringstream stream;  // the stream a sink writes to, and the descriptor behind it
    // The text goes to the string stream while the descriptor only answers whether a terminal is
    // behind it, hence the escape sequences in a stream that is no terminal itself.
    formatter.write(stream, ::fileno(pty.terminal()), event(Level::INFO, "ok"));
    EXPECT_EQ(stream.str(), "\x1b[36mok\x1b[0m\n");
}

}  // namespace
