// CVoxenUtil: parameter files read as raw key/value texts, single keys, first lines and the
// normalisation of value texts.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "backends/voxen/frontend/voxen_file_failure.h"
#include "backends/voxen/frontend/voxen_text_cursor.h"
#include "backends/voxen/frontend/voxen_told_files.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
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

/// Reads the whole of `file`, `length` bytes long by its status and bounded by the parameter-file
/// limit, into `raw` as a text-mode read delivers it. Known lengths are read in one call; a file
/// that reports none is read to its end.
void ReadTextContent(std::string& raw, const FileDescriptor& file, std::uint64_t length,
                     const char* operation) {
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
    raw.resize(lumivane::platform::TranslateTextModeInPlace(raw.data(), raw.size()));
}

/// Bytes of file text, and entries, a thread keeps room for between two reads.
constexpr std::size_t kKeptTextBytes = 256 * 1024;
constexpr std::size_t kKeptEntries = 4096;

/// The text ReadSingleParameter searches, read from the file `path` into `text` (replaced).
void ReadParameterFileTextInto(std::string& text, const std::string& path) {
    FileDescriptor file;
    std::uint64_t length = 0;
    if (FileError error = lumivane::platform::OpenRegularFileForReading(path, file, length)) {
        throw COMRAFileException(OmraError::FileNotOpened, __FILE__, __LINE__, path,
                                 "cannot open the parameter file: " + FileFailureReason(error));
    }
    ReadTextContent(text, file, length, "cannot read the parameter file");
}

/// The first `wanted` in [from, to), or nullptr. Keys and most values are short: sixteen bytes
/// are compared at a time inline, where a call of memchr would cost more than the search; what
/// is left of a range shorter than that goes to memchr.
inline const char* FindByte(const char* from, const char* to, char wanted) noexcept {
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(wanted);
    while (to - from >= 16) {
        __m128i chunk;
        std::memcpy(&chunk, from, sizeof chunk);
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, pattern));
        if (found != 0) return from + __builtin_ctz(static_cast<unsigned>(found));
        from += 16;
    }
#endif
    if (from >= to) return nullptr;
    return static_cast<const char*>(std::memchr(from, wanted, static_cast<std::size_t>(to - from)));
}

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

/// Eight bytes, the first the most significant, as a number.
inline std::uint64_t BigEndianHead(const unsigned char (&bytes)[8]) noexcept {
    std::uint64_t head = 0;
    std::memcpy(&head, bytes, sizeof head);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    head = __builtin_bswap64(head);
#endif
    return head;
}

/// The first eight bytes of `key` as a number that orders as the bytes do (missing bytes are
/// zero): keys whose heads differ are ordered by one comparison of numbers; keys whose heads
/// agree are compared whole.
inline std::uint64_t KeyHead(std::string_view key) noexcept {
    unsigned char bytes[8] = {};
    for (std::size_t i = 0; i < key.size() && i < sizeof bytes; ++i)
        bytes[i] = static_cast<unsigned char>(key[i]);
    return BigEndianHead(bytes);
}

/// KeyHead of a key that lies in `text` with at least eight bytes of the text from its start:
/// one load, the bytes past the key masked off.
inline std::uint64_t KeyHeadInText(const char* key, std::size_t length) noexcept {
    unsigned char bytes[8];
    std::memcpy(bytes, key, sizeof bytes);
    const std::uint64_t head = BigEndianHead(bytes);
    return length >= 8 ? head : head & ~(~std::uint64_t{0} >> (8 * length));
}

/// The order of two keys whose heads agree: when both fit their heads, the shorter is the
/// other's start (its head is padded with zero bytes), else the bytes decide.
inline bool SameHeadLess(std::string_view a, std::string_view b) noexcept {
    if (a.size() <= 8 && b.size() <= 8) return a.size() < b.size();
    return KeyLess(a, b);
}

