#pragma once
// Text form of a list of doubles inside a calibration text: the header "V1.0VectorDouble", the
// count and the values, each token followed by one blank. A bare number in place of the header
// stands for a list of one value.
//
// Numbers are written and read in the C locale, whatever locale the process or the stream has.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "calibration-core/src/constants/constants_text.h"

namespace qorv {
namespace calibration {

/// The header word of the vector text form.
constexpr std::string_view kVectorDoubleHeader = "V1.0VectorDouble";

/// Writes "V1.0VectorDouble ", the count and a blank, then sets the stream's precision to 18 (it
/// stays so) and writes each value followed by a blank. The stream's other floating-point flags
/// (fixed, scientific, showpos, ...) apply to the values; with the default flags each value is
/// printf("%.18g").
void SerializeVector(const std::vector<double>& values, std::ostream& stream);

/// Reads one vector from the stream's current position and leaves the stream just after it.
/// An exhausted stream raises std::runtime_error "vector deserialization"; a negative count, a
/// missing or unreadable value, or a bare word that is not a number raises std::runtime_error
/// naming what was expected. On an error `values` is left as it was.
void DeserializeVector(std::vector<double>& values, std::istringstream& stream);

namespace Constants {

/// Appends the vector text form of `values` (the text SerializeVector writes to a stream with
/// default flags).
void AppendVector(std::string& text, const std::vector<double>& values);

/// Reads one vector in the text form from the reader's position; errors as DeserializeVector's,
/// the reader's context starting every message but the "vector deserialization" one. Room is
/// reserved for no more values than the rest of the text can hold, whatever count it states.
std::vector<double> ReadVector(ConstantsTextReader& reader);

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
