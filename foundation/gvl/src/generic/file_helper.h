#pragma once
// File and path services of the GVL base library: existence checks (also of "file://"
// locations), joining a folder and a name, file information and the file status probe,
// separator normalisation, and the free space for the folder of a path.
//
// Every function accepts '/' and '\' as separators and writes '/'.

#include <cstdint>
#include <string>

#include "foundation/gvl/src/generic/date_time.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

/// Attribute bits as the file systems the formats come from number them. A folder has
/// kFileAttributeDirectory; a file that its owner may not write is read-only; a name that starts
/// with '.' is hidden; a regular file without any of these is kFileAttributeNormal.
inline constexpr uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr uint32_t kFileAttributeHidden = 0x02;
inline constexpr uint32_t kFileAttributeVolumeLabel = 0x08;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeNormal = 0x80;

/// The result of the file status probe. Times are seconds since 1 January 1970 UTC (0 when
/// unknown).
struct CFileStatus {
    int64_t m_ctime = 0;       ///< creation time
    int64_t m_mtime = 0;       ///< last-write time
    int64_t m_atime = 0;       ///< last-access time
    uint64_t m_size = 0;       ///< size in bytes, all 64 bits
    uint32_t m_attribute = 0;  ///< the attribute bits below 0x80
    std::string m_szFullName;  ///< absolute, lexically normal path
};

class CFileHelper {
public:
    CFileHelper() = delete;

    /// Whether the path exists. A location starting with "file://" (any case) is tested without
    /// those seven characters and with every '|' read as ':'. Absence (also of a folder on the
    /// way) is false; denied access throws CGvlSuppException 13, any other failure 12, both with
    /// the tested path as detail.
    static bool CheckExists(const std::string& path);

    /// True when the path's status can be read and it is not a folder.
    static bool IsFile(const std::string& path);

    /// The name without one leading separator appended to the directory, with a '/' between
    /// them unless the directory already ends with a separator. An empty directory gives the
    /// name unchanged.
    static std::string CombinePath(const std::string& directory, const std::string& name);

    /// Fills what is asked for (null pointers are skipped); a null path does nothing. Times are
    /// UTC with the local offset valid at each stamp; a time the file system does not keep is
    /// left unset. The size comes in two 32-bit halves: asking for the low half alone of a file
    /// of 4 GiB or more throws code 15. A path whose information cannot be read throws code 12.
    /// Both codes carry the path as detail.
    static void GetFileInformationEx(const char* path, CDateTimeTZI* creationTime,
                                     CDateTimeTZI* lastWriteTime, CDateTimeTZI* lastAccessTime,
                                     uint32_t* sizeLow, uint32_t* attributes, uint32_t* sizeHigh);

    /// The file status probe. Wildcards ('*', '?') in the last component select the first
    /// matching entry (names compared without regard to case, entries in byte order). False
    /// for a null or empty path, a path that cannot be made absolute (full name then empty) or a
    /// path that finds nothing; never throws for missing files. A creation or last-access time
    /// of 0 takes the last-write time.
    [[nodiscard]] static bool GetStatus(const char* path, CFileStatus& status);

    /// The folder whose free space GetFreeBytesOn asks for: everything of `path` up to and
    /// including its last separator (a drive prefix "X:" included), with one separator dropped
    /// when it ends with two; "." when that is empty (a bare file name). Drive letters and server
    /// prefixes are kept as text: on this system such a folder simply does not exist. No part is
    /// cut to a length limit.
    static std::string FreeSpaceFolderOf(const std::string& path);

    /// Bytes available to the caller on the volume of the folder of `path` (FreeSpaceFolderOf).
    /// That folder, probed without one trailing separator (a root is probed as it is), must be a
    /// folder: otherwise CGvlSuppException 7 (DirectoryDoesNotExist). A failed query of the
    /// volume gives CGvlSuppException 52 (DiskFreeInformationUnavailable). Both name the folder.
    static void GetFreeBytesOn(const std::string& path, uint64_t& freeBytes);

    /// Every run of separators becomes one '/'; a path that starts with two separators (a
    /// server prefix) keeps two.
    static std::string NormalizeSeparators(const std::string& path);
};

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
