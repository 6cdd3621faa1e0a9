/*
 * Reads, holds and writes the meta-information record of an analysis: a fixed header, a name, and
 * a region with the description texts, parameter definitions, calibration blocks and anonymous
 * data. Load checks the record, collects damage it can live with in a list, and replaces the held
 * parts once everything has been parsed. Write relies on GetRecordSize for the size and puts the
 * parts out in a fixed order. Calibration information comes from a separate stream, and
 * GetReferenceCalibrators joins it with the record's calibration blocks by spectrum type.
 */
#include "backends/kvf/container/kvf_analysis_meta_info.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_record_texts.h"
#include "backends/kvf/container/kvf_visitor.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/imeasurement_mode_info.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrahelper/date_time_text.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

using GVL::GENERIC::CDateTime;
using GVL::GENERIC::CDateTimeTZI;

// ThrowKeyAlreadyUsed reports this fixed source name and line instead of __FILE__ and __LINE__, so
// the reported position does not change when the code moves.
constexpr const char* kImplSource = "kvflib/analysismetainfoimpl";
constexpr int32_t kKeyUsedLine = 235;

// Century years count just when 400 divides them: 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to lie in 1 to 12, since it indexes the table directly.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// True when the stored fields name a real instant: a day that the month has (31 February is
// none), and every time field inside its range.
bool IsCalendarInstant(const KvfMetaInfoHeader& h) {
    // This test has to come first: DaysInMonth would read outside its table for a month of 0 or
    // 13. A second of 60 is refused further down, so a leap second counts as no instant.
    if (h.year < 1 || h.month < 1 || h.month > 12) return false;
    if (h.day < 1 || h.day > DaysInMonth(h.year, h.month)) return false;
    return h.hour < 24 && h.minute < 60 && h.second < 60 && h.millisecond < 1000;
}

// Also the answer of AddReferenceCalibrator to a null object and to one without a transformator,
// not just to a repeated key.
[[noreturn]] void ThrowKeyAlreadyUsed() {
    throw COMRAContentException(OmraError::ReferenceCalibratorKeyUsed, kImplSource, kKeyUsedLine,
                                "reference calibrator key already used");
}

}  // namespace

namespace {

// What each description text is, for the reports.
constexpr const char* kDescriptionTextNames[AnalysisDescriptionBlock::TextCount] = {
    "analysis label",
    "instrument name",
    "operator",
    "acquisition software name",
    "acquisition software version",
    "acquisition method",
    "sample identifier",
    "text 7",
    "sample name",
    "sample comment"};

// Zero stands for an absent text. Any other offset must lie behind the header, and one equal to
// the record's end is still accepted.
bool DescriptionTextOffsetFits(uint64_t offset, uint64_t recordEnd) {
    return offset == 0 || (offset >= AnalysisDescriptionBlock::kHeaderSize && offset <= recordEnd);
}

}  // namespace

// Tells by layout whether a record can be a description, without looking at its type word and
// without throwing for a bad offset. The size is tested first so that the offset loads stay inside
// the header.
bool AnalysisDescriptionFits(const RecordView& record) {
    if (record.size() < AnalysisDescriptionBlock::kHeaderSize) return false;
    for (std::size_t t = 0; t < AnalysisDescriptionBlock::TextCount; ++t) {
        if (!DescriptionTextOffsetFits(record.Load<uint32_t>(8 + 4 * t), record.size())) return false;
    }
    return true;
}

