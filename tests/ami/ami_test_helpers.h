#pragma once
// Shared pieces of the Calibrator.ami reader tests: reading a record from builder bytes, the
// exception texts, and the reader's log lines.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/binaryio/src/lib/heap_binary.h"
#include "foundation/binaryio/src/lib/stream_error.h"

namespace lumivane {
namespace test {

/// Runs `read` over a heap stream of `bytes` and answers how many bytes it left unread.
inline uint64_t ReadRecord(const std::vector<uint8_t>& bytes,
                           const std::function<void(qorv::binaryio::IBinaryBase&)>& read) {
    qorv::binaryio::IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    read(in);
    return in.doGetSize() - in.doGetReadPos();
}

/// The what() text of what `action` throws as E; a failure when it throws nothing.
template <class E>
std::string ThrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.what();
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

/// The stream library's failure code of what `action` throws; -1 when it throws none.
inline int StreamFailureCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const qorv::binaryio::BinaryFailure& e) {
        return e.code().value();
    }
    return -1;
}

/// Runs `action` and returns what the reader logged meanwhile (the test program's logging
/// configuration sends the reader's loggers to standard error).
inline std::string LoggedBy(const std::function<void()>& action) {
    testing::internal::CaptureStderr();
    try {
        action();
    } catch (...) {
        testing::internal::GetCapturedStderr();
        throw;
    }
    return testing::internal::GetCapturedStderr();
}

}  // namespace test
}  // namespace lumivane
