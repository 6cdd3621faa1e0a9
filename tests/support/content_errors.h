#pragma once
// A matcher for the damaged-input tables of the readers: the call throws the data-access content
// error with the expected code, and a "reading incomplete" names the file offset where the read
// failed, so a check that moves to another place in the record is seen.
//
//   EXPECT_THAT([&] { Parse(bytes); }, ThrowsContentError(100, 0x1c)) << c.name;
//
// Header only: the tests that use it link the data-access library themselves.

#include <gmock/gmock.h>

#include <cstdint>
#include <exception>
#include <limits>

#include "omra/src/omrabase/omra_exception.h"

namespace lumivane {
namespace test {

/// The offset column's value for a failure that names no record offset (codes other than 100).
constexpr uint64_t kNoOffset = std::numeric_limits<uint64_t>::max();

// `offset` may be given as any integer (a literal 0 too); it is compared as a file offset.
MATCHER_P2(ThrowsContentError, code, offset,
           "throws COMRAContentException " + ::testing::PrintToString(code) +
               (static_cast<uint64_t>(offset) == kNoOffset
                    ? std::string(" naming no offset")
                    : " at offset " + ::testing::PrintToString(static_cast<uint64_t>(offset)))) {
    const uint64_t wanted = static_cast<uint64_t>(offset);
    try {
        arg();
    } catch (const QORV::OMRA::COMRAContentException& e) {
        const bool hasOffset = !e.GetRecordKind().empty();
        *result_listener << "threw code " << e.GetErrorCode() << ": \"" << e.what() << "\"";
        if (e.GetErrorCode() != static_cast<int32_t>(code)) return false;
        if (wanted == kNoOffset) return !hasOffset;
        return hasOffset && e.GetRecordOffset() == wanted;
    } catch (const std::exception& e) {
        *result_listener << "threw another exception: " << e.what();
        return false;
    }
    *result_listener << "threw nothing";
    return false;
}

}  // namespace test
}  // namespace lumivane
