// What a listing keeps of each spectrum's file names: the spelling of FID and SPTYPE as a few
// bits beside the folder path, anything else whole; either way the names come back unchanged.
#include "backends/voxen/frontend/voxen_known_file_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace QORV::OMRA::VOXEN;

namespace {

void ExpectSameNames(const std::optional<VoxenSpectrumFileNames>& got, const VoxenSpectrumFileNames& kept,
                     const std::string& label) {
    // ASSERT_TRUE leaves this helper before an empty optional would be read; the calling test goes
    // on.
    ASSERT_TRUE(got.has_value()) << label;
    EXPECT_EQ(got->dataFile, kept.dataFile) << label;
    EXPECT_EQ(got->spectrumTypeFile, kept.spectrumTypeFile) << label;
    EXPECT_EQ(got->peakListFile, kept.peakListFile) << label;
    EXPECT_EQ(got->spectrumTypeIsPsd, kept.spectrumTypeIsPsd) << label;
}

}  // namespace

TEST(VoxenKnownFileNamesTest, GivesBackTheNamesKeptInEveryForm) {
    const std::string folder = "/data/run 1/0_A1/1/1SRef";
    const struct {
        const char* label;
        std::string folder;  // the folder the holder passes
        VoxenSpectrumFileNames names;
    } cases[] = {
        {"capitals", folder, {folder + "/FID", folder + "/SPTYPE", "", std::nullopt}},
        {"small letters, psd", folder, {folder + "/fid", folder + "/sptype", "", true}},
        {"mixed, not psd", folder, {folder + "/fId", folder + "/SpTyPe", "", false}},
        // Forms the spelling bits cannot give back are kept whole.
        {"folder spelled otherwise", folder + " ", {folder + "/FID", folder + "/SPTYPE", "", true}},
        {"folder with a trailing separator", folder + "/", {folder + "/FID", folder + "/SPTYPE", "", true}},
        {"peak list", folder, {folder + "/fid", folder + "/SPTYPE", folder + "/pdata/1/peaklist.xml", false}},
        {"data file below the folder",
         folder,
         {folder + "/pdata/1/1r", folder + "/SPTYPE", "", std::nullopt}},
        {"another name", folder, {folder + "/FID.bak", folder + "/SPTYPE", "", std::nullopt}},
        {"digit in place of a letter", folder, {folder + "/F1D", folder + "/SPTYPE", "", std::nullopt}},
        {"no names", folder, {"", "", "", std::nullopt}},
    };
    // Each case starts from a fresh holder, so no answer can stem from an earlier one. The last
    // case shows that empty names still count as known, unlike a holder that was never filled.
    for (const auto& c : cases) {
        VoxenKnownFileNames known;
        EXPECT_FALSE(known.Known()) << c.label;
        EXPECT_FALSE(known.Names(c.folder).has_value()) << c.label;
        known.Keep(c.folder, c.names);
        EXPECT_TRUE(known.Known()) << c.label;
        // Asked with the same folder text the names were kept with: where only the spelling is
        // kept, the path is put together again from that text.
        ExpectSameNames(known.Names(c.folder), c.names, c.label);

        // Kept again in another form, the later names count.
        const VoxenSpectrumFileNames later{folder + "/Fid", folder + "/sptype", "", false};
        // The plain folder takes the place of c.folder here, and nothing of the earlier entry,
        // such as its peak list, may show through.
        known.Keep(folder, later);
        ExpectSameNames(known.Names(folder), later, c.label);
        known.Forget();
        EXPECT_FALSE(known.Known()) << c.label;
    }
}

TEST(VoxenKnownFileNamesTest, CaseMaskTakesOnlyTheNameInSomeCase) {
    // A set bit stands for a capital: fId has only its middle letter large and gives 0b010. All
    // small letters give 0, a valid mask that differs from no mask at all.
    EXPECT_EQ(CaseMaskOf("FID", "FID"), 0b111);
    EXPECT_EQ(CaseMaskOf("fid", "FID"), 0);
    EXPECT_EQ(CaseMaskOf("fId", "FID"), 0b010);
    EXPECT_EQ(SpellingOf(0b010, "FID"), "fId");
    EXPECT_EQ(SpellingOf(0b100001, "SPTYPE"), "SptypE");
    // These have the wrong length or differ from FID in more than case; the last is three bytes
    // long, like FID, but two of them are not ASCII letters.
    for (const char* other : {"FI", "FIDS", "F1D", "F-D", "FOD", "", "F\xC3\x8D"}) {
        EXPECT_FALSE(CaseMaskOf(other, "FID").has_value()) << other;
    }
}
