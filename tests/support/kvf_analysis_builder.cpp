/*
 * Builds the bytes of an analysis file and of two optional side files, an index and a row table,
 * from one description whose switches can leave parts out or make them disagree. The helpers
 * return records or smaller pieces as byte vectors, with sizes and inner offsets computed from
 * fixed head lengths. BuildKvfAnalysis appends the records to the main file, notes where they
 * start, writes the lists that need those offsets, patches the head, and then frames the side
 * files' content. WriteKvfAnalysis stores the result on disk, and the Patch functions overwrite
 * single fields in finished bytes.
 */
#include "tests/support/kvf_analysis_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include "omra/src/omracontainer/crc_buffer_access.h"
#include "tests/support/byte_builder.h"

namespace lumivane {
namespace test {

namespace {

constexpr uint32_t kTag = 0xBFA0u << 16;
constexpr uint32_t kVersionWord = 0xBFA00005u;

// Puts the common tag above a 16-bit record type: Ident(0x4001) gives 0xBFA04001.
uint32_t Ident(uint16_t type) { return kTag | type; }

// Both casts drop high bits without an error, so a length passed to Size16 must stay below 65536:
// 70000 would be stored as 4464.
uint32_t Size32(std::size_t size) { return static_cast<uint32_t>(size); }
uint16_t Size16(std::size_t size) { return static_cast<uint16_t>(size); }

// Appends `record` to the file image and returns where it starts.
uint64_t Append(std::vector<uint8_t>& file, const std::vector<uint8_t>& record) {
    // The start has to be read before the insert moves the end.
    const uint64_t at = file.size();
    file.insert(file.end(), record.begin(), record.end());
    return at;
}

std::vector<uint8_t> LibraryHeader(const std::array<uint8_t, 16>& guid, bool compressed) {
    ByteBuilder b;
    // The size 76 is made up of 8 bytes of size and identifier, a 48-byte text field with 12
    // characters used, 16 bytes of guid and 4 single bytes. A text of another length needs another
    // fill.
    b.U32(76).U32(Ident(0x4001)).Chars("OMRA6.0.0.13").Fill(48 - 12).Bytes(guid.data(), guid.size());
    return b.Bytes({1, 1, static_cast<uint8_t>(compressed ? 2 : 1), 1}).Take();
}

std::vector<uint8_t> CompressorList(const std::optional<KvfCompressorDescription>& compressor) {
    ByteBuilder entries;
    if (compressor) {
        // The length counts the terminating zero, so "abc" gives 4 and an entry of 28 bytes. An
        // empty name has length 0 and no terminator.
        const std::size_t nameLength = compressor->name.empty() ? 0 : compressor->name.size() + 1;
        entries.U16(Size16(24 + nameLength)).U16(Size16(nameLength)).U32(compressor->resourceType);
        entries.Bytes(compressor->guid.data(), compressor->guid.size());
        if (nameLength != 0) entries.CStr(compressor->name);
    }
    // Without a compressor the list is still written, as a bare 12-byte head with count 0.
    return ByteBuilder()
        .U32(Size32(12 + entries.Size()))
        .U32(Ident(0x4003))
        .U16(12)
        .U8(compressor ? 1 : 0)
        .U8(0)
        .Bytes(entries.Get())
        .Take();
}

// Description record: 64-byte head, texts 1, 2, 3, 4, 8 and 9 one after another.
std::vector<uint8_t> DescriptionRecord(const KvfAnalysisDescription& d) {
    // The array index is the slot in the head's offset table. Slots 0, 5, 6 and 7 are not filled
    // here and keep offset 0.
    std::array<std::string, 10> texts;
    texts[1] = d.instrumentName;
    texts[2] = d.operatorName;
    texts[3] = d.softwareName;
    texts[4] = d.softwareVersion;
    texts[8] = d.sampleName;
    texts[9] = d.sampleComment;
    ByteBuilder area;
    std::array<uint32_t, 10> offsets{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Empty texts take no bytes and leave offset 0. Offsets count from the start of the
        // record, hence the 64 for the head: "AB" in slot 1 and "C" in slot 3 get 64 and 67.
        if (texts[i].empty()) continue;
        offsets[i] = Size32(64 + area.Size());
        area.CStr(texts[i]);
    }
    ByteBuilder b;
    b.U32(Size32(64 + area.Size())).U32(Ident(0x3003));
    for (uint32_t offset : offsets) b.U32(offset);
    // These fields take the head from 48 bytes to the 64 that the text offsets assume.
    b.U16(1).U8(2).U8(0).U16(d.instrumentType).U16(0).F32(1.5f).U8(0).Fill(3);
    return b.Bytes(area.Get()).Take();
}

std::vector<uint8_t> DefinitionsRecord(const KvfAnalysisDescription& d) {
    // The collision energy comes first, so that the values stored under its id in the spectrum
    // conditions have a definition. It is included in the count: two definitions in the
    // description give 3.
    std::vector<KvfDefinition> definitions{{kKvfCollisionEnergyId, kKvfCollisionEnergyName, 10, 0}};
    definitions.insert(definitions.end(), d.definitions.begin(), d.definitions.end());
    ByteBuilder entries;
    for (const KvfDefinition& definition : definitions) {
        entries.U16(Size16(20 + definition.name.size() + 1)).U16(definition.id);
        entries.U8(definition.dataType).U8(1).U8(definition.kind).U8(0);
        entries.U16(20).Fill(10);  // name at 20, the other five texts absent
        entries.CStr(definition.name);
    }
    return ByteBuilder()
        .U32(Size32(12 + entries.Size()))
        .U32(Ident(0x3002))
        .U16(12)
        .U16(Size16(definitions.size()))
        .Bytes(entries.Get())
        .Take();
}

std::vector<uint8_t> CalibrationBlock(const std::vector<uint8_t>& blob) {
    return ByteBuilder().U32(Size32(12 + blob.size())).U32(Ident(0x0006)).U16(16).U16(0).Bytes(blob).Take();
}

// Both output offsets count from the start of this record; BuildKvfAnalysis adds the record's
// place in the file.
std::vector<uint8_t> MetaInfoRecord(const KvfAnalysisDescription& d, uint64_t& descriptionAt,
                                    uint64_t& definitionsAt) {
    ByteBuilder region;
    // A ready-made record replaces the generated one whole. It may differ in size, as the offsets
    // below follow from the actual bytes.
    const std::vector<uint8_t> description =
        d.descriptionRecord ? *d.descriptionRecord : DescriptionRecord(d);
    const std::vector<uint8_t> definitions =
        d.definitionsRecord ? *d.definitionsRecord : DefinitionsRecord(d);
    const std::size_t nameLength = d.metaName.empty() ? 0 : d.metaName.size() + 1;
    // The name, if there is one, sits between the 60-byte head and the region: four characters and
    // the terminator move the region to 65.
    const uint32_t regionOffset = Size32(60 + nameLength);
    descriptionAt = regionOffset;
    region.Bytes(description);
    // Has to be read after the description is added and before the definitions are. With no name
    // and a 100-byte description it is 60 + 100 = 160.
    definitionsAt = regionOffset + region.Size();
    region.Bytes(definitions);
    for (const auto& blob : d.referenceCalibrationBlobs) region.Bytes(CalibrationBlock(blob));
    ByteBuilder b;
    b.U32(Size32(regionOffset + region.Size())).U32(Ident(0x3001)).U32(kVersionWord);
    b.U32(nameLength != 0 ? 60 : 0).U32(regionOffset).U32(1).U16(Size16(nameLength)).U16(0);
    b.I32(0).U32(d.timeStampBase).U64(0).I32(0);
    b.U8(6).U8(5).I16(2019).I16(0).U16(0).U8(9).U8(8).U8(7).U8(0);  // 2019-05-06 07:08:09 UTC
    if (nameLength != 0) b.CStr(d.metaName);
    return b.Bytes(region.Get()).Take();
}

// A variable table: 16-byte head {size, identifier, head length, count, reserved}, or 20 with a
// key; then the entries.
std::vector<uint8_t> VarTable(uint16_t type, uint16_t count, const std::vector<uint8_t>& entries,
                              const std::vector<uint8_t>& key = {}) {
    // The stored head length includes the key, so it also gives the start of the entries. A 4-byte
    // key and one 16-byte entry give size 36 and head length 20.
    return ByteBuilder()
        .U32(Size32(16 + key.size() + entries.size()))
        .U32(Ident(type))
        .U32(Size32(16 + key.size()))
        .U16(count)
        .U16(0)
        .Bytes(key)
        .Bytes(entries)
        .Take();
}

std::vector<uint8_t> TypedDouble(uint16_t id, double value) {
    // The leading 16 is the entry's own size, an 8-byte head and the double.
    return ByteBuilder().U16(16).U16(id).U16(1).U8(0).U8(0).F64(value).Take();
}

// A condition record with a 20-byte head whose region holds `subRecords`.
std::vector<uint8_t> ConditionRecord20(uint16_t type, uint32_t at12, uint32_t at16,
                                       const std::vector<std::vector<uint8_t>>& subRecords) {
    ByteBuilder b;
    // The size is a placeholder until the sub-records are in. Without any, the region offset is 0
    // and the record stays at 20 bytes.
    b.U32(0).U32(Ident(type)).U32(subRecords.empty() ? 0 : 20).U32(at12).U32(at16);
    for (const auto& sub : subRecords) b.Bytes(sub);
    b.PatchU32(0, Size32(b.Size()));
    return b.Take();
}

std::vector<uint8_t> InstrumentInfoRecord(const std::string& identifier) {
    const std::size_t length = identifier.size() + 1;
    // The text follows the 40-byte head, and its length counts the terminator: "X1" gives length 3
    // and size 43.
    return ByteBuilder()
        .U32(Size32(40 + length))
        .U32(Ident(0x0024))
        .I32(1)
        .I32(2)
        .U32(0)
        .U32(0)
        .U32(40)
        .U32(0)
        .U16(0)
        .U16(0)
        .U16(Size16(length))
        .U16(0)
        .CStr(identifier)
        .Take();
}

std::vector<uint8_t> SpectrumConditionRecord(const KvfAnalysisDescription& d, const KvfSpectrumDescription& s,
                                             uint32_t spectrumNumber) {
    ByteBuilder region;
    // The two forms of collision energy exclude each other and have different places in the
    // region. The legacy table comes first, its entry just id and double (10 bytes); the typed one
    // follows the precursor list with a 16-byte entry.
    if (s.collisionEnergyForm == KvfCollisionEnergyForm::kLegacy)
        region.Bytes(
            VarTable(0x0001, 1, ByteBuilder().U16(kKvfCollisionEnergyId).F64(s.collisionEnergy).Take()));
    if (s.withCalibration) region.Bytes(CalibrationBlock(d.calibrationBlob));
    if (s.msLevel > 1) {
        // The list has one value per level above the first, however many precursors are described.
        // Level 3 with one precursor gives n = 2, a size of 24 and a second value of 0. Surplus
        // precursors are dropped here, while QuickInfoEntry writes them all.
        const uint32_t n = s.msLevel - 1;
        ByteBuilder list;
        list.U32(16 + 4 * n).U32(Ident(0x0005)).U32(16).U8(static_cast<uint8_t>(n)).Fill(3);
        for (uint32_t i = 0; i < n; ++i) list.F32(i < s.precursors.size() ? s.precursors[i] : 0.0f);
        region.Bytes(list.Get());
    }
    if (s.collisionEnergyForm == KvfCollisionEnergyForm::kTyped)
        region.Bytes(VarTable(0x0012, 1, TypedDouble(kKvfCollisionEnergyId, s.collisionEnergy)));
    for (const auto& record : s.conditionRecords) region.Bytes(record);
    ByteBuilder b;
    b.U32(Size32(40 + region.Size())).U32(Ident(0x2002)).U32(region.Size() != 0 ? 40 : 0);
    // Same bits as DataFlags, but conditionDataKinds can switch them off, leaving only the quick
    // info entry to state which data the spectrum has.
    const uint32_t kinds = d.conditionDataKinds ? (s.profile ? 1u : 0u) | (s.lines ? 2u : 0u) : 0u;
    b.U32(s.segment).U32(spectrumNumber).U32(kinds).U64(s.retentionTicks);
    b.U8(s.polarity).U8(s.acquisitionMode).U8(s.scanMode).U8(0).F32(s.conditionValue);
    return b.Bytes(region.Get()).Take();
}

// Must agree with the switch in ScanRecord, which writes types 7 and 10 as 8 bytes and 5, 6 and 9
// as 4.
uint8_t ElementSize(uint8_t type) { return type == 7 || type == 10 ? 8 : 4; }

std::vector<uint8_t> ScanRecord(const KvfProfileDescription& p, uint32_t spectrumNumber,
                                uint32_t scanNumber) {
    ByteBuilder payload;
    uint8_t type = p.elementType;
    uint8_t size = ElementSize(p.elementType);
    uint8_t inner = 255;
    uint32_t count = Size32(p.values.size());
    // Compressed bytes are described as an array of single bytes: type 2, size 1 and the byte
    // count. The real element type moves to the inner field, which is 255 otherwise. The number of
    // values still comes from p.values, so that has to be filled as well.
    if (p.compressedBytes) {
        payload.Bytes(*p.compressedBytes);
        inner = p.elementType;
        type = 2;
        size = 1;
        count = Size32(p.compressedBytes->size());
    } else {
        for (double v : p.values) {
            // The integer casts cut off fractions, so 2.7 is stored as 2, and a value has to lie
            // within the range of the target type.
            switch (p.elementType) {
                case 5:
                    payload.I32(static_cast<int32_t>(v));
                    break;
                case 6:
                    payload.U32(static_cast<uint32_t>(v));
                    break;
                case 7:
                    payload.I64(static_cast<int64_t>(v));
                    break;
                case 9:
                    payload.F32(static_cast<float>(v));
                    break;
                default:
                    payload.F64(v);
                    break;
            }
        }
    }
    return ByteBuilder()
        .U32(Size32(44 + payload.Size()))
        .U32(Ident(0x1001))
        .U32(44)
        .U32(spectrumNumber)
        .U32(scanNumber)
        .U8(type)
        .U8(size)
        .U8(inner)
        .U8(0)
        .U32(count)
        .I32(static_cast<int32_t>(p.values.size()))
        .F32(-1.0f)
        .F32(-1.0f)
        .F32(-1.0f)
        .Bytes(payload.Get())
        .Take();
}

std::vector<uint8_t> LineRecord(const KvfLinesDescription& l, uint32_t spectrumNumber, uint32_t lineNumber) {
    const std::size_t n = l.positions.size();
    // Layout 1 stores positions and intensities as floats, layout 2 stores both as doubles, and
    // other values give double positions with float intensities.
    const bool doubles = l.layout == 2;
    const uint32_t blockHead = doubles ? 44 : 40;
    const uint32_t positionSize = l.layout == 1 ? 4 : 8;
    const uint32_t valueSize = doubles ? 8 : 4;
    ByteBuilder block;
    // Offsets count from the start of the block, not of the record. Three lines put the
    // intensities at 40 + 3 * 4 = 52 in layout 1 and at 44 + 3 * 8 = 68 in layout 2, whose head is
    // longer because it ends in a double.
    block.U32(Size32(n)).U32(blockHead).U32(Size32(blockHead + n * positionSize)).Fill(16).Fill(8);
    if (doubles)
        block.F64(-1.0);
    else
        block.F32(-1.0f);
    for (double v : l.positions) {
        if (positionSize == 8)
            block.F64(v);
        else
            block.F32(static_cast<float>(v));
    }
    for (std::size_t i = 0; i < n; ++i) {
        // One count serves both arrays, so missing intensities are written as 0 and surplus ones
        // are left out.
        const double v = i < l.intensities.size() ? l.intensities[i] : 0.0;
        if (valueSize == 8)
            block.F64(v);
        else
            block.F32(static_cast<float>(v));
    }
    float smallest = 0.0f, largest = 0.0f, sum = 0.0f;
    // Only intensities that were given count, not the zeros filled in above, and the first one
    // replaces the initial 0. With three positions, {5, 3} gives smallest 3, largest 5 and sum 8.
    for (std::size_t i = 0; i < n && i < l.intensities.size(); ++i) {
        const auto v = static_cast<float>(l.intensities[i]);
        smallest = i == 0 ? v : std::min(smallest, v);
        largest = i == 0 ? v : std::max(largest, v);
        sum += v;
    }
    // The first and last positions are taken by their place in the list, so they bound the range
    // only if the positions are sorted.
    return ByteBuilder()
        .U32(Size32(52 + block.Size()))
        .U32(Ident(0x1002))
        .U32(0)
        .U32(spectrumNumber)
        .U32(lineNumber)
        .U32(l.layout)
        .U32(0)
        .U32(255)
        .F32(n != 0 ? static_cast<float>(l.positions.front()) : 0.0f)
        .F32(n != 0 ? static_cast<float>(l.positions.back()) : 0.0f)
        .F32(smallest)
        .F32(largest)
        .F32(sum)
        .Bytes(block.Get())
        .Take();
}

// The entries are not counted here; ExtensionRecord and TableRow store the number in their own
// heads.
std::vector<uint8_t> SubEntries(const std::vector<KvfSubEntry>& entries) {
    ByteBuilder b;
    for (const KvfSubEntry& entry : entries) {
        b.U16(Size16(24 + entry.payload.size())).U16(24).U32(0);
        b.Bytes(entry.typeGuid.data(), entry.typeGuid.size()).Bytes(entry.payload);
    }
    return b.Take();
}

std::vector<uint8_t> ExtensionRecord(const std::vector<KvfSubEntry>& entries, uint32_t spectrumNumber,
                                     uint32_t extensionNumber) {
    const std::vector<uint8_t> body = SubEntries(entries);
    return ByteBuilder()
        .U32(Size32(28 + body.size()))
        .U32(Ident(0x4004))
        .U16(28)
        .U16(0)
        .U32(0x2002)
        .U32(spectrumNumber)
        .U32(extensionNumber)
        .U32(Size32(entries.size()))
        .Bytes(body)
        .Take();
}

// A spectrum with both profile and lines gives 3.
uint32_t DataFlags(const KvfSpectrumDescription& s) { return (s.profile ? 1u : 0u) | (s.lines ? 2u : 0u); }

std::vector<uint8_t> QuickInfoEntry(const KvfSpectrumDescription& s, uint32_t spectrumNumber) {
    // At level 1 the described precursors are ignored, which keeps the array, its offset and its
    // count in agreement.
    const std::vector<float> precursors =
        s.msLevel > 1 ? std::vector<float>(s.precursors.begin(), s.precursors.end()) : std::vector<float>{};
    const std::size_t arrayBytes = 4 * precursors.size();
    ByteBuilder b;
    const std::size_t blobBytes = s.quickInfoBlob.size();
    // The array follows the 60-byte head and the blob follows the array; an absent part has offset
    // 0. Two precursors and a 10-byte blob give size 78, array at 60 and blob at 68.
    b.U16(Size16(60 + arrayBytes + blobBytes))
        .U16(precursors.empty() ? 0 : 60)
        .U16(blobBytes == 0 ? 0 : Size16(60 + arrayBytes))
        .U16(0);
    b.I64(static_cast<int64_t>(s.retentionTicks)).U32(spectrumNumber).U32(s.segment).U32(DataFlags(s));
    b.F32(-1.0f).F32(-1.0f).F32(-1.0f).F32(-1.0f).F32(-1.0f);
    b.U8(s.polarity).U8(s.acquisitionMode).U8(static_cast<uint8_t>(precursors.size())).U8(s.scanMode);
    b.F32(s.conditionValue).U16(0).U16(0);
    for (float precursor : precursors) b.F32(precursor);
    b.Bytes(s.quickInfoBlob);
    return b.Take();
}

std::vector<uint8_t> TableRow(const KvfSpectrumDescription& s, uint32_t spectrumNumber) {
    // The same function fills the quick info list of the main file, so both places hold identical
    // bytes for a spectrum.
    const std::vector<uint8_t> entry = QuickInfoEntry(s, spectrumNumber);
    const std::vector<uint8_t> subs = SubEntries(s.rowSubEntries);
    return ByteBuilder()
        .U32(Size32(12 + entry.size() + subs.size()))
        .U16(12)
        .U16(0)
        .U16(s.rowSubEntries.empty() ? 0 : Size16(12 + entry.size()))
        .U16(Size16(s.rowSubEntries.size()))
        .Bytes(entry)
        .Bytes(subs)
        .Take();
}

std::vector<uint8_t> SideFileHeaders(uint16_t type, const std::array<uint8_t, 16>& guid) {
    ByteBuilder b;
    // The 152 equals the length of the two frames written here, (28 + 24) + (76 + 24), and stops
    // matching if either payload changes size.
    b.Bytes(KvfFrame(ByteBuilder().U32(28).U32(Ident(type)).U32(kVersionWord).U64(152).U64(0).Take()));
    b.Bytes(KvfFrame(LibraryHeader(guid, false)));
    return b.Take();
}

// Appended without a frame. Its 12 bytes are too short for a 48-byte step, so KvfIndexFrameOf does
// not take it for an entry.
const std::vector<uint8_t> kFileEnd = ByteBuilder().U32(12).U32(Ident(0x5003)).U32(0).Take();

}  // namespace

std::vector<uint8_t> KvfFrame(const std::vector<uint8_t>& payload) {
    // The checksum covers the payload alone, not the 12-byte parts around it, while the stored
    // length counts them: a payload of 24 makes a frame of 48. An empty payload gets 0 without a
    // call.
    const uint32_t crc =
        payload.empty() ? 0
                        : QORV::OMRA::CONTAINER::CCRCBufferAccess::ComputeCRC(payload.data(), payload.size());
    return ByteBuilder()
        .U32(12)
        .U32(Ident(0x5001))
        .U32(Size32(payload.size() + 24))
        .Bytes(payload)
        .U32(12)
        .U32(Ident(0x5002))
        .U32(crc)
        .Take();
}

std::vector<uint8_t> KvfIndexEntry(uint16_t type, uint32_t spectrumNumber, uint32_t sequence,
                                   uint64_t offset) {
    // These 24 bytes make a 48-byte frame, the step that KvfIndexFrameOf uses; the type sits at 0
    // and the number at 8.
    return ByteBuilder().U16(type).Fill(6).U32(spectrumNumber).U32(sequence).U64(offset).Take();
}

uint64_t KvfIndexFrameOf(const KvfAnalysisImage& image, uint16_t type, uint32_t number) {
    // Returns the start of the frame, not of the entry inside it, and the first match wins. The
    // bound also stops at an entry that was cut off. A result of 0 means not found, since the side
    // file's headers occupy that place.
    for (uint64_t at = image.firstIndexEntry; at + 48 <= image.index.size(); at += 48) {
        uint16_t entryType = 0;
        uint32_t entryNumber = 0;
        std::memcpy(&entryType, image.index.data() + at + 12, sizeof entryType);
        std::memcpy(&entryNumber, image.index.data() + at + 20, sizeof entryNumber);
        if (entryType == type && entryNumber == number) return at;
    }
    return 0;
}

KvfAnalysisImage BuildKvfAnalysis(const KvfAnalysisDescription& d) {
    KvfAnalysisImage image;
    std::vector<uint8_t>& file = image.analysis;
    // The three zeros at 12, 20 and 28 are patched at the end, when the places are known. As this
    // head sits at offset 0, no later record can start there, and 0 can stand for an absent one.
    Append(file, ByteBuilder().U32(36).U32(Ident(0x0009)).U32(kVersionWord).U64(0).U64(0).U64(0).Take());
    if (d.withLibraryHeader) Append(file, LibraryHeader(d.guid, d.compressor.has_value()));
    image.compressorList = Append(file, CompressorList(d.compressor));

    uint64_t descriptionAt = 0, definitionsAt = 0;
    image.metaHead = Append(file, MetaInfoRecord(d, descriptionAt, definitionsAt));
    image.description = image.metaHead + descriptionAt;
    image.definitions = image.metaHead + definitionsAt;
    if (d.instrumentIdentifier)
        image.instrumentInfo = Append(file, InstrumentInfoRecord(*d.instrumentIdentifier));
    if (d.analysisConditionValue) {
        // The entry is 12 bytes long: the same 8-byte head as in TypedDouble, then a 4-byte
        // integer.
        const auto table = VarTable(
            0x0011, 1, ByteBuilder().U16(12).U16(1).U16(1).U8(0).U8(0).I32(*d.analysisConditionValue).Take());
        image.analysisCondition = Append(file, ConditionRecord20(0x2003, 0, 0, {table}));
    }
    for (uint32_t segment = 1; segment <= d.segments; ++segment) {
        std::vector<std::vector<uint8_t>> keyed;
        // The whole list of keyed values is repeated in each segment, with a table of its own for
        // each value.
        for (const KvfKeyedSegmentValue& v : d.keyedSegmentValues) {
            const std::vector<uint8_t> key{v.polarity, v.acquisitionMode, v.msmsLevel, v.scanMode};
            keyed.push_back(VarTable(0x0022, 1, TypedDouble(v.id, v.value), key));
        }
        image.segments.push_back(Append(file, ConditionRecord20(0x2001, 1, segment, keyed)));
    }

    // Scans, lines and extensions have separate counters that advance only when such a record is
    // written. If spectrum 1 has only lines and spectrum 2 a profile, that profile is scan 1 of
    // spectrum 2.
    uint32_t scans = 0, lines = 0, extensions = 0;
    for (std::size_t i = 0; i < d.spectra.size(); ++i) {
        const KvfSpectrumDescription& s = d.spectra[i];
        const uint32_t number = Size32(i + 1);
        KvfSpectrumOffsets offsets;
        offsets.condition = Append(file, SpectrumConditionRecord(d, s, number));
        // A nonzero scanSpectrumNumber goes into the record only; the index and the spectrum table
        // keep the spectrum's real number.
        if (s.profile)
            offsets.scan = Append(
                file,
                ScanRecord(*s.profile, s.scanSpectrumNumber != 0 ? s.scanSpectrumNumber : number, ++scans));
        if (s.lines)
            offsets.line = Append(
                file,
                LineRecord(*s.lines, s.lineSpectrumNumber != 0 ? s.lineSpectrumNumber : number, ++lines));
        if (!s.extensionEntries.empty())
            offsets.extension = Append(file, ExtensionRecord(s.extensionEntries, number, ++extensions));
        // Added even when the spectrum has no data records, so that position i remains spectrum i
        // + 1 for the table and the index.
        image.spectra.push_back(offsets);
    }

    if (d.withQuickInfoList) {
        ByteBuilder entries;
        for (std::size_t i = 0; i < d.spectra.size(); ++i)
            entries.Bytes(QuickInfoEntry(d.spectra[i], Size32(i + 1)));
        image.quickInfoList = Append(file, ByteBuilder()
                                               .U32(Size32(20 + entries.Size()))
                                               .U32(Ident(0x0008))
                                               .U16(20)
                                               .U16(d.instrumentType)
                                               .U32(d.timeStampBase)
                                               .U32(Size32(d.spectra.size()))
                                               .Bytes(entries.Get())
                                               .Take());
    }
    if (d.withSpectrumTable) {
        // Six lists of 12-byte rows, number and file offset: segments in 0, conditions in 1, scans
        // in 2, lines in 3 and extensions in 5. List 4 gets no rows.
        std::array<ByteBuilder, 6> lists;
        std::array<uint32_t, 6> counts{};
        for (std::size_t s = 0; s < image.segments.size(); ++s) {
            lists[0].U32(Size32(s + 1)).U64(image.segments[s]);
            ++counts[0];
        }
        for (std::size_t i = 0; i < image.spectra.size(); ++i) {
            const KvfSpectrumOffsets& o = image.spectra[i];
            const std::array<std::pair<std::size_t, uint64_t>, 4> parts{
                {{1, o.condition}, {2, o.scan}, {3, o.line}, {5, o.extension}}};
            for (const auto& [list, offset] : parts) {
                // Absent records take no row, so a list can skip spectrum numbers.
                if (offset == 0) continue;
                lists[list].U32(Size32(i + 1)).U64(offset);
                ++counts[list];
            }
        }
        ByteBuilder table;
        table.U32(0).U32(Ident(0x000A));
        // The lists start after 8 bytes of size and identifier, 48 of counts and offsets and 8 of
        // fill. With one segment and two spectra that have only lines, list 0 is at 64, list 1 at
        // 76 and list 3 at 100, while empty lists get offset 0.
        uint32_t at = 64;
        for (std::size_t list = 0; list < 6; ++list) {
            table.U32(counts[list]).U32(counts[list] != 0 ? at : 0);
            at += Size32(lists[list].Size());
        }
        table.Fill(8);
        for (const ByteBuilder& list : lists) table.Bytes(list.Get());
        table.PatchU32(0, Size32(table.Size()));
        image.spectrumTable = Append(file, table.Take());
    }
    // Without the meta offset the head holds 0, but the record stays in the file and the index
    // still points to it.
    PatchU64(file, 12, d.withMetaOffset ? image.metaHead : 0);
    PatchU64(file, 20, image.quickInfoList);
    PatchU64(file, 28, image.spectrumTable);

    if (d.withIndex) {
        ByteBuilder index;
        // An explicit guid takes precedence over the one of the analysis, so the two files can be
        // made to disagree.
        index.Bytes(SideFileHeaders(
            0x7001, d.indexGuid.value_or(d.withLibraryHeader ? d.guid : std::array<uint8_t, 16>{})));
        // The 42 equals the length of this head once framed, 18 + 24.
        if (d.indexTableHead)
            index.Bytes(KvfFrame(ByteBuilder().U32(18).U32(Ident(0x7002)).U16(42).U64(0).Take()));
        // Has to be taken after the optional table head and before the first entry, because
        // KvfIndexFrameOf starts its steps here.
        image.firstIndexEntry = index.Size();
        std::map<uint16_t, uint32_t> sequence;
        const auto entry = [&](uint16_t type, uint32_t spectrum, uint64_t offset) {
            // Sequence numbers start at 0 and run separately for each type. An absent record is
            // skipped before the counter moves, so it leaves no gap.
            if (offset != 0) index.Bytes(KvfFrame(KvfIndexEntry(type, spectrum, sequence[type]++, offset)));
        };
        const uint32_t whole = d.indexNumberOfWholeRecords;
        entry(0x3001, whole, image.metaHead);
        entry(0x0024, whole, image.instrumentInfo);
        entry(0x2003, whole, image.analysisCondition);
        for (uint64_t segment : image.segments) entry(0x2001, whole, segment);
        std::vector<uint32_t> order;
        if (d.indexSpectra) {
            // Holds zero-based positions, which can leave out, repeat or reorder spectra; {1, 0}
            // lists spectrum 2 before spectrum 1. A position past the end makes at() throw.
            order = *d.indexSpectra;
        } else {
            for (std::size_t i = 0; i < image.spectra.size(); ++i) order.push_back(Size32(i));
        }
        for (uint32_t i : order) {
            const KvfSpectrumOffsets& o = image.spectra.at(i);
            entry(0x2002, i + 1, o.condition);
            entry(0x1001, i + 1, o.scan);
            entry(0x1002, i + 1, o.line);
            entry(0x4004, i + 1, o.extension);
        }
        if (d.indexFileEnd) index.Bytes(kFileEnd);
        image.index = index.Take();
        // Cuts bytes off the finished end, the end record first if there is one. The limit keeps
        // the size from wrapping; cutting everything leaves an empty index, which WriteKvfAnalysis
        // does not write.
        image.index.resize(image.index.size() - std::min<std::size_t>(d.indexCutBytes, image.index.size()));
    }
    if (d.withTable) {
        ByteBuilder table;
        table.Bytes(SideFileHeaders(
            0x7003, d.tableGuid.value_or(d.withLibraryHeader ? d.guid : std::array<uint8_t, 16>{})));
        // As in the index, the head states its own framed length, here 20 + 24 = 44.
        table.Bytes(KvfFrame(ByteBuilder().U32(20).U32(Ident(0x7004)).U16(44).U64(0).U16(0).Take()));
        // A smaller tableRows gives a table that stops early; a larger one is limited to the
        // number of spectra.
        const std::size_t rows =
            std::min<std::size_t>(d.tableRows.value_or(Size32(d.spectra.size())), d.spectra.size());
        for (std::size_t i = 0; i < rows; ++i) table.Bytes(KvfFrame(TableRow(d.spectra[i], Size32(i + 1))));
        if (d.tableFileEnd) table.Bytes(kFileEnd);
        image.table = table.Take();
    }
    return image;
}

void WriteKvfAnalysis(const KvfAnalysisImage& image, const std::filesystem::path& folder) {
    const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        // The folder must exist, as the stream does not create it. A failed open leaves the stream
        // in an error state, so the check after the write covers both steps.
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error(std::string("cannot write ") + name);
    };
    write("analysis.kvf", image.analysis);
    // An empty side file is not created, but one already in the folder under that name stays
    // there.
    if (!image.index.empty()) write("analysis.kvf_idx", image.index);
    if (!image.table.empty()) write("analysis.kvf_xtr", image.table);
}

// The Patch functions overwrite in place, in the host's byte order and without a bounds check: the
// offset plus the size of the value must lie within the vector.
void PatchU16(std::vector<uint8_t>& bytes, uint64_t offset, uint16_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}
void PatchU32(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}
void PatchU64(std::vector<uint8_t>& bytes, uint64_t offset, uint64_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace test
}  // namespace lumivane
