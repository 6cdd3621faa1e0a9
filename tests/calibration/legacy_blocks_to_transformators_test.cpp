// Legacy blocks to transformators: each block's family, constants and key; the compensation mode
// codes; the FTMS and PSD modes; which blocks use the caller's factory.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms04.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms1356.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ondrexa.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof2.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ftms.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ondrexa.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_tof.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_hpc.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_psd.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm1.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_vorm2.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_hpc.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_psd.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_vorm.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibration-core/src/utilities/calibration_console.h"
#include "tests/calibration/legacy_block_fixtures.h"
#include "tests/support/fake_transformator_factory.h"

using namespace qorv::calibration;
namespace legacy = qorv::nrxlegacy::CALIBRATION;
namespace fx = lumivane::test::legacy_blocks;

namespace {

// The tests start from raw block bytes. Decode reads them into a legacy block, Map hands that
// block and a factory to MapKVF2CCO, and the As and Expect helpers examine the transformator that
// comes back. A failure can therefore come from the reading or from the mapping.
template <class Block>
Block Decode(const std::vector<uint8_t>& bytes) {
    // The access object gets a pointer and a length over the caller's buffer, so the vector has to
    // stay alive and unchanged until Read has returned.
    legacy::CalibBlobReadAccess access(bytes.data(), bytes.size());
    return Block::Read(access);
}

// Block cannot be deduced from the bytes, so each caller names it. The default argument is
// evaluated anew on each call that omits the factory; only the test about factory use passes one.
// Exceptions from reading and from conversion leave Map unhandled, which the message checks below
// depend on.
template <class Block>
ICalibrationTransformatorPtr Map(
    const std::vector<uint8_t>& bytes,
    ICalibrationTransformatorFactoryPtr factory = CreateCalibrationTransformatorFactory()) {
    return CCOConversionUtil::MapKVF2CCO(Decode<Block>(bytes), std::move(factory));
}

// As is overloaded on the static pointer type: functional constants, physical constants or
// transformator. The caller names the target interface T. A failed cast is recorded as a non-fatal
// failure and gives a null pointer, so callers assert on the result before they use it.
template <class T>
std::shared_ptr<T> As(const std::shared_ptr<ICalibrationConstantsFunctional>& p) {
    auto cast = std::dynamic_pointer_cast<T>(p);
    EXPECT_TRUE(cast);
    return cast;
}
template <class T>
std::shared_ptr<T> As(const std::shared_ptr<ICalibrationConstantsPhysical>& p) {
    auto cast = std::dynamic_pointer_cast<T>(p);
    EXPECT_TRUE(cast);
    return cast;
}
template <class T>
std::shared_ptr<T> As(const ICalibrationTransformatorPtr& p) {
    auto cast = std::dynamic_pointer_cast<T>(p);
    EXPECT_TRUE(cast);
    return cast;
}

// Captures the calibration console for the life of the object.
class ConsoleCapture {
public:
    std::string Text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    // Declared after m_text on purpose: members are built in declaration order and destroyed in
    // reverse. The scope thus receives a stream that already exists and ends before that stream is
    // destroyed. Swapping the two members would break both ends.
    ScopedCalibrationConsoleStream m_scope{m_text};
};

// Runs f and returns the text of the exception it throws. Only E and types derived from it are
// caught; another type passes through and fails the test by itself. Asking for runtime_error
// therefore also proves that the error was not an invalid_argument, which belongs to the
// logic_error branch.
template <class E>
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    // Reached when f throws nothing. The marker matches none of the expected messages, so the
    // comparison in the caller fails and prints it.
    return "<no exception of the expected type>";
}

