/*
 * Compresses a spectrum's two file names into capital-letter masks and rebuilds the full paths on
 * request. Keep tries the compact form first and falls back to a whole copy when either path
 * cannot be rebuilt exactly or a peak-list file is present. Names reverses whichever form was
 * chosen, so it must get the same folder text that Keep was given. CaseMaskOf and SpellingOf are
 * inverse steps and must agree on bit order.
 */
#include "backends/voxen/frontend/voxen_known_file_names.h"

#include <cstring>

#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

constexpr std::size_t kMaskLetters = 8;

bool IsAsciiLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// The mask of the last component of `path` when joining it to `folder` gives `path` back.
std::optional<std::uint8_t> LeafMask(const std::string& folder, const std::string& path,
                                     const char* canonical) {
    const std::string::size_type separator = path.rfind(lumivane::platform::kPathSeparator);
    if (separator == std::string::npos) return std::nullopt;
    const std::optional<std::uint8_t> mask = CaseMaskOf(path.substr(separator + 1), canonical);
    // The round trip proves that the mask loses nothing: a path with another folder, or a
    // separator written differently from what the join produces, is rejected and gets kept whole.
    if (!mask || lumivane::platform::JoinNative(folder, SpellingOf(*mask, canonical)) != path)
        return std::nullopt;
    return mask;
}

}  // namespace

std::optional<std::uint8_t> CaseMaskOf(const std::string& name, const char* canonical) {
    const std::size_t length = std::strlen(canonical);
    // A ninth letter would have no bit in the 8-bit mask.
    if (name.size() != length || length > kMaskLetters) return std::nullopt;
    std::uint8_t mask = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = name[i];
        // Setting bit 0x20 folds ASCII capitals onto small letters. Both characters must be
        // letters first, because the same bit also makes some unrelated characters equal, such as
        // '@' and '`'.
        if (!IsAsciiLetter(c) || !IsAsciiLetter(canonical[i]) || ((c | 0x20) != (canonical[i] | 0x20)))
            return std::nullopt;
        // Bit i stands for letter i: "FiD" against "fid" sets bits 0 and 2, giving mask 5.
        if (c >= 'A' && c <= 'Z') mask = static_cast<std::uint8_t>(mask | (1u << i));
    }
    return mask;
}

std::string SpellingOf(std::uint8_t mask, const char* canonical) {
    std::string name(canonical);
    // Letters past the eighth have no mask bit and keep their canonical case.
    for (std::size_t i = 0; i < name.size() && i < kMaskLetters; ++i) {
        const char small = static_cast<char>(name[i] | 0x20);
        name[i] = (mask & (1u << i)) != 0 ? static_cast<char>(small - 'a' + 'A') : small;
    }
    return name;
}

void VoxenKnownFileNames::Keep(const std::string& folder, const VoxenSpectrumFileNames& names) {
    m_typeIsPsd = !names.spectrumTypeIsPsd ? Word::Unknown : *names.spectrumTypeIsPsd ? Word::Yes : Word::No;
    m_parametersChecked = names.parametersChecked;
    const std::optional<std::uint8_t> data = LeafMask(folder, names.dataFile, kFileFid);
    const std::optional<std::uint8_t> type = LeafMask(folder, names.spectrumTypeFile, kFileSptype);
    // The compact form has no place for a peak-list path, so a non-empty one forces the whole
    // copy.
    if (data && type && names.peakListFile.empty()) {
        m_form = Form::Spellings;
        m_dataFileCase = *data;
        m_typeFileCase = *type;
        m_whole.reset();
    } else {
        m_form = Form::Whole;
        m_whole = std::make_unique<VoxenSpectrumFileNames>(names);
    }
}

void VoxenKnownFileNames::Forget() noexcept {
    m_form = Form::None;
    // The masks and flags may keep old values, since Form::None stops Names from reading them.
    m_whole.reset();
}

std::optional<VoxenSpectrumFileNames> VoxenKnownFileNames::Names(const std::string& folder) const {
    switch (m_form) {
        case Form::None:
            return std::nullopt;
        case Form::Whole:
            return *m_whole;
        case Form::Spellings:
            break;
    }
    VoxenSpectrumFileNames names;
    names.dataFile = lumivane::platform::JoinNative(folder, SpellingOf(m_dataFileCase, kFileFid));
    names.spectrumTypeFile = lumivane::platform::JoinNative(folder, SpellingOf(m_typeFileCase, kFileSptype));
    // An unknown answer leaves the optional empty, so it stays distinct from a known "no".
    if (m_typeIsPsd != Word::Unknown) names.spectrumTypeIsPsd = m_typeIsPsd == Word::Yes;
    names.parametersChecked = m_parametersChecked;
    return names;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
