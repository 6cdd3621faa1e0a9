// The two blob forms of a calibration: header, the transformator's own block (and HPC block), the
// information block and, for temperature-compensated TOF calibrations, the temperature block.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/calibration_strategy.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_bounds_checker.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_decorator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_hpc.h"
#include "calibration-core/src/legacycalibration/serialization/calib_blob_write_access.h"
#include "calibration-core/src/legacycalibration/serialization/calib_extension_blocks.h"
#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util_extensions.h"
#include "calibration-core/src/transformation/modeinfo/measurement_mode_info.h"
#include "calibration-core/src/utilities/calibration_utilities.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

namespace legacy = nrxlegacy::CALIBRATION;

template <class Bytes>
void Write(legacy::CalibBlobWriteAccess& access, const Bytes& bytes) {
    legacy::CalibratorUtil::WriteAndThrow(access, bytes.data(), bytes.size());
}

const ICalibrationSerializationTransformators& SerializationOf(const ICalibrationTransformatorPtr& t) {
    const auto* serialization = dynamic_cast<const ICalibrationSerializationTransformators*>(t.get());
    if (serialization == nullptr) {
        QORV_THROW_WITH_TRACE(
            std::invalid_argument("qorv::calibration::CalibrationTransformatorFactorySerialization::"
                                  "SerializeToBlob: transformer is "
                                  "not of type ICalibrationSerializationTransformators"));
    }
    return *serialization;
}

// The header's block type. An FTMS calibration whose constants carry their flag reports 258, a type
// that reads back as no calibration; its block is the FTMS block (the flag stays inside it), so the
// header announces 257.
std::uint16_t HeaderBlockType(const ICalibrationSerializationTransformators& serialization) {
    const std::uint16_t type = serialization.GetLegacyCalibrationType();
    return type == legacy::kLegacyTypeFTMSAlternate ? legacy::kLegacyTypeFTMS : type;
}

void WriteHeader(legacy::CalibBlobWriteAccess& access, std::uint16_t blockType, bool hpc) {
    legacy::CALIBRATION_CONTENT_HEADER header;
    header.blockType = blockType;
    header.hpcFlag = hpc ? 1 : 0;
    Write(access, header.ToBytes());
}

// The calibration mode one decorator level down, as the plain form stores it: 0 for the Vorm
// families; otherwise the chained mode of the decorator below a bounds checker or HPC layer (or of
// the transformator itself), 0 when that is no decorator.
std::int32_t InnerCalibMode(const ICalibrationTransformatorPtr& t) {
    const int strategy = t->GetCalibrationStrategy();
    if (strategy == Strategy::Vorm || strategy == Strategy::Vorm2) {
        return 0;
    }
    ICalibrationTransformatorPtr look = t;
    if (std::dynamic_pointer_cast<ICalibrationTransformatorIndexBoundsChecker>(t) ||
        std::dynamic_pointer_cast<ICalibrationTransformatorRawBoundsChecker>(t) ||
        std::dynamic_pointer_cast<ICalibrationTransformatorHPC>(t)) {
        look = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(t)->GetDecoratedTransformator();
    }
    const auto decorator = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(look);
    return decorator ? decorator->GetDecoratedCalibMode() : 0;
}

void WriteInformation(legacy::CalibBlobWriteAccess& access, std::int32_t calibMode, std::int32_t innerMode) {
    legacy::CALIB_EXTENSION_BLOCK_INFO info;
    info.calibMode = calibMode;
    info.innerCalibMode = innerMode;
    Write(access, info.ToBytes());
}

ICalibrationConstantsFunctionalTemperatureCompensationPtr CompensationOf(
    const ICalibrationTransformatorPtr& t) {
    if (t->GetCalibrationStrategy() != Strategy::TOFTemperatureCompensation) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(
        t->GetFunctionalConstants());
}

