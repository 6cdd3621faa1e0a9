#pragma once
// The texts of a record that stores them zero-ended, one right after the other behind a fixed
// header, each addressed by an offset: the analysis description and the entries of the
// parameter-definition table.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/record_view.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// The texts read, one per offset, and what the record says against itself about them.
struct KvfRecordTexts {
    std::vector<std::string> texts;
    /// One sentence per contradiction ("the offset 0x6d of its sample name ..."), each saying
    /// what was read in its place.
    std::vector<std::string> faults;
    /// Per fault: the text it is about.
    std::vector<std::size_t> faultOf;
    /// Per offset: a text the record names that could not be read.
    std::vector<bool> lost;
};

/// Reads the texts of `view` (one record, or one entry of a table, offsets relative to its
/// start). `offsets[t]` addresses text t, 0 when it is absent; `names[t]` names it in the
/// sentences ("sample name"); `owner` is how a sentence refers to the record ("its"). An offset
/// inside the `headerSize`-byte header or past the view's end names no text: it is not read here
/// (the caller tells it), and the text before it ends at its first zero byte.
///
/// Each text is the zero-ended text its offset begins, whatever order the fields store their
/// texts in; how a writer pads between texts is its own choice: several texts may share an
/// offset (all but the last in field order are then empty), an empty text may be stored as its
/// zero byte or sit at the view's end, and zero bytes may follow a text's own. Where the bytes
/// contradict that (an offset that begins no text, a text without a zero byte, characters that
/// no offset names), what is read is told: one offset that begins no text beside one text that
/// no offset names is read as that text (the one solution the bytes leave); a text running past
/// another's offset without a zero byte is read, with that one, as the offsets bound them in
/// field order (each to the next offset, the last one to the view's end); any other offset that
/// begins no text is not read. No text is ever read as another's.
KvfRecordTexts ReadZeroEndedTexts(const GVL::GENERIC::RecordView& view, uint64_t headerSize,
                                  const std::vector<uint64_t>& offsets, const char* const* names);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
