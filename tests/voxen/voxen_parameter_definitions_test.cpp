/*
 * Checks how a spectrum-type code and a location turn into parameter definitions, and how finished
 * definitions are sorted by value type. The loading tests write a small XML table into a temporary
 * folder, pass it to VoxenParameterDefinitions::Create and compare what comes back as names, as
 * entries by id or as lists by type. A table that cannot be used shows as an exception from
 * Create, not from the later getters. The helpers build the XML text, so a test states just the
 * part of a parameter it is about. The last tests feed AddParameterDefinitionsByType with entries
 * made in code, without a table.
 */
#include "backends/voxen/frontend/voxen_parameter_definitions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backends/voxen/frontend/voxen_parameter_helper.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "foundation/sysutils/src/lib/system_info.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrageneric/parameter_definition_entry_impl.h"
#include "tests/support/temp_folder.h"
#include "tests/voxen/scoped_voxen_definitions_folder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::ScopedVoxenDefinitionsFolder;
using lumivane::test::TempFolder;

namespace {

using EntryMap = std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>;

/// A "parameter" element: id attribute (none when empty), name (none when empty), the kinds it
/// applies to, a type and any further children.
std::string Parameter(
    const std::string& id, const std::string& name, const std::vector<std::string>& kinds = {},
    const std::string& type = "<type><basetype>int</basetype><dimension>0</dimension></type>",
    const std::string& children = "") {
    // An empty id leaves the attribute out altogether, which differs from an id that is present
    // but not a number; the test on skipped parameters needs both.
    std::string text = id.empty() ? "<parameter>" : "<parameter id=\"" + id + "\">";
    if (!name.empty()) text += "<name>" + name + "</name>";
    for (const std::string& kind : kinds) text += "<spectrumtype value=\"" + kind + "\"/>";
    return text + type + children + "</parameter>\n";
}

std::string Table(const std::string& parameters, const std::string& root = "voxen") {
    return "<?xml version=\"1.0\"?>\n<" + root + " version=\"1\">\n" + parameters + "</" + root + ">\n";
}

std::string WriteFile(const std::filesystem::path& path, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the whole text is
    // written before the path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

/// The definitions of the table `text` for a spectrum-type code, loaded from a file.
std::shared_ptr<IVoxenParameterDefinitions> Load(const TempFolder& folder, const std::string& text,
                                                 int code) {
    // Each call writes over the same table.xml, so a test may load several tables from one folder
    // as long as it does so one after another.
    return VoxenParameterDefinitions::Create(code, WriteFile(folder.Path() / "table.xml", text));
}

std::set<std::string> Names(const IVoxenParameterDefinitions& definitions) {
    std::map<std::string, int32_t> names;
    (void)definitions.GetParameterDefinitions(names);
    std::set<std::string> out;
    for (const auto& entry : names) out.insert(entry.first);
    return out;
}

EntryMap Entries(const IVoxenParameterDefinitions& definitions) {
    EntryMap entries;
    (void)definitions.GetParameterDefinitionsAlt(entries);
    return entries;
}

template <class Exception>
void ExpectError(const std::function<void()>& body, int code, const std::string& message) {
    // Only Exception and types derived from it are caught; another type leaves the helper and
    // fails the test in the framework. Both code and message are compared, since different
    // failures can share a code.
    try {
        body();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetErrorCode(), code);
        EXPECT_EQ(e.GetMessage(), message);
    }
}

}  // namespace

// ---- where the tables are ----

TEST(VoxenDefinitionsPath, IcrCodeTakesTheIcrTableEveryOtherThePilxTable) {
    TempFolder folder;
    const std::string icr = WriteFile(folder.Path() / "ICRVariableTable.xml", Table(""));
    // Found without regard to case; the real name is returned.
    const std::string pilx = WriteFile(folder.Path() / "pilxvariabletable.XML", Table(""));
    EXPECT_EQ(GetDefinitionsFilePath(33, folder.Path().string()), icr);
    // 77 is an unknown code and still gets a path here; that it is unknown shows only later, as an
    // empty set of parameters.
    for (const int code : {1, 2, 4, 5, 6, 254, 77}) {
        EXPECT_EQ(GetDefinitionsFilePath(code, folder.Path().string()), pilx) << code;
    }
}

