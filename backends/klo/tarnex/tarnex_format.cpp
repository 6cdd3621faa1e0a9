/*
 * Converts the directory of a Tarnex session between its stored bytes and DirEntry records, and
 * computes the checksums that cover blocks, sessions and the file. Reading checks the magic, takes
 * the version and lets it choose between two entry layouts; writing produces the same sequence and
 * pads it with spare bytes. Both layouts end in the same KeySet form, where a bit marks each null
 * key and its value is 0. The checksums build on one another: block digests feed the session
 * digest, and session digests feed the file digest.
 */
#include "backends/klo/tarnex/tarnex_format.h"

#include <stdexcept>

#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/md5.h"
#include "foundation/gvl/src/generic/version_number.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace Tarnex {

namespace GENERIC = QORV::GVL::GENERIC;

namespace {

/// The directory version of the list layout, as major << 16 | minor.
constexpr uint32_t kListLayoutVersion = 0x00020001u;
constexpr uint16_t kFlatVersionMajor = 3;
constexpr uint16_t kFlatVersionMinor = 0;
/// u32 words of one flat entry.
constexpr uint32_t kFlatEntryWords = kFlatEntrySize / 4;

// The magic object is built on first use and shared by later reads. It wraps the same
// kDirectoryMagic that WriteDirectoryPayload writes, so the two sides cannot disagree.
const GENERIC::CMagicNumber& DirectoryMagic() {
    static const GENERIC::CMagicNumber magic(kDirectoryMagic, "CTarnex::CDirectory");
    return magic;
}

/// A key set as read from a file: only null bits, and 0 as the value of every null key.
KeySet StoredKeySet(uint32_t nullBits, const uint32_t* values) {
    // Key sets are compared field by field in the search index, so a leftover value under a null
    // key would make two equal sets differ. Bits outside the null mask are dropped, so a stored
    // entry can never act as a wildcard.
    KeySet keys;
    keys.bits = nullBits & KeySet::kNullBits;
    for (int i = 0; i < kKeyCount; ++i) keys.values[i] = (keys.bits & (1u << i)) != 0 ? 0 : values[i];
    return keys;
}

std::vector<DirEntry> ReadFlatEntries(GENERIC::IBinaryBase& in) {
    uint32_t count = 0;
    in >> count;
    // The product is formed in 64 bits because a large count times the entry size would wrap in
    // 32. It is checked against the stream before the count is used to size any buffer.
    in.doRequire(uint64_t{count} * kFlatEntrySize);
    std::vector<uint32_t> words;
    GENERIC::ReadVector(in, count * kFlatEntryWords, words);
    std::vector<DirEntry> entries(count);
    for (uint32_t n = 0; n < count; ++n) {
        // An entry is a fixed run of words: w[0] to w[3] are the plain fields, w[4] the null bits,
        // w[5] to w[9] the five key values and w[10] the capacity. With a count of 0 the loop
        // never indexes the empty vector.
        const uint32_t* w = &words[std::size_t{n} * kFlatEntryWords];
        DirEntry& e = entries[n];
        e.type = w[0];
        e.position = w[1];
        e.id = w[2];
        e.flags = w[3];
        e.keys = StoredKeySet(w[4], &w[5]);
        e.capacity = w[10];
    }
    return entries;
}

// Entries here vary in length, because a null key stores only its flag and no value. They must
// therefore be read field by field in order, and the size check can use only the minimum entry
// size.
std::vector<DirEntry> ReadListEntries(GENERIC::IBinaryBase& in) {
    in >> GENERIC::CArrayMagic();
    uint32_t count = 0;
    in >> count;
    in.doRequire(uint64_t{count} * kMinListEntrySize);
    std::vector<DirEntry> entries;
    entries.reserve(count);
    for (uint32_t n = 0; n < count; ++n) {
        DirEntry e;
        in >> e.type >> e.position >> e.id >> e.flags;
        uint32_t nullBits = 0;
        uint32_t values[kKeyCount] = {};
        for (int i = 0; i < kKeyCount; ++i) {
            bool isNull = false;
            in >> isNull;
            if (isNull) {
                // Nulls at keys 1 and 3 give nullBits 0x0A, with three values read from the
                // stream; the two skipped values keep their initial 0.
                nullBits |= 1u << i;
            } else {
                in >> values[i];
            }
        }
        e.keys = StoredKeySet(nullBits, values);
        in >> e.capacity;
        entries.push_back(e);
    }
    return entries;
}

}  // namespace

