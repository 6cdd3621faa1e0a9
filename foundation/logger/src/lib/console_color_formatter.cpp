/*
 * Turns the `rule` children of a `layout` element into one (set, keep) pair per level and, when a
 * line is written, turns the pair of the event's level into an ANSI escape sequence around it.
 * Configuration passes through read_formatter, create_level_opcodes and readPlane; an invalid
 * level, colour or style throws there, so no partly read layout is ever returned. Writing passes
 * through colouredLine, startSequence and ansi_sequence and changes nothing in the formatter.
 * Neither write function locks or flushes; that is left to the caller.
 */
#include "foundation/logger/src/lib/console_color_formatter.h"

#include <unistd.h>

#include <boost/property_tree/ptree.hpp>
#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace logging {
namespace impl {

namespace {

// Both flags lie above the four colour bits, so a flag survives when the intensity bit is added:
// 0x88 still counts as "none".
constexpr std::uint8_t kNone = 0x80;     // leave this plane as the console has it
constexpr std::uint8_t kDefault = 0x40;  // the level's default colour
constexpr std::uint8_t kIntensity = 0x08;

// Per level, TRACE to FATAL.
constexpr std::array<const char*, 6> kLevelNames = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
// Console colour bits, not ANSI indexes: 3 is blue plus green, so INFO is cyan (ANSI code 36), and
// 12 is red with intensity, so FATAL is bright red (91).
constexpr std::array<std::uint8_t, 6> kDefaultForeground = {2, 5, 3, 6, 4, 12};
constexpr std::array<std::uint8_t, 6> kDefaultBackground = {kNone, kNone, kNone, kNone, kNone, kNone};

struct Named {
    const char* name;
    std::uint8_t value;
};

constexpr Named kColours[] = {{"none", kNone}, {"default", kDefault}, {"black", 0}, {"blue", 1},
                              {"green", 2},    {"cyan", 3},           {"red", 4},   {"magenta", 5},
                              {"yellow", 6},   {"white", 7}};
constexpr Named kStyles[] = {{"none", 0}, {"bright", 1}};
constexpr Named kTextStyles[] = {{"none", 0}, {"underline", 1}};

template <std::size_t N>
std::optional<std::uint8_t> lookUp(const Named (&table)[N], const std::string& name) {
    // Compares contents, case included, so "Red" is not found; callers turn the empty result into
    // a layout error.
    for (const Named& entry : table) {
        if (name == entry.name) return entry.value;
    }
    return std::nullopt;
}

[[noreturn]] void layoutError(const std::string& text) { QORV_THROW_WITH_LOCATION(std::runtime_error(text)); }

std::optional<std::string> attribute(const boost::property_tree::ptree& element, const char* name) {
    // With '/' as the path separator, a dot within an attribute name would not split it into two
    // keys.
    const boost::optional<std::string> value = element.get_optional<std::string>(
        boost::property_tree::ptree::path_type(std::string("<xmlattr>/") + name, '/'));
    if (!value) return std::nullopt;
    return *value;
}

/// Colour and style of one plane of a rule: the colour attribute (default when absent), then the
/// style attribute when present.
std::uint8_t readPlane(const boost::property_tree::ptree& rule, const char* colourAttribute,
                       const char* styleAttribute, std::uint8_t levelDefault) {
    // Left at kDefault when neither attribute is given; create_level_opcodes then fills in the
    // level's colour.
    std::uint8_t colour = kDefault;
    if (std::optional<std::string> name = attribute(rule, colourAttribute)) {
        std::optional<std::uint8_t> value = lookUp(kColours, *name);
        if (!value)
            layoutError(std::string("<rule> element with invalid ") + colourAttribute + " attribute: '" +
                        *name + "'");
        colour = *value;
    }
    if (std::optional<std::string> name = attribute(rule, styleAttribute)) {
        std::optional<std::uint8_t> style = lookUp(kStyles, *name);
        if (!style)
            layoutError(std::string("<rule> element with invalid ") + styleAttribute + " attribute: '" +
                        *name + "'");
        const bool bright = *style == 1;
        // A style on a default colour is settled here, because the kDefault flag is replaced by a
        // real colour value. For FATAL (12) the style "none" gives 12 & ~8 = 4, plain red; for
        // INFO (3) "bright" gives 11. A default background is kNone and stays so either way.
        if (colour == kDefault) {
            colour =
                bright ? std::uint8_t(levelDefault | kIntensity) : std::uint8_t(levelDefault & ~kIntensity);
        } else if (bright) {
            colour = std::uint8_t(colour | kIntensity);
        }
    }
    return colour;
}

/// Windows colour bits (blue 1, green 2, red 4) to the ANSI colour index (red 1, green 2, blue 4).
int ansiIndex(unsigned bits) {
    // Bits 0 and 2 change places and bit 1 stays: yellow, 6 here, becomes 3, and cyan, 3 here,
    // becomes 6.
    return static_cast<int>(((bits >> 2) & 1u) | (bits & 2u) | ((bits & 1u) << 2));
}

}  // namespace

// Works in two passes: the rules are checked and collected per level, then every level is encoded.
// A level without a rule keeps the initial Choice and so gets its default foreground, an untouched
// background and no underline.
LevelOpcodes create_level_opcodes(const boost::property_tree::ptree& layout) {
    struct Choice {
        std::uint8_t foreground = kDefault;
        std::uint8_t background = kDefault;
        bool underline = false;
        bool seen = false;
    };
    std::array<Choice, 6> choices{};

    for (const auto& child : layout) {
        // The layout's own attributes also appear as a child, "<xmlattr>", and are passed over
        // here.
        if (child.first != "rule") continue;
        const boost::property_tree::ptree& rule = child.second;
        const std::optional<std::string> levelText = attribute(rule, "level");
        if (!levelText) layoutError("<rule> element with missing attribute 'level'");
        // Ends at 6 when no name matches. Otherwise it equals the numeric Level value, which
        // startSequence later uses as its index.
        std::size_t index = 0;
        while (index < kLevelNames.size() && *levelText != kLevelNames[index]) ++index;
        if (index == kLevelNames.size())
            layoutError("<rule> element with invalid level attribute: '" + *levelText + "'");
        if (choices[index].seen)
            layoutError("<rule> element with duplicate level '" + *levelText + "' found");

        Choice choice;
        choice.seen = true;
        choice.foreground = readPlane(rule, "fg-color", "fg-style", kDefaultForeground[index]);
        choice.background = readPlane(rule, "bg-color", "bg-style", kDefaultBackground[index]);
        if (std::optional<std::string> name = attribute(rule, "text-style")) {
            std::optional<std::uint8_t> style = lookUp(kTextStyles, *name);
            if (!style) layoutError("<rule> element with invalid text-style attribute: '" + *name + "'");
            choice.underline = *style == 1;
        }
        choices[index] = choice;
    }

    LevelOpcodes opcodes{};
    for (std::size_t level = 0; level < choices.size(); ++level) {
        const Choice& choice = choices[level];
        const std::uint8_t fg =
            (choice.foreground & kDefault) ? kDefaultForeground[level] : choice.foreground;
        const std::uint8_t bg =
            (choice.background & kDefault) ? kDefaultBackground[level] : choice.background;
        // Start from "change nothing". A plane set to none adds nothing below, so a level with
        // both planes none and no underline stays at keep 0xFFFF, meaning uncoloured.
        unsigned set = 0;
        unsigned keep = 0xFFFF;
        // A colour without intensity leaves bit 7 in the mask: red (4) gives set 0x0040 and keep
        // 0xFF8F, bright red (12) gives set 0x00C0 and keep 0xFF0F.
        if ((bg & kNone) == 0) {
            set = (bg & 0x0Fu) << 4;
            keep = 0xFF0Fu + ((bg & kIntensity) ? 0u : 0x80u);
        }
        // Combined into the words with | and &, so the background's bits survive. The INFO default
        // (3) with no background gives set 0x0003 and keep 0xFFF8.
        if ((fg & kNone) == 0) {
            set |= fg & 0x0Fu;
            keep &= 0xFFF0u + ((fg & kIntensity) ? 0u : 0x08u);
        }
        if (choice.underline) {
            set |= 0x8000u;
            keep &= 0x7FFFu;
        }
        opcodes[level] = LevelOpcode{static_cast<std::uint16_t>(set), static_cast<std::uint16_t>(keep)};
    }
    return opcodes;
}

std::optional<ConsoleColorFormatter> read_formatter(const boost::property_tree::ptree& sinkElement) {
    // A missing layout is a normal configuration and means uncoloured output; only a layout that
    // is present gets checked.
    const auto layout = sinkElement.get_child_optional("layout");
    if (!layout) return std::nullopt;
    const std::optional<std::string> layoutClass = attribute(*layout, "class");
    if (!layoutClass) layoutError("<layout> element with missing attribute 'class'");
    if (*layoutClass != "qorv.logging.MultiColorLayout") {
        layoutError("<layout> element with unknown class attribute: '" + *layoutClass + "'");
    }
    return ConsoleColorFormatter(create_level_opcodes(*layout));
}

// The keep mask, not the set bits, tells whether a plane is replaced, because black sets no bits:
// plain black text is set 0x0000 with keep 0xFFF8 and must still give "\x1b[30m".
std::string ansi_sequence(const LevelOpcode& opcode) {
    if (opcode.keep == 0xFFFF) return std::string();
    std::string codes;
    auto add = [&codes](int code) {
        if (!codes.empty()) codes += ';';
        codes += std::to_string(code);
    };
    if ((opcode.keep & 0x0007u) == 0) {  // foreground colour replaced
        const int index = ansiIndex(opcode.set & 0x07u);
        // Normal colours start at 30 and bright ones at 90: set 0x000C has index 1 and the
        // intensity bit, giving 91.
        add((opcode.set & 0x08u) ? 90 + index : 30 + index);
    }
    if ((opcode.keep & 0x0070u) == 0) {  // background colour replaced
        const int index = ansiIndex((opcode.set >> 4) & 0x07u);
        add((opcode.set & 0x80u) ? 100 + index : 40 + index);
    }
    if (opcode.set & 0x8000u) add(4);
    // Reached for a pair such as set 0 with keep 0xFFF7, which replaces no whole colour. An empty
    // code list would give "\x1b[m", which terminals take as a reset.
    if (codes.empty()) return std::string();
    return "\x1b[" + codes + "m";
}

std::string ConsoleColorFormatter::startSequence(Level::type level) const {
    // Must come before the lookup, as the level is used as an unchecked array index.
    if (!isValidLevel(level)) return std::string();
    return ansi_sequence(m_opcodes[static_cast<std::size_t>(level)]);
}

std::string ConsoleColorFormatter::colouredLine(const LogEvent& event) const {
    const std::string start = startSequence(event.level);
    if (start.empty()) return event.line;
    const bool lineFeed = !event.line.empty() && event.line.back() == '\n';
    std::string text;
    // The 4 is the length of the reset sequence; the line feed is already counted in the line's
    // size.
    text.reserve(start.size() + event.line.size() + 4);
    text += start;
    text.append(event.line, 0, event.line.size() - (lineFeed ? 1 : 0));
    text += "\x1b[0m";
    if (lineFeed) text += '\n';
    return text;
}

void ConsoleColorFormatter::write(std::ostream& stream, int fd, const LogEvent& event) const {
    // Asked on every write; `fd` must be the descriptor behind `stream`, or colours follow the
    // wrong destination.
    if (::isatty(fd)) {
        const std::string text = colouredLine(event);
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    } else {
        stream.write(event.line.data(), static_cast<std::streamsize>(event.line.size()));
    }
}

void ConsoleColorFormatter::write(std::FILE* file, const LogEvent& event) const {
    const int fd = ::fileno(file);
    // fileno gives -1 for a stream without a descriptor, and the line is then written plain.
    if (fd >= 0 && ::isatty(fd)) {
        const std::string text = colouredLine(event);
        std::fwrite(text.data(), 1, text.size(), file);
    } else {
        std::fwrite(event.line.data(), 1, event.line.size(), file);
    }
}

}  // namespace impl
}  // namespace logging
}  // namespace qorv