// Bad text offsets do not fail the parse; they are described in `damage` when the caller passes a
// list and are passed over silently when it is null.
std::shared_ptr<AnalysisDescriptionBlock> ParseAnalysisDescriptionBlock(const RecordView& record,
                                                                        KvfRecordDamageList* damage) {
    constexpr uint32_t kHeaderSize = AnalysisDescriptionBlock::kHeaderSize;
    const RecordView view = DeclaredRecord(record, RT_ANALYSIS_DESCRIPTION, kHeaderSize, kHeaderSize);
    auto block = std::make_shared<AnalysisDescriptionBlock>();
    block->size = static_cast<uint32_t>(view.size());
    block->identifier = view.Load<uint32_t>(4);
    for (std::size_t t = 0; t < block->textOffsets.size(); ++t)
        block->textOffsets[t] = view.Load<uint32_t>(8 + 4 * t);
    // The ten offsets take 40 bytes from byte 8, so the fixed fields begin at 48. Byte 51 is not
    // read; the writer fills it with zero, which puts the instrument fields at 52.
    block->descriptionCode = view.Load<uint16_t>(48);
    block->ionSourceType = view.Load<uint8_t>(50);
    block->instrument.typeCode = view.Load<uint16_t>(52);
    block->instrument.subCode = view.Load<uint16_t>(54);
    block->instrument.value = view.Load<float>(56);
    // One byte is read, although the writer fills four here with a value masked to 8 bits.
    block->instrument.flag = view.Load<uint8_t>(60);

    // A text ends where the next text behind it starts, the last one at the record's end. The
    // offsets come from the file: an offset inside the header or past the record names no text:
    // it is not read, and the text before it, whose end it no longer gives, ends at its
    // terminating zero byte. Texts that do not follow one another as zero-ended texts are read
    // as the record's bytes bear them out.
    const uint64_t recordEnd = view.size();
    // This loop just builds reports and changes no offset. The texts themselves are read after it,
    // whether or not there is a damage list.
    for (std::size_t t = 0; t < block->textOffsets.size(); ++t) {
        const uint64_t offset = block->textOffsets[t];
        if (offset == 0 || DescriptionTextOffsetFits(offset, recordEnd) || damage == nullptr) continue;
        std::string text = "the offset " + qorv::sys::formatHex(offset) + " of its " +
                           kDescriptionTextNames[t] +
                           (offset < kHeaderSize
                                ? " lies inside its " + qorv::sys::formatInteger(kHeaderSize) + "-byte header"
                                : " lies past its end at " + qorv::sys::formatHex(recordEnd)) +
                           "; the " + kDescriptionTextNames[t] + " is not read";
        // Looks back for the nearest text that has an offset, because that text has lost its end
        // mark. If text 3 is bad, text 2 is absent and text 1 fits, the report names text 1, the
        // instrument name. If the nearest one is bad too, nothing is added, as it has its own
        // report. For t = 0 the body does not run.
        for (std::size_t before = t; before-- > 0;) {
            if (block->textOffsets[before] == 0) continue;
            if (DescriptionTextOffsetFits(block->textOffsets[before], recordEnd))
                text += std::string(", and the ") + kDescriptionTextNames[before] +
                        " before it ends at its first zero byte";
            break;
        }
        damage->push_back({"analysis description", view.Base(), text});
    }
    // The offsets are passed on as stored, bad ones included, and the reader gets the header size
    // as the lower bound for them.
    KvfRecordTexts texts = ReadZeroEndedTexts(
        view, kHeaderSize, std::vector<uint64_t>(block->textOffsets.begin(), block->textOffsets.end()),
        kDescriptionTextNames);
    for (std::size_t t = 0; t < block->texts.size(); ++t) block->texts[t] = std::move(texts.texts[t]);
    // Faults found while reading the texts follow the offset reports in the list, under the same
    // record name and base.
    if (damage != nullptr)
        for (std::string& fault : texts.faults)
            damage->push_back({"analysis description", view.Base(), fault});
    return block;
}

namespace {

// Bytes a text takes in a record, with its terminating zero: "abc" takes 4. An empty text takes
// none, not even the zero, and is marked by a zero offset instead.
uint64_t TextBytes(const std::string& text) { return text.empty() ? 0 : uint64_t{text.size()} + 1; }

}  // namespace

