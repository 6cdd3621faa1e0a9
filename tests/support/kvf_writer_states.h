#pragma once
// The states the project's KVF writer leaves an analysis folder in, recorded while it writes:
// install a KvfWriterStateRecorder (ScopedKvfPlatformHooks) for `folder`, drive the writer, and
// `states` holds the bytes of the analysis's files after each write, in order.
//
//   auto recorder = std::make_shared<KvfWriterStateRecorder>(folder);
//   {
//       QORV::OMRA::KVF::ScopedKvfPlatformHooks scope(recorder);
//       WriteWithKvfWriter(folder, spectra);
//   }
//   for (const KvfFolderState& state : recorder->states) ...
//
// Each write appends to one file, or rewrites analysis.kvf's directory in place, or puts calib.bin
// in place whole; WritesInProgress adds the states a copy taken while a write is under way sees.
// Only for tests that link the KVF library.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_platform_hooks.h"

namespace lumivane {
namespace test {

/// The files of an analysis folder by name, with their bytes; a file not there is absent.
using KvfFolderState = std::map<std::string, std::vector<uint8_t>>;

class KvfWriterStateRecorder : public QORV::OMRA::KVF::CKvfPlatformHooks {
public:
    explicit KvfWriterStateRecorder(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    void Wrote() override {
        KvfFolderState state;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            state[entry.path().filename().string()] =
                std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        states.push_back(std::move(state));
    }
    /// No wait is real.
    void Sleep(uint32_t) override {}
    /// Plenty of free space, whatever the disk holds.
    bool QueryDiskSpace(const std::string&, QORV::OMRA::KVF::KvfDiskSpace& space) override {
        space.availableToCaller = space.totalBytes = space.totalFreeBytes = uint64_t{1} << 40;
        return true;
    }

    std::vector<KvfFolderState> states;

private:
    std::filesystem::path m_folder;
};

/// The states `after` holds once the write that led from `before` to it is under way: the file
/// it appended to holding the first `n` of its new bytes, for each `n` of `lengths` below what it
/// appended (each at most once). Empty where the write did not append to one file alone.
inline std::vector<KvfFolderState> WritesInProgress(const KvfFolderState& before, const KvfFolderState& after,
                                                    const std::vector<std::size_t>& lengths) {
    std::string grown;
    for (const auto& [name, bytes] : after) {
        const auto was = before.find(name);
        const std::size_t old = was == before.end() ? 0 : was->second.size();
        if (was != before.end() && was->second == bytes) continue;
        if (!grown.empty() || bytes.size() <= old) return {};
        if (was != before.end() && !std::equal(was->second.begin(), was->second.end(), bytes.begin()))
            return {};
        grown = name;
    }
    if (grown.empty()) return {};
    const auto was = before.find(grown);
    const std::size_t old = was == before.end() ? 0 : was->second.size();
    const std::size_t added = after.at(grown).size() - old;
    std::vector<KvfFolderState> states;
    std::vector<std::size_t> taken;
    for (const std::size_t n : lengths) {
        if (n == 0 || n >= added || std::find(taken.begin(), taken.end(), n) != taken.end()) continue;
        taken.push_back(n);
        KvfFolderState state = after;
        state[grown].resize(old + n);
        states.push_back(std::move(state));
    }
    return states;
}

/// Writes `state` into `folder` (created), one file per entry.
inline void WriteKvfFolderState(const KvfFolderState& state, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : state) {
        std::ofstream file(folder / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace test
}  // namespace lumivane