const std::vector<unsigned char> kEmptyCalibration = {0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

void CalibrationTransformatorFactorySerialization::SerializeToBlob(ICalibrationTransformatorPtr transformator,
                                                                   std::vector<unsigned char>& blob) const {
    blob.clear();
    if (!transformator) {
        blob = kEmptyCalibration;
        return;
    }
    const bool hpc = Utilities::CreateCalibrationUtilities()->HasHPCTransformator(transformator);
    if (transformator->GetMeasurementModeInfo()) {
        QORV_THROW_WITH_TRACE(std::logic_error(
            "invalid serialization: a reference transformator is serialized as a normal one"));
    }
    const ICalibrationSerializationTransformators& serialization = SerializationOf(transformator);
    std::vector<unsigned char> out;
    legacy::CalibBlobWriteAccess access(out);
    WriteHeader(access, HeaderBlockType(serialization), hpc);
    serialization.SerializeToBlob(out);
    WriteInformation(access, transformator->GetCalibMode(), InnerCalibMode(transformator));
    // The temperature block carries the temperature list; the main block holds only its first entry.
    if (const auto compensation = CompensationOf(transformator);
        compensation && compensation->GetTemperatures().size() >= 2) {
        legacy::TofTempCorrCalibrationExtensionBlock block;
        CCOConversionUtil::MapCCO2KVF(block, transformator);
        Write(access, block.ToBytes());
    }
    blob.swap(out);
}

void CalibrationTransformatorFactorySerialization::SerializeToBlob(
    ICalibrationTransformatorPtr transformator, std::vector<unsigned char>& blob, std::uint8_t polarity,
    std::uint8_t acquisitionMode, std::uint8_t scanMode, std::uint8_t msmsLevel) const {
    blob.clear();
    if (!transformator) {
        blob = kEmptyCalibration;
        return;
    }
    const ICalibrationTransformatorPtr clone = CloneTransformator(transformator);
    const int strategy = clone->GetCalibrationStrategy();
    const bool tofFamily = strategy == Strategy::TOF || strategy == Strategy::TOFTemperatureCompensation ||
                           strategy == Strategy::TOF2 || strategy == Strategy::TOF2TemperatureCompensation;
    const ICalibrationSerializationTransformators& serialization = SerializationOf(clone);
    if (tofFamily) {
        auto info = std::make_shared<MeasurementModeInfo>();
        info->SetPolarity(polarity);
        info->SetAcquisitionMode(acquisitionMode);
        info->SetScanMode(scanMode);
        info->SetMSMSLevel(msmsLevel);
        clone->SetMeasurementModeInfo(info);
        // The block writer looks at the innermost transformator: give it the key there too when a
        // layer above did not pass it on.
        const std::uint16_t type = serialization.GetLegacyCalibrationType();
        if (type == legacy::kLegacyTypeTOF || type == legacy::kLegacyTypeTOF2) {
            Utilities::CreateCalibrationUtilities()
                ->GetUndecoratedTransformator(clone)
                ->SetMeasurementModeInfo(info);
        }
    }
    const std::uint16_t blockType = HeaderBlockType(serialization);
    if (blockType == legacy::kLegacyTypeTOF || blockType == legacy::kLegacyTypeTOF2) {
        // Its block would carry no key under a header that announces one.
        QORV_THROW_WITH_TRACE(std::logic_error(
            "qorv::calibration::CalibrationTransformatorFactorySerialization::SerializeToBlob: the reference "
            "calibration carries no measurement mode info; its block would have no key."));
    }
    const bool hpc = Utilities::CreateCalibrationUtilities()->HasHPCTransformator(clone);
    std::vector<unsigned char> out;
    legacy::CalibBlobWriteAccess access(out);
    WriteHeader(access, blockType, hpc);
    serialization.SerializeToBlob(out);
    WriteInformation(access, clone->GetCalibMode(), -1);
    // The main block holds one temperature and one correction factor; the block carries both lists.
    if (const auto compensation = CompensationOf(clone);
        compensation &&
        (compensation->GetTemperatures().size() >= 2 || compensation->GetCorrectionFactors().size() >= 2)) {
        legacy::TofTempCorrCalibrationRefExtensionBlock block;
        CCOConversionUtil::MapCCO2KVF(block, clone);
        Write(access, block.ToBytes());
    }
    blob.swap(out);
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
