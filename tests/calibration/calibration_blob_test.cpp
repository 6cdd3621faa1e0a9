// Calibration blobs: the header, the information and temperature blocks around each family's
// block, both written forms, and reading them back.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms1356.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_decorator.h"
#include "calibration-core/src/legacycalibration/calib_polynomial.h"
#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibration-core/src/transformation/hpc/calibration_polynomial_hpc.h"
#include "calibration-core/src/transformation/hpc/calibration_transformator_hpc.h"
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "tests/support/byte_builder.h"
#include "tests/support/calibration_blobs.h"

namespace {

namespace C = qorv::calibration::Constants;
using qorv::calibration::ICalibrationTransformatorPtr;
using qorv::calibration::Transformation::CalibrationTransformatorFactorySerialization;
using qorv::calibration::Transformation::MeasurementModeInfo;
using Blob = std::vector<unsigned char>;
using lumivane::test::ByteBuilder;
using lumivane::test::CalibrationBlobBuilder;
using lumivane::test::ToHex;

// A function-local static is built on first use, so the tests share one factory object. It is
// const, which limits the tests to its const interface.
const CalibrationTransformatorFactorySerialization& Serializer() {
    static const CalibrationTransformatorFactorySerialization factory;
    return factory;
}

// Takes the builder from the serializer itself, so calibrations made here come from the same
// factory object that the serializer hands out.
const qorv::calibration::ICalibrationTransformatorFactory& Builder() {
    return *Serializer().GetTransformatorFactory();
}

// The two-argument overload selects the plain form, which carries no measurement mode key.
// Exceptions from the writer pass through to the caller.
Blob Plain(const ICalibrationTransformatorPtr& t) {
    Blob blob;
    Serializer().SerializeToBlob(t, blob);
    return blob;
}

// The four mode arguments select the reference form. They are passed as polarity, acquisition,
// scan, MS/MS level, but the blob stores the level before the scan mode. The defaults 1, 2, 4, 3
// are all different, so they appear in the blob as 01 02 03 04 and a swapped pair would show up.
Blob Reference(const ICalibrationTransformatorPtr& t, uint8_t polarity = 1, uint8_t acquisition = 2,
               uint8_t scan = 4, uint8_t msms = 3) {
    Blob blob;
    Serializer().SerializeToBlob(t, blob, polarity, acquisition, scan, msms);
    return blob;
}

// Turns the outcome of a call into text, so that one EXPECT_EQ checks both the exception and its
// wording. Only E and types derived from it are caught; another exception leaves this function and
// fails the test.
template <class E>
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.what();
    }
    // A plain string instead of a failure here: the caller's comparison then reports that nothing
    // was thrown.
    return "no exception";
}

// The families, built from their plain numbers.
ICalibrationTransformatorPtr Tof() { return Builder().createTransformatorTof(2.5, 0.5, 0.1, 1e4, 0.0); }
// The same TOF numbers as Tof(), plus the compensation lists. The list lengths decide what the
// writer has to add: a single temperature fits the main block, while a longer list needs a
// temperature block at the end of the blob.
ICalibrationTransformatorPtr TofCompensated(const std::vector<double>& temperatures,
                                            const std::vector<double>& factors, int mode) {
    return Builder().createTransformator(C::CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(
                                             0.1, 1e4, 0.0, temperatures, factors, mode),
                                         C::CreateCalibrationConstantsPhysicalTOF(2.5, 0.5));
}
ICalibrationTransformatorPtr Tof2() {
    return Builder().createTransformator(C::CreateCalibrationConstantsFunctionalTOF2(0.1, 1e4, 2.0, 0.0, 0.0),
                                         C::CreateCalibrationConstantsPhysicalTOF(2.5, 0.5));
}
// Same lists as for the TOF variant, but this family stores them inside its own main block, behind
// the fixed part, so no separate temperature block follows.
ICalibrationTransformatorPtr Tof2Compensated(const std::vector<double>& temperatures,
                                             const std::vector<double>& factors, int mode) {
    return Builder().createTransformator(C::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(
                                             0.1, 1e4, 2.0, 0.0, 0.0, temperatures, factors, mode),
                                         C::CreateCalibrationConstantsPhysicalTOF(2.5, 0.5));
}
// Wraps another calibration in the HPC decorator. The inner one keeps its own family, so a blob of
// the result holds the inner block under the inner type and the HPC data behind it.
ICalibrationTransformatorPtr Hpc(const ICalibrationTransformatorPtr& inner) {
    return qorv::calibration::CreateCalibrationTransformatorHPC(
        inner, qorv::calibration::CreateCalibrationPolynomialHPC({0.5, -1e-6}, 1.5, 2.5, 100.0, 1000.0));
}

