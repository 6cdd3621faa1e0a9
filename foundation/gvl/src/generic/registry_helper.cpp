/*
 * Reads and writes typed values in registry hives kept as files, through an object holding one
 * connection and one open key, or through static functions that make such an object for one call.
 * Connect comes first, then Open or Create, then the query and set methods, since each step needs
 * what the one before left in the members. Queries answer from the copy in m_hive, which Open
 * reloads and Create and SetValue refresh, while changes go through the hive file's Update. Object
 * methods answer failures with false, which the static functions turn into exceptions or defaults.
 */
#include "foundation/gvl/src/generic/registry_helper.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/logger/src/lib/logger.h"
#include "foundation/sysutils/src/lib/system_info.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace platform = lumivane::platform;

namespace {

void LogRegistryProblem(qorv::logging::Level::type level, const std::string& text) noexcept {
    try {
        const qorv::logging::Logger logger = qorv::logging::Logger::getLogger("qorv.gvl.registry");
        if (logger.isEnabled(level)) logger.log(level, text);
    } catch (...) {
        // Diagnostics only: a failing logger must not turn into a registry failure.
    }
}

/// The folders the root's hive location depends on, read from the environment.
platform::HiveEnvironment CurrentHiveEnvironment(CRegistryHelper::RootKey root) {
    platform::HiveEnvironment environment;
    const std::optional<std::string> folder = qorv::sys::getEnvironmentVariable("LUMIVANE_REGISTRY");
    // A non-empty LUMIVANE_REGISTRY wins for every root and ends the lookup; an unset or empty one
    // falls through to the folders chosen by root.
    if (folder && !folder->empty()) {
        environment.registryFolder = *folder;
        return environment;
    }
    try {
        // Only the machine root is looked up beside the executable; all other roots, Users and
        // ClassesRoot among them, share the user's configuration folder. Just the folder this root
        // needs is filled in.
        if (root == CRegistryHelper::RootKey::LocalMachine) {
            environment.executableFolder = qorv::sys::executablePath().parent_path();
        } else {
            environment.userConfigFolder = qorv::sys::knownFolderPath(qorv::sys::KnownFolder::RoamingAppData);
        }
    } catch (const std::exception&) {
        // Left unknown: locating the hive then fails with its own message.
    }
    return environment;
}

}  // namespace

// ---- object operations ---------------------------------------------------------------------

bool CRegistryHelper::Connect(RootKey root, const char* machineName) {
    // Drops the old connection first, so a failed Connect leaves the object unconnected rather
    // than still on the previous root.
    Close();
    if (machineName != nullptr && *machineName != '\0') {
        ReportProblem(std::string("remote registries are not supported: ") + machineName);
        return false;
    }
    try {
        platform::RegistryHiveFile file(root, platform::HiveFilePath(root, CurrentHiveEnvironment(root)));
        // Loads before the file is kept: m_hiveFile, which IsConnected looks at, is set only once
        // the hive has been read, so a file that fails to load does not count as a connection.
        m_hive = file.Load();
        m_hiveFile = std::move(file);
        return true;
    } catch (const std::exception& e) {
        ReportProblem(std::string("cannot connect to ") + platform::RegistryRootName(root) + ": " + e.what());
        m_hive.reset();
        return false;
    }
}

bool CRegistryHelper::Open(const char* subKey, uint32_t access) {
    // A null path returns before CloseKey, so a key opened earlier stays open; every later failure
    // in this method leaves no key open.
    if (subKey == nullptr) return false;
    CloseKey();
    if (!m_hiveFile) return false;
    try {
        m_hive = m_hiveFile->Load();  // what the file holds now
    } catch (const std::exception& e) {
        ReportProblem(e.what());
        return false;
    }
    // A malformed path or a missing key is an ordinary answer and is not reported, unlike a hive
    // that cannot be loaded. The static functions rely on this when they try a key that may not
    // exist yet.
    if (!platform::RegistryHive::IsValidKeyPath(subKey) || !m_hive->KeyExists(subKey)) return false;
    m_keyOpen = true;
    m_keyPath = subKey;
    m_access = access;
    return true;
}

