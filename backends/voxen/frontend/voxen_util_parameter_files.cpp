// CVoxenUtil: parameter files read as raw key/value texts, single keys, first lines and the
// normalisation of value texts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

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

/// Bytes of file text, and entries, a thread keeps room for between two parses.
constexpr std::size_t kKeptTextBytes = 256 * 1024;
constexpr std::size_t kKeptEntries = 4096;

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

/// The first eight bytes of `key` as a number that orders as the bytes do (missing bytes are
/// zero): keys whose heads differ are ordered by one comparison of numbers.
inline std::uint64_t KeyHead(std::string_view key) noexcept {
    unsigned char bytes[8] = {};
    std::memcpy(bytes, key.data(), std::min<std::size_t>(key.size(), sizeof bytes));
    std::uint64_t head = 0;
    std::memcpy(&head, bytes, sizeof head);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    head = __builtin_bswap64(head);  // the first byte the most significant
#endif
    return head;
}

/// An entry's place among the entries of a parameter text, with the head of its key.
struct EntryPlace {
    std::uint64_t head;  // KeyHead of the key
    std::size_t place;
};

/// Sorts `items` by `before`, starting from the runs already in order: parameter files hold
/// their keys in a few long ordered runs (or one), so merging runs pairwise into `buffer` takes
/// a few passes where a general sort takes many comparisons per item.
template <class Less>
void SortByRuns(std::vector<EntryPlace>& items, std::vector<EntryPlace>& buffer,
                std::vector<std::size_t>& bounds, Less before) {
    bounds.clear();
    bounds.push_back(0);
    for (std::size_t i = 1; i < items.size(); ++i) {
        if (before(items[i], items[i - 1])) bounds.push_back(i);
    }
    bounds.push_back(items.size());
    buffer.resize(items.size());
    while (bounds.size() > 2) {
        std::size_t kept = 1;
        for (std::size_t run = 0; run + 1 < bounds.size(); run += 2) {
            const auto first = items.begin() + static_cast<std::ptrdiff_t>(bounds[run]);
            const auto middle = items.begin() + static_cast<std::ptrdiff_t>(bounds[run + 1]);
            const std::size_t endAt = run + 2 < bounds.size() ? bounds[run + 2] : bounds[run + 1];
            const auto last = items.begin() + static_cast<std::ptrdiff_t>(endAt);
            std::merge(first, middle, middle, last, buffer.begin() + static_cast<std::ptrdiff_t>(bounds[run]),
                       before);
            bounds[kept++] = endAt;
        }
        bounds.resize(kept);
        items.swap(buffer);
    }
}

/// Parses the entries of a parameter text into `map`; true when at least one was found.
///
/// The entries run from the first "##$" to r, two characters before the last "END" of the
/// text (the first "#" of "##END=" in a well-formed file). Each value runs from after its "="
/// up to the next "##$" that starts before r, or up to r, without the last character before
/// that stop (the line break ending the entry). Every scan stays inside the text. An entry
/// without "=" before r ends the parse; the entries before it are kept. A key given again
/// takes the later value.
///
/// The entries are gathered as views into the text, put in key order (most files are in it
/// already) and merged into the map in one pass.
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

    // Reused by every parse on the thread; a huge file's lists are not kept afterwards.
    using Entries = std::vector<std::pair<std::string_view, std::string_view>>;
    thread_local Entries entries;  // key and value, in file order
    thread_local std::vector<EntryPlace> places;
    thread_local std::vector<EntryPlace> merged;
    thread_local std::vector<std::size_t> runs;
    thread_local Entries sorted;
    struct Release {
        ~Release() {
            entries.clear();
            places.clear();
            sorted.clear();
            if (entries.capacity() > kKeptEntries) Entries().swap(entries);
            if (places.capacity() > kKeptEntries) std::vector<EntryPlace>().swap(places);
            if (merged.capacity() > kKeptEntries) std::vector<EntryPlace>().swap(merged);
            if (runs.capacity() > kKeptEntries) std::vector<std::size_t>().swap(runs);
            if (sorted.capacity() > kKeptEntries) Entries().swap(sorted);
        }
    } release;
    entries.clear();
    places.clear();

    std::size_t entry = nextEntry(0);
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

        const std::string_view key = text.substr(keyStart, equals - keyStart);
        places.push_back({KeyHead(key), entries.size()});
        entries.emplace_back(key, text.substr(valueStart, valueLength));
        if (stop == regionEnd) break;
        entry = stop;
    }
    if (entries.empty()) return false;

    // Key order; a key given twice keeps its places in the file in order, the last one counts.
    const auto before = [](const EntryPlace& a, const EntryPlace& b) {
        if (a.head != b.head) return a.head < b.head;
        // Heads alike: the bytes after them decide.
        const int order = entries[a.place].first.compare(entries[b.place].first);
        return order != 0 ? order < 0 : a.place < b.place;
    };
    if (std::is_sorted(places.begin(), places.end(), before)) {
        sorted.swap(entries);
    } else {
        SortByRuns(places, merged, runs, before);
        sorted.clear();
        for (const EntryPlace& at : places) sorted.push_back(entries[at.place]);
    }
    // Of a key given twice, the later value counts.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i + 1 < sorted.size() && sorted[i + 1].first == sorted[i].first) continue;
        sorted[kept++] = sorted[i];
    }
    sorted.resize(kept);
    map.MergeSorted(sorted);
    return true;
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

