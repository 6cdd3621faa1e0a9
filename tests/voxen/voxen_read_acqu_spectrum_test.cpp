/*
 * Checks what a spectrum read from a folder's ACQUS and FID answers through the reader's
 * interface: intensities, masses, parameter values, identity, polarity, acquisition mode and
 * precursor. The fixture writes a small spectrum folder into a temporary directory, creates the
 * reader on it and remembers the path, so a test states just the ACQUS entries it is about.
 * Outputs are often preset to a value the call would not give, which tells an output that was
 * written from one left alone. The last tests turn to failures: plain creation throws on unusable
 * calibration constants, while creation for a listing reports the loss to a sink and returns null.
 */
#include "backends/voxen/frontend/voxen_read_acqu_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "backends/voxen/frontend/voxen_told_files.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_folder_builder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::TempFolder;
using lumivane::test::VoxenByteOrder;
using lumivane::test::VoxenIntensities;
using lumivane::test::VoxenParameterFile;
using lumivane::test::VoxenSpectrumFolder;
using lumivane::test::WriteVoxenSpectrumFolder;
namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Entries for the linear calibration: four points spread evenly from ML1 to ML2 give the masses
// 100, 101, 102 and 103. NC 0 leaves the intensities unscaled, and BYTORDA 0 goes with the
// little-endian FID that Make writes.
const Entries kLinear = {{"TD", " 4"}, {"ML1", " 100"}, {"ML2", " 103"}, {"NC", " 0"}, {"BYTORDA", " 0"}};

// Appends without replacing, so a key already in the base is then in the file twice. The tests
// rely on the later entry winning: kLinear with NC -1 added holds NC 0 and NC -1, and is scaled by
// -1.
Entries With(Entries base, const Entries& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Gives each test its own temporary directory and a way to write spectrum folders into it.
class AcquSpectrumTest : public ::testing::Test {
protected:
    // Writes the folder first and then creates the reader on it, passing on what creation throws.
    // TD is not derived from the values: entries and values must agree by hand, unless a test
    // wants them to differ. The type is handed to the reader as given and does not change the
    // SPTYPE file, which says TOF here for the fast type too.
    std::shared_ptr<CVoxenReadAcquSpectrum> Make(
        const Entries& entries, VoxenAnalysisType type = kVoxenAnalysisFast,
        std::vector<std::int32_t> values = {1, 2, 3, 4},
        std::shared_ptr<ParameterDefinitionCollectionAllTypes> defs = {}) {
        VoxenSpectrumFolder spectrum;
        spectrum.acqus = VoxenParameterFile{entries};
        spectrum.fid = VoxenIntensities{std::move(values), VoxenByteOrder::Little};
        spectrum.sptype = "TOF\n";
        // A new folder name for every call keeps the files of earlier spectra in the same test
        // unchanged.
        const fs::path path = m_folder.Path() / ("s" + std::to_string(m_count++));
        WriteVoxenSpectrumFolder(path, spectrum);
        // Set before the creation below, which may throw: the failure tests read the path of the
        // folder whose creation has just failed.
        m_lastPath = path.string();
        return CreateVoxenReadAcquSpectrum(path.string(), type, std::move(defs));
    }

    TempFolder m_folder;
    int m_count = 0;
    // The next Make overwrites this, so a test that needs an earlier path copies it first.
    std::string m_lastPath;
};

// The text form of a calibration, as an NRXCal entry stores it between angle brackets.
std::string Serialized(const VoxenTransformatorPtr& transformator) {
    std::string text;
    GetTransformatorSerializationFactory()->SerializeToString(transformator, text);
    return text;
}

}  // namespace

