#include "backends/klo/tarnex/tarnex.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "backends/klo/tarnex/function_proxy.h"
#include "backends/klo/tarnex/kps_exception.h"
#include "foundation/gvl/src/generic/file_helper.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/mfc_exception.h"
#include "foundation/gvl/src/generic/record_view.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace Tarnex {

namespace GENERIC = QORV::GVL::GENERIC;
using GENERIC::CBinary;
using GENERIC::CMFCException;
using lumivane::platform::FileError;
using lumivane::platform::FileErrorKind;
using qorv::sys::formatInteger;

std::atomic<int> CTarnex::s_openHandles{0};

namespace {

/// The name the change check's reports start with.
constexpr const char* kChangeCheck = "CTarnex::WasChangedWithoutUs";

bool StatusOf(const std::string& path, GENERIC::CFileStatus& status) {
    return GENERIC::CFileHelper::GetStatus(path.c_str(), status);
}

/// A session whose header length its directory contradicts, while the walk has not yet met
/// what follows it: the word behind it is told only once the length is settled.
class DoubtedLength {
public:
    bool InDoubt() const noexcept { return m_inDoubt; }
    /// Session `number` at `start` gives its length as `length`, its directory and checksum end
    /// it at `measuredEnd`.
    void Doubt(uint32_t number, uint64_t start, uint64_t length, uint64_t measuredEnd) {
        m_inDoubt = true;
        m_stop = CTarnex::WalkStop{};
        m_stop.reason = CTarnex::WalkStop::Reason::HeaderLength;
        m_stop.session = number;
        m_stop.start = start;
        m_stop.value = length;
        m_stop.end = measuredEnd;
    }
    /// Keeps the word behind the doubted session until its length is settled.
    void HoldTerminator(const CTarnex::ChecksumDamage::SessionWord& word) { m_terminators.push_back(word); }
    /// The length leads to what follows the session: its directory block is the damaged word,
    /// and the word held behind it is told.
    void Confirm(CTarnex::ChecksumDamage& damage) {
        m_inDoubt = false;
        for (const CTarnex::ChecksumDamage::SessionWord& word : m_terminators)
            damage.terminators.push_back(word);
        m_terminators.clear();
        damage.directoryEnds.push_back({m_stop.session, m_stop.start, m_stop.start + m_stop.value,
                                        static_cast<uint32_t>(m_stop.end - m_stop.start)});
    }
    /// The length leads nowhere: the walk stops at the session (the stop returned), and the
    /// word held behind it is not told.
    const CTarnex::WalkStop& Refute() {
        m_inDoubt = false;
        m_terminators.clear();
        return m_stop;
    }

private:
    bool m_inDoubt = false;
    CTarnex::WalkStop m_stop;
    std::vector<CTarnex::ChecksumDamage::SessionWord> m_terminators;
};

/// The last session a walk read.
struct WalkedSession {
    uint32_t number = 0;
    uint64_t start = 0;
    /// Where its header's length ends it.
    uint64_t end = 0;
    bool rebuilt = false;
    /// Verified by its own directory and checksum, its length agreeing with them.
    bool whole = false;
    /// A terminator 0 follows it.
    bool terminated = false;
};

}  // namespace

CTarnex::CTarnex(const std::string& path, bool mustExist, TarnexAccess access)
    : m_path(GENERIC::CFileHelper::NormalizeSeparators(path)), m_access(access) {
    try {
        GENERIC::CFileStatus status;
        if (!StatusOf(m_path, status)) {
            if (mustExist)
                throw CKPSException(KpsError::PathMissing, GVL_SOURCE_LOCATION, m_path + " should exist!");
            if (m_access == TarnexAccess::ReadWrite) {
                CreateEmptyContainer();
                return;
            }
            // Opening for reading creates nothing: a missing container cannot be opened.
            const FileError missing(FileErrorKind::Open, m_path, ENOENT);
            throw CKPSException(KpsError::PlatformFileError, GVL_SOURCE_LOCATION, missing.Message());
        }
        if ((status.m_attribute & (GENERIC::kFileAttributeDirectory | GENERIC::kFileAttributeVolumeLabel)) !=
            0)
            throw CKPSException(KpsError::PathIsFolder, GVL_SOURCE_LOCATION, m_path);
        m_readOnly = (status.m_attribute & GENERIC::kFileAttributeReadOnly) != 0;
        OpenFile(false);
        m_filePosition = 0;
        TakeFileLength();
        if (m_fileLength >= kEmptyContainerSize) m_checksumPosition = m_fileLength - kChecksumSize;
        CheckTarnexHeader();
        // A walk that failed leaves no file checksum worth testing.
        const bool walked = WalkSessions();
        m_checksumValid = walked && CheckChecksum();
        if (walked && !m_checksumValid) FindChecksumDamage();
    } catch (const CMFCException& e) {
        DropHandle();
        throw CKPSException(KpsError::PlatformFileError, GVL_SOURCE_LOCATION, e.Message());
    } catch (...) {
        DropHandle();
        throw;
    }
}

CTarnex::~CTarnex() {
    try {
        CloseWriteSession();
    } catch (const std::exception& e) {
        ReportError("CTarnex: closing the write session of " + m_path + " failed: " + e.what());
    }
    m_writeSession = nullptr;
    m_sessions.clear();
    try {
        CloseFile();
    } catch (...) {
        DropHandle();
    }
}

void CTarnex::CreateEmptyContainer() {
    uint64_t freeBytes = 0;
    GetTarnexHooks()->GetFreeBytesOn(m_path, freeBytes);
    if (freeBytes < kCreateFreeSpace)
        throw CKPSException(KpsError::DiskSpaceTooLow, GVL_SOURCE_LOCATION, m_path,
                            formatInteger(kCreateFreeSpace));
    lumivane::platform::OpenOptions options;
    options.access = lumivane::platform::FileAccess::ReadWrite;
    options.create = true;
    options.exclusive = true;  // a file that appeared meanwhile is not overwritten
    options.lockForWriting = true;
    lumivane::platform::FileDescriptor created;
    const FileError error = lumivane::platform::OpenFile(m_path, options, created);
    if (error) throw CMFCException(error, GVL_SOURCE_LOCATION);
    const FileError closed = created.Close();
    if (closed) throw CMFCException(closed, GVL_SOURCE_LOCATION);
    OpenFile(false);
    m_fileLength = 0;
    WriteHeader();
    m_checksumPosition = m_filePosition = kFileHeaderSize;
    WriteChecksum();
    m_checksumValid = true;
}

void CTarnex::OpenFile(bool checkChanged) {
    if (IsHandleOpen()) return;
    if (checkChanged && WasChangedWithoutUs())
        throw CKPSException(KpsError::FileChangedBehindContainer, GVL_SOURCE_LOCATION, m_path);
    if (s_openHandles.load() > GetTarnexHooks()->HandleCap()) MakeRoomForHandle();
    // A container opened for writing writes only a file its owner may write; the lock keeps
    // other writers out (the file is shared for reading).
    bool writable = false;
    if (m_access == TarnexAccess::ReadWrite && !m_writeFailed) {
        GENERIC::CFileStatus status;
        writable = StatusOf(m_path, status) && (status.m_attribute & GENERIC::kFileAttributeReadOnly) == 0;
    }
    lumivane::platform::OpenOptions options;
    if (writable) {
        options.access = lumivane::platform::FileAccess::ReadWrite;
        options.lockForWriting = true;
    }
    lumivane::platform::FileDescriptor file;
    const FileError error = lumivane::platform::OpenFile(m_path, options, file);
    if (error) throw CMFCException(error, GVL_SOURCE_LOCATION);
    m_file = std::move(file);
    m_readOnly = !writable;
    Touch();
    ++s_openHandles;
}

