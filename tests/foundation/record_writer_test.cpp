/*
 * Checks a bounds-checked, little-endian writer by reading its output back through the matching
 * view and by comparing raw bytes. Values go in at fixed offsets, at an advancing write position,
 * as arrays and through nested blocks. Stores that do not fit must reach the fault handler, which
 * throws here, and must leave the buffer as it was.
 */
#include "foundation/gvl/src/generic/record_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using QORV::GVL::GENERIC::RecordFault;
using QORV::GVL::GENERIC::RecordView;
using QORV::GVL::GENERIC::RecordWriter;

// Carries the fault out of a refused store. The tests look at its fields, so the message is a
// fixed word.
struct Refused : std::runtime_error {
    explicit Refused(const RecordFault& f) : std::runtime_error("refused"), fault(f) {}
    RecordFault fault;
};

void ThrowRefused(const RecordFault& fault) { throw Refused(fault); }

// What the writer stores, the view reads back: fixed offsets, the write position, a run of
// values, a nested block.
TEST(RecordWriter, StoresLittleEndianWhereTheViewReadsIt) {
    // The filler 0xEE differs from the expected bytes, so a store that was skipped or misplaced
    // shows up.
    std::vector<uint8_t> bytes(24, 0xEE);
    RecordWriter out(bytes.data(), bytes.size(), "test record", ThrowRefused, 0x40);
    out.Store<uint32_t>(0, 0x04030201u);
    // The block covers bytes 4 to 11, and the three values fill it exactly: 2 + 2 + 4. Each Put
    // continues where the one before ended, with -2 stored as FE FF.
    out.Sub(4, 8).Put(uint16_t{0x0605}).Put(int16_t{-2}).Put(1.5f);
    const int32_t values[] = {7, -8, 9};
    // Three four-byte values from offset 12 end at 24, exactly the end of the buffer.
    out.StoreArray(12, values, 3);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0xFE, 0xFF}));
    const RecordView view(bytes.data(), bytes.size(), "test record", ThrowRefused);
    EXPECT_EQ(view.Load<float>(8), 1.5f);
    EXPECT_EQ(view.Load<int32_t>(16), -8);
    EXPECT_EQ(view.Load<int32_t>(20), 9);
}

TEST(RecordWriter, RefusesStoresPastItsEndAndLeavesTheBytes) {
    std::vector<uint8_t> bytes(10, 0);
    RecordWriter out(bytes.data(), bytes.size(), "test record", ThrowRefused, 0x100);
    // Runs a store that must fail and hands back its fault. If nothing is thrown, the test is
    // marked failed and an empty fault is returned, so the later checks still run.
    const auto refused = [](auto store) -> RecordFault {
        try {
            store();
        } catch (const Refused& e) {
            return e.fault;
        }
        ADD_FAILURE() << "no failure";
        return RecordFault{};
    };
    RecordFault fault = refused([&] { out.Store<uint32_t>(7, 1); });
    EXPECT_EQ(fault.offset, 0x107u);
    EXPECT_EQ(fault.wanted, 4u);
    EXPECT_EQ(fault.left, 3u);
    // The parent has exactly the eight bytes needed from offset 2, so the refusal must come from
    // the nested block's own end of four.
    fault = refused([&] { out.Sub(2, 4).Store<uint64_t>(0, 1); });
    EXPECT_EQ(fault.offset, 0x102u);
    EXPECT_EQ(fault.left, 4u);
    const uint32_t many[3] = {};
    // The count is 2^63 - 1, so its size in bytes exceeds 64 bits. It must be refused before the
    // three-element source is overrun.
    refused([&] { out.StoreArray(0, many, std::numeric_limits<uint64_t>::max() / 2); });
    // The first Put takes eight of the ten bytes and the second needs four where two are left. The
    // first value stays stored, which is the 1 in the comparison below.
    refused([&] { out.Put(uint64_t{1}).Put(uint32_t{2}); });
    EXPECT_EQ(bytes, std::vector<uint8_t>({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Uses the library's own handler, whose exception must be a std::logic_error. A double needs
    // eight bytes and two are given.
    EXPECT_THROW(RecordWriter(bytes.data(), 2, "head", QORV::GVL::GENERIC::ThrowRecordLayoutFault).Put(0.0),
                 std::logic_error);
}

}  // namespace
