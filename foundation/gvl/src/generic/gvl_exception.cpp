/*
 * Turns a numeric error code and an optional detail into message text, and builds the exceptions
 * that carry it. The CGvlSuppException constructors hand the code to GetErrorText, which looks it
 * up in a fixed table, and keep the result in m_message. The text then leaves in two ways: what()
 * joins it with the class name and throw site, while UserMessage returns it alone. The table is
 * indexed by the code itself, so its order must follow the GvlError values.
 */
#include "foundation/gvl/src/generic/gvl_exception.h"

#include <array>
#include <utility>

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {

// One entry per code: the text before the detail, whether the detail is inserted, the text after.
struct ErrorTextEntry {
    // Must not be null, because GetErrorText builds a std::string from it; rows without leading
    // text use an empty literal.
    const char* before;
    // When false, a detail given by the caller is dropped silently: code 2 yields the same text
    // with or without one.
    bool takesDetail;
    // Appended whether or not a detail is taken, so rows without a detail leave it empty.
    const char* after;
};

// A row's position is its code. Inserting or removing a row in the middle would give every later
// code its neighbour's text, so a new text goes at the end, together with a new enumerator, a
// larger Count and a larger array size.
constexpr std::array<ErrorTextEntry, 53> kErrorTexts = {{
    /* 0 */ {"Unknown error", false, ""},
    /* 1 */ {"", true, ""},
    /* 2 */ {"NULL pointer to be dereferenced", false, ""},
    /* 3 */ {"Read error from file ", true, ""},
    /* 4 */ {"Write error on file ", true, ""},
    /* 5 */ {"File ", true, " exists"},
    /* 6 */ {"File ", true, " does not exist"},
    /* 7 */ {"Directory ", true, " does not exist"},
    /* 8 */ {"'", true, "' is not a valid directory name"},
    /* 9 */ {"'", true, "' is not a valid drive name"},
    /* 10 */ {"'", true, "' is not a directory"},
    /* 11 */ {"Make directory '", true, "' failed"},
    /* 12 */ {"Cannot get information for file/directory '", true, "'."},
    /* 13 */
    {"Cannot get information for file/directory '", true,
     "' -- access denied.\nYou may not have sufficient rights for this file/directory.\n\n"
     "Please check your access rights with your system administrator."},
    /* 14 */ {"Directory '", true, "' is not empty"},
    /* 15 */ {"File '", true, "' is too large"},
    /* 16 */ {"The variant passed to CBinary constructor is not of type VT_ARRAY|VT_UI1", false, ""},
    /* 17 */ {"The variant passed to CBinary constructor has data pointer NULL", false, ""},
    /* 18 */ {"The variant passed to CBinary constructor is not of dimension 1", false, ""},
    /* 19 */ {"The data of variant passed to CBinary constructor is not accessible", false, ""},
    /* 20 */ {"The data of the CBinary is not accessible", false, ""},
    /* 21 */ {"Reading from CBinaryReader out of bounds (", true, ")"},
    /* 22 */ {"Reading from CBinaryReader using an invalid storage alignment (32bit/64bit) (", true, ")"},
    /* 23 */ {"Inserting the item read from CBinaryReader into its collection failed (", true, ")"},
    /* 24 */ {"Provided position of the binary out of bounds (", true, ")"},
    /* 25 */ {"Reading wrong CMagicNumber from CBinaryReader (", true, ")"},
    /* 26 */ {"Calling AsString() on an uninitialized CVersionNumber", false, ""},
    /* 27 */ {"Calling AsLong() on an uninitialized CVersionNumber", false, ""},
    /* 28 */ {"Calling GetMajorNumber() on an uninitialized CVersionNumber", false, ""},
    /* 29 */ {"Calling GetMinorNumber() on an uninitialized CVersionNumber", false, ""},
    /* 30 */ {"Calling operator==() on an uninitialized CVersionNumber", false, ""},
    /* 31 */ {"Calling operator<<() on an uninitialized CVersionNumber", false, ""},
    /* 32 */ {"Reading wrong CVersionNumber from CBinaryReader (", true, ")"},
    /* 33 */ {"CRegistryHelper: Cannot connect to registry", false, ""},
    /* 34 */ {"CRegistryHelper: Cannot create key ", true, ""},
    /* 35 */ {"CRegistryHelper: Cannot open key ", true, ""},
    /* 36 */ {"CRegistryHelper: Cannot get value for key ", true, ""},
    /* 37 */ {"CRegistryHelper: Cannot set value for key", true, ""},
    /* 38 */ {"CCrypto: Cannot create a Crypto-API context (", true, ")"},
    /* 39 */ {"CCrypto: Cannot retrieve key from context (", true, ")"},
    /* 40 */ {"CCrypto: Cannot create key in context (", true, ")"},
    /* 41 */ {"CCrypto: Cannot create a key of type UNKNOWN (programming error)", false, ""},
    /* 42 */ {"CCrypto: Cannot decode key from passed data (", true, ")"},
    /* 43 */ {"CCrypto: Cannot export key (", true, ")"},
    /* 44 */ {"CCrypto: Cannot export an non-public key without encrypting it", false, ""},
    /* 45 */ {"CCrypto: Cannot encrypt data (", true, ")"},
    /* 46 */ {"CCrypto: Cannot decrypt data (", true, ")"},
    /* 47 */ {"CCrypto: Unsupported format for password: ", true, ""},
    /* 48 */ {"Interface: ", true, ""},
    /* 49 */ {"DateTime: Illegal values", true, ""},
    /* 50 */ {"DateTime: Illegal timezone", true, ""},
    /* 51 */ {"Using a CMagicNumber that is not initialized.", false, ""},
    /* 52 */ {"Cannot get disk free information for directory '", true, "'."},
}};
// Compares the declared array size with Count, not the number of rows written. A size raised
// without adding its row would still compile and leave null texts in the last entry.
static_assert(kErrorTexts.size() == static_cast<std::size_t>(GvlError::Count), "one text per named code");

}  // namespace

