/*
 * Decodes typed records from a binary stream. Each reader first matches the type magic, then
 * either demands one fixed version or uses the stored one to decide which fields follow, and
 * extracts those fields straight into the caller's record. The extraction order is the stored
 * format, so moving, adding or dropping a field misreads what comes after it. The variable table
 * reads its group names before its entries, because an entry refers to its group by index, and
 * hands each decoded entry to AddEntry.
 */
#include "backends/klo/records/data_storage_records.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "foundation/gvl/src/generic/gvl_error_codes.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "foundation/gvl/src/generic/version_number.h"

namespace QORV {
namespace OMRA {

using GVL::GENERIC::CGvlSuppException;
using GVL::GENERIC::CMagicNumber;
using GVL::GENERIC::CVersionNumber;
namespace GvlError = GVL::GENERIC::GvlError;

// The static is built on the first call, and C++ lets only one thread build it. The literal is
// part of the stored format, so it must stay as it is even if the C++ type is renamed; the same
// holds for the magics below.
const CMagicNumber& AnalysisDataEntryMagic() {
    static const CMagicNumber magic("CAnalysisDataEntry");
    return magic;
}
const CMagicNumber& UserEntryMagic() {
    static const CMagicNumber magic("CUserEntry");
    return magic;
}
const CMagicNumber& MethodDataEntryMagic() {
    static const CMagicNumber magic("CMethodDataEntry");
    return magic;
}
const CMagicNumber& RegistrationEntryMagic() {
    static const CMagicNumber magic("CRegistrationEntry");
    return magic;
}
const CMagicNumber& ComponentDataEntryMagic() {
    static const CMagicNumber magic("CComponentDataEntry");
    return magic;
}
const CMagicNumber& InstrumentDataEntryMagic() {
    static const CMagicNumber magic("CInstrumentDataEntry");
    return magic;
}
const CMagicNumber& SampleDataEntryMagic() {
    static const CMagicNumber magic("CSampleDataEntry");
    return magic;
}
const CMagicNumber& GenericVarTabMagic() {
    static const CMagicNumber magic("CGenericVarTab");
    return magic;
}
const CMagicNumber& VariableValMagic() {
    static const CMagicNumber magic("CVariableVal");
    return magic;
}

namespace {

// Major in the upper 16 bits and minor in the lower make plain integer comparison follow version
// order: 1.1 is 0x00010001 and sorts below 2.0, 0x00020000. Comparing with a stored version relies
// on AsLong() packing it the same way.
constexpr uint32_t Version(uint16_t major, uint16_t minor) { return (uint32_t{major} << 16) | minor; }

/// Checks the magic and reads the stored version, whatever it is.
uint32_t ReadMagicAndVersion(IBinaryBase& in, const CMagicNumber& magic) {
    in >> magic;
    CVersionNumber stored;
    in >> stored;
    return stored.AsLong();
}

/// Checks the magic and requires exactly `major`.`minor` (code 32 otherwise).
void ReadMagicAndFixedVersion(IBinaryBase& in, const CMagicNumber& magic, uint16_t major, uint16_t minor) {
    in >> magic;
    // A const version is matched against the stream, while the non-const one in
    // ReadMagicAndVersion is filled from it.
    const CVersionNumber expected(major, minor);
    in >> expected;
}

/// Stores `utc` as a date without offset information, its fields as read (a stored date is not
/// checked, so an odd value in a record does not make the record unreadable).
void StoreWithoutOffset(CDateTimeTZI& target, const CDateTime& utc) {
    // Placement new below starts a new object over a living one without running its destructor,
    // which is only harmless while that destructor does nothing.
    static_assert(std::is_trivially_destructible_v<CDateTimeTZI>, "the date is rebuilt in place");
    new (&target) CDateTimeTZI(utc);
}

}  // namespace

IBinaryBase& operator>>(IBinaryBase& in, CAnalysisDataEntry& r) {
    const uint32_t version = ReadMagicAndVersion(in, AnalysisDataEntryMagic());
    if (version >= Version(1, 0)) {
        in >> r.analysisKey1 >> r.analysisKey2 >> r.text1 >> r.methodKey1 >> r.methodKey2 >>
            r.instrumentKey1 >> r.instrumentKey2 >> r.sampleKey1 >> r.sampleKey2 >> r.word1 >> r.word2 >>
            r.word3 >> r.word4 >> r.userKey1 >> r.userKey2 >> r.word5 >> r.word6;
    }
    if (version >= Version(2, 0)) in >> r.word7;
    // Only 1.0 stores the shorter date form, hence the exact comparison; reading it as a
    // CDateTimeTZI would put the following fields out of step.
    if (version == Version(1, 0)) {
        CDateTime utc;
        in >> utc;
        StoreWithoutOffset(r.acquisitionDate, utc);
    } else if (version >= Version(1, 1)) {
        in >> r.acquisitionDate;
    }
    if (version >= Version(1, 0)) {
        in >> r.text2 >> r.flag1 >> r.text3 >> r.word8 >> r.flag2 >> r.flag3 >> r.flag4 >> r.flag5 >>
            r.word9 >> r.word10 >> r.registrationKey1 >> r.registrationKey2;
    }
    if (version >= Version(2, 0)) in >> r.word11 >> r.word12;
    if (version >= Version(2, 1)) {
        in >> r.acquisitionState;
    } else {
        // Replaces the member's default of 0, so a record without a stored state differs from a
        // freshly constructed one.
        r.acquisitionState = 10;
    }
    return in;
}

IBinaryBase& operator>>(IBinaryBase& in, CUserEntry& r) {
    ReadMagicAndFixedVersion(in, UserEntryMagic(), 1, 0);
    in >> r.userKey1 >> r.userKey2 >> r.word1 >> r.userName >> r.text2 >> r.text3 >> r.word2 >> r.word3;
    return in;
}

IBinaryBase& operator>>(IBinaryBase& in, CMethodDataEntry& r) {
    const uint32_t version = ReadMagicAndVersion(in, MethodDataEntryMagic());
    // Cleared before anything can be rejected, so a reused record does not carry the flag over
    // from an earlier 3.1 read.
    r.flag4 = false;
    // The layout is known for these two versions only. Another version is reported with the
    // WrongMagicNumber code, although the magic itself has already matched.
    if (version != Version(3, 0) && version != Version(3, 1)) {
        throw CGvlSuppException(GvlError::WrongMagicNumber, GVL_SOURCE_LOCATION,
                                "Found illegal magic number while reading MethodDataEntryFound");
    }
    in >> r.word1 >> r.word2 >> r.word3 >> r.text1 >> r.methodName >> r.date1 >> r.word4 >> r.word5 >>
        r.word6 >> r.word7 >> r.text3 >> r.word8 >> r.flag1 >> r.flag2 >> r.flag3;
    // flag4 lies between flag3 and flag5, so it has to be read here and not after the common
    // fields.
    if (version == Version(3, 1)) in >> r.flag4;
    in >> r.flag5 >> r.word9 >> r.word10 >> r.word11 >> r.word12 >> r.word13 >> r.word14;
    return in;
}

IBinaryBase& operator>>(IBinaryBase& in, CRegistrationEntry& r) {
    ReadMagicAndFixedVersion(in, RegistrationEntryMagic(), 1, 0);
    in >> r.word1 >> r.word2 >> r.text1 >> r.text2 >> r.text3 >> r.text4;
    return in;
}

IBinaryBase& operator>>(IBinaryBase& in, CComponentDataEntry& r) {
    ReadMagicAndFixedVersion(in, ComponentDataEntryMagic(), 3, 0);
    in >> r.word1 >> r.word2 >> r.word3 >> r.word4 >> r.text1 >> r.word5 >> r.word6 >> r.word7 >> r.word8 >>
        r.text2 >> r.text3 >> r.text4 >> r.text5;
    return in;
}

IBinaryBase& operator>>(IBinaryBase& in, CInstrumentDataEntry& r) {
    ReadMagicAndFixedVersion(in, InstrumentDataEntryMagic(), 2, 2);
    in >> r.word1 >> r.word2 >> r.word3 >> r.text1 >> r.text2 >> r.date1 >> r.word4 >> r.word5 >> r.byte1 >>
        r.text3 >> r.flag1 >> r.flag2 >> r.flag3 >> r.flag4 >> r.word6 >> r.word7 >> r.word8 >> r.word9 >>
        r.word10 >> r.word11;
    return in;
}

IBinaryBase& operator>>(IBinaryBase& in, CSampleDataEntry& r) {
    const uint32_t version = ReadMagicAndVersion(in, SampleDataEntryMagic());
    if (version != Version(2, 0) && version != Version(2, 1)) {
        throw CGvlSuppException(GvlError::WrongMagicNumber, GVL_SOURCE_LOCATION,
                                "Found illegal magic number while reading SampleDataEntry");
    }
    // Version 2.1 adds two groups of fields in the middle of the record, so the choice is needed
    // twice.
    const bool full = version == Version(2, 1);
    in >> r.word1 >> r.word2 >> r.sampleName;
    if (full) {
        in >> r.date1 >> r.text2;
    } else {
        r.date1.AssignUnchecked(CDateTime());
    }
    in >> r.word3 >> r.word4;
    if (full) {
        in >> r.word5 >> r.word6 >> r.word7 >> r.word8;
    } else {
        // Assigned rather than left alone, so a reused record does not keep these words from an
        // earlier 2.1 read.
        r.word5 = r.word6 = r.word7 = r.word8 = kUnsetWord;
    }
    in >> r.word9 >> r.word10;
    return in;
}

IBinaryBase& operator>>(IBinaryBase& in, CVariableVal& value) {
    in >> VariableValMagic();
    const CVersionNumber expected(1, 1);
    in >> expected;
    in >> value.type;
    switch (value.type) {
        case 1: {
            float number = 0;
            in >> number;
            static_assert(sizeof number == sizeof value.value, "a float value keeps its 32 bits");
            // Copies the bit pattern without converting the number: 1.0f is kept as 0x3F800000,
            // not as 1. Users of the value must check the type and copy the bits back the same
            // way.
            std::memcpy(&value.value, &number, sizeof number);
            break;
        }
        case 2:
        case 3:
            in >> value.value;
            break;
        // Type 5 has no value bytes in the stream, so nothing is extracted and the word is set to
        // 0.
        case 5:
            value.value = 0;
            break;
        // This includes type 0, the default of a CVariableVal. The bad type has already been
        // stored in the caller's value when this throws.
        default:
            throw CGvlSuppException(GvlError::DetailOnly, GVL_SOURCE_LOCATION,
                                    "Trying to read a CVariableVal of type INVALID");
    }
    return in;
}

// Finds or creates the group first, so that the new entry can hold its index instead of the name.
// The search is linear and compares names exactly, with case.
std::size_t CGenericVarTab::AddEntry(const std::string& text0, const std::string& text1, uint32_t id,
                                     uint32_t kind, const std::string& groupName, const std::string& text2,
                                     const std::string& text3, const std::string& text4,
                                     const std::vector<std::string>& list1,
                                     const std::vector<std::string>& list2, const CVariableVal& value1,
                                     const CVariableVal& value2, const CVariableVal& value3,
                                     const CVariableVal& value4) {
    std::size_t group = 0;
    while (group < groupNames.size() && groupNames[group] != groupName) ++group;
    // A search without a match ends at the old size, which is exactly the index the appended name
    // receives.
    if (group == groupNames.size()) groupNames.push_back(groupName);
    // 0x7FFF is the largest int16_t, so up to 32768 names fit and the cast to the entry's group
    // below cannot change the index.
    if (group > 0x7FFF) throw std::length_error("CGenericVarTab: more group names than a 16-bit index holds");

    // Capacity is requested in steps of 3000 instead of being left to the vector's own growth: an
    // empty table asks for room for 3000 entries, a full one of 3000 for 6000. Growing may move
    // the entries, so pointers and references to them do not survive this call.
    if (entries.size() == entries.capacity()) entries.reserve(entries.size() + kGrowthStep);
    CGenericVarTabEntry entry;
    entry.id = id;
    entry.kind = kind;
    entry.text1 = text1;
    entry.text0 = text0;
    entry.group = static_cast<int16_t>(group);
    entry.text2 = text2;
    entry.text3 = text3;
    entry.text4 = text4;
    entry.list1 = list1;
    entry.list2 = list2;
    entry.value1 = value1;
    entry.value2 = value2;
    entry.value3 = value3;
    entry.value4 = value4;
    entries.push_back(std::move(entry));
    return entries.size() - 1;
}

IBinaryBase& operator>>(IBinaryBase& in, CGenericVarTab& table) {
    table.groupNames.clear();
    table.entries.clear();
    const uint32_t version = ReadMagicAndVersion(in, GenericVarTabMagic());
    in >> table.groupNames;
    // An entry takes at least 4 + 4 + 32 + 2 + 16 + 48 = 106 bytes, so a count of 1000 demands
    // 106000 bytes. The count is widened to 64 bits before multiplying, as a 32-bit product could
    // wrap and let a huge count pass.
    uint32_t count = 0;
    in >> count;
    // The count comes from the file: the stream must hold at least the smallest entry for each
    // before the loop starts (a stream that cannot tell fails at its end instead).
    in.doRequire(uint64_t{count} * kMinStoredVarTabEntryBytes);
    for (uint32_t i = 0; i < count; ++i) {
        // Declared inside the loop so that each entry starts afresh; in a table before 1.1, text0
        // therefore stays empty.
        uint32_t id = 0;
        uint32_t kind = 0;
        std::string text0;
        std::string text1;
        int16_t group = 0;
        std::string text2;
        std::string text3;
        std::string text4;
        std::vector<std::string> list1;
        std::vector<std::string> list2;
        CVariableVal values[4];
        in >> id >> kind;
        if (version >= Version(1, 1)) in >> text0;
        in >> text1 >> group >> text2 >> text3 >> text4 >> list1 >> list2;
        for (CVariableVal& value : values) in >> value;
        // The sign is tested before the cast, which would turn a negative index into a huge
        // unsigned one.
        if (group < 0 || static_cast<std::size_t>(group) >= table.groupNames.size()) {
            throw std::invalid_argument("CGenericVarTab: group index " + std::to_string(group) +
                                        " outside the " + std::to_string(table.groupNames.size()) +
                                        " group names");
        }
        // A copy, because AddEntry takes the name by reference and may append to the very vector
        // it comes from. AddEntry looks the name up again, so with the names A, B, A a stored
        // index of 2 becomes 0.
        const std::string groupName = table.groupNames[static_cast<std::size_t>(group)];
        table.AddEntry(text0, text1, id, kind, groupName, text2, text3, text4, list1, list2, values[0],
                       values[1], values[2], values[3]);
    }
    return in;
}

}  // namespace OMRA
}  // namespace QORV