TEST(VoxenDefinitionsPath, WithoutFolderTheSetFolderElseTheExecutablesFolderIsUsed) {
    TempFolder folder;
    const std::string pilx = WriteFile(folder.Path() / "PilxVariableTable.xml", Table(""));
    {
        // The block ends this folder setting before the next one begins. Inside it both ways
        // without a location, the lookup and Create, must arrive at the same table.
        ScopedVoxenDefinitionsFolder tables(folder.Path().string());
        EXPECT_EQ(GetDefinitionsFilePath(1, ""), pilx);
        EXPECT_EQ(std::static_pointer_cast<VoxenParameterDefinitions>(VoxenParameterDefinitions::Create(1))
                      ->GetTablePath(),
                  pilx);
    }
    // An empty setting counts as none, so the lookup goes on to the executable's folder. The
    // expected error needs that no ICRVariableTable.xml lies beside the test program.
    ScopedVoxenDefinitionsFolder none("");
    const std::string beside = (qorv::sys::executablePath().parent_path() / "ICRVariableTable.xml").string();
    ExpectError<COMRAContentException>([] { (void)GetDefinitionsFilePath(33, ""); }, 146,
                                       "The parameter definitions file " + beside +
                                           " could not be found. Your installation might be broken.");
}

TEST(VoxenDefinitionsPath, MissingOrUnreadableTablesAreError146) {
    TempFolder folder;
    const std::string missing = (folder.Path() / "PilxVariableTable.xml").string();
    const std::string message = "The parameter definitions file " + missing +
                                " could not be found. Your installation might be broken.";
    ExpectError<COMRAContentException>([&] { (void)GetDefinitionsFilePath(1, folder.Path().string()); }, 146,
                                       message);
    ExpectError<COMRAContentException>(
        [&] { (void)VoxenParameterDefinitions::Create(1, folder.Path().string()); }, 146, message);

    // A file location is loaded as it is: a missing or ill-formed one is refused.
    const std::string refused = "parameter definition table unreadable";
    // The cut at 60 characters falls right behind the opening parameter element: 22 for the XML
    // line, 20 for the root line and 18 for that element. Both elements stay open, so the text is
    // not well-formed.
    const std::string illFormed =
        WriteFile(folder.Path() / "broken.xml", Table(Parameter("1", "A")).substr(0, 60));
    for (const std::string& location : {(folder.Path() / "none.xml").string(), illFormed}) {
        // Written out because ExpectError compares only code and message, and here the file path
        // has to be checked too; the message does not contain it.
        try {
            (void)VoxenParameterDefinitions::Create(1, location);
            ADD_FAILURE() << location << " was loaded";
        } catch (const COMRAContentException& e) {
            EXPECT_EQ(e.GetErrorCode(), 146);
            EXPECT_EQ(e.GetMessage(), refused);
            EXPECT_EQ(e.GetFilePath(), location);  // the log names the table
        }
    }
}

TEST(VoxenDefinitionsPath, FolderLocationLooksInsideFileLocationLoadsTheFile) {
    TempFolder folder;
    // Both tables use id 1 and the same kind, so the parameter's name alone tells which of them
    // was loaded.
    WriteFile(folder.Path() / "ICRVariableTable.xml", Table(Parameter("1", "IN_FOLDER", {"ICR"})));
    const std::string file = WriteFile(folder.Path() / "mine.xml", Table(Parameter("1", "IN_FILE", {"ICR"})));

    const auto fromFolder = VoxenParameterDefinitions::Create(33, folder.Path().string());
    EXPECT_EQ(Names(*fromFolder), (std::set<std::string>{"IN_FOLDER"}));
    const auto fromFile = VoxenParameterDefinitions::Create(33, file);
    EXPECT_EQ(Names(*fromFile), (std::set<std::string>{"IN_FILE"}));
    EXPECT_EQ(std::static_pointer_cast<VoxenParameterDefinitions>(fromFile)->GetTablePath(), file);
}

// ---- which parameters apply ----

