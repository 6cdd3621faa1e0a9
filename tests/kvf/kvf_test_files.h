#pragma once
// Helpers of the KVF tests: side-file images built from their byte layouts, whole-file reads
// and writes for byte surgery, and record images in files of a temporary folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "omra/src/omracontainer/crc_buffer_access.h"
#include "omra/src/omracontainer/file_access_low_stdio.h"
#include "tests/support/byte_builder.h"
#include "tests/support/temp_folder.h"

namespace lumivane {
namespace test {

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// Appends one checksummed frame around `payload`.
inline ByteBuilder& AppendFrame(ByteBuilder& builder, const std::vector<uint8_t>& payload) {
    using QORV::OMRA::CONTAINER::CCRCBufferAccess;
    const uint32_t crc = payload.empty() ? 0 : CCRCBufferAccess::ComputeCRC(payload.data(), payload.size());
    return builder.U32(12)
        .U32(0xBFA05001)
        .U32(static_cast<uint32_t>(payload.size() + 24))
        .Bytes(payload)
        .U32(12)
        .U32(0xBFA05002)
        .U32(crc);
}

/// The 28-byte side-file header payload.
inline std::vector<uint8_t> SideFileHeaderPayload(uint32_t identifier, uint32_t version = 0xBFA00005) {
    return ByteBuilder().U32(28).U32(identifier).U32(version).U64(152).U64(0).Take();
}

/// The 76-byte library header payload with a GUID whose bytes are 1 to 16.
inline std::vector<uint8_t> LibraryHeaderPayload() {
    ByteBuilder builder;
    builder.U32(76).U32(0xBFA04001).Chars("OMRA6.0.0.13").Fill(48 - 12);
    for (uint8_t i = 1; i <= 16; ++i) builder.U8(i);
    return builder.Bytes({1, 1, 1, 1}).Take();
}

/// The first 152 bytes of a side file: header frame and library-header frame.
inline ByteBuilder SideFileHeaders(uint32_t identifier, uint32_t version = 0xBFA00005) {
    ByteBuilder builder;
    AppendFrame(builder, SideFileHeaderPayload(identifier, version));
    AppendFrame(builder, LibraryHeaderPayload());
    return builder;
}

inline std::vector<uint8_t> IndexEntryPayload(uint16_t type, uint32_t spectrum, uint32_t sequence,
                                              uint64_t offset) {
    return ByteBuilder().U16(type).Fill(6).U32(spectrum).U32(sequence).U64(offset).Take();
}

/// A complete index file with the given entries and its file-end record.
inline std::vector<uint8_t> IndexFileImage(const std::vector<std::vector<uint8_t>>& entries,
                                           bool withFileEnd = true) {
    ByteBuilder builder = SideFileHeaders(0xBFA07001);
    AppendFrame(builder, ByteBuilder().U32(18).U32(0xBFA07002).U16(42).U64(0).Take());
    for (const auto& entry : entries) AppendFrame(builder, entry);
    if (withFileEnd) builder.U32(12).U32(0xBFA05003).U32(0);
    return builder.Take();
}

/// Writes record images into files of a temporary folder and opens them for reading.
class RecordFiles {
public:
    /// `bytes` in a new file, opened at position 0.
    void Open(const std::vector<uint8_t>& bytes, QORV::OMRA::CONTAINER::CFileAccessLOWSTDIO& file) {
        const std::filesystem::path path = m_folder.Path() / ("record" + std::to_string(m_count++) + ".bin");
        WriteFileBytes(path, bytes);
        ASSERT_TRUE(file.Open(path.string(), QORV::OMRA::CONTAINER::kOpenRead));
    }
    /// A new file path in the folder, for a writer.
    std::string NewPath() {
        return (m_folder.Path() / ("out" + std::to_string(m_count++) + ".bin")).string();
    }
    const std::filesystem::path& Folder() const { return m_folder.Path(); }

private:
    TempFolder m_folder;
    int m_count = 0;
};

/// Writes with `write` into a new file and returns its bytes.
template <class Write>
std::vector<uint8_t> WrittenBytes(RecordFiles& files, Write&& write) {
    const std::string path = files.NewPath();
    {
        QORV::OMRA::CONTAINER::CFileAccessLOWSTDIO file;
        EXPECT_TRUE(file.Open(path, QORV::OMRA::CONTAINER::kCreateReadWrite));
        write(file);
    }
    return ReadFileBytes(path);
}

}  // namespace test
}  // namespace lumivane
