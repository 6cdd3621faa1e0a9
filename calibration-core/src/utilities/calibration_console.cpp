/*
 * Writes calibration messages to one process-wide stream that can be exchanged at run time; a
 * single mutex covers both writing and exchanging, so lines written here by several threads do not
 * mix.
 */
#include "calibration-core/src/utilities/calibration_console.h"

#include <iostream>
#include <mutex>

namespace qorv {
namespace calibration {

namespace {

struct ConsoleState {
    std::mutex mutex;
    std::ostream* stream = &std::cerr;
};

ConsoleState& State() {
    // Built on first use, so callers running during static initialisation find it ready.
    static ConsoleState state;
    return state;
}

}  // namespace

void WriteCalibrationConsoleLine(const std::string& line) {
    ConsoleState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    *state.stream << line << std::endl;
}

std::ostream& SetCalibrationConsoleStream(std::ostream& stream) {
    ConsoleState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    std::ostream& previous = *state.stream;
    state.stream = &stream;
    return previous;
}

}  // namespace calibration
}  // namespace qorv
