/*
 * Turns small parameter and intensity files into spectra and checks their calibration, axis and
 * values, or the error that stops them. The builder tests need no files: they hand constants to a
 * recording factory and look at the call it received. The others write a folder, construct a
 * reader on it and then question it. Calibration is settled in the constructor, so its errors come
 * from there, while a short intensity file shows only when points are checked or asked for.
 * Expected line numbers depend on the order of entries: three header lines, then the entries in
 * turn.
 */
#include "backends/voxen/frontend/voxen_read_spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_definition_maps.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_hpc.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/support/recording_transformator_factory.h"
#include "tests/support/temp_folder.h"
#include "tests/support/voxen_folder_builder.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;
using lumivane::test::RecordingTransformatorFactory;
using lumivane::test::TempFolder;
using lumivane::test::VoxenByteOrder;
using lumivane::test::VoxenIntensities;
using lumivane::test::VoxenParameterFile;
using lumivane::test::VoxenSpectrumFolder;
using lumivane::test::WriteVoxenSpectrumFolder;
namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using Doubles = std::vector<double>;

// Takes the list by value and moves it into the file. The order of the entries is kept, which
// matters because tests expect errors at given lines.
VoxenParameterFile Parameters(Entries entries) {
    VoxenParameterFile file;
    file.entries = std::move(entries);
    return file;
}

/// An acquired spectrum folder: ACQUS with `entries`, FID with `values`.
VoxenSpectrumFolder Acquired(Entries entries, std::vector<std::int32_t> values = {1, 2, 3, 4}) {
    VoxenSpectrumFolder spectrum;
    spectrum.acqus = Parameters(std::move(entries));
    spectrum.fid = VoxenIntensities{std::move(values), VoxenByteOrder::Little};
    spectrum.sptype = "TOF\n";
    spectrum.proc = Parameters({{"TILT", " no"}});  // ICR folders take TILT from here
    return spectrum;
}

// Writes the folder and returns its path as the text the reader takes. A test that writes several
// spectra into one temporary folder passes a different name each time, so that they do not share
// files.
std::string Write(const TempFolder& folder, const VoxenSpectrumFolder& spectrum,
                  const std::string& name = "1SLin") {
    const fs::path path = folder.Path() / name;
    WriteVoxenSpectrumFolder(path, spectrum);
    return path.string();
}

const Entries kTof = {{"TD", " 4"},         {"NC", " 0"},        {"BYTORDA", " 0"},   {"DELAY", " 10"},
                      {"DW", " 2"},         {"ML1", " 1000"},    {"ML2", " 0.5"},     {"ML3", " 0"},
                      {"ML1_raw", " 1100"}, {"ML2_raw", " 0.6"}, {"ML3_raw", " 0.01"}};

// Replaces the value of a key where it stands and appends the keys that are new. A replaced entry
// keeps its line in ACQUS, while an added one goes to the end; the expected line numbers of the
// error tests rely on both.
Entries With(Entries base, const Entries& more) {
    for (const auto& entry : more) {
        bool replaced = false;
        for (auto& existing : base) {
            if (existing.first == entry.first) {
                existing.second = entry.second;
                replaced = true;
            }
        }
        if (!replaced) base.push_back(entry);
    }
    return base;
}

// Drops the key and keeps the order of the rest, so the entries behind it move up one line. A key
// that is not there changes nothing.
Entries Without(Entries base, const std::string& key) {
    Entries kept;
    for (auto& entry : base)
        if (entry.first != key) kept.push_back(std::move(entry));
    return kept;
}

double MassAt(const VoxenTransformatorPtr& transformator, int index) {
    return transformator->IndexToMass(index);
}

// The reference for the expected masses. The second constant goes in before the first: the order
// is delay, width, ML2, ML1, ML3, so (10, 2, 0.5, 1000, 0) stands for ML1 = 1000 and ML2 = 0.5.
VoxenTransformatorPtr RealTof(double delay, double dw, double ml2, double ml1, double ml3) {
    return GetCompatibilityTransformatorSerializationFactory()->createTransformatorTof(delay, dw, ml2, ml1,
                                                                                       ml3);
}

// Produces a calibration text in the very form the reader has to understand, by serializing a real
// linear transformator. With 200 and 0.25 the masses are 200, 200.25, 200.5 and so on.
std::string SerializedLinear(double first, double step) {
    std::string text;
    const auto linear =
        GetCompatibilityTransformatorSerializationFactory()->createTransformatorLinear(first, step);
    GetTransformatorSerializationFactory()->SerializeToString(linear, text);
    return text;
}

// All the numbers differ from one another, so a builder that swapped two of them would be noticed.
// Only the use flag varies between tests.
HpcCalibrationData Hpc(bool use) {
    HpcCalibrationData hpc;
    hpc.coefficients = {0.5, 1e-6, 2e-9};
    hpc.c0 = 1.5;
    hpc.c2 = 2.5;
    hpc.lowerBound = 300.0;
    hpc.upperBound = 4000.0;
    hpc.use = use;
    return hpc;
}

}  // namespace

// ---- builders -------------------------------------------------------------------------------

