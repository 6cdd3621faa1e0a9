/*
 * Turns a spectrum condition record into parsed tables and back: a 40-byte head, then a region of
 * optional sub-records for parameter tables, a calibration block and a precursor list. Load walks
 * the region, resolves which sub-record fills which slot, parses into locals and then moves the
 * results into the members, collecting what it had to skip or reinterpret as damage entries. The
 * parameter queries bundle the current tables through Tables() and answer from that, while MS
 * level, precursor values and calibration come from their own blocks. The setters and
 * AddParameterValues change the same members, which GetRecordSize measures and Write puts out.
 * GetRecordSize, Write and the slot list in Load must therefore agree on the kinds of sub-record.
 */
#include "backends/kvf/container/kvf_spectrum_condition.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_visitor.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// The last head field is the 4-byte float at offset 36, so the head ends at 40, where Write places
// the first sub-record.
constexpr uint32_t kHeaderSize = 40;
constexpr const char* kImplSource = "kvflib/spectrumconditionimpl";
constexpr int32_t kInvalidCalibrationLine = 285;
/// The calibration type the "invalid calibration" exception carries.
constexpr int32_t kInvalidCalibrationType = 5;

// Where the walk of the sub-records from `begin` must stop: the end of the record, or the first
// sub-record whose head or size does not fit what is left of it. Nothing from there on can be
// found (no word of the file says where the next sub-record begins): it is told, and not read.
uint64_t WalkableRegionEnd(const RecordView& view, uint64_t begin, KvfRecordDamageList& damage) {
    const uint64_t end = view.size();
    if (begin > end) return end;  // the region offset itself is the damage: a short record
    for (uint64_t at = begin; at < end;) {
        // Since `at` is below `end`, the subtraction cannot wrap, and a rest shorter than a head
        // is caught before the head is loaded.
        if (end - at < sizeof(KvfRecordHead)) {
            damage.push_back({"spectrum condition", view.Base(),
                              "its last " + qorv::sys::formatInteger(end - at) + " bytes from " +
                                  qorv::sys::formatHex(view.Base() + at) +
                                  " are too few for a sub-record's head; they are not read"});
            return at;
        }
        const auto head = view.Load<KvfRecordHead>(at);
        // The lower bound makes each step move forward, so a stored size of 0 cannot loop forever;
        // the upper bound is compared with the rest, so no sum can overflow. In a record of 100
        // bytes with the region at 40, a sub-record of size 24 leads to 64; a size of 40 there
        // exceeds the 36 bytes left, and 64 is returned.
        if (head.size >= sizeof head && head.size <= end - at) {
            at += head.size;
            continue;
        }
        damage.push_back(
            {"spectrum condition", view.Base(),
             "its sub-record at " + qorv::sys::formatHex(view.Base() + at) + " of size " +
                 qorv::sys::formatHex(head.size) +
                 (head.size < sizeof head ? std::string(" is too small for its own head")
                                          : " runs past the end its size " + qorv::sys::formatHex(end) +
                                                " gives it, " + qorv::sys::formatHex(view.Base() + end)) +
                 "; the sub-records from there on are not read"});
        return at;
    }
    return end;
}

// The file offset of the first record left out of the region whose type word names `type`; 0
// where there is none.
uint64_t LeftOutOfKind(const KvfRegionRecords& records, uint16_t type, uint64_t base) {
    for (const KvfRegionRecords::Entry& entry : records.entries) {
        // A record counts here when no slot took it, its layout does not match its own type, and
        // its tag is the KVF one; the tag check keeps a chance match in the type word from
        // counting.
        if (entry.slot < 0 && !entry.ownFits && entry.head.tag == kKvfTag && entry.head.type == type)
            return base + entry.offset;
    }
    return 0;
}

}  // namespace

// Builds a phrase that continues a sentence about the damaged table, which is why it starts with
// "its" for a short read; Load appends the consequence after a semicolon. Errors with another code
// give their message, followed by a colon and the detail if there is one.
std::string DescribeReadFailure(const COMRABaseException& e) {
    const std::string& detail = e.GetDetail();
    if (e.GetErrorCode() == OmraError::ReadingIncomplete) {
        std::string text = "its counts and offsets lead past its end";
        if (!detail.empty()) {
            text += " (" + detail;
            // An offset is given just with a named record kind; without one the number would not
            // say what it belongs to.
            if (!e.GetRecordKind().empty()) text += " at " + qorv::sys::formatHex(e.GetRecordOffset());
            text += ")";
        }
        return text;
    }
    return e.GetMessage() + (detail.empty() ? "" : ": " + detail);
}

