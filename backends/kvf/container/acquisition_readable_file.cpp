#include "backends/kvf/container/acquisition_readable_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "backends/kvf/container/kvf_file_helper.h"
#include "backends/kvf/container/kvf_platform_hooks.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/path_helper.h"
#include "platform/files/file_io.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

namespace platform = lumivane::platform;

constexpr int kHeaderRetries = 20;
constexpr int kFileEndRetries = 20;
constexpr uint32_t kRetrySleepMs = 200;

// Payload parsers of the fixed frames. Each reads its fixed part and checks its record head.
template <class Layout>
void ParseHeadedLayout(CCRCBufferAccess& payload, Layout& layout, uint16_t type) {
    GetLayout(payload, layout);
    const KvfRecordHead head = ReadRecordHead(&layout);
    if (head.type != type || head.tag != kKvfTag) {
        char detail[80];
        std::snprintf(detail, sizeof detail, "record 0x%04x%04x instead of 0x%04x%04x",
                      static_cast<unsigned>(head.tag), static_cast<unsigned>(head.type),
                      static_cast<unsigned>(kKvfTag), static_cast<unsigned>(type));
        throw COMRAContentException(OmraError::WrongResourceType, __FILE__, __LINE__, detail);
    }
}

bool ReadHeaderFrame(CCrcFrameReader& reader, CFileAccessLOWSTDIO& file, KvfSideFileHeader& header,
                     uint32_t identifier) {
    return reader.ReadCrcFramed(file, [&](CCRCBufferAccess& payload) {
        ParseHeadedLayout(payload, header, static_cast<uint16_t>(identifier & 0xFFFF));
    }) == kFrameRead;
}

bool ReadLibraryFrame(CCrcFrameReader& reader, CFileAccessLOWSTDIO& file, KvfLibraryHeader& header) {
    return reader.ReadCrcFramed(file, [&](CCRCBufferAccess& payload) {
        ParseHeadedLayout(payload, header, RT_ANALYSIS_HEADER);
    }) == kFrameRead;
}

// The third frame of a table or index file.
bool ReadHeadFrame(CCrcFrameReader& reader, CFileAccessLOWSTDIO& file, KvfSideFileKind kind) {
    return reader.ReadCrcFramed(file, [&](CCRCBufferAccess& payload) {
        if (kind == KvfSideFileKind::kTable) {
            KvfTableHead head{};
            ParseHeadedLayout(payload, head, RT_TABLE_RECORD);
        } else {
            KvfIndexTableHead head{};
            ParseHeadedLayout(payload, head, RT_INDEX_RECORD);
        }
    }) == kFrameRead;
}

// Whether a frame start record or the file-end record begins at `offset`; the position is kept.
bool FrameOrFileEndAt(CFileAccessLOWSTDIO& file, uint64_t offset) {
    const uint64_t length = file.GetFileLength();
    if (offset > length || length - offset < kFrameRecordSize) return false;
    const uint64_t back = file.Tell();
    file.Seek(offset);
    const bool found = PeekResourceType(file, RT_CRC_FRAME_START) || PeekResourceType(file, RT_FILE_END);
    file.Seek(back);
    return found;
}

// Whether the frame `frameLength` bytes long at `offset` ends with an end record whose CRC holds
// for the payload between; its payload then goes to `payload`.
bool SoundFrameAt(CFileAccessLOWSTDIO& file, uint64_t offset, uint32_t frameLength,
                  std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame(frameLength);
    int error = 0;
    if (frameLength < kFrameOverhead ||
        CFileAccessLOWSTDIO::ReadFullyAt(file.GetHandle(), frame.data(), frame.size(), offset, error) !=
            static_cast<int64_t>(frame.size()))
        return false;
    KvfFrameRecord end{};
    std::memcpy(&end, frame.data() + frameLength - kFrameRecordSize, sizeof end);
    const KvfRecordHead head = ReadRecordHead(&end);
    const uint32_t payloadLength = frameLength - kFrameOverhead;
    if (head.type != RT_CRC_FRAME_END || head.tag != kKvfTag ||
        CCRCBufferAccess::ComputeCRC(frame.data() + kFrameRecordSize, payloadLength) != end.value)
        return false;
    payload.assign(frame.begin() + kFrameRecordSize, frame.end() - kFrameRecordSize);
    return true;
}

// Whether the frame a reader refused, in a list whose frames all have `fixedFrameLength` bytes,
// lost its start record whole: no type, so no length was read, and the file goes on behind it.
bool StartRecordLost(const CCrcFrameReader::Fault& fault, uint32_t fixedFrameLength) {
    return fixedFrameLength != 0 && fault.frameLength == 0 && !fault.cut;
}

