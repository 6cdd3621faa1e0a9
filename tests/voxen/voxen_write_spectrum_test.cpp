/*
 * Tests how a spectrum folder is turned into one parameter map and into the names of its data
 * files. Folders are built on disk with chosen contents and spellings, then read through
 * CVoxenWriteSpectrum, whose data kind (0 acquired, 1 processed) decides which file's values win
 * and which names are returned. The folder's own name adds BufType and SEGNO to the map. Outputs
 * are preloaded with "-" or "untouched", so a test can tell a value that was never assigned from
 * one that was set.
 */
#include "backends/voxen/frontend/voxen_write_spectrum.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "omra/src/omrabase/omra_exception.h"
#include "platform/files/folder_entries.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_folder_builder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::TempFolder;
using lumivane::test::VoxenLowerCaseSpelling;
using lumivane::test::VoxenName;
using lumivane::test::VoxenParameterFile;
using lumivane::test::VoxenSpectrumFolder;
using lumivane::test::WriteVoxenSpectrumFolder;
namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

VoxenParameterFile Parameters(Entries entries) {
    VoxenParameterFile file;
    file.entries = std::move(entries);
    return file;
}

/// ACQUS and PROCS that share ML1 and TD, each with keys of its own.
VoxenSpectrumFolder SharedKeys() {
    VoxenSpectrumFolder spectrum;
    // ML1 and TD differ between the two files, so the merged value shows which file won. ML2 and
    // AQ_DATE exist here alone, ML3 and SI in PROCS alone, and these must come through either way.
    spectrum.acqus = Parameters({{"ML1", " 1000"}, {"ML2", " 0.5"}, {"TD", " 64"}, {"AQ_DATE", " <today>"}});
    spectrum.procs = Parameters({{"ML1", " 2000"}, {"ML3", " 7"}, {"TD", " 32"}, {"SI", " 16"}});
    return spectrum;
}

struct Keys {
    // The dash is no real key name, so finding it after a call means that the call did not assign
    // the key.
    std::string scaling = "-", count = "-", byteOrder = "-";
};

VoxenParameterMap Read(const CVoxenWriteSpectrum& spectrum, Keys& keys) {
    VoxenParameterMap map;
    spectrum.ReadParameterFiles(map, keys.scaling, keys.count, keys.byteOrder);
    return map;
}

}  // namespace

TEST(VoxenWriteSpectrum, MergesParameterFilesInTheOrderOfTheDataKind) {
    TempFolder folder;
    const fs::path path = folder.Path() / "3SRef";
    WriteVoxenSpectrumFolder(path, SharedKeys());

    Keys keys;
    const VoxenParameterMap acquired = Read(CVoxenWriteSpectrum(path.string(), 0, 0), keys);
    // For acquired data ACQUS overrides PROCS: ML1 is 1000 and not 2000, TD is 64 and not 32. The
    // last two entries come from neither file but from the folder name "3SRef". The whole map is
    // compared, so a stray extra key would fail too.
    EXPECT_EQ(acquired, (VoxenParameterMap{{"ML1", " 1000"},
                                           {"ML2", " 0.5"},
                                           {"ML3", " 7"},
                                           {"TD", " 64"},
                                           {"SI", " 16"},
                                           {"AQ_DATE", " <today>"},
                                           {"BufType", "1"},
                                           {"SEGNO", "3"}}));
    EXPECT_EQ(keys.scaling, "NC");
    EXPECT_EQ(keys.count, "TD");
    EXPECT_EQ(keys.byteOrder, "BYTORDA");

    // Processing values win, but the acquisition's calibration masses are kept.
    const VoxenParameterMap processed = Read(CVoxenWriteSpectrum(path.string() + "/", 1, 0), keys);
    // PROCS says 2000, and TD just below does take its PROCS value. The calibration masses are the
    // exception to that order, so they have to be put back after the merge.
    EXPECT_EQ(processed.at("ML1"), " 1000");
    EXPECT_EQ(processed.at("ML3"), " 7");  // ACQUS has none: the PROCS value stays
    EXPECT_EQ(processed.at("TD"), " 32");
    EXPECT_EQ(processed.at("SI"), " 16");
    EXPECT_EQ(processed.at("BufType"), "1");
    EXPECT_EQ(processed.at("SEGNO"), "3");
    EXPECT_EQ(keys.scaling, "NC_proc");
    EXPECT_EQ(keys.count, "SI");
    EXPECT_EQ(keys.byteOrder, "BYTORDP");
}