TEST(VoxenIntensityConversion, TruncatesTowardZeroAndSaturates) {
    // The cases lie on both sides of the int32_t range and inside it. A plain cast of 1e10 or of
    // NaN to int32_t is undefined in C++, so the conversion has to settle these itself: the
    // nearest limit, and 0 for NaN. 2147483647.0 is exact as a double and is the largest value
    // that needs no clamping.
    const std::pair<double, int32_t> cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {1e10, std::numeric_limits<int32_t>::max()},
        {-1e10, std::numeric_limits<int32_t>::min()},
        {std::nan(""), 0},
        {2147483647.0, std::numeric_limits<int32_t>::max()},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(SaturatingIntensity(value), expected) << value;
    // A double beyond the float range becomes an infinity of its sign instead of the largest
    // float.
    EXPECT_EQ(NarrowedIntensity(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(NarrowedIntensity(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(NarrowedIntensity(2.5), 2.5f);
}

TEST_F(AcquSpectrumTest, ServesDataThroughTheReadInterfaces) {
    // NC is a power of two applied to the stored integers: -1 halves them, so 5 becomes 2.5 and
    // 2^30 becomes 536870912.
    const auto spectrum = Make(With(kLinear, {{"NC", " -1"}}), kVoxenAnalysisFast, {5, -5, 3, 1 << 30});
    std::vector<double> doubles;
    spectrum->GetIntensities(doubles);
    EXPECT_EQ(doubles, (std::vector<double>{2.5, -2.5, 1.5, 536870912.0}));
    std::vector<int32_t> ints;
    spectrum->GetIntensities(ints);
    // The integers are made from the scaled values and cut toward zero: 2.5 gives 2, -2.5 gives -2
    // and 1.5 gives 1.
    EXPECT_EQ(ints, (std::vector<int32_t>{2, -2, 1, 536870912}));
    std::vector<float> floats;
    spectrum->GetIntensities(floats);
    EXPECT_EQ(floats.size(), 4u);
    // Unsigned intensities are not served. The preset 9 shows that the vector is emptied rather
    // than left with old content.
    std::vector<uint32_t> unsigned32 = {9};
    spectrum->GetIntensities(unsigned32);
    EXPECT_TRUE(unsigned32.empty());
    std::vector<double> masses;
    spectrum->GetMasses(masses);
    EXPECT_EQ(masses, (std::vector<double>{100.0, 101.0, 102.0, 103.0}));
    double low = 0.0;
    double high = 0.0;
    // The pair holds the lowest and highest scaled intensity, -2.5 and 536870912, not the ends of
    // the mass axis, 100 and 103.
    spectrum->GetMassRange(low, high);
    EXPECT_EQ(low, -2.5);
    EXPECT_EQ(high, 536870912.0);
    EXPECT_EQ(spectrum->GetDataType(), DataElementType::Int32);
    // The result 1 comes with an output left as it was, hence the preset 77.
    uint32_t count = 77;
    EXPECT_EQ(spectrum->GetRawCount(count), 1);
    EXPECT_EQ(count, 77u);

    // NC 10 multiplies by 1024, so 2^30 becomes 2^40, far past int32_t, and both signs are held at
    // their limits, while 1 becomes 1024.
    const auto large = Make(With(kLinear, {{"NC", " 10"}}), kVoxenAnalysisFast, {1 << 30, -(1 << 30), 0, 1});
    large->GetIntensities(ints);
    EXPECT_EQ(ints, (std::vector<int32_t>{std::numeric_limits<int32_t>::max(),
                                          std::numeric_limits<int32_t>::min(), 0, 1024}));
}

TEST_F(AcquSpectrumTest, ParameterValuesFollowTheDefinitions) {
    auto defs = std::make_shared<ParameterDefinitionCollectionAllTypes>();
    // The number beside a name is the id that comes back with its value. A name the file lacks,
    // such as "Absent", is left out of the answer without changing the result, and the others keep
    // their order.
    defs->ints = {{"TD", 1}, {"Absent", 2}, {"ML1", 3}};
    defs->doubles = {{"ML2", 4}};
    // "CurrSpecFile" is answered with the folder's path, as no entry of that name is written
    // below.
    defs->strings = {{"Title", 5}, {"CurrSpecFile", 6}};
    // A list needs its index range, such as (0..2), in front: "NoHeader" has none and is left out.
    // Reading stops at the first element that is no number, so "4 5 x 6" yields 4 and 5 and drops
    // the 6 as well.
    defs->intLists = {{"Ints", 7}, {"NoHeader", 8}};
    defs->doubleLists = {{"Doubles", 9}};
    defs->stringLists = {{"Words", 10}};
    const auto spectrum = Make(With(kLinear, {{"Title", " <run 7>"},
                                              {"Ints", " (0..2)\n4 5 x 6"},
                                              {"NoHeader", " 4 5"},
                                              {"Doubles", " (0..1)\n0.5 1e3"},
                                              {"Words", " (0..1)\n<a> <b>"}}),
                               kVoxenAnalysisFast, {1, 2, 3, 4}, defs);

    std::vector<std::pair<int32_t, int32_t>> ints;
    EXPECT_EQ(spectrum->GetParameterValues(ints), 2);
    EXPECT_EQ(ints, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {3, 100}}));
    std::vector<std::pair<int32_t, double>> doubles;
    EXPECT_EQ(spectrum->GetParameterValues(doubles), 2);
    EXPECT_EQ(doubles, (std::vector<std::pair<int32_t, double>>{{4, 103.0}}));
    std::vector<std::pair<int32_t, std::string>> texts;
    EXPECT_EQ(spectrum->GetParameterValues(texts), 2);
    EXPECT_EQ(texts, (std::vector<std::pair<int32_t, std::string>>{{5, "run 7"}, {6, m_lastPath}}));
    std::vector<std::pair<int32_t, std::vector<int32_t>>> intLists;
    EXPECT_EQ(spectrum->GetParameterValues(intLists), 2);
    EXPECT_EQ(intLists, (std::vector<std::pair<int32_t, std::vector<int32_t>>>{{7, {4, 5}}}));
    std::vector<std::pair<int32_t, std::vector<double>>> doubleLists;
    EXPECT_EQ(spectrum->GetParameterValues(doubleLists), 2);
    EXPECT_EQ(doubleLists, (std::vector<std::pair<int32_t, std::vector<double>>>{{9, {0.5, 1000.0}}}));
    std::vector<std::pair<int32_t, std::vector<std::string>>> words;
    EXPECT_EQ(spectrum->GetParameterValues(words), 2);
    // Guards the index below, since reading an element of an empty vector is undefined.
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].first, 10);
}

