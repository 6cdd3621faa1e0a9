// The processed side of Voxen analyses: identity pairs, the processed spectrum list, the method
// file and the opener in the processed-data map.
#include "backends/voxen/frontend/voxen_read_processed_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_read_proc_spectrum_proxy.h"
#include "backends/voxen/writer/voxen_openers.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_folder_builder.h"
#include "tests/voxen/scoped_voxen_definitions_folder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::CompleteVoxenSpectrum;
using lumivane::test::ScopedVoxenDefinitionsFolder;
using lumivane::test::SetVoxenParameter;
using lumivane::test::TempFolder;
using lumivane::test::VoxenSpectrumFolder;
using lumivane::test::VoxenSpectrumOptions;
using lumivane::test::WriteTestFile;
using lumivane::test::WriteVoxenSpectrumFolder;
using QORV::GVL::GENERIC::CGuid;
namespace fs = std::filesystem;

namespace {

using PairMap = std::map<CGuid, CGuid>;

// Raw A and processed A are the two identities of one folder. Processed B belongs to a second
// folder that names the same raw spectrum, so one raw identity can lead to two processed ones.
const char kRawA[] = "6f1c2a94-3b7e-4d05-9a61-0c8e5f2d7b13";
const char kProcessedA[] = "0b5f8e3c-7a91-4c55-9e1d-2f6a8c4b3d10";
const char kProcessedB[] = "9d2e4f60-1a3b-4c7d-8e9f-a0b1c2d3e4f5";

/// A complete TOF spectrum folder; `id` and `idRaw` go to PROCS and ACQUS when not empty.
VoxenSpectrumFolder Spectrum(std::vector<int32_t> fid, const std::string& idRaw = "",
                             const std::string& id = "") {
    VoxenSpectrumOptions options;
    options.fid = std::move(fid);
    options.idRaw = idRaw;
    VoxenSpectrumFolder spectrum = CompleteVoxenSpectrum(options);
    // Only PROCS gets the processed identity, in the angle brackets that texts have there. An
    // empty argument leaves the key out altogether, which is not the same case as a value of "0".
    if (!id.empty()) SetVoxenParameter(*spectrum.procs, "ID", " <" + id + ">");
    return spectrum;
}

// Builds one analysis out of several spectrum folders below a common root and opens it through the
// processed opener. Tests write the folders first and then call Open; after adding a folder they
// open anew and do not ask the reader they already have.
class ProcessedDataTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const VoxenSpectrumFolder& spectrum) {
        const fs::path folder = Root() / name;
        WriteVoxenSpectrumFolder(folder, spectrum);
        return folder.string();
    }
    std::shared_ptr<const CVoxenReadProcessedData> Open() const {
        // The opener returns the general interface. The cast gives null if another class came
        // back, so a test that looks at the result first should check it.
        return std::dynamic_pointer_cast<const CVoxenReadProcessedData>(
            OpenVoxenProcessedData(Root().string()));
    }
    fs::path Root() const { return m_folder.Path() / "Sample"; }

    // Declared ahead of the folder, so the definition tables are set up before a test body runs
    // and stay in place until it has ended.
    ScopedVoxenDefinitionsFolder m_tables{LMV_VOXEN_TABLES_DIR};
    TempFolder m_folder;
};

}  // namespace

TEST_F(ProcessedDataTest, PairsProcessedWithRawIdentities) {
    const std::string a = Write("a", Spectrum({1, 2, 3, 4}, kRawA, kProcessedA));
    // Has neither identity, so both must be derived: the processed one from the digest of PROCS,
    // the raw one from the digest of FID.
    const std::string b = Write("b", Spectrum({5, 6, 7, 8}));
    const auto processed = Open();
    ASSERT_NE(processed, nullptr);

    PairMap pairs;
    EXPECT_EQ(processed->GetGuidPairMap(pairs), 2);
    // The processed identity is the key and the raw one the value. Two folders may therefore share
    // a raw identity, but not a processed one.
    EXPECT_EQ(pairs, (PairMap{{CGuid(kProcessedA), CGuid(kRawA)},
                              {CVoxenUtil::GetProcsDigestGuid(b), CVoxenUtil::GetFidDigestGuid(b)}}));
    std::map<CGuid, int32_t> index;
    EXPECT_EQ(processed->GetGuidIndexMap(index), 2);
    // The index is the place of the folder in path order, so "a" gets 0 and "b" gets 1.
    EXPECT_EQ(index,
              (std::map<CGuid, int32_t>{{CGuid(kProcessedA), 0}, {CVoxenUtil::GetProcsDigestGuid(b), 1}}));

    EXPECT_EQ(processed->GetProcessedGuid(CGuid(kRawA)), CGuid(kProcessedA));
    EXPECT_EQ(processed->GetProcessedGuid(CVoxenUtil::GetFidDigestGuid(b)),
              CVoxenUtil::GetProcsDigestGuid(b));
    // Processed B is not the raw identity of any folder. An unknown identity is answered with the
    // nil GUID and not with an exception.
    EXPECT_TRUE(processed->GetProcessedGuid(CGuid(kProcessedB)).IsNil());

    // Two folders made from one raw spectrum: the last in path order wins.
    Write("c", Spectrum({9, 9, 9, 9}, kRawA, kProcessedB));
    EXPECT_EQ(Open()->GetProcessedGuid(CGuid(kRawA)), CGuid(kProcessedB));
}

