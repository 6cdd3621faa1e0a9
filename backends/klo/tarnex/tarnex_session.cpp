#include "backends/klo/tarnex/tarnex_session.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backends/klo/tarnex/function_proxy.h"
#include "backends/klo/tarnex/kps_exception.h"
#include "backends/klo/tarnex/tarnex.h"
#include "foundation/gvl/src/generic/md5.h"
#include "foundation/gvl/src/generic/record_view.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace Tarnex {

namespace GENERIC = QORV::GVL::GENERIC;
using GENERIC::CBinary;
using GENERIC::RecordView;
using qorv::sys::formatInteger;

namespace {

constexpr const char* kIdMismatchReport =
    "CTarnex::CSession::FindID: Read header's id mismatches what the directory says!";

/// "block payload at 0x1c0: 0x4000 bytes needed, 0x120 left": what a short read missed.
std::string DescribeShortRead(const char* kind, uint64_t offset, uint64_t wanted, uint64_t left) {
    return GENERIC::DescribeRecordFault(GENERIC::RecordFault{kind, offset, wanted, left});
}

/// The bytes of a file from `offset` on (0 past its end).
uint64_t LeftFrom(const CTarnex& container, uint64_t offset) noexcept {
    return offset < container.FileLength() ? container.FileLength() - offset : 0;
}

/// A magic of a data block.
bool IsBlockMagic(uint32_t magic) noexcept {
    return magic == kRawBlockMagic || magic == kCompressedBlockMagic;
}

/// Whether a block header's keys are as a writer stores them: a presence bit for each of the
/// five keys alone, and 0 as the value of a key without value.
bool KeysAsWritten(const DataBlockHeader& header) noexcept {
    if ((header.keyPresence >> kKeyCount) != 0) return false;
    for (int i = 0; i < kKeyCount; ++i)
        if ((header.keyPresence & (1u << i)) == 0 && header.keyValues[i] != 0) return false;
    return true;
}

/// Where a block starting at `start` could end, in file order: where a later block begins (its
/// magic), where the bytes written end (zero bytes reserved behind them), and where the file ends.
std::vector<uint64_t> PossibleBlockEnds(CTarnex& container, uint64_t start) {
    const uint64_t fileEnd = start + LeftFrom(container, start);
    std::vector<uint64_t> ends;
    std::vector<uint8_t> chunk(64 * 1024);
    for (uint64_t at = start + kDataBlockHeaderSize + kChecksumSize; at + sizeof(uint32_t) <= fileEnd;) {
        const uint64_t chunkStart = at;
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(chunk.size(), fileEnd - at));
        if (!container.ReadData(at, chunk.data(), count)) break;
        for (uint32_t i = 0; i + sizeof(uint32_t) <= count; ++i) {
            uint32_t word = 0;
            std::memcpy(&word, chunk.data() + i, sizeof word);
            if (IsBlockMagic(word)) ends.push_back(chunkStart + i);
        }
        // A magic across two chunks is met in the next one.
        if (at < fileEnd) at -= sizeof(uint32_t) - 1;
    }
    ends.push_back(start + container.WrittenLengthFrom(start));
    ends.push_back(fileEnd);
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    return ends;
}

/// Whether a block's header names the type, id and keys of the directory entry that led to it.
bool HeaderNamesEntry(const DataBlockHeader& header, const DirEntry& entry) noexcept {
    return header.type == entry.type && header.id == entry.id &&
           KeySet::From(BlockKeys(header)) == entry.keys;
}

/// Whether a block's header keeps the flags and key-presence word of its directory entry, which
/// the writer stores in both.
bool HeaderKeepsEntryWords(const DataBlockHeader& header, const DirEntry& entry) noexcept {
    return header.flags == entry.flags && header.keyPresence == entry.keys.PresenceBits();
}

/// " 000000d4 0000001d ...": the first four digest bytes, each as " %08x".
std::string ShortDigestText(const uint8_t* digest) {
    std::string text;
    char word[16];
    for (uint32_t i = 0; i < 4; ++i) {
        std::snprintf(word, sizeof word, " %08x", static_cast<unsigned>(digest[i]));
        text += word;
    }
    return text;
}

[[noreturn]] void ThrowPayloadUnreadable(const CTarnex& container, const std::string& what,
                                         const std::string& detail) {
    throw CKPSException(KpsError::BlockPayloadUnreadable, what, container.Path(), detail, std::string(),
                        std::string(), true, GVL_SOURCE_LOCATION);
}

/// The stored bytes of a block, and the checksum behind them, lie past the end of the file.
[[noreturn]] void ThrowPayloadPastFileEnd(const CTarnex& container, const std::string& detail) {
    throw CKPSFileEndsException(KpsError::BlockPayloadUnreadable, "read error", container.Path(), detail,
                                std::string(), std::string(), true, GVL_SOURCE_LOCATION);
}

}  // namespace

// ---- CSession ----------------------------------------------------------------------------------

CSession::~CSession() = default;