bool CTarnex::ReadData(uint64_t& position, void* buffer, uint32_t count) {
    if (!IsHandleOpen()) OpenFile(true);
    if (position != m_filePosition) SetFilePosition(position);
    std::size_t got = 0;
    const int error = lumivane::platform::ReadFullyAt(m_file.Get(), buffer, count, position, got);
    if (error != 0) throw CMFCException(FileError(FileErrorKind::Read, m_path, error), GVL_SOURCE_LOCATION);
    m_filePosition += got;
    position = m_filePosition;
    Touch();
    return got == count;
}

void CTarnex::SetFilePosition(uint64_t position) {
    m_filePosition = position;
    if (IsHandleOpen()) Touch();
}

void CTarnex::CheckTarnexHeader() {
    uint8_t bytes[kFileHeaderSize];
    uint64_t position = 0;
    if (!ReadData(position, bytes, kFileHeaderSize)) {
        throw CKPSException(
            KpsError::FileHeaderInvalid, GVL_SOURCE_LOCATION, m_path,
            GENERIC::DescribeRecordFault(GENERIC::RecordFault{"file header", 0, kFileHeaderSize, position}));
    }
    const GENERIC::RecordView view(bytes, sizeof bytes, "file header", ThrowTarnexRecordFault, 0);
    if (std::memcmp(view.Bytes(0, sizeof kFileMagic), kFileMagic, sizeof kFileMagic) != 0 ||
        view.Load<uint32_t>(14) != 0)
        throw CKPSException(KpsError::FileHeaderInvalid, GVL_SOURCE_LOCATION, m_path);
    m_nextBlockId = view.Load<uint32_t>(10);
}

/// Where the walk of the sessions stands, and what it found so far that a later step needs.
struct CTarnex::SessionWalk {
    uint64_t position = kFileHeaderSize;
    /// Sessions met so far, the one being read included (1-based numbers).
    uint32_t number = 0;
    /// False once a session was found damaged: the file checksum is then not tested.
    bool result = true;
    /// A session read with a rebuilt directory, held until the walk ends (at most one).
    std::unique_ptr<COldSession> damaged;
    bool sessionsBehindDamaged = false;
    /// The last session read.
    WalkedSession last;
    /// A header length its directory contradicts, until what follows the session settles it.
    DoubtedLength doubted;
};

bool CTarnex::ReadSessions() {
    SessionWalk walk;
    SetFilePosition(walk.position);
    while (walk.position < m_checksumPosition) {
        if (!walk.damaged && EndsAtFileChecksum(walk.position)) break;
        // Zero bytes behind a whole session are no session: its writer closed it and has not
        // written what follows yet.
        if (walk.number != 0 && ClosingLastSession(walk)) break;
        const SessionStep step = ReadNextSession(walk);
        if (step == SessionStep::Failed) return false;
        if (step == SessionStep::Ended) break;
    }
    StopWhereTheFileEnds(walk);
    KeepDamagedSession(walk);
    return walk.result;
}

bool CTarnex::EndsAtFileChecksum(uint64_t position) {
    // Where the file checksum of the sessions walked stands in place of a session header, the
    // container ended there: the bytes behind it were appended (zeros or padding a copy or file
    // system left) and begin no session.
    if (!FileChecksumAt(position)) return false;
    m_checksumDamage.trailing = {position, m_fileLength - position - kChecksumSize};
    m_checksumPosition = position;
    return true;
}

void CTarnex::SettleDoubtedLength(SessionWalk& walk, bool lengthLeads) {
    // A header length its directory contradicts stops the walk only where the length does not
    // lead to the next session (or the file checksum): where it does, the directory block is the
    // damaged word.
    if (!walk.doubted.InDoubt()) return;
    if (lengthLeads)
        walk.doubted.Confirm(m_checksumDamage);
    else
        NoteWalkStop(walk.doubted.Refute());
}

CTarnex::SessionStep CTarnex::ReadNextSession(SessionWalk& walk) {
    const uint64_t start = walk.position;
    ++walk.number;
    m_refusedHeader = {0, 0};
    std::unique_ptr<COldSession> session;
    try {
        SetFilePosition(start);
        session = std::make_unique<COldSession>(*this, start);
    } catch (const CKPSException& e) {
        SettleDoubtedLength(walk, false);
        NoteWalkDamage(e);
        // The session is not held: nothing of its blocks is read, so what its reads noted about
        // them is not told besides the stop.
        m_blockDamage.ForgetSession(start);
        NoteWalkStop(StopAtUnreadableSession(e, start, walk.number));
        SetFilePosition(start);
        return SessionStep::Failed;
    }
    SettleDoubtedLength(walk, true);
    JudgeSession(*session, walk);
    if (session->Length() == 0) {
        ReportError("CTarnex::ReadSessions(): Session has length 0!");
        walk.result = false;
        return SessionStep::Ended;
    }
    if (!session->IsVerified()) walk.result = false;
    const uint64_t end = start + session->Length();
    walk.last = WalkedSession{walk.number,
                              start,
                              end,
                              session->IsRebuilt(),
                              session->IsVerified() && !session->IsRebuilt() && !session->LengthDisagrees(),
                              false};
    if (session->IsRebuilt()) {
        if (walk.damaged) {
            ReportError("tarnex in " + m_path + " contains more than one damaged sessions!");
            WalkStop second;
            second.reason = WalkStop::Reason::SecondRebuild;
            second.session = walk.number;
            second.start = start;
            second.value = walk.damaged->Start();
            NoteWalkStop(second);
            return SessionStep::Failed;
        }
        walk.damaged = std::move(session);
    } else {
        if (walk.damaged) walk.sessionsBehindDamaged = true;
        AddSession(std::move(session));
    }
    walk.last.terminated = ReadTerminator(walk, end);
    return SessionStep::Read;
}

void CTarnex::JudgeSession(COldSession& session, SessionWalk& walk) {
    // What the walk cannot trust of a session ends it for the blocks behind: a length its
    // directory contradicts, or blocks that cannot be walked to its end.
    const uint64_t start = session.Start();
    const uint64_t end = start + session.Length();
    WalkStop stop;
    stop.session = walk.number;
    stop.start = start;
    if (session.Length() == 0) {
        stop.reason = WalkStop::Reason::ZeroLength;
        NoteWalkStop(stop);
    } else if (session.LengthDisagrees()) {
        walk.doubted.Doubt(walk.number, start, session.Length(), session.MeasuredEnd());
    } else if (!session.IsVerified() && !session.IsRebuilt()) {
        // A scan that ended at the directory block, right before the session checksum, found
        // every block; one that ended earlier left the blocks behind unfound.
        if (session.ScanStoppedAt().why != COldSession::ScanStop::Why::None) {
            NoteWalkStop(StopAtScannedBlock(session.ScanStoppedAt(), stop));
        } else if (end > m_fileLength || session.RebuildCutShort()) {
            stop.reason = WalkStop::Reason::FileEnds;
            stop.end = m_fileLength;
            NoteWalkStop(stop);
        } else if (session.MeasuredEnd() + kChecksumSize != end) {
            stop.reason = WalkStop::Reason::BlocksDamaged;
            stop.end = session.MeasuredEnd();
            NoteWalkStop(stop);
        } else {
            // Every block, the directory block last, was found by its own header and matches
            // its checksum: only the header's directory offset is wrong. What the directory read
            // took for a block at that offset is none.
            const uint32_t offset = session.StoredDirectoryOffset();
            m_checksumDamage.directoryOffsets.push_back({walk.number, start, start + offset, offset});
            if (offset != 0) ForgetBlockDamageAt(start + offset);
        }
    }
}