std::string GetDataBlockTypeName(uint32_t type) {
// Label and returned text come from the same token, so a name cannot drift from its enumerator. A
// type without a case leaves the switch and is reported by number.
#define TYPE_NAME(t)               \
    case static_cast<uint32_t>(t): \
        return #t;
    switch (type) {
        TYPE_NAME(DATABLOCK_NONE)
        TYPE_NAME(DATABLOCK_CONTENTS)
        TYPE_NAME(DATABLOCK_FREE)
        TYPE_NAME(DATABLOCK_MISC)
        TYPE_NAME(DATABLOCK_SCRATCH)
        TYPE_NAME(DATABLOCK_COMMENT)
        TYPE_NAME(DATABLOCK_OLD_LINESPEC)
        TYPE_NAME(DATABLOCK_OLD_SCANSPEC)
        TYPE_NAME(DATABLOCK_OLD_MSCALTABLE)
        TYPE_NAME(DATABLOCK_OLD_MSMSCALTABLE)
        TYPE_NAME(DATABLOCK_OLD_VARARRAYS)
        TYPE_NAME(DATABLOCK_OLD_VARVALUES)
        TYPE_NAME(DATABLOCK_OLD_GLOBALDATA)
        TYPE_NAME(DATABLOCK_OLD_VARTABLE)
        TYPE_NAME(DATABLOCK_OLD_STARTMEASUREMENT)
        TYPE_NAME(DATABLOCK_OLD_STOPMEASUREMENT)
        TYPE_NAME(DATABLOCK_OLD_LINESPECQUICK)
        TYPE_NAME(DATABLOCK_OLD_SCANSPECQUICK)
        TYPE_NAME(DATABLOCK_OLD_LINESPECQUICKCOLLECTION)
        TYPE_NAME(DATABLOCK_OLD_SCANSPECQUICKCOLLECTION)
        TYPE_NAME(DATABLOCK_RESULTFILE)
        TYPE_NAME(DATABLOCK_DS_LS_USER)
        TYPE_NAME(DATABLOCK_DS_USER_CLASS)
        TYPE_NAME(DATABLOCK_DS_USER_CLASS_RIGHT)
        TYPE_NAME(DATABLOCK_DS_USER_RIGHT)
        TYPE_NAME(DATABLOCK_DS_ICON)
        TYPE_NAME(DATABLOCK_DS_ANALYSIS)
        TYPE_NAME(DATABLOCK_DS_ANALYSIS_TYPE)
        TYPE_NAME(DATABLOCK_DS_RESULT)
        TYPE_NAME(DATABLOCK_DS_ANALYSIS_EXTENSION)
        TYPE_NAME(DATABLOCK_DS_TASK)
        TYPE_NAME(DATABLOCK_DS_TASK_CLASS)
        TYPE_NAME(DATABLOCK_DS_BATCH)
        TYPE_NAME(DATABLOCK_DS_INSTRUMENT)
        TYPE_NAME(DATABLOCK_DS_INSTRUMENT_CLASS)
        TYPE_NAME(DATABLOCK_DS_COMPONENT)
        TYPE_NAME(DATABLOCK_DS_COMPONENT_CLASS)
        TYPE_NAME(DATABLOCK_DS_PART)
        TYPE_NAME(DATABLOCK_DS_PART_CLASS)
        TYPE_NAME(DATABLOCK_DS_METHOD)
        TYPE_NAME(DATABLOCK_DS_METHOD_CLASS)
        TYPE_NAME(DATABLOCK_DS_MODULE)
        TYPE_NAME(DATABLOCK_DS_MODULE_CLASS)
        TYPE_NAME(DATABLOCK_DS_METHOD_ITEM)
        TYPE_NAME(DATABLOCK_DS_METHOD_ITEM_CLASS)
        TYPE_NAME(DATABLOCK_DS_SAMPLE)
        TYPE_NAME(DATABLOCK_DS_SAMPLE_FORM)
        TYPE_NAME(DATABLOCK_DS_SAMPLE_ITEM)
        TYPE_NAME(DATABLOCK_DS_SAMPLE_ITEM_CLASS)
        TYPE_NAME(DATABLOCK_DS_SAMPLE_VALUE)
        TYPE_NAME(DATABLOCK_DS_SEQUENCE)
        TYPE_NAME(DATABLOCK_DS_SEQUENCE_STATEMENT)
        TYPE_NAME(DATABLOCK_DS_SEQUENCE_SAMPLE)
        TYPE_NAME(DATABLOCK_DS_SAMPLE_TRAY)
        TYPE_NAME(DATABLOCK_DS_SAMPLE_POSITION)
        TYPE_NAME(DATABLOCK_DS_UNIQUE_ID)
        TYPE_NAME(DATABLOCK_DS_REGISTRATION)
        TYPE_NAME(DATABLOCK_DS_SAMPLE_TRAY_CLASS)
        TYPE_NAME(DATABLOCK_DS_RESULT_CLASS)
        TYPE_NAME(DATABLOCK_DS_ANALYSIS_DATA_CLASS)
        TYPE_NAME(DATABLOCK_DS_ANALYSIS_DATA)
        TYPE_NAME(DATABLOCK_ANALYSIS_DATA_DATA)
        TYPE_NAME(DATABLOCK_ANALYSIS_DATA_SUMMARY)
        TYPE_NAME(DATABLOCK_ANALYSIS_DATA_SUMMARY_COLLECTION)
        default:
            break;
    }
#undef TYPE_NAME
    return "UNKNOWN (" + qorv::sys::formatInteger(type) + ")";
}

