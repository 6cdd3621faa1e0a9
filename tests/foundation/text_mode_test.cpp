#include "platform/files/text_mode.h"

#include <gtest/gtest.h>

#include <string>

using lumivane::platform::TranslateTextMode;
using lumivane::platform::TranslateTextModeInPlace;

TEST(TextMode, TurnsCrLfIntoLfAndEndsAtTheFirstCtrlZ) {
    using namespace std::string_literals;
    const struct {
        std::string raw;
        std::string text;
    } cases[] = {
        {"", ""},
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r", "a\rb\r"},      // a lone CR stays
        {"a\r\r\nb", "a\r\nb"},    // only the CR right before the LF goes
        {"a\n\rb", "a\n\rb"},      // LF CR is no line end pair
        {"\r\r\n\r\n", "\r\n\n"},  // pairs back to back, the first CR alone
        {"ab\x1A"
         "cd\r\n",
         "ab"},  // Ctrl-Z ends the content
        {"\x1A", ""},
        {"a\r\x1A\n", "a\r"},      // the CR before the Ctrl-Z has no LF after it
        {"a\0b\r\n"s, "a\0b\n"s},  // NUL is ordinary content
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.raw));
        EXPECT_EQ(TranslateTextMode(c.raw), c.text);
        std::string inPlace = c.raw;
        inPlace.resize(TranslateTextModeInPlace(inPlace.data(), inPlace.size()));
        EXPECT_EQ(inPlace, c.text);
    }
}