// With the texts "abc" and "de" the record takes the 64-byte header + 4 + 3 = 71 bytes.
uint64_t AnalysisDescriptionRecordSize(const AnalysisDescriptionBlock& block) {
    uint64_t size = AnalysisDescriptionBlock::kHeaderSize;
    for (const std::string& text : block.texts) size += TextBytes(text);
    return size;
}

// The offsets go into the head before any text is written, so they are computed ahead from the
// text lengths. For "abc", an empty text and "de" they are 64, 0 and 68, and the record ends at
// 71.
void WriteAnalysisDescriptionBlock(CByteSink& sink, const AnalysisDescriptionBlock& block) {
    CHeadBytes<AnalysisDescriptionBlock::kHeaderSize> head;
    head.Put(CheckedSize32(AnalysisDescriptionRecordSize(block))).Put(block.identifier);
    // Every offset lies inside the record, whose size fits 32 bits.
    uint32_t next = AnalysisDescriptionBlock::kHeaderSize;
    for (const std::string& text : block.texts) {
        // An empty text gets offset 0 and leaves `next` where it is, so the texts lie without
        // gaps.
        head.Put(text.empty() ? uint32_t{0} : next);
        next += static_cast<uint32_t>(TextBytes(text));
    }
    // The order and widths must match the positions ParseAnalysisDescriptionBlock reads: 48, 50,
    // 52, 54, 56 and 60.
    head.Put(block.descriptionCode)
        .Put(block.ionSourceType)
        .Put(uint8_t{0})
        .Put(block.instrument.typeCode)
        .Put(block.instrument.subCode)
        .Put(block.instrument.value)
        .Put(static_cast<uint32_t>(block.instrument.flag & 0xFF))
        .WriteTo(sink);
    // Must run in the same order as the offset loop above. The count from TextBytes takes in the
    // zero byte that c_str supplies.
    for (const std::string& text : block.texts)
        if (!text.empty()) sink.Write(text.c_str(), static_cast<uint32_t>(TextBytes(text)));
}

uint64_t CAnalysisMetaInfoImpl::GetRecordSize() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Called for its check alone. The header holds the name length in 16 bits, and Write narrows
    // the same count without testing it again.
    CheckedSize16(TextBytes(m_name));
    uint64_t size = sizeof(KvfMetaInfoHeader) + TextBytes(m_name);
    if (m_description) size += AnalysisDescriptionRecordSize(*m_description);
    if (const auto& definitions = m_definitions->GetBlock()) size += VarTabDescBlockRecordSize(*definitions);
    for (const auto& block : m_anonymousData) size += block.second.size();
    for (const auto& calibration : m_calibrations)
        if (calibration) size += CalibrationBlockRecordSize(*calibration);
    return size;
}

// The size is computed and checked before the first byte goes out. The lock is held throughout, so
// the parts cannot grow through AppendAnonymousData between the measuring and the writing;
// GetRecordSize takes the same recursive lock again.
void CAnalysisMetaInfoImpl::Write(CByteSink& sink) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const uint32_t size = CheckedSize32(GetRecordSize());
    const auto nameBytes = static_cast<uint16_t>(TextBytes(m_name));
    // The region starts right behind the name: a name of "run" takes 4 bytes and puts it 4 bytes
    // after the fixed header. An empty name takes no bytes and gets offset 0.
    const uint32_t partsAt = sizeof(KvfMetaInfoHeader) + nameBytes;
    m_header.size = size;
    m_header.nameOffset = nameBytes != 0 ? sizeof(KvfMetaInfoHeader) : 0;
    m_header.nameLength = nameBytes;
    // When nothing follows the name, the header keeps the region offset it already had.
    if (size > partsAt) m_header.regionOffset = partsAt;
    sink.Put(m_header);
    if (nameBytes != 0) sink.Write(m_name.c_str(), nameBytes);
    // The parts written from here on must be the ones GetRecordSize adds up, or the declared size
    // would not match the bytes. Null calibration entries are left out in both places.
    if (m_description) WriteAnalysisDescriptionBlock(sink, *m_description);
    if (const auto& definitions = m_definitions->GetBlock()) WriteVarTabDescBlock(sink, *definitions);
    for (const auto& block : m_anonymousData)
        sink.Write(block.second.data(), static_cast<uint32_t>(block.second.size()));
    for (const auto& calibration : m_calibrations)
        if (calibration) WriteCalibrationBlock(sink, *calibration);
}

