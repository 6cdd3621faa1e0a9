// The conversion engine's tests. The fake analysis's opener is registered under the KVF and
// Voxen formats before any other static initialiser runs, so it wins over the back ends' own
// openers (the first registration of a format stays).

#include <gtest/gtest.h>

#include "tests/app_engine/engine_test_support.h"
#include "tests/support/fake_acquired_data.h"

namespace {

struct FakeOpenerRegistration {
    FakeOpenerRegistration() : registered(lumivane::test::RegisterFakeOpeners()) {}
    bool registered;
};

__attribute__((init_priority(101))) FakeOpenerRegistration g_fakeOpeners;

}  // namespace

namespace lumivane {
namespace test {

bool FakeOpenersRegistered() { return g_fakeOpeners.registered; }

}  // namespace test
}  // namespace lumivane

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
