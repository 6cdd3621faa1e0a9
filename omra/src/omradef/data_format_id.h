#pragma once
// The data formats the library recognises in a path.

#include <cstdint>

namespace QORV {
namespace OMRA {

/// Ids of the formats a path can hold. Only VoxenFolder, Kvf and Klo have openers; the others
/// are recognised (by a file name or an extension) and then fail to open.
enum class DataFormatId : int32_t {
    Unknown = -1,
    VoxenFolder = 1,          ///< file "FID" or "1R", or a folder with "FID" anywhere below
    Kvf = 16,                 ///< file "ANALYSIS.KVF"
    Klo = 256,                ///< file "ANALYSIS.KLO"
    ExtensionMsfScs = 257,    ///< extension "MSF" or "SCS"
    ExtensionSer = 258,       ///< extension "SER"
    ExtensionMs = 259,        ///< extension "MS"
    ExtensionMmd = 260,       ///< extension "MMD"
    ExtensionCdf = 261,       ///< extension "CDF"
    ExtensionRaw = 262,       ///< extension "RAW"
    RztStorageIndex = 4096,   ///< file "STORAGE.RZT_IDX"
    ExtensionCsv = 0x100000,  ///< extension "CSV"
};

constexpr int32_t ToInt(DataFormatId id) noexcept { return static_cast<int32_t>(id); }

}  // namespace OMRA
}  // namespace QORV
