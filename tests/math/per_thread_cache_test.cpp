// Per-thread values owned by an object: one value per thread, nothing lost however many
// objects a thread uses, fresh values for copies, concurrent first use from many threads.

#include "math-base/src/lib/per_thread_cache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using qorv::math::detail::PerThread;

namespace {

TEST(PerThread, EachThreadHasItsOwnValue) {
    const PerThread<int> value;
    value.Get() = 5;
    int seen = -1;
    // The join comes before the checks, so reading seen here cannot race with the thread. It
    // starts at -1, so a 0 must have come from the thread's own fresh value.
    std::thread([&] {
        seen = value.Get();
        value.Get() = 7;
    }).join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(value.Get(), 5);
}

TEST(PerThread, CopiesAndAssignedObjectsStartAfresh) {
    PerThread<int> value;
    value.Get() = 5;
    const PerThread<int> copy(value);
    EXPECT_EQ(copy.Get(), 0);
    PerThread<int> assigned;
    assigned.Get() = 3;
    assigned = value;
    EXPECT_EQ(assigned.Get(), 0);
    value = PerThread<int>();
    EXPECT_EQ(value.Get(), 0);
}

TEST(PerThread, NoValueIsLostWithManyObjectsInUse) {
    std::vector<PerThread<int>> values(100);
    for (int round = 1; round <= 3; ++round) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Before round 3 the object with i = 7 must hold 14, from two earlier additions of 7.
            // A value dropped while the other 99 objects were in use would read 0 again.
            EXPECT_EQ(values[i].Get(), (round - 1) * static_cast<int>(i));
            values[i].Get() += static_cast<int>(i);
        }
    }
}

TEST(PerThread, ManyThreadsStartUsingOneObjectAtOnce) {
    std::vector<PerThread<long>> values(20);
    std::vector<std::vector<long>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        // t is copied because the loop goes on changing it; the vectors are shared by reference,
        // and a thread writes to its own seen[t], so no lock is needed.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 500; ++round) {
                for (const auto& v : values) v.Get() += static_cast<long>(t) + 1;
            }
            for (const auto& v : values) seen[t].push_back(v.Get());
        });
    }
    for (auto& th : threads) th.join();
    for (std::size_t t = 0; t < seen.size(); ++t) {
        // Thread 2 adds 3 in each of 500 rounds, so it must find 1500 in all 20 objects.
        EXPECT_EQ(seen[t], std::vector<long>(values.size(), 500 * (static_cast<long>(t) + 1))) << t;
    }
    for (const auto& v : values) EXPECT_EQ(v.Get(), 0);  // this thread never used them
}

}  // namespace