// Checks the values shared by the blocks that carry a TOF part. Doubles are compared exactly,
// which holds only while the conversion passes them on without arithmetic. The ASSERT lines leave
// this helper alone; the calling check goes on with its next step.
void ExpectTof(const ICalibrationTransformatorPtr& t) {
    const auto physical = As<ICalibrationConstantsPhysicalTOF>(t->GetPhysicalConstants());
    ASSERT_TRUE(physical);
    EXPECT_EQ(physical->GetTimeDelay(), fx::kDelay);
    EXPECT_EQ(physical->GetTimeBase(), fx::kTimeBase);
    const auto functional = As<ICalibrationConstantsFunctionalTOF1>(t->GetFunctionalConstants());
    ASSERT_TRUE(functional);
    EXPECT_EQ(functional->GetC0(), fx::kC0);
    EXPECT_EQ(functional->GetC1(), fx::kC1);
    EXPECT_EQ(functional->GetC2(), fx::kC2);
}
void ExpectTof2(const ICalibrationTransformatorPtr& t) {
    const auto physical = As<ICalibrationConstantsPhysicalTOF>(t->GetPhysicalConstants());
    ASSERT_TRUE(physical);
    EXPECT_EQ(physical->GetTimeDelay(), fx::kDelay);
    const auto functional = As<ICalibrationConstantsFunctionalTOF2>(t->GetFunctionalConstants());
    ASSERT_TRUE(functional);
    EXPECT_EQ(functional->GetC0(), 0.5);
    EXPECT_EQ(functional->GetC1(), 4e12);
    EXPECT_EQ(functional->GetC2(), 0.25);
    EXPECT_EQ(functional->GetC3(), 0.125);
    // The block's fifth coefficient, c4, arrives here as the shift: the fixture's 0.0625 is c4
    // when the block is read and GetShift after the conversion.
    EXPECT_EQ(functional->GetShift(), 0.0625);
}
// Key bytes 1, 2, 3, 4: polarity, acquisition mode, MS/MS level, scan mode.
void ExpectKey1234(const ICalibrationTransformatorPtr& t) {
    const auto info = t->GetMeasurementModeInfo();
    ASSERT_TRUE(info);
    // The four key values differ from each other, so two swapped fields in the conversion show up
    // as a mismatch.
    EXPECT_EQ(info->GetPolarity(), 1);
    EXPECT_EQ(info->GetAcquisitionMode(), 2);
    EXPECT_EQ(info->GetMSMSLevel(), 3);
    EXPECT_EQ(info->GetScanMode(), 4);
}
// Blocks without a key must give a null mode info, not one filled with zeros; zeros are what
// CreateMeasurementModeInfo gives when called without arguments.
void ExpectNoKey(const ICalibrationTransformatorPtr& t) { EXPECT_FALSE(t->GetMeasurementModeInfo()); }
void ExpectCompensation(const ICalibrationTransformatorPtr& t, int mode,
                        const std::vector<double>& temperatures, const std::vector<double>& factors) {
    // Reads the same getter as ExpectTof and ExpectTof2. For the compensated blocks the returned
    // constants must therefore answer to two interfaces, the TOF one and the temperature
    // compensation one.
    const auto tc = As<ICalibrationConstantsFunctionalTemperatureCompensation>(t->GetFunctionalConstants());
    ASSERT_TRUE(tc);
    EXPECT_EQ(tc->GetCompensationMode(), mode);
    EXPECT_EQ(tc->GetTemperatures(), temperatures);
    EXPECT_EQ(tc->GetCorrectionFactors(), factors);
}

// One row per block type. The conversion is stored as a function and not as a finished
// transformator, so it runs inside the loop, where the trace with the row's name is already
// active.
struct MappingCase {
    const char* name;
    // Compared with GetCalibrationStrategy. It is not the block type: types 1 and 4 both give 1,
    // types 3 and 2 both give 9, and types 10 and 12 both give 13.
    int strategy;
    std::function<ICalibrationTransformatorPtr()> map;
    std::function<void(const ICalibrationTransformatorPtr&)> check;
};

