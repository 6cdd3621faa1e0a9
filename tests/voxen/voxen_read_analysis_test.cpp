// Opening Voxen analyses: the scan of the folder tree, the spectrum list and its proxies, the
// meta information read from the first spectrum folder and the definitions cache.
#include "backends/voxen/frontend/voxen_read_analysis.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_read_acqu_spectrum_proxy.h"
#include "backends/voxen/frontend/voxen_read_acquisition_data.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/writer/voxen_openers.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/support/scoped_permission_checks.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_folder_builder.h"
#include "tests/voxen/scoped_voxen_definitions_folder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::CompleteVoxenSpectrum;
using lumivane::test::RemoveVoxenParameter;
using lumivane::test::ScopedVoxenDefinitionsFolder;
using lumivane::test::SetVoxenParameter;
using lumivane::test::TempFolder;
using lumivane::test::VoxenFilePath;
using lumivane::test::VoxenName;
using lumivane::test::VoxenParameterFile;
using lumivane::test::VoxenSpectrumFolder;
using lumivane::test::VoxenSpectrumKind;
using lumivane::test::VoxenSpectrumOptions;
using lumivane::test::WriteVoxenSpectrumFolder;
namespace fs = std::filesystem;

namespace {

using Spectra = std::vector<std::shared_ptr<const READ::IMSSpectrum>>;
using Entries = std::vector<std::pair<std::string, std::string>>;

VoxenSpectrumFolder Tof(std::vector<int32_t> fid = {1, 2, 3, 4}, Entries extra = {}) {
    VoxenSpectrumOptions options;
    options.fid = std::move(fid);
    options.extraAcqus = std::move(extra);
    return CompleteVoxenSpectrum(options);
}

VoxenSpectrumFolder Fast(std::vector<int32_t> fid, double parent) {
    VoxenSpectrumOptions options;
    options.kind = VoxenSpectrumKind::FastPasted;
    options.fid = std::move(fid);
    options.parent = parent;
    return CompleteVoxenSpectrum(options);
}

std::string Write(const fs::path& folder, const VoxenSpectrumFolder& spectrum) {
    WriteVoxenSpectrumFolder(folder, spectrum);
    return folder.string();
}

std::vector<std::string> Folders(const Spectra& spectra) {
    std::vector<std::string> folders;
    for (const auto& spectrum : spectra) {
        folders.push_back(dynamic_cast<const CVoxenReadAcquSpectrumProxy&>(*spectrum).SpectrumFolder());
    }
    return folders;
}

template <class Exception>
std::string FailureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const Exception& error) {
        return error.what();
    }
    return "no failure";
}

class VoxenAnalysisTest : public ::testing::Test {
protected:
    ScopedVoxenDefinitionsFolder m_tables{LMV_VOXEN_TABLES_DIR};
    TempFolder m_folder;
    fs::path Root() const { return m_folder.Path() / "Sample"; }
};

}  // namespace

TEST_F(VoxenAnalysisTest, AFileOfASpectrumFolderScansThatFolder) {
    const std::string spectrum = Write(Root() / "0_A1" / "1" / "1SRef", Tof());
    Write(Root() / "0_A2" / "1" / "1SRef", Tof({5, 6, 7, 8}));
    VoxenSpectrumFolder lower = Tof({9, 9, 9, 9});
    lower.spelling = lumivane::test::VoxenLowerCaseSpelling();
    const std::string lowerFolder = Write(Root() / "0_A3" / "1" / "1SRef", lower);
    const std::pair<std::string, std::string> cases[] = {
        {spectrum + "/FID", spectrum},
        {spectrum + "/ACQUS", spectrum},
        {spectrum + "/PDATA/1/1R", spectrum},
        {lowerFolder + "/pdata/1/1r", lowerFolder},
        {spectrum, spectrum},
    };
    for (const auto& [input, folder] : cases) {
        const CVoxenReadAnalysis analysis(input);
        EXPECT_EQ(analysis.AnalysisPath(), folder) << input;
        // The FID file as the folder spells it, for the input hash.
        EXPECT_EQ(analysis.RawFiles(),
                  std::vector<std::string>{folder + (folder == lowerFolder ? "/fid" : "/FID")})
            << input;
        Spectra spectra;
        EXPECT_EQ(analysis.GetAcquiredSpectra(spectra), 1) << input;
        EXPECT_EQ(Folders(spectra), std::vector<std::string>{folder}) << input;
    }
}

// The raw files are the FID files of the spectra the listing keeps, in its order, for the whole
// list (the input hash) and spectrum by spectrum (the source files of an mzML document): each
// spelled as its folder spells it, and of FID and fid in one folder the fid the spectrum's
// intensities are read from. A folder the listing skips is no part of them, also when asked
// before the listing, which then keeps to what was answered.
TEST_F(VoxenAnalysisTest, RawFilesAreThoseOfTheListedSpectraAsSpelled) {
    std::vector<std::string> folders;
    const char* spellings[] = {"FID", "fid", "Fid", "fiD", "FID"};
    for (int i = 0; i < 5; ++i) {
        VoxenSpectrumFolder spectrum = Tof({i + 1, i + 1, i + 1, i + 1});
        spectrum.spelling[VoxenName::Fid] = spellings[i];
        if (i == 2) spectrum.procs.reset();  // skipped
        folders.push_back(Write(Root() / ("0_A" + std::to_string(i + 1)) / "1" / "1SRef", spectrum));
    }
    // Both spellings in one folder, fid holding the first spectrum's intensities: the reading
    // takes fid.
    fs::copy_file(fs::path(folders[0]) / "FID", fs::path(folders[4]) / "fid");
    const std::vector<std::string> expected = {folders[0] + "/FID", folders[1] + "/fid", folders[3] + "/fiD",
                                               folders[4] + "/fid"};

    for (const bool askedFirst : {true, false}) {
        SCOPED_TRACE(askedFirst ? "asked before the listing" : "asked after the listing");
        const CVoxenReadAnalysis analysis(Root().string());
        Spectra spectra;
        if (askedFirst) {
            EXPECT_EQ(analysis.RawFiles(), expected);
            // Removing PROCS now changes nothing: the scan's listings decide.
            fs::rename(fs::path(folders[3]) / "PDATA" / "1" / "PROCS", Root() / "PROCS");
        }
        EXPECT_EQ(analysis.GetAcquiredSpectra(spectra), 16);
        if (askedFirst) fs::rename(Root() / "PROCS", fs::path(folders[3]) / "PDATA" / "1" / "PROCS");
        EXPECT_EQ(Folders(spectra),
                  (std::vector<std::string>{folders[0], folders[1], folders[3], folders[4]}));
        std::vector<std::string> visited;
        analysis.VisitRawFiles([&](const std::string& folder, const std::string& fidFile) {
            EXPECT_EQ(fidFile.rfind(folder + "/", 0), 0u) << fidFile;
            visited.push_back(fidFile);
        });
        EXPECT_EQ(visited, expected);
        for (const std::size_t i : {0u, 1u, 3u, 2u, 0u}) {
            EXPECT_EQ(analysis.RawFileOf(i), expected[i]) << i;
        }
        EXPECT_EQ(analysis.RawFileOf(4), std::nullopt);
        // The spectrum of the folder with both spellings reads fid.
        std::vector<double> first;
        std::vector<double> both;
        spectra[0]->GetRawData()->GetIntensities(first);
        spectra[3]->GetRawData()->GetIntensities(both);
        EXPECT_EQ(both, first);
    }
}

