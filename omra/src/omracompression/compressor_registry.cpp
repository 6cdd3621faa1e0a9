/*
 * Finds compression plug-ins by file name, keeps one path per GUID and loads a plug-in only when a
 * caller asks for it. The constructor does all the searching; after it the path map and the
 * standard GUID are only read, so they need no lock, while the selected GUID and the enabled flag
 * can change and share a mutex. Trouble with a folder or a file name is logged, but a malformed
 * standard GUID or a plug-in that fails to load reaches the caller as an exception.
 */
#include "omra/src/omracompression/compressor_registry.h"

#include <exception>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/registry_helper.h"
#include "foundation/logger/src/lib/logger.h"
#include "foundation/sysutils/src/lib/system_info.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omracompression/compression_impl.h"
#include "omra/src/omrahelper/folder_helper.h"
#include "omra/src/omrahelper/path_helper.h"
#include "omra/src/omrahelper/text_helper.h"

namespace QORV {
namespace OMRA {

namespace {

using GVL::GENERIC::CGuid;
using GVL::GENERIC::CRegistryHelper;

// Root index 0 reads the machine's settings (HKEY_LOCAL_MACHINE).
constexpr int kMachineRoot = 0;
const char* const kStandardValue = "Standard";
const char* const kLocationValue = "Location";
const char* const kLibraryPrefix = "COMPRESSOR";
const char* const kLibraryExtension = "SO";
const std::string kLibrarySuffix = ".SO";

void Warn(const std::string& text) noexcept {
    try {
        const qorv::logging::Logger logger =
            qorv::logging::Logger::getLogger(CompressorRegistry::kLoggerName);
        if (logger.isEnabled(qorv::logging::Level::WARN)) logger.log(qorv::logging::Level::WARN, text);
    } catch (...) {
        // Diagnostics only: the registry is built whatever the logger does.
    }
}

// An empty result makes the constructor skip the first scan and go straight to the "Location"
// setting.
std::string RunningExecutableFolder() {
    try {
        return qorv::sys::executablePath().parent_path().string();
    } catch (const std::exception& e) {
        Warn(std::string(
                 "the executable's folder is unknown, no compression plug-ins are looked for there: ") +
             e.what());
        return std::string();
    }
}

}  // namespace

std::string CompressorRegistry::GetSettingsKeyPath() {
    return CRegistryHelper::GetCompanyKeyPath() + "\\OMRA\\Compression";
}

CompressorRegistry::CompressorRegistry(const std::string& executableFolder) {
    const std::string standard = CRegistryHelper::GetStringValue(kMachineRoot, GetSettingsKeyPath(),
                                                                 kStandardValue, std::string(), false);
    if (!standard.empty()) m_standardGuid = CGuid(standard);

    if (!executableFolder.empty()) ScanFolder(executableFolder);

    // "Location" is a fallback, not an addition: one plug-in beside the executable is enough to
    // leave it unread.
    if (m_libraries.empty()) {
        const std::string location = CRegistryHelper::GetStringValue(kMachineRoot, GetSettingsKeyPath(),
                                                                     kLocationValue, std::string(), false);
        if (!location.empty()) {
            const std::string folder = NormalizePath(location);
            if (folder.empty() || folder.front() != '/') {
                // A relative folder would be resolved against the current folder.
                Warn("the compression plug-in location is not an absolute path and is ignored: " + location);
            } else {
                // Set before the scan, so it holds the setting's own text even when the folder
                // yields no plug-in.
                m_location = location;
                ScanFolder(folder);
            }
        }
    }

    // Must come after both scans, since either may supply the plug-in.
    if (m_libraries.find(m_standardGuid) == m_libraries.end()) m_standardGuid = CGuid();
}

void CompressorRegistry::ScanFolder(const std::string& folder) {
    try {
        std::vector<std::string> paths;
        ListFilesWithExtension(paths, folder, kLibraryExtension);
        for (const std::string& listed : paths) {
            const std::string path = NormalizePath(listed);
            std::string name = path;
            GetFileNamePart(name);
            ToUpper(name);
            RemoveTextNoCase(name, kLibrarySuffix);
            std::vector<std::string> pieces;
            SplitText(pieces, '_', name);
            // Exactly two pieces are accepted: "compressor_<GUID>.so" gives "COMPRESSOR" and the
            // GUID text, while a second underscore makes three pieces and the file is passed over
            // without a warning.
            if (pieces.size() != 2 || pieces[0] != kLibraryPrefix) continue;
            try {
                m_libraries.emplace(CGuid(pieces[1]), path);  // the first path of a GUID stays
            } catch (const GVL::GENERIC::GVLBaseException&) {
                // One stray file must not hide the plug-ins beside it.
                Warn("ignored, the name holds no valid compressor GUID: " + path);
            }
        }
    } catch (const COMRABaseException& e) {
        // Drops whatever was registered before the failure. Nothing from another folder is lost,
        // because the second scan runs only when the first left the map empty.
        m_libraries.clear();
        Warn(std::string("compression plug-ins cannot be listed: ") + e.what());
    }
}

bool CompressorRegistry::GetStandardCompressorGuid(CGuid& guid) const {
    guid = m_standardGuid;
    return !m_standardGuid.IsNil();
}

bool CompressorRegistry::GetSelectedCompressorGuid(CGuid& guid) const {
    const std::lock_guard<std::mutex> lock(m_selectionMutex);
    if (m_selectedGuid.IsNil()) return false;
    guid = m_selectedGuid;
    return true;
}

bool CompressorRegistry::IsCompressorAvailable(const CGuid& guid) const {
    return m_libraries.find(guid) != m_libraries.end();
}

bool CompressorRegistry::SelectCompressor(const CGuid& guid, bool enable) {
    // Held throughout, so readers see the flag and the GUID change together. IsCompressorAvailable
    // must stay free of this lock, as a std::mutex cannot be locked twice by one thread.
    const std::lock_guard<std::mutex> lock(m_selectionMutex);
    m_enabled = enable;
    // A refused GUID leaves the earlier selection in place.
    if (guid.IsNil() || !IsCompressorAvailable(guid)) return false;
    m_selectedGuid = guid;
    return true;
}

bool CompressorRegistry::IsCompressionEnabled() const {
    const std::lock_guard<std::mutex> lock(m_selectionMutex);
    if (m_selectedGuid.IsNil() && m_standardGuid.IsNil()) return false;
    return m_enabled;
}

std::shared_ptr<ICompressor> CompressorRegistry::GetCompressor(const CGuid& guid) const {
    if (guid.IsNil()) return nullptr;
    const auto found = m_libraries.find(guid);
    if (found == m_libraries.end()) return nullptr;
    // Scanning judges files by name only, so a file that is no working plug-in shows up here, as
    // an exception from the constructor.
    return std::make_shared<CompressionImpl>(found->second);
}

std::optional<std::string> CompressorRegistry::GetLibraryPath(const CGuid& guid) const {
    const auto found = m_libraries.find(guid);
    if (found == m_libraries.end()) return std::nullopt;
    return found->second;
}

CompressorRegistry& GetCompressorRegistry() {
    static CompressorRegistry registry(RunningExecutableFolder());
    return registry;
}

}  // namespace OMRA
}  // namespace QORV
