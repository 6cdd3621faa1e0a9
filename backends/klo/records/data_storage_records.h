#pragma once
// The small typed records that describe a KLO acquisition (analysis, user, method, registration,
// component, instrument and sample) and the analysis variable table. Each is stored as the
// payload of one Tarnex data block: a type magic, a version, then the fields in the order of the
// structures below. Only readers exist; nothing in the product writes these records.
//
// Every reader fills a record constructed by the caller. A field whose section the stored
// version lacks keeps its default; on a failure the fields read so far stay (nothing is rolled
// back). Failures are CGvlSuppException (wrong magic 25, wrong version 32, invalid value 1) or
// the stream's own end-of-data error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "foundation/gvl/src/generic/magic_number.h"

namespace QORV {
namespace OMRA {

/// The default of every 32-bit word: all bits set.
constexpr uint32_t kUnsetWord = 0xFFFFFFFFu;

using GVL::GENERIC::CDateTime;
using GVL::GENERIC::CDateTimeTZI;
using GVL::GENERIC::IBinaryBase;

/// "CAnalysisDataEntry", any version.
struct CAnalysisDataEntry {
    uint32_t analysisKey1 = kUnsetWord;
    uint32_t analysisKey2 = kUnsetWord;
    std::string text1;
    uint32_t methodKey1 = kUnsetWord;
    uint32_t methodKey2 = kUnsetWord;
    uint32_t instrumentKey1 = kUnsetWord;
    uint32_t instrumentKey2 = kUnsetWord;
    uint32_t sampleKey1 = kUnsetWord;
    uint32_t sampleKey2 = kUnsetWord;
    uint32_t word1 = kUnsetWord;
    uint32_t word2 = kUnsetWord;
    uint32_t word3 = kUnsetWord;
    uint32_t word4 = kUnsetWord;
    uint32_t userKey1 = kUnsetWord;
    uint32_t userKey2 = kUnsetWord;
    uint32_t word5 = kUnsetWord;
    uint32_t word6 = kUnsetWord;
    uint32_t word7 = kUnsetWord;  // from 2.0
    /// A plain UTC date at 1.0 (read without offset information), with offset from 1.1.
    CDateTimeTZI acquisitionDate;
    std::string text2;
    bool flag1 = false;
    std::string text3;
    uint32_t word8 = kUnsetWord;
    bool flag2 = false;
    bool flag3 = false;
    bool flag4 = false;
    bool flag5 = false;
    uint32_t word9 = kUnsetWord;
    uint32_t word10 = kUnsetWord;
    uint32_t registrationKey1 = kUnsetWord;
    uint32_t registrationKey2 = kUnsetWord;
    uint32_t word11 = kUnsetWord;  // from 2.0
    uint32_t word12 = kUnsetWord;  // from 2.0
    /// Stored from 2.1 on (2 = the acquisition is still running); the reader sets 10 below 2.1.
    uint32_t acquisitionState = 0;
};

/// "CUserEntry", version 1.0.
struct CUserEntry {
    uint32_t userKey1 = kUnsetWord;
    uint32_t userKey2 = kUnsetWord;
    uint32_t word1 = kUnsetWord;
    std::string userName;
    std::string text2;
    std::string text3;
    uint32_t word2 = kUnsetWord;
    uint32_t word3 = kUnsetWord;
};

/// "CMethodDataEntry", version 3.0 or 3.1.
struct CMethodDataEntry {
    uint32_t word1 = kUnsetWord;
    uint32_t word2 = kUnsetWord;
    uint32_t word3 = kUnsetWord;
    std::string text1;
    std::string methodName;
    CDateTime date1;
    uint32_t word4 = kUnsetWord;
    uint32_t word5 = kUnsetWord;
    uint32_t word6 = kUnsetWord;
    uint32_t word7 = kUnsetWord;
    std::string text3;
    uint32_t word8 = kUnsetWord;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    bool flag4 = false;  // stored at 3.1 only
    bool flag5 = false;
    uint32_t word9 = kUnsetWord;
    uint32_t word10 = kUnsetWord;
    uint32_t word11 = kUnsetWord;
    uint32_t word12 = kUnsetWord;
    uint32_t word13 = kUnsetWord;
    uint32_t word14 = kUnsetWord;
};

/// "CRegistrationEntry", version 1.0.
struct CRegistrationEntry {
    uint32_t word1 = kUnsetWord;
    uint32_t word2 = kUnsetWord;
    std::string text1;
    std::string text2;
    std::string text3;
    std::string text4;
};

/// "CComponentDataEntry", version 3.0.
struct CComponentDataEntry {
    uint32_t word1 = kUnsetWord;
    uint32_t word2 = kUnsetWord;
    uint32_t word3 = kUnsetWord;
    uint32_t word4 = kUnsetWord;
    std::string text1;
    uint32_t word5 = kUnsetWord;
    uint32_t word6 = kUnsetWord;
    uint32_t word7 = kUnsetWord;
    uint32_t word8 = kUnsetWord;
    std::string text2;
    std::string text3;
    std::string text4;
    std::string text5;
};

/// "CInstrumentDataEntry", version 2.2.
struct CInstrumentDataEntry {
    uint32_t word1 = kUnsetWord;
    uint32_t word2 = kUnsetWord;
    uint32_t word3 = kUnsetWord;
    std::string text1;
    std::string text2;
    CDateTime date1;
    uint32_t word4 = kUnsetWord;
    uint32_t word5 = kUnsetWord;
    uint8_t byte1 = 255;
    std::string text3;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    bool flag4 = false;
    uint32_t word6 = kUnsetWord;
    uint32_t word7 = kUnsetWord;
    uint32_t word8 = kUnsetWord;
    uint32_t word9 = kUnsetWord;
    uint32_t word10 = kUnsetWord;
    uint32_t word11 = kUnsetWord;
};

/// "CSampleDataEntry", version 2.0 or 2.1.
struct CSampleDataEntry {
    uint32_t word1 = kUnsetWord;
    uint32_t word2 = kUnsetWord;
    std::string sampleName;
    CDateTime date1;    // 2.1 only
    std::string text2;  // 2.1 only
    uint32_t word3 = kUnsetWord;
    uint32_t word4 = kUnsetWord;
    uint32_t word5 = kUnsetWord;  // 2.1 only, word5 to word8
    uint32_t word6 = kUnsetWord;
    uint32_t word7 = kUnsetWord;
    uint32_t word8 = kUnsetWord;
    uint32_t word9 = kUnsetWord;
    uint32_t word10 = kUnsetWord;
};

/// One value of a variable-table entry: its type (1 float, 2 and 3 integer, 5 none) and 32 bits
/// (the float's bits, the integer, or 0).
struct CVariableVal {
    uint32_t type = 0;
    uint32_t value = 0;
};

/// One parameter definition of the variable table, in memory.
struct CGenericVarTabEntry {
    uint32_t id = 0;
    uint32_t kind = 0;  // 1 double parameter, 2 int parameter
    std::string text1;  // display name
    std::string text0;  // name, when not empty (stored from table version 1.1)
    int16_t group = 0;  // index into the table's group names
    std::string text2;  // unit
    std::string text3;  // format
    std::string text4;
    std::vector<std::string> list1;  // enumeration values
    std::vector<std::string> list2;  // enumeration labels
    CVariableVal value1;
    CVariableVal value2;
    CVariableVal value3;
    CVariableVal value4;
};

/// "CGenericVarTab", any version: the analysis variable table.
class CGenericVarTab {
public:
    /// The entry array grows by this many entries at a time.
    static constexpr std::size_t kGrowthStep = 3000;