// The expected bytes come from the shared fixture, not from the writer, so a change of layout
// cannot pass unnoticed. Comparing hex text makes a mismatch readable in the test output.
TEST(CalibrationBlobWriter, LinearCalibrationGivesTheStandardFixture) {
    EXPECT_EQ(ToHex(Plain(Builder().createTransformatorLinear(100.0, 0.5))),
              ToHex(lumivane::test::StandardLinearCalibrationBlob()));
}

// The blob starts with three unrelated bytes to show that the writer replaces the old content
// instead of appending to it. In the reference form a null calibration wins over the mode
// arguments, so the zeros passed there leave no trace.
TEST(CalibrationBlobWriter, EmptyTransformatorIsFourFFBytesInBothForms) {
    Blob blob{1, 2, 3};
    Serializer().SerializeToBlob(nullptr, blob);
    EXPECT_EQ(blob, Blob(4, 0xFF));
    Serializer().SerializeToBlob(nullptr, blob, 0, 0, 0, 0);
    EXPECT_EQ(blob, Blob(4, 0xFF));
}

// Attaching mode information is what turns a calibration into a reference one; a
// default-constructed object is enough. The refusal still empties the caller's blob, so code that
// catches the exception must not expect its earlier bytes to be there.
TEST(CalibrationBlobWriter, PlainFormRefusesAReferenceCalibration) {
    const auto tof = Tof();
    tof->SetMeasurementModeInfo(std::make_shared<MeasurementModeInfo>());
    Blob blob{1, 2, 3};
    EXPECT_EQ(MessageOf<std::logic_error>([&] { Serializer().SerializeToBlob(tof, blob); }),
              "invalid serialization: a reference transformator is serialized as a normal one");
    EXPECT_TRUE(blob.empty());
}

TEST(CalibrationBlobWriter, FtmsWithItsFlagIsAnnouncedAsFtms) {
    const auto ftms = Builder().createTransformatorIcr(4096, 1, 0, true, 100.0, 50.0, 0.5, 1e8, 1e6);
    const Blob blob = Plain(ftms);
    // Header, FTMS main block and information block. With no lists or temperature block for this
    // family, the total is 84 bytes.
    ASSERT_EQ(blob.size(), 4u + 56u + 24u);
    // The type is a 16-bit little-endian number, so 01 01 is 0x0101, or 257. The two zero bytes
    // behind it are the HPC field, unset here.
    EXPECT_EQ(ToHex(Blob(blob.begin(), blob.begin() + 4)), "01 01 00 00");
    EXPECT_EQ(blob[4 + 28], 1);  // the flag stays in the block
}

// The refusal happens while writing, so such a calibration never reaches a blob. The transformator
// is built directly from its constants, with the mode passed to the functional part, and creating
// it in these modes succeeds; only serializing throws.
TEST(CalibrationBlobWriter, FtmsModesWithoutAReaderAreRefused) {
    auto physical = C::CreateCalibrationConstantsPhysicalFTMS();
    physical->SetSize(1000);
    physical->SetFreqLow(100000.0);
    physical->SetFreqWidth(50000.0);
    for (const int mode : {3, 6}) {
        const auto ftms = qorv::calibration::CreateCalibrationTransformatorFTMS15(
            C::CreateCalibrationConstantsFunctionalFTMS1356(0.5, 1e8, 1e6, mode), physical);
        Blob blob;
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { Serializer().SerializeToBlob(ftms, blob); }),
                  "MapCCO2KVF: CalibMode 3 and 6 not implemented [QX].")
            << mode;
    }
}

// Offsets are counted from the start of the main block, whose fixed part is 80 bytes long. Two
// temperatures take 16 bytes, so the factors begin at 80 + 16 = 96. Without temperatures their
// offset is 0, which marks the array as absent, and the factors move up to 80.
TEST(CalibrationBlobWriter, Tof2ReferenceListsFollowTheFixedPart) {
    struct Case {
        std::vector<double> temperatures;
        uint32_t temperatureOffset;
        uint32_t factorOffset;
    };
    const std::vector<double> factors = {1.0, 1.5, 2.0};
    for (const Case& c : {Case{{20.0, 21.0}, 80, 96}, Case{{}, 0, 80}}) {
        const Blob blob = Reference(Tof2Compensated(c.temperatures, factors, 1));
        const std::size_t lists = 8 * (c.temperatures.size() + factors.size());
        // Header, fixed part, 8 bytes per list value and the 24-byte information block. For two
        // temperatures and three factors that is 4 + 80 + 40 + 24 = 148 bytes.
        ASSERT_EQ(blob.size(), 4u + 80u + lists + 24u);
        EXPECT_EQ(ToHex(Blob(blob.begin(), blob.begin() + 4)), "0C 00 00 00");
        // The last 12 bytes of the fixed part, from 68 to 80: two 32-bit offsets, then two 16-bit
        // counts, temperatures before factors in both pairs.
        EXPECT_EQ(ToHex(Blob(blob.begin() + 4 + 68, blob.begin() + 4 + 80)),
                  ToHex(ByteBuilder()
                            .U32(c.temperatureOffset)
                            .U32(c.factorOffset)
                            .U16(static_cast<uint16_t>(c.temperatures.size()))
                            .U16(3)
                            .Take()));
    }
}

