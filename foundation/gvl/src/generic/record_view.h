#pragma once
// The checked view over one record of a binary file held in memory: every field at a fixed
// offset is checked and loaded in one call, so no load can be written without its check, and a
// failure knows which record it was reading, where, and how many bytes it wanted.
//
//   RecordView view(bytes.data(), bytes.size(), "spectrum table", ThrowKvfRecordFault, fileOffset);
//   const uint32_t count = view.Load<uint32_t>(4);          // little-endian, checked
//   const std::string name = view.Text(8, 32);              // checked, trailing NULs dropped
//   const RecordView entry = view.Sub(first, entryLength);  // nested block, checked against this one
//
// The view owns nothing: whoever makes it keeps the bytes alive and unchanged. Offsets are
// 64-bit and relative to the view; `Base()` is where the view starts in its file, so a failure
// reports the file offset of the read that failed. The view never allocates except for Text.
//
// The foundation knows no library's exceptions: each owning library passes a handler that throws
// its own "reading incomplete" error from the RecordFault it is given. A handler that returns is
// a programming error; the view then ends the process rather than read out of bounds.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are loaded as stored, little-endian");

namespace QORV {
namespace GVL {
namespace GENERIC {

/// What a refused read of a RecordView asked for.
struct RecordFault {
    const char* kind;  ///< the record kind the view was made for ("spectrum table")
    uint64_t offset;   ///< file offset of the first byte asked for (view base + relative offset)
    uint64_t wanted;   ///< bytes asked for
    uint64_t left;     ///< bytes the view holds from that offset (0 when the offset is past its end)
};

/// The fault as text: "spectrum table at 0x1c0: 0x4000 bytes needed, 0x120 left".
inline std::string DescribeRecordFault(const RecordFault& fault) {
    char text[96];
    std::snprintf(text, sizeof text, " at 0x%" PRIx64 ": 0x%" PRIx64 " bytes needed, 0x%" PRIx64 " left",
                  fault.offset, fault.wanted, fault.left);
    return std::string(fault.kind != nullptr ? fault.kind : "record") + text;
}

/// Throws the owning library's "reading incomplete" error; never returns.
using RecordFaultHandler = void (*)(const RecordFault&);

class RecordView {
public:
    /// A view of `size` bytes at `data` (null reads as no bytes), named `kind` (a string literal
    /// or other text that outlives the view), whose first byte lies at `base` in its file.
    RecordView(const void* data, uint64_t size, const char* kind, RecordFaultHandler fail,
               uint64_t base = 0) noexcept
        : m_data(data != nullptr ? static_cast<const uint8_t*>(data) : nullptr),
          m_size(data != nullptr ? size : 0),
          m_base(base),
          m_kind(kind != nullptr ? kind : "record"),
          m_fail(fail) {}

    uint64_t size() const noexcept { return m_size; }
    const char* Kind() const noexcept { return m_kind; }
    /// The file offset of the view's first byte.
    uint64_t Base() const noexcept { return m_base; }

    /// True when `count` bytes at `offset` lie inside the view; no offset or count wraps.
    bool Holds(uint64_t offset, uint64_t count) const noexcept {
        return offset <= m_size && count <= m_size - offset;
    }

    /// The `T` stored little-endian at `offset`; a `T` the view does not hold fails. `T` is an
    /// integer, a floating-point number or a plain record structure laid out as in the file.
    template <class T>
    T Load(uint64_t offset) const {
        static_assert(std::is_trivially_copyable<T>::value, "Load reads plain values only");
        Require(offset, sizeof(T));
        T value;
        std::memcpy(&value, m_data + offset, sizeof(T));
        return value;
    }

    /// Copies `count` bytes at `offset` to `destination`.
    void Copy(uint64_t offset, void* destination, uint64_t count) const {
        Require(offset, count);
        if (count != 0) std::memcpy(destination, m_data + offset, static_cast<std::size_t>(count));
    }

    /// The `length` bytes at `offset` as text, trailing NULs dropped (a fixed-width text field).
    std::string Text(uint64_t offset, uint64_t length) const {
        Require(offset, length);
        const char* first = reinterpret_cast<const char*>(m_data + offset);
        std::size_t n = static_cast<std::size_t>(length);
        while (n != 0 && first[n - 1] == '\0') --n;
        return std::string(first, n);
    }

    /// The nested block of `length` bytes at `offset`, checked against this view, named `kind`
    /// (this view's kind when null).
    RecordView Sub(uint64_t offset, uint64_t length, const char* kind = nullptr) const {
        Require(offset, length);
        return RecordView(m_data + offset, length, kind != nullptr ? kind : m_kind, m_fail, m_base + offset,
                          true);
    }

    /// The bytes from `offset` to the end of the view, as a nested block.
    RecordView From(uint64_t offset, const char* kind = nullptr) const {
        Require(offset, 0);
        return Sub(offset, m_size - offset, kind);
    }

    /// A pointer to `count` bytes at `offset`, checked; for bulk reads into arrays.
    const uint8_t* Bytes(uint64_t offset, uint64_t count) const {
        Require(offset, count);
        return m_data + offset;
    }

    /// Fails as a refused read of `wanted` bytes at `offset` would: for a length or count the
    /// record declares that its own bytes contradict.
    [[noreturn]] void Fail(uint64_t offset, uint64_t wanted) const {
        const uint64_t left = offset <= m_size ? m_size - offset : 0;
        m_fail(RecordFault{m_kind, m_base + offset, wanted, left});
        std::abort();  // a handler that returns would leave the caller reading out of bounds
    }

    /// Fails unless `count` bytes at `offset` lie inside the view.
    void Require(uint64_t offset, uint64_t count) const {
        if (!Holds(offset, count)) Fail(offset, count);
    }

private:
    RecordView(const uint8_t* data, uint64_t size, const char* kind, RecordFaultHandler fail, uint64_t base,
               bool) noexcept
        : m_data(size != 0 ? data : nullptr), m_size(size), m_base(base), m_kind(kind), m_fail(fail) {}

    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_base;
    const char* m_kind;
    RecordFaultHandler m_fail;
};

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
