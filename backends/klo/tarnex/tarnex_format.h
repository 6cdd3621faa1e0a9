#pragma once
// The bytes of a Tarnex container file (analysis.klo): the fixed headers, the block types, the
// block keys, the directory payload of a session and the three levels of MD5 checksums.
//
//   file header (18)  "Tarnex1.1" NUL, u32 next block id, u32 reserved (0)
//   session ...       header (28), data blocks, directory block, session checksum (16)
//   terminator        u32 0 behind every session
//   file checksum     MD5 over the session checksums, always the last 16 bytes
//
// A data block is a 48-byte header, the stored payload (raw or one zlib stream), the block
// checksum (MD5 of header and stored payload) and `reserve` spare bytes (spaces). Every integer
// is little-endian and every stored position an absolute u32 file offset.
//
// Everything here is a pure function of its arguments; opening, walking and writing files
// build on it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/magic_number.h"

namespace Tarnex {

// ---- fixed values --------------------------------------------------------------------------

/// The 10 magic bytes of the file header: "Tarnex1.1" and a NUL, compared in full.
inline constexpr char kFileMagic[10] = {'T', 'a', 'r', 'n', 'e', 'x', '1', '.', '1', '\0'};
inline constexpr uint32_t kFileHeaderSize = 18;
inline constexpr uint32_t kSessionHeaderSize = 28;
inline constexpr uint32_t kDataBlockHeaderSize = 48;
inline constexpr uint32_t kChecksumSize = 16;
inline constexpr uint32_t kTerminatorSize = 4;
/// A container without sessions: the file header and the digest of no input.
inline constexpr uint32_t kEmptyContainerSize = kFileHeaderSize + kChecksumSize;

inline constexpr uint32_t kSessionMagic = 0xEE000BFAu;
/// Block magics: payload stored as it is, or as one zlib stream.
inline constexpr uint32_t kRawBlockMagic = 0xDADA0BFAu;
inline constexpr uint32_t kCompressedBlockMagic = 0xDBDB0BFAu;

/// Block flag bit that hides a block from searches.
inline constexpr uint32_t kHiddenBlockFlag = 0x08000000u;
/// The flags word of the directory and filler blocks the library writes itself.
inline constexpr uint32_t kLibraryBlockFlags = 3;

/// Bytes of spare room the writer fills with (the reserve behind a block, the directory spare).
inline constexpr uint8_t kSpareByte = 0x20;

/// Compression level of stored payloads.
inline constexpr int kCompressionLevel = 1;

// ---- block types ---------------------------------------------------------------------------

/// Types of data blocks. The values are not contiguous (see GetDataBlockTypeName); the ones a
/// directory can index lie in 0..kMaxIndexedBlockType.
enum eDataBlockType : int32_t {
    DATABLOCK_NONE = -1,
    DATABLOCK_CONTENTS = 1,
    DATABLOCK_FREE,
    DATABLOCK_MISC,
    DATABLOCK_SCRATCH,
    DATABLOCK_COMMENT,
    DATABLOCK_OLD_LINESPEC = 0x10,
    DATABLOCK_OLD_SCANSPEC,
    DATABLOCK_OLD_MSCALTABLE,
    DATABLOCK_OLD_MSMSCALTABLE,
    DATABLOCK_OLD_VARARRAYS,
    DATABLOCK_OLD_VARVALUES,
    DATABLOCK_OLD_GLOBALDATA,
    DATABLOCK_OLD_VARTABLE,
    DATABLOCK_OLD_STARTMEASUREMENT,
    DATABLOCK_OLD_STOPMEASUREMENT,
    DATABLOCK_OLD_LINESPECQUICK = 0x20,
    DATABLOCK_OLD_SCANSPECQUICK,
    DATABLOCK_OLD_LINESPECQUICKCOLLECTION,
    DATABLOCK_OLD_SCANSPECQUICKCOLLECTION,
    DATABLOCK_RESULTFILE = 0x30,
    DATABLOCK_DS_LS_USER = 0x101,
    DATABLOCK_DS_USER_CLASS,
    DATABLOCK_DS_USER_CLASS_RIGHT,
    DATABLOCK_DS_USER_RIGHT,
    DATABLOCK_DS_ICON,
    DATABLOCK_DS_ANALYSIS,
    DATABLOCK_DS_ANALYSIS_TYPE,
    DATABLOCK_DS_RESULT,
    DATABLOCK_DS_ANALYSIS_EXTENSION,
    DATABLOCK_DS_TASK = 0x110,
    DATABLOCK_DS_TASK_CLASS,
    DATABLOCK_DS_BATCH,
    DATABLOCK_DS_INSTRUMENT,
    DATABLOCK_DS_INSTRUMENT_CLASS,
    DATABLOCK_DS_COMPONENT,
    DATABLOCK_DS_COMPONENT_CLASS,
    DATABLOCK_DS_PART,
    DATABLOCK_DS_PART_CLASS,
    DATABLOCK_DS_METHOD,
    DATABLOCK_DS_METHOD_CLASS = 0x120,
    DATABLOCK_DS_MODULE,
    DATABLOCK_DS_MODULE_CLASS,
    DATABLOCK_DS_METHOD_ITEM,
    DATABLOCK_DS_METHOD_ITEM_CLASS,
    DATABLOCK_DS_SAMPLE,
    DATABLOCK_DS_SAMPLE_FORM,
    DATABLOCK_DS_SAMPLE_ITEM,
    DATABLOCK_DS_SAMPLE_ITEM_CLASS,
    DATABLOCK_DS_SAMPLE_VALUE,
    DATABLOCK_DS_SEQUENCE = 0x130,
    DATABLOCK_DS_SEQUENCE_STATEMENT,
    DATABLOCK_DS_SEQUENCE_SAMPLE,
    DATABLOCK_DS_SAMPLE_TRAY,
    DATABLOCK_DS_SAMPLE_POSITION,
    DATABLOCK_DS_UNIQUE_ID,
    DATABLOCK_DS_REGISTRATION,
    DATABLOCK_DS_SAMPLE_TRAY_CLASS,
    DATABLOCK_DS_RESULT_CLASS,
    DATABLOCK_DS_ANALYSIS_DATA_CLASS,
    DATABLOCK_DS_ANALYSIS_DATA,
    DATABLOCK_ANALYSIS_DATA_DATA,
    DATABLOCK_ANALYSIS_DATA_SUMMARY,
    DATABLOCK_ANALYSIS_DATA_SUMMARY_COLLECTION,
};

/// The largest type a directory indexes; types index per-type lists 0..kMaxIndexedBlockType.
inline constexpr uint32_t kMaxIndexedBlockType = DATABLOCK_ANALYSIS_DATA_SUMMARY_COLLECTION;
inline constexpr uint32_t kIndexedBlockTypeCount = kMaxIndexedBlockType + 1;

/// The name of a type ("DATABLOCK_MISC"); a value without a name gives "UNKNOWN (n)" with the
/// stored u32 in decimal.
std::string GetDataBlockTypeName(uint32_t type);
inline std::string GetDataBlockTypeName(eDataBlockType type) {
    return GetDataBlockTypeName(static_cast<uint32_t>(type));
}

// ---- headers -------------------------------------------------------------------------------

#pragma pack(push, 1)

/// The file header at offset 0.
struct FileHeader {
    char magic[10];
    uint32_t nextBlockId;
    uint32_t reserved;
};

/// The header that starts every session.
struct SessionHeader {
    uint32_t magic;            ///< kSessionMagic
    uint32_t length;           ///< session start to the end of its checksum; 0 while written
    uint32_t directoryOffset;  ///< of the directory block from the session start; 0 while written
    uint32_t sessionType;
    uint32_t status[3];
};

/// The header of a data block; its 48 bytes start the block checksum.
struct DataBlockHeader {
    uint32_t magic;        ///< kRawBlockMagic or kCompressedBlockMagic
    uint32_t storedSize;   ///< payload bytes in the file (compressed size when compressed)
    uint32_t reserveSize;  ///< spare bytes behind the block checksum
    uint32_t type;         ///< an eDataBlockType value
    uint32_t id;
    uint32_t flags;
    uint32_t keyPresence;  ///< bit i: key i+1 has a value
    uint32_t keyValues[5];
};

#pragma pack(pop)

static_assert(sizeof(FileHeader) == kFileHeaderSize, "file header layout");
static_assert(sizeof(SessionHeader) == kSessionHeaderSize, "session header layout");
static_assert(sizeof(DataBlockHeader) == kDataBlockHeaderSize, "block header layout");

// ---- keys ----------------------------------------------------------------------------------

inline constexpr int kKeyCount = 5;

/// One of the five optional 32-bit keys of a block. A wildcard (`isAny`) exists only in searches
/// and is never stored.
struct CKey {
    bool isNull = true;
    bool isAny = false;
    uint32_t value = 0;

