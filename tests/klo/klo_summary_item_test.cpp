// A summary item's fit to its layout with another precursor-list length, told from the words
// behind the list, against reading the item with that length word in place: item by item and
// length by length, and for the settling of a refused list's length over every other length.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "backends/klo/frontend/klo_exception.h"
#include "backends/klo/frontend/klo_read_analysis.h"
#include "foundation/gvl/src/generic/record_view.h"
#include "omra/src/omrahelper/plausible_values.h"

namespace {

using QORV::GVL::GENERIC::RecordView;
using QORV::OMRA::KLO::FitsLayout;
using QORV::OMRA::KLO::FitsLayoutWithPrecursorLength;
using QORV::OMRA::KLO::PrecursorLengthSettled;
using QORV::OMRA::KLO::ThrowKloRecordFault;

constexpr std::size_t kLengthAt = 44;
constexpr std::size_t kValuesAt = 48;

/// The layouts the reader knows, and words it does not (compared as signed numbers as it does).
const uint32_t kLayouts[] = {0u,          0xBFA00001u, 0xBFA00002u, 0xBFA00003u, 0xBFA00004u, 0xBFA00005u,
                             0xBFA00006u, 0xBFA00000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 3u};

bool AtLeast(uint32_t layout, uint32_t than) {
    return static_cast<int32_t>(layout) >= static_cast<int32_t>(than);
}

RecordView View(const std::vector<uint8_t>& bytes) {
    return RecordView(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "spectrum summary",
                      ThrowKloRecordFault);
}

void PutWord(std::vector<uint8_t>& bytes, std::size_t at, uint32_t word) {
    std::memcpy(bytes.data() + at, &word, sizeof word);
}

/// Whether `layout` reads `bytes` with `length` as the precursor list's length word to its last
/// byte: the item copied with the word in place, then read.
bool FitsByReading(std::vector<uint8_t> bytes, uint32_t layout, uint32_t length) {
    PutWord(bytes, kLengthAt, length);
    return FitsLayout(View(bytes), layout);
}

/// A value an m/z can be, as the reader tells it.
bool IsMassValue(float value) {
    return std::isfinite(value) && static_cast<double>(value) >= QORV::OMRA::kLeastMz &&
           std::fpclassify(value) == FP_NORMAL;
}

/// The settling of a refused list's length by reading the item with each other length word in
/// turn, as far as the values read as a list are m/z values.
bool SettledByReading(const std::vector<uint8_t>& bytes, uint32_t layout) {
    if (!AtLeast(layout, 0xBFA00003u) || bytes.size() < kValuesAt) return false;
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + kLengthAt, sizeof length);
    for (std::size_t other = 0; kValuesAt + other <= bytes.size(); ++other) {
        if (other != 0 && other % 4 == 0) {
            float value = 0.0f;
            std::memcpy(&value, bytes.data() + kValuesAt + other - 4, sizeof value);
            if (!IsMassValue(value)) break;
        }
        if (other != length && FitsByReading(bytes, layout, static_cast<uint32_t>(other))) return false;
    }
    return true;
}

/// Summary items as `layout` lays them out from layout 3 on, most of them whole: the fixed fields,
/// a list of m/z values with values no m/z can be among them, a code block and, from layout 5, the
/// auxiliary number; list and code bytes in any count (odd ones too), length words damaged, bytes
/// cut from or added to the end, and a code length word planted behind another list length so that
/// the item fits with that one too. Now and then bytes alone, of any size.
class SummaryItems {
public:
    explicit SummaryItems(uint32_t seed) : m_random(seed) {}