CTarnex::WalkStop CTarnex::StopAtScannedBlock(const CSession::ScanStop& scan, WalkStop stop) {
    using Why = CSession::ScanStop::Why;
    stop.reason = scan.why == Why::Checksum ? WalkStop::Reason::BlocksDamaged : WalkStop::Reason::BlockHeader;
    stop.block = scan.position;
    stop.end = scan.why == Why::Checksum ? scan.position : 0;
    stop.value = scan.why == Why::Checksum ? 0 : scan.header.magic;
    stop.blocksBeforeHeld = true;
    stop.header = scan.header;
    return stop;
}

bool CTarnex::ReadTerminator(SessionWalk& walk, uint64_t end) {
    // The terminator behind every session is 0; the walk goes on behind it either way.
    uint32_t terminator = 0;
    walk.position = end;
    if (!ReadData(walk.position, &terminator, sizeof terminator)) return false;
    if (terminator == 0) return true;
    ReportError("CTarnex::ReadSessions(): Pointer to next session @ " + formatInteger(end) + "is not 0!");
    const ChecksumDamage::SessionWord word{walk.number, walk.last.start, end, terminator};
    if (walk.doubted.InDoubt())
        walk.doubted.HoldTerminator(word);
    else
        m_checksumDamage.terminators.push_back(word);
    walk.result = false;
    return false;
}

CTarnex::WalkStop CTarnex::StopAtUnreadableSession(const CKPSException& e, uint64_t start, uint32_t number) {
    WalkStop stop;
    stop.session = number;
    stop.start = start;
    // The header's magic and length tell a foreign header from a file that ends inside the
    // session (a dead writer's session, length 0, reaches to the end of the file).
    uint32_t words[3] = {0, 0, 0};
    uint64_t at = start;
    const bool headerRead = start + kSessionHeaderSize <= m_fileLength && ReadData(at, words, sizeof words);
    const uint64_t refusedAt = m_refusedHeader.first;
    // A session still open for writing (length 0) reaches to the end of the file.
    const uint64_t sessionEnd = words[1] == 0 ? m_fileLength : start + words[1];
    const bool refusedInside = e.Code() == KpsError::BlockHeaderUnreadable &&
                               e.Texts().m1 == "magic mismatch" && refusedAt > start &&
                               refusedAt < sessionEnd;
    if (!headerRead || (e.Code() != KpsError::SessionHeaderUnreadable &&
                        (start + words[1] > m_fileLength || (words[1] == 0 && !refusedInside)))) {
        stop.reason = WalkStop::Reason::FileEnds;
        stop.end = m_fileLength;
    } else if (e.Code() == KpsError::SessionHeaderUnreadable) {
        stop.reason = WalkStop::Reason::HeaderMagic;
        stop.value = words[0];
    } else if (refusedInside) {
        stop.reason = WalkStop::Reason::BlockHeader;
        stop.value = m_refusedHeader.second;
        stop.block = refusedAt;
        stop.directory = words[2] != 0 && refusedAt == start + words[2];
    } else {
        stop.reason = WalkStop::Reason::Other;
        stop.damage.code = e.Code();
        stop.damage.texts = e.Texts();
    }
    return stop;
}

void CTarnex::StopWhereTheFileEnds(SessionWalk& walk) {
    SettleDoubtedLength(walk, walk.position == m_checksumPosition);
    if (walk.number != 0 && ClosingLastSession(walk)) {
        // The writer closed the last session (its header filled in), and has not yet written its
        // terminator or the file checksum behind it: the file ends there, or zero bytes reserved
        // ahead follow.
        WalkStop closing;
        closing.reason = WalkStop::Reason::BeingWritten;
        closing.session = walk.last.number;
        closing.start = walk.last.start;
        const bool endsBehind = m_fileLength == walk.last.end ||
                                (walk.last.terminated && m_fileLength == walk.last.end + sizeof(uint32_t));
        closing.end = endsBehind ? m_fileLength : walk.last.end;
        closing.value = m_fileLength - closing.end;
        NoteWalkStop(closing);
        return;
    }
    WalkStop stop;
    stop.reason = WalkStop::Reason::FileEnds;
    stop.end = m_fileLength;
    // A file cut 16 bytes into a session's header ends where the walk takes the file checksum to
    // be: the digest there that starts with a session magic is that header.
    uint32_t behindSessions = 0;
    uint64_t at = walk.position;
    if (walk.position == m_checksumPosition && ReadData(at, &behindSessions, sizeof behindSessions) &&
        behindSessions == kSessionMagic) {
        stop.session = ++walk.number;
        stop.start = walk.position;
        NoteWalkStop(stop);
    }
    // A walk that went past the file checksum's place met a file that ends inside its last
    // session or its terminator, or in the next session's header (fewer than 16 bytes are left
    // behind the last session), unless that session is a dead writer's, rebuilt to the end.
    if (walk.position == m_checksumPosition || walk.last.rebuilt || walk.number == 0) return;
    if (walk.position <= m_fileLength) {
        stop.session = ++walk.number;
        stop.start = walk.position;
        NoteWalkStop(stop);
    } else {
        stop.session = walk.number;
        stop.start = walk.last.start;
        NoteWalkStop(stop);
    }
}

bool CTarnex::ClosingLastSession(const SessionWalk& walk) {
    if (m_walkStop.reason != WalkStop::Reason::None || !walk.last.whole || walk.doubted.InDoubt())
        return false;
    // The file ends behind the session checksum, or behind the terminator 0, or holds nothing but
    // zero bytes behind the session (the terminator's place among them).
    return m_fileLength == walk.last.end ||
           (walk.last.terminated && m_fileLength == walk.last.end + sizeof(uint32_t)) ||
           (walk.last.end < m_fileLength && OnlyZerosFrom(walk.last.end));
}

void CTarnex::KeepDamagedSession(SessionWalk& walk) {
    if (!walk.damaged) return;
    // A read-only container keeps a damaged session as found; a writable one repairs it, unless
    // sessions follow it: the repair writes behind its blocks and would overwrite them.
    if (!m_readOnly && walk.sessionsBehindDamaged) {
        ReportError("tarnex in " + m_path + ": the damaged session @" + formatInteger(walk.damaged->Start()) +
                    " is followed by other sessions and is not repaired!");
    }
    // A session still open for writing reaches to the end of the file: the file was read between
    // two writes of its writer, and no file checksum follows yet. Kept as found, it is told as
    // such.
    if (m_readOnly && walk.last.rebuilt && walk.damaged->IsBeingWritten()) {
        WalkStop writing;
        writing.reason = WalkStop::Reason::BeingWritten;
        writing.session = walk.last.number;
        writing.start = walk.damaged->Start();
        writing.end = walk.damaged->WrittenEnd();
        writing.value = m_fileLength - walk.damaged->WrittenEnd();
        writing.block = walk.damaged->PartlyWrittenBlock();
        writing.reserved = walk.damaged->ReservedBehindBlock();
        NoteWalkStop(writing);
    }
    if (m_readOnly || walk.sessionsBehindDamaged)
        AddSession(std::move(walk.damaged));
    else
        RepairSession(std::move(walk.damaged));
}