TEST_F(VoxenAnalysisTest, ListsSpectrumFoldersInPathOrderWithSkippedFoldersKeepingTheirPositions) {
    const std::string a10 = Write(Root() / "0_A10" / "1" / "1SRef", Tof({1, 1, 1, 1}));
    const std::string a1 = Write(Root() / "0_A1" / "1" / "1SRef", Tof({2, 2, 2, 2}));
    VoxenSpectrumFolder noProcs = Tof({3, 3, 3, 3});
    noProcs.procs.reset();
    const std::string deep = Write(Root() / "0_A1" / "1" / "1SRef" / "sub", noProcs);
    const std::string shallow = Write(Root() / "0_B1", Tof({4, 4, 4, 4}));

    const CVoxenReadAnalysis analysis(Root().string());
    const std::vector<std::string> order = {a10, a1, deep, shallow};
    EXPECT_EQ(std::vector<std::string>(analysis.SpectrumFolders().begin(), analysis.SpectrumFolders().end()),
              order);

    Spectra spectra;
    EXPECT_EQ(analysis.GetAcquiredSpectra(spectra), 16);
    EXPECT_EQ(Folders(spectra), (std::vector<std::string>{a10, a1, shallow}));

    // The skipped folder still has its identity and position.
    CVoxenReadAnalysis::GuidIndexMap map;
    EXPECT_EQ(analysis.GetGuidIndexMap(map, false), 2);
    ASSERT_EQ(map.size(), 4u);
    for (int32_t position = 0; position < 4; ++position) {
        EXPECT_EQ(map.at(CVoxenUtil::GetFidDigestGuid(order[static_cast<std::size_t>(position)])), position);
    }
}

// A parameter file that is there but cannot be read (here a folder by its name) skips its
// spectrum folder as an absent one does, and the skip says which file and why.
TEST_F(VoxenAnalysisTest, ParameterFileThatCannotBeReadSkipsItsFolderAndSaysWhy) {
    const std::string kept = Write(Root() / "0_A1", Tof({1, 1, 1, 1}));
    const std::pair<VoxenName, const char*> unreadable[] = {
        {VoxenName::Acqus, "ACQUS"}, {VoxenName::Sptype, "SPTYPE"}, {VoxenName::Procs, "PDATA/1/PROCS"}};
    std::vector<std::string> skipped;
    for (const auto& [name, file] : unreadable) {
        const VoxenSpectrumFolder spectrum = Tof({2, 2, 2, 2});
        const fs::path folder = Root() / (std::string("0_B_") + std::to_string(skipped.size()));
        Write(folder, spectrum);
        const fs::path path = VoxenFilePath(folder, spectrum, name);
        fs::remove(path);
        fs::create_directories(path);
        skipped.push_back(folder.string());
    }
    const CVoxenReadAnalysis analysis(Root().string());
    CSkippedSpectraCollector collector;
    Spectra spectra;
    EXPECT_EQ(analysis.GetAcquiredSpectra(spectra), 1);
    EXPECT_EQ(Folders(spectra), (std::vector<std::string>{kept}));
    const std::vector<CSkippedSpectraCollector::Skipped> reports = collector.Take();
    ASSERT_EQ(reports.size(), 3u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].location, "spectrum folder " + skipped[i]);
        EXPECT_EQ(reports[i].reason,
                  std::string("its ") + unreadable[i].second + " cannot be read: not a regular file");
    }
    // The input's raw files are those of the spectra listed.
    EXPECT_EQ(analysis.RawFiles().size(), 1u);
}

// A PROCS this process may not read skips its folder with the system's reason (the thread meets
// permissions as a user other than root does: root would read it). One that becomes unreadable
// after the listing is read as absent, and told once however often its spectrum is read again.
TEST_F(VoxenAnalysisTest, ParameterFileWithoutReadPermissionSkipsItsFolderAndIsToldOnce) {
    const std::string kept = Write(Root() / "0_A1", Tof({1, 1, 1, 1}));
    const VoxenSpectrumFolder spectrum = Tof({2, 2, 2, 2});
    const fs::path lockedFolder = Root() / "0_A2";
    Write(lockedFolder, spectrum);
    const fs::path procs = VoxenFilePath(lockedFolder, spectrum, VoxenName::Procs);
    const lumivane::test::ScopedPermissionChecks checks;
    ASSERT_TRUE(checks.Applied());
    fs::permissions(procs, fs::perms::none);
    {
        const CVoxenReadAnalysis analysis(Root().string());
        CSkippedSpectraCollector collector;
        Spectra spectra;
        EXPECT_EQ(analysis.GetAcquiredSpectra(spectra), 1);
        EXPECT_EQ(Folders(spectra), (std::vector<std::string>{kept}));
        const std::vector<CSkippedSpectraCollector::Skipped> reports = collector.Take();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].location, "spectrum folder " + lockedFolder.string());
        EXPECT_EQ(reports[0].reason, "its PDATA/1/PROCS cannot be read: Permission denied");
        EXPECT_EQ(analysis.RawFiles(), (std::vector<std::string>{kept + "/FID"}));
    }

    fs::permissions(procs, fs::perms::owner_read | fs::perms::owner_write);
    const CVoxenReadAnalysis analysis(Root().string());
    Spectra spectra;
    ASSERT_EQ(analysis.GetAcquiredSpectra(spectra), 16);
    fs::permissions(procs, fs::perms::none);
    std::vector<std::string> told;
    const CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
    for (int reading = 0; reading < 3; ++reading) {
        std::vector<double> intensities;
        spectra[1]->GetRawData()->GetIntensities(intensities);
        EXPECT_EQ(intensities, (std::vector<double>{2, 2, 2, 2}));
        // Reading the other spectrum lets this one go: the next loop reads it again.
        EXPECT_NE(spectra[0]->GetParameter(), nullptr);
    }
    EXPECT_EQ(told, (std::vector<std::string>{procs.string() +
                                              ": cannot be read: Permission denied; the spectrum is read "
                                              "without the values it holds"}));
    // A later listing asks the file system again, and leaves the folder out now.
    Spectra again;
    EXPECT_EQ(analysis.GetAcquiredSpectra(again), 1);
    EXPECT_EQ(Folders(again), (std::vector<std::string>{kept}));
}