TEST(VoxenTransformatorBuilders, PassTheConstantsInTheirFixedOrder) {
    // The constants are already in the order in which the factory is expected to receive them,
    // with ML2 before ML1.
    const TofCalibrationConstants tof{10.0, 2.0, 0.5, 1000.0, 0.01};
    VormCalibrationConstants vorm{800.0, 3.5, {1.0, 2.0}, 750.0, 0.25, 0.75};
    const IcrCalibrationConstants icr{1001, 4, 1, true, 100.0, 400.0, 3.0, 2.0, 1.0};
    const HpcCalibrationData hpc = Hpc(true);

    // One builder call and what the factory should have recorded for it: the name of the
    // operation, the single numbers in the order of the arguments, and the lists kept apart from
    // them.
    struct Case {
        const char* name;
        std::function<VoxenTransformatorPtr(const VoxenTransformatorFactory&)> build;
        std::string operation;
        Doubles values;
        std::vector<Doubles> lists;
    };
    // Not all the expected numbers are passed in here: the 0.0 in front of the point count of PSD
    // and Vorm is supplied by the builder. Flags are recorded as numbers, so true shows as 1.0, as
    // at the end of the Vorm call with HPC. Where the HPC argument is false, none of the HPC
    // values may turn up.
    const std::vector<Case> cases = {
        {"TOF",
         [&](auto& f) { return CreateTofTransformator(f, tof, false, hpc); },
         "Tof",
         {10.0, 2.0, 0.5, 1000.0, 0.01},
         {}},
        {"linear",
         [&](auto& f) { return CreateLinearTransformator(f, 100.0, 0.5, false, hpc); },
         "Linear",
         {100.0, 0.5},
         {}},
        {"PSD",
         [&](auto& f) {
             return CreatePsdTransformator(f, tof, 20000.0, 15000.0, 900.0, 850.0, 4096, {1.0}, {2.0, 3.0},
                                           false, hpc);
         },
         "Psd",
         {10.0, 2.0, 0.5, 1000.0, 0.01, 20000.0, 15000.0, 900.0, 850.0, 0.0, 4096.0},
         {{1.0}, {2.0, 3.0}}},
        {"Vorm",
         [&](auto& f) { return CreateVormTransformator(f, tof, vorm, 512, false, hpc); },
         "Vorm",
         {10.0, 2.0, 0.5, 1000.0, 0.01, 800.0, 3.5, 750.0, 0.25, 0.75, 0.0, 512.0},
         {{1.0, 2.0}}},
        {"Vorm with HPC",
         [&](auto& f) { return CreateVormTransformator(f, tof, vorm, 512, true, hpc); },
         "VormHpc",
         {10.0, 2.0, 0.5, 1000.0, 0.01, 800.0, 3.5, 750.0, 0.25, 0.75, 0.0, 512.0, 1.5, 2.5, 300.0, 4000.0,
          1.0},
         {{1.0, 2.0}, {0.5, 1e-6, 2e-9}}},
        {"ICR",
         [&](auto& f) { return CreateIcrTransformator(f, icr); },
         "Icr",
         {1001.0, 4.0, 1.0, 1.0, 100.0, 400.0, 3.0, 2.0, 1.0},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new factory for each case, so that the single recorded call belongs to the builder
        // under test.
        RecordingTransformatorFactory factory;
        ASSERT_TRUE(c.build(factory));
        // Must stop the test when it fails, because the lines below take the first recorded call.
        ASSERT_EQ(factory.Calls().size(), 1u);
        EXPECT_EQ(factory.Calls()[0].operation, c.operation);
        EXPECT_EQ(factory.Calls()[0].values, c.values);
        EXPECT_EQ(factory.Calls()[0].lists, c.lists);
    }
}

TEST(VoxenTransformatorBuilders, WrapTofLinearAndPsdInTheHpcCorrectionWithTheFoldersUseFlag) {
    const TofCalibrationConstants tof{10.0, 2.0, 0.5, 1000.0, 0.01};
    // Both settings are tried because the flag does not decide whether the correction is built. A
    // correction that is switched off still wraps the transformator and carries its flag along.
    for (bool use : {true, false}) {
        RecordingTransformatorFactory factory;
        const std::vector<VoxenTransformatorPtr> built = {
            CreateTofTransformator(factory, tof, true, Hpc(use)),
            CreateLinearTransformator(factory, 100.0, 0.5, true, Hpc(use)),
            CreatePsdTransformator(factory, tof, 1.0, 1.0, 1.0, 1.0, 8, {1.0}, {1.0}, true, Hpc(use)),
        };
        for (const auto& transformator : built) {
            const auto hpc =
                std::dynamic_pointer_cast<qorv::calibration::ICalibrationTransformatorHPC>(transformator);
            ASSERT_TRUE(hpc);
            EXPECT_EQ(hpc->GetUse(), use);
        }
        // One call for each of the three builders: wrapping adds no call of its own. Vorm works
        // differently, its correction being part of a single "VormHpc" call, as the cases above
        // show.
        EXPECT_EQ(factory.Calls().size(), 3u);
    }
}

// ---- calibration choice ----------------------------------------------------------------------

TEST(VoxenReadSpectrum, AcquiredSpectrumUsesTheRawTripleAndProcessedThePlainOne) {
    TempFolder folder;
    VoxenSpectrumFolder spectrum = Acquired(kTof);
    // One folder holds both an acquired and a processed side, so the two readers below differ in
    // nothing but the side they are asked for.
    spectrum.procs = Parameters({{"SI", " 4"}, {"NC_proc", " 0"}, {"BYTORDP", " 0"}});
    spectrum.oneR = VoxenIntensities{{1, 2, 3, 4}, VoxenByteOrder::Little};
    const std::string path = Write(folder, spectrum);

    const CVoxenReadSpectrum acquired(path, kVoxenAnalysisTof, 0, nullptr);
    const CVoxenReadSpectrum processed(path, kVoxenAnalysisTof, 1, nullptr);
    // Both sides use the TOF strategy. Checked first, because comparing masses says little if
    // another kind of calibration was chosen.
    ASSERT_EQ(acquired.GetCalibrationStrategy(), 1);
    ASSERT_EQ(processed.GetCalibrationStrategy(), 1);
    // Compared with a transformator built directly from the expected constants, at an index far
    // enough from the start for the two sets to give clearly different masses.
    EXPECT_DOUBLE_EQ(MassAt(acquired.GetTransformator(), 100), MassAt(RealTof(10, 2, 0.6, 1100, 0.01), 100));
    EXPECT_DOUBLE_EQ(MassAt(processed.GetTransformator(), 100), MassAt(RealTof(10, 2, 0.5, 1000, 0), 100));
}

TEST(VoxenReadSpectrum, TwoRawKeysOnlyFallBackToThePlainTriple) {
    TempFolder folder;
    // With one raw key gone the whole raw set is given up. The two raw values left are not mixed
    // with the plain third one, so the result is that of the plain triple.
    const std::string path = Write(folder, Acquired(Without(kTof, "ML3_raw")));
    const CVoxenReadSpectrum spectrum(path, kVoxenAnalysisTof, 0, nullptr);
    EXPECT_DOUBLE_EQ(MassAt(spectrum.GetTransformator(), 100), MassAt(RealTof(10, 2, 0.5, 1000, 0), 100));
}

TEST(VoxenReadSpectrum, StoredCalibrationTextWinsOverTheKeysAlsoForFastPasted) {
    TempFolder folder;
    const std::string text = SerializedLinear(200.0, 0.25);
    // These two types would calibrate from the keys in different ways, one by TOF and one
    // linearly. The stored text has to win in both.
    for (VoxenAnalysisType type : {kVoxenAnalysisTof, kVoxenAnalysisFast}) {
        SCOPED_TRACE(type);
        const std::string path =
            Write(folder, Acquired(With(kTof, {{"NRXCal", " <" + text + ">"}})), "t" + std::to_string(type));
        const CVoxenReadSpectrum spectrum(path, type, 0, nullptr);
        // For the TOF type the keys alone would lead to strategy 1, so 4 shows that the stored
        // linear calibration was taken.
        EXPECT_EQ(spectrum.GetCalibrationStrategy(), 4);
        std::vector<double> masses;
        spectrum.GetMZ(masses);
        // Four points, as "TD" says, each 200 + 0.25 times its index. Neither of the mass
        // constants in the keys has a part in it.
        EXPECT_EQ(masses, (Doubles{200.0, 200.25, 200.5, 200.75}));
    }
}

TEST(VoxenReadSpectrum, HpcKeysDecorateTheKeyCalibration) {
    TempFolder folder;
    // A list value begins with its index range, (0..2), and has its numbers on the next line.
    // Three coefficients go with an order of 2.
    const Entries hpc = {{"HPCal", " (0..2)\n0.5 1e-6 2e-9"},
                         {"HPClOrd", " 2"},
                         {"Hpcgc0", " 1.5"},
                         {"Hpcgc2", " 2.5"},
                         {"HPClBLo", " 300"},
                         {"HPClBHi", " 4000"},
                         {"HPClUse", " no"}};
    const CVoxenReadSpectrum spectrum(Write(folder, Acquired(With(kTof, hpc))), kVoxenAnalysisTof, 0,
                                      nullptr);
    const auto decorated = std::dynamic_pointer_cast<qorv::calibration::ICalibrationTransformatorHPC>(
        spectrum.GetTransformator());
    ASSERT_TRUE(decorated);
    // "HPClUse" is "no", yet the transformator is still decorated; the flag alone tells that the
    // correction is not to be applied.
    EXPECT_FALSE(decorated->GetUse());
}

TEST(VoxenReadSpectrum, UnreadableStoredCalibrationIsACalibrationError) {
    TempFolder folder;
    try {
        // The keys beside the damaged text are complete and would calibrate the spectrum. They are
        // not used as a way out: a stored calibration that cannot be read is an error.
        CVoxenReadSpectrum spectrum(Write(folder, Acquired(With(kTof, {{"NRXCal", " <no calibration>"}}))),
                                    kVoxenAnalysisTof, 0, nullptr);
        FAIL() << "created";
    } catch (const COMRACalibrationException& error) {
        EXPECT_EQ(error.GetErrorCode(), 64);
    }
}

TEST(VoxenReadSpectrum, FastSegmentWhoseTypeFileReadsPsdIsCalibratedLinear) {
    TempFolder folder;
    // Has neither "DELAY" nor "DW", so a TOF calibration is impossible. The spectrum can be made
    // only if the type file leads the reader to the linear one.
    VoxenSpectrumFolder spectrum = Acquired({{"TD", " 3"}, {"ML1", " 100"}, {"ML2", " 101"}});
    spectrum.sptype = "psd\n";
    const CVoxenReadSpectrum read(Write(folder, spectrum), kVoxenAnalysisFastSegment, 0, nullptr);
    EXPECT_EQ(read.GetCalibrationStrategy(), 4);
}

// The type file is read by the first reading of a folder; a reading given what it learnt takes
// its answer from there, as it takes the files' spelling.
TEST(VoxenReadSpectrum, TypeFileIsReadOncePerFolder) {
    TempFolder folder;
    VoxenSpectrumFolder spectrum = Acquired({{"TD", " 3"}, {"ML1", " 100"}, {"ML2", " 101"}});
    // Written in mixed case, where the test above uses small letters: the content of the type file
    // is recognized in either spelling.
    spectrum.sptype = "Psd\n";
    const std::string path = Write(folder, spectrum);
    const CVoxenReadSpectrum first(path, kVoxenAnalysisFastSegment, 0, nullptr);
    // A copy of what the first reading found out about the folder, both the names of its files and
    // the answer of the type file. The next reader is given a pointer to it.
    const VoxenSpectrumFileNames learnt = first.GetFileNames();
    ASSERT_EQ(learnt.spectrumTypeIsPsd, std::optional<bool>(true));

    // Deleted so that a reader which looked at the type file again could not get the answer from
    // there.
    fs::remove(learnt.spectrumTypeFile);
    const CVoxenReadSpectrum again(path, kVoxenAnalysisFastSegment, 0, nullptr, &learnt);
    EXPECT_EQ(again.GetCalibrationStrategy(), 4);
    EXPECT_EQ(again.GetFileNames().spectrumTypeIsPsd, std::optional<bool>(true));
    // Without it the folder is asked again: no type file, no FAST pasted spectrum (and no TOF
    // constants for a FAST segment one).
    EXPECT_THROW(CVoxenReadSpectrum(path, kVoxenAnalysisFastSegment, 0, nullptr), COMRACalibrationException);

    // A type that needs no type file does not read it.
    const CVoxenReadSpectrum fast(path, kVoxenAnalysisFast, 0, nullptr);
    // Empty is a third state beside true and false: it says that the question was not asked.
    // Reading it as false would claim something about the folder that nobody looked up.
    EXPECT_EQ(fast.GetFileNames().spectrumTypeIsPsd, std::nullopt);
}

TEST(VoxenReadSpectrum, FastSegmentWithoutFastCalibrationIsNotSupported) {
    TempFolder folder;
    // The type file says TOF here, so the linear route is closed, and the added reflector and
    // parent values make up what a PSD calibration asks for.
    const std::string path =
        Write(folder, Acquired(With(kTof, {{"RefFull", " 20000"}, {"Urefl", " 15000"}, {"Parent", " 900"}})));
    // The first handler turns away the reader's own exceptions. The test passes only with a
    // runtime_error from outside that family, carrying exactly this text.
    try {
        CVoxenReadSpectrum spectrum(path, kVoxenAnalysisFastSegment, 0, nullptr);
        FAIL() << "created";
    } catch (const COMRABaseException&) {
        FAIL() << "data-access exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "PsdClassic not supported");
    }
}

TEST(VoxenReadSpectrum, MissingConstantsPreventTheSpectrum) {
    // A complete Vorm set on top of the TOF one. The cases below spoil one entry at a time, so
    // each error has a single cause.
    const Entries vorm = With(kTof, {{"Parent", " 900"},
                                     {"TVmrCor", " 1.5"},
                                     {"VmrCal", " (0..2)\n1 2 3"},
                                     {"VmrOrd", " 2"},
                                     {"CalPrnt", " 850"},
                                     {"VmrBLo", " 0.1"},
                                     {"VmrBHi", " 0.9"}});
    // Complete but for "Calmet", without which an ICR calibration cannot be chosen.
    const Entries icr = {{"SI", " 8"},  {"MODE", " 1"}, {"FR_low", " 100"}, {"SW_h", " 400"},
                         {"ML1", " 1"}, {"ML2", " 2"},  {"ML3", " 3"}};
    struct Case {
        const char* name;
        VoxenAnalysisType type;
        Entries entries;
        int code;
        int calibrationType;  // -1: a content error
    };
    // The code follows the group of constants that is lacking, the calibration type follows the
    // spectrum. A Vorm spectrum without "DELAY" therefore reports code 19, that of the TOF
    // constants, together with type 7. An order outside 0 to 63 counts as a missing Vorm constant,
    // and an analysis type without a calibration gives a content error instead.
    const std::vector<Case> cases = {
        {"TOF without DELAY", kVoxenAnalysisTof, Without(kTof, "DELAY"), 19, 1},
        {"FAST segment without DW", kVoxenAnalysisFastSegment, Without(kTof, "DW"), 20, 6},
        {"FAST pasted without ML2", kVoxenAnalysisFast, {{"TD", " 4"}, {"ML1", " 1"}}, 21, 4},
        {"Vorm without TVmrCor", kVoxenAnalysisVorm, Without(vorm, "TVmrCor"), 22, 7},
        {"Vorm order above 63", kVoxenAnalysisVorm, With(vorm, {{"VmrOrd", " 64"}}), 22, 7},
        {"Vorm negative order", kVoxenAnalysisVorm, With(vorm, {{"VmrOrd", " -5"}}), 22, 7},
        {"Vorm without TOF", kVoxenAnalysisVorm, Without(vorm, "DELAY"), 19, 7},
        {"ICR without Calmet", kVoxenAnalysisIcr, icr, 23, 3},
        {"analysis type 20", 20, kTof, 4, -1},
    };
    TempFolder folder;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(folder, Acquired(c.entries), "s" + std::to_string(n++));
        try {
            CVoxenReadSpectrum spectrum(path, c.type, 0, nullptr);
            // Records the failure and goes on, so one case that is wrongly accepted does not hide
            // the results of those after it.
            ADD_FAILURE() << "created";
        } catch (const COMRACalibrationException& error) {
            EXPECT_EQ(error.GetErrorCode(), c.code);
            EXPECT_EQ(error.GetCalibrationType(), c.calibrationType);
        } catch (const COMRAContentException& error) {
            EXPECT_EQ(error.GetErrorCode(), c.code);
            EXPECT_EQ(c.calibrationType, -1);
        }
    }
}

