// Readers of stored GVL forms given counts and lengths far beyond the bytes that follow must fail
// with the stream's read error (GVL code 21) before allocating them. (Every truncated prefix of
// every stored form is a row of the record reader table in tests/omra.)

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "tests/support/byte_builder.h"

using namespace QORV::GVL::GENERIC;
using lumivane::test::ByteBuilder;

namespace {

template <class F>
long GvlCodeOf(F&& action) {
    try {
        action();
    } catch (const CGvlSuppException& e) {
        return e.Code();
    }
    return -1000;  // succeeded, or threw something else (which escapes the test)
}

TEST(GvlTruncatedRecords, AbsurdCountsFailWithoutAllocatingThem) {
    // Counts and lengths of 0x7FFFFFFF over a few bytes: refused by the bytes that remain.
    const std::vector<std::vector<uint8_t>> images = {
        ByteBuilder().U32(0xBFA00003).U32(0x7FFFFFFF).U32(CStringAsciiMagic().GetValue()).U32(1).U8(0).Take(),
        ByteBuilder().U32(0x7FFFFFFF).U8(1).Take(),
        ByteBuilder().U32(StdStringAsciiMagic().GetValue()).U32(0x7FFFFFFF).Chars("ab").Take(),
    };
    const std::function<void(IBinaryBase&)> readers[] = {
        [](IBinaryBase& i) {
            std::vector<std::string> v;
            i >> v;
        },
        [](IBinaryBase& i) {
            CBinary b;
            i >> b;
        },
        [](IBinaryBase& i) {
            std::string s;
            i >> s;
        },
    };
    for (std::size_t k = 0; k < images.size(); ++k) {
        IHeapBinary in(images[k].data(), static_cast<uint32_t>(images[k].size()));
        EXPECT_EQ(GvlCodeOf([&] { readers[k](in); }), GvlError::ReadOutOfBounds) << "image " << k;
    }
}

}  // namespace