// Reads the list as its own offset and count describe it. A zero in either one gives a block
// without values, which is still a block: GetMSLevel then answers 1, not 0.
std::shared_ptr<MSMSParameterBlock> ParseMSMSParameterBlock(const RecordView& record) {
    constexpr uint32_t kListHeaderSize = MSMSParameterBlock::kHeaderSize;
    const RecordView view = DeclaredRecord(record, RT_VALUE_LIST, kListHeaderSize, kListHeaderSize);
    auto block = std::make_shared<MSMSParameterBlock>();
    block->size = static_cast<uint32_t>(view.size());
    block->identifier = view.Load<uint32_t>(4);
    block->valueOffset = view.Load<uint32_t>(8);
    // One byte is read, although the writer stores the count in four; MSMSParameterBlockRecordSize
    // keeps the two in step by refusing more than 255 values.
    const uint8_t count = view.Load<uint8_t>(12);
    if (block->valueOffset != 0 && count != 0) {
        // The offset comes from the file and is not bounded by the count: both must leave the
        // values inside the list.
        const uint64_t length = uint64_t{count} * sizeof(float);
        // Checked before the resize and the copy. An offset of 16 with a count of 3 needs bytes 16
        // to 27 to be inside the list.
        view.Require(block->valueOffset, length);
        block->values.resize(count);
        view.Copy(block->valueOffset, block->values.data(), length);
    }
    return block;
}

namespace {

// A precursor list whose value offset or count leads its values past its end: where its size
// and one of the two agree on the values right behind its header, those are read (what the
// other says goes to `told`); null where they do not.
std::shared_ptr<MSMSParameterBlock> ParseMSMSParameterBlockBySize(const RecordView& list, std::string& told) {
    constexpr uint32_t kListHeaderSize = MSMSParameterBlock::kHeaderSize;
    if (list.size() < kListHeaderSize) return nullptr;
    // Cannot wrap, because a list shorter than its header was turned away just before.
    const uint64_t room = list.size() - kListHeaderSize;
    // The room behind the header must be a whole number of floats, at least one and no more than a
    // one-byte count can state; otherwise the size is no evidence for the number of values.
    if (room == 0 || room % sizeof(float) != 0 || room / sizeof(float) > UINT8_MAX) return nullptr;
    const uint64_t n = room / sizeof(float);
    const uint32_t offset = list.Load<uint32_t>(8);
    const uint8_t count = list.Load<uint8_t>(12);
    const std::string values = qorv::sys::formatInteger(n) + (n == 1 ? " value" : " values");
    // Here the count confirms the size and the offset is the odd one out: 12 bytes of room are 3
    // values, and a stored count of 3 settles it. If instead the offset points right behind the
    // header and the count says 200, the next branch reads the same 3 values. When neither agrees,
    // nothing is guessed.
    if (count == n) {
        told = "its value offset " + qorv::sys::formatHex(offset) + " contradicts its count " +
               qorv::sys::formatInteger(count) + " and its size " + qorv::sys::formatHex(list.size()) +
               ", which put its " + values + " right behind its header; " +
               (n == 1 ? "it is read" : "they are read");
    } else if (offset == kListHeaderSize) {
        told = "its count " + qorv::sys::formatInteger(count) + " contradicts its value offset " +
               qorv::sys::formatHex(offset) + " and its size " + qorv::sys::formatHex(list.size()) +
               ", which hold " + values + "; " + (n == 1 ? "it is read" : "they are read");
    } else {
        return nullptr;
    }
    auto block = std::make_shared<MSMSParameterBlock>();
    block->size = static_cast<uint32_t>(list.size());
    // Identifier and value offset are set to what the values were read by, not to what the list
    // stores, so the block is consistent in itself.
    block->identifier = MakeKvfIdentifier(RT_VALUE_LIST);
    block->valueOffset = kListHeaderSize;
    block->values.resize(n);
    list.Copy(kListHeaderSize, block->values.data(), room);
    return block;
}

}  // namespace

