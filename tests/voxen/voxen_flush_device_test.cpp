/*
 * Takes the flush device through whole spectra in a temporary folder, then checks the files on
 * disk and what the readers make of them. A spectrum is written by a visit with its parameters, a
 * visit with its intensities and a flush, in that order; a peak list can follow. The fixture
 * supplies a valid acquired and a valid processed spectrum, and the tests change one thing in them
 * at a time. Errors are caught into plain values so that code, message and file name can be
 * compared. After a failure the tests also check that the device has dropped its writer and that
 * no files stay behind.
 */
#include "backends/voxen/writer/voxen_flush_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backends/voxen/frontend/voxen_read_spectrum.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/writer/voxen_write_records.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/support/scoped_file_size_limit.h"
#include "tests/support/temp_folder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::ScopedFileSizeLimit;
using lumivane::test::TempFolder;
using QORV::GVL::GENERIC::CGuid;
namespace fs = std::filesystem;

namespace {

// TOF constants in the order the records keep them: time delay, time base, then the first,
// second and third functional constant (written as ML2, ML1, ML3).
const CVoxenWriteSpectrumParameter::TofConstants kTof{20000.0, 0.5, 150.0, 2.0e6, 0.0};
// First mass and step: point i lies at 100 + 0.5 * i, so three points give 100, 100.5 and 101.
const CVoxenWriteSpectrumParameter::LinearConstants kLinear{100.0, 0.5};

// Used twice over: its serialised text goes into the parameters as the calibration, and its masses
// are the expected ones when the folder is read back.
VoxenTransformatorPtr TofTransformator() {
    return GetCompatibilityTransformatorSerializationFactory()->createTransformatorTof(
        kTof[0], kTof[1], kTof[2], kTof[3], kTof[4]);
}

VoxenTransformatorPtr LinearTransformator() {
    return GetCompatibilityTransformatorSerializationFactory()->createTransformatorLinear(kLinear[0],
                                                                                          kLinear[1]);
}

// Gives the text form that the fixture stores as the calibration text and that the first test
// looks for under "NRXCal".
std::string Serialized(const VoxenTransformatorPtr& transformator) {
    std::string text;
    GetTransformatorSerializationFactory()->SerializeToString(transformator, text);
    return text;
}

// A missing file gives an empty string, so comparing with bytes that are not empty also proves
// that the file is there.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// `values` as the intensity files hold them: little-endian 32-bit integers.
std::string LittleEndian(const std::vector<std::int32_t>& values) {
    std::string bytes;
    for (const std::int32_t value : values) {
        // Shifting is done on the unsigned value, so negative intensities split into their two's
        // complement bytes: -3 is 0xFFFFFFFD and becomes FD FF FF FF.
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((bits >> shift) & 0xFF);
    }
    return bytes;
}

/// Every regular file below `folder`, relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> files;
    // A folder that was not created counts as one without files; the directory iterator would
    // throw on it.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Forward slashes on each platform, so the expected sets can be written as "pdata/1/1r".
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).generic_string());
    }
    return files;
}

/// The parameters of a parameter file, each value normalised as the readers do.
std::map<std::string, std::string> ReadBack(const fs::path& file) {
    VoxenParameterMap raw;
    EXPECT_TRUE(CVoxenUtil::ReadParameterFile(raw, file.string())) << file;
    std::map<std::string, std::string> values;
    // The entry is made before its text is parsed and the result of the parse is dropped, so a key
    // whose value does not parse is still present in the map. A test that needs a value has to
    // compare it and not merely look for the key.
    for (const auto& [key, text] : raw) (void)CVoxenUtil::ParseStringValue(values[std::string(key)], text);
    return values;
}

/// The error code of the data-access exception `action` raises, and the exception itself.
struct Raised {
    // Stays -1 when the action raises nothing, which a test then sees as a code that differs from
    // the one it expects.
    int code = -1;
    std::string message;
    std::string fileName;
    int calibrationType = -1;
};

// The handlers go from the particular exceptions to the general one, which comes last because it
// would otherwise take the others and lose the file name or the calibration type. Exceptions of
// other kinds pass through and fail the test.
Raised Catch(const std::function<void()>& action) {
    Raised raised;
    try {
        action();
    } catch (const COMRAFileException& error) {
        raised = {error.GetErrorCode(), error.GetMessage(), error.GetFileName(), -1};
    } catch (const COMRACalibrationException& error) {
        raised = {error.GetErrorCode(), error.GetMessage(), "", error.GetCalibrationType()};
    } catch (const COMRABaseException& error) {
        raised = {error.GetErrorCode(), error.GetMessage(), "", -1};
    }
    return raised;
}

