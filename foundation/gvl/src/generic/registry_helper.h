#pragma once
// CRegistryHelper: reads the system's settings from the registry and writes defaults back.
//
// The registry here is the stand-in of platform/registry/: one .reg text file per root key
// (see registry_store.h for where they live). An object wraps one connection (a root key's
// hive) and one open key; the static functions each connect, open or create, read or write,
// and close again, so no connection outlives a call.
//
// Reading is stricter about types than a raw registry read: a DWORD is read only from a value
// stored as a DWORD, a text only from a value stored as text, and a text is read whole whatever
// its length. A value that exists with another type counts as missing for the readers, but is
// not replaced by a write-back of the default.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_store.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

class CRegistryHelper {
public:
    using RootKey = lumivane::platform::RegistryRoot;

    /// Access rights of Open and Create, numbered as the platform numbers them. Querying needs
    /// kKeyQueryValue, setting needs kKeySetValue.
    static constexpr uint32_t kKeyQueryValue = 0x0001;
    static constexpr uint32_t kKeySetValue = 0x0002;
    static constexpr uint32_t kKeyCreateSubKey = 0x0004;
    static constexpr uint32_t kKeyRead = 0x20019;
    static constexpr uint32_t kKeyWrite = 0x20006;
    static constexpr uint32_t kKeyAllAccess = 0xF003F;
    /// Create's options: keys are always kept.
    static constexpr uint32_t kRegOptionNonVolatile = 0;
    /// Create's dispositions.
    static constexpr uint32_t kCreatedNewKey = 1;
    static constexpr uint32_t kOpenedExistingKey = 2;

    CRegistryHelper() = default;
    CRegistryHelper(const CRegistryHelper&) = delete;
    CRegistryHelper& operator=(const CRegistryHelper&) = delete;
    ~CRegistryHelper() { Close(); }

    // ---- value functions -----------------------------------------------------------------

    /// The DWORD under root, key and name, or `defaultValue` when the key or the value is
    /// missing or the value is not a DWORD. With `writeBack`, a missing value is then stored as
    /// the default (creating the key); a failing write-back still answers the default. With
    /// `writeBackFailure`, why the write-back failed is put there ("cannot create key …:
    /// Permission denied"; left alone when it did not fail) and nothing is logged, so that the
    /// caller decides how to tell it; without, the reason goes to the "qorv.gvl.registry"
    /// logger. Throws CGvlSuppException 33 when the root's hive cannot be reached or parsed.
    static uint32_t GetDWORDValue(int rootIndex, const std::string& keyPath, const std::string& valueName,
                                  uint32_t defaultValue, bool writeBack,
                                  std::string* writeBackFailure = nullptr);
    /// As GetDWORDValue, for a text value.
    static std::string GetStringValue(int rootIndex, const std::string& keyPath, const std::string& valueName,
                                      const std::string& defaultValue, bool writeBack,
                                      std::string* writeBackFailure = nullptr);
    /// The text under root, key and name. Throws CGvlSuppException 33 (no connection), 35 with
    /// the key path (key missing), 36 with key path "\" value name (value missing or not text).
    static std::string GetStringValueOrThrow(int rootIndex, const std::string& keyPath,
                                             const std::string& valueName);
    /// Stores a DWORD, creating the key when needed. Throws CGvlSuppException 33 (no
    /// connection), 34 with the key path (the key cannot be created), 35 (it cannot be opened
    /// after creation), 37 with key path "\" name "=" value (the value cannot be stored).
    static void SetDWORDValue(int rootIndex, const std::string& keyPath, const std::string& valueName,
                              uint32_t value);
    /// As SetDWORDValue, for a text value.
    static void SetStringValue(int rootIndex, const std::string& keyPath, const std::string& valueName,
                               const std::string& value);

    /// "SOFTWARE\Keltra Quorvine", the root of all the system's keys.
    static std::string GetCompanyKeyPath();
    /// 1 HKEY_CURRENT_USER, 2 HKEY_CLASSES_ROOT, 3 HKEY_PERFORMANCE_DATA, 4 HKEY_USERS,
    /// 5 HKEY_CURRENT_CONFIG, 6 HKEY_DYN_DATA, every other index HKEY_LOCAL_MACHINE.
    static RootKey GetRootKey(int rootIndex) noexcept;

    // ---- object operations (each answers whether it succeeded) ----------------------------

    /// Closes what is open and connects to the root's hive. A machine name other than null or
    /// empty (a remote registry) is not supported and fails. Fails when the hive's file cannot
    /// be located, read or parsed; the reason goes to the "qorv.gvl.registry" logger.
    [[nodiscard]] bool Connect(RootKey root, const char* machineName = nullptr);
    /// Closes the open key, then opens an existing key below the root ("" is the root key).
    [[nodiscard]] bool Open(const char* subKey, uint32_t access);
    /// Closes the open key, then opens the key, creating it and its missing parents first.
    /// The class text and the options are accepted and not kept. `disposition` receives
    /// kCreatedNewKey or kOpenedExistingKey when given.
    bool Create(const char* subKey, const char* keyClass = nullptr, uint32_t options = kRegOptionNonVolatile,
                uint32_t access = kKeyAllAccess, uint32_t* disposition = nullptr);
    /// Reads a value of the open key. `type` (when given) receives its type. Without `data`,
    /// `size` (when given) receives its size in bytes. With `data`, `size` must give the room
    /// there: when the value does not fit, `size` receives the room needed and the call fails;
    /// otherwise the bytes are copied and `size` receives their count.
    [[nodiscard]] bool QueryValue(const char* name, uint32_t* type, uint8_t* data, uint32_t* size);
    /// Reads a value stored as a DWORD; `value` is changed only on success.
    [[nodiscard]] bool QueryDWORD(const char* name, uint32_t& value);
    /// Reads a value stored as text (up to its first NUL); `text` is emptied on failure.
    [[nodiscard]] bool QueryString(const char* name, std::string& text);
    /// Stores `size` bytes of `data` as a value of the given type under the open key.
    bool SetValue(const char* name, uint32_t type, const uint8_t* data, uint32_t size);
    bool SetDWORD(const char* name, uint32_t value);
    /// Stores the text with its terminating NUL.
    bool SetString(const char* name, const std::string& text);
    /// Closes the open key (when any) and forgets its path.
    void CloseKey() noexcept;
    /// Closes the open key and the connection.
    void Close() noexcept;

    bool IsConnected() const noexcept { return m_hiveFile.has_value(); }
    /// From now on the reason of each failing object operation is put into `sink` (the last one
    /// wins) in place of the "qorv.gvl.registry" logger; null gives them to the logger again.
    void ReportFailuresTo(std::string* sink) noexcept { m_failureSink = sink; }
    /// The path of the open key; empty when none is open.
    const std::string& GetKeyPath() const noexcept { return m_keyPath; }

private:
    std::optional<lumivane::platform::RegistryHiveFile> m_hiveFile;
    std::optional<lumivane::platform::RegistryHive> m_hive;
    bool m_keyOpen = false;
    std::string m_keyPath;
    uint32_t m_access = 0;
    std::string* m_failureSink = nullptr;

    void ReportProblem(const std::string& text) const noexcept;
};

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