// Tells whether the record's size is exactly explained by a precursor list layout; Load uses it to
// match records to the list slot and again after parsing to spot a list with unexplained bytes.
bool MSMSParameterBlockFits(const RecordView& record) {
    constexpr uint32_t kListHeaderSize = MSMSParameterBlock::kHeaderSize;
    if (record.size() < kListHeaderSize) return false;
    const uint32_t offset = record.Load<uint32_t>(8);
    const uint8_t count = record.Load<uint8_t>(12);
    // Without values the record must be a bare header, so trailing bytes make it fail.
    if (offset == 0 || count == 0) return record.size() == kListHeaderSize;
    // The values must end exactly at the record's end, though a gap between header and values is
    // accepted. With 8 bytes behind the header and the offset at its end, a count of 2 fits and a
    // count of 1 does not. The offset is compared with the size first so that the subtraction
    // cannot wrap.
    return offset >= kListHeaderSize && offset <= record.size() &&
           record.size() - offset == uint64_t{count} * sizeof(float);
}

uint64_t MSMSParameterBlockRecordSize(const MSMSParameterBlock& block) {
    // The parser reads the count from a single byte, so 256 values would come back as none.
    // Because this is also called while sizing, the error comes before the list's first byte is
    // written.
    if (block.values.size() > 0xFF) ThrowBlockWritingIncomplete(__LINE__);
    return MSMSParameterBlock::kHeaderSize + uint64_t{block.values.size()} * sizeof(float);
}

void WriteMSMSParameterBlock(CByteSink& sink, const MSMSParameterBlock& block) {
    // The header is rebuilt from the values: the block's own size and value offset are ignored, so
    // callers that change the values need not maintain them.
    const uint32_t size = CheckedSize32(MSMSParameterBlockRecordSize(block));
    CHeadBytes<MSMSParameterBlock::kHeaderSize>()
        .Put(size)
        .Put(block.identifier)
        .Put(MSMSParameterBlock::kHeaderSize)
        .Put(static_cast<uint32_t>(block.values.size()))
        .WriteTo(sink);
    // The size less the header is the byte length of the floats, so it must come from this same
    // block.
    if (!block.values.empty()) sink.Write(block.values.data(), size - MSMSParameterBlock::kHeaderSize);
}

// The identifier is set here so that a condition built from scratch, without a Load, is written
// with a valid one.
CSpectrumConditionImpl::CSpectrumConditionImpl(std::shared_ptr<const DefinitionTypes> definitionTypes,
                                               int32_t timeStampBase)
    : m_definitionTypes(std::move(definitionTypes)),
      m_timeStampBase(timeStampBase),
      m_identifier(MakeKvfIdentifier(RT_SPECTRUM_CONDITION)) {}

