/*
 * Builds small FASTCalib XML texts in memory, feeds them to a CXMLFASTCalib and checks what its
 * getters then return. Document assembles the whole text and List the constant lists inside it, so
 * a test can change one part and leave the rest valid. Parse answers for the document as a whole,
 * while a getter answers for its own part. An object carries values from one Parse to the next, so
 * independent cases use a new object.
 */
#include "omra/src/omrageneric/xml_fast_calib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using QORV::OMRA::CXMLFASTCalib;

namespace {

// The wrapper name is plural and the items carry an index from 0: kind SPC with one value puts
// SPCCalibrationConstant0 inside SPCCalibrationConstants. Values go in unescaped, so they must
// already be valid XML text.
std::string List(const std::string& kind, const std::vector<std::string>& values) {
    std::string text = "<" + kind + "CalibrationConstants>\n";
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string name = kind + "CalibrationConstant" + std::to_string(i);
        text += "<" + name + ">" + values[i] + "</" + name + ">\n";
    }
    return text + "</" + kind + "CalibrationConstants>\n";
}

const std::vector<std::string> kSpc = {"1.5", "-2.25", "3e-4", "0", "4.125"};
const std::vector<std::string> kOcp = {"10", "11", "12", "13", "14"};

// An empty uref or mass leaves its element out altogether instead of writing an empty one, and an
// empty spc or ocp does the same for a list.
std::string Document(const std::string& uref, const std::string& mass,
                     const std::string& spc = List("SPC", kSpc), const std::string& ocp = List("OCP", kOcp)) {
    std::string text = "<?xml version=\"1.0\"?>\n<FASTCalib version=\"1\">\n<Ignored>x</Ignored>\n";
    if (!uref.empty()) text += "<URefFull>" + uref + "</URefFull>\n";
    if (!mass.empty()) text += "<FASTCalibrationParentMass>" + mass + "</FASTCalibrationParentMass>\n";
    return text + "<FASTCalibrationConstants>\n" + spc + ocp + "</FASTCalibrationConstants>\n</FASTCalib>\n";
}

}  // namespace

TEST(XmlFastCalibTest, ReadsACompleteDocument) {
    CXMLFASTCalib calib;
    ASSERT_TRUE(calib.Parse(Document("20000", "1234.5678")));

    double uref = 0, mass = 0;
    // The stray 99 shows that the getter replaces old content: were the constants appended, the
    // comparison below would see six values.
    std::vector<double> spc{99}, ocp;
    ASSERT_TRUE(calib.GetURefFull(uref));
    ASSERT_TRUE(calib.GetParentMass(mass));
    ASSERT_TRUE(calib.GetSPCCalibrationConstants(spc));
    ASSERT_TRUE(calib.GetOCPCalibrationConstants(ocp));
    EXPECT_EQ(uref, 20000.0);
    EXPECT_EQ(mass, 1234.5678);
    EXPECT_EQ(spc, (std::vector<double>{1.5, -2.25, 3e-4, 0.0, 4.125}));
    EXPECT_EQ(ocp, (std::vector<double>{10, 11, 12, 13, 14}));
}

TEST(XmlFastCalibTest, NothingReadGivesFalseEverywhere) {
    // The last text is well formed and has a URefFull, but under another root, so that value must
    // not be picked up.
    for (const char* text : {"", "not xml", "<FASTCalib>", "<Other><URefFull>1</URefFull></Other>"}) {
        CXMLFASTCalib calib;
        EXPECT_FALSE(calib.Parse(text)) << text;
        double value = 7;
        std::vector<double> values{7};
        EXPECT_FALSE(calib.GetURefFull(value));
        EXPECT_FALSE(calib.GetParentMass(value));
        EXPECT_FALSE(calib.GetSPCCalibrationConstants(values));
        EXPECT_FALSE(calib.GetOCPCalibrationConstants(values));
        EXPECT_EQ(value, 7);
        EXPECT_EQ(values, std::vector<double>{7});
    }
}

TEST(XmlFastCalibTest, MissingParentMassFailsOnlyThatPart) {
    CXMLFASTCalib calib;
    EXPECT_FALSE(calib.Parse(Document("20000", "")));
    double value = 0;
    std::vector<double> values;
    EXPECT_FALSE(calib.GetParentMass(value));
    EXPECT_TRUE(calib.GetURefFull(value));
    EXPECT_TRUE(calib.GetSPCCalibrationConstants(values));
    EXPECT_TRUE(calib.GetOCPCalibrationConstants(values));
}

