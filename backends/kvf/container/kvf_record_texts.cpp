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

// The texts of one record, read step by step: each step decides one thing about the texts and
// keeps it in the texts' states for the steps after it.
class TextReading {
public:
    TextReading(const GVL::GENERIC::RecordView& view, uint64_t headerSize,
                const std::vector<uint64_t>& offsets, const char* const* names)
        : m_headerSize(headerSize),
          m_offsets(offsets),
          m_names(names),
          m_count(offsets.size()),
          m_end(view.size()),
          m_bytes(view.Bytes(0, m_end)),
          m_state(m_count) {
        m_result.texts.assign(m_count, std::string());
        m_result.lost.assign(m_count, false);
    }

    KvfRecordTexts Read() {
        FindTextsInsideTheRecord();
        ReadAsStored();
        if (m_present.empty()) {
            TellTextWithoutOffsets();
            return std::move(m_result);
        }
        ClaimOffsets();
        const bool zeroBytesContradict = FindZeroBytes();
        FindUnnamedTexts();
        if (!Contradicted(zeroBytesContradict)) {
            // Every text the record holds is named by its own offset, in whatever order the
            // fields put them: each is the text at its offset.
            for (const std::size_t t : m_claims)
                m_result.texts[t] = Chars(m_bytes, m_offsets[t], m_state[t].zero);
            return std::move(m_result);
        }
        DoubtEmptyTextsBesideUnnamedOnes();
        MendTheOneDoubtedOffset();
        ReadEachClaim();
        TellUnnamedTexts();
        return std::move(m_result);
    }

private:
    // What the steps decide about one text.
    struct TextState {
        bool beforeSkipped = false;  // the text after it in field order has an offset outside the record
        std::string stored;          // as its stored bounds give it
        bool empty = false;          // its stored bounds give it no bytes
        bool own = false;            // read as the zero-ended text at its offset
        bool doubt = false;          // its offset begins no text of its own
        uint64_t zero = 0;           // where its zero byte lies (own texts)
        std::size_t runsInto = 0;    // the text whose offset lies inside it; the count when none
        bool runInto = false;        // another text runs past its offset
    };

    // The texts whose offsets lie inside the record, in field order; an offset outside it names
    // no text, and the text before it ends at its first zero byte.
    void FindTextsInsideTheRecord() {
        for (std::size_t t = 0; t < m_count; ++t) {
            m_state[t].runsInto = m_count;
            const uint64_t offset = m_offsets[t];
            if (offset == 0) continue;
            if (offset < m_headerSize || offset > m_end) {
                m_skipped = true;
                if (!m_present.empty()) m_state[m_present.back()].beforeSkipped = true;
                continue;
            }
            m_present.push_back(t);
        }
    }

    // The offset after the `i`-th present text in field order; the record's end after the last.
    uint64_t NextOffset(std::size_t i) const {
        return i + 1 < m_present.size() ? m_offsets[m_present[i + 1]] : m_end;
    }

    // As stored: each text runs to the next offset in field order, the last one to the record's
    // end; one whose bound is not behind its offset is empty.
    void ReadAsStored() {
        for (std::size_t i = 0; i < m_present.size(); ++i) {
            TextState& text = m_state[m_present[i]];
            const uint64_t offset = m_offsets[m_present[i]];
            const uint64_t bound = std::min(NextOffset(i), m_end);
            if (bound == offset || offset == m_end) {
                text.empty = true;
                continue;
            }
            if (bound < offset) continue;
            text.stored =
                Chars(m_bytes, offset, text.beforeSkipped ? FirstZero(m_bytes, offset, bound) : bound);
        }
    }

    // Bytes behind the header that no offset names: the offsets of texts stored there are lost.
    void TellTextWithoutOffsets() {
        if (m_skipped || AllZero(m_bytes, std::min(m_headerSize, m_end), m_end)) return;
        Fault(0, "its bytes from " + formatHex(m_headerSize) + " to its end at " + formatHex(m_end) +
                     " hold text, but none of its text offsets names any; no text is read");
    }

    bool BeginsText(uint64_t offset) const { return offset == m_headerSize || m_bytes[offset - 1] == 0; }

    void SortClaims() {
        std::sort(m_claims.begin(), m_claims.end(), [this](std::size_t a, std::size_t b) {
            return m_offsets[a] != m_offsets[b] ? m_offsets[a] < m_offsets[b] : a < b;
        });
    }

    // Each text at its own offset: a zero-ended text begins right after the header or a zero
    // byte. Texts sharing an offset with the text after them in field order are empty (they take
    // no bytes), as are texts at the record's end; two others at one offset contradict each other.
    void ClaimOffsets() {
        for (const std::size_t t : m_present)
            if (!m_state[t].empty) m_claims.push_back(t);
        SortClaims();
        for (std::size_t c = 0; c < m_claims.size(); ++c) {
            const std::size_t t = m_claims[c];
            const bool shared = (c > 0 && m_offsets[m_claims[c - 1]] == m_offsets[t]) ||
                                (c + 1 < m_claims.size() && m_offsets[m_claims[c + 1]] == m_offsets[t]);
            if (shared || !BeginsText(m_offsets[t]))
                m_state[t].doubt = true;
            else
                m_state[t].own = true;
        }
    }

