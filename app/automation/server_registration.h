#pragma once
// The registration record of the conversion server in the registry stand-in: under
// HKEY_CLASSES_ROOT the key "QOrv.Zarpo.mzXML\LocalServer32" with the text value "Path", the
// executable's absolute path. Clients find the server through it.

#include <string>

namespace QORV {
namespace LMV {

/// "QOrv.Zarpo.mzXML".
inline constexpr const char* kProgrammaticId = "QOrv.Zarpo.mzXML";

/// Writes the record. Throws std::runtime_error (a RegistryError) when the hive cannot be
/// read or written.
void RegisterServer(const std::string& executablePath);

/// Removes "QOrv.Zarpo.mzXML" with everything below it; true when it was there. Throws as
/// RegisterServer.
[[nodiscard]] bool UnregisterServer();

/// The registered executable path; empty when there is none.
std::string GetRegisteredServerPath();

}  // namespace LMV
}  // namespace QORV
