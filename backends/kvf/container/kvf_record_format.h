#pragma once
// The KVF record format: resource types, the record head and the fixed layouts of the records
// that tie the files of an analysis together (directory, library header, compressor list,
// meta-information head, spectrum table, quick-information list, side-file headers, index and
// table heads, checksummed-frame records).
//
// Every layout is a packed structure whose size is asserted, read and written with memcpy on a
// little-endian host, which is the files' byte order. Fields that the readers of this library
// do not interpret are kept as raw bytes under the name of what they hold.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QORV {
namespace OMRA {
namespace KVF {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the KVF layouts are read as little-endian images");

/// The type half of a record identifier.
enum KvfResourceType : uint16_t {
    RT_VAR_TAB_VALUES = 0x0001,
    RT_VAR_TAB_STRINGS = 0x0002,
    RT_VALUE_LIST = 0x0005,
    RT_CALIBRATION_BLOCK = 0x0006,
    RT_QUICK_INFO_HEADER = 0x0008,
    RT_ANALYSIS_DIRECTORY = 0x0009,
    RT_SPECTRUM_TABLE = 0x000A,
    RT_SEGMENT_VAR_TAB_VALUES = 0x000D,
    RT_SEGMENT_VAR_TAB_STRINGS = 0x000E,
    RT_TYPED_VAR_TAB_INT = 0x0011,
    RT_TYPED_VAR_TAB_DOUBLE = 0x0012,
    RT_TYPED_VAR_TAB_STRING = 0x0013,
    RT_TYPED_VAR_TAB_EXT_INT = 0x0021,
    RT_TYPED_VAR_TAB_EXT_DOUBLE = 0x0022,
    RT_TYPED_VAR_TAB_EXT_STRING = 0x0023,
    RT_INSTRUMENT_INFO = 0x0024,
    RT_SCAN_DATA = 0x1001,
    RT_LINE_DATA = 0x1002,
    RT_SEGMENT_CONDITION = 0x2001,
    RT_SPECTRUM_CONDITION = 0x2002,
    RT_ANALYSIS_CONDITION = 0x2003,
    RT_META_INFO_HEADER = 0x3001,
    RT_PARAMETER_DEFINITIONS = 0x3002,
    RT_ANALYSIS_DESCRIPTION = 0x3003,
    RT_ANALYSIS_HEADER = 0x4001,
    RT_ANONYMOUS_DATA = 0x4002,
    RT_ANALYSIS_HEADER_2 = 0x4003,
    RT_EXTENSION = 0x4004,
    RT_CRC_FRAME_START = 0x5001,
    RT_CRC_FRAME_END = 0x5002,
    RT_FILE_END = 0x5003,
    RT_READABLE_FILE = 0x6001,
    RT_INDEX_HEADER = 0x7001,
    RT_INDEX_RECORD = 0x7002,
    RT_TABLE_HEADER = 0x7003,
    RT_TABLE_RECORD = 0x7004,
};

/// The upper half of every record identifier.
constexpr uint16_t kKvfTag = 0xBFA0;
/// The format version word of the directory, the side-file headers and the meta-information head.
constexpr uint32_t kKvfFormatVersion = 0xBFA00005u;

/// The identifier of a record of `type`: the tag in the high half, the type in the low half.
constexpr uint32_t MakeKvfIdentifier(uint16_t type) noexcept {
    return (static_cast<uint32_t>(kKvfTag) << 16) | type;
}

/// Fixed file names of an analysis folder.
inline constexpr const char* kAnalysisFileName = "analysis.kvf";
inline constexpr const char* kIndexFileName = "analysis.kvf_idx";
inline constexpr const char* kTableFileName = "analysis.kvf_xtr";
inline constexpr const char* kExtensionFileName = "extension.kvf";
inline constexpr const char* kCalibrationFileName = "calib.bin";
inline constexpr const char* kAnalysisNameStem = "analysis";
inline constexpr const char* kKvfExtension = ".kvf";
inline constexpr const char* kIndexShortExtension = "kvf_idx";
inline constexpr const char* kTableShortExtension = "kvf_xtr";
/// Appended to a side file's name for the rebuilt copy and for the damaged original.
inline constexpr const char* kRepairSuffix = ".repair";
inline constexpr const char* kCorruptSuffix = ".corrupt";

/// What the library header names as writer: the library name followed by its version.
inline constexpr const char* kWriterLibraryText = "OMRA6.0.0.13";

#pragma pack(push, 1)

/// First 8 bytes of every typed record.
struct KvfRecordHead {
    uint32_t size;
    uint16_t type;
    uint16_t tag;
};
static_assert(sizeof(KvfRecordHead) == 8);

/// Start, end and file-end records of the side files: {12, identifier, value}. The value is
/// the frame's total length for a start record, the payload's CRC for an end record and 0 for
/// the file-end record.
struct KvfFrameRecord {
    uint32_t size;
    uint32_t identifier;
    uint32_t value;
};
static_assert(sizeof(KvfFrameRecord) == 12);
constexpr uint32_t kFrameRecordSize = 12;
/// Start record plus end record.
constexpr uint32_t kFrameOverhead = 2 * kFrameRecordSize;

/// Payload of the first frame of every side file.
struct KvfSideFileHeader {
    uint32_t size;
    uint32_t identifier;
    uint32_t version;
    uint64_t firstRecordOffset;
    uint64_t reserved;
};
static_assert(sizeof(KvfSideFileHeader) == 28);

/// The library header: second frame of a side file, second record of analysis.kvf.
struct KvfLibraryHeader {
    uint32_t size;
    uint32_t identifier;
    char libraryText[48];
    uint8_t guid[16];
    uint8_t versionBytes[4];
};
static_assert(sizeof(KvfLibraryHeader) == 76);
static_assert(offsetof(KvfLibraryHeader, guid) == 56);
static_assert(offsetof(KvfLibraryHeader, versionBytes) == 72);
/// versionBytes[2] with this value: scan data are compressed and analysis.kvf has a compressor list.
constexpr uint8_t kCompressedScanDataMark = 2;

/// Offset of the first record after the two header frames of a side file written here.
constexpr uint64_t kSideFileFirstRecordOffset = 152;

/// The directory at offset 0 of analysis.kvf.
struct KvfAnalysisDirectory {
    uint32_t size;
    uint32_t identifier;
    uint32_t version;
    uint64_t metaInfoOffset;
    uint64_t quickInfoOffset;
    uint64_t spectrumTableOffset;
};
static_assert(sizeof(KvfAnalysisDirectory) == 36);

/// Fixed part of the compressor list; the entries follow from firstEntryOffset.
struct KvfCompressorListHead {
    uint32_t size;
    uint32_t identifier;
    uint16_t firstEntryOffset;
    uint8_t entryCount;
    uint8_t reserved;
};
static_assert(sizeof(KvfCompressorListHead) == 12);

/// Head of one compressor-list entry; the name (with its zero) follows when nameLength is not 0.
struct KvfCompressorEntryHead {
    uint16_t entryLength;
    uint16_t nameLength;
    uint32_t resourceType;
    uint8_t compressorGuid[16];
};
static_assert(sizeof(KvfCompressorEntryHead) == 24);

/// One of the six lists of the spectrum table.
struct KvfListDescriptor {
    uint32_t count;
    uint32_t offset;
};
static_assert(sizeof(KvfListDescriptor) == 8);

/// The lists of the spectrum table, in descriptor order.
enum KvfSpectrumTableList : uint32_t {
    kSegmentConditionList = 0,
    kSpectrumConditionList = 1,
    kScanDataList = 2,
    kLineDataList = 3,
    kReservedList = 4,
    kExtensionList = 5,
    kSpectrumTableListCount = 6,
};

struct KvfSpectrumTableHead {
    uint32_t size;
    uint32_t identifier;
    KvfListDescriptor lists[kSpectrumTableListCount];
    uint8_t reserved[8];
};
static_assert(sizeof(KvfSpectrumTableHead) == 64);

/// An entry of a spectrum-table list: the 1-based spectrum number and the record's offset.
struct KvfSpectrumTableEntry {
    uint32_t key;
    uint64_t offset;
};
static_assert(sizeof(KvfSpectrumTableEntry) == 12);

/// Fixed part of the quick-information list of analysis.kvf; the entries follow.
struct KvfQuickInfoListHead {
    uint32_t size;
    uint32_t identifier;
    uint16_t firstEntryOffset;
    uint16_t instrumentType;
    uint32_t timeStampBase;
    uint32_t entryCount;
};
static_assert(sizeof(KvfQuickInfoListHead) == 20);

/// Fixed part of a quick-information entry; the 32-bit value array and the blob follow.
struct KvfQuickInfoEntry {
    uint16_t entryLength;
    uint16_t arrayOffset;
    uint16_t blobOffset;
    uint16_t reserved;
    int64_t timeStamp;
    uint32_t spectrumNumber;
    uint32_t segmentNumber;
    uint32_t dataFlags;
    float firstPeakPosition;
    float lastPeakPosition;
    float firstLineValue;
    float highestIntensity;
    float intensitySum;
    uint8_t polarity;
    uint8_t acquisitionMode;
    uint8_t arrayCount;
    uint8_t scanMode;
    float conditionValue;
    uint16_t calibrationHeadWord1;
    uint16_t calibrationHeadWord2;
};
static_assert(sizeof(KvfQuickInfoEntry) == 60);
static_assert(offsetof(KvfQuickInfoEntry, arrayCount) == 50);
static_assert(offsetof(KvfQuickInfoEntry, conditionValue) == 52);

/// Payload of the index file's third frame.
struct KvfIndexTableHead {
    uint32_t size;
    uint32_t identifier;
    uint16_t frameLength;
    uint64_t reserved;
};
static_assert(sizeof(KvfIndexTableHead) == 18);

/// Payload of one index frame (no record head).
struct KvfIndexEntry {
    uint16_t type;
    uint8_t reserved[6];
    uint32_t spectrumNumber;
    uint32_t sequenceNumber;
    uint64_t offset;
};
static_assert(sizeof(KvfIndexEntry) == 24);

/// Payload of the table file's third frame.
struct KvfTableHead {
    uint32_t size;
    uint32_t identifier;
    uint16_t frameLength;
    uint64_t reserved;
    uint16_t reserved2;
};
static_assert(sizeof(KvfTableHead) == 20);

/// Head of a table row; the quick-information entry follows, then the sub-entries.
struct KvfTableRowHead {
    uint32_t rowLength;
    uint16_t entryOffset;
    uint16_t reserved;
    uint16_t firstSubEntryOffset;
    uint16_t subEntryCount;
};
static_assert(sizeof(KvfTableRowHead) == 12);

/// Head of a table-row sub-entry; (length - 24) payload bytes follow.
struct KvfSubEntryHead {
    uint16_t length;
    uint16_t headLength;
    uint32_t reserved;
    uint8_t typeGuid[16];
};
static_assert(sizeof(KvfSubEntryHead) == 24);

#pragma pack(pop)

/// Frame lengths of the fixed frames.
constexpr uint32_t kSideFileHeaderFrameLength = sizeof(KvfSideFileHeader) + kFrameOverhead;  // 52
constexpr uint32_t kLibraryHeaderFrameLength = sizeof(KvfLibraryHeader) + kFrameOverhead;    // 100
constexpr uint32_t kIndexTableHeadFrameLength = sizeof(KvfIndexTableHead) + kFrameOverhead;  // 42
constexpr uint32_t kTableHeadFrameLength = sizeof(KvfTableHead) + kFrameOverhead;            // 44
constexpr uint32_t kIndexEntryFrameLength = sizeof(KvfIndexEntry) + kFrameOverhead;          // 48
static_assert(kSideFileHeaderFrameLength + kLibraryHeaderFrameLength == kSideFileFirstRecordOffset);

/// The head of a record as stored at `bytes` (at least 8 bytes).
inline KvfRecordHead ReadRecordHead(const void* bytes) noexcept {
    KvfRecordHead head;
    std::memcpy(&head, bytes, sizeof head);
    return head;
}

/// A side-file header as the readers and writers preset it.
KvfSideFileHeader MakeSideFileHeader(uint32_t identifier) noexcept;
/// A library header as this system writes it: the writer text, a nil GUID, version bytes 1.
KvfLibraryHeader MakeLibraryHeader() noexcept;
/// A quick-information entry with every field at its "unset" value: -1.0 in the float
/// fields, 0xFF in the three type codes, 0 elsewhere.
KvfQuickInfoEntry MakeDefaultQuickInfoEntry() noexcept;

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