// Null takes precedence: a key flagged both null and any sets only its null bit. Null bits start
// at bit 0 and wildcard bits at bit 8, so key 0 null and key 2 any give bits 0x401.
KeySet KeySet::From(const KeyArray& keys) noexcept {
    KeySet set;
    set.bits = 0;
    for (int i = 0; i < kKeyCount; ++i) {
        const CKey& key = keys[static_cast<std::size_t>(i)];
        if (key.isNull) {
            set.bits |= 1u << i;
            set.values[i] = 0;
        } else {
            if (key.isAny) set.bits |= 0x100u << i;
            set.values[i] = key.value;
        }
    }
    return set;
}

// Tests null before wildcard, matching the precedence in From. The index is not checked and must
// be below kKeyCount.
CKey KeySet::Key(int index) const noexcept {
    if ((bits & (1u << index)) != 0) return CKey::Null();
    if ((bits & (0x100u << index)) != 0) return CKey::Any();
    return CKey::Value(values[static_cast<std::size_t>(index)]);
}

DirectoryContents ReadDirectoryPayload(const GENERIC::CBinary& payload) {
    GENERIC::IHeapBinary in(payload);
    in >> DirectoryMagic();
    GENERIC::CVersionNumber version;
    in >> version;
    DirectoryContents contents;
    // Only version 2.1 selects the list layout; every other version is read as flat.
    contents.listLayout = version.AsLong() == kListLayoutVersion;
    contents.entries = contents.listLayout ? ReadListEntries(in) : ReadFlatEntries(in);
    return contents;
}

// The two rules meet at 10000 bytes, where both give 5000; a directory of 30000 bytes gets 15000
// spare.
uint32_t DirectorySpare(uint32_t serializedSize) noexcept {
    return serializedSize < 10000 ? 5000 : serializedSize / 2;
}

