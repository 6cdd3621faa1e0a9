// The maker's texts arrive as UTF-8: valid UTF-8 is kept, anything else is read as Windows-1252.

#include <gtest/gtest.h>

#include <string>

#include "omra/src/omrahelper/text_helper.h"

namespace {

TEST(MakerText, KeepsValidUtf8AndReadsTheRestAsWindows1252) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "plain"},
        {"Pr\xC3\xB8"
         "be \xE2\x82\xAC",
         "Pr\xC3\xB8"
         "be \xE2\x82\xAC"},  // already UTF-8
        {"Pr\xF8"
         "be \xB5L \x80",
         "Pr\xC3\xB8"
         "be \xC2\xB5L \xE2\x82\xAC"},                     // ø µ €
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                  // overlong: not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // a surrogate: not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(QORV::OMRA::DecodeMakerText(c.in), c.out);
    }
}

}  // namespace
