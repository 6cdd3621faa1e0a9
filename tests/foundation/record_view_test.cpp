/*
 * Exercises a bounds-checked, little-endian reader over a byte range and the stream that reads
 * magic-tagged records through it. A view gets a pointer, a size, a kind name, a fault handler and
 * optionally the file offset where its bytes start. The handler used here throws, so a refused
 * read surfaces as an exception carrying the fault, and the tests compare its kind, file offset,
 * wanted size and bytes left. Offsets close to the 64-bit limit check that range tests do not
 * wrap. The stream tests build records word by word and expect bad lengths and counts to be
 * refused through the same handler.
 */
#include "foundation/gvl/src/generic/record_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "foundation/gvl/src/generic/record_view_stream.h"

namespace {

using QORV::GVL::GENERIC::DescribeRecordFault;
using QORV::GVL::GENERIC::RecordFault;
using QORV::GVL::GENERIC::RecordView;

// Stands in for a library's "reading incomplete" error: the fault, whole.
struct Refused : std::runtime_error {
    // The description becomes what(), so an exception that escapes a test still prints the record
    // and its sizes.
    explicit Refused(const RecordFault& f) : std::runtime_error(DescribeRecordFault(f)), fault(f) {}
    // Kept whole so that tests can compare single fields without parsing the message.
    RecordFault fault;
};

// Matches the handler signature the views take. Throwing leaves the refused read at once, so no
// value comes back from it.
void ThrowRefused(const RecordFault& fault) { throw Refused(fault); }

// Adding even a small count to an offset near this limit wraps past zero, which a plain offset +
// count <= size test would let through.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// Ten bytes that start 0x100 into their file: 01 02 .. 0a.
const std::vector<uint8_t> kBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// The base of 0x100 keeps offsets in the view apart from offsets in the file: a fault at index 7
// must report 0x107, so a forgotten base shows.
RecordView MakeView() { return RecordView(kBytes.data(), kBytes.size(), "test record", ThrowRefused, 0x100); }

TEST(RecordView, LoadsLittleEndianAndRefusesWhatItDoesNotHold) {
    struct Case {
        const char* name;
        uint64_t offset;
        uint64_t wanted;
        bool holds;
        uint64_t faultOffset;  // file offset the failure reports
        uint64_t left;
    };
    const Case cases[] = {
        {"first bytes", 0, 4, true, 0, 0},
        {"ends at the end", 6, 4, true, 0, 0},
        {"one past the end", 7, 4, false, 0x107, 3},
        {"offset at the end", 10, 4, false, 0x10a, 0},
        {"offset past the end", 11, 4, false, 0x10b, 0},
        {"offset wraps", kMax - 1, 4, false, 0x100 + kMax - 1, 0},
    };
    const RecordView view = MakeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reads below are fixed to uint32_t, so a table row with another size would be tested
        // wrongly. The assertion stops the test on such a row.
        ASSERT_EQ(c.wanted, 4u);
        if (c.holds) {
            // Assembled by shifts, so the expected value does not depend on the host's byte order.
            // At offset 6 the bytes 07 08 09 0a give 0x0a090807.
            const uint32_t expected = uint32_t(kBytes[c.offset]) | uint32_t(kBytes[c.offset + 1]) << 8 |
                                      uint32_t(kBytes[c.offset + 2]) << 16 |
                                      uint32_t(kBytes[c.offset + 3]) << 24;
            EXPECT_EQ(view.Load<uint32_t>(c.offset), expected);
            continue;
        }
        try {
            static_cast<void>(view.Load<uint32_t>(c.offset));
            // Reached when the read returned normally. The failure is recorded and the loop goes
            // on to the next case.
            ADD_FAILURE() << "no failure";
        } catch (const Refused& e) {
            EXPECT_STREQ(e.fault.kind, "test record");
            // In the wrapping case the base is added modulo 2^64, so 0x100 + kMax - 1 comes to
            // 0xfe.
            EXPECT_EQ(e.fault.offset, c.faultOffset);
            EXPECT_EQ(e.fault.wanted, c.wanted);
            EXPECT_EQ(e.fault.left, c.left);
        }
    }
}

