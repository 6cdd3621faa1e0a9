#pragma once
// Feeds every proper prefix of a record's stored bytes to its reader and expects the stream's
// "read past the end" failure (GVL code 21) each time: never a crash, never a silent success.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"

namespace lumivane {
namespace test {

template <class Read>
void ExpectEveryTruncatedPrefixFails(const std::vector<uint8_t>& whole, int32_t flags, Read read) {
    ASSERT_FALSE(whole.empty());
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        QORV::GVL::GENERIC::IHeapBinary in(prefix.data(), static_cast<uint32_t>(length));
        in.FormatFlags = flags;
        try {
            read(in);
            ADD_FAILURE() << "a prefix of " << length << " of " << whole.size() << " bytes was read";
        } catch (const QORV::GVL::GENERIC::CGvlSuppException& e) {
            EXPECT_EQ(e.Code(), QORV::GVL::GENERIC::GvlError::ReadOutOfBounds) << "prefix of " << length << " bytes";
        }
    }
}

}  // namespace test
}  // namespace lumivane
