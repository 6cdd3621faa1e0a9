// The OBO ontology reader over the hand-made files of tests/support/obo/, whose term names are
// the tests' own, and over generated texts that stress its line handling.

#include "app/mzml/obo_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/files/file_io.h"
#include "tests/support/temp_folder.h"

namespace {

using QORV::LMV::COboReader;

// LMV_TEST_OBO_DIR must be defined as a string when this is compiled. It needs no trailing slash,
// since Fixture adds one.
const std::string kFixtures = LMV_TEST_OBO_DIR;

std::string Fixture(const char* name) { return kFixtures + "/" + name; }

// Checks lookup from accession to name, including the hop from an obsolete term to its
// replacement. The load status is asserted first because without the fixture nearly every row
// would fail for the same reason.
TEST(OboReader, FindsNamesFollowingReplacements) {
    const COboReader reader(Fixture("edge_cases.obo"));
    ASSERT_EQ(reader.GetLoadStatus(), COboReader::LoadStatus::Loaded);
    struct Case {
        const char* accession;
        const char* name;
    };
    // An empty expected name means that the lookup gives nothing, which covers unknown ids,
    // typedefs and replacement cycles alike. An obsolete term with no replacement still answers
    // with its own name.
    const Case cases[] = {
        {"MS:0000000", "Quixote Root Vocabulary"},  // the vocabulary's full name
        {"QX:0000001", "lantern count"},            // the first of two stanzas with this id
        {"QX:0000002", "capital obsolete"},         // "True" is not "true": not obsolete
        {"QX:0000003", "lantern count"},            // two replacements, the first with a comment
        {"QX:0000004", "lantern count"},
        {"QX:0000005", "retired without heir"},
        {"QX:0000006", ""},  // a cycle of replacements gives up
        {"QX:0000007", ""},
        {"X:0000009", "squeezed id"},  // "id:QX..." loses the character after the colon
        {"QX:0000009", ""},
        {"QX:0000010", "tabbed tail"},  // trailing tabs and blanks are not part of values
        {"part_of", ""},                // a typedef is not a term
        {"QX:0000011", "last line without a line feed"},
        {"QX:9999999", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reader.FindTerm(c.accession), c.name) << c.accession;
    }
}

TEST(OboReader, KeepsHeaderAndTermFields) {
    const COboReader reader(Fixture("edge_cases.obo"));
    EXPECT_EQ(reader.id, "QX");  // the first namespace remark
    EXPECT_EQ(reader.version, "7.7-fixture");
    EXPECT_EQ(reader.releaseDate, "02:03:2004");
    EXPECT_EQ(reader.fullName, "");
    EXPECT_EQ(reader.uri, "");
    EXPECT_EQ(reader.path, Fixture("edge_cases.obo"));
    // An assertion rather than an expectation, because the fixed indexes below, up to terms[11],
    // would read past the end of a shorter list.
    ASSERT_EQ(reader.terms.size(), 12u);  // the stanza without an id is dropped
    for (const auto& term : reader.terms) EXPECT_NE(term.name, "stanza without an id");

    // Terms stay in file order, so the indexes here follow the stanzas of the fixture. The synonym
    // field holds one value and a later tag overwrites an earlier one, while def keeps its quotes
    // and brackets as written.
    const auto& lantern = reader.terms[1];
    EXPECT_EQ(lantern.synonym, "\"last synonym\" EXACT []");
    EXPECT_EQ(lantern.def, "\"A count of lanterns.\" [QX:def, \"quoted\"]");
    EXPECT_FALSE(lantern.isObsolete);
    EXPECT_FALSE(reader.terms[2].isObsolete);
    // The replacement is stored even though the term is not obsolete, so the flag and not this
    // field decides whether a lookup moves on.
    EXPECT_EQ(reader.terms[2].replacedBy, "QX:0000001");
    EXPECT_TRUE(reader.terms[3].isObsolete);
    // The field keeps the text after the accession, so FindTerm has to separate the two when it
    // follows the replacement.
    EXPECT_EQ(reader.terms[3].replacedBy, "QX:0000004 ! a comment after the accession");

    const auto& tabbed = reader.terms[10];
    EXPECT_EQ(tabbed.id, "QX:0000010");
    EXPECT_EQ(tabbed.def, "");  // "def:" alone, and reading went on
    EXPECT_EQ(tabbed.synonym, "after the empty tag");
    EXPECT_EQ(reader.terms[11].id, "QX:0000011");
}

// A carriage return left on a value would make these comparisons fail, for example "carriage root"
// with a trailing CR.
TEST(OboReader, ReadsCrLfLinesAndTakesTheDataVersion) {
    const COboReader reader(Fixture("crlf.obo"));
    EXPECT_EQ(reader.id, "QZ");
    EXPECT_EQ(reader.version, "2.5-crlf");  // no version remark
    EXPECT_EQ(reader.FindTerm("QZ:0000000"), "carriage root");
    EXPECT_EQ(reader.FindTerm("QZ:0000031"), "carriage minute");
}

TEST(OboReader, PathsWithoutAReadableFileGiveAnEmptyReader) {
    lumivane::test::TempFolder folder;
    const std::string fifo = (folder.Path() / "fifo.obo").string();
    // Opening a FIFO for reading normally blocks until a writer opens it, and no writer ever comes
    // here, so a plain blocking open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        COboReader::LoadStatus status;
    };
    const Case cases[] = {
        {"", COboReader::LoadStatus::NotFound},
        {(folder.Path() / "missing.obo").string(), COboReader::LoadStatus::NotFound},
        {folder.Path().string(), COboReader::LoadStatus::NotFound},  // a folder
        {fifo, COboReader::LoadStatus::Unreadable},                  // never waits for a writer
    };
    for (const Case& c : cases) {
        const COboReader reader(c.path);
        EXPECT_EQ(reader.GetLoadStatus(), c.status) << c.path;
        EXPECT_EQ(reader.path, c.path);
        EXPECT_TRUE(reader.terms.empty());
        EXPECT_EQ(reader.id, "");
        EXPECT_EQ(reader.version, "");
        EXPECT_EQ(reader.FindTerm("QX:0000000"), "");
    }
    // The error text has to name the path that could not be read.
    EXPECT_NE(COboReader(fifo).GetLoadError().find(fifo), std::string::npos);
}

