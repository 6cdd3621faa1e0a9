#pragma once
// The texts of analysis.kvf's analysis description and parameter definitions, laid out in the
// ways a writer may lay them out: a text runs from its offset to the next offset (the last one
// to the record's or entry's end), so the padding between texts and where an empty text points
// are the writer's choice, as is the order it stores the texts in (each offset begins its own
// zero-ended text). Each layout reads as the same texts.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivane {
namespace test {

enum class KvfTextLayout {
    kPacked,        ///< as Lumivane writes: each text and its zero byte, an empty text at offset 0
    kSharedOffset,  ///< an empty text at the next text's offset, or at the end when none follows
    kZeroByte,      ///< an empty text stored as its zero byte at an offset of its own
    kPadded,        ///< four zero bytes behind the header, each text padded to 4 bytes with zeros
    kMixed,         ///< empty texts at shared offsets and as zero bytes in turn, texts padded to 2
    kReversed,      ///< the texts stored in the other order than their fields', the last field's first
};

/// One parameter definition with all six texts: name, group, display name, enumeration text,
/// format and unit (empty: absent).
struct KvfDefinitionTexts {
    uint16_t id = 0;
    uint8_t dataType = 10;  ///< 5 int32, 10 double, 11 string
    uint8_t kind = 0;       ///< 0 single, 1 vector
    std::array<std::string, 6> texts;
};

/// An analysis-description record (type 0x3003) holding texts 0 to 9 in `layout`.
std::vector<uint8_t> KvfDescriptionRecordLaidOut(const std::array<std::string, 10>& texts,
                                                 KvfTextLayout layout, uint16_t instrumentType = 3);

/// A parameter-definition table (type 0x3002) of `entries`, each entry's texts in `layout`.
std::vector<uint8_t> KvfDefinitionsRecordLaidOut(const std::vector<KvfDefinitionTexts>& entries,
                                                 KvfTextLayout layout);

}  // namespace test
}  // namespace lumivane