bool CRegistryHelper::Create(const char* subKey, const char* /*keyClass*/, uint32_t /*options*/,
                             uint32_t access, uint32_t* disposition) {
    if (subKey == nullptr) return false;
    CloseKey();
    if (!m_hiveFile || !platform::RegistryHive::IsValidKeyPath(subKey)) return false;
    const std::string path = subKey;
    bool existed = false;
    try {
        // The test for the key and its creation work on the hive that Update hands over, not on
        // m_hive, which may be older. The lambda answers true only when it added the key; the
        // caller learns the outcome through `existed`, so Update's own result is not used.
        m_hiveFile->Update([&](platform::RegistryHive& hive) {
            existed = hive.KeyExists(path);
            if (!existed) hive.CreateKey(path);
            m_hive = hive;
            return !existed;
        });
    } catch (const std::exception& e) {
        ReportProblem(std::string("cannot create key ") + path + ": " + e.what());
        return false;
    }
    // Written only on success, so a caller must not read the disposition after a false answer.
    if (disposition != nullptr) *disposition = existed ? kOpenedExistingKey : kCreatedNewKey;
    m_keyOpen = true;
    m_keyPath = path;
    m_access = access;
    return true;
}

bool CRegistryHelper::QueryValue(const char* name, uint32_t* type, uint8_t* data, uint32_t* size) {
    // The rights asked for in Open or Create are enforced here: a key opened with kKeySetValue
    // alone can be written but not queried.
    if (name == nullptr || !m_keyOpen || !m_hive || (m_access & kKeyQueryValue) == 0) return false;
    // Looks in the copy taken at the last Open, Create or SetValue, so a change made to the file
    // by someone else shows up only after the next Open.
    const platform::RegistryValue* value = m_hive->FindValue(m_keyPath, name);
    if (value == nullptr) return false;
    const uint32_t needed = static_cast<uint32_t>(value->data.size());  // hive files are far below 4 GiB
    if (type != nullptr) *type = value->type;
    // Without a buffer this succeeds for a value of any type, even when `size` is null too, which
    // makes it usable as a test for existence.
    if (data == nullptr) {
        if (size != nullptr) *size = needed;
        return true;
    }
    if (size == nullptr) return false;
    // The type has been handed out by now even though the call fails. With 10 bytes stored and
    // room for 4, `size` becomes 10 and nothing is copied, so the caller can retry with a larger
    // buffer.
    if (*size < needed) {
        *size = needed;
        return false;
    }
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (needed != 0) std::memcpy(data, value->data.data(), needed);
    *size = needed;
    return true;
}

bool CRegistryHelper::QueryDWORD(const char* name, uint32_t& value) {
    uint32_t type = 0;
    uint32_t size = 0;
    // Asks for type and size first, so that a value of another type or length is turned away
    // before its bytes are fetched. `value` stays untouched on each failing path, which lets
    // callers preset it.
    if (!QueryValue(name, &type, nullptr, &size) || type != platform::kRegDword || size != 4) return false;
    uint8_t bytes[4];
    size = sizeof bytes;
    if (!QueryValue(name, &type, bytes, &size)) return false;
    std::memcpy(&value, bytes, sizeof bytes);
    return true;
}