TEST_F(VoxenAnalysisTest, IdentitiesComeFromIdRawAndTwoEqualOnesFail) {
    VoxenSpectrumOptions withId;
    withId.fid = {1, 2, 3, 4};
    withId.idRaw = "6f1c2a94-3b7e-4d05-9a61-0c8e5f2d7b13";
    Write(Root() / "a", CompleteVoxenSpectrum(withId));
    const std::string b = Write(Root() / "b", Tof({1, 2, 3, 4}));
    CVoxenReadAnalysis::GuidIndexMap map;
    ASSERT_EQ(CVoxenReadAnalysis(Root().string()).GetGuidIndexMap(map, false), 2);
    EXPECT_EQ(map.at(QORV::GVL::GENERIC::CGuid(withId.idRaw)), 0);

    // Equal FID files without "ID_raw" have one digest.
    Write(Root() / "c", Tof({1, 2, 3, 4}));
    const CVoxenReadAnalysis analysis(Root().string());
    try {
        (void)analysis.GetGuidIndexMap(map, false);
        FAIL() << "two equal identities accepted";
    } catch (const COMRAContentException& error) {
        EXPECT_EQ(error.GetErrorCode(), 25);
        EXPECT_EQ(error.GetMessage(),
                  "guid  for spectrum " + (Root() / "c").string() + " occured more then once");
    }
}

TEST_F(VoxenAnalysisTest, ReportsInputsItCannotOpen) {
    struct Case {
        const char* name;
        std::function<std::string()> prepare;
        int32_t code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"missing path", [&] { return (m_folder.Path() / "nothing").string(); }, 120,
         "opening Voxen data error"},
        {"no FID anywhere",
         [&] {
             VoxenSpectrumFolder spectrum = Tof();
             spectrum.fid.reset();
             Write(m_folder.Path() / "nofid" / "x", spectrum);
             return (m_folder.Path() / "nofid").string();
         },
         120, "found no fid files"},
    };
    for (const Case& c : cases) {
        const std::string input = c.prepare();
        try {
            (void)OpenVoxenAcquiredData(input);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const COMRAFileException& error) {
            EXPECT_EQ(error.GetErrorCode(), c.code) << c.name;
            EXPECT_EQ(error.GetMessage(), c.text) << c.name;
        }
    }
}

TEST_F(VoxenAnalysisTest, AnalysisStartingWithAFastSegmentIsNotOpened) {
    VoxenSpectrumFolder segment = Tof();
    SetVoxenParameter(*segment.acqus, "SPType", " 3");
    Write(Root() / "0_A1" / "1", segment);
    EXPECT_EQ(FailureOf<std::runtime_error>([&] { (void)OpenVoxenAcquiredData(Root().string()); }), "ups");
}

// A complete folder whose kind cannot be told costs its own spectrum: it is skipped with the
// reason, keeps its place, and its FID is no raw file of the analysis; the kind of the analysis
// comes from the first folder that tells it. Where no folder is left, the listing fails on it.
TEST_F(VoxenAnalysisTest, ACompleteFolderOfUnknownKindCostsItsOwnSpectrum) {
    VoxenSpectrumFolder unknown = Tof({5, 6, 7, 8});
    SetVoxenParameter(*unknown.acqus, "SPType", " 7");
    const std::string first = Write(Root() / "a", unknown);
    const std::string kept = Write(Root() / "b", Tof());
    {
        const CVoxenReadAnalysis analysis(Root().string());
        EXPECT_EQ(analysis.RawFiles(), std::vector<std::string>{kept + "/FID"});
        CSkippedSpectraCollector collector;
        Spectra spectra;
        EXPECT_EQ(analysis.GetAcquiredSpectra(spectra), 1);
        EXPECT_EQ(Folders(spectra), (std::vector<std::string>{kept}));
        const std::vector<CSkippedSpectraCollector::Skipped> reports = collector.Take();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].location, "spectrum folder " + first);
        EXPECT_EQ(reports[0].reason,
                  first +
                      "/ACQUS line 7: unknown voxen spectrum acquisition mode: SPType = 7 names "
                      "no acquisition mode");
        EXPECT_EQ(reports[0].place, 0u);
    }
    fs::remove_all(Root() / "b");
    const CVoxenReadAnalysis alone(Root().string());
    Spectra spectra;
    try {
        (void)alone.GetAcquiredSpectra(spectra);
        FAIL() << "listed";
    } catch (const COMRAContentException& error) {
        EXPECT_EQ(error.GetErrorCode(), 258);
        EXPECT_EQ(error.GetMessage(), "unknown voxen spectrum acquisition mode");
    }
}

