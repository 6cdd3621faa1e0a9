#pragma once
// A name generator for value-parameterised suites: the case's index, then the letters and digits of
// the case as PrintTo shows it, so that a test's name stays the same from run to run and says which
// row it checks. Give the case type a PrintTo beside it; without one GoogleTest prints its bytes.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

namespace lumivane {
namespace test {

struct ReadableCaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        constexpr std::size_t kLongest = 48;
        const std::string printed = ::testing::PrintToString(info.param);
        std::string name = std::to_string(info.index);
        bool gap = true;
        for (const char c : printed) {
            if (name.size() >= kLongest) {
                break;
            }
            if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
                if (gap) {
                    name += '_';
                }
                name += c;
                gap = false;
            } else {
                gap = true;
            }
        }
        return name;
    }
};

}  // namespace test
}  // namespace lumivane