TEST(LegacyBlocksToTransformators, EveryBlockGivesItsFamilyConstantsAndKey) {
    const std::vector<MappingCase> cases = {
        {"type 1", 1, [] { return Map<legacy::TOF_CAL_PARAM>(fx::Tof()); },
         [](const ICalibrationTransformatorPtr& t) {
             ExpectTof(t);
             ExpectNoKey(t);
         }},
        {"type 4", 1, [] { return Map<legacy::TOFCalibrationRefBlock>(fx::TofRef()); },
         [](const ICalibrationTransformatorPtr& t) {
             ExpectTof(t);
             ExpectKey1234(t);
         }},
        {"type 3", 9, [] { return Map<legacy::TOFCORRCalibrationBlock>(fx::TofCorr(1)); },
         [](const ICalibrationTransformatorPtr& t) {
             ExpectTof(t);
             // Code 1 stays mode 1. The block's single temperature, 21.5, becomes a list of one
             // element, and the factor list is empty because this block supplies no correction
             // factor.
             ExpectCompensation(t, 1, {21.5}, {});
             ExpectNoKey(t);
         }},
        {"type 2", 9, [] { return Map<legacy::TOFCORRCalibrationRefBlock>(fx::TofCorrRef(0)); },
         [](const ICalibrationTransformatorPtr& t) {
             ExpectTof(t);
             // Code 0 in the block becomes mode 2 in the constants. The single temperature and the
             // single correction factor each become a list of one element.
             ExpectCompensation(t, 2, {22.5}, {7.25});
             ExpectKey1234(t);
         }},
        {"type 9", 12, [] { return Map<legacy::TOF2CalibrationBlock>(fx::Tof2()); },
         [](const ICalibrationTransformatorPtr& t) {
             ExpectTof2(t);
             ExpectNoKey(t);
         }},
        {"type 11", 12, [] { return Map<legacy::TOF2CalibrationRefBlock>(fx::Tof2Ref()); },
         [](const ICalibrationTransformatorPtr& t) {
             ExpectTof2(t);
             ExpectKey1234(t);
         }},
        {"type 10", 13, [] { return Map<legacy::Tof2TempCorrCalibrationBlock>(fx::Tof2TempCorr(3)); },
         [](const ICalibrationTransformatorPtr& t) {
             ExpectTof2(t);
             // Type 10 stores the mode itself, so 3 arrives as 3. It has temperatures but no
             // correction factors, hence the empty second list.
             ExpectCompensation(t, 3, {20.0, 30.0}, {});
             ExpectNoKey(t);
         }},
        {"type 12", 13, [] { return Map<legacy::Tof2TempCorrCalibrationRefBlock>(fx::Tof2TempCorrRef(1)); },
         [](const ICalibrationTransformatorPtr& t) {
             ExpectTof2(t);
             // Two temperatures stand beside three factors: the conversion must carry each list
             // over with its own length and not cut or pad one to match the other.
             ExpectCompensation(t, 1, {20.0, 30.0}, {0.5, 1.5, 2.5});
             ExpectKey1234(t);
         }},
        {"type 257", 3, [] { return Map<legacy::FTMSCalibrationBlock>(fx::Ftms(1, 1)); },
         [](const ICalibrationTransformatorPtr& t) {
             // The calibration mode selects the class of the constants. Mode 1 leads to the
             // FTMS1356 interface, while modes 0 and 4 lead to FTMS04, as the FtmsModes test
             // shows.
             const auto functional = As<ICalibrationConstantsFunctionalFTMS1356>(t->GetFunctionalConstants());
             ASSERT_TRUE(functional);
             EXPECT_EQ(functional->GetAlpha(), 0.001);
             EXPECT_EQ(functional->GetBeta(), 1e8);
             EXPECT_EQ(functional->GetFreqHigh(), 200000.0);
             EXPECT_EQ(functional->GetCalibMode(), 1);
             EXPECT_EQ(functional->GetFtmsRawMode(), 2);
             // One FTMS block feeds both halves: alpha, beta, the high frequency and the modes go
             // to the functional constants, while size, low frequency and width go to the physical
             // ones.
             const auto physical = As<ICalibrationConstantsPhysicalFTMS>(t->GetPhysicalConstants());
             ASSERT_TRUE(physical);
             EXPECT_EQ(physical->GetSize(), 4096);
             EXPECT_EQ(physical->GetFreqLow(), 10000.0);
             EXPECT_EQ(physical->GetFreqWidth(), 100.0);
         }},
        {"type 4097", 2, [] { return Map<legacy::ION_TRAP_CAL_PARAM>(fx::IonTrap()); },
         [](const ICalibrationTransformatorPtr& t) {
             const auto functional = As<ICalibrationConstantsFunctionalOndrexa>(t->GetFunctionalConstants());
             ASSERT_TRUE(functional);
             EXPECT_EQ(functional->GetC0(), 0.5);
             EXPECT_EQ(functional->GetC1(), 2.0);
             EXPECT_EQ(functional->GetC2(), 0.0);
             const auto physical = As<ICalibrationConstantsPhysicalOndrexa>(t->GetPhysicalConstants());
             ASSERT_TRUE(physical);
             EXPECT_EQ(physical->GetBeginRawMass(), 50.0);
             EXPECT_EQ(physical->GetMeasurementsPerRawMass(), 10.0);
         }},
        {"type 4098", 4, [] { return Map<legacy::LINEARCalibrationBlock>(fx::Linear()); },
         [](const ICalibrationTransformatorPtr& t) {
             const auto functional = As<ICalibrationConstantsFunctionalLinear>(t->GetFunctionalConstants());
             ASSERT_TRUE(functional);
             EXPECT_EQ(functional->GetC0(), 0.5);
             EXPECT_EQ(functional->GetC1(), 2.0);
         }},
        {"type 7", 7, [] { return Map<legacy::VORMCalibrationBlock>(fx::Vorm()); },
         [](const ICalibrationTransformatorPtr& t) {
             // For Vorm blocks the calibration values sit in a polynomial held by the
             // transformator, so the check first casts the transformator itself and then the
             // polynomial.
             const auto vorm = As<ICalibrationTransformatorVorm>(t);
             ASSERT_TRUE(vorm);
             const auto polynomial =
                 std::dynamic_pointer_cast<ICalibrationPolynomialVorm1>(vorm->GetPolynomial());
             ASSERT_TRUE(polynomial);
             EXPECT_EQ(polynomial->GetVormCoefficients(), std::vector<double>({0.5, 1.5, 2.5}));
             EXPECT_EQ(polynomial->GetCalibrationParentMass(), 1000.0);
             EXPECT_EQ(polynomial->GetCalibTimeRangeMin(), 5.0);
             EXPECT_EQ(polynomial->GetCalibTimeRangeMax(), 50.0);
             EXPECT_EQ(polynomial->GetParentMass(), 1200.0);
             EXPECT_EQ(polynomial->GetVormTime(), 40.0);
             EXPECT_EQ(polynomial->GetCorrectionTime(), 2.0);
             EXPECT_EQ(polynomial->GetIndexRangeMin(), 10);
             EXPECT_EQ(polynomial->GetIndexRangeMax(), 2000);
             EXPECT_TRUE(polynomial->GetIgnoreIndexBounds());
             // The TOF part of the block is not lost beside the polynomial: its delay still
             // reaches the physical constants.
             EXPECT_EQ(As<ICalibrationConstantsPhysicalTOF>(t->GetPhysicalConstants())->GetTimeDelay(),
                       fx::kDelay);
         }},
        {"type 8", 10, [] { return Map<legacy::VORM2CalibrationBlock>(fx::Vorm2()); },
         [](const ICalibrationTransformatorPtr& t) {
             const auto vorm = As<ICalibrationTransformatorVorm>(t);
             ASSERT_TRUE(vorm);
             // Types 7 and 8 share the Vorm transformator interface. What tells them apart is the
             // polynomial, Vorm1 or Vorm2, and the strategy, 7 or 10.
             const auto polynomial =
                 std::dynamic_pointer_cast<ICalibrationPolynomialVorm2>(vorm->GetPolynomial());
             ASSERT_TRUE(polynomial);
             EXPECT_EQ(polynomial->GetMeasuredParentMass(), 2000.0);
             EXPECT_EQ(polynomial->GetVormTime(), 40.0);
             EXPECT_EQ(polynomial->GetCorrectionTime(), 10.0);
             EXPECT_EQ(polynomial->GetInterpolationMode(), 1);
             EXPECT_EQ(polynomial->GetIndexRangeMin(), 10);
             EXPECT_EQ(polynomial->GetIndexRangeMax(), 3000);
             EXPECT_TRUE(polynomial->GetIgnoreIndexBounds());
             const auto& parents = polynomial->GetParentPolynomials();
             ASSERT_EQ(parents.size(), 2u);
             EXPECT_EQ(parents[0]->GetParentMass(), 1000.0);
             EXPECT_EQ(parents[0]->GetCoefficients(), std::vector<double>({0.0, 1000.0}));
             EXPECT_EQ(parents[1]->GetParentMass(), 3000.0);
             // The second parent record has no coefficients in the fixture, so its mass and its
             // range limit show that it was carried over.
             EXPECT_EQ(parents[1]->GetArgRangeMax(), 60.0);
             EXPECT_EQ(polynomial->GetGlobalPolynomial()->GetCoefficients(),
                       std::vector<double>({0.0, 1000.0, 0.5}));
             EXPECT_EQ(polynomial->GetVC0Coefficients(), std::vector<double>({3.0, 0.25}));
         }},
        {"type 6", 6, [] { return Map<legacy::PSDCalibrationBlock>(fx::Psd(2)); },
         [](const ICalibrationTransformatorPtr& t) {
             const auto psd = As<ICalibrationTransformatorPSD>(t);
             ASSERT_TRUE(psd);
             // PSD mode 2 is the one mode in these tests that yields a polynomial, and it must be
             // the FAST variant.
             const auto fast = std::dynamic_pointer_cast<ICalibrationPolynomialPSDFAST>(psd->GetPolynomial());
             ASSERT_TRUE(fast);
             // These are the second and third of the block's three lists. The first one, which
             // holds 9.0 in the fixture, has no check here.
             EXPECT_EQ(fast->GetSPCCoefficients(), std::vector<double>({1.0, 2.0, 3.0}));
             EXPECT_EQ(fast->GetOCPCoefficients(), std::vector<double>({300.0, 30.0, 3.0}));
             EXPECT_EQ(fast->GetURefFull(), 1.0);
             EXPECT_EQ(fast->GetUSegment(), 0.1);
             EXPECT_EQ(fast->GetParentMass(), 400.0);
             EXPECT_EQ(fast->GetCalibrationMass(), 100.0);
             // The block stores both range limits as 32-bit integers, 10 and 100; the polynomial
             // reports them as floating-point numbers.
             EXPECT_EQ(fast->GetArgRangeMin(), 10.0);
             EXPECT_EQ(fast->GetArgRangeMax(), 100.0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = c.map();
        // A null transformator ends the whole test, so later rows do not run. A fatal failure
        // inside check only leaves that function, and the loop continues.
        ASSERT_TRUE(t);
        EXPECT_EQ(t->GetCalibrationStrategy(), c.strategy);
        c.check(t);
    }
}

TEST(LegacyBlocksToTransformators, HpcBlockGivesAnHpcTransformatorWithItsPolynomialAndUseFlag) {
    // HPC stands outside the table because its row would need no strategy number: the test looks
    // at the transformator's use flag and at its polynomial.
    const auto hpc = As<ICalibrationTransformatorHPC>(Map<legacy::HPCCalibrationBlock>(fx::Hpc()));
    ASSERT_TRUE(hpc);
    EXPECT_TRUE(hpc->GetUse());
    const auto polynomial = hpc->GetPolynomial();
    ASSERT_TRUE(polynomial);
    EXPECT_EQ(polynomial->GetCoefficients(), std::vector<double>({1e-3, 2e-4}));
    EXPECT_EQ(polynomial->GetC0(), 0.5);
    EXPECT_EQ(polynomial->GetC2(), 1e-6);
    EXPECT_EQ(polynomial->GetMinMass(), 100.0);
    EXPECT_EQ(polynomial->GetMaxMass(), 5000.0);

    auto unused = fx::Hpc();
    // Byte 32 is the use flag: four doubles of 8 bytes come before it, 4 * 8 = 32. Changing this
    // one byte leaves the polynomial's data as it was and must turn GetUse to false.
    unused[32] = 0;
    EXPECT_FALSE(As<ICalibrationTransformatorHPC>(Map<legacy::HPCCalibrationBlock>(unused))->GetUse());
}

TEST(LegacyBlocksToTransformators, CompensationModeCodes) {
    struct Row {
        const char* name;
        std::function<ICalibrationTransformatorPtr()> map;
        int mode;
    };
    // Types 2, 3 and 12 store a code that is translated: 0 becomes mode 2, 1 stays 1, and other
    // values such as 4, 7 or 255 become 0 without an error. Type 10 is not translated, so its 0
    // stays 0 and its 2 stays 2.
    const std::vector<Row> rows = {
        {"type 3 code 0", [] { return Map<legacy::TOFCORRCalibrationBlock>(fx::TofCorr(0)); }, 2},
        {"type 3 code 1", [] { return Map<legacy::TOFCORRCalibrationBlock>(fx::TofCorr(1)); }, 1},
        {"type 3 code 7", [] { return Map<legacy::TOFCORRCalibrationBlock>(fx::TofCorr(7)); }, 0},
        {"type 2 code 255", [] { return Map<legacy::TOFCORRCalibrationRefBlock>(fx::TofCorrRef(255)); }, 0},
        {"type 12 code 4",
         [] { return Map<legacy::Tof2TempCorrCalibrationRefBlock>(fx::Tof2TempCorrRef(4)); }, 0},
        {"type 12 code 0",
         [] { return Map<legacy::Tof2TempCorrCalibrationRefBlock>(fx::Tof2TempCorrRef(0)); }, 2},
        {"type 10 mode 0", [] { return Map<legacy::Tof2TempCorrCalibrationBlock>(fx::Tof2TempCorr(0)); }, 0},
        {"type 10 mode 2", [] { return Map<legacy::Tof2TempCorrCalibrationBlock>(fx::Tof2TempCorr(2)); }, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto tc =
            As<ICalibrationConstantsFunctionalTemperatureCompensation>(row.map()->GetFunctionalConstants());
        ASSERT_TRUE(tc);
        EXPECT_EQ(tc->GetCompensationMode(), row.mode);
    }
    // Type 10 stores the mode itself: a value outside 0..3 is refused.
    EXPECT_EQ(
        MessageOf<std::runtime_error>([] { Map<legacy::Tof2TempCorrCalibrationBlock>(fx::Tof2TempCorr(4)); }),
        "ICalibrationConstantsFunctionalTemperatureCompensation::compensationModeFromInt: No such "
        "compensation mode: 4");
}

TEST(LegacyBlocksToTransformators, FtmsModes) {
    // Both modes give the same FTMS04 constants, so GetCalibMode is what still tells them apart.
    for (const int mode : {0, 4}) {
        SCOPED_TRACE(mode);
        const auto t = Map<legacy::FTMSCalibrationBlock>(fx::Ftms(mode, 0));
        const auto functional = As<ICalibrationConstantsFunctionalFTMS04>(t->GetFunctionalConstants());
        ASSERT_TRUE(functional);
        EXPECT_EQ(functional->GetBeta(), 1e8);
        EXPECT_EQ(functional->GetFreqHigh(), 200000.0);
        EXPECT_EQ(functional->GetCalibMode(), mode);
    }
    for (const int mode : {1, 5}) {
        // The flag is an integer in the block and a truth value in the constants. The value -7
        // makes sure that anything other than zero counts as set, not just 1 or positive numbers.
        for (const int flag : {0, 1, -7}) {
            SCOPED_TRACE(std::to_string(mode) + " flag " + std::to_string(flag));
            const auto t = Map<legacy::FTMSCalibrationBlock>(fx::Ftms(mode, flag));
            const auto functional = As<ICalibrationConstantsFunctionalFTMS1356>(t->GetFunctionalConstants());
            ASSERT_TRUE(functional);
            EXPECT_EQ(functional->GetQuadraticFlag(), flag != 0);
            EXPECT_EQ(functional->GetCalibMode(), mode);
        }
    }
    // Returns a function that MessageOf runs later. The inner lambda copies mode, because the
    // parameter of the outer one is gone by the time the conversion starts.
    const auto failure = [](int mode) {
        return [mode] { Map<legacy::FTMSCalibrationBlock>(fx::Ftms(mode, 0)); };
    };
    // Known but unimplemented modes give a runtime_error, and mode 2 has a message of its own; 3
    // and 6 share one text that does not tell which of the two was met.
    EXPECT_EQ(MessageOf<std::runtime_error>(failure(2)), "MapKVF2CCO: CalibMode 2 not implemented [QX].");
    for (const int mode : {3, 6}) {
        EXPECT_EQ(MessageOf<std::runtime_error>(failure(mode)),
                  "MapKVF2CCO: CalibMode 3 and 6 not implemented [QX].");
    }
    // The values just outside 0..6 on both sides give an invalid_argument instead, and its text
    // ends with the offending number.
    for (const int mode : {-1, 7}) {
        EXPECT_EQ(MessageOf<std::invalid_argument>(failure(mode)),
                  "Invalid FTMS Mode: 0, 1, 2, 3, 4, 5 and 6 are possible, got " + std::to_string(mode));
    }
}

TEST(LegacyBlocksToTransformators, PsdModesOtherThanFastWarnOrFail) {
    {
        // Each step has its own block and capture, so text written by one step cannot appear in
        // the check of the next.
        ConsoleCapture console;
        EXPECT_EQ(MessageOf<std::runtime_error>([] { Map<legacy::PSDCalibrationBlock>(fx::Psd(1)); }),
                  "CCOConversionUtil::MapKVF2CCO: classic psd mode (mode 1) is not supported any more.");
        // Mode 1 is refused by the exception alone, with no warning on the console; this sets it
        // apart from the unknown modes below.
        EXPECT_EQ(console.Text(), "");
    }
    {
        ConsoleCapture console;
        Map<legacy::PSDCalibrationBlock>(fx::Psd(2));
        EXPECT_EQ(console.Text(), "");
    }
    // Mode 0, and modes this system does not know, have no usable polynomial: one warning line, and
    // the PSD transformator refuses the empty polynomial.
    for (const int mode : {0, 3, 17, -1}) {
        SCOPED_TRACE(mode);
        // A new capture for each mode, so the check below proves exactly one warning line per
        // conversion and not a running total.
        ConsoleCapture console;
        EXPECT_EQ(
            MessageOf<std::invalid_argument>([mode] { Map<legacy::PSDCalibrationBlock>(fx::Psd(mode)); }),
            "CalibrationTransformatorPSD::SetPolynomial: the PSD polynomial is empty.");
        EXPECT_EQ(console.Text(), "warning: CCOConversionUtil::MapKVF2CCO: unknown psd mode.\n");
    }
}

TEST(LegacyBlocksToTransformators, ReferenceTemperatureBlocksUseAFactoryOfTheirOwn) {
    // The fake factory refuses to build anything: the blocks that use the caller's factory fail,
    // types 2, 10 and 12 do not.
    const auto fake = std::make_shared<lumivane::test::FakeTransformatorFactory>();
    // The factory argument is ignored by this block's conversion. An implementation that started
    // to use it would reach the fake and throw.
    EXPECT_NO_THROW(Map<legacy::TOFCORRCalibrationRefBlock>(fx::TofCorrRef(), fake));
    EXPECT_NO_THROW(Map<legacy::Tof2TempCorrCalibrationBlock>(fx::Tof2TempCorr(), fake));
    EXPECT_NO_THROW(Map<legacy::Tof2TempCorrCalibrationRefBlock>(fx::Tof2TempCorrRef(), fake));
    // The linear block holds no temperature, yet it does not depend on the caller's factory
    // either.
    EXPECT_NO_THROW(Map<legacy::LINEARCalibrationBlock>(fx::Linear(), fake));
    // EXPECT_THROW also accepts types derived from logic_error, so an invalid_argument raised
    // elsewhere in the conversion would satisfy these lines too.
    EXPECT_THROW(Map<legacy::TOF_CAL_PARAM>(fx::Tof(), fake), std::logic_error);
    // Type 3 uses the caller's factory although type 2, with the same strategy 9, does not. Types
    // 11 and 12 differ in the same way.
    EXPECT_THROW(Map<legacy::TOFCORRCalibrationBlock>(fx::TofCorr(), fake), std::logic_error);
    EXPECT_THROW(Map<legacy::TOF2CalibrationRefBlock>(fx::Tof2Ref(), fake), std::logic_error);
    EXPECT_THROW(Map<legacy::FTMSCalibrationBlock>(fx::Ftms(), fake), std::logic_error);
    EXPECT_THROW(Map<legacy::ION_TRAP_CAL_PARAM>(fx::IonTrap(), fake), std::logic_error);
    EXPECT_THROW(Map<legacy::VORMCalibrationBlock>(fx::Vorm(), fake), std::logic_error);
}

TEST(LegacyBlocksToTransformators, CreationHelpersGiveDefaults) {
    const auto info = CCOConversionUtil::CreateMeasurementModeInfo();
    EXPECT_EQ(info->GetPolarity(), 0);
    EXPECT_EQ(info->GetMSMSLevel(), 0);
    // The arguments run acquisition mode, polarity, scan mode, MS/MS level. The key bytes in a
    // block run polarity, acquisition mode, MS/MS level, scan mode, so both pairs are the other
    // way round. All four are plain numbers here, so a call in key order would compile and fill
    // the wrong fields.
    const auto keyed = CCOConversionUtil::CreateMeasurementModeInfo(2, 1, 4, 3);
    EXPECT_EQ(keyed->GetAcquisitionMode(), 2);
    EXPECT_EQ(keyed->GetPolarity(), 1);
    EXPECT_EQ(keyed->GetScanMode(), 4);
    EXPECT_EQ(keyed->GetMSMSLevel(), 3);
    const auto checker = CCOConversionUtil::CreateCalibrationTransformatorIndexBoundsChecker();
    // The bounds checker starts without a transformator to decorate; a caller has to supply one
    // before there is anything to delegate to.
    EXPECT_FALSE(checker->GetDecoratedTransformator());
    EXPECT_EQ(checker->GetLowerBound(), 0.0);
    // The helper gives the same strategy, 4, as the converted type 4098 block in the table above.
    EXPECT_EQ(CCOConversionUtil::CreateCalibrationTransformatorLinear()->GetCalibrationStrategy(), 4);
}

}  // namespace
