/*
 * Drives CKeltraIoTOF through its sequence of calls: setLocation, then writeDataVec or
 * WriteData1r, then storeParD or destruction. Each test works below a temporary folder and
 * compares return codes, error texts and the files left on disk, partly read back with CVoxenUtil.
 * Many checks compare the exact set of names in a folder, so a leftover temporary file fails them
 * as surely as a missing result. Several tests end the writer's scope before looking, because
 * destruction can itself save or remove files.
 */
#include "backends/voxen/writer/keltra_io_tof.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backends/voxen/frontend/voxen_util.h"
#include "tests/support/scoped_file_size_limit.h"
#include "tests/support/temp_folder.h"

using namespace QORV::OMRA::VOXEN;
using lumivane::test::ScopedFileSizeLimit;
using lumivane::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Three folder levels in one text; together with kExpno it gives the path that Acquisition()
// spells out level by level.
constexpr char kName[] = "S1/0_A1/1";
constexpr char kExpno[] = "1SLin";

// A missing file reads as an empty string, so comparing two files this way does not prove that
// they exist; the tests check the folder's names for that.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The names in `folder`, files and folders.
std::set<std::string> Entries(const fs::path& folder) {
    // A set makes the comparison independent of directory order. A folder that does not exist
    // throws, which fails the test.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

VoxenParameterMap Parameters(const fs::path& path) {
    VoxenParameterMap map;
    // A failed read is reported with its path and the test goes on, so the lookups that follow may
    // fail as well.
    EXPECT_TRUE(CVoxenUtil::ReadParameterFile(map, path.string())) << path;
    return map;
}

int IntParameter(const VoxenParameterMap& map, const char* key) {
    int value = INT_MIN;
    EXPECT_TRUE(CVoxenUtil::GetIntParameter(value, key, map)) << key;
    // INT_MIN is also a legal stored value, as in the YMIN_a check, so a missing key is told apart
    // by the expectation on GetIntParameter and not by the returned number.
    return value;
}

std::vector<int> Intensities(const fs::path& path, int count) {
    std::vector<int> values;
    CVoxenUtil::ReadRawYData(values, path.string(), count, true);
    return values;
}

// GoogleTest builds a new fixture object for each test, so each starts with its own temporary
// folder. Tests that loop over cases make a further TempFolder per case, so that no case sees the
// files of another.
class KeltraIoTofTest : public ::testing::Test {
protected:
    fs::path Acquisition() const { return m_folder.Path() / "S1" / "0_A1" / "1" / kExpno; }
    fs::path Processing() const { return Acquisition() / "pdata" / "1"; }

    /// Places `writer` at the usual spectrum folder below the test folder.
    int Locate(CKeltraIoTOF& writer, bool createRaw, bool createProcessed) const {
        return writer.setLocation(m_folder.Path().string().c_str(), kName, kExpno, "1", 1, createRaw,
                                  createProcessed);
    }

    TempFolder m_folder;
};

// One input of WriteData1r and what must come of it: stored[i] is values[i] * 2^-exponent
// truncated to an integer, and the exponent is what NC_proc must hold, so that a reader gets back
// stored * 2^NC_proc.
struct ScalingCase {
    const char* label;
    std::vector<double> values;
    int exponent;
    std::vector<int> stored;
    int maximum;
    int minimum;
};

TEST_F(KeltraIoTofTest, WriteData1rScalesByAPowerOfTwo) {
    // The cases fix where scaling stops. 1000 * 2^20 is 1048576000, and one more doubling would
    // still fit an int but is not taken. 3e12 needs 2^11, since 3e12 / 2^10 = 2929687500 exceeds
    // INT_MAX. For zeros YMAX_p is not 0 although every stored value is.
    const ScalingCase cases[] = {
        {"ascending", {0, 500, 1000}, -20, {0, 524288000, 1048576000}, 1048576000, 0},
        // Zeros scale from 1e-6: 1e-6 * 2^49 truncated.
        {"all zeros", {0, 0}, -49, {0, 0}, 562949953, 0},
        // The magnitude of the minimum sets the scale; the minimum stays negative.
        {"negative minimum", {-2000, 10}, -19, {-1048576000, 5242880}, 1048576000, -1048576000},
        {"large values", {3e12}, 11, {1464843750}, 1464843750, 1464843750},
    };
    for (const ScalingCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        {
            CKeltraIoTOF writer(0);
            ASSERT_EQ(writer.setLocation(folder.Path().string().c_str(), kName, kExpno, "1", 1, false, true),
                      0);
            ASSERT_EQ(writer.WriteData1r(c.values.data(), static_cast<int>(c.values.size())), 0);
            // Storing is explicit here so that its result can be checked; the end of the scope
            // then destroys the writer before its files are read.
            ASSERT_EQ(writer.storeParD(true), 0);
        }
        const fs::path acquisition = folder.Path() / "S1" / "0_A1" / "1" / kExpno;
        const fs::path processing = acquisition / "pdata" / "1";
        const int count = static_cast<int>(c.values.size());
        EXPECT_EQ(Intensities(processing / "1r", count), c.stored);
        EXPECT_EQ(fs::file_size(processing / "1r"), c.values.size() * 4);
        const VoxenParameterMap procs = Parameters(processing / "procs");
        EXPECT_EQ(IntParameter(procs, "NC_proc"), c.exponent);
        EXPECT_EQ(IntParameter(procs, "YMAX_p"), c.maximum);
        EXPECT_EQ(IntParameter(procs, "YMIN_p"), c.minimum);
        EXPECT_EQ(IntParameter(procs, "SI"), count);
        // The location was set without raw data, so only 1r appears, yet sptype is still written.
        EXPECT_FALSE(fs::exists(acquisition / "fid"));
        EXPECT_EQ(Bytes(acquisition / "sptype"), "tof");
    }
}

TEST_F(KeltraIoTofTest, WriteData1rRefusesValuesThatAreNotFinite) {
    const double kValues[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    for (const double bad : kValues) {
        SCOPED_TRACE(bad);
        TempFolder folder;
        CKeltraIoTOF writer(0);
        ASSERT_EQ(writer.setLocation(folder.Path().string().c_str(), kName, kExpno, "1", 1, false, true), 0);
        // The bad value stands between finite ones, so a check of the first or last value alone
        // would not find it.
        const std::vector<double> values = {1.0, bad, 3.0};
        testing::internal::CaptureStderr();
        EXPECT_EQ(writer.WriteData1r(values.data(), 3), -1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not finite"), std::string::npos);
        // Refused input does not make the writer fail for good: storing still succeeds and writes
        // the parameter files. A failed disk write is different, see RefusedDataWriteLeavesNoFid.
        EXPECT_EQ(writer.storeParD(true), 0);
        const fs::path processing = folder.Path() / "S1" / "0_A1" / "1" / kExpno / "pdata" / "1";
        EXPECT_EQ(Entries(processing), (std::set<std::string>{"proc", "procs"}));
        // sptype goes with written data, so refusing the only data leaves it out as well.
        EXPECT_FALSE(fs::exists(folder.Path() / "S1" / "0_A1" / "1" / kExpno / "sptype"));
    }
}

TEST_F(KeltraIoTofTest, WriteDataVecWritesTheSameLittleEndianIntegersToBothFiles) {
    // The constructor argument selects the text in sptype; all other expectations are the same for
    // both values.
    for (const int psd : {0, 1}) {
        SCOPED_TRACE(psd);
        TempFolder folder;
        // 0x01020304 has four different bytes and so shows the byte order, -2 shows the sign, and
        // INT_MIN is the lowest value an int can hold.
        const std::vector<int> values = {1, -2, 0x01020304, INT_MIN};
        {
            CKeltraIoTOF writer(psd);
            ASSERT_EQ(writer.setLocation(folder.Path().string().c_str(), kName, kExpno, "1", 1, true, true),
                      0);
            // The caller passes the minimum and then the maximum; the parameter files must repeat
            // them as YMIN and YMAX.
            ASSERT_EQ(writer.writeDataVec(values.data(), 4, INT_MIN, 0x01020304), 0);
            ASSERT_EQ(writer.storeParD(true), 0);
        }
        const fs::path acquisition = folder.Path() / "S1" / "0_A1" / "1" / kExpno;
        const fs::path processing = acquisition / "pdata" / "1";
        // The length is given because the bytes contain zeros, at which a plain string literal
        // would end.
        const std::string expected("\x01\x00\x00\x00\xFE\xFF\xFF\xFF\x04\x03\x02\x01\x00\x00\x00\x80", 16);
        EXPECT_EQ(Bytes(acquisition / "fid"), expected);
        EXPECT_EQ(Bytes(processing / "1r"), expected);
        EXPECT_EQ(Bytes(acquisition / "sptype"), psd != 0 ? "psd" : "tof");

        const VoxenParameterMap acqus = Parameters(acquisition / "acqus");
        EXPECT_EQ(IntParameter(acqus, "TD"), 4);
        EXPECT_EQ(IntParameter(acqus, "YMAX_a"), 0x01020304);
        EXPECT_EQ(IntParameter(acqus, "YMIN_a"), INT_MIN);
        // Integers are stored as they come, so the exponent is 0 here, unlike the scaled values of
        // WriteData1r.
        EXPECT_EQ(IntParameter(acqus, "NC"), 0);
        EXPECT_EQ(IntParameter(acqus, "AQ_mod"), 0);
        const VoxenParameterMap procs = Parameters(processing / "procs");
        EXPECT_EQ(IntParameter(procs, "SI"), 4);
        EXPECT_EQ(IntParameter(procs, "YMAX_p"), 0x01020304);
        EXPECT_EQ(IntParameter(procs, "YMIN_p"), INT_MIN);
        EXPECT_EQ(IntParameter(procs, "NC_proc"), 0);
        EXPECT_EQ(Bytes(acquisition / "acqu"), Bytes(acquisition / "acqus"));
        EXPECT_EQ(Bytes(processing / "proc"), Bytes(processing / "procs"));

        // The readers' file functions see a complete spectrum folder; no temporary file is left.
        EXPECT_TRUE(CVoxenUtil::IsCompleteSpectrumFolder(acquisition.string()));
        EXPECT_EQ(Entries(acquisition), (std::set<std::string>{"acqu", "acqus", "fid", "pdata", "sptype"}));
        EXPECT_EQ(Entries(processing), (std::set<std::string>{"1r", "proc", "procs"}));
    }
}

// Without setLocation both calls report success and do nothing, so a result of 0 alone does not
// mean that a spectrum was saved.
TEST_F(KeltraIoTofTest, WriteDataVecWithoutLocationWritesNothing) {
    CKeltraIoTOF writer(0);
    const int values[] = {1, 2};
    EXPECT_EQ(writer.writeDataVec(values, 2, 1, 2), 0);
    EXPECT_EQ(writer.storeParD(true), 0);
    EXPECT_TRUE(fs::is_empty(m_folder.Path()));
}

TEST_F(KeltraIoTofTest, RefusesBadCountsAndMissingValues) {
    CKeltraIoTOF writer(0);
    ASSERT_EQ(Locate(writer, true, true), 0);
    const int values[] = {1};
    const double reals[] = {1.0};
    // Capturing keeps the expected error messages out of the test log. GoogleTest allows one
    // capture at a time, so each must be fetched before the next begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(writer.writeDataVec(values, -1, 0, 1), -1);
    EXPECT_EQ(writer.writeDataVec(nullptr, 1, 0, 1), -1);
    EXPECT_EQ(writer.WriteData1r(reals, -1), -1);
    EXPECT_EQ(writer.WriteData1r(nullptr, 1), -1);
    (void)testing::internal::GetCapturedStderr();
    // The four refusals leave the writer usable, and storing succeeds with neither data file nor
    // sptype, although both data files were asked for.
    EXPECT_EQ(writer.storeParD(true), 0);
    EXPECT_FALSE(fs::exists(Acquisition() / "fid"));
    EXPECT_FALSE(fs::exists(Processing() / "1r"));
    EXPECT_FALSE(fs::exists(Acquisition() / "sptype"));
}

TEST_F(KeltraIoTofTest, SetLocationCreatesTheMissingLevelsOfAPartlyExistingChain) {
    fs::create_directories(m_folder.Path() / "a");
    const fs::path base = m_folder.Path() / "a" / "b" / "c";
    CKeltraIoTOF writer(0);
    // Only "a" exists, so setLocation must make every level below it. The backslash in the name
    // counts as a separator and gives the two folders d and e.
    ASSERT_EQ(writer.setLocation(base.string().c_str(), "d\\e", "7", "2", 0, false, false), 0);
    EXPECT_TRUE(fs::is_directory(base / "d" / "e" / "7" / "pdata" / "2"));
    EXPECT_EQ(writer.AcquisitionFolder(), (base / "d" / "e" / "7").string());
    EXPECT_EQ(writer.ProcessingFolder(), (base / "d" / "e" / "7" / "pdata" / "2").string());
    // Without data files only the parameter files are written.
    EXPECT_EQ(writer.storeParD(true), 0);
    EXPECT_EQ(Entries(base / "d" / "e" / "7"), (std::set<std::string>{"acqu", "acqus", "pdata"}));
    EXPECT_EQ(Entries(base / "d" / "e" / "7" / "pdata" / "2"), (std::set<std::string>{"proc", "procs"}));

    // An existing chain is used as it is.
    CKeltraIoTOF again(0);
    // The same chain spelled with "/" is accepted although all its folders and parameter files
    // already stand.
    EXPECT_EQ(again.setLocation(base.string().c_str(), "d/e", "7", "2", 1, true, true), 0);
}

TEST_F(KeltraIoTofTest, SetLocationRefusesPathsOutsideItsFolderOrTooLong) {
    const std::string root = m_folder.Path().string();
    { std::ofstream(m_folder.Path() / "file") << "x"; }
    // Folder names that take the processing folder to 255 characters, then to 256.
    const std::string fits(255 - root.size() - std::string("//n/e/pdata/1").size(), 'x');
    struct Case {
        const char* label;
        std::string base;
        std::string name;
        std::string expno;
        std::string procno;
        int result;
    };
    // Refusals come in three groups: a file where a folder is needed, a processing path over 255
    // characters, and names that are empty, hold a separator or step upwards. The one accepted
    // case sits exactly at 255, one character below the refused 256.
    const Case cases[] = {
        {"file in the way", root + "/file/sub", "n", "e", "1", -1},
        {"file as expno", root, "", "file", "1", -1},
        {"300 characters", root + "/" + std::string(150, 'y') + "/" + std::string(150, 'y'), "n", "e", "1",
         -1},
        {"processing path of 256", root + "/" + fits + "z", "n", "e", "1", -1},
        {"empty expno", root, "n", "", "1", -1},
        {"dot expno", root, "n", ".", "1", -1},
        {"parent expno", root, "n", "..", "1", -1},
        {"expno with separator", root, "n", "a/b", "1", -1},
        {"expno with backslash", root, "n", "a\\b", "1", -1},
        {"parent procno", root, "n", "e", "..", -1},
        {"empty procno", root, "n", "e", "", -1},
        {"parent in name", root, "n/../../escape", "e", "1", -1},
        {"processing path of 255", root + "/" + fits, "n", "e", "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            CKeltraIoTOF writer(0);
            testing::internal::CaptureStderr();
            EXPECT_EQ(writer.setLocation(c.base.c_str(), c.name.c_str(), c.expno.c_str(), c.procno.c_str(), 1,
                                         true, true),
                      c.result);
            const std::string message = testing::internal::GetCapturedStderr();
            // A message must appear exactly when the call is refused: silent failures and noise on
            // success both fail here.
            EXPECT_EQ(message.empty(), c.result == 0) << message;
            if (c.result == 0) {
                EXPECT_EQ(writer.ProcessingFolder().size(), 255u);
            }
        }
        // The accepted case leaves real folders, which would upset the final check of names. They
        // go only after the writer's scope has ended, because its destructor still saves parameter
        // files there.
        if (c.result == 0) fs::remove_all(m_folder.Path() / fits);
    }
    // Nothing of the refused folders was created.
    EXPECT_EQ(Entries(m_folder.Path()), (std::set<std::string>{"file"}));
    // Seen from the test folder, "n/../../escape" leads to a sibling of that folder, so the check
    // looks in the parent.
    EXPECT_FALSE(fs::exists(m_folder.Path().parent_path() / "escape"));
}

TEST_F(KeltraIoTofTest, RejectsNullPathTexts) {
    CKeltraIoTOF writer(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(writer.setLocation(nullptr, kName, kExpno, "1", 1, true, true), -1);
    // The base folder is valid here and only the last text is null, so the empty folder afterwards
    // shows that nothing was created before the refusal.
    EXPECT_EQ(writer.setLocation(m_folder.Path().string().c_str(), kName, kExpno, nullptr, 1, true, true),
              -1);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_empty(m_folder.Path()));
}

TEST_F(KeltraIoTofTest, DestructionSavesOnceWhenStoreParDNeverRan) {
    const int values[] = {5, 6, 7};
    {
        // storeParD is left out on purpose: the end of this scope has to do the saving.
        CKeltraIoTOF writer(1);
        ASSERT_EQ(Locate(writer, true, true), 0);
        ASSERT_EQ(writer.writeDataVec(values, 3, 5, 7), 0);
        // Nothing is visible under its name before the spectrum is stored.
        EXPECT_FALSE(fs::exists(Acquisition() / "fid"));
        EXPECT_FALSE(fs::exists(Processing() / "1r"));
    }
    EXPECT_TRUE(CVoxenUtil::IsCompleteSpectrumFolder(Acquisition().string()));
    EXPECT_EQ(Intensities(Acquisition() / "fid", 3), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(Bytes(Acquisition() / "sptype"), "psd");

    // After storeParD the destructor saves nothing again.
    fs::remove_all(m_folder.Path() / "S1");
    {
        CKeltraIoTOF writer(0);
        ASSERT_EQ(Locate(writer, true, true), 0);
        ASSERT_EQ(writer.writeDataVec(values, 3, 5, 7), 0);
        ASSERT_EQ(writer.storeParD(true), 0);
        // The removed file serves as a marker: a second save by the destructor would bring acqus
        // back.
        fs::remove(Acquisition() / "acqus");
    }
    EXPECT_FALSE(fs::exists(Acquisition() / "acqus"));
}

TEST_F(KeltraIoTofTest, UnwrittenDataFilesAreDiscarded) {
    // Data files begun for a spectrum whose data never came.
    {
        // Both data files are requested but no values follow. Destruction then saves the parameter
        // files alone, without fid, 1r or sptype.
        CKeltraIoTOF writer(0);
        ASSERT_EQ(writer.setLocation(m_folder.Path().string().c_str(), kName, "2SLin", "1", 1, true, true),
                  0);
    }
    const fs::path unwritten = Acquisition().parent_path() / "2SLin";
    EXPECT_EQ(Entries(unwritten), (std::set<std::string>{"acqu", "acqus", "pdata"}));
    EXPECT_EQ(Entries(unwritten / "pdata" / "1"), (std::set<std::string>{"proc", "procs"}));
}

TEST_F(KeltraIoTofTest, StoreParDWithoutAllFilesSavesOnlyThoseOfTheData) {
    CKeltraIoTOF writer(0);
    ASSERT_EQ(Locate(writer, false, true), 0);
    const double values[] = {1.0, 2.0};
    ASSERT_EQ(writer.WriteData1r(values, 2), 0);
    EXPECT_EQ(writer.storeParD(false), 0);
    // With false, acqu and acqus are left out because no raw data was asked for, while proc and
    // procs accompany the 1r file. The writer is still alive, so this shows the work of storeParD
    // alone.
    EXPECT_EQ(Entries(Acquisition()), (std::set<std::string>{"pdata", "sptype"}));
    EXPECT_EQ(Entries(Processing()), (std::set<std::string>{"1r", "proc", "procs"}));
}

TEST_F(KeltraIoTofTest, SetParameterAcceptsOnlyDomainOne) {
    CKeltraIoTOF writer(0);
    // Both overloads, number and text, are tried for a domain on either side of 1; each must print
    // the same line, hence line + line below.
    for (const int domain : {0, 2}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(writer.setParameter(domain, 0, "TD", 5.0), -1);
        EXPECT_EQ(writer.setParameter(domain, 0, "TD", "5"), -1);
        const std::string line = "CKeltraIoTOF::storeParD(): invalid domain " + std::to_string(domain) +
                                 " when setting parameter \n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
    }
    EXPECT_EQ(writer.setParameter(1, 0, "TD", 5.0), 0);
    EXPECT_EQ(writer.setParameter(1, 0, "NoSuch", "5"), -1);
    char buffer[64];
    // The number 5.0 reads back as "5", which also shows that the refused name after it left TD
    // alone.
    EXPECT_STREQ(
        writer.Parameters().getEnuName(writer.Parameters().GetParDef("TD"), 0, buffer, sizeof buffer), "5");
}

TEST_F(KeltraIoTofTest, RefusedDataWriteLeavesNoFid) {
    // 4096 values take 16384 bytes, far over the limit of 1024 set below, so the write of fid must
    // fail.
    std::vector<int> values(4096, 7);
    CKeltraIoTOF writer(0);
    ASSERT_EQ(Locate(writer, true, true), 0);
    int result = 0;
    std::string message;
    {
        ScopedFileSizeLimit limit(1024);
        ASSERT_TRUE(limit.Applied());
        testing::internal::CaptureStderr();
        result = writer.writeDataVec(values.data(), static_cast<int>(values.size()), 7, 7);
        message = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(message.rfind("CKeltraIoTOF::writeFid, Error, writing fid failed", 0), 0u) << message;
    // The failure stays a failure: the spectrum is not stored and no data file appears.
    EXPECT_EQ(writer.storeParD(true), -1);
    EXPECT_EQ(Entries(Acquisition()), (std::set<std::string>{"acqu", "acqus", "pdata"}));
    EXPECT_EQ(Entries(Processing()), (std::set<std::string>{"proc", "procs"}));
}

TEST_F(KeltraIoTofTest, RefusedParameterFileLeavesNoFid) {
    const int values[] = {1, 2, 3};
    int result = 0;
    std::string message;
    {
        CKeltraIoTOF writer(0);
        ASSERT_EQ(Locate(writer, true, true), 0);
        // Three values take 12 bytes and go through before the limit is set, so the failure falls
        // on the first parameter file, acqu, and not on the data.
        ASSERT_EQ(writer.writeDataVec(values, 3, 1, 3), 0);
        // Declared after the writer and so destroyed before it: the destructor runs without the
        // limit, and the checks below show that even then it does not save the spectrum.
        ScopedFileSizeLimit limit(1024);
        ASSERT_TRUE(limit.Applied());
        testing::internal::CaptureStderr();
        result = writer.storeParD(true);
        message = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(result, -1);
    EXPECT_NE(message.find("CKeltraPar::Savepar(): Can't create file " + (Acquisition() / "acqu").string()),
              std::string::npos)
        << message;
    // sptype remains, but fid does not: without fid the folder cannot pass for a stored spectrum.
    EXPECT_EQ(Entries(Acquisition()), (std::set<std::string>{"pdata", "sptype"}));
    EXPECT_TRUE(fs::is_empty(Processing()));
}

}  // namespace

// A spectrum given up takes away what its writer made for it and nothing else: the folder that
// stood before keeps its own file.
TEST_F(KeltraIoTofTest, SpectrumGivenUpSavesNothingEvenWhenDestroyed) {
    const int values[] = {1, 2, 3};
    // S1 exists before the writer does, so it must survive, while 0_A1 and everything below it was
    // made by setLocation and has to go.
    fs::create_directories(m_folder.Path() / "S1");
    std::ofstream(m_folder.Path() / "S1" / "kept") << "x";
    {
        CKeltraIoTOF writer(0);
        ASSERT_EQ(Locate(writer, true, true), 0);
        ASSERT_EQ(writer.writeDataVec(values, 3, 1, 3), 0);
        writer.MarkFailed();
        EXPECT_TRUE(writer.IsFailed());
        testing::internal::CaptureStderr();
        // Storing after MarkFailed is refused. The folder is checked only after the scope ends, so
        // neither this call nor the destructor may have left anything.
        EXPECT_EQ(writer.storeParD(true), -1);
        (void)testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(Entries(m_folder.Path() / "S1"), (std::set<std::string>{"kept"}));
}
