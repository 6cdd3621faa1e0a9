#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backends/voxen/frontend/voxen_util.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_folder_builder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::FastCalibrationXml;
using lumivane::test::PsdClassicCalibrationText;
using lumivane::test::PsdClassicSegment;
using lumivane::test::TempFolder;
using lumivane::test::WriteTestFile;

namespace {

void ExpectContentError(int code, const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const COMRAContentException& error) {
        EXPECT_EQ(error.GetErrorCode(), code) << error.what();
    }
}

}  // namespace

TEST(VoxenCalibration, LinearTakesTheRawPairOnlyWhenComplete) {
    const struct {
        const char* what;
        VoxenParameterMap map;
        bool ignoreRaw;
        bool result;
        double firstMass;
        double step;
    } cases[] = {
        {"plain pair", {{"TD", " 1001"}, {"ML1", " 100"}, {"ML2", " 1100"}}, false, true, 100.0, 1.0},
        {"raw pair wins",
         {{"TD", " 11"}, {"ML1_raw", " 10"}, {"ML2_raw", " 20"}, {"ML1", " 100"}, {"ML2", " 1100"}},
         false,
         true,
         10.0,
         1.0},
        {"half of the raw pair",
         {{"TD", " 1001"}, {"ML1_raw", " 5"}, {"ML1", " 100"}, {"ML2", " 1100"}},
         false,
         true,
         100.0,
         1.0},
        {"raw pair ignored",
         {{"TD", " 1001"}, {"ML1_raw", " 10"}, {"ML2_raw", " 20"}, {"ML1", " 100"}, {"ML2", " 1100"}},
         true,
         true,
         100.0,
         1.0},
        {"one point sits at ML1", {{"TD", " 1"}, {"ML1", " 250"}, {"ML2", " 250"}}, false, true, 250.0, 0.0},
        {"ML2 missing", {{"TD", " 1001"}, {"ML1", " 100"}}, false, false, 100.0, -0.1},
    };
    for (const auto& c : cases) {
        double firstMass = -1.0;
        double step = -1.0;
        EXPECT_EQ(CVoxenUtil::GetLinearCalib(firstMass, step, c.map, "TD", c.ignoreRaw), c.result) << c.what;
        EXPECT_EQ(firstMass, c.firstMass) << c.what;
        EXPECT_DOUBLE_EQ(step, c.step) << c.what;
    }

    for (const VoxenParameterMap& map : {VoxenParameterMap{{"ML1", " 1"}, {"ML2", " 2"}},
                                         VoxenParameterMap{{"TD", " many"}, {"ML1", " 1"}, {"ML2", " 2"}}}) {
        double firstMass = 0.0;
        double step = 0.0;
        ExpectContentError(OmraError::VoxenParameterUnreadable,
                           [&] { (void)CVoxenUtil::GetLinearCalib(firstMass, step, map, "TD", false); });
    }
}

TEST(VoxenCalibration, TofTakesTheRawTripleOnlyWhenComplete) {
    const VoxenParameterMap full = {{"DELAY", " 12.5"}, {"DW", " 0.5"},    {"ML1", " 1"},
                                    {"ML2", " 2"},      {"ML3", " 3"},     {"ML1_raw", " 11"},
                                    {"ML2_raw", " 12"}, {"ML3_raw", " 13"}};
    VoxenParameterMap partialRaw = full;
    partialRaw.erase("ML3_raw");
    VoxenParameterMap noDw = full;
    noDw.erase("DW");
    const struct {
        const char* what;
        const VoxenParameterMap& map;
        bool ignoreRaw;
        bool result;
        double ml2, ml1, ml3;
    } cases[] = {
        {"raw triple", full, false, true, 12.0, 11.0, 13.0},
        {"raw ignored", full, true, true, 2.0, 1.0, 3.0},
        {"raw triple incomplete", partialRaw, false, true, 2.0, 1.0, 3.0},
        {"no DW", noDw, false, false, 12.0, 11.0, 13.0},
    };
    for (const auto& c : cases) {
        double delay = 0.0, dw = 0.0, ml2 = 0.0, ml1 = 0.0, ml3 = 0.0;
        EXPECT_EQ(CVoxenUtil::GetTofCalib(delay, dw, ml2, ml1, ml3, c.map, c.ignoreRaw), c.result) << c.what;
        EXPECT_EQ(delay, 12.5) << c.what;
        EXPECT_EQ(ml2, c.ml2) << c.what;
        EXPECT_EQ(ml1, c.ml1) << c.what;
        EXPECT_EQ(ml3, c.ml3) << c.what;
    }
}

