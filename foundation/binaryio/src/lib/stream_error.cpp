/*
 * Ties the stream failure codes to a Boost error category, so that a thrown BinaryFailure carries
 * both a comparable code and a readable text. Its constructors pass the code through
 * make_error_code, which attaches the single category object, and Boost takes the text from that
 * object's message function.
 */
#include "foundation/binaryio/src/lib/stream_error.h"

namespace qorv {
namespace binaryio {

const stream_error_category& stream_error_category::instance() {
    static const stream_error_category category;  // built once, thread-safely, on first use
    return category;
}

const char* stream_error_category::name() const noexcept { return "binary io stream"; }

std::string stream_error_category::message(int code) const {
    switch (code) {
        case stream_error::success:
            return "Success";
        case stream_error::unspecified:
            return "Unspecified stream error";
        case stream_error::out_of_bounds:
            return "Binary position out of bounds";
        case stream_error::unexpected_magic:
            return "Unexpected magic number";
        case stream_error::empty_version:
            return "Empty version number";
        case stream_error::unexpected_version:
            return "Unexpected version number";
        case stream_error::end_of_stream:
            return "End of stream";
        case stream_error::invalid_operation:
            return "Invalid operation";
        // The parameter is a plain int, so a value outside the enumeration, such as 8, can arrive
        // here.
        default:
            return "Unknown stream error";
    }
}

boost::system::error_code stream_error::make_error_code(type code) noexcept {
    return boost::system::error_code(code, stream_error_category::instance());
}

BinaryFailure::BinaryFailure(const std::string& message, stream_error::type code)
    : boost::system::system_error(make_error_code(code), message) {}

// A null message becomes an empty one before it is handed to Boost; the one-argument constructor
// delegates here and gets the same treatment.
BinaryFailure::BinaryFailure(const char* message, stream_error::type code)
    : boost::system::system_error(make_error_code(code), message != nullptr ? message : "") {}

BinaryFailure::BinaryFailure(const char* message) : BinaryFailure(message, stream_error::unspecified) {}

}  // namespace binaryio
}  // namespace qorv
