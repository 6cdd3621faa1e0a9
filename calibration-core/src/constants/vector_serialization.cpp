#include "calibration-core/src/constants/vector_serialization.h"

#include <algorithm>
#include <cstdint>
#include <locale>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {

void SerializeVector(const std::vector<double>& values, std::ostream& stream) {
    std::string head(kVectorDoubleHeader);
    head += ' ';
    Constants::AppendInteger(head, static_cast<std::int64_t>(values.size()));
    stream << head;
    stream.precision(Constants::kSerializedDigits);

    // The values are formatted in a C-locale stream that carries the caller's flags, so the
    // caller's notation applies but never its decimal mark or digit grouping.
    std::ostringstream number;
    number.imbue(std::locale::classic());
    number.flags(stream.flags());
    number.precision(Constants::kSerializedDigits);
    for (const double value : values) {
        number.str(std::string());
        number << value << ' ';
        stream << number.str();
    }
}

void DeserializeVector(std::vector<double>& values, std::istringstream& stream) {
    // A stream that has failed or reached its end holds nothing more to read.
    if (!stream.good()) {
        QORV_THROW_WITH_TRACE(std::runtime_error("vector deserialization"));
    }
    const std::string text = stream.str();
    const std::streamoff start = stream.tellg();
    if (start < 0 || static_cast<std::size_t>(start) > text.size()) {
        QORV_THROW_WITH_TRACE(std::runtime_error("vector deserialization"));
    }
    const std::string_view unread = std::string_view(text).substr(static_cast<std::size_t>(start));
    Constants::ConstantsTextReader reader(unread, "DeserializeVector");
    std::vector<double> read = Constants::ReadVector(reader);
    stream.seekg(start + static_cast<std::streamoff>(unread.size() - reader.Remaining().size()));
    values.swap(read);
}

namespace Constants {

void AppendVector(std::string& text, const std::vector<double>& values) {
    text += kVectorDoubleHeader;
    text += ' ';
    AppendInteger(text, static_cast<std::int64_t>(values.size()));
    for (const double value : values) {
        AppendReal(text, value);
    }
}

std::vector<double> ReadVector(ConstantsTextReader& reader) {
    if (!reader.HasMore()) {
        QORV_THROW_WITH_TRACE(std::runtime_error("vector deserialization"));
    }
    if (!reader.ConsumeWord(kVectorDoubleHeader)) {
        return {reader.ReadRealWord("a vector")};
    }
    const std::int32_t count = reader.ReadInteger("the vector's value count");
    if (count < 0) {
        QORV_THROW_WITH_TRACE(std::runtime_error(reader.Context() + ": the vector's value count " +
                                                 FormatInteger(count) + " is negative."));
    }
    // Every value takes at least one character and a blank before the next, so the rest of the
    // text bounds the room a stated count may claim.
    const std::size_t room = (reader.Remaining().size() + 1) / 2;
    std::vector<double> values;
    values.reserve(std::min(static_cast<std::size_t>(count), room));
    const std::string ofCount = " of " + FormatInteger(count) + " of the vector";
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string what = "value " + FormatInteger(i + 1) + ofCount;
        values.push_back(reader.ReadReal(what.c_str()));
    }
    return values;
}

}  // namespace Constants
}  // namespace calibration
}  // namespace qorv