// Whether a frame of a list whose frames all have `frameLength` bytes, at `offset`, whose start
// record gives another length, can be passed at its own length: a frame or the file-end record
// begins behind it, or it ends at the file's end with its end record and CRC whole (its payload
// then goes to `payload`).
bool PassableAtItsLength(CFileAccessLOWSTDIO& file, uint64_t offset, uint32_t frameLength,
                         std::vector<uint8_t>& payload) {
    const bool sound = SoundFrameAt(file, offset, frameLength, payload);
    return FrameOrFileEndAt(file, offset + frameLength) ||
           (sound && offset + frameLength == file.GetFileLength());
}

// An index entry frame at the file's position that did not read, where the frames behind it are
// whole: one whose payload does not match its CRC, whose start or end record lost its type (its
// CRC still bounds it), or whose start record gives another length than each entry frame has, or
// is lost whole, while a frame or the file-end record begins behind it at that length. Moves the file past
// it; false, leaving the file where it was, for any other frame (one the file's end cuts, above all).
bool PassDamagedEntry(CCrcFrameReader& reader, CFileAccessLOWSTDIO& file) {
    const CCrcFrameReader::Fault& fault = reader.LastFault();
    const uint64_t start = file.Tell();
    std::vector<uint8_t> payload;
    if ((StartRecordLost(fault, kIndexEntryFrameLength) ||
         (fault.frameLength != 0 && fault.frameLength != kIndexEntryFrameLength)) &&
        PassableAtItsLength(file, start, kIndexEntryFrameLength, payload)) {
        file.Seek(start + kIndexEntryFrameLength);
        return true;
    }
    if (!reader.CanSkipRefusedFrame() && !reader.ProbeFrameBounds(file)) return false;
    reader.SkipRefusedFrame(file);
    return true;
}

// Reads the payload of the frame holding a `Layout` at `offset` into `payload`; true where the CRC
// its end record stores holds for it.
template <class Layout>
bool SoundPayloadAt(CFileAccessLOWSTDIO& file, uint64_t offset, Layout& payload) {
    std::array<uint8_t, sizeof(Layout) + kFrameOverhead> frame{};
    int error = 0;
    if (CFileAccessLOWSTDIO::ReadFullyAt(file.GetHandle(), frame.data(), frame.size(), offset, error) !=
        static_cast<int64_t>(frame.size()))
        return false;
    std::memcpy(&payload, frame.data() + kFrameRecordSize, sizeof(Layout));
    uint32_t stored = 0;
    std::memcpy(&stored, frame.data() + frame.size() - sizeof stored, sizeof stored);
    return CCRCBufferAccess::ComputeCRC(&payload, sizeof(Layout)) == stored;
}

// Copies the whole file at `source` into the open `target`.
platform::FileError CopyInto(const std::string& source, const platform::FileDescriptor& target) {
    platform::FileDescriptor input;
    if (platform::FileError error = platform::OpenFile(source, platform::OpenOptions{}, input)) return error;
    std::vector<uint8_t> chunk(1 << 16);
    for (;;) {
        std::size_t got = 0;
        if (platform::FileError error = platform::ReadSome(input, chunk.data(), chunk.size(), got))
            return error;
        if (got == 0) return platform::FileError();
        if (platform::FileError error = platform::WriteAll(target, chunk.data(), got)) return error;
    }
}

// A copy of `source` under `target`, replacing what is there.
bool CopyFileReplacing(const std::string& source, const std::string& target) {
    platform::OpenOptions options;
    options.access = platform::FileAccess::Write;
    options.create = true;
    options.lockForWriting = true;
    platform::FileDescriptor output;
    if (platform::OpenFile(target, options, output)) return false;
    if (platform::Truncate(output, 0)) return false;
    if (CopyInto(source, output)) return false;
    return !output.Close();
}

bool MoveFileReplacing(const std::string& source, const std::string& target) {
    return std::rename(source.c_str(), target.c_str()) == 0;
}

// The folder of temporary files: TMPDIR when it is set, else /tmp. A TMPDIR that names no
// usable folder makes the copy fail with the system's reason, rather than land elsewhere.
std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// A temporary file outside any analysis folder, holding a copy of `source`; empty on failure,
// with `reason` saying why.
std::string CopyToPrivateFile(const std::string& source, std::string& reason) {
    const std::string folder = TemporaryFolder();
    std::string name = (std::filesystem::path(folder) / "lmv-kvf-repair-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        reason = platform::FileError(platform::FileErrorKind::Create, folder, errno).Message();
        return std::string();
    }
    platform::FileDescriptor target(fd, name);
    platform::FileError error = CopyInto(source, target);
    if (!error) error = target.Close();
    if (error) {
        // The copy's own name means nothing to the user: the system's reason and the folder do.
        reason = error.Path() == name ? "cannot write a copy into " + folder + ": " + error.SystemReason()
                                      : error.Message();
        ::unlink(name.c_str());
        return std::string();
    }
    return name;
}