// Text values stored in Windows-1252 ("Opérateur", "é") arrive as UTF-8; UTF-8 ones as they are.
TEST_F(AcquSpectrumTest, TextValuesArriveAsUtf8) {
    auto defs = std::make_shared<ParameterDefinitionCollectionAllTypes>();
    defs->strings = {{"Title", 5}, {"Utf8", 6}};
    defs->stringLists = {{"Words", 10}};
    // Byte E9 followed by "r" is no valid UTF-8, while C3 A9 is the UTF-8 form of the same letter,
    // so the two titles must end up equal. A hex escape swallows every hex digit after it: "r" and
    // "t" end it here, but a letter from a to f would need the literal split.
    const auto spectrum = Make(With(kLinear, {{"Title", " <Op\xE9rateur>"},
                                              {"Utf8", " <Op\xC3\xA9rateur>"},
                                              {"Words", " (0..1)\n<\xE9t\xE9> <b>"}}),
                               kVoxenAnalysisFast, {1, 2, 3, 4}, defs);
    std::vector<std::pair<int32_t, std::string>> texts;
    EXPECT_EQ(spectrum->GetParameterValues(texts), 2);
    EXPECT_EQ(texts, (std::vector<std::pair<int32_t, std::string>>{{5, "Op\xC3\xA9rateur"},
                                                                   {6, "Op\xC3\xA9rateur"}}));
    std::vector<std::pair<int32_t, std::vector<std::string>>> words;
    EXPECT_EQ(spectrum->GetParameterValues(words), 2);
    ASSERT_EQ(words.size(), 1u);
    ASSERT_FALSE(words[0].second.empty());
    // List elements keep their angle brackets, whereas a single text such as Title loses them.
    EXPECT_EQ(words[0].second.front(), "<\xC3\xA9t\xC3\xA9>");
}

