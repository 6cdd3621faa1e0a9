/*
 * Serializes description texts and parameter definitions into byte records whose text placement
 * follows a chosen layout. Both public functions first have the shared helper build the text area
 * and fill the offsets, because the header written before that area needs its size and offsets.
 */
#include "tests/support/kvf_text_layouts.h"

#include <stdexcept>

#include "tests/support/byte_builder.h"

namespace lumivane {
namespace test {

namespace {

// The text area behind a header of `headerSize` bytes, and each text's offset, in `layout`.
template <std::size_t N>
std::vector<uint8_t> TextArea(const std::array<std::string, N>& texts, KvfTextLayout layout,
                              std::size_t headerSize, std::array<uint32_t, N>& offsets) {
    ByteBuilder area;
    // Alignment counts from the record's or entry's start, header included: behind a 20-byte
    // header, 7 area bytes reach 27, so padding to 4 adds one zero.
    const auto padTo = [&](std::size_t multiple) {
        while ((headerSize + area.Size()) % multiple != 0) area.U8(0);
    };
    if (layout == KvfTextLayout::kPadded) area.Fill(4);
    std::size_t empties = 0;
    for (std::size_t k = 0; k < N; ++k) {
        // Only the storage order is reversed; offsets stay indexed by field, so the header order
        // is unchanged.
        const std::size_t t = layout == KvfTextLayout::kReversed ? N - 1 - k : k;
        const auto here = static_cast<uint32_t>(headerSize + area.Size());
        if (texts[t].empty()) {
            // Short-circuiting advances the counter only for kMixed: its first empty text shares
            // an offset, its second gets a zero byte.
            const bool zeroByte =
                layout == KvfTextLayout::kZeroByte || (layout == KvfTextLayout::kMixed && empties++ % 2 == 1);
            const bool shared = layout == KvfTextLayout::kSharedOffset || layout == KvfTextLayout::kMixed;
            // A shared offset appends nothing, so the next stored text starts at this same
            // position.
            offsets[t] = zeroByte || shared ? here : 0;
            if (zeroByte) area.U8(0);
            continue;
        }
        offsets[t] = here;
        area.CStr(texts[t]);
        if (layout == KvfTextLayout::kPadded) padTo(4);
        if (layout == KvfTextLayout::kMixed) padTo(2);
    }
    return area.Take();
}

// Throws instead of truncating a length that does not fit its field.
uint32_t Size32(std::size_t size) {
    if (size > 0xFFFFFFFFu) throw std::length_error("record too large");
    return static_cast<uint32_t>(size);
}

uint16_t Size16(std::size_t size) {
    if (size > 0xFFFFu) throw std::length_error("entry too large");
    return static_cast<uint16_t>(size);
}

}  // namespace

std::vector<uint8_t> KvfDescriptionRecordLaidOut(const std::array<std::string, 10>& texts,
                                                 KvfTextLayout layout, uint16_t instrumentType) {
    std::array<uint32_t, 10> offsets{};
    // 64 is the header size: 8 bytes of size and type, 40 of offsets, 16 of fixed fields.
    const std::vector<uint8_t> area = TextArea(texts, layout, 64, offsets);
    ByteBuilder b;
    b.U32(Size32(64 + area.size())).U32(0xBFA03003);
    for (uint32_t offset : offsets) b.U32(offset);
    b.U16(1).U8(2).U8(0).U16(instrumentType).U16(0).F32(1.5f).U8(0).Fill(3);
    return b.Bytes(area).Take();
}

std::vector<uint8_t> KvfDefinitionsRecordLaidOut(const std::vector<KvfDefinitionTexts>& entries,
                                                 KvfTextLayout layout) {
    ByteBuilder all;
    for (const KvfDefinitionTexts& entry : entries) {
        std::array<uint32_t, 6> offsets{};
        const std::vector<uint8_t> area = TextArea(entry.texts, layout, 20, offsets);
        // The entry's length includes its 20-byte head: 8 bytes here plus six 2-byte offsets.
        all.U16(Size16(20 + area.size())).U16(entry.id).U8(entry.dataType).U8(1).U8(entry.kind).U8(0);
        for (uint32_t offset : offsets) all.U16(Size16(offset));
        all.Bytes(area);
    }
    return ByteBuilder()
        .U32(Size32(12 + all.Size()))
        .U32(0xBFA03002)
        .U16(12)
        .U16(Size16(entries.size()))
        .Bytes(all.Get())
        .Take();
}

}  // namespace test
}  // namespace lumivane
