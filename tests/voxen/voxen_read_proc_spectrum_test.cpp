/*
 * Writes small spectrum folders to disk and checks what the processed reader and its proxy deliver
 * from them: scaled 1R intensities, a mass axis, an identity and an optional peak list. The
 * fixture turns an in-memory folder description into files and returns a reader on them, while the
 * path stays in the fixture so that a test can reopen, mend or delete the same folder. The peak
 * operations answer 2 when they deliver a value; where they answer 0, the tests expect the
 * caller's variable to be left as it was.
 */
#include "backends/voxen/frontend/voxen_read_proc_spectrum.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_read_proc_spectrum_proxy.h"
#include "omra/src/omrabase/omra_exception.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_folder_builder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::TempFolder;
using lumivane::test::VoxenByteOrder;
using lumivane::test::VoxenFilePath;
using lumivane::test::VoxenIntensities;
using lumivane::test::VoxenName;
using lumivane::test::VoxenParameterFile;
using lumivane::test::VoxenSpectrumFolder;
using lumivane::test::WriteTestFile;
using lumivane::test::WriteVoxenSpectrumFolder;
namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using Peaks = std::vector<std::map<std::string, double>>;

// A FAST pasted (linear) folder whose acquisition and processing keys differ: only the
// processing keys and the plain masses may reach the processed spectrum.
VoxenSpectrumFolder LinearFolder(Entries extraProcs = {}) {
    VoxenSpectrumFolder spectrum;
    // The values of ACQUS would show at once if the reader took them for the processed data: "TD"
    // counts four points where "SI" counts three, "NC" 5 would multiply by 32 where "NC_proc" -1
    // halves, "BYTORDA" names the other byte order, and the raw masses start at 200, not at 100.
    spectrum.acqus = VoxenParameterFile{{{"TD", " 4"},
                                         {"NC", " 5"},
                                         {"BYTORDA", " 0"},
                                         {"ML1", " 100"},
                                         {"ML2", " 103"},
                                         {"ML1_raw", " 200"},
                                         {"ML2_raw", " 203"},
                                         {"ID_raw", " <6f9619ff-8b86-d011-b42d-00c04fc964ff>"}}};
    Entries procs = {{"SI", " 3"}, {"NC_proc", " -1"}, {"BYTORDP", " 1"}};
    // The extra entries follow the fixed ones, so a test can add a key such as "ID" without
    // touching the three that make the intensities readable.
    procs.insert(procs.end(), extraProcs.begin(), extraProcs.end());
    spectrum.procs = VoxenParameterFile{procs};
    // Four equal nines that 1R does not hold: a reader that opened FID by mistake would give both
    // another count and other values.
    spectrum.fid = VoxenIntensities{{9, 9, 9, 9}, VoxenByteOrder::Little};
    // Stored big endian to agree with "BYTORDP" 1. With the factor 2^-1 the three numbers come out
    // as 2, -3 and 5.
    spectrum.oneR = VoxenIntensities{{4, -6, 10}, VoxenByteOrder::Big};
    spectrum.sptype = "TOF\n";
    return spectrum;
}

// The list mixes plain and awkward texts on purpose: "001" and "-0" for the two flags, a "noise"
// that is no number in the second peak, and no "shots" attribute at all. The expectations of the
// peak list test depend on each of these.
const char kPeakList[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<pklist version=\"1.0\" creator=\"tester\" date=\"2005-03-22\" spectrumid=\"s1\" parentmass=\"812.5\" "
    "parentcharge=\"2\" fragmentall=\"001\" fragmentnone=\"-0\">\r\n"
    "<pk><mass>101.5</mass><absi>7</absi></pk>\r\n"
    "<pk><mass>102.25</mass><noise>n/a</noise></pk>\r\n"
    "</pklist>\r\n";

// Gives each test its own temporary folder and a way to fill it. A test that needs just the files
// calls Make and drops the reader it returns.
class ProcSpectrumTest : public ::testing::Test {
protected:
    std::shared_ptr<CVoxenReadProcSpectrum> Make(const VoxenSpectrumFolder& spectrum,
                                                 VoxenAnalysisType type = kVoxenAnalysisFast) {
        // The counter gives each call a new subfolder, s0, s1 and so on, so a second Make within
        // one test leaves the files of the first reader alone.
        m_lastPath = m_folder.Path() / ("s" + std::to_string(m_count++));
        WriteVoxenSpectrumFolder(m_lastPath, spectrum);
        return CreateVoxenReadProcSpectrum(m_lastPath.string(), type, nullptr);
    }

    TempFolder m_folder;
    int m_count = 0;
    // Folder of the latest Make. A further call overwrites it, so a test that reopens, rewrites or
    // deletes a folder has to do so before it makes another.
    fs::path m_lastPath;
};

}  // namespace