// Sets the identifiers and the version, so that a new object can be filled and written without a
// Load. The definition table is created here because the methods use it without a null test.
CAnalysisMetaInfoImpl::CAnalysisMetaInfoImpl(uint32_t timeStampBase)
    : m_description(std::make_shared<AnalysisDescriptionBlock>()),
      m_definitions(std::make_unique<CParameterDefinitionTable>()) {
    m_header.identifier = MakeKvfIdentifier(RT_META_INFO_HEADER);
    m_header.version = kKvfFormatVersion;
    m_header.timeStampBase = timeStampBase;
    m_description->identifier = MakeKvfIdentifier(RT_ANALYSIS_DESCRIPTION);
}

// Damage that leaves the rest readable is noted in a list. A fault that throws leaves the object
// with its earlier contents.
void CAnalysisMetaInfoImpl::Load(const std::vector<uint8_t>& record, uint64_t base) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The name and the region are addressed inside the record's declared size, and the bytes
    // given must cover it.
    const RecordView view = DeclaredRecord(ViewOf(record, "analysis meta info", base), RT_META_INFO_HEADER,
                                           sizeof(KvfMetaInfoHeader), sizeof(KvfMetaInfoHeader));
    const auto header = view.Load<KvfMetaInfoHeader>(0);
    const uint64_t recordEnd = view.size();

    // The name is read just when both its offset and its length are set; otherwise it stays empty.
    std::string name;
    if (header.nameOffset != 0 && header.nameLength != 0)
        name = view.Text(header.nameOffset, header.nameLength);

    // Everything is parsed first and taken over only when the whole record has been read.
    MetaRegionDirectory directory;
    // This empty description with a valid identifier stays in place when the region holds none, so
    // the text accessors still have a block to work on.
    auto description = std::make_shared<AnalysisDescriptionBlock>();
    description->identifier = MakeKvfIdentifier(RT_ANALYSIS_DESCRIPTION);
    auto definitions = std::make_unique<CParameterDefinitionTable>();
    std::vector<std::shared_ptr<CalibrationBlock>> calibrations;
    // Each entry pairs the position of a block with a copy of its bytes. GetAnonymousData needs
    // the position to report a fault at the right place.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> anonymousData;
    KvfRecordDamageList damage;
    // The description and the definitions are read from the record whose layout is theirs,
    // whatever its type word; a region offset past the record's end is a short record (100).
    static const std::vector<KvfRegionSlot> kSlots = {
        {RT_ANALYSIS_DESCRIPTION, "analysis description", AnalysisDescriptionFits,
         "no analysis description is read: the instrument name, operator, acquisition software, "
         "ion source, sample name and comment are not written",
         true},
        {RT_PARAMETER_DEFINITIONS, "parameter-definition table", VarTabDescBlockFits,
         "no parameter-definition table is read: parameters stored through it (such as the collision "
         "energy) are not written",
         true},
        {RT_CALIBRATION_BLOCK, "calibration block", nullptr, "", false},
        {RT_ANONYMOUS_DATA, "anonymous data block", nullptr, "", false}};
    // Without a region the record ends with its name: bytes behind it are a region whose offset
    // was lost.
    const uint64_t partsAt = sizeof(KvfMetaInfoHeader) + (header.nameOffset != 0 ? header.nameLength : 0);
    // The contradiction is recorded and loading goes on: the header and the name are kept, while
    // the description and the definitions stay empty.
    if (header.regionOffset == 0 && recordEnd > partsAt) {
        damage.push_back({"analysis meta info", view.Base(),
                          "its region offset 0 contradicts its size " + qorv::sys::formatHex(recordEnd) +
                              ", which holds " + qorv::sys::formatHex(recordEnd - partsAt) +
                              " bytes behind its fixed part and name; its region is not read; " +
                              kSlots[0].lostText + "; " + kSlots[1].lostText});
    }
    if (header.regionOffset != 0) {
        const KvfRegionRecords records = ResolveRegion(view, header.regionOffset, recordEnd, directory,
                                                       kSlots, "meta-information region", damage);
        // The numbers given to First and All are positions in kSlots: 0 description, 1
        // definitions, 2 calibration blocks, 3 anonymous data. Reordering that table means
        // changing them too.
        uint64_t at = 0;
        if (records.First(0, at)) {
            description =
                ParseAs(SubRecord(view, at), RT_ANALYSIS_DESCRIPTION,
                        [&damage](const RecordView& v) { return ParseAnalysisDescriptionBlock(v, &damage); });
        }
        if (records.First(1, at)) {
            definitions->Load(
                ParseAs(SubRecord(view, at), RT_PARAMETER_DEFINITIONS,
                        [&damage](const RecordView& v) { return ParseVarTabDescBlock(v, &damage); }));
        }
        // Unlike the anonymous blocks, these are parsed at once, so an exception from one of them
        // ends the whole Load.
        for (const uint64_t block : records.All(2))
            calibrations.push_back(ParseCalibrationBlock(SubRecord(view, block)));
        // Kept as stored: no conversion needs them, so a damaged one fails only its reader.
        for (const uint64_t block : records.All(3)) {
            const RecordView bytes = SubRecord(view, block);
            // The bytes are copied because the view points into the caller's record, which need
            // not outlive this call.
            const uint8_t* first = bytes.Bytes(0, bytes.size());
            anonymousData.emplace_back(bytes.Base(), std::vector<uint8_t>(first, first + bytes.size()));
        }
    }
    m_header = header;
    m_name = std::move(name);
    m_damage = std::move(damage);
    m_directory = std::move(directory);
    m_description = std::move(description);
    m_definitions = std::move(definitions);
    m_calibrations = std::move(calibrations);
    m_anonymousData = std::move(anonymousData);
    // The keys belong to calibrators added to the earlier contents. Loaded calibration blocks are
    // not entered here, so they do not block a later AddReferenceCalibrator of the same type. The
    // calibration information map is left alone, as it comes from its own stream.
    m_referenceKeys.clear();
}