// The calibration error names the first constant that does not read, in the order the reading
// takes them, with its file and line; a missing one with the file whose values win.
TEST(VoxenReadSpectrum, CalibrationErrorNamesTheConstantThatDoesNotRead) {
    const Entries plain = {{"TD", " 4"}, {"NC", " 0"},     {"BYTORDA", " 0"}, {"DELAY", " 10"},
                           {"DW", " 2"}, {"ML1", " 1000"}, {"ML2", " 0.5"},   {"ML3", " 0"}};
    const Entries rawOnly = {{"TD", " 4"},         {"DELAY", " 10"},     {"DW", " 2"},
                             {"ML1_raw", " 1100"}, {"ML2_raw", " x0.6"}, {"ML3_raw", " 0.01"}};
    const Entries vorm = With(plain, {{"Parent", " 900"},
                                      {"TVmrCor", " 1.5"},
                                      {"VmrCal", " (0..2)\n1 2 3"},
                                      {"VmrOrd", " 64"},
                                      {"CalPrnt", " 850"},
                                      {"VmrBLo", " 0.1"},
                                      {"VmrBHi", " 0.9"}});
    const Entries icr = {{"SI", " 8"},  {"Calmet", " 1"}, {"FR_low", " 100"}, {"SW_h", " 400"},
                         {"ML1", " 1"}, {"ML2", " 2"},    {"ML3", " 3"}};
    struct Case {
        const char* name;
        VoxenAnalysisType type;
        Entries entries;
        std::string told;  ///< what() after the folder
    };
    const std::string tof = "calibration constants not found: TOF linear/reflector: ";
    // A value is quoted as it stands in the file, with its brackets or comment, so that a user can
    // find it. A number too large for a double, such as 1e999, has its own wording, while "nan"
    // and "inf" count as no numbers. A missing key has no line to point at, so the file alone is
    // named.
    const std::vector<Case> cases = {
        {"letter", kVoxenAnalysisTof, With(plain, {{"ML1", " x2000000"}}),
         "/ACQUS line 9: " + tof + "ML1 = x2000000 is not a number"},
        {"text", kVoxenAnalysisTof, With(plain, {{"ML1", " <2000000>"}}),
         "/ACQUS line 9: " + tof + "ML1 = <2000000> is not a number"},
        {"no value", kVoxenAnalysisTof, With(plain, {{"ML1", " "}}),
         "/ACQUS line 9: " + tof + "ML1 has no value"},
        {"nan", kVoxenAnalysisTof, With(plain, {{"DW", " nan"}}),
         "/ACQUS line 8: " + tof + "DW = nan is not a number"},
        {"inf", kVoxenAnalysisTof, With(plain, {{"DW", " inf"}}),
         "/ACQUS line 8: " + tof + "DW = inf is not a number"},
        {"beyond a double", kVoxenAnalysisTof, With(plain, {{"DW", " 1e999"}}),
         "/ACQUS line 8: " + tof + "DW = 1e999 lies beyond the range of a number"},
        {"missing", kVoxenAnalysisTof, Without(plain, "DELAY"), "/ACQUS: " + tof + "DELAY missing"},
        // A constant read only in part is no number: "0,5" is not 0, nor "20 000" 20.
        {"decimal comma", kVoxenAnalysisTof, With(plain, {{"DW", " 0,5"}}),
         "/ACQUS line 8: " + tof + "DW = 0,5 is not a number"},
        {"blank between digits", kVoxenAnalysisTof, With(plain, {{"DELAY", " 20 000"}}),
         "/ACQUS line 7: " + tof + "DELAY = 20 000 is not a number"},
        {"thousands commas", kVoxenAnalysisTof, With(plain, {{"ML1", " 2,000,000 $$ set"}}),
         "/ACQUS line 9: " + tof + "ML1 = 2,000,000 $$ set is not a number"},
        {"letter O for a zero", kVoxenAnalysisTof, With(plain, {{"ML2", " 5O.0"}}),
         "/ACQUS line 10: " + tof + "ML2 = 5O.0 is not a number"},
        {"raw copies only", kVoxenAnalysisTof, rawOnly,
         "/ACQUS line 8: " + tof + "ML2_raw = x0.6 is not a number"},
        {"FAST segment", kVoxenAnalysisFastSegment, With(plain, {{"ML3", " -"}}),
         "/ACQUS line 11: calibration constants not found: TOF fast: ML3 = - is not a number"},
        {"linear",
         kVoxenAnalysisFast,
         {{"TD", " 4"}, {"ML1", " 1"}, {"ML2", " 1e400"}},
         "/ACQUS line 6: calibration constants not found: TOF fast pasted: ML2 = 1e400 lies beyond the range "
         "of "
         "a number"},
        {"Vorm order", kVoxenAnalysisVorm, vorm,
         "/ACQUS line 16: calibration constants not found: TOF vorm: VmrOrd = 64 is not an order from 0 to "
         "63"},
        {"ICR without a mode", kVoxenAnalysisIcr, icr,
         "/ACQUS: calibration constants not found: ICR: MODE missing"},
        {"ICR mode from DM", kVoxenAnalysisIcr, With(icr, {{"DM", " 1"}, {"SW_h", " <>"}}),
         "/ACQUS line 7: calibration constants not found: ICR: SW_h = <> is not a number"},
    };
    TempFolder folder;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(folder, Acquired(c.entries), "s" + std::to_string(n++));
        try {
            CVoxenReadSpectrum spectrum(path, c.type, 0, nullptr);
            ADD_FAILURE() << "created";
        } catch (const COMRACalibrationException& error) {
            // The whole text is compared, folder included, so any change to the wording, the file
            // name or the line breaks the case.
            EXPECT_EQ(std::string(error.what()), path + c.told);
        }
    }
}