// What is wrong with the frame `name` at fault.offset in a file `length` bytes long: a frame the
// file's end cuts says where the file ends.
std::string DescribeFrameFault(const CCrcFrameReader::Fault& fault, const char* name, uint64_t length) {
    char at[40];
    if (fault.cut && length >= fault.offset) {
        if (length == fault.offset) {
            std::snprintf(at, sizeof at, "0x%" PRIx64, length);
            return std::string("ends at ") + at + " without its file-end record";
        }
        std::snprintf(at, sizeof at, "0x%" PRIx64, length);
        std::string text = std::string("cut short at ") + at + ", inside the " + name + " at ";
        std::snprintf(at, sizeof at, "0x%" PRIx64, fault.offset);
        return text + at;
    }
    std::snprintf(at, sizeof at, "0x%" PRIx64, fault.offset);
    std::string text = std::string(name) + " at " + at + ": " + fault.what;
    if (!fault.detail.empty()) text += ": " + fault.detail;
    return text;
}

// Where a file ends that its writer has not closed yet: behind its last whole frame, or inside
// the frame `fault` names.
std::string WriterTailWords(const CCrcFrameReader::Fault& fault, uint64_t length, const char* frameName) {
    std::string words = "ends at " + qorv::sys::formatHex(length);
    // A start record not whole yet does not say whether a frame or the file-end record begins.
    if (fault.offset != length && fault.frameLength == 0 && length - fault.offset < kFrameRecordSize)
        words += ", " + qorv::sys::formatInteger(length - fault.offset) +
                 (length - fault.offset == 1 ? " byte" : " bytes") + " into the record at " +
                 qorv::sys::formatHex(fault.offset) + ",";
    else if (fault.offset != length)
        words += ", inside the " + std::string(frameName) + " at " + qorv::sys::formatHex(fault.offset) + ",";
    return words + " without its file-end record";
}

}  // namespace

uint32_t SideFileIdentifier(KvfSideFileKind kind) noexcept {
    switch (kind) {
        case KvfSideFileKind::kTable:
            return MakeKvfIdentifier(RT_TABLE_HEADER);
        case KvfSideFileKind::kIndex:
            return MakeKvfIdentifier(RT_INDEX_HEADER);
        case KvfSideFileKind::kGeneric:
            break;
    }
    return MakeKvfIdentifier(RT_READABLE_FILE);
}

CAcquisitionReadableFile::CAcquisitionReadableFile(KvfSideFileKind kind, KvfRepairMode repairMode)
    : m_kind(kind),
      m_repairMode(repairMode),
      m_fileHeader(MakeSideFileHeader(SideFileIdentifier(kind))),
      m_libraryHeader(MakeLibraryHeader()) {}

void CAcquisitionReadableFile::Open(const std::string& folder, const std::string& fileName) {
    const int32_t code = TryOpen(folder, fileName);
    if (code != 0) {
        COMRAFileException failure(code, __FILE__, __LINE__, m_path,
                                   "opening " + m_path + " for reading failed");
        // What the system said ("Permission denied") is the reason a user can act on.
        if (m_openError != 0) failure.AddDetail(std::strerror(m_openError));
        throw failure;
    }
}

int32_t CAcquisitionReadableFile::TryOpen(const std::string& folder, const std::string& fileName) {
    m_file.Close();  // a second open starts afresh
    m_frameReader.Forget();
    m_repairCut = false;
    m_repairCutAt = 0;
    m_repairDamage.clear();
    m_repairFault = CCrcFrameReader::Fault();
    m_repairOldLength = 0;
    m_bytesBehindFileEnd = 0;
    m_fileEndAt = 0;
    m_toldBytesBehindFileEnd = false;
    m_lacksFileEnd = false;
    m_writerTail.clear();
    m_writerTailDamage.clear();
    m_writerTailOffset = 0;
    m_guid = GVL::GENERIC::CGuid();
    m_openError = 0;
    m_headerDamage.clear();
    m_headerWriterTail.clear();
    m_folder = NormalizePath(folder);
    int32_t code = 0;
    try {
        code = ReadHeaders(fileName);
    } catch (...) {
        m_file.Close();  // a failed open leaves the object closed
        throw;
    }
    if (code != 0) m_file.Close();
    return code;
}

const char* CAcquisitionReadableFile::ReadHeaderFrames() {
    if (!ReadHeaderFrame(m_frameReader, m_file, m_fileHeader, SideFileIdentifier(m_kind)))
        return "side-file header frame";
    if (!ReadLibraryFrame(m_frameReader, m_file, m_libraryHeader)) return "library header frame";
    return nullptr;
}

