#pragma once
// The extension record of a KVF spectrum: self-describing objects attached to one spectrum, each
// entry holding the type GUID of an ISerializableData and that object's serialized bytes.
//
// Record: a 28-byte fixed part (KvfExtensionRecordHead), then the entries, each a 24-byte head
// (KvfSubEntryHead, the layout the quick-information table rows use for their sub-entries) and
// its payload. The entry length is a 16-bit field, so a payload holds at most 65,511 bytes.

#include <cstdint>
#include <mutex>
#include <vector>

#include "backends/kvf/container/kvf_table_row.h"
#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omracontainer/file_access_low_stdio.h"
#include "omra/src/omradef/serializable_data.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CVisitor;
class CByteSink;

#pragma pack(push, 1)
/// The fixed part of an extension record.
struct KvfExtensionRecordHead {
    uint32_t size;         ///< 28 + the sum of the entry lengths
    uint32_t identifier;   ///< 0xBFA04004
    uint16_t fixedLength;  ///< 28: the first entry starts this many bytes after the record start
    uint16_t reserved;
    uint32_t ownerType;        ///< resource type of the owning record, 0x2002
    uint32_t spectrumNumber;   ///< 1-based
    uint32_t extensionNumber;  ///< 1-based running count of extension records
    uint32_t entryCount;
};
#pragma pack(pop)
static_assert(sizeof(KvfExtensionRecordHead) == 28);

/// The largest payload an entry can hold: the 16-bit entry length less the 24-byte head.
constexpr uint32_t kMaxExtensionPayload = 0xFFFF - sizeof(KvfSubEntryHead);

namespace READ {
/// The read view of an extension record.
class IExtension {
public:
    /// True when an entry of the record has the type GUID.
    virtual bool HasExtension(const GVL::GENERIC::CGuid& type) const = 0;
    /// Lets `target` deserialize itself from the first entry of that type: true. False, target
    /// untouched, when there is none. Exceptions of the target's Deserialize pass through.
    virtual bool GetExtension(const GVL::GENERIC::CGuid& type, ISerializableData& target) const = 0;
    virtual ~IExtension() = default;
};
}  // namespace READ

namespace WRITE {
/// The write view of an extension record.
class IExtension {
public:
    /// Back to a new record; both entry lists emptied.
    virtual void Reset() = 0;
    /// Serializes `object` as an entry of the record. Throws COMRAContentException 2049 "an
    /// extension with the guid <guid> already exists" when the record has an entry of its type,
    /// and 101 when its serialized form exceeds 65,511 bytes; the list is unchanged then.
    virtual void AddExtension(const ISerializableData& object) = 0;
    /// The same into the secondary list (the sub-entries of a quick-information table row).
    virtual void AddExtension2(const ISerializableData& object) = 0;
    /// Calls the visitor's extension visit with this record.
    virtual void Accept(CVisitor& visitor) = 0;
    virtual ~IExtension() = default;
};
}  // namespace WRITE

class CExtensionDataImpl final : public WRITE::IExtension, public READ::IExtension {
public:
    CExtensionDataImpl();
    CExtensionDataImpl(const CExtensionDataImpl&) = delete;
    CExtensionDataImpl& operator=(const CExtensionDataImpl&) = delete;

    // READ
    bool HasExtension(const GVL::GENERIC::CGuid& type) const override;
    bool GetExtension(const GVL::GENERIC::CGuid& type, ISerializableData& target) const override;

    // WRITE
    void Reset() override;
    void AddExtension(const ISerializableData& object) override;
    void AddExtension2(const ISerializableData& object) override;
    void Accept(CVisitor& visitor) override;

    /// Reads the record at the file's position. Throws COMRAContentException 8 for a wrong
    /// identifier and 100 "reading incomplete" for a short read, a record past the file's end,
    /// an entry count the record cannot hold, or an entry whose length is 0, below its head's
    /// length or past the record.
    void Load(CONTAINER::CFileAccessLOWSTDIO& file);
    /// Parses a whole record (at least its declared size) as Load does; `base` is where the
    /// record starts in its file, which failures name.
    void Load(const std::vector<uint8_t>& record, uint64_t base = 0);

    /// 28 + the lengths of the primary entries.
    uint64_t GetRecordSize() const noexcept;
    /// Sets the fixed part's length, count and size and writes the record with the primary
    /// entries. Throws COMRAContentException 101 "writing incomplete" for a short write.
    void Write(CONTAINER::CFileAccessLOWSTDIO& file);
    void Write(CByteSink& sink);
    /// Replaces the primary entries (a copy of another record's, for an extension written anew).
    void SetEntries(const std::vector<KvfSubEntry>& entries);

    /// Owner type, spectrum number and extension number, given when the analysis is written.
    void SetNumbers(uint32_t ownerType, uint32_t spectrumNumber, uint32_t extensionNumber) noexcept;
    const KvfExtensionRecordHead& GetFixedPart() const noexcept { return m_head; }
    const std::vector<KvfSubEntry>& GetEntries() const noexcept { return m_entries; }
    const std::vector<KvfSubEntry>& GetSecondaryEntries() const noexcept { return m_secondaryEntries; }

private:
    static void AddEntry(std::vector<KvfSubEntry>& list, const ISerializableData& object);
    const KvfSubEntry* Find(const GVL::GENERIC::CGuid& type) const;

    KvfExtensionRecordHead m_head{};
    std::vector<KvfSubEntry> m_entries;
    std::vector<KvfSubEntry> m_secondaryEntries;
    std::mutex m_mutex;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