TEST_F(AcquSpectrumTest, FolderIsReportedAsCurrSpecFileAlthoughNoFileHoldsIt) {
    auto defs = std::make_shared<ParameterDefinitionCollectionAllTypes>();
    defs->strings = {{"CurrSpecFile", 6}};
    const auto spectrum = Make(kLinear, kVoxenAnalysisFast, {1, 2, 3, 4}, defs);
    std::vector<std::pair<int32_t, std::string>> texts = {{99, "old"}};
    // The result is 0 because no defined name was found in the files, yet the path is delivered
    // and the old pair is gone. A result of 0 therefore does not mean an empty answer.
    EXPECT_EQ(spectrum->GetParameterValues(texts), 0);
    EXPECT_EQ(texts, (std::vector<std::pair<int32_t, std::string>>{{6, m_lastPath}}));

    // The definitions are null here. The result is 0 again, but this time the vector keeps the
    // pair from the call above.
    const auto withoutDefinitions = Make(kLinear);
    EXPECT_EQ(withoutDefinitions->GetParameterValues(texts), 0);
    EXPECT_EQ(texts.size(), 1u);  // untouched
}

TEST_F(AcquSpectrumTest, SpectrumGuidFromIdRawOrTheDigestOfFid) {
    const std::string text = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
    CGuid guid;
    // The identity is read through both the angle brackets and the braces around it.
    EXPECT_EQ(Make(With(kLinear, {{"ID_raw", " <{" + text + "}>"}}))->GetSpectrumGuid(guid), 2);
    EXPECT_EQ(guid, CGuid(text));

    // Preset to a real identity, so that the nil one below must have been written by the call.
    guid = CGuid(text);
    // An ID_raw that is there but unreadable gives no identity. The digest of the FID stands in
    // just where the entry is absent, as in the next case.
    EXPECT_EQ(Make(With(kLinear, {{"ID_raw", " <junk>"}}))->GetSpectrumGuid(guid), 0);
    EXPECT_TRUE(guid.IsNil());

    // No other Make may come between this and the digest below, as m_lastPath must still name this
    // folder.
    const auto plain = Make(kLinear);
    EXPECT_EQ(plain->GetSpectrumGuid(guid), 2);
    EXPECT_EQ(guid, CVoxenUtil::GetFidDigestGuid(m_lastPath));
    EXPECT_FALSE(guid.IsNil());
}

// Each case gives the POLARI text, then the code stored and the result returned. The codes run
// opposite to the file: POLARI 1 gives 0 and POLARI 0 gives 1, both with result 2. Otherwise the
// code is 255 with result 0.
TEST_F(AcquSpectrumTest, PolarityFromPolari) {
    // A code: a sign, leading zeros, a comment or a comment line after the value; anything
    // else names no polarity, a number read only in part or a real too. Text after the code
    // that goes on as no number (a damaged line end, the next entry run into the value) leaves
    // the code as it is.
    const std::pair<const char*, std::pair<int32_t, int32_t>> cases[] = {{" 0", {1, 2}},
                                                                         {" 1", {0, 2}},
                                                                         {" 2", {255, 0}},
                                                                         {" +1", {0, 2}},
                                                                         {" 01", {0, 2}},
                                                                         {" +0", {1, 2}},
                                                                         {" 00", {1, 2}},
                                                                         {" 1 $$ positive", {0, 2}},
                                                                         {" 0 $$ polarity", {1, 2}},
                                                                         {" 1\n$$ comment", {0, 2}},
                                                                         {" 1.0", {255, 0}},
                                                                         {" 0.0", {255, 0}},
                                                                         {" 1.5", {255, 0}},
                                                                         {" 1e0", {255, 0}},
                                                                         {" 1 1", {255, 0}},
                                                                         {" 0 -1", {255, 0}},
                                                                         {" 0\n\"#$InstTyp= 14", {1, 2}},
                                                                         {" 1\n#\x03$InstTyp= 14", {0, 2}},
                                                                         {" 0M", {1, 2}},
                                                                         {" 0-", {1, 2}},
                                                                         {" -1", {255, 0}},
                                                                         {" q", {255, 0}},
                                                                         {" <1>", {0, 2}}};
    for (const auto& [text, expected] : cases) {
        // -7 is none of the codes, so it shows that the output is written even where the result is
        // 0.
        int32_t polarity = -7;
        EXPECT_EQ(Make(With(kLinear, {{"POLARI", text}}))->GetPolarity(polarity), expected.second) << text;
        EXPECT_EQ(polarity, expected.first) << text;
    }
    int32_t polarity = -7;
    EXPECT_EQ(Make(kLinear)->GetPolarity(polarity), 0);
    EXPECT_EQ(polarity, 255);
}

