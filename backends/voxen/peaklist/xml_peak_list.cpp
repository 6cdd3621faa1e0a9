/*
 * Keeps a peak list as an XML document in memory, with the spectrum's data as root attributes and
 * one `pk` child per peak. The document has a single current position that reading moves as well
 * as writing, which is why the getters are not const. The content getters and setters therefore
 * begin with FindRoot and, once a root exists, may be called in any order. Values are held as
 * texts, so a number read back is the rounded written form. Changes stay in memory until Flush.
 */
#include "backends/voxen/peaklist/xml_peak_list.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <cmath>
#include <typeinfo>

#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/files/file_io.h"

namespace QORV {
namespace OMRA {

namespace {

using qorv::sys::NumberTextOptions;

constexpr char kRoot[] = "pklist";
constexpr char kPeak[] = "pk";
constexpr char kNewDocumentText[] = "<?xml version=\"1.0\"?>\r\n<pklist>\r\n</pklist>\r\n";

constexpr char kVersion[] = "version";
constexpr char kCreator[] = "creator";
constexpr char kDate[] = "date";
constexpr char kShots[] = "shots";
constexpr char kSpectrumId[] = "spectrumid";
constexpr char kParentMass[] = "parentmass";
constexpr char kParentCharge[] = "parentcharge";
constexpr char kFragmentAll[] = "fragmentall";
constexpr char kFragmentNone[] = "fragmentnone";

// Significant digits, not decimals: a parent mass of 1234.56789 is stored as 1234.5679.
constexpr int kParentMassDigits = 8;
constexpr int kPeakValueDigits = 16;

[[noreturn]] void ThrowXml(int line, const std::string& message) {
    throw COMRAXMLException(OmraError::PeakListUnreadable, __FILE__, line, message);
}

template <class Target>
[[noreturn]] void ThrowNotConvertible() {
    throw boost::bad_lexical_cast(typeid(std::string), typeid(Target));
}

// Attribute texts convert as a whole: an optional sign ('+' too), the number, nothing else.
const NumberTextOptions kWholeNumber = NumberTextOptions().WholeText().LeadingPlus();

bool ParseDouble(const std::string& text, double& value) {
    const auto parsed = qorv::sys::parseReal(text, kWholeNumber.NanAndInfinity().UnderflowToZero());
    if (!parsed.ok()) return false;
    value = parsed.value;
    return true;
}

int32_t ToInt(const std::string& text) {
    const auto parsed = qorv::sys::parseInteger<int32_t>(text, kWholeNumber);
    if (!parsed.ok()) ThrowNotConvertible<int32_t>();
    return parsed.value;
}

double ToDouble(const std::string& text) {
    double value = 0.0;
    if (!ParseDouble(text, value)) ThrowNotConvertible<double>();
    return value;
}

// "0" and "1", with leading zeros; a sign may stand before them, but "-" only before 0.
bool ToFlag(const std::string& text) {
    // Parsing as an integer first is what admits "01" and "+1"; "2" parses but is then refused by
    // the range test, and "true" does not parse at all.
    const auto parsed = qorv::sys::parseInteger<int32_t>(text, kWholeNumber);
    if (!parsed.ok() || (parsed.value != 0 && parsed.value != 1)) ThrowNotConvertible<bool>();
    return parsed.value == 1;
}

}  // namespace

// With a mode other than kNewDocument there is no root yet, so getters and setters of the content
// raise the XML error until Load has supplied one.
CXMLPeakList::CXMLPeakList(int mode) : m_openMode(mode) {
    if (mode != kNewDocument) return;
    if (!m_document.SetDoc(kNewDocumentText) || !m_document.FindElem(kRoot)) {
        ThrowXml(__LINE__, "CXMLPeakList::CXMLPeakList");
    }
    m_document.SetAttrib(kVersion, "1.0");
}

CXMLPeakList::~CXMLPeakList() = default;

// Success means only that the document was loaded: a different root element shows up at the first
// getter or setter, through FindRoot. The error carries the path here, not the operation.
bool CXMLPeakList::Load(const std::string& path) {
    if (!m_document.Load(path)) ThrowXml(__LINE__, path);
    return true;
}

bool CXMLPeakList::Flush(const std::string& path) const {
    std::string bytes;
    const bool encoded = m_document.GetEncodedDoc(bytes);
    // A result of ReplaceAtomically that tests true means failure. When encoding fails, the
    // replacement is not attempted.
    if (!encoded || lumivane::platform::ReplaceAtomically(path, bytes.data(), bytes.size())) {
        throw COMRAFileException(OmraError::PeakListNotFlushed, __FILE__, __LINE__, path,
                                 "error flushing xml peak list");
    }
    return true;
}

// The reset is needed because FindElem searches onward from the current position; without it a
// second call would look for another root after the first. It also puts child searches back before
// the first peak.
void CXMLPeakList::FindRoot(int line, const char* operation) {
    m_document.ResetPos();
    if (!m_document.FindElem(kRoot)) ThrowXml(line, operation);
}

// A missing attribute comes back as an empty text, so the getters cannot tell it from one set to
// an empty value.
std::string CXMLPeakList::RootAttribute(int line, const char* operation, const char* name) {
    FindRoot(line, operation);
    return m_document.GetAttrib(name);
}

bool CXMLPeakList::SetRootAttribute(int line, const char* operation, const char* name,
                                    const std::string& value) {
    FindRoot(line, operation);
    return m_document.SetAttrib(name, value);
}

bool CXMLPeakList::GetNumberOfPeaks(int32_t& count) {
    count = 0;
    FindRoot(__LINE__, "CXMLPeakList::GetNumberOfPeaks");
    while (m_document.FindChildElem(kPeak)) ++count;
    return true;
}

bool CXMLPeakList::GetDateTime(std::string& text) {
    std::string value = RootAttribute(__LINE__, "CXMLPeakList::GetDateTime", kDate);
    if (value.empty()) return false;
    text = std::move(value);
    return true;
}

bool CXMLPeakList::GetCreator(std::string& text) {
    std::string value = RootAttribute(__LINE__, "CXMLPeakList::GetCreator", kCreator);
    if (value.empty()) return false;
    text = std::move(value);
    return true;
}

bool CXMLPeakList::GetNumberOfSummedSpectra(int32_t& count) {
    const std::string value = RootAttribute(__LINE__, "CXMLPeakList::GetNumberOfSummedSpectra", kShots);
    if (value.empty()) return false;
    // ToInt raises before the assignment, so a text that does not convert leaves `count`
    // unchanged.
    count = ToInt(value);
    return true;
}

bool CXMLPeakList::GetSpectrumID(std::string& text) {
    std::string value = RootAttribute(__LINE__, "CXMLPeakList::GetSpectrumID", kSpectrumId);
    if (value.empty()) return false;
    text = std::move(value);
    return true;
}

bool CXMLPeakList::GetParentMass(double& mass) {
    const std::string value = RootAttribute(__LINE__, "CXMLPeakList::GetParentMass", kParentMass);
    if (value.empty()) return false;
    mass = ToDouble(value);
    return true;
}

bool CXMLPeakList::GetParentCharge(int32_t& charge) {
    const std::string value = RootAttribute(__LINE__, "CXMLPeakList::GetParentCharge", kParentCharge);
    if (value.empty()) return false;
    charge = ToInt(value);
    return true;
}

bool CXMLPeakList::GetFragmentAllFlag(bool& flag) {
    const std::string value = RootAttribute(__LINE__, "CXMLPeakList::GetFragmentAllFlag", kFragmentAll);
    if (value.empty()) return false;
    flag = ToFlag(value);
    return true;
}

bool CXMLPeakList::GetFragmentNonFlag(bool& flag) {
    const std::string value = RootAttribute(__LINE__, "CXMLPeakList::GetFragmentNonFlag", kFragmentNone);
    if (value.empty()) return false;
    flag = ToFlag(value);
    return true;
}

bool CXMLPeakList::GetAllPeaks(std::vector<CAttribMap<double>>& peaks) {
    FindRoot(__LINE__, "CXMLPeakList::GetAllPeaks");
    // Each turn must end with OutOfElem: inside a `pk` the child searches run over its values, and
    // only back at the root does the search go on to the next `pk`.
    while (m_document.FindChildElem(kPeak)) {
        m_document.IntoElem();
        CAttribMap<double> peak;
        while (m_document.FindChildElem()) {
            std::string text = m_document.GetChildData();
            // The conversion takes the whole text, so blanks or line breaks around the number
            // would otherwise make the value be skipped.
            TrimWhitespace(text);
            double value = 0.0;
            if (ParseDouble(text, value)) peak.SetAttrib(m_document.GetChildTagName(), value);
        }
        // A peak without a readable value is still added, as an empty map, which keeps the number
        // of peaks added equal to the count of GetNumberOfPeaks.
        peaks.push_back(std::move(peak));
        m_document.OutOfElem();
    }
    return true;
}

bool CXMLPeakList::SetDateTime(const std::string& text) {
    return SetRootAttribute(__LINE__, "CXMLPeakList::SetDateTime", kDate, text);
}

bool CXMLPeakList::SetCreator(const std::string& text) {
    return SetRootAttribute(__LINE__, "CXMLPeakList::SetCreator", kCreator, text);
}

bool CXMLPeakList::SetNumberOfSummedSpectra(int32_t count) {
    return SetRootAttribute(__LINE__, "CXMLPeakList::SetNumberOfSummedSpectra", kShots,
                            qorv::sys::formatInteger(count));
}

bool CXMLPeakList::SetSpectrumID(const std::string& text) {
    return SetRootAttribute(__LINE__, "CXMLPeakList::SetSpectrumID", kSpectrumId, text);
}

bool CXMLPeakList::SetParentMass(double mass) {
    return SetRootAttribute(__LINE__, "CXMLPeakList::SetParentMass", kParentMass,
                            qorv::sys::formatRealShowPoint(mass, kParentMassDigits));
}

bool CXMLPeakList::SetParentCharge(int32_t charge) {
    return SetRootAttribute(__LINE__, "CXMLPeakList::SetParentCharge", kParentCharge,
                            qorv::sys::formatInteger(charge));
}

bool CXMLPeakList::SetFragmentAllFlag(bool flag) {
    return SetRootAttribute(__LINE__, "CXMLPeakList::SetFragmentAllFlag", kFragmentAll, flag ? "1" : "0");
}

bool CXMLPeakList::SetFragmentNonFlag(bool flag) {
    return SetRootAttribute(__LINE__, "CXMLPeakList::SetFragmentNonFlag", kFragmentNone, flag ? "1" : "0");
}

// Truncation goes toward zero: for "meth" 2.9 gives "2", and -0.5 gives "0" because the integer
// conversion drops the sign of the negative zero.
std::string CXMLPeakList::PeakValueText(const std::string& name, double value) {
    if (name != "meth" && name != "type") return qorv::sys::formatRealShowPoint(value, kPeakValueDigits);
    const double whole = std::trunc(value);
    // Every integer below 2^63 in magnitude fits the 64-bit conversion; larger ones and the
    // non-finite values keep their exact text.
    constexpr double kLimit = 9223372036854775808.0;
    // NaN fails both comparisons and so never reaches the cast, which would be undefined for it;
    // 1e20 falls through to the fixed form without decimals.
    if (whole > -kLimit && whole < kLimit) return qorv::sys::formatInteger(static_cast<int64_t>(whole));
    if (std::isfinite(whole)) return qorv::sys::formatFixed(whole, 0);
    return qorv::sys::formatShortest(whole);
}

// Needs the root as the current element, which both callers ensure with FindRoot, and returns to
// it at the end, so that SetAllPeaks can call it in a loop. A refusal leaves by exception, so the
// result is true whenever there is one.
bool CXMLPeakList::AppendPeak(const CAttribMap<double>& peak) {
    // The root is the main element; without a current child the new peak goes after the last.
    m_document.ResetChildPos();
    if (!m_document.AddChildElem(kPeak)) ThrowXml(__LINE__, "CXMLPeakList::AddPeak");
    m_document.IntoElem();
    for (const auto& [name, value] : peak.GetAttribs()) {
        if (!m_document.AddChildElem(name, PeakValueText(name, value))) {
            // Not an XML name: the half-built peak goes again.
            m_document.OutOfElem();
            // Works only after OutOfElem, when the `pk` is again the current child of the root.
            m_document.RemoveChildElem();
            ThrowXml(__LINE__, "CXMLPeakList::AddPeak");
        }
    }
    m_document.OutOfElem();
    return true;
}

bool CXMLPeakList::AddPeak(const CAttribMap<double>& peak) {
    FindRoot(__LINE__, "CXMLPeakList::AddPeak");
    return AppendPeak(peak);
}

// The old peaks go first. When a later peak raises the XML error, the new ones before it stay in
// the document and the old ones are gone.
bool CXMLPeakList::SetAllPeaks(const std::vector<CAttribMap<double>>& peaks) {
    FindRoot(__LINE__, "CXMLPeakList::SetAllPeaks");
    while (m_document.FindChildElem(kPeak)) m_document.RemoveChildElem();
    bool result = true;
    for (const CAttribMap<double>& peak : peaks) {
        result = AppendPeak(peak);
        if (!result) break;
    }
    return result;
}

}  // namespace OMRA
}  // namespace QORV
