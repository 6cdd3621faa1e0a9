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

MATCHER_P2(ThrowsContentError, code, offset,
           "throws COMRAContentException " + ::testing::PrintToString(code) +
               (offset == kNoOffset ? std::string(" naming no offset")
                                    : " at offset " + ::testing::PrintToString(offset))) {
    try {
        arg();
    } catch (const QORV::OMRA::COMRAContentException& e) {
        const bool hasOffset = !e.GetRecordKind().empty();
        *result_listener << "threw code " << e.GetErrorCode() << ": \"" << e.what() << "\"";
        if (e.GetErrorCode() != code) return false;
        if (offset == kNoOffset) return !hasOffset;
        return hasOffset && e.GetRecordOffset() == static_cast<uint64_t>(offset);
    } catch (const std::exception& e) {
        *result_listener << "threw another exception: " << e.what();
        return false;
    }
    *result_listener << "threw nothing";
    return false;
}

}  // namespace test
}  // namespace lumivane