TEST(VoxenDefinitionsFilter, SpectrumTypeCodeSelectsTheParameters) {
    TempFolder folder;
    // FAST_KINDS lists two kinds and is expected for codes 4 and 5, so one match is enough. ANY
    // lists none and is expected only for 254, and the small ms of LOWER_CASE does not stand for
    // MS.
    const std::string table = Table(
        Parameter("1", "ANY") + Parameter("2", "MS_ONLY", {"MS"}) + Parameter("3", "FAST_ONLY", {"FAST"}) +
        Parameter("4", "FAST_KINDS", {"FASTSeg", "FAST"}) + Parameter("5", "VORM_ONLY", {"VORM"}) +
        Parameter("6", "ICR_ONLY", {"ICR"}) + Parameter("7", "LOWER_CASE", {"ms"}));
    const struct {
        int code;
        std::set<std::string> names;
    } cases[] = {
        {254, {"ANY", "MS_ONLY", "FAST_ONLY", "FAST_KINDS", "VORM_ONLY", "ICR_ONLY", "LOWER_CASE"}},
        {1, {"MS_ONLY"}},
        {2, {"MS_ONLY"}},
        {4, {"FAST_KINDS"}},
        {5, {"FAST_ONLY", "FAST_KINDS"}},
        {6, {"VORM_ONLY"}},
        {33, {"ICR_ONLY"}},
        {77, {}},  // an unknown code: nothing, and no error
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Names(*Load(folder, table, c.code)), c.names) << c.code;
    }
}

TEST(VoxenDefinitionsFilter, MatchesSpectrumTypeNamesEachKind) {
    // These numbers are of another series than the spectrum-type codes above: FAST answers to 18
    // in this function, while code 5 selects the FAST parameters of a table. The two must not be
    // mixed.
    EXPECT_TRUE(CVoxenUtil::MatchesSpectrumType(16, "MS"));
    EXPECT_TRUE(CVoxenUtil::MatchesSpectrumType(17, "FASTSeg"));
    EXPECT_TRUE(CVoxenUtil::MatchesSpectrumType(18, "FAST"));
    EXPECT_TRUE(CVoxenUtil::MatchesSpectrumType(19, "VORM"));
    EXPECT_TRUE(CVoxenUtil::MatchesSpectrumType(256, "ICR"));
    EXPECT_FALSE(CVoxenUtil::MatchesSpectrumType(18, "FASTSeg"));
    EXPECT_FALSE(CVoxenUtil::MatchesSpectrumType(-1, "MS"));
    EXPECT_FALSE(CVoxenUtil::MatchesSpectrumType(42, ""));
    // No wildcard in this function: the value does not match MS, so a caller that wants every
    // parameter has to handle that case itself.
    EXPECT_FALSE(CVoxenUtil::MatchesSpectrumType(kVoxenAnalysisAny, "MS"));
}

TEST(VoxenDefinitionsFilter, ATableWithAnotherRootGivesNothing) {
    TempFolder folder;
    // Code 254 would let the parameter through, so the root element's name is the sole reason for
    // the empty result.
    const auto definitions = Load(folder, Table(Parameter("1", "A"), "other"), 254);
    std::map<std::string, int32_t> names = {{"kept", 1}};
    EXPECT_EQ(definitions->GetParameterDefinitions(names), 0);
    EXPECT_EQ(names.size(), 1u);
    EntryMap entries;
    EXPECT_EQ(definitions->GetParameterDefinitionsAlt(entries), 0);
    EXPECT_TRUE(std::static_pointer_cast<VoxenParameterDefinitions>(definitions)
                    ->GetParameterDefinitionCollection()
                    ->ints.empty());
}

// ---- what a parameter becomes ----