TEST_F(ProcessedDataTest, IdOfZeroCountsAsAbsentInEveryIdentityOperation) {
    // A value of zero is present in both files but identifies nothing. Taken literally it would
    // give all such folders one identity, so the digests must step in, as they do for a missing
    // key.
    const std::string folder = Write("a", Spectrum({1, 2, 3, 4}, "0", "0"));
    const auto processed = Open();
    const CGuid procsDigest = CVoxenUtil::GetProcsDigestGuid(folder);
    const CGuid fidDigest = CVoxenUtil::GetFidDigestGuid(folder);
    PairMap pairs;
    EXPECT_EQ(processed->GetGuidPairMap(pairs), 2);
    EXPECT_EQ(pairs, (PairMap{{procsDigest, fidDigest}}));
    std::map<CGuid, int32_t> index;
    EXPECT_EQ(processed->GetGuidIndexMap(index), 2);
    EXPECT_EQ(index, (std::map<CGuid, int32_t>{{procsDigest, 0}}));
    // The lookup from raw to processed has to apply the same rule as the two maps, or an identity
    // handed out by one of them could not be found again.
    EXPECT_EQ(processed->GetProcessedGuid(fidDigest), procsDigest);
}

TEST_F(ProcessedDataTest, ByteIdenticalProcsWithoutIdFailBothMaps) {
    Write("a", Spectrum({1, 2, 3, 4}));
    const std::string b = Write("b", Spectrum({5, 6, 7, 8}));  // other FID, same PROCS
    const auto processed = Open();
    // Caught by hand because both the code and the wording are checked. FAIL returns from the
    // test, so it does not end up in the handler.
    try {
        PairMap pairs;
        (void)processed->GetGuidPairMap(pairs);
        FAIL() << "pairs accepted";
    } catch (const COMRAContentException& error) {
        EXPECT_EQ(error.GetErrorCode(), 25);
        // The folder named is "b", the second in path order, where the repeated identity is
        // noticed. The text is compared letter by letter, spacing included, and differs from the
        // one for the index map below.
        EXPECT_EQ(error.GetMessage(), "guid  for processed spectrum " + b + " occured more then once");
    }
    try {
        std::map<CGuid, int32_t> index;
        (void)processed->GetGuidIndexMap(index);
        FAIL() << "index accepted";
    } catch (const COMRAContentException& error) {
        EXPECT_EQ(error.GetErrorCode(), 25);
        EXPECT_EQ(error.GetMessage(), "guid  for spectrum " + b + " occured more then once");
    }
}

TEST_F(ProcessedDataTest, IdThatIsNoIdentifierFailsThePairing) {
    Write("a", Spectrum({1, 2, 3, 4}, "", "not-a-guid"));
    PairMap pairs;
    // Zero counts as absent, any other text does not: a value that cannot be turned into a GUID
    // raises an error instead of giving way to the digest.
    EXPECT_THROW((void)Open()->GetGuidPairMap(pairs), std::exception);
}

TEST_F(ProcessedDataTest, AnalysisMethodPathOnlyForAReadableFile) {
    Write("a", Spectrum({1, 2, 3, 4}));
    // Carried through the first two calls: both answer 0 and must leave the text as it is.
    std::string path = "untouched";
    EXPECT_EQ(Open()->GetAnalysisMethodPath(path), 0);
    EXPECT_EQ(path, "untouched");

    fs::create_directories(Root() / "Analysis.QJmethod");
    EXPECT_EQ(Open()->GetAnalysisMethodPath(path), 0);  // a folder is no method file
    // Removed before the file is made, because on a file system that ignores case the two names
    // would be the same entry.
    fs::remove(Root() / "Analysis.QJmethod");

    const fs::path method = Root() / "analysis.qjmethod";  // found without regard to case
    WriteTestFile(method, "<method/>");
    EXPECT_EQ(Open()->GetAnalysisMethodPath(path), 2);
    // The path comes back in the spelling found on disk, not in that of the name searched for.
    EXPECT_EQ(path, method.string());
}

