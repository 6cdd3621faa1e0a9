/*
 * Checks the exception family for data access and the log functions that use it. An exception
 * raised through a base reference, or passed on by the translation in a catch-all handler, has to
 * arrive with its own type and fields, since the handlers here select by derived class. The text
 * from what() is composed from the message and whatever version, compressor, file, record or
 * detail is known, while the message itself stays as given. The log tests cover which call raises
 * and how a line is put together.
 */
#include "omra/src/omrabase/omra_exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "omra/src/omrabase/omra_log.h"

using namespace QORV::OMRA;

namespace {

// Runs `body` inside a catch-all that translates, and returns what leaves it.
std::exception_ptr TranslationOf(const std::function<void()>& body) {
    // Two levels are needed: translation works on the exception being handled, so it must run
    // inside the inner handler, and the outer handler catches what it throws. The returned
    // exception_ptr keeps that exception alive after both handlers have ended.
    try {
        try {
            body();
        } catch (...) {
            TranslateCurrentException();
        }
    } catch (...) {
        return std::current_exception();
    }
    // Reached when nothing leaves the inner handler. Callers pass the result to
    // std::rethrow_exception, which must not get a null pointer, so their body has to throw.
    return nullptr;
}

}  // namespace

TEST(OmraExceptionTest, FileExceptionRaisedThroughBaseReferenceKeepsTypeCodeFileAndText) {
    const COMRAFileException original(120, "open.cpp", 42, "/data/x.d", "IAcquiredData::Open");
    try {
        const COMRABaseException& base = original;
        // A plain throw of this reference would slice the object down to the base class, and the
        // handler for the file exception below would not catch it.
        base.Raise();
        FAIL() << "Raise returned";
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FileMissing);
        EXPECT_EQ(e.GetFileName(), "/data/x.d");
        EXPECT_EQ(e.GetMessage(), "IAcquiredData::Open");
        EXPECT_EQ(e.GetSourceFile(), "open.cpp");
        EXPECT_EQ(e.GetSourceLine(), 42);
        // Only what() carries the file suffix; GetMessage above returns the bare text given to the
        // constructor.
        EXPECT_STREQ(e.what(), "IAcquiredData::Open (file: /data/x.d)");
    }
}

TEST(OmraExceptionTest, EveryMemberRaisesItsOwnDynamicType) {
    std::vector<std::unique_ptr<COMRABaseException>> family;
    family.push_back(std::make_unique<COMRABaseException>(1, "f", 1, "m"));
    family.push_back(std::make_unique<COMRAFactoryException>(1, "f", 1, "m"));
    family.push_back(std::make_unique<COMRAContentException>(1, "f", 1, "m"));
    family.push_back(std::make_unique<COMRAVersionException>(1, "f", 1, "m", 1, 2));
    family.push_back(std::make_unique<COMRACompressionException>(1, "f", 1, "m", "zip"));
    family.push_back(std::make_unique<COMRACalibrationException>(1, "f", 1, "m", 5));
    family.push_back(std::make_unique<COMRAGvlException>(1, "f", 1, "m"));
    family.push_back(std::make_unique<COMRAFileException>(1, "f", 1, "x", "m"));
    family.push_back(std::make_unique<COMRAInvalidIndexException>(1, "f", 1, "m"));
    family.push_back(std::make_unique<COMRAXMLException>(1, "f", 1, "m"));
    for (const auto& member : family) {
        try {
            member->Raise();
        } catch (const COMRABaseException& e) {
            // The handler takes a base reference and so catches the whole family. Comparing the
            // dynamic types is what reveals a class whose Raise throws one of its bases instead.
            EXPECT_EQ(typeid(e), typeid(*member));
            EXPECT_STREQ(e.what(), member->what());
        }
    }
}