int32_t CAcquisitionReadableFile::ReadHeaders(const std::string& fileName) {
    int32_t code = 0;
    ResolveForReading(m_beingAcquired, code, m_path, m_folder, fileName);
    if (code != 0) return code;
    if (!m_file.Open(m_path, CONTAINER::kOpenRead)) {
        m_openError = m_file.LastOpenError();
        return OmraError::InvalidAccessMode;
    }

    // An acquisition writes the two header frames first; give it time to finish them.
    const std::shared_ptr<CKvfPlatformHooks> hooks = GetKvfPlatformHooks();
    int retries = 0;
    while (const char* missing = ReadHeaderFrames()) {
        // Only a writer that holds the file open can still complete its header frames: a file
        // no one writes is damaged, and waiting for it would change nothing.
        const bool held = m_beingAcquired || GetPathKind(m_path) == PathKind::FileNotExclusivelyWritable;
        if (retries == kHeaderRetries || !held) {
            if (m_beingAcquired) {
                throw COMRAContentException(OmraError::AcquisitionReadTimeout, __FILE__, __LINE__,
                                            m_path + " : reading time out");
            }
            // No writer will finish them: say which frame is wrong, where and how.
            const CCrcFrameReader::Fault& fault = m_frameReader.LastFault();
            COMRAContentException e(OmraError::SideFileHeaderTimeout, __FILE__, __LINE__, fault.what);
            e.SetRecordContext(missing, fault.offset, fault.detail);
            const uint64_t length = m_file.GetFileLength();
            // Each header frame has its one length: a start record that gives another is damaged
            // there, and shows no cut.
            const uint32_t fixedLength =
                fault.offset == 0 ? kSideFileHeaderFrameLength : kLibraryHeaderFrameLength;
            m_headerDamage = DescribeLastFrameFault(missing, fixedLength);
            // A writer that has begun the file writes its header frames first.
            if (fault.cut && !LengthDamaged(fault, fixedLength) && fault.offset <= length)
                m_headerWriterTail = WriterTailWords(fault, length, missing);
            e.AddFilePath(m_path);
            throw e;
        }
        hooks->Sleep(kRetrySleepMs);
        m_file.Seek(0);
        ++retries;
    }
    m_guid = GVL::GENERIC::CGuid::FromBytes(m_libraryHeader.guid);

    if (m_fileHeader.version != kKvfFormatVersion) {
        COMRAVersionException e(
            OmraError::UnsupportedVersion, __FILE__, __LINE__,
            "expected version : " + qorv::sys::formatInteger(static_cast<int32_t>(kKvfFormatVersion)) +
                " got : " + qorv::sys::formatInteger(m_fileHeader.version),
            static_cast<int32_t>(m_fileHeader.version), 0);
        // The side file is named: the analysis that opened it is not what is wrong.
        e.AddFilePath(m_path);
        throw e;
    }

    int32_t result = 0;
    if (!m_beingAcquired) {
        try {
            const uint64_t length = m_file.GetFileLength();
            if (length < kFrameRecordSize) {
                throw COMRAContentException(OmraError::ReadingIncomplete, __FILE__, __LINE__,
                                            "reading incomplete");
            }
            m_file.Seek(length - kFrameRecordSize);
            KvfFrameRecord fileEnd{};
            ReadFromFile(m_file, &fileEnd, sizeof fileEnd);
            CheckResourceType(ReadRecordHead(&fileEnd), RT_FILE_END, m_file.Tell());
        } catch (const COMRABaseException&) {
            LogException(COMRAContentException(OmraError::MissingContent, __FILE__, __LINE__,
                                               m_path + " : missing file end identifier"),
                         kLogWarning);
            m_lacksFileEnd = true;
            result = Repair();
        }
    }
    if (result == 0) m_file.Seek(m_fileHeader.firstRecordOffset);
    return result;
}

bool CAcquisitionReadableFile::ReopenPastDamagedHeaders(const GVL::GENERIC::CGuid& owner) {
    if (m_headerDamage.empty() || !m_headerWriterTail.empty() || m_beingAcquired ||
        m_kind == KvfSideFileKind::kGeneric || !m_file.Open(m_path, CONTAINER::kOpenRead))
        return false;
    m_frameReader.Forget();
    KvfSideFileHeader header{};
    KvfLibraryHeader library{};
    if (!HeadersAtTheirPlaces(header, library, owner) || !HeadFrameAt(header.firstRecordOffset)) {
        m_file.Close();
        return false;
    }
    m_fileHeader = header;
    m_libraryHeader = library;
    m_guid = owner;
    // Read as it stands: where it lacks its file-end record, a list read reaches its end where
    // its writer has got to, or tells the damage there.
    m_lacksFileEnd = !EndsWithFileEnd();
    m_file.Seek(header.firstRecordOffset);
    return true;
}

