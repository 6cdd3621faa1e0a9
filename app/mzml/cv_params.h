#pragma once
// The parameter elements of mzML: cvParam (a controlled-vocabulary term by accession, with its
// name from the ontology, and optionally a value and a unit) and userParam (a free name and
// value). Each writer writes its element as one line through the streaming writer. Every attribute is
// written, also when empty.

#include <string>

#include "app/engine/xml_stream_writer.h"
#include "app/mzml/obo_reader.h"

namespace QORV {
namespace LMV {

/// <cvParam cvRef accession name/>
void WriteCvParam(CXmlStreamWriter& markup, const COboReader& vocabulary, const std::string& accession);
/// <cvParam cvRef accession name value/>
void WriteCvParamValue(CXmlStreamWriter& markup, const COboReader& vocabulary, const std::string& accession,
                       const std::string& value);
/// <cvParam cvRef accession name value unitCvRef unitAccession unitName/>
void WriteCvParamValueUnit(CXmlStreamWriter& markup, const COboReader& vocabulary,
                           const COboReader& unitVocabulary, const std::string& accession,
                           const std::string& unitAccession, const std::string& value);
/// <userParam name value/>
void WriteUserParam(CXmlStreamWriter& markup, const std::string& name, const std::string& value);

}  // namespace LMV
}  // namespace QORV
