#pragma once
// The parameter elements of mzML: cvParam (a controlled-vocabulary term by accession, with its
// name from the ontology, and optionally a value and a unit) and userParam (a free name and
// value). Each writer builds its element in the document, writes it as one line through the
// output file and leaves the document empty. Every attribute is written, also when empty.

#include <string>

#include "app/mzml/obo_reader.h"
#include "platform/markup/markup_document.h"

namespace QORV {
namespace LMV {

/// <cvParam cvRef accession name/>
void WriteCvParam(lumivane::platform::CMarkupSTL& markup, const COboReader& vocabulary,
                  const std::string& accession);
/// <cvParam cvRef accession name value/>
void WriteCvParamValue(lumivane::platform::CMarkupSTL& markup, const COboReader& vocabulary,
                       const std::string& accession, const std::string& value);
/// <cvParam cvRef accession name value unitCvRef unitAccession unitName/>
void WriteCvParamValueUnit(lumivane::platform::CMarkupSTL& markup, const COboReader& vocabulary,
                           const COboReader& unitVocabulary, const std::string& accession,
                           const std::string& unitAccession, const std::string& value);
/// <userParam name value/>
void WriteUserParam(lumivane::platform::CMarkupSTL& markup, const std::string& name,
                    const std::string& value);

}  // namespace LMV
}  // namespace QORV
