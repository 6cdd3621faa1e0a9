#pragma once
// What a call throws, for the KVF tests that check the data-access exception and its code.

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "omra/src/omrabase/omra_exception.h"

namespace lumivane {
namespace test {

/// Runs `call` and returns the data-access exception of type E it throws (a failure otherwise).
template <class E, class Call>
E Thrown(Call&& call) {
    try {
        call();
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another exception: " << e.what();
        throw;
    }
    ADD_FAILURE() << "nothing thrown";
    throw std::logic_error("nothing thrown");
}

/// The code of the COMRAContentException that `call` throws; -1 when it throws none.
template <class Call>
int32_t ContentErrorCode(Call&& call) {
    try {
        call();
    } catch (const QORV::OMRA::COMRAContentException& e) {
        return e.GetErrorCode();
    }
    return -1;
}

}  // namespace test
}  // namespace lumivane