// Gives each test a temporary folder of its own and ready-made parameters and data. The parameter
// helpers return a new object at each call, so a test can alter one value without touching the
// next spectrum.
class VoxenFlushDeviceTest : public testing::Test {
protected:
    // Names the folder without creating it: the checks that nothing is left on disk rely on the
    // device being the one that makes it.
    fs::path Folder() const { return m_temp.Path() / "run" / "1SLin"; }

    /// An acquired TOF spectrum of `Folder()`, "AQOP_m" 0.
    CVoxenWriteSpectrumParameter Acquired() const {
        CVoxenWriteSpectrumParameter parameter((m_temp.Path() / "run").string(), kVoxenSpectrumAcquired,
                                               nullptr);
        parameter.SetSpectrumFolder(Folder().string());
        parameter.SetCalibrationStrategy(1);
        parameter.SetTofConstants(kTof);
        parameter.SetCalibrationText(Serialized(TofTransformator()));
        // Needed for the flush: without this value no spectrum type can be found, as a test below
        // shows by erasing it. With 0 the type code becomes 1.
        parameter.Numbers()["AQOP_m"] = 0.0;
        return parameter;
    }

    /// A processed spectrum of `Folder()` with the linear calibration, "DataTyp" 0, "AQOP_m" 1.
    CVoxenWriteSpectrumParameter Processed() const {
        CVoxenWriteSpectrumParameter parameter((m_temp.Path() / "run").string(), kVoxenSpectrumProcessed,
                                               nullptr);
        parameter.SetSpectrumFolder(Folder().string());
        parameter.SetCalibrationStrategy(4);
        parameter.SetLinearConstants(kLinear);
        parameter.SetCalibrationText(Serialized(LinearTransformator()));
        parameter.Numbers()["DataTyp"] = 0.0;
        // Given as raw text with a leading blank, unlike the number in Acquired(). It has to be
        // understood as 1 all the same, which leads to type code 2.
        parameter.RawTexts()["AQOP_m"] = " 1";
        return parameter;
    }

    // The storage kind must fit the parameters visited before: an acquired spectrum takes integers
    // and refuses doubles.
    static CVoxenWriteSpectrumData Integers(std::vector<std::int32_t> values) {
        CVoxenWriteSpectrumData data(kVoxenStorageIntegers);
        data.IntegerValues() = std::move(values);
        return data;
    }

    // The counterpart for processed spectra, whose intensities may have fractions.
    static CVoxenWriteSpectrumData Doubles(std::vector<double> values) {
        CVoxenWriteSpectrumData data(kVoxenStorageDoubles);
        data.DoubleValues() = std::move(values);
        return data;
    }

    TempFolder m_temp;
};

}  // namespace