DataBlockHeader CSession::ReadBlockHeader(uint64_t position, uint32_t expectedId, const DirEntry* pastMagicOf,
                                          bool* magicDamaged, const uint32_t* directoryRoom) {
    if (magicDamaged != nullptr) *magicDamaged = false;
    CTarnex& container = *m_container;
    uint8_t bytes[kDataBlockHeaderSize];
    uint64_t behind = position;
    if (!container.ReadData(behind, bytes, kDataBlockHeaderSize)) {
        throw CKPSFileEndsException(
            KpsError::BlockHeaderUnreadable, "read error", container.Path(),
            DescribeShortRead("block header", position, kDataBlockHeaderSize, behind - position),
            std::string(), std::string(), true, GVL_SOURCE_LOCATION);
    }
    const RecordView view(bytes, sizeof bytes, "block header", ThrowTarnexRecordFault, position);
    const auto header = view.Load<DataBlockHeader>(0);
    if (!IsBlockMagic(header.magic)) {
        // A header that names its entry and gives the entry's room still says where its payload
        // lies: only its magic is lost.
        const uint64_t room = uint64_t{header.storedSize} + header.reserveSize;
        const bool namesEntry =
            pastMagicOf != nullptr && HeaderNamesEntry(header, *pastMagicOf) && room == pastMagicOf->capacity;
        const bool namesDirectory = directoryRoom != nullptr &&
                                    header.type == static_cast<uint32_t>(DATABLOCK_CONTENTS) &&
                                    room == *directoryRoom;
        if (magicDamaged != nullptr && (namesEntry || namesDirectory)) {
            *magicDamaged = true;
            return header;
        }
        NoteDamagedHeader(position, header);
        container.NoteRefusedHeader(position, header.magic);
        throw CKPSException(KpsError::BlockHeaderUnreadable, GVL_SOURCE_LOCATION, "magic mismatch",
                            container.Path());
    }
    if (expectedId != 0 && header.id != expectedId) {
        ReportError(kIdMismatchReport);
        throw CKPSException(KpsError::BlockHeaderUnreadable, GVL_SOURCE_LOCATION, "uniqueID mismatch",
                            container.Path());
    }
    return header;
}

void CSession::NoteDamagedHeader(uint64_t position, const DataBlockHeader& header) {
    // A header whose magic is damaged still says where its checksum lies: whether the block
    // matches it tells a damaged header from a block that is not there.
    CTarnex& container = *m_container;
    const uint64_t storedAt = position + kDataBlockHeaderSize;
    const uint64_t tailSize = uint64_t{header.storedSize} + kChecksumSize;
    if (tailSize > LeftFrom(container, storedAt) || tailSize > kMaxInflatedBlockBytes) return;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[tailSize]);
    uint64_t behind = storedAt;
    if (!container.ReadData(behind, bytes.get(), static_cast<uint32_t>(tailSize))) return;
    const Digest computed = BlockChecksum(header, bytes.get(), header.storedSize);
    if (std::memcmp(computed.data(), bytes.get() + header.storedSize, kChecksumSize) == 0) return;
    CTarnex::BlockDamage damage;
    damage.sessionStart = m_start;
    damage.start = position;
    damage.header = header;
    container.NoteBlockDamage(damage);
}

bool CSession::ChecksumConfirms(uint64_t start, const DataBlockHeader& reading) {
    CTarnex& container = *m_container;
    const uint64_t storedAt = start + kDataBlockHeaderSize;
    const uint64_t tailSize = uint64_t{reading.storedSize} + kChecksumSize;
    // The sizes are a reading of damaged words: checked against the file before anything is
    // allocated for them.
    if (tailSize > LeftFrom(container, storedAt) || tailSize > kMaxInflatedBlockBytes) return false;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[tailSize]);
    uint64_t behind = storedAt;
    if (!container.ReadData(behind, bytes.get(), static_cast<uint32_t>(tailSize))) return false;
    const Digest computed = BlockChecksum(reading, bytes.get(), reading.storedSize);
    return std::memcmp(computed.data(), bytes.get() + reading.storedSize, kChecksumSize) == 0;
}

bool CSession::MendSizes(uint64_t start, const DirEntry& entry, DataBlockHeader& header) {
    if (uint64_t{header.storedSize} + header.reserveSize == entry.capacity) return false;
    // Either the stored size or the reserve is the damaged word: each reading keeps the other and
    // fills the entry's room. Only the one the checksum confirms is taken.
    DataBlockHeader readings[2] = {header, header};
    bool possible[2] = {false, false};
    if (header.reserveSize <= entry.capacity) {
        readings[0].storedSize = entry.capacity - header.reserveSize;
        possible[0] = true;
    }
    if (header.storedSize <= entry.capacity) {
        readings[1].reserveSize = entry.capacity - header.storedSize;
        possible[1] = true;
    }
    int confirmed = -1;
    for (int i = 0; i < 2; ++i) {
        if (!possible[i] || !ChecksumConfirms(start, readings[i])) continue;
        if (confirmed >= 0) return false;  // two readings confirmed: nothing settles which
        confirmed = i;
    }
    if (confirmed < 0) return false;
    header = readings[confirmed];
    return true;
}

bool CSession::MendNaming(uint64_t start, const DirEntry& entry, DataBlockHeader& header) {
    if (!IsBlockMagic(header.magic) || uint64_t{header.storedSize} + header.reserveSize != entry.capacity)
        return false;
    DataBlockHeader named = header;
    named.type = entry.type;
    named.id = entry.id;
    named.flags = entry.flags;
    named.keyPresence = entry.keys.PresenceBits();
    for (int i = 0; i < kKeyCount; ++i)
        if (!entry.keys.Key(i).isNull) named.keyValues[i] = entry.keys.values[static_cast<std::size_t>(i)];
    if (!HeaderNamesEntry(named, entry) || !ChecksumConfirms(start, named)) return false;
    header = named;
    return true;
}

