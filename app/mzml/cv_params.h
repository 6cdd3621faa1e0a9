#pragma once
// The parameter elements of mzML: cvParam (a controlled-vocabulary term by accession, with its
// name from the ontology, and optionally a value and a unit) and userParam (a free name and
// value). Each writer builds its element in the document, writes it as one line through the
// output file and leaves the document empty. Every attribute is written, also when empty.

#include <string>

#include "app/engine/output_utilities.h"
#include "app/mzml/obo_reader.h"

namespace QORV {
namespace LMV {

/// <cvParam cvRef accession name/>
void WriteCvParam(CMarkupLines& markup, const COboReader& vocabulary, const std::string& accession);
/// <cvParam cvRef accession name value/>
void WriteCvParamValue(CMarkupLines& markup, const COboReader& vocabulary, const std::string& accession,
                       const std::string& value);
/// <cvParam cvRef accession name value unitCvRef unitAccession unitName/>
void WriteCvParamValueUnit(CMarkupLines& markup, const COboReader& vocabulary,
                           const COboReader& unitVocabulary, const std::string& accession,
                           const std::string& unitAccession, const std::string& value);
/// <userParam name value/>
void WriteUserParam(CMarkupLines& markup, const std::string& name, const std::string& value);

}  // namespace LMV
}  // namespace QORV