    // Where a text's zero byte lies: the next offset behind it that another text claims must not
    // lie inside it, or the one of the two words (its zero byte, that offset) is damaged. True
    // where a text has no zero byte or runs into another's offset.
    bool FindZeroBytes() {
        bool contradicted = false;
        for (std::size_t c = 0; c < m_claims.size(); ++c) {
            const std::size_t t = m_claims[c];
            if (!m_state[t].own) continue;
            const uint64_t zero = FirstZero(m_bytes, m_offsets[t], m_end);
            m_state[t].zero = zero;
            if (zero == m_end) contradicted = true;
            for (std::size_t n = c + 1; n < m_claims.size() && m_offsets[m_claims[n]] < zero; ++n) {
                if (m_offsets[m_claims[n]] == m_offsets[t]) continue;
                m_state[t].runsInto = m_claims[n];
                contradicted = true;
                break;
            }
        }
        return contradicted;
    }

    // The zero-ended texts with characters that no text's own offset begins.
    void FindUnnamedTexts() {
        std::vector<uint64_t> begun;
        for (const std::size_t t : m_claims)
            if (m_state[t].own) begun.push_back(m_offsets[t]);
        for (uint64_t at = m_headerSize; at < m_end;) {
            const uint64_t zero = FirstZero(m_bytes, at, m_end);
            if (zero > at && !std::binary_search(begun.begin(), begun.end(), at)) m_unnamed.push_back(at);
            at = zero + 1;
        }
    }

    // Whether anything in the record contradicts its texts as their offsets begin them. Bytes
    // before a text that an offset outside the record may name are not held against it.
    bool Contradicted(bool zeroBytesContradict) const {
        bool contradicted = zeroBytesContradict;
        for (const std::size_t t : m_claims) contradicted = contradicted || m_state[t].doubt;
        return contradicted || (!m_skipped && !m_unnamed.empty());
    }

    // A text the record holds that no offset names, beside an empty text sharing its offset with
    // the text after it: either of the two offsets may be the damaged one, whose text that is.
    void DoubtEmptyTextsBesideUnnamedOnes() {
        if (m_skipped || m_unnamed.empty()) return;
        const std::vector<std::size_t> before = m_claims;
        for (const std::size_t t : m_present) {
            if (!m_state[t].empty || m_offsets[t] == m_end) continue;
            for (const std::size_t u : before) {
                if (m_offsets[u] != m_offsets[t] || m_state[u].zero <= m_offsets[u]) continue;
                m_state[u].own = false;
                m_state[u].doubt = true;
                m_state[t].doubt = true;
                m_claims.push_back(t);
                break;
            }
        }
        SortClaims();
    }

    void Fault(std::size_t t, std::string text) {
        m_result.faults.push_back(std::move(text));
        m_result.faultOf.push_back(t);
    }

    // Where the text after the one before `t` in field order would begin: right after that one's
    // zero byte, or behind the header.
    std::string PlaceBefore(std::size_t t, uint64_t& at) const {
        const auto found = std::find(m_present.begin(), m_present.end(), t);
        for (auto it = found; it != m_present.begin();) {
            const std::size_t before = *--it;
            if (!m_state[before].own || m_state[before].runsInto != m_count) continue;
            at = m_state[before].zero + 1;
            return std::string("the zero byte that ends its ") + m_names[before];
        }
        at = m_headerSize;
        return "its " + qorv::sys::formatInteger(m_headerSize) + "-byte header";
    }

    // One text whose offset begins none, and one text no offset begins: the file lays out one
    // solution only, and it is read so.
    void MendTheOneDoubtedOffset() {
        std::vector<std::size_t> doubted;
        for (const std::size_t t : m_claims)
            if (m_state[t].doubt) doubted.push_back(t);
        if (m_skipped || doubted.size() != 1 || m_unnamed.size() != 1) return;
        m_mended = doubted.front();
        const uint64_t start = m_unnamed.front();
        // The offset that lay inside a text no longer ends it.
        for (const std::size_t t : m_claims)
            if (m_state[t].runsInto == m_mended) m_state[t].runsInto = m_count;
        const uint64_t zero = FirstZero(m_bytes, start, m_end);
        m_result.texts[m_mended] = Chars(m_bytes, start, zero);
        uint64_t after = 0;
        const std::string before = PlaceBefore(m_mended, after);
        const std::string name = m_names[m_mended];
        Fault(m_mended,
              "the offset " + formatHex(m_offsets[m_mended]) + " of its " + name +
                  (after == start ? " does not begin right after " + before + " at " + formatHex(start) +
                                        "; its texts are zero-ended and follow one another, and "
                                        "the " +
                                        name + " is read from " + formatHex(start)
                                  : " begins no zero-ended text; the one text no other offset "
                                    "names begins at " +
                                        formatHex(start) + ", and the " + name + " is read from there"));
        if (zero == m_end)
            Fault(m_mended, "its " + name + " at " + formatHex(start) +
                                " has no zero byte before its end at " + formatHex(m_end) +
                                "; it is read to there");
    }