GENERIC::CBinary WriteDirectoryPayload(const std::vector<DirEntry>& entries, bool listLayout) {
    if (entries.size() > 0x7FFFFFFFu / kFlatEntrySize)
        throw std::invalid_argument("Tarnex directory: too many entries to serialise");
    GENERIC::CBinary out;
    out << kDirectoryMagic;
    if (listLayout) {
        out << uint16_t{2} << uint16_t{1} << GENERIC::CArrayMagic();
    } else {
        out << kFlatVersionMajor << kFlatVersionMinor;
    }
    out << static_cast<uint32_t>(entries.size());
    for (const DirEntry& e : entries) {
        // A wildcard bit would be lost in either layout and the key would read back as an ordinary
        // value, so the whole write is refused. The partly filled buffer is local and is discarded
        // by the throw.
        if (e.keys.HasWildcard())
            throw std::invalid_argument("Tarnex directory: the entry of block " +
                                        qorv::sys::formatInteger(e.id) + " holds a wildcard key");
        out << e.type << e.position << e.id << e.flags;
        if (listLayout) {
            for (int i = 0; i < kKeyCount; ++i) {
                const bool isNull = (e.keys.bits & (1u << i)) != 0;
                out << isNull;
                if (!isNull) out << e.keys.values[static_cast<std::size_t>(i)];
            }
        } else {
            out << (e.keys.bits & KeySet::kNullBits);
            for (int i = 0; i < kKeyCount; ++i) {
                const bool isNull = (e.keys.bits & (1u << i)) != 0;
                out << (isNull ? uint32_t{0} : e.keys.values[static_cast<std::size_t>(i)]);
            }
        }
        out << e.capacity;
    }
    // The spare is sized from the finished entries, so it must be appended last. Readers stop
    // after the counted entries and never interpret it.
    const std::vector<uint8_t> spare(DirectorySpare(out.GetSize()), kSpareByte);
    out.doWrite(spare.data(), static_cast<uint32_t>(spare.size()));
    return out;
}

// Each byte becomes a space and two lowercase hex digits, so 0x0A gives " 0a" and the text starts
// with a space.
std::string DigestText(const uint8_t* digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(3 * kChecksumSize);
    for (uint32_t i = 0; i < kChecksumSize; ++i) {
        text += ' ';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

// Presence bits have the opposite sense to KeySet null bits: a set bit means the key has a value.
// Presence 0x05 gives values for keys 0 and 2 and null for the rest; a wildcard never results.
KeyArray BlockKeys(const DataBlockHeader& header) noexcept {
    KeyArray keys{};
    for (int i = 0; i < kKeyCount; ++i) {
        keys[static_cast<std::size_t>(i)] =
            (header.keyPresence & (1u << i)) != 0 ? CKey::Value(header.keyValues[i]) : CKey::Null();
    }
    return keys;
}

// The header is hashed as raw memory ahead of the stored bytes, so its fields must be final before
// this is called, and changing any of them changes the digest.
Digest BlockChecksum(const DataBlockHeader& header, const uint8_t* stored, uint32_t storedSize) {
    GENERIC::CMD5 md5;
    md5.Update(&header, kDataBlockHeaderSize);
    md5.Update(stored, storedSize);
    Digest digest{};
    md5.GetDigest(digest.data());
    return digest;
}

namespace {

// Hashes the raw digest bytes in vector order, so the same digests in another order give another
// result. An empty list gives the MD5 of no input.
Digest DigestOfDigests(const std::vector<Digest>& digests) {
    GENERIC::CMD5 md5;
    for (const Digest& d : digests) md5.Update(d.data(), kChecksumSize);
    Digest digest{};
    md5.GetDigest(digest.data());
    return digest;
}

}  // namespace

Digest SessionChecksum(const std::vector<Digest>& blockChecksums) { return DigestOfDigests(blockChecksums); }

Digest FileChecksum(const std::vector<Digest>& sessionChecksums) { return DigestOfDigests(sessionChecksums); }

}  // namespace Tarnex