    static constexpr CKey Null() noexcept { return CKey{}; }
    static constexpr CKey Value(uint32_t v) noexcept { return CKey{false, false, v}; }
    /// The wildcard: not null, any, value 0xFFFFFFFF.
    static constexpr CKey Any() noexcept { return CKey{false, true, 0xFFFFFFFFu}; }
};

using KeyArray = std::array<CKey, kKeyCount>;

/// Five keys as one value: bit i of `bits` marks key i+1 null, bit 8+i marks it a wildcard;
/// `values` holds 0 for null keys.
struct KeySet {
    static constexpr uint32_t kNullBits = 0x1Fu;
    static constexpr uint32_t kWildcardBits = 0x1F00u;

    uint32_t bits = kNullBits;
    std::array<uint32_t, kKeyCount> values{};

    /// All five keys null.
    static KeySet AllNull() noexcept { return KeySet{}; }
    static KeySet From(const KeyArray& keys) noexcept;

    /// Key `index` (0..4): null, the wildcard, or a plain value.
    CKey Key(int index) const noexcept;
    bool HasWildcard() const noexcept { return (bits & kWildcardBits) != 0; }
    /// The presence word of a block header: bit i set when key i+1 has a value.
    uint32_t PresenceBits() const noexcept { return ~bits & kNullBits; }

