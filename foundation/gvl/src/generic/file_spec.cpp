/*
 * Splits a path into drive, directory, name and extension and brings the parts into a normal form.
 * SetFullPath does the cutting and passes each part except the name through its setter, then moves
 * a server name from the directory to the drive. The setters work on local copies and assign their
 * member last. They can also be called alone, and each changes only its own part.
 */
#include "foundation/gvl/src/generic/file_spec.h"

#include "foundation/gvl/src/generic/file_helper.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/wildcard_match.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {

using lumivane::platform::IsPathSeparator;
using lumivane::platform::kPathSeparator;

std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// Tests an ending only because the patterns passed in start with '*'.
bool EndsWith(const std::string& text, const char* pattern) { return MatchWildcard(pattern, text.c_str()); }

}  // namespace

CFileSpec::CFileSpec(const char* fullPath) { SetFullPath(fullPath); }

void CFileSpec::SetFullPath(const char* fullPath) {
    const std::string path = Text(fullPath);

    std::string drive;
    std::string::size_type start = 0;
    if (path.size() >= 2 && path[1] == ':') {
        drive = path.substr(0, 2);
        start = 2;
    }
    std::string::size_type nameStart = start;
    for (std::string::size_type i = start; i < path.size(); ++i) {
        if (IsPathSeparator(path[i])) nameStart = i + 1;
    }
    const std::string directory = path.substr(start, nameStart - start);
    const std::string file = path.substr(nameStart);
    // The last point decides: "a.tar.gz" gives "a.tar" and ".gz". A name such as ".profile" is all
    // extension with an empty name, and "x." has the extension ".".
    const std::string::size_type dot = file.rfind('.');
    const std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);

    SetDrive(drive.c_str());
    SetDirectory(directory.c_str());
    m_name = name;
    SetExtension(extension.c_str());

    // A server path: "//server/share/folder/" gives "//server" and "/share/folder/".
    if (m_directory.size() >= 2 && IsPathSeparator(m_directory[0]) && IsPathSeparator(m_directory[1])) {
        // Relies on SetDirectory having run, which leaves '/' as the only separator. The search
        // starts at 2 to pass over the prefix. The path "//server" alone has directory "//" and
        // name "server", finds no further separator and stays that way.
        const std::string::size_type next = m_directory.find(kPathSeparator, 2);
        if (next != std::string::npos) {
            m_drive = m_directory.substr(0, next);
            m_directory.erase(0, next);
        }
    }
}

void CFileSpec::SetDrive(const char* driveText) {
    std::string drive = Text(driveText);
    // The count never exceeds the length, because the matched pattern has at least that many
    // literal characters.
    const auto dropLast = [&drive](std::string::size_type count) { drive.erase(drive.size() - count); };

    if (EndsWith(drive, "*:")) {
        // unchanged
    } else if (EndsWith(drive, "*: ")) {
        dropLast(1);
    } else if (EndsWith(drive, "*://")) {
        dropLast(2);
    } else if (EndsWith(drive, "*:// ")) {
        dropLast(3);
    } else if (EndsWith(drive, "*//")) {
        dropLast(2);
        drive += ':';
    } else if (EndsWith(drive, "*// ")) {
        dropLast(3);
        drive += ':';
    } else if (EndsWith(drive, "*:/")) {
        dropLast(1);
    } else if (EndsWith(drive, "*:/ ")) {
        dropLast(2);
    } else if (EndsWith(drive, "*/")) {
        dropLast(1);
        drive += ':';
    } else if (EndsWith(drive, "*/ ")) {
        dropLast(2);
        drive += ':';
    } else if (EndsWith(drive, "*:\\")) {
        dropLast(1);
    } else if (EndsWith(drive, "*:\\ ")) {
        dropLast(2);
    } else if (drive.size() == 1) {
        // This case and the empty one come before the server test, which reads the first two
        // characters.
        drive += ':';
    } else if (drive.empty()) {
        // empty
    } else if (IsPathSeparator(drive[0]) && IsPathSeparator(drive[1])) {
        // A server prefix: one trailing separator goes, and it is written with '/'.
        if (IsPathSeparator(drive.back())) drive.pop_back();
        drive = lumivane::platform::ToNativeSeparators(std::move(drive));
    } else {
        throw CGvlSuppException(GvlError::InvalidDriveName, GVL_SOURCE_LOCATION, drive);
    }
    m_drive = drive;
}

void CFileSpec::SetDirectory(const char* directoryText) {
    std::string directory = CFileHelper::NormalizeSeparators(Text(directoryText));
    if (!directory.empty()) {
        // One leading blank is dropped before the separators are added, so " a\b" becomes "/a/b/"
        // and a single blank becomes "/".
        if (directory.front() == ' ') directory.erase(0, 1);
        if (directory.empty() || !IsPathSeparator(directory.front())) directory.insert(0, 1, kPathSeparator);
        if (!IsPathSeparator(directory.back())) directory.push_back(kPathSeparator);
    }
    m_directory = directory;
}

void CFileSpec::SetExtension(const char* extensionText) {
    const std::string extension = Text(extensionText);
    // The pattern asks for a point and at least one more character. "txt" becomes ".txt", while
    // ".txt" is kept and does not gain a second point.
    if (extension.empty() || extension == "." || MatchWildcard(".*?*", extension.c_str())) {
        m_extension = extension;
    } else {
        m_extension = "." + extension;
    }
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
