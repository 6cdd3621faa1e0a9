#pragma once
// LazyMember<T>: one costly part of a spectrum (its parameters, its profile data, its line
// data), built on first request by a stored factory and then handed out again for as long as
// some caller still holds it.
//
// Only a weak reference is kept, so the arrays of a spectrum live exactly as long as a caller
// holds them: a converter walking thousands of spectra does not accumulate their data. A part
// asked for again after every holder released it is built again.
//
// Get may be called from any thread; the member's own mutex makes the cache check and the build
// one step, so concurrent callers receive one object. A factory usually calls the analysis
// reader, which takes the reader's mutex: the order is always this member's mutex first, the
// reader's second.
//
// The member lives inside its owner and is neither copied nor moved: factories capture the
// owner by plain pointer.

#include <functional>
#include <memory>
#include <mutex>

#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {

template <class T>
class LazyMember {
public:
    using Pointer = std::shared_ptr<const T>;
    using Factory = std::function<Pointer()>;

    explicit LazyMember(Factory factory) : m_factory(std::move(factory)) {}
    LazyMember(const LazyMember&) = delete;
    LazyMember& operator=(const LazyMember&) = delete;
    LazyMember(LazyMember&&) = delete;
    LazyMember& operator=(LazyMember&&) = delete;
    // Members are declared so that the factory goes first, then the mutex, then the cache.
    ~LazyMember() = default;

    /// The part held by some caller, or a new one from the factory. An empty factory result is
    /// returned as empty and the next call asks the factory again. A failing lock raises the
    /// standard system error unchanged; a failure of the factory leaves through
    /// TranslateCurrentException with the mutex released and the cache as it was.
    Pointer Get() const {
        std::unique_lock<std::mutex> lock(m_mutex);
        try {
            if (Pointer held = m_cache.lock()) return held;
            Pointer built = m_factory();  // an empty factory raises std::bad_function_call
            m_cache = built;
            return built;
        } catch (...) {
            lock.unlock();
            TranslateCurrentException();
        }
    }

private:
    // Destroyed in reverse order: the factory first, the mutex, the cache last.
    mutable std::weak_ptr<const T> m_cache;
    mutable std::mutex m_mutex;
    Factory m_factory;
};

}  // namespace OMRA
}  // namespace QORV