bool CAcquisitionReadableFile::HeadersAtTheirPlaces(KvfSideFileHeader& header, KvfLibraryHeader& library,
                                                    const GVL::GENERIC::CGuid& owner) {
    // Each header frame at its place, of the length every side file gives it, its payload held
    // against the CRC its end record stores. A sound header of another kind of side file, or of
    // another version, stays refused.
    KvfSideFileHeader stored{};
    const bool headerSound = SoundPayloadAt(m_file, 0, stored);
    if (headerSound &&
        (stored.identifier != SideFileIdentifier(m_kind) || stored.version != kKvfFormatVersion))
        return false;
    header = MakeSideFileHeader(SideFileIdentifier(m_kind));
    header.firstRecordOffset = kSideFileFirstRecordOffset;
    if (headerSound) header = stored;
    const bool librarySound = SoundPayloadAt(m_file, kSideFileHeaderFrameLength, library);
    if (!OwnersGuidIn(library, librarySound, owner)) return false;
    const std::array<uint8_t, 16> own = owner.ToBytes();
    std::memcpy(library.guid, own.data(), own.size());
    return true;
}

bool CAcquisitionReadableFile::OwnersGuidIn(const KvfLibraryHeader& library, bool sound,
                                            const GVL::GENERIC::CGuid& owner) {
    // A container GUID that is another analysis's stays refused; so does one a damaged frame does
    // not confirm as the owner's: its payload with the owner's GUID in place must then match the
    // CRC its end record stores.
    const std::array<uint8_t, 16> own = owner.ToBytes();
    if (std::memcmp(library.guid, own.data(), own.size()) == 0) return true;
    if (sound) return false;
    KvfLibraryHeader mended = library;
    std::memcpy(mended.guid, own.data(), own.size());
    uint32_t crc = 0;
    int error = 0;
    return CFileAccessLOWSTDIO::ReadFullyAt(m_file.GetHandle(), &crc, sizeof crc,
                                            kSideFileFirstRecordOffset - sizeof crc,
                                            error) == static_cast<int64_t>(sizeof crc) &&
           CCRCBufferAccess::ComputeCRC(&mended, sizeof mended) == crc;
}

bool CAcquisitionReadableFile::HeadFrameAt(uint64_t offset) {
    // The head frame, whose CRC and type hold, shows where the list begins.
    if (offset > m_file.GetFileLength()) return false;
    m_file.Seek(offset);
    return ReadHeadFrame(m_frameReader, m_file, m_kind);
}

int32_t CAcquisitionReadableFile::Repair() {
    m_file.Close();
    // The repaired file may get the same descriptor number: nothing read ahead of the file
    // closed here may answer for it.
    m_frameReader.Forget();
    return m_repairMode == KvfRepairMode::kInPlace ? RepairInPlace() : RepairPrivateCopy();
}

int32_t CAcquisitionReadableFile::RunRebuild(const std::string& copy) {
    try {
        if (m_kind == KvfSideFileKind::kGeneric) return 0;
        const RebuildCut cut = Rebuild(m_kind, copy);
        if (cut.atFileEnd) {
            // The file was complete: the bytes behind its file-end record are no part of it.
            m_fileEndAt = cut.at;
            m_bytesBehindFileEnd = cut.oldLength - cut.at - kFrameRecordSize;
            return 0;
        }
        // A file no one writes any more that lacks its file-end record was cut short, or its
        // writer has not closed it yet: the list reader tells it when it reaches the cut.
        if (cut.cut) {
            m_repairFault = cut.fault;
            m_repairOldLength = cut.oldLength;
            m_repairCut = true;
            m_repairCutAt = cut.at;
            m_repairDamage = DescribeFrameFault(
                cut.fault, m_kind == KvfSideFileKind::kTable ? "table row frame" : "index entry frame",
                cut.oldLength);
        }
        return 0;
    } catch (const std::exception&) {
        GetKvfPlatformHooks()->Log("could not repair KVF file " + m_path, kLogWarning);
        return OmraError::RepairFailed;
    }
}

int32_t CAcquisitionReadableFile::RepairPrivateCopy() {
    std::string reason;
    const std::string copy = CopyToPrivateFile(m_path, reason);
    if (copy.empty()) {
        // The repair only ends the copy where its last whole frame ends. Without a copy the file
        // is read as it stands, and the list reader meets the same damage where the repair would
        // have cut: the result is the same, and the user learns why no copy was made.
        ReportDamage(GetFileName() + ": lacks its file-end record and no repair copy can be made (" + reason +
                     "); it is read as it stands");
        return m_file.Open(m_path, CONTAINER::kOpenRead) ? 0 : OmraError::InvalidAccessMode;
    }
    const int32_t code = RunRebuild(copy);
    // Once open, the copy needs no name: it disappears when it is closed.
    const bool reopened = m_file.Open(copy, CONTAINER::kOpenRead);
    ::unlink(copy.c_str());
    return reopened ? code : OmraError::InvalidAccessMode;
}