TEST_F(VoxenFlushDeviceTest, AcquiredSpectrumBecomesAFolderTheReadersRead) {
    const std::vector<std::int32_t> values{5, -3, 12, 7};
    CVoxenWriteSpectrumParameter parameter = Acquired();
    const CGuid guid = CGuid::Create();
    parameter.SetSpectrumGuidField(guid);
    parameter.Texts()["SMPNAM"] = "S1";
    VoxenFlushDevice device;
    device.Visit(parameter);
    device.Visit(Integers(values));
    device.Flush();
    EXPECT_EQ(device.GetSpectrumGuid(), guid);
    EXPECT_EQ(device.GetSpectrumTypeCode(), 1);

    // An acquired spectrum stores the same integers twice, as raw data and as processed data.
    EXPECT_EQ(Bytes(Folder() / "fid"), LittleEndian(values));
    EXPECT_EQ(Bytes(Folder() / "pdata" / "1" / "1r"), LittleEndian(values));
    const auto acqus = ReadBack(Folder() / "acqus");
    std::string calibration;  // as the readers take it: without the blanks at its ends
    (void)CVoxenUtil::ParseStringValue(calibration, parameter.GetCalibrationText());
    // ML1 and ML2 take the constants crosswise: ML1 is kTof[3], 2000000, and ML2 is kTof[2], 150.
    // An acquired spectrum repeats them in the _raw keys. TD is the number of values, and the
    // limits -3 and 12 are the smallest and largest of them, as no range was set.
    const std::map<std::string, std::string> expected = {
        {"NRXCal", calibration}, {"DELAY", "20000"}, {"DW", "0.5"},
        {"ML1", "2000000"},      {"ML2", "150"},     {"ML3", "0"},
        {"ML1_raw", "2000000"},  {"ML2_raw", "150"}, {"ML3_raw", "0"},
        {"SPType", "0"},         {"DataTyp", "0"},   {"DTATYPE", "0"},
        {"FASTON", "no"},        {"TD", "4"},        {"PATH", Folder().string()},
        {"YMIN_a", "-3"},        {"YMAX_a", "12"},
    };
    for (const auto& [key, value] : expected) {
        // Fatal, as at() would otherwise throw without naming the key. Keys outside the expected
        // map are not looked at.
        ASSERT_EQ(acqus.count(key), 1u) << key;
        EXPECT_EQ(acqus.at(key), value) << key;
    }
    const auto procs = ReadBack(Folder() / "pdata" / "1" / "procs");
    // The version text the device writes when neither this spectrum nor an earlier one named its
    // own.
    EXPECT_EQ(procs.at("Acquver"), "OMRA6.0.0.13");
    EXPECT_EQ(procs.at("SI"), "4");
    EXPECT_EQ(procs.at("SMPNAM"), "S1");
    EXPECT_EQ(Bytes(Folder() / "sptype"), "tof");

    // The reader classifies the folder, takes the calibration from "NRXCal" and gives the same
    // intensities and m/z values.
    const VoxenAnalysisType type = CVoxenUtil::GetAcquisitionForModeSpectrum(Folder().string());
    EXPECT_EQ(type, kVoxenAnalysisTof);
    CVoxenReadSpectrum spectrum(Folder().string(), type, 0, nullptr);
    std::vector<double> intensities;
    spectrum.GetIntensity(intensities);
    EXPECT_EQ(intensities, (std::vector<double>{5, -3, 12, 7}));
    std::vector<double> masses;
    spectrum.GetMZ(masses);
    ASSERT_EQ(masses.size(), 4u);
    // The expected masses come straight from the calibration and not from the files, so an error
    // in writing or reading the text would show as a difference.
    const VoxenTransformatorPtr tof = TofTransformator();
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(masses[static_cast<std::size_t>(i)], tof->IndexToMass(i)) << i;
}

