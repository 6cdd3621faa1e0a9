/*
 * Holds the peak-list XML class to its exact file text, its conversion rules and its failures.
 * Most tests either build a document through the setters and flush it, or write XML into a
 * temporary folder and load it, then compare bytes, getter results or exceptions. Getters hand
 * values back through reference arguments: true means a value was delivered, false that the
 * attribute is absent, and an unreadable attribute or a wrong root element throws. Arguments
 * therefore start with marker values, which show whether a call touched them.
 */
#include "backends/voxen/peaklist/xml_peak_list.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "omra/src/omrabase/omra_exception.h"
#include "tests/support/scoped_file_size_limit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_folder_builder.h"

using namespace QORV::OMRA;
using lumivane::test::ScopedFileSizeLimit;
using lumivane::test::TempFolder;
using lumivane::test::WriteTestFile;
namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that the "\r\n" line ends and single encoded bytes reach the comparison
// unchanged. A file that cannot be opened yields an empty string rather than an error.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The map sorts its names bytewise, so the order in which a test lists the values has no influence
// on the peak.
CAttribMap<double> Peak(std::map<std::string, double> values) {
    return CAttribMap<double>(std::move(values));
}

// Googletest builds a new fixture for each test, so the folder starts afresh and the file counter
// starts at 0 every time.
class PeakListTest : public ::testing::Test {
protected:
    /// A peak list loaded from a file holding `xml`.
    CXMLPeakList Loaded(const std::string& xml) {
        // The counter gives pl0.xml, pl1.xml and so on, so a test that loads many documents in a
        // loop never overwrites an earlier one.
        const fs::path path = m_folder.Path() / ("pl" + std::to_string(m_count++) + ".xml");
        WriteTestFile(path, xml);
        CXMLPeakList list(CXMLPeakList::kOpenExisting);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(list.Load(path.string()));
        return list;
    }
    // The attributes are pasted in unescaped, so callers supply the quotes and any entities
    // themselves. The root has no version unless the caller names one.
    CXMLPeakList WithRoot(const std::string& attributes) {
        return Loaded("<?xml version=\"1.0\"?>\r\n<pklist " + attributes + "/>\r\n");
    }

    TempFolder m_folder;
    int m_count = 0;
};

}  // namespace

TEST_F(PeakListTest, NewDocumentFlushedHoldsOnlyTheVersionedRoot) {
    const fs::path path = m_folder.Path() / "PEAKLIST.XML";
    EXPECT_TRUE(CXMLPeakList(CXMLPeakList::kNewDocument).Flush(path.string()));
    EXPECT_EQ(ReadText(path), "<?xml version=\"1.0\"?>\r\n<pklist version=\"1.0\"/>\r\n");

    CXMLPeakList reread(CXMLPeakList::kOpenExisting);
    ASSERT_TRUE(reread.Load(path.string()));
    int32_t count = -1;
    // An empty list still answers true with 0; the start value -1 proves that the 0 was written.
    // The missing creator below answers false instead and leaves its argument alone.
    EXPECT_TRUE(reread.GetNumberOfPeaks(count));
    EXPECT_EQ(count, 0);
    std::string creator = "untouched";
    EXPECT_FALSE(reread.GetCreator(creator));
    EXPECT_EQ(creator, "untouched");
}