// The MS level a folder's files give its spectrum, asked for one the listing leaves out or whose
// spectrum is lost: only where the files that decide it are whole. The precursor m/z of PROCS
// counts where the ACQUS holds none, and only the SPTYPE word tells an FT-ICR spectrum from a TOF
// one.
TEST_F(VoxenAnalysisTest, PrecursorCountOfAFolderOnlyWhereItsFilesTellIt) {
    struct Row {
        const char* name;
        std::function<void(VoxenSpectrumFolder&)> change;
        int32_t answer;
        uint32_t count;
    };
    const std::vector<Row> rows = {
        {"MS/MS", [](VoxenSpectrumFolder&) {}, READ::kDelivered, 1},
        {"MS/MS without PDATA",
         [](VoxenSpectrumFolder& f) {
             f.procs.reset();
             f.oneR.reset();
         },
         READ::kDelivered, 1},
        {"MS/MS without SPTYPE", [](VoxenSpectrumFolder& f) { f.sptype.reset(); }, READ::kDelivered, 1},
        {"TOF", [](VoxenSpectrumFolder& f) { SetVoxenParameter(*f.acqus, "SPType", " 0"); }, READ::kDelivered,
         0},
        {"TOF without SPTYPE",
         [](VoxenSpectrumFolder& f) {
             SetVoxenParameter(*f.acqus, "SPType", " 0");
             f.sptype.reset();
         },
         READ::kWithheld, 0},
        {"no precursor, no SPTYPE",
         [](VoxenSpectrumFolder& f) {
             RemoveVoxenParameter(*f.acqus, "Parent");
             f.sptype.reset();
         },
         READ::kDelivered, 0},
        {"precursor in PROCS",
         [](VoxenSpectrumFolder& f) {
             RemoveVoxenParameter(*f.acqus, "Parent");
             SetVoxenParameter(*f.procs, "Parent", " 401.5");
         },
         READ::kDelivered, 1},
        {"no precursor in ACQUS, no PDATA",
         [](VoxenSpectrumFolder& f) {
             RemoveVoxenParameter(*f.acqus, "Parent");
             f.procs.reset();
             f.oneR.reset();
         },
         READ::kWithheld, 0},
        {"no ACQUS", [](VoxenSpectrumFolder& f) { f.acqus.reset(); }, READ::kWithheld, 0},
        {"ACQUS cut",
         [](VoxenSpectrumFolder& f) { f.rawBytes[VoxenName::Acqus] = "##TITLE= cut\n##$Parent= 401.5\n"; },
         READ::kWithheld, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(Root());
        VoxenSpectrumFolder folder = Fast({1, 2, 3, 4}, 401.5);
        row.change(folder);
        Write(Root() / "0_A1" / "1" / "1SRef", Tof());
        Write(Root() / "0_A1" / "1" / "2SLin", folder);
        const CVoxenReadAnalysis analysis(Root().string());
        uint32_t count = 7;
        EXPECT_EQ(analysis.PrecursorCountAt(1, count), row.answer);
        EXPECT_EQ(count, row.answer == READ::kDelivered ? row.count : 7u);
        EXPECT_EQ(analysis.PrecursorCountAt(2, count), READ::kNoValue);
    }
}

// The failure of a folder left alone names the file, and the line of a key, that leave the kind
// untold, and says what is wrong there.
TEST_F(VoxenAnalysisTest, UnknownKindNamesTheFileAndKeyThatLeaveItUntold) {
    const std::string lacks =
        "lacks the keys that say the acquisition mode: SPType, DTATYPE, DataTyp, FASTON";
    const struct {
        const char* name;
        std::function<void(VoxenSpectrumFolder&)> damage;
        VoxenName file;
        int line;
        std::string detail;
    } cases[] = {
        {"empty ACQUS", [](VoxenSpectrumFolder& f) { f.rawBytes[VoxenName::Acqus] = ""; }, VoxenName::Acqus,
         0, "the file is empty"},
        {"ACQUS cut before its kind",
         [](VoxenSpectrumFolder& f) { f.rawBytes[VoxenName::Acqus] = "##TITLE= x\n##$TD= 4\n##$N"; },
         VoxenName::Acqus, 0, "cut short: ends in line 3 without \"##END=\", and " + lacks},
        {"SPType naming no kind", [](VoxenSpectrumFolder& f) { SetVoxenParameter(*f.acqus, "SPType", " 9"); },
         VoxenName::Acqus, 7, "SPType = 9 names no acquisition mode"},
        {"DTATYPE of PROCS naming no kind",
         [](VoxenSpectrumFolder& f) {
             RemoveVoxenParameter(*f.acqus, "SPType");
             SetVoxenParameter(*f.procs, "DTATYPE", " 4");
         },
         VoxenName::Procs, -1, "DTATYPE = 4 names no acquisition mode"},
        {"no key and an unknown SPTYPE word",
         [](VoxenSpectrumFolder& f) {
             RemoveVoxenParameter(*f.acqus, "SPType");
             f.sptype = "XYZ\n";
         },
         VoxenName::Acqus, 0, "it " + lacks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Root());
        VoxenSpectrumFolder unknown = Tof({5, 6, 7, 8});
        c.damage(unknown);
        Write(Root() / "b", unknown);
        const fs::path file = VoxenFilePath(Root() / "b", unknown, c.file);
        const CVoxenReadAnalysis analysis(Root().string());
        Spectra spectra;
        try {
            (void)analysis.GetAcquiredSpectra(spectra);
            ADD_FAILURE() << "listed";
        } catch (const COMRAContentException& error) {
            EXPECT_EQ(error.GetErrorCode(), 258);
            EXPECT_EQ(error.GetFilePath(), file.string());
            // -1: the last line of PROCS, where the key was added after its header and entries.
            const auto lastProcsLine =
                static_cast<int>(unknown.procs->headerLines.size() + unknown.procs->entries.size());
            EXPECT_EQ(error.GetFileLine(), c.line == -1 ? lastProcsLine : c.line);
            EXPECT_EQ(error.GetDetail(), c.detail);
        }
    }
}

TEST_F(VoxenAnalysisTest, OpensThroughTheRegisteredOpener) {
    EXPECT_TRUE(RegisterVoxenOpeners());
    const std::string folder = Write(Root() / "0_A1", Tof());
    const auto analysis = READ::IAcquiredData::Open(Root().string());
    ASSERT_NE(analysis, nullptr);
    Spectra spectra;
    EXPECT_EQ(analysis->GetSpectra(spectra), 1);
    // The meta information shares the reader's ownership.
    const auto meta = analysis->GetMetaInfo();
    ASSERT_NE(meta, nullptr);
    std::string name;
    EXPECT_EQ(meta->GetAnalysisName(name), 2);
    EXPECT_EQ(name, Root().string());
    EXPECT_EQ(analysis->GetAnalysisKind().value2, 7);
    EXPECT_EQ(analysis->GetQuickInfo(), nullptr);
    std::map<std::string, int32_t> names;
    EXPECT_EQ(meta->GetParameterDefinitions(names), 2);
    EXPECT_EQ(names.count("TD"), 1u);
}

// ---- meta information -----------------------------------------------------------------------------

TEST_F(VoxenAnalysisTest, AnalysisIdentityFromRunGuid) {
    using QORV::GVL::GENERIC::CGuid;
    const CGuid marker("11111111-2222-3333-4444-555555555555");
    struct Case {
        const char* name;
        Entries entries;
        int32_t result;
        CGuid expected;
    };
    const std::vector<Case> cases = {
        {"zero", {{"RunGUID", " <0>"}}, 0, CGuid()},
        {"absent", {}, 0, marker},
        {"set",
         {{"RunGUID", " <0a1b2c3d-0000-4000-8000-00000000abcd>"}},
         2,
         CGuid("0a1b2c3d-0000-4000-8000-00000000abcd")},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        Write(folder.Path() / "s", Tof({1, 2, 3, 4}, c.entries));
        const auto analysis = OpenVoxenAcquiredData(folder.Path().string());
        CGuid guid = marker;
        EXPECT_EQ(analysis->GetAnalysisGuid(guid), c.result) << c.name;
        EXPECT_EQ(guid, c.expected) << c.name;
    }
}

TEST_F(VoxenAnalysisTest, MetaTextsFromTheFirstFolder) {
    Write(Root() / "a", Tof({1, 2, 3, 4}, {{"AQ_DATE", " <2005-03-22T15:31:44.123+01:00>"},
                                           {"ACQMETH", " <D:\\Methods\\RP_1-4kDa.par>"},
                                           {"OpId", " <ann>"},
                                           {"QKVer", " <flexControl 3.0>"},
                                           {"InstTyp", " 14"},
                                           {"InstrID", " 8206.25 (bench)"}}));
    Write(Root() / "b", Tof({5, 6, 7, 8}, {{"OpId", " <bob>"}}));
    const auto analysis = OpenVoxenAcquiredData(Root().string());
    const auto meta = analysis->GetMetaInfo();
    std::string text;
    EXPECT_EQ(meta->GetAcquisitionDateTime(text), 2);
    EXPECT_EQ(text, "2005-03-22T15:31:44.000");
    EXPECT_EQ(meta->GetAcquisitionMethod(text), 2);
    EXPECT_EQ(text, "D:\\Methods\\RP_1-4kDa.par");
    EXPECT_EQ(meta->GetOperatorName(text), 2);
    EXPECT_EQ(text, "ann");
    EXPECT_EQ(meta->GetAcquisitionSoftware(text), 2);
    EXPECT_EQ(text, "flexControl");
    EXPECT_EQ(meta->GetAcquisitionSoftwareVersion(text), 2);
    EXPECT_EQ(text, "3.0");
    READ::InstrumentKind kind;
    EXPECT_EQ(meta->GetInstrumentKind(kind), 2);
    EXPECT_EQ(kind.code, 269);
    EXPECT_EQ(kind.value, 8206.25f);
    EXPECT_EQ(meta->GetInstrumentName(text), 2);
    EXPECT_EQ(text, "Pilx TOF 269");
    int32_t number = 0;
    EXPECT_EQ(meta->GetIonSourceType(number), 2);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(meta->GetMicrosecondsPerTick(number), 1);
    EXPECT_EQ(number, -1);
    text = "kept";
    EXPECT_EQ(meta->GetSampleName(text), 0);
    EXPECT_EQ(meta->GetSampleComment(text), 1);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(meta->GetDescription(text), 0);
    EXPECT_EQ(text, "");
}

TEST_F(VoxenAnalysisTest, InstrumentCodesNamesAndSoftwareWords) {
    struct Case {
        const char* name;
        Entries entries;
        bool icr;
        int32_t kindResult;
        int16_t code;
        std::string instrument;
        int32_t softwareResult;
        std::string software;
        std::string version;
    };
    const std::vector<Case> cases = {
        {"InstTyp 13",
         {{"InstTyp", " 13"}, {"QKVer", " <flexControl>"}},
         false,
         2,
         267,
         "Pilx TOF 267",
         0,
         "flexControl",
         ""},
        {"InstTyp 12 shares its name", {{"InstTyp", " 12"}}, false, 2, 267, "Pilx TOF 267", 0, "", ""},
        {"InstTyp 19", {{"InstTyp", " 19"}}, false, 0, -1, "", 0, "", ""},
        {"InstTyp -1", {{"InstTyp", " -1"}}, false, 0, -1, "", 0, "", ""},
        {"FT-ICR without InstTyp", {}, true, 2, 528, "Pilx FT-ICR", 0, "", ""},
        // What a writer given no instrument type leaves counts as absent.
        {"InstTyp empty", {{"InstTyp", " <>"}}, false, 0, 0, "", 0, "", ""},
        {"FT-ICR with InstTyp empty", {{"InstTyp", " <>"}}, true, 2, 528, "Pilx FT-ICR", 0, "", ""},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        VoxenSpectrumFolder spectrum = Tof({1, 2, 3, 4}, c.entries);
        if (c.icr) spectrum.sptype = "ICR\n";
        Write(folder.Path() / "s", spectrum);
        const auto meta = OpenVoxenAcquiredData(folder.Path().string())->GetMetaInfo();
        READ::InstrumentKind kind;
        EXPECT_EQ(meta->GetInstrumentKind(kind), c.kindResult) << c.name;
        EXPECT_EQ(kind.code, c.code) << c.name;
        std::string text;
        EXPECT_EQ(meta->GetInstrumentName(text), c.instrument.empty() ? 0 : 2) << c.name;
        EXPECT_EQ(text, c.instrument) << c.name;
        std::string software;
        std::string version;
        EXPECT_EQ(meta->GetAcquisitionSoftware(software), c.softwareResult) << c.name;
        EXPECT_EQ(meta->GetAcquisitionSoftwareVersion(version), c.softwareResult) << c.name;
        EXPECT_EQ(software, c.software) << c.name;
        EXPECT_EQ(version, c.version) << c.name;
        int32_t source = -5;
        EXPECT_EQ(meta->GetIonSourceType(source), c.icr ? 0 : 2) << c.name;
        EXPECT_EQ(source, c.icr ? 0 : 7) << c.name;
    }
}

// An instrument type that is no number is a content error that says which key of which file
// holds what.
TEST_F(VoxenAnalysisTest, NonNumericInstrumentTypeNamesItsFileKeyAndText) {
    Write(Root() / "s", Tof({1, 2, 3, 4}, {{"InstTyp", " <Pilx>"}}));
    const auto meta = OpenVoxenAcquiredData(Root().string())->GetMetaInfo();
    for (const auto& call : std::vector<std::function<void()>>{[&] {
                                                                   READ::InstrumentKind kind;
                                                                   (void)meta->GetInstrumentKind(kind);
                                                               },
                                                               [&] {
                                                                   std::string text;
                                                                   (void)meta->GetInstrumentName(text);
                                                               }}) {
        try {
            call();
            ADD_FAILURE() << "nothing thrown";
        } catch (const COMRAContentException& error) {
            EXPECT_EQ(error.GetErrorCode(), OmraError::VoxenParameterUnreadable);
            EXPECT_EQ(error.GetFilePath(), (Root() / "s" / "ACQUS").string());
            EXPECT_STREQ(error.what(),
                         ((Root() / "s" / "ACQUS").string() + ": parameter InstTyp is not a number: \"Pilx\"")
                             .c_str());
        }
    }
}

// ---- proxies ------------------------------------------------------------------------------------

TEST_F(VoxenAnalysisTest, ProxyBuildsTheSpectrumOnceWhileItIsHeld) {
    const std::string folder = Write(Root() / "s", Fast({1, 2, 3, 4}, 350.5));
    Spectra spectra;
    ASSERT_EQ(OpenVoxenAcquiredData(Root().string())->GetSpectra(spectra), 1);
    const auto& proxy = *spectra.front();
    int32_t index = 77;
    EXPECT_EQ(proxy.GetIndex(index), 1);
    EXPECT_EQ(index, 77);
    EXPECT_EQ(proxy.GetReducedData(), nullptr);

    auto parameter = proxy.GetParameter();
    ASSERT_NE(parameter, nullptr);
    const void* first = dynamic_cast<const CVoxenReadAcquSpectrum*>(parameter.get());
    auto raw = proxy.GetRawData();
    EXPECT_EQ(dynamic_cast<const CVoxenReadAcquSpectrum*>(raw.get()), first);
    std::vector<double> masses;
    raw->GetMasses(masses);
    EXPECT_EQ(masses, (std::vector<double>{100.0, 100.5, 101.0, 101.5}));
    std::vector<double> precursors;
    EXPECT_EQ(parameter->GetPrecursorMasses(precursors), 2);
    EXPECT_EQ(precursors, std::vector<double>{350.5});

    // Released by every holder, the spectrum's intensities are read again: changed files show.
    parameter.reset();
    raw.reset();
    lumivane::test::WriteTestFile(fs::path(folder) / "FID",
                                  lumivane::test::VoxenIntensityBytes({{9, 9, 9, 9}}));
    std::vector<double> intensities;
    proxy.GetRawData()->GetIntensities(intensities);
    EXPECT_EQ(intensities, (std::vector<double>{9, 9, 9, 9}));
}

TEST_F(VoxenAnalysisTest, ViewsAskedOneAfterAnotherShareOneReadingUntilAnotherSpectrumIsRead) {
    Write(Root() / "a", Tof({1, 2, 3, 4}));
    Write(Root() / "b", Tof({5, 6, 7, 8}));
    Spectra spectra;
    ASSERT_EQ(OpenVoxenAcquiredData(Root().string())->GetSpectra(spectra), 16);
    ASSERT_EQ(spectra.size(), 2u);

    // The parameter view is dropped before the profile data is asked for: still one reading.
    std::weak_ptr<const READ::IMSSpectrumParameter> first = spectra[0]->GetParameter();
    ASSERT_FALSE(first.expired());
    auto raw = spectra[0]->GetRawData();
    EXPECT_EQ(dynamic_cast<const void*>(raw.get()), dynamic_cast<const void*>(first.lock().get()));

    // Reading the next spectrum lets the first go once its callers released it.
    std::weak_ptr<const READ::IMSSpectrumParameter> second = spectra[1]->GetParameter();
    EXPECT_FALSE(second.expired());
    EXPECT_FALSE(first.expired());  // still held through `raw`
    std::vector<double> intensities;
    raw->GetIntensities(intensities);
    EXPECT_EQ(intensities, (std::vector<double>{1, 2, 3, 4}));
    raw.reset();
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(second.expired());  // kept for the views asked of it next
}

// A conversion reads every spectrum in a pass over all of them and again when it writes it: the
// parameters a reading of the files merged serve the next reading of the folder, which does not
// parse them again, and that one alone; the reading after it reads the files as they are then.
TEST_F(VoxenAnalysisTest, ParametersReadFromTheFilesServeTheNextReadingOnly) {
    VoxenSpectrumFolder positive = Tof({1, 2, 3, 4}, {{"POLARI", " 1"}});
    const std::string folder = Write(Root() / "a", positive);
    Write(Root() / "b", Tof({5, 6, 7, 8}));
    Spectra spectra;
    ASSERT_EQ(OpenVoxenAcquiredData(Root().string())->GetSpectra(spectra), 16);
    const auto polarity = [&] {
        int32_t code = -7;
        EXPECT_EQ(spectra[0]->GetParameter()->GetPolarity(code), 2);
        // Reading the other spectrum lets this one go: the next question builds it again.
        EXPECT_NE(spectra[1]->GetParameter(), nullptr);
        return code;
    };
    EXPECT_EQ(polarity(), 0);
    SetVoxenParameter(*positive.acqus, "POLARI", " 0");
    WriteVoxenSpectrumFolder(folder, positive);
    EXPECT_EQ(polarity(), 0);  // the parameters the first reading merged
    EXPECT_EQ(polarity(), 1);  // the files read again
    EXPECT_EQ(polarity(), 1);
}

// What the first pass of a conversion keeps for the second is bounded in the bytes the kept
// parameters hold alive, the long values of parameters a reading asks for included: of four
// folders whose method entry (ACQMETH) each holds more than a third of the bound in comment
// lines, no more than two serve their next reading from what was kept. The second pass keeps
// nothing for a third.
TEST_F(VoxenAnalysisTest, ParametersKeptForTheNextReadingStayWithinTheBoundInBytes) {
    constexpr std::size_t kBound = VoxenLastSpectrum::kKeptParameterBytes;
    const std::string line = "\n$$ notes the acquisition left behind its parameters";
    std::string notes;
    while (notes.size() <= kBound / 3) notes += line;
    ASSERT_LT(notes.size() + 4096, CVoxenUtil::kMaxParameterFileBytes);
    const auto write = [&](int folder, const char* polari) {
        VoxenSpectrumFolder spectrum = Tof({1, 2, 3, 4}, {{"POLARI", polari}, {"ACQMETH", " <m>" + notes}});
        Write(Root() / ("0_A" + std::to_string(folder)) / "1" / "1SRef", spectrum);
    };
    constexpr int kFolders = 4;
    for (int folder = 1; folder <= kFolders; ++folder) write(folder, " 1");
    Spectra spectra;
    ASSERT_EQ(OpenVoxenAcquiredData(Root().string())->GetSpectra(spectra), 16);
    ASSERT_EQ(spectra.size(), static_cast<std::size_t>(kFolders));
    const auto& last = dynamic_cast<const CVoxenReadAcquSpectrumProxy&>(*spectra[0]).LastSpectrum();
    ASSERT_NE(last, nullptr);

    for (const auto& spectrum : spectra) EXPECT_NE(spectrum->GetParameter(), nullptr);
    const std::size_t kept = last->KeptBytes();
    EXPECT_LE(kept, kBound);

    // A reading that takes the kept parameters still sees POLARI 1 (code 0); the files say 0.
    for (int folder = 1; folder <= kFolders; ++folder) write(folder, " 0");
    std::size_t fromKept = 0;
    for (const auto& spectrum : spectra) {
        int32_t code = -7;
        EXPECT_EQ(spectrum->GetParameter()->GetPolarity(code), 2);
        if (code == 0) ++fromKept;
    }
    EXPECT_GE(fromKept, 1u);                   // the first pass spared the second a parse
    EXPECT_GE(kept, fromKept * notes.size());  // and counted every byte it kept alive
    EXPECT_EQ(last->KeptBytes(), 0u);
}

// The first pass keeps of a folder's parameters only what a later reading asks for: not the
// text after the end marker, nor entries no reading and no definition names. The next reading,
// served from it, gives every value the first gave, though the files changed meanwhile.
TEST_F(VoxenAnalysisTest, ParametersKeptForTheNextReadingHoldOnlyWhatAReadingAsksFor) {
    VoxenSpectrumOptions options;
    options.kind = VoxenSpectrumKind::FastPasted;
    options.fid = {1, 2, 3, 4};
    options.parent = 350.5;
    options.polari = "1";
    options.idRaw = "{0c4e6a3e-5b1f-4c9a-9e1d-2a7f3b8c6d10}";
    options.extraAcqus = {{"ACQMETH", " <D:\\Methods\\RP_700-3500.par>"},
                          {"HPCal", " (0..2)\n0.5 1e-3 2e-7"},
                          {"InstTyp", " 9"}};
    options.acqusEntries = 740;
    options.procsEntries = 175;
    VoxenSpectrumFolder spectrum = CompleteVoxenSpectrum(options);
    std::string notes;
    while (notes.size() < 1024 * 1024) notes += "$$ notes the acquisition left behind its parameters\n";
    spectrum.rawBytes[VoxenName::Acqus] = lumivane::test::VoxenParameterFileText(*spectrum.acqus) + notes;
    const std::string folder = Write(Root() / "a", spectrum);
    Write(Root() / "b", Tof({5, 6, 7, 8}));
    Spectra spectra;
    ASSERT_EQ(OpenVoxenAcquiredData(Root().string())->GetSpectra(spectra), 16);
    const auto& last = dynamic_cast<const CVoxenReadAcquSpectrumProxy&>(*spectra[0]).LastSpectrum();
    ASSERT_NE(last, nullptr);

    struct Values {
        std::vector<std::pair<int32_t, int32_t>> ints;
        std::vector<std::pair<int32_t, double>> doubles;
        std::vector<std::pair<int32_t, std::string>> texts;
        std::vector<std::pair<int32_t, std::vector<int32_t>>> intLists;
        std::vector<std::pair<int32_t, std::vector<double>>> doubleLists;
        std::vector<std::pair<int32_t, std::vector<std::string>>> textLists;
        int32_t polarity = -7;
        int32_t mode = -7;
        std::vector<double> precursors;
        std::vector<double> masses;
        std::string guid;
    };
    const auto read = [&] {
        Values values;
        const auto parameter = spectra[0]->GetParameter();
        EXPECT_NE(parameter, nullptr);
        if (!parameter) return values;
        (void)parameter->GetParameterValues(values.ints);
        (void)parameter->GetParameterValues(values.doubles);
        (void)parameter->GetParameterValues(values.texts);
        (void)parameter->GetParameterValues(values.intLists);
        (void)parameter->GetParameterValues(values.doubleLists);
        (void)parameter->GetParameterValues(values.textLists);
        (void)parameter->GetPolarity(values.polarity);
        (void)parameter->GetAcquisitionMode(values.mode);
        (void)parameter->GetPrecursorMasses(values.precursors);
        spectra[0]->GetRawData()->GetMasses(values.masses);
        QORV::GVL::GENERIC::CGuid guid;
        (void)dynamic_cast<const CVoxenReadAcquSpectrum&>(*parameter).GetSpectrumGuid(guid);
        values.guid = guid.ToString();
        return values;
    };
    const Values first = read();
    EXPECT_NE(spectra[1]->GetParameter(), nullptr);  // lets the first spectrum go
    const std::size_t kept = last->KeptBytes();      // of both folders
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 4096u);

    SetVoxenParameter(*spectrum.acqus, "POLARI", " 0");
    SetVoxenParameter(*spectrum.acqus, "Parent", " 400.25");
    spectrum.rawBytes.clear();
    WriteVoxenSpectrumFolder(folder, spectrum);
    const Values next = read();
    EXPECT_EQ(next.ints, first.ints);
    EXPECT_EQ(next.doubles, first.doubles);
    EXPECT_EQ(next.texts, first.texts);
    EXPECT_EQ(next.intLists, first.intLists);
    EXPECT_EQ(next.doubleLists, first.doubleLists);
    EXPECT_EQ(next.textLists, first.textLists);
    EXPECT_EQ(next.polarity, 0);
    EXPECT_EQ(next.polarity, first.polarity);
    EXPECT_EQ(next.mode, first.mode);
    EXPECT_EQ(next.precursors, std::vector<double>{350.5});
    EXPECT_EQ(next.masses, first.masses);
    EXPECT_EQ(next.guid, first.guid);
    EXPECT_FALSE(first.texts.empty());
    EXPECT_FALSE(first.doubleLists.empty());
    EXPECT_LT(last->KeptBytes(), kept);  // taken by the reading it served
}

