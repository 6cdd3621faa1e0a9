/*
 * Exercises a holder that builds its object through a factory on the first Get and shares it with
 * the callers. The factories count their calls, so a test tells a shared object from a rebuilt one
 * by the count or by the serial the object carries. The object lives as long as some caller holds
 * it, and the next Get after that builds anew. Empty results and exceptions leave nothing behind,
 * so the following Get calls the factory again.
 */
#include "omra/src/omrahelper/lazy_member.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "omra/src/omrabase/omra_exception.h"

using QORV::OMRA::COMRAContentException;
using QORV::OMRA::LazyMember;

namespace {

struct Part {
    int serial;
};

// A factory that counts its calls and numbers the parts it builds.
struct CountingFactory {
    // Held through a shared pointer because Make captures by value: a plain int would be copied
    // into the function, and the test would go on reading 0.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::function<std::shared_ptr<const Part>()> Make() const {
        auto counter = calls;
        return [counter] { return std::make_shared<const Part>(Part{++*counter}); };
    }
};

}  // namespace

TEST(LazyMemberTest, HandsOutOneObjectWhileHeldAndRebuildsAfterRelease) {
    CountingFactory factory;
    LazyMember<Part> member(factory.Make());

    auto first = member.Get();
    auto second = member.Get();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(*factory.calls, 1);

    // Both pointers have to go. If either one stayed, the object would still be alive and Get
    // would return it again with serial 1.
    first.reset();
    second.reset();
    auto rebuilt = member.Get();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->serial, 2);
    EXPECT_EQ(*factory.calls, 2);
}

TEST(LazyMemberTest, EmptyResultIsNotCached) {
    int calls = 0;
    LazyMember<Part> member([&calls]() -> std::shared_ptr<const Part> {
        ++calls;
        // The first call yields nothing and the second a part with serial 2, so a cached empty
        // result would show up as a null second Get.
        return calls == 1 ? nullptr : std::make_shared<const Part>(Part{calls});
    });
    EXPECT_EQ(member.Get(), nullptr);
    auto part = member.Get();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->serial, 2);
}

TEST(LazyMemberTest, FailureIsTranslatedReleasesTheLockAndCachesNothing) {
    int calls = 0;
    LazyMember<Part> member([&calls]() -> std::shared_ptr<const Part> {
        ++calls;
        if (calls == 1) throw COMRAContentException(137, "part.cpp", 1, "cannot build");
        if (calls == 2) throw std::runtime_error("standard failure");
        return std::make_shared<const Part>(Part{calls});
    });
    // A data-access exception keeps its type and code; a standard one passes unchanged. Each
    // following Get on the same thread must not deadlock on the member's mutex.
    try {
        member.Get();
        FAIL() << "no exception";
    } catch (const COMRAContentException& error) {
        EXPECT_EQ(error.GetErrorCode(), 137);
    }
    EXPECT_THROW(member.Get(), std::runtime_error);
    auto part = member.Get();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->serial, 3);
}

TEST(LazyMemberTest, EmptyFactoryRaisesBadFunctionCall) {
    // A null factory is accepted at construction; the empty std::function throws only when Get
    // calls it.
    LazyMember<Part> member(nullptr);
    EXPECT_THROW(member.Get(), std::bad_function_call);
}

TEST(LazyMemberTest, PartOutlivesTheMember) {
    std::shared_ptr<const Part> kept;
    {
        LazyMember<Part> member([] { return std::make_shared<const Part>(Part{7}); });
        kept = member.Get();
    }
    EXPECT_EQ(kept->serial, 7);
}

TEST(LazyMemberTest, ConcurrentCallersReceiveOneObject) {
    // Atomic because a member that failed to serialise its callers would run the factory on
    // several threads at once.
    std::atomic<int> calls{0};
    LazyMember<Part> member([&calls] {
        ++calls;
        return std::make_shared<const Part>(Part{1});
    });
    constexpr int kThreads = 8;
    // Sized before the threads start, so each thread writes its own element and no reallocation
    // moves the slots under them.
    std::vector<std::shared_ptr<const Part>> results(kThreads);
    // Every result is kept until all threads are done, so exactly one build may happen.
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&member, &results, i] { results[static_cast<size_t>(i)] = member.Get(); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(calls.load(), 1);
    for (const auto& result : results) EXPECT_EQ(result.get(), results[0].get());
}
