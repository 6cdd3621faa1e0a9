#pragma once
// The three ways the mzML writer puts an element into the document: an opening tag with its
// attributes, a closing tag, and a complete empty element, each a line of the streaming writer.

#include <initializer_list>
#include <string>
#include <utility>

#include "app/engine/xml_stream_writer.h"

namespace QORV {
namespace LMV {

using MzMlAttributes = std::initializer_list<std::pair<const char*, std::string>>;

inline void AddMzMlElement(CXmlStreamWriter& markup, const char* name, MzMlAttributes attributes) {
    markup.StartElement(name);
    for (const auto& attribute : attributes) markup.Attribute(attribute.first, attribute.second);
}

/// <name a="v"> and CR LF.
inline void OpenMzMlElement(CXmlStreamWriter& markup, const char* name, MzMlAttributes attributes = {}) {
    AddMzMlElement(markup, name, attributes);
    markup.EndStartTag();
}

/// </name> and CR LF.
inline void CloseMzMlElement(CXmlStreamWriter& markup, const char* name) { markup.EndElement(name); }

/// <name a="v"/> and CR LF.
inline void WriteEmptyMzMlElement(CXmlStreamWriter& markup, const char* name, MzMlAttributes attributes) {
    AddMzMlElement(markup, name, attributes);
    markup.EndElement();
}

}  // namespace LMV
}  // namespace QORV