bool CTarnex::FileChecksumAt(uint64_t position) {
    uint8_t bytes[kChecksumSize];
    uint64_t at = position;
    if (position > m_fileLength || m_fileLength - position < kChecksumSize ||
        !ReadData(at, bytes, kChecksumSize))
        return false;
    // They are the file checksum only where they are the MD5 of the sessions walked.
    uint8_t calculated[kChecksumSize];
    m_fileChecksum.GetDigest(calculated);
    return std::memcmp(bytes, calculated, kChecksumSize) == 0;
}

bool CTarnex::CheckChecksum() {
    if (m_checksumPosition == kUnknownPosition) return false;
    uint8_t onDisk[kChecksumSize];
    uint64_t position = m_checksumPosition;
    if (!ReadData(position, onDisk, kChecksumSize)) return false;
    uint8_t calculated[kChecksumSize];
    m_fileChecksum.GetDigest(calculated);
    if (std::memcmp(onDisk, calculated, kChecksumSize) == 0) return true;
    ReportError(std::string("CTarnex::CheckChecksum(): Checksum mismatch! ") +
                "  Calculated: " + DigestText(calculated) + " " + "  On disk:    " + DigestText(onDisk));
    return false;
}

void CTarnex::AddSession(std::unique_ptr<CSession> session) {
    const CBinary& checksum = session->Checksum();
    if (checksum.GetSize() != 0) m_fileChecksum.Update(checksum);
    m_sessions.push_back(std::move(session));
}

void CTarnex::CloseFile() {
    if (!IsHandleOpen()) return;
    if (m_writeSession != nullptr) CloseWriteSession();
    if (m_headerDirty && !m_readOnly) WriteHeader();
    const FileError closed = m_file.Close();
    if (closed && !m_readOnly) ReportError("CTarnex::CloseFile: " + closed.Message());
    --s_openHandles;
    try {
        m_rememberedState = CFileState(m_path);
    } catch (const CMFCException& e) {
        ReportError("CTarnex::CloseFile: MFC-Exception while stat file " + m_path + ": " + e.Message());
    } catch (const std::exception&) {
        m_rememberedState = CFileState();
    }
}

void CTarnex::FindChecksumDamage() {
    m_checksumDamage.sessions.clear();
    m_checksumDamage.fileChecksum = false;
    for (const auto& session : m_sessions) {
        // A rebuilt session's checksum is computed from its blocks: it matches by making.
        auto* old = dynamic_cast<COldSession*>(session.get());
        if (old == nullptr || old->IsRebuilt()) continue;
        const CBinary calculated = old->CalculateChecksum();
        const CBinary& stored = old->Checksum();
        if (calculated.GetSize() != stored.GetSize() ||
            (stored.GetSize() != 0 &&
             std::memcmp(calculated.GetData(), stored.GetData(), stored.GetSize()) != 0)) {
            ReportError("CTarnex::FindChecksumDamage(): the checksum of the session @" +
                        formatInteger(old->Start()) + " in " + m_path + " does not match its blocks");
            m_checksumDamage.sessions.push_back(old->Start());
        }
    }
    m_checksumDamage.fileChecksum = m_checksumDamage.sessions.empty();
}

bool CTarnex::ClaimReport(const std::string& text) { return m_claimedReports.insert(text).second; }

bool CTarnex::ClaimChecksumDamageReport() noexcept {
    if (m_checksumDamageClaimed || !m_checksumDamage.Any()) return false;
    m_checksumDamageClaimed = true;
    return true;
}

const Digest* CTarnex::BlockDigest(uint64_t start) const {
    const auto found = m_blockChecks.find(start);
    return found == m_blockChecks.end() ? nullptr : &found->second;
}

void CTarnex::NoteBlockDigest(uint64_t start, const Digest& digest) { m_blockChecks[start] = digest; }

void CTarnex::NoteBlockDamage(const BlockDamage& damage) { m_blockDamage.Note(damage); }

void CTarnex::ForgetBlockDamageAt(uint64_t start) { m_blockDamage.ForgetChecksumAt(start); }

void CTarnex::ForgetAllBlockDamageAt(uint64_t start) { m_blockDamage.ForgetAllAt(start); }

std::vector<CTarnex::BlockDamage> CTarnex::TakeBlockDamage() { return m_blockDamage.Take(); }

void CTarnex::HoldBlockDamage(std::vector<BlockDamage> damage) { m_blockDamage.Hold(std::move(damage)); }

void CTarnex::BlockDamageLog::Note(const BlockDamage& damage) {
    if (!MarkKept(damage.start, damage.kind)) return;
    if (SupersedesChecksum(damage.kind)) {
        ForgetChecksumAt(damage.start);
        static_cast<void>(MarkKept(damage.start, BlockDamage::Kind::Checksum));
    }
    m_untaken.push_back(damage);
}

bool CTarnex::BlockDamageLog::SupersedesChecksum(BlockDamage::Kind kind) noexcept {
    return kind == BlockDamage::Kind::UnreadableSummary || kind == BlockDamage::Kind::UnreadableData ||
           kind == BlockDamage::Kind::DamagedSummaryHeader || kind == BlockDamage::Kind::MendedHeader;
}

void CTarnex::BlockDamageLog::ForgetChecksumAt(uint64_t start) {
    DropUntaken([start](const BlockDamage& damage) {
        return damage.start == start && damage.kind == BlockDamage::Kind::Checksum;
    });
}

void CTarnex::BlockDamageLog::ForgetAllAt(uint64_t start) {
    DropUntaken([start](const BlockDamage& damage) { return damage.start == start; });
    m_kept.erase(m_kept.lower_bound({start, std::numeric_limits<int>::min()}),
                 m_kept.upper_bound({start, std::numeric_limits<int>::max()}));
}

void CTarnex::BlockDamageLog::ForgetSession(uint64_t sessionStart) {
    DropUntaken([sessionStart](const BlockDamage& damage) { return damage.sessionStart == sessionStart; });
}

std::vector<CTarnex::BlockDamage> CTarnex::BlockDamageLog::Take() {
    std::vector<BlockDamage> taken;
    taken.swap(m_untaken);
    return taken;
}

void CTarnex::BlockDamageLog::Hold(std::vector<BlockDamage> damage) {
    damage.insert(damage.end(), std::make_move_iterator(m_untaken.begin()),
                  std::make_move_iterator(m_untaken.end()));
    m_untaken.swap(damage);
}

bool CTarnex::BlockDamageLog::MarkKept(uint64_t start, BlockDamage::Kind kind) {
    return m_kept.emplace(start, static_cast<int>(kind)).second;
}

template <typename Predicate>
void CTarnex::BlockDamageLog::DropUntaken(Predicate drop) {
    m_untaken.erase(std::remove_if(m_untaken.begin(), m_untaken.end(), drop), m_untaken.end());
}

