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
/// Each text runs to the next offset, the last one to the view's end, and loses its trailing
/// zero bytes; a text whose bound is not behind its offset is empty. How a writer pads between
/// texts is its own choice: several texts may share an offset, an empty text may be stored as
/// its zero byte or sit at the view's end, and zero bytes may follow a text's own. Where the
/// bytes contradict that (a text without a zero byte before its bound, or with characters behind
/// it there; characters that no text's span reaches), the record is read as its bytes bear out:
/// when its zero-ended texts are as many as its offsets, each text is the one at its place;
/// otherwise each text whose start is borne out is read up to its first zero byte and the others
/// are lost.
KvfRecordTexts ReadZeroEndedTexts(const GVL::GENERIC::RecordView& view, uint64_t headerSize,
                                  const std::vector<uint64_t>& offsets, const char* const* names);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
