#pragma once
// The parameter definitions of Voxen spectra, from the definition tables installed beside the
// executable.
//
// A Voxen parameter file holds untyped texts; what a parameter is (its id, display name, group,
// unit, value type, default, enumeration labels, description, display order) comes from an XML
// table: "ICRVariableTable.xml" for ICR spectra (spectrum-type code 33), "PilxVariableTable.xml"
// for all others. VoxenParameterDefinitions loads one table, keeps the parameters that apply to
// one kind of spectrum and offers them as the data-access parameter definitions; the typed name
// lists (GetParameterDefinitionCollection) type the parameter values of the spectra.
//
// Where the tables are: beside the executable, unless a process-wide folder is set
// (SetVoxenDefinitionsFolder; tests point it at their own tables). The table's name is found in
// its folder without regard to case.
//
// Failures are COMRAContentException DefinitionTableUnavailable (executable folder unknown,
// table missing, unreadable, too large or not well-formed) or the errors of the table's content
// (CVoxenUtil::AddXMLParameterToMap, ITypeExtractor::Factory); no definitions are handed out then.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "backends/voxen/frontend/voxen_analysis_type.h"
#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {

/// The parameter definitions of one kind of Voxen spectrum. The operations are those of
/// READ::IParameterDefinitionCollection: GetParameterDefinitions gives the name-to-id map,
/// GetParameterDefinitionsAlt the definitions by id.
class IVoxenParameterDefinitions : public virtual READ::IParameterDefinitionCollection {};

namespace VOXEN {

/// File names of the two tables.
inline constexpr char kIcrDefinitionsFileName[] = "ICRVariableTable.xml";
inline constexpr char kPilxDefinitionsFileName[] = "PilxVariableTable.xml";

/// The folder in which GetDefinitionsFilePath looks when it is given none; empty (the default)
/// means the executable's folder. Process-wide; set it before definitions are created.
void SetVoxenDefinitionsFolder(const std::string& folder);
std::string GetVoxenDefinitionsFolder();

/// The path of the table for a spectrum-type code: the ICR table for 33, the Pilx table for
/// every other code, in `folder`, else in the folder set by SetVoxenDefinitionsFolder, else in
/// the executable's folder (COMRAContentException DefinitionTableUnavailable "Could not determine
/// executable path." when that cannot be found). The name is matched without regard to case. A
/// table that does not exist: DefinitionTableUnavailable "The parameter definitions file <path>
/// could not be found. Your installation might be broken.".
std::string GetDefinitionsFilePath(const int& spectrumTypeCode, const std::string& folder);

class VoxenParameterDefinitions : public IVoxenParameterDefinitions {
public:
    /// The definitions for a spectrum-type code (1 and 2 TOF, 4 FAST segments, 5 FAST, 6 Vorm,
    /// 33 ICR, 254 every parameter; any other code none) from the table GetDefinitionsFilePath
    /// finds.
    static std::shared_ptr<IVoxenParameterDefinitions> Create(const int& spectrumTypeCode);
    /// The same from `location`: the table is looked up in it when it is a folder, otherwise
    /// `location` is the table's path (an empty one loads nothing).
    static std::shared_ptr<IVoxenParameterDefinitions> Create(const int& spectrumTypeCode,
                                                              const std::string& location);

    /// The name-to-id map (replacing `definitions`): 2, or 0 with `definitions` untouched when
    /// the table gave no parameter.
    int32_t GetParameterDefinitions(std::map<std::string, int32_t>& definitions) const override;
    /// Adds a new entry per definition to `definitions` (an id already there keeps its entry),
    /// the value types in the order int, double, text, lists of these, ids ascending within each:
    /// 2 when `definitions` is not empty afterwards, else 0.
    int32_t GetParameterDefinitionsAlt(
        std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>& definitions) const override;

    /// The typed name lists, shared with the caller.
    std::shared_ptr<ParameterDefinitionCollectionAllTypes> GetParameterDefinitionCollection() const;
    /// The path of the table that was loaded.
    const std::string& GetTablePath() const { return m_tablePath; }
    /// The analysis type whose parameters were kept (kVoxenAnalysisAny for all).
    VoxenAnalysisType GetSpectrumFilter() const { return m_spectrumFilter; }

private:
    VoxenParameterDefinitions(const int& spectrumTypeCode, const std::string* location);
    void InitParameterDefinitionCollections();

    static std::shared_ptr<IVoxenParameterDefinitions> CreateTranslated(const int& spectrumTypeCode,
                                                                        const std::string* location);

    std::string m_tablePath;
    std::map<std::string, int32_t> m_names;
    VoxenDefinitionMaps m_definitions;
    std::shared_ptr<ParameterDefinitionCollectionAllTypes> m_collection;
    VoxenAnalysisType m_spectrumFilter;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
