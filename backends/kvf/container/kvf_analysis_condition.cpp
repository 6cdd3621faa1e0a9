#include "backends/kvf/container/kvf_analysis_condition.h"

#include <cstring>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "backends/kvf/container/kvf_visitor.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

constexpr uint32_t kHeaderSize = 20;

}  // namespace

CAnalysisConditionImpl::CAnalysisConditionImpl() : m_identifier(MakeKvfIdentifier(RT_ANALYSIS_CONDITION)) {}

void CAnalysisConditionImpl::Load(const std::vector<uint8_t>& record) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (record.size() < kHeaderSize) ThrowReadingIncomplete(__FILE__, __LINE__);
    const KvfRecordHead head = ReadRecordHead(record.data());
    CheckResourceType(head, RT_ANALYSIS_CONDITION, sizeof head);
    // The region ends where the record's declared size does; fewer bytes are a short read.
    if (head.size > record.size() || head.size < kHeaderSize) ThrowReadingIncomplete(__FILE__, __LINE__);
    uint32_t regionOffset = 0;
    std::memcpy(&regionOffset, record.data() + 8, sizeof regionOffset);
    MetaRegionDirectory directory;
    std::shared_ptr<TypedIntTab> ints;
    std::shared_ptr<TypedDoubleTab> doubles;
    std::shared_ptr<TypedStringTab> strings;
    if (regionOffset != 0) {
        WalkRegionBytes(record, regionOffset, head.size, directory);
        uint64_t at = 0;
        if (directory.Take(RT_TYPED_VAR_TAB_INT, at))
            ints = ParseTypedIntTab(SubRecordBytes(record, at), RT_TYPED_VAR_TAB_INT);
        if (directory.Take(RT_TYPED_VAR_TAB_DOUBLE, at))
            doubles = ParseTypedDoubleTab(SubRecordBytes(record, at), RT_TYPED_VAR_TAB_DOUBLE);
        if (directory.Take(RT_TYPED_VAR_TAB_STRING, at))
            strings = ParseTypedStringTab(SubRecordBytes(record, at), RT_TYPED_VAR_TAB_STRING);
    }
    m_size = head.size;
    std::memcpy(&m_identifier, record.data() + 4, sizeof m_identifier);
    m_regionOffset = regionOffset;
    m_directory = std::move(directory);
    m_ints = std::move(ints);
    m_doubles = std::move(doubles);
    m_strings = std::move(strings);
}

void CAnalysisConditionImpl::Load(CFileAccessLOWSTDIO& file) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Load(ReadWholeRecord(file, RT_ANALYSIS_CONDITION));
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

void CAnalysisConditionImpl::Accept(CVisitor& visitor) { visitor.VisitAnalysisCondition(*this); }

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