TEST_F(VoxenFlushDeviceTest, ProcessedSpectrumWritesNoFidNorRawCopiesAndItsPeakList) {
    VoxenFlushDevice device;
    CVoxenWriteSpectrumParameter parameter = Processed();
    parameter.Texts()["Acquver"] = "OMRA7.1";
    device.Visit(parameter);
    // Known as soon as the parameters are visited, before there are any data.
    EXPECT_EQ(device.GetPeakListPath(), (Folder() / "pdata" / "1" / "peaklist.xml").string());
    device.Visit(Doubles({1.5, -2.5, 4.0}));
    device.Flush();

    // The whole set is compared, so a "fid" would fail here, and so would a peak list written
    // before it was visited.
    EXPECT_EQ(FilesBelow(Folder()), (std::set<std::string>{"acqu", "acqus", "sptype", "pdata/1/1r",
                                                           "pdata/1/proc", "pdata/1/procs"}));
    EXPECT_EQ(Bytes(Folder() / "sptype"), "psd");
    const auto acqus = ReadBack(Folder() / "acqus");
    EXPECT_EQ(acqus.at("ML1"), "100");
    // The linear calibration is stored by its first and last mass: with three points the last is
    // 100 + 0.5 * 2 = 101.
    EXPECT_EQ(acqus.at("ML2"), "101");
    // The keys have to exist, or at() would throw, but they must not repeat the calibration: the
    // raw constants belong to acquired spectra.
    EXPECT_NE(acqus.at("ML1_raw"), "100");
    EXPECT_NE(acqus.at("ML2_raw"), "101");
    EXPECT_EQ(acqus.at("SPType"), "0");
    EXPECT_EQ(acqus.at("DTATYPE"), "1");
    EXPECT_EQ(acqus.count("PATH") == 0 || acqus.at("PATH").empty(), true);
    EXPECT_EQ(ReadBack(Folder() / "pdata" / "1" / "procs").at("Acquver"), "OMRA7.1");
    EXPECT_EQ(device.GetSpectrumTypeCode(), 2);

    const VoxenAnalysisType type = CVoxenUtil::GetAcquisitionForModeSpectrum(Folder().string());
    CVoxenReadSpectrum spectrum(Folder().string(), type, 1, nullptr);
    std::vector<double> intensities;
    spectrum.GetIntensity(intensities);
    // The fractions come back, which integer storage would have lost.
    EXPECT_EQ(intensities, (std::vector<double>{1.5, -2.5, 4.0}));
    std::vector<double> masses;
    spectrum.GetMZ(masses);
    // Compared exactly, which works because multiples of 0.5 have an exact binary form.
    EXPECT_EQ(masses, (std::vector<double>{100.0, 100.5, 101.0}));

    CVoxenWritePeakList peakList;
    ASSERT_TRUE(peakList.GetPeakList()->SetCreator("lumivane"));
    ASSERT_TRUE(
        peakList.GetPeakList()->SetAllPeaks({CAttribMap<double>({{"mass", 100.5}, {"intensity", 3.0}})}));
    // Comes after the flush: the device still holds the path it took from the parameters.
    EXPECT_TRUE(device.Visit(peakList));
    CVoxenReadSpectrum withPeaks(Folder().string(), type, 1, nullptr);
    ASSERT_TRUE(withPeaks.LoadPeakList());
    std::vector<CAttribMap<double>> peaks;
    withPeaks.GetPeakList()->GetAllPeaks(peaks);
    ASSERT_EQ(peaks.size(), 1u);
    double mass = 0.0;
    EXPECT_TRUE(peaks[0].GetAttrib("mass", mass));
    EXPECT_EQ(mass, 100.5);

    // The version text stays for the next spectrum unless it names its own.
    CVoxenWriteSpectrumParameter next = Processed();
    // A folder of its own, so that the version read below can only come from this second spectrum.
    next.SetSpectrumFolder((m_temp.Path() / "run" / "2SLin").string());
    device.Visit(next);
    device.Visit(Doubles({1.0}));
    device.Flush();
    EXPECT_EQ(ReadBack(m_temp.Path() / "run" / "2SLin" / "pdata" / "1" / "procs").at("Acquver"), "OMRA7.1");
}

// The linear calibration names its last mass from the point count: without data (0 points) it
// cannot be stored, and the count of an earlier spectrum is not taken for it.
TEST_F(VoxenFlushDeviceTest, LinearCalibrationNeedsThePointsOfItsOwnSpectrum) {
    VoxenFlushDevice device;
    device.Visit(Processed());
    device.Visit(Doubles({7.0}));
    device.Flush();
    const auto acqus = ReadBack(Folder() / "acqus");
    // With one point the first and last mass are the same: 100 + 0.5 * 0 = 100.
    EXPECT_EQ(acqus.at("ML1"), "100");
    EXPECT_EQ(acqus.at("ML2"), "100");

    // Runs once with a new device and once with the one that has just written a point, to show
    // that its old count of 1 is gone.
    for (const bool earlierSpectrum : {false, true}) {
        VoxenFlushDevice fresh;
        VoxenFlushDevice& used = earlierSpectrum ? device : fresh;
        CVoxenWriteSpectrumParameter parameter = Processed();
        parameter.SetSpectrumFolder((m_temp.Path() / "run" / "3SLin").string());
        used.Visit(parameter);
        // The visit with the parameters resets the count; data would have to set it again.
        EXPECT_EQ(used.GetPointCount(), 0);
        const Raised raised = Catch([&] { used.Flush(); });
        // The calibration error comes ahead of the one about missing intensities, which a TOF
        // spectrum gives in the same situation.
        EXPECT_EQ(raised.code, OmraError::VoxenCalibrationNotStored) << earlierSpectrum;
        EXPECT_EQ(raised.message, "Cannot store calibration contants of type 4");
        // Not the number in the message: the text names strategy 4 as set in the parameters, while
        // the exception carries 5 as its calibration type.
        EXPECT_EQ(raised.calibrationType, 5);
        EXPECT_FALSE(used.HasWriter());
    }
    // The device used for the first spectrum is still alive here, so the files must be gone
    // without waiting for its destructor.
    EXPECT_TRUE(FilesBelow(m_temp.Path() / "run" / "3SLin").empty());
}