    // Each text that claims its offset, read as what the steps before decided about it, and what
    // contradicts it told. A text that runs past another text's offset without a zero byte: its
    // zero byte or that offset is damaged, and neither is borne out against the other; both texts
    // are read as stored, and told.
    void ReadEachClaim() {
        for (const std::size_t t : m_claims)
            if (m_state[t].own && m_state[t].runsInto != m_count) m_state[m_state[t].runsInto].runInto = true;
        for (const std::size_t t : m_claims) {
            if (t == m_mended) continue;
            const TextState& text = m_state[t];
            const std::string name = m_names[t];
            const uint64_t offset = m_offsets[t];
            if (text.doubt && text.runInto) {
                m_result.texts[t] = text.stored;
                continue;
            }
            if (text.doubt) {
                m_result.lost[t] = true;
                Fault(t, "the offset " + formatHex(offset) + " of its " + name +
                             (BeginsText(offset) ? " is also another text's, and which of them it begins is "
                                                   "not borne out"
                                                 : " does not begin right after a zero byte") +
                             "; the " + name + " is not read");
                continue;
            }
            if (text.runsInto != m_count) {
                m_result.texts[t] = text.stored;
                Fault(t, "its " + name + " at " + formatHex(offset) + " runs past the offset " +
                             formatHex(m_offsets[text.runsInto]) + " of its " + m_names[text.runsInto] +
                             " without a zero byte; both are read as their offsets bound them");
                continue;
            }
            m_result.texts[t] = Chars(m_bytes, offset, text.zero);
            if (text.zero == m_end) {
                Fault(t, "its " + name + " at " + formatHex(offset) + " has no zero byte before its end at " +
                             formatHex(m_end) + "; it is read to there");
                continue;
            }
            TellReadOtherwiseThanStored(t);
        }
    }

    // A text read up to its zero byte otherwise than as stored: what the stored bound gives is
    // told, unless that bound is the offset of a text told already.
    void TellReadOtherwiseThanStored(std::size_t t) {
        const TextState& text = m_state[t];
        if (m_result.texts[t] == text.stored || text.beforeSkipped) return;
        const auto i =
            static_cast<std::size_t>(std::find(m_present.begin(), m_present.end(), t) - m_present.begin());
        if (i + 1 < m_present.size() && m_state[m_present[i + 1]].doubt) return;
        const std::string name = m_names[t];
        const uint64_t offset = m_offsets[t];
        const uint64_t bound = std::min(NextOffset(i), m_end);
        if (bound > text.zero) {
            Fault(t, "its " + name + " at " + formatHex(offset) + " holds a zero byte at " +
                         formatHex(text.zero) + " before its end at " + formatHex(bound) +
                         "; it is read up to that zero byte");
            m_toldSpans.emplace_back(text.zero, bound);
        } else {
            Fault(t,
                  "its " + name + " at " + formatHex(offset) + " lies behind the offset " + formatHex(bound) +
                      " of the text after it, which leaves it no bytes; it is read up to its zero byte at " +
                      formatHex(text.zero));
        }
    }

    // The characters no offset names and no told span holds, told with the text before them.
    void TellUnnamedTexts() {
        if (m_skipped || m_mended != m_count) return;
        for (const uint64_t at : m_unnamed) {
            if (std::any_of(m_toldSpans.begin(), m_toldSpans.end(),
                            [at](const auto& span) { return at >= span.first && at < span.second; }))
                continue;
            // The text before it in the record, which its characters are told with.
            std::size_t owner = m_present.front();
            for (const std::size_t t : m_claims)
                if (m_offsets[t] <= at) owner = t;
            Fault(owner, "its bytes from " + formatHex(at) + " to " +
                             formatHex(FirstZero(m_bytes, at, m_end)) + " hold a text that no offset names");
        }
    }

    const uint64_t m_headerSize;
    const std::vector<uint64_t>& m_offsets;
    const char* const* m_names;
    const std::size_t m_count;
    const uint64_t m_end;
    const uint8_t* m_bytes;
    KvfRecordTexts m_result;
    std::vector<TextState> m_state;
    std::vector<std::size_t> m_present;  // texts whose offsets lie inside the record, in field order
    bool m_skipped = false;              // an offset lies outside the record
    std::vector<std::size_t> m_claims;   // present texts that claim the bytes at their offset
    std::vector<uint64_t> m_unnamed;     // starts of zero-ended texts no own offset begins
    std::size_t m_mended = m_count;      // the text read from the one unnamed text; the count when none
    // Characters told with the text whose span holds them.
    std::vector<std::pair<uint64_t, uint64_t>> m_toldSpans;
};

}  // namespace

KvfRecordTexts ReadZeroEndedTexts(const GVL::GENERIC::RecordView& view, uint64_t headerSize,
                                  const std::vector<uint64_t>& offsets, const char* const* names) {
    return TextReading(view, headerSize, offsets, names).Read();
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