bool CRegistryHelper::QueryString(const char* name, std::string& text) {
    text.clear();
    uint32_t type = 0;
    uint32_t size = 0;
    if (!QueryValue(name, &type, nullptr, &size)) return false;
    if (type != platform::kRegSz && type != platform::kRegExpandSz) return false;
    // Sized by the value itself: a text of any length is read whole, and one stored without
    // its terminating NUL still ends where its bytes end.
    std::vector<uint8_t> bytes(size);
    // For an empty value `bytes.data()` may be null, which turns this into a size query; that
    // succeeds as well, and the text stays empty.
    if (!QueryValue(name, &type, bytes.data(), &size)) return false;
    // The bytes a, b, NUL, c give "ab"; without a NUL the search stops at the end and all bytes
    // are taken.
    const auto end = std::find(bytes.begin(), bytes.begin() + size, uint8_t{0});
    text.assign(bytes.begin(), end);
    return true;
}

bool CRegistryHelper::SetValue(const char* name, uint32_t type, const uint8_t* data, uint32_t size) {
    // Null data is refused even when `size` is 0, so an empty value needs a non-null pointer as
    // well.
    if (name == nullptr || data == nullptr) return false;
    if (!m_keyOpen || !m_hiveFile || (m_access & kKeySetValue) == 0) return false;
    if (!platform::RegistryHive::IsValidValueName(name)) return false;
    platform::RegistryValue value;
    value.type = type;
    value.data.assign(data, data + size);
    try {
        // Stores into the hive that Update hands over and then copies that hive to m_hive, so a
        // query on this object sees the new value without another Open.
        return m_hiveFile->Update([&](platform::RegistryHive& hive) {
            // The key may have been removed since it was opened.
            const bool stored = hive.SetValue(m_keyPath, name, value);
            m_hive = hive;
            return stored;
        });
    } catch (const std::exception& e) {
        ReportProblem(std::string("cannot set value ") + name + " under " + m_keyPath + ": " + e.what());
        return false;
    }
}

bool CRegistryHelper::SetDWORD(const char* name, uint32_t value) {
    uint8_t bytes[4];
    // Keeps the host's byte order, which QueryDWORD reverses with the same kind of copy.
    std::memcpy(bytes, &value, sizeof bytes);
    return SetValue(name, platform::kRegDword, bytes, sizeof bytes);
}

bool CRegistryHelper::SetString(const char* name, const std::string& text) {
    // The size counts the NUL that c_str() guarantees: "abc" is stored as 4 bytes and an empty
    // text as 1.
    return SetValue(name, platform::kRegSz, reinterpret_cast<const uint8_t*>(text.c_str()),
                    static_cast<uint32_t>(text.size() + 1));
}

void CRegistryHelper::ReportProblem(const std::string& text) const noexcept {
    // The sink is a plain pointer owned by the caller, so it must outlive its use by this object
    // or be reset with a null. Each report overwrites the one before.
    if (m_failureSink == nullptr) {
        LogRegistryProblem(qorv::logging::Level::ERROR, text);
        return;
    }
    try {
        *m_failureSink = text;
    } catch (...) {
        // Diagnostics only: a reason that cannot be kept must not turn into a registry failure.
    }
}

void CRegistryHelper::CloseKey() noexcept {
    m_keyOpen = false;
    m_keyPath.clear();
    m_access = 0;
}

void CRegistryHelper::Close() noexcept {
    CloseKey();
    m_hive.reset();
    m_hiveFile.reset();
}

// ---- value functions -----------------------------------------------------------------------