void CSpectrumConditionImpl::Load(const std::vector<uint8_t>& record, uint64_t base) {
    // The mutex must be recursive: the other two Load overloads already hold it when they call
    // this one.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The region ends where the record's declared size does; fewer bytes are a short read.
    const RecordView view = DeclaredRecord(ViewOf(record, "spectrum condition", base), RT_SPECTRUM_CONDITION,
                                           kHeaderSize, kHeaderSize);
    // Relative to the start of the record, like the sub-record offsets below; adding view.Base()
    // turns them into file offsets. Zero means there is no region, and every table then stays
    // null.
    const uint32_t regionOffset = view.Load<uint32_t>(8);

    // Everything is parsed first and taken over only when the whole record has been read.
    MetaRegionDirectory directory;
    std::shared_ptr<LegacyValueTab> legacyValues;
    std::shared_ptr<LegacyStringTab> legacyStrings;
    std::shared_ptr<CalibrationBlock> calibration;
    std::shared_ptr<MSMSParameterBlock> msms;
    std::shared_ptr<TypedIntTab> ints;
    std::shared_ptr<TypedDoubleTab> doubles;
    std::shared_ptr<TypedStringTab> strings;
    KvfRecordDamageList damage;
    uint64_t calibrationOffset = 0;
    // Stays 0 unless the walk stopped early.
    uint64_t regionCutAt = 0;
    uint64_t precursorListLeftOutAt = 0;
    if (regionOffset != 0) {
        // Each sub-record is read from the record whose layout is its own, whatever its type word
        // (ResolveRegion); a region offset past the record's end is a short record (100).
        static const std::vector<KvfRegionSlot> kSlots = {
            {RT_VAR_TAB_VALUES, "legacy value table", LegacyValueTabFits, "", true},
            {RT_VAR_TAB_STRINGS, "legacy string table", LegacyStringTabFits, "", true,
             LegacyStringTabFitsPadded},
            {RT_CALIBRATION_BLOCK, "calibration block", CalibrationBlockFits, "", true,
             CalibrationBlockFitsAsStored},
            {RT_VALUE_LIST, "precursor list", MSMSParameterBlockFits, "", true},
            {RT_TYPED_VAR_TAB_INT, "integer value table", TypedIntTabFits, "", true, TypedIntTabFitsPadded},
            {RT_TYPED_VAR_TAB_DOUBLE, "double value table", TypedDoubleTabFits, "", true,
             TypedDoubleTabFitsPadded},
            {RT_TYPED_VAR_TAB_STRING, "string value table", TypedStringTabFits, "", true,
             TypedStringTabFitsPadded}};
        const uint64_t regionEnd = WalkableRegionEnd(view, regionOffset, damage);
        // An offset beyond the record makes WalkableRegionEnd return the record's end, so that
        // case is not marked as a cut; ResolveRegion deals with it.
        if (regionEnd != view.size()) regionCutAt = view.Base() + regionEnd;
        const KvfRegionRecords records =
            ResolveRegion(view, regionOffset, regionEnd, directory, kSlots, "spectrum condition", damage,
                          [this](const RecordView& table, uint16_t type) {
                              // Without definition types no entry can be looked up, so every table
                              // reports 0 defined entries.
                              return m_definitionTypes ? DefinedEntries(table, type, *m_definitionTypes) : 0u;
                          });
        // A value table whose entries do not lie inside it costs its own values, not the
        // spectrum: it is left out and told.
        const auto parse = [&](std::size_t slot, auto parser) -> decltype(parser(view, uint16_t{})) {
            // The return type is the parser's own, so the null returned for an empty slot or a
            // failed parse becomes an empty pointer of the right table type.
            uint64_t at = 0;
            if (!records.First(slot, at)) return nullptr;
            // The slot's type is used instead of the stored type word, because a record may have
            // been matched to this slot by its layout while naming another type.
            const uint16_t type = kSlots[slot].type;
            try {
                return ParseAs(SubRecord(view, at), type,
                               [&](const RecordView& v) { return parser(v, type); });
            } catch (const COMRAContentException& e) {
                // Said once, as left out: not also as read as its counts and offsets stand.
                const uint64_t where = view.Base() + at;
                // Matches by the sub-record's file offset. Entries from WalkableRegionEnd carry
                // the start of the whole record as their offset and so remain.
                damage.erase(std::remove_if(damage.begin(), damage.end(),
                                            [&](const KvfRecordDamage& d) { return d.offset == where; }),
                             damage.end());
                damage.push_back(
                    {kSlots[slot].name, view.Base() + at,
                     DescribeReadFailure(e) + "; it is left out: the values it holds are not written"});
                return nullptr;
            }
        };
        // The numbers passed to parse and to First are positions in kSlots; inserting or moving a
        // slot means changing them all.
        legacyValues = parse(0, ParseLegacyValueTab);
        legacyStrings = parse(1, ParseLegacyStringTab);
        uint64_t at = 0;
        // Unlike the parameter tables, a calibration block that cannot be parsed is not left out:
        // the exception leaves Load, and the members keep their former state.
        if (records.First(2, at)) {
            calibration = ParseAs(SubRecord(view, at), RT_CALIBRATION_BLOCK,
                                  [](const RecordView& v) { return ParseCalibrationBlock(v); });
            calibrationOffset = view.Base() + at;
        }
        if (records.First(3, at)) {
            const RecordView list = SubRecord(view, at);
            try {
                msms = ParseAs(list, RT_VALUE_LIST,
                               [](const RecordView& v) { return ParseMSMSParameterBlock(v); });
            } catch (const COMRAContentException& e) {
                // Values past the list's end: the spectrum's MS level is in the list, so the list is
                // read by its size where its count or its value offset agrees with that.
                std::string told;
                // Any other error, or a list whose size settles nothing, is rethrown and fails the
                // whole Load, since dropping the list would make GetMSLevel report 0. The call
                // also fills `told`, which is used below.
                if (e.GetErrorCode() != OmraError::ReadingIncomplete ||
                    !(msms = ParseMSMSParameterBlockBySize(list, told)))
                    throw;
                const uint64_t where = view.Base() + at;
                damage.erase(std::remove_if(damage.begin(), damage.end(),
                                            [&](const KvfRecordDamage& d) { return d.offset == where; }),
                             damage.end());
                damage.push_back({"precursor list", where, told});
            }
            msms->offset = view.Base() + at;
            // The list was read as its offset and count say, but they do not account for its whole
            // size. The reading by size is then kept beside it if it differs: with 12 bytes behind
            // the header, an offset at the header's end and a count of 2, `values` holds 2 floats
            // and `valuesBySize` 3. GetMSLevel goes by `values` and answers 3.
            if (!MSMSParameterBlockFits(list) && list.size() >= MSMSParameterBlock::kHeaderSize) {
                const uint64_t room = list.size() - MSMSParameterBlock::kHeaderSize;
                if (room % sizeof(float) == 0 && room / sizeof(float) <= UINT8_MAX) {
                    std::vector<float> bySize(room / sizeof(float));
                    if (!bySize.empty()) list.Copy(MSMSParameterBlock::kHeaderSize, bySize.data(), room);
                    if (bySize != msms->values) msms->valuesBySize = std::move(bySize);
                }
            }
        }
        // A record that filled the slot has either produced a block or thrown by now, so a null
        // pointer means the slot was empty. The offset separates a spectrum without a list from
        // one whose list was left out.
        if (!msms) precursorListLeftOutAt = LeftOutOfKind(records, RT_VALUE_LIST, view.Base());
        ints = parse(4, ParseTypedIntTab);
        doubles = parse(5, ParseTypedDoubleTab);
        strings = parse(6, ParseTypedStringTab);
    }
    // The declared size, not the number of bytes handed in.
    m_size = static_cast<uint32_t>(view.size());
    m_identifier = view.Load<uint32_t>(4);
    m_regionOffset = regionOffset;
    m_segmentNumber = view.Load<uint32_t>(12);
    m_spectrumNumber = view.Load<uint32_t>(kConditionSpectrumNumberAt);
    m_writerValue = view.Load<uint32_t>(20);
    m_timeStamp = view.Load<uint64_t>(24);
    m_polarity = view.Load<uint8_t>(32);
    m_acquisitionMode = view.Load<uint8_t>(33);
    m_scanMode = view.Load<uint8_t>(34);
    m_reserved = view.Load<uint8_t>(35);
    m_conditionValue = view.Load<float>(36);
    m_directory = std::move(directory);
    m_damage = std::move(damage);
    m_regionCutAt = regionCutAt;
    m_precursorListLeftOutAt = precursorListLeftOutAt;
    m_legacyValues = std::move(legacyValues);
    m_legacyStrings = std::move(legacyStrings);
    m_calibration = std::move(calibration);
    m_calibrationOffset = calibrationOffset;
    m_msms = std::move(msms);
    m_ints = std::move(ints);
    m_doubles = std::move(doubles);
    m_strings = std::move(strings);
}

