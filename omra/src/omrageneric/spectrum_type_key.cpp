/*
 * Compares, orders, combines and stores spectrum keys made of four independent codes, each of
 * which may be a wildcard or invalid. Intersect combines code by code, so a mismatch in one code
 * marks only that code, and IsValid on the result tells whether the keys matched. Writer and
 * reader share KeyMagic and KeyVersion and must keep the same field order.
 */
#include "omra/src/omrageneric/spectrum_type_key.h"

#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/version_number.h"

namespace QORV {
namespace OMRA {

using GVL::GENERIC::CMagicNumber;
using GVL::GENERIC::CVersionNumber;
using GVL::GENERIC::IBinaryBase;
using GVL::GENERIC::OBinaryBase;

namespace {

const CMagicNumber& KeyMagic() {
    static const CMagicNumber magic("SpectrumTypeKey");
    return magic;
}

// Built on use, so a static initialiser elsewhere can write a key.
CVersionNumber KeyVersion() { return CVersionNumber(1, 0); }

// With 254 as wildcard and 255 as invalid, (254, 1) and (1, 254) give 1, (254, 254) gives 254 and
// (0, 1) gives 255. An invalid code survives a wildcard: (254, 255) gives 255.
int32_t IntersectCode(int32_t a, int32_t b, int32_t any, int32_t invalid) {
    if (a == b || a == any || b == any) return a == any ? b : a;
    return invalid;
}

}  // namespace

bool SpectrumTypeKey::IsValid() const noexcept {
    return polarity != kInvalidCode && acquisitionMode != kInvalidCode && scanMode != kInvalidCode &&
           msmsLevel != kInvalidLevel;
}

bool SpectrumTypeKey::operator==(const SpectrumTypeKey& other) const noexcept {
    return polarity == other.polarity && acquisitionMode == other.acquisitionMode &&
           scanMode == other.scanMode && msmsLevel == other.msmsLevel;
}

int SpectrumTypeKey::WildcardCount() const noexcept {
    return (polarity == kAnyCode ? 1 : 0) + (acquisitionMode == kAnyCode ? 1 : 0) +
           (scanMode == kAnyCode ? 1 : 0) + (msmsLevel == kAnyLevel ? 1 : 0);
}

// Comparing wildcard counts first makes an ordered map visit specific keys before general ones:
// (1, 0, 0, 2) comes before (0, 254, 0, 2).
bool SpectrumTypeKey::operator<(const SpectrumTypeKey& other) const noexcept {
    const int mine = WildcardCount();
    const int theirs = other.WildcardCount();
    if (mine != theirs) return mine < theirs;
    if (polarity != other.polarity) return polarity < other.polarity;
    if (acquisitionMode != other.acquisitionMode) return acquisitionMode < other.acquisitionMode;
    if (scanMode != other.scanMode) return scanMode < other.scanMode;
    // As an unsigned number the invalid level -1 becomes 4294967295 and sorts after the other
    // levels.
    return static_cast<uint32_t>(msmsLevel) < static_cast<uint32_t>(other.msmsLevel);
}

// For example, (0, 254, 2, 0) and (0, 1, 254, 2) give (0, 1, 2, 2).
SpectrumTypeKey SpectrumTypeKey::Intersect(const SpectrumTypeKey& other) const noexcept {
    return SpectrumTypeKey(IntersectCode(polarity, other.polarity, kAnyCode, kInvalidCode),
                           IntersectCode(acquisitionMode, other.acquisitionMode, kAnyCode, kInvalidCode),
                           IntersectCode(scanMode, other.scanMode, kAnyCode, kInvalidCode),
                           IntersectCode(msmsLevel, other.msmsLevel, kAnyLevel, kInvalidLevel));
}

OBinaryBase& WriteSpectrumTypeKey(OBinaryBase& out, const SpectrumTypeKey& key) {
    out << KeyMagic() << KeyVersion();
    out << key.polarity << key.acquisitionMode << key.scanMode << key.msmsLevel;
    return out;
}

IBinaryBase& ReadSpectrumTypeKey(IBinaryBase& in, SpectrumTypeKey& key) {
    in >> KeyMagic();
    CVersionNumber version;
    in >> version;
    if (version.AsLong() < KeyVersion().AsLong()) return in;
    // The codes go into a local key first, so a read that throws midway leaves the caller's key
    // whole.
    SpectrumTypeKey read;
    in >> read.polarity >> read.acquisitionMode >> read.scanMode >> read.msmsLevel;
    key = read;
    return in;
}

}  // namespace OMRA
}  // namespace QORV