bool CTarnex::PeekBlockHeader(uint64_t start, DataBlockHeader& header) {
    uint8_t bytes[kDataBlockHeaderSize];
    uint64_t behind = start;
    if (start > m_fileLength || m_fileLength - start < kDataBlockHeaderSize ||
        !ReadData(behind, bytes, kDataBlockHeaderSize))
        return false;
    const GENERIC::RecordView view(bytes, sizeof bytes, "block header", ThrowTarnexRecordFault, start);
    header = view.Load<DataBlockHeader>(0);
    return true;
}

bool CTarnex::OnlyZerosFrom(uint64_t position) {
    std::vector<uint8_t> chunk(64);
    for (uint64_t at = position; at < m_fileLength; chunk.resize(64 * 1024)) {
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(chunk.size(), m_fileLength - at));
        if (!ReadData(at, chunk.data(), count)) return false;
        if (std::any_of(chunk.begin(), chunk.begin() + count, [](uint8_t byte) { return byte != 0; }))
            return false;
    }
    return true;
}

uint64_t CTarnex::WrittenLengthFrom(uint64_t position) {
    if (position >= m_fileLength) return 0;
    uint64_t written = 0;
    std::vector<uint8_t> chunk(64 * 1024);
    for (uint64_t at = position; at < m_fileLength;) {
        const uint64_t chunkStart = at;
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(chunk.size(), m_fileLength - at));
        if (!ReadData(at, chunk.data(), count)) return m_fileLength - position;
        for (uint32_t i = count; i > 0; --i) {
            if (chunk[i - 1] != 0) {
                written = chunkStart + i - position;
                break;
            }
        }
    }
    return written;
}

bool CTarnex::BlockMatchesChecksum(uint64_t start) {
    DataBlockHeader header{};
    if (!PeekBlockHeader(start, header)) return false;
    if (header.magic != kRawBlockMagic && header.magic != kCompressedBlockMagic) return false;
    const uint64_t storedAt = start + kDataBlockHeaderSize;
    const uint64_t tailSize = uint64_t{header.storedSize} + kChecksumSize;
    if (tailSize > m_fileLength - storedAt) return false;
    const Digest* known = BlockDigest(start);
    std::vector<uint8_t> tail(known != nullptr ? kChecksumSize : static_cast<std::size_t>(tailSize));
    uint64_t position = known != nullptr ? storedAt + header.storedSize : storedAt;
    if (!ReadData(position, tail.data(), static_cast<uint32_t>(tail.size()))) return false;
    const uint8_t* stored = tail.data() + (tail.size() - kChecksumSize);
    if (known != nullptr) return std::memcmp(known->data(), stored, kChecksumSize) == 0;
    const Digest computed = BlockChecksum(header, tail.data(), header.storedSize);
    NoteBlockDigest(start, computed);
    return std::memcmp(computed.data(), stored, kChecksumSize) == 0;
}

bool CTarnex::FindBlockByWalking(const CSession& session, const DirEntry& entry, uint64_t& start,
                                 DataBlockHeader& header) {
    // The blocks lie back to back from the session header to the directory block (or the
    // session's end); each header gives the size of what follows it.
    const uint64_t directory = session.Directory().DirectoryBlockPosition();
    const uint64_t end = directory != 0 ? directory : session.Start() + session.Length();
    uint64_t position = session.Start() + kSessionHeaderSize;
    bool found = false;
    while (position + kDataBlockHeaderSize <= end) {
        DataBlockHeader read{};
        if (!PeekBlockHeader(position, read)) break;
        if (read.magic != kRawBlockMagic && read.magic != kCompressedBlockMagic) break;
        // A block the directory lists at its place under its own, other id is another entry's:
        // blocks sharing a type and keys (the old single summaries) must not stand for each other.
        const int32_t listed = read.id != entry.id ? session.Directory().IndexOfId(read.id) : -1;
        const bool othersBlock =
            listed >= 0 &&
            session.Directory().Entries()[static_cast<std::size_t>(listed)].position == position;
        if (!othersBlock && read.type == entry.type && KeySet::From(BlockKeys(read)) == entry.keys) {
            // Of several blocks naming the same type and keys, the one with the entry's id, else
            // the last written (as the directory's own index would).
            if (!found || read.id == entry.id || header.id != entry.id) {
                start = position;
                header = read;
                found = true;
            }
        }
        position += uint64_t{kDataBlockHeaderSize} + read.storedSize + kChecksumSize + read.reserveSize;
    }
    return found;
}

bool CTarnex::ReReadSessions() {
    m_sessions.clear();
    // Blocks are hashed again once the sessions are walked again.
    m_blockChecks.clear();
    // The file MD5 restarts with the session list, so that it covers each session once.
    m_fileChecksum.Reset();
    GENERIC::CFileStatus status;
    if (StatusOf(m_path, status)) {
        if (status.m_size >= kMaxFileLength) {
            throw CKPSException(KpsError::PlatformFileError, GVL_SOURCE_LOCATION,
                                m_path + " holds " + formatInteger(status.m_size) +
                                    " bytes: a container must be smaller than 4 GiB");
        }
        m_fileLength = status.m_size;
        if (m_fileLength >= kEmptyContainerSize) m_checksumPosition = m_fileLength - kChecksumSize;
    }
    return WalkSessions();
}

void CTarnex::Refresh() {
    static_cast<void>(ReReadSessions());
    m_summaries.clear();
}

bool CTarnex::WasChangedWithoutUs() {
    try {
        if (IsHandleOpen()) {
            // Changes made while the container holds the file are its own. The probe still
            // matters: a file that vanished under the handle counts as changed (below). A
            // handle that only reads keeps the container read-only whatever the file's
            // attribute says now; a writing one follows the attribute.
            const CFileState now(m_path);
            if (m_access == TarnexAccess::ReadWrite && !m_writeFailed && now.IsReadOnly()) m_readOnly = true;
            return false;
        }
        GENERIC::CFileStatus status;
        if (StatusOf(m_path, status) && (status.m_attribute & GENERIC::kFileAttributeDirectory) == 0) {
            const CFileState now(m_path);
            if (!m_rememberedState.valid) {
                m_rememberedState = now;
                return false;
            }
            if (now == m_rememberedState) return false;
            ReportError(std::string(kChangeCheck) + ": File " + m_path + " was changed. " +
                        "Should be: " + m_rememberedState.ToString() + "is:        " + now.ToString());
            return true;
        }
        m_rememberedState = CFileState();
        ReportNotice(std::string(kChangeCheck) + ": " + m_path +
                     " does not exist - clearing cache-entry - returning true");
        return true;
    } catch (const CMFCException& e) {
        ReportError(std::string(kChangeCheck) + ": Error " + e.Message() + " while stating file " + m_path +
                    ".");
        GENERIC::CFileStatus status;
        return !StatusOf(m_path, status);
    } catch (const GENERIC::CGvlException& e) {
        ReportError(std::string(kChangeCheck) + ": MFC-Exception stating file " + m_path + ": " +
                    e.Message());
        return true;
    } catch (const std::exception&) {
        ReportError(std::string(kChangeCheck) + ": Exception stating file " + m_path + ".");
        return true;
    }
}

