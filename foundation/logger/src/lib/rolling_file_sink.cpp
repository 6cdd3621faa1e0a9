/*
 * Appends log lines to a file and moves that file into numbered backups once it has grown past a
 * limit. The constructor turns the settings into a path, a limit and a rolling type, and opens the
 * file at once. Every write then checks the file's size, rolls over if needed and appends the
 * line, all under one mutex; the rollover functions take no lock themselves and depend on the
 * caller holding it. A rollover closes the file, renames it and opens the path anew. Trouble after
 * construction is reported rather than thrown, and the line goes to the diagnostics' error
 * channel.
 */
#include "foundation/logger/src/lib/rolling_file_sink.h"

#include <unistd.h>
#include <utf8.h>

#include <algorithm>
#include <boost/optional/optional.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <functional>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "foundation/diagnostics/throw_with_trace.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "foundation/sysutils/src/lib/system_info.h"

namespace qorv {
namespace logging {
namespace impl {

namespace fs = std::filesystem;

namespace {

// Compares against fixed characters, so neither the locale nor a negative char value from a
// non-ASCII byte affects the result.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

/// Binary exponent (power of 2) of a size unit letter; nothing for any other character.
std::optional<int> unitShift(char unit) {
    switch (unit) {
        case 'B':
            return 0;
        case 'K':
        case 'k':
            return 10;
        case 'M':
            return 20;
        case 'G':
            return 30;
        case 'T':
            return 40;
        case 'E':
            return 60;
        case 'Z':
            return 70;
        case 'Y':
            return 80;
        default:
            return std::nullopt;
    }
}

// A 64-bit value has at most 16 hexadecimal digits, so the buffer cannot overflow. to_chars writes
// no terminating null; the string must be cut at end.ptr.
std::string asHexString(std::uint64_t value) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value, 16);
    return std::string(digits, end.ptr);
}

/// The value of one of the fixed path variables, or nothing when `token` is not one of them.
std::optional<std::string> fixedVariable(const std::string& token) {
    if (token == "${exe.home}") return sys::executablePath().parent_path().string();
    if (token == "${user.home}") return sys::userHome().string();
    if (token == "${user.data.home}") return sys::userDataHome().string();
    if (token == "${pid}") return sys::formatInteger(sys::currentProcessId());
    if (token == "${xpid}") return asHexString(sys::currentProcessId());
    return std::nullopt;
}

void report(int level, const std::string& text) { QORV_LOGGING_REPORT_INTERNAL(level, text.c_str()); }

}  // namespace

// Reads the number first, then walks an index over the optional unit; any character left over
// makes the whole text invalid. For "7 KiB" the number is 7, K gives a shift of 10, "i" and "B"
// are stepped over, and the result is 7168.
std::optional<std::int64_t> parseFileSize(const std::string& text) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // A size may be written "-0" but is never negative.
    const sys::ParsedNumber<std::int64_t> parsed =
        sys::parseInteger<std::int64_t>(text, sys::NumberTextOptions().LeadingSpace().LeadingPlus());
    if (!parsed.ok() || parsed.value < 0) return std::nullopt;
    const std::int64_t number = parsed.value;
    const std::size_t end = text.size();
    std::size_t i = parsed.used;
    while (i < end && isBlank(text[i])) ++i;

    int shift = 0;
    if (i < end) {
        const std::optional<int> unit = unitShift(text[i]);
        if (!unit) return std::nullopt;
        shift = *unit;
        const bool bytes = text[i] == 'B';
        ++i;
        // "B" takes no "i", so "10 Bi" is rejected while "10 Ki" is 10240.
        if (!bytes && i < end && text[i] == 'i') ++i;
        if (i < end) {
            if (text[i] != ' ' && text[i] != '\t' && text[i] != 'B') return std::nullopt;
            ++i;
            while (i < end && isBlank(text[i])) ++i;
            if (i < end) return std::nullopt;
        }
    }
    // Zero is returned before the range test, so "0 Y" is a valid 0 although that unit's shift is
    // too large for any other number.
    if (number == 0) return 0;
    // The shift is tested first because shifting a 64-bit value by 70 or 80 is undefined. The
    // limit is shifted down instead of the number up, which cannot overflow: for E, kMax >> 60 is
    // 7, so "7E" passes and "8E" is rejected.
    if (shift >= 63 || number > (kMax >> shift)) return std::nullopt;
    return number << shift;
}