TEST(OboReader, MalformedTextNeverBreaksReading) {
    const std::string longName(100000, 'n');
    struct Case {
        std::string text;
        std::string accession;
        std::string name;
    };
    // The row with a null character passes its length because a plain literal would end at the
    // null. The count is 7 for the stanza line, 8 for the id line, 6 for "name: " and 3 for the
    // value, 24 in all, which leaves out the final line feed.
    const Case cases[] = {
        {"", "A:1", ""},
        {"\r\n\n\r\n", "A:1", ""},
        {"[Term]\nid: A:1\nname: " + longName + "\n", "A:1", longName},  // read whole
        {std::string("[Term]\nid: A:1\nname: a\0b\n", 24), "A:1", std::string("a\0b", 3)},
        {"[\n]\n:\n[]\nremark:\nremark: namespace:\n[Term]\nid: A:1\nname: kept", "A:1", "kept"},
        {"[Term]\nid: A:1\nname: x\n[Term]\n[Term]\nid\nname\n", "A:1", "x"},
        {"id: A:1\nname: header lines are no term\n[Term]\n", "A:1", ""},
        {"[Term]\nid: A:1\nname: self\nis_obsolete: true\nreplaced_by: A:1\n", "A:1", ""},
        {"[Term]\nid: A:1\nname: blank heir\nis_obsolete: true\nreplaced_by: \n", "A:1", "blank heir"},
        {"[Term]\nid: A:1\r\r\nname: cr\n", "A:1\r", "cr"},  // only one CR belongs to the line end
    };
    for (const Case& c : cases) {
        const COboReader reader = COboReader::FromText(c.text);
        // The label is cut to 60 characters so that the row with the 100000-character name does
        // not flood it.
        EXPECT_EQ(reader.FindTerm(c.accession), c.name) << c.text.substr(0, 60);
    }
}

TEST(OboReader, FollowsLongChainsAndEndsCycles) {
    std::string chain;
    for (int i = 0; i < 5000; ++i) {
        chain += "[Term]\nid: C:" + std::to_string(i) + "\nname: link " + std::to_string(i) + "\n";
        // The last link, 4999, gets no replacement and is not obsolete, so a lookup of C:0 makes
        // 4999 hops and ends there. A lower cap on hops would fail the test.
        if (i + 1 < 5000) chain += "is_obsolete: true\nreplaced_by: C:" + std::to_string(i + 1) + "\n";
    }
    const COboReader reader = COboReader::FromText(chain);
    EXPECT_EQ(reader.FindTerm("C:0"), "link 4999");

    std::string cycle;
    for (int i = 0; i < 3; ++i) {
        // The remainder closes the ring: 0 leads to 1, 1 to 2, and 2 back to 0 as 3 % 3. A lookup
        // that did not notice the cycle would never return.
        cycle += "[Term]\nid: R:" + std::to_string(i) +
                 "\nname: r\nis_obsolete: true\nreplaced_by: R:" + std::to_string((i + 1) % 3) + "\n";
    }
    EXPECT_EQ(COboReader::FromText(cycle).FindTerm("R:0"), "");
}

TEST(OboReader, EveryPrefixOfAFileReads) {
    std::string text;
    // ReadFile returns a value that tests false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(lumivane::platform::ReadFile(Fixture("edge_cases.obo"), 1 << 20, text));
    // The bound is inclusive, so both the empty text and the whole file are read. Each cut may
    // fall inside a tag, an id or a line end.
    for (std::size_t size = 0; size <= text.size(); ++size) {
        const COboReader reader = COboReader::FromText(std::string_view(text).substr(0, size));
        // A cut can only lose stanzas, so the full file's 12 terms are the ceiling. The lookup's
        // answer depends on the cut and is discarded; it only has to return, even when a
        // replacement's accession is truncated or its target is absent.
        EXPECT_LE(reader.terms.size(), 12u);
        (void)reader.FindTerm("QX:0000003");
    }
}

}  // namespace
