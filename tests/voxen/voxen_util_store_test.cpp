/*
 * Stores values in a CKeltraIoTOF writer through the CVoxenUtil functions and reads them back as
 * the text the parameter file would hold. Each test builds its own writers, and within a test
 * several steps often share one, so what an earlier store left behind can be asserted after a
 * later refusal. Refusals take different forms: typed stores throw a content error naming key and
 * value, raw stores pass over the entry, the calibration text has its own exception, and the
 * constant setters answer false. The last tests cover the map derived from a spectrum type code
 * and its way through the raw store.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/writer/keltra_io_tof.h"
#include "backends/voxen/writer/voxen_compatibility_collection.h"
#include "omra/src/omrabase/omra_exception.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;

namespace {

/// The text the parameter file would hold for element `index` of `key`; "?" for an unknown key.
std::string Value(CKeltraIoTOF& writer, const char* key, int index = 0) {
    // A null text from the writer also reads as "?". The text may point into the local buffer, so
    // it is copied into the returned string before the buffer goes out of scope.
    const CKeltraParDef def = writer.Parameters().GetParDef(key);
    if (!def) return "?";
    char buffer[CKeltraPar::kValueTextBytes];
    const char* text = writer.Parameters().getEnuName(def, index, buffer, sizeof buffer);
    return text != nullptr ? text : "?";
}

/// Runs `store` and returns the message of the content error 18 it raises ("" when none).
std::string NotSavedMessage(const std::function<void()>& store) {
    // COMRAContentException is the one type caught here; any other exception leaves the helper and
    // fails the calling test. Since "" stands for a store that went through, refused and accepted
    // cases can be compared in the same way.
    try {
        store();
    } catch (const COMRAContentException& error) {
        EXPECT_EQ(error.GetErrorCode(), OmraError::VoxenParameterNotSaved);
        return error.GetMessage();
    }
    return "";
}

}  // namespace

TEST(VoxenUtilStore, StoresEachTypedMapInItsParameters) {
    CKeltraIoTOF writer(0);
    // One writer takes all four maps, so the reads below also show that a later store leaves the
    // earlier keys alone. The texts come back in the file's form: a string gains angle brackets,
    // -2.0 loses its fraction, and 7.6 becomes 8 in TD.
    CVoxenUtil::StoreDoubleParameters(writer, {{"ML1", 1234.5}, {"TD", 7.6}});
    CVoxenUtil::StoreStringParameters(writer, {{"ACQMETH", "method one"}, {"CurrSpecFile", "/x/y/z"}});
    CVoxenUtil::StoreDoubleArrayParameters(writer, {{"HPCal", {1.5, -2.0, 3.25}}});
    CVoxenUtil::StoreStringArrayParameters(writer, {{"CALMR", {"4", "5"}}});
    EXPECT_EQ(Value(writer, "ML1"), "1234.5");
    EXPECT_EQ(Value(writer, "TD"), "8");  // an integer parameter rounds
    EXPECT_EQ(Value(writer, "ACQMETH"), "<method one>");
    EXPECT_EQ(Value(writer, "HPCal", 0), "1.5");
    EXPECT_EQ(Value(writer, "HPCal", 1), "-2");
    EXPECT_EQ(Value(writer, "HPCal", 2), "3.25");
    EXPECT_EQ(Value(writer, "CALMR", 1), "5");
}

TEST(VoxenUtilStore, UnknownKeysAreErrorsExceptForRawTextsAndTheSpectrumFile) {
    CKeltraIoTOF writer(0);
    // The lambdas hold the writer by reference and run later, in the loop, so it has to outlive
    // this table. An empty expected message marks a store that must pass without an error.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] {
             CVoxenUtil::StoreDoubleParameters(writer, {{"NOPE", 0.125}});
         },
         "The parameter NOPE, value = 0.125 cannot be saved"},
        {[&] {
             // The message prints a double with six significant digits, so 1234567.0 appears as
             // 1.23457e+06 and the exact value cannot be recovered from the text.
             CVoxenUtil::StoreDoubleParameters(writer, {{"NOPE", 1234567.0}});
         },
         "The parameter NOPE, value = 1.23457e+06 cannot be saved"},
        {[&] {
             CVoxenUtil::StoreStringParameters(writer, {{"NOPE", "abc"}});
         },
         "The parameter NOPE, value = abc cannot be saved"},
        {[&] {
             CVoxenUtil::StoreDoubleArrayParameters(writer, {{"NOPE", {2.5}}});
         },
         "The parameter NOPE, value = 2.5 cannot be saved"},
        {[&] {
             CVoxenUtil::StoreStringArrayParameters(writer, {{"NOPE", {"w"}}});
         },
         "The parameter NOPE, value = w cannot be saved"},
        // An element beyond the list's area names the element.
        {[&] {
             // PDELAY takes four elements here, indexes 0 to 3. The value 5 at index 4 is the
             // first one refused, and the message quotes that element instead of the whole list.
             CVoxenUtil::StoreDoubleArrayParameters(writer, {{"PDELAY", {1, 2, 3, 4, 5}}});
         },
         "The parameter PDELAY, value = 5 cannot be saved"},
        {[&] {
             // The same unknown key that makes a typed store throw is passed over by the raw
             // store, so a raw map may carry keys the writer does not know.
             CVoxenUtil::StoreRawParameters(writer, {{"NOPE", " 1"}, {"CurrSpecFile", " <a>"}});
         },
         ""},
        {[&] {
             // CurrSpecFile is the exception among the typed texts: it goes through without the
             // error that NOPE raises above.
             CVoxenUtil::StoreStringParameters(writer, {{"CurrSpecFile", "/data/run/1SLin"}});
         },
         ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(NotSavedMessage(cases[i].first), cases[i].second) << "case " << i;
    }
}

TEST(VoxenUtilStore, RawTextsAreStoredAsArraysOrNormalisedValues) {
    CKeltraIoTOF writer(0);
    // A raw text that starts with a "(0..N)" header is split into words and stored element by
    // element; one without it is a single value whose surrounding blanks and line breaks are
    // dropped. HPCal gets the indexes 0 to 2 from its three words, which is why index 3 still
    // reads 0 below. The six words for PDELAY raise no error, although the typed store throws for
    // a fifth element.
    CVoxenUtil::StoreRawParameters(writer, {{"HPCal", " (0..2) \n1 2 3\n"},
                                            {"ACQMETH", " <abc> "},
                                            {"AQ_DATE", "\n<2024-01-02>\n"},
                                            {"ML1", " 512.25"},
                                            {"FASTON", " yes"},
                                            // Words past the area stop the array; the rest stays.
                                            {"PDELAY", " (0..5) 1 2 3 4 5 6"}});
    EXPECT_EQ(Value(writer, "HPCal", 0), "1");
    EXPECT_EQ(Value(writer, "HPCal", 1), "2");
    EXPECT_EQ(Value(writer, "HPCal", 2), "3");
    EXPECT_EQ(Value(writer, "HPCal", 3), "0");
    EXPECT_EQ(Value(writer, "ACQMETH"), "<abc>");
    EXPECT_EQ(Value(writer, "AQ_DATE"), "<2024-01-02>");
    EXPECT_EQ(Value(writer, "ML1"), "512.25");
    EXPECT_EQ(Value(writer, "FASTON"), "yes");
    EXPECT_EQ(Value(writer, "PDELAY", 3), "4");
}

// A text holding "##" would start an entry of its own in the parameter file ("##$TD= 99"), which
// the readers take over the real one; it is refused, and a text that its area cannot hold whole
// is refused instead of being cut.
TEST(VoxenUtilStore, RefusesTextsThatWouldAddEntriesOrBeCut) {
    // The tests below build on this one writer in sequence, so the order of the stores matters:
    // later assertions read what an earlier, partly refused store has left in ACQMETH.
    CKeltraIoTOF writer(0);
    CVoxenUtil::StoreStringParameters(writer, {{"ACQMETH", "kept"}});
    const std::string injected = "m\n##$TD= 99";
    EXPECT_EQ(NotSavedMessage([&] {
                  CVoxenUtil::StoreStringParameters(writer, {{"ACQMETH", injected}});
              }),
              "The parameter ACQMETH, value = " + injected + " cannot be saved");
    EXPECT_NE(NotSavedMessage([&] { CVoxenUtil::StoreStringParameters(writer, {{"ACQMETH", "a##b"}}); }), "");
    EXPECT_NE(NotSavedMessage([&] {
                  // One character past the limit: 255 characters are stored whole further down,
                  // 256 are refused.
                  CVoxenUtil::StoreStringParameters(writer, {{"ACQMETH", std::string(256, 'x')}});
              }),
              "");
    EXPECT_NE(NotSavedMessage([&] {
                  // The explicit length 3 keeps the NUL and the b in the string. Built from the
                  // pointer alone it would end at the NUL and hold just "a", and the case would
                  // test nothing.
                  CVoxenUtil::StoreStringParameters(writer, {{"ACQMETH", std::string("a\0b", 3)}});
              }),
              "");
    // Characters set one by one may not build the marker either.
    EXPECT_NE(NotSavedMessage([&] {
                  // The list is stored element by element. The first "#" is already in place when
                  // the second is refused, and the refusal does not take it back; the "<#>"
                  // expected below depends on this.
                  CVoxenUtil::StoreStringArrayParameters(writer, {{"ACQMETH", {"#", "#"}}});
              }),
              "");
    // The raw store refuses the marker as well, but without an exception: the call stands outside
    // NotSavedMessage, and a throw would end the test here.
    CVoxenUtil::StoreRawParameters(writer, {{"ACQMETH", " <x##$TD= 99>"}});
    EXPECT_EQ(Value(writer, "ACQMETH"), "<#>");  // the first element of the list above stayed
    CVoxenUtil::StoreStringParameters(writer, {{"ACQMETH", std::string(255, 'x')}});
    EXPECT_EQ(Value(writer, "ACQMETH"), "<" + std::string(255, 'x') + ">");
    // No step stores TD directly, so it must still hold the value the writer started with. A 99
    // here would mean that one of the injected texts had taken effect.
    EXPECT_EQ(Value(writer, "TD"), "8192");
}

TEST(VoxenUtilStore, CalibrationTextLongerThanItsParameterIsRefused) {
    CKeltraIoTOF writer(0);
    // The longest text NRXCal takes is 8191 characters. It is stored first so that the last
    // assertion can tell a refused store from one that cleared or cut the parameter.
    CVoxenUtil::SetCalibrationString(writer, std::string(8191, 'c'));
    EXPECT_EQ(Value(writer, "NRXCal"), "<" + std::string(8191, 'c') + ">");
    // Two separate reasons for refusal: one character too many, and a short text that holds the
    // "##" marker. Both raise the calibration exception, not the content error of the typed
    // stores.
    for (const std::string& text : {std::string(8192, 'c'), std::string("V3.0\n##$ML1= 1")}) {
        try {
            CVoxenUtil::SetCalibrationString(writer, text);
            ADD_FAILURE() << "stored " << text.size() << " characters";
        } catch (const COMRACalibrationException& error) {
            EXPECT_EQ(error.GetErrorCode(), OmraError::VoxenCalibrationTextNotStored);
            EXPECT_EQ(error.GetCalibrationType(), 5);
            EXPECT_EQ(error.GetMessage(), "Cannot store calibration constants as string in acqu, acqus file");
        }
    }
    EXPECT_EQ(Value(writer, "NRXCal"), "<" + std::string(8191, 'c') + ">");
}

TEST(VoxenUtilStore, TofConstantsWithAndWithoutRawCopies) {
    // The constants are not in the order of the ML names: the indexes 0 to 4 go to DELAY, DW, ML2,
    // ML1 and ML3. DELAY is rounded, so 12.6 reads as 13.
    const std::array<double, 5> constants{12.6, 0.5, 0.25, 1000.5, 1e-5};
    CKeltraIoTOF acquired(0);
    EXPECT_TRUE(CVoxenUtil::SetTofCalib(acquired, constants, false));
    EXPECT_EQ(Value(acquired, "DELAY"), "13");
    EXPECT_EQ(Value(acquired, "DW"), "0.5");
    EXPECT_EQ(Value(acquired, "ML2"), "0.25");
    EXPECT_EQ(Value(acquired, "ML1"), "1000.5");
    EXPECT_EQ(Value(acquired, "ML3"), "1E-05");
    EXPECT_EQ(Value(acquired, "ML2_raw"), "0.25");
    EXPECT_EQ(Value(acquired, "ML1_raw"), "1000.5");
    EXPECT_EQ(Value(acquired, "ML3_raw"), "1E-05");

    CKeltraIoTOF processed(0);
    // With true as the last argument the _raw parameters keep their initial values. They are
    // compared with a fresh writer, so the test does not depend on what that initial value is.
    EXPECT_TRUE(CVoxenUtil::SetTofCalib(processed, constants, true));
    EXPECT_EQ(Value(processed, "ML1"), "1000.5");
    CKeltraIoTOF fresh(0);
    EXPECT_EQ(Value(processed, "ML1_raw"), Value(fresh, "ML1_raw"));
    // A single NaN among the five constants is enough for a refusal, reported by the return value
    // and not by an exception.
    EXPECT_FALSE(CVoxenUtil::SetTofCalib(fresh, {1.0, 2.0, std::nan(""), 4.0, 5.0}, false));
}

TEST(VoxenUtilStore, LinearConstantsNeedAPointCount) {
    struct Case {
        int count;
        std::array<double, 2> constants;
        bool stored;
        const char* ml2;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // ML1 takes the first constant and ML2 the value at the last point, first + second * (count -
    // 1). For count 4 that is 100 + 0.5 * 3 = 101.5, and for count 1 it is 100. Counts of zero or
    // less have no last point and are refused, as is a NaN constant. The refused rows need no ml2
    // text, since it is read in the stored branch alone.
    const Case cases[] = {
        {4, {100.0, 0.5}, true, "101.5"},   {1, {100.0, 0.5}, true, "100"},
        {0, {100.0, 0.5}, false, nullptr},  {-1, {100.0, 0.5}, false, nullptr},
        {-7, {100.0, 0.5}, false, nullptr}, {4, {nan, 0.5}, false, nullptr},
    };
    for (const Case& c : cases) {
        CKeltraIoTOF writer(1);
        // Read before the call, because a refused calibration must leave ML2 exactly as it was.
        const std::string untouched = Value(writer, "ML2");
        EXPECT_EQ(CVoxenUtil::SetLinearCalib(writer, c.constants, c.count, false), c.stored) << c.count;
        if (c.stored) {
            EXPECT_EQ(Value(writer, "ML1"), "100") << c.count;
            EXPECT_EQ(Value(writer, "ML2"), c.ml2) << c.count;
            EXPECT_EQ(Value(writer, "ML1_raw"), "100") << c.count;
            EXPECT_EQ(Value(writer, "ML2_raw"), c.ml2) << c.count;
        } else {
            EXPECT_EQ(Value(writer, "ML2"), untouched) << c.count;
        }
    }
    CKeltraIoTOF processed(1);
    const std::string rawBefore = Value(processed, "ML2_raw");
    EXPECT_TRUE(CVoxenUtil::SetLinearCalib(processed, {10.0, 2.0}, 3, true));
    // The last point is 10 + 2 * (3 - 1) = 14; the raw copy stays, as the last argument is true.
    EXPECT_EQ(Value(processed, "ML2"), "14");
    EXPECT_EQ(Value(processed, "ML2_raw"), rawBefore);
}

TEST(VoxenCompatibilityCollection, DerivesTheKindParametersFromTheCode) {
    using Map = std::map<std::string, std::string>;
    // DTATYPE follows the bool alone, while the other entries follow the code. FASTON is absent
    // for codes 5 and 6, and comparing whole maps makes an additional entry fail too.
    const std::vector<std::tuple<int, bool, Map>> cases = {
        {1, false, {{"SPType", "0"}, {"DataTyp", "0"}, {"FASTON", "NO"}, {"DTATYPE", "0"}}},
        {2, true, {{"SPType", "0"}, {"DataTyp", "0"}, {"FASTON", "NO"}, {"DTATYPE", "1"}}},
        {4, false, {{"SPType", "3"}, {"DataTyp", "1"}, {"FASTON", "YES"}, {"DTATYPE", "0"}}},
        {5, true, {{"SPType", "1"}, {"DataTyp", "1"}, {"DTATYPE", "1"}}},
        {6, false, {{"SPType", "2"}, {"DataTyp", "2"}, {"DTATYPE", "0"}}},
    };
    for (const auto& [code, linear, expected] : cases) {
        // The stale entry shows that GetCollection replaces the contents of the map instead of
        // adding to them.
        Map collection{{"stale", "1"}};
        CVoxenCompatibilityCollection(code, linear).GetCollection(collection);
        EXPECT_EQ(collection, expected) << code;
    }
    // Code 3 lies between writable codes, so a plain range check would let it through. The map is
    // emptied even when the call throws, so a caller that catches the error is not left with old
    // entries.
    for (const int code : {33, 255, 0, 3}) {
        Map collection{{"stale", "1"}};
        try {
            CVoxenCompatibilityCollection(code, true).GetCollection(collection);
            ADD_FAILURE() << code;
        } catch (const COMRABaseException& error) {
            EXPECT_EQ(error.GetErrorCode(), OmraError::VoxenSpectrumTypeNotWritable) << code;
            EXPECT_EQ(error.GetMessage(), "CVoxenCompatibilityCollection::GetCollection");
        }
        EXPECT_TRUE(collection.empty()) << code;
    }
}

TEST(VoxenCompatibilityCollection, StoredAsRawTextsTheyBecomeOrdinalsAndFlags) {
    CKeltraIoTOF writer(0);
    std::map<std::string, std::string> collection;
    // The derived map holds "YES", yet the parameter reads "yes": the raw store normalises the
    // word to the parameter's own spelling.
    CVoxenCompatibilityCollection(4, false).GetCollection(collection);
    CVoxenUtil::StoreRawParameters(writer, collection);
    EXPECT_EQ(Value(writer, "SPType"), "3");
    EXPECT_EQ(Value(writer, "DataTyp"), "1");
    EXPECT_EQ(Value(writer, "FASTON"), "yes");
    EXPECT_EQ(Value(writer, "DTATYPE"), "0");
}