TEST_F(PeakListTest, WritesTheFixedTextFormsAndReadsThemBack) {
    CXMLPeakList list(CXMLPeakList::kNewDocument);
    // The attributes appear in the file after the version in the order of these calls, so moving a
    // setter changes the expected text.
    EXPECT_TRUE(list.SetParentMass(500.0));
    EXPECT_TRUE(list.SetCreator("a<b"));
    EXPECT_TRUE(list.SetNumberOfSummedSpectra(12));
    EXPECT_TRUE(list.SetFragmentAllFlag(true));
    EXPECT_TRUE(list.SetFragmentNonFlag(false));
    EXPECT_TRUE(list.SetParentCharge(-2));
    // Ordinary values get 16 significant digits, while "meth" and "type" are cut to whole numbers:
    // 2.7 becomes 2 and -3.9 becomes -3. 1e20 is too large for plain digits at that precision and
    // switches to the exponent form.
    EXPECT_TRUE(
        list.SetAllPeaks({Peak({{"reli", 12.25}, {"mass", 1.5}, {"meth", 2.7}, {"type", -3.9}, {"Zeta", 0}}),
                          Peak({{"mass", 1e20}})}));
    const fs::path path = m_folder.Path() / "peaklist.xml";
    ASSERT_TRUE(list.Flush(path.string()));
    // Children in byte order of their names (upper case first).
    EXPECT_EQ(ReadText(path),
              "<?xml version=\"1.0\"?>\r\n"
              "<pklist version=\"1.0\" parentmass=\"500.00000\" creator=\"a&lt;b\" shots=\"12\" "
              "fragmentall=\"1\" fragmentnone=\"0\" parentcharge=\"-2\">\r\n"
              "<pk>\r\n"
              "<Zeta>0.000000000000000</Zeta>\r\n"
              "<mass>1.500000000000000</mass>\r\n"
              "<meth>2</meth>\r\n"
              "<reli>12.25000000000000</reli>\r\n"
              "<type>-3</type>\r\n"
              "</pk>\r\n"
              "<pk>\r\n"
              "<mass>1.000000000000000e+20</mass>\r\n"
              "</pk>\r\n"
              "</pklist>\r\n");

    CXMLPeakList reread(CXMLPeakList::kOpenExisting);
    ASSERT_TRUE(reread.Load(path.string()));
    std::vector<CAttribMap<double>> peaks;
    ASSERT_TRUE(reread.GetAllPeaks(peaks));
    ASSERT_EQ(peaks.size(), 2u);
    // The fractions of "meth" and "type" are lost in the file, so the reread peak holds 2 and -3,
    // not the values that were set.
    EXPECT_EQ(peaks[0].GetAttribs(),
              (std::map<std::string, double>{
                  {"Zeta", 0}, {"mass", 1.5}, {"meth", 2}, {"reli", 12.25}, {"type", -3}}));
    EXPECT_EQ(peaks[1].GetAttribs(), (std::map<std::string, double>{{"mass", 1e20}}));
    double mass = 0;
    EXPECT_TRUE(reread.GetParentMass(mass));
    EXPECT_EQ(mass, 500.0);
    std::string creator;
    EXPECT_TRUE(reread.GetCreator(creator));
    EXPECT_EQ(creator, "a<b");
}

TEST(PeakValueText, IntegerNamesTruncateTowardZero) {
    EXPECT_EQ(CXMLPeakList::PeakValueText("meth", 2.7), "2");
    // A negative fraction loses its sign as well: -0.5 gives "0", not "-0".
    EXPECT_EQ(CXMLPeakList::PeakValueText("type", -0.5), "0");
    // The value goes far beyond any 32-bit or 64-bit integer, yet must come out as the full digits
    // of the double nearest to 1e30.
    EXPECT_EQ(CXMLPeakList::PeakValueText("type", 1e30), "1000000000000000019884624838656");
    EXPECT_EQ(CXMLPeakList::PeakValueText("meth", std::numeric_limits<double>::quiet_NaN()), "nan");
    // The zero before the point is not a significant digit, so 0.125 is filled up to 16 decimals.
    EXPECT_EQ(CXMLPeakList::PeakValueText("width", 0.125), "0.1250000000000000");
}