// Zero must not get through: the rollover code uses the count as a divisor and subtracts 1 from it
// to find the oldest slot.
std::optional<std::int32_t> parseBackupCount(const std::string& text) {
    const sys::ParsedNumber<std::int32_t> parsed =
        sys::parseInteger<std::int32_t>(text, sys::NumberTextOptions().WholeText().LeadingPlus());
    if (!parsed.ok() || parsed.value <= 0) return std::nullopt;
    return parsed.value;
}

std::string expandPathVariables(const std::string& text) {
    std::string path = text;
    std::string::size_type searchFrom = 0;
    for (;;) {
        const std::string::size_type dollar = path.find('$', searchFrom);
        if (dollar == std::string::npos || dollar + 1 >= path.size() || path[dollar + 1] != '{') break;
        const std::string::size_type close = path.find('}', dollar + 2);
        if (close == std::string::npos) break;
        const std::string token = path.substr(dollar, close - dollar + 1);

        std::optional<std::string> value = fixedVariable(token);
        // Eight characters are the shortest form with a name: six for "${env:", one for the name
        // and one for "}". For "${env:HOME}" the size is 11, so the name is the 4 characters from
        // index 6. An unset variable becomes empty text, which still counts as a value and removes
        // the token.
        if (!value && token.size() >= 8 && token.compare(0, 6, "${env:") == 0) {
            value = sys::getEnvironmentVariable(token.substr(6, token.size() - 7)).value_or(std::string());
        }
        if (value) {
            path.replace(dollar, token.size(), *value);
            // Go on behind the inserted text: a value is never expanded in turn, so a variable
            // whose value refers to itself cannot make the expansion endless.
            searchFrom = dollar + value->size();
        } else {
            // Only the "$" is skipped, so a known variable inside an unknown token is still found:
            // in "${a${pid}" the first token runs to the "}" and is unknown, then the search from
            // index 1 finds "${pid}".
            searchFrom = dollar + 1;
        }
    }
    return path;
}

// Only the last extension is moved behind the number, so "app.tar.gz" with number 0 gives
// "app.tar.bak_0.gz".
fs::path backupPath(const fs::path& path, std::uint32_t number) {
    fs::path backup = path;
    backup.replace_extension(".bak_" + sys::formatInteger(number) + path.extension().string());
    return backup;
}

// ---- the sink ------------------------------------------------------------------------------------

RollingFileSink::RollingFileSink(const boost::property_tree::ptree& sinkElement) {
    std::string configured = sinkElement.get<std::string>("file-path");
    if (!utf8::is_valid(configured.begin(), configured.end())) {
        QORV_THROW_WITH_LOCATION(std::runtime_error("<file-path> is not valid UTF-8 text"));
    }
    // Configurations written for Windows separate folders with '\'.
    for (char& c : configured) {
        // Replacing single bytes is sound because in UTF-8 a backslash byte is never part of a
        // longer character. This runs before the expansion, so backslashes in a variable's value
        // are kept.
        if (c == '\\') c = '/';
    }
    m_path = fs::path(expandPathVariables(configured));

    const fs::path folder = m_path.parent_path();
    if (!folder.empty()) fs::create_directories(folder);
    // Opening here makes an unusable path fail at construction instead of at the first line. The
    // error code is a fixed EIO, since openFile tells only success or failure.
    if (!openFile()) {
        QORV_THROW_WITH_LOCATION(fs::filesystem_error("Failed to open file for writing", m_path,
                                                      std::error_code(EIO, std::generic_category())));
    }

    if (const boost::optional<std::string> size = sinkElement.get_optional<std::string>("max-file-size")) {
        // An unreadable size falls back to the default silently; it does not turn rolling off.
        m_maxFileSize = parseFileSize(*size).value_or(kDefaultMaxFileSize);
    }
    // Zero is left alone because it switches rolling off. Other small sizes are raised: "1K" is
    // 1024 and becomes 10240.
    if (m_maxFileSize != 0 && m_maxFileSize < kSmallestMaxFileSize) m_maxFileSize = kSmallestMaxFileSize;

    if (const boost::optional<std::string> backups = sinkElement.get_optional<std::string>("max-backups")) {
        m_maxBackups = parseBackupCount(*backups).value_or(kDefaultMaxBackups);
    }

    if (const boost::optional<std::string> type = sinkElement.get_optional<std::string>("rolling-type")) {
        if (*type == "steady-rotate") {
            m_rollingType = RollingType::SteadyRotate;
        } else if (*type != "reset-oldest") {
            // An unknown type is only reported; the member keeps its initial value, ResetOldest.
            report(1, "Invalid rolling-type provided: " + *type + "\n");
        }
    }
}