namespace {

/// Connects, opens the key for reading and writing (creating it when it is missing) and
/// stores the value through `store`; `shown` is the value's text for code 37. With
/// `failureSink`, the reason of a failing step goes there instead of the logger.
template <class Store>
void SetValueCreatingKey(int rootIndex, const std::string& keyPath, const std::string& valueName,
                         const std::string& shown, Store&& store, std::string* failureSink = nullptr) {
    // Lives for this call only: its destructor closes key and connection on return and on each
    // throw below.
    CRegistryHelper registry;
    registry.ReportFailuresTo(failureSink);
    if (!registry.Connect(CRegistryHelper::GetRootKey(rootIndex)))
        throw CGvlSuppException(GvlError::RegistryConnectFailed, GVL_SOURCE_LOCATION);
    // Together these give 0x2001F, which contains both the query bit 0x0001 and the set bit
    // 0x0002; SetValue would refuse a key opened without the latter.
    constexpr uint32_t kReadWrite = CRegistryHelper::kKeyRead | CRegistryHelper::kKeyWrite;
    if (!registry.Open(keyPath.c_str(), kReadWrite)) {
        if (!registry.Create(keyPath.c_str(), nullptr, CRegistryHelper::kRegOptionNonVolatile,
                             CRegistryHelper::kKeyAllAccess)) {
            throw CGvlSuppException(GvlError::RegistryCreateKeyFailed, GVL_SOURCE_LOCATION, keyPath);
        }
        // Create has already opened the key with all rights. Opening it again loads the file
        // afresh, which shows that the key can be found there, and narrows the rights to those
        // wanted.
        if (!registry.Open(keyPath.c_str(), kReadWrite))
            throw CGvlSuppException(GvlError::RegistryOpenKeyFailed, GVL_SOURCE_LOCATION, keyPath);
    }
    if (!store(registry)) {
        // The detail text joins path, name and value, for instance SOFTWARE\A\Limit=5 for a DWORD
        // of 5.
        throw CGvlSuppException(GvlError::RegistrySetValueFailed, GVL_SOURCE_LOCATION,
                                keyPath + "\\" + valueName + "=" + shown);
    }
}

/// Stores a default that was missing. A failure is put into `failure` when given (the step's
/// own reason, else the exception's), else it is left to the logger as the steps report it.
template <class Store>
void WriteBackDefault(int rootIndex, const std::string& keyPath, const std::string& valueName,
                      const std::string& shown, std::string* failure, Store&& store) {
    // Collects what the failing step reports. It is passed on as the sink only when the caller
    // wants the failure; otherwise the null sink sends the reason to the logger.
    std::string reason;
    try {
        SetValueCreatingKey(rootIndex, keyPath, valueName, shown, std::forward<Store>(store),
                            failure != nullptr ? &reason : nullptr);
    } catch (const std::exception& e) {
        // Some steps fail without reporting, such as SetValue on an invalid value name; the
        // exception's text then stands in for the empty reason.
        if (failure != nullptr) *failure = reason.empty() ? std::string(e.what()) : reason;
    }
}

}  // namespace

std::string CRegistryHelper::GetCompanyKeyPath() { return "SOFTWARE\\Keltra Quorvine"; }

CRegistryHelper::RootKey CRegistryHelper::GetRootKey(int rootIndex) noexcept {
    // Index 0, negative numbers and anything above 6 fall to the machine root, so a wrong index is
    // not detected.
    switch (rootIndex) {
        case 1:
            return RootKey::CurrentUser;
        case 2:
            return RootKey::ClassesRoot;
        case 3:
            return RootKey::PerformanceData;
        case 4:
            return RootKey::Users;
        case 5:
            return RootKey::CurrentConfig;
        case 6:
            return RootKey::DynData;
        default:
            return RootKey::LocalMachine;
    }
}

uint32_t CRegistryHelper::GetDWORDValue(int rootIndex, const std::string& keyPath,
                                        const std::string& valueName, uint32_t defaultValue, bool writeBack,
                                        std::string* writeBackFailure) {
    bool present = false;
    {
        // The inner block closes this reading connection before the write-back opens its own.
        CRegistryHelper registry;
        if (!registry.Connect(GetRootKey(rootIndex)))
            throw CGvlSuppException(GvlError::RegistryConnectFailed, GVL_SOURCE_LOCATION);
        if (registry.Open(keyPath.c_str(), kKeyQueryValue)) {
            uint32_t value = defaultValue;
            if (registry.QueryDWORD(valueName.c_str(), value)) return value;
            uint32_t size = 0;
            // Reached when the DWORD read failed, to tell a missing value from one of another
            // type. A stored text "5" makes `present` true, so it is logged and kept, while a
            // missing value leaves it false and may be written back.
            present = registry.QueryValue(valueName.c_str(), nullptr, nullptr, &size);
        }
    }
    if (present) {
        LogRegistryProblem(qorv::logging::Level::WARN,
                           "value " + keyPath + "\\" + valueName +
                               " is not a DWORD; the default is used and the value kept");
    } else if (writeBack) {
        // A default that cannot be written back is still the answer.
        WriteBackDefault(
            rootIndex, keyPath, valueName, std::to_string(defaultValue), writeBackFailure,
            [&](CRegistryHelper& registry) { return registry.SetDWORD(valueName.c_str(), defaultValue); });
    }
    return defaultValue;
}