TEST(XmlFastCalibTest, NegativeValueIsReadButNotGiven) {
    CXMLFASTCalib calib;
    // Reading -5 succeeds, so Parse returns true; the refusal shows only in the getter, which
    // leaves the 3 in place.
    EXPECT_TRUE(calib.Parse(Document("-5", "1000")));
    double value = 3;
    EXPECT_FALSE(calib.GetURefFull(value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(calib.GetParentMass(value));
}

TEST(XmlFastCalibTest, ConvertsOnlyTextThatIsANumberAsAWhole) {
    // The accepted texts all stand for 12.5, so one expected value serves them: 1.25e1 and 125e-1
    // both come to it. XML line-end handling turns a raw \r\n into \n, whereas character reference
    // 13 puts a real carriage return into the text.
    const struct {
        const char* text;
        bool converts;
    } cases[] = {
        {" 12.5 \n", true},
        {"\n 12.5 \n", true},
        {"\t12.5\t", true},
        {"\r\n12.5\r\n", true},
        {"+12.5", true},
        {"1.25e1", true},
        {"12.5 kV", false},
        {"", false},
        {" \t ", false},
        {"12.5&#13;", false},
        {"\n\n12.5", false},
        {"12,5", false},
        {"nan", false},
        {"inf", false},
        {"1e999", false},
        {"0x10", false},
        {"+-12.5", false},
        {"12.5.1", false},
        // '+' once only; no infinity even with a sign; a value below the smallest double is
        // refused rather than read as zero; an exponent needs digits.
        {"+", false},
        {"++12.5", false},
        {"+inf", false},
        {"1e-400", false},
        {"12.5e", false},
        {"125e-1", true},
    };
    for (const auto& c : cases) {
        CXMLFASTCalib calib;
        calib.Parse(Document(c.text, "1000"));
        double value = -1;
        EXPECT_EQ(calib.GetURefFull(value), c.converts) << '"' << c.text << '"';
        if (c.converts) {
            EXPECT_EQ(value, 12.5) << '"' << c.text << '"';
        }
    }
}

TEST(XmlFastCalibTest, ConstantsMustBeCompleteNumbersInOrder) {
    // The first case holds all five constants and fails on order alone; the second has indexes 0
    // to 3 and lacks 4.
    const struct {
        const char* what;
        // Held as std::string because List returns a temporary; a pointer into it would dangle
        // once the array is built.
        std::string spc;
    } cases[] = {
        {"out of order",
         "<SPCCalibrationConstants><SPCCalibrationConstant1>2</SPCCalibrationConstant1>"
         "<SPCCalibrationConstant0>1</SPCCalibrationConstant0><SPCCalibrationConstant2>3</"
         "SPCCalibrationConstant2>"
         "<SPCCalibrationConstant3>4</SPCCalibrationConstant3><SPCCalibrationConstant4>5</"
         "SPCCalibrationConstant4>"
         "</SPCCalibrationConstants>"},
        {"one missing", List("SPC", {"1", "2", "3", "4"})},
        {"one not a number", List("SPC", {"1", "2", "x", "4", "5"})},
        {"list missing", ""},
    };
    for (const auto& c : cases) {
        CXMLFASTCalib calib;
        EXPECT_FALSE(calib.Parse(Document("1", "2", c.spc))) << c.what;
        std::vector<double> values{7};
        EXPECT_FALSE(calib.GetSPCCalibrationConstants(values)) << c.what;
        // Must come before the OCP call, which writes its own constants into the same vector.
        EXPECT_EQ(values, std::vector<double>{7}) << c.what;
        EXPECT_TRUE(calib.GetOCPCalibrationConstants(values)) << c.what;
    }

    // Other elements between the constants are passed over.
    CXMLFASTCalib calib;
    const std::string spc =
        "<SPCCalibrationConstants><Note/><SPCCalibrationConstant0>1</SPCCalibrationConstant0><Note/>"
        "<SPCCalibrationConstant1>2</SPCCalibrationConstant1><SPCCalibrationConstant2>3</"
        "SPCCalibrationConstant2>"
        "<SPCCalibrationConstant3>4</SPCCalibrationConstant3><SPCCalibrationConstant4>5</"
        "SPCCalibrationConstant4>"
        "</SPCCalibrationConstants>";
    EXPECT_TRUE(calib.Parse(Document("1", "2", spc)));
}

TEST(XmlFastCalibTest, FailedPartKeepsTheValueReadBefore) {
    CXMLFASTCalib calib;
    ASSERT_TRUE(calib.Parse(Document("20000", "500")));
    // Two kinds of failure at once: URefFull is present but not a number, and the parent mass is
    // absent. Neither may clear what the first Parse stored.
    EXPECT_FALSE(calib.Parse(Document("12.5 kV", "")));
    double value = 0;
    ASSERT_TRUE(calib.GetURefFull(value));
    EXPECT_EQ(value, 20000);
    ASSERT_TRUE(calib.GetParentMass(value));
    EXPECT_EQ(value, 500);
}
