// The definition tables shipped beside the executable (backends/voxen/tables/).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backends/voxen/frontend/voxen_parameter_definitions.h"
#include "platform/markup/markup_document.h"
#include "tests/voxen/scoped_voxen_definitions_folder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::ScopedVoxenDefinitionsFolder;

namespace {

// The codes that the loading test and the key test go through. 1, 2, 4, 5 and 6 appear in the
// lists of Pilx keys below and 33 in the ICR list, while 254 stands in no list and is judged by a
// rule of its own. A code added here needs a place in those lists too, or the key test expects the
// keys to be absent for it.
const int kAllCodes[] = {1, 2, 4, 5, 6, 33, 254};

// Joined both to the source folder and to the folder the build fills, so a new table has to be
// named here before its ids, names and copy are checked.
const char* const kTables[] = {"PilxVariableTable.xml", "ICRVariableTable.xml"};

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string and no error, so a caller comparing two files has to make sure first that they exist.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Name to value type of the definitions for a code, from the shipped tables.
std::map<std::string, ParameterValueType> ValueTypes(int code) {
    // Held until the function returns, so that creating the definitions and both queries happen
    // while the shipped folder is set.
    ScopedVoxenDefinitionsFolder tables(LMV_VOXEN_TABLES_DIR);
    const auto definitions = VoxenParameterDefinitions::Create(code);
    std::map<std::string, int32_t> names;
    std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>> entries;
    // EXPECT and not ASSERT, since a fatal assertion returns void and does not compile in a
    // function that returns a map.
    EXPECT_EQ(definitions->GetParameterDefinitions(names), 2) << code;
    EXPECT_EQ(definitions->GetParameterDefinitionsAlt(entries), 2) << code;
    std::map<std::string, ParameterValueType> types;
    // Joins the two views by id: the first gives name to id, the second id to entry. A name whose
    // id has no entry makes at() throw, which fails the calling test.
    for (const auto& [name, id] : names) types[name] = entries.at(id)->GetValueType();
    return types;
}

}  // namespace

// Checks just that each code yields some definitions; which keys they are is left to the next
// test.
TEST(VoxenDefinitionTables, LoadForEverySpectrumTypeCode) {
    for (const int code : kAllCodes) {
        EXPECT_FALSE(ValueTypes(code).empty()) << code;
    }
}

// Works in both directions: a key must be there with its type for the codes it is listed with, and
// must be missing for the others. Adding a parameter to one more kind in a table therefore means
// changing its list here as well.
TEST(VoxenDefinitionTables, HoldTheKeysTheReadersUseWithTheirValueTypes) {
    constexpr ParameterValueType kInt = ParameterValueTypeInt32;
    constexpr ParameterValueType kDouble = ParameterValueTypeReal64;
    constexpr ParameterValueType kText = ParameterValueTypeString;
    constexpr ParameterValueType kDoubles = ParameterValueTypeVecReal64;
    const std::vector<int> pilx = {1, 2, 4, 5, 6};
    const std::vector<int> all = {1, 2, 4, 5, 6, 33};
    const std::vector<int> fast = {4, 5};
    const std::vector<int> precursor = {4, 5, 6};
    const std::vector<int> vorm = {6};
    const std::vector<int> icr = {33};
    const struct {
        const char* key;
        ParameterValueType type;
        // A reference to one of the vectors above, which have to outlive the array. Rows with the
        // same kind of key share one list, so a code added to a list counts for each row that
        // names it.
        const std::vector<int>& codes;
    } keys[] = {
        // Intensity files.
        {"TD", kInt, all},
        {"SI", kInt, all},
        {"BYTORDA", kInt, all},
        {"BYTORDP", kInt, all},
        {"NC", kInt, all},
        {"NC_proc", kInt, all},
        // Calibrations.
        {"DELAY", kDouble, pilx},
        {"DW", kDouble, pilx},
        {"ML1", kDouble, all},
        {"ML2", kDouble, all},
        {"ML3", kDouble, all},
        {"ML1_raw", kDouble, pilx},
        {"ML2_raw", kDouble, pilx},
        {"ML3_raw", kDouble, pilx},
        {"NRXCal", kText, all},
        {"HPCal", kDoubles, pilx},
        {"HPClOrd", kInt, pilx},
        {"Hpcgc0", kDouble, pilx},
        {"Hpcgc2", kDouble, pilx},
        {"HPClBLo", kDouble, pilx},
        {"HPClBHi", kDouble, pilx},
        {"HPClUse", kInt, pilx},
        {"RefFull", kDouble, fast},
        {"Urefl", kDouble, fast},
        {"Parent", kDouble, precursor},
        {"CalPrnt", kDouble, precursor},
        {"PSDSPC", kDoubles, fast},
        {"PSDOCP", kDoubles, fast},
        {"SPCOrd", kInt, fast},
        {"OCPOrd", kInt, fast},
        {"FASTCal", kText, fast},
        {"VmrCal", kDoubles, vorm},
        {"VmrOrd", kInt, vorm},
        {"VmrBLo", kDouble, vorm},
        {"VmrBHi", kDouble, vorm},
        {"TVmrCor", kDouble, vorm},
        {"Calmet", kInt, icr},
        {"MODE", kInt, icr},
        {"DM", kInt, icr},
        {"TILT", kInt, icr},
        {"FR_low", kDouble, icr},
        {"SW_h", kDouble, icr},
        {"HVO", kDouble, icr},
        // Kind of spectrum, polarity.
        {"POLARI", kInt, pilx},
        {"AQOP_m", kInt, pilx},
        {"DataTyp", kInt, pilx},
        {"DTATYPE", kInt, pilx},
        {"SPType", kInt, pilx},
        {"FASTON", kInt, pilx},
        // Identities and analysis information.
        {"ID_raw", kText, all},
        {"ID", kText, all},
        {"CurrSpecFile", kText, all},
        {"RunGUID", kText, all},
        {"AQ_DATE", kText, all},
        {"ACQMETH", kText, all},
        {"OpId", kText, all},
        {"QKVer", kText, all},
        {"InstrID", kText, all},
        {"InstTyp", kText, all},
        // Written by the writer.
        {"BufType", kText, all},
        {"SEGNO", kInt, all},
        {"SMPNAM", kText, all},
        {"CHIPNO", kText, all},
        {"PATCHNO", kText, all},
        {"EXPNO", kInt, all},
        {"PATH", kText, all},
        {"Acquver", kText, all},
    };
    // Collected once per code before the loop over the keys; calling ValueTypes inside it would
    // load the tables again for each pair of key and code.
    std::map<int, std::map<std::string, ParameterValueType>> typesByCode;
    for (const int code : kAllCodes) typesByCode[code] = ValueTypes(code);
    for (const auto& key : keys) {
        const auto appliesTo = [&](int code) {
            return std::find(key.codes.begin(), key.codes.end(), code) != key.codes.end();
        };
        for (const int code : kAllCodes) {
            const auto& types = typesByCode[code];
            const auto found = types.find(key.key);
            // 254 takes every parameter of the Pilx table: those of every kind but ICR.
            const bool applies = code == 254 ? key.codes != icr : appliesTo(code);
            // The lists are compared by content, so for 254 just the rows listed with {33} are
            // left out. "DELAY" (pilx) must exist for 1 and 254 and be missing for 33; "TILT"
            // (icr) must exist for 33 and be missing for 1 and 254; "TD" (all) must exist for the
            // seven codes.
            if (applies) {
                // Fatal, because the next line dereferences the iterator and must not do so at the
                // end of the map.
                ASSERT_NE(found, types.end()) << key.key << " for code " << code;
                EXPECT_EQ(found->second, key.type) << key.key << " for code " << code;
            } else {
                EXPECT_EQ(found, types.end()) << key.key << " should not apply to code " << code;
            }
        }
    }
}

