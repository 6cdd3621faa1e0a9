#pragma once
// Per-thread state of shared, read-only objects (search cursors of function evaluation).
//
// Evaluation of one function object runs from many threads at once without a lock, so the
// only state it changes, where the next search starts, lives in a small table per thread
// instead of in the object. Entries are keyed by a CacheKey, an identity that is unique for
// the life of the process and is never reused, so a thread never picks up the state of
// another object, of a copy, or of a destroyed object whose memory was reused.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qorv {
namespace math {
namespace detail {

/// Identity of an object in per-thread tables. Every construction, copy and assignment takes
/// a new identity, so a copy starts with fresh per-thread state.
class CacheKey {
public:
    CacheKey() noexcept : m_nId(Next()) {}
    CacheKey(const CacheKey&) noexcept : m_nId(Next()) {}
    CacheKey& operator=(const CacheKey&) noexcept {
        m_nId = Next();
        return *this;
    }

    std::uint64_t Id() const noexcept { return m_nId; }

private:
    static std::uint64_t Next() noexcept {
        static std::atomic<std::uint64_t> counter{0};
        return counter.fetch_add(1, std::memory_order_relaxed) + 1;  // 0 marks a free slot
    }

    std::uint64_t m_nId;
};

/// A table of `Slots` values of type T per thread, one table per Tag. Get returns the calling
/// thread's value for a key, a value-initialised T the first time the thread asks for that key.
/// When a thread works with more than `Slots` objects at once, the least recently claimed entry
/// is reused and its object starts afresh on its next use in that thread.
///
/// The reference stays valid until the next Get of the same table on the same thread.
template <class Tag, class T, std::size_t Slots = 16>
class PerThreadCache {
    static_assert(Slots > 0, "a per-thread cache needs at least one slot");

public:
    static T& Get(const CacheKey& key) {
        Table& table = Local();
        const std::uint64_t id = key.Id();
        if (table.keys[table.last] == id) return table.values[table.last];
        for (std::size_t i = 0; i < Slots; ++i) {
            if (table.keys[i] == id) {
                table.last = i;
                return table.values[i];
            }
        }
        const std::size_t slot = table.next;
        table.next = (slot + 1) % Slots;
        table.keys[slot] = id;
        table.values[slot] = T{};
        table.last = slot;
        return table.values[slot];
    }

private:
    struct Table {
        std::uint64_t keys[Slots] = {};
        T values[Slots] = {};
        std::size_t last = 0;
        std::size_t next = 0;
    };

    static Table& Local() {
        thread_local Table table;
        return table;
    }
};

}  // namespace detail
}  // namespace math
}  // namespace qorv
