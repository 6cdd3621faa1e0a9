#include "calibrator-ami-reader/src/lib/calibrator_data_file.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <system_error>

#include "foundation/binaryio/src/lib/binary_stream.h"
#include "foundation/binaryio/src/lib/heap_binary.h"
#include "foundation/binaryio/src/lib/stream_error.h"

namespace qorv {
namespace io {

namespace {

/// The path as the reader's messages show it: in double quotes, with every double quote and
/// ampersand inside it preceded by an ampersand.
std::string QuotedPath(const std::string& path) {
    std::ostringstream quoted;
    quoted << std::quoted(path, '"', '&');
    return quoted.str();
}

void LogInfo(const logging::Logger& logger, const std::string& text) {
    if (logger.isEnabled(logging::Level::INFO)) logger.log(logging::Level::INFO, text);
}

/// Reads up to `count` bytes from the file's position into `bytes`, in pieces, so that memory
/// follows the bytes that arrive rather than the count asked for. A read error throws the
/// stream library's failure.
void ReadUpTo(const lumivane::platform::FileDescriptor& file, uint32_t count, std::vector<uint8_t>& bytes) {
    constexpr size_t kPiece = 64 * 1024;
    bytes.clear();
    while (bytes.size() < count) {
        const size_t offset = bytes.size();
        bytes.resize(offset + std::min<size_t>(kPiece, count - offset));
        size_t got = 0;
        if (const lumivane::platform::FileError error =
                lumivane::platform::ReadSome(file, bytes.data() + offset, bytes.size() - offset, got)) {
            throw binaryio::BinaryFailure(error.Message(), binaryio::stream_error::unspecified);
        }
        bytes.resize(offset + got);
        if (got == 0) break;
    }
}

/// Reads `words` u32 values from the file; a file that ends first fails as a short heap stream
/// does, so no value is ever taken from missing bytes.
void ReadWords(const lumivane::platform::FileDescriptor& file, uint32_t* words, uint32_t count) {
    std::vector<uint8_t> bytes;
    ReadUpTo(file, count * 4, bytes);
    binaryio::IHeapBinary in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (uint32_t i = 0; i < count; ++i) in >> words[i];
}

}  // namespace

bool CCalibratorDataFile::Open(const std::string& path, const logging::Logger& logger) {
    m_path = path;
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(path, ignored);
    if (!std::filesystem::exists(status)) {
        LogInfo(logger, "Specified AMI file '" + QuotedPath(path) + "' doesn't exist.");
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        LogInfo(logger,
                "'" + QuotedPath(path) + "' is not a regular file (expecting name of Calibrator.ami).");
        return false;
    }
    if (lumivane::platform::OpenFile(path, lumivane::platform::OpenOptions(), m_file)) {
        LogInfo(logger, "'" + QuotedPath(path) + "' couldn't be opened.");
        return false;
    }
    uint32_t words[2] = {0, 0};
    ReadWords(m_file, words, 2);
    m_version = words[0];
    m_secondWord = words[1];
    logging::LogStream(logger, logging::Level::DEBUG) << "AMI file version = " << m_version;
    m_opened = true;
    return true;
}

bool CCalibratorDataFile::ReadBlob(std::vector<uint8_t>& blob) {
    uint32_t length = 0;
    ReadWords(m_file, &length, 1);
    blob.clear();
    if (length != 0) ReadUpTo(m_file, length, blob);
    return true;
}

}  // namespace io
}  // namespace qorv