// Joins the row's text around the detail: code 5 with detail "a.txt" gives "File a.txt exists". An
// unknown code yields a text instead of an exception, so the constructors below can pass any
// number.
std::string GetErrorText(long code, const std::string& detail) {
    // The negative test has to come before the cast to std::size_t below, which would turn -1 into
    // a huge index.
    if (code < 0 || code >= static_cast<long>(kErrorTexts.size())) {
        // The table stores codes as 32-bit values; std::to_string cannot overflow a buffer.
        return "Error code " + std::to_string(static_cast<int>(code)) + " without known error code";
    }
    const ErrorTextEntry& entry = kErrorTexts[static_cast<std::size_t>(code)];
    std::string text = entry.before;
    if (entry.takesDetail) text += detail;
    text += entry.after;
    return text;
}

// Returns a literal, so nothing can fail here. The stored location is not part of the text;
// classes that don't override this, such as GuidGenerationException, report the same words.
const char* GVLBaseException::what() const noexcept { return "GVL Base Exception"; }

// The cast succeeds for CGvlException and everything derived from it. A plain GVLBaseException has
// no message of its own and takes the what() path like any foreign exception.
std::string UserMessage(const std::exception& e) {
    if (const auto* gvl = dynamic_cast<const CGvlException*>(&e)) return gvl->Message();
    const char* text = e.what();
    // A null what() becomes an empty string, since constructing a std::string from a null pointer
    // is undefined.
    return text != nullptr ? std::string(text) : std::string();
}

// Passes an empty function name, which makes what() omit the function part. The message stays
// empty until a derived constructor fills it in.
CGvlException::CGvlException(std::string className, long number, const char* file, long line)
    : GVLBaseException("", file, line), m_number(number), m_className(std::move(className)) {}

// Only the pointers of the location are kept, so its texts must outlive the exception, as the
// literals from GVL_SOURCE_LOCATION do.
CGvlException::CGvlException(std::string className, long number, const CSourceLocation& location)
    : GVLBaseException(location.function, location.file, location.line),
      m_number(number),
      m_className(std::move(className)) {}

const char* CGvlException::what() const noexcept {
    try {
        std::string text = m_className + "::" + m_message;
        // Zero and negative lines mean that no location was given; the constructors without one
        // pass -1.
        if (m_line > 0) {
            text += " in line ";
            text += std::to_string(m_line);
            text += " of file ";
            text += m_file;
        }
        if (*m_function != '\0') {
            text += " in function ";
            text += m_function;
        }
        // The text must live in the object, because a pointer into the local string would dangle
        // after the return.
        m_built = std::move(text);
        return m_built.c_str();
    } catch (...) {
        // Out of memory while joining: the message alone is still meaningful.
        return m_message.c_str();
    }
}

CGvlSuppException::CGvlSuppException(long code) : CGvlSuppException(code, std::string()) {}

// Line -1 and the empty file name keep the throw site out of what().
CGvlSuppException::CGvlSuppException(long code, const std::string& detail)
    : CGvlException("CGvlSuppException", -1, "", -1), m_code(code) {
    // Assigned in the body because m_message belongs to the base class, whose constructors take no
    // message.
    m_message = GetErrorText(code, detail);
}

// The null test must come before the std::string is built. Passing a std::string also selects the
// overload above instead of calling this one again.
CGvlSuppException::CGvlSuppException(long code, const char* detail)
    : CGvlSuppException(code, std::string(detail ? detail : "")) {}

CGvlSuppException::CGvlSuppException(long code, const CSourceLocation& location, const std::string& detail)
    : CGvlException("CGvlSuppException", -1, location), m_code(code) {
    m_message = GetErrorText(code, detail);
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