/// Whether two keys whose heads agree are the same.
inline bool SameHeadEqual(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() &&
           (a.size() <= 8 || std::memcmp(a.data() + 8, b.data() + 8, a.size() - 8) == 0);
}

using Slot = VoxenParameterMap::Slot;
using Entries = std::vector<Slot>;

inline bool EntryLess(const Slot& a, const Slot& b) noexcept {
    if (a.head != b.head) return a.head < b.head;
    return SameHeadLess(a.entry.first, b.entry.first);
}

/// Sorts `items` by key, stably, starting from the runs already in order: parameter files hold
/// their keys in a few long ordered runs (or one), so merging runs pairwise into `buffer` takes
/// a few passes where a general sort takes many comparisons per item.
void SortByRuns(Entries& items, std::size_t count, Entries& buffer, std::vector<std::size_t>& bounds) {
    bounds.clear();
    bounds.push_back(0);
    for (std::size_t i = 1; i < count; ++i) {
        if (EntryLess(items[i], items[i - 1])) bounds.push_back(i);
    }
    bounds.push_back(count);
    if (buffer.size() < count) buffer.resize(count);
    while (bounds.size() > 2) {
        std::size_t kept = 1;
        for (std::size_t run = 0; run + 1 < bounds.size(); run += 2) {
            const std::size_t endAt = run + 2 < bounds.size() ? bounds[run + 2] : bounds[run + 1];
            const Slot* const data = items.data();
            // std::merge takes the first run's item of two equal keys first: file order stays.
            std::merge(data + bounds[run], data + bounds[run + 1], data + bounds[run + 1], data + endAt,
                       buffer.data() + bounds[run], EntryLess);
            bounds[kept++] = endAt;
        }
        bounds.resize(kept);
        items.swap(buffer);
    }
}