TEST_F(AcquSpectrumTest, AcquisitionModeFromTheCalibration) {
    // With the TOF type the masses come from DELAY, DW and ML1 to ML3, so ML1 and ML2 are
    // constants here and not the first and last mass as in kLinear.
    const Entries tof = {{"TD", " 4"}, {"NC", " 0"},     {"BYTORDA", " 0"}, {"DELAY", " 10"},
                         {"DW", " 2"}, {"ML1", " 1000"}, {"ML2", " 0.5"},   {"ML3", " 0"}};
    int32_t mode = 0;
    EXPECT_EQ(Make(With(tof, {{"AQOP_m", " 1"}}), kVoxenAnalysisTof)->GetAcquisitionMode(mode), 2);
    EXPECT_EQ(mode, 2);
    // Without AQOP_m the mode is 1. The variable still holds 2 from the call before, so the 1 is
    // newly written.
    EXPECT_EQ(Make(tof, kVoxenAnalysisTof)->GetAcquisitionMode(mode), 2);
    EXPECT_EQ(mode, 1);

    // An ion-trap calibration has no Voxen analysis type: the error is not translated.
    const auto trap = GetCompatibilityTransformatorSerializationFactory()->createTransformatorTrap(1.0, 2.0);
    // A calibration stored in NRXCal takes precedence over the linear one that ML1 and ML2 would
    // give.
    const auto stored = Make(With(kLinear, {{"NRXCal", " <" + Serialized(trap) + ">"}}));
    // Makes sure the stored calibration was taken. With the linear one in its place, the error
    // expected below would test something else.
    ASSERT_EQ(stored->Spectrum().GetCalibrationStrategy(), 2);
    try {
        stored->GetAcquisitionMode(mode);
        FAIL() << "answered";
    } catch (const COMRAContentException& error) {
        EXPECT_EQ(error.GetErrorCode(), 67);
    }
}

TEST_F(AcquSpectrumTest, PrecursorMassForEveryTypeButTofMs) {
    const Entries tof = {{"TD", " 4"},     {"NC", " 0"},  {"BYTORDA", " 0"},
                         {"DELAY", " 10"}, {"DW", " 2"},  {"ML1", " 1000"},
                         {"ML2", " 0.5"},  {"ML3", " 0"}, {"Parent", " 812.5xyz"}};
    // The preset 1.0 tells apart the two behaviours below: a TOF spectrum leaves the vector alone
    // although Parent is there, and the other type appends to it without clearing.
    std::vector<double> masses = {1.0};
    EXPECT_EQ(Make(tof, kVoxenAnalysisTof)->GetPrecursorMasses(masses), 0);
    EXPECT_EQ(masses, std::vector<double>{1.0});
    // The leading number counts and the text after it is ignored, so "812.5xyz" gives 812.5. A
    // text that starts with no number, such as "none", gives nothing.
    EXPECT_EQ(Make(With(kLinear, {{"Parent", " 812.5xyz"}}))->GetPrecursorMasses(masses), 2);
    EXPECT_EQ(masses, (std::vector<double>{1.0, 812.5}));
    EXPECT_EQ(Make(With(kLinear, {{"Parent", " none"}}))->GetPrecursorMasses(masses), 0);
}

TEST_F(AcquSpectrumTest, FixedAnswers) {
    const auto spectrum = Make(kLinear);
    // Unlike the raw count, which also answers 1, the time stamp is overwritten: 5.0 becomes 0.0.
    double seconds = 5.0;
    EXPECT_EQ(spectrum->GetTimeStamp(seconds), 1);
    EXPECT_EQ(seconds, 0.0);
    int32_t scanMode = 0;
    EXPECT_EQ(spectrum->GetScanMode(scanMode), 1);
    EXPECT_EQ(scanMode, 255);
    SpectrumTypeKey key;
    EXPECT_EQ(spectrum->GetSpectrumKey(key), 0);
    EXPECT_FALSE(key.IsValid());
    EXPECT_EQ(spectrum->QueryCondition(3), 0);
    READ::CalibrationTransformatorPtr transformator;
    EXPECT_EQ(spectrum->GetCalibrationTransformator(transformator), 2);
    EXPECT_EQ(transformator, spectrum->Spectrum().GetTransformator());
}