void CAnalysisMetaInfoImpl::Load(CFileAccessLOWSTDIO& file) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Must be read before ReadWholeRecord moves the file position, since it is the base for
    // reported positions.
    const uint64_t start = file.Tell();
    Load(ReadWholeRecord(file, RT_META_INFO_HEADER, sizeof(KvfMetaInfoHeader)), start);
}

void CAnalysisMetaInfoImpl::ReadCalibrationInformation(
    GVL::GENERIC::IBinaryBase& in, const std::function<void(uint32_t entry, uint32_t count)>& beforeEntry) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The map is replaced after the read has succeeded; an exception from the stream or from
    // `beforeEntry` keeps the old one. GetReferenceCalibrators hands out these objects, so calling
    // it earlier gives the caller separate ones.
    m_calibrationInformation = ReadCalibrationInformationMap(in, beforeEntry);
}

std::shared_ptr<const DefinitionTypes> CAnalysisMetaInfoImpl::GetSortedDefinitionTypes() const {
    return m_definitions->GetSortedDefinitionTypes();
}

void CAnalysisMetaInfoImpl::GetParameterNameMap(std::map<std::string, int>& names) const {
    m_definitions->GetParameterNameMap(names);
}

void CAnalysisMetaInfoImpl::GetParameterDefinitions(ParameterDefinitionMap& definitions) const {
    m_definitions->GetParameterDefinitions(definitions);
}

