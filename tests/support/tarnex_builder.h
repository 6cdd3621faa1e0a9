#pragma once
// Builds Tarnex container images (analysis.klo) for tests, byte by byte from the container's
// layout tables, never with the container library's own structures:
//
//   TarnexBuilder b;                                         // "Tarnex1.1", ids counted from 1
//   b.Session().Block({kTarnexMisc, 0, {}, Bytes("abc")}).Close();
//   const TarnexImage image = b.Build();                     // bytes and the offset of every part
//
// Each session gets its blocks in the order given, then its directory block (the next id,
// flags 3, a flat directory unless asked otherwise, followed by the spare spaces), its session
// checksum, the terminator; the file checksum ends the file and the header holds the next id.
// Payloads marked `compress` are stored as one zlib stream (level 1) when that is not larger;
// reserves are filled with spaces.
//
// Damage switches make the images a reader must reject or walk around: a wrong header magic or
// reserved word, a wrong session magic, a killed writer's last session, a session length that
// disagrees with its directory, a nonzero terminator, a bad block checksum, a directory count
// beyond its payload; TarnexImage::Truncated cuts an image anywhere.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {
namespace test {

/// Block types the tests use most (the container's values).
constexpr uint32_t kTarnexContents = 1;
constexpr uint32_t kTarnexFree = 2;
constexpr uint32_t kTarnexMisc = 3;
constexpr uint32_t kTarnexComment = 5;

/// One block as a test describes it. A key without value is null.
struct TarnexBlock {
    uint32_t type = kTarnexMisc;
    uint32_t flags = 0;
    std::array<std::optional<uint32_t>, 5> keys{};
    std::vector<uint8_t> payload;
    uint32_t reserve = 0;
    /// Store the payload as a zlib stream when that is not larger than the payload.
    bool compress = false;
    /// Damage: the stored block checksum has its first byte inverted (the session checksum is
    /// made from the stored, damaged digest, so only the block itself is wrong).
    bool badChecksum = false;
};

/// The bytes of a text, for payloads.
std::vector<uint8_t> Bytes(std::string_view text);

/// Where a block landed.
struct TarnexBlockInfo {
    uint32_t id = 0;
    uint32_t offset = 0;  ///< of its header
    uint32_t storedSize = 0;
    bool compressed = false;
    std::array<uint8_t, 16> checksum{};  ///< as stored
};

/// Where a session landed. Offsets are absolute file offsets.
struct TarnexSessionInfo {
    uint32_t start = 0;
    uint32_t length = 0;           ///< the real length (the header may say otherwise when damaged)
    uint32_t directoryOffset = 0;  ///< of the directory block; 0 for a killed writer's session
    uint32_t directoryId = 0;
    uint32_t directoryPayloadSize = 0;
    uint32_t checksumOffset = 0;    ///< of the session checksum; 0 for a killed writer's session
    uint32_t terminatorOffset = 0;  ///< 0 for a killed writer's session
    std::array<uint8_t, 16> checksum{};
    std::vector<TarnexBlockInfo> blocks;
};

/// A built container.
struct TarnexImage {
    std::vector<uint8_t> bytes;
    std::vector<TarnexSessionInfo> sessions;
    uint32_t nextId = 1;
    /// Offset of the file checksum; 0 when the image has none (a killed writer's last session).
    uint32_t fileChecksumOffset = 0;
    std::array<uint8_t, 16> fileChecksum{};

    /// The first `length` bytes.
    std::vector<uint8_t> Truncated(std::size_t length) const;
    /// Writes the bytes to `path` (replacing it).
    void WriteTo(const std::filesystem::path& path) const;
};

class TarnexBuilder {
public:
    class SessionBuilder {
    public:
        SessionBuilder& Block(const TarnexBlock& block);
        /// The list layout (version 2.1) instead of the flat one.
        SessionBuilder& ListDirectory();
        /// A flat directory stored with this version (3.0 unless changed).
        SessionBuilder& FlatDirectoryVersion(uint16_t major, uint16_t minor);
        SessionBuilder& SessionType(uint32_t type);

        // Damage switches.
        SessionBuilder& Magic(uint32_t magic);
        /// The header's length is the real one plus `delta`.
        SessionBuilder& LengthDelta(int32_t delta);
        SessionBuilder& Terminator(uint32_t value);
        /// The directory's count field says `count` whatever the entries are.
        SessionBuilder& DirectoryCount(uint32_t count);
        /// A writer killed while writing this session, which must be the last: length 0,
        /// directory offset 0, blocks only, no directory, session checksum, terminator or file
        /// checksum.
        SessionBuilder& Killed();

        /// Back to the container.
        TarnexBuilder& Close() { return m_owner; }

    private:
        friend class TarnexBuilder;
        explicit SessionBuilder(TarnexBuilder& owner) : m_owner(owner) {}

        TarnexBuilder& m_owner;
        std::vector<TarnexBlock> m_blocks;
        bool m_list = false;
        uint16_t m_versionMajor = 3;
        uint16_t m_versionMinor = 0;
        uint32_t m_sessionType = 0;
        uint32_t m_magic = 0xEE000BFAu;
        int32_t m_lengthDelta = 0;
        uint32_t m_terminator = 0;
        std::optional<uint32_t> m_directoryCount;
        bool m_killed = false;
    };

    TarnexBuilder() = default;
    TarnexBuilder(const TarnexBuilder&) = delete;
    TarnexBuilder& operator=(const TarnexBuilder&) = delete;

    /// A new session behind the ones added before.
    SessionBuilder& Session();

    // Damage switches of the file header.
    /// The 10 magic bytes ("Tarnex1.1" and a NUL unless changed); shorter texts are padded with
    /// NULs.
    TarnexBuilder& HeaderMagic(std::string_view magic);
    TarnexBuilder& ReservedWord(uint32_t value);

    /// The container. Throws std::logic_error when a killed session is not the last.
    TarnexImage Build() const;

private:
    std::vector<std::unique_ptr<SessionBuilder>> m_sessions;
    std::string m_headerMagic = std::string("Tarnex1.1", 9) + '\0';
    uint32_t m_reserved = 0;
};

}  // namespace test
}  // namespace lumivane