// The listing hands each proxy the file names the scan saw; the reading uses the files its own
// look-up would pick: of FID and fid the writer's spelling, and SPTYPE in any case.
TEST_F(VoxenAnalysisTest, ListedSpectrumReadsTheFilesItsOwnLookUpPicks) {
    VoxenSpectrumFolder lower = Tof({1, 2, 3, 4});
    lower.spelling = lumivane::test::VoxenLowerCaseSpelling();
    const std::string folder = Write(Root() / "s", lower);
    lumivane::test::WriteTestFile(fs::path(folder) / "FID",
                                  lumivane::test::VoxenIntensityBytes({{9, 9, 9, 9}}));
    Spectra spectra;
    ASSERT_EQ(OpenVoxenAcquiredData(Root().string())->GetSpectra(spectra), 1);
    std::vector<double> intensities;
    spectra.front()->GetRawData()->GetIntensities(intensities);
    EXPECT_EQ(intensities, (std::vector<double>{1, 2, 3, 4}));
    const auto direct = CreateVoxenReadAcquSpectrum(folder, kVoxenAnalysisTof, nullptr);
    const VoxenSpectrumFileNames listed =
        dynamic_cast<const CVoxenReadAcquSpectrum&>(*spectra.front()->GetParameter())
            .Spectrum()
            .GetFileNames();
    EXPECT_EQ(listed.dataFile, direct->Spectrum().GetFileNames().dataFile);
    EXPECT_EQ(listed.spectrumTypeFile, direct->Spectrum().GetFileNames().spectrumTypeFile);
    EXPECT_EQ(listed.dataFile, folder + "/fid");
}