TEST(VoxenCalibration, HpcAndPsdListsAreSizedByTheirBoundedOrder) {
    const VoxenParameterMap hpc = {{"HPCal", " (0..5)\n1 2 3 4 5 6"},
                                   {"HPClOrd", " 3"},
                                   {"Hpcgc2", " 0.25"},
                                   {"Hpcgc0", " -1"},
                                   {"HPClBLo", " 500"},
                                   {"HPClBHi", " 4000"},
                                   {"HPClUse", " yes"}};
    std::vector<double> coefficients;
    double c0 = 0.0, c2 = 0.0, low = 0.0, high = 0.0;
    bool use = false;
    ASSERT_TRUE(CVoxenUtil::GetHpcCalib(coefficients, c0, c2, low, high, use, hpc));
    EXPECT_EQ(coefficients, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(c0, -1.0);
    EXPECT_EQ(c2, 0.25);
    EXPECT_EQ(low, 500.0);
    EXPECT_EQ(high, 4000.0);
    EXPECT_TRUE(use);

    VoxenParameterMap padded = hpc;
    padded.insert_or_assign("HPClOrd", " 7");
    ASSERT_TRUE(CVoxenUtil::GetHpcCalib(coefficients, c0, c2, low, high, use, padded));
    EXPECT_EQ(coefficients, (std::vector<double>{1, 2, 3, 4, 5, 6, 0, 0}));

    // Orders outside 1..63 (a damaged file could ask for any size) and a missing value.
    for (const char* order : {" 0", " -2", " 64", " 2147483647"}) {
        VoxenParameterMap map = hpc;
        map.insert_or_assign("HPClOrd", order);
        EXPECT_FALSE(CVoxenUtil::GetHpcCalib(coefficients, c0, c2, low, high, use, map)) << order;
        EXPECT_LE(coefficients.size(), 6u) << order;
    }
    VoxenParameterMap noUse = hpc;
    noUse.insert_or_assign("HPClUse", " maybe");
    EXPECT_FALSE(CVoxenUtil::GetHpcCalib(coefficients, c0, c2, low, high, use, noUse));

    const VoxenParameterMap psd = {{"PSDSPC", " (0..2)\n1 2 3"},
                                   {"PSDOCP", " (0..1)\n4 5"},
                                   {"SPCOrd", " 1"},
                                   {"OCPOrd", " 3"},
                                   {"CalPrnt", " 1500.5"}};
    std::vector<double> spc, ocp;
    double parent = 0.0;
    ASSERT_TRUE(CVoxenUtil::GetPsdSegmentCalib(spc, ocp, parent, psd));
    EXPECT_EQ(spc, (std::vector<double>{1, 2}));
    EXPECT_EQ(ocp, (std::vector<double>{4, 5, 0, 0}));
    EXPECT_EQ(parent, 1500.5);
    for (const char* key : {"SPCOrd", "OCPOrd"}) {
        for (const char* order : {" 0", " 64"}) {
            VoxenParameterMap map = psd;
            map.insert_or_assign(key, order);
            EXPECT_FALSE(CVoxenUtil::GetPsdSegmentCalib(spc, ocp, parent, map)) << key << order;
        }
    }
}

TEST(VoxenCalibration, IcrTakesDmForModeAndIgnoresTilt) {
    const VoxenParameterMap base = {{"SI", " 4096"},   {"MODE", " 2"},   {"DM", " 5"},  {"Calmet", " 4"},
                                    {"FR_low", " 10"}, {"SW_h", " 2e6"}, {"ML3", " 3"}, {"ML2", " 2"},
                                    {"ML1", " 1"},     {"TILT", " yes"}};
    VoxenParameterMap noMode = base;
    noMode.erase("MODE");
    VoxenParameterMap noTilt = base;
    noTilt.erase("TILT");
    VoxenParameterMap oddTilt = base;
    oddTilt.insert_or_assign("TILT", " 1");
    VoxenParameterMap noMl1 = base;
    noMl1.erase("ML1");
    const struct {
        const char* what;
        const VoxenParameterMap& map;
        bool result;
        int mode;
        bool tilt;
    } cases[] = {
        {"all", base, true, 2, true},        {"DM for MODE", noMode, true, 5, true},
        {"no TILT", noTilt, true, 2, false}, {"TILT not yes/no", oddTilt, true, 2, false},
        {"no ML1", noMl1, false, 2, true},
    };
    for (const auto& c : cases) {
        int count = 0, calmet = 0, mode = 0;
        bool tilt = !c.tilt;
        double frLow = 0.0, swH = 0.0, ml3 = 0.0, ml2 = 0.0, ml1 = 0.0;
        EXPECT_EQ(CVoxenUtil::GetICRCalib(count, calmet, mode, tilt, frLow, swH, ml3, ml2, ml1, c.map, "SI"),
                  c.result)
            << c.what;
        EXPECT_EQ(count, 4096) << c.what;
        EXPECT_EQ(mode, c.mode) << c.what;
        EXPECT_EQ(tilt, c.tilt) << c.what;
        EXPECT_EQ(swH, 2e6) << c.what;
    }

    int count = 0, calmet = 0, mode = 0;
    bool tilt = false;
    double frLow = 0.0, swH = 0.0, ml3 = 0.0, ml2 = 0.0, ml1 = 0.0;
    ExpectContentError(OmraError::VoxenParameterUnreadable, [&] {
        (void)CVoxenUtil::GetICRCalib(count, calmet, mode, tilt, frLow, swH, ml3, ml2, ml1, base, "TD");
    });
}

TEST(VoxenCalibration, ClassicFileGivesTheSegmentOfTheReflectorVoltage) {
    TempFolder folder;
    const std::vector<PsdClassicSegment> segments = {{{1.0, 2.0}, 20000.0, {}},
                                                     {{3.0, 4.0, 5.0}, 18000.0, {}}};
    const std::filesystem::path upper = folder.Path() / "calib.PSD";
    const std::filesystem::path lower = folder.Path() / "calib.psd";
    WriteTestFile(upper, PsdClassicCalibrationText(25000.0, segments));
    WriteTestFile(lower, PsdClassicCalibrationText(25000.0, segments));

    std::vector<double> coefficients;
    EXPECT_TRUE(CVoxenUtil::FindPsdClassicCalib(coefficients, upper.string(), 25000.0, 18000.004));
    EXPECT_EQ(coefficients, (std::vector<double>{3.0, 4.0, 5.0}));
    EXPECT_TRUE(CVoxenUtil::FindPsdClassicCalib(coefficients, lower.string(), 25000.0, 20000.0));
    EXPECT_EQ(coefficients, (std::vector<double>{1.0, 2.0}));

    // Another reference voltage, or no segment for the reflector voltage.
    EXPECT_FALSE(CVoxenUtil::FindPsdClassicCalib(coefficients, upper.string(), 25000.5, 18000.0));
    EXPECT_FALSE(CVoxenUtil::FindPsdClassicCalib(coefficients, upper.string(), 25000.0, 19000.0));

    // CR LF line ends read as LF.
    std::string crLf;
    for (char c : PsdClassicCalibrationText(25000.0, segments))
        crLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteTestFile(folder.Path() / "crlf.psd", crLf);
    EXPECT_TRUE(CVoxenUtil::FindPsdClassicCalib(coefficients, (folder.Path() / "crlf.psd").string(), 25000.0,
                                                18000.0));
}

TEST(VoxenCalibration, ClassicFileThatCannotServeGivesFalse) {
    TempFolder folder;
    const auto write = [&folder](const std::string& name, const std::string& text) {
        WriteTestFile(folder.Path() / name, text);
        return (folder.Path() / name).string();
    };
    const PsdClassicSegment first = {{1.0}, 20000.0, {}};
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"other extension", write("calib.txt", PsdClassicCalibrationText(25000.0, {{{1.0}, 18000.0, {}}}))},
        {"negative count",
         write("negative.psd", PsdClassicCalibrationText(25000.0, {first, {{}, 18000.0, -1}}))},
        {"count past the end",
         write("past.psd", PsdClassicCalibrationText(25000.0, {first, {{2.0, 3.0}, 18000.0, 2000000000}}))},
        {"count beyond 32 bits",
         write("huge.psd", PsdClassicCalibrationText(25000.0, {first, {{2.0}, 18000.0, 99999999999}}))},
        {"value that is no number", write("letters.psd", "PSD\n25000\n2\n1.0\nabc\n0.5\n7\n18000\n")},
        {"segment cut short", write("short.psd", "PSD\n25000\n2\n1.0\n2.0\n0.5\n")},
        {"reference voltage only", write("empty.psd", "PSD\n25000\n")},
        {"empty file", write("nothing.psd", "")},
        {"missing file", (folder.Path() / "missing.psd").string()},
    };
    std::filesystem::create_directory(folder.Path() / "x.PSD");
    for (const auto& c : cases) {
        std::vector<double> coefficients;
        EXPECT_FALSE(CVoxenUtil::FindPsdClassicCalib(coefficients, c.path, 25000.0, 18000.0)) << c.what;
        EXPECT_LE(coefficients.size(), 2u) << c.what;  // only values actually read
    }
    std::vector<double> coefficients;
    EXPECT_FALSE(
        CVoxenUtil::FindPsdClassicCalib(coefficients, (folder.Path() / "x.PSD").string(), 25000.0, 18000.0));

    // A FIFO named by the parameter is refused at once instead of waiting for a writer.
    const std::string fifo = (folder.Path() / "pipe.psd").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(CVoxenUtil::FindPsdClassicCalib(coefficients, fifo, 25000.0, 18000.0));

    // Larger than the limit: not read at all.
    std::string big = PsdClassicCalibrationText(25000.0, {{{1.0}, 18000.0, {}}});
    big.append(CVoxenUtil::kMaxClassicCalibrationBytes, '\n');
    EXPECT_FALSE(CVoxenUtil::FindPsdClassicCalib(coefficients, write("big.psd", big), 25000.0, 18000.0));
}