    std::vector<uint8_t> Next(uint32_t layout) {
        const std::size_t tail = AtLeast(layout, 0xBFA00005u) ? 4 : 0;
        std::vector<uint8_t> bytes(kValuesAt);
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(Below(256));
        if (Below(16) == 0) {
            // Bytes alone, of any size.
            bytes.resize(Below(120));
            for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(Below(256));
            return bytes;
        }
        const std::size_t values = Below(12);
        const std::size_t listBytes = values * 4 + (Below(4) == 0 ? Below(4) : 0);
        for (std::size_t i = 0; i < values; ++i) AppendFloat(bytes, Value());
        bytes.resize(kValuesAt + listBytes, static_cast<uint8_t>(Below(256)));
        const std::size_t codeBytes = Below(4) == 0 ? Below(24) : 4 * Below(6);
        AppendWord(bytes, static_cast<uint32_t>(codeBytes));
        for (std::size_t i = 0; i < codeBytes; ++i) bytes.push_back(static_cast<uint8_t>(Below(4)));
        if (tail != 0) AppendWord(bytes, static_cast<uint32_t>(Below(1000)));
        PutWord(bytes, kLengthAt, static_cast<uint32_t>(listBytes));
        switch (Below(8)) {
            case 0:  // the list's length word damaged
                PutWord(bytes, kLengthAt, Below(3) == 0 ? static_cast<uint32_t>(m_random()) : Below(80));
                break;
            case 1:  // the codes' length word damaged
                PutWord(bytes, kValuesAt + listBytes,
                        Below(3) == 0 ? static_cast<uint32_t>(m_random()) : Below(40));
                break;
            case 2:  // bytes added to or cut from the end
                bytes.resize(bytes.size() + Below(6) - std::min<std::size_t>(3, bytes.size() - kValuesAt));
                break;
            default:
                break;
        }
        if (Below(2) == 0 && bytes.size() >= kValuesAt + 4 + tail) {
            // Another list length the item fits: the codes' length word it puts behind the list ends
            // the codes at the auxiliary number.
            const std::size_t other = Below(static_cast<uint32_t>(bytes.size() - kValuesAt - 4 - tail + 1));
            PutWord(bytes, kValuesAt + other,
                    static_cast<uint32_t>(bytes.size() - kValuesAt - other - 4 - tail));
        }
        return bytes;
    }

private:
    uint32_t Below(uint32_t bound) { return std::uniform_int_distribution<uint32_t>(0, bound - 1)(m_random); }

    /// An m/z value mostly; now and then one no m/z can be.
    float Value() {
        switch (Below(10)) {
            case 0: {
                const float none[] = {std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(),
                                      -445.12f,
                                      0.0f,
                                      1e-40f,
                                      1e-9f};
                return none[Below(6)];
            }
            default:
                return 50.0f + static_cast<float>(Below(200000)) / 100.0f;
        }
    }

    static void AppendWord(std::vector<uint8_t>& bytes, uint32_t word) {
        bytes.resize(bytes.size() + 4);
        PutWord(bytes, bytes.size() - 4, word);
    }
    static void AppendFloat(std::vector<uint8_t>& bytes, float value) {
        uint32_t word = 0;
        std::memcpy(&word, &value, sizeof word);
        AppendWord(bytes, word);
    }

    std::mt19937 m_random;
};

TEST(KloSummaryItemFit, AnotherPrecursorLengthFitsWhereReadingTheItemWithItFits) {
    SummaryItems items(20261218u);
    std::size_t fits = 0;
    std::size_t tested = 0;
    for (int round = 0; round < 400; ++round) {
        for (const uint32_t layout : kLayouts) {
            const std::vector<uint8_t> bytes = items.Next(layout);
            if (bytes.size() < kValuesAt) continue;
            std::vector<uint32_t> lengths = {0x7FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFCu};
            for (uint32_t length = 0; length <= bytes.size(); ++length) lengths.push_back(length);
            for (const uint32_t length : lengths) {
                const bool expected = FitsByReading(bytes, layout, length);
                ASSERT_EQ(FitsLayoutWithPrecursorLength(View(bytes), layout, length), expected)
                    << "layout " << std::hex << layout << std::dec << ", " << bytes.size()
                    << " bytes, length " << length;
                fits += expected ? 1 : 0;
                ++tested;
            }
        }
    }
    // The items fit with many lengths, and fail with most.
    EXPECT_GT(fits, 1000u);
    EXPECT_GT(tested - fits, 100000u);
}

TEST(KloSummaryItemFit, RefusedListsLengthIsSettledAsReadingEachOtherLengthSettlesIt) {
    SummaryItems items(4242u);
    std::size_t settled = 0;
    std::size_t unsettled = 0;
    for (int round = 0; round < 1500; ++round) {
        for (const uint32_t layout : kLayouts) {
            const std::vector<uint8_t> bytes = items.Next(layout);
            const bool expected = SettledByReading(bytes, layout);
            ASSERT_EQ(PrecursorLengthSettled(View(bytes), layout), expected)
                << "layout " << std::hex << layout << std::dec << ", " << bytes.size() << " bytes";
            if (AtLeast(layout, 0xBFA00003u) && bytes.size() >= kValuesAt)
                (expected ? settled : unsettled) += 1;
        }
    }
    EXPECT_GT(settled, 1000u);
    EXPECT_GT(unsettled, 1000u);
}

}  // namespace