int32_t CAcquisitionReadableFile::RepairInPlace() {
    const std::string repairPath = m_path + kRepairSuffix;
    const std::string corruptPath = m_path + kCorruptSuffix;
    int32_t code = 0;
    if (!CopyFileReplacing(m_path, repairPath)) {
        code = OmraError::FormatNotClassified;
    } else {
        code = RunRebuild(repairPath);
        if (code == 0) {
            if (!MoveFileReplacing(m_path, corruptPath) || !MoveFileReplacing(repairPath, m_path))
                code = OmraError::FormatNotClassified;
        }
    }
    if (!m_file.Open(m_path, CONTAINER::kOpenRead)) return OmraError::InvalidAccessMode;
    return code;
}

CAcquisitionReadableFile::RebuildCut CAcquisitionReadableFile::Rebuild(KvfSideFileKind kind,
                                                                       const std::string& path) {
    RebuildCut cut;
    CFileAccessLOWSTDIO file;
    if (!file.Open(path, CONTAINER::kOpenReadWrite)) return cut;
    CCrcFrameReader reader;
    KvfSideFileHeader header{};
    KvfLibraryHeader library{};
    if (!ReadHeaderFrame(reader, file, header, SideFileIdentifier(kind)) ||
        !ReadLibraryFrame(reader, file, library) || !ReadHeadFrame(reader, file, kind))
        return cut;

    // Find where the first absent or incomplete frame begins. A whole frame whose payload does
    // not match its CRC is passed: its end record says where the next frame begins.
    KvfTableRow row;
    uint64_t end = file.Tell();
    for (;;) {
        end = file.Tell();
        const FrameResult result = reader.ReadCrcFramed(file, [&](CCRCBufferAccess& payload) {
            if (kind == KvfSideFileKind::kTable) {
                ParseTableRow(payload, row);
            } else {
                KvfIndexEntry entry{};
                GetLayout(payload, entry);
            }
        });
        if (result == kFrameRead) continue;
        if (result == kFrameCrcMismatch) {
            reader.SkipRefusedFrame(file);
            continue;
        }
        if (kind == KvfSideFileKind::kIndex && PassDamagedEntry(reader, file)) continue;
        break;
    }
    cut.cut = true;
    cut.at = end;
    cut.oldLength = file.GetFileLength();
    cut.fault = reader.LastFault();
    // A whole file-end record where the frames end, behind which no frame begins: the file was
    // complete up to there.
    if (cut.oldLength - end > kFrameRecordSize) {
        KvfFrameRecord record{};
        int error = 0;
        const bool read = CFileAccessLOWSTDIO::ReadFullyAt(file.GetHandle(), &record, sizeof record, end,
                                                           error) == static_cast<int64_t>(sizeof record);
        const KvfRecordHead head = ReadRecordHead(&record);
        file.Seek(end + kFrameRecordSize);
        const bool frameBehind = PeekResourceType(file, RT_CRC_FRAME_START);
        cut.atFileEnd = read && record.size == kFrameRecordSize && head.type == RT_FILE_END &&
                        head.tag == kKvfTag && record.value == 0 && !frameBehind;
    }
    file.Seek(end);
    WriteFileEnd(file);
    const uint64_t length = file.Tell();
    file.Close();

    platform::OpenOptions options;
    options.access = platform::FileAccess::ReadWrite;
    options.lockForWriting = true;
    platform::FileDescriptor exclusive;
    if (platform::FileError error = platform::OpenFile(path, options, exclusive))
        throw std::runtime_error(error.Message());
    if (platform::FileError error = platform::Truncate(exclusive, static_cast<off_t>(length)))
        throw std::runtime_error(error.Message());
    if (platform::FileError error = exclusive.Close()) throw std::runtime_error(error.Message());
    return cut;
}

std::string CAcquisitionReadableFile::GetFileName() const {
    std::string name;
    std::string folder;
    std::string path = m_path;
    SplitPath(path, name, folder);
    return name.empty() ? m_path : name;
}