    /// Appends one entry filed under `groupName` (the first equal group name, or a new name
    /// appended to the list) and returns its index in the entry array.
    std::size_t AddEntry(const std::string& text0, const std::string& text1, uint32_t id, uint32_t kind,
                         const std::string& groupName, const std::string& text2, const std::string& text3,
                         const std::string& text4, const std::vector<std::string>& list1,
                         const std::vector<std::string>& list2, const CVariableVal& value1,
                         const CVariableVal& value2, const CVariableVal& value3, const CVariableVal& value4);

    std::vector<std::string> groupNames;
    std::vector<CGenericVarTabEntry> entries;
};

/// The fewest bytes one stored variable-table entry can take: id, kind, the shortest text form
/// (an empty "std_string_ascii": magic and 4-byte length) for text1 to text4, the group index,
/// two empty text arrays and four values of type 5. A table version before 1.1 stores no text0,
/// so this bounds every version and size width.
constexpr uint32_t kMinStoredVarTabEntryBytes = 4 + 4 + 4 * 8 + 2 + 2 * 8 + 4 * 12;

/// The type magics, built once per process from the type names.
const GVL::GENERIC::CMagicNumber& AnalysisDataEntryMagic();
const GVL::GENERIC::CMagicNumber& UserEntryMagic();
const GVL::GENERIC::CMagicNumber& MethodDataEntryMagic();
const GVL::GENERIC::CMagicNumber& RegistrationEntryMagic();
const GVL::GENERIC::CMagicNumber& ComponentDataEntryMagic();
const GVL::GENERIC::CMagicNumber& InstrumentDataEntryMagic();
const GVL::GENERIC::CMagicNumber& SampleDataEntryMagic();
const GVL::GENERIC::CMagicNumber& GenericVarTabMagic();
const GVL::GENERIC::CMagicNumber& VariableValMagic();

IBinaryBase& operator>>(IBinaryBase& in, CAnalysisDataEntry& record);
IBinaryBase& operator>>(IBinaryBase& in, CUserEntry& record);
IBinaryBase& operator>>(IBinaryBase& in, CMethodDataEntry& record);
IBinaryBase& operator>>(IBinaryBase& in, CRegistrationEntry& record);
IBinaryBase& operator>>(IBinaryBase& in, CComponentDataEntry& record);
IBinaryBase& operator>>(IBinaryBase& in, CInstrumentDataEntry& record);
IBinaryBase& operator>>(IBinaryBase& in, CSampleDataEntry& record);
/// Reads one "CVariableVal" (version 1.1); a value type other than 1, 2, 3 or 5 is code 1.
IBinaryBase& operator>>(IBinaryBase& in, CVariableVal& value);
/// Empties `table`, then reads the group names and the entries, adding them one by one. A group
/// index outside the group names throws std::invalid_argument.
IBinaryBase& operator>>(IBinaryBase& in, CGenericVarTab& table);

}  // namespace OMRA
}  // namespace QORV
