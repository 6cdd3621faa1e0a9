#pragma once
// IHistoryBinary reads through another input stream (the source, not owned) and, while "keep"
// is set, keeps every byte it fetched so that SetReadPos can move back over them. Record
// readers use it to test a leading magic and, when it is not the expected one, to read the
// same bytes again in an older layout.
//
// The history stream starts with its own FormatFlags (the default) and writes them back into
// the source when it is destroyed; a caller that must keep the source's flags saves them before
// and restores them after the history stream is gone.

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

class IHistoryBinary : public IBinaryBase {
public:
    IHistoryBinary(IBinaryBase& source, bool keep);
    IHistoryBinary(const IHistoryBinary&) = delete;
    IHistoryBinary& operator=(const IHistoryBinary&) = delete;
    /// Copies this stream's FormatFlags into the source's.
    ~IHistoryBinary() override;

    /// Reads from the history first, then from the source; receiving fewer than `count` bytes
    /// raises GVL code 21 (the bytes that did arrive stay consumed).
    void doRead(uint8_t* destination, uint32_t count) override;
    [[nodiscard]] uint32_t doReadSome(uint8_t* destination, uint32_t count) override;
    void doSkip(uint32_t count) override;
    /// At the end of the history and at the end of the source.
    bool doIsEOF() override;
    /// What is left in the history plus what the source has left, when the source can tell.
    std::optional<uint64_t> doGetRemaining() override;

    /// Moves the cursor inside the history; beyond what was fetched raises GVL code 24.
    void SetReadPos(uint32_t position);
    /// Whether fetched bytes are kept; bytes already kept stay when it is cleared.
    void SetKeep(bool keep) noexcept { m_keep = keep; }
    bool GetKeep() const noexcept { return m_keep; }

private:
    /// Copies what is left in the history (at most `count` bytes) and returns how many.
    uint32_t TakeFromHistory(uint8_t* destination, uint32_t count);
    /// Appends up to `count` bytes of the source to the history, moving the cursor with them.
    uint32_t FetchIntoHistory(uint32_t count);
    /// The shared steps of doRead and doReadSome.
    uint32_t ReadThrough(uint8_t* destination, uint32_t count);

    IBinaryBase& m_source;
    std::vector<uint8_t> m_history;  // its size is the number of valid bytes
    bool m_keep;
    uint32_t m_cursor = 0;
};

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