TEST(VoxenDefinitionsParameters, ChildrenFillTheDefinition) {
    TempFolder folder;
    // Values are numbered from 0 in the order they stand: neg is 0, pos 1 and both 2, so the
    // default 1 means pos. No check looks at the shade element; it must simply not stop the load.
    const std::string enumType =
        "<type><basetype>enum</basetype><dimension>0</dimension><default>1</default>"
        "<value>neg</value><value>pos</value><value>both</value><shade/></type>";
    const std::string table = Table(
        Parameter("3", "POL", {}, enumType,
                  "<displayname>Polarity</displayname><unit>none</unit><group>A</group><group>B</group>"
                  "<description>ion polarity</description><displayorder> 7x</displayorder><usage>1</usage>"
                  "<colour>red</colour>") +
        Parameter("4", "ONE_GROUP", {}, "<type><basetype>double</basetype><dimension>0</dimension></type>",
                  "<group>A</group><description></description>"));
    // The definitions object is a temporary that is gone after this statement, so the entries have
    // to live on through the shared pointers in the map.
    const EntryMap entries = Entries(*Load(folder, table, 254));
    ASSERT_EQ(entries.size(), 2u);

    const IParameterDefinitionEntry& pol = *entries.at(3);
    std::string text;
    EXPECT_EQ(pol.GetValueType(), ParameterValueTypeInt32);
    EXPECT_EQ(pol.GetName(), "POL");
    ASSERT_EQ(pol.GetDisplayName(text), ParameterAccessDone);
    EXPECT_EQ(text, "Polarity");
    ASSERT_EQ(pol.GetUnit(text), ParameterAccessDone);
    EXPECT_EQ(text, "none");
    ASSERT_EQ(pol.GetGroup(text), ParameterAccessDone);
    // Several group elements are joined by one blank in table order; a single one stays as it is.
    EXPECT_EQ(text, "A B");
    ASSERT_EQ(pol.GetDescription(text), ParameterAccessDone);
    EXPECT_EQ(text, "ion polarity");
    int32_t number = 0;
    ASSERT_EQ(pol.GetDisplayOrder(number), ParameterAccessDone);
    // The text, a blank followed by 7x, gives 7: the leading blank is passed over and reading
    // stops at the first character that is no digit.
    EXPECT_EQ(number, 7);
    ASSERT_EQ(pol.GetDefaultValue(number), ParameterAccessDone);
    EXPECT_EQ(number, 1);
    IntEnumeration enumeration;
    ASSERT_EQ(pol.GetEnumeration(enumeration), ParameterAccessDone);
    EXPECT_EQ(enumeration, (IntEnumeration{{0, "neg"}, {1, "pos"}, {2, "both"}}));

    const IParameterDefinitionEntry& oneGroup = *entries.at(4);
    ASSERT_EQ(oneGroup.GetGroup(text), ParameterAccessDone);
    EXPECT_EQ(text, "A");
    // Texts not given are still set, empty; an empty description and no display order are not.
    ASSERT_EQ(oneGroup.GetDisplayName(text), ParameterAccessDone);
    EXPECT_EQ(text, "");
    EXPECT_EQ(oneGroup.GetDescription(text), ParameterAccessNotSet);
    EXPECT_EQ(oneGroup.GetDisplayOrder(number), ParameterAccessNotSet);
}

TEST(VoxenDefinitionsParameters, ParametersWithoutNameOrPositiveIdAreSkipped) {
    TempFolder folder;
    // Ids are read as a leading number: blank, plus, 6, x gives 6 and is kept. A missing id and
    // abc give nothing above 0, and 99999999999 does not fit into 32 bits, whose largest signed
    // value is 2147483647.
    const std::string table =
        Table(Parameter("0", "ZERO") + Parameter("-3", "NEGATIVE") + Parameter("", "NO_ID") +
              Parameter("abc", "NOT_A_NUMBER") + Parameter("99999999999", "TOO_LARGE") + Parameter("5", "") +
              Parameter(" +6x", "ATOI_PREFIX") + "<other id=\"7\"><name>NOT_A_PARAMETER</name></other>\n");
    const auto definitions = Load(folder, table, 254);
    std::map<std::string, int32_t> names;
    // The result is no count of names: here one name comes back with 2, in a later test three
    // names do as well, and the table with another root gives 0.
    ASSERT_EQ(definitions->GetParameterDefinitions(names), 2);
    EXPECT_EQ(names, (std::map<std::string, int32_t>{{"ATOI_PREFIX", 6}}));
}