CSession& CTarnex::FindSessionFor(uint32_t id, uint64_t& position, DataBlockHeader* header) {
    // Ids are unique in a file: a block a directory lists is the one sought before a directory
    // block whose own (damaged) id names it.
    for (const auto& session : m_sessions) {
        if (session->Directory().IndexOfId(id) >= 0 && session->FindID(id, &position, header))
            return *session;
    }
    for (const auto& session : m_sessions) {
        if (session->FindID(id, &position, header)) return *session;
    }
    throw CKPSException(KpsError::BlockNotFound, GVL_SOURCE_LOCATION);
}

void CTarnex::ReadDataBlockDirect(uint32_t id, eDataBlockType& type, uint32_t& flags, KeyArray& keys,
                                  CBinary& payload, bool* checksumOk, uint64_t* payloadOffset,
                                  bool* compressed) {
    CBinary checksum;
    uint64_t start = 0;
    // A header whose magic alone is damaged is read where the checksum confirms the magic it had.
    CSession::BlockRead how;
    how.pastDamagedMagic = true;
    how.confirmedMagicOnly = true;
    const DataBlockHeader header = ReadEntryBlock(id, how, &payload, nullptr, checksum, checksumOk, start);
    if (payloadOffset != nullptr) *payloadOffset = start + kDataBlockHeaderSize;
    type = static_cast<eDataBlockType>(static_cast<int32_t>(header.type));
    flags = header.flags;
    keys = BlockKeys(header);
    if (compressed != nullptr) *compressed = header.magic == kCompressedBlockMagic;
}

CBinary CTarnex::ReadDataBlock(uint32_t id) {
    eDataBlockType type = DATABLOCK_NONE;
    uint32_t flags = 0;
    KeyArray keys{};
    CBinary payload;
    ReadDataBlockDirect(id, type, flags, keys, payload);
    return payload;
}

void CTarnex::FindIDsOf(const CSearchOptions& search, std::vector<uint32_t>& ids) {
    ids.clear();
    for (const auto& session : m_sessions) {
        const CDirectory& directory = session->Directory();
        uint32_t id = 0;
        for (std::size_t found = directory.FindFirst(search, nullptr, &id); found != 0;
             found = directory.FindNext(search, found, nullptr, &id))
            ids.push_back(id);
    }
}

uint32_t CTarnex::FindSingleIDOf(const CSearchOptions& search, bool mustExist) {
    if (search.IsExact()) {
        // One index look-up per session; the oldest session holding the block wins.
        const DirectorySearchKey key{static_cast<uint32_t>(search.type), search.keys};
        // A later session's block is looked at only when an earlier one holds the same type and
        // keys, and is taken only when the earlier block fails its checksum and it matches its own.
        uint32_t first = 0;
        uint64_t firstStart = 0;
        bool firstChecked = false;
        for (const auto& session : m_sessions) {
            const CDirectory& directory = session->Directory();
            const int32_t index = directory.IndexOfKey(key);
            if (index < 0) continue;
            const DirEntry& entry = directory.Entries()[static_cast<std::size_t>(index)];
            if (entry.id == 0) continue;
            if (first == 0) {
                first = entry.id;
                firstStart = entry.position;
                continue;
            }
            if (!firstChecked) {
                if (BlockMatchesChecksum(firstStart)) return first;
                firstChecked = true;
            }
            if (BlockMatchesChecksum(entry.position)) return entry.id;
        }
        if (first != 0) return first;
    } else {
        std::vector<uint32_t> ids;
        FindIDsOf(search, ids);
        if (ids.size() == 1) return ids.front();
        if (ids.size() > 1) throw CKPSException(KpsError::AmbiguousSearch, GVL_SOURCE_LOCATION);
    }
    if (mustExist) throw CKPSException(KpsError::BlockNotFound, GVL_SOURCE_LOCATION);
    return 0;
}

namespace {

/// The collection type of a summary type, DATABLOCK_NONE for a type without one.
eDataBlockType CollectionTypeOf(eDataBlockType type) noexcept {
    switch (type) {
        case DATABLOCK_OLD_LINESPECQUICK:
            return DATABLOCK_OLD_LINESPECQUICKCOLLECTION;
        case DATABLOCK_OLD_SCANSPECQUICK:
            return DATABLOCK_OLD_SCANSPECQUICKCOLLECTION;
        case DATABLOCK_ANALYSIS_DATA_SUMMARY:
            return DATABLOCK_ANALYSIS_DATA_SUMMARY_COLLECTION;
        default:
            return DATABLOCK_NONE;
    }
}

bool IsOldQuickType(eDataBlockType type) noexcept {
    return type == DATABLOCK_OLD_LINESPECQUICK || type == DATABLOCK_OLD_SCANSPECQUICK;
}

/// The bytes a collection block holds before its records: the u32 element count.
constexpr uint32_t kCollectionCountSize = 4;

}  // namespace

uint32_t CTarnex::FillSummaryContainerWith(const CSearchOptions& search) {
    const eDataBlockType collectionType = search.useType ? CollectionTypeOf(search.type) : DATABLOCK_NONE;
    if (collectionType == DATABLOCK_NONE)
        throw CKPSException(KpsError::SummaryWithoutCollection, GVL_SOURCE_LOCATION);
    // The old quick collections are keyed by key 1 alone, the summary collection by all five.
    KeyArray keys{};
    if (IsOldQuickType(search.type)) {
        keys[0] = search.Key(0);
    } else {
        for (int i = 0; i < kKeyCount; ++i) keys[static_cast<std::size_t>(i)] = search.Key(i);
    }
    const uint32_t id = FindSingleIDOf(CSearchOptions(collectionType, keys), false);
    if (id == 0) return CollectSummaryFromBlocks(search);
    auto summary = std::make_unique<CSummaryContainer>();
    try {
        ReadCollection(id, *summary);
    } catch (const CKPSException& e) {
        // A collection whose header or payload cannot be read is left out and kept as damage:
        // the summary is then empty and held against the data blocks like one that fails its
        // checksum, as single summary blocks that cannot be read are.
        if (e.Code() != KpsError::BlockHeaderUnreadable && e.Code() != KpsError::BlockPayloadUnreadable &&
            e.Code() != KpsError::CollectionShorterThanCount)
            throw;
        NoteUnreadableBlock(id, e, BlockDamage::Kind::UnreadableSummary);
        summary = std::make_unique<CSummaryContainer>();
        summary->damaged = true;
    }
    m_summaries[search] = std::move(summary);
    return 0;
}

