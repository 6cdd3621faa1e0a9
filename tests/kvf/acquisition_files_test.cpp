/*
 * Checks the reader and writer of KVF side files, the index and the table, by writing real files
 * into a temporary folder and comparing bytes, entries, exceptions and waits. Expected images are
 * built by hand from frames and records, so writer output is held against bytes the writer had no
 * part in. Damaged images go the other way: a test writes them to disk, opens them and looks at
 * what was read, what the folder then holds and what was reported. Waiting and free disk space go
 * through hooks, which let a test count waits, change a file during one, or dictate the space
 * found. Writers and readers often sit in inner blocks, because leaving the block closes the file
 * before its bytes are examined.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backends/kvf/container/acquisition_readable_file.h"
#include "backends/kvf/container/acquisition_writable_file.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_log.h"
#include "tests/kvf/kvf_test_files.h"
#include "tests/kvf/kvf_test_hooks.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scoped_file_size_limit.h"
#include "tests/support/scoped_permission_checks.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace QORV::OMRA;
using namespace QORV::OMRA::KVF;
using lumivane::test::AppendFrame;
using lumivane::test::ByteBuilder;
using lumivane::test::IndexEntryPayload;
using lumivane::test::IndexFileImage;
using lumivane::test::KvfHooksFixture;
using lumivane::test::ReadFileBytes;
using lumivane::test::SideFileHeaders;
using lumivane::test::TempFolder;
using lumivane::test::ToHex;
using lumivane::test::WriteFileBytes;
using QORV::GVL::GENERIC::CGuid;

// The GUID whose stored bytes are 1 to 16, as the test images carry it.
CGuid TestGuid() {
    uint8_t bytes[16];
    // The sum i + 1 is an int, hence the cast back to a byte. The array starts uninitialised and
    // this loop fills all 16 places.
    for (uint8_t i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    return CGuid::FromBytes(bytes);
}

// Every file of a folder with its bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::filesystem::path& folder) {
    // Keyed by file name in a sorted map, so two snapshots compare equal whatever order the
    // directory is listed in. An added, removed or altered file makes them differ.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path());
    return files;
}

// The last argument is the offset that ReadEntries collects. The offsets 112, 400 and 520 serve as
// recognisable marks only: no file they could point into is created here.
const std::vector<std::vector<uint8_t>> kThreeEntries = {
    IndexEntryPayload(RT_META_INFO_HEADER, 0, 0, 112),
    IndexEntryPayload(RT_SPECTRUM_CONDITION, 1, 0, 400),
    IndexEntryPayload(RT_SCAN_DATA, 1, 0, 520),
};

// Googletest builds a new fixture for each test, so folder and hooks start fresh and no file or
// recorded wait carries over from one test to the next.
class AcquisitionFileTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_folder.Path().string(); }
    std::filesystem::path In(const std::string& name) const { return m_folder.Path() / name; }

    // Reads the index head and every entry after it; their spectrum numbers in order.
    static std::vector<uint32_t> ReadEntries(CAcquisitionReadableFile& file) {
        KvfIndexTableHead head{};
        EXPECT_TRUE(file.ReadIndexHead(head));
        // What is collected is the offset field of each entry, narrowed to 32 bits, which is
        // enough for the small values used here. The loop stops at the first entry that cannot be
        // read, so a cut or missing frame shows as a shorter list.
        std::vector<uint32_t> offsets;
        KvfIndexEntry entry{};
        while (file.ReadIndexEntry(entry)) offsets.push_back(static_cast<uint32_t>(entry.offset));
        return offsets;
    }

    // Returns a copy of the exception so that the caller can check its fields after the handler
    // has ended. An exception of another type passes through and fails the test.
    template <class Exception>
    static Exception OpenFails(CAcquisitionReadableFile& file, const std::string& folder, const char* name) {
        try {
            file.Open(folder, name);
        } catch (const Exception& e) {
            return e;
        }
        // ADD_FAILURE records the failure but does not leave the function. The throw ends it,
        // since there is no exception to return.
        ADD_FAILURE() << "no exception";
        throw std::logic_error("no exception");
    }

    TempFolder m_folder;
    KvfHooksFixture m_hooks;
};

TEST_F(AcquisitionFileTest, SideFileClosedWithoutEntriesHoldsHeadersHeadAndFileEnd) {
    for (const KvfSideFileKind kind : {KvfSideFileKind::kIndex, KvfSideFileKind::kTable}) {
        const bool index = kind == KvfSideFileKind::kIndex;
        const char* name = index ? "analysis.kvf_idx" : "analysis.kvf_xtr";
        {
            // Nothing in this block asks for the file-end record: it is the writer's destruction
            // at the closing brace that adds it, so the bytes may only be compared afterwards.
            CAcquisitionWritableFile file(kind);
            file.Create(Folder(), name, TestGuid());
            index ? file.WriteIndexHead() : file.WriteTableHead();
        }
        ByteBuilder expected = SideFileHeaders(index ? 0xBFA07001 : 0xBFA07003);
        if (index) {
            // The payload starts with its own length: 4 + 4 + 2 + 8 = 18 bytes. Framing adds 24,
            // which makes 42 bytes in the file; the table head has one more 2-byte field, so 20
            // and 44.
            AppendFrame(expected, ByteBuilder().U32(18).U32(0xBFA07002).U16(42).U64(0).Take());
        } else {
            AppendFrame(expected, ByteBuilder().U32(20).U32(0xBFA07004).U16(44).U64(0).U16(0).Take());
        }
        // The file-end record is appended bare, without AppendFrame: three 32-bit words, the first
        // being its length of 12.
        expected.U32(12).U32(0xBFA05003).U32(0);
        // Guards the hand-built image itself: 206 bytes for the index, 208 for the table.
        EXPECT_EQ(expected.Size(), index ? 152u + 42 + 12 : 152u + 44 + 12);
        EXPECT_EQ(ToHex(ReadFileBytes(In(name))), ToHex(expected.Get())) << name;
    }
}

TEST_F(AcquisitionFileTest, WrittenIndexReadsBackEntryByEntry) {
    {
        CAcquisitionWritableFile file(KvfSideFileKind::kIndex);
        file.Create(Folder(), "analysis.kvf_idx", TestGuid());
        file.WriteIndexHead();
        for (uint64_t offset : {112, 400, 520})
            file.WriteIndexEntry(KvfIndexEntry{RT_SCAN_DATA, {}, 1, 0, offset});
    }
    CAcquisitionReadableFile file(KvfSideFileKind::kIndex);
    // The name is given in capitals although the file was created in small letters. Open has to
    // find it regardless of case, and GetPath has to give the spelling on disk.
    file.Open(Folder(), "ANALYSIS.KVF_IDX");
    EXPECT_EQ(file.GetGuid(), TestGuid());
    EXPECT_EQ(file.GetPath(), In("analysis.kvf_idx").string());
    EXPECT_EQ(ReadEntries(file), (std::vector<uint32_t>{112, 400, 520}));
    EXPECT_TRUE(file.AtFileEnd());
    // A closed file already has its file-end record, so neither opening, reading nor the end check
    // may wait.
    EXPECT_TRUE(m_hooks.Hooks().sleeps.empty());
}

TEST_F(AcquisitionFileTest, OpenWritableFileIsReadAsBeingAcquiredWithoutFileEndCheck) {
    // The writer stays alive to the end of the test, which is what makes the file count as still
    // being acquired.
    CAcquisitionWritableFile writer(KvfSideFileKind::kIndex);
    writer.Create(Folder(), "analysis.kvf_idx", TestGuid());
    writer.WriteIndexHead();
    writer.WriteIndexEntry(KvfIndexEntry{RT_SCAN_DATA, {}, 1, 0, 112});
    const auto before = Snapshot(m_folder.Path());

    CAcquisitionReadableFile reader(KvfSideFileKind::kIndex);
    reader.Open(Folder(), "analysis.kvf_idx");
    EXPECT_TRUE(reader.IsBeingAcquired());
    EXPECT_EQ(ReadEntries(reader), (std::vector<uint32_t>{112}));
    EXPECT_EQ(Snapshot(m_folder.Path()), before);  // no repair of a file being written

    // The writer appends the file-end record while the reader waits at 12 remaining bytes.
    const uint64_t length = ReadFileBytes(In("analysis.kvf_idx")).size();
    auto bytes = ReadFileBytes(In("analysis.kvf_idx"));
    bytes.resize(length + 12);  // 12 zero bytes not yet overwritten
    WriteFileBytes(In("analysis.kvf_idx"), bytes);
    // The hook captures locals by reference, so it may run only while this test body is active.
    // The first two waits leave the zeros in place, forcing the reader to look again; the third
    // supplies the record.
    m_hooks.Hooks().onSleep = [&](std::size_t count) {
        if (count != 3) return;
        auto withEnd = ReadFileBytes(In("analysis.kvf_idx"));
        // Cuts the 12 zero bytes off again, so the record lands exactly where they were and the
        // file keeps its size.
        withEnd.resize(length);
        ByteBuilder end;
        end.U32(12).U32(0xBFA05003).U32(0);
        withEnd.insert(withEnd.end(), end.Get().begin(), end.Get().end());
        WriteFileBytes(In("analysis.kvf_idx"), withEnd);
    };
    EXPECT_TRUE(reader.AtFileEnd());
    // The list was not cleared before, so a total of 3 also shows that opening the file and
    // reading its entries did not wait.
    EXPECT_EQ(m_hooks.Hooks().sleeps.size(), 3u);
}

// 320 bytes that hold no frame.
std::vector<uint8_t> Garbage() {
    // The bytes run 11, 48, 85, 122 and so on, modulo 256. At 320 the file is longer than the 152
    // bytes of headers, so it has to be refused for its content and not for its length.
    std::vector<uint8_t> bytes(320);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

// Header frames of a file a writer holds that never become readable time out; a file no writer
// holds is damaged, not waited for: it says at once which frame is wrong, where it starts and
// what is wrong with it.
TEST_F(AcquisitionFileTest, HeaderFramesThatNeverAppearTimeOut) {
    struct Case {
        const char* name;
        bool held;
        std::vector<uint8_t> bytes;
        int32_t code;
        std::string what;  ///< after the path
    };
    const std::string path = In("analysis.kvf_idx").string();
    const auto headers = SideFileHeaders(0xBFA07001).Take();
    auto crcDamaged = headers;
    // Byte 20 is offset 8 of the payload. The frame keeps the checksum of the unchanged payload,
    // so the stored and computed values differ.
    crcDamaged[20] ^= 0x01;  // inside the header frame's 28-byte payload at 12
    char crcs[64];
    std::snprintf(crcs, sizeof crcs, "0x%08x stored, 0x%08x computed",
                  CONTAINER::CCRCBufferAccess::ComputeCRC(headers.data() + 12, 28),
                  CONTAINER::CCRCBufferAccess::ComputeCRC(crcDamaged.data() + 12, 28));
    // The numbers in the messages follow from the layout. The header frame takes 52 bytes, so the
    // library header frame starts at 0x34, and it is 100 (0x64) bytes long. A file cut at 120
    // leaves 120 - 52 = 68 (0x44) of them. Where nothing is left, only the 12 (0xc) bytes of a
    // frame start are asked for, since the length of the frame is not known yet.
    const std::vector<Case> cases = {
        {"held and empty", true, {}, OmraError::AcquisitionReadTimeout, " : reading time out"},
        {"held with the header frame only", true, headers, OmraError::AcquisitionReadTimeout,
         " : reading time out"},
        {"empty",
         false,
         {},
         OmraError::SideFileHeaderTimeout,
         ": side-file header frame at 0x0: reading incomplete: 0xc bytes needed, 0x0 left"},
        {"the header frame only", false, std::vector<uint8_t>(headers.begin(), headers.begin() + 52),
         OmraError::SideFileHeaderTimeout,
         ": library header frame at 0x34: reading incomplete: 0xc bytes needed, 0x0 left"},
        {"library-header frame cut", false, std::vector<uint8_t>(headers.begin(), headers.begin() + 120),
         OmraError::SideFileHeaderTimeout,
         ": library header frame at 0x34: reading incomplete: 0x64 bytes needed, 0x44 left"},
        {"320 bytes of garbage", false, Garbage(), OmraError::SideFileHeaderTimeout,
         ": side-file header frame at 0x0: no frame start record"},
        {"payload byte changed", false, crcDamaged, OmraError::SideFileHeaderTimeout,
         std::string(": side-file header frame at 0x0: CRC mismatch: ") + crcs},
        {"wrong header identifier", false, SideFileHeaders(0xBFA07003).U32(12).U32(0xBFA05003).U32(0).Take(),
         OmraError::SideFileHeaderTimeout,
         ": side-file header frame at 0x0: payload refused: record 0xbfa07003 instead of 0xbfa07001"},
    };
    // Taken by value because the next step may shorten the bytes.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        if (c.held && !c.bytes.empty()) c.bytes.resize(52);  // the library-header frame is not there yet
        // The hooks are shared by all cases of this test, so the waits of the case before must be
        // dropped.
        m_hooks.Hooks().sleeps.clear();
        WriteFileBytes(path, c.bytes);
        // Plays the writer. It is declared inside the loop so that it lets go of the file before
        // the next case rewrites it.
        CONTAINER::CFileAccessLOWSTDIO holder;
        if (c.held) {
            ASSERT_TRUE(holder.Open(path, CONTAINER::kOpenWrite));
        }
        CAcquisitionReadableFile file(KvfSideFileKind::kIndex);
        const auto e = OpenFails<COMRAContentException>(file, Folder(), "analysis.kvf_idx");
        EXPECT_EQ(e.GetErrorCode(), c.code);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: text after the expected part is allowed.
        EXPECT_EQ(std::string(e.what()).rfind(path + c.what, 0), 0u) << e.what();
        // A held file is polled 20 times with a wait of 200 each before the reader gives up; an
        // unheld one must fail without a single wait.
        EXPECT_EQ(m_hooks.Hooks().sleeps, std::vector<uint32_t>(c.held ? 20 : 0, 200));
    }
}

TEST_F(AcquisitionFileTest, OtherVersionWordIsRejectedEvenWithCorrectCrcs) {
    // The second argument replaces the version word. The file is otherwise complete, down to its
    // file-end record, so the version is the only ground for refusal.
    ByteBuilder bytes = SideFileHeaders(0xBFA07001, 0xBFA00006);
    bytes.U32(12).U32(0xBFA05003).U32(0);
    WriteFileBytes(In("analysis.kvf_idx"), bytes.Take());
    CAcquisitionReadableFile file(KvfSideFileKind::kIndex);
    const auto e = OpenFails<COMRAVersionException>(file, Folder(), "analysis.kvf_idx");
    EXPECT_EQ(e.GetErrorCode(), OmraError::UnsupportedVersion);
    // The message prints the expected word as signed and the found one as unsigned: -1080033275 is
    // 0xBFA00005 and 3214934022 is 0xBFA00006.
    EXPECT_EQ(e.GetMessage(), "expected version : -1080033275 got : 3214934022");
    EXPECT_EQ(static_cast<uint32_t>(e.GetFirstVersion()), 0xBFA00006u);
    EXPECT_EQ(e.GetSecondVersion(), 0);
}

TEST_F(AcquisitionFileTest, OpenReportsTheHelperCodesWithThePath) {
    // A folder bearing the name of the index file, so that the name is found but cannot be opened
    // as a file.
    std::filesystem::create_directory(In("analysis.kvf_idx"));
    struct Case {
        std::string folder;
        int32_t code;
        std::string path;
    };
    // The reported path differs by case: with a folder in the file's place it is the full file
    // path, with a missing folder it is that folder alone.
    for (const Case& c : {Case{Folder(), OmraError::PathIsFolder, In("analysis.kvf_idx").string()},
                          Case{In("none").string(), OmraError::FormatNotClassified, In("none").string()}}) {
        CAcquisitionReadableFile file(KvfSideFileKind::kIndex);
        const auto e = OpenFails<COMRAFileException>(file, c.folder, "analysis.kvf_idx");
        EXPECT_EQ(e.GetErrorCode(), c.code);
        EXPECT_EQ(e.GetFileName(), c.path);
        EXPECT_EQ(e.GetMessage(), "opening " + c.path + " for reading failed");
        EXPECT_FALSE(file.GetFile().IsOpen());
    }
}

// Three entries, then a frame cut short and no file-end record.
std::vector<uint8_t> IndexWithCutLastFrame() {
    auto bytes = IndexFileImage(kThreeEntries, false);
    ByteBuilder cut;
    AppendFrame(cut, IndexEntryPayload(RT_LINE_DATA, 1, 0, 900));
    // Keeps 30 of the frame's 48 bytes: the whole 12-byte start and 18 of the 24 payload bytes.
    // The frame thus announces more than the file holds.
    bytes.insert(bytes.end(), cut.Get().begin(), cut.Get().begin() + 30);
    return bytes;
}

TEST_F(AcquisitionFileTest, DefaultRepairReadsAPrivateCopyAndLeavesTheFolderAlone) {
    WriteFileBytes(In("analysis.kvf_idx"), IndexWithCutLastFrame());
    const auto before = Snapshot(m_folder.Path());
    TempFolder temporary;
    lumivane::test::ScopedEnvironment environment;
    // Must be set before Open, which makes the repair copy in the folder that TMPDIR names.
    environment.Set("TMPDIR", temporary.Path().string());
    CAcquisitionReadableFile file(KvfSideFileKind::kIndex);
    file.Open(Folder(), "analysis.kvf_idx");
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));  // the open copy has no name left
    // Open leaves the position just past the 152 bytes of headers, at the first record.
    EXPECT_EQ(file.GetFile().Tell(), 152u);
    EXPECT_EQ(ReadEntries(file), (std::vector<uint32_t>{112, 400, 520}));
    EXPECT_TRUE(file.AtFileEnd());  // the copy ends with the record the repair appended
    EXPECT_EQ(Snapshot(m_folder.Path()), before);
}

// A repair copy that cannot be made (the temporary folder missing, without write permission, or
// on a full disk) is told with the system's reason, and the file is read as it stands: the same
// entries as from the copy, the cut met where the repair would have made it.
TEST_F(AcquisitionFileTest, RepairCopyThatCannotBeMadeIsToldAndTheFileReadAsItStands) {
    WriteFileBytes(In("analysis.kvf_idx"), IndexWithCutLastFrame());
    const auto before = Snapshot(m_folder.Path());
    TempFolder temporary;
    const std::filesystem::path locked = temporary.Path() / "locked";
    std::filesystem::create_directories(locked);
    // Readable and searchable but not writable, so creating a file in it is denied.
    std::filesystem::permissions(locked,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Case {
        const char* name;
        std::filesystem::path folder;
        std::string reason;
        rlim_t sizeLimit;  ///< 0: none
    };
    // The limit of 200 bytes stands for the full disk. The damaged index has 152 + 42 + 3 * 48 +
    // 30 = 368 bytes, so the copy can be created but not written to its end.
    const std::vector<Case> cases = {
        {"a missing folder", temporary.Path() / "gone",
         "cannot create " + (temporary.Path() / "gone").string() + ": No such file or directory", 0},
        {"a folder without write permission", locked,
         "cannot create " + locked.string() + ": Permission denied", 0},
        {"a full disk", temporary.Path(),
         "cannot write a copy into " + temporary.Path().string() + ": File too large", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lumivane::test::ScopedEnvironment environment;
        environment.Set("TMPDIR", c.folder.string());
        std::vector<std::string> told;
        // Has to exist before Open, because the report is made during the repair attempt.
        const QORV::OMRA::CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
        CAcquisitionReadableFile file(KvfSideFileKind::kIndex);
        {
            // The permission and size guards surround Open alone and are gone before the entries
            // are read and the folders listed.
            const lumivane::test::ScopedPermissionChecks checks;
            std::optional<lumivane::test::ScopedFileSizeLimit> limit;
            if (c.sizeLimit != 0) limit.emplace(c.sizeLimit);
            file.Open(Folder(), "analysis.kvf_idx");
        }
        // Comparing the whole list also requires that the report comes exactly once.
        EXPECT_EQ(told,
                  std::vector<std::string>{"analysis.kvf_idx: lacks its file-end record and no repair copy "
                                           "can be made (" +
                                           c.reason + "); it is read as it stands"});
        EXPECT_EQ(ReadEntries(file), (std::vector<uint32_t>{112, 400, 520}));
        EXPECT_EQ(Snapshot(m_folder.Path()), before);
    }
    // Nothing is left behind in the temporary folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary.Path()), {}), 1);
}

TEST_F(AcquisitionFileTest, DefaultRepairOpensInAReadOnlyFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
    WriteFileBytes(In("analysis.kvf_idx"), IndexWithCutLastFrame());
    std::filesystem::permissions(m_folder.Path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    CAcquisitionReadableFile file(KvfSideFileKind::kIndex);
    // A throw is recorded here instead of ending the test, so the write permission is given back
    // below in either case.
    EXPECT_NO_THROW(file.Open(Folder(), "analysis.kvf_idx"));
    // Without write permission on the folder, its files could not be deleted when the fixture is
    // torn down.
    std::filesystem::permissions(m_folder.Path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(ReadEntries(file), (std::vector<uint32_t>{112, 400, 520}));
}

TEST_F(AcquisitionFileTest, InPlaceRepairKeepsTheDamagedBytesAndCutsAfterTheLastCompleteFrame) {
    const auto damaged = IndexWithCutLastFrame();
    WriteFileBytes(In("analysis.kvf_idx"), damaged);
    {
        CAcquisitionReadableFile file(KvfSideFileKind::kIndex, KvfRepairMode::kInPlace);
        file.Open(Folder(), "analysis.kvf_idx");
        EXPECT_EQ(ReadEntries(file), (std::vector<uint32_t>{112, 400, 520}));
    }
    EXPECT_EQ(ReadFileBytes(In("analysis.kvf_idx.corrupt")), damaged);
    // The 30 bytes of the cut frame are gone and the 12-byte file-end record follows the third
    // entry, so 368 bytes become 338 + 12 = 350.
    EXPECT_EQ(ToHex(ReadFileBytes(In("analysis.kvf_idx"))), ToHex(IndexFileImage(kThreeEntries, true)));
    EXPECT_FALSE(std::filesystem::exists(In("analysis.kvf_idx.repair")));

    // A second repair replaces the earlier ".corrupt".
    auto again = IndexFileImage({kThreeEntries[0]}, false);
    // One stray byte after the only entry, too short even for the 12-byte start of a frame.
    again.push_back(0x0C);
    WriteFileBytes(In("analysis.kvf_idx"), again);
    CAcquisitionReadableFile file(KvfSideFileKind::kIndex, KvfRepairMode::kInPlace);
    file.Open(Folder(), "analysis.kvf_idx");
    EXPECT_EQ(ReadFileBytes(In("analysis.kvf_idx.corrupt")), again);
    EXPECT_EQ(ReadEntries(file), (std::vector<uint32_t>{112}));
}

// The repair walks the frames from the end of the header frames, while the reader starts where
// the header puts the first record. Here that lies past the place the repair cuts, so the
// repaired copy holds nothing there, while the damaged file's first 64 KiB, read ahead with the
// header frames, held an index head and two entries: the copy is read afresh, in both modes.
TEST_F(AcquisitionFileTest, RepairedFileIsReadAfreshNotFromBytesReadAheadBeforeTheRepair) {
    const auto head = ByteBuilder().U32(18).U32(0xBFA07002).U16(42).U64(0).Take();
    ByteBuilder tail;
    AppendFrame(tail, IndexEntryPayload(RT_META_INFO_HEADER, 0, 0, 112));
    tail.Fill(40, 0xEE);  // no frame: the repair cuts here
    // Must be computed before the second head is appended, as it is that head's position: 152 + 42
    // + 48 + 40 = 282.
    const uint64_t first = 152 + 42 + tail.Size();
    AppendFrame(tail, head);
    AppendFrame(tail, IndexEntryPayload(RT_SCAN_DATA, 1, 0, 400));
    AppendFrame(tail, IndexEntryPayload(RT_SCAN_DATA, 2, 0, 520));
    ByteBuilder bytes;
    // The header names 282 as the first record, although a valid head already stands at 152. The
    // repair keeps 152 + 42 + 48 = 242 bytes and adds 12, so the repaired file ends at 254, short
    // of that position.
    AppendFrame(bytes, ByteBuilder().U32(28).U32(0xBFA07001).U32(0xBFA00005).U64(first).U64(0).Take());
    AppendFrame(bytes, lumivane::test::LibraryHeaderPayload());
    AppendFrame(bytes, head);
    bytes.Bytes(tail.Get());
    // The damaged file has to fit into the read-ahead as a whole, or stale bytes could not be
    // served and the test would prove nothing.
    ASSERT_LT(bytes.Size(), CCrcFrameReader::kReadAhead);

    // The order matters: the in-place mode comes last, so the file compared after the loop is the
    // one repaired on disk.
    for (const KvfRepairMode mode : {KvfRepairMode::kPrivateCopy, KvfRepairMode::kInPlace}) {
        WriteFileBytes(In("analysis.kvf_idx"), bytes.Get());
        CAcquisitionReadableFile file(KvfSideFileKind::kIndex, mode);
        file.Open(Folder(), "analysis.kvf_idx");
        KvfIndexTableHead indexHead{};
        EXPECT_FALSE(file.ReadIndexHead(indexHead));
        KvfIndexEntry entry{};
        EXPECT_FALSE(file.ReadIndexEntry(entry));
    }
    // What the repair made of it: cut after the first entry, ended with the file-end record.
    auto repaired = std::vector<uint8_t>(bytes.Get().begin(), bytes.Get().begin() + 152 + 42 + 48);
    ByteBuilder fileEnd;
    fileEnd.U32(12).U32(0xBFA05003).U32(0);
    repaired.insert(repaired.end(), fileEnd.Get().begin(), fileEnd.Get().end());
    EXPECT_EQ(ToHex(ReadFileBytes(In("analysis.kvf_idx"))), ToHex(repaired));
}

TEST_F(AcquisitionFileTest, FileEndingAfterItsHeadersOpensAtTheFirstRecordInBothModes) {
    for (const KvfRepairMode mode : {KvfRepairMode::kPrivateCopy, KvfRepairMode::kInPlace}) {
        const auto headers = SideFileHeaders(0xBFA07001).Take();
        WriteFileBytes(In("analysis.kvf_idx"), headers);
        CAcquisitionReadableFile file(KvfSideFileKind::kIndex, mode);
        file.Open(Folder(), "analysis.kvf_idx");
        // The 152 bytes are the headers alone, so the first record's position is also the end of
        // the file.
        EXPECT_EQ(file.GetFile().Tell(), 152u);
        EXPECT_FALSE(file.AtFileEnd());
        EXPECT_EQ(ReadFileBytes(In("analysis.kvf_idx")), headers);  // the rebuild found no head
    }
}

TEST_F(AcquisitionFileTest, DiskSpaceShortageEndsTheFileAndThrows) {
    struct Case {
        bool queryFails;
        int32_t code;
        std::string message;
    };
    const std::string folder = Folder();
    // Asking for 100 bytes gives a requirement of 1000100, so the check adds 1000000 to the
    // request. The error names the folder, not the file.
    for (const Case& c :
         {Case{false, OmraError::NotEnoughDiskSpace,
               "DiskSizeCheck required: 1000100  vs available: 10 (total: 20, free: 15) for " + folder},
          Case{true, OmraError::FreeSpaceUnavailable, "GetDiskFreeSpaceEx failed"}}) {
        // Create refuses an existing file, so the one from the case before has to go.
        std::filesystem::remove(In("analysis.kvf_idx"));
        m_hooks.Hooks().queryFails = c.queryFails;
        // By the expected message the three values are available, total and free space, in this
        // order.
        m_hooks.Hooks().spaces = {KvfDiskSpace{10, 20, 15}};
        {
            CAcquisitionWritableFile file(KvfSideFileKind::kIndex);
            file.Create(folder, "analysis.kvf_idx", TestGuid());
            file.WriteIndexHead();
            try {
                file.EnsureDiskSpace(100);
                ADD_FAILURE() << "no exception";
            } catch (const COMRAFileException& e) {
                EXPECT_EQ(e.GetErrorCode(), c.code);
                EXPECT_EQ(e.GetMessage(), c.message);
                EXPECT_EQ(e.GetFileName(), folder);
            }
        }
        // The failing check already ends the file, and the writer's destruction must not add a
        // second record: 206 bytes, not 218.
        EXPECT_EQ(ReadFileBytes(In("analysis.kvf_idx")).size(), 152u + 42 + 12);  // one file-end record
    }
}

TEST_F(AcquisitionFileTest, CreatingOverAnExistingFileIsRefused) {
    WriteFileBytes(In("analysis.kvf_xtr"), {1, 2});
    CAcquisitionWritableFile file(KvfSideFileKind::kTable);
    EXPECT_THROW(file.Create(Folder(), "analysis.kvf_xtr", TestGuid()), COMRAFileException);
    // The refusal must come before the file is truncated or written, so its two bytes survive.
    EXPECT_EQ(ReadFileBytes(In("analysis.kvf_xtr")), (std::vector<uint8_t>{1, 2}));
}

}  // namespace
