#pragma once
// CVoxenUtil: the static helpers of the Voxen back end.
//
// The class gathers what every Voxen read and write needs of a spectrum folder. Its members are
// defined in several sources beside this header, one per concern:
//   voxen_util_parameter_files.cpp  parameter files as raw key/value texts, single keys, the
//                                   first line of a text file, value-text normalisation
//   voxen_util_raw_data.cpp         the raw intensity files FID and 1R
//
// Parameter files are labelled text: header lines, then one entry per parameter written as
// "##$" key "=" value, then "##END=". They are read as a text-mode stream delivers them (CR LF
// becomes LF, a Ctrl-Z ends the content) and opened without a lock, so a file an acquisition
// still holds open is read.
//
// Failures are data-access exceptions: COMRAFileException for files that cannot be opened or
// deliver too little, COMRAContentException for an empty parameter file.

#include <cstddef>
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "platform/files/file_io.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// Parameter key (without "##$" and "=", compared byte by byte) to the raw value text as it
/// stands in the file after the "=": leading blank, inner line breaks and comment lines kept.
using VoxenParameterMap = std::map<std::string, std::string>;

class CVoxenUtil {
public:
    CVoxenUtil() = delete;

    // ---- parameter files -------------------------------------------------------------------

    /// Largest parameter file read whole (real ones hold a few kilobytes). A larger file is
    /// file error FileReadIncomplete, with the limit in the message.
    static constexpr std::size_t kMaxParameterFileBytes = 16u * 1024u * 1024u;

    /// Parses the whole parameter file `file` (read from its start) into `map`: entries are added
    /// or overwrite earlier values of their key, the map is not cleared. True when at least one
    /// entry was found; false for a file without "END" or without "##$" entries, and then the
    /// map is unchanged. An empty file raises COMRAContentException EmptyParameterFile; a file
    /// that delivers nothing, fails to read or is larger than kMaxParameterFileBytes raises
    /// COMRAFileException FileReadIncomplete. Both errors leave the map unchanged.
    static bool ReadParameter(VoxenParameterMap& map, const lumivane::platform::FileDescriptor& file);

    /// Opens `path` for reading (no lock) and calls ReadParameter. A file that cannot be opened
    /// is not an error (an acquisition-only folder has no PROCS): true, map unchanged.
    static bool ReadParameterFile(VoxenParameterMap& map, const std::string& path);

    /// The raw text after the key `key` in the parameter file `path`, up to the end of its line
    /// ("" when the key is not found). COMRAFileException FileNotOpened when the file cannot be
    /// opened, FileReadIncomplete when it cannot be read or is too large.
    static std::string ReadSingleParameter(const std::string& key, const std::string& path);

    /// The search of ReadSingleParameter on a text stream, rewound first. Header labels
    /// ("##TITLE=") are found as well as entries ("##$TD="); a key is found only when its "="
    /// is followed by a blank or a line break; for an array entry only its first line
    /// (" (0..N)") is delivered.
    static std::string ReadSingleParameterFromStream(const std::string& key, std::istream& in);

    /// The first line of the text file `path`, without its line break, into `out`; `out` is
    /// unchanged when the file cannot be opened. Always true. A file that cannot be read or is
    /// too large raises COMRAFileException FileReadIncomplete.
    static bool ReadFirstLine(std::string& out, const std::string& path);

    /// The normalised form of a value text into `out`: trimmed (one leading and one trailing
    /// line feed, then blanks and tabs), one enclosing "<" ">" removed, trimmed again. False,
    /// with `out` unchanged, for an empty text; otherwise true, also when the result is empty.
    static bool ParseStringValue(std::string& out, const std::string& text);

    // ---- raw intensity files ---------------------------------------------------------------

    /// Reads `count` signed 32-bit values, least significant byte first when `littleEndian`,
    /// from the intensity file `path`. COMRAFileException FileNotOpened when the file cannot be
    /// opened; see the descriptor form for the rest.
    static void ReadRawYData(std::vector<int>& out, const std::string& path, int count, bool littleEndian);

    /// The same from `file`, positioned at the first value. A count of 0 or less gives an empty
    /// `out`. When the file holds fewer than count x 4 bytes from its position, or a read
    /// delivers fewer, COMRAFileException FileReadIncomplete names both byte counts and `out`
    /// is unchanged; nothing is allocated for a count the file cannot hold.
    static void ReadRawYData(std::vector<int>& out, const lumivane::platform::FileDescriptor& file, int count,
                             bool littleEndian);
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
