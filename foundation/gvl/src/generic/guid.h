#pragma once
// CGuid: the 16-byte identifier of analyses, segments, spectra, calibrations, container types,
// stored data types and compression plug-ins.
//
// The value is the GUID structure: Data1 (u32), Data2 (u16), Data3 (u16), Data4 (8 bytes).
// Its 16-byte stored form is that structure's memory image on a little-endian machine: Data1,
// Data2 and Data3 little-endian, then the Data4 bytes. That is not the byte order of the text
// form, which writes Data1, Data2 and Data3 as numbers (most significant digit first):
//   text "00112233-4455-6677-8899-aabbccddeeff"
//   bytes 33 22 11 00 55 44 77 66 88 99 aa bb cc dd ee ff

#include <array>
#include <cstdint>
#include <string>

#include "foundation/gvl/src/generic/binary_stream.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

/// The raw GUID structure.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

class CGuid {
public:
    /// Bytes of the stored form.
    static constexpr std::size_t kByteSize = 16;

    /// The nil GUID (all zero).
    CGuid() noexcept : m_guid{} {}
    /// Parses 36 characters "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (hexadecimal digits of
    /// either case), or those 36 inside "{...}" or "(...)". Throws GuidGenerationException for
    /// any other text.
    explicit CGuid(const std::string& text);
    /// The given structure, copied as it is.
    explicit CGuid(const GUID& raw) noexcept : m_guid(raw) {}
    CGuid(const CGuid&) noexcept = default;
    CGuid& operator=(const CGuid&) noexcept = default;
    /// Copies the 16 bytes of the structure.
    CGuid& operator=(const GUID& raw) noexcept {
        m_guid = raw;
        return *this;
    }
    ~CGuid() = default;

    /// A new random (version 4) GUID. Throws GuidGenerationException when the system's
    /// random source fails.
    static CGuid Create();

    bool IsNil() const noexcept;
    /// True when the GUID is not nil.
    explicit operator bool() const noexcept { return !IsNil(); }

    bool operator==(const CGuid& other) const noexcept;
    bool operator!=(const CGuid& other) const noexcept { return !(*this == other); }
    /// Data1, then Data2, then Data3 as unsigned numbers, then the Data4 bytes one by one.
    bool operator<(const CGuid& other) const noexcept { return Compare(other) < 0; }
    /// -1, 0 or 1 in the order of operator<.
    int Compare(const CGuid& other) const noexcept;

    /// 36 characters, lower-case hexadecimal, groups of 8, 4, 4, 4 and 12 joined by '-', no
    /// braces.
    std::string ToString() const;

    /// Copies the structure out.
    void GetGUID(GUID& out) const noexcept { out = m_guid; }

    /// The 16-byte stored form (see the top of this file).
    std::array<uint8_t, kByteSize> ToBytes() const noexcept;
    /// The GUID whose stored form is the 16 bytes at `bytes`.
    static CGuid FromBytes(const uint8_t* bytes) noexcept;

private:
    GUID m_guid;
};

/// Writes the 16-byte stored form.
OBinaryBase& operator<<(OBinaryBase& out, const CGuid& guid);
/// Reads the 16-byte stored form; `guid` changes only when all 16 bytes were read.
IBinaryBase& operator>>(IBinaryBase& in, CGuid& guid);

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
