/*
 * Turns structs of test values into the byte records of a GVL stream. RecordWriter wraps an
 * in-memory output stream and appends one item per chained call, so the order of the calls is the
 * stored layout. A Serialize overload starts a writer with the record's magic and version, appends
 * the fields and takes the bytes out; some overloads also compare the version to choose sections.
 * Variable tables nest: Serialize calls WriteEntry for an entry, which calls WriteValue for its
 * values, with one writer passed down.
 */
#include "tests/support/klo_records.h"

#include <cstring>

#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "foundation/gvl/src/generic/version_number.h"

using namespace QORV::GVL::GENERIC;

namespace lumivane {
namespace test {

RecordWriter::RecordWriter(int32_t flags) { m_out.FormatFlags = flags; }

RecordWriter::RecordWriter(const char* typeName, uint16_t major, uint16_t minor, int32_t flags)
    : RecordWriter(flags) {
    // The delegated constructor has already set the flags at this point, so they apply to the
    // magic as well as to what follows.
    Magic(typeName).Version(major, minor);
}

RecordWriter& RecordWriter::Magic(const char* typeName) {
    m_out << CMagicNumber(typeName, CMagicNumber::Unregistered);
    return *this;
}
RecordWriter& RecordWriter::Version(uint16_t major, uint16_t minor) {
    m_out << major << minor;
    return *this;
}
RecordWriter& RecordWriter::U8(uint8_t v) {
    m_out << v;
    return *this;
}
// I16 also comes through here, so a group of -1 goes out as 0xFFFF.
RecordWriter& RecordWriter::U16(uint16_t v) {
    m_out << v;
    return *this;
}
RecordWriter& RecordWriter::U32(uint32_t v) {
    m_out << v;
    return *this;
}
RecordWriter& RecordWriter::F32(float v) {
    m_out << v;
    return *this;
}
RecordWriter& RecordWriter::Bool(bool v) {
    m_out << v;
    return *this;
}
RecordWriter& RecordWriter::Text(const std::string& text) {
    m_out << text;
    return *this;
}
RecordWriter& RecordWriter::StdText(const std::string& text) {
    // The cast makes the length a 32-bit item whatever the width of size_t. The characters then go
    // out raw, without a terminator.
    m_out << StdStringAsciiMagic() << static_cast<uint32_t>(text.size());
    m_out.doWrite(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    return *this;
}
RecordWriter& RecordWriter::Texts(const std::vector<std::string>& texts) {
    m_out << texts;
    return *this;
}
RecordWriter& RecordWriter::Date(const CDateTime& date) {
    m_out << date;
    return *this;
}
RecordWriter& RecordWriter::DateTz(const CDateTimeTZI& date) {
    m_out << date;
    return *this;
}

namespace {

// With the major number in the high half, versions compare as plain integers: 2.1 is 0x00020001
// and stays above 1.65535, which is 0x0001FFFF.
uint32_t AsLong(KloVersion v) { return (uint32_t{v.major} << 16) | v.minor; }
constexpr uint32_t V(uint16_t major, uint16_t minor) { return (uint32_t{major} << 16) | minor; }

}  // namespace

std::vector<uint8_t> Serialize(const KloAnalysisRecord& r, KloVersion version, int32_t flags) {
    RecordWriter w("CAnalysisDataEntry", version.major, version.minor, flags);
    const uint32_t v = AsLong(version);
    // Below 1.0 no section applies, and the record ends after its magic and version.
    if (v >= V(1, 0)) {
        w.U32(r.analysisKey1).U32(r.analysisKey2).Text(r.text1).U32(r.methodKey1).U32(r.methodKey2);
        w.U32(r.instrumentKey1).U32(r.instrumentKey2).U32(r.sampleKey1).U32(r.sampleKey2);
        w.U32(r.word1).U32(r.word2).U32(r.word3).U32(r.word4).U32(r.userKey1).U32(r.userKey2);
        w.U32(r.word5).U32(r.word6);
    }
    // The later additions sit between the older fields, so the order of these blocks is the
    // layout. At 2.0, word7 comes before the date and word11 and word12 after the registration
    // keys.
    if (v >= V(2, 0)) w.U32(r.word7);
    // One form of the date is written, not both: 1.0 takes the plain form, while 1.1 and 2.0 take
    // the one with the offset.
    if (v == V(1, 0)) {
        w.Date(r.acquisitionDate.GetDateTime());
    } else if (v >= V(1, 1)) {
        w.DateTz(r.acquisitionDate);
    }
    if (v >= V(1, 0)) {
        w.Text(r.text2).Bool(r.flag1).Text(r.text3).U32(r.word8);
        w.Bool(r.flag2).Bool(r.flag3).Bool(r.flag4).Bool(r.flag5).U32(r.word9).U32(r.word10);
        w.U32(r.registrationKey1).U32(r.registrationKey2);
    }
    if (v >= V(2, 0)) w.U32(r.word11).U32(r.word12);
    if (v >= V(2, 1)) w.U32(r.acquisitionState);
    return w.Take();
}

std::vector<uint8_t> Serialize(const KloUserRecord& r, KloVersion version, int32_t flags) {
    // The version is only stamped into the head here; the fields are the same for any value
    // passed.
    RecordWriter w("CUserEntry", version.major, version.minor, flags);
    w.U32(r.userKey1).U32(r.userKey2).U32(r.word1).Text(r.userName).Text(r.text2).Text(r.text3);
    w.U32(r.word2).U32(r.word3);
    return w.Take();
}

std::vector<uint8_t> Serialize(const KloMethodRecord& r, KloVersion version, int32_t flags) {
    RecordWriter w("CMethodDataEntry", version.major, version.minor, flags);
    w.U32(r.word1).U32(r.word2).U32(r.word3).Text(r.text1).Text(r.methodName).Date(r.date1);
    w.U32(r.word4).U32(r.word5).U32(r.word6).U32(r.word7).Text(r.text3).U32(r.word8);
    w.Bool(r.flag1).Bool(r.flag2).Bool(r.flag3);
    // The test is for equality, so 3.0 and 3.2 both leave flag4 out and flag5 follows flag3
    // directly.
    if (AsLong(version) == V(3, 1)) w.Bool(r.flag4);
    w.Bool(r.flag5).U32(r.word9).U32(r.word10).U32(r.word11).U32(r.word12).U32(r.word13).U32(r.word14);
    return w.Take();
}

std::vector<uint8_t> Serialize(const KloRegistrationRecord& r, KloVersion version, int32_t flags) {
    RecordWriter w("CRegistrationEntry", version.major, version.minor, flags);
    w.U32(r.word1).U32(r.word2).Text(r.text1).Text(r.text2).Text(r.text3).Text(r.text4);
    return w.Take();
}

std::vector<uint8_t> Serialize(const KloComponentRecord& r, KloVersion version, int32_t flags) {
    RecordWriter w("CComponentDataEntry", version.major, version.minor, flags);
    w.U32(r.word1).U32(r.word2).U32(r.word3).U32(r.word4).Text(r.text1);
    w.U32(r.word5).U32(r.word6).U32(r.word7).U32(r.word8).Text(r.text2).Text(r.text3).Text(r.text4).Text(
        r.text5);
    return w.Take();
}

std::vector<uint8_t> Serialize(const KloInstrumentRecord& r, KloVersion version, int32_t flags) {
    RecordWriter w("CInstrumentDataEntry", version.major, version.minor, flags);
    w.U32(r.word1).U32(r.word2).U32(r.word3).Text(r.text1).Text(r.text2).Date(r.date1);
    w.U32(r.word4).U32(r.word5).U8(r.byte1).Text(r.text3).Bool(r.flag1).Bool(r.flag2).Bool(r.flag3).Bool(
        r.flag4);
    w.U32(r.word6).U32(r.word7).U32(r.word8).U32(r.word9).U32(r.word10).U32(r.word11);
    return w.Take();
}

std::vector<uint8_t> Serialize(const KloSampleRecord& r, KloVersion version, int32_t flags) {
    RecordWriter w("CSampleDataEntry", version.major, version.minor, flags);
    // One condition governs both optional blocks, which must appear together. At 2.0 the sample
    // name is followed at once by word3, and word4 by word9.
    const bool full = AsLong(version) >= V(2, 1);
    w.U32(r.word1).U32(r.word2).Text(r.sampleName);
    if (full) w.Date(r.date1).Text(r.text2);
    w.U32(r.word3).U32(r.word4);
    if (full) w.U32(r.word5).U32(r.word6).U32(r.word7).U32(r.word8);
    w.U32(r.word9).U32(r.word10);
    return w.Take();
}

void WriteValue(RecordWriter& out, const KloValueRecord& value) {
    // A value has its own version, 1.1, independent of the table's. With the default type 5 the
    // record ends after the type.
    out.Magic("CVariableVal").Version(1, 1).U32(value.type);
    if (value.type == 1 || value.type == 2 || value.type == 3) out.U32(value.value);
}

void WriteEntry(RecordWriter& out, const KloVarTabEntryRecord& e, KloVersion tableVersion) {
    out.U32(e.id).U32(e.kind);
    // An entry stores no version of its own, so the table's version has to be handed in to decide
    // on text0.
    if (AsLong(tableVersion) >= V(1, 1)) out.Text(e.text0);
    out.Text(e.text1).I16(e.group).Text(e.text2).Text(e.text3).Text(e.text4).Texts(e.list1).Texts(e.list2);
    // No count precedes the values: the array has a fixed length of four, and unset ones are
    // written too.
    for (const KloValueRecord& value : e.values) WriteValue(out, value);
}

std::vector<uint8_t> Serialize(const KloVarTabRecord& r, KloVersion version, int32_t flags) {
    RecordWriter w("CGenericVarTab", version.major, version.minor, flags);
    // Entries carry no size, so this count is what tells where the table ends.
    w.Texts(r.groupNames).U32(static_cast<uint32_t>(r.entries.size()));
    for (const KloVarTabEntryRecord& entry : r.entries) WriteEntry(w, entry, version);
    return w.Take();
}

}  // namespace test
}  // namespace lumivane