TEST(CalibrationBlobWriter, TemperatureListOfACompensatedTofFollowsTheInformationBlock) {
    const std::vector<double> temperatures = {20.0, 21.0, 22.5};
    const Blob plain = Plain(TofCompensated(temperatures, {}, 2));
    // The builder always puts a 4-byte header in front, so the comparisons below drop the first
    // four bytes of this tail and add only the rest to the expected size.
    const Blob expectedTail =
        CalibrationBlobBuilder(0).InformationBlock(-1, 0).TemperatureBlock(2, temperatures).Take();
    ASSERT_EQ(plain.size(), 4u + 52u + expectedTail.size() - 4u);
    EXPECT_EQ(ToHex(Blob(plain.begin(), plain.begin() + 4)), "03 00 00 00");
    // The plain main block is 52 bytes: 40 for TOF, 4 for the mode code and 8 for the first
    // temperature. The tail therefore starts at 4 + 52 = 56.
    EXPECT_EQ(ToHex(Blob(plain.begin() + 56, plain.end())),
              ToHex(Blob(expectedTail.begin() + 4, expectedTail.end())));

    // The reference form carries both lists (the main block holds the first of each).
    const std::vector<double> factors = {1.0, 1.1};
    const Blob reference = Reference(TofCompensated(temperatures, factors, 3));
    const Blob referenceTail = CalibrationBlobBuilder(0)
                                   .InformationBlock(-1, -1)
                                   .ReferenceTemperatureBlock(3, temperatures, factors)
                                   .Take();
    // The reference main block is 12 bytes longer than the plain one, with 4 bytes of mode key and
    // 8 for the first factor. That makes 64, and the tail starts at 68.
    ASSERT_EQ(reference.size(), 4u + 64u + referenceTail.size() - 4u);
    EXPECT_EQ(ToHex(Blob(reference.begin(), reference.begin() + 4)), "02 00 00 00");
    EXPECT_EQ(ToHex(Blob(reference.begin() + 68, reference.end())),
              ToHex(Blob(referenceTail.begin() + 4, referenceTail.end())));

    // One temperature and one factor fit the main block: no temperature block.
    EXPECT_EQ(Plain(TofCompensated({20.0}, {}, 2)).size(), 4u + 52u + 24u);
    // With one value in each list the blob ends at its information block. Three temperatures, as
    // above, do not fit the single slot, which is why the full list is then written again behind
    // that block.
    EXPECT_EQ(Reference(TofCompensated({20.0}, {1.0}, 3)).size(), 4u + 64u + 24u);
}

// The decorated calibrations must give the same key at the same place as the bare ones, since the
// HPC data comes after the inner block. The key has to be placed in the inner family's block and
// not attached to the decorator alone.
TEST(CalibrationBlobWriter, ReferenceFormKeysTofFamiliesBelowTheirDecorators) {
    for (const auto& t : {Tof(), Tof2(), Hpc(Tof()), Hpc(Tof2())}) {
        const Blob blob = Reference(t, 1, 2, 4, 3);
        // The first byte is the low byte of the type: 11 for a TOF2 reference and 4 for a TOF
        // reference. It selects the key offset, because the fields in front of the key take 56
        // bytes in TOF2 and 40 in TOF.
        const bool tof2 = blob[0] == 11;
        EXPECT_TRUE(blob[0] == 4 || tof2) << ToHex(blob);
        const std::size_t key = 4 + (tof2 ? 56 : 40);
        // polarity, acquisition mode, MS/MS level, scan mode
        EXPECT_EQ(ToHex(Blob(blob.begin() + key, blob.begin() + key + 4)), "01 02 03 04");
        // The original keeps no key.
        EXPECT_EQ(t->GetMeasurementModeInfo(), nullptr);
    }
}

ICalibrationTransformatorPtr Read(const Blob& blob) { return Serializer().DeserializeFromBlob(blob); }

// The message the reader gives when it asks for more bytes than the blob has left. Tests compare
// against it to tell a truncated blob from one whose content is refused.
const char* const kShortRead =
    "ReadAndThrow: fileAccess.Read(pBuffer, Bytes) is false: CNRXBaseException::READ_NUMBER_OF_BYTES";

