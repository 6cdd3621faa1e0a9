#pragma once
// Byte images of quick-information entries, table rows and the quick-information list, built
// from their layouts, and a table writer that appends rows as an acquisition does.

#include <cstdint>
#include <string>
#include <vector>

#include "backends/kvf/container/acquisition_writable_file.h"
#include "foundation/gvl/src/generic/guid.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "omra/src/omracontainer/crc_buffer_access.h"
#include "omra/src/omradef/serializable_data.h"
#include "tests/support/byte_builder.h"

namespace lumivane {
namespace test {

/// The fields of one entry; every field not set keeps its "unset" value.
struct QuickInfoFields {
    int64_t timeStamp = 0;
    uint32_t spectrumNumber = 1;  ///< offset 16
    uint32_t segmentNumber = 1;   ///< offset 20
    uint32_t dataFlags = 0;
    float firstPeakPosition = -1.0f;
    float lastPeakPosition = -1.0f;
    float firstLineValue = -1.0f;
    float highestIntensity = -1.0f;
    float intensitySum = -1.0f;
    uint8_t polarity = 0xFF;
    uint8_t acquisitionMode = 0xFF;
    uint8_t scanMode = 0xFF;
    float conditionValue = -1.0f;
    std::vector<float> precursors;
    std::vector<uint8_t> blob;
};

/// A sub-entry of a table row: the type GUID and the payload bytes.
struct SubEntryImage {
    QORV::GVL::GENERIC::CGuid type;
    std::vector<uint8_t> payload;
};

/// The stored form of `object` behind a sub-entry head naming its type.
inline SubEntryImage SubEntryOf(const QORV::OMRA::ISerializableData& object) {
    QORV::GVL::GENERIC::OHeapBinary out;
    object.Serialize(out);
    return {object.GetTypeGuid(), out.GetBytes()};
}

/// An entry: 60-byte fixed part, the precursors as 32-bit floats, the blob.
inline std::vector<uint8_t> QuickInfoEntryBytes(const QuickInfoFields& fields) {
    const auto arrayBytes = static_cast<uint16_t>(4 * fields.precursors.size());
    const auto length = static_cast<uint16_t>(60 + arrayBytes + fields.blob.size());
    ByteBuilder b;
    b.U16(length)
        .U16(fields.precursors.empty() ? 0 : 60)
        .U16(fields.blob.empty() ? 0 : static_cast<uint16_t>(60 + arrayBytes))
        .U16(0)
        .I64(fields.timeStamp)
        .U32(fields.spectrumNumber)
        .U32(fields.segmentNumber)
        .U32(fields.dataFlags)
        .F32(fields.firstPeakPosition)
        .F32(fields.lastPeakPosition)
        .F32(fields.firstLineValue)
        .F32(fields.highestIntensity)
        .F32(fields.intensitySum)
        .U8(fields.polarity)
        .U8(fields.acquisitionMode)
        .U8(static_cast<uint8_t>(fields.precursors.size()))
        .U8(fields.scanMode)
        .F32(fields.conditionValue)
        .U16(0)
        .U16(0);
    for (float precursor : fields.precursors) b.F32(precursor);
    return b.Bytes(fields.blob).Take();
}

/// A table row: 12-byte head, the entry, the sub-entries (24-byte head each, then the payload).
inline std::vector<uint8_t> TableRowBytes(const QuickInfoFields& fields,
                                          const std::vector<SubEntryImage>& subEntries = {}) {
    const std::vector<uint8_t> entry = QuickInfoEntryBytes(fields);
    ByteBuilder subs;
    for (const SubEntryImage& sub : subEntries) {
        const auto guid = sub.type.ToBytes();
        subs.U16(static_cast<uint16_t>(24 + sub.payload.size()))
            .U16(24)
            .U32(0)
            .Bytes(guid.data(), guid.size())
            .Bytes(sub.payload);
    }
    const auto firstSub = static_cast<uint16_t>(subEntries.empty() ? 0 : 12 + entry.size());
    return ByteBuilder()
        .U32(static_cast<uint32_t>(12 + entry.size() + subs.Size()))
        .U16(12)
        .U16(0)
        .U16(firstSub)
        .U16(static_cast<uint16_t>(subEntries.size()))
        .Bytes(entry)
        .Bytes(subs.Get())
        .Take();
}

/// The quick-information list record of analysis.kvf.
inline std::vector<uint8_t> QuickInfoListRecord(uint32_t timeStampBase,
                                                const std::vector<QuickInfoFields>& entries) {
    ByteBuilder images;
    for (const QuickInfoFields& fields : entries) images.Bytes(QuickInfoEntryBytes(fields));
    return ByteBuilder()
        .U32(static_cast<uint32_t>(20 + images.Size()))
        .U32(0xBFA00008)
        .U16(20)
        .U16(3)
        .U32(timeStampBase)
        .U32(static_cast<uint32_t>(entries.size()))
        .Bytes(images.Get())
        .Take();
}

/// analysis.kvf_xtr as an acquisition writes it: headers and table head at creation, one frame
/// per row, the file-end record when the writer goes away.
class TableWriter {
public:
    explicit TableWriter(const std::string& folder, bool withTableHead = true)
        : m_file(QORV::OMRA::KVF::KvfSideFileKind::kTable) {
        m_file.Create(folder, "analysis.kvf_xtr", QORV::GVL::GENERIC::CGuid());
        if (withTableHead) m_file.WriteTableHead();
    }

    void AppendRow(const std::vector<uint8_t>& row) {
        QORV::OMRA::CONTAINER::CCRCBufferAccess payload;
        payload.Write(row.data(), static_cast<uint32_t>(row.size()));
        m_file.WriteFramed(payload);
    }

    /// Writes raw bytes (part of a frame).
    void AppendBytes(const std::vector<uint8_t>& bytes) {
        QORV::OMRA::KVF::WriteToFile(m_file.GetFile(), bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    QORV::OMRA::KVF::CAcquisitionWritableFile& File() { return m_file; }

private:
    QORV::OMRA::KVF::CAcquisitionWritableFile m_file;
};

}  // namespace test
}  // namespace lumivane