TEST_F(VoxenFlushDeviceTest, SpectrumWithoutAcquisitionModeIsNotFlushedAndLeavesNoFiles) {
    {
        // Lives in an inner block so that it is destroyed before the folder is checked.
        VoxenFlushDevice device;
        CVoxenWriteSpectrumParameter parameter = Acquired();
        parameter.Numbers().erase("AQOP_m");
        device.Visit(parameter);
        // The data visit succeeds; the missing mode is found at the flush, when intensities have
        // already been taken.
        device.Visit(Integers({1, 2, 3}));
        const Raised raised = Catch([&] { device.Flush(); });
        EXPECT_EQ(raised.code, OmraError::VoxenSpectrumTypeNotWritable);
        EXPECT_EQ(raised.message, "CVoxenCompatibilityCollection::GetCollection");
        EXPECT_FALSE(device.HasWriter());
        // The failed flush has dropped the spectrum, so a second one answers as if no parameters
        // had been visited.
        EXPECT_EQ(Catch([&] { device.Flush(); }).code, OmraError::VoxenWriteWithoutParameters);
    }
    EXPECT_TRUE(FilesBelow(Folder()).empty());
}

TEST_F(VoxenFlushDeviceTest, FailuresRaiseTheirErrorsAndLeaveNoSpectrum) {
    // One way to fail, with the error it must raise. An empty message means that the text is not
    // compared.
    struct Case {
        const char* name;
        std::function<void(VoxenFlushDevice&)> run;
        int code;
        std::string message;
    };
    // The signature that errors of the data visit begin with; some cases add their own ending to
    // it.
    const std::string visitText =
        "void VoxenFlushDevice::Visit(const VOXEN::CVoxenWriteSpectrumData& toVisit)";
    // Takes the parameters by value, so the caller's object stays as it was.
    const auto withFolder = [this](CVoxenWriteSpectrumParameter parameter, const std::string& folder) {
        parameter.SetSpectrumFolder(folder);
        return parameter;
    };
    const std::vector<Case> cases = {
        {"two components", [&](VoxenFlushDevice& d) { d.Visit(withFolder(Acquired(), "C:\\folder")); },
         OmraError::VoxenSpectrumPathInvalid, "invalid voxen path"},
        {"no folder", [&](VoxenFlushDevice& d) { d.Visit(withFolder(Acquired(), "")); },
         OmraError::VoxenSpectrumPathInvalid, "invalid voxen path"},
        {"expno ..", [&](VoxenFlushDevice& d) { d.Visit(withFolder(Acquired(), Folder().string() + "/..")); },
         OmraError::VoxenFolderNotInitialized, "initialization of fid failed"},
        {"processed expno ..",
         [&](VoxenFlushDevice& d) { d.Visit(withFolder(Processed(), Folder().string() + "/..")); },
         OmraError::VoxenFolderNotInitialized, "initialization of 1r failed"},
        {"kind 3",
         [&](VoxenFlushDevice& d) {
             CVoxenWriteSpectrumParameter parameter(m_temp.Path().string(), 3, nullptr);
             parameter.SetSpectrumFolder(Folder().string());
             // Set so that the missing strategy of the next case cannot be the reason for the
             // failure.
             parameter.SetCalibrationStrategy(1);
             d.Visit(parameter);
         },
         OmraError::VoxenSpectrumKindUnknown, "VoxenFlushDevice::Init"},
        {"no calibration",
         [&](VoxenFlushDevice& d) {
             // Neither strategy nor folder is set. The strategy error is the one expected, so it
             // has to be found before the path is judged.
             d.Visit(CVoxenWriteSpectrumParameter(m_temp.Path().string(), kVoxenSpectrumAcquired, nullptr));
         },
         OmraError::UnknownCalibrationStrategy, ""},
        {"unknown key",
         [&](VoxenFlushDevice& d) {
             CVoxenWriteSpectrumParameter parameter = Acquired();
             // A key without a definition is refused at the visit, not skipped. The message shows
             // the value 1.0 as "1".
             parameter.Numbers()["NOPE"] = 1.0;
             d.Visit(parameter);
         },
         OmraError::VoxenParameterNotSaved, "The parameter NOPE, value = 1 cannot be saved"},
        {"text adding an entry",
         [&](VoxenFlushDevice& d) {
             CVoxenWriteSpectrumParameter parameter = Acquired();
             // The file holds one entry per line start, so this text would add a second TD of 99
             // beside the real point count. It is refused as a whole.
             parameter.Texts()["SMPNAM"] = "S1\n##$TD= 99";
             d.Visit(parameter);
         },
         OmraError::VoxenParameterNotSaved, "The parameter SMPNAM, value = S1\n##$TD= 99 cannot be saved"},
        {"data before parameters", [&](VoxenFlushDevice& d) { d.Visit(Integers({1})); },
         OmraError::VoxenWriteWithoutParameters, visitText},
        {"no intensities",
         [&](VoxenFlushDevice& d) {
             d.Visit(Acquired());
             // An empty list fails at the data visit itself, unlike the next case, where the visit
             // is left out and the flush reports it.
             d.Visit(Integers({}));
         },
         OmraError::VoxenWriteFailed, visitText + " - SPECTRUM_ACQUIRED: no intensities"},
        {"flush without a data visit",
         [&](VoxenFlushDevice& d) {
             d.Visit(Acquired());
             d.Flush();
         },
         OmraError::VoxenWriteFailed, "void VoxenFlushDevice::Flush(): no intensities were written"},
        {"flush before parameters", [&](VoxenFlushDevice& d) { d.Flush(); },
         OmraError::VoxenWriteWithoutParameters, "void VoxenFlushDevice::Flush()"},
        {"calibration text of 8192 characters",
         [&](VoxenFlushDevice& d) {
             CVoxenWriteSpectrumParameter parameter = Acquired();
             // Fixes that a text of this length is refused; it does not show the longest one that
             // still fits.
             parameter.SetCalibrationText(std::string(8192, 'c'));
             d.Visit(parameter);
             d.Visit(Integers({1, 2}));
             d.Flush();
         },
         OmraError::VoxenCalibrationTextNotStored,
         "Cannot store calibration constants as string in acqu, acqus file"},
        {"refused data write",
         [&](VoxenFlushDevice& d) {
             d.Visit(Acquired());
             // 1024 values of 4 bytes make 4096 bytes, well above the limit of 1024 set on the
             // next line.
             const std::vector<std::int32_t> values(1024, 7);
             ScopedFileSizeLimit limit(1024);
             ASSERT_TRUE(limit.Applied());
             // Has to be ended on both ways out below, since the test library allows one capture
             // of stderr at a time.
             testing::internal::CaptureStderr();
             try {
                 d.Visit(Integers(values));
             } catch (...) {
                 (void)testing::internal::GetCapturedStderr();
                 // Checked here because the loop below sees just the first error: after a refused
                 // write the device behaves as if it had no parameters.
                 EXPECT_EQ(Catch([&] { d.Flush(); }).code, OmraError::VoxenWriteWithoutParameters);
                 // Passes the original error on to the loop, which compares its code and message.
                 throw;
             }
             (void)testing::internal::GetCapturedStderr();
         },
         OmraError::VoxenWriteFailed, visitText + " - SPECTRUM_ACQUIRED"},
        {"refused parameter file",
         [&](VoxenFlushDevice& d) {
             d.Visit(Acquired());
             d.Visit(Integers({1, 2, 3, 4}));
             // Set after the data visit on purpose: the four values take 16 bytes and fit, so what
             // meets the limit is a parameter file written by the flush.
             ScopedFileSizeLimit limit(1024);
             ASSERT_TRUE(limit.Applied());
             testing::internal::CaptureStderr();
             // Caught here so that the capture can be ended before the error goes on to the loop.
             const Raised raised = Catch([&] { d.Flush(); });
             (void)testing::internal::GetCapturedStderr();
             // Raised again with the same code and message. If the flush raised nothing, the code
             // is -1, nothing is thrown and the loop reports the mismatch.
             if (raised.code >= 0)
                 throw COMRAFileException(raised.code, "", 0, raised.fileName, raised.message);
         },
         OmraError::VoxenWriteFailed, "void VoxenFlushDevice::Flush()"},
    };
    for (const Case& c : cases) {
        {
            // A new device for each case, destroyed at the end of the inner block, since the check
            // after it covers what the destructor has to clear away.
            VoxenFlushDevice device;
            const Raised raised = Catch([&] { c.run(device); });
            EXPECT_EQ(raised.code, c.code) << c.name;
            if (!c.message.empty()) {
                EXPECT_EQ(raised.message, c.message) << c.name;
            }
            EXPECT_FALSE(device.HasWriter()) << c.name;
        }
        // Nothing of the spectrum is left once the device is gone, not even its folders.
        EXPECT_TRUE(fs::is_empty(m_temp.Path())) << c.name;
        // Clears what a failed case may have left, so that the cases after it start from an empty
        // folder.
        fs::remove_all(m_temp.Path() / "run");
    }
}