    bool operator==(const KeySet& other) const noexcept {
        return bits == other.bits && values == other.values;
    }
    bool operator!=(const KeySet& other) const noexcept { return !(*this == other); }
};

// ---- directory -----------------------------------------------------------------------------

/// The magic of a directory payload: the name hash of "CTarnex::CDirectory".
inline constexpr uint32_t kDirectoryMagic =
    QORV::GVL::GENERIC::CMagicNumber::ComputeHash("CTarnex::CDirectory");

/// Bytes of one entry in the flat layout, and the least one takes in the list layout.
inline constexpr uint32_t kFlatEntrySize = 44;
inline constexpr uint32_t kMinListEntrySize = 25;

/// One directory entry: a block of the session other than the directory block.
struct DirEntry {
    uint32_t type = 0;
    uint32_t position = 0;  ///< file offset of the block header
    uint32_t id = 0;
    uint32_t flags = 0;
    KeySet keys;
    uint32_t capacity = 0;  ///< stored size + reserve size

    bool operator==(const DirEntry& other) const noexcept {
        return type == other.type && position == other.position && id == other.id && flags == other.flags &&
               keys == other.keys && capacity == other.capacity;
    }
    bool operator!=(const DirEntry& other) const noexcept { return !(*this == other); }
};

/// A decoded directory payload.
struct DirectoryContents {
    /// Read in the list layout (version 2.1); otherwise the flat layout.
    bool listLayout = false;
    std::vector<DirEntry> entries;
};

/// Decodes a directory payload. Version 2.1 is the list layout, any other version the flat one.
/// A wrong magic is GVL code 25 (or 21 when the payload is shorter than one); an entry count
/// larger than the bytes that follow can hold fails with the stream's read error (code 21)
/// before anything is allocated, and so does a cut entry. The spare spaces behind the entries
/// are not looked at. Flat entries keep only their null bits (0-4), and null keys read with the
/// value 0, so no entry read from a file holds a wildcard.
DirectoryContents ReadDirectoryPayload(const QORV::GVL::GENERIC::CBinary& payload);

/// Spare spaces behind a serialised directory of `serializedSize` bytes: 5000 below 10000
/// bytes, else half the size.
uint32_t DirectorySpare(uint32_t serializedSize) noexcept;

/// Serialises `entries` in the list layout (version 2.1) or the flat layout (version 3.0),
/// followed by DirectorySpare spaces. An entry holding a wildcard key throws
/// std::invalid_argument: wildcards are never stored.
QORV::GVL::GENERIC::CBinary WriteDirectoryPayload(const std::vector<DirEntry>& entries, bool listLayout);

// ---- checksums -----------------------------------------------------------------------------

using Digest = std::array<uint8_t, kChecksumSize>;

/// A digest as the library's reports print it: each byte as " %02x".
std::string DigestText(const uint8_t* digest);

/// The five keys of a block header: a key whose presence bit is clear is null.
KeyArray BlockKeys(const DataBlockHeader& header) noexcept;

/// MD5 over the 48 header bytes and the payload bytes as stored.
Digest BlockChecksum(const DataBlockHeader& header, const uint8_t* stored, uint32_t storedSize);
/// MD5 over the block checksums of a session (directory block excluded), in directory order.
Digest SessionChecksum(const std::vector<Digest>& blockChecksums);
/// MD5 over the session checksums in file order; the digest of no input without sessions.
Digest FileChecksum(const std::vector<Digest>& sessionChecksums);

}  // namespace Tarnex
