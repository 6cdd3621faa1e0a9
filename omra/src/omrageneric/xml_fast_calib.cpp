#include "omra/src/omrageneric/xml_fast_calib.h"

#include <exception>

#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/markup/markup_document.h"

namespace QORV {
namespace OMRA {

namespace {

using lumivane::platform::CMarkupSTL;

constexpr int kConstantCount = 5;

std::vector<std::string> NumberedNames(const std::string& stem) {
    std::vector<std::string> names;
    for (int i = 0; i < kConstantCount; ++i) names.push_back(stem + std::to_string(i));
    return names;
}

/// The element text as a number: one line feed off each end, then blanks and tabs off both
/// ends; the rest must be one finite number, with one '+' or '-' before it, and nothing else.
/// False when it is not (a value beyond the range of a double included).
bool ToNumber(std::string text, double& value) {
    TrimWhitespace(text);
    const qorv::sys::ParsedNumber<double> parsed =
        qorv::sys::parseReal(text, qorv::sys::NumberTextOptions().WholeText().LeadingPlus());
    if (!parsed.ok()) return false;
    value = parsed.value;
    return true;
}

/// Positions `document` at the top-level FASTCalib element.
bool FindRoot(CMarkupSTL& document) {
    document.ResetPos();
    return document.FindElem(FASTCALIBXML::kFASTCalib);
}

/// Reads the number of the child `name` of FASTCalib into `field`; `field` changes only on
/// success.
bool ReadValue(CMarkupSTL& document, const char* name, double& field) {
    if (!FindRoot(document) || !document.FindChildElem(name)) return false;
    return ToNumber(document.GetChildData(), field);
}

/// Reads the constants `names`, in this order, from FASTCalib/FASTCalibrationConstants/`list`
/// into `values`. Each name is searched after the constant found last, so constants out of
/// order are missed. A constant that is not a number ends the list at once.
bool ReadList(CMarkupSTL& document, const char* list, const std::vector<std::string>& names,
              std::vector<double>& values) {
    if (!FindRoot(document) || !document.FindChildElem(FASTCALIBXML::kConstants) || !document.IntoElem() ||
        !document.FindChildElem(list) || !document.IntoElem()) {
        return false;
    }
    values.clear();
    for (const std::string& name : names) {
        if (!document.FindChildElem(name)) continue;
        double value = 0.0;
        if (!ToNumber(document.GetChildData(), value)) return false;
        values.push_back(value);
    }
    return values.size() == names.size();
}

}  // namespace

CXMLFASTCalib::CXMLFASTCalib()
    : m_URefFull(-1.0),
      m_parentMass(-1.0),
      m_SPCConstantNames(NumberedNames("SPCCalibrationConstant")),
      m_OCPConstantNames(NumberedNames("OCPCalibrationConstant")) {}

CXMLFASTCalib::~CXMLFASTCalib() = default;

bool CXMLFASTCalib::Parse(const std::string& xml) {
    // Nothing may leave as an exception: a failure of any kind (memory included) is a part,
    // or the whole text, that was not read.
    try {
        CMarkupSTL document;
        if (!document.SetDoc(xml)) return false;
        bool complete = true;
        const auto part = [&complete](auto&& read) {
            try {
                if (!read()) complete = false;
            } catch (const std::exception&) {
                complete = false;
            }
        };
        part([&] { return ReadValue(document, FASTCALIBXML::kURefFull, m_URefFull); });
        part([&] { return ReadValue(document, FASTCALIBXML::kParentMass, m_parentMass); });
        part([&] {
            return ReadList(document, FASTCALIBXML::kSPCConstants, m_SPCConstantNames, m_SPCConstants);
        });
        part([&] {
            return ReadList(document, FASTCALIBXML::kOCPConstants, m_OCPConstantNames, m_OCPConstants);
        });
        return complete;
    } catch (const std::exception&) {
        return false;
    }
}

bool CXMLFASTCalib::GetURefFull(double& value) const {
    if (m_URefFull < 0.0) return false;
    value = m_URefFull;
    return true;
}

bool CXMLFASTCalib::GetParentMass(double& value) const {
    if (m_parentMass < 0.0) return false;
    value = m_parentMass;
    return true;
}

bool CXMLFASTCalib::GetSPCCalibrationConstants(std::vector<double>& values) const {
    if (m_SPCConstants.size() != m_SPCConstantNames.size()) return false;
    values = m_SPCConstants;
    return true;
}

bool CXMLFASTCalib::GetOCPCalibrationConstants(std::vector<double>& values) const {
    if (m_OCPConstants.size() != m_OCPConstantNames.size()) return false;
    values = m_OCPConstants;
    return true;
}

}  // namespace OMRA
}  // namespace QORV
