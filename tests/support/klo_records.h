#pragma once
// Writers of the KLO acquisition records for tests. Each record struct holds the defaults of
// the stored record; Serialize writes its magic, the version and the fields in stored order,
// leaving out the sections the version lacks:
//
//   KloUserRecord user;  user.userName = "Ann Smith";
//   const std::vector<uint8_t> bytes = Serialize(user);                  // version 1.0
//   const auto old = Serialize(KloAnalysisRecord{}, {1, 0});            // sections by version
//   const auto broken = RecordWriter("CUserEntry", 1, 1).U32(1).Take();  // anything else
//
// `flags` is the FormatFlags of the output stream (BinaryBase::StorageAlignment64 writes the
// lengths and counts in 8 bytes).

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "foundation/gvl/src/generic/heap_binary.h"

namespace lumivane {
namespace test {

struct KloVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
};

constexpr uint32_t kKloUnset = 0xFFFFFFFFu;
constexpr int32_t kNarrowSizes = QORV::GVL::GENERIC::BinaryBase::StorageAlignment32;

/// Writes any record through a GVL output stream, one item per call.
class RecordWriter {
public:
    /// Starts with the magic of `typeName` and the version.
    RecordWriter(const char* typeName, uint16_t major, uint16_t minor, int32_t flags = kNarrowSizes);
    /// Starts empty.
    explicit RecordWriter(int32_t flags = kNarrowSizes);

    RecordWriter& Magic(const char* typeName);
    RecordWriter& Version(uint16_t major, uint16_t minor);
    RecordWriter& U8(uint8_t v);
    RecordWriter& U16(uint16_t v);
    RecordWriter& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    RecordWriter& U32(uint32_t v);
    RecordWriter& F32(float v);
    RecordWriter& Bool(bool v);
    /// The "CString-ASCII" form.
    RecordWriter& Text(const std::string& text);
    /// The "std_string_ascii" form (magic, 4-byte length, the characters).
    RecordWriter& StdText(const std::string& text);
    /// The "CStringArray" form.
    RecordWriter& Texts(const std::vector<std::string>& texts);
    /// A "CDateTime" record.
    RecordWriter& Date(const QORV::GVL::GENERIC::CDateTime& date);
    /// A "CDateTimeTZI" record.
    RecordWriter& DateTz(const QORV::GVL::GENERIC::CDateTimeTZI& date);

