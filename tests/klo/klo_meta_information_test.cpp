// The meta information and parameter definitions of KLO analyses written by the KLO analysis
// builder: record look-ups, global-data items, the instrument name, the ion source, the method
// folder and the component value, and how damaged global data fails.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/klo/frontend/klo_global_data.h"
#include "backends/klo/frontend/klo_opener.h"
#include "backends/klo/frontend/klo_read_analysis.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrageneric/parameter_definition_entry_impl.h"
#include "tests/support/byte_builder.h"
#include "tests/support/klo_analysis_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using QORV::OMRA::COMRABaseException;
using QORV::OMRA::COMRAContentException;
using QORV::OMRA::IParameterDefinitionEntry;
using QORV::OMRA::KLO::CKloReadAnalysis;
using QORV::OMRA::KLO::OpenKloAnalysis;
using namespace lumivane::test;
namespace KLO = QORV::OMRA::KLO;
namespace fs = std::filesystem;

using Meta = std::shared_ptr<const QORV::OMRA::READ::IAcquiredDataMetaInfo>;
using DefinitionMap = std::map<int32_t, std::shared_ptr<const IParameterDefinitionEntry>>;

/// The code of the data-access exception an action raised; -1 when it raised none.
int32_t CodeOf(const std::function<void()>& action) {
    // Exceptions of other types pass through and fail the calling test, so -1 means that the
    // action ran to its end.
    try {
        action();
    } catch (const COMRABaseException& e) {
        return e.GetErrorCode();
    }
    return -1;
}

/// A variable-table entry in group 0, named `name` (display name `name` + " shown").
KloVarTabEntryRecord Entry(uint32_t id, uint32_t kind, const std::string& name,
                           std::vector<std::string> values = {}, std::vector<std::string> labels = {}) {
    KloVarTabEntryRecord entry;
    entry.id = id;
    entry.kind = kind;
    entry.text0 = name;
    entry.text1 = name + " shown";
    entry.list1 = std::move(values);
    entry.list2 = std::move(labels);
    return entry;
}

/// An analysis whose int parameter `name` (id 40) has the labels of `labels` for the values 1, 2,
/// ... and whose global data hold the values `stored` for it.
KloAnalysisDescription WithLabelledValue(const std::string& name, const std::vector<std::string>& labels,
                                         const std::vector<uint32_t>& stored) {
    KloAnalysisDescription d;
    std::vector<std::string> values;
    // Values count from 1, so labels[0] belongs to the value "1" and a stored 2 selects the second
    // label.
    for (std::size_t i = 0; i < labels.size(); ++i) values.push_back(std::to_string(i + 1));
    d.varTab.entries = {Entry(40, 2, name, values, labels)};
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    // Every stored value goes under the same id 40. An empty list thus means a parameter without a
    // value, and two elements mean an ambiguous one.
    for (uint32_t value : stored) pairs.emplace_back(40, value);
    d.globalItems = {KloValuesItem(pairs)};
    return d;
}

// Fills the one record text from which the instrument name is taken when neither a blob nor an
// enumeration label supplies it.
KloInstrumentRecord InstrumentNamed(const std::string& text) {
    KloInstrumentRecord instrument;
    instrument.text2 = text;
    return instrument;
}

// Each test describes an analysis in memory, has it written to a folder of its own and reads it
// back through the public opener, so builder and reader are exercised together.
class KloMetaInformation : public ::testing::Test {
protected:
    void SetUp() override { QORV::OMRA::RegisterKloOpener(); }

    /// Writes the analysis into a new folder and opens it.
    Meta Open(const KloAnalysisDescription& d) {
        const fs::path folder = Folder();
        WriteKloAnalysis(BuildKloAnalysis(d), folder);
        // Only the meta information is kept while the opened analysis is a temporary, so the
        // returned pointer has to remain usable without it.
        return OpenKloAnalysis(folder.string())->GetMetaInfo();
    }

    // The counter gives run0.d, run1.d and so on, so several analyses within one test do not
    // overwrite each other. The folder is only named here, not created.
    fs::path Folder() { return m_temp.Path() / ("run" + std::to_string(m_count++) + ".d"); }