TEST(VoxenReadSpectrum, VormSpectrumIsCalibratedFromItsKeys) {
    TempFolder folder;
    // The list holds three coefficients, the order asks for five: the list is padded.
    const Entries vorm = With(kTof, {{"Parent", " 900"},
                                     {"TVmrCor", " 1.5"},
                                     {"VmrCal", " (0..2)\n1 2 3"},
                                     {"VmrOrd", " 4"},
                                     {"CalPrnt", " 850"},
                                     {"VmrBLo", " 0.1"},
                                     {"VmrBHi", " 0.9"}});
    // A constant that is missing or out of range throws from this constructor, so getting past it
    // already shows that the short coefficient list was accepted.
    const CVoxenReadSpectrum spectrum(Write(folder, Acquired(vorm)), kVoxenAnalysisVorm, 0, nullptr);
    EXPECT_EQ(spectrum.GetCalibrationStrategy(), 7);
}

// ---- data ------------------------------------------------------------------------------------

TEST(VoxenReadSpectrum, LinearAxisAndScaledIntensities) {
    TempFolder folder;
    // "ML2" is the mass of the last point and not a step: (102 - 100) / (5 - 1) = 0.5. "NC" -2
    // scales the stored integers by 2^-2 = 0.25.
    VoxenSpectrumFolder spectrum =
        Acquired({{"TD", " 5"}, {"ML1", " 100"}, {"ML2", " 102"}, {"NC", " -2"}, {"BYTORDA", " 1"}},
                 {4, -8, 12, 0, 400});
    // The helper writes little endian, so the order of the file is changed to agree with "BYTORDA"
    // 1. If the two disagreed, the bytes of each value would be read the wrong way round.
    spectrum.fid->byteOrder = VoxenByteOrder::Big;
    CVoxenReadSpectrum read(Write(folder, spectrum), kVoxenAnalysisFast, 0, nullptr);

    std::vector<double> masses;
    read.GetMZ(masses);
    EXPECT_EQ(masses, (Doubles{100.0, 100.5, 101.0, 101.5, 102.0}));
    EXPECT_FALSE(read.IsLittleEndian());
    EXPECT_DOUBLE_EQ(read.GetIntensityScale(), 0.25);

    std::vector<double> intensities;
    read.GetIntensity(intensities);
    // Each stored value times 0.25: 4 gives 1, -8 gives -2 and 400 gives 100. The range and the
    // sum below, 1 - 2 + 3 + 0 + 100 = 102, are those of the scaled values.
    EXPECT_EQ(intensities, (Doubles{1.0, -2.0, 3.0, 0.0, 100.0}));
    double low = 0.0;
    double high = 0.0;
    read.GetIntensityRange(low, high);
    EXPECT_EQ(low, -2.0);
    EXPECT_EQ(high, 100.0);
    EXPECT_EQ(read.GetIntensitySum(), 102.0);
    std::vector<double> indices;
    read.GetIndices(indices);
    EXPECT_EQ(indices, (Doubles{0.0, 1.0, 2.0, 3.0, 4.0}));
}