void CAnalysisMetaInfoImpl::GetAcquisitionDateTime(CDateTimeTZI& dateTime) const {
    // The caller's value is reset first, so stored fields that name no real instant give a default
    // value and not a stale one.
    dateTime = CDateTimeTZI();
    if (!IsCalendarInstant(m_header)) return;
    try {
        // The calendar check does not cover the UTC offset, so the constructor can still refuse
        // the fields. That exception ends in the default value as well.
        dateTime = CDateTimeTZI(m_header.year, m_header.month, m_header.day, m_header.hour, m_header.minute,
                                m_header.second, m_header.millisecond, m_header.utcOffsetMinutes,
                                CDateTimeTZI::kFieldsAreUtc);
    } catch (const GVL::GENERIC::CGvlSuppException&) {
        dateTime = CDateTimeTZI();
    }
}

uint64_t CAnalysisMetaInfoImpl::GetTickCountInMicroseconds() const {
    // One factor is widened before multiplying: a base of 100 and 50,000,000 ticks give
    // 5,000,000,000, which would not fit 32 bits.
    return uint64_t{m_header.timeStampBase} * m_header.tickCount;
}

// The text getters and setters differ just in the index they pass to GetText and SetText, so a new
// text needs an index and a pair of such methods.
void CAnalysisMetaInfoImpl::GetInstrumentName(std::string& text) const {
    GetText(AnalysisDescriptionBlock::InstrumentName, text);
}
void CAnalysisMetaInfoImpl::GetOperator(std::string& text) const {
    GetText(AnalysisDescriptionBlock::Operator, text);
}
void CAnalysisMetaInfoImpl::GetAcquisitionSoftwareName(std::string& text) const {
    GetText(AnalysisDescriptionBlock::AcquisitionSoftwareName, text);
}
void CAnalysisMetaInfoImpl::GetAcquisitionSoftwareVersion(std::string& text) const {
    GetText(AnalysisDescriptionBlock::AcquisitionSoftwareVersion, text);
}
void CAnalysisMetaInfoImpl::GetAcquisitionMethod(std::string& text) const {
    GetText(AnalysisDescriptionBlock::AcquisitionMethod, text);
}
void CAnalysisMetaInfoImpl::GetSampleIdentifier(std::string& text) const {
    GetText(AnalysisDescriptionBlock::SampleIdentifier, text);
}
void CAnalysisMetaInfoImpl::GetText8(std::string& text) const {
    GetText(AnalysisDescriptionBlock::Text8, text);
}
void CAnalysisMetaInfoImpl::GetText9(std::string& text) const {
    GetText(AnalysisDescriptionBlock::Text9, text);
}
void CAnalysisMetaInfoImpl::GetText7(std::string& text) const {
    GetText(AnalysisDescriptionBlock::Text7, text);
}

