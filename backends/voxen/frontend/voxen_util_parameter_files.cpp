// CVoxenUtil: parameter files read as raw key/value texts, single keys, first lines and the
// normalisation of value texts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string_view>
#include <tuple>
#include <utility>

#include "backends/voxen/frontend/voxen_file_failure.h"
#include "backends/voxen/frontend/voxen_text_cursor.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/files/text_mode.h"
#include "platform/paths/case_insensitive_lookup.h"
#include "platform/paths/path_separators.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

using lumivane::platform::FileDescriptor;
using lumivane::platform::FileError;

namespace {

constexpr std::string_view kEntryStart = "##$";
constexpr std::string_view kEndMarker = "END";

/// The whole of `file`, `length` bytes long by its status and bounded by the parameter-file
/// limit, as a text-mode read delivers it. Known lengths are read in one call; a file that
/// reports none is read to its end.
std::string ReadTextContent(const FileDescriptor& file, std::uint64_t length, const char* operation) {
    std::string raw;
    FileError error;
    if (length > CVoxenUtil::kMaxParameterFileBytes) {
        error = FileError::TooLarge(file.Path(), CVoxenUtil::kMaxParameterFileBytes);
    } else if (length == 0) {
        error = lumivane::platform::ReadAll(file, CVoxenUtil::kMaxParameterFileBytes, raw);
    } else {
        raw.resize(static_cast<std::size_t>(length));
        std::size_t got = 0;
        if (const int failure = lumivane::platform::ReadFullyAt(file.Get(), raw.data(), raw.size(), 0, got)) {
            error = FileError(lumivane::platform::FileErrorKind::Read, file.Path(), failure);
        }
        raw.resize(got);
    }
    if (error) {
        throw COMRAFileException(OmraError::FileReadIncomplete, __FILE__, __LINE__, file.Path(),
                                 std::string(operation) + ": " + FileFailureReason(error));
    }
    return lumivane::platform::TranslateTextMode(raw);
}

/// Bytes of file text a thread keeps room for between two parses.
constexpr std::size_t kKeptTextBytes = 256 * 1024;

/// Byte-wise order of two keys, as std::string compares them. Keys are short: the loop stays
/// inline instead of calling memcmp for a few bytes.
inline bool KeyLess(std::string_view a, std::string_view b) noexcept {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

/// Parses the entries of a parameter text into `map`; true when at least one was found.
///
/// The entries run from the first "##$" to r, two characters before the last "END" of the
/// text (the first "#" of "##END=" in a well-formed file). Each value runs from after its "="
/// up to the next "##$" that starts before r, or up to r, without the last character before
/// that stop (the line break ending the entry). Every scan stays inside the text. An entry
/// without "=" before r ends the parse; the entries before it are kept. A key given again
/// takes the later value.
bool ParseParameterText(VoxenParameterMap& map, std::string_view text) {
    const std::size_t end = text.rfind(kEndMarker);
    if (end == std::string_view::npos || end <= 2) return false;
    const std::size_t regionEnd = end - 2;
    const char* const data = text.data();

    // The next "##$" at or after `from` that starts before the end of the region, else npos.
    const auto nextEntry = [&](std::size_t from) -> std::size_t {
        while (from < regionEnd) {
            const void* hash = std::memchr(data + from, '#', text.size() - from);
            if (hash == nullptr) return std::string_view::npos;
            const auto at = static_cast<std::size_t>(static_cast<const char*>(hash) - data);
            if (at >= regionEnd) return std::string_view::npos;
            if (at + 2 < text.size() && data[at + 1] == '#' && data[at + 2] == '$') return at;
            from = at + 1;
        }
        return std::string_view::npos;
    };

    // Keys mostly come in order, and the second file of a spectrum repeats few keys of the first:
    // the place after the previous key is tried before the tree is searched. A new key's node
    // is built in place from the text.
    auto hint = map.end();
    const auto store = [&map, &hint](std::string_view key, std::string_view value) {
        const auto create = [&map, key, value](VoxenParameterMap::const_iterator before) {
            return map.emplace_hint(before, std::piecewise_construct,
                                    std::forward_as_tuple(key.data(), key.size()),
                                    std::forward_as_tuple(value.data(), value.size()));
        };
        const auto overwrite = [value](VoxenParameterMap::iterator at) {
            at->second.assign(value.data(), value.size());
            return at;
        };
        const bool fitsBefore = hint == map.end() || KeyLess(key, hint->first);
        if (fitsBefore) {
            if (hint == map.begin()) return create(hint);
            const auto previous = std::prev(hint);
            const std::string_view previousKey(previous->first);
            if (previousKey == key) return overwrite(previous);
            if (KeyLess(previousKey, key)) return create(hint);
        } else if (std::string_view(hint->first) == key) {
            return overwrite(hint);
        }
        const auto found = map.lower_bound(std::string(key));
        if (found != map.end() && std::string_view(found->first) == key) return overwrite(found);
        return create(found);
    };

    std::size_t entry = nextEntry(0);
    bool found = false;
    while (entry != std::string_view::npos) {
        const std::size_t keyStart = entry + kEntryStart.size();
        const void* equalsAt = std::memchr(data + keyStart, '=', text.size() - keyStart);
        if (equalsAt == nullptr) break;
        const auto equals = static_cast<std::size_t>(static_cast<const char*>(equalsAt) - data);
        if (equals >= regionEnd) break;

        const std::size_t valueStart = equals + 1;
        std::size_t stop = nextEntry(valueStart);
        if (stop == std::string_view::npos) stop = regionEnd;
        const std::size_t valueLength = stop > valueStart ? stop - valueStart - 1 : 0;

        hint =
            std::next(store(text.substr(keyStart, equals - keyStart), text.substr(valueStart, valueLength)));
        found = true;
        if (stop == regionEnd) break;
        entry = stop;
    }
    return found;
}

/// The parameter file `file`, `size` bytes long by its status, parsed into `map` (see
/// CVoxenUtil::ReadParameter).
bool ParseParameterFile(VoxenParameterMap& map, const FileDescriptor& file, std::uint64_t size) {
    if (size == 0) {
        throw COMRAContentException(OmraError::EmptyParameterFile, __FILE__, __LINE__,
                                    "CVoxenUtil::ReadParameter: empty parameter file " + file.Path());
    }
    if (size > CVoxenUtil::kMaxParameterFileBytes) {
        throw COMRAFileException(OmraError::FileReadIncomplete, __FILE__, __LINE__, file.Path(),
                                 "CVoxenUtil::ReadParameter: larger than " +
                                     std::to_string(CVoxenUtil::kMaxParameterFileBytes) + " bytes");
    }

    // The whole file in one read from its start, into a buffer the thread reuses. A file that
    // shrinks meanwhile delivers less; what arrived is what counts.
    thread_local std::string raw;
    struct Release {
        ~Release() {
            if (raw.capacity() > kKeptTextBytes) std::string().swap(raw);
        }
    } release;
    raw.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (const int error = lumivane::platform::ReadFullyAt(file.Get(), raw.data(), raw.size(), 0, got)) {
        throw COMRAFileException(OmraError::FileReadIncomplete, __FILE__, __LINE__, file.Path(),
                                 "CVoxenUtil::ReadParameter: " + SystemErrorText(error));
    }
    raw.resize(got);
    // Most files need no translation: their bytes are parsed where they are read.
    const bool translate = raw.find('\r') != std::string::npos ||
                           raw.find(lumivane::platform::kTextEndMarker) != std::string::npos;
    std::string translated;
    if (translate) translated = lumivane::platform::TranslateTextMode(raw);
    const std::string_view text = translate ? std::string_view(translated) : std::string_view(raw);
    if (text.empty()) {
        throw COMRAFileException(OmraError::FileReadIncomplete, __FILE__, __LINE__, file.Path(),
                                 "CVoxenUtil::ReadParameter: no content");
    }
    return ParseParameterText(map, text);
}

}  // namespace

bool CVoxenUtil::ReadParameter(VoxenParameterMap& map, const FileDescriptor& file) {
    std::uint64_t size = 0;
    if (FileError error = lumivane::platform::FileLength(file, size)) {
        throw COMRAFileException(OmraError::FileReadIncomplete, __FILE__, __LINE__, file.Path(),
                                 "CVoxenUtil::ReadParameter: " + FileFailureReason(error));
    }
    return ParseParameterFile(map, file, size);
}

bool CVoxenUtil::ReadParameterFile(VoxenParameterMap& map, const std::string& path) {
    FileDescriptor file;
    std::uint64_t size = 0;
    if (lumivane::platform::OpenRegularFileForReading(path, file, size)) return true;  // nothing to read
    return ParseParameterFile(map, file, size);
}

/// The answer of ReadSingleParameterFromStream for a text held whole: the same walk over the
/// pieces between two "#", on the text itself instead of character by character from a stream.
std::string CVoxenUtil::SingleParameterFromText(const std::string& key, std::string_view text) {
    std::size_t position = std::min<std::size_t>(2, text.size());
    for (;;) {
        std::size_t stop = text.find('#', position);
        if (stop == std::string_view::npos) stop = text.size();
        const std::string_view piece = text.substr(position, stop - position);
        if (piece.empty()) return std::string();  // end of the text, or "#" right away

        const std::size_t wordStart = piece.find_first_not_of(kVoxenSpace);
        if (wordStart != std::string_view::npos) {
            std::size_t wordEnd = piece.find_first_of(kVoxenSpace, wordStart);
            if (wordEnd == std::string_view::npos) wordEnd = piece.size();
            std::string_view word = piece.substr(wordStart, wordEnd - wordStart);
            if (word.size() >= 2) {
                if (word.back() == '=') word.remove_suffix(1);
                if (word.front() == '$') word.remove_prefix(1);
            }
            // The word holds no blank or line break, so trimming it, as the stream search does,
            // leaves it as it is: it is compared straight away.
            if (word == key) {
                const std::size_t lineEnd = piece.find('\n', wordEnd);
                return std::string(piece.substr(
                    wordEnd, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - wordEnd));
            }
        }
        position = std::min(stop + 2, text.size());
    }
}

bool CVoxenUtil::ReadParameterFileInFolder(VoxenParameterMap& map, const std::string& folder,
                                           const std::string& relativePath) {
    // The path the search without regard to case gives when every name is spelled as asked.
    std::string usual = folder;
    for (std::size_t start = 0; start < relativePath.size();) {
        std::size_t end = relativePath.find('/', start);
        if (end == std::string::npos) end = relativePath.size();
        if (end > start)
            usual = lumivane::platform::JoinNative(usual, relativePath.substr(start, end - start));
        start = end + 1;
    }
    FileDescriptor file;
    std::uint64_t size = 0;
    if (!lumivane::platform::OpenRegularFileForReading(usual, file, size))
        return ParseParameterFile(map, file, size);
    return ReadParameterFile(map, lumivane::platform::ResolvePathInFolderNoCase(folder, relativePath));
}

std::string CVoxenUtil::ReadParameterFileText(const std::string& path) {
    FileDescriptor file;
    std::uint64_t length = 0;
    if (FileError error = lumivane::platform::OpenRegularFileForReading(path, file, length)) {
        throw COMRAFileException(OmraError::FileNotOpened, __FILE__, __LINE__, path,
                                 "CVoxenUtil::ReadSingleParameter: " + FileFailureReason(error));
    }
    return ReadTextContent(file, length, "CVoxenUtil::ReadSingleParameter");
}

std::string CVoxenUtil::ReadSingleParameter(const std::string& key, const std::string& path) {
    return SingleParameterFromText(key, ReadParameterFileText(path));
}

int CVoxenUtil::FindParameterLine(const std::string& key, const std::string& path) noexcept {
    try {
        const std::string text = ReadParameterFileText(path);
        const std::string entry = std::string(kEntryStart) + key + "=";
        int line = 1;
        for (std::size_t start = 0; start < text.size(); ++line) {
            if (text.compare(start, entry.size(), entry) == 0) return line;
            const std::size_t end = text.find('\n', start);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    } catch (...) {
        // Only the reason of another failure is at stake: no line is named.
    }
    return 0;
}

// The text is taken apart at every "#": each piece between two of them is examined on its own,
// and the two characters at the start of the next piece ("##" of the next line) are skipped.
// The first word of a piece, without one trailing "=" and one leading "$", is the key it
// names; when that is the key asked for, the rest of the piece's first line is the answer.
std::string CVoxenUtil::ReadSingleParameterFromStream(const std::string& key, std::istream& in) {
    using Traits = std::istream::traits_type;
    in.clear();
    in.seekg(0);
    in.clear();  // a stream that cannot be rewound is read from where it stands
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr) return std::string();

    const auto skipTwo = [buffer] {
        for (int i = 0; i < 2; ++i) {
            if (Traits::eq_int_type(buffer->sbumpc(), Traits::eof())) return;
        }
    };

    skipTwo();
    std::string piece;
    for (;;) {
        piece.clear();
        for (Traits::int_type c = buffer->sgetc(); !Traits::eq_int_type(c, Traits::eof()) && c != '#';
             c = buffer->snextc()) {
            piece.push_back(Traits::to_char_type(c));
        }
        if (piece.empty()) return std::string();  // end of the text, or "#" right away

        const std::size_t wordStart = piece.find_first_not_of(kVoxenSpace);
        if (wordStart != std::string::npos) {
            std::size_t wordEnd = piece.find_first_of(kVoxenSpace, wordStart);
            if (wordEnd == std::string::npos) wordEnd = piece.size();
            std::string word = piece.substr(wordStart, wordEnd - wordStart);
            if (word.size() >= 2) {
                if (word.back() == '=') word.pop_back();
                if (word.front() == '$') word.erase(0, 1);
            }
            TrimWhitespace(word);
            if (word == key) {
                const std::size_t lineEnd = piece.find('\n', wordEnd);
                return piece.substr(wordEnd,
                                    lineEnd == std::string::npos ? std::string::npos : lineEnd - wordEnd);
            }
        }
        skipTwo();
    }
}

bool CVoxenUtil::ReadFirstLine(std::string& out, const std::string& path) {
    FileDescriptor file;
    std::uint64_t length = 0;
    if (lumivane::platform::OpenRegularFileForReading(path, file, length)) return true;  // out stays as it is
    const std::string text = ReadTextContent(file, length, "CVoxenUtil::ReadFirstLine");
    out = text.substr(0, text.find('\n'));
    return true;
}

bool CVoxenUtil::ParseStringValue(std::string& out, const std::string& text) {
    if (text.empty()) return false;
    std::string value = text;
    TrimWhitespace(value);
    StripEnclosing(value, '<', '>');
    TrimWhitespace(value);
    out = std::move(value);
    return true;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
