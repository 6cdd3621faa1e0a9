#pragma once
// The loop over every proper prefix of a stored record, for tests that feed each prefix to a
// reader and expect it to fail (tests/support/record_streams.h does so over the GVL streams).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivane {
namespace test {

/// Calls `check` with every proper prefix of `whole`, shortest first: each a copy of exactly
/// its length, so that reading past it is seen by the address sanitizer.
template <class Check>
void ForEachTruncatedPrefix(const std::vector<uint8_t>& whole, Check&& check) {
    for (std::size_t length = 0; length < whole.size(); ++length) {
        check(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    }
}

}  // namespace test
}  // namespace lumivane
