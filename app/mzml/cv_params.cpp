/*
 * Writes the parameter elements as empty elements of the streaming writer. The cvParam writers
 * share AddTermAttributes, which starts the element and leaves its start tag open, so that each
 * can add its value and unit attributes before EndElement closes the tag. Term names are looked up
 * by accession, so callers pass accessions alone.
 */
#include "app/mzml/cv_params.h"

#include "app/engine/output_utilities.h"

namespace QORV {
namespace LMV {

namespace {

void AddTermAttributes(CXmlStreamWriter& markup, const COboReader& vocabulary, const std::string& accession) {
    markup.StartElement("cvParam");
    markup.Attribute("cvRef", vocabulary.id);
    markup.Attribute("accession", accession);
    markup.Attribute("name", vocabulary.FindTerm(accession));
}

}  // namespace

void WriteCvParam(CXmlStreamWriter& markup, const COboReader& vocabulary, const std::string& accession) {
    AddTermAttributes(markup, vocabulary, accession);
    markup.EndElement();
}

void WriteCvParamValue(CXmlStreamWriter& markup, const COboReader& vocabulary, const std::string& accession,
                       const std::string& value) {
    AddTermAttributes(markup, vocabulary, accession);
    markup.Attribute("value", value);
    markup.EndElement();
}

void WriteCvParamValueUnit(CXmlStreamWriter& markup, const COboReader& vocabulary,
                           const COboReader& unitVocabulary, const std::string& accession,
                           const std::string& unitAccession, const std::string& value) {
    AddTermAttributes(markup, vocabulary, accession);
    markup.Attribute("value", value);
    markup.Attribute("unitCvRef", unitVocabulary.id);
    markup.Attribute("unitAccession", unitAccession);
    // The unit's name and cvRef come from the unit's own vocabulary, which may differ from the
    // term's; a lookup in the term's vocabulary would pair the accession with the wrong ontology.
    markup.Attribute("unitName", unitVocabulary.FindTerm(unitAccession));
    markup.EndElement();
}

void WriteUserParam(CXmlStreamWriter& markup, const std::string& name, const std::string& value) {
    markup.StartElement("userParam");
    markup.Attribute("name", name);
    markup.Attribute("value", value);
    markup.EndElement();
}

}  // namespace LMV
}  // namespace QORV
