#pragma once
// KeltraParameterTable: the parameter definition table of the Voxen writer, a 77,056-byte
// little-endian image that every experiment-folder writer copies and fills through its
// parameter set (CKeltraPar).
//
// The image is a sequence of records, each a 24-byte header and its value area:
//   0  name, at most 7 characters, NUL-padded to 8 bytes
//   8  int32  size of the value area
//   12 uint32 flags: bits 0-7 the groups (parameter files) the record belongs to, bits 16-19 the
//             value type, bit 20 "array": the value lies in the variable section
//   16 uint32 enumeration list (always 0), 20 uint32 reserved (0), 24 the value area
// Fixed section (offset 0): 383 records of 32 bytes sorted by name, "A000" first (its value
// holds the record count and the table length), "Zzzz" last. Scalars keep their value there;
// array and text parameters keep the marker "ZZ00". Variable section (offset 12,256): one record
// per array or text parameter in name order, then "ENDE" at 77,024; four zero bytes close the
// image.
//
// The records are described once in keltra_parameter_table.cpp (name, groups, type, array,
// size, initial value); the image is built from that description on first use.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// The value types of the flags word (bits 16-19).
enum class KeltraValueType : std::uint32_t {
    Integer = 1,
    Float = 3,
    Double = 4,
    Enumeration = 5,  ///< stored as its ordinal
    Boolean = 6,      ///< 0 or 1
    Character = 8,
};

/// The groups of the flags word (bits 0-7): which parameter file a record is written to.
enum KeltraGroup : std::uint32_t {
    kKeltraGroupSetup = 1,
    kKeltraGroupAcqu = 2,
    kKeltraGroupProc = 4,
    kKeltraGroupPlot = 8,
    kKeltraGroupDispl = 16,
    kKeltraGroupCurd = 32,
    kKeltraGroupOutd = 64,
    kKeltraGroupMisc = 128,
};

class KeltraParameterTable {
public:
    KeltraParameterTable() = delete;

    static constexpr std::size_t kImageBytes = 77056;
    /// The length the header record states: the image without its four closing zero bytes.
    static constexpr std::int32_t kTableLength = 77052;
    static constexpr std::size_t kRecordHeaderBytes = 24;
    static constexpr std::size_t kFixedRecordBytes = 32;
    static constexpr std::size_t kFixedValueBytes = 8;
    static constexpr std::int32_t kFixedRecordCount = 383;
    static constexpr std::size_t kVariableSectionOffset = 12256;
    static constexpr std::size_t kEndRecordOffset = 77024;
    static constexpr std::size_t kNameBytes = 8;

    static constexpr std::uint32_t kGroupMask = 0xFFu;
    static constexpr unsigned kTypeShift = 16;
    static constexpr std::uint32_t kTypeMask = 0xFu;
    static constexpr std::uint32_t kArrayFlag = 1u << 20;

    static constexpr char kHeaderName[] = "A000";
    static constexpr char kClosingName[] = "Zzzz";
    static constexpr char kEndName[] = "ENDE";
    /// The first bytes of the value area of a fixed record whose value lies in the variable section.
    static constexpr char kArrayMarker[] = "ZZ00";

    /// The image, built on first use and never changed.
    static const std::vector<std::uint8_t>& Image();

    /// A private, modifiable copy of the image for one writer.
    static std::vector<std::uint8_t> Copy() { return Image(); }
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
