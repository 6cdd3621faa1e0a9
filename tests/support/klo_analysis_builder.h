#pragma once
// Builds KLO analyses (a folder holding analysis.klo) for the reader tests, from the container
// builder and the record serializers. Every block is described by its type and keys the way the
// reader looks it up; the bytes are deterministic (fixed dates).
//
//   KloAnalysisDescription d;                        // keys, module id, layout 0xBFA00005
//   d.spectra.push_back(KloSpectrumDescription{});   // summary item fields
//   WriteKloAnalysis(BuildKloAnalysis(d), folder);   // analysis.klo; every block's offset kept

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/klo_records.h"
#include "tests/support/tarnex_builder.h"

namespace lumivane {
namespace test {

/// Block types the reader looks for.
constexpr uint32_t kKloOldGlobalData = 0x16;
constexpr uint32_t kKloOldVarTable = 0x17;
constexpr uint32_t kKloOldLineQuick = 0x20;
constexpr uint32_t kKloUserRecord = 0x101;
constexpr uint32_t kKloInstrumentRecord = 0x113;
constexpr uint32_t kKloComponentRecord = 0x115;
constexpr uint32_t kKloMethodRecord = 0x119;
constexpr uint32_t kKloSampleRecord = 0x125;
constexpr uint32_t kKloRegistrationRecord = 0x136;
constexpr uint32_t kKloAnalysisRecord = 0x106;
constexpr uint32_t kKloModuleRecord = 0x121;
constexpr uint32_t kKloAnalysisData = 0x13B;
constexpr uint32_t kKloSummary = 0x13C;
constexpr uint32_t kKloSummaryCollection = 0x13D;

/// Data kinds of the analysis-data blocks.
constexpr uint32_t kKloGlobalDataKind = 1000;
constexpr uint32_t kKloVarTableKind = 1010;
constexpr uint32_t kKloLineDataKind = 2000;

/// Summary item layouts.
constexpr uint32_t kKloLayout1 = 0xBFA00001u;
constexpr uint32_t kKloLayout2 = 0xBFA00002u;
constexpr uint32_t kKloLayout3 = 0xBFA00003u;
constexpr uint32_t kKloLayout4 = 0xBFA00004u;
constexpr uint32_t kKloLayout5 = 0xBFA00005u;

/// The instrument-information blob: magic (0xAB03D4E9 unless given), version, two numbers and
/// three "CString-ASCII" texts, the third the instrument's name.
struct KloInstrumentBlob {
    uint32_t magic = 0xAB03D4E9u;
    uint32_t version = 1;
    uint32_t number1 = 3;
    uint32_t number2 = 4;
    std::string text1 = "first";
    std::string text2 = "second";
    std::string name;
};

/// The blob bytes, padded with zeros to whole 4-byte words.
std::vector<uint8_t> KloInstrumentBlobBytes(const KloInstrumentBlob& blob);
/// One global-data item: u16 length (the 8-byte head and `data`), u16 tag, 4 unused bytes, then
/// `data`. `length` overrides the stored length.
std::vector<uint8_t> KloGlobalItem(uint16_t tag, const std::vector<uint8_t>& data,
                                   std::optional<uint16_t> length = std::nullopt);
/// A tag-8 item: the count (or `count` when given), then {id, value bits} per pair.
std::vector<uint8_t> KloValuesItem(const std::vector<std::pair<uint32_t, uint32_t>>& pairs,
                                   std::optional<uint32_t> count = std::nullopt);
/// A tag-18 item: the word count of the blob bytes (or `count` when given), then the bytes.
std::vector<uint8_t> KloInstrumentItem(const std::vector<uint8_t>& blobBytes,
                                       std::optional<uint32_t> count = std::nullopt);
/// The bits of a float, for value pairs.
uint32_t KloFloatBits(float value);

/// The global-data payload: the layout word, the structure length L (112 + the items unless
/// `length` is given), 108 bytes not read, then the items.
std::vector<uint8_t> KloGlobalData(uint32_t layout, const std::vector<std::vector<uint8_t>>& items,
                                   std::optional<uint32_t> length = std::nullopt);

/// A component record with the key 4 of its block.
struct KloComponentBlock {
    KloComponentRecord record;
    uint32_t kind = 1000;
};

// ---- spectrum data blocks ----

constexpr uint32_t kKloOldLineSpectrum = 0x10;
constexpr uint32_t kKloOldScanSpectrum = 0x11;
constexpr uint32_t kKloProfileDataKind = 2010;
constexpr uint32_t kKloZeroSuppressedForm = 0x80030001u;

/// A line-data payload: a 72-byte head (item-area offset at 8, its length at 32, the line count
/// at 56, the float constant at 68), the item area right behind it, then the lines.
struct KloLinePayloadDescription {
    float constant = 4.0f;
    /// (raw position, intensity) per line.
    std::vector<std::pair<float, float>> lines;
    /// Whole items (length and tag included), in order; see the item helpers below.
    std::vector<std::vector<uint8_t>> items;
    /// Overrides of the stored head fields (damage).
    std::optional<int32_t> count;
    std::optional<uint32_t> itemAreaOffset;
    std::optional<uint32_t> itemAreaLength;
};

/// A profile-data payload: a 96-byte head (length word at 0, form at 4, extension length at 48,
/// the int32 constant at 72, first and last point index at 80 and 84), the extension, the words.
struct KloProfilePayloadDescription {
    bool zeroSuppressed = false;
    int32_t constant = 10;
    int32_t first = 0;
    int32_t last = -1;
    std::vector<uint8_t> extension;
    /// Plain: one intensity per point; zero-suppressed: intensities and negative jump targets.
    std::vector<int32_t> words;
    /// Overrides the stored payload length (damage).
    std::optional<uint32_t> lengthWord;
};

std::vector<uint8_t> KloLinePayload(const KloLinePayloadDescription& description);
std::vector<uint8_t> KloProfilePayload(const KloProfilePayloadDescription& description);

/// Item 8 of the line data is a KloValuesItem (below), the same bytes as in the global data.
/// Item 10 in the fixed form 0xBFA0: four floats.
std::vector<uint8_t> KloPrecursorFixedItem(float a, float b, float c, float d);
/// Item 10 in the list form 0xBFA1; `count` overrides the stored count.
std::vector<uint8_t> KloPrecursorListItem(const std::vector<float>& values,
                                          std::optional<int32_t> count = std::nullopt);
/// Any item: length, tag, then `body`.
std::vector<uint8_t> KloItem(uint16_t tag, const std::vector<uint8_t>& body);

/// Where and how a spectrum's data blocks are stored.
struct KloSpectrumBlocks {
    /// Payload bytes (KloLinePayload, KloProfilePayload or damaged bytes); none: no block.
    std::optional<std::vector<uint8_t>> linePayload;
    std::optional<std::vector<uint8_t>> profilePayload;
    /// False: 0x13B blocks keyed (key 1, key 2, number, 2000 or 2010, module id); true: the older
    /// 0x10 and 0x11 blocks keyed (module id, number).
    bool oldBlocks = false;
    /// Stored as zlib streams.
    bool compress = false;
    /// The session the blocks go into, 0 the first; the analysis gets as many sessions as its
    /// blocks name.
    std::size_t session = 0;
    /// The session of the profile block, when it is not `session`.
    std::optional<std::size_t> profileSession;
};

/// One spectrum-summary item; fields a layout lacks are not written.
struct KloSpectrumDescription {
    uint32_t timeStamp = 0;  ///< 64-microsecond ticks, the 32-bit stamp
    uint64_t ticks = 0;      ///< 64-microsecond ticks, the 64-bit stamp (from layout 3)
    float value1 = 0.0f;
    uint32_t number = 0;
    float low = 0.0f;
    float high = 0.0f;
    float value5 = 0.0f;
    float value6 = 0.0f;
    float value7 = 0.0f;
    std::vector<uint8_t> precursorBytes;
    std::vector<uint8_t> codeBytes;
    uint32_t auxiliary = 0;
    /// Bytes cut from the item's end (a damaged item).
    uint32_t cutBytes = 0;
    /// The spectrum's data blocks, keyed by `number` (or the position for layout 1).
    KloSpectrumBlocks blocks;
};

/// How the summary items are stored.
enum class KloSummaryForm {
    Collection,    ///< one 0x13D collection block
    SingleBlocks,  ///< one 0x13C block per item
    OldQuick,      ///< one old 0x20 block per item, keyed by the module id
};

/// Where a block of the analysis goes: the current (new) block type, the older one, or nowhere.
enum class KloBlockForm { Current, Old, Absent };

struct KloAnalysisDescription {
    KloAnalysisDescription();

