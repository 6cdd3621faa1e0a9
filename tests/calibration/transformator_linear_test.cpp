// The Linear transformator end to end: conversions through the template and its policies, the
// constants' life cycle, printing, the text form and the legacy block.

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/legacycalibration/serialization/calib_blob_write_access.h"
#include "calibration-core/src/serialization/transformator_text_writer.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"
#include "tests/calibration/team_budget.h"
#include "tests/support/byte_builder.h"
#include "tests/support/stub_transformator.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Transformation;
using lumivane::test::ByteBuilder;

namespace {

// Checks the linear calibration, mass = c0 + c1 * raw with raw = index * interval + delay, by
// building small transformators and comparing conversions with hand-computed numbers. The two
// helpers below assemble constants and transformator, and the tests then go from scalar
// conversions to vector forms, constant replacement, cloning and the text and binary output. Exact
// comparison is used where the arithmetic must agree bit for bit. Refusals are checked by
// exception type, often by message too, and several tests then confirm that the transformator or
// the output buffer is unchanged.
ICalibrationConstantsFunctionalPtr Functional(double c0, double c1) {
    auto constants = Constants::CreateCalibrationConstantsFunctionalLinear();
    constants->SetC0(c0);
    constants->SetC1(c1);
    return constants;
}

// With the default delay 0 and interval 1 the raw value equals the index, so a test that omits
// both sees the effect of c0 and c1 alone.
std::shared_ptr<CalibrationTransformatorLinear> Make(double c0, double c1, double delay = 0.0,
                                                     double interval = 1.0) {
    return std::make_shared<CalibrationTransformatorLinear>(
        Functional(c0, c1), Constants::CreateCalibrationConstantsPhysicalTOF(delay, interval));
}

// Physical constants without the linear axis view, which no real family lacks.
class BarePhysical : public virtual ICalibrationConstantsPhysical {
public:
    // The bodies exist so that the class can be instantiated. The test that uses it depends on its
    // type, not on what its methods return.
    ICloneablePtr Clone() const override { return std::make_shared<BarePhysical>(); }
    bool IsEqual(ICalibrationConstantsPhysicalPtr) const override { return false; }
    void AdjustPhysicalConstants(double, double) override {}
    void AssimilateIndexOffset(double) override {}
    std::string ToString() const override { return "bare"; }
};

// Reports failure without touching the buffer, which lets a test reach the error branch of
// WriteAndThrow on demand.
class FailingWriter : public qorv::nrxlegacy::CALIBRATION::CalibBlobWriteAccess {
public:
    using CalibBlobWriteAccess::CalibBlobWriteAccess;
    bool Write(const unsigned char*, std::uint64_t) override { return false; }
};

// Stretch of the text form expected between the calibrator header and the constants. The blanks at
// both ends count: the header already ends in one, so two stand before V1.0CHPCData.
const char* const kNoHpc =
    " V1.0CHPCData  Order 0 vCoeff V1.0VectorDouble 0  c2 0 c0 0 minMass 0 maxMass 0 bUse 0 endCHPCData ";

}  // namespace

// Without arguments raw, index and mass coincide. Mass -1.0 keeps its fractional index -1.0 but
// gives integer index 0, because -1.0 + 0.5 = -0.5 is cut toward zero.
TEST(LinearTransformator, DefaultIsTheIdentity) {
    const auto t = MakeDefaultLinearTransformator();
    ASSERT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorLinear>(t));
    EXPECT_EQ(t->IndexToRaw(7), 7.0);
    EXPECT_EQ(t->IndexToMass(7), 7.0);
    EXPECT_EQ(t->MassToDIndex(2.5), 2.5);
    EXPECT_EQ(t->MassToIndex(2.5), 3);
    EXPECT_EQ(t->MassToDIndex(-1.0), -1.0);
    EXPECT_EQ(t->MassToIndex(-1.0), 0);
    EXPECT_EQ(t->GetCalibrationStrategy(), 4);
    EXPECT_EQ(t->GetCalibMode(), -1);
    EXPECT_EQ(std::dynamic_pointer_cast<TransformatorFunctionalDegree>(t)->GetFunctionalDegree(), 1);
}

