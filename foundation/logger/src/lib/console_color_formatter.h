#pragma once
// Colours of console lines per level ("qorv.logging.MultiColorLayout").
//
// A layout gives each level a foreground and a background colour, brightness and underlining.
// They are kept as console attribute words (bits 0-2 foreground blue, green, red; bit 3
// foreground intensity; bits 4-6 background blue, green, red; bit 7 background intensity;
// bit 15 underline): per level the bits to set and the mask of the current attributes to keep,
// where keep 0xFFFF means "write uncoloured". On a terminal they become ANSI escape sequences;
// a line written to a file or pipe is never coloured.

#include <array>
#include <boost/property_tree/ptree_fwd.hpp>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "foundation/logger/src/lib/logger.h"

namespace qorv {
namespace logging {
namespace impl {

struct LevelOpcode {
    std::uint16_t set;
    std::uint16_t keep;
};

inline bool operator==(const LevelOpcode& a, const LevelOpcode& b) {
    return a.set == b.set && a.keep == b.keep;
}

using LevelOpcodes = std::array<LevelOpcode, 6>;

class ConsoleColorFormatter {
public:
    explicit ConsoleColorFormatter(const LevelOpcodes& opcodes) : m_opcodes(opcodes) {}

    const LevelOpcodes& opcodes() const noexcept { return m_opcodes; }

    /// The ANSI sequence that starts a line of `level`; empty when the level is written
    /// uncoloured or is not a valid level.
    std::string startSequence(Level::type level) const;

    /// The line as it goes to a terminal: start sequence, the text, the reset sequence, then the
    /// line's own line feed (so a background colour does not run into the next line). An
    /// uncoloured level gives the line unchanged.
    std::string colouredLine(const LogEvent& event) const;

    /// Writes the line, coloured only when `fd` is a terminal.
    void write(std::ostream& stream, int fd, const LogEvent& event) const;
    void write(std::FILE* file, const LogEvent& event) const;

private:
    LevelOpcodes m_opcodes;
};

/// The ANSI SGR sequence for a (set, keep) pair; empty for keep 0xFFFF.
std::string ansi_sequence(const LevelOpcode& opcode);

/// The six pairs of a `layout` element from its `rule` children. Throws std::runtime_error for
/// an invalid rule.
LevelOpcodes create_level_opcodes(const boost::property_tree::ptree& layout);

/// The formatter of a `sink` element: nothing without a `layout` child. Throws
/// std::runtime_error for a layout without class, of another class, or with an invalid rule.
std::optional<ConsoleColorFormatter> read_formatter(const boost::property_tree::ptree& sinkElement);

}  // namespace impl
}  // namespace logging
}  // namespace qorv
