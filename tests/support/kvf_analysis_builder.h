#pragma once
// Builds a finished KVF analysis from a description, byte by byte from the record layouts, so
// that the reader tests never borrow the reader's own classes to make their input:
//
//   KvfAnalysisDescription d;
//   d.calibrationBlob = LinearCalibrationBlob(100, 0.5);
//   d.spectra.push_back(KvfSpectrumDescription{});            // MS1, Real32 profile
//   const KvfAnalysisImage image = BuildKvfAnalysis(d);
//   WriteKvfAnalysis(image, folder.Path());
//
// analysis.kvf holds the directory, the library header, the compressor list, the meta
// information (description texts, parameter definitions, reference calibrations), the optional
// instrument information and analysis condition, the segment conditions, per spectrum its
// condition, scan, line and extension records, then the quick-information list and the spectrum
// table, with the directory rewritten to point at them. The index and the quick-information
// table are written beside it on request. Every record's offset is kept in the image, so a test
// can damage a record at a known place.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {
namespace test {

/// Id and name of the collision-energy parameter the builder's definitions always hold (double).
constexpr uint16_t kKvfCollisionEnergyId = 7;
inline constexpr const char* kKvfCollisionEnergyName = "Collision_Energy_Act";

/// One parameter definition: 20-byte entry head and its name.
struct KvfDefinition {
    uint16_t id = 0;
    std::string name;
    uint8_t dataType = 10;  ///< 5 int32, 10 double, 11 string
    uint8_t kind = 0;       ///< 0 single, 1 vector
};

/// A serialized object in an extension record or a table row: type GUID and payload.
struct KvfSubEntry {
    std::array<uint8_t, 16> typeGuid{};
    std::vector<uint8_t> payload;
};

/// The profile record of a spectrum.
struct KvfProfileDescription {
    uint8_t elementType = 9;  ///< 5 Int32, 6 UInt32, 7 Int64, 9 Real32, 10 Real64
    std::vector<double> values;
    /// Set: the payload is these compressed bytes (element type 2) of `elementType` values.
    std::optional<std::vector<uint8_t>> compressedBytes;
};

/// The line record of a spectrum.
struct KvfLinesDescription {
    uint32_t layout = 1;  ///< 1 float32 columns, 2 float64 columns, 3 float64 positions + float32
    std::vector<double> positions;
    std::vector<double> intensities;
};

/// How the collision energy is stored in a spectrum condition.
enum class KvfCollisionEnergyForm {
    kNone,
    kLegacy,  ///< a legacy value table (0x0001), typed through the definitions
    kTyped,   ///< a typed double table (0x0012)
};

struct KvfSpectrumDescription {
    uint32_t segment = 1;  ///< 1-based
    /// Above 1: a value list with msLevel - 1 precursor values (`precursors`, padded with 0).
    uint32_t msLevel = 1;
    std::vector<float> precursors;
    uint64_t retentionTicks = 0;
    uint8_t polarity = 0;
    uint8_t acquisitionMode = 0;
    uint8_t scanMode = 0;
    float conditionValue = -1.0f;
    bool withCalibration = true;  ///< the analysis's calibration blob in the condition
    std::optional<KvfProfileDescription> profile = KvfProfileDescription{9, {1.0, 2.0, 3.0}, {}};
    std::optional<KvfLinesDescription> lines;
    KvfCollisionEnergyForm collisionEnergyForm = KvfCollisionEnergyForm::kNone;
    double collisionEnergy = 0.0;
    /// Whole sub-records (value tables of any layout) placed at the end of the condition's region.
    std::vector<std::vector<uint8_t>> conditionRecords;
    std::vector<KvfSubEntry> extensionEntries;  ///< non-empty: an extension record
    std::vector<KvfSubEntry> rowSubEntries;     ///< sub-entries of the spectrum's table row
    /// The blob of the spectrum's quick-information entry (as the maker's writer stores the
    /// calibration's bytes there); empty: an entry without blob.
    std::vector<uint8_t> quickInfoBlob;
    /// Numbers stored in the spectrum's line and scan records; 0 gives the spectrum's own.
    uint32_t lineSpectrumNumber = 0;
    uint32_t scanSpectrumNumber = 0;
};

/// A compressor-list entry.
struct KvfCompressorDescription {
    std::array<uint8_t, 16> guid{};
    std::string name;  ///< empty: an entry without name (24 bytes)
    uint32_t resourceType = 0x1001;
};

/// Keyed double values of the segment conditions (type 0x0022).
struct KvfKeyedSegmentValue {
    uint8_t polarity = 0;
    uint8_t acquisitionMode = 0;
    uint8_t msmsLevel = 1;
    uint8_t scanMode = 0;
    uint16_t id = kKvfCollisionEnergyId;
    double value = 0.0;
};

struct KvfAnalysisDescription {
    std::array<uint8_t, 16> guid{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    bool withLibraryHeader = true;
    uint32_t timeStampBase = 100;  ///< microseconds per tick
    std::vector<uint8_t> calibrationBlob;
    std::vector<std::vector<uint8_t>> referenceCalibrationBlobs;
    std::string metaName = "analysis";
    std::string instrumentName = "Instrument";
    std::string operatorName = "Operator";
    std::string softwareName = "AcquisitionControl";
    std::string softwareVersion = "4.1";
    std::string sampleName = "Sample";
    std::string sampleComment = "Comment";
    uint16_t instrumentType = 3;
    /// Always preceded by the collision-energy definition.
    std::vector<KvfDefinition> definitions;
    /// Set: the bytes of the analysis-description record, or of the parameter-definition table,
    /// in place of those built from the texts and definitions above.
    std::optional<std::vector<uint8_t>> descriptionRecord;
    std::optional<std::vector<uint8_t>> definitionsRecord;
    std::optional<std::string> instrumentIdentifier;  ///< set: an instrument-information record
    std::optional<int32_t> analysisConditionValue;    ///< set: an analysis condition, id 1 int
    uint32_t segments = 1;
    std::vector<KvfKeyedSegmentValue> keyedSegmentValues;
    std::optional<KvfCompressorDescription> compressor;
    std::vector<KvfSpectrumDescription> spectra;
    /// Each spectrum condition records the kinds of data written for its spectrum (the word at its
    /// offset 20: 1 profile, 2 line), as a writer stamps them; else that word is 0.
    bool conditionDataKinds = false;

    // The side files.
    bool withIndex = false;
    bool indexFileEnd = true;
    bool indexTableHead = true;
    /// Bytes cut from the index's end (a last frame written only in part).
    uint32_t indexCutBytes = 0;
    std::optional<std::array<uint8_t, 16>> indexGuid;  ///< the index's container GUID
    /// 0-based spectra whose entries the index carries, in this order; unset: all in order.
    std::optional<std::vector<uint32_t>> indexSpectra;
    /// The spectrum number in the index entries of the meta information, the instrument
    /// information, the analysis condition and the segment conditions (readers ignore it).
    uint32_t indexNumberOfWholeRecords = 0;
    bool withTable = false;
    bool tableFileEnd = true;
    std::optional<uint32_t> tableRows;                 ///< rows written; unset: one per spectrum
    std::optional<std::array<uint8_t, 16>> tableGuid;  ///< the table's container GUID

    // The tables of the finished analysis.
    bool withSpectrumTable = true;
    bool withQuickInfoList = true;
    bool withMetaOffset = true;  ///< the directory names the meta-information head
};

/// Where the builder put each record of analysis.kvf (absolute offsets, 0 = absent).
struct KvfSpectrumOffsets {
    uint64_t condition = 0;
    uint64_t scan = 0;
    uint64_t line = 0;
    uint64_t extension = 0;
};

struct KvfAnalysisImage {
    std::vector<uint8_t> analysis;
    std::vector<uint8_t> index;  ///< empty: no index file
    std::vector<uint8_t> table;  ///< empty: no table file