// The statistics equal those of the scaled values taken in file order, bit for bit, also for
// extreme values and for scales at and beyond the range where the integers give them.
TEST(VoxenReadSpectrum, IntensityStatisticsEqualThoseOfTheValuesInFileOrder) {
    // The largest and the smallest 32-bit integer are both present, and the first two alone add up
    // to more than such an integer holds. The smallest is written as a difference because
    // 2147483648 by itself does not fit an int.
    const std::vector<std::int32_t> values = {2147483647, 2147483647, -2147483647 - 1, 1, -1, 123456789};
    // The exponents sit at the edges of a double. 2^53 times 2^970 still fits, times 2^971 it does
    // not; 2^-1074 is the smallest positive value and 2^-1075 rounds to zero; 2^1030 is beyond the
    // range altogether.
    for (const char* nc : {" 0", " 3", " -5", " 970", " 971", " -1074", " -1075", " 1030"}) {
        SCOPED_TRACE(nc);
        TempFolder folder;
        CVoxenReadSpectrum read(
            Write(folder,
                  Acquired({{"TD", " 6"}, {"ML1", " 100"}, {"ML2", " 105"}, {"NC", nc}, {"BYTORDA", " 0"}},
                           values)),
            kVoxenAnalysisFast, 0, nullptr);
        std::vector<double> intensities;
        read.GetIntensity(intensities);
        double sum = 0.0;
        // Added in file order because floating-point addition depends on it: another order, or a
        // sum made in parts, may differ in the last bits, and the comparison below allows no
        // difference.
        for (double value : intensities) sum += value;
        double low = 0.0;
        double high = 0.0;
        read.GetIntensityRange(low, high);
        EXPECT_EQ(low, *std::min_element(intensities.begin(), intensities.end()));
        EXPECT_EQ(high, *std::max_element(intensities.begin(), intensities.end()));
        // At 2^1030 the scaled values are infinities of both signs, whose sum is not a number.
        // Such a value does not equal itself, so it needs a check of its own.
        if (std::isnan(sum)) {
            EXPECT_TRUE(std::isnan(read.GetIntensitySum()));
        } else {
            EXPECT_EQ(read.GetIntensitySum(), sum);
        }
    }
}

