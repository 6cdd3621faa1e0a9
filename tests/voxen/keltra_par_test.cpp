/*
 * Checks how CKeltraPar looks up, changes and prints parameters in a binary table held in memory.
 * The fixture hands its own byte copy of the table to the parameter set, which works on those
 * bytes in place, so a test sees a change both through the set and in the vector. Most tests store
 * a value with setPar, as text or as a number, and read it back as text through GetParDef and
 * getEnuName. The tests for damaged tables patch or shorten a further copy and attach a separate
 * CKeltraPar to it. Refusals are checked by return value and by the exact console message.
 */
#include "backends/voxen/writer/keltra_par.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "backends/voxen/writer/keltra_parameter_table.h"

using namespace QORV::OMRA::VOXEN;

namespace {

/// A parameter set over its own copy of the table.
class KeltraParTest : public ::testing::Test {
protected:
    // SetTable gets a pointer into m_table, and definitions point into the same bytes, so the
    // vector must not be resized or reassigned while m_par is in use.
    KeltraParTest() : m_table(KeltraParameterTable::Copy()) {
        m_par.SetTable(m_table.data(), m_table.size());
    }

    /// The text of element `index` of `name`, or "(none)".
    std::string Value(const char* name, int index = 0) {
        // Gives "(none)" both for an unknown name and for an index that getEnuName refuses with
        // null. The result is copied into a std::string because the text may lie in the local
        // buffer.
        const CKeltraParDef def = m_par.GetParDef(name);
        if (!def) return "(none)";
        char buffer[CKeltraPar::kValueTextBytes];
        const char* text = m_par.getEnuName(def, index, buffer, sizeof buffer);
        return text != nullptr ? text : "(none)";
    }