    QORV::GVL::GENERIC::OHeapBinary& Out() noexcept { return m_out; }
    std::vector<uint8_t> Take() const { return m_out.GetBytes(); }

private:
    QORV::GVL::GENERIC::OHeapBinary m_out;
};

struct KloAnalysisRecord {
    uint32_t analysisKey1 = kKloUnset, analysisKey2 = kKloUnset;
    std::string text1;
    uint32_t methodKey1 = kKloUnset, methodKey2 = kKloUnset;
    uint32_t instrumentKey1 = kKloUnset, instrumentKey2 = kKloUnset;
    uint32_t sampleKey1 = kKloUnset, sampleKey2 = kKloUnset;
    uint32_t word1 = kKloUnset, word2 = kKloUnset, word3 = kKloUnset, word4 = kKloUnset;
    uint32_t userKey1 = kKloUnset, userKey2 = kKloUnset;
    uint32_t word5 = kKloUnset, word6 = kKloUnset;
    uint32_t word7 = kKloUnset;  // from 2.0
    /// Written as a plain date at exactly 1.0 (its UTC part), with offset from 1.1.
    QORV::GVL::GENERIC::CDateTimeTZI acquisitionDate;
    std::string text2;
    bool flag1 = false;
    std::string text3;
    uint32_t word8 = kKloUnset;
    bool flag2 = false, flag3 = false, flag4 = false, flag5 = false;
    uint32_t word9 = kKloUnset, word10 = kKloUnset;
    uint32_t registrationKey1 = kKloUnset, registrationKey2 = kKloUnset;
    uint32_t word11 = kKloUnset, word12 = kKloUnset;  // from 2.0
    uint32_t acquisitionState = 0;                    // from 2.1
};

struct KloUserRecord {
    uint32_t userKey1 = kKloUnset, userKey2 = kKloUnset, word1 = kKloUnset;
    std::string userName, text2, text3;
    uint32_t word2 = kKloUnset, word3 = kKloUnset;
};

struct KloMethodRecord {
    uint32_t word1 = kKloUnset, word2 = kKloUnset, word3 = kKloUnset;
    std::string text1, methodName;
    QORV::GVL::GENERIC::CDateTime date1;
    uint32_t word4 = kKloUnset, word5 = kKloUnset, word6 = kKloUnset, word7 = kKloUnset;
    std::string text3;
    uint32_t word8 = kKloUnset;
    bool flag1 = false, flag2 = false, flag3 = false;
    bool flag4 = false;  // written at 3.1 only
    bool flag5 = false;
    uint32_t word9 = kKloUnset, word10 = kKloUnset, word11 = kKloUnset, word12 = kKloUnset,
             word13 = kKloUnset, word14 = kKloUnset;
};

struct KloRegistrationRecord {
    uint32_t word1 = kKloUnset, word2 = kKloUnset;
    std::string text1, text2, text3, text4;
};

struct KloComponentRecord {
    uint32_t word1 = kKloUnset, word2 = kKloUnset, word3 = kKloUnset, word4 = kKloUnset;
    std::string text1;
    uint32_t word5 = kKloUnset, word6 = kKloUnset, word7 = kKloUnset, word8 = kKloUnset;
    std::string text2, text3, text4, text5;
};

struct KloInstrumentRecord {
    uint32_t word1 = kKloUnset, word2 = kKloUnset, word3 = kKloUnset;
    std::string text1, text2;
    QORV::GVL::GENERIC::CDateTime date1;
    uint32_t word4 = kKloUnset, word5 = kKloUnset;
    uint8_t byte1 = 255;
    std::string text3;
    bool flag1 = false, flag2 = false, flag3 = false, flag4 = false;
    uint32_t word6 = kKloUnset, word7 = kKloUnset, word8 = kKloUnset, word9 = kKloUnset, word10 = kKloUnset,
             word11 = kKloUnset;
};

struct KloSampleRecord {
    uint32_t word1 = kKloUnset, word2 = kKloUnset;
    std::string sampleName;
    QORV::GVL::GENERIC::CDateTime date1;  // 2.1 only
    std::string text2;                    // 2.1 only
    uint32_t word3 = kKloUnset, word4 = kKloUnset;
    uint32_t word5 = kKloUnset, word6 = kKloUnset, word7 = kKloUnset, word8 = kKloUnset;  // 2.1 only
    uint32_t word9 = kKloUnset, word10 = kKloUnset;
};

/// A "CVariableVal": type 1 writes `value` as the float's bits, 2 and 3 as an integer, any other
/// type writes no value.
struct KloValueRecord {
    uint32_t type = 5;
    uint32_t value = 0;
};

/// One stored variable-table entry, in stored order (text0 is written from table version 1.1).
struct KloVarTabEntryRecord {
    uint32_t id = 0, kind = 0;
    std::string text0, text1;
    int16_t group = 0;
    std::string text2, text3, text4;
    std::vector<std::string> list1, list2;
    KloValueRecord values[4];
};

struct KloVarTabRecord {
    std::vector<std::string> groupNames;
    std::vector<KloVarTabEntryRecord> entries;
};

std::vector<uint8_t> Serialize(const KloAnalysisRecord& r, KloVersion version = {2, 1},
                               int32_t flags = kNarrowSizes);
std::vector<uint8_t> Serialize(const KloUserRecord& r, KloVersion version = {1, 0},
                               int32_t flags = kNarrowSizes);
std::vector<uint8_t> Serialize(const KloMethodRecord& r, KloVersion version = {3, 1},
                               int32_t flags = kNarrowSizes);
std::vector<uint8_t> Serialize(const KloRegistrationRecord& r, KloVersion version = {1, 0},
                               int32_t flags = kNarrowSizes);
std::vector<uint8_t> Serialize(const KloComponentRecord& r, KloVersion version = {3, 0},
                               int32_t flags = kNarrowSizes);
std::vector<uint8_t> Serialize(const KloInstrumentRecord& r, KloVersion version = {2, 2},
                               int32_t flags = kNarrowSizes);
std::vector<uint8_t> Serialize(const KloSampleRecord& r, KloVersion version = {2, 1},
                               int32_t flags = kNarrowSizes);
std::vector<uint8_t> Serialize(const KloVarTabRecord& r, KloVersion version = {1, 1},
                               int32_t flags = kNarrowSizes);

/// Writes one value or one entry (without a table around it) into `out`.
void WriteValue(RecordWriter& out, const KloValueRecord& value);
void WriteEntry(RecordWriter& out, const KloVarTabEntryRecord& entry, KloVersion tableVersion);

}  // namespace test
}  // namespace lumivane