// Two different outcomes for a blob without a usable calibration: no bytes at all or one of these
// type numbers gives a null pointer, while one to three bytes throw because the 4-byte header
// cannot be completed. Callers need to handle both.
TEST(CalibrationBlobReader, BlobsWithoutACalibrationReadAsEmpty) {
    EXPECT_EQ(Read({}), nullptr);
    // The HPC field is set to 7, a value that no valid blob here uses. A null result shows that
    // the type is decided before that field is looked at; with a known type, an unknown value
    // throws instead.
    for (const uint16_t type : {uint16_t{0xFFFF}, uint16_t{5}, uint16_t{13}, uint16_t{258}, uint16_t{0}}) {
        // Whatever the HPC flag and the bytes behind the header.
        EXPECT_EQ(Read(CalibrationBlobBuilder(type, 7).Block({1, 2, 3}).Take()), nullptr) << type;
    }
    for (std::size_t size = 1; size <= 3; ++size) {
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { Read(Blob(size, 0x01)); }), kShortRead) << size;
    }
}

// Goes through the registry instead of the local Serializer(), so it also fails when the
// registered factory is absent or cannot read the fixtures. Both blobs describe the same line: 100
// + 0.5 * 10 = 105.
TEST(CalibrationBlobReader, StandardFixtureReadsThroughTheRegisteredFactory) {
    const auto factory = QORV::OMRA::GetTransformatorSerializationFactory();
    for (const Blob& blob : {lumivane::test::StandardLinearCalibrationBlob(),
                             lumivane::test::LinearCalibrationBlob(100.0, 0.5)}) {
        const auto t = factory->DeserializeFromBlob(blob);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->IndexToMass(10), 105.0);
    }
}

// One calibration and the forms it is tested in. It holds a function rather than an object because
// the tests change what they build, and each use must start from a fresh calibration.
struct RoundTrip {
    const char* name;
    std::function<ICalibrationTransformatorPtr()> make;
    bool plain;
    bool reference;
    // Bytes of the temperature block that ends each form (0 when there is none).
    std::size_t plainTail;
    std::size_t referenceTail;
};

// The lambdas that need the lists copy them with [=]; references would dangle once this function
// returns. The tail sizes follow from the list lengths: three temperatures are 24 of the 44 plain
// bytes, and three temperatures with two factors are 40 of the 68 reference bytes. TOF2 has tails
// of 0, as its lists lie in the main block.
std::vector<RoundTrip> RoundTrips() {
    using qorv::nrxlegacy::CCalibPolynomial;
    const std::vector<double> temperatures = {20.0, 21.0, 22.5};
    const std::vector<double> factors = {1.0, 1.1};
    return {
        {"TOF", [] { return Tof(); }, true, true, 0, 0},
        {"TOF compensated", [=] { return TofCompensated(temperatures, {}, 2); }, true, false, 44, 0},
        {"TOF compensated reference", [=] { return TofCompensated(temperatures, factors, 3); }, false, true,
         0, 68},
        {"TOF2", [] { return Tof2(); }, true, true, 0, 0},
        {"TOF2 compensated", [=] { return Tof2Compensated(temperatures, {}, 1); }, true, false, 0, 0},
        {"TOF2 compensated reference", [=] { return Tof2Compensated(temperatures, factors, 1); }, false, true,
         0, 0},
        {"FTMS04",
         [] { return Builder().createTransformatorIcr(4096, 0, 2, false, 100.0, 50.0, 7.0, 1e8, 1e6); }, true,
         true, 0, 0},
        {"FTMS15 with flag",
         [] { return Builder().createTransformatorIcr(4096, 1, 0, true, 100.0, 50.0, 0.5, 1e8, 1e6); }, true,
         true, 0, 0},
        {"Ondrexa",
         [] {
             return Builder().createTransformator(
                 C::CreateCalibrationConstantsFunctionalOndrexa(10.0, 2.0, 0.001),
                 C::CreateCalibrationConstantsPhysicalOndrexa(10.0, 2.0));
         },
         true, true, 0, 0},
        {"Linear", [] { return Builder().createTransformatorLinear(100.0, 0.5); }, true, true, 0, 0},
        {"PSD",
         [] {
             return Builder().createTransformatorPsd(0.0, 1.0, 0.0, 1000.0, 0.0, 1.0, 0.5, 1000.0, 900.0, 0,
                                                     2, {1.0, 2.0, 3.0}, {300.0, 30.0, 3.0});
         },
         true, true, 0, 0},
        {"Vorm1",
         [] {
             return Builder().createTransformatorVorm(10.0, 1.0, 0.0, 1.0, 0.0, 2000.0, 10.0,
                                                      {0.0, 0.0, 1e-4}, 2000.0, 1000.0, 5500.0, 0, 0);
         },
         true, true, 0, 0},
        {"Vorm2",
         [] {
             // One polynomial with coefficients and one without, so that the round trip also
             // covers an empty coefficient list inside a list of polynomials.
             const CCalibPolynomial withTwo({0.0, 1000.0}, 2000.0, 1.0, 60.0);
             const CCalibPolynomial withNone({}, 2500.0, 1.0, 60.0);
             const CCalibPolynomial global({0.0, 1.0}, 2000.0, 0.0, 3000.0);
             return Builder().createTransformatorVorm2(10.0, 1.0, 0.0, 1.0, 0.0, {withTwo, withNone}, global,
                                                       {5.0}, 3, 2000.0, 10.0, 0, 0);
         },
         true, true, 0, 0},
        {"HPC over TOF", [] { return Hpc(Tof()); }, true, true, 0, 0},
        {"HPC over TOF2", [] { return Hpc(Tof2()); }, true, true, 0, 0},
    };
}

