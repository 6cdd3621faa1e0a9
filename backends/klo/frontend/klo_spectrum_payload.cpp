/*
 * Finds tagged items inside a spectrum payload and extracts precursor masses from them, with all
 * reads going through a RecordView. SpectrumPayloadView ties the view to the fault handler here,
 * so a fault it reports becomes a COMRAContentException naming the payload kind and offset. From
 * that view LineItemArea cuts the item area, FindItem walks it by item length, and
 * ReadPrecursorItem decodes a found item.
 */
#include "backends/klo/frontend/klo_spectrum_payload.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace KLO {

namespace {

/// Item head: u16 length (the whole item), u16 tag.
constexpr uint64_t kItemHeadSize = 8;
constexpr uint64_t kItemTagField = 2;
/// Precursor item: u16 form at 6; fixed form values from 8; list form count at 12, values from 16.
constexpr uint64_t kPrecursorFormField = 6;
constexpr uint64_t kPrecursorFixedValues = 8;
constexpr int kPrecursorFixedCount = 4;
constexpr uint64_t kPrecursorListCountField = 12;
constexpr uint64_t kPrecursorListValues = 16;

}  // namespace

void ThrowKloPayloadDamage(const char* kind, uint64_t offset, const std::string& detail) {
    // The offset counts from the payload's start: a compressed payload has no file offset.
    char at[48];
    std::snprintf(at, sizeof at, ", 0x%" PRIx64 " bytes into its payload: ", offset);
    throw COMRAContentException(OmraError::ReadingIncomplete, __FILE__, __LINE__,
                                std::string(kind != nullptr ? kind : "KLO payload") + at + detail);
}

void ThrowKloSpectrumPayloadFault(const GVL::GENERIC::RecordFault& fault) {
    // The longest text, with two 16-digit numbers, takes 77 bytes including the terminator.
    char detail[96];
    std::snprintf(detail, sizeof detail, "reading incomplete: 0x%" PRIx64 " bytes needed, 0x%" PRIx64 " left",
                  fault.wanted, fault.left);
    ThrowKloPayloadDamage(fault.kind, fault.offset, detail);
}

RecordView SpectrumPayloadView(const GVL::GENERIC::CBinary& payload, const char* kind) {
    return RecordView(payload.GetData(), payload.GetSize(), kind, ThrowKloSpectrumPayloadFault);
}

RecordView LineItemArea(const RecordView& payload) {
    // Offset and length both come from the payload itself; the offset counts from the payload's
    // start.
    const uint32_t offset = payload.Load<uint32_t>(kLineItemAreaOffsetField);
    const uint32_t length = payload.Load<uint32_t>(kLineItemAreaLengthField);
    return payload.Sub(offset, length);
}

// Returns the first item with the tag; `item` is left unchanged when the result is false.
bool FindItem(const RecordView& area, uint16_t tag, RecordView& item) {
    uint64_t p = 0;
    // A remainder of 8 bytes or fewer ends the walk.
    while (p + kItemHeadSize < area.size()) {
        const uint16_t length = area.Load<uint16_t>(p);
        // A zero length would leave `p` in place and loop forever.
        if (length == 0) return false;
        if (area.Load<uint16_t>(p + kItemTagField) == tag) {
            item = area.Sub(p, length);
            return true;
        }
        p += length;
    }
    return false;
}

// Appends to `masses` without clearing it; an unknown form adds nothing.
void ReadPrecursorItem(const RecordView& item, std::vector<double>& masses) {
    const uint16_t form = item.Load<uint16_t>(kPrecursorFormField);
    if (form == kPrecursorFixedForm) {
        // Up to four values; the first 0.0 ends the list.
        for (int i = 0; i < kPrecursorFixedCount; ++i) {
            const float value = item.Load<float>(kPrecursorFixedValues + 4u * static_cast<uint64_t>(i));
            // Values 500.5, 0, 300, 0 therefore yield only 500.5.
            if (value == 0.0f) break;
            masses.push_back(static_cast<double>(value));
        }
    } else if (form == kPrecursorListForm) {
        const int32_t count = item.Load<int32_t>(kPrecursorListCountField);
        // A negative count must not reach the unsigned casts below, where it would become huge.
        if (count <= 0) return;
        // Requested before the reserve, so the view sees the count first: 3 values need 12 bytes
        // from offset 16.
        const uint8_t* values = item.Bytes(kPrecursorListValues, 4u * static_cast<uint64_t>(count));
        masses.reserve(masses.size() + static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            float value = 0.0f;
            // Copied bytewise because the payload need not be aligned for float.
            std::memcpy(&value, values + 4 * static_cast<std::size_t>(i), sizeof value);
            masses.push_back(static_cast<double>(value));
        }
    }
}

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
