/*
 * Reads, holds and writes the analysis condition record: a 20-byte head followed by up to three
 * typed variable tables. Load parses a record into local tables and then replaces the held ones,
 * the Add methods extend the held tables, and Write puts out the head and the tables that are
 * present. Vector values and single values of one kind share a table, so both forms of access work
 * on the same data.
 */
#include "backends/kvf/container/kvf_analysis_condition.h"

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_visitor.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

constexpr uint32_t kHeaderSize = 20;

}  // namespace

CAnalysisConditionImpl::CAnalysisConditionImpl() : m_identifier(MakeKvfIdentifier(RT_ANALYSIS_CONDITION)) {}

// The parsing works on locals and the members are set at the end, so a record that throws leaves
// the condition as it was.
void CAnalysisConditionImpl::Load(const std::vector<uint8_t>& record, uint64_t base) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The region ends where the record's declared size does; fewer bytes are a short read.
    const RecordView view = DeclaredRecord(ViewOf(record, "analysis condition", base), RT_ANALYSIS_CONDITION,
                                           kHeaderSize, sizeof(KvfRecordHead));
    const uint32_t regionOffset = view.Load<uint32_t>(8);
    MetaRegionDirectory directory;
    std::shared_ptr<TypedIntTab> ints;
    std::shared_ptr<TypedDoubleTab> doubles;
    std::shared_ptr<TypedStringTab> strings;
    // A zero offset means that the record has no region; the three tables then stay null and
    // replace whatever was held before.
    if (regionOffset != 0) {
        WalkRegionBytes(view, regionOffset, view.size(), directory);
        uint64_t at = 0;
        if (directory.Take(RT_TYPED_VAR_TAB_INT, at))
            ints = ParseTypedIntTab(SubRecord(view, at), RT_TYPED_VAR_TAB_INT);
        if (directory.Take(RT_TYPED_VAR_TAB_DOUBLE, at))
            doubles = ParseTypedDoubleTab(SubRecord(view, at), RT_TYPED_VAR_TAB_DOUBLE);
        if (directory.Take(RT_TYPED_VAR_TAB_STRING, at))
            strings = ParseTypedStringTab(SubRecord(view, at), RT_TYPED_VAR_TAB_STRING);
    }
    m_size = static_cast<uint32_t>(view.size());
    m_identifier = view.Load<uint32_t>(4);
    m_regionOffset = regionOffset;
    m_directory = std::move(directory);
    m_ints = std::move(ints);
    m_doubles = std::move(doubles);
    m_strings = std::move(strings);
}

void CAnalysisConditionImpl::Load(CFileAccessLOWSTDIO& file) {
    // Held across the read and the parse. The other Load locks the same mutex again, which is why
    // it has to be a recursive one.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Taken before the read moves the position; it becomes the base of the record's view.
    const uint64_t start = file.Tell();
    Load(ReadWholeRecord(file, RT_ANALYSIS_CONDITION), start);
}

void CAnalysisConditionImpl::GetParameterValues(StringVectorValues& values) const {
    GetVectorValues(m_strings, values);
}
void CAnalysisConditionImpl::GetParameterValues(DoubleVectorValues& values) const {
    GetVectorValues(m_doubles, values);
}
void CAnalysisConditionImpl::GetParameterValues(IntVectorValues& values) const {
    GetVectorValues(m_ints, values);
}
void CAnalysisConditionImpl::GetParameterValues(StringValues& values) const {
    GetSingleValues(m_strings, values);
}
void CAnalysisConditionImpl::GetParameterValues(DoubleValues& values) const {
    GetSingleValues(m_doubles, values);
}
void CAnalysisConditionImpl::GetParameterValues(IntValues& values) const { GetSingleValues(m_ints, values); }

// Besides dropping the tables, this puts back the identifier of a new condition in place of a
// loaded one.
void CAnalysisConditionImpl::Clear() {
    m_size = 0;
    m_identifier = MakeKvfIdentifier(RT_ANALYSIS_CONDITION);
    m_regionOffset = 0;
    m_directory = MetaRegionDirectory();
    ResetVarTab(m_ints);
    ResetVarTab(m_doubles);
    ResetVarTab(m_strings);
}

void CAnalysisConditionImpl::AddParameterValues(const StringVectorValues& values) {
    AppendVectorValues(m_strings, RT_TYPED_VAR_TAB_STRING, values);
}
void CAnalysisConditionImpl::AddParameterValues(const DoubleVectorValues& values) {
    AppendVectorValues(m_doubles, RT_TYPED_VAR_TAB_DOUBLE, values);
}
void CAnalysisConditionImpl::AddParameterValues(const IntVectorValues& values) {
    AppendVectorValues(m_ints, RT_TYPED_VAR_TAB_INT, values);
}
void CAnalysisConditionImpl::AddParameterValues(const StringValues& values) {
    AppendSingleValues(m_strings, RT_TYPED_VAR_TAB_STRING, values);
}
void CAnalysisConditionImpl::AddParameterValues(const DoubleValues& values) {
    AppendSingleValues(m_doubles, RT_TYPED_VAR_TAB_DOUBLE, values);
}
void CAnalysisConditionImpl::AddParameterValues(const IntValues& values) {
    AppendSingleValues(m_ints, RT_TYPED_VAR_TAB_INT, values);
}

// An absent table adds nothing: with an int table of 40 bytes and a string table of 60 the record
// takes 20 + 40 + 60 = 120 bytes. The tables counted here must be the ones Write puts out.
uint64_t CAnalysisConditionImpl::GetRecordSize() const {
    uint64_t size = kHeaderSize;
    if (m_ints) size += VarTabRecordSize(*m_ints);
    if (m_doubles) size += VarTabRecordSize(*m_doubles);
    if (m_strings) size += VarTabRecordSize(*m_strings);
    return size;
}

void CAnalysisConditionImpl::Write(CByteSink& sink) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const uint32_t size = CheckedSize32(GetRecordSize());
    // The tables follow the head directly, so their region starts at 20 wherever it lay in a
    // loaded record.
    const bool parts = size > kHeaderSize;
    // The four fields fill the head exactly: 4 + 4 + 4 + 8 = 20 bytes.
    CHeadBytes<kHeaderSize>()
        .Put(size)
        .Put(m_identifier)
        .Put(parts ? kHeaderSize : m_regionOffset)
        .Put(uint64_t{0})
        .WriteTo(sink);
    if (m_ints) WriteVarTab(sink, *m_ints);
    if (m_doubles) WriteVarTab(sink, *m_doubles);
    if (m_strings) WriteVarTab(sink, *m_strings);
}

void CAnalysisConditionImpl::Accept(CVisitor& visitor) { visitor.VisitAnalysisCondition(*this); }

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