// The listing reads each folder's type file to classify it; the spectrum's reading takes the
// file's word (psd or not) from the listing and does not read it again.
TEST_F(VoxenAnalysisTest, SpectrumTakesTheTypeFileWordFromTheListing) {
    const std::string folder = Write(Root() / "s", Tof());
    Spectra spectra;
    ASSERT_EQ(OpenVoxenAcquiredData(Root().string())->GetSpectra(spectra), 1);
    lumivane::test::WriteTestFile(fs::path(folder) / "SPTYPE", "psd\n");  // read as TOF by the listing
    const auto strategy = [&] {
        READ::CalibrationTransformatorPtr transformator;
        EXPECT_EQ(spectra.front()->GetParameter()->GetCalibrationTransformator(transformator), 2);
        return transformator ? transformator->GetCalibrationStrategy() : -1;
    };
    EXPECT_EQ(strategy(), 1);  // the TOF calibration, not the linear one of a psd type file

    // A new listing reads the file as it is now.
    ASSERT_EQ(OpenVoxenAcquiredData(Root().string())->GetSpectra(spectra), 1);
    EXPECT_EQ(strategy(), 4);
}

// The scan classifies the first spectrum folder when the analysis is opened; the first listing
// takes that kind instead of reading the folder's type file again. A later listing reads it anew.
TEST_F(VoxenAnalysisTest, FirstListingTakesTheFirstFolderKindFromTheScan) {
    const std::string folder = Write(Root() / "s", Tof());
    const auto analysis = OpenVoxenAcquiredData(Root().string());
    lumivane::test::WriteTestFile(fs::path(folder) / "SPTYPE", "psd\n");  // after the scan
    const auto strategy = [&] {
        Spectra spectra;
        EXPECT_EQ(analysis->GetSpectra(spectra), 1);
        READ::CalibrationTransformatorPtr transformator;
        EXPECT_EQ(spectra.front()->GetParameter()->GetCalibrationTransformator(transformator), 2);
        return transformator ? transformator->GetCalibrationStrategy() : -1;
    };
    EXPECT_EQ(strategy(), 1);  // TOF, as the scan found it
    EXPECT_EQ(strategy(), 4);  // the psd type file read by the second listing
}