RollingFileSink::~RollingFileSink() { closeFile(); }

// The path conversion and the open can throw, and an exception leaving a noexcept function would
// end the process, so it is turned into false.
bool RollingFileSink::openFile() noexcept {
    // Without waiting: a FIFO without a reader fails at once instead of holding the open. A
    // device (/dev/null) or a pipe with a reader is a valid place for the lines.
    lumivane::platform::OpenOptions options;
    options.access = lumivane::platform::FileAccess::Write;
    options.create = true;
    options.append = true;
    options.acceptSpecialFiles = true;
    try {
        return !lumivane::platform::OpenFile(m_path.string(), options, m_file);
    } catch (...) {  // out of memory for the error text
        return false;
    }
}

void RollingFileSink::closeFile() noexcept {
    // A close failure has no one to go to: the next line is written to the reopened file.
    const int fd = m_file.Release();
    if (fd >= 0) static_cast<void>(::close(fd));
}

// A failure leaves no file open, which write detects for itself, so nothing has to be returned
// here.
void RollingFileSink::reopenFile() {
    if (!openFile()) {
        report(2, "Failed to open file for writing: " + m_path.string() +
                      "\nFalling back to output into error channel instead\n");
    }
}

// The size is checked before the line is added, so the file can exceed the limit by its last line:
// with a limit of 10240, a file of exactly 10240 bytes still takes a line, and the next write
// rolls it over.
void RollingFileSink::write(const LogEvent& event) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_maxFileSize != 0 && !m_path.empty()) {
        std::error_code error;
        // Asking the file system instead of counting bytes also covers content from earlier runs
        // and other writers. If the size cannot be read, the rollover is skipped and the line is
        // still written.
        const std::uintmax_t size = fs::file_size(m_path, error);
        if (!error && size > static_cast<std::uintmax_t>(m_maxFileSize)) {
            if (m_rollingType == RollingType::SteadyRotate) {
                doRollOverSteadyRotate();
            } else {
                doRollOverResetOldest();
            }
        }
    }
    // A line the file does not take (no file open, disk full) is not lost silently.
    if (!m_file.IsOpen() ||
        lumivane::platform::WriteFully(m_file.Get(), event.line.data(), event.line.size()) != 0) {
        write_internal(2, event.line);
    }
}

bool RollingFileSink::clearBackupSlot(const fs::path& backup) {
    std::error_code error;
    // No backup and no error means the slot is free; an error means its state is unknown, which
    // counts as blocked.
    if (!fs::exists(backup, error)) return !error;
    fs::remove(backup, error);
    if (!error) return true;

    report(2, "Error when trying to delete old log file: " + backup.string() + "\n");
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // Deletion can fail where renaming works, for example for a non-empty directory. The time goes
    // behind the extension, so for "app.log" the new name no longer ends in ".log" and
    // existingBackups ignores it.
    fs::path aside = backup;
    aside += std::to_string(milliseconds);
    fs::rename(backup, aside, error);
    if (error) {
        report(2, "And we also cannot rename it!\n");
        return false;
    }
    report(1, "So we rename it to filename: " + aside.string() + "\n");
    return true;
}

