#pragma once
// CFileSpec: a path split into drive, directory, file name and extension, each part kept in a
// normal form by its setter:
//   drive      empty, a text ending in ':' (normally a letter and a colon), or a server prefix
//              of two separators and a server name ("//server");
//   directory  empty, or starting and ending with '/', with single separators;
//   extension  empty, ".", or a point followed by at least one character.
// Both separators are accepted; '/' is written.

#include <string>

namespace QORV {
namespace GVL {
namespace GENERIC {

class CFileSpec {
public:
    CFileSpec() = default;
    /// All parts empty, then SetFullPath. A null pointer counts as an empty text.
    explicit CFileSpec(const char* fullPath);

    /// Splits the path: a drive when the second character is ':', the directory up to the last
    /// separator, the name and the extension from the name's last '.' on; each part through its
    /// setter. A directory starting with two separators (a server path) gives the separators and
    /// the server name to the drive and keeps the share and folders as directory.
    void SetFullPath(const char* fullPath);
    /// Brings a drive text into its normal form ("c" -> "c:", "c:/" -> "c:", "c//" -> "c:", ...).
    /// A text that fits no rule throws CGvlSuppException 9 with the text as detail; the drive
    /// then keeps its former value.
    void SetDrive(const char* drive);
    void SetDirectory(const char* directory);
    void SetExtension(const char* extension);

    const std::string& GetDrive() const noexcept { return m_drive; }
    const std::string& GetDirectory() const noexcept { return m_directory; }
    /// The file name without extension.
    const std::string& GetName() const noexcept { return m_name; }
    const std::string& GetExtension() const noexcept { return m_extension; }

    /// The file name followed by the extension.
    std::string GetFileName() const { return m_name + m_extension; }
    /// The drive followed by the directory.
    std::string GetPath() const { return m_drive + m_directory; }

private:
    std::string m_drive;
    std::string m_directory;
    std::string m_name;
    std::string m_extension;
};

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
