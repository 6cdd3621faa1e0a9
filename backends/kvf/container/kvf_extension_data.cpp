/*
 * Holds the serialized objects attached to a spectrum and converts them between live objects,
 * entries and the binary extension record. Adding an object stores its bytes under its type GUID;
 * reading finds the entry by GUID and lets the target deserialize itself. Load takes the head and
 * primary entries from a checked record, and Write recomputes the head's lengths and count before
 * emitting them. The secondary list is filled and cleared here but takes no part in lookup, record
 * size or writing. Owner, spectrum and extension numbers are written as they stand, so SetNumbers
 * has to come before Write.
 */
#include "backends/kvf/container/kvf_extension_data.h"

#include <cstring>
#include <limits>
#include <string>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_visitor.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using GVL::GENERIC::CGuid;

constexpr uint32_t kFixedLength = sizeof(KvfExtensionRecordHead);
constexpr uint32_t kEntryHeadLength = sizeof(KvfSubEntryHead);
constexpr std::size_t kReservedEntries = 3;

// All other fields start at zero; size, fixed length and entry count are filled in by Write, the
// numbers by SetNumbers.
KvfExtensionRecordHead NewHead() noexcept {
    KvfExtensionRecordHead head{};
    head.identifier = MakeKvfIdentifier(RT_EXTENSION);
    return head;
}

CGuid EntryGuid(const KvfSubEntry& entry) noexcept { return CGuid::FromBytes(entry.head.typeGuid); }

}  // namespace

CExtensionDataImpl::CExtensionDataImpl() : m_head(NewHead()) {
    m_entries.reserve(kReservedEntries);
    m_secondaryEntries.reserve(kReservedEntries);
}

// Searches the primary entries in order. The pointer refers into the vector, so it is valid only
// until the list is next changed.
const KvfSubEntry* CExtensionDataImpl::Find(const CGuid& type) const {
    for (const KvfSubEntry& entry : m_entries)
        if (EntryGuid(entry) == type) return &entry;
    return nullptr;
}

bool CExtensionDataImpl::HasExtension(const CGuid& type) const { return Find(type) != nullptr; }

bool CExtensionDataImpl::GetExtension(const CGuid& type, ISerializableData& target) const {
    const KvfSubEntry* entry = Find(type);
    if (entry == nullptr) return false;
    const std::vector<uint8_t>& payload = entry->payload;
    // An entry may legitimately have no bytes; the target then gets a null pointer with length 0
    // instead of the data pointer of an empty vector.
    GVL::GENERIC::IHeapBinary in(payload.empty() ? nullptr : payload.data(),
                                 static_cast<uint32_t>(payload.size()));
    target.Deserialize(in);
    return true;
}

void CExtensionDataImpl::Reset() {
    m_head = NewHead();
    m_entries.clear();
    m_secondaryEntries.clear();
}

// Duplicates are looked for in the given list alone, so one type may stand in both the primary and
// the secondary list. The append comes last: a duplicate, an oversized payload or an exception
// from Serialize leaves the list as it was.
void CExtensionDataImpl::AddEntry(std::vector<KvfSubEntry>& list, const ISerializableData& object) {
    const CGuid guid = object.GetTypeGuid();
    for (const KvfSubEntry& entry : list) {
        if (EntryGuid(entry) == guid)
            throw COMRAContentException(OmraError::DuplicateExtension, __FILE__, __LINE__,
                                        "an extension with the guid " + guid.ToString() + " already exists");
    }
    GVL::GENERIC::OHeapBinary out;
    object.Serialize(out);
    // The entry length is 16 bits wide: a longer payload would be stored with a wrapped length
    // and read back as a different entry.
    if (out.GetSize() > kMaxExtensionPayload)
        throw COMRAContentException(OmraError::WritingIncomplete, __FILE__, __LINE__,
                                    "extension of type " + guid.ToString() +
                                        " too long: " + std::to_string(out.GetSize()) + " bytes, at most " +
                                        std::to_string(kMaxExtensionPayload) + " fit an entry");
    // The two length fields of the entry head are not set here; Write derives them from the
    // payload for the primary entries.
    KvfSubEntry entry;
    const auto bytes = guid.ToBytes();
    std::memcpy(entry.head.typeGuid, bytes.data(), bytes.size());
    entry.payload = out.GetBytes();
    list.push_back(std::move(entry));
}

