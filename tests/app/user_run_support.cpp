// What the rows of the user-run fault table share: the run of a row and its checks, with the
// signals, pipes and permissions some rows set up around the run.

#include "tests/app/user_run_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/sysutils/src/lib/number_text.h"
#include "tests/support/scoped_descriptor_limit.h"
#include "tests/support/scoped_file_size_limit.h"

namespace lumivane {
namespace test {
namespace {

/// Sends `signals` to `child` in order, 1 ms apart, as soon as a temporary output file of it
/// (".lumivane-<pid>-") is created in `folder`; returns without sending them when the child ends
/// first. The folder is watched with inotify, so the first signal follows the file's creation at
/// once.
/// Waits (at most 5 s) until `signal` is no longer pending for the process `child`.
void WaitUntilTaken(pid_t child, int signal) {
    const uint64_t bit = uint64_t{1} << (signal - 1);
    for (int tries = 0; tries < 5000; ++tries) {
        std::ifstream status("/proc/" + std::to_string(child) + "/status");
        std::string line;
        bool pending = false;
        bool running = false;
        while (std::getline(status, line)) {
            if (line.rfind("State:", 0) == 0) running = line.find('Z') == std::string::npos;
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
                pending |= (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
        }
        if (!running || !pending) return;
        ::usleep(1000);
    }
}

void SignalOnceWriting(pid_t child, const fs::path& folder, const std::vector<int>& signals) {
    const int watcher = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(::inotify_add_watch(watcher, folder.c_str(), IN_CREATE), 0);
    const std::string prefix = ".lumivane-" + std::to_string(child) + "-";
    const auto named = [&](const std::string& name) { return name.rfind(prefix, 0) == 0; };
    // Created before the watch began: found in the listing.
    bool created = false;
    for (const auto& entry : fs::directory_iterator(folder))
        created |= named(entry.path().filename().string());
    while (!created) {
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == child)
            break;
        pollfd ready{watcher, POLLIN, 0};
        if (::poll(&ready, 1, 10) <= 0) continue;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got = ::read(watcher, buffer, sizeof buffer); got > 0;
             got = ::read(watcher, buffer, sizeof buffer)) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) created |= named(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    ::close(watcher);
    EXPECT_TRUE(created) << "the run ended before it created a temporary output file";
    if (!created) return;
    for (std::size_t i = 0; i < signals.size(); ++i) {
        if (i > 0) ::usleep(1000);
        // A child that has ended is still there to signal until it is waited for.
        EXPECT_EQ(::kill(child, signals[i]), 0);
        // Signals pending together are taken lowest number first: the next one goes once the
        // first has been taken, so the first sent is the first the run meets.
        if (i == 0) WaitUntilTaken(child, signals[0]);
    }
}

/// The name of the temporary output file `n` of the run `child`.
std::string TemporaryName(pid_t child, int n) {
    return ".lumivane-" + std::to_string(child) + "-" + std::to_string(n) + ".tmp";
}

/// How many temporary names of a run a row takes with links before the run goes on.
constexpr int kPlantedTemporaryNames = 20;

/// Waits until `child`, started stopped, has stopped; makes the first temporary names of its
/// output files in `folder` symbolic links to `target`; lets it go on.
void PlantLinksThenContinue(pid_t child, const fs::path& folder, const fs::path& target) {
    siginfo_t stopped{};
    while (::waitid(P_PID, static_cast<id_t>(child), &stopped, WSTOPPED | WNOWAIT) != 0 && errno == EINTR) {
    }
    for (int n = 0; n < kPlantedTemporaryNames; ++n)
        fs::create_symlink(target, folder / TemporaryName(child, n));
    EXPECT_EQ(::kill(child, SIGCONT), 0);
}

/// Runs `program` with `args`, standard input and output /dev/null, and standard error a pipe of
/// 4096 bytes whose reader takes the first line and then closes it (`… 2>&1 | head -n 1`); `err`
/// is that line. What the run writes after it cannot all wait in the pipe, so it meets the closed
/// pipe. The child starts with SIGPIPE, SIGHUP and SIGXFSZ at their defaults and nothing blocked.
ProgramRun RunWithErrorClosedAfterFirstLine(const fs::path& program, const std::vector<std::string>& args) {
    ProgramRun run;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return run;
    }
    EXPECT_GE(::fcntl(ends[0], F_SETPIPE_SZ, 4096), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    pid_t child = 0;
    const int spawned = SpawnProgram(program, args, &actions, {SIGPIPE, SIGHUP, SIGXFSZ}, &child);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        ADD_FAILURE() << "cannot start " << program.string() << ": " << std::strerror(spawned);
        return run;
    }
    for (char c = 0; c != '\n';) {
        const ssize_t got = ::read(ends[0], &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        run.err += c;
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

/// Takes every permission from a folder for its scope (a folder its owner cannot list, as long
/// as the owner is not root); gives them back at its end.
class ScopedUnreadableFolder {
public:
    explicit ScopedUnreadableFolder(fs::path folder) : m_folder(std::move(folder)) {
        if (m_folder.empty()) return;
        m_permissions = fs::status(m_folder).permissions();
        fs::permissions(m_folder, fs::perms::none);
    }
    ~ScopedUnreadableFolder() {
        std::error_code ignored;
        if (!m_folder.empty()) fs::permissions(m_folder, m_permissions, ignored);
    }
    ScopedUnreadableFolder(const ScopedUnreadableFolder&) = delete;
    ScopedUnreadableFolder& operator=(const ScopedUnreadableFolder&) = delete;

private:
    fs::path m_folder;
    fs::perms m_permissions = fs::perms::none;
};

}  // namespace

/// "0x1c0", as the program prints offsets.
std::string hex(uint64_t value) { return qorv::sys::formatHex(value); }

/// A warning line of the conversion of `input` on standard error.
std::string warning(const fs::path& input, const std::string& text) {
    return "lumivane: " + input.string() + ": warning: " + text + "\n";
}

/// The failure line of the conversion of `input` on standard error.
std::string failure(const fs::path& input, const std::string& reason, int code) {
    return "lumivane: " + input.string() + ": " + reason + " (error " + std::to_string(code) + ")\n";
}

void UserFaults::CheckFault(const FaultCase& c) {
    SCOPED_TRACE(c.name);
    const fs::path input = c.input.empty() ? c.folder : c.input;
    const FolderContent before = ReadFolder(c.folder);
    ProgramRun run;
    pid_t planted = 0;
    std::string outsideBefore;
    {
        const ScopedUnreadableFolder unreadable(c.unreadable.empty() ? fs::path() : c.folder / c.unreadable);
        std::optional<ScopedDescriptorLimit> limit;
        if (c.descriptorLimit != 0) limit.emplace(c.descriptorLimit);
        ScopedEnvironment environment;
        for (const auto& [name, value] : c.environment)
            environment.Set(name, value ? value->c_str() : nullptr);
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(input.string());
        if (c.ontologies) WriteOntologyHive();
        std::optional<ScopedFileSizeLimit> sizeLimit;
        if (c.fileSizeLimit != 0) sizeLimit.emplace(c.fileSizeLimit, FileSizeSignal::kAsIs);
        std::function<void(pid_t)> whileRunning;
        if (!c.signalsWhileWriting.empty())
            whileRunning = [&c](pid_t child) { SignalOnceWriting(child, c.folder, c.signalsWhileWriting); };
        // A shell starts the run where it must start with signals ignored or stopped; it
        // execs the program, which keeps its process id.
        std::string script;
        for (const int signalNumber : c.ignoredAtStart)
            script += std::string("trap '' ") + ::sigabbrev_np(signalNumber) + "; ";
        if (c.cpuSeconds != 0) script += "ulimit -c 0; ulimit -t " + std::to_string(c.cpuSeconds) + "; ";
        if (!c.temporaryNamesLinkTo.empty()) {
            outsideBefore = ReadBytes(c.temporaryNamesLinkTo);
            script += "kill -s STOP $$; ";
            whileRunning = [&c, &planted](pid_t child) {
                planted = child;
                PlantLinksThenContinue(child, c.folder, c.temporaryNamesLinkTo);
            };
        }
        if (c.errorClosedAfterFirstLine) {
            run = RunWithErrorClosedAfterFirstLine(LumivaneExecutable(), args);
        } else if (script.empty()) {
            run = Run(args, std::string(), c.workingFolder, whileRunning);
        } else {
            std::vector<std::string> wrapped = {"-c", script + "exec \"$0\" \"$@\"",
                                                LumivaneExecutable().string()};
            wrapped.insert(wrapped.end(), args.begin(), args.end());
            run = RunProgramWith("/bin/sh", wrapped, Scratch(), std::string(), c.workingFolder, whileRunning);
        }
        sizeLimit.reset();
        if (c.ontologies) fs::remove(Root() / "registry" / "HKEY_LOCAL_MACHINE.reg");
    }
    if (!c.temporaryNamesLinkTo.empty()) {
        EXPECT_EQ(ReadBytes(c.temporaryNamesLinkTo), outsideBefore) << "written through a link";
        for (int n = 0; n < kPlantedTemporaryNames && planted != 0; ++n) {
            const fs::path link = c.folder / TemporaryName(planted, n);
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            fs::remove(link);
        }
        for (const std::string& name : c.written)
            EXPECT_FALSE(fs::is_symlink(c.folder / name)) << name << " is a link";
    }
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, "");
    for (const std::string& word : c.err)
        EXPECT_NE(run.err.find(word), std::string::npos) << "lacks: " << word << "\n" << run.err;
    for (const std::string& word : c.notInErr) EXPECT_EQ(run.err.find(word), std::string::npos) << run.err;
    if (!c.log.empty() || !c.logEnd.empty()) {
        const std::string log = ReadBytes(c.folder / "Lumivane.log");
        for (const std::string& word : c.log) EXPECT_NE(log.find(word), std::string::npos) << log;
        EXPECT_TRUE(log.size() >= c.logEnd.size() &&
                    log.compare(log.size() - c.logEnd.size(), c.logEnd.size(), c.logEnd) == 0)
            << log;
    }
    std::set<std::string> allowed = c.written;
    allowed.insert("Lumivane.log");
    EXPECT_TRUE(FolderKeptExceptFor(before, c.folder, allowed));
    for (const std::string& name : c.written) EXPECT_TRUE(fs::exists(c.folder / name)) << name;
    for (const auto& [name, text] : c.writtenHolds)
        EXPECT_NE(ReadBytes(c.folder / name).find(text), std::string::npos) << name << ": " << text;
}

}  // namespace test
}  // namespace lumivane
