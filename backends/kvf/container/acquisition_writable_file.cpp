/*
 * Creates a KVF side file and appends framed records to it. Create opens the file and writes the
 * two header frames, and the other Write methods lay a structure out in a shared payload buffer,
 * which WriteFramed wraps between a start and an end record. A flag remembers whether the file-end
 * record was the last thing written, so that Close adds one just when it is needed.
 * EnsureDiskSpace ends the file with the same record before it throws.
 */
#include "backends/kvf/container/acquisition_writable_file.h"

#include <cstring>
#include <limits>

#include "backends/kvf/container/kvf_file_helper.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

constexpr uint64_t kDiskSpaceReserve = 1000000;

}  // namespace

CAcquisitionWritableFile::CAcquisitionWritableFile(KvfSideFileKind kind)
    : m_kind(kind),
      m_fileHeader(MakeSideFileHeader(SideFileIdentifier(kind))),
      m_libraryHeader(MakeLibraryHeader()) {}

CAcquisitionWritableFile::~CAcquisitionWritableFile() {
    // Nothing can be reported from here; a reader repairs a file without its end record.
    static_cast<void>(Close());
}

// An exception leaving a noexcept function would end the process, so a failed end record becomes a
// false result, and the file is closed all the same.
bool CAcquisitionWritableFile::Close() noexcept {
    if (!m_file.IsOpen()) return true;
    bool written = true;
    if (!m_fileEndIsLast) {
        try {
            WriteFileEndRecord();
        } catch (...) {
            written = false;
        }
    }
    const bool closed = m_file.Close();
    return written && closed;
}

void CAcquisitionWritableFile::Create(const std::string& folder, const std::string& fileName,
                                      const GVL::GENERIC::CGuid& guid) {
    // The folder is kept because EnsureDiskSpace asks for the free space of this same path later.
    m_folder = NormalizePath(folder);
    m_guid = guid;
    CheckForWriting(m_folder, fileName);
    m_path = ResolveNameInFolder(m_folder, fileName);
    if (!m_file.Open(m_path, CONTAINER::kCreateReadWrite)) {
        throw COMRAFileException(OmraError::InvalidAccessMode, __FILE__, __LINE__, m_path,
                                 "CAcquisitionWritableFile::CAcquisitionWritableFile");
    }
    const auto guidBytes = guid.ToBytes();
    std::memcpy(m_libraryHeader.guid, guidBytes.data(), guidBytes.size());
    m_file.Seek(0);
    m_fileHeader.size = sizeof(KvfSideFileHeader);
    m_fileHeader.firstRecordOffset = kSideFileFirstRecordOffset;
    PutLayout(m_payload, m_fileHeader);
    WriteFramed(m_payload);
    PutLayout(m_payload, m_libraryHeader);
    WriteFramed(m_payload);
}

void CAcquisitionWritableFile::WriteFileEndRecord() {
    WriteFileEnd(m_file);
    m_fileEndIsLast = true;
}

void CAcquisitionWritableFile::EnsureDiskSpace(uint64_t bytes) {
    // The sum is capped instead of wrapping: 5,000,000 bytes ask for 6,000,000, while a request
    // within 1,000,000 of the 64-bit maximum asks for that maximum and not for a tiny wrapped
    // number.
    const uint64_t required = bytes > std::numeric_limits<uint64_t>::max() - kDiskSpaceReserve
                                  ? std::numeric_limits<uint64_t>::max()
                                  : bytes + kDiskSpaceReserve;
    std::string text;
    const int32_t result = CheckDiskSpace(m_folder, required, text);
    if (result == kNotEnoughDiskSpace) {
        // The record goes in before the throw and sets the flag, so a later Close does not write a
        // second one.
        WriteFileEndRecord();
        throw COMRAFileException(OmraError::NotEnoughDiskSpace, __FILE__, __LINE__, m_folder, text);
    }
    if (result == kDiskSpaceUnknown) {
        WriteFileEndRecord();
        throw COMRAFileException(OmraError::FreeSpaceUnavailable, __FILE__, __LINE__, m_folder,
                                 "GetDiskFreeSpaceEx failed");
    }
}

void CAcquisitionWritableFile::WriteTableHead() {
    KvfTableHead head{};
    head.size = sizeof head;
    head.identifier = MakeKvfIdentifier(RT_TABLE_RECORD);
    head.frameLength = kTableHeadFrameLength;
    PutLayout(m_payload, head);
    WriteFramed(m_payload);
}

void CAcquisitionWritableFile::WriteIndexHead() {
    KvfIndexTableHead head{};
    head.size = sizeof head;
    head.identifier = MakeKvfIdentifier(RT_INDEX_RECORD);
    head.frameLength = kIndexTableHeadFrameLength;
    PutLayout(m_payload, head);
    WriteFramed(m_payload);
}

void CAcquisitionWritableFile::WriteIndexEntry(const KvfIndexEntry& entry) {
    PutLayout(m_payload, entry);
    WriteFramed(m_payload);
}

void CAcquisitionWritableFile::WriteFramed(const CCRCBufferAccess& payload) {
    // Cleared before anything can fail, so a frame that is refused or written short still gets an
    // end record at Close.
    m_fileEndIsLast = false;
    // The frame is laid out whole and written in one call, so a record is either in the file or
    // reported as a failed write.
    if (payload.GetSize() > std::numeric_limits<uint32_t>::max() - kFrameOverhead) {
        throw COMRAContentException(OmraError::WritingIncomplete, __FILE__, __LINE__, "writing incomplete");
    }
    const uint32_t payloadLength = static_cast<uint32_t>(payload.GetSize());
    const KvfFrameRecord start{kFrameRecordSize, MakeKvfIdentifier(RT_CRC_FRAME_START),
                               payloadLength + kFrameOverhead};
    // The start record carries the length of the whole frame, the end record the checksum of the
    // payload alone.
    const KvfFrameRecord end{kFrameRecordSize, MakeKvfIdentifier(RT_CRC_FRAME_END), payload.GetCRC()};
    m_frame.resize(uint64_t{payloadLength} + kFrameOverhead);
    std::memcpy(m_frame.data(), &start, sizeof start);
    // An empty payload may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (payloadLength != 0) std::memcpy(m_frame.data() + sizeof start, payload.GetData(), payloadLength);
    std::memcpy(m_frame.data() + sizeof start + payloadLength, &end, sizeof end);
    WriteToFile(m_file, m_frame.data(), payloadLength + kFrameOverhead);
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