    uint64_t compressorList = 0;
    uint64_t metaHead = 0;
    uint64_t description = 0;
    uint64_t definitions = 0;
    uint64_t instrumentInfo = 0;
    uint64_t analysisCondition = 0;
    std::vector<uint64_t> segments;
    std::vector<KvfSpectrumOffsets> spectra;
    uint64_t quickInfoList = 0;
    uint64_t spectrumTable = 0;
    /// Offset of the first index-entry frame in the index (194).
    uint64_t firstIndexEntry = 0;
};

KvfAnalysisImage BuildKvfAnalysis(const KvfAnalysisDescription& description);

/// Writes analysis.kvf and the side files the image has into `folder`.
void WriteKvfAnalysis(const KvfAnalysisImage& image, const std::filesystem::path& folder);

/// One checksummed frame around `payload`.
std::vector<uint8_t> KvfFrame(const std::vector<uint8_t>& payload);
/// The payload of an index entry.
std::vector<uint8_t> KvfIndexEntry(uint16_t type, uint32_t spectrumNumber, uint32_t sequence,
                                   uint64_t offset);
/// Where the index frame of the record of `type` of spectrum `number` (from 1) begins in the
/// image's index; 0 when the index has none.
uint64_t KvfIndexFrameOf(const KvfAnalysisImage& image, uint16_t type, uint32_t number);

/// Little-endian patches for damaging an image.
void PatchU16(std::vector<uint8_t>& bytes, uint64_t offset, uint16_t value);
void PatchU32(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t value);
void PatchU64(std::vector<uint8_t>& bytes, uint64_t offset, uint64_t value);

}  // namespace test
}  // namespace lumivane