TEST(VoxenWriteSpectrum, AcquiredDataOnlyNeedsNoProcs) {
    TempFolder folder;
    VoxenSpectrumFolder spectrum = SharedKeys();
    // With PROCS missing, an acquired read must still succeed. The lower-case spelling set next
    // also makes the look-up find the files under names other than the capitals.
    spectrum.procs.reset();
    spectrum.spelling = VoxenLowerCaseSpelling();
    WriteVoxenSpectrumFolder(folder.Path() / "1Lin", spectrum);
    Keys keys;
    const VoxenParameterMap map = Read(CVoxenWriteSpectrum((folder.Path() / "1Lin").string(), 0, 0), keys);
    EXPECT_EQ(map.at("TD"), " 64");
    EXPECT_EQ(map.at("BufType"), "0");
    EXPECT_EQ(map.at("SEGNO"), "1");
}

TEST(VoxenWriteSpectrum, IcrTakesTiltFromProc) {
    TempFolder folder;
    VoxenSpectrumFolder spectrum = SharedKeys();
    spectrum.procs->entries.emplace_back("TILT", " no");
    spectrum.acqus->entries.emplace_back("TILT", " no");
    spectrum.proc = Parameters({{"TILT", " yes"}});
    // The two TILT entries are " no" and PROC's is " yes", so the result tells whether PROC was
    // read last.
    WriteVoxenSpectrumFolder(folder.Path() / "with", spectrum);
    Keys keys;
    // Processed: PROC's TILT overrides PROCS. Acquired: ACQUS, read last, wins.
    EXPECT_EQ(Read(CVoxenWriteSpectrum((folder.Path() / "with").string(), 1, 1), keys).at("TILT"), " yes");
    EXPECT_EQ(Read(CVoxenWriteSpectrum((folder.Path() / "with").string(), 0, 1), keys).at("TILT"), " no");

    spectrum.proc.reset();
    // Goes to a fresh folder, because the PROC written into "with" would still be there.
    WriteVoxenSpectrumFolder(folder.Path() / "without", spectrum);
    // With the ICR flag set PROC is required for both kinds, even for acquired data, where its
    // TILT would be overridden anyway.
    for (const int dataKind : {0, 1}) {
        try {
            (void)Read(CVoxenWriteSpectrum((folder.Path() / "without").string(), dataKind, 1), keys);
            ADD_FAILURE() << dataKind;
        } catch (const COMRAFileException& error) {
            EXPECT_EQ(error.GetErrorCode(), OmraError::FileNotOpened);
        }
    }
    // Without the ICR flag PROC is not needed.
    EXPECT_EQ(Read(CVoxenWriteSpectrum((folder.Path() / "without").string(), 1, 0), keys).at("TILT"), " no");
}

