#pragma once
// The three ways the mzML writer puts an element into the document: an opening tag with its
// attributes, a closing tag, and a complete empty element. Each is built alone in the writer's
// document object and written as one line through the output file.

#include <initializer_list>
#include <string>
#include <utility>

#include "app/engine/output_utilities.h"
#include "platform/markup/markup_document.h"

namespace QORV {
namespace LMV {

using MzMlAttributes = std::initializer_list<std::pair<const char*, std::string>>;

inline void AddMzMlElement(CMarkupLines& markup, const char* name, MzMlAttributes attributes) {
    markup.AddElem(name);
    for (const auto& attribute : attributes) markup.AddAttrib(attribute.first, attribute.second);
}

/// <name a="v"> and CR LF.
inline void OpenMzMlElement(CMarkupLines& markup, const char* name, MzMlAttributes attributes = {}) {
    AddMzMlElement(markup, name, attributes);
    FlushMarkupOpen(markup);
}

/// </name> and CR LF.
inline void CloseMzMlElement(CMarkupLines& markup, const char* name) {
    markup.AddElem(name);
    FlushMarkupClose(markup);
}

/// <name a="v"/> and CR LF.
inline void WriteEmptyMzMlElement(CMarkupLines& markup, const char* name, MzMlAttributes attributes) {
    AddMzMlElement(markup, name, attributes);
    FlushMarkup(markup);
}

}  // namespace LMV
}  // namespace QORV
