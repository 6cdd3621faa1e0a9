/*
 * Holds a tree of registry keys in memory and converts it from and to the text of a registry
 * export file. Keys sit in one vector and name their sub-keys by slot number, slot 0 being the
 * root; deleted slots go to a free list that NewKey draws from. Parse turns key lines into slots
 * through CreateKeyIndex and stores the values that follow with SetValueAt, and Serialize walks
 * the tree back into text. Names match without regard to ASCII case but keep the spelling first
 * given.
 */
#include "platform/registry/registry_hive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lumivane {
namespace platform {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kLineEnd = "\r\n";
/// Serialize writes every key, parents included, under its whole path, so a deep path costs
/// its length once per level: a hive's keys may take at most this many bytes of paths in all.
constexpr std::size_t kMaxKeyPathBytes = 256u << 20;

// Folding to small letters also fixes the order of keys in the output: '_' sorts before the
// letters this way and would sort after them if folded to capitals.
char FoldCase(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithFolded(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && RegistryNamesEqual(text.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) noexcept {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool HoldsLineBreakOrNul(std::string_view text) noexcept {
    // The length is given because the literal would otherwise end at its own NUL, and a NUL in the
    // text would go unnoticed.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Reads 1 to 8 hexadecimal digits making up the whole of `text`.
bool ParseHex32(std::string_view text, uint32_t& value) noexcept {
    // Eight digits fill the 32 bits; a ninth would push the first one out. "1f" goes from 1 to 1 *
    // 16 + 15 = 31.
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}

/// A quoted text with \\ and \" escapes; a backslash before any other character stands for
/// itself. On success `text` holds the characters and `rest` what follows the closing quote.
bool ParseQuoted(std::string_view line, std::string& text, std::string_view& rest) {
    if (line.empty() || line.front() != '"') return false;
    text.clear();
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            rest = line.substr(i + 1);
            return true;
        }
        // The pair is read as one character, so an escaped quote does not end the text. A
        // backslash that is the last character of the line is copied, and the loop then ends
        // without a closing quote.
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
            text += line[++i];
        } else {
            text += c;
        }
    }
    return false;
}

// Escapes exactly the two characters that ParseQuoted unescapes, so a quoted text reads back
// unchanged.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

/// Comma-separated two-digit hexadecimal bytes (blanks allowed around them); an empty list is
/// no bytes.
bool ParseHexBytes(std::string_view list, std::vector<uint8_t>& bytes) {
    bytes.clear();
    list = Trim(list);
    if (list.empty()) return true;
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::string_view item = Trim(list.substr(0, comma));
        // Exactly two digits are required, so "1" fails, and so does "01," because the comma
        // leaves an empty item behind it.
        if (item.size() != 2) return false;
        const int high = HexDigit(item[0]);
        const int low = HexDigit(item[1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>((high << 4) | low));
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

void AppendHexBytes(std::string& out, const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out += ',';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
}

/// True when a kRegSz value's bytes can be written as quoted text: one terminating NUL at
/// the end and no other NUL or line break.
bool IsQuotableText(const RegistryValue& value) {
    // A text that fails these tests is written as hex bytes instead, which keeps a missing or
    // extra NUL exactly. A line break in quoted text would split the entry, since the file is read
    // line by line.
    if (value.type != kRegSz || value.data.empty() || value.data.back() != 0) return false;
    const std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1);
    return !HoldsLineBreakOrNul(text);
}

void AppendValueData(std::string& out, const RegistryValue& value) {
    // A dword whose data is not four bytes long cannot be shown as one number and falls through to
    // the hex form with its type.
    if (value.type == kRegDword && value.data.size() == 4) {
        uint32_t number = 0;
        // The bytes are taken in the machine's own order, as RegistryValue::Dword stores them, so
        // Dword(255) is written as "dword:000000ff".
        std::memcpy(&number, value.data.data(), 4);
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
        out += buffer;
    } else if (IsQuotableText(value)) {
        AppendQuoted(
            out, std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
    } else {
        if (value.type == kRegBinary) {
            out += "hex:";
        } else {
            char buffer[24];
            // The type number is kept in the text so that Parse can restore it; at most 8 digits
            // fit the buffer with room to spare.
            std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
            out += buffer;
        }
        AppendHexBytes(out, value.data);
    }
}

/// Splits the text into lines without their CR LF or LF ends.
std::vector<std::string_view> SplitLines(std::string_view text) {
    // The lines are views into `text`, which must outlive them. A line end at the very end adds no
    // empty line: "a\r\nb\r\n" gives two lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

[[noreturn]] void Fail(std::size_t lineNumber, const std::string& reason) {
    throw RegistryError("line " + std::to_string(lineNumber) + ": " + reason);
}

}  // namespace

const char* RegistryRootName(RegistryRoot root) noexcept {
    switch (root) {
        case RegistryRoot::ClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case RegistryRoot::CurrentUser:
            return "HKEY_CURRENT_USER";
        case RegistryRoot::LocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case RegistryRoot::Users:
            return "HKEY_USERS";
        case RegistryRoot::PerformanceData:
            return "HKEY_PERFORMANCE_DATA";
        case RegistryRoot::CurrentConfig:
            return "HKEY_CURRENT_CONFIG";
        case RegistryRoot::DynData:
            return "HKEY_DYN_DATA";
    }
    // Reached for a number outside the enumeration, so that callers still get a usable string.
    return "HKEY_LOCAL_MACHINE";
}

RegistryValue RegistryValue::Dword(uint32_t value) {
    RegistryValue result;
    result.type = kRegDword;
    result.data.resize(4);
    std::memcpy(result.data.data(), &value, 4);
    return result;
}

RegistryValue RegistryValue::String(std::string_view text) {
    RegistryValue result;
    result.type = kRegSz;
    result.data.assign(text.begin(), text.end());
    // The terminating NUL belongs to the stored data; IsQuotableText looks for it and the quoted
    // form leaves it out. An empty text is therefore one byte long.
    result.data.push_back(0);
    return result;
}

bool RegistryNameLess::operator()(std::string_view a, std::string_view b) const noexcept {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes, so that bytes of 0x80 and above sort after ASCII whether or
        // not char is signed.
        const unsigned char x = static_cast<unsigned char>(FoldCase(a[i]));
        const unsigned char y = static_cast<unsigned char>(FoldCase(b[i]));
        if (x != y) return x < y;
    }
    // A name that is the beginning of another comes first. Two names are equivalent here exactly
    // when RegistryNamesEqual holds, which makes spellings differing only in case one map entry.
    return a.size() < b.size();
}

bool RegistryNamesEqual(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

bool RegistryHive::IsValidKeyPath(std::string_view path) noexcept {
    // The empty path stands for the root key.
    if (path.empty()) return true;
    if (HoldsLineBreakOrNul(path)) return false;
    if (path.front() == '\\' || path.back() == '\\') return false;
    // A doubled separator would make a key with an empty name.
    return path.find("\\\\") == std::string_view::npos;
}

// The empty name is valid: it is the key's default value, written as '@'.
bool RegistryHive::IsValidValueName(std::string_view name) noexcept { return !HoldsLineBreakOrNul(name); }

namespace {

/// Calls `visit` with each key name of a non-empty key path, from the top down.
template <typename Visit>
void ForEachKeyName(std::string_view path, Visit&& visit) {
    for (;;) {
        const std::size_t end = path.find('\\');
        // `visit` returns false to stop early. "A\B\C" is visited as "A", "B" and "C".
        if (!visit(path.substr(0, end)) || end == std::string_view::npos) return;
        path.remove_prefix(end + 1);
    }
}

}  // namespace

std::size_t RegistryHive::FindKeyIndex(std::string_view path) const {
    std::size_t key = 0;
    if (path.empty()) return key;
    ForEachKeyName(path, [&](std::string_view name) {
        const auto& subKeys = m_keys[key].subKeys;
        const auto it = subKeys.find(name);
        key = it != subKeys.end() ? it->second : kNoKey;
        // Stopping at the first missing name keeps kNoKey from being used as an index on the next
        // level.
        return key != kNoKey;
    });
    return key;
}

std::size_t RegistryHive::NewKey() {
    // A slot from the free list was reset by DeleteKey, so both ways hand out an empty key.
    if (m_freeKeys.empty()) {
        m_keys.emplace_back();
        return m_keys.size() - 1;
    }
    const std::size_t key = m_freeKeys.back();
    m_freeKeys.pop_back();
    return key;
}

std::size_t RegistryHive::CreateKeyIndex(std::string_view path, bool& created) {
    // Each level keeps the spelling it already has; new levels take the caller's spelling.
    std::size_t key = 0;
    created = false;
    if (path.empty()) return key;
    ForEachKeyName(path, [&](std::string_view name) {
        const auto it = m_keys[key].subKeys.find(name);
        if (it != m_keys[key].subKeys.end()) {
            key = it->second;
            // The flag ends up describing the last level. With "A" present, "A\B" sets it false
            // and then true; with both present it stays false.
            created = false;
        } else {
            const std::size_t subKey = NewKey();  // may move m_keys: look the parent up again
            m_keys[key].subKeys.emplace(std::string(name), subKey);
            key = subKey;
            created = true;
        }
        return true;
    });
    return key;
}

bool RegistryHive::KeyExists(std::string_view path) const { return FindKeyIndex(path) != kNoKey; }

bool RegistryHive::CreateKey(std::string_view path) {
    // The path is checked here because CreateKeyIndex does not do so, and before anything is
    // created, so a refused path leaves the tree as it was.
    if (!IsValidKeyPath(path)) throw std::invalid_argument("invalid registry key path");
    bool created = false;
    CreateKeyIndex(path, created);
    return created;
}

bool RegistryHive::DeleteKey(std::string_view path) {
    // The empty path is refused, since the root in slot 0 must stay for every look-up to start
    // from.
    if (path.empty() || !IsValidKeyPath(path)) throw std::invalid_argument("invalid registry key path");
    const std::size_t split = path.rfind('\\');
    const std::size_t parent = split == std::string_view::npos ? 0 : FindKeyIndex(path.substr(0, split));
    if (parent == kNoKey) return false;
    auto& siblings = m_keys[parent].subKeys;
    const auto it = siblings.find(split == std::string_view::npos ? path : path.substr(split + 1));
    if (it == siblings.end()) return false;
    // The key and everything below it go back to the free slots, level by level.
    std::vector<std::size_t> pending{it->second};
    // The slot number has already been copied into `pending`, because erasing the entry ends the
    // life of `it`.
    siblings.erase(it);
    while (!pending.empty()) {
        const std::size_t key = pending.back();
        pending.pop_back();
        for (const auto& subKey : m_keys[key].subKeys) pending.push_back(subKey.second);
        // The sub-key numbers must be collected before this reset, which empties the map that
        // holds them. Once free, the slot may be given to an unrelated key, so a slot number must
        // not be kept across a deletion.
        m_keys[key] = Key();
        m_freeKeys.push_back(key);
    }
    return true;
}

// The pointer leads into the key's own list of values, so adding or deleting a value of that key
// can make it invalid.
const RegistryValue* RegistryHive::FindValue(std::string_view keyPath, std::string_view name) const {
    const std::size_t key = FindKeyIndex(keyPath);
    if (key == kNoKey) return nullptr;
    const auto it = m_keys[key].valueIndex.find(name);
    return it != m_keys[key].valueIndex.end() ? &m_keys[key].values[it->second].second : nullptr;
}

// Expects a valid slot and a checked name; SetValue and Parse see to both.
void RegistryHive::SetValueAt(std::size_t key, std::string_view name, RegistryValue value) {
    Key& entry = m_keys[key];
    const auto it = entry.valueIndex.find(name);
    if (it != entry.valueIndex.end()) {
        // Replacing in place keeps the value's position in the list and the spelling of its name.
        entry.values[it->second].second = std::move(value);
        return;
    }
    // The size before the append is the position the new value will get, so the index entry has to
    // be made first.
    entry.valueIndex.emplace(std::string(name), entry.values.size());
    entry.values.emplace_back(std::string(name), std::move(value));
}

bool RegistryHive::SetValue(std::string_view keyPath, std::string_view name, RegistryValue value) {
    if (!IsValidValueName(name)) throw std::invalid_argument("invalid registry value name");
    const std::size_t key = FindKeyIndex(keyPath);
    // A missing key is reported and not created.
    if (key == kNoKey) return false;
    SetValueAt(key, name, std::move(value));
    return true;
}

bool RegistryHive::DeleteValue(std::string_view keyPath, std::string_view name) {
    const std::size_t key = FindKeyIndex(keyPath);
    if (key == kNoKey) return false;
    Key& entry = m_keys[key];
    const auto it = entry.valueIndex.find(name);
    if (it == entry.valueIndex.end()) return false;
    const std::size_t position = it->second;
    entry.valueIndex.erase(it);
    entry.values.erase(entry.values.begin() + static_cast<std::ptrdiff_t>(position));
    // The values behind the gap moved up by one, so their positions must follow. After deleting
    // "b" from a, b, c, the position of "c" goes from 2 to 1.
    for (auto& indexed : entry.valueIndex) {
        if (indexed.second > position) --indexed.second;
    }
    return true;
}

std::vector<std::string> RegistryHive::ValueNames(std::string_view keyPath) const {
    std::vector<std::string> names;
    const std::size_t key = FindKeyIndex(keyPath);
    if (key == kNoKey) return names;
    for (const auto& entry : m_keys[key].values) names.push_back(entry.first);
    return names;
}

std::string RegistryHive::Serialize() const {
    std::string out(kHeader);
    out += kLineEnd;
    // Depth first without recursion: each key, then its sub-keys in name order. `path` holds
    // the path of the key on top of the stack.
    struct Level {
        std::size_t key;
        std::map<std::string, std::size_t, RegistryNameLess>::const_iterator next;
        std::size_t pathSize;  // the size of `path` without this key's name
    };
    std::string path = RegistryRootName(m_root);
    std::vector<Level> stack{{0, m_keys[0].subKeys.begin(), path.size()}};
    // Tells the first arrival at a key from the return out of a sub-key; without it a key would be
    // written again after each of its sub-keys.
    bool entering = true;
    while (!stack.empty()) {
        Level& level = stack.back();
        const Key& key = m_keys[level.key];
        // The root gets a section only when it has values. Other keys get one even when empty, as
        // they would otherwise be lost on reading back.
        if (entering && (level.key != 0 || !key.values.empty())) {
            out += kLineEnd;
            out += '[';
            out += path;
            out += ']';
            out += kLineEnd;
            for (const auto& [name, value] : key.values) {
                if (name.empty()) {
                    out += '@';
                } else {
                    AppendQuoted(out, name);
                }
                out += '=';
                AppendValueData(out, value);
                out += kLineEnd;
            }
        }
        if (level.next == key.subKeys.end()) {
            // Cuts off this key's name with its separator: leaving B shortens "HKEY_USERS\A\B" to
            // "HKEY_USERS\A". The root's own size keeps its name whole.
            path.resize(level.pathSize);
            stack.pop_back();
            entering = false;
            continue;
        }
        // The iterator must advance before the push below, which may move the stack and leave
        // `level` dangling. The name and slot stay valid because they refer to the map's entry.
        const auto& [name, subKey] = *level.next++;
        const std::size_t pathSize = path.size();
        path += '\\';
        path += name;
        stack.push_back(Level{subKey, m_keys[subKey].subKeys.begin(), pathSize});
        entering = true;
    }
    return out;
}

RegistryHive RegistryHive::Parse(RegistryRoot root, std::string_view text) {
    RegistryHive hive(root);
    // Skips a UTF-8 byte order mark, which would otherwise make the header comparison fail.
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    // Drops one Ctrl-Z, the end-of-file mark of old DOS text files.
    if (!text.empty() && text.back() == '\x1A') text.remove_suffix(1);
    const std::vector<std::string_view> lines = SplitLines(text);

    // An empty file is an empty hive; anything else starts with the header.
    std::size_t first = 0;
    while (first < lines.size() && Trim(lines[first]).empty()) ++first;
    if (first == lines.size()) return hive;
    if (first != 0 || Trim(lines[0]) != kHeader)
        Fail(1, "the first line is not \"" + std::string(kHeader) + "\"");

    const std::string_view rootName = RegistryRootName(root);
    std::size_t key = kNoKey;  // the key of the current section
    std::size_t keyPathBytes = 0;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        // Fixed at the first line of an entry, so an error in a continued hex list names the line
        // where the value starts.
        const std::size_t lineNumber = index + 1;
        std::string_view line = Trim(lines[index]);
        if (line.empty() || line.front() == ';') continue;

        if (line.front() == '[') {
            // A lone "[" fails here too, so the line has at least two characters and the
            // subtraction below cannot wrap.
            if (line.back() != ']') Fail(lineNumber, "a key line does not end with ']'");
            std::string_view path = line.substr(1, line.size() - 2);
            if (!path.empty() && path.front() == '-')
                Fail(lineNumber, "key deletions do not belong in a hive");
            // The character after the root's name must be a separator; otherwise "HKEY_USERSX"
            // would pass as a key under HKEY_USERS.
            if (!StartsWithFolded(path, rootName) ||
                (path.size() > rootName.size() && path[rootName.size()] != '\\')) {
                Fail(lineNumber, "the key is not under " + std::string(rootName));
            }
            path.remove_prefix(path.size() > rootName.size() ? rootName.size() + 1 : rootName.size());
            if (!IsValidKeyPath(path)) Fail(lineNumber, "the key path is not valid");
            // Checked before the key is created: reading costs only the length of the line, but
            // the written hive repeats the path for each new level, so one line of a few hundred
            // kilobytes with a level per two characters would be written as gigabytes.
            const std::size_t levels =
                1 + static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
            // Dividing avoids the overflow a product could have. 268435456 bytes allow a path of
            // 200000 bytes 1342 levels, so one with 100000 is refused. Levels that exist already
            // count here as well, which keeps the total charged below within the limit.
            if (!path.empty() && levels > (kMaxKeyPathBytes - keyPathBytes) / path.size())
                Fail(lineNumber, "the key paths of the hive are too long");
            const std::size_t keysBefore = hive.m_keys.size();
            bool created = false;
            key = hive.CreateKeyIndex(path, created);
            // Nothing is deleted while reading, so the growth of the vector is the number of new
            // keys. Each is charged the full path, at least as long as its own; a repeated section
            // costs nothing.
            keyPathBytes += (hive.m_keys.size() - keysBefore) * path.size();
            continue;
        }

        if (line.front() != '"' && line.front() != '@') Fail(lineNumber, "unexpected text");
        if (key == kNoKey) Fail(lineNumber, "a value before the first key");
        std::string name;
        std::string_view rest;
        // '@' leaves the name empty, the same as a quoted empty name.
        if (line.front() == '@') {
            rest = line.substr(1);
        } else if (!ParseQuoted(line, name, rest)) {
            Fail(lineNumber, "the value name has no closing quote");
        }
        if (!IsValidValueName(name)) Fail(lineNumber, "the value name holds a NUL");
        rest = Trim(rest);
        if (rest.empty() || rest.front() != '=') Fail(lineNumber, "'=' is missing after the value name");
        rest = Trim(rest.substr(1));

        RegistryValue value;
        if (!rest.empty() && rest.front() == '"') {
            std::string data;
            std::string_view after;
            // Only blanks may follow the closing quote, so a comment after the text is an error.
            if (!ParseQuoted(rest, data, after) || !Trim(after).empty()) {
                Fail(lineNumber, "the text value is not one quoted text");
            }
            value = RegistryValue::String(data);
        } else if (rest.substr(0, 6) == "dword:") {
            uint32_t number = 0;
            // The digits must follow the colon directly: "dword: 1" fails on the blank.
            if (!ParseHex32(rest.substr(6), number))
                Fail(lineNumber, "the dword value is not 1 to 8 hex digits");
            value = RegistryValue::Dword(number);
        } else if (rest.substr(0, 3) == "hex") {
            rest.remove_prefix(3);
            // Plain "hex:" means binary; a number in brackets replaces this, so "hex(2):" gives
            // type 2. Empty brackets are refused by ParseHex32.
            value.type = kRegBinary;
            if (!rest.empty() && rest.front() == '(') {
                const std::size_t close = rest.find(')');
                if (close == std::string_view::npos || !ParseHex32(rest.substr(1, close - 1), value.type)) {
                    Fail(lineNumber, "the hex value type is not valid");
                }
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest.front() != ':') Fail(lineNumber, "':' is missing after hex");
            // Copied into a string because the pieces of a continued list have to be joined.
            std::string list(Trim(rest.substr(1)));
            // A '\' at the end of a line continues the list on the next one. Only the end of the
            // list is trimmed on each step, so a long value costs time in proportion to its length.
            for (;;) {
                while (!list.empty() && IsBlank(list.back())) list.pop_back();
                if (list.empty() || list.back() != '\\') break;
                list.pop_back();
                // Advancing the outer loop's index uses up the continuation line, so it is not
                // read again as an entry of its own.
                if (++index >= lines.size()) Fail(lineNumber, "the hex value ends after a continuation");
                // "hex:01,\" followed by "  02" becomes "01,02". Blank and comment lines are not
                // skipped inside a list.
                list += Trim(lines[index]);
            }
            if (!ParseHexBytes(list, value.data)) Fail(lineNumber, "the hex value is not a list of bytes");
        } else if (rest == "-") {
            Fail(lineNumber, "value deletions do not belong in a hive");
        } else {
            Fail(lineNumber, "the value's data is not understood");
        }
        // When a name occurs twice under one key, the later data replaces the earlier and the
        // value keeps its first place.
        hive.SetValueAt(key, name, std::move(value));
    }
    return hive;
}

}  // namespace platform
}  // namespace lumivane