bool CSession::ReadHeaderOfEntry(uint64_t start, const BlockRead& how, HeaderReading& reading) {
    reading.stored = ReadBlockHeader(start, how.expectedId, how.pastDamagedMagic ? how.entry : nullptr,
                                     &reading.magicDamaged, how.directoryRoom ? &how.room : nullptr);
    reading.used = reading.stored;
    const DataBlockHeader& header = reading.stored;
    // The session's directory block has no entry: its session header gives its room, and a
    // header naming a directory block stands for the rest of an entry.
    reading.entry = how.entry;
    if (how.directoryRoom && header.type == static_cast<uint32_t>(DATABLOCK_CONTENTS)) {
        reading.roomEntry.type = header.type;
        reading.roomEntry.position = static_cast<uint32_t>(start);
        reading.roomEntry.id = header.id;
        reading.roomEntry.flags = header.flags;
        reading.roomEntry.keys = KeySet::From(BlockKeys(header));
        reading.roomEntry.capacity = how.room;
        reading.entry = &reading.roomEntry;
    }
    if (!MendNamingFromEntry(start, how, reading)) return false;
    // A header that names its entry but whose sizes do not give the room the entry gives: where
    // the checksum, recomputed with the sizes the entry's room leaves, confirms one reading, the
    // block is read so; the damaged header is told.
    reading.sizesMended = reading.entry != nullptr && !reading.magicDamaged && !reading.namingMended &&
                          MendSizes(start, *reading.entry, reading.used);
    return true;
}

bool CSession::MendNamingFromEntry(uint64_t start, const BlockRead& how, HeaderReading& reading) {
    if (how.entry == nullptr) return true;
    const DataBlockHeader& header = reading.stored;
    // A header that names another type, id or keys than its entry, or holds other flags or
    // another key-presence word: where the checksum, recomputed with the entry's, confirms them,
    // the header alone is damaged and the block is read as the entry names it; the damaged header
    // is told.
    reading.namingMended =
        !reading.magicDamaged &&
        (!HeaderNamesEntry(header, *how.entry) || !HeaderKeepsEntryWords(header, *how.entry)) &&
        MendNaming(start, *how.entry, reading.used);
    if (reading.namingMended || HeaderNamesEntry(header, *how.entry)) return true;
    if (how.entryDisagrees != nullptr) {
        *how.entryDisagrees = true;
        return false;
    }
    ReportError(kIdMismatchReport);
    throw CKPSException(KpsError::BlockHeaderUnreadable, GVL_SOURCE_LOCATION, "uniqueID mismatch",
                        m_container->Path());
}

const uint8_t* CSession::ReadStoredBytes(uint64_t start, const BlockRead& how, const HeaderReading& reading,
                                         CBinary* payload, std::unique_ptr<uint8_t[]>& scratch,
                                         bool& intoPayload) {
    CTarnex& container = *m_container;
    // The stored bytes and the checksum behind them must lie inside the file before anything is
    // allocated for them: a damaged size field must not become a huge allocation.
    const uint64_t storedAt = start + kDataBlockHeaderSize;
    const uint64_t tailSize = uint64_t{reading.used.storedSize} + kChecksumSize;
    if (tailSize > LeftFrom(container, storedAt))
        ThrowPayloadPastFileEnd(
            container, DescribeShortRead("block payload", storedAt, tailSize, LeftFrom(container, storedAt)));

    // One read for the stored bytes and the checksum. A raw payload that is wanted is read
    // straight into its buffer; anything else (a damaged magic's too, whose form is settled
    // behind the read) into a scratch buffer.
    const auto tail = static_cast<uint32_t>(tailSize);
    intoPayload = how.deliverPayload && reading.stored.magic != kCompressedBlockMagic &&
                  !reading.magicDamaged && payload != nullptr;
    uint8_t* bytes = nullptr;
    if (intoPayload) {
        payload->Resize(tail);
        bytes = payload->GetData();
    } else {
        scratch.reset(new uint8_t[tail]);
        bytes = scratch.get();
    }
    uint64_t behind = storedAt;
    if (!container.ReadData(behind, bytes, tail)) {
        if (payload != nullptr) payload->Clear();
        ThrowPayloadPastFileEnd(container,
                                DescribeShortRead("block payload", storedAt, tailSize, behind - storedAt));
    }
    return bytes;
}