// Cuts the blob at each length from 1 to one byte short of complete. A blob may end only where a
// block ends: before the information block or right behind it. For the plain compensated TOF, 4 +
// 52 + 24 + 44 = 124 bytes, so the prefixes of 56 and 80 bytes can be read and the other lengths
// must throw.
void ExpectPrefixesFail(const Blob& blob, std::size_t tail) {
    const std::size_t informationEnd = blob.size() - tail;
    const std::size_t blocksEnd = informationEnd - 24;
    // Length 0 is left out because an empty blob reads as null without throwing. With a tail of 0
    // the loop stops before informationEnd, which is then the complete blob.
    for (std::size_t size = 1; size < blob.size(); ++size) {
        const Blob prefix(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(size));
        if (size == blocksEnd || size == informationEnd) {
            EXPECT_NO_THROW(Read(prefix)) << size;
        } else {
            EXPECT_EQ(MessageOf<std::runtime_error>([&] { Read(prefix); }), kShortRead) << size;
        }
    }
}

// Writing the calibration again and comparing the bytes catches a stored field that the reader
// drops, even if IsEqual ignores it. In the reference form the second write uses the same default
// mode arguments as the first, so the keys must match too.
TEST(CalibrationBlob, EveryFamilyRoundTripsInBothForms) {
    for (const RoundTrip& row : RoundTrips()) {
        SCOPED_TRACE(row.name);
        const ICalibrationTransformatorPtr original = row.make();
        if (row.plain) {
            const Blob blob = Plain(original);
            const auto back = Read(blob);
            ASSERT_TRUE(back);
            EXPECT_EQ(ToHex(Plain(back)), ToHex(blob));
            EXPECT_TRUE(original->IsEqual(back));
            ExpectPrefixesFail(blob, row.plainTail);
        }
        if (row.reference) {
            const Blob blob = Reference(original);
            const auto back = Read(blob);
            ASSERT_TRUE(back);
            EXPECT_EQ(ToHex(Reference(back)), ToHex(blob));
            ExpectPrefixesFail(blob, row.referenceTail);
        }
    }
}

// What a transformator makes of a fixed set of indices and masses, each value as its bits (a
// refused conversion as its message). Run in a thread of its own, so that transformators that keep
// a per-thread start value for their inversions (Vorm2) start both runs from the same value.
std::vector<std::string> Conversions(const ICalibrationTransformatorPtr& t) {
    // Filled by the worker thread through a reference. The join before the return makes this valid
    // and means that no lock is needed.
    std::vector<std::string> values;
    std::thread([&] {
        const auto record = [&](const std::function<double()>& convert) {
            try {
                char text[32];
                // "%a" prints a double exactly, so two texts are equal only for the same value. As
                // text, a NaN also matches another NaN, which comparing the doubles themselves
                // would not allow. The buffer of 32 characters holds the longest such text of a
                // 64-bit double.
                std::snprintf(text, sizeof text, "%a", convert());
                values.emplace_back(text);
            } catch (const std::exception& e) {
                // A refusal is recorded as a result, so a clone must refuse the same inputs with
                // the same words. Exceptions not derived from std::exception would leave the
                // thread and end the whole test program.
                values.emplace_back(e.what());
            }
        };
        // The quarter step makes the DIndexToMass argument fractional, so it differs from the
        // integer index given to IndexToMass.
        for (const int index : {0, 1, 10, 500, 4095}) {
            record([&] { return t->IndexToMass(index); });
            record([&] { return t->DIndexToMass(index + 0.25); });
        }
        for (const double mass : {50.0, 150.0, 500.0, 1000.0, 2500.0}) {
            record([&] { return t->MassToDIndex(mass); });
        }
    }).join();
    return values;
}

