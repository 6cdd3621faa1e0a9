#include "backends/kvf/container/kvf_calibration_block.h"

#include <cstring>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace QORV {
namespace OMRA {
namespace KVF {

std::shared_ptr<CalibrationBlock> MakeCalibrationBlock() {
    auto block = std::make_shared<CalibrationBlock>();
    block->identifier = MakeKvfIdentifier(RT_CALIBRATION_BLOCK);
    return block;
}

std::shared_ptr<CalibrationBlock> ParseCalibrationBlock(const std::vector<uint8_t>& record) {
    if (record.size() < kCalibrationBlockHeaderSize) ThrowReadingIncomplete(__FILE__, __LINE__);
    const KvfRecordHead head = ReadRecordHead(record.data());
    CheckResourceType(head, RT_CALIBRATION_BLOCK, kCalibrationBlockHeaderSize);
    // A declared size below the header would make the blob length wrap.
    if (head.size < kCalibrationBlockHeaderSize || head.size > record.size())
        ThrowReadingIncomplete(__FILE__, __LINE__);
    auto block = std::make_shared<CalibrationBlock>();
    block->size = head.size;
    std::memcpy(&block->identifier, record.data() + 4, sizeof block->identifier);
    std::memcpy(&block->mark, record.data() + 8, sizeof block->mark);
    std::memcpy(&block->reserved, record.data() + 10, sizeof block->reserved);
    block->blob.assign(record.begin() + kCalibrationBlockHeaderSize,
                       record.begin() + static_cast<std::ptrdiff_t>(head.size));
    return block;
}

qorv::calibration::ICalibrationTransformatorPtr DeserializeCalibrationBlob(const std::vector<uint8_t>& blob) {
    return GetTransformatorSerializationFactory()->DeserializeFromBlob(blob);
}

void SerializeCalibrationBlob(const qorv::calibration::ICalibrationTransformatorPtr& transformator,
                              std::vector<uint8_t>& blob) {
    GetTransformatorSerializationFactory()->SerializeToBlob(transformator, blob);
}

void SerializeReferenceCalibrationBlob(const qorv::calibration::ICalibrationTransformatorPtr& transformator,
                                       const SpectrumTypeKey& key, std::vector<uint8_t>& blob) {
    // The codes of a key fit a byte each: 0 to 254 (254 any), the MS/MS level from 0.
    GetTransformatorSerializationFactory()->SerializeToBlob(
        transformator, blob, static_cast<uint8_t>(key.polarity), static_cast<uint8_t>(key.acquisitionMode),
        static_cast<uint8_t>(key.scanMode), static_cast<uint8_t>(key.msmsLevel));
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