TEST_F(VoxenAnalysisTest, ProxyOfAFolderRemovedAfterListingRaisesTheReadError) {
    const std::string folder = Write(Root() / "s", Tof());
    Spectra spectra;
    ASSERT_EQ(OpenVoxenAcquiredData(Root().string())->GetSpectra(spectra), 1);
    fs::remove_all(folder);
    EXPECT_THROW((void)spectra.front()->GetParameter(), COMRABaseException);
    EXPECT_THROW((void)spectra.front()->GetRawData(), COMRABaseException);
}

// ---- definitions cache ----------------------------------------------------------------------------

TEST_F(VoxenAnalysisTest, OneDefinitionsObjectPerSpectrumType) {
    Write(Root() / "s", Tof());
    TempFolder other;
    Write(other.Path() / "s", Fast({1, 2}, 0.0));
    auto& cache = VoxenParameterDefinitionsCache::Instance();
    EXPECT_EQ(cache.Size(), 0u);
    const CVoxenReadAnalysis first(Root().string());
    const CVoxenReadAnalysis second(Root().string());
    const CVoxenReadAnalysis fast(other.Path().string());
    ASSERT_NE(first.Definitions(), nullptr);
    EXPECT_EQ(first.Definitions(), second.Definitions());
    EXPECT_EQ(first.TypedDefinitions(), second.TypedDefinitions());
    EXPECT_NE(first.Definitions(), fast.Definitions());
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(cache.Get(1), first.Definitions());
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_NE(cache.Get(1), first.Definitions());
}