// The axis checks the intensity file holds its points unless a reading of the intensities showed
// it: a file cut after that reading leaves the axis of that reading; a failed reading makes the
// axis ask the file again.
TEST(VoxenReadSpectrum, AxisAsksTheIntensityFileOnlyWhenNoReadingShowedIt) {
    TempFolder folder;
    const std::string path = Write(
        folder, Acquired({{"TD", " 4"}, {"ML1", " 100"}, {"ML2", " 103"}, {"NC", " 0"}, {"BYTORDA", " 0"}}));
    const std::string fid = (fs::path(path) / "FID").string();
    // Runs a call that has to fail with code 100, the error for an intensity file with fewer
    // points than announced. A call that delivers, or fails with another code, counts as a
    // failure.
    const auto expectShortFile = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "delivered";
        } catch (const COMRAFileException& error) {
            EXPECT_EQ(error.GetErrorCode(), 100);
        }
    };
    std::vector<double> masses;
    std::vector<double> intensities;
    std::vector<double> indices;

    CVoxenReadSpectrum read(path, kVoxenAnalysisFast, 0, nullptr);
    read.GetIntensity(intensities);
    // Leaves 8 of 16 bytes, two points out of four. It comes after a successful reading on
    // purpose: the reader has seen all four points by then.
    fs::resize_file(fid, 8);
    // Needs no intensities of its own, so it relies on the earlier reading and still gives all
    // four masses.
    read.GetMZ(masses);
    EXPECT_EQ(masses, (Doubles{100.0, 101.0, 102.0, 103.0}));
    read.GetIndices(indices);
    EXPECT_EQ(indices.size(), 4u);

    // The order of these two calls matters. Asking for the intensities goes back to the file and
    // fails, and that failure takes away what the first reading had shown, so the axis asked for
    // next fails as well.
    expectShortFile([&] { read.GetIntensity(intensities); });
    expectShortFile([&] { read.GetMZ(masses); });
    // Has not read any intensities, so both axis calls must look at the file first and find it too
    // short.
    const CVoxenReadSpectrum fresh(path, kVoxenAnalysisFast, 0, nullptr);
    expectShortFile([&] { fresh.GetMZ(masses); });
    expectShortFile([&] { fresh.GetIndices(indices); });
}

TEST(VoxenReadSpectrum, IcrModeOneDeliversThePartAboveTheLowFrequency) {
    // The scaling and byte order of the processed intensities stand in ACQUS here, since the
    // folder gets no PROCS.
    const Entries icr = {{"SI", " 1001"},   {"Calmet", " 4"}, {"MODE", " 1"}, {"FR_low", " 100"},
                         {"SW_h", " 400"},  {"ML1", " 1e8"},  {"ML2", " 10"}, {"ML3", " 0"},
                         {"NC_proc", " 0"}, {"BYTORDP", " 0"}};
    const std::string stored = SerializedLinear(100.0, 1.0);
    TempFolder folder;
    // The frequency keys are there in both rounds. The cut at the low frequency must come from
    // them even when the masses come from a stored text that knows nothing of it.
    for (bool fromText : {false, true}) {
        SCOPED_TRACE(fromText ? "stored calibration" : "keys");
        Entries entries = icr;
        if (fromText) entries.emplace_back("NRXCal", " <" + stored + ">");
        VoxenSpectrumFolder spectrum = Acquired(entries);
        spectrum.fid.reset();  // an acquired ICR spectrum reads the processed intensities
        spectrum.proc = Parameters({{"TILT", " no"}});
        spectrum.oneR = VoxenIntensities{std::vector<std::int32_t>(1001, 7), VoxenByteOrder::Little};
        CVoxenReadSpectrum read(Write(folder, spectrum, fromText ? "text" : "keys"), kVoxenAnalysisIcr, 0,
                                nullptr);
        // The last index is 1000 * (1 - 100 / 400) = 750, so indices 0 to 750 remain, which makes
        // 751 points.
        EXPECT_EQ(read.GetIcrLastIndex(), 750);
        std::vector<double> intensities;
        read.GetIntensity(intensities);
        EXPECT_EQ(intensities.size(), 751u);
        std::vector<double> masses;
        read.GetMZ(masses);
        // Masses, intensities and indices have to be cut alike. If one of them kept all 1001
        // points, a caller pairing them by position would run past the shorter one.
        EXPECT_EQ(masses.size(), 751u);
        std::vector<double> indices;
        read.GetIndices(indices);
        EXPECT_EQ(indices.size(), 751u);
    }
}

TEST(VoxenReadSpectrum, IcrWithoutSweepWidthDeliversEveryPoint) {
    TempFolder folder;
    VoxenSpectrumFolder spectrum = Acquired({{"SI", " 8"},
                                             {"Calmet", " 4"},
                                             {"MODE", " 1"},
                                             {"FR_low", " 100"},
                                             {"SW_h", " 0"},
                                             {"ML1", " 1e8"},
                                             {"ML2", " 10"},
                                             {"ML3", " 0"},
                                             {"NC_proc", " 0"},
                                             {"BYTORDP", " 0"}});
    spectrum.oneR = VoxenIntensities{{1, 2, 3, 4, 5, 6, 7, 8}, VoxenByteOrder::Little};
    CVoxenReadSpectrum read(Write(folder, spectrum), kVoxenAnalysisIcr, 0, nullptr);
    std::vector<double> intensities;
    read.GetIntensity(intensities);
    // The cut depends on the low frequency divided by the sweep width. With a width of zero there
    // is no such ratio, so all eight points are kept instead of dividing by zero.
    EXPECT_EQ(intensities.size(), 8u);
    std::vector<double> indices;
    read.GetIndices(indices);
    EXPECT_EQ(indices.size(), 8u);
}

TEST(VoxenReadSpectrum, IcrLastIndexStaysWithinThePoints) {
    // The part kept is (1001 - 1) * (1 - 100 / 400) = 750. Mode 0, on the next line, ignores the
    // frequencies and returns the last point.
    EXPECT_EQ(IcrLastIndex(1001, 1, 100.0, 400.0), 750);
    EXPECT_EQ(IcrLastIndex(1001, 0, 100.0, 400.0), 1000);
    EXPECT_EQ(IcrLastIndex(1001, 1, 100.0, 0.0), 1000);  // no sweep width: every point
    EXPECT_EQ(IcrLastIndex(1001, 1, 500.0, 400.0), 0);   // low frequency above the sweep
    // A negative low frequency would give 1000 * (1 + 1) = 2000, beyond the data, so the result is
    // held at the last point.
    EXPECT_EQ(IcrLastIndex(1001, 1, -400.0, 400.0), 1000);
    // A frequency that is not a number cannot be compared or cut by; it leads to the full range,
    // as a missing sweep width does.
    EXPECT_EQ(IcrLastIndex(1001, 1, std::nan(""), 400.0), 1000);
    // Without points the last index would be -1. The answer is 0, so this result alone does not
    // tell an empty spectrum from one with a single point.
    EXPECT_EQ(IcrLastIndex(0, 1, 100.0, 400.0), 0);
}

