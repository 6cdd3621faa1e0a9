#pragma once
// A sink that appends log lines to a file and keeps the file below a configured size by moving
// it aside into numbered backups.
//
// Settings are child elements of the `sink` element (their text is used as written):
//   <sink name="file" class="qorv.logging.RollingFileSink">
//     <file-path>${user.data.home}/lumivane/logs/${pid}.log</file-path>   (required)
//     <max-file-size>10 MiB</max-file-size>           (default 1024000; 0: never roll over)
//     <max-backups>5</max-backups>                    (default 10)
//     <rolling-type>steady-rotate</rolling-type>      (default "reset-oldest")
//   </sink>
// Backup n of "logs/app.log" is "logs/app.bak_<n>.log". "reset-oldest" reuses the backup slots
// in a cycle starting at 0 in every process; "steady-rotate" moves every backup one number up
// (0 is the newest) and drops the oldest.

#include <boost/property_tree/ptree_fwd.hpp>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/logger/src/lib/logger.h"
#include "platform/files/file_io.h"

namespace qorv {
namespace logging {
namespace impl {

/// The value of a `max-file-size` text, or nothing when the text is not a valid size: optional
/// blanks, an optional sign, decimal digits, optional blanks, then optionally a unit ("B", or
/// K/k, M, G, T, E, Z, Y with an optional "i", for binary multiples of 1024) followed by at most
/// one blank, tab or "B" and trailing blanks. Negative sizes and sizes beyond the signed 64-bit
/// range are invalid. "10 MiB" is 10485760; "10 mb" and "10K B" are invalid.
std::optional<std::int64_t> parseFileSize(const std::string& text);

/// The value of a `max-backups` text when the whole text is a decimal integer (optional sign)
/// within the 32-bit range and greater than 0; otherwise nothing.
std::optional<std::int32_t> parseBackupCount(const std::string& text);

/// Replaces the variables of a log file path: ${exe.home} (the executable's folder), ${user.home},
/// ${user.data.home}, ${pid}, ${xpid} (the process id in lower-case hexadecimal) and ${env:NAME}
/// (the variable's value, or nothing when it is not set). Unknown ${...} tokens stay as they
/// are. Expansion stops at the first "$" that is not followed by "{" and at a "${" without a
/// closing "}". Replaced text is not scanned again, so a value that contains a variable
/// reference (even to itself) stays as it is.
std::string expandPathVariables(const std::string& text);

/// Backup `number` of `path`: the extension becomes ".bak_<number>" followed by the path's own
/// extension ("app.log" -> "app.bak_3.log", "app" -> "app.bak_3").
std::filesystem::path backupPath(const std::filesystem::path& path, std::uint32_t number);

class RollingFileSink : public ISink {
public:
    enum class RollingType { ResetOldest = 0, SteadyRotate = 1 };

    static constexpr std::int64_t kDefaultMaxFileSize = 1024000;
    static constexpr std::int64_t kSmallestMaxFileSize = 10240;
    static constexpr std::int32_t kDefaultMaxBackups = 10;

    /// Reads the settings, creates the file's folder with its missing parents and opens the file
    /// for appending. Throws Boost.PropertyTree's error without `file-path`, std::runtime_error
    /// for a path that is not UTF-8, and std::filesystem::filesystem_error when the folder cannot
    /// be created or the file cannot be opened ("Failed to open file for writing").
    explicit RollingFileSink(const boost::property_tree::ptree& sinkElement);
    ~RollingFileSink() override;

    /// Rolls the file over when it is larger than the maximum, then appends the line. Never
    /// throws for file trouble: failures are reported through the internal diagnostics, and a
    /// line that cannot reach the file goes to the diagnostics' error channel instead.
    void write(const LogEvent& event) override;

    const std::filesystem::path& path() const noexcept { return m_path; }
    std::int64_t maxFileSize() const noexcept { return m_maxFileSize; }
    std::int32_t maxBackups() const noexcept { return m_maxBackups; }
    RollingType rollingType() const noexcept { return m_rollingType; }

private:
    void doRollOverResetOldest();
    void doRollOverSteadyRotate();

    /// Deletes an existing backup, or renames it aside (its name followed by the current time in
    /// milliseconds) when it cannot be deleted. False when it is still in the way.
    bool clearBackupSlot(const std::filesystem::path& backup);

    /// The numbers below the maximum whose backups exist, highest first; nothing when the folder
    /// cannot be listed.
    std::optional<std::vector<std::uint32_t>> existingBackups() const;

    bool openFile() noexcept;
    void closeFile() noexcept;
    void reopenFile();

    std::filesystem::path m_path;
    lumivane::platform::FileDescriptor m_file;
    std::int64_t m_maxFileSize = kDefaultMaxFileSize;
    std::int32_t m_maxBackups = kDefaultMaxBackups;
    std::uint32_t m_nextBackupIndex = 0;
    RollingType m_rollingType = RollingType::ResetOldest;
    std::mutex m_mutex;
};

}  // namespace impl
}  // namespace logging
}  // namespace qorv