bool CSession::JudgeMendedHeader(uint64_t start, const BlockRead& how, HeaderReading& reading,
                                 const uint8_t* stored, CBinary* payload) {
    CTarnex& container = *m_container;
    const DataBlockHeader& header = reading.stored;
    const uint8_t* storedChecksum = stored + reading.used.storedSize;
    CTarnex::BlockDamage damage;
    damage.kind = CTarnex::BlockDamage::Kind::DamagedSummaryHeader;
    damage.sessionStart = m_start;
    damage.start = start;
    damage.header = header;
    damage.entry = *reading.entry;
    bool confirmed = reading.sizesMended || reading.namingMended;
    if (reading.namingMended) {
        damage.reason =
            CTarnex::DamagedNamingReason(header, *how.entry) + "; its checksum confirms the entry's";
    } else if (reading.magicDamaged) {
        // The magic it had: the one the checksum confirms, else the form the bytes have.
        const uint32_t had = CTarnex::MagicItHad(header, stored, storedChecksum, confirmed);
        // A magic nothing confirms is refused as any damaged magic is where the caller asks for
        // that; a directory read past one would list blocks no word vouches for.
        if (!confirmed && (how.confirmedMagicOnly || how.directoryRoom)) {
            if (payload != nullptr) payload->Clear();
            NoteDamagedHeader(start, header);
            if (how.directoryRoom) container.NoteRefusedHeader(start, header.magic);
            throw CKPSException(KpsError::BlockHeaderUnreadable, GVL_SOURCE_LOCATION, "magic mismatch",
                                container.Path());
        }
        reading.used.magic = had;
        damage.reason = CTarnex::DamagedMagicReason(header, had);
    } else {
        damage.reason = CTarnex::DamagedSizesReason(header, *reading.entry, how.directoryRoom);
    }
    if (confirmed) {
        damage.kind = CTarnex::BlockDamage::Kind::MendedHeader;
        if (reading.magicDamaged) damage.reason += ", as its checksum confirms";
        if (reading.sizesMended)
            damage.reason += "; its checksum confirms a stored size of " +
                             qorv::sys::formatHex(reading.used.storedSize) + " and a reserve of " +
                             qorv::sys::formatHex(reading.used.reserveSize);
    }
    container.NoteBlockDamage(damage);
    return confirmed;
}

bool CSession::CompareChecksum(uint64_t start, const BlockRead& how, const DataBlockHeader& header,
                               const uint8_t* stored) {
    CTarnex& container = *m_container;
    const uint8_t* storedChecksum = stored + header.storedSize;
    // Each block is hashed once while the sessions stand: a conversion reads a block more than
    // once, and the bytes at a block's place do not change under a read-only container.
    const Digest* known = container.BlockDigest(start);
    const Digest computed = known != nullptr ? *known : BlockChecksum(header, stored, header.storedSize);
    if (known == nullptr) container.NoteBlockDigest(start, computed);
    if (std::memcmp(computed.data(), storedChecksum, kChecksumSize) == 0) return true;
    CTarnex::BlockDamage damage;
    damage.sessionStart = m_start;
    damage.start = start;
    damage.header = header;
    container.NoteBlockDamage(damage);
    if (how.reportSplitForm) {
        ReportError("CTarnex::CSession::ReadDataBlockDirect(2): Checksum mismatch for block starting at " +
                    formatInteger(start) + " having type " + GetDataBlockTypeName(header.type));
        ReportError("Read Checksum:    " + ShortDigestText(storedChecksum));
        ReportError("Calc'ed Checksum: " + ShortDigestText(computed.data()));
    } else {
        ReportError("CTarnex::CSession::ReadDataBlockDirect(): Checksum mismatch for block starting at " +
                    formatInteger(start) + " having type " + GetDataBlockTypeName(header.type) +
                    " in Tarnex " + container.Path());
        ReportError("Read Checksum:    " + DigestText(storedChecksum));
        ReportError("Calc'ed Checksum: " + DigestText(computed.data()));
    }
    return false;
}

void CSession::DeliverPayload(uint64_t start, const BlockRead& how, const DataBlockHeader& used,
                              const uint8_t* stored, bool readIntoPayload, CBinary& payload, CBinary* rest) {
    CTarnex& container = *m_container;
    if (used.magic == kCompressedBlockMagic) {
        const CBinary::InflateResult inflated =
            CBinary::UncompressAtMost(stored, used.storedSize, kMaxInflatedBlockBytes, payload);
        if (inflated != CBinary::InflateResult::Inflated) {
            payload.Clear();
            ThrowPayloadUnreadable(
                container,
                inflated == CBinary::InflateResult::TooLarge ? "inflated payload too large" : "inflate error",
                "the " + formatInteger(used.storedSize) + " bytes stored at " +
                    qorv::sys::formatHex(start + kDataBlockHeaderSize) +
                    (inflated == CBinary::InflateResult::TooLarge
                         ? " inflate to more than " + formatInteger(kMaxInflatedBlockBytes) + " bytes"
                         : " are not a zlib stream"));
        }
    } else if (readIntoPayload) {
        payload.Resize(used.storedSize);
        payload.doSetWritePos(GENERIC::SeekEnd, 0);
    } else {
        payload.Clear();
        payload.doWrite(stored, used.storedSize);
    }
    if (!how.split) return;
    if (payload.GetSize() < how.prefixLength) {
        payload.Clear();
        throw CKPSException(KpsError::CollectionShorterThanCount, GVL_SOURCE_LOCATION,
                            "CSession:ReadDataBlockDirect");
    }
    if (rest != nullptr && payload.GetSize() > how.prefixLength)
        rest->doWrite(payload.GetData() + how.prefixLength, payload.GetSize() - how.prefixLength);
    payload.Resize(how.prefixLength);
    payload.doSetWritePos(GENERIC::SeekEnd, 0);
}

