/*
 * Keeps the server's executable path as one text value in the HKEY_CLASSES_ROOT hive file. Every
 * operation works out the file's location from the environment again, so a changed variable takes
 * effect on the next call. Writing and removing run as callbacks inside Update, while the lookup
 * only loads the hive and changes nothing.
 */
#include "app/automation/server_registration.h"

#include <optional>

#include "foundation/sysutils/src/lib/system_info.h"
#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_store.h"

namespace QORV {
namespace LMV {

namespace {

using lumivane::platform::RegistryHive;
using lumivane::platform::RegistryHiveFile;
using lumivane::platform::RegistryRoot;

const char kServerKey[] = "QOrv.Zarpo.mzXML\\LocalServer32";
const char kPathValue[] = "Path";

/// HKEY_CLASSES_ROOT's hive file: in LUMIVANE_REGISTRY when set, else in the user's
/// configuration folder, as for every hive but the machine's.
RegistryHiveFile ClassesRootHive() {
    lumivane::platform::HiveEnvironment environment;
    const std::optional<std::string> folder = qorv::sys::getEnvironmentVariable("LUMIVANE_REGISTRY");
    // A variable that is set but empty counts as unset.
    if (folder && !folder->empty()) {
        environment.registryFolder = *folder;
    } else {
        environment.userConfigFolder = qorv::sys::knownFolderPath(qorv::sys::KnownFolder::RoamingAppData);
    }
    const RegistryRoot root = RegistryRoot::ClassesRoot;
    return RegistryHiveFile(root, lumivane::platform::HiveFilePath(root, environment));
}

}  // namespace

void RegisterServer(const std::string& executablePath) {
    ClassesRootHive().Update([&](RegistryHive& hive) {
        hive.CreateKey(kServerKey);
        return hive.SetValue(kServerKey, kPathValue,
                             lumivane::platform::RegistryValue::String(executablePath));
    });
}

bool UnregisterServer() {
    // Deletes the parent of kServerKey, so no empty program key stays behind.
    return ClassesRootHive().Update([](RegistryHive& hive) { return hive.DeleteKey(kProgrammaticId); });
}

std::string GetRegisteredServerPath() {
    const RegistryHive hive = ClassesRootHive().Load();
    const lumivane::platform::RegistryValue* value = hive.FindValue(kServerKey, kPathValue);
    // A value of another type reads as not registered, like a missing one.
    if (!value || value->type != lumivane::platform::kRegSz) return std::string();
    std::string text(value->data.begin(), value->data.end());
    // Drops at most one terminating NUL: the bytes "/a\0" give "/a", and data stored without one
    // stay whole.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace LMV
}  // namespace QORV
