#pragma once
// Small helpers of the container tests: container images on disk, patched in place, and the
// code and message of the CKPSException an action raises.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/klo/tarnex/kps_exception.h"
#include "backends/klo/tarnex/tarnex.h"

namespace lumivane {
namespace test {

/// Writes `bytes` to `path` (replacing it) and returns the path as text.
inline std::string WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
    return path.string();
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void PatchU32At(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value) {
    if (offset + 4 > bytes.size()) throw std::out_of_range("patch beyond the image");
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

inline uint32_t U32At(const std::vector<uint8_t>& bytes, std::size_t offset) {
    if (offset + 4 > bytes.size()) throw std::out_of_range("read beyond the image");
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

/// What an action raised: the code and message of a CKPSException, code 0 when it raised none.
struct KpsOutcome {
    uint32_t code = 0;
    std::string message;
};

inline KpsOutcome KpsOutcomeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Tarnex::CKPSException& e) {
        return KpsOutcome{e.Code(), e.Message()};
    }
    return KpsOutcome{};
}

/// Reads every block of every session by id; the payloads in file order.
inline std::vector<std::string> ReadEveryBlock(Tarnex::CTarnex& container) {
    std::vector<std::string> payloads;
    for (const auto& session : container.Sessions()) {
        for (const Tarnex::DirEntry& entry : session->Directory().Entries()) {
            const auto payload = container.ReadDataBlock(entry.id);
            payloads.emplace_back(payload.GetBytes().begin(), payload.GetBytes().end());
        }
    }
    return payloads;
}

}  // namespace test
}  // namespace lumivane