TEST_F(ProcSpectrumTest, ReadsOneRWithTheProcessingKeysAndThePlainMasses) {
    const auto spectrum = Make(LinearFolder());
    std::vector<double> intensities;
    spectrum->GetIntensities(intensities);
    EXPECT_EQ(intensities, (std::vector<double>{2.0, -3.0, 5.0}));  // "SI" points, big endian, 2^-1
    std::vector<double> masses;
    spectrum->GetMasses(masses);
    // The step is (103 - 100) / (4 - 1) = 1, taken from the acquisition's "TD", but the axis stops
    // after the three points of "SI". That is why 103 does not appear.
    EXPECT_EQ(masses, (std::vector<double>{100.0, 101.0, 102.0}));  // "ML1", "ML2" over "TD" - 1 steps
    double low = 0;
    double high = 0;
    // The two numbers are the smallest and the largest scaled intensity, -3 and 5, and not the
    // ends of the 100 to 102 axis.
    spectrum->GetMassRange(low, high);
    EXPECT_EQ(low, -3.0);
    EXPECT_EQ(high, 5.0);

    // The identity comes from "ID", else from the digest of 1R; "ID_raw" is the acquired one's.
    CGuid guid;
    EXPECT_EQ(spectrum->QueryCondition(guid), 2);
    EXPECT_EQ(guid, CVoxenUtil::GetFileDigestGuid(spectrum->Spectrum().GetDataFile()));
    EXPECT_EQ(fs::path(spectrum->Spectrum().GetDataFile()).filename(), "1R");
    const std::string id = "0b5f8e3c-7a91-4c55-9e1d-2f6a8c4b3d10";
    // The identifier stands in angle brackets in PROCS, as texts do there. The comparison below
    // holds only if the brackets are taken off before the text is turned into a GUID.
    EXPECT_EQ(Make(LinearFolder({{"ID", " <" + id + ">"}}))->QueryCondition(guid), 2);
    EXPECT_EQ(guid, CGuid(id));

    uint8_t code = 0;
    // This call answers 0 and still writes its argument, which starts as 0 and must end as 255.
    // The peak operations behave differently and leave the argument alone when they answer 0.
    EXPECT_EQ(spectrum->GetSecondaryTypeCode(code), 0);
    EXPECT_EQ(code, 255);
    int32_t typeCode = 0;
    EXPECT_EQ(spectrum->GetSpectrumTypeCode(typeCode), 2);
    EXPECT_EQ(typeCode, 1);  // linear, "DataTyp" 0: MS
    EXPECT_EQ(spectrum->QueryIndexedValue1(1, 2), 0);
}

TEST_F(ProcSpectrumTest, WithoutPeakListEveryPeakOperationAnswersZero) {
    const auto spectrum = Make(LinearFolder());
    EXPECT_EQ(spectrum->Spectrum().GetPeakList(), nullptr);
    // Each variable starts with a value that the folder could not supply, so an operation that
    // answered 0 but still cleared or set its argument would be caught by the comparisons at the
    // end.
    std::string text = "kept";
    int32_t number = 77;
    double real = 7.5;
    bool flag = true;
    Peaks peaks = {{{"kept", 1.0}}};
    EXPECT_EQ(spectrum->GetNumberOfPeaks(), 0);
    EXPECT_EQ(spectrum->GetCreator(text), 0);
    EXPECT_EQ(spectrum->GetDateTime(text), 0);
    EXPECT_EQ(spectrum->GetNumberOfSummedSpectra(number), 0);
    EXPECT_EQ(spectrum->GetSpectrumID(text), 0);
    EXPECT_EQ(spectrum->GetParentMass(real), 0);
    EXPECT_EQ(spectrum->GetParentCharge(number), 0);
    EXPECT_EQ(spectrum->GetFragmentAllFlag(flag), 0);
    EXPECT_EQ(spectrum->GetFragmentNonFlag(flag), 0);
    EXPECT_EQ(spectrum->GetAllPeaks(peaks), 0);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(number, 77);
    EXPECT_EQ(real, 7.5);
    EXPECT_TRUE(flag);
    EXPECT_EQ(peaks, (Peaks{{{"kept", 1.0}}}));
}