TEST_F(VoxenFlushDeviceTest, PathErrorsNameTheFolder) {
    VoxenFlushDevice device;
    const Raised raised = Catch([&] {
        CVoxenWriteSpectrumParameter parameter = Acquired();
        parameter.SetSpectrumFolder("C:\\folder");
        device.Visit(parameter);
    });
    // The path travels in its own field; the message just says "invalid voxen path".
    EXPECT_EQ(raised.fileName, "C:\\folder");
}

// Unlike the failures above, a wrong storage kind is refused before anything is lost: the writer
// stays, and data of the right kind can follow without visiting the parameters again.
TEST_F(VoxenFlushDeviceTest, DataOfTheOtherKindIsRefusedWithoutLosingTheSpectrum) {
    VoxenFlushDevice device;
    device.Visit(Acquired());
    const Raised raised = Catch([&] { device.Visit(Doubles({1.0, 2.0})); });
    EXPECT_EQ(raised.code, OmraError::VoxenStorageTypeMismatch);
    EXPECT_EQ(raised.message, "void VoxenFlushDevice::Visit(const VOXEN::CVoxenWriteSpectrumData& toVisit)");
    device.Visit(Integers({4, 5}));
    device.Flush();
    EXPECT_EQ(Bytes(Folder() / "fid"), LittleEndian({4, 5}));
}

