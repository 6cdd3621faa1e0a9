#pragma once
// Byte images of KVF variable tables and of the condition records that hold them, built from
// their layouts so that a test shows what it feeds in:
//
//   const auto ints = VarTabBytes(0x0011).Int(7, 0, {42}).Take();
//   const auto record = ConditionRecord(0x2001, {ints});

#include <cstdint>
#include <string>
#include <vector>

#include "omra/src/omrageneric/spectrum_type_key.h"
#include "tests/support/byte_builder.h"

namespace lumivane {
namespace test {

/// One variable table: a 16-byte header, or 20 bytes with a key for the keyed types, then the
/// entries added; Take fills in the record size and the entry count.
class VarTabBytes {
public:
    explicit VarTabBytes(uint16_t type) { Head(type, 16); }
    /// Key bytes as stored: polarity, acquisition mode, MS/MS level, scan mode.
    VarTabBytes(uint16_t type, const QORV::OMRA::SpectrumTypeKey& key) {
        Head(type, 20);
        m_bytes.U8(static_cast<uint8_t>(key.polarity)).U8(static_cast<uint8_t>(key.acquisitionMode));
        m_bytes.U8(static_cast<uint8_t>(key.msmsLevel)).U8(static_cast<uint8_t>(key.scanMode));
    }

    /// Typed entries: 8-byte entry head (length, id, n, kind, reserved), then the values.
    VarTabBytes& Int(uint16_t id, uint8_t kind, const std::vector<int32_t>& values) {
        EntryHead(static_cast<uint16_t>(8 + 4 * values.size()), id, static_cast<uint16_t>(values.size()),
                  kind);
        for (int32_t v : values) m_bytes.I32(v);
        return Counted();
    }
    VarTabBytes& Double(uint16_t id, uint8_t kind, const std::vector<double>& values) {
        EntryHead(static_cast<uint16_t>(8 + 8 * values.size()), id, static_cast<uint16_t>(values.size()),
                  kind);
        for (double v : values) m_bytes.F64(v);
        return Counted();
    }
    /// Each text followed by one NUL.
    VarTabBytes& Strings(uint16_t id, uint8_t kind, const std::vector<std::string>& texts) {
        std::size_t area = 0;
        for (const auto& t : texts) area += t.size() + 1;
        EntryHead(static_cast<uint16_t>(8 + area), id, static_cast<uint16_t>(texts.size()), kind);
        for (const auto& t : texts) m_bytes.CStr(t);
        return Counted();
    }
    /// Legacy value entries: id, then 8 value bytes.
    VarTabBytes& LegacyInt(uint16_t id, int32_t v) {
        m_bytes.U16(id).I32(v).U32(0);
        return Counted();
    }
    VarTabBytes& LegacyDouble(uint16_t id, double v) {
        m_bytes.U16(id).F64(v);
        return Counted();
    }
    /// Legacy string entry: length, id, L, reserved, then the L text bytes (with one NUL).
    VarTabBytes& LegacyString(uint16_t id, const std::string& text) {
        const auto length = static_cast<uint16_t>(text.size() + 1);
        EntryHead(static_cast<uint16_t>(8 + length), id, length, 0);  // L, then 2 reserved bytes
        m_bytes.CStr(text);
        return Counted();
    }
    /// Room to spare in the entry added last (not a legacy value entry): `bytes` more bytes of
    /// `fill` behind its values, its length grown by as many.
    VarTabBytes& Spare(uint16_t bytes, uint8_t fill = 0) {
        m_bytes.Fill(bytes, fill);
        m_entryLength = static_cast<uint16_t>(m_entryLength + bytes);
        m_bytes.PatchU32(m_entry, m_entryLength | uint32_t{m_entryId} << 16);
        return *this;
    }
    /// Raw bytes in the entry area, counted as `entries` entries.
    VarTabBytes& Raw(const std::vector<uint8_t>& bytes, uint16_t entries = 1) {
        m_bytes.Bytes(bytes);
        m_count = static_cast<uint16_t>(m_count + entries - 1);
        return Counted();
    }
    /// Overrides the stored entry count.
    VarTabBytes& Count(uint16_t count) {
        m_forcedCount = count;
        m_countForced = true;
        return *this;
    }

    std::vector<uint8_t> Take() {
        m_bytes.PatchU32(0, static_cast<uint32_t>(m_bytes.Size()));
        m_bytes.PatchU32(12, m_countForced ? m_forcedCount : m_count);  // count, reserved 0
        return m_bytes.Take();
    }

private:
    void Head(uint16_t type, uint32_t headerSize) {
        m_bytes.U32(0).U16(type).U16(0xBFA0).U32(headerSize).U16(0).U16(0);
    }
    void EntryHead(uint16_t length, uint16_t id, uint16_t n, uint8_t kind) {
        m_entry = m_bytes.Size();
        m_entryLength = length;
        m_entryId = id;
        m_bytes.U16(length).U16(id).U16(n).U8(kind).U8(0);
    }
    VarTabBytes& Counted() {
        ++m_count;
        return *this;
    }

    ByteBuilder m_bytes;
    std::size_t m_entry = 0;  ///< where the entry added last starts
    uint16_t m_entryLength = 0;
    uint16_t m_entryId = 0;
    uint16_t m_count = 0;
    uint16_t m_forcedCount = 0;
    bool m_countForced = false;
};

/// A condition record of `type` (20-byte header: size, identifier, region offset, two u32)
/// whose region holds `subRecords`; without a region the offset is 0 and the sub-records stay
/// behind the header unread.
inline std::vector<uint8_t> ConditionRecord(uint16_t type,
                                            const std::vector<std::vector<uint8_t>>& subRecords,
                                            bool withRegion = true, uint32_t at12 = 0, uint32_t at16 = 0) {
    ByteBuilder b;
    b.U32(0).U16(type).U16(0xBFA0).U32(withRegion ? 20 : 0).U32(at12).U32(at16);
    for (const auto& sub : subRecords) b.Bytes(sub);
    b.PatchU32(0, static_cast<uint32_t>(b.Size()));
    return b.Take();
}

}  // namespace test
}  // namespace lumivane
