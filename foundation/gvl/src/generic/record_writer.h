#pragma once
// The writing twin of RecordView (record_view.h): a checked view over a record being laid out
// in memory, so that no field is stored without its check and a refused store knows which record
// it was writing, where, and how many bytes it wanted.
//
//   std::array<uint8_t, 16> head{};
//   RecordWriter out(head.data(), head.size(), "block head", ThrowKvfBlockFault);
//   out.Store<uint32_t>(0, size);                 // little-endian, checked
//   out.Put(identifier).Put(uint16_t{0});         // at the write position, which then moves on
//   out.StoreArray(4, values.data(), count);      // a run of values, one check
//
// The view owns nothing: whoever makes it keeps the bytes alive. Offsets are 64-bit and relative
// to the view; `Base()` is where the view starts in its file. Stores are made as the host holds
// the value, which is little-endian (the assertion below), as the formats store their fields.
//
// A refused store calls the handler the owning library passes (the same RecordFault as a
// refused read); a handler that returns is a programming error and the view ends the process
// rather than write out of bounds. For a record whose size is fixed by the code that lays it out,
// `ThrowRecordLayoutFault` reports the fault as the programming error it is.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/gvl/src/generic/record_view.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

/// Throws std::logic_error naming the fault: for records whose size the writing code fixes.
[[noreturn]] inline void ThrowRecordLayoutFault(const RecordFault& fault) {
    throw std::logic_error("record laid out past its end: " + DescribeRecordFault(fault));
}

class RecordWriter {
public:
    /// A view of `size` bytes at `data` (null holds no bytes), named `kind` (text that outlives
    /// the view), whose first byte lies at `base` in its file.
    RecordWriter(void* data, uint64_t size, const char* kind, RecordFaultHandler fail,
                 uint64_t base = 0) noexcept
        : m_data(data != nullptr ? static_cast<uint8_t*>(data) : nullptr),
          m_size(data != nullptr ? size : 0),
          m_base(base),
          m_kind(kind != nullptr ? kind : "record"),
          m_fail(fail) {}

    uint64_t size() const noexcept { return m_size; }
    const char* Kind() const noexcept { return m_kind; }
    uint64_t Base() const noexcept { return m_base; }
    /// Where Put stores next, relative to the view.
    uint64_t Position() const noexcept { return m_position; }

    /// True when `count` bytes at `offset` lie inside the view; no offset or count wraps.
    bool Holds(uint64_t offset, uint64_t count) const noexcept {
        return offset <= m_size && count <= m_size - offset;
    }

    /// Stores `value` little-endian at `offset`. `T` is an integer, a floating-point number or a
    /// plain record structure laid out as in the file.
    template <class T>
    void Store(uint64_t offset, const T& value) {
        static_assert(std::is_trivially_copyable<T>::value, "Store writes plain values only");
        Require(offset, sizeof(T));
        std::memcpy(m_data + offset, &value, sizeof(T));
    }

    /// Stores `count` values of `T` one after the other from `offset`, with one check.
    template <class T>
    void StoreArray(uint64_t offset, const T* values, uint64_t count) {
        static_assert(std::is_trivially_copyable<T>::value, "StoreArray writes plain values only");
        if (count > UINT64_MAX / sizeof(T)) Fail(offset, UINT64_MAX);
        Copy(offset, values, count * sizeof(T));
    }

    /// Copies `count` bytes from `source` to `offset`.
    void Copy(uint64_t offset, const void* source, uint64_t count) {
        Require(offset, count);
        if (count != 0) std::memcpy(m_data + offset, source, static_cast<std::size_t>(count));
    }

    /// Stores `value` at the write position and moves it past the value.
    template <class T>
    RecordWriter& Put(const T& value) {
        Store(m_position, value);
        m_position += sizeof(T);
        return *this;
    }

    /// Copies `count` bytes at the write position and moves it past them.
    RecordWriter& PutBytes(const void* source, uint64_t count) {
        Copy(m_position, source, count);
        m_position += count;
        return *this;
    }

    /// The nested block of `length` bytes at `offset`, checked against this view, named `kind`
    /// (this view's kind when null); its write position is its start.
    RecordWriter Sub(uint64_t offset, uint64_t length, const char* kind = nullptr) {
        Require(offset, length);
        return RecordWriter(m_data + offset, length, kind != nullptr ? kind : m_kind, m_fail,
                            m_base + offset);
    }

    /// A pointer to `count` writable bytes at `offset`, checked; for bulk writes.
    uint8_t* Bytes(uint64_t offset, uint64_t count) {
        Require(offset, count);
        return m_data + offset;
    }

    /// Fails as a refused store of `wanted` bytes at `offset` would.
    [[noreturn]] void Fail(uint64_t offset, uint64_t wanted) const {
        const uint64_t left = offset <= m_size ? m_size - offset : 0;
        m_fail(RecordFault{m_kind, m_base + offset, wanted, left});
        std::abort();  // a handler that returns would leave the caller writing out of bounds
    }

    /// Fails unless `count` bytes at `offset` lie inside the view.
    void Require(uint64_t offset, uint64_t count) const {
        if (!Holds(offset, count)) Fail(offset, count);
    }

private:
    uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_base;
    const char* m_kind;
    RecordFaultHandler m_fail;
    uint64_t m_position = 0;
};

/// Appends the bytes of `value` (a plain value or record structure, little-endian as stored) to
/// `out`: for records whose length follows from their fields.
template <class T>
void AppendRecord(std::vector<uint8_t>& out, const T& value) {
    static_assert(std::is_trivially_copyable<T>::value, "AppendRecord writes plain values only");
    const auto* first = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), first, first + sizeof(T));
}

/// Appends `count` bytes from `source` to `out`.
inline void AppendBytes(std::vector<uint8_t>& out, const void* source, std::size_t count) {
    const auto* first = static_cast<const uint8_t*>(source);
    if (count != 0) out.insert(out.end(), first, first + count);
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