TEST(LinearTransformator, RawToIndexRoundsHalfUpAndMapsUnrepresentableToMinimum) {
    const auto t = MakeDefaultLinearTransformator();
    constexpr int kMin = std::numeric_limits<int>::min();
    const struct {
        double raw;
        int index;
    } cases[] = {{2.5, 3},   {2.4999, 2},   {-0.4, 0},      {-0.7, 0},
                 {-1.6, -1}, {1e300, kMin}, {-1e300, kMin}, {std::numeric_limits<double>::quiet_NaN(), kMin}};
    for (const auto& c : cases) {
        EXPECT_EQ(t->RawToIndex(c.raw), c.index) << c.raw;
        EXPECT_EQ(t->MassToIndex(c.raw), c.index) << c.raw;
        std::vector<int> indices;
        // The vector form has to agree with the scalar one, including for the unrepresentable
        // values. 150 equal elements make a wrong result at any position visible.
        t->RawToIndex(std::vector<double>(150, c.raw), indices);
        EXPECT_EQ(indices, std::vector<int>(150, c.index)) << c.raw;
    }
}

TEST(LinearTransformator, ConvertsWithItsConstants) {
    const auto t = Make(100.0, 0.5);
    EXPECT_EQ(t->IndexToMass(10), 105.0);
    EXPECT_EQ(t->MassToDIndex(105.0), 10.0);
    EXPECT_EQ(t->MassToRaw(105.0), 10.0);
    EXPECT_EQ(t->RawToMass(10.0), 105.0);

    // Index 4 gives raw 4 * 0.25 + 3 = 4. Backwards, raw 4.5 gives (4.5 - 3) / 0.25 = 6, and mass
    // 100 + 0.5 * 4.5 = 102.25.
    const auto axis = Make(100.0, 0.5, 3.0, 0.25);  // raw = index * 0.25 + 3
    EXPECT_EQ(axis->IndexToRaw(4), 4.0);
    EXPECT_EQ(axis->RawToDIndex(4.5), 6.0);
    EXPECT_EQ(axis->DIndexToMass(6.0), 102.25);
}

// The offset is added to the index before the axis is applied, so with offset 2 index 0 lands
// where index 2 was: 2 * 0.25 + 3 = 3.5. Assimilating moves that shift into the physical constants
// and clears the offset, leaving the conversion as it was.
TEST(LinearTransformator, IndexOffsetShiftsAndAssimilates) {
    const auto t = Make(1.0, 2.0, 3.0, 0.25);
    const double rawOfTwo = t->IndexToRaw(2);
    t->SetIndexOffset(2.0);
    EXPECT_EQ(t->IndexToRaw(0), rawOfTwo);
    EXPECT_EQ(t->RawToDIndex(rawOfTwo), 0.0);
    t->AssimilateIndexOffset();
    EXPECT_EQ(t->GetIndexOffset(), 0.0);
    // Compared within a few units in the last place, since the delay is recomputed and need not
    // reproduce the same bits.
    EXPECT_DOUBLE_EQ(t->IndexToRaw(0), rawOfTwo);
}

// The first argument is the window's centre as a mass and the second its full width in the source
// unit. Centre mass 2.0 is index 1, so width 4 spans -1 to 3 and is moved to 0 to 4, which is mass
// 0 to 8.
TEST(LinearTransformator, WidthConversionsMoveWindowsToTheAxisStart) {
    const auto t = Make(0.0, 2.0);  // mass = 2 * index
    // Index window 1 +- 2 starts below index 0: measured from index 0 to 4.
    EXPECT_EQ(t->IndexWidthToMassWidth(2.0, 4.0), 8.0);
    // Centre mass 20 is index 10. The window 8 to 12 lies wholly on the axis and needs no move:
    // mass 16 to 24, again 8 wide.
    EXPECT_EQ(t->IndexWidthToMassWidth(20.0, 4.0), 8.0);
    // Mass window 1 +- 2 starts below the mass of index 0: measured from mass 0 to 4.
    EXPECT_EQ(t->MassWidthToIndexWidth(1.0, 4.0), 2.0);
}