TEST(VoxenWriteSpectrum, UnparsableFilesAndUnknownDataKindAreContentErrors) {
    TempFolder folder;
    VoxenSpectrumFolder noEntries = SharedKeys();
    // The file exists and can be opened but holds no "##$" entry, which makes this a content error
    // and not the file error of a missing PROC.
    noEntries.rawBytes[VoxenName::Procs] = "##TITLE= nothing\n##END=\n";
    WriteVoxenSpectrumFolder(folder.Path() / "1", noEntries);
    // This folder's files are good, so the data kind alone causes the failure. Its name also shows
    // that the leading 2 of "2FAST" does not become the segment.
    WriteVoxenSpectrumFolder(folder.Path() / "2FAST", SharedKeys());
    const std::string procs = (folder.Path() / "1" / "PDATA" / "1" / "PROCS").string();

    const struct {
        const char* what;
        std::string folder;
        int dataKind;
        const char* bufType;
        std::string file;  ///< the file the failure names, with what is wrong with it
    } cases[] = {
        {"PROCS without entries, acquired", (folder.Path() / "1").string(), 0, "0", procs},
        {"PROCS without entries, processed", (folder.Path() / "1").string(), 1, "0", procs},
        {"data kind 5", (folder.Path() / "2FAST").string(), 5, "1", ""},
    };
    for (const auto& c : cases) {
        // Declared outside the try block so that what was stored before the exception can be
        // checked afterwards.
        VoxenParameterMap map;
        Keys keys;
        try {
            CVoxenWriteSpectrum(c.folder, c.dataKind, 0)
                .ReadParameterFiles(map, keys.scaling, keys.count, keys.byteOrder);
            ADD_FAILURE() << c.what;
        } catch (const COMRAContentException& error) {
            EXPECT_EQ(error.GetErrorCode(), OmraError::VoxenParameterUnreadable) << c.what;
            // For the unknown data kind no file is at fault, so the path is empty and the detail
            // is not checked.
            EXPECT_EQ(error.GetFilePath(), c.file) << c.what;
            if (!c.file.empty()) {
                EXPECT_EQ(error.GetDetail(), "no \"##$\" entry before \"##END=\"") << c.what;
            }
        }
        // The folder-name values are stored before the error.
        EXPECT_EQ(map.at("BufType"), c.bufType) << c.what;
        EXPECT_EQ(map.at("SEGNO"), "1") << c.what;
    }
    // A data kind other than 0 and 1 reads no file and names no key.
    VoxenParameterMap map;
    Keys keys;
    EXPECT_THROW(CVoxenWriteSpectrum(cases[2].folder, 5, 0)
                     .ReadParameterFiles(map, keys.scaling, keys.count, keys.byteOrder),
                 COMRAContentException);
    // The two entries are BufType and SEGNO, which need no file.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(keys.count, "-");
}

TEST(VoxenWriteSpectrum, FileNamesLowerCaseOnlyTheLastComponent) {
    TempFolder folder;
    const std::string root = (folder.Path() / "1Ref").string();
    fs::create_directories(root);
    const struct {
        int dataKind;
        const char* data;
        const char* peakList;
    } cases[] = {
        {0, "/fid", "untouched"},
        {1, "/PDATA/1/1r", "/PDATA/1/peaklist.xml"},
        {5, "untouched", "untouched"},
    };
    for (const auto& c : cases) {
        std::string data = "untouched", sptype, peakList = "untouched";
        // The trailing backslash must be dropped, or the names would not start with root followed
        // by a single slash.
        CVoxenWriteSpectrum(root + "\\", c.dataKind, 0).GetFileNames(data, sptype, peakList);
        // An expectation that starts with a slash is relative to root; "untouched" is compared as
        // it stands.
        EXPECT_EQ(data, c.data[0] == '/' ? root + c.data : c.data) << c.dataKind;
        EXPECT_EQ(peakList, c.peakList[0] == '/' ? root + c.peakList : c.peakList) << c.dataKind;
        EXPECT_EQ(sptype, root + "/SPTYPE") << c.dataKind;
    }

    // Files that exist in another spelling are named as they exist, so that a reader opens them.
    VoxenSpectrumFolder existing;
    existing.fid = lumivane::test::VoxenIntensities{{1}};
    existing.oneR = lumivane::test::VoxenIntensities{{1}};
    existing.sptype = "TOF\n";
    // The folder level is respelled as well, to show that each level is matched with what exists
    // and not just the file name.
    existing.spelling[VoxenName::Pdata] = "pdata";
    WriteVoxenSpectrumFolder(root, existing);
    std::string data, sptype, peakList;
    CVoxenWriteSpectrum(root, 0, 0).GetFileNames(data, sptype, peakList);
    EXPECT_EQ(data, root + "/FID");
    EXPECT_EQ(sptype, root + "/SPTYPE");
    CVoxenWriteSpectrum(root, 1, 0).GetFileNames(data, sptype, peakList);
    EXPECT_EQ(data, root + "/pdata/1/1R");
    // No peak list was set up, so the file name is the default one, but it must go into the
    // existing "pdata" and not into a second folder "PDATA".
    EXPECT_EQ(peakList, root + "/pdata/1/peaklist.xml");
}

