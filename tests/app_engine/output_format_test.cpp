/*
 * Pins down the output formats from two sides: how a text or a numeric code is resolved to a
 * format, and what the traits of that format say. Both tests rest on the codes 0 to 4 standing for
 * mzXML, mzData, mzML, JCAMP-DX and CSV in this order, so a new or moved format has to be changed
 * in both case lists, and in the codes expected to be refused.
 */
#include "app/engine/output_format.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivane {
namespace test {
namespace {

using QORV::LMV::GetFormatTraits;
using QORV::LMV::OutputFormat;
using QORV::LMV::OutputFormatFromCode;
using QORV::LMV::ParseOutputFormat;

TEST(OutputFormat, NamesAndDigitsParseToTheirFormat) {
    const std::pair<const char*, OutputFormat> cases[] = {
        {"mzXML", OutputFormat::MzXml},
        {"MZXML", OutputFormat::MzXml},
        {"0", OutputFormat::MzXml},
        {"mzdata", OutputFormat::MzData},
        {"1", OutputFormat::MzData},
        {"mzML", OutputFormat::MzMl},
        {"2", OutputFormat::MzMl},
        {"jcamp", OutputFormat::JcampDx},
        {"JCAMP-DX", OutputFormat::JcampDx},
        {"dx", OutputFormat::JcampDx},
        {"3", OutputFormat::JcampDx},
        {"Csv", OutputFormat::Csv},
        {"4", OutputFormat::Csv},
    };
    for (const auto& [text, format] : cases) EXPECT_EQ(ParseOutputFormat(text), format) << text;
    // Digits match as whole texts and not by value, so "00" is refused although it would read as
    // 0, and the trailing blank of "mzxml " is not trimmed.
    for (const char* text : {"", "5", "9", "-1", "00", "100", "all", "mzxml ", "xml"}) {
        EXPECT_FALSE(ParseOutputFormat(text)) << text;
    }
    for (const int32_t code : {-1, 5, 100, 255}) EXPECT_FALSE(OutputFormatFromCode(code)) << code;
}

// The table decides what the main export does around the writer: the extension of the output,
// the XML declaration, which side is hashed and whether the writer names its own files.
TEST(OutputFormat, TraitsOfEveryFormat) {
    struct Case {
        const char* extension;
        bool xml;
        bool hashesInput;
        bool hashesOutput;
        bool namesOwnFiles;
    };
    const Case cases[] = {
        {".mzXML", true, true, true, false}, {".mzData", true, false, false, false},
        {".mzML", true, true, false, false}, {".dx", false, false, false, false},
        {"", false, false, false, true},
    };
    for (int32_t code = 0; code < 5; ++code) {
        const OutputFormat format = OutputFormatFromCode(code).value();
        const auto& traits = GetFormatTraits(format);
        // The code is the row number, so the rows of `cases` must stay in code order: code 3 reads
        // the ".dx" row.
        const Case& c = cases[code];
        EXPECT_EQ(traits.format, format);
        EXPECT_EQ(QORV::LMV::ToCode(format), code);
        EXPECT_EQ(std::string(traits.extension), c.extension) << code;
        EXPECT_EQ(traits.xml, c.xml) << code;
        EXPECT_EQ(traits.hashesInput, c.hashesInput) << code;
        EXPECT_EQ(traits.hashesOutput, c.hashesOutput) << code;
        EXPECT_EQ(traits.namesOwnFiles, c.namesOwnFiles) << code;
        EXPECT_NE(traits.write, nullptr) << code;
    }
}

}  // namespace
}  // namespace test
}  // namespace lumivane