// Results must not depend on vector length or thread count, so comparison is exact. The sizes 99
// and 100 sit on either side of a length boundary, and the constants are not round, so that a
// different order of operations would show in the last bits.
TEST(LinearTransformator, VectorFormsGiveTheScalarBitsOnEveryPath) {
    const auto t = Make(100.123, 0.4999, 1.7, 0.1234);
    const lumivane::test::ScopedTeamBudget alwaysATeam(0);
    const int defaultThreads = omp_get_max_threads();
    for (const std::size_t n : {99u, 100u, 10000u}) {
        std::vector<double> indices(n);
        for (std::size_t i = 0; i < n; ++i) indices[i] = static_cast<double>(i) * 0.37 - 5.0;
        std::vector<double> expected(n);
        for (std::size_t i = 0; i < n; ++i) expected[i] = t->DIndexToMass(indices[i]);
        for (const int threads : {1, defaultThreads}) {
            omp_set_num_threads(threads);
            std::vector<double> masses;
            t->DIndexToMass(indices, masses);
            EXPECT_EQ(masses, expected) << n << " values, " << threads << " threads";
            // Input and output may be the same vector. An implementation that cleared or resized
            // the output before reading the input would fail here.
            auto inPlace = indices;
            t->DIndexToMass(inPlace, inPlace);
            EXPECT_EQ(inPlace, expected) << n << " values, " << threads << " threads";
            std::vector<double> back;
            t->MassToDIndex(masses, back);
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(back[i], t->MassToDIndex(masses[i]));
        }
    }
    // The thread count set through OpenMP outlives the loop, so it is put back before the range
    // checks and later tests run.
    omp_set_num_threads(defaultThreads);
    // Both ends of the range are included: -1 to 6 gives 8 masses, and the mass of index i sits at
    // position i + 1.
    for (const int last : {6, 7, 500}) {
        std::vector<double> masses;
        t->IndexToMass(-1, last, masses);
        ASSERT_EQ(masses.size(), static_cast<std::size_t>(last + 2));
        for (int i = -1; i <= last; ++i)
            ASSERT_EQ(masses[static_cast<std::size_t>(i + 1)], t->IndexToMass(i));
    }
}

// The type of the new constants has to be checked before anything is stored. Text, a conversion
// and equality with a fresh twin are compared afterwards, so a half-applied setter would show up.
TEST(LinearTransformator, RefusedSetterChangesNothing) {
    const auto t = Make(100.0, 0.5, 3.0, 0.25);
    const auto before = t->ToString();
    const double mass = t->IndexToMass(10);
    try {
        t->SetPhysicalConstants(std::make_shared<BarePhysical>());
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("\n\t\t\t\t\t\t\t\t\t\t\t\t\tfunConsts is not of type "
                                             "ICalibrationConstantsPhysicalLinearPtr."),
                  std::string::npos);
    }
    EXPECT_EQ(t->ToString(), before);
    EXPECT_EQ(t->IndexToMass(10), mass);
    EXPECT_TRUE(t->IsEqual(Make(100.0, 0.5, 3.0, 0.25)));
}

// The setter asks for the linear view, not for one concrete class. Ondrexa constants provide it,
// so raw 5 gives 10 + 2 * 5 = 20, and the strategy changes from the default 4 to 2 because it is
// read from the constants.
TEST(LinearTransformator, AcceptsAnyFunctionalConstantsWithTheLinearView) {
    const auto t = MakeDefaultLinearTransformator();
    t->SetFunctionalConstants(Constants::CreateCalibrationConstantsFunctionalOndrexa(10.0, 2.0, 0.0));
    EXPECT_EQ(t->RawToMass(5.0), 20.0);
    EXPECT_EQ(t->MassToRaw(20.0), 5.0);
    EXPECT_EQ(t->GetCalibrationStrategy(), 2);
}

TEST(LinearTransformator, ConstantsAndKeyAreOwnClones) {
    const auto functional = Functional(1.0, 2.0);
    const auto t = std::make_shared<CalibrationTransformatorLinear>(
        functional, Constants::CreateCalibrationConstantsPhysicalLinear());
    // Neither the object passed in nor the one handed out may alias the internal state. Writing 50
    // to the first and 60 to the second leaves c0 at 1, so raw 0 still maps to mass 1.
    std::dynamic_pointer_cast<ICalibrationConstantsFunctionalLinear>(functional)->SetC0(50.0);
    std::dynamic_pointer_cast<ICalibrationConstantsFunctionalLinear>(t->GetFunctionalConstants())
        ->SetC0(60.0);
    EXPECT_EQ(t->RawToMass(0.0), 1.0);

    EXPECT_FALSE(t->GetMeasurementModeInfo());
    // A null key is accepted and means that no mode info is set.
    t->SetMeasurementModeInfo(nullptr);
    EXPECT_FALSE(t->GetMeasurementModeInfo());
    t->SetMeasurementModeInfo(std::make_shared<MeasurementModeInfo>(1, 1, 2, 2));
    t->SetIndexOffset(1.5);
    const auto copy = std::dynamic_pointer_cast<ICalibrationTransformator>(t->Clone());
    ASSERT_TRUE(std::dynamic_pointer_cast<CalibrationTransformatorLinear>(copy));
    EXPECT_EQ(copy->GetIndexOffset(), 1.5);
    ASSERT_TRUE(copy->GetMeasurementModeInfo());
    EXPECT_EQ(copy->GetMeasurementModeInfo()->GetScanMode(), 2);
    EXPECT_EQ(copy->IndexToMass(3), t->IndexToMass(3));
    EXPECT_TRUE(t->IsEqual(copy));
    // Equality ignores the index offset: 1.0 against 1.5 still compares equal, while a changed c1
    // does not.
    copy->SetIndexOffset(1.0);
    EXPECT_TRUE(t->IsEqual(copy));
    copy->SetFunctionalConstants(Functional(1.0, 2.5));
    EXPECT_FALSE(t->IsEqual(copy));
    EXPECT_FALSE(t->IsEqual(std::make_shared<lumivane::test::StubTransformator>()));
}