    KloAnalysisRecord analysis;
    KloVersion analysisVersion{2, 1};
    /// Number of analysis records written (0, 1 or more).
    int analysisRecords = 1;
    /// Replaces the analysis record's bytes when set (a damaged record).
    std::optional<std::vector<uint8_t>> analysisBytes;

    /// The module block's key 3; no module block when empty.
    std::optional<uint32_t> moduleId = 7u;
    /// The module block's key 4 (1000, 5000 or 22000 are looked for).
    uint32_t moduleKind = 1000;

    KloVarTabRecord varTab;
    KloBlockForm varTabForm = KloBlockForm::Current;
    /// Writes the variable-table block with no payload.
    bool emptyVarTab = false;

    KloVersion varTabVersion{1, 1};

    /// The global-data block's layout word; Absent writes no block.
    uint32_t layout = kKloLayout5;
    KloBlockForm globalForm = KloBlockForm::Current;
    /// Items of the global-data structure (KloGlobalItem and its kin).
    std::vector<std::vector<uint8_t>> globalItems;
    /// Overrides the stored structure length L.
    std::optional<uint32_t> globalLength;
    /// Bytes cut from the end of the global-data payload (a damaged block).
    uint32_t globalCutBytes = 0;

    // The records the analysis record points to; each block is keyed the way the reader looks it
    // up (the analysis record's keys, plain values where the reader takes any key).
    std::vector<KloUserRecord> users;
    std::optional<KloMethodRecord> method;
    std::optional<KloRegistrationRecord> registration;
    std::vector<KloComponentBlock> components;
    std::optional<KloInstrumentRecord> instrument;
    std::optional<KloSampleRecord> sample;