/// Gathers the entries of a parameter text into the front of `entries`, sorted by key with each
/// key once; their number (0 when there is none). `entries` is scratch space: its size only
/// grows, so that slots are made once per thread rather than once per file.
///
/// The entries run from the first "##$" to r, two characters before the last "END" of the
/// text (the first "#" of "##END=" in a well-formed file). Each value runs from after its "="
/// up to the next "##$" that starts before r, or up to r, without the last character before
/// that stop (the line break ending the entry). Every scan stays inside the text. An entry
/// without "=" before r ends the parse; the entries before it are kept. A key given again
/// takes the later value.
///
/// The entries are views into the text. Most files hold their keys in order already, which the
/// scan notes as it goes; others are put in order afterwards.
std::size_t ParseParameterText(Entries& entries, std::string_view text) {
    const std::size_t end = text.rfind(kEndMarker);
    if (end == std::string_view::npos || end <= 2) return 0;
    const std::size_t regionEnd = end - 2;
    const char* const data = text.data();

    // The next "##$" at or after `from` that starts before the end of the region, else npos.
    const auto nextEntry = [&](std::size_t from) -> std::size_t {
        while (from < regionEnd) {
            const char* const hash = FindByte(data + from, data + regionEnd, '#');
            if (hash == nullptr) return std::string_view::npos;
            const auto at = static_cast<std::size_t>(hash - data);
            if (data[at + 1] == '#' && data[at + 2] == '$') return at;  // at + 2 < end: inside
            from = at + 1;
        }
        return std::string_view::npos;
    };

    bool ordered = true;  // keys strictly ascending so far: sorted, and none twice
    std::size_t count = 0;
    std::size_t entry = nextEntry(0);
    while (entry != std::string_view::npos) {
        const std::size_t keyStart = entry + kEntryStart.size();
        if (keyStart >= regionEnd) break;  // "##$" straddles the end of the region: no "="
        // Both searches start at the key, so that neither waits for the other's answer; a
        // "##$" before the "=" (inside the key) is searched past once more.
        const char* equalsAt = FindByte(data + keyStart, data + regionEnd, '=');
        std::size_t stop = nextEntry(keyStart);
        if (equalsAt == nullptr) {
            // The last entry's "=" is damaged: its key runs on into the end marker's label, as
            // an earlier entry's runs into the next entry's, and holds the line break between
            // them, so that it stands under no parameter's name (the reading tells such names).
            // Without a line break there, nothing tells a damaged entry apart: it is left out.
            equalsAt = FindByte(data + regionEnd, data + text.size(), '=');
            if (equalsAt == nullptr || FindByte(data + keyStart, equalsAt, '\n') == nullptr) break;
        }
        const auto equals = static_cast<std::size_t>(equalsAt - data);

        const std::size_t valueStart = equals + 1;
        if (stop != std::string_view::npos && stop < valueStart) stop = nextEntry(valueStart);
        if (stop == std::string_view::npos) stop = regionEnd;
        const std::size_t valueLength = stop > valueStart ? stop - valueStart - 1 : 0;

        const std::size_t keyLength = equals - keyStart;
        // The fields are stored one by one into the slot: a slot built aside and copied whole
        // was read back from the stack before its parts had arrived, a stall per entry.
        if (count == entries.size()) entries.resize(std::max<std::size_t>(64, 2 * count));
        Slot& slot = entries[count++];
        slot.entry.first = std::string_view(data + keyStart, keyLength);
        slot.entry.second = std::string_view(data + valueStart, valueLength);
        // "END" follows the region, so eight bytes from a key's start lie in the text mostly.
        slot.head = keyStart + 8 <= text.size() ? KeyHeadInText(data + keyStart, keyLength)
                                                : KeyHead(slot.entry.first);
        if (ordered && count > 1 && !EntryLess(entries[count - 2], slot)) ordered = false;
        if (stop == regionEnd) break;
        entry = stop;
    }
    if (count == 0 || ordered) return count;

    thread_local Entries merged;
    thread_local std::vector<std::size_t> runs;
    SortByRuns(entries, count, merged, runs);
    if (merged.capacity() > kKeptEntries) Entries().swap(merged);
    if (runs.capacity() > kKeptEntries) std::vector<std::size_t>().swap(runs);
    // Of a key given twice, the later value counts.
    const auto repeated = [&](std::size_t i) {
        return i + 1 < count && entries[i + 1].head == entries[i].head &&
               SameHeadEqual(entries[i + 1].entry.first, entries[i].entry.first);
    };
    std::size_t kept = 0;
    while (kept < count && !repeated(kept)) ++kept;  // in place up to the first repeat
    for (std::size_t i = kept; i < count; ++i) {
        if (!repeated(i)) entries[kept++] = entries[i];
    }
    return kept;
}

/// The parameter file `file`, `size` bytes long by its status, parsed into `map` (see
/// CVoxenUtil::ReadParameter).
bool ParseParameterFile(VoxenParameterMap& map, const FileDescriptor& file, std::uint64_t size) {
    if (size == 0) {
        // The file is named as the place of the failure, so that no caller names another.
        COMRAContentException error(OmraError::EmptyParameterFile, __FILE__, __LINE__,
                                    CVoxenUtil::kDamagedParameterFile);
        error.AddDetail("the file is empty");
        error.AddFilePath(file.Path());
        throw error;
    }
    if (size > CVoxenUtil::kMaxParameterFileBytes) {
        throw COMRAFileException(
            OmraError::FileReadIncomplete, __FILE__, __LINE__, file.Path(),
            "parameter file larger than " + std::to_string(CVoxenUtil::kMaxParameterFileBytes) + " bytes");
    }

    // The whole file in one read from its start, into the block the map keeps when the file
    // holds entries; translated where it lies. A file that shrinks meanwhile delivers less;
    // what arrived is what counts.
    std::unique_ptr<char[]> text(new char[static_cast<std::size_t>(size)]);
    std::size_t got = 0;
    if (const int error =
            lumivane::platform::ReadFullyAt(file.Get(), text.get(), static_cast<std::size_t>(size), 0, got)) {
        throw COMRAFileException(OmraError::FileReadIncomplete, __FILE__, __LINE__, file.Path(),
                                 "cannot read the parameter file: " + SystemErrorText(error));
    }
    const std::size_t length = lumivane::platform::TranslateTextModeInPlace(text.get(), got);
    if (length == 0) {
        throw COMRAFileException(OmraError::FileReadIncomplete, __FILE__, __LINE__, file.Path(),
                                 "cannot read the parameter file: nothing delivered");
    }

    // Reused by every parse on the thread; a huge file's slots are not kept afterwards.
    thread_local Entries entries;
    struct Release {
        ~Release() {
            if (entries.size() > kKeptEntries) Entries().swap(entries);
        }
    } release;
    const std::size_t count = ParseParameterText(entries, std::string_view(text.get(), length));
    if (count == 0) return false;
    map.MergeSorted(entries.data(), count, std::shared_ptr<const char[]>(std::move(text)),
                    static_cast<std::size_t>(size));
    return true;
}