std::string CRegistryHelper::GetStringValue(int rootIndex, const std::string& keyPath,
                                            const std::string& valueName, const std::string& defaultValue,
                                            bool writeBack, std::string* writeBackFailure) {
    bool present = false;
    {
        CRegistryHelper registry;
        if (!registry.Connect(GetRootKey(rootIndex)))
            throw CGvlSuppException(GvlError::RegistryConnectFailed, GVL_SOURCE_LOCATION);
        if (registry.Open(keyPath.c_str(), kKeyQueryValue)) {
            std::string text;
            // Success is judged by the call and not by the text, so a stored empty text is
            // returned as it is and not replaced by the default.
            if (registry.QueryString(valueName.c_str(), text)) return text;
            uint32_t size = 0;
            // As in GetDWORDValue, a value that exists but is not text must block the write-back,
            // which would otherwise overwrite it.
            present = registry.QueryValue(valueName.c_str(), nullptr, nullptr, &size);
        }
    }
    if (present) {
        LogRegistryProblem(
            qorv::logging::Level::WARN,
            "value " + keyPath + "\\" + valueName + " is not a text; the default is used and the value kept");
    } else if (writeBack) {
        // A default that cannot be written back is still the answer.
        WriteBackDefault(
            rootIndex, keyPath, valueName, defaultValue, writeBackFailure,
            [&](CRegistryHelper& registry) { return registry.SetString(valueName.c_str(), defaultValue); });
    }
    return defaultValue;
}

std::string CRegistryHelper::GetStringValueOrThrow(int rootIndex, const std::string& keyPath,
                                                   const std::string& valueName) {
    CRegistryHelper registry;
    if (!registry.Connect(GetRootKey(rootIndex)))
        throw CGvlSuppException(GvlError::RegistryConnectFailed, GVL_SOURCE_LOCATION);
    // Opened for querying only; unlike the readers with a default, this one treats a missing key
    // as an error and creates nothing.
    if (!registry.Open(keyPath.c_str(), kKeyQueryValue))
        throw CGvlSuppException(GvlError::RegistryOpenKeyFailed, GVL_SOURCE_LOCATION, keyPath);
    std::string text;
    if (!registry.QueryString(valueName.c_str(), text)) {
        throw CGvlSuppException(GvlError::RegistryGetValueFailed, GVL_SOURCE_LOCATION,
                                keyPath + "\\" + valueName);
    }
    return text;
}

void CRegistryHelper::SetDWORDValue(int rootIndex, const std::string& keyPath, const std::string& valueName,
                                    uint32_t value) {
    // The number is turned into text only for the error detail; the lambda stores the DWORD itself
    // once the key is open.
    SetValueCreatingKey(rootIndex, keyPath, valueName, std::to_string(value), [&](CRegistryHelper& registry) {
        return registry.SetDWORD(valueName.c_str(), value);
    });
}

void CRegistryHelper::SetStringValue(int rootIndex, const std::string& keyPath, const std::string& valueName,
                                     const std::string& value) {
    SetValueCreatingKey(rootIndex, keyPath, valueName, value, [&](CRegistryHelper& registry) {
        return registry.SetString(valueName.c_str(), value);
    });
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
