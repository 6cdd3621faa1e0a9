#pragma once
// What the test KVF factory plug-in (test_kvf_tarro.cpp) records of the calls it receives; the
// tests read it through the plug-in's export LmvTestKvfTarro_State.

#include <string>

namespace lumivane {
namespace test {

struct KvfTarroPluginState {
    int initCalls = 0;
    int registerCalls = 0;
    const void* serializationFactory = nullptr;  ///< the factory last handed to the plug-in
    std::string compressorGuid;                  ///< the text last given to CreateKVFTarroFactory
    int created = 0;
    int deleted = 0;
    const void* lastCreated = nullptr;
};

}  // namespace test
}  // namespace lumivane

/// The plug-in's export that hands out its state.
inline constexpr const char* kKvfTarroStateExport = "LmvTestKvfTarro_State";
using KvfTarroStateFunction = lumivane::test::KvfTarroPluginState* (*)();