TEST(RecordView, RefusesCountsThatWrap) {
    const RecordView view = MakeView();
    std::vector<uint8_t> out(4);
    // The sum 2 + (kMax - 1) wraps to 0, which would look in range. The refusal has to come before
    // the copy, since out holds four bytes.
    EXPECT_THROW(view.Copy(2, out.data(), kMax - 1), Refused);
    // Here 1 + kMax wraps to 0, and in the Text call below kMax + 2 wraps to 1. Both would pass a
    // check made on the sum.
    EXPECT_THROW(view.Bytes(1, kMax), Refused);
    EXPECT_THROW(view.Text(kMax, 2), Refused);
    // Empty reads at the end are in range; past it they are not.
    EXPECT_NO_THROW(view.Copy(10, out.data(), 0));
    EXPECT_THROW(view.Copy(11, out.data(), 0), Refused);
}

TEST(RecordView, TextDropsOnlyTrailingNuls) {
    const std::vector<uint8_t> bytes{'a', 0, 'b', 0, 0, 0};
    const RecordView view(bytes.data(), bytes.size(), "names", ThrowRefused);
    // The length of 3 is explicit because building the string from the literal alone would stop at
    // the inner NUL. Three of the six bytes are trailing NULs and go.
    EXPECT_EQ(view.Text(0, 6), std::string("a\0b", 3));
    // A field of nothing but NULs becomes an empty text, not a fault.
    EXPECT_EQ(view.Text(3, 3), "");
    EXPECT_EQ(view.Text(0, 1), "a");
}

TEST(RecordView, NestedViewsAreCheckedAgainstTheirParentAndReportFileOffsets) {
    const RecordView view = MakeView();
    // Covers bytes 5 to 8 of the parent. Its base is the parent's 0x100 plus 4, so faults in
    // nested records still name a place in the file.
    const RecordView entry = view.Sub(4, 4, "entry");
    EXPECT_EQ(entry.size(), 4u);
    EXPECT_EQ(entry.Base(), 0x104u);
    EXPECT_EQ(entry.Load<uint8_t>(0), 5);
    // From takes the rest of the parent, here bytes 09 0a, and keeps the parent's kind since none
    // is given.
    EXPECT_EQ(view.From(8).Load<uint16_t>(0), 0x0a09);
    EXPECT_STREQ(view.From(8).Kind(), "test record");
    // The nested view ends where it was cut, though its parent holds more.
    try {
        // Two bytes from index 3 need indices 3 and 4, but the entry ends after 3. The fault is at
        // 0x104 + 3 = 0x107 with one byte left.
        static_cast<void>(entry.Load<uint16_t>(3));
        FAIL() << "no failure";
    } catch (const Refused& e) {
        EXPECT_STREQ(e.fault.kind, "entry");
        EXPECT_EQ(e.fault.offset, 0x107u);
        EXPECT_EQ(e.fault.left, 1u);
    }
    // 8 + 3 = 11 runs one byte past the ten held, so the cut itself is refused, before anything is
    // read from the nested view.
    EXPECT_THROW(view.Sub(8, 3), Refused);
    EXPECT_THROW(view.Sub(kMax, 2), Refused);
    EXPECT_THROW(view.From(11), Refused);
}

TEST(RecordView, DescribesAFaultWithKindOffsetAndSizes) {
    // The offset and both sizes are printed in hexadecimal without padding.
    EXPECT_EQ(DescribeRecordFault(RecordFault{"spectrum table", 0x1c0, 0x4000, 0x120}),
              "spectrum table at 0x1c0: 0x4000 bytes needed, 0x120 left");
}

TEST(RecordView, NullDataReadsAsNoBytes) {
    // The stated size of 8 is dropped for a null pointer, so the later read is refused by the
    // ordinary range check instead of touching the pointer.
    const RecordView view(nullptr, 8, "empty", ThrowRefused);
    EXPECT_EQ(view.size(), 0u);
    EXPECT_THROW(view.Load<uint8_t>(0), Refused);
}

}  // namespace