// The names taken from a walk's listing of the folder are those the look-ups find, whichever
// spellings the folder holds; only the acquired spectrum's names come from a listing.
TEST(VoxenWriteSpectrum, FileNamesFromAListingAreThoseTheLookUpsFind) {
    TempFolder folder;
    const struct {
        const char* name;
        std::vector<const char*> files;
    } cases[] = {
        {"capitals", {"FID", "SPTYPE"}},
        {"writer", {"fid", "sptype"}},
        {"both", {"FID", "fid", "SPTYPE", "sptype"}},
        {"mixed", {"Fid", "fiD", "SpType"}},
        {"none", {"ACQUS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = folder.Path() / c.name;
        fs::create_directories(root);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the folder is listed.
        for (const char* file : c.files) std::ofstream(root / file) << "x";
        std::vector<lumivane::platform::FolderEntry> listing;
        std::error_code error;
        ASSERT_TRUE(lumivane::platform::ReadFolderEntries(root.string(), listing, error));

        const CVoxenWriteSpectrum spectrum(root.string(), 0, 0);
        std::string data, sptype, peakList = "untouched";
        spectrum.GetFileNames(data, sptype, peakList);
        std::string listedData, listedSptype;
        ASSERT_TRUE(spectrum.GetFileNamesFromListing(listing, listedData, listedSptype));
        EXPECT_EQ(listedData, data);
        EXPECT_EQ(listedSptype, sptype);

        std::string untouched = "untouched";
        // Processed names lie below PDATA, which a listing of the spectrum folder itself does not
        // reach, so the call declines and leaves its outputs alone.
        EXPECT_FALSE(
            CVoxenWriteSpectrum(root.string(), 1, 0).GetFileNamesFromListing(listing, untouched, untouched));
        EXPECT_EQ(untouched, "untouched");
    }
}

TEST(VoxenWriteSpectrum, FolderNameGivesBufferTypeAndSegment) {
    const struct {
        const char* name;
        const char* buffer;
        const char* segment;
    } cases[] = {
        {"2SRef", "1", "2"},
        {"/data/run\\3sref", "1", "3"},
        {"/data/run/12SREF", "1", "12"},
        {"1SLin", "1", "1"},
        {"2SLin", "1", "1"},
        {"/x/Fast", "1", "1"},
        {"1Ref", "0", "1"},
        {"1Lin", "0", "1"},
        {"/x/SRef", "1", ""},
        {"/x/3SRef.bak", "0", "1"},
        {"", "0", "1"},
    };
    for (const auto& c : cases) {
        // Preloaded so that the fallback cases prove that the segment is assigned there too.
        std::string segment = "-";
        EXPECT_EQ(ParseSpectrumFolderName(c.name, segment), c.buffer) << c.name;
        EXPECT_EQ(segment, c.segment) << c.name;
    }
}

TEST(VoxenWriteSpectrum, SavesCalibrationMassesInOrder) {
    const VoxenParameterMap map = {{"ML3", " 3"}, {"ML1", " 1"}, {"TD", " 4"}};
    // ML2 is absent and must be skipped, not returned as an empty value, and TD is no calibration
    // mass. The result follows the order of the masses, not the order in which the map was written
    // here.
    EXPECT_EQ(SaveCalibrationValues(map),
              (std::vector<std::pair<std::string, std::string>>{{"ML1", " 1"}, {"ML3", " 3"}}));
    EXPECT_TRUE(SaveCalibrationValues({}).empty());
}
