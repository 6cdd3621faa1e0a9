#pragma once
// Which data format a path holds.

#include <string>

#include "omra/src/omradef/data_format_id.h"

namespace QORV {
namespace OMRA {

/// The format of a folder or file. A folder: its known files, then the first file of its
/// listing whose name classifies, then a file "FID" anywhere below. A file: its name. Raises
/// COMRAFileException 120 (missing) or 124 (cannot be classified) with the normalised path,
/// or 97 when a folder cannot be listed.
DataFormatId DetectDataFormat(const std::string& path);

/// The format of the path's last component, from the name alone.
DataFormatId DetectDataFormatOfFile(const std::string& path);

/// The format of a bare file name, compared upper-cased: "ANALYSIS.KVF" 16, "ANALYSIS.KLO" 256,
/// "FID" or "1R" 1, "STORAGE.RZT_IDX" 4096, then by extension ("MSF"/"SCS" 257, "SER" 258,
/// "CSV" 0x100000, "MS" 259, "MMD" 260, "CDF" 261, "RAW" 262); otherwise -1.
DataFormatId DetectDataFormatFromName(const std::string& name);

/// 16, 256, 1, 4096 when the folder holds ANALYSIS.KVF, ANALYSIS.KLO, FID or 1R,
/// STORAGE.RZT_IDX (in this order of preference, names without regard to case); otherwise -1.
DataFormatId DetectKnownFilesInFolder(const std::string& folder);

/// DetectKnownFilesInFolder; when that finds nothing, the first file of the folder's listing
/// whose name classifies, whose full path then goes to `foundPath`. Folders are skipped.
DataFormatId DetectDataFormatInFolder(std::string& foundPath, const std::string& folder);

/// True when a file of that name (without regard to case) exists anywhere below the folder.
/// Links to folders are not followed.
bool ContainsFileRecursive(const std::string& folder, const std::string& name);

}  // namespace OMRA
}  // namespace QORV
