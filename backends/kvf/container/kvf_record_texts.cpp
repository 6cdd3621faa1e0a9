#include "backends/kvf/container/kvf_record_texts.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using qorv::sys::formatHex;

// The position of the first zero byte in [from, to) of `bytes`; `to` when there is none.
uint64_t FirstZero(const uint8_t* bytes, uint64_t from, uint64_t to) {
    if (from >= to) return to;
    const void* zero = std::memchr(bytes + from, 0, static_cast<std::size_t>(to - from));
    return zero == nullptr ? to : static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - bytes);
}

// Whether [from, to) holds only zero bytes.
bool AllZero(const uint8_t* bytes, uint64_t from, uint64_t to) {
    for (uint64_t at = from; at < to; ++at)
        if (bytes[at] != 0) return false;
    return true;
}

std::string Chars(const uint8_t* bytes, uint64_t from, uint64_t to) {
    std::string text;
    if (to > from)
        text.assign(reinterpret_cast<const char*>(bytes + from), static_cast<std::size_t>(to - from));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace

KvfRecordTexts ReadZeroEndedTexts(const GVL::GENERIC::RecordView& view, uint64_t headerSize,
                                  const std::vector<uint64_t>& offsets, const char* const* names) {
    const std::size_t count = offsets.size();
    const uint64_t end = view.size();
    const uint8_t* bytes = view.Bytes(0, end);
    KvfRecordTexts result;
    result.texts.assign(count, std::string());
    result.lost.assign(count, false);

    // The texts whose offsets lie inside the record, in their order; an offset outside it names
    // no text, and the text before it ends at its first zero byte.
    std::vector<std::size_t> present;
    std::vector<bool> beforeSkipped(count, false);
    bool skippedFirst = false;
    bool skipped = false;
    for (std::size_t t = 0; t < count; ++t) {
        const uint64_t offset = offsets[t];
        if (offset == 0) continue;
        if (offset < headerSize || offset > end) {
            skipped = true;
            if (present.empty())
                skippedFirst = true;
            else
                beforeSkipped[present.back()] = true;
            continue;
        }
        present.push_back(t);
    }
    const auto nextOffset = [&](std::size_t i) {
        return i + 1 < present.size() ? offsets[present[i + 1]] : end;
    };

    // As stored: each text runs to the next offset, the last one to the record's end.
    for (std::size_t i = 0; i < present.size(); ++i) {
        const std::size_t t = present[i];
        const uint64_t offset = offsets[t];
        const uint64_t bound = std::min(nextOffset(i), end);
        if (bound <= offset) continue;
        result.texts[t] = Chars(bytes, offset, beforeSkipped[t] ? FirstZero(bytes, offset, bound) : bound);
    }

    // Bytes behind the header that no offset names: the offsets of texts stored there are lost.
    if (present.empty() && !skipped && !AllZero(bytes, std::min(headerSize, end), end)) {
        result.faults.push_back("its bytes from " + formatHex(headerSize) + " to its end at " +
                                formatHex(end) +
                                " hold text, but none of its text offsets names any; no text is read");
        result.faultOf.push_back(0);
        return result;
    }
    // The layout every writer leaves: each text whose bound lies behind its offset holds its
    // characters, its terminating zero byte and nothing but zero bytes up to that bound (padding
    // is the writer's choice); a text whose bound is not behind its offset is empty and takes no
    // bytes, so several texts may share one offset, and an empty text may also be stored as its
    // zero byte. Bytes that no text's span reaches hold nothing but zero bytes.
    bool contradicted = false;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    // An offset outside the record may name a text stored before the first one read.
    if (skippedFirst && !present.empty()) spans.emplace_back(headerSize, offsets[present.front()]);
    for (std::size_t i = 0; i < present.size(); ++i) {
        const uint64_t offset = offsets[present[i]];
        const uint64_t bound = std::min(nextOffset(i), end);
        if (bound <= offset) continue;
        spans.emplace_back(offset, bound);
        // Behind the zero byte that ends it may lie the text of an offset outside the record.
        if (beforeSkipped[present[i]]) continue;
        const uint64_t zero = FirstZero(bytes, offset, bound);
        if (zero == bound || !AllZero(bytes, zero, bound)) contradicted = true;
    }
    std::sort(spans.begin(), spans.end());
    uint64_t reached = headerSize;
    for (const auto& span : spans) {
        if (span.first > reached && !AllZero(bytes, reached, span.first)) contradicted = true;
        reached = std::max(reached, span.second);
    }
    // With no offset inside the record, those outside it may name any of its bytes.
    if (!present.empty() && reached < end && !AllZero(bytes, reached, end)) contradicted = true;
    if (!contradicted) return result;

    const auto fault = [&result](std::size_t t, std::string text) {
        result.faults.push_back(std::move(text));
        result.faultOf.push_back(t);
    };
    const auto before = [&](std::size_t i) {
        return i == 0 ? "its " + qorv::sys::formatInteger(headerSize) + "-byte header"
                      : std::string("the zero byte that ends its ") + names[present[i - 1]];
    };

    // The zero-ended texts the record's bytes hold, one after the other behind the header.
    std::vector<uint64_t> starts;
    for (uint64_t at = headerSize; at < end; at = FirstZero(bytes, at, end) + 1) starts.push_back(at);
    if (!skipped && starts.size() == present.size()) {
        // As many as the record names: each is the text at its place.
        for (std::size_t i = 0; i < present.size(); ++i) {
            const std::size_t t = present[i];
            const uint64_t start = starts[i];
            const uint64_t zero = FirstZero(bytes, start, end);
            result.texts[t] = Chars(bytes, start, zero);
            if (offsets[t] != start) {
                fault(t, "the offset " + formatHex(offsets[t]) + " of its " + names[t] +
                             " does not begin right after " + before(i) + " at " + formatHex(start) +
                             "; its texts are zero-ended and follow one another, and the " + names[t] +
                             " is read from " + formatHex(start));
            }
            if (zero == end) {
                fault(t, std::string("its ") + names[t] + " at " + formatHex(start) +
                             " has no zero byte before its end at " + formatHex(end) +
                             "; it is read to there");
            }
        }
        return result;
    }

    // Otherwise each text is read where its own offset is borne out: right after the header or a
    // zero byte, behind the text before it.
    uint64_t previousEnd = headerSize;
    uint64_t toldTo = headerSize;
    for (std::size_t i = 0; i < present.size(); ++i) {
        const std::size_t t = present[i];
        const uint64_t offset = offsets[t];
        // An empty text that takes no bytes: at the next text's offset, or at the record's end.
        if (offset == end || nextOffset(i) == offset) continue;
        const bool inside = offset < previousEnd;
        // An offset that the text before it runs into without a zero byte bounds that text, as stored.
        if (inside || (offset != previousEnd && bytes[offset - 1] != 0)) {
            result.texts[t].clear();
            result.lost[t] = true;
            fault(t, "the offset " + formatHex(offset) + " of its " + names[t] +
                         (inside ? " lies inside the text before it, which ends at " + formatHex(previousEnd)
                                 : " does not begin right after a zero byte") +
                         "; the " + names[t] + " is not read");
            continue;
        }
        // Bytes between may be the text of an offset that lies outside the record.
        const bool textBetween = i == 0 ? skippedFirst : beforeSkipped[present[i - 1]];
        const uint64_t between = std::max(previousEnd, toldTo);
        if (!textBetween && between < offset && !AllZero(bytes, between, offset)) {
            fault(t, "its bytes from " + formatHex(between) + " to its " + names[t] + " at " +
                         formatHex(offset) + " hold a text that no offset names");
        }
        const uint64_t next = nextOffset(i);
        const uint64_t bound = next > offset ? std::min(next, end) : end;
        uint64_t zero = FirstZero(bytes, offset, bound);
        // A text that runs past the next offset to a zero byte ends there: that offset lies
        // inside it, and is told as such.
        if (zero == bound && bound < end) zero = FirstZero(bytes, bound, end);
        const bool runsOn = zero > bound && zero < end;
        if (!runsOn) zero = std::min(zero, bound);
        result.texts[t] = Chars(bytes, offset, zero);
        previousEnd = zero == bound ? bound : zero + 1;
        if (runsOn) continue;
        if (zero == bound) {
            fault(t, std::string("its ") + names[t] + " at " + formatHex(offset) +
                         " has no zero byte before " +
                         (bound == end ? "its end" : std::string("the next text")) + " at " +
                         formatHex(bound) + "; it is read to there");
        } else if (next > offset && !beforeSkipped[t] && !AllZero(bytes, zero, bound)) {
            fault(t, std::string("its ") + names[t] + " at " + formatHex(offset) + " holds a zero byte at " +
                         formatHex(zero) + " before its end at " + formatHex(bound) +
                         "; it is read up to that zero byte");
            // The characters behind that zero byte are told with it.
            toldTo = bound;
        }
    }
    return result;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
