// CVoxenUtil: the parameter-definition tables, read from XML into typed definition records.
#include <cstdint>
#include <string>

#include "backends/voxen/frontend/type_extractor.h"
#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/text_helper.h"
#include "platform/markup/markup_document.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

using lumivane::platform::CMarkupSTL;

namespace {

// The child search starts only below a root element of this name; a file with another root loads
// but contributes no definitions.
constexpr char kRootElement[] = "voxen";
constexpr char kParameterElement[] = "parameter";
constexpr char kUnknownTagWarning[] = "Unknown tag in VOXEN-XML parameter file found";
// Only a starting capacity for the value list of an enumeration; longer lists still fit.
constexpr std::size_t kEnumerationReserve = 10;

/// The int at the front of `text` as atoi reads it (white space and one sign before the digits,
/// anything after them ignored); 0 when there is none or it lies outside the int range.
int AtoiPrefix(const std::string& text) {
    const auto parsed = qorv::sys::parseInteger<std::int32_t>(
        text, qorv::sys::NumberTextOptions().LeadingSpace().LeadingPlus());
    // Callers depend on the fallback: an id without a usable number becomes 0 and fails the id > 0
    // test in AddXMLParameterToMap, so that parameter is dropped. An id such as "12abc" gives 12.
    return parsed.ok() ? parsed.value : 0;
}

void WarnUnknownTag() { LogMessage(kUnknownTagWarning, kLogWarning); }

/// True when one "spectrumtype" child of the main element names the kind `spectrumFilter`.
bool AppliesToSpectrumType(CMarkupSTL& document, const int& spectrumFilter) {
    if (spectrumFilter == kVoxenAnalysisAny) return true;
    // The search moves the document's child position and stops at the first match, so the caller
    // has to reset it before reading the same children again.
    while (document.FindChildElem()) {
        if (document.GetChildTagName() == "spectrumtype" &&
            CVoxenUtil::MatchesSpectrumType(spectrumFilter, document.GetChildAttrib("value"))) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The result tells only whether the document loaded, not whether it held a definition. Parameters
// without an id attribute are skipped; the others are added to what the caller's maps already
// hold.
bool CVoxenUtil::LoadXMLParameterFile(VoxenDefinitionMaps& maps, std::map<std::string, int>& names,
                                      ParameterDefinitionCollectionAllTypes& collection,
                                      const std::string& path, const int& spectrumFilter) {
    CMarkupSTL document;
    const bool loaded = document.Load(path);
    if (loaded && document.FindElem(kRootElement)) {
        while (document.FindChildElem(kParameterElement)) {
            const std::string idText = document.GetChildAttrib("id");
            if (idText.empty()) continue;
            AddXMLParameterToMap(maps, names, collection, document, AtoiPrefix(idText), spectrumFilter);
        }
    }
    return loaded;
}

// Gathers all children of the current parameter element first and builds the extractor afterwards,
// because the factory needs base type, dimension and name together and the children may come in
// any order.
void CVoxenUtil::AddXMLParameterToMap(VoxenDefinitionMaps& maps, std::map<std::string, int>& names,
                                      ParameterDefinitionCollectionAllTypes& collection, CMarkupSTL& document,
                                      const int& id, const int& spectrumFilter) {
    if (!document.IntoElem()) return;
    if (AppliesToSpectrumType(document, spectrumFilter)) {
        // AppliesToSpectrumType may have moved past some children; without the reset, those before
        // the matching spectrumtype would be lost.
        document.ResetChildPos();
        std::string name;
        std::string displayName;
        std::string unit;
        std::string group;
        std::string description;
        std::string displayOrder;
        std::string baseType;
        std::string defaultText;
        // Stays -1 when the type gives no dimension, which keeps that case apart from a dimension
        // text that reads as 0.
        int dimension = -1;
        ITypeExtractor::Enumeration enumeration;
        while (document.FindChildElem()) {
            const std::string tag = document.GetChildTagName();
            if (tag == "name") {
                name = document.GetChildData();
            } else if (tag == "displayname") {
                displayName = document.GetChildData();
            } else if (tag == "unit") {
                unit = document.GetChildData();
            } else if (tag == "group") {
                // Several group elements add up, separated by a blank: "A" followed by "B" gives
                // "A B". The trim removes the blank put before the first one.
                group += " " + document.GetChildData();
                TrimWhitespace(group);
            } else if (tag == "description") {
                description = document.GetChildData();
            } else if (tag == "displayorder") {
                displayOrder = document.GetChildData();
            } else if (tag == "type") {
                ReadXMLParameterType(baseType, defaultText, dimension, enumeration, document);
            } else if (tag != "usage" && tag != "spectrumtype") {
                // The tags usage and spectrumtype are known but carry nothing to store here, so
                // they raise no warning.
                WarnUnknownTag();
            }
        }

        if (!name.empty() && id > 0) {
            // The map belongs to the caller, so a name also collides with one from an earlier
            // table read into the same map. Parameters excluded by the spectrum filter never get
            // here; with kVoxenAnalysisAny, one name defined for two spectrum types does throw.
            if (!names.emplace(name, id).second) {
                throw COMRAContentException(OmraError::DuplicateParameterName, __FILE__, __LINE__,
                                            "parameter definition table names a parameter twice");
            }
            const std::shared_ptr<ITypeExtractor> extractor =
                ITypeExtractor::Factory(baseType, dimension, id, name);
            extractor->SetDisplayName(displayName);
            extractor->SetGroup(group);
            extractor->SetUnit(unit);
            extractor->SetDefaultValue(defaultText);
            extractor->SetEnumeration(enumeration);
            // An absent or empty description or display order leaves the extractor's own value
            // untouched.
            if (!description.empty()) extractor->SetDescription(description);
            if (!displayOrder.empty()) extractor->SetDisplayOrder(AtoiPrefix(displayOrder));
            (void)extractor->AddToDefinitionMap(maps);
            extractor->AddToCollection(collection);
        }
    }
    // Returns to the parent level, where the loop in LoadXMLParameterFile goes on to the next
    // parameter.
    document.OutOfElem();
}

void CVoxenUtil::ReadXMLParameterType(std::string& baseType, std::string& defaultText, int& dimension,
                                      std::vector<std::pair<int, std::string>>& enumeration,
                                      CMarkupSTL& document) {
    if (!document.IntoElem()) return;
    enumeration.clear();
    enumeration.reserve(kEnumerationReserve);
    // Labels follow the order of the value elements: "off" then "on" gives (0, "off") and (1,
    // "on"). Reordering the values in the XML therefore renumbers them.
    int label = 0;
    while (document.FindChildElem()) {
        const std::string tag = document.GetChildTagName();
        if (tag == "basetype") {
            baseType = document.GetChildData();
        } else if (tag == "dimension") {
            dimension = AtoiPrefix(document.GetChildData());
        } else if (tag == "default") {
            defaultText = document.GetChildData();
        } else if (tag == "value") {
            enumeration.emplace_back(label++, document.GetChildData());
        } else {
            WarnUnknownTag();
        }
    }
    document.OutOfElem();
}

bool CVoxenUtil::MatchesSpectrumType(const int& spectrumFilter, const std::string& text) {
    // An unknown analysis or an empty text matches nothing. kVoxenAnalysisAny has no case below,
    // since AppliesToSpectrumType accepts it before calling.
    if (spectrumFilter == kVoxenAnalysisUnknown || text.empty()) return false;
    const char* expected = "";
    switch (spectrumFilter) {
        case kVoxenAnalysisTof:
            expected = "MS";
            break;
        case kVoxenAnalysisFastSegment:
            expected = "FASTSeg";
            break;
        case kVoxenAnalysisFast:
            expected = "FAST";
            break;
        case kVoxenAnalysisVorm:
            expected = "VORM";
            break;
        case kVoxenAnalysisIcr:
            expected = "ICR";
            break;
        default:
            break;
    }
    // The whole text must agree, including case: "FAST" does not select a FASTSeg entry, nor the
    // reverse.
    return text == expected;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
