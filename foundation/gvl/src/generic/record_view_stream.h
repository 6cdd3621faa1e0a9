#pragma once
// A GVL input stream over a checked record view, for records stored in stream form (magic,
// version, then fields of varying length) that are read with the stream operators.
//
//   const RecordView view(payload.GetData(), payload.GetSize(), "analysis record", Throw, base);
//   RecordViewStream in(view);
//   in >> record;
//
// Every read goes through the view: a read past the record's end, a length or count beyond the
// bytes left (refused before anything is allocated or read) and a stored size no 32-bit count
// can hold all fail through the view's handler, which names the record, the file offset of the
// read and the bytes wanted and left. The stream owns nothing; the view's bytes must outlive it.

#include <cstdint>
#include <optional>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/record_view.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

class RecordViewStream : public IRanAccessBinary {
public:
    explicit RecordViewStream(const RecordView& view) noexcept : m_view(view) {}
    ~RecordViewStream() override = default;

    /// Copies `count` bytes and advances; a read the view does not hold fails and stays.
    void doRead(uint8_t* destination, uint32_t count) override;
    [[nodiscard]] uint32_t doReadSome(uint8_t* destination, uint32_t count) override;
    /// Advances by `count`, never past the end; kSkipToEnd moves to the end.
    void doSkip(uint32_t count) override;
    bool doIsEOF() override { return m_position >= m_view.size(); }
    std::optional<uint64_t> doGetRemaining() override { return m_view.size() - m_position; }
    /// Fails through the view unless `count` bytes remain.
    bool doRequire(uint64_t count) override;
    /// Fails through the view as a read of `size` bytes at the current position.
    [[noreturn]] void doRefuseStoredSize(uint64_t size) override;

    uint64_t doGetReadPos() override { return m_position; }
    /// Positions inside the record only; any other target fails through the view.
    void doSetReadPos(int32_t origin, int64_t offset) override;
    uint64_t doGetSize() override { return m_view.size(); }

    /// The view the stream reads.
    const RecordView& View() const noexcept { return m_view; }

private:
    RecordView m_view;
    uint64_t m_position = 0;
};

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
