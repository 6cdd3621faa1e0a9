#pragma once
// Per-thread state of shared, read-only objects (search cursors of function evaluation).
//
// Evaluation of one function object runs from many threads at once without a lock, so the
// only state it changes, where the next search starts, is kept per thread. Lookups are keyed
// by a CacheKey, an identity that is unique for the life of the process and is never reused,
// so a thread never picks up the state of another object, of a copy, or of a destroyed object
// whose memory was reused.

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

/// A serial number of the calling thread, unique for the life of the process and never reused
/// (unlike std::thread::id, which a new thread may inherit from one that has ended).
inline std::uint64_t ThreadSerial() noexcept {
    static std::atomic<std::uint64_t> counter{0};
    thread_local const std::uint64_t serial = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    return serial;
}

/// One value of type T per thread, owned by the object that holds this member.
///
/// Unlike PerThreadCache, nothing is ever dropped: each thread's value lives in a node that the
/// owning object keeps until it is destroyed, so state whose loss could change a result (the
/// search cursors of overlapping elements) survives any number of objects in use on a thread.
/// A small per-thread table of recently used objects makes the common lookup a single compare;
/// an object missing from it is found in its own list (one node per thread that used it).
///
/// Get is safe from several threads at once. Copies and assignment start afresh (no values, a
/// new identity); they, like destruction, must not overlap with Get from another thread.
template <class T, std::size_t Slots = 16>
class PerThread {
    static_assert(Slots > 0, "a per-thread table needs at least one slot");

public:
    PerThread() noexcept = default;
    PerThread(const PerThread&) noexcept {}
    PerThread& operator=(const PerThread& other) noexcept {
        if (this != &other) {
            Clear();
            m_key = CacheKey();  // stale table entries of the old identity never match again
        }
        return *this;
    }
    ~PerThread() { Clear(); }

    /// The calling thread's value, value-initialised on the thread's first call. The reference
    /// stays valid until this object is destroyed or assigned.
    T& Get() const {
        Table& table = Local();
        const std::uint64_t id = m_key.Id();
        if (table.keys[table.last] == id) return table.nodes[table.last]->value;
        for (std::size_t i = 0; i < Slots; ++i) {
            if (table.keys[i] == id) {
                table.last = i;
                return table.nodes[i]->value;
            }
        }
        Node* node = FindOrAdd();
        const std::size_t slot = table.next;
        table.next = (slot + 1) % Slots;
        table.keys[slot] = id;
        table.nodes[slot] = node;
        table.last = slot;
        return node->value;
    }

private:
    struct Node {
        std::uint64_t thread;
        Node* next;
        T value;
    };
    struct Table {
        std::uint64_t keys[Slots] = {};
        Node* nodes[Slots] = {};
        std::size_t last = 0;
        std::size_t next = 0;
    };

    static Table& Local() {
        thread_local Table table;
        return table;
    }

    /// The calling thread's node in this object's list, added when missing. Only the calling
    /// thread adds a node for itself, so a concurrent push by another thread cannot duplicate it.
    Node* FindOrAdd() const {
        const std::uint64_t me = ThreadSerial();
        Node* head = m_head.load(std::memory_order_acquire);
        for (Node* n = head; n != nullptr; n = n->next) {
            if (n->thread == me) return n;
        }
        Node* node = new Node{me, head, T{}};
        while (!m_head.compare_exchange_weak(node->next, node, std::memory_order_release,
                                             std::memory_order_acquire)) {
        }
        return node;
    }

    void Clear() noexcept {
        Node* n = m_head.exchange(nullptr, std::memory_order_acq_rel);
        while (n != nullptr) {
            Node* next = n->next;
            delete n;
            n = next;
        }
    }

    CacheKey m_key;
    mutable std::atomic<Node*> m_head{nullptr};
};

/// A table of `Slots` values of type T per thread, one table per Tag. Get returns the calling
/// thread's value for a key, a value-initialised T the first time the thread asks for that key.
/// When a thread works with more than `Slots` objects at once, the least recently claimed entry
/// is reused and its object starts afresh on its next use in that thread: use it only for state
/// whose loss costs time, never a different result (PerThread keeps every value).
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
