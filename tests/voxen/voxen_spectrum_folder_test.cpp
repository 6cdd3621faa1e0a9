/*
 * Tests the CVoxenUtil helpers that classify spectrum folders, find their files and compute
 * digests of them. The code conversions are checked as plain tables of input and expected answer.
 * For the other helpers a VoxenSpectrumFolder describes which files exist, how their names are
 * spelled and what they hold; WriteVoxenSpectrumFolder puts it into a temporary folder, and the
 * helper is called with that path. The lookup in a folder walk works on listings held in memory
 * instead. Several tests use names in lower or mixed case, because finding files must not depend
 * on their spelling.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_util.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_folder_builder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::TempFolder;
using lumivane::test::VoxenFilePath;
using lumivane::test::VoxenIntensities;
using lumivane::test::VoxenLowerCaseSpelling;
using lumivane::test::VoxenName;
using lumivane::test::VoxenParameterFile;
using lumivane::test::VoxenSpectrumFolder;
using lumivane::test::WriteVoxenSpectrumFolder;
namespace fs = std::filesystem;

TEST(VoxenAnalysisCodes, ConversionTables) {
    const struct {
        // The data type matters for strategy 4, where 0, 1 and 2 give 16, 18 and 19 and an unknown
        // 3 gives -1. Strategy 12 gives 16 even with data type 5.
        int strategy, dataType, type;
    } strategies[] = {{1, 0, 16}, {12, 5, 16}, {3, 0, 256}, {4, 0, 16}, {4, 1, 18},
                      {4, 2, 19}, {4, 3, -1},  {6, 0, 17},  {7, 0, 19}, {10, 1, 19}};
    for (const auto& c : strategies) {
        EXPECT_EQ(CVoxenUtil::GetAnalysisType(c.strategy, c.dataType), c.type)
            << c.strategy << "/" << c.dataType;
    }
    // An unknown strategy throws, unlike an unknown data type under strategy 4, which is answered
    // with -1. Callers have to handle both.
    for (const int strategy : {2, 5, 9, 13, 0, -1}) {
        try {
            (void)CVoxenUtil::GetAnalysisType(strategy, 0);
            ADD_FAILURE() << strategy;
        } catch (const COMRAContentException& error) {
            EXPECT_EQ(error.GetErrorCode(), OmraError::UnknownCalibrationStrategy);
        }
    }

    const struct {
        // Codes without an analysis type, 3 and 255 here, give -1. Codes 1 and 2 both give 16, so
        // the way back needs the variant tested below.
        int code, type;
    } spectrumTypes[] = {
        {1, 16}, {2, 16}, {3, -1}, {4, 17}, {5, 18}, {6, 19}, {33, 256}, {254, kVoxenAnalysisAny}, {255, -1}};
    for (const auto& c : spectrumTypes)
        EXPECT_EQ(CVoxenUtil::SpectrumTypeToAnalysisType(c.code), c.type) << c.code;
    // As a signed 32-bit number this is -286331154, negative like the -1 for unknown. Code that
    // tells the two apart must compare values and not just the sign.
    EXPECT_EQ(kVoxenAnalysisAny, static_cast<int>(0xEEEEEEEEu));

    const struct {
        // The variant separates the two codes of type 16: 0 gives 1 and 1 gives 2. An unknown
        // variant or type gives 255, which the table above turns back into -1.
        int type, variant, code;
    } compatibility[] = {{16, 0, 1}, {16, 1, 2},   {16, 2, 255}, {17, 0, 4},  {18, 1, 5},
                         {19, 0, 6}, {256, 0, 33}, {-1, 0, 255}, {20, 0, 255}};
    for (const auto& c : compatibility) {
        EXPECT_EQ(CVoxenUtil::GetCompatibilitySpectrumType(c.type, c.variant), c.code)
            << c.type << "/" << c.variant;
    }

    // Mode 0 is given for 16, for 256 and for the unknown -1 alike, so the type cannot be
    // recovered from the mode.
    const struct { int type, mode; } modes[] = {{17, 3}, {18, 1}, {19, 2}, {16, 0}, {256, 0}, {-1, 0}};
    for (const auto& c : modes) EXPECT_EQ(CVoxenUtil::AnalysisTypeToMode(c.type), c.mode) << c.type;

    // The numbering does not follow the types in order: 1 gives 18 and 2 gives 19, but 3 gives 17.
    const struct { int spType, type; } spTypes[] = {{0, 16}, {1, 18}, {2, 19}, {3, 17}, {4, -1}, {-1, -1}};
    for (const auto& c : spTypes) EXPECT_EQ(CVoxenUtil::SPTypeToAnalysisType(c.spType), c.type) << c.spType;
}

namespace {

VoxenParameterFile Parameters(std::vector<std::pair<std::string, std::string>> entries) {
    VoxenParameterFile file;
    file.entries = std::move(entries);
    return file;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

/// A folder with SPTYPE, ACQUS and PDATA/1/PROCS as given (left out when empty).
VoxenSpectrumFolder Classified(std::optional<std::string> sptype, std::optional<Entries> acqus,
                               std::optional<Entries> procs = {}) {
    // A missing optional leaves its file out, whereas an empty list of entries would still set a
    // parameter file. The {} in the calls below means missing.
    VoxenSpectrumFolder spectrum;
    spectrum.sptype = std::move(sptype);
    if (acqus) spectrum.acqus = Parameters(std::move(*acqus));
    if (procs) spectrum.procs = Parameters(std::move(*procs));
    return spectrum;
}

}  // namespace

TEST(VoxenAnalysisCodes, ClassifiesSpectrumFolders) {
    // DataTyp 0 alone would give 16, as the row "PROCS without DTATYPE" shows. The expected 18
    // comes from DTATYPE 1 in the lower-case procs, so the row fails if that file is not found.
    VoxenSpectrumFolder lowerCase =
        Classified("tof\n", Entries{{"DataTyp", " 0"}}, Entries{{"DTATYPE", " 1"}});
    lowerCase.spelling = VoxenLowerCaseSpelling();

    // The rows fix the order of precedence. SPType 3 wins over DTATYPE 0 and gives 17. DTATYPE,
    // from ACQUS or PROCS, wins over DataTyp: DTATYPE 0 with DataTyp 1 gives 17 in a TOF folder.
    // DataTyp comes next, then FASTON, which gives 17 with RefFull 25000 but 16 with RefFull 0.0.
    // With none of these, PSD gives 18 and TOF gives -1.
    const struct {
        const char* what;
        VoxenSpectrumFolder spectrum;
        int type;
    } cases[] = {
        {"SPTYPE icr without ACQUS", Classified("icr\n", {}), 256},
        {"SPTYPE ICR with CR LF", Classified("ICR\r\n", {}), 256},
        {"SPType decides", Classified("ICR \n", Entries{{"SPType", " 3"}, {"DTATYPE", " 0"}}), 17},
        {"DTATYPE from ACQUS", Classified("TOF\n", Entries{{"DTATYPE", " 1"}, {"DataTyp", " 0"}}), 18},
        {"DTATYPE from PROCS", Classified("TOF\n", Entries{{"DataTyp", " 1"}}, Entries{{"DTATYPE", " 0"}}),
         17},
        {"DTATYPE 0 of a PSD folder", Classified("PSD\n", Entries{{"DTATYPE", " 0"}, {"DataTyp", " 0"}}), 18},
        {"TOF with DataTyp 1, acquired data only", Classified("TOF\n", Entries{{"DataTyp", " 1"}}), 17},
        {"TOF with DataTyp 2", Classified("TOF\n", Entries{{"DataTyp", " 2"}}), 19},
        {"PSD with DataTyp 7", Classified("PSD\n", Entries{{"DataTyp", " 7"}}), -1},
        {"FASTON yes", Classified("TOF\n", Entries{{"FASTON", " yes"}, {"RefFull", " 25000"}}), 17},
        {"FASTON yes, RefFull 0.0", Classified("TOF\n", Entries{{"FASTON", " yes"}, {"RefFull", " 0.0"}}),
         16},
        {"FASTON no", Classified("TOF\n", Entries{{"FASTON", " no"}}), 16},
        {"PSD without DataTyp and FASTON", Classified("PSD\n", Entries{{"TD", " 4"}}), 18},
        {"TOF without DataTyp and FASTON", Classified("TOF\n", Entries{{"TD", " 4"}}), -1},
        {"PROCS without DTATYPE", Classified("TOF\n", Entries{{"DataTyp", " 0"}}, Entries{{"SI", " 4"}}), 16},
        {"no SPTYPE, nothing known", Classified({}, Entries{{"TD", " 4"}}), -1},
        {"lower-case names", lowerCase, 18},
    };
    TempFolder folder;
    int index = 0;
    for (const auto& c : cases) {
        // A new numbered folder for each case, so files of an earlier case cannot influence a
        // later one.
        const fs::path spectrum = folder.Path() / std::to_string(++index);
        WriteVoxenSpectrumFolder(spectrum, c.spectrum);
        EXPECT_EQ(CVoxenUtil::GetAcquisitionForModeSpectrum(spectrum.string()), c.type) << c.what;
    }
    EXPECT_EQ(CVoxenUtil::GetAcquisitionForModeSpectrum(""), -1);
}

// An ACQUS that cannot be read is a file error naming the folder; a PROCS that is there but
// cannot be read (here a folder) counts as absent: the SPTYPE word decides, as without PROCS.
TEST(VoxenAnalysisCodes, UnreadableAcqusIsAFileErrorAndUnreadableProcsCountsAsAbsent) {
    TempFolder folder;
    // The word TOF needs ACQUS to be decided further. An icr folder is classified without it, as
    // the table above shows.
    VoxenSpectrumFolder noAcqus;
    noAcqus.sptype = "TOF\n";
    WriteVoxenSpectrumFolder(folder.Path() / "1", noAcqus);
    const std::string spectrum = (folder.Path() / "1").string();
    try {
        (void)CVoxenUtil::GetAcquisitionForModeSpectrum(spectrum);
        ADD_FAILURE() << "classified without ACQUS";
    } catch (const COMRAFileException& error) {
        EXPECT_EQ(error.GetErrorCode(), OmraError::FileNotOpened);
        // The file that cannot be read is named, once.
        EXPECT_EQ(error.GetFileName(), spectrum + "/ACQUS");
        // The message must carry the context added by the classification as well as the file error
        // itself.
        EXPECT_NE(error.GetMessage().find("cannot tell the acquisition mode: "), std::string::npos);
        const std::string what = error.what();
        // The first and the last occurrence are the same position, so the file is not appended a
        // second time when the context is added.
        EXPECT_EQ(what.find("(file: "), what.rfind("(file: ")) << what;
    }

    VoxenSpectrumFolder procsIsFolder;
    procsIsFolder.sptype = "TOF\n";
    procsIsFolder.acqus = Parameters({{"TD", " 4"}});
    WriteVoxenSpectrumFolder(folder.Path() / "2", procsIsFolder);
    // Puts a folder where the PROCS file would be. Folder 3 is written from the same description
    // without it, so the two differ in nothing else.
    fs::create_directories(VoxenFilePath(folder.Path() / "2", procsIsFolder, VoxenName::Procs));
    WriteVoxenSpectrumFolder(folder.Path() / "3", procsIsFolder);
    EXPECT_EQ(CVoxenUtil::GetAcquisitionForModeSpectrum((folder.Path() / "2").string()),
              CVoxenUtil::GetAcquisitionForModeSpectrum((folder.Path() / "3").string()));
}

TEST(VoxenSpectrumFolderFiles, PathsFindTheNamesWhateverTheirCase) {
    TempFolder folder;
    VoxenSpectrumFolder spectrum;
    spectrum.acqus = Parameters({{"TD", " 4"}});
    spectrum.proc = Parameters({{"TILT", " no"}});
    spectrum.procs = Parameters({{"SI", " 4"}});
    spectrum.spelling = VoxenLowerCaseSpelling();
    // A mixed spelling on top of the lower-case ones, so trying just the upper-case and the
    // lower-case name would not find this folder.
    spectrum.spelling[VoxenName::Pdata] = "pData";
    WriteVoxenSpectrumFolder(folder.Path(), spectrum);
    const std::string root = folder.Path().string();
    // The answers carry the names as they are on disk, not as they were asked for.
    EXPECT_EQ(CVoxenUtil::GetAcqusPath(root), root + "/acqus");
    EXPECT_EQ(CVoxenUtil::GetProcPath(root), root + "/pData/1/proc");
    EXPECT_EQ(CVoxenUtil::GetProcsPath(root), root + "/pData/1/procs");

    // Missing names are given in the upper-case spelling, so that opening them fails.
    TempFolder empty;
    EXPECT_EQ(CVoxenUtil::GetProcsPath(empty.Path().string()), empty.Path().string() + "/PDATA/1/PROCS");
}

TEST(VoxenSpectrumFolderFiles, DigestsIdentifyContent) {
    TempFolder folder;
    VoxenSpectrumFolder spectrum;
    spectrum.fid = VoxenIntensities{{1, 2, 3}, lumivane::test::VoxenByteOrder::Big};
    spectrum.procs = Parameters({{"SI", " 3"}});
    WriteVoxenSpectrumFolder(folder.Path() / "a", spectrum);
    WriteVoxenSpectrumFolder(folder.Path() / "b", spectrum);
    // The last value changes from 3 to 4 and the file name becomes lower case, so folder c holds
    // different content under another spelling.
    spectrum.fid->values[2] = 4;
    spectrum.spelling[VoxenName::Fid] = "fid";
    WriteVoxenSpectrumFolder(folder.Path() / "c", spectrum);

    const std::string a = (folder.Path() / "a").string();
    const auto fidA = CVoxenUtil::GetFidDigestGuid(a);
    // Checked before the comparison below, because two nil GUIDs would be equal as well.
    EXPECT_FALSE(fidA.IsNil());
    EXPECT_EQ(fidA, CVoxenUtil::GetFidDigestGuid((folder.Path() / "b").string()));
    EXPECT_NE(fidA, CVoxenUtil::GetFidDigestGuid((folder.Path() / "c").string()));
    EXPECT_FALSE(CVoxenUtil::GetProcsDigestGuid(a).IsNil());
    EXPECT_NE(CVoxenUtil::GetProcsDigestGuid(a), fidA);

    // The digest bytes in order are the GUID's stored bytes: MD5 of the empty file.
    lumivane::test::WriteTestFile(folder.Path() / "empty", "");
    const auto empty = CVoxenUtil::GetFileDigestGuid((folder.Path() / "empty").string());
    // An empty file has a digest of its own and is thus told apart from a missing one, which gives
    // the nil GUID below.
    EXPECT_EQ(empty.ToBytes(),
              (std::array<std::uint8_t, 16>{0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04, 0xe9, 0x80, 0x09,
                                            0x98, 0xec, 0xf8, 0x42, 0x7e}));

    // A path that cannot be read as a file is answered with the nil GUID and not with an
    // exception, so callers must test for it.
    EXPECT_TRUE(CVoxenUtil::GetFileDigestGuid((folder.Path() / "missing").string()).IsNil());
    EXPECT_TRUE(CVoxenUtil::GetFileDigestGuid(folder.Path().string()).IsNil());  // a folder
    EXPECT_TRUE(CVoxenUtil::GetProcsDigestGuid((folder.Path() / "missing").string()).IsNil());
}

TEST(VoxenSpectrumFolderFiles, CompleteFolderHasAllFiveFiles) {
    VoxenSpectrumFolder complete;
    complete.fid = VoxenIntensities{{1}};
    complete.acqus = Parameters({{"TD", " 1"}});
    complete.sptype = "TOF\n";
    complete.oneR = VoxenIntensities{{1}};
    complete.procs = Parameters({{"SI", " 1"}});
    // The variants are copies of the complete folder, changed in spelling or by leaving files out,
    // so a different answer can come from that change alone.
    VoxenSpectrumFolder lowerCase = complete;
    lowerCase.spelling = VoxenLowerCaseSpelling();
    VoxenSpectrumFolder rawOnly = complete;
    rawOnly.oneR.reset();
    rawOnly.procs.reset();
    VoxenSpectrumFolder noSptype = complete;
    noSptype.sptype.reset();
    VoxenSpectrumFolder noProcs = complete;
    noProcs.procs.reset();

    const struct {
        const char* what;
        // A reference to one of the folders above, which outlive the table, so no description is
        // copied.
        const VoxenSpectrumFolder& spectrum;
        bool complete;
    } cases[] = {{"complete", complete, true},
                 {"lower-case names", lowerCase, true},
                 {"raw only", rawOnly, false},
                 {"no SPTYPE", noSptype, false},
                 {"no PROCS", noProcs, false}};
    TempFolder folder;
    int index = 0;
    for (const auto& c : cases) {
        const fs::path spectrum = folder.Path() / std::to_string(++index);
        WriteVoxenSpectrumFolder(spectrum, c.spectrum);
        EXPECT_EQ(CVoxenUtil::IsCompleteSpectrumFolder(spectrum.string()), c.complete) << c.what;
    }
}

// A walk keys its listings by the paths it joined; a listed file's path is joined the same
// way, whatever separators the folder's text ends in.
TEST(VoxenSpectrumFolderFiles, ListedFilePathJoinsAsTheWalkKeysItsListings) {
    using Kind = lumivane::platform::FolderEntryKind;
    FolderListings listings;
    // The keys are paths that need not exist on disk, since the lookup goes by the listings alone.
    listings["/a/1/pdata"] = {{"1", Kind::Folder}};
    listings["/a/1/pdata/1"] = {{"procs", Kind::File}};
    for (const std::string folder : {"/a/1", "/a/1/", "/a/1//"}) {
        // The key is the folder's text as given, trailing separators included, while the answers
        // below have single separators: "/a/1//" still gives "/a/1/fid".
        listings[folder] = {{"fid", Kind::File}, {"pdata", Kind::Folder}};
        EXPECT_EQ(CVoxenUtil::ListedFilePath(listings, folder, "FID"), "/a/1/fid") << folder;
        EXPECT_EQ(CVoxenUtil::ListedFilePath(listings, folder, "PDATA/1/PROCS"), "/a/1/pdata/1/procs")
            << folder;
        // 1R is not in the listing of pdata/1, and a file that is not listed gives an empty path.
        EXPECT_EQ(CVoxenUtil::ListedFilePath(listings, folder, "PDATA/1/1R"), "") << folder;
    }
}

TEST(VoxenSpectrumFolderFiles, FastSegmentFoldersAreRefused) {
    TempFolder folder;
    VoxenSpectrumFolder segment;
    segment.fid = VoxenIntensities{{1}};
    WriteVoxenSpectrumFolder(folder.Path() / "run" / "1SRef", segment);

    // Filled beforehand to show that the set is cleared even when the call ends in an exception.
    std::set<std::string> out = {"stale"};
    try {
        CVoxenUtil::CollectFastSegmentFolders(out, (folder.Path() / "run" / "1SRef").string());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        // The exact text is compared, so changing the message means changing this test.
        EXPECT_STREQ(error.what(), "ups");
    }
    EXPECT_TRUE(out.empty());

    // Nothing above holds a FID: the result is empty.
    fs::create_directories(folder.Path() / "other" / "2SRef");
    // Filled again, so that the empty result below comes from this call and not from the one
    // before.
    out = {"stale"};
    CVoxenUtil::CollectFastSegmentFolders(out, (folder.Path() / "other" / "2SRef").string());
    EXPECT_TRUE(out.empty());
}
