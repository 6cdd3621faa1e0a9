/*
 * Checks the texts that GVL errors show and how they are caught. GetErrorText turns a code and a
 * detail into a message, CGvlSuppException puts its class name in front and an optional source
 * location behind it, and CMFCException does the same around the message of a FileError. Most
 * texts are compared in full, so a changed wording shows up here.
 */
#include "foundation/gvl/src/generic/gvl_exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "foundation/gvl/src/generic/mfc_exception.h"

using namespace QORV::GVL::GENERIC;

namespace {

struct ErrorTextCase {
    long code;
    std::string detail;
    std::string expected;
};

class ErrorTextTable : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(ErrorTextTable, GivesTheTableTextWithTheDetailInPlace) {
    const ErrorTextCase& c = GetParam();
    EXPECT_EQ(GetErrorText(c.code, c.detail), c.expected);
}

// The detail is placed differently from code to code: 0 drops it, 1 consists of nothing else, 37
// sets it directly behind "key", and 49 expects it to bring its own leading blank. Codes without a
// text of their own, such as 53 and -1, get a sentence that names the number and leaves the detail
// out.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorTextTable,
    ::testing::Values(ErrorTextCase{0, "ignored", "Unknown error"},
                      ErrorTextCase{1, "just the detail", "just the detail"},
                      ErrorTextCase{21, "pos 12", "Reading from CBinaryReader out of bounds (pos 12)"},
                      ErrorTextCase{12, "", "Cannot get information for file/directory ''."},
                      ErrorTextCase{3, "a.bin", "Read error from file a.bin"},
                      ErrorTextCase{
                          13, "C:\\x",
                          "Cannot get information for file/directory 'C:\\x' -- access denied.\nYou may not "
                          "have sufficient rights for this file/directory.\n\nPlease check your access "
                          "rights with your system administrator."},
                      ErrorTextCase{37, "Name", "CRegistryHelper: Cannot set value for keyName"},
                      ErrorTextCase{49, " (month 13)", "DateTime: Illegal values (month 13)"},
                      ErrorTextCase{52, "/tmp", "Cannot get disk free information for directory '/tmp'."},
                      ErrorTextCase{53, "x", "Error code 53 without known error code"},
                      ErrorTextCase{99, "x", "Error code 99 without known error code"},
                      ErrorTextCase{-1, "", "Error code -1 without known error code"}),
    [](const ::testing::TestParamInfo<ErrorTextCase>& caseInfo) {
        // GoogleTest accepts only letters, digits and underscores in case names, so -1 becomes
        // CodeMinus1.
        return caseInfo.param.code < 0 ? "CodeMinus" + std::to_string(-caseInfo.param.code)
                                       : "Code" + std::to_string(caseInfo.param.code);
    });

TEST(GvlException, WhatWithoutLocationIsClassNameAndMessage) {
    CGvlSuppException e(33);
    EXPECT_STREQ(e.what(), "CGvlSuppException::CRegistryHelper: Cannot connect to registry");
    EXPECT_EQ(e.Code(), GvlError::RegistryConnectFailed);
    EXPECT_EQ(e.Number(), -1);
}

TEST(GvlException, WhatWithLocationAddsLineFileAndFunction) {
    // The fields are function, file and line, whereas the text names them the other way round:
    // line, file, function.
    const CSourceLocation where{"void f(int)", "datetime.cpp", 121};
    CGvlSuppException e(49, where);
    const std::string expected =
        "CGvlSuppException::DateTime: Illegal values in line 121 of file datetime.cpp in function void "
        "f(int)";
    EXPECT_EQ(std::string(e.what()), expected);
    EXPECT_EQ(std::string(e.what()), expected);  // stable on repeated calls
}

TEST(GvlException, NullDetailCountsAsEmpty) {
    // The cast gives the null the type const char* and so picks that overload. The detail's place
    // in the text stays empty, which leaves two blanks after "File".
    CGvlSuppException e(6, static_cast<const char*>(nullptr));
    EXPECT_EQ(e.Message(), "File  does not exist");
}

TEST(GvlException, CopyKeepsTextAndLocation) {
    const CSourceLocation where{"g()", "a.cpp", 7};
    CGvlSuppException original(24, where, "offset 9");
    CGvlSuppException copy(original);
    EXPECT_STREQ(copy.what(), original.what());
    EXPECT_EQ(copy.Code(), GvlError::PositionOutOfBounds);
}

TEST(GvlException, FamilyIsCaughtAsStdException) {
    try {
        throw CGvlSuppException(2);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "CGvlSuppException::NULL pointer to be dereferenced");
    }
    try {
        throw GuidGenerationException();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "GVL Base Exception");
    }
}

}  // namespace

TEST(MFCException, CarriesTheFileErrorText) {
    using lumivane::platform::FileError;
    using lumivane::platform::FileErrorKind;
    const FileError missing(FileErrorKind::Open, "/data/analysis.klo", ENOENT);
    const FileError none;
    // A FileError that holds no failure gets a fallback text and a null pointer another one, so
    // the exception can be built in both cases.
    const struct {
        const FileError* error;
        std::string message;
    } cases[] = {
        {&missing, "cannot open /data/analysis.klo: No such file or directory"},
        {&none, "<unable to retrieve message text from MFC-Exception>"},
        {nullptr, "<MFCException: NULL>"},
    };
    for (const auto& c : cases) {
        const CMFCException e(c.error, GVL_SOURCE_LOCATION);
        EXPECT_EQ(e.ClassName(), "MFCException");
        EXPECT_EQ(e.Number(), -1);
        EXPECT_EQ(e.Message(), c.message);
        // rfind with start 0 tests for a prefix. The rest of the text holds this source location,
        // which changes with edits further up.
        EXPECT_EQ(std::string(e.what()).rfind("MFCException::" + c.message, 0), 0u) << e.what();
        EXPECT_EQ(e.Error() != nullptr, c.error != nullptr);
    }
    // Here the constructor gets the FileError itself instead of a pointer, and Error() must still
    // lead to the errno behind the text.
    const CMFCException copy = CMFCException(missing, GVL_SOURCE_LOCATION);
    ASSERT_NE(copy.Error(), nullptr);
    EXPECT_EQ(copy.Error()->Errno(), ENOENT);
}