// Reads each attribute and both peaks back from the list above. The variables are set to something
// else before a call wherever a stale value could pass for a delivered one.
TEST_F(ProcSpectrumTest, DeliversThePeakList) {
    VoxenSpectrumFolder folder = LinearFolder();
    folder.peakListXml = kPeakList;
    // Stores the list under this spelling of its name. The count of two below shows that the
    // reader finds the file by it.
    folder.spelling[VoxenName::PeakList] = "peaklist.xml";
    const auto spectrum = Make(folder);
    EXPECT_EQ(spectrum->GetNumberOfPeaks(), 2);
    std::string text;
    EXPECT_EQ(spectrum->GetCreator(text), 2);
    EXPECT_EQ(text, "tester");
    EXPECT_EQ(spectrum->GetDateTime(text), 2);
    EXPECT_EQ(text, "2005-03-22");
    EXPECT_EQ(spectrum->GetSpectrumID(text), 2);
    EXPECT_EQ(text, "s1");
    double mass = 0;
    EXPECT_EQ(spectrum->GetParentMass(mass), 2);
    EXPECT_EQ(mass, 812.5);
    int32_t number = 77;
    EXPECT_EQ(spectrum->GetParentCharge(number), 2);
    EXPECT_EQ(number, 2);
    // Set back to 77 because the charge has just been written into the same variable; otherwise an
    // untouched 2 and a written 2 would look alike.
    number = 77;
    EXPECT_EQ(spectrum->GetNumberOfSummedSpectra(number), 0);  // no "shots"
    EXPECT_EQ(number, 77);
    // Both flags start as the opposite of what is expected, so each call has to write. The texts
    // are taken as numbers: "001" is 1 and gives true, "-0" is 0 and gives false.
    bool all = false;
    bool none = true;
    EXPECT_EQ(spectrum->GetFragmentAllFlag(all), 2);
    EXPECT_EQ(spectrum->GetFragmentNonFlag(none), 2);
    EXPECT_TRUE(all);
    EXPECT_FALSE(none);
    // The old entry must vanish, since the call replaces the content and does not append to it.
    // The second peak comes back with its mass alone: "n/a" is dropped without failing the peak or
    // the list.
    Peaks peaks = {{{"old", 1.0}}};
    EXPECT_EQ(spectrum->GetAllPeaks(peaks), 2);
    EXPECT_EQ(peaks, (Peaks{{{"absi", 7.0}, {"mass", 101.5}}, {{"mass", 102.25}}}));

    // A text the document cannot convert reaches the caller.
    VoxenSpectrumFolder damaged = LinearFolder();
    // A peak value that is no number is skipped, but an attribute that is present and does not
    // convert is an error: "12x" neither counts as 12 nor as a missing "shots".
    damaged.peakListXml = "<pklist shots=\"12x\"/>";
    EXPECT_THROW(Make(damaged)->GetNumberOfSummedSpectra(number), boost::bad_lexical_cast);
}

// A peak list written without an encoding declaration in Windows-1252: its texts arrive as UTF-8.
TEST_F(ProcSpectrumTest, PeakListTextsArriveAsUtf8) {
    VoxenSpectrumFolder folder = LinearFolder();
    // The last text is split in two because a hexadecimal escape takes in all hexadecimal digits
    // that follow it. Joined, the "c" of the word would become part of the escape.
    folder.peakListXml =
        "<pklist creator=\"Op\xE9rateur\" date=\"22 f\xE9vr. 2005\" spectrumid=\"\xE9"
        "chantillon\"/>";
    const auto spectrum = Make(folder);
    std::string text;
    EXPECT_EQ(spectrum->GetCreator(text), 2);
    // The single byte E9 has become the two bytes C3 A9, the UTF-8 form of the same letter.
    EXPECT_EQ(text, "Op\xC3\xA9rateur");
    EXPECT_EQ(spectrum->GetDateTime(text), 2);
    EXPECT_EQ(text, "22 f\xC3\xA9vr. 2005");
    EXPECT_EQ(spectrum->GetSpectrumID(text), 2);
    EXPECT_EQ(text,
              "\xC3\xA9"
              "chantillon");
}