TEST(VoxenReadSpectrum, DataFileErrors) {
    TempFolder folder;
    struct Case {
        const char* name;
        Entries entries;
        int code;
        std::string detail{};  ///< for a point count: what is wrong, at its line of ACQUS
    };
    const Entries linear = {{"ML1", " 100"}, {"ML2", " 102"}, {"NC", " 0"}, {"BYTORDA", " 0"}};
    // Three kinds of trouble: code 100 when FID holds fewer points than "TD" says, here four
    // against five; 288 when the count itself cannot be used; 17 when the scaling or the byte
    // order is missing, without which the stored integers have no meaning.
    const std::vector<Case> cases = {
        {"TD beyond the FID", With(linear, {{"TD", " 5"}}), 100},
        {"TD 0", With(linear, {{"TD", " 0"}}), 288, "TD = 0 leaves no point to read"},
        {"TD -5", With(linear, {{"TD", " -5"}}), 288, "TD = -5 is a negative point count"},
        {"no NC", Without(With(linear, {{"TD", " 4"}}), "NC"), 17},
        {"no BYTORDA", Without(With(linear, {{"TD", " 4"}}), "BYTORDA"), 17},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(folder, Acquired(c.entries), "d" + std::to_string(n++));
        // Stands outside the try blocks: a count of 0 or -5 does not prevent the spectrum, it is
        // reported when values are asked for.
        CVoxenReadSpectrum read(path, kVoxenAnalysisFast, 0, nullptr);
        const auto expectPlace = [&](const COMRABaseException& error) {
            EXPECT_EQ(error.GetErrorCode(), c.code);
            // The other codes are checked by number alone; the text, file and line are expected
            // where the count is at fault.
            if (c.detail.empty()) return;
            EXPECT_EQ(error.GetDetail(), c.detail);
            EXPECT_EQ(error.GetFilePath(), (fs::path(path) / "ACQUS").string());
            EXPECT_EQ(error.GetFileLine(), 8) << "TD follows the three header lines and four entries";
        };
        std::vector<double> values;
        try {
            read.GetIntensity(values);
            ADD_FAILURE() << "read";
        } catch (const COMRABaseException& error) {
            expectPlace(error);
        }
        // Only an unusable count goes on to the mass axis, which has to report it with the same
        // text and place as the intensities do.
        if (c.code != 288) continue;
        try {
            read.GetMZ(values);
            ADD_FAILURE() << "masses made";
        } catch (const COMRABaseException& error) {
            expectPlace(error);
        }
    }
}

