#pragma once
// Anonymous data blocks (type 0x4002): serialized objects that other software attached to an
// analysis, each tagged with the GUID of its type and a key. extension.kvf holds them one per
// checksummed frame; the meta information of analysis.kvf holds them in its region, behind the
// definition table.
//
// Block (little-endian): a 36-byte fixed part {u32 size including the data, u32 identifier
// 0xBFA04002, u32 offset of the data from the block start (at least 36), u32 key, 16-byte type
// GUID, u32 reserved}, then the data up to the size. Its first 12 bytes are the common head of
// a data block (size, type word, one word), so the meta information writes it as one.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/guid.h"
#include "foundation/gvl/src/generic/record_view.h"
#include "omra/src/omracontainer/crc_buffer_access.h"
#include "omra/src/omradef/anonymous_data.h"

namespace QORV {
namespace OMRA {
namespace KVF {

#pragma pack(push, 1)
/// The fixed part of an anonymous data block.
struct KvfAnonymousBlockHead {
    uint32_t size;        ///< the whole block, fixed part and data
    uint32_t identifier;  ///< 0xBFA04002
    uint32_t dataOffset;  ///< from the block's start; at least 36
    uint32_t key;         ///< handed out with the block
    uint8_t typeGuid[16];
    uint32_t reserved;  ///< not read; 0 when written
};
#pragma pack(pop)
static_assert(sizeof(KvfAnonymousBlockHead) == 36);

/// One anonymous data block.
class CAnonymousDataImpl final : public IAnonymousData {
public:
    CAnonymousDataImpl() = default;

    /// Reads the block that starts at the payload's position and ends within it, and moves the
    /// position behind the block. Throws as Parse (view).
    void Parse(CONTAINER::CCRCBufferAccess& payload);
    /// Reads the block at the start of `record`, which must hold it whole; `typeCheckOffset` is
    /// the offset a wrong type names. Returns the block's size. Throws COMRAContentException 8 for
    /// another record type, and 100 "reading incomplete" for a fixed part cut short, a size below
    /// the fixed part or past the view, or a data offset inside the fixed part or past the size.
    /// The block is unchanged when it throws.
    uint64_t Parse(const GVL::GENERIC::RecordView& record, uint64_t typeCheckOffset);

    void GetGuid(GVL::GENERIC::CGuid& guid) const override;
    void GetData(std::vector<uint8_t>& data) const override { data = m_data; }
    bool Deserialize(ISerializableData& target) const override;

    uint32_t GetKey() const noexcept { return m_head.key; }
    const KvfAnonymousBlockHead& GetFixedPart() const noexcept { return m_head; }

private:
    KvfAnonymousBlockHead m_head{};
    std::vector<uint8_t> m_data;
};

/// Blocks as the readers hand them out: the block's key and the block.
using AnonymousDataList = std::vector<std::pair<uint32_t, std::shared_ptr<IAnonymousData>>>;

/// The bytes of a block holding `data` right behind its fixed part, reserved word 0. Data too
/// large for the 32-bit size throws COMRAContentException 101 "writing incomplete".
std::vector<uint8_t> MakeAnonymousDataRecord(const GVL::GENERIC::CGuid& type, uint32_t key,
                                             const std::vector<uint8_t>& data);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