KvfListFrame CAcquisitionReadableFile::ClassifyListFrame(FrameResult result, const char* frameName,
                                                         bool skipRefused, uint32_t fixedFrameLength) {
    m_skippedPayload.clear();
    if (result == kFrameRead) return KvfListFrame::kRead;
    const CCrcFrameReader::Fault& fault = m_frameReader.LastFault();
    m_listDamageOffset = fault.offset;
    const uint64_t length = m_file.GetFileLength();
    // A payload refused for what it names (an offset past analysis.kvf as it stood) may be sound
    // once the writer has got further: in a file being acquired it is where reading stops for now.
    if (m_beingAcquired && m_frameReader.CanSkipRefusedFrame() && result != kFrameCrcMismatch)
        return KvfListFrame::kEnd;
    // In a list whose frames all have one length, a start record that gives another has a
    // damaged length: what it says neither bounds the frame (a CRC that fails over a stretch of
    // several frames) nor shows a cut (a length past the end of a whole file). The frame is
    // passed by the length it has, when a frame or the file-end record begins behind it.
    if (fixedFrameLength != 0 && fault.frameLength != 0 && fault.frameLength != fixedFrameLength &&
        !(m_beingAcquired && fault.cut)) {
        char at[96];
        std::snprintf(at, sizeof at, " at 0x%" PRIx64 ": length 0x%" PRIx32 " where each has 0x%" PRIx32,
                      fault.offset, fault.frameLength, fixedFrameLength);
        m_listDamage = std::string(frameName) + at;
        if (skipRefused && PassableAtItsLength(m_file, fault.offset, fixedFrameLength, m_skippedPayload)) {
            m_file.Seek(fault.offset + fixedFrameLength);
            return KvfListFrame::kSkipped;
        }
        m_skippedPayload.clear();
        return KvfListFrame::kDamaged;
    }
    if (m_frameReader.CanSkipRefusedFrame()) {
        m_listDamage = DescribeFrameFault(fault, frameName, length);
        if (!skipRefused) return KvfListFrame::kDamaged;
        m_frameReader.SkipRefusedFrame(m_file);
        return KvfListFrame::kSkipped;
    }
    // A start record lost whole (neither its type nor its length left) in such a list: where a
    // frame or the file-end record begins behind it at the length each frame has, its writer went
    // on past it, so it is damage that costs its own frame alone, in a file being acquired too.
    if (skipRefused && StartRecordLost(fault, fixedFrameLength) &&
        PassableAtItsLength(m_file, fault.offset, fixedFrameLength, m_skippedPayload)) {
        m_listDamage = DescribeFrameFault(fault, frameName, length);
        m_file.Seek(fault.offset + fixedFrameLength);
        return KvfListFrame::kSkipped;
    }
    m_skippedPayload.clear();
    // The file-end record: the end, unless the repair wrote it where it found damage.
    const uint64_t position = m_file.Tell();
    const bool atFileEnd =
        length >= position && length - position == kFrameRecordSize && PeekResourceType(m_file, RT_FILE_END);
    if (atFileEnd && !(m_repairCut && position == m_repairCutAt)) {
        if (m_bytesBehindFileEnd != 0 && !m_toldBytesBehindFileEnd) {
            m_toldBytesBehindFileEnd = true;
            ReportDamage(GetFileName() + ": " + qorv::sys::formatInteger(m_bytesBehindFileEnd) +
                         (m_bytesBehindFileEnd == 1 ? " byte follows" : " bytes follow") +
                         " its file-end record at " + qorv::sys::formatHex(m_fileEndAt) +
                         "; they are no part of it and are not read");
        }
        return KvfListFrame::kEnd;
    }
    // A file being acquired ends wherever its writer has got to.
    if (m_beingAcquired) return KvfListFrame::kEnd;
    if (atFileEnd) {
        if (TakeWriterTail(m_repairFault, m_repairOldLength, frameName, m_repairDamage, fixedFrameLength))
            return KvfListFrame::kEnd;
        m_listDamage = m_repairDamage;
        return KvfListFrame::kDamaged;
    }
    m_listDamage = DescribeFrameFault(fault, frameName, length);
    // Read as it stands, without a repair copy.
    if (m_lacksFileEnd && TakeWriterTail(fault, length, frameName, m_listDamage, fixedFrameLength))
        return KvfListFrame::kEnd;
    // A start or end record that lost its type still bounds its frame when the CRC says so, and
    // the payload the CRC holds says what the frame listed.
    if (skipRefused && m_frameReader.ProbeFrameBounds(m_file)) {
        const CCRCBufferAccess& payload = m_frameReader.ProbedPayload();
        m_skippedPayload.assign(payload.GetData(), payload.GetData() + payload.GetSize());
        m_frameReader.SkipRefusedFrame(m_file);
        // Its end record was taken for the file-end record where it ends the file (it has that
        // record's type where its own is damaged): the file lacks its file-end record.
        if (m_file.Tell() == length) m_lacksFileEnd = true;
        return KvfListFrame::kSkipped;
    }
    return KvfListFrame::kDamaged;
}

bool CAcquisitionReadableFile::TakeWriterTail(const CCrcFrameReader::Fault& fault, uint64_t length,
                                              const char* frameName, const std::string& damage,
                                              uint32_t fixedFrameLength) {
    // A writer appends a frame's bytes in order: what it leaves is a last frame the file's end
    // cuts, or nothing of the next one yet.
    if (!m_tailIsEnd || !fault.cut || LengthDamaged(fault, fixedFrameLength) || fault.offset > length)
        return false;
    m_writerTail = WriterTailWords(fault, length, frameName);
    m_writerTailDamage = damage;
    m_writerTailOffset = fault.offset;
    return true;
}

bool CAcquisitionReadableFile::PassDamagedFrame(uint32_t frameLength) {
    const uint64_t start = m_file.Tell();
    if (!FrameOrFileEndAt(m_file, start + frameLength)) return false;
    m_file.Seek(start + frameLength);
    return true;
}