    // Declared before m_par because members are destroyed in reverse order: the bytes then outlive
    // the set that points to them.
    std::vector<std::uint8_t> m_table;
    CKeltraPar m_par;
};

TEST_F(KeltraParTest, FindsScalarsInFixedAndArraysInVariableSection) {
    const CKeltraParDef td = m_par.GetParDef("TD");
    ASSERT_TRUE(td);
    EXPECT_EQ(td.ParameterName(), "TD");
    EXPECT_EQ(td.Type(), KeltraValueType::Integer);
    // Value() is an address inside m_table, so comparing it with the section offset tells which
    // section the look-up ended in.
    EXPECT_LT(td.Value(), m_table.data() + KeltraParameterTable::kVariableSectionOffset);

    const CKeltraParDef nrx = m_par.GetParDef("NRXCal");
    ASSERT_TRUE(nrx);
    EXPECT_EQ(nrx.Type(), KeltraValueType::Character);
    EXPECT_EQ(nrx.Size(), 8192);
    EXPECT_GE(nrx.Value(), m_table.data() + KeltraParameterTable::kVariableSectionOffset);

    // Names match by exact case, and a null name gives an empty definition rather than a crash.
    EXPECT_FALSE(m_par.GetParDef("td"));
    EXPECT_FALSE(m_par.GetParDef(nullptr));
    EXPECT_FALSE(CKeltraPar().GetParDef("TD")) << "a new set has no table";
}

/// The types the writers store their keys with, and the initial values of the table.
TEST_F(KeltraParTest, KeysHaveTheirTypesAndInitialValues) {
    // The expected texts show the print formats: floats have up to 8 significant digits, so 0.08
    // held as a float reads 0.079999998. Doubles have up to 15, flags read yes or no, and
    // character areas stand in angle brackets. For arrays the text is that of element 0.
    const struct {
        const char* name;
        KeltraValueType type;
        bool array;
        std::string value;
    } cases[] = {
        {"TD", KeltraValueType::Integer, false, "8192"},
        {"SI", KeltraValueType::Integer, false, "8192"},
        {"NC_proc", KeltraValueType::Integer, false, "0"},
        {"YMAX_p", KeltraValueType::Integer, false, "0"},
        {"DELAY", KeltraValueType::Integer, false, "0"},
        {"EXPNO", KeltraValueType::Integer, false, "1"},
        {"DW", KeltraValueType::Float, false, "0.079999998"},
        {"ML1", KeltraValueType::Double, false, "20000"},
        {"ML1_raw", KeltraValueType::Double, false, "400000"},
        {"ML3_raw", KeltraValueType::Double, false, "0"},
        {"Parent", KeltraValueType::Double, false, "1000"},
        {"AQ_mod", KeltraValueType::Enumeration, false, "2"},
        {"BYTORDP", KeltraValueType::Enumeration, false, "0"},
        {"POLARI", KeltraValueType::Enumeration, false, "0"},
        {"FASTON", KeltraValueType::Boolean, false, "no"},
        {"BufType", KeltraValueType::Boolean, false, "no"},
        {"HPCal", KeltraValueType::Double, true, "0"},
        {"VmrCal", KeltraValueType::Double, true, "0"},
        {"IN", KeltraValueType::Double, true, "0.001"},
        {"QS", KeltraValueType::Float, true, "83"},
        {"WEND", KeltraValueType::Integer, true, "30000"},
        {"PDELAY", KeltraValueType::Float, true, "10"},
        {"NRXCal", KeltraValueType::Character, true, "<>"},
        {"PATH", KeltraValueType::Character, true, "<>"},
        {"Acquver", KeltraValueType::Character, true, "<5.1.15>"},
        {"XACQVS", KeltraValueType::Character, true, "<3.0>"},
        {"BLDNM", KeltraValueType::Character, true, "<averagine.bld>"},
    };
    for (const auto& c : cases) {
        const CKeltraParDef def = m_par.GetParDef(c.name);
        ASSERT_TRUE(def) << c.name;
        EXPECT_EQ(def.Type(), c.type) << c.name;
        EXPECT_EQ(def.IsArray(), c.array) << c.name;
        EXPECT_EQ(Value(c.name), c.value) << c.name;
    }
    // IN has 32 elements, so 31 is the last one; it has the same initial value as element 0.
    EXPECT_EQ(Value("IN", 31), "0.001");
    EXPECT_EQ(m_par.GetParDef("SMPNAM").Size(), 208);
    EXPECT_EQ(m_par.GetParDef("ID").Size(), 64);
}

TEST_F(KeltraParTest, StoresTextsInTheParameterType) {
    // The text is converted by the type of the parameter, not by its own look. For TD, 16K is 16 *
    // 1024 = 16384, while for SI it is 16 * 1000 = 16000. Integers drop the fraction, so -3.9
    // gives -3, and hexadecimal is accepted. The suffix u scales by 1e-6. Brackets inside a text
    // are stored and printed as they are.
    const struct {
        const char* name;
        const char* text;
        int index;
        std::string value;
    } cases[] = {
        {"TD", "16K", 0, "16384"},
        {"TD", "16k", 0, "16384"},
        {"TD", "8192", 0, "8192"},
        {"TD", "1M", 0, "1048576"},
        {"SI", "16K", 0, "16000"},  // only TD counts in powers of two
        {"NC", "-3.9", 0, "-3"},
        {"NC", "0x10", 0, "16"},
        {"NC", "1e12", 0, "2147483647"},  // beyond 32 bits: the largest value, not undefined behaviour
        {"DW", "0.5", 0, "0.5"},
        {"DW", "2.5u", 0, "2.4999999E-06"},
        {"ML2", "0.000123", 0, "0.000123"},
        {"ML2", "1.23456789012345678", 0, "1.23456789012346"},
        {"SPType", "3", 0, "3"},
        {"SPType", "", 0, "0"},
        {"FASTON", "yes", 0, "yes"},
        {"FASTON", "True", 0, "yes"},
        {"FASTON", "1", 0, "yes"},
        {"FASTON", "no", 0, "no"},
        {"FASTON", "", 0, "no"},
        {"IN", "2.5", 5, "2.5"},
        {"WEND", "12", 3, "12"},
        {"ID", "a b <c>", 0, "<a b <c>>"},
    };
    // Rows run in order on one table, so a row that names the same parameter as an earlier one
    // starts from the value left there.
    for (const auto& c : cases) {
        EXPECT_EQ(m_par.setPar(0, c.name, c.text, c.index), 0) << c.name << " " << c.text;
        EXPECT_EQ(Value(c.name, c.index), c.value) << c.name << " " << c.text;
    }
    // Element 5 was set to 2.5 above; its neighbour must still hold the initial value.
    EXPECT_EQ(Value("IN", 4), "0.001") << "one element changed";
}

TEST_F(KeltraParTest, StoresNumbersRounded) {
    // Numbers round half away from zero, unlike texts, which are cut: 2.5 gives 3 here, while the
    // text -3.9 gave -3. Values beyond 32 bits stop at the limit. For the enumeration, -0.7 gives
    // 0 and not -1, and a flag turns 0.7 into yes and 0.2 into no.
    const struct {
        const char* name;
        double number;
        std::string value;
    } cases[] = {
        {"NC", 2.5, "3"},
        {"NC", -2.5, "-3"},
        {"NC", 2.49, "2"},
        {"NC", -1e300, "-2147483648"},
        {"SPType", -0.7, "0"},
        {"SPType", 2.5, "3"},
        {"FASTON", 0.7, "yes"},
        {"FASTON", 0.2, "no"},
        {"ML1", 1234.5678, "1234.5678"},
        {"DW", 0.08, "0.079999998"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_par.setPar(0, c.name, c.number, 0), 0) << c.name << " " << c.number;
        EXPECT_EQ(Value(c.name), c.value) << c.name << " " << c.number;
    }
}

TEST_F(KeltraParTest, KeepsRealsWithinTheRelativeTolerance) {
    // A real is rewritten only if it differs enough from the stored one, relative to its size. For
    // a float, 1.0 to 1.000001 is a change of 1e-6, below 3e-6, so 1 stays; 1.00001 is a change of
    // 1e-5 and is stored. Doubles use the much finer limit, so -5.0 to -5.0000001, about 2e-8, is
    // stored. Zero and infinity need rows of their own because a relative difference has no useful
    // meaning there.
    const struct {
        const char* name;
        double stored;
        double wanted;
        std::string value;
    } cases[] = {
        {"DW", 1.0, 1.000001, "1"},          // below 3e-6: kept
        {"DW", 1.0, 1.00001, "1.00001"},     // above: stored, though the new value is the larger
        {"DW", -1.0, -1.00001, "-1.00001"},  // compared by magnitude of the difference
        {"DW", 0.0, 1e-30, "1E-30"},         // one of them zero
        {"ML1", 1.0, 1.0 + 1e-14, "1"},      // doubles: below 3e-13
        {"ML1", 1.0, 1.0 + 1e-12, "1.000000000001"},
        {"ML1", -5.0, -5.0000001, "-5.0000001"},
        {"ML1", 1.0, 1e308 * 10, "INF"},  // infinity replaces a finite value
        {"ML1", 1e308 * 10, 2.0, "2"},    // and is replaced again
    };
    for (const auto& c : cases) {
        // The first call sets the starting value, since the parameter still holds the result of
        // the row before. It passes through the same tolerance, so starting values must equal the
        // old value or lie well away from it.
        ASSERT_EQ(m_par.setPar(0, c.name, c.stored, 0), 0);
        ASSERT_EQ(m_par.setPar(0, c.name, c.wanted, 0), 0);
        EXPECT_EQ(Value(c.name), c.value) << c.name << " " << c.stored << " -> " << c.wanted;
    }
}

TEST_F(KeltraParTest, CutsTextsToTheirAreaAndWritesSingleCharacters) {
    // ID has 64 bytes. Of the 100 characters 63 are kept, which leaves the last byte for the
    // terminating zero.
    const std::string hundred(100, 'x');
    EXPECT_EQ(m_par.setPar(0, "ID", hundred.c_str(), 0), 0);
    EXPECT_EQ(Value("ID"), "<" + std::string(63, 'x') + ">");

    ASSERT_EQ(m_par.setPar(0, "ID", "abcdef", 0), 0);
    EXPECT_EQ(Value("ID"), "<abcdef>") << "a shorter text replaces the whole area";
    // With an index above 0 a character parameter takes just the first character of the text: x
    // replaces d at position 3, and y and z are dropped.
    EXPECT_EQ(m_par.setPar(0, "ID", "xyz", 3), 0);
    EXPECT_EQ(Value("ID"), "<abcxef>");
    EXPECT_EQ(m_par.setPar(0, "ID", "Z", 63), 0) << "the last byte of the area";
    // The Z in byte 63 lies behind the zero that ends abcxef, so the printed text does not change.
    EXPECT_EQ(Value("ID"), "<abcxef>");
}

TEST_F(KeltraParTest, RefusesUnknownNamesAndIndexesOutsideTheArea) {
    // Snapshot to show that refused calls leave the whole table untouched, not just the parameter
    // they name.
    const std::vector<std::uint8_t> before = m_table;
    const struct {
        const char* name;
        int index;
        std::string line;
    } cases[] = {
        {"NOSUCH", 0, ""},
        {"CurrSpecFile", 0, ""},  // longer than seven characters
        {"TDxxxxxx", 0, ""},
        {"A000", 0, ""},  // the records that describe the table itself
        {"Zzzz", 0, ""},
        {"ID", 64, "index (64) out of range for parameter ID\n"},
        {"IN", 32, "index (32) out of range for parameter IN\n"},
        {"IN", -1, "index (-1) out of range for parameter IN\n"},
        {"WEND", 1 << 30, "index (1073741824) out of range for parameter WEND\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(m_par.setPar(0, c.name, "1", c.index), -1) << c.name;
        EXPECT_EQ(m_par.setPar(0, c.name, 1.0, c.index), -1) << c.name;
        const std::string line = testing::internal::GetCapturedStderr();
        // Both overloads of setPar ran, so a bad index must have printed its line twice.
        EXPECT_EQ(line, c.line.empty() ? "" : c.line + c.line) << c.name;
    }
    EXPECT_EQ(m_par.setPar(0, nullptr, "1", 0), -1);
    EXPECT_EQ(m_table, before);

    testing::internal::CaptureStderr();
    // The index is checked before the buffer is used; that is why a null buffer of size 0 can be
    // passed here.
    EXPECT_STREQ(m_par.getEnuName(m_par.GetParDef("IN"), 32, nullptr, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "index (32) out of range for parameter IN\n");
}

/// A value area whose size is no multiple of its element size (a damaged copy) ends inside its
/// last element: that element is refused before its stored value is read. The copy ends with
/// the area, so a read of the element would run past the table.
TEST_F(KeltraParTest, RefusesAnElementRunningPastTheArea) {
    const CKeltraParDef in = m_par.GetParDef("IN");
    ASSERT_TRUE(in);
    ASSERT_EQ(in.Size(), 32 * 8);
    const std::size_t value = static_cast<std::size_t>(in.Value() - m_table.data());
    // The area becomes 252 bytes long. Element 31 covers bytes 248 to 255, so its start passes a
    // plain check against the size and only its end gives it away.
    const std::int32_t cutSize = 31 * 8 + 4;  // element 31 starts inside and runs 4 bytes past
    std::vector<std::uint8_t> table(m_table.begin(),
                                    m_table.begin() + static_cast<std::ptrdiff_t>(value) + cutSize);
    // The record header lies directly before the value, with the 32-bit area size at byte 8. The
    // copy needs the reduced size there as well, or the header would still promise 32 whole
    // elements.
    std::memcpy(&table[value - KeltraParameterTable::kRecordHeaderBytes + 8], &cutSize, 4);
    const std::vector<std::uint8_t> before = table;
    CKeltraPar par;
    par.SetTable(table.data(), table.size());

    testing::internal::CaptureStderr();
    EXPECT_EQ(par.setPar(0, "IN", 2.5, 31), -1);
    EXPECT_EQ(par.setPar(0, "IN", "2.5", 31), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "index (31) out of range for parameter IN\nindex (31) out of range for parameter IN\n");
    EXPECT_EQ(table, before);
    // Element 30 covers bytes 240 to 247 and fits. This store comes after the comparison with the
    // snapshot because it changes the table.
    EXPECT_EQ(par.setPar(0, "IN", 2.5, 30), 0) << "the last whole element is stored";
}

TEST_F(KeltraParTest, EnumerationTextsMustBeDigits) {
    const CKeltraParDef def = m_par.GetParDef("SPType");
    testing::internal::CaptureStderr();
    // An empty text counts as ordinal 0 and gives no message, so it can't be told from the text 0.
    EXPECT_EQ(m_par.getEnuOrd(def, "17"), 17);
    EXPECT_EQ(m_par.getEnuOrd(def, ""), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    // setPar reports success even though the text is no ordinal: the -1 from getEnuOrd is stored
    // like any other value, and the message on stderr is the only sign.
    EXPECT_EQ(m_par.setPar(0, "SPType", "abc", 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CKeltraPar::getEnuOrd(), missing initialization\n");
    EXPECT_EQ(Value("SPType"), "-1");

    testing::internal::CaptureStderr();
    EXPECT_EQ(m_par.getEnuOrd(def, "99999999999"), -1) << "no ordinal beyond 32 bits";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CKeltraPar::getEnuOrd(), missing initialization\n");
}

TEST_F(KeltraParTest, ValueTextThatDoesNotFitThrows) {
    ASSERT_EQ(m_par.setPar(0, "ID_raw", "abcdef", 0), 0);
    // The text <abcdef> has 8 characters and needs a ninth byte for its terminating zero, so this
    // size is one too small.
    char buffer[8];
    try {
        m_par.getEnuName(m_par.GetParDef("ID_raw"), 0, buffer, sizeof buffer);
        FAIL() << "no exception";
    } catch (const CKeltraIOException& e) {
        EXPECT_EQ(e.GetMessage(), "Ascii workspace too small, processing param ");
        EXPECT_EQ(e.GetParameterName(), "ID_raw");
        // what() joins the message and the parameter name; the message ends in a space for that
        // reason.
        EXPECT_STREQ(e.what(), "Ascii workspace too small, processing param ID_raw");
    }
    EXPECT_STREQ(m_par.getEnuName(m_par.GetParDef("ID_raw"), 0, buffer, 9), "<abcdef>");
}

/// A damaged table gives no definition and no read outside it.
TEST_F(KeltraParTest, DamagedTableGivesNoDefinition) {
    // The table is taken by value, so the look-up runs on a private copy that lives until the call
    // ends. The result pairs whether the name was found with what was printed. This message goes
    // to stdout, while the index messages go to stderr.
    const auto structureLine = [this](std::vector<std::uint8_t> table, const char* name) {
        CKeltraPar par;
        par.SetTable(table.data(), table.size());
        testing::internal::CaptureStdout();
        const bool found = static_cast<bool>(par.GetParDef(name));
        return std::make_pair(found, testing::internal::GetCapturedStdout());
    };
    const std::string line = "GetParDef: invalid parameter structure p\n";

    std::vector<std::uint8_t> renamed = m_table;
    // Changing the first byte of the first record makes the whole table invalid, so even the
    // intact TD is no longer found.
    renamed[0] = 'B';
    EXPECT_EQ(structureLine(renamed, "TD"), std::make_pair(false, line));

    const struct {
        std::uint32_t count;
        // The count is a 32-bit field at byte 24 of the first record. With records of 32 bytes,
        // 0x80000000 of them would make 2^36 bytes, which is 0 in 32-bit arithmetic, so a check on
        // the product alone could let it through.
        bool valid;
    } counts[] = {{1, false}, {0, false}, {0x80000000u, false}, {2410, false}, {383, true}};
    for (const auto& c : counts) {
        std::vector<std::uint8_t> table = m_table;
        std::memcpy(&table[24], &c.count, 4);
        EXPECT_EQ(structureLine(table, "A000"), std::make_pair(c.valid, c.valid ? std::string() : line))
            << c.count;
    }

    // A variable record whose size runs past the table ends the walk.
    std::vector<std::uint8_t> oversized = m_table;
    const std::uint32_t huge = 0x7FFFFFFF;
    // Byte 8 of a variable record is its size, which leads to the next record. Scalars such as TD
    // are still found, but NRXCal isn't reached. The header of the table is valid here, so nothing
    // is printed.
    std::memcpy(&oversized[KeltraParameterTable::kVariableSectionOffset + 8], &huge, 4);
    EXPECT_EQ(structureLine(oversized, "TD"), std::make_pair(true, std::string()));
    EXPECT_EQ(structureLine(oversized, "NRXCal"), std::make_pair(false, std::string()));

    // A table cut short keeps its look-ups inside the bytes it has.
    std::vector<std::uint8_t> cut(m_table.begin(), m_table.begin() + 20000);
    EXPECT_EQ(structureLine(cut, "TD"), std::make_pair(true, std::string()));
    EXPECT_EQ(structureLine(cut, "ZZ"), std::make_pair(false, std::string()));
}

}  // namespace
