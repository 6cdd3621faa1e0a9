#pragma once
// The reader of extension.kvf: serialized objects that other software attached to an analysis,
// each in an anonymous data block of its own checksummed frame, tagged with its type GUID and a
// key naming the item it belongs to. The reader hands out the blocks of one type in file order;
// the KLO reader takes the enhanced MS/MS data of an analysis from here.
//
// Block (frame payload, little-endian): a 36-byte fixed part {u32 size including the data,
// u32 identifier 0xBFA04002, u32 offset of the data from the block start (at least 36), u32 key,
// 16-byte type GUID, u32 reserved}, then the data up to the size.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/acquisition_readable_file.h"
#include "foundation/gvl/src/generic/guid.h"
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

    /// Reads the block that starts at the payload's position and ends within it. Throws
    /// COMRAContentException 8 for another record type, and 100 "reading incomplete" for a fixed
    /// part cut short, a size below the fixed part or past the payload, or a data offset inside
    /// the fixed part or past the size. The block is unchanged when it throws.
    void Parse(CONTAINER::CCRCBufferAccess& payload);

    void GetGuid(GVL::GENERIC::CGuid& guid) const override;
    void GetData(std::vector<uint8_t>& data) const override { data = m_data; }
    bool Deserialize(ISerializableData& target) const override;

    uint32_t GetKey() const noexcept { return m_head.key; }
    const KvfAnonymousBlockHead& GetFixedPart() const noexcept { return m_head; }

private:
    KvfAnonymousBlockHead m_head{};
    std::vector<uint8_t> m_data;
};

/// Blocks as the extension reader hands them out: the block's key and the block.
using AnonymousDataList = std::vector<std::pair<uint32_t, std::shared_ptr<IAnonymousData>>>;

namespace READ {
/// The extension file of an analysis.
class IAnalysisExtension {
public:
    /// True when extension.kvf exists but an acquisition holds it.
    virtual bool IsBeingAcquired() const = 0;
    /// The container GUID of the file's library header as text.
    virtual void GetContainerGuid(std::string& text) const = 0;
    /// From the first block on: `blocks` emptied, then filled with the blocks whose type GUID
    /// equals `typeGuid` (its text in either case), in file order. True when any was found.
    virtual bool GetAll(AnonymousDataList& blocks, const std::string& typeGuid) = 0;
    /// Continues after the last block read and appends the blocks of the type of `blocks`'
    /// first block, so blocks an acquisition appended meanwhile are picked up. False without
    /// reading when `blocks` is empty; otherwise whether `blocks` holds any.
    virtual bool ReadMore(AnonymousDataList& blocks) = 0;
    virtual ~IAnalysisExtension() = default;
};
}  // namespace READ

class CAnalysisReadExtensionImpl final : public READ::IAnalysisExtension {
public:
    /// Opens extension.kvf in `folder` (or `folder` itself when it names the file). The
    /// failures of CAcquisitionReadableFile::Open leave as its exceptions (missing file: 120).
    explicit CAnalysisReadExtensionImpl(const std::string& folder);
    CAnalysisReadExtensionImpl(const CAnalysisReadExtensionImpl&) = delete;
    CAnalysisReadExtensionImpl& operator=(const CAnalysisReadExtensionImpl&) = delete;

    bool IsBeingAcquired() const override;
    void GetContainerGuid(std::string& text) const override;
    bool GetAll(AnonymousDataList& blocks, const std::string& typeGuid) override;
    bool ReadMore(AnonymousDataList& blocks) override;

private:
    // Appends the matching blocks from the file's position until the file ends or a frame is
    // absent, damaged or holds no anonymous data block.
    bool ReadMatching(AnonymousDataList& blocks, const std::string& typeGuid);

    CAcquisitionReadableFile m_file;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