/// Slots a merge leaves free after the entries: a spectrum's reading adds a few values of its
/// own (its folder's buffer type and segment) to the parameters it read, which then take no
/// new vector and no copy of every slot.
constexpr std::size_t kRoomAfterMerge = 4;

/// Bytes of the blocks that keep texts given one by one; a longer text gets a block of its own.
constexpr std::size_t kTextBlockBytes = 1024;

}  // namespace

VoxenParameterMap::VoxenParameterMap(std::initializer_list<value_type> entries) {
    m_slots.reserve(entries.size());
    for (const value_type& entry : entries) emplace(entry.first, entry.second);
}

VoxenParameterMap::VoxenParameterMap(const VoxenParameterMap& other)
    : m_slots(other.m_slots), m_blocks(other.m_blocks), m_blockBytes(other.m_blockBytes) {}

VoxenParameterMap::VoxenParameterMap(VoxenParameterMap&& other) noexcept
    : m_slots(std::move(other.m_slots)),
      m_blocks(std::move(other.m_blocks)),
      m_blockBytes(std::exchange(other.m_blockBytes, 0)),
      m_room(std::exchange(other.m_room, nullptr)),
      m_roomBytes(std::exchange(other.m_roomBytes, 0)) {
    other.clear();
}

VoxenParameterMap& VoxenParameterMap::operator=(const VoxenParameterMap& other) {
    if (this != &other) *this = VoxenParameterMap(other);
    return *this;
}

VoxenParameterMap& VoxenParameterMap::operator=(VoxenParameterMap&& other) noexcept {
    if (this != &other) {
        m_slots = std::move(other.m_slots);
        m_blocks = std::move(other.m_blocks);
        m_blockBytes = std::exchange(other.m_blockBytes, 0);
        m_room = std::exchange(other.m_room, nullptr);
        m_roomBytes = std::exchange(other.m_roomBytes, 0);
        other.clear();
    }
    return *this;
}

bool operator==(const VoxenParameterMap& a, const VoxenParameterMap& b) noexcept {
    return std::equal(a.m_slots.begin(), a.m_slots.end(), b.m_slots.begin(), b.m_slots.end(),
                      [](const VoxenParameterMap::Slot& x, const VoxenParameterMap::Slot& y) {
                          return x.entry == y.entry;
                      });
}

void VoxenParameterMap::clear() noexcept {
    m_slots.clear();
    m_blocks.clear();
    m_blockBytes = 0;
    m_room = nullptr;
    m_roomBytes = 0;
}

