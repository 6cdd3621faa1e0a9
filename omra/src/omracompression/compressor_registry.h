#pragma once
// The process-wide registry of compression plug-ins, keyed by GUID.
//
// Plug-ins are shared libraries named "compressor_" + GUID text + ".so" (compared without regard
// to case; the GUID may stand in braces). The registry lists the executable's own folder and,
// when no plug-in is found there, the folder that the machine setting "Location" names under
// the key "SOFTWARE\Keltra Quorvine\OMRA\Compression". The setting "Standard" there names the
// standard compressor's GUID. Nothing is ever loaded from the current folder: a relative
// "Location" is ignored.
//
// A file whose name has the plug-in form but no valid GUID is skipped with a warning on the
// logger "qorv.omra.compression"; the other plug-ins of the folder stay registered.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omracompression/icompressor.h"

namespace QORV {
namespace OMRA {

class CompressorRegistry {
public:
    using CGuid = GVL::GENERIC::CGuid;

    /// The registry key of the compression settings.
    static std::string GetSettingsKeyPath();
    /// Name of the diagnostic logger the registry reports skipped plug-ins and folders to.
    static constexpr const char* kLoggerName = "qorv.omra.compression";

    /// Builds the registry as GetCompressorRegistry does, with `executableFolder` as the first
    /// folder listed (an empty text lists none):
    /// 1. the standard GUID is read from "Standard" (no value: none);
    /// 2. the executable's folder is listed;
    /// 3. when no plug-in was found, the folder "Location" names (absolute) is listed;
    /// 4. a standard GUID without a plug-in is forgotten.
    /// A folder that cannot be listed registers nothing. Throws GuidGenerationException when
    /// "Standard" is not a GUID, and the registry helper's CGvlSuppException when the machine
    /// settings cannot be read.
    explicit CompressorRegistry(const std::string& executableFolder);

    CompressorRegistry(const CompressorRegistry&) = delete;
    CompressorRegistry& operator=(const CompressorRegistry&) = delete;

    /// Copies the standard GUID; true when there is one.
    bool GetStandardCompressorGuid(CGuid& guid) const;
    /// Copies the selected GUID; false (and `guid` unchanged) when none is selected.
    bool GetSelectedCompressorGuid(CGuid& guid) const;
    /// True when a plug-in is registered under the GUID.
    bool IsCompressorAvailable(const CGuid& guid) const;
    /// Stores `enable` first, then selects the GUID when it is not nil and a plug-in is
    /// registered under it. True when it was selected.
    bool SelectCompressor(const CGuid& guid, bool enable);
    /// False when neither a compressor is selected nor a standard one known; otherwise the
    /// flag SelectCompressor stored last (false until then).
    bool IsCompressionEnabled() const;
    /// A new compressor over the plug-in registered under the GUID (the library is loaded anew
    /// on every call and released with the last copy of the pointer); empty when the GUID is
    /// nil or not registered. Throws what CompressionImpl's constructor throws.
    std::shared_ptr<ICompressor> GetCompressor(const CGuid& guid) const;

    /// The path of the plug-in registered under the GUID.
    std::optional<std::string> GetLibraryPath(const CGuid& guid) const;
    /// The folder "Location" named, when it was used; otherwise empty.
    const std::string& GetLocation() const noexcept { return m_location; }

private:
    void ScanFolder(const std::string& folder);

    std::string m_location;
    CGuid m_standardGuid;
    std::map<CGuid, std::string> m_libraries;
    mutable std::mutex m_selectionMutex;  // guards the selection and the flag
    CGuid m_selectedGuid;
    bool m_enabled = false;
};

/// The process's registry, built on first use from the running executable's folder. A failed
/// build throws and is tried again on the next call.
CompressorRegistry& GetCompressorRegistry();

/// A handle on a registry (the process's by default) for code that only asks for the selection.
class CompressorRegistryAccess {
public:
    CompressorRegistryAccess() : m_registry(&GetCompressorRegistry()) {}
    explicit CompressorRegistryAccess(CompressorRegistry& registry) noexcept : m_registry(&registry) {}

    bool GetSelectedCompressorGuid(GVL::GENERIC::CGuid& guid) const {
        return m_registry->GetSelectedCompressorGuid(guid);
    }

private:
    CompressorRegistry* m_registry;
};

}  // namespace OMRA
}  // namespace QORV