uint32_t CTarnex::CollectSummaryFromBlocks(const CSearchOptions& search) {
    CSearchOptions blocks = search;
    blocks.useType = true;
    blocks.useKeys = true;
    blocks.includeHidden = false;
    if (!IsOldQuickType(search.type)) {
        KeyArray keys{};
        for (int i = 0; i < kKeyCount; ++i) keys[static_cast<std::size_t>(i)] = search.Key(i);
        keys[2] = CKey::Any();
        blocks.keys = KeySet::From(keys);
    }
    std::vector<uint32_t> ids;
    FindIDsOf(blocks, ids);
    const bool existed = GetSummaryContainer(search, false) != nullptr;
    CSummaryContainer& summary = *GetSummaryContainer(search, true);
    const uint32_t countBefore = summary.count;
    const std::size_t sizeBefore = summary.data.GetBytes().size();
    const bool damagedBefore = summary.damaged;
    const std::size_t piecesBefore = summary.pieces.size();
    try {
        // Each payload is appended as it is read: memory follows the file.
        for (uint32_t id : ids) {
            CBinary payload;
            CBinary checksum;
            bool checksumOk = true;
            uint64_t start = 0;
            CSession::BlockRead how;
            how.pastDamagedMagic = true;
            try {
                ReadEntryBlock(id, how, &payload, nullptr, checksum, &checksumOk, start);
            } catch (const CKPSException& e) {
                // A single record whose block cannot be read is left out and kept as damage: the
                // summary is then held against the data blocks like one that fails its checksum.
                if (e.Code() != KpsError::BlockHeaderUnreadable &&
                    e.Code() != KpsError::BlockPayloadUnreadable)
                    throw;
                NoteUnreadableBlock(id, e, BlockDamage::Kind::UnreadableSummary);
                summary.damaged = true;
                continue;
            }
            summary.damaged |= !checksumOk;
            if (payload.GetSize() != 0) summary.data.doWrite(payload.GetData(), payload.GetSize());
            summary.pieces.push_back({payload.GetSize(), start, checksumOk});
            ++summary.count;
        }
    } catch (...) {
        // A merge that failed half-way must not answer later calls as if it were whole.
        if (existed) {
            summary.count = countBefore;
            summary.damaged = damagedBefore;
            summary.pieces.resize(piecesBefore);
            summary.data.Resize(static_cast<uint32_t>(sizeBefore));
            summary.data.doSetWritePos(GENERIC::SeekEnd, 0);
        } else {
            m_summaries.erase(search);
        }
        throw;
    }
    return static_cast<uint32_t>(ids.size());
}

CTarnex::CSummaryContainer* CTarnex::GetSummaryContainer(const CSearchOptions& search, bool create) {
    const auto found = m_summaries.find(search);
    if (found != m_summaries.end() && found->second) return found->second.get();
    if (!create) return nullptr;
    auto& slot = m_summaries[search];
    slot = std::make_unique<CSummaryContainer>();
    return slot.get();
}

uint32_t CTarnex::GetSummary(const CSearchOptions& search, GENERIC::OBinaryBase& out, bool& builtFromBlocks) {
    builtFromBlocks = false;
    if (GetSummaryContainer(search, false) == nullptr) builtFromBlocks = FillSummaryContainerWith(search) > 0;
    out << GENERIC::CArrayMagic().GetValue();
    const CSummaryContainer* summary = GetSummaryContainer(search, false);
    if (summary == nullptr) {
        out << uint32_t{0};
        return 0;
    }
    out << summary->count;
    const std::vector<uint8_t>& records = summary->data.GetBytes();
    if (!records.empty()) GENERIC::detail::WriteBytes(out, records.data(), records.size());
    return summary->count;
}

DataBlockHeader CTarnex::ReadEntryBlock(uint32_t id, CSession::BlockRead how, CBinary* payload, CBinary* rest,
                                        CBinary& checksum, bool* checksumOk, uint64_t& start) {
    uint64_t position = 0;
    CSession& session = FindSessionFor(id, position);
    start = position;
    const int32_t index = session.Directory().IndexOfId(id);
    if (index < 0) {
        // The directory block itself: its header must name its id.
        how.expectedId = id;
        return session.ReadBlock(position, how, payload, rest, checksum, checksumOk, nullptr);
    }
    // The header must name what the directory entry names; a damaged entry must not lead to
    // another block's data.
    const DirEntry& entry = session.Directory().Entries()[static_cast<std::size_t>(index)];
    bool disagrees = false;
    how.entry = &entry;
    how.entryDisagrees = &disagrees;
    const DataBlockHeader header =
        session.ReadBlock(position, how, payload, rest, checksum, checksumOk, nullptr);
    if (!disagrees) return header;
    BlockDamage damage;
    damage.kind = BlockDamage::Kind::EntryDisagrees;
    damage.sessionStart = session.Start();
    damage.start = start;
    damage.header = header;
    damage.entry = entry;
    DataBlockHeader named{};
    uint64_t found = 0;
    if (!FindBlockByWalking(session, entry, found, named)) {
        NoteBlockDamage(damage);
        ReportError("CTarnex::CSession::FindID: Read header's id mismatches what the directory says!");
        throw CKPSException(KpsError::BlockHeaderUnreadable, GVL_SOURCE_LOCATION, "uniqueID mismatch",
                            m_path);
    }
    damage.foundAt = found;
    NoteBlockDamage(damage);
    // The block that names the entry's type and keys, read in its place.
    DirEntry actual = entry;
    actual.id = named.id;
    actual.position = static_cast<uint32_t>(found);
    how.entry = &actual;
    how.entryDisagrees = nullptr;
    start = found;
    position = found;
    return session.ReadBlock(position, how, payload, rest, checksum, checksumOk, nullptr);
}

uint32_t CTarnex::NearestBlockMagic(uint32_t magic) noexcept {
    const auto distance = [magic](uint32_t block) {
        uint32_t bits = magic ^ block;
        int count = 0;
        for (; bits != 0; bits &= bits - 1) ++count;
        return count;
    };
    return distance(kCompressedBlockMagic) < distance(kRawBlockMagic) ? kCompressedBlockMagic
                                                                      : kRawBlockMagic;
}

std::string CTarnex::DamagedMagicReason(const DataBlockHeader& header, uint32_t had) {
    char text[80];
    std::snprintf(text, sizeof text, "block header damaged: magic 0x%08" PRIx32 " instead of 0x%08" PRIx32,
                  header.magic, had);
    return text;
}

std::string CTarnex::DamagedSizesReason(const DataBlockHeader& header, const DirEntry& entry,
                                        bool roomOfSession) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "block header damaged: stored size 0x%" PRIx32 " and reserve 0x%" PRIx32
                  ", where its %s gives it 0x%" PRIx32 " bytes",
                  header.storedSize, header.reserveSize, roomOfSession ? "session header" : "directory entry",
                  entry.capacity);
    return text;
}

std::string CTarnex::DamagedNamingReason(const DataBlockHeader& header, const DirEntry& entry) {
    std::vector<std::string> stored;
    std::vector<std::string> named;
    const auto differ = [&](const std::string& word, const std::string& has, const std::string& names) {
        if (has == names) return;
        stored.push_back(word + " " + has);
        named.push_back(names);
    };
    const auto type = [](uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%" PRIX32, value);
        return std::string(text);
    };
    const auto word = [](uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08" PRIx32, value);
        return std::string(text);
    };
    differ("type", type(header.type), type(entry.type));
    differ("id", std::to_string(header.id), std::to_string(entry.id));
    differ("flags", word(header.flags), word(entry.flags));
    const KeySet keys = KeySet::From(BlockKeys(header));
    // Presence bits of no key: the keys read alike, the word differs.
    if (keys == entry.keys)
        differ("key-presence word", word(header.keyPresence), word(entry.keys.PresenceBits()));
    for (int i = 0; i < kKeyCount; ++i) {
        const auto text = [i](const KeySet& set) {
            const CKey key = set.Key(i);
            return key.isNull ? std::string("-") : std::to_string(key.value);
        };
        differ("key " + std::to_string(i + 1), text(keys), text(entry.keys));
    }
    const auto join = [](const std::vector<std::string>& words) {
        std::string text;
        for (std::size_t i = 0; i < words.size(); ++i)
            text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
        return text;
    };
    return "block header damaged: " + join(stored) + ", where its directory entry names " + join(named);
}

