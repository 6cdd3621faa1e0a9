#pragma once
// The states the project's Tarnex writer leaves a file in between two of its writes, recorded
// while it writes: install a WriterStateRecorder (ScopedTarnexHooks), drive the writer, and
// `states` holds the bytes of the file after each write, in order.
//
//   auto recorder = std::make_shared<WriterStateRecorder>();
//   {
//       Tarnex::ScopedTarnexHooks scope(recorder);
//       Tarnex::CTarnex writer(path, false, Tarnex::TarnexAccess::ReadWrite);
//       writer.AddDataBlockDirect(...);
//   }
//   for (const auto& bytes : recorder->states) ...
//
// Only for tests that link the container library.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backends/klo/tarnex/tarnex_hooks.h"

namespace lumivane {
namespace test {

class WriterStateRecorder : public Tarnex::CTarnexHooks {
public:
    void Wrote(const std::string& path) override {
        std::ifstream file(std::filesystem::path(path), std::ios::binary);
        states.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    /// Plenty of free space, whatever the disk holds.
    void GetFreeBytesOn(const std::string&, uint64_t& bytes) override { bytes = uint64_t{1} << 40; }

    std::vector<std::vector<uint8_t>> states;
};

}  // namespace test
}  // namespace lumivane
