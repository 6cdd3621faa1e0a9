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

    // The texts whose offsets lie inside the record, in field order; an offset outside it names
    // no text, and the text before it ends at its first zero byte.
    std::vector<std::size_t> present;
    std::vector<bool> beforeSkipped(count, false);
    bool skipped = false;
    for (std::size_t t = 0; t < count; ++t) {
        const uint64_t offset = offsets[t];
        if (offset == 0) continue;
        if (offset < headerSize || offset > end) {
            skipped = true;
            if (!present.empty()) beforeSkipped[present.back()] = true;
            continue;
        }
        present.push_back(t);
    }
    const auto nextOffset = [&](std::size_t i) {
        return i + 1 < present.size() ? offsets[present[i + 1]] : end;
    };

    // As stored: each text runs to the next offset in field order, the last one to the record's
    // end; one whose bound is not behind its offset is empty.
    std::vector<std::string> stored(count);
    std::vector<bool> empty(count, false);
    for (std::size_t i = 0; i < present.size(); ++i) {
        const std::size_t t = present[i];
        const uint64_t offset = offsets[t];
        const uint64_t bound = std::min(nextOffset(i), end);
        if (bound == offset || offset == end) {
            empty[t] = true;
            continue;
        }
        if (bound < offset) continue;
        stored[t] = Chars(bytes, offset, beforeSkipped[t] ? FirstZero(bytes, offset, bound) : bound);
    }

    // Bytes behind the header that no offset names: the offsets of texts stored there are lost.
    if (present.empty()) {
        if (!skipped && !AllZero(bytes, std::min(headerSize, end), end)) {
            result.faults.push_back("its bytes from " + formatHex(headerSize) + " to its end at " +
                                    formatHex(end) +
                                    " hold text, but none of its text offsets names any; no text is read");
            result.faultOf.push_back(0);
        }
        return result;
    }

    // Each text at its own offset: a zero-ended text begins right after the header or a zero
    // byte. Texts sharing an offset with the text after them in field order are empty (they take
    // no bytes), as are texts at the record's end; two others at one offset contradict each other.
    const auto beginsText = [&](uint64_t offset) { return offset == headerSize || bytes[offset - 1] == 0; };
    std::vector<std::size_t> claims;  // present texts that claim the bytes at their offset
    for (const std::size_t t : present)
        if (!empty[t]) claims.push_back(t);
    std::sort(claims.begin(), claims.end(), [&](std::size_t a, std::size_t b) {
        return offsets[a] != offsets[b] ? offsets[a] < offsets[b] : a < b;
    });
    std::vector<bool> own(count, false);    // read as the zero-ended text at its offset
    std::vector<bool> doubt(count, false);  // its offset begins no text of its own
    for (std::size_t c = 0; c < claims.size(); ++c) {
        const std::size_t t = claims[c];
        const bool shared = (c > 0 && offsets[claims[c - 1]] == offsets[t]) ||
                            (c + 1 < claims.size() && offsets[claims[c + 1]] == offsets[t]);
        if (shared || !beginsText(offsets[t]))
            doubt[t] = true;
        else
            own[t] = true;
    }
    // Where a text's zero byte lies: the next offset behind it that another text claims must
    // not lie inside it, or the one of the two words (its zero byte, that offset) is damaged.
    std::vector<uint64_t> zeroOf(count, 0);
    std::vector<std::size_t> runsInto(count, count);
    bool contradicted = false;
    for (std::size_t c = 0; c < claims.size(); ++c) {
        const std::size_t t = claims[c];
        if (!own[t]) continue;
        const uint64_t zero = FirstZero(bytes, offsets[t], end);
        zeroOf[t] = zero;
        if (zero == end) contradicted = true;
        for (std::size_t n = c + 1; n < claims.size() && offsets[claims[n]] < zero; ++n) {
            if (offsets[claims[n]] == offsets[t]) continue;
            runsInto[t] = claims[n];
            contradicted = true;
            break;
        }
    }
    // The zero-ended texts with characters that no text's own offset begins.
    std::vector<uint64_t> unnamed;
    {
        std::vector<uint64_t> begun;
        for (const std::size_t t : claims)
            if (own[t]) begun.push_back(offsets[t]);
        for (uint64_t at = headerSize; at < end;) {
            const uint64_t zero = FirstZero(bytes, at, end);
            if (zero > at && !std::binary_search(begun.begin(), begun.end(), at)) unnamed.push_back(at);
            at = zero + 1;
        }
    }
    for (const std::size_t t : claims) contradicted = contradicted || doubt[t];
    // Bytes before a text that an offset outside the record may name are not held against it.
    contradicted = contradicted || (!skipped && !unnamed.empty());
    if (!contradicted) {
        // Every text the record holds is named by its own offset, in whatever order the fields
        // put them: each is the text at its offset.
        for (const std::size_t t : claims) result.texts[t] = Chars(bytes, offsets[t], zeroOf[t]);
        return result;
    }

    // A text the record holds that no offset names, beside an empty text sharing its offset with
    // the text after it: either of the two offsets may be the damaged one, whose text that is.
    if (!skipped && !unnamed.empty()) {
        const std::vector<std::size_t> before = claims;
        for (const std::size_t t : present) {
            if (!empty[t] || offsets[t] == end) continue;
            for (const std::size_t u : before) {
                if (offsets[u] != offsets[t] || zeroOf[u] <= offsets[u]) continue;
                own[u] = false;
                doubt[u] = true;
                doubt[t] = true;
                claims.push_back(t);
                break;
            }
        }
        std::sort(claims.begin(), claims.end(), [&](std::size_t a, std::size_t b) {
            return offsets[a] != offsets[b] ? offsets[a] < offsets[b] : a < b;
        });
    }

    const auto fault = [&result](std::size_t t, std::string text) {
        result.faults.push_back(std::move(text));
        result.faultOf.push_back(t);
    };
    // Where the text after the one before `t` in field order would begin: right after that one's
    // zero byte, or behind the header.
    const auto placeBefore = [&](std::size_t t, uint64_t& at) -> std::string {
        const auto found = std::find(present.begin(), present.end(), t);
        for (auto it = found; it != present.begin();) {
            const std::size_t before = *--it;
            if (!own[before] || runsInto[before] != count) continue;
            at = zeroOf[before] + 1;
            return std::string("the zero byte that ends its ") + names[before];
        }
        at = headerSize;
        return "its " + qorv::sys::formatInteger(headerSize) + "-byte header";
    };

    // One text whose offset begins none, and one text no offset begins: the file lays out one
    // solution only, and it is read so.
    std::size_t mended = count;
    {
        std::vector<std::size_t> doubted;
        for (const std::size_t t : claims)
            if (doubt[t]) doubted.push_back(t);
        if (!skipped && doubted.size() == 1 && unnamed.size() == 1) {
            mended = doubted.front();
            const uint64_t start = unnamed.front();
            // The offset that lay inside a text no longer ends it.
            for (const std::size_t t : claims)
                if (runsInto[t] == mended) runsInto[t] = count;
            const uint64_t zero = FirstZero(bytes, start, end);
            result.texts[mended] = Chars(bytes, start, zero);
            uint64_t after = 0;
            const std::string before = placeBefore(mended, after);
            const std::string name = names[mended];
            fault(mended,
                  "the offset " + formatHex(offsets[mended]) + " of its " + name +
                      (after == start ? " does not begin right after " + before + " at " + formatHex(start) +
                                            "; its texts are zero-ended and follow one another, and "
                                            "the " +
                                            name + " is read from " + formatHex(start)
                                      : " begins no zero-ended text; the one text no other offset "
                                        "names begins at " +
                                            formatHex(start) + ", and the " + name + " is read from there"));
            if (zero == end)
                fault(mended, "its " + name + " at " + formatHex(start) +
                                  " has no zero byte before its end at " + formatHex(end) +
                                  "; it is read to there");
        }
    }
    // A text that runs past another text's offset without a zero byte: its zero byte or that
    // offset is damaged, and neither is borne out against the other; both texts are read as
    // stored, and told.
    std::vector<bool> runInto(count, false);
    // Characters told with the text whose span holds them.
    std::vector<std::pair<uint64_t, uint64_t>> toldSpans;
    for (const std::size_t t : claims)
        if (own[t] && runsInto[t] != count) runInto[runsInto[t]] = true;

    for (const std::size_t t : claims) {
        if (t == mended) continue;
        const std::string name = names[t];
        const uint64_t offset = offsets[t];
        if (doubt[t] && runInto[t]) {
            result.texts[t] = stored[t];
            continue;
        }
        if (doubt[t]) {
            result.lost[t] = true;
            fault(t, "the offset " + formatHex(offset) + " of its " + name +
                         (beginsText(offset) ? " is also another text's, and which of them it begins is "
                                               "not borne out"
                                             : " does not begin right after a zero byte") +
                         "; the " + name + " is not read");
            continue;
        }
        if (runsInto[t] != count) {
            result.texts[t] = stored[t];
            fault(t, "its " + name + " at " + formatHex(offset) + " runs past the offset " +
                         formatHex(offsets[runsInto[t]]) + " of its " + names[runsInto[t]] +
                         " without a zero byte; both are read as their offsets bound them");
            continue;
        }
        const uint64_t zero = zeroOf[t];
        result.texts[t] = Chars(bytes, offset, zero);
        if (zero == end) {
            fault(t, "its " + name + " at " + formatHex(offset) + " has no zero byte before its end at " +
                         formatHex(end) + "; it is read to there");
            continue;
        }
        // Read otherwise than as stored: what the stored bound gives is told, unless that bound is
        // the offset of a text told above.
        if (result.texts[t] == stored[t] || beforeSkipped[t]) continue;
        const auto i =
            static_cast<std::size_t>(std::find(present.begin(), present.end(), t) - present.begin());
        if (i + 1 < present.size() && doubt[present[i + 1]]) continue;
        const uint64_t bound = std::min(nextOffset(i), end);
        if (bound > zero) {
            fault(t, "its " + name + " at " + formatHex(offset) + " holds a zero byte at " + formatHex(zero) +
                         " before its end at " + formatHex(bound) + "; it is read up to that zero byte");
            toldSpans.emplace_back(zero, bound);
        } else {
            fault(t,
                  "its " + name + " at " + formatHex(offset) + " lies behind the offset " + formatHex(bound) +
                      " of the text after it, which leaves it no bytes; it is read up to its zero byte at " +
                      formatHex(zero));
        }
    }
    if (!skipped && mended == count) {
        for (const uint64_t at : unnamed) {
            if (std::any_of(toldSpans.begin(), toldSpans.end(),
                            [at](const auto& span) { return at >= span.first && at < span.second; }))
                continue;
            // The text before it in the record, which its characters are told with.
            std::size_t owner = present.front();
            for (const std::size_t t : claims)
                if (offsets[t] <= at) owner = t;
            fault(owner, "its bytes from " + formatHex(at) + " to " + formatHex(FirstZero(bytes, at, end)) +
                             " hold a text that no offset names");
        }
    }
    return result;
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
