/*
 * Lays out a container image front to back in one growing buffer, from settings that the session
 * builders have merely stored. Build walks the sessions in order, appends their blocks, and
 * collects what the directory and the checksums need on the way. Fields whose values are known
 * only later are written as 0 and patched: the next id, and each finished session's length and
 * directory offset. Checksums form a chain in which block digests feed the session digest and
 * session digests feed the file digest. Offsets and ids are recorded in the returned image, so
 * tests can find each part without parsing the bytes.
 */
#include "tests/support/tarnex_builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/md5.h"
#include "tests/support/byte_builder.h"

namespace lumivane {
namespace test {

namespace {

using Digest = std::array<uint8_t, 16>;

constexpr uint32_t kRawMagic = 0xDADA0BFAu;
constexpr uint32_t kCompressedMagic = 0xDBDB0BFAu;
/// The name hash of "CTarnex::CDirectory", worked out by hand in the tests.
constexpr uint32_t kDirectoryMagic = 0xBFAF7F93u;
// Goes between the version and the entry count, in the list layout only.
constexpr uint32_t kArrayTag = 0xBFA00001u;

// The size is narrowed to 32 bits, so the input must be shorter than 4 GiB.
Digest Md5(const uint8_t* data, std::size_t size) {
    QORV::GVL::GENERIC::CMD5 md5;
    md5.Update(data, static_cast<uint32_t>(size));
    Digest digest{};
    md5.GetDigest(digest.data());
    return digest;
}

// Hashes the digests themselves, joined in order, not the data behind them: three digests make a
// 48-byte input. Reordering them changes the result.
Digest Md5OfDigests(const std::vector<Digest>& digests) {
    std::vector<uint8_t> bytes;
    for (const Digest& d : digests) bytes.insert(bytes.end(), d.begin(), d.end());
    return Md5(bytes.data(), bytes.size());
}

uint32_t Offset(const ByteBuilder& out) { return static_cast<uint32_t>(out.Size()); }

/// The payload as stored: a zlib stream (level 1) when asked and not larger, else as given.
std::vector<uint8_t> StoredPayload(const TarnexBlock& block, bool& compressed) {
    // Set first, because both early returns below hand back the payload as given.
    compressed = false;
    if (!block.compress || block.payload.empty()) return block.payload;
    QORV::GVL::GENERIC::CBinary raw(std::string(block.payload.begin(), block.payload.end()));
    QORV::GVL::GENERIC::CBinary deflated;
    // Equal size still counts as compressed: 100 bytes that deflate to 100 are stored deflated,
    // while a result of 101 is discarded. A failed compression also falls back to the plain
    // payload.
    if (!raw.Compress(deflated, 1) || deflated.GetSize() > raw.GetSize()) return block.payload;
    compressed = true;
    return deflated.GetBytes();
}

/// One entry of a directory: the block's header fields as the directory keeps them.
struct Entry {
    uint32_t type;
    // Counted from the start of the file, unlike the directory offset in the session header.
    uint32_t position;
    uint32_t id;
    uint32_t flags;
    std::array<std::optional<uint32_t>, 5> keys;
    // Stored size plus reserve: 3 stored bytes with a reserve of 5 give 8.
    uint32_t capacity;
};

/// Appends a block (header, stored payload, checksum, reserve) and returns where it landed.
TarnexBlockInfo AppendBlock(ByteBuilder& out, uint32_t id, const TarnexBlock& block) {
    TarnexBlockInfo info;
    info.id = id;
    info.offset = Offset(out);
    // Must come before the header is built, since it settles both the size field and the choice of
    // magic.
    const std::vector<uint8_t> stored = StoredPayload(block, info.compressed);
    info.storedSize = static_cast<uint32_t>(stored.size());

    ByteBuilder header;
    uint32_t presence = 0;
    for (int i = 0; i < 5; ++i) {
        // Bit i is set when key i has a value, so keys 0 and 2 alone give 5.
        if (block.keys[static_cast<std::size_t>(i)]) presence |= 1u << i;
    }
    header.U32(info.compressed ? kCompressedMagic : kRawMagic)
        .U32(info.storedSize)
        .U32(block.reserve)
        .U32(block.type)
        .U32(id)
        .U32(block.flags)
        .U32(presence);
    // A null key still takes its four bytes, as 0, which keeps the header at 48 bytes. Only the
    // presence bits tell it from a key whose value is 0.
    for (const auto& key : block.keys) header.U32(key.value_or(0));

    // The checksum covers the header and the payload as stored, after compression. The reserve
    // behind it is not covered.
    std::vector<uint8_t> hashed = header.Get();
    hashed.insert(hashed.end(), stored.begin(), stored.end());
    info.checksum = Md5(hashed.data(), hashed.size());
    if (block.badChecksum) info.checksum[0] = static_cast<uint8_t>(~info.checksum[0]);

    out.Bytes(hashed).Bytes(info.checksum.data(), info.checksum.size()).Fill(block.reserve, 0x20);
    return info;
}

}  // namespace

std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> TarnexImage::Truncated(std::size_t length) const {
    // The length is clamped, so asking for more than the image holds returns all of it.
    return std::vector<uint8_t>(bytes.begin(),
                                bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

void TarnexImage::WriteTo(const std::filesystem::path& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open shows up here too, because the stream stays in its failed state through the
    // write.
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

TarnexBuilder::SessionBuilder& TarnexBuilder::SessionBuilder::Block(const TarnexBlock& block) {
    m_blocks.push_back(block);
    return *this;
}

TarnexBuilder::SessionBuilder& TarnexBuilder::SessionBuilder::ListDirectory() {
    // Layout and version change together; of this and FlatDirectoryVersion, the later call wins.
    m_list = true;
    m_versionMajor = 2;
    m_versionMinor = 1;
    return *this;
}

TarnexBuilder::SessionBuilder& TarnexBuilder::SessionBuilder::FlatDirectoryVersion(uint16_t major,
                                                                                   uint16_t minor) {
    m_list = false;
    m_versionMajor = major;
    m_versionMinor = minor;
    return *this;
}

TarnexBuilder::SessionBuilder& TarnexBuilder::SessionBuilder::SessionType(uint32_t type) {
    m_sessionType = type;
    return *this;
}

TarnexBuilder::SessionBuilder& TarnexBuilder::SessionBuilder::Magic(uint32_t magic) {
    m_magic = magic;
    return *this;
}

TarnexBuilder::SessionBuilder& TarnexBuilder::SessionBuilder::LengthDelta(int32_t delta) {
    m_lengthDelta = delta;
    return *this;
}

TarnexBuilder::SessionBuilder& TarnexBuilder::SessionBuilder::Terminator(uint32_t value) {
    m_terminator = value;
    return *this;
}

TarnexBuilder::SessionBuilder& TarnexBuilder::SessionBuilder::DirectoryCount(uint32_t count) {
    m_directoryCount = count;
    return *this;
}

TarnexBuilder::SessionBuilder& TarnexBuilder::SessionBuilder::Killed() {
    m_killed = true;
    return *this;
}

TarnexBuilder::SessionBuilder& TarnexBuilder::Session() {
    // Sessions are held by pointer so that the references handed out stay valid when the vector
    // grows. The constructor is private to this class and its friend, which rules out
    // std::make_unique.
    m_sessions.push_back(std::unique_ptr<SessionBuilder>(new SessionBuilder(*this)));
    return *m_sessions.back();
}

TarnexBuilder& TarnexBuilder::HeaderMagic(std::string_view magic) {
    // Cutting and padding keep the field at exactly 10 bytes; the patch of the next id in Build
    // relies on that.
    m_headerMagic = std::string(magic.substr(0, 10));
    m_headerMagic.resize(10, '\0');
    return *this;
}

TarnexBuilder& TarnexBuilder::ReservedWord(uint32_t value) {
    m_reserved = value;
    return *this;
}

TarnexImage TarnexBuilder::Build() const {
    TarnexImage image;
    ByteBuilder out;
    out.Chars(m_headerMagic).U32(0).U32(m_reserved);  // the next id is patched at the end

    // Ids run on across sessions, and directory blocks take one too. Two sessions of one block
    // each use 1 to 4 and leave 5 as the next id.
    uint32_t nextId = 1;
    std::vector<Digest> sessionChecksums;
    bool killed = false;
    for (const auto& sessionPointer : m_sessions) {
        const SessionBuilder& s = *sessionPointer;
        // Tests the flag left by the previous session, so a killed one passes when nothing follows
        // it.
        if (killed) throw std::logic_error("TarnexBuilder: a killed writer's session must be the last");
        killed = s.m_killed;

        TarnexSessionInfo info;
        info.start = Offset(out);
        // The second and third words are placeholders for the length and the directory offset. A
        // killed session never reaches the patches below and keeps both at 0.
        out.U32(s.m_magic).U32(0).U32(0).U32(s.m_sessionType).U32(0).U32(0).U32(0);

        std::vector<Entry> entries;
        std::vector<Digest> blockChecksums;
        for (const TarnexBlock& block : s.m_blocks) {
            const TarnexBlockInfo blockInfo = AppendBlock(out, nextId++, block);
            entries.push_back(Entry{block.type, blockInfo.offset, blockInfo.id, block.flags, block.keys,
                                    blockInfo.storedSize + block.reserve});
            blockChecksums.push_back(blockInfo.checksum);
            info.blocks.push_back(blockInfo);
        }
        if (s.m_killed) {
            info.length = Offset(out) - info.start;
            image.sessions.push_back(info);
            continue;
        }

        // The directory payload: magic, version, (tag,) count, entries, spare spaces.
        ByteBuilder directory;
        directory.U32(kDirectoryMagic).U16(s.m_versionMajor).U16(s.m_versionMinor);
        if (s.m_list) directory.U32(kArrayTag);
        directory.U32(s.m_directoryCount.value_or(static_cast<uint32_t>(entries.size())));
        for (const Entry& e : entries) {
            directory.U32(e.type).U32(e.position).U32(e.id).U32(e.flags);
            if (s.m_list) {
                for (const auto& key : e.keys) {
                    // Here a null key is the single byte 1, and a key with a value is a 0 byte
                    // followed by four bytes, so entries vary in length.
                    if (key) {
                        directory.U8(0).U32(*key);
                    } else {
                        directory.U8(1);
                    }
                }
            } else {
                // The opposite sense of the block header's bits: a set bit means null. Keys 0 and
                // 2 alone give 26, and no keys at all give 31.
                uint32_t nullBits = 0;
                for (int i = 0; i < 5; ++i) {
                    if (!e.keys[static_cast<std::size_t>(i)]) nullBits |= 1u << i;
                }
                directory.U32(nullBits);
                for (const auto& key : e.keys) directory.U32(key.value_or(0));
            }
            directory.U32(e.capacity);
        }
        const std::size_t serialized = directory.Size();
        // The spare spaces belong to the payload, so the block's size and checksum include them. A
        // directory of 9999 bytes gets 5000, one of 12000 gets 6000.
        directory.Fill(serialized < 10000 ? 5000 : serialized / 2, 0x20);

        TarnexBlock directoryBlock;
        directoryBlock.type = kTarnexContents;
        directoryBlock.flags = 3;
        directoryBlock.payload = directory.Take();
        info.directoryId = nextId++;
        info.directoryOffset = Offset(out);
        info.directoryPayloadSize = static_cast<uint32_t>(directoryBlock.payload.size());
        AppendBlock(out, info.directoryId, directoryBlock);

        // Covers the blocks added by the test; the directory block's digest is not part of it.
        info.checksum = Md5OfDigests(blockChecksums);
        info.checksumOffset = Offset(out);
        out.Bytes(info.checksum.data(), info.checksum.size());
        // Taken before the terminator is written, so the length ends with the session checksum.
        // The info keeps this real value, and the delta goes into the header alone.
        info.length = Offset(out) - info.start;
        out.PatchU32(info.start + 4,
                     static_cast<uint32_t>(static_cast<int64_t>(info.length) + s.m_lengthDelta));
        // Relative to the session's start.
        out.PatchU32(info.start + 8, info.directoryOffset - info.start);
        info.terminatorOffset = Offset(out);
        out.U32(s.m_terminator);
        sessionChecksums.push_back(info.checksum);
        image.sessions.push_back(info);
    }

    out.PatchU32(10, nextId);
    image.nextId = nextId;
    // After the loop the flag describes the last session. An image without sessions still gets a
    // file checksum.
    if (!killed) {
        image.fileChecksum = Md5OfDigests(sessionChecksums);
        image.fileChecksumOffset = Offset(out);
        out.Bytes(image.fileChecksum.data(), image.fileChecksum.size());
    }
    image.bytes = out.Take();
    return image;
}

}  // namespace test
}  // namespace lumivane