TEST(VoxenDefinitionsParameters, ANameTwiceAmongApplyingParametersIsError18) {
    TempFolder folder;
    // For code 1 both parameters apply through MS. Their ids differ, so the name alone makes them
    // clash.
    const std::string twice = Table(Parameter("1", "A", {"MS"}) + Parameter("2", "A", {"MS", "FAST"}));
    ExpectError<COMRAContentException>([&] { (void)Load(folder, twice, 1); }, 18,
                                       "parameter definition table names a parameter twice");
    // Only one of them applies to FAST segments: no error.
    const std::string oneApplies = Table(Parameter("1", "A", {"MS"}) + Parameter("2", "A", {"FASTSeg"}));
    // Code 4 takes FASTSeg and leaves out the first parameter, so names are compared only among
    // those that passed the filter.
    EXPECT_EQ(Names(*Load(folder, oneApplies, 4)), (std::set<std::string>{"A"}));
}

TEST(VoxenDefinitionsParameters, AnIdUnderTwoNamesListsBothAndKeepsTheFirstRecord) {
    TempFolder folder;
    const auto definitions = Load(
        folder, Table(Parameter("9", "FIRST") + Parameter("9", "SECOND") + Parameter("3", "OTHER")), 254);
    std::map<std::string, int32_t> names;
    ASSERT_EQ(definitions->GetParameterDefinitions(names), 2);
    EXPECT_EQ(names, (std::map<std::string, int32_t>{{"FIRST", 9}, {"SECOND", 9}, {"OTHER", 3}}));
    // The list keeps the order of the table, with id 3 after 9, and is not sorted by id or name.
    EXPECT_EQ(std::static_pointer_cast<VoxenParameterDefinitions>(definitions)
                  ->GetParameterDefinitionCollection()
                  ->ints,
              (ParameterDefinitionCollectionAllTypes::List{{"FIRST", 9}, {"SECOND", 9}, {"OTHER", 3}}));
    // By id there is room for one record, and the first in the table holds it; the name SECOND
    // still leads to id 9 and so to the record called FIRST.
    EXPECT_EQ(Entries(*definitions).at(9)->GetName(), "FIRST");
}

TEST(VoxenDefinitionsParameters, AParameterWithoutUsableTypeFailsTheWholeTable) {
    TempFolder folder;
    const struct {
        std::string type;
        std::string message;
    } cases[] = {
        {"", "could not determine type of parameter"},  // no "type": dimension -1
        {"<type><basetype>int</basetype></type>", "could not determine type of parameter"},
        {"<type><basetype>long</basetype><dimension>0</dimension></type>", "ITypeExtractor::Factory"},
    };
    // The first parameter of each table is usable, yet nothing is returned: one bad type makes
    // Create throw. An empty type string replaces the helper's default, so that table has no type
    // element at all.
    for (const auto& c : cases) {
        ExpectError<COMRAFactoryException>(
            [&] {
                (void)Load(folder, Table(Parameter("1", "GOOD") + Parameter("2", "BAD", {}, c.type)), 254);
            },
            3, c.message);
    }
}

TEST(VoxenDefinitionsParameters, DefinitionsByIdJoinWhatTheCallerHas) {
    TempFolder folder;
    const std::string table =
        Table(Parameter("5", "TEXT", {}, "<type><basetype>string</basetype><dimension>0</dimension></type>") +
              Parameter("2", "LIST", {}, "<type><basetype>double</basetype><dimension>1</dimension></type>") +
              Parameter("8", "INT"));
    const auto definitions = Load(folder, table, 254);
    const auto kept = std::make_shared<ParameterDefinitionEntryImpl<int32_t, int32_t>>(
        ParameterDefinitionRecord<int32_t>(5, "CALLERS"));
    EntryMap entries = {{5, kept}};
    ASSERT_EQ(definitions->GetParameterDefinitionsAlt(entries), 2);
    ASSERT_EQ(entries.size(), 3u);
    // Compares the pointers: the caller's own object stays, although the table has TEXT under the
    // same id, and just ids 2 and 8 are added.
    EXPECT_EQ(entries.at(5), kept);
    EXPECT_EQ(entries.at(2)->GetValueType(), ParameterValueTypeVecReal64);
    EXPECT_EQ(entries.at(8)->GetValueType(), ParameterValueTypeInt32);

    const auto collection =
        std::static_pointer_cast<VoxenParameterDefinitions>(definitions)->GetParameterDefinitionCollection();
    EXPECT_EQ(collection->strings, (ParameterDefinitionCollectionAllTypes::List{{"TEXT", 5}}));
    EXPECT_EQ(collection->doubleLists, (ParameterDefinitionCollectionAllTypes::List{{"LIST", 2}}));
}