DataBlockHeader CSession::ReadBlock(uint64_t& position, const BlockRead& how, CBinary* payload, CBinary* rest,
                                    CBinary& checksum, bool* checksumOk, uint32_t* capacity) {
    if (payload != nullptr) payload->Clear();
    if (rest != nullptr) rest->Clear();
    checksum.Clear();

    const uint64_t start = position;
    HeaderReading reading;
    if (!ReadHeaderOfEntry(start, how, reading)) return reading.stored;

    std::unique_ptr<uint8_t[]> scratch;
    bool readIntoPayload = false;
    const uint8_t* stored = ReadStoredBytes(start, how, reading, payload, scratch, readIntoPayload);
    checksum.doWrite(stored + reading.used.storedSize, kChecksumSize);

    // A mended header counts as matching its checksum where the checksum confirms the mend; any
    // other block is compared with its checksum.
    const bool matches = reading.Mended() ? JudgeMendedHeader(start, how, reading, stored, payload)
                                          : CompareChecksum(start, how, reading.stored, stored);
    if (checksumOk != nullptr) *checksumOk = matches;

    if (how.deliverPayload && payload != nullptr)
        DeliverPayload(start, how, reading.used, stored, readIntoPayload, *payload, rest);

    const DataBlockHeader& used = reading.used;
    position = start + kDataBlockHeaderSize + used.storedSize + kChecksumSize + used.reserveSize;
    if (capacity != nullptr) *capacity = used.storedSize + used.reserveSize;  // u32 as the directory keeps it
    return used;
}

void CSession::ReadDataBlockDirect(uint64_t& position, eDataBlockType& type, uint32_t& id, uint32_t& flags,
                                   KeyArray& keys, CBinary& payload, CBinary& checksum, bool* checksumOk,
                                   uint32_t* capacity) {
    const DataBlockHeader header =
        ReadBlock(position, BlockRead{}, &payload, nullptr, checksum, checksumOk, capacity);
    type = static_cast<eDataBlockType>(static_cast<int32_t>(header.type));
    id = header.id;
    flags = header.flags;
    keys = BlockKeys(header);
}

void CSession::ReadDataBlockDirect(uint64_t& position, eDataBlockType& type, uint32_t& id, uint32_t& flags,
                                   KeyArray& keys, uint32_t prefixLength, CBinary& payload, CBinary& rest,
                                   CBinary& checksum, bool* checksumOk, uint32_t* capacity) {
    BlockRead how;
    how.split = true;
    how.prefixLength = prefixLength;
    how.reportSplitForm = true;
    const DataBlockHeader header = ReadBlock(position, how, &payload, &rest, checksum, checksumOk, capacity);
    type = static_cast<eDataBlockType>(static_cast<int32_t>(header.type));
    id = header.id;
    flags = header.flags;
    keys = BlockKeys(header);
}

void CSession::ReadDirectoryBlock(uint64_t& position, uint32_t room, eDataBlockType& type, uint32_t& id,
                                  uint32_t& flags, KeyArray& keys, CBinary& payload, CBinary& checksum,
                                  bool* checksumOk) {
    BlockRead how;
    how.directoryRoom = true;
    how.room = room;
    const DataBlockHeader header = ReadBlock(position, how, &payload, nullptr, checksum, checksumOk, nullptr);
    type = static_cast<eDataBlockType>(static_cast<int32_t>(header.type));
    id = header.id;
    flags = header.flags;
    keys = BlockKeys(header);
}

bool CSession::FindID(uint32_t id, uint64_t* position, DataBlockHeader* header) {
    uint64_t found = 0;
    const int32_t index = m_directory.IndexOfId(id);
    if (index >= 0) {
        found = m_directory.Entries()[static_cast<std::size_t>(index)].position;
    } else if (id != 0 && id == m_directory.DirectoryBlockId()) {
        found = m_directory.DirectoryBlockPosition();
    } else {
        return false;
    }
    if (position != nullptr) *position = found;
    if (header != nullptr) *header = ReadBlockHeader(found, id);
    return true;
}

bool CSession::EndsWithinFile(uint64_t start, const DataBlockHeader& header) {
    CTarnex& container = *m_container;
    const uint64_t fileEnd = start + LeftFrom(container, start);
    const uint64_t firstEnd = start + kDataBlockHeaderSize + kChecksumSize;
    for (const uint64_t end : PossibleBlockEnds(container, start)) {
        if (end < firstEnd || end - firstEnd > 0xFFFFFFFFu) continue;
        DirEntry room;
        room.capacity = static_cast<uint32_t>(end - firstEnd);
        DataBlockHeader reading = header;
        if (MendSizes(start, room, reading)) return true;
        // The first whole block behind this one ends every reading: the block cannot reach past
        // it.
        if (end < fileEnd && container.BlockMatchesChecksum(end)) return false;
    }
    return false;
}

bool CSession::StopAtWholeBlock(ScanStop* stop, uint64_t start) {
    DataBlockHeader stored{};
    if (stop == nullptr || !m_container->PeekBlockHeader(start, stored) || !IsBlockMagic(stored.magic) ||
        !EndsWithinFile(start, stored))
        return false;
    NoteScanStop(*stop, ScanStop::Why::Sizes, start);
    return true;
}

void CSession::NoteScanStop(ScanStop& stop, ScanStop::Why why, uint64_t position) {
    stop.why = why;
    stop.position = position;
    static_cast<void>(m_container->PeekBlockHeader(position, stop.header));
    m_container->ForgetAllBlockDamageAt(position);
}