TEST(OmraExceptionTest, ComposesTheTextsOfItsMembers) {
    struct Case {
        std::shared_ptr<COMRABaseException> exception;
        const char* text;
    };
    // The suffix is added even to an empty message, which leaves the leading space in the file
    // case. Version parts print as unsigned 32-bit numbers, so -1 appears as 4294967295. The
    // calibration type is not part of the text, hence the separate getter check after the loop.
    const Case cases[] = {
        {std::make_shared<COMRABaseException>(0, "f", 1, "plain"), "plain"},
        {std::make_shared<COMRABaseException>(0, "f", 1, ""), ""},
        {std::make_shared<COMRAVersionException>(304, "f", 1, "M", 2, 0), "M (version 2/0)"},
        {std::make_shared<COMRAVersionException>(304, "f", 1, "M", -1, 3), "M (version 4294967295/3)"},
        {std::make_shared<COMRACompressionException>(1793, "f", 1, "Compress / Decompress", "lz"),
         "Compress / Decompress (compressor: lz)"},
        {std::make_shared<COMRAFileException>(120, "f", 1, "C:\\data\\x.d", ""), " (file: C:\\data\\x.d)"},
        {std::make_shared<COMRACalibrationException>(66, "f", 1, "invalid calibration", 5),
         "invalid calibration"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.exception->what(), nullptr);
        EXPECT_STREQ(c.exception->what(), c.text);
    }
    EXPECT_EQ(COMRACalibrationException(66, "f", 1, "m", 5).GetCalibrationType(), 5);
}

TEST(TranslateCurrentExceptionTest, LetsForeignAndStandardExceptionsPassUnchanged) {
    // An int has no common base with the exception classes, so this shows that translation also
    // lets go through what it cannot inspect.
    std::exception_ptr leaving = TranslationOf([] { throw 7; });
    try {
        std::rethrow_exception(leaving);
    } catch (int value) {
        EXPECT_EQ(value, 7);
    }

    const std::runtime_error* thrownAddress = nullptr;
    leaving = TranslationOf([&] {
        try {
            throw std::runtime_error("disk on fire");
        } catch (const std::runtime_error& e) {
            // The address can be compared later because the bare throw below passes on the current
            // exception object instead of creating a new one.
            thrownAddress = &e;
            throw;
        }
    });
    try {
        std::rethrow_exception(leaving);
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(typeid(e), typeid(std::runtime_error));
        EXPECT_STREQ(e.what(), "disk on fire");
        EXPECT_EQ(&e, thrownAddress) << "the same exception object, not a copy";
    }
}

TEST(TranslateCurrentExceptionTest, RaisesDataAccessExceptionsAsTheirOwnType) {
    // The handlers below name the derived classes, so an exception reduced to a base class would
    // escape them and fail the test.
    std::exception_ptr leaving = TranslationOf(
        [] { throw COMRAInvalidIndexException(32, "f", 3, "invalid index for initialization value: 9"); });
    try {
        std::rethrow_exception(leaving);
    } catch (const COMRAInvalidIndexException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::InvalidIndex);
        EXPECT_STREQ(e.what(), "invalid index for initialization value: 9");
    }

    leaving = TranslationOf(
        [] { throw COMRACalibrationException(66, "f", 3, "MZ measurement intervals not available", 5); });
    try {
        std::rethrow_exception(leaving);
    } catch (const COMRACalibrationException& e) {
        EXPECT_EQ(e.GetErrorCode(), 66);
        EXPECT_EQ(e.GetCalibrationType(), 5);
    }
}

TEST(OmraLogTest, LogExceptionReturnsBelowErrorLevelAndRaisesAtIt) {
    const COMRAContentException warning(133, "f", 1, "missing file end identifier");
    EXPECT_NO_THROW(LogException(warning, kLogWarning));
    EXPECT_NO_THROW(LogException(warning, kLogMessage));
    // At error level the logged exception is thrown as its own type. LogMessage has no exception
    // to raise and returns even at that level.
    EXPECT_THROW(LogException(warning, kLogError), COMRAContentException);
    EXPECT_NO_THROW(LogMessage("free space check", kLogError));
    // The log object is shared by the whole process, so this holds only while no earlier test in
    // the same run has changed the threshold.
    EXPECT_EQ(GetLogSingleton().GetThreshold(), 256);
    EXPECT_NE(GetLogSingleton().GetHandler(), nullptr);
}

