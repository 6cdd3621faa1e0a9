#pragma once
// The registry stand-in: one hive (the keys and values under one root key) held in memory, and
// its text form, the .reg export format:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\SOFTWARE\Keltra Quorvine\Lumivane]
//   "UseEnhancedMSMS"=dword:00000001
//   "Location"="/opt/lumivane/plugins"
//   @="the key's default value"
//
// Names of keys and values compare without regard to ASCII case and keep the spelling they
// were created with. Text is written with CR LF; LF alone, a UTF-8 byte-order mark, a trailing
// Ctrl-Z, blank lines and ';' comment lines are accepted when reading. Besides dword: and
// quoted text, values in the hex: and hex(<type>): forms (with '\' line continuations) are read
// and written back unchanged, so that no value of another type is lost. A text whose bytes
// cannot stand inside quotes (a line break, a NUL, no terminator) is written as hex(1):.

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivane {
namespace platform {

/// The predefined root keys; each is one hive.
enum class RegistryRoot {
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    Users,
    PerformanceData,
    CurrentConfig,
    DynData,
};

/// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", ...
const char* RegistryRootName(RegistryRoot root) noexcept;

/// Value types, numbered as the platform numbers them.
enum RegistryValueType : uint32_t {
    kRegNone = 0,
    kRegSz = 1,        ///< text, stored with its terminating NUL
    kRegExpandSz = 2,  ///< text with environment references, stored with its NUL
    kRegBinary = 3,
    kRegDword = 4,  ///< 4 bytes, little-endian
    kRegMultiSz = 7,
    kRegQword = 11,
};

/// A value: its type and its bytes.
struct RegistryValue {
    uint32_t type = kRegNone;
    std::vector<uint8_t> data;

    static RegistryValue Dword(uint32_t value);
    /// kRegSz: the characters and a terminating NUL.
    static RegistryValue String(std::string_view text);

    bool operator==(const RegistryValue& other) const { return type == other.type && data == other.data; }
};

/// A problem with a hive's file: its text cannot be parsed, or it cannot be read or replaced.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// ASCII case-insensitive ordering of names and key paths.
struct RegistryNameLess {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
    using is_transparent = void;
};

/// True when the names are equal without regard to ASCII case.
bool RegistryNamesEqual(std::string_view a, std::string_view b) noexcept;

/// The keys and values under one root key. Key paths are relative to the root, with '\'
/// between key names ("SOFTWARE\Keltra Quorvine"); the empty path is the root key itself.
class RegistryHive {
public:
    explicit RegistryHive(RegistryRoot root) : m_root(root) {}

    RegistryRoot Root() const noexcept { return m_root; }

    /// Parses the .reg text of this root's hive. Throws RegistryError naming the line for text
    /// that is not a hive of `root` (wrong first line, a section of another root, a value
    /// outside a section, a malformed value, deletion entries).
    static RegistryHive Parse(RegistryRoot root, std::string_view text);
    /// The .reg text (CR LF line ends), keys in order, parents before their sub-keys.
    std::string Serialize() const;

    /// True for the empty path and for key names joined by single '\' characters, none empty
    /// and none holding a line break or a NUL.
    static bool IsValidKeyPath(std::string_view path) noexcept;
    /// True for any name without a line break or a NUL (the empty name is the default value).
    static bool IsValidValueName(std::string_view name) noexcept;

    /// True when the key exists (the root key always does).
    bool KeyExists(std::string_view path) const;
    /// Creates the key and any missing parents; true when the key itself was new. Throws
    /// std::invalid_argument for an invalid path.
    bool CreateKey(std::string_view path);
    /// Removes the key with all its sub-keys and values; false when it does not exist. Throws
    /// std::invalid_argument for an invalid path or the root key.
    bool DeleteKey(std::string_view path);

    /// The value, or null when the key or the value does not exist.
    const RegistryValue* FindValue(std::string_view keyPath, std::string_view name) const;
    /// Stores the value under an existing key (replacing a value of the same name, whose
    /// spelling stays); false when the key does not exist. Throws std::invalid_argument for an
    /// invalid value name.
    bool SetValue(std::string_view keyPath, std::string_view name, RegistryValue value);
    /// False when the key or the value does not exist.
    bool DeleteValue(std::string_view keyPath, std::string_view name);

    /// The names of the key's values in the order they were created (empty when it does not
    /// exist).
    std::vector<std::string> ValueNames(std::string_view keyPath) const;

private:
    using Values = std::vector<std::pair<std::string, RegistryValue>>;
    static constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);

    /// One key: its sub-keys by name (the spelling they were created with) and its values in
    /// the order they were created, with an index by name so that setting a value costs the
    /// same however many the key holds. Keys refer to their sub-keys by index into m_keys, so
    /// no operation, the destructor included, recurses along a deep path.
    struct Key {
        std::map<std::string, std::size_t, RegistryNameLess> subKeys;
        Values values;
        std::map<std::string, std::size_t, RegistryNameLess> valueIndex;  ///< name -> position
    };

    /// The key at `path`, or kNoKey.
    std::size_t FindKeyIndex(std::string_view path) const;
    /// Creates the key at a valid `path` and its missing parents, each key name looked up once;
    /// `created` tells whether the key itself was new.
    std::size_t CreateKeyIndex(std::string_view path, bool& created);
    std::size_t NewKey();
    void SetValueAt(std::size_t key, std::string_view name, RegistryValue value);

    RegistryRoot m_root;
    /// m_keys[0] is the root key; slots of deleted keys are listed in m_freeKeys for reuse.
    std::vector<Key> m_keys = std::vector<Key>(1);
    std::vector<std::size_t> m_freeKeys;
};

}  // namespace platform
}  // namespace lumivane
