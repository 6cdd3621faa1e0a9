/*
 * Chooses a definition table, loads it during construction and hands the results out as a name
 * map, as entries by id or as typed lists. The factories funnel into one private constructor,
 * which resolves the path and then fills the maps and the shared collection in a single load, so
 * the getters just read. The folder setting is shared by the whole process behind a mutex and is
 * read when a path is resolved; changing it later does not affect definitions already created.
 */
#include "backends/voxen/frontend/voxen_parameter_definitions.h"

#include <exception>
#include <mutex>
#include <utility>

#include "backends/voxen/frontend/voxen_util.h"
#include "foundation/sysutils/src/lib/system_info.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/parameter_definition_entry_impl.h"
#include "omra/src/omrahelper/path_helper.h"
#include "platform/paths/case_insensitive_lookup.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

/// Room in each typed name list of a new collection.
constexpr std::size_t kCollectionReserve = 100;

std::mutex& FolderMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a bare reference, so callers must hold FolderMutex for as long as they use it.
std::string& ConfiguredFolder() {
    static std::string folder;
    return folder;
}

// Takes the line from the caller, since __LINE__ written here would name this helper instead of
// the place that failed.
[[noreturn]] void ThrowTableUnavailable(int line, const std::string& message) {
    throw COMRAContentException(OmraError::DefinitionTableUnavailable, __FILE__, line, message);
}

/// The folder of the running executable.
std::string ExecutableFolder() {
    std::filesystem::path executable;
    try {
        executable = qorv::sys::executablePath();
    } catch (const std::exception&) {
        ThrowTableUnavailable(__LINE__, "Could not determine executable path.");
    }
    return executable.parent_path().string();
}

}  // namespace

void SetVoxenDefinitionsFolder(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(FolderMutex());
    ConfiguredFolder() = folder;
}

std::string GetVoxenDefinitionsFolder() {
    const std::lock_guard<std::mutex> lock(FolderMutex());
    // The returned copy is made while the lock is still held, so a concurrent setter cannot change
    // it midway.
    return ConfiguredFolder();
}

std::string GetDefinitionsFilePath(const int& spectrumTypeCode, const std::string& folder) {
    std::string base = folder;
    // An explicit folder wins over the configured one. The executable is looked up only when both
    // are empty, so a failure there cannot disturb a caller who named a folder.
    if (base.empty()) base = GetVoxenDefinitionsFolder();
    if (base.empty()) base = ExecutableFolder();
    const char* name =
        spectrumTypeCode == kVoxenSpectrumTypeIcr ? kIcrDefinitionsFileName : kPilxDefinitionsFileName;
    const std::string path = lumivane::platform::ResolveInFolderNoCase(base, name);
    if (GetPathKind(path) == PathKind::Missing) {
        ThrowTableUnavailable(__LINE__, "The parameter definitions file " + path +
                                            " could not be found. Your installation might be broken.");
    }
    return path;
}

VoxenParameterDefinitions::VoxenParameterDefinitions(const int& spectrumTypeCode, const std::string* location)
    : m_collection(std::make_shared<ParameterDefinitionCollectionAllTypes>()),
      m_spectrumFilter(CVoxenUtil::SpectrumTypeToAnalysisType(spectrumTypeCode)) {
    m_collection->Reserve(kCollectionReserve);
    // Null and empty differ: null searches the default folders, while an empty text reaches the
    // last branch and leaves the path empty, so nothing is loaded. A non-empty text that is no
    // folder is taken as the table itself, without the existence check of GetDefinitionsFilePath.
    if (location == nullptr) {
        m_tablePath = GetDefinitionsFilePath(spectrumTypeCode, std::string());
    } else if (!location->empty() && IsDirectory(*location)) {
        m_tablePath = GetDefinitionsFilePath(spectrumTypeCode, *location);
    } else {
        m_tablePath = *location;
    }
    InitParameterDefinitionCollections();
}

void VoxenParameterDefinitions::InitParameterDefinitionCollections() {
    if (m_tablePath.empty()) return;
    if (!CVoxenUtil::LoadXMLParameterFile(m_definitions, m_names, *m_collection, m_tablePath,
                                          m_spectrumFilter)) {
        // The log names the table that was refused.
        COMRAContentException failure(OmraError::DefinitionTableUnavailable, __FILE__, __LINE__,
                                      "parameter definition table unreadable");
        failure.AddFilePath(m_tablePath);
        throw failure;
    }
}

std::shared_ptr<IVoxenParameterDefinitions> VoxenParameterDefinitions::CreateTranslated(
    const int& spectrumTypeCode, const std::string* location) {
    return Translated([&] {
        // The constructor is private, so std::make_shared could not call it.
        return std::shared_ptr<IVoxenParameterDefinitions>(
            new VoxenParameterDefinitions(spectrumTypeCode, location));
    });
}

std::shared_ptr<IVoxenParameterDefinitions> VoxenParameterDefinitions::Create(const int& spectrumTypeCode) {
    return CreateTranslated(spectrumTypeCode, nullptr);
}

std::shared_ptr<IVoxenParameterDefinitions> VoxenParameterDefinitions::Create(const int& spectrumTypeCode,
                                                                              const std::string& location) {
    return CreateTranslated(spectrumTypeCode, &location);
}

int32_t VoxenParameterDefinitions::GetParameterDefinitions(
    std::map<std::string, int32_t>& definitions) const {
    return Translated([&] {
        // Returning before the assignment keeps the caller's map untouched when no names were
        // loaded.
        if (m_names.empty()) return static_cast<int32_t>(READ::kNoValue);
        definitions = m_names;
        return static_cast<int32_t>(READ::kDelivered);
    });
}

int32_t VoxenParameterDefinitions::GetParameterDefinitionsAlt(
    std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& definitions) const {
    return Translated([&] {
        // An id already in the map keeps its entry, so this order settles clashes: an id found in
        // both ints and doubles comes out as the int.
        AddParameterDefinitionEntries(definitions, m_definitions.ints);
        AddParameterDefinitionEntries(definitions, m_definitions.doubles);
        AddParameterDefinitionEntries(definitions, m_definitions.strings);
        AddParameterDefinitionEntries(definitions, m_definitions.intLists);
        AddParameterDefinitionEntries(definitions, m_definitions.doubleLists);
        AddParameterDefinitionEntries(definitions, m_definitions.stringLists);
        // Looks at the whole map, so entries the caller brought along also count as delivered.
        return READ::Delivered(!definitions.empty());
    });
}

std::shared_ptr<ParameterDefinitionCollectionAllTypes>
VoxenParameterDefinitions::GetParameterDefinitionCollection() const {
    return m_collection;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