// Null constants are legal at construction and leave the axis as identity. Operations that must
// read the constants throw std::logic_error instead of dereferencing null, and two empty
// transformators compare equal.
TEST(LinearTransformator, EmptyConstantsStayEmptyAndOperationsNeedingThemSaySo) {
    const auto t = std::make_shared<CalibrationTransformatorLinear>(nullptr, nullptr);
    EXPECT_FALSE(t->GetFunctionalConstants());
    EXPECT_FALSE(t->GetPhysicalConstants());
    EXPECT_EQ(t->IndexToRaw(3), 3.0);
    try {
        t->GetCalibMode();
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("CalibrationTransformatorLinear::GetCalibMode"),
                  std::string::npos);
    }
    EXPECT_THROW(t->GetCalibrationStrategy(), std::logic_error);
    EXPECT_THROW(t->AdjustPhysicalConstants(1.0, 1.0), std::logic_error);
    std::string text;
    EXPECT_THROW(t->SerializeDataToString(text), std::logic_error);
    EXPECT_TRUE(t->IsEqual(std::make_shared<CalibrationTransformatorLinear>(nullptr, nullptr)));
    EXPECT_FALSE(t->IsEqual(Make(0.0, 1.0)));
}

TEST(LinearTransformator, MassRangesAreNotOffered) {
    const auto t = MakeDefaultLinearTransformator();
    EXPECT_THROW(t->monotonicMassRange(1.0), std::runtime_error);
    EXPECT_THROW(t->usableMassRange(1.0, 0.1), std::runtime_error);
}

TEST(LinearTransformator, PrintsItsConstantsAndOffset) {
    // Built without Make because the expected text names the plain linear physical constants,
    // whereas Make supplies TOF ones.
    const auto t = std::make_shared<CalibrationTransformatorLinear>(
        Functional(100.0, 0.5), Constants::CreateCalibrationConstantsPhysicalLinear());
    t->SetIndexOffset(0.25);
    EXPECT_EQ(t->ToString(),
              "CalibrationTransformatorLinear[ V3.0CLinearCalibrationConstants\n"
              "\tCalibrationConstantsFunctionalLinear[ c0 = 100, c1 = 0.5, calibMode = -1] \n"
              "\tCalibrationConstantsPhysicalLinear[ a0 = 0, a1 = 1] \n"
              "\tIndex offset[0.25] \n"
              "\t]\n");
}

// The output string is replaced, not appended to. The third header number is the index offset
// rounded like an index, so 2.5 is written as 3, and 0.1 appears with 18 significant digits,
// enough to restore the same double. The block of constants occurs twice.
TEST(LinearTransformator, WritesTheWholeTextForm) {
    const auto t = Make(100.0, 0.1);
    t->SetIndexOffset(2.5);
    std::string text = "old content";
    t->SerializeToString(text);
    const std::string expected = std::string("V3.0CCalibrator 4 1 3 0 -2147483648 2147483647 ") + kNoHpc +
                                 "V3.0CLinearCalibrationConstants 100 0.100000000000000006 -1 "
                                 "V3.0CLinearCalibrationConstants 100 0.100000000000000006 -1  ";
    EXPECT_EQ(text, expected);
    std::string legacy;
    // The cast selects the legacy interface, whose SerializeString has to produce the same text.
    static_cast<const qorv::nrxlegacy::ICalibSerialization&>(*t).SerializeString(legacy);
    EXPECT_EQ(legacy, expected);

    t->SetIndexOffset(-1.6);
    t->SerializeToString(text);
    EXPECT_EQ(text.rfind("V3.0CCalibrator 4 1 -1 0 ", 0), 0u);
    // RawToIndex maps NaN to the smallest int, but the text form refuses it, so an undefined
    // offset does not end up in stored text as a number.
    t->SetIndexOffset(std::numeric_limits<double>::quiet_NaN());
    EXPECT_THROW(t->SerializeToString(text), std::invalid_argument);
}