TEST_F(PeakListTest, IntegerAttributesConvertAsAWhole) {
    // The value column counts only in rows that convert. The last row is one above the int32_t
    // maximum of 2147483647, so overflow is refused like malformed text.
    const struct {
        const char* text;
        bool converts;
        int32_t value;
    } cases[] = {{"12", true, 12},  {"+12", true, 12},       {"-3", true, -3},  {"0012", true, 12},
                 {"12x", false, 0}, {" 12", false, 0},       {"1.5", false, 0}, {"+-1", false, 0},
                 {"x", false, 0},   {"2147483648", false, 0}};
    for (const auto& c : cases) {
        auto list = WithRoot(std::string("shots=\"") + c.text + "\" parentcharge=\"" + c.text + "\"");
        // 77 matches no expected value, so a getter that answers true without storing a result is
        // caught.
        int32_t shots = 77;
        int32_t charge = 77;
        if (c.converts) {
            EXPECT_TRUE(list.GetNumberOfSummedSpectra(shots)) << c.text;
            EXPECT_TRUE(list.GetParentCharge(charge)) << c.text;
            EXPECT_EQ(shots, c.value) << c.text;
            EXPECT_EQ(charge, c.value) << c.text;
        } else {
            EXPECT_THROW(list.GetNumberOfSummedSpectra(shots), boost::bad_lexical_cast) << c.text;
            EXPECT_THROW(list.GetParentCharge(charge), boost::bad_lexical_cast) << c.text;
        }
    }
    // An absent attribute is no conversion error: the getter answers false and the 77 stays.
    auto absent = WithRoot("version=\"1.0\"");
    int32_t shots = 77;
    EXPECT_FALSE(absent.GetNumberOfSummedSpectra(shots));
    EXPECT_EQ(shots, 77);
}

TEST_F(PeakListTest, FlagsAndParentMassConvertAsAWhole) {
    // Leading zeros and one sign are accepted as long as the number is 0 or 1, so "-0" is false
    // but "-1" throws. Words and trailing blanks throw too.
    const struct {
        const char* text;
        int expected;  // 0 or 1, -1 for the conversion error
    } flags[] = {{"001", 1},  {"1", 1},  {"+1", 1},  {"0", 0},     {"-0", 0},
                 {"+000", 0}, {"2", -1}, {"-1", -1}, {"true", -1}, {"1 ", -1}};
    for (const auto& c : flags) {
        auto list = WithRoot(std::string("fragmentall=\"") + c.text + "\" fragmentnone=\"" + c.text + "\"");
        bool all = false;
        bool none = false;
        if (c.expected < 0) {
            EXPECT_THROW(list.GetFragmentAllFlag(all), boost::bad_lexical_cast) << c.text;
            EXPECT_THROW(list.GetFragmentNonFlag(none), boost::bad_lexical_cast) << c.text;
        } else {
            EXPECT_TRUE(list.GetFragmentAllFlag(all)) << c.text;
            EXPECT_TRUE(list.GetFragmentNonFlag(none)) << c.text;
            EXPECT_EQ(all, c.expected == 1) << c.text;
            EXPECT_EQ(none, c.expected == 1) << c.text;
        }
    }
    double mass = 0;
    EXPECT_TRUE(WithRoot("parentmass=\"+1e3\"").GetParentMass(mass));
    EXPECT_EQ(mass, 1000.0);
    EXPECT_THROW(WithRoot("parentmass=\"812.5 Da\"").GetParentMass(mass), boost::bad_lexical_cast);
    // 1e999 exceeds the range of a double and throws instead of becoming infinity. After both
    // throws the mass still holds the 1000 read before.
    EXPECT_THROW(WithRoot("parentmass=\"1e999\"").GetParentMass(mass), boost::bad_lexical_cast);
    EXPECT_EQ(mass, 1000.0);
}

