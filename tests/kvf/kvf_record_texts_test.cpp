#include "backends/kvf/container/kvf_record_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_block_io.h"

namespace {

using QORV::OMRA::KVF::KvfRecordTexts;
using QORV::OMRA::KVF::ReadZeroEndedTexts;
using QORV::OMRA::KVF::ViewOf;

// Whatever a record's bytes and offsets, its texts are read as the offsets lay them out (each
// from its offset to the next one's, the last one to the record's end, empty where that bound
// is not behind the offset, trailing zero bytes removed), or what is read otherwise is told, or
// each text is the zero-ended text its own offset begins (texts stored in another order than
// their fields'). No text is read as another's.
TEST(KvfRecordTextsTest, TextsReadOtherwiseThanTheOffsetsLayThemOutAreTold) {
    const char* const names[] = {"text 0", "text 1", "text 2", "text 3", "text 4", "text 5"};
    std::mt19937 random(124);
    for (int round = 0; round < 100000; ++round) {
        const uint64_t size = 8 + random() % 33;
        std::vector<uint8_t> record(size, 0);
        for (uint64_t at = 8; at < size; ++at)
            record[at] = random() % 5 < 2 ? 0 : static_cast<uint8_t>('a' + random() % 3);
        std::vector<uint64_t> offsets(2 + random() % 5, 0);
        for (uint64_t& offset : offsets)
            if (random() % 4 != 0) offset = 8 + random() % (size - 7);
        const KvfRecordTexts read = ReadZeroEndedTexts(ViewOf(record, "record"), 8, offsets, names);

        bool asLaidOut = true;
        for (std::size_t t = 0; t < offsets.size(); ++t) {
            std::string text;
            uint64_t bound = size;
            for (std::size_t next = t + 1; next < offsets.size(); ++next) {
                if (offsets[next] == 0) continue;
                bound = offsets[next];
                break;
            }
            if (offsets[t] != 0 && bound > offsets[t])
                text.assign(record.begin() + static_cast<std::ptrdiff_t>(offsets[t]),
                            record.begin() + static_cast<std::ptrdiff_t>(bound));
            while (!text.empty() && text.back() == '\0') text.pop_back();
            asLaidOut = asLaidOut && read.texts[t] == text;
        }
        // Read silently otherwise than laid out: each text is the zero-ended one its offset begins.
        bool ownTexts = true;
        for (std::size_t t = 0; t < offsets.size(); ++t) {
            if (read.texts[t].empty()) continue;
            const uint64_t at = offsets[t];
            const bool begins = at != 0 && at < size && (at == 8 || record[at - 1] == 0);
            if (!begins) {
                ownTexts = false;
                continue;
            }
            const auto from = record.begin() + static_cast<std::ptrdiff_t>(at);
            const auto zero = std::find(from, record.end(), uint8_t{0});
            ownTexts = ownTexts && zero != record.end() && read.texts[t] == std::string(from, zero);
        }
        if (!asLaidOut && !ownTexts) {
            ASSERT_FALSE(read.faults.empty()) << "round " << round;
        }
    }
}

}  // namespace