TEST(OmraLogTest, LogLineIsTimeThenLevelPrefixThenText) {
    // Overriding Output catches the finished line and its level, so Log runs its real composition
    // and the result lands in the vector.
    struct Capture : COMRALogHandler {
        std::vector<std::pair<std::string, int32_t>> lines;
        void Output(const std::string& text, int32_t level) override { lines.emplace_back(text, level); }
    } capture;
    capture.Log("no opener", kLogError);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].second, kLogError);
    // regex_match has to cover the whole line, so anything before the time or after the text fails
    // the check.
    EXPECT_TRUE(
        std::regex_match(capture.lines[0].first,
                         std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d OMRA error: no opener)")))
        << capture.lines[0].first;

    EXPECT_EQ(COMRALogHandler::ComposeLine("T", "x", kLogMessage), "T OMRA message: x");
    EXPECT_EQ(COMRALogHandler::ComposeLine("T", "x", kLogWarning), "T OMRA warning: x");
    // The space after the time belongs to the level prefix. Level 2 has none, so time and text
    // join directly to "Tx".
    EXPECT_EQ(COMRALogHandler::ComposeLine("T", "x", 2), "Tx");
}

TEST(OmraExceptionTest, WhatNamesFileRecordAndOffsetOnceTheyAreKnownAndKeepsThemThroughRaise) {
    COMRAContentException e(OmraError::ReadingIncomplete, "reader.cpp", 7, "reading incomplete");
    EXPECT_STREQ(e.what(), "reading incomplete");
    // The offset comes out in hexadecimal after the record name, and the detail goes last: path,
    // record at offset, message, detail.
    e.SetRecordContext("spectrum table", 0x1c0, "0x4000 bytes needed, 0x120 left");
    e.AddFilePath("/data/run.d/analysis.kvf");
    // The reader nearest the bytes names the file first; a later handler does not rename it.
    e.AddFilePath("/data/run.d");
    EXPECT_STREQ(
        e.what(),
        "/data/run.d/analysis.kvf: spectrum table at 0x1c0: reading incomplete: 0x4000 bytes needed, "
        "0x120 left");
    // The context shows in what() alone, so code that looks at the message sees the same text
    // before and after a path or record is added.
    EXPECT_EQ(e.GetMessage(), "reading incomplete");
    EXPECT_EQ(e.GetRecordOffset(), 0x1c0u);
    try {
        // The cast forces the call through the base class, so the path, record and detail must
        // travel with the copy that is thrown.
        static_cast<const COMRABaseException&>(e).Raise();
    } catch (const COMRAContentException& raised) {
        EXPECT_STREQ(raised.what(), e.what());
        EXPECT_EQ(raised.GetFilePath(), "/data/run.d/analysis.kvf");
    }
    // Texts of their own keep their form; a file exception does not name its file twice.
    COMRAVersionException version(OmraError::UnsupportedVersion, "v.cpp", 1, "bad version", 3, 4);
    // The path goes in front of the class's own text, and the version suffix stays at the end.
    version.AddFilePath("a.kvf");
    EXPECT_STREQ(version.what(), "a.kvf: bad version (version 3/4)");
    COMRAFileException file(OmraError::FileMissing, "f.cpp", 1, "/data/x.d", "IAcquiredData::Open");
    file.AddFilePath("/data/x.d");
    EXPECT_STREQ(file.what(), "IAcquiredData::Open (file: /data/x.d)");
    // A text file's line follows its path; a detail said first is kept.
    COMRAContentException line(OmraError::VoxenParameterUnreadable, "r.cpp", 1, "point count");
    line.AddDetail("TD = abc is not a number");
    line.AddDetail("later");
    line.AddFilePath("/data/x.d/1SRef/ACQUS");
    line.SetFileLine(4);
    EXPECT_STREQ(line.what(), "/data/x.d/1SRef/ACQUS line 4: point count: TD = abc is not a number");
}
