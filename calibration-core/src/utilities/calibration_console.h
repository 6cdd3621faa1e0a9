#pragma once
// Console lines of the calibration code (warnings about stored calibrations that are read anyway).
// They go to standard error unless a front end chooses another stream: library code never writes
// to standard output, which in automation mode carries the call results.

#include <ostream>
#include <string>

namespace qorv {
namespace calibration {

/// Writes `line` and a newline to the current console stream.
void WriteCalibrationConsoleLine(const std::string& line);

/// Makes `stream` the console stream (it must outlive its use); returns the previous one.
std::ostream& SetCalibrationConsoleStream(std::ostream& stream);

/// Makes `stream` the console stream until the object ends, then restores the previous one.
class ScopedCalibrationConsoleStream {
public:
    explicit ScopedCalibrationConsoleStream(std::ostream& stream)
        : m_previous(SetCalibrationConsoleStream(stream)) {}
    ~ScopedCalibrationConsoleStream() { SetCalibrationConsoleStream(m_previous); }
    ScopedCalibrationConsoleStream(const ScopedCalibrationConsoleStream&) = delete;
    ScopedCalibrationConsoleStream& operator=(const ScopedCalibrationConsoleStream&) = delete;

private:
    std::ostream& m_previous;
};

}  // namespace calibration
}  // namespace qorv
