// The entry lengths of a quick-information list weighed against its count, its size and the
// entries' own layout: which entries are read, and what is told.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "tests/kvf/kvf_quick_info_fixtures.h"

namespace QORV {
namespace OMRA {
namespace KVF {
namespace {

using lumivane::test::QuickInfoFields;
using lumivane::test::QuickInfoListRecord;

// An MS1 and two MS2 entries, at 20, 20 + 60 + blob and behind it.
std::vector<uint8_t> ThreeEntries(std::size_t blobBytes) {
    std::vector<QuickInfoFields> entries(3);
    for (std::size_t s = 0; s < entries.size(); ++s) {
        entries[s].timeStamp = static_cast<int64_t>(15000 + 5000 * s);
        entries[s].spectrumNumber = static_cast<uint32_t>(s + 1);
        if (s != 0) entries[s].precursors = {s == 1 ? 111.125f : 115.375f};
        entries[s].blob.assign(blobBytes, static_cast<uint8_t>(0x30 + s));
    }
    return QuickInfoListRecord(100, entries);
}

TEST(QuickInfoLengthsTest, OneDamagedLengthIsWeighedAgainstTheLayoutAndTheCount) {
    struct Case {
        const char* name;
        std::size_t blob;                   // bytes of each entry's blob
        std::size_t entry;                  // whose length is damaged (0-based)
        uint16_t length;                    // its damaged length
        std::optional<std::size_t> listed;  // spectra the analysis lists
        uint32_t read;                      // entries read
        const char* told;
    };
    const Case cases[] = {
        // Without a blob an entry is as long as its fixed part and array: a length of 124 leads
        // to entry 3, but entry 1 laid out as written ends where entry 2 begins.
        {"no blob, entry 1 reaching entry 3", 0, 0, 124, std::nullopt, 3,
         "its length 0x7c contradicts the entries behind it, which begin at 0x50; it is read as 0x3c bytes "
         "long"},
        // With blobs, a length that swallows the next entry: the lengths fill the list with two
        // entries. The count outweighs the length only where the spectra the analysis lists
        // confirm it; otherwise the count is taken as damaged.
        {"blob, entry 2 swallowing entry 3, count confirmed", 40, 1, 0xd0, std::size_t{3}, 3,
         "its length 0xd0 contradicts the entries behind it, which begin at 0xe0; it is read as 0x68 bytes "
         "long"},
        {"blob, entry 2 swallowing entry 3, count not confirmed", 40, 1, 0xd0, std::size_t{2}, 2,
         "its entry count 3 contradicts its size 0x148, which its entries' lengths fill with 2 entries; the "
         "2 "
         "entries are read"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> bytes = ThreeEntries(k.blob);
        std::size_t at = 20;
        for (std::size_t i = 0; i < k.entry; ++i) at += bytes[at] | bytes[at + 1] << 8;
        bytes[at] = static_cast<uint8_t>(k.length);
        bytes[at + 1] = static_cast<uint8_t>(k.length >> 8);
        const CQuickInfoCollectionImpl c(bytes, 0, std::nullopt, k.listed);
        EXPECT_EQ(c.GetEntryCount(), k.read);
        std::vector<std::vector<float>> precursors;
        c.GetPrecursorLists(precursors);
        if (k.read == 3) {
            EXPECT_EQ(precursors, (std::vector<std::vector<float>>{{}, {111.125f}, {115.375f}}));
        }
        ASSERT_EQ(c.GetDamage().size(), 1u);
        EXPECT_EQ(c.GetDamage().front().text, k.told);
    }
}

}  // namespace
}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