// ---- the writer's sorting ----

namespace {

/// An int entry that reports a value type of its own.
class OddTypeEntry : public ParameterDefinitionEntryImpl<int32_t, int32_t> {
public:
    explicit OddTypeEntry(int32_t id)
        : ParameterDefinitionEntryImpl(ParameterDefinitionRecord<int32_t>(id, "ODD")) {}
    // Shows that sorting goes by the reported type and not by the class: by its class and record
    // the entry would pass as an int.
    ParameterValueType GetValueType() const override { return static_cast<ParameterValueType>(7); }
};

template <class T>
std::shared_ptr<const IParameterDefinitionEntry> Entry(int32_t id, const std::string& name) {
    return ParameterDefinitionEntryImpl<T, int32_t>::Create(ParameterDefinitionRecord<T>(id, name));
}

}  // namespace

TEST(AddParameterDefinitionsByType, SortsEntriesByValueTypeInIdOrder) {
    // I9 stands before I1 here, but the map orders by id, and that order carries over into the
    // lists.
    const EntryMap entries = {
        {9, Entry<int32_t>(9, "I9")},
        {1, Entry<int32_t>(1, "I1")},
        {4, Entry<double>(4, "D4")},
        {3, Entry<std::string>(3, "S3")},
        {7, Entry<std::vector<int32_t>>(7, "IL7")},
        {6, Entry<std::vector<double>>(6, "DL6")},
        {2, Entry<std::vector<std::string>>(2, "SL2")},
    };
    auto collection = std::make_shared<ParameterDefinitionCollectionAllTypes>();
    // An item that is already there shows that the lists are appended to and not rebuilt; it stays
    // in front despite its higher id.
    collection->ints.emplace_back("EARLIER", 20);
    AddParameterDefinitionsByType(collection, entries);
    using List = ParameterDefinitionCollectionAllTypes::List;
    EXPECT_EQ(collection->ints, (List{{"EARLIER", 20}, {"I1", 1}, {"I9", 9}}));
    EXPECT_EQ(collection->doubles, (List{{"D4", 4}}));
    EXPECT_EQ(collection->strings, (List{{"S3", 3}}));
    EXPECT_EQ(collection->intLists, (List{{"IL7", 7}}));
    EXPECT_EQ(collection->doubleLists, (List{{"DL6", 6}}));
    EXPECT_EQ(collection->stringLists, (List{{"SL2", 2}}));

    std::shared_ptr<ParameterDefinitionCollectionAllTypes> none;
    AddParameterDefinitionsByType(none, entries);  // nothing to fill, nothing happens
    EXPECT_EQ(none, nullptr);
}

TEST(AddParameterDefinitionsByType, RejectsEntriesOfAnotherValueType) {
    const std::string message =
        "Available CVoxenWriteProcessedData::SetParameterDefinitionCollection(const "
        "ParameterDefinitionCollectionAllTypes& collection)";
    auto collection = std::make_shared<ParameterDefinitionCollectionAllTypes>();
    ExpectError<COMRAContentException>(
        [&] {
            // The map is walked by id, so D1 is placed before entry 2 throws, and nothing is
            // rolled back.
            AddParameterDefinitionsByType(
                collection, EntryMap{{1, Entry<double>(1, "D1")}, {2, std::make_shared<OddTypeEntry>(2)}});
        },
        1, message);
    EXPECT_EQ(collection->doubles.size(), 1u);  // what came before stays
    // An empty entry is refused the same way instead of being read.
    ExpectError<COMRAContentException>(
        [&] {
            AddParameterDefinitionsByType(collection, EntryMap{{3, nullptr}});
        },
        1, message);
}