std::string_view VoxenParameterMap::Keep(std::string_view text) {
    if (text.empty()) return std::string_view("", 0);  // never a null view
    if (text.size() > m_roomBytes) {
        const bool own = text.size() > kTextBlockBytes / 4;  // a long text: a block of its own
        const std::size_t bytes = own ? text.size() : kTextBlockBytes;
        std::unique_ptr<char[]> block(new char[bytes]);
        char* const at = block.get();
        m_blocks.emplace_back(std::move(block));
        m_blockBytes += bytes;
        if (own) {
            std::memcpy(at, text.data(), text.size());
            return std::string_view(at, text.size());
        }
        m_room = at;
        m_roomBytes = bytes;
    }
    char* const at = m_room;
    std::memcpy(at, text.data(), text.size());
    m_room += text.size();
    m_roomBytes -= text.size();
    return std::string_view(at, text.size());
}

std::size_t VoxenParameterMap::LowerBoundIndex(std::string_view key) const noexcept {
    const std::uint64_t head = KeyHead(key);
    std::size_t first = 0;
    std::size_t count = m_slots.size();
    while (count > 0) {
        const std::size_t step = count / 2;
        const Slot& slot = m_slots[first + step];
        if (slot.head < head || (slot.head == head && SameHeadLess(slot.entry.first, key))) {
            first += step + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    return first;
}

VoxenParameterMap::const_iterator VoxenParameterMap::lower_bound(std::string_view key) const {
    return const_iterator(m_slots.data() + LowerBoundIndex(key));
}

VoxenParameterMap::const_iterator VoxenParameterMap::find(std::string_view key) const {
    const std::size_t place = LowerBoundIndex(key);
    return place < m_slots.size() && m_slots[place].entry.first == key
               ? const_iterator(m_slots.data() + place)
               : end();
}

std::string_view VoxenParameterMap::at(std::string_view key) const {
    const auto found = find(key);
    if (found == end()) throw std::out_of_range("VoxenParameterMap::at: no key " + std::string(key));
    return found->second;
}

std::pair<VoxenParameterMap::const_iterator, bool> VoxenParameterMap::emplace(std::string_view key,
                                                                              std::string_view value) {
    const std::size_t place = LowerBoundIndex(key);
    if (place < m_slots.size() && m_slots[place].entry.first == key)
        return {const_iterator(m_slots.data() + place), false};
    // Room and texts first: once they are there, the insertion below cannot fail. The room
    // grows by doubling, as push_back's would: a reservation of one more slot each time would
    // move every slot on every insertion.
    if (m_slots.size() == m_slots.capacity()) m_slots.reserve(std::max<std::size_t>(8, 2 * m_slots.size()));
    const std::uint64_t head = KeyHead(key);
    const std::string_view keptKey = Keep(key);
    const std::string_view keptValue = Keep(value);
    m_slots.insert(m_slots.begin() + static_cast<std::ptrdiff_t>(place), Slot{{keptKey, keptValue}, head});
    return {const_iterator(m_slots.data() + place), true};
}

std::pair<VoxenParameterMap::const_iterator, bool> VoxenParameterMap::insert_or_assign(
    std::string_view key, std::string_view value) {
    const std::size_t place = LowerBoundIndex(key);
    if (place < m_slots.size() && m_slots[place].entry.first == key) {
        m_slots[place].entry.second = Keep(value);
        return {const_iterator(m_slots.data() + place), false};
    }
    return emplace(key, value);
}

VoxenParameterMap::size_type VoxenParameterMap::erase(std::string_view key) {
    const auto found = find(key);
    if (found == end()) return 0;
    erase(found);
    return 1;
}

VoxenParameterMap::const_iterator VoxenParameterMap::erase(const_iterator at) {
    const std::ptrdiff_t place = at.m_at - m_slots.data();
    m_slots.erase(m_slots.begin() + place);
    return const_iterator(m_slots.data() + place);
}

void VoxenParameterMap::MergeSorted(const Slot* slots, std::size_t count, std::shared_ptr<const char[]> text,
                                    std::size_t textBytes) {
    m_blocks.reserve(m_blocks.size() + 1);  // the one step below that could fail after the merge
    if (m_slots.empty()) {
        m_slots.reserve(count + kRoomAfterMerge);
        m_slots.assign(slots, slots + count);
        m_blocks.push_back(std::move(text));
        m_blockBytes += textBytes;
        return;
    }
    // One pass over both runs into a new vector; keys already there take the new value.
    std::vector<Slot> merged;
    merged.reserve(m_slots.size() + count + kRoomAfterMerge);
    const Slot* old = m_slots.data();
    const Slot* const oldEnd = old + m_slots.size();
    for (const Slot* slot = slots; slot != slots + count; ++slot) {
        while (old != oldEnd && EntryLess(*old, *slot)) merged.push_back(*old++);
        if (old != oldEnd && old->head == slot->head && SameHeadEqual(old->entry.first, slot->entry.first))
            ++old;
        merged.push_back(*slot);
    }
    merged.insert(merged.end(), old, oldEnd);
    m_slots.swap(merged);
    m_blocks.push_back(std::move(text));
    m_blockBytes += textBytes;
}

namespace {

/// The length of a packed key or value, four bytes in the machine's order.
constexpr std::size_t kPackedLengthBytes = sizeof(std::uint32_t);

/// Room a shared block takes beside its bytes: its count and the two allocations' headers.
constexpr std::size_t kPackedBlockOverhead = 64;

}  // namespace

VoxenPackedParameters::Keys VoxenPackedParameters::OrderKeys(const std::vector<std::string_view>& names) {
    Keys keys;
    keys.reserve(names.size());
    for (const std::string_view name : names) keys.emplace_back(KeyHead(name), name);
    const auto less = [](const Keys::value_type& a, const Keys::value_type& b) {
        return a.first != b.first ? a.first < b.first : SameHeadLess(a.second, b.second);
    };
    std::sort(keys.begin(), keys.end(), less);
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const Keys::value_type& a, const Keys::value_type& b) {
                               return a.first == b.first && SameHeadEqual(a.second, b.second);
                           }),
               keys.end());
    return keys;
}