// Looks at the definitions for code 1 alone. The label sets are compared whole, so a label added
// to a table fails here until it is listed, just as a missing one does.
TEST(VoxenDefinitionTables, CodeKeysCarryTheirLabels) {
    ScopedVoxenDefinitionsFolder tables(LMV_VOXEN_TABLES_DIR);
    const auto definitions = VoxenParameterDefinitions::Create(1);
    std::map<std::string, int32_t> names;
    std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>> entries;
    ASSERT_EQ(definitions->GetParameterDefinitions(names), 2);
    ASSERT_EQ(definitions->GetParameterDefinitionsAlt(entries), 2);
    const struct {
        const char* key;
        IntEnumeration labels;
    } cases[] = {
        {"POLARI", {{0, "negative"}, {1, "positive"}}},
        {"AQOP_m", {{0, "linear"}, {1, "reflector"}}},
        {"SPType", {{0, "MS"}, {1, "FAST"}, {2, "Vorm"}, {3, "FAST segments"}}},
        {"DataTyp", {{0, "MS"}, {1, "FAST pasted"}, {2, "Vorm"}}},
        {"BYTORDA", {{0, "little endian"}, {1, "big endian"}}},
    };
    for (const auto& c : cases) {
        // Fresh for each key, so that labels of the key before cannot slip into the comparison.
        IntEnumeration labels;
        ASSERT_EQ(entries.at(names.at(c.key))->GetEnumeration(labels), ParameterAccessDone) << c.key;
        EXPECT_EQ(labels, c.labels) << c.key;
    }
}

TEST(VoxenDefinitionTables, IdsAndNamesAreUniqueAndIdsPositive) {
    for (const char* table : kTables) {
        CMarkupSTL document;
        ASSERT_TRUE(document.Load((std::filesystem::path(LMV_VOXEN_TABLES_DIR) / table).string())) << table;
        ASSERT_TRUE(document.FindElem("voxen")) << table;
        // Made anew for each table: ids and names have to be unique within a table, while the two
        // tables may use the same ones.
        std::set<int> ids;
        std::set<std::string> names;
        int parameters = 0;
        while (document.FindChildElem("parameter")) {
            ++parameters;
            const int id = std::stoi(document.GetChildAttrib("id"));
            EXPECT_GT(id, 0) << table;
            EXPECT_TRUE(ids.insert(id).second) << table << ": id " << id << " twice";
            // Makes the parameter the current element so that its own children can be searched.
            // OutOfElem at the end of the pass goes back up; without it the loop would look for
            // the next parameter inside this one.
            ASSERT_TRUE(document.IntoElem());
            ASSERT_TRUE(document.FindChildElem("name")) << table << ": id " << id;
            EXPECT_TRUE(names.insert(document.GetChildData()).second)
                << table << ": " << document.GetChildData();
            document.OutOfElem();
        }
        // Without this count a table with no parameter would pass, as the loop would have checked
        // nothing.
        EXPECT_GT(parameters, 0) << table;
    }
}

TEST(VoxenDefinitionTables, TheBuildPutsThemBesideTheExecutable) {
    for (const char* table : kTables) {
        const std::filesystem::path installed = std::filesystem::path(LMV_VOXEN_INSTALLED_TABLES_DIR) / table;
        // Has to come before the comparison: ReadBytes gives an empty string for a missing file,
        // and two missing files would compare equal.
        ASSERT_TRUE(std::filesystem::is_regular_file(installed)) << installed;
        EXPECT_EQ(ReadBytes(installed), ReadBytes(std::filesystem::path(LMV_VOXEN_TABLES_DIR) / table))
            << table;
    }
}