TEST(VoxenCalibration, FastCalibrationFromXml) {
    const std::vector<double> spc = {1, 2, 3, 4, 5};
    const std::vector<double> ocp = {6, 7, 8, 9, 10};
    std::vector<double> spcOut, ocpOut;
    double parent = 0.0;
    EXPECT_TRUE(CVoxenUtil::GetFastCalibFromXml(spcOut, ocpOut, parent, 25000.0,
                                                FastCalibrationXml(25000.005, 1234.5, spc, ocp)));
    EXPECT_EQ(spcOut, spc);
    EXPECT_EQ(ocpOut, ocp);
    EXPECT_EQ(parent, 1234.5);

    spcOut.clear();
    EXPECT_FALSE(CVoxenUtil::GetFastCalibFromXml(spcOut, ocpOut, parent, 24000.0,
                                                 FastCalibrationXml(25000.0, 1234.5, spc, ocp)));
    EXPECT_TRUE(spcOut.empty());
    EXPECT_FALSE(CVoxenUtil::GetFastCalibFromXml(spcOut, ocpOut, parent, 25000.0,
                                                 FastCalibrationXml(25000.0, 1234.5, {1, 2, 3}, ocp)));
    EXPECT_FALSE(CVoxenUtil::GetFastCalibFromXml(spcOut, ocpOut, parent, 25000.0, "<FASTCalib>"));
}
