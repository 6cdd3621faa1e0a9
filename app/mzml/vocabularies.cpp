/*
 * Locates, reads and describes the two ontologies of a conversion. For each one the path comes
 * from the registry or a fallback name, ReadVocabulary loads it, and the set-up function then
 * fills in the description fields. A registry failure is only logged, whereas a file that does not
 * load is logged and ends the set-up with an exception.
 */
#include "app/mzml/vocabularies.h"

#include "app/engine/conversion_log.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/registry_helper.h"

namespace QORV {
namespace LMV {

namespace {

constexpr int kLocalMachineRoot = 0;

/// Reads the ontology at `path`, or reports why it cannot and throws.
COboReader ReadVocabulary(const ILogMessagePtr& log, const std::string& path) {
    COboReader reader(path);
    // The reason repeats the error line: the identifier alone does not say what is missing.
    std::string reason;
    // Only a loaded reader leaves this function; both failures go on to the shared log line and
    // throw. Loaded does not promise any terms, so a file without them passes and its look-ups
    // give empty names.
    switch (reader.GetLoadStatus()) {
        case COboReader::LoadStatus::Loaded:
            return reader;
        case COboReader::LoadStatus::NotFound:
            reason = "ontology file not found: " + path;
            break;
        case COboReader::LoadStatus::Unreadable:
            reason = "ontology file not readable: " + reader.GetLoadError();
            break;
    }
    log->Log("ERROR: " + reason, kLogError);
    throw MZXMLException(kOntologyFileMissing, path, reason);
}

}  // namespace

std::string GetOntologyKeyPath() {
    return GVL::GENERIC::CRegistryHelper::GetCompanyKeyPath() + "\\Lumivane\\CV";
}

std::string LocateOntologyFile(const ILogMessagePtr& log, const std::string& valueName,
                               const std::string& fallbackFile) {
    try {
        // The stored path is not checked here. If it names no file, ReadVocabulary fails on it and
        // the fallback is not tried.
        return GVL::GENERIC::CRegistryHelper::GetStringValueOrThrow(kLocalMachineRoot, GetOntologyKeyPath(),
                                                                    valueName);
    } catch (const GVL::GENERIC::CGvlSuppException& e) {
        log->Log("  Error Reading Registry Settings: " + e.Message(), kLogMessage);
        return fallbackFile;
    }
}

COboReader SetUpPsiMsVocabulary(const ILogMessagePtr& log, const std::string& path) {
    COboReader reader = ReadVocabulary(log, path);
    // Empty when the file lacks this term; that is not treated as an error.
    reader.fullName = reader.FindTerm("MS:0000000");
    reader.uri = kPsiMsUri;
    return reader;
}

COboReader SetUpUnitVocabulary(const ILogMessagePtr& log, const std::string& path) {
    COboReader reader = ReadVocabulary(log, path);
    reader.fullName = reader.FindTerm("UO:0000000");
    // Set after reading, so these values replace whatever id and version the file gave.
    reader.id = kUnitVocabularyId;
    reader.version = kUnitVocabularyVersion;
    reader.uri = kUnitUri;
    return reader;
}

MzMlVocabularies LoadMzMlVocabularies(const ILogMessagePtr& log) {
    MzMlVocabularies vocabularies;
    // If this throws, the Unit Ontology is not looked for and the caller gets no half-filled pair.
    vocabularies.psiMs =
        SetUpPsiMsVocabulary(log, LocateOntologyFile(log, kPsiMsValueName, kPsiMsFallbackFile));
    vocabularies.units = SetUpUnitVocabulary(log, LocateOntologyFile(log, kUnitValueName, kUnitFallbackFile));
    return vocabularies;
}

}  // namespace LMV
}  // namespace QORV