TEST_F(VoxenAnalysisTest, TheGuardEmptiesTheCache) {
    Write(Root() / "s", Tof());
    {
        ScopedVoxenDefinitionsFolder inner(LMV_VOXEN_TABLES_DIR);
        const CVoxenReadAnalysis analysis(Root().string());
        EXPECT_EQ(VoxenParameterDefinitionsCache::Instance().Size(), 1u);
    }
    EXPECT_EQ(VoxenParameterDefinitionsCache::Instance().Size(), 0u);
}

TEST_F(VoxenAnalysisTest, AcquisitionOnlyFirstFolderHasItsAbsentKeysAbsent) {
    VoxenSpectrumFolder acquired = Tof({1, 2, 3, 4}, {{"OpId", " <ann>"}});
    acquired.procs.reset();
    const std::string folder = Write(Root() / "a", acquired);
    const CVoxenReadAnalysis analysis(Root().string());
    std::string text = "kept";
    EXPECT_EQ(analysis.ReadSpectrumParameter(folder, "ACQMETH", text), 0);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(analysis.ReadSpectrumParameter(folder, "OpId", text), 2);
    EXPECT_EQ(text, "ann");
    // Without ACQUS nothing can be told about the folder.
    fs::remove(fs::path(folder) / "ACQUS");
    EXPECT_THROW((void)analysis.ReadSpectrumParameter(folder, "OpId", text), COMRAFileException);
}