uint32_t CTarnex::MagicItHad(const DataBlockHeader& header, const uint8_t* stored,
                             const uint8_t* storedChecksum, bool& confirmed) {
    confirmed = false;
    uint32_t matched = 0;
    int matches = 0;
    for (const uint32_t magic : {kRawBlockMagic, kCompressedBlockMagic}) {
        DataBlockHeader candidate = header;
        candidate.magic = magic;
        const Digest computed = BlockChecksum(candidate, stored, header.storedSize);
        if (std::memcmp(computed.data(), storedChecksum, kChecksumSize) == 0) {
            matched = magic;
            ++matches;
        }
    }
    if (matches == 1) {
        confirmed = true;
        return matched;
    }
    // Without the checksum's word: bytes that inflate are a compressed payload; bytes that do not
    // are a raw one, unless the damaged magic is nearer the compressed magic (its stream damaged).
    CBinary inflated;
    if (CBinary::UncompressAtMost(stored, header.storedSize, kMaxInflatedBlockBytes, inflated) ==
        CBinary::InflateResult::Inflated)
        return kCompressedBlockMagic;
    return NearestBlockMagic(header.magic);
}

uint32_t CTarnex::MagicItHad(uint64_t start, const DataBlockHeader& header) {
    const uint64_t storedAt = start + kDataBlockHeaderSize;
    const uint64_t tailSize = uint64_t{header.storedSize} + kChecksumSize;
    const uint64_t left = storedAt < m_fileLength ? m_fileLength - storedAt : 0;
    if (tailSize > left || tailSize > kMaxInflatedBlockBytes) return NearestBlockMagic(header.magic);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[tailSize]);
    uint64_t behind = storedAt;
    if (!ReadData(behind, bytes.get(), static_cast<uint32_t>(tailSize)))
        return NearestBlockMagic(header.magic);
    bool confirmed = false;
    return MagicItHad(header, bytes.get(), bytes.get() + header.storedSize, confirmed);
}

std::string CTarnex::UnreadableBlockReason(const DataBlockHeader& header, const CKPSException& e,
                                           const DirEntry* entry) {
    const CKPSException::STexts texts = e.Texts();
    // A payload that cannot be read behind a header whose sizes differ from the room its
    // directory entry gives it: the header is the damaged part, not the file's end.
    if (((e.Code() == KpsError::BlockPayloadUnreadable && texts.m1 == "read error") ||
         texts.m1 == kSizeMismatch) &&
        entry != nullptr && uint64_t{header.storedSize} + header.reserveSize != entry->capacity) {
        return DamagedSizesReason(header, *entry);
    }
    if (texts.m1 == "magic mismatch") {
        return DamagedMagicReason(header, NearestBlockMagic(header.magic));
    } else if (texts.m1 == "uniqueID mismatch") {
        return "no block of the session answers to its directory entry";
    } else if (texts.m1 == "read error") {
        return std::string(e.Code() == KpsError::BlockHeaderUnreadable ? "block header" : "block payload") +
               " cut short" + (texts.m3.empty() ? std::string() : ": " + texts.m3);
    } else if (texts.m1 == "inflate error" || texts.m1 == "inflated payload too large") {
        return "block payload damaged" + (texts.m3.empty() ? std::string() : ": " + texts.m3);
    } else if (e.Code() == KpsError::CollectionShorterThanCount) {
        return "block payload damaged: it is shorter than its count";
    } else {
        return texts.m3.empty() ? texts.m1 : texts.m1 + ": " + texts.m3;
    }
}

void CTarnex::NoteUnreadableBlock(uint32_t id, const CKPSException& e, BlockDamage::Kind kind) {
    BlockDamage damage;
    damage.kind = kind;
    for (const auto& session : m_sessions) {
        const int32_t index = session->Directory().IndexOfId(id);
        if (index < 0) continue;
        damage.sessionStart = session->Start();
        damage.entry = session->Directory().Entries()[static_cast<std::size_t>(index)];
        damage.start = damage.entry.position;
        break;
    }
    // Without a header to read the damage names the block by its directory entry alone.
    static_cast<void>(PeekBlockHeader(damage.start, damage.header));
    damage.reason =
        UnreadableBlockReason(damage.header, e, damage.entry.position != 0 ? &damage.entry : nullptr);
    // A damaged magic is named with the magic its checksum or its bytes say it had.
    if (e.Texts().m1 == "magic mismatch" && damage.start != 0)
        damage.reason = DamagedMagicReason(damage.header, MagicItHad(damage.start, damage.header));
    NoteBlockDamage(damage);
}

void CTarnex::ReadCollection(uint32_t id, CSummaryContainer& into) {
    CSession::BlockRead how;
    how.split = true;
    how.prefixLength = kCollectionCountSize;
    how.reportSplitForm = true;
    how.pastDamagedMagic = true;
    CBinary prefix;
    CBinary checksum;
    uint64_t position = 0;
    bool checksumOk = true;
    ReadEntryBlock(id, how, &prefix, &into.data, checksum, &checksumOk, position);
    into.damaged = !checksumOk;
    position += kDataBlockHeaderSize;
    // The count is handed on as stored: the reader of the records bounds it by the bytes.
    const GENERIC::RecordView view(prefix.GetData(), prefix.GetSize(), "collection count",
                                   ThrowTarnexRecordFault, position);
    into.count = view.Load<uint32_t>(0);
}

void CTarnex::FlushFile() {
    const FileError error = lumivane::platform::Sync(m_file);
    if (error) throw CMFCException(error, GVL_SOURCE_LOCATION);
}

void CTarnex::TakeFileLength() {
    uint64_t length = 0;
    const FileError error = lumivane::platform::FileLength(m_file, length);
    if (error) throw CMFCException(error, GVL_SOURCE_LOCATION);
    if (length >= kMaxFileLength) {
        throw CKPSException(
            KpsError::PlatformFileError, GVL_SOURCE_LOCATION,
            m_path + " holds " + formatInteger(length) + " bytes: a container must be smaller than 4 GiB");
    }
    m_fileLength = length;
}

void CTarnex::DropHandle() noexcept {
    if (!IsHandleOpen()) return;
    static_cast<void>(m_file.Close());
    --s_openHandles;
}

void CTarnex::NoteWalkDamage(const CKPSException& e) {
    if (m_walkDamage.code != 0) return;
    m_walkDamage.code = e.Code();
    m_walkDamage.texts = e.Texts();
}

void CTarnex::NoteWalkStop(const WalkStop& stop) {
    if (m_walkStop.reason == WalkStop::Reason::None) m_walkStop = stop;
}

bool CTarnex::WalkSessions() {
    m_walkDamage = WalkDamage{};
    m_walkStop = WalkStop{};
    m_checksumDamage.ForgetSessionWords();
    try {
        // A walk that stopped short of the file checksum has no checksum to test.
        const bool walked = ReadSessions();
        return walked && m_walkStop.reason == WalkStop::Reason::None;
    } catch (const CBlockTypeOutOfRange& e) {
        // A type that cannot be indexed makes the container unusable, not just one session.
        throw CKPSException(KpsError::PlatformFileError, GVL_SOURCE_LOCATION, e.what());
    }
}

}  // namespace Tarnex