void CExtensionDataImpl::AddExtension(const ISerializableData& object) { AddEntry(m_entries, object); }
void CExtensionDataImpl::AddExtension2(const ISerializableData& object) {
    AddEntry(m_secondaryEntries, object);
}

void CExtensionDataImpl::Accept(CVisitor& visitor) { visitor.VisitExtension(*this); }

void CExtensionDataImpl::SetNumbers(uint32_t ownerType, uint32_t spectrumNumber,
                                    uint32_t extensionNumber) noexcept {
    m_head.ownerType = ownerType;
    m_head.spectrumNumber = spectrumNumber;
    m_head.extensionNumber = extensionNumber;
}

void CExtensionDataImpl::Load(CONTAINER::CFileAccessLOWSTDIO& file) {
    // Taken before the record is read, because reading moves the file position and failures must
    // name the record's start.
    const uint64_t start = file.Tell();
    Load(ReadWholeRecord(file, RT_EXTENSION, kFixedLength), start);
}

// Parses into a local list and assigns head and entries at the end, so a record that fails a check
// leaves the object as it was. The secondary entries are not touched.
void CExtensionDataImpl::Load(const std::vector<uint8_t>& record, uint64_t base) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const RecordView whole = ViewOf(record, "spectrum extension", base);
    const auto head = whole.Load<KvfExtensionRecordHead>(0);
    CheckResourceType(ReadRecordHead(&head), RT_EXTENSION, kFixedLength);
    // Checked before the view is cut to the declared size; a smaller size would not even cover the
    // head just read. Bytes after the declared size are ignored.
    if (head.size < kFixedLength) whole.Fail(0, kFixedLength);
    // The first entry starts the fixed-part length (the u16 at offset 8) after the record start.
    std::vector<KvfSubEntry> entries;
    ParseSizedEntries(whole.Sub(0, head.size), head.fixedLength, head.entryCount, entries,
                      [](const uint8_t* entryHead, const uint8_t* payload, uint32_t payloadLength) {
                          KvfSubEntry entry;
                          std::memcpy(&entry.head, entryHead, sizeof entry.head);
                          entry.payload.assign(payload, payload + payloadLength);
                          return entry;
                      });
    m_head = head;
    m_entries = std::move(entries);
}

// Two entries with payloads of 10 and 0 bytes give 28 + 34 + 24 = 86. The sum is kept in 64 bits
// so that Write can see when it no longer fits the 32-bit size field.
uint64_t CExtensionDataImpl::GetRecordSize() const noexcept {
    uint64_t size = kFixedLength;
    for (const KvfSubEntry& entry : m_entries) size += kEntryHeadLength + entry.payload.size();
    return size;
}

void CExtensionDataImpl::Write(CONTAINER::CFileAccessLOWSTDIO& file) {
    CFileByteSink sink(file);
    Write(sink);
}

void CExtensionDataImpl::Write(CByteSink& sink) {
    const uint64_t size = GetRecordSize();
    // All limits are tested before the first byte goes out, so an oversized record leaves nothing
    // half written. The payloads are tested again because SetEntries takes entries without a
    // check.
    bool fits = size <= std::numeric_limits<uint32_t>::max();
    for (const KvfSubEntry& entry : m_entries) fits = fits && entry.payload.size() <= kMaxExtensionPayload;
    if (!fits)
        throw COMRAContentException(OmraError::WritingIncomplete, __FILE__, __LINE__, "writing incomplete");
    // Overwrites whatever a loaded head held, since the record is laid out anew with its entries
    // directly after the 28 bytes.
    m_head.fixedLength = kFixedLength;
    m_head.entryCount = static_cast<uint32_t>(m_entries.size());
    m_head.size = static_cast<uint32_t>(size);
    sink.Write(&m_head, kFixedLength);
    for (KvfSubEntry& entry : m_entries) {
        entry.head.headLength = kEntryHeadLength;
        // The largest payload, 65,511 bytes, gives 65,535; one byte more would wrap to 0, which
        // the check above rules out.
        entry.head.length = static_cast<uint16_t>(kEntryHeadLength + entry.payload.size());
        sink.Write(&entry.head, kEntryHeadLength);
        if (!entry.payload.empty())
            sink.Write(entry.payload.data(), static_cast<uint32_t>(entry.payload.size()));
    }
}

void CExtensionDataImpl::SetEntries(const std::vector<KvfSubEntry>& entries) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries = entries;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
