// Reading a calibration blob: the header, the main block of its type, the HPC block when the
// header announces one, then the information and temperature blocks. Every read goes through the
// bounded cursor, so no offset or count in a blob reaches outside it.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_decorator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_hpc.h"
#include "calibration-core/src/legacycalibration/serialization/calib_blob_read_access.h"
#include "calibration-core/src/legacycalibration/serialization/calib_extension_blocks.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"
#include "calibration-core/src/serialization/calibration_transformator_factory_serialization.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

namespace {

namespace legacy = nrxlegacy::CALIBRATION;
using legacy::CalibBlobReadAccess;

// The prefix ends in a colon and a space because the callers append their message text straight to
// it. The plain and the reference path each have their own prefix, so an error text shows which of
// the two extension readers rejected the blob.
const char* const kDeserializeExtension =
    "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeExtension: ";
const char* const kDeserializeRefExtension =
    "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeRefExtension: ";

// Never returns, and the attribute tells the compiler so. The readers rely on this: they go on
// after a failed check without a return of their own.
[[noreturn]] void Fail(const std::string& text) { QORV_THROW_WITH_TRACE(std::runtime_error(text)); }

// Reads as many bytes as the type Bytes holds, so the template argument chosen by the caller fixes
// how far the cursor advances. Bytes has to offer data() and size() over contiguous storage.
// Decoding is left to the FromBytes function of the block concerned.
template <class Bytes>
Bytes ReadFixed(CalibBlobReadAccess& access) {
    Bytes bytes{};
    legacy::CalibratorUtil::ReadAndThrow(access, bytes.data(), bytes.size());
    return bytes;
}

// Reads one block of its type and maps it to its transformator.
template <class Block>
ICalibrationTransformatorPtr ReadLegacyBlock(CalibBlobReadAccess& access,
                                             const ICalibrationTransformatorFactoryPtr& factory) {
    // The block is read completely before anything is built, so a failed read creates no
    // transformator. A new block type needs both a static Read taking the cursor and a MapKVF2CCO
    // overload, otherwise this template does not compile for it.
    const Block block = Block::Read(access);
    return CCOConversionUtil::MapKVF2CCO(block, factory);
}

// The calibration of the main block; empty for the types that carry none. `reference` tells
// whether the block carries a measurement-mode key.
ICalibrationTransformatorPtr ReadMainBlock(std::uint16_t type, CalibBlobReadAccess& access,
                                           const ICalibrationTransformatorFactoryPtr& factory,
                                           bool& reference) {
    // Cleared first so that just the four reference cases have to set it. The caller later uses it
    // to choose between the two extension layouts, so a new reference type that forgets to set it
    // would have its extension area parsed with the wrong block head.
    reference = false;
    switch (type) {
        case legacy::kLegacyTypeTOF:
            return ReadLegacyBlock<legacy::TOF_CAL_PARAM>(access, factory);
        case legacy::kLegacyTypeTOFCorrRef:
            reference = true;
            return ReadLegacyBlock<legacy::TOFCORRCalibrationRefBlock>(access, factory);
        case legacy::kLegacyTypeTOFCorr:
            return ReadLegacyBlock<legacy::TOFCORRCalibrationBlock>(access, factory);
        case legacy::kLegacyTypeTOFRef:
            reference = true;
            return ReadLegacyBlock<legacy::TOFCalibrationRefBlock>(access, factory);
        case legacy::kLegacyTypePSD:
            return ReadLegacyBlock<legacy::PSDCalibrationBlock>(access, factory);
        case legacy::kLegacyTypeVorm:
            return ReadLegacyBlock<legacy::VORMCalibrationBlock>(access, factory);
        case legacy::kLegacyTypeVorm2:
            return ReadLegacyBlock<legacy::VORM2CalibrationBlock>(access, factory);
        case legacy::kLegacyTypeTOF2:
            return ReadLegacyBlock<legacy::TOF2CalibrationBlock>(access, factory);
        case legacy::kLegacyTypeTOF2TempCorr:
            return ReadLegacyBlock<legacy::Tof2TempCorrCalibrationBlock>(access, factory);
        case legacy::kLegacyTypeTOF2Ref:
            reference = true;
            return ReadLegacyBlock<legacy::TOF2CalibrationRefBlock>(access, factory);
        case legacy::kLegacyTypeTOF2TempCorrRef:
            reference = true;
            return ReadLegacyBlock<legacy::Tof2TempCorrCalibrationRefBlock>(access, factory);
        case legacy::kLegacyTypeFTMS:
            return ReadLegacyBlock<legacy::FTMSCalibrationBlock>(access, factory);
        case legacy::kLegacyTypeIonTrap:
            return ReadLegacyBlock<legacy::ION_TRAP_CAL_PARAM>(access, factory);
        case legacy::kLegacyTypeLinear:
            return ReadLegacyBlock<legacy::LINEARCalibrationBlock>(access, factory);
        // The null returned here ends the whole deserialization in DeserializeFromBlob: the HPC
        // flag is not examined and the bytes behind the header stay unread.
        default:
            // 5, 0xFFFF, 258 and every other type: no calibration.
            return nullptr;
    }
}

// The information block: the calibration's mode, and the chained mode of the decorator one level
// down (below the HPC layer, if any).
void ReadInformation(const ICalibrationTransformatorPtr& calibration, CalibBlobReadAccess& access,
                     bool reference) {
    // The information block has a fixed size and has to be read before the temperature block, as
    // the cursor position after it decides whether a temperature block follows.
    const auto info = legacy::CALIB_EXTENSION_BLOCK_INFO::FromBytes(
        ReadFixed<legacy::CALIB_EXTENSION_BLOCK_INFO::Bytes>(access));
    // Checked before either mode is applied, so a block with a foreign id leaves the calibration's
    // modes untouched. The reference path also reports the id it found, cut to its low 16 bits.
    if (!info.HasMagic()) {
        if (reference) {
            Fail(std::string(kDeserializeRefExtension) +
                 "invalid serialization: id unknown: Should be CALIB_EXTENSION_BLOCK_INFO_MAGIC (49068) but "
                 "is " +
                 std::to_string(info.magic & 0xFFFFu) + ".");
        }
        Fail(std::string(kDeserializeExtension) + "invalid serialization: id unknown");
    }
    // Goes to the outermost layer, which is the HPC transformator when the header announced one.
    calibration->SetCalibMode(info.calibMode);
    // The HPC transformator is itself a decorator, so without this step the inner mode would land
    // on it. Example: for HPC around decorator D, calibMode goes to HPC, look moves on to D, and D
    // receives innerCalibMode. Without an HPC layer, look stays at the calibration itself.
    ICalibrationTransformatorPtr look = calibration;
    if (const auto hpc = std::dynamic_pointer_cast<ICalibrationTransformatorHPC>(calibration)) {
        look = hpc->GetDecoratedTransformator();
    }
    // A calibration that decorates nothing fails this cast, and innerCalibMode is then ignored
    // without an error. The cast also yields null when look is null.
    if (const auto decorator = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(look)) {
        decorator->SetDecoratedCalibMode(info.innerCalibMode);
    }
}

[[noreturn]] void FailDataInvalid(const char* function) {
    Fail(std::string(function) +
         "Invalid serialization: data invalid. Was data written with newer software?");
}

// The temperature-compensated constants a temperature block belongs to; other constants make the
// blob invalid (no writer puts a temperature block behind them).
ICalibrationConstantsFunctionalTemperatureCompensationPtr CompensationOf(
    const ICalibrationTransformatorPtr& t, const char* function) {
    // The constants are asked of the outermost transformator. The cast gives null both for missing
    // constants and for constants of another kind, so both end in the same error.
    const auto constants = std::dynamic_pointer_cast<ICalibrationConstantsFunctionalTemperatureCompensation>(
        t->GetFunctionalConstants());
    if (!constants) {
        FailDataInvalid(function);
    }
    return constants;
}

// The extension area behind a plain block: the information block, then optionally the
// temperature block, whose values are the temperature list; nothing may follow.
void DeserializeExtension(const ICalibrationTransformatorPtr& calibration, CalibBlobReadAccess& access,
                          std::uint64_t end) {
    // A blob may end right after its main or HPC block. The modes then stay as the mapping set
    // them.
    if (access.Remaining() == 0) {
        return;
    }
    ReadInformation(calibration, access, false);
    if (access.Remaining() > 0) {
        // Taken before the head is read, because the block size counts from the first byte of the
        // block, head included, and the list offset is resolved against the same start.
        const std::uint64_t blockStart = access.GetPosition();
        const auto head = legacy::TofTempCorrExtensionHead::FromBytes(
            ReadFixed<legacy::TofTempCorrCalibrationExtensionBlock::Head>(access));
        // The expected number is repeated as plain text in the message, so a change of kMagic has
        // to be made there too. A reference block, whose number is 53153, is rejected here.
        if (head.magic != legacy::TofTempCorrCalibrationExtensionBlock::kMagic) {
            Fail(
                "VerifyExtensionInfoHeader(const CALIB_EXTENSION_BLOCK_INFO& header): Magic number is not "
                "TOF_COR_CALIB_EXTENSION_BLOCK_MAGIC. Expected 53152 but m_Data.stHeader.usMagicNumber = " +
                std::to_string(head.magic));
        }
        const std::vector<double> values =
            legacy::bytes::ReadF64List(access, blockStart, head.offset, head.count);
        // Moves to the end the block declares for itself, wherever reading the list left the
        // cursor. The final check depends on it: with a block start of 360 and a blob of 400
        // bytes, a blockSize of 40 gives position 400 and passes, while 32 gives 392 and fails as
        // invalid data.
        access.SetPosition(blockStart + head.blockSize);
        const auto constants = CompensationOf(calibration, kDeserializeExtension);
        constants->SetTemperatures(values);
        // The changed constants are handed back explicitly, so the result does not depend on
        // whether GetFunctionalConstants returned the live object or a copy.
        calibration->SetFunctionalConstants(constants);
    }
    if (access.GetPosition() != end) {
        FailDataInvalid(kDeserializeExtension);
    }
}

// The extension area behind a reference block: the information block, then optionally the
// reference temperature block with the temperature list, the correction factors and the
// compensation mode; nothing may follow.
void DeserializeRefExtension(const ICalibrationTransformatorPtr& calibration, CalibBlobReadAccess& access,
                             std::uint64_t end) {
    // As in the plain path, a missing extension area is accepted. The correction factors,
    // temperatures and compensation mode then remain those from the main block's mapping.
    if (access.Remaining() == 0) {
        return;
    }
    ReadInformation(calibration, access, true);
    if (access.Remaining() > 0) {
        const std::uint64_t blockStart = access.GetPosition();
        const auto head = legacy::TofTempCorrRefExtensionHead::FromBytes(
            ReadFixed<legacy::TofTempCorrCalibrationRefExtensionBlock::Head>(access));
        if (head.magic != legacy::TofTempCorrCalibrationRefExtensionBlock::kMagic) {
            Fail(
                "Read(FileAccessPolicy& FileAccess): Magic number is not "
                "TOF_COR_CALIB_REF_EXTENSION_BLOCK_MAGIC. "
                "Expected 53153 but m_Data.stHeader.usMagicNumber = " +
                std::to_string(head.magic));
        }
        // Both lists are located from the same block start, each by its own offset and count, so
        // their order inside the block does not matter. They are read before the cursor is moved
        // to the block's end.
        const std::vector<double> temperatures =
            legacy::bytes::ReadF64List(access, blockStart, head.offset1, head.count1);
        const std::vector<double> factors =
            legacy::bytes::ReadF64List(access, blockStart, head.offset2, head.count2);
        access.SetPosition(blockStart + head.blockSize);
        const auto constants = CompensationOf(calibration, kDeserializeRefExtension);
        constants->SetCorrectionFactors(factors);
        constants->SetTemperatures(temperatures);
        constants->SetCompensationMode(head.compensationMode);
        calibration->SetFunctionalConstants(constants);
    }
    // The position counts from the start of the blob, as does end, which is the blob's full size.
    // A further block behind the temperature block therefore fails here.
    if (access.GetPosition() != end) {
        FailDataInvalid(kDeserializeRefExtension);
    }
}

}  // namespace

