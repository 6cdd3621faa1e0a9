#pragma once
// The two vocabularies of an mzML conversion: the PSI-MS ontology and the Unit Ontology. Their
// files are named by string values "MS" and "UO" under HKEY_LOCAL_MACHINE
// "SOFTWARE\Keltra Quorvine\Lumivane\CV"; without a usable registry the names "psi-ms.obo" and
// "unit.obo" in the current folder are tried. Both are read afresh for every conversion.
//
// A vocabulary whose file cannot be found or read would leave every term name of the document
// empty, so the conversion stops before the document describes its vocabularies.

#include <string>

#include "app/engine/conversion_log.h"
#include "app/mzml/obo_reader.h"

namespace QORV {
namespace LMV {

/// Registry value and fallback file name of each ontology.
inline constexpr const char* kPsiMsValueName = "MS";
inline constexpr const char* kPsiMsFallbackFile = "psi-ms.obo";
inline constexpr const char* kUnitValueName = "UO";
inline constexpr const char* kUnitFallbackFile = "unit.obo";

/// Where the documents say each ontology is published.
inline constexpr const char* kPsiMsUri =
    "https://raw.githubusercontent.com/HUPO-PSI/psi-ms-CV/master/psi-ms.obo";
inline constexpr const char* kUnitUri =
    "http://obo.cvs.sourceforge.net/*checkout*/obo/obo/ontology/phenotype/unit.obo?revision=1.20";
/// The Unit Ontology is described as revision 1.20 whatever the file says.
inline constexpr const char* kUnitVocabularyId = "UO";
inline constexpr const char* kUnitVocabularyVersion = "1.20";

/// The company key followed by "\Lumivane\CV".
std::string GetOntologyKeyPath();

/// The path stored in registry value `valueName` of the ontology key. When the registry cannot
/// be read, or the key or value is missing, prints "  Error Reading Registry Settings: " and
/// the reason as a line on standard output and returns `fallbackFile`.
std::string LocateOntologyFile(const ILogMessagePtr& log, const std::string& valueName,
                               const std::string& fallbackFile);

/// Reads the PSI-MS ontology at `path`: id and version as the file gives them, fullName the
/// name of MS:0000000, uri kPsiMsUri. Throws MZXMLException kOntologyFileMissing (after an
/// "ERROR: " line in the current conversion log) when the file is missing or unreadable.
COboReader SetUpPsiMsVocabulary(const ILogMessagePtr& log, const std::string& path);
/// Reads the Unit Ontology at `path`: id "UO", version "1.20", fullName the name of
/// UO:0000000, uri kUnitUri. Fails as SetUpPsiMsVocabulary.
COboReader SetUpUnitVocabulary(const ILogMessagePtr& log, const std::string& path);

struct MzMlVocabularies {
    COboReader psiMs;
    COboReader units;
};

/// Locates and sets up PSI-MS, then locates and sets up the Unit Ontology.
MzMlVocabularies LoadMzMlVocabularies(const ILogMessagePtr& log);

}  // namespace LMV
}  // namespace QORV
