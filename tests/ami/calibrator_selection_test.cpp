// Which calibration Calibrator.ami gives a spectrum: its lock-mass calibration, its calibrator
// fitted to the reference calibrator of its polarity, or nothing; and the two steps that fit a
// calibrator to a reference of another or the same family.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_decorator.h"
#include "calibration-core/src/transformation/boundscheckers/calibration_transformator_bounds_checkers.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibrator-ami-reader/src/lib/ac_exception.h"
#include "calibrator-ami-reader/src/lib/calibrator_ami_reader.h"
#include "calibrator-ami-reader/src/lib/calibrator_helper.h"
#include "tests/ami/ami_test_helpers.h"
#include "tests/support/ami_builder.h"
#include "tests/support/calibration_blobs.h"
#include "tests/support/stub_transformator.h"
#include "tests/support/temp_folder.h"

namespace {

namespace C = qorv::calibration::Constants;
using lumivane::test::AmiBuilder;
using lumivane::test::AmiFile;
using lumivane::test::LinearCalibrationBlob;
using lumivane::test::LockMassC0;
using lumivane::test::LockMassCalibratorAmi;
using lumivane::test::StandardCalibratorAmi;
using lumivane::test::StandardLinearCalibrationBlob;
using lumivane::test::StubTransformator;
using lumivane::test::TempFolder;
using lumivane::test::ThrownText;
using lumivane::test::WriteCalibratorAmi;
using qorv::calibration::ICalibrationConstantsFunctionalTemperatureCompensation;
using qorv::calibration::ICalibrationConstantsFunctionalTOF1;
using qorv::calibration::ICalibrationTemperatureCompensator;
using qorv::calibration::ICalibrationTemperatureCompensatorPtr;
using qorv::calibration::ICalibrationTransformatorPtr;
using qorv::io::CACException;
using qorv::io::CalibratorAmiReader;
using qorv::io::CDataFileCalibrationOrganizer;
using qorv::io::CMSMSInfo;
using ::testing::HasSubstr;
using Polarity = CalibratorAmiReader::EPolarity;

/// A reader opened on the file `bytes`, in a folder of its own.
class OpenedReader {
public:
    // Writes the bytes into the folder and opens the reader on them. A failed open is recorded as
    // a test failure but does not stop the test, because the fatal ASSERT macros return from the
    // function and cannot be used in a constructor.
    explicit OpenedReader(const std::vector<uint8_t>& bytes) {
        const bool opened = m_reader.open(WriteCalibratorAmi(m_folder.Path(), bytes).string());
        EXPECT_TRUE(opened);
    }
    CalibratorAmiReader& operator*() { return m_reader; }
    CalibratorAmiReader* operator->() { return &m_reader; }
    // The reference points into the reader held here, so it must not outlive this object.
    const CDataFileCalibrationOrganizer& Organizer() const { return m_reader.GetOrganizer(); }

private:
    // Declared before the reader so that it is destroyed after it: members go in reverse order,
    // and the folder outlasts the reader that was opened on a file in it.
    TempFolder m_folder;
    CalibratorAmiReader m_reader;
};

/// A file whose organizer holds `references` (polarity, blob) in a list of version 0.3, or no
/// list at all when `withList` is false; no lock-mass entries.
std::vector<uint8_t> FileWithReferences(
    const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& references, bool withList = true) {
    AmiBuilder blob;
    blob.Head("CDataFileCalibrationOrganizer", 1, 2).Bool(withList);
    // The flag written just before tells the reader whether a list follows, so the two must agree.
    // A true flag with an empty list is a different file from a false flag with none.
    if (withList) blob.ReferenceList(references);
    // The closing false turns lock-mass calibrations off, so the references alone decide what a
    // spectrum gets.
    return AmiFile(blob.EmptyLockMassManager().Bool(false).Take());
}

/// The standard fixture calibration as the analysis stores it: m/z 100 + 0.5 index.
ICalibrationTransformatorPtr StoredCalibration() {
    // At index 10 this calibration gives 100 + 0.5 * 10 = 105, the value by which the tests below
    // recognize an unchanged calibrator.
    return qorv::io::ami::DeserializeCalibrationBlob(StandardLinearCalibrationBlob());
}

/// A transformator of the undefined family, which is never fitted to a reference.
class UndefinedFamily : public StubTransformator {
public:
    // The tests expect a calibrator that reports this number to come back untouched unless a
    // lock-mass entry replaces it.
    int GetCalibrationStrategy() const override { return 5; }
};

TEST(CalibratorSelection, ClosedReaderRefusesEveryRequest) {
    CalibratorAmiReader reader;
    ICalibrationTransformatorPtr calibrator = StoredCalibration();
    // A usable calibrator is passed, so the closed reader is the only reason to refuse.
    EXPECT_EQ(ThrownText<std::runtime_error>(
                  [&] { reader.getCalibrator(0, CalibratorAmiReader::ePositive, calibrator); }),
              "No Calibrator.ami opened.");
    ICalibrationTransformatorPtr reference;
    EXPECT_EQ(ThrownText<std::runtime_error>([&] {
                  // The organizer can be asked for even while the reader is closed; it is the
                  // lookup on it that throws.
                  reader.GetOrganizer().RetrieveReferenceCalibrator(CDataFileCalibrationOrganizer::ePositive,
                                                                    CMSMSInfo::eMSMSTypeNone, reference);
              }),
              "No Calibrator.ami opened.");
}

TEST(CalibratorSelection, StandardFileMovesTheStandardCalibrationByOne) {
    OpenedReader reader(StandardCalibratorAmi());
    const ICalibrationTransformatorPtr stored = StoredCalibration();
    for (const Polarity polarity : {CalibratorAmiReader::ePositive, CalibratorAmiReader::eNegative}) {
        // Copies the shared pointer and not the calibration, so both names refer to one object
        // until getCalibrator puts another in its place. That lets the test tell a replacement
        // from a change made in place.
        ICalibrationTransformatorPtr calibrator = stored;
        ASSERT_TRUE(reader->getCalibrator(7, polarity, calibrator));
        ASSERT_TRUE(calibrator);
        EXPECT_NE(calibrator, stored);
        // The replacement starts at 101 instead of 100 with the same step: 101 + 0.5 * 10 = 106
        // here, and 101 + 0.5 * 3 = 102.5 on the next line.
        EXPECT_DOUBLE_EQ(calibrator->IndexToMass(10), 106.0);
        EXPECT_DOUBLE_EQ(calibrator->DIndexToMass(3.0), 102.5);
    }
    // The stored calibration itself is not changed.
    EXPECT_DOUBLE_EQ(stored->IndexToMass(10), 105.0);
}

TEST(CalibratorSelection, ReferenceLookupByPolarity) {
    // In the file, 1 stands for negative polarity and 0 for positive. The cases expect a request
    // without polarity to take this entry as well.
    const std::vector<uint8_t> negativeOnly = FileWithReferences({{1, LinearCalibrationBlob(101.0, 0.5)}});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        Polarity polarity;
        bool replaced;
    } cases[] = {
        {"no reference list", FileWithReferences({}, false), CalibratorAmiReader::ePositive, false},
        {"an empty reference list", FileWithReferences({}), CalibratorAmiReader::ePositive, false},
        {"negative only, positive asked", negativeOnly, CalibratorAmiReader::ePositive, false},
        {"negative only, negative asked", negativeOnly, CalibratorAmiReader::eNegative, true},
        {"negative only, any polarity asked", negativeOnly, CalibratorAmiReader::eNoPolarity, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedReader reader(c.file);
        const ICalibrationTransformatorPtr stored = StoredCalibration();
        ICalibrationTransformatorPtr calibrator = stored;
        EXPECT_EQ(reader->getCalibrator(0, c.polarity, calibrator), c.replaced);
        // When nothing matches, the caller keeps the very same object and not a copy of it.
        EXPECT_EQ(calibrator == stored, !c.replaced);
        EXPECT_DOUBLE_EQ(calibrator->IndexToMass(10), c.replaced ? 106.0 : 105.0);
    }
}

TEST(CalibratorSelection, EmptyOrUndefinedCalibratorsAreNotFittedToReferences) {
    OpenedReader reader(StandardCalibratorAmi());
    ICalibrationTransformatorPtr empty;
    // With no calibrator there is nothing to fit to the reference, so the call answers false and
    // leaves the pointer null, although the file has a reference for this polarity.
    EXPECT_FALSE(reader->getCalibrator(0, CalibratorAmiReader::ePositive, empty));
    EXPECT_FALSE(empty);
    const ICalibrationTransformatorPtr undefined = std::make_shared<UndefinedFamily>();
    ICalibrationTransformatorPtr calibrator = undefined;
    EXPECT_FALSE(reader->getCalibrator(0, CalibratorAmiReader::ePositive, calibrator));
    EXPECT_EQ(calibrator, undefined);
}

TEST(CalibratorSelection, MatchingReferenceWithoutCalibrationKeepsTheCalibrator) {
    // The file's clean-up drops such entries; one added afterwards still decides the spectrum.
    OpenedReader reader(FileWithReferences({}));
    // The organizer is const here, yet the list reached through it can still be changed. The entry
    // gets polarity 0, positive, to match the request below.
    reader.Organizer().GetReferenceCalibrators()->Add(0, 0, nullptr);
    const ICalibrationTransformatorPtr stored = StoredCalibration();
    ICalibrationTransformatorPtr calibrator = stored;
    // True means that an entry decided the spectrum, not that the calibrator was replaced; a
    // caller who needs to know that has to compare pointers.
    EXPECT_TRUE(reader->getCalibrator(0, CalibratorAmiReader::ePositive, calibrator));
    EXPECT_EQ(calibrator, stored);
}

TEST(CalibratorSelection, LockMassCalibrationsWhenTheFileSaysToUseThem) {
    // The file has five entries, so spectra 0 to 4 have a calibration of their own.
    OpenedReader reader(LockMassCalibratorAmi(5));
    const auto& lockMass = reader.Organizer().GetLockMassCalibrationMgr();
    // The spectrum's own entry, shared with the file, also for a caller without calibration and
    // for one of the undefined family.
    const ICalibrationTransformatorPtr callers[] = {nullptr, StoredCalibration(),
                                                    std::make_shared<UndefinedFamily>()};
    for (const ICalibrationTransformatorPtr& given : callers) {
        ICalibrationTransformatorPtr calibrator = given;
        ASSERT_TRUE(reader->getCalibrator(3, CalibratorAmiReader::ePositive, calibrator));
        // The pointer is handed out without a copy, so a change made through it would reach the
        // calibration held by the organizer.
        EXPECT_EQ(calibrator, lockMass.GetCalibrationPtr(3));
        // Each entry has its own offset; at index 10 the step of 0.5 adds the 5.0.
        EXPECT_DOUBLE_EQ(calibrator->IndexToMass(10), LockMassC0(3) + 5.0);
    }
    ICalibrationTransformatorPtr calibrator = StoredCalibration();
    // A spectrum past the end of a list in use is an error and does not fall back to the
    // reference, unlike an empty entry inside the list.
    EXPECT_EQ(ThrownText<std::out_of_range>(
                  [&] { reader->getCalibrator(10, CalibratorAmiReader::ePositive, calibrator); }),
              "Spectrum number out of range.");
    // Spectrum 5 is the first one past the five entries, so this checks the boundary itself, where
    // 10 lies well beyond it.
    EXPECT_EQ(ThrownText<std::out_of_range>(
                  [&] { reader->getCalibrator(5, CalibratorAmiReader::ePositive, calibrator); }),
              "Spectrum number out of range.");
}

TEST(CalibratorSelection, UnusedLockMassListIsIgnoredEvenBeyondItsEnd) {
    // The file marks its five entries as unused: spectra 3 and 10 alike get the reference.
    OpenedReader reader(LockMassCalibratorAmi(5, false));
    // Makes sure the entries were loaded; without them the results below would say nothing about
    // the use-lock-mass flag.
    ASSERT_TRUE(reader.Organizer().GetLockMassCalibrationMgr().HasCalibrations());
    // Spectrum 3 has an entry that must be passed over, and spectrum 10 would throw if the list
    // were consulted.
    for (const uint32_t spectrum : {3u, 10u}) {
        ICalibrationTransformatorPtr calibrator = StoredCalibration();
        ASSERT_TRUE(reader->getCalibrator(spectrum, CalibratorAmiReader::ePositive, calibrator));
        EXPECT_DOUBLE_EQ(calibrator->IndexToMass(10), 106.0);
    }
}

TEST(CalibratorSelection, EmptyLockMassEntryFallsBackToTheReference) {
    AmiBuilder blob;
    // Two entries, the second of them empty: spectrum 1 lies inside the list, so there is no range
    // error, but it finds no calibration there.
    blob.Head("CDataFileCalibrationOrganizer", 1, 2)
        .Bool(true)
        .ReferenceList({{0, LinearCalibrationBlob(101.0, 0.5)}})
        .LockMassManager({LinearCalibrationBlob(LockMassC0(0), 0.5), {}})
        .Bool(true);
    OpenedReader reader(AmiFile(blob.Take()));
    ICalibrationTransformatorPtr calibrator = StoredCalibration();
    ASSERT_TRUE(reader->getCalibrator(1, CalibratorAmiReader::ePositive, calibrator));
    EXPECT_DOUBLE_EQ(calibrator->IndexToMass(10), 106.0);
    // Without a calibration of its own and with no lock-mass entry, nothing.
    ICalibrationTransformatorPtr empty;
    EXPECT_FALSE(reader->getCalibrator(1, CalibratorAmiReader::ePositive, empty));
    EXPECT_FALSE(empty);
}

// Transformators of the TOF families, built from their constants.

ICalibrationTransformatorPtr Build(qorv::calibration::ICalibrationConstantsFunctionalPtr functional,
                                   double timeDelay = 3.0, double timeBase = 2.0) {
    // Joins the formula, held in the functional constants, with the time axis, held in the
    // physical ones, so that tests can check where a fitted calibrator got each half. The strategy
    // number follows from the functional constants: TOF gives 1, compensated TOF 9, TOF2 12 and
    // compensated TOF2 13.
    return qorv::calibration::CreateCalibrationTransformatorFactory()->createTransformator(
        std::move(functional), C::CreateCalibrationConstantsPhysicalTOF(timeDelay, timeBase));
}

ICalibrationTransformatorPtr Tof(double c1) {
    return Build(C::CreateCalibrationConstantsFunctionalTOF1(0.0, c1, 0.0));
}

ICalibrationTransformatorPtr CompensatedTof(double c1, std::vector<double> temperatures,
                                            std::vector<double> factors = {}) {
    // The closing 2 is the compensation mode. The references below are given factors along with
    // their temperatures, while a spectrum's own calibration can do with temperatures alone.
    return Build(C::CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(
        0.0, c1, 0.0, temperatures, factors, 2));
}

ICalibrationTransformatorPtr Tof2(double c1) {
    // Delay 0 and base 1 differ from Build's defaults 3 and 2, so the axis of this calibrator can
    // be told from that of one built with the defaults.
    return Build(C::CreateCalibrationConstantsFunctionalTOF2(0.0, c1, 0.0, 0.0, 0.0), 0.0, 1.0);
}

ICalibrationTransformatorPtr CompensatedTof2(double c1, std::vector<double> temperatures,
                                             std::vector<double> factors = {}) {
    return Build(C::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(0.0, c1, 0.0, 0.0, 0.0,
                                                                                    temperatures, factors, 2),
                 0.0, 1.0);
}

qorv::calibration::ICalibrationConstantsFunctionalTemperatureCompensationPtr Compensation(
    const ICalibrationTransformatorPtr& t) {
    // Gives null when the constants carry no temperature compensation, so callers assert the
    // result before they use it.
    return std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(
        t->GetFunctionalConstants());
}

bool IsDecorated(const ICalibrationTransformatorPtr& t) {
    // The cast succeeds for a wrapper such as the bounds checker and gives null for a bare
    // transformator.
    return std::dynamic_pointer_cast<qorv::calibration::ICalibrationTransformatorDecorator>(t) != nullptr;
}

/// An organizer opened on a file with an empty reference list, then given `reference` for
/// both polarities.
class FamilyFixture {
public:
    // The list in the file is empty but must be present: a file without one gives a null list, and
    // the Add in the body would have nothing to work on. Polarity 2 makes the entry match both
    // polarities.
    explicit FamilyFixture(const ICalibrationTransformatorPtr& reference) : m_reader(FileWithReferences({})) {
        m_reader.Organizer().GetReferenceCalibrators()->Add(2, 0, reference);
    }
    bool Fit(ICalibrationTransformatorPtr& calibrator) {
        // Lock-mass calibrations are off in this file, so the spectrum number has no influence on
        // the result.
        return m_reader->getCalibrator(0, CalibratorAmiReader::ePositive, calibrator);
    }
    const CDataFileCalibrationOrganizer& Organizer() const { return m_reader.Organizer(); }

private:
    OpenedReader m_reader;
};

TEST(CalibratorSelection, SameFamilyTakesTheReferencesFormulaOverTheSpectrumsAxis) {
    const ICalibrationTransformatorPtr reference = Tof2(2e11);
    FamilyFixture file(reference);
    // Built with the default delay 3 and base 2, while the reference has 0 and 1; without this
    // difference the checks of the physical constants could not tell the two apart.
    const ICalibrationTransformatorPtr own =
        Build(C::CreateCalibrationConstantsFunctionalTOF2(0.0, 1e12, 0.0, 0.0, 0.0));
    ICalibrationTransformatorPtr calibrator = own;
    ASSERT_TRUE(file.Fit(calibrator));
    EXPECT_EQ(calibrator->GetCalibrationStrategy(), 12);
    // The result is a mix: the formula with c1 = 2e11 comes from the reference, the time axis from
    // the spectrum's own calibration.
    EXPECT_TRUE(calibrator->GetFunctionalConstants()->IsEqual(reference->GetFunctionalConstants()));
    EXPECT_TRUE(calibrator->GetPhysicalConstants()->IsEqual(own->GetPhysicalConstants()));
    EXPECT_FALSE(calibrator->GetPhysicalConstants()->IsEqual(reference->GetPhysicalConstants()));
}

TEST(CalibratorSelection, FamiliesWithoutConversionKeepTheCalibrator) {
    struct Case {
        const char* name;
        ICalibrationTransformatorPtr reference;
        ICalibrationTransformatorPtr calibrator;
    } cases[] = {
        {"TOF compensated reference, TOF2 calibrator", CompensatedTof(2e11, {27.0}, {50.0}), Tof2(1e12)},
        {"TOF compensated reference, TOF calibrator", CompensatedTof(2e11, {27.0}, {50.0}), Tof(1e12)},
        {"TOF2 compensated reference, TOF2 calibrator", CompensatedTof2(2e11, {27.0}, {50.0}), Tof2(1e12)},
        {"Linear reference, TOF calibrator",
         qorv::io::ami::DeserializeCalibrationBlob(LinearCalibrationBlob(101.0, 0.5)), Tof(1e12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyFixture file(c.reference);
        ICalibrationTransformatorPtr calibrator = c.calibrator;
        // The answer is still true because a reference for the polarity exists; only the unchanged
        // pointer shows that no fit took place.
        EXPECT_TRUE(file.Fit(calibrator));
        EXPECT_EQ(calibrator, c.calibrator);
    }
}

TEST(CalibratorSelection, CompensatedTof2CalibratorIsAdaptedToACompensatedTofReference) {
    // Reference measured at 27 degrees with factor 50; the spectrum at 25: f = 1.0001.
    const ICalibrationTransformatorPtr reference = CompensatedTof(2e11, {27.0}, {50.0});
    FamilyFixture file(reference);
    // Has a temperature but no factors of its own; the factor 50 used in the fit comes from the
    // reference.
    const ICalibrationTransformatorPtr own = CompensatedTof2(1e12, {25.0});
    ICalibrationTransformatorPtr calibrator = own;
    ASSERT_TRUE(file.Fit(calibrator));
    ASSERT_TRUE(calibrator);
    // The calibrator began as strategy 13 and takes on 9, that of the reference.
    EXPECT_EQ(calibrator->GetCalibrationStrategy(), 9);
    const auto constants = Compensation(calibrator);
    ASSERT_TRUE(constants);
    EXPECT_EQ(constants->GetTemperatures(), std::vector<double>{25.0});
    // Both inputs were built with mode 2, so the 1 is a product of the fit and not carried over.
    EXPECT_EQ(constants->GetCompensationMode(), 1);
    // The two degrees between 27 and 25 times the factor 50 make 100 millionths, so c1 becomes
    // 2e11 * 1.0001 = 200020000000. The tolerance of 1.0 is far below this shift of 20000000.
    EXPECT_NEAR(std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF1>(constants)->GetC1(),
                2e11 * 1.0001, 1.0);
    EXPECT_TRUE(calibrator->GetPhysicalConstants()->IsEqual(own->GetPhysicalConstants()));
    // The organizer's compensator is a prototype that never takes a reference itself.
    EXPECT_FALSE(file.Organizer().GetTemperatureCompensator()->GetReferenceCalibrator());
}

TEST(CalibratorSelection, FailedTemperatureAdaptationNamesTheInvalidCalibration) {
    // Two reference temperatures against one measured temperature.
    FamilyFixture file(CompensatedTof2(2e11, {27.0, 30.0}, {50.0, 10.0}));
    // Both sides are compensated TOF2, so no conversion between families is needed and the failure
    // comes from the adaptation itself.
    const ICalibrationTransformatorPtr own = CompensatedTof2(1e12, {25.0});
    ICalibrationTransformatorPtr calibrator = own;
    const std::string text = ThrownText<CACException>([&] { file.Fit(calibrator); });
    // Only the start and the end of the text are compared; the sizes reported in between are left
    // open.
    EXPECT_THAT(text,
                HasSubstr("CACException The analysis contains invalid internal data. The internal "
                          "calibration information is invalid. Please reload the raw data. (Hint: "
                          "'CalibrationConstantsFunctionalTOF2TemperatureCompensation::AdaptToReference: "
                          "Parameter vectors have inappropriate size: "));
    EXPECT_THAT(text, HasSubstr("temperatureFactors.size() = 2')  0"));
    // A failed fit must not leave a half-changed result: the caller still holds its own
    // calibration.
    EXPECT_EQ(calibrator, own);
}

TEST(ConvertCalibratorToStrategy, ConvertsOrRebuildsOnlyTheListedPairs) {
    // An index-bounds checker around each TOF calibrator: a rebuild leaves it out.
    const auto bounded = [](const ICalibrationTransformatorPtr& t) -> ICalibrationTransformatorPtr {
        // The wrapper makes a rebuild visible. A plain TOF calibrator keeps strategy 1 when it is
        // rebuilt, so only the lost decorator and the new pointer show that something happened.
        return std::make_shared<
            qorv::calibration::Transformation::CalibrationTransformatorIndexBoundsChecker>(t, 0.0, 1000.0);
    };
    struct Case {
        const char* name;
        int reference;
        ICalibrationTransformatorPtr calibrator;
        bool converted;
        // This need not equal the requested strategy: references 12 and 13 leave a compensated TOF
        // calibrator at 9 and a plain one at 1, the family each already had.
        int strategy;  // afterwards
    } cases[] = {
        {"9 from compensated TOF2", 9, bounded(CompensatedTof2(1e12, {25.0, 26.0}, {1.0, 2.0})), true, 9},
        {"12 from compensated TOF", 12, bounded(CompensatedTof(1e12, {25.0})), true, 9},
        {"13 from compensated TOF", 13, bounded(CompensatedTof(1e12, {25.0})), true, 9},
        {"12 from TOF", 12, bounded(Tof(1e12)), true, 1},
        {"13 from TOF", 13, bounded(Tof(1e12)), true, 1},
        {"9 from TOF2", 9, bounded(Tof2(1e12)), false, 12},
        {"9 from TOF", 9, bounded(Tof(1e12)), false, 1},
        {"12 from compensated TOF2", 12, bounded(CompensatedTof2(1e12, {25.0})), false, 13},
        {"1 from TOF2", 1, bounded(Tof2(1e12)), false, 12},
        {"4 from TOF", 4, bounded(Tof(1e12)), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ICalibrationTransformatorPtr calibrator = c.calibrator;
        EXPECT_EQ(qorv::io::ami::ConvertCalibratorToStrategy(c.reference, calibrator), c.converted);
        EXPECT_EQ(calibrator->GetCalibrationStrategy(), c.strategy);
        // A refused pair leaves the pointer alone, so the bounds checker stays in place; a
        // converted one is a new, undecorated object.
        EXPECT_EQ(calibrator == c.calibrator, !c.converted);
        EXPECT_EQ(IsDecorated(calibrator), !c.converted);
        if (c.converted) {
            // The time axis belongs to the spectrum and has to survive the change of formula.
            EXPECT_TRUE(calibrator->GetPhysicalConstants()->IsEqual(c.calibrator->GetPhysicalConstants()));
        }
    }

    // The TOF constants of a compensated TOF2 calibrator: c0 to c2 and the compensation data.
    ICalibrationTransformatorPtr calibrator =
        Build(C::CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(
            0.5, 1e12, 3.0, 0.0, 0.0, {25.0, 26.0}, {1.0, 2.0}, 3));
    // The constants carried over have distinct values, so a swap would show, and mode 3 differs
    // from the 2 of the helpers, so a fixed mode would be noticed. The last two TOF2 constants, 0
    // here, have no place in the TOF form, which takes only three.
    ASSERT_TRUE(qorv::io::ami::ConvertCalibratorToStrategy(9, calibrator));
    const auto constants = Compensation(calibrator);
    ASSERT_TRUE(constants);
    const auto tof = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTOF1>(constants);
    EXPECT_EQ(tof->GetC0(), 0.5);
    EXPECT_EQ(tof->GetC1(), 1e12);
    EXPECT_EQ(tof->GetC2(), 3.0);
    EXPECT_EQ(constants->GetTemperatures(), (std::vector<double>{25.0, 26.0}));
    EXPECT_EQ(constants->GetCorrectionFactors(), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(constants->GetCompensationMode(), 3);
}

/// A compensator whose reference step or adaptation fails with the given exception.
class FailingCompensator : public ICalibrationTemperatureCompensator {
public:
    // Each value selects the one step that throws; the other step then passes without doing
    // anything.
    enum class Step { kSetReference, kAdapt };
    explicit FailingCompensator(Step step) : m_step(step) {}

    qorv::calibration::ICloneablePtr Clone() const override {
        // The copy takes m_step along, so the failure still occurs if the code under test works on
        // a clone and not on the object it was given.
        return std::make_shared<FailingCompensator>(*this);
    }
    ICalibrationTransformatorPtr GetReferenceCalibrator() const override { return nullptr; }
    void SetReferenceCalibrator(ICalibrationTransformatorPtr) override {}
    std::vector<double> GetReferenceTemperatures() const override { return {}; }
    void SetReferenceTemperatures(const std::vector<double>&) override {}
    std::vector<double> GetTemperatureFactors() const override { return {}; }
    void SetTemperatureFactors(const std::vector<double>&) override {}
    qorv::calibration::IMeasurementModeInfoPtr GetReferenceMeasurementModeInfo() const override {
        return nullptr;
    }
    void SetReferenceMeasurementModeInfo(qorv::calibration::IMeasurementModeInfoPtr) override {}
    ICalibrationTransformatorPtr Compensate(ICalibrationTransformatorPtr) const override {
        // Both steps throw the same exception type, so the type cannot be what decides whether a
        // failure is rewritten; only the step differs.
        if (m_step == Step::kAdapt) throw std::invalid_argument("adapt failed");
        return nullptr;
    }
    void InitializeFromReference(ICalibrationTransformatorPtr) override {
        // When the adaptation is the step to fail, the reference is accepted silently so that the
        // call can get as far as Compensate.
        if (m_step == Step::kSetReference) throw std::invalid_argument("reference refused");
    }

private:
    Step m_step;
};

TEST(AdaptCalibratorToReference, OnlyTheAdaptationFailureBecomesTheHint) {
    // Both calibrators are compensated TOF, strategy 9, so they already belong to one family and
    // the outcome depends on the compensator alone.
    const ICalibrationTransformatorPtr reference = CompensatedTof(2e11, {27.0}, {50.0});
    const ICalibrationTransformatorPtr own = CompensatedTof(1e12, {25.0});
    ICalibrationTransformatorPtr calibrator = own;
    const ICalibrationTemperatureCompensatorPtr adaptFails =
        std::make_shared<FailingCompensator>(FailingCompensator::Step::kAdapt);
    EXPECT_EQ(
        ThrownText<CACException>(
            [&] { qorv::io::ami::AdaptCalibratorToReference(calibrator, reference, adaptFails); }),
        "CACException The analysis contains invalid internal data. The internal calibration information "
        "is invalid. Please reload the raw data. (Hint: 'adapt failed')  0");
    EXPECT_EQ(calibrator, own);

    const ICalibrationTemperatureCompensatorPtr referenceFails =
        std::make_shared<FailingCompensator>(FailingCompensator::Step::kSetReference);
    // Written out instead of using ThrownText, because a CACException has to be reported as a
    // failure of its own: the reference step must let its exception through unchanged.
    try {
        qorv::io::ami::AdaptCalibratorToReference(calibrator, reference, referenceFails);
        ADD_FAILURE() << "nothing thrown";
    } catch (const CACException&) {
        ADD_FAILURE() << "the reference step's failure was rewritten";
    } catch (const std::invalid_argument& e) {
        // The bare text is expected, without the CACException prefix and without the hint that
        // wraps an adaptation failure.
        EXPECT_STREQ(e.what(), "reference refused");
    }
    EXPECT_EQ(calibrator, own);
}

}  // namespace
