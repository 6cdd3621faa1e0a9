#pragma once
// File streams of the GVL base library, over standard binary file streams.
//
// Failures are std::ios_base::failure with the stream error code (std::io_errc::stream) and one
// of the texts "Invalid stream state", "Invalid stream position", "IFileBinary hit EOF during
// reading." and "Bad IFileBinary stream state". Reading past the end of the file throws
// CFileReadPastEnd: that failure with "IFileBinary hit EOF during reading." that is also a
// CReadPastEndError (GVL code 21), the failure the in-memory streams give for the same bytes. Positions go to
// the standard seek unchanged: an end-relative offset counts forwards from the end, as the standard seek
// counts it.

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/gvl_exception.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

/// Reading past the end of a file: std::ios_base::failure (std::io_errc::stream, "IFileBinary hit
/// EOF during reading.") and CReadPastEndError.
class CFileReadPastEnd final : public std::ios_base::failure, public CReadPastEndError {
public:
    CFileReadPastEnd();
    const char* Text() const noexcept override { return what(); }
};

/// Reader of a file.
class IFileBinary : public IRanAccessBinary {
public:
    /// Open modes.
    enum : int32_t {
        ReadBinary = 3,       ///< read from the start
        ReadBinaryAtEnd = 4,  ///< read, positioned at the end
    };

    /// Opens `path` in `mode` (ReadBinary or ReadBinaryAtEnd; any other mode fails like a file
    /// that cannot be opened). `shareFlag` is the sharing the platform would grant other
    /// openers; files here are never locked against other readers or writers, so it is ignored.
    IFileBinary(const std::string& path, int32_t mode, int32_t shareFlag = 0);
    IFileBinary(const IFileBinary&) = delete;
    IFileBinary& operator=(const IFileBinary&) = delete;
    ~IFileBinary() override = default;

    /// Reads `count` bytes; past the end of the file it throws CFileReadPastEnd, on any other
    /// stream failure "Invalid stream state".
    void doRead(uint8_t* destination, uint32_t count) override;
    [[nodiscard]] uint32_t doReadSome(uint8_t* destination, uint32_t count) override;
    void doSkip(uint32_t count) override;
    bool doIsEOF() override;
    uint64_t doGetReadPos() override;
    void doSetReadPos(int32_t origin, int64_t offset) override;
    /// The file's size as the file system reports it for the stored path (GVL code 12 with the
    /// path when it cannot be queried).
    uint64_t doGetSize() override;
    /// The file's size minus the read position; empty when either is unknown.
    std::optional<uint64_t> doGetRemaining() override;
    /// Throws CFileReadPastEnd when fewer than `count` bytes remain.
    bool doRequire(uint64_t count) override;

    const std::string& GetPath() const noexcept { return m_path; }

private:
    std::string m_path;
    std::ifstream m_stream;
};

/// Writer of a file.
class OFileBinary : public ORanAccessBinary {
public:
    /// Open modes.
    enum : int32_t {
        WriteAppend = 1,    ///< append to what the file holds
        WriteTruncate = 2,  ///< empty the file first (create it when missing)
    };

    /// Opens `path` in `mode` (WriteAppend or WriteTruncate; any other mode fails like a file
    /// that cannot be opened). `shareFlag` is ignored, as for IFileBinary.
    OFileBinary(const std::string& path, int32_t mode, int32_t shareFlag = 0);
    OFileBinary(const OFileBinary&) = delete;
    OFileBinary& operator=(const OFileBinary&) = delete;
    /// Closes the file; a failure to write the last buffered bytes cannot be reported here, so
    /// writers that must know call Close first.
    ~OFileBinary() override = default;

    void doWrite(const uint8_t* source, uint32_t count) override;
    uint64_t doGetWritePos() override;
    void doSetWritePos(int32_t origin, int64_t offset) override;
    /// Writes out what is buffered, then reports the size as IFileBinary::doGetSize.
    uint64_t doGetSize() override;

    /// Writes out what is buffered; raises "Invalid stream state" when that fails.
    void Flush();
    /// Flushes and closes the file; raises "Invalid stream state" when that fails.
    void Close();

    const std::string& GetPath() const noexcept { return m_path; }

private:
    std::string m_path;
    std::ofstream m_stream;
};

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