    std::vector<KloSpectrumDescription> spectra;
    KloSummaryForm summaryForm = KloSummaryForm::Collection;
    /// Overrides the stored element count of the collection block.
    std::optional<uint32_t> collectionCount;
    /// The summary blocks stored as zlib streams.
    bool compressSummaries = false;
    /// The summaries follow the spectra's data blocks, as a writer leaves them that writes them once
    /// it knows them all; otherwise they come first.
    bool summariesLast = false;
    /// Items from this position on go into a second session (single and old blocks only).
    std::optional<std::size_t> secondSessionFrom;
    /// Leaves the last session as a killed writer leaves it.
    bool killLastSession = false;
    /// Overrides the entry count stored in the first session's directory, its checksum matching.
    std::optional<uint32_t> firstDirectoryCount;

    // Layout choices a writer may make, each read as the default ones.
    /// Every directory in the list layout (version 2.1) instead of the flat one.
    bool listDirectories = false;
    /// Spare bytes (spaces) behind every block the analysis adds.
    uint32_t reserve = 0;
    /// The type stored in every session header.
    uint32_t sessionType = 0;
};

/// The item bytes of `spectrum` in layout `layout` (0: the newest).
std::vector<uint8_t> KloSummaryItem(const KloSpectrumDescription& spectrum, uint32_t layout);

TarnexImage BuildKloAnalysis(const KloAnalysisDescription& description);
/// Writes the image as `folder`/analysis.klo (the folder is created) and returns that path.
std::filesystem::path WriteKloAnalysis(const TarnexImage& image, const std::filesystem::path& folder,
                                       const std::string& fileName = "analysis.klo");

// ---- extension.kvf ----

/// The type GUID of enhanced MS/MS data blocks.
constexpr const char* kKloEnhancedMsmsType = "BF94F629-5E79-482A-B9A4-0EE3D67D71AC";

/// CRC-32/MPEG-2 (polynomial 0x04C11DB7, initial value all ones, no reflection, no final xor),
/// the checksum of the side file's frames; "123456789" gives 0x0376E6E7.
uint32_t KloFrameCrc(const uint8_t* data, std::size_t size);

/// One anonymous data block of extension.kvf: its key, type GUID text and serialized bytes.
struct KloExtensionBlock {
    uint32_t key = 0;
    std::vector<uint8_t> data;
    std::string type = kKloEnhancedMsmsType;
};

/// extension.kvf: the side-file header frame (0xBFA06001), the library-header frame, one frame
/// per block (36-byte fixed part 0xBFA04002, then the data), the file-end record.
std::vector<uint8_t> KloExtensionImage(const std::vector<KloExtensionBlock>& blocks);
/// Writes the image as `folder`/`fileName` and returns that path.
std::filesystem::path WriteKloExtension(const std::vector<KloExtensionBlock>& blocks,
                                        const std::filesystem::path& folder,
                                        const std::string& fileName = "extension.kvf");

}  // namespace test
}  // namespace lumivane