bool CSession::RebuildDirectory(uint64_t& end, bool* cutShort, ScanStop* stop) {
    if (cutShort != nullptr) *cutShort = false;
    if (stop != nullptr) *stop = ScanStop{};
    m_directory.Clear();
    uint64_t position = m_start + kSessionHeaderSize;
    const uint64_t limit = m_start + m_length;
    end = position;
    BlockRead how;
    how.deliverPayload = false;  // only the checksum matters here
    for (;;) {
        const uint64_t blockStart = position;
        CBinary checksum;
        bool checksumOk = false;
        uint32_t capacity = 0;
        DataBlockHeader header{};
        try {
            header = ReadBlock(position, how, nullptr, nullptr, checksum, &checksumOk, &capacity);
        } catch (const CKPSFileEndsException&) {
            // A block that reaches past the end of the file (a copy cut short) ends the scan as a
            // damaged block does: the blocks found before it stay readable. One whose checksum
            // shows it whole inside the file has a damaged header instead.
            if (!StopAtWholeBlock(stop, blockStart) && cutShort != nullptr) *cutShort = true;
            return false;
        } catch (const CKPSException& e) {
            if (stop == nullptr || e.Code() != KpsError::BlockHeaderUnreadable) throw;
            // A header whose magic is no block's ends the scan as a damaged block does.
            NoteScanStop(*stop, ScanStop::Why::Magic, blockStart);
            return false;
        }
        if (!checksumOk) {
            // The block is not entered: nothing of it is read.
            if (stop != nullptr) NoteScanStop(*stop, ScanStop::Why::Checksum, blockStart);
            return false;
        }
        end = position;
        const auto type = static_cast<eDataBlockType>(static_cast<int32_t>(header.type));
        if (type == DATABLOCK_NONE || type == DATABLOCK_CONTENTS) return position == limit;
        m_directory.Add(header.type, blockStart, header.id, header.flags, BlockKeys(header), capacity);
        // A block occupies at least 64 bytes, so the scan always advances.
        if (position == limit) return true;
        if (position > limit) return false;
    }
}

// ---- COldSession -------------------------------------------------------------------------------

COldSession::COldSession(CTarnex& container, uint64_t start) : CSession(container, start) {
    const SessionHeader header = ReadHeader();
    if (header.directoryOffset != 0 && ReadDirectoryAndChecksum(header)) {
        container.Touch();
        return;
    }
    if (header.directoryOffset == 0)
        ReportError("Session @" + formatInteger(start) + " in file " + container.Path() +
                    " has directory_offset==0!");

    // A writer that died left length 0: the session reaches to the end of the file.
    if (m_length == 0) m_length = static_cast<uint32_t>(LeftFrom(container, start));

    const bool wasReadOnly = container.IsReadOnly();
    // A container that only reads takes the session as its writer left it; one that may write
    // repairs what the blocks give (and leaves a session it cannot rebuild alone).
    const bool openHeader = header.length == 0 && header.directoryOffset == 0;
    if (!(wasReadOnly && openHeader && TakeAsBeingWritten())) RebuildFromBlocks(header.length == 0);
    if (wasReadOnly) {
        ReportError("the tarnex in " + container.Path() + " is marked read-only. " +
                    "Saving or changing data is not allowed!");
    }
    if (!m_rebuilt) ReportError("the tarnex in " + container.Path() + " is corrupted!");
    container.Touch();
}

SessionHeader COldSession::ReadHeader() {
    CTarnex& container = *m_container;
    uint8_t bytes[kSessionHeaderSize];
    uint64_t behind = m_start;
    if (!container.ReadData(behind, bytes, kSessionHeaderSize)) {
        throw CKPSException(
            KpsError::SessionHeaderUnreadable, "read error", container.Path(),
            DescribeShortRead("session header", m_start, kSessionHeaderSize, behind - m_start), std::string(),
            std::string(), true, GVL_SOURCE_LOCATION);
    }
    const RecordView view(bytes, sizeof bytes, "session header", ThrowTarnexRecordFault, m_start);
    const auto header = view.Load<SessionHeader>(0);
    if (header.magic != kSessionMagic) {
        char text[96];
        std::snprintf(text, sizeof text, " is: 0x%08" PRIx32 " but should be: 0x%08" PRIx32, header.magic,
                      kSessionMagic);
        ReportError("Session: Magic mismatch @ " + formatInteger(m_start) + text);
        throw CKPSException(KpsError::SessionHeaderUnreadable, GVL_SOURCE_LOCATION, "magic mismatch",
                            container.Path());
    }
    m_sessionType = header.sessionType;
    m_status = {header.status[0], header.status[1], header.status[2]};
    m_length = header.length;
    m_storedDirectoryOffset = header.directoryOffset;
    return header;
}