// The result of clearing the slot is not needed, because the rename is tried anyway and reports
// its own failure. If it fails, reopening the same path continues the old file.
void RollingFileSink::doRollOverResetOldest() {
    const fs::path backup = backupPath(m_path, m_nextBackupIndex);
    clearBackupSlot(backup);

    // An open descriptor follows a renamed file, so without closing and reopening, new lines would
    // go on into the backup.
    closeFile();
    std::error_code error;
    fs::rename(m_path, backup, error);
    if (error) report(2, "Error when trying to rename log file to backup one.\n");
    reopenFile();

    // Advances even after a failed rename, so the next attempt uses another slot. With 3 backups
    // the order is 0, 1, 2, 0.
    m_nextBackupIndex = (m_nextBackupIndex + 1) % static_cast<std::uint32_t>(m_maxBackups);
}

std::optional<std::vector<std::uint32_t>> RollingFileSink::existingBackups() const {
    const std::string prefix = m_path.stem().string() + ".bak_";
    const std::string suffix = m_path.extension().string();
    const fs::path folder = m_path.has_parent_path() ? m_path.parent_path() : fs::path(".");
    std::vector<std::uint32_t> numbers;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // The length test demands at least one character between prefix and suffix and keeps the
        // two from overlapping in a short name.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const char* const first = name.data() + prefix.size();
        const char* const last = name.data() + name.size() - suffix.size();
        std::uint32_t number = 0;
        const std::from_chars_result parsed = std::from_chars(first, last, number);
        // Numbers at or above the maximum, such as those left by a larger setting, are not
        // touched. Rebuilding the name rejects other spellings: "app.bak_03.log" parses as 3, but
        // backup 3 is "app.bak_3.log".
        if (parsed.ec != std::errc() || parsed.ptr != last ||
            number >= static_cast<std::uint32_t>(m_maxBackups) ||
            backupPath(m_path, number).filename() != name) {
            continue;
        }
        numbers.push_back(number);
    }
    // A partial list must not be used: a rename could overwrite a backup that the listing missed.
    if (error) return std::nullopt;
    std::sort(numbers.begin(), numbers.end(), std::greater<std::uint32_t>());
    return numbers;
}

void RollingFileSink::doRollOverSteadyRotate() {
    // Only the backups that exist are visited, from the oldest down, so a large maximum costs
    // nothing while few backups exist. Missing numbers are skipped.
    std::optional<std::vector<std::uint32_t>> existing = existingBackups();
    bool rotated = existing.has_value();
    const std::uint32_t oldest = static_cast<std::uint32_t>(m_maxBackups) - 1;
    if (rotated && !existing->empty() && existing->front() == oldest) {
        rotated = clearBackupSlot(backupPath(m_path, oldest));
        existing->erase(existing->begin());
    }
    if (rotated) {
        // Going from the highest number down keeps each target free. With a maximum of 5 and
        // backups 4, 2 and 0, number 4 is cleared, 2 becomes 3, 0 becomes 1, and slot 0 is free
        // for the current file.
        for (const std::uint32_t k : *existing) {
            const fs::path from = backupPath(m_path, k);
            const fs::path to = backupPath(m_path, k + 1);
            std::error_code error;
            fs::rename(from, to, error);
            if (error) {
                report(2, "Error when trying to rename log file: " + from.string() + " to " + to.string() +
                              "\n");
                rotated = false;
                // Going on would move the next lower backup towards a slot that may still be
                // occupied.
                break;
            }
        }
    }
    if (!rotated) {
        report(2, "Failed to rotate: " + m_path.string() +
                      "\nThe original file will still be used regardless of file size excess.\n");
        // The file has not been closed yet, so the pending line is appended to it, and the next
        // write over the limit tries the rotation again.
        return;
    }

    const fs::path newest = backupPath(m_path, 0);
    closeFile();
    std::error_code error;
    fs::rename(m_path, newest, error);
    if (error) {
        report(2,
               "Error when trying to rename log file: " + m_path.string() + " to " + newest.string() + "\n");
    }
    // Runs after a failed rename too; the path then still names the old file, and appending
    // continues there.
    reopenFile();
}

}  // namespace impl
}  // namespace logging
}  // namespace qorv