// Before its points are asked for, a spectrum says whether they can be read: a point count that
// reads only in part ("6 4" is not 6) or an intensity file that holds fewer points is a content
// error naming its file (and the count's line), which costs that spectrum. A linear spectrum
// spreads its points by the count and says so when it is made.
TEST(VoxenReadSpectrum, PointsThatCannotBeReadAreNamedBeforeTheyAreAskedFor) {
    TempFolder folder;
    const Entries tof = Without(kTof, "TD");
    struct Case {
        const char* name;
        VoxenAnalysisType type;
        std::string td;
        std::vector<std::int32_t> fid;
        std::string what;  ///< after the folder; empty: the points can be read
    };
    // The count may be written as 4.0 or be followed by a "$$" comment, but 1e3 is refused. A
    // point takes four bytes, so five points need 20 while the four stored values make 16.
    const std::vector<Case> cases = {
        {"whole count", kVoxenAnalysisTof, " 4", {1, 2, 3, 4}, ""},
        {"count written as a double", kVoxenAnalysisTof, " 4.0", {1, 2, 3, 4}, ""},
        {"count before a comment", kVoxenAnalysisTof, " 4 $$ points", {1, 2, 3, 4}, ""},
        {"blank inside the count",
         kVoxenAnalysisTof,
         " 6 4",
         {1, 2, 3, 4},
         "/ACQUS line 14: no point count: TD = 6 4 is not a number"},
        {"exponent",
         kVoxenAnalysisTof,
         " 1e3",
         {1, 2, 3, 4},
         "/ACQUS line 14: no point count: TD = 1e3 is not a number"},
        {"FID cut short",
         kVoxenAnalysisTof,
         " 5",
         {1, 2, 3, 4},
         "/FID: intensity file cut short: 5 points need 20 bytes, the file holds 16"},
        {"FID empty",
         kVoxenAnalysisTof,
         " 4",
         {},
         "/FID: intensity file empty: 4 points need 16 bytes, the file holds 0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            Write(folder, Acquired(With(tof, {{"TD", c.td}}), c.fid), "p" + std::to_string(n++));
        // Succeeds even with a count that does not read, because a TOF calibration has no use for
        // it. The check below is where the trouble shows.
        const CVoxenReadSpectrum read(path, c.type, 0, nullptr);
        try {
            read.CheckPointsReadable();
            // Reached when nothing was thrown, which is right only for a case that expects no
            // text. A readable case that throws fails in the handler, since the text would be more
            // than the bare folder.
            EXPECT_EQ(c.what, "");
        } catch (const COMRAContentException& error) {
            EXPECT_EQ(std::string(error.what()), path + c.what);
        }
    }
    const std::string linear = Write(
        folder, Acquired({{"TD", " 6 4"}, {"ML1", " 100"}, {"ML2", " 102"}, {"NC", " 0"}, {"BYTORDA", " 0"}}),
        "linear");
    try {
        CVoxenReadSpectrum read(linear, kVoxenAnalysisFast, 0, nullptr);
        ADD_FAILURE() << "created";
    } catch (const COMRAContentException& error) {
        EXPECT_EQ(std::string(error.what()),
                  linear + "/ACQUS line 4: no point count: TD = 6 4 is not a number");
    }
}

// ---- values told on reading -------------------------------------------------------------------

// A value the reading takes as a number but that goes on after it, and a name holding a control
// character, are told with file and line; clean numbers, texts and keys read as no number are
// not. The kind comes from the reading's own lists first, then from the definitions.
TEST(VoxenReadSpectrum, TellsStrayTextAfterNumbersAndDamagedNames) {
    // One key and value added to a sound folder, the types the definitions give to that key, and
    // the message expected for it.
    struct Case {
        const char* name;
        std::string key;
        std::string value;
        bool intDefinition = false;               ///< the definitions type the key as an int
        bool realDefinition = false;              ///< ... as a double
        std::string told;                         ///< after "ACQUS line 15: "; empty: nothing is told
        std::vector<std::string> otherInts = {};  ///< more keys the definitions type as ints
    };
    // Keys whose first eight bytes agree: the key is found among them, whichever comes first.
    const std::vector<std::string> sameHead = {"PARAMETER_A", "PARAMETER_C", "PARAMETER"};
    // With no definition at all, "MODE" is still read as an int and "FR_low" as a real, while
    // "NoSHOTS" has a kind only if the definitions supply one. An int stops at the first character
    // that is not a digit, so 1e3 is read as 1. A text with no leading number, such as ".5" for an
    // int, is not told. In names, control characters and 0x7f count as damage, bytes above that do
    // not.
    const std::vector<Case> cases = {
        {"int key, fraction", "MODE", " 1.5", false, false,
         "MODE = 1.5 is read as 1: \".5\" after the number belongs to no number"},
        {"int key, exponent", "MODE", " 1e3", false, false,
         "MODE = 1e3 is read as 1: \"e3\" after the number belongs to no number"},
        {"int key, letters", "MODE", " 12abc", false, false,
         "MODE = 12abc is read as 12: \"abc\" after the number belongs to no number"},
        {"int key, hexadecimal", "MODE", " 0x10", false, false,
         "MODE = 0x10 is read as 0: \"x10\" after the number belongs to no number"},
        {"int key, no digit before the point", "MODE", " .5", false, false, ""},
        {"int key, fraction after a line break", "MODE", "\n1.5", false, false, ""},
        {"int key, long whole number", "MODE", " 123456789012", false, false, ""},
        {"int key, comment line after the number", "MODE", " 12 \n$$ twelve", false, false, ""},
        {"int key, text", "MODE", " <1.5>", false, false, ""},
        {"real key, fraction", "FR_low", " -2.5e-3", false, false, ""},
        {"real key, letters", "FR_low", " 12abc", false, false,
         "FR_low = 12abc is read as 12: \"abc\" after the number belongs to no number"},
        {"real key, exponent without digits", "FR_low", " 1e", false, false, ""},
        {"int definition, fraction", "NoSHOTS", " 1.5", true, false,
         "NoSHOTS = 1.5 is read as 1: \".5\" after the number belongs to no number"},
        {"real definition, fraction", "NoSHOTS", " 1.5", false, true, ""},
        {"real definition, letters", "NoSHOTS", " 1.5v", false, true,
         "NoSHOTS = 1.5v is read as 1.5: \"v\" after the number belongs to no number"},
        {"listed real wins over an int definition", "FR_low", " 1.5", true, false, ""},
        {"key read as no number", "NoSHOTS", " 1.5abc", false, false, ""},
        // A polarity is a code: read in part, whatever its definition, it names none; a real is
        // a number, but no code. A code whose line end was damaged is read, the rest told.
        {"polarity with a fraction", "POLARI", " 1.5", true, false,
         "POLARI = 1.5 is neither 0 nor 1: it is read as no value, and the polarity is not written"},
        {"polarity with an exponent", "POLARI", " 1e0", false, true,
         "POLARI = 1e0 is neither 0 nor 1: it is read as no value, and the polarity is not written"},
        {"polarity as a real", "POLARI", " 1.0", false, false,
         "POLARI = 1.0 is neither 0 nor 1: it is read as no value, and the polarity is not written"},
        {"polarity with a second number", "POLARI", " 1 1", false, false,
         "POLARI = 1 1 is no number: it is read as no value, and the polarity is not written"},
        {"polarity with a comment", "POLARI", " 1 $$ positive", true, false, ""},
        {"polarity, the next entry's start damaged", "POLARI", " 0\n\"#$NoSHOTS= 2", true, false,
         "POLARI = 0 is read as 0: \"\"#$NoSHOTS= 2\" after the number belongs to no number"},
        {"polarity, its line end damaged", "POLARI", " 0M", false, false,
         "POLARI = 0M is read as 0: \"M\" after the number belongs to no number"},
        {"damaged two-byte name", std::string("M\x01"), " 1", false, false,
         "the parameter name \"M\\x01\" holds characters no name holds; its value is read as no parameter's"},
        {"damaged five-byte name",
         std::string("MO\x1f"
                     "DE"),
         " <x>", false, false,
         "the parameter name \"MO\\x1fDE\" holds characters no name holds; its value is read as no "
         "parameter's"},
        {"damaged eighth byte", std::string("ABCDEFG\x7f"), " 1", false, false,
         "the parameter name \"ABCDEFG\\x7f\" holds characters no name holds; its value is read as no "
         "parameter's"},
        {"damaged ninth byte", std::string("ABCDEFGH\x02"), " 1", false, false,
         "the parameter name \"ABCDEFGH\\x02\" holds characters no name holds; its value is read as no "
         "parameter's"},
        {"damaged byte of a long name", std::string("LONG_NAME_OF_A\tKEY"), " 1", false, false,
         "the parameter name \"LONG_NAME_OF_A\\x09KEY\" holds characters no name holds; its value is read as "
         "no parameter's"},
        {"long clean name, bytes above 0x7f", std::string("LONG_NAME_\xc3\xa9_OF_A_KEY"), " 1", false, false,
         ""},
        {"int definition among keys of one head", "PARAMETER_B", " 1.5", true, false,
         "PARAMETER_B = 1.5 is read as 1: \".5\" after the number belongs to no number", sameHead},
        {"undefined key among definitions of its head", "PARAMETER_AB", " 1.5", false, false, "", sameHead},
    };
    TempFolder folder;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            Write(folder, Acquired(With(kTof, {{c.key, c.value}})), "s" + std::to_string(n++));
        // Made anew for each case and empty unless the case fills it, so a type given to a key in
        // one case has no effect on the next.
        auto definitions = std::make_shared<ParameterDefinitionCollectionAllTypes>();
        if (c.intDefinition) definitions->ints.emplace_back(c.key, 1);
        if (c.realDefinition) definitions->doubles.emplace_back(c.key, 1);
        // Put in behind the key under test. In the case without a definition of its own they are
        // the only ones, and none of them may lend its type to a key that merely begins the same
        // way.
        for (const std::string& other : c.otherInts) definitions->ints.emplace_back(other, 1);
        std::vector<std::string> told;
        {
            // Has to exist before the spectrum, since the messages come while the constructor
            // reads the folder. The inner block ends the sink before the messages are compared.
            const CDamageReportSink sink([&](const std::string& text) { told.push_back(text); });
            const CVoxenReadSpectrum spectrum(path, kVoxenAnalysisTof, 0, definitions);
        }
        if (c.told.empty()) {
            // Compared with an empty list instead of just asking whether it is empty, so that a
            // failure prints the messages that should not have come.
            EXPECT_EQ(told, std::vector<std::string>());
        } else {
            EXPECT_EQ(told,
                      std::vector<std::string>{(fs::path(path) / "ACQUS").string() + " line 15: " + c.told});
        }
    }
}