bool COldSession::ReadDirectoryAndChecksum(const SessionHeader& header) {
    CTarnex& container = *m_container;
    uint64_t directoryEnd = 0;
    // The room the header's length leaves the directory block between its header and the
    // session checksum: what a damaged directory header is mended to, where its checksum
    // confirms it.
    const uint64_t directoryAt = m_start + header.directoryOffset;
    const uint64_t sessionEnd = m_start + header.length;
    const bool roomKnown = header.length != 0 &&
                           sessionEnd >= directoryAt + kDataBlockHeaderSize + kChecksumSize + kChecksumSize;
    const uint32_t room = roomKnown ? static_cast<uint32_t>(sessionEnd - kChecksumSize - kChecksumSize -
                                                            kDataBlockHeaderSize - directoryAt)
                                    : 0;
    if (!m_directory.ReadFrom(*this, directoryAt, &directoryEnd, roomKnown ? &room : nullptr)) {
        ReportError("Session @" + formatInteger(m_start) + " in file " + container.Path() +
                    " has bad directory data! " + "I'm trying to rebuild the list of contents.");
        return false;
    }
    m_checksumPosition = directoryEnd;
    uint8_t sessionChecksum[kChecksumSize];
    uint64_t position = directoryEnd;
    // Without the 16 bytes the session stays unverified, its checksum empty.
    if (!container.ReadData(position, sessionChecksum, kChecksumSize)) return true;
    const uint64_t actual = position - m_start;
    if (actual != m_length) {
        ReportError("CTarnex::COldSession::COldSession(): Len wrong! Should be " + formatInteger(m_length) +
                    " but is: " + formatInteger(actual) + "!");
        m_measuredEnd = position;
        m_lengthDisagrees = true;
        m_checksum = CalculateChecksum();
        m_checksumPosition = 0;
    } else {
        m_verified = true;
        m_checksum.doWrite(sessionChecksum, kChecksumSize);
    }
    return true;
}

bool COldSession::TakeAsBeingWritten() {
    if (!ReadAsBeingWritten()) return false;
    m_checksum = CalculateChecksum();
    m_rebuilt = true;
    m_verified = true;
    m_measuredEnd = m_writtenEnd;
    return true;
}

void COldSession::RebuildFromBlocks(bool lengthWasZero) {
    uint64_t end = 0;
    bool cutShort = false;
    // A session reaching to the end of the file has nothing behind it for the walk to find: a
    // block that cannot be read ends its scan with the blocks before it kept, and the walk's stop
    // names it.
    const bool rebuilt = RebuildDirectory(end, &cutShort, lengthWasZero ? &m_scanStop : nullptr);
    // A dead writer's session reaches to the end of the file: a block that reaches past it is
    // cut there. A session whose header gives its length ends where that says; the walk tells
    // a file that ends before it, and a block reaching past the file inside it is damaged.
    m_rebuildCutShort = cutShort && lengthWasZero;
    m_measuredEnd = end;
    if (rebuilt) {
        m_checksum = CalculateChecksum();
        m_rebuilt = true;
        m_verified = true;
        return;
    }
    ReportError(std::string("This thing is corrupted!  Have you killed the Holdwarden?!? ") +
                "Session length is " + formatInteger(m_length) + ".");
    m_container->MarkReadOnly();
}

COldSession::~COldSession() = default;

bool COldSession::OnlyWriterLeftoverFrom(uint64_t position, bool& partlyWritten, uint64_t& reservedBehind) {
    CTarnex& container = *m_container;
    partlyWritten = false;
    reservedBehind = 0;
    const uint64_t left = LeftFrom(container, position);
    if (left == 0) return true;
    DataBlockHeader header{};
    const bool headerThere = container.PeekBlockHeader(position, header);
    // A block ends where its header says: what follows it was written after it. Anything but zero
    // bytes there makes it a block to read, not a leftover; the first bytes behind it settle that
    // for every block but the last, without reading the rest of the file.
    uint64_t extent = left;
    const uint64_t checksumAt = uint64_t{kDataBlockHeaderSize} + header.storedSize;
    if (headerThere && IsBlockMagic(header.magic)) {
        extent = checksumAt + kChecksumSize + header.reserveSize;
        if (extent < left && !container.OnlyZerosFrom(position + extent)) return false;
        // A block whose checksum is there and matches is whole: it is read as such.
        if (checksumAt + kChecksumSize <= left && container.BlockMatchesChecksum(position)) return false;
        // One whose sizes reach past the end of the file while its checksum shows it whole within
        // the file, or whose keys no writer stores so, has a damaged header: no block is being
        // written there.
        if (!KeysAsWritten(header) || (extent > left && EndsWithinFile(position, header))) return false;
    }
    // A writer writes a block's header, its payload and its checksum one after the other; a
    // reader may see any first part of them, and space reserved ahead (by the writer or the file
    // system) holds zero bytes. Where the written part ends nothing tells: zero bytes of the
    // block read as not written yet.
    const uint64_t written = container.WrittenLengthFrom(position);
    if (written == 0) return true;
    // What is there of the block begins with a block magic.
    uint8_t magic[sizeof(uint32_t)];
    const auto magicBytes = static_cast<uint32_t>(std::min<uint64_t>(written, sizeof magic));
    uint64_t at = position;
    if (!container.ReadData(at, magic, magicBytes)) return false;
    const auto begins = [&](uint32_t blockMagic) {
        for (uint32_t i = 0; i < magicBytes; ++i)
            if (magic[i] != static_cast<uint8_t>(blockMagic >> (8 * i))) return false;
        return true;
    };
    if (!begins(kRawBlockMagic) && !begins(kCompressedBlockMagic)) return false;
    // The file ends inside the header.
    if (!headerThere) {
        partlyWritten = true;
        return true;
    }
    if (written > checksumAt) {
        // Its checksum is written behind the whole payload: the part of it that is there is the
        // beginning of the payload's. A whole checksum that does not match, or bytes written
        // behind a checksum that does not, are damage.
        if (written >= checksumAt + kChecksumSize ||
            !ChecksumBeginsAs(position, header, static_cast<uint32_t>(written - checksumAt)))
            return false;
    }
    partlyWritten = true;
    reservedBehind = left > extent ? left - extent : 0;
    return true;
}