void CSpectrumConditionImpl::Load(CFileAccessLOWSTDIO& file) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The position is taken before reading moves it; as the base it makes the offsets in damage
    // entries refer to the file.
    const uint64_t start = file.Tell();
    Load(ReadWholeRecord(file, RT_SPECTRUM_CONDITION, kHeaderSize), start);
}

void CSpectrumConditionImpl::Load(CPositionalRecordReader& reader, uint64_t offset) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Load(reader.ReadWholeRecord(offset, RT_SPECTRUM_CONDITION, kHeaderSize), offset);
}

uint64_t CSpectrumConditionImpl::GetRecordSize() const {
    // Each sub-record counted here must be written by Write under the same condition, because the
    // sum becomes the size in the head.
    uint64_t size = kHeaderSize;
    if (m_legacyValues) size += VarTabRecordSize(*m_legacyValues);
    if (m_legacyStrings) size += VarTabRecordSize(*m_legacyStrings);
    if (m_calibration) size += CalibrationBlockRecordSize(*m_calibration);
    if (m_msms) size += MSMSParameterBlockRecordSize(*m_msms);
    if (m_ints) size += VarTabRecordSize(*m_ints);
    if (m_doubles) size += VarTabRecordSize(*m_doubles);
    if (m_strings) size += VarTabRecordSize(*m_strings);
    return size;
}

