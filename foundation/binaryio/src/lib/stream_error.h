#pragma once
// Failures of the binaryio streams: one exception type, BinaryFailure, a Boost system_error
// whose code belongs to the "binary io stream" category. Every failure of the library is thrown
// with BOOST_THROW_EXCEPTION, so it also carries the throwing function, file and line as
// Boost.Exception information (boost::throw_function, boost::throw_file, boost::throw_line).
//
// what() is Boost's: the message, ": ", then the category's text of the code, for example
// "Read position: Binary position out of bounds".

#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>
#include <string>
#include <type_traits>

namespace qorv {
namespace binaryio {

/// The codes of the "binary io stream" category.
namespace stream_error {
enum type : int {
    success = 0,             ///< "Success"
    unspecified = 1,         ///< "Unspecified stream error"
    out_of_bounds = 2,       ///< "Binary position out of bounds"
    unexpected_magic = 3,    ///< "Unexpected magic number"
    empty_version = 4,       ///< "Empty version number"
    unexpected_version = 5,  ///< "Unexpected version number"
    end_of_stream = 6,       ///< "End of stream"
    invalid_operation = 7,   ///< "Invalid operation"
};
}  // namespace stream_error

/// The error category "binary io stream": one object per process, created on first use.
class stream_error_category final : public boost::system::error_category {
public:
    /// The process's one instance.
    static const stream_error_category& instance();

    const char* name() const noexcept override;
    /// The text of `code`; "Unknown stream error" for a code outside 0..7.
    std::string message(int code) const override;
    using boost::system::error_category::message;

private:
    stream_error_category() = default;
};

namespace stream_error {
/// A code of the "binary io stream" category (found by argument-dependent lookup, so that a
/// stream_error::type converts to boost::system::error_code).
boost::system::error_code make_error_code(type code) noexcept;
}  // namespace stream_error
using stream_error::make_error_code;

/// The one failure type of the library.
class BinaryFailure : public boost::system::system_error {
public:
    BinaryFailure(const std::string& message, stream_error::type code);
    BinaryFailure(const char* message, stream_error::type code);
    /// The message with code 1 (unspecified).
    explicit BinaryFailure(const char* message);
};

}  // namespace binaryio
}  // namespace qorv

namespace boost {
namespace system {
template <>
struct is_error_code_enum<qorv::binaryio::stream_error::type> : std::true_type {};
}  // namespace system
}  // namespace boost
