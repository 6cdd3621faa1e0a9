#pragma once
// The two payloads of a KLO spectrum as stored in its data blocks, read field by field through a
// checked RecordView: the line-data payload (a fixed head, an item area of tagged items, then
// the lines) and the profile-data payload (a fixed 96-byte head, a head extension, then the
// point words, plain or zero-suppressed).
//
//   const RecordView payload = SpectrumPayloadView(bytes, "line-data block of spectrum 7");
//   const RecordView area = LineItemArea(payload);   // checked against the payload
//   RecordView item;
//   if (FindItem(area, kPrecursorItemTag, item)) ReadPrecursorItem(item, masses);
//
// Every field or count that points outside its block fails with COMRAContentException 100
// ("line-data block of spectrum 7, 0x38 bytes into its payload: reading incomplete: 0x4 bytes
// needed, 0x0 left"): the offset counts from the payload's start, as a compressed payload has no
// file offset.

#include <cstdint>
#include <string>
#include <vector>

#include "backends/klo/frontend/klo_global_data.h"
#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/record_view.h"

namespace QORV {
namespace OMRA {
namespace KLO {

using GVL::GENERIC::RecordView;

/// Line-data payload head.
constexpr uint64_t kLineItemAreaOffsetField = 8;
constexpr uint64_t kLineItemAreaLengthField = 32;
constexpr uint64_t kLineCountField = 56;
constexpr uint64_t kLineConstantField = 68;
/// One line: float raw position, float intensity.
constexpr uint64_t kLineSize = 8;

/// Profile-data payload head.
constexpr uint64_t kProfileLengthField = 0;
constexpr uint64_t kProfileFormField = 4;
constexpr uint64_t kProfileExtensionField = 48;
constexpr uint64_t kProfileConstantField = 72;
constexpr uint64_t kProfileFirstIndexField = 80;
constexpr uint64_t kProfileLastIndexField = 84;
constexpr uint64_t kProfileHeadSize = 96;
/// The point-data form of zero-suppressed profiles; every other value is plain.
constexpr uint32_t kZeroSuppressedForm = 0x80030001u;

/// Items of the line data's item area (item 8, the parameter values, is kParameterValuesTag).
constexpr uint16_t kPrecursorItemTag = 10;
/// Forms of the precursor item: four fixed values, or a counted list.
constexpr uint16_t kPrecursorFixedForm = 0xBFA0;
constexpr uint16_t kPrecursorListForm = 0xBFA1;

/// The most lines or profile points one spectrum may declare; more is std::length_error.
constexpr uint64_t kMaxSpectrumCount = 0x1FFFFFFF;
/// The most points a zero-suppressed profile may declare: a handful of words could otherwise ask
/// for gigabytes of zeros. More is std::length_error.
constexpr uint64_t kMaxZeroSuppressedPoints = 16u * 1024u * 1024u;

/// Throws COMRAContentException 100 for content of `kind` at payload offset `offset` that
/// contradicts its block: "<kind>, 0x30 bytes into its payload: <detail>" ("jump to point 99
/// outside 100 to 109").
[[noreturn]] void ThrowKloPayloadDamage(const char* kind, uint64_t offset, const std::string& detail);

/// The checked view's handler for spectrum payloads: a refused read, worded by ThrowKloPayloadDamage
/// with "reading incomplete: 0x4 bytes needed, 0x0 left".
[[noreturn]] void ThrowKloSpectrumPayloadFault(const GVL::GENERIC::RecordFault& fault);

/// A checked view of `payload`, named `kind` (which must outlive the view).
RecordView SpectrumPayloadView(const GVL::GENERIC::CBinary& payload, const char* kind);

/// The item area of a line-data payload; an area that does not lie inside the payload fails.
RecordView LineItemArea(const RecordView& payload);

/// The first item of `tag` in the item area: true with `item` viewing its bytes (length and tag
/// included). The walk looks at an item only while its 8-byte head lies inside the area, stops
/// at an item length of 0, and fails when the found item runs past the area.
bool FindItem(const RecordView& area, uint16_t tag, RecordView& item);

/// The precursor m/z values of a precursor item, appended to `masses`: the fixed form's values
/// up to the first 0.0, or the list form's counted values; any other form gives none.
void ReadPrecursorItem(const RecordView& item, std::vector<double>& masses);

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