VoxenPackedParameters::VoxenPackedParameters(const VoxenParameterMap& map, const Keys& keys) {
    // Both run in key order: the next key asked for is the only one an entry can be, and an
    // entry whose head no key has costs one comparison.
    thread_local std::vector<const VoxenParameterMap::value_type*> taken;
    taken.clear();
    std::size_t bytes = 0;
    auto key = keys.begin();
    for (auto at = map.begin(); at != map.end() && key != keys.end(); ++at) {
        const std::uint64_t head = at.head();
        while (key != keys.end() && key->first < head) ++key;
        for (auto same = key; same != keys.end() && same->first == head; ++same) {
            if (SameHeadEqual(same->second, at->first)) {
                taken.push_back(&*at);
                bytes += 2 * kPackedLengthBytes + at->first.size() + at->second.size();
                break;
            }
        }
    }
    if (taken.empty()) return;
    std::unique_ptr<char[]> block(new char[bytes]);
    char* to = block.get();
    for (const VoxenParameterMap::value_type* entry : taken) {
        for (const std::string_view text : {entry->first, entry->second}) {
            const auto length = static_cast<std::uint32_t>(text.size());
            std::memcpy(to, &length, kPackedLengthBytes);
            to += kPackedLengthBytes;
        }
        std::memcpy(to, entry->first.data(), entry->first.size());
        to += entry->first.size();
        std::memcpy(to, entry->second.data(), entry->second.size());
        to += entry->second.size();
    }
    m_block = std::shared_ptr<const char[]>(std::move(block));
    m_bytes = bytes;
    m_count = taken.size();
}

std::size_t VoxenPackedParameters::HeldBytes() const noexcept {
    return m_block ? m_bytes + kPackedBlockOverhead : 0;
}