TEST_F(ProcSpectrumTest, PeakListFlushedByTheDocumentReadsBackThroughTheSpectrum) {
    const VoxenSpectrumFolder folder = LinearFolder();
    // Called for its files alone: it writes the folder and sets the path. The reader is dropped,
    // and the list flushed below is read by a new one.
    Make(folder);
    CXMLPeakList written(CXMLPeakList::kNewDocument);
    written.SetCreator("round trip");
    written.SetNumberOfSummedSpectra(25);
    written.SetParentMass(1234.5678901);
    // The values are picked for how they are written: a third has no finite decimal form, 4.9
    // shows what becomes of a fraction in "meth", and 12.5 and 2000.125 come back exactly.
    written.SetAllPeaks({CAttribMap<double>({{"mass", 1.0 / 3}, {"meth", 4.9}, {"s2n", 12.5}}),
                         CAttribMap<double>({{"mass", 2000.125}})});
    // Stops the test on failure, since without the file all later checks would fail for a reason
    // that says nothing about reading.
    ASSERT_TRUE(written.Flush(VoxenFilePath(m_lastPath, folder, VoxenName::PeakList).string()));

    const auto spectrum = CreateVoxenReadProcSpectrum(m_lastPath.string(), kVoxenAnalysisFast, nullptr);
    int32_t shots = 0;
    EXPECT_EQ(spectrum->GetNumberOfSummedSpectra(shots), 2);
    EXPECT_EQ(shots, 25);
    double parentMass = 0;
    EXPECT_EQ(spectrum->GetParentMass(parentMass), 2);
    EXPECT_EQ(parentMass, 1234.5679);  // eight significant digits
    Peaks peaks;
    EXPECT_EQ(spectrum->GetAllPeaks(peaks), 2);
    ASSERT_EQ(peaks.size(), 2u);
    // A double needs up to seventeen significant digits to come back bit for bit, so a value
    // stored with sixteen is compared within a tolerance.
    EXPECT_NEAR(peaks[0].at("mass"), 1.0 / 3, 1e-15);  // sixteen significant digits
    // 4.9 comes back as 4: the fraction is cut off and not rounded up to 5.
    EXPECT_EQ(peaks[0].at("meth"), 4.0);
    EXPECT_EQ(peaks[0].at("s2n"), 12.5);
    EXPECT_EQ(peaks[1], (std::map<std::string, double>{{"mass", 2000.125}}));
}

TEST_F(ProcSpectrumTest, MalformedPeakListAnswersZeroAndIsTriedAgain) {
    VoxenSpectrumFolder folder = LinearFolder();
    folder.peakListXml = "<pklist><pk></pklist>";
    const auto spectrum = Make(folder);
    std::string text;
    // Asked twice because the first failure must not leave a half-read document behind that the
    // second call would take for a valid one.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(spectrum->GetNumberOfPeaks(), 0);
        EXPECT_EQ(spectrum->GetCreator(text), 0);
    }
    std::vector<double> values;
    spectrum->GetIntensities(values);
    // Intensities and masses come from other files, so a broken peak list costs the spectrum
    // nothing but its peaks.
    EXPECT_EQ(values.size(), 3u);
    spectrum->GetMasses(values);
    EXPECT_EQ(values.size(), 3u);

    // Every call tries again: once the file is mended the peaks are there.
    WriteTestFile(VoxenFilePath(m_lastPath, folder, VoxenName::PeakList), kPeakList);
    EXPECT_EQ(spectrum->GetNumberOfPeaks(), 2);
}