// Builds the map from the calibration blocks and looks up each key in the calibration information.
// A block without a transformator or a valid measurement mode is skipped, so the others are still
// delivered.
void CAnalysisMetaInfoImpl::GetReferenceCalibrators(ReferenceCalibratorMap& calibrators) const {
    calibrators.clear();
    for (const auto& block : m_calibrations) {
        const auto transformator = DeserializeCalibrationBlob(block->blob);
        if (!transformator) continue;
        const auto mode = transformator->GetMeasurementModeInfo();
        if (!mode || !mode->IsValid()) continue;
        // Polarity, acquisition mode, scan mode and MS/MS level together form the key; two blocks
        // that agree in all four count as the same type.
        const SpectrumTypeKey key(mode->GetPolarity(), mode->GetAcquisitionMode(), mode->GetScanMode(),
                                  mode->GetMSMSLevel());
        // The object calib.bin holds for the key is handed out itself, so that the caller and
        // this analysis share it; only an object of the common kind can be.
        std::shared_ptr<ICalibrationInformationCommon> information;
        // Looked up with find, which adds no entry for a missing key, as operator[] would.
        const auto stored = m_calibrationInformation.find(key);
        if (stored != m_calibrationInformation.end())
            information = std::dynamic_pointer_cast<ICalibrationInformationCommon>(stored->second);
        // Reached when the key is unknown or its object is of another kind. The new object goes to
        // the caller's map alone. If two blocks share such a key, each gets its own object, and
        // the second is dropped because emplace keeps the first.
        if (!information) {
            information = CreateCalibrationInformationCommon();
            information->SetSpectrumTypeKey(key);
        }
        // A later calibration of the same type keeps the first entry, but it has been set into
        // a shared object all the same.
        information->SetCalibrationTransformator(transformator);
        calibrators.emplace(key, information);
    }
}

void CAnalysisMetaInfoImpl::GetAnonymousData(AnonymousDataList& blocks) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The output is emptied at once but filled through a local list, so a damaged block that
    // throws leaves the caller with an empty list and not a partial one.
    blocks.clear();
    AnonymousDataList read;
    read.reserve(m_anonymousData.size());
    for (const auto& [base, bytes] : m_anonymousData) {
        auto block = std::make_shared<CAnonymousDataImpl>();
        block->Parse(
            RecordView(bytes.data(), bytes.size(), "anonymous data block", ThrowKvfRecordFault, base),
            sizeof(KvfAnonymousBlockHead));
        // Naming `block` twice does no harm: std::move is just a cast, and the pointer is taken
        // over inside emplace_back, after GetKey has returned.
        read.emplace_back(block->GetKey(), std::move(block));
    }
    blocks.swap(read);
}

void CAnalysisMetaInfoImpl::SetParameterDefinitions(const ParameterDefinitionMap& definitions) {
    m_definitions->SetParameterDefinitions(definitions);
}

// Changes the date, time and offset fields of the header and nothing else. GetAcquisitionDateTime
// reads them back as UTC, so `utc` must not be a local time.
void CAnalysisMetaInfoImpl::StoreDateTime(const CDateTime& utc, int16_t offsetMinutes) noexcept {
    m_header.year = static_cast<int16_t>(utc.GetYear());
    m_header.month = static_cast<uint8_t>(utc.GetMonth());
    m_header.day = static_cast<uint8_t>(utc.GetDay());
    m_header.hour = static_cast<uint8_t>(utc.GetHour());
    m_header.minute = static_cast<uint8_t>(utc.GetMinute());
    m_header.second = static_cast<uint8_t>(utc.GetSecond());
    m_header.millisecond = static_cast<uint16_t>(utc.GetMillisecond());
    m_header.utcOffsetMinutes = offsetMinutes;
}

// An ISO text is tried first, then the plain form. If neither gives a valid time, the header keeps
// its earlier date and the caller is not told.
void CAnalysisMetaInfoImpl::SetAcquisitionDateTime(const std::string& text) {
    const CDateTimeTZI iso = CDateTimeTZI::FromISOString(text);
    if (iso.IsValid()) {
        StoreDateTime(iso.GetDateTime(), iso.HasOffset() ? iso.GetOffset() : int16_t{0});
        return;
    }
    CDateTime plain;
    ParseDateTimeText(plain, text, '-', ':', 'T');
    // This form yields no offset, so the time is stored as UTC with an offset of 0.
    if (plain.IsValid()) StoreDateTime(plain, 0);
}

void CAnalysisMetaInfoImpl::SetAcquisitionDateTimeNow() {
    const CDateTimeTZI now = CDateTimeTZI::GetCurrentLocalTime();
    StoreDateTime(now.GetDateTime(), now.GetOffset());
}

