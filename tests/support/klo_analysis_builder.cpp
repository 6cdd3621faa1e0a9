/*
 * Turns plain descriptions into the bytes of a KLO analysis and of its extension side file. The
 * payload and item functions lay out bytes; BuildKloAnalysis wraps them in typed, keyed blocks,
 * spreads these over the sessions of a TarnexBuilder and returns the image, which WriteKloAnalysis
 * puts on disk. Optional overrides change just the stored field and leave the real bytes as they
 * are, which is how damaged input is made. The blocks share one thread-local reserve that
 * BuildKloAnalysis sets before it creates the first of them. The side file takes its own path,
 * through checksummed frames.
 */
#include "tests/support/klo_analysis_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "foundation/gvl/src/generic/guid.h"
#include "tests/support/byte_builder.h"

namespace lumivane {
namespace test {

namespace {

using Keys = std::array<std::optional<uint32_t>, 5>;

/// Layouts compare as signed 32-bit numbers: 0 reads as newer than every 0xBFA0000n layout.
bool AtLeast(uint32_t layout, uint32_t than) {
    // For example, 0xBFA00005 is negative as a signed number, so 0 passes the test against each
    // layout constant and gets the newest fields; an unsigned comparison would make it the oldest.
    return static_cast<int32_t>(layout) >= static_cast<int32_t>(than);
}

/// Spare bytes behind every block of the analysis being built (KloAnalysisDescription::reserve).
thread_local uint32_t t_reserve = 0;

// Takes the spare bytes from t_reserve, so the description's value must be stored there first.
// Compression keeps its default here; callers that want it set it on the returned block.
TarnexBlock Block(uint32_t type, const Keys& keys, std::vector<uint8_t> payload) {
    TarnexBlock block;
    block.reserve = t_reserve;
    block.type = type;
    block.keys = keys;
    block.payload = std::move(payload);
    return block;
}

// Counted from the length word, not from the start of the payload: the 4-byte layout word comes
// first, so the first item lies at payload byte 116.
constexpr uint32_t kFirstItemOffset = 112;

/// One summary element: the item wrapped as a byte block.
std::vector<uint8_t> Element(const KloSpectrumDescription& spectrum, uint32_t layout) {
    // The length in front is that of the item after cutBytes has been taken off, so a cut item
    // still has a matching wrapper and the damage shows only inside it.
    const std::vector<uint8_t> item = KloSummaryItem(spectrum, layout);
    ByteBuilder out;
    out.U32(static_cast<uint32_t>(item.size())).Bytes(item);
    return out.Take();
}

/// The line and profile blocks of the spectrum with `number`, into `sessions` as `blocks` names them.
void AddSpectrumBlocks(const std::vector<TarnexBuilder::SessionBuilder*>& sessions,
                       const KloSpectrumBlocks& blocks, uint32_t k1, uint32_t k2, uint32_t number,
                       uint32_t m) {
    const std::optional<uint32_t> none;
    const auto add = [&](const std::optional<std::vector<uint8_t>>& payload, uint32_t kind,
                         uint32_t oldType) {
        // The session is looked up before the payload is checked, without a bounds check, so
        // `sessions` must reach the named indices even for a spectrum without blocks.
        // BuildKloAnalysis sizes the list for that.
        TarnexBuilder::SessionBuilder& session =
            *sessions[kind == kKloProfileDataKind ? blocks.profileSession.value_or(blocks.session)
                                                  : blocks.session];
        if (!payload) return;
        // The module id moves with the form: it is key 1 of an old block but key 5 of a current
        // one, where the kind in key 4 tells line data from profile data.
        TarnexBlock block = blocks.oldBlocks
                                ? Block(oldType, Keys{m, number, none, none, none}, *payload)
                                : Block(kKloAnalysisData, Keys{k1, k2, number, kind, m}, *payload);
        block.compress = blocks.compress;
        session.Block(block);
    };
    add(blocks.linePayload, kKloLineDataKind, kKloOldLineSpectrum);
    add(blocks.profilePayload, kKloProfileDataKind, kKloOldScanSpectrum);
}

}  // namespace

// The head's gaps add up to 72 bytes, so the default item-area offset is simply the head size.
// With one 20-byte item and two lines, the area length is 20, the lines start at 92 and the
// payload has 108 bytes.
std::vector<uint8_t> KloLinePayload(const KloLinePayloadDescription& d) {
    constexpr uint32_t kHeadSize = 72;
    std::vector<uint8_t> area;
    for (const std::vector<uint8_t>& item : d.items) area.insert(area.end(), item.begin(), item.end());
    ByteBuilder out;
    out.Fill(8)
        .U32(d.itemAreaOffset.value_or(kHeadSize))
        .Fill(20)
        .U32(d.itemAreaLength.value_or(static_cast<uint32_t>(area.size())))
        .Fill(20)
        .I32(d.count.value_or(static_cast<int32_t>(d.lines.size())))
        .Fill(8)
        .F32(d.constant);
    // The lines follow the real item area, wherever an overridden offset or length claims that it
    // ends.
    out.Bytes(area);
    for (const auto& line : d.lines) out.F32(line.first).F32(line.second);
    return out.Take();
}

// The length word counts the whole payload, itself included: three words without extension give 96
// + 12 = 108. The point range is not derived from the words, so the caller sets `last` to fit;
// three plain intensities from index 0 need last = 2.
std::vector<uint8_t> KloProfilePayload(const KloProfilePayloadDescription& d) {
    constexpr uint32_t kHeadSize = 96;
    const uint32_t size = kHeadSize + static_cast<uint32_t>(d.extension.size() + 4 * d.words.size());
    ByteBuilder out;
    out.U32(d.lengthWord.value_or(size))
        .U32(d.zeroSuppressed ? kKloZeroSuppressedForm : 1u)
        .Fill(40)
        .U32(static_cast<uint32_t>(d.extension.size()))
        .Fill(20)
        .I32(d.constant)
        .Fill(4)
        .I32(d.first)
        .I32(d.last)
        .Fill(8);
    out.Bytes(d.extension);
    for (int32_t word : d.words) out.I32(word);
    return out.Take();
}

// The stored length includes the 4-byte head and has 16 bits, so a body can have at most 65531
// bytes before the length wraps.
std::vector<uint8_t> KloItem(uint16_t tag, const std::vector<uint8_t>& body) {
    ByteBuilder out;
    out.U16(static_cast<uint16_t>(4 + body.size())).U16(tag).Bytes(body);
    return out.Take();
}

std::vector<uint8_t> KloInstrumentBlobBytes(const KloInstrumentBlob& blob) {
    RecordWriter out;
    out.U32(blob.magic).U32(blob.version).U32(blob.number1).U32(blob.number2);
    out.Text(blob.text1).Text(blob.text2).Text(blob.name);
    std::vector<uint8_t> bytes = out.Take();
    // Rounds up to a multiple of four, 45 bytes to 48 while 48 stays 48, because KloInstrumentItem
    // states the blob's size in whole words.
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    return bytes;
}

// Unlike KloItem, the head here is 8 bytes long. A values item with two pairs has 4 + 16 bytes of
// data and so stores the length 28.
std::vector<uint8_t> KloGlobalItem(uint16_t tag, const std::vector<uint8_t>& data,
                                   std::optional<uint16_t> length) {
    ByteBuilder out;
    out.U16(length.value_or(static_cast<uint16_t>(8 + data.size()))).U16(tag).U32(0).Bytes(data);
    return out.Take();
}

std::vector<uint8_t> KloValuesItem(const std::vector<std::pair<uint32_t, uint32_t>>& pairs,
                                   std::optional<uint32_t> count) {
    // An overridden count leaves the pairs and the item's own length untouched, so the two
    // disagree on purpose.
    ByteBuilder data;
    data.U32(count.value_or(static_cast<uint32_t>(pairs.size())));
    for (const auto& [id, bits] : pairs) data.U32(id).U32(bits);
    return KloGlobalItem(8, data.Take());
}

std::vector<uint8_t> KloInstrumentItem(const std::vector<uint8_t>& blobBytes, std::optional<uint32_t> count) {
    ByteBuilder data;
    // The division rounds down, so bytes that do not fill a whole word are written but not
    // counted.
    data.U32(count.value_or(static_cast<uint32_t>(blobBytes.size() / 4))).Bytes(blobBytes);
    return KloGlobalItem(18, data.Take());
}

uint32_t KloFloatBits(float value) {
    uint32_t bits = 0;
    // Copying the bytes keeps the bit pattern without breaking the aliasing rules, which a pointer
    // cast would; 1.0f gives 0x3F800000.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::vector<uint8_t> KloPrecursorFixedItem(float a, float b, float c, float d) {
    // The form word 0xBFA0 sits in the second half of the first word, where the list form has
    // 0xBFA1. The body is 20 bytes, the item 24.
    return KloItem(10, ByteBuilder().U16(0).U16(0xBFA0).F32(a).F32(b).F32(c).F32(d).Take());
}

std::vector<uint8_t> KloPrecursorListItem(const std::vector<float>& values, std::optional<int32_t> count) {
    ByteBuilder body;
    // Twelve bytes precede the values, so an item with three values has 4 + 12 + 12 = 28 bytes.
    body.U16(0).U16(0xBFA1).U32(0).I32(count.value_or(static_cast<int32_t>(values.size())));
    for (float value : values) body.F32(value);
    return KloItem(10, body.Take());
}

std::vector<uint8_t> KloGlobalData(uint32_t layout, const std::vector<std::vector<uint8_t>>& items,
                                   std::optional<uint32_t> length) {
    std::size_t itemBytes = 0;
    for (const std::vector<uint8_t>& item : items) itemBytes += item.size();
    ByteBuilder out;
    out.U32(layout).U32(length.value_or(static_cast<uint32_t>(kFirstItemOffset + itemBytes)));
    // The 4 taken off is the length word itself, which the 112 bytes already include.
    out.Fill(kFirstItemOffset - 4);
    for (const std::vector<uint8_t>& item : items) out.Bytes(item);
    return out.Take();
}

// The key pairs all differ, so a block keyed with the wrong pair does not match by accident. The
// variable table starts with one group and one entry; a test that appends adds to these.
KloAnalysisDescription::KloAnalysisDescription() {
    analysis.analysisKey1 = 101;
    analysis.analysisKey2 = 202;
    analysis.methodKey1 = 303;
    analysis.methodKey2 = 404;
    analysis.userKey1 = 505;
    analysis.userKey2 = 606;
    analysis.instrumentKey1 = 707;
    analysis.instrumentKey2 = 808;
    analysis.sampleKey1 = 909;
    analysis.sampleKey2 = 1010;
    analysis.registrationKey1 = 1111;
    analysis.registrationKey2 = 1212;
    analysis.acquisitionDate =
        QORV::GVL::GENERIC::CDateTimeTZI(QORV::GVL::GENERIC::CDateTime(2024, 3, 5, 14, 7, 9, 250));
    analysis.acquisitionState = 10;
    varTab.groupNames = {"General"};
    KloVarTabEntryRecord entry;
    entry.id = 11;
    entry.kind = 1;
    entry.text0 = "Temperature";
    entry.text1 = "Temperature";
    varTab.entries.push_back(entry);
}

// Fields build up with the layout. With empty lists and no cut, layout 1 has 8 bytes, layout 2 has
// 32, layouts 3 and 4 have 52, and layout 5 has 56.
std::vector<uint8_t> KloSummaryItem(const KloSpectrumDescription& s, uint32_t layout) {
    ByteBuilder out;
    out.U32(s.timeStamp).F32(s.value1);
    if (AtLeast(layout, kKloLayout2)) out.U32(s.number).F32(s.low).F32(s.high).F32(s.value5).F32(s.value6);
    // Layout 2 ends with an extra zero word at offset 28, the place value7 takes from layout 3 on,
    // hence the exact comparison.
    if (layout == kKloLayout2) out.U32(0);
    if (AtLeast(layout, kKloLayout3)) {
        out.F32(s.value7)
            .U32(static_cast<uint32_t>(s.ticks))
            .U32(static_cast<uint32_t>(s.ticks >> 32))
            .U32(0);
        out.U32(static_cast<uint32_t>(s.precursorBytes.size())).Bytes(s.precursorBytes);
        out.U32(static_cast<uint32_t>(s.codeBytes.size())).Bytes(s.codeBytes);
    }
    if (AtLeast(layout, kKloLayout5)) out.U32(s.auxiliary);
    std::vector<uint8_t> item = out.Take();
    // Checked before the subtraction, which is unsigned and would wrap to a huge size. Cutting
    // exactly the whole item is allowed and leaves it empty.
    if (s.cutBytes > item.size()) throw std::invalid_argument("cut beyond the item");
    item.resize(item.size() - s.cutBytes);
    return item;
}

TarnexImage BuildKloAnalysis(const KloAnalysisDescription& d) {
    const uint32_t k1 = d.analysis.analysisKey1;
    const uint32_t k2 = d.analysis.analysisKey2;
    // Without a module block the data blocks are still written, with 0 as their module id.
    const uint32_t m = d.moduleId.value_or(0);
    const std::optional<uint32_t> none;
    // Has to come before the first Block call. The value stays set after the build, and the next
    // build on this thread replaces it.
    t_reserve = d.reserve;

    TarnexBuilder builder;
    std::size_t sessionCount = d.secondSessionFrom.has_value() || d.killLastSession ? 2 : 1;
    // Makes room for the highest session index named: a profile session of 2 gives three sessions,
    // even when the spectrum has no profile payload.
    for (const KloSpectrumDescription& s : d.spectra)
        sessionCount =
            std::max({sessionCount, s.blocks.session + 1, s.blocks.profileSession.value_or(0) + 1});
    // These pointers are kept while further sessions are added, so the references that
    // TarnexBuilder returns must stay valid.
    std::vector<TarnexBuilder::SessionBuilder*> sessions;
    for (std::size_t i = 0; i < sessionCount; ++i) {
        TarnexBuilder::SessionBuilder& session = builder.Session();
        if (d.listDirectories) session.ListDirectory();
        session.SessionType(d.sessionType);
        sessions.push_back(&session);
    }
    TarnexBuilder::SessionBuilder& first = *sessions.front();
    TarnexBuilder::SessionBuilder* second = sessionCount > 1 ? sessions[1] : nullptr;
    if (d.killLastSession) sessions.back()->Killed();
    if (d.firstDirectoryCount) first.DirectoryCount(*d.firstDirectoryCount);

    const std::vector<uint8_t> analysisBytes =
        d.analysisBytes ? *d.analysisBytes : Serialize(d.analysis, d.analysisVersion);
    // Extra records have the same bytes but a key 2 raised by one each time, so just the first
    // carries the analysis key pair that the other blocks use.
    for (int i = 0; i < d.analysisRecords; ++i)
        first.Block(Block(kKloAnalysisRecord, Keys{k1, k2 + static_cast<uint32_t>(i), none, none, none},
                          analysisBytes));
    if (d.moduleId)
        first.Block(Block(kKloModuleRecord,
                          Keys{d.analysis.methodKey1, d.analysis.methodKey2, *d.moduleId, d.moduleKind, 1u},
                          {1, 2, 3, 4}));

    // An empty table still gets its block, in contrast to the Absent form, which writes none.
    const std::vector<uint8_t> varTab =
        d.emptyVarTab ? std::vector<uint8_t>{} : Serialize(d.varTab, d.varTabVersion);
    if (d.varTabForm == KloBlockForm::Current)
        first.Block(Block(kKloAnalysisData, Keys{k1, k2, 0u, kKloVarTableKind, m}, varTab));
    else if (d.varTabForm == KloBlockForm::Old)
        first.Block(Block(kKloOldVarTable, Keys{m, none, none, none, none}, varTab));

    std::vector<uint8_t> global = KloGlobalData(d.layout, d.globalItems, d.globalLength);
    if (d.globalCutBytes > global.size()) throw std::invalid_argument("cut beyond the global data");
    // The cut comes after the length word has been written, so that word still states the uncut
    // size.
    global.resize(global.size() - d.globalCutBytes);
    if (d.globalForm == KloBlockForm::Current)
        first.Block(Block(kKloAnalysisData, Keys{k1, k2, 0u, kKloGlobalDataKind, m}, global));
    else if (d.globalForm == KloBlockForm::Old)
        first.Block(Block(kKloOldGlobalData, Keys{m, none, none, none, none}, global));

    const KloAnalysisRecord& a = d.analysis;
    for (std::size_t i = 0; i < d.users.size(); ++i)
        first.Block(Block(kKloUserRecord, Keys{static_cast<uint32_t>(i + 1), none, none, none, none},
                          Serialize(d.users[i])));
    if (d.method)
        first.Block(
            Block(kKloMethodRecord, Keys{a.methodKey1, a.methodKey2, 1u, 1u, none}, Serialize(*d.method)));
    if (d.registration)
        first.Block(Block(kKloRegistrationRecord, Keys{1u, 1u, 1u, a.registrationKey1, a.registrationKey2},
                          Serialize(*d.registration)));
    for (std::size_t i = 0; i < d.components.size(); ++i)
        first.Block(Block(
            kKloComponentRecord,
            Keys{a.instrumentKey1, a.instrumentKey2, static_cast<uint32_t>(i + 1), d.components[i].kind, 1u},
            Serialize(d.components[i].record)));
    if (d.instrument)
        first.Block(Block(kKloInstrumentRecord, Keys{a.instrumentKey1, a.instrumentKey2, 1u, 1u, none},
                          Serialize(*d.instrument)));
    if (d.sample)
        first.Block(
            Block(kKloSampleRecord, Keys{a.sampleKey1, a.sampleKey2, 1u, 1u, 1u}, Serialize(*d.sample)));

    // Kept as a lambda so that the same code can run before or after the spectra's data blocks;
    // summariesLast picks one of the two places.
    const auto addSummaries = [&] {
        if (d.summaryForm == KloSummaryForm::Collection) {
            ByteBuilder payload;
            payload.U32(d.collectionCount.value_or(static_cast<uint32_t>(d.spectra.size())));
            for (const KloSpectrumDescription& s : d.spectra) payload.Bytes(Element(s, d.layout));
            // Key 3 stays empty because the block covers all the spectra. It goes into the first
            // session whatever secondSessionFrom says.
            TarnexBlock collection =
                Block(kKloSummaryCollection, Keys{k1, k2, none, kKloLineDataKind, m}, payload.Take());
            collection.compress = d.compressSummaries;
            first.Block(collection);
        } else {
            for (std::size_t i = 0; i < d.spectra.size(); ++i) {
                // With secondSessionFrom = 2 and five spectra, items 0 and 1 go into the first
                // session and items 2 to 4 into the second.
                TarnexBuilder::SessionBuilder& session =
                    (second && d.secondSessionFrom && i >= *d.secondSessionFrom) ? *second : first;
                // Single blocks are keyed by position, not by the spectrum's number. Old blocks
                // all share one key, so their order is what tells them apart.
                const Keys keys = d.summaryForm == KloSummaryForm::SingleBlocks
                                      ? Keys{k1, k2, static_cast<uint32_t>(i), kKloLineDataKind, m}
                                      : Keys{m, none, none, none, none};
                const uint32_t type =
                    d.summaryForm == KloSummaryForm::SingleBlocks ? kKloSummary : kKloOldLineQuick;
                TarnexBlock summary = Block(type, keys, Element(d.spectra[i], d.layout));
                summary.compress = d.compressSummaries;
                session.Block(summary);
            }
        }
    };
    if (!d.summariesLast) addSummaries();
    // The spectra's data blocks, numbered as the reader numbers them.
    for (std::size_t i = 0; i < d.spectra.size(); ++i) {
        // Layout 1 stores no number in its items, so the position stands in; otherwise the key
        // must equal the number written in the summary item.
        const uint32_t number = d.layout == kKloLayout1 ? static_cast<uint32_t>(i) : d.spectra[i].number;
        AddSpectrumBlocks(sessions, d.spectra[i].blocks, k1, k2, number, m);
    }
    if (d.summariesLast) addSummaries();
    return builder.Build();
}

std::filesystem::path WriteKloAnalysis(const TarnexImage& image, const std::filesystem::path& folder,
                                       const std::string& fileName) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / fileName;
    image.WriteTo(path);
    return path;
}

// Works from the top bit down: each byte enters at the high end, and the top bit is tested before
// the shift drops it. With size 0 the data is not touched and the result is 0xFFFFFFFF.
uint32_t KloFrameCrc(const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

namespace {

// One checksummed frame: start record, payload, end record with the payload's CRC.
void AppendKloFrame(ByteBuilder& builder, const std::vector<uint8_t>& payload) {
    // The 24 added to the payload size are the start and end records, 12 bytes each, so a 28-byte
    // payload gives 52. The checksum covers the payload alone.
    builder.U32(12)
        .U32(0xBFA05001u)
        .U32(static_cast<uint32_t>(payload.size() + 24))
        .Bytes(payload)
        .U32(12)
        .U32(0xBFA05002u)
        .U32(KloFrameCrc(payload.data(), payload.size()));
}

}  // namespace

std::vector<uint8_t> KloExtensionImage(const std::vector<KloExtensionBlock>& blocks) {
    ByteBuilder builder;
    // The 152 equals the size of the two fixed frames, (28 + 24) + (76 + 24), which is where the
    // first block's frame begins; resizing either frame breaks that match.
    AppendKloFrame(builder, ByteBuilder().U32(28).U32(0xBFA06001u).U32(0xBFA00005u).U64(152).U64(0).Take());
    ByteBuilder library;
    // The 76 is 8 bytes of head, a 48-byte text field, 16 bytes from the loop and 4 more. The
    // padding counts on the text having 12 characters.
    library.U32(76).U32(0xBFA04001u).Chars("OMRA6.0.0.13").Fill(48 - 12);
    for (uint8_t i = 1; i <= 16; ++i) library.U8(static_cast<uint8_t>(0x40 + i));
    AppendKloFrame(builder, library.Bytes({1, 1, 1, 1}).Take());
    for (const KloExtensionBlock& block : blocks) {
        const auto guid = QORV::GVL::GENERIC::CGuid(block.type).ToBytes();
        AppendKloFrame(builder, ByteBuilder()
                                    .U32(static_cast<uint32_t>(36 + block.data.size()))
                                    .U32(0xBFA04002u)
                                    .U32(36)
                                    .U32(block.key)
                                    .Bytes(guid.data(), guid.size())
                                    .U32(0)
                                    .Bytes(block.data)
                                    .Take());
    }
    // The end record stands outside any frame and is written even when there are no blocks.
    builder.U32(12).U32(0xBFA05003u).U32(0);
    return builder.Take();
}

std::filesystem::path WriteKloExtension(const std::vector<KloExtensionBlock>& blocks,
                                        const std::filesystem::path& folder, const std::string& fileName) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / fileName;
    const std::vector<uint8_t> bytes = KloExtensionImage(blocks);
    // Binary mode keeps newline bytes unchanged on Windows, and an existing file is replaced. The
    // stream closes when the function returns, so the caller can then read the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace test
}  // namespace lumivane