    // The cast is to a reference, so meta information of another class raises std::bad_cast
    // instead of yielding a null pointer. It gives access to members the interface lacks.
    static const CKloReadAnalysis& Reader(const Meta& meta) {
        return dynamic_cast<const CKloReadAnalysis&>(*meta);
    }

    TempFolder m_temp;
    int m_count = 0;
};

TEST_F(KloMetaInformation, IonSourceLabelsGiveTheirCodes) {
    struct Case {
        const char* parameter;
        std::string label;
        std::vector<uint32_t> stored;
        int32_t code;
    };
    // The stored value is first turned into its label, and the label text then decides the code.
    // The match is exact and case-sensitive: "NanoESI, on-line" gives 4 but "nanoesi, on-line"
    // gives 0. Zero also stands for a value that is absent, ambiguous or unlabelled.
    const std::vector<Case> cases = {
        {"iSourceType", "ESI", {1}, 1},
        {"iSourceType", "APCI", {1}, 2},
        {"iSourceType", "NanoESI, off-line", {1}, 3},
        {"iSourceType", "NanoESI, on-line", {1}, 4},
        {"Ion Source Type", "NanoESI, on-line", {1}, 4},
        {"iSourceType", "APPI", {1}, 5},
        {"iSourceType", "AP MALDI", {1}, 6},
        {"iSourceType", "nanoesi, on-line", {1}, 0},
        {"iSourceType", "CAESIUM", {1}, 0},
        {"iSourceType", "NONE", {1}, 0},
        {"iSourceType", "ESI", {}, 0},      // no value stored
        {"iSourceType", "ESI", {1, 1}, 0},  // two values
        {"iSourceType", "ESI", {2}, 0},     // a value without a label
        {"SourceKind", "ESI", {1}, 0},      // no ion-source parameter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " " + c.label);
        const Meta meta = Open(WithLabelledValue(c.parameter, {c.label}, c.stored));
        // Starting at -1 shows that an expected 0 was really written by the call. The return value
        // is 2 even when the source is not recognised.
        int32_t code = -1;
        EXPECT_EQ(meta->GetIonSourceType(code), 2);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(KloMetaInformation, InstrumentNameComesFromBlobEnumerationOrRecord) {
    KloInstrumentBlob blob;
    blob.name = "Blob Trap";
    // "Piège" in Windows-1252 arrives as UTF-8 from each source.
    KloInstrumentBlob blob1252;
    blob1252.name = "Pi\xE8ge";
    const std::string utf8 = "Pi\xC3\xA8ge";
    struct Case {
        const char* name;
        std::function<void(KloAnalysisDescription&)> build;
        std::string expected;
    };
    // The sources are tried in a fixed order: blob, then enumeration label, then instrument
    // record. A source without a usable name passes on to the next. Only the record text is
    // shortened, at its last underscore or blank, so "Ion_Trap_2" becomes "Ion_Trap" while
    // "Single" stays whole.
    const std::vector<Case> cases = {
        {"blob",
         [&](KloAnalysisDescription& d) {
             d.globalItems.push_back(KloInstrumentItem(KloInstrumentBlobBytes(blob)));
             d.instrument = InstrumentNamed("Ion_Trap_2");
         },
         "Blob Trap"},
        {"blob before the enumeration",
         [&](KloAnalysisDescription& d) {
             // This assignment replaces the whole description, so the blob has to be appended
             // after it or it would be lost.
             d = WithLabelledValue("iInstrType", {"Alpha", "Beta"}, {2});
             d.globalItems.push_back(KloInstrumentItem(KloInstrumentBlobBytes(blob)));
         },
         "Blob Trap"},
        {"iInstrType label",
         [](KloAnalysisDescription& d) {
             d = WithLabelledValue("iInstrType", {"Alpha", "Beta"}, {2});
         },
         "Beta"},
        {"Instrument label",
         [](KloAnalysisDescription& d) {
             d = WithLabelledValue("Instrument", {"Alpha", "Beta"}, {1});
         },
         "Alpha"},
        {"record cut before the last underscore",
         [](KloAnalysisDescription& d) { d.instrument = InstrumentNamed("Ion_Trap_2"); }, "Ion_Trap"},
        {"record cut before the last blank",
         [](KloAnalysisDescription& d) { d.instrument = InstrumentNamed("Trap Series 5"); }, "Trap Series"},
        {"record kept whole", [](KloAnalysisDescription& d) { d.instrument = InstrumentNamed("Single"); },
         "Single"},
        {"blob without a name falls to the record",
         [](KloAnalysisDescription& d) {
             d.globalItems.push_back(KloInstrumentItem(KloInstrumentBlobBytes(KloInstrumentBlob{})));
             d.instrument = InstrumentNamed("Quad_X");
         },
         "Quad"},
        {"label without a match falls to the record",
         [](KloAnalysisDescription& d) {
             // The stored value 5 has no label because the only label belongs to the value 1, so
             // the lookup continues with the record and "Quad_X" is cut to "Quad".
             d = WithLabelledValue("iInstrType", {"Alpha"}, {5});
             d.instrument = InstrumentNamed("Quad_X");
         },
         "Quad"},
        {"blob in Windows-1252",
         [&](KloAnalysisDescription& d) {
             d.globalItems.push_back(KloInstrumentItem(KloInstrumentBlobBytes(blob1252)));
         },
         utf8},
        {"label in Windows-1252",
         [](KloAnalysisDescription& d) { d = WithLabelledValue("iInstrType", {"Pi\xE8ge"}, {1}); }, utf8},
        {"record in Windows-1252",
         [](KloAnalysisDescription& d) { d.instrument = InstrumentNamed("Pi\xE8ge_2"); }, utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KloAnalysisDescription d;
        c.build(d);
        const Meta meta = Open(d);
        std::string name;
        EXPECT_EQ(meta->GetInstrumentName(name), 2);
        EXPECT_EQ(name, c.expected);
    }

    KloAnalysisDescription empty;
    empty.instrument = InstrumentNamed("");
    // When no source has a name the call returns 0 and clears the text, so the old content must
    // not survive.
    std::string name = "old";
    EXPECT_EQ(Open(empty)->GetInstrumentName(name), 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(QORV::GVL::GENERIC::CMagicNumber::NameOf(0xAB03D4E9u), "InstrumentInformationMN");
}

TEST_F(KloMetaInformation, BadBlobsAndMissingGlobalDataFail) {
    KloInstrumentBlob version2;
    version2.name = "X";
    version2.version = 2;
    KloAnalysisDescription d;
    d.globalItems = {KloInstrumentItem(KloInstrumentBlobBytes(version2))};
    // Opening succeeds although the blob is bad. The blob is interpreted only when the name is
    // requested, which is why the exception is expected there.
    const Meta wrongVersion = Open(d);
    std::string name;
    try {
        wrongVersion->GetInstrumentName(name);
        ADD_FAILURE() << "no exception";
    } catch (const COMRAContentException& e) {
        EXPECT_EQ(e.GetErrorCode(), 304);
        EXPECT_EQ(e.GetMessage(), "unable to interpret instrument information data");
    }

    KloInstrumentBlob wrongMagic;
    // This differs by one from 0xAB03D4E9, the number registered for instrument information. A
    // wrong magic number is reported with code 7, unlike a wrong version, which gives 304.
    wrongMagic.magic = 0xAB03D4EAu;
    d.globalItems = {KloInstrumentItem(KloInstrumentBlobBytes(wrongMagic))};
    const Meta magic = Open(d);
    EXPECT_EQ(CodeOf([&] { magic->GetInstrumentName(name); }), 7);

    // Without a global-data block the spectrum list still loads (layout 0), but the name and the
    // ion source cannot be read, and the failure says why (144: a block the analysis lacks).
    KloAnalysisDescription missing;
    missing.globalForm = KloBlockForm::Absent;
    // The record holds a usable name, yet it must not hide the absent block: the fallback applies
    // only when the global data can be read.
    missing.instrument = InstrumentNamed("Ion_Trap_2");
    KloSpectrumDescription spectrum;
    spectrum.number = 9;
    // Both spectra carry the number 9 and both are listed, so equal numbers are not merged.
    missing.spectra = {spectrum, spectrum};
    const Meta meta = Open(missing);
    EXPECT_EQ(Reader(meta).SpectrumList()->size(), 2u);
    EXPECT_EQ(Reader(meta).GetSummaryVersion(), 0u);
    EXPECT_EQ(CodeOf([&] { meta->GetInstrumentName(name); }), 144);
    int32_t type = 0;
    EXPECT_EQ(CodeOf([&] { meta->GetIonSourceType(type); }), 144);
}

TEST_F(KloMetaInformation, OlderGlobalDataBlockIsReadWhenNoCurrentOneMatches) {
    KloInstrumentBlob blob;
    blob.name = "Old Trap";
    KloAnalysisDescription d;
    // Only the block in its older form is written, so the name can come from nowhere else.
    d.globalForm = KloBlockForm::Old;
    d.globalItems = {KloInstrumentItem(KloInstrumentBlobBytes(blob))};
    std::string name;
    EXPECT_EQ(Open(d)->GetInstrumentName(name), 2);
    EXPECT_EQ(name, "Old Trap");
}

TEST_F(KloMetaInformation, DamagedGlobalDataFailsWithoutReadingPastThePayload) {
    KloInstrumentBlob blob;
    blob.name = "Trap";
    const std::vector<uint8_t> blobItem = KloInstrumentItem(KloInstrumentBlobBytes(blob));
    struct Case {
        const char* name;
        std::function<void(KloAnalysisDescription&)> damage;
        int32_t code;
    };
    // The code tells which layer noticed the damage: 100 for the item structure and the tag-8
    // values, 304 for the count in front of a tag-18 blob, and 6 for a blob that ends too early.
    const std::vector<Case> cases = {
        {"L beyond the payload, the last item cut",
         [&](KloAnalysisDescription& d) {
             d.globalItems = {blobItem};
             // The length word claims 5000 bytes while the payload ends six bytes inside the only
             // item. That item's head still fits, so the walk reaches it and has to reject its
             // length.
             d.globalLength = 5000;
             d.globalCutBytes = 6;
         },
         100},
        {"item length running past the payload",
         [&](KloAnalysisDescription& d) {
             // The item declares 400 bytes but only eight follow.
             d.globalItems = {KloGlobalItem(18, {1, 0, 0, 0, 0, 0, 0, 0}, 400)};
         },
         100},
        {"structure too short for its length word", [](KloAnalysisDescription& d) { d.globalCutBytes = 110; },
         100},
        {"tag-8 count beyond its item",
         [](KloAnalysisDescription& d) {
             // The variable table from this description is kept and only the items are replaced.
             // Without the iInstrType definition the reader would have no parameter to look up in
             // the tag-8 item.
             d = WithLabelledValue("iInstrType", {"Alpha"}, {1});
             // A pair takes eight bytes, and 0x20000000 * 8 is 2^32, which wraps to 0 in 32 bits.
             // A bounds check done in 32-bit arithmetic would therefore accept this count.
             d.globalItems = {KloValuesItem({{40, 1}}, 0x20000000u)};
         },
         100},
        {"tag-8 item without room for its count",
         [](KloAnalysisDescription& d) {
             d = WithLabelledValue("iInstrType", {"Alpha"}, {1});
             // The tag-1 item behind the empty one supplies more bytes, so reading a count there
             // would stay inside the payload. The check has to respect the end of the item, not
             // just that of the block.
             d.globalItems = {KloGlobalItem(8, {}), KloGlobalItem(1, {0, 0, 0, 0})};
         },
         100},
        {"tag-18 count beyond its item",
         [&](KloAnalysisDescription& d) {
             d.globalItems = {KloInstrumentItem(KloInstrumentBlobBytes(blob), 0x40000000u)};
         },
         304},
        {"tag-18 item without room for its count",
         [](KloAnalysisDescription& d) {
             d.globalItems = {KloGlobalItem(18, {}), KloGlobalItem(1, {0, 0, 0, 0})};
         },
         304},
        {"blob shorter than its texts",
         [&](KloAnalysisDescription& d) {
             std::vector<uint8_t> bytes = KloInstrumentBlobBytes(blob);
             // Twenty bytes cut the blob off before its texts are complete, while the item around
             // it remains well formed.
             bytes.resize(20);
             d.globalItems = {KloInstrumentItem(bytes)};
         },
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KloAnalysisDescription d;
        c.damage(d);
        // Opening lies outside CodeOf on purpose of the check: it has to succeed for each damaged
        // block, and the error may appear only when the name is requested.
        const Meta meta = Open(d);
        std::string name;
        EXPECT_EQ(CodeOf([&] { meta->GetInstrumentName(name); }), c.code);
    }

    // The walk stops where the payload ends even when L claims more: an item head that does not
    // fit is not looked at.
    KloAnalysisDescription beyond;
    beyond.globalItems = {blobItem};
    beyond.globalLength = 5000;
    // Cutting all but four bytes of the item leaves too little for an item head. The walk then
    // ends without an error, no blob is found, and the name comes from the record.
    beyond.globalCutBytes = static_cast<uint32_t>(blobItem.size()) - 4;
    beyond.instrument = InstrumentNamed("Ion_Trap_2");
    std::string name;
    EXPECT_EQ(Open(beyond)->GetInstrumentName(name), 2);
    EXPECT_EQ(name, "Ion_Trap");
}

TEST_F(KloMetaInformation, ParameterDefinitionsFollowTheVariableTable) {
    KloAnalysisDescription d;
    d.varTab.groupNames = {"General", "Source"};
    // Group 1 is an index into the group names counted from 0, so this entry belongs to "Source".
    KloVarTabEntryRecord polarity = Entry(2, 2, "Polarity", {"1", "2"}, {"on", "off"});
    polarity.group = 1;
    polarity.text2 = "unit";
    polarity.text3 = "%d";
    // The same id with another name and kind: the name list accepts both names, but the
    // definitions and the kind map keep the first entry, so id 2 remains an integer.
    KloVarTabEntryRecord again = Entry(2, 1, "Polarity again");
    KloVarTabEntryRecord voltage = Entry(5, 1, "Voltage");
    voltage.text2 = "V";
    // The same name with another id: the name list keeps the first id, 5, while the definitions
    // and the kind map treat 6 as a parameter of its own.
    KloVarTabEntryRecord sameName = Entry(6, 2, "Voltage");
    // An entry of kind 3 is found by name but has neither a definition nor a place in the kind
    // map.
    KloVarTabEntryRecord other = Entry(7, 3, "Text kind");
    d.varTab.entries = {polarity, again, voltage, sameName, other};
    const Meta meta = Open(d);

    // The stale entry must be gone afterwards, so this call replaces the content of the map.
    // GetParameterDefinitionsAlt, in contrast, adds to what it is given.
    std::map<std::string, int32_t> names{{"stale", 1}};
    EXPECT_EQ(meta->GetParameterDefinitions(names), 2);
    EXPECT_EQ(names, (std::map<std::string, int32_t>{
                         {"Polarity", 2}, {"Polarity again", 2}, {"Voltage", 5}, {"Text kind", 7}}));

    DefinitionMap definitions;
    // This entry occupies id 6 before the call. Three definitions are expected afterwards: 2 and 5
    // from the table and this one, compared by pointer.
    const std::shared_ptr<const IParameterDefinitionEntry> kept =
        QORV::OMRA::ParameterDefinitionEntryImpl<int32_t, int32_t>::Create(
            QORV::OMRA::ParameterDefinitionRecord<int32_t>(6, "kept"));
    definitions.emplace(6, kept);
    EXPECT_EQ(meta->GetParameterDefinitionsAlt(definitions), 2);
    ASSERT_EQ(definitions.size(), 3u);
    EXPECT_EQ(definitions.at(6), kept);  // an id already present keeps its entry

    const IParameterDefinitionEntry& first = *definitions.at(2);  // the first entry of id 2 stays
    EXPECT_EQ(first.GetValueType(), QORV::OMRA::ParameterValueTypeInt32);
    EXPECT_EQ(first.GetName(), "Polarity");
    std::string text;
    first.GetDisplayName(text);
    EXPECT_EQ(text, "Polarity shown");
    first.GetGroup(text);
    EXPECT_EQ(text, "Source");
    first.GetUnit(text);
    EXPECT_EQ(text, "unit");
    first.GetFormat(text);
    EXPECT_EQ(text, "%d");
    first.GetEnumerationText(text);
    // Values and labels are paired by position, joined by a colon and separated by semicolons.
    EXPECT_EQ(text, "1:on;2:off");
    EXPECT_EQ(definitions.at(5)->GetValueType(), QORV::OMRA::ParameterValueTypeReal64);

    // The kind map is built from the variable table alone, so id 6 appears here with the table's
    // kind even though the caller's own entry was kept above.
    EXPECT_EQ(*Reader(meta).KindMap(),
              (KLO::ParameterKindMap{
                  {2, KLO::kIntParameter}, {5, KLO::kDoubleParameter}, {6, KLO::kIntParameter}}));
}

TEST_F(KloMetaInformation, TablesWithoutDefinitionsAndOldTables) {
    KloAnalysisDescription d;
    d.varTab.entries = {Entry(3, 0, "none"), Entry(4, 3, "text")};
    const Meta meta = Open(d);
    // The second round repeats the request on the same object, so a result remembered from the
    // first one has to be empty as well.
    for (int request = 0; request < 2; ++request) {
        DefinitionMap definitions;
        EXPECT_EQ(meta->GetParameterDefinitionsAlt(definitions), 0);
        EXPECT_TRUE(definitions.empty());
        EXPECT_TRUE(Reader(meta).KindMap()->empty());
    }

    // Version 1.0 stores no text0: entries are known by their display names.
    KloAnalysisDescription old;
    old.varTabVersion = {1, 0};
    old.varTab.entries = {Entry(8, 1, "Gain")};
    std::map<std::string, int32_t> names;
    EXPECT_EQ(Open(old)->GetParameterDefinitions(names), 2);
    EXPECT_EQ(names, (std::map<std::string, int32_t>{{"Gain shown", 8}}));

    // An enumeration with fewer labels than values cannot be described.
    KloAnalysisDescription damaged;
    damaged.varTab.entries = {Entry(9, 2, "Mode", {"1", "2"}, {"on"})};
    const Meta bad = Open(damaged);
    DefinitionMap definitions;
    // The error is a standard exception rather than a data-access one, so CodeOf would not catch
    // it. It arises when the definitions are requested, not on opening.
    EXPECT_THROW(bad->GetParameterDefinitionsAlt(definitions), std::invalid_argument);
}

TEST_F(KloMetaInformation, OperatorIsTheUserWithTheAnalysisKeys) {
    KloAnalysisDescription d;
    KloUserRecord stranger;
    stranger.userKey1 = d.analysis.userKey1;
    // The first key matches and the second does not, so a lookup by one key alone would return
    // this user, who stands first in the list.
    stranger.userKey2 = 1;
    stranger.userName = "Stranger";
    KloUserRecord ann = stranger;
    ann.userKey2 = d.analysis.userKey2;
    ann.userName = "Ann Smith";
    // Bob has the same keys as Ann, and the first match in list order wins.
    KloUserRecord bob = ann;
    bob.userName = "Bob";
    d.users = {stranger, ann, bob};
    std::string name;
    EXPECT_EQ(Open(d)->GetOperatorName(name), 2);
    EXPECT_EQ(name, "Ann Smith");

    d.users = {stranger};
    // Without a matching user the call returns 0 and leaves the text alone, unlike
    // GetInstrumentName, which clears it.
    name = "untouched";
    EXPECT_EQ(Open(d)->GetOperatorName(name), 0);
    EXPECT_EQ(name, "untouched");
}

TEST_F(KloMetaInformation, ComponentValueIsTheWholeTextAsANumber) {
    auto component = [](const std::string& text, uint32_t kind) {
        KloComponentBlock block;
        block.record.text4 = text;
        block.kind = kind;
        return block;
    };
    struct Case {
        std::vector<KloComponentBlock> components;
        float value;
    };
    // Blanks, tabs and line ends around the number are dropped, a plus sign is accepted and
    // infinity is recognised in any of these spellings. A single component is used whatever its
    // key, here 7; with two, the key has to select one.
    const std::vector<Case> cases = {
        {{component("  12.5 ", 7)}, 12.5f},
        {{component("+3", 7)}, 3.0f},
        {{component("INF", 7)}, std::numeric_limits<float>::infinity()},
        {{component("-Infinity", 7)}, -std::numeric_limits<float>::infinity()},
        // Two components: the one with key 4 = 1000.
        {{component("1.0", 5), component("\t42\n", 1000)}, 42.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.components.back().record.text4);
        KloAnalysisDescription d;
        d.components = c.components;
        QORV::OMRA::READ::InstrumentKind kind;
        EXPECT_EQ(Open(d)->GetInstrumentKind(kind), 2);
        // The code is the same for every component; only the value depends on the text.
        EXPECT_EQ(kind.code, 768);
        EXPECT_EQ(kind.value, c.value);
    }

    KloAnalysisDescription d;
    d.components = {component("nan", 7)};
    QORV::OMRA::READ::InstrumentKind kind;
    Open(d)->GetInstrumentKind(kind);
    // NaN is unequal to itself, so it cannot go through the table above, which compares with
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(kind.value));

    // After trimming, the whole text has to be a decimal number that fits a float. 1e39 exceeds
    // the largest float, about 3.4e38; "12abc" and "1,5" have characters left over; blanks leave
    // nothing to convert.
    for (const std::string text : {"12abc", "", "  ", "1e39", "0x10", "1,5"}) {
        SCOPED_TRACE(text);
        d.components = {component(text, 7)};
        const Meta meta = Open(d);
        EXPECT_THROW(meta->GetInstrumentKind(kind), boost::bad_lexical_cast);
    }

    d.components = {};
    EXPECT_EQ(CodeOf([&] { Open(d)->GetInstrumentKind(kind); }), 6);
    d.components = {component("1", 5), component("2", 6)};  // two, none the main one
    EXPECT_EQ(CodeOf([&] { Open(d)->GetInstrumentKind(kind); }), 6);
}

TEST_F(KloMetaInformation, MethodNameIsTheMethodFolderOrTheRecordName) {
    // Inside this test the name hides the helper function Entry, which is not needed here.
    struct Entry {
        std::string name;
        bool folder;
    };
    struct Case {
        std::vector<Entry> contents;
        std::string expected;
    };
    // A folder ending in .ms is preferred to one ending in .m, the ending is matched regardless of
    // case, and among equals the first by name wins, so E.ms is taken before Z.ms. Plain files and
    // other endings do not count; with no candidate the stored method name is used.
    const std::vector<Case> cases = {
        {{{"A.m", true}, {"B.ms", true}}, "B.ms"},
        {{{"C.ms", false}, {"A.m", true}}, "A.m"},
        {{{"D.MS", true}}, "D.MS"},
        {{{"Z.ms", true}, {"E.ms", true}}, "E.ms"},
        {{{"plain.msx", true}, {"method", true}}, "Stored method"},
        {{}, "Stored method"},
    };
    KloAnalysisDescription d;
    d.method = KloMethodRecord{};
    d.method->methodName = "Stored method";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Open is not used because the extra folders have to be placed between writing the
        // analysis and opening it.
        const fs::path folder = Folder();
        WriteKloAnalysis(BuildKloAnalysis(d), folder);
        for (const Entry& e : c.contents) {
            if (e.folder)
                fs::create_directories(folder / e.name);
            else
                WriteKloAnalysis(BuildKloAnalysis(d), folder, e.name);
        }
        std::string method;
        EXPECT_EQ(OpenKloAnalysis(folder.string())->GetMetaInfo()->GetAcquisitionMethod(method), 2);
        EXPECT_EQ(method, c.expected);
    }

    // A link to a folder is not taken.
    const fs::path folder = Folder();
    WriteKloAnalysis(BuildKloAnalysis(d), folder);
    // The target has a matching name but lies outside the run folder, so the link is the only way
    // to reach it.
    fs::create_directories(m_temp.Path() / "elsewhere.ms");
    fs::create_directory_symlink(m_temp.Path() / "elsewhere.ms", folder / "Linked.ms");
    std::string method;
    OpenKloAnalysis(folder.string())->GetMetaInfo()->GetAcquisitionMethod(method);
    EXPECT_EQ(method, "Stored method");

    // The method record must exist, whatever folders there are.
    d.method.reset();
    const fs::path without = Folder();
    WriteKloAnalysis(BuildKloAnalysis(d), without);
    // With a method record this folder would supply the name. Without one the request fails with
    // code 6, so the record is looked up in either case.
    fs::create_directories(without / "B.ms");
    EXPECT_EQ(CodeOf([&] { OpenKloAnalysis(without.string())->GetMetaInfo()->GetAcquisitionMethod(method); }),
              6);
    EXPECT_EQ(KLO::FindMethodFolder(""), "");
}

TEST_F(KloMetaInformation, RegistrationAndSampleTexts) {
    KloAnalysisDescription d;
    d.registration = KloRegistrationRecord{};
    d.registration->text1 = "Acquire";
    d.registration->text2 = "4.2";
    d.sample = KloSampleRecord{};
    d.sample->sampleName = "Plasma 7";
    const Meta meta = Open(d);
    std::string text;
    EXPECT_EQ(meta->GetAcquisitionSoftware(text), 2);
    EXPECT_EQ(text, "Acquire");
    EXPECT_EQ(meta->GetAcquisitionSoftwareVersion(text), 2);
    EXPECT_EQ(text, "4.2");
    EXPECT_EQ(meta->GetSampleName(text), 2);
    EXPECT_EQ(text, "Plasma 7");

    // A default description has neither a registration nor a sample record. Each getter then
    // raises code 6 instead of returning an empty text.
    const Meta none = Open(KloAnalysisDescription{});
    EXPECT_EQ(CodeOf([&] { none->GetAcquisitionSoftware(text); }), 6);
    EXPECT_EQ(CodeOf([&] { none->GetAcquisitionSoftwareVersion(text); }), 6);
    EXPECT_EQ(CodeOf([&] { none->GetSampleName(text); }), 6);
}

TEST(KloParameterValues, PairsAreSplitByTheKindMap) {
    // Every value is a 32-bit word whose meaning depends on the kind of its id: -4 is stored in
    // two's complement and 2.5 as the bits of a float. Id 3 has no kind and is dropped.
    const std::vector<uint8_t> item = KloValuesItem(
        {{1, 7}, {2, KloFloatBits(2.5f)}, {3, 9}, {1, static_cast<uint32_t>(-4)}, {2, KloFloatBits(-1.0f)}});
    // The view refers to the bytes of the vector, so the vector has to outlive it. The last
    // argument is called to raise the error when a read does not fit.
    const QORV::GVL::GENERIC::RecordView view(item.data(), item.size(), "line data",
                                              KLO::ThrowKloPayloadFault);
    const KLO::ParameterKindMap kinds{{1, KLO::kIntParameter}, {2, KLO::kDoubleParameter}};
    // The lists start with foreign entries to show that the call replaces their content. Repeated
    // ids are kept in stored order, and 2.5 and -1.0 are exact in a float, so plain equality
    // works.
    KLO::DoubleValueList doubles{{99, 0.0}};
    KLO::IntValueList ints{{99, 0}};
    KLO::ExtractSpectrumVarValues(view, doubles, ints, kinds);
    EXPECT_EQ(ints, (KLO::IntValueList{{1, 7}, {1, -4}}));
    EXPECT_EQ(doubles, (KLO::DoubleValueList{{2, 2.5}, {2, -1.0}}));

    // Without an item both lists are emptied, so values of a previous spectrum cannot remain.
    KLO::ExtractSpectrumVarValues(std::nullopt, doubles, ints, kinds);
    EXPECT_TRUE(doubles.empty());
    EXPECT_TRUE(ints.empty());

    // The count says two pairs but only one is stored.
    const std::vector<uint8_t> tooMany = KloValuesItem({{1, 7}}, 2);
    const QORV::GVL::GENERIC::RecordView damaged(tooMany.data(), tooMany.size(), "line data",
                                                 KLO::ThrowKloPayloadFault);
    try {
        KLO::SplitVarValues(damaged, doubles, ints, kinds);
        ADD_FAILURE() << "no exception";
    } catch (const COMRAContentException& e) {
        EXPECT_EQ(e.GetErrorCode(), 100);
        EXPECT_EQ(e.GetRecordKind(), "line data");
    }
    // The first pair does fit, yet it is not delivered: a damaged item adds nothing to the
    // integers.
    EXPECT_TRUE(ints.empty());
}

}  // namespace