TEST_F(ProcSpectrumTest, IcrProcessedAndAcquiredDeliverTheSameOneR) {
    VoxenSpectrumFolder folder;
    folder.acqus = VoxenParameterFile{{{"SI", " 5"},
                                       {"Calmet", " 4"},
                                       {"MODE", " 0"},
                                       {"FR_low", " 100"},
                                       {"SW_h", " 400"},
                                       {"ML1", " 1e8"},
                                       {"ML2", " 10"},
                                       {"ML3", " 0"},
                                       {"NC", " 3"},
                                       {"BYTORDA", " 1"}}};
    folder.procs = VoxenParameterFile{{{"SI", " 5"}, {"NC_proc", " 1"}, {"BYTORDP", " 0"}}};
    folder.proc = VoxenParameterFile{{{"TILT", " no"}}};
    // A decoy: with "NC" 3 these hundreds would read as 800. If the acquired reader used FID for
    // an ICR folder, the two vectors could not agree.
    folder.fid = VoxenIntensities{{100, 100, 100, 100, 100}, VoxenByteOrder::Big};
    folder.oneR = VoxenIntensities{{1, 2, 3, 4, 5}, VoxenByteOrder::Little};
    folder.sptype = "ICR\n";
    const auto processed = Make(folder, kVoxenAnalysisIcr);
    const auto acquired = CreateVoxenReadAcquSpectrum(m_lastPath.string(), kVoxenAnalysisIcr, nullptr);
    std::vector<double> fromProcessed;
    std::vector<double> fromAcquired;
    processed->GetIntensities(fromProcessed);
    acquired->GetIntensities(fromAcquired);
    // "NC_proc" 1 doubles the stored values 1 to 5, and "MODE" 0 keeps all five points.
    EXPECT_EQ(fromProcessed, (std::vector<double>{2, 4, 6, 8, 10}));
    EXPECT_EQ(fromAcquired, fromProcessed);
}

TEST_F(ProcSpectrumTest, ProxyViewsShareOneSpectrum) {
    VoxenSpectrumFolder folder = LinearFolder();
    folder.peakListXml = kPeakList;
    Make(folder);
    const CVoxenReadProcSpectrumProxy proxy(m_lastPath.string(), kVoxenAnalysisFast, nullptr);

    const auto parameter = proxy.GetParameter();
    const auto profile = proxy.GetProfileData();
    const auto peaks = proxy.GetPeakList();
    ASSERT_TRUE(parameter && profile && peaks);
    // All three views are one spectrum, and each keeps it alive.
    const auto* spectrum = dynamic_cast<const CVoxenReadProcSpectrum*>(parameter.get());
    ASSERT_NE(spectrum, nullptr);
    // The views are pointers to different interfaces, so they are cast to the concrete class
    // first; then equal pointers mean one object.
    EXPECT_EQ(dynamic_cast<const CVoxenReadProcSpectrum*>(profile.get()), spectrum);
    EXPECT_EQ(dynamic_cast<const CVoxenReadProcSpectrum*>(peaks.get()), spectrum);
    // Three owners, one for each view above. The proxy itself does not count as an owner, which is
    // what lets the spectrum go once the last view is released.
    EXPECT_EQ(parameter.use_count(), 3);
    EXPECT_EQ(peaks->GetNumberOfPeaks(), 2);

    {
        const auto held = proxy.GetPeakList();
        EXPECT_EQ(held.get(), peaks.get());
    }
    std::vector<double> intensities;
    profile->GetIntensities(intensities);
    EXPECT_EQ(intensities.size(), 3u);
}

TEST_F(ProcSpectrumTest, ProxyRebuildsAfterReleaseAndReportsVanishedFiles) {
    Make(LinearFolder());
    const CVoxenReadProcSpectrumProxy proxy(m_lastPath.string(), kVoxenAnalysisFast, nullptr);
    // The returned pointer is a temporary that dies at the end of this statement, so the weak
    // pointer is left with an object nobody owns.
    std::weak_ptr<const READ::IMSProcSpectrumParameter> first = proxy.GetParameter();
    EXPECT_TRUE(first.expired());  // nobody held it
    const auto second = proxy.GetParameter();
    ASSERT_NE(second, nullptr);

    // With the files gone, any attempt to read the folder again must fail. That tells a shared
    // spectrum from one that was quietly rebuilt.
    fs::remove_all(m_lastPath);
    EXPECT_EQ(proxy.GetParameter(), second);  // held: no new read
    const CVoxenReadProcSpectrumProxy fresh(m_lastPath.string(), kVoxenAnalysisFast, nullptr);
    // Creating the proxy on the missing folder has raised nothing; the error comes with the first
    // view, when the files are needed.
    EXPECT_THROW(fresh.GetPeakList(), COMRABaseException);
}
