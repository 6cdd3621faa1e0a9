#pragma once
// Whether the tests are built with the address and undefined-behaviour sanitizers. Their runtime
// needs descriptors of its own (UBSan checks an object's dynamic type by writing it to a pipe),
// so a process left without a free descriptor cannot run under them: tests of that case skip.

namespace lumivane {
namespace test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

}  // namespace test
}  // namespace lumivane