// Returns null for an empty blob and for a type without calibration, and throws when the content
// is malformed, so callers have to handle both outcomes. The blocks carry no index, so they must
// be read in exactly this order: header, main block, HPC block, extension area.
ICalibrationTransformatorPtr CalibrationTransformatorFactorySerialization::DeserializeFromBlob(
    const std::vector<unsigned char>& blob) const {
    if (blob.empty()) {
        return nullptr;
    }
    CalibBlobReadAccess access(blob.data(), blob.size());
    const auto header = legacy::CALIBRATION_CONTENT_HEADER::FromBytes(
        ReadFixed<legacy::CALIBRATION_CONTENT_HEADER::Bytes>(access));
    bool reference = false;
    ICalibrationTransformatorPtr calibration =
        ReadMainBlock(header.blockType, access, m_transformatorFactory, reference);
    if (!calibration) {
        return nullptr;
    }
    // Just 0 and 1 are valid: 1 means an HPC block follows the main block directly, 0 means none
    // does, and another value is an error rather than being taken as true.
    if (header.hpcFlag == 1) {
        const auto block = legacy::HPCCalibrationBlock::Read(access);
        const ICalibrationTransformatorPtr hpc = CCOConversionUtil::MapKVF2CCO(block, m_transformatorFactory);
        std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(hpc)->SetDecoratedTransformator(
            calibration);
        // From here on the HPC layer stands for the whole calibration. The extension readers get
        // this outer object, which is why ReadInformation has to look one level below it.
        calibration = hpc;
    } else if (header.hpcFlag != 0) {
        Fail(
            "qorv::calibration::CalibrationTransformatorFactorySerialization::DeserializeFromBlob: Invalid "
            "serialization: transformator type unknown.");
    }
    // Decided by the main block's type, not by the object, since calibration may by now be the HPC
    // layer and no longer reveal which block it came from.
    if (reference) {
        DeserializeRefExtension(calibration, access, blob.size());
    } else {
        DeserializeExtension(calibration, access, blob.size());
    }
    return calibration;
}

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