// A spectrum that reached its data but not its flush is saved when the next spectrum begins;
// the intensity range given with the data sets the limits.
TEST_F(VoxenFlushDeviceTest, NextSpectrumSavesAnUnflushedOne) {
    VoxenFlushDevice device;
    device.Visit(Acquired());
    CVoxenWriteSpectrumData data = Integers({3, 9});
    // Wins over the values themselves, which would give the limits 3 and 9.
    data.SetRange(-100, 100);
    device.Visit(data);
    CVoxenWriteSpectrumParameter next = Acquired();
    next.SetSpectrumFolder((m_temp.Path() / "run" / "2SLin").string());
    // No flush was called for the first spectrum: this visit has to save it, and the checks below
    // read its files.
    device.Visit(next);
    EXPECT_EQ(Bytes(Folder() / "fid"), LittleEndian({3, 9}));
    const auto acqus = ReadBack(Folder() / "acqus");
    EXPECT_EQ(acqus.at("YMIN_a"), "-100");
    EXPECT_EQ(acqus.at("YMAX_a"), "100");
    EXPECT_EQ(acqus.at("TD"), "2");

    // One that never got intensities is not saved: it would replace the files of the spectrum
    // above with parameter files of a spectrum no reader finds.
    const std::string before = Bytes(Folder() / "acqus");
    // Points at the folder already saved and gets no data. The visit after it is the moment at
    // which a pending spectrum would be saved.
    device.Visit(Acquired());
    device.Visit(next);
    EXPECT_EQ(Bytes(Folder() / "acqus"), before);
}

TEST_F(VoxenFlushDeviceTest, PeakListWithoutPathIsAFileError) {
    VoxenFlushDevice device;
    device.Visit(Acquired());  // an acquired spectrum names no peak-list path
    EXPECT_EQ(device.GetPeakListPath(), "");
    // The list has nowhere to go, which raises an error but leaves the device usable: once a path
    // is set, the same visit succeeds.
    const Raised raised = Catch([&] { device.Visit(CVoxenWritePeakList()); });
    EXPECT_EQ(raised.code, OmraError::PeakListNotFlushed);
    device.SetPeakListPath((m_temp.Path() / "peaks.xml").string());
    // A list without peaks is written as well, so the file has to exist afterwards.
    EXPECT_TRUE(device.Visit(CVoxenWritePeakList()));
    EXPECT_TRUE(fs::is_regular_file(m_temp.Path() / "peaks.xml"));
}