TEST(TransformatorTextWriter, RefusesTransformatorsWithoutSerialization) {
    const auto stub = std::make_shared<lumivane::test::StubTransformator>();
    std::string text;
    try {
        SerializeTransformatorTemplate(stub, text);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "qorv::calibration::Transformation::SerializeTransformatorTemplate( ICalibrationTransformatorPtr "
            "transformer, std::string & s )\nTransformer does not offer serialization interface.");
    }
    std::ostringstream os;
    EXPECT_THROW(SerializePraefixAndConstants(stub, os), std::invalid_argument);
    try {
        SerializePraefixAndConstants(std::make_shared<CalibrationTransformatorLinear>(nullptr, nullptr), os);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "qorv::calibration::Transformation::SerializePraefixAndConstants( "
                  "qorv::calibration::ICalibrationTransformatorPtr transformer, "
                  "std::ostringstream &  os ):\n" +
                      std::string(12, '\t') +
                      "transformator does not hold valid physical and functional constants");
    }
    // The constants are checked before the prefix is written, so a refused call leaves the stream
    // empty.
    EXPECT_TRUE(os.str().empty());
}

// Here delay and interval come before c0 and c1, unlike the printed form, which lists the
// functional constants first.
TEST(TransformatorTextWriter, PrefixThenPhysicalThenFunctional) {
    std::ostringstream os;
    SerializePraefixAndConstants(Make(100.0, 0.5, 3.0, 0.25), os);
    EXPECT_EQ(os.str(), "V3.0CLinearCalibrationConstants 3 0.25 100 0.5 ");
}

// The block is c0 and c1 as two 8-byte doubles, added behind what the buffer already holds. The
// physical constants are not part of it.
TEST(LinearTransformator, AppendsTheSixteenByteBlock) {
    const auto t = Make(100.0, 0.5);
    std::vector<unsigned char> blob{0xAA};
    t->SerializeToBlob(blob);
    const auto expected = ByteBuilder().U8(0xAA).F64(100.0).F64(0.5).Take();
    EXPECT_EQ(blob, std::vector<unsigned char>(expected.begin(), expected.end()));
    EXPECT_EQ(t->GetLegacyCalibrationType(), 4098);
    t->SetMeasurementModeInfo(std::make_shared<MeasurementModeInfo>());
    EXPECT_EQ(t->GetLegacyCalibrationType(), 4098);
}

// Stricter than the setter: Ondrexa constants are good enough for computing, but the block demands
// the linear kind and is refused before a byte is written.
TEST(LinearTransformator, BlockNeedsLinearFunctionalConstants) {
    const auto t = MakeDefaultLinearTransformator();
    t->SetFunctionalConstants(Constants::CreateCalibrationConstantsFunctionalOndrexa(10.0, 2.0, 0.0));
    std::vector<unsigned char> blob;
    try {
        std::dynamic_pointer_cast<ICalibrationSerializationTransformators>(t)->SerializeToBlob(blob);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "qorv::calibration::CCOConversionUtil::MapCCO2KVF(LINEARCalibrationBlock& constantsKVF, "
            "ICalibrationTransformatorConstPtr transformer): transformer->GetFunctionalConstants() is not a "
            "linear transformator");
    }
    EXPECT_TRUE(blob.empty());
}

TEST(CalibBlobWriteAccess, WriteAndThrowAppendsOrReports) {
    using namespace qorv::nrxlegacy::CALIBRATION;
    std::vector<unsigned char> blob{1};
    CalibBlobWriteAccess access(blob);
    const unsigned char bytes[] = {2, 3};
    CalibratorUtil::WriteAndThrow(access, bytes, 2);
    // A null source is skipped without an exception even though the length is 5, so the buffer
    // ends as 1, 2, 3.
    CalibratorUtil::WriteAndThrow(access, nullptr, 5);
    EXPECT_EQ(blob, (std::vector<unsigned char>{1, 2, 3}));

    FailingWriter failing(blob);
    try {
        CalibratorUtil::WriteAndThrow(failing, bytes, 2);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "WriteAndThrow: fileAccess.Write(pBuffer, Bytes) is false: "
                     "CNRXBaseException::WRITE_NUMBER_OF_BYTES");
    }
}