// Guards against a Clone that rebuilds from construction values and loses what was set afterwards.
// For each family and each setter, a fresh calibration is changed and cloned, and both must give
// bit-identical conversions.
TEST(CalibrationBlob, ClonesConvertLikeTheirOriginalAfterTheReadersSetters) {
    using qorv::calibration::ICalibrationTransformator;
    using qorv::calibration::ICalibrationTransformatorDecorator;
    struct Setter {
        std::string name;
        std::function<void(ICalibrationTransformator&)> apply;
    };
    // Two fixed setters, then three for each of the seven modes below: 23 in total for each
    // family.
    std::vector<Setter> setters{
        {"SetIndexOffset", [](ICalibrationTransformator& t) { t.SetIndexOffset(2.5); }},
        {"SetMeasurementModeInfo",
         [](ICalibrationTransformator& t) {
             t.SetMeasurementModeInfo(std::make_shared<MeasurementModeInfo>());
         }},
    };
    // Every mode some family accepts; a family refuses the others, which then change nothing.
    for (const int mode : {-1, 0, 1, 3, 4, 5, 6}) {
        const std::string m = std::to_string(mode);
        setters.push_back(
            {"SetCalibMode " + m, [mode](ICalibrationTransformator& t) { t.SetCalibMode(mode); }});
        setters.push_back({"SetDecoratedCalibMode " + m, [mode](ICalibrationTransformator& t) {
                               // The cast to a reference throws std::bad_cast for a calibration
                               // that is not a decorator. The loop below treats that as a setter
                               // this family does not offer.
                               auto& decorator = dynamic_cast<ICalibrationTransformatorDecorator&>(t);
                               decorator.SetDecoratedCalibMode(mode);
                           }});
        setters.push_back({"SetFunctionalConstants of mode " + m, [mode](ICalibrationTransformator& t) {
                               // Changes the mode on the constants and hands them back, a second
                               // way to change the mode besides SetCalibMode. The clone must
                               // follow the original on this path as well.
                               const auto constants = t.GetFunctionalConstants();
                               constants->SetCalibMode(mode);
                               t.SetFunctionalConstants(constants);
                           }});
    }
    for (const RoundTrip& row : RoundTrips()) {
        for (const Setter& setter : setters) {
            SCOPED_TRACE(std::string(row.name) + ", " + setter.name);
            // Built anew for each setter, so a change made by one setter, or left half done by a
            // refused one, cannot affect the next.
            const ICalibrationTransformatorPtr original = row.make();
            try {
                setter.apply(*original);
            } catch (const std::exception&) {
                continue;  // not offered by this family, or a mode it refuses
            }
            // The ASSERT below covers both a Clone that returns null and one that returns an
            // object of another interface.
            const auto clone = std::dynamic_pointer_cast<ICalibrationTransformator>(original->Clone());
            ASSERT_TRUE(clone);
            EXPECT_EQ(Conversions(clone), Conversions(original));
        }
    }

    // The reader's own case: an FTMS15 blob whose information block names mode 5 where the FTMS
    // block holds mode 1.
    Blob blob = Plain(Builder().createTransformatorIcr(4096, 1, 0, true, 100.0, 50.0, 0.5, 1e8, 1e6));
    // The mode stands 4 bytes into the 24-byte information block that ends this blob. The blob has
    // 84 bytes, so the block starts at 60 and the mode at 64.
    const std::size_t informationMode = blob.size() - 24 + 4;
    ASSERT_EQ(blob[informationMode], 1);
    // Changing this one byte makes the two blocks disagree. The reader must take the mode from the
    // information block, and a clone must keep it rather than fall back to the mode of the main
    // block.
    blob[informationMode] = 5;
    const auto read = Read(blob);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetCalibMode(), 5);
    EXPECT_EQ(Conversions(std::dynamic_pointer_cast<ICalibrationTransformator>(read->Clone())),
              Conversions(read));
}

// The 40-byte TOF block of these tests.
Blob TofBlock() { return ByteBuilder().F64(2.5).F64(0.5).F64(0.1).F64(1e4).F64(0.0).Take(); }

// Fixes the order of the reader's checks by their messages. With the unknown flag 2, a main block
// one byte short reports the short read, and only a complete block reports the unknown type. With
// flag 1 and no HPC data behind the block, the read again runs out.
TEST(CalibrationBlobReader, HpcFlagIsCheckedAfterTheMainBlock) {
    Blob tooShort = TofBlock();
    tooShort.pop_back();
    EXPECT_EQ(
        MessageOf<std::runtime_error>([&] { Read(CalibrationBlobBuilder(1, 2).Block(tooShort).Take()); }),
        kShortRead);
    EXPECT_EQ(
        MessageOf<std::runtime_error>([&] { Read(CalibrationBlobBuilder(1, 2).Block(TofBlock()).Take()); }),
        "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeFromBlob: Invalid "
        "serialization: transformator type unknown.");
    EXPECT_EQ(
        MessageOf<std::runtime_error>([&] { Read(CalibrationBlobBuilder(1, 1).Block(TofBlock()).Take()); }),
        kShortRead);
    // A type-1 blob that ends with its block is the TOF calibration.
    const auto tof = Read(CalibrationBlobBuilder(1).Block(TofBlock()).Take());
    ASSERT_TRUE(tof);
    // TofBlock() holds the same five numbers, in the same order, that Tof() passes to the factory,
    // so the two must compare equal. Change one and the other must follow.
    EXPECT_TRUE(tof->IsEqual(Tof()));
}