TEST_F(PeakListTest, PeaksSkipChildrenThatAreNoNumbers) {
    auto list = Loaded(
        "<pklist><pk><mass>1</mass><noise>n/a</noise><mass>\n 2.5\t\n</mass><s2n>+7</s2n></pk>"
        "<other><mass>9</mass></other><pk/></pklist>");
    // The vector starts with one peak to show that GetAllPeaks adds to what the caller passes in
    // and does not clear it.
    std::vector<CAttribMap<double>> peaks = {Peak({{"kept", 1}})};
    ASSERT_TRUE(list.GetAllPeaks(peaks));
    ASSERT_EQ(peaks.size(), 3u);  // appended
    // "n/a" is dropped without an error, and the second mass replaces the first, giving 2.5
    // instead of 1. Whitespace around a peak value is tolerated, unlike in the root attributes.
    EXPECT_EQ(peaks[1].GetAttribs(), (std::map<std::string, double>{{"mass", 2.5}, {"s2n", 7}}));
    EXPECT_TRUE(peaks[2].GetAttribs().empty());
    int32_t count = 0;
    EXPECT_TRUE(list.GetNumberOfPeaks(count));
    // Only the pk children of the root count, so the element "other" adds nothing, and the empty
    // pk counts although it has no values.
    EXPECT_EQ(count, 2);
}

TEST_F(PeakListTest, EveryOperationWithoutTheRootNamesItself) {
    int32_t number = 0;
    double real = 0;
    bool flag = false;
    std::string text;
    std::vector<CAttribMap<double>> peaks;
    // Each name must match the method called beside it, since it is compared with the exception
    // text, for example "CXMLPeakList::GetCreator". The lambdas drop the return value because only
    // the exception matters.
    const std::vector<std::pair<std::string, std::function<void(CXMLPeakList&)>>> operations = {
        {"GetNumberOfPeaks", [&](CXMLPeakList& l) { l.GetNumberOfPeaks(number); }},
        {"GetCreator", [&](CXMLPeakList& l) { l.GetCreator(text); }},
        {"GetDateTime", [&](CXMLPeakList& l) { l.GetDateTime(text); }},
        {"GetNumberOfSummedSpectra", [&](CXMLPeakList& l) { l.GetNumberOfSummedSpectra(number); }},
        {"GetSpectrumID", [&](CXMLPeakList& l) { l.GetSpectrumID(text); }},
        {"GetParentMass", [&](CXMLPeakList& l) { l.GetParentMass(real); }},
        {"GetParentCharge", [&](CXMLPeakList& l) { l.GetParentCharge(number); }},
        {"GetFragmentAllFlag", [&](CXMLPeakList& l) { l.GetFragmentAllFlag(flag); }},
        {"GetFragmentNonFlag", [&](CXMLPeakList& l) { l.GetFragmentNonFlag(flag); }},
        {"GetAllPeaks", [&](CXMLPeakList& l) { l.GetAllPeaks(peaks); }},
        {"SetCreator", [&](CXMLPeakList& l) { l.SetCreator("x"); }},
        {"SetParentMass", [&](CXMLPeakList& l) { l.SetParentMass(1.0); }},
        {"SetFragmentNonFlag", [&](CXMLPeakList& l) { l.SetFragmentNonFlag(true); }},
        {"SetAllPeaks", [&](CXMLPeakList& l) { l.SetAllPeaks({}); }},
    };
    // The document is well formed and even has shots and a pk, so loading succeeds; only the root
    // name differs from "pklist".
    auto list = Loaded("<peaklist shots=\"3\"><pk/></peaklist>");
    for (const auto& [name, operation] : operations) {
        try {
            operation(list);
            // Records a failure without leaving the loop, so the remaining operations are still
            // tried.
            ADD_FAILURE() << name << " answered";
        } catch (const COMRAXMLException& error) {
            EXPECT_EQ(error.GetErrorCode(), 81) << name;
            EXPECT_EQ(std::string(error.what()), "CXMLPeakList::" + name);
        }
    }
    // An empty document (open mode 1 before Load) has no root either.
    CXMLPeakList empty(CXMLPeakList::kOpenExisting);
    EXPECT_THROW(empty.GetNumberOfPeaks(number), COMRAXMLException);
}

