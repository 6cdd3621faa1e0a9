/*
 * Reads and writes whole byte runs through standard file streams and turns a failed stream state
 * into an exception. The state flags of the stream are what successive calls share: a failure flag
 * left by one call makes later calls throw too, while the end-of-file flag alone counts as a
 * normal state. Positions come from the stream, but sizes come from the file system by path, so
 * the writer has to flush before it asks for one.
 */
#include "foundation/gvl/src/generic/file_binary.h"

#include <sys/stat.h>

#include <ios>
#include <limits>
#include <system_error>

#include "foundation/gvl/src/generic/gvl_exception.h"

namespace QORV {
namespace GVL {
namespace GENERIC {

namespace {

constexpr const char* kInvalidState = "Invalid stream state";
constexpr const char* kInvalidPosition = "Invalid stream position";
constexpr const char* kHitEof = "IFileBinary hit EOF during reading.";
constexpr const char* kBadState = "Bad IFileBinary stream state";

// Being noreturn lets doReadSome end with this call and no return value.
[[noreturn]] void ThrowStreamFailure(const char* text) {
    throw std::ios_base::failure(text, std::make_error_code(std::io_errc::stream));
}

// An origin other than SeekCurrent and SeekEnd counts from the start of the file.
std::ios_base::seekdir SeekDirection(int32_t origin) {
    switch (origin) {
        case SeekCurrent:
            return std::ios_base::cur;
        case SeekEnd:
            return std::ios_base::end;
        default:
            return std::ios_base::beg;
    }
}

/// The size of the file at `path` as the file system reports it.
bool QueryFileSize(const std::string& path, uint64_t& size) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

uint64_t FileSizeOrThrow(const std::string& path) {
    uint64_t size = 0;
    if (!QueryFileSize(path, size))
        throw CGvlSuppException(GvlError::FileInformationUnavailable, GVL_SOURCE_LOCATION, path);
    return size;
}

}  // namespace

CFileReadPastEnd::CFileReadPastEnd()
    : std::ios_base::failure(kHitEof, std::make_error_code(std::io_errc::stream)) {}

// ---- IFileBinary ---------------------------------------------------------------------------

IFileBinary::IFileBinary(const std::string& path, int32_t mode, int32_t /*shareFlag*/) : m_path(path) {
    if (mode != ReadBinary && mode != ReadBinaryAtEnd) ThrowStreamFailure(kInvalidState);
    std::ios_base::openmode openMode = std::ios_base::in | std::ios_base::binary;
    if (mode == ReadBinaryAtEnd) openMode |= std::ios_base::ate;
    m_stream.open(path, openMode);
    if (!m_stream.is_open() || m_stream.fail()) ThrowStreamFailure(kInvalidState);
}

void IFileBinary::doRead(uint8_t* destination, uint32_t count) {
    if (count == 0) return;
    m_stream.read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(count));
    // A short read sets both the end-of-file and the failure flag, so this test must come first.
    // Reading exactly the last bytes sets neither; the next read throws.
    if (m_stream.eof()) throw CFileReadPastEnd();
    if (m_stream.fail()) ThrowStreamFailure(kInvalidState);
}

// Delivers what is left when fewer than `count` bytes remain: asked for 10 with 4 left, it returns
// 4, and the following call returns 0.
uint32_t IFileBinary::doReadSome(uint8_t* destination, uint32_t count) {
    if (count == 0 || doIsEOF()) return 0;
    m_stream.read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(count));
    const uint32_t received = static_cast<uint32_t>(m_stream.gcount());
    if (!m_stream.fail()) return received;
    if (m_stream.eof() && !m_stream.bad()) {
        m_stream.clear(std::ios_base::eofbit);  // the failure goes, the end-of-file flag stays
        return received;
    }
    ThrowStreamFailure(kBadState);
}

void IFileBinary::doSkip(uint32_t count) {
    if (count == 0 || doIsEOF()) return;
    if (count == kSkipToEnd) {
        // For ignore, this maximum means no limit, so it runs to the end of the file.
        m_stream.ignore(std::numeric_limits<std::streamsize>::max());
    } else {
        m_stream.ignore(static_cast<std::streamsize>(count));
    }
    // Running into the end sets only the end-of-file flag, so skipping 10 bytes with 4 left is no
    // error.
    if (m_stream.fail()) ThrowStreamFailure(kInvalidState);
}

bool IFileBinary::doIsEOF() {
    if (m_stream.fail() || m_stream.bad()) ThrowStreamFailure(kInvalidState);
    if (m_stream.eof()) return true;
    if (m_stream.peek() == std::ifstream::traits_type::eof()) {
        // Peeking at the end set the end-of-file flag; clearing it keeps later position queries
        // working.
        m_stream.clear();
        return true;
    }
    return false;
}

uint64_t IFileBinary::doGetReadPos() {
    const std::streampos position = m_stream.tellg();
    if (position == std::streampos(-1)) ThrowStreamFailure(kInvalidPosition);
    return static_cast<uint64_t>(static_cast<std::streamoff>(position));
}

void IFileBinary::doSetReadPos(int32_t origin, int64_t offset) {
    // seekg drops the end-of-file flag itself but not a failure flag, so after a doRead past the
    // end this still throws.
    m_stream.seekg(static_cast<std::streamoff>(offset), SeekDirection(origin));
    if (m_stream.fail()) ThrowStreamFailure(kInvalidState);
}

uint64_t IFileBinary::doGetSize() {
    if (m_stream.fail()) ThrowStreamFailure(kInvalidState);
    return FileSizeOrThrow(m_path);
}

std::optional<uint64_t> IFileBinary::doGetRemaining() {
    if (m_stream.fail() || m_stream.bad()) return std::nullopt;
    // Tested before tellg, which fails on a stream whose end-of-file flag is set.
    if (m_stream.eof()) return 0;
    const std::streampos position = m_stream.tellg();
    uint64_t size = 0;
    if (position == std::streampos(-1) || !QueryFileSize(m_path, size)) return std::nullopt;
    const uint64_t at = static_cast<uint64_t>(static_cast<std::streamoff>(position));
    // A position of 96 in 100 bytes leaves 4; a position beyond the size gives 0 instead of
    // wrapping around.
    return size > at ? size - at : 0;
}

// False means the remaining size is unknown, not that it is too small. Unlike a doRead past the
// end, the throw here leaves the stream usable.
bool IFileBinary::doRequire(uint64_t count) {
    const std::optional<uint64_t> remaining = doGetRemaining();
    if (!remaining) return false;
    if (count > *remaining) throw CFileReadPastEnd();
    return true;
}

// ---- OFileBinary ---------------------------------------------------------------------------

OFileBinary::OFileBinary(const std::string& path, int32_t mode, int32_t /*shareFlag*/) : m_path(path) {
    // Checked before opening, so a wrong mode neither creates nor empties a file.
    if (mode != WriteAppend && mode != WriteTruncate) ThrowStreamFailure(kInvalidState);
    std::ios_base::openmode openMode = std::ios_base::out | std::ios_base::binary;
    openMode |= (mode == WriteAppend) ? std::ios_base::app : std::ios_base::trunc;
    m_stream.open(path, openMode);
    if (!m_stream.is_open() || m_stream.fail()) ThrowStreamFailure(kInvalidState);
}

void OFileBinary::doWrite(const uint8_t* source, uint32_t count) {
    if (count == 0) return;
    m_stream.write(reinterpret_cast<const char*>(source), static_cast<std::streamsize>(count));
    if (m_stream.fail()) ThrowStreamFailure(kInvalidState);
}

uint64_t OFileBinary::doGetWritePos() {
    const std::streampos position = m_stream.tellp();
    if (position == std::streampos(-1)) ThrowStreamFailure(kInvalidPosition);
    return static_cast<uint64_t>(static_cast<std::streamoff>(position));
}

// In WriteAppend mode the stream still puts each write at the end of the file, whatever position
// is set here.
void OFileBinary::doSetWritePos(int32_t origin, int64_t offset) {
    m_stream.seekp(static_cast<std::streamoff>(offset), SeekDirection(origin));
    if (m_stream.fail()) ThrowStreamFailure(kInvalidState);
}

uint64_t OFileBinary::doGetSize() {
    // Bytes still in the stream's buffer are not yet part of the size the file system reports.
    Flush();
    return FileSizeOrThrow(m_path);
}

void OFileBinary::Flush() {
    if (m_stream.fail()) ThrowStreamFailure(kInvalidState);
    m_stream.flush();
    if (m_stream.fail()) ThrowStreamFailure(kInvalidState);
}

// Closing a closed file does nothing. If the flush throws, the file is still open.
void OFileBinary::Close() {
    if (!m_stream.is_open()) return;
    Flush();
    m_stream.close();
    if (m_stream.fail()) ThrowStreamFailure(kInvalidState);
}

}  // namespace GENERIC
}  // namespace GVL
}  // namespace QORV