VoxenParameterMap::VoxenParameterMap(std::initializer_list<value_type> entries) {
    m_entries.reserve(entries.size());
    for (const value_type& entry : entries) emplace(entry.first, entry.second);
}

VoxenParameterMap::iterator VoxenParameterMap::lower_bound(std::string_view key) {
    return std::lower_bound(
        m_entries.begin(), m_entries.end(), key,
        [](const value_type& entry, std::string_view k) { return KeyLess(entry.first, k); });
}

VoxenParameterMap::const_iterator VoxenParameterMap::lower_bound(std::string_view key) const {
    return std::lower_bound(
        m_entries.begin(), m_entries.end(), key,
        [](const value_type& entry, std::string_view k) { return KeyLess(entry.first, k); });
}

VoxenParameterMap::iterator VoxenParameterMap::find(std::string_view key) {
    const auto at = lower_bound(key);
    return at != m_entries.end() && at->first == key ? at : m_entries.end();
}

VoxenParameterMap::const_iterator VoxenParameterMap::find(std::string_view key) const {
    const auto at = lower_bound(key);
    return at != m_entries.end() && at->first == key ? at : m_entries.end();
}

std::string& VoxenParameterMap::at(std::string_view key) {
    const auto found = find(key);
    if (found == m_entries.end())
        throw std::out_of_range("VoxenParameterMap::at: no key " + std::string(key));
    return found->second;
}

const std::string& VoxenParameterMap::at(std::string_view key) const {
    const auto found = find(key);
    if (found == m_entries.end())
        throw std::out_of_range("VoxenParameterMap::at: no key " + std::string(key));
    return found->second;
}

std::string& VoxenParameterMap::operator[](std::string_view key) { return emplace(key, {}).first->second; }

std::pair<VoxenParameterMap::iterator, bool> VoxenParameterMap::emplace(std::string_view key,
                                                                        std::string_view value) {
    const auto at = lower_bound(key);
    if (at != m_entries.end() && at->first == key) return {at, false};
    return {m_entries.emplace(at, std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                              std::forward_as_tuple(value.data(), value.size())),
            true};
}

VoxenParameterMap::size_type VoxenParameterMap::erase(std::string_view key) {
    const auto found = find(key);
    if (found == m_entries.end()) return 0;
    m_entries.erase(found);
    return 1;
}

void VoxenParameterMap::MergeSorted(
    const std::vector<std::pair<std::string_view, std::string_view>>& entries) {
    const auto add = [](std::vector<value_type>& to, std::string_view key, std::string_view value) {
        to.emplace_back(std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                        std::forward_as_tuple(value.data(), value.size()));
    };
    if (m_entries.empty()) {
        m_entries.reserve(entries.size());
        for (const auto& [key, value] : entries) add(m_entries, key, value);
        return;
    }
    // One pass over both runs into a new block: the old entries are moved, keys already there
    // take the new value. Should building a new entry fail (memory), the map is left empty
    // rather than half moved.
    std::vector<value_type> merged;
    merged.reserve(m_entries.size() + entries.size());
    try {
        auto old = m_entries.begin();
        for (const auto& [key, value] : entries) {
            while (old != m_entries.end() && KeyLess(old->first, key)) merged.push_back(std::move(*old++));
            if (old != m_entries.end() && old->first == key) {
                old->second.assign(value.data(), value.size());
                merged.push_back(std::move(*old++));
            } else {
                add(merged, key, value);
            }
        }
        std::move(old, m_entries.end(), std::back_inserter(merged));
    } catch (...) {
        m_entries.clear();
        throw;
    }
    m_entries.swap(merged);
}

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