namespace {

using QORV::GVL::GENERIC::RecordViewStream;

// Lays each word out low byte first, as the view reads it: 0x00636261 becomes 61 62 63 00, which
// is "abc" with its terminator.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return bytes;
}

}  // namespace

// A stream-form record read through the view: a length or count from the record that the bytes
// left cannot hold, or that no 32-bit count holds, is refused before anything is read for it,
// naming the record and the file offset reached.
TEST(RecordViewStream, RefusesLengthsAndCountsBeyondTheRecord) {
    // Taken from the library, so the test records start with the same marker the stream looks for.
    const uint32_t text = QORV::GVL::GENERIC::CStringAsciiMagic().GetValue();
    const uint32_t array = QORV::GVL::GENERIC::CStringArrayMagic().GetValue();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool texts;  ///< read as a text array, else as one text
        RecordFault fault;
    };
    // With the base at 0x200, the marker sits at 0x200, the length or count at 0x204 and the
    // content at 0x208. A bad length is thus reported at 0x208, after it was read, while a record
    // that stops after its marker fails at 0x204 for the four length bytes. The count 0x80000000
    // is one more than a signed 32-bit integer holds.
    const std::vector<Case> cases = {
        {"negative text length", Words({text, 0xFFFFFFFFu, 0}), false, {"names", 0x208, 0xFFFFFFFF, 4}},
        {"text longer than the record", Words({text, 9, 0x41414141}), false, {"names", 0x208, 9, 4}},
        {"count no 32-bit count holds", Words({array, 0x80000000u}), true, {"names", 0x208, 0x80000000u, 0}},
        {"text cut inside its length", Words({text}), false, {"names", 0x204, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordView view(c.bytes.data(), c.bytes.size(), "names", ThrowRefused, 0x200);
        RecordViewStream in(view);
        try {
            if (c.texts) {
                std::vector<std::string> values;
                in >> values;
            } else {
                std::string value;
                in >> value;
            }
            ADD_FAILURE() << "no refusal";
        } catch (const Refused& e) {
            // Compared as text, because comparing the two pointers would say nothing about the
            // names.
            EXPECT_STREQ(e.fault.kind, c.fault.kind);
            EXPECT_EQ(e.fault.offset, c.fault.offset);
            EXPECT_EQ(e.fault.wanted, c.fault.wanted);
            EXPECT_EQ(e.fault.left, c.fault.left);
        }
    }
    // A whole record reads through and ends at the view's end.
    const std::vector<uint8_t> good = Words({text, 4, 0x00636261});  // "abc" and its terminator
    const RecordView view(good.data(), good.size(), "names", ThrowRefused, 0x200);
    RecordViewStream in(view);
    std::string value;
    in >> value;
    // The stored length of 4 counts the terminator, which is not part of the value.
    EXPECT_EQ(value, "abc");
    EXPECT_TRUE(in.doIsEOF());
    // Positions stay inside the record.
    in.doSetReadPos(QORV::GVL::GENERIC::SeekBegin, 4);
    EXPECT_EQ(in.doGetReadPos(), 4u);
    // 4 - 5 would land before the start, and the seek below to one past the end would land at 13
    // of 12. Both are refused, and the position stays at 4.
    EXPECT_THROW(in.doSetReadPos(QORV::GVL::GENERIC::SeekCurrent, -5), Refused);
    EXPECT_THROW(in.doSetReadPos(QORV::GVL::GENERIC::SeekEnd, 1), Refused);
    EXPECT_EQ(in.doGetReadPos(), 4u);
    // Offsets from the end are signed and added to it: 12 - 12 gives the start of the record.
    in.doSetReadPos(QORV::GVL::GENERIC::SeekEnd, -12);
    EXPECT_EQ(in.doGetReadPos(), 0u);
}