void CSpectrumConditionImpl::Write(CByteSink& sink) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Computed before the first byte goes out, so a sub-record that cannot be sized throws without
    // leaving a partial record behind.
    const uint32_t size = CheckedSize32(GetRecordSize());
    // A size above 40 means at least one sub-record follows, and the region then starts at 40
    // wherever it was when loaded; with none, the held offset is written back. The reserved byte
    // goes out as 0 whatever was read.
    CHeadBytes<kHeaderSize>()
        .Put(size)
        .Put(m_identifier)
        .Put(size > kHeaderSize ? kHeaderSize : m_regionOffset)
        .Put(m_segmentNumber)
        .Put(m_spectrumNumber)
        .Put(m_writerValue)
        .Put(m_timeStamp)
        .Put(m_polarity)
        .Put(m_acquisitionMode)
        .Put(m_scanMode)
        .Put(uint8_t{0})
        .Put(m_conditionValue)
        .WriteTo(sink);
    if (m_legacyValues) WriteVarTab(sink, *m_legacyValues);
    if (m_legacyStrings) WriteVarTab(sink, *m_legacyStrings);
    if (m_calibration) WriteCalibrationBlock(sink, *m_calibration);
    if (m_msms) WriteMSMSParameterBlock(sink, *m_msms);
    if (m_ints) WriteVarTab(sink, *m_ints);
    if (m_doubles) WriteVarTab(sink, *m_doubles);
    if (m_strings) WriteVarTab(sink, *m_strings);
}

qorv::calibration::ICalibrationTransformatorPtr CSpectrumConditionImpl::GetCalibrationTransformator() const {
    if (!m_calibration) {
        // Logged at error level, which raises it.
        LogException(
            COMRACalibrationException(OmraError::InvalidCalibration, kImplSource, kInvalidCalibrationLine,
                                      "invalid calibration", kInvalidCalibrationType),
            kLogError);
        return nullptr;
    }
    // The transformator is built anew from the blob on each call; nothing is cached here, so
    // callers needing it often should keep it.
    return DeserializeCalibrationBlob(m_calibration->blob);
}

int32_t CSpectrumConditionImpl::GetMSLevel() const {
    // Each precursor value stands for one fragmentation step: no list gives 0 for unknown, an
    // empty list 1, and two values 3.
    return m_msms ? static_cast<int32_t>(m_msms->values.size()) + 1 : 0;
}

void CSpectrumConditionImpl::GetPrecursorValues(std::vector<float>& values) const {
    // The caller's vector is replaced, not appended to, and emptied when there is no list, so old
    // contents cannot pass for this spectrum's values.
    if (m_msms)
        values = m_msms->values;
    else
        values.clear();
}

uint64_t CSpectrumConditionImpl::GetTimeStampInMicroseconds() const {
    // The base is sign-extended; the product is unsigned, so that it wraps instead of
    // overflowing.
    return static_cast<uint64_t>(int64_t{m_timeStampBase}) * m_timeStamp;
}

void CSpectrumConditionImpl::GetParameterValues(StringVectorValues& values) const { Tables().Get(values); }
void CSpectrumConditionImpl::GetParameterValues(DoubleVectorValues& values) const { Tables().Get(values); }
void CSpectrumConditionImpl::GetParameterValues(IntVectorValues& values) const { Tables().Get(values); }
void CSpectrumConditionImpl::GetParameterValues(StringValues& values) const { Tables().Get(values); }
void CSpectrumConditionImpl::GetParameterValues(DoubleValues& values) const { Tables().Get(values); }
void CSpectrumConditionImpl::GetParameterValues(IntValues& values) const { Tables().Get(values); }