TEST(CalibrationBlobReader, ExtensionBlocksAndWhatMayFollowThem) {
    // Returns a new builder on each call, so that blocks added for one case do not show up in the
    // next.
    const auto plain = [] { return CalibrationBlobBuilder(1).Block(TofBlock()); };
    const auto withInformation = Read(plain().InformationBlock(3, 0).Take());
    ASSERT_TRUE(withInformation);
    // The TOF main block has no mode field of its own, so the 3 can only come from the information
    // block.
    EXPECT_EQ(withInformation->GetCalibMode(), 3);

    // The reader's general refusal of a temperature block: its size does not match what was read,
    // or the calibration in front of it takes no temperatures.
    const std::string dataInvalid =
        "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeExtension: Invalid "
        "serialization: data invalid. Was data written with newer software?";
    struct Case {
        const char* name;
        Blob blob;
        std::string message;
    };
    // A compensated TOF block (mode code 0) with its temperature.
    const Blob corrBlock = ByteBuilder().Bytes(TofBlock()).I32(0).F64(20.0).Take();
    const auto corr = [&] { return CalibrationBlobBuilder(3).Block(corrBlock).InformationBlock(-1, 0); };
    // Each case breaks one thing in an otherwise readable blob, and the exact message shows which
    // check caught it. In decimal, the magics in the texts are 0xBFAC = 49068 for the information
    // block, 0xCFA0 = 53152 for the plain temperature block and 0xCFA1 = 53153 for the reference
    // one. The last case puts the plain magic into a reference block, so the two kinds cannot
    // stand in for each other.
    const std::vector<Case> cases = {
        {"one byte after the information block", plain().InformationBlock().Block({0xA0}).Take(), kShortRead},
        {"wrong information magic", plain().InformationBlock(-1, 0, 0xBFAD).Take(),
         "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeExtension: invalid "
         "serialization: id unknown"},
        {"temperature block size leaving bytes",
         corr().TemperatureBlock(2, {20.0}).Block({0, 0, 0, 0}).Take(), dataInvalid},
        {"temperature block size pointing backwards",
         [&] {
             auto b = corr().TemperatureBlock(2, {20.0});
             // Overwrites the size field. The temperature block starts at 4 + 52 + 24 = 80, its
             // size is 4 bytes further on at 84, and a size of 4 would end the block inside its
             // own header.
             b.Raw().PatchU32(4 + 52 + 24 + 4, 4);
             return b.Take();
         }(),
         dataInvalid},
        {"temperature block size beyond the end",
         [&] {
             auto b = corr().TemperatureBlock(2, {20.0});
             // A size close to the 32-bit maximum. It must be refused as invalid data, even where
             // adding it to a position would wrap around in 32 bits.
             b.Raw().PatchU32(4 + 52 + 24 + 4, 0xFFFFFFF0u);
             return b.Take();
         }(),
         dataInvalid},
        {"temperature values beyond the end",
         [&] {
             auto b = corr().TemperatureBlock(2, {20.0});
             // This patches the value count at 80 + 12 = 92 and leaves the size alone. The reader
             // runs out of bytes and reports a short read, not invalid data.
             b.Raw().PatchU32(4 + 52 + 24 + 12, 0xFFFFFFF0u);
             return b.Take();
         }(),
         kShortRead},
        {"temperature block behind an uncompensated calibration",
         plain().InformationBlock().TemperatureBlock(2, {1.0}).Take(), dataInvalid},
        {"wrong temperature magic", corr().TemperatureBlock(2, {20.0}, 0xCFA2).Take(),
         "VerifyExtensionInfoHeader(const CALIB_EXTENSION_BLOCK_INFO& header): Magic number is not "
         "TOF_COR_CALIB_EXTENSION_BLOCK_MAGIC. Expected 53152 but m_Data.stHeader.usMagicNumber = 53154"},
        {"wrong reference information magic",
         CalibrationBlobBuilder(4)
             .Block(TofBlock())
             .Block({1, 2, 3, 4})
             .InformationBlock(-1, -1, 0x1234BFAD)
             .Take(),
         "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeRefExtension: invalid "
         "serialization: id unknown: Should be CALIB_EXTENSION_BLOCK_INFO_MAGIC (49068) but is 49069."},
        {"wrong reference temperature magic",
         CalibrationBlobBuilder(2)
             .Block(ByteBuilder().Bytes(TofBlock()).I32(1).Bytes({1, 2, 3, 4}).F64(20.0).F64(1.0).Take())
             .InformationBlock(-1, -1)
             .ReferenceTemperatureBlock(1, {20.0, 21.0}, {1.0}, 0xCFA0)
             .Take(),
         "Read(FileAccessPolicy& FileAccess): Magic number is not TOF_COR_CALIB_REF_EXTENSION_BLOCK_MAGIC. "
         "Expected 53153 but m_Data.stHeader.usMagicNumber = 53152"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { Read(c.blob); }), c.message) << c.name;
    }
    // The information magic is compared in its low 16 bits only.
    EXPECT_TRUE(Read(plain().InformationBlock(-1, 0, 0x7777BFAC).Take()));
}

