/*
 * Reads an analysis condition from a record's bytes and gives access to its int, double and string
 * parameter tables. Load checks the fixed header, has WalkRegionBytes list the sub-records of the
 * region by type and offset, and copies each table's bytes out with SubRecordBytes for parsing.
 * The getters and AddParameterValues overloads then work on those three tables, the argument type
 * choosing the table and whether a parameter has one value or a vector.
 */
#include "omra/src/kvflib/kvf_analysis_condition.h"

#include <cstring>

#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/kvflib/kvf_record_format.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace KVF {

namespace {

// The smallest record Load accepts. It covers the identifier at byte 4 and the region offset at
// byte 8, so both can be copied without further checks.
constexpr uint32_t kHeaderSize = 20;

// The line is a parameter so that the exception names the check that failed, not this helper.
[[noreturn]] void ThrowIncomplete(int line) {
    throw COMRAContentException(OmraError::ReadingIncomplete, __FILE__, line, "reading incomplete");
}

// Empties the table object in place and keeps its identifier, so other holders of the same pointer
// see the emptied table too. A null pointer stays null.
template <class Table>
void EmptyTable(std::shared_ptr<Table>& table) {
    if (!table) return;
    const uint32_t identifier = table->header.identifier;
    table->header = VarTabHeader();
    table->header.identifier = identifier;
    table->entries.clear();
}

}  // namespace

// Records lie back to back and must fill the region exactly. In a region from 20 to 64, records of
// 20 and 24 bytes are added at offsets 20 and 40, and the walk ends at 64. Offsets count from the
// start of the whole record, as SubRecordBytes expects.
void WalkRegionBytes(const std::vector<uint8_t>& record, uint64_t begin, uint64_t end,
                     MetaRegionDirectory& directory) {
    if (end > record.size() || begin > end) ThrowIncomplete(__LINE__);
    using qorv::sys::formatInteger;
    uint64_t position = begin;
    while (position < end) {
        KvfRecordHead head{};
        if (end - position < sizeof head)
            throw COMRAContentException(
                OmraError::WrongResourceType, __FILE__, __LINE__,
                "KVF: record head cut by the region end at offset " + formatInteger(position));
        // Copied rather than cast, because a record may start at an offset that is not aligned for
        // the head.
        std::memcpy(&head, record.data() + position, sizeof head);
        // The lower limit guarantees progress: a size of 0 would keep the loop at the same
        // position forever. The upper limit is compared with the bytes left, so no sum can
        // overflow.
        if (head.size < sizeof head || head.size > end - position)
            throw COMRAContentException(OmraError::WrongResourceType, __FILE__, __LINE__,
                                        "KVF: record size " + formatInteger(head.size) +
                                            " does not fit the region at offset " + formatInteger(position));
        directory.Add(head.type, position);
        position += head.size;
    }
}

std::vector<uint8_t> SubRecordBytes(const std::vector<uint8_t>& record, uint64_t offset) {
    KvfRecordHead head{};
    // The offset is tested first, because the unsigned subtraction would wrap for an offset past
    // the end.
    if (offset > record.size() || record.size() - offset < sizeof head) ThrowIncomplete(__LINE__);
    std::memcpy(&head, record.data() + offset, sizeof head);
    if (head.size > record.size() - offset) ThrowIncomplete(__LINE__);
    const auto first = record.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(head.size));
}

CAnalysisConditionImpl::CAnalysisConditionImpl() : m_identifier(MakeKvfIdentifier(RT_ANALYSIS_CONDITION)) {}

// Everything is read into locals first and the members are set only at the end, so an exception
// while checking or parsing leaves the previous content in place.
void CAnalysisConditionImpl::Load(const std::vector<uint8_t>& record) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (record.size() < kHeaderSize) ThrowIncomplete(__LINE__);
    KvfRecordHead head{};
    std::memcpy(&head, record.data(), sizeof head);
    CheckResourceType(head, RT_ANALYSIS_CONDITION, sizeof head);
    // The region ends where the record's declared size does; fewer bytes are a short read.
    if (head.size > record.size() || head.size < kHeaderSize) ThrowIncomplete(__LINE__);
    uint32_t regionOffset = 0;
    std::memcpy(&regionOffset, record.data() + 8, sizeof regionOffset);
    MetaRegionDirectory directory;
    std::shared_ptr<TypedIntTab> ints;
    std::shared_ptr<TypedDoubleTab> doubles;
    std::shared_ptr<TypedStringTab> strings;
    // Offset 0 stands for a record without a region. The three tables are then null, and the
    // assignments below drop those of an earlier load.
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

void CAnalysisConditionImpl::GetParameterValues(
    std::vector<std::pair<int, std::vector<std::string>>>& out) const {
    GetVectorValues(m_strings, out);
}
void CAnalysisConditionImpl::GetParameterValues(std::vector<std::pair<int, std::vector<double>>>& out) const {
    GetVectorValues(m_doubles, out);
}
void CAnalysisConditionImpl::GetParameterValues(
    std::vector<std::pair<int, std::vector<int32_t>>>& out) const {
    GetVectorValues(m_ints, out);
}
void CAnalysisConditionImpl::GetParameterValues(std::vector<std::pair<int, std::string>>& out) const {
    GetSingleValues(m_strings, out);
}
void CAnalysisConditionImpl::GetParameterValues(std::vector<std::pair<int, double>>& out) const {
    GetSingleValues(m_doubles, out);
}
void CAnalysisConditionImpl::GetParameterValues(std::vector<std::pair<int, int32_t>>& out) const {
    GetSingleValues(m_ints, out);
}

// Unlike Load, this keeps existing table objects and only empties them, while the condition itself
// gets a newly made identifier.
void CAnalysisConditionImpl::Clear() {
    m_size = 0;
    m_identifier = MakeKvfIdentifier(RT_ANALYSIS_CONDITION);
    m_regionOffset = 0;
    m_directory = MetaRegionDirectory();
    EmptyTable(m_ints);
    EmptyTable(m_doubles);
    EmptyTable(m_strings);
}

// The table pointer can be null here, for example after loading a record without that table, so
// the record type is passed along with it. The type must match the member in each of these
// overloads.
void CAnalysisConditionImpl::AddParameterValues(
    const std::vector<std::pair<int, std::vector<std::string>>>& values) {
    AppendVectorValues(m_strings, RT_TYPED_VAR_TAB_STRING, values);
}
void CAnalysisConditionImpl::AddParameterValues(
    const std::vector<std::pair<int, std::vector<double>>>& values) {
    AppendVectorValues(m_doubles, RT_TYPED_VAR_TAB_DOUBLE, values);
}
void CAnalysisConditionImpl::AddParameterValues(
    const std::vector<std::pair<int, std::vector<int32_t>>>& values) {
    AppendVectorValues(m_ints, RT_TYPED_VAR_TAB_INT, values);
}
void CAnalysisConditionImpl::AddParameterValues(const std::vector<std::pair<int, std::string>>& values) {
    AppendSingleValues(m_strings, RT_TYPED_VAR_TAB_STRING, values);
}
void CAnalysisConditionImpl::AddParameterValues(const std::vector<std::pair<int, double>>& values) {
    AppendSingleValues(m_doubles, RT_TYPED_VAR_TAB_DOUBLE, values);
}
void CAnalysisConditionImpl::AddParameterValues(const std::vector<std::pair<int, int32_t>>& values) {
    AppendSingleValues(m_ints, RT_TYPED_VAR_TAB_INT, values);
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
