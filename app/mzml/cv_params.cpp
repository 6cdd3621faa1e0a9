#include "app/mzml/cv_params.h"

#include "app/engine/output_utilities.h"

namespace QORV {
namespace LMV {

namespace {

void AddTermAttributes(CMarkupLines& markup, const COboReader& vocabulary, const std::string& accession) {
    markup.AddElem("cvParam");
    markup.AddAttrib("cvRef", vocabulary.id);
    markup.AddAttrib("accession", accession);
    markup.AddAttrib("name", vocabulary.FindTerm(accession));
}

}  // namespace

void WriteCvParam(CMarkupLines& markup, const COboReader& vocabulary, const std::string& accession) {
    AddTermAttributes(markup, vocabulary, accession);
    FlushMarkup(markup);
}

void WriteCvParamValue(CMarkupLines& markup, const COboReader& vocabulary, const std::string& accession,
                       const std::string& value) {
    AddTermAttributes(markup, vocabulary, accession);
    markup.AddAttrib("value", value);
    FlushMarkup(markup);
}

void WriteCvParamValueUnit(CMarkupLines& markup, const COboReader& vocabulary,
                           const COboReader& unitVocabulary, const std::string& accession,
                           const std::string& unitAccession, const std::string& value) {
    AddTermAttributes(markup, vocabulary, accession);
    markup.AddAttrib("value", value);
    markup.AddAttrib("unitCvRef", unitVocabulary.id);
    markup.AddAttrib("unitAccession", unitAccession);
    markup.AddAttrib("unitName", unitVocabulary.FindTerm(unitAccession));
    FlushMarkup(markup);
}

void WriteUserParam(CMarkupLines& markup, const std::string& name, const std::string& value) {
    markup.AddElem("userParam");
    markup.AddAttrib("name", name);
    markup.AddAttrib("value", value);
    FlushMarkup(markup);
}

}  // namespace LMV
}  // namespace QORV