TEST_F(AcquSpectrumTest, CreationFailsWithTheCalibrationError) {
    try {
        // TD alone lacks the calibration constants of a TOF spectrum, and this shows on creation,
        // not when masses are first asked for.
        Make({{"TD", " 4"}}, kVoxenAnalysisTof);
        FAIL() << "created";
    } catch (const COMRACalibrationException& error) {
        EXPECT_EQ(error.GetErrorCode(), 19);
    }
}

// A spectrum of a listing whose calibration constants do not read is lost alone: told once
// with its folder and the error, its profile data reported lost, no spectrum. Any other failure
// of its reading still fails.
TEST_F(AcquSpectrumTest, ListedSpectrumWithoutCalibrationIsToldAndLost) {
    // Written first and read at the very end, to show that the losses in between do not touch
    // another spectrum.
    Make(kLinear);
    const std::string intact = m_lastPath;
    EXPECT_THROW(Make({{"TD", " 4"}, {"ML1", " 100"}, {"ML2", " x"}, {"NC", " 0"}, {"BYTORDA", " 0"}}),
                 COMRACalibrationException);
    const std::string folder = m_lastPath;
    std::vector<std::string> told;
    // The sink is passed to no call: it receives the reports while it exists, so it has to be
    // created before the listed creations.
    const CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
    VoxenToldFiles once;
    {
        // While this scope is open, a folder already told is not told again, so the two creations
        // below leave one message.
        const ScopedVoxenToldFiles scope(&once);
        EXPECT_EQ(CreateListedVoxenReadAcquSpectrum(folder, kVoxenAnalysisFast, nullptr), nullptr);
        EXPECT_EQ(CreateListedVoxenReadAcquSpectrum(folder, kVoxenAnalysisFast, nullptr), nullptr);
    }
    EXPECT_EQ(told,
              std::vector<std::string>{"spectrum folder " + folder + " skipped: " + folder +
                                       "/ACQUS line 6: calibration constants not found: TOF fast pasted: "
                                       "ML2 = x is not a number"});
    // Losses are counted per attempt, so the count is 2 although the message came once.
    EXPECT_EQ(sink.DataLost(SpectrumDataKind::Profile), 2u);
    EXPECT_EQ(sink.DataLost(SpectrumDataKind::Line), 0u);
    EXPECT_EQ(sink.SpectraLost(), 0u);

    // No point count, or an FID that holds fewer points: no calibration can be placed, nor any
    // point read. The spectrum is lost alike, named with its file.
    told.clear();
    // A missing TD is a content error, not a calibration error as above, yet the listing loses the
    // spectrum in the same way.
    EXPECT_THROW(Make({{"ML1", " 100"}, {"ML2", " 103"}}), COMRAContentException);
    EXPECT_EQ(CreateListedVoxenReadAcquSpectrum(m_lastPath, kVoxenAnalysisFast, nullptr), nullptr);
    // Plain creation accepts this folder. Five points of 4 bytes need 20 bytes and the four values
    // written make 16, which the listed creation finds.
    Make(With(kLinear, {{"TD", " 5"}}));
    EXPECT_EQ(CreateListedVoxenReadAcquSpectrum(m_lastPath, kVoxenAnalysisFast, nullptr), nullptr);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find("/ACQUS: no point count: TD missing"), std::string::npos) << told[0];
    EXPECT_NE(told[1].find("/FID: intensity file cut short: 5 points need 20 bytes, the file holds 16"),
              std::string::npos)
        << told[1];
    // The two earlier losses and these two.
    EXPECT_EQ(sink.DataLost(SpectrumDataKind::Profile), 4u);
    EXPECT_NE(CreateListedVoxenReadAcquSpectrum(intact, kVoxenAnalysisFast, nullptr), nullptr);
}