TEST_F(ProcessedDataTest, RegistryOpensTheProcessedReader) {
    // The lookup below finds an opener only after the Voxen ones have been registered.
    ASSERT_TRUE(RegisterVoxenOpeners());
    const std::string a = Write("a", Spectrum({1, 2, 3, 4}));
    Write("b", Spectrum({5, 6, 7, 8}));
    VoxenSpectrumFolder incomplete = Spectrum({3, 3, 3, 3});
    incomplete.oneR.reset();
    Write("c", incomplete);

    ReadFactoryRegistry::ProcessedDataOpener opener;
    ASSERT_TRUE(GetReadFactoryRegistry().FindProcessedDataOpener(opener, DataFormatId::VoxenFolder));
    const std::shared_ptr<const READ::IProcessedData> processed = opener(Root().string());
    ASSERT_NE(dynamic_cast<const CVoxenReadProcessedData*>(processed.get()), nullptr);

    std::vector<std::shared_ptr<const READ::IMSProcSpectrum>> spectra;
    // The answer is 16 here and not 2: the list is delivered, but one folder had to be left out.
    // The two complete ones still arrive, in path order.
    EXPECT_EQ(processed->GetSpectra(spectra), 16);  // c lacks 1R
    ASSERT_EQ(spectra.size(), 2u);
    // A cast to a reference throws if the element is of another class, so no separate check for
    // null is needed.
    EXPECT_EQ(dynamic_cast<const CVoxenReadProcSpectrumProxy&>(*spectra[0]).GetSpectrumFolder(), a);
    std::vector<double> intensities;
    spectra[1]->GetProfileData()->GetIntensities(intensities);
    EXPECT_EQ(intensities, (std::vector<double>{5, 6, 7, 8}));
    // The peak list view exists although the folder has no such file; it reports zero peaks.
    EXPECT_EQ(spectra[0]->GetPeakList()->GetNumberOfPeaks(), 0);

    const auto meta = processed->GetMetaInfo();
    ASSERT_NE(meta, nullptr);
    std::map<std::string, int32_t> names;
    EXPECT_EQ(meta->GetParameterDefinitions(names), 2);
    EXPECT_EQ(names.count("SI"), 1u);
    std::string text = "untouched";
    EXPECT_EQ(meta->GetAnalysisName(text), 0);
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(processed->GetAnalysisKind().value2, 7);
    EXPECT_EQ(processed->QueryCapability(3), 1);
    EXPECT_EQ(processed->Refresh(), 0);
    EXPECT_EQ(processed->GetExtensionObject(), nullptr);
    EXPECT_TRUE(processed->GetSecondaryGuid().IsNil());
}

TEST_F(ProcessedDataTest, MetaTextsFromTheFirstFolder) {
    VoxenSpectrumOptions options;
    options.fid = {1, 2, 3, 4};
    // Texts stand in angle brackets in ACQUS and are delivered without them.
    options.extraAcqus = {{"OpId", " <J. Doe>"},
                          {"AQ_DATE", " <2005-03-22T15:31:44>"},
                          {"RunGUID", " <6f1c2a94-3b7e-4d05-9a61-0c8e5f2d7b13>"}};
    Write("a", CompleteVoxenSpectrum(options));
    const auto processed = Open();
    std::string text;
    EXPECT_EQ(processed->GetOperatorName(text), 2);
    EXPECT_EQ(text, "J. Doe");
    EXPECT_EQ(processed->GetAcquisitionDateTime(text), 2);
    // The stored time has whole seconds; the delivered text carries three decimals, here ".000".
    EXPECT_EQ(text, "2005-03-22T15:31:44.000");
    CGuid guid;
    EXPECT_EQ(processed->GetAnalysisGuid(guid), 2);
    EXPECT_EQ(guid, CGuid(kRawA));
    READ::InstrumentKind kind;
    EXPECT_EQ(processed->GetInstrumentKind(kind), 0);
}

TEST_F(ProcessedDataTest, OpenFailsAsTheAcquiredOpen) {
    try {
        // Nothing has been written yet, so neither the root nor the folder below it exists. The
        // failure comes from the opener as a file error with code 120.
        OpenVoxenProcessedData((Root() / "missing").string());
        FAIL() << "opened";
    } catch (const COMRAFileException& error) {
        EXPECT_EQ(error.GetErrorCode(), 120);
    }
}