TEST(CalibrationBlobReader, ArraysAreReadOnlyWithOffsetAndCount) {
    // A fast PSD block (mode 2) whose SPC list (array B) has a count but offset 0: it is skipped,
    // so the information block right behind the fixed part is read as such.
    const auto psd = [](uint32_t spcOffset, uint16_t spcCount) {
        ByteBuilder block;
        block.Bytes(ByteBuilder().F64(0.0).F64(1.0).F64(0.0).F64(1000.0).F64(0.0).Take());
        block.F64(1.0).F64(0.5).F64(1000.0).F64(900.0).I32(0).I32(2).I32(2);
        // Three 32-bit offsets, followed by the 16-bit counts. Only the second array's offset and
        // count are variable; the others stay 0, so those arrays count as absent.
        block.U32(0).U32(spcOffset).U32(0).U16(0).U16(spcCount).U16(0).U16(0);
        return CalibrationBlobBuilder(6).Block(block.Take()).InformationBlock(5, 0).Take();
    };
    const auto skipped = Read(psd(0, 5));
    ASSERT_TRUE(skipped);
    // Mode 5 comes from the information block and differs from the 2 in the main block. It can
    // only be found if the skipped array moved the read position by nothing.
    EXPECT_EQ(skipped->GetCalibMode(), 5);
    // With both an offset and a count the array is read, and offset 1000 lies far beyond the end
    // of this short blob.
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Read(psd(1000, 3)); }), kShortRead);
}

TEST(CalibrationBlobReader, ReferenceKeyComesFromTheBlob) {
    // The arguments are polarity 0, acquisition 2, scan 5 and level 1, all different, so a getter
    // that returns the wrong field is noticed.
    const auto key = Serializer().CreateRefCalibKey(Reference(Tof(), 0, 2, 5, 1));
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->IsValid());
    EXPECT_EQ(key->GetPolarity(), 0);
    EXPECT_EQ(key->GetAcquisitionMode(), 2);
    EXPECT_EQ(key->GetScanMode(), 5);
    EXPECT_EQ(key->GetMSMSLevel(), 1);
    // The value 255 in the polarity, or in the MS/MS level, makes the key invalid. A key object is
    // still returned, so callers must ask IsValid() as well as test the pointer.
    for (const Blob& blob : {Reference(Tof(), 255, 2, 5, 1), Reference(Tof2(), 0, 2, 5, 255)}) {
        const auto unknown = Serializer().CreateRefCalibKey(blob);
        ASSERT_TRUE(unknown);
        EXPECT_FALSE(unknown->IsValid());
    }
    // No key without mode information, none for an empty calibration; releasing ends the key.
    EXPECT_FALSE(Serializer().CreateRefCalibKey(Plain(Tof())));
    EXPECT_FALSE(Serializer().CreateRefCalibKey(Blob(4, 0xFF)));
    auto released = Serializer().CreateRefCalibKey(Reference(Tof()));
    // Releasing takes the caller's pointer by reference and empties it. The second call below
    // shows that releasing an empty pointer is accepted.
    Serializer().ReleaseRefCalibKey(released);
    EXPECT_FALSE(released);
    Serializer().ReleaseRefCalibKey(released);
}

TEST(CalibrationBlobReader, LegacyViewKeepsTheCalibrationAlive) {
    // The blob is a temporary that is gone after this statement, as is the calibration read from
    // it, unless the view holds on to what it needs.
    const auto view =
        Serializer().CreateCalibSerializationFromBlob(lumivane::test::StandardLinearCalibrationBlob());
    ASSERT_TRUE(view);
    Blob block;
    view->SerializeBlob(block);
    // The view writes the bare main block, 16 bytes for the two doubles, without the header and
    // the information block of a full blob.
    EXPECT_EQ(ToHex(block), ToHex(ByteBuilder().F64(100.0).F64(0.5).Take()));
    Serializer().ReleaseCalibSerialization(view);
    EXPECT_FALSE(Serializer().CreateCalibSerializationFromBlob(Blob(4, 0xFF)));
}

}  // namespace
