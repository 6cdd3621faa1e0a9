/*
 * Runs the readers of Voxen parameter files on small texts written byte by byte and compares
 * results, map contents and error codes. Three kinds of reading are covered: a whole file into a
 * VoxenParameterMap, the text of one key, and the first line. They differ in what a missing file
 * means: the whole-file and first-line reads answer true and leave the output alone, while the
 * single-key read throws. The map has tests of its own, since it hands out views whose lifetime
 * its users depend on. The last test joins the parts: it resolves the file names whatever their
 * case, then reads through the resolved paths.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "platform/files/file_io.h"
#include "platform/files/text_mode.h"
#include "platform/paths/case_insensitive_lookup.h"
#include "tests/support/sanitized_build.h"
#include "tests/support/scoped_descriptor_limit.h"
#include "tests/support/temp_folder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

void Put(const fs::path& path, const std::string& bytes) {
    // Binary mode, so CR LF, Ctrl-Z and NUL bytes reach the file as the test wrote them. The
    // stream closes on return, before the file is opened for reading.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

/// The text with every LF written as CR LF.
std::string WithCrLf(const std::string& text) {
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

/// ReadParameter on a file holding `bytes`.
bool ReadBytes(const TempFolder& folder, const std::string& bytes, VoxenParameterMap& map) {
    const fs::path path = folder.Path() / "acqus";
    Put(path, bytes);
    lumivane::platform::FileDescriptor file;
    // OpenFile gives a true value on failure. The explicit test failure is needed, since false
    // alone would pass for the expected result of a damaged file.
    if (lumivane::platform::OpenFile(path.string(), lumivane::platform::OpenOptions(), file)) {
        ADD_FAILURE() << "cannot open " << path;
        return false;
    }
    return CVoxenUtil::ReadParameter(map, file);
}

const std::string kExample = "##TITLE= Example\n##$A= 1\n##$B= (0..1)\n2 3\n##END=\n";

}  // namespace

TEST(VoxenParameterFile, ReadsEntriesAsRawTextsWhateverTheLineEnd) {
    TempFolder folder;
    // Raw means that the blank after = stays and a line break inside a value stays as LF, while
    // the break before the next entry is dropped.
    const VoxenParameterMap expected = {{"A", " 1"}, {"B", " (0..1)\n2 3"}};
    for (const std::string& bytes : {kExample, WithCrLf(kExample)}) {
        VoxenParameterMap map;
        EXPECT_TRUE(ReadBytes(folder, bytes, map));
        EXPECT_EQ(map, expected);  // the header label TITLE is no entry
    }

    // The content ends at a Ctrl-Z: what follows it, with its own end marker, is not read.
    VoxenParameterMap map;
    EXPECT_TRUE(ReadBytes(folder, "##$A= 1\n##END=\n\x1A##$B= 2\n##END=\n", map));
    EXPECT_EQ(map, (VoxenParameterMap{{"A", " 1"}}));
}

// Entries are taken up to END, and the expected values show where each is cut. Before a next ##$
// one character goes, normally the line break: in 5, LF, #, ##$C it is the extra #, so B keeps its
// LF. Before END three go, normally LF and ##: of THE END the H, the E and the blank fall away,
// which leaves a blank and T. The result is false where there is no END or no ##$ before it; a
// malformed entry still gives true.
TEST(VoxenParameterFile, WholeFileOutcomes) {
    const struct {
        const char* what;
        std::string bytes;
        bool result;
        VoxenParameterMap entries;  // added to the map
    } cases[] = {
        {"no END", "##$A= 1\n", false, {}},
        {"no entry", "##TITLE= x\n##END=\n", false, {}},
        {"END at the start", "END\n##$A= 1\n", false, {}},
        {"two characters", "##", false, {}},
        {"END too close to the start", "##END=\n", false, {}},
        {"later value wins", "##$A= 1\n##$A= 2\n##END=\n", true, {{"A", " 2"}}},
        {"comments and labels join the value",
         "##$A= 1\n$$ note\n##OWNER= lab\n##$B= 2\n##END=\n",
         true,
         {{"A", " 1\n$$ note\n##OWNER= lab"}, {"B", " 2"}}},
        {"stop right after = gives an empty value", "##$A=##$B=\n##END=", true, {{"A", ""}, {"B", ""}}},
        {"letters END inside a value end the entries",
         "##$A= 1\n##$B= THE END\n",
         true,
         {{"A", " 1"}, {"B", " T"}}},
        // The key runs on to the end marker's "=", as it would to a next entry's, and holds the
        // line break that shows the damage; without a line break the entry is left out.
        {"entry without = before END", "##$A= 1\n##$B\n##END=\n", true, {{"A", " 1"}, {"B\n##END", ""}}},
        {"entry without = or line break before END", "##$A= 1\n##$B ##END=\n", true, {{"A", " 1"}}},
        {"##$ inside a key belongs to the key",
         "##$A##$B= 1\n##$C= 2\n##END=\n",
         true,
         {{"A##$B", " 1"}, {"C", " 2"}}},
        {"= just before END", "##$A= 1\n##$B=#END", true, {{"A", " 1"}}},
        {"only a malformed entry", "##$B\n##END=\n", true, {{"B\n##END", ""}}},
        {"keys in any order, repeated, or already in the map",
         "##$Z= 1\n##$A= 2\n##$M= 3\n##$A= 4\n##$KEEP= new\n##$B= 5\n###$C= 6\n##END=\n",
         true,
         {{"A", " 4"}, {"B", " 5\n"}, {"C", " 6"}, {"KEEP", " new"}, {"M", " 3"}, {"Z", " 1"}}},
        {"keys that are prefixes of others or hold bytes above 127",
         "##$AB= 1\n##$A= 2\n##$A_B= 3\n##$\xC3\xA9= 4\n##$ABC= 5\n##$A= 6\n##$KEEP= k\n##$KEE= 7\n##END=\n",
         true,
         {{"A", " 6"},
          {"AB", " 1"},
          {"ABC", " 5"},
          {"A_B", " 3"},
          {"\xC3\xA9", " 4"},
          {"KEE", " 7"},
          {"KEEP", " k"}}},
        {"keys alike in their first eight bytes, or holding a NUL",
         "##$PARAMETER1= 1\n##$PARAMETER= 2\n##$PARAMETERS0= 3\n##$PARAMETE= 4\n##$PARAMETER1= 5\n"
         "##$KEEPING_LONGER= 6\n##$K\0= 7\n##$K= 8\n##END=\n"s,
         true,
         {{"K", " 8"},
          {"K\0"sv, " 7"},
          {"KEEPING_LONGER", " 6"},
          {"PARAMETE", " 4"},
          {"PARAMETER", " 2"},
          {"PARAMETER1", " 5"},
          {"PARAMETERS0", " 3"}}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An entry is there beforehand, so each case also shows that reading adds to the map and
        // that a failed read leaves it alone.
        VoxenParameterMap map = {{"KEEP", " kept"}};
        VoxenParameterMap expected = c.entries;
        // emplace does nothing where the case itself expects a new KEEP, so there the value from
        // the file wins, and elsewhere the old one must still be present.
        expected.emplace("KEEP", " kept");
        EXPECT_EQ(ReadBytes(folder, c.bytes, map), c.result);
        EXPECT_EQ(map, expected);
        // Strictly ascending by bytes, as std::string orders them.
        EXPECT_EQ(std::adjacent_find(map.begin(), map.end(),
                                     [](const auto& a, const auto& b) { return !(a.first < b.first); }),
                  map.end());
    }
}

// What a failure says about a parameter file that gives no entries or was cut short.
TEST(VoxenParameterFile, DescribesADamagedFileAsAWhole) {
    // The number is that of the line the text ends in: a final LF does not open a new one, so two
    // full lines give 2, and five more characters after them give 3.
    const struct {
        std::string text;
        std::string damage;
    } cases[] = {
        {"", "the file is empty"},
        {"##TITLE= x\n##$TD= 4\n", "cut short: ends in line 2 without \"##END=\""},
        {"##TITLE= x\n##$TD= 4\n##$NC", "cut short: ends in line 3 without \"##END=\""},
        {"##$A= THE END\n", "cut short: ends in line 1 without \"##END=\""},  // entries, no marker
        {"##TITLE= x\n$$ comment\n##END=\n", "no \"##$\" entry before \"##END=\""},
        {kExample, ""},
    };
    // THE END yields entries when read, but counts as cut short here, since the description looks
    // for the full marker ##END=.
    for (const auto& c : cases)
        EXPECT_EQ(CVoxenUtil::DescribeDamagedParameterText(c.text), c.damage) << c.text;
}

// The map keeps std::map's meaning: key order by bytes, emplace keeps a value already there,
// insert_or_assign replaces it.
TEST(VoxenParameterMapTest, BehavesAsAnOrderedMapOfTexts) {
    VoxenParameterMap map = {{"b", " 2"}, {"A", " 1"}, {"b", " later, dropped"}, {"\xC3", " 3"}, {"AB", ""}};
    EXPECT_EQ(map.size(), 4u);
    std::string order;
    for (const auto& [key, value] : map) order.append(key).append("=").append(value).append(";");
    // The byte C3 sorts behind b, so bytes are compared as unsigned; as a signed char it would
    // come first.
    EXPECT_EQ(order, "A= 1;AB=;b= 2;\xC3= 3;");

    EXPECT_FALSE(map.emplace("A", " other").second);
    EXPECT_EQ(map.at("A"), " 1");
    EXPECT_TRUE(map.emplace("AA", " new").second);
    EXPECT_EQ(std::next(map.find("A"))->first, "AA");
    EXPECT_TRUE(map.insert_or_assign("missing", "").second);
    // An empty value is still an entry: the key is found and counted until it is erased.
    EXPECT_EQ(map.at("missing"), "");
    EXPECT_EQ(map.count("missing"), 1u);
    EXPECT_FALSE(map.insert_or_assign("A", " changed").second);
    EXPECT_EQ(map.at("A"), " changed");
    EXPECT_EQ(map.erase("missing"), 1u);
    EXPECT_EQ(map.erase("missing"), 0u);
    EXPECT_EQ(map.find("missing"), map.end());
    EXPECT_THROW((void)map.at("missing"), std::out_of_range);
    EXPECT_NE(map, VoxenParameterMap{});
    map.clear();
    EXPECT_TRUE(map.empty());
}

// Keys and values are views into texts the map holds: they must stay valid when the map is
// copied, moved or changed, whatever happens to the map or the text they came from.
TEST(VoxenParameterMapTest, ViewsSurviveCopiesMovesAndChanges) {
    TempFolder folder;
    const std::string longValue = " (0..99)\n" + std::string(900, '7');
    VoxenParameterMap read;
    {
        std::string given = "##$B= 2\n##$A= 1\n##$L=" + longValue + "\n##END=\n";
        ASSERT_TRUE(ReadBytes(folder, given, read));
        given.assign(given.size(), 'x');  // the text the map was given, overwritten
    }
    const std::string_view a = read.at("A");

    VoxenParameterMap copy = read;
    // 200 new keys take the copy well beyond what was read; K0 gets an empty value and K199 one of
    // 199 characters. With A, B and L this makes the 203 entries checked below.
    for (int i = 0; i < 200; ++i) copy.insert_or_assign("K" + std::to_string(i), std::string(i % 300, 'v'));
    read.insert_or_assign("A", " changed");  // the copy keeps its own entry
    EXPECT_EQ(copy.at("A"), " 1");
    // Replacing a value must not free the old text: this view was taken from read before A was
    // changed there.
    EXPECT_EQ(a, " 1");  // an earlier view stays while the map lives
    EXPECT_EQ(copy.at("K199"), std::string(199, 'v'));

    VoxenParameterMap moved = std::move(copy);
    // Assigning to the moved-from map must not touch moved, which took over its entries.
    copy = VoxenParameterMap{{"new", " n"}};  // a moved-from map is usable again
    VoxenParameterMap assigned;
    assigned = moved;
    {
        // Changes a copy and then destroys it; neither step may reach the texts that moved and
        // assigned still show.
        VoxenParameterMap gone = moved;
        gone.insert_or_assign("L", " short");
    }
    for (const VoxenParameterMap* map : {&moved, &assigned}) {
        EXPECT_EQ(map->size(), 203u);
        EXPECT_EQ(map->at("B"), " 2");
        EXPECT_EQ(map->at("L"), longValue);
        EXPECT_EQ(map->at("K42"), std::string(42, 'v'));
    }
    EXPECT_EQ(copy, (VoxenParameterMap{{"new", " n"}}));
    EXPECT_EQ(read.at("A"), " changed");
}

TEST(VoxenParameterFile, EmptyUnreadableOrHugeFilesRaiseAndLeaveTheMap) {
    TempFolder folder;
    const VoxenParameterMap before = {{"KEEP", " kept"}};
    VoxenParameterMap map = before;
    try {
        ReadBytes(folder, "", map);
        ADD_FAILURE() << "an empty file was read";
    } catch (const COMRAContentException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::EmptyParameterFile);
        EXPECT_EQ(e.GetErrorCode(), 122);
        EXPECT_EQ(e.GetFilePath(), (folder.Path() / "acqus").string()) << "the empty file is the place";
    }
    try {
        // The file has bytes, yet its content ends before the first entry. That gives another
        // exception class and another code than a file of zero bytes: 100, not 122.
        ReadBytes(folder, "\x1A##$A= 1\n##END=\n", map);  // nothing before the Ctrl-Z
        ADD_FAILURE() << "a file without content was read";
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FileReadIncomplete);
        EXPECT_EQ(e.GetErrorCode(), 100);
    }

    const fs::path huge = folder.Path() / "procs";
    Put(huge, "##$A= 1\n##END=\n");
    // The start of the file is a valid parameter text, so the size, one byte over the limit, is
    // the only ground for refusal.
    fs::resize_file(huge, CVoxenUtil::kMaxParameterFileBytes + 1);  // sparse: cheap to make
    try {
        CVoxenUtil::ReadParameterFile(map, huge.string());
        ADD_FAILURE() << "a file beyond the limit was read";
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FileReadIncomplete);
        EXPECT_EQ(e.GetFileName(), huge.string());
        EXPECT_NE(std::string(e.what()).find("16777216"), std::string::npos) << e.what();
    }
    EXPECT_EQ(map, before);

    // A file that is not there is no error: nothing to read. One that is there but cannot be
    // read (here no regular file) is read as absent, and the conversion is told why.
    std::vector<std::string> reports;
    {
        const CDamageReportSink sink([&](const std::string& text) { reports.push_back(text); });
        // Both calls answer true, but only the second leaves a report: the folder exists and is no
        // regular file, while a missing file is passed over in silence.
        EXPECT_TRUE(CVoxenUtil::ReadParameterFile(map, (folder.Path() / "missing").string()));
        EXPECT_TRUE(CVoxenUtil::ReadParameterFile(map, folder.Path().string()));
    }
    EXPECT_EQ(map, before);
    EXPECT_EQ(reports, (std::vector<std::string>{folder.Path().string() +
                                                 ": cannot be read: not a regular file; the spectrum is read "
                                                 "without the values it holds"}));
}

// A file that is there but cannot be opened is not taken for an absent one: without a free
// descriptor the read names the file and the system's reason.
TEST(VoxenParameterFile, FileThatCannotBeOpenedIsNoAbsentFile) {
    if (lumivane::test::kSanitizedBuild) GTEST_SKIP() << "the sanitizers' runtime needs free descriptors";
    TempFolder folder;
    const fs::path procs = folder.Path() / "procs";
    Put(procs, "##$A= 1\n##END=\n");
    // dup takes the lowest free number. If 0, 1 and 2 are in use, spare is 3, and a limit of 3
    // allows only numbers below 3, so the next open fails with EMFILE.
    const int spare = ::dup(STDERR_FILENO);
    ASSERT_GE(spare, 0);
    ::close(spare);
    VoxenParameterMap map;
    try {
        // Declared inside the try block, so it is destroyed before the handler runs and the checks
        // there work without it.
        const lumivane::test::ScopedDescriptorLimit limit(static_cast<rlim_t>(spare));
        ASSERT_TRUE(limit.Applied());
        CVoxenUtil::ReadParameterFile(map, procs.string());
        ADD_FAILURE() << "a file that could not be opened passed for an absent one";
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FileNotOpened);
        EXPECT_EQ(e.GetFileName(), procs.string());
        EXPECT_NE(std::string(e.what()).find(std::strerror(EMFILE)), std::string::npos) << e.what();
    }
    EXPECT_TRUE(map.empty());
}

// Unlike the whole-file read, this one also finds header labels such as TITLE, gives only the
// first line of an array and needs no end marker. A missing key or an empty text gives an empty
// string, not an error. A value that follows = without a blank reads as empty too: ##$TD=65536
// gives nothing.
TEST(VoxenParameterFile, SingleKeyReading) {
    const struct {
        const char* what;
        std::string bytes;
        std::string key;
        std::string value;
    } cases[] = {
        {"blank after =", "##TITLE= t\n##$TD= 65536\n##$SI= 8\n##END=\n", "TD", " 65536"},
        {"CR LF line ends", WithCrLf("##TITLE= t\n##$TD= 65536\n##END=\n"), "TD", " 65536"},
        {"digits right after =", "##TITLE= t\n##$TD=65536\n##END=\n", "TD", ""},
        {"array entry gives its header line", kExample, "B", " (0..1)"},
        {"earlier value ends in #x", "##TITLE= t\n##$A= 1#x\n##$B= 2\n##END=\n", "B", " 2"},
        {"header label", kExample, "TITLE", " Example"},
        {"missing key", kExample, "C", ""},
        {"keys are case-sensitive", "##TITLE= t\n##$td= 5\n##END=\n", "TD", ""},
        {"a Ctrl-Z ends the text", "##TITLE= t\n\x1A##$TD= 5\n##END=\n", "TD", ""},
        {"text ends inside the entry", "##$TD= 5", "TD", " 5"},
        {"one # only before the key", "##$A= 1\n#$TD= 7\n##END=\n", "TD", " 7"},
        {"a single #", "#", "TD", ""},
        {"empty text", "", "TD", ""},
    };
    TempFolder folder;
    const fs::path path = folder.Path() / "acqus";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(path, c.bytes);
        EXPECT_EQ(CVoxenUtil::ReadSingleParameter(c.key, path.string()), c.value);
        // The file form answers as the stream form does for the text the file reads as.
        std::istringstream text(lumivane::platform::TranslateTextMode(c.bytes));
        EXPECT_EQ(CVoxenUtil::ReadSingleParameterFromStream(c.key, text), c.value);
    }

    // The stream form rewinds: a stream read to its end answers again.
    std::istringstream in(kExample);
    EXPECT_EQ(CVoxenUtil::ReadSingleParameterFromStream("A", in), " 1");
    std::string rest;
    // With NUL as the delimiter and none in the text, getline runs to the end and leaves the end
    // flag set; the next call has to start from the first character all the same.
    std::getline(in, rest, '\0');
    EXPECT_EQ(CVoxenUtil::ReadSingleParameterFromStream("A", in), " 1");

    const std::string missing = (folder.Path() / "missing").string();
    try {
        // For a single key a missing file is an error, unlike in ReadParameterFile: an empty
        // answer already stands for a key that is not there.
        CVoxenUtil::ReadSingleParameter("TD", missing);
        ADD_FAILURE() << "a missing file was read";
    } catch (const COMRAFileException& e) {
        EXPECT_EQ(e.GetErrorCode(), OmraError::FileNotOpened);
        EXPECT_EQ(e.GetErrorCode(), 98);
        EXPECT_EQ(e.GetFileName(), missing);
    }
}

TEST(VoxenParameterFile, FirstLine) {
    TempFolder folder;
    const fs::path path = folder.Path() / "sptype";
    const struct {
        std::string bytes;
        std::string line;
    } cases[] = {{"TOF\r\nmore\r\n", "TOF"},
                 {"ICR", "ICR"},
                 {"\x1A"
                  "PSD\n",
                  ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Put(path, c.bytes);
        // Filled beforehand, so the third case shows that an empty line is written to the output
        // and does not just leave it alone.
        std::string out = "stale";
        EXPECT_TRUE(CVoxenUtil::ReadFirstLine(out, path.string()));
        EXPECT_EQ(out, c.line);
    }
    std::string out = "unchanged";
    // True with the output untouched: a caller has to set the text beforehand to tell a missing
    // file from an empty line.
    EXPECT_TRUE(CVoxenUtil::ReadFirstLine(out, (folder.Path() / "missing").string()));
    EXPECT_EQ(out, "unchanged");
}

TEST(VoxenParameterFile, ParseStringValueNormalisesValueTexts) {
    // White space around the text goes first, then one pair of angle brackets. Only the empty text
    // gives false and leaves the output as it was; blanks alone give true and an empty result.
    const struct {
        std::string text;
        bool result;
        std::string out;
    } cases[] = {
        {" <a b> ", true, "a b"},  {" <>", true, ""},
        {" 65536", true, "65536"}, {"\n <C:\\methods\\x.m>\n", true, "C:\\methods\\x.m"},
        {" <<a>>", true, "<a>"},  // one pair only
        {" \t ", true, ""},        {"", false, "unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::string out = "unchanged";
        EXPECT_EQ(CVoxenUtil::ParseStringValue(out, c.text), c.result);
        EXPECT_EQ(out, c.out);
    }
}

// A spectrum folder written with other spellings: every fixed name resolves, and the files read
// through the resolved paths.
TEST(VoxenParameterFile, FixedNamesResolveWhateverTheirCase) {
    TempFolder folder;
    const std::string spectrum = folder.Path().string();
    fs::create_directories(folder.Path() / "Pdata" / "1");
    // Eight zero bytes hold two values of four bytes each, the number asked for at the end of the
    // test.
    Put(folder.Path() / "fid", std::string(8, '\0'));
    Put(folder.Path() / "acqus", "##TITLE= a\n##$td= 4\n##$BYTORDA= 0\n##$Parent= 1\n##END=\n");
    Put(folder.Path() / "Pdata" / "1" / "procs", "##TITLE= p\n##$Parent= 2\n##$SI= 2\n##END=\n");
    Put(folder.Path() / "SpType", "TOF\n");

    const std::string pdata1 = std::string(kFolderPdata) + "/" + kFolderProcessing;
    const std::string fid = lumivane::platform::ResolveInFolderNoCase(spectrum, kFileFid);
    const std::string acqus = lumivane::platform::ResolveInFolderNoCase(spectrum, kFileAcqus);
    const std::string sptype = lumivane::platform::ResolveInFolderNoCase(spectrum, kFileSptype);
    // Several folder levels are resolved in one call, each to its spelling on disk, so the result
    // holds Pdata with a capital.
    const std::string procs =
        lumivane::platform::ResolvePathInFolderNoCase(spectrum, pdata1 + "/" + kFileProcs);
    EXPECT_EQ(fid, spectrum + "/fid");
    EXPECT_EQ(acqus, spectrum + "/acqus");
    EXPECT_EQ(sptype, spectrum + "/SpType");
    EXPECT_EQ(procs, spectrum + "/Pdata/1/procs");

    VoxenParameterMap map;
    // Both files go into one map, so the order of these two calls decides the value of Parent:
    // with procs read second it is 2, the other way round it would be 1.
    EXPECT_TRUE(CVoxenUtil::ReadParameterFile(map, acqus));
    EXPECT_TRUE(CVoxenUtil::ReadParameterFile(map, procs));
    EXPECT_EQ(map.at(kKeyParent), " 2");  // the file read last wins
    EXPECT_EQ(map.at(kKeyBytorda), " 0");
    EXPECT_EQ(map.at(kKeySi), " 2");
    EXPECT_EQ(map.count(kKeyTd), 0u);  // "td" is another key
    EXPECT_EQ(map.at("td"), " 4");
    EXPECT_EQ(CVoxenUtil::ReadSingleParameter(kKeyTd, acqus), "");

    std::string kind;
    EXPECT_TRUE(CVoxenUtil::ReadFirstLine(kind, sptype));
    EXPECT_EQ(kind, kWordTof);
    std::vector<int> values;
    CVoxenUtil::ReadRawYData(values, fid, 2, true);
    EXPECT_EQ(values, (std::vector<int>{0, 0}));
}
