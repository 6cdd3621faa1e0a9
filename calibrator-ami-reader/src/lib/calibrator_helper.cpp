#include "calibrator-ami-reader/src/lib/calibrator_helper.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/calibration_strategy.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof2.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_tof.h"
#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"
#include "calibration-core/src/transformation/factory/calibration_transformator_factory.h"
#include "calibrator-ami-reader/src/lib/ac_exception.h"
#include "foundation/binaryio/src/lib/record_framing.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace io {
namespace ami {

namespace {

const MagicNumber& ReferenceCalibratorTag() {
    static const MagicNumber tag("ReferenceCalibrator");
    return tag;
}

const MagicNumber& DateTimeTziTag() {
    static const MagicNumber tag("CDateTimeTZI");
    return tag;
}

const MagicNumber& DateTimeTag() {
    static const MagicNumber tag("CDateTime");
    return tag;
}

/// The serialization factory of every calibration in the file. It keeps no state of its own
/// and its operations are const, so one instance serves every read.
const calibration::ICalibrationTransformatorFactorySerialization& SerializationFactory() {
    static const calibration::ICalibrationTransformatorFactorySerializationPtr factory =
        calibration::CreateCalibrationTransformatorFactorySerialization();
    return *factory;
}

template <class T>
T ReadValue(IBinaryBase& in) {
    T value{};
    in >> value;
    return value;
}

template <class T>
std::vector<T> ReadArray(IBinaryBase& in) {
    std::vector<T> values;
    in >> values;
    return values;
}

}  // namespace

void ReadTypeTag(IBinaryBase& in, const MagicNumber& tag) { in >> tag; }

VersionNumber ReadVersion(IBinaryBase& in) { return ReadValue<VersionNumber>(in); }

bool IsOneOf(const VersionNumber& version, std::initializer_list<VersionNumber> accepted) {
    for (const VersionNumber& candidate : accepted) {
        if (version == candidate) return true;
    }
    return false;
}

uint32_t ReadU32(IBinaryBase& in) { return ReadValue<uint32_t>(in); }

int32_t ReadI32(IBinaryBase& in) { return ReadValue<int32_t>(in); }

double ReadF64(IBinaryBase& in) { return ReadValue<double>(in); }

bool ReadBool(IBinaryBase& in) { return ReadValue<bool>(in); }

std::string ReadString(IBinaryBase& in) { return ReadValue<std::string>(in); }

std::vector<uint8_t> ReadByteArray(IBinaryBase& in) { return ReadArray<uint8_t>(in); }

std::vector<double> ReadDoubleArray(IBinaryBase& in) { return ReadArray<double>(in); }

std::vector<uint32_t> ReadU32Array(IBinaryBase& in) { return ReadArray<uint32_t>(in); }

std::vector<float> ReadF32Array(IBinaryBase& in) { return ReadArray<float>(in); }

void SkipTimeStamp(IBinaryBase& in) {
    in >> DateTimeTziTag() >> binaryio::expected(VersionNumber(1, 0));
    in >> DateTimeTag() >> binaryio::expected(VersionNumber(1, 0));
    // Milliseconds of the minute, minute, hour, day, month, year, has-offset, offset.
    uint8_t skipped[2 + 4 + 2 + 1 + 2];
    in.doRead(skipped, sizeof skipped);
}

calibration::ICalibrationTransformatorPtr DeserializeCalibrationBlob(const std::vector<uint8_t>& blob) {
    return SerializationFactory().DeserializeFromBlob(blob);
}

calibration::ICalibrationTransformatorPtr DeserializeCalibrationText(const std::string& text) {
    return SerializationFactory().DeserializeFromString(text);
}

void ReadBlobTransformator(IBinaryBase& in, calibration::ICalibrationTransformatorPtr& target) {
    const std::vector<uint8_t> blob = ReadByteArray(in);
    try {
        target = DeserializeCalibrationBlob(blob);
    } catch (const std::exception&) {
        // A calibration that cannot be read is treated as absent: the rest of the file stays
        // usable.
    }
}

bool DeserializeReferenceCalibrator(IBinaryBase& in, calibration::ICalibrationTransformatorPtr& target) {
    static const logging::Logger logger = AmiLogger("qorv.io.amiReader.deserializeReferenceCalibrator");
    ReadTypeTag(in, ReferenceCalibratorTag());
    const VersionNumber version = ReadVersion(in);
    logging::LogStream(logger, logging::Level::DEBUG) << "version = " << version.toString();

    const VersionNumber blobForm(1, 0);
    const VersionNumber textForm(0, 2);
    if (blobForm < version) return false;
    if (version == blobForm) {
        ReadBlobTransformator(in, target);
        return target != nullptr;
    }
    target.reset();
    if (textForm < version) QORV_THROW_WITH_TRACE(std::runtime_error("Shouldn't happen."));
    if (version == VersionNumber(0, 1)) QORV_THROW_WITH_TRACE(std::runtime_error("Untested code path."));
    if (version == textForm) {
        const std::string text = ReadString(in);
        logging::LogStream(logger, logging::Level::TRACE) << "trying to deserialize: " << text;
        try {
            target = DeserializeCalibrationText(text);
        } catch (const std::runtime_error& e) {
            // The analysis software stores transformators of the undefined family (5) in this
            // form, which the text reader refuses; they are never used for recalibration.
            logging::LogStream(logger, logging::Level::DEBUG)
                << "Failed to deserialize reference transformator."
                << " calibration-core exception: " << e.what()
                << " - assuming this is because we were trying to deserialize an undefined (5) "
                   "transformator which is not needed anyway.";
            target.reset();
        }
    }
    return target != nullptr;
}

namespace {

namespace strategy = calibration::Strategy;
using calibration::ICalibrationConstantsFunctionalPtr;
using calibration::ICalibrationConstantsPhysicalPtr;
using calibration::ICalibrationTransformatorPtr;

bool IsTemperatureCompensated(int calibrationStrategy) {
    return calibrationStrategy == strategy::TOFTemperatureCompensation ||
           calibrationStrategy == strategy::TOF2TemperatureCompensation;
}

/// A new transformator from two constants objects, through a factory of its own.
ICalibrationTransformatorPtr BuildTransformator(ICalibrationConstantsFunctionalPtr functional,
                                                ICalibrationConstantsPhysicalPtr physical) {
    return calibration::CreateCalibrationTransformatorFactory()->createTransformator(std::move(functional),
                                                                                     std::move(physical));
}

/// `calibrator` rebuilt from its own constants, its functional constants taken through the view
/// `Functional`.
template <class Functional>
ICalibrationTransformatorPtr RebuildAs(const ICalibrationTransformatorPtr& calibrator) {
    return BuildTransformator(std::dynamic_pointer_cast<Functional>(calibrator->GetFunctionalConstants()),
                              std::dynamic_pointer_cast<calibration::ICalibrationConstantsPhysicalTOF>(
                                  calibrator->GetPhysicalConstants()));
}

/// The TOF calibrator of a temperature-compensated TOF2 one: the first three coefficients and the
/// compensation data carried over; empty when the constants lack either view or there are no
/// physical constants.
ICalibrationTransformatorPtr CompensatedTof2AsTof(const ICalibrationTransformatorPtr& calibrator) {
    const ICalibrationConstantsFunctionalPtr functional = calibrator->GetFunctionalConstants();
    const auto tof2 = std::dynamic_pointer_cast<calibration::ICalibrationConstantsFunctionalTOF2>(functional);
    const auto compensation =
        std::dynamic_pointer_cast<calibration::ICalibrationConstantsFunctionalTemperatureCompensation>(
            functional);
    ICalibrationConstantsPhysicalPtr physical = calibrator->GetPhysicalConstants();
    if (!tof2 || !compensation || !physical) return nullptr;
    return BuildTransformator(
        calibration::Constants::CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(
            tof2->GetC0(), tof2->GetC1(), tof2->GetC2(), compensation->GetTemperatures(),
            compensation->GetCorrectionFactors(), compensation->GetCompensationMode()),
        std::move(physical));
}

}  // namespace

bool ConvertCalibratorToStrategy(int referenceStrategy, ICalibrationTransformatorPtr& calibrator) {
    if (!calibrator) return false;
    const int own = calibrator->GetCalibrationStrategy();
    if (referenceStrategy == strategy::TOFTemperatureCompensation &&
        own == strategy::TOF2TemperatureCompensation) {
        ICalibrationTransformatorPtr converted = CompensatedTof2AsTof(calibrator);
        if (!converted) return false;
        calibrator = std::move(converted);
        return true;
    }
    // A TOF2 reference takes the TOF calibrator as it is; the rebuild only strips what decorates
    // it, so the reference's constants meet the bare TOF transformator.
    const bool tof2Reference =
        referenceStrategy == strategy::TOF2 || referenceStrategy == strategy::TOF2TemperatureCompensation;
    if (tof2Reference && own == strategy::TOFTemperatureCompensation) {
        calibrator =
            RebuildAs<calibration::ICalibrationConstantsFunctionalTemperatureCompensation>(calibrator);
        return true;
    }
    if (tof2Reference && own == strategy::TOF) {
        calibrator = RebuildAs<calibration::ICalibrationConstantsFunctionalTOF1>(calibrator);
        return true;
    }
    return false;
}

void AdaptCalibratorToReference(ICalibrationTransformatorPtr& calibrator,
                                const ICalibrationTransformatorPtr& reference,
                                const calibration::ICalibrationTemperatureCompensatorPtr& compensator) {
    if (IsTemperatureCompensated(reference->GetCalibrationStrategy())) {
        // A clone per call: the prototype stays empty and calls never share a compensator.
        const calibration::ICalibrationTemperatureCompensatorPtr clone =
            calibration::CloneShared(compensator);
        clone->InitializeFromReference(reference);
        ICalibrationTransformatorPtr adapted;
        try {
            adapted = clone->Compensate(calibrator);
        } catch (const std::exception& e) {
            // Temperatures or factors that do not fit the reference come from the analysis's own
            // calibration, which only reloading the raw data can repair.
            QORV_THROW_WITH_TRACE(CACException(
                std::string("The analysis contains invalid internal data. The internal calibration "
                            "information is invalid. Please reload the raw data. (Hint: '") +
                    e.what() + "')",
                "", 0));
        }
        calibrator = std::move(adapted);
        return;
    }
    calibrator = BuildTransformator(reference->GetFunctionalConstants(), calibrator->GetPhysicalConstants());
}

logging::Logger AmiLogger(const char* name) { return logging::Logger::getLogger(name); }

}  // namespace ami
}  // namespace io
}  // namespace qorv
