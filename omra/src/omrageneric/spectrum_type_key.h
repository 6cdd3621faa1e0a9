#pragma once
// SpectrumTypeKey: the kind of a spectrum (polarity, acquisition mode, scan mode, MS/MS level),
// which calibration informations and keyed segment values are looked up by.
//
// The first three codes use 254 for "any" and 255 for "invalid"; the MS/MS level uses 0 for
// "any" and -1 for "invalid". Scan-mode codes: 0 MS scan, 1 high-resolution MS scan, 2 MS/MS
// scan, 3 high-resolution MS/MS scan, 4 CID MS/MS scan.
//
// Stored form: the "SpectrumTypeKey" magic, version 1.0, then the four codes as 32-bit integers
// in field order.

#include <cstdint>

#include "foundation/gvl/src/generic/binary_stream.h"

namespace QORV {
namespace OMRA {

class SpectrumTypeKey {
public:
    static constexpr int32_t kAnyCode = 254;
    static constexpr int32_t kInvalidCode = 255;
    static constexpr int32_t kAnyLevel = 0;
    static constexpr int32_t kInvalidLevel = -1;

    /// The default key (254, 254, 254, 0): any spectrum.
    SpectrumTypeKey() noexcept = default;
    SpectrumTypeKey(int32_t polarityCode, int32_t acquisitionModeCode, int32_t scanModeCode,
                    int32_t msmsLevelCode) noexcept
        : polarity(polarityCode),
          acquisitionMode(acquisitionModeCode),
          scanMode(scanModeCode),
          msmsLevel(msmsLevelCode) {}

    /// False when any of the first three codes is 255 or the MS/MS level is -1.
    bool IsValid() const noexcept;

    /// All four codes equal.
    bool operator==(const SpectrumTypeKey& other) const noexcept;
    bool operator!=(const SpectrumTypeKey& other) const noexcept { return !(*this == other); }
    /// A strict order for maps: the key with fewer wildcards first; then the first three codes
    /// as signed numbers, then the MS/MS level as an unsigned number.
    bool operator<(const SpectrumTypeKey& other) const noexcept;

    /// Per code the common value: equal codes, or the specific one when the other is the
    /// wildcard; otherwise 255 (-1 for the MS/MS level). The result is valid exactly when both
    /// keys match each other.
    SpectrumTypeKey Intersect(const SpectrumTypeKey& other) const noexcept;

    /// The number of wildcard codes (254 in the first three, 0 in the MS/MS level).
    int WildcardCount() const noexcept;

    int32_t polarity = kAnyCode;
    int32_t acquisitionMode = kAnyCode;
    int32_t scanMode = kAnyCode;
    int32_t msmsLevel = kAnyLevel;
};

/// Writes the stored form.
GVL::GENERIC::OBinaryBase& WriteSpectrumTypeKey(GVL::GENERIC::OBinaryBase& out, const SpectrumTypeKey& key);
/// Reads the stored form: the magic must match (GVL code 25); a stored version of 1.0 or later
/// reads the four codes, an older one leaves `key` as it was.
GVL::GENERIC::IBinaryBase& ReadSpectrumTypeKey(GVL::GENERIC::IBinaryBase& in, SpectrumTypeKey& key);

}  // namespace OMRA
}  // namespace QORV