ConditionTables CSpectrumConditionImpl::Tables() const {
    // Built for each query, so it reflects tables that a Load or an AddParameterValues has since
    // put in place. The order follows the members of ConditionTables.
    return {m_definitionTypes, m_legacyValues, m_legacyStrings, m_ints, m_doubles, m_strings};
}

// A reset head is not all zeros: the identifier stays valid, the three mode bytes become 255 and
// the condition value -1, and Write puts these out unless they are set again.
void CSpectrumConditionImpl::ResetHeader() noexcept {
    m_size = 0;
    m_identifier = MakeKvfIdentifier(RT_SPECTRUM_CONDITION);
    m_regionOffset = 0;
    m_segmentNumber = 0;
    m_spectrumNumber = 0;
    m_writerValue = 0;
    m_timeStamp = 0;
    m_polarity = 255;
    m_acquisitionMode = 255;
    m_scanMode = 255;
    m_reserved = 0;
    m_conditionValue = -1.0f;
}

void CSpectrumConditionImpl::Clear() {
    ResetHeader();
    m_directory = MetaRegionDirectory();
    m_calibrationOffset = 0;
    ResetVarTab(m_legacyValues);
    ResetVarTab(m_legacyStrings);
    ResetVarTab(m_ints);
    ResetVarTab(m_doubles);
    ResetVarTab(m_strings);
    if (m_calibration) {
        // The existing block is overwritten instead of released, so other holders of the pointer
        // see the reset too, and the block still counts in GetRecordSize.
        const auto fresh = MakeCalibrationBlock();
        *m_calibration = *fresh;
    }
    // The list is emptied but kept: a condition that had one reports MS level 1 after Clear, while
    // one that had none still reports 0.
    if (m_msms) {
        m_msms->size = 0;
        m_msms->identifier = MakeKvfIdentifier(RT_VALUE_LIST);
        m_msms->valueOffset = 0;
        m_msms->values.clear();
    }
}

void CSpectrumConditionImpl::SetCalibrationTransformator(
    const qorv::calibration::ICalibrationTransformatorPtr& transformator) {
    // The block is created even for a null transformator, which otherwise leaves the blob as it
    // is; GetCalibrationTransformator then no longer takes its error path.
    if (!m_calibration) m_calibration = MakeCalibrationBlock();
    if (transformator) SerializeCalibrationBlob(transformator, m_calibration->blob);
}

void CSpectrumConditionImpl::SetPrecursorValues(const std::vector<float>& values) {
    // Size and value offset need no setting, as the writer derives them. An empty vector also
    // creates a list, which makes the MS level 1. More than 255 values are accepted here and
    // refused when the record is sized or written.
    if (!m_msms) {
        m_msms = std::make_shared<MSMSParameterBlock>();
        m_msms->identifier = MakeKvfIdentifier(RT_VALUE_LIST);
    }
    m_msms->values = values;
}

// Vector values go to the typed tables, one per element type, while the single-value overloads
// further down go to the legacy tables.
void CSpectrumConditionImpl::AddParameterValues(const StringVectorValues& values) {
    AppendVectorValues(m_strings, RT_TYPED_VAR_TAB_STRING, values);
}
void CSpectrumConditionImpl::AddParameterValues(const DoubleVectorValues& values) {
    AppendVectorValues(m_doubles, RT_TYPED_VAR_TAB_DOUBLE, values);
}
void CSpectrumConditionImpl::AddParameterValues(const IntVectorValues& values) {
    AppendVectorValues(m_ints, RT_TYPED_VAR_TAB_INT, values);
}
void CSpectrumConditionImpl::AddParameterValues(const StringValues& values) {
    AppendLegacyStrings(m_legacyStrings, RT_VAR_TAB_STRINGS, values);
}
// Doubles and integers share the one legacy value table, so these values and those of the
// IntValues overload end up in the same sub-record.
void CSpectrumConditionImpl::AddParameterValues(const DoubleValues& values) {
    AppendLegacyValues(m_legacyValues, RT_VAR_TAB_VALUES, values);
}
void CSpectrumConditionImpl::AddParameterValues(const IntValues& values) {
    AppendLegacyValues(m_legacyValues, RT_VAR_TAB_VALUES, values);
}

void CSpectrumConditionImpl::Accept(CVisitor& visitor) { visitor.VisitSpectrumCondition(*this); }

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