void CAnalysisMetaInfoImpl::SetInstrumentName(const std::string& text) {
    SetText(AnalysisDescriptionBlock::InstrumentName, text);
}
void CAnalysisMetaInfoImpl::SetOperator(const std::string& text) {
    SetText(AnalysisDescriptionBlock::Operator, text);
}
void CAnalysisMetaInfoImpl::SetAcquisitionSoftwareName(const std::string& text) {
    SetText(AnalysisDescriptionBlock::AcquisitionSoftwareName, text);
}
void CAnalysisMetaInfoImpl::SetAcquisitionSoftwareVersion(const std::string& text) {
    SetText(AnalysisDescriptionBlock::AcquisitionSoftwareVersion, text);
}
void CAnalysisMetaInfoImpl::SetAcquisitionMethod(const std::string& text) {
    SetText(AnalysisDescriptionBlock::AcquisitionMethod, text);
}
void CAnalysisMetaInfoImpl::SetSampleIdentifier(const std::string& text) {
    SetText(AnalysisDescriptionBlock::SampleIdentifier, text);
}
void CAnalysisMetaInfoImpl::SetText8(const std::string& text) {
    SetText(AnalysisDescriptionBlock::Text8, text);
}
void CAnalysisMetaInfoImpl::SetText9(const std::string& text) {
    SetText(AnalysisDescriptionBlock::Text9, text);
}
void CAnalysisMetaInfoImpl::SetText7(const std::string& text) {
    SetText(AnalysisDescriptionBlock::Text7, text);
}

void CAnalysisMetaInfoImpl::WriteCalibrationInformationMap(GVL::GENERIC::OBinaryBase& out) const {
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the free function.
    OMRA::WriteCalibrationInformationMap(out, m_calibrationInformation);
}

// Takes in a calibrator twice: as a serialized block for the record and as the shared object for
// the calibration information stream. Both Write and WriteCalibrationInformationMap are needed to
// store it in full.
void CAnalysisMetaInfoImpl::AddReferenceCalibrator(
    const std::shared_ptr<ICalibrationInformationBase>& information) {
    if (!information) ThrowKeyAlreadyUsed();
    SpectrumTypeKey key;
    CopyCalibrationInformationValues(*information, key);
    const auto transformator = information->GetCalibrationTransformator();
    // The key is compared with those added since the last Load, not with the calibration blocks
    // that Load brought in.
    if (!transformator ||
        std::find(m_referenceKeys.begin(), m_referenceKeys.end(), key) != m_referenceKeys.end())
        ThrowKeyAlreadyUsed();
    // The block is built in full before a member changes, so a failing serialization leaves no
    // half-added calibrator.
    auto block = MakeCalibrationBlock();
    SerializeReferenceCalibrationBlob(transformator, key, block->blob);
    // Replaces an object already held for the key. The pointer stays shared with the caller, so
    // later changes to the object show up here too.
    m_calibrationInformation[key] = information;
    m_calibrations.push_back(std::move(block));
    m_referenceKeys.push_back(key);
}

void CAnalysisMetaInfoImpl::AppendAnonymousData(const std::shared_ptr<const ISerializableData>& data) {
    if (!data) return;
    GVL::GENERIC::OHeapBinary bytes;
    // Serialized before the lock is taken, so the caller's code does not run while the mutex is
    // held.
    data->Serialize(bytes);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Keys count on from the blocks already held, loaded ones included: the first block gets 1,
    // and after three blocks the next gets 4.
    const auto key = static_cast<uint32_t>(m_anonymousData.size() + 1);
    // The position is 0 because the block does not come from a file.
    m_anonymousData.emplace_back(0, MakeAnonymousDataRecord(data->GetTypeGuid(), key, bytes.GetBytes()));
}

void CAnalysisMetaInfoImpl::Accept(CVisitor& visitor) { visitor.VisitAnalysisMetaInfo(*this); }

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