std::string CAcquisitionReadableFile::DescribeLastFrameFault(const char* frameName,
                                                             uint32_t fixedFrameLength) {
    const CCrcFrameReader::Fault& fault = m_frameReader.LastFault();
    // Past the end by its damaged length, the frame is not where the file ends.
    if (fault.cut && LengthDamaged(fault, fixedFrameLength)) {
        char at[96];
        std::snprintf(at, sizeof at, " at 0x%" PRIx64 ": length 0x%" PRIx32 " where it has 0x%" PRIx32,
                      fault.offset, fault.frameLength, fixedFrameLength);
        return std::string(frameName) + at;
    }
    return DescribeFrameFault(fault, frameName, m_file.GetFileLength());
}

std::string CAcquisitionReadableFile::DescribeLastFrameAsWriterTail(const char* frameName) {
    return WriterTailWords(m_frameReader.LastFault(), m_file.GetFileLength(), frameName);
}

void CAcquisitionReadableFile::SeekToFirstRecord() {
    try {
        m_file.Seek(m_fileHeader.firstRecordOffset);
    } catch (...) {
        TranslateCurrentException();
    }
}

bool CAcquisitionReadableFile::AtFileEnd() {
    const auto remaining = [this] {
        const uint64_t position = m_file.Tell();
        const uint64_t length = m_file.GetFileLength();
        return length > position ? length - position : 0;
    };
    if (remaining() != kFrameRecordSize) return false;
    const auto takeFileEnd = [this] {
        const uint64_t at = m_file.Tell();
        KvfFrameRecord fileEnd{};
        ReadFromFile(m_file, &fileEnd, sizeof fileEnd);
        const KvfRecordHead head = ReadRecordHead(&fileEnd);
        if (head.tag != kKvfTag) {
            // Its type was seen already, in the last 12 bytes of a file no writer appends to: the
            // tag is what is damaged. A file-end check that fails is a warning, and every block
            // before it was read.
            char text[96];
            std::snprintf(text, sizeof text, ": file-end record at 0x%" PRIx64 ": tag 0x%x instead of 0x%x",
                          at, static_cast<unsigned>(head.tag), static_cast<unsigned>(kKvfTag));
            if (!m_toldFileEndTag) ReportDamage(GetFileName() + text + "; it is read as the file's end");
            m_toldFileEndTag = true;
        }
        return true;
    };
    if (PeekResourceType(m_file, RT_FILE_END)) return takeFileEnd();
    const std::shared_ptr<CKvfPlatformHooks> hooks = GetKvfPlatformHooks();
    for (int attempt = 0; attempt < kFileEndRetries; ++attempt) {
        hooks->Sleep(kRetrySleepMs);
        if (remaining() > kFrameRecordSize) return false;  // the writer appended data
        if (PeekResourceType(m_file, RT_FILE_END)) return takeFileEnd();
    }
    return false;
}

bool CAcquisitionReadableFile::EndsWithFileEnd() {
    const uint64_t length = m_file.GetFileLength();
    if (length < kFrameRecordSize) return false;
    KvfFrameRecord fileEnd{};
    int error = 0;
    const bool read = CFileAccessLOWSTDIO::ReadFullyAt(m_file.GetHandle(), &fileEnd, sizeof fileEnd,
                                                       length - kFrameRecordSize,
                                                       error) == static_cast<int64_t>(sizeof fileEnd);
    const KvfRecordHead head = ReadRecordHead(&fileEnd);
    return read && head.type == RT_FILE_END && head.tag == kKvfTag;
}

bool CAcquisitionReadableFile::ReadTableHead(KvfTableHead& head) {
    try {
        return m_frameReader.ReadCrcFramed(m_file, [&](CCRCBufferAccess& payload) {
            ParseHeadedLayout(payload, head, RT_TABLE_RECORD);
        }) == kFrameRead;
    } catch (...) {
        TranslateCurrentException();
    }
}

bool CAcquisitionReadableFile::ReadTableRow(KvfTableRow& row) {
    try {
        return m_frameReader.ReadCrcFramed(
                   m_file, [&](CCRCBufferAccess& payload) { ParseTableRow(payload, row); }) == kFrameRead;
    } catch (...) {
        TranslateCurrentException();
    }
}

bool CAcquisitionReadableFile::ReadIndexHead(KvfIndexTableHead& head) {
    try {
        return m_frameReader.ReadCrcFramed(m_file, [&](CCRCBufferAccess& payload) {
            ParseHeadedLayout(payload, head, RT_INDEX_RECORD);
        }) == kFrameRead;
    } catch (...) {
        TranslateCurrentException();
    }
}

bool CAcquisitionReadableFile::ReadIndexEntry(KvfIndexEntry& entry) {
    try {
        return m_frameReader.ReadCrcFramed(
                   m_file, [&](CCRCBufferAccess& payload) { GetLayout(payload, entry); }) == kFrameRead;
    } catch (...) {
        TranslateCurrentException();
    }
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