VoxenParameterMap VoxenPackedParameters::Unpack() const {
    VoxenParameterMap map;
    if (m_count == 0) return map;
    std::vector<Slot> slots(m_count);
    const char* from = m_block.get();
    for (Slot& slot : slots) {
        std::uint32_t lengths[2];
        std::memcpy(&lengths[0], from, kPackedLengthBytes);
        std::memcpy(&lengths[1], from + kPackedLengthBytes, kPackedLengthBytes);
        from += 2 * kPackedLengthBytes;
        slot.entry.first = std::string_view(from, lengths[0]);
        from += lengths[0];
        slot.entry.second = std::string_view(from, lengths[1]);
        from += lengths[1];
        slot.head = KeyHead(slot.entry.first);
    }
    map.MergeSorted(slots.data(), slots.size(), m_block, m_bytes);
    return map;
}

bool CVoxenUtil::ReadParameter(VoxenParameterMap& map, const FileDescriptor& file) {
    std::uint64_t size = 0;
    if (FileError error = lumivane::platform::FileLength(file, size)) {
        throw COMRAFileException(OmraError::FileReadIncomplete, __FILE__, __LINE__, file.Path(),
                                 "cannot read the parameter file: " + FileFailureReason(error));
    }
    return ParseParameterFile(map, file, size);
}

bool CVoxenUtil::ReadParameterFile(VoxenParameterMap& map, const std::string& path) {
    FileDescriptor file;
    std::uint64_t size = 0;
    if (FileError error = lumivane::platform::OpenRegularFileForReading(path, file, size)) {
        // A file that is not there has nothing to read (an acquisition-only folder has no
        // PROCS). One that is there but that this process may not read (no permission, no
        // regular file) is read as an absent one, and the user is told; one that cannot be
        // opened for want of the process's means (no descriptor left) is a failure: its values
        // must not go missing for that.
        const int reason = error.Errno();
        const bool open = error.Kind() == lumivane::platform::FileErrorKind::Open;
        if (open && (reason == ENOENT || reason == ENOTDIR)) return true;
        if (error.Kind() == lumivane::platform::FileErrorKind::NotRegularFile ||
            (open && (reason == EACCES || reason == EPERM))) {
            // Each file once, however often its spectrum is read.
            if (ScopedVoxenToldFiles::ToTell(path)) {
                ReportDamage(path + ": cannot be read: " + FileFailureReason(error) +
                             "; the spectrum is read without the values it holds");
            }
            return true;
        }
        throw COMRAFileException(OmraError::FileNotOpened, __FILE__, __LINE__, path,
                                 "cannot open the parameter file: " + FileFailureReason(error));
    }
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

std::string CVoxenUtil::DescribeDamagedParameterText(std::string_view text) {
    if (text.empty()) return "the file is empty";
    if (text.find("##END=") == std::string_view::npos) {
        const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                                  (text.back() != '\n' ? 1 : 0);
        return "cut short: ends in line " + std::to_string(lines) + " without \"##END=\"";
    }
    Entries entries;
    if (ParseParameterText(entries, text) == 0) return "no \"##$\" entry before \"##END=\"";
    return std::string();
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
    std::string text;
    ReadParameterFileTextInto(text, path);
    return text;
}

std::string CVoxenUtil::ReadSingleParameter(const std::string& key, const std::string& path) {
    // The text is only searched: it is read into a buffer the thread reuses.
    thread_local std::string text;
    struct Release {
        ~Release() {
            if (text.capacity() > kKeptTextBytes) std::string().swap(text);
        }
    } release;
    ReadParameterFileTextInto(text, path);
    return SingleParameterFromText(key, text);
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
    std::string text;
    ReadTextContent(text, file, length, "cannot read the file");
    out = text.substr(0, text.find('\n'));
    return true;
}

bool CVoxenUtil::ParseStringValue(std::string& out, std::string_view text) {
    if (text.empty()) return false;
    std::string value(text);
    TrimWhitespace(value);
    StripEnclosing(value, '<', '>');
    TrimWhitespace(value);
    out = std::move(value);
    return true;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