bool COldSession::ChecksumBeginsAs(uint64_t start, const DataBlockHeader& header, uint32_t count) {
    CTarnex& container = *m_container;
    count = std::min(count, kChecksumSize);
    GENERIC::CMD5 md5;
    md5.Update(&header, kDataBlockHeaderSize);
    std::vector<uint8_t> chunk(64 * 1024);
    const uint64_t storedAt = start + kDataBlockHeaderSize;
    for (uint64_t at = storedAt; at < storedAt + header.storedSize;) {
        const auto size =
            static_cast<uint32_t>(std::min<uint64_t>(chunk.size(), storedAt + header.storedSize - at));
        if (!container.ReadData(at, chunk.data(), size)) return false;
        md5.Update(chunk.data(), size);
    }
    uint8_t computed[kChecksumSize];
    md5.GetDigest(computed);
    uint8_t stored[kChecksumSize];
    uint64_t at = storedAt + header.storedSize;
    return container.ReadData(at, stored, count) && std::memcmp(stored, computed, count) == 0;
}

bool COldSession::ReadAsBeingWritten() {
    m_directory.Clear();
    CTarnex& container = *m_container;
    uint64_t position = m_start + kSessionHeaderSize;
    // The session checksum covers the checksums of the blocks before the directory block.
    GENERIC::CMD5 sessionMd5;
    BlockRead how;
    how.deliverPayload = false;
    const auto endsAt = [&](uint64_t written) {
        bool partly = false;
        uint64_t reserved = 0;
        if (!OnlyWriterLeftoverFrom(written, partly, reserved)) return false;
        m_writtenEnd = written;
        m_partlyWrittenBlock = partly ? written : 0;
        m_reservedBehindBlock = reserved;
        m_beingWritten = true;
        return true;
    };
    for (;;) {
        if (endsAt(position)) return true;
        const uint64_t blockStart = position;
        CBinary checksum;
        bool checksumOk = false;
        uint32_t capacity = 0;
        DataBlockHeader header{};
        try {
            header = ReadBlock(position, how, nullptr, nullptr, checksum, &checksumOk, &capacity);
        } catch (const CKPSException&) {
            break;
        }
        if (!checksumOk) break;
        if (position > container.FileLength()) {
            // Header, payload and checksum are written, the reserve behind them not yet.
            m_writtenEnd = blockStart;
            m_partlyWrittenBlock = blockStart;
            m_beingWritten = true;
            return true;
        }
        const auto type = static_cast<eDataBlockType>(static_cast<int32_t>(header.type));
        if (type == DATABLOCK_NONE || type == DATABLOCK_CONTENTS) {
            // The directory block is written: then the session checksum, then the header.
            if (endsAt(position)) return true;
            uint8_t stored[kChecksumSize];
            uint64_t behind = position;
            uint8_t expected[kChecksumSize];
            sessionMd5.GetDigest(expected);
            if (container.ReadData(behind, stored, kChecksumSize) &&
                std::memcmp(stored, expected, kChecksumSize) == 0 && endsAt(behind)) {
                m_checksumPosition = position;
                return true;
            }
            break;
        }
        m_directory.Add(header.type, blockStart, header.id, header.flags, BlockKeys(header), capacity);
        sessionMd5.Update(checksum);
    }
    m_directory.Clear();
    return false;
}

CBinary COldSession::CalculateChecksum() {
    GENERIC::CMD5 md5;
    for (const DirEntry& entry : m_directory.Entries()) {
        DataBlockHeader header{};
        CBinary checksum;
        if (!DataBlock_LoadHeaderAndChecksum(*m_container, entry.position, header, checksum))
            return CBinary();
        md5.Update(checksum);
    }
    return md5.GetDigest();
}

bool DataBlock_LoadHeaderAndChecksum(CTarnex& container, uint64_t position, DataBlockHeader& header,
                                     CBinary& checksum) {
    uint8_t bytes[kDataBlockHeaderSize];
    uint64_t at = position;
    if (!container.ReadData(at, bytes, kDataBlockHeaderSize)) {
        ReportError("DataBlock_LoadHeaderAndChecksum: read error header @" + formatInteger(position));
        return false;
    }
    const RecordView view(bytes, sizeof bytes, "block header", ThrowTarnexRecordFault, position);
    const auto loaded = view.Load<DataBlockHeader>(0);
    if (!IsBlockMagic(loaded.magic)) {
        ReportError("DataBlock_LoadHeaderAndChecksum: magic mismatch @" + formatInteger(position));
        return false;
    }
    uint8_t digest[kChecksumSize];
    at = position + kDataBlockHeaderSize + loaded.storedSize;
    if (!container.ReadData(at, digest, kChecksumSize)) {
        ReportError("DataBlock_LoadHeaderAndChecksum: read error checksum id: " + formatInteger(loaded.id) +
                    " @" + formatInteger(position));
        return false;
    }
    header = loaded;
    checksum.Clear();
    checksum.doWrite(digest, kChecksumSize);
    return true;
}

}  // namespace Tarnex
