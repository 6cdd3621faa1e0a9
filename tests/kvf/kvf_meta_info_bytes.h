#pragma once
// Byte images of the KVF meta-information head, the analysis description, calibration records,
// precursor lists and spectrum-condition records, built from their layouts:
//
//   MetaHead head;
//   head.timeStampBase = 10;
//   const auto record = MetaInfoRecord(head, "name", {DescriptionRecord(texts)});

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"

namespace lumivane {
namespace test {

/// The fields of the 60-byte meta-information head that a test chooses.
struct MetaHead {
    uint32_t analysisValue = 0;
    int32_t headNumber = 0;
    uint32_t timeStampBase = 0;
    uint64_t tickCount = 0;
    int32_t secondHeadNumber = 0;
    uint8_t day = 0;
    uint8_t month = 0;
    int16_t year = 0;
    int16_t utcOffsetMinutes = 0;
    uint16_t millisecond = 0;
    uint8_t second = 0;
    uint8_t minute = 0;
    uint8_t hour = 0;
};

/// The head, the name with its NUL at 60 (none when empty), then the region holding
/// `subRecords` (region offset 0 when `withRegion` is false).
inline std::vector<uint8_t> MetaInfoRecord(const MetaHead& h, const std::string& name,
                                           const std::vector<std::vector<uint8_t>>& subRecords,
                                           bool withRegion = true) {
    const uint32_t nameLength = name.empty() ? 0 : static_cast<uint32_t>(name.size() + 1);
    ByteBuilder b;
    b.U32(0).U32(0xBFA03001).U32(0xBFA00005).U32(name.empty() ? 0 : 60);
    b.U32(withRegion ? 60 + nameLength : 0).U32(h.analysisValue);
    b.U16(static_cast<uint16_t>(nameLength)).U16(0).I32(h.headNumber).U32(h.timeStampBase).U64(h.tickCount);
    b.I32(h.secondHeadNumber).U8(h.day).U8(h.month).I16(h.year).I16(h.utcOffsetMinutes).U16(h.millisecond);
    b.U8(h.second).U8(h.minute).U8(h.hour).U8(0);
    if (!name.empty()) b.CStr(name);
    for (const auto& sub : subRecords) b.Bytes(sub);
    b.PatchU32(0, static_cast<uint32_t>(b.Size()));
    return b.Take();
}

/// The codes of the analysis description.
struct DescriptionCodes {
    uint16_t descriptionCode = 0;
    uint8_t ionSource = 0;
    uint16_t instrumentType = 0;
    uint16_t instrumentSubCode = 0;
    float instrumentValue = 0.0f;
    uint8_t instrumentFlag = 0;
};

/// The 64-byte description header with the given text offsets and size, then `tail`.
inline std::vector<uint8_t> DescriptionBytes(const std::array<uint32_t, 10>& offsets, uint32_t size,
                                             const std::vector<uint8_t>& tail,
                                             const DescriptionCodes& c = {}) {
    ByteBuilder b;
    b.U32(size).U32(0xBFA03003);
    for (uint32_t offset : offsets) b.U32(offset);
    b.U16(c.descriptionCode).U8(c.ionSource).U8(0).U16(c.instrumentType).U16(c.instrumentSubCode);
    b.F32(c.instrumentValue).U8(c.instrumentFlag).Fill(3);
    return b.Bytes(tail).Take();
}

/// A description whose non-empty texts follow the header one after another, each with its NUL.
inline std::vector<uint8_t> DescriptionRecord(const std::array<std::string, 10>& texts,
                                              const DescriptionCodes& codes = {}) {
    std::array<uint32_t, 10> offsets{};
    ByteBuilder tail;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        if (texts[t].empty()) continue;
        offsets[t] = static_cast<uint32_t>(64 + tail.Size());
        tail.CStr(texts[t]);
    }
    return DescriptionBytes(offsets, static_cast<uint32_t>(64 + tail.Size()), tail.Get(), codes);
}

/// A calibration record: 12-byte header (mark 16), then the blob.
inline std::vector<uint8_t> CalibrationRecord(const std::vector<uint8_t>& blob) {
    return ByteBuilder()
        .U32(static_cast<uint32_t>(12 + blob.size()))
        .U32(0xBFA00006)
        .U16(16)
        .U16(0)
        .Bytes(blob)
        .Take();
}

/// A precursor list: 16-byte header {size, identifier, value offset, n, 3 reserved}, then the
/// values (the offset is stored as given, wherever the values are).
inline std::vector<uint8_t> PrecursorRecord(uint32_t valueOffset, uint8_t count,
                                            const std::vector<float>& values) {
    ByteBuilder b;
    b.U32(static_cast<uint32_t>(16 + 4 * values.size())).U32(0xBFA00005).U32(valueOffset).U8(count).Fill(3);
    for (float v : values) b.F32(v);
    return b.Take();
}

/// The fields of the 40-byte spectrum-condition header that a test chooses.
struct SpectrumHead {
    uint32_t segmentNumber = 1;
    uint32_t spectrumNumber = 1;
    uint32_t writerValue = 0;
    uint64_t timeStamp = 0;
    uint8_t polarity = 255;
    uint8_t acquisitionMode = 255;
    uint8_t scanMode = 255;
    float conditionValue = -1.0f;
};

/// The header, then the region holding `subRecords` (region offset 0 when `withRegion` is false).
inline std::vector<uint8_t> SpectrumConditionRecord(const SpectrumHead& h,
                                                    const std::vector<std::vector<uint8_t>>& subRecords,
                                                    bool withRegion = true) {
    ByteBuilder b;
    b.U32(0).U32(0xBFA02002).U32(withRegion ? 40 : 0).U32(h.segmentNumber).U32(h.spectrumNumber);
    b.U32(h.writerValue).U64(h.timeStamp).U8(h.polarity).U8(h.acquisitionMode).U8(h.scanMode).U8(0);
    b.F32(h.conditionValue);
    for (const auto& sub : subRecords) b.Bytes(sub);
    b.PatchU32(0, static_cast<uint32_t>(b.Size()));
    return b.Take();
}

}  // namespace test
}  // namespace lumivane