TEST_F(PeakListTest, LoadFailuresNameTheFile) {
    const fs::path broken = m_folder.Path() / "broken.xml";
    WriteTestFile(broken, "<pklist><pk></pklist>");
    // Three ways to fail: malformed XML, a file that does not exist, and a folder in place of a
    // file. All give the same error code, with the bare path as the text.
    for (const fs::path& path : {broken, m_folder.Path() / "missing.xml", m_folder.Path()}) {
        CXMLPeakList list(CXMLPeakList::kOpenExisting);
        try {
            list.Load(path.string());
            ADD_FAILURE() << path << " loaded";
        } catch (const COMRAXMLException& error) {
            EXPECT_EQ(error.GetErrorCode(), 81);
            EXPECT_EQ(std::string(error.what()), path.string());
        }
    }
}

TEST_F(PeakListTest, SetAllPeaksReplacesThePeaks) {
    auto list = Loaded("<pklist><pk><mass>1</mass></pk><keep/><pk/></pklist>");
    EXPECT_TRUE(list.SetAllPeaks({}));
    int32_t count = -1;
    list.GetNumberOfPeaks(count);
    EXPECT_EQ(count, 0);

    EXPECT_TRUE(list.AddPeak(Peak({{"mass", 3}})));
    // A name that XML cannot carry refuses the whole peak and leaves the others.
    EXPECT_THROW(list.AddPeak(Peak({{"a", 1}, {"not a name", 2}})), COMRAXMLException);
    std::vector<CAttribMap<double>> peaks;
    list.GetAllPeaks(peaks);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].GetAttribs(), (std::map<std::string, double>{{"mass", 3}}));
}

TEST_F(PeakListTest, FailedFlushLeavesTheOldFile) {
    const fs::path path = m_folder.Path() / "PEAKLIST.XML";
    WriteTestFile(path, "old");
    CXMLPeakList list(CXMLPeakList::kNewDocument);
    // The mass elements alone take 30 bytes each, about 6000 for 200 peaks, which is well beyond
    // the limit of 1024 set below.
    std::vector<CAttribMap<double>> peaks(200, Peak({{"mass", 1.25}, {"absi", 7}}));
    ASSERT_TRUE(list.SetAllPeaks(peaks));
    {
        ScopedFileSizeLimit limit(1024);
        // Without a limit in force the flush would succeed, so the test stops here instead of
        // reporting a misleading failure.
        ASSERT_TRUE(limit.Applied());
        try {
            list.Flush(path.string());
            ADD_FAILURE() << "flushed";
        } catch (const COMRAFileException& error) {
            EXPECT_EQ(error.GetErrorCode(), 115);
            EXPECT_EQ(error.GetFileName(), path.string());
            EXPECT_EQ(std::string(error.what()),
                      "error flushing xml peak list (file: " + path.string() + ")");
        }
    }
    EXPECT_EQ(ReadText(path), "old");
    // The old file must be the only entry in the folder, so a failed flush may not leave a partial
    // or temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), fs::directory_iterator()), 1);
}

TEST_F(PeakListTest, FlushKeepsTheDeclaredEncoding) {
    // The byte e9 is an accented e in ISO-8859-1. The getter returns it as the two UTF-8 bytes c3
    // a9, and the flush turns it back into the single byte.
    auto list = Loaded("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><pklist creator=\"caf\xe9\"/>");
    std::string creator;
    ASSERT_TRUE(list.GetCreator(creator));
    EXPECT_EQ(creator, "caf\xc3\xa9");
    const fs::path path = m_folder.Path() / "latin1.xml";
    ASSERT_TRUE(list.Flush(path.string()));
    // The loaded text had no line breaks; the flush adds "\r\n" after the declaration and the
    // root, but no version attribute.
    EXPECT_EQ(ReadText(path),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<pklist creator=\"caf\xe9\"/>\r\n");
}
