#pragma once
// Reading the acquisition date-time as instruments store it, for texts the strict ISO reading
// (CDateTimeTZI::FromISOString) refused.

#include <string>

#include "foundation/gvl/src/generic/date_time.h"

namespace QORV {
namespace OMRA {

/// Reads `text` into `value`; `value` is assigned only when the text parses into a legal
/// date-time (0 milliseconds) and is left untouched otherwise. Two forms are read after the
/// text was trimmed, one enclosing "<" ">" removed and every separator character turned into a
/// blank: year month day hour minute second as numbers (anything after the seconds is
/// ignored), or the C library's time text "Tue Apr 05 06:07:08 2011" with a three-letter month
/// name in any case. Texts containing "Z" or "UTC" are left to the ISO reading. The back ends
/// pass '-', ':' and 'T' as separators.
void ParseDateTimeText(QORV::GVL::GENERIC::CDateTime& value, const std::string& text, char separator1,
                       char separator2, char separator3);

}  // namespace OMRA
}  // namespace QORV
