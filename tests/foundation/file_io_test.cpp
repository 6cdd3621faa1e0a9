/*
 * Runs the file helpers against the real file system: opening, size-limited reads, positions,
 * failed writes, writer locks and atomic replacement. The helpers return a FileError that is true
 * on failure, so EXPECT_FALSE around a call expects success, and their results come back through
 * out parameters. Tests that need files work in a TempFolder of their own, set files up and read
 * them back with plain streams, and judge the helper in between. The replacement tests also count
 * the folder's entries, which shows up a temporary file left behind.
 */
#include "platform/files/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/write_lock_probe.h"
#include "tests/support/scoped_environment.h"

using namespace lumivane::platform;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Reads through a plain stream rather than ReadFile, so a fault in the helpers cannot hide itself.
// A file that cannot be opened reads as an empty string.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held, and closes it on return, so the bytes are visible to the very
// next call in the test.
void Put(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Options for a writer that creates the file if needed and takes the write lock. They never ask
// for truncation: old contents stay until Truncate is called.
OpenOptions Writing() {
    OpenOptions options;
    options.access = FileAccess::Write;
    options.create = true;
    options.lockForWriting = true;
    return options;
}

// Counts one level only and skips "." and "..", so a folder holding just the target gives 1, and a
// leftover temporary file beside it gives 2.
std::size_t EntriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

// Every open is refused at once for what is not a regular file: a FIFO without a peer would
// otherwise hold open() forever, so this test hanging is the failure.
TEST(FileIo, OpenRefusesFoldersAndSpecialFilesWithoutWaiting) {
    TempFolder folder;
    const std::string fifo = (folder.Path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    OpenOptions reading;
    OpenOptions writing = Writing();
    OpenOptions readingSpecial;
    readingSpecial.acceptSpecialFiles = true;
    // The FIFO is refused differently by access: opened for reading it is found to be no regular
    // file, while opening it for writing fails in the system call itself. A folder stays refused
    // even with acceptSpecialFiles, whereas /dev/null passes only with it.
    const struct {
        std::string path;
        OpenOptions options;
        FileErrorKind kind;
    } cases[] = {
        {fifo, reading, FileErrorKind::NotRegularFile},
        {fifo, writing, FileErrorKind::Open},  // ENXIO: no reader, and no waiting for one
        {folder.Path().string(), reading, FileErrorKind::NotRegularFile},
        {folder.Path().string(), readingSpecial, FileErrorKind::NotRegularFile},
        {"/dev/null", reading, FileErrorKind::NotRegularFile},
        {"/dev/null", readingSpecial, FileErrorKind::None},
        {(folder.Path() / "missing").string(), reading, FileErrorKind::Open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FileDescriptor file;
        const FileError error = OpenFile(c.path, c.options, file);
        EXPECT_EQ(error.Kind(), c.kind) << error.Message();
        // The descriptor is open exactly when no error came back, so a refused file must not leave
        // one open behind the error.
        EXPECT_EQ(file.IsOpen(), c.kind == FileErrorKind::None);
    }

    // ReadFile must refuse the FIFO by the same rule as OpenFile, before it waits for any data.
    // For a missing file the system's errno is kept and its text ends the message.
    std::string content;
    const FileError error = ReadFile(fifo, 100, content);
    EXPECT_EQ(error.Message(), fifo + " is not a regular file");
    const std::string missing = (folder.Path() / "missing").string();
    const FileError absent = ReadFile(missing, 100, content);
    EXPECT_EQ(absent.Errno(), ENOENT);
    EXPECT_EQ(absent.Message(), "cannot open " + missing + ": No such file or directory");
}

TEST(FileIo, OpenedDescriptorBlocksAndClosesOnExec) {
    TempFolder folder;
    Put(folder.Path() / "a", "x");
    FileDescriptor file;
    ASSERT_FALSE(OpenFile((folder.Path() / "a").string(), OpenOptions(), file));
    // O_NONBLOCK must be clear on the descriptor handed out: with it set, a read from a source
    // that has no data yet would fail with EAGAIN instead of waiting.
    EXPECT_EQ(::fcntl(file.Get(), F_GETFL) & O_NONBLOCK, 0);
    // FD_CLOEXEC keeps a program started through exec from inheriting the descriptor and holding
    // the file open.
    EXPECT_NE(::fcntl(file.Get(), F_GETFD) & FD_CLOEXEC, 0);

    // The move takes both the descriptor and its path. The source must stop being open, or two
    // objects would close the same descriptor number.
    FileDescriptor moved(std::move(file));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_EQ(moved.Path(), (folder.Path() / "a").string());
    EXPECT_FALSE(moved.Close());
    EXPECT_FALSE(moved.IsOpen());
}

// The short road for readers: the length comes with the open, and whatever is no regular file
// is refused without waiting (a hang here is the failure).
TEST(FileIo, OpenForReadingTellsTheLengthAndRefusesWhatIsNoRegularFile) {
    TempFolder folder;
    Put(folder.Path() / "a", "12345");
    Put(folder.Path() / "empty", "");
    const std::string fifo = (folder.Path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        FileErrorKind kind;
        std::uint64_t length;
    } cases[] = {
        {(folder.Path() / "a").string(), FileErrorKind::None, 5},
        {(folder.Path() / "empty").string(), FileErrorKind::None, 0},
        {fifo, FileErrorKind::NotRegularFile, 0},
        {folder.Path().string(), FileErrorKind::NotRegularFile, 0},
        {"/dev/null", FileErrorKind::NotRegularFile, 0},
        {(folder.Path() / "missing").string(), FileErrorKind::Open, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FileDescriptor file;
        // 99 is no case's length, so the comparison below proves that the call sets the length
        // every time: 5 for "a", and 0 for the empty file as well as for each refusal.
        std::uint64_t length = 99;
        const FileError error = OpenRegularFileForReading(c.path, file, length);
        EXPECT_EQ(error.Kind(), c.kind) << error.Message();
        EXPECT_EQ(file.IsOpen(), c.kind == FileErrorKind::None);
        EXPECT_EQ(length, c.length);
    }

    FileDescriptor file;
    std::uint64_t length = 0;
    ASSERT_FALSE(OpenRegularFileForReading((folder.Path() / "a").string(), file, length));
    EXPECT_NE(::fcntl(file.Get(), F_GETFD) & FD_CLOEXEC, 0);
    // The buffer is larger than the file, so got must say 5 rather than 8. Getting the text from
    // its first byte also shows that finding the length left the position at the start.
    char buffer[8] = {};
    std::size_t got = 0;
    EXPECT_FALSE(ReadSome(file, buffer, sizeof buffer, got));
    EXPECT_EQ(std::string(buffer, got), "12345");
}

TEST(FileIo, ReadAllHonoursTheSizeLimit) {
    TempFolder folder;
    const fs::path path = folder.Path() / "data";
    const std::string text(200000, 'q');  // several read calls
    Put(path, text);
    // The limit is inclusive: 200000 bytes fit a limit of 200001 or 200000, but not 199999.
    const struct {
        std::size_t limit;
        bool fits;
    } cases[] = {{text.size() + 1, true}, {text.size(), true}, {text.size() - 1, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        // The old text must go in both outcomes: success replaces it, and a file over the limit
        // leaves an empty string, not the part read so far.
        std::string content = "stale";
        const FileError error = ReadFile(path.string(), c.limit, content);
        EXPECT_EQ(!error, c.fits);
        EXPECT_EQ(content, c.fits ? text : std::string());
        if (!c.fits) {
            EXPECT_EQ(error.Kind(), FileErrorKind::TooLarge);
            EXPECT_EQ(error.Message(),
                      path.string() + " is larger than " + std::to_string(c.limit) + " bytes");
        }
    }
    // An empty file fits even a limit of 0, so 0 is a real limit and not a sign for "unlimited".
    Put(path, "");
    std::string content = "stale";
    EXPECT_FALSE(ReadFile(path.string(), 0, content));
    EXPECT_EQ(content, "");
}

// A pipe reports no size, so the limit must hold for what arrives, piece by piece.
TEST(FileIo, ReadAllLimitHoldsWithoutASizeHint) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    FileDescriptor reader(ends[0], "pipe");
    FileDescriptor writer(ends[1], "pipe");
    // Ten bytes fit in the pipe's own buffer, so this write returns although nobody reads yet.
    // Closing the writer then gives the reader an end of file; with it open, a reader looking for
    // the end would wait.
    ASSERT_FALSE(WriteAll(writer, "0123456789", 10));
    ASSERT_FALSE(writer.Close());
    std::string content;
    // Ten bytes against a limit of 9: the excess shows only once the data has arrived, and what
    // was already read must be dropped.
    const FileError error = ReadAll(reader, 9, content);
    EXPECT_EQ(error.Kind(), FileErrorKind::TooLarge);
    EXPECT_EQ(content, "");
}

TEST(FileIo, ReportsLengthAndBytesLeftFromThePosition) {
    TempFolder folder;
    const fs::path path = folder.Path() / "data";
    Put(path, "0123456789");
    FileDescriptor file;
    ASSERT_FALSE(OpenFile(path.string(), OpenOptions(), file));

    std::uint64_t length = 0;
    std::uint64_t remaining = 0;
    ASSERT_FALSE(FileLength(file, length));
    ASSERT_FALSE(BytesFromPosition(file, remaining));
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(remaining, 10u);

    // A single read may return fewer bytes than asked for, so the expected rest is worked out from
    // got: after 4 bytes, 6 are left.
    char head[4];
    std::size_t got = 0;
    ASSERT_FALSE(ReadSome(file, head, sizeof head, got));
    ASSERT_FALSE(BytesFromPosition(file, remaining));
    EXPECT_EQ(remaining, 10u - got);
    // Position 50 in a 10-byte file: an unsigned 10 - 50 would wrap to a huge number, so the
    // answer must stop at 0.
    ASSERT_EQ(::lseek(file.Get(), 50, SEEK_SET), 50);  // beyond the end
    ASSERT_FALSE(BytesFromPosition(file, remaining));
    EXPECT_EQ(remaining, 0u);

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    FileDescriptor reader(ends[0], "pipe");
    FileDescriptor writer(ends[1], "pipe");
    // A pipe has no position to ask for, so the call reports an error of kind Examine instead of a
    // made-up count.
    EXPECT_EQ(BytesFromPosition(reader, remaining).Kind(), FileErrorKind::Examine);
}

TEST(FileIo, WriteAllReportsEveryFailure) {
    // /dev/full opens like any device, but each write to it fails with ENOSPC, which gives a full
    // disk without filling one. It is not a regular file, hence acceptSpecialFiles.
    OpenOptions options;
    options.access = FileAccess::Write;
    options.acceptSpecialFiles = true;
    FileDescriptor full;
    ASSERT_FALSE(OpenFile("/dev/full", options, full));
    const FileError error = WriteAll(full, "data", 4);
    EXPECT_EQ(error.Kind(), FileErrorKind::Write);
    EXPECT_EQ(error.Message(), "cannot write /dev/full: No space left on device");

    TempFolder folder;
    Put(folder.Path() / "r", "");
    FileDescriptor readOnly;
    // Writing through a read-only descriptor fails with EBADF for every user, unlike a check built
    // on permission bits, which root would pass.
    ASSERT_FALSE(OpenFile((folder.Path() / "r").string(), OpenOptions(), readOnly));
    EXPECT_EQ(WriteAll(readOnly, "x", 1).Errno(), EBADF);
    EXPECT_FALSE(WriteAll(readOnly, "", 0));  // nothing to write is no failure
}

TEST(FileIo, WritersHoldTheLockAndReadersStillGetIn) {
    TempFolder folder;
    const std::string path = (folder.Path() / "held").string();
    Put(path, "keep");
    FileDescriptor first;
    ASSERT_FALSE(OpenFile(path, Writing(), first));
    EXPECT_FALSE(CanReadDenyingWriters(path));

    // Both opens come from the same process and must still conflict. Classic fcntl record locks
    // would not do that, since they never clash within one process.
    FileDescriptor second;
    const FileError refused = OpenFile(path, Writing(), second);
    EXPECT_EQ(refused.Kind(), FileErrorKind::Lock);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(Slurp(path), "keep");  // opening never truncates

    FileDescriptor reader;
    EXPECT_FALSE(OpenFile(path, OpenOptions(), reader));

    // Opening kept the old text, so the writer has to cut it first: "new" written over "keep"
    // without this would leave "newp".
    ASSERT_FALSE(Truncate(first, 0));
    ASSERT_FALSE(WriteAll(first, "new", 3));
    ASSERT_FALSE(Sync(first));
    ASSERT_FALSE(first.Close());
    EXPECT_EQ(Slurp(path), "new");
    // Closing first gave the lock back, and the refused second open kept nothing. The plain reader
    // is still open here and must not stand in a writer's way.
    EXPECT_TRUE(CanWriteExclusively(path));
}

TEST(FileIo, ReplaceAtomicallyKeepsPermissionsAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const fs::path path = folder.Path() / "hive.reg";
    Put(path, "old");
    // A replacement puts a different file under the old name, so the old mode has to be carried
    // over on purpose. The comparison masks with 07777 because st_mode also holds the file type.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string text(100000, 'n');
    ASSERT_FALSE(ReplaceAtomically(path.string(), text.data(), text.size()));
    EXPECT_EQ(Slurp(path), text);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);

    // A new file in the current folder, named without a folder.
    const fs::path previous = fs::current_path();
    // The current folder belongs to the whole process. It is put back right after the call, before
    // the result is judged, so later relative paths do not resolve inside this test's folder.
    fs::current_path(folder.Path());
    const FileError error = ReplaceAtomically("fresh", "f", 1);
    fs::current_path(previous);
    EXPECT_FALSE(error) << error.Message();
    EXPECT_EQ(Slurp(folder.Path() / "fresh"), "f");
}

TEST(FileIo, ReplacingFileAppearsOnlyWhenCommitted) {
    TempFolder folder;
    const fs::path path = folder.Path() / "out.xml";
    Put(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    {
        ReplacingFile file;
        ASSERT_FALSE(file.Begin(path.string()));
        EXPECT_FALSE(file.Write("new ", 4));
        EXPECT_FALSE(file.Write("text", 4));
        EXPECT_EQ(Slurp(path), "old");
        // Another writer cannot take the temporary file while it is written.
        EXPECT_FALSE(CanWriteExclusively(file.TemporaryPath()));
        // The target and the temporary file beside it. After Commit only the target is left, under
        // its old name and with the new text.
        EXPECT_EQ(EntriesIn(folder.Path()), 2u);
        EXPECT_FALSE(file.Commit());
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(Slurp(path), "new text");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);

    // Discarded, explicitly or by the destructor: the target stays as it was.
    {
        ReplacingFile file;
        ASSERT_FALSE(file.Begin(path.string()));
        EXPECT_FALSE(file.Write("lost", 4));
        // The temporary file now belongs to moved alone. Both objects end with this block, and the
        // file must be gone afterwards, which the entry count at the end of the test checks.
        ReplacingFile moved = std::move(file);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(moved.IsOpen());
    }
    ReplacingFile file;
    ASSERT_FALSE(file.Begin(path.string()));
    file.Discard();
    // After Discard there is nothing to write to or commit: both calls report a Write error and
    // leave the target alone.
    EXPECT_EQ(file.Write("x", 1).Kind(), FileErrorKind::Write);
    EXPECT_EQ(file.Commit().Kind(), FileErrorKind::Write);
    EXPECT_EQ(Slurp(path), "new text");
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

// Every name the folder holds can be written: the temporary file's own name does not grow with
// the target's. A longer name fails before anything is created.
TEST(FileIo, NamesUpToTheLongestTheFolderHoldsAreWritten) {
    TempFolder folder;
    const long longest = ::pathconf(folder.Path().c_str(), _PC_NAME_MAX);
    // pathconf returns -1 on an error or when there is no fixed limit. Stopping here keeps that
    // from being cast to an enormous string length below.
    ASSERT_GT(longest, 10);
    const fs::path atLimit = folder.Path() / std::string(static_cast<std::size_t>(longest), 'a');
    const fs::path beyond = folder.Path() / std::string(static_cast<std::size_t>(longest) + 1, 'b');
    EXPECT_FALSE(ReplaceAtomically(atLimit.string(), "r", 1));
    EXPECT_EQ(Slurp(atLimit), "r");
    ReplacingFile file;
    ASSERT_FALSE(file.Begin(atLimit.string()));
    // The temporary file must share the target's folder, because a rename is atomic only within
    // one file system.
    EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), folder.Path());
    EXPECT_FALSE(file.Write("w", 1));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(Slurp(atLimit), "w");

    const FileError replace = ReplaceAtomically(beyond.string(), "r", 1);
    const FileError begin = file.Begin(beyond.string());
    // Both ways of writing must report the same error, and it names the path the caller gave, not
    // the temporary file.
    for (const FileError* error : {&replace, &begin}) {
        EXPECT_EQ(error->Kind(), FileErrorKind::Create);
        EXPECT_EQ(error->Errno(), ENAMETOOLONG);
        EXPECT_EQ(error->Path(), beyond.string());
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

TEST(FileIo, FailedReplaceLeavesTheTargetAndNoTemporaryFile) {
    TempFolder folder;
    // The target is a non-empty folder: the rename over it fails.
    const fs::path target = folder.Path() / "busy";
    fs::create_directory(target);
    Put(target / "inside", "x");
    const FileError replace = ReplaceAtomically(target.string(), "t", 1);
    // The new contents could be written and only the last step failed, hence Replace and not
    // Create. The error names the target, and the temporary file must be removed again.
    EXPECT_EQ(replace.Kind(), FileErrorKind::Replace);
    EXPECT_EQ(replace.Path(), target.string());
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);

    const std::string inMissing = (folder.Path() / "no" / "file").string();
    const FileError create = ReplaceAtomically(inMissing, "t", 1);
    EXPECT_EQ(create.Kind(), FileErrorKind::Create);
    EXPECT_EQ(create.Errno(), ENOENT);
    // rfind with position 0 tests for a prefix, since only the start of the temporary file's name
    // is fixed here. Unlike the too-long name above, this error names the temporary file that
    // could not be created.
    EXPECT_EQ(create.Message().rfind("cannot create " + (folder.Path() / "no" / ".lumivane-").string(), 0),
              0u)
        << create.Message();
}
